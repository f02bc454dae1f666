/* PhysicsServerSW: the 3D physics server of this build, over the core the 2D
 * server shares (servers/physics_common/server_core.h), which owns every
 * shape, space, area, body and joint by handle from its creation to free,
 * steps the active spaces, flushes their queries and reports the stage times
 * to a profiling debugger. Here are the joints and the 3D-only settings. A
 * joint is in no space: its bodies' constraint maps lead the step to it, and
 * freeing either body frees the joint first. */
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
#include "servers/physics_common/server_core.h"
#include "servers/physics_server.h"

/* Contact pairs collected by a shape query: when full, a new pair replaces
 * the closest stored one unless it is closer still. */
struct ContactPairCollector {
	int max_pairs = 0;
	int pair_count = 0;
	Vector3 *pairs = nullptr;
};

class PhysicsServerSW;

/* What the 3D server is over the shared core, and where it differs from the
 * 2D one on purpose. */
struct PhysicsServerSWTraits {
	typedef PhysicsServer Interface;
	typedef PhysicsServerSW Server;
	typedef ShapeSW Shape;
	typedef SpaceSW Space;
	typedef AreaSW Area;
	typedef BodySW Body;
	typedef JointSW Joint;
	typedef StepSW Step;
	typedef PhysicsDirectBodyStateSW DirectBodyState;
	typedef PhysicsDirectSpaceStateSW DirectSpaceState;
	typedef PhysicsDirectSpaceState DirectSpaceStateInterface;
	typedef Vector3 Vec;
	typedef Transform Xform;
	typedef const Vector3 &TorqueArg;

	static constexpr const char *report_name = "PhysicsServer";
	static constexpr const char *profile_name = "physics";
	static const char *const elapsed_time_labels[SpaceSW::ELAPSED_TIME_MAX];

	// Every space has a static body, the other end of a joint given one body.
	static constexpr bool space_has_static_body = true;
	// A space's default area and static body go only with the space.
	static constexpr bool space_objects_go_with_space = true;
	// The records check a shape index themselves.
	static constexpr bool server_checks_shape_index = false;
	static constexpr bool mask_change_wakes_body = true;
	// Setting a body's own space again changes nothing.
	static constexpr bool same_space_is_kept = true;

	static ShapeSW *create_shape(PhysicsServer::ShapeType p_type);
	static void set_shape_bias(ShapeSW *p_shape, real_t p_bias) { p_shape->set_custom_solver_bias(p_bias); }
	static real_t get_shape_bias(const ShapeSW *p_shape) { return p_shape->get_custom_solver_bias(); }
	static bool omits_force_integration(const BodySW *p_body) { return p_body->is_omitting_force_integration(); }
};

extern template class PhysicsServerCore<PhysicsServerSWTraits>;

class PhysicsServerSW : public PhysicsServerCore<PhysicsServerSWTraits> {
	OBJ_TYPE(PhysicsServerSW, PhysicsServer);
	friend class PhysicsServerCore<PhysicsServerSWTraits>;

	// Scripts reach a space's direct state from init to the next step and
	// from each query flush to the step after it.
	bool queries_allowed = false;

	bool _queries_allowed() const { return queries_allowed; }
	void _on_init() { queries_allowed = true; }
	void _on_step() { queries_allowed = false; }
	void _on_flush() { queries_allowed = true; }

	static ShapeSW *_lookup_shape(const RID &p_shape);

	/* The checks every joint creation shares: body A owned, body B owned
	 * (an empty B is the static body of A's space) and not A. Answers B's
	 * handle, or an empty one when a check fails. */
	RID _joint_bodies(RID p_body_A, RID p_body_B, BodySW *&r_A, BodySW *&r_B) const;

public:
	static PhysicsServerSW *singletonsw;

	static void _shape_col_cbk(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);

	Vector<Vector3> space_get_contacts(RID p_space) const override;
	Transform area_get_shape_transform(RID p_area, int p_shape_idx) const override;
	Transform area_get_transform(RID p_area) const override;
	void area_set_ray_pickable(RID p_area, bool p_enable) override;
	bool area_is_ray_pickable(RID p_area) const override;
	Transform body_get_shape_transform(RID p_body, int p_shape_idx) const override;
	void body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) override;
	bool body_is_continuous_collision_detection_enabled(RID p_body) const override;
	uint32_t body_get_layer_mask(RID p_body, uint32_t p_mask) const override;
	uint32_t body_get_collision_mask(RID p_body, uint32_t p_mask) const override;
	void body_set_user_flags(RID p_body, uint32_t p_flags) override;
	uint32_t body_get_user_flags(RID p_body, uint32_t p_flags) const override;
	Vector3 body_get_applied_force(RID p_body) const override;
	Vector3 body_get_applied_torque(RID p_body) const override;
	void body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) override;
	void body_set_axis_lock(RID p_body, BodyAxisLock p_lock) override;
	BodyAxisLock body_get_axis_lock(RID p_body) const override;
	void body_set_ray_pickable(RID p_body, bool p_enable) override;
	bool body_is_ray_pickable(RID p_body) const override;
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
	void sync() override;

	PhysicsServerSW();
	~PhysicsServerSW();
};

#endif // PHYSICS_SERVER_SW_H
