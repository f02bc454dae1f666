/* Body2DSW: a simulated 2D body, as far as its space drives it: its nodes in
 * the space's active, inertia-update and state-query lists, and the
 * force-integration callback that the space's query flush runs. The callback
 * is held by the receiver's instance id, so a receiver freed meanwhile is
 * dropped, never called. A node leaves its list when the body goes. */
#ifndef BODY_2D_SW_H
#define BODY_2D_SW_H

#include "core/self_list.h"
#include "core/variant.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_common.h"

class Body2DSW : public CollisionObject2DSW {
	SelfList<Body2DSW> active_list;
	SelfList<Body2DSW> inertia_update_list;
	SelfList<Body2DSW> direct_state_query_list;

	PhysicsCallback fi_callback;
	Variant fi_callback_udata;

public:
	/* The object the force-integration callback receives; null until the
	 * server has a direct body state. */
	static Object *direct_state;

	void set_space(Space2DSW *p_space) override;

	void set_force_integration_callback(Object *p_receiver, const StringName &p_method, const Variant &p_udata = Variant());
	_FORCE_INLINE_ bool has_force_integration_callback() const { return fi_callback.is_set(); }

	/* Queues the state callback for the space's next query flush. */
	void queue_state_query();

	/* Mass properties follow the shapes; nothing to recompute yet. */
	void update_inertias() {}
	void call_queries();

	_FORCE_INLINE_ SelfList<Body2DSW> &get_active_list_node() { return active_list; }
	_FORCE_INLINE_ SelfList<Body2DSW> &get_inertia_update_list_node() { return inertia_update_list; }
	_FORCE_INLINE_ SelfList<Body2DSW> &get_direct_state_query_list_node() { return direct_state_query_list; }

	Body2DSW();
	~Body2DSW();
};

#endif // BODY_2D_SW_H
