// AStar: the graph edits and their reports, the nearest point and nearest
// connection position, paths (including the first-found rule), and the two
// mended cases: a repeated connection is held once, and predecessor links
// turned into a loop by weights below 1 end the walk with a report.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/math/a_star.h"
#include "core/object_type_db.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/report_capture.h"

namespace {

// Exercises AStar on small hand-built graphs whose answers can be worked out on paper. The helpers
// copy the returned DVectors into std::vectors, which gtest can compare and print, and line()
// supplies the three-point chain many tests start from. Tests of refused calls open a
// ReportCapture after the graph is built, then compare the collected texts in call order. The last
// test goes through call() by method name instead of the C++ interface.
std::vector<int> ids(const DVector<int> &p_path) {
	std::vector<int> out;
	for (int i = 0; i < p_path.size(); i++)
		out.push_back(p_path[i]);
	return out;
}

std::vector<Vector3> positions(const DVector<Vector3> &p_path) {
	std::vector<Vector3> out;
	for (int i = 0; i < p_path.size(); i++)
		out.push_back(p_path[i]);
	return out;
}

// 1 (0, 0, 0) - 2 (1, 0, 0) - 3 (2, 0, 0)
Ref<AStar> line() {
	Ref<AStar> a = memnew(AStar);
	a->add_point(1, Vector3(0, 0, 0));
	a->add_point(2, Vector3(1, 0, 0));
	a->add_point(3, Vector3(2, 0, 0));
	a->connect_points(1, 2);
	a->connect_points(2, 3);
	return a;
}

} // namespace

TEST(AStar, EmptyGraph) {
	Ref<AStar> a = memnew(AStar);
	EXPECT_EQ(a->get_available_point_id(), 1);
	EXPECT_EQ(a->get_closest_point(Vector3(5, 5, 5)), -1);
	EXPECT_EQ(a->get_closest_pos_in_segment(Vector3(5, 5, 5)), Vector3());
	a->add_point(3, Vector3());
	a->add_point(7, Vector3());
	// The offered id is the largest in use plus one, 7 + 1 = 8; the gaps below it are not filled.
	EXPECT_EQ(a->get_available_point_id(), 8);

	// Past the largest id there is none: the answer is negative (and defined),
	// and add_point refuses it.
	a->add_point(0x7FFFFFFF, Vector3());
	int next = a->get_available_point_id();
	EXPECT_LT(next, 0);
	ReportCapture capture;
	a->add_point(next, Vector3());
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_id<0 ' is true." }));
}

TEST(AStar, IsARegisteredReference) {
	ObjectTypeDB::register_type<AStar>();
	ASSERT_TRUE(ObjectTypeDB::can_instance("AStar"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("AStar"), "Reference");
	// The type database hands back a plain object pointer, which has to be cast before a
	// Ref<AStar> can hold it.
	Ref<AStar> a = ObjectTypeDB::instance("AStar")->cast_to<AStar>();
	ASSERT_TRUE(a.is_valid());
	EXPECT_EQ(a->get_type(), "AStar");
	EXPECT_TRUE(a->is_type("Reference"));
	EXPECT_TRUE(a->is_type("Object"));
	EXPECT_EQ(a->get_available_point_id(), 1);
}

TEST(AStar, PointsAndReports) {
	Ref<AStar> a = line();
	ReportCapture capture;
	a->add_point(-1, Vector3(9, 9, 9));
	// Of the line, 3 is nearest with a squared distance of 49 + 81 + 81 = 211, against 226 for 2.
	// Had the refused point been stored, it would win at distance 0.
	EXPECT_EQ(a->get_closest_point(Vector3(9, 9, 9)), 3); // nothing was added
	a->add_point(2, Vector3(1, 5, 0), 2.5); // moved, still connected
	EXPECT_EQ(a->get_point_pos(2), Vector3(1, 5, 0));
	EXPECT_EQ(a->get_point_weight_scale(2), 2.5f);
	EXPECT_TRUE(a->are_points_connected(1, 2));
	EXPECT_EQ(a->get_point_pos(9), Vector3());
	EXPECT_EQ(a->get_point_weight_scale(9), 0.0f);
	a->remove_point(9);
	a->connect_points(9, 1);
	a->connect_points(1, 9);
	a->connect_points(1, 1);
	// Both points exist here, so what is refused is the missing segment between them, not an id.
	a->disconnect_points(1, 3);
	// One text for each refused call above, in the order of the calls. A call added or moved there
	// needs the same change here.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({
	                                   "Condition ' p_id<0 ' is true.",
	                                   "Condition ' !points.has(p_id) ' is true. returned: Vector3()",
	                                   "Condition ' !points.has(p_id) ' is true. returned: 0",
	                                   "Condition ' !points.has(p_id) ' is true.",
	                                   "Condition ' !points.has(p_id) ' is true.",
	                                   "Condition ' !points.has(p_with_id) ' is true.",
	                                   "Condition ' p_id==p_with_id ' is true.",
	                                   "Condition ' !segments.has(s) ' is true.",
	                           }));
}

TEST(AStar, Connections) {
	Ref<AStar> a = line();
	EXPECT_TRUE(a->are_points_connected(1, 2));
	EXPECT_TRUE(a->are_points_connected(2, 1));
	EXPECT_FALSE(a->are_points_connected(1, 3));
	EXPECT_FALSE(a->are_points_connected(1, 42)); // no report for unknown ids

	// Connected as (1, 2) and cut as (2, 1): a connection has no direction.
	a->disconnect_points(2, 1);
	EXPECT_FALSE(a->are_points_connected(1, 2));
	EXPECT_TRUE(ids(a->get_id_path(1, 3)).empty());

	// Reconnected first, so that removing 2 has a segment to drop on both sides of it.
	a->connect_points(1, 2);
	a->remove_point(2);
	EXPECT_FALSE(a->are_points_connected(1, 2));
	EXPECT_FALSE(a->are_points_connected(2, 3));
	// Points 1 and 3 remain but no segment does, so the answer is the zero vector. A segment left
	// behind by remove_point would have given (1, 0, 0).
	EXPECT_EQ(a->get_closest_pos_in_segment(Vector3(1, 1, 1)), Vector3());
	a->clear();
	EXPECT_EQ(a->get_available_point_id(), 1);
}

TEST(AStar, RepeatedConnectionIsHeldOnce) {
	Ref<AStar> a = line();
	ReportCapture capture;
	// line() has already made this connection; it is repeated in both orders, and neither counts
	// as an error.
	a->connect_points(1, 2);
	a->connect_points(2, 1);
	EXPECT_TRUE(capture.empty());
	EXPECT_EQ(ids(a->get_id_path(1, 3)), std::vector<int>({ 1, 2, 3 }));
	// One disconnect ends it: no copy is left in the neighbour lists to keep a
	// way open between the two.
	a->disconnect_points(1, 2);
	EXPECT_FALSE(a->are_points_connected(1, 2));
	EXPECT_TRUE(ids(a->get_id_path(1, 3)).empty());
	EXPECT_TRUE(ids(a->get_id_path(3, 1)).empty());
	EXPECT_TRUE(capture.empty());
}

TEST(AStar, Paths) {
	Ref<AStar> a = line();
	ReportCapture capture;
	EXPECT_EQ(ids(a->get_id_path(1, 3)), std::vector<int>({ 1, 2, 3 }));
	EXPECT_EQ(positions(a->get_point_path(3, 1)), std::vector<Vector3>({ Vector3(2, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 0) }));
	// A path from a point to itself holds that point once, and is not empty.
	EXPECT_EQ(ids(a->get_id_path(2, 2)), std::vector<int>({ 2 }));
	EXPECT_EQ(positions(a->get_point_path(2, 2)), std::vector<Vector3>({ Vector3(1, 0, 0) }));
	a->add_point(4, Vector3(9, 9, 9));
	EXPECT_TRUE(ids(a->get_id_path(1, 4)).empty());
	EXPECT_TRUE(capture.empty()); // no route is not an error

	// The two path methods check the ids separately, the start before the end, so these four calls
	// give four reports.
	EXPECT_TRUE(ids(a->get_id_path(8, 1)).empty());
	EXPECT_TRUE(ids(a->get_id_path(1, 8)).empty());
	EXPECT_TRUE(positions(a->get_point_path(8, 1)).empty());
	EXPECT_TRUE(positions(a->get_point_path(1, 8)).empty());
	EXPECT_EQ(capture.texts(), std::vector<std::string>({
	                                   "Condition ' !points.has(p_from_id) ' is true. returned: DVector<int>()",
	                                   "Condition ' !points.has(p_to_id) ' is true. returned: DVector<int>()",
	                                   "Condition ' !points.has(p_from_id) ' is true. returned: DVector<Vector3>()",
	                                   "Condition ' !points.has(p_to_id) ' is true. returned: DVector<Vector3>()",
	                           }));
}

TEST(AStar, FirstRouteFoundWins) {
	// Through 2 (weight 0.1) is cheaper, but 3 is the start's own neighbour:
	// the search ends the moment it opens it.
	Ref<AStar> a = memnew(AStar);
	a->add_point(1, Vector3(0, 0, 0));
	a->add_point(2, Vector3(1, 0, 0), 0.1);
	a->add_point(3, Vector3(2, 0, 0));
	a->connect_points(1, 2);
	a->connect_points(2, 3);
	a->connect_points(1, 3);
	EXPECT_EQ(ids(a->get_id_path(1, 3)), std::vector<int>({ 1, 3 }));

	// A grid: the path is connected and reaches the end.
	Ref<AStar> g = memnew(AStar);
	for (int y = 0; y < 10; y++) {
		for (int x = 0; x < 10; x++) {
			// Ids are y * 10 + x, so the corners are 0 and 99. The weights run from 1 to 3 in
			// steps of 0.5: cell (1, 0) has 7 % 5 = 2 and weighs 2.
			g->add_point(y * 10 + x, Vector3(x, y, 0), 1 + ((x * 7 + y * 3) % 5) * 0.5f);
			// Links go only to the left and to the row before, cells that have already been added;
			// connect_points refuses an id it does not know.
			if (x)
				g->connect_points(y * 10 + x, y * 10 + x - 1);
			if (y)
				g->connect_points(y * 10 + x, (y - 1) * 10 + x);
		}
	}
	std::vector<int> path = ids(g->get_id_path(0, 99));
	// From (0, 0) to (9, 9) takes at least 18 steps, hence 19 points. It is a lower bound because
	// the first route found need not be the shortest. ASSERT stops the test before front() and
	// back() could touch an empty vector.
	ASSERT_GE(path.size(), 19u);
	EXPECT_EQ(path.front(), 0);
	EXPECT_EQ(path.back(), 99);
	for (size_t i = 1; i < path.size(); i++)
		EXPECT_TRUE(g->are_points_connected(path[i - 1], path[i])) << path[i - 1] << "-" << path[i];
}

TEST(AStar, PredecessorLoopEndsTheWalk) {
	// Opening 3 (weight 0.01) from 2 makes 3 so cheap that 2 is re-linked to
	// come from 3; 4, opened from 3, then leads back through 3, 2, 3, ...
	Ref<AStar> a = memnew(AStar);
	a->add_point(1, Vector3(0, 0, 0));
	a->add_point(2, Vector3(10, 0, 0));
	// A weight that scaled just the last step could not bring about the loop, as 3 would then cost
	// more than 2's 10. Scaling the whole sum gives 3 a cost of (10 + 1) * 0.01 = 0.11, and 2
	// reached from 3 costs 0.11 + 1 = 1.11, less than its first 10.
	a->add_point(3, Vector3(11, 0, 0), 0.01);
	a->add_point(4, Vector3(12, 0, 0));
	a->connect_points(1, 2);
	a->connect_points(2, 3);
	a->connect_points(3, 4);

	ReportCapture capture;
	EXPECT_TRUE(ids(a->get_id_path(1, 4)).empty());
	EXPECT_TRUE(positions(a->get_point_path(1, 4)).empty());
	// One report from each path method. The count is asserted because the next line indexes into
	// the reports.
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].error, "Condition ' pc > points.size() || !p->prev_point ' is true. returned: DVector<R>()");
}

TEST(AStar, WeightsThatAreNotNumbersFindNoWay) {
	Ref<AStar> a = line();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Adding an id again keeps its connections, so the chain stays whole and only the weights
	// change.
	for (int id = 1; id <= 3; id++)
		a->add_point(id, a->get_point_pos(id), nan);
	// Comparisons with NaN are false, so 2 is never picked as the cheapest open point and 3 is
	// never reached.
	EXPECT_TRUE(ids(a->get_id_path(1, 3)).empty());
	EXPECT_EQ(ids(a->get_id_path(1, 2)), std::vector<int>({ 1, 2 })); // found before any cost is compared
}

TEST(AStar, ClosestPointAndPosition) {
	Ref<AStar> a = memnew(AStar);
	a->add_point(5, Vector3(1, 0, 0));
	a->add_point(2, Vector3(-1, 0, 0));
	a->add_point(9, Vector3(0, 3, 0));
	// 5 and 2 both lie at distance 1. 5 was added first, so the order of adding does not decide.
	EXPECT_EQ(a->get_closest_point(Vector3(0, 0, 0)), 2); // a tie: the smaller id
	EXPECT_EQ(a->get_closest_point(Vector3(0, 2, 0)), 9);

	Ref<AStar> s = memnew(AStar);
	s->add_point(1, Vector3(0, 0, 0));
	s->add_point(2, Vector3(2, 0, 0));
	s->connect_points(1, 2);
	// The query falls beside the segment, before its start and past its end; the last two are
	// clamped to the end point.
	const struct {
		Vector3 query, expected;
	} rows[] = {
		{ Vector3(1, 5, 0), Vector3(1, 0, 0) },
		{ Vector3(-3, 0, 0), Vector3(0, 0, 0) },
		{ Vector3(7, 1, 0), Vector3(2, 0, 0) },
	};
	for (const auto &r : rows)
		EXPECT_TRUE(near_v3(s->get_closest_pos_in_segment(r.query), r.expected)) << fmt_vec(r.query);

	s->add_point(3, Vector3(4, 4, 4));
	s->add_point(4, Vector3(4, 4, 4));
	// A projection that divided by this segment's squared length, 0, would give NaN. The query is
	// sqrt(3) away from it and sqrt(59) from segment 1-2, so the zero-length one must win.
	s->connect_points(3, 4); // both ends in one place
	EXPECT_EQ(s->get_closest_pos_in_segment(Vector3(5, 5, 5)), Vector3(4, 4, 4));
}

TEST(AStar, TheThirteenMethodsAreReachedByName) {
	Ref<AStar> astar;
	astar.instance();
	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list("AStar", &methods, true);
	// An exact count: binding another method to AStar means raising it here and calling the new
	// name below.
	EXPECT_EQ(methods.size(), 13);

	for (int id = 1; id <= 3; id++)
		astar->call("add_point", id, Vector3(id, 0, 0)); // the weight scale defaults to 1
	EXPECT_EQ(astar->call("get_point_weight_scale", 2), Variant(1.0));
	astar->call("add_point", 4, Vector3(9, 0, 0), 2.5);
	EXPECT_EQ(astar->call("get_point_weight_scale", 4), Variant(2.5));
	astar->call("connect_points", 1, 2);
	astar->call("connect_points", 2, 3);
	EXPECT_EQ(astar->call("are_points_connected", 2, 1), Variant(true));
	EXPECT_EQ(astar->call("get_available_point_id"), Variant(5));
	EXPECT_EQ(astar->call("get_point_pos", 3), Variant(Vector3(3, 0, 0)));
	// Point 4 at x = 9 is 1 away, point 3 at x = 3 is 5 away.
	EXPECT_EQ(astar->call("get_closest_point", Vector3(8, 0, 0)), Variant(4));
	EXPECT_EQ(astar->call("get_closest_pos_in_segment", Vector3(1.5, 1, 0)), Variant(Vector3(1.5, 0, 0)));
	Variant path = astar->call("get_id_path", 1, 3);
	EXPECT_EQ(path.get_type(), Variant::INT_ARRAY);
	EXPECT_EQ(ids(path), std::vector<int>({ 1, 2, 3 }));
	EXPECT_EQ(astar->call("get_point_path", 1, 3).get_type(), Variant::VECTOR3_ARRAY);
	astar->call("disconnect_points", 1, 2);
	EXPECT_EQ(astar->call("are_points_connected", 1, 2), Variant(false));
	astar->call("remove_point", 4);
	// With 4 gone the largest id is 3, so 4 is offered again.
	EXPECT_EQ(astar->call("get_available_point_id"), Variant(4));
	astar->call("clear");
	EXPECT_EQ(astar->call("get_available_point_id"), Variant(1));
}
