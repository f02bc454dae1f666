/* The body's work-list bookkeeping and its force-integration callback. */
#include "servers/physics_2d/body_2d_sw.h"

#include "servers/physics_2d/space_2d_sw.h"

Object *Body2DSW::direct_state = nullptr;

void Body2DSW::set_space(Space2DSW *p_space) {
	if (get_space()) {
		if (inertia_update_list.in_list())
			get_space()->body_remove_from_inertia_update_list(&inertia_update_list);
		if (active_list.in_list())
			get_space()->body_remove_from_active_list(&active_list);
		if (direct_state_query_list.in_list())
			get_space()->body_remove_from_state_query_list(&direct_state_query_list);
	}

	_set_space(p_space);

	if (get_space()) {
		get_space()->body_add_to_inertia_update_list(&inertia_update_list);
		get_space()->body_add_to_active_list(&active_list);
	}
}

void Body2DSW::set_force_integration_callback(Object *p_receiver, const StringName &p_method, const Variant &p_udata) {
	fi_callback.set(p_receiver, p_method);
	fi_callback_udata = fi_callback.is_set() ? p_udata : Variant();
	if (!fi_callback.is_set() && direct_state_query_list.in_list() && get_space())
		get_space()->body_remove_from_state_query_list(&direct_state_query_list);
}

void Body2DSW::queue_state_query() {
	if (fi_callback.is_set() && get_space() && !direct_state_query_list.in_list())
		get_space()->body_add_to_state_query_list(&direct_state_query_list);
}

void Body2DSW::call_queries() {
	if (!fi_callback.is_set())
		return;
	if (!fi_callback.get_receiver()) {
		set_force_integration_callback(nullptr, StringName());
		return;
	}
	// The call works on copies: the receiver may free this body.
	PhysicsCallback callback = fi_callback;
	Variant udata = fi_callback_udata;
	callback.call_force_integration(direct_state, udata);
}

Body2DSW::Body2DSW()
    : CollisionObject2DSW(TYPE_BODY), active_list(this), inertia_update_list(this), direct_state_query_list(this) {
}

Body2DSW::~Body2DSW() {
	if (get_space())
		set_space(nullptr);
}
