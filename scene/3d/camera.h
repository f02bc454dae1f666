/* Camera: the 3D node a viewport draws its world from. It owns a visual-server
 * camera and keeps the protocol with its viewport: it registers on entering
 * the world, becomes current when it is the first or was marked current,
 * hands the current role on when it leaves, and while current keeps the
 * world's visibility indexer informed. Projection is not computed here yet:
 * the clip planes are the ones last given with set_frustum, and the rays
 * through the viewport all run along the view axis. */
#ifndef CAMERA_H
#define CAMERA_H

#include "core/math/plane.h"
#include "core/vector.h"
#include "scene/3d/spatial.h"

class Camera : public Spatial {
	OBJ_TYPE(Camera, Spatial);

	RID camera;
	bool current = false;
	Vector<Plane> frustum;
	Ref<World> registered_world; // the world whose indexer holds this camera

	void _update_camera();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_BECAME_CURRENT = 50,
		NOTIFICATION_LOST_CURRENT = 51,
	};

	RID get_camera() const { return camera; }
	virtual Transform get_camera_transform() const { return get_global_transform(); }

	void make_current();
	void clear_current();
	bool is_current() const;

	/* The world ray through a point of the viewport. Until projection lands
	 * the ray starts at the camera and runs along its view axis (-Z). */
	virtual Vector3 project_ray_origin(const Point2 &p_pos) const;
	virtual Vector3 project_ray_normal(const Point2 &p_pos) const;

	/* The six clip planes in world space; empty outside a world. */
	Vector<Plane> get_frustum() const;
	void set_frustum(const Vector<Plane> &p_planes);

	Camera();
	~Camera();
};

#endif // CAMERA_H
