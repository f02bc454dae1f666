/*
 * Pairs of shapes are sorted by type and sent to a plane test, a ray test, a walk over the faces
 * of a concave shape, or a convex pair test. Contact queries enter through solve_static and
 * distance queries through solve_distance. For a concave shape, both build a box in its local
 * space, cull faces with it and collect the outcome in a ConcaveQueryContext that the per-face
 * callbacks share. The helpers expect the plane, the ray or the convex shape first, so a swap flag
 * or a swap of the outputs restores the caller's order.
 */
#include "servers/physics/collision_solver_sw.h"

#include <cmath>
#include <utility>

#include "servers/physics/gjk_epa.h"

namespace {

// Sizes the support arrays and is also the limit passed to get_supports, so the two must stay
// equal.
constexpr int MAX_SUPPORTS = 16;

// Normalised, the zero vector staying zero.
Vector3 unit_or_zero(const Vector3 &p_v) {
	real_t l = p_v.length();
	return l == 0 ? Vector3() : p_v / l;
}

// The shape's local plane in world space.
Plane world_plane(const PlaneShapeSW *p_plane, const Transform &p_transform) {
	// Carries two points through the transform, one on the plane and one a normal further, and
	// rebuilds the plane from them. With local normal (0,1,0), d 1, a uniform scale of 2 and
	// origin (0,3,0), the points are (0,5,0) and (0,7,0), giving normal (0,1,0) and d 5.
	Plane local = p_plane->get_plane();
	Vector3 p0 = p_transform.xform(local.normal * local.d);
	Vector3 p1 = p_transform.xform(local.normal * local.d + local.normal);
	Plane plane;
	plane.normal = unit_or_zero(p1 - p0);
	plane.d = plane.normal.dot(p0);
	return plane;
}

// State for one walk over a concave shape's faces, passed through cull as the userdata pointer. It
// holds pointers to the caller's transforms and lives on the caller's stack, so nothing may keep
// it after cull returns. The distance walk leaves the callback and margins at their defaults.
struct ConcaveQueryContext {
	const Transform *transform_A = nullptr;
	const ShapeSW *shape_A = nullptr;
	const Transform *transform_B = nullptr;
	ContactCallback result_callback = nullptr;
	void *userdata = nullptr;
	bool swap_result = false;
	bool collided = false;
	bool pair_found = false;
	real_t margin_A = 0;
	real_t margin_B = 0;
	// Closest pair so far, in world space; meaningful only once pair_found is set.
	Vector3 close_A, close_B;
};

// The box in the concave shape's local space that holds the convex shape
// (or the hint box), grown by p_margin. False when a basis column of the
// concave shape has no length: its local space has no finite scale, and a
// box in it would hold NaN.
bool concave_local_box(const ShapeSW *p_convex, const Transform &p_convex_transform, const Transform &p_concave_transform, real_t p_margin, const AABB *p_hint, AABB &r_box) {
	// Moving the origin first makes the projections below relative to the concave shape's origin.
	Transform moved = p_convex_transform;
	moved.origin -= p_concave_transform.origin;
	Vector3 hint_centre, hint_half;
	if (p_hint) {
		hint_half = p_hint->size * 0.5f;
		hint_centre = p_hint->pos - p_concave_transform.origin + hint_half;
	}
	for (int i = 0; i < 3; i++) {
		Vector3 column = p_concave_transform.basis.get_axis(i);
		real_t scale = 1.0f / column.length();
		if (!std::isfinite(scale))
			return false;
		Vector3 axis = column * scale;
		real_t min, max;
		if (p_hint) {
			real_t centre = hint_centre.dot(axis);
			// Half the width of the box's shadow on the axis. For axis (0.6, 0.8, 0) and half size
			// (5, 10, 1) it is 3 + 8 + 0 = 11.
			real_t reach = Math::abs(axis.x) * hint_half.x + Math::abs(axis.y) * hint_half.y + Math::abs(axis.z) * hint_half.z;
			min = centre - reach;
			max = centre + reach;
		} else {
			p_convex->project_range(axis, moved, min, max);
		}
		// The margin is a world length, so it is added before scaling to local units. With a
		// column of length 2, a world range of 4 to 6 and margin 0.5, 3.5 to 6.5 becomes 1.75 to
		// 3.25. This equals the local coordinate range when the basis columns are perpendicular.
		min -= p_margin;
		max += p_margin;
		min *= scale;
		max *= scale;
		r_box.pos[i] = min;
		r_box.size[i] = max - min;
	}
	return true;
}

} // namespace

bool CollisionSolverSW::solve_static_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap_result) {
	if (p_shape_B->get_type() == PhysicsServer::SHAPE_PLANE)
		return false;
	Plane plane = world_plane(static_cast<const PlaneShapeSW *>(p_shape_A), p_transform_A);

	Vector3 supports[MAX_SUPPORTS];
	int support_count = 0;
	// Multiplying by the transposed basis turns the world direction into the local one whose
	// furthest points are still furthest after B's scale is applied. The result is normalised
	// again because scale changes its length.
	p_shape_B->get_supports(unit_or_zero(p_transform_B.basis.xform_inv(-plane.normal)), MAX_SUPPORTS, supports, support_count);

	bool found = false;
	for (int i = 0; i < support_count; i++) {
		Vector3 support = p_transform_B.xform(supports[i]);
		real_t distance = plane.normal.dot(support) - plane.d;
		// Points exactly on the plane give no contact; only those behind it do.
		if (distance >= 0)
			continue;
		found = true;
		if (p_result_callback) {
			Vector3 on_plane = support - plane.normal * distance;
			if (p_swap_result)
				p_result_callback(support, on_plane, p_userdata);
			else
				p_result_callback(on_plane, support, p_userdata);
		}
	}
	return found;
}

bool CollisionSolverSW::solve_ray(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap_result) {
	const RayShapeSW *ray = static_cast<const RayShapeSW *>(p_shape_A);
	Vector3 from = p_transform_A.origin;
	// The axis is not normalised, so scale in the ray's basis lengthens the ray.
	Vector3 to = from + p_transform_A.basis.get_axis(2) * ray->get_length();

	// The segment is tested in B's local space and the hit is carried back to world space. A ray
	// from the origin to (0,0,2) that meets a surface at z 1.5 reports the tip and (0,0,1.5), a
	// depth of 0.5.
	Transform to_local = p_transform_B.affine_inverse();
	Vector3 point, normal;
	if (!p_shape_B->intersect_segment(to_local.xform(from), to_local.xform(to), point, normal))
		return false;

	// The ray pushes from its tip, not from where it enters the shape.
	Vector3 hit = p_transform_B.xform(point);
	if (p_result_callback) {
		if (p_swap_result)
			p_result_callback(hit, to, p_userdata);
		else
			p_result_callback(to, hit, p_userdata);
	}
	return true;
}

// Runs for each face that cull hands over and does not stop at the first hit, so contacts from
// several faces all reach the callback.
void CollisionSolverSW::concave_callback(void *p_userdata, ShapeSW *p_convex) {
	ConcaveQueryContext &cc = *static_cast<ConcaveQueryContext *>(p_userdata);
	if (sat_calculate_penetration(cc.shape_A, *cc.transform_A, p_convex, *cc.transform_B, cc.result_callback, cc.userdata, cc.swap_result, nullptr, cc.margin_A, cc.margin_B))
		cc.collided = true;
}

bool CollisionSolverSW::solve_concave(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap_result, real_t p_margin_A, real_t p_margin_B) {
	const ConcaveShapeSW *concave = static_cast<const ConcaveShapeSW *>(p_shape_B);

	ConcaveQueryContext cc;
	cc.transform_A = &p_transform_A;
	cc.shape_A = p_shape_A;
	cc.transform_B = &p_transform_B;
	cc.result_callback = p_result_callback;
	cc.userdata = p_userdata;
	cc.swap_result = p_swap_result;
	cc.margin_A = p_margin_A;
	cc.margin_B = p_margin_B;

	AABB local_box;
	if (!concave_local_box(p_shape_A, p_transform_A, p_transform_B, p_margin_A, nullptr, local_box))
		return false;
	concave->cull(local_box, concave_callback, &cc);
	return cc.collided;
}

bool CollisionSolverSW::solve_static(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, Vector3 *r_sep_axis, real_t p_margin_A, real_t p_margin_B) {
	PhysicsServer::ShapeType type_A = p_shape_A->get_type();
	PhysicsServer::ShapeType type_B = p_shape_B->get_type();
	bool concave_A = p_shape_A->is_concave();
	bool concave_B = p_shape_B->is_concave();

	bool swap = false;
	// Only the types and concave flags are exchanged; the shapes and transforms keep the caller's
	// order, so each branch below must pass them crossed when swap is set. The branches rely on
	// the plane having the lowest type value, the ray the next, and concave types coming after
	// convex ones.
	if (type_A > type_B) {
		std::swap(type_A, type_B);
		std::swap(concave_A, concave_B);
		swap = true;
	}

	if (type_A == PhysicsServer::SHAPE_PLANE) {
		if (type_B == PhysicsServer::SHAPE_PLANE || type_B == PhysicsServer::SHAPE_RAY)
			return false;
		if (swap)
			return solve_static_plane(p_shape_B, p_transform_B, p_shape_A, p_transform_A, p_result_callback, p_userdata, true);
		return solve_static_plane(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, false);
	}
	if (type_A == PhysicsServer::SHAPE_RAY) {
		if (type_B == PhysicsServer::SHAPE_RAY)
			return false;
		if (swap)
			return solve_ray(p_shape_B, p_transform_B, p_shape_A, p_transform_A, p_result_callback, p_userdata, true);
		return solve_ray(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, false);
	}
	if (concave_B) {
		if (concave_A)
			return false;
		// The margins stay with the caller's order: margin A grows the
		// convex shape even when the concave shape came first.
		if (swap)
			return solve_concave(p_shape_B, p_transform_B, p_shape_A, p_transform_A, p_result_callback, p_userdata, true, p_margin_A, p_margin_B);
		return solve_concave(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, false, p_margin_A, p_margin_B);
	}
	// The shapes go in as the caller gave them, hence the false swap flag even after the exchange
	// above. This is the only branch that passes r_sep_axis on; the others leave it untouched.
	return sat_calculate_penetration(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, false, r_sep_axis, p_margin_A, p_margin_B);
}

// Returns true when touching, the reverse of solve_distance, which negates it.
bool CollisionSolverSW::solve_distance_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B) {
	if (p_shape_B->get_type() == PhysicsServer::SHAPE_PLANE)
		return false;
	Plane plane = world_plane(static_cast<const PlaneShapeSW *>(p_shape_A), p_transform_A);

	Vector3 supports[MAX_SUPPORTS];
	int support_count = 0;
	p_shape_B->get_supports(unit_or_zero(p_transform_B.basis.xform_inv(-plane.normal)), MAX_SUPPORTS, supports, support_count);
	if (support_count < 1) {
		r_point_A = Vector3();
		r_point_B = Vector3();
		return false;
	}

	// Support points can differ in distance to the plane, so the lowest signed distance wins.
	// Distances 0.5, 0.2 and 0.3 select the second point; a negative one means the shape reaches
	// behind the plane.
	Vector3 closest = p_transform_B.xform(supports[0]);
	real_t closest_distance = plane.normal.dot(closest) - plane.d;
	for (int i = 1; i < support_count; i++) {
		Vector3 support = p_transform_B.xform(supports[i]);
		real_t distance = plane.normal.dot(support) - plane.d;
		if (distance < closest_distance) {
			closest = support;
			closest_distance = distance;
		}
	}
	r_point_A = closest - plane.normal * closest_distance;
	r_point_B = closest;
	return closest_distance <= 0;
}

void CollisionSolverSW::concave_distance_callback(void *p_userdata, ShapeSW *p_convex) {
	ConcaveQueryContext &cc = *static_cast<ConcaveQueryContext *>(p_userdata);
	// One overlapping face settles the answer. The callback cannot end the cull, so it skips the
	// costly test for the remaining faces.
	if (cc.collided)
		return;
	Vector3 a, b;
	if (!gjk_epa_calculate_distance(cc.shape_A, *cc.transform_A, p_convex, *cc.transform_B, a, b)) {
		cc.collided = true;
		return;
	}
	// Squared lengths order the pairs the same way without a square root. Gaps of 3, 2 and 2
	// compare as 9, 4 and 4, so the second pair is kept and the tie changes nothing.
	if (!cc.pair_found || (b - a).length_squared() < (cc.close_B - cc.close_A).length_squared()) {
		cc.close_A = a;
		cc.close_B = b;
		cc.pair_found = true;
	}
}

bool CollisionSolverSW::solve_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B, const AABB &p_concave_hint) {
	// Unlike solve_static, nothing is reordered here: a concave shape has to be passed as B. The
	// output points stay unwritten on this return.
	if (p_shape_A->is_concave())
		return false;

	if (p_shape_B->get_type() == PhysicsServer::SHAPE_PLANE) {
		Vector3 on_plane, on_shape;
		bool touching = solve_distance_plane(p_shape_B, p_transform_B, p_shape_A, p_transform_A, on_plane, on_shape);
		r_point_A = on_shape;
		r_point_B = on_plane;
		return !touching;
	}

	if (p_shape_B->is_concave()) {
		const ConcaveShapeSW *concave = static_cast<const ConcaveShapeSW *>(p_shape_B);
		ConcaveQueryContext cc;
		cc.transform_A = &p_transform_A;
		cc.shape_A = p_shape_A;
		cc.transform_B = &p_transform_B;

		// Either part being non-zero makes the hint count, so a box at the origin with size
		// (1,1,1) is used. The hint only chooses which faces are culled; distances are still
		// measured from shape A itself.
		bool has_hint = p_concave_hint.pos != Vector3() || p_concave_hint.size != Vector3();
		AABB local_box;
		// A concave shape without a finite local space gives no answer.
		if (!concave_local_box(p_shape_A, p_transform_A, p_transform_B, 0, has_hint ? &p_concave_hint : nullptr, local_box))
			return false;
		concave->cull(local_box, concave_distance_callback, &cc);
		// On overlap the caller's points are left as they were.
		if (!cc.collided) {
			r_point_A = cc.close_A;
			r_point_B = cc.close_B;
		}
		return !cc.collided;
	}

	return gjk_epa_calculate_distance(p_shape_A, p_transform_A, p_shape_B, p_transform_B, r_point_A, r_point_B);
}
