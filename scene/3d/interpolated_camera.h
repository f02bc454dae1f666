/* InterpolatedCamera: a camera that, while enabled, moves part of the way
 * toward a target Spatial each idle frame, and toward a target Camera's clip
 * distances and fov or size when both share a projection mode. The target
 * is kept as a path and looked up again on every step. */
#ifndef INTERPOLATED_CAMERA_H
#define INTERPOLATED_CAMERA_H

#include "scene/3d/camera.h"

class InterpolatedCamera : public Camera {
	OBJ_TYPE(InterpolatedCamera, Camera);

	bool enabled = false;
	real_t speed = 1.0;
	NodePath target;

	void _step(real_t p_delta);
	void _set_target(Object *p_target);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_target(const Spatial *p_target);
	void set_target_path(const NodePath &p_path) { target = p_path; }
	NodePath get_target_path() const { return target; }

	void set_speed(real_t p_speed) { speed = p_speed; }
	real_t get_speed() const { return speed; }

	void set_interpolation_enabled(bool p_enable);
	bool is_interpolation_enabled() const { return enabled; }

	InterpolatedCamera() {}
};

#endif // INTERPOLATED_CAMERA_H
