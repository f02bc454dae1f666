/* The separating-axis test and the pair functions of the 2D narrow phase,
 * templates over whether each shape is cast and whether margins apply: only
 * the sources that build the tables include this. */
#ifndef COLLISION_SOLVER_2D_SAT_PAIRS_H
#define COLLISION_SOLVER_2D_SAT_PAIRS_H

#include <cmath>
#include <type_traits>
#include <vector>

#include "servers/physics_2d/collision_solver_2d_sat_tables.h"
#include "servers/physics_2d/polygon_walk_2d.h"

// Below this length an edge is a point.
static constexpr double DEGENERATE_EDGE_LENGTH = 1e-10;
// A clipped point must lie this far inside the reference edge's plane.
static constexpr double CLIP_EPSILON = 0.00001;
// Deeper than any overlap: the first axis tested replaces it.
static constexpr double NO_DEPTH_YET = 1e15;
// The empty range a projection starts from.
static constexpr double EMPTY_RANGE = 1e20;
// Below this cosine a cast's motion runs along the contact face.
static constexpr double MOTION_ALONG_FACE_COSINE = 2.0000000000020002e-05;
// Below this in each component an axis is no direction: the up axis is
// tried instead.
static constexpr double NULL_AXIS_EPSILON = 0.00001;

typedef void (*GenerateContactsFunc)(const Vector2 *, int, const Vector2 *, int, _CollectorCallback2D *);

static void _generate_contacts_point_point(const Vector2 *p_points_A, int, const Vector2 *p_points_B, int, _CollectorCallback2D *p_collector) {
	p_collector->call(p_points_A[0], p_points_B[0]);
}

static void _generate_contacts_point_edge(const Vector2 *p_points_A, int, const Vector2 *p_points_B, int, _CollectorCallback2D *p_collector) {
	Vector2 e = p_points_B[1] - p_points_B[0];
	real_t len = e.length();
	Vector2 closest;
	if ((double)len < DEGENERATE_EDGE_LENGTH) {
		closest = p_points_B[0];
	} else {
		Vector2 u = e / len;
		closest = p_points_B[0] + u * u.dot(p_points_A[0] - p_points_B[0]);
	}
	p_collector->call(p_points_A[0], closest);
}

struct _generate_contacts_Pair {
	bool from_a;
	int32_t index;
	real_t distance;

	_FORCE_INLINE_ bool operator<(const _generate_contacts_Pair &p_other) const { return distance < p_other.distance; }
};

static void _generate_contacts_edge_edge(const Vector2 *p_points_A, int, const Vector2 *p_points_B, int, _CollectorCallback2D *p_collector) {
	const Vector2 n = p_collector->contact_normal;
	const Vector2 t(n.y, -n.x);
	const real_t dA = n.dot(p_points_A[0]);
	const real_t dB = n.dot(p_points_B[0]);

	_generate_contacts_Pair dvec[4] = {
		{ true, 0, t.dot(p_points_A[0]) },
		{ true, 1, t.dot(p_points_A[1]) },
		{ false, 0, t.dot(p_points_B[0]) },
		{ false, 1, t.dot(p_points_B[1]) },
	};
	// A stable insertion pass: equal distances keep first-list points first.
	for (int i = 1; i < 4; i++) {
		_generate_contacts_Pair v = dvec[i];
		int j = i;
		while (j > 0 && v < dvec[j - 1]) {
			dvec[j] = dvec[j - 1];
			j--;
		}
		dvec[j] = v;
	}

	// The outer two records lie beyond the overlap of the edges' extents.
	for (int i = 1; i <= 2; i++) {
		Vector2 a, b;
		if (dvec[i].from_a) {
			a = p_points_A[dvec[i].index];
			b = a - n * (n.dot(a) - dB);
		} else {
			b = p_points_B[dvec[i].index];
			a = b - n * (n.dot(b) - dA);
		}
		const real_t na = n.dot(a);
		const real_t nb = n.dot(b);
		if ((double)na > (double)nb - CLIP_EPSILON)
			continue;
		p_collector->call(a, b);
	}
}

static void _generate_contacts_from_supports(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B, int p_point_count_B, _CollectorCallback2D *p_collector) {
	static const GenerateContactsFunc generate_contacts_func_table[2][2] = {
		{ _generate_contacts_point_point, _generate_contacts_point_edge },
		{ nullptr, _generate_contacts_edge_edge },
	};

	if (p_point_count_A > p_point_count_B) {
		p_collector->swapped = !p_collector->swapped;
		p_collector->contact_normal = -p_collector->contact_normal;
		SWAP(p_points_A, p_points_B);
		SWAP(p_point_count_A, p_point_count_B);
	}
	GenerateContactsFunc contacts_func = generate_contacts_func_table[p_point_count_A - 1][p_point_count_B - 1];
	ERR_FAIL_COND(!contacts_func);
	contacts_func(p_points_A, p_point_count_A, p_points_B, p_point_count_B, p_collector);
}

/* The world corners of a shape that projects by its corners, made on the first
 * projection of a pair call so that each further axis costs only the dot
 * products; the same products as the shape's own project_range, so the ranges
 * are the same to the bit. Other kinds project through the shape, and so do
 * swept shapes, but for large polygons. Side tells the first shape of a pair
 * from the second. */
template <class Shape, int Side>
struct _SatWorldCorners {
	_FORCE_INLINE_ bool project(const Shape *, const Matrix32 &, const Vector2 &, real_t &, real_t &) { return false; }
	/* What project leaves to the shape. */
	_FORCE_INLINE_ void project_through(const Shape *p_shape, const Matrix32 &p_transform, const Vector2 &p_normal, real_t &r_min, real_t &r_max) {
		p_shape->project_range(p_normal, p_transform, r_min, r_max);
	}
	_FORCE_INLINE_ bool project_cast(const Shape *, const Matrix32 &, const Vector2 &, const Vector2 &, real_t &, real_t &) { return false; }
};

template <int Side>
struct _SatWorldCorners<RectangleShape2DSW, Side> {
	Vector2 corners[4];
	bool ready = false;

	_FORCE_INLINE_ bool project(const RectangleShape2DSW *p_shape, const Matrix32 &p_transform, const Vector2 &p_normal, real_t &r_min, real_t &r_max) {
		if (!ready) {
			const Vector2 &h = p_shape->get_half_extents();
			for (int i = 0; i < 4; i++)
				corners[i] = p_transform.xform(Vector2((i & 1) ? h.x : -h.x, (i >> 1) ? h.y : -h.y));
			ready = true;
		}
		real_t mx = -EMPTY_RANGE;
		real_t mn = EMPTY_RANGE;
		for (int i = 0; i < 4; i++) {
			const real_t d = shape_dot(p_normal, corners[i]);
			if (d > mx)
				mx = d;
			if (d < mn)
				mn = d;
		}
		r_min = mn;
		r_max = mx;
		return true;
	}
	_FORCE_INLINE_ void project_through(const RectangleShape2DSW *p_shape, const Matrix32 &p_transform, const Vector2 &p_normal, real_t &r_min, real_t &r_max) {
		p_shape->project_range(p_normal, p_transform, r_min, r_max);
	}
	_FORCE_INLINE_ bool project_cast(const RectangleShape2DSW *, const Matrix32 &, const Vector2 &, const Vector2 &, real_t &, real_t &) { return false; }
};

template <int Side>
struct _SatWorldCorners<ConvexPolygonShape2DSW, Side> {
	// Up to this many the corners stay on the stack and every one is looked
	// at; larger polygons walk, or project through the shape.
	static constexpr int MAX_CORNERS = 32;
	Vector2 corners[MAX_CORNERS];
	int count = -1;
	// Set with count: a pair of small polygons writes nothing more.
	int walk_state; // 1: a large polygon that walks, 0: it does not, -1: not yet known
	int cast_count; // 1: the cast's walk is built, 0: there is none, -1: not yet known

	/* A large polygon's walks, at its transform (0) and moved by its cast
	 * (1), with their points: kept from call to call in each thread, so that
	 * a pair call allocates nothing and a small polygon carries none. */
	struct Walk {
		PolygonWalk2D walk;
		std::vector<Vector2> points;
	};
	static Walk &_walk(int p_which) {
		static thread_local Walk walks[2];
		return walks[p_which];
	}
	static _NO_INLINE_ bool _build(const ConvexPolygonShape2DSW *p_shape, const Matrix32 &p_transform, int p_which) {
		Walk &w = _walk(p_which);
		return w.walk.build(p_shape, p_transform, w.points);
	}
	/* A large polygon's projection: by its walk when it goes round once,
	 * else through the shape. Out of line, as all of the large polygons'
	 * code: project is inlined into every axis test, where the small ones'
	 * loop runs. */
	_NO_INLINE_ void project_through(const ConvexPolygonShape2DSW *p_shape, const Matrix32 &p_transform, const Vector2 &p_normal, real_t &r_min, real_t &r_max) {
		if (walk_state < 0)
			walk_state = _build(p_shape, p_transform, 0) ? 1 : 0;
		if (walk_state)
			_walk(0).walk.project(p_normal, r_min, r_max);
		else
			p_shape->project_range(p_normal, p_transform, r_min, r_max);
	}
	static _NO_INLINE_ void _project_cast_walking(const Vector2 &p_normal, real_t &r_min, real_t &r_max) {
		real_t min_a, max_a, min_b, max_b;
		_walk(0).walk.project(p_normal, min_a, max_a);
		_walk(1).walk.project(p_normal, min_b, max_b);
		r_min = MIN(min_a, min_b);
		r_max = MAX(max_a, max_b);
	}

	_FORCE_INLINE_ bool project(const ConvexPolygonShape2DSW *p_shape, const Matrix32 &p_transform, const Vector2 &p_normal, real_t &r_min, real_t &r_max) {
		if (count < 0) {
			const int n = p_shape->get_point_count();
			count = n <= MAX_CORNERS ? n : 0;
			for (int i = 0; i < count; i++)
				corners[i] = p_transform.xform(p_shape->get_point(i));
			walk_state = -1;
			cast_count = -1;
		}
		if (count == 0)
			return false;
		real_t mn = shape_dot(p_normal, corners[0]);
		real_t mx = mn;
		for (int i = 1; i < count; i++) {
			const real_t d = shape_dot(p_normal, corners[i]);
			if (d > mx)
				mx = d;
			if (d < mn)
				mn = d;
		}
		r_min = mn;
		r_max = mx;
		return true;
	}

	/* The range swept along p_cast, as project_range_cast gives it: the
	 * union of the ranges at the transform and at it moved by the cast. */
	_FORCE_INLINE_ bool project_cast(const ConvexPolygonShape2DSW *p_shape, const Matrix32 &p_transform, const Vector2 &p_cast, const Vector2 &p_normal, real_t &r_min, real_t &r_max) {
		real_t a, b;
		if (count < 0)
			project(p_shape, p_transform, p_normal, a, b);
		if (cast_count < 0) {
			cast_count = 0;
			if (p_shape->get_point_count() > MAX_CORNERS) {
				project_through(p_shape, p_transform, p_normal, a, b);
				if (walk_state == 1) {
					Matrix32 moved = p_transform;
					moved.elements[2] += p_cast;
					cast_count = _build(p_shape, moved, 1) ? 1 : 0;
				}
			}
		}
		if (cast_count == 0)
			return false;
		_project_cast_walking(p_normal, r_min, r_max);
		return true;
	}
};

/* Swept pairs: the latest time of the motion at which an axis on which the
 * shapes start apart closes, and that axis (see _sweep_axis); the least
 * depth and its axis are then those before the shapes move. */
struct _SatSweep {
	double latest_entry = -1;
	Vector2 entry_axis;
};
struct _SatNoSweep {};

/* The test object of one pair function call. The flags fix at build time
 * whether A or B is swept and whether margins apply, so the plain variant
 * carries no cast or margin code. */
template <class ShapeA, class ShapeB, bool castA, bool castB, bool withMargin>
class SatPairTest2D : std::conditional_t<castA || castB, _SatSweep, _SatNoSweep> {
	const ShapeA *shape_A;
	const ShapeB *shape_B;
	const Matrix32 &transform_A;
	const Matrix32 &transform_B;
	real_t least_depth = NO_DEPTH_YET;
	Vector2 least_axis;
	Vector2 motion_A;
	Vector2 motion_B;
	real_t margin_A;
	real_t margin_B;
	_CollectorCallback2D *collector;
	_SatWorldCorners<ShapeA, 0> corners_A;
	_SatWorldCorners<ShapeB, 1> corners_B;

	/* Widens a single support along a motion that runs with the contact face
	 * into an edge, and moves the supports with a motion that leads into the
	 * contact. */
	static _FORCE_INLINE_ void _cast_adjust(Vector2 *r_points, int &r_count, const Vector2 &p_dir, const Vector2 &p_motion) {
		const Vector2 mnorm = shape_normalized(p_motion);
		const real_t dot = p_dir.dot(mnorm);
		if (std::fabs((double)dot) < MOTION_ALONG_FACE_COSINE) {
			if (r_count == 1) {
				r_count = 2;
				r_points[1] = r_points[0] + p_motion;
			} else if ((r_points[1] - r_points[0]).dot(p_motion) > 0) {
				r_points[1] += p_motion;
			} else {
				r_points[0] += p_motion;
			}
		} else if (p_motion.dot(p_dir) > 0) {
			for (int i = 0; i < r_count; i++)
				r_points[i] += p_motion;
		}
	}

	/* A swept pair's axis, measured before either shape moves. An axis on
	 * which the shapes start apart gives the time of the motion at which
	 * they meet on it: they touch when the last of their axes closes, so
	 * the axis that closes last is the contact's, pointing from B towards
	 * the side A comes from. Shapes that overlap before they move compete
	 * by how deep they overlap then, each axis pointing to the side A
	 * starts on, as still shapes do. Taken on the swept ranges, the sweep's
	 * length would count as depth: a long sweep would push the shapes
	 * apart along the wrong axis, or on through a thin shape. */
	_FORCE_INLINE_ void _sweep_axis(const Vector2 &p_axis) {
		real_t min_A, max_A, min_B, max_B;
		if (!corners_A.project(shape_A, transform_A, p_axis, min_A, max_A))
			corners_A.project_through(shape_A, transform_A, p_axis, min_A, max_A);
		if (!corners_B.project(shape_B, transform_B, p_axis, min_B, max_B))
			corners_B.project_through(shape_B, transform_B, p_axis, min_B, max_B);
		if (withMargin) {
			min_A -= margin_A;
			max_A += margin_A;
			min_B -= margin_B;
			max_B += margin_B;
		}
		const bool past = double(min_A) + double(max_A) > double(min_B) + double(max_B);
		const Vector2 towards_A = past ? p_axis : -p_axis;
		const double depth = past ? double(max_B) - double(min_A) : double(max_A) - double(min_B);
		if (depth >= 0) {
			if (depth < least_depth) {
				least_depth = real_t(depth);
				least_axis = towards_A;
			}
			return;
		}
		// The swept ranges overlap, so the shapes close on this axis.
		double closing = double(shape_dot(castA ? motion_A : Vector2(), p_axis)) - double(shape_dot(castB ? motion_B : Vector2(), p_axis));
		if (past)
			closing = -closing;
		const double at = closing > 0 ? -depth / closing : 1;
		if (at > this->latest_entry) {
			this->latest_entry = at;
			this->entry_axis = towards_A;
		}
	}

public:
	SatPairTest2D(const ShapeA *p_shape_A, const Matrix32 &p_transform_A, const ShapeB *p_shape_B, const Matrix32 &p_transform_B,
	        const Vector2 &p_motion_A, const Vector2 &p_motion_B, real_t p_margin_A, real_t p_margin_B, _CollectorCallback2D *p_collector)
	    : shape_A(p_shape_A), shape_B(p_shape_B), transform_A(p_transform_A), transform_B(p_transform_B), motion_A(p_motion_A), motion_B(p_motion_B), margin_A(p_margin_A), margin_B(p_margin_B), collector(p_collector) {}

	_FORCE_INLINE_ const Vector2 &get_motion_A() const { return motion_A; }
	_FORCE_INLINE_ const Vector2 &get_motion_B() const { return motion_B; }

	_FORCE_INLINE_ bool check_axis(const Vector2 &p_axis) {
		Vector2 axis = p_axis;
		if (std::fabs((double)axis.x) < NULL_AXIS_EPSILON && std::fabs((double)axis.y) < NULL_AXIS_EPSILON)
			axis = Vector2(0, 1);

		real_t min_A, max_A, min_B, max_B;
		if (castA) {
			if (!corners_A.project_cast(shape_A, transform_A, motion_A, axis, min_A, max_A))
				shape_A->project_range_cast(motion_A, axis, transform_A, min_A, max_A);
		} else if (!corners_A.project(shape_A, transform_A, axis, min_A, max_A)) {
			corners_A.project_through(shape_A, transform_A, axis, min_A, max_A);
		}
		if (castB) {
			if (!corners_B.project_cast(shape_B, transform_B, motion_B, axis, min_B, max_B))
				shape_B->project_range_cast(motion_B, axis, transform_B, min_B, max_B);
		} else if (!corners_B.project(shape_B, transform_B, axis, min_B, max_B)) {
			corners_B.project_through(shape_B, transform_B, axis, min_B, max_B);
		}

		if (withMargin) {
			min_A -= margin_A;
			max_A += margin_A;
			min_B -= margin_B;
			max_B += margin_B;
		}

		// B's range measured from the centre of A's, grown by A's half size.
		const double half = (double)(real_t)(max_A - min_A) * 0.5;
		const double centre = (double)(real_t)(min_A + max_A) * 0.5;
		const real_t min_B_grown = (real_t)(min_B - half);
		const real_t max_B_grown = (real_t)(max_B + half);
		real_t dmin = (real_t)(min_B_grown - centre);
		const real_t dmax = (real_t)(max_B_grown - centre);

		if (dmin > 0 || dmax < 0) {
			if (collector->cached_axis)
				*collector->cached_axis = axis;
			return false;
		}

		if constexpr (castA || castB) {
			_sweep_axis(axis);
			return true;
		}
		dmin = std::fabs(dmin);
		if (dmax < dmin) {
			if (dmax < least_depth) {
				least_depth = dmax;
				least_axis = axis;
			}
		} else if (dmin < least_depth) {
			least_depth = dmin;
			least_axis = -axis;
		}
		return true;
	}

	_FORCE_INLINE_ bool check_cached_axis() {
		if (!collector->cached_axis || *collector->cached_axis == Vector2())
			return true;
		return check_axis(*collector->cached_axis);
	}

	_FORCE_INLINE_ bool check_motion_axes() {
		if (castA) {
			const Vector2 n = shape_normalized(motion_A);
			if (!check_axis(n))
				return false;
			if (!check_axis(Vector2(n.y, -n.x)))
				return false;
		}
		if (castB) {
			const Vector2 n = shape_normalized(motion_B);
			if (!check_axis(n))
				return false;
			if (!check_axis(Vector2(n.y, -n.x)))
				return false;
		}
		return true;
	}

	void emit_contacts() {
		if constexpr (castA || castB) {
			if (this->latest_entry >= 0)
				least_axis = this->entry_axis;
		}
		if (least_axis == Vector2())
			return;
		collector->overlapped = true;
		if (!collector->result_callback)
			return;

		Vector2 supports_A[2];
		Vector2 supports_B[2];
		int support_count_A = 0;
		int support_count_B = 0;

		shape_A->get_supports(shape_normalized(transform_A.basis_xform_inv(-least_axis)), supports_A, support_count_A);
		shape_B->get_supports(shape_normalized(transform_B.basis_xform_inv(least_axis)), supports_B, support_count_B);
		// A shape with no support point (a polygon without points) touches nothing.
		if (support_count_A < 1 || support_count_A > 2 || support_count_B < 1 || support_count_B > 2) {
			collector->overlapped = false;
			return;
		}

		for (int i = 0; i < support_count_A; i++)
			supports_A[i] = transform_A.xform(supports_A[i]);
		if (castA)
			_cast_adjust(supports_A, support_count_A, -least_axis, motion_A);
		if (withMargin) {
			for (int i = 0; i < support_count_A; i++)
				supports_A[i] += -least_axis * margin_A;
		}

		for (int i = 0; i < support_count_B; i++)
			supports_B[i] = transform_B.xform(supports_B[i]);
		if (castB)
			_cast_adjust(supports_B, support_count_B, least_axis, motion_B);
		if (withMargin) {
			for (int i = 0; i < support_count_B; i++)
				supports_B[i] += least_axis * margin_B;
		}

		collector->contact_normal = least_axis;
		_generate_contacts_from_supports(supports_A, support_count_A, supports_B, support_count_B, collector);

		if (collector->cached_axis && *collector->cached_axis != Vector2())
			*collector->cached_axis = Vector2();
	}

	/* A point pair (p on A, q on B) with its moved copies. */
	_FORCE_INLINE_ bool check_point_pair(const Vector2 &p_A, const Vector2 &p_B) {
		if (!check_axis(shape_normalized(p_A - p_B)))
			return false;
		if (castA && !check_axis(shape_normalized((p_A + motion_A) - p_B)))
			return false;
		if (castB && !check_axis(shape_normalized(p_A - (p_B + motion_B))))
			return false;
		if (castA && castB && !check_axis(shape_normalized((p_A + motion_A) - (p_B + motion_B))))
			return false;
		return true;
	}
};

#define SAT_PAIR_SETUP(m_type_A, m_type_B)                                                            \
	const m_type_A *a = static_cast<const m_type_A *>(p_a);                                           \
	const m_type_B *b = static_cast<const m_type_B *>(p_b);                                           \
	SatPairTest2D<m_type_A, m_type_B, castA, castB, withMargin> separator(a, p_xform_a, b, p_xform_b, \
	        p_motion_a, p_motion_b, p_margin_A, p_margin_B, p_collector);                             \
	if (!separator.check_cached_axis())                                                               \
		return;                                                                                       \
	if ((castA || castB) && !separator.check_motion_axes())                                           \
		return;

static _FORCE_INLINE_ Vector2 _edge_normal(const Vector2 &p_from, const Vector2 &p_to) {
	const Vector2 u = shape_normalized(p_to - p_from);
	return Vector2(u.y, -u.x);
}

static _FORCE_INLINE_ Vector2 _rect_corner(const Vector2 &p_half_extents, const Vector2 &p_local) {
	return Vector2(p_local.x < 0 ? -p_half_extents.x : p_half_extents.x, p_local.y < 0 ? -p_half_extents.y : p_half_extents.y);
}

/* The axis from a world point to the rectangle's corner on its side. */
static _FORCE_INLINE_ Vector2 _corner_axis(const Vector2 &p_point, const Vector2 &p_half_extents, const Matrix32 &p_rect_xform, const Matrix32 &p_rect_inv) {
	return shape_normalized(p_rect_xform.xform(_rect_corner(p_half_extents, p_rect_inv.xform(p_point))) - p_point);
}

static _FORCE_INLINE_ Vector2 _capsule_end(const Matrix32 &p_xform, real_t p_height, real_t p_sign) {
	return p_xform.get_origin() + (p_xform.elements[1] * p_height) * p_sign;
}

template <bool castA, bool castB, bool withMargin>
static void _collision_segment_segment(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(SegmentShape2DSW, SegmentShape2DSW)
	const Vector2 a0 = p_xform_a.xform(a->get_a()), a1 = p_xform_a.xform(a->get_b());
	const Vector2 b0 = p_xform_b.xform(b->get_a()), b1 = p_xform_b.xform(b->get_b());
	if (!separator.check_axis(_edge_normal(a0, a1)))
		return;
	if (!separator.check_axis(_edge_normal(b0, b1)))
		return;
	if (withMargin) {
		if (!separator.check_point_pair(a0, b0) || !separator.check_point_pair(a0, b1) || !separator.check_point_pair(a1, b0) || !separator.check_point_pair(a1, b1))
			return;
	}
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_segment_circle(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(SegmentShape2DSW, CircleShape2DSW)
	const Vector2 a0 = p_xform_a.xform(a->get_a()), a1 = p_xform_a.xform(a->get_b());
	const Vector2 centre = p_xform_b.get_origin();
	if (!separator.check_axis(_edge_normal(a0, a1)))
		return;
	if (!separator.check_point_pair(a0, centre) || !separator.check_point_pair(a1, centre))
		return;
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_segment_rectangle(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(SegmentShape2DSW, RectangleShape2DSW)
	const Vector2 a0 = p_xform_a.xform(a->get_a()), a1 = p_xform_a.xform(a->get_b());
	if (!separator.check_axis(_edge_normal(a0, a1)))
		return;
	if (!separator.check_axis(shape_normalized(p_xform_b.elements[0])))
		return;
	if (!separator.check_axis(shape_normalized(p_xform_b.elements[1])))
		return;
	if (withMargin) {
		const Matrix32 inv = p_xform_b.affine_inverse();
		const Vector2 &h = b->get_half_extents();
		if (!separator.check_axis(_corner_axis(a0, h, p_xform_b, inv)) || !separator.check_axis(_corner_axis(a1, h, p_xform_b, inv)))
			return;
		const Vector2 &mA = separator.get_motion_A();
		const Vector2 &mB = separator.get_motion_B();
		if (castA) {
			if (!separator.check_axis(_corner_axis(a0 + mA, h, p_xform_b, inv)) || !separator.check_axis(_corner_axis(a1 + mA, h, p_xform_b, inv)))
				return;
		}
		if (castB) {
			if (!separator.check_axis(_corner_axis(a0 - mB, h, p_xform_b, inv)) || !separator.check_axis(_corner_axis(a1 - mB, h, p_xform_b, inv)))
				return;
		}
		if (castA && castB) {
			if (!separator.check_axis(_corner_axis((a0 - mB) + mA, h, p_xform_b, inv)) || !separator.check_axis(_corner_axis((a1 - mB) + mA, h, p_xform_b, inv)))
				return;
		}
	}
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_segment_capsule(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(SegmentShape2DSW, CapsuleShape2DSW)
	const Vector2 a0 = p_xform_a.xform(a->get_a()), a1 = p_xform_a.xform(a->get_b());
	const Vector2 e_plus = _capsule_end(p_xform_b, b->get_height(), 0.5), e_minus = _capsule_end(p_xform_b, b->get_height(), -0.5);
	if (!separator.check_axis(_edge_normal(a0, a1)))
		return;
	if (!separator.check_axis(shape_normalized(p_xform_b.elements[0])))
		return;
	if (!separator.check_point_pair(a0, e_plus) || !separator.check_point_pair(a0, e_minus) || !separator.check_point_pair(a1, e_plus) || !separator.check_point_pair(a1, e_minus))
		return;
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_segment_convex_polygon(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(SegmentShape2DSW, ConvexPolygonShape2DSW)
	const Vector2 a0 = p_xform_a.xform(a->get_a()), a1 = p_xform_a.xform(a->get_b());
	if (!separator.check_axis(_edge_normal(a0, a1)))
		return;
	const int n = b->get_point_count();
	for (int i = 0; i < n; i++) {
		const Vector2 v = p_xform_b.xform(b->get_point(i));
		if (!separator.check_axis(_edge_normal(v, p_xform_b.xform(b->get_point(i + 1 == n ? 0 : i + 1)))))
			return;
		if (withMargin) {
			if (!separator.check_point_pair(a0, v) || !separator.check_point_pair(a1, v))
				return;
		}
	}
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_circle_circle(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(CircleShape2DSW, CircleShape2DSW)
	(void)a;
	(void)b;
	if (!separator.check_point_pair(p_xform_a.get_origin(), p_xform_b.get_origin()))
		return;
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_circle_rectangle(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(CircleShape2DSW, RectangleShape2DSW)
	(void)a;
	if (!separator.check_axis(shape_normalized(p_xform_b.elements[0])))
		return;
	if (!separator.check_axis(shape_normalized(p_xform_b.elements[1])))
		return;
	const Matrix32 inv = p_xform_b.affine_inverse();
	const Vector2 &h = b->get_half_extents();
	const Vector2 centre = p_xform_a.get_origin();
	if (!separator.check_axis(_corner_axis(centre, h, p_xform_b, inv)))
		return;
	if (castA && !separator.check_axis(_corner_axis(centre + separator.get_motion_A(), h, p_xform_b, inv)))
		return;
	if (castB && !separator.check_axis(_corner_axis(centre - separator.get_motion_B(), h, p_xform_b, inv)))
		return;
	if (castA && castB && !separator.check_axis(_corner_axis((centre - separator.get_motion_B()) + separator.get_motion_A(), h, p_xform_b, inv)))
		return;
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_circle_capsule(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(CircleShape2DSW, CapsuleShape2DSW)
	(void)a;
	const Vector2 centre = p_xform_a.get_origin();
	if (!separator.check_axis(shape_normalized(p_xform_b.elements[0])))
		return;
	if (!separator.check_point_pair(centre, _capsule_end(p_xform_b, b->get_height(), 0.5)))
		return;
	if (!separator.check_point_pair(centre, _capsule_end(p_xform_b, b->get_height(), -0.5)))
		return;
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_circle_convex_polygon(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(CircleShape2DSW, ConvexPolygonShape2DSW)
	(void)a;
	const Vector2 centre = p_xform_a.get_origin();
	const int n = b->get_point_count();
	for (int i = 0; i < n; i++) {
		const Vector2 v = p_xform_b.xform(b->get_point(i));
		if (!separator.check_point_pair(centre, v))
			return;
		if (!separator.check_axis(_edge_normal(v, p_xform_b.xform(b->get_point(i + 1 == n ? 0 : i + 1)))))
			return;
	}
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_rectangle_rectangle(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(RectangleShape2DSW, RectangleShape2DSW)
	if (!separator.check_axis(shape_normalized(p_xform_a.elements[0])))
		return;
	if (!separator.check_axis(shape_normalized(p_xform_a.elements[1])))
		return;
	if (!separator.check_axis(shape_normalized(p_xform_b.elements[0])))
		return;
	if (!separator.check_axis(shape_normalized(p_xform_b.elements[1])))
		return;
	if (withMargin) {
		const Vector2 &hA = a->get_half_extents();
		const Vector2 &hB = b->get_half_extents();
		const Matrix32 invA = p_xform_a.affine_inverse();
		const Matrix32 invB = p_xform_b.affine_inverse();
		auto corner_corner = [&](const Matrix32 &p_ta, const Matrix32 &p_inv_a, const Matrix32 &p_tb, const Matrix32 &p_inv_b) {
			const Vector2 cA = p_ta.xform(_rect_corner(hA, p_inv_a.xform(p_tb.get_origin())));
			const Vector2 cB = p_tb.xform(_rect_corner(hB, p_inv_b.xform(p_ta.get_origin())));
			return separator.check_axis(shape_normalized(cA - cB));
		};
		if (!corner_corner(p_xform_a, invA, p_xform_b, invB))
			return;
		if (castA || castB) {
			Matrix32 moved_A = p_xform_a;
			Matrix32 moved_B = p_xform_b;
			Matrix32 moved_invA = invA;
			Matrix32 moved_invB = invB;
			if (castA) {
				moved_A.elements[2] += separator.get_motion_A();
				moved_invA = moved_A.affine_inverse();
			}
			if (castB) {
				moved_B.elements[2] += separator.get_motion_B();
				moved_invB = moved_B.affine_inverse();
			}
			if (castA && !corner_corner(moved_A, moved_invA, p_xform_b, invB))
				return;
			if (castB && !corner_corner(p_xform_a, invA, moved_B, moved_invB))
				return;
			if (castA && castB && !corner_corner(moved_A, moved_invA, moved_B, moved_invB))
				return;
		}
	}
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_rectangle_capsule(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(RectangleShape2DSW, CapsuleShape2DSW)
	if (!separator.check_axis(shape_normalized(p_xform_a.elements[0])))
		return;
	if (!separator.check_axis(shape_normalized(p_xform_a.elements[1])))
		return;
	if (!separator.check_axis(shape_normalized(p_xform_b.elements[0])))
		return;
	const Matrix32 inv = p_xform_a.affine_inverse();
	const Vector2 &h = a->get_half_extents();
	for (int i = 0; i < 2; i++) {
		const Vector2 e = _capsule_end(p_xform_b, b->get_height(), i == 0 ? 0.5 : -0.5);
		if (!separator.check_axis(_corner_axis(e, h, p_xform_a, inv)))
			return;
		if (castA && !separator.check_axis(_corner_axis(e - separator.get_motion_A(), h, p_xform_a, inv)))
			return;
		if (castB && !separator.check_axis(_corner_axis(e + separator.get_motion_B(), h, p_xform_a, inv)))
			return;
		if (castA && castB && !separator.check_axis(_corner_axis((e - separator.get_motion_A()) + separator.get_motion_B(), h, p_xform_a, inv)))
			return;
	}
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_rectangle_convex_polygon(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(RectangleShape2DSW, ConvexPolygonShape2DSW)
	if (!separator.check_axis(shape_normalized(p_xform_a.elements[0])))
		return;
	if (!separator.check_axis(shape_normalized(p_xform_a.elements[1])))
		return;
	Matrix32 inv;
	if (withMargin)
		inv = p_xform_a.affine_inverse();
	const Vector2 &h = a->get_half_extents();
	const int n = b->get_point_count();
	for (int i = 0; i < n; i++) {
		const Vector2 v = p_xform_b.xform(b->get_point(i));
		if (!separator.check_axis(_edge_normal(v, p_xform_b.xform(b->get_point(i + 1 == n ? 0 : i + 1)))))
			return;
		if (withMargin) {
			if (!separator.check_axis(_corner_axis(v, h, p_xform_a, inv)))
				return;
			if (castA && !separator.check_axis(_corner_axis(v - separator.get_motion_A(), h, p_xform_a, inv)))
				return;
			if (castB && !separator.check_axis(_corner_axis(v + separator.get_motion_B(), h, p_xform_a, inv)))
				return;
			if (castA && castB && !separator.check_axis(_corner_axis((v + separator.get_motion_B()) - separator.get_motion_A(), h, p_xform_a, inv)))
				return;
		}
	}
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_capsule_capsule(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(CapsuleShape2DSW, CapsuleShape2DSW)
	if (!separator.check_axis(shape_normalized(p_xform_b.elements[0])))
		return;
	if (!separator.check_axis(shape_normalized(p_xform_a.elements[0])))
		return;
	for (int i = 0; i < 2; i++) {
		const Vector2 ea = _capsule_end(p_xform_a, a->get_height(), i == 0 ? 0.5 : -0.5);
		for (int j = 0; j < 2; j++) {
			if (!separator.check_point_pair(ea, _capsule_end(p_xform_b, b->get_height(), j == 0 ? 0.5 : -0.5)))
				return;
		}
	}
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_capsule_convex_polygon(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(CapsuleShape2DSW, ConvexPolygonShape2DSW)
	if (!separator.check_axis(shape_normalized(p_xform_a.elements[0])))
		return;
	const Vector2 e_plus = _capsule_end(p_xform_a, a->get_height(), 0.5), e_minus = _capsule_end(p_xform_a, a->get_height(), -0.5);
	const int n = b->get_point_count();
	for (int i = 0; i < n; i++) {
		const Vector2 v = p_xform_b.xform(b->get_point(i));
		if (!separator.check_point_pair(e_plus, v) || !separator.check_point_pair(e_minus, v))
			return;
		if (!separator.check_axis(_edge_normal(v, p_xform_b.xform(b->get_point(i + 1 == n ? 0 : i + 1)))))
			return;
	}
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static void _collision_convex_polygon_convex_polygon(SAT_PAIR_ARGS) {
	SAT_PAIR_SETUP(ConvexPolygonShape2DSW, ConvexPolygonShape2DSW)
	const int na = a->get_point_count();
	const int nb = b->get_point_count();
	for (int i = 0; i < na; i++) {
		if (!separator.check_axis(_edge_normal(p_xform_a.xform(a->get_point(i)), p_xform_a.xform(a->get_point(i + 1 == na ? 0 : i + 1)))))
			return;
	}
	for (int j = 0; j < nb; j++) {
		if (!separator.check_axis(_edge_normal(p_xform_b.xform(b->get_point(j)), p_xform_b.xform(b->get_point(j + 1 == nb ? 0 : j + 1)))))
			return;
	}
	if (withMargin) {
		for (int i = 0; i < na; i++) {
			const Vector2 va = p_xform_a.xform(a->get_point(i));
			for (int j = 0; j < nb; j++) {
				if (!separator.check_point_pair(va, p_xform_b.xform(b->get_point(j))))
					return;
			}
		}
	}
	separator.emit_contacts();
}

template <bool castA, bool castB, bool withMargin>
static constexpr SAT2DPairTable sat_2d_pair_table() {
	return SAT2DPairTable{ {
		    { _collision_segment_segment<castA, castB, withMargin>, _collision_segment_circle<castA, castB, withMargin>, _collision_segment_rectangle<castA, castB, withMargin>, _collision_segment_capsule<castA, castB, withMargin>, _collision_segment_convex_polygon<castA, castB, withMargin> },
		    { nullptr, _collision_circle_circle<castA, castB, withMargin>, _collision_circle_rectangle<castA, castB, withMargin>, _collision_circle_capsule<castA, castB, withMargin>, _collision_circle_convex_polygon<castA, castB, withMargin> },
		    { nullptr, nullptr, _collision_rectangle_rectangle<castA, castB, withMargin>, _collision_rectangle_capsule<castA, castB, withMargin>, _collision_rectangle_convex_polygon<castA, castB, withMargin> },
		    { nullptr, nullptr, nullptr, _collision_capsule_capsule<castA, castB, withMargin>, _collision_capsule_convex_polygon<castA, castB, withMargin> },
		    { nullptr, nullptr, nullptr, nullptr, _collision_convex_polygon_convex_polygon<castA, castB, withMargin> },
	} };
}

/* Both tables of one cast variant: the one source that calls this for a
 * variant instantiates its pair functions, with and without margins. */
template <bool castA, bool castB>
static constexpr SAT2DTables sat_2d_tables() {
	return SAT2DTables{ sat_2d_pair_table<castA, castB, false>(), sat_2d_pair_table<castA, castB, true>() };
}

#endif // COLLISION_SOLVER_2D_SAT_PAIRS_H
