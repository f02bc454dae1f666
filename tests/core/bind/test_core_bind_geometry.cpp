// The script-facing geometry through its bound methods: the result forms (Nil
// for a miss, an empty Vector3Array, -1 for the circle), argument orders, the
// default axis, triangulation failure and the atlas's truncated sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/bind/core_bind.h"
#include "tests/core/bind/bind_helpers.h"
#include "tests/support/report_capture.h"

namespace {

Variant geo(const char *p_method, const std::vector<Variant> &p_args) {
	return call_bound(_Geometry::get_singleton(), p_method, p_args);
}

bool near(const Vector3 &p_a, const Vector3 &p_b) {
	return p_a.distance_to(p_b) < 1e-4;
}

bool near(const Vector2 &p_a, const Vector2 &p_b) {
	return p_a.distance_to(p_b) < 1e-4;
}

bool same(const Array &p_a, const Array &p_b) {
	if (p_a.size() != p_b.size())
		return false;
	for (int i = 0; i < p_a.size(); i++)
		if (p_a[i] != p_b[i])
			return false;
	return true;
}

Vector2Array v2s(std::initializer_list<Vector2> p_points) {
	Vector2Array a;
	for (const Vector2 &p : p_points)
		a.push_back(p);
	return a;
}

} // namespace

TEST(CoreBindGeometry, HitsAndMisses) {
	// segment_intersects_circle: the smaller root, or -1.
	EXPECT_FLOAT_EQ(float(geo("segment_intersects_circle", { Vector2(-2, 0), Vector2(2, 0), Vector2(0, 0), 1 })), 0.25f);
	EXPECT_EQ(float(geo("segment_intersects_circle", { Vector2(-3, 0), Vector2(-2, 0), Vector2(0, 0), 1 })), -1.0f);
	EXPECT_EQ(float(geo("segment_intersects_circle", { Vector2(0, 0), Vector2(2, 0), Vector2(0, 0), 1 })), -1.0f); // starts inside
	EXPECT_EQ(float(geo("segment_intersects_circle", { Vector2(0, 0), Vector2(0, 0), Vector2(0, 0), 1 })), -1.0f); // no length

	// segment_intersects_segment_2d: the crossing, or Nil for parallel ones.
	EXPECT_EQ(geo("segment_intersects_segment_2d", { Vector2(-1, 0), Vector2(1, 0), Vector2(0, -1), Vector2(0, 1) }), Variant(Vector2(0, 0)));
	EXPECT_EQ(geo("segment_intersects_segment_2d", { Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1) }).get_type(), Variant::NIL);

	// Triangles: a point, or Nil.
	const Vector3 a(-1, -1, 0), b(1, -1, 0), c(0, 1, 0);
	EXPECT_EQ(geo("ray_intersects_triangle", { Vector3(0, 0, 5), Vector3(0, 0, -1), a, b, c }), Variant(Vector3(0, 0, 0)));
	EXPECT_EQ(geo("ray_intersects_triangle", { Vector3(0, 0, 5), Vector3(0, 0, 1), a, b, c }).get_type(), Variant::NIL);
	EXPECT_EQ(geo("segment_intersects_triangle", { Vector3(0, 0, 5), Vector3(0, 0, -5), a, b, c }), Variant(Vector3(0, 0, 0)));
	EXPECT_EQ(geo("segment_intersects_triangle", { Vector3(0, 0, 5), Vector3(0, 0, 1), a, b, c }).get_type(), Variant::NIL);

	// Solids: [point, normal], or an empty Vector3Array.
	Vector3Array hit = geo("segment_intersects_sphere", { Vector3(-5, 0, 0), Vector3(5, 0, 0), Vector3(), 1 });
	ASSERT_EQ(hit.size(), 2);
	EXPECT_TRUE(near(hit[0], Vector3(-1, 0, 0)));
	EXPECT_TRUE(near(hit[1], Vector3(-1, 0, 0)));
	const std::vector<Variant> miss_sphere = { Vector3(-5, 3, 0), Vector3(5, 3, 0), Vector3(), 1 };
	const std::vector<Variant> short_sphere = { Vector3(-1, 0, 0), Vector3(-1 + 1e-6, 0, 0), Vector3(), 1 };
	for (const auto &args : { miss_sphere, short_sphere }) {
		Variant r = geo("segment_intersects_sphere", args);
		EXPECT_EQ(r.get_type(), Variant::VECTOR3_ARRAY);
		EXPECT_EQ(Vector3Array(r).size(), 0);
	}

	hit = geo("segment_intersects_cylinder", { Vector3(-5, 0, 0), Vector3(5, 0, 0), 2, 1 });
	ASSERT_EQ(hit.size(), 2);
	EXPECT_TRUE(near(hit[0], Vector3(-1, 0, 0)));
	EXPECT_TRUE(near(hit[1], Vector3(-1, 0, 0)));
	hit = geo("segment_intersects_cylinder", { Vector3(0, 0, 5), Vector3(0, 0, -5), 2, 1 }); // through a cap
	ASSERT_EQ(hit.size(), 2);
	EXPECT_TRUE(near(hit[0], Vector3(0, 0, 1)));
	EXPECT_TRUE(near(hit[1], Vector3(0, 0, 1)));
	EXPECT_EQ(Vector3Array(geo("segment_intersects_cylinder", { Vector3(-5, 0, 3), Vector3(5, 0, 3), 2, 1 })).size(), 0);

	Array box = geo("build_box_planes", { Vector3(1, 1, 1) });
	ASSERT_EQ(box.size(), 6);
	EXPECT_EQ(box[0].get_type(), Variant::PLANE);
	hit = geo("segment_intersects_convex", { Vector3(0, 0, 5), Vector3(0, 0, -5), box });
	ASSERT_EQ(hit.size(), 2);
	EXPECT_TRUE(near(hit[0], Vector3(0, 0, 1)));
	EXPECT_TRUE(near(hit[1], Vector3(0, 0, 1)));
	EXPECT_EQ(Vector3Array(geo("segment_intersects_convex", { Vector3(5, 0, 5), Vector3(4, 0, -5), box })).size(), 0);
	EXPECT_EQ(Vector3Array(geo("segment_intersects_convex", { Vector3(0, 0, 0.5), Vector3(0, 0, -0.5), box })).size(), 0); // starts inside

	EXPECT_TRUE(bool(geo("point_is_inside_triangle", { Vector2(0, 0), Vector2(-1, -1), Vector2(1, -1), Vector2(0, 1) })));
	EXPECT_FALSE(bool(geo("point_is_inside_triangle", { Vector2(2, 0), Vector2(-1, -1), Vector2(1, -1), Vector2(0, 1) })));
}

TEST(CoreBindGeometry, ClosestPointsAndArgumentOrders) {
	// 2D: p1, q1 is the first segment.
	Vector2Array c2 = geo("get_closest_points_between_segments_2d", { Vector2(0, 0), Vector2(2, 0), Vector2(1, 1), Vector2(1, 3) });
	ASSERT_EQ(c2.size(), 2);
	EXPECT_TRUE(near(c2[0], Vector2(1, 0)));
	EXPECT_TRUE(near(c2[1], Vector2(1, 1)));
	// 3D: p1, p2 is the first segment.
	Vector3Array c3 = geo("get_closest_points_between_segments", { Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(1, 1, 1), Vector3(1, 3, 1) });
	ASSERT_EQ(c3.size(), 2);
	EXPECT_TRUE(near(c3[0], Vector3(1, 0, 0)));
	EXPECT_TRUE(near(c3[1], Vector3(1, 1, 1)));

	EXPECT_EQ(geo("get_closest_point_to_segment", { Vector3(1, 5, 0), Vector3(0, 0, 0), Vector3(2, 0, 0) }), Variant(Vector3(1, 0, 0)));
	EXPECT_EQ(geo("get_closest_point_to_segment", { Vector3(9, 5, 0), Vector3(0, 0, 0), Vector3(2, 0, 0) }), Variant(Vector3(2, 0, 0)));

	const struct {
		Vector3 normal;
		int bit;
	} bits[] = { { Vector3(0, 1, 0), 24 }, { Vector3(0, -1, 0), 25 }, { Vector3(0, 0, -1), 8 }, { Vector3(0, 0, 1), 12 },
		// Not unit normals: the arc cosine is NaN, which counts as the top.
		{ Vector3(1e30, 1e30, 1e30), 24 }, { Vector3(0, std::numeric_limits<float>::quiet_NaN(), 0), 24 } };
	for (const auto &row : bits)
		EXPECT_EQ(int(geo("get_uv84_normal_bit", { row.normal })), row.bit);

	// The default axis is Z: the caps face along it.
	Array cyl = geo("build_cylinder_planes", { 1, 2, 8 });
	Array cyl_z = geo("build_cylinder_planes", { 1, 2, 8, 2 });
	Array cyl_x = geo("build_cylinder_planes", { 1, 2, 8, 0 });
	EXPECT_EQ(cyl.size(), 10);
	EXPECT_TRUE(same(cyl, cyl_z));
	EXPECT_FALSE(same(cyl, cyl_x));
	Array caps = geo("build_capsule_planes", { 1, 2, 8, 2 });
	EXPECT_TRUE(same(caps, geo("build_capsule_planes", { 1, 2, 8, 2, 2 })));
	EXPECT_GT(caps.size(), 0);
	// An axis other than X, Y or Z is refused (it indexed the vector).
	for (int axis : { -1, 3, 1 << 30 }) {
		ReportCapture capture;
		EXPECT_EQ(Array(geo("build_cylinder_planes", { 1, 2, 8, axis })).size(), 0) << axis;
		EXPECT_EQ(Array(geo("build_capsule_planes", { 1, 2, 8, 2, axis })).size(), 0) << axis;
		EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "Index p_axis out of size (3).")) << axis;
	}
}

TEST(CoreBindGeometry, TriangulationAndAtlas) {
	IntArray square = geo("triangulate_polygon", { v2s({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }) });
	EXPECT_EQ(square.size(), 6);
	Variant two = geo("triangulate_polygon", { v2s({ Vector2(0, 0), Vector2(1, 0) }) });
	EXPECT_EQ(two.get_type(), Variant::INT_ARRAY);
	EXPECT_EQ(IntArray(two).size(), 0);

	Dictionary atlas = geo("make_atlas", { v2s({ Vector2(10.9, 5.2), Vector2(3, 3) }) });
	Vector2Array points = atlas["points"];
	ASSERT_EQ(points.size(), 2);
	Vector2 size = atlas["size"];
	EXPECT_GE(size.x, 10);
	EXPECT_GE(size.y, 5);
	// The 10 by 5 rectangle: the 3 by 3 one sits clear of it.
	Rect2 first(points[0], Vector2(10, 5)), second(points[1], Vector2(3, 3));
	EXPECT_FALSE(first.intersects(second));

	// NaN and huge sizes are defined: NaN truncates to 0 and a huge one wraps
	// negative; the packer refuses both with a report instead of undefined casts.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	ReportCapture capture;
	Dictionary odd = geo("make_atlas", { v2s({ Vector2(nan, 4) }) });
	EXPECT_TRUE(odd.has("points"));
	Dictionary huge = geo("make_atlas", { v2s({ Vector2(3e9, 4) }) });
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_TRUE(huge.has("points"));
	EXPECT_TRUE(huge.has("size"));
}
