/* The 2D physics interface's own code: the default force integration, the
 * script-facing forms of the space queries, the query objects, the
 * singleton and the bindings, registered in the order scripts and tools see
 * them. */
#include "servers/physics_2d_server.h"

#include "core/math/finite.h"

/* Physics2DDirectBodyState. */

Object *Physics2DDirectBodyState::get_contact_collider_object(int p_contact_idx) const {
	// The collider is looked up by its id on each call, so an object freed since the contact was
	// recorded gives null instead of a dangling pointer.
	return ObjectDB::get_instance(get_contact_collider_id(p_contact_idx));
}

// Advances the velocities by one step and leaves the transform alone. Gravity is added before
// damping, so this step's share of gravity is damped too. With a step of 0.5, velocity (4, 0),
// gravity (0, 10) and linear damping 0.5, the sum is (4, 5), the factor is 0.75 and the result is
// (3, 3.75). The angular velocity is only damped here.
void Physics2DDirectBodyState::integrate_forces() {
	real_t step = get_step();
	Vector2 lv = get_linear_velocity() + get_total_gravity() * step;
	real_t av = get_angular_velocity();

	// A linear approximation of decay: a step of 0.1 with damping 2 keeps 0.8 of the velocity.
	// Damping 15 would give -0.5, and without the clamp below the body would be thrown backwards.
	real_t damp = 1.0 - step * get_total_linear_damp();
	if (damp < 0) // a damping stronger than the step stops the body
		damp = 0;
	lv *= damp;

	// The same variable is reused for the angular factor. The linear factor must already have been
	// applied by now, as it is overwritten here.
	damp = 1.0 - step * get_total_angular_damp();
	if (damp < 0)
		damp = 0;
	av *= damp;

	// Both results are written back at the end, so the getters above all read the state as it was
	// before this integration.
	set_linear_velocity(lv);
	set_angular_velocity(av);
}

// The strings are the names scripts call, so changing one breaks scripts even when the C++ method
// stays the same. Where a name has a colon, the part after it is the returned type, kept for
// tools, and scripts use only the part before it.
void Physics2DDirectBodyState::_bind_methods() {
	ObjectTypeDB::bind_method("get_total_gravity", &Physics2DDirectBodyState::get_total_gravity);
	ObjectTypeDB::bind_method("get_total_linear_damp", &Physics2DDirectBodyState::get_total_linear_damp);
	ObjectTypeDB::bind_method("get_total_angular_damp", &Physics2DDirectBodyState::get_total_angular_damp);

	ObjectTypeDB::bind_method("get_inverse_mass", &Physics2DDirectBodyState::get_inverse_mass);
	ObjectTypeDB::bind_method("get_inverse_inertia", &Physics2DDirectBodyState::get_inverse_inertia);

	ObjectTypeDB::bind_method("set_linear_velocity", &Physics2DDirectBodyState::set_linear_velocity);
	ObjectTypeDB::bind_method("get_linear_velocity", &Physics2DDirectBodyState::get_linear_velocity);

	ObjectTypeDB::bind_method("set_angular_velocity", &Physics2DDirectBodyState::set_angular_velocity);
	ObjectTypeDB::bind_method("get_angular_velocity", &Physics2DDirectBodyState::get_angular_velocity);

	ObjectTypeDB::bind_method("set_transform", &Physics2DDirectBodyState::set_transform);
	ObjectTypeDB::bind_method("get_transform", &Physics2DDirectBodyState::get_transform);

	ObjectTypeDB::bind_method("set_sleep_state", &Physics2DDirectBodyState::set_sleep_state);
	ObjectTypeDB::bind_method("is_sleeping", &Physics2DDirectBodyState::is_sleeping);

	ObjectTypeDB::bind_method("get_contact_count", &Physics2DDirectBodyState::get_contact_count);

	ObjectTypeDB::bind_method("get_contact_local_pos", &Physics2DDirectBodyState::get_contact_local_pos);
	ObjectTypeDB::bind_method("get_contact_local_normal", &Physics2DDirectBodyState::get_contact_local_normal);
	ObjectTypeDB::bind_method("get_contact_local_shape", &Physics2DDirectBodyState::get_contact_local_shape);
	ObjectTypeDB::bind_method("get_contact_collider", &Physics2DDirectBodyState::get_contact_collider);
	ObjectTypeDB::bind_method("get_contact_collider_pos", &Physics2DDirectBodyState::get_contact_collider_pos);
	ObjectTypeDB::bind_method("get_contact_collider_id", &Physics2DDirectBodyState::get_contact_collider_id);
	ObjectTypeDB::bind_method("get_contact_collider_object", &Physics2DDirectBodyState::get_contact_collider_object);
	ObjectTypeDB::bind_method("get_contact_collider_shape", &Physics2DDirectBodyState::get_contact_collider_shape);
	ObjectTypeDB::bind_method("get_contact_collider_shape_metadata:Variant", &Physics2DDirectBodyState::get_contact_collider_shape_metadata);
	ObjectTypeDB::bind_method("get_contact_collider_velocity_at_pos", &Physics2DDirectBodyState::get_contact_collider_velocity_at_pos);
	ObjectTypeDB::bind_method("get_step", &Physics2DDirectBodyState::get_step);
	// Bound so that a script which takes over the force integration can still ask for the default
	// one and then adjust the velocities it leaves.
	ObjectTypeDB::bind_method("integrate_forces", &Physics2DDirectBodyState::integrate_forces);
	ObjectTypeDB::bind_method("get_space_state:Physics2DDirectSpaceState", &Physics2DDirectBodyState::get_space_state);
}

/* Physics2DShapeQueryParameters. */

void Physics2DShapeQueryParameters::set_shape(const RES &p_shape) {
	// A null resource is refused before it is dereferenced, and the shape set earlier stays in
	// place.
	ERR_FAIL_COND(p_shape.is_null());
	// Only the RID is stored, with no reference to the resource. The caller has to keep the shape
	// resource alive until the query has run.
	shape = p_shape->get_rid();
}

// Writes the same field as set_shape(), so the later of the two calls decides which shape is used.
// This form takes the RID as it comes, an empty one included.
void Physics2DShapeQueryParameters::set_shape_rid(const RID &p_shape) {
	shape = p_shape;
}

RID Physics2DShapeQueryParameters::get_shape_rid() const {
	return shape;
}

void Physics2DShapeQueryParameters::set_transform(const Matrix32 &p_transform) {
	// A NaN or infinite component is refused and the previous transform is kept. NaN makes ordered
	// comparisons false, so once stored it would quietly upset the overlap tests that the queries
	// depend on.
	ERR_FAIL_NOT_FINITE(p_transform);
	transform = p_transform;
}

Matrix32 Physics2DShapeQueryParameters::get_transform() const {
	return transform;
}

void Physics2DShapeQueryParameters::set_motion(const Vector2 &p_motion) {
	// Refused on the same terms as the transform: the whole vector is dropped if either component
	// is not finite.
	ERR_FAIL_NOT_FINITE(p_motion);
	motion = p_motion;
}

Vector2 Physics2DShapeQueryParameters::get_motion() const {
	return motion;
}

void Physics2DShapeQueryParameters::set_margin(float p_margin) {
	// Only finiteness is checked; the size of the margin reaches the query as given.
	ERR_FAIL_NOT_FINITE(p_margin);
	margin = p_margin;
}

float Physics2DShapeQueryParameters::get_margin() const {
	return margin;
}

// Scripts pass a signed integer, while the queries take an unsigned 32-bit mask. A value of -1
// therefore selects all 32 layers, since it converts to 0xFFFFFFFF.
void Physics2DShapeQueryParameters::set_layer_mask(int p_layer_mask) {
	layer_mask = p_layer_mask;
}

int Physics2DShapeQueryParameters::get_layer_mask() const {
	return layer_mask;
}

// A combination of the TYPE_MASK constants bound on the space state, joined with a bitwise or. It
// is stored without a check, and zero leaves no type bit set.
void Physics2DShapeQueryParameters::set_object_type_mask(int p_object_type_mask) {
	object_type_mask = p_object_type_mask;
}

int Physics2DShapeQueryParameters::get_object_type_mask() const {
	return object_type_mask;
}

// The list becomes a set once, here, so that repeated queries with the same parameters do not
// convert it again. Duplicate RIDs collapse into one entry.
void Physics2DShapeQueryParameters::set_exclude(const Vector<RID> &p_exclude) {
	exclude = physics_exclude_set(p_exclude);
}

// Builds a fresh list from the set on each call. Its length and order can therefore differ from
// what set_exclude() was given, and changing the returned list does not change the query.
Vector<RID> Physics2DShapeQueryParameters::get_exclude() const {
	return physics_exclude_list(exclude);
}

// There is no get_shape to match set_shape, because the resource itself is not remembered; scripts
// can read back only its RID.
void Physics2DShapeQueryParameters::_bind_methods() {
	ObjectTypeDB::bind_method("set_shape", &Physics2DShapeQueryParameters::set_shape);
	ObjectTypeDB::bind_method("set_shape_rid", &Physics2DShapeQueryParameters::set_shape_rid);
	ObjectTypeDB::bind_method("get_shape_rid", &Physics2DShapeQueryParameters::get_shape_rid);

	ObjectTypeDB::bind_method("set_transform", &Physics2DShapeQueryParameters::set_transform);
	ObjectTypeDB::bind_method("get_transform", &Physics2DShapeQueryParameters::get_transform);

	ObjectTypeDB::bind_method("set_motion", &Physics2DShapeQueryParameters::set_motion);
	ObjectTypeDB::bind_method("get_motion", &Physics2DShapeQueryParameters::get_motion);

	ObjectTypeDB::bind_method("set_margin", &Physics2DShapeQueryParameters::set_margin);
	ObjectTypeDB::bind_method("get_margin", &Physics2DShapeQueryParameters::get_margin);

	ObjectTypeDB::bind_method("set_layer_mask", &Physics2DShapeQueryParameters::set_layer_mask);
	ObjectTypeDB::bind_method("get_layer_mask", &Physics2DShapeQueryParameters::get_layer_mask);

	ObjectTypeDB::bind_method("set_object_type_mask", &Physics2DShapeQueryParameters::set_object_type_mask);
	ObjectTypeDB::bind_method("get_object_type_mask", &Physics2DShapeQueryParameters::get_object_type_mask);

	ObjectTypeDB::bind_method("set_exclude", &Physics2DShapeQueryParameters::set_exclude);
	ObjectTypeDB::bind_method("get_exclude", &Physics2DShapeQueryParameters::get_exclude);
}

/* Physics2DDirectSpaceState: the script-facing queries. */

/* One non-shared Dictionary per record, in record order. */
static Array _shape_results_to_array(const Physics2DDirectSpaceState::ShapeResult *p_results, int p_count) {
	Array ret;
	// The array is sized before it is filled, so p_count must not be negative and p_results must
	// hold at least that many records. The callers pass their counts through _clamp_count() first.
	ret.resize(p_count);
	for (int i = 0; i < p_count; i++) {
		// Declared inside the loop so that each slot gets a dictionary of its own; one declared
		// outside would carry its contents from record to record.
		Dictionary d;
		d["rid"] = p_results[i].rid;
		d["collider_id"] = p_results[i].collider_id;
		d["collider"] = p_results[i].collider;
		d["shape"] = p_results[i].shape;
		d["metadata"] = p_results[i].metadata;
		ret[i] = d;
	}
	return ret;
}

/* A count the native query answered, kept within the storage it was given. */
static _FORCE_INLINE_ int _clamp_count(int p_count, int p_max) {
	// With room for 32 records, an answer of -1 becomes 0, 7 stays 7 and 40 becomes 32. The
	// callers use the result to index their storage, so neither end may be left open.
	return p_count < 0 ? 0 : (p_count > p_max ? p_max : p_count);
}

// The script form of the ray query. It turns the boolean answer into a dictionary: an empty one
// means that nothing was hit, so scripts test for emptiness before reading any key.
Dictionary Physics2DDirectSpaceState::_intersect_ray(const Vector2 &p_from, const Vector2 &p_to, const Vector<RID> &p_exclude, uint32_t p_layers, uint32_t p_object_type_mask) {
	RayResult inters;
	// The exclusion set is a temporary that lives until this call returns, so an implementation
	// may read it during the query but must not keep a reference to it.
	bool res = intersect_ray(p_from, p_to, inters, physics_exclude_set(p_exclude), p_layers, p_object_type_mask);

	// Passing true makes the dictionary a shared one, handed on by reference instead of being
	// copied on write.
	Dictionary d(true);
	if (!res)
		return d;

	// The key object writes the fields it handles, and the metadata is then added separately, so
	// both lines are needed for a complete answer.
	ray_result_keys.fill(d, inters);
	d[ray_result_keys.metadata] = inters.metadata;
	return d;
}

Array Physics2DDirectSpaceState::_intersect_point(const Vector2 &p_point, int p_max_results, const Vector<RID> &p_exclude, uint32_t p_layers, uint32_t p_object_type_mask) {
	// A count outside the range is an error with an empty array, not a silently adjusted request.
	// The check comes before the allocation, so a script cannot make it reserve an arbitrary
	// amount of storage.
	ERR_FAIL_COND_V(p_max_results<1 || p_max_results>PHYSICS_QUERY_MAX_RESULTS, Array());

	Vector<ShapeResult> ret;
	ret.resize(p_max_results);
	// The final false is the pick-point flag. It is fixed here, so scripts have no means of asking
	// for that variant of the query.
	int rc = intersect_point(p_point, ret.ptr(), ret.size(), physics_exclude_set(p_exclude), p_layers, p_object_type_mask, false);
	// Only the records that were answered are converted. The storage was sized for the maximum,
	// and the entries beyond the count hold nothing but default values.
	return _shape_results_to_array(ret.ptr(), _clamp_count(rc, p_max_results));
}

Array Physics2DDirectSpaceState::_intersect_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int p_max_results) {
	// The reference has to be tested first, since the fields of the query object are read through
	// its raw pointer below.
	ERR_FAIL_COND_V(p_shape_query.is_null(), Array());
	ERR_FAIL_COND_V(p_max_results<1 || p_max_results>PHYSICS_QUERY_MAX_RESULTS, Array());

	const Physics2DShapeQueryParameters *q = p_shape_query.ptr();
	Vector<ShapeResult> sr;
	sr.resize(p_max_results);
	// The exclusion set was already built by set_exclude(), so it is passed straight on, unlike in
	// the ray and point queries, which convert a list on each call.
	int rc = intersect_shape(q->shape, q->transform, q->motion, q->margin, sr.ptr(), sr.size(), q->exclude, q->layer_mask, q->object_type_mask);
	return _shape_results_to_array(sr.ptr(), _clamp_count(rc, p_max_results));
}

Array Physics2DDirectSpaceState::_cast_motion(const Ref<Physics2DShapeQueryParameters> &p_shape_query) {
	ERR_FAIL_COND_V(p_shape_query.is_null(), Array());

	const Physics2DShapeQueryParameters *q = p_shape_query.ptr();
	// Both values are fractions of the motion, and 1 stands for its full length. With a motion of
	// (100, 0), a safe fraction of 0.25 means 25 units of travel. They start at 1 so that a query
	// which succeeds without touching them reports a free path.
	float closest_safe = 1, closest_unsafe = 1;
	bool res = cast_motion(q->shape, q->transform, q->motion, q->margin, closest_safe, closest_unsafe, q->exclude, q->layer_mask, q->object_type_mask);
	// A failed query gives an empty array, which differs from the pair [1, 1] of an unobstructed
	// motion. Scripts must check the size before indexing.
	if (!res)
		return Array();
	Array ret(true);
	// The order is part of the script interface: the safe fraction first, the unsafe one second.
	ret.resize(2);
	ret[0] = closest_safe;
	ret[1] = closest_unsafe;
	return ret;
}

Array Physics2DDirectSpaceState::_collide_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int p_max_results) {
	ERR_FAIL_COND_V(p_shape_query.is_null(), Array());
	ERR_FAIL_COND_V(p_max_results<1 || p_max_results>PHYSICS_QUERY_MAX_RESULTS, Array());

	const Physics2DShapeQueryParameters *q = p_shape_query.ptr();
	Vector<Vector2> ret;
	// Each contact takes two points, so a limit of 32 contacts needs 64 vectors. The native call
	// is still given the limit in contacts, not in points.
	ret.resize(p_max_results * 2);
	// Starts at zero so that a query which returns true without setting the count yields an empty
	// array.
	int rc = 0;
	bool res = collide_shape(q->shape, q->transform, q->motion, q->margin, ret.ptr(), p_max_results, rc, q->exclude, q->layer_mask, q->object_type_mask);
	if (!res)
		return Array();
	// The clamp works on contacts and must come before the doubling. With a limit of 32 and an
	// answer of 40, it gives 32 contacts and 64 points, exactly the size of the storage.
	int points = _clamp_count(rc, p_max_results) * 2;
	Array r;
	r.resize(points);
	// The points are laid out flat: elements 2n and 2n + 1 belong to contact n, so scripts walk
	// the array in steps of two.
	for (int i = 0; i < points; i++)
		r[i] = ret[i];
	return r;
}

// Reports a single contact, not a list. A null query object and a query that finds nothing both
// return an empty dictionary, but the null one also raises an error.
Dictionary Physics2DDirectSpaceState::_get_rest_info(const Ref<Physics2DShapeQueryParameters> &p_shape_query) {
	ERR_FAIL_COND_V(p_shape_query.is_null(), Dictionary(true));

	const Physics2DShapeQueryParameters *q = p_shape_query.ptr();
	ShapeRestInfo sri;
	bool res = rest_info(q->shape, q->transform, q->motion, q->margin, &sri, q->exclude, q->layer_mask, q->object_type_mask);
	Dictionary r(true);
	if (!res)
		return r;

	// These keys are read by name in scripts. The collider's object is not among them, only its id
	// and RID, so a script that needs the object has to look it up by id.
	r["point"] = sri.point;
	r["normal"] = sri.normal;
	r["rid"] = sri.rid;
	r["collider_id"] = sri.collider_id;
	r["shape"] = sri.shape;
	r["linear_velocity"] = sri.linear_velocity;
	r["metadata"] = sri.metadata;
	return r;
}

void Physics2DDirectSpaceState::_bind_methods() {
	// Default values fill the last parameters of a method. Called with a point alone, this asks
	// for up to 32 results, excludes nothing, accepts the 31 lower layer bits and looks for the
	// types in TYPE_MASK_COLLISION.
	ObjectTypeDB::bind_method("intersect_point", &Physics2DDirectSpaceState::_intersect_point, 32, Array(), 0x7FFFFFFF, TYPE_MASK_COLLISION);
	ObjectTypeDB::bind_method("intersect_ray:Dictionary", &Physics2DDirectSpaceState::_intersect_ray, Array(), 0x7FFFFFFF, TYPE_MASK_COLLISION);
	// Only the result limit has a default here, because the masks and the exclusions travel inside
	// the query object.
	ObjectTypeDB::bind_method("intersect_shape", &Physics2DDirectSpaceState::_intersect_shape, 32);
	ObjectTypeDB::bind_method("cast_motion", &Physics2DDirectSpaceState::_cast_motion);
	ObjectTypeDB::bind_method("collide_shape", &Physics2DDirectSpaceState::_collide_shape, 32);
	ObjectTypeDB::bind_method("get_rest_info", &Physics2DDirectSpaceState::_get_rest_info);

	// These are bits for the object type masks above. TYPE_MASK_COLLISION is the one that the
	// point and ray queries use when a script names no mask.
	BIND_CONSTANT(TYPE_MASK_STATIC_BODY);
	BIND_CONSTANT(TYPE_MASK_KINEMATIC_BODY);
	BIND_CONSTANT(TYPE_MASK_RIGID_BODY);
	BIND_CONSTANT(TYPE_MASK_CHARACTER_BODY);
	BIND_CONSTANT(TYPE_MASK_AREA);
	BIND_CONSTANT(TYPE_MASK_COLLISION);
}

/* Physics2DShapeQueryResult. */

int Physics2DShapeQueryResult::get_result_count() const {
	return result.size();
}

RID Physics2DShapeQueryResult::get_result_rid(int p_index) const {
	// The index must lie between 0 and get_result_count() - 1. The other accessors that take an
	// index have the same precondition.
	return result[p_index].rid;
}

uint32_t Physics2DShapeQueryResult::get_result_object_id(int p_index) const {
	return result[p_index].collider_id;
}

Object *Physics2DShapeQueryResult::get_result_object(int p_index) const {
	return result[p_index].collider;
}

int Physics2DShapeQueryResult::get_result_object_shape(int p_index) const {
	return result[p_index].shape;
}

// Only getters are bound, so to a script the result list is read-only.
void Physics2DShapeQueryResult::_bind_methods() {
	ObjectTypeDB::bind_method("get_result_count", &Physics2DShapeQueryResult::get_result_count);
	ObjectTypeDB::bind_method("get_result_rid", &Physics2DShapeQueryResult::get_result_rid);
	ObjectTypeDB::bind_method("get_result_object_id", &Physics2DShapeQueryResult::get_result_object_id);
	ObjectTypeDB::bind_method("get_result_object", &Physics2DShapeQueryResult::get_result_object);
	ObjectTypeDB::bind_method("get_result_object_shape", &Physics2DShapeQueryResult::get_result_object_shape);
}

/* Physics2DTestMotionResult. */

Vector2 Physics2DTestMotionResult::get_motion() const {
	// The getters of this class all read the one record that Physics2DServer::_body_test_motion()
	// passes to the native test. Using the object for another test can therefore change what each
	// of them returns.
	return result.motion;
}

Vector2 Physics2DTestMotionResult::get_motion_remainder() const {
	return result.remainder;
}

Vector2 Physics2DTestMotionResult::get_collision_point() const {
	return result.collision_point;
}

Vector2 Physics2DTestMotionResult::get_collision_normal() const {
	return result.collision_normal;
}

Vector2 Physics2DTestMotionResult::get_collider_velocity() const {
	return result.collider_velocity;
}

uint32_t Physics2DTestMotionResult::get_collider_id() const {
	return result.collider_id;
}

RID Physics2DTestMotionResult::get_collider_rid() const {
	// The record's collider field is the RID known to the server. The script-side object is a
	// different thing, and get_collider() finds it through the id.
	return result.collider;
}

Object *Physics2DTestMotionResult::get_collider() const {
	// Resolved at the time of the call and not when the test ran, so a collider that has been
	// freed in between comes back as null, while its id and RID can still be read.
	return ObjectDB::get_instance(result.collider_id);
}

int Physics2DTestMotionResult::get_collider_shape() const {
	return result.collider_shape;
}

// No setter is bound: a script creates the object, passes it to body_test_motion and reads it
// afterwards.
void Physics2DTestMotionResult::_bind_methods() {
	ObjectTypeDB::bind_method("get_motion", &Physics2DTestMotionResult::get_motion);
	ObjectTypeDB::bind_method("get_motion_remainder", &Physics2DTestMotionResult::get_motion_remainder);
	ObjectTypeDB::bind_method("get_collision_point", &Physics2DTestMotionResult::get_collision_point);
	ObjectTypeDB::bind_method("get_collision_normal", &Physics2DTestMotionResult::get_collision_normal);
	ObjectTypeDB::bind_method("get_collider_velocity", &Physics2DTestMotionResult::get_collider_velocity);
	ObjectTypeDB::bind_method("get_collider_id", &Physics2DTestMotionResult::get_collider_id);
	ObjectTypeDB::bind_method("get_collider_rid", &Physics2DTestMotionResult::get_collider_rid);
	ObjectTypeDB::bind_method("get_collider", &Physics2DTestMotionResult::get_collider);
	ObjectTypeDB::bind_method("get_collider_shape", &Physics2DTestMotionResult::get_collider_shape);
}

/* Physics2DServer. */

Physics2DServer *Physics2DServer::singleton = nullptr;

// Adapts body_test_motion() for scripts, which cannot pass a raw MotionResult pointer but can pass
// a reference-counted object that contains one.
bool Physics2DServer::_body_test_motion(RID p_body, const Matrix32 &p_from, const Vector2 &p_motion, float p_margin, const Ref<Physics2DTestMotionResult> &p_result) {
	// Stays null when the caller gave no result object; the test then answers only with its
	// boolean.
	MotionResult *r = nullptr;
	// The pointer leads into the script's own object, so the native call fills it in place and
	// nothing has to be copied back. The cast is needed because a constant reference yields a
	// constant pointer.
	if (p_result.is_valid())
		r = &const_cast<Physics2DTestMotionResult *>(p_result.ptr())->result;
	return body_test_motion(p_body, p_from, p_motion, p_margin, r);
}

void Physics2DServer::_bind_methods() {
	ObjectTypeDB::bind_method("shape_create", &Physics2DServer::shape_create);
	ObjectTypeDB::bind_method("shape_set_data", &Physics2DServer::shape_set_data);

	ObjectTypeDB::bind_method("shape_get_type", &Physics2DServer::shape_get_type);
	ObjectTypeDB::bind_method("shape_get_data", &Physics2DServer::shape_get_data);

	ObjectTypeDB::bind_method("space_create", &Physics2DServer::space_create);
	ObjectTypeDB::bind_method("space_set_active", &Physics2DServer::space_set_active);
	ObjectTypeDB::bind_method("space_is_active", &Physics2DServer::space_is_active);
	ObjectTypeDB::bind_method("space_set_param", &Physics2DServer::space_set_param);
	ObjectTypeDB::bind_method("space_get_param", &Physics2DServer::space_get_param);
	ObjectTypeDB::bind_method("space_get_direct_state:Physics2DDirectSpaceState", &Physics2DServer::space_get_direct_state);

	ObjectTypeDB::bind_method("area_create", &Physics2DServer::area_create);
	ObjectTypeDB::bind_method("area_set_space", &Physics2DServer::area_set_space);
	ObjectTypeDB::bind_method("area_get_space", &Physics2DServer::area_get_space);

	ObjectTypeDB::bind_method("area_set_space_override_mode", &Physics2DServer::area_set_space_override_mode);
	ObjectTypeDB::bind_method("area_get_space_override_mode", &Physics2DServer::area_get_space_override_mode);

	// An omitted transform is the identity, which places the shape at the area's own origin. The
	// body_add_shape binding below has the same default.
	ObjectTypeDB::bind_method("area_add_shape", &Physics2DServer::area_add_shape, Matrix32());
	ObjectTypeDB::bind_method("area_set_shape", &Physics2DServer::area_set_shape);
	ObjectTypeDB::bind_method("area_set_shape_transform", &Physics2DServer::area_set_shape_transform);

	ObjectTypeDB::bind_method("area_get_shape_count", &Physics2DServer::area_get_shape_count);
	ObjectTypeDB::bind_method("area_get_shape", &Physics2DServer::area_get_shape);
	ObjectTypeDB::bind_method("area_get_shape_transform", &Physics2DServer::area_get_shape_transform);

	ObjectTypeDB::bind_method("area_remove_shape", &Physics2DServer::area_remove_shape);
	ObjectTypeDB::bind_method("area_clear_shapes", &Physics2DServer::area_clear_shapes);

	ObjectTypeDB::bind_method("area_set_layer_mask", &Physics2DServer::area_set_layer_mask);
	ObjectTypeDB::bind_method("area_set_collision_mask", &Physics2DServer::area_set_collision_mask);

	ObjectTypeDB::bind_method("area_set_param", &Physics2DServer::area_set_param);
	ObjectTypeDB::bind_method("area_set_transform", &Physics2DServer::area_set_transform);

	ObjectTypeDB::bind_method("area_get_param", &Physics2DServer::area_get_param);
	ObjectTypeDB::bind_method("area_get_transform", &Physics2DServer::area_get_transform);

	ObjectTypeDB::bind_method("area_attach_object_instance_ID", &Physics2DServer::area_attach_object_instance_ID);
	ObjectTypeDB::bind_method("area_get_object_instance_ID", &Physics2DServer::area_get_object_instance_ID);

	ObjectTypeDB::bind_method("area_set_monitor_callback", &Physics2DServer::area_set_monitor_callback);

	// Called without arguments, this creates a rigid body that does not start asleep.
	ObjectTypeDB::bind_method("body_create", &Physics2DServer::body_create, BODY_MODE_RIGID, false);

	ObjectTypeDB::bind_method("body_set_space", &Physics2DServer::body_set_space);
	ObjectTypeDB::bind_method("body_get_space", &Physics2DServer::body_get_space);

	ObjectTypeDB::bind_method("body_set_mode", &Physics2DServer::body_set_mode);
	ObjectTypeDB::bind_method("body_get_mode", &Physics2DServer::body_get_mode);

	ObjectTypeDB::bind_method("body_add_shape", &Physics2DServer::body_add_shape, Matrix32());
	ObjectTypeDB::bind_method("body_set_shape", &Physics2DServer::body_set_shape);
	ObjectTypeDB::bind_method("body_set_shape_transform", &Physics2DServer::body_set_shape_transform);
	ObjectTypeDB::bind_method("body_set_shape_metadata", &Physics2DServer::body_set_shape_metadata);

	ObjectTypeDB::bind_method("body_get_shape_count", &Physics2DServer::body_get_shape_count);
	ObjectTypeDB::bind_method("body_get_shape", &Physics2DServer::body_get_shape);
	ObjectTypeDB::bind_method("body_get_shape_transform", &Physics2DServer::body_get_shape_transform);
	ObjectTypeDB::bind_method("body_get_shape_metadata", &Physics2DServer::body_get_shape_metadata);

	ObjectTypeDB::bind_method("body_remove_shape", &Physics2DServer::body_remove_shape);
	ObjectTypeDB::bind_method("body_clear_shapes", &Physics2DServer::body_clear_shapes);

	ObjectTypeDB::bind_method("body_set_shape_as_trigger", &Physics2DServer::body_set_shape_as_trigger);
	ObjectTypeDB::bind_method("body_is_shape_set_as_trigger", &Physics2DServer::body_is_shape_set_as_trigger);

	ObjectTypeDB::bind_method("body_attach_object_instance_ID", &Physics2DServer::body_attach_object_instance_ID);
	ObjectTypeDB::bind_method("body_get_object_instance_ID", &Physics2DServer::body_get_object_instance_ID);

	ObjectTypeDB::bind_method("body_set_continuous_collision_detection_mode", &Physics2DServer::body_set_continuous_collision_detection_mode);
	ObjectTypeDB::bind_method("body_get_continuous_collision_detection_mode", &Physics2DServer::body_get_continuous_collision_detection_mode);

	ObjectTypeDB::bind_method("body_set_layer_mask", &Physics2DServer::body_set_layer_mask);
	ObjectTypeDB::bind_method("body_get_layer_mask", &Physics2DServer::body_get_layer_mask);

	ObjectTypeDB::bind_method("body_set_collision_mask", &Physics2DServer::body_set_collision_mask);
	ObjectTypeDB::bind_method("body_get_collision_mask", &Physics2DServer::body_get_collision_mask);

	ObjectTypeDB::bind_method("body_set_param", &Physics2DServer::body_set_param);
	ObjectTypeDB::bind_method("body_get_param", &Physics2DServer::body_get_param);

	ObjectTypeDB::bind_method("body_set_state", &Physics2DServer::body_set_state);
	ObjectTypeDB::bind_method("body_get_state", &Physics2DServer::body_get_state);

	ObjectTypeDB::bind_method("body_apply_impulse", &Physics2DServer::body_apply_impulse);
	ObjectTypeDB::bind_method("body_add_force", &Physics2DServer::body_add_force);
	ObjectTypeDB::bind_method("body_set_axis_velocity", &Physics2DServer::body_set_axis_velocity);

	ObjectTypeDB::bind_method("body_add_collision_exception", &Physics2DServer::body_add_collision_exception);
	ObjectTypeDB::bind_method("body_remove_collision_exception", &Physics2DServer::body_remove_collision_exception);

	ObjectTypeDB::bind_method("body_set_max_contacts_reported", &Physics2DServer::body_set_max_contacts_reported);
	ObjectTypeDB::bind_method("body_get_max_contacts_reported", &Physics2DServer::body_get_max_contacts_reported);

	ObjectTypeDB::bind_method("body_set_one_way_collision_direction", &Physics2DServer::body_set_one_way_collision_direction);
	ObjectTypeDB::bind_method("body_get_one_way_collision_direction", &Physics2DServer::body_get_one_way_collision_direction);
	ObjectTypeDB::bind_method("body_set_one_way_collision_max_depth", &Physics2DServer::body_set_one_way_collision_max_depth);
	ObjectTypeDB::bind_method("body_get_one_way_collision_max_depth", &Physics2DServer::body_get_one_way_collision_max_depth);

	ObjectTypeDB::bind_method("body_set_omit_force_integration", &Physics2DServer::body_set_omit_force_integration);
	ObjectTypeDB::bind_method("body_is_omitting_force_integration", &Physics2DServer::body_is_omitting_force_integration);

	// The last argument is user data for the callback and may be left out, in which case it is a
	// null Variant.
	ObjectTypeDB::bind_method("body_set_force_integration_callback", &Physics2DServer::body_set_force_integration_callback, Variant());

	// The wrapper is bound under the public name, since the native form takes a raw pointer. The
	// defaults cover the last two parameters: a margin of 0.08 and a null result, which selects
	// the yes-or-no form of the test.
	ObjectTypeDB::bind_method("body_test_motion", &Physics2DServer::_body_test_motion, 0.08, Variant());

	ObjectTypeDB::bind_method("joint_set_param", &Physics2DServer::joint_set_param);
	ObjectTypeDB::bind_method("joint_get_param", &Physics2DServer::joint_get_param);

	// A body that is left out arrives as an empty RID. One body is optional for the pin and spring
	// joints, and both of the last two arguments are for the groove joint.
	ObjectTypeDB::bind_method("pin_joint_create", &Physics2DServer::pin_joint_create, RID());
	ObjectTypeDB::bind_method("groove_joint_create", &Physics2DServer::groove_joint_create, RID(), RID());
	ObjectTypeDB::bind_method("damped_spring_joint_create", &Physics2DServer::damped_spring_joint_create, RID());

	// These two names say string where the creating method says spring. The constants further down
	// use the same spelling, and scripts depend on it as it stands.
	ObjectTypeDB::bind_method("damped_string_joint_set_param", &Physics2DServer::damped_string_joint_set_param);
	ObjectTypeDB::bind_method("damped_string_joint_get_param", &Physics2DServer::damped_string_joint_get_param);

	// The answer is one of the JOINT constants bound below.
	ObjectTypeDB::bind_method("joint_get_type", &Physics2DServer::joint_get_type);

	// "free" is the object's own deletion: the server's takes another name.
	ObjectTypeDB::bind_method("free_rid", &Physics2DServer::free);

	ObjectTypeDB::bind_method("set_active", &Physics2DServer::set_active);

	// Takes one of the INFO constants bound at the end of this method.
	ObjectTypeDB::bind_method("get_process_info", &Physics2DServer::get_process_info);

	// The macro registers each constant under its C++ spelling, so renaming an enumerator also
	// renames it for scripts. This applies to the TRESHOLD names below as well.
	BIND_CONSTANT(SPACE_PARAM_CONTACT_RECYCLE_RADIUS);
	BIND_CONSTANT(SPACE_PARAM_CONTACT_MAX_SEPARATION);
	BIND_CONSTANT(SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION);
	BIND_CONSTANT(SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD);
	BIND_CONSTANT(SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD);
	BIND_CONSTANT(SPACE_PARAM_BODY_TIME_TO_SLEEP);
	BIND_CONSTANT(SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS);

	// SHAPE_RAY is a valid shape type whose name scripts do not get.
	BIND_CONSTANT(SHAPE_LINE);
	BIND_CONSTANT(SHAPE_SEGMENT);
	BIND_CONSTANT(SHAPE_CIRCLE);
	BIND_CONSTANT(SHAPE_RECTANGLE);
	BIND_CONSTANT(SHAPE_CAPSULE);
	BIND_CONSTANT(SHAPE_CONVEX_POLYGON);
	BIND_CONSTANT(SHAPE_CONCAVE_POLYGON);
	BIND_CONSTANT(SHAPE_CUSTOM);

	// The keys for area_set_param and area_get_param.
	BIND_CONSTANT(AREA_PARAM_GRAVITY);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_VECTOR);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_IS_POINT);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_DISTANCE_SCALE);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_POINT_ATTENUATION);
	BIND_CONSTANT(AREA_PARAM_LINEAR_DAMP);
	BIND_CONSTANT(AREA_PARAM_ANGULAR_DAMP);
	BIND_CONSTANT(AREA_PARAM_PRIORITY);

	// The values for area_set_space_override_mode, which say how an area's settings combine with
	// those of the other areas acting on a body.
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
	BIND_CONSTANT(BODY_PARAM_INERTIA);
	BIND_CONSTANT(BODY_PARAM_GRAVITY_SCALE);
	BIND_CONSTANT(BODY_PARAM_LINEAR_DAMP);
	BIND_CONSTANT(BODY_PARAM_ANGULAR_DAMP);
	// An end marker for the body parameters and not a parameter itself; it must not be passed to
	// body_set_param.
	BIND_CONSTANT(BODY_PARAM_MAX);

	// The keys for body_set_state and body_get_state, which are separate from the body parameters
	// above.
	BIND_CONSTANT(BODY_STATE_TRANSFORM);
	BIND_CONSTANT(BODY_STATE_LINEAR_VELOCITY);
	BIND_CONSTANT(BODY_STATE_ANGULAR_VELOCITY);
	BIND_CONSTANT(BODY_STATE_SLEEPING);
	BIND_CONSTANT(BODY_STATE_CAN_SLEEP);

	BIND_CONSTANT(JOINT_PIN);
	BIND_CONSTANT(JOINT_GROOVE);
	BIND_CONSTANT(JOINT_DAMPED_SPRING);

	BIND_CONSTANT(DAMPED_STRING_REST_LENGTH);
	BIND_CONSTANT(DAMPED_STRING_STIFFNESS);
	BIND_CONSTANT(DAMPED_STRING_DAMPING);

	BIND_CONSTANT(CCD_MODE_DISABLED);
	BIND_CONSTANT(CCD_MODE_CAST_RAY);
	BIND_CONSTANT(CCD_MODE_CAST_SHAPE);

	// The status values that an area's monitor callback receives when a body enters or leaves.
	BIND_CONSTANT(AREA_BODY_ADDED);
	BIND_CONSTANT(AREA_BODY_REMOVED);

	BIND_CONSTANT(INFO_ACTIVE_OBJECTS);
	BIND_CONSTANT(INFO_COLLISION_PAIRS);
	BIND_CONSTANT(INFO_ISLAND_COUNT);
}

// Runs before the constructor of any derived server, so the singleton is already set while that
// constructor executes, although the derived part is not yet built.
Physics2DServer::Physics2DServer() {
	singleton = this; // a later server takes over
}

// With servers A and then B created, the singleton is B. Destroying A leaves it at B, whereas
// destroying B first sets it to null and does not bring A back.
Physics2DServer::~Physics2DServer() {
	// A server that was taken over leaves its successor in place.
	if (singleton == this)
		singleton = nullptr;
}
