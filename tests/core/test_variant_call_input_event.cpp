// The built-in methods of InputEvent values called by name against the user
// interface actions of an input map: the pressed and echo queries of every
// kind, the action queries with their modifier and echo rules, unknown
// actions, and set_as_action changing the called value and no copy of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input_map.h"
#include "core/os/keyboard.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {
InputEvent key(uint32_t p_scancode, bool p_pressed, bool p_echo = false, bool p_shift = false) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.device = 2;
	ev.key.scancode = p_scancode;
	ev.key.pressed = p_pressed;
	ev.key.echo = p_echo;
	ev.key.mod.shift = p_shift;
	return ev;
}

InputEvent of_type(InputEvent::Type p_type) {
	InputEvent ev;
	ev.type = p_type;
	return ev;
}

Variant call_on(Variant &p_self, const char *p_method, const std::vector<Variant> &p_args, Variant::CallError &r_error) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	Variant ret = "untouched";
	p_self.call_ptr(p_method, ptrs.data(), (int)ptrs.size(), &ret, r_error);
	return ret;
}

const std::string unknown_action = "Condition ' !E ' is true. returned: false";

class InputEventMethods : public ::testing::Test {
protected:
	InputMap *map = nullptr;
	void SetUp() override {
		map = memnew(InputMap);
		map->load_default();
	}
	void TearDown() override { memdelete(map); }
};
} // namespace

TEST_F(InputEventMethods, QueryRows) {
	InputEvent motion = of_type(InputEvent::JOYSTICK_MOTION);
	motion.joy_motion.axis_value = -0.75f;
	InputEvent still = motion;
	still.joy_motion.axis_value = 0.5f;
	InputEvent mouse = of_type(InputEvent::MOUSE_BUTTON);
	mouse.mouse_button.pressed = true;
	InputEvent touch = of_type(InputEvent::SCREEN_TOUCH);
	touch.screen_touch.pressed = true;
	InputEvent cancel = of_type(InputEvent::ACTION);
	cancel.action.action = map->get_action_id("ui_cancel");
	cancel.action.pressed = true;

	const struct {
		InputEvent event;
		const char *method;
		std::vector<Variant> args;
		bool result;
		std::vector<std::string> reports = {};
	} rows[] = {
		{ key(KEY_RETURN, true), "is_pressed", {}, true },
		{ key(KEY_RETURN, false), "is_pressed", {}, false },
		{ key(KEY_RETURN, true, true), "is_echo", {}, true },
		{ key(KEY_RETURN, true), "is_echo", {}, false },
		{ mouse, "is_pressed", {}, true },
		{ mouse, "is_echo", {}, false }, // only a key repeats
		{ touch, "is_pressed", {}, true },
		{ motion, "is_pressed", {}, true }, // an axis past half way, either side
		{ still, "is_pressed", {}, false },
		{ of_type(InputEvent::NONE), "is_pressed", {}, false },
		{ of_type(InputEvent::MOUSE_MOTION), "is_pressed", {}, false },
		{ cancel, "is_pressed", {}, true },

		{ key(KEY_RETURN, true), "is_action", { "ui_accept" }, true },
		{ key(KEY_SPACE, true), "is_action", { "ui_select" }, true }, // one key, two actions
		{ key(KEY_RETURN, true), "is_action", { "ui_cancel" }, false },
		{ key(KEY_RETURN, true), "is_action", { "no_such_action" }, false, { unknown_action } },
		{ key(KEY_RETURN, true), "is_action", { 7 }, false, { unknown_action } }, // the name "7"
		// Presses match their modifiers, releases whatever is held.
		{ key(KEY_TAB, true, false, true), "is_action", { "ui_focus_prev" }, true },
		{ key(KEY_TAB, true, false, true), "is_action", { "ui_focus_next" }, false },
		{ key(KEY_TAB, false, false, true), "is_action", { "ui_focus_next" }, true },
		{ cancel, "is_action", { "ui_cancel" }, true }, // an action event by its id
		{ cancel, "is_action", { "ui_accept" }, false },
		{ of_type(InputEvent::NONE), "is_action", { "ui_accept" }, false },

		{ key(KEY_RETURN, true), "is_action_pressed", { "ui_accept" }, true },
		{ key(KEY_RETURN, true, true), "is_action_pressed", { "ui_accept" }, false }, // a repeat is no fresh press
		{ key(KEY_RETURN, false), "is_action_pressed", { "ui_accept" }, false },
		{ key(KEY_ESCAPE, true), "is_action_pressed", { "ui_accept" }, false },
		{ cancel, "is_action_pressed", { "ui_cancel" }, true },
		{ key(KEY_RETURN, true), "is_action_pressed", { "no_such_action" }, false, { unknown_action } },

		{ key(KEY_RETURN, false), "is_action_released", { "ui_accept" }, true },
		{ key(KEY_RETURN, true), "is_action_released", { "ui_accept" }, false },
		{ key(KEY_ESCAPE, false), "is_action_released", { "ui_accept" }, false },
		{ key(KEY_RETURN, false), "is_action_released", { "no_such_action" }, false, { unknown_action } },
	};
	for (const auto &row : rows) {
		Variant self = row.event;
		SCOPED_TRACE(std::string(row.method) + " on " + text(self) + (row.args.empty() ? "" : " with " + text(row.args[0])));
		Variant::CallError err;
		ReportCapture capture;
		Variant got = call_on(self, row.method, row.args, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(got.get_type(), Variant::BOOL);
		EXPECT_EQ(bool(got), row.result);
		EXPECT_TRUE(self.operator InputEvent() == row.event); // the queries change nothing
		EXPECT_EQ(capture.texts(), row.reports);
	}
}

TEST_F(InputEventMethods, SetAsActionChangesTheValueItself) {
	InputEvent ev = key(KEY_RETURN, false);
	ev.ID = 41;
	Variant self = ev;
	Variant copy = self;

	Variant::CallError err;
	ReportCapture capture;
	Variant got = call_on(self, "set_as_action", { "ui_cancel", 1 }, err); // the flag converted
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(got.get_type(), Variant::NIL);
	EXPECT_TRUE(capture.empty());

	InputEvent after = self;
	EXPECT_EQ(after.type, InputEvent::ACTION);
	EXPECT_EQ(after.action.action, map->get_action_id("ui_cancel"));
	EXPECT_TRUE(after.action.pressed);
	EXPECT_EQ(after.ID, 41u); // id and device stay
	EXPECT_EQ(after.device, 2);
	EXPECT_TRUE(bool(call_on(self, "is_pressed", {}, err)));
	EXPECT_TRUE(bool(call_on(self, "is_action_pressed", { "ui_cancel" }, err)));
	EXPECT_FALSE(bool(call_on(self, "is_action", { "ui_accept" }, err)));

	// A value copied before the call holds its own event.
	EXPECT_TRUE(copy.operator InputEvent() == ev);
	EXPECT_FALSE(bool(call_on(copy, "is_action", { "ui_cancel" }, err)));

	call_on(self, "set_as_action", { "ui_cancel", false }, err);
	EXPECT_FALSE(bool(call_on(self, "is_pressed", {}, err)));
	EXPECT_TRUE(bool(call_on(self, "is_action_released", { "ui_cancel" }, err)));
	EXPECT_TRUE(capture.empty());

	// An action the map lacks: the map reports, the event takes id -1.
	call_on(self, "set_as_action", { "no_such_action", true }, err);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !input_map.has(p_action) ' is true. returned: -1" }));
	after = self;
	EXPECT_EQ(after.type, InputEvent::ACTION);
	EXPECT_EQ(after.action.action, -1);
	EXPECT_TRUE(after.action.pressed);
}

// With no input map the action queries report and answer false.
TEST(InputEventMethodsWithoutMap, ActionQueriesReport) {
	ASSERT_EQ(InputMap::get_singleton(), nullptr);
	Variant self = key(KEY_RETURN, true);
	Variant::CallError err;
	ReportCapture capture;
	EXPECT_FALSE(bool(call_on(self, "is_action", { "ui_accept" }, err)));
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_TRUE(bool(call_on(self, "is_pressed", {}, err)));
}
