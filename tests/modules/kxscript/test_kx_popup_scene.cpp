/* A popup loaded from scene text and opened by a KX script in a root of
 * 400 x 300: where each showing operation puts it near every edge, closing
 * by a press outside and by "ui_cancel" through the viewport's own input
 * dispatch (never an exclusive one, never by a press inside), and
 * "popup_hide" reaching the script once per showing. The scene lives in
 * tests/scene/gui/popup_scene. */
#include <gtest/gtest.h>

#include "core/input_map.h"
#include "core/os/keyboard.h"
#include "scene/gui/popup.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

class KXPopupSceneTest : public KXGuiSceneTest {
protected:
	Popup *pop = nullptr;

	void SetUp() override {
		open_gui_scene("tests/scene/gui/popup_scene", { "popup_scene.tscn", "popups.kx" }, "res://popup_scene.tscn");
		if (HasFatalFailure())
			return;
		pop = main->get_node(NodePath("Pop"))->cast_to<Popup>();
		ASSERT_NE(pop, nullptr);
	}

	Rect2 open(const char *p_how, const Rect2 &p_rect, const Vector2 &p_arg = Vector2(), bool p_exclusive = false) {
		return main->call("open", String(p_how), p_rect, p_arg, p_exclusive);
	}
	int count(const char *p_name) const { return main->get(p_name); }
	void escape() { press(KEY_ESCAPE); }
};

} // namespace

// The body is a child at (10, 5) with a minimum of (50, 20): the popup's
// children ask for 60 x 25.
TEST_F(KXPopupSceneTest, TheScriptOpensItInsideTheViewportByEachForm) {
	const struct {
		const char *what;
		const char *how;
		Rect2 start;
		Vector2 arg;
		Rect2 shown;
	} rows[] = {
		{ "where it stands", "popup", Rect2(20, 30, 100, 50), Vector2(), Rect2(20, 30, 100, 50) },
		{ "past the right edge", "popup", Rect2(350, 10, 100, 50), Vector2(), Rect2(300, 10, 100, 50) },
		{ "past the bottom edge", "popup", Rect2(10, 280, 50, 50), Vector2(), Rect2(10, 250, 50, 50) },
		{ "above and left of it", "popup", Rect2(-20, -5, 50, 50), Vector2(), Rect2(0, 0, 50, 50) },
		{ "wider than the viewport", "popup", Rect2(10, 10, 500, 50), Vector2(), Rect2(0, 10, 500, 50) },
		{ "centred at the size asked", "centered", Rect2(0, 0, 10, 10), Vector2(100, 50), Rect2(150, 125, 100, 50) },
		{ "centred, (0, 0) keeps the size", "centered", Rect2(390, 290, 60, 40), Vector2(), Rect2(170, 130, 60, 40) },
		{ "by ratio", "ratio", Rect2(), Vector2(0.75, 0), Rect2(50, 37, 300, 225) },
		{ "by the children's minimum", "minsize", Rect2(), Vector2(40, 40), Rect2(170, 130, 60, 40) },
		{ "by a minimum above the children's", "minsize", Rect2(), Vector2(80, 20), Rect2(160, 137, 80, 25) },
	};
	ReportCapture reports;
	int opened = 0;
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		EXPECT_EQ(open(row.how, row.start, row.arg), row.shown);
		opened++;
		EXPECT_TRUE(pop->is_visible());
		EXPECT_EQ(count("shows"), opened);
		// Showing again hides the open one first, and that is reported.
		EXPECT_EQ(count("hides"), opened - 1);
	}
	pop->hide();
	EXPECT_EQ(count("hides"), opened);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

TEST_F(KXPopupSceneTest, TheViewportClosesItByAnOutsidePressOrCancelUnlessExclusive) {
	enum Close { PRESS_OUTSIDE,
		PRESS_INSIDE,
		CANCEL };
	const struct {
		const char *what;
		bool exclusive;
		Close close;
		bool closed;
	} rows[] = {
		{ "press outside", false, PRESS_OUTSIDE, true },
		{ "press inside", false, PRESS_INSIDE, false },
		{ "ui_cancel", false, CANCEL, true },
		{ "exclusive, press outside", true, PRESS_OUTSIDE, false },
		{ "exclusive, ui_cancel", true, CANCEL, false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		pop->hide();
		const int hides = count("hides");
		test_os()->set_frames_drawn(100);
		open("popup", Rect2(100, 100, 50, 50), Vector2(), row.exclusive);
		ASSERT_TRUE(bool(main->call("is_open")));
		test_os()->set_frames_drawn(101); // a press in the frame it opened in is ignored
		if (row.close == CANCEL)
			escape();
		else if (row.close == PRESS_OUTSIDE)
			click(10, 10);
		else
			click(120, 120);
		EXPECT_EQ(bool(main->call("is_open")), !row.closed);
		EXPECT_EQ(count("hides"), hides + (row.closed ? 1 : 0));
		// A second press outside finds nothing more to close.
		click(10, 10);
		EXPECT_EQ(count("hides"), hides + (row.closed ? 1 : 0) + (row.closed || row.exclusive ? 0 : 1));
	}
	EXPECT_EQ(count("shows"), 5);
}
