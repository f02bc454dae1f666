/* Plane normalization and the plane, ray and segment intersections. The
 * tolerances are doubles: the float quantities widen before the comparison. */
#include "core/math/plane.h"
#include "core/ustring.h"

// A plane is the set of points x where normal.dot(x) equals d, and the queries solve that equation
// using normal and d as stored. Normalize first where unit length matters, as in get_any_point().
// The intersection tests write their optional result only when they return true.
void Plane::normalize() {
	real_t l = normal.length();
	if (l == 0) {
		*this = Plane(0, 0, 0, 0);
		return;
	}
	normal /= l;
	// Scaling d too keeps the same points: normal (0, 2, 0) with d 4 becomes (0, 1, 0) with d 2.
	d /= l;
}

Plane Plane::normalized() const {
	Plane p = *this;
	p.normalize();
	return p;
}

Vector3 Plane::get_any_point() const {
	return get_normal() * d;
}

Vector3 Plane::get_any_perpendicular_normal() const {
	static const Vector3 p1 = Vector3(1, 0, 0);
	static const Vector3 p2 = Vector3(0, 1, 0);
	Vector3 p;

	if (Math::abs(normal.dot(p1)) > 0.99) // too close to the normal: take another
		p = p2;
	else
		p = p1;

	// Removes the part along the normal, which needs unit length to leave a perpendicular vector.
	p -= normal * normal.dot(p);
	p.normalize();
	return p;
}

bool Plane::intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 *r_result) const {
	const Plane &p_plane0 = *this;
	Vector3 normal0 = p_plane0.normal;
	Vector3 normal1 = p_plane1.normal;
	Vector3 normal2 = p_plane2.normal;

	// Near zero when the normals are linearly dependent, so no single common point exists.
	real_t denom = normal0.cross(normal1).dot(normal2);

	if (Math::abs(denom) <= CMP_EPSILON)
		return false;

	if (r_result) {
		*r_result = ((normal1.cross(normal2) * p_plane0.d) +
		                    (normal2.cross(normal0) * p_plane1.d) +
		                    (normal0.cross(normal1) * p_plane2.d)) *
		        ((real_t)1.0 / denom);
	}
	return true;
}

bool Plane::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_intersection) const {
	Vector3 segment = p_dir;
	real_t den = normal.dot(segment);

	if (Math::abs(den) <= CMP_EPSILON)
		return false; // parallel

	// Hits ahead give a negative dist: from y = 5 along -y to plane y = 2, it is 3 / -1 = -3.
	real_t dist = (normal.dot(p_from) - d) / den;

	if (dist > CMP_EPSILON) // the plane lies behind the start
		return false;

	if (r_intersection)
		*r_intersection = p_from - segment * dist;
	return true;
}

bool Plane::intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 *r_intersection) const {
	// Pointing from end to begin makes dist run from 0 at p_begin to 1 at p_end.
	Vector3 segment = p_begin - p_end;
	real_t den = normal.dot(segment);

	if (Math::abs(den) <= CMP_EPSILON)
		return false; // parallel

	real_t dist = (normal.dot(p_begin) - d) / den;

	if (dist < -CMP_EPSILON || dist > (1.0 + CMP_EPSILON))
		return false;

	if (r_intersection)
		*r_intersection = p_begin - segment * dist;
	return true;
}

bool Plane::is_almost_like(const Plane &p_plane) const {
	// Opposite normals fail even when both planes hold the same points.
	return (normal.dot(p_plane.normal) > 0.999 && Math::abs(d - p_plane.d) < 0.0001);
}

Plane::operator String() const {
	return String(normal) + ", " + rtos(d);
}
