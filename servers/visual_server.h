/* VisualServer: the abstract rendering server. Scenes, resources and scripts
 * never draw: they create server objects (textures, materials, meshes,
 * instances, cameras, viewports, canvas items, lights and the rest), get an
 * RID for each, set their state through the operations below and free them.
 * Every operation is pure but the few with bodies here: the mipmap policy,
 * the built-in test and white textures, the sphere, convex and test-cube
 * meshes, the 2D material cache and the script-facing adapters, all built on
 * the pure operations only. The virtual slots keep their order and the
 * enumeration values are part of the contract with scripts and files. The
 * operations on most kinds of resource are declared from their rows in
 * servers/visual/visual_server_ops.h; the rest are written here. */
#ifndef VISUAL_SERVER_H
#define VISUAL_SERVER_H

#include "core/image.h"
#include "core/math/bsp_tree.h"
#include "core/math/geometry.h"
#include "core/math/math_2d.h"
#include "core/math/transform.h"
#include "core/object.h"
#include "core/rid.h"
#include "servers/visual/visual_server_ops.h"

class VisualServer : public Object {
	OBJ_TYPE(VisualServer, Object);

	static VisualServer *singleton;

	int mipmap_policy;
	RID test_texture;
	RID white_texture;
	RID test_material;
	RID material_2d[16];

protected:
	RID _make_test_cube();
	void _free_internal_rids();

	static void _bind_methods();

public:
	/* The factory create() calls; null unless a platform installs one. */
	static VisualServer *(*create_func)();

	static VisualServer *get_singleton() { return singleton; }
	/* The server made by create_func; null when one exists or none is installed. */
	static VisualServer *create();

	enum {
		NO_INDEX_ARRAY = -1,
		CUSTOM_ARRAY_SIZE = 8,
		ARRAY_WEIGHTS_SIZE = 4,
		CANVAS_ITEM_Z_MIN = -4096,
		CANVAS_ITEM_Z_MAX = 4096,
		MAX_PARTICLE_COLOR_PHASES = 4,
		MAX_PARTICLE_ATTRACTORS = 4,
		MAX_CURSORS = 8,
	};

	enum MipMapPolicy : int {
		MIPMAP_POLICY_ALLOW,
		MIPMAP_POLICY_ALLOW_FOR_PO2, // mipmaps only for power-of-two sizes
		MIPMAP_POLICY_DISALLOW
	};

	enum CubeMapSide : int {
		CUBEMAP_LEFT,
		CUBEMAP_RIGHT,
		CUBEMAP_BOTTOM,
		CUBEMAP_TOP,
		CUBEMAP_FRONT,
		CUBEMAP_BACK
	};

	/* Bits of the texture flags; texture resources pass theirs unchanged. */
	enum TextureFlags : int {
		TEXTURE_FLAG_MIPMAPS = 1,
		TEXTURE_FLAG_REPEAT = 2,
		TEXTURE_FLAG_FILTER = 4,
		TEXTURE_FLAG_ANISOTROPIC_FILTER = 8,
		TEXTURE_FLAG_CONVERT_TO_LINEAR = 16,
		TEXTURE_FLAG_MIRRORED_REPEAT = 32,
		TEXTURE_FLAG_CUBEMAP = 2048,
		TEXTURE_FLAG_VIDEO_SURFACE = 4096,
		TEXTURE_FLAGS_DEFAULT = TEXTURE_FLAG_REPEAT | TEXTURE_FLAG_MIPMAPS | TEXTURE_FLAG_FILTER
	};

	/* One texture as texture_debug_usage reports it. */
	struct TextureInfo {
		RID texture;
		Vector2 size; // width and height in pixels
		Image::Format format = Image::FORMAT_GRAYSCALE;
		int bytes = 0; // memory used
		String path; // empty when the texture has none
	};

	enum ShaderMode : int {
		SHADER_MATERIAL,
		SHADER_CANVAS_ITEM,
		SHADER_POST_PROCESS
	};

	enum MaterialFlag : int {
		MATERIAL_FLAG_VISIBLE,
		MATERIAL_FLAG_DOUBLE_SIDED,
		MATERIAL_FLAG_INVERT_FACES,
		MATERIAL_FLAG_UNSHADED,
		MATERIAL_FLAG_ONTOP,
		MATERIAL_FLAG_LIGHTMAP_ON_UV2,
		MATERIAL_FLAG_COLOR_ARRAY_SRGB,
		MATERIAL_FLAG_MAX
	};

	enum MaterialDepthDrawMode : int {
		MATERIAL_DEPTH_DRAW_ALWAYS,
		MATERIAL_DEPTH_DRAW_OPAQUE_ONLY,
		MATERIAL_DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA,
		MATERIAL_DEPTH_DRAW_NEVER
	};

	/* Also the blend mode of canvas items. */
	enum MaterialBlendMode : int {
		MATERIAL_BLEND_MODE_MIX,
		MATERIAL_BLEND_MODE_ADD,
		MATERIAL_BLEND_MODE_SUB,
		MATERIAL_BLEND_MODE_MUL,
		MATERIAL_BLEND_MODE_PREMULT_ALPHA
	};

	/* Also the texture slot of a fixed material. */
	enum FixedMaterialParam : int {
		FIXED_MATERIAL_PARAM_DIFFUSE,
		FIXED_MATERIAL_PARAM_DETAIL,
		FIXED_MATERIAL_PARAM_SPECULAR,
		FIXED_MATERIAL_PARAM_EMISSION,
		FIXED_MATERIAL_PARAM_SPECULAR_EXP,
		FIXED_MATERIAL_PARAM_GLOW,
		FIXED_MATERIAL_PARAM_NORMAL,
		FIXED_MATERIAL_PARAM_SHADE_PARAM,
		FIXED_MATERIAL_PARAM_MAX
	};

	enum FixedMaterialFlags : int {
		FIXED_MATERIAL_FLAG_USE_ALPHA,
		FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY,
		FIXED_MATERIAL_FLAG_USE_POINT_SIZE,
		FIXED_MATERIAL_FLAG_DISCARD_ALPHA,
		FIXED_MATERIAL_FLAG_USE_XY_NORMALMAP
	};

	enum FixedMaterialLightShader : int {
		FIXED_MATERIAL_LIGHT_SHADER_LAMBERT,
		FIXED_MATERIAL_LIGHT_SHADER_WRAP,
		FIXED_MATERIAL_LIGHT_SHADER_VELVET,
		FIXED_MATERIAL_LIGHT_SHADER_TOON
	};

	enum FixedMaterialTexCoordMode : int {
		FIXED_MATERIAL_TEXCOORD_UV,
		FIXED_MATERIAL_TEXCOORD_UV_TRANSFORM,
		FIXED_MATERIAL_TEXCOORD_UV2,
		FIXED_MATERIAL_TEXCOORD_SPHERE
	};

	/* Index into a surface's array list, which always has ARRAY_MAX entries;
	 * an absent component is a null entry. */
	enum ArrayType : int {
		ARRAY_VERTEX,
		ARRAY_NORMAL,
		ARRAY_TANGENT, // four floats per vertex
		ARRAY_COLOR,
		ARRAY_TEX_UV,
		ARRAY_TEX_UV2,
		ARRAY_BONES,
		ARRAY_WEIGHTS,
		ARRAY_INDEX,
		ARRAY_MAX
	};

	/* A surface's format: one bit per present array, 1 shifted by its type. */
	enum ArrayFormat : int {
		ARRAY_FORMAT_VERTEX = 1 << ARRAY_VERTEX,
		ARRAY_FORMAT_NORMAL = 1 << ARRAY_NORMAL,
		ARRAY_FORMAT_TANGENT = 1 << ARRAY_TANGENT,
		ARRAY_FORMAT_COLOR = 1 << ARRAY_COLOR,
		ARRAY_FORMAT_TEX_UV = 1 << ARRAY_TEX_UV,
		ARRAY_FORMAT_TEX_UV2 = 1 << ARRAY_TEX_UV2,
		ARRAY_FORMAT_BONES = 1 << ARRAY_BONES,
		ARRAY_FORMAT_WEIGHTS = 1 << ARRAY_WEIGHTS,
		ARRAY_FORMAT_INDEX = 1 << ARRAY_INDEX
	};

	enum PrimitiveType : int {
		PRIMITIVE_POINTS,
		PRIMITIVE_LINES,
		PRIMITIVE_LINE_STRIP,
		PRIMITIVE_LINE_LOOP,
		PRIMITIVE_TRIANGLES,
		PRIMITIVE_TRIANGLE_STRIP,
		PRIMITIVE_TRIANGLE_FAN,
		PRIMITIVE_MAX
	};

	enum MorphTargetMode : int {
		MORPH_MODE_NORMALIZED,
		MORPH_MODE_RELATIVE
	};

	enum ParticleVariable : int {
		PARTICLE_LIFETIME,
		PARTICLE_SPREAD,
		PARTICLE_GRAVITY,
		PARTICLE_LINEAR_VELOCITY,
		PARTICLE_ANGULAR_VELOCITY,
		PARTICLE_LINEAR_ACCELERATION,
		PARTICLE_RADIAL_ACCELERATION,
		PARTICLE_TANGENTIAL_ACCELERATION,
		PARTICLE_DAMPING,
		PARTICLE_INITIAL_SIZE,
		PARTICLE_FINAL_SIZE,
		PARTICLE_INITIAL_ANGLE,
		PARTICLE_HEIGHT,
		PARTICLE_HEIGHT_SPEED_SCALE,
		PARTICLE_VAR_MAX
	};

	enum LightType : int {
		LIGHT_DIRECTIONAL,
		LIGHT_OMNI,
		LIGHT_SPOT
	};

	enum LightColor : int {
		LIGHT_COLOR_DIFFUSE,
		LIGHT_COLOR_SPECULAR
	};

	enum LightParam : int {
		LIGHT_PARAM_SPOT_ATTENUATION,
		LIGHT_PARAM_SPOT_ANGLE,
		LIGHT_PARAM_RADIUS,
		LIGHT_PARAM_ENERGY,
		LIGHT_PARAM_ATTENUATION,
		LIGHT_PARAM_SHADOW_DARKENING,
		LIGHT_PARAM_SHADOW_Z_OFFSET,
		LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE,
		LIGHT_PARAM_SHADOW_ESM_MULTIPLIER,
		LIGHT_PARAM_SHADOW_BLUR_PASSES,
		LIGHT_PARAM_MAX
	};

	enum LightOp : int {
		LIGHT_OPERATOR_ADD,
		LIGHT_OPERATOR_SUB
	};

	/* An omni light's shadow technique, passed to the implementation as is. */
	enum LightOmniShadowMode : int {
		LIGHT_OMNI_SHADOW_DEFAULT,
		LIGHT_OMNI_SHADOW_DUAL_PARABOLOID,
		LIGHT_OMNI_SHADOW_CUBEMAP
	};

	enum LightDirectionalShadowMode : int {
		LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL,
		LIGHT_DIRECTIONAL_SHADOW_PERSPECTIVE,
		LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS,
		LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS
	};

	enum LightDirectionalShadowParam : int {
		LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE,
		LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_SPLIT_WEIGHT,
		LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_ZOFFSET_SCALE
	};

	enum BakedLightMode : int {
		BAKED_LIGHT_OCTREE,
		BAKED_LIGHT_LIGHTMAPS
	};

	enum BakedLightSamplerParam : int {
		BAKED_LIGHT_SAMPLER_RADIUS,
		BAKED_LIGHT_SAMPLER_STRENGTH,
		BAKED_LIGHT_SAMPLER_ATTENUATION,
		BAKED_LIGHT_SAMPLER_DETAIL_RATIO,
		BAKED_LIGHT_SAMPLER_MAX
	};

	enum RenderTargetUpdateMode : int {
		RENDER_TARGET_UPDATE_DISABLED,
		RENDER_TARGET_UPDATE_ONCE,
		RENDER_TARGET_UPDATE_WHEN_VISIBLE,
		RENDER_TARGET_UPDATE_ALWAYS
	};

	/* A viewport's rectangle in whole pixels. */
	struct ViewportRect {
		int x = 0;
		int y = 0;
		int width = 0;
		int height = 0;
	};

	enum EnvironmentBG : int {
		ENV_BG_KEEP,
		ENV_BG_DEFAULT_COLOR,
		ENV_BG_COLOR,
		ENV_BG_TEXTURE,
		ENV_BG_CUBEMAP,
		ENV_BG_CANVAS,
		ENV_BG_MAX
	};

	enum EnvironmentBGParam : int {
		ENV_BG_PARAM_CANVAS_MAX_LAYER,
		ENV_BG_PARAM_COLOR,
		ENV_BG_PARAM_TEXTURE,
		ENV_BG_PARAM_CUBEMAP,
		ENV_BG_PARAM_ENERGY,
		ENV_BG_PARAM_SCALE,
		ENV_BG_PARAM_GLOW,
		ENV_BG_PARAM_MAX
	};

	enum EnvironmentFx : int {
		ENV_FX_AMBIENT_LIGHT,
		ENV_FX_FXAA,
		ENV_FX_GLOW,
		ENV_FX_DOF_BLUR,
		ENV_FX_HDR,
		ENV_FX_FOG,
		ENV_FX_BCS,
		ENV_FX_SRGB,
		ENV_FX_MAX
	};

	enum EnvironmentFxParam : int {
		ENV_FX_PARAM_AMBIENT_LIGHT_COLOR,
		ENV_FX_PARAM_AMBIENT_LIGHT_ENERGY,
		ENV_FX_PARAM_GLOW_BLUR_PASSES,
		ENV_FX_PARAM_GLOW_BLUR_SCALE,
		ENV_FX_PARAM_GLOW_BLUR_STRENGTH,
		ENV_FX_PARAM_GLOW_BLUR_BLEND_MODE, // 0 additive, 1 screen, 2 soft light
		ENV_FX_PARAM_GLOW_BLOOM,
		ENV_FX_PARAM_GLOW_BLOOM_TRESHOLD,
		ENV_FX_PARAM_DOF_BLUR_PASSES,
		ENV_FX_PARAM_DOF_BLUR_BEGIN,
		ENV_FX_PARAM_DOF_BLUR_RANGE,
		ENV_FX_PARAM_HDR_TONEMAPPER, // 0 linear, 1 log, 2 Reinhard, 3 Reinhard with automatic white
		ENV_FX_PARAM_HDR_EXPOSURE,
		ENV_FX_PARAM_HDR_WHITE,
		ENV_FX_PARAM_HDR_GLOW_TRESHOLD,
		ENV_FX_PARAM_HDR_GLOW_SCALE,
		ENV_FX_PARAM_HDR_MIN_LUMINANCE,
		ENV_FX_PARAM_HDR_MAX_LUMINANCE,
		ENV_FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED,
		ENV_FX_PARAM_FOG_BEGIN,
		ENV_FX_PARAM_FOG_BEGIN_COLOR,
		ENV_FX_PARAM_FOG_END_COLOR,
		ENV_FX_PARAM_FOG_ATTENUATION,
		ENV_FX_PARAM_FOG_BG,
		ENV_FX_PARAM_BCS_BRIGHTNESS,
		ENV_FX_PARAM_BCS_CONTRAST,
		ENV_FX_PARAM_BCS_SATURATION,
		ENV_FX_PARAM_MAX
	};

	enum ScenarioDebugMode : int {
		SCENARIO_DEBUG_DISABLED,
		SCENARIO_DEBUG_WIREFRAME,
		SCENARIO_DEBUG_OVERDRAW
	};

	/* The kind of an instance's base. */
	enum InstanceType : int {
		INSTANCE_NONE,
		INSTANCE_MESH,
		INSTANCE_MULTIMESH,
		INSTANCE_IMMEDIATE,
		INSTANCE_PARTICLES,
		INSTANCE_LIGHT,
		INSTANCE_ROOM,
		INSTANCE_PORTAL,
		INSTANCE_BAKED_LIGHT,
		INSTANCE_BAKED_LIGHT_SAMPLER,

		INSTANCE_GEOMETRY_MASK = (1 << INSTANCE_MESH) | (1 << INSTANCE_MULTIMESH) | (1 << INSTANCE_IMMEDIATE) | (1 << INSTANCE_PARTICLES)
	};

	enum InstanceFlags : int {
		INSTANCE_FLAG_VISIBLE,
		INSTANCE_FLAG_BILLBOARD,
		INSTANCE_FLAG_BILLBOARD_FIX_Y,
		INSTANCE_FLAG_CAST_SHADOW,
		INSTANCE_FLAG_RECEIVE_SHADOWS,
		INSTANCE_FLAG_DEPH_SCALE,
		INSTANCE_FLAG_VISIBLE_IN_ALL_ROOMS,
		INSTANCE_FLAG_USE_BAKED_LIGHT,
		INSTANCE_FLAG_MAX
	};

	enum ShadowCastingSetting : int {
		SHADOW_CASTING_SETTING_OFF,
		SHADOW_CASTING_SETTING_ON,
		SHADOW_CASTING_SETTING_DOUBLE_SIDED,
		SHADOW_CASTING_SETTING_SHADOWS_ONLY
	};

	enum CanvasLightMode : int {
		CANVAS_LIGHT_MODE_ADD,
		CANVAS_LIGHT_MODE_SUB,
		CANVAS_LIGHT_MODE_MIX,
		CANVAS_LIGHT_MODE_MASK
	};

	enum CanvasOccluderPolygonCullMode : int {
		CANVAS_OCCLUDER_POLYGON_CULL_DISABLED,
		CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE,
		CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE
	};

	enum CanvasItemShadingMode : int {
		CANVAS_ITEM_SHADING_NORMAL,
		CANVAS_ITEM_SHADING_UNSHADED,
		CANVAS_ITEM_SHADING_ONLY_LIGHT
	};

	enum RenderInfo : int {
		INFO_OBJECTS_IN_FRAME,
		INFO_VERTICES_IN_FRAME,
		INFO_MATERIAL_CHANGES_IN_FRAME,
		INFO_SHADER_CHANGES_IN_FRAME,
		INFO_SURFACE_CHANGES_IN_FRAME,
		INFO_DRAW_CALLS_IN_FRAME,
		INFO_USAGE_VIDEO_MEM_TOTAL,
		INFO_VIDEO_MEM_USED,
		INFO_TEXTURE_MEM_USED,
		INFO_VERTEX_MEM_USED
	};

	/* Optional capabilities asked with has_feature. */
	enum Features : int {
		FEATURE_SHADERS,
		FEATURE_MULTITHREADED,
		FEATURE_NEEDS_RELOAD_HOOK // asked by image textures before they give a reload hook and a path
	};

	/* Operations on an RID the server does not know report and do nothing
	 * (getters answer their type's default); getters return what the matching
	 * setters stored. */

	/* Mipmap policy: stored unchecked. */
	virtual void set_mipmap_policy(MipMapPolicy p_policy);
	virtual MipMapPolicy get_mipmap_policy() const;

	VISUAL_SERVER_TEXTURE_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_SHADER_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_MATERIAL_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_FIXED_MATERIAL_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_MESH_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_MULTIMESH_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_IMMEDIATE_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_PARTICLES_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_LIGHT_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_SKELETON_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_ROOM_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_PORTAL_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_BAKED_LIGHT_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_BAKED_LIGHT_SAMPLER_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_CAMERA_OPS(VISUAL_SERVER_OP_DECLARE)

	/* Viewports. */
	virtual RID viewport_create() = 0;
	virtual void viewport_attach_to_screen(RID p_viewport, int p_screen) = 0;
	virtual void viewport_detach(RID p_viewport) = 0;
	virtual void viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) = 0;
	virtual void viewport_set_as_render_target(RID p_viewport, bool p_enable) = 0;
	virtual void viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) = 0;
	virtual RenderTargetUpdateMode viewport_get_render_target_update_mode(RID p_viewport) const = 0;
	virtual RID viewport_get_render_target_texture(RID p_viewport) const = 0;
	virtual void viewport_set_render_target_vflip(RID p_viewport, bool p_enable) = 0;
	virtual bool viewport_get_render_target_vflip(RID p_viewport) const = 0;
	virtual void viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enable) = 0;
	virtual bool viewport_get_render_target_clear_on_new_frame(RID p_viewport) const = 0;
	virtual void viewport_render_target_clear(RID p_viewport) = 0;
	virtual void viewport_queue_screen_capture(RID p_viewport) = 0;
	virtual Image viewport_get_screen_capture(RID p_viewport) const = 0;
	virtual void viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) = 0;
	virtual ViewportRect viewport_get_rect(RID p_viewport) const = 0;
	virtual void viewport_set_hide_scenario(RID p_viewport, bool p_hide) = 0;
	virtual void viewport_set_hide_canvas(RID p_viewport, bool p_hide) = 0;
	virtual void viewport_set_disable_environment(RID p_viewport, bool p_disable) = 0;
	virtual void viewport_attach_camera(RID p_viewport, RID p_camera = RID()) = 0;
	virtual void viewport_set_scenario(RID p_viewport, RID p_scenario) = 0;
	virtual RID viewport_get_attached_camera(RID p_viewport) const = 0;
	virtual RID viewport_get_scenario(RID p_viewport) const = 0;
	virtual void viewport_attach_canvas(RID p_viewport, RID p_canvas) = 0;
	virtual void viewport_remove_canvas(RID p_viewport, RID p_canvas) = 0;
	virtual void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_offset) = 0;
	virtual Matrix32 viewport_get_canvas_transform(RID p_viewport, RID p_canvas) const = 0;
	virtual void viewport_set_transparent_background(RID p_viewport, bool p_enabled) = 0;
	virtual bool viewport_has_transparent_background(RID p_viewport) const = 0;
	virtual void viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) = 0;
	virtual Matrix32 viewport_get_global_canvas_transform(RID p_viewport) const = 0;
	virtual void viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) = 0;

	VISUAL_SERVER_ENVIRONMENT_OPS(VISUAL_SERVER_OP_DECLARE)

	VISUAL_SERVER_SCENARIO_OPS(VISUAL_SERVER_OP_DECLARE)

	/* Instances. */
	/* instance_create, then its base and its scenario. */
	virtual RID instance_create2(RID p_base, RID p_scenario);
	virtual RID instance_create() = 0;
	virtual void instance_set_base(RID p_instance, RID p_base) = 0;
	virtual RID instance_get_base(RID p_instance) const = 0;
	virtual void instance_set_scenario(RID p_instance, RID p_scenario) = 0;
	virtual RID instance_get_scenario(RID p_instance) const = 0;
	virtual void instance_set_layer_mask(RID p_instance, uint32_t p_mask) = 0;
	virtual uint32_t instance_get_layer_mask(RID p_instance) const = 0;
	virtual AABB instance_get_base_aabb(RID p_instance) const = 0;
	virtual void instance_set_transform(RID p_instance, const Transform &p_transform) = 0;
	virtual Transform instance_get_transform(RID p_instance) const = 0;
	virtual void instance_attach_object_instance_ID(RID p_instance, uint32_t p_ID) = 0;
	virtual uint32_t instance_get_object_instance_ID(RID p_instance) const = 0;
	virtual void instance_set_morph_target_weight(RID p_instance, int p_shape, float p_weight) = 0;
	virtual float instance_get_morph_target_weight(RID p_instance, int p_shape) const = 0;
	virtual void instance_set_surface_material(RID p_instance, int p_surface, RID p_material) = 0;
	virtual void instance_attach_skeleton(RID p_instance, RID p_skeleton) = 0;
	virtual RID instance_get_skeleton(RID p_instance) const = 0;
	virtual void instance_set_exterior(RID p_instance, bool p_enabled) = 0;
	virtual bool instance_is_exterior(RID p_instance) const = 0;
	virtual void instance_set_room(RID p_instance, RID p_room) = 0;
	virtual RID instance_get_room(RID p_instance) const = 0;
	virtual void instance_set_extra_visibility_margin(RID p_instance, float p_margin) = 0;
	virtual float instance_get_extra_visibility_margin(RID p_instance) const = 0;
	virtual Vector<RID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario) const = 0;
	virtual Vector<RID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) const = 0;
	virtual Vector<RID> instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) const = 0;
	virtual void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flags, bool p_enabled) = 0;
	virtual bool instance_geometry_get_flag(RID p_instance, InstanceFlags p_flags) const = 0;
	virtual void instance_geometry_set_cast_shadows_setting(RID p_instance, ShadowCastingSetting p_shadow_casting_setting) = 0;
	virtual ShadowCastingSetting instance_geometry_get_cast_shadows_setting(RID p_instance) const = 0;
	virtual void instance_geometry_set_material_override(RID p_instance, RID p_material) = 0;
	virtual RID instance_geometry_get_material_override(RID p_instance) const = 0;
	virtual void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) = 0;
	virtual float instance_geometry_get_draw_range_max(RID p_instance) const = 0;
	virtual float instance_geometry_get_draw_range_min(RID p_instance) const = 0;
	virtual void instance_geometry_set_baked_light(RID p_instance, RID p_baked_light) = 0;
	virtual RID instance_geometry_get_baked_light(RID p_instance) const = 0;
	virtual void instance_geometry_set_baked_light_sampler(RID p_instance, RID p_baked_light_sampler) = 0;
	virtual RID instance_geometry_get_baked_light_sampler(RID p_instance) const = 0;
	virtual void instance_geometry_set_baked_light_texture_index(RID p_instance, int p_tex_id) = 0;
	virtual int instance_geometry_get_baked_light_texture_index(RID p_instance) const = 0;
	virtual void instance_light_set_enabled(RID p_instance, bool p_enabled) = 0;
	virtual bool instance_light_is_enabled(RID p_instance) const = 0;

	/* Canvases. */
	virtual RID canvas_create() = 0;
	virtual void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Point2 &p_mirroring) = 0;
	virtual Point2 canvas_get_item_mirroring(RID p_canvas, RID p_item) const = 0;
	virtual void canvas_set_modulate(RID p_canvas, const Color &p_color) = 0;

	/* Canvas items. */
	virtual RID canvas_item_create() = 0;
	virtual void canvas_item_set_parent(RID p_item, RID p_parent) = 0;
	virtual RID canvas_item_get_parent(RID p_canvas_item) const = 0;
	virtual void canvas_item_set_visible(RID p_item, bool p_visible) = 0;
	virtual bool canvas_item_is_visible(RID p_item) const = 0;
	virtual void canvas_item_set_light_mask(RID p_item, int p_mask) = 0;
	virtual void canvas_item_set_blend_mode(RID p_canvas_item, MaterialBlendMode p_blend) = 0;
	virtual void canvas_item_attach_viewport(RID p_item, RID p_viewport) = 0;
	virtual void canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) = 0;
	virtual void canvas_item_set_clip(RID p_item, bool p_clip) = 0;
	virtual void canvas_item_set_distance_field_mode(RID p_item, bool p_enable) = 0;
	virtual void canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect) = 0;
	virtual void canvas_item_set_opacity(RID p_item, float p_opacity) = 0;
	/* The number is ignored. */
	virtual float canvas_item_get_opacity(RID p_item, float p_opacity) const = 0;
	virtual void canvas_item_set_self_opacity(RID p_item, float p_self_opacity) = 0;
	/* The number is ignored. */
	virtual float canvas_item_get_self_opacity(RID p_item, float p_self_opacity) const = 0;
	virtual void canvas_item_set_on_top(RID p_item, bool p_on_top) = 0;
	virtual bool canvas_item_is_on_top(RID p_item) const = 0;
	virtual void canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width = 1.0, bool p_antialiased = false) = 0;
	virtual void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) = 0;
	virtual void canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) = 0;
	virtual void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) = 0;
	virtual void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) = 0;
	/* The margins: top-left, then bottom-right. */
	virtual void canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) = 0;
	virtual void canvas_item_add_primitive(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width) = 0;
	virtual void canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture) = 0;
	virtual void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, int p_count) = 0;
	/* The same over raw arrays the caller keeps alive for the call. */
	virtual void canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Point2 *p_points, const Color *p_colors, const Point2 *p_uvs, RID p_texture) = 0;
	virtual void canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) = 0;
	virtual void canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_blend) = 0;
	virtual void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) = 0;
	virtual void canvas_item_set_sort_children_by_y(RID p_item, bool p_enable) = 0;
	/* CANVAS_ITEM_Z_MIN to CANVAS_ITEM_Z_MAX. */
	virtual void canvas_item_set_z(RID p_item, int p_z) = 0;
	virtual void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enable) = 0;
	virtual void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enable, const Rect2 &p_rect) = 0;
	virtual void canvas_item_clear(RID p_item) = 0;
	virtual void canvas_item_raise(RID p_item) = 0;
	virtual void canvas_item_set_material(RID p_item, RID p_material) = 0;
	virtual void canvas_item_set_use_parent_material(RID p_item, bool p_enable) = 0;

	/* Canvas lights. */
	virtual RID canvas_light_create() = 0;
	virtual void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) = 0;
	virtual void canvas_light_set_enabled(RID p_light, bool p_enabled) = 0;
	virtual void canvas_light_set_scale(RID p_light, float p_scale) = 0;
	virtual void canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) = 0;
	virtual void canvas_light_set_texture(RID p_light, RID p_texture) = 0;
	virtual void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) = 0;
	virtual void canvas_light_set_color(RID p_light, const Color &p_color) = 0;
	virtual void canvas_light_set_height(RID p_light, float p_height) = 0;
	virtual void canvas_light_set_energy(RID p_light, float p_energy) = 0;
	virtual void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) = 0;
	virtual void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) = 0;
	virtual void canvas_light_set_item_mask(RID p_light, int p_mask) = 0;
	virtual void canvas_light_set_item_shadow_mask(RID p_light, int p_mask) = 0;
	virtual void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) = 0;
	virtual void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) = 0;
	virtual void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) = 0;
	virtual void canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) = 0;
	virtual void canvas_light_set_shadow_color(RID p_light, const Color &p_color) = 0;

	/* Canvas light occluders. */
	virtual RID canvas_light_occluder_create() = 0;
	virtual void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) = 0;
	virtual void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) = 0;
	virtual void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) = 0;
	virtual void canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_xform) = 0;
	virtual void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) = 0;

	/* Canvas occluder polygons. */
	virtual RID canvas_occluder_polygon_create() = 0;
	virtual void canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const DVector<Vector2> &p_shape, bool p_closed) = 0;
	virtual void canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon, const DVector<Vector2> &p_shape) = 0;
	virtual void canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon, CanvasOccluderPolygonCullMode p_mode) = 0;

	/* Canvas item materials. */
	virtual RID canvas_item_material_create() = 0;
	virtual void canvas_item_material_set_shader(RID p_material, RID p_shader) = 0;
	virtual void canvas_item_material_set_shader_param(RID p_material, const StringName &p_param, const Variant &p_value) = 0;
	virtual Variant canvas_item_material_get_shader_param(RID p_material, const StringName &p_param) const = 0;
	virtual void canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) = 0;

	/* Software-drawn cursors, numbered 0 to MAX_CURSORS - 1. */
	virtual void cursor_set_rotation(float p_rotation, int p_cursor) = 0;
	/* An empty region stands for the whole texture. */
	virtual void cursor_set_texture(RID p_texture, const Point2 &p_center_offset, int p_cursor, const Rect2 &p_region) = 0;
	virtual void cursor_set_visible(bool p_visible, int p_cursor) = 0;
	virtual void cursor_set_pos(const Point2 &p_pos, int p_cursor) = 0;

	/* Black bars. */
	virtual void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) = 0;
	virtual void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) = 0;

	/* Frees an object of any kind this server made. */
	virtual void free(RID p_rid) = 0;

	/* Custom shade models. */
	virtual void custom_shade_model_set_shader(int p_model, RID p_shader) = 0;
	virtual RID custom_shade_model_get_shader(int p_model) const = 0;
	virtual void custom_shade_model_set_name(int p_model, const String &p_name) = 0;
	virtual String custom_shade_model_get_name(int p_model) const = 0;
	virtual void custom_shade_model_set_param_info(int p_model, const List<PropertyInfo> &p_info) = 0;
	virtual void custom_shade_model_get_param_info(int p_model, List<PropertyInfo> *p_info) const = 0;

	/* Frame and life cycle: init once; every idle frame sync, then draw when
	 * the OS can draw (in low-processor mode only when has_changed); finish
	 * once before deletion. */
	virtual void draw() = 0;
	virtual void sync() = 0;
	virtual bool has_changed() const = 0;
	virtual void init() = 0;
	virtual void finish() = 0;
	/* A counter of the last frame or a memory figure. */
	virtual int get_render_info(RenderInfo p_info) = 0;

	/* Built-in objects and mesh builders. */
	virtual RID get_test_cube() = 0;
	/* A 256 by 256 RGB pattern, made on first use and shared. */
	virtual RID get_test_texture();
	/* A 4 by 4 white RGB texture, made on first use and shared. */
	virtual RID get_white_texture();
	/* A new mesh with one triangle surface: a sphere around the origin with Y
	 * as its axis, of p_lats latitude bands and p_lons longitude segments. */
	virtual RID make_sphere_mesh(int p_lats, int p_lons, float p_radius);
	/* A flat-shaded triangle surface, each face a fan from its first corner. */
	virtual void mesh_add_surface_from_mesh_data(RID p_mesh, const Geometry::MeshData &p_mesh_data);
	/* The convex hull of the planes as a surface. */
	virtual void mesh_add_surface_from_planes(RID p_mesh, const DVector<Plane> &p_planes);

	/* Start-up image, clear colour and features. */
	virtual void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) = 0;
	virtual void set_default_clear_color(const Color &p_color) = 0;
	virtual Color get_default_clear_color() const = 0;
	virtual bool has_feature(Features p_feature) const = 0;

	/* The cached fixed material for sprites drawn in 3D, one per combination
	 * of the four flags. */
	RID material_2d_get(bool p_shaded, bool p_transparent, bool p_cut_alpha, bool p_opaque_prepass);

	/* Script-facing adapters. */
	void _camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far);
	/* The rectangle's components truncated towards zero. */
	void _viewport_set_rect(RID p_viewport, const Rect2 &p_rect);
	Rect2 _viewport_get_rect(RID p_viewport) const;
	/* The margins as one vector of four: left, top, right, bottom. */
	void _canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector<float> &p_margins, const Color &p_modulate = Color(1, 1, 1));
	/* Always empty. */
	Array _shader_get_param_list(RID p_shader) const;

	VisualServer();
	virtual ~VisualServer();
};

#endif // VISUAL_SERVER_H
