/* PhysicsServerSW: the 3D physics server of this build. It owns every
 * shape, space, area, body and joint by handle from its creation to free,
 * steps the active spaces with one step object, flushes their queries
 * (state and monitor callbacks) and reports the stage times to a profiling
 * debugger. A joint is in no space: its bodies' constraint maps lead the
 * step to it, and freeing either body frees the joint first. */
#ifndef PHYSICS_SERVER_SW_H
#define PHYSICS_SERVER_SW_H

#include "core/rid.h"
#include "core/set.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/joints/joint_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics/step_sw.h"
#include "servers/physics_server.h"

/* Contact pairs collected by a shape query: when full, a new pair replaces
 * the closest stored one unless it is closer still. */
struct ContactPairCollector {
	int max_pairs = 0;
	int pair_count = 0;
	Vector3 *pairs = nullptr;
};

class PhysicsServerSW : public PhysicsServer {
	OBJ_TYPE(PhysicsServerSW, PhysicsServer);

	bool active = true;
	int iterations = 0;
	bool queries_allowed = false;

	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;

	StepSW *step_solver = nullptr;
	Set<SpaceSW *> active_spaces;

	PhysicsDirectBodyStateSW *direct_body_state = nullptr;

	mutable RID_Owner<ShapeSW> shape_owner;
	mutable RID_Owner<SpaceSW> space_owner;
	mutable RID_Owner<AreaSW> area_owner;
	mutable RID_Owner<BodySW> body_owner;
	mutable RID_Owner<JointSW> joint_owner;

	// Query objects of freed spaces: a caller may still hold one, so it
	// stays, answering nothing, until the server goes.
	Vector<PhysicsDirectSpaceStateSW *> retired_space_states;

	static ShapeSW *_lookup_shape(const RID &p_shape);

	/* The checks every joint creation shares: body A owned, body B owned
	 * (an empty B is the static body of A's space) and not A. Answers B's
	 * handle, or an empty one when a check fails. */
	RID _joint_bodies(RID p_body_A, RID p_body_B, BodySW *&r_A, BodySW *&r_B) const;
	RID _register_joint(JointSW *p_joint);

public:
	static PhysicsServerSW *singletonsw;

	static void _shape_col_cbk(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);

	RID shape_create(ShapeType p_shape) override;
	void shape_set_data(RID p_shape, const Variant &p_data) override;
	void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override;
	ShapeType shape_get_type(RID p_shape) const override;
	Variant shape_get_data(RID p_shape) const override;
	real_t shape_get_custom_solver_bias(RID p_shape) const override;
	RID space_create() override;
	void space_set_active(RID p_space, bool p_active) override;
	bool space_is_active(RID p_space) const override;
	void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override;
	real_t space_get_param(RID p_space, SpaceParameter p_param) const override;
	PhysicsDirectSpaceState *space_get_direct_state(RID p_space) override;
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override;
	Vector<Vector3> space_get_contacts(RID p_space) const override;
	int space_get_contact_count(RID p_space) const override;
	RID area_create() override;
	void area_set_space(RID p_area, RID p_space) override;
	RID area_get_space(RID p_area) const override;
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override;
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override;
	void area_add_shape(RID p_area, RID p_shape, const Transform &p_transform = Transform()) override;
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override;
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) override;
	int area_get_shape_count(RID p_area) const override;
	RID area_get_shape(RID p_area, int p_shape_idx) const override;
	Transform area_get_shape_transform(RID p_area, int p_shape_idx) const override;
	void area_remove_shape(RID p_area, int p_shape_idx) override;
	void area_clear_shapes(RID p_area) override;
	void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) override;
	uint32_t area_get_object_instance_ID(RID p_area) const override;
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override;
	void area_set_transform(RID p_area, const Transform &p_transform) override;
	Variant area_get_param(RID p_area, AreaParameter p_param) const override;
	Transform area_get_transform(RID p_area) const override;
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override;
	void area_set_layer_mask(RID p_area, uint32_t p_mask) override;
	void area_set_monitorable(RID p_area, bool p_monitorable) override;
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_ray_pickable(RID p_area, bool p_enable) override;
	bool area_is_ray_pickable(RID p_area) const override;
	RID body_create(BodyMode p_mode = BODY_MODE_RIGID, bool p_init_sleeping = false) override;
	void body_set_space(RID p_body, RID p_space) override;
	RID body_get_space(RID p_body) const override;
	void body_set_mode(RID p_body, BodyMode p_mode) override;
	BodyMode body_get_mode(RID p_body) const override;
	void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform = Transform()) override;
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override;
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) override;
	int body_get_shape_count(RID p_body) const override;
	RID body_get_shape(RID p_body, int p_shape_idx) const override;
	Transform body_get_shape_transform(RID p_body, int p_shape_idx) const override;
	void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override;
	bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override;
	void body_remove_shape(RID p_body, int p_shape_idx) override;
	void body_clear_shapes(RID p_body) override;
	void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override;
	uint32_t body_get_object_instance_ID(RID p_body) const override;
	void body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) override;
	bool body_is_continuous_collision_detection_enabled(RID p_body) const override;
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override;
	uint32_t body_get_layer_mask(RID p_body, uint32_t p_mask) const override;
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override;
	uint32_t body_get_collision_mask(RID p_body, uint32_t p_mask) const override;
	void body_set_user_flags(RID p_body, uint32_t p_flags) override;
	uint32_t body_get_user_flags(RID p_body, uint32_t p_flags) const override;
	void body_set_param(RID p_body, BodyParameter p_param, float p_value) override;
	float body_get_param(RID p_body, BodyParameter p_param) const override;
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override;
	Variant body_get_state(RID p_body, BodyState p_state) const override;
	void body_set_applied_force(RID p_body, const Vector3 &p_force) override;
	Vector3 body_get_applied_force(RID p_body) const override;
	void body_set_applied_torque(RID p_body, const Vector3 &p_torque) override;
	Vector3 body_get_applied_torque(RID p_body) const override;
	void body_apply_impulse(RID p_body, const Vector3 &p_pos, const Vector3 &p_impulse) override;
	void body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) override;
	void body_set_axis_lock(RID p_body, BodyAxisLock p_lock) override;
	BodyAxisLock body_get_axis_lock(RID p_body) const override;
	void body_add_collision_exception(RID p_body, RID p_body_b) override;
	void body_remove_collision_exception(RID p_body, RID p_body_b) override;
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override;
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override;
	int body_get_max_contacts_reported(RID p_body) const override;
	void body_set_contacts_reported_depth_treshold(RID p_body, float p_treshold) override;
	float body_get_contacts_reported_depth_treshold(RID p_body) const override;
	void body_set_omit_force_integration(RID p_body, bool p_omit) override;
	bool body_is_omitting_force_integration(RID p_body) const override;
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata = Variant()) override;
	void body_set_ray_pickable(RID p_body, bool p_enable) override;
	bool body_is_ray_pickable(RID p_body) const override;
	JointType joint_get_type(RID p_joint) const override;
	void joint_set_solver_priority(RID p_joint, int p_priority) override;
	int joint_get_solver_priority(RID p_joint) const override;
	RID joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) override;
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) override;
	float pin_joint_get_param(RID p_joint, PinJointParam p_param) const override;
	void pin_joint_set_local_A(RID p_joint, const Vector3 &p_A) override;
	Vector3 pin_joint_get_local_A(RID p_joint) const override;
	void pin_joint_set_local_B(RID p_joint, const Vector3 &p_B) override;
	Vector3 pin_joint_get_local_B(RID p_joint) const override;
	RID joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) override;
	RID joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) override;
	void hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) override;
	float hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const override;
	void hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) override;
	bool hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const override;
	RID joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override;
	void slider_joint_set_param(RID p_joint, SliderJointParam p_param, float p_value) override;
	float slider_joint_get_param(RID p_joint, SliderJointParam p_param) const override;
	RID joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override;
	void cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, float p_value) override;
	float cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const override;
	RID joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override;
	void generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, float p_value) override;
	float generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) override;
	void generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) override;
	bool generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) override;
	void free(RID p_rid) override;
	void set_active(bool p_active) override;
	void init() override;
	void step(float p_step) override;
	void sync() override;
	void flush_queries() override;
	void finish() override;
	int get_process_info(ProcessInfo p_info) override;

	PhysicsServerSW();
	~PhysicsServerSW();
};

#endif // PHYSICS_SERVER_SW_H
