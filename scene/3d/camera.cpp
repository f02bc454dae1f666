/* The camera's server object, its current-camera protocol with the viewport
 * and its registration with the world's indexer while current. */
#include "scene/3d/camera.h"

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "servers/visual_server.h"

void Camera::_update_camera() {
	VisualServer::get_singleton()->camera_set_transform(camera, get_camera_transform());
	if (!is_inside_tree() || !get_viewport())
		return;
	get_viewport()->_camera_transform_changed_notify();
	if (registered_world.is_valid() && get_viewport()->get_camera() == this)
		registered_world->_update_camera(this);
}

void Camera::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			Viewport *viewport = get_viewport();
			ERR_FAIL_COND(!viewport);
			bool first = viewport->_camera_add(this);
			if (!get_tree()->is_node_being_edited(this) && (current || first))
				make_current();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_update_camera();
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			Viewport *viewport = get_viewport();
			ERR_FAIL_COND(!viewport);
			if (!get_tree()->is_node_being_edited(this) && is_current()) {
				clear_current();
				current = true; // remembered for the next entry
			}
			viewport->_camera_remove(this);
		} break;
		case NOTIFICATION_BECAME_CURRENT: {
			Ref<World> world = get_world();
			if (world.is_valid() && registered_world.is_null()) {
				registered_world = world;
				world->_register_camera(this);
			}
		} break;
		case NOTIFICATION_LOST_CURRENT: {
			if (registered_world.is_valid()) {
				Ref<World> world = registered_world;
				registered_world.unref();
				world->_remove_camera(this);
			}
		} break;
	}
}

void Camera::make_current() {
	current = true;
	if (!is_inside_tree() || !get_viewport())
		return;
	get_viewport()->_camera_set(this);
}

void Camera::clear_current() {
	current = false;
	if (!is_inside_tree() || !get_viewport())
		return;
	if (get_viewport()->get_camera() == this) {
		get_viewport()->_camera_set(nullptr);
		get_viewport()->_camera_make_next_current(this);
	}
}

bool Camera::is_current() const {
	if (is_inside_tree() && get_viewport())
		return get_viewport()->get_camera() == this;
	return current;
}

Vector3 Camera::project_ray_origin(const Point2 &p_pos) const {
	(void)p_pos;
	return get_camera_transform().origin;
}

Vector3 Camera::project_ray_normal(const Point2 &p_pos) const {
	(void)p_pos;
	return get_camera_transform().basis.xform(Vector3(0, 0, -1)).normalized();
}

Vector<Plane> Camera::get_frustum() const {
	ERR_FAIL_COND_V(!is_inside_world(), Vector<Plane>());
	return frustum;
}

void Camera::set_frustum(const Vector<Plane> &p_planes) {
	frustum = p_planes;
	if (registered_world.is_valid())
		registered_world->_update_camera(this);
}

void Camera::_bind_methods() {
	ObjectTypeDB::bind_method("make_current", &Camera::make_current);
	ObjectTypeDB::bind_method("clear_current", &Camera::clear_current);
	ObjectTypeDB::bind_method("is_current", &Camera::is_current);
	ObjectTypeDB::bind_method("get_camera_transform", &Camera::get_camera_transform);
}

Camera::Camera() {
	camera = VisualServer::get_singleton()->camera_create();
}

Camera::~Camera() {
	if (registered_world.is_valid())
		registered_world->_remove_camera(this);
	VisualServer::get_singleton()->free(camera);
}
