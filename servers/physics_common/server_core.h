/* PhysicsServerCore: the tables and the frame of the 2D and 3D physics
 * servers, written once over a dimension traits struct T. T names the
 * interface implemented (Interface), the server deriving from the core
 * (Server), the records (Shape, Space, Area, Body, Joint), the step, the
 * direct states and the vector, transform and torque argument types (Vec,
 * Xform, TorqueArg); every difference between the two servers kept on
 * purpose is a named member of T. The core owns each record by RID from its
 * creation to free; an operation resolves its RID, checks its arguments and
 * forwards to the record. The getters whose reports spell a vector or
 * transform type stay with each server. The bodies are in
 * server_core_impl.h, instantiated once by each server's source. Beside the
 * core: the contact pair store both servers' shape queries fill. */
#ifndef PHYSICS_SERVER_CORE_H
#define PHYSICS_SERVER_CORE_H

#include "core/list.h"
#include "core/rid.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/physics_common.h"

// Deeper than any contact pair: the first one looked at replaces it.
constexpr double PHYSICS_CONTACT_NO_DEPTH_YET = 1e20;

/* Stores the contact pair (p_A, p_B) among the r_count of at most p_max
 * pairs at p_pairs, pair i as its point on the first shape at 2i and on the
 * second at 2i+1: while there is room it is added; when full it replaces the
 * shallowest stored pair unless it is shallower still. */
template <class V>
void physics_store_contact_pair(V *p_pairs, int p_max, int &r_count, const V &p_A, const V &p_B) {
	if (p_max == 0)
		return;
	if (r_count < p_max) {
		p_pairs[r_count * 2 + 0] = p_A;
		p_pairs[r_count * 2 + 1] = p_B;
		r_count++;
		return;
	}
	real_t min_depth = PHYSICS_CONTACT_NO_DEPTH_YET;
	int min_depth_idx = 0;
	for (int i = 0; i < r_count; i++) {
		real_t d = p_pairs[i * 2 + 0].distance_squared_to(p_pairs[i * 2 + 1]);
		if (d < min_depth) {
			min_depth = d;
			min_depth_idx = i;
		}
	}
	if (min_depth > p_A.distance_squared_to(p_B))
		return;
	p_pairs[min_depth_idx * 2 + 0] = p_A;
	p_pairs[min_depth_idx * 2 + 1] = p_B;
}

template <class T>
class PhysicsServerCore : public T::Interface {
public:
	using Interface = typename T::Interface;
	using Server = typename T::Server;
	using Shape = typename T::Shape;
	using Space = typename T::Space;
	using Area = typename T::Area;
	using Body = typename T::Body;
	using Joint = typename T::Joint;
	using Step = typename T::Step;
	using DirectBodyState = typename T::DirectBodyState;
	using DirectSpaceState = typename T::DirectSpaceState;
	using Vec = typename T::Vec;
	using Xform = typename T::Xform;
	using TorqueArg = typename T::TorqueArg;
	using DirectSpaceStateInterface = typename T::DirectSpaceStateInterface;

	using typename Interface::AreaParameter;
	using typename Interface::AreaSpaceOverrideMode;
	using typename Interface::BodyMode;
	using typename Interface::BodyParameter;
	using typename Interface::BodyState;
	using typename Interface::JointType;
	using typename Interface::ProcessInfo;
	using typename Interface::ShapeType;
	using typename Interface::SpaceParameter;

	using Interface::AREA_PARAM_PRIORITY;
	using Interface::AREA_SPACE_OVERRIDE_DISABLED;
	using Interface::BODY_MODE_RIGID;
	using Interface::BODY_MODE_STATIC;
	using Interface::BODY_STATE_SLEEPING;
	using Interface::INFO_ACTIVE_OBJECTS;
	using Interface::INFO_COLLISION_PAIRS;
	using Interface::INFO_ISLAND_COUNT;
	using Interface::JOINT_PIN;
	using Interface::SHAPE_CUSTOM;

protected:
	bool active = true;
	int iterations = 0;

	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;

	Step *step_solver = nullptr;
	Set<Space *> active_spaces;

	DirectBodyState *direct_body_state = nullptr;

	mutable RID_Owner<Shape> shape_owner;
	mutable RID_Owner<Space> space_owner;
	mutable RID_Owner<Area> area_owner;
	mutable RID_Owner<Body> body_owner;
	mutable RID_Owner<Joint> joint_owner;

	Server *server() { return static_cast<Server *>(this); }
	const Server *server() const { return static_cast<const Server *>(this); }

	/* An area RID, or a space RID standing for the space's default area. */
	Area *_area_or_default(RID p_rid) const;
	RID _register_joint(Joint *p_joint);
	/* Whether p_rid is one of the objects a space holds by pointer (its
	 * default area, its static global body). */
	static bool held_by_a_space(RID_Owner<Space> &p_spaces, RID p_rid);
	/* Frees what the callers left behind (finish tells of it in verbose
	 * mode): the spaces with their own objects first, then the other
	 * objects, then the shapes they used. The server's destructor calls it. */
	void _free_owned();

	~PhysicsServerCore();

public:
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
	DirectSpaceStateInterface *space_get_direct_state(RID p_space) override;
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override;
	int space_get_contact_count(RID p_space) const override;

	RID area_create() override;
	void area_set_space(RID p_area, RID p_space) override;
	RID area_get_space(RID p_area) const override;
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override;
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override;
	void area_add_shape(RID p_area, RID p_shape, const Xform &p_transform = Xform()) override;
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override;
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Xform &p_transform) override;
	int area_get_shape_count(RID p_area) const override;
	RID area_get_shape(RID p_area, int p_shape_idx) const override;
	void area_remove_shape(RID p_area, int p_shape_idx) override;
	void area_clear_shapes(RID p_area) override;
	void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) override;
	uint32_t area_get_object_instance_ID(RID p_area) const override;
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override;
	void area_set_transform(RID p_area, const Xform &p_transform) override;
	Variant area_get_param(RID p_area, AreaParameter p_param) const override;
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override;
	void area_set_layer_mask(RID p_area, uint32_t p_mask) override;
	void area_set_monitorable(RID p_area, bool p_monitorable) override;
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;

	RID body_create(BodyMode p_mode = BODY_MODE_RIGID, bool p_init_sleeping = false) override;
	void body_set_space(RID p_body, RID p_space) override;
	RID body_get_space(RID p_body) const override;
	void body_set_mode(RID p_body, BodyMode p_mode) override;
	BodyMode body_get_mode(RID p_body) const override;
	void body_add_shape(RID p_body, RID p_shape, const Xform &p_transform = Xform()) override;
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override;
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Xform &p_transform) override;
	int body_get_shape_count(RID p_body) const override;
	RID body_get_shape(RID p_body, int p_shape_idx) const override;
	void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override;
	bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override;
	void body_remove_shape(RID p_body, int p_shape_idx) override;
	void body_clear_shapes(RID p_body) override;
	void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override;
	uint32_t body_get_object_instance_ID(RID p_body) const override;
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override;
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override;
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override;
	real_t body_get_param(RID p_body, BodyParameter p_param) const override;
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override;
	Variant body_get_state(RID p_body, BodyState p_state) const override;
	void body_set_applied_force(RID p_body, const Vec &p_force) override;
	void body_set_applied_torque(RID p_body, TorqueArg p_torque) override;
	void body_apply_impulse(RID p_body, const Vec &p_pos, const Vec &p_impulse) override;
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

	JointType joint_get_type(RID p_joint) const override;

	void free(RID p_rid) override;
	void set_active(bool p_active) override;
	void init() override;
	void step(float p_step) override;
	void flush_queries() override;
	void finish() override;
	int get_process_info(ProcessInfo p_info) override;
};

#endif // PHYSICS_SERVER_CORE_H
