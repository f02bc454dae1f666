// Collision polygon nodes: under the editor hint their outline becomes convex
// shapes (checked against shapely for random simple outlines) or one closed
// segment shape of the parent; in run mode their stored shape range takes
// their transform and trigger flag, only under a collision object, and a
// hostile range neither converts undefined values nor loops past the
// parent's shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/servers/binding_check.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Keeps the list's order, which is the outline itself: each point is joined to the next and the
// last back to the first.
Vector<Vector2> outline(std::initializer_list<Vector2> p_points) {
	Vector<Vector2> out;
	for (const Vector2 &p : p_points)
		out.push_back(p);
	return out;
}

// Concave at (10, 10), so one convex shape cannot cover it; that is why the solids test may demand
// at least two parts. The vector is built at the first call and shared by reference afterwards.
const Vector<Vector2> &l_shape() {
	static const Vector<Vector2> l = outline({ Vector2(0, 0), Vector2(40, 0), Vector2(40, 10), Vector2(10, 10), Vector2(10, 40), Vector2(0, 40) });
	return l;
}

/* A simple outline: points at rising angles around the origin, each at its
 * own distance, either way round. */
Vector<Vector2> random_star(std::mt19937 &r_rng, int p_points, bool p_clockwise) {
	// The jitter keeps each point inside its own angular slot, so the angles rise strictly and the
	// outline cannot cross itself. With 4 points a slot is 90 degrees and neighbours lie 27 to 153
	// degrees apart.
	std::uniform_real_distribution<double> radius(20, 100), jitter(0.15, 0.85);
	Vector<Vector2> out;
	for (int i = 0; i < p_points; i++) {
		double a = (i + jitter(r_rng)) * 2 * Math_PI / p_points;
		double d = radius(r_rng);
		out.push_back(Vector2(std::cos(a) * d, std::sin(a) * d));
	}
	// Reversing after the points are drawn uses up no random numbers, so the direction does not
	// shift the sequence for later outlines.
	if (p_clockwise)
		out.invert();
	return out;
}

// The polygon is a child of the body before either is in the tree. A test then picks the mode by
// entering through enter_in_editor or enter_running, or leaves the pair outside the tree.
class CollisionPolygon2DTest : public CanvasFixture {
protected:
	StaticBody2D *body = nullptr;
	CollisionPolygon2D *poly = nullptr;

	void SetUp() override {
		CanvasFixture::SetUp();
		body = memnew(StaticBody2D);
		poly = memnew(CollisionPolygon2D);
		body->add_child(poly);
	}
	void TearDown() override {
		// Frees the polygon too, as a child of the body, and has to come before the base fixture
		// takes the tree down.
		memdelete(body);
		tree->set_editor_hint(false);
		CanvasFixture::TearDown();
	}
	std::vector<std::string> body_names() const {
		std::vector<std::string> out;
		// rfind from position 0 is a prefix test: "body_" calls are kept in the order made, while
		// others such as "shape_set_data" are left out.
		for (const RecordedCall &c : s->physics_2d.rec.calls)
			if (c.name.rfind("body_", 0) == 0)
				out.push_back(c.name);
		return out;
	}
	void enter_in_editor() {
		// Set before the body is added, so the nodes already see the hint while they enter the
		// tree.
		tree->set_editor_hint(true);
		root()->add_child(body);
	}
	void enter_running(int p_shapes) {
		// The shapes go straight onto the body, so their number is independent of the polygon's
		// stored range. The calls this records stay in the log until the test clears it.
		for (int i = 0; i < p_shapes; i++)
			body->add_shape(Ref<CircleShape2D>(memnew(CircleShape2D)));
		root()->add_child(body);
	}
};

} // namespace

TEST_F(CollisionPolygon2DTest, DefaultsAndStoredRange) {
	EXPECT_EQ(poly->get_item_rect(), Rect2(-10, -10, 20, 20));
	EXPECT_EQ(poly->get_build_mode(), CollisionPolygon2D::BUILD_SOLIDS);
	EXPECT_EQ(poly->get_collision_object_first_shape(), -1);
	EXPECT_EQ(poly->get_collision_object_last_shape(), -1);
	EXPECT_FALSE(poly->is_trigger());
	// Finite values that fit an int are cut towards zero (2.7 gives 2, -0.5 gives 0). NaN,
	// infinity and values beyond the int range give -1, each end on its own: 2e9 still fits, -3e9
	// does not.
	const struct {
		Vector2 range;
		int first, last;
	} rows[] = {
		{ Vector2(2.7, 4.2), 2, 4 },
		{ Vector2(-0.5, 1), 0, 1 },
		{ Vector2(NAN, 3), -1, 3 },
		{ Vector2(1, INFINITY), 1, -1 },
		{ Vector2(1e30, -1e30), -1, -1 },
		{ Vector2(0, 2e9), 0, 2000000000 },
		{ Vector2(-3e9, 5), -1, 5 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.first);
		poly->set("shape_range", row.range);
		EXPECT_EQ(poly->get_collision_object_first_shape(), row.first);
		EXPECT_EQ(poly->get_collision_object_last_shape(), row.last);
		// Reading the property gives the converted integers back, not the vector that was set:
		// (2.7, 4.2) reads as (2, 4).
		EXPECT_EQ(Vector2(poly->get("shape_range")), Vector2(row.first, row.last));
	}
	ReportCapture reports;
	// With two build modes, 2 is the first index past the end; it is reported and the old mode
	// stays.
	poly->set_build_mode(2);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Index p_mode out of size (2).");
	EXPECT_EQ(poly->get_build_mode(), CollisionPolygon2D::BUILD_SOLIDS);
}

TEST_F(CollisionPolygon2DTest, EditorSolidsAndSegments) {
	enter_in_editor();
	EXPECT_TRUE(poly->is_z_relative());
	body->add_shape(Ref<CircleShape2D>(memnew(CircleShape2D))); // dropped by the rebuild
	// Position and trigger are set before the outline, so the part checks below show the rebuild
	// taking both from the node.
	poly->set_pos(Vector2(5, 6));
	poly->set_trigger(true);
	poly->set_polygon(l_shape());
	// The outline's bounds, (0, 0) to (40, 40), widened by 12 on each side: 40 + 2 * 12 = 64.
	EXPECT_EQ(poly->get_item_rect(), Rect2(-12, -12, 64, 64));
	int parts = body->get_shape_count();
	ASSERT_GE(parts, 2);
	EXPECT_EQ(poly->get_collision_object_first_shape(), 0);
	// The range includes both ends, so two parts would be stored as 0 and 1.
	EXPECT_EQ(poly->get_collision_object_last_shape(), parts - 1);
	for (int i = 0; i < parts; i++) {
		// Assigning to a Ref of a more specific type gives null when the shape is of another type,
		// so the validity check also proves that the circle is gone.
		Ref<ConvexPolygonShape2D> part = body->get_shape(i);
		ASSERT_TRUE(part.is_valid());
		EXPECT_TRUE(body->is_shape_set_as_trigger(i));
		EXPECT_EQ(body->get_shape_transform(i), Matrix32(0, Vector2(5, 6)));
	}

	// Segments: one shape of 2n points closing the outline.
	poly->set_build_mode(CollisionPolygon2D::BUILD_SEGMENTS);
	// Changing the mode rebuilds by itself; the outline is not set again.
	ASSERT_EQ(body->get_shape_count(), 1);
	EXPECT_EQ(poly->get_collision_object_first_shape(), 0);
	EXPECT_EQ(poly->get_collision_object_last_shape(), 0);
	ASSERT_TRUE(Ref<ConcavePolygonShape2D>(body->get_shape(0)).is_valid());
	bool segments_sent = false;
	for (const RecordedCall &c : s->physics_2d.rec.calls) {
		// The log still holds the data of the earlier convex parts, so the call is picked by the
		// RID of the shape the body has now.
		if (c.name != "shape_set_data" || c.args[0] != Variant(body->get_shape(0)->get_rid()))
			continue;
		DVector<Vector2> data = c.args[1];
		const Vector<Vector2> &l = l_shape();
		ASSERT_EQ(data.size(), l.size() * 2);
		// Edge i runs from point i to the next. The 6 points give 12 entries, and the modulo makes
		// the last edge (0, 40) to (0, 0), which closes the outline.
		for (int i = 0; i < l.size(); i++) {
			EXPECT_EQ(data[2 * i], l[i]);
			EXPECT_EQ(data[2 * i + 1], l[(i + 1) % l.size()]);
		}
		segments_sent = true;
	}
	EXPECT_TRUE(segments_sent);

	// A triangle either way round is one convex shape.
	poly->set_build_mode(CollisionPolygon2D::BUILD_SOLIDS);
	for (bool clockwise : { false, true }) {
		Vector<Vector2> tri = outline({ Vector2(0, 0), Vector2(10, 0), Vector2(0, 10) });
		if (clockwise)
			tri.invert();
		poly->set_polygon(tri);
		EXPECT_EQ(body->get_shape_count(), 1);
	}

	// A single point gives the default rectangle only at the origin.
	poly->set_polygon(outline({ Vector2(0, 0) }));
	EXPECT_EQ(poly->get_item_rect(), Rect2(-10, -10, 20, 20));
	{
		ReportCapture reports;
		poly->set_polygon(outline({ Vector2(3, 4) }));
		EXPECT_EQ(poly->get_item_rect(), Rect2(3, 4, 0, 0));
	}
}

TEST_F(CollisionPolygon2DTest, RunModeForwardsToTheStoredRange) {
	// The middle two of the four shapes, so that 0 and 3 can show that neighbours of the range are
	// left alone.
	poly->set("shape_range", Vector2(1, 2));
	enter_running(4);
	EXPECT_FALSE(poly->is_z_relative());
	EXPECT_EQ(poly->get_z(), 4095);
	RID rid = body->get_rid();
	// Drops the calls made by adding the shapes and entering the tree, so the checks below see the
	// edits alone.
	s->clear_calls();
	poly->set_polygon(l_shape()); // reaches nothing outside the editor
	EXPECT_TRUE(body_names().empty());
	EXPECT_EQ(poly->get_item_rect(), Rect2(-10, -10, 20, 20));
	poly->set_trigger(true);
	EXPECT_EQ(body_names(), (std::vector<std::string>{ "body_set_shape_as_trigger", "body_set_shape_as_trigger" }));
	// The index here is into the whole log, not the filtered names, so the trigger calls must also
	// be the first calls of any kind.
	EXPECT_TRUE(same_values(s->physics_2d.rec.calls[0].args, { rid, 1, true }));
	EXPECT_TRUE(same_values(s->physics_2d.rec.calls[1].args, { rid, 2, true }));
	s->clear_calls();
	poly->set_pos(Vector2(8, 9));
	EXPECT_EQ(body_names(), (std::vector<std::string>{ "body_set_shape_transform", "body_set_shape_transform" }));
	EXPECT_EQ(body->get_shape_transform(0), Matrix32());
	EXPECT_EQ(body->get_shape_transform(2), Matrix32(0, Vector2(8, 9)));
	EXPECT_EQ(body->get_shape_transform(3), Matrix32());

	// -1 at both ends stands for no shapes: later edits change the node and send nothing to the
	// body.
	poly->set("shape_range", Vector2(-1, -1));
	s->clear_calls();
	poly->set_pos(Vector2(1, 1));
	poly->set_trigger(false);
	EXPECT_TRUE(body_names().empty());
}

TEST_F(CollisionPolygon2DTest, HostileRangesReportOnceAndConvertNothingUndefined) {
	enter_running(2);
	// The body has shapes 0 and 1. For (0, 2e9) both are forwarded, index 2 is reported once and
	// the loop ends there instead of counting on to two billion. For (5, 9) the first index is
	// already outside, so there is one report and no call. Ends that convert to -1 give neither.
	const struct {
		Vector2 range;
		size_t forwarded; // calls per edit
		size_t reports;
	} rows[] = {
		{ Vector2(0, 2e9), 2, 1 },
		{ Vector2(NAN, NAN), 0, 0 },
		{ Vector2(1e30, 1e30), 0, 0 },
		{ Vector2(0, 1e30), 0, 0 },
		{ Vector2(5, 9), 0, 1 },
		{ Vector2(1, 1), 1, 0 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.forwarded);
		poly->set("shape_range", row.range);
		// Trigger and position edits must both obey the bounds; each one really changes its value,
		// so neither can pass as an edit without effect.
		for (int edit = 0; edit < 2; edit++) {
			ReportCapture reports;
			s->clear_calls();
			if (edit == 0)
				poly->set_trigger(!poly->is_trigger());
			else
				poly->set_pos(poly->get_pos() + Vector2(1, 0));
			EXPECT_EQ(body_names().size(), row.forwarded);
			ASSERT_EQ(reports.count(), row.reports);
			if (row.reports) {
				EXPECT_EQ(reports.last().error, "Index p_shape_idx out of size (shapes.size()).");
			}
		}
	}
}

TEST_F(CollisionPolygon2DTest, UnderAPlainNodeOnlyTheNodeChanges) {
	Node2D *plain = memnew(Node2D);
	CollisionPolygon2D *loose = memnew(CollisionPolygon2D);
	// Under a body with enough shapes this range would forward four calls for each edit.
	loose->set("shape_range", Vector2(0, 3));
	plain->add_child(loose);
	root()->add_child(plain);
	ReportCapture reports;
	s->clear_calls();
	loose->set_trigger(true);
	loose->set_pos(Vector2(3, 3));
	EXPECT_TRUE(body_names().empty());
	EXPECT_TRUE(reports.empty());
	EXPECT_TRUE(loose->is_trigger());
	// Nor does a rebuild call on something that is not a collision object.
	loose->_add_to_collision_object(plain);
	memdelete(plain);
}

TEST_F(CollisionPolygon2DTest, RandomOutlinesDecomposeIntoConvexPartsCheckedWithShapely) {
	// The fixed seed gives the same outlines on each run, so a failing case can be repeated.
	std::mt19937 rng(79);
	std::ostringstream cases;
	// Nine significant digits are enough to read a 32-bit float back exactly.
	cases.precision(9);
	int count = 0;
	// 22 sizes in two directions make 44 cases, so the script has to answer "ok 44".
	for (int n = 3; n <= 24; n++) {
		for (bool clockwise : { false, true }) {
			Vector<Vector2> star = random_star(rng, n, clockwise);
			Vector<Vector<Vector2>> parts = CollisionPolygon2D::_decompose_in_convex(star);
			ASSERT_GT(parts.size(), 0);
			for (int i = 0; i < star.size(); i++)
				cases << star[i].x << " " << star[i].y << " ";
			// One case per line: the outline's coordinates, a semicolon, then the parts with a bar
			// between them.
			cases << ";";
			for (int p = 0; p < parts.size(); p++) {
				if (p)
					cases << "|";
				for (int i = 0; i < parts[p].size(); i++)
					cases << parts[p][i].x << " " << parts[p][i].y << " ";
			}
			cases << "\n";
			count++;
		}
	}
	TempFolder tmp;
	tmp.write("cases.txt", cases.str());
	const char *root_dir = getenv("TARVO_SOURCE_DIR");
	const std::string out = run_peer_merged({ "/usr/bin/python3", std::string(root_dir ? root_dir : ".") + "/tests/scene/2d/check_convex_parts.py", tmp.at("cases.txt") }).out;
	// An exact match: any extra output fails, and so does a script that checked fewer cases than
	// were written.
	EXPECT_EQ(out, "ok " + std::to_string(count) + "\n");
}
