// TriangulatorPartition: orientation and the shared predicates, hole removal,
// the point order of each algorithm's small cases, the failures on clockwise
// and non-monotone input, the refusal of counts the allocator cannot serve,
// and on random polygons (with and without holes) results that cover exactly
// the polygon's area with the expected number of triangles or convex parts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/math/triangulator.h"

namespace {

typedef TriangulatorPartition TP;
typedef std::vector<Vector2> Pts;

TriangulatorPoly make_poly(const Pts &p_points, bool p_hole = false) {
	TriangulatorPoly poly;
	EXPECT_TRUE(poly.Init((int64_t)p_points.size()));
	for (size_t i = 0; i < p_points.size(); i++)
		poly[i] = p_points[i];
	poly.SetHole(p_hole);
	return poly;
}

Pts points_of(const TriangulatorPoly &p_poly) {
	Pts out;
	for (int64_t i = 0; i < p_poly.GetNumPoints(); i++)
		out.push_back(p_poly[i]);
	return out;
}

std::vector<Pts> all_points(const List<TriangulatorPoly> &p_list) {
	std::vector<Pts> out;
	for (const List<TriangulatorPoly>::Element *e = p_list.front(); e; e = e->next())
		out.push_back(points_of(e->get()));
	return out;
}

double signed_area(const Pts &p_points) {
	double a = 0;
	for (size_t i = 0; i < p_points.size(); i++) {
		const Vector2 &p = p_points[i];
		const Vector2 &q = p_points[(i + 1) % p_points.size()];
		a += (double)p.x * q.y - (double)q.x * p.y;
	}
	return a * 0.5;
}

double total_area(const List<TriangulatorPoly> &p_list) {
	double a = 0;
	for (const Pts &p : all_points(p_list))
		a += signed_area(p);
	return a;
}

// Counter-clockwise and without a reflex corner.
bool is_convex(const Pts &p_points) {
	size_t n = p_points.size();
	for (size_t i = 0; i < n; i++) {
		if (TP::IsReflex(p_points[(i + n - 1) % n], p_points[i], p_points[(i + 1) % n]))
			return false;
	}
	return signed_area(p_points) > 0;
}

// A star-shaped polygon: angles in order, random radii. Counter-clockwise.
Pts random_star(std::mt19937 &p_rng, int p_n, float p_rmin, float p_rmax, Vector2 p_center = Vector2()) {
	std::uniform_real_distribution<float> radius(p_rmin, p_rmax);
	Pts v;
	for (int i = 0; i < p_n; i++) {
		double a = 2.0 * M_PI * (i + 0.37) / p_n;
		float r = radius(p_rng);
		v.push_back(Vector2(p_center.x + r * (float)std::cos(a), p_center.y + r * (float)std::sin(a)));
	}
	return v;
}

Pts reversed(Pts p_points) {
	std::reverse(p_points.begin(), p_points.end());
	return p_points;
}

const Pts unit_square = { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) };
const Pts unit_square_cw = { Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0) };
const Pts unit_triangle = { Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) };

} // namespace

TEST(TriangulatorPoly, OrientationAndInversion) {
	EXPECT_EQ(make_poly({ Vector2(3, 4) }).GetOrientation(), 0);
	EXPECT_EQ(TriangulatorPoly().GetOrientation(), 0);
	EXPECT_EQ(make_poly(unit_square).GetOrientation(), 1);
	EXPECT_EQ(make_poly(unit_square_cw).GetOrientation(), -1);

	TriangulatorPoly square = make_poly(unit_square, true);
	const Pts inverted = { Vector2(0, 1), Vector2(1, 1), Vector2(1, 0), Vector2(0, 0) };
	square.SetOrientation(-1);
	EXPECT_EQ(points_of(square), inverted);
	EXPECT_TRUE(square.IsHole()); // inversion keeps the flag
	square.SetOrientation(-1);
	EXPECT_EQ(points_of(square), inverted);

	const Pts line = { Vector2(0, 0), Vector2(1, 1), Vector2(2, 2) };
	TriangulatorPoly collinear = make_poly(line);
	collinear.SetOrientation(-1);
	EXPECT_EQ(points_of(collinear), line);
}

TEST(TriangulatorPoly, CopiesAreDeepAndInitResets) {
	TriangulatorPoly a = make_poly(unit_square, true);
	TriangulatorPoly b = a;
	b[0] = Vector2(9, 9);
	EXPECT_EQ(a[0], Vector2(0, 0));
	EXPECT_TRUE(b.IsHole());
	TriangulatorPoly c;
	c = b;
	TriangulatorPoly &alias = c;
	c = alias; // to itself
	EXPECT_EQ(points_of(c), points_of(b));

	ASSERT_TRUE(c.Init(2));
	EXPECT_FALSE(c.IsHole());
	EXPECT_EQ(points_of(c), Pts({ Vector2(), Vector2() }));
	c.Triangle(c[0], Vector2(1, 0), Vector2(0, 1)); // a corner from its own array
	EXPECT_EQ(points_of(c), unit_triangle);
	c.Clear();
	EXPECT_EQ(c.GetNumPoints(), 0);
}

TEST(TriangulatorPoly, CountsTheAllocatorCannotServeLeaveItEmpty) {
	for (int64_t count : { (int64_t)-1, (int64_t)-3000000000LL, (int64_t)1 << 40, INT64_MAX }) {
		TriangulatorPoly p = make_poly(unit_square, true);
		EXPECT_FALSE(p.Init(count)) << count;
		EXPECT_EQ(p.GetNumPoints(), 0) << count;
		EXPECT_EQ(p.GetPoints(), nullptr) << count;
	}
}

TEST(TriangulatorPartition, SegmentIntersection) {
	const struct {
		Vector2 a0, a1, b0, b1;
		int expected;
	} rows[] = {
		{ Vector2(0, 0), Vector2(2, 0), Vector2(2, 0), Vector2(1, 0), 0 }, // share an end while overlapping
		{ Vector2(0, 0), Vector2(2, 0), Vector2(1, 0), Vector2(1, 5), 1 }, // ends on the middle
		{ Vector2(0, 0), Vector2(1, 0), Vector2(2, 0), Vector2(3, 0), 1 }, // collinear and apart
		{ Vector2(0, 0), Vector2(2, 2), Vector2(0, 2), Vector2(2, 0), 1 },
		{ Vector2(0, 0), Vector2(1, 1), Vector2(3, 0), Vector2(4, 5), 0 },
		{ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1), 0 }, // parallel
	};
	for (const auto &r : rows)
		EXPECT_EQ(TP::Intersects(r.a0, r.a1, r.b0, r.b1), r.expected) << r.b0.x << "," << r.b0.y;
}

TEST(TriangulatorPartition, Predicates) {
	EXPECT_TRUE(TP::IsConvex(Vector2(0, 0), Vector2(1, 0), Vector2(1, 1)));
	EXPECT_TRUE(TP::IsReflex(Vector2(0, 0), Vector2(1, 0), Vector2(1, -1)));
	EXPECT_FALSE(TP::IsConvex(Vector2(0, 0), Vector2(1, 0), Vector2(2, 0)));
	EXPECT_FALSE(TP::IsReflex(Vector2(0, 0), Vector2(1, 0), Vector2(2, 0)));

	EXPECT_TRUE(TP::IsInside(Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(0.5, 0))); // on an edge
	EXPECT_FALSE(TP::IsInside(Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1)));

	// Convex corner at (1, 0): the cone between the two edges, boundary out.
	EXPECT_TRUE(TP::InCone(Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0.5, 0.5)));
	EXPECT_FALSE(TP::InCone(Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0.5, 0)));
	// Reflex corner: everything but the notch.
	EXPECT_TRUE(TP::InCone(Vector2(0, 0), Vector2(1, 0), Vector2(1, -1), Vector2(0.5, 0.5)));
	EXPECT_FALSE(TP::InCone(Vector2(0, 0), Vector2(1, 0), Vector2(1, -1), Vector2(0.9f, -0.5f)));

	EXPECT_EQ(TP::Normalize(Vector2(0, 0)), Vector2(0, 0));
	EXPECT_EQ(TP::Normalize(Vector2(3, 4)), Vector2(0.6f, 0.8f));
	EXPECT_FLOAT_EQ(TP::Distance(Vector2(1, 1), Vector2(4, 5)), 5.0f);
}

TEST(TriangulatorPartition, RemoveHoles) {
	const Pts outer = { Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), Vector2(0, 4) };
	const Pts hole = { Vector2(1, 1), Vector2(1, 3), Vector2(3, 3), Vector2(3, 1) };

	List<TriangulatorPoly> in, out;
	in.push_back(make_poly(outer));
	in.push_back(make_poly(hole, true));
	ASSERT_EQ(TP::RemoveHoles(&in, &out), 1);
	const std::vector<Pts> expected = { { Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), Vector2(3, 3), Vector2(3, 1),
		    Vector2(1, 1), Vector2(1, 3), Vector2(3, 3), Vector2(4, 4), Vector2(0, 4) } };
	EXPECT_EQ(all_points(out), expected);
	EXPECT_FALSE(out.front()->get().IsHole());

	// Without holes every polygon passes through in order.
	List<TriangulatorPoly> plain, plain_out;
	plain.push_back(make_poly(unit_square));
	plain.push_back(make_poly(unit_triangle));
	ASSERT_EQ(TP::RemoveHoles(&plain, &plain_out), 1);
	EXPECT_EQ(all_points(plain_out), std::vector<Pts>({ unit_square, unit_triangle }));

	// A hole with nothing of the outer polygon to its right.
	List<TriangulatorPoly> stuck, stuck_out;
	stuck.push_back(make_poly(outer));
	stuck.push_back(make_poly({ Vector2(5, 1), Vector2(5, 3), Vector2(6, 3), Vector2(6, 1) }, true));
	EXPECT_EQ(TP::RemoveHoles(&stuck, &stuck_out), 0);
	EXPECT_TRUE(stuck_out.empty());

	List<TriangulatorPoly> empty_hole, empty_out;
	empty_hole.push_back(make_poly(outer));
	empty_hole.push_back(make_poly({}, true));
	EXPECT_EQ(TP::RemoveHoles(&empty_hole, &empty_out), 0);
}

TEST(TriangulatorPartition, SmallCases) {
	struct Row {
		const char *name;
		int (*algorithm)(TriangulatorPoly *, List<TriangulatorPoly> *);
		Pts in;
		int result;
		std::vector<Pts> out;
	};
	const Row rows[] = {
		{ "EC square", TP::Triangulate_EC, unit_square, 1,
		        { { Vector2(0, 1), Vector2(0, 0), Vector2(1, 0) }, { Vector2(0, 1), Vector2(1, 0), Vector2(1, 1) } } },
		{ "EC triangle", TP::Triangulate_EC, unit_triangle, 1, { unit_triangle } },
		{ "EC two points", TP::Triangulate_EC, { Vector2(0, 0), Vector2(1, 0) }, 0, {} },
		{ "EC clockwise", TP::Triangulate_EC, unit_square_cw, 0, {} },
		{ "HM convex", TP::ConvexPartition_HM, unit_square, 1, { unit_square } },
		{ "HM empty", TP::ConvexPartition_HM, {}, 1, { {} } },
		{ "HM two points", TP::ConvexPartition_HM, { Vector2(0, 0), Vector2(1, 0) }, 1, { { Vector2(0, 0), Vector2(1, 0) } } },
		{ "HM clockwise", TP::ConvexPartition_HM, unit_square_cw, 0, {} },
		{ "OPT square", TP::Triangulate_OPT, unit_square, 1,
		        { { Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }, { Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) } } },
		{ "OPT triangle", TP::Triangulate_OPT, unit_triangle, 1, { unit_triangle } },
		{ "OPT two points", TP::Triangulate_OPT, { Vector2(0, 0), Vector2(1, 0) }, 0, {} },
		{ "OPT empty", TP::Triangulate_OPT, {}, 0, {} },
		{ "OPT clockwise", TP::Triangulate_OPT, unit_square_cw, 0, {} },
		{ "Keil square", TP::ConvexPartition_OPT, unit_square, 1, { unit_square } },
		{ "Keil triangle", TP::ConvexPartition_OPT, unit_triangle, 0, {} },
		{ "Keil two points", TP::ConvexPartition_OPT, { Vector2(0, 0), Vector2(1, 0) }, 1, {} },
		{ "Keil one point", TP::ConvexPartition_OPT, { Vector2(0, 0) }, 1, {} },
		{ "Keil empty", TP::ConvexPartition_OPT, {}, 0, {} },
		{ "Keil clockwise", TP::ConvexPartition_OPT, unit_square_cw, 0, {} },
		{ "MONO square", TP::Triangulate_MONO, unit_square, 1,
		        { { Vector2(1, 1), Vector2(0, 1), Vector2(1, 0) }, { Vector2(1, 0), Vector2(0, 1), Vector2(0, 0) } } },
		{ "monotone triangle", TP::TriangulateMonotone, unit_triangle, 1, { unit_triangle } },
		{ "monotone two points", TP::TriangulateMonotone, { Vector2(0, 0), Vector2(1, 0) }, 0, {} },
		// The notch reaches down to (2, 1): (1, 3) is not below it.
		{ "monotone notch", TP::TriangulateMonotone,
		        { Vector2(0, 0), Vector2(3, 0), Vector2(3, 3), Vector2(2, 1), Vector2(1, 3), Vector2(0, 3) }, 0, {} },
	};
	for (const Row &r : rows) {
		TriangulatorPoly poly = make_poly(r.in);
		List<TriangulatorPoly> out;
		EXPECT_EQ(r.algorithm(&poly, &out), r.result) << r.name;
		EXPECT_EQ(all_points(out), r.out) << r.name;
	}
}

TEST(TriangulatorPartition, HertelMehlhornMergesAcrossDiagonals) {
	// An L: ear clipping gives four triangles, the merge two convex parts.
	TriangulatorPoly ell = make_poly({ Vector2(0, 0), Vector2(2, 0), Vector2(2, 1), Vector2(1, 1), Vector2(1, 2), Vector2(0, 2) });
	List<TriangulatorPoly> parts;
	ASSERT_EQ(TP::ConvexPartition_HM(&ell, &parts), 1);
	EXPECT_EQ(parts.size(), 2);
	for (const Pts &p : all_points(parts))
		EXPECT_TRUE(is_convex(p));
	EXPECT_DOUBLE_EQ(total_area(parts), 3.0);

	List<TriangulatorPoly> best;
	ASSERT_EQ(TP::ConvexPartition_OPT(&ell, &best), 1);
	EXPECT_EQ(best.size(), 2);
	EXPECT_DOUBLE_EQ(total_area(best), 3.0);
}

TEST(TriangulatorPartition, MonotoneSweepFailures) {
	List<TriangulatorPoly> none, out;
	EXPECT_EQ(TP::MonotonePartition(&none, &out), 1);
	EXPECT_TRUE(out.empty());

	// A clockwise outline: its lowest vertex is a merge vertex with nothing to
	// its left, and the regular ones find no edge on their left either.
	List<TriangulatorPoly> cw;
	cw.push_back(make_poly(unit_square_cw));
	EXPECT_EQ(TP::MonotonePartition(&cw, &out), 0);
	EXPECT_TRUE(out.empty());

	// A repeated consecutive point breaks the conventions: the sweep then asks
	// for the helper of an edge that was never inserted, and must refuse rather
	// than read it.
	List<TriangulatorPoly> bad;
	bad.push_back(make_poly({ Vector2(4, 1), Vector2(1, 1), Vector2(4, 1) }));
	bad.push_back(make_poly({ Vector2(5, 0), Vector2(6, 2), Vector2(0, 1) }));
	List<TriangulatorPoly> bad_out;
	EXPECT_EQ(TP::MonotonePartition(&bad, &bad_out), 0);
	EXPECT_TRUE(bad_out.empty());

	// Crossing outlines: whatever the sweep makes of them, it ends.
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> d(0, 10);
	for (int round = 0; round < 200; round++) {
		List<TriangulatorPoly> junk, junk_out;
		for (int p = 0; p < 2; p++) {
			Pts pts;
			for (int i = 0; i < 6; i++)
				pts.push_back(Vector2(std::floor(d(rng)), std::floor(d(rng))));
			junk.push_back(make_poly(pts, p == 1));
		}
		TP::Triangulate_MONO(&junk, &junk_out);
		List<TriangulatorPoly> ec_out, hm_out;
		TP::Triangulate_EC(&junk, &ec_out);
		TP::ConvexPartition_HM(&junk, &hm_out);
		for (List<TriangulatorPoly>::Element *e = junk.front(); e; e = e->next()) {
			List<TriangulatorPoly> out;
			TP::Triangulate_OPT(&e->get(), &out);
			TP::ConvexPartition_OPT(&e->get(), &out);
			TP::TriangulateMonotone(&e->get(), &out);
		}
	}
}

TEST(TriangulatorPartition, RandomPolygonsAreCoveredExactly) {
	std::mt19937 rng(11);
	for (int round = 0; round < 30; round++) {
		int n = 4 + round * 2;
		Pts star = random_star(rng, n, 2.0f, 10.0f);
		double area = signed_area(star);
		ASSERT_GT(area, 0.0);

		struct {
			const char *name;
			int (*algorithm)(TriangulatorPoly *, List<TriangulatorPoly> *);
			bool triangles;
		} algorithms[] = {
			{ "EC", TP::Triangulate_EC, true },
			{ "OPT", TP::Triangulate_OPT, true },
			{ "MONO", TP::Triangulate_MONO, true },
			{ "HM", TP::ConvexPartition_HM, false },
			{ "Keil", TP::ConvexPartition_OPT, false },
		};
		int hm_parts = 0;
		for (const auto &a : algorithms) {
			TriangulatorPoly poly = make_poly(star);
			List<TriangulatorPoly> out;
			ASSERT_EQ(a.algorithm(&poly, &out), 1) << a.name << " n=" << n;
			EXPECT_NEAR(total_area(out), area, 1e-4 * area) << a.name << " n=" << n;
			if (a.triangles) {
				EXPECT_EQ(out.size(), n - 2) << a.name << " n=" << n;
			}
			for (const Pts &p : all_points(out)) {
				if (a.triangles) {
					EXPECT_EQ(p.size(), 3u) << a.name;
					EXPECT_GT(signed_area(p), 0.0) << a.name; // no folded triangle hides in the sum
				} else {
					EXPECT_TRUE(is_convex(p)) << a.name << " n=" << n;
				}
			}
			if (std::string(a.name) == "HM")
				hm_parts = out.size();
			if (std::string(a.name) == "Keil") {
				EXPECT_LE(out.size(), hm_parts) << n; // the optimum is never worse
			}
		}
	}
}

TEST(TriangulatorPartition, RandomPolygonsWithHoles) {
	std::mt19937 rng(5);
	for (int round = 0; round < 20; round++) {
		// Holes are stars around points well inside the outer star's inner radius.
		Pts outer = random_star(rng, 12 + round, 20.0f, 30.0f);
		double area = signed_area(outer);
		int corners = outer.size();
		List<TriangulatorPoly> in;
		in.push_back(make_poly(outer));
		int holes = 1 + round % 3;
		for (int h = 0; h < holes; h++) {
			Vector2 c(-10.0f + 10.0f * h, (h % 2) ? 5.0f : -5.0f);
			Pts hole = random_star(rng, 5 + h, 1.0f, 3.0f, c);
			area -= signed_area(hole);
			corners += hole.size();
			in.push_back(make_poly(reversed(hole), true));
		}

		List<TriangulatorPoly> ec, mono, hm;
		ASSERT_EQ(TP::Triangulate_EC(&in, &ec), 1) << round;
		ASSERT_EQ(TP::Triangulate_MONO(&in, &mono), 1) << round;
		ASSERT_EQ(TP::ConvexPartition_HM(&in, &hm), 1) << round;
		// A polygon with h holes and n corners in all has n + 2h - 2 triangles.
		EXPECT_EQ(ec.size(), corners + 2 * holes - 2) << round;
		EXPECT_EQ(mono.size(), corners + 2 * holes - 2) << round;
		EXPECT_NEAR(total_area(ec), area, 1e-4 * area) << round;
		EXPECT_NEAR(total_area(mono), area, 1e-4 * area) << round;
		EXPECT_NEAR(total_area(hm), area, 1e-4 * area) << round;
		for (const Pts &p : all_points(hm))
			EXPECT_TRUE(is_convex(p)) << round;
		for (const Pts &p : all_points(ec))
			EXPECT_GT(signed_area(p), 0.0) << round;
		for (const Pts &p : all_points(mono))
			EXPECT_GT(signed_area(p), 0.0) << round;
	}
}

TEST(TriangulatorPartition, TablesBeyondTheAllocatorFailWithZero) {
	// Ten thousand corners need more than 2^31 bytes of table: refused before
	// any work, not thrown.
	std::mt19937 rng(1);
	Pts big = random_star(rng, 10000, 5.0f, 6.0f);
	TriangulatorPoly poly = make_poly(big);
	List<TriangulatorPoly> out;
	EXPECT_EQ(TP::ConvexPartition_OPT(&poly, &out), 0);
	Pts bigger = random_star(rng, 20000, 5.0f, 6.0f);
	TriangulatorPoly poly2 = make_poly(bigger);
	EXPECT_EQ(TP::Triangulate_OPT(&poly2, &out), 0);
	EXPECT_TRUE(out.empty());
}

TEST(TriangulatorPartition, KeilKeepsThePairItsParentChose) {
	// The sub-polygon (3, 7) opens at a reflex corner and so reads the back of
	// its pair list; the narrowing for its parent must leave the matching pair
	// there too, or corner 3 stays reflex in the part (1, 2, 3, 4, 5, 7).
	const Pts p = { Vector2(7.78546667f, -4.20080996f), Vector2(8.342309f, 2.49487948f), Vector2(2.50850248f, 4.64907074f),
		Vector2(-0.852922738f, 2.85197949f), Vector2(-3.77982116f, 2.03948069f), Vector2(-2.51810527f, -0.753073156f),
		Vector2(-2.50277948f, -4.63846445f), Vector2(0.933054626f, -3.11992216f) };
	TriangulatorPoly poly = make_poly(p);
	List<TriangulatorPoly> parts;
	ASSERT_EQ(TP::ConvexPartition_OPT(&poly, &parts), 1);
	const std::vector<Pts> expected = { { p[0], p[1], p[7] }, { p[1], p[2], p[3], p[5], p[6], p[7] }, { p[3], p[4], p[5] } };
	EXPECT_EQ(all_points(parts), expected);
}

TEST(TriangulatorPartition, MonotoneDiagonalsAttachToTheCopyBelowTheEdge) {
	// Two holes under one outer edge: after a diagonal at a regular vertex, the
	// next diagonal to that vertex must take the copy that carries the edge on,
	// or the pieces wind through each other.
	List<TriangulatorPoly> in;
	in.push_back(make_poly({ Vector2(18.5338069f, 9.29722848f), Vector2(-4.17880769f, 27.5012102f), Vector2(-26.1109398f, 4.30391176f),
	        Vector2(-10.0252487f, -19.3737574f), Vector2(20.6123656f, -20.8730295f) }));
	in.push_back(make_poly({ Vector2(2.19678235f, -4.55332658f), Vector2(-0.936985937f, -1.52832172f), Vector2(2.63115918f, -1.22953737f) }, true));
	in.push_back(make_poly({ Vector2(1.26435488f, 5.98604875f), Vector2(-0.216252386f, 7.573521f), Vector2(2.55342841f, 8.83114943f) }, true));
	double area = 0;
	for (const Pts &p : all_points(in))
		area += signed_area(p);

	List<TriangulatorPoly> pieces;
	ASSERT_EQ(TP::MonotonePartition(&in, &pieces), 1);
	EXPECT_NEAR(total_area(pieces), area, 1e-3);
	for (List<TriangulatorPoly>::Element *e = pieces.front(); e; e = e->next()) {
		List<TriangulatorPoly> triangles;
		EXPECT_EQ(TP::TriangulateMonotone(&e->get(), &triangles), 1) << e->get().GetNumPoints();
		EXPECT_EQ(triangles.size(), e->get().GetNumPoints() - 2);
	}
	List<TriangulatorPoly> triangles;
	ASSERT_EQ(TP::Triangulate_MONO(&in, &triangles), 1);
	EXPECT_EQ(triangles.size(), 11 + 2 * 2 - 2);
}
