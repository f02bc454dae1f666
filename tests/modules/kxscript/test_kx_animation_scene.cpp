/* A scene with AnimationPlayers saved as scene text and as a binary scene,
 * loaded again and run through the scene tree: the stored settings come back,
 * the autoplay animation starts on entering the tree and moves a Spatial, a
 * script variable, a property of a cube's material, a discrete variable and
 * calls a KX method, frame by frame as the animation sampled directly says;
 * its next link then cross-fades into a second animation, stepped in fixed
 * frames. The script lives in tests/scene/animation/animation_scene. */
#include <gtest/gtest.h>

#include "core/io/resource_saver.h"
#include "scene/3d/spatial.h"
#include "scene/3d/test_cube.h"
#include "scene/animation/animation_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/material.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Builds a scene in code, saves it in two formats, then loads each file into a scene tree of its
// own and steps it in slices of 0.125 s. walk and rest make the animations, build hangs them on
// the players, and the test samples a new walk() as the reference for what the loaded player
// writes. The stored settings have to be read before the scene enters the tree, because entering
// starts the autoplay animation and clears its name. Idle frames then run walk to its end, and
// fixed frames run the blend into rest.
class KXAnimationSceneTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/animation/animation_scene", { "animation_scene.kx" });
	}

	static void own(Node *p_owner, Node *p_child) {
		// The child is added first because an owner has to be an ancestor; the owner is set
		// because packing leaves out nodes that have none.
		p_owner->add_child(p_child);
		p_child->set_owner(p_owner);
	}

	/* walk: the box along x, level and the material's line width up, stage by
	 * keys at 0.2 and 0.7, ping at 0.45; rest: the box up in y. */
	static Ref<Animation> walk() {
		// The test addresses tracks by index, so their order here is fixed: 0 the box, 1 level, 2
		// the line width, 3 stage, 4 the method call. Paths start at Main, the player's parent.
		Ref<Animation> a = memnew(Animation);
		a->set_length(1);
		int t = a->add_track(Animation::TYPE_TRANSFORM);
		a->track_set_path(t, NodePath("Box"));
		a->transform_track_insert_key(t, 0, Vector3(), Quat(), Vector3(1, 1, 1));
		a->transform_track_insert_key(t, 1, Vector3(4, 0, 0), Quat(Vector3(0, 1, 0), 1), Vector3(1, 2, 1));
		t = a->add_track(Animation::TYPE_VALUE);
		a->track_set_path(t, NodePath(".:level"));
		a->track_insert_key(t, 0, 0.0);
		a->track_insert_key(t, 1, 10.0);
		t = a->add_track(Animation::TYPE_VALUE);
		a->track_set_path(t, NodePath("Cube:geometry/material_override:params/line_width"));
		a->track_insert_key(t, 0, 1.0);
		a->track_insert_key(t, 1, 5.0);
		t = a->add_track(Animation::TYPE_VALUE);
		a->track_set_path(t, NodePath(".:stage"));
		// A discrete track hands over a key's value when the key is passed, with nothing in
		// between: stage goes from 1 to 2 without a 1.5.
		a->value_track_set_update_mode(t, Animation::UPDATE_DISCRETE);
		a->track_insert_key(t, 0.2, 1);
		a->track_insert_key(t, 0.7, 2);
		t = a->add_track(Animation::TYPE_METHOD);
		a->track_set_path(t, NodePath("."));
		Dictionary key;
		key["method"] = "ping";
		Array args;
		args.push_back(3);
		args.push_back("x");
		key["args"] = args;
		a->track_insert_key(t, 0.45, key);
		return a;
	}
	static Ref<Animation> rest() {
		Ref<Animation> a = memnew(Animation);
		a->set_length(0.5);
		int t = a->add_track(Animation::TYPE_TRANSFORM);
		a->track_set_path(t, NodePath("Box"));
		// Starts where walk leaves the box, at x = 4 and y = 0, so during the cross-fade only y
		// changes in its position.
		a->transform_track_insert_key(t, 0, Vector3(4, 0, 0), Quat(), Vector3(1, 1, 1));
		a->transform_track_insert_key(t, 0.5, Vector3(4, 4, 0), Quat(), Vector3(1, 1, 1));
		return a;
	}

	// The nodes never enter a tree here, so autoplay does not start before the scene is packed.
	// The caller owns the returned root and deletes it with its children.
	Node *build() {
		Node *main = memnew(Node);
		main->set_name("Main");
		main->set_script(ResourceLoader::load("res://animation_scene.kx").get_ref_ptr());
		Spatial *box = memnew(Spatial);
		box->set_name("Box");
		own(main, box);
		TestCube *cube = memnew(TestCube);
		cube->set_name("Cube");
		Ref<FixedMaterial> material = memnew(FixedMaterial);
		cube->set_material_override(material);
		own(main, cube);

		AnimationPlayer *player = memnew(AnimationPlayer);
		player->set_name("Player");
		player->add_animation("walk", walk());
		player->add_animation("rest", rest());
		player->animation_set_next("walk", "rest");
		// The blend times 0.25, 0.125 and 0.5 are powers of two, which floats hold exactly, so the
		// test can compare them with EXPECT_EQ after saving and loading.
		player->set_blend_time("walk", "rest", 0.25);
		player->set_default_blend_time(0.125);
		player->set_autoplay("walk");
		own(main, player);

		// Settings only, to see them come back.
		AnimationPlayer *spare = memnew(AnimationPlayer);
		spare->set_name("Spare");
		spare->add_animation("a", rest());
		spare->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_FIXED);
		spare->set_active(false);
		spare->set_speed(2);
		spare->set_root(NodePath("../Box"));
		spare->set_blend_time("a", "*", 0.5);
		own(main, spare);
		return main;
	}
};

} // namespace

TEST_F(KXAnimationSceneTest, SavedLoadedAndPlayedFrameByFrame) {
	ReportCapture reports;
	{
		Node *made = build();
		Ref<PackedScene> packed = memnew(PackedScene);
		ASSERT_EQ(packed->pack(made), OK);
		ASSERT_EQ(ResourceSaver::save("res://anim.tscn", packed), OK);
		ASSERT_EQ(ResourceSaver::save("res://anim.scn", packed), OK);
		memdelete(made);
	}
	const std::string text = tmp.read("project/anim.tscn");
	EXPECT_NE(text.find("anims/rest = SubResource"), std::string::npos) << text;
	EXPECT_LT(text.find("anims/walk"), text.find("next/walk = \"rest\"")) << text;
	EXPECT_NE(text.find("blend_times = [ \"walk\", \"rest\", 0.25 ]"), std::string::npos) << text;
	EXPECT_NE(text.find("autoplay = \"walk\""), std::string::npos) << text;
	EXPECT_EQ(text.find("playback/play"), std::string::npos) << text;

	// Made anew rather than taken from the loaded player, so a key lost or changed in saving shows
	// as a difference.
	const Ref<Animation> sampled = walk();
	for (const char *file : { "res://anim.tscn", "res://anim.scn" }) {
		SCOPED_TRACE(file);
		Ref<PackedScene> scene = ResourceLoader::load(file, "", true);
		ASSERT_TRUE(scene.is_valid());
		Node *main = scene->instance(false);
		ASSERT_NE(main, nullptr);
		AnimationPlayer *player = main->get_node(NodePath("Player"))->cast_to<AnimationPlayer>();
		AnimationPlayer *spare = main->get_node(NodePath("Spare"))->cast_to<AnimationPlayer>();
		Spatial *box = main->get_node(NodePath("Box"))->cast_to<Spatial>();
		TestCube *cube = main->get_node(NodePath("Cube"))->cast_to<TestCube>();
		ASSERT_TRUE(player && spare && box && cube);
		EXPECT_EQ(player->animation_get_next("walk"), StringName("rest"));
		EXPECT_EQ(player->get_blend_time("walk", "rest"), 0.25f);
		EXPECT_EQ(player->get_default_blend_time(), 0.125f);
		EXPECT_EQ(player->get_autoplay(), "walk");
		EXPECT_EQ(player->get_animation("walk")->get_track_count(), 5);
		EXPECT_EQ(spare->get_animation_process_mode(), AnimationPlayer::ANIMATION_PROCESS_FIXED);
		EXPECT_FALSE(spare->is_active());
		EXPECT_EQ(spare->get_speed(), 2.0f);
		EXPECT_EQ(spare->get_root(), NodePath("../Box"));
		EXPECT_EQ(spare->get_blend_time("a", "*"), 0.5f);
		EXPECT_EQ(spare->get_animation_process_mode(), AnimationPlayer::ANIMATION_PROCESS_FIXED);

		SceneTree *tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->add_child(main);
		EXPECT_TRUE(player->is_playing());
		EXPECT_EQ(player->get_autoplay(), ""); // started once
		Ref<Material> material = cube->get_material_override();
		ASSERT_TRUE(material.is_valid());

		// Frames end at multiples of 0.125: the key at 0.2 is passed in frame 2 (0.25) and the one
		// at 0.7 in frame 6 (0.75).
		const int stages[] = { 0, 1, 1, 1, 1, 2, 2, 2 };
		for (int k = 1; k <= 8; k++) {
			tree->idle(0.125f);
			MessageQueue::get_singleton()->flush();
			const float pos = 0.125f * k;
			Vector3 loc, scale;
			Quat rot;
			// With linear keys, frame 2 is at 0.25: x is 1, the y scale 1.25, level 2.5 and the
			// line width 2.
			ASSERT_EQ(sampled->transform_track_interpolate(0, pos, &loc, &rot, &scale), OK);
			Transform expected;
			expected.basis = Matrix3(rot);
			expected.basis.scale(scale);
			expected.origin = loc;
			EXPECT_EQ(box->get_transform(), expected) << "frame " << k;
			EXPECT_EQ(main->get("level"), sampled->value_track_interpolate(1, pos)) << "frame " << k;
			EXPECT_FLOAT_EQ(material->get_line_width(), (float)sampled->value_track_interpolate(2, pos)) << "frame " << k;
			EXPECT_EQ((int)main->get("stage"), stages[k - 1]) << "frame " << k;
			// The ping at 0.45 falls between frame 3 (0.375) and frame 4 (0.5); frame 8 reaches
			// the end of walk and adds the event for the start of rest.
			EXPECT_EQ(((Array)main->get("events")).size(), k < 4 ? 0 : k < 8 ? 1
			                                                                 : 2)
			        << "frame " << k;
		}
		EXPECT_EQ(player->get_current_animation(), "rest");

		// The rest in fixed frames: idle ones now do nothing; the blend of 0.25
		// is gone after the third, the fourth reaches the end.
		player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_FIXED);
		tree->idle(0.125f);
		EXPECT_EQ(player->get_current_animation_pos(), 0.0f);
		// rest alone gives y = 1, 2, 3, 4 in these frames and walk holds y at 0, so the results
		// are 1 * 0, 2 * 0.5, 3 * 1 and 4 * 1.
		const float ys[] = { 0, 1, 3, 4 }; // rest's y moved toward by 0, 0.5, 1 and 1
		for (int k = 0; k < 4; k++) {
			tree->iteration(0.125f);
			MessageQueue::get_singleton()->flush();
			EXPECT_NEAR(box->get_translation().y, ys[k], 1e-5) << "fixed frame " << k;
		}
		EXPECT_FALSE(player->is_playing());
		Array events = main->get("events");
		// Still one ping: walk takes part in the cross-fade without calling its method a second
		// time.
		ASSERT_EQ(events.size(), 3);
		EXPECT_EQ(utf8_text(events[0]), "ping 3 x 1");
		EXPECT_EQ(utf8_text(events[1]), "started rest");
		EXPECT_EQ(utf8_text(events[2]), "finished");

		tree->finish();
		memdelete(tree);
	}
	// One capture covers the building, the saving and both loads. The message is evaluated only on
	// failure, so last() is not asked of an empty capture.
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
