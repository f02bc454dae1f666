/* The listener's current-listener protocol with its viewport, its "current"
 * property and its empty editor mesh. */
#include "scene/3d/listener.h"

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/mesh.h"

Transform Listener::get_listener_transform() const {
	// Drops scale and shear but keeps the position, so a node scaled by 2 still gives axes of
	// length 1.
	return get_global_transform().orthonormalized();
}

RES Listener::_get_gizmo_geometry() const {
	return Ref<Mesh>(memnew(Mesh));
}

void Listener::_update_listener() {
	if (is_inside_tree() && is_current())
		get_viewport()->_listener_transform_changed_notify();
}

bool Listener::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name != StringName("current"))
		return false;
	if (bool(p_value))
		make_current();
	else
		clear_current();
	return true;
}

bool Listener::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name != StringName("current"))
		return false;
	r_ret = is_current();
	return true;
}

void Listener::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::BOOL, "current"));
}

void Listener::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			bool first = get_viewport()->_listener_add(this);
			// The flag may have been set before entry; without it, the listener still takes over
			// if the viewport reports it as the first.
			if (current || first)
				make_current();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_request_listener_update();
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			// clear_current hands the viewport on and drops the flag, so the flag is restored
			// after that call. The other branch drops a flag left over from an earlier
			// make_current.
			if (is_current()) {
				clear_current();
				current = true; // taken again on the next entry
			} else {
				current = false;
			}
			get_viewport()->_listener_remove(this);
		} break;
	}
}

void Listener::make_current() {
	current = true;
	if (!is_inside_tree())
		return;
	get_viewport()->_listener_set(this);
}

void Listener::clear_current() {
	current = false;
	if (!is_inside_tree())
		return;
	// When another listener holds the viewport, dropping the flag is enough. Otherwise the
	// viewport is emptied first and then asked for a successor, with this listener passed along.
	if (get_viewport()->get_listener() == this) {
		get_viewport()->_listener_set(nullptr);
		get_viewport()->_listener_make_next_current(this);
	}
}

bool Listener::is_current() const {
	// In the tree the viewport decides, since current can still be true here after another
	// listener has taken over. Outside it, the flag is the wish for the next entry.
	if (is_inside_tree())
		return get_viewport()->get_listener() == this;
	return current;
}

void Listener::_bind_methods() {
	ObjectTypeDB::bind_method("make_current", &Listener::make_current);
	ObjectTypeDB::bind_method("clear_current", &Listener::clear_current);
	ObjectTypeDB::bind_method("is_current", &Listener::is_current);
	ObjectTypeDB::bind_method("get_listener_transform", &Listener::get_listener_transform);
}
