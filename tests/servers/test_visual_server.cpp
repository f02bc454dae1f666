// The visual interface as scripts and the rest of the engine see it: the
// bindings and constants against the interface's own lists, calls through
// the bindings reaching the server with their defaults and adapters, the
// enumeration values, and the members built on the pure operations (the
// built-in textures and meshes, the 2D materials, the freeing of internal
// objects) over the recording double, with the singleton, the factory and
// the mipmap policy read from the settings.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"
#include "tests/support/visual_server_double.h"

namespace {

// A row gives the script name, the argument types in order and the default values, which belong to
// the last arguments. For canvas_item_add_line the two defaults 1.0 and false go with the float
// and the bool at the end of its six arguments. The table is built inside a function, so its
// Array, RID and Color values are made when a test asks for them and not during static
// initialisation.
std::vector<BoundMethod> visual_server_methods() {
	return {
		{ "texture_create", "", {} },
		{ "texture_create_from_image", "Image, uint32_t", { 7 } },
		{ "texture_set_flags", "RID, uint32_t", {} },
		{ "texture_get_flags", "RID", {} },
		{ "texture_get_width", "RID", {} },
		{ "texture_get_height", "RID", {} },
		{ "texture_set_shrink_all_x2_on_set_data", "bool", {} },
		{ "shader_create", "ShaderMode", { 0 } },
		{ "shader_set_mode", "RID, ShaderMode", {} },
		{ "material_create", "", {} },
		{ "material_set_shader", "RID, RID", {} },
		{ "material_get_shader", "RID", {} },
		{ "material_set_param", "RID, StringName, Variant", {} },
		{ "material_get_param", "RID, StringName", {} },
		{ "material_set_flag", "RID, MaterialFlag, bool", {} },
		{ "material_get_flag", "RID, MaterialFlag", {} },
		{ "material_set_blend_mode", "RID, MaterialBlendMode", {} },
		{ "material_get_blend_mode", "RID", {} },
		{ "material_set_line_width", "RID, float", {} },
		{ "material_get_line_width", "RID", {} },
		{ "mesh_create", "", {} },
		{ "mesh_add_surface", "RID, PrimitiveType, Array, Array, bool", { Array(), false } },
		{ "mesh_surface_set_material", "RID, int, RID, bool", { false } },
		{ "mesh_surface_get_material", "RID, int", {} },
		{ "mesh_surface_get_array_len", "RID, int", {} },
		{ "mesh_surface_get_array_index_len", "RID, int", {} },
		{ "mesh_surface_get_format", "RID, int", {} },
		{ "mesh_surface_get_primitive_type", "RID, int", {} },
		{ "mesh_remove_surface", "RID, int", {} },
		{ "mesh_get_surface_count", "RID", {} },
		{ "multimesh_create", "", {} },
		{ "multimesh_set_mesh", "RID, RID", {} },
		{ "multimesh_set_aabb", "RID, AABB", {} },
		{ "multimesh_instance_set_transform", "RID, int, Transform", {} },
		{ "multimesh_instance_set_color", "RID, int, Color", {} },
		{ "multimesh_get_mesh", "RID", {} },
		{ "multimesh_get_aabb", "RID, AABB", {} },
		{ "multimesh_instance_get_transform", "RID, int", {} },
		{ "multimesh_instance_get_color", "RID, int", {} },
		{ "particles_create", "", {} },
		{ "particles_set_amount", "RID, int", {} },
		{ "particles_get_amount", "RID", {} },
		{ "particles_set_emitting", "RID, bool", {} },
		{ "particles_is_emitting", "RID", {} },
		{ "particles_set_visibility_aabb", "RID, AABB", {} },
		{ "particles_get_visibility_aabb", "RID", {} },
		{ "particles_set_variable", "RID, ParticleVariable, float", {} },
		{ "particles_get_variable", "RID, ParticleVariable", {} },
		{ "particles_set_randomness", "RID, ParticleVariable, float", {} },
		{ "particles_get_randomness", "RID, ParticleVariable", {} },
		{ "particles_set_color_phases", "RID, int", {} },
		{ "particles_get_color_phases", "RID", {} },
		{ "particles_set_color_phase_pos", "RID, int, float", {} },
		{ "particles_get_color_phase_pos", "RID, int", {} },
		{ "particles_set_color_phase_color", "RID, int, Color", {} },
		{ "particles_get_color_phase_color", "RID, int", {} },
		{ "particles_set_attractors", "RID, int", {} },
		{ "particles_get_attractors", "RID", {} },
		{ "particles_set_attractor_pos", "RID, int, Vector3", {} },
		{ "particles_get_attractor_pos", "RID, int", {} },
		{ "particles_set_attractor_strength", "RID, int, float", {} },
		{ "particles_get_attractor_strength", "RID, int", {} },
		{ "particles_set_material", "RID, RID, bool", { false } },
		{ "particles_set_height_from_velocity", "RID, bool", {} },
		{ "particles_has_height_from_velocity", "RID", {} },
		{ "light_create", "LightType", {} },
		{ "light_get_type", "RID", {} },
		{ "light_set_color", "RID, LightColor, Color", {} },
		{ "light_get_color", "RID, LightColor", {} },
		{ "light_set_shadow", "RID, bool", {} },
		{ "light_has_shadow", "RID", {} },
		{ "light_set_volumetric", "RID, bool", {} },
		{ "light_is_volumetric", "RID", {} },
		{ "light_set_projector", "RID, RID", {} },
		{ "light_get_projector", "RID", {} },
		{ "light_set_var", "RID, LightParam, float", {} },
		{ "light_get_var", "RID, LightParam", {} },
		{ "skeleton_create", "", {} },
		{ "skeleton_resize", "RID, int", {} },
		{ "skeleton_get_bone_count", "RID", {} },
		{ "skeleton_bone_set_transform", "RID, int, Transform", {} },
		{ "skeleton_bone_get_transform", "RID, int", {} },
		{ "room_create", "", {} },
		{ "room_set_bounds", "RID, BSP_Tree", {} },
		{ "room_get_bounds", "RID", {} },
		{ "portal_create", "", {} },
		{ "portal_set_shape", "RID, Vector<Vector2>", {} },
		{ "portal_get_shape", "RID", {} },
		{ "portal_set_enabled", "RID, bool", {} },
		{ "portal_is_enabled", "RID", {} },
		{ "portal_set_disable_distance", "RID, float", {} },
		{ "portal_get_disable_distance", "RID", {} },
		{ "portal_set_disabled_color", "RID, Color", {} },
		{ "portal_get_disabled_color", "RID", {} },
		{ "camera_create", "", {} },
		{ "camera_set_perspective", "RID, float, float, float", {} },
		{ "camera_set_orthogonal", "RID, float, float, float", {} },
		{ "camera_set_transform", "RID, Transform", {} },
		{ "viewport_create", "", {} },
		{ "viewport_set_rect", "RID, Rect2", {} },
		{ "viewport_get_rect", "RID", {} },
		{ "viewport_attach_camera", "RID, RID", { RID() } },
		{ "viewport_get_attached_camera", "RID", {} },
		{ "viewport_get_scenario", "RID", {} },
		{ "viewport_attach_canvas", "RID, RID", {} },
		{ "viewport_remove_canvas", "RID, RID", {} },
		{ "viewport_set_global_canvas_transform", "RID, Matrix32", {} },
		{ "scenario_create", "", {} },
		{ "scenario_set_debug", "RID, ScenarioDebugMode", {} },
		{ "instance_create", "", { RID() } },
		{ "instance_get_base", "RID", {} },
		{ "instance_get_base_aabb", "RID", {} },
		{ "instance_set_transform", "RID, Transform", {} },
		{ "instance_get_transform", "RID", {} },
		{ "instance_attach_object_instance_ID", "RID, uint32_t", {} },
		{ "instance_get_object_instance_ID", "RID", {} },
		{ "instance_attach_skeleton", "RID, RID", {} },
		{ "instance_get_skeleton", "RID", {} },
		{ "instance_set_room", "RID, RID", {} },
		{ "instance_get_room", "RID", {} },
		{ "instance_set_exterior", "RID, bool", {} },
		{ "instance_is_exterior", "RID", {} },
		{ "instances_cull_aabb", "AABB, RID", {} },
		{ "instances_cull_ray", "Vector3, Vector3, RID", {} },
		{ "instances_cull_convex", "Vector<Plane>, RID", {} },
		{ "get_test_cube", "", {} },
		{ "canvas_create", "", {} },
		{ "canvas_item_create", "", {} },
		{ "canvas_item_set_parent", "RID, RID", {} },
		{ "canvas_item_get_parent", "RID", {} },
		{ "canvas_item_set_transform", "RID, Matrix32", {} },
		{ "canvas_item_set_custom_rect", "RID, bool, Rect2", {} },
		{ "canvas_item_set_clip", "RID, bool", {} },
		{ "canvas_item_set_opacity", "RID, float", {} },
		{ "canvas_item_get_opacity", "RID, float", {} },
		{ "canvas_item_set_self_opacity", "RID, float", {} },
		{ "canvas_item_get_self_opacity", "RID, float", {} },
		{ "canvas_item_set_z", "RID, int", {} },
		{ "canvas_item_set_sort_children_by_y", "RID, bool", {} },
		{ "canvas_item_add_line", "RID, Vector2, Vector2, Color, float, bool", { 1.0, false } },
		{ "canvas_item_add_rect", "RID, Rect2, Color", {} },
		{ "canvas_item_add_texture_rect", "RID, Rect2, RID, bool, Color, bool", { Color(1, 1, 1), false } },
		{ "canvas_item_add_texture_rect_region", "RID, Rect2, RID, Rect2, Color, bool", { Color(1, 1, 1), false } },
		{ "canvas_item_add_style_box", "RID, Rect2, Rect2, RID, Vector<float>, Color", { Color(1, 1, 1) } },
		{ "canvas_item_add_circle", "RID, Vector2, float, Color", {} },
		{ "viewport_set_canvas_transform", "RID, RID, Matrix32", {} },
		{ "canvas_item_clear", "RID", {} },
		{ "canvas_item_raise", "RID", {} },
		{ "cursor_set_rotation", "float, int", {} },
		{ "cursor_set_texture", "RID, Vector2, int, Rect2", {} },
		{ "cursor_set_visible", "bool, int", {} },
		{ "cursor_set_pos", "Vector2, int", {} },
		{ "black_bars_set_margins", "int, int, int, int", {} },
		{ "black_bars_set_images", "RID, RID, RID, RID", {} },
		{ "make_sphere_mesh", "int, int, float", {} },
		{ "mesh_add_surface_from_planes", "RID, DVector<Plane>", {} },
		{ "draw", "", {} },
		{ "sync", "", {} },
		{ "free_rid", "RID", {} },
		{ "set_default_clear_color", "Color", {} },
		{ "get_default_clear_color", "", {} },
		{ "get_render_info", "RenderInfo", {} },
	};
}

// A constant that scripts can look up. The actual value is fetched by name at run time, so the row
// needs nothing but the name and the number expected.
struct NamedValue {
	const char *name;
	int value;
};

// The values are written as plain numbers and not as the enumerators, so renumbering an
// enumeration makes a row fail. Some follow from others: ARRAY_FORMAT_BONES is 1 << ARRAY_BONES,
// or 1 << 6 = 64, TEXTURE_FLAGS_DEFAULT is 1 + 2 + 4 = 7, and INSTANCE_GEOMETRY_MASK is 30, the
// bits 1 to 4 of mesh, multimesh, immediate and particles. Numbers skipped here, such as 5 between
// ARRAY_TEX_UV and ARRAY_BONES, turn up in unbound_values.
const NamedValue bound_constants[] = {
	{ "NO_INDEX_ARRAY", -1 },
	{ "CUSTOM_ARRAY_SIZE", 8 },
	{ "ARRAY_WEIGHTS_SIZE", 4 },
	{ "MAX_PARTICLE_COLOR_PHASES", 4 },
	{ "MAX_PARTICLE_ATTRACTORS", 4 },
	{ "MAX_CURSORS", 8 },
	{ "TEXTURE_FLAG_MIPMAPS", 1 },
	{ "TEXTURE_FLAG_REPEAT", 2 },
	{ "TEXTURE_FLAG_FILTER", 4 },
	{ "TEXTURE_FLAG_CUBEMAP", 2048 },
	{ "TEXTURE_FLAGS_DEFAULT", 7 },
	{ "CUBEMAP_LEFT", 0 },
	{ "CUBEMAP_RIGHT", 1 },
	{ "CUBEMAP_BOTTOM", 2 },
	{ "CUBEMAP_TOP", 3 },
	{ "CUBEMAP_FRONT", 4 },
	{ "CUBEMAP_BACK", 5 },
	{ "SHADER_MATERIAL", 0 },
	{ "SHADER_POST_PROCESS", 2 },
	{ "MATERIAL_FLAG_VISIBLE", 0 },
	{ "MATERIAL_FLAG_DOUBLE_SIDED", 1 },
	{ "MATERIAL_FLAG_INVERT_FACES", 2 },
	{ "MATERIAL_FLAG_UNSHADED", 3 },
	{ "MATERIAL_FLAG_ONTOP", 4 },
	{ "MATERIAL_FLAG_MAX", 7 },
	{ "MATERIAL_BLEND_MODE_MIX", 0 },
	{ "MATERIAL_BLEND_MODE_ADD", 1 },
	{ "MATERIAL_BLEND_MODE_SUB", 2 },
	{ "MATERIAL_BLEND_MODE_MUL", 3 },
	{ "FIXED_MATERIAL_PARAM_DIFFUSE", 0 },
	{ "FIXED_MATERIAL_PARAM_DETAIL", 1 },
	{ "FIXED_MATERIAL_PARAM_SPECULAR", 2 },
	{ "FIXED_MATERIAL_PARAM_EMISSION", 3 },
	{ "FIXED_MATERIAL_PARAM_SPECULAR_EXP", 4 },
	{ "FIXED_MATERIAL_PARAM_GLOW", 5 },
	{ "FIXED_MATERIAL_PARAM_NORMAL", 6 },
	{ "FIXED_MATERIAL_PARAM_SHADE_PARAM", 7 },
	{ "FIXED_MATERIAL_PARAM_MAX", 8 },
	{ "FIXED_MATERIAL_TEXCOORD_SPHERE", 3 },
	{ "FIXED_MATERIAL_TEXCOORD_UV", 0 },
	{ "FIXED_MATERIAL_TEXCOORD_UV_TRANSFORM", 1 },
	{ "FIXED_MATERIAL_TEXCOORD_UV2", 2 },
	{ "ARRAY_VERTEX", 0 },
	{ "ARRAY_NORMAL", 1 },
	{ "ARRAY_TANGENT", 2 },
	{ "ARRAY_COLOR", 3 },
	{ "ARRAY_TEX_UV", 4 },
	{ "ARRAY_BONES", 6 },
	{ "ARRAY_WEIGHTS", 7 },
	{ "ARRAY_INDEX", 8 },
	{ "ARRAY_MAX", 9 },
	{ "ARRAY_FORMAT_VERTEX", 1 },
	{ "ARRAY_FORMAT_NORMAL", 2 },
	{ "ARRAY_FORMAT_TANGENT", 4 },
	{ "ARRAY_FORMAT_COLOR", 8 },
	{ "ARRAY_FORMAT_TEX_UV", 16 },
	{ "ARRAY_FORMAT_BONES", 64 },
	{ "ARRAY_FORMAT_WEIGHTS", 128 },
	{ "ARRAY_FORMAT_INDEX", 256 },
	{ "PRIMITIVE_POINTS", 0 },
	{ "PRIMITIVE_LINES", 1 },
	{ "PRIMITIVE_LINE_STRIP", 2 },
	{ "PRIMITIVE_LINE_LOOP", 3 },
	{ "PRIMITIVE_TRIANGLES", 4 },
	{ "PRIMITIVE_TRIANGLE_STRIP", 5 },
	{ "PRIMITIVE_TRIANGLE_FAN", 6 },
	{ "PRIMITIVE_MAX", 7 },
	{ "PARTICLE_LIFETIME", 0 },
	{ "PARTICLE_SPREAD", 1 },
	{ "PARTICLE_GRAVITY", 2 },
	{ "PARTICLE_LINEAR_VELOCITY", 3 },
	{ "PARTICLE_ANGULAR_VELOCITY", 4 },
	{ "PARTICLE_LINEAR_ACCELERATION", 5 },
	{ "PARTICLE_RADIAL_ACCELERATION", 6 },
	{ "PARTICLE_TANGENTIAL_ACCELERATION", 7 },
	{ "PARTICLE_INITIAL_SIZE", 9 },
	{ "PARTICLE_FINAL_SIZE", 10 },
	{ "PARTICLE_INITIAL_ANGLE", 11 },
	{ "PARTICLE_HEIGHT", 12 },
	{ "PARTICLE_HEIGHT_SPEED_SCALE", 13 },
	{ "PARTICLE_VAR_MAX", 14 },
	{ "LIGHT_DIRECTIONAL", 0 },
	{ "LIGHT_OMNI", 1 },
	{ "LIGHT_SPOT", 2 },
	{ "LIGHT_COLOR_DIFFUSE", 0 },
	{ "LIGHT_COLOR_SPECULAR", 1 },
	{ "LIGHT_PARAM_SPOT_ATTENUATION", 0 },
	{ "LIGHT_PARAM_SPOT_ANGLE", 1 },
	{ "LIGHT_PARAM_RADIUS", 2 },
	{ "LIGHT_PARAM_ENERGY", 3 },
	{ "LIGHT_PARAM_ATTENUATION", 4 },
	{ "LIGHT_PARAM_MAX", 10 },
	{ "SCENARIO_DEBUG_DISABLED", 0 },
	{ "SCENARIO_DEBUG_WIREFRAME", 1 },
	{ "SCENARIO_DEBUG_OVERDRAW", 2 },
	{ "INSTANCE_MESH", 1 },
	{ "INSTANCE_MULTIMESH", 2 },
	{ "INSTANCE_PARTICLES", 4 },
	{ "INSTANCE_LIGHT", 5 },
	{ "INSTANCE_ROOM", 6 },
	{ "INSTANCE_PORTAL", 7 },
	{ "INSTANCE_GEOMETRY_MASK", 30 },
	{ "INFO_OBJECTS_IN_FRAME", 0 },
	{ "INFO_VERTICES_IN_FRAME", 1 },
	{ "INFO_MATERIAL_CHANGES_IN_FRAME", 2 },
	{ "INFO_SHADER_CHANGES_IN_FRAME", 3 },
	{ "INFO_SURFACE_CHANGES_IN_FRAME", 4 },
	{ "INFO_DRAW_CALLS_IN_FRAME", 5 },
	{ "INFO_USAGE_VIDEO_MEM_TOTAL", 6 },
	{ "INFO_VIDEO_MEM_USED", 7 },
	{ "INFO_TEXTURE_MEM_USED", 8 },
	{ "INFO_VERTEX_MEM_USED", 9 },
};

// A constant that has no script name. It cannot be looked up through the class tree, so the row
// carries the enumerator as well and the two numbers are compared directly.
struct EnumValue {
	const char *name;
	// The number expected, written out by hand.
	int value;
	// What the interface declares under that name, filled in by the compiler from the enumerator.
	int declared;
};

// The enumeration members and constants scripts do not see: their values
// still cross to the implementation and into files.
const EnumValue unbound_values[] = {
	{ "CANVAS_ITEM_Z_MIN", -4096, VisualServer::CANVAS_ITEM_Z_MIN },
	{ "CANVAS_ITEM_Z_MAX", 4096, VisualServer::CANVAS_ITEM_Z_MAX },
	{ "MIPMAP_POLICY_ALLOW", 0, VisualServer::MIPMAP_POLICY_ALLOW },
	{ "MIPMAP_POLICY_ALLOW_FOR_PO2", 1, VisualServer::MIPMAP_POLICY_ALLOW_FOR_PO2 },
	{ "MIPMAP_POLICY_DISALLOW", 2, VisualServer::MIPMAP_POLICY_DISALLOW },
	{ "SHADER_CANVAS_ITEM", 1, VisualServer::SHADER_CANVAS_ITEM },
	{ "MATERIAL_FLAG_LIGHTMAP_ON_UV2", 5, VisualServer::MATERIAL_FLAG_LIGHTMAP_ON_UV2 },
	{ "MATERIAL_FLAG_COLOR_ARRAY_SRGB", 6, VisualServer::MATERIAL_FLAG_COLOR_ARRAY_SRGB },
	{ "MATERIAL_DEPTH_DRAW_ALWAYS", 0, VisualServer::MATERIAL_DEPTH_DRAW_ALWAYS },
	{ "MATERIAL_DEPTH_DRAW_OPAQUE_ONLY", 1, VisualServer::MATERIAL_DEPTH_DRAW_OPAQUE_ONLY },
	{ "MATERIAL_DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA", 2, VisualServer::MATERIAL_DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA },
	{ "MATERIAL_DEPTH_DRAW_NEVER", 3, VisualServer::MATERIAL_DEPTH_DRAW_NEVER },
	{ "MATERIAL_BLEND_MODE_PREMULT_ALPHA", 4, VisualServer::MATERIAL_BLEND_MODE_PREMULT_ALPHA },
	{ "FIXED_MATERIAL_FLAG_USE_ALPHA", 0, VisualServer::FIXED_MATERIAL_FLAG_USE_ALPHA },
	{ "FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY", 1, VisualServer::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY },
	{ "FIXED_MATERIAL_FLAG_USE_POINT_SIZE", 2, VisualServer::FIXED_MATERIAL_FLAG_USE_POINT_SIZE },
	{ "FIXED_MATERIAL_FLAG_DISCARD_ALPHA", 3, VisualServer::FIXED_MATERIAL_FLAG_DISCARD_ALPHA },
	{ "FIXED_MATERIAL_FLAG_USE_XY_NORMALMAP", 4, VisualServer::FIXED_MATERIAL_FLAG_USE_XY_NORMALMAP },
	{ "FIXED_MATERIAL_LIGHT_SHADER_LAMBERT", 0, VisualServer::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT },
	{ "FIXED_MATERIAL_LIGHT_SHADER_WRAP", 1, VisualServer::FIXED_MATERIAL_LIGHT_SHADER_WRAP },
	{ "FIXED_MATERIAL_LIGHT_SHADER_VELVET", 2, VisualServer::FIXED_MATERIAL_LIGHT_SHADER_VELVET },
	{ "FIXED_MATERIAL_LIGHT_SHADER_TOON", 3, VisualServer::FIXED_MATERIAL_LIGHT_SHADER_TOON },
	{ "ARRAY_TEX_UV2", 5, VisualServer::ARRAY_TEX_UV2 },
	{ "MORPH_MODE_NORMALIZED", 0, VisualServer::MORPH_MODE_NORMALIZED },
	{ "MORPH_MODE_RELATIVE", 1, VisualServer::MORPH_MODE_RELATIVE },
	{ "PARTICLE_DAMPING", 8, VisualServer::PARTICLE_DAMPING },
	{ "LIGHT_PARAM_SHADOW_DARKENING", 5, VisualServer::LIGHT_PARAM_SHADOW_DARKENING },
	{ "LIGHT_PARAM_SHADOW_Z_OFFSET", 6, VisualServer::LIGHT_PARAM_SHADOW_Z_OFFSET },
	{ "LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE", 7, VisualServer::LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE },
	{ "LIGHT_PARAM_SHADOW_ESM_MULTIPLIER", 8, VisualServer::LIGHT_PARAM_SHADOW_ESM_MULTIPLIER },
	{ "LIGHT_PARAM_SHADOW_BLUR_PASSES", 9, VisualServer::LIGHT_PARAM_SHADOW_BLUR_PASSES },
	{ "LIGHT_OPERATOR_ADD", 0, VisualServer::LIGHT_OPERATOR_ADD },
	{ "LIGHT_OPERATOR_SUB", 1, VisualServer::LIGHT_OPERATOR_SUB },
	{ "LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL", 0, VisualServer::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL },
	{ "LIGHT_DIRECTIONAL_SHADOW_PERSPECTIVE", 1, VisualServer::LIGHT_DIRECTIONAL_SHADOW_PERSPECTIVE },
	{ "LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS", 2, VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS },
	{ "LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS", 3, VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS },
	{ "LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE", 0, VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE },
	{ "LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_SPLIT_WEIGHT", 1, VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_SPLIT_WEIGHT },
	{ "LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_ZOFFSET_SCALE", 2, VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_ZOFFSET_SCALE },
	{ "BAKED_LIGHT_OCTREE", 0, VisualServer::BAKED_LIGHT_OCTREE },
	{ "BAKED_LIGHT_LIGHTMAPS", 1, VisualServer::BAKED_LIGHT_LIGHTMAPS },
	{ "BAKED_LIGHT_SAMPLER_RADIUS", 0, VisualServer::BAKED_LIGHT_SAMPLER_RADIUS },
	{ "BAKED_LIGHT_SAMPLER_STRENGTH", 1, VisualServer::BAKED_LIGHT_SAMPLER_STRENGTH },
	{ "BAKED_LIGHT_SAMPLER_ATTENUATION", 2, VisualServer::BAKED_LIGHT_SAMPLER_ATTENUATION },
	{ "BAKED_LIGHT_SAMPLER_DETAIL_RATIO", 3, VisualServer::BAKED_LIGHT_SAMPLER_DETAIL_RATIO },
	{ "RENDER_TARGET_UPDATE_DISABLED", 0, VisualServer::RENDER_TARGET_UPDATE_DISABLED },
	{ "RENDER_TARGET_UPDATE_ONCE", 1, VisualServer::RENDER_TARGET_UPDATE_ONCE },
	{ "RENDER_TARGET_UPDATE_WHEN_VISIBLE", 2, VisualServer::RENDER_TARGET_UPDATE_WHEN_VISIBLE },
	{ "RENDER_TARGET_UPDATE_ALWAYS", 3, VisualServer::RENDER_TARGET_UPDATE_ALWAYS },
	{ "ENV_BG_KEEP", 0, VisualServer::ENV_BG_KEEP },
	{ "ENV_BG_DEFAULT_COLOR", 1, VisualServer::ENV_BG_DEFAULT_COLOR },
	{ "ENV_BG_COLOR", 2, VisualServer::ENV_BG_COLOR },
	{ "ENV_BG_TEXTURE", 3, VisualServer::ENV_BG_TEXTURE },
	{ "ENV_BG_CUBEMAP", 4, VisualServer::ENV_BG_CUBEMAP },
	{ "ENV_BG_CANVAS", 5, VisualServer::ENV_BG_CANVAS },
	{ "ENV_BG_PARAM_CANVAS_MAX_LAYER", 0, VisualServer::ENV_BG_PARAM_CANVAS_MAX_LAYER },
	{ "ENV_BG_PARAM_COLOR", 1, VisualServer::ENV_BG_PARAM_COLOR },
	{ "ENV_BG_PARAM_TEXTURE", 2, VisualServer::ENV_BG_PARAM_TEXTURE },
	{ "ENV_BG_PARAM_CUBEMAP", 3, VisualServer::ENV_BG_PARAM_CUBEMAP },
	{ "ENV_BG_PARAM_ENERGY", 4, VisualServer::ENV_BG_PARAM_ENERGY },
	{ "ENV_BG_PARAM_SCALE", 5, VisualServer::ENV_BG_PARAM_SCALE },
	{ "ENV_BG_PARAM_GLOW", 6, VisualServer::ENV_BG_PARAM_GLOW },
	{ "ENV_FX_AMBIENT_LIGHT", 0, VisualServer::ENV_FX_AMBIENT_LIGHT },
	{ "ENV_FX_FXAA", 1, VisualServer::ENV_FX_FXAA },
	{ "ENV_FX_GLOW", 2, VisualServer::ENV_FX_GLOW },
	{ "ENV_FX_DOF_BLUR", 3, VisualServer::ENV_FX_DOF_BLUR },
	{ "ENV_FX_HDR", 4, VisualServer::ENV_FX_HDR },
	{ "ENV_FX_FOG", 5, VisualServer::ENV_FX_FOG },
	{ "ENV_FX_BCS", 6, VisualServer::ENV_FX_BCS },
	{ "ENV_FX_SRGB", 7, VisualServer::ENV_FX_SRGB },
	{ "ENV_FX_PARAM_AMBIENT_LIGHT_COLOR", 0, VisualServer::ENV_FX_PARAM_AMBIENT_LIGHT_COLOR },
	{ "ENV_FX_PARAM_AMBIENT_LIGHT_ENERGY", 1, VisualServer::ENV_FX_PARAM_AMBIENT_LIGHT_ENERGY },
	{ "ENV_FX_PARAM_GLOW_BLUR_PASSES", 2, VisualServer::ENV_FX_PARAM_GLOW_BLUR_PASSES },
	{ "ENV_FX_PARAM_GLOW_BLUR_SCALE", 3, VisualServer::ENV_FX_PARAM_GLOW_BLUR_SCALE },
	{ "ENV_FX_PARAM_GLOW_BLUR_STRENGTH", 4, VisualServer::ENV_FX_PARAM_GLOW_BLUR_STRENGTH },
	{ "ENV_FX_PARAM_GLOW_BLUR_BLEND_MODE", 5, VisualServer::ENV_FX_PARAM_GLOW_BLUR_BLEND_MODE },
	{ "ENV_FX_PARAM_GLOW_BLOOM", 6, VisualServer::ENV_FX_PARAM_GLOW_BLOOM },
	{ "ENV_FX_PARAM_GLOW_BLOOM_TRESHOLD", 7, VisualServer::ENV_FX_PARAM_GLOW_BLOOM_TRESHOLD },
	{ "ENV_FX_PARAM_DOF_BLUR_PASSES", 8, VisualServer::ENV_FX_PARAM_DOF_BLUR_PASSES },
	{ "ENV_FX_PARAM_DOF_BLUR_BEGIN", 9, VisualServer::ENV_FX_PARAM_DOF_BLUR_BEGIN },
	{ "ENV_FX_PARAM_DOF_BLUR_RANGE", 10, VisualServer::ENV_FX_PARAM_DOF_BLUR_RANGE },
	{ "ENV_FX_PARAM_HDR_TONEMAPPER", 11, VisualServer::ENV_FX_PARAM_HDR_TONEMAPPER },
	{ "ENV_FX_PARAM_HDR_EXPOSURE", 12, VisualServer::ENV_FX_PARAM_HDR_EXPOSURE },
	{ "ENV_FX_PARAM_HDR_WHITE", 13, VisualServer::ENV_FX_PARAM_HDR_WHITE },
	{ "ENV_FX_PARAM_HDR_GLOW_TRESHOLD", 14, VisualServer::ENV_FX_PARAM_HDR_GLOW_TRESHOLD },
	{ "ENV_FX_PARAM_HDR_GLOW_SCALE", 15, VisualServer::ENV_FX_PARAM_HDR_GLOW_SCALE },
	{ "ENV_FX_PARAM_HDR_MIN_LUMINANCE", 16, VisualServer::ENV_FX_PARAM_HDR_MIN_LUMINANCE },
	{ "ENV_FX_PARAM_HDR_MAX_LUMINANCE", 17, VisualServer::ENV_FX_PARAM_HDR_MAX_LUMINANCE },
	{ "ENV_FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED", 18, VisualServer::ENV_FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED },
	{ "ENV_FX_PARAM_FOG_BEGIN", 19, VisualServer::ENV_FX_PARAM_FOG_BEGIN },
	{ "ENV_FX_PARAM_FOG_BEGIN_COLOR", 20, VisualServer::ENV_FX_PARAM_FOG_BEGIN_COLOR },
	{ "ENV_FX_PARAM_FOG_END_COLOR", 21, VisualServer::ENV_FX_PARAM_FOG_END_COLOR },
	{ "ENV_FX_PARAM_FOG_ATTENUATION", 22, VisualServer::ENV_FX_PARAM_FOG_ATTENUATION },
	{ "ENV_FX_PARAM_FOG_BG", 23, VisualServer::ENV_FX_PARAM_FOG_BG },
	{ "ENV_FX_PARAM_BCS_BRIGHTNESS", 24, VisualServer::ENV_FX_PARAM_BCS_BRIGHTNESS },
	{ "ENV_FX_PARAM_BCS_CONTRAST", 25, VisualServer::ENV_FX_PARAM_BCS_CONTRAST },
	{ "ENV_FX_PARAM_BCS_SATURATION", 26, VisualServer::ENV_FX_PARAM_BCS_SATURATION },
	{ "INSTANCE_NONE", 0, VisualServer::INSTANCE_NONE },
	{ "INSTANCE_IMMEDIATE", 3, VisualServer::INSTANCE_IMMEDIATE },
	{ "INSTANCE_BAKED_LIGHT", 8, VisualServer::INSTANCE_BAKED_LIGHT },
	{ "INSTANCE_BAKED_LIGHT_SAMPLER", 9, VisualServer::INSTANCE_BAKED_LIGHT_SAMPLER },
	{ "INSTANCE_FLAG_VISIBLE", 0, VisualServer::INSTANCE_FLAG_VISIBLE },
	{ "INSTANCE_FLAG_BILLBOARD", 1, VisualServer::INSTANCE_FLAG_BILLBOARD },
	{ "INSTANCE_FLAG_BILLBOARD_FIX_Y", 2, VisualServer::INSTANCE_FLAG_BILLBOARD_FIX_Y },
	{ "INSTANCE_FLAG_CAST_SHADOW", 3, VisualServer::INSTANCE_FLAG_CAST_SHADOW },
	{ "INSTANCE_FLAG_RECEIVE_SHADOWS", 4, VisualServer::INSTANCE_FLAG_RECEIVE_SHADOWS },
	{ "INSTANCE_FLAG_DEPH_SCALE", 5, VisualServer::INSTANCE_FLAG_DEPH_SCALE },
	{ "INSTANCE_FLAG_VISIBLE_IN_ALL_ROOMS", 6, VisualServer::INSTANCE_FLAG_VISIBLE_IN_ALL_ROOMS },
	{ "INSTANCE_FLAG_USE_BAKED_LIGHT", 7, VisualServer::INSTANCE_FLAG_USE_BAKED_LIGHT },
	{ "SHADOW_CASTING_SETTING_OFF", 0, VisualServer::SHADOW_CASTING_SETTING_OFF },
	{ "SHADOW_CASTING_SETTING_ON", 1, VisualServer::SHADOW_CASTING_SETTING_ON },
	{ "SHADOW_CASTING_SETTING_DOUBLE_SIDED", 2, VisualServer::SHADOW_CASTING_SETTING_DOUBLE_SIDED },
	{ "SHADOW_CASTING_SETTING_SHADOWS_ONLY", 3, VisualServer::SHADOW_CASTING_SETTING_SHADOWS_ONLY },
	{ "CANVAS_LIGHT_MODE_ADD", 0, VisualServer::CANVAS_LIGHT_MODE_ADD },
	{ "CANVAS_LIGHT_MODE_SUB", 1, VisualServer::CANVAS_LIGHT_MODE_SUB },
	{ "CANVAS_LIGHT_MODE_MIX", 2, VisualServer::CANVAS_LIGHT_MODE_MIX },
	{ "CANVAS_LIGHT_MODE_MASK", 3, VisualServer::CANVAS_LIGHT_MODE_MASK },
	{ "CANVAS_OCCLUDER_POLYGON_CULL_DISABLED", 0, VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED },
	{ "CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE", 1, VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE },
	{ "CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE", 2, VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE },
	{ "CANVAS_ITEM_SHADING_NORMAL", 0, VisualServer::CANVAS_ITEM_SHADING_NORMAL },
	{ "CANVAS_ITEM_SHADING_UNSHADED", 1, VisualServer::CANVAS_ITEM_SHADING_UNSHADED },
	{ "CANVAS_ITEM_SHADING_ONLY_LIGHT", 2, VisualServer::CANVAS_ITEM_SHADING_ONLY_LIGHT },
	{ "TEXTURE_FLAG_ANISOTROPIC_FILTER", 8, VisualServer::TEXTURE_FLAG_ANISOTROPIC_FILTER },
	{ "TEXTURE_FLAG_CONVERT_TO_LINEAR", 16, VisualServer::TEXTURE_FLAG_CONVERT_TO_LINEAR },
	{ "TEXTURE_FLAG_MIRRORED_REPEAT", 32, VisualServer::TEXTURE_FLAG_MIRRORED_REPEAT },
	{ "TEXTURE_FLAG_VIDEO_SURFACE", 4096, VisualServer::TEXTURE_FLAG_VIDEO_SURFACE },
	{ "ARRAY_FORMAT_TEX_UV2", 32, VisualServer::ARRAY_FORMAT_TEX_UV2 },
	{ "BAKED_LIGHT_SAMPLER_MAX", 4, VisualServer::BAKED_LIGHT_SAMPLER_MAX },
	{ "ENV_BG_MAX", 6, VisualServer::ENV_BG_MAX },
	{ "ENV_BG_PARAM_MAX", 7, VisualServer::ENV_BG_PARAM_MAX },
	{ "ENV_FX_MAX", 8, VisualServer::ENV_FX_MAX },
	{ "ENV_FX_PARAM_MAX", 27, VisualServer::ENV_FX_PARAM_MAX },
	{ "INSTANCE_FLAG_MAX", 8, VisualServer::INSTANCE_FLAG_MAX },
};

/* The calls recorded under that name, in order. */
std::vector<RecordedCall> calls_named(const CallRecord &p_rec, const char *p_name) {
	// The calls are copied out, so the result outlives a later clear of the record.
	std::vector<RecordedCall> out;
	for (const RecordedCall &c : p_rec.calls) {
		if (c.name == p_name)
			out.push_back(c);
	}
	return out;
}

/* The single recorded call of that name. */
const RecordedCall &only_call(const CallRecord &p_rec, const char *p_name) {
	// The return type is a reference, so the case without a match needs an object that outlives
	// the function. This empty call serves as that.
	static RecordedCall none;
	const RecordedCall *found = nullptr;
	int count = 0;
	for (const RecordedCall &c : p_rec.calls) {
		if (c.name == p_name) {
			// The pointer goes into the record itself. The reference returned is good until the
			// record is cleared or changed, so callers copy what they need before they clear. With
			// several matches the last one wins, and the count below reports it.
			found = &c;
			count++;
		}
	}
	// ASSERT_EQ works only in functions returning void, so a wrong count is noted as a failure and
	// the caller goes on with whatever was found.
	EXPECT_EQ(count, 1) << p_name;
	return found ? *found : none;
}

// Gives the raw bytes of an image as a standard vector, so that two images can be compared by
// content and a mismatch can be printed.
std::vector<uint8_t> bytes_of(const Image &p_image) {
	DVector<uint8_t> data = p_image.get_data();
	// The accessor must stay alive while its pointer is used, and it reads the storage that data
	// holds. Both are locals that last until the copy in the return statement is finished.
	DVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

// Unpacks a packed array held in a Variant, keeping order and repeats. T has to be the element
// type of the stored array: the tests use Vector3 for positions, normals and texture coordinates,
// float for tangents and int for indices.
template <class T>
std::vector<T> elements_of(const Variant &p_array) {
	DVector<T> data = p_array;
	std::vector<T> out;
	for (int i = 0; i < data.size(); i++)
		out.push_back(data[i]);
	return out;
}

// Compares by distance, for points that come out of sines and cosines and miss round values by a
// rounding error. The corners of the test cube are exact and are compared with == instead.
bool near(const Vector3 &p_a, const Vector3 &p_b, float p_eps = 1e-5) {
	return (p_a - p_b).length() < p_eps;
}

} // namespace

// Checks from both sides: the table against what the class binds, then four names that must be
// missing. Two of these, free and texture_allocate, are operations the server does have in C++, so
// their absence is a matter of binding alone.
TEST(VisualServer, BindsTheScriptMethods) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	expect_bound_methods("VisualServer", visual_server_methods());
	// The two names once bound to the room getter are not bound at all; the
	// server's own free is "free_rid".
	expect_not_bound("VisualServer", "instance_geometry_override_material_param instance_geometry_get_material_param free texture_allocate");
	memdelete(server);
}

// Three checks close the set together: each row of the first table is found with its value, no row
// of the second is found, and the total matches the first table's length.
TEST(VisualServer, BindsTheScriptConstants) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	for (const NamedValue &row : bound_constants) {
		// The flag starts as the opposite of what is wanted, false here and true in the loop
		// below. A lookup that left it untouched would then fail the check instead of passing by
		// luck.
		bool found = false;
		int value = ObjectTypeDB::get_integer_constant("VisualServer", row.name, &found);
		EXPECT_TRUE(found) << row.name;
		EXPECT_EQ(value, row.value) << row.name;
	}
	for (const EnumValue &row : unbound_values) {
		// This is the sole check of the value, since the lookup below must not find the name. What
		// the lookup returns is therefore dropped.
		EXPECT_EQ(row.declared, row.value) << row.name;
		bool found = true;
		ObjectTypeDB::get_integer_constant("VisualServer", row.name, &found);
		EXPECT_FALSE(found) << row.name;
	}
	List<String> constants;
	ObjectTypeDB::get_integer_constant_list("VisualServer", &constants, true);
	// 112 is the number of rows in bound_constants. As each of those was found above, an equal
	// total leaves no room for a further constant that the table does not list. Binding a new one
	// means adding a row and raising this number.
	EXPECT_EQ(constants.size(), 112);
	memdelete(server);
}

// Calls go in by script name and are read back from the double's record under the name of the C++
// operation. The two names differ in some rows, as with light_set_var reaching light_set_param and
// free_rid reaching free.
TEST(VisualServer, ScriptCallsReachTheOperations) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	TestRIDs rids;
	RID a = rids.make(), b = rids.make();
	Array margins;
	// Gives 1.5, 3, 4.5 and 6: four different numbers, so a swapped or lost margin shows in the
	// style box row, where they arrive paired as (1.5, 3) and (4.5, 6).
	for (int i = 1; i <= 4; i++)
		margins.push_back(i * 1.5);
	Array arrays;
	// Nine empty slots are enough, because the double records the surface arrays and does not
	// build a mesh from them.
	arrays.resize(VisualServer::ARRAY_MAX);

	// The colour the bindings fill in when a script leaves out the last arguments of the textured
	// canvas calls.
	const Color white(1, 1, 1, 1);
	// The received list is longer than the passed one wherever defaults are added. Enumerators are
	// expected as plain numbers: LIGHT_PARAM_ENERGY arrives as 3 and PRIMITIVE_TRIANGLES as 4.
	const struct {
		const char *script;
		std::vector<Variant> args;
		const char *operation;
		// Expected values have the precision of the C++ parameter. The near plane 0.1 passes
		// through a float and comes back slightly changed, hence the (float) cast in its row,
		// while 10 and 100 are exact in both types. The viewport rectangle passes through
		// integers: -0.5 becomes 0 and -3.2 becomes -3, where flooring would give -1 and -4.
		std::vector<Variant> received;
	} rows[] = {
		{ "light_set_var", { a, VisualServer::LIGHT_PARAM_ENERGY, 2.0 }, "light_set_param", { a, 3, 2.0 } },
		{ "light_get_var", { a, VisualServer::LIGHT_PARAM_ENERGY }, "light_get_param", { a, 3 } },
		{ "viewport_attach_camera", { a }, "viewport_attach_camera", { a, RID() } },
		{ "canvas_item_add_line", { a, Vector2(1, 2), Vector2(3, 4), Color(1, 0, 0) }, "canvas_item_add_line", { a, Vector2(1, 2), Vector2(3, 4), Color(1, 0, 0), 1.0, false } },
		{ "canvas_item_add_texture_rect", { a, Rect2(0, 0, 8, 8), b, true }, "canvas_item_add_texture_rect", { a, Rect2(0, 0, 8, 8), b, true, white, false } },
		{ "canvas_item_add_texture_rect_region", { a, Rect2(0, 0, 8, 8), b, Rect2(1, 1, 2, 2) }, "canvas_item_add_texture_rect_region", { a, Rect2(0, 0, 8, 8), b, Rect2(1, 1, 2, 2), white, false } },
		// The margins arrive as two vectors, the centre always drawn.
		{ "canvas_item_add_style_box", { a, Rect2(0, 0, 8, 8), Rect2(0, 0, 4, 4), b, margins }, "canvas_item_add_style_box", { a, Rect2(0, 0, 8, 8), Rect2(0, 0, 4, 4), b, Vector2(1.5, 3), Vector2(4.5, 6), true, white } },
		// Truncated towards zero, not floored.
		{ "viewport_set_rect", { a, Rect2(-0.5, 1.9, 100.7, -3.2) }, "viewport_set_rect", { a, Rect2(0, 1, 100, -3) } },
		{ "camera_set_orthogonal", { a, 10.0, 0.1, 100.0 }, "camera_set_orthogonal", { a, 10.0, (float)0.1, 100.0 } },
		{ "mesh_add_surface", { a, VisualServer::PRIMITIVE_TRIANGLES, arrays }, "mesh_add_surface", { a, 4, arrays, Array(), false } },
		{ "mesh_surface_set_material", { a, 0, b }, "mesh_surface_set_material", { a, 0, b, false } },
		{ "particles_set_material", { a, b }, "particles_set_material", { a, b, false } },
		{ "shader_create", {}, "shader_create", { 0 } },
		{ "instance_create", {}, "instance_create", {} },
		// The number is ignored by the server, but scripts must pass it.
		{ "canvas_item_get_opacity", { a, 0.5 }, "canvas_item_get_opacity", { a, 0.5 } },
		{ "free_rid", { a }, "free", { a } },
		{ "get_render_info", { VisualServer::INFO_DRAW_CALLS_IN_FRAME }, "get_render_info", { 5 } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.script);
		// Without this the count of one below would include the calls of earlier rows.
		server->rec.clear();
		script_call(server, row.script, row.args);
		// One script call must make exactly one operation. The check stops the test on failure,
		// because the next lines read the last recorded call and need it to exist.
		ASSERT_EQ(server->rec.calls.size(), 1u);
		EXPECT_EQ(server->rec.last().name, row.operation);
		EXPECT_TRUE(same_values(server->rec.last().args, row.received));
	}

	// Results come back as script values.
	server->rec.clear();
	// Answers are filed under the operation's own name, not the script's: light_get_var is called
	// but light_get_param replies.
	server->rec.answers["light_get_param"] = 2.0;
	EXPECT_TRUE(same_value(script_call(server, "light_get_var", { a, 3 }), 2.0));
	// The rectangle leaves the server in its own integer form and has to reach the script as a
	// Rect2 with the same four numbers.
	server->rec.answers["viewport_get_rect"] = Rect2(1, 2, 3, 4);
	EXPECT_TRUE(same_value(script_call(server, "viewport_get_rect", { a }), Rect2(1, 2, 3, 4)));
	server->rec.answers["instance_get_base_aabb"] = AABB(Vector3(1, 2, 3), Vector3(4, 5, 6));
	EXPECT_TRUE(same_value(script_call(server, "instance_get_base_aabb", { a }), AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))));
	// An enumerator is returned to scripts as a plain integer, here 6 for a triangle fan.
	server->rec.answers["mesh_surface_get_primitive_type"] = 6;
	EXPECT_TRUE(same_value(script_call(server, "mesh_surface_get_primitive_type", { a, 0 }), 6));
	// The top bit is set, which a signed 32-bit integer shows as a negative number. Both sides are
	// cast to int, so the comparison is about the bits and not the sign.
	server->rec.answers["texture_get_flags"] = Variant(0x80000000u);
	EXPECT_EQ((int)script_call(server, "texture_get_flags", { a }), (int)0x80000000u);

	// The names bound to nothing are unknown methods, not another operation.
	server->rec.clear();
	Variant::CallError ce;
	Variant arg = a;
	// The generic call takes an array of pointers to the arguments, so arg has to be a variable
	// that is still alive during the call.
	const Variant *args[1] = { &arg };
	server->call("instance_geometry_get_material_param", args, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	EXPECT_TRUE(server->rec.calls.empty());

	memdelete(server);
}

// The adapter is called directly in C++, without the script layer, with counts on both sides of
// four and with none at all.
TEST(VisualServer, StyleBoxNeedsFourMargins) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	TestRIDs rids;
	RID item = rids.make();
	for (int count : { 0, 3, 5 }) {
		SCOPED_TRACE(count);
		Vector<float> margins;
		// The elements are not filled in. The count is checked before a margin is used, so their
		// values play no part.
		margins.resize(count);
		// Made anew in each pass, so the count below starts from zero for each size.
		ReportCapture reports;
		server->rec.clear();
		server->_canvas_item_add_style_box(item, Rect2(), Rect2(), RID(), margins);
		EXPECT_TRUE(server->rec.calls.empty());
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Condition ' p_margins.size()!=4 ' is true.");
	}
	memdelete(server);
}

// The creation is three operations in a fixed order. Allocation comes before the data because it
// gives the texture the size and format taken from the image.
TEST(VisualServer, TextureFromImage) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	Image image;
	image.create(16, 8, false, Image::FORMAT_RGBA);

	// 5 is mipmaps (1) plus filter (4) without repeat (2). It differs from the default of 7, so
	// finding it in the allocation proves that the argument was passed on.
	RID texture = server->texture_create_from_image(image, 5);
	EXPECT_TRUE(texture.is_valid());
	EXPECT_EQ(server->rec.names(), std::vector<std::string>({ "texture_create", "texture_allocate", "texture_set_data" }));
	EXPECT_TRUE(same_values(server->rec.calls[1].args, { texture, 16, 8, Image::FORMAT_RGBA, 5 }));
	EXPECT_EQ(server->rec.calls[2].args[0], Variant(texture));
	// The image has travelled through a Variant, so its content is compared byte by byte: 16 x 8
	// pixels of four bytes, 512 in all.
	EXPECT_EQ(bytes_of(server->rec.calls[2].args[1]), bytes_of(image));
	EXPECT_TRUE(same_value(server->rec.calls[2].args[2], VisualServer::CUBEMAP_LEFT));

	// An invalid texture is still allocated, then refused before any data.
	server->rec.clear();
	// From here the double hands out an invalid RID instead of a fresh one, which plays the part
	// of a server that failed to create the texture.
	server->rec.answers["texture_create"] = RID();
	ReportCapture reports;
	EXPECT_FALSE(server->texture_create_from_image(image).is_valid());
	EXPECT_EQ(server->rec.names(), std::vector<std::string>({ "texture_create", "texture_allocate" }));
	// The flags were left out in this call, so the last argument of the allocation shows the
	// default, 7.
	EXPECT_TRUE(same_value(server->rec.calls[1].args[4], 7));
	ASSERT_EQ(reports.count(), 1u);
	// The text after "returned:" is the expression given back, so the caller receives the invalid
	// RID itself and can test it.
	EXPECT_EQ(reports.last().error, "Condition ' !texture.is_valid() ' is true. returned: texture");
	memdelete(server);
}

// The pixels are checked twice, since each check covers what the other cannot. The short table
// holds fixed byte values for chosen pixels. The full comparison covers the whole image but builds
// its reference with the same put_pixel call, so a change in how colours are stored would pass
// unnoticed there.
TEST(VisualServer, TestTexture) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	RID texture = server->get_test_texture();
	EXPECT_TRUE(texture.is_valid());
	EXPECT_EQ(server->get_test_texture(), texture); // made once
	// Still three operations after two requests, so the second was answered from the stored RID.
	EXPECT_EQ(server->rec.names(), std::vector<std::string>({ "texture_create", "texture_allocate", "texture_set_data" }));
	EXPECT_TRUE(same_values(server->rec.calls[1].args, { texture, 256, 256, Image::FORMAT_RGB, 7 }));

	Image made = server->rec.calls[2].args[1];
	ASSERT_EQ(made.get_width(), 256);
	ASSERT_EQ(made.get_height(), 256);
	ASSERT_EQ(made.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(made.get_mipmaps(), 0);
	std::vector<uint8_t> bytes = bytes_of(made);
	// Three bytes for each pixel and nothing for mipmaps: 196608 in all. The offsets computed
	// below rely on this.
	ASSERT_EQ(bytes.size(), 256u * 256u * 3u);

	// Components 0 to 255 put as colour values: each is multiplied by 255
	// and cut to its low byte.
	const struct {
		// As 255 is -1 modulo 256, a component v ends up as the byte -v, which is how the later
		// rows are written. For pixel (2, 2), c is 255 - 4 / 2 = 253, and 253 x 255 = 64515 =
		// 0xFC03 is stored as 0x03. The coordinate 2 gives 510 = 0x1FE, stored as 0xFE.
		int x, y;
		uint8_t r, g, b;
	} pixels[] = {
		{ 0, 0, 0x00, 0x01, 0x00 }, // a grid line: (y, c, x) with c = 255
		{ 2, 2, 0x03, 0xFE, 0xFE }, // inside a cell: (c, x, y) with c = 253
		{ 255, 255, 0x00, 0x01, 0x01 }, // c = 0
		{ 33, 40, (uint8_t)-40, (uint8_t) - (255 - 36), (uint8_t)-33 }, // x mod 32 is 1: a line
		{ 34, 40, (uint8_t) - (255 - 37), (uint8_t)-34, (uint8_t)-40 },
		{ 40, 32, (uint8_t)-32, (uint8_t) - (255 - 36), (uint8_t)-40 }, // y mod 32 is 0: a line
	};
	for (const auto &p : pixels) {
		SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y);
		// Rows follow one another from y = 0, with three bytes a pixel: (33, 40) starts at (40 x
		// 256 + 33) x 3 = 30819.
		const uint8_t *px = &bytes[(p.y * 256 + p.x) * 3];
		EXPECT_EQ(px[0], p.r);
		EXPECT_EQ(px[1], p.g);
		EXPECT_EQ(px[2], p.b);
	}

	// The whole image is what putting every pixel as such a colour gives.
	Image reference;
	reference.create(256, 256, false, Image::FORMAT_RGB);
	for (int x = 0; x < 256; x++) {
		for (int y = 0; y < 256; y++) {
			// The division is done in integers before the result becomes a float. At (33, 40) the
			// sum 73 gives 36, so c is 219 and not 218.5.
			float c = 255 - (x + y) / 2;
			// Remainders 0 and 1 belong to the grid, so its lines are two pixels wide and repeat
			// every 32 pixels. Both coordinates must be past them for the colour order used inside
			// a cell.
			if (x % 32 > 1 && y % 32 > 1)
				reference.put_pixel(x, y, Color(c, x, y, 1.0));
			else
				reference.put_pixel(x, y, Color(y, c, x, 1.0));
		}
	}
	EXPECT_EQ(bytes, bytes_of(reference));
	memdelete(server);
}

// The texture is made on first use and kept, like the test texture, but filled with a single
// value.
TEST(VisualServer, WhiteTexture) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	RID texture = server->get_white_texture();
	EXPECT_TRUE(texture.is_valid());
	EXPECT_EQ(server->get_white_texture(), texture);
	EXPECT_EQ(server->rec.names(), std::vector<std::string>({ "texture_create", "texture_allocate", "texture_set_data" }));
	EXPECT_TRUE(same_values(server->rec.calls[1].args, { texture, 4, 4, Image::FORMAT_RGB, 7 }));
	Image white = server->rec.calls[2].args[1];
	EXPECT_EQ(white.get_width(), 4);
	EXPECT_EQ(white.get_height(), 4);
	EXPECT_EQ(white.get_format(), Image::FORMAT_RGB);
	// 4 x 4 pixels of three bytes make 48, all at 255.
	EXPECT_EQ(bytes_of(white), std::vector<uint8_t>(48, 255));
	EXPECT_TRUE(same_value(server->rec.calls[2].args[2], VisualServer::CUBEMAP_LEFT));

	// No check on this road: an invalid texture still gets its data.
	VisualServerDouble *other = memnew(VisualServerDouble);
	// The second server needs an answer set before its first request, because a texture already
	// made would be returned without a new create call.
	other->rec.answers["texture_create"] = RID();
	EXPECT_FALSE(other->get_white_texture().is_valid());
	EXPECT_EQ(other->rec.names(), std::vector<std::string>({ "texture_create", "texture_allocate", "texture_set_data" }));
	// Making the second server took the singleton over, and deleting it leaves none. The first is
	// used through its own pointer throughout, so this does not matter to it.
	memdelete(other);
	memdelete(server);
}

// The arguments are the bands from pole to pole, the segments around the axis and the radius. A
// small sphere of 2 by 4 with radius 2 keeps the corners on the axes, where the expected points
// can be written by hand.
TEST(VisualServer, SphereMesh) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	RID mesh = server->make_sphere_mesh(2, 4, 2.0);
	EXPECT_TRUE(mesh.is_valid());
	EXPECT_EQ(server->rec.names(), std::vector<std::string>({ "mesh_create", "mesh_add_surface" }));
	const RecordedCall &surface = server->rec.calls[1];
	EXPECT_EQ(surface.args[0], Variant(mesh));
	EXPECT_TRUE(same_value(surface.args[1], VisualServer::PRIMITIVE_TRIANGLES));
	EXPECT_TRUE(same_value(surface.args[3], Array()));
	// The mesh is not told to compute normals or tangents of its own: the surface carries its
	// normals.
	EXPECT_TRUE(same_value(surface.args[4], false));

	Array arrays = surface.args[2];
	ASSERT_EQ(arrays.size(), VisualServer::ARRAY_MAX);
	for (int i = 0; i < VisualServer::ARRAY_MAX; i++) {
		// Just the two slots for positions and normals are filled. The rest must be nil, and there
		// is no index array, so the vertices are taken in order, three to a triangle.
		if (i != VisualServer::ARRAY_VERTEX && i != VisualServer::ARRAY_NORMAL) {
			EXPECT_EQ(arrays[i].get_type(), Variant::NIL) << i;
		}
	}
	ASSERT_EQ(arrays[VisualServer::ARRAY_VERTEX].get_type(), Variant::VECTOR3_ARRAY);
	std::vector<Vector3> vertices = elements_of<Vector3>(arrays[VisualServer::ARRAY_VERTEX]);
	std::vector<Vector3> normals = elements_of<Vector3>(arrays[VisualServer::ARRAY_NORMAL]);
	// These sizes guard the fixed offsets used below, such as 24 for the start of the upper band.
	ASSERT_EQ(vertices.size(), 48u); // 2 x 4 quads of two triangles
	ASSERT_EQ(normals.size(), 48u);
	// The bottom pole first; every normal is a unit vector and its vertex
	// lies at the radius along it.
	EXPECT_TRUE(near(normals[0], Vector3(0, -1, 0)));
	EXPECT_TRUE(near(vertices[0], Vector3(0, -2, 0)));
	for (size_t i = 0; i < vertices.size(); i++) {
		EXPECT_NEAR(normals[i].length(), 1.0, 1e-6) << i;
		// The radius is 2, so scaling the unit normal has to give the vertex. This also fixes the
		// centre at the origin.
		EXPECT_TRUE(near(vertices[i], normals[i] * 2.0)) << i;
	}
	// Each quad is the triangles P Q R and R S P: corners 2 and 3 repeat,
	// and so do 0 and 5.
	for (size_t q = 0; q < 48; q += 6) {
		// Compared exactly: a shared corner is expected to be the very same number and not a
		// second calculation that comes close.
		EXPECT_EQ(vertices[q + 2], vertices[q + 3]) << q;
		EXPECT_EQ(vertices[q + 5], vertices[q + 0]) << q;
	}
	// The upper band's first quad runs from longitude 360 down to 270
	// degrees, from the equator up to the top pole.
	EXPECT_TRUE(near(normals[24], Vector3(1, 0, 0)));
	// Corners 1 and 2 both lie on the pole, so the first triangle of the quad has no area. The
	// second, from the pole to corner 28 at 270 degrees and back to corner 24, is the visible one.
	// The offset 24 is one band of four quads with six vertices each.
	EXPECT_TRUE(near(normals[25], Vector3(0, 1, 0)));
	EXPECT_TRUE(near(normals[26], Vector3(0, 1, 0)));
	EXPECT_TRUE(near(normals[28], Vector3(0, 0, -1)));

	// No band or no segment: a surface with empty arrays.
	for (const auto &bands : { std::pair<int, int>(0, 4), std::pair<int, int>(3, 0), std::pair<int, int>(-1, -5) }) {
		// The mesh is still created and given its surface in these cases. The pair -1 and -5
		// matters because its product is 5: a size taken from the product alone would not come out
		// as zero.
		server->rec.clear();
		server->make_sphere_mesh(bands.first, bands.second, 1.0);
		// The array is copied out of the recorded call at once, since the next pass clears the
		// record.
		Array empty = only_call(server->rec, "mesh_add_surface").args[2];
		ASSERT_EQ(empty.size(), VisualServer::ARRAY_MAX);
		// The slots hold empty arrays of the right type and are not left nil, so a reader can
		// treat them as it does filled ones.
		EXPECT_TRUE(same_value(empty[VisualServer::ARRAY_VERTEX], DVector<Vector3>()));
		EXPECT_TRUE(same_value(empty[VisualServer::ARRAY_NORMAL], DVector<Vector3>()));
	}

	// A size no array holds is refused before anything is made.
	server->rec.clear();
	ReportCapture reports;
	// 2^20 bands of 2^20 segments would need 6 x 2^40 vertices, far beyond what a 32-bit size can
	// count.
	EXPECT_FALSE(server->make_sphere_mesh(1 << 20, 1 << 20, 1.0).is_valid());
	// The refusal comes before mesh_create, so there is no half-made mesh for the caller to free.
	EXPECT_TRUE(server->rec.calls.empty());
	EXPECT_EQ(reports.count(), 1u);
	memdelete(server);
}

// Checks the cube in four steps: the order of operations, the geometry, the material and what a
// second call shares with the first.
TEST(VisualServer, TestCube) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	RID mesh = server->make_test_cube();
	EXPECT_TRUE(mesh.is_valid());
	// The texture operations stand in the middle because the test texture is made when the
	// material first asks for it. The material is set last, since surface 0 has to exist by then.
	EXPECT_EQ(server->rec.names(), std::vector<std::string>({ "mesh_create", "mesh_add_surface", "fixed_material_create", "texture_create", "texture_allocate", "texture_set_data", "fixed_material_set_texture", "fixed_material_set_param", "fixed_material_set_param", "fixed_material_set_param", "fixed_material_set_param", "mesh_surface_set_material" }));

	const RecordedCall &surface = only_call(server->rec, "mesh_add_surface");
	EXPECT_TRUE(same_value(surface.args[1], VisualServer::PRIMITIVE_TRIANGLES));
	Array arrays = surface.args[2];
	ASSERT_EQ(arrays.size(), VisualServer::ARRAY_MAX);
	std::vector<Vector3> vertices = elements_of<Vector3>(arrays[VisualServer::ARRAY_VERTEX]);
	std::vector<Vector3> normals = elements_of<Vector3>(arrays[VisualServer::ARRAY_NORMAL]);
	std::vector<float> tangents = elements_of<float>(arrays[VisualServer::ARRAY_TANGENT]);
	// The texture coordinates are stored as three-component vectors, so reading them as Vector2
	// would not fit the stored type.
	ASSERT_EQ(arrays[VisualServer::ARRAY_TEX_UV].get_type(), Variant::VECTOR3_ARRAY); // three components
	std::vector<Vector3> uvs = elements_of<Vector3>(arrays[VisualServer::ARRAY_TEX_UV]);
	std::vector<int> indices = elements_of<int>(arrays[VisualServer::ARRAY_INDEX]);
	for (int absent : { VisualServer::ARRAY_COLOR, VisualServer::ARRAY_TEX_UV2, VisualServer::ARRAY_BONES, VisualServer::ARRAY_WEIGHTS })
		EXPECT_EQ(arrays[absent].get_type(), Variant::NIL) << absent;
	ASSERT_EQ(vertices.size(), 36u);
	ASSERT_EQ(normals.size(), 36u);
	// A tangent takes four floats, its direction and a sign, so that of vertex v begins at v * 4.
	ASSERT_EQ(tangents.size(), 36u * 4u);
	ASSERT_EQ(uvs.size(), 36u);
	// The corners are not shared between triangles, so the index array simply counts from 0 to 35.
	// Sharing would not work across faces anyway, because a corner needs a different normal on
	// each side.
	ASSERT_EQ(indices.size(), 36u);
	for (int i = 0; i < 36; i++)
		EXPECT_EQ(indices[i], i);

	const Vector3 face_normals[6] = { Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(-1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, -1) };
	// All six faces use the same six coordinates in corner order. The third and fourth are equal,
	// as are the first and last, because the two triangles share those corners.
	const Vector3 face_uvs[6] = { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 0) };
	for (int f = 0; f < 6; f++) {
		SCOPED_TRACE(testing::Message() << "face " << f);
		for (int k = 0; k < 6; k++) {
			// Corner 3 of face 2 is vertex 2 * 6 + 3 = 15.
			int v = f * 6 + k;
			EXPECT_EQ(normals[v], face_normals[f]);
			const Vector3 &n = face_normals[f];
			// The tangent is the normal with its components moved round by one place: (1, 0, 0)
			// gives (0, 0, 1) and (0, 1, 0) gives (1, 0, 0). For a normal along an axis the result
			// is at a right angle to it. The fourth value is 1 throughout.
			EXPECT_EQ(tangents[v * 4 + 0], n.y);
			EXPECT_EQ(tangents[v * 4 + 1], n.z);
			EXPECT_EQ(tangents[v * 4 + 2], n.x);
			EXPECT_EQ(tangents[v * 4 + 3], 1.0);
			EXPECT_EQ(uvs[v], face_uvs[k]);
			// Every corner is a cube corner on the face's side.
			EXPECT_EQ(vertices[v].dot(n), 1.0);
			// Together with the dot product above this leaves just the four corners of the face
			// itself.
			EXPECT_EQ(vertices[v].abs(), Vector3(1, 1, 1));
		}
		// Both triangles of every face run clockwise seen from outside, as the
		// engine's faces do.
		for (int t = 0; t < 2; t++) {
			const Vector3 *tri = &vertices[f * 6 + t * 3];
			// The cross product of two edges points against the face normal when the corners run
			// clockwise. For the first triangle of face 0 the edges are (0, 0, -2) and (0, -2,
			// -2), their cross product is (-4, 0, 0), and the dot product with (1, 0, 0) is -4.
			EXPECT_LT((tri[1] - tri[0]).cross(tri[2] - tri[0]).dot(face_normals[f]), 0) << "triangle " << t;
		}
	}
	// Face 0 corner by corner.
	const Vector3 face0[6] = { Vector3(1, 1, 1), Vector3(1, 1, -1), Vector3(1, -1, -1), Vector3(1, -1, -1), Vector3(1, -1, 1), Vector3(1, 1, 1) };
	// The loops above would accept the same corners in another rotation. This pins the exact order
	// for one face, and with it the match between corners and texture coordinates.
	for (int k = 0; k < 6; k++)
		EXPECT_EQ(vertices[k], face0[k]) << k;

	// The material: the test texture for diffuse, then the four parameters
	// in order, given to surface 0 without ownership.
	const RecordedCall &texture = only_call(server->rec, "fixed_material_set_texture");
	// The material's RID is not returned by the cube call, so it is taken from the first operation
	// that was given it.
	RID material = texture.args[0];
	EXPECT_TRUE(material.is_valid());
	// Asking for the test texture here records nothing, as it already exists, so the reference to
	// the recorded call stays valid.
	EXPECT_TRUE(same_values(texture.args, { material, VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE, server->get_test_texture() }));
	std::vector<RecordedCall> params = calls_named(server->rec, "fixed_material_set_param");
	// The four rows below are indexed without a further check, so the count has to be right first.
	ASSERT_EQ(params.size(), 4u);
	EXPECT_TRUE(same_values(params[0].args, { material, VisualServer::FIXED_MATERIAL_PARAM_SPECULAR_EXP, 70 }));
	EXPECT_TRUE(same_values(params[1].args, { material, VisualServer::FIXED_MATERIAL_PARAM_EMISSION, Color(0.2, 0.2, 0.2, 1) }));
	EXPECT_TRUE(same_values(params[2].args, { material, VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 1, 1, 1) }));
	EXPECT_TRUE(same_values(params[3].args, { material, VisualServer::FIXED_MATERIAL_PARAM_SPECULAR, Color(1, 1, 1, 1) }));
	// The false at the end is the ownership flag: the mesh does not take the material over, and
	// whoever made the material has to free it.
	EXPECT_TRUE(same_values(only_call(server->rec, "mesh_surface_set_material").args, { mesh, 0, material, false }));

	// Each call makes a new mesh and a new material; the test texture stays.
	server->rec.clear();
	RID second = server->make_test_cube();
	EXPECT_NE(second, mesh);
	EXPECT_EQ(calls_named(server->rec, "texture_create").size(), 0u);
	// The new material must not be the earlier one, unlike the texture, which is reused without a
	// new create call.
	EXPECT_NE(only_call(server->rec, "fixed_material_set_texture").args[0], Variant(material));
	memdelete(server);
}

// Covers three kinds of input: hand-made faces of different sizes, a face with a bad index, and a
// solid given by its planes.
TEST(VisualServer, SurfaceFromMeshData) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	TestRIDs rids;
	RID mesh = rids.make();

	Geometry::MeshData data;
	// Each position contains its own index, so a wrong pick shows at once. All six lie on one line
	// through the origin, which means that no normal could be worked out from the positions: the
	// normals checked below have to come from the face planes.
	for (int i = 0; i < 6; i++)
		data.vertices.push_back(Vector3(i, i * 10, i * 100));
	Geometry::MeshData::Face pentagon;
	pentagon.plane = Plane(Vector3(0, 0, 1), 2);
	for (int i : { 0, 1, 2, 3, 4 })
		pentagon.indices.push_back(i);
	// It stands between two usable faces, so the test also shows that skipping it does not disturb
	// the one after it.
	Geometry::MeshData::Face line; // too few corners for a triangle
	line.plane = Plane(Vector3(1, 0, 0), 0);
	line.indices.push_back(5);
	line.indices.push_back(4);
	Geometry::MeshData::Face triangle;
	triangle.plane = Plane(Vector3(0, 1, 0), 1);
	for (int i : { 5, 0, 3 })
		triangle.indices.push_back(i);
	data.faces.push_back(pentagon);
	data.faces.push_back(line);
	data.faces.push_back(triangle);

	server->mesh_add_surface_from_mesh_data(mesh, data);
	const RecordedCall &surface = only_call(server->rec, "mesh_add_surface");
	EXPECT_EQ(surface.args[0], Variant(mesh));
	EXPECT_TRUE(same_value(surface.args[1], VisualServer::PRIMITIVE_TRIANGLES));
	EXPECT_TRUE(same_value(surface.args[3], Array()));
	EXPECT_TRUE(same_value(surface.args[4], false));
	Array arrays = surface.args[2];
	ASSERT_EQ(arrays.size(), VisualServer::ARRAY_MAX);
	std::vector<Vector3> vertices = elements_of<Vector3>(arrays[VisualServer::ARRAY_VERTEX]);
	std::vector<Vector3> normals = elements_of<Vector3>(arrays[VisualServer::ARRAY_NORMAL]);
	// A fan from the first corner: three triangles of the pentagon, one of
	// the triangle, none of the line.
	const int expected[] = { 0, 1, 2, 0, 2, 3, 0, 3, 4, 5, 0, 3 };
	// A face with n corners gives n - 2 triangles: three for the pentagon, none for the line and
	// one for the triangle, so 4 x 3 = 12 vertices.
	ASSERT_EQ(vertices.size(), 12u);
	ASSERT_EQ(normals.size(), 12u);
	for (int i = 0; i < 12; i++) {
		EXPECT_EQ(vertices[i], data.vertices[expected[i]]) << i;
		// The first nine vertices belong to the pentagon and the last three to the triangle. Each
		// takes the normal of its own face's plane.
		EXPECT_EQ(normals[i], i < 9 ? Vector3(0, 0, 1) : Vector3(0, 1, 0)) << i;
	}

	// A corner outside the vertex list is reported and read as zero.
	Geometry::MeshData bad;
	bad.vertices.push_back(Vector3(1, 1, 1));
	Geometry::MeshData::Face face;
	face.plane = Plane(Vector3(0, 0, 1), 0);
	// The list holds one vertex, so 0 is in range and 7 is not. Repeating 0 gives the face its
	// three corners with a single bad one among them.
	for (int i : { 0, 0, 7 })
		face.indices.push_back(i);
	bad.faces.push_back(face);
	server->rec.clear();
	ReportCapture reports;
	server->mesh_add_surface_from_mesh_data(mesh, bad);
	// One bad corner, one report. The surface is still added with all three vertices, the bad one
	// at the origin.
	EXPECT_EQ(reports.count(), 1u);
	Array bad_arrays = only_call(server->rec, "mesh_add_surface").args[2];
	std::vector<Vector3> bad_vertices = elements_of<Vector3>(bad_arrays[VisualServer::ARRAY_VERTEX]);
	ASSERT_EQ(bad_vertices.size(), 3u);
	EXPECT_EQ(bad_vertices[2], Vector3());

	// From planes: the convex hull's faces, here a box's six squares.
	server->rec.clear();
	// The vector holds half the box's size along each axis, so the corners lie at plus or minus 1,
	// 2 and 3.
	server->mesh_add_surface_from_planes(mesh, Geometry::build_box_planes(Vector3(1, 2, 3)));
	Array box = only_call(server->rec, "mesh_add_surface").args[2];
	std::vector<Vector3> box_vertices = elements_of<Vector3>(box[VisualServer::ARRAY_VERTEX]);
	// Six squares of two triangles with three vertices each.
	ASSERT_EQ(box_vertices.size(), 36u);
	for (const Vector3 &v : box_vertices)
		EXPECT_EQ(v.abs(), Vector3(1, 2, 3));
	memdelete(server);
}

// The four flags make sixteen combinations. Each gets its own material on first request, which is
// then kept and finally freed with the other internal objects.
TEST(VisualServer, Materials2DByTheirFourFlags) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	// Made beforehand, so that its creation does not appear among the operations recorded for the
	// first material.
	RID white = server->get_white_texture();
	RID by_index[16];
	// Asked in an order of their own; each flag is one bit of the index.
	const int order[16] = { 9, 0, 15, 1, 6, 2, 12, 4, 8, 3, 14, 5, 10, 7, 13, 11 };
	// The order visits each index from 0 to 15 once but not in sequence, so the order of freeing
	// checked later cannot be the order of creation.
	for (int index : order) {
		SCOPED_TRACE(index);
		// Bit 0 is shaded, bit 1 transparent, bit 2 cut_alpha and bit 3 prepass. Index 9 is 1001
		// in binary: shaded with the pre-pass and nothing else.
		bool shaded = index & 1, transparent = index & 2, cut_alpha = index & 4, prepass = index & 8;
		server->rec.clear();
		RID material = server->material_2d_get(shaded, transparent, cut_alpha, prepass);
		ASSERT_TRUE(material.is_valid());
		by_index[index] = material;
		// One entry for each recorded call, at the same position. The first is empty because it
		// stands for fixed_material_create, whose arguments are not checked, and the loop below
		// starts at 1 for that reason. Note that the unshaded flag is the opposite of the shaded
		// argument.
		const std::vector<std::vector<Variant>> expected = {
			{},
			{ material, VisualServer::FIXED_MATERIAL_FLAG_USE_ALPHA, transparent },
			{ material, VisualServer::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, true },
			{ material, VisualServer::FIXED_MATERIAL_FLAG_DISCARD_ALPHA, cut_alpha },
			{ material, VisualServer::MATERIAL_FLAG_UNSHADED, !shaded },
			{ material, VisualServer::MATERIAL_FLAG_DOUBLE_SIDED, true },
			{ material, prepass ? VisualServer::MATERIAL_DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA : VisualServer::MATERIAL_DEPTH_DRAW_OPAQUE_ONLY },
			{ material, VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE, white },
		};
		ASSERT_EQ(server->rec.names(), std::vector<std::string>({ "fixed_material_create", "fixed_material_set_flag", "fixed_material_set_flag", "fixed_material_set_flag", "material_set_flag", "material_set_flag", "material_set_depth_draw_mode", "fixed_material_set_texture" }));
		for (size_t k = 1; k < expected.size(); k++)
			EXPECT_TRUE(same_values(server->rec.calls[k].args, expected[k])) << server->rec.calls[k].name;
	}
	// Cached: the same material for the same flags, nothing new made.
	server->rec.clear();
	for (int index = 0; index < 16; index++) {
		EXPECT_EQ(server->material_2d_get(index & 1, index & 2, index & 4, index & 8), by_index[index]) << index;
		// Each material is compared with all those before it, so the sixteen are shown to be
		// different from one another.
		for (int other = 0; other < index; other++)
			EXPECT_NE(by_index[other], by_index[index]);
	}
	EXPECT_TRUE(server->rec.calls.empty());

	// Freed in index order after the built-in textures and the test material.
	RID texture = server->get_test_texture();
	// The cube is made for the sake of its material, which is one of the internal objects. The
	// mesh is not in the list of freed objects below, so it stays with the caller.
	RID cube = server->make_test_cube();
	(void)cube;
	// The arguments are the mesh, the surface, the material and the ownership flag, so the
	// material is number 2.
	RID test_material = only_call(server->rec, "mesh_surface_set_material").args[2];
	server->rec.clear();
	server->free_internal_rids();
	std::vector<Variant> freed;
	for (const RecordedCall &c : server->rec.calls) {
		EXPECT_EQ(c.name, "free");
		freed.push_back(c.args.at(0));
	}
	// The test texture, the white texture and the test material come first, then the sixteen 2D
	// materials by index: 19 objects in all. The comparison covers both the set and the order.
	std::vector<Variant> expected = { texture, white, test_material };
	for (const RID &rid : by_index)
		expected.push_back(rid);
	EXPECT_TRUE(same_values(freed, expected));
	// The fields keep their values: the freed textures are still answered.
	EXPECT_EQ(server->get_test_texture(), texture);
	memdelete(server);
}

// The same clean-up with nothing made, and then with one built-in texture and one of the sixteen
// materials.
TEST(VisualServer, FreeingInternalObjectsSkipsTheUnmade) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	server->free_internal_rids();
	// Slots that were never filled must not reach free as invalid RIDs.
	EXPECT_TRUE(server->rec.calls.empty());
	RID unshaded = server->material_2d_get(false, false, false, false);
	RID white = server->get_white_texture();
	server->rec.clear();
	server->free_internal_rids();
	EXPECT_EQ(server->rec.names(), std::vector<std::string>({ "free", "free" }));
	// The white texture is freed first although the material was requested before it, as the order
	// goes by kind and not by age. The material is index 0, with all flags off.
	EXPECT_TRUE(same_values({ server->rec.calls[0].args[0], server->rec.calls[1].args[0] }, { white, unshaded }));
	memdelete(server);
}

// Members that the interface implements itself, on top of the operations a server provides.
TEST(VisualServer, ConcreteForwarders) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	TestRIDs rids;
	RID base = rids.make(), scenario = rids.make();
	// A shortcut for three operations. The instance has to be created first because the other two
	// take its RID.
	RID instance = server->instance_create2(base, scenario);
	EXPECT_TRUE(instance.is_valid());
	EXPECT_EQ(server->rec.names(), std::vector<std::string>({ "instance_create", "instance_set_base", "instance_set_scenario" }));
	EXPECT_TRUE(same_values(server->rec.calls[1].args, { instance, base }));
	EXPECT_TRUE(same_values(server->rec.calls[2].args, { instance, scenario }));

	server->rec.clear();
	// The answer is an empty array and the server is not asked, as the empty record below shows.
	EXPECT_TRUE(same_value(server->_shader_get_param_list(base), Array()));
	EXPECT_TRUE(server->rec.calls.empty());

	server->rec.answers["viewport_get_rect"] = Rect2(-3, 4, 640, 480);
	// The position may be negative and must survive the conversion to Rect2, so the example starts
	// at -3.
	EXPECT_EQ(server->_viewport_get_rect(base), Rect2(-3, 4, 640, 480));
	memdelete(server);
}

TEST(VisualServer, MipmapPolicyFromTheSettings) {
	// Each pass below makes its own settings object, so none may exist at the start.
	ASSERT_EQ(Globals::get_singleton(), nullptr);
	const struct {
		// The values are stored as text, so the policy has to be read as a number from a string.
		// 0, 1 and 2 are the valid policies, and a number on either side of that range falls back
		// to 0.
		const char *stored; // null: not set
		int policy;
	} rows[] = {
		{ nullptr, 0 },
		{ "0", 0 },
		{ "1", 1 },
		{ "2", 2 },
		{ "3", 0 },
		{ "-1", 0 },
		{ "2147483647", 0 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.stored ? row.stored : "unset");
		// A fresh object for each row, destroyed at the end of the pass after the server has been
		// deleted, so no stored value leaks into the next row.
		Globals globals;
		if (row.stored)
			globals.set("render/mipmap_policy", row.stored);
		// Made after the setting is stored, so that a new server finds the value in place.
		VisualServerDouble *server = memnew(VisualServerDouble);
		EXPECT_EQ(server->get_mipmap_policy(), row.policy);
		EXPECT_TRUE(globals.has("render/mipmap_policy")); // defined when missing
		memdelete(server);
	}

	// Without settings the default holds; the setter stores unchecked.
	VisualServerDouble *server = memnew(VisualServerDouble);
	// With the last settings object gone there is nothing to read from, and the policy is 0.
	EXPECT_EQ(server->get_mipmap_policy(), VisualServer::MIPMAP_POLICY_ALLOW);
	server->set_mipmap_policy((VisualServer::MipMapPolicy)7);
	// 7 is outside the valid range and is kept all the same. The fallback to 0 applies to the
	// value read from the settings and not to the setter.
	EXPECT_EQ(server->get_mipmap_policy(), 7);
	memdelete(server);
}

namespace {

// The factory is a plain function and cannot carry state, so it leaves its result here for the
// test to compare. The variable does not own the server: the test deletes it.
VisualServer *made_by_factory = nullptr;

VisualServer *make_double() {
	made_by_factory = memnew(VisualServerDouble);
	return made_by_factory;
}

} // namespace

// Goes through the three states of the factory in turn: none installed, installed with no server
// yet, and installed while a server exists.
TEST(VisualServer, FactoryMakesOnlyTheFirstServer) {
	ASSERT_EQ(VisualServer::get_singleton(), nullptr);
	// An earlier factory or server would change the outcome of the calls below, so the test stops
	// at once if either is present.
	ASSERT_EQ(VisualServer::create_func, nullptr);
	ReportCapture reports;
	EXPECT_EQ(VisualServer::create(), nullptr); // no factory: nothing, silently
	EXPECT_TRUE(reports.empty());

	VisualServer::create_func = make_double;
	VisualServer *server = VisualServer::create();
	// The server returned is the one the factory made, passed on unchanged.
	EXPECT_EQ(server, made_by_factory);
	EXPECT_EQ(VisualServer::get_singleton(), server);
	EXPECT_TRUE(reports.empty());

	EXPECT_EQ(VisualServer::create(), nullptr);
	ASSERT_EQ(reports.count(), 1u);
	// The report quotes the returned value as the compiler sees it: NULL is spelled __null in
	// GCC's headers.
	EXPECT_EQ(reports.last().error, "Condition ' singleton ' is true. returned: __null");
	// A second visual server would take the singleton over as soon as it was constructed. The
	// unchanged pointer therefore shows that the factory was not run again.
	EXPECT_EQ(VisualServer::get_singleton(), server);

	// The factory is static and outlives the test. It is cleared so that later code does not
	// create a double by accident, and so that the check at the top holds if the test is repeated.
	VisualServer::create_func = nullptr;
	memdelete(server);
	made_by_factory = nullptr;
}
