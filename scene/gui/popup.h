/* Popup: a control shown on demand as a modal subwindow of its viewport,
 * placed where it stands or centred, kept inside the viewport, and
 * reporting its hiding once per showing. PopupPanel draws a panel style box
 * behind its content. A popup is created hidden and top-level. */
#ifndef POPUP_H
#define POPUP_H

#include "scene/gui/control.h"

class Popup : public Control {
	OBJ_TYPE(Popup, Control);

	bool exclusive = false;
	bool popped_up = false;

	void _fix_size();
	/* The space the visible child controls need, at least p_start. */
	Size2 _children_minsize(const Size2 &p_start) const;
	void _popup_tail();

protected:
	virtual void _post_popup() {}
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_POST_POPUP = 80,
		NOTIFICATION_POPUP_HIDE = 81,
	};

	virtual void popup();
	void popup_centered(const Size2 &p_size = Size2());
	void popup_centered_ratio(float p_screen_ratio = 0.75);
	void popup_centered_minsize(const Size2 &p_minsize = Size2());
	void set_as_minsize();

	void set_exclusive(bool p_exclusive) { exclusive = p_exclusive; }
	bool is_exclusive() const { return exclusive; }
	bool is_popped_up() const { return popped_up; }

	String get_configuration_warning() const override { return String(); }

	Popup();
};

class PopupPanel : public Popup {
	OBJ_TYPE(PopupPanel, Popup);

protected:
	void _notification(int p_what);

public:
	void set_child_rect(Control *p_child);

	PopupPanel() {}
};

#endif // POPUP_H
