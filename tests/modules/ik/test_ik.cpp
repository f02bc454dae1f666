// InverseKinematics on a three-bone skeleton (root, arm, hand, each a unit
// along -Z of its parent): binding and the chain, the effector drawn toward
// the node frame by frame, the chain rebuilt after its settings change, a
// target on a bone's origin, the "ik_bone" property, and a numpy writing of
// the solver step that repeats each frame from the same poses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "modules/ik/ik.h"
#include "modules/ik/register_types.h"
#include "scene/3d/skeleton.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/software_servers.h"
#include "tests/support/temp_folder.h"

namespace {

class IKTest : public testing::Test {
protected:
	SoftwareServers servers; // the tree's root viewport makes server objects
	MessageQueue *own_queue = nullptr;
	SceneTree *tree = nullptr;
	Skeleton *skeleton = nullptr;
	InverseKinematics *ik = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		register_ik_types();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_world(Ref<World>(memnew(World)));
		skeleton = memnew(Skeleton);
		const char *names[] = { "root", "arm", "hand" };
		for (int i = 0; i < 3; i++) {
			skeleton->add_bone(names[i]);
			skeleton->set_bone_parent(i, i - 1);
			skeleton->set_bone_rest(i, Transform(Matrix3(), i == 0 ? Vector3() : Vector3(0, 0, -1)));
		}
		ik = memnew(InverseKinematics);
		ik->set_bone_name("arm");
		ik->set_translation(Vector3(0.8, 0.5, -1.6));
		skeleton->add_child(ik);
		tree->get_root()->add_child(skeleton);
	}
	void TearDown() override {
		tree->get_root()->remove_child(skeleton);
		memdelete(skeleton);
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		unregister_ik_types();
		unregister_scene_types();
		if (own_queue)
			memdelete(own_queue);
	}
	void frame() {
		tree->idle(1.0f / 60);
		MessageQueue::get_singleton()->flush();
	}
	float effector_distance() const { return skeleton->get_bone_global_pose(2).origin.distance_to(ik->get_translation()); }
};

bool finite_pose(const Transform &p_t) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (!std::isfinite(p_t.basis[i][j]))
				return false;
		}
		if (!std::isfinite(p_t.origin[i]))
			return false;
	}
	return true;
}

std::string source_file(const char *p_name) {
	const char *env = getenv("TARVO_SOURCE_DIR");
	return std::string(env && *env ? env : ".") + "/tests/modules/ik/" + p_name;
}

} // namespace

TEST_F(IKTest, BindsToTheNamedBoneAndBuildsItsChain) {
	ReportCapture reports; // a named bone without a child measures to bone -1
	EXPECT_TRUE(ik->is_processing());
	const struct {
		const char *bone;
		int chain_size;
		std::vector<int> chain;
		int effector;
	} rows[] = {
		{ "arm", 2, { 1, 0 }, 2 },
		{ "hand", 2, { 2, 1 }, -1 },
		{ "hand", 5, { 2, 1, 0 }, -1 },
		{ "hand", 0, {}, -1 },
		{ "root", 1, { 0 }, 1 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.bone) + " " + std::to_string(row.chain_size));
		ik->set_bone_name(row.bone);
		ik->set_chain_size(row.chain_size);
		ik->set_speed(0); // nothing turns: only the rebuild is seen
		frame();
		std::vector<int> got;
		for (int i = 0; i < ik->get_chain().size(); i++)
			got.push_back(ik->get_chain()[i]);
		EXPECT_EQ(got, row.chain);
		EXPECT_EQ(ik->get_effector_bone(), row.effector);
	}
	// Of two children of the named bone, the one with the higher index is the effector.
	skeleton->add_bone("thumb");
	skeleton->set_bone_parent(3, 1);
	ik->set_bone_name("arm");
	frame();
	EXPECT_EQ(ik->get_effector_bone(), 3);
}

TEST_F(IKTest, TheEffectorApproachesAReachableTarget) {
	ReportCapture reports;
	float last = effector_distance();
	for (int i = 0; i < 20; i++) {
		frame();
		float now = effector_distance();
		EXPECT_LE(now, last + 1e-6) << "frame " << i;
		last = now;
		for (int b = 0; b < 3; b++)
			EXPECT_NEAR(skeleton->get_bone_global_pose(b).basis.determinant(), 1, 1e-4);
	}
	// The arm's origin barely moves (its parent turns with speed / 501): the hand
	// ends about a unit from it, toward the target.
	Vector3 arm = skeleton->get_bone_global_pose(1).origin;
	EXPECT_NEAR(last, ik->get_translation().distance_to(arm) - 1, 0.02);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

TEST_F(IKTest, SettingsThatStopTheStepChangeNothing) {
	const Transform before = skeleton->get_bone_global_pose(2);
	const struct {
		const char *what;
		int iterations;
		int chain_size;
		float precision;
	} rows[] = {
		{ "no iterations", 0, 2, 0.001f },
		{ "an empty chain", 100, 0, 0.001f },
		{ "already within the precision", 100, 2, 100.0f },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		ik->set_iterations(row.iterations);
		ik->set_chain_size(row.chain_size);
		ik->set_precision(row.precision);
		frame();
		EXPECT_EQ(skeleton->get_bone_global_pose(2), before);
		ik->set_iterations(100);
		ik->set_chain_size(2);
		ik->set_precision(0.001f);
	}
}

TEST_F(IKTest, ATargetOnABonesOriginLeavesEveryPoseFinite) {
	ReportCapture reports;
	// On the arm's origin: the arm has no way to look and keeps its pose, and the
	// root already faces the target, so nothing turns.
	Transform before[3];
	for (int b = 0; b < 3; b++)
		before[b] = skeleton->get_bone_global_pose(b);
	ik->set_translation(Vector3(0, 0, -1));
	for (int i = 0; i < 3; i++)
		frame();
	for (int b = 0; b < 3; b++) {
		Transform t = skeleton->get_bone_global_pose(b);
		for (int i = 0; i < 3; i++)
			EXPECT_TRUE(t.basis.get_axis(i).distance_to(before[b].basis.get_axis(i)) < 1e-6) << "bone " << b;
	}
	// On the root's origin: the root keeps its pose, the arm turns toward it.
	ik->set_translation(Vector3(0, 0, 0));
	for (int i = 0; i < 3; i++)
		frame();
	for (int b = 0; b < 3; b++) {
		Transform t = skeleton->get_bone_global_pose(b);
		EXPECT_TRUE(finite_pose(t)) << "bone " << b;
		EXPECT_NEAR(t.basis.determinant(), 1, 1e-4) << "bone " << b;
	}
	EXPECT_TRUE(skeleton->get_bone_global_pose(0).basis.get_axis(2).distance_to(Vector3(0, 0, 1)) < 1e-6);
	EXPECT_GT(skeleton->get_bone_global_pose(1).basis.get_axis(2).distance_to(Vector3(0, 0, 1)), 0.1);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

TEST_F(IKTest, WithoutAChildTheDistanceIsToTheSkeletonsOrigin) {
	ReportCapture reports;
	ik->set_bone_name("hand");
	frame();
	EXPECT_EQ(ik->get_effector_bone(), -1);
	ASSERT_FALSE(reports.empty());
	EXPECT_EQ(reports.last().error, "Index p_bone out of size (bones.size()).");
}

TEST_F(IKTest, TheBoneNameIsAPropertyListingTheSkeletonsBones) {
	ik->set("ik_bone", "hand");
	EXPECT_EQ(ik->get_bone_name(), "hand");
	EXPECT_EQ(String(ik->get("ik_bone")), "hand");
	auto find = [](Node *p_node) {
		List<PropertyInfo> list;
		p_node->get_property_list(&list);
		PropertyInfo found;
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == "ik_bone")
				found = e->get();
		}
		return found;
	};
	PropertyInfo under = find(ik);
	EXPECT_EQ(under.type, Variant::STRING);
	EXPECT_EQ(under.hint, PROPERTY_HINT_ENUM);
	EXPECT_TRUE(under.hint_string == "root,arm,hand");
	InverseKinematics *lone = memnew(InverseKinematics);
	PropertyInfo alone = find(lone);
	EXPECT_TRUE(alone.name == "ik_bone");
	EXPECT_EQ(alone.hint, PROPERTY_HINT_NONE);
	EXPECT_FALSE(lone->is_processing());
	memdelete(lone);
	// A name the skeleton does not hold leaves the node unbound: nothing turns.
	const Transform before = skeleton->get_bone_global_pose(2);
	ik->set_bone_name("tail");
	frame();
	EXPECT_EQ(skeleton->get_bone_global_pose(2), before);
}

TEST_F(IKTest, EachFrameAgreesWithNumpy) {
	TempFolder tmp("tarvo-ik");
	std::string input;
	std::vector<std::vector<float>> after;
	for (int f = 0; f < 10; f++) {
		std::ostringstream line;
		line.precision(9);
		Vector3 target = ik->get_translation();
		line << ik->get_speed() << " " << ik->get_precision() << " " << ik->get_iterations() << " 2 2 1 0 ";
		line << target.x << " " << target.y << " " << target.z << " 3";
		for (int b = 0; b < 3; b++) {
			Transform t = skeleton->get_bone_global_pose(b);
			line << " " << skeleton->get_bone_parent(b);
			for (int i = 0; i < 3; i++)
				for (int j = 0; j < 3; j++)
					line << " " << t.basis[i][j];
			line << " " << t.origin.x << " " << t.origin.y << " " << t.origin.z;
		}
		input += line.str() + "\n";
		frame();
		std::vector<float> got;
		for (int b = 0; b < 3; b++) {
			Transform t = skeleton->get_bone_global_pose(b);
			for (int i = 0; i < 3; i++)
				for (int j = 0; j < 3; j++)
					got.push_back(t.basis[i][j]);
			for (int i = 0; i < 3; i++)
				got.push_back(t.origin[i]);
		}
		after.push_back(got);
	}
	tmp.write("frames.txt", input);
	std::vector<std::string> lines = run_peer({ "/usr/bin/python3", source_file("ik_solver_reference.py"), tmp.at("frames.txt") }).lines();
	ASSERT_EQ(lines.size(), after.size()) << (lines.empty() ? "" : lines[0]);
	for (size_t f = 0; f < lines.size(); f++) {
		std::istringstream in(lines[f]);
		for (size_t k = 0; k < after[f].size(); k++) {
			double want = 0;
			in >> want;
			EXPECT_NEAR(after[f][k], want, 1e-5) << "frame " << f << " value " << k;
		}
	}
}
