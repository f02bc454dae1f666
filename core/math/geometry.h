/* Geometry: static queries between segments, rays, triangles and spheres, the
 * 2D convex hull, the plane sets of simple solids and the convex mesh record
 * built from them, voxel shells and object separation of triangle soups, and
 * atlas packing. No instances and no state. Plane sets face outward: a solid
 * is the set of points over none of its planes. */
#ifndef GEOMETRY_H
#define GEOMETRY_H

#include "core/dvector.h"
#include "core/math/face3.h"
#include "core/math/math_2d.h"
#include "core/math/plane.h"
#include "core/math/vector3.h"
#include "core/vector.h"

class Geometry {
	Geometry();

public:
	/* Splits a polygon into convex parts in its own coordinates. None is
	 * installed by default; callers add no parts while it is null. */
	static Vector<Vector<Vector2>> (*_decompose_func)(const Vector<Vector2> &p_polygon);

	/* The polygon mesh of a convex solid. Face corners run clockwise seen from
	 * outside (the side each face's plane normal points to); each edge is
	 * listed once, starting at the corner it starts from in the first face
	 * that brought it. */
	struct MeshData {
		struct Face {
			Plane plane;
			Vector<int> indices;
		};

		Vector<Face> faces;

		struct Edge {
			int a, b;
		};

		Vector<Edge> edges;

		Vector<Vector3> vertices;

		/* Keeps only the corners that faces or edges use, renumbered in order of
		 * first use. */
		void optimize_vertices();
	};

	/* The point of the segment p_segment[0] to p_segment[1] nearest p_point. */
	static Vector2 get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 *p_segment);

	/* Whether the segments cross; an end of b exactly on a's line counts as lying
	 * on its left side. Inline: path finding calls it once per edge for every
	 * pair of points. */
	static bool segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b, Vector2 *r_result) {
		// In a frame where segment a runs from (0, 0) to (1, 0).
		Vector2 B = p_to_a - p_from_a;
		Vector2 C = p_from_b - p_from_a;
		Vector2 D = p_to_b - p_from_a;

		real_t ABlen = B.dot(B);
		if (ABlen <= 0)
			return false;
		Vector2 Bn = B / ABlen;
		C = Vector2(C.x * Bn.x + C.y * Bn.y, C.y * Bn.x - C.x * Bn.y);
		D = Vector2(D.x * Bn.x + D.y * Bn.y, D.y * Bn.x - D.x * Bn.y);

		if ((C.y < 0 && D.y < 0) || (C.y >= 0 && D.y >= 0))
			return false; // both ends on one side

		real_t ABpos = D.x + (C.x - D.x) * D.y / (D.y - C.y);

		if (ABpos < 0 || ABpos > 1.0)
			return false;

		if (r_result)
			*r_result = p_from_a + B * ABpos;

		return true;
	}

	/* The entry point and outward normal; a segment starting inside does not hit. */
	static bool segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius, Vector3 *r_res = nullptr, Vector3 *r_norm = nullptr);

	/* The point of segment s1-s2 nearest the point; s1 for a segment shorter
	 * than 1e-10. */
	static Vector3 get_closest_point_to_segment(const Vector3 &p_point, const Vector3 *p_segment);

	/* The closest approach of the two lines (no tolerance for parallel or
	 * degenerate segments), each parameter then clamped to its segment. */
	static void get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2, Vector3 &c1, Vector3 &c2);

	/* The closest points c1 on p1-q1 and c2 on p2-q2, 1e-5 the tolerance of a
	 * degenerate segment; returns their distance. */
	static real_t get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2, Vector2 &c1, Vector2 &c2);

	/* The direction code of a normal: 24 straight up, 25 straight down, else
	 * 8 longitudes for each of the 3 latitude bands (0 to 23). */
	static int get_uv84_normal_bit(const Vector3 &p_vector);

	/* Whether s lies strictly inside triangle a, b, c (either winding). */
	static bool is_point_in_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c);

	/* The smaller root of the segment's crossing with the circle, in 0 to 1, or -1. */
	static real_t segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos, real_t p_circle_radius);

	/* The entry point and normal of a segment into the cylinder centred on the
	 * origin along Z, from -height/2 to height/2. */
	static bool segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, real_t p_height, real_t p_radius, Vector3 *r_res = nullptr, Vector3 *r_norm = nullptr);

	/* The entry point and the entry plane's normal of a segment into the convex
	 * solid bounded by the planes (normals outward). */
	static bool segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Plane *p_planes, int p_plane_count, Vector3 *p_res, Vector3 *p_norm);

	/* The six planes of the box with these half extents, centred on the origin. */
	static DVector<Plane> build_box_planes(const Vector3 &p_extents);
	/* p_sides planes around the axis, then the two caps. */
	static DVector<Plane> build_cylinder_planes(real_t p_radius, real_t p_height, int p_sides, Vector3::Axis p_axis = Vector3::AXIS_Z);
	/* Per longitude its side plane, then a ring pair per latitude (the last
	 * ring repeats the end planes). */
	static DVector<Plane> build_sphere_planes(real_t p_radius, int p_lats, int p_lons, Vector3::Axis p_axis = Vector3::AXIS_Z);
	static DVector<Plane> build_capsule_planes(real_t p_radius, real_t p_height, int p_sides, int p_lats, Vector3::Axis p_axis = Vector3::AXIS_Z);

	/* Each plane's face: a square of half-size 1024 in it, clipped by every
	 * other plane. Planes that bound nothing give no face; a solid reaching
	 * beyond the square is cut open there. */
	static MeshData build_convex_mesh(const DVector<Plane> &p_planes);

	/* Andrew's monotone chain: counter-clockwise with y up, starting at the
	 * smallest point and ending with it again; collinear points are dropped. */
	static Vector<Vector2> convex_hull_2d(Vector<Vector2> p_points);

	/* A closed, coarse shell around the faces: they are rasterized into at
	 * most 20 cells of about one unit per axis, and the faces of the cells
	 * that cannot be reached from outside are emitted where they border
	 * reachable ones (or the grid's edge), wound clockwise seen from outside.
	 * r_error, when given, receives the length of the cell size. */
	static DVector<Face3> wrap_geometry(DVector<Face3> p_array, real_t *r_error = nullptr);

	/* The closed, connected objects of a triangle soup: faces sharing an edge
	 * run the other way are joined; a group of joined faces whose every edge
	 * is shared is one object. Faces with an open edge are left out. */
	static DVector<DVector<Face3>> separate_objects(DVector<Face3> p_array);

	/* Shelf packing of rectangle sizes into an atlas: one position per
	 * rectangle in input order, and the atlas's exact extent. Every
	 * power-of-two width up to 4096 is tried; the layout whose extent,
	 * rounded up to powers of two, is nearest a square wins. Input that allows
	 * no layout is reported and leaves both outputs untouched. */
	static void make_atlas(const Vector<Point2i> &p_rects, Vector<Point2i> &r_result, Point2i &r_size);

	/* Moller-Trumbore from either side of the triangle; a hit must lie more than
	 * 1e-5 ahead of the start. */
	static inline bool ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, Vector3 *r_res = nullptr) {
		real_t t;
		if (!_triangle_hit(p_from, p_dir, p_v0, p_v1, p_v2, t))
			return false;
		if (t > CMP_EPSILON) { // behind the start, or at it, does not count
			if (r_res)
				*r_res = p_from + p_dir * t;
			return true;
		}
		return false;
	}

	/* The same test along to - from, accepting hits up to the end point itself. */
	static inline bool segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, Vector3 *r_res = nullptr) {
		Vector3 rel = p_to - p_from;
		real_t t;
		if (!_triangle_hit(p_from, rel, p_v0, p_v1, p_v2, t))
			return false;
		if (t > CMP_EPSILON && t <= 1.0) {
			if (r_res)
				*r_res = p_from + rel * t;
			return true;
		}
		return false;
	}

private:
	/* The shared core: false when the line misses; otherwise t along p_dir. */
	static _FORCE_INLINE_ bool _triangle_hit(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, real_t &r_t) {
		Vector3 e1 = p_v1 - p_v0;
		Vector3 e2 = p_v2 - p_v0;
		Vector3 h = p_dir.cross(e2);
		real_t a = e1.dot(h);
		if (a > -CMP_EPSILON && a < CMP_EPSILON) // parallel
			return false;

		real_t f = 1.0f / a;

		Vector3 s = p_from - p_v0;
		real_t u = f * s.dot(h);
		if (u < 0.0f || u > 1.0f)
			return false;

		Vector3 q = s.cross(e1);
		real_t v = f * p_dir.dot(q);
		if (v < 0.0f || u + v > 1.0f)
			return false;

		r_t = f * e2.dot(q);
		return true;
	}
};

#endif // GEOMETRY_H
