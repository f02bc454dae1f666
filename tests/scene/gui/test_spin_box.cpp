// SpinBox: the value shown with its decimals, prefix and suffix; typed text
// taken on Enter and on focus loss; arrow clicks, right clicks, the wheel,
// the repeat timer stepped through the tree while the button is held, and
// vertical drags with the pointer captured and put back; the icon placement
// and the minimum size; a .tscn spin box typed into and clicked, with its
// "value_changed" log.
#include "scene/gui/spin_box.h"

#include "core/io/resource_loader.h"
#include "core/os/keyboard.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/tab_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

class SpinBoxTest : public TabFixtureTest {
protected:
	void TearDown() override {
		test_os()->keep_mouse_mode(false);
		TabFixtureTest::TearDown();
	}
	/* 100 x 30 at the root's origin, an "updown" icon of 16 x 20, drawn once. */
	SpinBox *make(SpinBox *p_box = nullptr) {
		SpinBox *b = p_box ? p_box : memnew(SpinBox);
		b->add_icon_override("updown", named_texture("updown", 16, 20));
		if (!b->is_inside_tree())
			root()->add_child(b);
		b->set_pos(Point2());
		b->set_size(Size2(100, 30));
		flush();
		return b;
	}
	static std::string text(SpinBox *p_box) { return p_box->get_line_edit()->get_text().utf8().get_data(); }
	void press(int p_x, int p_y, int p_button = BUTTON_LEFT, bool p_double = false) {
		InputEvent ev = probe_button(p_x, p_y, p_button, true, p_button == BUTTON_LEFT ? 1 : 0);
		ev.mouse_button.doubleclick = p_double;
		send(ev);
	}
	void release(int p_x, int p_y, int p_button = BUTTON_LEFT) { send(probe_button(p_x, p_y, p_button, false)); }
	void type(const char *p_text) {
		for (const char *c = p_text; *c; c++) {
			InputEvent ev = probe_key(*c >= 'a' && *c <= 'z' ? KEY_A + (*c - 'a') : uint32_t(*c));
			ev.key.unicode = uint32_t(*c);
			send(ev);
		}
	}
	void key(uint32_t p_code) { send(probe_key(p_code)); }
	/* Seconds of idle frames of 0.01 s: a repeat of 0.075 s fires every
	 * eighth frame. */
	void idle_for(float p_seconds) {
		for (int i = 0; i < int(p_seconds / 0.01f + 0.5f); i++)
			tree->idle(0.01f);
	}
};

} // namespace

TEST_F(SpinBoxTest, TheTextShowsTheValueWithTheStepsDecimalsPrefixAndSuffix) {
	SpinBox *b = memnew(SpinBox);
	ASSERT_EQ(b->get_child_count(), 2);
	EXPECT_EQ(b->get_child(0), b->get_line_edit());
	EXPECT_NE(b->get_child(1)->cast_to<Timer>(), nullptr);
	EXPECT_TRUE(b->get_line_edit()->is_connected("text_entered", b, "_text_entered"));
	EXPECT_EQ(text(b), ""); // written on entering the tree
	make(b);
	EXPECT_EQ(text(b), "1");
	const struct {
		double step, value;
		const char *prefix, *suffix, *want;
	} rows[] = {
		{ 0.25, 2.5, "", "", "2.5" },
		{ 0.01, 1.5, "", "", "1.5" },
		{ 0.001, 3.14159, "", "", "3.142" },
		{ 1, 3, "$", "kg", "$ 3 kg" },
		{ 1, 7, "", "m", "7 m" },
		{ 5, 42, "n", "", "n 42" }, // the range does not snap to its step
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.want);
		b->set_prefix(r.prefix);
		b->set_suffix(r.suffix);
		b->set_step(r.step);
		b->set_val(r.value);
		EXPECT_EQ(text(b), r.want);
	}
	b->set_editable(false);
	EXPECT_FALSE(b->get_line_edit()->is_editable());
	EXPECT_FALSE(bool(b->get("editable")));
	b->set("editable", true);
	EXPECT_TRUE(b->is_editable());
	b->set("prefix", "<");
	b->set("suffix", ">");
	EXPECT_EQ(text(b), "< 42 >");
	EXPECT_EQ(String(b->get("prefix")), String("<"));
	EXPECT_EQ(String(b->get("suffix")), String(">"));
}

TEST_F(SpinBoxTest, TypedTextIsParsedAfterThePrefixClampedAndRewritten) {
	SpinBox *b = make();
	b->set_prefix("$");
	b->set_suffix("kg");
	listen_index(b, "value_changed");
	const struct {
		const char *typed;
		double value;
		const char *shown;
	} rows[] = {
		{ "$ 12 kg", 12, "$ 12 kg" },
		{ "abc", 0, "$ 0 kg" },
		{ "150", 100, "$ 100 kg" },
		{ "12", 12, "$ 12 kg" },
		{ "x 12", 0, "$ 0 kg" },
		{ "  7.6", 7.6, "$ 8 kg" }, // shown with the step's decimals
		{ "$8", 8, "$ 8 kg" },
		{ "$8 kg", 8, "$ 8 kg" }, // unchanged value: the text is still rewritten
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.typed);
		b->get_line_edit()->set_text(r.typed);
		b->get_line_edit()->emit_signal("text_entered", String(r.typed));
		EXPECT_EQ(text(b), r.typed); // deferred to the message queue
		flush();
		EXPECT_EQ(b->get_val(), r.value);
		EXPECT_EQ(text(b), r.shown);
	}
	EXPECT_EQ(ilog->take(), (std::vector<std::string>{ "value_changed:12", "value_changed:0", "value_changed:100", "value_changed:12", "value_changed:0", "value_changed:7", "value_changed:8" }));

	// Leaving the field applies its text as Enter would.
	b->get_line_edit()->grab_focus();
	b->get_line_edit()->set_text("42");
	b->get_line_edit()->release_focus();
	flush();
	EXPECT_EQ(b->get_val(), 42);
	EXPECT_EQ(text(b), "$ 42 kg");
}

TEST_F(SpinBoxTest, TheIconSitsAtTheRightAndTheFieldMakesRoomForIt) {
	SpinBox *b = memnew(SpinBox);
	root()->add_child(b);
	const Size2 field = b->get_line_edit()->get_combined_minimum_size();
	EXPECT_EQ(b->get_minimum_size(), field); // nothing drawn yet
	make(b);
	EXPECT_EQ(b->get_minimum_size(), field + Size2(16, 0));
	EXPECT_EQ(b->get_line_edit()->get_size(), Size2(84, 30));
	EXPECT_EQ(drawn(b), (std::vector<std::string>{ "tex:updown@84,5,16,20:(1,1,1,1)" }));
	// Odd sizes truncate, then halve toward zero; a tall icon goes above.
	b->set_size(Size2(100.7f, 25.9f));
	EXPECT_EQ(drawn(b), (std::vector<std::string>{ "tex:updown@84,2,16,20:(1,1,1,1)" }));
	b->add_icon_override("updown", named_texture("tall", 10, 40));
	b->set_size(Size2(100, 31));
	EXPECT_EQ(drawn(b), (std::vector<std::string>{ "tex:tall@90,-4,10,40:(1,1,1,1)" }));
	EXPECT_EQ(b->get_line_edit()->get_size(), Size2(90, 31));
}

TEST_F(SpinBoxTest, ClicksRightClicksAndTheWheelStepByTheHalfOfTheBox) {
	SpinBox *b = make();
	b->set_page(10);
	b->set_val(50);
	listen_index(b, "value_changed");
	const struct {
		const char *what;
		int x, y, button;
		bool dbl;
		double value;
	} rows[] = {
		{ "left, upper half", 90, 5, BUTTON_LEFT, false, 51 },
		{ "left, lower half", 90, 25, BUTTON_LEFT, false, 50 },
		{ "left, just past the middle", 90, 15, BUTTON_LEFT, false, 49 },
		{ "a double click is ignored", 90, 5, BUTTON_LEFT, true, 49 },
		{ "right, upper: max - page", 90, 5, BUTTON_RIGHT, false, 90 },
		{ "right, lower: min", 90, 25, BUTTON_RIGHT, false, 0 },
		{ "wheel up anywhere", 90, 25, BUTTON_WHEEL_UP, false, 1 },
		{ "wheel down", 90, 5, BUTTON_WHEEL_DOWN, false, 0 },
		{ "middle does nothing", 90, 5, BUTTON_MIDDLE, false, 0 },
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		press(r.x, r.y, r.button, r.dbl);
		release(r.x, r.y, r.button);
		EXPECT_EQ(b->get_val(), r.value);
	}
	EXPECT_EQ(ilog->take(), (std::vector<std::string>{ "value_changed:51", "value_changed:50", "value_changed:49", "value_changed:90", "value_changed:0", "value_changed:1", "value_changed:0" }));
	// A press on the field reaches the field, not the arrows.
	press(40, 5);
	release(40, 5);
	EXPECT_EQ(b->get_val(), 0);
}

TEST_F(SpinBoxTest, AHeldClickRepeatsAfterADelayThenQuickly) {
	SpinBox *b = make();
	b->set_val(0);
	input->mouse_pos = Point2(90, 5);
	input->held_buttons = 1;
	press(90, 5);
	EXPECT_EQ(b->get_val(), 1);
	EXPECT_TRUE(b->get_repeat_timer()->is_one_shot());
	idle_for(0.58f);
	EXPECT_EQ(b->get_val(), 1);
	idle_for(0.04f); // 0.62 s
	EXPECT_EQ(b->get_val(), 2);
	EXPECT_FALSE(b->get_repeat_timer()->is_one_shot());
	EXPECT_FLOAT_EQ(b->get_repeat_timer()->get_wait_time(), 0.075f);
	idle_for(0.38f); // 1.0 s
	EXPECT_GE(b->get_val(), 6);
	EXPECT_LE(b->get_val(), 7);
	// The pointer moves into the lower half: the steps go down.
	const double at = b->get_val();
	input->mouse_pos = Point2(90, 25);
	idle_for(0.2f);
	EXPECT_LT(b->get_val(), at);
	input->held_buttons = 0;
	release(90, 25);
	EXPECT_TRUE(b->get_repeat_timer()->get_time_left() == 0);
	const double left = b->get_val();
	idle_for(1);
	EXPECT_EQ(b->get_val(), left);

	// A button no longer held (released elsewhere) stops the timer at its next timeout.
	press(90, 5);
	const double pressed = b->get_val();
	idle_for(0.7f);
	EXPECT_EQ(b->get_val(), pressed);
	EXPECT_TRUE(b->get_repeat_timer()->get_time_left() == 0);
}

TEST_F(SpinBoxTest, AVerticalDragChangesTheValueWithThePointerCaptured) {
	test_os()->keep_mouse_mode(true);
	SpinBox *b = make();
	b->set_val(10);
	press(90, 10);
	EXPECT_EQ(b->get_val(), 11);
	send(probe_motion(90, 12, 0, 2, 1)); // 2 pixels: not yet
	EXPECT_FALSE(b->is_dragging());
	send(probe_motion(91, 13, 1, 1, 0)); // no button held
	EXPECT_FALSE(b->is_dragging());
	send(probe_motion(91, 13, 0, 0, 1));
	EXPECT_TRUE(b->is_dragging());
	EXPECT_EQ(OS::get_singleton()->get_mouse_mode(), OS::MOUSE_MODE_CAPTURED);
	// Up 10 adds step x 10^1.8 x 0.1 = 6.31 to the dragged value.
	const struct {
		int y;
		double value;
	} moves[] = {
		{ 3, 11 + 6.30957 },
		{ -7, 11 + 2 * 6.30957 },
		{ -2, 11 + 2 * 6.30957 - 1.81194 }, // down 5
		{ 98, 0 }, // far down: stops at min
		{ 97, 0.1 }, // up 1
		{ 92, 0.1 + 1.81194 },
	};
	for (const auto &m : moves) {
		SCOPED_TRACE(m.y);
		send(probe_motion(91, m.y, 0, 0, 1));
		EXPECT_NEAR(b->get_val(), m.value, 1e-4);
	}
	send(probe_motion(91, -500, 0, 0, 1)); // far up: stops at max
	EXPECT_EQ(b->get_val(), 100);
	b->get_repeat_timer()->start(); // the timer does nothing while dragging
	b->_range_click_timeout();
	EXPECT_TRUE(b->get_repeat_timer()->get_time_left() == 0);
	release(91, -500);
	EXPECT_FALSE(b->is_dragging());
	EXPECT_EQ(OS::get_singleton()->get_mouse_mode(), OS::MOUSE_MODE_VISIBLE);
	ASSERT_EQ(input->warps.size(), 1u);
	EXPECT_EQ(input->warps[0], Vector2(91, 13));
}

TEST_F(SpinBoxTest, ASceneSpinBoxIsTypedIntoAndClickedWithItsLog) {
	TempFolder tmp("tarvo-spin-box-scene");
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	tmp.write("project/spin.tscn",
	        "[kx_scene load_steps=1 format=1]\n\n"
	        "[node name=\"Spin\" type=\"SpinBox\"]\n\n"
	        "margin/right = 100.0\nmargin/bottom = 30.0\n"
	        "range/min = -5.0\nrange/max = 20.0\nrange/step = 0.5\nrange/value = 2.5\n"
	        "prefix = \"x\"\nsuffix = \"u\"\n");
	Ref<PackedScene> loaded = ResourceLoader::load("res://spin.tscn", "", true);
	ASSERT_TRUE(loaded.is_valid());
	SpinBox *b = loaded->instance(false)->cast_to<SpinBox>();
	ASSERT_NE(b, nullptr);
	make(b);
	EXPECT_EQ(b->get_min(), -5);
	EXPECT_EQ(text(b), "x 2.5 u");
	listen_index(b, "value_changed");

	// Typing into the field through the viewport, then Enter.
	press(70, 15);
	release(70, 15);
	ASSERT_TRUE(b->get_line_edit()->has_focus());
	key(KEY_END);
	for (int i = 0; i < 7; i++)
		key(KEY_BACKSPACE);
	type("x 7.5");
	EXPECT_EQ(text(b), "x 7.5");
	key(KEY_RETURN);
	flush();
	EXPECT_EQ(b->get_val(), 7.5);
	EXPECT_EQ(text(b), "x 7.5 u");

	// Arrow clicks, the lower one held through the tree's frames.
	press(90, 5);
	release(90, 5);
	EXPECT_EQ(text(b), "x 8 u");
	input->mouse_pos = Point2(90, 25);
	input->held_buttons = 1;
	press(90, 25);
	idle_for(0.87f);
	input->held_buttons = 0;
	release(90, 25);
	EXPECT_EQ(b->get_val(), 8 - 0.5 * 5); // the press, at 0.61 s, then at 0.69, 0.77 and 0.85
	EXPECT_EQ(text(b), "x 5.5 u");
	EXPECT_EQ(ilog->take(), (std::vector<std::string>{ "value_changed:7", "value_changed:8", "value_changed:7", "value_changed:7", "value_changed:6", "value_changed:6", "value_changed:5" }));
}
