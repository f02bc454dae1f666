// The 3D joint nodes over the recording physics server: each kind's
// properties with their hints and defaults, the server joint each builds
// from the bodies' and its own transform with every value pushed in order,
// the solver priority and the collision exception, rebuilds on a path or
// flag change and none on an equal value, one-body joints, absent and
// non-body paths, a refused creation, the index checks, the degree
// properties, and a body freed while its joint exists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scene/3d/physics_body.h"
#include "scene/3d/physics_joint.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"

namespace {

/* A kind, its server calls and how many values it pushes. */
struct JointKind {
	const char *type;
	const char *create;
	const char *param_push;
	int param_pushes;
	const char *flag_push; // null: no flags
	int flag_pushes;
	bool per_axis;
	bool frames; // false: local points
};

const JointKind KINDS[] = {
	{ "PinJoint", "joint_create_pin", "pin_joint_set_param", 3, nullptr, 0, false, false },
	{ "HingeJoint", "joint_create_hinge", "hinge_joint_set_param", 8, "hinge_joint_set_flag", 2, false, true },
	{ "SliderJoint", "joint_create_slider", "slider_joint_set_param", 22, nullptr, 0, false, true },
	{ "ConeTwistJoint", "joint_create_cone_twist", "cone_twist_joint_set_param", 5, nullptr, 0, false, true },
	{ "Generic6DOFJoint", "joint_create_generic_6dof", "generic_6dof_joint_set_param", 42, "generic_6dof_joint_set_flag", 9, true, true },
};

/* A property as an editor sees it: name, range hint (empty: none), shown
 * value (degrees for the angle properties), and whether it is a flag. */
struct ShownProperty {
	const char *name;
	const char *hint;
	double shown;
	bool flag;
};

const std::vector<ShownProperty> PIN_SHOWN = {
	{ "params/bias", "0.01,0.99,0.01", 0.3, false },
	{ "params/damping", "0.01,8.0,0.01", 1.0, false },
	{ "params/impulse_clamp", "0.0,64.0,0.01", 0.0, false },
};

const std::vector<ShownProperty> HINGE_SHOWN = {
	{ "params/bias", "0.01,0.99,0.01", 0.3, false },
	{ "angular_limit/enable", "", 0, true },
	{ "angular_limit/upper", "-180,180,0.1", 90, false },
	{ "angular_limit/lower", "-180,180,0.1", -90, false },
	{ "angular_limit/bias", "0.01,0.99,0.01", 0.3, false },
	{ "angular_limit/softness", "0.01,16,0.01", 0.9, false },
	{ "angular_limit/relaxation", "0.01,16,0.01", 1.0, false },
	{ "motor/enable", "", 0, true },
	{ "motor/target_velocity", "0.01,4096,0.01", 1.0, false },
	{ "motor/max_impulse", "0.01,1024,0.01", 1.0, false },
};

const std::vector<ShownProperty> SLIDER_SHOWN = {
	{ "linear_limit/upper_distance", "-1024,1024,0.01", 1.0, false },
	{ "linear_limit/lower_distance", "-1024,1024,0.01", -1.0, false },
	{ "linear_limit/softness", "0.01,16.0,0.01", 1.0, false },
	{ "linear_limit/restitution", "0.01,16.0,0.01", 0.7, false },
	{ "linear_limit/damping", "0,16.0,0.01", 1.0, false },
	{ "linear_motion/softness", "0.01,16.0,0.01", 1.0, false },
	{ "linear_motion/restitution", "0.01,16.0,0.01", 0.7, false },
	{ "linear_motion/damping", "0,16.0,0.01", 0.0, false },
	{ "linear_ortho/softness", "0.01,16.0,0.01", 1.0, false },
	{ "linear_ortho/restitution", "0.01,16.0,0.01", 0.7, false },
	{ "linear_ortho/damping", "0,16.0,0.01", 1.0, false },
	{ "angular_limit/upper_angle", "-180,180,0.1", 0.0, false },
	{ "angular_limit/lower_angle", "-180,180,0.1", 0.0, false },
	{ "angular_limit/softness", "0.01,16.0,0.01", 1.0, false },
	{ "angular_limit/restitution", "0.01,16.0,0.01", 0.7, false },
	{ "angular_limit/damping", "0,16.0,0.01", 0.0, false },
	{ "angular_motion/softness", "0.01,16.0,0.01", 1.0, false },
	{ "angular_motion/restitution", "0.01,16.0,0.01", 0.7, false },
	{ "angular_motion/damping", "0,16.0,0.01", 1.0, false },
	{ "angular_ortho/softness", "0.01,16.0,0.01", 1.0, false },
	{ "angular_ortho/restitution", "0.01,16.0,0.01", 0.7, false },
	{ "angular_ortho/damping", "0,16.0,0.01", 1.0, false },
};

const std::vector<ShownProperty> CONE_TWIST_SHOWN = {
	{ "swing_span", "-180,180,0.1", 45, false },
	{ "twist_span", "-40000,40000,0.1", 180, false },
	{ "bias", "0.01,16.0,0.01", 0.3, false },
	{ "softness", "0.01,16.0,0.01", 0.8, false },
	{ "relaxation", "0.01,16.0,0.01", 1.0, false },
};

/* The x axis; y and z repeat it with their letter. */
const std::vector<ShownProperty> G6DOF_AXIS_SHOWN = {
	{ "linear_limit_x/enabled", "", 1, true },
	{ "linear_limit_x/upper_distance", "", 0, false },
	{ "linear_limit_x/lower_distance", "", 0, false },
	{ "linear_limit_x/softness", "0.01,16,0.01", 0.7, false },
	{ "linear_limit_x/restitution", "0.01,16,0.01", 0.5, false },
	{ "linear_limit_x/damping", "0.01,16,0.01", 1.0, false },
	{ "angular_limit_x/enabled", "", 1, true },
	{ "angular_limit_x/upper_angle", "-180,180,0.01", 0, false },
	{ "angular_limit_x/lower_angle", "-180,180,0.01", 0, false },
	{ "angular_limit_x/softness", "0.01,16,0.01", 0.5, false },
	{ "angular_limit_x/restitution", "0.01,16,0.01", 0, false },
	{ "angular_limit_x/damping", "0.01,16,0.01", 1.0, false },
	{ "angular_limit_x/force_limit", "", 0, false },
	{ "angular_limit_x/erp", "", 0.5, false },
	{ "angular_motor_x/enabled", "", 0, true },
	{ "angular_motor_x/target_velocity", "", 0, false },
	{ "angular_motor_x/force_limit", "", 300, false },
};

std::string with_axis(const char *p_name, char p_axis) {
	std::string name = p_name;
	size_t at = name.find("_x/");
	if (at != std::string::npos)
		name[at + 1] = p_axis;
	return name;
}

bool near(const Transform &p_a, const Transform &p_b) {
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			if (std::fabs(p_a.basis[r][c] - p_b.basis[r][c]) > 1e-5f)
				return false;
		}
	}
	return (p_a.origin - p_b.origin).length() < 1e-4f;
}

typedef std::pair<std::string, std::vector<Variant>> Call;

bool same_call(const Call &p_a, const Call &p_b) {
	return p_a.first == p_b.first && same_values(p_a.second, p_b.second);
}

bool same_calls(const Calls &p_a, const Calls &p_b) {
	if (p_a.size() != p_b.size())
		return false;
	for (size_t i = 0; i < p_a.size(); i++) {
		if (!same_call(p_a[i], p_b[i]))
			return false;
	}
	return true;
}

const char *const JOINT_PREFIXES[] = { "joint_", "pin_joint", "hinge_joint", "slider_joint", "cone_twist_joint", "generic_6dof_joint", "body_add_collision", "body_remove_collision" };

class PhysicsJointTest : public Scene3DTest {
protected:
	Spatial *main = nullptr;
	RigidBody *a = nullptr;
	StaticBody *b = nullptr;
	Spatial *plain = nullptr;
	Transform at; // the joint's transform: turned, scaled and moved

	void SetUp() override {
		Scene3DTest::SetUp();
		main = memnew(Spatial);
		main->set_name("Main");
		a = memnew(RigidBody);
		a->set_name("A");
		a->set_transform(Transform(Matrix3(Vector3(0, 1, 0), 0.5f), Vector3(1, 2, 3)));
		b = memnew(StaticBody);
		b->set_name("B");
		b->set_transform(Transform(Matrix3(Vector3(1, 0, 0), -0.25f), Vector3(-2, 0, 1)));
		plain = memnew(Spatial);
		plain->set_name("Plain");
		main->add_child(a);
		main->add_child(b);
		main->add_child(plain);
		root()->add_child(main);
		at = Transform(Matrix3(Vector3(0, 0, 1), 0.7f).scaled(Vector3(2, 2, 2)), Vector3(0.5f, 4, -1));
	}
	void TearDown() override {
		for (const JointKind &kind : KINDS)
			s->physics.rec.answers.erase(kind.create);
		memdelete(main);
		Scene3DTest::TearDown();
	}
	/* A joint of that type placed at `at`, ready in the scene, the calls
	 * before it forgotten. */
	Joint *joint(const char *p_type, const char *p_a, const char *p_b) {
		Joint *j = ObjectTypeDB::instance(p_type)->cast_to<Joint>();
		j->set_node_a(NodePath(p_a));
		j->set_node_b(NodePath(p_b));
		j->set_transform(at);
		s->clear_calls();
		main->add_child(j);
		return j;
	}
	Calls joint_calls() const {
		Calls out;
		for (const RecordedCall &c : s->physics.rec.calls) {
			bool take = c.name == "free";
			for (const char *prefix : JOINT_PREFIXES)
				take = take || c.name.compare(0, strlen(prefix), prefix) == 0;
			if (take)
				out.push_back({ c.name, c.args });
		}
		return out;
	}
	std::vector<std::string> joint_call_names() const {
		std::vector<std::string> out;
		for (const auto &c : joint_calls())
			out.push_back(c.first);
		return out;
	}
	/* The names a build of that kind calls: `p_head`, the create, the pushes,
	 * then `p_tail`. */
	static std::vector<std::string> build_names(const JointKind &p_kind, std::vector<std::string> p_head, std::vector<std::string> p_tail) {
		std::vector<std::string> out = std::move(p_head);
		out.push_back(p_kind.create);
		out.insert(out.end(), p_kind.param_pushes, p_kind.param_push);
		if (p_kind.flag_push)
			out.insert(out.end(), p_kind.flag_pushes, p_kind.flag_push);
		out.insert(out.end(), p_tail.begin(), p_tail.end());
		return out;
	}
};

} // namespace

/* The names, order, types, hints and defaults of every kind's own
 * properties, and the base's. */
TEST_F(PhysicsJointTest, EachKindShowsItsPropertiesWithTheirHintsAndDefaults) {
	std::vector<std::string> g6dof_names;
	for (char axis : { 'x', 'y', 'z' }) {
		for (const ShownProperty &row : G6DOF_AXIS_SHOWN)
			g6dof_names.push_back(with_axis(row.name, axis));
	}
	std::vector<ShownProperty> g6dof;
	for (size_t i = 0; i < g6dof_names.size(); i++) {
		ShownProperty row = G6DOF_AXIS_SHOWN[i % G6DOF_AXIS_SHOWN.size()];
		row.name = g6dof_names[i].c_str();
		g6dof.push_back(row);
	}
	const struct Row {
		const char *type;
		const std::vector<ShownProperty> &rows;
	} rows[] = {
		{ "PinJoint", PIN_SHOWN },
		{ "HingeJoint", HINGE_SHOWN },
		{ "SliderJoint", SLIDER_SHOWN },
		{ "ConeTwistJoint", CONE_TWIST_SHOWN },
		{ "Generic6DOFJoint", g6dof },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.type);
		Object *j = ObjectTypeDB::instance(row.type);
		ASSERT_NE(j, nullptr);
		EXPECT_EQ(String(ObjectTypeDB::type_inherits_from(row.type)), String("Joint"));
		List<PropertyInfo> list;
		ObjectTypeDB::get_property_list(row.type, &list, true);
		ASSERT_EQ(size_t(list.size()), row.rows.size());
		size_t i = 0;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			const PropertyInfo &info = E->get();
			const ShownProperty &want = row.rows[i++];
			SCOPED_TRACE(want.name);
			EXPECT_EQ(info.name, String(want.name));
			EXPECT_EQ(info.type, want.flag ? Variant::BOOL : Variant::REAL);
			EXPECT_EQ(info.hint, *want.hint ? PROPERTY_HINT_RANGE : PROPERTY_HINT_NONE);
			EXPECT_EQ(info.hint_string, String(want.hint));
			EXPECT_EQ(info.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
			bool valid = false;
			Variant shown = j->get(want.name, &valid);
			ASSERT_TRUE(valid);
			if (want.flag)
				EXPECT_EQ(bool(shown), want.shown != 0);
			else
				EXPECT_NEAR(double(shown), want.shown, 1e-4);
		}
		memdelete(j);
	}
	List<PropertyInfo> base;
	ObjectTypeDB::get_property_list("Joint", &base, true);
	std::vector<std::string> base_names;
	for (const List<PropertyInfo>::Element *E = base.front(); E; E = E->next())
		base_names.push_back(E->get().name.utf8().get_data());
	EXPECT_EQ(base_names, (std::vector<std::string>{ "nodes/node_a", "nodes/node_b", "solver/priority", "collision/exclude_nodes" }));
	EXPECT_FALSE(ObjectTypeDB::can_instance("Joint"));
	HingeJoint *h = memnew(HingeJoint);
	EXPECT_EQ(h->get_solver_priority(), 1);
	EXPECT_TRUE(h->get_exclude_nodes_from_collision());
	EXPECT_FLOAT_EQ(h->get_param(HingeJoint::PARAM_LIMIT_UPPER), 1.5707964f);
	memdelete(h);
}

/* Two bodies: the exception, the create call with frames from the bodies'
 * transforms, every value pushed in index order, the priority, the
 * exception once more; leaving the tree keeps the exception and frees. */
TEST_F(PhysicsJointTest, EachKindBuildsBetweenTwoBodiesAndTearsDownOnLeaving) {
	for (const JointKind &kind : KINDS) {
		SCOPED_TRACE(kind.type);
		Joint *j = joint(kind.type, "../A", "../B");
		ASSERT_TRUE(j->get_joint().is_valid());
		RID ra = a->get_rid(), rb = b->get_rid(), rj = j->get_joint();
		ASSERT_EQ(joint_call_names(), build_names(kind, { "body_add_collision_exception" }, { "joint_set_solver_priority", "body_add_collision_exception" }));
		Calls calls = joint_calls();
		EXPECT_TRUE(same_values(calls.front().second, { ra, rb }));
		const std::vector<Variant> &create = calls[1].second;
		ASSERT_EQ(create.size(), 4u);
		EXPECT_TRUE(same_value(create[0], ra));
		EXPECT_TRUE(same_value(create[2], rb));
		Transform ta = a->get_global_transform(), tb = b->get_global_transform();
		if (kind.frames) {
			EXPECT_TRUE(near(create[1], (ta.affine_inverse() * at).orthonormalized()));
			EXPECT_TRUE(near(create[3], (tb.affine_inverse() * at).orthonormalized()));
			// The joint's scale is gone, its place kept.
			Transform fa = create[1];
			EXPECT_NEAR(fa.basis.get_axis(0).length(), 1, 1e-5);
			EXPECT_LT(ta.xform(fa.origin).distance_to(at.origin), 1e-4f);
		} else {
			EXPECT_LT(Vector3(create[1]).distance_to(ta.affine_inverse().xform(at.origin)), 1e-4f);
			EXPECT_LT(Vector3(create[3]).distance_to(tb.affine_inverse().xform(at.origin)), 1e-4f);
		}
		// Parameters in index order (per index x, y, z), then the flags.
		int pushed = 0;
		for (size_t i = 2; i < calls.size() - 2; i++, pushed++) {
			const std::vector<Variant> &args = calls[i].second;
			EXPECT_TRUE(same_value(args[0], rj));
			bool flag = calls[i].first != kind.param_push;
			int n = flag ? pushed - kind.param_pushes : pushed;
			int index = kind.per_axis ? n / 3 : n;
			std::string getter = flag ? "get_flag" : "get_param";
			if (kind.per_axis) {
				EXPECT_EQ(int(args[1]), n % 3);
				EXPECT_EQ(int(args[2]), index);
				getter += std::string("_") + "xyz"[n % 3];
				EXPECT_TRUE(same_value(args[3], script_call(j, getter.c_str(), { index }))) << i;
			} else {
				EXPECT_EQ(int(args[1]), index);
				EXPECT_TRUE(same_value(args[2], script_call(j, getter.c_str(), { index }))) << i;
			}
		}
		EXPECT_TRUE(same_values(calls[calls.size() - 2].second, { rj, 1 }));
		EXPECT_TRUE(same_values(calls.back().second, { ra, rb }));

		s->clear_calls();
		main->remove_child(j);
		EXPECT_TRUE(same_calls(joint_calls(), { { "body_add_collision_exception", { ra, rb } }, { "free", { rj } } }));
		EXPECT_FALSE(j->get_joint().is_valid());
		s->clear_calls();
		memdelete(j);
		EXPECT_TRUE(joint_calls().empty());
	}
}

/* With one body the joint binds it to the world: frame B is the joint's own
 * orthonormalised transform (point B its position), no exception calls; a
 * body named only by node B, or beside a non-body, becomes body A. */
TEST_F(PhysicsJointTest, OneBodyJointsBindTheBodyToTheWorld) {
	const struct Paths {
		const char *a;
		const char *b;
	} paths[] = { { "../A", "" }, { "", "../A" }, { "../Plain", "../A" }, { "../A", "../Missing" } };
	for (const JointKind &kind : KINDS) {
		for (const Paths &p : paths) {
			SCOPED_TRACE(std::string(kind.type) + " " + p.a + " | " + p.b);
			ReportCapture reports;
			Joint *j = joint(kind.type, p.a, p.b);
			EXPECT_TRUE(reports.empty());
			ASSERT_EQ(joint_call_names(), build_names(kind, {}, { "joint_set_solver_priority" }));
			const std::vector<Variant> create = joint_calls().front().second;
			EXPECT_TRUE(same_value(create[0], a->get_rid()));
			EXPECT_TRUE(same_value(create[2], RID()));
			if (kind.frames)
				EXPECT_TRUE(near(create[3], at.orthonormalized()));
			else
				EXPECT_LT(Vector3(create[3]).distance_to(at.origin), 1e-5f);
			s->clear_calls();
			memdelete(j);
			EXPECT_EQ(joint_call_names(), (std::vector<std::string>{ "free" }));
		}
	}
}

/* Nothing to bind: no joint, no server call, no message. */
TEST_F(PhysicsJointTest, AbsentAndNonBodyPathsBuildNothingSilently) {
	const struct Paths {
		const char *a;
		const char *b;
	} paths[] = { { "", "" }, { "../Missing", "../Nowhere" }, { "../Plain", "" }, { "../Plain", "." }, { "/root/Main/Plain", "../Missing/Deeper" } };
	for (const Paths &p : paths) {
		SCOPED_TRACE(std::string(p.a) + " | " + p.b);
		ReportCapture reports;
		Joint *j = joint("HingeJoint", p.a, p.b);
		EXPECT_FALSE(j->get_joint().is_valid());
		EXPECT_TRUE(joint_calls().empty());
		EXPECT_TRUE(reports.empty());
		memdelete(j);
	}
	// An absolute path names a body as well.
	Joint *j = joint("PinJoint", "/root/Main/B", "");
	EXPECT_TRUE(j->get_joint().is_valid());
	EXPECT_TRUE(same_value(joint_calls().front().second[0], b->get_rid()));
	memdelete(j);
}

/* A refused creation: the exception between the two bodies is added and
 * stays, the pushes go to the empty RID, no priority, no joint, nothing at
 * exit. */
TEST_F(PhysicsJointTest, ARefusedCreationLeavesNoJoint) {
	for (const JointKind &kind : KINDS) {
		SCOPED_TRACE(kind.type);
		s->physics.rec.answers[kind.create] = RID();
		Joint *j = joint(kind.type, "../A", "../A");
		EXPECT_FALSE(j->get_joint().is_valid());
		ASSERT_EQ(joint_call_names(), build_names(kind, { "body_add_collision_exception" }, {}));
		Calls calls = joint_calls();
		EXPECT_TRUE(same_values(calls.front().second, { a->get_rid(), a->get_rid() }));
		for (size_t i = 2; i < calls.size(); i++)
			EXPECT_TRUE(same_value(calls[i].second[0], RID()));
		s->clear_calls();
		main->remove_child(j);
		EXPECT_TRUE(joint_calls().empty());
		memdelete(j);
		s->physics.rec.answers.erase(kind.create);
	}
}

/* A different path or flag rebuilds at the joint's current transform; an
 * equal one calls nothing; the priority reaches the live joint alone. */
TEST_F(PhysicsJointTest, ChangesRebuildOrForwardAsTheyShould) {
	Joint *j = joint("SliderJoint", "../A", "../B");
	RID first = j->get_joint();
	RID ra = a->get_rid(), rb = b->get_rid();

	s->clear_calls();
	j->set_node_a(NodePath("../A"));
	j->set_node_b(NodePath("../B"));
	j->set_exclude_nodes_from_collision(true);
	EXPECT_TRUE(joint_calls().empty());

	j->set_solver_priority(20);
	EXPECT_TRUE(same_calls(joint_calls(), { { "joint_set_solver_priority", { first, 20 } } }));
	j->set_solver_priority(0);
	EXPECT_EQ(j->get_solver_priority(), 0);

	// Moving the node changes nothing until a rebuild, which uses the new place.
	s->clear_calls();
	Transform moved(Matrix3(), Vector3(7, 7, 7));
	j->set_transform(moved);
	EXPECT_TRUE(joint_calls().empty());
	j->set_node_b(NodePath(""));
	Calls calls = joint_calls();
	ASSERT_GE(calls.size(), 3u);
	EXPECT_TRUE(same_call(calls[0], { "body_add_collision_exception", { ra, rb } }));
	EXPECT_TRUE(same_call(calls[1], { "free", { first } }));
	EXPECT_EQ(calls[2].first, "joint_create_slider");
	EXPECT_TRUE(near(calls[2].second[3], moved));
	EXPECT_TRUE(same_values(calls.back().second, { j->get_joint(), 0 }));

	// Turned off while two bodies are joined: the rebuild keeps them apart,
	// the tear-down after it lets them collide again.
	j->set_node_b(NodePath("../B"));
	RID second = j->get_joint();
	s->clear_calls();
	j->set_exclude_nodes_from_collision(false);
	calls = joint_calls();
	ASSERT_GE(calls.size(), 3u);
	EXPECT_TRUE(same_call(calls[0], { "body_remove_collision_exception", { ra, rb } }));
	EXPECT_TRUE(same_call(calls[1], { "free", { second } }));
	EXPECT_EQ(calls[2].first, "body_add_collision_exception");
	EXPECT_EQ(calls.back().first, "body_add_collision_exception");
	RID third = j->get_joint();
	s->clear_calls();
	main->remove_child(j);
	EXPECT_TRUE(same_calls(joint_calls(), { { "body_remove_collision_exception", { ra, rb } }, { "free", { third } } }));

	// Outside the tree values are only kept, and used at the next ready.
	s->clear_calls();
	j->set_node_b(NodePath(""));
	j->set_solver_priority(5);
	EXPECT_TRUE(joint_calls().empty());
	main->add_child(j);
	EXPECT_TRUE(same_values(joint_calls().back().second, { j->get_joint(), 5 }));
	memdelete(j);
}

/* The parameter setters forward to a live joint with the same index; out of
 * the tree they only store; degree properties convert both ways. */
TEST_F(PhysicsJointTest, ParameterSettersForwardToALiveJointAndStoreOtherwise) {
	HingeJoint *hinge = joint("HingeJoint", "../A", "../B")->cast_to<HingeJoint>();
	RID rj = hinge->get_joint();
	s->clear_calls();
	hinge->set_flag(HingeJoint::FLAG_ENABLE_MOTOR, true);
	hinge->set("angular_limit/upper", 45);
	EXPECT_TRUE(same_calls(joint_calls(), { { "hinge_joint_set_flag", { rj, 1, true } }, { "hinge_joint_set_param", { rj, 1, 0.7853982f } } }));
	EXPECT_FLOAT_EQ(hinge->get_param(HingeJoint::PARAM_LIMIT_UPPER), 0.7853982f);
	EXPECT_NEAR(double(hinge->get("angular_limit/upper")), 45, 1e-4);
	hinge->set("angular_limit/upper", 500);
	EXPECT_NEAR(hinge->get_param(HingeJoint::PARAM_LIMIT_UPPER), 8.7266, 1e-4);
	memdelete(hinge);

	Generic6DOFJoint *g = joint("Generic6DOFJoint", "../A", "")->cast_to<Generic6DOFJoint>();
	rj = g->get_joint();
	s->clear_calls();
	g->set("angular_limit_y/upper_angle", 30);
	g->set("angular_motor_z/enabled", true);
	EXPECT_TRUE(same_calls(joint_calls(), { { "generic_6dof_joint_set_param", { rj, 1, 6, 0.5235988f } }, { "generic_6dof_joint_set_flag", { rj, 2, 2, true } } }));
	EXPECT_FLOAT_EQ(g->get_param_y(Generic6DOFJoint::PARAM_ANGULAR_UPPER_LIMIT), 0.5235988f);
	EXPECT_FLOAT_EQ(g->get_param_x(Generic6DOFJoint::PARAM_ANGULAR_UPPER_LIMIT), 0);
	main->remove_child(g);
	s->clear_calls();
	g->set_param_x(Generic6DOFJoint::PARAM_ANGULAR_ERP, 0.25f);
	HingeJoint *outside = memnew(HingeJoint);
	outside->set_flag(HingeJoint::FLAG_ENABLE_MOTOR, true);
	EXPECT_TRUE(joint_calls().empty());
	EXPECT_FLOAT_EQ(g->get_param_x(Generic6DOFJoint::PARAM_ANGULAR_ERP), 0.25f);
	outside->set_node_a(NodePath("../A"));
	main->add_child(outside);
	bool sent = false;
	for (const Call &c : joint_calls())
		sent = sent || same_call(c, { "hinge_joint_set_flag", { outside->get_joint(), 1, true } });
	EXPECT_TRUE(sent);
	memdelete(outside);
	memdelete(g);

	ConeTwistJoint *cone = memnew(ConeTwistJoint);
	cone->set("twist_span", 3600);
	EXPECT_NEAR(cone->get_param(ConeTwistJoint::PARAM_TWIST_SPAN), 62.831853, 1e-3);
	memdelete(cone);
}

/* Rejected indices report with their text and function and change nothing. */
TEST_F(PhysicsJointTest, RejectedIndicesReportAndChangeNothing) {
	PinJoint *pin = memnew(PinJoint);
	HingeJoint *h = memnew(HingeJoint);
	SliderJoint *slider = memnew(SliderJoint);
	ConeTwistJoint *ct = memnew(ConeTwistJoint);
	Generic6DOFJoint *six = memnew(Generic6DOFJoint);
	const char *const PARAM_TEXT = "Index p_param out of size (PARAM_MAX).";
	const char *const FLAG_TEXT = "Index p_flag out of size (FLAG_MAX).";
	const struct Bad {
		std::function<Variant()> call;
		const char *function;
		const char *text;
		Variant answer; // NIL: a setter
	} bad[] = {
		{ [&] { pin->set_param(PinJoint::Param(3), 9); return Variant(); }, "set_param", "Index p_param out of size (3).", Variant() },
		{ [&] { return Variant(pin->get_param(PinJoint::Param(3))); }, "get_param", "Index p_param out of size (3).", 0.0f },
		{ [&] { pin->set_param(PinJoint::Param(-1), 9); return Variant(); }, "set_param", "Index p_param out of size (3).", Variant() },
		{ [&] { h->set_param(HingeJoint::Param(8), 9); return Variant(); }, "set_param", PARAM_TEXT, Variant() },
		{ [&] { h->set_param(HingeJoint::Param(-1), 9); return Variant(); }, "set_param", PARAM_TEXT, Variant() },
		{ [&] { h->set_flag(HingeJoint::Flag(2), true); return Variant(); }, "set_flag", FLAG_TEXT, Variant() },
		{ [&] { return Variant(h->get_flag(HingeJoint::Flag(2))); }, "get_flag", FLAG_TEXT, false },
		{ [&] { slider->set_param(SliderJoint::Param(22), 9); return Variant(); }, "set_param", PARAM_TEXT, Variant() },
		{ [&] { slider->set_param(SliderJoint::Param(-1), 9); return Variant(); }, "set_param", PARAM_TEXT, Variant() },
		{ [&] { return Variant(slider->get_param(SliderJoint::Param(22))); }, "get_param", PARAM_TEXT, 0.0f },
		{ [&] { ct->set_param(ConeTwistJoint::Param(5), 9); return Variant(); }, "set_param", PARAM_TEXT, Variant() },
		{ [&] { ct->set_param(ConeTwistJoint::Param(-1), 9); return Variant(); }, "set_param", PARAM_TEXT, Variant() },
		{ [&] { return Variant(ct->get_param(ConeTwistJoint::Param(5))); }, "get_param", PARAM_TEXT, 0.0f },
		{ [&] { six->set_param_y(Generic6DOFJoint::Param(14), 9); return Variant(); }, "set_param_y", PARAM_TEXT, Variant() },
		{ [&] { six->set_param_x(Generic6DOFJoint::Param(-1), 9); return Variant(); }, "set_param_x", PARAM_TEXT, Variant() },
		{ [&] { return Variant(six->get_param_z(Generic6DOFJoint::Param(14))); }, "get_param_z", PARAM_TEXT, 0.0f },
		{ [&] { six->set_flag_z(Generic6DOFJoint::Flag(3), false); return Variant(); }, "set_flag_z", FLAG_TEXT, Variant() },
		{ [&] { return Variant(six->get_flag_x(Generic6DOFJoint::Flag(3))); }, "get_flag_x", FLAG_TEXT, false },
	};
	const std::vector<Object *> all = { pin, h, slider, ct, six };
	auto stored = [&] {
		std::vector<Variant> out;
		for (Object *o : all) {
			List<PropertyInfo> list;
			o->get_property_list(&list);
			for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
				out.push_back(o->get(E->get().name));
		}
		return out;
	};
	const std::vector<Variant> before = stored();
	for (const Bad &row : bad) {
		SCOPED_TRACE(std::string(row.function) + " " + row.text);
		ReportCapture reports;
		Variant answer = row.call();
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, row.text);
		EXPECT_EQ(reports.last().function, row.function);
		EXPECT_NE(reports.last().file.find("physics_joint.cpp"), std::string::npos);
		EXPECT_TRUE(same_value(answer, row.answer));
	}
	EXPECT_TRUE(same_values(stored(), before));
	for (Object *o : all)
		memdelete(o);
}

/* A body freed while its joint exists: the joint keeps the RIDs it built
 * with (the server drops a freed body's joints itself), so leaving the tree
 * sends the exception and the free to RIDs the server no longer knows, which
 * it reports and ignores. Over the double the calls go out as they are; the
 * real server's side is the script scene's test. */
TEST_F(PhysicsJointTest, ABodyFreedUnderItsJointLeavesTheTearDownToFreedRIDs) {
	for (bool exclude : { true, false }) {
		SCOPED_TRACE(exclude);
		RigidBody *doomed = memnew(RigidBody);
		doomed->set_name("Doomed");
		main->add_child(doomed);
		Joint *j = joint("PinJoint", "../A", "../Doomed");
		j->set_exclude_nodes_from_collision(exclude);
		RID rj = j->get_joint(), ra = a->get_rid(), rd = doomed->get_rid();
		ASSERT_TRUE(rj.is_valid());
		memdelete(doomed);
		EXPECT_EQ(j->get_joint(), rj);
		s->clear_calls();
		main->remove_child(j);
		EXPECT_TRUE(same_calls(joint_calls(), { { exclude ? "body_add_collision_exception" : "body_remove_collision_exception", { ra, rd } }, { "free", { rj } } }));
		EXPECT_FALSE(j->get_joint().is_valid());
		memdelete(j);
	}
}
