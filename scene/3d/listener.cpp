/* The listener's current-listener protocol with its viewport. */
#include "scene/3d/listener.h"

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

void Listener::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			Viewport *viewport = get_viewport();
			ERR_FAIL_COND(!viewport);
			bool first = viewport->_listener_add(this);
			if (!get_tree()->is_node_being_edited(this) && (current || first))
				make_current();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (is_inside_tree() && get_viewport() && get_viewport()->get_listener() == this)
				get_viewport()->_listener_transform_changed_notify();
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			Viewport *viewport = get_viewport();
			ERR_FAIL_COND(!viewport);
			if (!get_tree()->is_node_being_edited(this) && is_current()) {
				clear_current();
				current = true; // remembered for the next entry
			}
			viewport->_listener_remove(this);
		} break;
	}
}

void Listener::make_current() {
	current = true;
	if (!is_inside_tree() || !get_viewport())
		return;
	get_viewport()->_listener_set(this);
}

void Listener::clear_current() {
	current = false;
	if (!is_inside_tree() || !get_viewport())
		return;
	if (get_viewport()->get_listener() == this) {
		get_viewport()->_listener_set(nullptr);
		get_viewport()->_listener_make_next_current(this);
	}
}

bool Listener::is_current() const {
	if (is_inside_tree() && get_viewport())
		return get_viewport()->get_listener() == this;
	return current;
}

void Listener::_bind_methods() {
	ObjectTypeDB::bind_method("make_current", &Listener::make_current);
	ObjectTypeDB::bind_method("clear_current", &Listener::clear_current);
	ObjectTypeDB::bind_method("is_current", &Listener::is_current);
	ObjectTypeDB::bind_method("get_listener_transform", &Listener::get_listener_transform);
}
