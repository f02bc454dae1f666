/* Rasterizer: the back end the visual server draws through. It keeps every
 * resource a graphics device would hold (textures, shaders, materials,
 * meshes, multimeshes, immediates, particles, skeletons, lights,
 * environments, ...) behind RIDs of its own and takes the frame, scene,
 * shadow and canvas calls of the server's draw path. The slot order of the
 * operations is part of the contract; the server never deletes its
 * rasterizer (the platform does, after the server). */
#ifndef RASTERIZER_H
#define RASTERIZER_H

#include "core/hash_map.h"
#include "core/image.h"
#include "core/map.h"
#include "core/math/camera_matrix.h"
#include "core/math/math_2d.h"
#include "core/math/transform.h"
#include "core/rid.h"
#include "core/self_list.h"
#include "core/string_db.h"
#include "core/variant.h"
#include "servers/visual_server.h"

// Splits drawing between a caller, the visual server, and an implementation that holds the
// resources. The caller creates a record, gets a RID back and passes it to the setters, getters
// and draw calls of that kind until free() ends it. Most operations are pure virtual; the fixed
// materials are the main exception, since the base builds them from ordinary materials and shaders
// and keeps a map of them, a list of the touched ones and a cache of generated shaders. An
// implementation that draws has to run _update_fixed_materials() before it uses them, or they keep
// the shader of their old options.
class Rasterizer {
public:
	/* The canvas-side records that cross this interface, defined with the
	 * canvas code. */
	struct CanvasItem;
	// These are only declared, so the interface can pass pointers to them but not look inside. An
	// implementation that reads their members needs the canvas definitions as well.
	struct CanvasItemMaterial;
	struct CanvasLight;
	struct CanvasLightOccluderInstance;

	/* What light_instance_get_shadow_type answers; the server draws the
	 * passes each type needs and nothing for SHADOW_NONE and SHADOW_CUBE. */
	enum ShadowType : int {
		// Zero on purpose-built terms: a value-initialised ShadowType means no shadow, and the
		// server then draws no shadow pass for the light instance.
		SHADOW_NONE = 0,
		SHADOW_SIMPLE = 1,
		SHADOW_ORTHOGONAL = 2,
		SHADOW_DUAL_PARABOLOID = 3,
		SHADOW_CUBE = 4,
		SHADOW_PSSM = 5,
		SHADOW_PSM = 6,
	};

	/* What a bake produced, as lit geometry's shaders read it; the server
	 * keeps one per baked light and only stores these values. */
	struct BakedLightData {
		VisualServer::BakedLightMode mode = VisualServer::BAKED_LIGHT_OCTREE;
		RID octree_texture;
		RID light_texture;
		// Starts at 1, the neutral value for a scale, so a record whose bake sets no scale leaves
		// colours as they are.
		float color_scale = 1.0;
		// Looked up with the baked_lightmap_id of the instance being drawn, so one baked light can
		// serve many instances that each have a lightmap of their own.
		Map<int, RID> lightmaps;
		float lattice_size = 0;
		float lattice_divide = 0;
		float texture_multiplier = 0;
		float lightmap_multiplier = 1.0;
		int octree_levels = 1;
		Vector2 octree_pixel_size;
		Vector2 light_pixel_size;
		bool realtime_color_enabled = false;
		Color realtime_color = Color(1, 1, 1, 1);
		float realtime_energy = 1.0;
	};

	/* The per-instance record passed with every geometry call; the server
	 * keeps and fills it, the rasterizer only reads it during the call. */
	struct InstanceData {
		Transform transform;
		// The RIDs of this record start out invalid, which stands for not set: no skeleton, no
		// material override, no sampled light. Test them with is_valid() before looking them up.
		RID skeleton;
		RID material_override;
		RID sampled_light;
		Vector<RID> materials;
		Vector<RID> light_instances;
		Vector<float> morph_values;
		// Points at the server's record for the baked light, or is null when the instance has
		// none. InstanceData has no destructor, so dropping it never deletes what this points to,
		// and several instances can share one BakedLightData.
		BakedLightData *baked_light = nullptr;
		// Holds a VisualServer shadow-casting setting in a plain 32-bit integer. Compare it with
		// the values of that enum; it is not a yes or no flag.
		int32_t cast_shadows = VisualServer::SHADOW_CASTING_SETTING_ON;
		// Null unless the instance is lit from a baked octree. Like baked_light it is borrowed, so
		// it has to be tested before use and never deleted here.
		Transform *baked_light_octree_xform = nullptr;
		// The default of -1 stands for no lightmap; other values are keys into
		// BakedLightData::lightmaps.
		int32_t baked_lightmap_id = -1;
		bool mirror = false;
		bool depth_scale = false;
		bool billboard = false;
		bool billboard_y = false;
		bool receive_shadows = true;
	};

	/* Installed by the visual server: a canvas drawing that shows a viewport
	 * inside a canvas item calls it to have the server draw that viewport. */
	typedef void (*DrawViewportFunc)(VisualServer *p_server, void *p_viewport, const Rect2 &p_screen_rect);
	// Null until the server installs it, so a canvas drawing has to test it before the call.
	// p_viewport is opaque to the rasterizer, which hands it back to the callback unchanged.
	DrawViewportFunc draw_viewport_func = nullptr;

	/* Textures. */
	virtual RID texture_create() = 0;
	// Fixes size, format and flags, and is meant to come before texture_set_data(): the headless
	// store compares the image's format with the one given here and refuses a mismatch.
	virtual void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags = VisualServer::TEXTURE_FLAGS_DEFAULT) = 0;
	// p_cube_side picks one of six images. A texture that is no cube map uses the default side for
	// both setting and getting, so its callers can leave the argument out.
	virtual void texture_set_data(RID p_texture, const Image &p_image, VisualServer::CubeMapSide p_cube_side = VisualServer::CUBEMAP_LEFT) = 0;
	virtual Image texture_get_data(RID p_texture, VisualServer::CubeMapSide p_cube_side = VisualServer::CUBEMAP_LEFT) const = 0;
	// The cube map bit given at allocation survives this call in the headless store, so
	// texture_get_flags() can answer more bits than p_flags held.
	virtual void texture_set_flags(RID p_texture, uint32_t p_flags) = 0;
	virtual uint32_t texture_get_flags(RID p_texture) const = 0;
	virtual Image::Format texture_get_format(RID p_texture) const = 0;
	virtual int texture_get_width(RID p_texture) const = 0;
	virtual int texture_get_height(RID p_texture) const = 0;
	virtual bool texture_has_alpha(RID p_texture) const = 0;
	virtual void texture_set_size_override(RID p_texture, int p_width, int p_height) = 0;
	// Const although it installs something, so an implementation that keeps the hook needs mutable
	// state for it. An override written without const would not fill this slot and would leave the
	// class abstract.
	virtual void texture_set_reload_hook(RID p_texture, uint32_t p_owner, const StringName &p_function) const = 0;
	virtual void texture_set_path(RID p_texture, const String &p_path) = 0;
	virtual String texture_get_path(RID p_texture) const = 0;
	virtual void texture_debug_usage(List<VisualServer::TextureInfo> *r_info) = 0;
	virtual void texture_set_shrink_all_x2_on_set_data(bool p_enable) = 0;

	/* Shaders. */
	virtual RID shader_create(VisualServer::ShaderMode p_mode = VisualServer::SHADER_MATERIAL) = 0;
	virtual void shader_set_mode(RID p_shader, VisualServer::ShaderMode p_mode) = 0;
	virtual VisualServer::ShaderMode shader_get_mode(RID p_shader) const = 0;
	// Replaces the three texts together. To change only the fragment code, read the vertex and
	// light code first and pass them in again, or they are lost.
	virtual void shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs = 0, int p_fragment_ofs = 0, int p_light_ofs = 0) = 0;
	virtual String shader_get_fragment_code(RID p_shader) const = 0;
	virtual String shader_get_vertex_code(RID p_shader) const = 0;
	virtual String shader_get_light_code(RID p_shader) const = 0;
	virtual void shader_get_param_list(RID p_shader, List<PropertyInfo> *r_list) const = 0;
	virtual void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) = 0;
	virtual RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) const = 0;
	// Not const, unlike the getters above it, which leaves an implementation room to bring the
	// shader up to date before it answers. It can't be called through a const Rasterizer.
	virtual Variant shader_get_default_param(RID p_shader, const StringName &p_name) = 0;

	/* Materials. */
	virtual RID material_create() = 0;
	virtual void material_set_shader(RID p_material, RID p_shader) = 0;
	virtual RID material_get_shader(RID p_material) const = 0;
	// In the headless store a NIL value removes the parameter, so one that was set to NIL and one
	// that was never set read back alike.
	virtual void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) = 0;
	virtual Variant material_get_param(RID p_material, const StringName &p_param) const = 0;
	virtual void material_set_flag(RID p_material, VisualServer::MaterialFlag p_flag, bool p_enabled) = 0;
	virtual bool material_get_flag(RID p_material, VisualServer::MaterialFlag p_flag) const = 0;
	virtual void material_set_depth_draw_mode(RID p_material, VisualServer::MaterialDepthDrawMode p_mode) = 0;
	virtual VisualServer::MaterialDepthDrawMode material_get_depth_draw_mode(RID p_material) const = 0;
	virtual void material_set_blend_mode(RID p_material, VisualServer::MaterialBlendMode p_mode) = 0;
	virtual VisualServer::MaterialBlendMode material_get_blend_mode(RID p_material) const = 0;
	virtual void material_set_line_width(RID p_material, float p_line_width) = 0;
	virtual float material_get_line_width(RID p_material) const = 0;

	/* Fixed materials, built here in the base on the material and shader
	 * operations above: a fixed material is an ordinary material whose
	 * parameters reach it as "fmp_" uniforms and whose shader is generated
	 * from the key of its options. An unknown material is reported and
	 * changes nothing. */
	virtual RID fixed_material_create();
	// The flags are part of the shader key. A change therefore shows in the generated shader only
	// after the next _update_fixed_materials(), not when this call returns.
	virtual void fixed_material_set_flag(RID p_material, VisualServer::FixedMaterialFlags p_flag, bool p_enabled);
	virtual bool fixed_material_get_flag(RID p_material, VisualServer::FixedMaterialFlags p_flag) const;
	// The value travels as a uniform and is not part of the shader key, so changing a colour or a
	// factor alone never asks for another shader.
	virtual void fixed_material_set_parameter(RID p_material, VisualServer::FixedMaterialParam p_parameter, const Variant &p_value);
	virtual Variant fixed_material_get_parameter(RID p_material, VisualServer::FixedMaterialParam p_parameter) const;
	// Whether a parameter has a texture is in the key, but which texture is not. Going from none
	// to texture A changes the shader; going from A to B only changes a uniform.
	virtual void fixed_material_set_texture(RID p_material, VisualServer::FixedMaterialParam p_parameter, RID p_texture);
	virtual RID fixed_material_get_texture(RID p_material, VisualServer::FixedMaterialParam p_parameter) const;
	// The key has two bits for each parameter's mode, so modes have to stay within 0 to 3. The
	// mode counts toward the key only while the parameter has a texture.
	virtual void fixed_material_set_texcoord_mode(RID p_material, VisualServer::FixedMaterialParam p_parameter, VisualServer::FixedMaterialTexCoordMode p_mode);
	virtual VisualServer::FixedMaterialTexCoordMode fixed_material_get_texcoord_mode(RID p_material, VisualServer::FixedMaterialParam p_parameter) const;
	virtual void fixed_material_set_uv_transform(RID p_material, const Transform &p_transform);
	virtual Transform fixed_material_get_uv_transform(RID p_material) const;
	// Stored in two bits of the key, which leaves room for four light shaders, 0 to 3. A fifth
	// would spill into the bit of USE_ALPHA.
	virtual void fixed_material_set_light_shader(RID p_material, VisualServer::FixedMaterialLightShader p_shader);
	virtual VisualServer::FixedMaterialLightShader fixed_material_get_light_shader(RID p_material) const;
	// The size itself is a uniform. Whether the shader reads it depends on the point-size option,
	// which is a separate bit of the key.
	virtual void fixed_material_set_point_size(RID p_material, float p_size);
	virtual float fixed_material_get_point_size(RID p_material) const;

	/* Meshes. */
	virtual RID mesh_create() = 0;
	// p_arrays needs exactly ARRAY_MAX entries, with NIL in the slots that are not used. The
	// vertex array is required and may not be empty.
	virtual void mesh_add_surface(RID p_mesh, VisualServer::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes = Array(), bool p_alpha_sort = false) = 0;
	virtual Array mesh_get_surface_arrays(RID p_mesh, int p_surface) const = 0;
	virtual Array mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) const = 0;
	virtual void mesh_add_custom_surface(RID p_mesh, const Variant &p_dat) = 0;
	// Has to come before the first mesh_add_surface(). Each surface takes the count over when it
	// is added, and the headless store refuses a change once there are surfaces.
	virtual void mesh_set_morph_target_count(RID p_mesh, int p_amount) = 0;
	virtual int mesh_get_morph_target_count(RID p_mesh) const = 0;
	virtual void mesh_set_morph_target_mode(RID p_mesh, VisualServer::MorphTargetMode p_mode) = 0;
	virtual VisualServer::MorphTargetMode mesh_get_morph_target_mode(RID p_mesh) const = 0;
	// With p_owned true the record takes the material over and frees it when another one replaces
	// it. The caller must then not free it or share it with a record that outlives that change.
	virtual void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned = false) = 0;
	virtual RID mesh_surface_get_material(RID p_mesh, int p_surface) const = 0;
	virtual int mesh_surface_get_array_len(RID p_mesh, int p_surface) const = 0;
	virtual int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const = 0;
	virtual uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const = 0;
	virtual VisualServer::PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const = 0;
	// Surfaces are known by position, so the indices above p_index all drop by one. Indices kept
	// from before the call have to be adjusted.
	virtual void mesh_remove_surface(RID p_mesh, int p_index) = 0;
	virtual int mesh_get_surface_count(RID p_mesh) const = 0;
	virtual AABB mesh_get_aabb(RID p_mesh, RID p_skeleton = RID()) const = 0;
	virtual void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) = 0;
	virtual AABB mesh_get_custom_aabb(RID p_mesh) const = 0;

	/* Multimeshes. */
	virtual RID multimesh_create() = 0;
	// Also resets the elements: in the headless store the transforms and colours set earlier are
	// gone afterwards, even when the count stays the same. Set the count first, then the
	// instances.
	virtual void multimesh_set_instance_count(RID p_multimesh, int p_count) = 0;
	virtual int multimesh_get_instance_count(RID p_multimesh) const = 0;
	virtual void multimesh_set_mesh(RID p_multimesh, RID p_mesh) = 0;
	virtual void multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) = 0;
	virtual void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) = 0;
	virtual void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) = 0;
	virtual RID multimesh_get_mesh(RID p_multimesh) const = 0;
	virtual AABB multimesh_get_aabb(RID p_multimesh) const = 0;
	virtual Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) const = 0;
	virtual Color multimesh_instance_get_color(RID p_multimesh, int p_index) const = 0;
	virtual void multimesh_set_visible_instances(RID p_multimesh, int p_visible) = 0;
	virtual int multimesh_get_visible_instances(RID p_multimesh) const = 0;

	/* Immediate geometry. */
	virtual RID immediate_create() = 0;
	// Opens a run that immediate_end() closes. As usual in immediate-mode drawing, normal,
	// tangent, color and uv apply to the vertices that follow, so they have to come before their
	// immediate_vertex().
	virtual void immediate_begin(RID p_immediate, VisualServer::PrimitiveType p_primitive, RID p_texture = RID()) = 0;
	virtual void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) = 0;
	virtual void immediate_normal(RID p_immediate, const Vector3 &p_normal) = 0;
	virtual void immediate_tangent(RID p_immediate, const Plane &p_tangent) = 0;
	virtual void immediate_color(RID p_immediate, const Color &p_color) = 0;
	virtual void immediate_uv(RID p_immediate, const Vector2 &p_uv) = 0;
	virtual void immediate_uv2(RID p_immediate, const Vector2 &p_uv) = 0;
	virtual void immediate_end(RID p_immediate) = 0;
	virtual void immediate_clear(RID p_immediate) = 0;
	virtual AABB immediate_get_aabb(RID p_immediate) const = 0;
	virtual void immediate_set_material(RID p_immediate, RID p_material) = 0;
	virtual RID immediate_get_material(RID p_immediate) const = 0;

	/* Particles. */
	virtual RID particles_create() = 0;
	virtual void particles_set_amount(RID p_particles, int p_amount) = 0;
	virtual int particles_get_amount(RID p_particles) const = 0;
	virtual void particles_set_emitting(RID p_particles, bool p_emitting) = 0;
	virtual bool particles_is_emitting(RID p_particles) const = 0;
	virtual void particles_set_visibility_aabb(RID p_particles, const AABB &p_visibility) = 0;
	virtual AABB particles_get_visibility_aabb(RID p_particles) const = 0;
	virtual void particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) = 0;
	virtual Vector3 particles_get_emission_half_extents(RID p_particles) const = 0;
	virtual void particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_base_velocity) = 0;
	virtual Vector3 particles_get_emission_base_velocity(RID p_particles) const = 0;
	virtual void particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) = 0;
	virtual DVector<Vector3> particles_get_emission_points(RID p_particles) const = 0;
	virtual void particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) = 0;
	virtual Vector3 particles_get_gravity_normal(RID p_particles) const = 0;
	virtual void particles_set_variable(RID p_particles, VisualServer::ParticleVariable p_variable, float p_value) = 0;
	virtual float particles_get_variable(RID p_particles, VisualServer::ParticleVariable p_variable) const = 0;
	virtual void particles_set_randomness(RID p_particles, VisualServer::ParticleVariable p_variable, float p_randomness) = 0;
	virtual float particles_get_randomness(RID p_particles, VisualServer::ParticleVariable p_variable) const = 0;
	// p_pos is a fraction from 0 to 1; the headless store clamps other values into that range
	// instead of refusing them.
	virtual void particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) = 0;
	virtual float particles_get_color_phase_pos(RID p_particles, int p_phase) const = 0;
	virtual void particles_set_color_phases(RID p_particles, int p_phases) = 0;
	virtual int particles_get_color_phases(RID p_particles) const = 0;
	virtual void particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) = 0;
	virtual Color particles_get_color_phase_color(RID p_particles, int p_phase) const = 0;
	// Has to come before the position and strength of an attractor, because the headless store
	// checks p_attractor against this count and not against the fixed maximum.
	virtual void particles_set_attractors(RID p_particles, int p_attractors) = 0;
	virtual int particles_get_attractors(RID p_particles) const = 0;
	virtual void particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) = 0;
	virtual Vector3 particles_get_attractor_pos(RID p_particles, int p_attractor) const = 0;
	virtual void particles_set_attractor_strength(RID p_particles, int p_attractor, float p_force) = 0;
	virtual float particles_get_attractor_strength(RID p_particles, int p_attractor) const = 0;
	// p_owned works as in mesh_surface_set_material(): the material is freed when a different one
	// replaces it.
	virtual void particles_set_material(RID p_particles, RID p_material, bool p_owned = false) = 0;
	virtual RID particles_get_material(RID p_particles) const = 0;
	virtual AABB particles_get_aabb(RID p_particles) const = 0;
	virtual void particles_set_height_from_velocity(RID p_particles, bool p_enable) = 0;
	virtual bool particles_has_height_from_velocity(RID p_particles) const = 0;
	virtual void particles_set_use_local_coordinates(RID p_particles, bool p_enable) = 0;
	virtual bool particles_is_using_local_coordinates(RID p_particles) const = 0;

	/* Skeletons. */
	virtual RID skeleton_create() = 0;
	virtual void skeleton_resize(RID p_skeleton, int p_bones) = 0;
	virtual int skeleton_get_bone_count(RID p_skeleton) const = 0;
	virtual void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) = 0;
	// Lacks the const of the other getters, so an override has to lack it too or it will not fill
	// this slot.
	virtual Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) = 0;

	/* Lights. */
	virtual RID light_create(VisualServer::LightType p_type) = 0;
	// Settled by light_create(). There is no setter, so a light of another type has to be a new
	// light.
	virtual VisualServer::LightType light_get_type(RID p_light) const = 0;
	virtual void light_set_color(RID p_light, VisualServer::LightColor p_type, const Color &p_color) = 0;
	virtual Color light_get_color(RID p_light, VisualServer::LightColor p_type) const = 0;
	virtual void light_set_shadow(RID p_light, bool p_enabled) = 0;
	virtual bool light_has_shadow(RID p_light) const = 0;
	virtual void light_set_volumetric(RID p_light, bool p_enabled) = 0;
	virtual bool light_is_volumetric(RID p_light) const = 0;
	virtual void light_set_projector(RID p_light, RID p_texture) = 0;
	virtual RID light_get_projector(RID p_light) const = 0;
	virtual void light_set_var(RID p_light, VisualServer::LightParam p_var, float p_value) = 0;
	virtual float light_get_var(RID p_light, VisualServer::LightParam p_var) const = 0;
	virtual void light_set_operator(RID p_light, VisualServer::LightOp p_op) = 0;
	virtual VisualServer::LightOp light_get_operator(RID p_light) const = 0;
	virtual void light_omni_set_shadow_mode(RID p_light, VisualServer::LightOmniShadowMode p_mode) = 0;
	virtual VisualServer::LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) const = 0;
	virtual void light_directional_set_shadow_mode(RID p_light, VisualServer::LightDirectionalShadowMode p_mode) = 0;
	virtual VisualServer::LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) const = 0;
	virtual void light_directional_set_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param, float p_value) = 0;
	virtual float light_directional_get_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param) const = 0;
	virtual AABB light_get_aabb(RID p_light) const = 0;

	/* Light instances and shadows. */
	virtual RID light_instance_create(RID p_light) = 0;
	virtual void light_instance_set_transform(RID p_light_instance, const Transform &p_transform) = 0;
	// Asked per light instance, not per light, so the same light can answer differently for each
	// of its instances.
	virtual ShadowType light_instance_get_shadow_type(RID p_light_instance, bool p_far = false) const = 0;
	virtual int light_instance_get_shadow_passes(RID p_light_instance) const = 0;
	virtual void light_instance_set_shadow_transform(RID p_light_instance, int p_index, const CameraMatrix &p_camera, const Transform &p_transform, float p_split_near = 0, float p_split_far = 0) = 0;
	virtual int light_instance_get_shadow_size(RID p_light_instance, int p_index = 0) const = 0;
	virtual bool light_instance_get_pssm_shadow_overlap(RID p_light_instance) const = 0;
	virtual void shadow_clear_near() = 0;
	// False means that no shadow map was given, which is the constant answer of the headless
	// rasterizer, so a caller has to be ready to go on without one.
	virtual bool shadow_allocate_near(RID p_light_instance) = 0;
	virtual bool shadow_allocate_far(RID p_light_instance) = 0;

	/* Particles instances. */
	virtual RID particles_instance_create(RID p_particles) = 0;
	virtual void particles_instance_set_transform(RID p_particles_instance, const Transform &p_transform) = 0;

	/* Viewport data and render targets. */
	virtual RID viewport_data_create() = 0;
	virtual RID render_target_create() = 0;
	virtual void render_target_set_size(RID p_render_target, int p_width, int p_height) = 0;
	virtual RID render_target_get_texture(RID p_render_target) const = 0;
	virtual bool render_target_renedered_in_frame(RID p_render_target) = 0;

	/* Frame, scene and shadow pass. */
	virtual void begin_frame() = 0;
	virtual void set_viewport(const VisualServer::ViewportRect &p_viewport) = 0;
	virtual void set_render_target(RID p_render_target, bool p_transparent_bg = false, bool p_vflip = false) = 0;
	virtual void clear_viewport(const Color &p_color) = 0;
	virtual void capture_viewport(Image *r_capture) = 0;
	// Opens a scene that end_scene() closes. The camera, the lights and the geometry of the scene
	// are handed over between the two.
	virtual void begin_scene(RID p_viewport_data, RID p_env, VisualServer::ScenarioDebugMode p_debug) = 0;
	// Opens one pass of one light instance, closed by end_shadow_map(). Geometry goes in through
	// the same add calls as in a scene, so an implementation has to know which of the two is open.
	virtual void begin_shadow_map(RID p_light_instance, int p_shadow_pass) = 0;
	virtual void set_camera(const Transform &p_world, const CameraMatrix &p_projection, bool p_ortho_hint) = 0;
	virtual void add_light(RID p_light_instance) = 0;
	// p_data is lent for the call. Anything needed later, such as when sorted geometry is drawn,
	// must rest on the server keeping that record alive, not on a copy of the pointers inside it.
	virtual void add_mesh(const RID &p_mesh, const InstanceData *p_data) = 0;
	virtual void add_multimesh(const RID &p_multimesh, const InstanceData *p_data) = 0;
	virtual void add_immediate(const RID &p_immediate, const InstanceData *p_data) = 0;
	// Takes the RID of a particles instance, not of the particles resource, while the mesh,
	// multimesh and immediate calls name the resource itself. Passing a particles RID here names
	// the wrong table.
	virtual void add_particles(const RID &p_particle_instance, const InstanceData *p_data) = 0;
	virtual void end_scene() = 0;
	virtual void end_shadow_map() = 0;
	virtual void end_frame() = 0;
	// Has a body in the base, so an implementation may leave it out. The same holds for
	// reload_vram() and set_force_16_bits_fbo().
	virtual void flush_frame();

	/* Canvas. */
	virtual void begin_canvas_bg() = 0;
	virtual void canvas_begin() = 0;
	virtual void canvas_disable_blending() = 0;
	virtual void canvas_set_opacity(float p_opacity) = 0;
	virtual void canvas_set_blend_mode(VisualServer::MaterialBlendMode p_mode) = 0;
	virtual void canvas_begin_rect(const Matrix32 &p_transform) = 0;
	virtual void canvas_set_clip(bool p_clip, const Rect2 &p_rect) = 0;
	virtual void canvas_end_rect() = 0;
	virtual void canvas_draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) = 0;
	virtual void canvas_draw_rect(const Rect2 &p_rect, int p_flags, const Rect2 &p_source, RID p_texture, const Color &p_modulate) = 0;
	virtual void canvas_draw_style_box(const Rect2 &p_rect, const Rect2 &p_src_region, RID p_texture, const float *p_margins, bool p_draw_center = true, const Color &p_modulate = Color(1, 1, 1)) = 0;
	virtual void canvas_draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width) = 0;
	// The arrays come as bare pointers, so the count is the only bound there is. With
	// p_singlecolor, p_colors holds one colour for the whole polygon, and reading it per vertex
	// would run past its end.
	virtual void canvas_draw_polygon(int p_vertex_count, const int *p_indices, const Vector2 *p_vertices, const Vector2 *p_uvs, const Color *p_colors, const RID &p_texture, bool p_singlecolor) = 0;
	virtual void canvas_set_transform(const Matrix32 &p_transform) = 0;
	virtual void canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_light) = 0;
	virtual void canvas_debug_viewport_shadows(CanvasLight *p_lights_with_shadow) = 0;
	virtual RID canvas_light_occluder_create() = 0;
	virtual void canvas_light_occluder_set_polylines(RID p_occluder, const DVector<Vector2> &p_lines) = 0;
	virtual RID canvas_light_shadow_buffer_create(int p_width) = 0;
	// r_xform_cache belongs to the caller and is there for the implementation to write the light's
	// matrices into; the occluders are only read.
	virtual void canvas_light_shadow_buffer_update(RID p_buffer, const Matrix32 &p_light_xform, int p_light_mask, float p_near, float p_far, CanvasLightOccluderInstance *p_occluders, CameraMatrix *r_xform_cache) = 0;

	/* Environments. */
	virtual RID environment_create() = 0;
	virtual void environment_set_background(RID p_env, VisualServer::EnvironmentBG p_bg) = 0;
	virtual VisualServer::EnvironmentBG environment_get_background(RID p_env) const = 0;
	virtual void environment_set_background_param(RID p_env, VisualServer::EnvironmentBGParam p_param, const Variant &p_value) = 0;
	virtual Variant environment_get_background_param(RID p_env, VisualServer::EnvironmentBGParam p_param) const = 0;
	virtual void environment_set_enable_fx(RID p_env, VisualServer::EnvironmentFx p_effect, bool p_enabled) = 0;
	virtual bool environment_is_fx_enabled(RID p_env, VisualServer::EnvironmentFx p_effect) const = 0;
	virtual void environment_fx_set_param(RID p_env, VisualServer::EnvironmentFxParam p_param, const Variant &p_value) = 0;
	virtual Variant environment_fx_get_param(RID p_env, VisualServer::EnvironmentFxParam p_param) const = 0;

	/* Sampled light. */
	virtual RID sampled_light_dp_create(int p_width, int p_height) = 0;
	// p_data comes without a length, so how much of it is read follows from the width and height
	// given at creation.
	virtual void sampled_light_dp_update(RID p_sampled_light, const Color *p_data, float p_multiplier) = 0;

	/* Kind queries: true when the RID names a resource of that kind. */
	virtual bool is_texture(const RID &p_rid) const = 0;
	// A RID of another kind answers false and not an error, so these queries can be tried one
	// after the other to find out what a RID names.
	virtual bool is_material(const RID &p_rid) const = 0;
	virtual bool is_mesh(const RID &p_rid) const = 0;
	virtual bool is_multimesh(const RID &p_rid) const = 0;
	virtual bool is_immediate(const RID &p_rid) const = 0;
	virtual bool is_particles(const RID &p_rid) const = 0;
	virtual bool is_light(const RID &p_rid) const = 0;
	virtual bool is_light_instance(const RID &p_rid) const = 0;
	virtual bool is_particles_instance(const RID &p_rid) const = 0;
	virtual bool is_skeleton(const RID &p_rid) const = 0;
	virtual bool is_environment(const RID &p_rid) const = 0;
	virtual bool is_shader(const RID &p_rid) const = 0;
	virtual bool is_canvas_light_occluder(const RID &p_rid) const = 0;

	/* Life and miscellany. */
	virtual void free(const RID &p_rid) = 0;
	virtual void init() = 0;
	virtual void finish() = 0;
	virtual bool needs_to_draw_next_frame() const = 0;
	virtual void reload_vram();
	virtual bool has_feature(VisualServer::Features p_feature) const = 0;
	virtual void restore_framebuffer() = 0;
	virtual int get_render_info(VisualServer::RenderInfo p_info) = 0;
	virtual void set_force_16_bits_fbo(bool p_force);

	Rasterizer();
	// Virtual so that deleting through a Rasterizer pointer also runs the implementation's
	// destructor, which is where RasterizerDummy deletes the records still registered.
	virtual ~Rasterizer();

protected:
	/* The options that change a fixed material's shader text, in one word:
	 * the texture-coordinate mode of each textured parameter (two bits
	 * each), which parameters have a texture, the light shader, the five
	 * flags and the valid bit. Keys order by the word. */
	struct FixedMaterialShaderKey {
		// Bits 0 to 15 hold eight modes of two bits, bits 16 to 23 one textured bit per parameter,
		// bits 24 and 25 the light shader, 26 to 30 the flags and 31 the valid bit. The word is
		// full: a ninth parameter would run into its neighbours. Parameter 2 with a texture and
		// mode 3 adds 1 << 18 and 3 << 4, which is 0x40030.
		enum : uint32_t {
			TEXCOORD_MODES = 0xFFFF,
			TEXTURED_PARAMS_SHIFT = 16,
			LIGHT_SHADER_SHIFT = 24,
			USE_ALPHA = 1u << 26,
			USE_COLOR_ARRAY = 1u << 27,
			USE_POINT_SIZE = 1u << 28,
			DISCARD_ALPHA = 1u << 29,
			USE_XY_NORMALMAP = 1u << 30,
			VALID = 1u << 31,
		};
		uint32_t key = 0;

		// The valid bit sets a real key with no options apart from the zero of a default-built
		// one. Without it, a plain material would look like one that has no shader yet.
		bool is_valid() const { return key & VALID; }
		bool has(uint32_t p_bit) const { return key & p_bit; }
		bool is_textured(int p_param) const { return key & (1u << (TEXTURED_PARAMS_SHIFT + p_param)); }
		// For p_param 2 this shifts the word right by 4 and keeps two bits, so 0x40030 gives 3.
		// p_param has to be 0 to 7; higher ones read bits that mean something else.
		int texcoord_mode(int p_param) const { return (key >> (2 * p_param)) & 3; }
		int light_shader() const { return (key >> LIGHT_SHADER_SHIFT) & 3; }
		// Only there so that the key can index a Map; the order says nothing about the options.
		bool operator<(const FixedMaterialShaderKey &p_key) const { return key < p_key.key; }
		bool operator==(const FixedMaterialShaderKey &p_key) const { return key == p_key.key; }
		bool operator!=(const FixedMaterialShaderKey &p_key) const { return key != p_key.key; }
	};

	// One generated shader, shared by the fixed materials whose options give the same key. The
	// count tells _free_shader() when the last of them has moved on and the shader can go.
	struct FixedMaterialShader {
		int users = 0; // fixed materials whose key this is
		RID shader;
	};

	// The options of one fixed material, kept beside the ordinary material that is really drawn.
	// Setters change this record, and the shader follows later through the dirty list.
	struct FixedMaterial {
		RID material;
		bool use_alpha = false;
		bool use_color_array = false;
		bool discard_alpha = false;
		bool use_point_size = false;
		bool use_xy_normalmap = false;
		float point_size = 1.0;
		Transform uv_transform;
		int light_shader = VisualServer::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT;
		RID param_textures[VisualServer::FIXED_MATERIAL_PARAM_MAX];
		Variant param_values[VisualServer::FIXED_MATERIAL_PARAM_MAX];
		// The empty braces set every mode to 0. Without them the integers would start undefined
		// and get_key() could build a different key for equal materials.
		int param_texcoord_modes[VisualServer::FIXED_MATERIAL_PARAM_MAX] = {};
		// The list node sits inside the record, so marking a material dirty allocates nothing and
		// a record is in the list at most once. The record must not move in memory while it is
		// linked.
		SelfList<FixedMaterial> dirty_node;
		FixedMaterialShaderKey shader_key; // of the shader in use; 0: none yet

		// Works the key out from the options as they stand now, while shader_key belongs to the
		// shader in use. Between a setter and the next update the two can differ, and that
		// difference is what calls for another shader.
		FixedMaterialShaderKey get_key() const;
		FixedMaterial();
	};

	// Holds one entry per distinct key, so a hundred materials with equal options share one
	// generated shader with a count of 100.
	Map<FixedMaterialShaderKey, FixedMaterialShader> fixed_shader_cache;
	// Kept as ready names, one per parameter, so that setting a parameter doesn't build its
	// uniform's name from text each time.
	StringName param_uniform_names[VisualServer::FIXED_MATERIAL_PARAM_MAX];
	StringName texture_uniform_names[VisualServer::FIXED_MATERIAL_PARAM_MAX];
	StringName uv_transform_uniform_name;
	StringName point_size_uniform_name;
	/* By the RID's number: a touched material is found in one probe. */
	struct RIDHasher {
		static uint32_t hash(const RID &p_rid) { return p_rid.get_id(); }
	};
	// Stores pointers, so a record keeps its address when the table grows. The dirty list depends
	// on that, as it links nodes inside the records.
	HashMap<RID, FixedMaterial *, RIDHasher> fixed_material_map;
	// Those whose key may have changed; new ones go first.
	SelfList<FixedMaterial>::List dirty_fixed_materials;

	/* For implementations that draw: generates or shares the shader of every
	 * dirty fixed material whose key changed, and sends it the uniforms the
	 * new shader reads. */
	void _update_fixed_materials();
	/* The shader of a key, generated once and counted per user. */
	RID _create_shader(const FixedMaterialShaderKey &p_key);
	// Takes the key and not the RID, so a material that changes shader has to hand in its old key
	// before shader_key is overwritten.
	void _free_shader(const FixedMaterialShaderKey &p_key);
	/* Forgets a fixed material (its ordinary material stays). */
	void _free_fixed_material(const RID &p_material);
	RID create_default_material();
	RID create_overdraw_debug_material();

private:
	// Private, so an implementation can't mark materials itself; it goes through the fixed
	// material setters, which are the ones that change options.
	void _fixed_material_mark_dirty(FixedMaterial *p_material);
};

#endif // RASTERIZER_H
