/* The 2D physics server: what it adds to the shared core (the sync window,
 * shape collision and motion tests, the joints, the getters whose reports
 * spell its types, the 2D-only body and area settings) and the core's
 * instantiation for its traits. */
#include "servers/physics_2d/physics_2d_server_sw.h"

#include "core/globals.h"
#include "core/math/finite.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/joints_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"
#include "servers/physics_common/server_core_impl.h"

// A one-way contact pair counts only within 45 degrees (this cosine) of the
// valid direction. The rest record's bound (space_2d_sw.cpp) is pi/4 used as
// a cosine, stricter; the two stay apart so that no query's result moves.
static constexpr double ONE_WAY_MIN_COSINE = 0.7071;

// The header only declares this pointer, as Space2DSW is just a forward declaration there; it is
// defined here, where the class is complete.
const char *const *const Physics2DServerSWTraits::elapsed_time_labels = Space2DSW::elapsed_time_labels;

// Gives a new shape of the class that matches the kind, allocated with memnew, so the caller takes
// it over and has to deal with null for a kind that has no class here.
Shape2DSW *Physics2DServerSWTraits::create_shape(Physics2DServer::ShapeType p_type) {
	switch (p_type) {
		case Physics2DServer::SHAPE_LINE: return memnew(LineShape2DSW);
		case Physics2DServer::SHAPE_RAY: return memnew(RayShape2DSW);
		case Physics2DServer::SHAPE_SEGMENT: return memnew(SegmentShape2DSW);
		case Physics2DServer::SHAPE_CIRCLE: return memnew(CircleShape2DSW);
		case Physics2DServer::SHAPE_RECTANGLE: return memnew(RectangleShape2DSW);
		case Physics2DServer::SHAPE_CAPSULE: return memnew(CapsuleShape2DSW);
		case Physics2DServer::SHAPE_CONVEX_POLYGON: return memnew(ConvexPolygonShape2DSW);
		case Physics2DServer::SHAPE_CONCAVE_POLYGON: return memnew(ConcavePolygonShape2DSW);
		default: return nullptr; // SHAPE_CUSTOM, and any value outside the kinds
	}
}

// This hook and the ones below let the shared core reach 2D records under names of its own, so the
// core never has to know what the 2D classes call these members.
void Physics2DServerSWTraits::set_shape_bias(Shape2DSW *p_shape, real_t p_bias) {
	p_shape->set_custom_bias(p_bias);
}

real_t Physics2DServerSWTraits::get_shape_bias(const Shape2DSW *p_shape) {
	return p_shape->get_custom_bias();
}

bool Physics2DServerSWTraits::omits_force_integration(const Body2DSW *p_body) {
	return p_body->get_omit_force_integration();
}

template class PhysicsServerCore<Physics2DServerSWTraits>;

// Lets the static _lookup_body find a server, as it has no object of its own. The constructor sets
// it, and the destructor clears it only if it still points at the server going away.
Physics2DServerSW *Physics2DServerSW::singletonsw = nullptr;

Physics2DServerSW::Physics2DServerSW() {
	singletonsw = this;
	// The broad phase is chosen through a static factory pointer, so code that creates one by
	// calling it need not name the hash grid.
	BroadPhase2DSW::create_func = BroadPhase2DHashGrid::_create;
	// Read plainly: the model has no default of its own, and a missing
	// setting reads as 0.
	Globals *globals = Globals::get_singleton();
	int thread_model = globals ? int(globals->get("physics_2d/thread_model")) : 0;
	// Only model 2 restricts queries to the sync window. Without a Globals singleton the model is
	// 0, and _queries_allowed then holds at any time.
	using_threads = thread_model == 2;
	Physics2DDirectBodyStateSW::body_lookup = _lookup_body;
}

// The owned records are released first, while singletonsw and body_lookup are still set, so a body
// lookup made during that release still reaches this server.
Physics2DServerSW::~Physics2DServerSW() {
	_free_owned();
	// A server built later has taken over both statics. If servers 1 and 2 are built in turn and 1
	// is destroyed first, the pointers stay with 2.
	if (singletonsw == this) {
		singletonsw = nullptr;
		Physics2DDirectBodyStateSW::body_lookup = nullptr;
	}
}

// Resolves a body for the direct body state, which holds this function as a plain pointer. Asking
// owns before get turns an RID that is not a body of this server into a null result, and so does
// having no server at all.
Body2DSW *Physics2DServerSW::_lookup_body(const RID &p_rid) {
	if (!singletonsw || !singletonsw->body_owner.owns(p_rid))
		return nullptr;
	return singletonsw->body_owner.get(p_rid);
}

// Receives one contact pair at a time from the collision solver. The userdata must be a
// ContactCollector, since the cast cannot check it. A pair passes the optional one-way filter
// first and is stored only then, so rejected pairs take no room in the results.
void Physics2DServerSW::_shape_col_cbk(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
	ContactCollector *cc = static_cast<ContactCollector *>(p_userdata);
	if (cc->max_pairs == 0)
		return;

	// A zero direction switches the filter off, and every pair goes on to be stored.
	if (cc->valid_dir != Vector2()) {
		// Squares are compared to spare a root. With valid_depth 2, a pair 3 apart gives 9 > 4 and
		// is dropped, while one exactly 2 apart passes.
		if (p_point_A.distance_squared_to(p_point_B) > cc->valid_depth * cc->valid_depth)
			return;
		// Points from the second shape's point to the first's. Coinciding points normalize to a
		// zero vector, whose product below is 0, so such a pair is dropped.
		Vector2 separation = (p_point_A - p_point_B).normalized();
		// The product is a cosine when valid_dir has length one. For valid_dir (0, -1), a
		// separation of (0.6, -0.8) gives 0.8 and is kept; (0.8, -0.6) gives 0.6 and is dropped.
		if (double(cc->valid_dir.x) * separation.x + double(cc->valid_dir.y) * separation.y < ONE_WAY_MIN_COSINE)
			return;
	}

	physics_store_contact_pair(cc->results, cc->max_pairs, cc->pair_count, p_point_A, p_point_B);
}

/* Shapes. */

auto Physics2DServerSW::shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) -> bool {
	// Both RIDs have to resolve before anything is tested. r_result_count is written only on the
	// path that collects pairs: a refused call and the plain yes-or-no test below leave it as the
	// caller had it.
	Shape2DSW *shape_A = shape_owner.get(p_shape_A);
	ERR_FAIL_COND_V(!shape_A, false);
	Shape2DSW *shape_B = shape_owner.get(p_shape_B);
	ERR_FAIL_COND_V(!shape_B, false);
	// A motion that is not a number sweeps a shape over every point.
	ERR_FAIL_NOT_FINITE_V(p_xform_A, false);
	ERR_FAIL_NOT_FINITE_V(p_motion_A, false);
	ERR_FAIL_NOT_FINITE_V(p_xform_B, false);
	ERR_FAIL_NOT_FINITE_V(p_motion_B, false);

	// No room for results means the caller only asks whether the shapes collide, so no callback is
	// passed and r_results may be null.
	if (p_result_max == 0)
		return CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B, nullptr, nullptr);

	// The caller's array holds 2 x p_result_max points; the bound keeps that
	// product far from overflowing.
	ERR_FAIL_COND_V(p_result_max < 0 || p_result_max > PHYSICS_QUERY_MAX_RESULTS, false);
	ERR_FAIL_COND_V(!r_results, false);
	// valid_dir stays zero here, so this query applies no one-way filter.
	ContactCollector cc;
	cc.max_pairs = p_result_max;
	cc.results = r_results;
	bool collided = CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B, _shape_col_cbk, &cc);
	// The count is in pairs, so the caller reads twice as many points. It starts at 0 and stays
	// there if the solver reports no pair.
	r_result_count = cc.pair_count;
	return collided;
}

/* Spaces. */

auto Physics2DServerSW::space_get_contacts(RID p_space) const -> Vector<Vector2> {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, Vector<Vector2>());
	return space->get_debug_contacts();
}

/* Areas. */

auto Physics2DServerSW::area_get_shape_transform(RID p_area, int p_shape_idx) const -> Matrix32 {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Matrix32());
	// The server itself checks the index, as server_checks_shape_index states, and can do so only
	// once the area is resolved, since the count comes from it. A refused call answers with the
	// identity transform.
	ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), Matrix32());
	return area->get_shape_transform(p_shape_idx);
}

auto Physics2DServerSW::area_get_transform(RID p_area) const -> Matrix32 {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Matrix32());
	return area->get_transform();
}

void Physics2DServerSW::area_set_pickable(RID p_area, bool p_pickable) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_pickable(p_pickable);
}

/* Bodies. */

void Physics2DServerSW::body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	body->set_shape_metadata(p_shape_idx, p_metadata);
}

auto Physics2DServerSW::body_get_shape_transform(RID p_body, int p_shape_idx) const -> Matrix32 {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Matrix32());
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), Matrix32());
	return body->get_shape_transform(p_shape_idx);
}

auto Physics2DServerSW::body_get_shape_metadata(RID p_body, int p_shape_idx) const -> Variant {
	const Body2DSW *body = body_owner.get(p_body);
	// A refused call answers with a nil Variant, which a caller cannot tell from metadata that is
	// itself nil.
	ERR_FAIL_COND_V(!body, Variant());
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), Variant());
	return body->get_shape_metadata(p_shape_idx);
}

void Physics2DServerSW::body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_continuous_collision_detection_mode(p_mode);
}

auto Physics2DServerSW::body_get_continuous_collision_detection_mode(RID p_body) const -> CCDMode {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, CCD_MODE_DISABLED);
	return body->get_continuous_collision_detection_mode();
}

auto Physics2DServerSW::body_get_layer_mask(RID p_body) const -> uint32_t {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_layer_mask();
}

auto Physics2DServerSW::body_get_collision_mask(RID p_body) const -> uint32_t {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_collision_mask();
}

auto Physics2DServerSW::body_get_applied_force(RID p_body) const -> Vector2 {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Vector2());
	return body->get_applied_force();
}

auto Physics2DServerSW::body_get_applied_torque(RID p_body) const -> real_t {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_applied_torque();
}

// Adds to the force and torque already applied instead of replacing them, so calls sum up. All
// checks come before the first write: a refused call leaves the body untouched and does not wake
// it.
void Physics2DServerSW::body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_offset);
	ERR_FAIL_NOT_FINITE(p_force);
	ERR_FAIL_COND(!physics_within_bound(p_offset));
	ERR_FAIL_COND(!physics_within_bound(p_force));
	body->set_applied_force(body->get_applied_force() + p_force);
	// The offset is the arm of the force. An offset of (2, 0) with force (0, 3) adds a torque of 2
	// * 3 - 0 * 0 = 6; a force along the offset adds none.
	body->set_applied_torque(body->get_applied_torque() + p_offset.cross(p_force));
	body->wake_up();
}

// Replaces the part of the velocity along the given axis and keeps the part across it. With
// velocity (3, 4) and axis velocity (10, 0), the 3 along x is taken out, leaving (0, 4), and the
// result is (10, 4). A zero axis velocity changes nothing but still wakes the body.
void Physics2DServerSW::body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_axis_velocity);
	ERR_FAIL_COND(!physics_within_bound(p_axis_velocity));
	Vector2 v = body->get_linear_velocity();
	Vector2 axis = p_axis_velocity.normalized();
	// The old part has to go before the new one is added; in the other order the projection would
	// take the new velocity out again.
	v -= axis * axis.dot(v);
	v += p_axis_velocity;
	body->set_linear_velocity(v);
	body->wake_up();
}

// Only finiteness is checked: the direction is handed on with the length it came with, and zero is
// accepted.
void Physics2DServerSW::body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_direction);
	body->set_one_way_collision_direction(p_direction);
}

auto Physics2DServerSW::body_get_one_way_collision_direction(RID p_body) const -> Vector2 {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Vector2());
	return body->get_one_way_collision_direction();
}

void Physics2DServerSW::body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// The depth is only compared with: an infinite one lets every depth pass.
	ERR_FAIL_NAN(p_max_depth);
	body->set_one_way_collision_max_depth(p_max_depth);
}

auto Physics2DServerSW::body_get_one_way_collision_max_depth(RID p_body) const -> float {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_one_way_collision_max_depth();
}

// Runs shape_collide with the body's shape as the first one, so the points at even places in
// r_results lie on the body. Its shape is placed by the body's transform times the shape's own and
// held still; p_shape_xform therefore has to be in the same space as the body's transform, and
// p_motion moves only the other shape.
auto Physics2DServerSW::body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) -> bool {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_INDEX_V(p_body_shape, body->get_shape_count(), false);
	return shape_collide(body->get_shape(p_body_shape)->get_self(), body->get_transform() * body->get_shape_transform(p_body_shape), Vector2(), p_shape, p_shape_xform, p_motion, r_results, p_result_max, r_result_count);
}

void Physics2DServerSW::body_set_pickable(RID p_body, bool p_pickable) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_pickable(p_pickable);
}

// Tests the motion from p_from, not from where the body stands. The body must be in a space, and
// that space must not be locked. False also answers a refused call, so on its own it does not
// prove that the way is free.
auto Physics2DServerSW::body_test_motion(RID p_body, const Matrix32 &p_from, const Vector2 &p_motion, float p_margin, MotionResult *r_result) -> bool {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_COND_V(!body->get_space(), false);
	ERR_FAIL_COND_V(body->get_space()->is_locked(), false);
	// A motion that is not a number would carry the mover to no place.
	ERR_FAIL_NOT_FINITE_V(p_from, false);
	ERR_FAIL_NOT_FINITE_V(p_motion, false);
	ERR_FAIL_NOT_FINITE_V(p_margin, false);
	return body->get_space()->test_body_motion(body, p_from, p_motion, p_margin, r_result);
}

/* Joints. */

void Physics2DServerSW::joint_set_param(RID p_joint, JointParam p_param, real_t p_value) {
	// The three generic parameters are stored on a joint of any type, whether or not that type
	// reads them.
	Joint2DSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	// The largest bias and force are bounds, unbounded when infinite.
	if (p_param == JOINT_PARAM_BIAS)
		ERR_FAIL_NOT_FINITE(p_value);
	else
		ERR_FAIL_NAN(p_value);
	switch (p_param) {
		case JOINT_PARAM_BIAS: joint->set_bias(p_value); break;
		case JOINT_PARAM_MAX_BIAS: joint->set_max_bias(p_value); break;
		case JOINT_PARAM_MAX_FORCE: joint->set_max_force(p_value); break;
	}
}

// An unknown joint answers -1, while a parameter outside the three falls through to 0.
auto Physics2DServerSW::joint_get_param(RID p_joint, JointParam p_param) const -> real_t {
	const Joint2DSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, -1);
	switch (p_param) {
		case JOINT_PARAM_BIAS: return joint->get_bias();
		case JOINT_PARAM_MAX_BIAS: return joint->get_max_bias();
		case JOINT_PARAM_MAX_FORCE: return joint->get_max_force();
	}
	return 0;
}

auto Physics2DServerSW::pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) -> RID {
	Body2DSW *A = body_owner.get(p_body_a);
	ERR_FAIL_COND_V(!A, RID());
	ERR_FAIL_NOT_FINITE_V(p_anchor, RID());
	// The second body is optional: without one the pin holds A to the anchor.
	Body2DSW *B = body_owner.owns(p_body_b) ? body_owner.get(p_body_b) : nullptr;
	// The joint is built only after every check has passed, because its constructor enters it in
	// the bodies' constraint maps; refusing later would mean undoing that.
	return _register_joint(memnew(PinJoint2DSW(p_anchor, A, B)));
}

// Unlike the pin, the groove needs both bodies: an RID that resolves to none, such as the default
// RID(), makes the call return an empty RID. The groove's ends are given for A and the anchor for
// B.
auto Physics2DServerSW::groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) -> RID {
	Body2DSW *A = body_owner.get(p_body_a);
	ERR_FAIL_COND_V(!A, RID());
	Body2DSW *B = body_owner.get(p_body_b);
	ERR_FAIL_COND_V(!B, RID());
	ERR_FAIL_NOT_FINITE_V(p_a_groove1, RID());
	ERR_FAIL_NOT_FINITE_V(p_a_groove2, RID());
	ERR_FAIL_NOT_FINITE_V(p_b_anchor, RID());
	// A groove of no length has no direction to slide along.
	ERR_FAIL_COND_V(p_a_groove1 == p_a_groove2, RID());
	return _register_joint(memnew(GrooveJoint2DSW(p_a_groove1, p_a_groove2, p_b_anchor, A, B)));
}

// Both bodies are required here too. Rest length, damping and stiffness are not arguments: they
// are set afterwards through damped_string_joint_set_param.
auto Physics2DServerSW::damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b) -> RID {
	Body2DSW *A = body_owner.get(p_body_a);
	ERR_FAIL_COND_V(!A, RID());
	Body2DSW *B = body_owner.get(p_body_b);
	ERR_FAIL_COND_V(!B, RID());
	ERR_FAIL_NOT_FINITE_V(p_anchor_a, RID());
	ERR_FAIL_NOT_FINITE_V(p_anchor_b, RID());
	return _register_joint(memnew(DampedSpringJoint2DSW(p_anchor_a, p_anchor_b, A, B)));
}

void Physics2DServerSW::pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) {
	Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND(!j);
	// One owner holds joints of all three types, so the type has to be checked before the cast
	// below, which would otherwise treat another joint's memory as a pin's.
	ERR_FAIL_COND_SQUEEZED(j->get_type() != JOINT_PIN);
	ERR_FAIL_NOT_FINITE(p_value);
	static_cast<PinJoint2DSW *>(j)->set_param(p_param, p_value);
}

auto Physics2DServerSW::pin_joint_get_param(RID p_joint, PinJointParam p_param) const -> real_t {
	const Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!j, 0);
	// The 0 returned for a missing joint or one of another type can also be a real parameter
	// value.
	ERR_FAIL_COND_SQUEEZED_V(j->get_type() != JOINT_PIN, 0);
	return static_cast<const PinJoint2DSW *>(j)->get_param(p_param);
}

void Physics2DServerSW::damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) {
	Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND(!j);
	// Guards the cast in the same way as for the pin: only a damped spring may be treated as one.
	ERR_FAIL_COND_SQUEEZED(j->get_type() != JOINT_DAMPED_SPRING);
	ERR_FAIL_NOT_FINITE(p_value);
	static_cast<DampedSpringJoint2DSW *>(j)->set_param(p_param, p_value);
}

auto Physics2DServerSW::damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const -> real_t {
	const Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!j, 0);
	ERR_FAIL_COND_SQUEEZED_V(j->get_type() != JOINT_DAMPED_SPRING, 0);
	return static_cast<const DampedSpringJoint2DSW *>(j)->get_param(p_param);
}

// Only raises the flag that _queries_allowed reads. It matters with the multi-threaded model
// alone; otherwise queries are allowed by that test whatever the flag says.
void Physics2DServerSW::sync() {
	doing_sync = true;
}

// Closes the window that sync opened. _on_init and _on_step clear the same flag, so the window
// does not outlast them even without this call.
void Physics2DServerSW::end_sync() {
	doing_sync = false;
}
