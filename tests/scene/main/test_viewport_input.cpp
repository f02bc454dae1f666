// Viewport input routing and GUI dispatch: the order nodes, controls and
// unhandled-input nodes see an event in, keys to the focus owner alone,
// touch never to a control, localisation (window offset, render target,
// stretch, a parent control, hostile transforms), the mouse queries, text
// input, and the dispatch rules: mouse focus, the drag threshold, wheel
// against stop-mouse, modals by frame, "ui_cancel", focus actions, subwindow
// order, zero scale, hover and cursor shapes, and a control freeing itself.
#include <cmath>

#include "scene/gui/label.h"
#include "tests/scene/main/gui_probe.h"
#include "tests/support/report_capture.h"

namespace {

// Builds small scenes of recording nodes and controls under one root viewport, pushes synthetic
// input events through it and compares what was recorded with an expected order or position.
// Events go in through send(), or straight into the viewport or tree where a test needs that, and
// come out as entries in the shared log or in a probe's own event list. Because the root, the log
// and the mouse focus carry over from one event to the next, the table-driven tests undo their
// changes between rows. A press is usually paired with a release, since the pressed control
// otherwise keeps receiving the mouse.
class ViewportInputTest : public GuiTest {};

} // namespace

// B is added after A yet comes first in the expected lists, so the node walks run in reverse tree
// order. The first row shows what handling in _input cuts off: A never sees the press, but the
// control C still does.
TEST_F(ViewportInputTest, NodesThenGuiThenUnhandledInTheirOrder) {
	struct Row {
		const char *what;
		bool b_handles;
		InputEvent ev;
		std::vector<std::string> expected;
	} rows[] = {
		{ "handled in _input still reaches the GUI, not _unhandled_input", true, probe_button(20, 20, BUTTON_LEFT, true),
		        { "B:input:press", "C:press" } },
		{ "a press on a control is handled by the GUI", false, probe_button(20, 20, BUTTON_LEFT, true),
		        { "B:input:press", "A:input:press", "C:press" } },
		{ "motion over no control stays unhandled", false, probe_motion(300, 250),
		        { "B:input:motion", "A:input:motion", "B:unhandled:motion", "A:unhandled:motion" } },
		{ "a key without a focus owner reaches the key walk too", false, probe_key(KEY_A),
		        { "B:input:key", "A:input:key", "B:unhandled:key", "A:unhandled:key", "B:unhandled_key:key", "A:unhandled_key:key" } },
		{ "touch over a control never reaches it", false, [] { InputEvent e; e.type = InputEvent::SCREEN_TOUCH; e.screen_touch.x = 20; e.screen_touch.y = 20; e.screen_touch.pressed = true; return e; }(),
		        { "B:input:touch", "A:input:touch", "B:unhandled:touch", "A:unhandled:touch" } },
	};
	ProbeInputNode *a = input_node(root(), "A");
	ProbeInputNode *b = input_node(root(), "B");
	control(root(), "C", Rect2(10, 10, 100, 100));
	for (const Row &row : rows) {
		b->handle_input = row.b_handles;
		// Cleared just before the send, because the release that ends the previous row is logged
		// too.
		log.clear();
		send(row.ev);
		EXPECT_EQ(log, row.expected) << row.what;
		if (row.ev.type == InputEvent::MOUSE_BUTTON)
			send(probe_button(20, 20, BUTTON_LEFT, false)); // let go of the mouse focus
	}
	(void)a;
}

// F sits inside P, yet P appears in neither list: a key does not climb to the parent control as a
// mouse press can. While F leaves the key unaccepted it goes on to both unhandled walks of N; once
// F accepts it, both are skipped.
TEST_F(ViewportInputTest, KeysGoToTheFocusOwnerOnlyAndAcceptingEndsThem) {
	ProbeInputNode *n = input_node(root(), "N");
	ProbeControl *p = control(root(), "P", Rect2(0, 0, 200, 200));
	ProbeControl *f = control(p, "F", Rect2(10, 10, 50, 50));
	f->set_focus_mode(Control::FOCUS_ALL);
	f->grab_focus();
	ASSERT_TRUE(f->has_focus());

	log.clear();
	send(probe_key(KEY_A));
	EXPECT_EQ(log, (ProbeLog{ "N:input:key", "F:key", "N:unhandled:key", "N:unhandled_key:key" }));

	f->accept = true;
	log.clear();
	send(probe_key(KEY_A));
	EXPECT_EQ(log, (ProbeLog{ "N:input:key", "F:key" }));
	(void)n;
}

// Worked through: row 0 subtracts the rect position, 60-50 and 50-40, giving (10, 10). Row 1 maps
// a 200x100 screen rect onto a 400x200 target, so (150-100)*2 = 100 and the relative motion
// doubles to (20, 12). Row 3 halves everything, as 400x300 is stretched from 200x150. Row 4
// subtracts the control's (30, 20) from the local point and leaves the global one at (40, 30).
TEST_F(ViewportInputTest, EventsAreLocalisedIntoEachViewport) {
	struct Row {
		const char *what;
		int kind; // 0 root offset, 1 render target with screen rect, 2 without, 3 stretch, 4 parent control
		Vector2 at;
		bool delivered;
		Vector2 local, global, relative;
	} rows[] = {
		{ "the root's rect position", 0, Vector2(60, 50), true, Vector2(10, 10), Vector2(10, 10), Vector2(10, 6) },
		{ "a render target scaled from its screen rect", 1, Vector2(150, 150), true, Vector2(100, 100), Vector2(100, 100), Vector2(20, 12) },
		{ "a render target without a screen rect hears nothing", 2, Vector2(150, 150), false, Vector2(), Vector2(), Vector2() },
		{ "a stretched viewport", 3, Vector2(100, 100), true, Vector2(50, 50), Vector2(50, 50), Vector2(5, 3) },
		{ "a viewport inside a control: the offset moves the local point only", 4, Vector2(40, 30), true, Vector2(10, 10), Vector2(40, 30), Vector2(10, 6) },
	};
	for (const Row &row : rows) {
		Node *holder = memnew(Node);
		root()->add_child(holder);
		ProbeInputNode *n = nullptr;
		switch (row.kind) {
			case 0:
				root()->set_rect(Rect2(50, 40, 400, 300));
				n = input_node(holder, "N");
				break;
			case 1:
			case 2: {
				Viewport *v = memnew(Viewport);
				v->set_as_render_target(true);
				v->set_rect(Rect2(0, 0, 400, 200));
				// Kind 2 skips this call, and that is its sole difference from kind 1.
				if (row.kind == 1)
					v->set_render_target_to_screen_rect(Rect2(100, 100, 200, 100));
				holder->add_child(v);
				n = input_node(v, "N");
			} break;
			case 3:
				// Half the root's 400x300, so positions and relative motion are both scaled by
				// 0.5.
				root()->set_size_override(true, Size2(200, 150));
				root()->set_size_override_stretch(true);
				n = input_node(holder, "N");
				break;
			case 4: {
				Control *c = memnew(Control);
				c->set_pos(Vector2(30, 20));
				c->set_size(Size2(100, 100));
				c->set_ignore_mouse(true); // else the root's GUI takes the event first
				holder->add_child(c);
				Viewport *v = memnew(Viewport);
				c->add_child(v);
				n = input_node(v, "N");
			} break;
		}
		send(probe_motion(row.at.x, row.at.y, 10, 6));
		// An ASSERT rather than an EXPECT, since events[0] is read below and must exist.
		ASSERT_EQ(n->events.size(), row.delivered ? 1u : 0u) << row.what;
		if (row.delivered) {
			const InputEventMouseMotion &mm = n->events[0].mouse_motion;
			EXPECT_EQ(Vector2(mm.x, mm.y), row.local) << row.what;
			EXPECT_EQ(Vector2(mm.global_x, mm.global_y), row.global) << row.what;
			EXPECT_EQ(Vector2(mm.relative_x, mm.relative_y), row.relative) << row.what;
		}
		// Frees the row's whole subtree, so a node from an earlier row cannot take part in the
		// next one. The root outlives the row, so its rect and override are put back by hand as
		// well.
		memdelete(holder);
		root()->set_rect(Rect2(0, 0, 400, 300));
		root()->set_size_override_stretch(false);
		root()->set_size_override(false);
	}
}

// With a screen size of 1e-30 the scale is about 400/1e-30 = 4e32. The point (20, 30) lies right
// of and below the rect's corner at (10, 10), so both products are hugely positive and clamp to
// INT32_MAX; (5, 5) lies on the other side and clamps to INT32_MIN. Where the result is NaN the
// field becomes 0.
TEST_F(ViewportInputTest, HostileTransformsSaturateTheIntegerFields) {
	// A tiny screen rect scales beyond the integers; one of no size scales
	// by infinity, which leaves NaN in the basis (0 times infinity), as does
	// a NaN canvas transform. None makes the conversion undefined.
	struct Row {
		// When true, the viewport is not made a render target and screen_size is not used.
		bool nan_canvas;
		float screen_size;
		Vector2 at;
		Vector2 local;
	} rows[] = {
		{ true, 0, Vector2(10, 10), Vector2(0, 0) },
		{ false, 1e-30, Vector2(20, 30), Vector2(INT32_MAX, INT32_MAX) },
		{ false, 1e-30, Vector2(5, 5), Vector2(INT32_MIN, INT32_MIN) },
		{ false, 0, Vector2(20, 30), Vector2(0, 0) },
	};
	for (const Row &row : rows) {
		Viewport *v = memnew(Viewport);
		if (row.nan_canvas) {
			v->set_global_canvas_transform(Matrix32(NAN, 0, 0, NAN, 0, 0));
		} else {
			v->set_as_render_target(true);
			v->set_rect(Rect2(0, 0, 400, 200));
			v->set_render_target_to_screen_rect(Rect2(10, 10, row.screen_size, row.screen_size));
		}
		root()->add_child(v);
		ProbeInputNode *n = input_node(v, "N");
		send(probe_button(row.at.x, row.at.y, BUTTON_LEFT, true));
		send(probe_button(row.at.x, row.at.y, BUTTON_LEFT, false));
		ASSERT_EQ(n->events.size(), 2u);
		// Both sides pass through Vector2, so any rounding of the integer limits is the same on
		// each and the comparison can stay exact.
		EXPECT_EQ(Vector2(n->events[0].mouse_button.x, n->events[0].mouse_button.y), row.local) << row.at.x;
		memdelete(v);
	}
}

// With only a window offset the two calls do undo each other: 60-50 = 10 when reading and 10+50 =
// 60 when warping. Inside a control the read subtracts the control's (30, 20), so (40, 30) becomes
// (10, 10), but the warp sends (10, 10) on as it is.
TEST_F(ViewportInputTest, MousePositionAndWarpAreNotInversesInsideAControl) {
	root()->set_rect(Rect2(50, 40, 400, 300));
	input->mouse_pos = Point2(60, 50);
	EXPECT_EQ(root()->get_mouse_pos(), Vector2(10, 10));
	root()->warp_mouse(Vector2(10, 10));
	ASSERT_EQ(input->warps.size(), 1u);
	EXPECT_EQ(input->warps[0], Vector2(60, 50));

	root()->set_rect(Rect2(0, 0, 400, 300));
	Control *c = memnew(Control);
	c->set_pos(Vector2(30, 20));
	root()->add_child(c);
	Viewport *v = memnew(Viewport);
	c->add_child(v);
	input->mouse_pos = Point2(40, 30);
	EXPECT_EQ(v->get_mouse_pos(), Vector2(10, 10));
	v->warp_mouse(Vector2(10, 10));
	EXPECT_EQ(input->warps.back(), Vector2(10, 10)); // the offset is not added back
}

// Text that arrives while nothing has the focus is dropped, not kept for the next owner. The label
// is still empty when "typed" arrives, so this does not tell replacing the text from appending to
// it.
TEST_F(ViewportInputTest, TextGoesToTheFocusOwner) {
	Label *l = memnew(Label);
	root()->add_child(l);
	tree->input_text("before");
	EXPECT_EQ(l->get_text(), "");
	l->set_focus_mode(Control::FOCUS_ALL);
	l->grab_focus();
	tree->input_text("typed");
	EXPECT_EQ(l->get_text(), "typed");
}

// The press makes C the mouse focus, so the motion and release at (300, 250) still reach it though
// they lie far outside its rect. They are given relative to C's corner, 300-10 = 290 and 250-10 =
// 240, while the global fields keep the viewport point.
TEST_F(ViewportInputTest, AReleaseGoesToTheMouseFocusInItsOwnCoordinates) {
	ProbeControl *c = control(root(), "C", Rect2(10, 10, 100, 100));
	send(probe_button(20, 20, BUTTON_LEFT, true));
	send(probe_motion(300, 250, 280, 230, BUTTON_MASK_LEFT));
	send(probe_button(300, 250, BUTTON_LEFT, false));
	// Sent after the release has ended the mouse focus; the count of three below proves that C no
	// longer hears it.
	send(probe_motion(301, 250, 1, 0));
	ASSERT_EQ(c->events.size(), 3u);
	struct Want {
		int type;
		Vector2 local;
	} want[] = { { InputEvent::MOUSE_BUTTON, Vector2(10, 10) }, { InputEvent::MOUSE_MOTION, Vector2(290, 240) }, { InputEvent::MOUSE_BUTTON, Vector2(290, 240) } };
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(c->events[i].type, want[i].type) << i;
		// The event is a union, so the type decides which member may be read. Both members share
		// the InputEventMouse base that holds the positions.
		const InputEventMouse &m = c->events[i].type == InputEvent::MOUSE_BUTTON ? (const InputEventMouse &)c->events[i].mouse_button : c->events[i].mouse_motion;
		EXPECT_EQ(Vector2(m.x, m.y), want[i].local) << i;
		EXPECT_EQ(Vector2(m.global_x, m.global_y), i == 0 ? Vector2(20, 20) : Vector2(300, 250)) << i;
	}
}

// The distance adds up over several motions: 6+5 = 11 and 10+1 = 11 pass the threshold on the
// second one, while a single 10 only equals it and starts nothing.
TEST_F(ViewportInputTest, ADragStartsOnlyWhenTheMotionAddsUpToMoreThanTen) {
	struct Row {
		std::vector<int> moves;
		int started_after; // index of the motion that starts it, -1 for none
	} rows[] = {
		{ { 6, 5 }, 1 },
		{ { 10 }, -1 },
		{ { 10, 1 }, 1 },
	};
	for (const Row &row : rows) {
		ProbeControl *c = control(root(), "C", Rect2(10, 10, 100, 100));
		ProbeControl *other = control(root(), "O", Rect2(200, 10, 100, 100));
		c->drag_data = "payload";
		send(probe_button(20, 20, BUTTON_LEFT, true));
		int x = 20;
		for (size_t i = 0; i < row.moves.size(); i++) {
			x += row.moves[i];
			send(probe_motion(x, 20, row.moves[i], 0, BUTTON_MASK_LEFT));
			// Stays true for motions after the starting one, as the drag goes on until the button
			// is released.
			bool started = row.started_after >= 0 && (int)i >= row.started_after;
			EXPECT_EQ(c->drag_asked.size(), started ? 1u : 0u) << i;
			EXPECT_EQ(root()->gui_get_drag_data(), started ? Variant("payload") : Variant()) << i;
		}
		if (row.started_after >= 0) {
			EXPECT_EQ(c->drag_asked[0], Point2(10, 10)); // where the press was
			EXPECT_EQ(c->count(Node::NOTIFICATION_DRAG_BEGIN), 1);
			// The pointer never comes near O, so the notification goes out to controls that take
			// no part in the drag.
			EXPECT_EQ(other->count(Node::NOTIFICATION_DRAG_BEGIN), 1);
		}
		// Ends the drag and clears its data. In the row without a drag it merely lets go of the
		// mouse focus, and no DRAG_END may be sent.
		send(probe_button(x, 20, BUTTON_LEFT, false));
		EXPECT_EQ(c->count(Node::NOTIFICATION_DRAG_END), row.started_after >= 0 ? 1 : 0);
		EXPECT_EQ(root()->gui_get_drag_data(), Variant());
		// New controls for each row keep the notification counts starting from zero.
		memdelete(c);
		memdelete(other);
	}
}

// C stops the mouse, which keeps a left click from its parent P, but wheel buttons climb on
// regardless. The position is converted again at each step: P, at the origin, sees (25, 25), where
// C would see (15, 15).
TEST_F(ViewportInputTest, WheelEventsPassTheStopMouseFlagAndClicksDoNot) {
	struct Row {
		int button;
		std::vector<std::string> expected;
	} rows[] = {
		{ BUTTON_LEFT, { "C:press" } },
		{ BUTTON_WHEEL_UP, { "C:press", "P:press" } },
		{ BUTTON_WHEEL_RIGHT, { "C:press", "P:press" } },
	};
	ProbeControl *p = control(root(), "P", Rect2(0, 0, 200, 200));
	ProbeControl *c = control(p, "C", Rect2(10, 10, 50, 50));
	ASSERT_TRUE(c->is_stopping_mouse());
	for (const Row &row : rows) {
		log.clear();
		// Emptied so that events[0] below belongs to this row's press and not to an earlier row.
		p->events.clear();
		send(probe_button(25, 25, row.button, true));
		EXPECT_EQ(log, row.expected) << row.button;
		if (!p->events.empty()) {
			EXPECT_EQ(Vector2(p->events[0].mouse_button.x, p->events[0].mouse_button.y), Vector2(25, 25)) << "in the parent's own space";
		}
		send(probe_button(25, 25, row.button, false));
	}
	// With the flag off, a plain click climbs to P just as the wheel does, so the flag alone made
	// the difference above.
	c->set_stop_mouse(false);
	log.clear();
	send(probe_button(25, 25, BUTTON_LEFT, true));
	EXPECT_EQ(log, (ProbeLog{ "C:press", "P:press" }));
}

// Only a modal that is not exclusive, and was shown in an earlier frame than the press, closes.
// This keeps the click that opened a modal from closing it again at once.
TEST_F(ViewportInputTest, APressOutsideAModalClosesItOrIsSwallowedByFrame) {
	struct Row {
		bool exclusive;
		bool same_frame;
		bool closes;
	} rows[] = {
		{ true, true, false },
		{ true, false, false },
		{ false, true, false },
		{ false, false, true },
	};
	for (const Row &row : rows) {
		ProbeInputNode *n = input_node(root(), "N");
		ProbeControl *c = control(root(), "C", Rect2(0, 0, 50, 50));
		ProbeControl *m = memnew(ProbeControl);
		m->set_as_toplevel(true);
		m->set_pos(Vector2(100, 100));
		m->set_size(Size2(50, 50));
		root()->add_child(m);
		// Fixes the frame number at which the modal is shown; the rows that need a later press
		// move it on to 101 afterwards.
		test_os()->set_frames_drawn(100);
		m->show_modal(row.exclusive);
		ASSERT_TRUE(m->is_window_modal_on_top());
		if (!row.same_frame)
			test_os()->set_frames_drawn(101);

		// The point (10, 10) is outside the modal, which covers 100 to 150 on both axes, but
		// inside C, so C shows whether the press was let through.
		send(probe_button(10, 10, BUTTON_LEFT, true));
		EXPECT_EQ(m->is_window_modal_on_top(), !row.closes);
		EXPECT_EQ(m->is_hidden(), row.closes);
		EXPECT_EQ(m->count(Control::NOTIFICATION_MODAL_CLOSE), row.closes ? 1 : 0);
		// The press that closes the modal is not used up by doing so: it goes on to the control
		// beneath. In the other rows it stops at the modal, and N sees nothing unhandled either
		// way.
		EXPECT_EQ(c->events.size(), row.closes ? 1u : 0u);
		EXPECT_TRUE(n->unhandled.empty()) << "a swallowed press is handled";
		send(probe_button(10, 10, BUTTON_LEFT, false));
		memdelete(m);
		memdelete(c);
		memdelete(n);
	}
}

// Closing the modal does not count as handling the key, so N gets it unhandled in both passes. An
// exclusive modal ignores the cancel action and stays on top.
TEST_F(ViewportInputTest, UiCancelClosesTheTopNonExclusiveModalAndLetsTheKeyOn) {
	for (bool exclusive : { false, true }) {
		ProbeInputNode *n = input_node(root(), "N");
		ProbeControl *m = memnew(ProbeControl);
		m->set_as_toplevel(true);
		root()->add_child(m);
		m->show_modal(exclusive);
		send(probe_key(KEY_ESCAPE));
		EXPECT_EQ(m->is_window_modal_on_top(), exclusive);
		EXPECT_EQ(m->count(Control::NOTIFICATION_MODAL_CLOSE), exclusive ? 0 : 1);
		EXPECT_EQ(n->unhandled.size(), 1u) << "not handled";
		memdelete(m);
		memdelete(n);
	}
}

TEST_F(ViewportInputTest, FocusActionsAreTestedInOrderAndTheLaterMatchWins) {
	// Tab order runs within one window: the three share a root control.
	ProbeControl *window = control(root(), "Window", Rect2(0, 0, 100, 100));
	ProbeControl *f = control(window, "F", Rect2(0, 0, 10, 10));
	ProbeControl *next = control(window, "Next", Rect2(20, 0, 10, 10));
	ProbeControl *down = control(window, "Down", Rect2(0, 20, 10, 10));
	for (ProbeControl *c : { f, next, down })
		c->set_focus_mode(Control::FOCUS_ALL);
	// The path can be worked out only once both controls share a tree, so the neighbour is set
	// after they are added.
	f->set_focus_neighbour(MARGIN_BOTTOM, f->get_path_to(down));

	struct Row {
		uint32_t key;
		ProbeControl *focus;
	} rows[] = { { KEY_TAB, next }, { KEY_DOWN, down } };
	for (const Row &row : rows) {
		// The previous key moved the focus away, so each row has to start from F again.
		f->grab_focus();
		send(probe_key(row.key));
		EXPECT_TRUE(row.focus->has_focus()) << row.key;
	}

	// A key bound to both: the bottom neighbour wins over the next one.
	InputMap::get_singleton()->action_add_event("ui_focus_next", probe_key(KEY_DOWN));
	f->grab_focus();
	ProbeInputNode *n = input_node(root(), "N");
	send(probe_key(KEY_DOWN));
	// The InputMap is a singleton that outlives this test's nodes, so the extra binding is taken
	// out straight after the key is sent, before the results are checked.
	InputMap::get_singleton()->action_erase_event("ui_focus_next", probe_key(KEY_DOWN));
	EXPECT_TRUE(down->has_focus());
	EXPECT_TRUE(n->unhandled.empty()) << "a focus move is handled";
}

// S1 and S2 cover the same area, so tree order alone decides. S2 comes later and takes the first
// click; moving it to index 0 leaves S1 as the later one. The hit order therefore follows a move
// made after both were added.
TEST_F(ViewportInputTest, TheLaterSubwindowOnALayerIsHitFirst) {
	ProbeControl *s[2];
	for (int i = 0; i < 2; i++) {
		s[i] = memnew(ProbeControl);
		s[i]->set_name(i == 0 ? "S1" : "S2");
		// These are built by hand because they must be top level, so the log has to be attached
		// here for their presses to show up in it.
		s[i]->log = &log;
		s[i]->set_as_toplevel(true);
		s[i]->set_size(Size2(100, 100));
		root()->add_child(s[i]);
	}
	send(probe_button(50, 50, BUTTON_LEFT, true));
	send(probe_button(50, 50, BUTTON_LEFT, false));
	root()->move_child(s[1], 0);
	send(probe_button(50, 50, BUTTON_LEFT, true));
	EXPECT_EQ(log, (ProbeLog{ "S2:press", "S2:release", "S1:press" }));
}

// A zero scale has no inverse, so a point cannot be brought into the control's space. K has a
// normal scale of its own but is reached through C, so it is skipped too and the press ends up
// unhandled.
TEST_F(ViewportInputTest, AZeroScaleControlAndItsChildrenAreNeverHit) {
	ProbeInputNode *n = input_node(root(), "N");
	ProbeControl *c = control(root(), "C", Rect2(0, 0, 100, 100));
	ProbeControl *k = control(c, "K", Rect2(0, 0, 100, 100));
	c->zero_scale = true;
	// The origin is inside both rects, and is also the point onto which a zero scale shrinks C, so
	// it is the likeliest place for a false hit.
	send(probe_button(0, 0, BUTTON_LEFT, true));
	EXPECT_TRUE(c->events.empty());
	EXPECT_TRUE(k->events.empty());
	EXPECT_EQ(n->unhandled.size(), 1u);
}

TEST_F(ViewportInputTest, AnEventNumberedZeroIsIgnoredByTheGui) {
	ProbeControl *c = control(root(), "C", Rect2(0, 0, 100, 100));
	InputEvent ev = probe_button(10, 10, BUTTON_LEFT, true);
	ev.ID = 0;
	// Goes straight to the viewport with the ID set by hand. The second call differs from the
	// first in the ID alone, which shows that the zero was the reason C heard nothing.
	root()->input(ev);
	EXPECT_TRUE(c->events.empty());
	ev.ID = 7;
	root()->input(ev);
	EXPECT_EQ(c->events.size(), 1u);
}

// Without a drag, the shape follows the control under the pointer and falls back to the arrow over
// empty space. During a drag it tells instead whether the control under the pointer accepts the
// data, so A's own I-beam gives way to the forbidden shape.
TEST_F(ViewportInputTest, HoverNotificationsAndCursorShapes) {
	ProbeControl *a = control(root(), "A", Rect2(0, 0, 50, 50));
	ProbeControl *b = control(root(), "B", Rect2(100, 0, 50, 50));
	a->cursor = OS::CURSOR_IBEAM;
	b->cursor = OS::CURSOR_CROSS;
	b->can_drop = true;
	a->drag_data = 5;

	send(probe_motion(10, 10, 1, 0));
	EXPECT_EQ(a->notes, (std::vector<int>{ Control::NOTIFICATION_MOUSE_ENTER }));
	EXPECT_EQ(test_os()->cursor_shape, OS::CURSOR_IBEAM);
	send(probe_motion(110, 10, 100, 0));
	// Comparing the whole list also shows that the exit came after the enter and that neither was
	// repeated.
	EXPECT_EQ(a->notes, (std::vector<int>{ Control::NOTIFICATION_MOUSE_ENTER, Control::NOTIFICATION_MOUSE_EXIT }));
	EXPECT_EQ(b->count(Control::NOTIFICATION_MOUSE_ENTER), 1);
	EXPECT_EQ(test_os()->cursor_shape, OS::CURSOR_CROSS);
	send(probe_motion(300, 200, 190, 190));
	EXPECT_EQ(test_os()->cursor_shape, OS::CURSOR_ARROW);

	// Dragging A's data: over B it can drop, over A it cannot.
	send(probe_button(10, 10, BUTTON_LEFT, true));
	// A motion of 20 passes the drag threshold in one step, and the pointer is still over A, which
	// does not accept the drop.
	send(probe_motion(30, 10, 20, 0, BUTTON_MASK_LEFT));
	ASSERT_EQ(root()->gui_get_drag_data(), Variant(5));
	EXPECT_EQ(test_os()->cursor_shape, OS::CURSOR_FORBIDDEN);
	send(probe_motion(110, 10, 80, 0, BUTTON_MASK_LEFT));
	EXPECT_EQ(test_os()->cursor_shape, OS::CURSOR_CAN_DROP);
	send(probe_button(110, 10, BUTTON_LEFT, false));
	// The drop point is in B's own space: 110-100 = 10.
	EXPECT_EQ(b->drops, (std::vector<Point2>{ Point2(10, 10) }));
}

TEST_F(ViewportInputTest, AControlFreeingItselfInItsHandlerEndsTheWalk) {
	ProbeControl *p = control(root(), "P", Rect2(0, 0, 200, 200));
	ProbeControl *c = control(p, "C", Rect2(10, 10, 50, 50));
	// With the flag on, the walk would stop at C anyway; turned off, P would be next, so its
	// absence from the log proves that freeing C ended the walk.
	c->set_stop_mouse(false);
	c->free_self = true;
	// Read before the press, because c dangles once the handler has run and only the ID can still
	// be looked up.
	uint32_t id = c->get_instance_ID();
	send(probe_button(20, 20, BUTTON_LEFT, true));
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	EXPECT_EQ(log, (ProbeLog{ "C:press" }));
	send(probe_motion(25, 20, 5, 0, BUTTON_MASK_LEFT));
	send(probe_button(25, 20, BUTTON_LEFT, false));
	// The log was not cleared, so the first press is still in it. The release adds nothing: the
	// freed control was the mouse focus, and P does not take over that role.
	EXPECT_EQ(log, (ProbeLog{ "C:press", "P:motion" })) << "the freed mouse focus is gone, hover finds the parent";
}
