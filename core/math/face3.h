/* Face3: a triangle of three corners with no stored winding; queries that need
 * one take a ClockDirection. get_area() is twice the geometric area (the length
 * of the edge cross product), as its callers have always compared it. */
#ifndef FACE3_H
#define FACE3_H

#include "core/math/aabb.h"
#include "core/math/plane.h"
#include "core/math/transform.h"

class String;

class Face3 {
public:
	enum Side {
		SIDE_OVER,
		SIDE_UNDER,
		SIDE_SPANNING,
		SIDE_COPLANAR
	};

	Vector3 vertex[3];

	/* Cuts the triangle by a plane into at most three triangles, each flagged as
	 * over or not; returns their number, 0 on failure (reported). */
	int split_by_plane(const Plane &p_plane, Face3 r_faces[3], bool r_is_over[3]) const;

	Plane get_plane(ClockDirection p_dir = CLOCKWISE) const;
	Vector3 get_random_point_inside() const;

	Side get_side_of(const Face3 &p_face, ClockDirection p_clock_dir = CLOCKWISE) const;

	bool is_degenerate() const;
	real_t get_area() const; // twice the area

	Vector3 get_median_point() const;
	Vector3 get_closest_point_to(const Vector3 &p_point) const;

	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_intersection = nullptr) const;
	bool intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_intersection = nullptr) const;

	/* The winding seen from the origin. */
	ClockDirection get_clock_dir() const;

	void get_support(const Vector3 &p_normal, const Transform &p_transform, Vector3 *r_vertices, int *r_count, int p_max) const;
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const;

	bool intersects_aabb(const AABB &p_aabb) const;

	operator String() const;

	inline Face3() {}
	inline Face3(const Vector3 &p_v1, const Vector3 &p_v2, const Vector3 &p_v3) {
		vertex[0] = p_v1;
		vertex[1] = p_v2;
		vertex[2] = p_v3;
	}
};

#endif // FACE3_H
