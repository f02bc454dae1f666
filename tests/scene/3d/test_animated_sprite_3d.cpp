// AnimatedSprite3D over the recording visual server: playback by idle steps
// with fps and loop tables (several frames in a step, one redraw), speeds
// that must not advance from a loaded .tres (zero, negative, NaN, infinite),
// set_frame clamping and "frame_changed", play and stop against the
// "playing" property, the resource's "changed", the drawn frame and the item
// rectangle, and the property hints.
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "scene/3d/sprite_3d.h"
#include "tests/scene/3d/sprite_3d_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Each test builds its sprite with these helpers, drives it with idle() or flush(), and compares
// what the recorder s saw. Tests free their own sprites.
class AnimatedSprite3DTest : public Sprite3DFixture {
protected:
	/* A resource whose p_anim holds p_count p_size x p_size frames. */
	static Ref<SpriteFrames> frames_of(const StringName &p_anim, int p_count, float p_speed = 5, bool p_loop = true, int p_size = 16) {
		Ref<SpriteFrames> frames = memnew(SpriteFrames);
		// The check lets the helper serve any name, whether or not a new resource already holds
		// it.
		if (!frames->has_animation(p_anim))
			frames->add_animation(p_anim);
		// With p_count 0 the animation exists but has no frames, which the "empty" playback rows
		// rely on.
		for (int i = 0; i < p_count; i++)
			frames->add_frame(p_anim, SizedTexture::make(p_size, p_size));
		frames->set_animation_speed(p_anim, p_speed);
		frames->set_animation_loop(p_anim, p_loop);
		return frames;
	}
	AnimatedSprite3D *add_sprite(const Ref<SpriteFrames> &p_frames) {
		AnimatedSprite3D *sprite = make<AnimatedSprite3D>();
		sprite->set_sprite_frames(p_frames);
		root()->add_child(sprite);
		// The flush carries out the redraw queued by entering the tree; clearing afterwards leaves
		// only calls the test itself causes.
		flush();
		s->clear_calls();
		return sprite;
	}
};

} // namespace

TEST_F(AnimatedSprite3DTest, PlaybackStepsByFpsAndLoop) {
	// Each row gets a fresh sprite. steps, want_frames and want_redraws run in parallel, one entry
	// per idle step, so they must have equal lengths.
	struct Row {
		const char *what;
		int count;
		float speed;
		bool loop;
		std::vector<float> steps; // binary fractions, so the sums are exact
		std::vector<int> want_frames;
		std::vector<int> want_redraws;
	};
	// A frame start that falls exactly on the end of a step waits for the next one. At 4 fps
	// frames start every 0.25 s: after 0.5 s only the start at 0.25 has happened, giving frame 1;
	// 0.25 s more takes the start at 0.5, giving 2; the next 0.5 s takes those at 0.75 and 1.0,
	// giving 0 and then 1. Played once, the last frame stays, yet a tick that changes nothing
	// still redraws.
	const Row rows[] = {
		{ "4 fps looping", 3, 4, true, { 0.5f, 0.25f, 0.5f, 0.5f }, { 1, 2, 1, 0 }, { 1, 1, 1, 1 } },
		{ "4 fps once", 3, 4, false, { 0.5f, 0.25f, 0.5f, 0.5f }, { 1, 2, 2, 2 }, { 1, 1, 1, 1 } },
		{ "part of a frame", 3, 4, true, { 0.125f, 0.125f, 0.125f }, { 0, 0, 1 }, { 0, 0, 1 } },
		// Seven frame starts in one step of many cycles: one redraw.
		{ "2 s at 4 fps", 3, 4, true, { 2.0f }, { 1 }, { 1 } },
		// 1365 whole cycles after the first frame's time: skipped in one go.
		{ "1024 s at 4 fps", 3, 4, true, { 1024.0f }, { 0 }, { 1 } },
		{ "1024 s at 4 fps once", 3, 4, false, { 1024.0f }, { 2 }, { 1 } },
		{ "speed 0", 3, 0, true, { 0.5f, 10.0f }, { 0, 0 }, { 0, 0 } },
		// An empty animation: once, the frame drops to -1 at the first tick
		// and stays; looping, it keeps 0.
		{ "empty, once", 0, 4, false, { 0.5f, 0.5f }, { -1, -1 }, { 1, 0 } },
		{ "empty, looping", 0, 4, true, { 0.5f }, { 0 }, { 1 } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		AnimatedSprite3D *sprite = add_sprite(frames_of("default", row.count, row.speed, row.loop));
		sprite->play();
		// play() arms the timeout with one full frame time; a speed of 0 leaves it at 0, so no
		// frame ever falls due.
		EXPECT_FLOAT_EQ(sprite->get_timeout(), row.speed > 0 ? 1 / row.speed : 0);
		for (size_t i = 0; i < row.steps.size(); i++) {
			SCOPED_TRACE(i);
			idle(row.steps[i]);
			EXPECT_EQ(sprite->get_frame(), row.want_frames[i]);
			// The count covers this step alone, and stays at 1 however many frames the step
			// crossed.
			EXPECT_EQ(take_immediate(base_of(sprite)).clears, row.want_redraws[i]);
		}
		memdelete(sprite);
	}
}

TEST_F(AnimatedSprite3DTest, ATenthOfASecondFrameAcrossAQuarterSecondStep) {
	AnimatedSprite3D *sprite = add_sprite(frames_of("default", 3, 10, true));
	sprite->play();
	idle(0.25f); // frames begin 0.1 s and 0.2 s into the step
	EXPECT_EQ(sprite->get_frame(), 2);
	// The third frame has used 0.05 s of its 0.1 s. Unlike the table's steps, 0.1 has no exact
	// binary form, hence the tolerance.
	EXPECT_NEAR(sprite->get_timeout(), 0.05f, 1e-5);
	memdelete(sprite);
}

TEST_F(AnimatedSprite3DTest, SpeedsThatCannotAdvanceFromALoadedResource) {
	TempFolder tmp("tarvo-sprite-3d");
	tmp.write("frames.tres", "[kx_resource type=\"SpriteFrames\" load_steps=2 format=1]\n\n"
	                         "[sub_resource type=\"ImageTexture\" id=1]\n\n"
	                         "image = Image( 2, 2, 0, RGB, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 )\n\n"
	                         "[resource]\n\n"
	                         "animations = [ "
	                         "{ \"name\":\"still\", \"speed\":0.0, \"loop\":true, \"frames\":[ SubResource( 1 ), SubResource( 1 ) ] }, "
	                         "{ \"name\":\"back\", \"speed\":-5.0, \"loop\":true, \"frames\":[ SubResource( 1 ), SubResource( 1 ) ] }, "
	                         "{ \"name\":\"nan\", \"speed\":nan, \"loop\":true, \"frames\":[ SubResource( 1 ), SubResource( 1 ) ] }, "
	                         "{ \"name\":\"inf\", \"speed\":inf, \"loop\":true, \"frames\":[ SubResource( 1 ), SubResource( 1 ) ] }, "
	                         "{ \"name\":\"run\", \"speed\":4.0, \"loop\":true, \"frames\":[ SubResource( 1 ), SubResource( 1 ) ] } ]\n");
	ReportCapture reports;
	Ref<SpriteFrames> frames = ResourceLoader::load(tmp.str("frames.tres"), "", true);
	// An assertion, because everything below dereferences the resource.
	ASSERT_TRUE(frames.is_valid());
	// The negative speed is refused on reading; the others are stored.
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' speed<0 ' is true. Continuing..:" }));
	// Refusing one entry drops only that animation; those listed after it still load.
	EXPECT_FALSE(frames->has_animation("back"));
	// NaN passes the reader's check because speed<0 is false for it, so playback itself has to
	// cope with it. The same goes for infinity.
	EXPECT_TRUE(std::isnan(frames->get_animation_speed("nan")));
	reports.clear();

	AnimatedSprite3D *sprite = add_sprite(frames);
	// "back" was dropped on loading, so this also plays a name the resource lacks, which must
	// leave frame and timeout at 0 just the same.
	for (const char *name : { "still", "back", "nan", "inf" }) {
		SCOPED_TRACE(name);
		sprite->play(name);
		idle(0.5f);
		// At infinite speed a frame lasts 0 s, so subtracting frame times from a step would never
		// use it up. The huge step must still return.
		idle(1e30f);
		EXPECT_EQ(sprite->get_frame(), 0);
		EXPECT_EQ(sprite->get_timeout(), 0.0f);
		// Without the stop, the next play() would find the sprite already playing and only switch
		// the animation.
		sprite->stop();
	}
	// The same resource plays where the speed is sound.
	sprite->play("run");
	// At 4 fps this reaches frame 1 and ends exactly where the next frame is due; the 0.25 s step
	// below takes that start and wraps round the two frames to 0.
	idle(0.5f);
	EXPECT_EQ(sprite->get_frame(), 1);
	s->clear_calls();
	idle(0.25f);
	EXPECT_EQ(sprite->get_frame(), 0);
	ImmediateLog log = take_immediate(base_of(sprite));
	ASSERT_EQ(log.vertices.size(), 4u);
	// Both frames use the same sub-resource, so this shows that the right texture was drawn, not
	// which index.
	EXPECT_EQ(log.texture, frames->get_frame("run", 0)->get_rid());
	// The 2 x 2 image is centred and drawn at 0.01 units per pixel, so it spans -0.01 to 0.01 on
	// both axes.
	EXPECT_TRUE(near3(sprite->get_aabb().pos, Vector3(-0.01, -0.01, 0)));
	EXPECT_TRUE(near3(sprite->get_aabb().size, Vector3(0.02, 0.02, 0)));
	// Reports were cleared after loading, so this covers all the playing above, the missing
	// animation included.
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	memdelete(sprite);
}

TEST_F(AnimatedSprite3DTest, SetFrameClampsAndSignalsOnlyAChange) {
	AnimatedSprite3D *sprite = make<AnimatedSprite3D>();
	SignalLog *signals = memnew(SignalLog);
	signals->watch(sprite, { "frame_changed" });
	sprite->set_frame(2); // no frames: nothing at all
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_TRUE(signals->take().empty());

	// Assigning the resource must not signal either, or the first row below would count two.
	sprite->set_sprite_frames(frames_of("default", 3));
	struct Row {
		int set;
		int want;
		int signals;
	};
	// The rows build on each other, starting at frame 0. The signal depends on the clamped value:
	// 5 becomes 2 and signals, then 2 is no change, and -4 becomes 0 and signals again.
	const Row rows[] = { { 5, 2, 1 }, { 2, 2, 0 }, { -4, 0, 1 }, { 1, 1, 1 } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.set);
		sprite->set_frame(row.set);
		EXPECT_EQ(sprite->get_frame(), row.want);
		EXPECT_EQ(int(signals->take().size()), row.signals);
	}
	// Playback itself emits nothing.
	root()->add_child(sprite);
	sprite->play();
	// At the helper's default 5 fps this second crosses several frames.
	idle(1.0f);
	EXPECT_TRUE(signals->take().empty());
	memdelete(sprite);
	memdelete(signals);
}

TEST_F(AnimatedSprite3DTest, PlayStopAndThePlayingProperty) {
	Ref<SpriteFrames> frames = frames_of("default", 3);
	frames->add_animation("jump");
	frames->add_frame("jump", SizedTexture::make(4, 4));
	AnimatedSprite3D *sprite = add_sprite(frames);
	// Starting from frame 2 makes the return to 0 by play("jump") visible.
	sprite->set_frame(2);
	EXPECT_FALSE(sprite->is_playing());
	EXPECT_EQ(sprite->get_animation(), StringName("default"));

	sprite->play("jump"); // switches, frame 0, processing on
	EXPECT_EQ(sprite->get_animation(), StringName("jump"));
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_TRUE(sprite->is_playing());
	EXPECT_EQ(sprite->get("playing"), Variant(true));
	// Called by name without an argument, play() keeps the current animation.
	sprite->call("play");
	EXPECT_EQ(sprite->get_animation(), StringName("jump"));
	sprite->play("default"); // while playing: only the switch
	EXPECT_EQ(sprite->get_animation(), StringName("default"));
	EXPECT_TRUE(sprite->is_playing());

	sprite->stop();
	EXPECT_FALSE(sprite->is_playing());
	EXPECT_EQ(sprite->get("playing"), Variant(false));
	sprite->set("playing", true);
	EXPECT_TRUE(sprite->is_playing());
	sprite->set("playing", false);
	EXPECT_FALSE(sprite->is_playing());
	memdelete(sprite);
}

TEST_F(AnimatedSprite3DTest, TheResourcesChangedReclampsAndRedraws) {
	Ref<SpriteFrames> frames = frames_of("default", 3);
	AnimatedSprite3D *sprite = add_sprite(frames);
	sprite->set_frame(2);
	flush();
	s->clear_calls();
	frames->remove_frame("default", 2);
	// The clamp happens within the resource's signal, before any flush: two frames are left, so 2
	// becomes 1.
	EXPECT_EQ(sprite->get_frame(), 1);
	frames->add_frame("default", SizedTexture::make(16, 16));
	flush();
	// Removing and adding a frame each ask for a redraw, but one flush draws once.
	EXPECT_EQ(take_immediate(base_of(sprite)).clears, 1);

	// Replaced: the old resource no longer reaches the sprite.
	sprite->set_sprite_frames(Ref<SpriteFrames>());
	EXPECT_EQ(sprite->get_frame(), 0);
	flush();
	// Without a resource the old quad is cleared and nothing is drawn in its place.
	EXPECT_EQ(take_immediate(base_of(sprite)).names, std::vector<std::string>({ "clear" }));
	// The local reference keeps the old resource alive, so it can still change after the sprite
	// has let go of it.
	frames->add_frame("default", SizedTexture::make(16, 16));
	flush();
	EXPECT_EQ(count_of("immediate_clear"), 0);
	memdelete(sprite);
}

TEST_F(AnimatedSprite3DTest, TheDrawnFrameAndTheItemRectangle) {
	AnimatedSprite3D *sprite = make<AnimatedSprite3D>();
	// A new sprite shows nothing.
	EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));
	EXPECT_EQ(sprite->get_sprite_frames(), Ref<SpriteFrames>());

	sprite->set_sprite_frames(frames_of("default", 2, 5, true, 32));
	sprite->set_offset(Vector2(0.5, 0));
	// One unit per pixel lets the vertices be read as pixel positions.
	sprite->set_pixel_size(1);
	sprite->set_flip_h(true);
	root()->add_child(sprite);
	flush();
	// The item rectangle keeps the offset; the quad truncates it.
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-15.5, -16, 32, 32));
	// Centring 32 pixels starts at -16. The offset moves the rectangle to -15.5, while the quad
	// stays at -16 to 16. The horizontal flip leaves the corners alone and swaps u, so the left
	// corner gets 1.
	ImmediateLog log = take_immediate(base_of(sprite));
	ASSERT_EQ(log.vertices.size(), 4u);
	EXPECT_EQ(log.vertices[0].vertex, Vector3(-16, 16, 0));
	EXPECT_EQ(log.vertices[2].vertex, Vector3(16, -16, 0));
	EXPECT_EQ(log.vertices[0].uv, Vector2(1, 0));
	EXPECT_EQ(log.texture, sprite->get_sprite_frames()->get_frame("default", 0)->get_rid());

	ReportCapture reports;
	sprite->set_animation("missing");
	flush();
	// A name the resource lacks is no error: the quad disappears and the rectangle falls back to
	// that of a new sprite.
	EXPECT_EQ(take_immediate(base_of(sprite)).names, std::vector<std::string>({ "clear" }));
	EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));
	sprite->set_animation("");
	EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	memdelete(sprite);
}

TEST_F(AnimatedSprite3DTest, PropertyHintsFollowTheResource) {
	AnimatedSprite3D *sprite = make<AnimatedSprite3D>();
	EXPECT_EQ(hint_of(sprite, "frame"), std::make_pair(int(PROPERTY_HINT_FRAME_INDEX), std::string()));
	EXPECT_EQ(hint_of(sprite, "animation"), std::make_pair(int(PROPERTY_HINT_NONE), std::string()));
	Ref<SpriteFrames> frames = frames_of("default", 3);
	frames->add_animation("run");
	frames->add_animation("jump");
	sprite->set_sprite_frames(frames);
	// The names are listed in sorted order; "run" was added before "jump".
	EXPECT_EQ(hint_of(sprite, "animation"), std::make_pair(int(PROPERTY_HINT_ENUM), std::string("default,jump,run")));
	// Three frames give the indices 0 to 2 in steps of 1.
	EXPECT_EQ(hint_of(sprite, "frame"), std::make_pair(int(PROPERTY_HINT_RANGE), std::string("0,2,1")));
	sprite->set_animation("walk");
	// The current name is put first when the resource lacks it, so the list still offers the value
	// that is set.
	EXPECT_EQ(hint_of(sprite, "animation"), std::make_pair(int(PROPERTY_HINT_ENUM), std::string("walk,default,jump,run")));
	// With no frames to choose from, the range shrinks to 0.
	EXPECT_EQ(hint_of(sprite, "frame"), std::make_pair(int(PROPERTY_HINT_RANGE), std::string("0,0,0")));
	memdelete(sprite);
}
