/* Plane: the points p with normal . p = d. The signed distance normal . p - d is
 * positive over the plane, on the side the normal points to. The normal is
 * expected to be of unit length; normalize() makes it so. */
#ifndef PLANE_H
#define PLANE_H

#include "core/math/vector3.h"

class String;

struct Plane {
	Vector3 normal;
	real_t d = 0;

	void set_normal(const Vector3 &p_normal) { normal = p_normal; }
	_FORCE_INLINE_ const Vector3 &get_normal() const { return normal; }

	/* A zero normal turns the whole plane into the all-zero plane. */
	void normalize();
	Plane normalized() const;

	_FORCE_INLINE_ Vector3 center() const { return normal * d; }
	/* The point of the plane nearest the origin. */
	Vector3 get_any_point() const;
	/* A unit vector lying in the plane. */
	Vector3 get_any_perpendicular_normal() const;

	_FORCE_INLINE_ bool is_point_over(const Vector3 &p_point) const { return normal.dot(p_point) > d; }
	_FORCE_INLINE_ real_t distance_to(const Vector3 &p_point) const { return normal.dot(p_point) - d; }
	_FORCE_INLINE_ bool has_point(const Vector3 &p_point, real_t _epsilon = CMP_EPSILON) const;

	bool intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 *r_result = nullptr) const;
	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_intersection) const;
	bool intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 *r_intersection) const;

	_FORCE_INLINE_ Vector3 project(const Vector3 &p_point) const { return p_point - normal * distance_to(p_point); }

	Plane operator-() const { return Plane(-normal, -d); }
	bool is_almost_like(const Plane &p_plane) const;

	_FORCE_INLINE_ bool operator==(const Plane &p_plane) const { return normal == p_plane.normal && d == p_plane.d; }
	_FORCE_INLINE_ bool operator!=(const Plane &p_plane) const { return normal != p_plane.normal || d != p_plane.d; }

	operator String() const;

	_FORCE_INLINE_ Plane() {}
	_FORCE_INLINE_ Plane(real_t p_a, real_t p_b, real_t p_c, real_t p_d)
	    : normal(p_a, p_b, p_c), d(p_d) {}
	_FORCE_INLINE_ Plane(const Vector3 &p_normal, real_t p_d)
	    : normal(p_normal), d(p_d) {}
	/* Through a point, with the given normal. */
	_FORCE_INLINE_ Plane(const Vector3 &p_point, const Vector3 &p_normal)
	    : normal(p_normal), d(p_normal.dot(p_point)) {}
	/* Through three points: the normal is (p1 - p3) x (p1 - p2) for CLOCKWISE (the
	 * corners run clockwise seen from over the plane), the reverse otherwise. */
	_FORCE_INLINE_ Plane(const Vector3 &p_point1, const Vector3 &p_point2, const Vector3 &p_point3, ClockDirection p_dir = CLOCKWISE);
};

bool Plane::has_point(const Vector3 &p_point, real_t _epsilon) const {
	real_t dist = normal.dot(p_point) - d;
	dist = Math::abs(dist);
	return (dist <= _epsilon);
}

Plane::Plane(const Vector3 &p_point1, const Vector3 &p_point2, const Vector3 &p_point3, ClockDirection p_dir) {
	if (p_dir == CLOCKWISE)
		normal = (p_point1 - p_point3).cross(p_point1 - p_point2);
	else
		normal = (p_point1 - p_point2).cross(p_point1 - p_point3);

	normal.normalize();
	d = normal.dot(p_point1);
}

#endif // PLANE_H
