// AnimatedSprite: playback driven by fixed idle steps (frames and timeout
// after each, looping or not, paused speeds, a step of many cycles and one
// of 10^12 frames), set_frame clamping and its signal, switching animation
// mid-play, the resource's "changed", the draw command and the printed lines
// of what cannot be drawn, the item rectangle, the property hints; and a
// scene file with a sprite sheet and an animated sprite run by the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/io/resource_loader.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/sprite.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/2d/sprite_probe.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

using Texts = std::vector<std::string>;

class AnimatedSpriteTest : public SpriteFixture {
protected:
	/* One idle frame of p_delta seconds, with its redraws. */
	void idle(float p_delta) {
		tree->idle(p_delta);
		MessageQueue::get_singleton()->flush();
	}
	/* A resource whose p_anim holds p_count 16x16 frames. */
	static Ref<SpriteFrames> frames_of(const StringName &p_anim, int p_count, float p_speed = 5, bool p_loop = true) {
		Ref<SpriteFrames> frames = memnew(SpriteFrames);
		if (!frames->has_animation(p_anim))
			frames->add_animation(p_anim);
		for (int i = 0; i < p_count; i++)
			frames->add_frame(p_anim, SizedTexture::make(16, 16));
		frames->set_animation_speed(p_anim, p_speed);
		frames->set_animation_loop(p_anim, p_loop);
		return frames;
	}
};

/* The playback step as the loop reads, one frame per iteration, in the same
 * float arithmetic: the reference for steps of a few frames. */
void reference_step(int &r_frame, float &r_timeout, float p_speed, int p_count, bool p_loop, float p_delta) {
	float remaining = p_delta;
	while (remaining != 0) {
		if (r_timeout <= 0) {
			r_timeout = 1 / p_speed;
			if (r_frame >= p_count - 1)
				r_frame = p_loop ? 0 : p_count - 1;
			else
				r_frame++;
		}
		float step = MIN(r_timeout, remaining);
		r_timeout -= step;
		remaining -= step;
	}
}

} // namespace

TEST_F(AnimatedSpriteTest, PlaybackByFixedIdleSteps) {
	struct Row {
		const char *what;
		int count;
		float speed;
		bool loop;
		int start_frame;
		std::vector<float> steps;
		// Counted by hand in float arithmetic, beside the reference: tenths
		// fall either side of a frame's end as their roundings go.
		std::vector<int> want_frames;
	};
	const Row rows[] = {
		{ "speed 5, half a second then tenths", 4, 5, true, 0, { 0.5f, 0.1f, 0.1f, 0.1f, 0.5f }, { 2, 3, 3, 0, 2 } },
		{ "speed 5 in tenths", 4, 5, true, 0, { 0.1f, 0.1f, 0.1f, 0.1f, 0.1f }, { 0, 0, 1, 1, 2 } },
		{ "speed 4 in tenths", 4, 4, true, 0, { 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f }, { 0, 0, 1, 1, 1, 2 } },
		{ "not looping stays on the last frame", 3, 5, false, 0, { 0.5f, 0.5f, 0.1f }, { 2, 2, 2 } },
		{ "looping from the last frame wraps", 3, 5, true, 2, { 0.25f }, { 0 } },
		{ "a step of many cycles", 3, 5, true, 0, { 2.3f }, { 2 } },
		{ "a step of many cycles, not looping", 3, 5, false, 0, { 2.3f, 0.05f }, { 2, 2 } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		AnimatedSprite *sprite = memnew(AnimatedSprite);
		root()->add_child(sprite);
		sprite->set_sprite_frames(frames_of("default", row.count, row.speed, row.loop));
		sprite->set_frame(row.start_frame);
		sprite->play();
		EXPECT_TRUE(sprite->is_playing());
		EXPECT_FLOAT_EQ(sprite->get_timeout(), 1 / row.speed);
		int frame = row.start_frame;
		float timeout = 1 / row.speed;
		for (size_t i = 0; i < row.steps.size(); i++) {
			SCOPED_TRACE(i);
			idle(row.steps[i]);
			reference_step(frame, timeout, row.speed, row.count, row.loop, row.steps[i]);
			EXPECT_EQ(sprite->get_frame(), row.want_frames[i]);
			EXPECT_EQ(sprite->get_frame(), frame);
			EXPECT_NEAR(sprite->get_timeout(), timeout, 1e-5);
		}
		EXPECT_TRUE(sprite->is_playing()); // also at the end of a one-shot
		memdelete(sprite);
	}
}

TEST_F(AnimatedSpriteTest, SpeedsThatCannotUseAStepPause) {
	const float speeds[] = { 0, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
	for (float speed : speeds) {
		SCOPED_TRACE(speed);
		AnimatedSprite *sprite = memnew(AnimatedSprite);
		root()->add_child(sprite);
		Ref<SpriteFrames> frames = frames_of("default", 4);
		sprite->set_sprite_frames(frames);
		sprite->play();
		frames->set_animation_speed("default", speed); // accepted: not negative
		for (int i = 0; i < 3; i++)
			idle(0.5f);
		EXPECT_EQ(sprite->get_frame(), 0);
		EXPECT_FLOAT_EQ(sprite->get_timeout(), 0.2f);
		EXPECT_TRUE(sprite->is_playing());
		memdelete(sprite);
	}
	// A negative speed reaches no animation: both the setter and the stored
	// form refuse it, so the step never sees one.
	Ref<SpriteFrames> frames = frames_of("default", 4);
	ReportCapture reports;
	frames->set_animation_speed("default", -5);
	Array stored = frames->get("animations");
	Dictionary d = stored[0];
	d["speed"] = -5.0;
	stored[0] = d;
	frames->set("animations", stored);
	EXPECT_EQ(reports.texts(), (Texts{ "Condition ' p_fps<0 ' is true.", "Condition ' speed<0 ' is true. Continuing..:" }));
	EXPECT_FALSE(frames->has_animation("default"));
}

// 10^12 frames per second for one second: the cycles are skipped in one go,
// and the frame and timeout are those of 10^12 single advances.
TEST_F(AnimatedSpriteTest, ATrillionFramesInOneStepFinish) {
	for (bool loop : { true, false }) {
		SCOPED_TRACE(loop);
		AnimatedSprite *sprite = memnew(AnimatedSprite);
		root()->add_child(sprite);
		sprite->set_sprite_frames(frames_of("default", 3, 1e12f, loop));
		sprite->play();
		const float period = 1 / 1e12f;
		idle(1.0f);
		// After the first frame's time, each period of what is left is one advance.
		long double left = 1.0L - (long double)period;
		long double advances = std::ceil(left / (long double)period);
		int want = loop ? int(std::fmod(advances, 3.0L)) : 2;
		EXPECT_EQ(sprite->get_frame(), want);
		EXPECT_GE(sprite->get_timeout(), 0.0f);
		EXPECT_LE(sprite->get_timeout(), period);
		EXPECT_TRUE(sprite->is_playing());
		memdelete(sprite);
	}
}

TEST_F(AnimatedSpriteTest, EmptyAnimationsAtEachStep) {
	PrintCapture printed;
	for (bool loop : { true, false }) {
		SCOPED_TRACE(loop);
		AnimatedSprite *sprite = memnew(AnimatedSprite);
		root()->add_child(sprite);
		sprite->set_sprite_frames(frames_of("default", 0, 5, loop));
		sprite->play();
		idle(0.5f);
		EXPECT_EQ(sprite->get_frame(), loop ? 0 : -1);
		idle(0.5f);
		EXPECT_EQ(sprite->get_frame(), loop ? 0 : -1); // a negative frame stops the steps
		memdelete(sprite);
	}
}

TEST_F(AnimatedSpriteTest, SetFrameClampsAndTells) {
	AnimatedSprite *sprite = memnew(AnimatedSprite);
	root()->add_child(sprite);
	SignalLog *log = memnew(SignalLog);
	log->watch(sprite, { "frame_changed" });
	EXPECT_EQ(sprite->get_animation(), StringName("default"));
	sprite->set_frame(7); // no resource: nothing at all
	EXPECT_EQ(sprite->get_frame(), 0);
	Ref<SpriteFrames> frames = frames_of("default", 4);
	sprite->set_sprite_frames(frames);
	struct Row {
		int set, want;
		bool told;
	} rows[] = { { 10, 3, true }, { 3, 3, false }, { -5, 0, true }, { 2, 2, true } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.set);
		sprite->set_frame(row.set);
		EXPECT_EQ(sprite->get_frame(), row.want);
		EXPECT_EQ(log->take(), row.told ? Texts{ "frame_changed" } : Texts{});
	}
	// Frames taken out of the resource pull the frame back to the new end.
	frames->remove_frame("default", 3);
	frames->remove_frame("default", 2);
	EXPECT_EQ(sprite->get_frame(), 1);
	EXPECT_EQ(log->take(), Texts{ "frame_changed" });
	// An animation the resource lacks limits only below.
	sprite->set_animation("missing");
	sprite->set_frame(40);
	EXPECT_EQ(sprite->get_frame(), 40);
	sprite->set_sprite_frames(Ref<SpriteFrames>());
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_FALSE(frames->is_connected("changed", sprite, "_res_changed"));
	memdelete(log);
	memdelete(sprite);
}

TEST_F(AnimatedSpriteTest, SwitchingAnimationMidPlay) {
	AnimatedSprite *sprite = memnew(AnimatedSprite);
	root()->add_child(sprite);
	Ref<SpriteFrames> frames = frames_of("default", 4);
	frames->add_animation("run");
	for (int i = 0; i < 6; i++)
		frames->add_frame("run", SizedTexture::make(8, 8));
	frames->set_animation_speed("run", 20);
	sprite->set_sprite_frames(frames);
	sprite->play();
	idle(0.5f);
	EXPECT_EQ(sprite->get_frame(), 2);

	sprite->play("run"); // from its first frame, with its own timing
	EXPECT_EQ(sprite->get_animation(), StringName("run"));
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_FLOAT_EQ(sprite->get_timeout(), 0.05f);
	idle(0.12f);
	EXPECT_EQ(sprite->get_frame(), 2);
	sprite->play(); // keeps the animation and the frame
	EXPECT_EQ(sprite->get_frame(), 2);

	sprite->stop();
	EXPECT_FALSE(sprite->is_playing());
	idle(1);
	EXPECT_EQ(sprite->get_frame(), 2);
	sprite->play(); // resumes with a full timeout
	EXPECT_FLOAT_EQ(sprite->get_timeout(), 0.05f);
	EXPECT_TRUE(bool(sprite->get("playing")));
	memdelete(sprite);
}

TEST_F(AnimatedSpriteTest, DrawCommandAndWhatCannotBeDrawn) {
	AnimatedSprite *sprite = memnew(AnimatedSprite);
	root()->add_child(sprite);
	PrintCapture printed;
	EXPECT_TRUE(region_draws().empty());
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-32, -32, 64, 64)); // the Node2D default

	Ref<SpriteFrames> frames = frames_of("default", 2);
	Ref<SizedTexture> texture = frames->get_frame("default", 0);
	frames->set_frame("default", 1, Ref<Texture>());
	sprite->set_sprite_frames(frames);
	std::vector<RegionDraw> draws = region_draws();
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].dest, Rect2(-8, -8, 16, 16));
	EXPECT_EQ(draws[0].src, Rect2(0, 0, 16, 16));
	EXPECT_EQ(draws[0].texture, texture->rid);
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-8, -8, 16, 16));
	sprite->set_flip_v(true);
	sprite->set_modulate(Color(1, 0, 0, 1));
	draws = region_draws();
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].dest, Rect2(-8, -8, 16, -16));
	EXPECT_EQ(draws[0].modulate, Color(1, 0, 0, 1));
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-8, -8, 16, 16));
	texture->width = 5;
	texture->height = 3;
	sprite->set_flip_v(false);
	sprite->set_offset(Vector2(0.5, 0.5));
	{
		OS::get_singleton()->pixel_snap = true;
		draws = region_draws();
		OS::get_singleton()->pixel_snap = false;
	}
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].dest, Rect2(-2, -1, 5, 3)); // (0.5 - 2, 0.5 - 1) floored
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-1.5, -0.5, 5, 3));
	EXPECT_EQ(printed.lines, Texts{ "no draw no faemos" }); // the first redraw, before the resource
	printed.lines.clear();

	sprite->set_frame(1); // a null frame
	EXPECT_TRUE(region_draws().empty());
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-32, -32, 64, 64));
	sprite->set_animation("gone");
	EXPECT_TRUE(region_draws().empty());
	sprite->set_sprite_frames(Ref<SpriteFrames>());
	EXPECT_TRUE(region_draws().empty());
	EXPECT_EQ(printed.lines, (Texts{ "no draw texture is null", "no draw no anim: gone", "no draw no faemos" }));
	EXPECT_EQ(sprite->get_configuration_warning(), String());
	memdelete(sprite);
}

TEST_F(AnimatedSpriteTest, PropertyHints) {
	auto hint_of = [](Object *p_node, const char *p_name) {
		List<PropertyInfo> list;
		p_node->get_property_list(&list);
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name == p_name)
				return std::make_pair(int(E->get().hint), std::string(E->get().hint_string.utf8().get_data()));
		}
		return std::make_pair(-1, std::string());
	};
	AnimatedSprite *sprite = memnew(AnimatedSprite);
	EXPECT_EQ(hint_of(sprite, "frame"), std::make_pair(int(PROPERTY_HINT_FRAME_INDEX), std::string()));
	EXPECT_EQ(hint_of(sprite, "animation"), std::make_pair(int(PROPERTY_HINT_NONE), std::string()));
	Ref<SpriteFrames> frames = memnew(SpriteFrames);
	frames->remove_animation("default");
	for (const char *name : { "walk", "idle", "jump" })
		frames->add_animation(name);
	sprite->set_sprite_frames(frames);
	EXPECT_EQ(hint_of(sprite, "animation"), std::make_pair(int(PROPERTY_HINT_ENUM), std::string("default,idle,jump,walk")));
	EXPECT_EQ(hint_of(sprite, "frame"), std::make_pair(int(PROPERTY_HINT_FRAME_INDEX), std::string("0,0,0")));
	frames->add_frame("jump", SizedTexture::make(2, 2));
	frames->add_frame("jump", SizedTexture::make(2, 2));
	sprite->set_animation("jump");
	EXPECT_EQ(hint_of(sprite, "animation"), std::make_pair(int(PROPERTY_HINT_ENUM), std::string("idle,jump,walk")));
	EXPECT_EQ(hint_of(sprite, "frame"), std::make_pair(int(PROPERTY_HINT_FRAME_INDEX), std::string("0,1,1")));
	memdelete(sprite);
}

// The scene: a 4x2 sprite sheet on frame 5 and an animated sprite playing
// "run" (4 frames at 10 per second) from frame 1, loaded from res:// and run
// two idle frames of 0.23 s by the tree.
TEST_F(AnimatedSpriteTest, ASceneFileRunThroughTheTree) {
	TempFolder tmp("tarvo-sprites");
	tmp.make_dir("project");
	const char *env = getenv("TARVO_SOURCE_DIR");
	std::string source = std::string(env && *env ? env : ".") + "/tests/scene/2d/sprite_scene/sprites.tscn";
	std::filesystem::copy_file(source, tmp.at("project/sprites.tscn"));
	TestGlobals globals(tmp.str("project"));
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://sprites.tscn", "", true);
	ASSERT_TRUE(scene.is_valid());
	Node *main = scene->instance();
	ASSERT_NE(main, nullptr);
	Sprite *sheet = main->get_node(NodePath("Sheet"))->cast_to<Sprite>();
	AnimatedSprite *runner = main->get_node(NodePath("Runner"))->cast_to<AnimatedSprite>();
	ASSERT_NE(sheet, nullptr);
	ASSERT_NE(runner, nullptr);
	EXPECT_EQ(sheet->get_frame(), 5);
	EXPECT_EQ(sheet->get_item_rect(), Rect2(-16, -16, 32, 32));
	EXPECT_EQ(runner->get_animation(), StringName("run"));
	EXPECT_EQ(runner->get_frame(), 1);
	EXPECT_EQ(runner->get_item_rect(), Rect2(-8, -4, 16, 8));

	root()->add_child(main);
	EXPECT_TRUE(runner->is_playing());
	idle(0.23f);
	EXPECT_EQ(runner->get_frame(), 3);
	idle(0.23f);
	EXPECT_EQ(runner->get_frame(), 1);
	EXPECT_NEAR(runner->get_timeout(), 0.04f, 1e-5);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	memdelete(main);
}
