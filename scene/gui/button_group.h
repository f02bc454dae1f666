/* ButtonGroup: a vertical box that makes the buttons below it exclusive.
 * A button joins the nearest group above it on entering the tree and leaves
 * on exiting, so every member is alive and inside the tree. Members are held
 * without ownership, ordered by address; which one is pressed is always read
 * from the members themselves. */
#ifndef BUTTON_GROUP_H
#define BUTTON_GROUP_H

#include <set>

#include "scene/gui/box_container.h"

class BaseButton;

class ButtonGroup : public BoxContainer {
	OBJ_TYPE(ButtonGroup, BoxContainer);

	std::set<BaseButton *> buttons;

	Array _get_button_list() const;

protected:
	static void _bind_methods();

public:
	void _add_button(BaseButton *p_button);
	void _remove_button(BaseButton *p_button);
	void _pressed(Object *p_button);

	BaseButton *get_pressed_button() const;
	int get_pressed_button_index() const;
	BaseButton *get_focused_button() const;
	/* Appends the members in set order. */
	void get_button_list(List<BaseButton *> *r_buttons) const;
	void set_pressed_button(BaseButton *p_button);

	ButtonGroup();
};

#endif // BUTTON_GROUP_H
