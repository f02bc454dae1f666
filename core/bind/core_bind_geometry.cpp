/* The geometry singleton: the routines of Geometry with their results as
 * script values. */
#include "core/bind/core_bind_geometry.h"

#include "core/math/real_to_int.h"
#include "core/math/triangulate.h"
#include "core/object_type_db.h"

/* -------------------------------------------------------------- _Geometry */

_Geometry *_Geometry::singleton = nullptr;

// The planes keep their order, with each one becoming a script value at the same index. The array
// is sized up front, and no planes give an empty array.
static Array _planes_to_array(const DVector<Plane> &p_planes) {
	Array ret;
	ret.resize(p_planes.size());
	DVector<Plane>::Read r = p_planes.read();
	for (int i = 0; i < p_planes.size(); i++)
		ret[i] = r[i];
	return ret;
}

// On a hit the result is always two entries, the point at index 0 and the normal at index 1. On a
// miss the point and normal are not looked at, so callers may pass them on whatever the test left
// in them.
static DVector<Vector3> _hit_and_normal(bool p_hit, const Vector3 &p_res, const Vector3 &p_norm) {
	DVector<Vector3> r;
	if (!p_hit)
		return r;
	r.resize(2);
	r.set(0, p_res);
	r.set(1, p_norm);
	return r;
}

Array _Geometry::build_box_planes(const Vector3 &p_extents) {
	return _planes_to_array(Geometry::build_box_planes(p_extents));
}

Array _Geometry::build_cylinder_planes(float p_radius, float p_height, int p_sides, int p_axis) {
	ERR_FAIL_INDEX_V(p_axis, 3, Array()); // X, Y or Z: the axis indexes a vector
	return _planes_to_array(Geometry::build_cylinder_planes(p_radius, p_height, p_sides, Vector3::Axis(p_axis)));
}

Array _Geometry::build_capsule_planes(float p_radius, float p_height, int p_sides, int p_lats, int p_axis) {
	// Only 0, 1 and 2 pass; -1 or 3 prints an error and returns an empty array before the number
	// is cast to an axis.
	ERR_FAIL_INDEX_V(p_axis, 3, Array());
	return _planes_to_array(Geometry::build_capsule_planes(p_radius, p_height, p_sides, p_lats, Vector3::Axis(p_axis)));
}

real_t _Geometry::segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos, real_t p_circle_radius) {
	// The number goes back unchanged, with -1 as the miss, so callers test for a negative result
	// before using it as a position along the segment.
	return Geometry::segment_intersects_circle(p_from, p_to, p_circle_pos, p_circle_radius);
}

Variant _Geometry::segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b) {
	Vector2 result;
	// The intersection point is meaningful only when the test returns true. Nil stands for a miss
	// because a zero vector would be a valid point.
	if (Geometry::segment_intersects_segment_2d(p_from_a, p_to_a, p_from_b, p_to_b, &result))
		return result;
	return Variant();
}

DVector<Vector2> _Geometry::get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2) {
	Vector2 r1, r2;
	// The arguments go on in the order p1, q1, p2, q2, while the 3D method below takes p1, p2, q1,
	// q2. The two orders must not be made alike on one side only, or the segments would be built
	// from the wrong ends.
	Geometry::get_closest_points_between_segments_2d(p1, q1, p2, q2, r1, r2);
	DVector<Vector2> r;
	r.resize(2);
	r.set(0, r1);
	r.set(1, r2);
	return r;
}

DVector<Vector3> _Geometry::get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2) {
	Vector3 r1, r2;
	Geometry::get_closest_points_between_segments(p1, p2, q1, q2, r1, r2);
	// Both points are returned whether or not the segments touch, so this array always has two
	// entries, r1 first, and needs no test for a miss.
	DVector<Vector3> r;
	r.resize(2);
	r.set(0, r1);
	r.set(1, r2);
	return r;
}

Vector3 _Geometry::get_closest_point_to_segment(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b) {
	// The routine takes a segment as an array of two points, so the two script arguments are
	// packed into one, p_a first.
	Vector3 s[2] = { p_a, p_b };
	return Geometry::get_closest_point_to_segment(p_point, s);
}

int _Geometry::get_uv84_normal_bit(const Vector3 &p_vector) {
	return Geometry::get_uv84_normal_bit(p_vector);
}

Variant _Geometry::ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2) {
	Vector3 res;
	// The point is filled in through the pointer and is used only on a hit; a miss falls through
	// to Nil, as in segment_intersects_triangle.
	if (Geometry::ray_intersects_triangle(p_from, p_dir, p_v0, p_v1, p_v2, &res))
		return res;
	return Variant();
}

Variant _Geometry::segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2) {
	Vector3 res;
	if (Geometry::segment_intersects_triangle(p_from, p_to, p_v0, p_v1, p_v2, &res))
		return res;
	return Variant();
}

bool _Geometry::point_is_inside_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) const {
	// The point to test comes first and the three corners follow.
	return Geometry::is_point_in_triangle(s, a, b, c);
}

DVector<Vector3> _Geometry::segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius) {
	Vector3 res, norm;
	// The hit flag is kept beside the two outputs so that _hit_and_normal alone decides the shape
	// of the result; the cylinder and convex tests do the same.
	bool hit = Geometry::segment_intersects_sphere(p_from, p_to, p_sphere_pos, p_sphere_radius, &res, &norm);
	return _hit_and_normal(hit, res, norm);
}

DVector<Vector3> _Geometry::segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, float p_height, float p_radius) {
	Vector3 res, norm;
	bool hit = Geometry::segment_intersects_cylinder(p_from, p_to, p_height, p_radius, &res, &norm);
	return _hit_and_normal(hit, res, norm);
}

DVector<Vector3> _Geometry::segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Vector<Plane> &p_planes) {
	Vector3 res, norm;
	// The routine takes a bare pointer and a count, so the size must be that of the same vector,
	// which outlives the call as the caller's argument.
	bool hit = Geometry::segment_intersects_convex(p_from, p_to, p_planes.ptr(), p_planes.size(), &res, &norm);
	return _hit_and_normal(hit, res, norm);
}

Vector<int> _Geometry::triangulate_polygon(const Vector<Vector2> &p_polygon) {
	Vector<int> triangles;
	String why;
	// On failure the reason is printed and a new empty list is returned, not triangles, which
	// might already hold part of a result. Scripts therefore see either a full triangulation or
	// nothing.
	if (!Triangulate::triangulate_simple(p_polygon, triangles, &why)) {
		ERR_PRINT(why);
		return Vector<int>();
	}
	return triangles;
}

Dictionary _Geometry::make_atlas(const Vector<Size2> &p_rects) {
	Vector<Point2i> rects;
	rects.resize(p_rects.size());
	// The packer works on whole numbers, so fractions are lost: a rectangle of 10.9 by 4.2 is
	// packed as 10 by 4. Callers who need the full area round up beforehand.
	for (int i = 0; i < p_rects.size(); i++)
		rects[i] = Point2i(real_to_int32_wrap(p_rects[i].x), real_to_int32_wrap(p_rects[i].y));

	Vector<Point2i> result;
	Point2i size;
	Geometry::make_atlas(rects, result, size);

	// The positions come back as whole numbers and are turned into Vector2 for the script, in the
	// order the packer gave them.
	Vector<Vector2> points;
	points.resize(result.size());
	for (int i = 0; i < result.size(); i++)
		points[i] = Vector2(result[i].x, result[i].y);

	Dictionary ret;
	// The key names are what scripts look up: "points" for the positions and "size" for the whole
	// atlas. Renaming either breaks them.
	ret["points"] = points;
	ret["size"] = Size2(size.x, size.y);
	return ret;
}

void _Geometry::_bind_methods() {
	ObjectTypeDB::bind_method("build_box_planes", &_Geometry::build_box_planes);
	// The trailing AXIS_Z is the script default for p_axis and repeats the one in the header; the
	// two are separate and have to be changed together.
	ObjectTypeDB::bind_method("build_cylinder_planes", &_Geometry::build_cylinder_planes, Vector3::AXIS_Z);
	ObjectTypeDB::bind_method("build_capsule_planes", &_Geometry::build_capsule_planes, Vector3::AXIS_Z);
	ObjectTypeDB::bind_method("segment_intersects_circle", &_Geometry::segment_intersects_circle);
	ObjectTypeDB::bind_method("segment_intersects_segment_2d", &_Geometry::segment_intersects_segment_2d);
	ObjectTypeDB::bind_method("get_closest_points_between_segments_2d", &_Geometry::get_closest_points_between_segments_2d);
	ObjectTypeDB::bind_method("get_closest_points_between_segments", &_Geometry::get_closest_points_between_segments);
	ObjectTypeDB::bind_method("get_closest_point_to_segment", &_Geometry::get_closest_point_to_segment);
	ObjectTypeDB::bind_method("get_uv84_normal_bit", &_Geometry::get_uv84_normal_bit);
	ObjectTypeDB::bind_method("ray_intersects_triangle", &_Geometry::ray_intersects_triangle);
	ObjectTypeDB::bind_method("segment_intersects_triangle", &_Geometry::segment_intersects_triangle);
	ObjectTypeDB::bind_method("segment_intersects_sphere", &_Geometry::segment_intersects_sphere);
	ObjectTypeDB::bind_method("segment_intersects_cylinder", &_Geometry::segment_intersects_cylinder);
	ObjectTypeDB::bind_method("segment_intersects_convex", &_Geometry::segment_intersects_convex);
	ObjectTypeDB::bind_method("point_is_inside_triangle", &_Geometry::point_is_inside_triangle);
	ObjectTypeDB::bind_method("triangulate_polygon", &_Geometry::triangulate_polygon);
	ObjectTypeDB::bind_method("make_atlas", &_Geometry::make_atlas);
}

_Geometry::_Geometry() {
	// get_singleton() returns null until an object has been constructed, and after that the one
	// constructed last.
	singleton = this;
}
