/* The action map: actions and their events, the matching rule every query
 * shares, loading from the settings and the user-interface defaults. */
#include "core/input_map.h"

#include "core/globals.h"
#include "core/os/keyboard.h"

#include <cstring>

InputMap *InputMap::singleton = nullptr;
int InputMap::last_id = 1;

void InputMap::_bind_methods() {
	ObjectTypeDB::bind_method("has_action", &InputMap::has_action);
	ObjectTypeDB::bind_method("get_action_id", &InputMap::get_action_id);
	ObjectTypeDB::bind_method("get_action_from_id", &InputMap::get_action_from_id);
	ObjectTypeDB::bind_method("get_actions", &InputMap::_get_actions);
	ObjectTypeDB::bind_method("add_action", &InputMap::add_action);
	ObjectTypeDB::bind_method("erase_action", &InputMap::erase_action);
	ObjectTypeDB::bind_method("action_add_event", &InputMap::action_add_event);
	ObjectTypeDB::bind_method("action_has_event", &InputMap::action_has_event);
	ObjectTypeDB::bind_method("action_erase_event", &InputMap::action_erase_event);
	ObjectTypeDB::bind_method("get_action_list", &InputMap::_get_action_list);
	ObjectTypeDB::bind_method("event_is_action", &InputMap::event_is_action);
	ObjectTypeDB::bind_method("load_from_globals", &InputMap::load_from_globals);
}

bool InputMap::has_action(const StringName &p_action) const {
	return input_map.has(p_action);
}

int InputMap::get_action_id(const StringName &p_action) const {
	ERR_FAIL_COND_V(!input_map.has(p_action), -1);
	return input_map[p_action].id;
}

StringName InputMap::get_action_from_id(int p_id) const {
	ERR_FAIL_COND_V(!input_id_map.has(p_id), StringName());
	return input_id_map[p_id];
}

List<StringName> InputMap::get_actions() const {
	List<StringName> actions;
	for (const Map<StringName, Action>::Element *E = input_map.front(); E; E = E->next())
		actions.push_back(E->key());
	return actions;
}

Array InputMap::_get_actions() {
	Array ret;
	for (const Map<StringName, Action>::Element *E = input_map.front(); E; E = E->next())
		ret.push_back(String(E->key()));
	return ret;
}

void InputMap::add_action(const StringName &p_action) {
	ERR_FAIL_COND(input_map.has(p_action));
	Action &action = input_map[p_action];
	action.id = last_id;
	input_id_map[last_id] = p_action;
	last_id++;
}

void InputMap::erase_action(const StringName &p_action) {
	ERR_FAIL_COND(!input_map.has(p_action));
	input_id_map.erase(input_map[p_action].id);
	input_map.erase(p_action);
}

const List<InputEvent>::Element *InputMap::_find_event(const List<InputEvent> &p_list, const InputEvent &p_event, bool p_ignore_modifiers) {
	for (const List<InputEvent>::Element *E = p_list.front(); E; E = E->next()) {
		const InputEvent &e = E->get();
		if (e.type != p_event.type)
			continue;
		if (e.type == InputEvent::KEY) {
			if (e.key.scancode != p_event.key.scancode)
				continue;
			if (p_ignore_modifiers)
				return E;
			const InputModifierState &a = e.key.mod;
			const InputModifierState &b = p_event.key.mod;
			if (input_flag(a.shift) == input_flag(b.shift) && input_flag(a.alt) == input_flag(b.alt) && input_flag(a.control) == input_flag(b.control) && input_flag(a.meta) == input_flag(b.meta))
				return E;
			continue;
		}
		if (e.device != p_event.device)
			continue;
		switch (e.type) {
			case InputEvent::JOYSTICK_MOTION:
				if (e.joy_motion.axis == p_event.joy_motion.axis && (e.joy_motion.axis_value < 0) == (p_event.joy_motion.axis_value < 0))
					return E;
				break;
			case InputEvent::JOYSTICK_BUTTON:
				if (e.joy_button.button_index == p_event.joy_button.button_index)
					return E;
				break;
			case InputEvent::MOUSE_BUTTON:
				if (e.mouse_button.button_index == p_event.mouse_button.button_index)
					return E;
				break;
			default:
				break; // the other kinds never match
		}
	}
	return nullptr;
}

void InputMap::action_add_event(const StringName &p_action, const InputEvent &p_event) {
	ERR_FAIL_COND(p_event.type==InputEvent::ACTION);
	ERR_FAIL_COND(!input_map.has(p_action));
	Action &action = input_map[p_action];
	if (_find_event(action.events, p_event))
		return; // an equivalent event is bound already
	action.events.push_back(p_event);
}

bool InputMap::action_has_event(const StringName &p_action, const InputEvent &p_event) {
	ERR_FAIL_COND_V(!input_map.has(p_action), false);
	return _find_event(input_map[p_action].events, p_event) != nullptr;
}

void InputMap::action_erase_event(const StringName &p_action, const InputEvent &p_event) {
	ERR_FAIL_COND(!input_map.has(p_action));
	List<InputEvent> &events = input_map[p_action].events;
	const List<InputEvent>::Element *E = _find_event(events, p_event);
	if (E)
		events.erase(E);
}

const List<InputEvent> *InputMap::get_action_list(const StringName &p_action) {
	const Map<StringName, Action>::Element *E = input_map.find(p_action);
	if (!E)
		return nullptr;
	return &E->get().events;
}

Array InputMap::_get_action_list(const StringName &p_action) {
	Array ret;
	const List<InputEvent> *events = get_action_list(p_action);
	if (!events)
		return ret;
	for (const List<InputEvent>::Element *E = events->front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

bool InputMap::event_is_action(const InputEvent &p_event, const StringName &p_action) const {
	const Map<StringName, Action>::Element *E = input_map.find(p_action);
	ERR_FAIL_COND_V(!E, false);
	return event_matches_action(p_event, p_event.is_pressed(), E->get());
}

void InputMap::load_from_globals() {
	// Only the actions go: the ids already handed out keep their names.
	input_map.clear();

	Globals *globals = Globals::get_singleton();
	ERR_FAIL_NULL(globals);
	List<PropertyInfo> plist;
	globals->get_property_list(&plist);

	for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		const String &key = E->get().name;
		if (!key.begins_with("input/"))
			continue;
		StringName name = key.substr(key.find("/") + 1, key.length());
		add_action(name);

		Array events = globals->get(key);
		for (int i = 0; i < events.size(); i++) {
			InputEvent ev = events[i];
			if (ev.type == InputEvent::NONE)
				continue;
			action_add_event(name, ev);
		}
	}
}

void InputMap::load_default() {
	struct DefaultKey {
		const char *action;
		uint32_t scancode;
		bool shift;
	};
	static const DefaultKey defaults[] = {
		{ "ui_accept", KEY_RETURN, false },
		{ "ui_accept", KEY_ENTER, false },
		{ "ui_accept", KEY_SPACE, false },
		{ "ui_select", KEY_SPACE, false },
		{ "ui_cancel", KEY_ESCAPE, false },
		{ "ui_focus_next", KEY_TAB, false },
		{ "ui_focus_prev", KEY_TAB, true },
		{ "ui_left", KEY_LEFT, false },
		{ "ui_right", KEY_RIGHT, false },
		{ "ui_up", KEY_UP, false },
		{ "ui_down", KEY_DOWN, false },
		{ "ui_page_up", KEY_PAGEUP, false },
		{ "ui_page_down", KEY_PAGEDOWN, false },
	};

	const char *previous = nullptr;
	for (const DefaultKey &d : defaults) {
		StringName action = d.action;
		if (!previous || strcmp(d.action, previous) != 0)
			add_action(action);
		previous = d.action;

		InputEvent key;
		key.type = InputEvent::KEY;
		key.key.scancode = d.scancode;
		key.key.mod.shift = d.shift;
		action_add_event(action, key);
	}
}

InputMap::InputMap() {
	ERR_FAIL_COND(singleton);
	singleton = this;
}

InputMap::~InputMap() {
	if (singleton == this)
		singleton = nullptr;
}
