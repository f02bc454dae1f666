/* Physics2DServerSW: the 2D physics server of this build. It owns its spaces
 * and drives the frame: sync opens the window in which scripts may reach a
 * space's direct state (with the multi-threaded model, only then),
 * flush_queries delivers the callbacks the previous step raised, end_sync
 * closes the window and step advances every active space. Every shape,
 * space, area, body and joint is a record in one of five RID owners; an
 * operation resolves its RID there, checks its arguments and forwards to
 * the record. free unlinks a record from everything that points at it
 * before it goes. */
#ifndef PHYSICS_2D_SERVER_SW_H
#define PHYSICS_2D_SERVER_SW_H

#include "core/rid.h"
#include "core/set.h"
#include "servers/physics_2d_server.h"

class Area2DSW;
class Body2DSW;
class Joint2DSW;
class Physics2DDirectBodyStateSW;
class Shape2DSW;
class Space2DSW;
class Step2DSW;

class Physics2DServerSW : public Physics2DServer {
	OBJ_TYPE(Physics2DServerSW, Physics2DServer);

	bool active = true;
	int iterations = 0;
	bool doing_sync = false;
	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;
	bool using_threads = false;

	Set<Space2DSW *> active_spaces;

	Step2DSW *step_solver = nullptr;
	Physics2DDirectBodyStateSW *direct_body_state = nullptr;

	static Body2DSW *_lookup_body(const RID &p_rid);
	/* An area RID, or a space RID standing for the space's default area. */
	Area2DSW *_get_area_or_default(RID p_area) const;
	RID _register_joint(Joint2DSW *p_joint);

public:
	/* The state of one collection of contact pairs: pair i is stored as the
	 * point on the first shape at 2i and the point on the second at 2i+1.
	 * A non-zero valid_dir accepts only pairs separated along it by at most
	 * valid_depth (one-way collision). A full collector keeps the deepest. */
	struct ContactCollector {
		Vector2 valid_dir;
		real_t valid_depth = 0;
		int max_pairs = 0;
		int pair_count = 0;
		Vector2 *results = nullptr;
	};
	static void _shape_col_cbk(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);

	mutable RID_Owner<Shape2DSW> shape_owner;
	mutable RID_Owner<Space2DSW> space_owner;
	mutable RID_Owner<Area2DSW> area_owner;
	mutable RID_Owner<Body2DSW> body_owner;
	mutable RID_Owner<Joint2DSW> joint_owner;

	RID shape_create(ShapeType p_shape) override;
	void shape_set_data(RID p_shape, const Variant &p_data) override;
	void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override;
	ShapeType shape_get_type(RID p_shape) const override;
	Variant shape_get_data(RID p_shape) const override;
	real_t shape_get_custom_solver_bias(RID p_shape) const override;
	bool shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) override;
	RID space_create() override;
	void space_set_active(RID p_space, bool p_active) override;
	bool space_is_active(RID p_space) const override;
	void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override;
	real_t space_get_param(RID p_space, SpaceParameter p_param) const override;
	Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override;
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override;
	Vector<Vector2> space_get_contacts(RID p_space) const override;
	int space_get_contact_count(RID p_space) const override;
	RID area_create() override;
	void area_set_space(RID p_area, RID p_space) override;
	RID area_get_space(RID p_area) const override;
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override;
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override;
	void area_add_shape(RID p_area, RID p_shape, const Matrix32 &p_transform = Matrix32()) override;
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override;
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Matrix32 &p_transform) override;
	int area_get_shape_count(RID p_area) const override;
	RID area_get_shape(RID p_area, int p_shape_idx) const override;
	Matrix32 area_get_shape_transform(RID p_area, int p_shape_idx) const override;
	void area_remove_shape(RID p_area, int p_shape_idx) override;
	void area_clear_shapes(RID p_area) override;
	void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) override;
	uint32_t area_get_object_instance_ID(RID p_area) const override;
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override;
	void area_set_transform(RID p_area, const Matrix32 &p_transform) override;
	Variant area_get_param(RID p_area, AreaParameter p_param) const override;
	Matrix32 area_get_transform(RID p_area) const override;
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override;
	void area_set_layer_mask(RID p_area, uint32_t p_mask) override;
	void area_set_monitorable(RID p_area, bool p_monitorable) override;
	void area_set_pickable(RID p_area, bool p_pickable) override;
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	RID body_create(BodyMode p_mode = BODY_MODE_RIGID, bool p_init_sleeping = false) override;
	void body_set_space(RID p_body, RID p_space) override;
	RID body_get_space(RID p_body) const override;
	void body_set_mode(RID p_body, BodyMode p_mode) override;
	BodyMode body_get_mode(RID p_body) const override;
	void body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform = Matrix32()) override;
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override;
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Matrix32 &p_transform) override;
	void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override;
	int body_get_shape_count(RID p_body) const override;
	RID body_get_shape(RID p_body, int p_shape_idx) const override;
	Matrix32 body_get_shape_transform(RID p_body, int p_shape_idx) const override;
	Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override;
	void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override;
	bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override;
	void body_remove_shape(RID p_body, int p_shape_idx) override;
	void body_clear_shapes(RID p_body) override;
	void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override;
	uint32_t body_get_object_instance_ID(RID p_body) const override;
	void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override;
	CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override;
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override;
	uint32_t body_get_layer_mask(RID p_body) const override;
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override;
	uint32_t body_get_collision_mask(RID p_body) const override;
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override;
	real_t body_get_param(RID p_body, BodyParameter p_param) const override;
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override;
	Variant body_get_state(RID p_body, BodyState p_state) const override;
	void body_set_applied_force(RID p_body, const Vector2 &p_force) override;
	Vector2 body_get_applied_force(RID p_body) const override;
	void body_set_applied_torque(RID p_body, real_t p_torque) override;
	real_t body_get_applied_torque(RID p_body) const override;
	void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) override;
	void body_apply_impulse(RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse) override;
	void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override;
	void body_add_collision_exception(RID p_body, RID p_body_b) override;
	void body_remove_collision_exception(RID p_body, RID p_body_b) override;
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override;
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override;
	int body_get_max_contacts_reported(RID p_body) const override;
	void body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) override;
	Vector2 body_get_one_way_collision_direction(RID p_body) const override;
	void body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) override;
	float body_get_one_way_collision_max_depth(RID p_body) const override;
	void body_set_contacts_reported_depth_treshold(RID p_body, float p_treshold) override;
	float body_get_contacts_reported_depth_treshold(RID p_body) const override;
	void body_set_omit_force_integration(RID p_body, bool p_omit) override;
	bool body_is_omitting_force_integration(RID p_body) const override;
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata = Variant()) override;
	bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) override;
	void body_set_pickable(RID p_body, bool p_pickable) override;
	bool body_test_motion(RID p_body, const Matrix32 &p_from, const Vector2 &p_motion, float p_margin, MotionResult *r_result) override;
	void joint_set_param(RID p_joint, JointParam p_param, real_t p_value) override;
	real_t joint_get_param(RID p_joint, JointParam p_param) const override;
	RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b = RID()) override;
	RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a = RID(), RID p_body_b = RID()) override;
	RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b = RID()) override;
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) override;
	real_t pin_joint_get_param(RID p_joint, PinJointParam p_param) const override;
	void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) override;
	real_t damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const override;
	JointType joint_get_type(RID p_joint) const override;
	void free(RID p_rid) override;
	void set_active(bool p_active) override;
	void init() override;
	void step(float p_step) override;
	void sync() override;
	void flush_queries() override;
	void end_sync() override;
	void finish() override;
	int get_process_info(ProcessInfo p_info) override;

	static Physics2DServerSW *singletonsw;

	Physics2DServerSW();
	~Physics2DServerSW();
};

#endif // PHYSICS_2D_SERVER_SW_H
