// Control in the tree: the role it registers as (root control, subwindow or
// child control) with the size source it follows, re-parenting, the
// notifications it turns into signals, modal windows handing the focus back,
// and the hooks the GUI asks: hit test, tooltip, cursor and drag and drop
// with forwarding.
#include <algorithm>

#include "scene/2d/node_2d.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"

namespace {

/* A drag-forwarding target recording what it is asked. */
class DragTarget : public Control {
	OBJ_TYPE(DragTarget, Control);

public:
	// Tests compare this list as a whole, so both which hooks ran and their order count.
	std::vector<std::string> calls;
	// The text differs from the script's answer "script" in the drag test, so the returned value
	// alone tells which of the two replied.
	Variant get_drag_data_fw(const Point2 &, Control *) {
		calls.push_back("get");
		return "forwarded";
	}
	bool can_drop_data_fw(const Point2 &, const Variant &, Control *) {
		calls.push_back("can");
		return true;
	}
	void drop_data_fw(const Point2 &, const Variant &, Control *) { calls.push_back("drop"); }

protected:
	// Binding makes the three hooks callable by name on a plain Object, so the caller need not
	// know this class.
	static void _bind_methods() {
		ObjectTypeDB::bind_method("get_drag_data_fw", &DragTarget::get_drag_data_fw);
		ObjectTypeDB::bind_method("can_drop_data_fw", &DragTarget::can_drop_data_fw);
		ObjectTypeDB::bind_method("drop_data_fw", &DragTarget::drop_data_fw);
	}
};

class ControlTreeTest : public ControlTest {
protected:
	/* What the control's registration looks like from outside. */
	struct Role {
		bool root_connected; // follows the viewport's "size_changed"
		Node *rect_source; // the item whose "item_rect_changed" it follows
		bool subwindow; // show_modal accepts it
	};
	// Probing is active: the control is really shown as modal and taken off the stack again. It
	// must be in the tree. A null p_expected_source gives a null rect_source without testing
	// anything, so pass the item whose connection matters.
	Role role_of(Control *p_control, Node *p_expected_source) {
		Role r;
		r.root_connected = root()->is_connected("size_changed", p_control, "_size_changed");
		r.rect_source = p_expected_source && p_expected_source->is_connected("item_rect_changed", p_control, "_size_changed") ? p_expected_source : nullptr;
		// Opened before show_modal so that a refusal lands here as a report. An empty capture then
		// counts as acceptance, provided the control also ended on top of the stack.
		ReportCapture reports;
		p_control->show_modal();
		r.subwindow = reports.empty() && p_control->is_window_modal_on_top();
		// Takes the probe's own modal entry off again, so the next call starts from the stack as
		// it was.
		if (r.subwindow)
			p_control->_modal_stack_remove();
		return r;
	}
};

TEST_F(ControlTreeTest, EachPlaceGivesItsRoleAndSizeSource) {
	// A bare Node has no size to follow, so the control below it becomes a root control and
	// listens to the viewport.
	Node *plain_node = memnew(Node);
	root()->add_child(plain_node);
	Control *under_node = plain(plain_node);
	EXPECT_EQ(under_node->get_root_parent_control(), under_node);
	Role r = role_of(under_node, nullptr);
	EXPECT_TRUE(r.root_connected);
	EXPECT_FALSE(r.subwindow);

	// The Node2D gives the control an item rect to follow, yet the control stays a root control:
	// it has a size source but no parent control, and show_modal refuses it.
	Node2D *n2d = memnew(Node2D);
	plain_node->add_child(n2d);
	Control *under_2d = plain(n2d);
	r = role_of(under_2d, n2d);
	EXPECT_FALSE(r.root_connected);
	EXPECT_EQ(r.rect_source, n2d);
	EXPECT_FALSE(r.subwindow) << "a root control";
	EXPECT_EQ(under_2d->get_parent_area_size(), n2d->get_item_rect().size);
	EXPECT_EQ(under_2d->get_parent_control(), nullptr);

	Control *top = plain(root(), Rect2(0, 0, 40, 30));
	top->set_as_toplevel(true);
	r = role_of(top, nullptr);
	EXPECT_FALSE(r.root_connected) << "a top-level control connects nothing";
	EXPECT_TRUE(r.subwindow);
	EXPECT_TRUE(top->is_toplevel_control());

	Control *under_top = plain(top);
	r = role_of(under_top, top);
	EXPECT_EQ(r.rect_source, top);
	EXPECT_TRUE(r.subwindow);
	EXPECT_EQ(under_top->get_parent_control(), top);

	// The parent is a control that is itself a root control, not a top-level one. That makes this
	// an ordinary child: it follows the parent's rect and cannot be modal.
	Control *child = plain(under_node);
	r = role_of(child, under_node);
	EXPECT_EQ(r.rect_source, under_node);
	EXPECT_FALSE(r.subwindow);
	EXPECT_FALSE(r.root_connected);
	EXPECT_EQ(child->get_root_parent_control(), under_node);

	// Re-parenting runs exit then entry: the role follows the new place.
	under_node->remove_child(child);
	// The old link must go on exit, otherwise the child would still be resized by a parent it has
	// left.
	EXPECT_FALSE(under_node->is_connected("item_rect_changed", child, "_size_changed"));
	EXPECT_EQ(child->get_parent_control(), nullptr);
	top->add_child(child);
	r = role_of(child, top);
	EXPECT_EQ(r.rect_source, top);
	EXPECT_TRUE(r.subwindow);
	top->remove_child(child);
	root()->add_child(child);
	// Passing the former parent instead of null makes the null rect_source below mean that the
	// link to it is really gone.
	r = role_of(child, top);
	EXPECT_TRUE(r.root_connected);
	EXPECT_EQ(r.rect_source, nullptr);
	EXPECT_FALSE(r.subwindow);
}

TEST_F(ControlTreeTest, ARootControlFollowsTheViewportSize) {
	Control *c = plain(root());
	c->set_area_as_parent_rect(10);
	// The viewport is 400 x 300 and the margin 10 on each side: 400 - 20 = 380 wide, 300 - 20 =
	// 280 high.
	EXPECT_EQ(c->get_rect(), Rect2(10, 10, 380, 280));
	root()->set_rect(Rect2(0, 0, 200, 100));
	EXPECT_EQ(c->get_rect(), Rect2(10, 10, 180, 80));
	root()->set_rect(Rect2(0, 0, 400, 300));
}

TEST_F(ControlTreeTest, OwnNotificationsBecomeSignals) {
	// A null signal marks a notification that must add nothing to the log.
	const struct {
		int what;
		const char *signal;
	} rows[] = {
		{ Control::NOTIFICATION_RESIZED, "resized" },
		{ Control::NOTIFICATION_MOUSE_ENTER, "mouse_enter" },
		{ Control::NOTIFICATION_MOUSE_EXIT, "mouse_exit" },
		{ Control::NOTIFICATION_FOCUS_ENTER, "focus_enter" },
		{ Control::NOTIFICATION_FOCUS_EXIT, "focus_exit" },
		{ Control::NOTIFICATION_MODAL_CLOSE, "modal_close" },
		{ Control::NOTIFICATION_THEME_CHANGED, nullptr },
	};
	Control *c = plain(root());
	for (const auto &row : rows) {
		if (row.signal)
			signals->listen(c, row.signal, row.signal);
	}
	std::vector<std::string> expected;
	// The notifications are sent by hand, without a real resize, mouse or focus change. Comparing
	// complete lists also catches a signal sent twice or out of order.
	for (const auto &row : rows) {
		c->notification(row.what);
		if (row.signal)
			expected.push_back(row.signal);
	}
	EXPECT_EQ(signals->entries, expected);
}

TEST_F(ControlTreeTest, HidingAModalHandsTheFocusBackOrOnAndSkipsAFreedOwner) {
	ProbeControl *f = control(root(), "F", Rect2(0, 0, 10, 10));
	f->set_focus_mode(Control::FOCUS_ALL);
	f->grab_focus();
	Control *m = plain(root(), Rect2(0, 0, 10, 10));
	m->set_as_toplevel(true);
	Control *x = plain(m, Rect2(0, 0, 5, 5));
	x->set_focus_mode(Control::FOCUS_ALL);
	// M records F, the focus owner at this moment. X takes the focus afterwards, so hiding M has
	// something to undo.
	m->show_modal();
	x->grab_focus();
	m->hide();
	EXPECT_EQ(root()->_gui_get_focus_owner(), f);

	// A later modal window inherits the recorded owner.
	Control *n = plain(root(), Rect2(0, 0, 10, 10));
	n->set_as_toplevel(true);
	m->show_modal();
	x->grab_focus();
	// N opens while X has the focus, but M closes first and passes its own record on. That is why
	// hiding N gives the focus to F and not to X.
	n->show_modal();
	m->hide();
	EXPECT_EQ(root()->_gui_get_focus_owner(), nullptr) << "X was hidden with M";
	n->hide();
	EXPECT_EQ(root()->_gui_get_focus_owner(), f);

	// A freed owner is skipped.
	m->show_modal();
	memdelete(f);
	m->hide();
	EXPECT_EQ(root()->_gui_get_focus_owner(), nullptr);
	EXPECT_FALSE(root()->gui_has_modal_stack());
}

TEST_F(ControlTreeTest, HasPointIsHalfOpenUnlessTheScriptAnswers) {
	Control *c = plain(root(), Rect2(0, 0, 100, 50));
	// The control covers x from 0 up to but not including 100, and y from 0 up to but not
	// including 50.
	const struct {
		Point2 p;
		bool hit;
	} rows[] = {
		{ Point2(0, 0), true },
		{ Point2(99.9f, 49.9f), true },
		{ Point2(100, 10), false },
		{ Point2(10, 50), false },
		{ Point2(-0.1f, 10), false },
	};
	for (const auto &row : rows)
		EXPECT_EQ(c->has_point(row.p), row.hit) << row.p.x << "," << row.p.y;
	AnswerInstance *si = memnew(AnswerInstance);
	si->answers["has_point"] = true;
	c->set_script_instance(si);
	EXPECT_TRUE(c->has_point(Point2(500, 500)));
	// The viewport's own search also honours the script: (300, 200) lies far outside the 100 x 50
	// rect and still finds the control.
	EXPECT_EQ(root()->_gui_find_control(Point2(300, 200)), c);
}

TEST_F(ControlTreeTest, TooltipCursorAndClipAnswers) {
	Control *c = plain(root(), Rect2(0, 0, 10, 10));
	c->set_tooltip("tip");
	// The point lies outside the 10 x 10 control, which shows that the plain tooltip does not
	// depend on the position.
	EXPECT_EQ(c->get_tooltip(Point2(-50, 900)), "tip");
	EXPECT_EQ(c->_get_tooltip(), "tip");
	c->set_default_cursor_shape(Control::CURSOR_HSPLIT);
	EXPECT_EQ(c->get_cursor_shape(Point2(3, 3)), Control::CURSOR_HSPLIT);
	// Flushing before clearing keeps the setup's deferred drawing out of the calls examined below.
	flush();
	s->clear_calls();
	c->set_disable_visibility_clip(true);
	flush();
	// One matching call is enough. Its second argument must be false, meaning the custom rect is
	// switched off.
	bool sent = false;
	for (const RecordedCall &call : s->visual.rec.calls)
		sent |= call.name == "canvas_item_set_custom_rect" && !bool(call.args[1]);
	EXPECT_TRUE(sent);
}

TEST_F(ControlTreeTest, DragHooksAskTheForwardingTargetThenTheScript) {
	ObjectTypeDB::register_type<DragTarget>();
	Control *c = plain(root(), Rect2(0, 0, 10, 10));
	// With neither a target nor a script, the answers are nil and a refusal.
	EXPECT_EQ(c->get_drag_data(Point2()).get_type(), Variant::NIL);
	EXPECT_FALSE(c->can_drop_data(Point2(), 1));
	AnswerInstance *si = memnew(AnswerInstance);
	si->answers["get_drag_data"] = "script";
	si->answers["can_drop_data"] = true;
	si->answers["drop_data"] = Variant();
	c->set_script_instance(si);
	DragTarget *target = memnew(DragTarget);
	c->set_drag_forwarding(target);
	EXPECT_EQ(String(c->get_drag_data(Point2())), "forwarded");
	EXPECT_TRUE(c->can_drop_data(Point2(), 1));
	c->drop_data(Point2(), 1);
	EXPECT_EQ(target->calls, (std::vector<std::string>{ "get", "can", "drop" }));
	// Must be checked while the target lives, since the same query reaches the script once the
	// target is deleted.
	EXPECT_EQ(std::find(si->calls.begin(), si->calls.end(), "get_drag_data"), si->calls.end());
	memdelete(target);
	EXPECT_EQ(String(c->get_drag_data(Point2())), "script") << "a freed target is skipped";
	EXPECT_TRUE(c->can_drop_data(Point2(), 1));
	c->drop_data(Point2(), 1);
	EXPECT_NE(std::find(si->calls.begin(), si->calls.end(), "drop_data"), si->calls.end());

	ReportCapture reports;
	c->force_drag(Variant(), nullptr);
	Control *outside = memnew(Control);
	// The data is 1 and not nil, so being outside the tree is the reason left for the refusal. The
	// three calls after it are refused on the same condition.
	outside->force_drag(1, nullptr);
	outside->set_drag_preview(nullptr);
	outside->warp_mouse(Point2());
	outside->_modal_stack_remove();
	memdelete(outside);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_data.get_type()==Variant::NIL ' is true.", "Condition ' !is_inside_tree() ' is true.", "Condition ' !is_inside_tree() ' is true.", "Condition ' !is_inside_tree() ' is true.", "Condition ' !is_inside_tree() ' is true." }));
}

} // namespace
