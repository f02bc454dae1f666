/* The visual server's operations, one row per operation and one list per kind
 * of resource, in the order of their virtual slots. The interface declares
 * and binds them from these rows, the raster server forwards them and the
 * recording double records them; an operation is added or changed here once.
 *
 * OP(result, name, parameters, arguments, qualifier, raster, change, double, script, defaults):
 * - parameters: the declaration's list with its C++ defaults; arguments: the
 *   same names in order; qualifier: const or nonconst;
 * - raster: fwd, the rasterizer's operation of the same name and arguments;
 *   none, nothing done and the result type's default answered; hand, written
 *   in the raster server's sources; base, a member of the interface itself
 *   with its body there (not virtual);
 * - change: counted, a call the raster server counts for has_changed, or kept;
 * - double: rec, recorded by the test double, or own, written there;
 * - script: bound, registered for scripts under its name with the defaults
 *   (in argument order, for the last arguments); adapter, registered under
 *   its name for the interface's script adapter _name; or hidden. */
#ifndef VISUAL_SERVER_OPS_H
#define VISUAL_SERVER_OPS_H

/* (a, b) as a, b. */
#define VISUAL_SERVER_OP_LIST(...) __VA_ARGS__

// The qualifier word of a row is pasted behind this prefix, so the two macros turn it into the
// text that ends the declaration: const gives const, nonconst gives nothing. A row needs a word in
// either case because the word completes a macro name. Only these two spellings resolve; another
// word would leave an undefined name in the declaration and stop the build. For example
// texture_get_width ends in const, while texture_set_flags ends right after its parameter list.
#define VISUAL_SERVER_OP_QUALIFIER_const const
#define VISUAL_SERVER_OP_QUALIFIER_nonconst

/* The interface's declaration of a row. */
#define VISUAL_SERVER_OP_DECLARE(m_result, m_name, m_params, m_args, m_qualifier, m_raster, m_change, m_double, m_script, m_defaults) \
	VISUAL_SERVER_OP_DECLARE_##m_raster(m_result, m_name, m_params, VISUAL_SERVER_OP_QUALIFIER_##m_qualifier)
// Takes the parameters as one argument: the parentheses around a row's list shield its commas and
// then serve as the parentheses of the declaration. The row for texture_get_width becomes virtual
// uint32_t texture_get_width (RID p_texture) const = 0; with the semicolon included, since the
// lists put no separator between rows. Being pure, each such operation must be overridden before a
// class can be instantiated. A default value in the list belongs to this declaration, so it
// applies to calls made through the interface type. A result type with a comma outside parentheses
// would be split into two arguments.
#define VISUAL_SERVER_OP_DECLARE_PURE(m_result, m_name, m_params, m_qualifier) virtual m_result m_name m_params m_qualifier = 0;
// The raster word is pasted to form this name, which is then replaced by the name of the pure
// form; the argument list that follows in VISUAL_SERVER_OP_DECLARE is picked up when the result is
// scanned again. That is why the name is defined here without parameters of its own. A new raster
// word needs a macro of this kind too, or the rows using it do not expand to a declaration.
#define VISUAL_SERVER_OP_DECLARE_fwd VISUAL_SERVER_OP_DECLARE_PURE
// A row that does nothing in the raster server still declares a pure virtual, as with
// texture_can_stream and mesh_add_custom_surface. It therefore keeps its virtual slot, and each
// concrete class has to define it. The default answer comes from the implementing class, not from
// this declaration.
#define VISUAL_SERVER_OP_DECLARE_none VISUAL_SERVER_OP_DECLARE_PURE
// The declaration is the same as for a forwarded row, so changing a row between fwd, none and hand
// leaves the interface's signature and slot order alone and only moves where the body comes from.
// With hand, as for room_create or camera_set_transform, the raster server needs a written
// definition whose parameters and constness match the row exactly, because a mismatch does not
// override the pure virtual.
#define VISUAL_SERVER_OP_DECLARE_hand VISUAL_SERVER_OP_DECLARE_PURE
// Takes the same four arguments as the pure form, so that VISUAL_SERVER_OP_DECLARE can pass either
// one the same list. It leaves out virtual and = 0: the row for texture_create_from_image becomes
// a plain member returning RID, with its default for p_flags intact. Such a row takes no virtual
// slot wherever it stands in its list, and a function of the same name in a derived class would
// hide it, not override it, so calls through the interface would still reach the interface's body.
// Turning a row into or out of base changes the slots of the rows after it.
#define VISUAL_SERVER_OP_DECLARE_base(m_result, m_name, m_params, m_qualifier) m_result m_name m_params m_qualifier;

/* Textures. */
#define VISUAL_SERVER_TEXTURE_OPS(OP)                                                                                                                                                                         \
	OP(RID, texture_create, (), (), nonconst, fwd, kept, rec, bound, ())                                                                                                                                      \
	/* Makes a texture from the image: texture_create, then texture_allocate and texture_set_data. */                                                                                                         \
	OP(RID, texture_create_from_image, (const Image &p_image, uint32_t p_flags = TEXTURE_FLAGS_DEFAULT), (p_image, p_flags), nonconst, base, kept, own, bound, (TEXTURE_FLAGS_DEFAULT))                       \
	OP(void, texture_allocate, (RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags), (p_texture, p_width, p_height, p_format, p_flags), nonconst, fwd, kept, rec, hidden, ()) \
	OP(void, texture_set_data, (RID p_texture, const Image &p_image, CubeMapSide p_cube_side), (p_texture, p_image, p_cube_side), nonconst, fwd, counted, rec, hidden, ())                                    \
	OP(Image, texture_get_data, (RID p_texture, CubeMapSide p_cube_side), (p_texture, p_cube_side), const, fwd, kept, rec, hidden, ())                                                                        \
	OP(void, texture_set_flags, (RID p_texture, uint32_t p_flags), (p_texture, p_flags), nonconst, fwd, counted, rec, bound, ())                                                                              \
	OP(uint32_t, texture_get_flags, (RID p_texture), (p_texture), const, fwd, kept, rec, bound, ())                                                                                                           \
	OP(Image::Format, texture_get_format, (RID p_texture), (p_texture), const, fwd, kept, rec, hidden, ())                                                                                                    \
	OP(uint32_t, texture_get_width, (RID p_texture), (p_texture), const, fwd, kept, rec, bound, ())                                                                                                           \
	OP(uint32_t, texture_get_height, (RID p_texture), (p_texture), const, fwd, kept, rec, bound, ())                                                                                                          \
	OP(void, texture_set_size_override, (RID p_texture, int p_width, int p_height), (p_texture, p_width, p_height), nonconst, fwd, kept, rec, hidden, ())                                                     \
	OP(bool, texture_can_stream, (RID p_texture), (p_texture), const, none, kept, rec, hidden, ())                                                                                                            \
	/* The object of that instance id gets the method called when the texture must be reloaded. */                                                                                                            \
	OP(void, texture_set_reload_hook, (RID p_texture, uint32_t p_owner, const StringName &p_function), (p_texture, p_owner, p_function), const, fwd, kept, rec, hidden, ())                                   \
	OP(void, texture_set_path, (RID p_texture, const String &p_path), (p_texture, p_path), nonconst, fwd, kept, rec, hidden, ())                                                                              \
	OP(String, texture_get_path, (RID p_texture), (p_texture), const, fwd, kept, rec, hidden, ())                                                                                                             \
	OP(void, texture_set_shrink_all_x2_on_set_data, (bool p_enable), (p_enable), nonconst, fwd, kept, rec, bound, ())                                                                                         \
	/* Appends one record per texture. */                                                                                                                                                                     \
	OP(void, texture_debug_usage, (List<TextureInfo> * r_info), (r_info), nonconst, fwd, kept, own, hidden, ())

/* Shaders. */
#define VISUAL_SERVER_SHADER_OPS(OP)                                                                                                                                                                                                                                                                         \
	OP(RID, shader_create, (ShaderMode p_mode = SHADER_MATERIAL), (p_mode), nonconst, fwd, kept, rec, bound, (SHADER_MATERIAL))                                                                                                                                                                              \
	OP(void, shader_set_mode, (RID p_shader, ShaderMode p_mode), (p_shader, p_mode), nonconst, fwd, counted, rec, bound, ())                                                                                                                                                                                 \
	OP(ShaderMode, shader_get_mode, (RID p_shader), (p_shader), const, fwd, kept, rec, hidden, ())                                                                                                                                                                                                           \
	OP(void, shader_set_code, (RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs), (p_shader, p_vertex, p_fragment, p_light, p_vertex_ofs, p_fragment_ofs, p_light_ofs), nonconst, fwd, counted, rec, hidden, ()) \
	OP(String, shader_get_fragment_code, (RID p_shader), (p_shader), const, fwd, kept, rec, hidden, ())                                                                                                                                                                                                      \
	OP(String, shader_get_vertex_code, (RID p_shader), (p_shader), const, fwd, kept, rec, hidden, ())                                                                                                                                                                                                        \
	OP(String, shader_get_light_code, (RID p_shader), (p_shader), const, fwd, kept, rec, hidden, ())                                                                                                                                                                                                         \
	OP(void, shader_get_param_list, (RID p_shader, List<PropertyInfo> * p_param_list), (p_shader, p_param_list), const, fwd, kept, own, hidden, ())                                                                                                                                                          \
	OP(void, shader_set_default_texture_param, (RID p_shader, const StringName &p_name, RID p_texture), (p_shader, p_name, p_texture), nonconst, fwd, kept, rec, hidden, ())                                                                                                                                 \
	OP(RID, shader_get_default_texture_param, (RID p_shader, const StringName &p_name), (p_shader, p_name), const, fwd, kept, rec, hidden, ())

/* Materials. */
#define VISUAL_SERVER_MATERIAL_OPS(OP)                                                                                                                                        \
	OP(RID, material_create, (), (), nonconst, fwd, kept, rec, bound, ())                                                                                                     \
	OP(void, material_set_shader, (RID p_material, RID p_shader), (p_material, p_shader), nonconst, fwd, counted, rec, bound, ())                                             \
	OP(RID, material_get_shader, (RID p_material), (p_material), const, fwd, kept, rec, bound, ())                                                                            \
	OP(void, material_set_param, (RID p_material, const StringName &p_param, const Variant &p_value), (p_material, p_param, p_value), nonconst, fwd, counted, rec, bound, ()) \
	OP(Variant, material_get_param, (RID p_material, const StringName &p_param), (p_material, p_param), const, fwd, kept, rec, bound, ())                                     \
	OP(void, material_set_flag, (RID p_material, MaterialFlag p_flag, bool p_enabled), (p_material, p_flag, p_enabled), nonconst, fwd, counted, rec, bound, ())               \
	OP(bool, material_get_flag, (RID p_material, MaterialFlag p_flag), (p_material, p_flag), const, fwd, kept, rec, bound, ())                                                \
	OP(void, material_set_depth_draw_mode, (RID p_material, MaterialDepthDrawMode p_mode), (p_material, p_mode), nonconst, fwd, counted, rec, hidden, ())                     \
	OP(MaterialDepthDrawMode, material_get_depth_draw_mode, (RID p_material), (p_material), const, fwd, kept, rec, hidden, ())                                                \
	OP(void, material_set_blend_mode, (RID p_material, MaterialBlendMode p_mode), (p_material, p_mode), nonconst, fwd, counted, rec, bound, ())                               \
	OP(MaterialBlendMode, material_get_blend_mode, (RID p_material), (p_material), const, fwd, kept, rec, bound, ())                                                          \
	OP(void, material_set_line_width, (RID p_material, float p_width), (p_material, p_width), nonconst, fwd, counted, rec, bound, ())                                         \
	OP(float, material_get_line_width, (RID p_material), (p_material), const, fwd, kept, rec, bound, ())

/* Fixed materials. */
#define VISUAL_SERVER_FIXED_MATERIAL_OPS(OP)                                                                                                                                                                   \
	OP(RID, fixed_material_create, (), (), nonconst, fwd, kept, rec, hidden, ())                                                                                                                               \
	OP(void, fixed_material_set_flag, (RID p_material, FixedMaterialFlags p_flag, bool p_enabled), (p_material, p_flag, p_enabled), nonconst, fwd, kept, rec, hidden, ())                                      \
	OP(bool, fixed_material_get_flag, (RID p_material, FixedMaterialFlags p_flag), (p_material, p_flag), const, fwd, kept, rec, hidden, ())                                                                    \
	OP(void, fixed_material_set_param, (RID p_material, FixedMaterialParam p_parameter, const Variant &p_value), (p_material, p_parameter, p_value), nonconst, hand, counted, rec, hidden, ())                 \
	OP(Variant, fixed_material_get_param, (RID p_material, FixedMaterialParam p_parameter), (p_material, p_parameter), const, hand, kept, rec, hidden, ())                                                     \
	OP(void, fixed_material_set_texture, (RID p_material, FixedMaterialParam p_parameter, RID p_texture), (p_material, p_parameter, p_texture), nonconst, fwd, counted, rec, hidden, ())                       \
	OP(RID, fixed_material_get_texture, (RID p_material, FixedMaterialParam p_parameter), (p_material, p_parameter), const, fwd, kept, rec, hidden, ())                                                        \
	OP(void, fixed_material_set_light_shader, (RID p_material, FixedMaterialLightShader p_shader), (p_material, p_shader), nonconst, fwd, counted, rec, hidden, ())                                            \
	OP(FixedMaterialLightShader, fixed_material_get_light_shader, (RID p_material), (p_material), const, fwd, kept, rec, hidden, ())                                                                           \
	OP(void, fixed_material_set_texcoord_mode, (RID p_material, FixedMaterialParam p_parameter, FixedMaterialTexCoordMode p_mode), (p_material, p_parameter, p_mode), nonconst, fwd, counted, rec, hidden, ()) \
	OP(FixedMaterialTexCoordMode, fixed_material_get_texcoord_mode, (RID p_material, FixedMaterialParam p_parameter), (p_material, p_parameter), const, fwd, kept, rec, hidden, ())                            \
	OP(void, fixed_material_set_uv_transform, (RID p_material, const Transform &p_transform), (p_material, p_transform), nonconst, fwd, counted, rec, hidden, ())                                              \
	OP(Transform, fixed_material_get_uv_transform, (RID p_material), (p_material), const, fwd, kept, rec, hidden, ())                                                                                          \
	OP(void, fixed_material_set_point_size, (RID p_material, float p_size), (p_material, p_size), nonconst, fwd, counted, rec, hidden, ())                                                                     \
	OP(float, fixed_material_get_point_size, (RID p_material), (p_material), const, fwd, kept, rec, hidden, ())

/* Meshes. A surface's arrays come as a list of ARRAY_MAX entries indexed by ArrayType; an owned material is freed with its surface. */
#define VISUAL_SERVER_MESH_OPS(OP)                                                                                                                                                                                                                                                     \
	OP(RID, mesh_create, (), (), nonconst, fwd, kept, rec, bound, ())                                                                                                                                                                                                                  \
	OP(void, mesh_add_surface, (RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays = Array(), bool p_alpha_sort = false), (p_mesh, p_primitive, p_arrays, p_morph_arrays, p_alpha_sort), nonconst, hand, counted, rec, bound, (Array(), false)) \
	OP(Array, mesh_get_surface_arrays, (RID p_mesh, int p_surface), (p_mesh, p_surface), const, fwd, kept, rec, hidden, ())                                                                                                                                                            \
	OP(Array, mesh_get_surface_morph_arrays, (RID p_mesh, int p_surface), (p_mesh, p_surface), const, fwd, kept, rec, hidden, ())                                                                                                                                                      \
	OP(void, mesh_add_custom_surface, (RID p_mesh, const Variant &p_data), (p_mesh, p_data), nonconst, none, kept, rec, hidden, ())                                                                                                                                                    \
	OP(void, mesh_set_morph_target_count, (RID p_mesh, int p_amount), (p_mesh, p_amount), nonconst, hand, kept, rec, hidden, ())                                                                                                                                                       \
	OP(int, mesh_get_morph_target_count, (RID p_mesh), (p_mesh), const, fwd, kept, rec, hidden, ())                                                                                                                                                                                    \
	OP(void, mesh_set_morph_target_mode, (RID p_mesh, MorphTargetMode p_mode), (p_mesh, p_mode), nonconst, fwd, kept, rec, hidden, ())                                                                                                                                                 \
	OP(MorphTargetMode, mesh_get_morph_target_mode, (RID p_mesh), (p_mesh), const, fwd, kept, rec, hidden, ())                                                                                                                                                                         \
	OP(void, mesh_surface_set_material, (RID p_mesh, int p_surface, RID p_material, bool p_owned = false), (p_mesh, p_surface, p_material, p_owned), nonconst, fwd, counted, rec, bound, (false))                                                                                      \
	OP(RID, mesh_surface_get_material, (RID p_mesh, int p_surface), (p_mesh, p_surface), const, fwd, kept, rec, bound, ())                                                                                                                                                             \
	OP(int, mesh_surface_get_array_len, (RID p_mesh, int p_surface), (p_mesh, p_surface), const, fwd, kept, rec, bound, ())                                                                                                                                                            \
	OP(int, mesh_surface_get_array_index_len, (RID p_mesh, int p_surface), (p_mesh, p_surface), const, fwd, kept, rec, bound, ())                                                                                                                                                      \
	OP(uint32_t, mesh_surface_get_format, (RID p_mesh, int p_surface), (p_mesh, p_surface), const, fwd, kept, rec, bound, ())                                                                                                                                                          \
	OP(PrimitiveType, mesh_surface_get_primitive_type, (RID p_mesh, int p_surface), (p_mesh, p_surface), const, fwd, kept, rec, bound, ())                                                                                                                                             \
	OP(void, mesh_remove_surface, (RID p_mesh, int p_index), (p_mesh, p_index), nonconst, hand, kept, rec, bound, ())                                                                                                                                                                  \
	OP(int, mesh_get_surface_count, (RID p_mesh), (p_mesh), const, fwd, kept, rec, bound, ())                                                                                                                                                                                          \
	OP(void, mesh_set_custom_aabb, (RID p_mesh, const AABB &p_aabb), (p_mesh, p_aabb), nonconst, hand, counted, rec, hidden, ())                                                                                                                                                       \
	OP(AABB, mesh_get_custom_aabb, (RID p_mesh), (p_mesh), const, fwd, kept, rec, hidden, ())                                                                                                                                                                                          \
	OP(void, mesh_clear, (RID p_mesh), (p_mesh), nonconst, hand, kept, rec, hidden, ())

/* Multimeshes. */
#define VISUAL_SERVER_MULTIMESH_OPS(OP)                                                                                                                                                   \
	OP(RID, multimesh_create, (), (), nonconst, fwd, kept, rec, bound, ())                                                                                                                \
	OP(void, multimesh_set_instance_count, (RID p_multimesh, int p_count), (p_multimesh, p_count), nonconst, fwd, counted, rec, hidden, ())                                               \
	OP(int, multimesh_get_instance_count, (RID p_multimesh), (p_multimesh), const, fwd, kept, rec, hidden, ())                                                                            \
	OP(void, multimesh_set_mesh, (RID p_multimesh, RID p_mesh), (p_multimesh, p_mesh), nonconst, fwd, counted, rec, bound, ())                                                            \
	OP(void, multimesh_set_aabb, (RID p_multimesh, const AABB &p_aabb), (p_multimesh, p_aabb), nonconst, hand, counted, rec, bound, ())                                                   \
	OP(void, multimesh_instance_set_transform, (RID p_multimesh, int p_index, const Transform &p_transform), (p_multimesh, p_index, p_transform), nonconst, fwd, counted, rec, bound, ()) \
	OP(void, multimesh_instance_set_color, (RID p_multimesh, int p_index, const Color &p_color), (p_multimesh, p_index, p_color), nonconst, fwd, counted, rec, bound, ())                 \
	OP(RID, multimesh_get_mesh, (RID p_multimesh), (p_multimesh), const, fwd, kept, rec, bound, ())                                                                                       \
	OP(AABB, multimesh_get_aabb, (RID p_multimesh, const AABB &p_aabb), (p_multimesh, p_aabb), const, hand, kept, rec, bound, ())                                                         \
	OP(Transform, multimesh_instance_get_transform, (RID p_multimesh, int p_index), (p_multimesh, p_index), const, fwd, kept, rec, bound, ())                                             \
	OP(Color, multimesh_instance_get_color, (RID p_multimesh, int p_index), (p_multimesh, p_index), const, fwd, kept, rec, bound, ())                                                     \
	OP(void, multimesh_set_visible_instances, (RID p_multimesh, int p_visible), (p_multimesh, p_visible), nonconst, fwd, kept, rec, hidden, ())                                           \
	OP(int, multimesh_get_visible_instances, (RID p_multimesh), (p_multimesh), const, fwd, kept, rec, hidden, ())

/* Immediate geometry. */
#define VISUAL_SERVER_IMMEDIATE_OPS(OP)                                                                                                                                 \
	OP(RID, immediate_create, (), (), nonconst, fwd, kept, rec, hidden, ())                                                                                             \
	OP(void, immediate_begin, (RID p_immediate, PrimitiveType p_primitive, RID p_texture), (p_immediate, p_primitive, p_texture), nonconst, fwd, kept, rec, hidden, ()) \
	OP(void, immediate_vertex, (RID p_immediate, const Vector3 &p_vertex), (p_immediate, p_vertex), nonconst, fwd, kept, rec, hidden, ())                               \
	OP(void, immediate_normal, (RID p_immediate, const Vector3 &p_normal), (p_immediate, p_normal), nonconst, fwd, kept, rec, hidden, ())                               \
	OP(void, immediate_tangent, (RID p_immediate, const Plane &p_tangent), (p_immediate, p_tangent), nonconst, fwd, kept, rec, hidden, ())                              \
	OP(void, immediate_color, (RID p_immediate, const Color &p_color), (p_immediate, p_color), nonconst, fwd, kept, rec, hidden, ())                                    \
	OP(void, immediate_uv, (RID p_immediate, const Vector2 &p_uv), (p_immediate, p_uv), nonconst, fwd, kept, rec, hidden, ())                                           \
	OP(void, immediate_uv2, (RID p_immediate, const Vector2 &p_uv), (p_immediate, p_uv), nonconst, fwd, kept, rec, hidden, ())                                          \
	OP(void, immediate_end, (RID p_immediate), (p_immediate), nonconst, hand, counted, rec, hidden, ())                                                                 \
	OP(void, immediate_clear, (RID p_immediate), (p_immediate), nonconst, hand, counted, rec, hidden, ())                                                               \
	OP(void, immediate_set_material, (RID p_immediate, RID p_material), (p_immediate, p_material), nonconst, fwd, kept, rec, hidden, ())                                \
	OP(RID, immediate_get_material, (RID p_immediate), (p_immediate), const, fwd, kept, rec, hidden, ())

/* Particle systems. */
#define VISUAL_SERVER_PARTICLES_OPS(OP)                                                                                                                                                     \
	OP(RID, particles_create, (), (), nonconst, fwd, kept, rec, bound, ())                                                                                                                  \
	OP(void, particles_set_amount, (RID p_particles, int p_amount), (p_particles, p_amount), nonconst, fwd, counted, rec, bound, ())                                                        \
	OP(int, particles_get_amount, (RID p_particles), (p_particles), const, fwd, kept, rec, bound, ())                                                                                       \
	OP(void, particles_set_emitting, (RID p_particles, bool p_emitting), (p_particles, p_emitting), nonconst, fwd, counted, rec, bound, ())                                                 \
	OP(bool, particles_is_emitting, (RID p_particles), (p_particles), const, fwd, kept, rec, bound, ())                                                                                     \
	OP(void, particles_set_visibility_aabb, (RID p_particles, const AABB &p_visibility), (p_particles, p_visibility), nonconst, fwd, counted, rec, bound, ())                               \
	OP(AABB, particles_get_visibility_aabb, (RID p_particles), (p_particles), const, fwd, kept, rec, bound, ())                                                                             \
	OP(void, particles_set_emission_half_extents, (RID p_particles, const Vector3 &p_half_extents), (p_particles, p_half_extents), nonconst, fwd, counted, rec, hidden, ())                 \
	OP(Vector3, particles_get_emission_half_extents, (RID p_particles), (p_particles), const, fwd, kept, rec, hidden, ())                                                                   \
	OP(void, particles_set_emission_base_velocity, (RID p_particles, const Vector3 &p_base_velocity), (p_particles, p_base_velocity), nonconst, fwd, counted, rec, hidden, ())              \
	OP(Vector3, particles_get_emission_base_velocity, (RID p_particles), (p_particles), const, fwd, kept, rec, hidden, ())                                                                  \
	OP(void, particles_set_emission_points, (RID p_particles, const DVector<Vector3> &p_points), (p_particles, p_points), nonconst, fwd, counted, rec, hidden, ())                          \
	OP(DVector<Vector3>, particles_get_emission_points, (RID p_particles), (p_particles), const, fwd, kept, rec, hidden, ())                                                                \
	OP(void, particles_set_gravity_normal, (RID p_particles, const Vector3 &p_normal), (p_particles, p_normal), nonconst, fwd, counted, rec, hidden, ())                                    \
	OP(Vector3, particles_get_gravity_normal, (RID p_particles), (p_particles), const, fwd, kept, rec, hidden, ())                                                                          \
	OP(void, particles_set_variable, (RID p_particles, ParticleVariable p_variable, float p_value), (p_particles, p_variable, p_value), nonconst, fwd, counted, rec, bound, ())             \
	OP(float, particles_get_variable, (RID p_particles, ParticleVariable p_variable), (p_particles, p_variable), const, fwd, kept, rec, bound, ())                                          \
	OP(void, particles_set_randomness, (RID p_particles, ParticleVariable p_variable, float p_randomness), (p_particles, p_variable, p_randomness), nonconst, fwd, counted, rec, bound, ()) \
	OP(float, particles_get_randomness, (RID p_particles, ParticleVariable p_variable), (p_particles, p_variable), const, fwd, kept, rec, bound, ())                                        \
	OP(void, particles_set_color_phases, (RID p_particles, int p_phases), (p_particles, p_phases), nonconst, fwd, counted, rec, bound, ())                                                  \
	OP(int, particles_get_color_phases, (RID p_particles), (p_particles), const, fwd, kept, rec, bound, ())                                                                                 \
	OP(void, particles_set_color_phase_pos, (RID p_particles, int p_phase, float p_pos), (p_particles, p_phase, p_pos), nonconst, fwd, counted, rec, bound, ())                             \
	OP(float, particles_get_color_phase_pos, (RID p_particles, int p_phase), (p_particles, p_phase), const, fwd, kept, rec, bound, ())                                                      \
	OP(void, particles_set_color_phase_color, (RID p_particles, int p_phase, const Color &p_color), (p_particles, p_phase, p_color), nonconst, fwd, counted, rec, bound, ())                \
	OP(Color, particles_get_color_phase_color, (RID p_particles, int p_phase), (p_particles, p_phase), const, fwd, kept, rec, bound, ())                                                    \
	OP(void, particles_set_attractors, (RID p_particles, int p_attractors), (p_particles, p_attractors), nonconst, fwd, counted, rec, bound, ())                                            \
	OP(int, particles_get_attractors, (RID p_particles), (p_particles), const, fwd, kept, rec, bound, ())                                                                                   \
	OP(void, particles_set_attractor_pos, (RID p_particles, int p_attractor, const Vector3 &p_pos), (p_particles, p_attractor, p_pos), nonconst, fwd, counted, rec, bound, ())              \
	OP(Vector3, particles_get_attractor_pos, (RID p_particles, int p_attractor), (p_particles, p_attractor), const, fwd, kept, rec, bound, ())                                              \
	OP(void, particles_set_attractor_strength, (RID p_particles, int p_attractor, float p_force), (p_particles, p_attractor, p_force), nonconst, fwd, counted, rec, bound, ())              \
	OP(float, particles_get_attractor_strength, (RID p_particles, int p_attractor), (p_particles, p_attractor), const, fwd, kept, rec, bound, ())                                           \
	OP(void, particles_set_material, (RID p_particles, RID p_material, bool p_owned = false), (p_particles, p_material, p_owned), nonconst, fwd, counted, rec, bound, (false))              \
	OP(RID, particles_get_material, (RID p_particles), (p_particles), const, fwd, kept, rec, hidden, ())                                                                                    \
	OP(void, particles_set_height_from_velocity, (RID p_particles, bool p_enable), (p_particles, p_enable), nonconst, fwd, counted, rec, bound, ())                                         \
	OP(bool, particles_has_height_from_velocity, (RID p_particles), (p_particles), const, fwd, kept, rec, bound, ())                                                                        \
	OP(void, particles_set_use_local_coordinates, (RID p_particles, bool p_enable), (p_particles, p_enable), nonconst, fwd, kept, rec, hidden, ())                                          \
	OP(bool, particles_is_using_local_coordinates, (RID p_particles), (p_particles), const, fwd, kept, rec, hidden, ())

/* Lights. */
#define VISUAL_SERVER_LIGHT_OPS(OP)                                                                                                                                                       \
	OP(RID, light_create, (LightType p_type), (p_type), nonconst, fwd, kept, rec, bound, ())                                                                                              \
	OP(LightType, light_get_type, (RID p_light), (p_light), const, fwd, kept, rec, bound, ())                                                                                             \
	OP(void, light_set_color, (RID p_light, LightColor p_type, const Color &p_color), (p_light, p_type, p_color), nonconst, fwd, counted, rec, bound, ())                                 \
	OP(Color, light_get_color, (RID p_light, LightColor p_type), (p_light, p_type), const, fwd, kept, rec, bound, ())                                                                     \
	OP(void, light_set_shadow, (RID p_light, bool p_enabled), (p_light, p_enabled), nonconst, fwd, counted, rec, bound, ())                                                               \
	OP(bool, light_has_shadow, (RID p_light), (p_light), const, fwd, kept, rec, bound, ())                                                                                                \
	OP(void, light_set_volumetric, (RID p_light, bool p_enabled), (p_light, p_enabled), nonconst, fwd, counted, rec, bound, ())                                                           \
	OP(bool, light_is_volumetric, (RID p_light), (p_light), const, fwd, kept, rec, bound, ())                                                                                             \
	OP(void, light_set_projector, (RID p_light, RID p_texture), (p_light, p_texture), nonconst, fwd, counted, rec, bound, ())                                                             \
	OP(RID, light_get_projector, (RID p_light), (p_light), const, fwd, kept, rec, bound, ())                                                                                              \
	OP(void, light_set_param, (RID p_light, LightParam p_var, float p_value), (p_light, p_var, p_value), nonconst, hand, counted, rec, hidden, ())                                        \
	OP(float, light_get_param, (RID p_light, LightParam p_var), (p_light, p_var), const, hand, kept, rec, hidden, ())                                                                     \
	OP(void, light_set_operator, (RID p_light, LightOp p_op), (p_light, p_op), nonconst, fwd, counted, rec, hidden, ())                                                                   \
	OP(LightOp, light_get_operator, (RID p_light), (p_light), const, fwd, kept, rec, hidden, ())                                                                                          \
	OP(void, light_omni_set_shadow_mode, (RID p_light, LightOmniShadowMode p_mode), (p_light, p_mode), nonconst, fwd, counted, rec, hidden, ())                                           \
	OP(LightOmniShadowMode, light_omni_get_shadow_mode, (RID p_light), (p_light), const, fwd, kept, rec, hidden, ())                                                                      \
	OP(void, light_directional_set_shadow_mode, (RID p_light, LightDirectionalShadowMode p_mode), (p_light, p_mode), nonconst, fwd, counted, rec, hidden, ())                             \
	OP(LightDirectionalShadowMode, light_directional_get_shadow_mode, (RID p_light), (p_light), const, fwd, kept, rec, hidden, ())                                                        \
	OP(void, light_directional_set_shadow_param, (RID p_light, LightDirectionalShadowParam p_param, float p_value), (p_light, p_param, p_value), nonconst, fwd, counted, rec, hidden, ()) \
	OP(float, light_directional_get_shadow_param, (RID p_light, LightDirectionalShadowParam p_param), (p_light, p_param), const, fwd, kept, rec, hidden, ())

/* Skeletons. */
#define VISUAL_SERVER_SKELETON_OPS(OP)                                                                                                                                            \
	OP(RID, skeleton_create, (), (), nonconst, fwd, kept, rec, bound, ())                                                                                                         \
	OP(void, skeleton_resize, (RID p_skeleton, int p_bones), (p_skeleton, p_bones), nonconst, fwd, counted, rec, bound, ())                                                       \
	OP(int, skeleton_get_bone_count, (RID p_skeleton), (p_skeleton), const, fwd, kept, rec, bound, ())                                                                            \
	OP(void, skeleton_bone_set_transform, (RID p_skeleton, int p_bone, const Transform &p_transform), (p_skeleton, p_bone, p_transform), nonconst, hand, counted, rec, bound, ()) \
	OP(Transform, skeleton_bone_get_transform, (RID p_skeleton, int p_bone), (p_skeleton, p_bone), nonconst, fwd, kept, rec, bound, ())

/* Environments. */
#define VISUAL_SERVER_ENVIRONMENT_OPS(OP)                                                                                                                                        \
	OP(RID, environment_create, (), (), nonconst, fwd, kept, rec, hidden, ())                                                                                                    \
	OP(void, environment_set_background, (RID p_env, EnvironmentBG p_bg), (p_env, p_bg), nonconst, fwd, kept, rec, hidden, ())                                                   \
	OP(EnvironmentBG, environment_get_background, (RID p_env), (p_env), const, fwd, kept, rec, hidden, ())                                                                       \
	OP(void, environment_set_background_param, (RID p_env, EnvironmentBGParam p_param, const Variant &p_value), (p_env, p_param, p_value), nonconst, fwd, kept, rec, hidden, ()) \
	OP(Variant, environment_get_background_param, (RID p_env, EnvironmentBGParam p_param), (p_env, p_param), const, fwd, kept, rec, hidden, ())                                  \
	OP(void, environment_set_enable_fx, (RID p_env, EnvironmentFx p_effect, bool p_enabled), (p_env, p_effect, p_enabled), nonconst, fwd, kept, rec, hidden, ())                 \
	OP(bool, environment_is_fx_enabled, (RID p_env, EnvironmentFx p_effect), (p_env, p_effect), const, fwd, kept, rec, hidden, ())                                               \
	OP(void, environment_fx_set_param, (RID p_env, EnvironmentFxParam p_param, const Variant &p_value), (p_env, p_param, p_value), nonconst, fwd, kept, rec, hidden, ())         \
	OP(Variant, environment_fx_get_param, (RID p_env, EnvironmentFxParam p_param), (p_env, p_param), const, fwd, kept, rec, hidden, ())

/* Rooms. */
#define VISUAL_SERVER_ROOM_OPS(OP)                                                                                                 \
	OP(RID, room_create, (), (), nonconst, hand, kept, rec, bound, ())                                                             \
	OP(void, room_set_bounds, (RID p_room, const BSP_Tree &p_bounds), (p_room, p_bounds), nonconst, hand, counted, rec, bound, ()) \
	OP(BSP_Tree, room_get_bounds, (RID p_room), (p_room), const, hand, kept, rec, bound, ())

/* Portals. */
#define VISUAL_SERVER_PORTAL_OPS(OP)                                                                                                         \
	OP(RID, portal_create, (), (), nonconst, hand, counted, rec, bound, ())                                                                  \
	OP(void, portal_set_shape, (RID p_portal, const Vector<Vector2> &p_shape), (p_portal, p_shape), nonconst, hand, counted, rec, bound, ()) \
	OP(Vector<Vector2>, portal_get_shape, (RID p_portal), (p_portal), const, hand, kept, rec, bound, ())                                     \
	OP(void, portal_set_enabled, (RID p_portal, bool p_enabled), (p_portal, p_enabled), nonconst, hand, counted, rec, bound, ())             \
	OP(bool, portal_is_enabled, (RID p_portal), (p_portal), const, hand, kept, rec, bound, ())                                               \
	OP(void, portal_set_disable_distance, (RID p_portal, float p_distance), (p_portal, p_distance), nonconst, hand, counted, rec, bound, ()) \
	OP(float, portal_get_disable_distance, (RID p_portal), (p_portal), const, hand, kept, rec, bound, ())                                    \
	OP(void, portal_set_disabled_color, (RID p_portal, const Color &p_color), (p_portal, p_color), nonconst, hand, counted, rec, bound, ())  \
	OP(Color, portal_get_disabled_color, (RID p_portal), (p_portal), const, hand, kept, rec, bound, ())                                      \
	OP(void, portal_set_connect_range, (RID p_portal, float p_range), (p_portal, p_range), nonconst, hand, counted, rec, hidden, ())         \
	OP(float, portal_get_connect_range, (RID p_portal), (p_portal), const, hand, kept, rec, hidden, ())

/* Baked light. The two byte arrays are taken by value. */
#define VISUAL_SERVER_BAKED_LIGHT_OPS(OP)                                                                                                                           \
	OP(RID, baked_light_create, (), (), nonconst, hand, kept, rec, hidden, ())                                                                                      \
	OP(void, baked_light_set_mode, (RID p_baked_light, BakedLightMode p_mode), (p_baked_light, p_mode), nonconst, hand, counted, rec, hidden, ())                   \
	OP(BakedLightMode, baked_light_get_mode, (RID p_baked_light), (p_baked_light), const, hand, kept, rec, hidden, ())                                              \
	OP(void, baked_light_set_octree, (RID p_baked_light, const DVector<uint8_t> p_octree), (p_baked_light, p_octree), nonconst, hand, counted, rec, hidden, ())     \
	OP(DVector<uint8_t>, baked_light_get_octree, (RID p_baked_light), (p_baked_light), const, hand, kept, rec, hidden, ())                                          \
	OP(void, baked_light_set_light, (RID p_baked_light, const DVector<uint8_t> p_light), (p_baked_light, p_light), nonconst, hand, counted, rec, hidden, ())        \
	OP(DVector<uint8_t>, baked_light_get_light, (RID p_baked_light), (p_baked_light), const, hand, kept, rec, hidden, ())                                           \
	OP(void, baked_light_set_sampler_octree, (RID p_baked_light, const DVector<int> &p_sampler), (p_baked_light, p_sampler), nonconst, hand, kept, rec, hidden, ()) \
	OP(DVector<int>, baked_light_get_sampler_octree, (RID p_baked_light), (p_baked_light), const, hand, kept, rec, hidden, ())                                      \
	OP(void, baked_light_set_lightmap_multiplier, (RID p_baked_light, float p_multiplier), (p_baked_light, p_multiplier), nonconst, hand, counted, rec, hidden, ()) \
	OP(float, baked_light_get_lightmap_multiplier, (RID p_baked_light), (p_baked_light), const, hand, kept, rec, hidden, ())                                        \
	OP(void, baked_light_add_lightmap, (RID p_baked_light, RID p_texture, int p_id), (p_baked_light, p_texture, p_id), nonconst, hand, counted, rec, hidden, ())    \
	OP(void, baked_light_clear_lightmaps, (RID p_baked_light), (p_baked_light), nonconst, hand, counted, rec, hidden, ())                                           \
	OP(void, baked_light_set_realtime_color_enabled, (RID p_baked_light, bool p_enabled), (p_baked_light, p_enabled), nonconst, hand, counted, rec, hidden, ())     \
	OP(bool, baked_light_get_realtime_color_enabled, (RID p_baked_light), (p_baked_light), const, hand, kept, rec, hidden, ())                                      \
	OP(void, baked_light_set_realtime_color, (RID p_baked_light, const Color &p_color), (p_baked_light, p_color), nonconst, hand, counted, rec, hidden, ())         \
	OP(Color, baked_light_get_realtime_color, (RID p_baked_light), (p_baked_light), const, hand, kept, rec, hidden, ())                                             \
	OP(void, baked_light_set_realtime_energy, (RID p_baked_light, float p_energy), (p_baked_light, p_energy), nonconst, hand, counted, rec, hidden, ())             \
	OP(float, baked_light_get_realtime_energy, (RID p_baked_light), (p_baked_light), const, hand, kept, rec, hidden, ())

/* Baked light samplers. */
#define VISUAL_SERVER_BAKED_LIGHT_SAMPLER_OPS(OP)                                                                                                                                                            \
	OP(RID, baked_light_sampler_create, (), (), nonconst, hand, kept, rec, hidden, ())                                                                                                                       \
	OP(void, baked_light_sampler_set_param, (RID p_baked_light_sampler, BakedLightSamplerParam p_param, float p_value), (p_baked_light_sampler, p_param, p_value), nonconst, hand, counted, rec, hidden, ()) \
	OP(float, baked_light_sampler_get_param, (RID p_baked_light_sampler, BakedLightSamplerParam p_param), (p_baked_light_sampler, p_param), const, hand, kept, rec, hidden, ())                              \
	OP(void, baked_light_sampler_set_resolution, (RID p_baked_light_sampler, int p_resolution), (p_baked_light_sampler, p_resolution), nonconst, hand, counted, rec, hidden, ())                             \
	OP(int, baked_light_sampler_get_resolution, (RID p_baked_light_sampler), (p_baked_light_sampler), const, hand, kept, rec, hidden, ())

/* Scenarios. */
#define VISUAL_SERVER_SCENARIO_OPS(OP)                                                                                                                  \
	OP(RID, scenario_create, (), (), nonconst, hand, kept, rec, bound, ())                                                                              \
	OP(void, scenario_set_debug, (RID p_scenario, ScenarioDebugMode p_debug_mode), (p_scenario, p_debug_mode), nonconst, hand, counted, rec, bound, ()) \
	OP(void, scenario_set_environment, (RID p_scenario, RID p_environment), (p_scenario, p_environment), nonconst, hand, counted, rec, hidden, ())      \
	/* The second RID is ignored. */                                                                                                                    \
	OP(RID, scenario_get_environment, (RID p_scenario, RID p_environment), (p_scenario, p_environment), const, hand, kept, rec, hidden, ())             \
	OP(void, scenario_set_fallback_environment, (RID p_scenario, RID p_environment), (p_scenario, p_environment), nonconst, hand, counted, rec, hidden, ())

/* Cameras. */
#define VISUAL_SERVER_CAMERA_OPS(OP)                                                                                                                                                              \
	OP(RID, camera_create, (), (), nonconst, hand, kept, rec, bound, ())                                                                                                                          \
	OP(void, camera_set_perspective, (RID p_camera, float p_fovy_degrees, float p_z_near, float p_z_far), (p_camera, p_fovy_degrees, p_z_near, p_z_far), nonconst, hand, counted, rec, bound, ()) \
	OP(void, camera_set_orthogonal, (RID p_camera, float p_size, float p_z_near, float p_z_far), (p_camera, p_size, p_z_near, p_z_far), nonconst, hand, counted, rec, adapter, ())                \
	OP(void, camera_set_transform, (RID p_camera, const Transform &p_transform), (p_camera, p_transform), nonconst, hand, counted, rec, bound, ())                                                \
	OP(void, camera_set_visible_layers, (RID p_camera, uint32_t p_layers), (p_camera, p_layers), nonconst, hand, counted, rec, hidden, ())                                                        \
	OP(uint32_t, camera_get_visible_layers, (RID p_camera), (p_camera), const, hand, kept, rec, hidden, ())                                                                                       \
	OP(void, camera_set_environment, (RID p_camera, RID p_env), (p_camera, p_env), nonconst, hand, kept, rec, hidden, ())                                                                         \
	OP(RID, camera_get_environment, (RID p_camera), (p_camera), const, hand, kept, rec, hidden, ())                                                                                               \
	OP(void, camera_set_use_vertical_aspect, (RID p_camera, bool p_enable), (p_camera, p_enable), nonconst, hand, kept, rec, hidden, ())                                                          \
	/* The flag is ignored. */                                                                                                                                                                    \
	OP(bool, camera_is_using_vertical_aspect, (RID p_camera, bool p_enable), (p_camera, p_enable), const, hand, kept, rec, hidden, ())

#endif // VISUAL_SERVER_OPS_H
