// Ear clipping: the index order of small polygons in both orientations, the
// refusal of straight, sliver and blocked corners, on random star-shaped
// polygons n - 2 triangles whose areas add up to the polygon's, and the
// triangulation of simple polygons of any size with the reason of a refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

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

namespace {

// A circle of p_n points of radius p_radius, or (p_wave) a wavy outline
// around it whose corners turn both ways.
Vector<Vector2> round_outline(int p_n, double p_radius, bool p_wave, bool p_ccw) {
	Vector<Vector2> v;
	v.resize(p_n);
	for (int i = 0; i < p_n; i++) {
		double a = 2.0 * M_PI * i / p_n;
		if (!p_ccw)
			a = -a;
		const double r = p_wave ? p_radius * (1.0 + 0.05 * std::sin(a * (p_n / 4))) : p_radius;
		v[i] = Vector2(r * std::cos(a), r * std::sin(a));
	}
	return v;
}

} // namespace

// Convex and concave polygons of 3 to 100,000 points, in both orientations,
// through the script's triangulation: n - 2 triangles, each turning left,
// every corner used, and their areas adding up to the polygon's. The walk
// with the fixed threshold refuses the large circles (each corner's doubled
// area is far below 0.00001); the others cut them.
TEST(Triangulate, SimplePolygonsOfAnySize) {
	const struct {
		int n;
		double radius;
		bool wave;
	} rows[] = {
		{ 3, 1, false },
		{ 4, 1, false },
		{ 16, 1000, true },
		{ 1000, 1000, false },
		{ 1000, 10, true },
		{ 10000, 1000, false },
		{ 20000, 1000, true },
		{ 100000, 1000, false },
		{ 100000, 1000, true },
	};
	for (const auto &r : rows) {
		for (bool ccw : { true, false }) {
			SCOPED_TRACE(std::to_string(r.n) + (r.wave ? " wavy" : " round") + (ccw ? " ccw" : " cw"));
			const Vector<Vector2> c = round_outline(r.n, r.radius, r.wave, ccw);
			Vector<int> result;
			String why;
			ASSERT_TRUE(Triangulate::triangulate_simple(c, result, &why)) << why.utf8().get_data();
			ASSERT_EQ(result.size(), 3 * (r.n - 2));
			double sum = 0;
			int turning_right = 0;
			std::vector<int> used(r.n, 0);
			for (int i = 0; i < result.size(); i += 3) {
				const double a = triangle_area(c[result[i]], c[result[i + 1]], c[result[i + 2]]);
				turning_right += !(a > 0);
				sum += a;
				for (int k = 0; k < 3; k++)
					used[result[i + k]] = 1;
			}
			EXPECT_EQ(turning_right, 0);
			EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0);
			double area = 0;
			for (int i = 0, j = r.n - 1; i < r.n; j = i++)
				area += 0.5 * ((double)c[j].x * c[i].y - (double)c[i].x * c[j].y);
			EXPECT_NEAR(sum, std::fabs(area), 1e-6 * std::fabs(area));
		}
	}
}

// The corners that can block an ear all within a unit of the origin, the
// outline reaching 10^12: a far corner lies past any int's worth of the
// blocking vertices' grid cells, and its triangle still meets every cell.
TEST(Triangulate, SimpleWalkOverFarCornersOfAFineGrid) {
	const int teeth = 3001; // the sawtooth's points, odd: it ends on the base
	Vector<Vector2> c;
	for (int i = 0; i < teeth; i++)
		c.push_back(Vector2(float(i) / (teeth - 1), i % 2 ? 0.01f : 0.0f));
	c.push_back(Vector2(1e12f, 0));
	c.push_back(Vector2(0, 1e12f));
	Vector<int> result;
	String why;
	ASSERT_TRUE(Triangulate::triangulate_simple(c, result, &why)) << why.utf8().get_data();
	ASSERT_EQ(result.size(), 3 * (c.size() - 2));
	double sum = 0, area = 0;
	for (int i = 0; i < result.size(); i += 3) {
		const double a = triangle_area(c[result[i]], c[result[i + 1]], c[result[i + 2]]);
		EXPECT_GT(a, 0) << "triangle " << i / 3;
		sum += a;
	}
	for (int i = 0, j = c.size() - 1; i < c.size(); j = i++)
		area += 0.5 * ((double)c[j].x * c[i].y - (double)c[i].x * c[j].y);
	EXPECT_NEAR(sum, area, 1e-9 * area);
}

// Where the walk with the fixed threshold succeeds, the triangles are its
// own; what cannot be triangulated says why.
TEST(Triangulate, SimpleTriangulationKeepsTheWalksTrianglesAndSaysWhy) {
	// Past 2,048 points by the walk that looks only at the vertices that can
	// block a corner, with the same triangles.
	std::mt19937 rng(11);
	for (int n : { 3, 10, 50, 3000 }) {
		const Vector<Vector2> star = random_star(rng, n, n % 2 == 0);
		const Vector<Vector2> wavy = round_outline(n, 100, true, n % 2 == 0);
		for (const Vector<Vector2> *c : { &star, &wavy }) {
			Vector<int> walk, simple;
			ASSERT_TRUE(Triangulate::triangulate(*c, walk)) << n;
			ASSERT_TRUE(Triangulate::triangulate_simple(*c, simple, nullptr)) << n;
			EXPECT_EQ(to_std(simple), to_std(walk)) << n;
		}
	}
	const struct {
		const char *name;
		Vector<Vector2> contour;
		const char *why; // empty: triangulated
		std::vector<int> indices;
	} rows[] = {
		{ "two points", poly({ Vector2(0, 0), Vector2(1, 0) }), "A polygon needs 3 points or more; 2 given.", {} },
		{ "empty", Vector<Vector2>(), "A polygon needs 3 points or more; 0 given.", {} },
		{ "collinear", poly({ Vector2(0, 0), Vector2(1, 1), Vector2(2, 2) }), "The polygon of 3 points has no area: its points lie on one line, or it crosses itself.", {} },
		{ "bow tie", poly({ Vector2(0, 0), Vector2(2, 2), Vector2(2, 0), Vector2(1, 1.5f), Vector2(0, 2) }), "The polygon of 5 points is not simple: its edges 0-1 and 2-3 cross.", {} },
		// Two edges of the top side cross in a fold the walk cut into
		// triangles that overlap.
		{ "folded side", poly({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(6, 10), Vector2(4, 9), Vector2(6, 9), Vector2(4, 10), Vector2(0, 10) }), "The polygon of 8 points is not simple: its edges 3-4 and 5-6 cross.", {} },
		// Touching is no crossing: a vertex on another edge, a square's hole
		// reached by a cut traced both ways.
		{ "vertex on an edge", poly({ Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), Vector2(2, 0), Vector2(0, 4) }), "The polygon of 5 points is not simple: no corner of those left can be cut (its edges cross or touch).", {} },
		// A point twice, the outline touching itself there and at (1, 1): a
		// corner turned to block after the walk had found none, which it
		// looked for in a grid of no cells.
		{ "touching twice", poly({ Vector2(3, 0), Vector2(3, 3), Vector2(0, 0), Vector2(3, 2), Vector2(1, 1), Vector2(0, 0) }), "The polygon of 6 points is not simple: no corner of those left can be cut (its edges cross or touch).", {} },
		{ "hole through a cut", poly({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(0, 5), Vector2(4, 5), Vector2(4, 6), Vector2(6, 6), Vector2(6, 4), Vector2(4, 4), Vector2(4, 5), Vector2(0, 5) }), "", {} },
		// Below the walk's threshold, still a triangle.
		{ "sliver", poly({ Vector2(0, 0), Vector2(1, 0), Vector2(0.5f, 0.000008f) }), "", { 2, 0, 1 } },
	};
	for (const auto &r : rows) {
		Vector<int> result;
		String why;
		EXPECT_EQ(Triangulate::triangulate_simple(r.contour, result, &why), !*r.why) << r.name;
		EXPECT_EQ(why, String(r.why)) << r.name;
		if (!*r.why && r.indices.empty()) {
			EXPECT_EQ(result.size(), 3 * (r.contour.size() - 2)) << r.name;
		} else if (!*r.why) {
			EXPECT_EQ(to_std(result), r.indices) << r.name;
		}
	}
}

namespace {

// Whether edges a and b (from point a to a + 1) cross at a point inside
// both, every pair tried.
bool edges_cross(const Vector<Vector2> &p_c, int p_a, int p_b) {
	const int n = p_c.size();
	auto side = [](const Vector2 &p_p, const Vector2 &p_q, const Vector2 &p_r) {
		const double c = ((double)p_q.x - p_p.x) * ((double)p_r.y - p_p.y) - ((double)p_q.y - p_p.y) * ((double)p_r.x - p_p.x);
		return (c > 0) - (c < 0);
	};
	const Vector2 &a0 = p_c[p_a], &a1 = p_c[(p_a + 1) % n], &b0 = p_c[p_b], &b1 = p_c[(p_b + 1) % n];
	return side(a0, a1, b0) * side(a0, a1, b1) < 0 && side(b0, b1, a0) * side(b0, b1, a1) < 0;
}

bool any_edges_cross(const Vector<Vector2> &p_c) {
	for (int a = 0; a < p_c.size(); a++)
		for (int b = a + 1; b < p_c.size(); b++)
			if (edges_cross(p_c, a, b))
				return true;
	return false;
}

} // namespace

// An outline whose edges cross is refused, with two edges that cross, at
// every size: random outlines on a small grid (points shared, edges on one
// line, vertices on edges) against a test of every pair of edges, and large
// outlines before and past the walk of 2,048 points with one tip moved.
TEST(Triangulate, OutlinesWhoseEdgesCrossAreRefused) {
	std::mt19937 rng(5);
	int crossing = 0, plain = 0;
	for (int round = 0; round < 3000; round++) {
		const int n = 3 + int(rng() % 10);
		const int grid = 2 + int(rng() % 5);
		Vector<Vector2> c;
		for (int i = 0; i < n; i++)
			c.push_back(Vector2(float(rng() % grid), float(rng() % grid)));
		Vector<int> result;
		String why;
		const bool done = Triangulate::triangulate_simple(c, result, &why);
		const bool crosses = any_edges_cross(c);
		const bool said = why.begins_with("The polygon of " + itos(n) + " points is not simple: its edges ");
		ASSERT_EQ(said, crosses) << round << " " << why.utf8().get_data();
		if (crosses) {
			crossing++;
			EXPECT_FALSE(done);
			EXPECT_TRUE(result.empty());
			// The two edges named cross.
			const Vector<String> parts = why.get_slicec(':', 1).replace(" its edges ", "").replace(" cross.", "").split(" and ");
			ASSERT_EQ(parts.size(), 2) << why.utf8().get_data();
			EXPECT_TRUE(edges_cross(c, parts[0].get_slicec('-', 0).to_int(), parts[1].get_slicec('-', 0).to_int())) << why.utf8().get_data();
		} else {
			plain++;
		}
	}
	EXPECT_GT(crossing, 500);
	EXPECT_GT(plain, 500);

	// A sawtooth of p_n points over a base, one tooth's tip moved over the
	// next tooth: its edge up crosses that tooth's edge up.
	for (int n : { 1000, 3000, 100000 }) {
		Vector<Vector2> c;
		for (int i = 0; i < n - 2; i++)
			c.push_back(Vector2(float(i), float(i % 2)));
		c.push_back(Vector2(float(n - 3), -1));
		c.push_back(Vector2(0, -1));
		Vector<int> result;
		if (n <= 3000) { // the walk of a larger sawtooth takes seconds
			ASSERT_TRUE(Triangulate::triangulate_simple(c, result, nullptr)) << n;
		}
		const int k = n / 2;
		c.set(k + 1, Vector2(float(k) + 3.5f, 1));
		String why;
		result.clear();
		EXPECT_FALSE(Triangulate::triangulate_simple(c, result, &why)) << n;
		EXPECT_EQ(std::string(why.utf8().get_data()), std::string(("The polygon of " + itos(n) + " points is not simple: its edges " + itos(k) + "-" + itos(k + 1) + " and " + itos(k + 2) + "-" + itos(k + 3) + " cross.").utf8().get_data()));
		EXPECT_TRUE(result.empty());
	}
}
