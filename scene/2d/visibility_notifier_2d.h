/* VisibilityNotifier2D: a 2D node that tells when a rectangle around it is
 * seen by a viewport. While it is in the tree it files the rectangle, in the
 * canvas coordinates of its world, with the world's indexer, and keeps the
 * set of viewports the indexer reports as seeing it, with signals on every
 * change.
 *
 * VisibilityEnabler2D: a notifier that switches the animation players, the
 * restless rigid bodies, the particle systems and the animated sprites of its
 * scene instance, and optionally its parent's processing, off while no
 * viewport sees it and back on when one does. */
#ifndef VISIBILITY_NOTIFIER_2D_H
#define VISIBILITY_NOTIFIER_2D_H

#include "core/map.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/held_object.h"

class Viewport;

class VisibilityNotifier2D : public Node2D {
	OBJ_TYPE(VisibilityNotifier2D, Node2D);

	/* The viewports that see the node, by instance id: one freed without the
	 * world's word is found gone by its id and never reached. */
	Map<uint32_t, HeldObject<Viewport>> viewports;
	Rect2 rect = Rect2(-10, -10, 20, 20);
	Ref<World2D> registered_world; // the world whose indexer holds this notifier

	Rect2 _world_rect() const { return get_global_transform().xform(rect); }
	bool _is_editor() const;
	/* Drops the viewports freed since the last call, each with its exit. */
	void _drop_freed_viewports();
	void _left_viewport(Object *p_viewport);

protected:
	/* Hooks for the nodes built on this one: the first viewport came, the last left. */
	virtual void _screen_enter() {}
	virtual void _screen_exit() {}

	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_rect(const Rect2 &p_rect);
	Rect2 get_rect() const { return rect; }
	bool is_on_screen() const;
	Rect2 get_item_rect() const override { return rect; }

	/* Called by the world's indexer. */
	void _enter_viewport(Viewport *p_viewport);
	void _exit_viewport(Viewport *p_viewport);

	VisibilityNotifier2D() {}
	~VisibilityNotifier2D();
};

class VisibilityEnabler2D : public VisibilityNotifier2D {
	OBJ_TYPE(VisibilityEnabler2D, VisibilityNotifier2D);

public:
	enum Enabler : int {
		ENABLER_PAUSE_ANIMATIONS,
		ENABLER_FREEZE_BODIES,
		ENABLER_PAUSE_PARTICLES,
		ENABLER_PARENT_PROCESS,
		ENABLER_PARENT_FIXED_PROCESS,
		ENABLER_PAUSE_ANIMATED_SPRITES,
		ENABLER_MAX
	};

private:
	bool visible = false;
	/* The collected nodes by instance id: each switch looks its node up, so
	 * one freed in an unusual order is skipped, never reached. */
	Map<uint32_t, HeldObject<Node>> nodes;
	bool enabler[ENABLER_MAX] = { true, true, true, false, false, true };

	void _find_node(Node *p_node);
	void _find_nodes(Node *p_from);
	void _change_node_state(Node *p_node, bool p_enabled);
	void _change_all(bool p_enabled);
	void _switch_parent(bool p_enabled);

protected:
	void _screen_enter() override;
	void _screen_exit() override;

	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_enabler(Enabler p_enabler, bool p_enable);
	bool is_enabler_enabled(Enabler p_enabler) const;
	void _node_removed(Node *p_node);

	String get_configuration_warning() const override { return String(); }
};

#endif // VISIBILITY_NOTIFIER_2D_H
