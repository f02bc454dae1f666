/* MenuButton opening and accelerator forwarding. The menu lies right below
 * the button, at least as wide, and counts the button as inside itself so
 * that the press which opened it does not close it again. */
#include "scene/gui/menu_button.h"

#include "core/object_type_db.h"
#include "scene/main/viewport.h"

void MenuButton::pressed() {
	// Sent before the menu is placed and opened, so that a directly connected handler can still
	// change the rows that are about to be shown.
	emit_signal("about_to_show");
	const Point2 at = get_global_pos();
	const Size2 size = get_size();
	popup->set_global_pos(at + Size2(0, size.height));
	popup->set_size(Size2(size.width, 0));
	// The rect is relative to the menu, so the menu must already have its position: for a button
	// at (100, 20) that is 24 high, the menu is at (100, 44) and the rect starts at (0, -24).
	popup->set_parent_rect(Rect2(at - popup->get_global_pos(), size));
	popup->popup();
	// Deferred, so the grab runs after the handling of the current press has finished.
	popup->call_deferred("grab_click_focus");
	popup->set_invalidate_click_until_motion();
}

void MenuButton::_unhandled_key_input(const InputEvent &p_event) {
	if (!p_event.is_pressed() || p_event.is_echo())
		return;
	if (p_event.type != InputEvent::KEY && p_event.type != InputEvent::JOYSTICK_BUTTON && p_event.type != InputEvent::ACTION)
		return;
	if (!get_parent() || !is_visible() || is_disabled())
		return;
	Viewport *vp = get_viewport();
	if (vp) {
		// While a modal control is open, only a button somewhere below that control in the tree
		// may fire its accelerators.
		Control *top = vp->get_modal_stack_top();
		if (top && !top->is_a_parent_of(this))
			return;
	}
	// The event is consumed only when a menu item took it; otherwise other handlers can still
	// receive it.
	if (popup->activate_item_by_event(p_event))
		accept_event();
}

Array MenuButton::_get_items() const {
	return popup->get("items");
}

void MenuButton::_set_items(const Array &p_items) {
	popup->set("items", p_items);
}

void MenuButton::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("get_popup:PopupMenu", &MenuButton::get_popup);
	DB::bind_method("_unhandled_key_input", &MenuButton::_unhandled_key_input);
	DB::bind_method("_set_items", &MenuButton::_set_items);
	DB::bind_method("_get_items", &MenuButton::_get_items);
	// Stored with the scene but kept out of the editor's property list; the value itself lives in
	// the menu, to which both accessors forward.
	DB::add_property("MenuButton", PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_items", "_get_items");
	DB::add_signal("MenuButton", MethodInfo("about_to_show"));
}

MenuButton::MenuButton() {
	set_flat(true);
	set_enabled_focus_mode(FOCUS_NONE);
	popup = memnew(PopupMenu);
	popup->hide();
	add_child(popup);
	popup->set_as_toplevel(true);
	set_process_unhandled_key_input(true);
	set_click_on_press(true);
}
