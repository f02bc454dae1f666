/* The interpolated camera's idle step toward its target. */
#include "scene/3d/interpolated_camera.h"

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"

void InterpolatedCamera::_step(real_t p_delta) {
	if (!enabled || !has_node(target))
		return;
	Spatial *node = get_node(target)->cast_to<Spatial>();
	// A target that is not a Spatial ends the step here, with the camera left where it is.
	if (!node)
		return;

	// The share of the remaining gap covered in this frame: speed 3 and a 0.1 s frame give 0.3,
	// and the next frame takes 0.3 of what is left, so the camera slows down as it nears a resting
	// target.
	real_t delta = speed * p_delta; // not clamped: above 1 it overshoots
	Transform target_xform = node->get_global_transform();
	set_global_transform(get_global_transform().interpolate_with(target_xform, delta));

	Camera *cam = node->cast_to<Camera>();
	if (!cam || cam->get_projection() != get_projection())
		return;
	// The clip distances and the fov or size blend by the same share: near 0.1 toward 0.5 at 0.25
	// gives 0.2. The old values are read before the setter below replaces them.
	float new_near = get_znear() + (cam->get_znear() - get_znear()) * delta;
	float new_far = get_zfar() + (cam->get_zfar() - get_zfar()) * delta;
	if (get_projection() == PROJECTION_ORTHOGONAL) {
		float new_size = get_size() + (cam->get_size() - get_size()) * delta;
		set_orthogonal(new_size, new_near, new_far);
	} else {
		float new_fov = get_fov() + (cam->get_fov() - get_fov()) * delta;
		set_perspective(new_fov, new_near, new_far);
	}
}

void InterpolatedCamera::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Enabling outside the tree has already switched processing on, because the editor
			// test in set_interpolation_enabled needs the tree; it is switched off here while
			// enabled stays set.
			if (get_tree()->is_editor_hint() && enabled)
				set_process(false);
		} break;
		case NOTIFICATION_PROCESS: {
			_step(get_process_delta_time());
		} break;
	}
}

void InterpolatedCamera::set_target(const Spatial *p_target) {
	ERR_FAIL_NULL(p_target);
	target = get_path_to(p_target);
}

void InterpolatedCamera::_set_target(Object *p_target) {
	// A null object stops here; one that is no Spatial casts to null and is refused by set_target,
	// so the old target stays in both cases.
	ERR_FAIL_NULL(p_target);
	set_target(p_target->cast_to<Spatial>());
}

void InterpolatedCamera::set_interpolation_enabled(bool p_enable) {
	if (enabled == p_enable)
		return;
	enabled = p_enable;
	// In the editor the flag is kept but processing is not started; switching off still reaches
	// set_process.
	if (p_enable && is_inside_tree() && get_tree()->is_editor_hint())
		return;
	set_process(p_enable);
}

void InterpolatedCamera::_bind_methods() {
	ObjectTypeDB::bind_method("set_target_path", &InterpolatedCamera::set_target_path);
	ObjectTypeDB::bind_method("get_target_path", &InterpolatedCamera::get_target_path);
	ObjectTypeDB::bind_method("set_target", &InterpolatedCamera::_set_target);
	ObjectTypeDB::bind_method("set_speed", &InterpolatedCamera::set_speed);
	ObjectTypeDB::bind_method("get_speed", &InterpolatedCamera::get_speed);
	ObjectTypeDB::bind_method("set_interpolation_enabled", &InterpolatedCamera::set_interpolation_enabled);
	ObjectTypeDB::bind_method("is_interpolation_enabled", &InterpolatedCamera::is_interpolation_enabled);

	ObjectTypeDB::add_property("InterpolatedCamera", PropertyInfo(Variant::NODE_PATH, "target"), "set_target_path", "get_target_path");
	ObjectTypeDB::add_property("InterpolatedCamera", PropertyInfo(Variant::REAL, "speed"), "set_speed", "get_speed");
	ObjectTypeDB::add_property("InterpolatedCamera", PropertyInfo(Variant::BOOL, "enabled"), "set_interpolation_enabled", "is_interpolation_enabled");
}
