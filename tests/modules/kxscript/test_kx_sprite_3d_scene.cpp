/* A KX script and the tree run a scene of 3D visual nodes loaded from scene
 * text: a red Sprite3D showing one cell of its sheet along the Y axis, an
 * AnimatedSprite3D playing under it from its stored frame, a Quad and an
 * ImmediateGeometry the script draws a sphere into. Run over the headless
 * servers, the stored keys reach every node, idle steps play the animation,
 * and the script's own frame changes reach its "frame_changed" handler. The
 * files live in tests/scene/3d/sprite_3d_scene. */
#include <gtest/gtest.h>

#include "scene/3d/immediate_geometry.h"
#include "scene/3d/quad.h"
#include "scene/3d/sprite_3d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXSprite3DSceneTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/3d/sprite_3d_scene", { "sprites_3d.tscn", "sprites_3d.kx" });
	}
};

::testing::AssertionResult near_box(const AABB &p_got, const AABB &p_want) {
	const float tolerance = 1e-5f;
	for (int i = 0; i < 3; i++) {
		if (std::abs(p_got.pos[i] - p_want.pos[i]) > tolerance || std::abs(p_got.size[i] - p_want.size[i]) > tolerance)
			return ::testing::AssertionFailure() << "got " << String(p_got).utf8().get_data() << ", want " << String(p_want).utf8().get_data();
	}
	return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(KXSprite3DSceneTest, TheTreeAndAScriptRunTheSpritesOfASceneFile) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://sprites_3d.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	Node *main = scene->instance(false);
	ASSERT_NE(main, nullptr);

	Sprite3D *sign = main->get_node(NodePath("Sign"))->cast_to<Sprite3D>();
	AnimatedSprite3D *spinner = main->get_node(NodePath("Sign/Spinner"))->cast_to<AnimatedSprite3D>();
	Quad *board = main->get_node(NodePath("Board"))->cast_to<Quad>();
	ImmediateGeometry *scribble = main->get_node(NodePath("Scribble"))->cast_to<ImmediateGeometry>();
	ASSERT_TRUE(sign && spinner && board && scribble);
	EXPECT_EQ(sign->get_axis(), Vector3::AXIS_Y);
	EXPECT_EQ(sign->get_modulate(), Color(1, 0, 0, 1));
	EXPECT_EQ(sign->get_alpha_cut_mode(), SpriteBase3D::ALPHA_CUT_DISCARD);
	EXPECT_EQ(sign->get_frame(), 1);
	EXPECT_EQ(sign->get_item_rect(), Rect2(-1, -1, 2, 2));
	EXPECT_EQ(spinner->get_animation(), StringName("spin"));
	EXPECT_EQ(spinner->get_frame(), 1);
	EXPECT_EQ(spinner->get_item_rect(), Rect2(-2, -1, 4, 2));
	EXPECT_EQ(board->get_size(), Vector2(2, 3));

	tree->get_root()->add_child(main);
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(spinner->is_playing());
	EXPECT_TRUE(near_box(sign->get_aabb(), AABB(Vector3(-0.01, 0, -0.01), Vector3(0.02, 0, 0.02))));
	EXPECT_TRUE(near_box(spinner->get_aabb(), AABB(Vector3(-1, -0.5, 0), Vector3(2, 1, 0))));
	EXPECT_TRUE(near_box(board->get_aabb(), AABB(Vector3(-1, -1.5, 0), Vector3(2, 3, 0))));
	EXPECT_TRUE(near_box(scribble->get_aabb(), AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4))));

	// 10 frames a second: 0.25 s moves 1 -> 3, playback signals nothing.
	tree->iteration(0.25f);
	tree->idle(0.25f);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(spinner->get_frame(), 3);
	EXPECT_EQ(int(main->get("changes")), 0);

	// The script's own changes are heard; a frame past the end is clamped.
	Array got = main->call("jump_to", 0);
	EXPECT_EQ(int(got[0]), 0);
	EXPECT_EQ(int(got[1]), 1);
	got = main->call("jump_to", 9);
	EXPECT_EQ(int(got[0]), 3);
	EXPECT_EQ(int(got[1]), 2);
	EXPECT_EQ(bool(main->call("pause")), false);
	tree->idle(1.0f);
	EXPECT_EQ(spinner->get_frame(), 3);
	EXPECT_TRUE(reports.empty()) << reports.last().error;

	tree->get_root()->remove_child(main);
	memdelete(main);
	tree->finish();
	memdelete(tree);
}
