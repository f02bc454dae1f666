/* Cameras and the 3D pass of one viewport: projection, the frustum cull in
 * the scenario octree, the room walk, light gathering and ordering, shadow
 * fitting for the lights that cast them, the sampling of the baked light
 * probes that visible geometry uses, and the submission of lights and
 * geometry between begin_scene and end_scene; baked lights and their
 * samplers. The cull arrays are the server's fixed scratch; nothing but the
 * pass stamps outlives a pass. */
#include "servers/visual/visual_server_scene.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "core/sort.h"

// Ownership is tested before the lookup, so an id that is not a camera gives null without an error
// message, unlike the setters below, which report a missing record.
auto VisualServerRaster::get_camera_record(RID p_camera) const -> const Camera * {
	return camera_owner.owns(p_camera) ? camera_owner.get(p_camera) : nullptr;
}

auto VisualServerRaster::camera_create() -> RID {
	return camera_owner.make_rid(memnew(Camera));
}
void VisualServerRaster::camera_set_perspective(RID p_camera, float p_fovy_degrees, float p_z_near, float p_z_far) {
	changes++;
	Camera *camera = camera_owner.get(p_camera);
	ERR_FAIL_COND(!camera);
	camera->type = Camera::PERSPECTIVE;
	camera->fov = p_fovy_degrees;
	camera->znear = p_z_near;
	camera->zfar = p_z_far;
}
void VisualServerRaster::camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) {
	changes++;
	Camera *camera = camera_owner.get(p_camera);
	ERR_FAIL_COND(!camera);
	camera->type = Camera::ORTHOGONAL;
	camera->size = p_size;
	camera->znear = p_z_near;
	camera->zfar = p_z_far;
}
void VisualServerRaster::camera_set_transform(RID p_camera, const Transform &p_transform) {
	changes++;
	Camera *camera = camera_owner.get(p_camera);
	ERR_FAIL_COND(!camera);
	// Scale and shear are removed here, so the rest of the pass can read the camera's basis
	// columns as unit directions; the lispsm fit, for one, takes the view direction from column 2
	// without normalising it.
	camera->transform = p_transform.orthonormalized();
}
void VisualServerRaster::camera_set_visible_layers(RID p_camera, uint32_t p_layers) {
	changes++;
	Camera *camera = camera_owner.get(p_camera);
	ERR_FAIL_COND(!camera);
	camera->visible_layers = p_layers;
}
auto VisualServerRaster::camera_get_visible_layers(RID p_camera) const -> uint32_t {
	const Camera *camera = camera_owner.get(p_camera);
	ERR_FAIL_COND_V(!camera, 0);
	return camera->visible_layers;
}
void VisualServerRaster::camera_set_environment(RID p_camera, RID p_env) {
	Camera *camera = camera_owner.get(p_camera);
	ERR_FAIL_COND(!camera);
	camera->env = p_env;
}
auto VisualServerRaster::camera_get_environment(RID p_camera) const -> RID {
	const Camera *camera = camera_owner.get(p_camera);
	ERR_FAIL_COND_V(!camera, RID());
	return camera->env;
}
void VisualServerRaster::camera_set_use_vertical_aspect(RID p_camera, bool p_enable) {
	Camera *camera = camera_owner.get(p_camera);
	ERR_FAIL_COND(!camera);
	camera->vaspect = p_enable;
}
auto VisualServerRaster::camera_is_using_vertical_aspect(RID p_camera, bool) const -> bool {
	const Camera *camera = camera_owner.get(p_camera);
	ERR_FAIL_COND_V(!camera, false);
	return camera->vaspect;
}
void VisualServerRaster::_free_camera(RID p_rid) {
	// The pointer is fetched while the id is still registered; once the id is freed, this local is
	// what memdelete has left to work with.
	Camera *camera = camera_owner.get(p_rid);
	camera_owner.free(p_rid);
	memdelete(camera);
}

// The near and far distances are arguments rather than the camera's own, so the same lens can be
// cut into slices: the main pass gives the full range, the split shadows one slice at a time. The
// aspect comes from viewport_rect, which must therefore be set, with a height above zero, before a
// call. r_ortho may be null when the caller does not need the kind of projection.
CameraMatrix VisualServerRaster::_camera_projection(const Camera *p_camera, float p_near, float p_far, bool *r_ortho) const {
	float aspect = float(viewport_rect.width) / float(viewport_rect.height);
	CameraMatrix projection;
	if (p_camera->type == Camera::ORTHOGONAL)
		projection.set_orthogonal(p_camera->size, aspect, p_near, p_far, p_camera->vaspect);
	else
		projection.set_perspective(p_camera->fov, aspect, p_near, p_far, p_camera->vaspect);
	if (r_ortho)
		*r_ortho = p_camera->type == Camera::ORTHOGONAL;
	return projection;
}

void VisualServerRaster::_draw_viewport_camera(Viewport *p_viewport, bool p_ignore_camera) {
	Camera *camera = camera_owner.owns(p_viewport->camera) ? camera_owner.get(p_viewport->camera) : nullptr;
	Scenario *scenario = scenario_owner.get(p_viewport->scenario);
	ERR_FAIL_COND(!scenario); // the viewport pass tests it first
	// This runs before either branch, because the camera pass goes on to read the octree, the
	// world boxes and the light sets; updating later would cull against the state from before the
	// changes.
	_update_instances();
	if (p_ignore_camera)
		_render_no_camera(p_viewport, nullptr, scenario);
	else
		_render_camera(p_viewport, camera, scenario);
}

// A scene is still begun and ended, with an identity camera and neither lights nor geometry, so
// the viewport gets its environment. The scenario's own environment wins over its fallback.
void VisualServerRaster::_render_no_camera(Viewport *p_viewport, Camera *, Scenario *p_scenario) {
	RID environment = p_scenario->environment.is_valid() ? p_scenario->environment : p_scenario->fallback_environment;
	rasterizer->set_camera(Transform(), CameraMatrix(), false);
	rasterizer->begin_scene(p_viewport->viewport_data, environment, p_scenario->debug);
	rasterizer->set_viewport(viewport_rect);
	rasterizer->end_scene();
}

// Returns the eight world-space corners of the camera's view volume between the two distances. An
// empty vector means the projection gave no corners, so callers have to test the size before they
// index it.
Vector<Vector3> VisualServerRaster::_camera_generate_endpoints(Instance *, Camera *p_camera, float p_near, float p_far) {
	CameraMatrix projection = _camera_projection(p_camera, p_near, p_far);
	Vector<Vector3> points;
	points.resize(8);
	bool res = projection.get_endpoints(p_camera->transform, points.ptr());
	ERR_FAIL_COND_V(!res, Vector<Vector3>());
	return points;
}

/* The light's basis columns, each normalised; a zero column stays zero. */
static void light_axes(const Transform &p_transform, Vector3 *r_axes) {
	// The length test comes before normalized() so that a light scaled to nothing along one axis
	// gives a zero vector rather than a division by zero.
	for (int i = 0; i < 3; i++) {
		Vector3 axis = p_transform.basis.get_axis(i);
		r_axes[i] = axis.length_squared() > 0 ? axis.normalized() : Vector3();
	}
}

/* Six planes around the points' spans on the light's axes, the one towards
 * the light pushed far out so that every caster in front of them stays in. */
static Vector<Plane> light_box_planes(const Vector3 *p_axes, const Vector3 *p_points, int p_count) {
	// These stay unset when p_count is 0, so the caller must refuse an empty point set first, as
	// _camera_generate_orthogonal_planes does.
	float min[3], max[3];
	for (int a = 0; a < 3; a++) {
		for (int i = 0; i < p_count; i++) {
			float d = p_axes[a].dot(p_points[i]);
			if (i == 0 || d < min[a])
				min[a] = d;
			if (i == 0 || d > max[a])
				max[a] = d;
		}
	}
	// Each axis gives two opposed planes whose inner side satisfies normal.dot(p) <= d. With spans
	// from -3 to 5 on the first axis they are (axis, 5) and (-axis, 3), the second meaning that
	// the coordinate is at least -3. Lights shine along their negative third axis, so only the
	// positive third plane gets the extra distance.
	Vector<Plane> planes;
	planes.push_back(Plane(p_axes[0], max[0]));
	planes.push_back(Plane(-p_axes[0], -min[0]));
	planes.push_back(Plane(p_axes[1], max[1]));
	planes.push_back(Plane(-p_axes[1], -min[1]));
	planes.push_back(Plane(p_axes[2], max[2] + 1000000));
	planes.push_back(Plane(-p_axes[2], -min[2]));
	return planes;
}

Vector<Plane> VisualServerRaster::_camera_generate_orthogonal_planes(Instance *p_light, Camera *p_camera, float p_near, float p_far) {
	Vector<Vector3> endpoints = _camera_generate_endpoints(p_light, p_camera, p_near, p_far);
	ERR_FAIL_COND_V(endpoints.empty(), Vector<Plane>());
	Vector3 axes[3];
	light_axes(p_light->data.transform, axes);
	return light_box_planes(axes, endpoints.ptr(), endpoints.size());
}

/* The room walk comes with the room records: until then no instance is in
 * a room, every portal is an exterior portal, and the walk starts from the
 * exterior and sees it. */
void VisualServerRaster::_cull_rooms_at_camera(Camera *p_camera, Scenario *p_scenario, int p_cull_count) {
	// Every instance of the frustum cull is stamped before the walk starts, because _cull_room and
	// _cull_portal take the stamp as proof that a room or portal is in view. The keep loop in
	// _render_camera later sets the stamp to 0 for what it discards, so this step has to come
	// first.
	for (int i = 0; i < p_cull_count; i++) {
		Instance *ins = instance_cull_result[i];
		ins->last_render_pass = render_pass;
		if (ins->base_type != INSTANCE_PORTAL || ins->room)
			continue;
		// The portal array is fixed; a portal beyond its capacity is reported and left out, while
		// the loop goes on so that the remaining instances are still stamped.
		ERR_CONTINUE(exterior_portal_cull_count >= MAX_EXTERIOR_PORTALS);
		exterior_portal_cull_result[exterior_portal_cull_count++] = ins;
	}

	// The rooms around the camera, and those its portals belong to.
	const Vector3 &eye = p_camera->transform.origin;
	Instance **rooms = room_cull_result.data();
	// The octree answers by box, so this yields rooms and portals whose boxes hold the eye, not
	// yet rooms that truly contain it. The loop after it splits the two kinds, and the exact test
	// follows in the second loop.
	int count = p_scenario->octree.cull_point(eye, rooms, MAX_ROOM_CULL, nullptr, (1 << INSTANCE_ROOM) | (1 << INSTANCE_PORTAL));
	Set<Instance *> current_rooms, portal_rooms;
	for (int i = 0; i < count;) {
		Instance *ins = rooms[i];
		if (ins->base_type == INSTANCE_ROOM) {
			current_rooms.insert(ins);
			i++;
			continue;
		}
		if (ins->room)
			portal_rooms.insert(ins->room);
		// A portal is overwritten by the last entry and i stays put, so the entry moved in is
		// examined next. When the loop ends, the first count entries are rooms only, which the
		// next loop relies on when it reads room_info.
		rooms[i] = rooms[--count];
	}
	for (int i = 0; i < count; i++) {
		Instance *room = rooms[i];
		Vector3 local = room->room_info->affine_inverse.xform(eye);
		// The eye is taken into the room's space, where its bounds are defined. A room also
		// survives when one of its portals has the eye in its box: standing in a doorway, the eye
		// can lie just outside the exact bounds, and dropping the room there would make it vanish
		// during the crossing.
		if (!portal_rooms.has(room) && !room->room_info->room->bounds.point_is_inside(local)) {
			current_rooms.erase(room);
			continue;
		}
		// Of nested rooms at the camera only the outermost stays.
		while (room->room) {
			current_rooms.erase(room);
			room = room->room;
		}
	}
	// With no room around the eye the walk starts from the exterior, which _cull_room takes as a
	// null room.
	if (current_rooms.empty()) {
		_cull_room(p_camera, nullptr, nullptr);
		return;
	}
	for (Set<Instance *>::Element *E = current_rooms.front(); E; E = E->next())
		_cull_room(p_camera, E->get(), nullptr);
}

// Used by the camera pass and by the shadow passes alike, so the light list is refreshed by
// whichever reaches the instance first. The flag is cleared afterwards, and later submissions
// reuse the list until something sets it again. Types that are not drawn fall through to the
// default and submit nothing.
void VisualServerRaster::_submit_geometry(Instance *p_instance) {
	Instance *ins = p_instance;
	if (ins->light_cache_dirty) {
		// The vector is resized to the size of the set before it is filled by index; an instance
		// that lost its last light ends with an empty list instead of the old one.
		ins->data.light_instances.resize(ins->lights.size());
		int l = 0;
		for (Set<Instance *>::Element *E = ins->lights.front(); E; E = E->next())
			ins->data.light_instances.set(l++, E->get()->light_info->instance);
		ins->light_cache_dirty = false;
	}
	switch (ins->base_type) {
		case INSTANCE_MESH:
			rasterizer->add_mesh(ins->base_rid, &ins->data);
			break;
		case INSTANCE_MULTIMESH:
			rasterizer->add_multimesh(ins->base_rid, &ins->data);
			break;
		case INSTANCE_IMMEDIATE:
			rasterizer->add_immediate(ins->base_rid, &ins->data);
			break;
		case INSTANCE_PARTICLES:
			rasterizer->add_particles(ins->particles_info->instance, &ins->data);
			break;
		default:
			break;
	}
}

struct VisualServerRasterInstanceLightSort {
	// Orders lights by ascending dtc, the distance that _render_camera stores for the box corner
	// nearest the camera plane, so the sort may only run after that loop has filled it for each
	// culled light.
	bool operator()(const VisualServerRaster::Instance *p_a, const VisualServerRaster::Instance *p_b) const { return p_a->light_info->dtc < p_b->light_info->dtc; }
};

void VisualServerRaster::_render_camera(Viewport *p_viewport, Camera *p_camera, Scenario *p_scenario) {
	// The counter moves first: a stamp left by an earlier pass then no longer equals render_pass,
	// so rooms, portals, samplers and instances need no clearing between passes.
	render_pass++;
	uint32_t camera_mask = p_camera->visible_layers;

	bool ortho = false;
	CameraMatrix projection = _camera_projection(p_camera, p_camera->znear, p_camera->zfar, &ortho);
	rasterizer->set_camera(p_camera->transform, projection, ortho);

	Vector<Plane> planes = projection.get_projection_planes(p_camera->transform);
	CullRange cull_range;
	Vector3 forward = -p_camera->transform.basis.get_axis(2).normalized();
	// This plane passes through the eye itself, not through the near distance, and its normal
	// points along the view. Distances to it are thus depths from the camera, comparable with
	// z_near and z_far.
	cull_range.nearp = Plane(p_camera->transform.origin, forward);
	cull_range.z_near = projection.get_z_near();
	cull_range.z_far = projection.get_z_far();
	// The range starts inverted so that the first kept box sets both ends. With a range of 0.1 to
	// 100, a box centred at depth 10 with a reach of 2 turns (100, 0.1) into (8, 12).
	cull_range.min = cull_range.z_far;
	cull_range.max = cull_range.z_near;

	Instance **cull = instance_cull_result.data();
	int cull_count = p_scenario->octree.cull_convex(planes, cull, MAX_SCENE_CULL);
	light_cull_count = 0;
	light_samplers_culled = 0;
	exterior_portal_cull_count = 0;
	exterior_visited = false;

	// The room walk must finish before the keep loop, which reads last_visited_pass and
	// exterior_visited to decide what the rooms let through.
	if (room_cull_enabled)
		_cull_rooms_at_camera(p_camera, p_scenario, cull_count);

	// Keep or discard each culled instance; a discarded one takes the last
	// entry's place, so the kept order is the cull's with swaps.
	const Vector3 &nearp_normal = cull_range.nearp.normal;
	// The index advances only past a kept entry. With entries A, B, C and B discarded, C moves
	// into B's place and is tested there, and the count becomes 2.
	for (int i = 0; i < cull_count;) {
		Instance *ins = cull[i];
		bool keep = false;
		if (ins->layer_mask & camera_mask) {
			if (ins->base_type == INSTANCE_LIGHT) {
				// A light is copied to its own array and keep stays false, so it leaves the
				// geometry list in any case. Lights beyond the capacity are dropped for this pass.
				if (light_cull_count < MAX_LIGHTS_CULLED) {
					light_cull_result[light_cull_count++] = ins;
					const Transform &xform = ins->data.transform;
					// The view direction is brought into the light's space, where the box is axis
					// aligned, and the corner with the least depth is picked axis by axis. With a
					// local direction of (0, 0, -1) and a box from -4 to 4 in z, the corner takes
					// z = 4, whose depth is 4 less than the box centre's. Only one corner needs
					// transforming, not eight.
					Vector3 local_n = xform.basis.xform_inv(nearp_normal).normalized();
					Vector3 corner = ins->aabb.pos;
					for (int a = 0; a < 3; a++) {
						if (local_n[a] <= 0)
							corner[a] += ins->aabb.size[a];
					}
					ins->light_info->dtc = cull_range.nearp.distance_to(xform.xform(corner));
				}
			} else if ((1 << ins->base_type) & INSTANCE_GEOMETRY_MASK) {
				// Shadows-only geometry is left out of the view here but still passes
				// _draw_shadow_casters, which is how it throws a shadow without being seen.
				keep = ins->visible && ins->data.cast_shadows != SHADOW_CASTING_SETTING_SHADOWS_ONLY;
				if (keep && ins->draw_range_end > 0) {
					// The range test uses the depth of the instance's origin, with depths behind
					// the camera counted as 0. The start is inclusive and the end exclusive, so
					// ranges of 0 to 10 and 10 to 20 never show both versions at depth 10, nor
					// neither. An end of 0 or less switches the test off.
					float d = MAX(0, cull_range.nearp.distance_to(ins->data.transform.origin));
					keep = ins->draw_range_begin <= d && d < ins->draw_range_end;
				}
				if (keep && room_cull_enabled && !ins->visible_in_all_rooms) {
					// Three cases in order: geometry owned by a room follows that room, roomless
					// geometry is shown if any of its auto_rooms was visited, and geometry with
					// neither shows only when the walk reached the exterior.
					if (ins->room) {
						keep = ins->room->room_info->last_visited_pass == render_pass;
					} else if (!ins->auto_rooms.empty()) {
						keep = false;
						for (Set<Instance *>::Element *E = ins->auto_rooms.front(); E && !keep; E = E->next())
							keep = E->get()->room_info->last_visited_pass == render_pass;
					} else {
						keep = exterior_visited;
					}
				}
				if (keep) {
					const AABB &box = ins->transformed_aabb;
					Vector3 half = box.size * 0.5;
					float d = cull_range.nearp.distance_to(box.pos + half);
					// This is the reach of the box along the view direction from its centre, so d
					// - r and d + r are its nearest and farthest depths. For a view along x and
					// half extents (2, 1, 1) it is 2. The absolute values make the result
					// independent of the signs of the direction.
					float r = Math::abs(nearp_normal.x) * half.x + Math::abs(nearp_normal.y) * half.y + Math::abs(nearp_normal.z) * half.z;
					cull_range.min = MIN(cull_range.min, d - r);
					cull_range.max = MAX(cull_range.max, d + r);
					if (ins->baked_light_sampler) {
						BakedLightSamplerInfo *sampler = ins->baked_light_sampler->sampler_info;
						// Several instances can share one sampler; the stamp lets it into the
						// array once per pass, so its map is computed once however many users are
						// visible.
						if (sampler->last_pass != render_pass && light_samplers_culled < MAX_LIGHT_SAMPLERS_CULLED) {
							light_sampler_cull_result[light_samplers_culled++] = ins->baked_light_sampler;
							sampler->last_pass = render_pass;
						}
					}
					ins->last_render_pass = render_pass;
				}
			}
		}
		if (keep) {
			i++;
		} else {
			// Zeroing the stamp undoes the one set by the room cull. Otherwise a hidden instance
			// would still count as visible when light_discard_enabled asks which lights touch
			// something in view.
			ins->last_render_pass = 0;
			cull[i] = cull[--cull_count];
		}
	}

	// The boxes can reach past the view volume: one that crosses the camera plane may give a
	// minimum of -3, which is raised to z_near. The shadow fit takes these values as near and far
	// distances, so they must lie within the camera's range.
	cull_range.max = MIN(cull_range.max, cull_range.z_far);
	cull_range.min = MAX(cull_range.min, cull_range.z_near);
	rasterizer->shadow_clear_near();

	// Shadow space is released and then handed out light by light, so order decides who gets it:
	// directional lights ask first, then the culled lights by distance. A light that
	// shadow_allocate_near refuses goes without.
	for (List<RID>::Element *E = p_scenario->directional_lights.front(); E; E = E->next()) {
		Instance *light = instance_owner.get(E->get());
		if (!light)
			continue;
		if (light->light_info->enabled && rasterizer->light_has_shadow(light->base_rid))
			_light_instance_update_shadow(light, p_scenario, p_camera, cull_range);
	}

	Instance **lights = light_cull_result.data();
	if (light_discard_enabled) {
		// A light that affects no instance kept in this pass is dropped before sorting and before
		// it can claim a shadow. This relies on the stamps being final, so it cannot move ahead of
		// the keep loop.
		for (int i = 0; i < light_cull_count;) {
			bool touches = false;
			for (Set<Instance *>::Element *E = lights[i]->light_info->affected.front(); E && !touches; E = E->next())
				touches = E->get()->last_render_pass == render_pass;
			if (touches)
				i++;
			else
				lights[i] = lights[--light_cull_count];
		}
	}
	SortArray<Instance *, VisualServerRasterInstanceLightSort> light_sort;
	light_sort.sort(lights, light_cull_count);

	for (int i = 0; i < light_cull_count; i++) {
		Instance *light = lights[i];
		if (rasterizer->light_has_shadow(light->base_rid) && shadows_enabled) {
			_light_instance_update_shadow(light, p_scenario, p_camera, cull_range);
			light->light_info->last_version = light->version;
		}
	}

	// The environment is settled before sampling because its sRGB setting tells the samplers
	// whether to produce linear colours. The camera's own comes first, then the scenario's, then
	// the fallback.
	RID environment = p_camera->env;
	if (!environment.is_valid())
		environment = p_scenario->environment.is_valid() ? p_scenario->environment : p_scenario->fallback_environment;
	bool srgb = environment.is_valid() && rasterizer->environment_is_fx_enabled(environment, ENV_FX_SRGB);
	// Samplers run before the geometry is submitted: each one writes the sampled_light id into its
	// users' data, and _submit_geometry passes that data on.
	for (int i = 0; i < light_samplers_culled; i++)
		_process_sampled_light(p_camera->transform, light_sampler_cull_result[i], srgb);

	rasterizer->begin_scene(p_viewport->viewport_data, environment, p_scenario->debug);
	rasterizer->set_viewport(viewport_rect);

	for (List<RID>::Element *E = p_scenario->directional_lights.front(); E; E = E->next()) {
		Instance *light = instance_owner.get(E->get());
		ERR_CONTINUE(!light);
		if (!light->light_info->enabled)
			continue;
		rasterizer->add_light(light->light_info->instance);
		light->light_info->last_add_pass = render_pass;
	}
	// All lights are added before any geometry, the directional ones ahead of the rest, which keep
	// their nearest-first order.
	for (int i = 0; i < light_cull_count; i++) {
		rasterizer->add_light(lights[i]->light_info->instance);
		lights[i]->light_info->last_add_pass = render_pass;
	}
	for (int i = 0; i < cull_count; i++) {
		Instance *ins = cull[i];
		ERR_CONTINUE_SQUEEZED(!((1 << ins->base_type) & INSTANCE_GEOMETRY_MASK));
		_submit_geometry(ins);
	}
	rasterizer->end_scene();
}

/* Shadow fitting. Casters are geometry only (mask 30), found in the shared
 * shadow cull array; a light's set-up ends as soon as the rasterizer
 * refuses it a shadow. */

int VisualServerRaster::_cull_shadow_casters(Scenario *p_scenario, const Vector<Plane> &p_planes) {
	// The result lives in the shared shadow array and is overwritten by the next call, so a caller
	// has to draw or read its casters before culling again. Casters are sought in the whole
	// scenario, not in the camera's list, as an object out of view can still throw a shadow into
	// it.
	return p_scenario->octree.cull_convex(p_planes, instance_shadow_cull_result.data(), MAX_SCENE_CULL, INSTANCE_GEOMETRY_MASK);
}

void VisualServerRaster::_draw_shadow_casters(int p_count) {
	for (int i = 0; i < p_count; i++) {
		Instance *ins = instance_shadow_cull_result[i];
		// The cull can return hidden geometry and geometry with shadows switched off; both are
		// filtered here at drawing time. Code that reads the array directly, such as the depth fit
		// of the split shadows, still sees them.
		if (ins->visible && ins->data.cast_shadows != SHADOW_CASTING_SETTING_OFF)
			_submit_geometry(ins);
	}
}

void VisualServerRaster::_light_instance_update_shadow(Instance *p_light, Scenario *p_scenario, Camera *p_camera, const CullRange &p_cull_range) {
	RID light_instance = p_light->light_info->instance;
	if (!rasterizer->shadow_allocate_near(light_instance))
		return;
	const Transform &xform = p_light->data.transform;
	switch (int(rasterizer->light_instance_get_shadow_type(light_instance, false))) {
		case 1: { // spot: one perspective map
			rasterizer->begin_shadow_map(light_instance, 0);
			float radius = rasterizer->light_get_var(p_light->base_rid, LIGHT_PARAM_RADIUS);
			float angle = rasterizer->light_get_var(p_light->base_rid, LIGHT_PARAM_SPOT_ANGLE);
			CameraMatrix projection;
			// The stored angle is measured from the axis to the edge of the cone, so the field of
			// view is twice that: an angle of 30 gives 60 degrees. The map is square, and the
			// light's radius is its far distance.
			projection.set_perspective(angle * 2.0, 1.0, 0.001, radius, false);
			int count = _cull_shadow_casters(p_scenario, projection.get_projection_planes(xform));
			_draw_shadow_casters(count);
			rasterizer->end_shadow_map();
		} break;
		case 2:
		case 5:
			_light_instance_update_pssm_shadow(p_light, p_scenario, p_camera, p_cull_range);
			break;
		case 6:
			_light_instance_update_lispsm_shadow(p_light, p_scenario, p_camera, p_cull_range);
			break;
		case 3: { // omni: dual paraboloid
			// The two passes are the front and back halves, so a light that was given another
			// number of passes is left alone.
			if (rasterizer->light_instance_get_shadow_passes(light_instance) != 2)
				break;
			float radius = rasterizer->light_get_var(p_light->base_rid, LIGHT_PARAM_RADIUS);
			const float s = Math_SQRT12;
			for (int pass = 0; pass < 2; pass++) {
				rasterizer->begin_shadow_map(light_instance, pass);
				float z = pass == 0 ? -1 : 1;
				// One plane faces straight ahead and four lean 45 degrees to the sides, s being
				// the sine and cosine of 45 degrees. Each touches the light's sphere at n *
				// radius: with a radius of 10 the first leaning plane of pass 0 touches it near
				// (7.07, 0, -7.07). An object that spans the middle can be drawn in both passes.
				const Vector3 directions[5] = { Vector3(0, 0, z), Vector3(s, 0, z * s), Vector3(-s, 0, z * s), Vector3(0, s, z * s), Vector3(0, -s, z * s) };
				Vector<Plane> planes;
				for (const Vector3 &n : directions)
					planes.push_back(Plane(xform.xform(n * radius), xform.basis.xform(n).normalized()));
				_draw_shadow_casters(_cull_shadow_casters(p_scenario, planes));
				rasterizer->end_shadow_map();
			}
		} break;
		default: // none, or cube maps, which are not drawn here
			break;
	}
}

void VisualServerRaster::_light_instance_update_pssm_shadow(Instance *p_light, Scenario *p_scenario, Camera *p_camera, const CullRange &) {
	RID light_instance = p_light->light_info->instance;
	int splits = rasterizer->light_instance_get_shadow_passes(light_instance);
	// The bounds protect split[5], which needs one entry more than there are splits, and the
	// division by splits.
	ERR_FAIL_COND(splits < 1 || splits > 4);
	float lambda = rasterizer->light_directional_get_shadow_param(p_light->base_rid, LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_SPLIT_WEIGHT);
	float map_size = rasterizer->light_instance_get_shadow_size(light_instance, 0);
	bool overlap = rasterizer->light_instance_get_pssm_shadow_overlap(light_instance);

	float near = p_camera->znear;
	float far = p_camera->zfar;
	float max_distance = rasterizer->light_directional_get_shadow_param(p_light->base_rid, LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE);
	// The light's limit can only shorten the shadowed range; 0 or less, or a value beyond the
	// camera's far distance, leaves the range as it is. A shorter range spends the same map texels
	// on less space.
	if (max_distance > 0 && max_distance <= far)
		far = max_distance;

	float split[5];
	for (int i = 0; i < splits; i++) {
		// Each boundary mixes an even spacing with a logarithmic one by lambda, the latter giving
		// near slices more detail. With near 1, far 100, two splits and lambda 0.5, the middle
		// boundary has f = 0.5, uniform 50.5 and logarithmic 10, and lands at 30.25.
		float f = float(i) * (1.0f / float(splits));
		float uniform = (far - near) * f + near;
		float logarithmic = float(near * std::pow(double(far / near), double(f)));
		split[i] = float(double(uniform) * (1.0 - double(lambda)) + double(logarithmic * lambda));
	}
	// The ends are written outright, so rounding in the mix cannot open a gap at either end of the
	// range; the last one is not computed by the loop at all.
	split[0] = near;
	split[splits] = far;

	// The scale widens the fitted radius so that one texel stays free at each edge of the map, and
	// unit is a texel's share of the radius. For a map of 1024, a radius of 10 becomes about 10.02
	// and a texel covers about 0.0196 units. The map must be larger than 2 texels.
	double scale = map_size / (map_size - 2.0);
	double unit = 2.0 / map_size;
	Vector3 axes[3];
	light_axes(p_light->data.transform, axes);

	for (int i = 0; i < splits; i++) {
		// With overlap a slice starts where the one before it began, so neighbouring maps share a
		// depth range. The rasterizer is still told the plain boundaries split[i] and split[i + 1]
		// further down.
		float start = i > 0 && overlap ? split[i - 1] : split[i];
		CameraMatrix projection = _camera_projection(p_camera, start, split[i + 1]);
		Vector3 corners[8];
		bool res = projection.get_endpoints(p_camera->transform, corners);
		ERR_CONTINUE(!res);

		float min[3], max[3];
		for (int a = 0; a < 3; a++) {
			for (int c = 0; c < 8; c++) {
				float d = axes[a].dot(corners[c]);
				if (c == 0 || d < min[a])
					min[a] = d;
				if (c == 0 || d > max[a])
					max[a] = d;
			}
		}
		// The map is sized from a sphere around the slice's corners, not from their spans on the
		// light's axes. The sphere keeps its radius when the camera turns, so the size of a texel
		// does not change with the view; the tight spans above serve the caster cull and the first
		// depth limit.
		Vector3 center;
		for (int c = 0; c < 8; c++)
			center += corners[c];
		center *= 0.125;
		float r = 0;
		for (int c = 0; c < 8; c++)
			r = MAX(r, center.distance_to(corners[c]));
		r = float(r * scale);
		float cx = axes[0].dot(center), cy = axes[1].dot(center), cz = axes[2].dot(center);
		float step = float(r * unit);
		// Snapping the edges to whole texels makes the map move in texel steps as the camera
		// moves, which keeps shadow edges from shimmering. With a step of 0.5, an edge at 3.2 goes
		// to 3.0 and stays there until the camera has moved far enough.
		float x_min = Math::stepify(cx - r, step), x_max = Math::stepify(cx + r, step);
		float y_min = Math::stepify(cy - r, step), y_max = Math::stepify(cy + r, step);
		float z_min = cz - r;

		Vector<Plane> planes;
		planes.push_back(Plane(axes[0], max[0]));
		planes.push_back(Plane(-axes[0], -min[0]));
		planes.push_back(Plane(axes[1], max[1]));
		planes.push_back(Plane(-axes[1], -min[1]));
		planes.push_back(Plane(axes[2], max[2] + 1000000));
		planes.push_back(Plane(-axes[2], -min[2]));
		int count = _cull_shadow_casters(p_scenario, planes);

		// Casters towards the light stay inside the map.
		float z_max = max[2];
		Vector3 abs_z = axes[2].abs();
		for (int c = 0; c < count; c++) {
			const AABB &box = instance_shadow_cull_result[c]->transformed_aabb;
			Vector3 half = box.size * 0.5;
			z_max = MAX(z_max, axes[2].dot(box.pos + half) + abs_z.dot(half));
		}

		float hw = (x_max - x_min) * 0.5f, hh = (y_max - y_min) * 0.5f;
		CameraMatrix ortho;
		ortho.set_orthogonal(-hw, hw, -hh, hh, 0, z_max - z_min);
		Transform light_xform;
		light_xform.basis = p_light->data.transform.basis;
		// The light is placed at the centre of the snapped rectangle and at the topmost caster. It
		// looks down its negative third axis, so the projection's depth runs from 0 there to z_max
		// - z_min at the bottom of the sphere.
		light_xform.origin = axes[0] * (x_min + hw) + axes[1] * (y_min + hh) + axes[2] * z_max;
		rasterizer->light_instance_set_shadow_transform(light_instance, i, ortho, light_xform, split[i], split[i + 1]);
		rasterizer->begin_shadow_map(light_instance, i);
		_draw_shadow_casters(count);
		rasterizer->end_shadow_map();
	}
}

// Builds a view matrix for an eye at p_pos looking along p_dir, with matrix[column][row] storage.
// An eye at (0, 0, 5) looking along -z puts the world origin at z = -5, in front of it. p_up need
// not be perpendicular to p_dir but must not be parallel to it, since the side axis would then be
// zero and the matrix could not be inverted.
CameraMatrix VisualServerRaster::_lispm_look(const Vector3 &p_pos, const Vector3 &p_dir, const Vector3 &p_up) {
	auto unit = [](const Vector3 &p_v) { return p_v.length_squared() > 0 ? p_v.normalized() : Vector3(); };
	Vector3 left = unit(p_dir.cross(p_up));
	Vector3 up = unit(left.cross(p_dir));
	Vector3 d = unit(p_dir);
	CameraMatrix m;
	const Vector3 rows[3] = { left, up, -d };
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++)
			m.matrix[c][r] = rows[r][c];
		m.matrix[r][3] = 0;
	}
	m.matrix[3][0] = -left.dot(p_pos);
	m.matrix[3][1] = -up.dot(p_pos);
	m.matrix[3][2] = d.dot(p_pos);
	m.matrix[3][3] = 1;
	return m;
}

/* The box of the points after the matrix; no point leaves the zero box. */
static AABB projected_box(const CameraMatrix &p_matrix, const Vector<Vector3> &p_points) {
	AABB box;
	for (int i = 0; i < p_points.size(); i++) {
		Vector3 p = p_matrix.xform(p_points[i]);
		if (i == 0)
			box.pos = p;
		else
			box.expand_to(p);
	}
	return box;
}

void VisualServerRaster::_light_instance_update_lispsm_shadow(Instance *p_light, Scenario *p_scenario, Camera *p_camera, const CullRange &p_cull_range) {
	RID light_instance = p_light->light_info->instance;
	Vector3 light_dir = -p_light->data.transform.basis.get_axis(2);
	Vector3 view_dir = -p_camera->transform.basis.get_axis(2);

	// The slice runs only over the depths of the visible geometry, not over the camera's full
	// range, so the map's texels go where something is seen.
	Vector<Plane> planes = _camera_generate_orthogonal_planes(p_light, p_camera, p_cull_range.min, p_cull_range.max);
	int count = _cull_shadow_casters(p_scenario, planes);

	Vector<Vector3> caster_points;
	caster_points.resize(count * 8);
	for (int c = 0; c < count; c++) {
		const Instance *ins = instance_shadow_cull_result[c];
		// The eight corners go through the instance's own transform rather than being taken from
		// its world box, which gives a tighter set of points for a rotated caster.
		for (int k = 0; k < 8; k++)
			caster_points.set(c * 8 + k, ins->data.transform.xform(ins->aabb.get_endpoint(k)));
	}
	Vector<Vector3> body_points = _camera_generate_endpoints(p_light, p_camera, p_cull_range.min, p_cull_range.max);
	// The count is saved first because the loop appends to the vector it reads. Each slice corner
	// gets a copy moved 1000 units towards the light, so the body also covers the space in which
	// casters stand.
	int body_corners = body_points.size();
	for (int k = 0; k < body_corners; k++)
		body_points.push_back(body_points[k] - light_dir * 1000);

	// The double cross product is the part of the view direction perpendicular to the light; the
	// perspective is laid along it, so that texels gather near the viewer. It is zero when the two
	// directions are parallel, which sin_gamma detects below.
	Vector3 up = light_dir.cross(view_dir).cross(light_dir);
	up = up.length_squared() > 0 ? up.normalized() : Vector3();
	Vector3 eye = p_camera->transform.origin;
	CameraMatrix view1 = _lispm_look(eye, light_dir, up);
	AABB caster_box = projected_box(view1, caster_points);
	AABB body_box = projected_box(view1, body_points);
	// Only the stretch shared by the casters and the body counts as the depth of the warp along y.
	// Casters outside the body, or empty space inside it, do not lengthen it.
	float d = Math::abs(caster_box.intersection(body_box).size.y);

	double cos_gamma = view_dir.dot(light_dir);
	// The lower limit of 0 keeps a dot product that rounding pushed slightly past 1 from giving
	// the square root a negative argument.
	double sin_gamma = std::sqrt(MAX(0.0, 1.0 - cos_gamma * cos_gamma));
	CameraMatrix projection;
	Transform light_xform;
	if (sin_gamma > 0 && count > 0 && d > 0) {
		// The distance n sets how strong the warp is: a small n bends it strongly, a large one
		// makes it nearly parallel. With the light at right angles to the view (sine 1) and d = 8,
		// z_n is 1, z_f is 9, n is 1 + 3 = 4 and f is 12. The new eye then stands 3 units behind
		// the camera along up.
		double z_n = 1.0 / sin_gamma;
		double z_f = z_n + d * sin_gamma;
		double n = (z_n + std::sqrt(z_n * z_f)) / sin_gamma;
		double f = n + d;
		Vector3 pos = eye - up * float(n - 1);
		CameraMatrix view2 = _lispm_look(pos, light_dir, up);
		CameraMatrix m;
		// This is a perspective along y, with w equal to y. Using n = 4 and f = 12, the entries
		// are 2 and -12: y = 4 gives (8 - 12) / 4 = -1 and y = 12 gives (24 - 12) / 12 = 1, so the
		// range n to f fills the map.
		m.matrix[1][1] = (f + n) / (f - n);
		m.matrix[3][1] = -2 * f * n / (f - n);
		m.matrix[1][3] = 1;
		m.matrix[3][3] = 0;
		CameraMatrix fit;
		fit.scale_translate_to_fit(projected_box(m * view2, caster_points));
		CameraMatrix flip;
		flip.make_scale(Vector3(1, 1, -1));
		// The factors apply from right to left: warp, then stretch the casters' box to the unit
		// range, then reverse z. The fit is measured on points already warped by m * view2, so it
		// has to sit to the left of m.
		projection = flip * fit * m;
		light_xform = Transform(view2.inverse());
	} else {
		// Light along the view, or nothing to cast: the perspective along y
		// has no extent, so the map is the plain fit of the view slice and
		// the space towards the light, seen along the light with its own y
		// axis up (the view gives no up when it is parallel).
		ERR_FAIL_COND(body_corners == 0);
		Vector3 axes[3];
		light_axes(p_light->data.transform, axes);
		CameraMatrix view = _lispm_look(eye, light_dir, axes[1]);
		AABB box = projected_box(view, body_points);
		// A flat box would make the fit divide by zero. Returning here leaves this light's shadow
		// transform unset and its map undrawn for the pass.
		if (box.size.x <= 0 || box.size.y <= 0 || box.size.z <= 0)
			return; // a degenerate camera slice: nothing to fit
		CameraMatrix fit;
		fit.scale_translate_to_fit(box);
		CameraMatrix flip;
		flip.make_scale(Vector3(1, 1, -1));
		projection = flip * fit;
		light_xform = Transform(view.inverse());
	}
	// One map covers the entire range, so both split distances are 0. The casters drawn next are
	// still those of the cull at the top, since nothing in between has overwritten the array.
	rasterizer->light_instance_set_shadow_transform(light_instance, 0, projection, light_xform, 0, 0);
	rasterizer->begin_shadow_map(light_instance, 0);
	_draw_shadow_casters(count);
	rasterizer->end_shadow_map();
}

/* Rooms and portals. Changing a room's bounds or a portal's outline or
 * reach moves the boxes of the instances that use them. */

auto VisualServerRaster::room_create() -> RID {
	return room_owner.make_rid(memnew(Room));
}
void VisualServerRaster::room_set_bounds(RID p_room, const BSP_Tree &p_bounds) {
	changes++;
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND(!room);
	room->bounds = p_bounds;
	_dependency_queue_update(p_room, true);
}
auto VisualServerRaster::room_get_bounds(RID p_room) const -> BSP_Tree {
	const Room *room = room_owner.get(p_room);
	ERR_FAIL_COND_V(!room, BSP_Tree());
	return room->bounds;
}
void VisualServerRaster::_free_room(RID p_rid) {
	_free_attached_instances(p_rid); // instances may have it as their base
	Room *room = room_owner.get(p_rid);
	room_owner.free(p_rid);
	memdelete(room);
}

auto VisualServerRaster::portal_create() -> RID {
	changes++;
	return portal_owner.make_rid(memnew(Portal));
}
void VisualServerRaster::portal_set_shape(RID p_portal, const Vector<Vector2> &p_shape) {
	changes++;
	Portal *portal = portal_owner.get(p_portal);
	ERR_FAIL_COND(!portal);
	portal->shape = p_shape;
	portal->bounds = Rect2();
	for (int i = 0; i < p_shape.size(); i++) {
		// The first point places the rectangle and the others expand it. Starting from the empty
		// rectangle at the origin would pull (0, 0) in: the points (2, 1) and (4, 3) must give
		// position (2, 1) and size (2, 2).
		if (i == 0)
			portal->bounds.pos = p_shape[i];
		else
			portal->bounds.expand_to(p_shape[i]);
	}
	_dependency_queue_update(p_portal, true);
}
auto VisualServerRaster::portal_get_shape(RID p_portal) const -> Vector<Vector2> {
	const Portal *portal = portal_owner.get(p_portal);
	ERR_FAIL_COND_V(!portal, Vector<Point2>());
	return portal->shape;
}
void VisualServerRaster::portal_set_enabled(RID p_portal, bool p_enabled) {
	changes++;
	Portal *portal = portal_owner.get(p_portal);
	ERR_FAIL_COND(!portal);
	portal->enabled = p_enabled;
}
auto VisualServerRaster::portal_is_enabled(RID p_portal) const -> bool {
	const Portal *portal = portal_owner.get(p_portal);
	ERR_FAIL_COND_V(!portal, false);
	return portal->enabled;
}
void VisualServerRaster::portal_set_disable_distance(RID p_portal, float p_distance) {
	changes++;
	Portal *portal = portal_owner.get(p_portal);
	ERR_FAIL_COND(!portal);
	// No instance update is queued, because _cull_portal reads this value afresh on every walk and
	// no box depends on it. A distance of 0 means the portal is never closed by distance.
	portal->disable_distance = p_distance;
}
auto VisualServerRaster::portal_get_disable_distance(RID p_portal) const -> float {
	const Portal *portal = portal_owner.get(p_portal);
	ERR_FAIL_COND_V(!portal, -1);
	return portal->disable_distance;
}
void VisualServerRaster::portal_set_disabled_color(RID p_portal, const Color &p_color) {
	changes++;
	Portal *portal = portal_owner.get(p_portal);
	ERR_FAIL_COND(!portal);
	portal->disabled_color = p_color;
}
auto VisualServerRaster::portal_get_disabled_color(RID p_portal) const -> Color {
	const Portal *portal = portal_owner.get(p_portal);
	ERR_FAIL_COND_V(!portal, Color());
	return portal->disabled_color;
}
void VisualServerRaster::portal_set_connect_range(RID p_portal, float p_range) {
	changes++;
	Portal *portal = portal_owner.get(p_portal);
	ERR_FAIL_COND(!portal);
	portal->connect_range = p_range;
	_dependency_queue_update(p_portal, true);
}
auto VisualServerRaster::portal_get_connect_range(RID p_portal) const -> float {
	const Portal *portal = portal_owner.get(p_portal);
	ERR_FAIL_COND_V(!portal, 0);
	return portal->connect_range;
}
void VisualServerRaster::_free_portal(RID p_rid) {
	// Instances based on the portal are released while its record still exists, and the record is
	// looked up before its id is dropped.
	_free_attached_instances(p_rid);
	Portal *portal = portal_owner.get(p_rid);
	portal_owner.free(p_rid);
	memdelete(portal);
}

/* Baked light samplers. */

auto VisualServerRaster::get_baked_light_sampler_record(RID p_sampler) const -> const BakedLightSampler * {
	return baked_light_sampler_owner.owns(p_sampler) ? baked_light_sampler_owner.get(p_sampler) : nullptr;
}
// Precomputes one unit direction per texel for both halves of the map, so that sampling needs only
// a dot product. It must run again whenever the resolution changes, as the layout depends on it:
// with a resolution of 8, half 1, row 2, column 3 sits at 64 + 16 + 3 = 83 of 128 entries.
void VisualServerRaster::_update_baked_light_sampler_dp_cache(BakedLightSampler *p_sampler) {
	int res = p_sampler->resolution;
	p_sampler->dp_cache.resize(2 * res * res);
	Vector3 *cache = p_sampler->dp_cache.ptr();
	float step = 1.0f / float(res);
	for (int half = 0; half < 2; half++) {
		float sign = half == 0 ? 1 : -1;
		for (int y = 0; y < res; y++) {
			for (int x = 0; x < res; x++) {
				Vector2 p(float(double(float(x * step)) * 2.0 - 1.0), float(double(float(y * step)) * 2.0 - 1.0));
				float l = p.length();
				// A texel outside the unit disc is pulled back to the rim, where z is 0, so the
				// corners of the square still hold a usable direction. Inside the disc the scaled
				// length stays at or below 1.
				if (l > 1)
					p /= l;
				else
					p *= 2 * l / (l * l + 1);
				float pp = p.dot(p);
				// z completes the vector to unit length. The comparison guards the square root
				// against a rim vector whose squared length rounds to just over 1.
				float z = pp < 1 ? sign * Math::sqrt(1 - pp) : 0;
				// The second half mirrors y as well as z. The rim averaging at the end of
				// _process_sampled_light pairs rows in reverse order because of this, so the two
				// must change together.
				cache[half * res * res + y * res + x] = Vector3(p.x, sign * p.y, z);
			}
		}
	}
}
auto VisualServerRaster::baked_light_sampler_create() -> RID {
	BakedLightSampler *sampler = memnew(BakedLightSampler);
	// The cache is filled before the id is handed out, so a sampler can be used with its default
	// resolution without any setter being called.
	_update_baked_light_sampler_dp_cache(sampler);
	return baked_light_sampler_owner.make_rid(sampler);
}
void VisualServerRaster::baked_light_sampler_set_param(RID p_baked_light_sampler, BakedLightSamplerParam p_param, float p_value) {
	changes++;
	BakedLightSampler *blsamp = baked_light_sampler_owner.get(p_baked_light_sampler);
	ERR_FAIL_COND(!blsamp);
	ERR_FAIL_INDEX(p_param, BAKED_LIGHT_SAMPLER_MAX);
	blsamp->params[p_param] = p_value;
	_dependency_queue_update(p_baked_light_sampler, true); // the radius sizes its instances' boxes
}
auto VisualServerRaster::baked_light_sampler_get_param(RID p_baked_light_sampler, BakedLightSamplerParam p_param) const -> float {
	const BakedLightSampler *blsamp = baked_light_sampler_owner.get(p_baked_light_sampler);
	ERR_FAIL_COND_V(!blsamp, 0);
	ERR_FAIL_INDEX_V(p_param, BAKED_LIGHT_SAMPLER_MAX, 0);
	return blsamp->params[p_param];
}
void VisualServerRaster::baked_light_sampler_set_resolution(RID p_baked_light_sampler, int p_resolution) {
	// The upper limit also bounds the scratch arrays: _process_sampled_light fills 2 * res * res
	// entries of sampler_colors and sampler_directions, which is 8192 at 64. Raising it means
	// checking their size.
	ERR_FAIL_COND_TEXT(p_resolution < 4 || p_resolution > 64, "p_resolution<4 || p_resolution>64");
	changes++;
	BakedLightSampler *blsamp = baked_light_sampler_owner.get(p_baked_light_sampler);
	ERR_FAIL_COND(!blsamp);
	blsamp->resolution = p_resolution;
	_update_baked_light_sampler_dp_cache(blsamp);
}
auto VisualServerRaster::baked_light_sampler_get_resolution(RID p_baked_light_sampler) const -> int {
	const BakedLightSampler *blsamp = baked_light_sampler_owner.get(p_baked_light_sampler);
	ERR_FAIL_COND_V(!blsamp, 0);
	return blsamp->resolution;
}
void VisualServerRaster::_free_baked_light_sampler(RID p_rid) {
	_free_attached_instances(p_rid);
	BakedLightSampler *sampler = baked_light_sampler_owner.get(p_rid);
	baked_light_sampler_owner.free(p_rid);
	memdelete(sampler);
}

/* Baked lights. */

namespace {

/* A sampler octree word read as the float whose bits it holds. */
float bits_to_float(uint32_t p_bits) {
	// Copying the bytes reinterprets the word without breaking the aliasing rules that a pointer
	// cast would.
	float f;
	memcpy(&f, &p_bits, sizeof(f));
	return f;
}
AABB read_box(const float p_words[6]) {
	return AABB(Vector3(p_words[0], p_words[1], p_words[2]), Vector3(p_words[3], p_words[4], p_words[5]));
}

/* The octree byte array's header: what the server reads of it. */
enum {
	// The last field read is the box, six 4-byte floats starting at byte 32, so the header ends at
	// 56.
	OCTREE_HEADER_BYTES = 56,
	// Word 1 holds the index of the root cell, word 2 the depth, bit 0 of word 3 marks linear
	// colours, and words 4 to 9 hold the box as position and size. Cells therefore cannot start
	// before word 10.
	SAMPLER_HEADER_WORDS = 10,
	// A cell's first word carries its child mask in the upper 16 bits and a colour channel in the
	// lower 16, so shifting by this amount leaves just the mask.
	CELL_CHILD_SHIFT = 16,
};

} // namespace

auto VisualServerRaster::get_baked_light_record(RID p_baked_light) const -> const BakedLight * {
	return baked_light_owner.owns(p_baked_light) ? baked_light_owner.get(p_baked_light) : nullptr;
}
auto VisualServerRaster::baked_light_create() -> RID {
	return baked_light_owner.make_rid(memnew(BakedLight));
}
/* The lookups every baked light operation starts with. */
#define BAKED_LIGHT_GET()                                           \
	BakedLight *baked_light = baked_light_owner.get(p_baked_light); \
	ERR_FAIL_COND(!baked_light)
// Both macros expect a parameter named p_baked_light and leave a local named baked_light behind,
// so each can appear once per scope. This one returns m_default from the enclosing method when the
// id is unknown.
#define BAKED_LIGHT_GET_CONST(m_default)                                  \
	const BakedLight *baked_light = baked_light_owner.get(p_baked_light); \
	ERR_FAIL_COND_V(!baked_light, m_default)

void VisualServerRaster::baked_light_set_mode(RID p_baked_light, BakedLightMode p_mode) {
	changes++;
	BAKED_LIGHT_GET();
	baked_light->data.mode = p_mode;
	baked_light->data.color_scale = 1.0;
	_dependency_queue_update(p_baked_light, true);
}
auto VisualServerRaster::baked_light_get_mode(RID p_baked_light) const -> BakedLightMode {
	BAKED_LIGHT_GET_CONST(BAKED_LIGHT_OCTREE);
	return baked_light->data.mode;
}
void VisualServerRaster::baked_light_set_octree(RID p_baked_light, const DVector<uint8_t> p_octree) {
	changes++;
	BAKED_LIGHT_GET();
	Rasterizer::BakedLightData &data = baked_light->data;

	if (p_octree.size() == 0) {
		if (data.octree_texture.is_valid())
			rasterizer->free(data.octree_texture);
		data.octree_texture = RID();
		baked_light->octree_box = AABB();
		baked_light->octree_texture_size[0] = baked_light->octree_texture_size[1] = 0;
		_dependency_queue_update(p_baked_light, true);
		return;
	}

	// The whole array is the texture's pixels: its header must be there, and
	// the size it announces must be the array's, before anything is kept.
	ERR_FAIL_COND_TEXT(p_octree.size() < OCTREE_HEADER_BYTES, "p_octree.size()<56");
	DVector<uint8_t>::Read r = p_octree.read();
	const uint8_t *bytes = r.ptr();
	const uint32_t tex_w = decode_uint32(bytes);
	const uint32_t tex_h = decode_uint32(bytes + 4);
	// The product is taken in 64 bits: a width and height of 65536 each would wrap to 0 in 32
	// bits, whereas here they give 17179869184 and fail the comparison. A valid 16 by 8 texture
	// needs exactly 512 bytes.
	ERR_FAIL_COND_TEXT(tex_w == 0 || tex_h == 0 || uint64_t(tex_w) * tex_h * 4 != uint64_t(p_octree.size()), "tex_w*tex_h*4!=p_octree.size()");
	const float lattice_size = decode_float(bytes + 12);
	const uint32_t levels = decode_uint32(bytes + 16);
	const uint32_t multiplier = decode_uint32(bytes + 20);
	const int light_w = decode_uint16(bytes + 24);
	const int light_h = decode_uint16(bytes + 26);
	float box[6];
	for (int i = 0; i < 6; i++)
		box[i] = decode_float(bytes + 32 + i * 4);

	const double lattice_divide = double(tex_w) * 0.25;
	print_line("TEX W: " + itos(tex_w) + " TEX H:" + itos(tex_h) + " LEN: " + itos(p_octree.size()));
	print_line("LATTICE SIZE: " + rtos(lattice_size));
	print_line("LATTICE DIVIDE: " + rtos(lattice_divide));
	print_line("ltexw " + itos(light_w));
	print_line("ltexh " + itos(light_h));

	data.lattice_size = lattice_size;
	data.lattice_divide = float(lattice_divide);
	data.octree_levels = int(levels);
	data.octree_pixel_size = Vector2(float(1.0 / double(tex_w)), float(1.0 / double(tex_h)));
	data.texture_multiplier = float(multiplier);
	const bool has_light_texture = light_w != 0 && light_h != 0;
	// Without a light texture the octree's own pixel size stands in, which also avoids dividing by
	// a zero width or height.
	data.light_pixel_size = has_light_texture ? Vector2(float(1.0 / light_w), float(1.0 / light_h)) : data.octree_pixel_size;
	baked_light->octree_box = read_box(box);

	int *octree_size = baked_light->octree_texture_size;
	int *light_size = baked_light->light_texture_size;
	// A texture is replaced only if its size changes; otherwise its id is kept and just its pixels
	// are uploaded again. The stored size is zeroed along with the id, so the two agree until the
	// new texture is allocated.
	if (data.octree_texture.is_valid() && (int(tex_w) != octree_size[0] || int(tex_h) != octree_size[1])) {
		rasterizer->free(data.octree_texture);
		data.octree_texture = RID();
		octree_size[0] = octree_size[1] = 0;
	}
	if (data.light_texture.is_valid() && (!has_light_texture || light_w != light_size[0] || light_h != light_size[1])) {
		rasterizer->free(data.light_texture);
		data.light_texture = RID();
		light_size[0] = light_size[1] = 0;
	}
	if (!data.octree_texture.is_valid()) {
		data.octree_texture = rasterizer->texture_create();
		rasterizer->texture_allocate(data.octree_texture, int(tex_w), int(tex_h), Image::FORMAT_RGBA, TEXTURE_FLAG_FILTER);
		octree_size[0] = int(tex_w);
		octree_size[1] = int(tex_h);
	}
	// The light texture is only allocated here. Its pixels come separately through
	// baked_light_set_light, which checks them against the size recorded now.
	if (!data.light_texture.is_valid() && has_light_texture) {
		data.light_texture = rasterizer->texture_create();
		rasterizer->texture_allocate(data.light_texture, light_w, light_h, Image::FORMAT_RGBA, TEXTURE_FLAG_FILTER);
		light_size[0] = light_w;
		light_size[1] = light_h;
	}
	rasterizer->texture_set_data(data.octree_texture, Image(int(tex_w), int(tex_h), 0, Image::FORMAT_RGBA, p_octree));
	_dependency_queue_update(p_baked_light, true);
}
/* The picture a texture of the baked light holds, or nothing. */
DVector<uint8_t> VisualServerRaster::_baked_light_texture_bytes(RID p_texture) const {
	if (!rasterizer->is_texture(p_texture))
		return DVector<uint8_t>();
	return rasterizer->texture_get_data(p_texture, CUBEMAP_LEFT).get_data();
}
auto VisualServerRaster::baked_light_get_octree(RID p_baked_light) const -> DVector<uint8_t> {
	BAKED_LIGHT_GET_CONST(DVector<uint8_t>());
	return _baked_light_texture_bytes(baked_light->data.octree_texture);
}
void VisualServerRaster::baked_light_set_light(RID p_baked_light, const DVector<uint8_t> p_light) {
	changes++;
	BAKED_LIGHT_GET();
	ERR_FAIL_COND_SQUEEZED(p_light.size() == 0);
	const int tex_w = baked_light->light_texture_size[0];
	const int tex_h = baked_light->light_texture_size[1];
	// The size and the texture come from baked_light_set_octree, so an octree that announces a
	// light texture has to be set first.
	ERR_FAIL_COND_TEXT(tex_w == 0 && tex_h == 0, "tex_w==0 && tex_h==0");
	ERR_FAIL_COND(!baked_light->data.light_texture.is_valid());
	// A picture of another size would be cut short or read past its bytes.
	ERR_FAIL_COND_TEXT(int64_t(tex_w) * tex_h * 4 != p_light.size(), "tex_w*tex_h*4!=p_light.size()");
	print_line("w: " + itos(tex_w) + " h: " + itos(tex_h) + " lightsize: " + itos(p_light.size()));
	rasterizer->texture_set_data(baked_light->data.light_texture, Image(tex_w, tex_h, 0, Image::FORMAT_RGBA, p_light));
}
auto VisualServerRaster::baked_light_get_light(RID p_baked_light) const -> DVector<uint8_t> {
	BAKED_LIGHT_GET_CONST(DVector<uint8_t>());
	return _baked_light_texture_bytes(baked_light->data.light_texture);
}

/* A sampler octree is walked only when it is a tree inside its array: the
 * header is there, the depth is at most MAX_SAMPLER_OCTREE_DEPTH, the box is
 * finite, every cell
 * (its two colour words and one index per child) lies in the array, and no
 * cell is reached twice, so a walk reads each cell at most once. */
static String _sampler_octree_fault(const DVector<int> &p_octree) {
	const int size = p_octree.size();
	if (size < SAMPLER_HEADER_WORDS)
		return "a header shorter than " + itos(SAMPLER_HEADER_WORDS) + " words";
	DVector<int>::Read r = p_octree.read();
	const int *w = r.ptr();
	if (w[2] < 0 || w[2] > VisualServerRaster::MAX_SAMPLER_OCTREE_DEPTH)
		return "a depth of " + itos(w[2]) + " (at most " + itos(VisualServerRaster::MAX_SAMPLER_OCTREE_DEPTH) + ")";
	for (int a = 0; a < 3; a++) {
		// Every cell's box, and the distances and directions taken from it,
		// stay finite inside a finite box.
		const float pos = bits_to_float(uint32_t(w[4 + a]));
		const float extent = bits_to_float(uint32_t(w[7 + a]));
		// The sum is tested too, because two finite floats can still overflow: a position and an
		// extent of 3e38 each add up to infinity.
		if (!std::isfinite(pos) || !std::isfinite(extent) || !std::isfinite(pos + extent) || extent < 0)
			return String("a box that is not finite");
	}
	std::vector<bool> reached(size, false);
	std::vector<int> pending;
	pending.push_back(w[1]);
	while (!pending.empty()) {
		const int c = pending.back();
		pending.pop_back();
		// The cell's two colour words must both fit, hence size - 2. The smallest valid array has
		// 12 words, with a childless root at word 10.
		if (c < SAMPLER_HEADER_WORDS || c > size - 2)
			return "a cell index " + itos(c) + " outside the array";
		// Marking visited cells is also what ends the loop when an index points back to an
		// ancestor.
		if (reached[c])
			return "cell " + itos(c) + " reached twice";
		reached[c] = true;
		const uint32_t children = uint32_t(w[c]) >> CELL_CHILD_SHIFT;
		int passed = 0;
		for (int k = 0; k < 8; k++) {
			if (!(children & (1 << k)))
				continue;
			// Child indices are packed: only existing children have a word. A cell at 10 with mask
			// 5 has children 0 and 2, whose indices are in words 12 and 13, so the position comes
			// from passed and not from k.
			if (c + 2 + passed >= size)
				return "cell " + itos(c) + " with children past the end";
			pending.push_back(w[c + 2 + passed]);
			passed++;
		}
	}
	return String();
}
void VisualServerRaster::baked_light_set_sampler_octree(RID p_baked_light, const DVector<int> &p_sampler) {
	BAKED_LIGHT_GET();
	// The array is kept even if the check fails, so the getter returns what was set. The valid
	// flag is what _process_sampled_light goes by, and it stays false until the check has
	// succeeded.
	baked_light->sampler_octree = p_sampler;
	baked_light->sampler_octree_valid = false;
	if (p_sampler.size() == 0)
		return;
	const String fault = _sampler_octree_fault(p_sampler);
	if (!fault.empty()) {
		ERR_PRINTS("Sampler octree with " + fault + ": the baked light is not sampled.");
		return;
	}
	baked_light->sampler_octree_valid = true;
}
auto VisualServerRaster::baked_light_get_sampler_octree(RID p_baked_light) const -> DVector<int> {
	BAKED_LIGHT_GET_CONST(DVector<int>());
	return baked_light->sampler_octree;
}
void VisualServerRaster::baked_light_set_lightmap_multiplier(RID p_baked_light, float p_multiplier) {
	changes++;
	BAKED_LIGHT_GET();
	baked_light->data.lightmap_multiplier = p_multiplier;
}
auto VisualServerRaster::baked_light_get_lightmap_multiplier(RID p_baked_light) const -> float {
	BAKED_LIGHT_GET_CONST(0);
	return baked_light->data.lightmap_multiplier;
}
void VisualServerRaster::baked_light_add_lightmap(RID p_baked_light, RID p_texture, int p_id) {
	changes++;
	BAKED_LIGHT_GET();
	baked_light->data.lightmaps[p_id] = p_texture;
}
void VisualServerRaster::baked_light_clear_lightmaps(RID p_baked_light) {
	changes++;
	BAKED_LIGHT_GET();
	baked_light->data.lightmaps.clear();
}
void VisualServerRaster::baked_light_set_realtime_color_enabled(RID p_baked_light, bool p_enabled) {
	changes++;
	BAKED_LIGHT_GET();
	baked_light->data.realtime_color_enabled = p_enabled;
}
auto VisualServerRaster::baked_light_get_realtime_color_enabled(RID p_baked_light) const -> bool {
	BAKED_LIGHT_GET_CONST(false);
	return baked_light->data.realtime_color_enabled;
}
void VisualServerRaster::baked_light_set_realtime_color(RID p_baked_light, const Color &p_color) {
	changes++;
	BAKED_LIGHT_GET();
	baked_light->data.realtime_color = p_color;
}
auto VisualServerRaster::baked_light_get_realtime_color(RID p_baked_light) const -> Color {
	BAKED_LIGHT_GET_CONST(Color(1.0, 1.0, 1.0));
	return baked_light->data.realtime_color;
}
void VisualServerRaster::baked_light_set_realtime_energy(RID p_baked_light, float p_energy) {
	changes++;
	BAKED_LIGHT_GET();
	baked_light->data.realtime_energy = p_energy;
}
auto VisualServerRaster::baked_light_get_realtime_energy(RID p_baked_light) const -> float {
	BAKED_LIGHT_GET_CONST(1.0f);
	return baked_light->data.realtime_energy;
}
void VisualServerRaster::_free_baked_light(RID p_rid) {
	// Attached instances go first, since lit geometry can hold pointers into this record; the
	// textures, which the record owns, are freed before it.
	_free_attached_instances(p_rid);
	BakedLight *baked_light = baked_light_owner.get(p_rid);
	ERR_FAIL_COND(!baked_light);
	if (baked_light->data.octree_texture.is_valid())
		rasterizer->free(baked_light->data.octree_texture);
	if (baked_light->data.light_texture.is_valid())
		rasterizer->free(baked_light->data.light_texture);
	baked_light_owner.free(p_rid);
	memdelete(baked_light);
}

/* Geometry lit by a baked light instance, or using a sampler instance. */

void VisualServerRaster::instance_geometry_set_baked_light(RID p_instance, RID p_baked_light) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	// The old link is undone completely before the new id is looked at, so an empty id simply
	// detaches, and a wrong one leaves the geometry without baked light rather than with the
	// former one.
	if (instance->baked_light) {
		instance->baked_light->baked_light_info->owned_instances.erase(instance->baked_light_element);
		instance->baked_light = nullptr;
		instance->baked_light_element = nullptr;
		instance->data.baked_light = nullptr;
		instance->data.baked_light_octree_xform = nullptr;
	}
	if (!p_baked_light.is_valid())
		return;
	Instance *bl_instance = instance_owner.get(p_baked_light);
	ERR_FAIL_COND(!bl_instance);
	ERR_FAIL_COND_SQUEEZED(bl_instance->base_type != INSTANCE_BAKED_LIGHT);
	BakedLightInfo *info = bl_instance->baked_light_info;
	instance->baked_light = bl_instance;
	// The list element is kept so that detaching can erase it directly, without searching the
	// list.
	instance->baked_light_element = info->owned_instances.push_back(instance);
	// Both pointers are borrowed from the baked light and its instance. Changes to mode, textures
	// or transform thus reach the geometry without copying, but the links have to be cleared
	// before either owner is deleted.
	instance->data.baked_light = &info->baked_light->data;
	instance->data.baked_light_octree_xform = &info->affine_inverse;
}
auto VisualServerRaster::instance_geometry_get_baked_light(RID p_instance) const -> RID {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, RID());
	return instance->baked_light ? instance->baked_light->self : RID();
}
void VisualServerRaster::instance_geometry_set_baked_light_sampler(RID p_instance, RID p_baked_light_sampler) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	if (instance->baked_light_sampler) {
		instance->baked_light_sampler->sampler_info->users.erase(instance);
		// The map belongs to the sampler instance, so its id is withdrawn at once. After attaching
		// to another sampler the geometry has no map until that one is processed.
		instance->data.sampled_light = RID();
		instance->baked_light_sampler = nullptr;
	}
	if (!p_baked_light_sampler.is_valid())
		return;
	Instance *sampler_instance = instance_owner.get(p_baked_light_sampler);
	ERR_FAIL_COND(!sampler_instance);
	ERR_FAIL_COND_SQUEEZED(sampler_instance->base_type != INSTANCE_BAKED_LIGHT_SAMPLER);
	instance->baked_light_sampler = sampler_instance;
	sampler_instance->sampler_info->users.insert(instance);
}
auto VisualServerRaster::instance_geometry_get_baked_light_sampler(RID p_instance) const -> RID {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, RID());
	return instance->baked_light_sampler ? instance->baked_light_sampler->self : RID();
}

/* Sampling: the baked lights around a probe, read from their sampler
 * octrees into a dual-paraboloid map of res x 2 res colours. */

namespace {

// One level of the depth-first walk: the cell with its box, and how far its children have been
// handled, so the walk can resume there after coming back up.
struct SamplerWalkEntry {
	int child = 0; // the next child number, 0 .. 8
	int passed = 0; // existing children passed so far
	int cell = 0;
	AABB box;
};

float srgb_to_linear(float p_c) {
	double c = p_c;
	// The standard sRGB curve: a straight line near black and a power above it. An input of 0.5
	// gives about 0.214.
	return float(c < 0.04045 ? c * (1.0 / 12.92) : std::pow((c + 0.055) * (1.0 / 1.055), 2.4));
}

} // namespace

void VisualServerRaster::_process_sampled_light(const Transform &, Instance *p_sampler, bool p_linear) {
	BakedLightSamplerInfo *info = p_sampler->sampler_info;
	const BakedLightSampler *sampler = info->sampler;
	const int res = sampler->resolution;
	const int n = 2 * res * res;
	Color *colors = sampler_colors.data();
	Vector3 *directions = sampler_directions.data();
	// The scratch colours start at zero because each cell is merged by maximum; leftovers from the
	// previous sampler would otherwise show through.
	for (int i = 0; i < n; i++)
		colors[i] = Color(0, 0, 0, 0);

	// The map is created on first use and again when the sampler's resolution has changed, the old
	// one being freed before its id is replaced.
	if (!info->sampled_light.is_valid() || info->resolution != res) {
		if (info->sampled_light.is_valid())
			rasterizer->free(info->sampled_light);
		info->resolution = res;
		info->sampled_light = rasterizer->sampled_light_dp_create(res, 2 * res);
	}

	const float *params = sampler->params;
	const Vector3 *dp_cache = sampler->dp_cache.ptr();
	const Transform &sampler_xform = p_sampler->data.transform;
	const Vector3 scale = sampler_xform.basis.get_scale();
	// The sampled region is a sphere, so a sampler with uneven scale takes the largest: a radius
	// of 2 with scale (1, 3, 1) reaches 6.
	const float r = params[BAKED_LIGHT_SAMPLER_RADIUS] * MAX(scale.x, MAX(scale.y, scale.z));
	const float attenuation = params[BAKED_LIGHT_SAMPLER_ATTENUATION];
	const float strength = params[BAKED_LIGHT_SAMPLER_STRENGTH];
	const float inv_r = 1.0f / r;
	bool sampled = false;

	for (Set<Instance *>::Element *E = info->baked_lights.front(); E; E = E->next()) {
		const Instance *bl_instance = E->get();
		const BakedLight *baked_light = bl_instance->baked_light_info->baked_light;
		if (baked_light->sampler_octree.size() == 0 || !baked_light->sampler_octree_valid)
			continue;

		const Matrix3 &to_octree = bl_instance->baked_light_info->affine_inverse.basis;
		for (int i = 0; i < n; i++)
			directions[i] = to_octree.xform(dp_cache[i]).normalized();

		AABB sample_box(sampler_xform.origin - Vector3(r, r, r), Vector3(r, r, r) * 2);
		// The walk takes place in the octree's space, so the sample cube is moved there once
		// instead of moving each cell out to the world. A rotation enlarges the box, which can
		// only let in extra cells, not lose any.
		sample_box = bl_instance->data.transform.affine_inverse().xform(sample_box);
		const Vector3 centre = sample_box.pos + sample_box.size * 0.5;
		const int axis = sample_box.get_longest_axis_index();
		// Cells smaller than this are read as a whole. With a detail ratio of 0.1 and a longest
		// side of 10 the limit is 1: a cell of side 2 is split further, one of side 0.5 is not. A
		// larger ratio means a coarser and quicker walk.
		const float limit = params[BAKED_LIGHT_SAMPLER_DETAIL_RATIO] * sample_box.size[axis];
		const Vector3 sample_end = sample_box.pos + sample_box.size;

		DVector<int>::Read octree_read = baked_light->sampler_octree.read();
		const int *w = octree_read.ptr();
		const int depth = w[2];
		const bool stored_linear = w[3] & 1;
		float header_box[6];
		for (int i = 0; i < 6; i++)
			header_box[i] = bits_to_float(uint32_t(w[4 + i]));

		// The root takes entry 0 and each level one more, so a depth of 3 uses entries 0 to 3. The
		// depth was checked against MAX_SAMPLER_OCTREE_DEPTH when the octree was set, which is why
		// the array is large enough.
		SamplerWalkEntry stack[MAX_SAMPLER_OCTREE_DEPTH + 1];
		int stack_pos = 0;
		stack[0].cell = w[1];
		stack[0].box = read_box(header_box);

		while (true) {
			SamplerWalkEntry &top = stack[stack_pos];
			const int c = top.cell;
			const AABB &b = top.box;
			const uint32_t children = uint32_t(w[c]) >> CELL_CHILD_SHIFT;
			if (children == 0 || limit > b.size[axis]) {
				// A channel takes 16 bits in steps of 1/256, so 384 reads as 1.5 and light
				// brighter than 1 can be stored. Red is in the lower half of the first word, green
				// in the upper and blue in the lower half of the second.
				Color cell(float(double(w[c] & 0xFFFF) / 256.0), float(double(int16_t(uint32_t(w[c + 1]) >> 16)) / 256.0), float(double(w[c + 1] & 0xFFFF) / 256.0));
				if (p_linear && !stored_linear) {
					cell.r = srgb_to_linear(cell.r);
					cell.g = srgb_to_linear(cell.g);
					cell.b = srgb_to_linear(cell.b);
				}
				const Vector3 cell_centre = b.pos + b.size * 0.5;
				const Vector3 dir = (cell_centre - centre).normalized();
				float distance = 0;
				// The distance is 0 when the sample centre lies in the cell. Otherwise it goes to
				// the corner on the near side, measured along dir: a cell of side 2 centred at
				// (10, 0, 0), seen from the origin, gives 9.
				if (!b.has_point(centre)) {
					Vector3 q = cell_centre;
					for (int a = 0; a < 3; a++)
						q[a] += dir[a] > 0 ? -b.size[a] * 0.5f : b.size[a] * 0.5f;
					distance = Math::abs(dir.dot(q - centre));
				}
				// Limiting the distance to r keeps the base of the power from going below 0. With
				// r = 12, distance 9, attenuation 1 and strength 1, the factor m is 0.25.
				distance = MIN(distance, r);
				const float m = float(std::pow(1.0 - double(distance * inv_r), double(attenuation)) * strength);
				if (m > 0) {
					for (int i = 0; i < n; i++) {
						const float weight = MAX(0.0f, directions[i].dot(dir));
						Color &out = colors[i];
						// Cells are merged by maximum and not by sum, so the brightness does not
						// depend on how finely a region happens to be divided.
						out.r = MAX(out.r, cell.r * m * weight);
						out.g = MAX(out.g, cell.g * m * weight);
						out.b = MAX(out.b, cell.b * m * weight);
					}
				}
				sampled = true;
				// Popping entry 0 means the root is done. The test uses the value before the
				// decrement, so the loop ends before the negative index could be used.
				if (stack_pos-- == 0)
					break;
				continue;
			}
			if (top.child > 7) {
				if (stack_pos-- == 0)
					break;
				continue;
			}
			const int k = top.child++;
			if (!(children & (1 << k)))
				continue;
			// The count advances before the child's box is tested. For mask 10, child 1 uses word
			// c + 2 and child 3 word c + 3 even when child 1 lies outside the sample; counting
			// later would give child 3 its sibling's cell.
			const int index_word = c + 2 + top.passed++;
			const Vector3 half = b.size * 0.5;
			AABB child_box(b.pos, half);
			// The bits of the child number choose the upper half on x, y and z: child 5 is shifted
			// on x and z but not on y.
			if (k & 1)
				child_box.pos.x += half.x;
			if (k & 2)
				child_box.pos.y += half.y;
			if (k & 4)
				child_box.pos.z += half.z;
			if (!child_box.intersects(sample_box))
				continue;
			const Vector3 child_end = child_box.pos + child_box.size;
			if (child_box.pos.x <= sample_box.pos.x && child_box.pos.y <= sample_box.pos.y && child_box.pos.z <= sample_box.pos.z &&
			        child_end.x > sample_end.x && child_end.y > sample_end.y && child_end.z > sample_end.z)
				top.child = 8; // it holds the whole sample: no sibling can add to it
			// Deeper than the header said: nothing is published, and the
			// users keep last frame's map.
			ERR_FAIL_COND_TEXT(stack_pos + 1 >= depth + 1, "stack_pos>=depth");
			SamplerWalkEntry &next = stack[++stack_pos];
			next.child = 0;
			next.passed = 0;
			next.cell = w[index_word];
			next.box = child_box;
		}
	}

	// No octree had a cell to read, so the users lose their map instead of receiving a black one.
	if (!sampled) {
		for (Set<Instance *>::Element *E = info->users.front(); E; E = E->next())
			E->get()->data.sampled_light = RID();
		return;
	}

	// The two halves share their rims: each pair of rim texels takes the mean.
	auto seam = [colors](int p_a, int p_b) {
		Color &a = colors[p_a];
		Color &b = colors[p_b];
		Color mean((a.r + b.r) * 0.5f, (a.g + b.g) * 0.5f, (a.b + b.b) * 0.5f, 1.0f);
		a = mean;
		b = mean;
	};
	for (int i = 0; i < res; i++) {
		// In order: the first row of the first half with the last of the second, the two rows that
		// meet in the middle, then the left and right columns with the second half's rows
		// reversed. At a resolution of 4 and i = 1 the pairs are 1 and 29, 13 and 17, 4 and 24, 7
		// and 27.
		seam(i, n - res + i);
		seam(res * (res - 1) + i, res * res + i);
		seam(i * res, (2 * res - 1 - i) * res);
		seam(i * res + res - 1, (2 * res - 1 - i) * res + res - 1);
	}
	// The upload comes after the rims are averaged, and the users get the id only once the map has
	// been updated.
	rasterizer->sampled_light_dp_update(info->sampled_light, colors, 1.0);
	for (Set<Instance *>::Element *E = info->users.front(); E; E = E->next())
		E->get()->data.sampled_light = info->sampled_light;
}

/* Rooms and portals in a scenario: which room an instance belongs to,
 * portals connecting to those that face them, roomless geometry found in
 * the rooms that overlap it, and the walk through portals from the room
 * the camera stands in. */

void VisualServerRaster::instance_set_room(RID p_instance, RID p_room) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);

	// The old room is left first. This part still needs instance->room, because _portal_disconnect
	// reaches the parent room through it, so the pointer is cleared only after the switch.
	if (instance->room) {
		RoomInfo *old = instance->room->room_info;
		switch (instance->base_type) {
			case INSTANCE_MESH:
			case INSTANCE_MULTIMESH:
			case INSTANCE_IMMEDIATE:
			case INSTANCE_PARTICLES:
				old->owned_geometry_instances.erase(instance->room_element);
				if (!p_room.is_valid() && instance->octree_id) {
					// Back with the roomless bit at the next update.
					instance->scenario->octree.erase(instance->octree_id);
					instance->octree_id = 0;
					_instance_queue_update(instance, true);
				}
				break;
			case INSTANCE_ROOM:
				old->owned_room_instances.erase(instance->room_element);
				for (List<Instance *>::Element *E = instance->room_info->owned_portal_instances.front(); E; E = E->next()) {
					// These portals are registered with the parent of the room being moved, so
					// they are unregistered while that parent can still be found, and queued so
					// that they are worked out again in the new place.
					_portal_disconnect(E->get(), true);
					_instance_queue_update(E->get());
				}
				break;
			case INSTANCE_PORTAL:
				_portal_disconnect(instance, true);
				old->owned_portal_instances.erase(instance->room_element);
				break;
			case INSTANCE_LIGHT:
				old->owned_light_instances.erase(instance->room_element);
				break;
			default:
				ERR_FAIL();
		}
		instance->room = nullptr;
		instance->room_element = nullptr;
		if (!p_room.is_valid())
			return;
	} else {
		if (!p_room.is_valid())
			return;
		// An instance entering a room from outside leaves the octree and is queued to return,
		// since its entry was made as a roomless one. Moving from room to room keeps the entry.
		if (instance->octree_id) {
			instance->scenario->octree.erase(instance->octree_id);
			instance->octree_id = 0;
			_instance_queue_update(instance, true);
		}
	}

	Instance *room = instance_owner.get(p_room);
	ERR_FAIL_COND(!room);
	ERR_FAIL_COND_SQUEEZED(room->base_type != INSTANCE_ROOM);
	RoomInfo *target = room->room_info;
	switch (instance->base_type) {
		case INSTANCE_ROOM: {
			// Never inside itself or one of its own rooms; a room that holds
			// none is in no chain above the target (a chain of rooms entering
			// top down climbs nothing).
			if (room == instance || !instance->room_info->owned_room_instances.empty()) {
				for (Instance *parent = room; parent; parent = parent->room)
					ERR_FAIL_COND_TEXT(parent == instance, "parent == room");
			}
			instance->room_element = target->owned_room_instances.push_back(instance);
			for (List<Instance *>::Element *E = instance->room_info->owned_portal_instances.front(); E; E = E->next()) {
				// Portals already waiting for an update are not queued a second time.
				if (!E->get()->update)
					_instance_queue_update(E->get());
			}
		} break;
		case INSTANCE_MESH:
		case INSTANCE_MULTIMESH:
		case INSTANCE_IMMEDIATE:
		case INSTANCE_PARTICLES:
			instance->room_element = target->owned_geometry_instances.push_back(instance);
			break;
		case INSTANCE_PORTAL:
			instance->room_element = target->owned_portal_instances.push_back(instance);
			break;
		case INSTANCE_LIGHT:
			instance->room_element = target->owned_light_instances.push_back(instance);
			break;
		default:
			ERR_FAIL();
	}
	// The pointer is set last, after the type switch and the cycle check have let the instance
	// through; a refused instance stays without a room and in no list.
	instance->room = room;
}
auto VisualServerRaster::instance_get_room(RID p_instance) const -> RID {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, RID());
	return instance->room ? instance->room->self : RID();
}

// Undoes a connection on both sides, so neither portal keeps a pointer to the other. For a portal
// whose room lies inside another room, p_cleanup decides about the outer room's set of unconnected
// portals: true takes the portal out, when it is leaving, and false puts it in.
void VisualServerRaster::_portal_disconnect(Instance *p_portal, bool p_cleanup) {
	PortalInfo *info = p_portal->portal_info;
	if (info->connected) {
		info->connected->portal_info->connected = nullptr;
		info->connected = nullptr;
	}
	if (p_portal->room && p_portal->room->room) {
		Set<Instance *> &child_portals = p_portal->room->room->room_info->disconnected_child_portals;
		if (p_cleanup)
			child_portals.erase(p_portal);
		else
			child_portals.insert(p_portal);
	}
}

void VisualServerRaster::_portal_attempt_connect(Instance *p_portal) {
	PortalInfo *info = p_portal->portal_info;
	_portal_disconnect(p_portal, false);

	const Transform &xform = p_portal->data.transform;
	const Vector3 n = xform.basis.get_axis(2).normalized();
	const Vector3 o = xform.origin;
	const Transform inv = xform.affine_inverse();
	const Rect2 &bounds = info->portal->bounds;
	const float area = bounds.size.x * bounds.size.y;
	// An outline without area can connect to nothing, and returning here keeps the ratio below
	// from dividing by zero.
	if (area == 0)
		return;

	for (Set<Instance *>::Element *E = info->candidate_set.front(); E; E = E->next()) {
		Instance *other = E->get();
		PortalInfo *other_info = other->portal_info;
		if (other_info->connected)
			continue;
		const Transform &other_xform = other->data.transform;
		Vector3 m = other_xform.basis.get_axis(2);
		if (m.length() == 0)
			continue;
		m.normalize();
		// The normals must point against each other within about 45 degrees: exactly opposed
		// portals give 1 and pass, perpendicular ones give 0 and are skipped.
		if (-n.dot(m) < 0.707)
			continue; // they do not face each other
		const Vector<Vector2> &shape = other_info->portal->shape;
		bool near = true;
		Rect2 r;
		for (int i = 0; i < shape.size() && near; i++) {
			Vector3 q = other_xform.xform(Vector3(shape[i].x, shape[i].y, 0));
			float d = n.dot(q) - n.dot(o);
			// Every corner of the other outline has to lie within both portals' ranges of this
			// plane, so the smaller range decides. With ranges of 0.5 and 0.2, a corner 0.3 away
			// rules the pair out.
			if (Math::abs(d) > info->portal->connect_range || Math::abs(d) > other_info->portal->connect_range) {
				near = false;
				break;
			}
			// The corner is dropped onto this portal's plane and expressed in its own coordinates,
			// where the rectangle around all corners can be compared with the portal's bounds.
			Vector3 local = inv.xform(q - n * d);
			if (i == 0)
				r = Rect2(local.x, local.y, 0, 0);
			else
				r.expand_to(Vector2(local.x, local.y));
		}
		if (!near)
			continue;
		const Rect2 &other_bounds = other_info->portal->bounds;
		const float other_area = other_bounds.size.x * other_bounds.size.y;
		const Rect2 overlap = bounds.clip(r);
		const float shared = overlap.size.x * overlap.size.y;
		// The shared part must be at least half of each portal, so a small opening does not join a
		// large one. Areas of 4 and 6 sharing 4 connect, with ratios of 1 and 0.67; areas of 4 and
		// 10 do not, at 0.4. The first candidate that fits is taken.
		if (other_area != 0 && shared / area >= 0.5 && shared / other_area >= 0.5) {
			info->connected = other;
			other_info->connected = p_portal;
			return;
		}
	}
}

void VisualServerRaster::_instance_validate_autorooms(Instance *p_geometry) {
	p_geometry->valid_auto_rooms.clear();
	const int count = aabb_random_points.size();
	if (count == 0)
		return; // no points: no room can be shown to hold it
	const AABB &box = p_geometry->transformed_aabb;
	const Vector3 *src = aabb_random_points.ptr();
	Vector3 *dst = transformed_aabb_random_points.ptr();
	for (Set<Instance *>::Element *E = p_geometry->auto_rooms.front(); E; E = E->next()) {
		Instance *room = E->get();
		// Points of the geometry's world box, taken into the room's space.
		for (int i = 0; i < count; i++)
			dst[i] = room->room_info->affine_inverse.xform(box.pos + src[i] * box.size);
		int inside = room->room_info->room->bounds.get_points_inside(dst, count);
		// More than half of the points must be inside: of 32 points, 16 are not enough and 17 are.
		if (float(inside) / float(count) > 0.5)
			p_geometry->valid_auto_rooms.insert(room);
	}
}

// Together with _cull_portal this forms a recursive walk. A null room means the exterior. A room
// can be entered again through another portal, but each portal is passed at most once per pass,
// which bounds the recursion.
void VisualServerRaster::_cull_room(Camera *p_camera, Instance *p_room, Instance *p_from_portal) {
	if (!p_room) {
		exterior_visited = true;
		for (int i = 0; i < exterior_portal_cull_count; i++)
			_cull_portal(p_camera, exterior_portal_cull_result[i], p_from_portal);
		return;
	}
	ERR_FAIL_COND_SQUEEZED(!p_room->scenario);
	if (p_room->last_render_pass != render_pass)
		return; // not in view this pass
	RoomInfo *info = p_room->room_info;
	info->last_visited_pass = render_pass;
	for (List<Instance *>::Element *E = info->owned_portal_instances.front(); E; E = E->next())
		_cull_portal(p_camera, E->get(), p_from_portal);
	// Unconnected portals of rooms nested directly in this one are tried as well, since they open
	// into this room's space.
	for (Set<Instance *>::Element *E = info->disconnected_child_portals.front(); E; E = E->next())
		_cull_portal(p_camera, E->get(), p_from_portal);
}

void VisualServerRaster::_cull_portal(Camera *p_camera, Instance *p_portal, Instance *p_from_portal) {
	ERR_FAIL_COND_SQUEEZED(!p_portal->scenario);
	PortalInfo *info = p_portal->portal_info;
	// A portal must belong to a room, be in view, not have been passed already in this pass, and
	// not be the one the walk has just come through.
	if (!p_portal->room || p_portal->last_render_pass != render_pass || info->last_visited_pass == render_pass || p_portal == p_from_portal)
		return;
	const Vector3 &eye = p_camera->transform.origin;
	const float disable_distance = info->portal->disable_distance;
	if (disable_distance != 0 && eye.distance_to(p_portal->data.transform.origin) > disable_distance)
		return;
	const float s = info->plane_cache.normal.dot(eye);
	const bool in_front = s > info->plane_cache.d;
	// The two kinds are passable from opposite sides of the portal's plane: a connected one with
	// the eye on or behind it, an unconnected one with the eye in front. An eye exactly on the
	// plane counts as behind.
	if (info->connected ? in_front : !in_front)
		return;
	if (p_from_portal && !_test_portal_cull(p_camera, p_from_portal, p_portal))
		return;
	// The stamp is set only once all the tests are passed, so a portal refused through one opening
	// can still be reached through another. It is set before the recursion, which stops the walk
	// from circling back.
	info->last_visited_pass = render_pass;
	if (info->connected) {
		// The walk enters the room on the far side and names the connected portal as the one it
		// came through, so it cannot turn straight back.
		if (info->connected->room)
			_cull_room(p_camera, info->connected->room, info->connected);
	} else {
		_cull_room(p_camera, p_portal->room->room, p_portal);
	}
}

// Tells whether p_portal can be seen through the outline of p_from_portal. A plane is laid through
// the eye and each edge of the outline; if all points of the target lie beyond one of them, it is
// hidden. The test errs towards visible: a target off a corner, beyond no single edge as a whole,
// still passes.
bool VisualServerRaster::_test_portal_cull(Camera *p_camera, Instance *p_from_portal, Instance *p_portal) const {
	const Vector<Vector3> &from = p_from_portal->portal_info->transformed_point_cache;
	const Vector<Vector3> &to = p_portal->portal_info->transformed_point_cache;
	if (from.size() < 2 || to.size() < 2)
		return false;
	const Vector3 &c = p_camera->transform.origin;
	const Plane &from_plane = p_from_portal->portal_info->plane_cache;
	// Seen from the other side the outline winds the other way, so the factors of the cross
	// product are swapped to keep the planes facing the same way relative to the opening.
	const bool behind = from_plane.d >= from_plane.normal.dot(c);
	for (int i = 0; i < from.size(); i++) {
		// Adding the size before the modulo makes the first point pair with the last, which closes
		// the outline without a negative index.
		const Vector3 &a = from[(i + from.size() - 1) % from.size()];
		const Vector3 &b = from[i];
		Vector3 normal = behind ? (c - a).cross(c - b) : (c - b).cross(c - a);
		normal.normalize();
		const float d = normal.dot(c);
		bool all_over = true;
		for (int j = 0; j < to.size() && all_over; j++)
			all_over = normal.dot(to[j]) > d;
		if (all_over)
			return false;
	}
	return true;
}
