/* InputMap: the project's named input actions and the events bound to each,
 * one instance for the program. Actions are listed in the order of their
 * interned names' identity. Ids come from one counter for the whole process
 * and are never reused, so an id found in an ACTION event still names the
 * action it was made for after that action is erased or the map reloaded.
 * Used from the main thread only; no lock. */
#ifndef INPUT_MAP_H
#define INPUT_MAP_H

#include "core/list.h"
#include "core/map.h"
#include "core/object.h"
#include "core/os/input_event.h"

class InputMap : public Object {
	OBJ_TYPE(InputMap, Object);

public:
	struct Action {
		int id = 0;
		List<InputEvent> events;
	};

private:
	static InputMap *singleton;
	static int last_id;

	Map<StringName, Action> input_map;
	Map<int, StringName> input_id_map;

	/* The first bound event that p_event stands for: the same kind; a key by
	 * its scancode on any device (modifiers too unless p_ignore_modifiers);
	 * the other kinds on the same device only, joystick axes by their sign
	 * side (0 counting as positive), buttons by index. */
	static const List<InputEvent>::Element *_find_event(const List<InputEvent> &p_list, const InputEvent &p_event, bool p_ignore_modifiers = false);

	Array _get_actions();
	Array _get_action_list(const StringName &p_action);

protected:
	static void _bind_methods();

public:
	static InputMap *get_singleton() { return singleton; }

	bool has_action(const StringName &p_action) const;
	int get_action_id(const StringName &p_action) const;
	StringName get_action_from_id(int p_id) const;
	List<StringName> get_actions() const;
	void add_action(const StringName &p_action);
	void erase_action(const StringName &p_action);

	void action_add_event(const StringName &p_action, const InputEvent &p_event);
	bool action_has_event(const StringName &p_action, const InputEvent &p_event);
	void action_erase_event(const StringName &p_action, const InputEvent &p_event);

	/* Null for an action the map does not have. */
	const List<InputEvent> *get_action_list(const StringName &p_action);
	bool event_is_action(const InputEvent &p_event, const StringName &p_action) const;
	/* Whether p_event, whose is_pressed() is p_pressed, is one of p_action's
	 * events: an ACTION event by id, any other by matching (a release whatever
	 * modifiers are held). The walks over every action ask it once. */
	static _FORCE_INLINE_ bool event_matches_action(const InputEvent &p_event, bool p_pressed, const Action &p_action) {
		if (p_event.type == InputEvent::ACTION)
			return p_event.action.action == p_action.id;
		// A press carries exactly the bound modifiers; a release matches
		// whatever modifiers are held by then.
		return _find_event(p_action.events, p_event, !p_pressed) != nullptr;
	}

	const Map<StringName, Action> &get_action_map() const { return input_map; }

	/* The actions of the settings named "input/" followed by the action name,
	 * each an array of events, in the settings' listing order. */
	void load_from_globals();
	/* The user-interface actions "ui_accept" to "ui_page_down". */
	void load_default();

	InputMap();
	~InputMap();
};

#endif // INPUT_MAP_H
