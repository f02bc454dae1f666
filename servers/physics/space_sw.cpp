/* The 3D space: parameters, work lists, the pairing of the broad phase and
 * the query flush. */
#include "servers/physics/space_sw.h"

#include "core/globals.h"
#include "core/math/finite.h"
#include "servers/physics/area_pair_sw.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_pair_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_common.h"

// Farther than any ray hit: the first one replaces it.
static constexpr double NO_HIT_YET = 1e10;
// Halvings of the motion by which cast_motion finds the safe and unsafe
// fractions.
static constexpr int CAST_MOTION_BISECTIONS = 8;

// AreaPairSW takes its body first, so p_body must really be a BodySW and p_area an AreaSW: the
// static casts check nothing. _broadphase_pair orders the two before it calls a maker. What is
// made here is released with memdelete in _broadphase_unpair.
static ConstraintSW *_make_area_pair(CollisionObjectSW *p_body, int p_body_shape, CollisionObjectSW *p_area, int p_area_shape) {
	return memnew(AreaPairSW(static_cast<BodySW *>(p_body), p_body_shape, static_cast<AreaSW *>(p_area), p_area_shape));
}

static ConstraintSW *_make_area2_pair(CollisionObjectSW *p_area_a, int p_shape_a, CollisionObjectSW *p_area_b, int p_shape_b) {
	return memnew(Area2PairSW(static_cast<AreaSW *>(p_area_a), p_shape_a, static_cast<AreaSW *>(p_area_b), p_shape_b));
}

// Stays null until it is assigned; until then _query_shape finds no shape, and the shape queries
// fail with their error value.
ShapeSW *(*SpaceSW::shape_lookup)(const RID &p_shape) = nullptr;

SpaceSW::PairMaker SpaceSW::area_pair_maker = _make_area_pair;
SpaceSW::PairMaker SpaceSW::area2_pair_maker = _make_area2_pair;

// The broad phase call is an argument, so it has filled both arrays before keys_to_indices reads
// them. Each cull overwrites the results of the one before, so a caller must finish with them
// before it culls again.
int SpaceSW::cull_aabb(const AABB &p_aabb) {
	return keys_to_indices(intersection_query_results, intersection_query_subindex_results, broadphase->cull_aabb(p_aabb, intersection_query_results, INTERSECTION_QUERY_MAX, intersection_query_subindex_results));
}

int SpaceSW::cull_segment(const Vector3 &p_from, const Vector3 &p_to) {
	return keys_to_indices(intersection_query_results, intersection_query_subindex_results, broadphase->cull_segment(p_from, p_to, intersection_query_results, INTERSECTION_QUERY_MAX, intersection_query_subindex_results));
}

// Runs when the broad phase reports two overlapping objects. The returned pointer comes back as
// p_data in _broadphase_unpair; null means the pair is counted but has no constraint.
void *SpaceSW::_broadphase_pair(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B, void *p_self) {
	// An area, when there is one, comes first.
	if (A->get_type() > B->get_type()) {
		SWAP(A, B);
		SWAP(p_subindex_A, p_subindex_B);
	}

	SpaceSW *self = static_cast<SpaceSW *>(p_self);
	// Counted before any early return, because _broadphase_unpair decrements for every pair,
	// including those without a constraint.
	self->collision_pairs++;
	if (PhysicsRoom::is_out())
		return nullptr;

	ConstraintSW *pair;
	PairMaker maker;
	// After the ordering above, a body in first place means that both are bodies. Such pairs take
	// slots from the space's slabs, while the makers of the other kinds use memnew.
	if (A->get_type() == CollisionObjectSW::TYPE_BODY) {
		pair = self->_make_body_pair(static_cast<BodySW *>(A), p_subindex_A, static_cast<BodySW *>(B), p_subindex_B);
		if (!pair)
			PHYSICS_RAN_OUT("!pair");
		return pair;
	} else if (B->get_type() == CollisionObjectSW::TYPE_BODY) {
		// The area pair takes its body first.
		SWAP(A, B);
		SWAP(p_subindex_A, p_subindex_B);
		maker = area_pair_maker;
	} else {
		// Two areas: the broad phase's second one first.
		SWAP(A, B);
		SWAP(p_subindex_A, p_subindex_B);
		maker = area2_pair_maker;
	}
	if (!maker)
		return nullptr;
	// The result is held as a ConstraintSW pointer before it becomes void, and _broadphase_unpair
	// casts it back to that same type. Returning a derived pointer directly would break that round
	// trip if the base were not at the same address.
	pair = maker(A, p_subindex_A, B, p_subindex_B);
	if (!pair)
		PHYSICS_RAN_OUT("!pair");
	return pair;
}

// Builds the pair in a free slot and allocates a new slab only when no slot is left. Returns null
// when the slab or its entry in pair_slabs can't be had, and the free list is then still empty and
// consistent.
BodyPairSW *SpaceSW::_make_body_pair(BodySW *p_A, int p_shape_A, BodySW *p_B, int p_shape_B) {
	if (!free_pair_slots) {
		PairSlot *slab = static_cast<PairSlot *>(Memory::alloc_static(sizeof(PairSlot) * PAIR_SLAB_SLOTS));
		if (!slab)
			return nullptr;
		// push_back returns true on failure. A slab missing from pair_slabs would not be released
		// by the destructor, so it is given back at once, before any of its slots is linked.
		if (pair_slabs.push_back(slab)) {
			Memory::free_static(slab);
			return nullptr;
		}
		// Linking from the last slot down leaves slot 0 at the head, so a fresh slab hands out
		// slots 0, 1, 2 and so on in rising address order, and neighbouring pairs are made close
		// together.
		for (int i = PAIR_SLAB_SLOTS - 1; i >= 0; i--) {
			slab[i].next = free_pair_slots;
			free_pair_slots = &slab[i];
		}
	}
	PairSlot *slot = free_pair_slots;
	// The next link shares its bytes with storage, so it must be read before the pair is
	// constructed over it.
	free_pair_slots = slot->next;
	return memnew_placement(slot->storage, BodyPairSW(p_A, p_shape_A, p_B, p_shape_B));
}

// Puts the slot at the head of the free list, so the slot freed last is the first to be used
// again. The slab itself is kept until the space is destroyed.
void SpaceSW::_free_body_pair(BodyPairSW *p_pair) {
	// The destructor must run before the link is written, since next overlays the first bytes of
	// the pair.
	p_pair->~BodyPairSW();
	// The pair was constructed at the start of the slot's storage, and all members of a union
	// begin at the same address, so the pair's address is also the slot's.
	PairSlot *slot = reinterpret_cast<PairSlot *>(p_pair);
	slot->next = free_pair_slots;
	free_pair_slots = slot;
}

void SpaceSW::_broadphase_unpair(CollisionObjectSW *A, int, CollisionObjectSW *B, int, void *p_data, void *p_self) {
	SpaceSW *self = static_cast<SpaceSW *>(p_self);
	self->collision_pairs--;
	ConstraintSW *c = static_cast<ConstraintSW *>(p_data);
	if (!c)
		return;
	// The types decide how the memory goes back, mirroring _broadphase_pair: a body pair lies
	// inside a slab and must not reach memdelete, while the other kinds were allocated one by one.
	// A replacement maker must therefore return something memdelete can release.
	if (A->get_type() == CollisionObjectSW::TYPE_BODY && B->get_type() == CollisionObjectSW::TYPE_BODY)
		self->_free_body_pair(static_cast<BodyPairSW *>(c));
	else
		memdelete(c);
}

// Adding an object twice is reported and ignored; remove_object does the same for an object that
// isn't in the set. The set holds plain pointers, and neither method creates or deletes an object.
void SpaceSW::add_object(CollisionObjectSW *p_object) {
	ERR_FAIL_COND(objects.has(p_object));
	objects.insert(p_object);
}

void SpaceSW::remove_object(CollisionObjectSW *p_object) {
	ERR_FAIL_COND(!objects.has(p_object));
	objects.erase(p_object);
}

// The lists are intrusive: the link element belongs to the body or area, so queueing copies
// nothing, and the owner has to be unlinked before it goes away. The same holds for the other list
// methods below.
void SpaceSW::body_add_to_active_list(SelfList<BodySW> *p_body) {
	active_list.add(p_body);
}

void SpaceSW::body_remove_from_active_list(SelfList<BodySW> *p_body) {
	active_list.remove(p_body);
}

void SpaceSW::body_add_to_inertia_update_list(SelfList<BodySW> *p_body) {
	inertia_update_list.add(p_body);
}

void SpaceSW::body_remove_from_inertia_update_list(SelfList<BodySW> *p_body) {
	inertia_update_list.remove(p_body);
}

void SpaceSW::body_add_to_state_query_list(SelfList<BodySW> *p_body) {
	state_queries.add(p_body);
}

void SpaceSW::body_remove_from_state_query_list(SelfList<BodySW> *p_body) {
	state_queries.remove(p_body);
}

void SpaceSW::area_add_to_monitor_query_list(SelfList<AreaSW> *p_area) {
	monitor_queries.add(p_area);
}

void SpaceSW::area_remove_from_monitor_query_list(SelfList<AreaSW> *p_area) {
	monitor_queries.remove(p_area);
}

void SpaceSW::area_add_to_moved_list(SelfList<AreaSW> *p_area) {
	area_moved_list.add(p_area);
}

void SpaceSW::area_remove_from_moved_list(SelfList<AreaSW> *p_area) {
	area_moved_list.remove(p_area);
}

// Values are stored as given, without a range check. Each case has its counterpart in get_param,
// so a new parameter needs both.
void SpaceSW::set_param(PhysicsServer::SpaceParameter p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS: contact_recycle_radius = p_value; break;
		case PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION: contact_max_separation = p_value; break;
		case PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION: contact_max_allowed_penetration = p_value; break;
		case PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD: body_linear_velocity_sleep_threshold = p_value; break;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD: body_angular_velocity_sleep_threshold = p_value; break;
		case PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP: body_time_to_sleep = p_value; break;
		// This parameter carries the angular damp ratio, which starts at 10.
		case PhysicsServer::SPACE_PARAM_SPARE: body_angular_velocity_damp_ratio = p_value; break;
		case PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS: constraint_bias = p_value; break;
	}
}

real_t SpaceSW::get_param(PhysicsServer::SpaceParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS: return contact_recycle_radius;
		case PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION: return contact_max_separation;
		case PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION: return contact_max_allowed_penetration;
		case PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD: return body_linear_velocity_sleep_threshold;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD: return body_angular_velocity_sleep_threshold;
		case PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP: return body_time_to_sleep;
		case PhysicsServer::SPACE_PARAM_SPARE: return body_angular_velocity_damp_ratio;
		case PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS: return constraint_bias;
	}
	// Reached only when the value matches none of the cases.
	return 0;
}

void SpaceSW::setup() {
	contact_debug_count = 0;
	// Takes the head again on each round instead of walking the links, because update_inertias may
	// change the list. Each round must unlink the head it took, or the loop would not end.
	while (inertia_update_list.first()) {
		SelfList<BodySW> *first = inertia_update_list.first();
		first->owner()->update_inertias();
		// The update may have unlinked it already.
		if (first->get_list() == &inertia_update_list)
			inertia_update_list.remove(first);
	}
}

void SpaceSW::update() {
	broadphase->update();
}

void SpaceSW::call_queries() {
	// Made before the first callback can run. When state_queries.serve returns false, the monitor
	// queue must not be touched: it is a member of this space, which a callback may have freed.
	PhysicsLifeCheck space(life_watch);
	if (state_queries.serve(space))
		monitor_queries.serve(space);
}

// Sets the defaults, then creates the query object and the broad phase. BroadPhaseSW::create_func
// must be set before the first space is made, since it is called here.
SpaceSW::SpaceSW() {
	contact_recycle_radius = 0.01;
	contact_max_separation = 0.05;
	contact_max_allowed_penetration = 0.01;
	constraint_bias = 0.01;

	body_linear_velocity_sleep_threshold = GLOBAL_DEF("physics/sleep_threshold_linear", 0.1);
	// Eight degrees in radians: 8 / 180 * pi is about 0.14.
	body_angular_velocity_sleep_threshold = GLOBAL_DEF("physics/sleep_threshold_angular", (8.0 / 180.0 * Math_PI));
	body_time_to_sleep = GLOBAL_DEF("physics/time_before_sleep", 0.5);
	body_angular_velocity_damp_ratio = 10;

	direct_access = memnew(PhysicsDirectSpaceStateSW);
	direct_access->space = this;

	broadphase = BroadPhaseSW::create_func();
	// The callbacks are static and get the space back through this pointer, so the broad phase
	// must not call them once the space is gone.
	broadphase->set_pair_callback(_broadphase_pair, this);
	broadphase->set_unpair_callback(_broadphase_unpair, this);
}

SpaceSW::~SpaceSW() {
	if (direct_access)
		memdelete(direct_access);
	// The slabs are released after the broad phase, since the pair pointers it was given lead into
	// them.
	memdelete(broadphase);
	for (int i = 0; i < pair_slabs.size(); i++)
		Memory::free_static(pair_slabs[i]);
}

/* Space queries */

/* Whether a culled candidate is one the query asks for. */
static _FORCE_INLINE_ bool _can_collide_with(const CollisionObjectSW *p_object, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_type_mask, bool p_pick_ray = false) {
	// Areas are chosen by their own type bit alone; the layer mask is applied to bodies only.
	if (p_object->get_type() == CollisionObjectSW::TYPE_AREA) {
		if (!(p_type_mask & PhysicsDirectSpaceState::TYPE_MASK_AREA))
			return false;
	} else {
		if (!(p_layer_mask & p_object->get_layer_mask()))
			return false;
		const BodySW *body = static_cast<const BodySW *>(p_object);
		// A body's mode number picks its bit in the type mask: mode 2 gives 1 << 2 = 4, so the
		// body passes only when the mask contains 4.
		if (!((1 << body->get_mode()) & p_type_mask))
			return false;
	}
	if (p_pick_ray && !p_object->is_ray_pickable())
		return false;
	if (p_exclude.has(p_object->get_self()))
		return false;
	return true;
}

// An instance id of 0 means that no object is attached, so the lookup is skipped and the collider
// is null.
static _FORCE_INLINE_ Object *_collider_of(const CollisionObjectSW *p_object) {
	return p_object->get_instance_id() ? ObjectDB::get_instance(p_object->get_instance_id()) : nullptr;
}

/* A query's shape by handle; null, with the table's report, when unknown. */
static _FORCE_INLINE_ ShapeSW *_query_shape(const RID &p_shape) {
	return SpaceSW::shape_lookup ? SpaceSW::shape_lookup(p_shape) : nullptr;
}

// Finds the nearest hit by testing every culled shape in its own space and comparing the hits in
// world space. It is refused while the space is locked, and r_result is written only on a hit.
bool PhysicsDirectSpaceStateSW::intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, bool p_pick_ray) {
	ERR_FAIL_COND_V(!space, false);
	ERR_FAIL_COND_TEXT_V(space->is_locked(), "space->locked", false);
	ERR_FAIL_NOT_FINITE_V(p_from, false);
	ERR_FAIL_NOT_FINITE_V(p_to, false);

	Vector3 begin = p_from, end = p_to;
	Vector3 normal = (end - begin).normalized();

	int amount = space->cull_segment(begin, end);

	bool collided = false;
	Vector3 res_point, res_normal;
	int res_shape = 0;
	const CollisionObjectSW *res_obj = nullptr;
	real_t min_d = NO_HIT_YET;

	for (int i = 0; i < amount; i++) {
		const CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_can_collide_with(col_obj, p_exclude, p_layer_mask, p_object_type_mask, p_pick_ray))
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		// Inverse of the object's transform times the shape's, hence the reversed order. It takes
		// world points into the space of the shape.
		Transform inv_xform = col_obj->get_shape_inv_transform(shape_idx) * col_obj->get_inv_transform();

		Vector3 local_from = inv_xform.xform(begin);
		Vector3 local_to = inv_xform.xform(end);

		Vector3 shape_point, shape_normal;
		if (!col_obj->get_shape(shape_idx)->intersect_segment(local_from, local_to, shape_point, shape_normal))
			continue;
		Transform xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
		shape_point = xform.xform(shape_point);
		// The hit's projection on the ray direction, not its distance from the start. The start
		// adds the same amount to each hit, so the order is right: from x = 2 along +x, hits at x
		// = 5 and x = 7 give 5 and 7, and the first wins.
		real_t ld = normal.dot(shape_point);
		if (ld < min_d) {
			min_d = ld;
			res_point = shape_point;
			// A normal goes to world space by the transposed inverse, which keeps it perpendicular
			// under uneven scale. With x scaled by 2, a normal along (1, 1, 0) becomes (0.5, 1, 0)
			// before it is normalized.
			res_normal = inv_xform.basis.xform_inv(shape_normal).normalized();
			res_shape = shape_idx;
			res_obj = col_obj;
			collided = true;
		}
	}

	if (!collided)
		return false;

	r_result.collider_id = res_obj->get_instance_id();
	r_result.collider = _collider_of(res_obj);
	r_result.normal = res_normal;
	r_result.position = res_point;
	r_result.rid = res_obj->get_self();
	r_result.shape = res_shape;
	return true;
}

// Returns the number of overlapping shapes, at most p_result_max. Results are per shape, so an
// object with two overlapping shapes can fill two entries.
int PhysicsDirectSpaceStateSW::intersect_shape(const RID &p_shape, const Transform &p_xform, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	if (p_result_max <= 0)
		return 0;
	ERR_FAIL_COND_V(!space, 0);
	ShapeSW *shape = _query_shape(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	ERR_FAIL_NOT_FINITE_V(p_xform, 0);
	ERR_FAIL_NOT_FINITE_V(p_margin, 0);

	AABB aabb = p_xform.xform(shape->get_aabb());
	int amount = space->cull_aabb(aabb);
	PHYSICS_REPORT_IF_CANDIDATES_CUT(p_result_max, amount);

	int cc = 0;
	for (int i = 0; i < amount && cc < p_result_max; i++) {
		const CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_can_collide_with(col_obj, p_exclude, p_layer_mask, p_object_type_mask))
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		if (!CollisionSolverSW::solve_static(shape, p_xform, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), nullptr, nullptr, nullptr, p_margin, 0))
			continue;
		// Without a result array the overlaps are still counted.
		if (r_results) {
			r_results[cc].collider_id = col_obj->get_instance_id();
			r_results[cc].collider = _collider_of(col_obj);
			r_results[cc].rid = col_obj->get_self();
			r_results[cc].shape = shape_idx;
		}
		cc++;
	}
	return cc;
}

/* A shape swept along a motion: the convex hull of the shape at its start
 * and at its end. Only what the distance test reads is answered. */
class MotionShapeSW : public ShapeSW {
public:
	// Borrowed from the caller, and must be set before any of the methods that read it.
	const ShapeSW *shape = nullptr;
	// In the shape's local space, since project_range turns it by the basis of the transform it is
	// given.
	Vector3 motion;

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONVEX_POLYGON; }

	// The hull's range along an axis is the union of the ranges at both ends of the motion. If the
	// shape covers 0 to 1 and the motion moves it by 3 along the axis, the result is 0 to 4.
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override {
		Vector3 cast = p_transform.basis.xform(motion);
		real_t mina, maxa;
		real_t minb, maxb;
		Transform ofsb = p_transform;
		ofsb.origin += cast;
		shape->project_range(p_normal, p_transform, mina, maxa);
		shape->project_range(p_normal, ofsb, minb, maxb);
		r_min = MIN(mina, minb);
		r_max = MAX(maxa, maxb);
	}

	Vector3 get_support(const Vector3 &p_normal) const override {
		Vector3 support = shape->get_support(p_normal);
		// The furthest point of the hull lies on the end copy when the motion has a part along the
		// normal, and otherwise on the start copy.
		if (p_normal.dot(motion) > 0)
			support += motion;
		return support;
	}
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount) const override { r_amount = 0; }
	bool intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(float) const override { return Vector3(); }
	void set_data(const Variant &) override {}
	Variant get_data() const override { return Variant(); }

	MotionShapeSW() { configure(AABB()); }
};

// Gives the fractions of the motion between which the first contact lies. Returns true with both
// at 1 when nothing is in the way, and false, leaving both outputs unwritten, when a candidate
// already touches the shape at its start.
bool PhysicsDirectSpaceStateSW::cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion, float p_margin, float &r_closest_safe, float &r_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, ShapeRestInfo *r_info) {
	ERR_FAIL_COND_V(!space, false);
	ShapeSW *shape = _query_shape(p_shape);
	ERR_FAIL_COND_V(!shape, false);
	// A motion that is not a number would pass every shape: free all the way.
	ERR_FAIL_NOT_FINITE_V(p_xform, false);
	ERR_FAIL_NOT_FINITE_V(p_motion, false);
	ERR_FAIL_NOT_FINITE_V(p_margin, false);

	AABB aabb = p_xform.xform(shape->get_aabb());
	// Merging the boxes at the start and the end covers everything the shape can meet on its way,
	// so the cull misses nothing in between.
	aabb = aabb.merge(AABB(aabb.pos + p_motion, aabb.size));
	aabb = aabb.grow(p_margin);

	int amount = space->cull_aabb(aabb);

	float best_safe = 1;
	float best_unsafe = 1;

	Transform xform_inv = p_xform.affine_inverse();
	MotionShapeSW mshape;
	mshape.shape = shape;
	// Taken into local space because MotionShapeSW applies the transform's basis again; the two
	// cancel out and the sweep follows p_motion in the world.
	mshape.motion = xform_inv.basis.xform(p_motion);

	// Set while r_info has yet to be filled for the current best fraction, so the next contact is
	// taken without comparing it to points of an earlier, farther one.
	bool best_first = true;
	Vector3 closest_A, closest_B;

	for (int i = 0; i < amount; i++) {
		const CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_can_collide_with(col_obj, p_exclude, p_layer_mask, p_object_type_mask))
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		const ShapeSW *col_shape = col_obj->get_shape(shape_idx);
		Transform col_obj_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);

		Vector3 point_A, point_B;
		// The whole sweep misses it.
		if (CollisionSolverSW::solve_distance(&mshape, p_xform, col_shape, col_obj_xform, point_A, point_B, aabb))
			continue;
		// Touching where it stands: no motion is safe.
		if (!CollisionSolverSW::solve_distance(shape, p_xform, col_shape, col_obj_xform, point_A, point_B, aabb))
			return false;

		// Bisects with low a fraction whose sweep is free and hi one whose sweep touches. Each
		// trial sweeps from the start, so a thin obstacle can't be jumped over. With contact at
		// 0.3, eight halvings end at low = 0.296875 and hi = 0.30078125, which are 1/256 apart.
		float low = 0;
		float hi = 1;
		for (int j = 0; j < CAST_MOTION_BISECTIONS; j++) {
			float ofs = (low + hi) * 0.5;
			mshape.motion = xform_inv.basis.xform(p_motion * ofs);
			Vector3 lA, lB;
			if (CollisionSolverSW::solve_distance(&mshape, p_xform, col_shape, col_obj_xform, lA, lB, aabb)) {
				// The closest points are kept from the last free sweep only, since a touching
				// sweep yields no separation to measure.
				point_A = lA;
				point_B = lB;
				low = ofs;
			} else {
				hi = ofs;
			}
		}

		// After eight halvings low is at most 255/256, so the first obstacle always replaces the
		// initial 1.
		if (low < best_safe) {
			best_first = true;
			best_safe = low;
			best_unsafe = hi;
		}

		// Among obstacles that stop the motion at the same fraction, the one with the smaller gap
		// describes the contact.
		if (r_info && (best_first || (point_A.distance_squared_to(point_B) < closest_A.distance_squared_to(closest_B) && low <= best_safe))) {
			closest_A = point_A;
			closest_B = point_B;
			r_info->collider_id = col_obj->get_instance_id();
			r_info->rid = col_obj->get_self();
			r_info->shape = shape_idx;
			r_info->point = closest_B;
			r_info->normal = (closest_A - closest_B).normalized();
			best_first = false;
			if (col_obj->get_type() == CollisionObjectSW::TYPE_BODY) {
				const BodySW *body = static_cast<const BodySW *>(col_obj);
				// Velocity of the body at the contact: linear velocity plus the spin crossed with
				// the arm from the body's origin. A spin of (0, 0, 2) and an arm of (3, 0, 0) add
				// (0, 6, 0).
				r_info->linear_velocity = body->get_linear_velocity() + body->get_angular_velocity().cross(closest_B - body->get_transform().origin);
			}
		}
		// The bisection left a shortened sweep; the next candidate's first test needs the full
		// one.
		mshape.motion = xform_inv.basis.xform(p_motion);
	}

	r_closest_safe = best_safe;
	r_closest_unsafe = best_unsafe;
	return true;
}

// Collects contact pairs from every matching candidate through the collector, which receives the
// array and its limit. The return value comes from the solver, the count from the collector.
bool PhysicsDirectSpaceStateSW::collide_shape(RID p_shape, const Transform &p_shape_xform, float p_margin, Vector3 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	if (p_result_max <= 0)
		return false;
	ERR_FAIL_COND_V(!space, false);
	ShapeSW *shape = _query_shape(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	ERR_FAIL_NOT_FINITE_V(p_shape_xform, false);
	ERR_FAIL_NOT_FINITE_V(p_margin, false);

	AABB aabb = p_shape_xform.xform(shape->get_aabb()).grow(p_margin);
	int amount = space->cull_aabb(aabb);
	PHYSICS_REPORT_IF_CANDIDATES_CUT(p_result_max, amount);

	bool collided = false;
	r_result_count = 0;

	ContactPairCollector cbk;
	cbk.max_pairs = p_result_max;
	cbk.pairs = r_results;

	for (int i = 0; i < amount; i++) {
		const CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_can_collide_with(col_obj, p_exclude, p_layer_mask, p_object_type_mask))
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		if (CollisionSolverSW::solve_static(shape, p_shape_xform, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), PhysicsServerSW::_shape_col_cbk, &cbk, nullptr, p_margin, 0))
			collided = true;
	}

	r_result_count = cbk.pair_count;
	return collided;
}

/* The deepest contact pair of a rest query so far. */
struct RestQueryBest {
	// The candidate being solved, set by rest_info before each solve because the callback receives
	// only points. The best_ members are copied from it when a deeper contact turns up.
	const CollisionObjectSW *object = nullptr;
	const CollisionObjectSW *best_object = nullptr;
	int shape = 0;
	int best_shape = 0;
	Vector3 best_contact;
	Vector3 best_normal;
	real_t best_len = 0;
};

// Keeps the contact with the greatest distance between its two points; on a tie the earlier one
// stays. As best_len starts at 0, a contact of zero length is dropped here, which also keeps the
// division below from dividing by zero.
static void _rest_cbk_result(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
	RestQueryBest *rd = static_cast<RestQueryBest *>(p_userdata);
	Vector3 contact_rel = p_point_B - p_point_A;
	real_t len = contact_rel.length();
	if (len <= rd->best_len)
		return;
	rd->best_len = len;
	rd->best_contact = p_point_B;
	rd->best_normal = contact_rel * (1.0 / len);
	rd->best_object = rd->object;
	rd->best_shape = rd->shape;
}

// Reports the single deepest contact over all candidates, in contrast to collide_shape, which
// gathers many. r_info must not be null, and it is written only when a contact was found.
bool PhysicsDirectSpaceStateSW::rest_info(RID p_shape, const Transform &p_shape_xform, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	ERR_FAIL_COND_V(!space, false);
	ShapeSW *shape = _query_shape(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	ERR_FAIL_NOT_FINITE_V(p_shape_xform, false);
	ERR_FAIL_NOT_FINITE_V(p_margin, false);

	AABB aabb = p_shape_xform.xform(shape->get_aabb()).grow(p_margin);
	int amount = space->cull_aabb(aabb);

	RestQueryBest rcd;
	for (int i = 0; i < amount; i++) {
		const CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_can_collide_with(col_obj, p_exclude, p_layer_mask, p_object_type_mask))
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		rcd.object = col_obj;
		rcd.shape = shape_idx;
		CollisionSolverSW::solve_static(shape, p_shape_xform, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), _rest_cbk_result, &rcd, nullptr, p_margin, 0);
	}

	// Still 0 means that no contact of positive length was seen, so best_object is null and must
	// not be read.
	if (rcd.best_len == 0)
		return false;

	r_info->collider_id = rcd.best_object->get_instance_id();
	r_info->shape = rcd.best_shape;
	r_info->normal = rcd.best_normal;
	r_info->point = rcd.best_contact;
	r_info->rid = rcd.best_object->get_self();
	if (rcd.best_object->get_type() == CollisionObjectSW::TYPE_BODY) {
		const BodySW *body = static_cast<const BodySW *>(rcd.best_object);
		r_info->linear_velocity = body->get_linear_velocity() + body->get_angular_velocity().cross(rcd.best_contact - body->get_transform().origin);
	} else {
		// Areas have no velocity to report, and clearing the field keeps a value from an earlier
		// use of r_info from showing through.
		r_info->linear_velocity = Vector3();
	}
	return true;
}
