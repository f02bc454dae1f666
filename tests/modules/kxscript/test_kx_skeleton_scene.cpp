/* A KX script drives a rig loaded from scene text: a Skeleton with two bones
 * in its stored keys, a MeshInstance skinned by it (its parent), a
 * BoneAttachment on the arm and a plain node the script binds to the hip.
 * Run by the tree over the headless servers, the script's pose writes reach
 * the attachment and the server's skeleton at the flush, and its getter sees
 * them at once. The files live in tests/scene/3d/skeleton_scene. */
#include <gtest/gtest.h>

#include "scene/3d/bone_attachment.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/skeleton.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXSkeletonSceneTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/3d/skeleton_scene", { "rig.tscn", "rig.kx" });
	}
};

Transform at(const Vector3 &p_origin) {
	return Transform(Matrix3(), p_origin);
}

} // namespace

TEST_F(KXSkeletonSceneTest, AScriptPosesTheRigAndEveryBoundNodeFollows) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://rig.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	Node *rig = scene->instance(false);
	ASSERT_NE(rig, nullptr);
	tree->get_root()->add_child(rig);

	Skeleton *skeleton = rig->get_node(NodePath("Skeleton"))->cast_to<Skeleton>();
	MeshInstance *body = rig->get_node(NodePath("Skeleton/Body"))->cast_to<MeshInstance>();
	BoneAttachment *hand = rig->get_node(NodePath("Skeleton/Hand"))->cast_to<BoneAttachment>();
	Spatial *marker = rig->get_node(NodePath("Skeleton/Marker"))->cast_to<Spatial>();
	ASSERT_TRUE(skeleton && body && hand && marker);
	Array names = rig->call("bone_names");
	ASSERT_EQ(names.size(), 2);
	EXPECT_EQ(String(names[1]), "arm");
	EXPECT_EQ(VisualServer::get_singleton()->instance_get_skeleton(body->get_instance()), skeleton->get_skeleton());
	EXPECT_EQ(hand->get_transform(), at(Vector3(0, 3, 0)));

	// The getter answers at once; the attachment and the marker move at the flush.
	EXPECT_EQ(Transform(rig->call("wave", 4)), at(Vector3(4, 3, 0)));
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(hand->get_transform(), at(Vector3(4, 3, 0)));
	EXPECT_EQ(marker->get_transform(), at(Vector3(0, 1, 0)));
	EXPECT_EQ(VisualServer::get_singleton()->skeleton_bone_get_transform(skeleton->get_skeleton(), 1), at(Vector3(4, 0, 0)));
	EXPECT_EQ(VisualServer::get_singleton()->skeleton_get_bone_count(skeleton->get_skeleton()), 2);

	// Several writes in one frame, one update; the last one counts.
	rig->call("wave", 1);
	rig->call("wave", 2);
	tree->iteration(1.0f / 60);
	tree->idle(1.0f / 60);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(hand->get_transform(), at(Vector3(2, 3, 0)));
	EXPECT_TRUE(reports.empty()) << reports.last().error;

	tree->get_root()->remove_child(rig);
	memdelete(rig);
	tree->finish();
	memdelete(tree);
}
