// The 2D joint nodes over the recording 2D physics server: what each kind
// builds from its paths and the node's transform, when it builds again and
// when not, the values kept without a joint, the collision exclusion, the
// debug lines, and a body that leaves the tree or is freed under a joint.
#include <gtest/gtest.h>

#include "scene/2d/joints_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"

namespace {

// The bodies and the plain node are siblings in one scene, and joint() adds each joint beside
// them, which is why the paths start with "../".
class Joints2DTest : public CanvasFixture {
protected:
	Node2D *scene = nullptr;
	RigidBody2D *a = nullptr;
	RigidBody2D *b = nullptr;
	StaticBody2D *wall = nullptr;
	Node2D *plain = nullptr;

	void SetUp() override {
		CanvasFixture::SetUp();
		scene = memnew(Node2D);
		a = memnew(RigidBody2D);
		a->set_name("A");
		b = memnew(RigidBody2D);
		b->set_name("B");
		wall = memnew(StaticBody2D);
		wall->set_name("Wall");
		plain = memnew(Node2D);
		plain->set_name("Plain");
		scene->add_child(a);
		scene->add_child(b);
		scene->add_child(wall);
		scene->add_child(plain);
		// The scene enters the tree before any joint exists, so a joint added later becomes ready,
		// and builds, inside add_child.
		root()->add_child(scene);
	}
	void TearDown() override {
		// Frees the bodies and joints that are still children of the scene; a node that a test
		// takes out must be put back or freed by that test.
		memdelete(scene);
		CanvasFixture::TearDown();
	}
	/* A joint node of that kind at (100, 50) turned a quarter, ready in the scene. */
	template <class T>
	T *joint(const char *p_a, const char *p_b) {
		// Paths and transform are set while the node is outside the tree, so a single build at
		// ready sees them all. The log is cleared just before that, so names() afterwards holds
		// what the latest joint sent and nothing of the joints before it.
		T *j = memnew(T);
		j->set_node_a(NodePath(p_a));
		j->set_node_b(NodePath(p_b));
		j->set_pos(Vector2(100, 50));
		j->set_rot(Math_PI / 2);
		s->clear_calls();
		scene->add_child(j);
		return j;
	}
	std::vector<std::string> names() const { return s->physics_2d.rec.names(); }
	/* The last call of that name. */
	const RecordedCall &call(const char *p_name) const {
		const auto &calls = s->physics_2d.rec.calls;
		// Searches from the end, so a repeated call gives its latest arguments. The result refers
		// into the log and has to be used before the log changes. If nothing matches, the test is
		// marked failed and an empty record is returned.
		for (auto c = calls.rbegin(); c != calls.rend(); ++c)
			if (c->name == p_name)
				return *c;
		static RecordedCall none;
		ADD_FAILURE() << "no " << p_name;
		return none;
	}
	// The quarter turn goes through sine and cosine, so positions are compared with a small
	// tolerance and not for equality.
	static bool near(const Variant &p_a, const Vector2 &p_b) { return Vector2(p_a).distance_to(p_b) < 1e-4; }
};

} // namespace

TEST_F(Joints2DTest, FreshJointsKeepTheirDefaults) {
	PinJoint2D *pin = memnew(PinJoint2D);
	GrooveJoint2D *groove = memnew(GrooveJoint2D);
	DampedSpringJoint2D *spring = memnew(DampedSpringJoint2D);
	// The casts give the list one element type, so the settings shared through the base class can
	// be checked in one loop.
	for (Joint2D *j : { (Joint2D *)pin, (Joint2D *)groove, (Joint2D *)spring }) {
		EXPECT_FLOAT_EQ(j->get_bias(), 0);
		EXPECT_TRUE(j->get_exclude_nodes_from_collision());
		EXPECT_TRUE(j->get_node_a().is_empty());
		EXPECT_FALSE(j->get_joint().is_valid());
	}
	EXPECT_FLOAT_EQ(pin->get_softness(), 0);
	EXPECT_FLOAT_EQ(groove->get_length(), 50);
	EXPECT_FLOAT_EQ(groove->get_initial_offset(), 25);
	EXPECT_FLOAT_EQ(spring->get_length(), 50);
	EXPECT_FLOAT_EQ(spring->get_rest_length(), 0);
	EXPECT_FLOAT_EQ(spring->get_stiffness(), 20);
	EXPECT_FLOAT_EQ(spring->get_damping(), 1);

	// Outside the tree everything is only kept.
	s->clear_calls();
	// Without a tree the path cannot be resolved and there is no joint to set, so these setters
	// store their values and call no server.
	pin->set_node_a(NodePath("../A"));
	pin->set_exclude_nodes_from_collision(false);
	pin->set_bias(0.3);
	pin->set_softness(2);
	spring->set_rest_length(10);
	EXPECT_TRUE(names().empty());
	memdelete(pin);
	memdelete(groove);
	memdelete(spring);
}

TEST_F(Joints2DTest, EachKindBuildsFromTheNodesTransformAndPaths) {
	// The node's origin is (100, 50) and its local +y points along global +x.
	PinJoint2D *pin = joint<PinJoint2D>("../A", "../B");
	// The collision exception comes before the joint; then follow the kind's own parameters and
	// last the bias, which is sent even when it is 0.
	EXPECT_EQ(names(), (std::vector<std::string>{ "body_add_collision_exception", "pin_joint_create", "pin_joint_set_param", "joint_set_param" }));
	EXPECT_TRUE(same_values(call("body_add_collision_exception").args, { a->get_rid(), b->get_rid() }));
	const RecordedCall &pc = call("pin_joint_create");
	EXPECT_TRUE(near(pc.args[0], Vector2(100, 50)));
	EXPECT_TRUE(same_values({ pc.args[1], pc.args[2] }, { a->get_rid(), b->get_rid() }));
	EXPECT_TRUE(same_values(call("joint_set_param").args, { pin->get_joint(), Physics2DServer::JOINT_PARAM_BIAS, 0.0 }));
	EXPECT_TRUE(pin->get_joint().is_valid());

	GrooveJoint2D *groove = joint<GrooveJoint2D>("../A", "../B");
	EXPECT_EQ(names(), (std::vector<std::string>{ "body_add_collision_exception", "groove_joint_create", "joint_set_param" }));
	// The groove runs from the node's origin along its local +y. Length 50 ends it at (150, 50)
	// and the initial offset of 25 puts the second body's anchor at (125, 50).
	const RecordedCall &gc = call("groove_joint_create");
	EXPECT_TRUE(near(gc.args[0], Vector2(100, 50)));
	EXPECT_TRUE(near(gc.args[1], Vector2(150, 50))) << String(Variant(gc.args[1])).utf8().get_data();
	EXPECT_TRUE(near(gc.args[2], Vector2(125, 50)));
	EXPECT_TRUE(same_values({ gc.args[3], gc.args[4] }, { a->get_rid(), b->get_rid() }));

	// Built by hand instead of through joint(), so that stiffness and damping are set before the
	// build and have to be sent by it. The node is neither moved nor turned, which puts its
	// anchors at (0, 0) and (0, 50).
	DampedSpringJoint2D *spring = memnew(DampedSpringJoint2D);
	spring->set_stiffness(5);
	spring->set_damping(0.5);
	spring->set_node_a(NodePath("../A"));
	spring->set_node_b(NodePath("../B"));
	s->clear_calls();
	scene->add_child(spring);
	// A rest length of 0 is not sent: the spring keeps its own length.
	EXPECT_EQ(names(), (std::vector<std::string>{ "body_add_collision_exception", "damped_spring_joint_create", "damped_string_joint_set_param", "damped_string_joint_set_param", "joint_set_param" }));
	const RecordedCall &dc = call("damped_spring_joint_create");
	EXPECT_TRUE(near(dc.args[0], Vector2()));
	EXPECT_TRUE(near(dc.args[1], Vector2(0, 50)));
	// A reference to the live log, not a copy: after clear_calls below, the same indices read the
	// new calls.
	const auto &calls = s->physics_2d.rec.calls;
	EXPECT_TRUE(same_values(calls[2].args, { spring->get_joint(), Physics2DServer::DAMPED_STRING_STIFFNESS, 5.0 }));
	EXPECT_TRUE(same_values(calls[3].args, { spring->get_joint(), Physics2DServer::DAMPED_STRING_DAMPING, 0.5 }));

	// With a joint the settings go at once; rest length 0 sends the length.
	s->clear_calls();
	spring->set_rest_length(0);
	spring->set_rest_length(30);
	pin->set_softness(4);
	pin->set_bias(0.5);
	// Four setters give four calls in the same order. The assertion stops the test before the
	// indices below could run past a shorter log.
	ASSERT_EQ(names(), (std::vector<std::string>{ "damped_string_joint_set_param", "damped_string_joint_set_param", "pin_joint_set_param", "joint_set_param" }));
	EXPECT_TRUE(same_values(calls[0].args, { spring->get_joint(), Physics2DServer::DAMPED_STRING_REST_LENGTH, 50.0 }));
	EXPECT_TRUE(same_values(calls[1].args, { spring->get_joint(), Physics2DServer::DAMPED_STRING_REST_LENGTH, 30.0 }));
	EXPECT_TRUE(same_values(calls[2].args, { pin->get_joint(), Physics2DServer::PIN_JOINT_SOFTNESS, 4.0 }));

	// Lengths, offsets and moving the node change nothing built.
	s->clear_calls();
	// The built joint keeps the geometry it had at its build; new lengths, offsets and positions
	// are stored in the node.
	groove->set_length(80);
	groove->set_initial_offset(10);
	spring->set_length(70);
	groove->set_pos(Vector2(0, 0));
	frame();
	// The frame may record unrelated calls, such as those for transforms, so the log need not be
	// empty; what must not appear is a "free" or any joint call.
	for (const std::string &name : names())
		EXPECT_TRUE(name != "free" && name.find("joint") == std::string::npos) << name;
}

TEST_F(Joints2DTest, APinWithOneBodyPinsItAndTheOtherKindsNeedBoth) {
	// With one body found there is no pair to exclude from collision, so no exception is sent, and
	// the second body is passed as an empty RID.
	PinJoint2D *only_a = joint<PinJoint2D>("../Wall", "");
	EXPECT_EQ(names(), (std::vector<std::string>{ "pin_joint_create", "pin_joint_set_param", "joint_set_param" }));
	EXPECT_TRUE(same_values(call("pin_joint_create").args, { Vector2(100, 50), wall->get_rid(), RID() }));
	// The first path leads to a node that is not a body, so B moves into the first place of the
	// call.
	PinJoint2D *only_b = joint<PinJoint2D>("../Plain", "../B");
	EXPECT_TRUE(same_values(call("pin_joint_create").args, { Vector2(100, 50), b->get_rid(), RID() }));
	EXPECT_TRUE(only_a->get_joint().is_valid() && only_b->get_joint().is_valid());

	ReportCapture reports;
	// Three ways for a body to be missing: a path to no node, a node that is not a body, and an
	// empty path.
	for (const char *missing : { "../Nothing", "../Plain", "" }) {
		SCOPED_TRACE(missing);
		PinJoint2D *pin = joint<PinJoint2D>(missing, missing);
		GrooveJoint2D *groove = joint<GrooveJoint2D>("../A", missing);
		DampedSpringJoint2D *spring = joint<DampedSpringJoint2D>(missing, "../B");
		// joint() clears the log each time, so this speaks for the spring, built last; the
		// validity check below covers all three kinds.
		EXPECT_TRUE(names().empty()); // not even the bias
		EXPECT_FALSE(pin->get_joint().is_valid() || groove->get_joint().is_valid() || spring->get_joint().is_valid());
	}
	// A missing body is an ordinary state while a scene is being set up, so it leaves the joint
	// unbuilt without an error report.
	EXPECT_TRUE(reports.empty());
}

TEST_F(Joints2DTest, PathAndExclusionChangesRebuildAndEqualValuesDoNot) {
	PinJoint2D *pin = joint<PinJoint2D>("../A", "../B");
	// Copied before the rebuild, because the node holds a new RID afterwards and the old one is
	// needed to check what was freed.
	const RID first = pin->get_joint();
	s->clear_calls();
	pin->set_node_a(NodePath("../A"));
	pin->set_exclude_nodes_from_collision(true);
	EXPECT_TRUE(names().empty());

	pin->set_exclude_nodes_from_collision(false);
	// The old joint is freed before the new one is made, and with exclusion off the exception is
	// removed explicitly, since the earlier build had added it.
	EXPECT_EQ(names(), (std::vector<std::string>{ "free", "body_remove_collision_exception", "pin_joint_create", "pin_joint_set_param", "joint_set_param" }));
	EXPECT_TRUE(same_values(call("free").args, { first }));
	EXPECT_TRUE(same_values(call("body_remove_collision_exception").args, { a->get_rid(), b->get_rid() }));

	s->clear_calls();
	// Set before the path changes, so the rebuild has to carry 0.25 over to the new joint instead
	// of starting again from 0.
	pin->set_bias(0.25);
	pin->set_node_b(NodePath("../Wall"));
	EXPECT_TRUE(same_values(call("pin_joint_create").args, { Vector2(100, 50), a->get_rid(), wall->get_rid() }));
	EXPECT_TRUE(same_values(call("joint_set_param").args, { pin->get_joint(), Physics2DServer::JOINT_PARAM_BIAS, 0.25 }));

	// Leaving the tree frees it; coming back builds it again at ready.
	s->clear_calls();
	const RID built = pin->get_joint();
	scene->remove_child(pin);
	// Leaving the tree frees the joint and nothing else; the collision exception is not touched at
	// this point.
	EXPECT_EQ(names(), (std::vector<std::string>{ "free" }));
	EXPECT_TRUE(same_values(call("free").args, { built }));
	EXPECT_FALSE(pin->get_joint().is_valid());
	s->clear_calls();
	// The node kept its paths and returns under the same parent, so "../A" and "../Wall" resolve
	// again without being set.
	scene->add_child(pin);
	EXPECT_TRUE(pin->get_joint().is_valid());
	EXPECT_EQ(call("pin_joint_create").name, "pin_joint_create");
}

TEST_F(Joints2DTest, ABodyLeavingOrFreedTakesTheJointWithIt) {
	// The two joints share B and nothing else: taking A out must end the spring alone, while
	// freeing B must end both.
	DampedSpringJoint2D *spring = joint<DampedSpringJoint2D>("../A", "../B");
	GrooveJoint2D *groove = joint<GrooveJoint2D>("../B", "../Wall");
	const RID spring_joint = spring->get_joint();
	s->clear_calls();
	scene->remove_child(a);
	EXPECT_TRUE(same_values(call("free").args, { spring_joint }));
	EXPECT_FALSE(spring->get_joint().is_valid());
	EXPECT_TRUE(groove->get_joint().is_valid());
	// Back in the tree the body is found again at the next change.
	scene->add_child(a);
	// The body's return does not rebuild the joint by itself; the changed exclusion setting on the
	// next line makes the node look its bodies up again.
	EXPECT_FALSE(spring->get_joint().is_valid());
	spring->set_exclude_nodes_from_collision(false);
	EXPECT_TRUE(spring->get_joint().is_valid());

	const RID groove_joint = groove->get_joint();
	s->clear_calls();
	memdelete(b);
	// The body is gone and its parent no longer lists it, so TearDown frees the scene without it;
	// the pointer must not be used again.
	b = nullptr;
	EXPECT_FALSE(spring->get_joint().is_valid());
	EXPECT_FALSE(groove->get_joint().is_valid());
	int frees = 0;
	// The log also holds frees of other RIDs, so the groove's own RID is counted: exactly one
	// shows it was not released twice.
	for (const RecordedCall &c : s->physics_2d.rec.calls)
		frees += c.name == "free" && (same_value(c.args[0], groove_joint));
	EXPECT_EQ(frees, 1);
	// Nothing is left to free at the end, and the joint nodes outlive the body.
	s->clear_calls();
	memdelete(spring);
	memdelete(groove);
	// Neither node holds a joint any more, so deleting them must not reach the server at all.
	EXPECT_EQ(names(), (std::vector<std::string>{}));
}

TEST_F(Joints2DTest, DebugLinesShowOnlyWhenCollisionsAreDebugged) {
	// Both paths are empty, so no joint is built; the lines depend on the node's own length and
	// offset.
	GrooveJoint2D *groove = joint<GrooveJoint2D>("", "");
	canvas_log().clear();
	s->visual.rec.calls.clear();
	groove->update();
	frame();
	EXPECT_TRUE(calls_of("canvas_item_add_line").empty());
	tree->set_debug_collisions_hint(true);
	// update() asks for a redraw and frame() carries it out; the same pair ran above with the hint
	// off and drew no line.
	groove->update();
	frame();
	auto lines = calls_of("canvas_item_add_line");
	ASSERT_EQ(lines.size(), 4u);
	// The points are in the node's own space, so the position and quarter turn from joint() do not
	// show: one crossbar lies at the length, y = 50, the other at the initial offset, y = 25.
	EXPECT_TRUE(same_values({ lines[1][1], lines[1][2] }, { Vector2(-10, 50), Vector2(10, 50) }));
	EXPECT_TRUE(same_values({ lines[3][1], lines[3][2], lines[3][3], lines[3][4] }, { Vector2(-10, 25), Vector2(10, 25), Color(0.8, 0.8, 0.9, 0.5), 5.0 }));
	EXPECT_TRUE(same_values({ lines[0][3], lines[0][4] }, { Color(0.7, 0.6, 0.0, 0.5), 3.0 }));
	tree->set_debug_collisions_hint(false);
}
