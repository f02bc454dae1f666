// Ear clipping: the index order of small polygons in both orientations, the
// refusal of straight, sliver and blocked corners, and on random star-shaped
// polygons n - 2 triangles whose areas add up to the polygon's.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/math/triangulate.h"
#include "tests/support/report_capture.h"

namespace {

Vector<Vector2> poly(std::initializer_list<Vector2> p_points) {
	Vector<Vector2> v;
	for (const Vector2 &p : p_points)
		v.push_back(p);
	return v;
}

std::vector<int> to_std(const Vector<int> &p_v) {
	std::vector<int> out;
	for (int i = 0; i < p_v.size(); i++)
		out.push_back(p_v[i]);
	return out;
}

double triangle_area(const Vector2 &a, const Vector2 &b, const Vector2 &c) {
	return 0.5 * ((double)(b.x - a.x) * (c.y - a.y) - (double)(b.y - a.y) * (c.x - a.x));
}

// A star-shaped polygon around the origin: sorted angles, random radii.
Vector<Vector2> random_star(std::mt19937 &p_rng, int p_n, bool p_ccw) {
	std::uniform_real_distribution<float> radius(1.0f, 10.0f);
	Vector<Vector2> v;
	for (int i = 0; i < p_n; i++) {
		double a = 2.0 * M_PI * (i + 0.5) / p_n;
		if (!p_ccw)
			a = -a;
		float r = radius(p_rng);
		v.push_back(Vector2(r * std::cos(a), r * std::sin(a)));
	}
	return v;
}

} // namespace

TEST(Triangulate, SignedArea) {
	EXPECT_FLOAT_EQ(Triangulate::get_area(poly({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) })), 1.0f);
	EXPECT_FLOAT_EQ(Triangulate::get_area(poly({ Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0) })), -1.0f);
	EXPECT_FLOAT_EQ(Triangulate::get_area(poly({ Vector2(0, 0), Vector2(1, 1), Vector2(2, 2) })), 0.0f);

	ReportCapture capture;
	EXPECT_EQ(Triangulate::get_area(Vector<Vector2>()), 0.0f);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux");
}

TEST(Triangulate, InsideTriangleCountsTheBoundary) {
	const struct {
		Vector2 p;
		bool inside;
	} rows[] = {
		{ Vector2(0.25, 0.25), true },
		{ Vector2(0.5, 0), true }, // on an edge
		{ Vector2(0, 0), true }, // a corner
		{ Vector2(0.5, 0.5), true }, // the hypotenuse
		{ Vector2(0.6, 0.6), false },
		{ Vector2(-0.1, 0.5), false },
	};
	for (const auto &r : rows)
		EXPECT_EQ(Triangulate::is_inside_triangle(0, 0, 1, 0, 0, 1, r.p.x, r.p.y), r.inside) << r.p.x << "," << r.p.y;
}

TEST(Triangulate, SmallPolygons) {
	const struct {
		const char *name;
		Vector<Vector2> contour;
		bool ok;
		std::vector<int> indices;
	} rows[] = {
		{ "ccw triangle", poly({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }), true, { 2, 0, 1 } },
		{ "cw triangle", poly({ Vector2(0, 0), Vector2(0, 1), Vector2(1, 0) }), true, { 0, 2, 1 } },
		{ "unit square", poly({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }), true, { 3, 0, 1, 1, 2, 3 } },
		{ "collinear", poly({ Vector2(0, 0), Vector2(1, 1), Vector2(2, 2) }), false, {} },
		// doubled area 0.000008, below the ear threshold
		{ "sliver", poly({ Vector2(0, 0), Vector2(1, 0), Vector2(0.5f, 0.000008f) }), false, {} },
		{ "two points", poly({ Vector2(0, 0), Vector2(1, 0) }), false, {} },
		{ "empty", Vector<Vector2>(), false, {} },
	};
	for (const auto &r : rows) {
		Vector<int> result;
		EXPECT_EQ(Triangulate::triangulate(r.contour, result), r.ok) << r.name;
		EXPECT_EQ(to_std(result), r.indices) << r.name;
	}
}

TEST(Triangulate, VertexOnTheEarEdgeBlocksIt) {
	// Vertex 3, the notch, lies exactly on the edge from 1 to 4 of the
	// candidate ear (4, 0, 1), so that ear is refused.
	Vector<Vector2> c = poly({ Vector2(0, 0), Vector2(2, 0), Vector2(2, 2), Vector2(1, 1), Vector2(0, 2) });
	EXPECT_FALSE(Triangulate::snip(c, 4, 0, 1, 5, [] {
		Vector<int> v;
		for (int i = 0; i < 5; i++)
			v.push_back(i);
		return v;
	}()));
	Vector<int> result;
	ASSERT_TRUE(Triangulate::triangulate(c, result));
	EXPECT_EQ(result.size(), 9);
}

TEST(Triangulate, RandomStarsGiveNMinusTwoTrianglesCoveringTheArea) {
	std::mt19937 rng(7);
	for (int round = 0; round < 40; round++) {
		int n = 3 + round * 3;
		bool ccw = round % 2 == 0;
		Vector<Vector2> c = random_star(rng, n, ccw);
		Vector<int> result;
		ASSERT_TRUE(Triangulate::triangulate(c, result)) << n;
		ASSERT_EQ(result.size(), 3 * (n - 2)) << n;
		double sum = 0;
		for (int i = 0; i < result.size(); i += 3) {
			double a = triangle_area(c[result[i]], c[result[i + 1]], c[result[i + 2]]);
			EXPECT_GT(a, 0.0); // every triangle comes out counter-clockwise
			sum += a;
		}
		EXPECT_NEAR(sum, std::fabs(Triangulate::get_area(c)), 1e-3 * sum) << n;
	}
}
