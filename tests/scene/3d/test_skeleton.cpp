// Skeleton and BoneAttachment over the recording visual server: a generated
// 100-bone hierarchy's global poses against scipy's rotation composition, one
// recomputation per flush however many poses changed, getters forcing the
// update, an update the queue refused asked for again, the four rest/enabled
// cases, the reports, the stored "bones/N" keys
// (hostile tables from scene text among them), bound nodes moved, freed and
// freeing others from inside the update, and attachments following a bone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "scene/3d/bone_attachment.h"
#include "scene/3d/skeleton.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/update_refusal.h"

namespace {

/* Binds itself to nothing; when moved it may free a node or clear bones. */
class Follower : public Spatial {
	OBJ_TYPE(Follower, Spatial);

public:
	Node *free_on_move = nullptr;
	Skeleton *clear_on_move = nullptr;
	Skeleton *pose_and_read_on_move = nullptr; // once: bone 0 posed, bone 1 read
	Transform read;
	int moves = 0;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_LOCAL_TRANSFORM_CHANGED)
			return;
		moves++;
		if (free_on_move) {
			Node *victim = free_on_move;
			free_on_move = nullptr;
			memdelete(victim);
		}
		if (pose_and_read_on_move) {
			Skeleton *sk = pose_and_read_on_move;
			pose_and_read_on_move = nullptr;
			sk->set_bone_pose(0, Transform(Matrix3(), Vector3(0, 0, 7)));
			read = sk->get_bone_global_pose(1);
		}
		if (clear_on_move) {
			Skeleton *sk = clear_on_move;
			clear_on_move = nullptr;
			sk->clear_bones();
		}
	}

public:
	Follower() { set_notify_local_transform(true); }
};

class SkeletonTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<Follower>();
		s = scene_servers();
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
	void flush() { MessageQueue::get_singleton()->flush(); }
	/* Updates run so far: each resizes the server skeleton once. */
	int updates() const {
		int n = 0;
		for (const RecordedCall &c : s->visual.rec.calls)
			n += c.name == "skeleton_resize";
		return n;
	}
	/* The last skinning transform sent for a bone. */
	Variant sent(const Skeleton *p_skeleton, int p_bone) const {
		Variant last;
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.name == "skeleton_bone_set_transform" && c.args[0] == Variant(p_skeleton->get_skeleton()) && int(c.args[1]) == p_bone)
				last = c.args[2];
		}
		return last;
	}
	Skeleton *chain(int p_bones) {
		Skeleton *sk = memnew(Skeleton);
		for (int i = 0; i < p_bones; i++) {
			sk->add_bone("b" + itos(i));
			sk->set_bone_parent(i, i - 1);
		}
		return sk;
	}
};

std::vector<PropertyInfo> properties(const Object *p_object) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	std::vector<PropertyInfo> out;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		out.push_back(E->get());
	return out;
}

Transform moved(const Vector3 &p_to) {
	return Transform(Matrix3(), p_to);
}

void expect_near(const Transform &p_got, const Transform &p_want, double p_eps) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++)
			EXPECT_NEAR(p_got.basis[i][j], p_want.basis[i][j], p_eps) << i << "," << j;
		EXPECT_NEAR(p_got.origin[i], p_want.origin[i], p_eps) << i;
	}
}

const char *python() {
	return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

struct GeneratedBone {
	int parent;
	double rest[7], pose[7]; // quaternion x y z w, then translation
};

/* scipy's global pose per bone: rest then pose, composed down the parents as
 * rotations with translations; each line the nine matrix entries by rows,
 * then the origin. */
std::vector<std::vector<double>> scipy_global_poses(const std::vector<GeneratedBone> &p_bones) {
	static const char *script = R"(import sys
import numpy as np
from scipy.spatial.transform import Rotation
rot, org = [], []
for line in open(sys.argv[1]):
    v = [float(t) for t in line.split()]
    parent = int(v[0])
    rr, rt = Rotation.from_quat(v[1:5]), np.array(v[5:8])
    pr, pt = Rotation.from_quat(v[8:12]), np.array(v[12:15])
    r, t = rr * pr, rr.apply(pt) + rt
    if parent >= 0:
        r, t = rot[parent] * r, rot[parent].apply(t) + org[parent]
    rot.append(r)
    org.append(t)
    print(' '.join('%.17g' % x for x in list(r.as_matrix().flatten()) + list(t)))
)";
	TempFolder folder("tarvo-skeleton");
	std::string input;
	char buf[512];
	for (const GeneratedBone &b : p_bones) {
		snprintf(buf, sizeof(buf), "%d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", b.parent,
		        b.rest[0], b.rest[1], b.rest[2], b.rest[3], b.rest[4], b.rest[5], b.rest[6],
		        b.pose[0], b.pose[1], b.pose[2], b.pose[3], b.pose[4], b.pose[5], b.pose[6]);
		input += buf;
	}
	folder.write("input", input);
	folder.write("peer.py", script);
	const PeerResult peer = run_peer({ python(), folder.at("peer.py"), folder.at("input") });
	std::vector<std::vector<double>> lines;
	for (const std::string &text : peer.lines()) {
		std::vector<double> values;
		const char *at = text.c_str();
		char *end;
		for (double v = strtod(at, &end); end != at; v = strtod(at, &end)) {
			values.push_back(v);
			at = end;
		}
		lines.push_back(values);
	}
	EXPECT_EQ(peer.exit_code, 0) << "the peer needs python3 with scipy";
	return lines;
}

Transform transform_of(const double *p_q) {
	return Transform(Matrix3(Quat(p_q[0], p_q[1], p_q[2], p_q[3])), Vector3(p_q[4], p_q[5], p_q[6]));
}

} // namespace

TEST_F(SkeletonTest, AHundredBoneHierarchyAgreesWithScipy) {
	std::mt19937 rng(108);
	std::uniform_real_distribution<double> unit(-1, 1), shift(-2, 2);
	auto random_transform = [&](double *r_q) {
		double n = 0;
		for (int k = 0; k < 4; k++) {
			r_q[k] = unit(rng);
			n += r_q[k] * r_q[k];
		}
		n = std::sqrt(n);
		for (int k = 0; k < 4; k++)
			r_q[k] /= n;
		for (int k = 4; k < 7; k++)
			r_q[k] = shift(rng);
	};
	std::vector<GeneratedBone> bones(100);
	for (int i = 0; i < 100; i++) {
		// A few roots, the rest hanging from any earlier bone.
		bones[i].parent = (i == 0 || i % 37 == 0) ? -1 : int(rng() % i);
		random_transform(bones[i].rest);
		random_transform(bones[i].pose);
	}
	std::vector<std::vector<double>> peer = scipy_global_poses(bones);
	ASSERT_EQ(peer.size(), bones.size());

	Skeleton *sk = memnew(Skeleton);
	root()->add_child(sk);
	for (int i = 0; i < 100; i++) {
		sk->add_bone("bone" + itos(i));
		sk->set_bone_parent(i, bones[i].parent);
		sk->set_bone_rest(i, transform_of(bones[i].rest));
		sk->set_bone_pose(i, transform_of(bones[i].pose));
	}
	s->clear_calls();
	flush();
	EXPECT_EQ(updates(), 1);
	for (int i = 0; i < 100; i++) {
		SCOPED_TRACE(i);
		ASSERT_EQ(peer[i].size(), 12u);
		Transform want;
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++)
				want.basis[r][c] = peer[i][r * 3 + c];
			want.origin[r] = peer[i][9 + r];
		}
		expect_near(sk->get_bone_global_pose(i), want, 1e-5);
		// What skins the mesh: the pose relative to the bone's global rest.
		Transform rest_global = transform_of(bones[i].rest);
		for (int a = bones[i].parent; a >= 0; a = bones[a].parent)
			rest_global = transform_of(bones[a].rest) * rest_global;
		Transform skin = sk->get_bone_transform(i);
		expect_near(skin, want * rest_global.affine_inverse(), 1e-4);
		EXPECT_EQ(sent(sk, i), Variant(skin));
	}
	EXPECT_EQ(updates(), 1); // the poses were fresh: no getter recomputed them
	memdelete(sk);
}

TEST_F(SkeletonTest, OneRecomputationPerFlushAndGettersForceIt) {
	Skeleton *sk = chain(50);
	s->clear_calls();
	flush();
	EXPECT_EQ(updates(), 0); // filled outside the tree: nothing queued
	root()->add_child(sk);
	flush();
	EXPECT_EQ(updates(), 1); // entering the world queued the pending update

	for (int frame = 0; frame < 3; frame++) {
		s->clear_calls();
		for (int i = 0; i < 50; i++)
			sk->set_bone_pose(i, moved(Vector3(0, frame + 1, 0)));
		sk->set_bone_rest(3, moved(Vector3(0, 0, frame)));
		flush();
		EXPECT_EQ(updates(), 1) << frame;
	}
	EXPECT_EQ(sk->get_bone_global_pose(49).origin, Vector3(0, 150, 2));

	// A getter after a change computes at once; the queued update still runs.
	s->clear_calls();
	sk->set_bone_pose(0, moved(Vector3(1, 0, 0)));
	EXPECT_EQ(updates(), 0);
	EXPECT_EQ(sk->get_bone_global_pose(49).origin, Vector3(1, 147, 2));
	EXPECT_EQ(updates(), 1);
	EXPECT_EQ(sk->get_bone_transform(0), sk->get_bone_global_pose(0));
	EXPECT_EQ(updates(), 1);
	flush();
	EXPECT_EQ(updates(), 2);
	EXPECT_EQ(sk->get_bone_global_pose(49).origin, Vector3(1, 147, 2));

	// set_bone_disable_rest alone marks nothing; the next change shows it.
	s->clear_calls();
	sk->set_bone_disable_rest(3, true);
	flush();
	EXPECT_EQ(updates(), 0);
	EXPECT_EQ(sk->get_bone_global_pose(49).origin, Vector3(1, 147, 2));
	sk->set_bone_pose(0, moved(Vector3(1, 0, 0)));
	EXPECT_EQ(sk->get_bone_global_pose(49).origin, Vector3(1, 147, 0));

	// Clearing resizes the server skeleton to nothing, silently.
	ReportCapture reports;
	flush();
	s->clear_calls();
	sk->clear_bones();
	flush();
	ASSERT_EQ(updates(), 1);
	EXPECT_EQ(s->visual.rec.calls[0].args[1], Variant(0));
	EXPECT_TRUE(reports.empty());
	memdelete(sk);
}

/* An update the queue refused (at the end of a runaway flush) is asked for
 * again by the next change; a getter computes the poses meanwhile. */
TEST_F(SkeletonTest, AnUpdateTheQueueRefusedIsAskedForAgain) {
	Skeleton *sk = chain(3);
	root()->add_child(sk);
	flush();
	s->clear_calls();
	ASSERT_EQ(ask_for_an_update_the_queue_refuses([sk]() { sk->set_bone_pose(0, moved(Vector3(0, 1, 0))); }), 1);
	EXPECT_EQ(updates(), 0);
	sk->set_bone_pose(1, moved(Vector3(0, 2, 0)));
	flush();
	EXPECT_EQ(updates(), 1);
	EXPECT_EQ(sk->get_bone_global_pose(2).origin, Vector3(0, 3, 0));

	s->clear_calls();
	ASSERT_EQ(ask_for_an_update_the_queue_refuses([sk]() { sk->set_bone_pose(2, moved(Vector3(0, 0, 1))); }), 1);
	EXPECT_EQ(sk->get_bone_global_pose(2).origin, Vector3(0, 3, 1));
	EXPECT_EQ(updates(), 1);
	memdelete(sk);
}

TEST_F(SkeletonTest, RestAndEnabledFlagsCustomPosesAndGlobalPoseWrites) {
	Skeleton *sk = chain(2);
	root()->add_child(sk);
	const Transform rest0 = moved(Vector3(1, 0, 0)), rest1 = moved(Vector3(0, 1, 0));
	const Transform pose0 = Transform(Matrix3(Vector3(0, 0, 1), Math_PI / 2)), pose1 = moved(Vector3(0, 0, 3));
	sk->set_bone_rest(0, rest0);
	sk->set_bone_rest(1, rest1);
	sk->set_bone_pose(0, pose0);
	sk->set_bone_pose(1, pose1);
	const struct Row {
		bool rest_disabled, enabled;
		Transform root, child;
	} rows[] = {
		{ false, true, rest0 * pose0, rest0 * pose0 * (rest1 * pose1) },
		{ false, false, rest0, rest0 * rest1 },
		{ true, true, pose0, pose0 * pose1 },
		{ true, false, Transform(), Transform() },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::to_string(row.rest_disabled) + " " + std::to_string(row.enabled));
		for (int b = 0; b < 2; b++) {
			sk->set_bone_disable_rest(b, row.rest_disabled);
			sk->set_bone_enabled(b, row.enabled);
		}
		expect_near(sk->get_bone_global_pose(0), row.root, 1e-6);
		expect_near(sk->get_bone_global_pose(1), row.child, 1e-6);
	}
	for (int b = 0; b < 2; b++) {
		sk->set_bone_disable_rest(b, false);
		sk->set_bone_enabled(b, true);
	}

	// A custom pose goes before the pose; the identity switches it off.
	const Transform custom = moved(Vector3(0, 5, 0));
	sk->set_bone_custom_pose(0, custom);
	expect_near(sk->get_bone_global_pose(0), rest0 * (custom * pose0), 1e-6);
	sk->set_bone_custom_pose(0, Transform());
	expect_near(sk->get_bone_global_pose(0), rest0 * pose0, 1e-6);

	// Writing global poses: a root through its stored rest inverse, a child
	// through its parent's fresh global pose.
	const Transform goal = Transform(Matrix3(Vector3(1, 0, 0), 0.3f), Vector3(4, 5, 6));
	sk->set_bone_global_pose(0, goal);
	expect_near(sk->get_bone_global_pose(0), goal, 1e-5);
	sk->set_bone_global_pose(1, goal);
	expect_near(sk->get_bone_global_pose(1), goal, 1e-5);

	// Unparenting keeps the skeleton-space rest; localizing undoes it.
	sk->set_bone_rest(0, rest0);
	sk->unparent_bone_and_rest(1);
	EXPECT_EQ(sk->get_bone_parent(1), -1);
	EXPECT_EQ(sk->get_bone_rest(1), rest0 * rest1);
	sk->set_bone_parent(1, 0);
	sk->localize_rests();
	expect_near(sk->get_bone_rest(1), rest1, 1e-6);
	memdelete(sk);
}

TEST_F(SkeletonTest, ReportsAndRefusals) {
	Skeleton *sk = chain(5);
	const struct Row {
		const char *what;
		std::function<void()> act;
		const char *report;
	} rows[] = {
		{ "pose index", [&] { sk->get_bone_pose(5); }, "Index p_bone out of size (bones.size())." },
		{ "negative", [&] { sk->set_bone_rest(-1, Transform()); }, "Index p_bone out of size (bones.size())." },
		{ "own parent", [&] { sk->set_bone_parent(3, 3); }, "Condition ' p_parent!=-1 && (p_parent<0 || p_parent>=p_bone) ' is true." },
		{ "later parent", [&] { sk->set_bone_parent(3, 5); }, "Condition ' p_parent!=-1 && (p_parent<0 || p_parent>=p_bone) ' is true." },
		{ "empty name", [&] { sk->add_bone(""); }, "Condition ' p_name==\"\" || p_name.find(\":\")!=-1 || p_name.find(\"/\")!=-1 ' is true." },
		{ "colon", [&] { sk->add_bone("a:b"); }, "Condition ' p_name==\"\" || p_name.find(\":\")!=-1 || p_name.find(\"/\")!=-1 ' is true." },
		{ "slash", [&] { sk->add_bone("a/b"); }, "Condition ' p_name==\"\" || p_name.find(\":\")!=-1 || p_name.find(\"/\")!=-1 ' is true." },
		{ "pose outside", [&] { sk->set_bone_pose(0, moved(Vector3(1, 1, 1))); }, "Condition ' !is_inside_tree() ' is true." },
		{ "bind null", [&] { sk->bind_child_node_to_bone(9, nullptr); }, "Parameter ' p_node ' is null." },
		{ "unbind stranger", [&] { Node n; sk->unbind_child_node_from_bone(0, &n); }, "Condition ' !p_I ' is true. returned: false" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture reports;
		row.act();
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, row.report);
	}
	ReportCapture reports;
	sk->add_bone("b2");
	EXPECT_EQ(reports.count(), 1u); // the duplicate
	EXPECT_EQ(sk->get_bone_count(), 5);
	EXPECT_EQ(sk->get_bone_pose(0), Transform());
	EXPECT_EQ(sk->get_bone_parent(3), 2);
	EXPECT_EQ(sk->get_bone_parent(7), -1);
	EXPECT_EQ(sk->get_bone_name(7), "");
	for (int parent : { -1, 0, 2 }) {
		sk->set_bone_parent(3, parent);
		EXPECT_EQ(sk->get_bone_parent(3), parent);
	}
	memdelete(sk);
}

TEST_F(SkeletonTest, StoredKeysAndTheirList) {
	Skeleton *sk = chain(4);
	std::vector<std::string> hints;
	for (const PropertyInfo &p : properties(sk)) {
		String name = p.name;
		if (name.begins_with("bones/") && name.ends_with("/parent"))
			hints.push_back(p.hint_string.utf8().get_data());
		if (name == "bones/0/pose") {
			EXPECT_EQ(p.usage, uint32_t(PROPERTY_USAGE_EDITOR));
		}
		if (name == "bones/0/bound_childs") {
			EXPECT_EQ(p.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
		}
	}
	EXPECT_EQ(hints, (std::vector<std::string>{ "-1,-1,1", "-1,0,1", "-1,1,1", "-1,2,1" }));

	bool valid = false;
	sk->set("bones/4/name", "b4", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(sk->get_bone_count(), 5);
	ReportCapture reports;
	sk->set("bones/3/name", "renamed", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(sk->get_bone_name(3), "b3");
	sk->set("bones/2/colour", 1, &valid);
	EXPECT_FALSE(valid);
	sk->set("bones/900000000000/parent", 0, &valid);
	EXPECT_FALSE(valid);
	sk->get("bones/9/rest", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Index which out of size (bones.size()).", "Index which out of size (bones.size())." }));

	// Outside the tree "bound_childs" is ignored, but handled.
	Array paths;
	paths.push_back(NodePath("Child"));
	sk->set("bones/0/bound_childs", paths, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(Array(sk->get("bones/0/bound_childs")).size(), 0);
	memdelete(sk);
}

// Scene text is outside input: bone numbers far past the count, a bone made
// its own parent, and a loop through a later bone are refused, each bone
// keeping what it had, and the rest of the skeleton loads.
TEST_F(SkeletonTest, HostileBoneTablesInSceneTextAreRefused) {
	TempFolder tmp("tarvo-skeleton-scene");
	tmp.make_dir("project");
	tmp.write("project/bones.tscn", R"([kx_scene format=1]

[node name="Skeleton" type="Skeleton"]

bones/0/name = "hip"
bones/0/parent = 0
bones/0/rest = Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0 )
bones/1/name = "spine"
bones/1/parent = 1
bones/0/parent = 1
bones/2/name = "head"
bones/2/parent = 1
bones/1/parent = 2
bones/2147483647/name = "far"
bones/4294967296/parent = 0
bones/-1/rest = Transform( 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0 )
bones/99999999999999999999/enabled = false
bones/7/name = "gap"
bones/2/bound_childs = [ NodePath("Attachment") ]

[node name="Attachment" type="BoneAttachment" parent="."]

bone_name = "head"
)");
	TestGlobals globals(tmp.str("project"));
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://bones.tscn", "", true);
	ASSERT_TRUE(scene.is_valid());
	Node *node = scene->instance();
	ASSERT_NE(node, nullptr);
	Skeleton *sk = node->cast_to<Skeleton>();
	ASSERT_NE(sk, nullptr);
	ASSERT_EQ(sk->get_bone_count(), 3);
	EXPECT_EQ(sk->get_bone_parent(0), -1);
	EXPECT_EQ(sk->get_bone_parent(1), -1);
	EXPECT_EQ(sk->get_bone_parent(2), 1);
	EXPECT_EQ(sk->get_bone_rest(0), moved(Vector3(0, 1, 0)));
	EXPECT_TRUE(sk->is_bone_enabled(0) && sk->is_bone_enabled(1) && sk->is_bone_enabled(2));
	EXPECT_GE(reports.count(), 9u);

	root()->add_child(sk);
	flush();
	BoneAttachment *at = sk->get_node(NodePath("Attachment"))->cast_to<BoneAttachment>();
	ASSERT_NE(at, nullptr);
	sk->set_bone_pose(2, moved(Vector3(0, 0, 4)));
	flush();
	EXPECT_EQ(at->get_transform(), moved(Vector3(0, 0, 4)));
	memdelete(sk);
}

TEST_F(SkeletonTest, BoundNodesMoveAndVanishedOnesAreSkipped) {
	Skeleton *sk = chain(2);
	root()->add_child(sk);
	Follower *a = memnew(Follower), *b = memnew(Follower), *c = memnew(Follower);
	sk->add_child(a);
	sk->add_child(b);
	sk->add_child(c);
	for (Follower *f : { a, b, c })
		sk->bind_child_node_to_bone(1, f);
	sk->bind_child_node_to_bone(1, a); // not twice
	sk->set_bone_rest(1, moved(Vector3(0, 2, 0)));
	flush();
	EXPECT_EQ(a->moves, 1);
	EXPECT_EQ(b->get_transform(), moved(Vector3(0, 2, 0)));
	Array bound = sk->call("get_bound_child_nodes_to_bone", 1);
	ASSERT_EQ(bound.size(), 3);
	EXPECT_EQ(bound[0].operator Object *(), static_cast<Object *>(a));

	// The stored form: paths from the skeleton; set again inside the tree.
	Array paths = sk->get("bones/1/bound_childs");
	ASSERT_EQ(paths.size(), 3);
	EXPECT_EQ(NodePath(paths[2]), NodePath(c->get_name()));
	sk->unbind_child_node_from_bone(1, b);
	paths.push_back(NodePath(""));
	paths.push_back(NodePath("Nobody"));
	{
		ReportCapture reports;
		sk->set("bones/1/bound_childs", paths);
		EXPECT_EQ(reports.count(), 3u); // the empty path; the lookup and the skip for Nobody
		EXPECT_EQ(reports.reports[0].error, "Condition ' path.operator String()==\"\" ' is true. Continuing..:");
		EXPECT_EQ(reports.last().error, "Condition ' !node ' is true. Continuing..:");
	}
	EXPECT_EQ(Array(sk->call("get_bound_child_nodes_to_bone", 1)).size(), 3);

	// Freed without unbinding: reported at every update, the others move.
	memdelete(b);
	for (int round = 0; round < 2; round++) {
		ReportCapture reports;
		sk->set_bone_pose(1, moved(Vector3(round, 0, 0)));
		flush();
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !obj ' is true. Continuing..:" });
		EXPECT_EQ(c->get_transform(), moved(Vector3(round, 2, 0)));
	}

	// Freed from inside the update by an earlier bound node: looked up again
	// and skipped; a node clearing the bones ends the pass cleanly.
	a->free_on_move = c;
	{
		ReportCapture reports;
		sk->set_bone_pose(1, moved(Vector3(5, 0, 0)));
		flush();
		EXPECT_EQ(reports.count(), 2u); // b, then c
	}
	// A pose written and a global pose read from inside the update: the read
	// answers the pass so far (no update inside the update), the write is
	// kept for the next one.
	a->pose_and_read_on_move = sk;
	{
		ReportCapture reports;
		sk->set_bone_pose(1, moved(Vector3(1, 0, 0)));
		flush();
		EXPECT_EQ(a->read, moved(Vector3(1, 2, 0)));
		flush();
		EXPECT_EQ(a->get_transform(), moved(Vector3(1, 2, 7)));
		EXPECT_EQ(sk->get_bone_global_pose(1), moved(Vector3(1, 2, 7)));
	}

	a->clear_on_move = sk;
	{
		ReportCapture reports;
		sk->set_bone_pose(1, moved(Vector3(6, 0, 0)));
		flush();
		EXPECT_EQ(sk->get_bone_count(), 0);
	}
	flush();
	memdelete(sk);
}

TEST_F(SkeletonTest, AnAttachmentFollowsItsBone) {
	Skeleton *sk = memnew(Skeleton);
	for (const char *name : { "hip", "spine", "head" })
		sk->add_bone(name);
	sk->set_bone_parent(1, 0);
	sk->set_bone_parent(2, 1);
	sk->set_bone_rest(1, moved(Vector3(0, 1, 0)));
	sk->set_bone_rest(2, moved(Vector3(0, 1, 0)));
	BoneAttachment *at = memnew(BoneAttachment);
	for (const PropertyInfo &p : properties(at)) {
		if (p.name == "bone_name") {
			EXPECT_EQ(p.hint, PROPERTY_HINT_NONE);
		}
	}
	at->set("bone_name", "head");
	sk->add_child(at);
	bool listed = false;
	for (const PropertyInfo &p : properties(at)) {
		if (p.name == "bone_name") {
			listed = true;
			EXPECT_EQ(p.hint, PROPERTY_HINT_ENUM);
			EXPECT_EQ(p.hint_string, "hip,spine,head");
		}
	}
	EXPECT_TRUE(listed);

	// Placed at once on entering, then moved by every update.
	root()->add_child(sk);
	EXPECT_EQ(at->get_transform(), moved(Vector3(0, 2, 0)));
	sk->set_bone_pose(1, moved(Vector3(3, 0, 0)));
	flush();
	EXPECT_EQ(at->get_transform(), moved(Vector3(3, 2, 0)));

	// A new bone takes the registration; an unknown one leaves it detached.
	at->set_bone_name("spine");
	EXPECT_EQ(at->get_transform(), moved(Vector3(3, 1, 0)));
	EXPECT_EQ(Array(sk->call("get_bound_child_nodes_to_bone", 2)).size(), 0);
	EXPECT_EQ(Array(sk->call("get_bound_child_nodes_to_bone", 1)).size(), 1);
	at->set_bone_name("tail");
	EXPECT_EQ(Array(sk->call("get_bound_child_nodes_to_bone", 1)).size(), 0);
	sk->set_bone_pose(1, moved(Vector3(9, 0, 0)));
	flush();
	EXPECT_EQ(at->get_transform(), moved(Vector3(3, 1, 0)));
	EXPECT_EQ(String(at->get("bone_name")), "tail");

	// Bones cleared while attached: leaving only forgets the binding.
	at->set_bone_name("head");
	sk->clear_bones();
	ReportCapture reports;
	sk->remove_child(at);
	EXPECT_TRUE(reports.empty());
	memdelete(at);
	memdelete(sk);
}

TEST_F(SkeletonTest, GizmoLinesJoinEachBoneToItsParent) {
	Skeleton *sk = memnew(Skeleton);
	EXPECT_TRUE(sk->_get_gizmo_geometry().is_null()); // no bones
	for (int i = 0; i < 3; i++) {
		sk->add_bone("b" + itos(i));
		sk->set_bone_parent(i, i - 1);
		sk->set_bone_rest(i, moved(Vector3(0, 1, 0)));
	}
	sk->get_bone_global_pose(0);
	s->clear_calls();
	Ref<Mesh> lines = sk->_get_gizmo_geometry();
	ASSERT_TRUE(lines.is_valid());
	ASSERT_EQ(lines->get_surface_count(), 1);
	std::vector<std::vector<Variant>> added;
	for (const RecordedCall &c : s->visual.rec.calls) {
		if (c.name == "mesh_add_surface")
			added.push_back(c.args);
	}
	ASSERT_EQ(added.size(), 1u);
	EXPECT_EQ(int(added[0][1]), int(Mesh::PRIMITIVE_LINES));
	Array arrays = added[0][2];
	DVector<Vector3> joints = arrays[Mesh::ARRAY_VERTEX];
	// Two lines, parent joint first: (0,1,0)-(0,2,0) and (0,2,0)-(0,3,0).
	ASSERT_EQ(joints.size(), 4);
	EXPECT_EQ(joints[0], Vector3(0, 1, 0));
	EXPECT_EQ(joints[1], Vector3(0, 2, 0));
	EXPECT_EQ(joints[2], Vector3(0, 2, 0));
	EXPECT_EQ(joints[3], Vector3(0, 3, 0));
	memdelete(sk);
}
