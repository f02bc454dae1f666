// The action map: ids that are never reused, the matching rule (keys on any
// device, modifiers only for presses, axes by sign side), the reports of
// unknown actions, loading from the settings and the script interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/input_map.h"
#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

// Feeds hand-made events to an InputMap and checks which actions they match, how bindings are
// stored and which reports come back. The small builders fill in the fields a test cares about and
// leave the rest as the InputEvent constructor set them. Tests on the fixture get a new map, but
// the counter behind the action ids belongs to the process, so they compare ids with one another
// and not with fixed numbers. Captures are cleared or made anew where earlier reports would blur a
// later check.
InputEvent key(uint32_t p_scancode, bool p_pressed, bool p_shift = false, int p_device = 0) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.device = p_device;
	ev.key.scancode = p_scancode;
	ev.key.pressed = p_pressed;
	ev.key.mod.shift = p_shift;
	return ev;
}

InputEvent joy_button(int p_device, int p_index, bool p_pressed = true) {
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_BUTTON;
	ev.device = p_device;
	ev.joy_button.button_index = p_index;
	ev.joy_button.pressed = p_pressed;
	return ev;
}

// Both bindings and incoming events are made here. The sign of the value picks the side of the
// axis and its size does not matter: a binding made with -1 is matched by -0.2.
InputEvent joy_axis(int p_device, int p_axis, float p_value) {
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_MOTION;
	ev.device = p_device;
	ev.joy_motion.axis = p_axis;
	ev.joy_motion.axis_value = p_value;
	return ev;
}

InputEvent mouse_button(int p_device, int p_index, bool p_pressed) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.device = p_device;
	ev.mouse_button.button_index = p_index;
	ev.mouse_button.pressed = p_pressed;
	ev.mouse_button.x = 40; // position, mask and modifiers never count
	ev.mouse_button.button_mask = 3;
	ev.mouse_button.mod.control = true;
	return ev;
}

// Keeps the order of the list, since the caller checks that order as well as the names.
std::vector<std::string> names(const List<StringName> &p_list) {
	std::vector<std::string> out;
	for (const List<StringName>::Element *E = p_list.front(); E; E = E->next())
		out.push_back(String(E->get()).utf8().get_data());
	return out;
}

/* A map of its own for each test. */
class InputMapTest : public testing::Test {
protected:
	// Owned by the fixture. It must be deleted after the test, because a second map made while one
	// is alive raises a report and does not become the singleton.
	InputMap *map = nullptr;
	void SetUp() override { map = memnew(InputMap); }
	void TearDown() override { memdelete(map); }
};

} // namespace

TEST(InputMap, DefaultsTakeTheFirstIds) {
	// A map filled earlier in the same process would already have moved the id counter on, so the
	// fixed numbers 1 to 11 hold only in a process that has just started.
	EXPECT_IN_FRESH_PROCESS({
		InputMap *map = memnew(InputMap);
		map->load_default();
		const char *const actions[] = { "ui_accept", "ui_select", "ui_cancel", "ui_focus_next", "ui_focus_prev", "ui_left", "ui_right", "ui_up", "ui_down", "ui_page_up", "ui_page_down" };
		for (int i = 0; i < 11; i++) {
			// Ids start at 1 in table order, so ui_accept at index 0 gets 1 and ui_page_down at
			// index 10 gets 11. The next check goes the other way, from id to name.
			EXPECT_EQ(map->get_action_id(actions[i]), i + 1) << actions[i];
			EXPECT_EQ(map->get_action_from_id(i + 1), StringName(actions[i]));
		}
		memdelete(map);
	});
}

TEST_F(InputMapTest, DefaultBindings) {
	map->load_default();
	struct Row {
		const char *action;
		// In stored order, with pressed false as the map keeps them. The bytes are compared below,
		// so a binding stored as pressed would fail here even though it matched the same keys.
		std::vector<InputEvent> events;
	} rows[] = {
		{ "ui_accept", { key(KEY_RETURN, false), key(KEY_ENTER, false), key(KEY_SPACE, false) } },
		{ "ui_select", { key(KEY_SPACE, false) } },
		{ "ui_cancel", { key(KEY_ESCAPE, false) } },
		{ "ui_focus_next", { key(KEY_TAB, false) } },
		{ "ui_focus_prev", { key(KEY_TAB, false, true) } },
		{ "ui_left", { key(KEY_LEFT, false) } },
		{ "ui_right", { key(KEY_RIGHT, false) } },
		{ "ui_up", { key(KEY_UP, false) } },
		{ "ui_down", { key(KEY_DOWN, false) } },
		{ "ui_page_up", { key(KEY_PAGEUP, false) } },
		{ "ui_page_down", { key(KEY_PAGEDOWN, false) } },
	};
	int previous = 0;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.action);
		const List<InputEvent> *events = map->get_action_list(row.action);
		ASSERT_NE(events, nullptr);
		// Has to stop the test on a mismatch: the loop below uses the position in the map's list
		// as an index into the row's events.
		ASSERT_EQ(events->size(), (int)row.events.size());
		int i = 0;
		for (const List<InputEvent>::Element *E = events->front(); E; E = E->next(), i++) {
			const unsigned char *a = reinterpret_cast<const unsigned char *>(&E->get());
			const unsigned char *b = reinterpret_cast<const unsigned char *>(&row.events[i]);
			EXPECT_EQ(memcmp(a, b, sizeof(InputEvent)), 0) << i; // every other field zero
		}
		int id = map->get_action_id(row.action);
		// Zero marks the first row, which has no predecessor; it cannot be mistaken for a real id,
		// as those start at 1.
		if (previous) { // the counter is the process's: only the steps are known here
			EXPECT_EQ(id, previous + 1); // one counter, in table order
		}
		previous = id;
	}
	// The rows prove that the listed actions exist; the count proves that there are no others.
	EXPECT_EQ(map->get_actions().size(), 11);
}

TEST_F(InputMapTest, MatchingRules) {
	map->load_default();
	map->add_action("jump");
	map->action_add_event("jump", joy_button(0, 3));
	map->add_action("left");
	// "left" and "right" share device and axis and differ just in sign, so only the side rule can
	// tell them apart. A value of 0 belongs to the positive side and therefore matches "right".
	map->action_add_event("left", joy_axis(0, 0, -1));
	map->add_action("right");
	map->action_add_event("right", joy_axis(0, 0, 1));
	map->add_action("click");
	map->action_add_event("click", mouse_button(1, BUTTON_LEFT, true));

	InputEvent plain_tab = key(KEY_TAB, true);
	InputEvent shift_tab = key(KEY_TAB, true, true);
	// The tab rows show why modifiers are left out for releases: ui_focus_prev is bound to
	// shift+tab, and if shift is let go first, the tab release arrives without it and must still
	// match the action.
	struct Row {
		const char *what;
		InputEvent ev;
		const char *action;
		bool is;
	} rows[] = {
		{ "tab without shift", plain_tab, "ui_focus_prev", false },
		{ "shift+tab", shift_tab, "ui_focus_prev", true },
		{ "tab released", key(KEY_TAB, false), "ui_focus_prev", true },
		{ "shift+tab released", key(KEY_TAB, false, true), "ui_focus_prev", true },
		{ "shift+tab is not plain tab", shift_tab, "ui_focus_next", false },
		{ "plain tab", plain_tab, "ui_focus_next", true },
		{ "key on another device", key(KEY_ESCAPE, true, false, 5), "ui_cancel", true },
		{ "button, same device", joy_button(0, 3), "jump", true },
		{ "button released", joy_button(0, 3, false), "jump", true },
		{ "button, other device", joy_button(1, 3), "jump", false },
		{ "other button", joy_button(0, 4), "jump", false },
		{ "axis, same side", joy_axis(0, 0, -0.2f), "left", true },
		{ "axis at 0 is positive", joy_axis(0, 0, 0), "left", false },
		{ "axis, other side", joy_axis(0, 0, 0.7f), "left", false },
		{ "axis 0 for the positive side", joy_axis(0, 0, 0), "right", true },
		{ "other axis", joy_axis(0, 1, -1), "left", false },
		{ "axis, other device", joy_axis(2, 0, -1), "left", false },
		{ "mouse button, other fields", mouse_button(1, BUTTON_LEFT, false), "click", true },
		{ "mouse button, other device", mouse_button(0, BUTTON_LEFT, true), "click", false },
	};
	ReportCapture capture;
	for (const Row &row : rows)
		EXPECT_EQ(map->event_is_action(row.ev, row.action), row.is) << row.what;

	// An ACTION event by id alone.
	InputEvent action;
	// Such an event carries the id of an action and no key or button, so it matches the action
	// with that id whatever events are bound to it.
	action.type = InputEvent::ACTION;
	action.action.action = map->get_action_id("jump");
	EXPECT_TRUE(map->event_is_action(action, "jump"));
	EXPECT_FALSE(map->event_is_action(action, "left"));
	EXPECT_TRUE(capture.empty());

	// Asking about an unknown action is answered with false and also reported, unlike an ordinary
	// mismatch, which is silent.
	EXPECT_FALSE(map->event_is_action(plain_tab, "missing"));
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !E ' is true. returned: false" }));
}

TEST_F(InputMapTest, IdsAreNeverReused) {
	ReportCapture capture;
	map->add_action("fire");
	// The binding is there to expose a second add that replaced the action: the list would then be
	// empty instead of holding one event.
	map->action_add_event("fire", key(KEY_F, true));
	int first = map->get_action_id("fire");
	map->add_action("fire"); // refused: keeps its id and events
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' input_map.has(p_action) ' is true." }));
	EXPECT_EQ(map->get_action_id("fire"), first);
	EXPECT_EQ(map->get_action_list("fire")->size(), 1);

	// Drops the report of the refused add, so that the empty check below speaks for the erase and
	// the new add alone.
	capture.clear();
	map->erase_action("fire");
	EXPECT_FALSE(map->has_action("fire"));
	EXPECT_EQ(map->get_action_list("fire"), nullptr); // no report
	map->add_action("fire");
	// Erasing does not hand the number back to the counter, so an id kept from before can never
	// point at the new action of the same name.
	EXPECT_GT(map->get_action_id("fire"), first);
	EXPECT_TRUE(capture.empty());

	// The new "fire" has another id, and erasing removed the old entry, so the old id gives an
	// empty name and a report.
	EXPECT_EQ(map->get_action_from_id(first), StringName());
	map->erase_action("nothing");
	EXPECT_EQ(map->get_action_id("nothing"), -1);
	// Three reports in the order of the three calls above: the stale id, the erase of an unknown
	// action and the id query for it.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({
	                                   "Condition ' !input_id_map.has(p_id) ' is true. returned: StringName()",
	                                   "Condition ' !input_map.has(p_action) ' is true.",
	                                   "Condition ' !input_map.has(p_action) ' is true. returned: -1",
	                           }));
}

TEST_F(InputMapTest, EventsAddHasErase) {
	ReportCapture capture;
	map->add_action("a");
	map->action_add_event("a", key(KEY_A, true));
	map->action_add_event("a", key(KEY_A, false)); // pressed does not count: stored once
	map->action_add_event("a", key(KEY_A, true, true)); // other modifiers: a second binding
	EXPECT_EQ(map->get_action_list("a")->size(), 2);
	// Looks up by the matching rule and not by equality: a release from device 9 finds the binding
	// made from a press on device 0.
	EXPECT_TRUE(map->action_has_event("a", key(KEY_A, false, false, 9)));
	EXPECT_FALSE(map->action_has_event("a", key(KEY_B, true)));

	// The never-matching kinds are stored every time.
	InputEvent drag;
	drag.type = InputEvent::SCREEN_DRAG;
	map->action_add_event("a", drag);
	map->action_add_event("a", drag);
	EXPECT_EQ(map->get_action_list("a")->size(), 4);
	// A drag does not match even an identical drag. That is why the check for duplicates let both
	// in, taking the count from 2 to 4, and why neither is found here.
	EXPECT_FALSE(map->action_has_event("a", drag));

	map->action_erase_event("a", key(KEY_A, true, true));
	EXPECT_EQ(map->get_action_list("a")->size(), 3);
	// Plain A is still bound, but for a press the modifiers have to agree, so it does not answer
	// for shift+A.
	EXPECT_FALSE(map->action_has_event("a", key(KEY_A, true, true)));
	map->action_erase_event("a", key(KEY_Z, true)); // nothing found: no report
	EXPECT_TRUE(capture.empty());

	// An action cannot be bound to another action's event. The three calls after it name an action
	// that was not added, and the add does not create it.
	InputEvent action;
	action.type = InputEvent::ACTION;
	map->action_add_event("a", action);
	map->action_add_event("b", key(KEY_A, true));
	EXPECT_FALSE(map->action_has_event("b", key(KEY_A, true)));
	map->action_erase_event("b", key(KEY_A, true));
	EXPECT_EQ(capture.texts(), std::vector<std::string>({
	                                   "Condition ' p_event.type==InputEvent::ACTION ' is true.",
	                                   "Condition ' !input_map.has(p_action) ' is true.",
	                                   "Condition ' !input_map.has(p_action) ' is true. returned: false",
	                                   "Condition ' !input_map.has(p_action) ' is true.",
	                           }));
	// One A binding and two drags, as before: the refused ACTION event was not stored.
	EXPECT_EQ(map->get_action_list("a")->size(), 3);
}

// The order is that of the names' addresses and not of their letters, so it can differ from run to
// run and the expected list has to be worked out here.
TEST_F(InputMapTest, ListedInNameIdentityOrder) {
	const char *const added[] = { "zeta", "alpha", "mid", "beta" };
	// Holds on to the names, so that the pointers sorted below belong to names that are still in
	// use.
	std::vector<StringName> keep;
	for (const char *name : added) {
		keep.push_back(name);
		map->add_action(name);
	}
	// The pointer comes first in the pair and decides the sort; the text is carried along for the
	// comparison.
	std::vector<std::pair<const void *, std::string>> by_identity;
	for (const StringName &n : keep)
		by_identity.push_back({ (const void *)n, String(n).utf8().get_data() });
	std::sort(by_identity.begin(), by_identity.end());
	std::vector<std::string> expected;
	for (const auto &p : by_identity)
		expected.push_back(p.second);
	EXPECT_EQ(names(map->get_actions()), expected);
}

TEST_F(InputMapTest, LoadFromGlobals) {
	Globals globals;
	map->load_default();
	// Taken before loading, to show below that loading gives the action a new id even though it
	// already existed.
	const int cancel = map->get_action_id("ui_cancel");

	Array jump;
	// Of the four entries two are kept: the first space key and the joystick button. The string is
	// skipped and the second space key differs only in pressed, which does not make a new binding.
	jump.push_back(key(KEY_SPACE, true));
	jump.push_back(String("not an event")); // a NONE event: skipped
	jump.push_back(joy_button(0, 0));
	jump.push_back(key(KEY_SPACE, false)); // the same key again
	globals.set("input/jump", jump);
	globals.set("input/empty", Array());
	globals.set("input/scalar", 5); // converts to an empty array
	globals.set("input/deep/name", Array()); // everything after the first "/"
	globals.set("other/setting", jump);

	ReportCapture capture;
	map->load_from_globals();
	EXPECT_TRUE(capture.empty());

	// The settings' own user-interface actions come back with fresh ids, with
	// their joystick buttons; the old ids still name their old actions.
	EXPECT_TRUE(map->has_action("ui_cancel"));
	EXPECT_GT(map->get_action_id("ui_cancel"), cancel);
	EXPECT_EQ(map->get_action_list("ui_cancel")->size(), 2);
	EXPECT_TRUE(map->event_is_action(joy_button(0, 1), "ui_cancel"));
	EXPECT_EQ(map->get_action_from_id(cancel), StringName("ui_cancel"));

	EXPECT_TRUE(map->has_action("jump"));
	EXPECT_TRUE(map->has_action("empty"));
	EXPECT_TRUE(map->has_action("scalar"));
	EXPECT_TRUE(map->has_action("deep/name"));
	EXPECT_FALSE(map->has_action("setting"));
	// The eleven user-interface actions plus jump, empty, scalar and deep/name. "other/setting"
	// lies outside "input/" and adds nothing, though it holds the same events as jump.
	EXPECT_EQ(map->get_actions().size(), 11 + 4);
	EXPECT_EQ(map->get_action_list("jump")->size(), 2);
	EXPECT_EQ(map->get_action_list("empty")->size(), 0);
	EXPECT_EQ(map->get_action_list("scalar")->size(), 0);
	EXPECT_TRUE(capture.empty());

	// Settings that are gone leave no action behind.
	globals.clear("input/jump");
	// Loading replaces the whole set of actions and does not merge into it, so an action missing
	// from the settings disappears.
	map->load_from_globals();
	EXPECT_FALSE(map->has_action("jump"));
	EXPECT_TRUE(capture.empty());
}

TEST_F(InputMapTest, ScriptInterface) {
	const char *const bound[] = { "has_action", "get_action_id", "get_action_from_id", "get_actions", "add_action", "erase_action", "action_add_event", "action_has_event", "action_erase_event", "get_action_list", "event_is_action", "load_from_globals" };
	for (const char *method : bound)
		EXPECT_NE(ObjectTypeDB::get_method("InputMap", method), nullptr) << method;
	// load_default can be called from C++, as the tests above do, but must not be reachable by
	// name from scripts.
	EXPECT_EQ(ObjectTypeDB::get_method("InputMap", "load_default"), nullptr);
	EXPECT_EQ(ObjectTypeDB::get_method("InputMap", "get_action_map"), nullptr);

	map->call("add_action", "walk");
	map->call("action_add_event", "walk", key(KEY_W, true));
	Array actions = map->call("get_actions");
	ASSERT_EQ(actions.size(), 1);
	// Scripts get the action names as plain strings in an Array, not as a List of StringName.
	EXPECT_EQ(actions[0].get_type(), Variant::STRING);
	EXPECT_EQ(String(actions[0]), "walk");
	Array events = map->call("get_action_list", "walk");
	ASSERT_EQ(events.size(), 1);
	EXPECT_TRUE(InputEvent(events[0]) == key(KEY_W, true));
	// For an unknown action the C++ call returns a null pointer; the script call turns that into
	// an empty array.
	Array none = map->call("get_action_list", "missing");
	EXPECT_EQ(none.size(), 0);
	EXPECT_TRUE(bool(map->call("event_is_action", key(KEY_W, false), "walk")));
}

TEST(InputMap, OneSingleton) {
	InputMap *first = memnew(InputMap);
	ReportCapture capture;
	InputMap *second = memnew(InputMap);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' singleton ' is true." }));
	EXPECT_EQ(InputMap::get_singleton(), first);
	// The second map goes first, while the first is still alive: deleting a map that never became
	// the singleton must leave the pointer alone. Only deleting the first one clears it.
	memdelete(second);
	EXPECT_EQ(InputMap::get_singleton(), first);
	memdelete(first);
	EXPECT_EQ(InputMap::get_singleton(), nullptr);
}
