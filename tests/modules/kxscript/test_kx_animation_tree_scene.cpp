/* A scene with an AnimationPlayer holding two animations and an
 * AnimationTreePlayer blending them (by name, from the player) onto a Spatial
 * and a skeleton bone, saved as scene text and as a binary scene, loaded
 * again and stepped frame by frame while a KX script moves the blend amount:
 * each frame's transform and bone pose against the two animations sampled
 * directly and mixed by that frame's weight. The script lives in
 * tests/scene/animation/animation_tree_scene. */
#include <gtest/gtest.h>

#include "core/io/resource_saver.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXAnimationTreeSceneTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/animation/animation_tree_scene", { "animation_tree_scene.kx" });
	}

	static void own(Node *p_owner, Node *p_child) {
		p_owner->add_child(p_child);
		p_child->set_owner(p_owner);
	}

	/* A Box track and a Sk:hip track, from p_box0 to p_box1 and p_bone0 to
	 * p_bone1 over one second. */
	static Ref<Animation> make(const Vector3 &p_box0, const Vector3 &p_box1, const Quat &p_turn, const Vector3 &p_bone0, const Vector3 &p_bone1) {
		Ref<Animation> a = memnew(Animation);
		a->set_length(1);
		int t = a->add_track(Animation::TYPE_TRANSFORM);
		a->track_set_path(t, NodePath("Box"));
		a->transform_track_insert_key(t, 0, p_box0, Quat(), Vector3(1, 1, 1));
		a->transform_track_insert_key(t, 1, p_box1, p_turn, Vector3(1, 2, 1));
		t = a->add_track(Animation::TYPE_TRANSFORM);
		a->track_set_path(t, NodePath("Sk:hip"));
		a->transform_track_insert_key(t, 0, p_bone0, Quat(), Vector3(1, 1, 1));
		a->transform_track_insert_key(t, 1, p_bone1, Quat(), Vector3(1, 1, 1));
		return a;
	}
	static Ref<Animation> one() { return make(Vector3(), Vector3(4, 0, 0), Quat(Vector3(0, 1, 0), 1), Vector3(0, 1, 0), Vector3(0, 3, 0)); }
	static Ref<Animation> two() { return make(Vector3(0, 4, 0), Vector3(0, 0, 4), Quat(Vector3(1, 0, 0), 0.5), Vector3(2, 0, 0), Vector3(0, 0, 2)); }

	Node *build() {
		Node *main = memnew(Node);
		main->set_name("Main");
		main->set_script(ResourceLoader::load("res://animation_tree_scene.kx").get_ref_ptr());
		Spatial *box = memnew(Spatial);
		box->set_name("Box");
		own(main, box);
		Skeleton *sk = memnew(Skeleton);
		sk->set_name("Sk");
		sk->add_bone("hip");
		own(main, sk);
		AnimationPlayer *player = memnew(AnimationPlayer);
		player->set_name("Player");
		player->add_animation("one", one());
		player->add_animation("two", two());
		own(main, player);

		AnimationTreePlayer *tree = memnew(AnimationTreePlayer);
		tree->set_name("Tree");
		tree->add_node(AnimationTreePlayer::NODE_ANIMATION, "A");
		tree->animation_node_set_master_animation("A", "one");
		tree->add_node(AnimationTreePlayer::NODE_ANIMATION, "B");
		tree->animation_node_set_master_animation("B", "two");
		tree->add_node(AnimationTreePlayer::NODE_BLEND2, "mix");
		tree->connect("A", "mix", 0);
		tree->connect("B", "mix", 1);
		tree->connect("mix", "out", 0);
		tree->set_master_player(NodePath("../Player")); // not in a tree yet: resolved when ready
		tree->set_active(true);
		own(main, tree);
		return main;
	}

	/* What the tree writes for two samples at weights 1 - p_v and p_v. */
	static Transform mixed(const Ref<Animation> &p_a, const Ref<Animation> &p_b, int p_track, float p_time, float p_v) {
		Vector3 loc, scale;
		Quat rot;
		const Ref<Animation> anims[2] = { p_a, p_b };
		const float weights[2] = { (float)(1.0 - p_v), p_v };
		for (int i = 0; i < 2; i++) {
			if (weights[i] < 0.00001f)
				continue;
			Vector3 l, s;
			Quat r;
			EXPECT_EQ(anims[i]->transform_track_interpolate(p_track, p_time, &l, &r, &s), OK);
			loc += l * weights[i];
			scale += (s - Vector3(1, 1, 1)) * weights[i];
			rot = rot * Quat().slerp(r, weights[i]);
		}
		Transform t;
		t.basis = Matrix3(rot);
		t.basis.scale(scale + Vector3(1, 1, 1));
		t.origin = loc;
		return t;
	}
};

void expect_near(const Transform &p_got, const Transform &p_want, int p_frame) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++)
			EXPECT_NEAR(p_got.basis[i][j], p_want.basis[i][j], 1e-5) << "frame " << p_frame;
		EXPECT_NEAR(p_got.origin[i], p_want.origin[i], 1e-5) << "frame " << p_frame;
	}
}

} // namespace

TEST_F(KXAnimationTreeSceneTest, SavedLoadedAndBlendedFrameByFrame) {
	ReportCapture reports;
	{
		Node *made = build();
		Ref<PackedScene> packed = memnew(PackedScene);
		ASSERT_EQ(packed->pack(made), OK);
		ASSERT_EQ(ResourceSaver::save("res://tree.tscn", packed), OK);
		ASSERT_EQ(ResourceSaver::save("res://tree.scn", packed), OK);
		memdelete(made);
	}
	const std::string text = tmp.read("project/tree.tscn");
	EXPECT_NE(text.find("data = {"), std::string::npos) << text;
	EXPECT_NE(text.find("\"from\":\"two\""), std::string::npos) << text;
	EXPECT_NE(text.find("master_player = NodePath(\"../Player\")"), std::string::npos) << text;
	const std::string tree_text = text.substr(text.find("[node name=\"Tree\""));
	EXPECT_EQ(tree_text.find("playback/active"), std::string::npos) << tree_text; // kept in "data"

	const Ref<Animation> a = one();
	const Ref<Animation> b = two();
	for (const char *file : { "res://tree.tscn", "res://tree.scn" }) {
		SCOPED_TRACE(file);
		Ref<PackedScene> scene = ResourceLoader::load(file, "", true);
		ASSERT_TRUE(scene.is_valid());
		Node *main = scene->instance(false);
		ASSERT_NE(main, nullptr);
		AnimationTreePlayer *tp = main->get_node(NodePath("Tree"))->cast_to<AnimationTreePlayer>();
		Spatial *box = main->get_node(NodePath("Box"))->cast_to<Spatial>();
		Skeleton *sk = main->get_node(NodePath("Sk"))->cast_to<Skeleton>();
		ASSERT_TRUE(tp && box && sk);
		EXPECT_TRUE(tp->is_active());
		EXPECT_EQ(tp->get_last_error(), AnimationTreePlayer::CONNECT_OK);
		EXPECT_EQ(tp->animation_node_get_master_animation("B"), "two");
		EXPECT_EQ(tp->get_master_player(), NodePath("../Player"));

		SceneTree *tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->add_child(main);
		AnimationPlayer *player = main->get_node(NodePath("Player"))->cast_to<AnimationPlayer>();
		EXPECT_EQ(tp->animation_node_get_animation("A"), player->get_animation("one"));

		for (int k = 0; k < 8; k++) {
			tree->idle(0.125f);
			MessageQueue::get_singleton()->flush();
			const Array amounts = main->get("amounts");
			ASSERT_EQ(amounts.size(), k + 1);
			const float v = amounts[k]; // the script runs before the tree in a frame
			const float time = 0.125f * k; // the first frame seeks to 0
			expect_near(box->get_transform(), mixed(a, b, 0, time, v), k);
			expect_near(sk->get_bone_pose(0), mixed(a, b, 1, time, v), k);
		}
		tree->finish();
		memdelete(tree);
	}
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
