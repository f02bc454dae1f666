// The 2D world: its server objects and settings with the old density
// migration, and the cell indexer's exact call sequences over stand-in
// notifiers and viewports (cell ranges, the two walks giving one seen set,
// shared cells, enter and exit orders, removals, callbacks that free a
// notifier, NaN and huge rectangles) and its misuse reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/globals.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world_2d.h"
#include "tests/scene/resources/visibility_log.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/report_capture.h"

namespace {

using Lines = std::vector<std::string>;

/* A world with notifiers and viewports registered directly, outside any tree. */
class World2DIndexerTest : public testing::Test {
protected:
	Ref<World2D> world;
	// Receives the signals of all the notifiers below, so it has to outlive them; TearDown deletes
	// it last.
	VisibilityLog *log = nullptr;
	// The add and remove helpers keep these two lists in step with the world. TearDown unregisters
	// and frees whatever is left in them, so a test that frees an object itself must take it off
	// its list too.
	std::vector<VisibilityNotifier2D *> notifiers; // still registered
	std::vector<Viewport *> viewports; // still registered

	void SetUp() override {
		register_scene_types();
		// Registering the type binds "_seen", which the notifiers' signals call by name, so it has
		// to come before the first watch().
		ObjectTypeDB::register_type<VisibilityLog>();
		world = Ref<World2D>(memnew(World2D));
		log = memnew(VisibilityLog);
	}
	void TearDown() override {
		log->on_line = nullptr; // its captures are gone with the test body
		// Removing a notifier that is seen sends its exits at once, so the viewports and the log
		// must still be alive during this loop.
		for (VisibilityNotifier2D *n : notifiers) {
			world->_remove_notifier(n);
			memdelete(n);
		}
		for (Viewport *v : viewports) {
			world->_remove_viewport(v);
			memdelete(v);
		}
		world.unref();
		memdelete(log);
	}

	// The signals are connected before the world hears of the notifier, so no enter can go
	// unlogged. The enter itself comes with a later _update(), not with the registration.
	VisibilityNotifier2D *add_notifier(const std::string &p_name, const Rect2 &p_rect) {
		VisibilityNotifier2D *n = memnew(VisibilityNotifier2D);
		log->watch(n, p_name, "enter_viewport", "exit_viewport");
		world->_register_notifier(n, p_rect);
		notifiers.push_back(n);
		return n;
	}
	// Unregisters before freeing, so the world never holds a dangling pointer, and takes the
	// notifier off the list so that TearDown does not free it twice. The notifier must be on the
	// list, since erasing end() is undefined. A log callback may call this in the middle of an
	// _update().
	void remove_notifier(VisibilityNotifier2D *p_notifier) {
		world->_remove_notifier(p_notifier);
		notifiers.erase(std::find(notifiers.begin(), notifiers.end(), p_notifier));
		memdelete(p_notifier);
	}
	Viewport *add_viewport(const std::string &p_name, const Rect2 &p_rect) {
		Viewport *v = memnew(Viewport);
		// The name stays in the log after the viewport is freed, so a test can still look it up by
		// the old pointer. A new viewport at the same address replaces it.
		log->names[v] = p_name;
		world->_register_viewport(v, p_rect);
		viewports.push_back(v);
		return v;
	}
	void remove_viewport(Viewport *p_viewport) {
		world->_remove_viewport(p_viewport);
		viewports.erase(std::find(viewports.begin(), viewports.end(), p_viewport));
		memdelete(p_viewport);
	}
	// Builds the lines expected where the indexer goes by pointer value. The addresses differ from
	// run to run, so the order is worked out here and not written into the tests. The vector is
	// taken by value, which leaves the caller's order alone.
	template <class T>
	std::vector<std::string> in_address_order(std::vector<T *> p_objects, const std::string &p_prefix, const std::string &p_suffix) {
		std::sort(p_objects.begin(), p_objects.end());
		std::vector<std::string> out;
		for (T *o : p_objects)
			out.push_back(p_prefix + log->names[o] + p_suffix);
		return out;
	}
	// For checks where the order of the lines does not matter or is not fixed; a line logged twice
	// counts once here.
	std::set<std::string> as_set(const Lines &p_lines) { return std::set<std::string>(p_lines.begin(), p_lines.end()); }
};

/* A point of canvas space inside the given cell (cell 0 spans -100 to 100). */
real_t inside_cell(int p_cell) {
	// Cell 0 is twice as wide as the others because truncation sends both -0.99 and 0.99 to 0. The
	// others get their middle: cell 1 gives 150, and cell -1 gives -150, which is -1.5 before
	// truncation.
	if (p_cell == 0)
		return 0;
	return p_cell > 0 ? p_cell * 100 + 50 : p_cell * 100 - 50;
}

} // namespace

// Probes one cell at a time: a notifier with the row's rectangle and a viewport in a single cell,
// which must meet for the covered cells and stay silent for the others.
TEST_F(World2DIndexerTest, CellRangesTruncateTowardZeroAndIncludeBothEnds) {
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	struct Row {
		// Each end is divided by 100 and truncated, and both resulting cells count. From 0 to 100
		// gives cells 0 and 1; from -150 to -140 gives -1.5 and -1.4, so cell -1 only; from 199 to
		// 200 gives cells 1 and 2. NaN falls into cell 0.
		Rect2 rect;
		std::vector<std::pair<int, int>> covered;
		std::vector<std::pair<int, int>> not_covered;
	} rows[] = {
		{ Rect2(-50, -50, 100, 100), { { 0, 0 } }, { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } } },
		{ Rect2(0, 0, 100, 100), { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 } }, { { 2, 0 }, { 0, 2 }, { -1, 0 } } },
		{ Rect2(-150, 10, 10, 10), { { -1, 0 } }, { { 0, 0 }, { -2, 0 } } },
		{ Rect2(199, 0, 1, 0), { { 1, 0 }, { 2, 0 } }, { { 3, 0 }, { 0, 0 } } },
		{ Rect2(nan, nan, nan, nan), { { 0, 0 } }, { { 1, 0 }, { 0, 1 }, { -1, -1 } } },
	};
	for (const Row &row : rows) {
		for (int covered = 0; covered < 2; covered++) {
			for (const std::pair<int, int> &cell : covered ? row.covered : row.not_covered) {
				VisibilityNotifier2D *n = add_notifier("N", row.rect);
				// With no size, both ends of the viewport fall in the same cell, so a match can
				// come only from that cell.
				Viewport *v = add_viewport("v", Rect2(inside_cell(cell.first), inside_cell(cell.second), 0, 0));
				world->_update();
				EXPECT_EQ(log->take(), covered ? Lines({ "N+v" }) : Lines()) << row.rect.pos.x << "," << row.rect.pos.y << " cell " << cell.first << "," << cell.second;
				// For a covered cell this logs an exit, which the take() at the end of the loop
				// throws away so that the next probe starts with an empty log.
				remove_notifier(n);
				remove_viewport(v);
				log->take();
			}
		}
	}
}

// The viewport is matched in one of two ways, by the size of its range: walking its own cells, or
// walking the occupied cells and keeping those within range. The two rows lie on either side of
// the 10000 limit.
TEST_F(World2DIndexerTest, CellWalkAndOccupiedCellWalkGiveTheSameSeenSet) {
	// Ranges 101 by 101 (product of differences 10000) and 102 by 102 (10201).
	struct Placed {
		const char *name;
		Vector2 pos;
		bool in_101;
		bool in_102;
	} placed[] = {
		{ "A", Vector2(0, 0), true, true },
		{ "B", Vector2(10050, 10050), true, true }, // cell 100
		{ "C", Vector2(10150, 50), false, true }, // cell 101
		{ "D", Vector2(10250, 50), false, false }, // cell 102
		{ "E", Vector2(-150, 50), false, false }, // cell -1
		{ "F", Vector2(50, 10150), false, true },
	};
	// These stay registered for both rows; only the viewport is replaced.
	for (const Placed &p : placed)
		add_notifier(p.name, Rect2(p.pos, Size2(1, 1)));
	struct Row {
		Rect2 rect;
		// Points at the column of expectations for this range, so one table serves both rows.
		bool Placed::*in;
	} rows[] = { { Rect2(0, 0, 10000, 10000), &Placed::in_101 }, { Rect2(0, 0, 10100, 10100), &Placed::in_102 } };
	for (const Row &row : rows) {
		Viewport *v = add_viewport("v", row.rect);
		world->_update();
		std::set<std::string> expected;
		for (const Placed &p : placed) {
			if (p.*row.in)
				expected.insert(std::string(p.name) + "+v");
		}
		// Compared as sets because the two walks visit the cells in different orders.
		EXPECT_EQ(as_set(log->take()), expected) << row.rect.size.x;
		remove_viewport(v);
		log->take();
	}
}

TEST_F(World2DIndexerTest, SharingACellCountsAndMovesWithinTheCellsAreSilent) {
	// Spans 110 to 130 on both axes, so it does not touch the notifier, which starts at 160. What
	// counts is the shared cell, not an overlap of the rectangles.
	Viewport *v = add_viewport("v", Rect2(110, 110, 20, 20)); // cell (1, 1) only
	VisibilityNotifier2D *n = add_notifier("N", Rect2(160, 160, 10, 10)); // 30 units away, same cell
	world->_update();
	EXPECT_EQ(log->take(), Lines({ "N+v" }));
	// From 170 to 175 and from 150 to 155 is still cell (1, 1), so the update has nothing to tell.
	world->_update_notifier(n, Rect2(170, 150, 5, 5));
	world->_update();
	EXPECT_EQ(log->take(), Lines());
	// 310 to 330 is column 3, which leaves the notifier's cell behind.
	world->_update_viewport(v, Rect2(310, 110, 20, 20));
	world->_update();
	EXPECT_EQ(log->take(), Lines({ "N-v" }));
}

TEST_F(World2DIndexerTest, EntersComeBeforeExitsInCellOrderThenIdentityOrder) {
	Viewport *v = add_viewport("v", Rect2(0, 0, 10, 10));
	std::vector<VisibilityNotifier2D *> left = { add_notifier("A", Rect2(5, 5, 1, 1)), add_notifier("B", Rect2(6, 6, 1, 1)), add_notifier("C", Rect2(7, 7, 1, 1)) };
	VisibilityNotifier2D *row1 = add_notifier("R", Rect2(5000, 5050, 1, 1)); // cell (50, 50)
	VisibilityNotifier2D *col = add_notifier("S", Rect2(5150, 5000, 1, 1)); // cell (51, 50)
	VisibilityNotifier2D *row2 = add_notifier("T", Rect2(5000, 5150, 1, 1)); // cell (50, 51)
	world->_update();
	EXPECT_EQ(as_set(log->take()), std::set<std::string>({ "A+v", "B+v", "C+v" }));

	// Cells walked column by column, each column row by row.
	world->_update_viewport(v, Rect2(5000, 5000, 150, 150));
	world->_update();
	Lines expected = { "R+v", "T+v", "S+v" };
	Lines exits = in_address_order(left, "", "-v");
	expected.insert(expected.end(), exits.begin(), exits.end());
	EXPECT_EQ(log->take(), expected);
	(void)row1;
	(void)col;
	(void)row2;

	// More than 10000 cells: the occupied cells in key order (row, then column).
	world->_update_viewport(v, Rect2(0, 0, 1, 1));
	world->_update();
	log->take();
	// Cells 49 to 249 on each axis: the differences multiply to 200 * 200 = 40000, so the occupied
	// cells are walked instead. Row 50 holds R and S, and row 51 holds T, so S now comes before T.
	world->_update_viewport(v, Rect2(4900, 4900, 20000, 20000));
	world->_update();
	expected = { "R+v", "S+v", "T+v" };
	expected.insert(expected.end(), exits.begin(), exits.end());
	EXPECT_EQ(log->take(), expected);
}

TEST_F(World2DIndexerTest, RemovalsDeliverExitsAtOnceInIdentityOrder) {
	std::vector<Viewport *> both = { add_viewport("v1", Rect2(0, 0, 10, 10)), add_viewport("v2", Rect2(0, 0, 10, 10)) };
	std::vector<VisibilityNotifier2D *> seen = { add_notifier("A", Rect2(1, 1, 1, 1)), add_notifier("B", Rect2(2, 2, 1, 1)) };
	world->_update();
	EXPECT_EQ(log->take().size(), 4u);

	// Takes out whichever notifier has the lower address, with no _update() before the log is
	// read.
	remove_notifier(seen[0] == *std::min_element(seen.begin(), seen.end()) ? seen[0] : seen[1]);
	Lines removed = log->take();
	ASSERT_EQ(removed.size(), 2u);
	// Cutting two characters drops the notifier's letter and the sign, leaving the viewport names,
	// whose order is what is checked.
	EXPECT_EQ(Lines({ removed[0].substr(2), removed[1].substr(2) }), in_address_order(both, "", ""));
	// The exits have already been delivered, so the next update must not send them again.
	world->_update();
	EXPECT_EQ(log->take(), Lines());

	Viewport *gone = both[0];
	VisibilityNotifier2D *left = notifiers[0];
	remove_viewport(gone);
	// The viewport is already freed here; its pointer serves only as a key into the names.
	EXPECT_EQ(log->take(), Lines({ log->names[left] + "-" + log->names[gone] }));
	world->_update();
	EXPECT_EQ(log->take(), Lines());
}

TEST_F(World2DIndexerTest, ACallbackFreeingAnotherNotifierIsSafe) {
	add_viewport("v", Rect2(0, 0, 10, 10));
	VisibilityNotifier2D *a = add_notifier("A", Rect2(1, 1, 1, 1));
	VisibilityNotifier2D *b = add_notifier("B", Rect2(2, 2, 1, 1));
	int fired = 0;
	// Which notifier is told first depends on their addresses, so the callback reads the line and
	// removes the other one.
	log->on_line = [&](const std::string &p_line) {
		// Only the first line acts. Without this guard a further line would call remove_notifier()
		// again, perhaps on a notifier already freed.
		if (fired++)
			return;
		remove_notifier(p_line[0] == 'A' ? b : a); // as a node leaving the tree does
	};
	world->_update();
	// The removed notifier was never told that it entered, so it must not be told that it left
	// either: one line in all.
	EXPECT_EQ(log->take().size(), 1u);
	world->_update();
	EXPECT_EQ(log->take(), Lines());
}

// A rectangle over too many cells is set aside and compared by range instead of being entered in
// each cell. The viewport then moves outward, so that the set-aside notifiers drop out one after
// another.
TEST_F(World2DIndexerTest, HugeRectanglesAreMatchedWithoutFilingTheirCells) {
	const real_t inf = std::numeric_limits<real_t>::infinity();
	VisibilityNotifier2D *huge = add_notifier("H", Rect2(-1e9, -1e9, 2e9, 2e9)); // 2*10^7 cells a side
	VisibilityNotifier2D *everything = add_notifier("I", Rect2(-1e30, -1e30, 2e30, 2e30)); // saturates
	add_notifier("J", Rect2(-inf, -inf, inf, inf)); // the end is NaN, so cell 0
	add_notifier("S", Rect2(5, 5, 1, 1));
	Viewport *v = add_viewport("v", Rect2(0, 0, 10, 10));
	world->_update();
	// The cells first, then the set-aside ones in identity order.
	Lines expected = { "S+v" };
	Lines aside = in_address_order(std::vector<VisibilityNotifier2D *>({ huge, everything, notifiers[2] }), "", "+v");
	expected.insert(expected.end(), aside.begin(), aside.end());
	EXPECT_EQ(log->take(), expected);
	// Column and row 1000000: inside H, which reaches 10000000, and inside I, but beyond J, which
	// ends at cell 0, and beyond S.
	world->_update_viewport(v, Rect2(1e8, 1e8, 10, 10));
	world->_update();
	EXPECT_EQ(as_set(log->take()), std::set<std::string>({ "S-v", "J-v" }));

	world->_update_viewport(v, Rect2(3e9, 3e9, 10, 10)); // beyond H, still inside I (saturated)
	world->_update();
	EXPECT_EQ(log->take(), Lines({ "H-v" }));

	// Going from set aside to filed in a cell must leave no trace of the old range; the viewport
	// is at this position, so H is seen again.
	world->_update_notifier(huge, Rect2(3e9, 3e9, 1, 1)); // now a small one, in a saturated cell
	world->_update();
	EXPECT_EQ(log->take(), Lines({ "H+v" }));
}

TEST_F(World2DIndexerTest, MisuseIsReportedWithTheFunctionAndChangesNothing) {
	VisibilityNotifier2D *n = add_notifier("N", Rect2(0, 0, 1, 1));
	Viewport *v = add_viewport("v", Rect2());
	struct Row {
		std::function<void()> call;
		const char *function;
		const char *text;
	} rows[] = {
		{ [&] { world->_register_notifier(n, Rect2()); }, "_notifier_add", "Condition ' notifiers.has(p_notifier) ' is true." },
		{ [&] { world->_update_notifier(nullptr, Rect2()); }, "_notifier_update", "Condition ' !E ' is true." },
		{ [&] { world->_remove_notifier(nullptr); }, "_notifier_remove", "Condition ' !E ' is true." },
		{ [&] { world->_register_viewport(v, Rect2()); }, "_add_viewport", "Condition ' viewports.has(p_viewport) ' is true." },
		{ [&] { world->_update_viewport(nullptr, Rect2()); }, "_update_viewport", "Condition ' !E ' is true." },
		{ [&] { world->_remove_viewport(nullptr); }, "_remove_viewport", "Condition ' !viewports.has(p_viewport) ' is true." },
	};
	for (const Row &row : rows) {
		// Made anew for each row, so the count covers this one call.
		ReportCapture capture;
		row.call();
		ASSERT_EQ(capture.count(), 1u) << row.function;
		EXPECT_EQ(capture.last().function, row.function);
		EXPECT_EQ(capture.last().file, "scene/resources/world_2d.cpp");
		EXPECT_EQ(capture.last().error, row.text);
	}
	// The pair registered at the start must still be matched, and once only, after all the refused
	// calls.
	world->_update();
	EXPECT_EQ(log->take(), Lines({ "N+v" }));
}

TEST(World2D, ConstructionMakesItsSpacesWithTheDefaultSettings) {
	SceneServers *s = scene_servers();
	// Drops what earlier tests recorded, so that the lists below hold just what the constructor
	// sends.
	s->clear_calls();
	World2D *w = memnew(World2D);
	EXPECT_EQ(s->visual.rec.names(), std::vector<std::string>({ "canvas_create" }));
	EXPECT_EQ(s->sound_2d.rec.names(), std::vector<std::string>({ "space_create" }));
	const std::vector<RecordedCall> &pc = s->physics_2d.rec.calls;
	ASSERT_EQ(pc.size(), 6u);
	EXPECT_EQ(pc[0].name, "space_create");
	EXPECT_EQ(pc[1].name, "space_set_active");
	// Parameter and value of each area_set_param call, in the order sent. The types matter as well
	// as the values, which is why the loop also compares get_type().
	const Variant expected[4][2] = { { 0, 98 }, { 1, Vector2(0, 1) }, { 5, 0.1 }, { 6, 1 } };
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(pc[2 + i].name, "area_set_param");
		EXPECT_EQ(pc[2 + i].args[0], Variant(w->get_space()));
		EXPECT_EQ(pc[2 + i].args[1], expected[i][0]);
		EXPECT_EQ(pc[2 + i].args[2], expected[i][1]);
		EXPECT_EQ(pc[2 + i].args[2].get_type(), expected[i][1].get_type()); // 98 and 1 stay integers
	}
	// Read before the world is deleted, to check afterwards that the freed canvas is this one.
	RID canvas = w->get_canvas();
	s->clear_calls();
	memdelete(w);
	ASSERT_EQ(s->visual.rec.names(), std::vector<std::string>({ "free" }));
	EXPECT_EQ(s->visual.rec.last().args[0], Variant(canvas));
	EXPECT_EQ(s->physics_2d.rec.names(), std::vector<std::string>({ "free" }));
	EXPECT_EQ(s->sound_2d.rec.names(), std::vector<std::string>({ "free" }));
}

TEST(World2D, OldDensitySettingMovesToLinearDampWithAWarningAndAFailedSaveIsNotFatal) {
	// Not null only when this test had to make the settings object itself, and then it is deleted
	// at the end.
	Globals *own = Globals::get_singleton() ? nullptr : memnew(Globals);
	Globals *g = Globals::get_singleton();
	const char *keys[] = { "physics_2d/default_density", "physics_2d/default_linear_damp" };
	// The settings are shared by the whole run, so both keys are put back as they were: an earlier
	// value is restored, and a key that did not exist is cleared.
	bool had[2];
	Variant saved[2];
	for (int i = 0; i < 2; i++) {
		had[i] = g->has(keys[i]);
		saved[i] = had[i] ? g->get(keys[i]) : Variant();
	}

	SceneServers *s = scene_servers();
	g->set("physics_2d/default_density", 0.25);
	// The migration needs a damp of 0; the second block below shows that a damp already set stops
	// it.
	g->set("physics_2d/default_linear_damp", 0);
	{
		ReportCapture capture;
		s->clear_calls();
		Ref<World2D> w = Ref<World2D>(memnew(World2D));
		// At least one and not exactly one: the warning has to come first, and reports after it,
		// such as one from saving the settings, are let through.
		ASSERT_GE(capture.count(), 1u);
		EXPECT_EQ(capture.reports[0].type, ERR_HANDLER_WARNING);
		EXPECT_EQ(capture.reports[0].function, "World2D");
		EXPECT_EQ(capture.reports[0].file, "scene/resources/world_2d.cpp");
		EXPECT_EQ(capture.reports[0].error, "Deprecated parameter 'physics_2d/default_density'. It was renamed to 'physics_2d/default_linear_damp', adjusting your project settings accordingly (make sure to adjust scripts that potentially rely on 'physics_2d/default_density'.");
		EXPECT_EQ(g->get("physics_2d/default_linear_damp"), Variant(0.25));
		// Call 4 is the third area_set_param, after space_create and space_set_active, so the
		// migrated value reaches the server in the same construction.
		EXPECT_EQ(s->physics_2d.rec.calls[4].args[2], Variant(0.25)); // the linear damp sent
		EXPECT_TRUE(g->is_persisting("physics_2d/default_linear_damp"));
		EXPECT_FALSE(g->is_persisting("physics_2d/default_density"));
	}
	{
		ReportCapture capture; // damp set: no second migration
		Ref<World2D> w = Ref<World2D>(memnew(World2D));
		EXPECT_TRUE(capture.empty());
	}

	for (int i = 0; i < 2; i++) {
		if (had[i])
			g->set(keys[i], saved[i]);
		else
			g->clear(keys[i]);
	}
	if (own)
		memdelete(own);
}

TEST_F(World2DIndexerTest, AViewportSeeingEverythingStillSeesEachLeave) {
	// Cells -1000 to 1000 on each axis, far over 10000 cells, so the occupied cells are walked.
	// Notifiers that leave must still be noticed although nearly everything else stays in view.
	Viewport *v = add_viewport("v", Rect2(-1e5, -1e5, 2e5, 2e5));
	VisibilityNotifier2D *a = add_notifier("A", Rect2(10, 10, 5, 5));
	VisibilityNotifier2D *b = add_notifier("B", Rect2(-500, 900, 5, 5));
	world->_update();
	EXPECT_EQ(as_set(log->take()), std::set<std::string>({ "A+v", "B+v" }));
	struct Step {
		VisibilityNotifier2D *notifier;
		// The negative size runs from cell 1 back to cell 0, an empty range, so A leaves. The 2e6
		// wide rectangles cover 20000 cells a side: the first is centred on the viewport, the
		// second ends near cell -980000.
		Rect2 rect;
		Lines lines;
	} steps[] = {
		{ b, Rect2(-600, 800, 5, 5), {} }, // still inside
		{ b, Rect2(5e5, 0, 5, 5), { "B-v" } }, // beyond the viewport's range
		{ b, Rect2(-600, 800, 5, 5), { "B+v" } },
		{ a, Rect2(150, 150, -100, -100), { "A-v" } }, // covers no cell at all
		{ a, Rect2(-1e6, -1e6, 2e6, 2e6), { "A+v" } }, // set aside, meets the range
		{ a, Rect2(-1e8, -1e8, 2e6, 2e6), { "A-v" } }, // set aside, far away
	};
	for (const Step &step : steps) {
		world->_update_notifier(step.notifier, step.rect);
		// One unit moves the left edge from cell -1000 to cell -999, so the viewport's range
		// changes in the same update as the notifier. Moving back afterwards must be silent.
		world->_update_viewport(v, Rect2(-1e5 + 1, -1e5, 2e5, 2e5)); // the pan keeps it running
		world->_update();
		EXPECT_EQ(log->take(), step.lines) << step.rect.pos.x;
		world->_update_viewport(v, Rect2(-1e5, -1e5, 2e5, 2e5));
		world->_update();
		EXPECT_EQ(log->take(), Lines());
	}
}
