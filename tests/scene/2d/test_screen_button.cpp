// TouchScreenButton under injected touches and drags through the scene
// tree's input dispatch: the hit area (texture rectangle, bit mask with its
// right and bottom half-pixel edge, a zero-scale button), the pressing finger
// and a second finger, passby press, the signals around is_pressed, the
// action pressed and released in Input with its ACTION events, leaving the
// tree while pressed, and the touch-screen-only mode with the hint both ways.
#include <gtest/gtest.h>

#include "core/input_map.h"
#include "scene/2d/screen_button.h"
#include "tests/scene/2d/sprite_probe.h"
#include "tests/scene/main/gui_probe.h"
#include "tests/support/report_capture.h"

namespace {

/* The input singleton of these tests: logs the action presses and answers
 * the touch-screen hint the test sets. */
class TouchInput : public ProbeInput {
	OBJ_TYPE(TouchInput, ProbeInput);

public:
	std::vector<std::string> *log = nullptr;
	bool touchscreen = false;
	void action_press(const StringName &p_action) override { log->push_back("input_press:" + std::string(String(p_action).utf8().get_data())); }
	void action_release(const StringName &p_action) override { log->push_back("input_release:" + std::string(String(p_action).utf8().get_data())); }
	bool is_emulating_touchscreen() const override { return touchscreen; }
};

/* Logs the button's signals with is_pressed at the time, and every ACTION
 * event the tree dispatches. */
class ButtonWatcher : public Node {
	OBJ_TYPE(ButtonWatcher, Node);

public:
	std::vector<std::string> *log = nullptr;
	TouchScreenButton *button = nullptr;
	void _signal(const String &p_name) { log->push_back(std::string(p_name.utf8().get_data()) + (button->is_pressed() ? "(held)" : "(free)")); }
	void _input(const InputEvent &p_event) {
		if (p_event.type == InputEvent::ACTION)
			log->push_back(std::string("action_event:") + (p_event.action.pressed ? "down" : "up"));
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_signal", &ButtonWatcher::_signal);
		ObjectTypeDB::bind_method("_input", &ButtonWatcher::_input);
	}
};

class ScreenButtonTest : public SpriteFixture {
protected:
	std::vector<std::string> log;
	TouchInput *input = nullptr;
	InputMap *own_map = nullptr;
	ButtonWatcher *watcher = nullptr;

	void SetUp() override {
		if (!InputMap::get_singleton()) {
			own_map = memnew(InputMap);
			own_map->load_default();
		}
		ASSERT_EQ(Input::get_singleton(), nullptr);
		input = memnew(TouchInput);
		input->log = &log;
		SpriteFixture::SetUp();
		ObjectTypeDB::register_type<ButtonWatcher>();
		InputMap::get_singleton()->add_action("fire");
		root()->set_rect(Rect2(0, 0, 400, 300));
		watcher = memnew(ButtonWatcher);
		watcher->log = &log;
		root()->add_child(watcher);
		watcher->set_process_input(true);
	}
	void TearDown() override {
		SpriteFixture::TearDown();
		InputMap::get_singleton()->erase_action("fire");
		memdelete(input);
		if (own_map)
			memdelete(own_map);
	}
	/* A button at (100, 100) with a 10x10 texture, watched. */
	TouchScreenButton *button(bool p_passby = false) {
		TouchScreenButton *b = memnew(TouchScreenButton);
		b->set_texture(SizedTexture::make(10, 10));
		b->set_pos(Point2(100, 100));
		b->set_passby_press(p_passby);
		b->set_action("fire");
		root()->add_child(b);
		watcher->button = b;
		for (const char *s : { "pressed", "released" }) {
			Vector<Variant> binds;
			binds.push_back(String(s));
			b->connect(s, watcher, "_signal", binds);
		}
		return b;
	}
	void touch(int p_index, int p_x, int p_y, bool p_pressed) {
		InputEvent ev;
		ev.type = InputEvent::SCREEN_TOUCH;
		ev.screen_touch.index = p_index;
		ev.screen_touch.x = p_x;
		ev.screen_touch.y = p_y;
		ev.screen_touch.pressed = p_pressed;
		tree->input_event(ev);
	}
	void drag(int p_index, int p_x, int p_y) {
		InputEvent ev;
		ev.type = InputEvent::SCREEN_DRAG;
		ev.screen_drag.index = p_index;
		ev.screen_drag.x = p_x;
		ev.screen_drag.y = p_y;
		tree->input_event(ev);
	}
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(log);
		return out;
	}
};

const std::vector<std::string> kPress = { "pressed(held)", "input_press:fire", "action_event:down" };
const std::vector<std::string> kRelease = { "released(held)", "input_release:fire", "action_event:up" };

} // namespace

TEST_F(ScreenButtonTest, PressesFromInsideAndFollowsItsFinger) {
	TouchScreenButton *b = button();
	EXPECT_EQ(b->get_item_rect(), Rect2(0, 0, 10, 10));

	touch(0, 95, 105, true); // outside
	drag(0, 105, 105); // drags never press without passby
	EXPECT_TRUE(take().empty());
	EXPECT_FALSE(b->is_pressed());
	touch(0, 95, 105, false);

	touch(1, 105, 105, true);
	EXPECT_EQ(take(), kPress);
	EXPECT_TRUE(b->is_pressed());
	// A second finger changes nothing: press, drag and release.
	touch(2, 106, 106, true);
	drag(2, 300, 300);
	touch(2, 106, 106, false);
	// The pressing finger holds it wherever it goes.
	drag(1, 300, 300);
	EXPECT_TRUE(take().empty());
	EXPECT_TRUE(b->is_pressed());
	touch(1, 300, 300, false);
	EXPECT_EQ(take(), kRelease);
	EXPECT_FALSE(b->is_pressed());
}

TEST_F(ScreenButtonTest, PassbyPressSlidesOnAndOff) {
	TouchScreenButton *b = button(true);
	touch(0, 50, 50, true);
	EXPECT_TRUE(take().empty());
	drag(0, 104, 104);
	EXPECT_EQ(take(), kPress);
	drag(1, 50, 50); // another finger
	drag(0, 105, 105);
	EXPECT_TRUE(take().empty());
	drag(0, 200, 200);
	EXPECT_EQ(take(), kRelease);
	touch(0, 200, 200, false);
	EXPECT_TRUE(take().empty());

	// A hidden button still reacts with passby; without it, new touches are ignored.
	b->hide();
	touch(3, 105, 105, true);
	EXPECT_EQ(take(), kPress);
	touch(3, 105, 105, false);
	EXPECT_EQ(take(), kRelease);
	b->set_passby_press(false);
	touch(3, 105, 105, true);
	EXPECT_TRUE(take().empty());
}

TEST_F(ScreenButtonTest, BitMaskHitsAndEdges) {
	TouchScreenButton *b = button();
	Ref<BitMap> mask = memnew(BitMap);
	mask->create(Vector2(4, 4));
	mask->set_bit_rect(Rect2(0, 0, 4, 4), true);
	mask->set_bit(Vector2(1, 1), false);
	b->set_bitmask(mask);
	b->set_scale(Vector2(10, 10)); // mask pixel (i, j) covers a 10x10 square

	struct Row {
		int x, y;
		bool hit;
	};
	const Row rows[] = {
		{ 101, 101, true }, // pixel (0, 0)
		{ 111, 111, false }, // local (1.1, 1.1) rounds to the cleared bit (1, 1)
		{ 116, 116, true }, // local 1.6 rounds to 2
		{ 136, 120, false }, // local x 3.6: rounds to 4, past the right edge
		{ 120, 136, false }, // the same at the bottom
		{ 134, 134, true }, // local 3.4 rounds to 3
		{ 140, 120, false }, // past the mask
	};
	ReportCapture reports;
	for (const Row &r : rows) {
		touch(0, r.x, r.y, true);
		EXPECT_EQ(b->is_pressed(), r.hit) << r.x << "," << r.y;
		touch(0, r.x, r.y, false);
	}
	EXPECT_TRUE(reports.empty()) << "an edge touch is an ordinary miss";

	// A zero-scale button has no inside, and reports nothing.
	b->set_scale(Vector2(0, 0));
	touch(0, 105, 105, true);
	EXPECT_FALSE(b->is_pressed());
	b->set_bitmask(Ref<BitMap>());
	touch(0, 105, 105, true);
	EXPECT_FALSE(b->is_pressed());
	EXPECT_TRUE(reports.empty());
	take();
}

TEST_F(ScreenButtonTest, NoTextureNoMaskIsNeverHit) {
	TouchScreenButton *b = button();
	b->set_texture(Ref<Texture>());
	EXPECT_EQ(b->get_item_rect(), Rect2(0, 0, 1, 1));
	touch(0, 100, 100, true);
	EXPECT_FALSE(b->is_pressed());
}

TEST_F(ScreenButtonTest, UndefinedActionGivesSignalsOnly) {
	TouchScreenButton *b = button();
	b->set_action("no_such_action");
	touch(0, 105, 105, true);
	touch(0, 105, 105, false);
	EXPECT_EQ(take(), (std::vector<std::string>{ "pressed(held)", "released(held)" }));
}

TEST_F(ScreenButtonTest, LeavingTheTreeWhilePressedReleasesTheAction) {
	struct Row {
		const char *action;
		std::vector<std::string> want;
	};
	const Row rows[] = {
		{ "fire", { "input_release:fire" } },
		{ "no_such_action", { "input_release:no_such_action" } },
	};
	for (const Row &r : rows) {
		TouchScreenButton *b = button();
		b->set_action(r.action);
		touch(0, 105, 105, true);
		take();
		root()->remove_child(b);
		EXPECT_EQ(take(), r.want) << r.action;
		EXPECT_TRUE(b->is_pressed()) << "the finger is kept";
		memdelete(b);
	}
}

TEST_F(ScreenButtonTest, TouchScreenOnlyModeFollowsTheHint) {
	for (bool has_touchscreen : { false, true }) {
		SCOPED_TRACE(has_touchscreen ? "touch screen" : "no touch screen");
		input->touchscreen = has_touchscreen;
		TouchScreenButton *b = memnew(TouchScreenButton);
		b->set_texture(SizedTexture::make(10, 10));
		b->set_visibility_mode(TouchScreenButton::VISIBILITY_TOUCHSCREEN_ONLY);
		b->set_pos(Point2(100, 100));
		root()->add_child(b);
		s->clear_calls();
		b->update();
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(calls_of("canvas_item_add_texture_rect").size(), has_touchscreen ? 1u : 0u);
		EXPECT_EQ(b->is_processing_input(), has_touchscreen);
		touch(0, 105, 105, true);
		EXPECT_EQ(b->is_pressed(), has_touchscreen);
		touch(0, 105, 105, false);
		root()->remove_child(b);
		memdelete(b);
	}
	input->touchscreen = false;
	take();
}
