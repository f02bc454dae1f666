// RemoteTransform: the target it accepts and refuses, the push at the flush
// with the target's own parent compensated and the scale carried, a path set
// outside the tree taking effect at ready, a chain of two pushing one flush
// apart, a freed target skipped, and a scene file with a RemoteTransform
// driving a drawable sibling through the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "scene/3d/remote_transform.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

class RemoteTransformTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<TestGeometry>();
		tree = memnew(SceneTree);
		tree->init();
		root()->set_world(Ref<World>(memnew(World)));
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
	}
	Viewport *root() { return tree->get_root(); }
	void frame() {
		tree->iteration(1.0f / 60);
		tree->idle(1.0f / 60);
	}
	template <class T = Spatial>
	static T *named(Node *p_parent, const char *p_name) {
		T *n = memnew(T);
		n->set_name(p_name);
		if (p_parent)
			p_parent->add_child(n);
		return n;
	}
};

void expect_near(const Transform &p_got, const Transform &p_want) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++)
			EXPECT_NEAR(p_got.basis[i][j], p_want.basis[i][j], 1e-5) << i << "," << j;
		EXPECT_NEAR(p_got.origin[i], p_want.origin[i], 1e-5) << i;
	}
}

} // namespace

TEST_F(RemoteTransformTest, PushesItsGlobalTransformToTheTargetOnly) {
	ReportCapture reports; // every refusal is silent
	Spatial *main = named(nullptr, "Main");
	Spatial *arm = named(main, "Arm");
	RemoteTransform *remote = named<RemoteTransform>(arm, "Remote");
	Spatial *below = named(remote, "Below");
	Spatial *holder = named(main, "Holder");
	Spatial *target = named(holder, "Target");
	Node *plain = named<Node>(main, "Plain");
	holder->set_transform(Transform(Matrix3(Vector3(0, 1, 0), 0.7f), Vector3(0, 0, 5)));
	remote->set_transform(Transform(Matrix3().scaled(Vector3(2, 2, 2)), Vector3(0, 3, 0)));
	remote->set_remote_node(NodePath("../../Holder/Target")); // outside the tree: stored only
	EXPECT_EQ(remote->get("remote_path"), Variant(NodePath("../../Holder/Target")));
	root()->add_child(main);
	frame();
	expect_near(target->get_global_transform(), remote->get_global_transform());
	EXPECT_EQ(target->get_global_transform().basis.get_scale(), Vector3(2, 2, 2));

	arm->set_translation(Vector3(4, 0, 0));
	EXPECT_NE(target->get_global_transform().origin, remote->get_global_transform().origin);
	frame();
	expect_near(target->get_global_transform(), remote->get_global_transform());

	// Refused targets: the parent, a child, itself, a path that does not
	// resolve; a plain node is taken but never pushed to.
	const char *refused[] = { "..", "Below", ".", "../Nowhere", "../../Plain" };
	for (const char *path : refused) {
		SCOPED_TRACE(path);
		Transform arm_before = arm->get_transform(), below_before = below->get_transform();
		Transform target_before = target->get_transform();
		remote->set_remote_node(NodePath(path));
		remote->translate(Vector3(1, 0, 0));
		frame();
		EXPECT_EQ(arm->get_transform(), arm_before);
		EXPECT_EQ(below->get_transform(), below_before);
		EXPECT_EQ(target->get_transform(), target_before);
	}
	(void)plain;
	EXPECT_TRUE(reports.empty());
	memdelete(main);
}

TEST_F(RemoteTransformTest, AChainPushesOneFlushApartAndAFreedTargetIsSkipped) {
	Spatial *main = named(nullptr, "Main");
	RemoteTransform *first = named<RemoteTransform>(main, "First");
	RemoteTransform *second = named<RemoteTransform>(main, "Second");
	Spatial *last = named(main, "Last");
	first->set_remote_node(NodePath("../Second"));
	second->set_remote_node(NodePath("../Last"));
	root()->add_child(main);
	frame();

	first->set_translation(Vector3(1, 2, 3));
	tree->iteration(0); // two flush points: the first pushes, the second passes it on
	EXPECT_EQ(second->get_global_transform().origin, Vector3(1, 2, 3));
	EXPECT_EQ(last->get_global_transform().origin, Vector3(1, 2, 3));

	// While away the target is skipped; freed, it is skipped for good.
	ReportCapture reports;
	main->remove_child(last);
	second->set_translation(Vector3(7, 0, 0));
	frame();
	EXPECT_EQ(last->get_transform().origin, Vector3(1, 2, 3));
	memdelete(last);
	second->set_translation(Vector3(8, 0, 0));
	frame();
	EXPECT_TRUE(reports.empty());
	memdelete(main);
}

// The scene: Main with Arm/Remote (translated, scaled 2) naming the drawable
// Holder/Target, moved by Holder. Loaded from res:// and run by the tree, the
// visual server receives the remote's global transform for the target.
TEST_F(RemoteTransformTest, ASceneFileWithARemoteDrivingADrawableSibling) {
	TempFolder tmp("tarvo-remote");
	tmp.make_dir("project");
	const char *env = getenv("TARVO_SOURCE_DIR");
	std::string source = std::string(env && *env ? env : ".") + "/tests/scene/3d/remote_scene/remote_scene.tscn";
	std::filesystem::copy_file(source, tmp.at("project/remote_scene.tscn"));
	TestGlobals globals(tmp.str("project"));

	Ref<PackedScene> scene = ResourceLoader::load("res://remote_scene.tscn", "", true);
	ASSERT_TRUE(scene.is_valid());
	Node *main = scene->instance();
	ASSERT_NE(main, nullptr);
	TestGeometry *target = main->get_node(NodePath("Holder/Target"))->cast_to<TestGeometry>();
	RemoteTransform *remote = main->get_node(NodePath("Arm/Remote"))->cast_to<RemoteTransform>();
	ASSERT_NE(target, nullptr);
	ASSERT_NE(remote, nullptr);
	EXPECT_TRUE(target->get_flag(GeometryInstance::FLAG_BILLBOARD));
	EXPECT_EQ(target->get_layer_mask(), 6u);

	SceneServers *s = scene_servers();
	s->clear_calls();
	root()->add_child(main);
	frame();
	Transform want(Matrix3().scaled(Vector3(2, 2, 2)), Vector3(1, 3, 0));
	EXPECT_EQ(remote->get_global_transform(), want);
	EXPECT_EQ(target->get_global_transform(), want);
	Variant last_sent;
	for (const RecordedCall &c : s->visual.rec.calls) {
		if (c.name == "instance_set_transform" && c.args[0] == Variant(target->get_instance()))
			last_sent = c.args[1];
	}
	EXPECT_EQ(last_sent, Variant(want));
	memdelete(main);
}
