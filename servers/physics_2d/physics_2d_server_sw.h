/* Physics2DServerSW: the 2D physics server of this build, over the core the
 * 3D server shares (servers/physics_common/server_core.h), which keeps every
 * shape, space, area, body and joint in one of five RID owners. This server
 * drives the frame: sync opens the window in which scripts may reach a
 * space's direct state (with the multi-threaded model, only then),
 * flush_queries delivers the callbacks the previous step raised, end_sync
 * closes the window and step advances every active space. */
#ifndef PHYSICS_2D_SERVER_SW_H
#define PHYSICS_2D_SERVER_SW_H

#include "core/rid.h"
#include "core/set.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_common/server_core.h"

class Area2DSW;
class Body2DSW;
class Joint2DSW;
class Physics2DDirectBodyStateSW;
class Physics2DDirectSpaceStateSW;
class Physics2DServerSW;
class Shape2DSW;
class Space2DSW;
class Step2DSW;

/* What the 2D server is over the shared core, and where it differs from the
 * 3D one on purpose. */
struct Physics2DServerSWTraits {
	typedef Physics2DServer Interface;
	typedef Physics2DServerSW Server;
	typedef Shape2DSW Shape;
	typedef Space2DSW Space;
	typedef Area2DSW Area;
	typedef Body2DSW Body;
	typedef Joint2DSW Joint;
	typedef Step2DSW Step;
	typedef Physics2DDirectBodyStateSW DirectBodyState;
	typedef Physics2DDirectSpaceStateSW DirectSpaceState;
	typedef Physics2DDirectSpaceState DirectSpaceStateInterface;
	typedef Vector2 Vec;
	typedef Matrix32 Xform;
	typedef real_t TorqueArg;

	static constexpr const char *report_name = "Physics2DServer";
	static constexpr const char *profile_name = "physics_2d";
	static const char *const *const elapsed_time_labels;

	// A joint given one body holds it to a point: spaces have no static body.
	static constexpr bool space_has_static_body = false;
	// A space's default area may be freed alone; the space then has none.
	static constexpr bool space_objects_go_with_space = false;
	// The server checks a shape index before the record sees it.
	static constexpr bool server_checks_shape_index = true;
	static constexpr bool mask_change_wakes_body = false;
	// Setting a body's own space again takes it out and back in.
	static constexpr bool same_space_is_kept = false;

	static Shape2DSW *create_shape(Physics2DServer::ShapeType p_type);
	static void set_shape_bias(Shape2DSW *p_shape, real_t p_bias);
	static real_t get_shape_bias(const Shape2DSW *p_shape);
	static bool omits_force_integration(const Body2DSW *p_body);
};

extern template class PhysicsServerCore<Physics2DServerSWTraits>;

class Physics2DServerSW : public PhysicsServerCore<Physics2DServerSWTraits> {
	OBJ_TYPE(Physics2DServerSW, Physics2DServer);
	friend class PhysicsServerCore<Physics2DServerSWTraits>;

	bool doing_sync = false;
	bool using_threads = false;

	// With the multi-threaded model scripts reach a space only inside the
	// sync window; with any model, never while its step runs.
	bool _queries_allowed() const { return !using_threads || doing_sync; }
	void _on_init() { doing_sync = false; }
	void _on_step() { doing_sync = false; }
	void _on_flush() {}

	static Body2DSW *_lookup_body(const RID &p_rid);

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

	// The spaces look their shapes up here.
	using PhysicsServerCore::area_owner;
	using PhysicsServerCore::body_owner;
	using PhysicsServerCore::joint_owner;
	using PhysicsServerCore::shape_owner;
	using PhysicsServerCore::space_owner;

	bool shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) override;
	Vector<Vector2> space_get_contacts(RID p_space) const override;
	Matrix32 area_get_shape_transform(RID p_area, int p_shape_idx) const override;
	Matrix32 area_get_transform(RID p_area) const override;
	void area_set_pickable(RID p_area, bool p_pickable) override;
	void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override;
	Matrix32 body_get_shape_transform(RID p_body, int p_shape_idx) const override;
	Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override;
	void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override;
	CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override;
	uint32_t body_get_layer_mask(RID p_body) const override;
	uint32_t body_get_collision_mask(RID p_body) const override;
	Vector2 body_get_applied_force(RID p_body) const override;
	real_t body_get_applied_torque(RID p_body) const override;
	void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) override;
	void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override;
	void body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) override;
	Vector2 body_get_one_way_collision_direction(RID p_body) const override;
	void body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) override;
	float body_get_one_way_collision_max_depth(RID p_body) const override;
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
	void sync() override;
	void end_sync() override;

	static Physics2DServerSW *singletonsw;

	Physics2DServerSW();
	~Physics2DServerSW();
};

#endif // PHYSICS_2D_SERVER_SW_H
