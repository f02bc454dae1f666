/* The 3D physics server: handles only, nothing simulated. */
#include "servers/physics/physics_server_sw.h"

#include "servers/server_rids.h"

char PhysicsServerSW::rid_tag = 0;

PhysicsServerSW::PhysicsServerSW() {
}

PhysicsServerSW::~PhysicsServerSW() {
}

auto PhysicsServerSW::shape_create(ShapeType) -> RID {
	return _make_rid();
}
void PhysicsServerSW::shape_set_data(RID, const Variant &) {}
void PhysicsServerSW::shape_set_custom_solver_bias(RID, real_t) {}
auto PhysicsServerSW::shape_get_type(RID) const -> ShapeType {
	return ShapeType();
}
auto PhysicsServerSW::shape_get_data(RID) const -> Variant {
	return Variant();
}
auto PhysicsServerSW::shape_get_custom_solver_bias(RID) const -> real_t {
	return real_t();
}
auto PhysicsServerSW::space_create() -> RID {
	return _make_rid();
}
void PhysicsServerSW::space_set_active(RID, bool) {}
auto PhysicsServerSW::space_is_active(RID) const -> bool {
	return bool();
}
void PhysicsServerSW::space_set_param(RID, SpaceParameter, real_t) {}
auto PhysicsServerSW::space_get_param(RID, SpaceParameter) const -> real_t {
	return real_t();
}
auto PhysicsServerSW::space_get_direct_state(RID) -> PhysicsDirectSpaceState * {
	return nullptr;
}
void PhysicsServerSW::space_set_debug_contacts(RID, int) {}
auto PhysicsServerSW::space_get_contacts(RID) const -> Vector<Vector3> {
	return Vector<Vector3>();
}
auto PhysicsServerSW::space_get_contact_count(RID) const -> int {
	return int();
}
auto PhysicsServerSW::area_create() -> RID {
	return _make_rid();
}
void PhysicsServerSW::area_set_space(RID, RID) {}
auto PhysicsServerSW::area_get_space(RID) const -> RID {
	return RID();
}
void PhysicsServerSW::area_set_space_override_mode(RID, AreaSpaceOverrideMode) {}
auto PhysicsServerSW::area_get_space_override_mode(RID) const -> AreaSpaceOverrideMode {
	return AreaSpaceOverrideMode();
}
void PhysicsServerSW::area_add_shape(RID, RID, const Transform &) {}
void PhysicsServerSW::area_set_shape(RID, int, RID) {}
void PhysicsServerSW::area_set_shape_transform(RID, int, const Transform &) {}
auto PhysicsServerSW::area_get_shape_count(RID) const -> int {
	return int();
}
auto PhysicsServerSW::area_get_shape(RID, int) const -> RID {
	return RID();
}
auto PhysicsServerSW::area_get_shape_transform(RID, int) const -> Transform {
	return Transform();
}
void PhysicsServerSW::area_remove_shape(RID, int) {}
void PhysicsServerSW::area_clear_shapes(RID) {}
void PhysicsServerSW::area_attach_object_instance_ID(RID, uint32_t) {}
auto PhysicsServerSW::area_get_object_instance_ID(RID) const -> uint32_t {
	return uint32_t();
}
void PhysicsServerSW::area_set_param(RID, AreaParameter, const Variant &) {}
void PhysicsServerSW::area_set_transform(RID, const Transform &) {}
auto PhysicsServerSW::area_get_param(RID, AreaParameter) const -> Variant {
	return Variant();
}
auto PhysicsServerSW::area_get_transform(RID) const -> Transform {
	return Transform();
}
void PhysicsServerSW::area_set_collision_mask(RID, uint32_t) {}
void PhysicsServerSW::area_set_layer_mask(RID, uint32_t) {}
void PhysicsServerSW::area_set_monitorable(RID, bool) {}
void PhysicsServerSW::area_set_monitor_callback(RID, Object *, const StringName &) {}
void PhysicsServerSW::area_set_area_monitor_callback(RID, Object *, const StringName &) {}
void PhysicsServerSW::area_set_ray_pickable(RID, bool) {}
auto PhysicsServerSW::area_is_ray_pickable(RID) const -> bool {
	return bool();
}
auto PhysicsServerSW::body_create(BodyMode, bool) -> RID {
	return _make_rid();
}
void PhysicsServerSW::body_set_space(RID, RID) {}
auto PhysicsServerSW::body_get_space(RID) const -> RID {
	return RID();
}
void PhysicsServerSW::body_set_mode(RID, BodyMode) {}
auto PhysicsServerSW::body_get_mode(RID) const -> BodyMode {
	return BodyMode();
}
void PhysicsServerSW::body_add_shape(RID, RID, const Transform &) {}
void PhysicsServerSW::body_set_shape(RID, int, RID) {}
void PhysicsServerSW::body_set_shape_transform(RID, int, const Transform &) {}
auto PhysicsServerSW::body_get_shape_count(RID) const -> int {
	return int();
}
auto PhysicsServerSW::body_get_shape(RID, int) const -> RID {
	return RID();
}
auto PhysicsServerSW::body_get_shape_transform(RID, int) const -> Transform {
	return Transform();
}
void PhysicsServerSW::body_set_shape_as_trigger(RID, int, bool) {}
auto PhysicsServerSW::body_is_shape_set_as_trigger(RID, int) const -> bool {
	return bool();
}
void PhysicsServerSW::body_remove_shape(RID, int) {}
void PhysicsServerSW::body_clear_shapes(RID) {}
void PhysicsServerSW::body_attach_object_instance_ID(RID, uint32_t) {}
auto PhysicsServerSW::body_get_object_instance_ID(RID) const -> uint32_t {
	return uint32_t();
}
void PhysicsServerSW::body_set_enable_continuous_collision_detection(RID, bool) {}
auto PhysicsServerSW::body_is_continuous_collision_detection_enabled(RID) const -> bool {
	return bool();
}
void PhysicsServerSW::body_set_layer_mask(RID, uint32_t) {}
auto PhysicsServerSW::body_get_layer_mask(RID, uint32_t) const -> uint32_t {
	return uint32_t();
}
void PhysicsServerSW::body_set_collision_mask(RID, uint32_t) {}
auto PhysicsServerSW::body_get_collision_mask(RID, uint32_t) const -> uint32_t {
	return uint32_t();
}
void PhysicsServerSW::body_set_user_flags(RID, uint32_t) {}
auto PhysicsServerSW::body_get_user_flags(RID, uint32_t) const -> uint32_t {
	return uint32_t();
}
void PhysicsServerSW::body_set_param(RID, BodyParameter, float) {}
auto PhysicsServerSW::body_get_param(RID, BodyParameter) const -> float {
	return float();
}
void PhysicsServerSW::body_set_state(RID, BodyState, const Variant &) {}
auto PhysicsServerSW::body_get_state(RID, BodyState) const -> Variant {
	return Variant();
}
void PhysicsServerSW::body_set_applied_force(RID, const Vector3 &) {}
auto PhysicsServerSW::body_get_applied_force(RID) const -> Vector3 {
	return Vector3();
}
void PhysicsServerSW::body_set_applied_torque(RID, const Vector3 &) {}
auto PhysicsServerSW::body_get_applied_torque(RID) const -> Vector3 {
	return Vector3();
}
void PhysicsServerSW::body_apply_impulse(RID, const Vector3 &, const Vector3 &) {}
void PhysicsServerSW::body_set_axis_velocity(RID, const Vector3 &) {}
void PhysicsServerSW::body_set_axis_lock(RID, BodyAxisLock) {}
auto PhysicsServerSW::body_get_axis_lock(RID) const -> BodyAxisLock {
	return BodyAxisLock();
}
void PhysicsServerSW::body_add_collision_exception(RID, RID) {}
void PhysicsServerSW::body_remove_collision_exception(RID, RID) {}
void PhysicsServerSW::body_get_collision_exceptions(RID, List<RID> *) {}
void PhysicsServerSW::body_set_max_contacts_reported(RID, int) {}
auto PhysicsServerSW::body_get_max_contacts_reported(RID) const -> int {
	return int();
}
void PhysicsServerSW::body_set_contacts_reported_depth_treshold(RID, float) {}
auto PhysicsServerSW::body_get_contacts_reported_depth_treshold(RID) const -> float {
	return float();
}
void PhysicsServerSW::body_set_omit_force_integration(RID, bool) {}
auto PhysicsServerSW::body_is_omitting_force_integration(RID) const -> bool {
	return bool();
}
void PhysicsServerSW::body_set_force_integration_callback(RID, Object *, const StringName &, const Variant &) {}
void PhysicsServerSW::body_set_ray_pickable(RID, bool) {}
auto PhysicsServerSW::body_is_ray_pickable(RID) const -> bool {
	return bool();
}
auto PhysicsServerSW::joint_get_type(RID) const -> JointType {
	return JointType();
}
void PhysicsServerSW::joint_set_solver_priority(RID, int) {}
auto PhysicsServerSW::joint_get_solver_priority(RID) const -> int {
	return int();
}
auto PhysicsServerSW::joint_create_pin(RID, const Vector3 &, RID, const Vector3 &) -> RID {
	return _make_rid();
}
void PhysicsServerSW::pin_joint_set_param(RID, PinJointParam, float) {}
auto PhysicsServerSW::pin_joint_get_param(RID, PinJointParam) const -> float {
	return float();
}
void PhysicsServerSW::pin_joint_set_local_A(RID, const Vector3 &) {}
auto PhysicsServerSW::pin_joint_get_local_A(RID) const -> Vector3 {
	return Vector3();
}
void PhysicsServerSW::pin_joint_set_local_B(RID, const Vector3 &) {}
auto PhysicsServerSW::pin_joint_get_local_B(RID) const -> Vector3 {
	return Vector3();
}
auto PhysicsServerSW::joint_create_hinge(RID, const Transform &, RID, const Transform &) -> RID {
	return _make_rid();
}
auto PhysicsServerSW::joint_create_hinge_simple(RID, const Vector3 &, const Vector3 &, RID, const Vector3 &, const Vector3 &) -> RID {
	return _make_rid();
}
void PhysicsServerSW::hinge_joint_set_param(RID, HingeJointParam, float) {}
auto PhysicsServerSW::hinge_joint_get_param(RID, HingeJointParam) const -> float {
	return float();
}
void PhysicsServerSW::hinge_joint_set_flag(RID, HingeJointFlag, bool) {}
auto PhysicsServerSW::hinge_joint_get_flag(RID, HingeJointFlag) const -> bool {
	return bool();
}
auto PhysicsServerSW::joint_create_slider(RID, const Transform &, RID, const Transform &) -> RID {
	return _make_rid();
}
void PhysicsServerSW::slider_joint_set_param(RID, SliderJointParam, float) {}
auto PhysicsServerSW::slider_joint_get_param(RID, SliderJointParam) const -> float {
	return float();
}
auto PhysicsServerSW::joint_create_cone_twist(RID, const Transform &, RID, const Transform &) -> RID {
	return _make_rid();
}
void PhysicsServerSW::cone_twist_joint_set_param(RID, ConeTwistJointParam, float) {}
auto PhysicsServerSW::cone_twist_joint_get_param(RID, ConeTwistJointParam) const -> float {
	return float();
}
auto PhysicsServerSW::joint_create_generic_6dof(RID, const Transform &, RID, const Transform &) -> RID {
	return _make_rid();
}
void PhysicsServerSW::generic_6dof_joint_set_param(RID, Vector3::Axis, G6DOFJointAxisParam, float) {}
auto PhysicsServerSW::generic_6dof_joint_get_param(RID, Vector3::Axis, G6DOFJointAxisParam) -> float {
	return float();
}
void PhysicsServerSW::generic_6dof_joint_set_flag(RID, Vector3::Axis, G6DOFJointAxisFlag, bool) {}
auto PhysicsServerSW::generic_6dof_joint_get_flag(RID, Vector3::Axis, G6DOFJointAxisFlag) -> bool {
	return bool();
}
void PhysicsServerSW::free(RID p_rid) {
	_free_rid(p_rid);
}
void PhysicsServerSW::set_active(bool) {}
void PhysicsServerSW::init() {}
void PhysicsServerSW::step(float) {}
void PhysicsServerSW::sync() {}
void PhysicsServerSW::flush_queries() {}
void PhysicsServerSW::finish() {
	server_report_owned_rids(rids, "PhysicsServer");
}
auto PhysicsServerSW::get_process_info(ProcessInfo) -> int {
	return int();
}
