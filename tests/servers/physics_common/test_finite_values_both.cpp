// Every setter of the 2D and 3D physics servers that takes a number, a
// vector, a transform or a shape's data, given NaN, both infinities and 1e30
// in one component: a value that is not a number (and an infinity where the
// value must be finite) is refused with a report and the old value is kept;
// whatever is taken, a body far from the one set stays finite as the world
// steps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/math/finite.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/servers/physics_common/server_both_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Built as real_t, the type the setters take, so no conversion happens on the way in. A NaN
// compares unequal even to itself, which is one reason the checks below compare values as text.
const real_t NaN = std::numeric_limits<real_t>::quiet_NaN();
const real_t INF = std::numeric_limits<real_t>::infinity();

/* What a row does with an infinity: refuses it, or takes it as no bound. */
enum Infinity {
	// An infinity is handled like a NaN: exactly one refusal report, and the value read back stays
	// as it was.
	REFUSED,
	// An infinity of either sign is taken with no refusal report. A NaN is still refused in such a
	// row.
	NO_BOUND,
};

/* The objects every row may set: a body with a joint to a partner beside it,
 * an area over them, shapes of each kind, and a bystander body far away in
 * the same space, falling. */
template <class D>
struct World {
	RID space;
	// Sits at the origin with the ball as shape 0. Nearly every body row sets this one.
	RID body;
	// Sits at x = 3. With balls of radius 1 there is a gap of 1 to the body, so the two are tied
	// by the joints and not by contact.
	RID partner;
	// Sits at x = 5000, with no joint and away from the area. A NaN that reaches it must have
	// spread through something the whole space shares.
	RID bystander;
	RID area;
	// One shape shared by the three bodies and the area. Rows that set shape data must therefore
	// not set it here, or they would change the bystander too; shape_row makes a separate shape
	// for that.
	RID ball;
	// The order is fixed by D::joints and the rows index into it, so a joint inserted in the
	// middle shifts the target of the rows after it. Rows that create a joint append its RID at
	// the back, where the test looks for it.
	std::vector<RID> joints;
};

template <class D>
struct Row {
	// Shown in the trace of a failing case. Rows made in a loop share one name, so the trace does
	// not tell which parameter failed.
	const char *name;
	Infinity infinity;
	// Must cause exactly one refusal for a refused value, since the test counts the reports made
	// while it runs. Anything else the call needs has to be given finite values.
	std::function<void(typename D::Server *, World<D> &, real_t)> set;
	// What the setter changes, read back; empty where nothing can be read.
	std::function<Variant(typename D::Server *, World<D> &)> get;
};

/* Runs p_set on the body's direct state from inside its force-integration
 * callback, as a script's _integrate_forces does: what the state reads
 * (p_get) before and after must be the same when the value is refused. */
template <class D>
void through_direct_state(typename D::Server *p_server, RID p_body, real_t p_value, std::function<void(typename D::State *)> p_set, std::function<Variant(typename D::State *)> p_get) {
	// Lives for this one call. Its action and its counter point at locals of this function, so it
	// must be detached and deleted before returning.
	CallReceiver *receiver = memnew(CallReceiver);
	int calls = 0;
	receiver->calls = &calls;
	// Captures by reference, which holds because the callback runs inside the step and flush
	// below, while the locals are still alive.
	receiver->action = [&]() {
		// state() takes no body, so it is asked for here, inside the callback of the body under
		// test.
		typename D::State *state = D::state();
		// Read right before the set and not before the step: the step itself changes the
		// velocities and the transform, and that change would look like a value that was not kept.
		const Variant before = p_get(state);
		p_set(state);
		// Both infinities count as refused here whatever the row says, so a row marked NO_BOUND
		// cannot go through this helper. A finite 1e30 may be taken and is left unchecked.
		if (!std::isfinite(p_value)) {
			EXPECT_EQ(String(p_get(state)), String(before));
		}
	};
	p_server->body_set_force_integration_callback(p_body, receiver, "on_call");
	// The step and the flush together bring the callback about; it must have run by the time
	// flush_queries returns.
	p_server->step(1.0 / 60);
	p_server->flush_queries();
	// Detached before the receiver is deleted, because the test goes on to step this same server
	// three more times.
	p_server->body_set_force_integration_callback(p_body, nullptr, StringName());
	memdelete(receiver);
	// Without this count a callback that did not run would skip the comparison above unnoticed,
	// and with 1e30, where no report is expected, the row would pass having tested nothing.
	EXPECT_EQ(calls, 1);
}

struct Dim2 {
	typedef Physics2DServerSW Server;
	typedef Physics2DServer PS;
	typedef Vector2 Vec;
	typedef Matrix32 Xform;
	static constexpr const char *server_name = "Physics2DServer";
	// The round shape whose data is a single radius, which lets common_rows write one radius row
	// for the circle and the sphere.
	static constexpr PS::ShapeType ball_type = PS::SHAPE_CIRCLE;

	// Puts the value under test in x and leaves the rest zero, so that a setter has to notice one
	// bad component among good ones.
	static Vec vec(real_t p_x) { return Vec(p_x, 0); }
	// No rotation, so a bad value enters a transform through its origin alone.
	static Xform at(const Vec &p_origin) { return Matrix32(0, p_origin); }
	static Vec origin(const Xform &p_xform) { return p_xform.get_origin(); }
	static RID ball(Server *p_server) {
		RID shape = p_server->shape_create(PS::SHAPE_CIRCLE);
		p_server->shape_set_data(shape, 1.0);
		return shape;
	}
	// Gives joints[0] as the pin and joints[1] as the damped spring; the joint rows below rely on
	// these indices.
	static void joints(Server *p_server, World<Dim2> &r_world) {
		r_world.joints.push_back(p_server->pin_joint_create(Vec(1, 0), r_world.body, r_world.partner));
		// The anchors (0, 0) and (3, 0) are where make_world puts the body and the partner.
		r_world.joints.push_back(p_server->damped_spring_joint_create(Vec(), Vec(3, 0), r_world.body, r_world.partner));
	}
	typedef Physics2DDirectBodyState State;
	static State *state() { return Physics2DDirectBodyStateSW::singleton; }
	// Defined further down, after shape_row and common_rows, which it calls.
	static std::vector<Row<Dim2>> rows();
};

struct Dim3 {
	typedef PhysicsServerSW Server;
	typedef PhysicsServer PS;
	typedef Vector3 Vec;
	typedef Transform Xform;
	static constexpr const char *server_name = "PhysicsServer";
	static constexpr PS::ShapeType ball_type = PS::SHAPE_SPHERE;

	// As in 2D, the value goes in x alone, here with two zero components beside it.
	static Vec vec(real_t p_x) { return Vec(p_x, 0, 0); }
	static Xform at(const Vec &p_origin) { return Transform(Matrix3(), p_origin); }
	static Vec origin(const Xform &p_xform) { return p_xform.origin; }
	static RID ball(Server *p_server) {
		RID shape = p_server->shape_create(PS::SHAPE_SPHERE);
		p_server->shape_set_data(shape, 1.0);
		return shape;
	}
	// The indices the rows use: 0 pin, 1 hinge, 2 slider, 3 cone twist, 4 generic 6dof. All five
	// tie the same two bodies.
	static void joints(Server *p_server, World<Dim3> &r_world) {
		RID a = r_world.body, b = r_world.partner;
		// The points are local to each body, unlike the 2D pin's single anchor. With the bodies at
		// x = 0 and x = 3, 0 + 1 and 3 - 2 both give x = 1, so the pin starts satisfied.
		r_world.joints.push_back(p_server->joint_create_pin(a, Vec(1, 0, 0), b, Vec(-2, 0, 0)));
		r_world.joints.push_back(p_server->joint_create_hinge(a, Transform(), b, Transform()));
		r_world.joints.push_back(p_server->joint_create_slider(a, Transform(), b, Transform()));
		r_world.joints.push_back(p_server->joint_create_cone_twist(a, Transform(), b, Transform()));
		r_world.joints.push_back(p_server->joint_create_generic_6dof(a, Transform(), b, Transform()));
	}
	typedef PhysicsDirectBodyState State;
	static State *state() { return PhysicsDirectBodyStateSW::singleton; }
	static std::vector<Row<Dim3>> rows();
};

/* A shape of the kind on the body, and the data that sets it with p_v in it. */
template <class D>
Row<D> shape_row(const char *p_name, typename D::PS::ShapeType p_type, const Variant &p_good, std::function<Variant(real_t)> p_data) {
	typedef typename D::Server S;
	// Gives the RID of the shape under test and makes it on first use. It captures copies, because
	// the lambda is stored in the row and runs long after shape_row has returned.
	auto shape_of = [p_type, p_good](S *p_s, World<D> &p_w) {
		// The body's second shape, made the first time.
		if (p_s->body_get_shape_count(p_w.body) < 2) {
			// A shape of its own instead of the shared ball, so that the data under test belongs
			// to the one body and the bystander keeps its radius.
			RID shape = p_s->shape_create(p_type);
			// Good data goes in before the shape joins the body, so the old value the test reads
			// back is a real one and a refused set has something to keep.
			p_s->shape_set_data(shape, p_good);
			p_s->body_add_shape(p_w.body, shape);
		}
		// Index 1 follows the ball at index 0, so this holds as long as a shape row's body starts
		// with exactly one shape.
		return p_s->body_get_shape(p_w.body, 1);
	};
	// Setter and getter both go through shape_of, so whichever runs first makes the shape. The
	// test reads first, which puts the creation and its good data ahead of the report capture.
	return { p_name, REFUSED, [shape_of, p_data](S *p_s, World<D> &p_w, real_t p_v) { p_s->shape_set_data(shape_of(p_s, p_w), p_data(p_v)); },
		[shape_of](S *p_s, World<D> &p_w) { return p_s->shape_get_data(shape_of(p_s, p_w)); } };
}

/* The rows both servers have, over the dimension's types. */
template <class D>
void common_rows(std::vector<Row<D>> &r_rows) {
	// Each row pairs a setter with a getter for what it changes. The rows look their objects up in
	// the World passed at call time, since every case gets a new world with new RIDs.
	typedef typename D::PS PS;
	typedef typename D::Server S;
	typedef World<D> W;
	// Makes a getter for one body parameter. The result is wrapped in a Variant so that numbers,
	// vectors and transforms can share the row's one getter type.
	auto body_param = [](typename PS::BodyParameter p_param) {
		return [p_param](S *p_s, W &p_w) { return Variant(p_s->body_get_param(p_w.body, p_param)); };
	};
	// The same for a body state, which the server already returns as a Variant.
	auto state = [](typename PS::BodyState p_state) {
		return [p_state](S *p_s, W &p_w) { return p_s->body_get_state(p_w.body, p_state); };
	};
	const struct {
		const char *name;
		typename PS::BodyParameter param;
	} params[] = {
		{ "body_set_param(BOUNCE)", PS::BODY_PARAM_BOUNCE },
		{ "body_set_param(FRICTION)", PS::BODY_PARAM_FRICTION },
		{ "body_set_param(MASS)", PS::BODY_PARAM_MASS },
		{ "body_set_param(GRAVITY_SCALE)", PS::BODY_PARAM_GRAVITY_SCALE },
		{ "body_set_param(LINEAR_DAMP)", PS::BODY_PARAM_LINEAR_DAMP },
		{ "body_set_param(ANGULAR_DAMP)", PS::BODY_PARAM_ANGULAR_DAMP },
	};
	for (const auto &p : params) {
		// Copied out of the table because the lambda below outlives it: params is a local array,
		// gone by the time the row runs.
		auto param = p.param;
		r_rows.push_back({ p.name, REFUSED, [param](S *p_s, W &p_w, real_t p_v) { p_s->body_set_param(p_w.body, param, p_v); }, body_param(param) });
	}
	// The bad value sits in the origin's x; the basis stays an identity.
	r_rows.push_back({ "body_set_state(TRANSFORM)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_set_state(p_w.body, PS::BODY_STATE_TRANSFORM, D::at(D::vec(p_v))); }, state(PS::BODY_STATE_TRANSFORM) });
	r_rows.push_back({ "body_set_state(LINEAR_VELOCITY)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_set_state(p_w.body, PS::BODY_STATE_LINEAR_VELOCITY, D::vec(p_v)); }, state(PS::BODY_STATE_LINEAR_VELOCITY) });
	r_rows.push_back({ "body_set_applied_force", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_set_applied_force(p_w.body, D::vec(p_v)); }, [](S *p_s, W &p_w) { return Variant(p_s->body_get_applied_force(p_w.body)); } });
	// The offset is bad and the impulse (1, 0) is good. Both lie along x, so a finite offset of
	// 1e30 has no lever arm and gives no spin. The impulse would still change the linear velocity,
	// so an unchanged one shows that the whole call was refused.
	r_rows.push_back({ "body_apply_impulse(pos)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_apply_impulse(p_w.body, D::vec(p_v), D::vec(1)); }, state(PS::BODY_STATE_LINEAR_VELOCITY) });
	// The reverse of the row above: a good offset at the centre and a bad impulse.
	r_rows.push_back({ "body_apply_impulse(impulse)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_apply_impulse(p_w.body, D::vec(0), D::vec(p_v)); }, state(PS::BODY_STATE_LINEAR_VELOCITY) });
	r_rows.push_back({ "body_set_axis_velocity", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_set_axis_velocity(p_w.body, D::vec(p_v)); }, state(PS::BODY_STATE_LINEAR_VELOCITY) });
	// The shape count is read back, as a refused transform must keep the shape from being added at
	// all: the count stays 1.
	r_rows.push_back({ "body_add_shape(transform)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_add_shape(p_w.body, p_w.ball, D::at(D::vec(p_v))); }, [](S *p_s, W &p_w) { return Variant(p_s->body_get_shape_count(p_w.body)); } });
	// Shape 0 is the ball that make_world added, so the index exists in every world.
	r_rows.push_back({ "body_set_shape_transform", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_set_shape_transform(p_w.body, 0, D::at(D::vec(p_v))); }, [](S *p_s, W &p_w) { return Variant(p_s->body_get_shape_transform(p_w.body, 0)); } });

	const struct {
		const char *name;
		typename PS::AreaParameter param;
		// Tells whether the parameter takes a vector or a plain number, which decides how the
		// setter below wraps the value.
		bool vector;
	} area_params[] = {
		{ "area_set_param(GRAVITY)", PS::AREA_PARAM_GRAVITY, false },
		{ "area_set_param(GRAVITY_VECTOR)", PS::AREA_PARAM_GRAVITY_VECTOR, true },
		{ "area_set_param(GRAVITY_DISTANCE_SCALE)", PS::AREA_PARAM_GRAVITY_DISTANCE_SCALE, false },
		{ "area_set_param(GRAVITY_POINT_ATTENUATION)", PS::AREA_PARAM_GRAVITY_POINT_ATTENUATION, false },
		{ "area_set_param(LINEAR_DAMP)", PS::AREA_PARAM_LINEAR_DAMP, false },
		{ "area_set_param(ANGULAR_DAMP)", PS::AREA_PARAM_ANGULAR_DAMP, false },
		{ "area_set_param(PRIORITY)", PS::AREA_PARAM_PRIORITY, false },
	};
	for (const auto &a : area_params) {
		// The parameter and the flag are copied for the same reason as above: the table is gone
		// when the lambdas run.
		auto param = a.param;
		bool vector = a.vector;
		// Both arms are made Variants because the conditional needs one type for a vector and a
		// number.
		r_rows.push_back({ a.name, REFUSED, [param, vector](S *p_s, W &p_w, real_t p_v) { p_s->area_set_param(p_w.area, param, vector ? Variant(D::vec(p_v)) : Variant(p_v)); }, [param](S *p_s, W &p_w) { return p_s->area_get_param(p_w.area, param); } });
	}
	// The space's gravity is its default area's.
	r_rows.push_back({ "area_set_param(space, GRAVITY_VECTOR)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->area_set_param(p_w.space, PS::AREA_PARAM_GRAVITY_VECTOR, D::vec(p_v)); }, [](S *p_s, W &p_w) { return p_s->area_get_param(p_w.space, PS::AREA_PARAM_GRAVITY_VECTOR); } });
	// Passes the space's RID where an area is expected, as the row before it does, here with a
	// plain number.
	r_rows.push_back({ "area_set_param(space, GRAVITY)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->area_set_param(p_w.space, PS::AREA_PARAM_GRAVITY, p_v); }, [](S *p_s, W &p_w) { return p_s->area_get_param(p_w.space, PS::AREA_PARAM_GRAVITY); } });
	r_rows.push_back({ "area_set_transform", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->area_set_transform(p_w.area, D::at(D::vec(p_v))); }, [](S *p_s, W &p_w) { return Variant(p_s->area_get_transform(p_w.area)); } });
	// As for the body, a refused transform must leave the area with the one shape it started with.
	r_rows.push_back({ "area_add_shape(transform)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->area_add_shape(p_w.area, p_w.ball, D::at(D::vec(p_v))); }, [](S *p_s, W &p_w) { return Variant(p_s->area_get_shape_count(p_w.area)); } });
	r_rows.push_back({ "area_set_shape_transform", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->area_set_shape_transform(p_w.area, 0, D::at(D::vec(p_v))); }, [](S *p_s, W &p_w) { return Variant(p_s->area_get_shape_transform(p_w.area, 0)); } });

	const struct {
		const char *name;
		typename PS::SpaceParameter param;
		// Varies by parameter: the two sleep thresholds and the time to sleep take an infinity,
		// the other four must be finite.
		Infinity infinity;
	} space_params[] = {
		{ "space_set_param(CONTACT_RECYCLE_RADIUS)", PS::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, REFUSED },
		{ "space_set_param(CONTACT_MAX_SEPARATION)", PS::SPACE_PARAM_CONTACT_MAX_SEPARATION, REFUSED },
		{ "space_set_param(BODY_MAX_ALLOWED_PENETRATION)", PS::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION, REFUSED },
		{ "space_set_param(BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD)", PS::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD, NO_BOUND },
		{ "space_set_param(BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD)", PS::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD, NO_BOUND },
		{ "space_set_param(BODY_TIME_TO_SLEEP)", PS::SPACE_PARAM_BODY_TIME_TO_SLEEP, NO_BOUND },
		{ "space_set_param(CONSTRAINT_DEFAULT_BIAS)", PS::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, REFUSED },
	};
	for (const auto &sp : space_params) {
		auto param = sp.param;
		// Passes the table's infinity on to the row. For a NO_BOUND parameter the test skips the
		// read-back with an infinity, and expects no refusal instead.
		r_rows.push_back({ sp.name, sp.infinity, [param](S *p_s, W &p_w, real_t p_v) { p_s->space_set_param(p_w.space, param, p_v); }, [param](S *p_s, W &p_w) { return Variant(p_s->space_get_param(p_w.space, param)); } });
	}
	// Set on the shared ball itself, so this value applies to the bystander's shape as well.
	r_rows.push_back({ "shape_set_custom_solver_bias", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->shape_set_custom_solver_bias(p_w.ball, p_v); }, [](S *p_s, W &p_w) { return Variant(p_s->shape_get_custom_solver_bias(p_w.ball)); } });
	// Works on a second ball of radius 1.0 and not on the shared one; the value is the shape's
	// whole data.
	r_rows.push_back(shape_row<D>("shape_set_data(ball radius)", D::ball_type, 1.0, [](real_t p_v) { return Variant(p_v); }));

	typedef typename D::State State;
	// No getter: through_direct_state compares the state inside the callback. Read from outside,
	// the velocity would have changed in the step that runs the callback.
	r_rows.push_back({ "direct state set_linear_velocity", REFUSED, [](S *p_s, W &p_w, real_t p_v) { through_direct_state<D>(
		                                                                                                     p_s, p_w.body, p_v, [p_v](State *p_state) { p_state->set_linear_velocity(D::vec(p_v)); }, [](State *p_state) { return Variant(p_state->get_linear_velocity()); }); },
	        nullptr });
	r_rows.push_back({ "direct state set_transform", REFUSED, [](S *p_s, W &p_w, real_t p_v) { through_direct_state<D>(
		                                                                                               p_s, p_w.body, p_v, [p_v](State *p_state) { p_state->set_transform(D::at(D::vec(p_v))); }, [](State *p_state) { return Variant(p_state->get_transform()); }); },
	        nullptr });
}

std::vector<Row<Dim2>> Dim2::rows() {
	typedef Physics2DServerSW S;
	typedef World<Dim2> W;
	std::vector<Row<Dim2>> rows;
	common_rows<Dim2>(rows);
	// Makes a getter for a parameter of the joint at a given index. The index is stored and not
	// the RID, because the joints do not exist yet when the rows are built.
	auto joint_param = [](int p_joint, PS::JointParam p_param) {
		return [p_joint, p_param](S *p_s, W &p_w) { return Variant(p_s->joint_get_param(p_w.joints[p_joint], p_param)); };
	};
	rows.push_back({ "body_set_param(INERTIA)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_set_param(p_w.body, PS::BODY_PARAM_INERTIA, p_v); }, [](S *p_s, W &p_w) { return Variant(p_s->body_get_param(p_w.body, PS::BODY_PARAM_INERTIA)); } });
	rows.push_back({ "body_set_state(ANGULAR_VELOCITY)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_set_state(p_w.body, PS::BODY_STATE_ANGULAR_VELOCITY, p_v); }, [](S *p_s, W &p_w) { return p_s->body_get_state(p_w.body, PS::BODY_STATE_ANGULAR_VELOCITY); } });
	rows.push_back({ "body_set_applied_torque", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_set_applied_torque(p_w.body, p_v); }, [](S *p_s, W &p_w) { return Variant(p_s->body_get_applied_torque(p_w.body)); } });
	// A bad offset with a good force of (1, 0). The applied torque is what an offset acts on, so
	// that is read back. With 1e30 the offset and the force are parallel and the torque they give
	// is zero.
	rows.push_back({ "body_add_force(offset)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_add_force(p_w.body, vec(p_v), vec(1)); }, [](S *p_s, W &p_w) { return Variant(p_s->body_get_applied_torque(p_w.body)); } });
	// A bad force at the centre, so the applied force is read instead of the torque.
	rows.push_back({ "body_add_force(force)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_add_force(p_w.body, vec(0), vec(p_v)); }, [](S *p_s, W &p_w) { return Variant(p_s->body_get_applied_force(p_w.body)); } });
	rows.push_back({ "body_set_one_way_collision_direction", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_set_one_way_collision_direction(p_w.body, vec(p_v)); }, [](S *p_s, W &p_w) { return Variant(p_s->body_get_one_way_collision_direction(p_w.body)); } });
	rows.push_back({ "body_set_one_way_collision_max_depth", NO_BOUND, [](S *p_s, W &p_w, real_t p_v) { p_s->body_set_one_way_collision_max_depth(p_w.body, p_v); }, [](S *p_s, W &p_w) { return Variant(p_s->body_get_one_way_collision_max_depth(p_w.body)); } });
	// A mover goes where the test lets it (KinematicBody2D::move): a refused
	// test lets it go nowhere.
	rows.push_back({ "body_test_motion(motion)", REFUSED, [](S *p_s, W &p_w, real_t p_v) {
						// The transform before the test. The motion is added to this copy, as a
						// mover would do, and the sum is written back.
						Matrix32 from = p_s->body_get_state(p_w.body, PS::BODY_STATE_TRANSFORM);
						Physics2DServer::MotionResult result;
						p_s->body_test_motion(p_w.body, from, vec(p_v), 0.08, &result);
						// elements[2] is the origin column. If the test is refused, the motion in
						// the result has to be zero, so that writing the transform back leaves the
						// body where it was, which is what the getter checks.
						from.elements[2] += result.motion;
						p_s->body_set_state(p_w.body, PS::BODY_STATE_TRANSFORM, from); },
	        [](S *p_s, W &p_w) { return p_s->body_get_state(p_w.body, PS::BODY_STATE_TRANSFORM); } });
	rows.push_back({ "direct state set_angular_velocity", REFUSED, [](S *p_s, W &p_w, real_t p_v) { through_direct_state<Dim2>(
		                                                                                                    p_s, p_w.body, p_v, [p_v](State *p_state) { p_state->set_angular_velocity(p_v); }, [](State *p_state) { return Variant(p_state->get_angular_velocity()); }); }, nullptr });
	// The joint parameters shared by the 2D joints are tried on the pin, joints[0].
	rows.push_back({ "joint_set_param(BIAS)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->joint_set_param(p_w.joints[0], PS::JOINT_PARAM_BIAS, p_v); }, joint_param(0, PS::JOINT_PARAM_BIAS) });
	// A limit, so an infinity stands for no limit and is taken; a NaN is still refused. The same
	// goes for the force limit in the next row.
	rows.push_back({ "joint_set_param(MAX_BIAS)", NO_BOUND, [](S *p_s, W &p_w, real_t p_v) { p_s->joint_set_param(p_w.joints[0], PS::JOINT_PARAM_MAX_BIAS, p_v); }, joint_param(0, PS::JOINT_PARAM_MAX_BIAS) });
	rows.push_back({ "joint_set_param(MAX_FORCE)", NO_BOUND, [](S *p_s, W &p_w, real_t p_v) { p_s->joint_set_param(p_w.joints[0], PS::JOINT_PARAM_MAX_FORCE, p_v); }, joint_param(0, PS::JOINT_PARAM_MAX_FORCE) });
	rows.push_back({ "pin_joint_set_param(SOFTNESS)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->pin_joint_set_param(p_w.joints[0], PS::PIN_JOINT_SOFTNESS, p_v); }, [](S *p_s, W &p_w) { return Variant(p_s->pin_joint_get_param(p_w.joints[0], PS::PIN_JOINT_SOFTNESS)); } });
	// Three rows for the spring, joints[1]. The parameter is captured by value, since the loop
	// variable changes with each pass.
	for (PS::DampedStringParam param : { PS::DAMPED_STRING_REST_LENGTH, PS::DAMPED_STRING_STIFFNESS, PS::DAMPED_STRING_DAMPING }) {
		rows.push_back({ "damped_string_joint_set_param", REFUSED, [param](S *p_s, W &p_w, real_t p_v) { p_s->damped_string_joint_set_param(p_w.joints[1], param, p_v); }, [param](S *p_s, W &p_w) { return Variant(p_s->damped_string_joint_get_param(p_w.joints[1], param)); } });
	}
	// The creation rows have no getter. They append the returned RID, and the test sees that the
	// list grew and requires the RID of a refused creation to be invalid.
	rows.push_back({ "pin_joint_create(anchor)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_w.joints.push_back(p_s->pin_joint_create(vec(p_v), p_w.body, p_w.partner)); }, nullptr });
	// The bad value is in the groove's first point; the row after it puts the bad value in the
	// anchor, with a good groove from 0 to 1.
	rows.push_back({ "groove_joint_create(groove)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_w.joints.push_back(p_s->groove_joint_create(vec(p_v), vec(1), vec(2), p_w.body, p_w.partner)); }, nullptr });
	rows.push_back({ "groove_joint_create(anchor)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_w.joints.push_back(p_s->groove_joint_create(vec(0), vec(1), vec(p_v), p_w.body, p_w.partner)); }, nullptr });
	rows.push_back({ "damped_spring_joint_create(anchor)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_w.joints.push_back(p_s->damped_spring_joint_create(vec(0), vec(p_v), p_w.body, p_w.partner)); }, nullptr });

	// Builds the line's data with the value in the normal's x. The same lambda gives the good
	// data: line(0) is the normal (0, 1) at distance 0.
	auto line = [](real_t p_v) { Array a; a.push_back(Vector2(p_v, 1)); a.push_back(0.0); return Variant(a); };
	rows.push_back(shape_row<Dim2>("shape_set_data(line normal)", PS::SHAPE_LINE, line(0), line));
	// Starts from the same good line, but puts the value in the distance and keeps the normal (0,
	// 1).
	rows.push_back(shape_row<Dim2>("shape_set_data(line d)", PS::SHAPE_LINE, line(0), [](real_t p_v) { Array a; a.push_back(Vector2(0, 1)); a.push_back(p_v); return Variant(a); }));
	rows.push_back(shape_row<Dim2>("shape_set_data(segment)", PS::SHAPE_SEGMENT, Rect2(0, 0, 1, 1), [](real_t p_v) { return Variant(Rect2(p_v, 0, 1, 1)); }));
	rows.push_back(shape_row<Dim2>("shape_set_data(rectangle)", PS::SHAPE_RECTANGLE, Vector2(1, 1), [](real_t p_v) { return Variant(Vector2(p_v, 1)); }));
	rows.push_back(shape_row<Dim2>("shape_set_data(capsule)", PS::SHAPE_CAPSULE, Vector2(1, 2), [](real_t p_v) { return Variant(Vector2(1, p_v)); }));
	rows.push_back(shape_row<Dim2>("shape_set_data(ray)", PS::SHAPE_RAY, 1.0, [](real_t p_v) { return Variant(p_v); }));
	// A triangle whose second corner carries the value in y. With 0 its corners are (0, 0), (1, 0)
	// and (0, 1), which serves as the good data.
	auto polygon = [](real_t p_v) { DVector<Vector2> p; p.push_back(Vector2(0, 0)); p.push_back(Vector2(1, p_v)); p.push_back(Vector2(0, 1)); return Variant(p); };
	rows.push_back(shape_row<Dim2>("shape_set_data(convex polygon)", PS::SHAPE_CONVEX_POLYGON, polygon(0), polygon));
	// Two points make one segment, the smallest data for this shape; the value is in the second
	// point's y.
	auto segments = [](real_t p_v) { DVector<Vector2> p; p.push_back(Vector2(0, 0)); p.push_back(Vector2(1, p_v)); return Variant(p); };
	rows.push_back(shape_row<Dim2>("shape_set_data(concave polygon)", PS::SHAPE_CONCAVE_POLYGON, segments(0), segments));
	return rows;
}

std::vector<Row<Dim3>> Dim3::rows() {
	typedef PhysicsServerSW S;
	typedef World<Dim3> W;
	std::vector<Row<Dim3>> rows;
	common_rows<Dim3>(rows);
	// Angular velocity and torque are vectors in 3D, so these rows stand here and in Dim2::rows,
	// each with its own type, and not in common_rows.
	rows.push_back({ "body_set_state(ANGULAR_VELOCITY)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_set_state(p_w.body, PS::BODY_STATE_ANGULAR_VELOCITY, vec(p_v)); }, [](S *p_s, W &p_w) { return p_s->body_get_state(p_w.body, PS::BODY_STATE_ANGULAR_VELOCITY); } });
	rows.push_back({ "body_set_applied_torque", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->body_set_applied_torque(p_w.body, vec(p_v)); }, [](S *p_s, W &p_w) { return Variant(p_s->body_get_applied_torque(p_w.body)); } });
	rows.push_back({ "direct state set_angular_velocity", REFUSED, [](S *p_s, W &p_w, real_t p_v) { through_direct_state<Dim3>(
		                                                                                                    p_s, p_w.body, p_v, [p_v](State *p_state) { p_state->set_angular_velocity(vec(p_v)); }, [](State *p_state) { return Variant(p_state->get_angular_velocity()); }); }, nullptr });
	rows.push_back({ "direct state add_force(force)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { through_direct_state<Dim3>(
		                                                                                                p_s, p_w.body, p_v, [p_v](State *p_state) { p_state->add_force(vec(p_v), vec(0)); }, [](State *p_state) { return Variant(p_state->get_linear_velocity()); }); }, nullptr });
	// add_force takes the force first and the position second. The force is along y and the
	// position along x, so the two have a lever arm and the angular velocity is the state to
	// compare.
	rows.push_back({ "direct state add_force(pos)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { through_direct_state<Dim3>(
		                                                                                              p_s, p_w.body, p_v, [p_v](State *p_state) { p_state->add_force(Vector3(0, 1, 0), vec(p_v)); }, [](State *p_state) { return Variant(p_state->get_angular_velocity()); }); }, nullptr });
	// apply_impulse takes the position first, the other way round from add_force. An arm (v, 0, 0)
	// with an impulse (0, 1, 0) turns the body about z in proportion to v.
	rows.push_back({ "direct state apply_impulse(pos)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { through_direct_state<Dim3>(
		                                                                                                  p_s, p_w.body, p_v, [p_v](State *p_state) { p_state->apply_impulse(vec(p_v), Vector3(0, 1, 0)); }, [](State *p_state) { return Variant(p_state->get_angular_velocity()); }); }, nullptr });
	rows.push_back({ "direct state apply_impulse(impulse)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { through_direct_state<Dim3>(
		                                                                                                      p_s, p_w.body, p_v, [p_v](State *p_state) { p_state->apply_impulse(vec(0), vec(p_v)); }, [](State *p_state) { return Variant(p_state->get_linear_velocity()); }); }, nullptr });

	rows.push_back({ "pin_joint_set_local_A", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->pin_joint_set_local_A(p_w.joints[0], vec(p_v)); }, [](S *p_s, W &p_w) { return Variant(p_s->pin_joint_get_local_A(p_w.joints[0])); } });
	rows.push_back({ "pin_joint_set_local_B", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_s->pin_joint_set_local_B(p_w.joints[0], vec(p_v)); }, [](S *p_s, W &p_w) { return Variant(p_s->pin_joint_get_local_B(p_w.joints[0])); } });
	// Walks the enum from 0 to its last value, that value included, so it relies on the values
	// being consecutive. A parameter added after this one is not covered until the bound moves.
	for (int i = 0; i <= PS::PIN_JOINT_IMPULSE_CLAMP; i++) {
		auto param = PS::PinJointParam(i);
		rows.push_back({ "pin_joint_set_param", REFUSED, [param](S *p_s, W &p_w, real_t p_v) { p_s->pin_joint_set_param(p_w.joints[0], param, p_v); }, [param](S *p_s, W &p_w) { return Variant(p_s->pin_joint_get_param(p_w.joints[0], param)); } });
	}
	for (int i = 0; i <= PS::HINGE_JOINT_MOTOR_MAX_IMPULSE; i++) {
		auto param = PS::HingeJointParam(i);
		rows.push_back({ "hinge_joint_set_param", REFUSED, [param](S *p_s, W &p_w, real_t p_v) { p_s->hinge_joint_set_param(p_w.joints[1], param, p_v); }, [param](S *p_s, W &p_w) { return Variant(p_s->hinge_joint_get_param(p_w.joints[1], param)); } });
	}
	// The bound here is the enum's count and not its last value, hence < where the neighbouring
	// loops use <=.
	for (int i = 0; i < PS::SLIDER_JOINT_MAX; i++) {
		auto param = PS::SliderJointParam(i);
		rows.push_back({ "slider_joint_set_param", REFUSED, [param](S *p_s, W &p_w, real_t p_v) { p_s->slider_joint_set_param(p_w.joints[2], param, p_v); }, [param](S *p_s, W &p_w) { return Variant(p_s->slider_joint_get_param(p_w.joints[2], param)); } });
	}
	for (int i = 0; i <= PS::CONE_TWIST_JOINT_RELAXATION; i++) {
		auto param = PS::ConeTwistJointParam(i);
		rows.push_back({ "cone_twist_joint_set_param", REFUSED, [param](S *p_s, W &p_w, real_t p_v) { p_s->cone_twist_joint_set_param(p_w.joints[3], param, p_v); }, [param](S *p_s, W &p_w) { return Variant(p_s->cone_twist_joint_get_param(p_w.joints[3], param)); } });
	}
	// Covers each axis parameter on the y axis; the x and z axes are not tried.
	for (int i = 0; i <= PS::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT; i++) {
		auto param = PS::G6DOFJointAxisParam(i);
		rows.push_back({ "generic_6dof_joint_set_param", REFUSED, [param](S *p_s, W &p_w, real_t p_v) { p_s->generic_6dof_joint_set_param(p_w.joints[4], Vector3::AXIS_Y, param, p_v); }, [param](S *p_s, W &p_w) { return Variant(p_s->generic_6dof_joint_get_param(p_w.joints[4], Vector3::AXIS_Y, param)); } });
	}
	// As in 2D, the creation rows append the RID for the test to check. The bad value goes into
	// one body's point or frame and the other side stays good.
	rows.push_back({ "joint_create_pin(local)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_w.joints.push_back(p_s->joint_create_pin(p_w.body, vec(p_v), p_w.partner, vec(0))); }, nullptr });
	rows.push_back({ "joint_create_hinge(frame)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_w.joints.push_back(p_s->joint_create_hinge(p_w.body, at(vec(p_v)), p_w.partner, Transform())); }, nullptr });
	// Gives axes instead of frames. The first axis is (v, 1, 0) beside a good (0, 1, 0), so the y
	// of 1 keeps it from being a zero vector.
	rows.push_back({ "joint_create_hinge_simple(axis)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_w.joints.push_back(p_s->joint_create_hinge_simple(p_w.body, vec(0), Vector3(p_v, 1, 0), p_w.partner, vec(0), Vector3(0, 1, 0))); }, nullptr });
	// Here the bad frame is the partner's, as in the generic 6dof row, while the hinge and cone
	// twist rows put it on the body's side.
	rows.push_back({ "joint_create_slider(frame)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_w.joints.push_back(p_s->joint_create_slider(p_w.body, Transform(), p_w.partner, at(vec(p_v)))); }, nullptr });
	rows.push_back({ "joint_create_cone_twist(frame)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_w.joints.push_back(p_s->joint_create_cone_twist(p_w.body, at(vec(p_v)), p_w.partner, Transform())); }, nullptr });
	rows.push_back({ "joint_create_generic_6dof(frame)", REFUSED, [](S *p_s, W &p_w, real_t p_v) { p_w.joints.push_back(p_s->joint_create_generic_6dof(p_w.body, Transform(), p_w.partner, at(vec(p_v)))); }, nullptr });

	// The value goes into the normal's x; the next row keeps the normal good and puts it into the
	// distance.
	rows.push_back(shape_row<Dim3>("shape_set_data(plane)", PS::SHAPE_PLANE, Plane(0, 1, 0, 0), [](real_t p_v) { return Variant(Plane(p_v, 1, 0, 0)); }));
	rows.push_back(shape_row<Dim3>("shape_set_data(plane d)", PS::SHAPE_PLANE, Plane(0, 1, 0, 0), [](real_t p_v) { return Variant(Plane(0, 1, 0, p_v)); }));
	rows.push_back(shape_row<Dim3>("shape_set_data(box)", PS::SHAPE_BOX, Vector3(1, 1, 1), [](real_t p_v) { return Variant(Vector3(p_v, 1, 1)); }));
	rows.push_back(shape_row<Dim3>("shape_set_data(ray)", PS::SHAPE_RAY, 1.0, [](real_t p_v) { return Variant(p_v); }));
	// The radius stays 1.0 and the height carries the value.
	auto capsule = [](real_t p_v) { Dictionary d; d["radius"] = 1.0; d["height"] = p_v; return Variant(d); };
	rows.push_back(shape_row<Dim3>("shape_set_data(capsule)", PS::SHAPE_CAPSULE, capsule(1), [](real_t p_v) { Dictionary d; d["radius"] = 1.0; d["height"] = p_v; return Variant(d); }));
	// Four points, the value in the last one's z. The good data is cloud(1) and not cloud(0), as
	// with 0 the points would all lie in the plane z = 0 and enclose no volume.
	auto cloud = [](real_t p_v) { DVector<Vector3> p; p.push_back(Vector3(0, 0, 0)); p.push_back(Vector3(1, 0, 0)); p.push_back(Vector3(0, 1, 0)); p.push_back(Vector3(0, 0, p_v)); return Variant(p); };
	rows.push_back(shape_row<Dim3>("shape_set_data(convex polygon)", PS::SHAPE_CONVEX_POLYGON, cloud(1), cloud));
	// One triangle, with the value in the third corner's z. The good value is 1 because 0 would
	// put that corner on the first one and leave the triangle without area.
	auto faces = [](real_t p_v) { DVector<Vector3> p; p.push_back(Vector3(0, 0, 0)); p.push_back(Vector3(1, 0, 0)); p.push_back(Vector3(0, 0, p_v)); return Variant(p); };
	rows.push_back(shape_row<Dim3>("shape_set_data(concave polygon)", PS::SHAPE_CONCAVE_POLYGON, faces(1), faces));
	// A grid of 2 by 2, so four heights to match the width and depth. The last one carries the
	// value, so a check that stops before the end of the array would miss it.
	auto heights = [](real_t p_v) { Dictionary d; DVector<real_t> h; for (int i = 0; i < 4; i++) h.push_back(i == 3 ? p_v : 0); d["width"] = 2; d["depth"] = 2; d["heights"] = h; d["cell_size"] = 1.0; return Variant(d); };
	rows.push_back(shape_row<Dim3>("shape_set_data(height map)", PS::SHAPE_HEIGHTMAP, heights(0), heights));
	return rows;
}

template <class D>
struct FiniteValues : ServerBoth<D> {
	using ServerBoth<D>::server;

	// Builds the world the rows expect on the current server. The test replaces the server for
	// each case, so the RIDs returned here are good for that case alone.
	World<D> make_world() {
		typedef typename D::PS PS;
		World<D> w;
		w.space = server->space_create();
		// Made active so that the steps move the bodies in it.
		server->space_set_active(w.space, true);
		w.ball = D::ball(server);
		// Puts a rigid ball at the given place. Each body uses the one shared shape at index 0.
		auto body_at = [&](const typename D::Vec &p_at) {
			RID b = server->body_create(PS::BODY_MODE_RIGID);
			server->body_add_shape(b, w.ball);
			server->body_set_space(b, w.space);
			server->body_set_state(b, PS::BODY_STATE_TRANSFORM, D::at(p_at));
			return b;
		};
		w.body = body_at(D::vec(0));
		w.partner = body_at(D::vec(3));
		w.bystander = body_at(D::vec(5000));
		server->body_set_max_contacts_reported(w.body, 4);
		w.area = server->area_create();
		// The area gets the same ball and no transform, so it covers the body at the origin. The
		// partner 3 away lies outside two radii of 1.
		server->area_add_shape(w.area, w.ball);
		server->area_set_space(w.area, w.space);
		// With the override on, the area's gravity and damping count for the body inside it, so a
		// value set on the area is used in the steps and not just stored.
		server->area_set_space_override_mode(w.area, PS::AREA_SPACE_OVERRIDE_COMBINE);
		// Comes last, since the joints need both bodies, and the 2D anchors are world points that
		// assume the bodies are already in place.
		D::joints(server, w);
		return w;
	}

	bool bystander_finite(const World<D> &p_w) {
		typedef typename D::PS PS;
		typename D::Xform t = server->body_get_state(p_w.bystander, PS::BODY_STATE_TRANSFORM);
		typename D::Vec v = server->body_get_state(p_w.bystander, PS::BODY_STATE_LINEAR_VELOCITY);
		// Covers the transform and the linear velocity; the angular velocity is not looked at.
		return is_finite(t) && is_finite(v);
	}

	// Recognises a refusal by the text of the failed condition in the report. A setter that checks
	// in other words would count as no refusal and fail its row, while reports about other things
	// are not counted.
	static bool refusal(const std::string &p_text) {
		return p_text.find("is_finite(") != std::string::npos || p_text.find("Math::is_nan(") != std::string::npos;
	}
};

typedef testing::Types<Dim2, Dim3> Dims;
TYPED_TEST_SUITE(FiniteValues, Dims, ServerNames);

// Each pair of row and value goes through the same order: new server, world, one step, read, set
// under capture, count the refusals, read again, then more steps. The reads sit right around the
// set, so a difference comes from the setter and not from a step.
TYPED_TEST(FiniteValues, EverySetterRefusesWhatIsNotANumberAndKeepsTheOthersFinite) {
	typedef TypeParam D;
	const std::vector<Row<D>> rows = D::rows();
	// 1e30 is finite and must not be refused, yet its square, 1e60, is past the range of a
	// single-precision float, so it can turn into an infinity inside a step.
	const real_t values[] = { NaN, INF, -INF, real_t(1e30) };
	for (const Row<D> &row : rows) {
		for (real_t value : values) {
			SCOPED_TRACE(std::string(row.name) + " with " + std::to_string(value));
			// A world of its own for each case.
			this->server->finish();
			// Deleted after finish, and the member is then pointed at the new server, because
			// make_world and bystander_finite work through it.
			memdelete(this->server);
			this->server = memnew(typename D::Server);
			this->server->init();
			World<D> w = this->make_world();
			// One step before the first read, so the value is set on a world that is already
			// running.
			this->server->step(1.0 / 60);
			// Read before the capture starts. For a shape row this read also makes the shape,
			// which keeps any report from making it out of the count.
			const Variant before = row.get ? row.get(this->server, w) : Variant();
			// Lets the test tell the creation rows apart: they are the ones that make this list
			// longer.
			const size_t joints_before = w.joints.size();

			ReportCapture capture;
			row.set(this->server, w, value);
			// NaN is not finite and not infinite, so it is refused in every row. INF in a NO_BOUND
			// row gives true && !(true), so it is taken. 1e30 is finite and gives false at once.
			const bool refused = !std::isfinite(value) && !(std::isinf(value) && row.infinity == NO_BOUND);
			int refusals = 0;
			for (const std::string &text : capture.texts())
				refusals += FiniteValues<D>::refusal(text);
			// Exactly one: a setter that reports the same bad value twice fails as one that stays
			// silent does. A value that is taken must bring no refusal at all.
			EXPECT_EQ(refusals, refused ? 1 : 0);
			if (refused) {
				if (row.get) {
					// Read before the steps below, which would move the body and change its
					// velocity even after a proper refusal.
					const Variant after = row.get(this->server, w);
					// Compared as text, which works alike for the numbers, vectors, transforms,
					// arrays and dictionaries the getters return.
					EXPECT_EQ(String(after), String(before));
				}
				// Applies to the creation rows: a refused creation must hand back an RID that is
				// not valid.
				if (w.joints.size() > joints_before) {
					EXPECT_FALSE(w.joints.back().is_valid());
				}
			}
			// Gives a value that was taken, such as 1e30, time to act on the body and its joints.
			// The refusals are already counted, so reports made in these steps do not matter.
			for (int i = 0; i < 3; i++)
				this->server->step(1.0 / 60);
			// Checked for every value, refused or taken. The body itself may go far off with 1e30,
			// but the damage must not reach the bystander.
			EXPECT_TRUE(this->bystander_finite(w));
		}
	}
}

} // namespace
