/*
 * Tests two placed shapes for contact and passes contact points to an optional callback. solve
 * orders the pair by type number and picks one route: the line test, the ray test, the
 * separating-axis test, or a cull for a concave second shape, where concave_callback sends each
 * culled piece through the separating-axis test. Ordering can reverse the pair, so a swap flag
 * travels along to put the points back in the caller's order. Nothing is kept here between calls;
 * a separating axis outlives a call only in the caller's r_sep_axis.
 */
#include "servers/physics_2d/collision_solver_2d_sw.h"

// Takes the points of B that reach furthest against the line's normal and keeps those behind the
// line. Shape A must be the line, since it is cast unchecked; solve's ordering sees to that.
bool CollisionSolver2DSW::solve_static_line(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, CallbackResult p_result_callback, void *p_userdata, bool p_swap_result) {
	const LineShape2DSW *line = static_cast<const LineShape2DSW *>(p_shape_A);
	if (p_shape_B->get_type() == Physics2DServer::SHAPE_LINE)
		return false;

	const Vector2 n = p_transform_A.basis_xform(line->get_normal()).normalized();
	const Vector2 p = p_transform_A.xform(line->get_normal() * line->get_d());
	const real_t dist = n.dot(p);

	Vector2 supports[2];
	int support_count = 0;
	// The direction is turned into B's own space because supports are found there, and normalized
	// again because B's transform may scale. The array has room for two points, enough for a flat
	// edge resting on the line.
	p_shape_B->get_supports(p_transform_B.affine_inverse().basis_xform(-n).normalized(), supports, support_count);

	bool found = false;
	for (int i = 0; i < support_count; i++) {
		const Vector2 support = p_transform_B.xform(supports[i]);
		const real_t pd = n.dot(support);
		// A point exactly on the line is no contact.
		if (pd >= dist)
			continue;
		found = true;
		// Drops the point onto the line along the normal. With n (0, 1), dist 2 and support (5,
		// 1.5), pd - dist is -0.5 and the line's point is (5, 2).
		const Vector2 support_line = support - n * (pd - dist);
		if (p_result_callback) {
			if (p_swap_result)
				p_result_callback(support, support_line, p_userdata);
			else
				p_result_callback(support_line, support, p_userdata);
		}
	}
	return found;
}

// The contact pairs the ray's tip, not its origin, with the point where it enters B, so the gap
// between them is how far the ray must be pushed back. A ray from (0, 0) to (0, 10) that hits at
// (0, 7) reports (0, 10) and (0, 7).
bool CollisionSolver2DSW::solve_raycast(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, CallbackResult p_result_callback, void *p_userdata, bool p_swap_result, Vector2 *r_sep_axis) {
	const RayShape2DSW *ray = static_cast<const RayShape2DSW *>(p_shape_A);
	if (p_shape_B->get_type() == Physics2DServer::SHAPE_RAY)
		return false;

	const Vector2 from = p_transform_A.get_origin();
	// The axis is not normalized, so a scaled transform lengthens the ray too.
	const Vector2 to = from + p_transform_A[1] * ray->get_length();

	const Matrix32 inv = p_transform_B.affine_inverse();
	Vector2 point, normal;
	if (!p_shape_B->intersect_segment(inv.xform(from), inv.xform(to), point, normal)) {
		// Written on a miss only; a hit leaves the caller's axis as it was.
		if (r_sep_axis)
			*r_sep_axis = p_transform_A[1].normalized();
		return false;
	}

	const Vector2 support_B = p_transform_B.xform(point);
	if (p_result_callback) {
		if (p_swap_result)
			p_result_callback(support_B, to, p_userdata);
		else
			p_result_callback(to, support_B, p_userdata);
	}
	return true;
}

/* What solve_concave hands to cull: the convex shape, its placement, and the
 * caller's callback and cached axis for every culled segment. */
struct ConcaveSolveContext2D {
	// The pointers borrow solve_concave's arguments, so the context is good only while cull runs.
	const Matrix32 *transform_A;
	const Shape2DSW *shape_A;
	const Matrix32 *transform_B;
	Vector2 motion_A;
	Vector2 motion_B;
	real_t margin_A;
	real_t margin_B;
	CollisionSolver2DSW::CallbackResult result_callback;
	void *userdata;
	bool swap_result;
	bool collided;
	Vector2 *sep_axis;
};

void CollisionSolver2DSW::concave_callback(void *p_userdata, Shape2DSW *p_convex) {
	ConcaveSolveContext2D &cinfo = *static_cast<ConcaveSolveContext2D *>(p_userdata);
	// Without a callback, one touching segment answers the question.
	if (!cinfo.result_callback && cinfo.collided)
		return;
	// With a callback each culled piece is tested, so one call can report contacts from several of
	// them.
	if (sat_2d_calculate_penetration(cinfo.shape_A, *cinfo.transform_A, cinfo.motion_A, p_convex, *cinfo.transform_B, cinfo.motion_B, cinfo.result_callback, cinfo.userdata, cinfo.swap_result, cinfo.sep_axis, cinfo.margin_A, cinfo.margin_B))
		cinfo.collided = true;
}

bool CollisionSolver2DSW::solve_concave(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &, CallbackResult p_result_callback, void *p_userdata, bool p_swap_result, Vector2 *r_sep_axis, real_t p_margin_A, real_t p_margin_B) {
	const ConcaveShape2DSW *concave_B = static_cast<const ConcaveShape2DSW *>(p_shape_B);

	ConcaveSolveContext2D cinfo;
	cinfo.transform_A = &p_transform_A;
	cinfo.shape_A = p_shape_A;
	cinfo.transform_B = &p_transform_B;
	cinfo.motion_A = p_motion_A;
	cinfo.motion_B = Vector2();
	cinfo.margin_A = p_margin_A;
	cinfo.margin_B = p_margin_B;
	cinfo.result_callback = p_result_callback;
	cinfo.userdata = p_userdata;
	cinfo.swap_result = p_swap_result;
	cinfo.collided = false;
	cinfo.sep_axis = r_sep_axis;

	// The convex shape's box at its current place, in the concave shape's space.
	Matrix32 rel_transform = p_transform_A;
	// Only the origin is made relative to B; B's rotation and scale are dealt with axis by axis
	// below.
	rel_transform.elements[2] -= p_transform_B.get_origin();

	Rect2 local_aabb;
	for (int i = 0; i < 2; i++) {
		const Vector2 axis(p_transform_B.elements[i]);
		// One factor serves twice: it makes the axis unit length, then turns world distances into
		// B's units. For an axis (2, 0) it is 0.5, so a span of 4 to 6 becomes 2 to 3, giving pos
		// 2 and size 1. The axis must not have zero length.
		const real_t axis_scale = 1.0 / axis.length();
		const Vector2 scaled_axis = axis * axis_scale;

		real_t smin, smax;
		p_shape_A->project_rangev(scaled_axis, rel_transform, smin, smax);
		smin *= axis_scale;
		smax *= axis_scale;

		local_aabb.pos[i] = smin;
		local_aabb.size[i] = smax - smin;
	}

	concave_B->cull(local_aabb, concave_callback, &cinfo);
	return cinfo.collided;
}

bool CollisionSolver2DSW::solve(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CallbackResult p_result_callback, void *p_userdata, Vector2 *r_sep_axis, real_t p_margin_A, real_t p_margin_B) {
	Physics2DServer::ShapeType type_A = p_shape_A->get_type();
	Physics2DServer::ShapeType type_B = p_shape_B->get_type();
	const bool concave_A = p_shape_A->is_concave();
	const bool concave_B = p_shape_B->is_concave();

	// Each shape keeps its own transform, motion and margin when the pair is put in type order.
	const Shape2DSW *first = p_shape_A;
	const Shape2DSW *second = p_shape_B;
	const Matrix32 *transform_first = &p_transform_A;
	const Matrix32 *transform_second = &p_transform_B;
	const Vector2 *motion_first = &p_motion_A;
	const Vector2 *motion_second = &p_motion_B;
	real_t margin_first = p_margin_A;
	real_t margin_second = p_margin_B;
	bool concave_first = concave_A;
	bool concave_second = concave_B;
	bool swapped = false;
	// Relies on line and ray numbering below the other types and concave ones above, as the casts
	// further on depend on it. Equal types stay in place.
	if (type_A > type_B) {
		SWAP(first, second);
		SWAP(transform_first, transform_second);
		SWAP(motion_first, motion_second);
		SWAP(margin_first, margin_second);
		SWAP(type_A, type_B);
		SWAP(concave_first, concave_second);
		swapped = true;
	}

	if (type_A == Physics2DServer::SHAPE_LINE) {
		if (type_B == Physics2DServer::SHAPE_LINE || type_B == Physics2DServer::SHAPE_RAY)
			return false;
		return solve_static_line(first, *transform_first, second, *transform_second, p_result_callback, p_userdata, swapped);
	}
	if (type_A == Physics2DServer::SHAPE_RAY) {
		if (type_B == Physics2DServer::SHAPE_RAY)
			return false;
		return solve_raycast(first, *transform_first, second, *transform_second, p_result_callback, p_userdata, swapped, r_sep_axis);
	}
	// With concave types last, a convex second shape means both are convex. The caller's own order
	// is passed here, hence the false swap flag.
	if (!concave_second)
		return sat_2d_calculate_penetration(p_shape_A, p_transform_A, p_motion_A, p_shape_B, p_transform_B, p_motion_B, p_result_callback, p_userdata, false, r_sep_axis, p_margin_A, p_margin_B);
	// Two concave shapes never collide.
	if (concave_first)
		return false;
	return solve_concave(first, *transform_first, *motion_first, second, *transform_second, *motion_second, p_result_callback, p_userdata, swapped, r_sep_axis, margin_first, margin_second);
}
