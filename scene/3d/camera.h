/* Camera: the 3D node a viewport draws its world from. It owns a visual-server
 * camera and mirrors its projection, clip distances, layers, environment and
 * transform into it; it keeps the current-camera protocol with its viewport
 * and, while current, is registered with the world's visibility indexer. The
 * projection queries are computed from a CameraMatrix of the viewport's size;
 * a size with a zero component answers zero vectors and an empty frustum. */
#ifndef CAMERA_H
#define CAMERA_H

#include "core/math/camera_matrix.h"
#include "core/math/plane.h"
#include "core/vector.h"
#include "scene/3d/spatial.h"
#include "scene/resources/environment.h"

class Camera : public Spatial {
	OBJ_TYPE(Camera, Spatial);

public:
	enum Projection {
		PROJECTION_PERSPECTIVE,
		PROJECTION_ORTHOGONAL,
	};

	enum KeepAspect {
		KEEP_WIDTH,
		KEEP_HEIGHT,
	};

	enum {
		NOTIFICATION_BECAME_CURRENT = 50,
		NOTIFICATION_LOST_CURRENT = 51,
	};

private:
	bool force_change = false;
	bool current = false;
	Projection mode = PROJECTION_PERSPECTIVE;
	float fov = 0;
	float size = 1.0;
	float near = 0;
	float far = 0;
	float v_offset = 0;
	float h_offset = 0;
	KeepAspect keep_aspect = KEEP_HEIGHT;
	RID camera;
	uint32_t layers = 0xFFFFF;
	Ref<Environment> environment;

	Ref<World> registered_world; // the world whose indexer holds this camera
	bool frustum_override = false;
	Vector<Plane> frustum;

	/* The last projection built, with what it was built from: the queries
	 * of one frame ask for the same one again and again. */
	struct ProjectionCache {
		bool valid = false;
		Size2 size;
		Projection mode = PROJECTION_PERSPECTIVE;
		KeepAspect keep_aspect = KEEP_HEIGHT;
		float fov = 0, size_or_zero = 0, near = 0, far = 0;
		CameraMatrix matrix;
		real_t half_width = 0, half_height = 0;
	};
	mutable ProjectionCache projection_cache;
	/* The global transform last orthonormalized, and the result. */
	mutable bool camera_transform_valid = false;
	mutable Transform camera_transform_from;
	mutable Transform camera_transform;

	/* The projection for a viewport of the given size. */
	const ProjectionCache &_projection_for(const Size2 &p_size) const;

protected:
	void _update_camera();
	virtual void _request_camera_update() { _update_camera(); }
	void _update_camera_mode();

	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	/* Editor hooks: nothing in this build calls them. The outline shows
	 * the projection: a pyramid of the field of view, or the view box. */
	virtual bool _can_gizmo_scale() const { return false; }
	virtual RES _get_gizmo_geometry() const;

	void set_perspective(float p_fovy_degrees, float p_z_near, float p_z_far);
	void set_orthogonal(float p_size, float p_z_near, float p_z_far);

	void make_current();
	void clear_current();
	bool is_current() const;

	RID get_camera() const { return camera; }

	float get_fov() const { return fov; }
	float get_size() const { return size; }
	float get_zfar() const { return far; }
	float get_znear() const { return near; }
	int get_projection() const { return mode; }

	virtual Transform get_camera_transform() const;

	virtual Vector3 project_ray_normal(const Point2 &p_pos) const;
	virtual Vector3 project_ray_origin(const Point2 &p_pos) const;
	virtual Vector3 project_local_ray_normal(const Point2 &p_pos) const;
	virtual Point2 unproject_position(const Vector3 &p_pos) const;
	bool is_position_behind(const Vector3 &p_pos) const;
	virtual Vector3 project_position(const Point2 &p_point) const;

	void set_visible_layers(uint32_t p_layers);
	uint32_t get_visible_layers() const { return layers; }

	/* The six clip planes in world space; empty outside a world. */
	Vector<Plane> get_frustum() const;
	/* Native only: pins the planes get_frustum answers, instead of the
	 * projection, so the indexer can be driven with hand-made volumes. */
	void set_frustum(const Vector<Plane> &p_planes);

	void set_environment(const Ref<Environment> &p_environment);
	Ref<Environment> get_environment() const { return environment; }

	/* KEEP_WIDTH or KEEP_HEIGHT; the server is told at once. */
	void set_keep_aspect_mode(int p_aspect);
	int get_keep_aspect_mode() const { return keep_aspect; }

	void set_v_offset(float p_offset);
	float get_v_offset() const { return v_offset; }
	void set_h_offset(float p_offset);
	float get_h_offset() const { return h_offset; }

	Camera();
	~Camera();
};

#endif // CAMERA_H
