/* The 2D physics server: handles only, nothing simulated. */
#include "servers/physics_2d/physics_2d_server_sw.h"

#include "servers/server_rids.h"

char Physics2DServerSW::rid_tag = 0;

Physics2DServerSW::Physics2DServerSW() {
}

Physics2DServerSW::~Physics2DServerSW() {
}

auto Physics2DServerSW::shape_create(ShapeType) -> RID {
	return _make_rid();
}
void Physics2DServerSW::shape_set_data(RID, const Variant &) {}
void Physics2DServerSW::shape_set_custom_solver_bias(RID, real_t) {}
auto Physics2DServerSW::shape_get_type(RID) const -> ShapeType {
	return ShapeType();
}
auto Physics2DServerSW::shape_get_data(RID) const -> Variant {
	return Variant();
}
auto Physics2DServerSW::shape_get_custom_solver_bias(RID) const -> real_t {
	return real_t();
}
auto Physics2DServerSW::shape_collide(RID, const Matrix32 &, const Vector2 &, RID, const Matrix32 &, const Vector2 &, Vector2 *, int, int &) -> bool {
	return bool();
}
auto Physics2DServerSW::space_create() -> RID {
	return _make_rid();
}
void Physics2DServerSW::space_set_active(RID, bool) {}
auto Physics2DServerSW::space_is_active(RID) const -> bool {
	return bool();
}
void Physics2DServerSW::space_set_param(RID, SpaceParameter, real_t) {}
auto Physics2DServerSW::space_get_param(RID, SpaceParameter) const -> real_t {
	return real_t();
}
auto Physics2DServerSW::space_get_direct_state(RID) -> Physics2DDirectSpaceState * {
	return nullptr;
}
void Physics2DServerSW::space_set_debug_contacts(RID, int) {}
auto Physics2DServerSW::space_get_contacts(RID) const -> Vector<Vector2> {
	return Vector<Vector2>();
}
auto Physics2DServerSW::space_get_contact_count(RID) const -> int {
	return int();
}
auto Physics2DServerSW::area_create() -> RID {
	return _make_rid();
}
void Physics2DServerSW::area_set_space(RID, RID) {}
auto Physics2DServerSW::area_get_space(RID) const -> RID {
	return RID();
}
void Physics2DServerSW::area_set_space_override_mode(RID, AreaSpaceOverrideMode) {}
auto Physics2DServerSW::area_get_space_override_mode(RID) const -> AreaSpaceOverrideMode {
	return AreaSpaceOverrideMode();
}
void Physics2DServerSW::area_add_shape(RID, RID, const Matrix32 &) {}
void Physics2DServerSW::area_set_shape(RID, int, RID) {}
void Physics2DServerSW::area_set_shape_transform(RID, int, const Matrix32 &) {}
auto Physics2DServerSW::area_get_shape_count(RID) const -> int {
	return int();
}
auto Physics2DServerSW::area_get_shape(RID, int) const -> RID {
	return RID();
}
auto Physics2DServerSW::area_get_shape_transform(RID, int) const -> Matrix32 {
	return Matrix32();
}
void Physics2DServerSW::area_remove_shape(RID, int) {}
void Physics2DServerSW::area_clear_shapes(RID) {}
void Physics2DServerSW::area_attach_object_instance_ID(RID, uint32_t) {}
auto Physics2DServerSW::area_get_object_instance_ID(RID) const -> uint32_t {
	return uint32_t();
}
void Physics2DServerSW::area_set_param(RID, AreaParameter, const Variant &) {}
void Physics2DServerSW::area_set_transform(RID, const Matrix32 &) {}
auto Physics2DServerSW::area_get_param(RID, AreaParameter) const -> Variant {
	return Variant();
}
auto Physics2DServerSW::area_get_transform(RID) const -> Matrix32 {
	return Matrix32();
}
void Physics2DServerSW::area_set_collision_mask(RID, uint32_t) {}
void Physics2DServerSW::area_set_layer_mask(RID, uint32_t) {}
void Physics2DServerSW::area_set_monitorable(RID, bool) {}
void Physics2DServerSW::area_set_pickable(RID, bool) {}
void Physics2DServerSW::area_set_monitor_callback(RID, Object *, const StringName &) {}
void Physics2DServerSW::area_set_area_monitor_callback(RID, Object *, const StringName &) {}
auto Physics2DServerSW::body_create(BodyMode, bool) -> RID {
	return _make_rid();
}
void Physics2DServerSW::body_set_space(RID, RID) {}
auto Physics2DServerSW::body_get_space(RID) const -> RID {
	return RID();
}
void Physics2DServerSW::body_set_mode(RID, BodyMode) {}
auto Physics2DServerSW::body_get_mode(RID) const -> BodyMode {
	return BodyMode();
}
void Physics2DServerSW::body_add_shape(RID, RID, const Matrix32 &) {}
void Physics2DServerSW::body_set_shape(RID, int, RID) {}
void Physics2DServerSW::body_set_shape_transform(RID, int, const Matrix32 &) {}
void Physics2DServerSW::body_set_shape_metadata(RID, int, const Variant &) {}
auto Physics2DServerSW::body_get_shape_count(RID) const -> int {
	return int();
}
auto Physics2DServerSW::body_get_shape(RID, int) const -> RID {
	return RID();
}
auto Physics2DServerSW::body_get_shape_transform(RID, int) const -> Matrix32 {
	return Matrix32();
}
auto Physics2DServerSW::body_get_shape_metadata(RID, int) const -> Variant {
	return Variant();
}
void Physics2DServerSW::body_set_shape_as_trigger(RID, int, bool) {}
auto Physics2DServerSW::body_is_shape_set_as_trigger(RID, int) const -> bool {
	return bool();
}
void Physics2DServerSW::body_remove_shape(RID, int) {}
void Physics2DServerSW::body_clear_shapes(RID) {}
void Physics2DServerSW::body_attach_object_instance_ID(RID, uint32_t) {}
auto Physics2DServerSW::body_get_object_instance_ID(RID) const -> uint32_t {
	return uint32_t();
}
void Physics2DServerSW::body_set_continuous_collision_detection_mode(RID, CCDMode) {}
auto Physics2DServerSW::body_get_continuous_collision_detection_mode(RID) const -> CCDMode {
	return CCDMode();
}
void Physics2DServerSW::body_set_layer_mask(RID, uint32_t) {}
auto Physics2DServerSW::body_get_layer_mask(RID) const -> uint32_t {
	return uint32_t();
}
void Physics2DServerSW::body_set_collision_mask(RID, uint32_t) {}
auto Physics2DServerSW::body_get_collision_mask(RID) const -> uint32_t {
	return uint32_t();
}
void Physics2DServerSW::body_set_param(RID, BodyParameter, real_t) {}
auto Physics2DServerSW::body_get_param(RID, BodyParameter) const -> real_t {
	return real_t();
}
void Physics2DServerSW::body_set_state(RID, BodyState, const Variant &) {}
auto Physics2DServerSW::body_get_state(RID, BodyState) const -> Variant {
	return Variant();
}
void Physics2DServerSW::body_set_applied_force(RID, const Vector2 &) {}
auto Physics2DServerSW::body_get_applied_force(RID) const -> Vector2 {
	return Vector2();
}
void Physics2DServerSW::body_set_applied_torque(RID, real_t) {}
auto Physics2DServerSW::body_get_applied_torque(RID) const -> real_t {
	return real_t();
}
void Physics2DServerSW::body_add_force(RID, const Vector2 &, const Vector2 &) {}
void Physics2DServerSW::body_apply_impulse(RID, const Vector2 &, const Vector2 &) {}
void Physics2DServerSW::body_set_axis_velocity(RID, const Vector2 &) {}
void Physics2DServerSW::body_add_collision_exception(RID, RID) {}
void Physics2DServerSW::body_remove_collision_exception(RID, RID) {}
void Physics2DServerSW::body_get_collision_exceptions(RID, List<RID> *) {}
void Physics2DServerSW::body_set_max_contacts_reported(RID, int) {}
auto Physics2DServerSW::body_get_max_contacts_reported(RID) const -> int {
	return int();
}
void Physics2DServerSW::body_set_one_way_collision_direction(RID, const Vector2 &) {}
auto Physics2DServerSW::body_get_one_way_collision_direction(RID) const -> Vector2 {
	return Vector2();
}
void Physics2DServerSW::body_set_one_way_collision_max_depth(RID, float) {}
auto Physics2DServerSW::body_get_one_way_collision_max_depth(RID) const -> float {
	return float();
}
void Physics2DServerSW::body_set_contacts_reported_depth_treshold(RID, float) {}
auto Physics2DServerSW::body_get_contacts_reported_depth_treshold(RID) const -> float {
	return float();
}
void Physics2DServerSW::body_set_omit_force_integration(RID, bool) {}
auto Physics2DServerSW::body_is_omitting_force_integration(RID) const -> bool {
	return bool();
}
void Physics2DServerSW::body_set_force_integration_callback(RID, Object *, const StringName &, const Variant &) {}
auto Physics2DServerSW::body_collide_shape(RID, int, RID, const Matrix32 &, const Vector2 &, Vector2 *, int, int &) -> bool {
	return bool();
}
void Physics2DServerSW::body_set_pickable(RID, bool) {}
auto Physics2DServerSW::body_test_motion(RID, const Matrix32 &, const Vector2 &, float, MotionResult *) -> bool {
	return bool();
}
void Physics2DServerSW::joint_set_param(RID, JointParam, real_t) {}
auto Physics2DServerSW::joint_get_param(RID, JointParam) const -> real_t {
	return real_t();
}
auto Physics2DServerSW::pin_joint_create(const Vector2 &, RID, RID) -> RID {
	return _make_rid();
}
auto Physics2DServerSW::groove_joint_create(const Vector2 &, const Vector2 &, const Vector2 &, RID, RID) -> RID {
	return _make_rid();
}
auto Physics2DServerSW::damped_spring_joint_create(const Vector2 &, const Vector2 &, RID, RID) -> RID {
	return _make_rid();
}
void Physics2DServerSW::pin_joint_set_param(RID, PinJointParam, real_t) {}
auto Physics2DServerSW::pin_joint_get_param(RID, PinJointParam) const -> real_t {
	return real_t();
}
void Physics2DServerSW::damped_string_joint_set_param(RID, DampedStringParam, real_t) {}
auto Physics2DServerSW::damped_string_joint_get_param(RID, DampedStringParam) const -> real_t {
	return real_t();
}
auto Physics2DServerSW::joint_get_type(RID) const -> JointType {
	return JointType();
}
void Physics2DServerSW::free(RID p_rid) {
	_free_rid(p_rid);
}
void Physics2DServerSW::set_active(bool) {}
void Physics2DServerSW::init() {}
void Physics2DServerSW::step(float) {}
void Physics2DServerSW::sync() {}
void Physics2DServerSW::flush_queries() {}
void Physics2DServerSW::end_sync() {}
void Physics2DServerSW::finish() {
	server_report_owned_rids(rids, "Physics2DServer");
}
auto Physics2DServerSW::get_process_info(ProcessInfo) -> int {
	return int();
}
