/* The 3D physics server: what it adds to the shared core (the joints, the
 * getters whose reports spell its types, the 3D-only body and area settings)
 * and the core's instantiation for its traits. */
#include "servers/physics/physics_server_sw.h"

#include "core/math/finite.h"
#include "servers/physics/broad_phase_octree.h"
#include "servers/physics/joints/cone_twist_joint_sw.h"
#include "servers/physics/joints/generic_6dof_joint_sw.h"
#include "servers/physics/joints/hinge_joint_sw.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "servers/physics/joints/slider_joint_sw.h"
#include "servers/physics_common/server_core_impl.h"

// Indexed by the space's elapsed-time enumeration, so the order here has to follow it. A phase
// added there without a label would leave a null pointer at the end.
const char *const PhysicsServerSWTraits::elapsed_time_labels[SpaceSW::ELAPSED_TIME_MAX] = {
	"integrate_forces",
	"generate_islands",
	"setup_constraints",
	"solve_constraints",
	"integrate_velocities"
};

// Makes a new shape on each call and hands the pointer to the caller; nothing here keeps it.
ShapeSW *PhysicsServerSWTraits::create_shape(PhysicsServer::ShapeType p_type) {
	switch (p_type) {
		case PhysicsServer::SHAPE_PLANE: return memnew(PlaneShapeSW);
		case PhysicsServer::SHAPE_RAY: return memnew(RayShapeSW);
		case PhysicsServer::SHAPE_SPHERE: return memnew(SphereShapeSW);
		case PhysicsServer::SHAPE_BOX: return memnew(BoxShapeSW);
		case PhysicsServer::SHAPE_CAPSULE: return memnew(CapsuleShapeSW);
		case PhysicsServer::SHAPE_CONVEX_POLYGON: return memnew(ConvexPolygonShapeSW);
		case PhysicsServer::SHAPE_CONCAVE_POLYGON: return memnew(ConcavePolygonShapeSW);
		case PhysicsServer::SHAPE_HEIGHTMAP: return memnew(HeightMapShapeSW);
		default: return nullptr; // SHAPE_CUSTOM, and any value outside the kinds
	}
}

// Explicit instantiation generates the template's members in this unit, for which the
// implementation header is included above.
template class PhysicsServerCore<PhysicsServerSWTraits>;

PhysicsServerSW *PhysicsServerSW::singletonsw = nullptr;

// A static function with the plain signature the hook needs. It has no object to work on, so it
// finds the shape owner through singletonsw and reports an error when there is no server.
ShapeSW *PhysicsServerSW::_lookup_shape(const RID &p_shape) {
	ERR_FAIL_COND_V(!singletonsw, nullptr);
	return singletonsw->shape_owner.get(p_shape);
}

// Sets state shared by the whole process: the broad phase factory and the shape lookup that spaces
// use. A second server would take over singletonsw, and lookups would then go to its shapes.
PhysicsServerSW::PhysicsServerSW() {
	singletonsw = this;
	BroadPhaseSW::create_func = BroadPhaseOctree::_create;
	SpaceSW::shape_lookup = _lookup_shape;
}

PhysicsServerSW::~PhysicsServerSW() {
	// Comes before the hooks are cleared, so a shape looked up while the objects are being freed
	// still finds this server.
	_free_owned();
	// A server built later may have taken over the singleton; its pointer and lookup are then left
	// alone.
	if (singletonsw == this) {
		singletonsw = nullptr;
		SpaceSW::shape_lookup = nullptr;
	}
}

// The user data arrives as a bare pointer and the cast is unchecked, so whoever passes this
// callback has to pass a ContactPairCollector with it. max_pairs goes along as the limit for the
// pairs array.
void PhysicsServerSW::_shape_col_cbk(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
	ContactPairCollector *cbk = static_cast<ContactPairCollector *>(p_userdata);
	physics_store_contact_pair(cbk->pairs, cbk->max_pairs, cbk->pair_count, p_point_A, p_point_B);
}

auto PhysicsServerSW::space_get_contacts(RID p_space) const -> Vector<Vector3> {
	const SpaceSW *space = space_owner.get(p_space);
	// An unknown space gives an empty list, which a caller can't tell from a space without
	// contacts except by the reported error.
	ERR_FAIL_COND_V(!space, Vector<Vector3>());
	return space->get_debug_contacts();
}

/* Areas */

auto PhysicsServerSW::area_get_shape_transform(RID p_area, int p_shape_idx) const -> Transform {
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Transform());
	// Valid indices run from 0 to the shape count less one; outside them the answer is a default
	// Transform.
	ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), Transform());
	return area->get_shape_transform(p_shape_idx);
}

// Follows the pattern of the getters here: resolve the RID, report an unknown one and return a
// neutral value, otherwise ask the object.
auto PhysicsServerSW::area_get_transform(RID p_area) const -> Transform {
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Transform());
	return area->get_transform();
}

// Does nothing but report an error when the RID names no area.
void PhysicsServerSW::area_set_ray_pickable(RID p_area, bool p_enable) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_ray_pickable(p_enable);
}

// An unknown area reads as not pickable.
auto PhysicsServerSW::area_is_ray_pickable(RID p_area) const -> bool {
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, false);
	return area->is_ray_pickable();
}

/* Bodies */

auto PhysicsServerSW::body_get_shape_transform(RID p_body, int p_shape_idx) const -> Transform {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Transform());
	// Checked here, before the index reaches the body, as for the shapes of an area.
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), Transform());
	return body->get_shape_transform(p_shape_idx);
}

// The setting is stored on the body without waking it, unlike the velocity and axis lock setters
// below.
void PhysicsServerSW::body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_continuous_collision_detection(p_enable);
}

auto PhysicsServerSW::body_is_continuous_collision_detection_enabled(RID p_body) const -> bool {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	return body->is_continuous_collision_detection_enabled();
}

// The second argument is unnamed and has no influence; the result is the body's whole layer mask,
// or 0 for an unknown body.
auto PhysicsServerSW::body_get_layer_mask(RID p_body, uint32_t) const -> uint32_t {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_layer_mask();
}

// As with the layer mask, the second argument plays no part.
auto PhysicsServerSW::body_get_collision_mask(RID p_body, uint32_t) const -> uint32_t {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_collision_mask();
}

void PhysicsServerSW::body_set_user_flags(RID p_body, uint32_t) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
}

auto PhysicsServerSW::body_get_user_flags(RID p_body, uint32_t) const -> uint32_t {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return 0;
}

// An unknown body gives a zero vector, the same value as a body without applied force; the
// reported error is the difference.
auto PhysicsServerSW::body_get_applied_force(RID p_body) const -> Vector3 {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Vector3());
	return body->get_applied_force();
}

auto PhysicsServerSW::body_get_applied_torque(RID p_body) const -> Vector3 {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Vector3());
	return body->get_applied_torque();
}

// Replaces the part of the linear velocity that lies along the given vector and keeps the rest. A
// body moving at (3, 4, 0) that is given (0, 2, 0) ends at (3, 2, 0).
void PhysicsServerSW::body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// Both checks come before the velocity is read or changed, so a refused vector leaves the body
	// as it was and doesn't wake it.
	ERR_FAIL_NOT_FINITE(p_axis_velocity);
	ERR_FAIL_COND(!physics_within_bound(p_axis_velocity));
	Vector3 v = body->get_linear_velocity();
	real_t length = Math::sqrt(p_axis_velocity.x * p_axis_velocity.x + p_axis_velocity.y * p_axis_velocity.y + p_axis_velocity.z * p_axis_velocity.z);
	// A zero vector has no direction, and dividing by its length would bring NaN into the
	// velocity. The velocity then stays the same, though the body is still woken.
	if (length != 0) {
		Vector3 axis = p_axis_velocity / length;
		// Takes out the old component along the axis, so that the addition below sets the speed
		// along it instead of adding to it.
		v -= axis * axis.dot(v);
	}
	v += p_axis_velocity;
	body->set_linear_velocity(v);
	body->wake_up();
}

void PhysicsServerSW::body_set_axis_lock(RID p_body, BodyAxisLock p_lock) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_axis_lock(p_lock);
	// Woken so that a sleeping body comes under the new lock.
	body->wake_up();
}

auto PhysicsServerSW::body_get_axis_lock(RID p_body) const -> BodyAxisLock {
	const BodySW *body = body_owner.get(p_body);
	// An unknown body reads as having no axis locked.
	ERR_FAIL_COND_V(!body, BODY_AXIS_LOCK_DISABLED);
	return body->get_axis_lock();
}

void PhysicsServerSW::body_set_ray_pickable(RID p_body, bool p_enable) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_ray_pickable(p_enable);
}

auto PhysicsServerSW::body_is_ray_pickable(RID p_body) const -> bool {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	return body->is_ray_pickable();
}
/* Joints. */

auto PhysicsServerSW::_joint_bodies(RID p_body_A, RID p_body_B, BodySW *&r_A, BodySW *&r_B) const -> RID {
	// Resolves both bodies for the joint_create methods. The returned RID is their success test:
	// invalid means refused, with r_A and r_B untouched, and valid means both pointers are set.
	BodySW *body_A = body_owner.get(p_body_A);
	ERR_FAIL_COND_V(!body_A, RID());
	// Without a second body the joint is tied to the world, for which the static body of A's space
	// stands in. Body A therefore has to be in a space already.
	if (!p_body_B.is_valid()) {
		ERR_FAIL_COND_V(!body_A->get_space(), RID());
		p_body_B = body_A->get_space()->get_static_global_body();
	}
	BodySW *body_B = body_owner.get(p_body_B);
	ERR_FAIL_COND_V(!body_B, RID());
	// Compared after the substitution as well, which also refuses a space's static body joined to
	// the world, that is, to itself.
	ERR_FAIL_COND_SQUEEZED_V(body_A == body_B, RID());
	r_A = body_A;
	r_B = body_B;
	return p_body_B;
}

// Works for any kind of joint, as the priority belongs to the base; no type check is needed.
void PhysicsServerSW::joint_set_solver_priority(RID p_joint, int p_priority) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	joint->set_priority(p_priority);
}

auto PhysicsServerSW::joint_get_solver_priority(RID p_joint) const -> int {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	return joint->get_priority();
}

// The other joint_create methods follow the same order: resolve the bodies, check the numbers,
// then build and register. Failure at any check returns an invalid RID.
auto PhysicsServerSW::joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) -> RID {
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B).is_valid())
		return RID();
	// Checked before the joint is built, because its constructor enters it in both bodies'
	// constraint maps; a refusal here leaves nothing to undo.
	ERR_FAIL_NOT_FINITE_V(p_local_A, RID());
	ERR_FAIL_NOT_FINITE_V(p_local_B, RID());
	return _register_joint(memnew(PinJointSW(A, p_local_A, B, p_local_B)));
}

void PhysicsServerSW::pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	// The static_cast below is unchecked, so this test is what keeps a joint of another kind from
	// being treated as a pin. The other typed joint methods rely on the same test.
	ERR_FAIL_COND_SQUEEZED(joint->get_type() != JOINT_PIN);
	// A NaN stored as bias or damping would pass through the row impulses into the velocities of
	// both bodies.
	ERR_FAIL_NOT_FINITE(p_value);
	static_cast<PinJointSW *>(joint)->set_param(p_param, p_value);
}

auto PhysicsServerSW::pin_joint_get_param(RID p_joint, PinJointParam p_param) const -> float {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	// A joint of another kind gives 0, which can also be a real setting.
	ERR_FAIL_COND_SQUEEZED_V(joint->get_type() != JOINT_PIN, 0);
	return static_cast<const PinJointSW *>(joint)->get_param(p_param);
}

// The point is in body A's local space. The joint isn't rebuilt: its next solve uses the new
// point, and its next setup rebuilds the rows for it.
void PhysicsServerSW::pin_joint_set_local_A(RID p_joint, const Vector3 &p_A) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_SQUEEZED(joint->get_type() != JOINT_PIN);
	ERR_FAIL_NOT_FINITE(p_A);
	static_cast<PinJointSW *>(joint)->set_pos_A(p_A);
}

auto PhysicsServerSW::pin_joint_get_local_A(RID p_joint) const -> Vector3 {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, Vector3());
	// The zero vector returned here is also a valid pivot, namely the body's origin.
	ERR_FAIL_COND_SQUEEZED_V(joint->get_type() != JOINT_PIN, Vector3());
	return static_cast<const PinJointSW *>(joint)->get_pos_A();
}

// The counterpart for body B, whose point is in B's local space, or in that of the static body for
// a joint to the world.
void PhysicsServerSW::pin_joint_set_local_B(RID p_joint, const Vector3 &p_B) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_SQUEEZED(joint->get_type() != JOINT_PIN);
	ERR_FAIL_NOT_FINITE(p_B);
	static_cast<PinJointSW *>(joint)->set_pos_B(p_B);
}

auto PhysicsServerSW::pin_joint_get_local_B(RID p_joint) const -> Vector3 {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, Vector3());
	ERR_FAIL_COND_SQUEEZED_V(joint->get_type() != JOINT_PIN, Vector3());
	return static_cast<const PinJointSW *>(joint)->get_pos_B();
}

// Each frame is given next to its body, while the constructor takes both bodies first and then
// both frames.
auto PhysicsServerSW::joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) -> RID {
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B).is_valid())
		return RID();
	ERR_FAIL_NOT_FINITE_V(p_hinge_A, RID());
	ERR_FAIL_NOT_FINITE_V(p_hinge_B, RID());
	return _register_joint(memnew(HingeJointSW(A, B, p_hinge_A, p_hinge_B)));
}

auto PhysicsServerSW::joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) -> RID {
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B).is_valid())
		return RID();
	ERR_FAIL_NOT_FINITE_V(p_pivot_A, RID());
	ERR_FAIL_NOT_FINITE_V(p_axis_A, RID());
	ERR_FAIL_NOT_FINITE_V(p_pivot_B, RID());
	ERR_FAIL_NOT_FINITE_V(p_axis_B, RID());
	// Mind the order: this method takes pivot and axis body by body, the constructor takes both
	// pivots and then both axes. All four are Vector3, so a swap would compile unnoticed.
	return _register_joint(memnew(HingeJointSW(A, B, p_pivot_A, p_pivot_B, p_axis_A, p_axis_B)));
}

void PhysicsServerSW::hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_SQUEEZED(joint->get_type() != JOINT_HINGE);
	// The same guard as for the pin: a value that isn't finite never gets into the joint.
	ERR_FAIL_NOT_FINITE(p_value);
	static_cast<HingeJointSW *>(joint)->set_param(p_param, p_value);
}

auto PhysicsServerSW::hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const -> float {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_SQUEEZED_V(joint->get_type() != JOINT_HINGE, 0);
	return static_cast<const HingeJointSW *>(joint)->get_param(p_param);
}

// A flag is a bool, so the type check is enough and no finite check is needed.
void PhysicsServerSW::hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_SQUEEZED(joint->get_type() != JOINT_HINGE);
	static_cast<HingeJointSW *>(joint)->set_flag(p_flag, p_value);
}

auto PhysicsServerSW::hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const -> bool {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, false);
	// false stands for an unknown joint and for one of another kind, as well as for a flag that is
	// off.
	ERR_FAIL_COND_SQUEEZED_V(joint->get_type() != JOINT_HINGE, false);
	return static_cast<const HingeJointSW *>(joint)->get_flag(p_flag);
}

// A's frame matters most here: its first axis is the direction of the slide, and limits are
// measured from its origin.
auto PhysicsServerSW::joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) -> RID {
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B).is_valid())
		return RID();
	ERR_FAIL_NOT_FINITE_V(p_local_frame_A, RID());
	ERR_FAIL_NOT_FINITE_V(p_local_frame_B, RID());
	return _register_joint(memnew(SliderJointSW(A, B, p_local_frame_A, p_local_frame_B)));
}

// The parameter itself isn't checked here; SliderJointSW::set_param ignores one outside its table.
void PhysicsServerSW::slider_joint_set_param(RID p_joint, SliderJointParam p_param, float p_value) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_SQUEEZED(joint->get_type() != JOINT_SLIDER);
	ERR_FAIL_NOT_FINITE(p_value);
	static_cast<SliderJointSW *>(joint)->set_param(p_param, p_value);
}

auto PhysicsServerSW::slider_joint_get_param(RID p_joint, SliderJointParam p_param) const -> float {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_SQUEEZED_V(joint->get_type() != JOINT_SLIDER, 0);
	// A parameter outside the slider's table gives 0 without an error report.
	return static_cast<const SliderJointSW *>(joint)->get_param(p_param);
}

auto PhysicsServerSW::joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) -> RID {
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B).is_valid())
		return RID();
	// A Transform holds a basis and an origin, and a bad number in either would spread to the
	// world frames made from it.
	ERR_FAIL_NOT_FINITE_V(p_local_frame_A, RID());
	ERR_FAIL_NOT_FINITE_V(p_local_frame_B, RID());
	return _register_joint(memnew(ConeTwistJointSW(A, B, p_local_frame_A, p_local_frame_B)));
}

void PhysicsServerSW::cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, float p_value) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	// Guards the cast to ConeTwistJointSW.
	ERR_FAIL_COND_SQUEEZED(joint->get_type() != JOINT_CONE_TWIST);
	ERR_FAIL_NOT_FINITE(p_value);
	static_cast<ConeTwistJointSW *>(joint)->set_param(p_param, p_value);
}

auto PhysicsServerSW::cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const -> float {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_SQUEEZED_V(joint->get_type() != JOINT_CONE_TWIST, 0);
	return static_cast<const ConeTwistJointSW *>(joint)->get_param(p_param);
}

// Both frames are local to their bodies. With no second body, B's frame is local to the space's
// static body.
auto PhysicsServerSW::joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) -> RID {
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B).is_valid())
		return RID();
	ERR_FAIL_NOT_FINITE_V(p_local_frame_A, RID());
	ERR_FAIL_NOT_FINITE_V(p_local_frame_B, RID());
	// The linear axes follow A's frame.
	return _register_joint(memnew(Generic6DOFJointSW(A, B, p_local_frame_A, p_local_frame_B, true)));
}

// Settings are held per axis, so one call changes one parameter on one axis. The axis and
// parameter are passed on as given.
void PhysicsServerSW::generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, float p_value) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_SQUEEZED(joint->get_type() != JOINT_6DOF);
	ERR_FAIL_NOT_FINITE(p_value);
	static_cast<Generic6DOFJointSW *>(joint)->set_param(p_axis, p_param, p_value);
}

// Not declared const, unlike the getters of the other joints, though it just reads the joint.
auto PhysicsServerSW::generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) -> float {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_SQUEEZED_V(joint->get_type() != JOINT_6DOF, 0);
	return static_cast<const Generic6DOFJointSW *>(joint)->get_param(p_axis, p_param);
}

// Switches one flag on one axis; as with the hinge flags, there is no number to check.
void PhysicsServerSW::generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_SQUEEZED(joint->get_type() != JOINT_6DOF);
	static_cast<Generic6DOFJointSW *>(joint)->set_flag(p_axis, p_flag, p_enable);
}

auto PhysicsServerSW::generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) -> bool {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, false);
	ERR_FAIL_COND_SQUEEZED_V(joint->get_type() != JOINT_6DOF, false);
	return static_cast<const Generic6DOFJointSW *>(joint)->get_flag(p_axis, p_flag);
}

void PhysicsServerSW::sync() {
}
