/* The 2D collision shapes: the abstract Shape2DSW with its owner map, the
 * ShapeOwner2DSW interface of the objects that use shapes, and the eight kinds.
 * A shape keeps its geometry in its own space; every question about where it
 * is comes with the Matrix32 that places it. Every successful set_data stores
 * the new geometry and then configures, which tells each owner once. */
#ifndef SHAPE_2D_SW_H
#define SHAPE_2D_SW_H

#include "core/dvector.h"
#include "core/map.h"
#include "core/math/math_2d.h"
#include "core/rid.h"
#include "core/variant.h"
#include "core/vector.h"
#include "servers/physics_2d_server.h"

class Shape2DSW;

/* Vector2::dot is compiled out of line in core; the projections and supports
 * run in the narrow phase's innermost loops, so they take the same product
 * inline. */
_FORCE_INLINE_ real_t shape_dot(const Vector2 &p_a, const Vector2 &p_b) {
	return p_a.x * p_b.x + p_a.y * p_b.y;
}

/* Vector2::cross (a.x b.y - a.y b.x), inline for the same reason: the
 * contact and joint solvers take it for every impulse. */
_FORCE_INLINE_ real_t shape_cross(const Vector2 &p_a, const Vector2 &p_b) {
	return p_a.x * p_b.y - p_a.y * p_b.x;
}

/* Vector2::length and Vector2::normalized with the same arithmetic, inline,
 * for the same loops: the narrow phase normalizes nearly every axis. */
_FORCE_INLINE_ real_t shape_length(const Vector2 &p_v) {
	return Math::sqrt(p_v.x * p_v.x + p_v.y * p_v.y);
}

_FORCE_INLINE_ Vector2 shape_normalized(const Vector2 &p_v) {
	Vector2 v = p_v;
	real_t l = v.x * v.x + v.y * v.y;
	if (l != 0) {
		l = Math::sqrt(l);
		v.x /= l;
		v.y /= l;
	}
	return v;
}

class ShapeOwner2DSW {
public:
	virtual void _shape_changed() = 0;
	virtual void remove_shape(Shape2DSW *p_shape) = 0;

	virtual ~ShapeOwner2DSW() {}
};

class Shape2DSW {
	RID self;
	Rect2 aabb;
	bool configured = false;
	real_t custom_bias = 0;

	Map<ShapeOwner2DSW *, int> owners;

protected:
	void configure(const Rect2 &p_aabb);

public:
	/* The cosine above which a direction counts as facing an edge. */
	static constexpr double SUPPORT_EDGE_THRESHOLD = 0.99998;
	/* The range an empty shape projects to: below nothing and above nothing,
	 * so it separates from every other range. */
	static constexpr real_t EMPTY_RANGE_MIN = 1e20;
	static constexpr real_t EMPTY_RANGE_MAX = -1e20;
	/* The range a line projects to: it has no extent of its own. */
	static constexpr double LINE_RANGE = 1e10;
	/* The empty range a projection starts from. */
	static constexpr double PROJECTION_START = 1e20;

	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }
	_FORCE_INLINE_ Rect2 get_aabb() const { return aabb; }
	_FORCE_INLINE_ bool is_configured() const { return configured; }
	_FORCE_INLINE_ void set_custom_bias(real_t p_bias) { custom_bias = p_bias; }
	_FORCE_INLINE_ real_t get_custom_bias() const { return custom_bias; }

	virtual Physics2DServer::ShapeType get_type() const = 0;
	virtual bool is_concave() const { return false; }
	virtual bool contains_point(const Vector2 &p_point) const = 0;
	virtual void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const = 0;
	virtual void project_range_castv(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const = 0;
	/* The first of the supports; (0, 0) for a kind that has none. */
	Vector2 get_support(const Vector2 &p_normal) const;
	/* One point, or the two ends of an edge facing the direction; r_supports
	 * has room for two. r_amount is 0 when the shape has no point to give. */
	virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const = 0;
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const = 0;
	virtual real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const = 0;
	virtual void set_data(const Variant &p_data) = 0;
	virtual Variant get_data() const = 0;

	void add_owner(ShapeOwner2DSW *p_owner);
	void remove_owner(ShapeOwner2DSW *p_owner);
	bool is_owner(ShapeOwner2DSW *p_owner) const;
	const Map<ShapeOwner2DSW *, int> &get_owners() const;

	Shape2DSW() {}
	virtual ~Shape2DSW();
};

/* Every convex kind's projections: the virtual slots forward to the kind's
 * non-virtual project_range, and its cast is the union of the ranges at the
 * transform and at the transform moved by the cast. */
#define DEFAULT_PROJECT_RANGE_CAST                                                                                                                               \
	virtual void project_range_castv(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { \
		project_range_cast(p_cast, p_normal, p_transform, r_min, r_max);                                                                                         \
	}                                                                                                                                                            \
	_FORCE_INLINE_ void project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {    \
		real_t mina, maxa;                                                                                                                                       \
		real_t minb, maxb;                                                                                                                                       \
		Matrix32 ofsb = p_transform;                                                                                                                             \
		ofsb.elements[2] += p_cast;                                                                                                                              \
		project_range(p_normal, p_transform, mina, maxa);                                                                                                        \
		project_range(p_normal, ofsb, minb, maxb);                                                                                                               \
		r_min = MIN(mina, minb);                                                                                                                                 \
		r_max = MAX(maxa, maxb);                                                                                                                                 \
	}

/* The solid half plane normal·p < d; the normal is used as given. */
class LineShape2DSW : public Shape2DSW {
	Vector2 normal;
	real_t d = 0;

public:
	_FORCE_INLINE_ Vector2 get_normal() const { return normal; }
	_FORCE_INLINE_ real_t get_d() const { return d; }

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_LINE; }

	void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	void project_range_castv(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range_cast(p_cast, p_normal, p_transform, r_min, r_max); }
	_FORCE_INLINE_ void project_range(const Vector2 &, const Matrix32 &, real_t &r_min, real_t &r_max) const {
		r_min = -LINE_RANGE;
		r_max = LINE_RANGE;
	}
	_FORCE_INLINE_ void project_range_cast(const Vector2 &, const Vector2 &, const Matrix32 &, real_t &r_min, real_t &r_max) const {
		r_min = -LINE_RANGE;
		r_max = LINE_RANGE;
	}

	bool contains_point(const Vector2 &p_point) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

/* A ray from the local origin along +y; found only through the ray solver. */
class RayShape2DSW : public Shape2DSW {
	real_t length = 0;

public:
	_FORCE_INLINE_ real_t get_length() const { return length; }

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_RAY; }

	void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		r_max = shape_dot(p_normal, p_transform.get_origin());
		r_min = shape_dot(p_normal, p_transform.xform(Vector2(0, length)));
		if (r_max < r_min) {
			SWAP(r_max, r_min);
		}
	}
	DEFAULT_PROJECT_RANGE_CAST

	bool contains_point(const Vector2 &) const override { return false; }
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &, const Vector2 &, Vector2 &, Vector2 &) const override { return false; }
	real_t get_moment_of_inertia(real_t, const Vector2 &) const override { return 0; }
	void set_data(const Variant &p_data) override;
	Variant get_data() const override { return length; }
};

class SegmentShape2DSW : public Shape2DSW {
	Vector2 a;
	Vector2 b;
	Vector2 n; // (b - a) turned to (y, -x), normalized

public:
	_FORCE_INLINE_ const Vector2 &get_a() const { return a; }
	_FORCE_INLINE_ const Vector2 &get_b() const { return b; }
	_FORCE_INLINE_ const Vector2 &get_normal() const { return n; }

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_SEGMENT; }

	void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		r_max = shape_dot(p_normal, p_transform.xform(a));
		r_min = shape_dot(p_normal, p_transform.xform(b));
		if (r_max < r_min) {
			SWAP(r_max, r_min);
		}
	}
	DEFAULT_PROJECT_RANGE_CAST

	bool contains_point(const Vector2 &) const override { return false; }
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;

	SegmentShape2DSW() {}
	/* An unconfigured segment with its geometry in place: the sub-shapes that a
	 * concave shape hands out while it culls. */
	SegmentShape2DSW(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_n)
	    : a(p_a), b(p_b), n(p_n) {}
};

class CircleShape2DSW : public Shape2DSW {
	real_t radius = 0;

public:
	_FORCE_INLINE_ real_t get_radius() const { return radius; }

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CIRCLE; }

	void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		// The axis taken into local space without normalizing gives the scale.
		real_t d = shape_dot(p_normal, p_transform.get_origin());
		Vector2 local_axis(shape_dot(p_normal, p_transform.elements[0]), shape_dot(p_normal, p_transform.elements[1]));
		real_t scale = shape_length(local_axis);
		r_min = d - radius * scale;
		r_max = d + radius * scale;
	}
	DEFAULT_PROJECT_RANGE_CAST

	bool contains_point(const Vector2 &p_point) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override { return radius; }
};

class RectangleShape2DSW : public Shape2DSW {
	Vector2 half_extents;

public:
	_FORCE_INLINE_ const Vector2 &get_half_extents() const { return half_extents; }

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_RECTANGLE; }

	void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		real_t mx = -PROJECTION_START;
		real_t mn = PROJECTION_START;
		for (int i = 0; i < 4; i++) {
			Vector2 corner((i & 1) ? half_extents.x : -half_extents.x, (i >> 1) ? half_extents.y : -half_extents.y);
			real_t d = shape_dot(p_normal, p_transform.xform(corner));
			if (d > mx) {
				mx = d;
			}
			if (d < mn) {
				mn = d;
			}
		}
		r_min = mn;
		r_max = mx;
	}
	DEFAULT_PROJECT_RANGE_CAST

	bool contains_point(const Vector2 &p_point) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override { return half_extents; }
};

/* The points within radius of the segment from (0, -height/2) to (0, height/2). */
class CapsuleShape2DSW : public Shape2DSW {
	real_t radius = 0;
	real_t height = 0;

public:
	_FORCE_INLINE_ real_t get_radius() const { return radius; }
	_FORCE_INLINE_ real_t get_height() const { return height; }

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CAPSULE; }

	void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		Vector2 n = shape_normalized(p_transform.basis_xform_inv(p_normal));
		Vector2 s = n * radius;
		if (n.y > 0) {
			s += Vector2(0, height * 0.5);
		} else {
			s -= Vector2(0, height * 0.5);
		}
		r_max = shape_dot(p_normal, p_transform.xform(s));
		r_min = shape_dot(p_normal, p_transform.xform(-s));
		if (r_max < r_min) {
			SWAP(r_max, r_min);
		}
	}
	DEFAULT_PROJECT_RANGE_CAST

	bool contains_point(const Vector2 &p_point) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

/* A convex polygon: a vertex and the normal of the edge to the next vertex
 * per point. A rejected set_data leaves it without points (and with its old
 * box): it then projects to the empty range, gives no support, contains and
 * crosses nothing and has no inertia, so it touches nothing. */
class ConvexPolygonShape2DSW : public Shape2DSW {
public:
	struct Point {
		Vector2 pos;
		Vector2 normal; // of the edge from this vertex to the next
	};

private:
	Point *points = nullptr;
	int point_count = 0;
	// The points go round the polygon once, each corner turning the same
	// way (a straight corner turns either way): along any axis their
	// projections fall from the greatest to the least and rise again.
	bool goes_round_once = false;

	void _clear_points();
	void _check_goes_round_once();

public:
	_FORCE_INLINE_ int get_point_count() const { return point_count; }
	_FORCE_INLINE_ bool does_go_round_once() const { return goes_round_once; }
	_FORCE_INLINE_ const Vector2 &get_point(int p_idx) const { return points[p_idx].pos; }
	_FORCE_INLINE_ const Vector2 &get_segment_normal(int p_idx) const { return points[p_idx].normal; }
	_FORCE_INLINE_ Vector2 get_xformed_segment_normal(const Matrix32 &p_xform, int p_idx) const {
		Vector2 a = points[p_idx].pos;
		p_idx++;
		Vector2 b = points[p_idx == point_count ? 0 : p_idx].pos;
		return (p_xform.xform(b) - p_xform.xform(a)).normalized().tangent();
	}

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CONVEX_POLYGON; }

	void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		if (unlikely(point_count == 0)) {
			r_min = EMPTY_RANGE_MIN;
			r_max = EMPTY_RANGE_MAX;
			return;
		}
		// Kept in locals: the outputs could alias the points.
		real_t mn = shape_dot(p_normal, p_transform.xform(points[0].pos));
		real_t mx = mn;
		for (int i = 1; i < point_count; i++) {
			real_t d = shape_dot(p_normal, p_transform.xform(points[i].pos));
			if (d > mx) {
				mx = d;
			}
			if (d < mn) {
				mn = d;
			}
		}
		r_min = mn;
		r_max = mx;
	}
	DEFAULT_PROJECT_RANGE_CAST

	bool contains_point(const Vector2 &p_point) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;

	ConvexPolygonShape2DSW() {}
	~ConvexPolygonShape2DSW() override;
	ConvexPolygonShape2DSW(const ConvexPolygonShape2DSW &) = delete;
	ConvexPolygonShape2DSW &operator=(const ConvexPolygonShape2DSW &) = delete;
};

/* A shape that is handed to the narrow phase one convex sub-shape at a time:
 * cull calls the callback with every convex sub-shape whose box overlaps the
 * given box. The sub-shape lives only during its call. */
class ConcaveShape2DSW : public Shape2DSW {
public:
	typedef void (*Callback)(void *p_userdata, Shape2DSW *p_convex);

	bool is_concave() const override { return true; }
	virtual void cull(const Rect2 &p_local_aabb, Callback p_callback, void *p_userdata) const = 0;
};

/* An unordered set of segments over shared end points, with a flat
 * bounding-volume hierarchy in pre-order (node 0 the root, each left subtree
 * before its right one) that cull and intersect_segment walk depth first
 * with a small fixed stack on the call stack (bvh_depth bounds its use),
 * allocating nothing. It is never a separating-axis shape: its cast
 * projection is the empty range. */
class ConcavePolygonShape2DSW : public ConcaveShape2DSW {
public:
	struct Segment {
		int points[2];
	};

	/* An inner node links its two children; a leaf has left -1 and right the
	 * index of its segment, and the segment's own box. */
	struct BVH {
		Rect2 aabb;
		int left = 0;
		int right = 0;
	};

	/* The median split halves the count at every level, so a tree over fewer
	 * than 2^31 segments is at most this deep (the root at level 1). */
	static constexpr int MAX_BVH_DEPTH = 33;

private:
	Vector<Segment> segments;
	Vector<Vector2> points;
	Vector<BVH> bvh;
	int bvh_depth = 1;

	/* Adds the subtree over the records to r_nodes in pre-order; its root's index. */
	int _generate_bvh(BVH *p_bvh, int p_len, int p_depth, BVH *r_nodes, int &r_count);

public:
	_FORCE_INLINE_ int get_segment_count() const { return segments.size(); }
	_FORCE_INLINE_ int get_point_count() const { return points.size(); }
	_FORCE_INLINE_ const Vector<Segment> &get_segments() const { return segments; }
	_FORCE_INLINE_ const Vector<Vector2> &get_points() const { return points; }
	_FORCE_INLINE_ const Vector<BVH> &get_bvh() const { return bvh; }
	_FORCE_INLINE_ int get_bvh_depth() const { return bvh_depth; }

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CONCAVE_POLYGON; }

	void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	void project_range_castv(const Vector2 &, const Vector2 &, const Matrix32 &, real_t &r_min, real_t &r_max) const override {
		r_min = EMPTY_RANGE_MIN;
		r_max = EMPTY_RANGE_MAX;
	}
	bool contains_point(const Vector2 &) const override { return false; }
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t, const Vector2 &) const override { return 0; }
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;

	void cull(const Rect2 &p_local_aabb, Callback p_callback, void *p_userdata) const override;
	/* No caller projects a concave shape: the range is left as the caller
	 * set it. */
	virtual void project_range(const Vector2 &, const Matrix32 &, real_t &, real_t &) const {}
};

#undef DEFAULT_PROJECT_RANGE_CAST

#endif // SHAPE_2D_SW_H
