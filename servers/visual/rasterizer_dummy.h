/* RasterizerDummy: the rasterizer of the headless build. It keeps every
 * resource a graphics device would hold as a record in its own table, so
 * each getter answers what was set, and draws nothing: the frame, scene,
 * shadow and canvas operations do nothing and answer constants. The tables
 * own their records; free deletes one, the destructor deletes those left. */
#ifndef RASTERIZER_DUMMY_H
#define RASTERIZER_DUMMY_H

#include "core/map.h"
#include "servers/visual/particle_system_sw.h"
#include "servers/visual/rasterizer.h"

// Callers hold RIDs, while the record types and their tables stay private, so a change to a
// record's layout does not reach them. Records refer to one another by RID, with two exceptions
// that need care: a Mesh holds raw pointers to surfaces it owns, and a LightInstance holds a raw
// pointer to a Light it does not own. Surface and Particles meet in Geometry so that one helper
// can set the material of either. A resource kind without a table here, such as a render target,
// has no record to look up or delete.
class RasterizerDummy : public Rasterizer {
	struct Texture {
		uint32_t flags = 0;
		int width = 0;
		int height = 0;
		Image::Format format = Image::FORMAT_GRAYSCALE;
		// One image for each cube map side, so an index must lie in 0 to 5. A flat texture uses
		// the single slot named by the default side of texture_set_data and texture_get_data.
		Image image[6];
	};

	// The three code strings start empty, but mode has no initialiser of its own, so the
	// constructor must be given one. That is why this record cannot be made without an argument,
	// unlike Texture or Material.
	struct Shader {
		String vertex_code;
		String fragment_code;
		String light_code;
		VisualServer::ShaderMode mode;
		explicit Shader(VisualServer::ShaderMode p_mode)
		    : mode(p_mode) {}
	};

	struct Material {
		// The values go by position in the MaterialFlag enum: flag 0 starts on and flags 1 to 6
		// start off. Reordering the enum would silently change which flag a new material has on.
		// Flags added beyond these seven would start false, while an enum with fewer than seven
		// would not compile.
		bool flags[VisualServer::MATERIAL_FLAG_MAX] = { true, false, false, false, false, false, false };
		VisualServer::MaterialDepthDrawMode depth_draw_mode = VisualServer::MATERIAL_DEPTH_DRAW_OPAQUE_ONLY;
		VisualServer::MaterialBlendMode blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX;
		float line_width = 1.0;
		// A handle and not a pointer, so the material does not keep the shader record alive. A new
		// material holds an empty RID until a shader is set.
		RID shader;
		// Values are keyed by name and belong to the material, so two materials that use one
		// shader can hold different values for the same parameter.
		Map<StringName, Variant> shader_params;
	};

	/* What a surface and a particles record share: a material, which is
	 * freed with the next one set when the record owns it. */
	struct Geometry {
		RID material;
		bool has_alpha = false;
		// Describes the material held now, not the next one. It starts false, in line with the
		// p_owned default of mesh_surface_set_material and particles_set_material, so a caller
		// must ask for the record to take the material over.
		bool material_owned = false;
		// Virtual so that a Surface or Particles deleted through a Geometry pointer also destroys
		// its own members, such as the arrays or the particle system.
		virtual ~Geometry() {}
	};

	// Allocated one by one and held by pointer in a Mesh, which deletes it. It has no RID of its
	// own: callers reach it by mesh RID and surface index.
	struct Surface : public Geometry {
		Array data;
		Array morph_data;
		bool alpha_sort = false;
		// Held per surface, apart from the count in Mesh, so a later change to the mesh's count
		// does not by itself alter surfaces already added.
		int morph_target_count = 0;
		AABB aabb;
		VisualServer::PrimitiveType primitive = VisualServer::PRIMITIVE_POINTS;
		uint32_t format = 0;
		uint32_t morph_format = 0;
	};

	// Do not copy a Mesh by value. The copy would hold the same surface pointers, and both
	// destructors would then delete the same surfaces.
	struct Mesh {
		Vector<Surface *> surfaces;
		int morph_target_count = 0;
		VisualServer::MorphTargetMode morph_target_mode = VisualServer::MORPH_MODE_NORMALIZED;
		// Kept beside the box of each surface rather than in place of it, so setting this one
		// loses none of the surface boxes.
		AABB custom_aabb;
		// Deletes the surfaces still in the list when the mesh record goes; with an empty list the
		// loop does not run. A surface taken out of the list earlier is out of reach here, so
		// whatever removes it must delete it.
		~Mesh() {
			for (int i = 0; i < surfaces.size(); i++)
				memdelete(surfaces[i]);
		}
	};

	// Carries no data. It gives MultiMesh and ParticlesInstance a common base with a virtual
	// destructor, so either can be deleted through a pointer to it.
	struct GeometryOwner {
		virtual ~GeometryOwner() {}
	};

	struct MultiMesh : public GeometryOwner {
		struct Element {
			Transform xform;
			// Opaque black: the alpha of 1 is given explicitly, so an instance whose colour was
			// never set is not transparent.
			Color color = Color(0, 0, 0, 1);
		};
		AABB aabb;
		RID mesh;
		// Minus one cannot be a number of instances, so a record where no limit was set stays
		// distinct from one set to show 0.
		int visible = -1;
		// Holds transform and colour together for each instance, so one index reaches both. A
		// valid index runs from 0 to size minus 1; with 3 elements that is 0 to 2.
		Vector<Element> elements;
	};

	// Stores the material and nothing else, so the vertices, normals and colours passed between
	// immediate_begin and immediate_end have no place here. The material has no ownership flag,
	// which fits immediate_set_material: it takes no p_owned, unlike its mesh and particles
	// counterparts.
	struct Immediate {
		RID material;
	};

	struct Particles : public Geometry {
		// Holds the emitter's settings, shared by each instance that names this record. The
		// running state is kept apart, in ParticlesInstance.
		ParticleSystemSW data;
	};

	struct ParticlesInstance : public GeometryOwner {
		RID particles;
		// Simulation state held per instance, so two instances of one particles resource can
		// progress independently while reading the same settings.
		ParticleSystemProcessSW particles_process;
		Transform transform;
	};

	struct Skeleton {
		Vector<Transform> bones;
	};

	struct Light {
		// Has no initialiser, so the constructor must set it. No method of this class changes the
		// type later; a light of another type needs a new light_create.
		VisualServer::LightType type;
		// Indexed by LightParam and filled by position, so parameter 1 starts at 45 and parameter
		// 6 at 0.05. Inserting a value in the middle of the enum would shift the defaults after
		// it. Parameters added at the end would start at 0, and fewer than ten would not compile.
		float vars[VisualServer::LIGHT_PARAM_MAX] = { 1.0, 45.0, 1.0, 1.0, 1.0, 0, 0.05f, 0, 0, 0 };
		// Three slots indexed by LightColor: slots 0 and 1 start white, slot 2 black. The size is
		// fixed here rather than taken from the enum, so a fourth colour kind would need a larger
		// array.
		Color colors[3] = { Color(1, 1, 1, 1), Color(1, 1, 1, 1), Color(0, 0, 0, 1) };
		bool shadow_enabled = false;
		RID projector;
		bool volumetric_enabled = false;
		explicit Light(VisualServer::LightType p_type)
		    : type(p_type) {}
	};

	// Several instances can stand for one light, each with its own transform, while colour,
	// parameters and shadow setting stay in the shared Light record.
	struct LightInstance {
		RID light;
		// Points at the record in light_owner, which spares a table lookup. It is not owned and is
		// not cleared when that light is deleted, so it may be read only while the light still
		// exists. Destroying the instance does not follow it, so instances and lights can be
		// deleted in either order.
		Light *base;
		Transform transform;
		// The RID and the pointer must name the same light. Nothing here checks that, so the
		// caller should pass the record it looked up with that very RID.
		LightInstance(RID p_light, Light *p_base)
		    : light(p_light), base(p_base) {}
	};

	struct Environment {
		VisualServer::EnvironmentBG bg_mode = VisualServer::ENV_BG_DEFAULT_COLOR;
		// One Variant per parameter, since parameters can differ in type. A slot holds nil until
		// the constructor or a setter fills it, so a reader must allow for that.
		Variant bg_param[VisualServer::ENV_BG_PARAM_MAX];
		// The empty braces zero the whole array, so each effect starts off. Without them the
		// values would be indeterminate.
		bool fx_enabled[VisualServer::ENV_FX_MAX] = {};
		Variant fx_param[VisualServer::ENV_FX_PARAM_MAX];
		Environment();
	};

	// Empty on purpose of kind alone: it lets the table hand out and recognise RIDs for sampled
	// lights, while the colours given to sampled_light_dp_update have no field to go to.
	struct SampledLight {
	};

	// The tables are mutable because const methods, such as the getters and the kind queries, need
	// them for lookups that are not const. Each kind has a table of its own, which is what allows
	// a RID to be told apart by kind. A new table must also be handled in free and in the
	// destructor, or its records would never be deleted.
	mutable RID_Owner<Texture> texture_owner;
	mutable RID_Owner<Shader> shader_owner;
	mutable RID_Owner<Material> material_owner;
	mutable RID_Owner<Mesh> mesh_owner;
	mutable RID_Owner<MultiMesh> multimesh_owner;
	mutable RID_Owner<Immediate> immediate_owner;
	mutable RID_Owner<Particles> particles_owner;
	mutable RID_Owner<ParticlesInstance> particles_instance_owner;
	// One object for the whole rasterizer, not one per particles instance, so its contents cannot
	// be relied on once another instance has used it. It is not mutable, so const methods cannot
	// fill it.
	ParticleSystemDrawInfoSW particle_draw_info;
	mutable RID_Owner<Skeleton> skeleton_owner;
	mutable RID_Owner<Environment> environment_owner;
	mutable RID_Owner<SampledLight> sampled_light_owner;
	mutable RID_Owner<Light> light_owner;
	mutable RID_Owner<LightInstance> light_instance_owner;

	// Takes the Geometry base so that surfaces and particles follow the same ownership rule. The
	// old flag decides the fate of the old material, so it must be read before p_owned overwrites
	// it. For example, after setting A as owned and then B as not owned, A is freed at the second
	// call, and B is left alone when a third material replaces it.
	void _geometry_set_material(Geometry *p_geometry, RID p_material, bool p_owned);

public:
	/* Textures. */
	RID texture_create() override;
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags = VisualServer::TEXTURE_FLAGS_DEFAULT) override;
	// The default side must stay the same as in texture_get_data. Otherwise a flat texture written
	// without naming a side would be read back from another slot.
	void texture_set_data(RID p_texture, const Image &p_image, VisualServer::CubeMapSide p_cube_side = VisualServer::CUBEMAP_LEFT) override;
	Image texture_get_data(RID p_texture, VisualServer::CubeMapSide p_cube_side = VisualServer::CUBEMAP_LEFT) const override;
	void texture_set_flags(RID p_texture, uint32_t p_flags) override;
	uint32_t texture_get_flags(RID p_texture) const override;
	Image::Format texture_get_format(RID p_texture) const override;
	int texture_get_width(RID p_texture) const override;
	int texture_get_height(RID p_texture) const override;
	bool texture_has_alpha(RID p_texture) const override;
	// Texture has a single width and height pair and no second pair for an override, so an
	// override cannot be stored beside the allocated size.
	void texture_set_size_override(RID p_texture, int p_width, int p_height) override;
	void texture_set_reload_hook(RID p_texture, uint32_t p_owner, const StringName &p_function) const override;
	void texture_set_path(RID p_texture, const String &p_path) override;
	String texture_get_path(RID p_texture) const override;
	void texture_debug_usage(List<VisualServer::TextureInfo> *r_info) override;
	// Takes no texture RID: the switch concerns the rasterizer as a whole, and no field here
	// records it.
	void texture_set_shrink_all_x2_on_set_data(bool p_enable) override;

	/* Shaders. */
	RID shader_create(VisualServer::ShaderMode p_mode = VisualServer::SHADER_MATERIAL) override;
	void shader_set_mode(RID p_shader, VisualServer::ShaderMode p_mode) override;
	VisualServer::ShaderMode shader_get_mode(RID p_shader) const override;
	// The sources come in the order vertex, fragment, light. All three are Strings, so swapped
	// arguments would still compile. Shader has no fields for the three offsets.
	void shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs = 0, int p_fragment_ofs = 0, int p_light_ofs = 0) override;
	String shader_get_fragment_code(RID p_shader) const override;
	String shader_get_vertex_code(RID p_shader) const override;
	String shader_get_light_code(RID p_shader) const override;
	void shader_get_param_list(RID p_shader, List<PropertyInfo> *r_list) const override;
	void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) override;
	RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) const override;
	Variant shader_get_default_param(RID p_shader, const StringName &p_name) override;

	/* Materials. */
	RID material_create() override;
	void material_set_shader(RID p_material, RID p_shader) override;
	RID material_get_shader(RID p_material) const override;
	void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) override;
	Variant material_get_param(RID p_material, const StringName &p_param) const override;
	// The flag serves as an index into the material's array, so it must be below
	// MATERIAL_FLAG_MAX; that value itself is one past the end.
	void material_set_flag(RID p_material, VisualServer::MaterialFlag p_flag, bool p_enabled) override;
	bool material_get_flag(RID p_material, VisualServer::MaterialFlag p_flag) const override;
	void material_set_depth_draw_mode(RID p_material, VisualServer::MaterialDepthDrawMode p_mode) override;
	VisualServer::MaterialDepthDrawMode material_get_depth_draw_mode(RID p_material) const override;
	void material_set_blend_mode(RID p_material, VisualServer::MaterialBlendMode p_mode) override;
	VisualServer::MaterialBlendMode material_get_blend_mode(RID p_material) const override;
	void material_set_line_width(RID p_material, float p_line_width) override;
	float material_get_line_width(RID p_material) const override;

	/* Meshes. */
	RID mesh_create() override;
	void mesh_add_surface(RID p_mesh, VisualServer::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes = Array(), bool p_alpha_sort = false) override;
	Array mesh_get_surface_arrays(RID p_mesh, int p_surface) const override;
	Array mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) const override;
	void mesh_add_custom_surface(RID p_mesh, const Variant &p_dat) override;
	void mesh_set_morph_target_count(RID p_mesh, int p_amount) override;
	int mesh_get_morph_target_count(RID p_mesh) const override;
	void mesh_set_morph_target_mode(RID p_mesh, VisualServer::MorphTargetMode p_mode) override;
	VisualServer::MorphTargetMode mesh_get_morph_target_mode(RID p_mesh) const override;
	// Passing true for p_owned hands the material over to the surface. The caller should then not
	// free it as well, nor give it as owned to a second surface, since each would free it on its
	// next change.
	void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned = false) override;
	RID mesh_surface_get_material(RID p_mesh, int p_surface) const override;
	int mesh_surface_get_array_len(RID p_mesh, int p_surface) const override;
	int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const override;
	uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const override;
	VisualServer::PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const override;
	// Surfaces are addressed by position, so removal renumbers those behind: with surfaces 0, 1
	// and 2, removing 1 makes the old 2 the new 1. Indices a caller kept from before are then out
	// of date. To remove several, go from the highest index down.
	void mesh_remove_surface(RID p_mesh, int p_index) override;
	int mesh_get_surface_count(RID p_mesh) const override;
	AABB mesh_get_aabb(RID p_mesh, RID p_skeleton = RID()) const override;
	void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) override;
	AABB mesh_get_custom_aabb(RID p_mesh) const override;

	/* Multimeshes. */
	RID multimesh_create() override;
	void multimesh_set_instance_count(RID p_multimesh, int p_count) override;
	int multimesh_get_instance_count(RID p_multimesh) const override;
	void multimesh_set_mesh(RID p_multimesh, RID p_mesh) override;
	void multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) override;
	void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) override;
	void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) override;
	RID multimesh_get_mesh(RID p_multimesh) const override;
	AABB multimesh_get_aabb(RID p_multimesh) const override;
	Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) const override;
	Color multimesh_instance_get_color(RID p_multimesh, int p_index) const override;
	// Separate from the instance count: it changes how many instances count as visible without
	// dropping any element, so their transforms and colours remain for later.
	void multimesh_set_visible_instances(RID p_multimesh, int p_visible) override;
	int multimesh_get_visible_instances(RID p_multimesh) const override;

	/* Immediate geometry. */
	RID immediate_create() override;
	void immediate_begin(RID p_immediate, VisualServer::PrimitiveType p_primitive, RID p_texture = RID()) override;
	void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) override;
	void immediate_normal(RID p_immediate, const Vector3 &p_normal) override;
	void immediate_tangent(RID p_immediate, const Plane &p_tangent) override;
	void immediate_color(RID p_immediate, const Color &p_color) override;
	void immediate_uv(RID p_immediate, const Vector2 &p_uv) override;
	void immediate_uv2(RID p_immediate, const Vector2 &p_uv) override;
	void immediate_end(RID p_immediate) override;
	void immediate_clear(RID p_immediate) override;
	AABB immediate_get_aabb(RID p_immediate) const override;
	void immediate_set_material(RID p_immediate, RID p_material) override;
	RID immediate_get_material(RID p_immediate) const override;

	/* Particles. */
	RID particles_create() override;
	void particles_set_amount(RID p_particles, int p_amount) override;
	int particles_get_amount(RID p_particles) const override;
	void particles_set_emitting(RID p_particles, bool p_emitting) override;
	bool particles_is_emitting(RID p_particles) const override;
	void particles_set_visibility_aabb(RID p_particles, const AABB &p_visibility) override;
	AABB particles_get_visibility_aabb(RID p_particles) const override;
	void particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) override;
	Vector3 particles_get_emission_half_extents(RID p_particles) const override;
	void particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_base_velocity) override;
	Vector3 particles_get_emission_base_velocity(RID p_particles) const override;
	void particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) override;
	DVector<Vector3> particles_get_emission_points(RID p_particles) const override;
	void particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) override;
	Vector3 particles_get_gravity_normal(RID p_particles) const override;
	void particles_set_variable(RID p_particles, VisualServer::ParticleVariable p_variable, float p_value) override;
	float particles_get_variable(RID p_particles, VisualServer::ParticleVariable p_variable) const override;
	void particles_set_randomness(RID p_particles, VisualServer::ParticleVariable p_variable, float p_randomness) override;
	float particles_get_randomness(RID p_particles, VisualServer::ParticleVariable p_variable) const override;
	void particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) override;
	float particles_get_color_phase_pos(RID p_particles, int p_phase) const override;
	void particles_set_color_phases(RID p_particles, int p_phases) override;
	int particles_get_color_phases(RID p_particles) const override;
	void particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) override;
	Color particles_get_color_phase_color(RID p_particles, int p_phase) const override;
	void particles_set_attractors(RID p_particles, int p_attractors) override;
	int particles_get_attractors(RID p_particles) const override;
	void particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) override;
	Vector3 particles_get_attractor_pos(RID p_particles, int p_attractor) const override;
	void particles_set_attractor_strength(RID p_particles, int p_attractor, float p_force) override;
	float particles_get_attractor_strength(RID p_particles, int p_attractor) const override;
	void particles_set_material(RID p_particles, RID p_material, bool p_owned = false) override;
	RID particles_get_material(RID p_particles) const override;
	AABB particles_get_aabb(RID p_particles) const override;
	void particles_set_height_from_velocity(RID p_particles, bool p_enable) override;
	bool particles_has_height_from_velocity(RID p_particles) const override;
	void particles_set_use_local_coordinates(RID p_particles, bool p_enable) override;
	bool particles_is_using_local_coordinates(RID p_particles) const override;

	/* Skeletons. */
	RID skeleton_create() override;
	// Sets how many bones exist, so it comes before skeleton_bone_set_transform: a new skeleton
	// has an empty list, and no bone index is valid in it.
	void skeleton_resize(RID p_skeleton, int p_bones) override;
	int skeleton_get_bone_count(RID p_skeleton) const override;
	void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override;
	Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) override;

	/* Lights. */
	RID light_create(VisualServer::LightType p_type) override;
	VisualServer::LightType light_get_type(RID p_light) const override;
	void light_set_color(RID p_light, VisualServer::LightColor p_type, const Color &p_color) override;
	Color light_get_color(RID p_light, VisualServer::LightColor p_type) const override;
	void light_set_shadow(RID p_light, bool p_enabled) override;
	bool light_has_shadow(RID p_light) const override;
	void light_set_volumetric(RID p_light, bool p_enabled) override;
	bool light_is_volumetric(RID p_light) const override;
	void light_set_projector(RID p_light, RID p_texture) override;
	RID light_get_projector(RID p_light) const override;
	void light_set_var(RID p_light, VisualServer::LightParam p_var, float p_value) override;
	float light_get_var(RID p_light, VisualServer::LightParam p_var) const override;
	// Light has no field named for the operator, nor for the omni and directional shadow modes and
	// the directional shadow parameters that follow.
	void light_set_operator(RID p_light, VisualServer::LightOp p_op) override;
	VisualServer::LightOp light_get_operator(RID p_light) const override;
	void light_omni_set_shadow_mode(RID p_light, VisualServer::LightOmniShadowMode p_mode) override;
	VisualServer::LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) const override;
	void light_directional_set_shadow_mode(RID p_light, VisualServer::LightDirectionalShadowMode p_mode) override;
	VisualServer::LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) const override;
	void light_directional_set_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param, float p_value) override;
	float light_directional_get_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param) const override;
	AABB light_get_aabb(RID p_light) const override;

	/* Light instances and shadows. */
	RID light_instance_create(RID p_light) override;
	void light_instance_set_transform(RID p_light_instance, const Transform &p_transform) override;
	ShadowType light_instance_get_shadow_type(RID p_light_instance, bool p_far = false) const override;
	int light_instance_get_shadow_passes(RID p_light_instance) const override;
	void light_instance_set_shadow_transform(RID p_light_instance, int p_index, const CameraMatrix &p_camera, const Transform &p_transform, float p_split_near = 0, float p_split_far = 0) override;
	int light_instance_get_shadow_size(RID p_light_instance, int p_index = 0) const override;
	bool light_instance_get_pssm_shadow_overlap(RID p_light_instance) const override;
	void shadow_clear_near() override;
	bool shadow_allocate_near(RID p_light_instance) override;
	bool shadow_allocate_far(RID p_light_instance) override;

	/* Particles instances. */
	RID particles_instance_create(RID p_particles) override;
	// Moves one instance. The particles resource holds no transform, so other instances of it stay
	// where they are.
	void particles_instance_set_transform(RID p_particles_instance, const Transform &p_transform) override;

	/* Viewport data and render targets. */
	RID viewport_data_create() override;
	RID render_target_create() override;
	void render_target_set_size(RID p_render_target, int p_width, int p_height) override;
	RID render_target_get_texture(RID p_render_target) const override;
	bool render_target_renedered_in_frame(RID p_render_target) override;

	/* Frame, scene and shadow pass. */
	void begin_frame() override;
	void set_viewport(const VisualServer::ViewportRect &p_viewport) override;
	void set_render_target(RID p_render_target, bool p_transparent_bg = false, bool p_vflip = false) override;
	void clear_viewport(const Color &p_color) override;
	// As this draws nothing, the image is left as the caller passed it; it should not be taken for
	// a picture of the frame.
	void capture_viewport(Image *r_capture) override;
	void begin_scene(RID p_viewport_data, RID p_env, VisualServer::ScenarioDebugMode p_debug) override;
	void begin_shadow_map(RID p_light_instance, int p_shadow_pass) override;
	void set_camera(const Transform &p_world, const CameraMatrix &p_projection, bool p_ortho_hint) override;
	void add_light(RID p_light_instance) override;
	void add_mesh(const RID &p_mesh, const InstanceData *p_data) override;
	void add_multimesh(const RID &p_multimesh, const InstanceData *p_data) override;
	void add_immediate(const RID &p_immediate, const InstanceData *p_data) override;
	void add_particles(const RID &p_particle_instance, const InstanceData *p_data) override;
	void end_scene() override;
	void end_shadow_map() override;
	void end_frame() override;

	/* Canvas. */
	void begin_canvas_bg() override;
	void canvas_begin() override;
	void canvas_disable_blending() override;
	void canvas_set_opacity(float p_opacity) override;
	void canvas_set_blend_mode(VisualServer::MaterialBlendMode p_mode) override;
	void canvas_begin_rect(const Matrix32 &p_transform) override;
	void canvas_set_clip(bool p_clip, const Rect2 &p_rect) override;
	void canvas_end_rect() override;
	void canvas_draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) override;
	void canvas_draw_rect(const Rect2 &p_rect, int p_flags, const Rect2 &p_source, RID p_texture, const Color &p_modulate) override;
	void canvas_draw_style_box(const Rect2 &p_rect, const Rect2 &p_src_region, RID p_texture, const float *p_margins, bool p_draw_center = true, const Color &p_modulate = Color(1, 1, 1)) override;
	void canvas_draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width) override;
	void canvas_draw_polygon(int p_vertex_count, const int *p_indices, const Vector2 *p_vertices, const Vector2 *p_uvs, const Color *p_colors, const RID &p_texture, bool p_singlecolor) override;
	void canvas_set_transform(const Matrix32 &p_transform) override;
	void canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_light) override;
	void canvas_debug_viewport_shadows(CanvasLight *p_lights_with_shadow) override;
	RID canvas_light_occluder_create() override;
	void canvas_light_occluder_set_polylines(RID p_occluder, const DVector<Vector2> &p_lines) override;
	RID canvas_light_shadow_buffer_create(int p_width) override;
	// The results would go to r_xform_cache, which belongs to the caller. Since canvas work does
	// nothing here, the caller's matrix keeps its earlier contents.
	void canvas_light_shadow_buffer_update(RID p_buffer, const Matrix32 &p_light_xform, int p_light_mask, float p_near, float p_far, CanvasLightOccluderInstance *p_occluders, CameraMatrix *r_xform_cache) override;

	/* Environments. */
	RID environment_create() override;
	void environment_set_background(RID p_env, VisualServer::EnvironmentBG p_bg) override;
	VisualServer::EnvironmentBG environment_get_background(RID p_env) const override;
	// Background and effect parameters live in separate arrays with separate enums, so index 0
	// here and index 0 in environment_fx_set_param are different slots.
	void environment_set_background_param(RID p_env, VisualServer::EnvironmentBGParam p_param, const Variant &p_value) override;
	Variant environment_get_background_param(RID p_env, VisualServer::EnvironmentBGParam p_param) const override;
	// The switch is stored apart from the effect's parameters, so turning an effect off and on
	// again need not lose their values.
	void environment_set_enable_fx(RID p_env, VisualServer::EnvironmentFx p_effect, bool p_enabled) override;
	bool environment_is_fx_enabled(RID p_env, VisualServer::EnvironmentFx p_effect) const override;
	void environment_fx_set_param(RID p_env, VisualServer::EnvironmentFxParam p_param, const Variant &p_value) override;
	Variant environment_fx_get_param(RID p_env, VisualServer::EnvironmentFxParam p_param) const override;

	/* Sampled light. */
	RID sampled_light_dp_create(int p_width, int p_height) override;
	void sampled_light_dp_update(RID p_sampled_light, const Color *p_data, float p_multiplier) override;

	/* Kind queries. */
	bool is_texture(const RID &p_rid) const override;
	bool is_material(const RID &p_rid) const override;
	bool is_mesh(const RID &p_rid) const override;
	bool is_multimesh(const RID &p_rid) const override;
	bool is_immediate(const RID &p_rid) const override;
	bool is_particles(const RID &p_rid) const override;
	bool is_light(const RID &p_rid) const override;
	bool is_light_instance(const RID &p_rid) const override;
	bool is_particles_instance(const RID &p_rid) const override;
	bool is_skeleton(const RID &p_rid) const override;
	bool is_environment(const RID &p_rid) const override;
	bool is_shader(const RID &p_rid) const override;
	// Unlike the other kind queries, this one has no table of occluders to consult.
	bool is_canvas_light_occluder(const RID &p_rid) const override;

	/* Life and miscellany. */
	void free(const RID &p_rid) override;
	void init() override;
	void finish() override;
	bool needs_to_draw_next_frame() const override;
	bool has_feature(VisualServer::Features p_feature) const override;
	void restore_framebuffer() override;
	int get_render_info(VisualServer::RenderInfo p_info) override;

	RasterizerDummy();
	// Being an override of a virtual destructor, it also runs when the object is deleted through a
	// Rasterizer pointer. Deleting a mesh record here takes its surfaces along through the Mesh
	// destructor, so surfaces need no pass of their own.
	~RasterizerDummy() override;
};

#endif // RASTERIZER_DUMMY_H
