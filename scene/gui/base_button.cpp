/* BaseButton press logic. Each step of a click reads `pressed` afresh, so a
 * handler that changes the state (a ButtonGroup does) is seen by the later
 * steps; and a handler may free the button, after which no step runs. */
#include "scene/gui/base_button.h"

#include "core/input_map.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/gui/button_group.h"
#include "scene/main/viewport.h"

namespace {

/* The names every click sends, made once. */
struct ButtonNames {
	// pressed and toggled serve twice, as signals and as the script methods that BaseButton's own
	// pressed() and toggled() call. The two underscored names are script methods only, and
	// ui_accept is an input action.
	StringName pressed = "pressed";
	StringName released = "released";
	StringName button_up = "button_up";
	StringName button_down = "button_down";
	StringName toggled = "toggled";
	StringName _pressed = "_pressed";
	StringName _toggled = "_toggled";
	StringName ui_accept = "ui_accept";
};

const ButtonNames &names() {
	// Built at the first call rather than during static initialization, so no name is made before
	// something asks for one.
	static const ButtonNames n;
	return n;
}

/* Whether the object with that id is still this one. */
inline bool survived(const Object *p_self, uint32_t p_id) {
	// p_self may already be dangling, so it is only compared and never dereferenced. The id must
	// be taken before the first handler runs, since reading it afterwards would touch freed
	// memory.
	return ObjectDB::get_instance(p_id) == p_self;
}

/* Calls the script's method when it has one; a missing one is no error. */
void script_call(Object *p_self, const StringName &p_method, const Variant *p_arg = nullptr) {
	ScriptInstance *si = p_self->get_script_instance();
	if (!si)
		return;
	// Without an argument the array holds a null pointer, and the count of 0 passed below keeps it
	// from being read.
	const Variant *args[1] = { p_arg };
	Variant::CallError err;
	// err is not looked at, which is what lets a script without the method pass silently.
	si->call(p_method, args, p_arg ? 1 : 0, err);
}

} // namespace

void BaseButton::pressed() {
	script_call(this, names().pressed);
}

void BaseButton::toggled(bool p_pressed) {
	// Passed by address, so it has to be a local that lives until the call returns.
	const Variant arg = p_pressed;
	script_call(this, names().toggled, &arg);
}

void BaseButton::_input_event(InputEvent p_event) {
	if (status.disabled)
		return;
	switch (p_event.type) {
		case InputEvent::KEY:
		case InputEvent::JOYSTICK_BUTTON:
		case InputEvent::ACTION: _accept_input(p_event); break;
		case InputEvent::MOUSE_MOTION: {
			// Pointer movement matters only to a mouse press. With an accept key held,
			// pointer_inside was set to true by the key and must not follow the mouse.
			if (!status.press_in_progress || status.accept_hold_count != 0)
				return;
			const bool inside = has_point(Vector2(p_event.mouse_motion.x, p_event.mouse_motion.y));
			// Redraws only when the pointer crosses the edge, not at every motion.
			if (inside != status.pointer_inside) {
				status.pointer_inside = inside;
				update();
			}
		} break;
		case InputEvent::MOUSE_BUTTON: _mouse_button_input(p_event); break;
		default: break;
	}
}

/* One step of a click; the rest is dropped once a handler freed the button. */
#define BB_STEP(m_call)          \
	do {                         \
		m_call;                  \
		if (!survived(this, id)) \
			return;              \
	} while (0)

void BaseButton::_accept_input(const InputEvent &p_event) {
	const ButtonNames &n = names();
	// A press in progress with a hold count of 0 belongs to the mouse, and accept input keeps out
	// of it; _mouse_button_input does the reverse. Without the two tests, one source could finish
	// a click the other began.
	if (p_event.is_echo() || (status.press_in_progress && status.accept_hold_count == 0))
		return;
	InputMap *map = InputMap::get_singleton();
	if (!map || !map->event_is_action(p_event, n.ui_accept))
		return;
	const uint32_t id = get_instance_ID();
	if (p_event.is_pressed()) {
		// Counts the accept inputs held together, so that only the last release clicks. With two
		// keys down the count is 2; the first release leaves 1 and returns, the second reaches 0
		// and goes on to the click.
		status.accept_hold_count++;
		status.press_in_progress = true;
		status.pointer_inside = true;
		BB_STEP(emit_signal(n.button_down));
		accept_event();
		update();
		return;
	}
	// The press was cancelled meanwhile, for instance by a drag or by hiding, or never began here.
	// The release is consumed without a click.
	if (!status.press_in_progress) {
		accept_event();
		update();
		return;
	}
	if (status.accept_hold_count != 0) {
		status.accept_hold_count--;
		if (status.accept_hold_count > 0)
			return;
	}
	// The press is over before any handler runs, so a handler that asks for the draw mode already
	// sees the button at rest.
	status.press_in_progress = false;
	status.pointer_inside = false;
	BB_STEP(emit_signal(n.button_up));
	if (!toggle_mode) {
		BB_STEP(pressed());
		BB_STEP(emit_signal(n.pressed));
	} else {
		// Flipped before the first handler, so is_pressed() gives the new state in all of them.
		status.pressed = !status.pressed;
		BB_STEP(pressed());
		BB_STEP(emit_signal(n.pressed));
		BB_STEP(toggled(status.pressed));
		BB_STEP(_script_toggled(status.pressed));
		BB_STEP(emit_signal(n.toggled, status.pressed));
	}
	accept_event();
	update();
}

void BaseButton::_mouse_button_input(const InputEvent &p_event) {
	// Only button 1, the left one, clicks.
	if (p_event.mouse_button.button_index != 1 || status.accept_hold_count != 0)
		return;
	const ButtonNames &n = names();
	const uint32_t id = get_instance_ID();
	const bool press = p_event.mouse_button.pressed;
	if (!status.click_on_press) {
		if (press) {
			status.press_in_progress = true;
			status.pointer_inside = true;
			BB_STEP(emit_signal(n.button_down));
		} else {
			// button_up is sent for a release anywhere, even one that makes no click.
			BB_STEP(emit_signal(n.button_up));
			// Tested after button_up, so a handler that hides the button there still prevents the
			// click: hiding clears both flags. A pointer dragged outside before the release
			// prevents it too.
			if (status.press_in_progress && status.pointer_inside) {
				if (!toggle_mode) {
					BB_STEP(pressed());
					BB_STEP(_script_pressed());
					BB_STEP(emit_signal(n.pressed));
				} else {
					status.pressed = !status.pressed;
					BB_STEP(pressed());
					BB_STEP(emit_signal(n.pressed));
					BB_STEP(toggled(status.pressed));
					BB_STEP(emit_signal(n.toggled, status.pressed));
					BB_STEP(_script_toggled(status.pressed));
				}
			}
			// Ends the press only after the click's handlers, unlike the accept path, so during
			// them the button still counts as held.
			status.press_in_progress = false;
		}
	} else if (press) {
		// With click_on_press the whole click happens on the way down, and the release only
		// reports that the button went up.
		BB_STEP(emit_signal(n.button_down));
		if (!toggle_mode) {
			status.press_in_progress = true;
			status.pointer_inside = true;
			BB_STEP(pressed());
			BB_STEP(_script_pressed());
			BB_STEP(emit_signal(n.pressed));
		} else {
			status.pressed = !status.pressed;
			BB_STEP(pressed());
			BB_STEP(_script_pressed());
			BB_STEP(emit_signal(n.pressed));
			BB_STEP(toggled(status.pressed));
			BB_STEP(emit_signal(n.toggled, status.pressed));
		}
	} else {
		BB_STEP(emit_signal(n.button_up));
		// released follows a press that set press_in_progress, which the toggle branch above does
		// not do. The pointer must also still be inside.
		if (status.press_in_progress && status.pointer_inside)
			BB_STEP(emit_signal(n.released));
		status.press_in_progress = false;
	}
	update();
}

#undef BB_STEP

void BaseButton::_script_pressed() {
	script_call(this, names()._pressed);
}

void BaseButton::_script_toggled(bool p_pressed) {
	const Variant arg = p_pressed;
	script_call(this, names()._toggled, &arg);
}

void BaseButton::_unhandled_input(InputEvent p_event) {
	// A shortcut acts on the first press only: releases and key repeats are passed over, as is any
	// input while the button is hidden or disabled.
	if (status.disabled || !is_visible() || !p_event.is_pressed() || p_event.is_echo())
		return;
	if (shortcut.is_null() || !shortcut->is_shortcut(p_event))
		return;
	Viewport *vp = get_viewport();
	if (vp) {
		// While a modal control is on top, only buttons below it in the tree answer their
		// shortcuts, so a key can't operate something behind an open dialog.
		Control *top = vp->get_modal_stack_top();
		if (top && !top->is_a_parent_of(this))
			return;
	}
	const ButtonNames &n = names();
	const uint32_t id = get_instance_ID();
	if (toggle_mode) {
		status.pressed = !status.pressed;
		update();
		// The state is flipped already, and is_pressed() is read as the signal goes out. The
		// handler may free the button, hence the test before pressed is sent.
		emit_signal(n.toggled, is_pressed());
		if (!survived(this, id))
			return;
	}
	// Nothing of the button is touched after this, so no survival test is needed.
	emit_signal(n.pressed);
}

String BaseButton::get_tooltip(const Point2 &p_pos) const {
	String tooltip = Control::get_tooltip(p_pos);
	if (shortcut.is_null() || !shortcut->is_valid())
		return tooltip;
	const String text = shortcut->get_as_text();
	const int at = tooltip.find("$sc");
	// The first "$sc" is replaced, and the 3 is its length. "Save $sc now" with Ctrl+S has at = 5
	// and becomes "Save (Ctrl+S) now"; a plain "Save" gets the text appended, as "Save (Ctrl+S)".
	if (at >= 0)
		return tooltip.substr(0, at) + "(" + text + ")" + tooltip.substr(at + 3, tooltip.length() - at - 3);
	return tooltip + " (" + text + ")";
}

void BaseButton::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Only the nearest group: a button belongs to one group at a time.
			// A button above entered first and found the nearest group above
			// it, and each control passed remembers what the climb found
			// until it enters again, so neither a chain of buttons nor the
			// buttons of a chain of other controls climb it at each one.
			ButtonGroup *group = nullptr;
			CanvasItem *found_at = get_parent_item();
			for (; found_at; found_at = found_at->get_parent_item()) {
				group = found_at->cast_to<ButtonGroup>();
				if (group)
					break;
				if (BaseButton *above = found_at->cast_to<BaseButton>()) {
					// Taken even when null: the button above found no group, so there is none
					// further up for this one either.
					group = above->button_group;
					break;
				}
				Control *c = found_at->cast_to<Control>();
				// A remembered answer counts only while its epoch equals the current one, so
				// changing that one number makes all of them stale at once. A null group with a
				// matching epoch is a valid answer.
				if (c && c->data.button_group_epoch == Control::button_group_epoch_now) {
					group = c->data.button_group_below;
					break;
				}
			}
			// A second walk over the same controls, up to but not including found_at, leaves the
			// result in each. The next button under the same parent then stops at its first step.
			for (CanvasItem *item = get_parent_item(); item != found_at; item = item->get_parent_item()) {
				if (Control *c = item->cast_to<Control>()) {
					c->data.button_group_below = group;
					c->data.button_group_epoch = Control::button_group_epoch_now;
				}
			}
			if (group) {
				// Set before the call, so whatever the group does while adding the button already
				// finds it a member.
				button_group = group;
				group->_add_button(this);
			}
		} break;
		case NOTIFICATION_EXIT_TREE:
			if (button_group) {
				ButtonGroup *group = button_group;
				// Cleared first for the same reason: during _remove_button the button no longer
				// names the group.
				button_group = nullptr;
				group->_remove_button(this);
			}
			break;
		case NOTIFICATION_DRAG_BEGIN:
			// A drag takes over the pointer, so the press is dropped without button_up, and the
			// release that ends the drag makes no click.
			if (status.press_in_progress) {
				status.press_in_progress = false;
				status.accept_hold_count = 0;
				update();
			}
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			if (!is_visible()) {
				// A toggle button keeps its state while hidden; everything that belongs to a
				// running press or to hovering is reset.
				if (!toggle_mode)
					status.pressed = false;
				status.hover = false;
				status.press_in_progress = false;
				status.pointer_inside = false;
				status.accept_hold_count = 0;
			}
			break;
		case NOTIFICATION_MOUSE_ENTER:
		// Focus counts as hovering, so keyboard users see the same highlight as mouse users.
		case NOTIFICATION_FOCUS_ENTER:
			status.hover = true;
			update();
			break;
		case NOTIFICATION_MOUSE_EXIT:
			status.hover = false;
			update();
			break;
		case NOTIFICATION_FOCUS_EXIT:
			// The release of a held accept key may go to whichever control has the focus next, so
			// the press is cancelled here without a click. A mouse press, with a count of 0,
			// survives the loss of focus and loses only its hover.
			if (status.accept_hold_count != 0 && status.press_in_progress) {
				status.press_in_progress = false;
				status.accept_hold_count = 0;
				status.hover = false;
				update();
			} else if (status.hover) {
				status.hover = false;
				update();
			}
			break;
	}
}

void BaseButton::set_pressed(bool p_pressed) {
	// Sets state and redraws without emitting anything, so a handler may call it without starting
	// another round of signals. Outside toggle mode the call does nothing.
	if (!toggle_mode || status.pressed == p_pressed)
		return;
	status.pressed = p_pressed;
	update();
}

void BaseButton::set_disabled(bool p_disabled) {
	status.disabled = p_disabled;
	update();
	// A disabled button can't take the focus; enabling it brings back the mode kept in
	// enabled_focus_mode.
	set_focus_mode(p_disabled ? FOCUS_NONE : enabled_focus_mode);
}

void BaseButton::set_enabled_focus_mode(FocusMode p_mode) {
	// Stored even while disabled, to be applied by the set_disabled call that enables the button.
	enabled_focus_mode = p_mode;
	if (!status.disabled)
		set_focus_mode(p_mode);
}

BaseButton::DrawMode BaseButton::get_draw_mode() const {
	if (status.disabled)
		return DRAW_DISABLED;
	// While held, the button shows what a release would give. One toggled on, with the pointer
	// inside, compares true with true and draws normal; with the pointer dragged out it draws
	// pressed again. One that is off does the opposite.
	if (status.press_in_progress)
		return status.pointer_inside != status.pressed ? DRAW_PRESSED : DRAW_NORMAL;
	// A pressed state wins over the hover look, so a toggled button stays recognizable under the
	// pointer.
	if (status.hover)
		return status.pressed ? DRAW_PRESSED : DRAW_HOVER;
	return status.pressed ? DRAW_PRESSED : DRAW_NORMAL;
}

void BaseButton::set_shortcut(const Ref<ShortCut> &p_shortcut) {
	// A stored shortcut is replaced only after clearing it first.
	if (shortcut.is_null() == p_shortcut.is_null())
		return;
	shortcut = p_shortcut;
	// Unhandled input is asked for only while there is a shortcut to compare it with.
	set_process_unhandled_input(shortcut.is_valid());
}

void BaseButton::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_input_event", &BaseButton::_input_event);
	DB::bind_method("_unhandled_input", &BaseButton::_unhandled_input);
	DB::bind_method("set_pressed", &BaseButton::set_pressed);
	DB::bind_method("is_pressed", &BaseButton::is_pressed);
	DB::bind_method("is_hovered", &BaseButton::is_hovered);
	DB::bind_method("set_toggle_mode", &BaseButton::set_toggle_mode);
	DB::bind_method("is_toggle_mode", &BaseButton::is_toggle_mode);
	DB::bind_method("set_disabled", &BaseButton::set_disabled);
	DB::bind_method("is_disabled", &BaseButton::is_disabled);
	DB::bind_method("set_click_on_press", &BaseButton::set_click_on_press);
	DB::bind_method("get_click_on_press", &BaseButton::get_click_on_press);
	DB::bind_method("get_draw_mode", &BaseButton::get_draw_mode);
	DB::bind_method("set_enabled_focus_mode", &BaseButton::set_enabled_focus_mode);
	DB::bind_method("get_enabled_focus_mode", &BaseButton::get_enabled_focus_mode);
	DB::bind_method("set_shortcut", &BaseButton::set_shortcut);
	DB::bind_method("get_shortcut", &BaseButton::get_shortcut);

	DB::add_signal("BaseButton", MethodInfo("pressed"));
	DB::add_signal("BaseButton", MethodInfo("released"));
	DB::add_signal("BaseButton", MethodInfo("button_up"));
	DB::add_signal("BaseButton", MethodInfo("button_down"));
	DB::add_signal("BaseButton", MethodInfo("toggled", PropertyInfo(Variant::BOOL, "pressed")));

	DB::add_property("BaseButton", PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
	DB::add_property("BaseButton", PropertyInfo(Variant::BOOL, "toggle_mode"), "set_toggle_mode", "is_toggle_mode");
	// set_pressed ignores its value while toggle mode is off, so toggle_mode, registered just
	// above, has to be set before this one.
	DB::add_property("BaseButton", PropertyInfo(Variant::BOOL, "is_pressed"), "set_pressed", "is_pressed");
	DB::add_property("BaseButton", PropertyInfo(Variant::BOOL, "click_on_press"), "set_click_on_press", "get_click_on_press");
	// The position in the list is the number stored, so the names must keep the order of
	// FocusMode.
	DB::add_property("BaseButton", PropertyInfo(Variant::INT, "enabled_focus_mode", PROPERTY_HINT_ENUM, "None,Click,All"), "set_enabled_focus_mode", "get_enabled_focus_mode");
	DB::add_property("BaseButton", PropertyInfo(Variant::OBJECT, "shortcut", PROPERTY_HINT_RESOURCE_TYPE, "ShortCut"), "set_shortcut", "get_shortcut");

	BIND_CONSTANT(DRAW_NORMAL);
	BIND_CONSTANT(DRAW_PRESSED);
	BIND_CONSTANT(DRAW_HOVER);
	BIND_CONSTANT(DRAW_DISABLED);
}

BaseButton::BaseButton() {
	// Focusable by click and by keyboard from the start, which lets ui_accept reach the button
	// without a mouse.
	set_focus_mode(FOCUS_ALL);
}
