// The Bezier curves: point edits with their reports and "changed" signals,
// bakes of straight segments, lookups by distance, bake intervals that would
// give an unbounded or meaningless polyline, the stored forms, tilts in 3D,
// tesselation, the getters' reports when the pool is full, and an outside
// check of baked lengths and tesselations against numpy in Debian's python3.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/resources/curve.h"
#include "tests/support/full_pool.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace curvetest {

/* Counts the "changed" signals of the curve it listens to. */
class ChangeCount : public Object {
	OBJ_TYPE(ChangeCount, Object);

public:
	// Public so that tests can set it back to zero. Neither connecting nor disconnecting does
	// that.
	int hits = 0;
	void _hit() { hits++; }
	// listen() connects by the string "_hit", so the method must be bound under exactly this name.
	static void _bind_methods() { ObjectTypeDB::bind_method("_hit", &ChangeCount::_hit); }
};

} // namespace curvetest

namespace {

using curvetest::ChangeCount;

// Compares unequal to everything, itself included, so tests that loop over it must check it with
// isnan or a range and not with EXPECT_EQ.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Shared ground of the tests: registered types, one signal counter, and helpers to build a 2D
// curve and listen to it. gtest makes a new fixture for each test, so no count leaks from one test
// to the next.
class CurveTest : public testing::Test {
protected:
	// Owned by the fixture as a plain pointer: made in SetUp, freed in TearDown. Curves local to a
	// test body are gone by then, since the body ends before TearDown runs.
	ChangeCount *changes = nullptr;

	void SetUp() override {
		ObjectTypeDB::register_type<Curve2D>();
		ObjectTypeDB::register_type<Curve3D>();
		ObjectTypeDB::register_type<ChangeCount>();
		changes = memnew(ChangeCount);
	}
	void TearDown() override { memdelete(changes); }

	// Builds a curve from positions alone. With both handles zero, each segment is a straight
	// line, so the expected bakes can be worked out by hand.
	Ref<Curve2D> curve2d(const std::vector<Vector2> &p_points, float p_interval = 5) {
		Ref<Curve2D> c = memnew(Curve2D);
		for (const Vector2 &p : p_points)
			c->add_point(p);
		c->set_bake_interval(p_interval);
		return c;
	}
	// Does not clear the count: a test sets hits to 0 itself after its own setup.
	void listen(Object *p_curve) { p_curve->connect("changed", changes, "_hit"); }
};

// Reads through the point getters and not the bake, so it shows the edited points whatever state
// the cache is in.
std::vector<Vector2> positions(const Ref<Curve2D> &p_curve) {
	std::vector<Vector2> out;
	for (int i = 0; i < p_curve->get_point_count(); i++)
		out.push_back(p_curve->get_point_pos(i));
	return out;
}

// Copies a pool array into a std::vector, which gtest can compare and print element by element.
template <class V>
std::vector<V> items(const DVector<V> &p_array) {
	std::vector<V> out;
	for (int i = 0; i < p_array.size(); i++)
		out.push_back(p_array[i]);
	return out;
}

/* ------------------------------------------------------------ edits */

struct EditRow {
	const char *name;
	// A plain function pointer, so the lambdas in the table must capture nothing. Everything they
	// need comes from the curve.
	void (*edit)(Curve2D *);
	std::vector<Vector2> after; // positions
	// The text must match the macro's message in full, the spelling of the checked expression
	// included. Rewording a condition in the curve code therefore means rewording it here.
	const char *report; // "" for none
	// Signals expected from the one edit: 1 when it is accepted, 0 when it is refused.
	int changed;
};

// Runs each edit on a fresh three-point curve, then checks positions, signal count, report and,
// for accepted edits, the bake that follows. The tail checks the handle setters and the getters'
// answers to bad indices.
TEST_F(CurveTest, EditTable) {
	// All rows start from (1,0), (2,0), (3,0). An insert index of 0 or 1 puts the point before the
	// one there; -1, -7 and the count itself, 3, all append. Removing and setting have no such
	// leeway: 3 and -1 are reported and change nothing. Setting the interval to its present value
	// still signals once.
	const EditRow rows[] = {
		{ "append with -1", [](Curve2D *c) { c->add_point(Vector2(9, 9), Vector2(), Vector2(), -1); }, { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 9, 9 } }, "", 1 },
		{ "append at count", [](Curve2D *c) { c->add_point(Vector2(9, 9), Vector2(), Vector2(), 3); }, { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 9, 9 } }, "", 1 },
		{ "append far out", [](Curve2D *c) { c->add_point(Vector2(9, 9), Vector2(), Vector2(), -7); }, { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 9, 9 } }, "", 1 },
		{ "insert at 0", [](Curve2D *c) { c->add_point(Vector2(9, 9), Vector2(), Vector2(), 0); }, { { 9, 9 }, { 1, 0 }, { 2, 0 }, { 3, 0 } }, "", 1 },
		{ "insert at 1", [](Curve2D *c) { c->add_point(Vector2(9, 9), Vector2(), Vector2(), 1); }, { { 1, 0 }, { 9, 9 }, { 2, 0 }, { 3, 0 } }, "", 1 },
		{ "remove 1", [](Curve2D *c) { c->remove_point(1); }, { { 1, 0 }, { 3, 0 } }, "", 1 },
		{ "set pos", [](Curve2D *c) { c->set_point_pos(2, Vector2(7, 7)); }, { { 1, 0 }, { 2, 0 }, { 7, 7 } }, "", 1 },
		{ "remove 3", [](Curve2D *c) { c->remove_point(3); }, { { 1, 0 }, { 2, 0 }, { 3, 0 } }, "Index p_index out of size (points.size()).", 0 },
		{ "remove -1", [](Curve2D *c) { c->remove_point(-1); }, { { 1, 0 }, { 2, 0 }, { 3, 0 } }, "Index p_index out of size (points.size()).", 0 },
		{ "set pos 3", [](Curve2D *c) { c->set_point_pos(3, Vector2(7, 7)); }, { { 1, 0 }, { 2, 0 }, { 3, 0 } }, "Index p_index out of size (points.size()).", 0 },
		{ "set in -1", [](Curve2D *c) { c->set_point_in(-1, Vector2(7, 7)); }, { { 1, 0 }, { 2, 0 }, { 3, 0 } }, "Index p_index out of size (points.size()).", 0 },
		{ "set out 5", [](Curve2D *c) { c->set_point_out(5, Vector2(7, 7)); }, { { 1, 0 }, { 2, 0 }, { 3, 0 } }, "Index p_index out of size (points.size()).", 0 },
		{ "same interval", [](Curve2D *c) { c->set_bake_interval(c->get_bake_interval()); }, { { 1, 0 }, { 2, 0 }, { 3, 0 } }, "", 1 },
	};
	for (const EditRow &row : rows) {
		SCOPED_TRACE(row.name);
		Ref<Curve2D> c = curve2d({ { 1, 0 }, { 2, 0 }, { 3, 0 } });
		c->get_baked_length(); // a clean cache: a change must make it dirty again
		listen(c.ptr());
		// The counter is shared by all rows, so the last row's hit has to be cleared before this
		// edit.
		changes->hits = 0;
		// Opened after the curve is built and baked, so that what it holds comes from the edit and
		// the reads below.
		ReportCapture reports;
		row.edit(c.ptr());
		EXPECT_EQ(positions(c), row.after);
		EXPECT_EQ(changes->hits, row.changed);
		if (*row.report) {
			// An assert and not an expect, because last() on the next line needs at least one
			// report.
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, row.report);
		} else {
			EXPECT_TRUE(reports.empty());
			// The next read bakes the changed points.
			EXPECT_EQ(c->get_baked_points()[c->get_baked_points().size() - 1], row.after.back());
		}
		// The counter outlives this row's curve, so the connection is taken down while both still
		// exist.
		c->disconnect("changed", changes, "_hit");
	}

	Ref<Curve2D> c = curve2d({ { 1, 2 } });
	c->set_point_in(0, Vector2(3, 4));
	c->set_point_out(0, Vector2(5, 6));
	EXPECT_EQ(c->get_point_in(0), Vector2(3, 4));
	EXPECT_EQ(c->get_point_out(0), Vector2(5, 6));
	// The curve has one point, so 1 and -1 both lie outside. Each getter then returns a zero
	// vector and reports once, which gives three equal texts.
	ReportCapture reports;
	EXPECT_EQ(c->get_point_pos(1), Vector2());
	EXPECT_EQ(c->get_point_in(-1), Vector2());
	EXPECT_EQ(c->get_point_out(1), Vector2());
	EXPECT_EQ(reports.texts(), std::vector<std::string>(3, "Index p_index out of size (points.size())."));
}

// Covers evaluation straight from the control points, without the bake: an empty curve, indices
// off either end, a parameter beyond 1, and the single-number form.
TEST_F(CurveTest, RawInterpolation) {
	Ref<Curve2D> c = memnew(Curve2D);
	{
		ReportCapture reports;
		EXPECT_EQ(c->interpolate(0, 0.5), Vector2());
		EXPECT_EQ(c->interpolatef(0.5), Vector2());
		EXPECT_EQ(reports.texts(), std::vector<std::string>(2, "Condition ' pc==0 ' is true. returned: Vector2()"));
	}
	// Handles are offsets from their point, not positions: an in handle of (0,3) at (4,0) makes
	// the control point (4,3).
	c->add_point(Vector2(0, 0), Vector2(), Vector2(0, 3));
	c->add_point(Vector2(4, 0), Vector2(0, 3));
	c->add_point(Vector2(8, 8));
	// B(t) of the first segment: control points (0,0), (0,3), (4,3), (4,0).
	auto b = [](float t) { return Vector2(4 * (3 * t * t - 2 * t * t * t), 9 * t * (1 - t)); };
	// Past either end the parameter is ignored: index 5 gives the last point and -2 the first,
	// although 0.3 is passed.
	EXPECT_EQ(c->interpolate(5, 0.3), Vector2(8, 8));
	EXPECT_EQ(c->interpolate(-2, 0.3), Vector2(0, 0));
	// By the formula above, t = 0.25 gives x = 4 * (0.1875 - 0.03125) = 0.625 and y = 9 * 0.25 *
	// 0.75 = 1.6875.
	EXPECT_NEAR(c->interpolate(0, 0.25).x, b(0.25).x, 1e-5);
	EXPECT_NEAR(c->interpolate(0, 0.25).y, b(0.25).y, 1e-5);
	// The parameter is not clamped inside a valid segment: at t = 2 the polynomial gives y = 9 * 2
	// * (1 - 2) = -18.
	EXPECT_NEAR(c->interpolate(0, 2.0).y, b(2.0).y, 1e-4); // extrapolates
	// The whole part picks the segment and the fraction is the parameter within it, so 1.25 means
	// segment 1 at 0.25.
	EXPECT_EQ(c->interpolatef(1.25), c->interpolate(1, 0.25));
	EXPECT_EQ(c->interpolatef(-3), Vector2(0, 0));
	// NaN must end at the first point and not become an index. The 3 on the next line is one past
	// the last index, 2, and stops at the last point.
	EXPECT_EQ(c->interpolatef(NaN), Vector2(0, 0));
	EXPECT_EQ(c->interpolatef(3), Vector2(8, 8));
	EXPECT_FALSE(c->get_baked_points().size() == 0); // interpolate never baked, the read did
}

/* ------------------------------------------------------------ bakes */

struct BakeRow {
	std::vector<Vector2> points;
	float interval;
	// Every baked point in order, the two ends included.
	std::vector<Vector2> baked;
	// Sum of the straight distances between baked points, so it can be shorter than the true path.
	float length;
};

// Checks bakes of straight segments against hand-worked points. Inner points are compared within
// 2e-3, while the ends must equal the curve's own ends exactly.
TEST_F(CurveTest, StraightBakes) {
	// In the corner row, the point after (10,0) lies on x = 12 at a straight distance of 5: y =
	// sqrt(25 - 4) = 4.583. Five more gives 9.583, and 2.417 remain to the end. The length is 4 *
	// 5 + 2.417 = 22.417, not the path's 24. With interval 100 only the diagonal is left: sqrt(144
	// + 144) = 16.9706.
	const BakeRow rows[] = {
		{ {}, 5, {}, 0 },
		{ { { 3, 4 } }, 5, { { 3, 4 } }, 0 },
		{ { { 0, 0 }, { 3, 0 } }, 5, { { 0, 0 }, { 3, 0 } }, 3 },
		{ { { 0, 0 }, { 12, 0 } }, 5, { { 0, 0 }, { 5, 0 }, { 10, 0 }, { 12, 0 } }, 12 },
		// Spacing carries over the corner and is measured straight.
		{ { { 0, 0 }, { 12, 0 }, { 12, 12 } }, 5, { { 0, 0 }, { 5, 0 }, { 10, 0 }, { 12, 4.583f }, { 12, 9.583f }, { 12, 12 } }, 22.417f },
		// An interval longer than the curve: the ends only, at their straight distance.
		{ { { 0, 0 }, { 12, 0 }, { 12, 12 } }, 100, { { 0, 0 }, { 12, 12 } }, 16.9706f },
		{ { { 0, 0 }, { 1, 0 } }, 0.3f, { { 0, 0 }, { 0.3f, 0 }, { 0.6f, 0 }, { 0.9f, 0 }, { 1, 0 } }, 1 },
	};
	for (const BakeRow &row : rows) {
		Ref<Curve2D> c = curve2d(row.points, row.interval);
		std::vector<Vector2> baked = items(c->get_baked_points());
		SCOPED_TRACE(testing::Message() << row.points.size() << " points, interval " << row.interval);
		// Asserted, since the loop below indexes both lists by the size of one.
		ASSERT_EQ(baked.size(), row.baked.size());
		for (size_t i = 0; i < baked.size(); i++) {
			EXPECT_NEAR(baked[i].x, row.baked[i].x, 2e-3) << i;
			EXPECT_NEAR(baked[i].y, row.baked[i].y, 2e-3) << i;
		}
		// front() and back() on an empty vector are undefined, and the row without points bakes to
		// nothing.
		if (!baked.empty()) {
			EXPECT_EQ(baked.front(), row.points.front()); // exactly
			EXPECT_EQ(baked.back(), row.points.back());
		}
		EXPECT_NEAR(c->get_baked_length(), row.length, 2e-3);
	}
}

// Checks when the cached bake is kept and when it is rebuilt, and that arrays already handed out
// are not touched by a rebuild.
TEST_F(CurveTest, BakeOncePerChange) {
	Ref<Curve2D> c = curve2d({ { 0, 0 }, { 12, 0 } });
	DVector<Vector2> first = c->get_baked_points();
	DVector<Vector2> again = c->get_baked_points();
	// Equal contents would not prove this, as a rebuild gives the same points. Equal addresses
	// show that both reads share one buffer.
	EXPECT_EQ(first.read().ptr(), again.read().ptr()); // the cache itself, not rebuilt
	// The segment is now 3 long, less than the interval of 5, so the new bake holds the two ends
	// alone.
	c->set_point_pos(1, Vector2(3, 0));
	EXPECT_EQ(items(c->get_baked_points()), (std::vector<Vector2>{ { 0, 0 }, { 3, 0 } }));
	EXPECT_EQ(first.size(), 4); // a copy handed out keeps its points
	// _set_data marks the cache but emits nothing.
	listen(c.ptr());
	changes->hits = 0;
	Dictionary d;
	// One point in stored order: in handle, out handle, position. Only the last vector, (1,1), is
	// a place on the curve.
	DVector<Vector2> pts;
	pts.push_back(Vector2());
	pts.push_back(Vector2());
	pts.push_back(Vector2(1, 1));
	d["points"] = pts;
	c->_set_data(d);
	EXPECT_EQ(changes->hits, 0);
	// The read before this left a clean cache of two points. Without the mark set by _set_data,
	// those would come back here.
	EXPECT_EQ(items(c->get_baked_points()), (std::vector<Vector2>{ { 1, 1 } }));
}

struct LookupRow {
	// Distance along the baked polyline, not a curve parameter.
	float offset;
	bool cubic;
	Vector2 expected;
};

// Looks up positions by distance, linear and cubic: on an empty curve, on a single point, below
// zero, past the end, and inside the last step, which is shorter than the interval.
TEST_F(CurveTest, InterpolateBaked) {
	{
		Ref<Curve2D> empty = memnew(Curve2D);
		ReportCapture reports;
		EXPECT_EQ(empty->interpolate_baked(0), Vector2());
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' pc==0 ' is true. returned: Vector2()" });
		// With a single baked point there is nothing to interpolate, so any offset gives that
		// point, in cubic mode too.
		EXPECT_EQ(curve2d({ { 3, 4 } })->interpolate_baked(17, true), Vector2(3, 4));
	}
	// Baked at about 0, 5, 10 and exactly 12.
	Ref<Curve2D> c = curve2d({ { 0, 0 }, { 12, 0 } });
	// The last step runs from 10 to 12, so offset 11 is halfway, 1 / 2, and gives 11. Dividing by
	// the interval instead would give 10 + 2 * 0.2 = 10.4. At 0.5 the cubic weights are (-1, 9, 9,
	// -1) / 16: (45 - 10) / 16 = 2.1875 and (45 + 90 - 12) / 16 = 7.6875. Near the start, the
	// first point stands in for its missing neighbour.
	const LookupRow rows[] = {
		{ -1, false, { 0, 0 } },
		{ 0, false, { 0, 0 } },
		{ 2.5f, false, { 2.5f, 0 } },
		{ 7.5f, false, { 7.5f, 0 } },
		{ 11, false, { 11, 0 } }, // the short last step
		{ 12, false, { 12, 0 } },
		{ 1e6f, false, { 12, 0 } },
		{ -1, true, { 0, 0 } },
		// Catmull-Rom through 0, 0, 5, 10 at 0.5, and through 0, 5, 10, 12 at 0.5.
		{ 2.5f, true, { 2.1875f, 0 } },
		{ 7.5f, true, { 7.6875f, 0 } },
		{ 12, true, { 12, 0 } },
	};
	for (const LookupRow &row : rows) {
		SCOPED_TRACE(testing::Message() << row.offset << (row.cubic ? " cubic" : " linear"));
		Vector2 got = c->interpolate_baked(row.offset, row.cubic);
		// The inner baked points are only near multiples of 5, hence the tolerance. The y stays
		// exact because the curve lies on the axis.
		EXPECT_NEAR(got.x, row.expected.x, 5e-3);
		EXPECT_EQ(got.y, 0);
	}
	// The only step is also the short last one: 1.5 of 3 is half of it.
	Ref<Curve2D> short_one = curve2d({ { 0, 0 }, { 3, 0 } });
	EXPECT_EQ(short_one->interpolate_baked(1.5), Vector2(1.5, 0));
	EXPECT_EQ(short_one->interpolate_baked(3), Vector2(3, 0));
}

/* Intervals that would give an unbounded, endless or meaningless bake: each
 * bakes boundedly, and no lookup reads outside the baked array. */
TEST_F(CurveTest, BakeIntervalMend) {
	// Zero and negative steps would never advance, 1e-9 would ask for trillions of points on these
	// lengths, and NaN makes every distance comparison false.
	const float intervals[] = { 0, -1, NaN, 1e-9f, -INF, INF };
	for (float interval : intervals) {
		SCOPED_TRACE(interval);
		Ref<Curve2D> c = curve2d({ { 0, 0 }, { 1000, 0 }, { 1000, 3000 } }, interval);
		// Bends the second segment, so the bake is tried on a curve as well as on a straight line.
		c->set_point_out(1, Vector2(200, 500));
		Ref<Curve3D> c3 = memnew(Curve3D);
		c3->add_point(Vector3());
		c3->add_point(Vector3(0, 0, 2000));
		// The tilt runs from 0 at the first point to 2 at the second, which is the range checked
		// for each lookup below.
		c3->set_point_tilt(1, 2);
		c3->set_bake_interval(interval);

		int count = c->get_baked_points().size();
		EXPECT_GE(count, 2);
		// An upper bound of 16777219 points, however small the interval. Raising the limit in the
		// bake means raising this one.
		EXPECT_LE(count, (1 << 24) + 3);
		float length = c->get_baked_length();
		EXPECT_TRUE(std::isfinite(length));
		// Taken from the length the bake really gave: before the start, inside, just short of the
		// end, on it, beyond it, and two values that are no distance at all.
		const float offsets[] = { -1, 0, 1, 0.4f * length, length * 0.999f, length, 2 * length, NaN, INF };
		for (float offset : offsets) {
			for (bool cubic : { false, true }) {
				Vector2 v = c->interpolate_baked(offset, cubic);
				EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << offset;
			}
			Vector3 v3 = c3->interpolate_baked(offset);
			// The 3D curve runs along z, so that is the one coordinate that varies.
			EXPECT_TRUE(std::isfinite(v3.z)) << offset;
			float tilt = c3->interpolate_baked_tilt(offset);
			// Also fails for a NaN tilt, since both comparisons are then false.
			EXPECT_TRUE(tilt >= 0 && tilt <= 2) << offset;
		}
		EXPECT_EQ(c3->get_baked_points().size(), c3->get_baked_tilts().size());
		// NaN is left out because it can't equal itself. The others must read back unchanged even
		// where the bake does not use them as they are.
		if (!std::isnan(interval)) {
			EXPECT_EQ(c->get_bake_interval(), interval); // kept as set
		}
	}
	// An infinite interval is one step to the end, as any interval longer than the curve.
	Ref<Curve2D> c = curve2d({ { 0, 0 }, { 3, 4 } }, INF);
	EXPECT_EQ(items(c->get_baked_points()), (std::vector<Vector2>{ { 0, 0 }, { 3, 4 } }));
	EXPECT_EQ(c->get_baked_length(), 5);
	// Halfway along the single step of length 5: half of (3,4).
	EXPECT_EQ(c->interpolate_baked(2.5), Vector2(1.5, 2));
}

/* ------------------------------------------------------------ stored form */

TEST_F(CurveTest, StoredForm2D) {
	Ref<Curve2D> c = memnew(Curve2D);
	c->add_point(Vector2(1, 2), Vector2(3, 4), Vector2(5, 6));
	c->add_point(Vector2(7, 8));
	Dictionary d = c->_get_data();
	EXPECT_EQ(d.size(), 1);
	ASSERT_EQ(Variant(d["points"]).get_type(), Variant::VECTOR2_ARRAY);
	// Three vectors per point, in the order in, out, position. Saved resources depend on this
	// order, and the second point's unset handles are stored as zeros.
	EXPECT_EQ(items(DVector<Vector2>(d["points"])), (std::vector<Vector2>{ { 3, 4 }, { 5, 6 }, { 1, 2 }, {}, {}, { 7, 8 } }));

	Ref<Curve2D> back = memnew(Curve2D);
	back->_set_data(d);
	EXPECT_EQ(back->get_point_in(0), Vector2(3, 4));
	EXPECT_EQ(back->get_point_out(0), Vector2(5, 6));
	EXPECT_EQ(positions(back), (std::vector<Vector2>{ { 1, 2 }, { 7, 8 } }));

	// 7 % 3 is 1, so the last vector belongs to no whole point.
	Array seven;
	for (int i = 0; i < 7; i++)
		seven.push_back(Vector2(i, i));
	Dictionary bad_count;
	bad_count["points"] = seven;
	Dictionary none;
	none["pts"] = d["points"];
	struct Row {
		Dictionary data;
		const char *report;
	} rows[] = {
		{ none, "Condition ' !p_data.has(\"points\") ' is true." },
		{ bad_count, "Condition ' pc%3!=0 ' is true." },
	};
	// The same curve takes each bad dictionary in turn. Refusal has to come before any change, so
	// the points loaded above must still be there after both.
	for (const Row &row : rows) {
		ReportCapture reports;
		back->_set_data(row.data);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ row.report });
		EXPECT_EQ(positions(back), (std::vector<Vector2>{ { 1, 2 }, { 7, 8 } }));
	}
	// An Array of vectors converts; an empty one leaves no points.
	Array six;
	for (int i = 0; i < 6; i++)
		six.push_back(Vector2(i, i));
	Dictionary from_array;
	from_array["points"] = six;
	// Of the vectors (0,0) to (5,5), numbers 2 and 5 are the positions; the rest are handles.
	back->_set_data(from_array);
	EXPECT_EQ(positions(back), (std::vector<Vector2>{ { 2, 2 }, { 5, 5 } }));
	from_array["points"] = Array();
	back->_set_data(from_array);
	EXPECT_EQ(back->get_point_count(), 0);
}

/* ------------------------------------------------------------ 3D */

TEST_F(CurveTest, Tilts3D) {
	Ref<Curve3D> c = memnew(Curve3D);
	EXPECT_FLOAT_EQ(c->get_bake_interval(), 0.2f);
	EXPECT_EQ(c->get_baked_tilts().size(), 0);
	EXPECT_EQ(c->get_baked_length(), 0);
	{
		ReportCapture reports;
		EXPECT_EQ(c->interpolate_baked_tilt(1), 0);
		EXPECT_EQ(c->interpolate_baked(1), Vector3());
		// Reports are kept in call order, so the tilt's text, with its scalar result, comes first.
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' pc==0 ' is true. returned: 0", "Condition ' pc==0 ' is true. returned: Vector3()" }));
	}
	c->add_point(Vector3(0, 0, 0));
	c->set_point_tilt(0, 0.5);
	EXPECT_EQ(items(c->get_baked_tilts()), std::vector<float>{ 0.5f });
	EXPECT_EQ(c->interpolate_baked_tilt(3), 0.5f);

	listen(c.ptr());
	changes->hits = 0;
	// Back to 0, so that the tilt later runs from 0 to 1 and equals the curve parameter.
	c->set_point_tilt(0, 0);
	c->add_point(Vector3(1, 0, 0));
	EXPECT_EQ(c->get_point_tilt(1), 0);
	c->set_point_tilt(1, 1);
	// Two tilt changes and one added point. The tilt getter in between adds nothing.
	EXPECT_EQ(changes->hits, 3);
	{
		ReportCapture reports;
		// With two points the valid indices are 0 and 1. The refused call must leave the count at
		// 3.
		c->set_point_tilt(2, 1);
		EXPECT_EQ(c->get_point_tilt(-1), 0);
		EXPECT_EQ(reports.texts(), std::vector<std::string>(2, "Index p_index out of size (points.size())."));
		EXPECT_EQ(changes->hits, 3);
	}

	// The straight segment runs x = 3t^2 - 2t^3: baked points one interval
	// apart in x carry the tilt of their parameter, not of their distance.
	std::vector<Vector3> baked = items(c->get_baked_points());
	std::vector<float> tilts = items(c->get_baked_tilts());
	const float xs[] = { 0, 0.2f, 0.4f, 0.6f, 0.8f, 1 };
	// Solutions of 3t^2 - 2t^3 = x for the values above. For x = 0.2, t = 0.2871 gives 0.2473 -
	// 0.0473 = 0.2000. If tilt followed distance, the second entry would be 0.2.
	const float ts[] = { 0, 0.2871f, 0.4326f, 0.5674f, 0.7129f, 1 };
	ASSERT_EQ(baked.size(), 6u);
	ASSERT_EQ(tilts.size(), 6u);
	for (int i = 0; i < 6; i++) {
		EXPECT_NEAR(baked[i].x, xs[i], 1e-3) << i;
		EXPECT_NEAR(tilts[i], ts[i], 1e-3) << i;
	}
	EXPECT_NEAR(c->get_baked_length(), 1, 1e-3);
	EXPECT_EQ(c->interpolate_baked_tilt(-1), 0);
	EXPECT_EQ(c->interpolate_baked_tilt(c->get_baked_length()), 1);
	// Lookups blend the baked tilts linearly: 0.3 is midway between the entries at 0.2 and 0.4, so
	// (0.2871 + 0.4326) / 2 = 0.3599.
	EXPECT_NEAR(c->interpolate_baked_tilt(0.3f), (ts[1] + ts[2]) / 2, 2e-3);
	EXPECT_NEAR(c->interpolate_baked_tilt(0.9f), (ts[4] + ts[5]) / 2, 2e-3);
	EXPECT_NEAR(c->interpolate_baked(0.5f).x, 0.5f, 1e-3);
}

// The 3D form adds a "tilts" array beside "points". It checks both layouts, a tilt array that is
// too short, and that bad data leaves points and tilts as they were.
TEST_F(CurveTest, StoredForm3D) {
	Ref<Curve3D> c = memnew(Curve3D);
	c->add_point(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
	c->add_point(Vector3(0, 0, 1));
	c->set_point_tilt(1, 0.25);
	Dictionary d = c->_get_data();
	ASSERT_EQ(Variant(d["points"]).get_type(), Variant::VECTOR3_ARRAY);
	ASSERT_EQ(Variant(d["tilts"]).get_type(), Variant::REAL_ARRAY);
	EXPECT_EQ(DVector<Vector3>(d["points"]).size(), 6);
	EXPECT_EQ(items(DVector<float>(d["tilts"])), (std::vector<float>{ 0, 0.25f }));

	// Fewer tilts than points: the points past them are level.
	Dictionary short_tilts;
	// Starts as the six stored vectors and gets the same six again, twelve in all. Points 2 and 3
	// are therefore copies of 0 and 1.
	DVector<Vector3> three_points = d["points"];
	three_points.append_array(DVector<Vector3>(d["points"]));
	short_tilts["points"] = three_points; // four points
	DVector<float> one;
	one.push_back(0.75);
	short_tilts["tilts"] = one;
	Ref<Curve3D> back = memnew(Curve3D);
	back->_set_data(short_tilts);
	ASSERT_EQ(back->get_point_count(), 4);
	EXPECT_EQ(back->get_point_tilt(0), 0.75f);
	for (int i = 1; i < 4; i++)
		EXPECT_EQ(back->get_point_tilt(i), 0) << i;
	// Point 2 is the copy of point 0, so it carries that point's in handle.
	EXPECT_EQ(back->get_point_in(2), Vector3(4, 5, 6));
	// Baked tilts and points are read by the same index, so the two arrays must have equal length
	// even when the stored tilts ran short.
	EXPECT_EQ(back->get_baked_tilts().size(), back->get_baked_points().size());

	Dictionary no_tilts;
	no_tilts["points"] = d["points"];
	Dictionary no_points;
	no_points["tilts"] = d["tilts"];
	Dictionary bad_count;
	// Valid tilts are included so that the vector count is the only thing left to refuse.
	bad_count["tilts"] = d["tilts"];
	// Thirteen vectors once the extra one is pushed: 13 % 3 is 1.
	DVector<Vector3> seven = three_points;
	seven.push_back(Vector3());
	bad_count["points"] = seven;
	struct Row {
		Dictionary data;
		const char *report;
	} rows[] = {
		{ no_points, "Condition ' !p_data.has(\"points\") ' is true." },
		{ no_tilts, "Condition ' !p_data.has(\"tilts\") ' is true." },
		{ bad_count, "Condition ' pc%3!=0 ' is true." },
	};
	for (const Row &row : rows) {
		ReportCapture reports;
		back->_set_data(row.data);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ row.report });
		EXPECT_EQ(back->get_point_count(), 4);
		// Shows that the tilts, too, are untouched by a refused load.
		EXPECT_EQ(back->get_point_tilt(0), 0.75f);
	}
}

/* ------------------------------------------------------------ a full pool */

/* An entry of a curve's stored dictionary; null when it has none. */
Variant data_entry(Object *p_curve, const char *p_key) {
	// Goes through the property, as saving does, and so makes the arrays anew on each call.
	Dictionary data = p_curve->get("_data");
	return data.has(p_key) ? Variant(data[p_key]) : Variant();
}

struct FullPoolRow {
	const char *getter;
	// Takes both curves and uses one of them, which lets a single table hold the getters of both
	// classes. Results travel as a Variant so that they can be compared whatever their type.
	Variant (*call)(Curve2D *, Curve3D *);
};

TEST_F(CurveTest, GettersReportAFullPool) {
	// Each getter that makes an array, called when the pool has no entry for
	// it, reports and hands out nothing; a bake that could not be kept is
	// made again on the next read.
	const FullPoolRow rows[] = {
		{ "Curve2D _data", [](Curve2D *c, Curve3D *) { return data_entry(c, "points"); } },
		{ "Curve2D get_baked_points", [](Curve2D *c, Curve3D *) { return Variant(c->get_baked_points()); } },
		{ "Curve2D interpolate_baked", [](Curve2D *c, Curve3D *) { return Variant(c->interpolate_baked(0.5)); } },
		{ "Curve2D get_baked_length", [](Curve2D *c, Curve3D *) { return Variant(c->get_baked_length()); } },
		{ "Curve2D tesselate", [](Curve2D *c, Curve3D *) { return Variant(c->tesselate()); } },
		{ "Curve3D _data points", [](Curve2D *, Curve3D *c) { return data_entry(c, "points"); } },
		{ "Curve3D _data tilts", [](Curve2D *, Curve3D *c) { return data_entry(c, "tilts"); } },
		{ "Curve3D get_baked_points", [](Curve2D *, Curve3D *c) { return Variant(c->get_baked_points()); } },
		{ "Curve3D get_baked_tilts", [](Curve2D *, Curve3D *c) { return Variant(c->get_baked_tilts()); } },
		{ "Curve3D interpolate_baked", [](Curve2D *, Curve3D *c) { return Variant(c->interpolate_baked(0.5)); } },
		{ "Curve3D interpolate_baked_tilt", [](Curve2D *, Curve3D *c) { return Variant(c->interpolate_baked_tilt(0.5)); } },
		{ "Curve3D get_baked_length", [](Curve2D *, Curve3D *c) { return Variant(c->get_baked_length()); } },
		{ "Curve3D tesselate", [](Curve2D *, Curve3D *c) { return Variant(c->tesselate()); } },
	};
	const int ROWS = sizeof(rows) / sizeof(rows[0]);
	// One point bakes apart from several.
	for (int points : { 1, 3 }) {
		SCOPED_TRACE(points);
		auto curve_2d = [points]() {
			Ref<Curve2D> c = memnew(Curve2D);
			// Points (1,2), (4,6), (7,2). None is at the origin, so a real position can't be
			// mistaken for the zero answer of a failed read.
			for (int i = 0; i < points; i++)
				c->add_point(Vector2(1 + 3 * i, 2 + 4 * (i % 2)));
			return c;
		};
		auto curve_3d = [points]() {
			Ref<Curve3D> c = memnew(Curve3D);
			for (int i = 0; i < points; i++) {
				c->add_point(Vector3(1 + 3 * i, 2, 4 * (i % 2)));
				// Tilts 0.5, 1.5 and 2.5, none of them zero, for the same reason.
				c->set_point_tilt(i, 0.5f + i);
			}
			return c;
		};
		// Each row reads curves of its own, unbaked until the pool is full;
		// twins read before it tell what they give.
		std::vector<Ref<Curve2D>> curves_2d;
		std::vector<Ref<Curve3D>> curves_3d;
		std::vector<Variant> expected;
		for (const FullPoolRow &row : rows) {
			// The temporary curves live until the end of this statement, long enough for the call.
			// They are not the ones pushed below, whose caches must stay unmade.
			expected.push_back(row.call(curve_2d().ptr(), curve_3d().ptr()));
			curves_2d.push_back(curve_2d());
			curves_3d.push_back(curve_3d());
		}
		{
			// Holds the pool full for this block only. Leaving the block destroys it, and the loop
			// after relies on that.
			FullPool full;
			// Guards the test itself: with few entries held, the failures below might not come
			// from a full pool.
			ASSERT_GT(full.held.size(), 1000u);
			for (int i = 0; i < ROWS; i++) {
				SCOPED_TRACE(rows[i].getter);
				ReportCapture reports;
				Variant got = rows[i].call(curves_2d[i].ptr(), curves_3d[i].ptr());
				// An empty array, a zero number, a zero vector and null all count as zero here.
				EXPECT_TRUE(got.is_zero());
				EXPECT_FALSE(reports.empty());
			}
		}
		// Reads the very curves that failed above. If a failed bake had been marked as done, they
		// would go on giving nothing; they must match their twins without a report.
		for (int i = 0; i < ROWS; i++) {
			SCOPED_TRACE(rows[i].getter);
			ReportCapture reports;
			EXPECT_TRUE(rows[i].call(curves_2d[i].ptr(), curves_3d[i].ptr()) == expected[i]);
			EXPECT_TRUE(reports.empty());
		}
	}
}

/* ------------------------------------------------------------ tesselation */

TEST_F(CurveTest, TesselateEdges) {
	Ref<Curve2D> c = memnew(Curve2D);
	EXPECT_EQ(c->tesselate().size(), 0);
	c->add_point(Vector2(3, 4));
	EXPECT_EQ(items(c->tesselate()), std::vector<Vector2>{ Vector2(3, 4) });
	c->add_point(Vector2(10, 4));
	EXPECT_EQ(items(c->tesselate()), (std::vector<Vector2>{ { 3, 4 }, { 10, 4 } })); // straight: no midpoints

	// A bent segment: midpoints in ascending parameter between the ends.
	c->set_point_out(0, Vector2(0, 10));
	c->set_point_in(1, Vector2(0, 10));
	std::vector<Vector2> bent = items(c->tesselate());
	EXPECT_GT(bent.size(), 2u);
	// Five stages halve the segment into at most 2^6 parts, which have 63 inner points; the two
	// ends are added.
	EXPECT_LE(bent.size(), 63u + 2);
	EXPECT_EQ(bent.front(), Vector2(3, 4));
	EXPECT_EQ(bent.back(), Vector2(10, 4));
	for (size_t i = 1; i < bent.size(); i++)
		EXPECT_GT(bent[i].x, bent[i - 1].x) << i; // x grows with the parameter on this curve
	EXPECT_LE(c->tesselate(5, 30).size(), bent.size()); // a looser tolerance never adds points
	// Zero stages still examine the middle, so there is at most one point between the ends. The
	// next line proves that it is there and lies at t = 0.5.
	EXPECT_LE(c->tesselate(0).size(), 3);
	EXPECT_EQ(c->tesselate(0)[1], c->interpolate(0, 0.5));

	// A segment collapsed to a point: every examined midpoint is recorded.
	Ref<Curve3D> dot = memnew(Curve3D);
	dot->add_point(Vector3());
	dot->add_point(Vector3());
	struct Row {
		int stages;
		// 2^(stages + 1) - 1 midpoints and two ends: 65 for 5 stages, 3 for 0, 131073 for 16.
		// Negative stages act as 0, without a warning.
		int count;
		const char *warning;
	} rows[] = {
		{ 5, 63 + 2, "" },
		{ 0, 1 + 2, "" },
		{ -4, 1 + 2, "" },
		{ 16, (1 << 17) - 1 + 2, "" },
		{ 40, (1 << 17) - 1 + 2, "tesselate: max_stages 40 is more than 16; using 16." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.stages);
		ReportCapture reports;
		DVector<Vector3> t = dot->tesselate(row.stages, 4);
		EXPECT_EQ(t.size(), row.count);
		// The counts are odd, so this is the middle entry. All points of a collapsed segment are
		// the origin.
		EXPECT_EQ(t[t.size() / 2], Vector3());
		if (*row.warning) {
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, row.warning);
			// Too many stages is a warning and not an error: the call goes on with 16 and still
			// returns points.
			EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
		} else {
			EXPECT_TRUE(reports.empty());
		}
	}
}

/* ------------------------------------------------------------ numpy */

const char *const NUMPY_CHECK = R"PY(
import sys
import numpy as np

def bez(c, t):
    t = np.asarray(t, dtype=np.float64)[..., None]
    s = 1.0 - t
    return c[0] * s**3 + c[1] * 3 * s**2 * t + c[2] * 3 * s * t**2 + c[3] * t**3

def unit(v):
    n = np.linalg.norm(v)
    return v / n if n > 0 else v * 0.0

lines = open(sys.argv[1]).read().split("\n")
pos = 0
def take():
    global pos
    pos += 1
    return [float(x) for x in lines[pos - 1].split()]

bad = []
curves = int(take()[0])
for k in range(curves):
    n, interval, length, stages, tol = take()
    n, stages = int(n), int(stages)
    pts = [np.array(take()).reshape(3, -1) for _ in range(n)]  # rows: in, out, pos
    emitted = [np.array(take()) for _ in range(int(take()[0]))]
    segs = [np.array([pts[i][2], pts[i][2] + pts[i][1], pts[i + 1][2] + pts[i + 1][0], pts[i + 1][2]]) for i in range(n - 1)]

    arc = 0.0
    for c in segs:
        q = bez(c, np.linspace(0.0, 1.0, 200001))
        arc += np.sum(np.linalg.norm(np.diff(q, axis=0), axis=1))
    if not abs(length - arc) <= interval:
        bad.append("curve %d: baked length %.6f, arc length %.6f, interval %g" % (k, length, arc, interval))

    # Walk the emitted points: every midpoint that bends more than the
    # tolerance must be there, none that bends less, each on the curve.
    cos_tol = np.cos(np.radians(tol))
    slack = 1e-4
    at = 0
    def next_is(p):
        return at < len(emitted) and np.max(np.abs(emitted[at] - p)) <= 1e-4 * max(1.0, np.max(np.abs(p)))
    if not next_is(pts[0][2]):
        bad.append("curve %d: does not start at the first point" % k)
    at += 1
    full = 2 ** (stages + 1)
    for i, c in enumerate(segs):
        for j in range(1, full):
            z = (j & -j).bit_length() - 1
            h = (2 ** z) / full
            t = j / full
            b, m, e = bez(c, [t - h, t, t + h])
            dp = np.dot(unit(m - b), unit(e - m))
            if next_is(m) and cos_tol + slack > dp:
                at += 1
            elif cos_tol - slack > dp:
                bad.append("curve %d segment %d: midpoint %g (dot %.6f) missing" % (k, i, t, dp))
                break
        if not next_is(pts[i + 1][2]):
            bad.append("curve %d segment %d: not followed by its end point (%d of %d)" % (k, i, at, len(emitted)))
            break
        at += 1
    if at != len(emitted):
        bad.append("curve %d: %d emitted points left over" % (k, len(emitted) - at))
print("\n".join(bad) if bad else "OK")
)PY";

/* A small deterministic generator: the same curves on every run. */
struct Lcg {
	// Unsigned, so the overflow in next() wraps by definition and the sequence is fixed by the
	// seed.
	uint64_t state;
	float next(float p_lo, float p_hi) {
		state = state * 6364136223846793005ULL + 1442695040888963407ULL;
		// Takes the top 24 bits, which a float holds exactly, and divides by 2^24 for a fraction
		// from 0 to just under 1. The low bits of such a generator repeat soon, so they are
		// dropped.
		return p_lo + (p_hi - p_lo) * float((state >> 40) & 0xffffff) / float(1 << 24);
	}
};

// Writes the script and the data into the folder and returns what the script prints: OK, or a line
// for each mismatch. A python3 that can't start gives a text of its own, which also fails the
// comparison with OK.
std::string run_python(const TempFolder &p_tmp, const std::string &p_data) {
	p_tmp.write("check.py", NUMPY_CHECK);
	p_tmp.write("curves.txt", p_data);
	const PeerResult peer = run_peer_merged({ "/usr/bin/python3", p_tmp.at("check.py"), p_tmp.at("curves.txt") });
	if (!peer.started)
		return "cannot run python3";
	return peer.out;
}

// Declared without a body: only the two specialisations below can be used, and another vector type
// fails to link.
template <class V>
void put(std::ostringstream &r_out, const V &p_v);
template <>
void put(std::ostringstream &r_out, const Vector2 &p_v) {
	r_out << p_v.x << " " << p_v.y;
}
template <>
void put(std::ostringstream &r_out, const Vector3 &p_v) {
	r_out << p_v.x << " " << p_v.y << " " << p_v.z;
}

// Writes one curve as the script reads it: a header, one line per point, the number of tesselated
// points, then those points. Both sides go line by line, so a change of order or line breaks here
// needs the same change in the script.
template <class C, class V>
void describe(std::ostringstream &r_out, const Ref<C> &p_curve, int p_stages, float p_tol) {
	// Asking for the length bakes the curve. The script accepts it when it is within one interval
	// of the arc length summed over 200000 chords per segment.
	r_out << p_curve->get_point_count() << " " << p_curve->get_bake_interval() << " " << p_curve->get_baked_length() << " " << p_stages << " " << p_tol << "\n";
	for (int i = 0; i < p_curve->get_point_count(); i++) {
		// In, out, position on one line: 6 numbers in 2D and 9 in 3D, which the script splits into
		// three rows, finding the dimension by itself.
		put(r_out, p_curve->get_point_in(i));
		r_out << " ";
		put(r_out, p_curve->get_point_out(i));
		r_out << " ";
		put(r_out, p_curve->get_point_pos(i));
		r_out << "\n";
	}
	// The script examines the parameters j / 2^(stages + 1) in ascending order. With 1 stage, j =
	// 2 is compared with the ends and j = 1 with 0 and 0.5. A point must be present if it bends
	// more than the tolerance and absent if less, with a slack of 1e-4 in the cosine.
	DVector<V> t = p_curve->tesselate(p_stages, p_tol);
	r_out << t.size() << "\n";
	for (int i = 0; i < t.size(); i++) {
		put(r_out, t[i]);
		r_out << "\n";
	}
}

// Has numpy recompute lengths and tesselations of 24 generated curves, so that the expected values
// come from code that shares nothing with the curve classes.
TEST_F(CurveTest, AgainstNumpy) {
	Lcg rng{ 88 };
	std::ostringstream data;
	// Nine significant digits bring any float back unchanged; the default of six would add
	// rounding errors to the comparison.
	data.precision(9);
	const int per_kind = 12;
	// The script loops this many times, so it must equal the number of describe() calls below.
	data << 2 * per_kind << "\n";
	for (int k = 0; k < per_kind; k++) {
		Ref<Curve2D> c = memnew(Curve2D);
		// Two to four points in turn, while the stages passed below go from 0 to 5.
		int n = 2 + k % 3;
		// A path that turns by at most a radian at each point, with handles
		// near its heading and smooth through the points: bends without
		// hairpins, loops or corners, where a chord walk follows the arc.
		Vector2 at;
		float heading = rng.next(-3, 3);
		for (int i = 0; i < n; i++) {
			heading += rng.next(-1, 1);
			Vector2 dir(Math::cos(heading), Math::sin(heading));
			at += dir * rng.next(40, 100);
			Vector2 handle = dir.rotated(rng.next(-0.5f, 0.5f)) * rng.next(5, 25);
			// Opposite handles keep the tangent continuous through the point.
			c->add_point(at, -handle, handle);
		}
		c->set_bake_interval(rng.next(0.5f, 4));
		describe<Curve2D, Vector2>(data, c, k % 6, rng.next(1, 20));
	}
	for (int k = 0; k < per_kind; k++) {
		Ref<Curve3D> c = memnew(Curve3D);
		int n = 2 + k % 3;
		Vector3 at;
		Vector3 dir(1, 0, 0);
		for (int i = 0; i < n; i++) {
			// The nudge is added to a unit direction and the sum is normalised again, so the step
			// length comes from the next line alone.
			dir = (dir + Vector3(rng.next(-0.6f, 0.6f), rng.next(-0.6f, 0.6f), rng.next(-0.6f, 0.6f))).normalized();
			at += dir * rng.next(4, 10);
			Vector3 handle = (dir + Vector3(rng.next(-0.3f, 0.3f), rng.next(-0.3f, 0.3f), rng.next(-0.3f, 0.3f))) * rng.next(0.5f, 2.5f);
			c->add_point(at, -handle, handle);
		}
		// About a tenth of the 2D intervals, as the steps between the points are a tenth as long
		// too.
		c->set_bake_interval(rng.next(0.05f, 0.4f));
		describe<Curve3D, Vector3>(data, c, k % 6, rng.next(1, 20));
	}
	TempFolder tmp;
	EXPECT_EQ(run_python(tmp, data.str()), "OK\n");
}

} // namespace

namespace {

/* ------------------------------------------------------------ bindings */

template <class C>
void expect_curve_properties() {
	// Reads the property list of a fresh curve and turns each wanted entry into a line of name,
	// type, hint, hint string and usage, so that a mismatch prints readably.
	Ref<C> c = memnew(C);
	List<PropertyInfo> props;
	c->get_property_list(&props);
	std::vector<std::string> rows;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		// The list also holds inherited properties, which are not checked here.
		if (p.name == "bake_interval" || p.name == "_data")
			rows.push_back(std::string(p.name.utf8().get_data()) + " " + std::to_string(p.type) + " " + std::to_string(p.hint) + " '" + p.hint_string.utf8().get_data() + "' " + std::to_string(p.usage));
	}
	// Pins order as well as content: bake_interval must be listed before _data.
	EXPECT_EQ(rows, (std::vector<std::string>{ "bake_interval 3 1 '0.01,512,0.01' 7", "_data 20 0 '' 5" }));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from(C::get_type_static()), StringName("Resource"));
}

TEST_F(CurveTest, Properties) {
	// The expected texts spell types as numbers. These asserts tell a renumbered Variant enum
	// apart from a changed property.
	ASSERT_EQ(Variant::REAL, 3);
	ASSERT_EQ(Variant::DICTIONARY, 20);
	expect_curve_properties<Curve2D>();
	expect_curve_properties<Curve3D>();
	// tesselate's defaults are 5 stages and 4 degrees, called by name.
	Ref<Curve2D> c = memnew(Curve2D);
	c->add_point(Vector2());
	// The in handle bends the segment, so the number of points depends on stages and tolerance; a
	// straight one would give two points for any defaults.
	c->add_point(Vector2(10, 0), Vector2(0, 5));
	Variant::CallError err;
	// No arguments are passed, so the defaults registered with the binding are used, not those in
	// the C++ declaration.
	Variant by_name = c->call("tesselate", nullptr, 0, err);
	ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(DVector<Vector2>(by_name).size(), c->tesselate(5, 4).size());
}

} // namespace
