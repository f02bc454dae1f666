/* The 2D visibility notifier's registration with its world and its viewport set. */
#include "scene/2d/visibility_notifier_2d.h"

#include "core/object_type_db.h"
#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"

void VisibilityNotifier2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Ref<World2D> world = get_world_2d();
			if (world.is_valid()) {
				registered_world = world;
				world->_register_notifier(this, _world_rect());
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (registered_world.is_valid())
				registered_world->_update_notifier(this, _world_rect());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (registered_world.is_valid()) {
				Ref<World2D> world = registered_world;
				registered_world.unref();
				world->_remove_notifier(this);
			}
		} break;
	}
}

void VisibilityNotifier2D::set_rect(const Rect2 &p_rect) {
	if (rect == p_rect)
		return;
	rect = p_rect;
	if (registered_world.is_valid())
		registered_world->_update_notifier(this, _world_rect());
}

void VisibilityNotifier2D::_enter_viewport(Viewport *p_viewport) {
	ERR_FAIL_COND(viewports.has(p_viewport));
	viewports.insert(p_viewport);
	if (viewports.size() == 1) {
		emit_signal("enter_screen");
		_screen_enter();
	}
	emit_signal("enter_viewport", p_viewport);
}

void VisibilityNotifier2D::_exit_viewport(Viewport *p_viewport) {
	ERR_FAIL_COND(!viewports.has(p_viewport));
	viewports.erase(p_viewport);
	emit_signal("exit_viewport", p_viewport);
	if (viewports.size() == 0) {
		emit_signal("exit_screen");
		_screen_exit();
	}
}

void VisibilityNotifier2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_rect", &VisibilityNotifier2D::set_rect);
	ObjectTypeDB::bind_method("get_rect", &VisibilityNotifier2D::get_rect);
	ObjectTypeDB::bind_method("is_on_screen", &VisibilityNotifier2D::is_on_screen);
	ObjectTypeDB::add_signal("VisibilityNotifier2D", MethodInfo("enter_viewport", PropertyInfo(Variant::OBJECT, "viewport", PROPERTY_HINT_RESOURCE_TYPE, "Viewport")));
	ObjectTypeDB::add_signal("VisibilityNotifier2D", MethodInfo("exit_viewport", PropertyInfo(Variant::OBJECT, "viewport", PROPERTY_HINT_RESOURCE_TYPE, "Viewport")));
	ObjectTypeDB::add_signal("VisibilityNotifier2D", MethodInfo("enter_screen"));
	ObjectTypeDB::add_signal("VisibilityNotifier2D", MethodInfo("exit_screen"));
}

VisibilityNotifier2D::~VisibilityNotifier2D() {
	// Freed while still filed (outside a tree walk): the indexer must not keep it.
	if (registered_world.is_valid()) {
		Ref<World2D> world = registered_world;
		registered_world.unref();
		world->_remove_notifier(this);
	}
}
