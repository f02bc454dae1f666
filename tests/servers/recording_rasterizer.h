/* A recording rasterizer, for testing the visual server through the calls it
 * makes on its back end: every operation, the base's hooks included, appends
 * its name and arguments to `rec` (CallRecord) and answers with the value
 * stored under its name; a creating operation without a stored answer hands
 * out a fresh valid RID. Pointer arguments are logged as their address
 * (`ptr`), a camera matrix as its sixteen values column by column, a
 * viewport rectangle as a Rect2, style-box margins as their four values. */
#ifndef RECORDING_RASTERIZER_H
#define RECORDING_RASTERIZER_H

#include <cstdio>
#include <map>

#include "servers/visual/rasterizer.h"
#include "tests/support/call_record.h"

// Nothing is drawn and no resource state is kept. A setter only logs, so a getter does not give
// back what a setter wrote: after material_set_line_width(m, 3), material_get_line_width still
// answers with what the test stored under that getter's name. Three routes lead into the log:
// rec.create for operations that hand out a new RID, rec.record for the other non-const ones, and
// mut().record for the const ones.
class RecordingRasterizer : public Rasterizer {
	// The base declares many operations const, yet logging them changes rec. Casting the const
	// away is well defined only while the recorder object itself was not created const, so a test
	// must not declare one as a const object.
	CallRecord &mut() const { return const_cast<CallRecord &>(rec); }

public:
	// Public so that a test can store answers before the calls and read the log after them. All
	// operations share this one record, which is what lets a test compare the order of calls
	// across different kinds of resource.
	CallRecord rec;

	// Logs which object was passed, not what it held. The text of %p depends on the C library, so
	// an expected value is best built with this same function instead of written by hand. The
	// buffer has ample room: a 64-bit address in the common 0x form takes 18 characters and the
	// terminator.
	static Variant ptr(const void *p_pointer) {
		char text[32];
		std::snprintf(text, sizeof(text), "%p", p_pointer);
		return String(text);
	}
	// Variant has no camera matrix type, so the values are copied into a real array. The outer
	// loop walks the columns, so matrix[c][r] lands at index 4 * c + r; for example matrix[3][2]
	// is element 14. Because it is a copy, later changes to the caller's matrix do not reach the
	// log.
	static Variant of(const CameraMatrix &p_matrix) {
		Vector<real_t> values;
		for (int c = 0; c < 4; c++)
			for (int r = 0; r < 4; r++)
				values.push_back(p_matrix.matrix[c][r]);
		return values;
	}
	// The four fields are copied into a type that Variant can hold, with position first and size
	// second. An expected entry has to be a Rect2 too, not four separate numbers.
	static Variant of(const VisualServer::ViewportRect &p_rect) {
		return Rect2(p_rect.x, p_rect.y, p_rect.width, p_rect.height);
	}
	// A non-null pointer must lead to at least four floats, since nothing here can check the
	// length. The values keep the order of the caller's array.
	static Variant margins(const float *p_margins) {
		Vector<real_t> values;
		// The pointer is tested in the loop condition, so a null one ends the loop at once and
		// gives an empty array. That keeps "no margins" distinct in the log from four margins of
		// 0.
		for (int i = 0; p_margins && i < 4; i++)
			values.push_back(p_margins[i]);
		return values;
	}

	/* Textures. */
	RID texture_create() override { return rec.create("texture_create"); }
	// The arguments are logged in the order of the signature, and this holds for the operations
	// below as well. Enum values such as p_format enter the list as plain numbers. The size is
	// only logged here; the derived class at the end of the header is the one that remembers it.
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) override { rec.record("texture_allocate", { p_texture, p_width, p_height, p_format, p_flags }); }
	// The image goes into the log as an Image value and not as an address, so a test can look at
	// the pixels that were sent. Compare capture_viewport, which logs just a pointer.
	void texture_set_data(RID p_texture, const Image &p_image, VisualServer::CubeMapSide p_cube_side) override { rec.record("texture_set_data", { p_texture, p_image, p_cube_side }); }
	// A const getter: it logs through mut(), and the Variant that comes back converts to the
	// return type. A stored answer must therefore be of a type that converts to the declared one,
	// here an Image.
	Image texture_get_data(RID p_texture, VisualServer::CubeMapSide p_cube_side) const override { return mut().record("texture_get_data", { p_texture, p_cube_side }); }
	void texture_set_flags(RID p_texture, uint32_t p_flags) override { rec.record("texture_set_flags", { p_texture, p_flags }); }
	uint32_t texture_get_flags(RID p_texture) const override { return mut().record("texture_get_flags", { p_texture }); }
	// An int does not turn into an enum by itself, so the answer is first read as an int and then
	// cast. The same double cast serves the other enum getters. The range is not checked: whatever
	// number the test stored comes out as the enum value.
	Image::Format texture_get_format(RID p_texture) const override { return (Image::Format)(int)mut().record("texture_get_format", { p_texture }); }
	// The answer is found by the operation's name, not by the texture. With 64 stored under this
	// name, two different textures both report a width of 64. A test that needs a size for each
	// texture uses SizedTextureRasterizer.
	int texture_get_width(RID p_texture) const override { return mut().record("texture_get_width", { p_texture }); }
	int texture_get_height(RID p_texture) const override { return mut().record("texture_get_height", { p_texture }); }
	bool texture_has_alpha(RID p_texture) const override { return mut().record("texture_has_alpha", { p_texture }); }
	// Logged under its own name and without effect on the width and height getters, which go on
	// answering with their stored values.
	void texture_set_size_override(RID p_texture, int p_width, int p_height) override { rec.record("texture_set_size_override", { p_texture, p_width, p_height }); }
	// It sets something, yet the base declares it const, and an override must match that. This is
	// why a setter goes through mut() here.
	void texture_set_reload_hook(RID p_texture, uint32_t p_owner, const StringName &p_function) const override { mut().record("texture_set_reload_hook", { p_texture, p_owner, p_function }); }
	void texture_set_path(RID p_texture, const String &p_path) override { rec.record("texture_set_path", { p_texture, p_path }); }
	String texture_get_path(RID p_texture) const override { return mut().record("texture_get_path", { p_texture }); }
	// The list is not filled: only its address is logged, and the caller's list stays as it was.
	// Code that reads the list after the call sees just what it held before.
	void texture_debug_usage(List<VisualServer::TextureInfo> *r_info) override { rec.record("texture_debug_usage", { ptr(r_info) }); }
	void texture_set_shrink_all_x2_on_set_data(bool p_enable) override { rec.record("texture_set_shrink_all_x2_on_set_data", { p_enable }); }
	/* Shaders. */
	RID shader_create(VisualServer::ShaderMode p_mode) override { return rec.create("shader_create", { p_mode }); }
	void shader_set_mode(RID p_shader, VisualServer::ShaderMode p_mode) override { rec.record("shader_set_mode", { p_shader, p_mode }); }
	VisualServer::ShaderMode shader_get_mode(RID p_shader) const override { return (VisualServer::ShaderMode)(int)mut().record("shader_get_mode", { p_shader }); }
	// The three sources come first and their three offsets follow, both in the order vertex,
	// fragment, light. The code strings are logged in full, so a test can compare the exact text
	// that reached the back end.
	void shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs) override { rec.record("shader_set_code", { p_shader, p_vertex, p_fragment, p_light, p_vertex_ofs, p_fragment_ofs, p_light_ofs }); }
	String shader_get_fragment_code(RID p_shader) const override { return mut().record("shader_get_fragment_code", { p_shader }); }
	String shader_get_vertex_code(RID p_shader) const override { return mut().record("shader_get_vertex_code", { p_shader }); }
	String shader_get_light_code(RID p_shader) const override { return mut().record("shader_get_light_code", { p_shader }); }
	// The caller's list gets no entries from this call. The answer of record is dropped, as the
	// operation returns nothing, so storing one under this name has no effect.
	void shader_get_param_list(RID p_shader, List<PropertyInfo> *r_list) const override { mut().record("shader_get_param_list", { p_shader, ptr(r_list) }); }
	void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) override { rec.record("shader_set_default_texture_param", { p_shader, p_name, p_texture }); }
	// A getter that returns a RID uses record and not create, so it does not make up a fresh RID.
	// A test that needs a particular texture back has to store it under this name.
	RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) const override { return mut().record("shader_get_default_texture_param", { p_shader, p_name }); }
	// Not const in the base, unlike most getters around it, so rec is used directly. The stored
	// Variant is returned as it is, without any conversion.
	Variant shader_get_default_param(RID p_shader, const StringName &p_name) override { return rec.record("shader_get_default_param", { p_shader, p_name }); }
	/* Materials. */
	RID material_create() override { return rec.create("material_create"); }
	// Neither RID is checked. A null, freed or wrong-kind RID is logged like any other, so a test
	// can see exactly what the caller passed.
	void material_set_shader(RID p_material, RID p_shader) override { rec.record("material_set_shader", { p_material, p_shader }); }
	RID material_get_shader(RID p_material) const override { return mut().record("material_get_shader", { p_material }); }
	void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) override { rec.record("material_set_param", { p_material, p_param, p_value }); }
	// p_param is logged but does not choose the answer: one value is stored under the operation's
	// name, so asking for two different parameters gives the same value unless the test changes it
	// between the calls.
	Variant material_get_param(RID p_material, const StringName &p_param) const override { return mut().record("material_get_param", { p_material, p_param }); }
	void material_set_flag(RID p_material, VisualServer::MaterialFlag p_flag, bool p_enabled) override { rec.record("material_set_flag", { p_material, p_flag, p_enabled }); }
	bool material_get_flag(RID p_material, VisualServer::MaterialFlag p_flag) const override { return mut().record("material_get_flag", { p_material, p_flag }); }
	// The mode is logged as the number of its enum value, so an expected entry can use the enum
	// constant itself. The getter below turns the stored number back into the enum.
	void material_set_depth_draw_mode(RID p_material, VisualServer::MaterialDepthDrawMode p_mode) override { rec.record("material_set_depth_draw_mode", { p_material, p_mode }); }
	VisualServer::MaterialDepthDrawMode material_get_depth_draw_mode(RID p_material) const override { return (VisualServer::MaterialDepthDrawMode)(int)mut().record("material_get_depth_draw_mode", { p_material }); }
	void material_set_blend_mode(RID p_material, VisualServer::MaterialBlendMode p_mode) override { rec.record("material_set_blend_mode", { p_material, p_mode }); }
	VisualServer::MaterialBlendMode material_get_blend_mode(RID p_material) const override { return (VisualServer::MaterialBlendMode)(int)mut().record("material_get_blend_mode", { p_material }); }
	void material_set_line_width(RID p_material, float p_line_width) override { rec.record("material_set_line_width", { p_material, p_line_width }); }
	float material_get_line_width(RID p_material) const override { return mut().record("material_get_line_width", { p_material }); }
	/* Meshes. */
	RID mesh_create() override { return rec.create("mesh_create"); }
	// Both array arguments are logged as arrays, with no look at their contents: a surface with
	// missing or mismatched arrays is accepted here just like a good one.
	void mesh_add_surface(RID p_mesh, VisualServer::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes, bool p_alpha_sort) override { rec.record("mesh_add_surface", { p_mesh, p_primitive, p_arrays, p_blend_shapes, p_alpha_sort }); }
	Array mesh_get_surface_arrays(RID p_mesh, int p_surface) const override { return mut().record("mesh_get_surface_arrays", { p_mesh, p_surface }); }
	Array mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) const override { return mut().record("mesh_get_surface_morph_arrays", { p_mesh, p_surface }); }
	void mesh_add_custom_surface(RID p_mesh, const Variant &p_dat) override { rec.record("mesh_add_custom_surface", { p_mesh, p_dat }); }
	void mesh_set_morph_target_count(RID p_mesh, int p_amount) override { rec.record("mesh_set_morph_target_count", { p_mesh, p_amount }); }
	int mesh_get_morph_target_count(RID p_mesh) const override { return mut().record("mesh_get_morph_target_count", { p_mesh }); }
	void mesh_set_morph_target_mode(RID p_mesh, VisualServer::MorphTargetMode p_mode) override { rec.record("mesh_set_morph_target_mode", { p_mesh, p_mode }); }
	VisualServer::MorphTargetMode mesh_get_morph_target_mode(RID p_mesh) const override { return (VisualServer::MorphTargetMode)(int)mut().record("mesh_get_morph_target_mode", { p_mesh }); }
	// p_owned is only logged. No ownership is taken here, so the material is not freed when the
	// mesh or the surface goes; a test that cares looks for a separate free entry in the log.
	void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned) override { rec.record("mesh_surface_set_material", { p_mesh, p_surface, p_material, p_owned }); }
	RID mesh_surface_get_material(RID p_mesh, int p_surface) const override { return mut().record("mesh_surface_get_material", { p_mesh, p_surface }); }
	// The two length getters have separate names and so separate answers. A test that describes an
	// indexed surface stores both, and has to keep them in step with the format and primitive type
	// it stores.
	int mesh_surface_get_array_len(RID p_mesh, int p_surface) const override { return mut().record("mesh_surface_get_array_len", { p_mesh, p_surface }); }
	int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const override { return mut().record("mesh_surface_get_array_index_len", { p_mesh, p_surface }); }
	uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const override { return mut().record("mesh_surface_get_format", { p_mesh, p_surface }); }
	VisualServer::PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const override { return (VisualServer::PrimitiveType)(int)mut().record("mesh_surface_get_primitive_type", { p_mesh, p_surface }); }
	// Removing a surface does not lower the count: if 3 is stored under mesh_get_surface_count, it
	// still answers 3 after this call. A test that needs the new count must store it itself.
	void mesh_remove_surface(RID p_mesh, int p_index) override { rec.record("mesh_remove_surface", { p_mesh, p_index }); }
	int mesh_get_surface_count(RID p_mesh) const override { return mut().record("mesh_get_surface_count", { p_mesh }); }
	// The skeleton is part of the logged arguments, so a box asked for with a skeleton can be told
	// from one asked for without: the second shows a null RID in that place.
	AABB mesh_get_aabb(RID p_mesh, RID p_skeleton) const override { return mut().record("mesh_get_aabb", { p_mesh, p_skeleton }); }
	// This does not feed mesh_get_custom_aabb or mesh_get_aabb. Each of the three names has its
	// own entry in the log, and the two getters have their own stored answers.
	void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) override { rec.record("mesh_set_custom_aabb", { p_mesh, p_aabb }); }
	AABB mesh_get_custom_aabb(RID p_mesh) const override { return mut().record("mesh_get_custom_aabb", { p_mesh }); }
	/* Multimeshes. */
	RID multimesh_create() override { return rec.create("multimesh_create"); }
	// The count is not kept, so the per-instance calls below have nothing to check their index
	// against. An index beyond the count, or a negative one, is logged and raises no error here.
	void multimesh_set_instance_count(RID p_multimesh, int p_count) override { rec.record("multimesh_set_instance_count", { p_multimesh, p_count }); }
	int multimesh_get_instance_count(RID p_multimesh) const override { return mut().record("multimesh_get_instance_count", { p_multimesh }); }
	void multimesh_set_mesh(RID p_multimesh, RID p_mesh) override { rec.record("multimesh_set_mesh", { p_multimesh, p_mesh }); }
	void multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) override { rec.record("multimesh_set_aabb", { p_multimesh, p_aabb }); }
	void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) override { rec.record("multimesh_instance_set_transform", { p_multimesh, p_index, p_transform }); }
	void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) override { rec.record("multimesh_instance_set_color", { p_multimesh, p_index, p_color }); }
	RID multimesh_get_mesh(RID p_multimesh) const override { return mut().record("multimesh_get_mesh", { p_multimesh }); }
	AABB multimesh_get_aabb(RID p_multimesh) const override { return mut().record("multimesh_get_aabb", { p_multimesh }); }
	// One stored transform answers for all indices. To tell instances apart, a test reads the
	// index from the logged arguments and not from the result.
	Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) const override { return mut().record("multimesh_instance_get_transform", { p_multimesh, p_index }); }
	Color multimesh_instance_get_color(RID p_multimesh, int p_index) const override { return mut().record("multimesh_instance_get_color", { p_multimesh, p_index }); }
	void multimesh_set_visible_instances(RID p_multimesh, int p_visible) override { rec.record("multimesh_set_visible_instances", { p_multimesh, p_visible }); }
	int multimesh_get_visible_instances(RID p_multimesh) const override { return mut().record("multimesh_get_visible_instances", { p_multimesh }); }
	/* Immediate geometry. */
	RID immediate_create() override { return rec.create("immediate_create"); }
	// The begin, vertex and end calls are logged one by one, and their pairing is not enforced: a
	// vertex outside a begin/end pair is logged too. The order of the entries in the log is the
	// evidence that the caller paired them correctly.
	void immediate_begin(RID p_immediate, VisualServer::PrimitiveType p_primitive, RID p_texture) override { rec.record("immediate_begin", { p_immediate, p_primitive, p_texture }); }
	void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) override { rec.record("immediate_vertex", { p_immediate, p_vertex }); }
	void immediate_normal(RID p_immediate, const Vector3 &p_normal) override { rec.record("immediate_normal", { p_immediate, p_normal }); }
	void immediate_tangent(RID p_immediate, const Plane &p_tangent) override { rec.record("immediate_tangent", { p_immediate, p_tangent }); }
	void immediate_color(RID p_immediate, const Color &p_color) override { rec.record("immediate_color", { p_immediate, p_color }); }
	void immediate_uv(RID p_immediate, const Vector2 &p_uv) override { rec.record("immediate_uv", { p_immediate, p_uv }); }
	// The second UV set has the same arguments as the first, so only the operation's name tells
	// the two apart in the log.
	void immediate_uv2(RID p_immediate, const Vector2 &p_uv) override { rec.record("immediate_uv2", { p_immediate, p_uv }); }
	void immediate_end(RID p_immediate) override { rec.record("immediate_end", { p_immediate }); }
	void immediate_clear(RID p_immediate) override { rec.record("immediate_clear", { p_immediate }); }
	AABB immediate_get_aabb(RID p_immediate) const override { return mut().record("immediate_get_aabb", { p_immediate }); }
	void immediate_set_material(RID p_immediate, RID p_material) override { rec.record("immediate_set_material", { p_immediate, p_material }); }
	RID immediate_get_material(RID p_immediate) const override { return mut().record("immediate_get_material", { p_immediate }); }
	/* Particles. */
	RID particles_create() override { return rec.create("particles_create"); }
	// The particle setters and getters follow the same split as the rest: amount, flags, vectors
	// and boxes are logged when set, and the getters answer from what the test stored, even when
	// both are called on the same RID.
	void particles_set_amount(RID p_particles, int p_amount) override { rec.record("particles_set_amount", { p_particles, p_amount }); }
	int particles_get_amount(RID p_particles) const override { return mut().record("particles_get_amount", { p_particles }); }
	void particles_set_emitting(RID p_particles, bool p_emitting) override { rec.record("particles_set_emitting", { p_particles, p_emitting }); }
	bool particles_is_emitting(RID p_particles) const override { return mut().record("particles_is_emitting", { p_particles }); }
	void particles_set_visibility_aabb(RID p_particles, const AABB &p_visibility) override { rec.record("particles_set_visibility_aabb", { p_particles, p_visibility }); }
	AABB particles_get_visibility_aabb(RID p_particles) const override { return mut().record("particles_get_visibility_aabb", { p_particles }); }
	void particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) override { rec.record("particles_set_emission_half_extents", { p_particles, p_half_extents }); }
	Vector3 particles_get_emission_half_extents(RID p_particles) const override { return mut().record("particles_get_emission_half_extents", { p_particles }); }
	void particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_base_velocity) override { rec.record("particles_set_emission_base_velocity", { p_particles, p_base_velocity }); }
	Vector3 particles_get_emission_base_velocity(RID p_particles) const override { return mut().record("particles_get_emission_base_velocity", { p_particles }); }
	// The points are logged as an array value, not as an address, so a test can compare them one
	// by one. The getter below needs a stored answer that converts to an array of Vector3.
	void particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) override { rec.record("particles_set_emission_points", { p_particles, p_points }); }
	DVector<Vector3> particles_get_emission_points(RID p_particles) const override { return mut().record("particles_get_emission_points", { p_particles }); }
	void particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) override { rec.record("particles_set_gravity_normal", { p_particles, p_normal }); }
	Vector3 particles_get_gravity_normal(RID p_particles) const override { return mut().record("particles_get_gravity_normal", { p_particles }); }
	// The variable is logged as its enum number next to the value. Randomness for the same
	// variable has its own operation further down, so the two settings do not mix in the log.
	void particles_set_variable(RID p_particles, VisualServer::ParticleVariable p_variable, float p_value) override { rec.record("particles_set_variable", { p_particles, p_variable, p_value }); }
	float particles_get_variable(RID p_particles, VisualServer::ParticleVariable p_variable) const override { return mut().record("particles_get_variable", { p_particles, p_variable }); }
	void particles_set_randomness(RID p_particles, VisualServer::ParticleVariable p_variable, float p_randomness) override { rec.record("particles_set_randomness", { p_particles, p_variable, p_randomness }); }
	float particles_get_randomness(RID p_particles, VisualServer::ParticleVariable p_variable) const override { return mut().record("particles_get_randomness", { p_particles, p_variable }); }
	// The phase index is not compared with the number set by particles_set_color_phases, and the
	// position is not clamped to any range. Both reach the log exactly as passed.
	void particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) override { rec.record("particles_set_color_phase_pos", { p_particles, p_phase, p_pos }); }
	float particles_get_color_phase_pos(RID p_particles, int p_phase) const override { return mut().record("particles_get_color_phase_pos", { p_particles, p_phase }); }
	void particles_set_color_phases(RID p_particles, int p_phases) override { rec.record("particles_set_color_phases", { p_particles, p_phases }); }
	int particles_get_color_phases(RID p_particles) const override { return mut().record("particles_get_color_phases", { p_particles }); }
	void particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) override { rec.record("particles_set_color_phase_color", { p_particles, p_phase, p_color }); }
	Color particles_get_color_phase_color(RID p_particles, int p_phase) const override { return mut().record("particles_get_color_phase_color", { p_particles, p_phase }); }
	void particles_set_attractors(RID p_particles, int p_attractors) override { rec.record("particles_set_attractors", { p_particles, p_attractors }); }
	int particles_get_attractors(RID p_particles) const override { return mut().record("particles_get_attractors", { p_particles }); }
	void particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) override { rec.record("particles_set_attractor_pos", { p_particles, p_attractor, p_pos }); }
	Vector3 particles_get_attractor_pos(RID p_particles, int p_attractor) const override { return mut().record("particles_get_attractor_pos", { p_particles, p_attractor }); }
	// The value is logged last, after the system and the attractor index. The index is not checked
	// against particles_set_attractors.
	void particles_set_attractor_strength(RID p_particles, int p_attractor, float p_force) override { rec.record("particles_set_attractor_strength", { p_particles, p_attractor, p_force }); }
	float particles_get_attractor_strength(RID p_particles, int p_attractor) const override { return mut().record("particles_get_attractor_strength", { p_particles, p_attractor }); }
	// As with mesh surfaces, the ownership flag is recorded and nothing more: the material is
	// neither kept nor freed by this class.
	void particles_set_material(RID p_particles, RID p_material, bool p_owned) override { rec.record("particles_set_material", { p_particles, p_material, p_owned }); }
	RID particles_get_material(RID p_particles) const override { return mut().record("particles_get_material", { p_particles }); }
	AABB particles_get_aabb(RID p_particles) const override { return mut().record("particles_get_aabb", { p_particles }); }
	void particles_set_height_from_velocity(RID p_particles, bool p_enable) override { rec.record("particles_set_height_from_velocity", { p_particles, p_enable }); }
	bool particles_has_height_from_velocity(RID p_particles) const override { return mut().record("particles_has_height_from_velocity", { p_particles }); }
	void particles_set_use_local_coordinates(RID p_particles, bool p_enable) override { rec.record("particles_set_use_local_coordinates", { p_particles, p_enable }); }
	bool particles_is_using_local_coordinates(RID p_particles) const override { return mut().record("particles_is_using_local_coordinates", { p_particles }); }
	/* Skeletons. */
	RID skeleton_create() override { return rec.create("skeleton_create"); }
	void skeleton_resize(RID p_skeleton, int p_bones) override { rec.record("skeleton_resize", { p_skeleton, p_bones }); }
	int skeleton_get_bone_count(RID p_skeleton) const override { return mut().record("skeleton_get_bone_count", { p_skeleton }); }
	void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override { rec.record("skeleton_bone_set_transform", { p_skeleton, p_bone, p_transform }); }
	// The base declares this getter without const, although skeleton_get_bone_count above is
	// const. It therefore logs through rec directly, and the stored answer must convert to a
	// Transform.
	Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) override { return rec.record("skeleton_bone_get_transform", { p_skeleton, p_bone }); }
	/* Lights. */
	RID light_create(VisualServer::LightType p_type) override { return rec.create("light_create", { p_type }); }
	// The type given to light_create is not remembered. A caller that creates a light of one type
	// and then asks for it gets the stored answer, so a test that uses both should store the
	// matching type.
	VisualServer::LightType light_get_type(RID p_light) const override { return (VisualServer::LightType)(int)mut().record("light_get_type", { p_light }); }
	void light_set_color(RID p_light, VisualServer::LightColor p_type, const Color &p_color) override { rec.record("light_set_color", { p_light, p_type, p_color }); }
	Color light_get_color(RID p_light, VisualServer::LightColor p_type) const override { return mut().record("light_get_color", { p_light, p_type }); }
	void light_set_shadow(RID p_light, bool p_enabled) override { rec.record("light_set_shadow", { p_light, p_enabled }); }
	bool light_has_shadow(RID p_light) const override { return mut().record("light_has_shadow", { p_light }); }
	void light_set_volumetric(RID p_light, bool p_enabled) override { rec.record("light_set_volumetric", { p_light, p_enabled }); }
	bool light_is_volumetric(RID p_light) const override { return mut().record("light_is_volumetric", { p_light }); }
	void light_set_projector(RID p_light, RID p_texture) override { rec.record("light_set_projector", { p_light, p_texture }); }
	RID light_get_projector(RID p_light) const override { return mut().record("light_get_projector", { p_light }); }
	void light_set_var(RID p_light, VisualServer::LightParam p_var, float p_value) override { rec.record("light_set_var", { p_light, p_var, p_value }); }
	// The parameter does not pick the answer: one stored number is returned for range, energy or
	// whatever else is asked for. The log still shows which parameter each call named.
	float light_get_var(RID p_light, VisualServer::LightParam p_var) const override { return mut().record("light_get_var", { p_light, p_var }); }
	void light_set_operator(RID p_light, VisualServer::LightOp p_op) override { rec.record("light_set_operator", { p_light, p_op }); }
	VisualServer::LightOp light_get_operator(RID p_light) const override { return (VisualServer::LightOp)(int)mut().record("light_get_operator", { p_light }); }
	// Omni and directional lights have separate shadow mode operations with separate enums. The
	// light's own type is not checked, so either call is logged for any light RID.
	void light_omni_set_shadow_mode(RID p_light, VisualServer::LightOmniShadowMode p_mode) override { rec.record("light_omni_set_shadow_mode", { p_light, p_mode }); }
	VisualServer::LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) const override { return (VisualServer::LightOmniShadowMode)(int)mut().record("light_omni_get_shadow_mode", { p_light }); }
	void light_directional_set_shadow_mode(RID p_light, VisualServer::LightDirectionalShadowMode p_mode) override { rec.record("light_directional_set_shadow_mode", { p_light, p_mode }); }
	VisualServer::LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) const override { return (VisualServer::LightDirectionalShadowMode)(int)mut().record("light_directional_get_shadow_mode", { p_light }); }
	void light_directional_set_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param, float p_value) override { rec.record("light_directional_set_shadow_param", { p_light, p_param, p_value }); }
	float light_directional_get_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param) const override { return mut().record("light_directional_get_shadow_param", { p_light, p_param }); }
	AABB light_get_aabb(RID p_light) const override { return mut().record("light_get_aabb", { p_light }); }
	/* Light instances and shadows. */
	RID light_instance_create(RID p_light) override { return rec.create("light_instance_create", { p_light }); }
	void light_instance_set_transform(RID p_light_instance, const Transform &p_transform) override { rec.record("light_instance_set_transform", { p_light_instance, p_transform }); }
	// ShadowType comes from the base class, hence no VisualServer prefix. The stored answer is the
	// same for p_far true and false, so the logged flag is the way to see which of the two was
	// asked.
	ShadowType light_instance_get_shadow_type(RID p_light_instance, bool p_far) const override { return (ShadowType)(int)mut().record("light_instance_get_shadow_type", { p_light_instance, p_far }); }
	int light_instance_get_shadow_passes(RID p_light_instance) const override { return mut().record("light_instance_get_shadow_passes", { p_light_instance }); }
	// The projection is expanded by of(), which makes it one nested array among the arguments. The
	// entry thus has six arguments: light instance, index, projection values, transform, and the
	// near and far split distances.
	void light_instance_set_shadow_transform(RID p_light_instance, int p_index, const CameraMatrix &p_camera, const Transform &p_transform, float p_split_near, float p_split_far) override { rec.record("light_instance_set_shadow_transform", { p_light_instance, p_index, of(p_camera), p_transform, p_split_near, p_split_far }); }
	int light_instance_get_shadow_size(RID p_light_instance, int p_index) const override { return mut().record("light_instance_get_shadow_size", { p_light_instance, p_index }); }
	bool light_instance_get_pssm_shadow_overlap(RID p_light_instance) const override { return mut().record("light_instance_get_pssm_shadow_overlap", { p_light_instance }); }
	void shadow_clear_near() override { rec.record("shadow_clear_near"); }
	// The stored answer is what tells the caller whether it got a shadow, and no space is counted
	// here. Repeated calls are not limited, and shadow_clear_near resets nothing but only adds its
	// own entry to the log.
	bool shadow_allocate_near(RID p_light_instance) override { return rec.record("shadow_allocate_near", { p_light_instance }); }
	bool shadow_allocate_far(RID p_light_instance) override { return rec.record("shadow_allocate_far", { p_light_instance }); }
	/* Particles instances. */
	RID particles_instance_create(RID p_particles) override { return rec.create("particles_instance_create", { p_particles }); }
	void particles_instance_set_transform(RID p_particles_instance, const Transform &p_transform) override { rec.record("particles_instance_set_transform", { p_particles_instance, p_transform }); }
	/* Viewport data and render targets. */
	RID viewport_data_create() override { return rec.create("viewport_data_create"); }
	// Each creating operation logs under its own name, so a stored answer for one does not change
	// the RIDs handed out by the others. A test can fix the render target's RID and leave the rest
	// fresh.
	RID render_target_create() override { return rec.create("render_target_create"); }
	void render_target_set_size(RID p_render_target, int p_width, int p_height) override { rec.record("render_target_set_size", { p_render_target, p_width, p_height }); }
	// Goes through record, so the texture is not created along with the target. Code that needs a
	// valid texture RID from here depends on the test having stored one.
	RID render_target_get_texture(RID p_render_target) const override { return mut().record("render_target_get_texture", { p_render_target }); }
	// The spelling must match the base for the override to hold, and the logged name repeats it
	// letter for letter. Stored answers and expected entries have to use the same spelling.
	bool render_target_renedered_in_frame(RID p_render_target) override { return rec.record("render_target_renedered_in_frame", { p_render_target }); }
	/* Frame, scene and shadow pass. */
	void begin_frame() override { rec.record("begin_frame"); }
	// The rectangle is turned into a Rect2 by of(), so the entry has one argument and not four.
	void set_viewport(const VisualServer::ViewportRect &p_viewport) override { rec.record("set_viewport", { of(p_viewport) }); }
	void set_render_target(RID p_render_target, bool p_transparent_bg, bool p_vflip) override { rec.record("set_render_target", { p_render_target, p_transparent_bg, p_vflip }); }
	void clear_viewport(const Color &p_color) override { rec.record("clear_viewport", { p_color }); }
	// The image is not written to. Only its address is logged, and a caller that reads the capture
	// afterwards finds the image as it was before the call.
	void capture_viewport(Image *r_capture) override { rec.record("capture_viewport", { ptr(r_capture) }); }
	void begin_scene(RID p_viewport_data, RID p_env, VisualServer::ScenarioDebugMode p_debug) override { rec.record("begin_scene", { p_viewport_data, p_env, p_debug }); }
	void begin_shadow_map(RID p_light_instance, int p_shadow_pass) override { rec.record("begin_shadow_map", { p_light_instance, p_shadow_pass }); }
	// The camera's transform is logged as such, while the projection goes through of(). An
	// expected entry needs of() around its matrix as well, or the two arguments will not have the
	// same type.
	void set_camera(const Transform &p_world, const CameraMatrix &p_projection, bool p_ortho_hint) override { rec.record("set_camera", { p_world, of(p_projection), p_ortho_hint }); }
	void add_light(RID p_light_instance) override { rec.record("add_light", { p_light_instance }); }
	// The instance data is logged by address, for all four add operations that take it. The log
	// shows which instance was drawn, and in what order, but not the transform or materials it had
	// at that moment; a test that needs them must read them through the original data while it is
	// alive.
	void add_mesh(const RID &p_mesh, const InstanceData *p_data) override { rec.record("add_mesh", { p_mesh, ptr(p_data) }); }
	void add_multimesh(const RID &p_multimesh, const InstanceData *p_data) override { rec.record("add_multimesh", { p_multimesh, ptr(p_data) }); }
	void add_immediate(const RID &p_immediate, const InstanceData *p_data) override { rec.record("add_immediate", { p_immediate, ptr(p_data) }); }
	void add_particles(const RID &p_particle_instance, const InstanceData *p_data) override { rec.record("add_particles", { p_particle_instance, ptr(p_data) }); }
	// Ending a scene, shadow map or frame does not check that one was begun. A test finds a
	// missing or doubled call by comparing the sequence of names in the log.
	void end_scene() override { rec.record("end_scene"); }
	void end_shadow_map() override { rec.record("end_shadow_map"); }
	void end_frame() override { rec.record("end_frame"); }
	void flush_frame() override { rec.record("flush_frame"); }
	/* Canvas. */
	void begin_canvas_bg() override { rec.record("begin_canvas_bg"); }
	void canvas_begin() override { rec.record("canvas_begin"); }
	void canvas_disable_blending() override { rec.record("canvas_disable_blending"); }
	void canvas_set_opacity(float p_opacity) override { rec.record("canvas_set_opacity", { p_opacity }); }
	void canvas_set_blend_mode(VisualServer::MaterialBlendMode p_mode) override { rec.record("canvas_set_blend_mode", { p_mode }); }
	void canvas_begin_rect(const Matrix32 &p_transform) override { rec.record("canvas_begin_rect", { p_transform }); }
	// The rectangle is logged even when p_clip is false, so an expected entry for switching the
	// clip off must carry whatever rectangle the caller passed along with it.
	void canvas_set_clip(bool p_clip, const Rect2 &p_rect) override { rec.record("canvas_set_clip", { p_clip, p_rect }); }
	void canvas_end_rect() override { rec.record("canvas_end_rect"); }
	void canvas_draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) override { rec.record("canvas_draw_line", { p_from, p_to, p_color, p_width, p_antialiased }); }
	void canvas_draw_rect(const Rect2 &p_rect, int p_flags, const Rect2 &p_source, RID p_texture, const Color &p_modulate) override { rec.record("canvas_draw_rect", { p_rect, p_flags, p_source, p_texture, p_modulate }); }
	// The margins are the one pointer argument here that is copied by value, through margins().
	// Their four numbers can be compared directly, and a null pointer shows as an empty array.
	void canvas_draw_style_box(const Rect2 &p_rect, const Rect2 &p_src_region, RID p_texture, const float *p_margins, bool p_draw_center, const Color &p_modulate) override { rec.record("canvas_draw_style_box", { p_rect, p_src_region, p_texture, margins(p_margins), p_draw_center, p_modulate }); }
	// Points, colours and UVs come as vectors and are logged in full, so their lengths and values
	// can be compared. They are not checked against each other: a colour list shorter than the
	// point list is logged as it is.
	void canvas_draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width) override { rec.record("canvas_draw_primitive", { p_points, p_colors, p_uvs, p_texture, p_width }); }
	// The arrays arrive as bare pointers and are logged by address, unlike the vectors of
	// canvas_draw_primitive. A test can check the vertex count and which arrays were passed, but
	// not the vertices themselves. A null array appears as the text that ptr gives for null, not
	// as a nil value.
	void canvas_draw_polygon(int p_vertex_count, const int *p_indices, const Vector2 *p_vertices, const Vector2 *p_uvs, const Color *p_colors, const RID &p_texture, bool p_singlecolor) override { rec.record("canvas_draw_polygon", { p_vertex_count, ptr(p_indices), ptr(p_vertices), ptr(p_uvs), ptr(p_colors), p_texture, p_singlecolor }); }
	void canvas_set_transform(const Matrix32 &p_transform) override { rec.record("canvas_set_transform", { p_transform }); }
	// Only the addresses of the first item and the first light are logged. Items and lights linked
	// behind them do not show, so a test that cares about them has to follow the list itself.
	void canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_light) override { rec.record("canvas_render_items", { ptr(p_item_list), p_z, p_modulate, ptr(p_light) }); }
	void canvas_debug_viewport_shadows(CanvasLight *p_lights_with_shadow) override { rec.record("canvas_debug_viewport_shadows", { ptr(p_lights_with_shadow) }); }
	RID canvas_light_occluder_create() override { return rec.create("canvas_light_occluder_create"); }
	void canvas_light_occluder_set_polylines(RID p_occluder, const DVector<Vector2> &p_lines) override { rec.record("canvas_light_occluder_set_polylines", { p_occluder, p_lines }); }
	RID canvas_light_shadow_buffer_create(int p_width) override { return rec.create("canvas_light_shadow_buffer_create", { p_width }); }
	// The matrix behind r_xform_cache is left untouched, although it is an output. Callers that
	// use it later read whatever they had put there. The near and far distances are logged without
	// a check on their order.
	void canvas_light_shadow_buffer_update(RID p_buffer, const Matrix32 &p_light_xform, int p_light_mask, float p_near, float p_far, CanvasLightOccluderInstance *p_occluders, CameraMatrix *r_xform_cache) override { rec.record("canvas_light_shadow_buffer_update", { p_buffer, p_light_xform, p_light_mask, p_near, p_far, ptr(p_occluders), ptr(r_xform_cache) }); }
	/* Environments. */
	RID environment_create() override { return rec.create("environment_create"); }
	void environment_set_background(RID p_env, VisualServer::EnvironmentBG p_bg) override { rec.record("environment_set_background", { p_env, p_bg }); }
	VisualServer::EnvironmentBG environment_get_background(RID p_env) const override { return (VisualServer::EnvironmentBG)(int)mut().record("environment_get_background", { p_env }); }
	void environment_set_background_param(RID p_env, VisualServer::EnvironmentBGParam p_param, const Variant &p_value) override { rec.record("environment_set_background_param", { p_env, p_param, p_value }); }
	// Returns the stored Variant unchanged, whichever parameter was asked for. Background
	// parameters and effect parameters have separate operation names, so each of the two has its
	// own stored answer.
	Variant environment_get_background_param(RID p_env, VisualServer::EnvironmentBGParam p_param) const override { return mut().record("environment_get_background_param", { p_env, p_param }); }
	void environment_set_enable_fx(RID p_env, VisualServer::EnvironmentFx p_effect, bool p_enabled) override { rec.record("environment_set_enable_fx", { p_env, p_effect, p_enabled }); }
	// One stored bool answers for all effects. A test in which one effect is on and another off
	// has to change the answer between the two queries.
	bool environment_is_fx_enabled(RID p_env, VisualServer::EnvironmentFx p_effect) const override { return mut().record("environment_is_fx_enabled", { p_env, p_effect }); }
	void environment_fx_set_param(RID p_env, VisualServer::EnvironmentFxParam p_param, const Variant &p_value) override { rec.record("environment_fx_set_param", { p_env, p_param, p_value }); }
	Variant environment_fx_get_param(RID p_env, VisualServer::EnvironmentFxParam p_param) const override { return mut().record("environment_fx_get_param", { p_env, p_param }); }
	/* Sampled light. */
	RID sampled_light_dp_create(int p_width, int p_height) override { return rec.create("sampled_light_dp_create", { p_width, p_height }); }
	// The colours are logged by address only. How many there are follows from the width and height
	// given at creation, which this class logs but does not keep, so it could not copy them here.
	void sampled_light_dp_update(RID p_sampled_light, const Color *p_data, float p_multiplier) override { rec.record("sampled_light_dp_update", { p_sampled_light, ptr(p_data), p_multiplier }); }
	/* Kind queries: true when the RID names a resource of that kind. */
	bool is_texture(const RID &p_rid) const override { return mut().record("is_texture", { p_rid }); }
	// The kind queries know nothing of the RIDs handed out by the create operations. A material
	// made by material_create is not a material here unless the test stores true under
	// is_material, and then other RIDs count as materials too.
	bool is_material(const RID &p_rid) const override { return mut().record("is_material", { p_rid }); }
	bool is_mesh(const RID &p_rid) const override { return mut().record("is_mesh", { p_rid }); }
	bool is_multimesh(const RID &p_rid) const override { return mut().record("is_multimesh", { p_rid }); }
	bool is_immediate(const RID &p_rid) const override { return mut().record("is_immediate", { p_rid }); }
	bool is_particles(const RID &p_rid) const override { return mut().record("is_particles", { p_rid }); }
	bool is_light(const RID &p_rid) const override { return mut().record("is_light", { p_rid }); }
	bool is_light_instance(const RID &p_rid) const override { return mut().record("is_light_instance", { p_rid }); }
	bool is_particles_instance(const RID &p_rid) const override { return mut().record("is_particles_instance", { p_rid }); }
	bool is_skeleton(const RID &p_rid) const override { return mut().record("is_skeleton", { p_rid }); }
	bool is_environment(const RID &p_rid) const override { return mut().record("is_environment", { p_rid }); }
	bool is_shader(const RID &p_rid) const override { return mut().record("is_shader", { p_rid }); }
	bool is_canvas_light_occluder(const RID &p_rid) const override { return mut().record("is_canvas_light_occluder", { p_rid }); }
	/* Life and miscellany. */
	void free(const RID &p_rid) override { rec.record("free", { p_rid }); }
	// No set-up or tear-down happens: init and finish only leave entries, so the recorder can be
	// used without calling either, and calling one twice simply logs it twice.
	void init() override { rec.record("init"); }
	void finish() override { rec.record("finish"); }
	// Takes no arguments, so the entry is the bare name. Being a query, it adds an entry to the
	// log each time it is asked, which a test that compares whole logs has to allow for.
	bool needs_to_draw_next_frame() const override { return mut().record("needs_to_draw_next_frame"); }
	void reload_vram() override { rec.record("reload_vram"); }
	// The feature is logged but does not select the answer. Storing true under this name claims
	// support for all features at once, which can send the caller down more than one optional
	// path.
	bool has_feature(VisualServer::Features p_feature) const override { return mut().record("has_feature", { p_feature }); }
	void restore_framebuffer() override { rec.record("restore_framebuffer"); }
	int get_render_info(VisualServer::RenderInfo p_info) override { return rec.record("get_render_info", { p_info }); }
	void set_force_16_bits_fbo(bool p_force) override { rec.record("set_force_16_bits_fbo", { p_force }); }
};

/* A recording rasterizer that also knows its textures: those it creates are
 * textures to is_texture and answer the size they were allocated with (or
 * given by `texture`) until freed; every other RID is no texture, of size 0. */
class SizedTextureRasterizer : public RecordingRasterizer {
	// Sizes by RID id. An entry being present is what makes a RID a texture here, and a size of 0
	// by 0 is still a texture. Only creation, texture, texture_allocate and free touch the map:
	// after an allocation of 64 by 32, a size override to 128 by 128 is logged but the width stays
	// 64.
	std::map<uint32_t, Size2> textures;

public:
	// A shortcut for tests that need a texture of a known size. It calls texture_create, so that
	// entry does appear in the log, but no texture_allocate entry does. The size then replaces the
	// zero size that texture_create put in the map.
	RID texture(float p_width, float p_height) {
		RID texture = texture_create();
		textures[texture.get_id()] = Size2(p_width, p_height);
		return texture;
	}
	RID texture_create() override {
		RID texture = RecordingRasterizer::texture_create();
		// The base answers with a stored RID if the test gave one, and that may be a null RID, for
		// instance to play a failed creation. Such a RID gets no entry, so it does not count as a
		// texture.
		if (texture.is_valid())
			textures[texture.get_id()] = Size2();
		return texture;
	}
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) override {
		RecordingRasterizer::texture_allocate(p_texture, p_width, p_height, p_format, p_flags);
		// The test comes first because operator[] would insert a missing id and so turn an unknown
		// or freed RID into a texture. An allocation on such a RID is still logged by the line
		// above, but leaves the map alone. A second allocation on a known one replaces its size.
		if (textures.count(p_texture.get_id()))
			textures[p_texture.get_id()] = Size2(p_width, p_height);
	}
	bool is_texture(const RID &p_rid) const override {
		// Called for the log entry alone. Its result is dropped, so an answer stored under
		// is_texture has no effect in this class; the map decides.
		RecordingRasterizer::is_texture(p_rid);
		return textures.count(p_rid.get_id());
	}
	int texture_get_width(RID p_texture) const override {
		RecordingRasterizer::texture_get_width(p_texture);
		// The method is const, and operator[] of a map is not, so at() does the reading; it would
		// throw on a missing id, hence the count check in front. The float size is cut to a whole
		// number: a texture made with a width of 10.5 answers 10.
		return textures.count(p_texture.get_id()) ? int(textures.at(p_texture.get_id()).x) : 0;
	}
	int texture_get_height(RID p_texture) const override {
		RecordingRasterizer::texture_get_height(p_texture);
		// Works like the width, on the y part. An answer stored under texture_get_height is
		// ignored in the same way, since the logged call's result is dropped.
		return textures.count(p_texture.get_id()) ? int(textures.at(p_texture.get_id()).y) : 0;
	}
	void free(const RID &p_rid) override {
		RecordingRasterizer::free(p_rid);
		// RIDs of other kinds are freed through here as well. Erasing an id that is not in the map
		// does nothing, so no check is needed, and freeing the same texture twice only adds a
		// second log entry.
		textures.erase(p_rid.get_id());
	}
};

#endif // RECORDING_RASTERIZER_H
