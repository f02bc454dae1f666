/* The 3D physics server: the five tables, the frame entry points, free, and
 * the shape, space, body, area and joint operations. */
#include "servers/physics/physics_server_sw.h"

#include "core/os/os.h"
#include "core/script_debugger.h"
#include "servers/physics/broad_phase_octree.h"
#include "servers/physics/joints/cone_twist_joint_sw.h"
#include "servers/physics/joints/generic_6dof_joint_sw.h"
#include "servers/physics/joints/hinge_joint_sw.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "servers/physics/joints/slider_joint_sw.h"
#include "servers/server_rids.h"

// Deeper than any contact pair: the first one stored replaces it.
static constexpr double NO_DEPTH_YET = 1e20;

PhysicsServerSW *PhysicsServerSW::singletonsw = nullptr;

ShapeSW *PhysicsServerSW::_lookup_shape(const RID &p_shape) {
	ERR_FAIL_COND_V(!singletonsw, nullptr);
	return singletonsw->shape_owner.get(p_shape);
}

PhysicsServerSW::PhysicsServerSW() {
	singletonsw = this;
	BroadPhaseSW::create_func = BroadPhaseOctree::_create;
	SpaceSW::shape_lookup = _lookup_shape;
}

PhysicsServerSW::~PhysicsServerSW() {
	// What the callers left behind (finish tells of it in verbose mode): the spaces
	// with their own area and body first, then the other objects, then the
	// shapes they used.
	const RID_OwnerBase *tables[] = { &space_owner, &body_owner, &area_owner, &shape_owner, &joint_owner };
	for (const RID_OwnerBase *table : tables) {
		List<RID> owned;
		table->get_owned_list(&owned);
		for (List<RID>::Element *E = owned.front(); E; E = E->next()) {
			if (table->owns(E->get()))
				free(E->get());
		}
	}
	for (int i = 0; i < retired_space_states.size(); i++)
		memdelete(retired_space_states[i]);
	if (singletonsw == this) {
		singletonsw = nullptr;
		SpaceSW::shape_lookup = nullptr;
	}
}

void PhysicsServerSW::_shape_col_cbk(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
	ContactPairCollector *cbk = static_cast<ContactPairCollector *>(p_userdata);
	if (cbk->max_pairs == 0)
		return;
	if (cbk->pair_count < cbk->max_pairs) {
		cbk->pairs[cbk->pair_count * 2 + 0] = p_point_A;
		cbk->pairs[cbk->pair_count * 2 + 1] = p_point_B;
		cbk->pair_count++;
		return;
	}
	// Full: the closest stored pair gives way unless the new one is closer.
	real_t min_depth = NO_DEPTH_YET;
	int min_depth_idx = 0;
	for (int i = 0; i < cbk->pair_count; i++) {
		real_t d = cbk->pairs[i * 2 + 0].distance_squared_to(cbk->pairs[i * 2 + 1]);
		if (d < min_depth) {
			min_depth = d;
			min_depth_idx = i;
		}
	}
	real_t d = p_point_A.distance_squared_to(p_point_B);
	if (d < min_depth)
		return;
	cbk->pairs[min_depth_idx * 2 + 0] = p_point_A;
	cbk->pairs[min_depth_idx * 2 + 1] = p_point_B;
}

auto PhysicsServerSW::shape_create(ShapeType p_shape) -> RID {
	ShapeSW *shape = nullptr;
	switch (p_shape) {
		case SHAPE_PLANE: shape = memnew(PlaneShapeSW); break;
		case SHAPE_RAY: shape = memnew(RayShapeSW); break;
		case SHAPE_SPHERE: shape = memnew(SphereShapeSW); break;
		case SHAPE_BOX: shape = memnew(BoxShapeSW); break;
		case SHAPE_CAPSULE: shape = memnew(CapsuleShapeSW); break;
		case SHAPE_CONVEX_POLYGON: shape = memnew(ConvexPolygonShapeSW); break;
		case SHAPE_CONCAVE_POLYGON: shape = memnew(ConcavePolygonShapeSW); break;
		case SHAPE_HEIGHTMAP: shape = memnew(HeightMapShapeSW); break;
		default: // SHAPE_CUSTOM, and any value outside the kinds
			ERR_FAIL_V(RID());
	}
	RID id = shape_owner.make_rid(shape);
	shape->set_self(id);
	return id;
}

void PhysicsServerSW::shape_set_data(RID p_shape, const Variant &p_data) {
	ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	shape->set_data(p_data);
}

void PhysicsServerSW::shape_set_custom_solver_bias(RID p_shape, real_t p_bias) {
	ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	shape->set_custom_solver_bias(p_bias);
}

auto PhysicsServerSW::shape_get_type(RID p_shape) const -> ShapeType {
	const ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, SHAPE_CUSTOM);
	return shape->get_type();
}

auto PhysicsServerSW::shape_get_data(RID p_shape) const -> Variant {
	const ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, Variant());
	ERR_FAIL_COND_V(!shape->is_configured(), Variant());
	return shape->get_data();
}

auto PhysicsServerSW::shape_get_custom_solver_bias(RID p_shape) const -> real_t {
	const ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	return shape->get_custom_solver_bias();
}

auto PhysicsServerSW::space_create() -> RID {
	SpaceSW *space = memnew(SpaceSW);
	RID id = space_owner.make_rid(space);
	space->set_self(id);
	RID area_id = area_create();
	AreaSW *area = area_owner.get(area_id);
	ERR_FAIL_COND_V(!area, RID());
	space->set_default_area(area);
	area->set_space(space);
	area->set_param(AREA_PARAM_PRIORITY, -1);
	RID sgb = body_create();
	body_set_space(sgb, id);
	body_set_mode(sgb, BODY_MODE_STATIC);
	space->set_static_global_body(sgb);
	return id;
}

void PhysicsServerSW::space_set_active(RID p_space, bool p_active) {
	SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	if (p_active)
		active_spaces.insert(space);
	else
		active_spaces.erase(space);
}

auto PhysicsServerSW::space_is_active(RID p_space) const -> bool {
	SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, false);
	return active_spaces.has(space);
}

void PhysicsServerSW::space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) {
	SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_param(p_param, p_value);
}

auto PhysicsServerSW::space_get_param(RID p_space, SpaceParameter p_param) const -> real_t {
	const SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_param(p_param);
}

auto PhysicsServerSW::space_get_direct_state(RID p_space) -> PhysicsDirectSpaceState * {
	SpaceSW *space = space_owner.get(p_space);
	// NULL: the report spells the default as the table's lookup does.
	ERR_FAIL_COND_V(!space, NULL);
	if (!queries_allowed || space->is_locked())
		ERR_FAIL_V(NULL);
	return space->get_direct_state();
}

void PhysicsServerSW::space_set_debug_contacts(RID p_space, int p_max_contacts) {
	SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_debug_contacts(p_max_contacts);
}

auto PhysicsServerSW::space_get_contacts(RID p_space) const -> Vector<Vector3> {
	const SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, Vector<Vector3>());
	return space->get_debug_contacts();
}

auto PhysicsServerSW::space_get_contact_count(RID p_space) const -> int {
	const SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_debug_contact_count();
}

/* Areas */

auto PhysicsServerSW::area_create() -> RID {
	AreaSW *area = memnew(AreaSW);
	RID rid = area_owner.make_rid(area);
	area->set_self(rid);
	return rid;
}

void PhysicsServerSW::area_set_space(RID p_area, RID p_space) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	SpaceSW *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}
	area->set_space(space);
}

auto PhysicsServerSW::area_get_space(RID p_area) const -> RID {
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	const SpaceSW *space = area->get_space();
	return space ? space->get_self() : RID();
}

void PhysicsServerSW::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_space_override_mode(p_mode);
}

auto PhysicsServerSW::area_get_space_override_mode(RID p_area) const -> AreaSpaceOverrideMode {
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, AREA_SPACE_OVERRIDE_DISABLED);
	return area->get_space_override_mode();
}

void PhysicsServerSW::area_add_shape(RID p_area, RID p_shape, const Transform &p_transform) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	area->add_shape(shape, p_transform);
}

void PhysicsServerSW::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_COND(!shape->is_configured());
	area->set_shape(p_shape_idx, shape);
}

void PhysicsServerSW::area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_shape_transform(p_shape_idx, p_transform);
}

auto PhysicsServerSW::area_get_shape_count(RID p_area) const -> int {
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, -1);
	return area->get_shape_count();
}

auto PhysicsServerSW::area_get_shape(RID p_area, int p_shape_idx) const -> RID {
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), RID());
	const ShapeSW *shape = area->get_shape(p_shape_idx);
	ERR_FAIL_COND_V(!shape, RID());
	return shape->get_self();
}

auto PhysicsServerSW::area_get_shape_transform(RID p_area, int p_shape_idx) const -> Transform {
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Transform());
	ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), Transform());
	return area->get_shape_transform(p_shape_idx);
}

void PhysicsServerSW::area_remove_shape(RID p_area, int p_shape_idx) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->remove_shape(p_shape_idx);
}

void PhysicsServerSW::area_clear_shapes(RID p_area) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	while (area->get_shape_count())
		area->remove_shape(0);
}

/* The area a handle names: a space's handle stands for its default area. */
static AreaSW *_area_or_default(RID_Owner<SpaceSW> &p_spaces, RID_Owner<AreaSW> &p_areas, RID p_rid) {
	if (p_spaces.owns(p_rid))
		return p_spaces.get(p_rid)->get_default_area();
	return p_areas.get(p_rid);
}

void PhysicsServerSW::area_attach_object_instance_ID(RID p_area, uint32_t p_ID) {
	AreaSW *area = _area_or_default(space_owner, area_owner, p_area);
	ERR_FAIL_COND(!area);
	area->set_instance_id(p_ID);
}

auto PhysicsServerSW::area_get_object_instance_ID(RID p_area) const -> uint32_t {
	const AreaSW *area = _area_or_default(space_owner, area_owner, p_area);
	ERR_FAIL_COND_V(!area, 0);
	return area->get_instance_id();
}

void PhysicsServerSW::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
	AreaSW *area = _area_or_default(space_owner, area_owner, p_area);
	ERR_FAIL_COND(!area);
	area->set_param(p_param, p_value);
}

void PhysicsServerSW::area_set_transform(RID p_area, const Transform &p_transform) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_transform(p_transform);
}

auto PhysicsServerSW::area_get_param(RID p_area, AreaParameter p_param) const -> Variant {
	const AreaSW *area = _area_or_default(space_owner, area_owner, p_area);
	ERR_FAIL_COND_V(!area, Variant());
	return area->get_param(p_param);
}

auto PhysicsServerSW::area_get_transform(RID p_area) const -> Transform {
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Transform());
	return area->get_transform();
}

void PhysicsServerSW::area_set_collision_mask(RID p_area, uint32_t p_mask) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_collision_mask(p_mask);
}

void PhysicsServerSW::area_set_layer_mask(RID p_area, uint32_t p_mask) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_layer_mask(p_mask);
}

void PhysicsServerSW::area_set_monitorable(RID p_area, bool p_monitorable) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_monitorable(p_monitorable);
}

void PhysicsServerSW::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_monitor_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method);
}

void PhysicsServerSW::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_area_monitor_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method);
}

void PhysicsServerSW::area_set_ray_pickable(RID p_area, bool p_enable) {
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_ray_pickable(p_enable);
}

auto PhysicsServerSW::area_is_ray_pickable(RID p_area) const -> bool {
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, false);
	return area->is_ray_pickable();
}

/* Bodies */

auto PhysicsServerSW::body_create(BodyMode p_mode, bool p_init_sleeping) -> RID {
	BodySW *body = memnew(BodySW);
	if (p_mode != BODY_MODE_RIGID)
		body->set_mode(p_mode);
	if (p_init_sleeping)
		body->set_state(BODY_STATE_SLEEPING, p_init_sleeping);
	RID rid = body_owner.make_rid(body);
	body->set_self(rid);
	return rid;
}

void PhysicsServerSW::body_set_space(RID p_body, RID p_space) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	SpaceSW *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}
	if (body->get_space() == space)
		return;
	body->set_space(space);
}

auto PhysicsServerSW::body_get_space(RID p_body) const -> RID {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, RID());
	const SpaceSW *space = body->get_space();
	return space ? space->get_self() : RID();
}

void PhysicsServerSW::body_set_mode(RID p_body, BodyMode p_mode) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_mode(p_mode);
}

auto PhysicsServerSW::body_get_mode(RID p_body) const -> BodyMode {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, BODY_MODE_STATIC);
	return body->get_mode();
}

void PhysicsServerSW::body_add_shape(RID p_body, RID p_shape, const Transform &p_transform) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	body->add_shape(shape, p_transform);
}

void PhysicsServerSW::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_COND(!shape->is_configured());
	body->set_shape(p_shape_idx, shape);
}

void PhysicsServerSW::body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_shape_transform(p_shape_idx, p_transform);
}

auto PhysicsServerSW::body_get_shape_count(RID p_body) const -> int {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, -1);
	return body->get_shape_count();
}

auto PhysicsServerSW::body_get_shape(RID p_body, int p_shape_idx) const -> RID {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, RID());
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), RID());
	const ShapeSW *shape = body->get_shape(p_shape_idx);
	ERR_FAIL_COND_V(!shape, RID());
	return shape->get_self();
}

auto PhysicsServerSW::body_get_shape_transform(RID p_body, int p_shape_idx) const -> Transform {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Transform());
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), Transform());
	return body->get_shape_transform(p_shape_idx);
}

void PhysicsServerSW::body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	body->set_shape_as_trigger(p_shape_idx, p_enable);
}

auto PhysicsServerSW::body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const -> bool {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), false);
	return body->is_shape_set_as_trigger(p_shape_idx);
}

void PhysicsServerSW::body_remove_shape(RID p_body, int p_shape_idx) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->remove_shape(p_shape_idx);
}

void PhysicsServerSW::body_clear_shapes(RID p_body) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	while (body->get_shape_count())
		body->remove_shape(0);
}

void PhysicsServerSW::body_attach_object_instance_ID(RID p_body, uint32_t p_ID) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_instance_id(p_ID);
}

auto PhysicsServerSW::body_get_object_instance_ID(RID p_body) const -> uint32_t {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_instance_id();
}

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

void PhysicsServerSW::body_set_layer_mask(RID p_body, uint32_t p_mask) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_layer_mask(p_mask);
	body->wake_up();
}

auto PhysicsServerSW::body_get_layer_mask(RID p_body, uint32_t) const -> uint32_t {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_layer_mask();
}

void PhysicsServerSW::body_set_collision_mask(RID p_body, uint32_t p_mask) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_collision_mask(p_mask);
	body->wake_up();
}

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

void PhysicsServerSW::body_set_param(RID p_body, BodyParameter p_param, float p_value) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_param(p_param, p_value);
}

auto PhysicsServerSW::body_get_param(RID p_body, BodyParameter p_param) const -> float {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_param(p_param);
}

void PhysicsServerSW::body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_state(p_state, p_variant);
}

auto PhysicsServerSW::body_get_state(RID p_body, BodyState p_state) const -> Variant {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Variant());
	return body->get_state(p_state);
}

void PhysicsServerSW::body_set_applied_force(RID p_body, const Vector3 &p_force) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_applied_force(p_force);
	body->wake_up();
}

auto PhysicsServerSW::body_get_applied_force(RID p_body) const -> Vector3 {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Vector3());
	return body->get_applied_force();
}

void PhysicsServerSW::body_set_applied_torque(RID p_body, const Vector3 &p_torque) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_applied_torque(p_torque);
	body->wake_up();
}

auto PhysicsServerSW::body_get_applied_torque(RID p_body) const -> Vector3 {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Vector3());
	return body->get_applied_torque();
}

void PhysicsServerSW::body_apply_impulse(RID p_body, const Vector3 &p_pos, const Vector3 &p_impulse) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->apply_impulse(p_pos, p_impulse);
	body->wake_up();
}

void PhysicsServerSW::body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	Vector3 v = body->get_linear_velocity();
	real_t length = Math::sqrt(p_axis_velocity.x * p_axis_velocity.x + p_axis_velocity.y * p_axis_velocity.y + p_axis_velocity.z * p_axis_velocity.z);
	if (length != 0) {
		Vector3 axis = p_axis_velocity / length;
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
	body->wake_up();
}

auto PhysicsServerSW::body_get_axis_lock(RID p_body) const -> BodyAxisLock {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, BODY_AXIS_LOCK_DISABLED);
	return body->get_axis_lock();
}

void PhysicsServerSW::body_add_collision_exception(RID p_body, RID p_body_b) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->add_collision_exception(p_body_b);
	if (body_owner.owns(p_body_b))
		body_owner.get(p_body_b)->add_excepted_by(p_body);
	body->wake_up();
}

void PhysicsServerSW::body_remove_collision_exception(RID p_body, RID p_body_b) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->remove_collision_exception(p_body_b);
	if (body_owner.owns(p_body_b))
		body_owner.get(p_body_b)->remove_excepted_by(p_body);
	body->wake_up();
}

void PhysicsServerSW::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	for (int i = 0; i < body->get_collision_exceptions().size(); i++)
		p_exceptions->push_back(body->get_collision_exceptions()[i]);
}

void PhysicsServerSW::body_set_max_contacts_reported(RID p_body, int p_contacts) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_max_contacts_reported(p_contacts);
}

auto PhysicsServerSW::body_get_max_contacts_reported(RID p_body) const -> int {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, -1);
	return body->get_max_contacts_reported();
}

void PhysicsServerSW::body_set_contacts_reported_depth_treshold(RID p_body, float) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
}

auto PhysicsServerSW::body_get_contacts_reported_depth_treshold(RID p_body) const -> float {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return 0;
}

void PhysicsServerSW::body_set_omit_force_integration(RID p_body, bool p_omit) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_omit_force_integration(p_omit);
}

auto PhysicsServerSW::body_is_omitting_force_integration(RID p_body) const -> bool {
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	return body->is_omitting_force_integration();
}

void PhysicsServerSW::body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) {
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_force_integration_callback(p_receiver, p_method, p_udata);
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
	BodySW *body_A = body_owner.get(p_body_A);
	ERR_FAIL_COND_V(!body_A, RID());
	if (!p_body_B.is_valid()) {
		ERR_FAIL_COND_V(!body_A->get_space(), RID());
		p_body_B = body_A->get_space()->get_static_global_body();
	}
	BodySW *body_B = body_owner.get(p_body_B);
	ERR_FAIL_COND_V(!body_B, RID());
	ERR_FAIL_COND_TEXT_V(body_A == body_B, "body_A==body_B", RID());
	r_A = body_A;
	r_B = body_B;
	return p_body_B;
}

auto PhysicsServerSW::_register_joint(JointSW *p_joint) -> RID {
	RID rid = joint_owner.make_rid(p_joint);
	p_joint->set_self(rid);
	return rid;
}

auto PhysicsServerSW::joint_get_type(RID p_joint) const -> JointType {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, JOINT_PIN);
	return joint->get_type();
}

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

auto PhysicsServerSW::joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) -> RID {
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B).is_valid())
		return RID();
	return _register_joint(memnew(PinJointSW(A, p_local_A, B, p_local_B)));
}

void PhysicsServerSW::pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_TEXT(joint->get_type() != JOINT_PIN, "joint->get_type()!=JOINT_PIN");
	static_cast<PinJointSW *>(joint)->set_param(p_param, p_value);
}

auto PhysicsServerSW::pin_joint_get_param(RID p_joint, PinJointParam p_param) const -> float {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_TEXT_V(joint->get_type() != JOINT_PIN, "joint->get_type()!=JOINT_PIN", 0);
	return static_cast<const PinJointSW *>(joint)->get_param(p_param);
}

void PhysicsServerSW::pin_joint_set_local_A(RID p_joint, const Vector3 &p_A) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_TEXT(joint->get_type() != JOINT_PIN, "joint->get_type()!=JOINT_PIN");
	static_cast<PinJointSW *>(joint)->set_pos_A(p_A);
}

auto PhysicsServerSW::pin_joint_get_local_A(RID p_joint) const -> Vector3 {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, Vector3());
	ERR_FAIL_COND_TEXT_V(joint->get_type() != JOINT_PIN, "joint->get_type()!=JOINT_PIN", Vector3());
	return static_cast<const PinJointSW *>(joint)->get_pos_A();
}

void PhysicsServerSW::pin_joint_set_local_B(RID p_joint, const Vector3 &p_B) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_TEXT(joint->get_type() != JOINT_PIN, "joint->get_type()!=JOINT_PIN");
	static_cast<PinJointSW *>(joint)->set_pos_B(p_B);
}

auto PhysicsServerSW::pin_joint_get_local_B(RID p_joint) const -> Vector3 {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, Vector3());
	ERR_FAIL_COND_TEXT_V(joint->get_type() != JOINT_PIN, "joint->get_type()!=JOINT_PIN", Vector3());
	return static_cast<const PinJointSW *>(joint)->get_pos_B();
}

auto PhysicsServerSW::joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) -> RID {
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B).is_valid())
		return RID();
	return _register_joint(memnew(HingeJointSW(A, B, p_hinge_A, p_hinge_B)));
}

auto PhysicsServerSW::joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) -> RID {
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B).is_valid())
		return RID();
	return _register_joint(memnew(HingeJointSW(A, B, p_pivot_A, p_pivot_B, p_axis_A, p_axis_B)));
}

void PhysicsServerSW::hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_TEXT(joint->get_type() != JOINT_HINGE, "joint->get_type()!=JOINT_HINGE");
	static_cast<HingeJointSW *>(joint)->set_param(p_param, p_value);
}

auto PhysicsServerSW::hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const -> float {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_TEXT_V(joint->get_type() != JOINT_HINGE, "joint->get_type()!=JOINT_HINGE", 0);
	return static_cast<const HingeJointSW *>(joint)->get_param(p_param);
}

void PhysicsServerSW::hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_TEXT(joint->get_type() != JOINT_HINGE, "joint->get_type()!=JOINT_HINGE");
	static_cast<HingeJointSW *>(joint)->set_flag(p_flag, p_value);
}

auto PhysicsServerSW::hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const -> bool {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, false);
	ERR_FAIL_COND_TEXT_V(joint->get_type() != JOINT_HINGE, "joint->get_type()!=JOINT_HINGE", false);
	return static_cast<const HingeJointSW *>(joint)->get_flag(p_flag);
}

auto PhysicsServerSW::joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) -> RID {
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B).is_valid())
		return RID();
	return _register_joint(memnew(SliderJointSW(A, B, p_local_frame_A, p_local_frame_B)));
}

void PhysicsServerSW::slider_joint_set_param(RID p_joint, SliderJointParam p_param, float p_value) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_TEXT(joint->get_type() != JOINT_SLIDER, "joint->get_type()!=JOINT_SLIDER");
	static_cast<SliderJointSW *>(joint)->set_param(p_param, p_value);
}

auto PhysicsServerSW::slider_joint_get_param(RID p_joint, SliderJointParam p_param) const -> float {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_TEXT_V(joint->get_type() != JOINT_SLIDER, "joint->get_type()!=JOINT_SLIDER", 0);
	return static_cast<const SliderJointSW *>(joint)->get_param(p_param);
}

auto PhysicsServerSW::joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) -> RID {
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B).is_valid())
		return RID();
	return _register_joint(memnew(ConeTwistJointSW(A, B, p_local_frame_A, p_local_frame_B)));
}

void PhysicsServerSW::cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, float p_value) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_TEXT(joint->get_type() != JOINT_CONE_TWIST, "joint->get_type()!=JOINT_CONE_TWIST");
	static_cast<ConeTwistJointSW *>(joint)->set_param(p_param, p_value);
}

auto PhysicsServerSW::cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const -> float {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_TEXT_V(joint->get_type() != JOINT_CONE_TWIST, "joint->get_type()!=JOINT_CONE_TWIST", 0);
	return static_cast<const ConeTwistJointSW *>(joint)->get_param(p_param);
}

auto PhysicsServerSW::joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) -> RID {
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B).is_valid())
		return RID();
	// The linear axes follow A's frame.
	return _register_joint(memnew(Generic6DOFJointSW(A, B, p_local_frame_A, p_local_frame_B, true)));
}

void PhysicsServerSW::generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, float p_value) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_TEXT(joint->get_type() != JOINT_6DOF, "joint->get_type()!=JOINT_6DOF");
	static_cast<Generic6DOFJointSW *>(joint)->set_param(p_axis, p_param, p_value);
}

auto PhysicsServerSW::generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) -> float {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_TEXT_V(joint->get_type() != JOINT_6DOF, "joint->get_type()!=JOINT_6DOF", 0);
	return static_cast<const Generic6DOFJointSW *>(joint)->get_param(p_axis, p_param);
}

void PhysicsServerSW::generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) {
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND_TEXT(joint->get_type() != JOINT_6DOF, "joint->get_type()!=JOINT_6DOF");
	static_cast<Generic6DOFJointSW *>(joint)->set_flag(p_axis, p_flag, p_enable);
}

auto PhysicsServerSW::generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) -> bool {
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, false);
	ERR_FAIL_COND_TEXT_V(joint->get_type() != JOINT_6DOF, "joint->get_type()!=JOINT_6DOF", false);
	return static_cast<const Generic6DOFJointSW *>(joint)->get_flag(p_axis, p_flag);
}

/* Whether p_rid is a space's default area or static global body: the space
 * keeps a pointer to both, so they go only with the space. */
static bool held_by_a_space(RID_Owner<SpaceSW> &p_spaces, RID p_rid) {
	List<RID> spaces;
	p_spaces.get_owned_list(&spaces);
	for (const List<RID>::Element *E = spaces.front(); E; E = E->next()) {
		const SpaceSW *space = p_spaces.get(E->get());
		if (space->get_static_global_body() == p_rid || (space->get_default_area() && space->get_default_area()->get_self() == p_rid))
			return true;
	}
	return false;
}

void PhysicsServerSW::free(RID p_rid) {
	if (shape_owner.owns(p_rid)) {
		ShapeSW *shape = shape_owner.get(p_rid);
		while (shape->get_owners().size()) {
			ShapeOwnerSW *so = shape->get_owners().front()->key();
			so->remove_shape(shape);
		}
		shape_owner.free(p_rid);
		memdelete(shape);
	} else if (body_owner.owns(p_rid)) {
		ERR_FAIL_COND(held_by_a_space(space_owner, p_rid));
		BodySW *body = body_owner.get(p_rid);
		body->set_space(nullptr);
		while (body->get_shape_count())
			body->remove_shape(0);
		// Only joints are left linked once the body is out of its space.
		while (body->get_constraint_map().size()) {
			RID self = body->get_constraint_map().front()->key()->get_self();
			ERR_FAIL_COND(!self.is_valid());
			free(self);
		}
		// No other body keeps the freed one among its exceptions, and none
		// keeps a note of being among its exceptions.
		const VSet<RID> &excepted_by = body->get_excepted_by();
		for (int i = 0; i < excepted_by.size(); i++)
			body_owner.get(excepted_by[i])->remove_collision_exception(p_rid);
		const VSet<RID> &exceptions = body->get_collision_exceptions();
		for (int i = 0; i < exceptions.size(); i++)
			if (body_owner.owns(exceptions[i]))
				body_owner.get(exceptions[i])->remove_excepted_by(p_rid);
		body_owner.free(p_rid);
		memdelete(body);
	} else if (area_owner.owns(p_rid)) {
		ERR_FAIL_COND(held_by_a_space(space_owner, p_rid));
		AreaSW *area = area_owner.get(p_rid);
		area->set_space(nullptr);
		while (area->get_shape_count())
			area->remove_shape(0);
		area_owner.free(p_rid);
		memdelete(area);
	} else if (space_owner.owns(p_rid)) {
		SpaceSW *space = space_owner.get(p_rid);
		while (space->get_objects().size()) {
			CollisionObjectSW *co = space->get_objects().front()->get();
			co->set_space(nullptr);
		}
		active_spaces.erase(space);
		AreaSW *default_area = space->get_default_area();
		RID static_global_body = space->get_static_global_body();
		space->set_default_area(nullptr);
		space->set_static_global_body(RID());
		free(default_area->get_self());
		free(static_global_body);
		retired_space_states.push_back(space->release_direct_state());
		space_owner.free(p_rid);
		memdelete(space);
	} else if (joint_owner.owns(p_rid)) {
		// The joint leaves both bodies' constraint maps as it goes.
		JointSW *joint = joint_owner.get(p_rid);
		joint_owner.free(p_rid);
		memdelete(joint);
	} else {
		ERR_FAIL();
	}
}

void PhysicsServerSW::set_active(bool p_active) {
	active = p_active;
}

void PhysicsServerSW::init() {
	queries_allowed = true;
	iterations = 8;
	step_solver = memnew(StepSW);
	direct_body_state = memnew(PhysicsDirectBodyStateSW);
}

void PhysicsServerSW::step(float p_step) {
	if (!active)
		return;
	queries_allowed = false;
	direct_body_state->step = p_step;
	island_count = 0;
	active_objects = 0;
	collision_pairs = 0;
	for (Set<SpaceSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
		step_solver->step(E->get(), p_step, iterations);
		island_count += E->get()->get_island_count();
		active_objects += E->get()->get_active_objects();
		collision_pairs += E->get()->get_collision_pairs();
	}
}

void PhysicsServerSW::sync() {
}

void PhysicsServerSW::flush_queries() {
	if (!active)
		return;
	queries_allowed = true;
	uint64_t time_beg = OS::get_singleton()->get_ticks_usec();

	// A callback may free or deactivate a space: walk a copy, and serve only
	// the spaces still active when their turn comes.
	Vector<SpaceSW *> spaces;
	for (Set<SpaceSW *>::Element *E = active_spaces.front(); E; E = E->next())
		spaces.push_back(E->get());
	for (int i = 0; i < spaces.size(); i++) {
		if (active_spaces.has(spaces[i]))
			spaces[i]->call_queries();
	}

	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (debugger && debugger->is_profiling()) {
		static const char *time_name[SpaceSW::ELAPSED_TIME_MAX] = {
			"integrate_forces",
			"generate_islands",
			"setup_constraints",
			"solve_constraints",
			"integrate_velocities"
		};

		uint64_t total_time[SpaceSW::ELAPSED_TIME_MAX] = {};
		for (Set<SpaceSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
			for (int i = 0; i < SpaceSW::ELAPSED_TIME_MAX; i++)
				total_time[i] += E->get()->get_elapsed_time(SpaceSW::ElapsedTime(i));
		}

		Array values;
		values.resize(SpaceSW::ELAPSED_TIME_MAX * 2);
		for (int i = 0; i < SpaceSW::ELAPSED_TIME_MAX; i++) {
			values[i * 2 + 0] = time_name[i];
			values[i * 2 + 1] = double(total_time[i]) * 1e-6;
		}
		values.push_back("flush_queries");
		values.push_back(double(OS::get_singleton()->get_ticks_usec() - time_beg) * 1e-6);

		debugger->add_profiling_frame_data("physics", values);
	}
}

void PhysicsServerSW::finish() {
	if (step_solver)
		memdelete(step_solver);
	step_solver = nullptr;
	if (direct_body_state)
		memdelete(direct_body_state);
	direct_body_state = nullptr;
	server_report_owned_rids({ &shape_owner, &space_owner, &area_owner, &body_owner, &joint_owner }, "PhysicsServer");
}

auto PhysicsServerSW::get_process_info(ProcessInfo p_info) -> int {
	switch (p_info) {
		case INFO_ACTIVE_OBJECTS: return active_objects;
		case INFO_COLLISION_PAIRS: return collision_pairs;
		case INFO_ISLAND_COUNT: return island_count;
	}
	return 0;
}
