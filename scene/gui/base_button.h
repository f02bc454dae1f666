/* BaseButton: the press logic every clickable button shares. It turns GUI
 * input into "button_down", "button_up", "pressed", "released" and
 * "toggled", keeps a toggle state, fires from a shortcut in unhandled input
 * and joins the nearest ButtonGroup above it while it is in the tree (and
 * only then refers to it). It draws nothing: subclasses draw by the mode
 * `get_draw_mode` gives. A mouse press and a "ui_accept" press exclude each
 * other until the one that started first ends. */
#ifndef BASE_BUTTON_H
#define BASE_BUTTON_H

#include "scene/gui/control.h"
#include "scene/gui/shortcut.h"

class ButtonGroup;

class BaseButton : public Control {
	OBJ_TYPE(BaseButton, Control);

public:
	enum DrawMode : int {
		DRAW_NORMAL,
		DRAW_PRESSED,
		DRAW_HOVER,
		DRAW_DISABLED,
	};

private:
	bool toggle_mode = false;
	FocusMode enabled_focus_mode = FOCUS_ALL;
	Ref<ShortCut> shortcut;

	struct Status {
		bool pressed = false;
		bool hover = false;
		bool press_in_progress = false;
		bool pointer_inside = false;
		bool disabled = false;
		bool click_on_press = false;
		int accept_hold_count = 0;
	} status;

	ButtonGroup *button_group = nullptr;

	void _script_pressed();
	void _script_toggled(bool p_pressed);
	void _accept_input(const InputEvent &p_event);
	void _mouse_button_input(const InputEvent &p_event);

protected:
	virtual void pressed();
	virtual void toggled(bool p_pressed);

	void _notification(int p_what);
	static void _bind_methods();

public:
	virtual void _input_event(InputEvent p_event);
	virtual void _unhandled_input(InputEvent p_event);

	String get_tooltip(const Point2 &p_pos) const override;

	void set_pressed(bool p_pressed);
	bool is_pressed() const { return toggle_mode ? status.pressed : status.press_in_progress; }
	bool is_pressing() const { return status.press_in_progress; }
	bool is_hovered() const { return status.hover; }

	void set_toggle_mode(bool p_on) { toggle_mode = p_on; }
	bool is_toggle_mode() const { return toggle_mode; }
	void set_disabled(bool p_disabled);
	bool is_disabled() const { return status.disabled; }
	void set_click_on_press(bool p_click_on_press) { status.click_on_press = p_click_on_press; }
	bool get_click_on_press() const { return status.click_on_press; }
	void set_enabled_focus_mode(FocusMode p_mode);
	FocusMode get_enabled_focus_mode() const { return enabled_focus_mode; }

	DrawMode get_draw_mode() const;

	void set_shortcut(const Ref<ShortCut> &p_shortcut);
	Ref<ShortCut> get_shortcut() const { return shortcut; }

	/* The group joined on entering the tree; null outside it. */
	ButtonGroup *get_button_group() const { return button_group; }

	BaseButton();
};

#endif // BASE_BUTTON_H
