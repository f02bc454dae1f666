/* Container: the base of the layout controls. Any change that may move its
 * children queues one deferred "_sort_children" (absorbed while one is
 * pending), which sends NOTIFICATION_SORT_CHILDREN to the subclass and then
 * emits "sort_children". Each child control is connected through three
 * signals while it is a child; `fit_child_in_rect` places it in a cell. */
#ifndef CONTAINER_H
#define CONTAINER_H

#include "scene/gui/control.h"

class Container : public Control {
	OBJ_TYPE(Container, Control);

	bool pending_sort = false;

	void _queue_sort_keeping_size();

protected:
	void add_child_notify(Node *p_child) override;
	void move_child_notify(Node *p_child) override;
	void remove_child_notify(Node *p_child) override;

	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_SORT_CHILDREN = 50
	};

	void queue_sort();
	void _sort_children();
	void _child_minsize_changed();
	void fit_child_in_rect(Control *p_child, const Rect2 &p_rect);

	/* A child the layout measures and places: a control that is not set as
	 * top-level, visible or merely not hidden by its own flag. */
	static Control *layout_child(Node *p_child, bool p_need_visible);

	bool is_sort_pending() const { return pending_sort; }

	Container() { _set_minimum_size_from_children(); }
};

#endif // CONTAINER_H
