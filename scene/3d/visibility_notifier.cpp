/* The 3D visibility notifier's registration with its world and its camera set. */
#include "scene/3d/visibility_notifier.h"

#include "core/object_type_db.h"
#include "scene/3d/camera.h"
#include "scene/resources/world.h"

void VisibilityNotifier::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			Ref<World> world = get_world();
			if (world.is_valid()) {
				registered_world = world;
				world->_register_notifier(this, _world_aabb());
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (registered_world.is_valid())
				registered_world->_update_notifier(this, _world_aabb());
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (registered_world.is_valid()) {
				Ref<World> world = registered_world;
				registered_world.unref();
				world->_remove_notifier(this);
			}
		} break;
	}
}

void VisibilityNotifier::set_aabb(const AABB &p_aabb) {
	if (aabb == p_aabb)
		return;
	aabb = p_aabb;
	if (registered_world.is_valid())
		registered_world->_update_notifier(this, _world_aabb());
}

void VisibilityNotifier::_enter_camera(Camera *p_camera) {
	ERR_FAIL_COND(cameras.has(p_camera));
	cameras.insert(p_camera);
	if (cameras.size() == 1) {
		emit_signal("enter_screen");
		_screen_enter();
	}
	emit_signal("enter_camera", p_camera);
}

void VisibilityNotifier::_exit_camera(Camera *p_camera) {
	ERR_FAIL_COND(!cameras.has(p_camera));
	cameras.erase(p_camera);
	emit_signal("exit_camera", p_camera);
	if (cameras.size() == 0) {
		emit_signal("exit_screen");
		_screen_exit();
	}
}

void VisibilityNotifier::_bind_methods() {
	ObjectTypeDB::bind_method("set_aabb", &VisibilityNotifier::set_aabb);
	ObjectTypeDB::bind_method("get_aabb", &VisibilityNotifier::get_aabb);
	ObjectTypeDB::bind_method("is_on_screen", &VisibilityNotifier::is_on_screen);
	ObjectTypeDB::add_signal("VisibilityNotifier", MethodInfo("enter_camera", PropertyInfo(Variant::OBJECT, "camera", PROPERTY_HINT_RESOURCE_TYPE, "Camera")));
	ObjectTypeDB::add_signal("VisibilityNotifier", MethodInfo("exit_camera", PropertyInfo(Variant::OBJECT, "camera", PROPERTY_HINT_RESOURCE_TYPE, "Camera")));
	ObjectTypeDB::add_signal("VisibilityNotifier", MethodInfo("enter_screen"));
	ObjectTypeDB::add_signal("VisibilityNotifier", MethodInfo("exit_screen"));
}

VisibilityNotifier::~VisibilityNotifier() {
	// Freed while still filed (outside a tree walk): the indexer must not keep it.
	if (registered_world.is_valid()) {
		Ref<World> world = registered_world;
		registered_world.unref();
		world->_remove_notifier(this);
	}
}
