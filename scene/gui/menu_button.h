/* MenuButton: a flat button for menu bars that owns one PopupMenu as a
 * child, opens it below itself on the mouse press (the release of that
 * click does not close it), and fires the accelerators and shortcuts of the
 * whole menu tree from unhandled key presses while the menu is closed. */
#ifndef MENU_BUTTON_H
#define MENU_BUTTON_H

#include "scene/gui/button.h"
#include "scene/gui/popup_menu.h"

class MenuButton : public Button {
	OBJ_TYPE(MenuButton, Button);

	PopupMenu *popup = nullptr;

	Array _get_items() const;
	void _set_items(const Array &p_items);

protected:
	void pressed() override;
	static void _bind_methods();

public:
	void _unhandled_key_input(const InputEvent &p_event);
	PopupMenu *get_popup() const { return popup; }

	MenuButton();
};

#endif // MENU_BUTTON_H
