/* The 2D physics server: the frame protocol, the process counters and the
 * operations on shapes, spaces, areas, bodies and joints. */
#include "servers/physics_2d/physics_2d_server_sw.h"

#include "core/globals.h"
#include "core/os/os.h"
#include "core/script_debugger.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/joints_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"
#include "servers/server_rids.h"

// A one-way contact pair counts only within 45 degrees (this cosine) of the
// valid direction. The rest record's bound (space_2d_sw.cpp) is pi/4 used as
// a cosine, stricter; the two stay apart so that no query's result moves.
static constexpr double ONE_WAY_MIN_COSINE = 0.7071;
// Deeper than any contact pair: the first one stored replaces it.
static constexpr double NO_DEPTH_YET = 1e20;

Physics2DServerSW *Physics2DServerSW::singletonsw = nullptr;

Physics2DServerSW::Physics2DServerSW() {
	singletonsw = this;
	BroadPhase2DSW::create_func = BroadPhase2DHashGrid::_create;
	// Read plainly: the model has no default of its own, and a missing
	// setting reads as 0.
	Globals *globals = Globals::get_singleton();
	int thread_model = globals ? int(globals->get("physics_2d/thread_model")) : 0;
	using_threads = thread_model == 2;
	Physics2DDirectBodyStateSW::body_lookup = _lookup_body;
}

Physics2DServerSW::~Physics2DServerSW() {
	// What the callers left behind (finish tells of it in verbose mode): the
	// spaces with their own area first, then the other objects, then the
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
	if (step_solver)
		memdelete(step_solver);
	if (direct_body_state)
		memdelete(direct_body_state);
	if (singletonsw == this) {
		singletonsw = nullptr;
		Physics2DDirectBodyStateSW::body_lookup = nullptr;
	}
}

Body2DSW *Physics2DServerSW::_lookup_body(const RID &p_rid) {
	if (!singletonsw || !singletonsw->body_owner.owns(p_rid))
		return nullptr;
	return singletonsw->body_owner.get(p_rid);
}

void Physics2DServerSW::_shape_col_cbk(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
	ContactCollector *cc = static_cast<ContactCollector *>(p_userdata);
	if (cc->max_pairs == 0)
		return;

	if (cc->valid_dir != Vector2()) {
		if (p_point_A.distance_squared_to(p_point_B) > cc->valid_depth * cc->valid_depth)
			return;
		Vector2 separation = (p_point_A - p_point_B).normalized();
		if (double(cc->valid_dir.x) * separation.x + double(cc->valid_dir.y) * separation.y < ONE_WAY_MIN_COSINE)
			return;
	}

	if (cc->pair_count < cc->max_pairs) {
		cc->results[cc->pair_count * 2 + 0] = p_point_A;
		cc->results[cc->pair_count * 2 + 1] = p_point_B;
		cc->pair_count++;
		return;
	}

	// Full: the shallowest stored pair makes room for a deeper one.
	real_t min_depth = NO_DEPTH_YET;
	int min_depth_idx = 0;
	for (int i = 0; i < cc->pair_count; i++) {
		real_t d = cc->results[i * 2 + 0].distance_squared_to(cc->results[i * 2 + 1]);
		if (d < min_depth) {
			min_depth = d;
			min_depth_idx = i;
		}
	}
	if (min_depth > p_point_A.distance_squared_to(p_point_B))
		return;
	cc->results[min_depth_idx * 2 + 0] = p_point_A;
	cc->results[min_depth_idx * 2 + 1] = p_point_B;
}

/* Shapes. */

auto Physics2DServerSW::shape_create(ShapeType p_shape) -> RID {
	Shape2DSW *shape = nullptr;
	switch (p_shape) {
		case SHAPE_LINE: shape = memnew(LineShape2DSW); break;
		case SHAPE_RAY: shape = memnew(RayShape2DSW); break;
		case SHAPE_SEGMENT: shape = memnew(SegmentShape2DSW); break;
		case SHAPE_CIRCLE: shape = memnew(CircleShape2DSW); break;
		case SHAPE_RECTANGLE: shape = memnew(RectangleShape2DSW); break;
		case SHAPE_CAPSULE: shape = memnew(CapsuleShape2DSW); break;
		case SHAPE_CONVEX_POLYGON: shape = memnew(ConvexPolygonShape2DSW); break;
		case SHAPE_CONCAVE_POLYGON: shape = memnew(ConcavePolygonShape2DSW); break;
		case SHAPE_CUSTOM:
		default:
			// A value outside the enumeration (a script passes an int) is
			// refused like the custom shape.
			ERR_FAIL_V(RID());
	}
	RID id = shape_owner.make_rid(shape);
	shape->set_self(id);
	return id;
}

void Physics2DServerSW::shape_set_data(RID p_shape, const Variant &p_data) {
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	shape->set_data(p_data);
}

void Physics2DServerSW::shape_set_custom_solver_bias(RID p_shape, real_t p_bias) {
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	shape->set_custom_bias(p_bias);
}

auto Physics2DServerSW::shape_get_type(RID p_shape) const -> ShapeType {
	const Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, SHAPE_CUSTOM);
	return shape->get_type();
}

auto Physics2DServerSW::shape_get_data(RID p_shape) const -> Variant {
	const Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, Variant());
	ERR_FAIL_COND_V(!shape->is_configured(), Variant());
	return shape->get_data();
}

auto Physics2DServerSW::shape_get_custom_solver_bias(RID p_shape) const -> real_t {
	const Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	return shape->get_custom_bias();
}

auto Physics2DServerSW::shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) -> bool {
	Shape2DSW *shape_A = shape_owner.get(p_shape_A);
	ERR_FAIL_COND_V(!shape_A, false);
	Shape2DSW *shape_B = shape_owner.get(p_shape_B);
	ERR_FAIL_COND_V(!shape_B, false);

	if (p_result_max == 0)
		return CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B, nullptr, nullptr);

	// The caller's array holds 2 x p_result_max points; the bound keeps that
	// product far from overflowing.
	ERR_FAIL_COND_V(p_result_max < 0 || p_result_max > PHYSICS_QUERY_MAX_RESULTS, false);
	ERR_FAIL_COND_V(!r_results, false);
	ContactCollector cc;
	cc.max_pairs = p_result_max;
	cc.results = r_results;
	bool collided = CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B, _shape_col_cbk, &cc);
	r_result_count = cc.pair_count;
	return collided;
}

/* Spaces. */

auto Physics2DServerSW::space_create() -> RID {
	Space2DSW *space = memnew(Space2DSW);
	RID id = space_owner.make_rid(space);
	space->set_self(id);
	RID area_id = area_create();
	Area2DSW *area = area_owner.get(area_id);
	ERR_FAIL_COND_V(!area, RID());
	space->set_default_area(area);
	area->set_space(space);
	area->set_param(AREA_PARAM_PRIORITY, -1);
	return id;
}

void Physics2DServerSW::space_set_active(RID p_space, bool p_active) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	if (p_active)
		active_spaces.insert(space);
	else
		active_spaces.erase(space);
}

auto Physics2DServerSW::space_is_active(RID p_space) const -> bool {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, false);
	return active_spaces.has(space);
}

void Physics2DServerSW::space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_param(p_param, p_value);
}

auto Physics2DServerSW::space_get_param(RID p_space, SpaceParameter p_param) const -> real_t {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_param(p_param);
}

auto Physics2DServerSW::space_get_direct_state(RID p_space) -> Physics2DDirectSpaceState * {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, NULL);
	// With the multi-threaded model scripts reach a space only inside the
	// sync window; with any model, never while its step runs.
	if ((using_threads && !doing_sync) || space->is_locked())
		ERR_FAIL_V(NULL);
	return space->get_direct_state();
}

void Physics2DServerSW::space_set_debug_contacts(RID p_space, int p_max_contacts) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	ERR_FAIL_COND(p_max_contacts < 0 || p_max_contacts > PHYSICS_QUERY_MAX_RESULTS);
	space->set_debug_contacts(p_max_contacts);
}

auto Physics2DServerSW::space_get_contacts(RID p_space) const -> Vector<Vector2> {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, Vector<Vector2>());
	return space->get_debug_contacts();
}

auto Physics2DServerSW::space_get_contact_count(RID p_space) const -> int {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_debug_contact_count();
}

/* Areas. */

Area2DSW *Physics2DServerSW::_get_area_or_default(RID p_area) const {
	if (space_owner.owns(p_area))
		return space_owner.get(p_area)->get_default_area();
	return area_owner.get(p_area);
}

auto Physics2DServerSW::area_create() -> RID {
	Area2DSW *area = memnew(Area2DSW);
	RID id = area_owner.make_rid(area);
	area->set_self(id);
	return id;
}

void Physics2DServerSW::area_set_space(RID p_area, RID p_space) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	Space2DSW *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}
	area->set_space(space);
}

auto Physics2DServerSW::area_get_space(RID p_area) const -> RID {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	Space2DSW *space = area->get_space();
	return space ? space->get_self() : RID();
}

void Physics2DServerSW::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_space_override_mode(p_mode);
}

auto Physics2DServerSW::area_get_space_override_mode(RID p_area) const -> AreaSpaceOverrideMode {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, AREA_SPACE_OVERRIDE_DISABLED);
	return area->get_space_override_mode();
}

void Physics2DServerSW::area_add_shape(RID p_area, RID p_shape, const Matrix32 &p_transform) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	area->add_shape(shape, p_transform);
}

void Physics2DServerSW::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_COND(!shape->is_configured());
	ERR_FAIL_INDEX(p_shape_idx, area->get_shape_count());
	area->set_shape(p_shape_idx, shape);
}

void Physics2DServerSW::area_set_shape_transform(RID p_area, int p_shape_idx, const Matrix32 &p_transform) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ERR_FAIL_INDEX(p_shape_idx, area->get_shape_count());
	area->set_shape_transform(p_shape_idx, p_transform);
}

auto Physics2DServerSW::area_get_shape_count(RID p_area) const -> int {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, -1);
	return area->get_shape_count();
}

auto Physics2DServerSW::area_get_shape(RID p_area, int p_shape_idx) const -> RID {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), RID());
	const Shape2DSW *shape = area->get_shape(p_shape_idx);
	ERR_FAIL_COND_V(!shape, RID());
	return shape->get_self();
}

auto Physics2DServerSW::area_get_shape_transform(RID p_area, int p_shape_idx) const -> Matrix32 {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Matrix32());
	ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), Matrix32());
	return area->get_shape_transform(p_shape_idx);
}

void Physics2DServerSW::area_remove_shape(RID p_area, int p_shape_idx) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ERR_FAIL_INDEX(p_shape_idx, area->get_shape_count());
	area->remove_shape(p_shape_idx);
}

void Physics2DServerSW::area_clear_shapes(RID p_area) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	while (area->get_shape_count())
		area->remove_shape(0);
}

void Physics2DServerSW::area_attach_object_instance_ID(RID p_area, uint32_t p_ID) {
	Area2DSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND(!area);
	area->set_instance_id(p_ID);
}

auto Physics2DServerSW::area_get_object_instance_ID(RID p_area) const -> uint32_t {
	const Area2DSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND_V(!area, 0);
	return area->get_instance_id();
}

void Physics2DServerSW::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
	Area2DSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND(!area);
	area->set_param(p_param, p_value);
}

void Physics2DServerSW::area_set_transform(RID p_area, const Matrix32 &p_transform) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_transform(p_transform);
}

auto Physics2DServerSW::area_get_param(RID p_area, AreaParameter p_param) const -> Variant {
	const Area2DSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND_V(!area, Variant());
	return area->get_param(p_param);
}

auto Physics2DServerSW::area_get_transform(RID p_area) const -> Matrix32 {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Matrix32());
	return area->get_transform();
}

void Physics2DServerSW::area_set_collision_mask(RID p_area, uint32_t p_mask) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_collision_mask(p_mask);
}

void Physics2DServerSW::area_set_layer_mask(RID p_area, uint32_t p_mask) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_layer_mask(p_mask);
}

void Physics2DServerSW::area_set_monitorable(RID p_area, bool p_monitorable) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_monitorable(p_monitorable);
}

void Physics2DServerSW::area_set_pickable(RID p_area, bool p_pickable) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_pickable(p_pickable);
}

void Physics2DServerSW::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_monitor_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method);
}

void Physics2DServerSW::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_area_monitor_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method);
}

/* Bodies. */

auto Physics2DServerSW::body_create(BodyMode p_mode, bool p_init_sleeping) -> RID {
	Body2DSW *body = memnew(Body2DSW);
	if (p_mode != BODY_MODE_RIGID)
		body->set_mode(p_mode);
	if (p_init_sleeping)
		body->set_state(BODY_STATE_SLEEPING, p_init_sleeping);
	RID id = body_owner.make_rid(body);
	body->set_self(id);
	return id;
}

void Physics2DServerSW::body_set_space(RID p_body, RID p_space) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	Space2DSW *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}
	body->set_space(space);
}

auto Physics2DServerSW::body_get_space(RID p_body) const -> RID {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, RID());
	Space2DSW *space = body->get_space();
	return space ? space->get_self() : RID();
}

void Physics2DServerSW::body_set_mode(RID p_body, BodyMode p_mode) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_mode(p_mode);
}

auto Physics2DServerSW::body_get_mode(RID p_body) const -> BodyMode {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, BODY_MODE_STATIC);
	return body->get_mode();
}

void Physics2DServerSW::body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	body->add_shape(shape, p_transform);
}

void Physics2DServerSW::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_COND(!shape->is_configured());
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	body->set_shape(p_shape_idx, shape);
}

void Physics2DServerSW::body_set_shape_transform(RID p_body, int p_shape_idx, const Matrix32 &p_transform) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	body->set_shape_transform(p_shape_idx, p_transform);
}

void Physics2DServerSW::body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	body->set_shape_metadata(p_shape_idx, p_metadata);
}

auto Physics2DServerSW::body_get_shape_count(RID p_body) const -> int {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, -1);
	return body->get_shape_count();
}

auto Physics2DServerSW::body_get_shape(RID p_body, int p_shape_idx) const -> RID {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, RID());
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), RID());
	const Shape2DSW *shape = body->get_shape(p_shape_idx);
	ERR_FAIL_COND_V(!shape, RID());
	return shape->get_self();
}

auto Physics2DServerSW::body_get_shape_transform(RID p_body, int p_shape_idx) const -> Matrix32 {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Matrix32());
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), Matrix32());
	return body->get_shape_transform(p_shape_idx);
}

auto Physics2DServerSW::body_get_shape_metadata(RID p_body, int p_shape_idx) const -> Variant {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Variant());
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), Variant());
	return body->get_shape_metadata(p_shape_idx);
}

void Physics2DServerSW::body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	body->set_shape_as_trigger(p_shape_idx, p_enable);
}

auto Physics2DServerSW::body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const -> bool {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), false);
	return body->is_shape_set_as_trigger(p_shape_idx);
}

void Physics2DServerSW::body_remove_shape(RID p_body, int p_shape_idx) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	body->remove_shape(p_shape_idx);
}

void Physics2DServerSW::body_clear_shapes(RID p_body) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	while (body->get_shape_count())
		body->remove_shape(0);
}

void Physics2DServerSW::body_attach_object_instance_ID(RID p_body, uint32_t p_ID) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_instance_id(p_ID);
}

auto Physics2DServerSW::body_get_object_instance_ID(RID p_body) const -> uint32_t {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_instance_id();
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

void Physics2DServerSW::body_set_layer_mask(RID p_body, uint32_t p_mask) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_layer_mask(p_mask);
}

auto Physics2DServerSW::body_get_layer_mask(RID p_body) const -> uint32_t {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_layer_mask();
}

void Physics2DServerSW::body_set_collision_mask(RID p_body, uint32_t p_mask) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_collision_mask(p_mask);
}

auto Physics2DServerSW::body_get_collision_mask(RID p_body) const -> uint32_t {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_collision_mask();
}

void Physics2DServerSW::body_set_param(RID p_body, BodyParameter p_param, real_t p_value) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_param(p_param, p_value);
}

auto Physics2DServerSW::body_get_param(RID p_body, BodyParameter p_param) const -> real_t {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_param(p_param);
}

void Physics2DServerSW::body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_state(p_state, p_variant);
}

auto Physics2DServerSW::body_get_state(RID p_body, BodyState p_state) const -> Variant {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Variant());
	return body->get_state(p_state);
}

void Physics2DServerSW::body_set_applied_force(RID p_body, const Vector2 &p_force) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_applied_force(p_force);
	body->wake_up();
}

auto Physics2DServerSW::body_get_applied_force(RID p_body) const -> Vector2 {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Vector2());
	return body->get_applied_force();
}

void Physics2DServerSW::body_set_applied_torque(RID p_body, real_t p_torque) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_applied_torque(p_torque);
	body->wake_up();
}

auto Physics2DServerSW::body_get_applied_torque(RID p_body) const -> real_t {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_applied_torque();
}

void Physics2DServerSW::body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_applied_force(body->get_applied_force() + p_force);
	body->set_applied_torque(body->get_applied_torque() + p_offset.cross(p_force));
	body->wake_up();
}

void Physics2DServerSW::body_apply_impulse(RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->apply_impulse(p_pos, p_impulse);
	body->wake_up();
}

void Physics2DServerSW::body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	Vector2 v = body->get_linear_velocity();
	Vector2 axis = p_axis_velocity.normalized();
	v -= axis * axis.dot(v);
	v += p_axis_velocity;
	body->set_linear_velocity(v);
	body->wake_up();
}

void Physics2DServerSW::body_add_collision_exception(RID p_body, RID p_body_b) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->add_collision_exception(p_body_b);
	if (body_owner.owns(p_body_b))
		body_owner.get(p_body_b)->add_excepted_by(p_body);
	body->wake_up();
}

void Physics2DServerSW::body_remove_collision_exception(RID p_body, RID p_body_b) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->remove_collision_exception(p_body_b);
	if (body_owner.owns(p_body_b))
		body_owner.get(p_body_b)->remove_excepted_by(p_body);
	body->wake_up();
}

void Physics2DServerSW::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_NULL(p_exceptions);
	const VSet<RID> &exceptions = body->get_collision_exceptions();
	for (int i = 0; i < exceptions.size(); i++)
		p_exceptions->push_back(exceptions[i]);
}

void Physics2DServerSW::body_set_max_contacts_reported(RID p_body, int p_contacts) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_max_contacts_reported(p_contacts);
}

auto Physics2DServerSW::body_get_max_contacts_reported(RID p_body) const -> int {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, -1);
	return body->get_max_contacts_reported();
}

void Physics2DServerSW::body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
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
	body->set_one_way_collision_max_depth(p_max_depth);
}

auto Physics2DServerSW::body_get_one_way_collision_max_depth(RID p_body) const -> float {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_one_way_collision_max_depth();
}

// The threshold is accepted for the interface's sake and kept nowhere.
void Physics2DServerSW::body_set_contacts_reported_depth_treshold(RID p_body, float) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
}

auto Physics2DServerSW::body_get_contacts_reported_depth_treshold(RID p_body) const -> float {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return 0;
}

void Physics2DServerSW::body_set_omit_force_integration(RID p_body, bool p_omit) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_omit_force_integration(p_omit);
}

auto Physics2DServerSW::body_is_omitting_force_integration(RID p_body) const -> bool {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	return body->get_omit_force_integration();
}

void Physics2DServerSW::body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_force_integration_callback(p_receiver, p_method, p_udata);
}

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

auto Physics2DServerSW::body_test_motion(RID p_body, const Matrix32 &p_from, const Vector2 &p_motion, float p_margin, MotionResult *r_result) -> bool {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_COND_V(!body->get_space(), false);
	ERR_FAIL_COND_V(body->get_space()->is_locked(), false);
	return body->get_space()->test_body_motion(body, p_from, p_motion, p_margin, r_result);
}

/* Joints. */

void Physics2DServerSW::joint_set_param(RID p_joint, JointParam p_param, real_t p_value) {
	Joint2DSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	switch (p_param) {
		case JOINT_PARAM_BIAS: joint->set_bias(p_value); break;
		case JOINT_PARAM_MAX_BIAS: joint->set_max_bias(p_value); break;
		case JOINT_PARAM_MAX_FORCE: joint->set_max_force(p_value); break;
	}
}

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

RID Physics2DServerSW::_register_joint(Joint2DSW *p_joint) {
	RID id = joint_owner.make_rid(p_joint);
	p_joint->set_self(id);
	return id;
}

auto Physics2DServerSW::pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) -> RID {
	Body2DSW *A = body_owner.get(p_body_a);
	ERR_FAIL_COND_V(!A, RID());
	// The second body is optional: without one the pin holds A to the anchor.
	Body2DSW *B = body_owner.owns(p_body_b) ? body_owner.get(p_body_b) : nullptr;
	return _register_joint(memnew(PinJoint2DSW(p_anchor, A, B)));
}

auto Physics2DServerSW::groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) -> RID {
	Body2DSW *A = body_owner.get(p_body_a);
	ERR_FAIL_COND_V(!A, RID());
	Body2DSW *B = body_owner.get(p_body_b);
	ERR_FAIL_COND_V(!B, RID());
	return _register_joint(memnew(GrooveJoint2DSW(p_a_groove1, p_a_groove2, p_b_anchor, A, B)));
}

auto Physics2DServerSW::damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b) -> RID {
	Body2DSW *A = body_owner.get(p_body_a);
	ERR_FAIL_COND_V(!A, RID());
	Body2DSW *B = body_owner.get(p_body_b);
	ERR_FAIL_COND_V(!B, RID());
	return _register_joint(memnew(DampedSpringJoint2DSW(p_anchor_a, p_anchor_b, A, B)));
}

void Physics2DServerSW::pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) {
	Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND(!j);
	ERR_FAIL_COND_TEXT(j->get_type() != JOINT_PIN, "j->get_type()!=JOINT_PIN");
	static_cast<PinJoint2DSW *>(j)->set_param(p_param, p_value);
}

auto Physics2DServerSW::pin_joint_get_param(RID p_joint, PinJointParam p_param) const -> real_t {
	const Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!j, 0);
	ERR_FAIL_COND_TEXT_V(j->get_type() != JOINT_PIN, "j->get_type()!=JOINT_PIN", 0);
	return static_cast<const PinJoint2DSW *>(j)->get_param(p_param);
}

void Physics2DServerSW::damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) {
	Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND(!j);
	ERR_FAIL_COND_TEXT(j->get_type() != JOINT_DAMPED_SPRING, "j->get_type()!=JOINT_DAMPED_SPRING");
	static_cast<DampedSpringJoint2DSW *>(j)->set_param(p_param, p_value);
}

auto Physics2DServerSW::damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const -> real_t {
	const Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!j, 0);
	ERR_FAIL_COND_TEXT_V(j->get_type() != JOINT_DAMPED_SPRING, "j->get_type()!=JOINT_DAMPED_SPRING", 0);
	return static_cast<const DampedSpringJoint2DSW *>(j)->get_param(p_param);
}

auto Physics2DServerSW::joint_get_type(RID p_joint) const -> JointType {
	const Joint2DSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, JOINT_PIN);
	return joint->get_type();
}

/* Freeing: each record is unlinked from everything that points at it before
 * it is deleted, so nothing keeps a pointer to a freed record. */

void Physics2DServerSW::free(RID p_rid) {
	if (shape_owner.owns(p_rid)) {
		Shape2DSW *shape = shape_owner.get(p_rid);
		// Each owner drops every entry that uses the shape, and with the
		// last one leaves the shape's owner map.
		while (shape->get_owners().size()) {
			ShapeOwner2DSW *owner = shape->get_owners().front()->key();
			owner->remove_shape(shape);
		}
		shape_owner.free(p_rid);
		memdelete(shape);
	} else if (body_owner.owns(p_rid)) {
		Body2DSW *body = body_owner.get(p_rid);
		// Leaving the space ends the broad-phase pairs and with them the
		// contact and area pairs.
		body->set_space(nullptr);
		while (body->get_shape_count())
			body->remove_shape(0);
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
		Area2DSW *area = area_owner.get(p_rid);
		Space2DSW *space = area->get_space();
		area->set_space(nullptr);
		while (area->get_shape_count())
			area->remove_shape(0);
		if (space && space->get_default_area() == area)
			space->set_default_area(nullptr);
		area_owner.free(p_rid);
		memdelete(area);
	} else if (space_owner.owns(p_rid)) {
		Space2DSW *space = space_owner.get(p_rid);
		// Its bodies and areas stay registered, in no space.
		while (space->get_objects().size())
			space->get_objects().front()->get()->set_space(nullptr);
		active_spaces.erase(space);
		Area2DSW *default_area = space->get_default_area();
		space->set_default_area(nullptr);
		if (default_area)
			free(default_area->get_self());
		space_owner.free(p_rid);
		memdelete(space);
	} else if (joint_owner.owns(p_rid)) {
		Joint2DSW *joint = joint_owner.get(p_rid);
		joint_owner.free(p_rid);
		memdelete(joint);
	} else {
		ERR_FAIL();
	}
}

void Physics2DServerSW::set_active(bool p_active) {
	active = p_active;
}

void Physics2DServerSW::init() {
	doing_sync = false;
	iterations = 8;
	if (!step_solver)
		step_solver = memnew(Step2DSW);
	if (!direct_body_state)
		direct_body_state = memnew(Physics2DDirectBodyStateSW);
}

void Physics2DServerSW::step(float p_step) {
	if (!active)
		return;

	doing_sync = false;
	if (direct_body_state)
		direct_body_state->step = p_step;
	island_count = 0;
	active_objects = 0;
	collision_pairs = 0;
	for (Set<Space2DSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
		Space2DSW *space = E->get();
		if (step_solver)
			step_solver->step(space, p_step, iterations);
		island_count += space->get_island_count();
		active_objects += space->get_active_objects();
		collision_pairs += space->get_collision_pairs();
	}
}

void Physics2DServerSW::sync() {
	doing_sync = true;
}

void Physics2DServerSW::flush_queries() {
	if (!active)
		return;

	uint64_t time_beg = OS::get_singleton()->get_ticks_usec();

	// A callback may free or deactivate a space: walk a copy, and serve only
	// the spaces still active when their turn comes.
	Vector<Space2DSW *> spaces;
	for (Set<Space2DSW *>::Element *E = active_spaces.front(); E; E = E->next())
		spaces.push_back(E->get());
	for (int i = 0; i < spaces.size(); i++) {
		if (active_spaces.has(spaces[i]))
			spaces[i]->call_queries();
	}

	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (!debugger || !debugger->is_profiling())
		return;

	uint64_t total_time[Space2DSW::ELAPSED_TIME_MAX] = {};
	for (Set<Space2DSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
		for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++)
			total_time[i] += E->get()->get_elapsed_time(Space2DSW::ElapsedTime(i));
	}

	Array values;
	values.resize(Space2DSW::ELAPSED_TIME_MAX * 2 + 2);
	for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++) {
		values[i * 2 + 0] = Space2DSW::elapsed_time_labels[i];
		values[i * 2 + 1] = total_time[i] * 1e-6;
	}
	values[Space2DSW::ELAPSED_TIME_MAX * 2 + 0] = "flush_queries";
	uint64_t time_end = OS::get_singleton()->get_ticks_usec();
	values[Space2DSW::ELAPSED_TIME_MAX * 2 + 1] = (time_end - time_beg) * 1e-6;

	debugger->add_profiling_frame_data("physics_2d", values);
}

void Physics2DServerSW::end_sync() {
	doing_sync = false;
}

void Physics2DServerSW::finish() {
	server_report_owned_rids({ &shape_owner, &space_owner, &area_owner, &body_owner, &joint_owner }, "Physics2DServer");
	if (step_solver) {
		memdelete(step_solver);
		step_solver = nullptr;
	}
	if (direct_body_state) {
		memdelete(direct_body_state);
		direct_body_state = nullptr;
	}
}

auto Physics2DServerSW::get_process_info(ProcessInfo p_info) -> int {
	switch (p_info) {
		case INFO_ACTIVE_OBJECTS:
			return active_objects;
		case INFO_COLLISION_PAIRS:
			return collision_pairs;
		case INFO_ISLAND_COUNT:
			return island_count;
	}
	return 0;
}
