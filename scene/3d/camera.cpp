/* The camera's server mirror, its property hooks, the current-camera protocol
 * with the viewport, its registration with the world's indexer while current
 * and the projection queries. */
#include "scene/3d/camera.h"

#include <cmath>

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/material.h"
#include "scene/resources/surface_tool.h"
#include "scene/resources/world.h"
#include "servers/visual_server.h"

static bool has_zero_component(const Size2 &p_size) {
	return p_size.x == 0 || p_size.y == 0;
}

// Returns the one cached projection, rebuilt when the viewport size or any lens setting differs
// from those it was made with. The result is a reference into that cache, so a later call with
// other inputs overwrites it. Callers must rule out a zero width or height first, because the
// aspect ratio divides by the height. A new lens setting that affects the matrix must join both
// the comparison and the copies below.
const Camera::ProjectionCache &Camera::_projection_for(const Size2 &p_size) const {
	ProjectionCache &c = projection_cache;
	if (c.valid && c.size == p_size && c.mode == mode && c.keep_aspect == keep_aspect && c.fov == fov && c.size_or_zero == size && c.near == near && c.far == far)
		return c;
	c.valid = true;
	c.size = p_size;
	c.mode = mode;
	c.keep_aspect = keep_aspect;
	c.fov = fov;
	c.size_or_zero = size;
	c.near = near;
	c.far = far;
	c.matrix = CameraMatrix();
	real_t aspect = p_size.x / p_size.y;
	if (mode == PROJECTION_ORTHOGONAL)
		c.matrix.set_orthogonal(size, aspect, near, far, keep_aspect == KEEP_WIDTH);
	else
		c.matrix.set_perspective(fov, aspect, near, far, keep_aspect == KEEP_WIDTH);
	// These are half extents, measured from the view axis to the edge of the near plane, which is
	// why the queries multiply them by coordinates running from -1 to 1.
	c.matrix.get_viewport_size(c.half_width, c.half_height);
	return c;
}

// The global transform with its scale and skew removed. The result is kept with the global
// transform it came from and recomputed only when that differs, so no caller has to invalidate it.
Transform Camera::get_camera_transform() const {
	Transform global = get_global_transform();
	if (!camera_transform_valid || !(global == camera_transform_from)) {
		camera_transform_from = global;
		camera_transform = global.orthonormalized();
		camera_transform_valid = true;
	}
	return camera_transform;
}

void Camera::_update_camera() {
	Transform tr = get_camera_transform();
	// The offsets shift a local copy along the camera's own up and right axes before it goes to
	// the server. The transform cached by get_camera_transform() does not contain them.
	tr.origin += tr.basis.get_axis(1) * v_offset + tr.basis.get_axis(0) * h_offset;
	VisualServer::get_singleton()->camera_set_transform(camera, tr);

	if (is_inside_tree() && is_current())
		get_viewport()->_camera_transform_changed_notify();
	// The world is told only while this camera is registered with it, which is the time between
	// becoming current and losing that state.
	if (is_current() && get_world().is_valid() && registered_world.is_valid())
		registered_world->_update_camera(this);
}

// Sends the lens settings to the server even when they look unchanged. _set() writes the members
// directly, so after setting "fov" to 70 the call set_perspective(70, near, far) would compare
// equal and return early; force_change gets past that test, and the setter then clears it.
void Camera::_update_camera_mode() {
	force_change = true;
	if (mode == PROJECTION_ORTHOGONAL)
		set_orthogonal(size, near, far);
	else
		set_perspective(fov, near, far);
}

void Camera::set_perspective(float p_fovy_degrees, float p_z_near, float p_z_far) {
	// A repeated call with the same values costs no server call, unless _update_camera_mode()
	// forces it.
	if (!force_change && mode == PROJECTION_PERSPECTIVE && fov == p_fovy_degrees && near == p_z_near && far == p_z_far)
		return;
	fov = p_fovy_degrees;
	near = p_z_near;
	far = p_z_far;
	mode = PROJECTION_PERSPECTIVE;
	VisualServer::get_singleton()->camera_set_perspective(camera, fov, near, far);
	force_change = false;
}

void Camera::set_orthogonal(float p_size, float p_z_near, float p_z_far) {
	if (!force_change && mode == PROJECTION_ORTHOGONAL && size == p_size && near == p_z_near && far == p_z_far)
		return;
	size = p_size;
	near = p_z_near;
	far = p_z_far;
	mode = PROJECTION_ORTHOGONAL;
	VisualServer::get_singleton()->camera_set_orthogonal(camera, size, near, far);
	force_change = false;
}

void Camera::set_keep_aspect_mode(int p_aspect) {
	// Any value other than KEEP_WIDTH becomes KEEP_HEIGHT, so an unknown number cannot leave the
	// mode undefined.
	keep_aspect = p_aspect == KEEP_WIDTH ? KEEP_WIDTH : KEEP_HEIGHT;
	VisualServer::get_singleton()->camera_set_use_vertical_aspect(camera, keep_aspect == KEEP_WIDTH);
}

void Camera::set_visible_layers(uint32_t p_layers) {
	layers = p_layers;
	VisualServer::get_singleton()->camera_set_visible_layers(camera, layers);
}

void Camera::set_environment(const Ref<Environment> &p_environment) {
	if (environment != p_environment)
		environment = p_environment;
	// A null environment is sent as an empty RID, which removes the one set before.
	VisualServer::get_singleton()->camera_set_environment(camera, environment.is_valid() ? environment->get_rid() : RID());
}

void Camera::set_v_offset(float p_offset) {
	v_offset = p_offset;
	_update_camera();
}

void Camera::set_h_offset(float p_offset) {
	h_offset = p_offset;
	_update_camera();
}

/* Property hooks. */

bool Camera::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "projection") {
		int proj = p_value;
		// A number that matches neither mode leaves the current mode as it is.
		if (proj == PROJECTION_PERSPECTIVE)
			mode = PROJECTION_PERSPECTIVE;
		else if (proj == PROJECTION_ORTHOGONAL)
			mode = PROJECTION_ORTHOGONAL;
	} else if (name == "fov" || name == "fovy" || name == "fovx") {
		// The three names share one member. Which axis the angle covers is decided by keep_aspect,
		// not by the name used.
		fov = p_value;
	} else if (name == "size" || name == "sizex" || name == "sizey") {
		size = p_value;
	} else if (name == "near") {
		near = p_value;
	} else if (name == "far") {
		far = p_value;
	} else if (name == "keep_aspect") {
		set_keep_aspect_mode(int(p_value));
	} else if (name == "vaspect") {
		// This name can be set but is neither listed nor returned by _get(): true means
		// KEEP_WIDTH, false KEEP_HEIGHT.
		set_keep_aspect_mode(bool(p_value) ? KEEP_WIDTH : KEEP_HEIGHT);
	} else if (name == "h_offset") {
		h_offset = p_value;
	} else if (name == "v_offset") {
		v_offset = p_value;
	} else if (name == "current") {
		if (bool(p_value)) {
			// Outside the tree there is no viewport to tell, so the flag waits until the camera
			// enters a world.
			current = true;
			if (is_inside_tree())
				get_viewport()->_camera_set(this);
		} else {
			clear_current();
		}
	} else if (name == "visible_layers") {
		set_visible_layers(uint32_t(int64_t(p_value)));
	} else if (name == "environment") {
		set_environment(Ref<Environment>(p_value));
	} else {
		return false;
	}
	_update_camera_mode();
	return true;
}

bool Camera::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "projection") {
		r_ret = int(mode);
	} else if (name == "fov" || name == "fovy" || name == "fovx") {
		r_ret = fov;
	} else if (name == "size" || name == "sizex" || name == "sizey") {
		r_ret = size;
	} else if (name == "near") {
		r_ret = near;
	} else if (name == "far") {
		r_ret = far;
	} else if (name == "keep_aspect") {
		r_ret = int(keep_aspect);
	} else if (name == "current") {
		// In a scene being edited the stored flag is what counts, so that it is saved as the user
		// set it. Elsewhere the answer is whether the viewport really uses this camera.
		if (is_inside_tree() && get_tree()->is_node_being_edited(this))
			r_ret = current;
		else
			r_ret = is_current();
	} else if (name == "visible_layers") {
		r_ret = int64_t(layers);
	} else if (name == "h_offset") {
		r_ret = h_offset;
	} else if (name == "v_offset") {
		r_ret = v_offset;
	} else if (name == "environment") {
		r_ret = environment;
	} else {
		return false;
	}
	return true;
}

void Camera::_get_property_list(List<PropertyInfo> *p_list) const {
	// Enum hints label values by position, so the order of the labels must follow the numeric
	// values of the constants.
	p_list->push_back(PropertyInfo(Variant::INT, "projection", PROPERTY_HINT_ENUM, "Perspective,Orthogonal"));
	if (mode == PROJECTION_PERSPECTIVE) {
		// The value is saved once under the neutral name and shown in the editor under the name of
		// the axis it applies to, fovy when the height is kept and fovx when the width is. The
		// size below works the same way.
		p_list->push_back(PropertyInfo(Variant::REAL, "fov", PROPERTY_HINT_RANGE, "1,179,0.1", PROPERTY_USAGE_NOEDITOR));
		if (keep_aspect == KEEP_HEIGHT)
			p_list->push_back(PropertyInfo(Variant::REAL, "fovy", PROPERTY_HINT_RANGE, "1,179,0.1", PROPERTY_USAGE_EDITOR));
		else
			p_list->push_back(PropertyInfo(Variant::REAL, "fovx", PROPERTY_HINT_RANGE, "1,179,0.1", PROPERTY_USAGE_EDITOR));
	} else {
		p_list->push_back(PropertyInfo(Variant::REAL, "size", PROPERTY_HINT_RANGE, "1,16384,0.01", PROPERTY_USAGE_NOEDITOR));
		if (keep_aspect == KEEP_HEIGHT)
			p_list->push_back(PropertyInfo(Variant::REAL, "sizey", PROPERTY_HINT_RANGE, "0.1,16384,0.01", PROPERTY_USAGE_EDITOR));
		else
			p_list->push_back(PropertyInfo(Variant::REAL, "sizex", PROPERTY_HINT_RANGE, "0.1,16384,0.01", PROPERTY_USAGE_EDITOR));
	}
	p_list->push_back(PropertyInfo(Variant::REAL, "near", PROPERTY_HINT_EXP_RANGE, "0.01,4096.0,0.01"));
	p_list->push_back(PropertyInfo(Variant::REAL, "far", PROPERTY_HINT_EXP_RANGE, "0.01,4096.0,0.01"));
	p_list->push_back(PropertyInfo(Variant::INT, "keep_aspect", PROPERTY_HINT_ENUM, "Keep Width,Keep Height"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "current"));
	p_list->push_back(PropertyInfo(Variant::INT, "visible_layers", PROPERTY_HINT_ALL_FLAGS));
	p_list->push_back(PropertyInfo(Variant::OBJECT, "environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"));
	p_list->push_back(PropertyInfo(Variant::REAL, "h_offset"));
	p_list->push_back(PropertyInfo(Variant::REAL, "v_offset"));
}

/* The current-camera protocol. */

void Camera::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			// The camera takes over if it was marked current or if the viewport reports it as the
			// first one. Cameras in an edited scene are added too but do not take over here.
			bool first = get_viewport()->_camera_add(this);
			if (!get_tree()->is_node_being_edited(this) && (current || first))
				make_current();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_request_camera_update();
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (!get_tree()->is_node_being_edited(this)) {
				// A current camera hands over to another one and then sets its flag again, because
				// clear_current() has just cleared it. A camera that was not current drops the
				// flag, so it does not take the view back when it returns.
				if (is_current()) {
					clear_current();
					current = true; // taken again on the next entry
				} else {
					current = false;
				}
			}
			// Removed only after the handover above, which still goes through the viewport.
			get_viewport()->_camera_remove(this);
		} break;
		case NOTIFICATION_BECAME_CURRENT: {
			Ref<World> world = get_world();
			// The null test keeps the camera from registering twice. The world is remembered so
			// that the later removal goes to the same one, even if get_world() has changed by
			// then.
			if (world.is_valid() && registered_world.is_null()) {
				registered_world = world;
				world->_register_camera(this);
			}
		} break;
		case NOTIFICATION_LOST_CURRENT: {
			if (registered_world.is_valid()) {
				// The local reference keeps the world alive through the call, while the member is
				// already empty and _update_camera() no longer treats the camera as registered.
				Ref<World> world = registered_world;
				registered_world.unref();
				world->_remove_camera(this);
			}
		} break;
	}
}

void Camera::make_current() {
	current = true;
	// Outside the tree only the wish is recorded; NOTIFICATION_ENTER_WORLD acts on it.
	if (!is_inside_tree())
		return;
	get_viewport()->_camera_set(this);
}

void Camera::clear_current() {
	current = false;
	if (!is_inside_tree())
		return;
	// The viewport is touched only if it is using this camera, so clearing the flag on another one
	// does not disturb the view. The slot is emptied first and then offered to the next camera,
	// with this one passed along as the one giving it up.
	if (get_viewport()->get_camera() == this) {
		get_viewport()->_camera_set(nullptr);
		get_viewport()->_camera_make_next_current(this);
	}
}

// The viewport decides while the camera is in a running tree. Outside the tree, or in an edited
// scene, the stored flag answers instead.
bool Camera::is_current() const {
	if (is_inside_tree() && !get_tree()->is_node_being_edited(this))
		return get_viewport()->get_camera() == this;
	return current;
}

/* Projection queries. */

Vector3 Camera::project_local_ray_normal(const Point2 &p_pos) const {
	ERR_FAIL_COND_V(!is_inside_tree(), Vector3());
	Size2 viewport_size = get_viewport()->get_camera_rect_size();
	if (has_zero_component(viewport_size))
		return Vector3();
	// Orthogonal rays are parallel, so the screen point does not matter.
	if (mode == PROJECTION_ORTHOGONAL)
		return Vector3(0, 0, -1);

	Vector2 cpos = get_viewport()->get_camera_coords(p_pos);
	const ProjectionCache &proj = _projection_for(viewport_size);
	real_t hw = proj.half_width, hh = proj.half_height;
	// Pixels become -1 to 1 and are then scaled by the half extent: in a viewport 800 wide, x =
	// 600 gives 600 / 800 * 2 - 1 = 0.5, half way from the centre to the right edge. Y is flipped
	// because screen y grows downwards and camera y upwards.
	double x = (double(cpos.x) / viewport_size.x * 2.0 - 1.0) * hw;
	double y = ((1.0 - double(cpos.y) / viewport_size.y) * 2.0 - 1.0) * hh;
	return Vector3(real_t(x), real_t(y), -near).normalized();
}

Vector3 Camera::project_ray_normal(const Point2 &p_pos) const {
	Vector3 ray = project_local_ray_normal(p_pos);
	return get_camera_transform().basis.xform(ray).normalized();
}

Vector3 Camera::project_ray_origin(const Point2 &p_pos) const {
	ERR_FAIL_COND_V(!is_inside_tree(), Vector3());
	Size2 viewport_size = get_viewport()->get_camera_rect_size();
	Vector2 cpos = get_viewport()->get_camera_coords(p_pos);
	ERR_FAIL_COND_V(viewport_size.y == 0, Vector3());

	// All perspective rays start at the eye; only orthogonal ones start at a place that depends on
	// the point.
	if (mode == PROJECTION_PERSPECTIVE)
		return get_camera_transform().origin;

	Vector2 pos = cpos / viewport_size;
	real_t vsize, hsize;
	// size spans the kept axis and the other follows from the aspect ratio. With size 10 in an 800
	// by 400 viewport, keeping the width gives 10 by 5 and keeping the height gives 20 by 10.
	if (keep_aspect == KEEP_WIDTH) {
		vsize = size / (viewport_size.x / viewport_size.y);
		hsize = size;
	} else {
		hsize = size * (viewport_size.x / viewport_size.y);
		vsize = size;
	}
	Vector3 ray;
	// Measured from the centre of the view: with hsize 20 and pos.x 0.75 this is 15 - 10 = 5 units
	// to the right.
	ray.x = pos.x * hsize - hsize * 0.5;
	ray.y = (1.0 - pos.y) * vsize - vsize * 0.5;
	ray.z = -near;
	return get_camera_transform().xform(ray);
}

// World position on the near plane under a screen point, in either projection mode. It measures
// against the visible rectangle and takes the point as given, whereas the ray queries use the
// camera rectangle and get_camera_coords(). That makes it the counterpart of unproject_position()
// for points on the near plane.
Vector3 Camera::project_position(const Point2 &p_point) const {
	ERR_FAIL_COND_V(!is_inside_tree(), Vector3());
	Size2 viewport_size = get_viewport()->get_visible_rect().size;
	if (has_zero_component(viewport_size))
		return Vector3();

	const ProjectionCache &proj = _projection_for(viewport_size);
	real_t hw = proj.half_width, hh = proj.half_height;
	double x = (double(p_point.x) / viewport_size.x * 2.0 - 1.0) * hw;
	double y = ((1.0 - double(p_point.y) / viewport_size.y) * 2.0 - 1.0) * hh;
	return get_camera_transform().xform(Vector3(real_t(x), real_t(y), -near));
}

Point2 Camera::unproject_position(const Vector3 &p_pos) const {
	ERR_FAIL_COND_V(!is_inside_tree(), Vector2());
	Size2 viewport_size = get_viewport()->get_visible_rect().size;
	if (has_zero_component(viewport_size))
		return Vector2();

	const CameraMatrix &cm = _projection_for(viewport_size).matrix;
	Transform tr = get_camera_transform();
	Vector3 l = tr.basis.xform_inv(p_pos - tr.origin); // the basis is orthonormal
	// The Plane serves as a four-component vector: the point goes in its normal and d is the
	// homogeneous coordinate, by which x and y are divided after the projection.
	Plane p(l.x, l.y, l.z, 1.0);
	p = cm.xform4(p);
	double x = double(p.normal.x) / p.d;
	double y = double(p.normal.y) / p.d;
	// Maps -1 to 1 back to pixels with y flipped: in an 800 by 400 viewport, x = 0.5 and y = 0.5
	// give 600 and 100. Points behind a perspective camera also yield coordinates, so test them
	// with is_position_behind() first.
	return Point2(real_t(viewport_size.x * 0.5 * (x + 1.0)), real_t(0.5 * viewport_size.y * (1.0 - y)));
}

bool Camera::is_position_behind(const Vector3 &p_pos) const {
	Transform t = get_global_transform();
	// The camera looks along its negative Z axis. This is the unreduced global transform, so the
	// axis is normalized here to keep the distances below in world units.
	Vector3 eyedir = (-t.basis.get_axis(2)).normalized();
	// The border is the near plane, not the eye. For a camera at the origin with near 0.1, a point
	// 0.05 in front gives 0.05 < 0.1 and counts as behind.
	return eyedir.dot(p_pos) < (eyedir.dot(t.origin) + near);
}

Vector<Plane> Camera::get_frustum() const {
	ERR_FAIL_COND_V(!is_inside_world(), Vector<Plane>());
	// Planes given to set_frustum() win over the computed ones, whatever the transform, lens or
	// viewport size.
	if (frustum_override)
		return frustum;
	Size2 viewport_size = get_viewport()->get_visible_rect().size;
	if (has_zero_component(viewport_size))
		return Vector<Plane>();
	return _projection_for(viewport_size).matrix.get_projection_planes(get_camera_transform());
}

void Camera::set_frustum(const Vector<Plane> &p_planes) {
	frustum_override = true;
	frustum = p_planes;
	// The override changes what get_frustum() returns without any movement of the node, so the
	// world has to be told here.
	if (registered_world.is_valid())
		registered_world->_update_camera(this);
}

/* Adds the closed outline through p_points as line segments, one vertex
 * pair per edge, ending with the edge back to the first point. */
static void add_outline(SurfaceTool *p_tool, const Vector3 *p_points, int p_count) {
	for (int i = 0; i < p_count; i++) {
		p_tool->add_vertex(p_points[i]);
		p_tool->add_vertex(p_points[(i + 1) % p_count]);
	}
}

RES Camera::_get_gizmo_geometry() const {
	Ref<SurfaceTool> tool = memnew(SurfaceTool);
	Ref<FixedMaterial> material = memnew(FixedMaterial);
	material->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(1.0, 0.5, 1.0, 0.5));
	material->set_line_width(4.0);
	material->set_flag(Material::FLAG_DOUBLE_SIDED, true);
	material->set_flag(Material::FLAG_UNSHADED, true);
	tool->begin(Mesh::PRIMITIVE_LINES);
	tool->set_material(material);

	if (mode == PROJECTION_PERSPECTIVE) {
		// The whole field of view opens the pyramid, not half of it.
		const double angle = Math::deg2rad((double)fov);
		const float a = (float)std::sin(angle);
		const float z = (float)-std::cos(angle);
		const Vector3 apex;
		// Each triangle starts at the eye. Together their far edges draw the square base, so it
		// needs no outline of its own.
		const Vector3 sides[4][3] = {
			{ apex, Vector3(a, a, z), Vector3(a, -a, z) }, // right
			{ apex, Vector3(-a, a, z), Vector3(-a, -a, z) }, // left
			{ apex, Vector3(a, a, z), Vector3(-a, a, z) }, // top
			{ apex, Vector3(a, -a, z), Vector3(-a, -a, z) }, // bottom
		};
		for (const auto &side : sides)
			add_outline(tool.ptr(), side, 3);
		// A small triangle standing on the middle of the upper edge shows which way is up.
		const Vector3 up[3] = { Vector3(0, 1.5f * a, z), Vector3(0.25f * a, a, z), Vector3(-0.25f * a, a, z) };
		add_outline(tool.ptr(), up, 3);
	} else {
		// Half the size, since the box is centred on the view axis: size 10 reaches from -5 to 5.
		// The box is one unit deep, and its left and right sides need no entry because the four
		// faces already draw all their edges.
		const float s = size * 0.5f;
		const Vector3 faces[4][4] = {
			{ Vector3(-s, -s, 0), Vector3(s, -s, 0), Vector3(s, s, 0), Vector3(-s, s, 0) }, // front
			{ Vector3(-s, -s, -1), Vector3(s, -s, -1), Vector3(s, s, -1), Vector3(-s, s, -1) }, // back
			{ Vector3(-s, s, 0), Vector3(s, s, 0), Vector3(s, s, -1), Vector3(-s, s, -1) }, // top
			{ Vector3(-s, -s, 0), Vector3(s, -s, 0), Vector3(s, -s, -1), Vector3(-s, -s, -1) }, // bottom
		};
		for (const auto &face : faces)
			add_outline(tool.ptr(), face, 4);
		const Vector3 up[3] = { Vector3(0, 1.5f * s, -1), Vector3(0.25f * s, s, -1), Vector3(-0.25f * s, s, -1) };
		add_outline(tool.ptr(), up, 3);
	}
	return tool->commit();
}

// Only methods and constants are registered here; the properties are served by _set(), _get() and
// _get_property_list().
void Camera::_bind_methods() {
	ObjectTypeDB::bind_method("project_ray_normal", &Camera::project_ray_normal);
	ObjectTypeDB::bind_method("project_local_ray_normal", &Camera::project_local_ray_normal);
	ObjectTypeDB::bind_method("project_ray_origin", &Camera::project_ray_origin);
	ObjectTypeDB::bind_method("unproject_position", &Camera::unproject_position);
	ObjectTypeDB::bind_method("is_position_behind", &Camera::is_position_behind);
	ObjectTypeDB::bind_method("project_position", &Camera::project_position);
	ObjectTypeDB::bind_method("set_perspective", &Camera::set_perspective);
	ObjectTypeDB::bind_method("set_orthogonal", &Camera::set_orthogonal);
	ObjectTypeDB::bind_method("make_current", &Camera::make_current);
	ObjectTypeDB::bind_method("clear_current", &Camera::clear_current);
	ObjectTypeDB::bind_method("is_current", &Camera::is_current);
	ObjectTypeDB::bind_method("get_camera_transform", &Camera::get_camera_transform);
	ObjectTypeDB::bind_method("get_fov", &Camera::get_fov);
	ObjectTypeDB::bind_method("get_size", &Camera::get_size);
	ObjectTypeDB::bind_method("get_zfar", &Camera::get_zfar);
	ObjectTypeDB::bind_method("get_znear", &Camera::get_znear);
	ObjectTypeDB::bind_method("get_projection", &Camera::get_projection);
	ObjectTypeDB::bind_method("set_h_offset", &Camera::set_h_offset);
	ObjectTypeDB::bind_method("get_h_offset", &Camera::get_h_offset);
	ObjectTypeDB::bind_method("set_v_offset", &Camera::set_v_offset);
	ObjectTypeDB::bind_method("get_v_offset", &Camera::get_v_offset);
	ObjectTypeDB::bind_method("set_visible_layers", &Camera::set_visible_layers);
	ObjectTypeDB::bind_method("get_visible_layers", &Camera::get_visible_layers);
	ObjectTypeDB::bind_method("set_environment", &Camera::set_environment);
	ObjectTypeDB::bind_method("get_environment:Environment", &Camera::get_environment);
	ObjectTypeDB::bind_method("set_keep_aspect_mode", &Camera::set_keep_aspect_mode);
	ObjectTypeDB::bind_method("get_keep_aspect_mode", &Camera::get_keep_aspect_mode);

	BIND_CONSTANT(PROJECTION_PERSPECTIVE);
	BIND_CONSTANT(PROJECTION_ORTHOGONAL);
	BIND_CONSTANT(KEEP_WIDTH);
	BIND_CONSTANT(KEEP_HEIGHT);
}

Camera::Camera() {
	// The server camera must exist first, because the setters below send their values to it.
	camera = VisualServer::get_singleton()->camera_create();
	set_perspective(60.0, 0.1, 100.0);
	// Turns on the lowest 20 layer bits.
	set_visible_layers(0xFFFFF);
}

Camera::~Camera() {
	// A camera destroyed while still registered must leave the world first, or the world would
	// keep a pointer to a dead object.
	if (registered_world.is_valid())
		registered_world->_remove_camera(this);
	VisualServer::get_singleton()->free(camera);
}
