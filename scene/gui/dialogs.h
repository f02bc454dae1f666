/* The dialog family of popups. WindowDialog: a panel with a title bar above
 * its rectangle, a close button in that bar and dragging by it. PopupDialog:
 * a popup menu's panel. AcceptDialog: a message, one content control and a
 * row of buttons (OK first; cancel and custom-action buttons added later),
 * reporting through signals and three hooks. ConfirmationDialog: an accept
 * dialog with a Cancel button from the start. Every child is a node owned by
 * the dialog; the dialog keeps plain pointers to them. */
#ifndef DIALOGS_H
#define DIALOGS_H

#include "scene/gui/popup.h"

class Button;
class HBoxContainer;
class Label;
class TextureButton;

class WindowDialog : public Popup {
	OBJ_TYPE(WindowDialog, Popup);

	TextureButton *close_button = nullptr;
	String title;
	bool dragging = false;

	void _place_close_button();

protected:
	void _post_popup() override;
	virtual void _close_pressed() {}
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _closed();
	void _input_event(const InputEvent &p_event);

	void set_title(const String &p_title);
	String get_title() const { return title; }
	TextureButton *get_close_button() { return close_button; }
	bool is_dragging() const { return dragging; }

	bool has_point(const Point2 &p_point) const override;
	Size2 get_minimum_size() const override;

	WindowDialog();
};

class PopupDialog : public Popup {
	OBJ_TYPE(PopupDialog, Popup);

protected:
	void _notification(int p_what);

public:
	PopupDialog() {}
};

class AcceptDialog : public WindowDialog {
	OBJ_TYPE(AcceptDialog, WindowDialog);

	Label *label = nullptr;
	HBoxContainer *button_row = nullptr;
	Button *ok = nullptr;
	Control *child = nullptr;
	bool hide_on_ok = true;

	static bool swap_ok_cancel;

	void _update_child_rect();

protected:
	void _post_popup() override;
	void _close_pressed() override { cancel_pressed(); }
	virtual void ok_pressed() {}
	virtual void cancel_pressed() {}
	virtual void custom_action(const String &p_action) { (void)p_action; }
	void _notification(int p_what);
	void remove_child_notify(Node *p_child) override;
	static void _bind_methods();

public:
	void _ok_pressed();
	void _builtin_text_entered(const String &p_text);
	void _custom_action(const String &p_action);

	void set_text(const String &p_text);
	String get_text() const;
	void set_hide_on_ok(bool p_hide) { hide_on_ok = p_hide; }
	bool get_hide_on_ok() const { return hide_on_ok; }

	Button *get_ok() { return ok; }
	Label *get_label() { return label; }
	HBoxContainer *get_button_row() { return button_row; }
	Control *get_child_rect() const { return child; }

	Button *add_button(const String &p_text, bool p_right = false, const String &p_action = "");
	Button *add_cancel(const String &p_cancel);
	void register_text_enter(Node *p_line_edit);
	void set_child_rect(Control *p_child);

	Size2 get_minimum_size() const override;

	static void set_swap_ok_cancel(bool p_swap) { swap_ok_cancel = p_swap; }
	static bool get_swap_ok_cancel() { return swap_ok_cancel; }

	AcceptDialog();
};

class ConfirmationDialog : public AcceptDialog {
	OBJ_TYPE(ConfirmationDialog, AcceptDialog);

	Button *cancel = nullptr;

protected:
	static void _bind_methods();

public:
	Button *get_cancel() { return cancel; }

	ConfirmationDialog();
};

#endif // DIALOGS_H
