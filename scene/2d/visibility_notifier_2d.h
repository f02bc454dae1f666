/* VisibilityNotifier2D: a 2D node that tells when a rectangle around it is
 * seen by a viewport. While it is in the tree it files the rectangle, in the
 * canvas coordinates of its world, with the world's indexer, and keeps the
 * set of viewports the indexer reports as seeing it, with signals on every
 * change. */
#ifndef VISIBILITY_NOTIFIER_2D_H
#define VISIBILITY_NOTIFIER_2D_H

#include "core/set.h"
#include "scene/2d/node_2d.h"

class Viewport;

class VisibilityNotifier2D : public Node2D {
	OBJ_TYPE(VisibilityNotifier2D, Node2D);

	Set<Viewport *> viewports;
	Rect2 rect = Rect2(-10, -10, 20, 20);
	Ref<World2D> registered_world; // the world whose indexer holds this notifier

	Rect2 _world_rect() const { return get_global_transform().xform(rect); }

protected:
	/* Hooks for the nodes built on this one: the first viewport came, the last left. */
	virtual void _screen_enter() {}
	virtual void _screen_exit() {}

	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_rect(const Rect2 &p_rect);
	Rect2 get_rect() const { return rect; }
	bool is_on_screen() const { return viewports.size() > 0; }

	/* Called by the world's indexer. */
	void _enter_viewport(Viewport *p_viewport);
	void _exit_viewport(Viewport *p_viewport);

	VisibilityNotifier2D() {}
	~VisibilityNotifier2D();
};

#endif // VISIBILITY_NOTIFIER_2D_H
