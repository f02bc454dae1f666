// HSlider and VSlider driven through the viewport by presses, drags, the
// wheel and keys (value tables), their drawing of track, ticks and grabber
// on the recording visual server, and a press on a track no longer than
// the grabber, which leaves the value alone.
#include "scene/gui/slider.h"

#include "tests/scene/gui/tab_fixture.h"

namespace {

// Checks how sliders turn pointer positions, wheel steps and keys into values, and how a value
// turns back into drawn positions. Each test builds its slider with fixed icon and track sizes, so
// the expected numbers can be worked out by hand: the value maps to the slider's length less the
// grabber's 20. Input goes through the viewport, and drawing is compared as an ordered list of
// commands. Rows within a table share one slider, so their order matters where the value carries
// over.
typedef std::vector<std::string> Cmds;

class SliderTest : public TabFixtureTest {
protected:
	/* Track box 4 x 4, grabbers 20 x 20, ticks 4 x 4; range 0..100, step 1. */
	template <class T>
	T *make(const Size2 &p_size) {
		T *s = memnew(T);
		s->add_style_override("slider", box("track", 2, 2, 2, 2));
		s->add_icon_override("grabber", named_texture("grabber", 20, 20));
		s->add_icon_override("grabber_hilite", named_texture("hilite", 20, 20));
		s->add_icon_override("tick", named_texture("tick", 4, 4));
		root()->add_child(s);
		s->set_size(p_size);
		// Starts at the minimum, so expected values count from zero. The caller deletes the
		// slider.
		s->set_val(0);
		return s;
	}
	void press(int p_x, int p_y) { send(probe_button(p_x, p_y, BUTTON_LEFT, true, 1)); }
	void release(int p_x, int p_y) { send(probe_button(p_x, p_y, BUTTON_LEFT, false)); }
	void key(uint32_t p_key) {
		send(probe_key(p_key));
		send(probe_key(p_key, false));
	}
};

TEST_F(SliderTest, PressesDragsWheelAndKeysMoveTheValue) {
	HSlider *h = make<HSlider>(Size2(200, 16));
	// The minimum comes from the track box alone, so a slider 16 high is allowed to be smaller
	// than its 20 x 20 grabber.
	EXPECT_EQ(h->get_minimum_size(), Size2(4, 4));
	EXPECT_EQ(h->get_v_size_flags(), 0);
	EXPECT_EQ(h->get_focus_mode(), Control::FOCUS_ALL);
	EXPECT_FALSE(h->get_ticks_on_borders());
	// (110 - 10) / 180 of 100, rounded to the step.
	press(110, 8);
	EXPECT_EQ(h->get_val(), 56);
	EXPECT_TRUE(h->is_dragging());
	send(probe_motion(146, 8, 36, 0, 1)); // 0.56 + 36 / 180
	EXPECT_EQ(h->get_val(), 76);
	// The relative motion is 0 here and the value still falls, so a drag is measured from the
	// press point: 0.56 - 100 / 180 is about 0.004, which rounds to 0.
	send(probe_motion(10, 8, 0, 0, 1));
	EXPECT_EQ(h->get_val(), 0);
	release(10, 8);
	send(probe_motion(146, 8));
	EXPECT_EQ(h->get_val(), 0);

	h->set_custom_step(5);
	// Each row starts from the value the row before it left, so reordering them changes the
	// expected results. The wheel rows move by 1 even with a custom step of 5 set.
	const struct {
		const char *what;
		int button; // 0: a key
		uint32_t key;
		double value;
	} rows[] = {
		{ "wheel up: the range's step", BUTTON_WHEEL_UP, 0, 1 },
		{ "wheel down", BUTTON_WHEEL_DOWN, 0, 0 },
		{ "right: the custom step", 0, KEY_RIGHT, 5 },
		{ "left", 0, KEY_LEFT, 0 },
		{ "up on a row does nothing", 0, KEY_UP, 0 },
		{ "end", 0, KEY_END, 100 },
		{ "home", 0, KEY_HOME, 0 },
	};
	// Keys reach the slider only while it has the focus.
	h->grab_focus();
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		if (row.button) {
			send(probe_button(50, 8, row.button, true));
			send(probe_button(50, 8, row.button, false));
		} else {
			key(row.key);
		}
		EXPECT_EQ(h->get_val(), row.value);
	}
	// A custom step of 0 is taken literally and the key moves nothing; a negative one falls back
	// to the range's step of 1.
	h->set_custom_step(0);
	key(KEY_RIGHT);
	EXPECT_EQ(h->get_val(), 0);
	h->set_custom_step(-1);
	key(KEY_RIGHT);
	EXPECT_EQ(h->get_val(), 1);
	memdelete(h);

	// A column has its maximum at the top and rises as the pointer does.
	VSlider *v = make<VSlider>(Size2(16, 200));
	EXPECT_EQ(v->get_h_size_flags(), 0);
	// 1 - (110 - 10) / 180 is 0.444, giving 44; the drag 36 up then adds 36 / 180 for 64.
	press(8, 110);
	EXPECT_EQ(v->get_val(), 44);
	send(probe_motion(8, 74, 0, -36, 1));
	EXPECT_EQ(v->get_val(), 64);
	release(8, 74);
	v->grab_focus();
	key(KEY_UP);
	EXPECT_EQ(v->get_val(), 65);
	key(KEY_LEFT);
	EXPECT_EQ(v->get_val(), 65);
	key(KEY_DOWN);
	EXPECT_EQ(v->get_val(), 64);
	memdelete(v);
}

TEST_F(SliderTest, ATrackNoLongerThanTheGrabberKeepsTheValue) {
	HSlider *h = make<HSlider>(Size2(20, 16));
	// A value away from 0 tells an untouched slider from one thrown to its minimum. Length 20 less
	// grabber 20 leaves no travel, so a position has nothing to be divided by, in the press or in
	// the drag.
	h->set_val(30);
	press(15, 8);
	EXPECT_EQ(h->get_val(), 30);
	send(probe_motion(5, 8, -10, 0, 1));
	EXPECT_EQ(h->get_val(), 30);
	release(5, 8);
	memdelete(h);
}

TEST_F(SliderTest, DrawsTrackTicksAndGrabber) {
	// Lets the drawing log print this colour by name.
	color_names.push_back({ Color(1, 1, 1, 1), "white" });
	HSlider *h = make<HSlider>(Size2(200, 16));
	h->set_val(50);
	// The grabber is at 0.5 x 180 = 90 along the track and at 16 / 2 - 20 / 2 = -2 across it,
	// overhanging the slider.
	EXPECT_EQ(drawn(h), Cmds({ "track@0,0,200,4", "tex:grabber@90,-2,20,20:white" }));
	// Ticks spread over 200 less their own 4: five of them lie 196 / 4 = 49 apart. Without borders
	// the first and last are dropped, which leaves none of two, and a single tick is not drawn at
	// all.
	const struct {
		int ticks;
		bool borders;
		Cmds at;
	} rows[] = {
		{ 0, true, {} },
		{ 1, true, {} },
		{ 2, false, {} },
		{ 2, true, { "tex:tick@0,0,4,4:white", "tex:tick@196,0,4,4:white" } },
		{ 5, false, { "tex:tick@49,0,4,4:white", "tex:tick@98,0,4,4:white", "tex:tick@147,0,4,4:white" } },
		{ 5, true, { "tex:tick@0,0,4,4:white", "tex:tick@49,0,4,4:white", "tex:tick@98,0,4,4:white", "tex:tick@147,0,4,4:white", "tex:tick@196,0,4,4:white" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::to_string(row.ticks) + (row.borders ? " on borders" : ""));
		h->set_ticks(row.ticks);
		h->set_ticks_on_borders(row.borders);
		// The list keeps the drawing order, so the grabber must come last, on top of the ticks.
		Cmds expected = { "track@0,0,200,4" };
		expected.insert(expected.end(), row.at.begin(), row.at.end());
		expected.push_back("tex:grabber@90,-2,20,20:white");
		EXPECT_EQ(drawn(h), expected);
	}
	// Hovered or focused, the highlighted grabber.
	h->set_ticks(0);
	h->notification(Control::NOTIFICATION_MOUSE_ENTER);
	EXPECT_EQ(drawn(h), Cmds({ "track@0,0,200,4", "tex:hilite@90,-2,20,20:white" }));
	memdelete(h);

	VSlider *v = make<VSlider>(Size2(16, 200));
	v->set_val(25);
	v->set_ticks(3);
	v->set_ticks_on_borders(true);
	// The column counts from the bottom, so 25 puts the grabber at 0.75 x 180 = 135; three ticks
	// lie 196 / 2 = 98 apart.
	EXPECT_EQ(drawn(v), Cmds({ "track@0,0,4,200", "tex:tick@0,0,4,4:white", "tex:tick@0,98,4,4:white", "tex:tick@0,196,4,4:white", "tex:grabber@-2,135,20,20:white" }));
	memdelete(v);
}

} // namespace
