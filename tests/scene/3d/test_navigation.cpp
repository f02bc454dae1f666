// Navigation: linking by shared cells (within and across one cell, waiting
// claims and their promotion, moves and removals), the "LINK" and "UNLINK"
// lines, the reports and refusals, vertex keys that wrap or are not finite,
// the closest-point queries, and paths on corridors, holed grids, islands and
// ramps compared with a Python re-implementation (navigation_peer.py, with
// networkx checking reachability and corridors).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "tests/scene/3d/navigation_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Drives Navigation from outside: the tests register small meshes with navmesh_create, change them
// through the returned ids, and read the outcome from path sizes, closest points, printed lines
// and error reports. Links are never inspected directly; they show only in what a query or a path
// returns. The last test writes random shapes, queries and results to a text file and hands it to
// a Python process, which must answer with the number of queries. Each test makes its own
// Navigation nodes and deletes them at its end.
typedef NavigationFixture NavigationTest;

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Compares by distance because projected points carry float rounding. A NaN in either point makes
// the comparison false, so a broken result fails instead of slipping through.
bool near(const Vector3 &p_a, const Vector3 &p_b) {
	return p_a.distance_to(p_b) < 1e-5;
}

} // namespace

/* Each row builds registrations, then asks for an unoptimized path from the
 * middle of the first quad: the point count shows whether (and through how
 * many edges) the polygons link. */
TEST_F(NavigationTest, LinkingTable) {
	typedef std::function<void(Navigation *)> Build;
	// Nearness is not what joins two edges: 0.998 and 1.002 are only 0.004 apart but lie on either
	// side of a cell border, while 1.001 and 1.008 are 0.007 apart and join. An edge links two
	// polygons at a time, so the rows with a third or fourth polygon on x = 1 show who is linked,
	// who waits, and who moves up after a removal.
	const struct {
		const char *what;
		Build build;
		// The target must lie on the polygon whose link is in question. The tilted third polygon
		// climbs from y = 0 at x = 1 to y = 1 at x = 3, so x = 2.5 needs y = 0.75.
		Vector3 to;
		// A path holds its start, one point for each edge crossed, and its end. Two linked quads
		// therefore give 3 points and a chain of three gives 4.
		int points; // 0: no path
	} rows[] = {
		{ "two quads sharing an edge", [](Navigation *n) { n->navmesh_create(nav_quad(0, 0, 1, 1), Transform()); n->navmesh_create(nav_quad(1, 0, 2, 1), Transform()); }, Vector3(1.5, 0, 0.5), 3 },
		{ "1.001 and 1.008 share a cell", [](Navigation *n) { n->navmesh_create(nav_quad(0, 0, 1.008, 1), Transform()); n->navmesh_create(nav_quad(1.001, 0, 2, 1), Transform()); }, Vector3(1.5, 0, 0.5), 3 },
		{ "0.998 and 1.002 do not", [](Navigation *n) { n->navmesh_create(nav_quad(0, 0, 0.998, 1), Transform()); n->navmesh_create(nav_quad(1.002, 0, 2, 1), Transform()); }, Vector3(1.5, 0, 0.5), 0 },
		{ "moved 0.5 away separates", [](Navigation *n) { n->navmesh_create(nav_quad(0, 0, 1, 1), Transform()); int b = n->navmesh_create(nav_quad(1, 0, 2, 1), Transform()); n->navmesh_set_transform(b, nav_moved(0.5, 0, 0)); }, Vector3(2, 0, 0.5), 0 },
		{ "moved away and back joins again", [](Navigation *n) { n->navmesh_create(nav_quad(0, 0, 1, 1), Transform()); int b = n->navmesh_create(nav_quad(1, 0, 2, 1), Transform()); n->navmesh_set_transform(b, nav_moved(0.5, 0, 0)); n->navmesh_set_transform(b, Transform()); }, Vector3(1.5, 0, 0.5), 3 },
		{ "a third polygon on the edge waits", [](Navigation *n) { n->navmesh_create(nav_quad(0, 0, 1, 1), Transform()); n->navmesh_create(nav_quad(1, 0, 2, 1), Transform()); n->navmesh_create(nav_mesh({ Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(3, 1, 1), Vector3(3, 1, 0) }, { { 0, 1, 2, 3 } }), Transform()); }, Vector3(2.5, 0.75, 0.5), 0 },
		{ "removing the second joins the first and third", [](Navigation *n) { n->navmesh_create(nav_quad(0, 0, 1, 1), Transform()); int b = n->navmesh_create(nav_quad(1, 0, 2, 1), Transform()); n->navmesh_create(nav_mesh({ Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(3, 1, 1), Vector3(3, 1, 0) }, { { 0, 1, 2, 3 } }), Transform()); n->navmesh_remove(b); }, Vector3(2.5, 0.75, 0.5), 3 },
		{ "removing the first joins the second and third", [](Navigation *n) { int a = n->navmesh_create(nav_quad(0, 0, 1, 1), Transform()); n->navmesh_create(nav_quad(1, 0, 2, 1), Transform()); n->navmesh_create(nav_mesh({ Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(0, 1, 1), Vector3(0, 1, 0) }, { { 0, 1, 2, 3 } }), Transform()); n->navmesh_remove(a); }, Vector3(1.5, 0, 0.5), 3 },
		{ "the second of two waiting ones stays queued", [](Navigation *n) { n->navmesh_create(nav_quad(0, 0, 1, 1), Transform()); int b = n->navmesh_create(nav_quad(1, 0, 2, 1), Transform()); n->navmesh_create(nav_mesh({ Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(3, 1, 1), Vector3(3, 1, 0) }, { { 0, 1, 2, 3 } }), Transform()); n->navmesh_create(nav_mesh({ Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(4, 3, 1), Vector3(4, 3, 0) }, { { 0, 1, 2, 3 } }), Transform()); n->navmesh_remove(b); }, Vector3(3.5, 2.5, 0.5), 0 },
		{ "a chain of three in one mesh", [](Navigation *n) { n->navmesh_create(nav_mesh({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0), Vector3(3, 0, 1), Vector3(2, 0, 1), Vector3(1, 0, 1), Vector3(0, 0, 1) }, { { 0, 7, 6, 1 }, { 1, 6, 5, 2 }, { 2, 5, 4, 3 } }), Transform()); }, Vector3(2.5, 0, 0.5), 4 },
		{ "an index at the vertex count drops only its polygon", [](Navigation *n) { n->navmesh_create(nav_mesh({ Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(1, 0, 0), Vector3(2, 0, 1), Vector3(2, 0, 0) }, { { 0, 1, 2, 3 }, { 3, 6, 5 }, { 3, 2, 4, 5 } }), Transform()); }, Vector3(1.5, 0, 0.5), 3 },
		{ "a NaN vertex drops only its polygon", [](Navigation *n) { n->navmesh_create(nav_mesh({ Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(1, 0, 0), Vector3(2, 0, 1), Vector3(2, 0, 0), Vector3(NaN, 0, 0) }, { { 0, 1, 2, 3 }, { 3, 6, 5 }, { 3, 2, 4, 5 } }), Transform()); }, Vector3(1.5, 0, 0.5), 3 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Navigation *nav = memnew(Navigation);
		{
			// The rows with a bad index or a NaN vertex raise reports while building. The capture
			// lasts for this block alone, so a report from the path query below is not hidden with
			// them; the report texts have their own test.
			ReportCapture quiet;
			row.build(nav);
		}
		Vector<Vector3> path = nav->get_simple_path(Vector3(0.5, 0, 0.5), row.to, false);
		// EXPECT rather than ASSERT, so that a failing row still reaches memdelete and the later
		// rows still run.
		EXPECT_EQ(path.size(), row.points);
		memdelete(nav);
	}
}

TEST_F(NavigationTest, LinkLinesReportsAndIds) {
	// These texts are compared whole and quote the condition that failed, so renaming p_id,
	// nm.linked or valid in the navigation code means changing them here too.
	const std::string unknown = "Condition ' !navmesh_map.has(p_id) ' is true.";
	const std::string not_linked = "Condition ' !nm.linked ' is true.";
	const std::string invalid = "Condition ' !valid ' is true. Continuing..:";
	typedef std::function<void(Navigation *)> Act;
	const struct {
		const char *what;
		Act act;
		// In the row without vertices, creation and move each print LINK, yet the record never
		// counts as linked. The move's unlinking and the first removal therefore report not_linked
		// and print no UNLINK, and the second removal finds the id gone.
		std::vector<std::string> lines;
		// One report per refused polygon. In the last row the first mesh gives four, for the NaN
		// vertex, the index -1, the infinite vertex and the index 5 with five vertices; its
		// polygon { 0, 1, 2 } passes. The quad moved to z = 1e38 gives the fifth.
		std::vector<std::string> reports;
	} rows[] = {
		{ "ids from 1, never reused", [](Navigation *n) { EXPECT_EQ(n->navmesh_create(nav_quad(0, 0, 1, 1), Transform()), 1); EXPECT_EQ(n->navmesh_create(nav_quad(1, 0, 2, 1), Transform()), 2); n->navmesh_remove(1); EXPECT_EQ(n->navmesh_create(nav_quad(0, 0, 1, 1), Transform()), 3); }, { "LINK", "LINK", "UNLINK", "LINK" }, {} },
		{ "a move unlinks and links", [](Navigation *n) { int id = n->navmesh_create(nav_quad(0, 0, 1, 1), Transform()); n->navmesh_set_transform(id, nav_moved(1, 0, 0)); }, { "LINK", "UNLINK", "LINK" }, {} },
		{ "a move to the stored transform prints nothing", [](Navigation *n) { int id = n->navmesh_create(nav_quad(0, 0, 1, 1), nav_moved(1, 0, 0)); n->navmesh_set_transform(id, nav_moved(1, 0, 0)); }, { "LINK" }, {} },
		{ "a null mesh names no record", [](Navigation *n) { EXPECT_EQ(n->navmesh_create(Ref<NavigationMesh>(), Transform()), 0); n->navmesh_remove(0); }, {}, { "Condition ' p_mesh.is_null() ' is true. returned: 0", unknown } },
		{ "unknown ids", [](Navigation *n) { n->navmesh_set_transform(-1, nav_moved(1, 0, 0)); n->navmesh_remove(7); }, {}, { unknown, unknown } },
		{ "no vertices: registered, never linked", [](Navigation *n) { int id = n->navmesh_create(nav_mesh({}, { { 0, 1, 2 } }), Transform()); n->navmesh_set_transform(id, nav_moved(1, 0, 0)); n->navmesh_remove(id); n->navmesh_remove(id); }, { "LINK", "LINK" }, { not_linked, not_linked, unknown } },
		{ "bad indices and positions that are not finite", [](Navigation *n) { n->navmesh_create(nav_mesh({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(NaN, 0, 0), Vector3(0, INFINITY, 0) }, { { 0, 1, 3 }, { -1, 1, 2 }, { 0, 1, 4 }, { 0, 1, 5 }, { 0, 1, 2 } }), Transform()); n->navmesh_create(nav_quad(0, 0, 1, 1), Transform(Matrix3(), Vector3(0, 0, 1e38))); }, { "LINK", "LINK" }, { invalid, invalid, invalid, invalid, invalid } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Navigation *nav = memnew(Navigation);
		ReportCapture reports;
		PrintCapture lines;
		row.act(nav);
		// Both captures are read before the node is deleted, so anything its destruction prints or
		// reports stays out of the comparison.
		EXPECT_EQ(lines.lines, row.lines);
		EXPECT_EQ(reports.texts(), row.reports);
		memdelete(nav);
	}
}

TEST_F(NavigationTest, LinkLinesReachStandardOutput) {
	Navigation *nav = memnew(Navigation);
	testing::internal::CaptureStdout();
	int id = nav->navmesh_create(nav_quad(0, 0, 1, 1), Transform());
	nav->navmesh_set_transform(id, nav_moved(0, 1, 0));
	nav->navmesh_remove(id);
	// Creation gives the first LINK, the move an UNLINK and a LINK, the removal the last UNLINK.
	// GetCapturedStdout also ends the redirection begun above; without it, later output would stay
	// captured.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "LINK\nUNLINK\nLINK\nUNLINK\n");
	memdelete(nav);
}

/* Cells wrap into their fields: a quad moved by a whole number of field
 * periods decodes onto the same corners; one beyond float's integers still
 * links without undefined conversions. */
TEST_F(NavigationTest, FarPositionsWrapIntoTheirFields) {
	Navigation *nav = memnew(Navigation);
	ReportCapture reports;
	nav->navmesh_create(nav_quad(0, 0, 1, 1), Transform(Matrix3(), Vector3(4 * 20971.52f, 0, 0)));
	// The query is made near the origin, where the wrapped corners decode. If the moved vertices
	// were used as they are, the answer would lie near x = 83886 instead.
	Vector3 c = nav->get_closest_point(Vector3(0.5, 0.5, 0.5));
	// Floats near 83886 are 1/128, about 0.008, apart, so the moved corners are already rounded in
	// x before they are put into cells. Only x needs the wide tolerance; y and z were not moved.
	EXPECT_NEAR(c.x, 0.5, 0.03);
	EXPECT_NEAR(c.y, 0, 1e-6);
	EXPECT_NEAR(c.z, 0.5, 1e-6);
	nav->navmesh_create(nav_quad(0, 0, 1, 1), Transform(Matrix3(), Vector3(0, 1e30, 0)));
	// Covers both registrations: unlike the 1e38 in the table of reports, 1e30 must be accepted
	// without a word.
	EXPECT_TRUE(reports.empty());
	memdelete(nav);
}

/* A corridor lifted to 1e30: every cost beyond the search's bound leaves no
 * entry to pick, and the search gives up instead of spinning. */
TEST_F(NavigationTest, UnpickableCostsGiveNoPath) {
	Navigation *nav = memnew(Navigation);
	nav->navmesh_create(nav_mesh({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0), Vector3(3, 0, 1), Vector3(2, 0, 1), Vector3(1, 0, 1), Vector3(0, 0, 1) }, { { 0, 7, 6, 1 }, { 1, 6, 5, 2 }, { 2, 5, 4, 3 } }), Transform(Matrix3(), Vector3(0, 1e30, 0)));
	// The height at which the lifted corridor decodes is not obvious from 1e30, so it is asked
	// for. The path query then starts and ends on the corridor's own level.
	Vector3 floor = nav->get_closest_point(Vector3(0.5, 0, 0.5));
	EXPECT_EQ(nav->get_simple_path(Vector3(0.5, floor.y, 0.5), Vector3(2.5, floor.y, 0.5), false).size(), 0);
	// The same corridor at home finds its way.
	Navigation *home = memnew(Navigation);
	home->navmesh_create(nav_mesh({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0), Vector3(3, 0, 1), Vector3(2, 0, 1), Vector3(1, 0, 1), Vector3(0, 0, 1) }, { { 0, 7, 6, 1 }, { 1, 6, 5, 2 }, { 2, 5, 4, 3 } }), Transform());
	// Start, two shared edges and end make 4. This shows that the mesh links properly, so the
	// empty path above is due to the height and not to the polygons.
	EXPECT_EQ(home->get_simple_path(Vector3(0.5, 0, 0.5), Vector3(2.5, 0, 0.5), false).size(), 4);
	memdelete(home);
	memdelete(nav);
}

TEST_F(NavigationTest, ClosestPointQueries) {
	Navigation *nav = memnew(Navigation);
	EXPECT_EQ(nav->get_simple_path(Vector3(), Vector3(1, 0, 1)).size(), 0);
	EXPECT_EQ(nav->get_closest_point(Vector3(3, 4, 5)), Vector3());
	EXPECT_EQ(nav->get_closest_point_normal(Vector3(3, 4, 5)), Vector3());
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(3, 4, 5)), nullptr);
	EXPECT_EQ(nav->get_closest_point_to_segment(Vector3(0, 1, 0), Vector3(0, 2, 0)), Vector3());

	// The owners are plain nodes that the test frees itself, one by one, because the later checks
	// depend on which of them is still alive.
	Node *low_owner = memnew(Node);
	Node *high_owner = memnew(Node);
	nav->navmesh_create(nav_quad(0, 0, 2, 2), Transform(), low_owner);
	// The upper floor runs the other way round: its normal points up.
	nav->navmesh_create(nav_mesh({ Vector3(0, 3, 0), Vector3(2, 3, 0), Vector3(2, 3, 2), Vector3(0, 3, 2) }, { { 0, 1, 2, 3 } }), Transform(), high_owner);

	EXPECT_TRUE(near(nav->get_closest_point(Vector3(1, 0.5, 1)), Vector3(1, 0, 1)));
	// x = 5 lies outside both floors, so the answer is held to the border at x = 2. The lower
	// floor wins with a distance of about 3.04 against 3.91 for the upper one.
	EXPECT_TRUE(near(nav->get_closest_point(Vector3(5, 0.5, 1)), Vector3(2, 0, 1)));
	// The normal follows the winding, not the side the query comes from: this point is above the
	// lower floor and still gets a normal pointing down.
	EXPECT_TRUE(near(nav->get_closest_point_normal(Vector3(1, 0.5, 1)), Vector3(0, -1, 0)));
	EXPECT_TRUE(near(nav->get_closest_point_normal(Vector3(1, 2.5, 1)), Vector3(0, 1, 0)));
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(1, 0.5, 1)), low_owner);
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(1, 2.5, 1)), high_owner);

	// Two stacked floors pierced: the crossing nearer to start.
	EXPECT_TRUE(near(nav->get_closest_point_to_segment(Vector3(1, 5, 1), Vector3(1, -1, 1)), Vector3(1, 3, 1)));
	// The same segment reversed meets the lower floor first. use_collision is on here and the
	// crossing is still returned, since the floor is really pierced.
	EXPECT_TRUE(near(nav->get_closest_point_to_segment(Vector3(1, -1, 1), Vector3(1, 5, 1), true), Vector3(1, 0, 1)));
	// A miss: the nearest polygon edge, or nothing with use_collision.
	EXPECT_TRUE(near(nav->get_closest_point_to_segment(Vector3(3, 1, 1), Vector3(3, 0.2, 1)), Vector3(2, 0, 1)));
	EXPECT_EQ(nav->get_closest_point_to_segment(Vector3(3, 1, 1), Vector3(3, 0.2, 1), true), Vector3());

	// Owners are looked up: a freed one answers null, through scripts too.
	memdelete(high_owner);
	// The polygons outlive their owner: this point still picks the upper floor and answers null,
	// rather than falling back to the lower floor, whose owner is alive.
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(1, 2.5, 1)), nullptr);
	Variant::CallError ce;
	Variant args[] = { Vector3(1, 0.5, 1) };
	// The call takes an array of pointers to its arguments, so args must stay alive for both
	// calls. They pass the same point, and only the owner freed in between changes the answer.
	const Variant *argp[] = { &args[0] };
	EXPECT_EQ((Object *)nav->call("get_closest_point_owner", argp, 1, ce), low_owner);
	memdelete(low_owner);
	EXPECT_EQ((Object *)nav->call("get_closest_point_owner", argp, 1, ce), nullptr);
	memdelete(nav);
}

TEST_F(NavigationTest, ShortPaths) {
	Navigation *nav = memnew(Navigation);
	// A straight corridor of unit squares: midpoints without the funnel, the
	// same crossings with it (added by clipping at the begin polygon).
	std::vector<Vector3> v;
	std::vector<std::vector<int>> polys;
	// Corners are stored in pairs: column i has index 2i at z = 0 and 2i + 1 at z = 1.
	// Neighbouring squares thus share both indices of their common edge.
	for (int i = 0; i <= 4; i++) {
		v.push_back(Vector3(i, 0, 0));
		v.push_back(Vector3(i, 0, 1));
	}
	// Square 1 becomes { 2, 3, 5, 4 }, and its edge 2-3 is also in square 0, { 0, 1, 3, 2 }.
	for (int i = 0; i < 4; i++)
		polys.push_back({ 2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2 });
	nav->navmesh_create(nav_mesh(v, polys), Transform());
	for (bool optimize : { false, true }) {
		SCOPED_TRACE(optimize);
		Vector<Vector3> path = nav->get_simple_path(Vector3(0.5, 0.2, 0.5), Vector3(3.5, 0.2, 0.5), optimize);
		// ASSERT, because the loop below reads five points and would run past the end of a shorter
		// path.
		ASSERT_EQ(path.size(), 5);
		for (int i = 0; i < 5; i++) {
			// The ends keep their own x, and point i between them is the middle of the shared edge
			// at x = i. The query height of 0.2 is gone, as the points are projected onto the
			// floor.
			float x = i == 0 ? 0.5 : (i == 4 ? 3.5 : i);
			EXPECT_TRUE(near(path[i], Vector3(x, 0, 0.5))) << path[i].x << " " << path[i].y << " " << path[i].z;
		}
		// One polygon: its closest points to start and end.
		Vector<Vector3> one = nav->get_simple_path(Vector3(0.2, 1, 0.2), Vector3(-1, 0, 0.7), optimize);
		ASSERT_EQ(one.size(), 2);
		EXPECT_TRUE(near(one[0], Vector3(0.2, 0, 0.2)));
		EXPECT_TRUE(near(one[1], Vector3(0, 0, 0.7)));
	}
	memdelete(nav);
}

namespace {

// A mesh in plain containers, so that the same polygons can be registered, written out for the
// peer and sampled for query points. The polygons hold indices into vertices.
struct NavShape {
	const char *what;
	std::vector<Vector3> vertices;
	std::vector<std::vector<int>> polygons;
};

/* A grid of cells over x and z with the given height per corner; a cell for
 * which p_keep says false is a hole. Cells are quads or triangle pairs in
 * either winding. */
NavShape grid(const char *p_what, int p_w, int p_h, std::function<float(int, int)> p_height, std::function<bool(int, int)> p_keep, std::mt19937 &p_rng) {
	NavShape s;
	s.what = p_what;
	// At most 0.2 each way keeps every cell convex in x and z: a corner's offsets add up to at
	// most 0.4, while the diagonal between its two neighbours never comes below 0.6. Larger values
	// could fold a cell. Heights come from the unshifted grid position.
	std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
	for (int z = 0; z <= p_h; z++) {
		for (int x = 0; x <= p_w; x++)
			s.vertices.push_back(Vector3(x + jitter(p_rng), p_height(x, z), z + jitter(p_rng)));
	}
	std::uniform_int_distribution<int> kind(0, 3);
	for (int z = 0; z < p_h; z++) {
		for (int x = 0; x < p_w; x++) {
			// A hole leaves out polygons only. Its corners stay in vertices, so the index formula
			// below holds whatever p_keep drops.
			if (!p_keep(x, z))
				continue;
			// The corners run a, b along z and d, c along z + 1. With p_w = 8, x = 2 and z = 1
			// they are a = 11, b = 12, c = 21 and d = 20.
			int a = z * (p_w + 1) + x, b = a + 1, c = a + p_w + 2, d = a + p_w + 1;
			int k = kind(p_rng);
			// k chooses both shape and winding: 0 and 1 give one quad, 2 and 3 two triangles
			// sharing the diagonal a-c, and odd values are reversed below. Both triangles of a
			// pair turn the same way.
			std::vector<std::vector<int>> cell = k < 2 ? std::vector<std::vector<int>>{ { a, d, c, b } } : std::vector<std::vector<int>>{ { a, d, c }, { a, c, b } };
			for (std::vector<int> poly : cell) {
				if (k & 1)
					std::reverse(poly.begin(), poly.end());
				s.polygons.push_back(poly);
			}
		}
	}
	return s;
}

std::string run_peer(const std::string &p_input) {
	// Without the variable the script is looked for below the working directory, so the test must
	// then be started from the source root.
	const char *root = getenv("TARVO_SOURCE_DIR");
	return ::run_peer_merged({ "/usr/bin/python3", std::string(root ? root : ".") + "/tests/scene/3d/navigation_peer.py", p_input }).out;
}

} // namespace

TEST_F(NavigationTest, PathsMatchThePeer) {
	// One generator with a fixed seed feeds the shapes and then the queries, so an added shape or
	// draw changes everything drawn after it. The numbers may differ between standard libraries,
	// which does no harm, as the peer reads the actual coordinates.
	std::mt19937 rng(120);
	auto flat = [](int, int) { return 0.0f; };
	auto all = [](int, int) { return true; };
	// The islands come from dropping the whole column x = 4, which leaves no shared edge across
	// the gap. The ramp rises 0.6 per column, 1.2 at x = 6, and meets the upper level at x = 8,
	// where the slope also reaches 2.4.
	const NavShape shapes[] = {
		grid(
		        "L-shaped corridor", 8, 8, flat, [](int x, int z) { return x < 2 || z < 2; }, rng),
		grid(
		        "grid with holes", 9, 7, flat, [](int x, int z) { return (x * 7 + z * 3) % 5 != 0; }, rng),
		grid(
		        "two islands", 9, 4, flat, [](int x, int) { return x != 4; }, rng),
		grid(
		        "multi-level ramp", 12, 3, [](int x, int) { return x < 4 ? 0.0f : (x < 8 ? (x - 4) * 0.6f : 2.4f); }, all, rng),
		grid(
		        "hills", 7, 7, [](int x, int z) { return float(std::sin(x * 0.9) + std::cos(z * 0.7)); }, [](int x, int z) { return (x + z) % 6 != 3; }, rng),
	};
	TempFolder tmp;
	FILE *f = fopen(tmp.at("cases.txt").c_str(), "w");
	ASSERT_TRUE(f);
	int queries = 0;
	for (const NavShape &shape : shapes) {
		Navigation *nav = memnew(Navigation);
		// Split into two registrations so that links cross them.
		size_t half = shape.polygons.size() / 2;
		// Both registrations get the full vertex list, so the indices need no renumbering. With an
		// odd number of polygons the second one gets the extra polygon.
		std::vector<std::vector<int>> first(shape.polygons.begin(), shape.polygons.begin() + half);
		std::vector<std::vector<int>> second(shape.polygons.begin() + half, shape.polygons.end());
		nav->navmesh_create(nav_mesh(shape.vertices, first), Transform());
		nav->navmesh_create(nav_mesh(shape.vertices, second), Transform());
		fprintf(f, "mesh\n");
		// The peer sees one undivided list of polygons and hears nothing of the two registrations,
		// so a link lost at the seam shows up as a difference. Nine significant digits bring each
		// float back exactly.
		for (const std::vector<int> &poly : shape.polygons) {
			fprintf(f, "poly");
			for (int i : poly)
				fprintf(f, " %.9g %.9g %.9g", shape.vertices[i].x, shape.vertices[i].y, shape.vertices[i].z);
			fprintf(f, "\n");
		}
		// Points above the inside of random polygons.
		std::uniform_int_distribution<int> pick(0, shape.polygons.size() - 1);
		// The lower bound keeps points off the edges, where two polygons would be equally close:
		// each corner's share is at least 0.2 / 2.2, about 0.09.
		std::uniform_real_distribution<float> weight(0.2f, 1.0f);
		auto inside = [&]() {
			const std::vector<int> &poly = shape.polygons[pick(rng)];
			float w0 = weight(rng), w1 = weight(rng), w2 = weight(rng);
			// Dividing by the sum makes the weights add up to 1, which puts the point inside the
			// triangle of the first three corners, and so inside a quad as well.
			Vector3 p = (shape.vertices[poly[0]] * w0 + shape.vertices[poly[1]] * w1 + shape.vertices[poly[2]] * w2) / (w0 + w1 + w2);
			return p + Vector3(0, 0.25, 0);
		};
		for (int q = 0; q < 40; q++) {
			Vector3 from = inside(), to = inside();
			for (bool optimize : { false, true }) {
				Vector<Vector3> path = nav->get_simple_path(from, to, optimize);
				// An unreachable target is written as "result 0" with no coordinates, so the peer
				// judges missing paths as well as found ones.
				fprintf(f, "query %.9g %.9g %.9g %.9g %.9g %.9g %d\nresult %d", from.x, from.y, from.z, to.x, to.y, to.z, optimize ? 1 : 0, path.size());
				for (int i = 0; i < path.size(); i++)
					fprintf(f, " %.9g %.9g %.9g", path[i].x, path[i].y, path[i].z);
				fprintf(f, "\n");
				queries++;
			}
		}
		memdelete(nav);
	}
	// The file must be closed before the peer starts, or text still in the buffer would be missing
	// from what it reads.
	fclose(f);
	// Five shapes, 40 pairs and two modes make 400 queries, so the answer must be "ok 400". The
	// count also catches a peer that stopped reading early, and any other text it returns appears
	// in the failure message.
	EXPECT_EQ(run_peer(tmp.at("cases.txt")), "ok " + std::to_string(queries) + "\n");
}
