/* The headless visual server: the frame, the change counter and freeing over
 * the rasterizer; scenarios and instances with their update queue and octree
 * pairing; viewports with their render targets and the order they draw in;
 * the cursors and screen margins over every frame and the boot image. The
 * canvas side lives in visual_server_canvas.cpp, cameras and the 3D pass in
 * visual_server_scene.cpp with baked lights and their samplers. */
#include "servers/visual/visual_server_raster.h"

#include <algorithm>

#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "servers/visual/visual_server_scene.h"

/* The screen margins by side, in the order they are stored. */
enum {
	SIDE_LEFT,
	SIDE_TOP,
	SIDE_RIGHT,
	SIDE_BOTTOM,
};

static bool _same_rect(const VisualServer::ViewportRect &p_a, const VisualServer::ViewportRect &p_b) {
	return p_a.x == p_b.x && p_a.y == p_b.y && p_a.width == p_b.width && p_a.height == p_b.height;
}

/* The software cursor's picture: a white arrow with a black outline pointing
 * to the upper left corner, on magenta (the transparent colour is declared
 * and not used). */
static const char *default_cursor_xpm[] = {
	"16 16 4 1",
	"   c None",
	".  c #000000",
	"+  c #FF00FF",
	"x  c #FFFFFF",
	"..++++++++++++++",
	".x.+++++++++++++",
	".xx.++++++++++++",
	".xxx.+++++++++++",
	".xxxx.++++++++++",
	".xxxxx.+++++++++",
	".xxxxxx.++++++++",
	".xxxxxxx.+++++++",
	".xxxxxxxx.++++++",
	".xxxxx.....+++++",
	".xx.xx.+++++++++",
	".x.+.xx.++++++++",
	"..++.xx.++++++++",
	".++++.xx.+++++++",
	"+++++.xx.+++++++",
	"++++++..++++++++",
};

VisualServerRaster::VisualServerRaster(Rasterizer *p_rasterizer)
    : instance_cull_result(MAX_SCENE_CULL), instance_shadow_cull_result(MAX_SCENE_CULL), light_cull_result(MAX_LIGHTS_CULLED), exterior_portal_cull_result(MAX_EXTERIOR_PORTALS), light_sampler_cull_result(MAX_LIGHT_SAMPLERS_CULLED), room_cull_result(MAX_ROOM_CULL), sampler_colors(2 * MAX_SAMPLER_RESOLUTION * MAX_SAMPLER_RESOLUTION), sampler_directions(2 * MAX_SAMPLER_RESOLUTION * MAX_SAMPLER_RESOLUTION), rasterizer(p_rasterizer) {
	rasterizer->draw_viewport_func = _render_canvas_item_viewport;
}

VisualServerRaster::~VisualServerRaster() {
	// finish leaves baked lights to their owners; the records of those never
	// freed go with the server (their textures went with the rasterizer).
	List<RID> left;
	baked_light_owner.get_owned_list(&left);
	for (const List<RID>::Element *E = left.front(); E; E = E->next()) {
		BakedLight *baked_light = baked_light_owner.get(E->get());
		baked_light_owner.free(E->get());
		memdelete(baked_light);
	}
}

// A fixed material is a material record first: the flags, blend, depth and
// line-width operations its users send reach it like any material's. The
// rasterizer's base keeps the fixed-material state; these two are written
// here because it names them after the parameter, not the param.
void VisualServerRaster::fixed_material_set_param(RID p_material, FixedMaterialParam p_parameter, const Variant &p_value) {
	changes++;
	rasterizer->fixed_material_set_parameter(p_material, p_parameter, p_value);
}
auto VisualServerRaster::fixed_material_get_param(RID p_material, FixedMaterialParam p_parameter) const -> Variant {
	return rasterizer->fixed_material_get_parameter(p_material, p_parameter);
}
void VisualServerRaster::mesh_add_surface(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort) {
	changes++;
	rasterizer->mesh_add_surface(p_mesh, p_primitive, p_arrays, p_morph_arrays, p_alpha_sort);
	_dependency_queue_update(p_mesh, true, true);
}
void VisualServerRaster::mesh_set_morph_target_count(RID p_mesh, int p_amount) {
	rasterizer->mesh_set_morph_target_count(p_mesh, p_amount);
	// Read back: the rasterizer refuses a change once the mesh has surfaces.
	int count = MAX(rasterizer->mesh_get_morph_target_count(p_mesh), 0);
	Map<RID, Set<RID>>::Element *E = instance_dependency_map.find(p_mesh);
	if (!E)
		return;
	for (Set<RID>::Element *I = E->get().front(); I; I = I->next()) {
		if (!instance_owner.owns(I->get()))
			continue;
		Vector<float> &weights = instance_owner.get(I->get())->data.morph_values;
		int old_count = weights.size();
		weights.resize(count);
		for (int i = old_count; i < count; i++)
			weights.set(i, 0); // new weights start at rest, not unset
	}
}
void VisualServerRaster::mesh_remove_surface(RID p_mesh, int p_index) {
	rasterizer->mesh_remove_surface(p_mesh, p_index);
	_dependency_queue_update(p_mesh, true, true);
}
void VisualServerRaster::mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) {
	changes++;
	rasterizer->mesh_set_custom_aabb(p_mesh, p_aabb);
	_dependency_queue_update(p_mesh, true);
}
void VisualServerRaster::mesh_clear(RID p_mesh) {
	ERR_FAIL_COND(!rasterizer->is_mesh(p_mesh));
	while (rasterizer->mesh_get_surface_count(p_mesh))
		rasterizer->mesh_remove_surface(p_mesh, 0);
	_dependency_queue_update(p_mesh, true, true);
}
void VisualServerRaster::multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) {
	changes++;
	rasterizer->multimesh_set_aabb(p_multimesh, p_aabb);
	_dependency_queue_update(p_multimesh, true);
}
auto VisualServerRaster::multimesh_get_aabb(RID p_multimesh, const AABB &) const -> AABB {
	return rasterizer->multimesh_get_aabb(p_multimesh); // the box argument is unused
}
void VisualServerRaster::immediate_end(RID p_immediate) {
	changes++;
	rasterizer->immediate_end(p_immediate);
	_dependency_queue_update(p_immediate, true);
}
void VisualServerRaster::immediate_clear(RID p_immediate) {
	changes++;
	rasterizer->immediate_clear(p_immediate);
	_dependency_queue_update(p_immediate, true);
}
void VisualServerRaster::light_set_param(RID p_light, LightParam p_var, float p_value) {
	changes++;
	rasterizer->light_set_var(p_light, p_var, p_value);
	_dependency_queue_update(p_light, true);
}
auto VisualServerRaster::light_get_param(RID p_light, LightParam p_var) const -> float {
	return rasterizer->light_get_var(p_light, p_var);
}
void VisualServerRaster::skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) {
	changes++;
	rasterizer->skeleton_bone_set_transform(p_skeleton, p_bone, p_transform);
	Map<RID, Set<Instance *>>::Element *E = skeleton_dependency_map.find(p_skeleton);
	if (!E)
		return;
	for (Set<Instance *>::Element *I = E->get().front(); I; I = I->next())
		_instance_queue_update(I->get(), true);
}
auto VisualServerRaster::viewport_create() -> RID {
	Viewport *viewport = memnew(Viewport);
	RID rid = viewport_owner.make_rid(viewport);
	ERR_FAIL_COND_V(!rid.is_valid(), rid);
	viewport->self = rid;
	viewport->viewport_data = rasterizer->viewport_data_create();
	return rid;
}
/* The lookup every viewport operation starts with. */
#define VIEWPORT_GET()                                   \
	Viewport *viewport = viewport_owner.get(p_viewport); \
	ERR_FAIL_COND(!viewport)
#define VIEWPORT_GET_CONST(m_default)                          \
	const Viewport *viewport = viewport_owner.get(p_viewport); \
	ERR_FAIL_COND_V(!viewport, m_default)

void VisualServerRaster::viewport_attach_to_screen(RID p_viewport, int p_screen) {
	changes++;
	VIEWPORT_GET();
	screen_viewports[p_viewport] = p_screen;
}
void VisualServerRaster::viewport_detach(RID p_viewport) {
	changes++;
	VIEWPORT_GET();
	ERR_FAIL_COND(!screen_viewports.has(p_viewport));
	screen_viewports.erase(p_viewport);
}
void VisualServerRaster::viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) {
	VIEWPORT_GET();
	viewport->rt_to_screen_rect = p_rect;
}
void VisualServerRaster::viewport_set_as_render_target(RID p_viewport, bool p_enable) {
	changes++;
	VIEWPORT_GET();
	if (viewport->render_target.is_valid() == p_enable)
		return;
	if (p_enable) {
		viewport->render_target = rasterizer->render_target_create();
		rasterizer->render_target_set_size(viewport->render_target, viewport->rect.width, viewport->rect.height);
		viewport->render_target_texture = rasterizer->render_target_get_texture(viewport->render_target);
		if (viewport->render_target_update_mode != RENDER_TARGET_UPDATE_DISABLED)
			viewport_update_list.add(&viewport->update_list);
	} else {
		rasterizer->free(viewport->render_target);
		viewport->render_target = RID();
		viewport->render_target_texture = RID();
		if (viewport->update_list.in_list())
			viewport_update_list.remove(&viewport->update_list);
	}
}
void VisualServerRaster::viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) {
	changes++;
	VIEWPORT_GET();
	if (viewport->render_target.is_valid() && viewport->update_list.in_list())
		viewport_update_list.remove(&viewport->update_list);
	viewport->render_target_update_mode = p_mode;
	if (viewport->render_target.is_valid() && p_mode != RENDER_TARGET_UPDATE_DISABLED)
		viewport_update_list.add(&viewport->update_list);
}
auto VisualServerRaster::viewport_get_render_target_update_mode(RID p_viewport) const -> RenderTargetUpdateMode {
	VIEWPORT_GET_CONST(RENDER_TARGET_UPDATE_DISABLED);
	return viewport->render_target_update_mode;
}
auto VisualServerRaster::viewport_get_render_target_texture(RID p_viewport) const -> RID {
	VIEWPORT_GET_CONST(RID());
	return viewport->render_target_texture;
}
void VisualServerRaster::viewport_set_render_target_vflip(RID p_viewport, bool p_enable) {
	VIEWPORT_GET();
	viewport->render_target_vflip = p_enable;
}
auto VisualServerRaster::viewport_get_render_target_vflip(RID p_viewport) const -> bool {
	VIEWPORT_GET_CONST(false);
	return viewport->render_target_vflip;
}
void VisualServerRaster::viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enable) {
	VIEWPORT_GET();
	viewport->render_target_clear_on_new_frame = p_enable;
}
auto VisualServerRaster::viewport_get_render_target_clear_on_new_frame(RID p_viewport) const -> bool {
	VIEWPORT_GET_CONST(false);
	return viewport->render_target_clear_on_new_frame;
}
void VisualServerRaster::viewport_render_target_clear(RID p_viewport) {
	VIEWPORT_GET();
	viewport->render_target_clear = true;
}
void VisualServerRaster::viewport_queue_screen_capture(RID p_viewport) {
	changes++;
	VIEWPORT_GET();
	viewport->queue_capture = true;
}
auto VisualServerRaster::viewport_get_screen_capture(RID p_viewport) const -> Image {
	VIEWPORT_GET_CONST(Image());
	// Handed out once: the stored image is left empty.
	Image capture = viewport->capture;
	const_cast<Viewport *>(viewport)->capture = Image();
	return capture;
}
void VisualServerRaster::viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) {
	changes++;
	VIEWPORT_GET();
	viewport->rect = p_rect;
	if (viewport->render_target.is_valid())
		rasterizer->render_target_set_size(viewport->render_target, p_rect.width, p_rect.height);
}
auto VisualServerRaster::viewport_get_rect(RID p_viewport) const -> ViewportRect {
	VIEWPORT_GET_CONST(ViewportRect());
	return viewport->rect;
}
void VisualServerRaster::viewport_set_hide_scenario(RID p_viewport, bool p_hide) {
	changes++;
	VIEWPORT_GET();
	viewport->hide_scenario = p_hide;
}
void VisualServerRaster::viewport_set_hide_canvas(RID p_viewport, bool p_hide) {
	changes++;
	VIEWPORT_GET();
	viewport->hide_canvas = p_hide;
}
void VisualServerRaster::viewport_set_disable_environment(RID p_viewport, bool p_disable) {
	changes++;
	VIEWPORT_GET();
	viewport->disable_environment = p_disable;
}
void VisualServerRaster::viewport_attach_camera(RID p_viewport, RID p_camera) {
	changes++;
	VIEWPORT_GET();
	if (p_camera.is_valid()) {
		ERR_FAIL_COND(!camera_owner.owns(p_camera));
	}
	viewport->camera = p_camera;
}
void VisualServerRaster::viewport_set_scenario(RID p_viewport, RID p_scenario) {
	changes++;
	VIEWPORT_GET();
	if (p_scenario.is_valid()) {
		ERR_FAIL_COND(!scenario_owner.owns(p_scenario));
	}
	viewport->scenario = p_scenario;
}
auto VisualServerRaster::viewport_get_attached_camera(RID p_viewport) const -> RID {
	VIEWPORT_GET_CONST(RID());
	return viewport->camera;
}
auto VisualServerRaster::viewport_get_scenario(RID p_viewport) const -> RID {
	VIEWPORT_GET_CONST(RID());
	return viewport->scenario;
}
void VisualServerRaster::viewport_attach_canvas(RID p_viewport, RID p_canvas) {
	changes++;
	VIEWPORT_GET();
	Canvas *canvas = canvas_owner.get(p_canvas);
	ERR_FAIL_COND(!canvas);
	ERR_FAIL_COND(viewport->canvas_map.has(p_canvas));
	Viewport::CanvasData data;
	data.canvas = canvas;
	viewport->canvas_map[p_canvas] = data;
	canvas->viewports.insert(p_viewport);
}
void VisualServerRaster::viewport_remove_canvas(RID p_viewport, RID p_canvas) {
	changes++;
	VIEWPORT_GET();
	Canvas *canvas = canvas_owner.get(p_canvas);
	ERR_FAIL_COND(!canvas);
	Map<RID, Viewport::CanvasData>::Element *E = viewport->canvas_map.find(p_canvas);
	ERR_FAIL_COND(!E);
	canvas->viewports.erase(p_viewport);
	viewport->canvas_map.erase(E);
}
void VisualServerRaster::viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_offset) {
	changes++;
	VIEWPORT_GET();
	Map<RID, Viewport::CanvasData>::Element *E = viewport->canvas_map.find(p_canvas);
	ERR_FAIL_COND(!E);
	E->get().transform = p_offset;
}
auto VisualServerRaster::viewport_get_canvas_transform(RID p_viewport, RID p_canvas) const -> Matrix32 {
	VIEWPORT_GET_CONST(Matrix32());
	const Map<RID, Viewport::CanvasData>::Element *E = viewport->canvas_map.find(p_canvas);
	ERR_FAIL_COND_V(!E, Matrix32());
	return E->get().transform;
}
void VisualServerRaster::viewport_set_transparent_background(RID p_viewport, bool p_enabled) {
	changes++;
	VIEWPORT_GET();
	viewport->transparent_bg = p_enabled;
}
auto VisualServerRaster::viewport_has_transparent_background(RID p_viewport) const -> bool {
	VIEWPORT_GET_CONST(false);
	return viewport->transparent_bg;
}
void VisualServerRaster::viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) {
	changes++;
	VIEWPORT_GET();
	viewport->global_canvas_transform = p_transform;
}
auto VisualServerRaster::viewport_get_global_canvas_transform(RID p_viewport) const -> Matrix32 {
	VIEWPORT_GET_CONST(Matrix32());
	return viewport->global_canvas_transform;
}
void VisualServerRaster::viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) {
	changes++;
	VIEWPORT_GET();
	Map<RID, Viewport::CanvasData>::Element *E = viewport->canvas_map.find(p_canvas);
	ERR_FAIL_COND(!E);
	E->get().layer = p_layer;
}
#undef VIEWPORT_GET
#undef VIEWPORT_GET_CONST
void VisualServerRaster::_free_viewport(RID p_rid) {
	Viewport *viewport = viewport_owner.get(p_rid);
	ERR_FAIL_COND(!viewport);
	rasterizer->free(viewport->viewport_data);
	if (viewport->render_target.is_valid())
		rasterizer->free(viewport->render_target);
	if (viewport->update_list.in_list())
		viewport_update_list.remove(&viewport->update_list);
	screen_viewports.erase(p_rid);
	while (viewport->canvas_map.size()) {
		viewport->canvas_map.front()->get().canvas->viewports.erase(p_rid);
		viewport->canvas_map.erase(viewport->canvas_map.front());
	}
	viewport_owner.free(p_rid);
	memdelete(viewport);
}
auto VisualServerRaster::scenario_create() -> RID {
	Scenario *scenario = memnew(Scenario);
	scenario->octree.set_pair_callback(instance_pair, this);
	scenario->octree.set_unpair_callback(instance_unpair, this);
	scenario->self = scenario_owner.make_rid(scenario);
	return scenario->self;
}
void VisualServerRaster::scenario_set_debug(RID p_scenario, ScenarioDebugMode p_debug_mode) {
	changes++;
	Scenario *scenario = scenario_owner.get(p_scenario);
	ERR_FAIL_COND(!scenario);
	scenario->debug = p_debug_mode;
}
void VisualServerRaster::scenario_set_environment(RID p_scenario, RID p_environment) {
	changes++;
	Scenario *scenario = scenario_owner.get(p_scenario);
	ERR_FAIL_COND(!scenario);
	scenario->environment = p_environment;
}
auto VisualServerRaster::scenario_get_environment(RID p_scenario, RID) const -> RID {
	const Scenario *scenario = scenario_owner.get(p_scenario);
	ERR_FAIL_COND_V(!scenario, RID());
	return scenario->environment;
}
void VisualServerRaster::scenario_set_fallback_environment(RID p_scenario, RID p_environment) {
	changes++;
	Scenario *scenario = scenario_owner.get(p_scenario);
	ERR_FAIL_COND(!scenario);
	scenario->fallback_environment = p_environment;
}

/* Instances. */

void VisualServerRaster::_instance_queue_update(Instance *p_instance, bool p_update_aabb, bool p_update_materials) {
	if (p_update_aabb)
		p_instance->update_aabb = true;
	if (p_update_materials)
		p_instance->update_materials = true;
	if (p_instance->update)
		return;
	p_instance->update_next = instance_update_list;
	instance_update_list = p_instance;
	p_instance->update = true;
}
void VisualServerRaster::_dependency_queue_update(RID p_rid, bool p_update_aabb, bool p_update_materials) {
	Map<RID, Set<RID>>::Element *E = instance_dependency_map.find(p_rid);
	if (!E)
		return;
	for (Set<RID>::Element *I = E->get().front(); I; I = I->next()) {
		if (!instance_owner.owns(I->get()))
			continue; // no longer an instance
		_instance_queue_update(instance_owner.get(I->get()), p_update_aabb, p_update_materials);
	}
}
void VisualServerRaster::_update_instances() {
	while (instance_update_list) {
		Instance *instance = instance_update_list;
		instance_update_list = instance->update_next;
		if (instance->update_aabb)
			_update_instance_aabb(instance);
		if (instance->update_materials && instance->base_type == INSTANCE_MESH)
			instance->data.materials.resize(MAX(rasterizer->mesh_get_surface_count(instance->base_rid), 0));
		_update_instance(instance);
		instance->update = false;
		instance->update_aabb = false;
		instance->update_materials = false;
		instance->update_next = nullptr;
	}
}
void VisualServerRaster::_update_instance_aabb(Instance *p_instance) {
	ERR_FAIL_COND_TEXT(p_instance->base_type != INSTANCE_NONE && !p_instance->base_rid.is_valid(),
	        "p_instance->base_type!=INSTANCE_NONE && !p_instance->base_rid.is_valid()");
	AABB aabb;
	switch (p_instance->base_type) {
		case INSTANCE_MESH:
			aabb = rasterizer->mesh_get_aabb(p_instance->base_rid, p_instance->data.skeleton);
			break;
		case INSTANCE_MULTIMESH:
			aabb = rasterizer->multimesh_get_aabb(p_instance->base_rid);
			break;
		case INSTANCE_IMMEDIATE:
			aabb = rasterizer->immediate_get_aabb(p_instance->base_rid);
			break;
		case INSTANCE_PARTICLES:
			aabb = rasterizer->particles_get_aabb(p_instance->base_rid);
			break;
		case INSTANCE_LIGHT:
			aabb = rasterizer->light_get_aabb(p_instance->base_rid);
			break;
		case INSTANCE_BAKED_LIGHT: {
			const BakedLight *baked_light = baked_light_owner.get(p_instance->base_rid);
			ERR_FAIL_COND(!baked_light);
			aabb = baked_light->octree_box;
		} break;
		case INSTANCE_BAKED_LIGHT_SAMPLER: {
			const BakedLightSampler *baked_light_sampler = baked_light_sampler_owner.get(p_instance->base_rid);
			ERR_FAIL_COND(!baked_light_sampler);
			float r = baked_light_sampler->params[BAKED_LIGHT_SAMPLER_RADIUS];
			aabb = AABB(Vector3(-r, -r, -r), Vector3(r, r, r) * 2);
		} break;
		case INSTANCE_ROOM: {
			const Room *room = room_owner.get(p_instance->base_rid);
			ERR_FAIL_COND(!room);
			aabb = room->bounds.get_aabb();
		} break;
		case INSTANCE_PORTAL: {
			const Portal *portal = portal_owner.get(p_instance->base_rid);
			ERR_FAIL_COND(!portal);
			if (portal->shape.size()) {
				Vector2 lo = portal->shape[0], hi = portal->shape[0];
				for (int i = 1; i < portal->shape.size(); i++) {
					lo = Vector2(MIN(lo.x, portal->shape[i].x), MIN(lo.y, portal->shape[i].y));
					hi = Vector2(MAX(hi.x, portal->shape[i].x), MAX(hi.y, portal->shape[i].y));
				}
				aabb = AABB(Vector3(lo.x, lo.y, 0), Vector3(hi.x - lo.x, hi.y - lo.y, 0.01));
			}
		} break;
		default:
			break; // no base
	}
	if (p_instance->extra_margin != 0) {
		float margin = p_instance->extra_margin;
		aabb.pos -= Vector3(margin, margin, margin);
		aabb.size += Vector3(margin, margin, margin) * 2;
	}
	p_instance->aabb = aabb;
}
void VisualServerRaster::_update_instance(Instance *p_instance) {
	p_instance->version++;
	if (p_instance->base_type == INSTANCE_LIGHT)
		rasterizer->light_instance_set_transform(p_instance->light_info->instance, p_instance->data.transform);

	const Vector3 &size = p_instance->aabb.size;
	if (size.x <= CMP_EPSILON && size.y <= CMP_EPSILON && size.z <= CMP_EPSILON)
		return; // too small to place: no octree element, or the old box stays

	if (p_instance->base_type == INSTANCE_PARTICLES)
		rasterizer->particles_instance_set_transform(p_instance->particles_info->instance, p_instance->data.transform);

	bool geometry = (1 << p_instance->base_type) & INSTANCE_GEOMETRY_MASK;
	if (geometry) {
		for (Set<Instance *>::Element *E = p_instance->lights.front(); E; E = E->next())
			E->get()->version++;
	}
	if (p_instance->baked_light_info) {
		// World space into the octree's unit cube.
		const AABB &box = p_instance->baked_light_info->baked_light->octree_box;
		Transform to_box(Matrix3().scaled(box.size), box.pos);
		p_instance->baked_light_info->affine_inverse = (p_instance->data.transform * to_box).affine_inverse();
	}

	if (p_instance->room_info)
		p_instance->room_info->affine_inverse = p_instance->data.transform.affine_inverse();

	p_instance->data.mirror = p_instance->data.transform.basis.determinant() < 0.0;
	AABB world;
	if (p_instance->portal_info) {
		// The plane and points in world space; the box reaches out by the
		// connect range so that portals about to connect pair.
		PortalInfo *info = p_instance->portal_info;
		const Transform &xform = p_instance->data.transform;
		Vector3 normal = xform.basis.get_axis(2).normalized();
		info->plane_cache = Plane(normal, normal.dot(xform.origin));
		const Vector<Vector2> &shape = info->portal->shape;
		info->transformed_point_cache.resize(shape.size());
		for (int i = 0; i < shape.size(); i++) {
			Vector3 point = xform.xform(Vector3(shape[i].x, shape[i].y, 0));
			info->transformed_point_cache.set(i, point);
			if (i == 0)
				world = AABB(point, Vector3());
			else
				world.expand_to(point);
		}
		float range = info->portal->connect_range;
		world.pos -= Vector3(range, range, range);
		world.size += Vector3(range, range, range) * 2;
	} else {
		world = p_instance->data.transform.xform(p_instance->aabb);
	}
	if (geometry) {
		for (Set<Instance *>::Element *E = p_instance->lights.front(); E; E = E->next())
			E->get()->version++;
	}
	p_instance->transformed_aabb = world;

	if (!p_instance->scenario)
		return;
	if (p_instance->octree_id != 0)
		p_instance->scenario->octree.move(p_instance->octree_id, world);
	else
		_instance_create_octree_element(p_instance, world, geometry);

	if (p_instance->portal_info)
		_portal_attempt_connect(p_instance);
	if (geometry && !p_instance->room && !p_instance->auto_rooms.empty())
		_instance_validate_autorooms(p_instance);
	if (p_instance->room_info) {
		for (Set<Instance *>::Element *E = p_instance->room_info->owned_autoroom_geometry.front(); E; E = E->next()) {
			if (!E->get()->auto_rooms.empty())
				_instance_validate_autorooms(E->get());
		}
	}
}
void VisualServerRaster::_instance_create_octree_element(Instance *p_instance, const AABB &p_world, bool p_geometry) {
	uint32_t type = 1 << p_instance->base_type;
	bool pairable = false;
	uint32_t mask = 0;
	switch (p_instance->base_type) {
		case INSTANCE_LIGHT:
			pairable = true;
			mask = p_instance->light_info->enabled ? INSTANCE_GEOMETRY_MASK : 0;
			break;
		case INSTANCE_ROOM:
			pairable = true;
			mask = INSTANCE_ROOMLESS_MASK;
			break;
		case INSTANCE_PORTAL:
			pairable = true;
			mask = 1 << INSTANCE_PORTAL;
			break;
		case INSTANCE_BAKED_LIGHT_SAMPLER:
			pairable = true;
			mask = 1 << INSTANCE_BAKED_LIGHT;
			break;
		default:
			if (p_geometry && !p_instance->room)
				type |= INSTANCE_ROOMLESS_MASK;
			break;
	}
	p_instance->octree_id = p_instance->scenario->octree.create(p_instance, p_world, 0, pairable, type, mask);
}

/* A light and the geometry its box touches list each other; a sampler
 * lists the baked lights around it. */
void *VisualServerRaster::instance_pair(void *p_self, OctreeElementID, Instance *p_A, int, OctreeElementID, Instance *p_B, int) {
	VisualServerRaster *self = static_cast<VisualServerRaster *>(p_self);
	if (p_A->base_type == INSTANCE_PORTAL) {
		ERR_FAIL_COND_TEXT_V(p_B->base_type != INSTANCE_PORTAL, "B->base_type!=INSTANCE_PORTAL", nullptr);
		p_A->portal_info->candidate_set.insert(p_B);
		p_B->portal_info->candidate_set.insert(p_A);
		self->_portal_attempt_connect(p_A);
		return nullptr;
	}
	if (p_B->base_type == INSTANCE_BAKED_LIGHT)
		SWAP(p_A, p_B);
	if (p_A->base_type == INSTANCE_BAKED_LIGHT) {
		ERR_FAIL_COND_TEXT_V(p_B->base_type != INSTANCE_BAKED_LIGHT_SAMPLER, "B->base_type!=INSTANCE_BAKED_LIGHT_SAMPLER", nullptr);
		p_B->sampler_info->baked_lights.insert(p_A);
		return nullptr;
	}
	if (p_B->base_type == INSTANCE_ROOM)
		SWAP(p_A, p_B);
	if (p_A->base_type == INSTANCE_ROOM) {
		ERR_FAIL_COND_TEXT_V(!((1 << p_B->base_type) & INSTANCE_GEOMETRY_MASK), "! ((1<<B->base_type)&INSTANCE_GEOMETRY_MASK )", nullptr);
		p_B->auto_rooms.insert(p_A);
		p_A->room_info->owned_autoroom_geometry.insert(p_B);
		self->_instance_validate_autorooms(p_B);
		return nullptr;
	}
	if (p_B->base_type == INSTANCE_LIGHT)
		SWAP(p_A, p_B);
	if (p_A->base_type == INSTANCE_LIGHT) {
		p_A->light_info->affected.insert(p_B);
		p_B->lights.insert(p_A);
		p_B->light_cache_dirty = true;
	}
	return nullptr;
}
void VisualServerRaster::instance_unpair(void *p_self, OctreeElementID, Instance *p_A, int, OctreeElementID, Instance *p_B, int, void *) {
	VisualServerRaster *self = static_cast<VisualServerRaster *>(p_self);
	if (p_A->base_type == INSTANCE_PORTAL) {
		ERR_FAIL_COND_TEXT(p_B->base_type != INSTANCE_PORTAL, "B->base_type!=INSTANCE_PORTAL");
		p_A->portal_info->candidate_set.erase(p_B);
		p_B->portal_info->candidate_set.erase(p_A);
		self->_portal_attempt_connect(p_A);
		self->_portal_attempt_connect(p_B);
		return;
	}
	if (p_B->base_type == INSTANCE_BAKED_LIGHT)
		SWAP(p_A, p_B);
	if (p_A->base_type == INSTANCE_BAKED_LIGHT) {
		ERR_FAIL_COND_TEXT(p_B->base_type != INSTANCE_BAKED_LIGHT_SAMPLER, "B->base_type!=INSTANCE_BAKED_LIGHT_SAMPLER");
		p_B->sampler_info->baked_lights.erase(p_A);
		return;
	}
	if (p_B->base_type == INSTANCE_ROOM)
		SWAP(p_A, p_B);
	if (p_A->base_type == INSTANCE_ROOM) {
		ERR_FAIL_COND_TEXT(!((1 << p_B->base_type) & INSTANCE_GEOMETRY_MASK), "! ((1<<B->base_type)&INSTANCE_GEOMETRY_MASK )");
		p_B->auto_rooms.erase(p_A);
		p_B->valid_auto_rooms.erase(p_A);
		p_A->room_info->owned_autoroom_geometry.erase(p_B);
		return;
	}
	if (p_B->base_type == INSTANCE_LIGHT)
		SWAP(p_A, p_B);
	if (p_A->base_type == INSTANCE_LIGHT) {
		p_A->light_info->affected.erase(p_B);
		p_B->lights.erase(p_A);
		p_B->light_cache_dirty = true;
	}
}

auto VisualServerRaster::instance_create() -> RID {
	Instance *instance = memnew(Instance);
	instance->self = instance_owner.make_rid(instance);
	return instance->self;
}
void VisualServerRaster::instance_set_base(RID p_instance, RID p_base) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);

	if (instance->base_type != INSTANCE_NONE) {
		// Let the old base go.
		Map<RID, Set<RID>>::Element *E = instance_dependency_map.find(instance->base_rid);
		if (E)
			E->get().erase(instance->self);
		else
			ERR_PRINT("no base E? Bug?");
		if (instance->room)
			instance_set_room(p_instance, RID());
		if (instance->scenario && instance->octree_id) {
			// The unpair callbacks run here, while the info records exist.
			instance->scenario->octree.erase(instance->octree_id);
			instance->octree_id = 0;
		}
		if (instance->light_info) {
			if (instance->scenario && instance->light_info->D)
				instance->scenario->directional_lights.erase(instance->light_info->D);
			rasterizer->free(instance->light_info->instance);
			memdelete(instance->light_info);
			instance->light_info = nullptr;
		}
		if (instance->portal_info) {
			_portal_disconnect(instance, true);
			memdelete(instance->portal_info);
			instance->portal_info = nullptr;
		}
		if (instance->baked_light_info) {
			// The geometry it lit is left unlit.
			List<Instance *> &lit = instance->baked_light_info->owned_instances;
			while (lit.size()) {
				Instance *geometry = lit.front()->get();
				geometry->baked_light = nullptr;
				geometry->baked_light_element = nullptr;
				geometry->data.baked_light = nullptr;
				geometry->data.baked_light_octree_xform = nullptr;
				lit.erase(lit.front());
			}
			memdelete(instance->baked_light_info);
			instance->baked_light_info = nullptr;
		}
		if (instance->room_info) {
			// Everything assigned to the room belongs to none now.
			RoomInfo *info = instance->room_info;
			List<Instance *> *owned[4] = { &info->owned_geometry_instances, &info->owned_portal_instances, &info->owned_room_instances, &info->owned_light_instances };
			for (List<Instance *> *list : owned) {
				while (list->size()) {
					Instance *member = list->front()->get();
					if (member->portal_info)
						_portal_disconnect(member, true);
					member->room = nullptr;
					member->room_element = nullptr;
					list->erase(list->front());
				}
			}
			memdelete(info);
			instance->room_info = nullptr;
		}
		if (instance->particles_info) {
			rasterizer->free(instance->particles_info->instance);
			memdelete(instance->particles_info);
			instance->particles_info = nullptr;
		}
		if (instance->sampler_info) {
			while (instance->sampler_info->users.size())
				instance_geometry_set_baked_light_sampler(instance->sampler_info->users.front()->get()->self, RID());
			if (instance->sampler_info->sampled_light.is_valid())
				rasterizer->free(instance->sampler_info->sampled_light);
			memdelete(instance->sampler_info);
			instance->sampler_info = nullptr;
		}
		instance->data.morph_values.clear();
		instance->data.materials.clear();
	}
	instance->base_type = INSTANCE_NONE;
	instance->base_rid = RID();
	if (!p_base.is_valid())
		return;

	InstanceType type = INSTANCE_NONE;
	if (rasterizer->is_mesh(p_base)) {
		type = INSTANCE_MESH;
		int morph_targets = MAX(rasterizer->mesh_get_morph_target_count(p_base), 0);
		instance->data.morph_values.resize(morph_targets);
		for (int i = 0; i < morph_targets; i++)
			instance->data.morph_values.set(i, 0); // resize leaves floats unset
		instance->data.materials.resize(MAX(rasterizer->mesh_get_surface_count(p_base), 0));
	} else if (rasterizer->is_multimesh(p_base)) {
		type = INSTANCE_MULTIMESH;
	} else if (rasterizer->is_immediate(p_base)) {
		type = INSTANCE_IMMEDIATE;
	} else if (rasterizer->is_particles(p_base)) {
		type = INSTANCE_PARTICLES;
		instance->particles_info = memnew(ParticlesInfo);
		instance->particles_info->instance = rasterizer->particles_instance_create(p_base);
	} else if (rasterizer->is_light(p_base)) {
		type = INSTANCE_LIGHT;
		instance->light_info = memnew(LightInfo);
		instance->light_info->instance = rasterizer->light_instance_create(p_base);
		if (instance->scenario && rasterizer->light_get_type(p_base) == LIGHT_DIRECTIONAL)
			instance->light_info->D = instance->scenario->directional_lights.push_back(instance->self);
	} else if (room_owner.owns(p_base)) {
		type = INSTANCE_ROOM;
		instance->room_info = memnew(RoomInfo);
		instance->room_info->room = room_owner.get(p_base);
	} else if (portal_owner.owns(p_base)) {
		type = INSTANCE_PORTAL;
		instance->portal_info = memnew(PortalInfo);
		instance->portal_info->portal = portal_owner.get(p_base);
	} else if (baked_light_owner.owns(p_base)) {
		type = INSTANCE_BAKED_LIGHT;
		instance->baked_light_info = memnew(BakedLightInfo);
		instance->baked_light_info->baked_light = baked_light_owner.get(p_base);
	} else if (baked_light_sampler_owner.owns(p_base)) {
		type = INSTANCE_BAKED_LIGHT_SAMPLER;
		instance->sampler_info = memnew(BakedLightSamplerInfo);
		instance->sampler_info->sampler = baked_light_sampler_owner.get(p_base);
	}
	if (type == INSTANCE_NONE)
		ERR_FAIL();

	instance->base_type = type;
	instance->base_rid = p_base;
	instance_dependency_map[p_base].insert(instance->self);
	if (instance->scenario)
		_instance_queue_update(instance, true);
}
auto VisualServerRaster::instance_get_base(RID p_instance) const -> RID {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, RID());
	return instance->base_rid;
}
void VisualServerRaster::instance_set_scenario(RID p_instance, RID p_scenario) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);

	if (instance->scenario) {
		Map<RID, Set<RID>>::Element *E = instance_dependency_map.find(instance->scenario->self);
		if (E)
			E->get().erase(instance->self);
		else
			ERR_PRINT("no scenario E? Bug?");
		if (instance->light_info && instance->light_info->D) {
			instance->scenario->directional_lights.erase(instance->light_info->D);
			instance->light_info->D = nullptr;
		}
		if (instance->portal_info)
			_portal_disconnect(instance, true);
		if (instance->octree_id) {
			instance->scenario->octree.erase(instance->octree_id);
			instance->octree_id = 0;
		}
		instance->scenario = nullptr;
	}
	if (!p_scenario.is_valid())
		return;

	Scenario *scenario = scenario_owner.get(p_scenario);
	ERR_FAIL_COND(!scenario);
	instance->scenario = scenario;
	instance_dependency_map[p_scenario].insert(instance->self);
	if (instance->base_type == INSTANCE_LIGHT && rasterizer->light_get_type(instance->base_rid) == LIGHT_DIRECTIONAL)
		instance->light_info->D = scenario->directional_lights.push_back(instance->self);
	_instance_queue_update(instance, true);
}
auto VisualServerRaster::instance_get_scenario(RID p_instance) const -> RID {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, RID());
	return instance->scenario ? instance->scenario->self : RID();
}
void VisualServerRaster::instance_set_layer_mask(RID p_instance, uint32_t p_mask) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	instance->layer_mask = p_mask;
}
auto VisualServerRaster::instance_get_layer_mask(RID p_instance) const -> uint32_t {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	return instance->layer_mask;
}
auto VisualServerRaster::instance_get_base_aabb(RID p_instance) const -> AABB {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, AABB());
	return instance->aabb;
}
void VisualServerRaster::instance_set_transform(RID p_instance, const Transform &p_transform) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	if (p_transform == instance->data.transform)
		return;
	instance->data.transform = p_transform;
	if (instance->base_type == INSTANCE_LIGHT)
		instance->data.transform.orthonormalize();
	_instance_queue_update(instance);
}
auto VisualServerRaster::instance_get_transform(RID p_instance) const -> Transform {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, Transform());
	return instance->data.transform;
}
void VisualServerRaster::instance_attach_object_instance_ID(RID p_instance, uint32_t p_ID) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	instance->object_id = p_ID;
}
auto VisualServerRaster::instance_get_object_instance_ID(RID p_instance) const -> uint32_t {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	return instance->object_id;
}
void VisualServerRaster::instance_set_morph_target_weight(RID p_instance, int p_shape, float p_weight) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	ERR_FAIL_INDEX(p_shape, instance->data.morph_values.size());
	instance->data.morph_values.set(p_shape, p_weight);
}
auto VisualServerRaster::instance_get_morph_target_weight(RID p_instance, int p_shape) const -> float {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	ERR_FAIL_INDEX_V(p_shape, instance->data.morph_values.size(), 0);
	return instance->data.morph_values[p_shape];
}
void VisualServerRaster::instance_set_surface_material(RID p_instance, int p_surface, RID p_material) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	ERR_FAIL_INDEX(p_surface, instance->data.materials.size());
	instance->data.materials.set(p_surface, p_material);
}
void VisualServerRaster::instance_attach_skeleton(RID p_instance, RID p_skeleton) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	if (instance->data.skeleton.is_valid()) {
		Map<RID, Set<Instance *>>::Element *E = skeleton_dependency_map.find(instance->data.skeleton);
		if (E) {
			E->get().erase(instance);
			if (E->get().empty())
				skeleton_dependency_map.erase(E);
		}
	}
	instance->data.skeleton = p_skeleton;
	if (p_skeleton.is_valid())
		skeleton_dependency_map[p_skeleton].insert(instance);
}
auto VisualServerRaster::instance_get_skeleton(RID p_instance) const -> RID {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, RID());
	return instance->data.skeleton;
}
void VisualServerRaster::instance_set_exterior(RID p_instance, bool p_enabled) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	ERR_FAIL_COND_TEXT(instance->base_type == INSTANCE_PORTAL, "instance->base_type == INSTANCE_PORTAL");
	if (instance->exterior == p_enabled)
		return;
	instance->exterior = p_enabled;
	_instance_queue_update(instance);
}
auto VisualServerRaster::instance_is_exterior(RID p_instance) const -> bool {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, false);
	return instance->exterior;
}
void VisualServerRaster::instance_set_extra_visibility_margin(RID p_instance, float p_margin) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	instance->extra_margin = p_margin; // applies at the next box update
}
auto VisualServerRaster::instance_get_extra_visibility_margin(RID p_instance) const -> float {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	return instance->extra_margin;
}

static bool _is_finite(const Vector3 &p_vector) {
	for (int i = 0; i < 3; i++) {
		if (Math::is_nan(p_vector[i]) || Math::is_inf(p_vector[i]))
			return false;
	}
	return true;
}

template <class Cull>
auto VisualServerRaster::_cull_instances(RID p_scenario, const Cull &p_cull) const -> Vector<RID> {
	Vector<RID> instances;
	Scenario *scenario = scenario_owner.get(p_scenario);
	ERR_FAIL_COND_V(!scenario, instances);
	const_cast<VisualServerRaster *>(this)->_update_instances();

	Instance *cull[MAX_INSTANCE_CULL];
	int count = p_cull(scenario->octree, cull);
	instances.resize(count);
	int found = 0;
	for (int i = 0; i < count; i++) {
		Instance *instance = cull[i];
		ERR_CONTINUE(!instance);
		instances.set(found++, instance->self);
	}
	instances.resize(found);
	return instances;
}
/* A box, segment or plane with a NaN or infinite value bounds nothing: the
 * query finds nothing rather than feed it to the octree's comparisons. */
auto VisualServerRaster::instances_cull_aabb(const AABB &p_aabb, RID p_scenario) const -> Vector<RID> {
	bool finite = _is_finite(p_aabb.pos) && _is_finite(p_aabb.size);
	return _cull_instances(p_scenario, [&](Octree<Instance, true> &p_octree, Instance **r_cull) {
		return finite ? p_octree.cull_AABB(p_aabb, r_cull, MAX_INSTANCE_CULL) : 0;
	});
}
auto VisualServerRaster::instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) const -> Vector<RID> {
	bool finite = _is_finite(p_from) && _is_finite(p_to);
	return _cull_instances(p_scenario, [&](Octree<Instance, true> &p_octree, Instance **r_cull) {
		return finite ? p_octree.cull_segment(p_from, p_to, r_cull, MAX_INSTANCE_CULL) : 0;
	});
}
auto VisualServerRaster::instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) const -> Vector<RID> {
	bool finite = true;
	for (int i = 0; i < p_convex.size(); i++) {
		const Plane &plane = p_convex[i];
		finite = finite && _is_finite(plane.normal) && !Math::is_nan(plane.d) && !Math::is_inf(plane.d);
	}
	return _cull_instances(p_scenario, [&](Octree<Instance, true> &p_octree, Instance **r_cull) {
		return finite ? p_octree.cull_convex(p_convex, r_cull, MAX_INSTANCE_CULL) : 0;
	});
}
void VisualServerRaster::instance_geometry_set_flag(RID p_instance, InstanceFlags p_flags, bool p_enabled) {
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	switch (p_flags) {
		case INSTANCE_FLAG_VISIBLE:
			instance->visible = p_enabled;
			break;
		case INSTANCE_FLAG_BILLBOARD:
			instance->data.billboard = p_enabled;
			break;
		case INSTANCE_FLAG_BILLBOARD_FIX_Y:
			instance->data.billboard_y = p_enabled;
			break;
		case INSTANCE_FLAG_CAST_SHADOW:
			instance->data.cast_shadows = p_enabled ? SHADOW_CASTING_SETTING_ON : SHADOW_CASTING_SETTING_OFF;
			break;
		case INSTANCE_FLAG_RECEIVE_SHADOWS:
			instance->data.receive_shadows = p_enabled;
			break;
		case INSTANCE_FLAG_DEPH_SCALE:
			instance->data.depth_scale = p_enabled;
			break;
		case INSTANCE_FLAG_VISIBLE_IN_ALL_ROOMS:
			instance->visible_in_all_rooms = p_enabled;
			break;
		default:
			break; // no such flag
	}
}
auto VisualServerRaster::instance_geometry_get_flag(RID p_instance, InstanceFlags p_flags) const -> bool {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, false);
	switch (p_flags) {
		case INSTANCE_FLAG_VISIBLE:
			return instance->visible;
		case INSTANCE_FLAG_BILLBOARD:
			return instance->data.billboard;
		case INSTANCE_FLAG_BILLBOARD_FIX_Y:
			return instance->data.billboard_y;
		case INSTANCE_FLAG_CAST_SHADOW:
			return instance->data.cast_shadows != SHADOW_CASTING_SETTING_OFF;
		case INSTANCE_FLAG_RECEIVE_SHADOWS:
			return instance->data.receive_shadows;
		case INSTANCE_FLAG_DEPH_SCALE:
			return instance->data.depth_scale;
		case INSTANCE_FLAG_VISIBLE_IN_ALL_ROOMS:
			return instance->visible_in_all_rooms;
		default:
			return false;
	}
}
void VisualServerRaster::instance_geometry_set_cast_shadows_setting(RID p_instance, ShadowCastingSetting p_shadow_casting_setting) {
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	instance->data.cast_shadows = p_shadow_casting_setting;
}
auto VisualServerRaster::instance_geometry_get_cast_shadows_setting(RID p_instance) const -> ShadowCastingSetting {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, SHADOW_CASTING_SETTING_OFF);
	return ShadowCastingSetting(instance->data.cast_shadows);
}
void VisualServerRaster::instance_geometry_set_material_override(RID p_instance, RID p_material) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	instance->data.material_override = p_material;
}
auto VisualServerRaster::instance_geometry_get_material_override(RID p_instance) const -> RID {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, RID());
	return instance->data.material_override;
}
void VisualServerRaster::instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	instance->draw_range_begin = p_min;
	instance->draw_range_end = p_max;
}
auto VisualServerRaster::instance_geometry_get_draw_range_max(RID p_instance) const -> float {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	return instance->draw_range_end;
}
auto VisualServerRaster::instance_geometry_get_draw_range_min(RID p_instance) const -> float {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	return instance->draw_range_begin;
}
void VisualServerRaster::instance_geometry_set_baked_light_texture_index(RID p_instance, int p_tex_id) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	instance->data.baked_lightmap_id = p_tex_id;
}
auto VisualServerRaster::instance_geometry_get_baked_light_texture_index(RID p_instance) const -> int {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	return instance->data.baked_lightmap_id;
}
void VisualServerRaster::instance_light_set_enabled(RID p_instance, bool p_enabled) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND(!instance);
	ERR_FAIL_COND_SQUEEZED(instance->base_type != INSTANCE_LIGHT);
	if (p_enabled == instance->light_info->enabled)
		return;
	instance->light_info->enabled = p_enabled;
	// A directional light keeps the pairing it entered the octree with.
	if (rasterizer->light_get_type(instance->base_rid) != LIGHT_DIRECTIONAL && instance->octree_id && instance->scenario)
		instance->scenario->octree.set_pairable(instance->octree_id, p_enabled, 1 << INSTANCE_LIGHT, p_enabled ? INSTANCE_GEOMETRY_MASK : 0);
}
auto VisualServerRaster::instance_light_is_enabled(RID p_instance) const -> bool {
	const Instance *instance = instance_owner.get(p_instance);
	ERR_FAIL_COND_V(!instance, false);
	ERR_FAIL_COND_SQUEEZED_V(instance->base_type != INSTANCE_LIGHT, false);
	return instance->light_info->enabled;
}
void VisualServerRaster::cursor_set_rotation(float p_rotation, int p_cursor) {
	changes++;
	ERR_FAIL_INDEX(p_cursor, MAX_CURSORS);
	cursors[p_cursor].rotation = p_rotation;
}
void VisualServerRaster::cursor_set_texture(RID p_texture, const Point2 &p_center_offset, int p_cursor, const Rect2 &p_region) {
	changes++;
	ERR_FAIL_INDEX(p_cursor, MAX_CURSORS);
	cursors[p_cursor].texture = p_texture;
	cursors[p_cursor].center = p_center_offset;
	cursors[p_cursor].region = p_region;
}
void VisualServerRaster::cursor_set_visible(bool p_visible, int p_cursor) {
	changes++;
	ERR_FAIL_INDEX(p_cursor, MAX_CURSORS);
	cursors[p_cursor].visible = p_visible;
}
void VisualServerRaster::cursor_set_pos(const Point2 &p_pos, int p_cursor) {
	ERR_FAIL_INDEX(p_cursor, MAX_CURSORS);
	if (cursors[p_cursor].pos == p_pos)
		return;
	changes++;
	cursors[p_cursor].pos = p_pos;
}
void VisualServerRaster::black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) {
	black_margin[SIDE_LEFT] = p_left;
	black_margin[SIDE_TOP] = p_top;
	black_margin[SIDE_RIGHT] = p_right;
	black_margin[SIDE_BOTTOM] = p_bottom;
}
void VisualServerRaster::black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) {
	black_image[SIDE_LEFT] = p_left;
	black_image[SIDE_TOP] = p_top;
	black_image[SIDE_RIGHT] = p_right;
	black_image[SIDE_BOTTOM] = p_bottom;
}
void VisualServerRaster::_free_attached_instances(RID p_rid, bool p_free_scenario) {
	Map<RID, Set<RID>>::Element *E = instance_dependency_map.find(p_rid);
	if (!E)
		return;
	while (!E->get().empty()) {
		RID instance = E->get().front()->get();
		if (!instance_owner.owns(instance)) {
			E->get().erase(instance); // no longer an instance
			continue;
		}
		// Either call takes the instance out of the set.
		if (p_free_scenario)
			instance_set_scenario(instance, RID());
		else
			instance_set_base(instance, RID());
	}
	instance_dependency_map.erase(E);
}
void VisualServerRaster::_free_instance(RID p_rid) {
	_update_instances();
	Instance *instance = instance_owner.get(p_rid);
	ERR_FAIL_COND(!instance);
	instance_set_room(p_rid, RID());
	instance_set_scenario(p_rid, RID());
	instance_geometry_set_baked_light(p_rid, RID());
	instance_geometry_set_baked_light_sampler(p_rid, RID());
	instance_set_base(p_rid, RID());
	if (instance->data.skeleton.is_valid())
		instance_attach_skeleton(p_rid, RID());

	if (instance->update) {
		// Queued again on the way out: off the queue before it goes.
		Instance **link = &instance_update_list;
		while (*link && *link != instance)
			link = &(*link)->update_next;
		if (*link)
			*link = instance->update_next;
	}
	// Out of its scenario and without a base, nothing pairs with it any
	// more; no light or geometry may keep a pointer to it all the same.
	for (Set<Instance *>::Element *E = instance->lights.front(); E; E = E->next()) {
		if (E->get()->light_info)
			E->get()->light_info->affected.erase(instance);
	}
	instance_owner.free(p_rid);
	memdelete(instance);
}
void VisualServerRaster::_free_scenario(RID p_rid) {
	_update_instances();
	Scenario *scenario = scenario_owner.get(p_rid);
	ERR_FAIL_COND(!scenario);
	_free_attached_instances(p_rid, true);
	scenario_owner.free(p_rid);
	memdelete(scenario);
}
void VisualServerRaster::free(RID p_rid) {
	changes++;
	// The rasterizer's kinds first, in the order its kind queries are asked.
	if (rasterizer->is_texture(p_rid) || rasterizer->is_material(p_rid) || rasterizer->is_shader(p_rid) || rasterizer->is_environment(p_rid)) {
		rasterizer->free(p_rid);
		return;
	}
	if (rasterizer->is_skeleton(p_rid)) {
		Map<RID, Set<Instance *>>::Element *E = skeleton_dependency_map.find(p_rid);
		if (E) {
			for (Set<Instance *>::Element *I = E->get().front(); I; I = I->next())
				I->get()->data.skeleton = RID();
			skeleton_dependency_map.erase(E);
		}
		rasterizer->free(p_rid);
		return;
	}
	if (rasterizer->is_mesh(p_rid) || rasterizer->is_multimesh(p_rid) || rasterizer->is_light(p_rid) || rasterizer->is_particles(p_rid) || rasterizer->is_immediate(p_rid)) {
		_free_attached_instances(p_rid);
		rasterizer->free(p_rid);
		return;
	}
	if (instance_owner.owns(p_rid)) {
		_free_instance(p_rid);
		return;
	}
	if (scenario_owner.owns(p_rid)) {
		_free_scenario(p_rid);
		return;
	}
	if (viewport_owner.owns(p_rid)) {
		_free_viewport(p_rid);
		return;
	}
	if (camera_owner.owns(p_rid)) {
		_free_camera(p_rid);
		return;
	}
	if (room_owner.owns(p_rid)) {
		_free_room(p_rid);
		return;
	}
	if (portal_owner.owns(p_rid)) {
		_free_portal(p_rid);
		return;
	}
	if (baked_light_owner.owns(p_rid)) {
		_free_baked_light(p_rid);
		return;
	}
	if (baked_light_sampler_owner.owns(p_rid)) {
		_free_baked_light_sampler(p_rid);
		return;
	}
	if (canvas_owner.owns(p_rid)) {
		_free_canvas(p_rid);
		return;
	}
	if (canvas_item_owner.owns(p_rid)) {
		_free_canvas_item(p_rid);
		return;
	}
	if (canvas_item_material_owner.owns(p_rid)) {
		_free_canvas_item_material(p_rid);
		return;
	}
	if (canvas_light_owner.owns(p_rid)) {
		_free_canvas_light(p_rid);
		return;
	}
	if (canvas_light_occluder_owner.owns(p_rid)) {
		_free_canvas_light_occluder(p_rid);
		return;
	}
	if (canvas_light_occluder_polygon_owner.owns(p_rid)) {
		_free_canvas_occluder_polygon(p_rid);
		return;
	}
	ERR_FAIL(); // nobody's: the change is counted all the same
}
void VisualServerRaster::custom_shade_model_set_shader(int, RID) {
	changes++; // nothing kept
}
auto VisualServerRaster::custom_shade_model_get_shader(int) const -> RID {
	return RID();
}
void VisualServerRaster::custom_shade_model_set_name(int, const String &) {}
auto VisualServerRaster::custom_shade_model_get_name(int) const -> String {
	return String();
}
void VisualServerRaster::custom_shade_model_set_param_info(int, const List<PropertyInfo> &) {
	changes++; // nothing kept
}
void VisualServerRaster::custom_shade_model_get_param_info(int, List<PropertyInfo> *) const {}
void VisualServerRaster::draw() {
	changes = 0;
	// Read every frame, so that a change of the settings shows on the next one.
	shadows_enabled = GLOBAL_DEF(shadows_enabled_setting, true);
	room_cull_enabled = GLOBAL_DEF(room_cull_enabled_setting, true);
	light_discard_enabled = GLOBAL_DEF(light_discard_enabled_setting, true);
	rasterizer->begin_frame();
	_draw_viewports();
	_draw_cursors_and_margins();
	rasterizer->end_frame();
	// The requests of this frame go with it.
	_release_viewport_requests();
	rasterizer_needs_frame = rasterizer->needs_to_draw_next_frame();
}
void VisualServerRaster::sync() {}
auto VisualServerRaster::has_changed() const -> bool {
	return changes > 0 || rasterizer_needs_frame;
}
void VisualServerRaster::init() {
	rasterizer->init();
	shadows_enabled = GLOBAL_DEF("render/shadows_enabled", true);
	for (int &margin : black_margin)
		margin = 0;
	default_cursor_texture = texture_create_from_image(Image(default_cursor_xpm), 0);
	int points = GLOBAL_DEF("render/aabb_random_points", 16);
	aabb_random_points.resize(MAX(points, 0));
	for (int i = 0; i < aabb_random_points.size(); i++) {
		// Three draws per point, x first.
		float x = Math::random(0, 1);
		float y = Math::random(0, 1);
		float z = Math::random(0, 1);
		aabb_random_points.set(i, Vector3(x, y, z));
	}
	transformed_aabb_random_points.resize(aabb_random_points.size());
	changes = 0;
}
void VisualServerRaster::_clean_up_owner(RID_OwnerBase *p_owner, const String &p_type) {
	List<RID> owned;
	p_owner->get_owned_list(&owned);
	int lost = 0;
	for (const List<RID>::Element *E = owned.front(); E; E = E->next()) {
		if (OS::get_singleton()->is_stdout_verbose())
			lost++;
		free(E->get());
	}
	if (lost)
		print_line("VisualServerRaster: WARNING: Lost " + itos(lost) + " RIDs of type " + p_type);
}
void VisualServerRaster::finish() {
	free(default_cursor_texture);
	if (test_cube.is_valid())
		free(test_cube);
	_free_internal_rids();
	_clean_up_owner(&room_owner, "Room");
	_clean_up_owner(&portal_owner, "Portal");
	_clean_up_owner(&camera_owner, "Camera");
	_clean_up_owner(&baked_light_sampler_owner, "BakedLightSampler");
	_clean_up_owner(&viewport_owner, "Viewport");
	_clean_up_owner(&scenario_owner, "Scenario");
	_clean_up_owner(&instance_owner, "Instance");
	_clean_up_owner(&canvas_owner, "Canvas");
	_clean_up_owner(&canvas_item_owner, "CanvasItem");
	// Materials, 2D lights, occluders and their polygons are not reported as
	// lost; they go all the same.
	List<RID> left;
	canvas_item_material_owner.get_owned_list(&left);
	canvas_light_owner.get_owned_list(&left);
	canvas_light_occluder_owner.get_owned_list(&left);
	canvas_light_occluder_polygon_owner.get_owned_list(&left);
	for (const List<RID>::Element *E = left.front(); E; E = E->next())
		free(E->get());
	rasterizer->finish();
	if (instance_dependency_map.size()) {
		print_line("Base resources missing amount: " + itos(instance_dependency_map.size()));
		ERR_FAIL_COND(instance_dependency_map.size());
	}
}
auto VisualServerRaster::get_render_info(RenderInfo p_info) -> int {
	return rasterizer->get_render_info(p_info);
}
auto VisualServerRaster::get_test_cube() -> RID {
	if (!test_cube.is_valid())
		test_cube = _make_test_cube();
	return test_cube;
}
void VisualServerRaster::set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) {
	if (p_image.empty())
		return;
	rasterizer->restore_framebuffer();
	rasterizer->begin_frame();
	OS::VideoMode mode = OS::get_singleton()->get_video_mode(0);
	ViewportRect window;
	window.width = mode.width;
	window.height = mode.height;
	rasterizer->set_viewport(window); // outside the frame: viewport_rect stays
	rasterizer->clear_viewport(p_color);
	rasterizer->canvas_begin();
	RID texture = texture_create();
	texture_allocate(texture, p_image.get_width(), p_image.get_height(), p_image.get_format(), TEXTURE_FLAG_FILTER);
	texture_set_data(texture, p_image, CUBEMAP_LEFT);
	rasterizer->canvas_begin_rect(Matrix32());

	const Size2 window_size(window.width, window.height);
	const Size2 image_size(p_image.get_width(), p_image.get_height());
	Rect2 dest;
	if (p_scale && window.width > window.height) {
		// As high as the window, centred across.
		dest.size = Size2(image_size.width * window_size.height / image_size.height, window_size.height);
		dest.pos.x = (window_size.width - dest.size.width) * 0.5;
	} else if (p_scale) {
		dest.size = Size2(window_size.width, window_size.width * image_size.height / image_size.width);
		dest.pos.y = (window_size.height - dest.size.height) * 0.5;
	} else {
		// Its own size, centred on whole pixels.
		dest = Rect2(((window_size - image_size) / 2.0).floor(), image_size);
	}
	rasterizer->canvas_draw_rect(dest, 0, Rect2(Point2(), image_size), texture, Color(1, 1, 1, 1));
	rasterizer->canvas_end_rect();
	rasterizer->end_frame();
	rasterizer->flush_frame();
	free(texture);
}
void VisualServerRaster::_draw_cursors_and_margins() {
	OS::VideoMode mode = OS::get_singleton()->get_video_mode(0);
	ViewportRect window;
	window.width = mode.width;
	window.height = mode.height;
	if (!_same_rect(viewport_rect, window))
		_set_viewport_rect(window);
	rasterizer->canvas_begin();
	rasterizer->canvas_begin_rect(Matrix32());

	for (const Cursor &cursor : cursors) {
		if (!cursor.visible)
			continue;
		RID tex = cursor.texture.is_valid() ? cursor.texture : default_cursor_texture;
		ERR_CONTINUE_TEXT(!tex.is_valid(), "!tex");
		Point2 pos = cursor.pos - cursor.center;
		if (cursor.region.size.width <= 0 || cursor.region.size.height <= 0) {
			Size2 size(texture_get_width(tex), texture_get_height(tex));
			rasterizer->canvas_draw_rect(Rect2(pos, size), 0, Rect2(), tex, Color(1, 1, 1, 1));
		} else {
			rasterizer->canvas_draw_rect(Rect2(pos, cursor.region.size), Rasterizer::CanvasItem::CommandRect::FLAG_REGION, cursor.region, tex, Color(1, 1, 1, 1));
		}
	}

	// Left and right over the whole height, then top and bottom over the width.
	const float w = window.width;
	const float h = window.height;
	const int sides[4] = { SIDE_LEFT, SIDE_RIGHT, SIDE_TOP, SIDE_BOTTOM };
	for (int side : sides) {
		const float m = black_margin[side];
		Rect2 dest;
		switch (side) {
			case SIDE_LEFT:
				dest = Rect2(0, 0, m, h);
				break;
			case SIDE_RIGHT:
				dest = Rect2(w - m, 0, m, h);
				break;
			case SIDE_TOP:
				dest = Rect2(0, 0, w, m);
				break;
			default:
				dest = Rect2(0, h - m, w, m);
				break;
		}
		RID image = black_image[side];
		if (image.is_valid()) {
			Rect2 source(0, 0, rasterizer->texture_get_width(image), rasterizer->texture_get_height(image));
			rasterizer->canvas_draw_rect(dest, 0, source, image, Color(1, 1, 1, 1));
		} else if (black_margin[side]) {
			rasterizer->canvas_draw_rect(dest, 0, Rect2(0, 0, 1, 1), RID(), Color(0, 0, 0, 1));
		}
	}
	rasterizer->canvas_end_rect();
}
void VisualServerRaster::set_default_clear_color(const Color &p_color) {
	clear_color = p_color;
}
auto VisualServerRaster::get_default_clear_color() const -> Color {
	return clear_color;
}
auto VisualServerRaster::has_feature(Features p_feature) const -> bool {
	return rasterizer->has_feature(p_feature);
}

/* Viewport drawing. */

void VisualServerRaster::_set_viewport_rect(const ViewportRect &p_rect) {
	viewport_rect = p_rect;
	rasterizer->set_viewport(viewport_rect);
}
void VisualServerRaster::_draw_viewports() {
	// Render targets first, by their update mode.
	Vector<Viewport *> to_screen;
	Vector<Viewport *> drawn_once;
	for (SelfList<Viewport> *E = viewport_update_list.first(); E; E = E->next()) {
		Viewport *vp = E->owner();
		ERR_CONTINUE(!vp);
		if (vp->render_target_update_mode == RENDER_TARGET_UPDATE_WHEN_VISIBLE && !vp->rendered_in_prev_frame && !vp->queue_capture)
			continue;
		if (vp->rt_to_screen_rect != Rect2())
			to_screen.push_back(vp);
		rasterizer->set_render_target(vp->render_target, vp->transparent_bg, vp->render_target_vflip);
		_draw_viewport(vp, 0, 0, vp->rect.width, vp->rect.height);
		if (vp->render_target_update_mode == RENDER_TARGET_UPDATE_ONCE) {
			drawn_once.push_back(vp);
			vp->render_target_update_mode = RENDER_TARGET_UPDATE_DISABLED;
		}
	}
	rasterizer->set_render_target(RID(), false, false);
	for (int i = 0; i < drawn_once.size(); i++)
		viewport_update_list.remove(&drawn_once[i]->update_list);

	for (int i = 0; i < to_screen.size(); i++) {
		Viewport *vp = to_screen[i];
		OS::VideoMode mode = OS::get_singleton()->get_video_mode(0);
		ViewportRect window;
		window.width = mode.width;
		window.height = mode.height;
		if (!_same_rect(viewport_rect, window))
			_set_viewport_rect(window);
		rasterizer->canvas_begin();
		rasterizer->canvas_disable_blending();
		rasterizer->canvas_begin_rect(Matrix32());
		rasterizer->canvas_draw_rect(vp->rt_to_screen_rect, 0, Rect2(Point2(), vp->rt_to_screen_rect.size), vp->render_target_texture, Color(1, 1, 1, 1));
	}

	// Screen viewports, in ascending RID order.
	for (Map<RID, int>::Element *E = screen_viewports.front(); E; E = E->next()) {
		Viewport *vp = viewport_owner.get(E->key());
		ERR_CONTINUE(!vp);
		OS::VideoMode mode = OS::get_singleton()->get_video_mode(E->get());
		int width = vp->rect.width ? vp->rect.width : mode.width;
		int height = vp->rect.height ? vp->rect.height : mode.height;
		_draw_viewport(vp, 0, 0, width, height);
	}

	for (SelfList<Viewport> *E = viewport_update_list.first(); E; E = E->next()) {
		Viewport *vp = E->owner();
		if (vp->render_target_update_mode == RENDER_TARGET_UPDATE_WHEN_VISIBLE)
			vp->rendered_in_prev_frame = rasterizer->render_target_renedered_in_frame(vp->render_target);
	}
}
void VisualServerRaster::_draw_viewport(Viewport *p_viewport, int p_ofs_x, int p_ofs_y, int p_parent_w, int p_parent_h) {
	Viewport *vp = p_viewport;
	ViewportRect desired_rect = vp->rect;
	desired_rect.x += p_ofs_x;
	desired_rect.y += p_ofs_y;
	if (p_parent_w != 0 && p_parent_h != 0) {
		desired_rect.width = p_parent_w;
		desired_rect.height = p_parent_h;
	}
	ERR_FAIL_COND(desired_rect.width<=0 || desired_rect.height<=0);

	ViewportRect old_rect = viewport_rect;
	if (vp->render_target.is_valid() || !_same_rect(desired_rect, viewport_rect))
		_set_viewport_rect(desired_rect);

	bool draw_canvas_bg = false;
	int canvas_max_layer = 0;
	if (!vp->hide_canvas && !vp->disable_environment && scenario_owner.owns(vp->scenario)) {
		RID environment = scenario_owner.get(vp->scenario)->environment;
		if (environment.is_valid() && rasterizer->is_environment(environment)) {
			draw_canvas_bg = rasterizer->environment_get_background(environment) == ENV_BG_CANVAS;
			canvas_max_layer = rasterizer->environment_get_background_param(environment, ENV_BG_PARAM_CANVAS_MAX_LAYER);
		}
	}
	bool can_draw_3d = !vp->hide_scenario && camera_owner.owns(vp->camera) && scenario_owner.owns(vp->scenario);

	if (draw_canvas_bg)
		rasterizer->begin_canvas_bg();
	if (!draw_canvas_bg && can_draw_3d) {
		_draw_viewport_camera(vp, false);
	} else if (vp->render_target_clear_on_new_frame || vp->render_target_clear) {
		Color color = clear_color;
		if (vp->transparent_bg)
			color = Color(0, 0, 0, 0);
		else if (draw_canvas_bg)
			color.a = 0;
		rasterizer->clear_viewport(color);
		vp->render_target_clear = false;
	}

	if (!vp->hide_canvas) {
		Rect2 clip(0, 0, viewport_rect.width, viewport_rect.height);
		Rasterizer::CanvasLight *mask_lights = nullptr;
		Rasterizer::CanvasLight *lights = _cull_canvas_lights(vp, clip, &mask_lights);
		sorted_canvases.clear();
		for (Map<RID, Viewport::CanvasData>::Element *E = vp->canvas_map.front(); E; E = E->next()) {
			Viewport::CanvasKey key;
			key.layer = E->get().layer;
			key.canvas = E->key();
			sorted_canvases.push_back({ key, &E->get() });
		}
		std::sort(sorted_canvases.begin(), sorted_canvases.end(), [](const std::pair<Viewport::CanvasKey, Viewport::CanvasData *> &p_a, const std::pair<Viewport::CanvasKey, Viewport::CanvasData *> &p_b) { return p_a.first < p_b.first; });
		if (draw_canvas_bg) {
			if (sorted_canvases.empty()) {
				_draw_viewport_camera(vp, !can_draw_3d);
				draw_canvas_bg = false;
			} else if (sorted_canvases.front().first.layer > canvas_max_layer) {
				_draw_viewport_camera(vp, !can_draw_3d);
				draw_canvas_bg = false;
			}
		}
		// The pass may draw a viewport inside an item, which sorts its own.
		std::vector<std::pair<Viewport::CanvasKey, Viewport::CanvasData *>> canvases;
		canvases.swap(sorted_canvases);
		for (const std::pair<Viewport::CanvasKey, Viewport::CanvasData *> &entry : canvases) {
			Matrix32 xform = vp->global_canvas_transform * entry.second->transform;
			// The lights whose layer range holds this canvas's layer.
			Rasterizer::CanvasLight *lit = nullptr;
			for (Rasterizer::CanvasLight *cl = lights; cl; cl = cl->next_in_view) {
				if (entry.first.layer >= cl->layer_range_min && entry.first.layer <= cl->layer_range_max) {
					cl->next_lit = lit;
					lit = cl;
				}
			}
			_render_canvas(entry.second->canvas, xform, lit, mask_lights);
			if (draw_canvas_bg && entry.first.layer >= canvas_max_layer) {
				_draw_viewport_camera(vp, !can_draw_3d);
				draw_canvas_bg = false;
			}
		}
		canvases.swap(sorted_canvases);
		if (draw_canvas_bg)
			_draw_viewport_camera(vp, !can_draw_3d);
	}

	if (vp->queue_capture) {
		rasterizer->capture_viewport(&vp->capture);
		vp->queue_capture = false;
	}
	if (!_same_rect(viewport_rect, old_rect))
		_set_viewport_rect(old_rect);
}
