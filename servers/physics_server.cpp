/* The 3D physics interface's own code: the default force integration, the
 * script-facing forms of the space queries, the query objects, the
 * singleton, which refuses a second server, and the bindings, registered in
 * the order scripts and tools see them. */
#include "servers/physics_server.h"

#include "core/math/finite.h"

/* PhysicsDirectBodyState. */

Object *PhysicsDirectBodyState::get_contact_collider_object(int p_contact_idx) const {
	// The object is looked up by its ID on every call, so a collider deleted since the contact was
	// recorded gives null rather than a stale pointer.
	return ObjectDB::get_instance(get_contact_collider_id(p_contact_idx));
}

// The default motion of a body for one step: gravity is added to the linear velocity, then both
// velocities are damped. Gravity comes first, so what it adds is damped in the same step. With a
// velocity of 10, gravity of -10, a damp of 0.5 and a step of 0.1, the velocity becomes 9, is
// multiplied by 0.95 and ends at 8.55. Applied forces and torques aren't read here.
void PhysicsDirectBodyState::integrate_forces() {
	real_t step = get_step();
	Vector3 lv = get_linear_velocity() + get_total_gravity() * step;
	Vector3 av = get_angular_velocity();

	// The share of the velocity that is kept. A step of 0.02 with a damp of 60 gives 1 - 1.2 =
	// -0.2; without the clamp to 0 the body would be thrown backwards instead of stopping.
	real_t damp = 1.0 - step * get_total_linear_damp();
	if (damp < 0) // a damping stronger than the step stops the body
		damp = 0;
	lv *= damp;

	// The same rule for the spin, with its own damp; gravity doesn't enter it.
	damp = 1.0 - step * get_total_angular_damp();
	if (damp < 0)
		damp = 0;
	av *= damp;

	// Both velocities are written only at the end, so the whole calculation rests on the values
	// read before it.
	set_linear_velocity(lv);
	set_angular_velocity(av);
}

// Gives scripts the body state by name. The pointers are to this class's methods, and a virtual
// one still runs the override of the object it is called on, so one set of bindings serves any
// server's state.
void PhysicsDirectBodyState::_bind_methods() {
	ObjectTypeDB::bind_method("get_total_gravity", &PhysicsDirectBodyState::get_total_gravity);
	ObjectTypeDB::bind_method("get_total_linear_damp", &PhysicsDirectBodyState::get_total_linear_damp);
	ObjectTypeDB::bind_method("get_total_angular_damp", &PhysicsDirectBodyState::get_total_angular_damp);

	ObjectTypeDB::bind_method("get_inverse_mass", &PhysicsDirectBodyState::get_inverse_mass);
	ObjectTypeDB::bind_method("get_inverse_inertia", &PhysicsDirectBodyState::get_inverse_inertia);

	ObjectTypeDB::bind_method("set_linear_velocity", &PhysicsDirectBodyState::set_linear_velocity);
	ObjectTypeDB::bind_method("get_linear_velocity", &PhysicsDirectBodyState::get_linear_velocity);

	ObjectTypeDB::bind_method("set_angular_velocity", &PhysicsDirectBodyState::set_angular_velocity);
	ObjectTypeDB::bind_method("get_angular_velocity", &PhysicsDirectBodyState::get_angular_velocity);

	ObjectTypeDB::bind_method("set_transform", &PhysicsDirectBodyState::set_transform);
	ObjectTypeDB::bind_method("get_transform", &PhysicsDirectBodyState::get_transform);

	ObjectTypeDB::bind_method("add_force", &PhysicsDirectBodyState::add_force);
	ObjectTypeDB::bind_method("apply_impulse", &PhysicsDirectBodyState::apply_impulse);

	ObjectTypeDB::bind_method("set_sleep_state", &PhysicsDirectBodyState::set_sleep_state);
	ObjectTypeDB::bind_method("is_sleeping", &PhysicsDirectBodyState::is_sleeping);

	ObjectTypeDB::bind_method("get_contact_count", &PhysicsDirectBodyState::get_contact_count);

	ObjectTypeDB::bind_method("get_contact_local_pos", &PhysicsDirectBodyState::get_contact_local_pos);
	ObjectTypeDB::bind_method("get_contact_local_normal", &PhysicsDirectBodyState::get_contact_local_normal);
	ObjectTypeDB::bind_method("get_contact_local_shape", &PhysicsDirectBodyState::get_contact_local_shape);
	ObjectTypeDB::bind_method("get_contact_collider", &PhysicsDirectBodyState::get_contact_collider);
	ObjectTypeDB::bind_method("get_contact_collider_pos", &PhysicsDirectBodyState::get_contact_collider_pos);
	ObjectTypeDB::bind_method("get_contact_collider_id", &PhysicsDirectBodyState::get_contact_collider_id);
	// Scripts can ask for the collider as an ID or as an object; the object form looks the ID up
	// at the time of the call.
	ObjectTypeDB::bind_method("get_contact_collider_object", &PhysicsDirectBodyState::get_contact_collider_object);
	ObjectTypeDB::bind_method("get_contact_collider_shape", &PhysicsDirectBodyState::get_contact_collider_shape);
	ObjectTypeDB::bind_method("get_contact_collider_velocity_at_pos", &PhysicsDirectBodyState::get_contact_collider_velocity_at_pos);
	ObjectTypeDB::bind_method("get_step", &PhysicsDirectBodyState::get_step);
	// Bound so that a script which takes over a body's force integration can still run the default
	// and add its own changes.
	ObjectTypeDB::bind_method("integrate_forces", &PhysicsDirectBodyState::integrate_forces);
	// The part after the colon isn't in the method's name; it tells scripts and tools the type
	// that is returned.
	ObjectTypeDB::bind_method("get_space_state:PhysicsDirectSpaceState", &PhysicsDirectBodyState::get_space_state);
}

/* PhysicsShapeQueryParameters. */

void PhysicsShapeQueryParameters::set_shape(const RES &p_shape) {
	// A null resource is refused, and the query keeps the shape it had.
	ERR_FAIL_COND(p_shape.is_null());
	// Only the RID is kept, not the resource, so the query doesn't keep the shape alive; the
	// caller has to hold the resource for as long as the query is used.
	shape = p_shape->get_rid();
}

// Takes the RID as given, an empty one too; whether it names a shape isn't asked here. It writes
// the same field as set_shape, so the later of the two calls counts.
void PhysicsShapeQueryParameters::set_shape_rid(const RID &p_shape) {
	shape = p_shape;
}

RID PhysicsShapeQueryParameters::get_shape_rid() const {
	return shape;
}

// A transform with a NaN or an infinity is reported and the earlier one stays, so a query never
// carries one into the space.
void PhysicsShapeQueryParameters::set_transform(const Transform &p_transform) {
	ERR_FAIL_NOT_FINITE(p_transform);
	transform = p_transform;
}

Transform PhysicsShapeQueryParameters::get_transform() const {
	return transform;
}

// The margin must be finite, as the transform must; a refused value leaves the old margin in
// place.
void PhysicsShapeQueryParameters::set_margin(float p_margin) {
	ERR_FAIL_NOT_FINITE(p_margin);
	margin = p_margin;
}

float PhysicsShapeQueryParameters::get_margin() const {
	return margin;
}

// The number is taken as a pattern of bits, with no check: 5 selects the first and third layers,
// and 0 selects none.
void PhysicsShapeQueryParameters::set_layer_mask(int p_layer_mask) {
	layer_mask = p_layer_mask;
}

int PhysicsShapeQueryParameters::get_layer_mask() const {
	return layer_mask;
}

// Built from the TYPE_MASK constants that PhysicsDirectSpaceState binds, joined with a bitwise or.
void PhysicsShapeQueryParameters::set_object_type_mask(int p_object_type_mask) {
	object_type_mask = p_object_type_mask;
}

int PhysicsShapeQueryParameters::get_object_type_mask() const {
	return object_type_mask;
}

// Scripts pass a list, but the query keeps a set, ready for the native queries. An RID given twice
// is held once, so get_exclude may return a shorter list, and in another order, than was set.
void PhysicsShapeQueryParameters::set_exclude(const Vector<RID> &p_exclude) {
	exclude = physics_exclude_set(p_exclude);
}

Vector<RID> PhysicsShapeQueryParameters::get_exclude() const {
	return physics_exclude_list(exclude);
}

// The shape has two setters but one getter: get_shape_rid answers for both, as the resource passed
// to set_shape isn't kept.
void PhysicsShapeQueryParameters::_bind_methods() {
	ObjectTypeDB::bind_method("set_shape", &PhysicsShapeQueryParameters::set_shape);
	ObjectTypeDB::bind_method("set_shape_rid", &PhysicsShapeQueryParameters::set_shape_rid);
	ObjectTypeDB::bind_method("get_shape_rid", &PhysicsShapeQueryParameters::get_shape_rid);

	ObjectTypeDB::bind_method("set_transform", &PhysicsShapeQueryParameters::set_transform);
	ObjectTypeDB::bind_method("get_transform", &PhysicsShapeQueryParameters::get_transform);

	ObjectTypeDB::bind_method("set_margin", &PhysicsShapeQueryParameters::set_margin);
	ObjectTypeDB::bind_method("get_margin", &PhysicsShapeQueryParameters::get_margin);

	ObjectTypeDB::bind_method("set_layer_mask", &PhysicsShapeQueryParameters::set_layer_mask);
	ObjectTypeDB::bind_method("get_layer_mask", &PhysicsShapeQueryParameters::get_layer_mask);

	ObjectTypeDB::bind_method("set_object_type_mask", &PhysicsShapeQueryParameters::set_object_type_mask);
	ObjectTypeDB::bind_method("get_object_type_mask", &PhysicsShapeQueryParameters::get_object_type_mask);

	ObjectTypeDB::bind_method("set_exclude", &PhysicsShapeQueryParameters::set_exclude);
	ObjectTypeDB::bind_method("get_exclude", &PhysicsShapeQueryParameters::get_exclude);
}

/* PhysicsDirectSpaceState: the script-facing queries. */

/* A count the native query answered, kept within the storage it was given. */
static _FORCE_INLINE_ int _clamp_count(int p_count, int p_max) {
	// With room for 32, a count of -1 becomes 0, 7 stays 7 and 40 becomes 32. The callers loop up
	// to this result, so they can't read past their storage whatever the native query answers.
	return p_count < 0 ? 0 : (p_count > p_max ? p_max : p_count);
}

// Casts a ray for a script and returns the nearest hit as a dictionary, or an empty one if nothing
// was hit, so a script tests for emptiness before reading a key.
Dictionary PhysicsDirectSpaceState::_intersect_ray(const Vector3 &p_from, const Vector3 &p_to, const Vector<RID> &p_exclude, uint32_t p_layers, uint32_t p_object_type_mask) {
	RayResult inters;
	bool res = intersect_ray(p_from, p_to, inters, physics_exclude_set(p_exclude), p_layers, p_object_type_mask, false);

	Dictionary d(true);
	if (!res)
		return d;

	// The key table writes the fields of the result under their script names.
	ray_result_keys.fill(d, inters);
	return d;
}

// Finds the objects a shape overlaps. Missing parameters and a maximum outside 1 to
// PHYSICS_QUERY_MAX_RESULTS are reported and answer an empty array, as does a query without hits;
// only the report tells them apart.
Array PhysicsDirectSpaceState::_intersect_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query, int p_max_results) {
	ERR_FAIL_COND_V(p_shape_query.is_null(), Array());
	ERR_FAIL_COND_V(p_max_results<1 || p_max_results>PHYSICS_QUERY_MAX_RESULTS, Array());

	const PhysicsShapeQueryParameters *q = p_shape_query.ptr();
	Vector<ShapeResult> sr;
	// The maximum sizes this storage before the query runs, which is why it had to be limited
	// above.
	sr.resize(p_max_results);
	// The native query fills sr and answers how many entries it wrote; only those are turned into
	// dictionaries.
	int rc = _clamp_count(intersect_shape(q->shape, q->transform, q->margin, sr.ptr(), sr.size(), q->exclude, q->layer_mask, q->object_type_mask), p_max_results);

	Array ret;
	ret.resize(rc);
	for (int i = 0; i < rc; i++) {
		// Made inside the loop so that each hit has a dictionary of its own.
		Dictionary d;
		d["rid"] = sr[i].rid;
		d["collider_id"] = sr[i].collider_id;
		d["collider"] = sr[i].collider;
		d["shape"] = sr[i].shape;
		ret[i] = d;
	}
	return ret;
}

// Tells how far a shape can move along p_motion before it meets something, as two fractions of the
// motion. For a motion 10 units long, an answer of 0.4 and 0.45 means that 4 units are free and
// that the shape touches by 4.5.
Array PhysicsDirectSpaceState::_cast_motion(const Ref<PhysicsShapeQueryParameters> &p_shape_query, const Vector3 &p_motion) {
	ERR_FAIL_COND_V(p_shape_query.is_null(), Array());

	const PhysicsShapeQueryParameters *q = p_shape_query.ptr();
	// Both start at 1, the whole motion, which is what a script gets if the query succeeds without
	// lowering them.
	float closest_safe = 1, closest_unsafe = 1;
	bool res = cast_motion(q->shape, q->transform, p_motion, q->margin, closest_safe, closest_unsafe, q->exclude, q->layer_mask, q->object_type_mask, nullptr);
	// An empty array means that the query failed; a free path is instead a pair of ones.
	if (!res)
		return Array();
	Array ret(true);
	ret.resize(2);
	// The order is part of the script interface: the safe fraction first, the unsafe one second.
	ret[0] = closest_safe;
	ret[1] = closest_unsafe;
	return ret;
}

// Gives the contact points between a shape and what it overlaps, as one flat array in which each
// contact takes two neighbouring entries. Bad parameters and a query that finds nothing both
// answer an empty array.
Array PhysicsDirectSpaceState::_collide_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query, int p_max_results) {
	ERR_FAIL_COND_V(p_shape_query.is_null(), Array());
	ERR_FAIL_COND_V(p_max_results<1 || p_max_results>PHYSICS_QUERY_MAX_RESULTS, Array());

	const PhysicsShapeQueryParameters *q = p_shape_query.ptr();
	Vector<Vector3> ret;
	// Two points for each contact: a maximum of 32 needs room for 64 vectors.
	ret.resize(p_max_results * 2);
	int rc = 0;
	bool res = collide_shape(q->shape, q->transform, q->margin, ret.ptr(), p_max_results, rc, q->exclude, q->layer_mask, q->object_type_mask);
	if (!res)
		return Array();
	// The query counts contacts, not points, so the count is clamped first and doubled after. 3
	// contacts give 6 points; a count of 40 with a maximum of 32 gives 64, exactly the storage.
	int points = _clamp_count(rc, p_max_results) * 2;
	Array r;
	r.resize(points);
	for (int i = 0; i < points; i++)
		r[i] = ret[i];
	return r;
}

// Describes one contact of a resting shape. The dictionary is empty when the parameters are
// missing or nothing is touched. The collider is given by its RID and ID only, without the object
// itself, unlike in _intersect_shape.
Dictionary PhysicsDirectSpaceState::_get_rest_info(const Ref<PhysicsShapeQueryParameters> &p_shape_query) {
	ERR_FAIL_COND_V(p_shape_query.is_null(), Dictionary(true));

	const PhysicsShapeQueryParameters *q = p_shape_query.ptr();
	ShapeRestInfo sri;
	bool res = rest_info(q->shape, q->transform, q->margin, &sri, q->exclude, q->layer_mask, q->object_type_mask);
	Dictionary r(true);
	if (!res)
		return r;

	r["point"] = sri.point;
	r["normal"] = sri.normal;
	r["rid"] = sri.rid;
	r["collider_id"] = sri.collider_id;
	r["shape"] = sri.shape;
	r["linear_velocity"] = sri.linear_velocity;
	return r;
}

// Binds the underscored wrappers under the plain names, so scripts get arrays and dictionaries
// while native code calls the forms that write into its own storage.
void PhysicsDirectSpaceState::_bind_methods() {
	// The values after the method fill its last parameters when a script leaves them out: no
	// exclusions, the lower 31 layer bits, and TYPE_MASK_COLLISION. A script therefore needs to
	// pass only the two end points.
	ObjectTypeDB::bind_method("intersect_ray:Dictionary", &PhysicsDirectSpaceState::_intersect_ray, Array(), 0x7FFFFFFF, TYPE_MASK_COLLISION);
	// A script that gives no maximum gets at most 32 results; collide_shape has the same default,
	// counted in contacts rather than points.
	ObjectTypeDB::bind_method("intersect_shape", &PhysicsDirectSpaceState::_intersect_shape, 32);
	ObjectTypeDB::bind_method("cast_motion", &PhysicsDirectSpaceState::_cast_motion);
	ObjectTypeDB::bind_method("collide_shape", &PhysicsDirectSpaceState::_collide_shape, 32);
	ObjectTypeDB::bind_method("get_rest_info", &PhysicsDirectSpaceState::_get_rest_info);

	// Bits for the object type mask of a query, which can be joined to look for several kinds at
	// once.
	BIND_CONSTANT(TYPE_MASK_STATIC_BODY);
	BIND_CONSTANT(TYPE_MASK_KINEMATIC_BODY);
	BIND_CONSTANT(TYPE_MASK_RIGID_BODY);
	BIND_CONSTANT(TYPE_MASK_CHARACTER_BODY);
	BIND_CONSTANT(TYPE_MASK_AREA);
	BIND_CONSTANT(TYPE_MASK_COLLISION);
}

/* PhysicsShapeQueryResult. */

int PhysicsShapeQueryResult::get_result_count() const {
	return result.size();
}

// Here and in the getters below, p_index must lie between 0 and get_result_count() - 1, so an
// empty result has no valid index.
RID PhysicsShapeQueryResult::get_result_rid(int p_index) const {
	return result[p_index].rid;
}

uint32_t PhysicsShapeQueryResult::get_result_object_id(int p_index) const {
	return result[p_index].collider_id;
}

// This is the pointer recorded with the result; it isn't looked up again from the ID, as
// get_contact_collider_object does.
Object *PhysicsShapeQueryResult::get_result_object(int p_index) const {
	return result[p_index].collider;
}

// An index among the collider's shapes, not an RID. Removing a shape from that object can change
// which one it names.
int PhysicsShapeQueryResult::get_result_object_shape(int p_index) const {
	return result[p_index].shape;
}

void PhysicsShapeQueryResult::_bind_methods() {
	ObjectTypeDB::bind_method("get_result_count", &PhysicsShapeQueryResult::get_result_count);
	ObjectTypeDB::bind_method("get_result_rid", &PhysicsShapeQueryResult::get_result_rid);
	ObjectTypeDB::bind_method("get_result_object_id", &PhysicsShapeQueryResult::get_result_object_id);
	ObjectTypeDB::bind_method("get_result_object", &PhysicsShapeQueryResult::get_result_object);
	ObjectTypeDB::bind_method("get_result_object_shape", &PhysicsShapeQueryResult::get_result_object_shape);
}

/* PhysicsServer. */

PhysicsServer *PhysicsServer::singleton = nullptr;

// Lists everything a script can reach on the 3D server. The strings are what scripts call, so
// renaming one breaks the scripts that use it, even if the C++ method keeps its name.
void PhysicsServer::_bind_methods() {
	// A kind that makes no shape, such as SHAPE_CUSTOM, answers an empty RID, so scripts should
	// test the result before they use it.
	ObjectTypeDB::bind_method("shape_create", &PhysicsServer::shape_create);
	ObjectTypeDB::bind_method("shape_set_data", &PhysicsServer::shape_set_data);

	ObjectTypeDB::bind_method("shape_get_type", &PhysicsServer::shape_get_type);
	ObjectTypeDB::bind_method("shape_get_data", &PhysicsServer::shape_get_data);

	// A new space isn't stepped until space_set_active is called for it.
	ObjectTypeDB::bind_method("space_create", &PhysicsServer::space_create);
	ObjectTypeDB::bind_method("space_set_active", &PhysicsServer::space_set_active);
	ObjectTypeDB::bind_method("space_is_active", &PhysicsServer::space_is_active);
	ObjectTypeDB::bind_method("space_set_param", &PhysicsServer::space_set_param);
	ObjectTypeDB::bind_method("space_get_param", &PhysicsServer::space_get_param);
	// Answers null outside the time when the server accepts queries, or while the space is locked,
	// so a script should ask for it each time rather than assume it is there.
	ObjectTypeDB::bind_method("space_get_direct_state:PhysicsDirectSpaceState", &PhysicsServer::space_get_direct_state);

	// A new area belongs to no space and has no shapes; both have to be given before it can
	// overlap anything.
	ObjectTypeDB::bind_method("area_create", &PhysicsServer::area_create);
	ObjectTypeDB::bind_method("area_set_space", &PhysicsServer::area_set_space);
	ObjectTypeDB::bind_method("area_get_space", &PhysicsServer::area_get_space);

	ObjectTypeDB::bind_method("area_set_space_override_mode", &PhysicsServer::area_set_space_override_mode);
	ObjectTypeDB::bind_method("area_get_space_override_mode", &PhysicsServer::area_get_space_override_mode);

	// Without a transform the shape sits at the area's own origin, unrotated. body_add_shape has
	// the same default.
	ObjectTypeDB::bind_method("area_add_shape", &PhysicsServer::area_add_shape, Transform());
	ObjectTypeDB::bind_method("area_set_shape", &PhysicsServer::area_set_shape);
	ObjectTypeDB::bind_method("area_set_shape_transform", &PhysicsServer::area_set_shape_transform);

	ObjectTypeDB::bind_method("area_get_shape_count", &PhysicsServer::area_get_shape_count);
	ObjectTypeDB::bind_method("area_get_shape", &PhysicsServer::area_get_shape);
	ObjectTypeDB::bind_method("area_get_shape_transform", &PhysicsServer::area_get_shape_transform);

	// Indices above the removed one drop by one, so a script that removes several shapes by index
	// has to start from the highest.
	ObjectTypeDB::bind_method("area_remove_shape", &PhysicsServer::area_remove_shape);
	ObjectTypeDB::bind_method("area_clear_shapes", &PhysicsServer::area_clear_shapes);

	ObjectTypeDB::bind_method("area_set_layer_mask", &PhysicsServer::area_set_layer_mask);
	ObjectTypeDB::bind_method("area_set_collision_mask", &PhysicsServer::area_set_collision_mask);

	// Besides an area's RID, area_set_param, area_get_param and the instance ID calls accept a
	// space's, meaning its default area. area_set_transform doesn't.
	ObjectTypeDB::bind_method("area_set_param", &PhysicsServer::area_set_param);
	ObjectTypeDB::bind_method("area_set_transform", &PhysicsServer::area_set_transform);

	ObjectTypeDB::bind_method("area_get_param", &PhysicsServer::area_get_param);
	ObjectTypeDB::bind_method("area_get_transform", &PhysicsServer::area_get_transform);

	ObjectTypeDB::bind_method("area_attach_object_instance_ID", &PhysicsServer::area_attach_object_instance_ID);
	ObjectTypeDB::bind_method("area_get_object_instance_ID", &PhysicsServer::area_get_object_instance_ID);

	ObjectTypeDB::bind_method("area_set_monitor_callback", &PhysicsServer::area_set_monitor_callback);

	ObjectTypeDB::bind_method("area_set_ray_pickable", &PhysicsServer::area_set_ray_pickable);
	ObjectTypeDB::bind_method("area_is_ray_pickable", &PhysicsServer::area_is_ray_pickable);

	// Without arguments a script gets a rigid body that is awake. It still needs a space and a
	// shape.
	ObjectTypeDB::bind_method("body_create", &PhysicsServer::body_create, BODY_MODE_RIGID, false);

	ObjectTypeDB::bind_method("body_set_space", &PhysicsServer::body_set_space);
	ObjectTypeDB::bind_method("body_get_space", &PhysicsServer::body_get_space);

	ObjectTypeDB::bind_method("body_set_mode", &PhysicsServer::body_set_mode);
	ObjectTypeDB::bind_method("body_get_mode", &PhysicsServer::body_get_mode);

	ObjectTypeDB::bind_method("body_set_layer_mask", &PhysicsServer::body_set_layer_mask);
	ObjectTypeDB::bind_method("body_get_layer_mask", &PhysicsServer::body_get_layer_mask);

	ObjectTypeDB::bind_method("body_set_collision_mask", &PhysicsServer::body_set_collision_mask);
	ObjectTypeDB::bind_method("body_get_collision_mask", &PhysicsServer::body_get_collision_mask);

	ObjectTypeDB::bind_method("body_add_shape", &PhysicsServer::body_add_shape, Transform());
	ObjectTypeDB::bind_method("body_set_shape", &PhysicsServer::body_set_shape);
	ObjectTypeDB::bind_method("body_set_shape_transform", &PhysicsServer::body_set_shape_transform);

	ObjectTypeDB::bind_method("body_get_shape_count", &PhysicsServer::body_get_shape_count);
	ObjectTypeDB::bind_method("body_get_shape", &PhysicsServer::body_get_shape);
	ObjectTypeDB::bind_method("body_get_shape_transform", &PhysicsServer::body_get_shape_transform);

	ObjectTypeDB::bind_method("body_remove_shape", &PhysicsServer::body_remove_shape);
	ObjectTypeDB::bind_method("body_clear_shapes", &PhysicsServer::body_clear_shapes);

	ObjectTypeDB::bind_method("body_attach_object_instance_ID", &PhysicsServer::body_attach_object_instance_ID);
	ObjectTypeDB::bind_method("body_get_object_instance_ID", &PhysicsServer::body_get_object_instance_ID);

	ObjectTypeDB::bind_method("body_set_enable_continuous_collision_detection", &PhysicsServer::body_set_enable_continuous_collision_detection);
	ObjectTypeDB::bind_method("body_is_continuous_collision_detection_enabled", &PhysicsServer::body_is_continuous_collision_detection_enabled);

	// Parameters are plain numbers such as mass and friction, while the states bound next are
	// Variants, as they range from a transform to a yes or no.
	ObjectTypeDB::bind_method("body_set_param", &PhysicsServer::body_set_param);
	ObjectTypeDB::bind_method("body_get_param", &PhysicsServer::body_get_param);

	ObjectTypeDB::bind_method("body_set_state", &PhysicsServer::body_set_state);
	ObjectTypeDB::bind_method("body_get_state", &PhysicsServer::body_get_state);

	ObjectTypeDB::bind_method("body_apply_impulse", &PhysicsServer::body_apply_impulse);
	ObjectTypeDB::bind_method("body_set_axis_velocity", &PhysicsServer::body_set_axis_velocity);

	ObjectTypeDB::bind_method("body_set_axis_lock", &PhysicsServer::body_set_axis_lock);
	ObjectTypeDB::bind_method("body_get_axis_lock", &PhysicsServer::body_get_axis_lock);

	// The exception is recorded on the first body given, and a removal has to name the two in the
	// same order to undo it.
	ObjectTypeDB::bind_method("body_add_collision_exception", &PhysicsServer::body_add_collision_exception);
	ObjectTypeDB::bind_method("body_remove_collision_exception", &PhysicsServer::body_remove_collision_exception);

	ObjectTypeDB::bind_method("body_set_max_contacts_reported", &PhysicsServer::body_set_max_contacts_reported);
	ObjectTypeDB::bind_method("body_get_max_contacts_reported", &PhysicsServer::body_get_max_contacts_reported);

	// Works together with the callback bound next: omitting the built-in integration leaves the
	// body's velocities to that callback, which may still call integrate_forces on the state it
	// gets.
	ObjectTypeDB::bind_method("body_set_omit_force_integration", &PhysicsServer::body_set_omit_force_integration);
	ObjectTypeDB::bind_method("body_is_omitting_force_integration", &PhysicsServer::body_is_omitting_force_integration);

	// The user data may be left out and is then a null Variant.
	ObjectTypeDB::bind_method("body_set_force_integration_callback", &PhysicsServer::body_set_force_integration_callback, Variant());

	ObjectTypeDB::bind_method("body_set_ray_pickable", &PhysicsServer::body_set_ray_pickable);
	ObjectTypeDB::bind_method("body_is_ray_pickable", &PhysicsServer::body_is_ray_pickable);

	// The values joint_get_type answers. An unknown joint is reported and answers JOINT_PIN, so
	// that value alone doesn't show that a joint exists.
	BIND_CONSTANT(JOINT_PIN);
	BIND_CONSTANT(JOINT_HINGE);
	BIND_CONSTANT(JOINT_SLIDER);
	BIND_CONSTANT(JOINT_CONE_TWIST);
	BIND_CONSTANT(JOINT_6DOF);

	// Each kind of joint has its own create call and its own parameter calls, in place of one call
	// that takes a type. The RIDs all share one table, so free_rid and joint_get_type serve every
	// kind.
	ObjectTypeDB::bind_method("joint_create_pin", &PhysicsServer::joint_create_pin);
	ObjectTypeDB::bind_method("pin_joint_set_param", &PhysicsServer::pin_joint_set_param);
	ObjectTypeDB::bind_method("pin_joint_get_param", &PhysicsServer::pin_joint_get_param);
	ObjectTypeDB::bind_method("pin_joint_set_local_A", &PhysicsServer::pin_joint_set_local_A);
	ObjectTypeDB::bind_method("pin_joint_get_local_A", &PhysicsServer::pin_joint_get_local_A);
	ObjectTypeDB::bind_method("pin_joint_set_local_B", &PhysicsServer::pin_joint_set_local_B);
	ObjectTypeDB::bind_method("pin_joint_get_local_B", &PhysicsServer::pin_joint_get_local_B);

	BIND_CONSTANT(PIN_JOINT_BIAS);
	BIND_CONSTANT(PIN_JOINT_DAMPING);
	BIND_CONSTANT(PIN_JOINT_IMPULSE_CLAMP);

	// Hinge settings come in two groups: these are numbers for hinge_joint_set_param, and the two
	// flags after them are switches for hinge_joint_set_flag. The two sets aren't interchangeable.
	BIND_CONSTANT(HINGE_JOINT_BIAS);
	BIND_CONSTANT(HINGE_JOINT_LIMIT_UPPER);
	BIND_CONSTANT(HINGE_JOINT_LIMIT_LOWER);
	BIND_CONSTANT(HINGE_JOINT_LIMIT_BIAS);
	BIND_CONSTANT(HINGE_JOINT_LIMIT_SOFTNESS);
	BIND_CONSTANT(HINGE_JOINT_LIMIT_RELAXATION);
	BIND_CONSTANT(HINGE_JOINT_MOTOR_TARGET_VELOCITY);
	BIND_CONSTANT(HINGE_JOINT_MOTOR_MAX_IMPULSE);

	BIND_CONSTANT(HINGE_JOINT_FLAG_USE_LIMIT);
	BIND_CONSTANT(HINGE_JOINT_FLAG_ENABLE_MOTOR);

	ObjectTypeDB::bind_method("joint_create_hinge", &PhysicsServer::joint_create_hinge);
	ObjectTypeDB::bind_method("hinge_joint_set_param", &PhysicsServer::hinge_joint_set_param);
	ObjectTypeDB::bind_method("hinge_joint_get_param", &PhysicsServer::hinge_joint_get_param);
	ObjectTypeDB::bind_method("hinge_joint_set_flag", &PhysicsServer::hinge_joint_set_flag);
	ObjectTypeDB::bind_method("hinge_joint_get_flag", &PhysicsServer::hinge_joint_get_flag);

	ObjectTypeDB::bind_method("joint_create_slider", &PhysicsServer::joint_create_slider);
	ObjectTypeDB::bind_method("slider_joint_set_param", &PhysicsServer::slider_joint_set_param);
	ObjectTypeDB::bind_method("slider_joint_get_param", &PhysicsServer::slider_joint_get_param);

	// Eleven linear settings, followed by the same eleven for rotation in the same order: five for
	// the limit, three for the free motion and three for the orthogonal directions.
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_UPPER);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_LOWER);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_DAMPING);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_MOTION_SOFTNESS);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_MOTION_RESTITUTION);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_MOTION_DAMPING);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING);

	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_UPPER);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_LOWER);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_DAMPING);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_MOTION_DAMPING);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING);
	// Marks the end of the list and is no setting itself, so it isn't meant for
	// slider_joint_set_param.
	BIND_CONSTANT(SLIDER_JOINT_MAX);

	// This joint has numeric settings only; there is no flag call, unlike for the hinge and the
	// 6DOF joint.
	ObjectTypeDB::bind_method("joint_create_cone_twist", &PhysicsServer::joint_create_cone_twist);
	ObjectTypeDB::bind_method("cone_twist_joint_set_param", &PhysicsServer::cone_twist_joint_set_param);
	ObjectTypeDB::bind_method("cone_twist_joint_get_param", &PhysicsServer::cone_twist_joint_get_param);

	BIND_CONSTANT(CONE_TWIST_JOINT_SWING_SPAN);
	BIND_CONSTANT(CONE_TWIST_JOINT_TWIST_SPAN);
	BIND_CONSTANT(CONE_TWIST_JOINT_BIAS);
	BIND_CONSTANT(CONE_TWIST_JOINT_SOFTNESS);
	BIND_CONSTANT(CONE_TWIST_JOINT_RELAXATION);

	// The linear and angular groups don't run in parallel: damping and restitution stand in
	// opposite order, and only the angular group has a force limit, an ERP and a motor. An angular
	// constant can't be found by adding an offset to a linear one.
	BIND_CONSTANT(G6DOF_JOINT_LINEAR_LOWER_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_LINEAR_UPPER_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(G6DOF_JOINT_LINEAR_RESTITUTION);
	BIND_CONSTANT(G6DOF_JOINT_LINEAR_DAMPING);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_LOWER_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_UPPER_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_DAMPING);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_RESTITUTION);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_FORCE_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_ERP);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT);

	// Switches for generic_6dof_joint_set_flag. They turn the limits and the motor on or off,
	// while the constants above hold their values.
	BIND_CONSTANT(G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_FLAG_ENABLE_MOTOR);

	ObjectTypeDB::bind_method("joint_get_type", &PhysicsServer::joint_get_type);

	ObjectTypeDB::bind_method("joint_set_solver_priority", &PhysicsServer::joint_set_solver_priority);
	ObjectTypeDB::bind_method("joint_get_solver_priority", &PhysicsServer::joint_get_solver_priority);

	ObjectTypeDB::bind_method("joint_create_generic_6dof", &PhysicsServer::joint_create_generic_6dof);

	ObjectTypeDB::bind_method("generic_6dof_joint_set_param", &PhysicsServer::generic_6dof_joint_set_param);
	ObjectTypeDB::bind_method("generic_6dof_joint_get_param", &PhysicsServer::generic_6dof_joint_get_param);

	ObjectTypeDB::bind_method("generic_6dof_joint_set_flag", &PhysicsServer::generic_6dof_joint_set_flag);
	ObjectTypeDB::bind_method("generic_6dof_joint_get_flag", &PhysicsServer::generic_6dof_joint_get_flag);

	// "free" is the object's own deletion: the server's takes another name.
	ObjectTypeDB::bind_method("free_rid", &PhysicsServer::free);

	// Stops or resumes the whole server; space_set_active does so for a single space and has no
	// effect on the others.
	ObjectTypeDB::bind_method("set_active", &PhysicsServer::set_active);

	// Takes one of the INFO constants bound at the end of this list and answers the total over the
	// active spaces at the last step.
	ObjectTypeDB::bind_method("get_process_info", &PhysicsServer::get_process_info);

	BIND_CONSTANT(SHAPE_PLANE);
	BIND_CONSTANT(SHAPE_RAY);
	BIND_CONSTANT(SHAPE_SPHERE);
	BIND_CONSTANT(SHAPE_BOX);
	BIND_CONSTANT(SHAPE_CAPSULE);
	BIND_CONSTANT(SHAPE_CONVEX_POLYGON);
	BIND_CONSTANT(SHAPE_CONCAVE_POLYGON);
	BIND_CONSTANT(SHAPE_HEIGHTMAP);
	BIND_CONSTANT(SHAPE_CUSTOM);

	// Settings for area_set_param. Each value must be finite and, except for the priority, within
	// the server's bound, or the call is reported and changes nothing.
	BIND_CONSTANT(AREA_PARAM_GRAVITY);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_VECTOR);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_IS_POINT);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_DISTANCE_SCALE);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_POINT_ATTENUATION);
	BIND_CONSTANT(AREA_PARAM_LINEAR_DAMP);
	BIND_CONSTANT(AREA_PARAM_ANGULAR_DAMP);
	BIND_CONSTANT(AREA_PARAM_PRIORITY);

	// Say how an area's gravity and damping join with those of the other areas a body is in.
	// DISABLED is also the answer for an unknown area.
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_DISABLED);
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_COMBINE);
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_COMBINE_REPLACE);
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_REPLACE);
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_REPLACE_COMBINE);

	BIND_CONSTANT(BODY_MODE_STATIC);
	BIND_CONSTANT(BODY_MODE_KINEMATIC);
	BIND_CONSTANT(BODY_MODE_RIGID);
	BIND_CONSTANT(BODY_MODE_CHARACTER);

	BIND_CONSTANT(BODY_PARAM_BOUNCE);
	BIND_CONSTANT(BODY_PARAM_FRICTION);
	BIND_CONSTANT(BODY_PARAM_MASS);
	BIND_CONSTANT(BODY_PARAM_GRAVITY_SCALE);
	BIND_CONSTANT(BODY_PARAM_ANGULAR_DAMP);
	BIND_CONSTANT(BODY_PARAM_LINEAR_DAMP);
	// An end marker like SLIDER_JOINT_MAX, not a parameter to set.
	BIND_CONSTANT(BODY_PARAM_MAX);

	// For body_set_state, the Variant must suit the state chosen: a transform, a vector for the
	// velocities, or a bool for the last two. A velocity is also held to the server's bound, while
	// a transform may lie anywhere finite.
	BIND_CONSTANT(BODY_STATE_TRANSFORM);
	BIND_CONSTANT(BODY_STATE_LINEAR_VELOCITY);
	BIND_CONSTANT(BODY_STATE_ANGULAR_VELOCITY);
	BIND_CONSTANT(BODY_STATE_SLEEPING);
	BIND_CONSTANT(BODY_STATE_CAN_SLEEP);

	// The two states by which an area's monitor callback tells an arrival from a departure.
	BIND_CONSTANT(AREA_BODY_ADDED);
	BIND_CONSTANT(AREA_BODY_REMOVED);

	BIND_CONSTANT(INFO_ACTIVE_OBJECTS);
	BIND_CONSTANT(INFO_COLLISION_PAIRS);
	BIND_CONSTANT(INFO_ISLAND_COUNT);
}

PhysicsServer::PhysicsServer() {
	// A second server is reported and the constructor returns here. The object exists all the
	// same, but the singleton goes on naming the first.
	ERR_FAIL_COND(singleton!=NULL);
	singleton = this;
}

// Once the registered server is gone the place is empty, and the next one constructed takes it. A
// server that was refused earlier doesn't move up by itself.
PhysicsServer::~PhysicsServer() {
	// A refused second server leaves the first in place.
	if (singleton == this)
		singleton = nullptr;
}
