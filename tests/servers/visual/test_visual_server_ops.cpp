/* The visual server's operation lists against an oracle of their own: each
 * list's rows in slot order with their argument counts and columns, the
 * class database registering exactly the rows marked for scripts with their
 * defaults, the raster server forwarding its forwarders to the rasterizer and
 * counting the changes the rows say, and the double recording its rows. */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "core/globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/servers/binding_check.h"
#include "tests/servers/recording_rasterizer.h"
#include "tests/support/report_capture.h"
#include "tests/support/visual_server_double.h"

namespace {

/* One operation as it was written before the lists: its argument count, how
 * the raster server implements it (fwd, none, hand or base), whether it counts
 * as a change there, whether the double records it, whether scripts see it
 * under its name (directly or through an adapter) and the defaults they get. */
struct OracleRow {
	// This is the exact C++ method name. It is the key for the lookup in `find_listed`, for the
	// class database, and for matching a recorded call, so a misspelled row fails there and is not
	// skipped quietly.
	const char *name;
	// This counts the full parameter list, with the target RID and any out-pointer included:
	// `texture_set_flags` has 2 and `shader_get_param_list` also has 2. The same number is checked
	// against the list, the script binding and the double's recorded arguments.
	int arguments;
	// "fwd" must reach the rasterizer, and "none" must leave it untouched. "hand" and "base" rows
	// are compared with the list only, because the raster test passes over them.
	const char *raster;
	// This can't be read off the name. `texture_set_size_override` is a setter that does not
	// count, while `portal_create` creates something and does. Take the value from the server's
	// behaviour when adding a row.
	bool counted;
	bool recorded;
	// "adapter" is handled like "bound" by the class database test: the name must be registered
	// with the same argument count. Only "hidden" demands that the lookup finds nothing.
	const char *script; // bound, adapter or hidden
	// These belong to the trailing arguments, in order, so the last entry is the default of the
	// last argument. `{ 0 }` on `shader_create` means one default whose value is zero, while `{}`
	// means there are none.
	std::vector<Variant> defaults;
};

struct OracleKind {
	// The name is more than a label for failure traces. The raster test compares it with "fixed
	// materials" to decide whether a forwarder must show up among the recorded calls, so renaming
	// that kind changes what is checked.
	const char *kind;
	std::vector<OracleRow> rows;
};

// The table is written out by hand and takes nothing from the operation macros. That independence
// is its point: a wrong edit to a list shows up as a mismatch here and is not copied into the
// expectation. A deliberate change to a list therefore needs the same change in this table, at the
// same position.
const std::vector<OracleKind> &oracle() {
	// A function-local static is built on the first call and then shared by the tests. Its
	// Variants, among them the `Array()` default of `mesh_add_surface`, are thus made while a test
	// runs and not during static initialization before main.
	static const std::vector<OracleKind> kinds = {
		{ "textures",
		        {
		                { "texture_create", 0, "fwd", false, true, "bound", {} },
		                { "texture_create_from_image", 2, "base", false, false, "bound", { 7 } },
		                { "texture_allocate", 5, "fwd", false, true, "hidden", {} },
		                { "texture_set_data", 3, "fwd", true, true, "hidden", {} },
		                { "texture_get_data", 2, "fwd", false, true, "hidden", {} },
		                { "texture_set_flags", 2, "fwd", true, true, "bound", {} },
		                { "texture_get_flags", 1, "fwd", false, true, "bound", {} },
		                { "texture_get_format", 1, "fwd", false, true, "hidden", {} },
		                { "texture_get_width", 1, "fwd", false, true, "bound", {} },
		                { "texture_get_height", 1, "fwd", false, true, "bound", {} },
		                { "texture_set_size_override", 3, "fwd", false, true, "hidden", {} },
		                { "texture_can_stream", 1, "none", false, true, "hidden", {} },
		                { "texture_set_reload_hook", 3, "fwd", false, true, "hidden", {} },
		                { "texture_set_path", 2, "fwd", false, true, "hidden", {} },
		                { "texture_get_path", 1, "fwd", false, true, "hidden", {} },
		                { "texture_set_shrink_all_x2_on_set_data", 1, "fwd", false, true, "bound", {} },
		                { "texture_debug_usage", 1, "fwd", false, false, "hidden", {} },
		        } },
		{ "shaders",
		        {
		                { "shader_create", 1, "fwd", false, true, "bound", { 0 } },
		                { "shader_set_mode", 2, "fwd", true, true, "bound", {} },
		                { "shader_get_mode", 1, "fwd", false, true, "hidden", {} },
		                { "shader_set_code", 7, "fwd", true, true, "hidden", {} },
		                { "shader_get_fragment_code", 1, "fwd", false, true, "hidden", {} },
		                { "shader_get_vertex_code", 1, "fwd", false, true, "hidden", {} },
		                { "shader_get_light_code", 1, "fwd", false, true, "hidden", {} },
		                { "shader_get_param_list", 2, "fwd", false, false, "hidden", {} },
		                { "shader_set_default_texture_param", 3, "fwd", false, true, "hidden", {} },
		                { "shader_get_default_texture_param", 2, "fwd", false, true, "hidden", {} },
		        } },
		{ "materials",
		        {
		                { "material_create", 0, "fwd", false, true, "bound", {} },
		                { "material_set_shader", 2, "fwd", true, true, "bound", {} },
		                { "material_get_shader", 1, "fwd", false, true, "bound", {} },
		                { "material_set_param", 3, "fwd", true, true, "bound", {} },
		                { "material_get_param", 2, "fwd", false, true, "bound", {} },
		                { "material_set_flag", 3, "fwd", true, true, "bound", {} },
		                { "material_get_flag", 2, "fwd", false, true, "bound", {} },
		                { "material_set_depth_draw_mode", 2, "fwd", true, true, "hidden", {} },
		                { "material_get_depth_draw_mode", 1, "fwd", false, true, "hidden", {} },
		                { "material_set_blend_mode", 2, "fwd", true, true, "bound", {} },
		                { "material_get_blend_mode", 1, "fwd", false, true, "bound", {} },
		                { "material_set_line_width", 2, "fwd", true, true, "bound", {} },
		                { "material_get_line_width", 1, "fwd", false, true, "bound", {} },
		        } },
		{ "fixed materials",
		        {
		                { "fixed_material_create", 0, "fwd", false, true, "hidden", {} },
		                { "fixed_material_set_flag", 3, "fwd", false, true, "hidden", {} },
		                { "fixed_material_get_flag", 2, "fwd", false, true, "hidden", {} },
		                { "fixed_material_set_param", 3, "hand", true, true, "hidden", {} },
		                { "fixed_material_get_param", 2, "hand", false, true, "hidden", {} },
		                { "fixed_material_set_texture", 3, "fwd", true, true, "hidden", {} },
		                { "fixed_material_get_texture", 2, "fwd", false, true, "hidden", {} },
		                { "fixed_material_set_light_shader", 2, "fwd", true, true, "hidden", {} },
		                { "fixed_material_get_light_shader", 1, "fwd", false, true, "hidden", {} },
		                { "fixed_material_set_texcoord_mode", 3, "fwd", true, true, "hidden", {} },
		                { "fixed_material_get_texcoord_mode", 2, "fwd", false, true, "hidden", {} },
		                { "fixed_material_set_uv_transform", 2, "fwd", true, true, "hidden", {} },
		                { "fixed_material_get_uv_transform", 1, "fwd", false, true, "hidden", {} },
		                { "fixed_material_set_point_size", 2, "fwd", true, true, "hidden", {} },
		                { "fixed_material_get_point_size", 1, "fwd", false, true, "hidden", {} },
		        } },
		{ "meshes",
		        {
		                { "mesh_create", 0, "fwd", false, true, "bound", {} },
		                { "mesh_add_surface", 5, "hand", true, true, "bound", { Array(), false } },
		                { "mesh_get_surface_arrays", 2, "fwd", false, true, "hidden", {} },
		                { "mesh_get_surface_morph_arrays", 2, "fwd", false, true, "hidden", {} },
		                { "mesh_add_custom_surface", 2, "none", false, true, "hidden", {} },
		                { "mesh_set_morph_target_count", 2, "hand", false, true, "hidden", {} },
		                { "mesh_get_morph_target_count", 1, "fwd", false, true, "hidden", {} },
		                { "mesh_set_morph_target_mode", 2, "fwd", false, true, "hidden", {} },
		                { "mesh_get_morph_target_mode", 1, "fwd", false, true, "hidden", {} },
		                { "mesh_surface_set_material", 4, "fwd", true, true, "bound", { false } },
		                { "mesh_surface_get_material", 2, "fwd", false, true, "bound", {} },
		                { "mesh_surface_get_array_len", 2, "fwd", false, true, "bound", {} },
		                { "mesh_surface_get_array_index_len", 2, "fwd", false, true, "bound", {} },
		                { "mesh_surface_get_format", 2, "fwd", false, true, "bound", {} },
		                { "mesh_surface_get_primitive_type", 2, "fwd", false, true, "bound", {} },
		                { "mesh_remove_surface", 2, "hand", false, true, "bound", {} },
		                { "mesh_get_surface_count", 1, "fwd", false, true, "bound", {} },
		                { "mesh_set_custom_aabb", 2, "hand", true, true, "hidden", {} },
		                { "mesh_get_custom_aabb", 1, "fwd", false, true, "hidden", {} },
		                { "mesh_clear", 1, "hand", false, true, "hidden", {} },
		        } },
		{ "multimeshes",
		        {
		                { "multimesh_create", 0, "fwd", false, true, "bound", {} },
		                { "multimesh_set_instance_count", 2, "fwd", true, true, "hidden", {} },
		                { "multimesh_get_instance_count", 1, "fwd", false, true, "hidden", {} },
		                { "multimesh_set_mesh", 2, "fwd", true, true, "bound", {} },
		                { "multimesh_set_aabb", 2, "hand", true, true, "bound", {} },
		                { "multimesh_instance_set_transform", 3, "fwd", true, true, "bound", {} },
		                { "multimesh_instance_set_color", 3, "fwd", true, true, "bound", {} },
		                { "multimesh_get_mesh", 1, "fwd", false, true, "bound", {} },
		                { "multimesh_get_aabb", 2, "hand", false, true, "bound", {} },
		                { "multimesh_instance_get_transform", 2, "fwd", false, true, "bound", {} },
		                { "multimesh_instance_get_color", 2, "fwd", false, true, "bound", {} },
		                { "multimesh_set_visible_instances", 2, "fwd", false, true, "hidden", {} },
		                { "multimesh_get_visible_instances", 1, "fwd", false, true, "hidden", {} },
		        } },
		{ "immediates",
		        {
		                { "immediate_create", 0, "fwd", false, true, "hidden", {} },
		                { "immediate_begin", 3, "fwd", false, true, "hidden", {} },
		                { "immediate_vertex", 2, "fwd", false, true, "hidden", {} },
		                { "immediate_normal", 2, "fwd", false, true, "hidden", {} },
		                { "immediate_tangent", 2, "fwd", false, true, "hidden", {} },
		                { "immediate_color", 2, "fwd", false, true, "hidden", {} },
		                { "immediate_uv", 2, "fwd", false, true, "hidden", {} },
		                { "immediate_uv2", 2, "fwd", false, true, "hidden", {} },
		                { "immediate_end", 1, "hand", true, true, "hidden", {} },
		                { "immediate_clear", 1, "hand", true, true, "hidden", {} },
		                { "immediate_set_material", 2, "fwd", false, true, "hidden", {} },
		                { "immediate_get_material", 1, "fwd", false, true, "hidden", {} },
		        } },
		{ "particles",
		        {
		                { "particles_create", 0, "fwd", false, true, "bound", {} },
		                { "particles_set_amount", 2, "fwd", true, true, "bound", {} },
		                { "particles_get_amount", 1, "fwd", false, true, "bound", {} },
		                { "particles_set_emitting", 2, "fwd", true, true, "bound", {} },
		                { "particles_is_emitting", 1, "fwd", false, true, "bound", {} },
		                { "particles_set_visibility_aabb", 2, "fwd", true, true, "bound", {} },
		                { "particles_get_visibility_aabb", 1, "fwd", false, true, "bound", {} },
		                { "particles_set_emission_half_extents", 2, "fwd", true, true, "hidden", {} },
		                { "particles_get_emission_half_extents", 1, "fwd", false, true, "hidden", {} },
		                { "particles_set_emission_base_velocity", 2, "fwd", true, true, "hidden", {} },
		                { "particles_get_emission_base_velocity", 1, "fwd", false, true, "hidden", {} },
		                { "particles_set_emission_points", 2, "fwd", true, true, "hidden", {} },
		                { "particles_get_emission_points", 1, "fwd", false, true, "hidden", {} },
		                { "particles_set_gravity_normal", 2, "fwd", true, true, "hidden", {} },
		                { "particles_get_gravity_normal", 1, "fwd", false, true, "hidden", {} },
		                { "particles_set_variable", 3, "fwd", true, true, "bound", {} },
		                { "particles_get_variable", 2, "fwd", false, true, "bound", {} },
		                { "particles_set_randomness", 3, "fwd", true, true, "bound", {} },
		                { "particles_get_randomness", 2, "fwd", false, true, "bound", {} },
		                { "particles_set_color_phases", 2, "fwd", true, true, "bound", {} },
		                { "particles_get_color_phases", 1, "fwd", false, true, "bound", {} },
		                { "particles_set_color_phase_pos", 3, "fwd", true, true, "bound", {} },
		                { "particles_get_color_phase_pos", 2, "fwd", false, true, "bound", {} },
		                { "particles_set_color_phase_color", 3, "fwd", true, true, "bound", {} },
		                { "particles_get_color_phase_color", 2, "fwd", false, true, "bound", {} },
		                { "particles_set_attractors", 2, "fwd", true, true, "bound", {} },
		                { "particles_get_attractors", 1, "fwd", false, true, "bound", {} },
		                { "particles_set_attractor_pos", 3, "fwd", true, true, "bound", {} },
		                { "particles_get_attractor_pos", 2, "fwd", false, true, "bound", {} },
		                { "particles_set_attractor_strength", 3, "fwd", true, true, "bound", {} },
		                { "particles_get_attractor_strength", 2, "fwd", false, true, "bound", {} },
		                { "particles_set_material", 3, "fwd", true, true, "bound", { false } },
		                { "particles_get_material", 1, "fwd", false, true, "hidden", {} },
		                { "particles_set_height_from_velocity", 2, "fwd", true, true, "bound", {} },
		                { "particles_has_height_from_velocity", 1, "fwd", false, true, "bound", {} },
		                { "particles_set_use_local_coordinates", 2, "fwd", false, true, "hidden", {} },
		                { "particles_is_using_local_coordinates", 1, "fwd", false, true, "hidden", {} },
		        } },
		{ "lights",
		        {
		                { "light_create", 1, "fwd", false, true, "bound", {} },
		                { "light_get_type", 1, "fwd", false, true, "bound", {} },
		                { "light_set_color", 3, "fwd", true, true, "bound", {} },
		                { "light_get_color", 2, "fwd", false, true, "bound", {} },
		                { "light_set_shadow", 2, "fwd", true, true, "bound", {} },
		                { "light_has_shadow", 1, "fwd", false, true, "bound", {} },
		                { "light_set_volumetric", 2, "fwd", true, true, "bound", {} },
		                { "light_is_volumetric", 1, "fwd", false, true, "bound", {} },
		                { "light_set_projector", 2, "fwd", true, true, "bound", {} },
		                { "light_get_projector", 1, "fwd", false, true, "bound", {} },
		                { "light_set_param", 3, "hand", true, true, "hidden", {} },
		                { "light_get_param", 2, "hand", false, true, "hidden", {} },
		                { "light_set_operator", 2, "fwd", true, true, "hidden", {} },
		                { "light_get_operator", 1, "fwd", false, true, "hidden", {} },
		                { "light_omni_set_shadow_mode", 2, "fwd", true, true, "hidden", {} },
		                { "light_omni_get_shadow_mode", 1, "fwd", false, true, "hidden", {} },
		                { "light_directional_set_shadow_mode", 2, "fwd", true, true, "hidden", {} },
		                { "light_directional_get_shadow_mode", 1, "fwd", false, true, "hidden", {} },
		                { "light_directional_set_shadow_param", 3, "fwd", true, true, "hidden", {} },
		                { "light_directional_get_shadow_param", 2, "fwd", false, true, "hidden", {} },
		        } },
		{ "skeletons",
		        {
		                { "skeleton_create", 0, "fwd", false, true, "bound", {} },
		                { "skeleton_resize", 2, "fwd", true, true, "bound", {} },
		                { "skeleton_get_bone_count", 1, "fwd", false, true, "bound", {} },
		                { "skeleton_bone_set_transform", 3, "hand", true, true, "bound", {} },
		                { "skeleton_bone_get_transform", 2, "fwd", false, true, "bound", {} },
		        } },
		{ "rooms",
		        {
		                { "room_create", 0, "hand", false, true, "bound", {} },
		                { "room_set_bounds", 2, "hand", true, true, "bound", {} },
		                { "room_get_bounds", 1, "hand", false, true, "bound", {} },
		        } },
		{ "portals",
		        {
		                { "portal_create", 0, "hand", true, true, "bound", {} },
		                { "portal_set_shape", 2, "hand", true, true, "bound", {} },
		                { "portal_get_shape", 1, "hand", false, true, "bound", {} },
		                { "portal_set_enabled", 2, "hand", true, true, "bound", {} },
		                { "portal_is_enabled", 1, "hand", false, true, "bound", {} },
		                { "portal_set_disable_distance", 2, "hand", true, true, "bound", {} },
		                { "portal_get_disable_distance", 1, "hand", false, true, "bound", {} },
		                { "portal_set_disabled_color", 2, "hand", true, true, "bound", {} },
		                { "portal_get_disabled_color", 1, "hand", false, true, "bound", {} },
		                { "portal_set_connect_range", 2, "hand", true, true, "hidden", {} },
		                { "portal_get_connect_range", 1, "hand", false, true, "hidden", {} },
		        } },
		{ "baked lights",
		        {
		                { "baked_light_create", 0, "hand", false, true, "hidden", {} },
		                { "baked_light_set_mode", 2, "hand", true, true, "hidden", {} },
		                { "baked_light_get_mode", 1, "hand", false, true, "hidden", {} },
		                { "baked_light_set_octree", 2, "hand", true, true, "hidden", {} },
		                { "baked_light_get_octree", 1, "hand", false, true, "hidden", {} },
		                { "baked_light_set_light", 2, "hand", true, true, "hidden", {} },
		                { "baked_light_get_light", 1, "hand", false, true, "hidden", {} },
		                { "baked_light_set_sampler_octree", 2, "hand", false, true, "hidden", {} },
		                { "baked_light_get_sampler_octree", 1, "hand", false, true, "hidden", {} },
		                { "baked_light_set_lightmap_multiplier", 2, "hand", true, true, "hidden", {} },
		                { "baked_light_get_lightmap_multiplier", 1, "hand", false, true, "hidden", {} },
		                { "baked_light_add_lightmap", 3, "hand", true, true, "hidden", {} },
		                { "baked_light_clear_lightmaps", 1, "hand", true, true, "hidden", {} },
		                { "baked_light_set_realtime_color_enabled", 2, "hand", true, true, "hidden", {} },
		                { "baked_light_get_realtime_color_enabled", 1, "hand", false, true, "hidden", {} },
		                { "baked_light_set_realtime_color", 2, "hand", true, true, "hidden", {} },
		                { "baked_light_get_realtime_color", 1, "hand", false, true, "hidden", {} },
		                { "baked_light_set_realtime_energy", 2, "hand", true, true, "hidden", {} },
		                { "baked_light_get_realtime_energy", 1, "hand", false, true, "hidden", {} },
		        } },
		{ "baked light samplers",
		        {
		                { "baked_light_sampler_create", 0, "hand", false, true, "hidden", {} },
		                { "baked_light_sampler_set_param", 3, "hand", true, true, "hidden", {} },
		                { "baked_light_sampler_get_param", 2, "hand", false, true, "hidden", {} },
		                { "baked_light_sampler_set_resolution", 2, "hand", true, true, "hidden", {} },
		                { "baked_light_sampler_get_resolution", 1, "hand", false, true, "hidden", {} },
		        } },
		{ "cameras",
		        {
		                { "camera_create", 0, "hand", false, true, "bound", {} },
		                { "camera_set_perspective", 4, "hand", true, true, "bound", {} },
		                { "camera_set_orthogonal", 4, "hand", true, true, "adapter", {} },
		                { "camera_set_transform", 2, "hand", true, true, "bound", {} },
		                { "camera_set_visible_layers", 2, "hand", true, true, "hidden", {} },
		                { "camera_get_visible_layers", 1, "hand", false, true, "hidden", {} },
		                { "camera_set_environment", 2, "hand", false, true, "hidden", {} },
		                { "camera_get_environment", 1, "hand", false, true, "hidden", {} },
		                { "camera_set_use_vertical_aspect", 2, "hand", false, true, "hidden", {} },
		                { "camera_is_using_vertical_aspect", 2, "hand", false, true, "hidden", {} },
		        } },
		{ "environments",
		        {
		                { "environment_create", 0, "fwd", false, true, "hidden", {} },
		                { "environment_set_background", 2, "fwd", false, true, "hidden", {} },
		                { "environment_get_background", 1, "fwd", false, true, "hidden", {} },
		                { "environment_set_background_param", 3, "fwd", false, true, "hidden", {} },
		                { "environment_get_background_param", 2, "fwd", false, true, "hidden", {} },
		                { "environment_set_enable_fx", 3, "fwd", false, true, "hidden", {} },
		                { "environment_is_fx_enabled", 2, "fwd", false, true, "hidden", {} },
		                { "environment_fx_set_param", 3, "fwd", false, true, "hidden", {} },
		                { "environment_fx_get_param", 2, "fwd", false, true, "hidden", {} },
		        } },
		{ "scenarios",
		        {
		                { "scenario_create", 0, "hand", false, true, "bound", {} },
		                { "scenario_set_debug", 2, "hand", true, true, "bound", {} },
		                { "scenario_set_environment", 2, "hand", true, true, "hidden", {} },
		                { "scenario_get_environment", 2, "hand", false, true, "hidden", {} },
		                { "scenario_set_fallback_environment", 2, "hand", true, true, "hidden", {} },
		        } },
	};
	return kinds;
}

/* A default value of each argument type; an out-parameter gets a list of its own. */
template <class T>
struct DefaultArgument {
	// `T()` value-initializes, so numbers and enums become zero, bools false, and class types such
	// as RID come from their default constructor. An argument type without a default constructor
	// would not compile here.
	static T make() { return T(); }
};
// Without this specialization a pointer parameter would get `T()`, a null pointer, and an
// operation that fills a list through it would have nowhere to write.
template <class T>
struct DefaultArgument<T *> {
	static T *make() {
		// The object is static because its address is handed out and must stay valid after `make`
		// returns. There is one object per pointed-to type, so two out-parameters of the same type
		// in a single call would receive the same address.
		static T value;
		// The reset drops whatever an earlier operation wrote into the shared object, so each call
		// starts from an empty value whatever order the rows run in.
		value = T();
		return &value;
	}
};

// The parameter types are deduced from the member pointer, and the pack expansion makes one value
// for each, so a row needs no call code of its own. `decay_t` strips references and const first: a
// `const RID &` parameter selects `DefaultArgument<RID>`, whose temporary lives until the call has
// finished. The operation's result is dropped.
template <class C, class R, class... A>
void call_with_defaults(C *p_object, R (C::*p_method)(A...)) {
	(p_object->*p_method)(DefaultArgument<std::decay_t<A>>::make()...);
}
// A pointer to a const member function is a different type from a pointer to a non-const one, so
// the template above can't match it. This twin covers the operations declared const.
template <class C, class R, class... A>
void call_with_defaults(C *p_object, R (C::*p_method)(A...) const) {
	(p_object->*p_method)(DefaultArgument<std::decay_t<A>>::make()...);
}

/* A row as a list holds it, with a call of its operation on any server. */
struct ListedRow {
	std::string name;
	int arguments;
	// These are the macro's columns as raw text, compared with the oracle as strings. `change`
	// reads "counted" or "kept", and `double_side` reads "rec" or "own". `defaults` is the
	// unparsed default list, used only to tell an empty list from a filled one.
	std::string raster, change, double_side, script, defaults;
	// A plain function pointer is enough because the lambda stored here captures nothing. It takes
	// the base class, so the same row can drive both the raster server and the double.
	void (*call)(VisualServer *);
};

// The input is the stringized, parenthesized argument list. "()" holds nothing but brackets and
// gives 0, while "(p_a, p_b)" has one comma and gives 2. Every comma counts, nested ones too, so
// the result is exact only for plain names. For the defaults column the tests rely only on whether
// it is zero.
int count_arguments(const std::string &p_args) {
	// The empty list has to be caught first, since the comma rule below would report one argument
	// for it.
	if (p_args.find_first_not_of("() ") == std::string::npos)
		return 0;
	int commas = 0;
	// The comparison yields 0 or 1, so the sum is the number of commas.
	for (char c : p_args)
		commas += c == ',';
	return commas + 1;
}

// One operation becomes one `ListedRow` initializer, and the trailing comma lets a whole list
// expand into the elements of a vector. The `#` operator keeps each column's spelling without
// expanding it, so renaming a marker in a list breaks the string comparisons.
// `&VisualServer::m_name` must name a single method: if it were overloaded, the template could not
// deduce which one is meant. The result, parameter and qualifier columns are accepted but unused,
// because the member pointer already carries those types.
#define LISTED_ROW(m_result, m_name, m_params, m_args, m_qualifier, m_raster, m_change, m_double, m_script, m_defaults) \
	{ #m_name, count_arguments(#m_args), #m_raster, #m_change, #m_double, #m_script, #m_defaults, [](VisualServer *p_server) { call_with_defaults(p_server, &VisualServer::m_name); } },

// The lists must stand in the same order as the kinds in `oracle()`, since the first test pairs
// them by index alone. A new list needs an entry at the same place in both. The pointers that
// `find_listed` gives out stay valid because this static vector is never changed after it is
// built.
const std::vector<std::vector<ListedRow>> &listed() {
	static const std::vector<std::vector<ListedRow>> kinds = {
		{ VISUAL_SERVER_TEXTURE_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_SHADER_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_MATERIAL_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_FIXED_MATERIAL_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_MESH_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_MULTIMESH_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_IMMEDIATE_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_PARTICLES_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_LIGHT_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_SKELETON_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_ROOM_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_PORTAL_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_BAKED_LIGHT_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_BAKED_LIGHT_SAMPLER_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_CAMERA_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_ENVIRONMENT_OPS(LISTED_ROW) },
		{ VISUAL_SERVER_SCENARIO_OPS(LISTED_ROW) },
	};
	return kinds;
}

/* The listed row of that name. */
const ListedRow *find_listed(const char *p_name) {
	for (const std::vector<ListedRow> &kind : listed()) {
		for (const ListedRow &row : kind) {
			if (row.name == p_name)
				return &row;
		}
	}
	return nullptr;
}

} // namespace

// Rows are compared by position, so two swapped operations fail even when both are present and
// correct. This test also covers the "hand" and "base" markers, which the behavioural tests below
// do not exercise.
TEST(VisualServerOps, EveryListHoldsTheOracleRowsInSlotOrder) {
	// This must stop the test on a mismatch, because the loop indexes `listed()` with positions
	// taken from `oracle()`.
	ASSERT_EQ(listed().size(), oracle().size());
	for (size_t k = 0; k < oracle().size(); k++) {
		const OracleKind &kind = oracle()[k];
		const std::vector<ListedRow> &rows = listed()[k];
		SCOPED_TRACE(kind.kind);
		// Equal sizes make `kind.rows[i]` valid for each `i` below. A missing or extra row ends
		// the test here, under the name of its kind, before the shifted rows after it can produce
		// a long run of misleading mismatches.
		ASSERT_EQ(rows.size(), kind.rows.size());
		for (size_t i = 0; i < rows.size(); i++) {
			const OracleRow &expected = kind.rows[i];
			const ListedRow &row = rows[i];
			SCOPED_TRACE(expected.name);
			// From here the checks are expectations, not assertions, so one run reports each
			// column that differs in a row and then goes on to the next row.
			EXPECT_EQ(row.name, expected.name);
			EXPECT_EQ(row.arguments, expected.arguments);
			EXPECT_EQ(row.raster, expected.raster);
			EXPECT_EQ(row.change, expected.counted ? "counted" : "kept");
			EXPECT_EQ(row.double_side, expected.recorded ? "rec" : "own");
			EXPECT_EQ(row.script, expected.script);
			// Defaults only where scripts get them.
			EXPECT_TRUE(row.script != "hidden" || count_arguments(row.defaults) == 0);
		}
	}
}

TEST(VisualServerOps, TheClassDatabaseBindsTheBoundRowsWithTheirDefaults) {
	// No operation is called on this instance. It is created because `memnew` runs the engine's
	// object initialization, which is where a class registers its methods, and the lookups below
	// need that to have happened.
	VisualServerDouble *server = memnew(VisualServerDouble);
	for (const OracleKind &kind : oracle()) {
		for (const OracleRow &row : kind.rows) {
			SCOPED_TRACE(row.name);
			MethodBind *mb = ObjectTypeDB::get_method("VisualServer", row.name);
			// The conversion to `std::string` makes this a comparison of text. Comparing the
			// `const char *` with the literal directly would compare addresses.
			if (std::string(row.script) == "hidden") {
				// Absence is tested as strictly as presence: an operation that becomes visible to
				// scripts without a change to its oracle row fails here.
				EXPECT_EQ(mb, nullptr);
				continue;
			}
			// This has to be an assertion, because the checks after it dereference the pointer.
			ASSERT_NE(mb, nullptr);
			EXPECT_EQ(mb->get_argument_count(), row.arguments);
			// The counts must agree before the loop, which takes its number of steps from the
			// oracle and asks the binding for each of those defaults.
			ASSERT_EQ(mb->get_default_argument_count(), (int)row.defaults.size());
			for (size_t d = 0; d < row.defaults.size(); d++) {
				// Defaults fill the end of the argument list, so the index is shifted by the
				// number of arguments without one. `mesh_add_surface` has 5 arguments and 2
				// defaults: d = 0 gives 5 - 2 + 0 = 3 for the array, and d = 1 gives 4 for the
				// bool. For `texture_create_from_image` it is 2 - 1 + 0 = 1, the flags after the
				// image.
				int arg = row.arguments - (int)row.defaults.size() + (int)d;
				EXPECT_TRUE(same_value(mb->get_default_argument(arg), row.defaults[d])) << "default of argument " << arg;
			}
		}
	}
	memdelete(server);
}

TEST(VisualServerOps, TheRasterServerForwardsAndCountsAsItsRowsSay) {
	// The test never refers to this object again. It is constructed first so that the engine's
	// global settings exist while the server is built and initialized, and as a local it outlives
	// the server, which is deleted at the end of the body.
	Globals globals;
	RecordingRasterizer rasterizer;
	VisualServerRaster *server = memnew(VisualServerRaster(&rasterizer));
	server->init();
	int forwarders = 0;
	for (const OracleKind &kind : oracle()) {
		for (const OracleRow &row : kind.rows) {
			std::string raster = row.raster;
			// Of the four markers, only these two describe behaviour that one generic call with
			// default arguments can check.
			if (raster != "fwd" && raster != "none")
				continue; // written by hand, with checks of their own
			SCOPED_TRACE(row.name);
			const ListedRow *listed_row = find_listed(row.name);
			ASSERT_NE(listed_row, nullptr);
			// Drawing clears the pending change left by `init` or by the previous row. Without it,
			// one counted row would make the rows after it look counted as well.
			server->draw();
			// This confirms the starting point: a change seen after the call below can then only
			// come from that call.
			ASSERT_FALSE(server->has_changed());
			// The log is emptied after the draw and not before it, so that calls made while
			// drawing can't be mistaken for the row's own.
			rasterizer.rec.calls.clear();
			{
				// The inner block ends the capture right after the one call, so reports from the
				// checks that follow are not swallowed.
				ReportCapture quiet; // the base's fixed materials report the unknown one
				listed_row->call(server);
			}
			// Only whether a change is pending is compared, not how many were counted. The check
			// runs for "none" rows too, ahead of their early exit.
			EXPECT_EQ(server->has_changed(), row.counted);
			if (raster == "none") {
				// A "none" row, such as `texture_can_stream`, must answer without passing anything
				// on, so the whole log has to be empty and not merely free of its own name.
				EXPECT_TRUE(rasterizer.rec.calls.empty());
				continue;
			}
			forwarders++;
			// The row passes if its name appears anywhere in the log, so a forwarder may cause
			// other rasterizer calls as well. The arguments passed on are not compared here.
			bool reached = false;
			for (const RecordedCall &call : rasterizer.rec.calls)
				reached = reached || call.name == row.name;
			// The rasterizer's base keeps the fixed materials without recording them.
			if (std::string(kind.kind) != "fixed materials") {
				EXPECT_TRUE(reached);
			}
		}
	}
	// This guards against a test that passes because it checked nothing, for instance after the
	// marker's spelling changes and each row is skipped. The oracle holds 154 "fwd" rows, so the
	// bound leaves room for some to be removed. Fixed-material forwarders are included in the
	// count although their calls are not looked for.
	EXPECT_GT(forwarders, 100);
	{
		ReportCapture quiet; // the recording rasterizer claims RIDs it never made
		server->finish();
	}
	// The server is deleted while `rasterizer` and `globals` are still in scope, since it was
	// built on a pointer to the first.
	memdelete(server);
}

TEST(VisualServerOps, TheDoubleRecordsItsRowsWithTheirArguments) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	for (const OracleKind &kind : oracle()) {
		for (const OracleRow &row : kind.rows) {
			// The rows left out are those the double implements itself, marked "own" in the lists,
			// such as `shader_get_param_list`. They would leave no record to check.
			if (!row.recorded)
				continue;
			SCOPED_TRACE(row.name);
			const ListedRow *listed_row = find_listed(row.name);
			ASSERT_NE(listed_row, nullptr);
			// Clearing before each row is what makes the exact count of one below meaningful.
			server->rec.calls.clear();
			{
				ReportCapture quiet; // an answer of nothing read as a room's bounds reports
				listed_row->call(server);
			}
			// Exactly one record is required: none would mean the double missed the operation, and
			// two that it recorded a further call along the way. Being an assertion, it also
			// ensures that `last()` has an entry to return.
			ASSERT_EQ(server->rec.calls.size(), 1u);
			EXPECT_EQ(server->rec.last().name, row.name);
			EXPECT_EQ((int)server->rec.last().args.size(), row.arguments);
		}
	}
	// A creating row hands out a fresh RID, another answers what is stored.
	EXPECT_TRUE(server->texture_create().is_valid());
	// Nothing has been stored for this getter, so it has to fall back to an empty RID and not hand
	// out a fresh one as a creating row does.
	EXPECT_FALSE(server->material_get_shader(RID()).is_valid());
	// Answers are keyed by operation name and apply whatever the arguments are, so a null RID is
	// enough to read one back. The getter must also turn the stored value back into its own enum
	// type.
	server->rec.answers["shader_get_mode"] = VisualServer::SHADER_POST_PROCESS;
	EXPECT_EQ(server->shader_get_mode(RID()), VisualServer::SHADER_POST_PROCESS);
	memdelete(server);
}
