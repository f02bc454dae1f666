/* VisibilityNotifier: a 3D node that tells when a box around it is seen by a
 * current camera of its world. It files its box (in world space) with the
 * world's indexer while it is in a world, and keeps the set of cameras the
 * indexer reports as seeing it, with signals on every change.
 * VisibilityEnabler: a notifier that pauses the animation players and freezes
 * the rigid bodies of its scene while no camera sees it. It keeps pointers to
 * them, each dropped when that node's "exit_tree" fires. */
#ifndef VISIBILITY_NOTIFIER_H
#define VISIBILITY_NOTIFIER_H

#include "core/math/aabb.h"
#include "core/set.h"
#include "scene/3d/spatial.h"
#include "scene/resources/held_object.h"

class Camera;

class VisibilityNotifier : public Spatial {
	OBJ_TYPE(VisibilityNotifier, Spatial);

	Set<Camera *> cameras;
	AABB aabb = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
	Ref<World> registered_world; // the world whose indexer holds this notifier

	AABB _world_aabb() const { return get_global_transform().xform(aabb); }

protected:
	/* Hooks for the nodes built on this one: the first camera came, the last left. */
	virtual void _screen_enter() {}
	virtual void _screen_exit() {}

	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_aabb(const AABB &p_aabb);
	AABB get_aabb() const { return aabb; }
	bool is_on_screen() const { return cameras.size() > 0; }

	/* Called by the world's indexer. */
	void _enter_camera(Camera *p_camera);
	void _exit_camera(Camera *p_camera);

	VisibilityNotifier() {}
	~VisibilityNotifier();
};

class VisibilityEnabler : public VisibilityNotifier {
	OBJ_TYPE(VisibilityEnabler, VisibilityNotifier);

public:
	enum Enabler {
		ENABLER_PAUSE_ANIMATIONS,
		ENABLER_FREEZE_BODIES,
		ENABLER_MAX
	};

private:
	bool visible = false;
	/* The collected nodes by instance id: each switch looks its node up, so
	 * one freed in an unusual order (its connection moved by replace_by) is
	 * skipped, never reached. */
	Map<uint32_t, HeldObject<Node>> nodes;
	bool enabler[ENABLER_MAX] = { true, true };

	void _find_node(Node *p_node);
	void _find_nodes(Node *p_from);
	void _change_node_state(Node *p_node, bool p_enabled);
	void _node_removed(Node *p_node);

protected:
	void _screen_enter() override;
	void _screen_exit() override;

	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_enabler(int p_enabler, bool p_enable);
	bool is_enabler_enabled(int p_enabler) const;

	VisibilityEnabler() {}
};

#endif // VISIBILITY_NOTIFIER_H
