// PolygonPathFinder: setup's visibility graph and the inside test on outlines
// with holes, the queries on the edges of the problem, ends moved onto the
// outline at a concave corner, connections and paths compared exactly with a
// Python re-implementation (polygon_path_finder_peer.py, shapely checking
// every path segment stays inside the region), the stored "data" through the
// text and binary formats, its getter when the pool is full, and hostile
// "data" tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/math/math_funcs.h"
#include "core/variant_parser.h"
#include "scene/register_scene_types.h"
#include "scene/resources/polygon_path_finder.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/full_pool.h"
#include "tests/support/peer_process.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

/* Closed loops of points: each loop's points in order, joined last to first. */
struct Outline {
	// Positions and index pairs are kept side by side because setup takes them as two lists. Each
	// pair in connections is two consecutive ints naming one edge, so the list has an even length.
	Vector<Vector2> points;
	Vector<int> connections;

	// Appends one closed loop and returns the outline so that calls chain. Indices start at the
	// number of points already held: a second box after a first adds the pairs 4-5, 5-6, 6-7 and
	// 7-4. The modulo joins the last point back to the loop's first, not to point 0.
	Outline &loop(const std::vector<Vector2> &p_points) {
		int base = points.size();
		int n = p_points.size();
		for (int i = 0; i < n; i++) {
			points.push_back(p_points[i]);
			connections.push_back(base + i);
			connections.push_back(base + (i + 1) % n);
		}
		return *this;
	}
};

// Corners go round from (p_x, p_y), so edge 0-1 lies on y = p_y and edge 1-2 on x = p_x + p_w.
// Expected indices and the order of intersections in the tests depend on this order.
std::vector<Vector2> box(float p_x, float p_y, float p_w, float p_h) {
	return { Vector2(p_x, p_y), Vector2(p_x + p_w, p_y), Vector2(p_x + p_w, p_y + p_h), Vector2(p_x, p_y + p_h) };
}

Ref<PolygonPathFinder> finder_of(const Outline &p_outline) {
	Ref<PolygonPathFinder> f = memnew(PolygonPathFinder);
	f->setup(p_outline.points, p_outline.connections);
	return f;
}

// Reads the graph back through the stored-data getter, one list of neighbour indices per outline
// point. The comparisons are exact, so they check the order of the neighbours as well as which
// ones there are.
std::vector<std::vector<int>> connections_of(Ref<PolygonPathFinder> p_finder) {
	Dictionary d = p_finder->call("_get_data");
	Array c = d["connections"];
	std::vector<std::vector<int>> out;
	for (int i = 0; i < c.size(); i++) {
		DVector<int> ci = c[i];
		out.emplace_back();
		for (int j = 0; j < ci.size(); j++)
			out.back().push_back(ci[j]);
	}
	return out;
}

// Writes a value out as text, so that two dictionaries can be compared by everything in them,
// nested arrays included.
std::string text_of(const Variant &p_value) {
	String out;
	VariantWriter::write_to_string(p_value, out);
	return out.utf8().get_data();
}

// Copies into a std::vector so that gtest can compare a whole path with a braced list in one
// expectation.
std::vector<Vector2> vec(const Vector<Vector2> &p_points) {
	std::vector<Vector2> out;
	for (int i = 0; i < p_points.size(); i++)
		out.push_back(p_points[i]);
	return out;
}

// Setup draws two random numbers to place its outside point, which moves the engine's global
// random state on. The fixture notes that state before each test and puts it back afterwards, so
// no test changes the numbers a later one gets.
class PolygonPathFinderTest : public testing::Test {
protected:
	uint32_t saved_seed = 0;
	void SetUp() override {
		register_scene_types();
		saved_seed = Math::default_seed.load();
	}
	void TearDown() override { Math::seed(saved_seed); }
};

} // namespace

TEST_F(PolygonPathFinderTest, SetupBuildsTheVisibilityGraph) {
	// In a convex outline every corner sees every other, so the diagonals 0-2 and 1-3 join the
	// four sides and each point lists the other three.
	Ref<PolygonPathFinder> square = finder_of(Outline().loop(box(0, 0, 10, 10)));
	EXPECT_EQ(connections_of(square), (std::vector<std::vector<int>>{ { 1, 2, 3 }, { 0, 2, 3 }, { 0, 1, 3 }, { 0, 1, 2 } }));
	EXPECT_EQ(square->get_bounds(), Rect2(0, 0, 10, 10));
	EXPECT_TRUE(square->is_point_inside(Vector2(5, 5)));
	EXPECT_FALSE(square->is_point_inside(Vector2(15, 5)));

	// An L: the pairs 1-4, 1-5 and 2-4 would run outside the region.
	Ref<PolygonPathFinder> ell = finder_of(Outline().loop({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 4), Vector2(4, 4), Vector2(4, 10), Vector2(0, 10) }));
	std::vector<std::vector<int>> c = connections_of(ell);
	EXPECT_EQ(c[1], (std::vector<int>{ 0, 2, 3 }));
	EXPECT_EQ(c[4], (std::vector<int>{ 0, 3, 5 }));
	EXPECT_EQ(c[3], (std::vector<int>{ 0, 1, 2, 4, 5 }));

	// A square hole: the inside test counts both loops.
	Ref<PolygonPathFinder> ring = finder_of(Outline().loop(box(0, 0, 30, 30)).loop(box(10, 10, 10, 10)));
	EXPECT_TRUE(ring->is_point_inside(Vector2(5, 15)));
	EXPECT_FALSE(ring->is_point_inside(Vector2(15, 15)));
	EXPECT_FALSE(ring->is_point_inside(Vector2(35, 15)));
	EXPECT_EQ(ring->get_bounds(), Rect2(0, 0, 30, 30));
	// Around the hole: from the left side to the right side past two of its
	// corners on one side.
	Vector<Vector2> path = ring->find_path(Vector2(5, 15), Vector2(25, 15));
	// An assertion, not an expectation, because the lines below index the path and must not run on
	// a shorter one.
	ASSERT_EQ(path.size(), 4);
	EXPECT_EQ(path[0], Vector2(5, 15));
	EXPECT_EQ(path[1].x, 10);
	EXPECT_EQ(path[2].x, 20);
	EXPECT_EQ(path[1].y, path[2].y);
	// The ends lie level with the middle of the hole, so the ways along y = 10 and y = 20 are
	// equally long and either one is accepted.
	EXPECT_TRUE(path[1].y == 10 || path[1].y == 20);
	EXPECT_EQ(path[3], Vector2(25, 15));
}

TEST_F(PolygonPathFinderTest, QueriesOnTheEdgesOfTheProblem) {
	// Never set up.
	Ref<PolygonPathFinder> empty = memnew(PolygonPathFinder);
	EXPECT_FALSE(empty->is_point_inside(Vector2()));
	EXPECT_EQ(empty->get_intersections(Vector2(-1, -1), Vector2(1, 1)).size(), 0);
	EXPECT_EQ(empty->get_bounds(), Rect2());
	{
		ReportCapture reports;
		// With no edges nothing lowers the starting distance of 1e20, so the query reports and
		// returns the default point.
		EXPECT_EQ(empty->get_closest_point(Vector2(3, 3)), Vector2());
		// The limit is the size less two because the point array ends in two scratch slots for a
		// query's ends. With no points the limit is below zero, so even index 0 is refused.
		EXPECT_EQ(empty->get_point_penalty(0), 0);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' closest_dist==1e20 ' is true. returned: Vector2()", "Index p_point out of size (points.size()-2)." }));
	}
	// Even without an outline the path has two entries, and both ends become the same default
	// point that get_closest_point returned above.
	EXPECT_EQ(vec(empty->find_path(Vector2(3, 3), Vector2(4, 4))), (std::vector<Vector2>{ Vector2(), Vector2() }));

	Ref<PolygonPathFinder> square = finder_of(Outline().loop(box(0, 0, 10, 10)));
	// Two points that see each other come back unmoved; one outside moves
	// onto the outline first.
	EXPECT_EQ(vec(square->find_path(Vector2(1, 2), Vector2(8, 7))), (std::vector<Vector2>{ Vector2(1, 2), Vector2(8, 7) }));
	EXPECT_EQ(vec(square->find_path(Vector2(-4, 5), Vector2(8, 7))), (std::vector<Vector2>{ Vector2(0, 5), Vector2(8, 7) }));
	// A segment through two edges, in edge order (0-1, then 2-3).
	EXPECT_EQ(vec(square->get_intersections(Vector2(5, -5), Vector2(5, 15))), (std::vector<Vector2>{ Vector2(5, 0), Vector2(5, 10) }));
	EXPECT_EQ(square->get_closest_point(Vector2(12, 5)), Vector2(10, 5));

	// Penalties: outline points only.
	{
		ReportCapture reports;
		// Index 4 is the first slot past the square's corners 0 to 3, so it is refused just as -1
		// is.
		square->set_point_penalty(4, 1);
		square->set_point_penalty(-1, 1);
		EXPECT_EQ(reports.count(), 2u);
		EXPECT_EQ(reports.last().error, "Index p_point out of size (points.size()-2).");
	}
	square->set_point_penalty(3, 2.5);
	EXPECT_EQ(square->get_point_penalty(3), 2.5f);

	// An end in a second outline that the first cannot see: no route.
	Ref<PolygonPathFinder> islands = finder_of(Outline().loop(box(0, 0, 10, 10)).loop(box(20, 0, 10, 10)));
	{
		PrintCapture prints;
		// Both ends are inside the region, so neither is moved. Each sees corners of its own box
		// only, and the search runs out of points to try, which gives an empty path and the
		// printed line.
		EXPECT_EQ(islands->find_path(Vector2(5, 5), Vector2(25, 5)).size(), 0);
		EXPECT_EQ(prints.lines, std::vector<std::string>{ "open list empty" });
	}
	// The query left the graph as it was.
	EXPECT_EQ(connections_of(islands)[0], (std::vector<int>{ 1, 2, 3 }));
}

// Ends outside an L move onto its outline; the edges meeting theirs at the
// concave corner (8, 8) still block their sight, so no leg cuts the corner.
TEST_F(PolygonPathFinderTest, EndsMovedOntoTheOutlineKeepTheRouteInside) {
	Ref<PolygonPathFinder> ell = finder_of(Outline().loop({ Vector2(0, 0), Vector2(30, 0), Vector2(30, 8), Vector2(8, 8), Vector2(8, 30), Vector2(0, 30) }));
	// Each row gives the ends as asked for and the whole path expected. In the first, (13, 10) is
	// nearest to the edge y = 8 and moves to (13, 8). A straight leg from (1, 29) would cross x =
	// 8 at y = 16.75, outside the L, so the route has to bend at (8, 8).
	const struct Row {
		const char *what;
		Vector2 from, to;
		std::vector<Vector2> path;
	} rows[] = {
		{ "from inside to beyond the corner", Vector2(1, 29), Vector2(13, 10), { Vector2(1, 29), Vector2(8, 8), Vector2(13, 8) } },
		{ "the other way", Vector2(13, 10), Vector2(1, 29), { Vector2(13, 8), Vector2(8, 8), Vector2(1, 29) } },
		{ "both outside, on either side of the corner", Vector2(9, 10), Vector2(10, 9), { Vector2(8, 10), Vector2(8, 8), Vector2(10, 8) } },
		{ "both outside, onto one edge", Vector2(12, 9), Vector2(20, 9), { Vector2(12, 8), Vector2(20, 8) } },
		{ "onto a convex corner, seeing along the arm", Vector2(-3, -3), Vector2(10, 9), { Vector2(0, 0), Vector2(10, 8) } },
		{ "both inside", Vector2(2, 28), Vector2(28, 2), { Vector2(2, 28), Vector2(8, 8), Vector2(28, 2) } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		EXPECT_EQ(vec(ell->find_path(row.from, row.to)), row.path);
	}
}

TEST_F(PolygonPathFinderTest, SetupRefusals) {
	Ref<PolygonPathFinder> f = finder_of(Outline().loop(box(0, 0, 10, 10)));
	// Taken before the refused call, to show afterwards that nothing moved.
	Dictionary before = f->call("_get_data");
	{
		ReportCapture reports;
		Vector<int> odd;
		odd.push_back(0);
		// The points passed here are a smaller box on purpose: if setup stored them before
		// checking the pair count, the comparison below would show it.
		f->setup(Outline().loop(box(0, 0, 5, 5)).points, odd);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' p_connections.size()&1 ' is true." });
	}
	EXPECT_EQ(text_of(f->call("_get_data")), text_of(before));

	// A pair naming index N: points and bounds stay, the pairs read so far
	// too, and no interior connection is made.
	Outline o = Outline().loop(box(0, 0, 10, 10));
	// Four points make 0 to 3 the valid indices, so the added pair 1-4 is wrong in its second
	// place only. It comes last, after the four good edges have been read.
	o.connections.push_back(1);
	o.connections.push_back(4);
	{
		ReportCapture reports;
		f->setup(o.points, o.connections);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Index e.points[1] out of size (point_count)." });
	}
	EXPECT_EQ(f->get_bounds(), Rect2(0, 0, 10, 10));
	// Only the sides are connected. A finished setup would also have given the diagonals 0-2 and
	// 1-3.
	EXPECT_EQ(connections_of(f), (std::vector<std::vector<int>>{ { 1, 3 }, { 0, 2 }, { 1, 3 }, { 0, 2 } }));
	// Turns the last pair into -1 and 4, both out of range. Only the first is reported, since
	// setup stops at the first bad index.
	o.connections.set(o.connections.size() - 2, -1);
	{
		ReportCapture reports;
		f->setup(o.points, o.connections);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Index e.points[0] out of size (point_count)." });
	}
}

namespace {

// The script is looked up under the source directory named by the environment, or under the
// working directory when the variable is not set.
std::string run_peer(const std::string &p_input) {
	const char *root = getenv("TARVO_SOURCE_DIR");
	return ::run_peer_merged({ "/usr/bin/python3", std::string(root ? root : ".") + "/tests/scene/resources/polygon_path_finder_peer.py", p_input }).out;
}

// Places points at even angles round a centre, each at a random distance. The angle only grows, so
// the loop cannot cross itself however the radii fall, and the mix of near and far points gives
// many concave corners.
std::vector<Vector2> star(std::mt19937 &p_rng, Vector2 p_center, int p_count, float p_min, float p_max) {
	std::uniform_real_distribution<float> radius(p_min, p_max);
	std::vector<Vector2> out;
	for (int i = 0; i < p_count; i++) {
		float a = Math_PI * 2 * i / p_count;
		float r = radius(p_rng);
		out.push_back(p_center + Vector2(std::cos(a), std::sin(a)) * r);
	}
	return out;
}

} // namespace

TEST_F(PolygonPathFinderTest, ConnectionsAndPathsMatchThePeer) {
	std::mt19937 rng(202);
	// The holes must lie wholly inside their outer loops. In the third outline the star's radius
	// is at least 9, while the corners of the box at its centre are about 2.83 away from it.
	std::vector<Outline> outlines = {
		Outline().loop({ Vector2(0, 0), Vector2(30, 0), Vector2(30, 8), Vector2(8, 8), Vector2(8, 30), Vector2(0, 30) }),
		Outline().loop(box(0, 0, 40, 40)).loop(box(8, 8, 8, 8)).loop(box(24, 20, 6, 12)),
		Outline().loop(star(rng, Vector2(20, 20), 24, 9, 19)).loop(box(18, 18, 4, 4)),
		Outline().loop({ Vector2(0, 0), Vector2(40, 0), Vector2(40, 30), Vector2(32, 30), Vector2(32, 6), Vector2(24, 6), Vector2(24, 30), Vector2(16, 30), Vector2(16, 6), Vector2(8, 6), Vector2(8, 30), Vector2(0, 30) }),
		Outline().loop(star(rng, Vector2(0, 0), 40, 5, 25)),
	};
	TempFolder tmp;
	FILE *f = fopen(tmp.at("cases.txt").c_str(), "w");
	ASSERT_TRUE(f);
	int queries = 0;
	std::uniform_real_distribution<float> coord(-30, 50);
	for (const Outline &o : outlines) {
		fprintf(f, "case\n");
		Vector2 outside;
		for (int i = 0; i < o.points.size(); i++) {
			// Nine significant digits are enough to bring a float back exactly, so the peer starts
			// from the same values as the finder.
			fprintf(f, "point %.9g %.9g\n", o.points[i].x, o.points[i].y);
			// Collects the largest x and the largest y. Starting from the first point and not from
			// zero keeps the result right for an outline that has only negative coordinates.
			outside = i == 0 ? o.points[i] : Vector2(MAX(outside.x, o.points[i].x), MAX(outside.y, o.points[i].y));
		}
		for (int i = 0; i < o.connections.size(); i += 2)
			fprintf(f, "segment %d %d\n", o.connections[i], o.connections[i + 1]);
		// The same two draws setup makes, for the same outside point.
		Math::seed(rng());
		// Looks ahead at the numbers setup is about to draw, then restores the state so that setup
		// draws them again. Nothing may draw from Math between the restore and finder_of below, or
		// the peer would be told another outside point.
		uint32_t state = Math::default_seed.load();
		// Declarators in one declaration are evaluated in order, so r1 is the first draw and r2
		// the second.
		double r1 = Math::randf(), r2 = Math::randf();
		Math::seed(state);
		// The sum is worked out in double and rounded to float once, on the assignment. Rounding
		// at another step could change the last bit, and the comparison with the peer is exact.
		outside.x = double(outside.x) + 20.451 + r1 * 10.2039;
		outside.y = double(outside.y) + 21.193 + r2 * 12.5412;
		fprintf(f, "outside %.9g %.9g\n", outside.x, outside.y);

		Ref<PolygonPathFinder> finder = finder_of(o);
		std::vector<std::vector<int>> c = connections_of(finder);
		for (size_t i = 0; i < c.size(); i++) {
			fprintf(f, "connections %d", int(i));
			for (int j : c[i])
				fprintf(f, " %d", j);
			fprintf(f, "\n");
		}
		PrintCapture quiet; // "open list empty"
		for (int q = 0; q < 60; q++) {
			// The first 30 queries run without penalties. The penalty lines are written between
			// the two halves, so a reader going through the file in order applies them only to the
			// later queries.
			if (q == 30) {
				// Heavy penalties on a third of the points for the rest.
				for (int i = 0; i < o.points.size(); i += 3) {
					// A whole number from 0 to 49, which a float holds exactly.
					float penalty = float(rng() % 50);
					finder->set_point_penalty(i, penalty);
					fprintf(f, "penalty %d %.9g\n", i, penalty);
				}
			}
			// Most ends inside the region, the rest anywhere.
			Vector2 ends[2];
			for (Vector2 &end : ends) {
				end = Vector2(coord(rng), coord(rng));
				// Three queries in four redraw each end until it is inside, and every fourth keeps
				// its first draw. The limit of 200 tries ends the loop on a thin region, and the
				// last draw is then used wherever it lies.
				for (int tries = 0; q % 4 != 3 && tries < 200 && !finder->is_point_inside(end); tries++)
					end = Vector2(coord(rng), coord(rng));
			}
			Vector2 from = ends[0], to = ends[1];
			Vector<Vector2> path = finder->find_path(from, to);
			// A query without a route is written as result 0 with no coordinates, so the peer has
			// to agree on failures too.
			fprintf(f, "query %.9g %.9g %.9g %.9g\nresult %d", from.x, from.y, to.x, to.y, path.size());
			for (int i = 0; i < path.size(); i++)
				fprintf(f, " %.9g %.9g", path[i].x, path[i].y);
			fprintf(f, "\n");
			queries++;
		}
	}
	// The file must be closed before the peer starts, or its buffered end might not be on disk
	// yet.
	fclose(f);
	// Five outlines of 60 queries make the expected answer "ok 300". Having the count in it shows
	// that the peer went through every query.
	EXPECT_EQ(run_peer(tmp.at("cases.txt")), "ok " + std::to_string(queries) + "\n");
}

class StoredPolygonPathFinderTest : public PolygonPathFinderTest {
protected:
	TempFolder tmp{ "polygon-path-finder" };
	TestGlobals *globals = nullptr;
	void SetUp() override {
		PolygonPathFinderTest::SetUp();
		globals = new TestGlobals(tmp.str());
	}
	void TearDown() override {
		delete globals;
		PolygonPathFinderTest::TearDown();
	}
};

TEST_F(StoredPolygonPathFinderTest, RoundTripsThroughTheTextAndBinaryFormats) {
	Ref<PolygonPathFinder> f = finder_of(Outline().loop(box(0, 0, 30, 30)).loop(box(10, 10, 10, 10)));
	// Point 5 is a corner of the hole, so the stored penalties must cover the second loop as well.
	f->set_point_penalty(5, 3.5);
	Dictionary data = f->call("_get_data");
	EXPECT_EQ(data.size(), 5);
	// Runs a query between reading the data and saving. What is loaded must still equal the
	// earlier data, so a query may leave no trace in what is stored.
	EXPECT_EQ(Vector<Vector2>(f->find_path(Vector2(5, 15), Vector2(25, 15))).size(), 4);

	for (const char *path : { "res://finder.tres", "res://finder.res" }) {
		SCOPED_TRACE(path);
		ASSERT_EQ(ResourceSaver::save(path, f), OK);
		Ref<PolygonPathFinder> back = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(text_of(back->call("_get_data")), text_of(data));
		EXPECT_EQ(back->get_point_penalty(5), 3.5f);
		// The outside point is placed again from the loaded points, so the
		// inside test and the search work on the loaded finder.
		EXPECT_TRUE(back->is_point_inside(Vector2(5, 15)));
		EXPECT_FALSE(back->is_point_inside(Vector2(15, 15)));
		EXPECT_EQ(vec(back->find_path(Vector2(5, 15), Vector2(25, 15))), vec(f->find_path(Vector2(5, 15), Vector2(25, 15))));
	}
	// Checks that each extension chose its own format: the text file names the class in its
	// header, and the binary one starts with its four-byte mark.
	EXPECT_NE(tmp.read("finder.tres").find("[kx_resource type=\"PolygonPathFinder\""), std::string::npos);
	EXPECT_EQ(tmp.read("finder.res").substr(0, 4), "RSRC");
}

TEST_F(PolygonPathFinderTest, StoredDataReportsAFullPool) {
	// Each array of the stored data in turn finds no room in the pool (the
	// ones before it do): the getter reports and hands out an empty
	// dictionary; with room again it gives the data.
	Ref<PolygonPathFinder> f = finder_of(Outline().loop(box(0, 0, 30, 30)));
	Dictionary data = f->call("_get_data");
	std::string expected = text_of(data);
	Array connections = data["connections"];
	ASSERT_EQ(connections.size(), 4);
	size_t connected = 0; // the points whose connections take an entry
	// An empty array takes no pool entry, so only points with neighbours count. In this square all
	// four have some, which makes connected 4.
	for (int i = 0; i < connections.size(); i++)
		connected += DVector<int>(connections[i]).size() > 0;
	ASSERT_GT(connected, 0u);
	// A spare of k lets the first k arrays through and fails the next one. The getter fills
	// points, penalties, one array per connected point and then segments, so here the fourth
	// connections array fails with 5 to spare and segments with 6.
	const struct {
		const char *fails;
		size_t spare;
	} rows[] = { { "points", 0 }, { "penalties", 1 }, { "the first connections", 2 }, { "the last connections", 1 + connected }, { "segments", 2 + connected } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.fails);
		// Lives for one turn of the loop, so the pool has room again before the next row and
		// before the last check.
		FullPool full(row.spare);
		ASSERT_GT(full.held.size(), 1000u);
		ReportCapture reports;
		Dictionary got = f->call("_get_data");
		EXPECT_TRUE(got.empty());
		EXPECT_FALSE(reports.empty());
	}
	ReportCapture reports;
	EXPECT_EQ(text_of(f->call("_get_data")), expected);
	EXPECT_TRUE(reports.empty());
}

namespace {

// Builds new data on each call, because the rows below change the dictionary they are given.
Dictionary square_data() {
	Ref<PolygonPathFinder> f = finder_of(Outline().loop(box(0, 0, 10, 10)));
	return f->call("_get_data");
}

DVector<int> ints(std::initializer_list<int> p_values) {
	DVector<int> out;
	for (int v : p_values)
		out.push_back(v);
	return out;
}

} // namespace

TEST_F(PolygonPathFinderTest, HostileDataIsRefusedOrHandled) {
	const std::string missing = "Condition ' !p_data.has(\"";
	typedef std::function<void(Dictionary &)> Spoil;
	// Most refusals happen before anything is taken, so no points are held afterwards. Odd
	// segments are found later, when the points are already in, which leaves 4 points and no
	// edges. Values of the wrong type convert to empty arrays; their counts agree at 0, so they
	// load as an empty outline.
	const struct {
		const char *what;
		Spoil spoil;
		std::string report; // empty: loads
		int points_after; // outline points held afterwards (-1: none at all)
		int edges_after;
	} rows[] = {
		{ "intact", [](Dictionary &) {}, "", 4, 4 },
		{ "no points", [](Dictionary &d) { d.erase("points"); }, missing + "points\") ' is true.", -1, 0 },
		{ "no connections", [](Dictionary &d) { d.erase("connections"); }, missing + "connections\") ' is true.", -1, 0 },
		{ "no segments", [](Dictionary &d) { d.erase("segments"); }, missing + "segments\") ' is true.", -1, 0 },
		{ "no bounds", [](Dictionary &d) { d.erase("bounds"); }, missing + "bounds\") ' is true.", -1, 0 },
		{ "connections of another count", [](Dictionary &d) { Array c = d["connections"]; c.resize(3); d["connections"] = c; }, "Condition ' c.size()!=p.size() ' is true.", -1, 0 },
		{ "a connection to -1", [](Dictionary &d) { Array c = d["connections"]; c[2] = ints({ 1, -1 }); d["connections"] = c; }, "Index point out of size (point_count).", -1, 0 },
		{ "a connection to N", [](Dictionary &d) { Array c = d["connections"]; c[0] = ints({ 4 }); d["connections"] = c; }, "Index point out of size (point_count).", -1, 0 },
		{ "a connection to a scratch slot", [](Dictionary &d) { Array c = d["connections"]; c[0] = ints({ 5 }); d["connections"] = c; }, "Index point out of size (point_count).", -1, 0 },
		{ "a segment to N", [](Dictionary &d) { d["segments"] = ints({ 0, 1, 3, 4 }); }, "Index point out of size (point_count).", -1, 0 },
		{ "a segment to -1", [](Dictionary &d) { d["segments"] = ints({ 0, -1 }); }, "Index point out of size (point_count).", -1, 0 },
		{ "odd segments", [](Dictionary &d) { d["segments"] = ints({ 0, 1, 2 }); }, "Condition ' sc&1 ' is true.", 4, 0 },
		{ "penalties of another count are ignored", [](Dictionary &d) { DVector<float> p; p.push_back(9); d["penalties"] = p; }, "", 4, 4 },
		{ "values of the wrong types", [](Dictionary &d) { d["points"] = 7; d["connections"] = Array(); d["segments"] = "x"; }, "", 0, 0 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Dictionary d = square_data();
		row.spoil(d);
		Ref<PolygonPathFinder> f = memnew(PolygonPathFinder);
		{
			ReportCapture reports;
			f->call("_set_data", d);
			// The text after the expectation is evaluated only when it fails, so last() is not
			// asked for a report when there are none.
			if (row.report.empty())
				EXPECT_TRUE(reports.empty()) << reports.last().error;
			else
				EXPECT_EQ(reports.texts(), std::vector<std::string>{ row.report });
		}
		Dictionary back = f->call("_get_data");
		EXPECT_EQ(DVector<Vector2>(back["points"]).size(), MAX(row.points_after, 0));
		// Segments are stored as a flat list of pairs, two ints to an edge.
		EXPECT_EQ(DVector<int>(back["segments"]).size(), row.edges_after * 2);
		// Whatever was taken, queries stay within what is there.
		PrintCapture quiet;
		// No result is compared here. The calls have to come back without leaving the arrays, and
		// the captures take whatever they report or print.
		ReportCapture reports;
		f->find_path(Vector2(1, 1), Vector2(9, 9));
		f->find_path(Vector2(-5, 5), Vector2(15, 5));
		f->is_point_inside(Vector2(5, 5));
		f->get_closest_point(Vector2(5, 5));
		f->get_intersections(Vector2(-1, 5), Vector2(11, 5));
	}
}

TEST_F(PolygonPathFinderTest, LoadingAddsToWhatIsHeldAndDropsWhatNamesGonePoints) {
	// A larger finder first: ten points in two loops.
	Ref<PolygonPathFinder> f = finder_of(Outline().loop(box(0, 0, 10, 10)).loop({ Vector2(20, 0), Vector2(30, 0), Vector2(30, 10), Vector2(25, 15), Vector2(20, 10), Vector2(22, 5) }));
	Dictionary small;
	small["bounds"] = Rect2(0, 0, 4, 4);
	DVector<Vector2> p;
	for (const Vector2 &v : box(0, 0, 4, 4))
		p.push_back(v);
	small["points"] = p;
	Array c;
	c.push_back(ints({ 1 }));
	c.push_back(ints({ 0 }));
	c.push_back(ints({ 3 }));
	c.push_back(ints({ 2 }));
	small["connections"] = c;
	// Names only the edges 0-1 and 2-3, fewer than the finder already has among its first four
	// points. That makes it visible below whether loading replaces the edges or adds to them.
	small["segments"] = ints({ 0, 1, 2, 3 });
	{
		ReportCapture reports;
		f->call("_set_data", small);
		EXPECT_TRUE(reports.empty());
	}
	Dictionary back = f->call("_get_data");
	EXPECT_EQ(DVector<Vector2>(back["points"]).size(), 4);
	// The square's own connections and edges stay; nothing names 4 or beyond.
	EXPECT_EQ(connections_of(f), (std::vector<std::vector<int>>{ { 1, 2, 3 }, { 0, 2, 3 }, { 0, 1, 3 }, { 0, 1, 2 } }));
	// Eight ints are four edges: 1-2 and 3-0 were kept, and 0-1 and 2-3 were held already and are
	// not doubled. The six edges of the second loop are gone with its points.
	EXPECT_EQ(DVector<int>(back["segments"]).size(), 8);
	// Bounds are replaced, not merged with the larger ones held before.
	EXPECT_EQ(f->get_bounds(), Rect2(0, 0, 4, 4));
	PrintCapture quiet;
	ReportCapture reports;
	Vector<Vector2> path = f->find_path(Vector2(1, 1), Vector2(3, 3));
	EXPECT_EQ(path.size(), 2);
	EXPECT_TRUE(reports.empty());
}
