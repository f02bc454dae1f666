// The viewport GUI services controls call: one focus owner across viewports,
// the modal stack handing the previous focus owner on, hiding and removal
// clearing every GUI field, tooltips (arming, countdown, placement, cancel)
// and drag-and-drop with its preview held by id.
#include "scene/gui/label.h"
#include "scene/main/canvas_layer.h"
#include "scene/resources/style_box.h"
#include "scene/resources/theme.h"
#include "tests/scene/main/gui_probe.h"
#include "tests/support/report_capture.h"

namespace {

class ViewportGuiTest : public GuiTest {
protected:
	ProbeControl *subwindow(Node *p_parent, const char *p_name, const Rect2 &p_rect) {
		ProbeControl *c = memnew(ProbeControl);
		c->set_name(p_name);
		c->log = &log;
		c->set_as_toplevel(true);
		c->set_pos(p_rect.pos);
		c->set_size(p_rect.size);
		p_parent->add_child(c);
		return c;
	}
	ProbeControl *focusable(Node *p_parent, const char *p_name) {
		ProbeControl *c = control(p_parent, p_name, Rect2(0, 0, 10, 10));
		c->set_focus_mode(Control::FOCUS_ALL);
		return c;
	}
	/* The tooltip panel of the viewport, through its children. */
	static Control *find_tooltip_panel(Node *p_node) {
		for (int i = 0; i < p_node->get_child_count(); i++) {
			Node *c = p_node->get_child(i);
			if (c->get_type() == "TooltipPanel")
				return c->cast_to<Control>();
			Control *found = find_tooltip_panel(c);
			if (found)
				return found;
		}
		return nullptr;
	}
	void show_tooltip_now() {
		root()->_gui_set_tooltip_timer(0.0001);
		step();
	}
};

} // namespace

TEST_F(ViewportGuiTest, OneFocusOwnerAcrossViewports) {
	ProbeControl *a = focusable(root(), "A");
	Viewport *v = memnew(Viewport);
	root()->add_child(v);
	ProbeControl *b = focusable(v, "B");

	a->grab_focus();
	b->grab_focus();
	EXPECT_EQ(a->notes, (std::vector<int>{ Control::NOTIFICATION_FOCUS_ENTER, Control::NOTIFICATION_FOCUS_EXIT }));
	EXPECT_FALSE(a->has_focus());
	EXPECT_TRUE(b->has_focus());
	EXPECT_EQ(a->get_focus_owner(), nullptr);
	EXPECT_EQ(b->get_focus_owner(), b);

	b->grab_focus(); // already the owner: nothing
	EXPECT_EQ(b->notes, (std::vector<int>{ Control::NOTIFICATION_FOCUS_ENTER }));
	b->release_focus();
	EXPECT_EQ(b->notes, (std::vector<int>{ Control::NOTIFICATION_FOCUS_ENTER, Control::NOTIFICATION_FOCUS_EXIT }));

	b->set_focus_mode(Control::FOCUS_NONE);
	b->grab_focus();
	EXPECT_FALSE(b->has_focus());
}

TEST_F(ViewportGuiTest, ClosingModalsInEitherOrderGivesTheFocusBack) {
	// A and B both record F; X takes the focus inside B.
	struct Row {
		const char *what;
		bool close_a_first;
	} rows[] = { { "A then B", true }, { "B then A", false } };
	for (const Row &row : rows) {
		Node *holder = memnew(Node);
		root()->add_child(holder);
		ProbeControl *f = focusable(holder, "F");
		ProbeControl *a = subwindow(holder, "A", Rect2(0, 0, 10, 10));
		ProbeControl *b = subwindow(holder, "B", Rect2(0, 0, 10, 10));
		ProbeControl *x = focusable(b, "X");
		f->grab_focus();
		a->show_modal();
		b->show_modal();
		x->grab_focus();
		if (row.close_a_first) {
			a->hide();
			EXPECT_TRUE(x->has_focus()) << row.what << ": B is still open";
			b->hide();
			EXPECT_TRUE(f->has_focus()) << row.what << ": B took A's record";
		} else {
			b->hide();
			EXPECT_TRUE(f->has_focus()) << row.what;
			x->grab_focus();
			a->hide();
			EXPECT_TRUE(f->has_focus()) << row.what << ": A gives it to F again";
		}
		EXPECT_FALSE(root()->gui_has_modal_stack());
		memdelete(holder);
	}
}

TEST_F(ViewportGuiTest, TheFocusTakenInsideAModalIsWhatTheNextRecords) {
	ProbeControl *f = focusable(root(), "F");
	ProbeControl *a = subwindow(root(), "A", Rect2(0, 0, 10, 10));
	ProbeControl *y = focusable(a, "Y");
	ProbeControl *b = subwindow(root(), "B", Rect2(0, 0, 10, 10));
	ProbeControl *x = focusable(b, "X");
	f->grab_focus();
	a->show_modal();
	y->grab_focus();
	b->show_modal();
	x->grab_focus();
	b->hide();
	EXPECT_TRUE(y->has_focus());
	EXPECT_EQ(root()->get_modal_stack_top(), a);

	// A focus owner freed meanwhile is not given the focus; nothing is reported.
	memdelete(f);
	ReportCapture reports;
	a->hide();
	EXPECT_EQ(root()->_gui_get_focus_owner(), nullptr) << "Y was hidden with A, F is gone";
	EXPECT_TRUE(reports.empty());
}

TEST_F(ViewportGuiTest, ShowModalRefusesWhatIsNoSubwindowAndRaisesAVisibleModal) {
	ProbeControl *c = control(root(), "C", Rect2(0, 0, 10, 10));
	ProbeControl *m = subwindow(root(), "M", Rect2(0, 0, 10, 10));
	ProbeControl *n = subwindow(root(), "N", Rect2(0, 0, 10, 10));
	ReportCapture reports;
	c->show_modal();
	m->show_modal();
	n->show_modal();
	// A visible modal window shown again is hidden first (leaving the stack)
	// and comes back on top.
	m->show_modal();
	EXPECT_EQ(root()->get_modal_stack_top(), m);
	m->_modal_stack_remove();
	EXPECT_EQ(root()->get_modal_stack_top(), n);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !data.SI ' is true." }));
}

TEST_F(ViewportGuiTest, HidingOrRemovingAControlClearsEachGuiFieldSilently) {
	enum Field {
		MOUSE_FOCUS,
		KEY_FOCUS,
		MOUSE_OVER,
		TOOLTIP,
	};
	for (bool remove : { false, true }) {
		for (Field field : { MOUSE_FOCUS, KEY_FOCUS, MOUSE_OVER, TOOLTIP }) {
			ProbeControl *c = control(root(), "C", Rect2(0, 0, 50, 50));
			c->tooltip = "tip";
			c->set_focus_mode(Control::FOCUS_ALL);
			switch (field) {
				case MOUSE_FOCUS: send(probe_button(10, 10, BUTTON_RIGHT, true)); break;
				case KEY_FOCUS: c->grab_focus(); break;
				case MOUSE_OVER:
				case TOOLTIP: send(probe_motion(10, 10, 1, 0)); break;
			}
			c->notes.clear();
			c->events.clear();
			if (remove)
				root()->remove_child(c);
			else
				c->hide();

			send(probe_button(10, 10, BUTTON_RIGHT, false));
			send(probe_motion(300, 250, 10, 0));
			send(probe_key(KEY_A));
			show_tooltip_now();
			EXPECT_TRUE(c->events.empty()) << remove << field;
			EXPECT_TRUE(c->notes.empty()) << remove << field << ": no FOCUS_EXIT, no MOUSE_EXIT";
			EXPECT_EQ(find_tooltip_panel(root()), nullptr) << remove << field;
			memdelete(c);
		}
	}
}

/* What runs after a control's own exit from the tree (here the tree's
 * "tree_changed", as a script's EXIT_TREE handler would) gets no focus or
 * modal place for it: the viewport would keep a pointer to a control no
 * exit will clear. */
TEST_F(ViewportGuiTest, AControlPastItsExitIsNotTakenByTheViewport) {
	for (const char *method : { "grab_focus", "grab_click_focus", "show_modal" }) {
		SCOPED_TRACE(method);
		ProbeControl *c = focusable(root(), "Leaving");
		if (std::string(method) == "show_modal")
			c->set_as_toplevel(true);
		tree->connect("tree_changed", c, method);
		ReportCapture reports;
		root()->remove_child(c);
		tree->disconnect("tree_changed", c, method);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Control 'Leaving' has left the tree: the viewport takes it no more." });
		EXPECT_EQ(root()->_gui_get_focus_owner(), nullptr);
		memdelete(c);
		send(probe_key(KEY_A));
		send(probe_button(10, 10, BUTTON_LEFT, true));
		send(probe_button(10, 10, BUTTON_LEFT, false));
	}
}

/* show_modal and set_drag_preview call out before they give the viewport
 * the control: a handler may take the control out of the tree, and the old
 * preview a script took out of the tree is freed as the new one comes. */
TEST_F(ViewportGuiTest, ModalsAndPreviewsTheirHandlersTookAwayAreNotTaken) {
	ProbeControl *w = subwindow(root(), "W", Rect2(0, 0, 10, 10));
	w->connect("visibility_changed", root(), "remove_child", varray(w), Object::CONNECT_ONESHOT);
	{
		ReportCapture reports;
		w->show_modal();
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !is_inside_tree() ' is true." });
	}
	EXPECT_FALSE(w->is_inside_tree());
	memdelete(w);
	send(probe_button(5, 5, BUTTON_LEFT, true)); // no modal stack entry is left
	send(probe_button(5, 5, BUTTON_LEFT, false));

	ProbeControl *base = control(root(), "Base", Rect2(0, 0, 10, 10));
	Control *preview = memnew(Control);
	base->set_drag_preview(preview);
	const uint32_t id = preview->get_instance_ID();
	preview->get_parent()->remove_child(preview);
	{
		ReportCapture reports;
		base->set_drag_preview(preview);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' ObjectDB::get_instance(control_id) != p_control ' is true." });
	}
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	memdelete(base);
}

/* grab_focus first takes the focus from its owner, whose FOCUS_EXIT
 * handlers may take the new one out of the tree: it gets no focus then. */
TEST_F(ViewportGuiTest, AControlTheOldOwnersFocusExitTookAwayGetsNoFocus) {
	ProbeControl *owner = focusable(root(), "Owner");
	ProbeControl *next = focusable(root(), "Next");
	owner->grab_focus();
	owner->connect("focus_exit", root(), "remove_child", varray(next), Object::CONNECT_ONESHOT);
	ReportCapture reports;
	next->grab_focus();
	EXPECT_TRUE(reports.empty());
	EXPECT_FALSE(next->is_inside_tree());
	EXPECT_EQ(root()->_gui_get_focus_owner(), nullptr);
	memdelete(next);
	send(probe_key(KEY_A));
	owner->grab_focus();
	EXPECT_EQ(root()->_gui_get_focus_owner(), owner);
	memdelete(owner);
}

TEST_F(ViewportGuiTest, TooltipArmsCountsDownAndShowsAPanelOfItsOwnTypes) {
	ProbeControl *c = control(root(), "C", Rect2(0, 0, 100, 100));
	c->tooltip = "hello";
	send(probe_motion(20, 30, 1, 0));
	EXPECT_FLOAT_EQ(root()->_gui_get_tooltip_timer(), 0.7f);
	step(0.5);
	EXPECT_EQ(find_tooltip_panel(root()), nullptr);
	step(0.5);
	Control *panel = find_tooltip_panel(root());
	ASSERT_NE(panel, nullptr);
	EXPECT_EQ(root()->_gui_get_tooltip_popup(), panel);
	EXPECT_TRUE(panel->is_type("Panel"));
	EXPECT_EQ(panel->get_parent(), c);
	EXPECT_TRUE(panel->is_owned_by_parent());
	EXPECT_TRUE(panel->is_set_as_toplevel());
	EXPECT_TRUE(panel->is_visible());
	EXPECT_EQ(panel->get_pos(), Point2(30, 40));
	ASSERT_EQ(panel->get_child_count(), 1);
	Label *label = panel->get_child(0)->cast_to<Label>();
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->get_type(), "TooltipLabel");
	EXPECT_EQ(label->get_text(), "hello");
	EXPECT_LT(root()->_gui_get_tooltip_timer(), 0);

	// The same text under the mouse keeps the panel and arms nothing.
	send(probe_motion(21, 30, 1, 0));
	EXPECT_EQ(root()->_gui_get_tooltip_popup(), panel);
	EXPECT_LT(root()->_gui_get_tooltip_timer(), 0);
	// Other text re-arms, keeping the shown panel until it fires.
	c->tooltip = "other";
	send(probe_motion(22, 30, 1, 0));
	EXPECT_EQ(root()->_gui_get_tooltip_popup(), panel);
	EXPECT_FLOAT_EQ(root()->_gui_get_tooltip_timer(), 0.7f);

	// A press cancels: the panel goes at the next deletion pass.
	uint32_t id = panel->get_instance_ID();
	send(probe_button(22, 30, BUTTON_LEFT, true));
	EXPECT_EQ(root()->_gui_get_tooltip_popup(), nullptr);
	EXPECT_LT(root()->_gui_get_tooltip_timer(), 0);
	step();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST_F(ViewportGuiTest, TooltipPlacementKeepsInsideTheViewport) {
	struct Row {
		Vector2 mouse;
		float margin_x; // each of left and right
		Point2 pos;
	} rows[] = {
		{ Vector2(20, 30), 50, Point2(30, 40) },
		{ Vector2(395, 30), 50, Point2(300, 40) }, // width - 5 with 100 across: width - 100
		{ Vector2(20, 295), 50, Point2(30, 295) }, // 5 down: height - 5
		{ Vector2(20, 30), 300, Point2(-200, 40) }, // wider than the viewport
	};
	// No font at all: the label measures (0, 0) and the panel is its style.
	Ref<Theme> saved = Theme::get_default();
	Ref<Font> saved_font = Theme::get_default_font();
	Ref<Theme> theme = memnew(Theme);
	Ref<StyleBox> style = memnew(StyleBoxEmpty);
	theme->set_stylebox("panel", "TooltipPanel", style);
	Theme::set_default(theme);
	Theme::set_default_font(Ref<Font>());
	ProbeControl *c = control(root(), "C", Rect2(0, 0, 400, 300));
	c->tooltip = "tip";
	for (const Row &row : rows) {
		style->set_default_margin(MARGIN_LEFT, row.margin_x);
		style->set_default_margin(MARGIN_RIGHT, row.margin_x);
		style->set_default_margin(MARGIN_TOP, 3);
		style->set_default_margin(MARGIN_BOTTOM, 2);
		send(probe_motion(row.mouse.x, row.mouse.y, 1, 0));
		show_tooltip_now();
		Control *panel = root()->_gui_get_tooltip_popup();
		ASSERT_NE(panel, nullptr);
		EXPECT_EQ(panel->get_pos(), row.pos) << row.mouse.x << "," << row.mouse.y;
		EXPECT_EQ(panel->get_size(), Size2(row.margin_x * 2, 5));
		Control *label = panel->get_child(0)->cast_to<Control>();
		EXPECT_EQ(label->get_margin(MARGIN_LEFT), row.margin_x);
		EXPECT_EQ(label->get_anchor(MARGIN_RIGHT), Control::ANCHOR_END);
		EXPECT_EQ(label->get_margin(MARGIN_BOTTOM), 2);
		send(probe_button(0, 0, BUTTON_LEFT, true)); // cancel
		send(probe_button(0, 0, BUTTON_LEFT, false));
	}
	Theme::set_default(saved);
	Theme::set_default_font(saved_font);
}

TEST_F(ViewportGuiTest, RemovingTheTooltipPanelCancelsTheTooltip) {
	ProbeControl *c = control(root(), "C", Rect2(0, 0, 100, 100));
	c->tooltip = "tip";
	send(probe_motion(20, 30, 1, 0));
	show_tooltip_now();
	Control *panel = root()->_gui_get_tooltip_popup();
	ASSERT_NE(panel, nullptr);
	uint32_t id = panel->get_instance_ID();
	c->remove_child(panel);
	EXPECT_EQ(root()->_gui_get_tooltip_popup(), nullptr);
	EXPECT_LT(root()->_gui_get_tooltip_timer(), 0);
	step(); // queued for deletion
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST_F(ViewportGuiTest, ATooltipShownAgainReplacesThePanelAtOnce) {
	ProbeControl *c = control(root(), "C", Rect2(0, 0, 100, 100));
	c->tooltip = "one";
	send(probe_motion(20, 30, 1, 0));
	show_tooltip_now();
	uint32_t first = root()->_gui_get_tooltip_popup()->get_instance_ID();
	c->tooltip = "two";
	send(probe_motion(21, 30, 1, 0));
	show_tooltip_now();
	EXPECT_EQ(ObjectDB::get_instance(first), nullptr);
	ASSERT_NE(root()->_gui_get_tooltip_popup(), nullptr);
	EXPECT_EQ(root()->_gui_get_tooltip_popup()->get_child(0)->cast_to<Label>()->get_text(), "two");
}

TEST_F(ViewportGuiTest, ForcedDragsAndPreviewsHeldById) {
	ProbeControl *base = control(root(), "Base", Rect2(0, 0, 100, 100));
	ProbeControl *target = control(root(), "Target", Rect2(200, 0, 100, 100));
	target->can_drop = true;
	send(probe_motion(50, 60, 1, 0));

	{
		ReportCapture reports;
		base->force_drag(Variant(), nullptr);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_data.get_type()==Variant::NIL ' is true." }));
	}

	Control *first = memnew(Control);
	base->force_drag("data", first);
	EXPECT_EQ(root()->gui_get_drag_data(), Variant("data"));
	EXPECT_EQ(first->get_parent(), base);
	EXPECT_TRUE(first->is_set_as_toplevel());
	EXPECT_EQ(first->get_pos(), Point2(50, 60));
	uint32_t first_id = first->get_instance_ID();

	Control *second = memnew(Control);
	base->set_drag_preview(second); // deletes the first, once
	EXPECT_EQ(ObjectDB::get_instance(first_id), nullptr);
	memdelete(second); // a script frees the preview

	Control *third = memnew(Control);
	base->set_drag_preview(third); // nothing left to delete twice
	send(probe_motion(250, 20, 200, 0));
	EXPECT_EQ(third->get_pos(), Point2(250, 20));
	uint32_t third_id = third->get_instance_ID();
	memdelete(third);

	// A forced drag ends at the next left press, on the pressed control.
	send(probe_button(250, 20, BUTTON_LEFT, true));
	EXPECT_EQ(target->drops, (std::vector<Point2>{ Point2(50, 20) }));
	EXPECT_EQ(target->count(Node::NOTIFICATION_DRAG_END), 1);
	EXPECT_EQ(target->count(Node::NOTIFICATION_DRAG_BEGIN), 0);
	EXPECT_EQ(root()->gui_get_drag_data(), Variant());
	EXPECT_EQ(ObjectDB::get_instance(third_id), nullptr);
}

TEST_F(ViewportGuiTest, APreviewWithAParentIsRefusedButTheDragGoesOn) {
	ProbeControl *base = control(root(), "Base", Rect2(0, 0, 100, 100));
	Control *parent = memnew(Control);
	Control *preview = memnew(Control);
	parent->add_child(preview);
	{
		ReportCapture reports;
		base->force_drag(1, preview);
		base->set_drag_preview(nullptr);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_control->get_parent()!=__null ' is true.", "Parameter ' p_control ' is null." }));
	}
	EXPECT_EQ(root()->gui_get_drag_data(), Variant(1));
	EXPECT_EQ(preview->get_parent(), parent);
	{
		ReportCapture reports;
		base->set_drag_preview(base);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_control->is_inside_tree() ' is true." }));
	}
	send(probe_button(10, 10, BUTTON_LEFT, true));
	EXPECT_EQ(root()->gui_get_drag_data(), Variant());
	memdelete(parent);
}

TEST_F(ViewportGuiTest, ClickFocusMovesTheMouseFocusWithDeferredClicks) {
	ProbeControl *a = control(root(), "A", Rect2(0, 0, 100, 100));
	ProbeControl *b = control(root(), "B", Rect2(200, 0, 100, 100));
	send(probe_button(10, 20, BUTTON_RIGHT, true));
	send(probe_motion(12, 20, 2, 0, BUTTON_MASK_RIGHT));
	b->grab_click_focus();
	EXPECT_EQ(a->events.size(), 2u) << "deferred";
	MessageQueue::get_singleton()->flush();
	ASSERT_EQ(a->events.size(), 3u);
	ASSERT_EQ(b->events.size(), 1u);
	const InputEventMouseButton &up = a->events[2].mouse_button;
	const InputEventMouseButton &down = b->events[0].mouse_button;
	EXPECT_EQ(up.button_index, BUTTON_RIGHT);
	EXPECT_FALSE(up.pressed);
	EXPECT_EQ(Vector2(up.x, up.y), Vector2(12, 20));
	EXPECT_TRUE(down.pressed);
	EXPECT_EQ(Vector2(down.x, down.y), Vector2(-188, 20));
	EXPECT_EQ(b->events[0].ID, 0u);
	send(probe_button(12, 20, BUTTON_RIGHT, false));
	EXPECT_EQ(b->events.size(), 2u) << "the release goes to the new mouse focus";
}

TEST_F(ViewportGuiTest, TheTopModalIsTheHighestCanvasLayerThenTheLatest) {
	CanvasLayer *layer = memnew(CanvasLayer);
	layer->set_layer(5);
	root()->add_child(layer);
	ProbeControl *high = subwindow(layer, "High", Rect2(0, 0, 10, 10));
	ProbeControl *late = subwindow(root(), "Late", Rect2(0, 0, 10, 10));
	high->show_modal();
	late->show_modal();
	EXPECT_EQ(root()->get_modal_stack_top(), late) << "pushed last";
	send(probe_key(KEY_ESCAPE)); // sorts, then closes the top
	EXPECT_EQ(high->count(Control::NOTIFICATION_MODAL_CLOSE), 1);
	EXPECT_EQ(late->count(Control::NOTIFICATION_MODAL_CLOSE), 0);
	EXPECT_EQ(root()->get_modal_stack_top(), late);
}

/* The control under the mouse among top-level controls that overlap is the
 * one drawn last, in the order the tree has them, as it changes: those in
 * that order already and those a move took out of it. */
TEST_F(ViewportGuiTest, TheTopLevelControlLastInTheTreeTakesTheMouse) {
	ProbeControl *a = subwindow(root(), "A", Rect2(0, 0, 20, 20));
	ProbeControl *b = subwindow(root(), "B", Rect2(0, 0, 20, 20));
	ProbeControl *c = subwindow(b, "C", Rect2(0, 0, 20, 20));
	struct Row {
		const char *what;
		Node *raised;
		Control *expected;
	} rows[] = {
		{ "as added", nullptr, c },
		{ "the first raised", a, a },
		{ "the second raised", b, c },
		{ "the first raised again", a, a },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		if (row.raised)
			row.raised->raise();
		EXPECT_EQ(root()->_gui_find_control(Point2(5, 5)), row.expected);
	}
	memdelete(a);
	memdelete(b);
}
