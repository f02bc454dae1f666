/* The headless visual server: handles only, nothing drawn. */
#include "servers/visual/visual_server_raster.h"

#include "servers/server_rids.h"

char VisualServerRaster::rid_tag = 0;

VisualServerRaster::VisualServerRaster(Rasterizer *p_rasterizer)
    : rasterizer(p_rasterizer) {
}

VisualServerRaster::~VisualServerRaster() {
}

auto VisualServerRaster::texture_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::texture_allocate(RID, int, int, Image::Format, uint32_t) {}
void VisualServerRaster::texture_set_data(RID, const Image &, CubeMapSide) {}
auto VisualServerRaster::texture_get_data(RID, CubeMapSide) const -> Image {
	return Image();
}
void VisualServerRaster::texture_set_flags(RID, uint32_t) {}
auto VisualServerRaster::texture_get_flags(RID) const -> uint32_t {
	return uint32_t();
}
auto VisualServerRaster::texture_get_format(RID) const -> Image::Format {
	return Image::Format();
}
auto VisualServerRaster::texture_get_width(RID) const -> uint32_t {
	return uint32_t();
}
auto VisualServerRaster::texture_get_height(RID) const -> uint32_t {
	return uint32_t();
}
void VisualServerRaster::texture_set_size_override(RID, int, int) {}
auto VisualServerRaster::texture_can_stream(RID) const -> bool {
	return bool();
}
void VisualServerRaster::texture_set_reload_hook(RID, uint32_t, const StringName &) const {}
void VisualServerRaster::texture_set_path(RID, const String &) {}
auto VisualServerRaster::texture_get_path(RID) const -> String {
	return String();
}
void VisualServerRaster::texture_set_shrink_all_x2_on_set_data(bool) {}
void VisualServerRaster::texture_debug_usage(List<TextureInfo> *) {}
auto VisualServerRaster::shader_create(ShaderMode) -> RID {
	return _make_rid();
}
void VisualServerRaster::shader_set_mode(RID, ShaderMode) {}
auto VisualServerRaster::shader_get_mode(RID) const -> ShaderMode {
	return ShaderMode();
}
void VisualServerRaster::shader_set_code(RID, const String &, const String &, const String &, int, int, int) {}
auto VisualServerRaster::shader_get_fragment_code(RID) const -> String {
	return String();
}
auto VisualServerRaster::shader_get_vertex_code(RID) const -> String {
	return String();
}
auto VisualServerRaster::shader_get_light_code(RID) const -> String {
	return String();
}
void VisualServerRaster::shader_get_param_list(RID, List<PropertyInfo> *) const {}
void VisualServerRaster::shader_set_default_texture_param(RID, const StringName &, RID) {}
auto VisualServerRaster::shader_get_default_texture_param(RID, const StringName &) const -> RID {
	return RID();
}
auto VisualServerRaster::material_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::material_set_shader(RID, RID) {}
auto VisualServerRaster::material_get_shader(RID) const -> RID {
	return RID();
}
void VisualServerRaster::material_set_param(RID, const StringName &, const Variant &) {}
auto VisualServerRaster::material_get_param(RID, const StringName &) const -> Variant {
	return Variant();
}
void VisualServerRaster::material_set_flag(RID, MaterialFlag, bool) {}
auto VisualServerRaster::material_get_flag(RID, MaterialFlag) const -> bool {
	return bool();
}
void VisualServerRaster::material_set_depth_draw_mode(RID, MaterialDepthDrawMode) {}
auto VisualServerRaster::material_get_depth_draw_mode(RID) const -> MaterialDepthDrawMode {
	return MaterialDepthDrawMode();
}
void VisualServerRaster::material_set_blend_mode(RID, MaterialBlendMode) {}
auto VisualServerRaster::material_get_blend_mode(RID) const -> MaterialBlendMode {
	return MaterialBlendMode();
}
void VisualServerRaster::material_set_line_width(RID, float) {}
auto VisualServerRaster::material_get_line_width(RID) const -> float {
	return float();
}
auto VisualServerRaster::fixed_material_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::fixed_material_set_flag(RID, FixedMaterialFlags, bool) {}
auto VisualServerRaster::fixed_material_get_flag(RID, FixedMaterialFlags) const -> bool {
	return bool();
}
void VisualServerRaster::fixed_material_set_param(RID, FixedMaterialParam, const Variant &) {}
auto VisualServerRaster::fixed_material_get_param(RID, FixedMaterialParam) const -> Variant {
	return Variant();
}
void VisualServerRaster::fixed_material_set_texture(RID, FixedMaterialParam, RID) {}
auto VisualServerRaster::fixed_material_get_texture(RID, FixedMaterialParam) const -> RID {
	return RID();
}
void VisualServerRaster::fixed_material_set_light_shader(RID, FixedMaterialLightShader) {}
auto VisualServerRaster::fixed_material_get_light_shader(RID) const -> FixedMaterialLightShader {
	return FixedMaterialLightShader();
}
void VisualServerRaster::fixed_material_set_texcoord_mode(RID, FixedMaterialParam, FixedMaterialTexCoordMode) {}
auto VisualServerRaster::fixed_material_get_texcoord_mode(RID, FixedMaterialParam) const -> FixedMaterialTexCoordMode {
	return FixedMaterialTexCoordMode();
}
void VisualServerRaster::fixed_material_set_uv_transform(RID, const Transform &) {}
auto VisualServerRaster::fixed_material_get_uv_transform(RID) const -> Transform {
	return Transform();
}
void VisualServerRaster::fixed_material_set_point_size(RID, float) {}
auto VisualServerRaster::fixed_material_get_point_size(RID) const -> float {
	return float();
}
auto VisualServerRaster::mesh_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::mesh_add_surface(RID, PrimitiveType, const Array &, const Array &, bool) {}
auto VisualServerRaster::mesh_get_surface_arrays(RID, int) const -> Array {
	return Array();
}
auto VisualServerRaster::mesh_get_surface_morph_arrays(RID, int) const -> Array {
	return Array();
}
void VisualServerRaster::mesh_add_custom_surface(RID, const Variant &) {}
void VisualServerRaster::mesh_set_morph_target_count(RID, int) {}
auto VisualServerRaster::mesh_get_morph_target_count(RID) const -> int {
	return int();
}
void VisualServerRaster::mesh_set_morph_target_mode(RID, MorphTargetMode) {}
auto VisualServerRaster::mesh_get_morph_target_mode(RID) const -> MorphTargetMode {
	return MorphTargetMode();
}
void VisualServerRaster::mesh_surface_set_material(RID, int, RID, bool) {}
auto VisualServerRaster::mesh_surface_get_material(RID, int) const -> RID {
	return RID();
}
auto VisualServerRaster::mesh_surface_get_array_len(RID, int) const -> int {
	return int();
}
auto VisualServerRaster::mesh_surface_get_array_index_len(RID, int) const -> int {
	return int();
}
auto VisualServerRaster::mesh_surface_get_format(RID, int) const -> uint32_t {
	return uint32_t();
}
auto VisualServerRaster::mesh_surface_get_primitive_type(RID, int) const -> PrimitiveType {
	return PrimitiveType();
}
void VisualServerRaster::mesh_remove_surface(RID, int) {}
auto VisualServerRaster::mesh_get_surface_count(RID) const -> int {
	return int();
}
void VisualServerRaster::mesh_set_custom_aabb(RID, const AABB &) {}
auto VisualServerRaster::mesh_get_custom_aabb(RID) const -> AABB {
	return AABB();
}
void VisualServerRaster::mesh_clear(RID) {}
auto VisualServerRaster::multimesh_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::multimesh_set_instance_count(RID, int) {}
auto VisualServerRaster::multimesh_get_instance_count(RID) const -> int {
	return int();
}
void VisualServerRaster::multimesh_set_mesh(RID, RID) {}
void VisualServerRaster::multimesh_set_aabb(RID, const AABB &) {}
void VisualServerRaster::multimesh_instance_set_transform(RID, int, const Transform &) {}
void VisualServerRaster::multimesh_instance_set_color(RID, int, const Color &) {}
auto VisualServerRaster::multimesh_get_mesh(RID) const -> RID {
	return RID();
}
auto VisualServerRaster::multimesh_get_aabb(RID, const AABB &) const -> AABB {
	return AABB();
}
auto VisualServerRaster::multimesh_instance_get_transform(RID, int) const -> Transform {
	return Transform();
}
auto VisualServerRaster::multimesh_instance_get_color(RID, int) const -> Color {
	return Color();
}
void VisualServerRaster::multimesh_set_visible_instances(RID, int) {}
auto VisualServerRaster::multimesh_get_visible_instances(RID) const -> int {
	return int();
}
auto VisualServerRaster::immediate_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::immediate_begin(RID, PrimitiveType, RID) {}
void VisualServerRaster::immediate_vertex(RID, const Vector3 &) {}
void VisualServerRaster::immediate_normal(RID, const Vector3 &) {}
void VisualServerRaster::immediate_tangent(RID, const Plane &) {}
void VisualServerRaster::immediate_color(RID, const Color &) {}
void VisualServerRaster::immediate_uv(RID, const Vector2 &) {}
void VisualServerRaster::immediate_uv2(RID, const Vector2 &) {}
void VisualServerRaster::immediate_end(RID) {}
void VisualServerRaster::immediate_clear(RID) {}
void VisualServerRaster::immediate_set_material(RID, RID) {}
auto VisualServerRaster::immediate_get_material(RID) const -> RID {
	return RID();
}
auto VisualServerRaster::particles_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::particles_set_amount(RID, int) {}
auto VisualServerRaster::particles_get_amount(RID) const -> int {
	return int();
}
void VisualServerRaster::particles_set_emitting(RID, bool) {}
auto VisualServerRaster::particles_is_emitting(RID) const -> bool {
	return bool();
}
void VisualServerRaster::particles_set_visibility_aabb(RID, const AABB &) {}
auto VisualServerRaster::particles_get_visibility_aabb(RID) const -> AABB {
	return AABB();
}
void VisualServerRaster::particles_set_emission_half_extents(RID, const Vector3 &) {}
auto VisualServerRaster::particles_get_emission_half_extents(RID) const -> Vector3 {
	return Vector3();
}
void VisualServerRaster::particles_set_emission_base_velocity(RID, const Vector3 &) {}
auto VisualServerRaster::particles_get_emission_base_velocity(RID) const -> Vector3 {
	return Vector3();
}
void VisualServerRaster::particles_set_emission_points(RID, const DVector<Vector3> &) {}
auto VisualServerRaster::particles_get_emission_points(RID) const -> DVector<Vector3> {
	return DVector<Vector3>();
}
void VisualServerRaster::particles_set_gravity_normal(RID, const Vector3 &) {}
auto VisualServerRaster::particles_get_gravity_normal(RID) const -> Vector3 {
	return Vector3();
}
void VisualServerRaster::particles_set_variable(RID, ParticleVariable, float) {}
auto VisualServerRaster::particles_get_variable(RID, ParticleVariable) const -> float {
	return float();
}
void VisualServerRaster::particles_set_randomness(RID, ParticleVariable, float) {}
auto VisualServerRaster::particles_get_randomness(RID, ParticleVariable) const -> float {
	return float();
}
void VisualServerRaster::particles_set_color_phases(RID, int) {}
auto VisualServerRaster::particles_get_color_phases(RID) const -> int {
	return int();
}
void VisualServerRaster::particles_set_color_phase_pos(RID, int, float) {}
auto VisualServerRaster::particles_get_color_phase_pos(RID, int) const -> float {
	return float();
}
void VisualServerRaster::particles_set_color_phase_color(RID, int, const Color &) {}
auto VisualServerRaster::particles_get_color_phase_color(RID, int) const -> Color {
	return Color();
}
void VisualServerRaster::particles_set_attractors(RID, int) {}
auto VisualServerRaster::particles_get_attractors(RID) const -> int {
	return int();
}
void VisualServerRaster::particles_set_attractor_pos(RID, int, const Vector3 &) {}
auto VisualServerRaster::particles_get_attractor_pos(RID, int) const -> Vector3 {
	return Vector3();
}
void VisualServerRaster::particles_set_attractor_strength(RID, int, float) {}
auto VisualServerRaster::particles_get_attractor_strength(RID, int) const -> float {
	return float();
}
void VisualServerRaster::particles_set_material(RID, RID, bool) {}
auto VisualServerRaster::particles_get_material(RID) const -> RID {
	return RID();
}
void VisualServerRaster::particles_set_height_from_velocity(RID, bool) {}
auto VisualServerRaster::particles_has_height_from_velocity(RID) const -> bool {
	return bool();
}
void VisualServerRaster::particles_set_use_local_coordinates(RID, bool) {}
auto VisualServerRaster::particles_is_using_local_coordinates(RID) const -> bool {
	return bool();
}
auto VisualServerRaster::light_create(LightType) -> RID {
	return _make_rid();
}
auto VisualServerRaster::light_get_type(RID) const -> LightType {
	return LightType();
}
void VisualServerRaster::light_set_color(RID, LightColor, const Color &) {}
auto VisualServerRaster::light_get_color(RID, LightColor) const -> Color {
	return Color();
}
void VisualServerRaster::light_set_shadow(RID, bool) {}
auto VisualServerRaster::light_has_shadow(RID) const -> bool {
	return bool();
}
void VisualServerRaster::light_set_volumetric(RID, bool) {}
auto VisualServerRaster::light_is_volumetric(RID) const -> bool {
	return bool();
}
void VisualServerRaster::light_set_projector(RID, RID) {}
auto VisualServerRaster::light_get_projector(RID) const -> RID {
	return RID();
}
void VisualServerRaster::light_set_param(RID, LightParam, float) {}
auto VisualServerRaster::light_get_param(RID, LightParam) const -> float {
	return float();
}
void VisualServerRaster::light_set_operator(RID, LightOp) {}
auto VisualServerRaster::light_get_operator(RID) const -> LightOp {
	return LightOp();
}
void VisualServerRaster::light_omni_set_shadow_mode(RID, LightOmniShadowMode) {}
auto VisualServerRaster::light_omni_get_shadow_mode(RID) const -> LightOmniShadowMode {
	return LightOmniShadowMode();
}
void VisualServerRaster::light_directional_set_shadow_mode(RID, LightDirectionalShadowMode) {}
auto VisualServerRaster::light_directional_get_shadow_mode(RID) const -> LightDirectionalShadowMode {
	return LightDirectionalShadowMode();
}
void VisualServerRaster::light_directional_set_shadow_param(RID, LightDirectionalShadowParam, float) {}
auto VisualServerRaster::light_directional_get_shadow_param(RID, LightDirectionalShadowParam) const -> float {
	return float();
}
auto VisualServerRaster::skeleton_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::skeleton_resize(RID, int) {}
auto VisualServerRaster::skeleton_get_bone_count(RID) const -> int {
	return int();
}
void VisualServerRaster::skeleton_bone_set_transform(RID, int, const Transform &) {}
auto VisualServerRaster::skeleton_bone_get_transform(RID, int) -> Transform {
	return Transform();
}
auto VisualServerRaster::room_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::room_set_bounds(RID, const BSP_Tree &) {}
auto VisualServerRaster::room_get_bounds(RID) const -> BSP_Tree {
	return BSP_Tree();
}
auto VisualServerRaster::portal_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::portal_set_shape(RID, const Vector<Vector2> &) {}
auto VisualServerRaster::portal_get_shape(RID) const -> Vector<Vector2> {
	return Vector<Vector2>();
}
void VisualServerRaster::portal_set_enabled(RID, bool) {}
auto VisualServerRaster::portal_is_enabled(RID) const -> bool {
	return bool();
}
void VisualServerRaster::portal_set_disable_distance(RID, float) {}
auto VisualServerRaster::portal_get_disable_distance(RID) const -> float {
	return float();
}
void VisualServerRaster::portal_set_disabled_color(RID, const Color &) {}
auto VisualServerRaster::portal_get_disabled_color(RID) const -> Color {
	return Color();
}
void VisualServerRaster::portal_set_connect_range(RID, float) {}
auto VisualServerRaster::portal_get_connect_range(RID) const -> float {
	return float();
}
auto VisualServerRaster::baked_light_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::baked_light_set_mode(RID, BakedLightMode) {}
auto VisualServerRaster::baked_light_get_mode(RID) const -> BakedLightMode {
	return BakedLightMode();
}
void VisualServerRaster::baked_light_set_octree(RID, const DVector<uint8_t>) {}
auto VisualServerRaster::baked_light_get_octree(RID) const -> DVector<uint8_t> {
	return DVector<uint8_t>();
}
void VisualServerRaster::baked_light_set_light(RID, const DVector<uint8_t>) {}
auto VisualServerRaster::baked_light_get_light(RID) const -> DVector<uint8_t> {
	return DVector<uint8_t>();
}
void VisualServerRaster::baked_light_set_sampler_octree(RID, const DVector<int> &) {}
auto VisualServerRaster::baked_light_get_sampler_octree(RID) const -> DVector<int> {
	return DVector<int>();
}
void VisualServerRaster::baked_light_set_lightmap_multiplier(RID, float) {}
auto VisualServerRaster::baked_light_get_lightmap_multiplier(RID) const -> float {
	return float();
}
void VisualServerRaster::baked_light_add_lightmap(RID, RID, int) {}
void VisualServerRaster::baked_light_clear_lightmaps(RID) {}
void VisualServerRaster::baked_light_set_realtime_color_enabled(RID, bool) {}
auto VisualServerRaster::baked_light_get_realtime_color_enabled(RID) const -> bool {
	return bool();
}
void VisualServerRaster::baked_light_set_realtime_color(RID, const Color &) {}
auto VisualServerRaster::baked_light_get_realtime_color(RID) const -> Color {
	return Color();
}
void VisualServerRaster::baked_light_set_realtime_energy(RID, float) {}
auto VisualServerRaster::baked_light_get_realtime_energy(RID) const -> float {
	return float();
}
auto VisualServerRaster::baked_light_sampler_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::baked_light_sampler_set_param(RID, BakedLightSamplerParam, float) {}
auto VisualServerRaster::baked_light_sampler_get_param(RID, BakedLightSamplerParam) const -> float {
	return float();
}
void VisualServerRaster::baked_light_sampler_set_resolution(RID, int) {}
auto VisualServerRaster::baked_light_sampler_get_resolution(RID) const -> int {
	return int();
}
auto VisualServerRaster::camera_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::camera_set_perspective(RID, float, float, float) {}
void VisualServerRaster::camera_set_orthogonal(RID, float, float, float) {}
void VisualServerRaster::camera_set_transform(RID, const Transform &) {}
void VisualServerRaster::camera_set_visible_layers(RID, uint32_t) {}
auto VisualServerRaster::camera_get_visible_layers(RID) const -> uint32_t {
	return uint32_t();
}
void VisualServerRaster::camera_set_environment(RID, RID) {}
auto VisualServerRaster::camera_get_environment(RID) const -> RID {
	return RID();
}
void VisualServerRaster::camera_set_use_vertical_aspect(RID, bool) {}
auto VisualServerRaster::camera_is_using_vertical_aspect(RID, bool) const -> bool {
	return bool();
}
auto VisualServerRaster::viewport_create() -> RID {
	RID viewport = _make_rid();
	render_target_textures.insert(viewport.get_id(), _make_rid());
	return viewport;
}
void VisualServerRaster::viewport_attach_to_screen(RID, int) {}
void VisualServerRaster::viewport_detach(RID) {}
void VisualServerRaster::viewport_set_render_target_to_screen_rect(RID, const Rect2 &) {}
void VisualServerRaster::viewport_set_as_render_target(RID, bool) {}
void VisualServerRaster::viewport_set_render_target_update_mode(RID, RenderTargetUpdateMode) {}
auto VisualServerRaster::viewport_get_render_target_update_mode(RID) const -> RenderTargetUpdateMode {
	return RenderTargetUpdateMode();
}
auto VisualServerRaster::viewport_get_render_target_texture(RID p_viewport) const -> RID {
	const Map<uint32_t, RID>::Element *E = render_target_textures.find(p_viewport.get_id());
	ERR_FAIL_COND_V(!E, RID());
	return E->get();
}
void VisualServerRaster::viewport_set_render_target_vflip(RID, bool) {}
auto VisualServerRaster::viewport_get_render_target_vflip(RID) const -> bool {
	return bool();
}
void VisualServerRaster::viewport_set_render_target_clear_on_new_frame(RID, bool) {}
auto VisualServerRaster::viewport_get_render_target_clear_on_new_frame(RID) const -> bool {
	return bool();
}
void VisualServerRaster::viewport_render_target_clear(RID) {}
void VisualServerRaster::viewport_queue_screen_capture(RID) {}
auto VisualServerRaster::viewport_get_screen_capture(RID) const -> Image {
	return Image();
}
void VisualServerRaster::viewport_set_rect(RID, const ViewportRect &) {}
auto VisualServerRaster::viewport_get_rect(RID) const -> ViewportRect {
	return ViewportRect();
}
void VisualServerRaster::viewport_set_hide_scenario(RID, bool) {}
void VisualServerRaster::viewport_set_hide_canvas(RID, bool) {}
void VisualServerRaster::viewport_set_disable_environment(RID, bool) {}
void VisualServerRaster::viewport_attach_camera(RID, RID) {}
void VisualServerRaster::viewport_set_scenario(RID, RID) {}
auto VisualServerRaster::viewport_get_attached_camera(RID) const -> RID {
	return RID();
}
auto VisualServerRaster::viewport_get_scenario(RID) const -> RID {
	return RID();
}
void VisualServerRaster::viewport_attach_canvas(RID, RID) {}
void VisualServerRaster::viewport_remove_canvas(RID, RID) {}
void VisualServerRaster::viewport_set_canvas_transform(RID, RID, const Matrix32 &) {}
auto VisualServerRaster::viewport_get_canvas_transform(RID, RID) const -> Matrix32 {
	return Matrix32();
}
void VisualServerRaster::viewport_set_transparent_background(RID, bool) {}
auto VisualServerRaster::viewport_has_transparent_background(RID) const -> bool {
	return bool();
}
void VisualServerRaster::viewport_set_global_canvas_transform(RID, const Matrix32 &) {}
auto VisualServerRaster::viewport_get_global_canvas_transform(RID) const -> Matrix32 {
	return Matrix32();
}
void VisualServerRaster::viewport_set_canvas_layer(RID, RID, int) {}
auto VisualServerRaster::environment_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::environment_set_background(RID, EnvironmentBG) {}
auto VisualServerRaster::environment_get_background(RID) const -> EnvironmentBG {
	return EnvironmentBG();
}
void VisualServerRaster::environment_set_background_param(RID, EnvironmentBGParam, const Variant &) {}
auto VisualServerRaster::environment_get_background_param(RID, EnvironmentBGParam) const -> Variant {
	return Variant();
}
void VisualServerRaster::environment_set_enable_fx(RID, EnvironmentFx, bool) {}
auto VisualServerRaster::environment_is_fx_enabled(RID, EnvironmentFx) const -> bool {
	return bool();
}
void VisualServerRaster::environment_fx_set_param(RID, EnvironmentFxParam, const Variant &) {}
auto VisualServerRaster::environment_fx_get_param(RID, EnvironmentFxParam) const -> Variant {
	return Variant();
}
auto VisualServerRaster::scenario_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::scenario_set_debug(RID, ScenarioDebugMode) {}
void VisualServerRaster::scenario_set_environment(RID, RID) {}
auto VisualServerRaster::scenario_get_environment(RID, RID) const -> RID {
	return RID();
}
void VisualServerRaster::scenario_set_fallback_environment(RID, RID) {}
auto VisualServerRaster::instance_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::instance_set_base(RID, RID) {}
auto VisualServerRaster::instance_get_base(RID) const -> RID {
	return RID();
}
void VisualServerRaster::instance_set_scenario(RID, RID) {}
auto VisualServerRaster::instance_get_scenario(RID) const -> RID {
	return RID();
}
void VisualServerRaster::instance_set_layer_mask(RID, uint32_t) {}
auto VisualServerRaster::instance_get_layer_mask(RID) const -> uint32_t {
	return uint32_t();
}
auto VisualServerRaster::instance_get_base_aabb(RID) const -> AABB {
	return AABB();
}
void VisualServerRaster::instance_set_transform(RID, const Transform &) {}
auto VisualServerRaster::instance_get_transform(RID) const -> Transform {
	return Transform();
}
void VisualServerRaster::instance_attach_object_instance_ID(RID, uint32_t) {}
auto VisualServerRaster::instance_get_object_instance_ID(RID) const -> uint32_t {
	return uint32_t();
}
void VisualServerRaster::instance_set_morph_target_weight(RID, int, float) {}
auto VisualServerRaster::instance_get_morph_target_weight(RID, int) const -> float {
	return float();
}
void VisualServerRaster::instance_set_surface_material(RID, int, RID) {}
void VisualServerRaster::instance_attach_skeleton(RID, RID) {}
auto VisualServerRaster::instance_get_skeleton(RID) const -> RID {
	return RID();
}
void VisualServerRaster::instance_set_exterior(RID, bool) {}
auto VisualServerRaster::instance_is_exterior(RID) const -> bool {
	return bool();
}
void VisualServerRaster::instance_set_room(RID, RID) {}
auto VisualServerRaster::instance_get_room(RID) const -> RID {
	return RID();
}
void VisualServerRaster::instance_set_extra_visibility_margin(RID, float) {}
auto VisualServerRaster::instance_get_extra_visibility_margin(RID) const -> float {
	return float();
}
auto VisualServerRaster::instances_cull_aabb(const AABB &, RID) const -> Vector<RID> {
	return Vector<RID>();
}
auto VisualServerRaster::instances_cull_ray(const Vector3 &, const Vector3 &, RID) const -> Vector<RID> {
	return Vector<RID>();
}
auto VisualServerRaster::instances_cull_convex(const Vector<Plane> &, RID) const -> Vector<RID> {
	return Vector<RID>();
}
void VisualServerRaster::instance_geometry_set_flag(RID, InstanceFlags, bool) {}
auto VisualServerRaster::instance_geometry_get_flag(RID, InstanceFlags) const -> bool {
	return bool();
}
void VisualServerRaster::instance_geometry_set_cast_shadows_setting(RID, ShadowCastingSetting) {}
auto VisualServerRaster::instance_geometry_get_cast_shadows_setting(RID) const -> ShadowCastingSetting {
	return ShadowCastingSetting();
}
void VisualServerRaster::instance_geometry_set_material_override(RID, RID) {}
auto VisualServerRaster::instance_geometry_get_material_override(RID) const -> RID {
	return RID();
}
void VisualServerRaster::instance_geometry_set_draw_range(RID, float, float) {}
auto VisualServerRaster::instance_geometry_get_draw_range_max(RID) const -> float {
	return float();
}
auto VisualServerRaster::instance_geometry_get_draw_range_min(RID) const -> float {
	return float();
}
void VisualServerRaster::instance_geometry_set_baked_light(RID, RID) {}
auto VisualServerRaster::instance_geometry_get_baked_light(RID) const -> RID {
	return RID();
}
void VisualServerRaster::instance_geometry_set_baked_light_sampler(RID, RID) {}
auto VisualServerRaster::instance_geometry_get_baked_light_sampler(RID) const -> RID {
	return RID();
}
void VisualServerRaster::instance_geometry_set_baked_light_texture_index(RID, int) {}
auto VisualServerRaster::instance_geometry_get_baked_light_texture_index(RID) const -> int {
	return int();
}
void VisualServerRaster::instance_light_set_enabled(RID, bool) {}
auto VisualServerRaster::instance_light_is_enabled(RID) const -> bool {
	return bool();
}
auto VisualServerRaster::canvas_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::canvas_set_item_mirroring(RID, RID, const Point2 &) {}
auto VisualServerRaster::canvas_get_item_mirroring(RID, RID) const -> Point2 {
	return Point2();
}
void VisualServerRaster::canvas_set_modulate(RID, const Color &) {}
auto VisualServerRaster::canvas_item_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::canvas_item_set_parent(RID, RID) {}
auto VisualServerRaster::canvas_item_get_parent(RID) const -> RID {
	return RID();
}
void VisualServerRaster::canvas_item_set_visible(RID, bool) {}
auto VisualServerRaster::canvas_item_is_visible(RID) const -> bool {
	return bool();
}
void VisualServerRaster::canvas_item_set_light_mask(RID, int) {}
void VisualServerRaster::canvas_item_set_blend_mode(RID, MaterialBlendMode) {}
void VisualServerRaster::canvas_item_attach_viewport(RID, RID) {}
void VisualServerRaster::canvas_item_set_transform(RID, const Matrix32 &) {}
void VisualServerRaster::canvas_item_set_clip(RID, bool) {}
void VisualServerRaster::canvas_item_set_distance_field_mode(RID, bool) {}
void VisualServerRaster::canvas_item_set_custom_rect(RID, bool, const Rect2 &) {}
void VisualServerRaster::canvas_item_set_opacity(RID, float) {}
auto VisualServerRaster::canvas_item_get_opacity(RID, float) const -> float {
	return float();
}
void VisualServerRaster::canvas_item_set_self_opacity(RID, float) {}
auto VisualServerRaster::canvas_item_get_self_opacity(RID, float) const -> float {
	return float();
}
void VisualServerRaster::canvas_item_set_on_top(RID, bool) {}
auto VisualServerRaster::canvas_item_is_on_top(RID) const -> bool {
	return bool();
}
void VisualServerRaster::canvas_item_add_line(RID, const Point2 &, const Point2 &, const Color &, float, bool) {}
void VisualServerRaster::canvas_item_add_rect(RID, const Rect2 &, const Color &) {}
void VisualServerRaster::canvas_item_add_circle(RID, const Point2 &, float, const Color &) {}
void VisualServerRaster::canvas_item_add_texture_rect(RID, const Rect2 &, RID, bool, const Color &, bool) {}
void VisualServerRaster::canvas_item_add_texture_rect_region(RID, const Rect2 &, RID, const Rect2 &, const Color &, bool) {}
void VisualServerRaster::canvas_item_add_style_box(RID, const Rect2 &, const Rect2 &, RID, const Vector2 &, const Vector2 &, bool, const Color &) {}
void VisualServerRaster::canvas_item_add_primitive(RID, const Vector<Point2> &, const Vector<Color> &, const Vector<Point2> &, RID, float) {}
void VisualServerRaster::canvas_item_add_polygon(RID, const Vector<Point2> &, const Vector<Color> &, const Vector<Point2> &, RID) {}
void VisualServerRaster::canvas_item_add_triangle_array(RID, const Vector<int> &, const Vector<Point2> &, const Vector<Color> &, const Vector<Point2> &, RID, int) {}
void VisualServerRaster::canvas_item_add_triangle_array_ptr(RID, int, const int *, const Point2 *, const Color *, const Point2 *, RID) {}
void VisualServerRaster::canvas_item_add_set_transform(RID, const Matrix32 &) {}
void VisualServerRaster::canvas_item_add_set_blend_mode(RID, MaterialBlendMode) {}
void VisualServerRaster::canvas_item_add_clip_ignore(RID, bool) {}
void VisualServerRaster::canvas_item_set_sort_children_by_y(RID, bool) {}
void VisualServerRaster::canvas_item_set_z(RID, int) {}
void VisualServerRaster::canvas_item_set_z_as_relative_to_parent(RID, bool) {}
void VisualServerRaster::canvas_item_set_copy_to_backbuffer(RID, bool, const Rect2 &) {}
void VisualServerRaster::canvas_item_clear(RID) {}
void VisualServerRaster::canvas_item_raise(RID) {}
void VisualServerRaster::canvas_item_set_material(RID, RID) {}
void VisualServerRaster::canvas_item_set_use_parent_material(RID, bool) {}
auto VisualServerRaster::canvas_light_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::canvas_light_attach_to_canvas(RID, RID) {}
void VisualServerRaster::canvas_light_set_enabled(RID, bool) {}
void VisualServerRaster::canvas_light_set_scale(RID, float) {}
void VisualServerRaster::canvas_light_set_transform(RID, const Matrix32 &) {}
void VisualServerRaster::canvas_light_set_texture(RID, RID) {}
void VisualServerRaster::canvas_light_set_texture_offset(RID, const Vector2 &) {}
void VisualServerRaster::canvas_light_set_color(RID, const Color &) {}
void VisualServerRaster::canvas_light_set_height(RID, float) {}
void VisualServerRaster::canvas_light_set_energy(RID, float) {}
void VisualServerRaster::canvas_light_set_z_range(RID, int, int) {}
void VisualServerRaster::canvas_light_set_layer_range(RID, int, int) {}
void VisualServerRaster::canvas_light_set_item_mask(RID, int) {}
void VisualServerRaster::canvas_light_set_item_shadow_mask(RID, int) {}
void VisualServerRaster::canvas_light_set_mode(RID, CanvasLightMode) {}
void VisualServerRaster::canvas_light_set_shadow_enabled(RID, bool) {}
void VisualServerRaster::canvas_light_set_shadow_buffer_size(RID, int) {}
void VisualServerRaster::canvas_light_set_shadow_esm_multiplier(RID, float) {}
void VisualServerRaster::canvas_light_set_shadow_color(RID, const Color &) {}
auto VisualServerRaster::canvas_light_occluder_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::canvas_light_occluder_attach_to_canvas(RID, RID) {}
void VisualServerRaster::canvas_light_occluder_set_enabled(RID, bool) {}
void VisualServerRaster::canvas_light_occluder_set_polygon(RID, RID) {}
void VisualServerRaster::canvas_light_occluder_set_transform(RID, const Matrix32 &) {}
void VisualServerRaster::canvas_light_occluder_set_light_mask(RID, int) {}
auto VisualServerRaster::canvas_occluder_polygon_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::canvas_occluder_polygon_set_shape(RID, const DVector<Vector2> &, bool) {}
void VisualServerRaster::canvas_occluder_polygon_set_shape_as_lines(RID, const DVector<Vector2> &) {}
void VisualServerRaster::canvas_occluder_polygon_set_cull_mode(RID, CanvasOccluderPolygonCullMode) {}
auto VisualServerRaster::canvas_item_material_create() -> RID {
	return _make_rid();
}
void VisualServerRaster::canvas_item_material_set_shader(RID, RID) {}
void VisualServerRaster::canvas_item_material_set_shader_param(RID, const StringName &, const Variant &) {}
auto VisualServerRaster::canvas_item_material_get_shader_param(RID, const StringName &) const -> Variant {
	return Variant();
}
void VisualServerRaster::canvas_item_material_set_shading_mode(RID, CanvasItemShadingMode) {}
void VisualServerRaster::cursor_set_rotation(float, int) {}
void VisualServerRaster::cursor_set_texture(RID, const Point2 &, int, const Rect2 &) {}
void VisualServerRaster::cursor_set_visible(bool, int) {}
void VisualServerRaster::cursor_set_pos(const Point2 &, int) {}
void VisualServerRaster::black_bars_set_margins(int, int, int, int) {}
void VisualServerRaster::black_bars_set_images(RID, RID, RID, RID) {}
void VisualServerRaster::free(RID p_rid) {
	// A viewport's render-target texture goes with it.
	Map<uint32_t, RID>::Element *E = render_target_textures.find(p_rid.get_id());
	if (E && rids.owns(p_rid)) {
		_free_rid(E->get());
		render_target_textures.erase(E);
	}
	_free_rid(p_rid);
}
void VisualServerRaster::custom_shade_model_set_shader(int, RID) {}
auto VisualServerRaster::custom_shade_model_get_shader(int) const -> RID {
	return RID();
}
void VisualServerRaster::custom_shade_model_set_name(int, const String &) {}
auto VisualServerRaster::custom_shade_model_get_name(int) const -> String {
	return String();
}
void VisualServerRaster::custom_shade_model_set_param_info(int, const List<PropertyInfo> &) {}
void VisualServerRaster::custom_shade_model_get_param_info(int, List<PropertyInfo> *) const {}
void VisualServerRaster::draw() {}
void VisualServerRaster::sync() {}
auto VisualServerRaster::has_changed() const -> bool {
	return bool();
}
void VisualServerRaster::init() {}
void VisualServerRaster::finish() {
	server_report_owned_rids(rids, "VisualServer");
}
auto VisualServerRaster::get_render_info(RenderInfo) -> int {
	return int();
}
auto VisualServerRaster::get_test_cube() -> RID {
	return RID();
}
void VisualServerRaster::set_boot_image(const Image &, const Color &, bool) {}
void VisualServerRaster::set_default_clear_color(const Color &) {}
auto VisualServerRaster::get_default_clear_color() const -> Color {
	return Color();
}
auto VisualServerRaster::has_feature(Features) const -> bool {
	return bool();
}
