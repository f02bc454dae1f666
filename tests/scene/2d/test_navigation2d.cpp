// Navigation2D: linking by shared grid edges (waiting lists, near-coincident
// vertices, unlink and relink in different orders, moved and removed
// registrations), the refusals and reports, the owner looked up by id, paths
// on generated meshes compared exactly with a Python re-implementation
// (navigation_peer.py, with networkx checking reachability and corridors), and
// the nearest point against brute force.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "scene/2d/navigation2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Builds a resource whose polygons may index past its vertices, which is what the tests of bad
// indices need. It stores a long enough vertex list, then the polygons, then the real vertices;
// storing the real ones first would get the bad polygons refused.
Ref<NavigationPolygon> polygon_of(const std::vector<Vector2> &p_vertices, const std::vector<std::vector<int>> &p_polygons) {
	Ref<NavigationPolygon> nav = memnew(NavigationPolygon);
	// The resource refuses polygons that index past its vertices when they
	// are stored, so such polygons come from vertices shrunk afterwards:
	// Navigation2D checks them again at link time.
	int needed = 0;
	// The highest index plus one decides the padding: { 1, 9, 5 } needs 10 vertices, even if only
	// 6 real ones follow. With no polygons it stays 0.
	for (const std::vector<int> &indices : p_polygons) {
		for (int i : indices)
			needed = MAX(needed, i + 1);
	}
	// The padded positions are placeholders and are replaced below before anything reads the
	// resource.
	DVector<Vector2> padded;
	padded.resize(needed);
	nav->set_vertices(padded);
	for (const std::vector<int> &indices : p_polygons) {
		DVector<int> ip;
		for (int i : indices)
			ip.push_back(i);
		nav->add_polygon(ip);
	}
	DVector<Vector2> v;
	for (const Vector2 &p : p_vertices)
		v.push_back(p);
	// Replacing the vertices leaves the stored polygons as they are, so an index valid for the
	// padded list can now lie past the end.
	nav->set_vertices(v);
	return nav;
}

// A rectangle as one four-cornered polygon, given by its corner and size. Its corners run around
// the outline, so neighbouring entries form the edges that can link.
Ref<NavigationPolygon> rect(float p_x, float p_y, float p_w, float p_h) {
	return polygon_of({ Vector2(p_x, p_y), Vector2(p_x + p_w, p_y), Vector2(p_x + p_w, p_y + p_h), Vector2(p_x, p_y + p_h) }, { { 0, 1, 2, 3 } });
}

// A pure translation; the first four numbers are the identity basis.
Matrix32 moved(float p_x, float p_y) {
	return Matrix32(1, 0, 0, 1, p_x, p_y);
}

typedef CanvasFixture Navigation2DTest;

} // namespace

/* Each row builds registrations, then asks for an unoptimized path from the
 * first square's middle: the point count shows whether (and through how many
 * edges) the polygons link. */
TEST_F(Navigation2DTest, LinkingTable) {
	typedef std::function<void(Navigation2D *)> Build;
	// An unoptimized path has the start, one point for each edge crossed, and the end: two linked
	// squares give 3 points, a chain of three gives 4. Vertices link by their floored position, so
	// (10.3, 0) and (10.9, 0.2) both count as (10, 0). A shift of -0.2 moves x = 10 to 9.8, which
	// floors to 9, and the link is gone. An edge joins two polygons at a time; further ones wait
	// in order until a place is free.
	const struct {
		const char *what;
		Build build;
		// The target has to lie only in the polygon being asked about. The second square ends at x
		// = 20, so (25, 5) tests the third polygon, and (45, 5) tests the fourth, which reaches to
		// x = 50.
		Vector2 to;
		int points; // 0: no path
	} rows[] = {
		{ "two squares sharing an edge", [](Navigation2D *n) { n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); n->navpoly_create(rect(10, 0, 10, 10), Matrix32()); }, Vector2(15, 5), 3 },
		{ "squares a cell apart", [](Navigation2D *n) { n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); n->navpoly_create(rect(11, 0, 10, 10), Matrix32()); }, Vector2(15, 5), 0 },
		{ "near-coincident vertices in one cell", [](Navigation2D *n) { n->navpoly_create(rect(0, 0, 10.3, 10.7), Matrix32()); n->navpoly_create(polygon_of({ Vector2(10.9, 0.2), Vector2(20, 0), Vector2(20, 10), Vector2(10.01, 10.99) }, { { 0, 1, 2, 3 } }), Matrix32()); }, Vector2(15, 5), 3 },
		{ "moved within the cell keeps the link", [](Navigation2D *n) { n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); int b = n->navpoly_create(rect(10, 0, 10, 10), Matrix32()); n->navpoly_set_transform(b, moved(0.5, 0.25)); }, Vector2(15, 5), 3 },
		{ "moved into the next cell breaks it", [](Navigation2D *n) { n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); int b = n->navpoly_create(rect(10, 0, 10, 10), Matrix32()); n->navpoly_set_transform(b, moved(-0.2, 0)); }, Vector2(15, 5), 0 },
		{ "moved away and back relinks", [](Navigation2D *n) { n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); int b = n->navpoly_create(rect(10, 0, 10, 10), Matrix32()); n->navpoly_set_transform(b, moved(50, 0)); n->navpoly_set_transform(b, Matrix32()); }, Vector2(15, 5), 3 },
		{ "a third polygon on the edge waits", [](Navigation2D *n) { n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); n->navpoly_create(rect(10, 0, 10, 10), Matrix32()); n->navpoly_create(rect(10, 0, 30, 10), Matrix32()); }, Vector2(25, 5), 0 },
		{ "removing the second promotes the waiting one", [](Navigation2D *n) { n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); int b = n->navpoly_create(rect(10, 0, 10, 10), Matrix32()); n->navpoly_create(rect(10, 0, 30, 10), Matrix32()); n->navpoly_remove(b); }, Vector2(25, 5), 3 },
		{ "the second of two waiting ones stays queued", [](Navigation2D *n) { n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); int b = n->navpoly_create(rect(10, 0, 10, 10), Matrix32()); n->navpoly_create(rect(10, 0, 30, 10), Matrix32()); n->navpoly_create(rect(10, 0, 40, 10), Matrix32()); n->navpoly_remove(b); }, Vector2(45, 5), 0 },
		{ "a removed waiting edge leaves the queue", [](Navigation2D *n) { n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); int b = n->navpoly_create(rect(10, 0, 10, 10), Matrix32()); int c = n->navpoly_create(rect(10, 0, 30, 10), Matrix32()); n->navpoly_create(rect(10, 0, 40, 10), Matrix32()); n->navpoly_remove(c); n->navpoly_remove(b); }, Vector2(45, 5), 3 },
		{ "removing the first makes the second first", [](Navigation2D *n) { int a = n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); n->navpoly_create(rect(10, 0, 10, 10), Matrix32()); n->navpoly_remove(a); n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); }, Vector2(15, 5), 3 },
		{ "unlinked in the other order", [](Navigation2D *n) { int a = n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); int b = n->navpoly_create(rect(10, 0, 10, 10), Matrix32()); n->navpoly_remove(b); n->navpoly_remove(a); n->navpoly_create(rect(10, 0, 10, 10), Matrix32()); n->navpoly_create(rect(0, 0, 10, 10), Matrix32()); }, Vector2(15, 5), 3 },
		{ "a chain of three in one registration", [](Navigation2D *n) { n->navpoly_create(polygon_of({ Vector2(0, 0), Vector2(10, 0), Vector2(20, 0), Vector2(30, 0), Vector2(30, 10), Vector2(20, 10), Vector2(10, 10), Vector2(0, 10) }, { { 0, 1, 6, 7 }, { 1, 2, 5, 6 }, { 2, 3, 4, 5 } }), Matrix32()); }, Vector2(25, 5), 4 },
		{ "a bad index drops only its polygon", [](Navigation2D *n) { n->navpoly_create(polygon_of({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(20, 0), Vector2(20, 10) }, { { 0, 1, 2, 3 }, { 1, 9, 5 }, { 1, 4, 5, 2 } }), Matrix32()); }, Vector2(15, 5), 3 },
		{ "a vertex off the int grid drops only its polygon", [](Navigation2D *n) { n->navpoly_create(polygon_of({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(20, 0), Vector2(20, 10), Vector2(3e9, 5), Vector2(std::numeric_limits<float>::quiet_NaN(), 5) }, { { 0, 1, 2, 3 }, { 4, 6, 5 }, { 4, 7, 5 }, { 1, 4, 5, 2 } }), Matrix32()); }, Vector2(15, 5), 3 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		// A new map for each row, so no linked or waiting edge is carried over into the next one.
		Navigation2D *nav = memnew(Navigation2D);
		{
			// Some rows contain polygons that get reported and dropped on purpose. The capture
			// ends with this block, so it covers the building but not the path query.
			ReportCapture quiet;
			row.build(nav);
		}
		Vector<Vector2> path = nav->get_simple_path(Vector2(5, 5), row.to, false);
		EXPECT_EQ(path.size(), row.points);
		// A result without points has no first or last entry to compare.
		if (path.size() > 0) {
			EXPECT_EQ(path[0], Vector2(5, 5));
			EXPECT_EQ(path[path.size() - 1], row.to);
		}
		memdelete(nav);
	}
}

TEST_F(Navigation2DTest, RefusalsAndReports) {
	// The texts are compared in full, spaces included. This one answers for ids that were never
	// given out as well as for ids already removed.
	const std::string unknown = "Condition ' !navpoly_map.has(p_id) ' is true.";
	const std::string not_linked = "Condition ' !nm.linked ' is true.";
	const std::string invalid = "Condition ' !valid ' is true. Continuing..:";
	typedef std::function<void(Navigation2D *)> Act;
	// The expected reports are listed in the order they are made. A registration that never linked
	// is reported once when moved and once when removed, hence two texts. An unchanged transform
	// returns before that check, hence none. A polygon that cannot be linked gives one report
	// each, so two bad triangles out of three give two.
	const struct {
		const char *what;
		Act act;
		std::vector<std::string> texts;
	} rows[] = {
		{ "an empty resource is refused", [](Navigation2D *n) { EXPECT_EQ(n->navpoly_create(Ref<NavigationPolygon>(), Matrix32()), -1); }, { "Condition ' p_navpoly.is_null() ' is true. returned: -1" } },
		{ "moving the refused id", [](Navigation2D *n) { n->navpoly_set_transform(-1, moved(1, 1)); }, { unknown } },
		{ "removing the refused id", [](Navigation2D *n) { n->navpoly_remove(-1); }, { unknown } },
		{ "removing twice", [](Navigation2D *n) { int id = n->navpoly_create(rect(0, 0, 1, 1), Matrix32()); n->navpoly_remove(id); n->navpoly_remove(id); }, { unknown } },
		{ "an empty vertex list never links", [](Navigation2D *n) { int id = n->navpoly_create(polygon_of({}, {}), Matrix32()); n->navpoly_set_transform(id, moved(1, 0)); n->navpoly_remove(id); }, { not_linked, not_linked } },
		{ "an unchanged transform does nothing", [](Navigation2D *n) { int id = n->navpoly_create(polygon_of({}, {}), moved(1, 0)); n->navpoly_set_transform(id, moved(1, 0)); }, {} },
		{ "indices past either end", [](Navigation2D *n) { n->navpoly_create(polygon_of({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1) }, { { 0, 1, 3 }, { 3, 1, 2 }, { 0, 1, 2 } }), Matrix32()); }, { invalid, invalid } },
		{ "a scale that pushes vertices past the int range", [](Navigation2D *n) { n->navpoly_create(rect(0, 0, 1, 1), Matrix32(1e30, 0, 0, 1e30, 0, 0)); n->navpoly_create(rect(0, 0, 1, 1), Matrix32(1, 0, 0, 1, -3e9, 0)); n->navpoly_create(rect(0, 0, 1, 1), Matrix32(1, 0, 0, 1, 0, INFINITY)); }, { invalid, invalid, invalid } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Navigation2D *nav = memnew(Navigation2D);
		ReportCapture reports;
		row.act(nav);
		// The texts are read before the map is deleted, so reports made during its deletion would
		// not be compared.
		EXPECT_EQ(reports.texts(), row.texts);
		memdelete(nav);
	}
}

TEST_F(Navigation2DTest, QueriesOnTheEdgesOfTheProblem) {
	Navigation2D *nav = memnew(Navigation2D);
	// With nothing registered, the answers are an empty path, the origin and no owner, and none of
	// them depends on the point asked for.
	EXPECT_EQ(nav->get_simple_path(Vector2(), Vector2(1, 1)).size(), 0);
	EXPECT_EQ(nav->get_closest_point(Vector2(3, 4)), Vector2());
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(3, 4)), nullptr);

	// Ids from 1, never reused.
	EXPECT_EQ(nav->navpoly_create(rect(0, 0, 10, 10), Matrix32()), 1);
	nav->navpoly_remove(1);
	EXPECT_EQ(nav->navpoly_create(rect(0, 0, 10, 10), Matrix32()), 2);
	// This square starts at x = 20 while the other ends at x = 10, so they share no edge.
	int island = nav->navpoly_create(rect(20, 0, 10, 10), Matrix32());
	EXPECT_EQ(island, 3);

	// One polygon: the two points, with or without optimization.
	for (bool optimize : { false, true }) {
		// Both points lie in the same polygon, so no edge is crossed and optimization has nothing
		// to shorten.
		Vector<Vector2> path = nav->get_simple_path(Vector2(1, 1), Vector2(8, 3), optimize);
		ASSERT_EQ(path.size(), 2);
		EXPECT_EQ(path[0], Vector2(1, 1));
		EXPECT_EQ(path[1], Vector2(8, 3));
	}
	// Disconnected islands: the open list runs dry.
	EXPECT_EQ(nav->get_simple_path(Vector2(1, 1), Vector2(25, 5)).size(), 0);
	// A start outside every polygon moves onto the nearest edge.
	Vector<Vector2> outside = nav->get_simple_path(Vector2(-5, 4), Vector2(3, 4));
	// Asserted before indexing. The start (-5, 4) is moved straight across to the left edge at x =
	// 0, and the moved point replaces it in the path.
	ASSERT_EQ(outside.size(), 2);
	EXPECT_EQ(outside[0], Vector2(0, 4));
	// The containment test uses floored vertices: (10.5, 5) lies beyond
	// the polygon (0, 0)-(10.9, 10.9) as the grid sees it.
	int frac = nav->navpoly_create(rect(40, 0, 10.9, 10.9), Matrix32());
	EXPECT_EQ(nav->get_closest_point(Vector2(50.5, 5)), Vector2(50, 5));
	EXPECT_EQ(nav->get_closest_point(Vector2(49.5, 5)), Vector2(49.5, 5));
	nav->navpoly_remove(frac);
	nav->navpoly_remove(island);
	memdelete(nav);
}

TEST_F(Navigation2DTest, OwnersAreLookedUpAndGoneOnesAnswerNull) {
	Navigation2D *nav = memnew(Navigation2D);
	// The two nodes only serve as identities to compare with and are never added to the tree. The
	// one called far owns the square at the origin, the other the square starting at x = 12.
	Node *near = memnew(Node);
	Node *far = memnew(Node);
	// The order of registration matters below, since both overlaps and ties go to the earlier one.
	// The third square is given no owner.
	nav->navpoly_create(rect(0, 0, 10, 10), Matrix32(), far);
	nav->navpoly_create(rect(12, 0, 10, 10), Matrix32(), near);
	nav->navpoly_create(rect(30, 0, 10, 10), Matrix32());
	// A point two registrations contain goes to the earlier one.
	int overlap = nav->navpoly_create(rect(2, 2, 6, 6), Matrix32(), near);
	// (5, 5) lies in the first square and also in the overlapping one, which spans 2 to 8 on both
	// axes.
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(5, 5)), far);
	nav->navpoly_remove(overlap);
	// Inside wins over a nearer edge of another registration.
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(9.9, 5)), far);
	// A point in the gap: 1.5 away from the edge at x = 10, but only 0.5 from the one at x = 12.
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(11.5, 5)), near);
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(35, 5)), nullptr);
	// The corners (10, 0) and (12, 0) are equally far away, each 1 across and 20 down.
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(11, -20)), far); // tie: the earlier edge
	// The registration outlives its owner: (15, 5) still falls in that square, but looking up the
	// owner now finds nothing. The other owner's answer is unaffected.
	memdelete(near);
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(15, 5)), nullptr);
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(5, 5)), far);
	// Through the class database, as a script asks.
	Variant::CallError ce;
	// A call by name takes an array of pointers to its arguments and their number, so the value
	// and the pointer array both have to stay alive for the two calls below.
	Variant args[] = { Vector2(5, 5) };
	const Variant *argp[] = { &args[0] };
	EXPECT_EQ((Object *)nav->call("get_closest_point_owner", argp, 1, ce), far);
	memdelete(far);
	EXPECT_EQ((Object *)nav->call("get_closest_point_owner", argp, 1, ce), nullptr);
	memdelete(nav);
}

namespace {

/* A W x H grid of cells, some left out, each cell a quad or two triangles in
 * either winding, its corners jittered within their grid cell; rows go to
 * registrations of three rows each so links cross registrations. */
struct GeneratedMesh {
	// Holds the same corners, winding and order as the registered polygons. Since the order can
	// decide ties, whoever recomputes the answers has to go through them in this sequence.
	std::vector<std::vector<Vector2>> polygons; // in visiting order
};

// Registers a random grid mesh on the given map and returns its polygons as points. The cell size
// should be a whole number, as in the callers, so that a corner plus its jitter still floors to
// the intended grid position.
GeneratedMesh generate(Navigation2D *p_nav, std::mt19937 &p_rng, int p_w, int p_h, float p_cell) {
	// Staying below 1 keeps the jitter within the unit cell: a corner at 8 lands somewhere from 8
	// to 8.9 and floors to 8.
	std::uniform_real_distribution<float> jitter(0, 0.9f);
	// One draw decides everything about a cell: 0 is a hole, 1 and 2 are quads, 3 to 5 are pairs
	// of triangles, and odd values reverse the winding.
	std::uniform_int_distribution<int> coin(0, 5);
	std::vector<Vector2> corners((p_w + 1) * (p_h + 1));
	for (int y = 0; y <= p_h; y++) {
		for (int x = 0; x <= p_w; x++)
			corners[y * (p_w + 1) + x] = Vector2(x * p_cell + jitter(p_rng), y * p_cell + jitter(p_rng));
	}
	GeneratedMesh out;
	// With 7 rows the bands are rows 0 to 2, 3 to 5, and row 6 alone; the MIN below keeps the last
	// band within the grid.
	for (int band = 0; band < p_h; band += 3) {
		// Each registration gets all the corners, not just those of its band, so the same index
		// means the same corner everywhere. Bands that meet therefore use identical corners along
		// the border and link there.
		std::vector<Vector2> vertices = corners;
		std::vector<std::vector<int>> polygons;
		for (int y = band; y < MIN(band + 3, p_h); y++) {
			for (int x = 0; x < p_w; x++) {
				int kind = coin(p_rng);
				if (kind == 0)
					continue; // a hole
				// The corners in order around the cell. With 3 cells per row, the cell at x = 1, y
				// = 0 has a = 1, b = 2, c = 6, d = 5. Two triangles share the diagonal from a to
				// c.
				int a = y * (p_w + 1) + x, b = a + 1, c = a + p_w + 2, d = a + p_w + 1;
				bool reverse = kind & 1;
				std::vector<std::vector<int>> cell;
				if (kind < 3)
					cell = { { a, b, c, d } };
				else
					cell = { { a, b, c }, { a, c, d } };
				// The loop takes a copy, so it can be reversed in place.
				for (std::vector<int> poly : cell) {
					if (reverse)
						std::reverse(poly.begin(), poly.end());
					polygons.push_back(poly);
					// Collected after the reversal, so the returned points follow the winding that
					// is registered.
					std::vector<Vector2> pts;
					for (int i : poly)
						pts.push_back(vertices[i]);
					out.polygons.push_back(pts);
				}
			}
		}
		p_nav->navpoly_create(polygon_of(vertices, polygons), Matrix32());
	}
	return out;
}

std::string run_peer(const std::string &p_script, const std::string &p_input) {
	// The variable may be unset, and a std::string must not be built from a null pointer, so the
	// current directory stands in for it.
	const char *root = getenv("TARVO_SOURCE_DIR");
	return ::run_peer_merged({ "/usr/bin/python3", std::string(root ? root : ".") + "/tests/scene/2d/" + p_script, p_input }).out;
}

} // namespace

// Writes the meshes, the queries and the map's own answers to one file and lets the script judge
// them. Because all random values are written out, the script does not have to reproduce the
// generator.
TEST_F(Navigation2DTest, PathsMatchThePeerOnGeneratedMeshes) {
	TempFolder tmp;
	FILE *f = fopen(tmp.at("cases.txt").c_str(), "w");
	ASSERT_TRUE(f);
	std::mt19937 rng(94);
	int queries = 0;
	for (int mesh = 0; mesh < 6; mesh++) {
		Navigation2D *nav = memnew(Navigation2D);
		// The grids grow from 3 x 2 to 8 x 7 cells, the first three meshes with cells of 4 units
		// and the rest with cells of 7.
		int w = 3 + mesh, h = 2 + mesh;
		float cell = mesh < 3 ? 4 : 7;
		GeneratedMesh m = generate(nav, rng, w, h, cell);
		fprintf(f, "mesh\n");
		for (const std::vector<Vector2> &poly : m.polygons) {
			fprintf(f, "poly");
			// Nine significant digits bring a float back exactly when read again, which an exact
			// comparison of paths depends on.
			for (const Vector2 &v : poly)
				fprintf(f, " %.9g %.9g", v.x, v.y);
			fprintf(f, "\n");
		}
		// The range reaches 3 units past the grid on each side, so some queries start or end
		// outside the mesh.
		std::uniform_real_distribution<float> px(-3, w * cell + 3), py(-3, h * cell + 3);
		for (int q = 0; q < 40; q++) {
			Vector2 from(px(rng), py(rng)), to(px(rng), py(rng));
			// Both modes are asked for the same pair of points. Each result line starts with the
			// number of points, so a missing path is written as 0 with nothing after it.
			for (bool optimize : { false, true }) {
				Vector<Vector2> path = nav->get_simple_path(from, to, optimize);
				fprintf(f, "query %.9g %.9g %.9g %.9g %d\nresult %d", from.x, from.y, to.x, to.y, optimize ? 1 : 0, path.size());
				for (int i = 0; i < path.size(); i++)
					fprintf(f, " %.9g %.9g", path[i].x, path[i].y);
				fprintf(f, "\n");
				queries++;
			}
		}
		memdelete(nav);
	}
	// The file has to be closed before the script runs, or lines still in the buffer would be
	// missing from what it reads.
	fclose(f);
	// 6 meshes x 40 pairs x 2 modes make 480 queries. Expecting the count back means that a script
	// which stops early or skips cases does not pass.
	EXPECT_EQ(run_peer("navigation_peer.py", tmp.at("cases.txt")), "ok " + std::to_string(queries) + "\n");
}

TEST_F(Navigation2DTest, ClosestPointAgainstBruteForce) {
	std::mt19937 rng(7);
	Navigation2D *nav = memnew(Navigation2D);
	GeneratedMesh m = generate(nav, rng, 6, 5, 5);
	// The grid covers about 30 x 25 units, so points are drawn up to 8 units outside it as well as
	// within cells and holes.
	std::uniform_real_distribution<float> px(-8, 38), py(-8, 33);
	for (int q = 0; q < 300; q++) {
		Vector2 p(px(rng), py(rng));
		Vector2 got = nav->get_closest_point(p);
		// Brute force in double over the floored polygon edges.
		double best = 1e300;
		bool inside = false;
		for (const std::vector<Vector2> &poly : m.polygons) {
			int n = poly.size();
			int sign = 0;
			bool all = true;
			for (int i = 0; i < n; i++) {
				// Floored like the map's own vertices. This removes the jitter, so the cells are
				// exact 5 x 5 squares or halves of them.
				double ax = std::floor(poly[i].x), ay = std::floor(poly[i].y);
				double bx = std::floor(poly[(i + 1) % n].x), by = std::floor(poly[(i + 1) % n].y);
				double ex = bx - ax, ey = by - ay;
				// The position of the nearest point along the edge, 0 at its start and 1 at its
				// end, before it is limited to the edge itself. Floored corners of an edge are at
				// least 5 apart, so the divisor is not zero.
				double t = ((p.x - ax) * ex + (p.y - ay) * ey) / (ex * ex + ey * ey);
				t = t < 0 ? 0 : (t > 1 ? 1 : t);
				double cx = ax + ex * t - p.x, cy = ay + ey * t - p.y;
				best = std::min(best, std::sqrt(cx * cx + cy * cy));
				// The sign of the cross product tells on which side of the edge the point lies. A
				// point is inside if it is on the same side of all edges; which side does not
				// matter, so both windings work.
				double c = ex * (p.y - ay) - ey * (p.x - ax);
				int s = c > 1e-9 ? 1 : (c < -1e-9 ? -1 : 0);
				// A point on an edge line gives 0 and does not count as inside. If it lies on the
				// edge itself, the best distance is about 0, and the comparison below still holds.
				if (s == 0 || (sign && s != sign))
					all = false;
				if (s)
					sign = s;
			}
			inside = inside || all;
		}
		if (inside) {
			// A point inside comes back exactly as it was given, so no tolerance is needed.
			EXPECT_EQ(got, p);
		} else {
			// Distances are compared, not points, because two edges can be equally near. The
			// tolerance covers the gap between the map's result and the sums in double here.
			EXPECT_NEAR(got.distance_to(p), best, 1e-3) << p.x << "," << p.y;
		}
	}
	memdelete(nav);
}
