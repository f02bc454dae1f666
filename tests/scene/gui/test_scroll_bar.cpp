// Scroll bars driven through the viewport: arrow, track and grabber presses,
// grabber drags, wheel steps and keys with the values and "value_changed"
// order they give; the geometry and drawing over a theme of known sizes;
// the drag slave followed under the touch hint, with its inertia stepped
// through the tree's fixed process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/gui/scroll_bar.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"

namespace {

/* The probe input with the touch-screen hint switched by the test. */
class TouchProbeInput : public ProbeInput {
public:
	bool touch = true;
	bool is_emulating_touchscreen() const override { return touch; }
};

Ref<ImageTexture> icon(int p_w, int p_h) {
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create(p_w, p_h, Image::FORMAT_RGBA);
	return t;
}

Ref<StyleBoxFlat> flat(const Color &p_color, float p_lead, float p_trail, bool p_vertical) {
	Ref<StyleBoxFlat> sb = memnew(StyleBoxFlat);
	sb->set_border_size(0);
	sb->set_bg_color(p_color);
	for (int m = 0; m < 4; m++)
		sb->set_default_margin(Margin(m), 0);
	sb->set_default_margin(p_vertical ? MARGIN_TOP : MARGIN_LEFT, p_lead);
	sb->set_default_margin(p_vertical ? MARGIN_BOTTOM : MARGIN_RIGHT, p_trail);
	return sb;
}

const Color TRACK(0.1f, 0.2f, 0.3f, 1), TRACK_FOCUS(0.2f, 0.2f, 0.3f, 1);
const Color GRAB(0.9f, 0.1f, 0.1f, 1), GRAB_HILITE(0.9f, 0.5f, 0.1f, 1);

/* Logs each "value_changed" value of the bars it listens to. */
class BarLog : public Object {
	OBJ_TYPE(BarLog, Object);

public:
	std::vector<double> values;
	void _on(double p_value) { values.push_back(p_value); }

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("_on", &BarLog::_on); }
};

class ScrollBarTest : public ControlTest {
protected:
	BarLog *bar_log = nullptr;
	TouchProbeInput *touch = nullptr;
	Ref<ImageTexture> decr, decr_hi, incr, incr_hi;

	void SetUp() override {
		ControlTest::SetUp();
		ObjectTypeDB::register_type<BarLog>();
		bar_log = memnew(BarLog);
		// The same probe, answering the touch hint.
		memdelete(input);
		touch = memnew(TouchProbeInput);
		touch->touch = false;
		input = touch;
	}
	void TearDown() override {
		memdelete(bar_log);
		ControlTest::TearDown();
	}

	/* A bar of the given orientation at (50, 100) whose track is 100 long
	 * along the axis: arrows 10 long, track margins 2 + 2, grabber minimum
	 * 3 + 3, so 130 long and 8 across. Range 0..100, page 10, value 20. */
	ScrollBar *bar(bool p_vertical) {
		ScrollBar *b = p_vertical ? (ScrollBar *)memnew(VScrollBar) : (ScrollBar *)memnew(HScrollBar);
		const int along = 10, across = 8;
		decr = icon(p_vertical ? across : along, p_vertical ? along : across);
		decr_hi = icon(p_vertical ? across : along, p_vertical ? along : across);
		incr = icon(p_vertical ? across : along, p_vertical ? along : across);
		incr_hi = icon(p_vertical ? across : along, p_vertical ? along : across);
		b->add_icon_override("decrement", decr);
		b->add_icon_override("decrement_hilite", decr_hi);
		b->add_icon_override("increment", incr);
		b->add_icon_override("increment_hilite", incr_hi);
		b->add_style_override("scroll", flat(TRACK, 2, 2, p_vertical));
		b->add_style_override("scroll_focus", flat(TRACK_FOCUS, 2, 2, p_vertical));
		b->add_style_override("grabber", flat(GRAB, 3, 3, p_vertical));
		b->add_style_override("grabber_hilite", flat(GRAB_HILITE, 3, 3, p_vertical));
		b->set_pos(Point2(50, 100));
		b->set_size(p_vertical ? Size2(8, 130) : Size2(130, 8));
		root()->add_child(b);
		b->set_page(10);
		b->set_val(20);
		b->connect("value_changed", bar_log, "_on");
		flush();
		return b;
	}
	/* A press (and release) at p_at along the axis of the bar, 4 across. */
	void click(ScrollBar *p_bar, int p_at, int p_button = BUTTON_LEFT) {
		const bool v = p_bar->get_orientation() == VERTICAL;
		const int x = v ? 54 : 50 + p_at, y = v ? 100 + p_at : 104;
		send(probe_button(x, y, p_button, true));
		send(probe_button(x, y, p_button, false));
		flush();
	}
	std::vector<RecordedCall> drawn(CanvasItem *p_item, const char *p_name) {
		flush();
		s->clear_calls();
		p_item->update();
		flush();
		std::vector<RecordedCall> out;
		for (const RecordedCall &c : s->visual.rec.calls)
			if (c.name == p_name && RID(c.args[0]) == p_item->get_canvas_item())
				out.push_back(c);
		return out;
	}
	Rect2 rect_of(CanvasItem *p_item, const Color &p_color) {
		for (const RecordedCall &c : drawn(p_item, "canvas_item_add_rect"))
			if (Color(c.args[2]) == p_color)
				return Rect2(c.args[1]);
		return Rect2(-1, -1, -1, -1);
	}
};

} // namespace

TEST_F(ScrollBarTest, GeometryFromTheThemeAndTheRange) {
	struct Row {
		const char *what;
		double min, max, page, value;
		float grabber_size, grabber_offset;
	} rows[] = {
		{ "a page of a tenth", 0, 100, 10, 20, 16, 20 },
		{ "no page", 0, 100, 0, 50, 6, 50 },
		{ "negative page counts as none", 0, 100, -10, 50, 6, 50 },
		{ "page fills the range", 0, 100, 100, 0, 106, 0 },
		{ "empty range: no grabber", 5, 5, 0, 5, 0, 0 },
		{ "inverted range: no grabber", 10, 5, 0, 10, 0, 0 },
	};
	for (bool vertical : { false, true }) {
		for (const Row &row : rows) {
			SCOPED_TRACE(std::string(row.what) + (vertical ? " (vertical)" : " (horizontal)"));
			ScrollBar *b = bar(vertical);
			EXPECT_EQ(b->get_minimum_size(), vertical ? Size2(8, 30) : Size2(30, 8));
			EXPECT_FLOAT_EQ(b->get_grabber_min_size(), 6);
			EXPECT_FLOAT_EQ(b->get_area_size(), 100);
			EXPECT_FLOAT_EQ(b->get_area_offset(), 12);
			b->set_min(row.min);
			b->set_max(row.max);
			b->set_page(row.page);
			b->set_val(row.value);
			EXPECT_FLOAT_EQ(b->get_grabber_size(), row.grabber_size);
			EXPECT_FLOAT_EQ(b->get_grabber_offset(), row.grabber_offset);
			EXPECT_DOUBLE_EQ(b->get_click_pos(vertical ? Point2(0, 62) : Point2(62, 0)), 0.5);
			memdelete(b);
		}
	}
	// A bar too short for its arrows has no track to click on.
	ScrollBar *b = bar(false);
	b->set_size(Size2(30, 8));
	EXPECT_EQ(b->get_area_size(), 0);
	EXPECT_EQ(b->get_click_pos(Point2(20, 0)), 0);
	memdelete(b);
}

TEST_F(ScrollBarTest, PressesOnArrowsTrackAndGrabber) {
	struct Row {
		const char *what;
		float custom_step;
		int at; // along the axis, from the bar's start
		int button;
		double value; // from 20, page 10, grabber 20..36 on the track
		bool grabs;
	} rows[] = {
		{ "decrement arrow", -1, 5, BUTTON_LEFT, 19, false },
		{ "decrement arrow, custom step", 5, 5, BUTTON_LEFT, 15, false },
		{ "decrement arrow, custom step 0", 0, 5, BUTTON_LEFT, 20, false },
		{ "increment arrow", -1, 125, BUTTON_LEFT, 21, false },
		{ "the arrow's end is track", -1, 10, BUTTON_LEFT, 10, false },
		{ "the increment arrow's start is track", -1, 120, BUTTON_LEFT, 30, false },
		{ "track before the grabber", -1, 29, BUTTON_LEFT, 10, false },
		{ "the grabber's start", -1, 30, BUTTON_LEFT, 20, true },
		{ "inside the grabber", -1, 45, BUTTON_LEFT, 20, true },
		{ "just past the grabber", -1, 46, BUTTON_LEFT, 30, false },
		{ "right button", -1, 5, BUTTON_RIGHT, 20, false },
	};
	for (bool vertical : { false, true }) {
		for (const Row &row : rows) {
			SCOPED_TRACE(std::string(row.what) + (vertical ? " (vertical)" : " (horizontal)"));
			ScrollBar *b = bar(vertical);
			b->set_custom_step(row.custom_step);
			const int x = vertical ? 54 : 50 + row.at, y = vertical ? 100 + row.at : 104;
			send(probe_button(x, y, row.button, true));
			EXPECT_EQ(b->is_grab_active(), row.grabs);
			send(probe_button(x, y, row.button, false));
			EXPECT_FALSE(b->is_grab_active());
			EXPECT_DOUBLE_EQ(b->get_val(), row.value);
			EXPECT_EQ(bar_log->values, row.value == 20 ? std::vector<double>() : std::vector<double>{ row.value });
			bar_log->values.clear();
			memdelete(b);
		}
	}
}

TEST_F(ScrollBarTest, GrabberDragWheelAndKeys) {
	ScrollBar *b = bar(false);
	// Press on the grabber's start and drag: the unit value follows the
	// distance moved, snapped to whole steps, clamped to max - page.
	send(probe_button(80, 104, BUTTON_LEFT, true));
	send(probe_motion(105, 104));
	send(probe_motion(105, 104));
	send(probe_motion(400, 104));
	send(probe_motion(0, 104));
	send(probe_button(0, 104, BUTTON_LEFT, false));
	send(probe_motion(70, 104));
	EXPECT_EQ(bar_log->values, (std::vector<double>{ 45, 90, 0 }));
	EXPECT_FALSE(b->is_grab_active());

	// A quarter page per wheel step; nothing without a page.
	bar_log->values.clear();
	b->set_val(20);
	send(probe_button(100, 104, BUTTON_WHEEL_DOWN, true));
	send(probe_button(100, 104, BUTTON_WHEEL_DOWN, false));
	send(probe_button(100, 104, BUTTON_WHEEL_UP, true));
	send(probe_button(100, 104, BUTTON_WHEEL_UP, true));
	b->set_page(0);
	send(probe_button(100, 104, BUTTON_WHEEL_DOWN, true));
	EXPECT_EQ(bar_log->values, (std::vector<double>{ 20, 22.5, 20, 17.5 }));

	// Keys reach the focused bar; the other axis's arrows do nothing.
	b->set_page(10);
	b->set_focus_mode(Control::FOCUS_ALL);
	b->grab_focus();
	struct Key {
		uint32_t key;
		bool vertical;
		double value; // from 50
	} keys[] = {
		{ KEY_HOME, false, 0 },
		{ KEY_END, false, 90 },
		{ KEY_LEFT, false, 49 },
		{ KEY_RIGHT, false, 51 },
		{ KEY_UP, false, 50 },
		{ KEY_DOWN, false, 50 },
		{ KEY_UP, true, 49 },
		{ KEY_DOWN, true, 51 },
		{ KEY_LEFT, true, 50 },
		{ KEY_RIGHT, true, 50 },
		{ KEY_HOME, true, 0 },
		{ KEY_A, false, 50 },
	};
	ScrollBar *v = bar(true);
	v->set_focus_mode(Control::FOCUS_ALL);
	for (const Key &k : keys) {
		SCOPED_TRACE(k.key);
		ScrollBar *target = k.vertical ? v : b;
		target->grab_focus();
		target->set_val(50);
		send(probe_key(k.key));
		send(probe_key(k.key, false));
		EXPECT_EQ(target->get_val(), k.value);
	}
	memdelete(v);
	memdelete(b);
}

TEST_F(ScrollBarTest, DrawingFollowsValueHighlightAndFocus) {
	ScrollBar *b = bar(false);
	auto textures = [&]() {
		std::vector<std::pair<RID, Rect2>> out;
		for (const RecordedCall &c : drawn(b, "canvas_item_add_texture_rect"))
			out.push_back({ RID(c.args[2]), Rect2(c.args[1]) });
		return out;
	};
	EXPECT_EQ(textures(), (std::vector<std::pair<RID, Rect2>>{ { decr->get_rid(), Rect2(0, 0, 10, 8) }, { incr->get_rid(), Rect2(120, 0, 10, 8) } }));
	EXPECT_EQ(rect_of(b, TRACK), Rect2(10, 0, 110, 8));
	// The drawn grabber adds the track's leading margin to the pressable one.
	EXPECT_EQ(rect_of(b, GRAB), Rect2(32, 0, 16, 8));
	b->set_val(50);
	EXPECT_EQ(rect_of(b, GRAB), Rect2(62, 0, 16, 8));

	// Hover: the arrow under the pointer and the track light up, and leave.
	send(probe_motion(55, 104));
	EXPECT_EQ(b->get_highlight(), ScrollBar::HIGHLIGHT_DECREMENT);
	EXPECT_EQ(textures()[0].first, decr_hi->get_rid());
	send(probe_motion(175, 104));
	EXPECT_EQ(b->get_highlight(), ScrollBar::HIGHLIGHT_INCREMENT);
	EXPECT_EQ(textures()[1].first, incr_hi->get_rid());
	send(probe_motion(100, 104));
	EXPECT_EQ(b->get_highlight(), ScrollBar::HIGHLIGHT_TRACK);
	EXPECT_EQ(rect_of(b, GRAB_HILITE), Rect2(62, 0, 16, 8));
	send(probe_motion(300, 250));
	EXPECT_EQ(b->get_highlight(), ScrollBar::HIGHLIGHT_NONE);
	EXPECT_EQ(textures()[0].first, decr->get_rid());
	EXPECT_EQ(rect_of(b, GRAB), Rect2(62, 0, 16, 8));

	b->set_focus_mode(Control::FOCUS_ALL);
	b->grab_focus();
	EXPECT_EQ(rect_of(b, TRACK_FOCUS), Rect2(10, 0, 110, 8));
	memdelete(b);
}

TEST_F(ScrollBarTest, DragSlaveScrollsAndCoastsUnderTheTouchHint) {
	touch->touch = true;
	ProbeControl *content = control(root(), "content", Rect2(0, 0, 40, 40));
	ScrollBar *b = bar(true);
	b->set_max(300);
	b->set_page(100);
	b->set_val(0);
	bar_log->values.clear();
	b->set_drag_slave(NodePath("../content"));
	EXPECT_TRUE(content->is_connected("input_event", b, "_drag_slave_input"));
	const float dt = 0.125f;

	// Two moves of 30 up, a step after each, release: the speed of 240 per
	// second coasts, slowing by 125 a step, and stops when used up.
	send(probe_button(20, 20, BUTTON_LEFT, true));
	send(probe_motion(20, -10, 0, -30));
	step(dt);
	send(probe_motion(20, -40, 0, -30));
	step(dt);
	EXPECT_EQ(b->get_drag_slave_speed(), Vector2(0, 240));
	send(probe_button(20, -40, BUTTON_LEFT, false));
	for (int i = 0; i < 4; i++)
		step(dt);
	EXPECT_EQ(bar_log->values, (std::vector<double>{ 30, 60, 90, 104.375 }));
	EXPECT_FALSE(b->is_drag_slave_touching());

	// Coasting into max - page stops there at once.
	bar_log->values.clear();
	b->set_val(150);
	send(probe_button(20, 20, BUTTON_LEFT, true));
	send(probe_motion(20, -10, 0, -30));
	step(dt);
	send(probe_button(20, -10, BUTTON_LEFT, false));
	step(dt);
	EXPECT_FALSE(b->is_drag_slave_touching());
	step(dt);
	EXPECT_EQ(bar_log->values, (std::vector<double>{ 150, 180, 200 }));

	// A finger resting more than 0.1 s samples a zero speed: no coasting.
	bar_log->values.clear();
	b->set_val(0);
	send(probe_button(20, 20, BUTTON_LEFT, true));
	send(probe_motion(20, -10, 0, -30));
	step(dt);
	step(dt);
	EXPECT_EQ(b->get_drag_slave_speed(), Vector2());
	send(probe_button(20, -10, BUTTON_LEFT, false));
	EXPECT_FALSE(b->is_drag_slave_touching());
	step(dt);
	EXPECT_EQ(bar_log->values, (std::vector<double>{ 0, 30 }));

	// A fixed step of no time keeps the speed it had.
	b->set_val(0);
	send(probe_button(20, 20, BUTTON_LEFT, true));
	send(probe_motion(20, -10, 0, -30));
	step(dt);
	send(probe_motion(20, -20, 0, -10));
	step(0);
	EXPECT_EQ(b->get_drag_slave_speed(), Vector2(0, 240));
	send(probe_button(20, -20, BUTTON_LEFT, false));
	while (b->is_drag_slave_touching())
		step(dt);

	// Without the touch hint presses on the slave scroll nothing.
	touch->touch = false;
	bar_log->values.clear();
	send(probe_button(20, 20, BUTTON_LEFT, true));
	send(probe_motion(20, -10, 0, -30));
	step(dt);
	send(probe_button(20, -10, BUTTON_LEFT, false));
	EXPECT_TRUE(bar_log->values.empty());

	// The slave leaving the tree drops the connection until the bar re-enters.
	root()->remove_child(content);
	EXPECT_FALSE(content->is_connected("input_event", b, "_drag_slave_input"));
	root()->add_child(content);
	EXPECT_FALSE(content->is_connected("input_event", b, "_drag_slave_input"));
	root()->remove_child(b);
	root()->add_child(b);
	EXPECT_TRUE(content->is_connected("input_event", b, "_drag_slave_input"));
	EXPECT_EQ(b->get_drag_slave(), NodePath("../content"));

	// A path to a node that is not a control: no slave, no connections.
	Node *plain_node = memnew(Node);
	plain_node->set_name("plain");
	root()->add_child(plain_node);
	b->set_drag_slave(NodePath("../plain"));
	EXPECT_FALSE(content->is_connected("input_event", b, "_drag_slave_input"));
	EXPECT_FALSE(plain_node->is_connected("exit_tree", b, "_drag_slave_exit"));
	memdelete(plain_node);
	memdelete(b);
	memdelete(content);
}
