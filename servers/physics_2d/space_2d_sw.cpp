/* The 2D space: its direct queries and the body motion test, parameters from
 * the settings, the broad phase's pair callbacks, the work lists, the step
 * preparation and the query flush. */
#include "servers/physics_2d/space_2d_sw.h"

#include "core/globals.h"
#include "core/math/finite.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/area_pair_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

// A one-way contact found by the rest record (rest_info, the motion test's
// rest pass) counts only when its separation and the valid direction give at
// least this dot product. It is pi/4 itself used as a cosine, about 38
// degrees, and so stricter than the contact collector's 0.7071 (45 degrees,
// physics_2d_server_sw.cpp): both bounds are kept as they are, since one
// constant would move which contacts these queries report.
static constexpr double ONE_WAY_MIN_DOT = Math_PI * 0.25;
// The half side of the box a point query culls with.
static constexpr double POINT_QUERY_HALF_SIDE = 0.00001;
// Farther than any ray hit: the first one replaces it.
static constexpr double NO_HIT_YET = 1e10;
// Halvings of the motion by which cast_motion and the motion test find the
// safe and unsafe fractions.
static constexpr int MOTION_BISECTIONS = 8;
// The motion test's recovery: at most this many passes, each pushing the
// body out by this share of the summed penetration, from at most this many
// contact pairs.
static constexpr int RECOVERY_PASSES = 4;
// A lone contact pair 10 units deep is left at 6, 3.6, 2.16 and 1.296 after the four passes, so a
// body can still overlap slightly when the motion pass begins.
static constexpr double RECOVERY_RATE = 0.4;
static constexpr int RECOVERY_MAX_PAIRS = 32;

// The position of a label is its index. A list shorter than ELAPSED_TIME_MAX would still compile
// and leave null pointers at the end, so a new entry has to be added here in the same place as in
// the enumeration.
const char *const Space2DSW::elapsed_time_labels[ELAPSED_TIME_MAX] = {
	"integrate_forces",
	"generate_islands",
	"setup_constraints",
	"solve_constraints",
	"integrate_velocities",
};

/* The direct queries. Candidates come from the broad phase into the space's
 * scratch buffers, whose size bounds what one query sees. */

namespace {

/* The layer, type and exclusion filter every query applies to a candidate. */
_FORCE_INLINE_ bool _can_collide_with(CollisionObject2DSW *p_object, uint32_t p_layer_mask, uint32_t p_type_mask) {
	if (!(p_object->get_layer_mask() & p_layer_mask))
		return false;
	// Areas have a mask bit of their own, while a body is matched by its mode. The cast to a body
	// below depends on areas having returned here.
	if (p_object->get_type() == CollisionObject2DSW::TYPE_AREA)
		return p_type_mask & Physics2DDirectSpaceState::TYPE_MASK_AREA;
	const Body2DSW *body = static_cast<const Body2DSW *>(p_object);
	// The mode number selects the bit: a body in mode 2 needs bit 1 << 2 = 4 in the type mask. The
	// body bits of the mask therefore have to follow the order of the modes.
	return (1u << body->get_mode()) & p_type_mask;
}

_FORCE_INLINE_ bool _passes_filter(CollisionObject2DSW *p_object, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_type_mask) {
	// The set lookup stands last, so it is made just for candidates that have already passed the
	// layer and type masks.
	return _can_collide_with(p_object, p_layer_mask, p_type_mask) && !p_exclude.has(p_object->get_self());
}

// An id of 0 means that no instance is attached. The pointer already in the result is then kept,
// so a caller that reuses a result array sees the old value there.
_FORCE_INLINE_ Object *_collider(uint32_t p_instance_id, Object *p_kept) {
	return p_instance_id ? ObjectDB::get_instance(p_instance_id) : p_kept;
}

/* The bodies' one-way filter for the contact collectors and the rest record. */
_FORCE_INLINE_ void _one_way_of(const CollisionObject2DSW *p_object, Vector2 &r_dir, real_t &r_depth) {
	if (p_object->get_type() == CollisionObject2DSW::TYPE_BODY) {
		const Body2DSW *body = static_cast<const Body2DSW *>(p_object);
		r_dir = body->get_one_way_collision_direction();
		r_depth = body->get_one_way_collision_max_depth();
	} else {
		// A zero direction switches the one-way filter off. It has to be written for areas too,
		// because collide_shape and rest_info reuse one record for all candidates and the previous
		// body's direction would otherwise carry over.
		r_dir = Vector2();
		r_depth = 0;
	}
}

// The merged box holds the shape at both ends of the motion and so everywhere on the straight line
// between them. A box from x = 0 to 10 with motion (30, 0) and margin 2 becomes -2 to 42.
_FORCE_INLINE_ Rect2 _swept_box(const Shape2DSW *p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, real_t p_margin) {
	Rect2 box = p_xform.xform(p_shape->get_aabb());
	box = box.merge(Rect2(box.pos + p_motion, box.size));
	return box.grow(p_margin);
}

// Velocity of a point fixed to the body: the linear part plus the spin about the transform's
// origin. With w = 2 and the point at r = (3, 0) the spin adds (0, 6). Areas give zero.
_FORCE_INLINE_ Vector2 _velocity_at(const CollisionObject2DSW *p_object, const Vector2 &p_point) {
	if (p_object->get_type() != CollisionObject2DSW::TYPE_BODY)
		return Vector2();
	const Body2DSW *body = static_cast<const Body2DSW *>(p_object);
	Vector2 r = p_point - body->get_transform().get_origin();
	real_t w = body->get_angular_velocity();
	return Vector2(-w * r.y, w * r.x) + body->get_linear_velocity();
}

} // namespace

// Solver callback that keeps the deepest contact over all the solve calls sharing one record. The
// caller sets object, local_shape and the one-way fields before each solve, since they are copied
// from the record when a contact wins.
void Physics2DDirectSpaceStateSW::_rest_cbk_result(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
	RestCallbackData *rd = static_cast<RestCallbackData *>(p_userdata);
	if (rd->valid_dir != Vector2()) {
		// Squared lengths spare a root. With valid_depth 5, a contact 8 deep gives 64 > 25 and is
		// dropped: the shape is too far in for the one-way side to hold it.
		if (p_point_A.distance_squared_to(p_point_B) > rd->valid_depth * rd->valid_depth)
			return;
		Vector2 separation = (p_point_A - p_point_B).normalized();
		// The separation runs from B to A, opposite to the normal recorded below. With valid_dir
		// (0, -1), a separation of (0.6, -0.8) gives 0.8 and passes, while (0.7071, -0.7071) gives
		// 0.7071 and is dropped.
		if (double(rd->valid_dir.x) * separation.x + double(rd->valid_dir.y) * separation.y < ONE_WAY_MIN_DOT)
			return;
	}
	Vector2 contact_rel = p_point_B - p_point_A;
	real_t len = contact_rel.length();
	// A tie keeps the earlier contact. A contact of zero length is refused as well, which keeps
	// the division by len below away from zero and lets callers read best_len == 0 as no contact.
	if (len <= rd->best_len)
		return;
	rd->best_len = len;
	rd->best_contact = p_point_B;
	rd->best_normal = contact_rel / len;
	rd->best_object = rd->object;
	rd->best_shape = rd->local_shape;
}

int Physics2DDirectSpaceStateSW::intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, bool p_pick_point) {
	if (p_result_max <= 0)
		return 0;
	ERR_FAIL_NOT_FINITE_V(p_point, 0);

	// The broad phase is asked with a box, so the point becomes a tiny square around itself. The
	// exact test is contains_point below.
	Rect2 aabb(p_point - Vector2(POINT_QUERY_HALF_SIDE, POINT_QUERY_HALF_SIDE), Vector2(POINT_QUERY_HALF_SIDE * 2, POINT_QUERY_HALF_SIDE * 2));
	int amount = space->cull_aabb(aabb);
	PHYSICS_REPORT_IF_CANDIDATES_CUT(p_result_max, amount);

	int cc = 0;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->get_query_results()[i];
		if (!_passes_filter(col_obj, p_exclude, p_layer_mask, p_object_type_mask))
			continue;
		if (p_pick_point && !col_obj->is_pickable())
			continue;
		int shape_idx = space->get_query_subindices()[i];
		// The point is taken into the shape's own space, where contains_point works. The
		// transforms multiply as object times shape, so the inverse undoes the object's placement
		// first and the shape's offset second.
		Vector2 local_point = (col_obj->get_transform() * col_obj->get_shape_transform(shape_idx)).affine_inverse().xform(p_point);
		if (!col_obj->get_shape(shape_idx)->contains_point(local_point))
			continue;
		// When the array is full, further hits are dropped. Which ones are kept depends on the
		// order of the cull, not on depth or distance.
		if (cc >= p_result_max)
			continue;
		ShapeResult &r = r_results[cc++];
		r.collider_id = col_obj->get_instance_id();
		r.collider = _collider(r.collider_id, r.collider);
		r.rid = col_obj->get_self();
		r.shape = shape_idx;
		r.metadata = col_obj->get_shape_metadata(shape_idx);
	}
	return cc;
}

bool Physics2DDirectSpaceStateSW::intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	ERR_FAIL_COND_TEXT_V(space->is_locked(), "space->locked", false);
	ERR_FAIL_NOT_FINITE_V(p_from, false);
	ERR_FAIL_NOT_FINITE_V(p_to, false);

	Vector2 normal = (p_to - p_from).normalized();
	int amount = space->cull_segment(p_from, p_to);

	real_t min_d = NO_HIT_YET;
	Vector2 res_point, res_normal;
	int res_shape = 0;
	const CollisionObject2DSW *res_obj = nullptr;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->get_query_results()[i];
		if (!_passes_filter(col_obj, p_exclude, p_layer_mask, p_object_type_mask))
			continue;
		int shape_idx = space->get_query_subindices()[i];
		// The inverse of a product reverses its factors: the object's inverse is applied to the
		// point first, then the shape's. Swapping them would give wrong local points for any shape
		// with an offset inside a rotated object.
		Matrix32 inv_xform = col_obj->get_shape_inv_transform(shape_idx) * col_obj->get_inv_transform();
		Vector2 local_from = inv_xform.xform(p_from);
		Vector2 local_to = inv_xform.xform(p_to);
		Vector2 shape_point, shape_normal;
		if (!col_obj->get_shape(shape_idx)->intersect_segment(local_from, local_to, shape_point, shape_normal))
			continue;
		Vector2 world_point = (col_obj->get_transform() * col_obj->get_shape_transform(shape_idx)).xform(shape_point);
		// Distance along the ray, without subtracting the start, because that offset is the same
		// for all hits and does not change their order. For a ray from (100, 0) to (200, 0), hits
		// at x = 150 and x = 120 give 150 and 120, and the second wins.
		real_t ld = normal.dot(world_point);
		if (ld < min_d) {
			min_d = ld;
			res_point = world_point;
			// A normal is carried to world space by the transpose of the inverse, which is what
			// the two dot products with its columns compute. For a shape scaled by 2 in x, the
			// local normal (0.7071, 0.7071) becomes (0.354, 0.707), then (0.447, 0.894) once
			// normalized. The plain transform would tilt it the wrong way.
			res_normal = Vector2(inv_xform.elements[0].dot(shape_normal), inv_xform.elements[1].dot(shape_normal)).normalized();
			res_shape = shape_idx;
			res_obj = col_obj;
		}
	}
	// On a miss r_result is left untouched, so callers have to look at the return value first.
	if (!res_obj)
		return false;

	r_result.collider_id = res_obj->get_instance_id();
	r_result.collider = _collider(r_result.collider_id, r_result.collider);
	r_result.normal = res_normal;
	r_result.metadata = res_obj->get_shape_metadata(res_shape);
	r_result.position = res_point;
	r_result.rid = res_obj->get_self();
	r_result.shape = res_shape;
	return true;
}

int Physics2DDirectSpaceStateSW::intersect_shape(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	if (p_result_max <= 0)
		return 0;
	Shape2DSW *shape = Physics2DServerSW::singletonsw->shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	ERR_FAIL_NOT_FINITE_V(p_xform, 0);
	ERR_FAIL_NOT_FINITE_V(p_motion, 0);
	ERR_FAIL_NOT_FINITE_V(p_margin, 0);

	Rect2 aabb = p_xform.xform(shape->get_aabb()).grow(p_margin);
	// The cull returns no more than p_result_max candidates and each one fills at most one result.
	// This cap is what keeps cc inside r_results, as the loop has no check of its own.
	int amount = space->cull_aabb(aabb, MIN(p_result_max, int(Space2DSW::SPACE_QUERY_MAX)));
	PHYSICS_REPORT_IF_CANDIDATES_CUT(p_result_max, amount);

	int cc = 0;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->get_query_results()[i];
		if (!_passes_filter(col_obj, p_exclude, p_layer_mask, p_object_type_mask))
			continue;
		int shape_idx = space->get_query_subindices()[i];
		if (!CollisionSolver2DSW::solve(shape, p_xform, p_motion, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), nullptr, nullptr, nullptr, p_margin, 0))
			continue;
		ShapeResult &r = r_results[cc++];
		r.collider_id = col_obj->get_instance_id();
		r.collider = _collider(r.collider_id, r.collider);
		r.rid = col_obj->get_self();
		r.shape = shape_idx;
		r.metadata = col_obj->get_shape_metadata(shape_idx);
	}
	return cc;
}

// Finds how far the shape can travel along p_motion, as two fractions of it: the last one found
// free and the first one found touching. Both are 1 when nothing is in the way. On a false return
// neither output has been written.
bool Physics2DDirectSpaceStateSW::cast_motion(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, float &r_closest_safe, float &r_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	Shape2DSW *shape = Physics2DServerSW::singletonsw->shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, false);
	// A motion that is not a number would pass every shape: free all the way.
	ERR_FAIL_NOT_FINITE_V(p_xform, false);
	ERR_FAIL_NOT_FINITE_V(p_motion, false);
	ERR_FAIL_NOT_FINITE_V(p_margin, false);

	Rect2 aabb = _swept_box(shape, p_xform, p_motion, p_margin);
	int amount = space->cull_aabb(aabb);

	real_t best_safe = 1;
	real_t best_unsafe = 1;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->get_query_results()[i];
		if (!_passes_filter(col_obj, p_exclude, p_layer_mask, p_object_type_mask))
			continue;
		int shape_idx = space->get_query_subindices()[i];
		const Shape2DSW *against = col_obj->get_shape(shape_idx);
		Matrix32 col_obj_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
		// A first test with the whole motion discards candidates that are not touched at all, so
		// the bisection below starts from a known hit at fraction 1.
		if (!CollisionSolver2DSW::solve(shape, p_xform, p_motion, against, col_obj_xform, Vector2(), nullptr, nullptr, nullptr, p_margin, 0))
			continue;

		Vector2 one_way_dir;
		real_t one_way_depth;
		_one_way_of(col_obj, one_way_dir, one_way_depth);
		if (CollisionSolver2DSW::solve(shape, p_xform, Vector2(), against, col_obj_xform, Vector2(), nullptr, nullptr, nullptr, p_margin, 0)) {
			// Already inside: a one-way body lets the shape out; anything
			// else stops it where it stands.
			if (one_way_dir != Vector2())
				continue;
			// One overlapping candidate without a one-way direction ends the whole query, whatever
			// the others would have given.
			return false;
		}

		real_t low = 0;
		real_t hi = 1;
		Vector2 mnormal = p_motion.normalized();
		// Invariant: low is free and hi touches. For a contact at 0.3 the tries are 0.5, 0.25,
		// 0.375, 0.3125, 0.28125, 0.296875, 0.3046875 and 0.30078125, ending with low = 0.296875
		// and hi = 0.30078125. Eight halvings leave a gap of 1/256 of the motion.
		for (int j = 0; j < MOTION_BISECTIONS; j++) {
			real_t ofs = (low + hi) * 0.5;
			// The axis is passed by a pointer the solver may write through, so each try starts
			// from a fresh copy of the motion's direction.
			Vector2 sep = mnormal;
			if (CollisionSolver2DSW::solve(shape, p_xform, p_motion * ofs, against, col_obj_xform, Vector2(), nullptr, nullptr, &sep, p_margin, 0))
				hi = ofs;
			else
				low = ofs;
		}

		if (one_way_dir != Vector2()) {
			// A one-way body blocks the motion when the collector accepts a contact. The test goes
			// a little past hi so that the shapes overlap, and if no pair is kept the candidate is
			// passed over. One pair is enough to decide, hence max_pairs 1 and two points.
			Physics2DServerSW::ContactCollector cc;
			Vector2 cd[2];
			cc.max_pairs = 1;
			cc.results = cd;
			cc.valid_dir = one_way_dir;
			cc.valid_depth = one_way_depth;
			Vector2 sep = mnormal;
			bool collided = CollisionSolver2DSW::solve(shape, p_xform, p_motion * (hi + space->get_contact_max_allowed_penetration()), against, col_obj_xform, Vector2(), Physics2DServerSW::_shape_col_cbk, &cc, &sep, p_margin, 0);
			if (!collided || cc.pair_count <= 0)
				continue;
		}

		// Both fractions are taken from the same candidate, the one met first, so they stay the
		// two ends of one bisection.
		if (low < best_safe) {
			best_safe = low;
			best_unsafe = hi;
		}
	}

	r_closest_safe = best_safe;
	r_closest_unsafe = best_unsafe;
	return true;
}

bool Physics2DDirectSpaceStateSW::collide_shape(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, Vector2 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	if (p_result_max <= 0)
		return false;
	Shape2DSW *shape = Physics2DServerSW::singletonsw->shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	// The caller's array holds two points a pair; the bound keeps that count
	// far from overflowing.
	ERR_FAIL_COND_V(p_result_max > PHYSICS_QUERY_MAX_RESULTS, false);
	ERR_FAIL_NOT_FINITE_V(p_shape_xform, false);
	ERR_FAIL_NOT_FINITE_V(p_motion, false);
	ERR_FAIL_NOT_FINITE_V(p_margin, false);

	Rect2 aabb = _swept_box(shape, p_shape_xform, p_motion, p_margin);
	int amount = space->cull_aabb(aabb);
	PHYSICS_REPORT_IF_CANDIDATES_CUT(p_result_max, amount);

	bool collided = false;
	r_result_count = 0;
	Physics2DServerSW::ContactCollector cc;
	// The collector is shared by all candidates, so p_result_max limits the pairs of the whole
	// query, not those of one object. With a limit of 16 the caller's array needs 32 points.
	cc.max_pairs = p_result_max;
	cc.results = r_results;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->get_query_results()[i];
		if (!_passes_filter(col_obj, p_exclude, p_layer_mask, p_object_type_mask))
			continue;
		int shape_idx = space->get_query_subindices()[i];
		_one_way_of(col_obj, cc.valid_dir, cc.valid_depth);
		// The pair count decides, not the solver's answer, because shapes can touch while the
		// one-way filter refuses their contact. The count runs on across candidates, so once a
		// pair is kept the result stays true.
		if (CollisionSolver2DSW::solve(shape, p_shape_xform, p_motion, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), Physics2DServerSW::_shape_col_cbk, &cc, nullptr, p_margin, 0))
			collided = cc.pair_count > 0;
	}
	r_result_count = cc.pair_count;
	return collided;
}

bool Physics2DDirectSpaceStateSW::rest_info(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	Shape2DSW *shape = Physics2DServerSW::singletonsw->shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	ERR_FAIL_NOT_FINITE_V(p_shape_xform, false);
	ERR_FAIL_NOT_FINITE_V(p_motion, false);
	ERR_FAIL_NOT_FINITE_V(p_margin, false);

	Rect2 aabb = _swept_box(shape, p_shape_xform, p_motion, p_margin);
	int amount = space->cull_aabb(aabb);

	// One record serves all candidates, so what remains after the loop is the deepest contact
	// among them.
	RestCallbackData rcd;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->get_query_results()[i];
		if (!_passes_filter(col_obj, p_exclude, p_layer_mask, p_object_type_mask))
			continue;
		int shape_idx = space->get_query_subindices()[i];
		// These fields go in before the solve, since _rest_cbk_result reads them during the call.
		_one_way_of(col_obj, rcd.valid_dir, rcd.valid_depth);
		rcd.object = col_obj;
		rcd.local_shape = shape_idx;
		CollisionSolver2DSW::solve(shape, p_shape_xform, p_motion, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), _rest_cbk_result, &rcd, nullptr, p_margin, 0);
	}
	// No contact was kept, so best_object has not been set and must not be read. r_info stays as
	// the caller passed it.
	if (rcd.best_len == 0)
		return false;

	r_info->collider_id = rcd.best_object->get_instance_id();
	r_info->shape = rcd.best_shape;
	r_info->normal = rcd.best_normal;
	r_info->point = rcd.best_contact;
	r_info->rid = rcd.best_object->get_self();
	r_info->metadata = rcd.best_object->get_shape_metadata(rcd.best_shape);
	r_info->linear_velocity = _velocity_at(rcd.best_object, rcd.best_contact);
	return true;
}

/* The motion test. */

int Space2DSW::cull_aabb(const Rect2 &p_aabb, int p_max) {
	// The broad phase fills both buffers and returns the count before keys_to_indices runs on
	// them. Each cull overwrites these buffers, so a caller has to finish with one set of
	// candidates before it asks for another.
	return keys_to_indices(query_results, query_subindices, broadphase->cull_aabb(p_aabb, query_results, p_max, query_subindices));
}

int Space2DSW::cull_segment(const Vector2 &p_from, const Vector2 &p_to, int p_max) {
	return keys_to_indices(query_results, query_subindices, broadphase->cull_segment(p_from, p_to, query_results, p_max, query_subindices));
}

// Leaves in the buffers the shapes p_body can collide with and returns their number. What remains
// are bodies, never areas, and test_body_motion relies on that when it casts each candidate to
// Body2DSW without asking its type.
int Space2DSW::_cull_aabb_for_body(Body2DSW *p_body, const Rect2 &p_aabb) {
	int amount = cull_aabb(p_aabb);
	for (int i = 0; i < amount; i++) {
		// The order of the tests matters: the exception test casts the candidate to a body, so
		// areas have to be sorted out before it. An exception set on either of the two bodies is
		// enough to drop the pair.
		bool keep = true;
		CollisionObject2DSW *candidate = query_results[i];
		if (candidate == p_body)
			keep = false;
		else if (candidate->get_type() == CollisionObject2DSW::TYPE_AREA)
			keep = false;
		else if (!candidate->test_collision_mask(p_body))
			keep = false;
		else if (static_cast<Body2DSW *>(candidate)->has_collision_exception(p_body->get_self()) || p_body->has_collision_exception(candidate->get_self()))
			keep = false;
		else if (candidate->is_shape_set_as_trigger(query_subindices[i]))
			keep = false;
		if (!keep) {
			// The last candidate takes the slot, which is tested again.
			if (i < amount - 1) {
				query_results[i] = query_results[amount - 1];
				query_subindices[i] = query_subindices[amount - 1];
			}
			// With 5 candidates and i = 1 dropped, entry 4 moves to slot 1, the amount becomes 4,
			// and i steps back so that the loop's increment returns to slot 1. When the last entry
			// is dropped, just the amount shrinks.
			amount--;
			i--;
		}
	}
	return amount;
}

// Works in three stages: recovery from overlaps at the start, a bisection for the free part of the
// motion, then a search for the contact that blocks it. Returns true when a contact is found. The
// body itself is not moved: the caller gets the motion in r_result, which may be null if the
// answer alone is wanted.
bool Space2DSW::test_body_motion(Body2DSW *p_body, const Matrix32 &p_from, const Vector2 &p_motion, float p_margin, Physics2DServer::MotionResult *r_result) {
	if (r_result) {
		r_result->collider_id = 0;
		r_result->collider_shape = 0;
	}

	// The boxes of the shapes where the test starts, not where the body was
	// last placed: a caller makes several moves in one step from the
	// transforms it keeps, before the body hears of any of them.
	Rect2 body_aabb;
	for (int i = 0; i < p_body->get_shape_count(); i++) {
		const Rect2 box = (p_from * p_body->get_shape_transform(i)).xform(p_body->get_shape(i)->get_aabb());
		// The first box is taken as it is, because merging it with the empty starting box would
		// pull in the world's origin: a box at (100, 100) would then reach back to (0, 0) and cull
		// far too much.
		body_aabb = i == 0 ? box : body_aabb.merge(box);
	}
	body_aabb = body_aabb.grow(p_margin);

	Matrix32 body_transform = p_from;

	// Recovery: push the body out of what it starts in, by a part of the
	// summed penetration each pass.
	{
		const int max_results = RECOVERY_MAX_PAIRS;
		Vector2 sr[max_results * 2];
		int recover_attempts = RECOVERY_PASSES;
		do {
			// A new collector for each pass, so pairs measured before the last push do not count
			// again.
			Physics2DServerSW::ContactCollector cbk;
			cbk.max_pairs = max_results;
			cbk.results = sr;
			bool collided = false;
			// Culled anew in each pass, since the push may have brought the box to other bodies.
			int amount = _cull_aabb_for_body(p_body, body_aabb);
			for (int j = 0; j < p_body->get_shape_count(); j++) {
				if (p_body->is_shape_set_as_trigger(j))
					continue;
				Matrix32 body_shape_xform = body_transform * p_body->get_shape_transform(j);
				Shape2DSW *body_shape = p_body->get_shape(j);
				for (int i = 0; i < amount; i++) {
					const CollisionObject2DSW *col_obj = query_results[i];
					int shape_idx = query_subindices[i];
					const Body2DSW *col_body = static_cast<const Body2DSW *>(col_obj);
					cbk.valid_dir = col_body->get_one_way_collision_direction();
					cbk.valid_depth = col_body->get_one_way_collision_max_depth();
					// The solve uses p_margin, so bodies within the margin push back as well as
					// those really overlapped. The motion pass below uses a margin of 0, which
					// gives a body resting at the margin room to move.
					if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), Physics2DServerSW::_shape_col_cbk, &cbk, nullptr, p_margin, 0))
						collided = cbk.pair_count > 0;
				}
			}
			if (!collided)
				break;

			Vector2 recover_motion;
			for (int i = 0; i < cbk.pair_count; i++)
				recover_motion += (sr[i * 2 + 1] - sr[i * 2 + 0]) * RECOVERY_RATE;
			// Equal pushes from opposite sides cancel out. The body would stay where it is and the
			// next pass would find the same contacts, so the recovery stops.
			if (recover_motion == Vector2())
				break;

			// Transform and box move together. If the box stayed behind, later culls would look
			// for neighbours at the old place.
			body_transform.elements[2] += recover_motion;
			body_aabb.pos += recover_motion;
			recover_attempts--;
		} while (recover_attempts);
	}

	real_t safe = 1.0;
	real_t unsafe = 1.0;
	int best_shape = -1;

	{
		Rect2 motion_aabb = body_aabb;
		motion_aabb.pos += p_motion;
		motion_aabb = motion_aabb.merge(body_aabb);
		int amount = _cull_aabb_for_body(p_body, motion_aabb);

		// Without candidates the loop is skipped, and safe stays at 1, which means a free path.
		// Each shape is tested alone, and the one that can travel least decides for the whole
		// body.
		for (int j = 0; amount && j < p_body->get_shape_count(); j++) {
			if (p_body->is_shape_set_as_trigger(j))
				continue;
			Matrix32 body_shape_xform = body_transform * p_body->get_shape_transform(j);
			Shape2DSW *body_shape = p_body->get_shape(j);

			bool stuck = false;
			real_t best_safe = 1;
			real_t best_unsafe = 1;
			for (int i = 0; i < amount; i++) {
				const CollisionObject2DSW *col_obj = query_results[i];
				int shape_idx = query_subindices[i];
				const Shape2DSW *against = col_obj->get_shape(shape_idx);
				Matrix32 col_obj_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
				if (!CollisionSolver2DSW::solve(body_shape, body_shape_xform, p_motion, against, col_obj_xform, Vector2(), nullptr, nullptr, nullptr, 0, 0))
					continue;

				const Body2DSW *col_body = static_cast<const Body2DSW *>(col_obj);
				Vector2 one_way_dir = col_body->get_one_way_collision_direction();
				// Still overlapping with no motion at all, after the recovery: a one-way body is
				// ignored, while any other holds the body in place and makes testing more
				// candidates pointless.
				if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), against, col_obj_xform, Vector2(), nullptr, nullptr, nullptr, 0, 0)) {
					if (one_way_dir != Vector2())
						continue;
					stuck = true;
					break;
				}

				real_t low = 0;
				real_t hi = 1;
				Vector2 mnormal = p_motion.normalized();
				// The same bisection as in cast_motion, with low free and hi touching.
				for (int k = 0; k < MOTION_BISECTIONS; k++) {
					real_t ofs = (low + hi) * 0.5;
					Vector2 sep = mnormal;
					if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, p_motion * ofs, against, col_obj_xform, Vector2(), nullptr, nullptr, &sep, 0, 0))
						hi = ofs;
					else
						low = ofs;
				}

				if (one_way_dir != Vector2()) {
					Physics2DServerSW::ContactCollector cbk;
					Vector2 cd[2];
					cbk.max_pairs = 1;
					cbk.results = cd;
					cbk.valid_dir = one_way_dir;
					cbk.valid_depth = col_body->get_one_way_collision_max_depth();
					Vector2 sep = mnormal;
					bool collided = CollisionSolver2DSW::solve(body_shape, body_shape_xform, p_motion * (hi + contact_max_allowed_penetration), against, col_obj_xform, Vector2(), Physics2DServerSW::_shape_col_cbk, &cbk, &sep, 0, 0);
					if (!collided || cbk.pair_count <= 0)
						continue;
				}

				if (low < best_safe) {
					best_safe = low;
					best_unsafe = hi;
				}
			}

			// One shape that is stuck stops the whole body, so both fractions become 0 and the
			// remaining shapes need no test. The contact search then runs at the recovered
			// position.
			if (stuck) {
				safe = 0;
				unsafe = 0;
				best_shape = j;
				break;
			}
			// The exact comparison works because 1 is the untouched starting value: a bisection
			// ends with low at 255/256 = 0.99609375 at most.
			if (best_safe == 1.0)
				continue;
			if (best_safe < safe) {
				safe = best_safe;
				unsafe = best_unsafe;
				best_shape = j;
			}
		}
	}

	// How far the recovery moved the body. It is added to the reported motion in each outcome, so
	// even a blocked body is told to leave what it overlapped.
	Vector2 recovered = body_transform.get_origin() - p_from.get_origin();
	if (safe >= 1) {
		if (r_result) {
			r_result->motion = p_motion + recovered;
			r_result->remainder = Vector2();
		}
		return false;
	}

	// Blocked: find the deepest contact at the first unsafe position.
	Matrix32 ugt = body_transform;
	ugt.elements[2] += p_motion * unsafe;
	// The buffers still hold the candidates of the whole path. They are culled again for the box
	// at the unsafe position, where the contact is looked for.
	Rect2 moved_aabb = body_aabb;
	moved_aabb.pos += p_motion * unsafe;

	Physics2DDirectSpaceStateSW::RestCallbackData rcd;
	int amount = _cull_aabb_for_body(p_body, moved_aabb);
	// The index is valid here: safe drops below 1 just where best_shape is set along with it. The
	// other shapes are not examined, as this one stopped the body first.
	Matrix32 body_shape_xform = ugt * p_body->get_shape_transform(best_shape);
	Shape2DSW *body_shape = p_body->get_shape(best_shape);
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = query_results[i];
		int shape_idx = query_subindices[i];
		const Body2DSW *col_body = static_cast<const Body2DSW *>(col_obj);
		rcd.valid_dir = col_body->get_one_way_collision_direction();
		rcd.valid_depth = col_body->get_one_way_collision_max_depth();
		rcd.object = col_obj;
		rcd.local_shape = shape_idx;
		CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), Physics2DDirectSpaceStateSW::_rest_cbk_result, &rcd, nullptr, p_margin, 0);
	}

	// The way was blocked, but no contact passed the filter at the unsafe position. There is then
	// no collider to report, and the answer is the same as for a free path.
	if (rcd.best_len == 0) {
		if (r_result) {
			r_result->motion = p_motion + recovered;
			r_result->remainder = Vector2();
		}
		return false;
	}

	if (r_result) {
		r_result->collider = rcd.best_object->get_self();
		r_result->collider_id = rcd.best_object->get_instance_id();
		r_result->collider_shape = rcd.best_shape;
		r_result->collision_normal = rcd.best_normal;
		r_result->collision_point = rcd.best_contact;
		r_result->collider_metadata = rcd.best_object->get_shape_metadata(rcd.best_shape);
		r_result->collider_velocity = _velocity_at(rcd.best_object, rcd.best_contact);
		// For a motion of (100, 0) and safe = 0.296875 the body gets (29.6875, 0) plus the
		// recovery, and the remainder is (70.3125, 0). The recovery is not taken off the
		// remainder, so a caller can slide or bounce with what is left of its own motion.
		r_result->motion = p_motion * safe + recovered;
		r_result->remainder = p_motion - p_motion * safe;
	}
	return true;
}

void *Space2DSW::_broadphase_pair(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B, int p_subindex_B, void *p_self) {
	// An area always comes first; objects of one kind keep the broad
	// phase's order.
	if (p_object_A->get_type() > p_object_B->get_type()) {
		SWAP(p_object_A, p_object_B);
		SWAP(p_subindex_A, p_subindex_B);
	}
	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	// Counted before the early return below, so the counter follows the pairs the broad phase
	// reports, including those that get no constraint.
	self->collision_pairs++;
	if (PhysicsRoom::is_out())
		return nullptr;
	// Every combination gets its pair; each kind applies its own layer,
	// mask and monitor tests when it is set up.
	Constraint2DSW *pair;
	// After the swap, a body in first place means both are bodies. Otherwise the first is an area
	// and the second one's type decides. The area pairs take their arguments in the opposite
	// order, second object first.
	if (p_object_A->get_type() == CollisionObject2DSW::TYPE_BODY)
		pair = memnew(BodyPair2DSW(static_cast<Body2DSW *>(p_object_A), p_subindex_A, static_cast<Body2DSW *>(p_object_B), p_subindex_B));
	else if (p_object_B->get_type() == CollisionObject2DSW::TYPE_BODY)
		pair = memnew(AreaPair2DSW(static_cast<Body2DSW *>(p_object_B), p_subindex_B, static_cast<Area2DSW *>(p_object_A), p_subindex_A));
	else
		pair = memnew(Area2Pair2DSW(static_cast<Area2DSW *>(p_object_B), p_subindex_B, static_cast<Area2DSW *>(p_object_A), p_subindex_A));
	if (!pair)
		PHYSICS_RAN_OUT("!pair");
	return pair;
}

void Space2DSW::_broadphase_unpair(CollisionObject2DSW *, int, CollisionObject2DSW *, int, void *p_data, void *p_self) {
	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	self->collision_pairs--;
	// p_data is the pointer _broadphase_pair returned, so the cast has to name the type returned
	// there, Constraint2DSW. The three pair classes are deleted through this base, which needs its
	// virtual destructor.
	memdelete(static_cast<Constraint2DSW *>(p_data));
}

// These lists link nodes that are handed in by pointer and owned elsewhere. A node has to be taken
// off its list before its body or area goes away, or the list would keep a dangling link.
void Space2DSW::body_add_to_active_list(SelfList<Body2DSW> *p_body) {
	active_list.add(p_body);
}
void Space2DSW::body_remove_from_active_list(SelfList<Body2DSW> *p_body) {
	active_list.remove(p_body);
}
void Space2DSW::body_add_to_inertia_update_list(SelfList<Body2DSW> *p_body) {
	inertia_update_list.add(p_body);
}
void Space2DSW::body_remove_from_inertia_update_list(SelfList<Body2DSW> *p_body) {
	inertia_update_list.remove(p_body);
}
void Space2DSW::body_add_to_state_query_list(SelfList<Body2DSW> *p_body) {
	state_queries.add(p_body);
}
void Space2DSW::body_remove_from_state_query_list(SelfList<Body2DSW> *p_body) {
	state_queries.remove(p_body);
}
void Space2DSW::area_add_to_monitor_query_list(SelfList<Area2DSW> *p_area) {
	monitor_queries.add(p_area);
}
void Space2DSW::area_remove_from_monitor_query_list(SelfList<Area2DSW> *p_area) {
	monitor_queries.remove(p_area);
}
void Space2DSW::area_add_to_moved_list(SelfList<Area2DSW> *p_area) {
	area_moved_list.add(p_area);
}
void Space2DSW::area_remove_from_moved_list(SelfList<Area2DSW> *p_area) {
	area_moved_list.remove(p_area);
}

void Space2DSW::add_object(CollisionObject2DSW *p_object) {
	// An object may be registered once. Adding it twice, or removing one that is not here, is
	// reported as an error and changes nothing.
	ERR_FAIL_COND(objects.has(p_object));
	objects.insert(p_object);
}

void Space2DSW::remove_object(CollisionObject2DSW *p_object) {
	ERR_FAIL_COND(!objects.has(p_object));
	objects.erase(p_object);
}

void Space2DSW::setup() {
	contact_debug_count = 0;
	// Each node leaves the list before its body is updated, so first() gives the next one on the
	// following turn and the list is empty at the end.
	while (inertia_update_list.first()) {
		SelfList<Body2DSW> *node = inertia_update_list.first();
		inertia_update_list.remove(node);
		node->owner()->update_inertias();
	}
}

void Space2DSW::update() {
	broadphase->update();
}

void Space2DSW::call_queries() {
	// Body states are served before area monitors. Both queues are members of this space, so the
	// second is touched just when the first call returns true. The check is made from life_watch
	// before any query is served.
	PhysicsLifeCheck space(life_watch);
	if (state_queries.serve(space))
		monitor_queries.serve(space);
}

void Space2DSW::set_param(Physics2DServer::SpaceParameter p_param, real_t p_value) {
	switch (p_param) {
		case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			contact_recycle_radius = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			contact_max_separation = p_value;
			break;
		// Read by both motion queries when they test a one-way body past the first touching
		// fraction, so a change here also affects which one-way contacts they accept.
		case Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
			contact_max_allowed_penetration = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD:
			body_linear_velocity_sleep_threshold = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD:
			body_angular_velocity_sleep_threshold = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			body_time_to_sleep = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			constraint_default_bias = p_value;
			break;
	}
}

real_t Space2DSW::get_param(Physics2DServer::SpaceParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			return contact_recycle_radius;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			return contact_max_separation;
		case Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
			return contact_max_allowed_penetration;
		case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD:
			return body_linear_velocity_sleep_threshold;
		case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD:
			return body_angular_velocity_sleep_threshold;
		case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			return body_time_to_sleep;
		case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			return constraint_default_bias;
	}
	// Reached for a value that matches none of the cases. set_param ignores such a value in the
	// same way.
	return 0;
}

Space2DSW::Space2DSW() {
	// The default applies when the project does not set the key. The key's spelling is part of the
	// stored settings: changing it here would cut off the values projects have saved under it.
	body_linear_velocity_sleep_threshold = GLOBAL_DEF("physics_2d/sleep_threashold_linear", 2.0);
	// Eight degrees converted to radians, about 0.1396.
	body_angular_velocity_sleep_threshold = GLOBAL_DEF("physics_2d/sleep_threshold_angular", 8.0 * Math_PI / 180.0);
	body_time_to_sleep = GLOBAL_DEF("physics_2d/time_before_sleep", 0.5);

	broadphase = BroadPhase2DSW::create_func();
	// Both callbacks are static and receive this space as their last argument. They are set before
	// any object can enter the new broad phase, so no pair is made without them.
	broadphase->set_pair_callback(_broadphase_pair, this);
	broadphase->set_unpair_callback(_broadphase_unpair, this);

	// The query object belongs to the space and points back to it. It is deleted in the
	// destructor, so a pointer to it must not be kept longer than the space.
	direct_access = memnew(Physics2DDirectSpaceStateSW);
	direct_access->space = this;
}

Space2DSW::~Space2DSW() {
	// Frees the two helpers made in the constructor. The entries of objects are not deleted here,
	// as the space just refers to them.
	memdelete(broadphase);
	memdelete(direct_access);
}
