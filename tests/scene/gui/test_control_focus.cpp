// Keyboard focus: Tab order through the viewport (FOCUS_CLICK, hidden and
// top-level controls skipped, wrapping at the window root), neighbour paths
// followed past unusable controls up to the chain limit, and the geometric
// search with its edge rule, tie order and window bounds.
#include <gtest/gtest.h>

#include "core/os/keyboard.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"

class ControlFocusTest : public ControlTest {
protected:
	ProbeControl *focusable(Node *p_parent, const char *p_name, Control::FocusMode p_mode, const Rect2 &p_rect = Rect2(0, 0, 10, 10)) {
		ProbeControl *c = control(p_parent, p_name, p_rect);
		c->set_focus_mode(p_mode);
		return c;
	}
	void tab(bool p_back = false) {
		InputEvent ev = probe_key(KEY_TAB);
		ev.key.mod.shift = p_back;
		send(ev);
	}
	std::string owner_name() {
		Control *owner = root()->_gui_get_focus_owner();
		return owner ? String(owner->get_name()).utf8().get_data() : "none";
	}
};

TEST_F(ControlFocusTest, TabOrderThroughTheViewport) {
	// W (none) holds P (all) with Q (click) and R (all), then S (all), a
	// hidden H and a top-level T, both FOCUS_ALL.
	ProbeControl *w = focusable(root(), "W", Control::FOCUS_NONE, Rect2(0, 0, 200, 200));
	ProbeControl *p = focusable(w, "P", Control::FOCUS_ALL);
	focusable(p, "Q", Control::FOCUS_CLICK);
	focusable(p, "R", Control::FOCUS_ALL);
	focusable(w, "H", Control::FOCUS_ALL)->hide();
	focusable(w, "T", Control::FOCUS_ALL)->set_as_toplevel(true);
	focusable(w, "S", Control::FOCUS_ALL);
	p->grab_focus();
	const struct {
		bool back;
		const char *expected;
	} steps[] = {
		{ false, "R" },
		{ false, "S" },
		{ false, "P" }, // wraps through W
		{ true, "S" },
		{ true, "R" },
		{ true, "P" }, // Q is skipped backwards too
	};
	for (const auto &step : steps) {
		tab(step.back);
		EXPECT_EQ(owner_name(), step.expected) << (step.back ? "shift+tab" : "tab");
	}
}

TEST_F(ControlFocusTest, LoneControlsAndStartsThatAreNoCandidates) {
	ProbeControl *all = focusable(root(), "All", Control::FOCUS_ALL);
	EXPECT_EQ(all->find_next_valid_focus(), all);
	EXPECT_EQ(all->find_prev_valid_focus(), all);
	ProbeControl *click = focusable(root(), "Click", Control::FOCUS_CLICK);
	EXPECT_EQ(click->find_next_valid_focus(), nullptr);
	EXPECT_EQ(click->find_prev_valid_focus(), nullptr);
	click->grab_focus();
	EXPECT_TRUE(click->has_focus()) << "FOCUS_CLICK takes focus when asked";
	ReportCapture reports;
	ProbeControl *none = focusable(root(), "None", Control::FOCUS_NONE);
	none->grab_focus();
	EXPECT_FALSE(none->has_focus());
	EXPECT_TRUE(reports.empty());

	// A hidden start is never met again: the walk gives up instead of
	// circling for ever among controls that cannot take the focus.
	ProbeControl *w = focusable(root(), "W", Control::FOCUS_NONE, Rect2(0, 0, 100, 100));
	ProbeControl *x = focusable(w, "X", Control::FOCUS_ALL);
	focusable(w, "Y", Control::FOCUS_CLICK);
	x->hide();
	EXPECT_EQ(x->find_next_valid_focus(), nullptr);
	EXPECT_EQ(x->find_prev_valid_focus(), nullptr);
}

TEST_F(ControlFocusTest, AFocusedControlGetsNoSecondEnter) {
	ProbeControl *a = focusable(root(), "A", Control::FOCUS_ALL);
	signals->listen(a, "focus_enter", "enter");
	a->grab_focus();
	a->grab_focus();
	EXPECT_EQ(signals->entries, std::vector<std::string>({ "enter" }));
}

TEST_F(ControlFocusTest, NeighbourPathsAreFollowedPastUnusableControls) {
	ProbeControl *w = focusable(root(), "W", Control::FOCUS_NONE, Rect2(0, 0, 300, 100));
	ProbeControl *a = focusable(w, "A", Control::FOCUS_ALL);
	ProbeControl *hidden = focusable(w, "Hidden", Control::FOCUS_ALL);
	hidden->hide();
	ProbeControl *none = focusable(w, "None", Control::FOCUS_NONE);
	ProbeControl *target = focusable(w, "Target", Control::FOCUS_ALL);
	a->set_focus_neighbour(MARGIN_RIGHT, NodePath("../Hidden"));
	hidden->set_focus_neighbour(MARGIN_RIGHT, NodePath("../None"));
	none->set_focus_neighbour(MARGIN_RIGHT, NodePath("../Target"));
	EXPECT_EQ(a->_get_focus_neighbour(MARGIN_RIGHT), target);
	a->grab_focus();
	send(probe_key(KEY_RIGHT));
	EXPECT_TRUE(target->has_focus());

	// A path to nothing, and one to a node that is no control.
	Node *plain_node = memnew(Node);
	plain_node->set_name("Plain");
	w->add_child(plain_node);
	const struct {
		const char *path;
		const char *report;
	} bad[] = {
		{ "../Nowhere", "Condition ' !node ' is true. returned: __null" },
		{ "../Plain", "Method/Function Failed, returning: __null" },
	};
	for (const auto &row : bad) {
		ReportCapture reports;
		a->set_focus_neighbour(MARGIN_LEFT, NodePath(row.path));
		EXPECT_EQ(a->_get_focus_neighbour(MARGIN_LEFT), nullptr) << row.path;
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ row.report })) << row.path;
	}
}

TEST_F(ControlFocusTest, NeighbourChainsEndAt512Steps) {
	ProbeControl *w = focusable(root(), "W", Control::FOCUS_NONE, Rect2(0, 0, 100, 100));
	ProbeControl *start = focusable(w, "Start", Control::FOCUS_ALL);
	// Start -> H1 -> ... -> Hn, hidden, each pointing at the next.
	std::vector<ProbeControl *> chain;
	for (int i = 0; i < 513; i++) {
		ProbeControl *h = focusable(w, ("H" + std::to_string(i)).c_str(), Control::FOCUS_ALL);
		h->hide();
		(chain.empty() ? start : chain.back())->set_focus_neighbour(MARGIN_BOTTOM, NodePath("../" + String(h->get_name())));
		chain.push_back(h);
	}
	// The 512th neighbour is the last one looked at.
	chain[511]->show();
	EXPECT_EQ(start->_get_focus_neighbour(MARGIN_BOTTOM), chain[511]);
	chain[511]->hide();
	chain[512]->show();
	EXPECT_EQ(start->_get_focus_neighbour(MARGIN_BOTTOM), nullptr);

	// A cycle of hidden controls ends too.
	chain[512]->hide();
	chain[1]->set_focus_neighbour(MARGIN_BOTTOM, NodePath("../H0"));
	EXPECT_EQ(start->_get_focus_neighbour(MARGIN_BOTTOM), nullptr);
}

TEST_F(ControlFocusTest, GeometricSearchEdgesTiesAndWindows) {
	ProbeControl *w = focusable(root(), "W", Control::FOCUS_NONE, Rect2(0, 0, 400, 300));
	ProbeControl *from = focusable(w, "From", Control::FOCUS_ALL, Rect2(0, 0, 100, 20));
	ProbeControl *overlapping = focusable(w, "Overlapping", Control::FOCUS_ALL, Rect2(99, 0, 20, 20));
	EXPECT_EQ(from->_get_focus_neighbour(MARGIN_RIGHT), nullptr) << "starts at 99: not beyond the edge";
	ProbeControl *touching = focusable(w, "Touching", Control::FOCUS_ALL, Rect2(100, 40, 20, 20));
	EXPECT_EQ(from->_get_focus_neighbour(MARGIN_RIGHT), touching);
	(void)overlapping;

	// Two below at the same distance: the first in child order wins.
	ProbeControl *below1 = focusable(w, "Below1", Control::FOCUS_ALL, Rect2(10, 30, 10, 10));
	focusable(w, "Below2", Control::FOCUS_ALL, Rect2(60, 30, 10, 10));
	EXPECT_EQ(from->_get_focus_neighbour(MARGIN_BOTTOM), below1);
	from->grab_focus();
	send(probe_key(KEY_DOWN));
	EXPECT_TRUE(below1->has_focus());

	// Nothing inside a nested viewport or another subwindow is chosen.
	Viewport *nested = memnew(Viewport);
	w->add_child(nested);
	focusable(nested, "InNested", Control::FOCUS_ALL, Rect2(0, 0, 10, 10))->set_pos(Point2(0, -50));
	ProbeControl *popup = focusable(w, "Popup", Control::FOCUS_NONE, Rect2(0, 0, 50, 50));
	popup->set_as_toplevel(true);
	focusable(popup, "InPopup", Control::FOCUS_ALL, Rect2(0, 0, 10, 10));
	popup->set_global_pos(Point2(0, -60));
	EXPECT_EQ(from->_get_focus_neighbour(MARGIN_TOP), nullptr);
	EXPECT_EQ(from->_get_focus_neighbour(MARGIN_LEFT), nullptr);

	// A control with no window root above it has no geometric neighbour.
	Control *loose = memnew(Control);
	EXPECT_EQ(loose->_get_focus_neighbour(MARGIN_RIGHT), nullptr);
	memdelete(loose);
}
