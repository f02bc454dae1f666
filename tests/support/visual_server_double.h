/* A test double of the visual interface. VisualServerDouble records every
 * pure operation (CallRecord) and answers from the stored answers; a creating
 * operation without a stored answer hands out a fresh valid RID. The rows of
 * servers/visual/visual_server_ops.h marked rec are recorded from the lists.
 * texture_debug_usage reports the records a test puts in `textures`, and
 * shader_get_param_list the uniforms it puts in `shader_params`. The
 * operations with bodies in the interface are not overridden, so that they
 * run over the recording. */
#ifndef VISUAL_SERVER_DOUBLE_H
#define VISUAL_SERVER_DOUBLE_H

#include <string.h>

#include <type_traits>
#include <vector>

#include "servers/visual_server.h"
#include "tests/support/call_record.h"

/* The double's side of a row marked rec (servers/visual/visual_server_ops.h):
 * the call recorded with its arguments, answered as its result type. */
#define VISUAL_SERVER_DOUBLE_OP(m_result, m_name, m_params, m_args, m_qualifier, m_raster, m_change, m_double, m_script, m_defaults) \
	VISUAL_SERVER_DOUBLE_OP_##m_double(m_result, m_name, m_params, m_args, VISUAL_SERVER_OP_QUALIFIER_##m_qualifier)
// A row marked rec becomes one complete override. The name is used twice, as the method and,
// through #m_name, as the text it is recorded under, so the two cannot drift apart. The argument
// list arrives in parentheses and VISUAL_SERVER_OP_LIST is applied to it to give the elements of
// the braces. A row whose result is void works too, since C++ lets a void function return a void
// expression.
#define VISUAL_SERVER_DOUBLE_OP_rec(m_result, m_name, m_params, m_args, m_qualifier) \
	m_result m_name m_params m_qualifier override {                                  \
		return answer<m_result>(#m_name, { VISUAL_SERVER_OP_LIST m_args });          \
	}
// Expands to nothing, so a row marked own leaves its operation to an override written by hand in
// the class. Generating one here as well would define the same method twice.
#define VISUAL_SERVER_DOUBLE_OP_own(m_result, m_name, m_params, m_args, m_qualifier)

// The overrides do no rendering; they end in the one CallRecord, rec, by three routes: record for
// ordinary calls, create for calls that hand out a new RID, and mut() for const ones. The rows of
// the lists take the same routes through answer. A setter leaves its value only in its own record
// and a getter asks under its own name, so a get after a set does not read the value back: a test
// stores the answer it wants.
class VisualServerDouble : public VisualServer {
	// Turns a Rect2 answer into the integer ViewportRect that viewport_get_rect must return. It is
	// the way back from the packing done in viewport_set_rect.
	static ViewportRect viewport_rect_of(const Rect2 &p_rect) {
		ViewportRect r;
		// The casts cut toward zero and do not round: a stored 10.9 gives 10, and -0.5 gives 0.
		// Whole numbers in the stored answer avoid the question.
		r.x = (int)p_rect.pos.x;
		r.y = (int)p_rect.pos.y;
		// The size is copied as it stands: a zero or negative width or height is neither refused
		// nor clamped.
		r.width = (int)p_rect.size.x;
		r.height = (int)p_rect.size.y;
		return r;
	}

public:
	// Public, so that a test can reach the calls and the stored answers directly. It is not
	// declared mutable, which is why the const operations go through mut().
	CallRecord rec;
	// Entries are reported in the order they are stored here; while it is empty,
	// texture_debug_usage adds nothing to the caller's list.
	std::vector<TextureInfo> textures;
	std::vector<PropertyInfo> shader_params; // what shader_get_param_list reports, for every shader

	/* The protected members, for tests. */
	RID make_test_cube() { return _make_test_cube(); }
	void free_internal_rids() { _free_internal_rids(); }

	// The list applies the named macro to its rows, so this one line declares an override for each
	// row marked rec. An operation written by hand in this class must not also be a rec row, or
	// the class will not compile.
	VISUAL_SERVER_TEXTURE_OPS(VISUAL_SERVER_DOUBLE_OP)
	void texture_debug_usage(List<TextureInfo> *r_info) override {
		// The records are appended and r_info is not cleared first, so entries the caller already
		// had stay in front.
		for (const TextureInfo &info : textures)
			r_info->push_back(info);
		// The call is recorded with no arguments: the only parameter is the list to fill, which is
		// an output and tells a test nothing about what was asked.
		rec.record("texture_debug_usage");
	}
	VISUAL_SERVER_SHADER_OPS(VISUAL_SERVER_DOUBLE_OP)
	void shader_get_param_list(RID p_shader, List<PropertyInfo> *p_param_list) const override {
		// Appends like texture_debug_usage, leaving what is already in the caller's list. p_shader
		// does not select anything; it only goes into the record.
		for (const PropertyInfo &info : shader_params)
			p_param_list->push_back(info);
		// The operation is const but recording changes rec, hence mut(). Only the shader is
		// recorded, not the list being filled.
		mut().record("shader_get_param_list", { p_shader });
	}
	// The families from here to the cameras come wholly from their lists; the viewport operations
	// after them are written out by hand.
	VISUAL_SERVER_MATERIAL_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_FIXED_MATERIAL_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_MESH_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_MULTIMESH_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_IMMEDIATE_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_PARTICLES_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_LIGHT_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_SKELETON_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_ROOM_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_PORTAL_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_BAKED_LIGHT_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_BAKED_LIGHT_SAMPLER_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_CAMERA_OPS(VISUAL_SERVER_DOUBLE_OP)
	RID viewport_create() override { return rec.create("viewport_create"); }
	// The pattern of the void operations below: the arguments go into the braces in the order of
	// the signature, so a test finds p_viewport first and p_screen second. Changing the order here
	// would break tests that compare by position.
	void viewport_attach_to_screen(RID p_viewport, int p_screen) override { rec.record("viewport_attach_to_screen", { p_viewport, p_screen }); }
	void viewport_detach(RID p_viewport) override { rec.record("viewport_detach", { p_viewport }); }
	void viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) override { rec.record("viewport_set_render_target_to_screen_rect", { p_viewport, p_rect }); }
	void viewport_set_as_render_target(RID p_viewport, bool p_enable) override { rec.record("viewport_set_as_render_target", { p_viewport, p_enable }); }
	// The mode is recorded as a value like the other arguments; nothing about updating a target
	// happens here.
	void viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) override { rec.record("viewport_set_render_target_update_mode", { p_viewport, p_mode }); }
	// The pattern of the getters: the call is recorded, and what record gives back is converted to
	// the return type by the return statement. A stored answer must therefore be of a kind that
	// converts to that type.
	RenderTargetUpdateMode viewport_get_render_target_update_mode(RID p_viewport) const override { return mut().record("viewport_get_render_target_update_mode", { p_viewport }); }
	RID viewport_get_render_target_texture(RID p_viewport) const override { return mut().record("viewport_get_render_target_texture", { p_viewport }); }
	void viewport_set_render_target_vflip(RID p_viewport, bool p_enable) override { rec.record("viewport_set_render_target_vflip", { p_viewport, p_enable }); }
	bool viewport_get_render_target_vflip(RID p_viewport) const override { return mut().record("viewport_get_render_target_vflip", { p_viewport }); }
	void viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enable) override { rec.record("viewport_set_render_target_clear_on_new_frame", { p_viewport, p_enable }); }
	bool viewport_get_render_target_clear_on_new_frame(RID p_viewport) const override { return mut().record("viewport_get_render_target_clear_on_new_frame", { p_viewport }); }
	void viewport_render_target_clear(RID p_viewport) override { rec.record("viewport_render_target_clear", { p_viewport }); }
	// Queues nothing: viewport_get_screen_capture gives its answer whether or not this was called
	// before it.
	void viewport_queue_screen_capture(RID p_viewport) override { rec.record("viewport_queue_screen_capture", { p_viewport }); }
	Image viewport_get_screen_capture(RID p_viewport) const override { return mut().record("viewport_get_screen_capture", { p_viewport }); }
	// The four integers are packed into one Rect2, so the record has two arguments, not five. A
	// rect of x 10, y 20, width 640 and height 480 is recorded as the viewport and Rect2(10, 20,
	// 640, 480).
	void viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) override { rec.record("viewport_set_rect", { p_viewport, Rect2(p_rect.x, p_rect.y, p_rect.width, p_rect.height) }); }
	// The answer is read as a Rect2, the same shape viewport_set_rect records, and then cut to
	// integers. A test that stores Rect2(10, 20, 640, 480) gets x 10, y 20, width 640, height 480.
	ViewportRect viewport_get_rect(RID p_viewport) const override { return viewport_rect_of(mut().record("viewport_get_rect", { p_viewport })); }
	void viewport_set_hide_scenario(RID p_viewport, bool p_hide) override { rec.record("viewport_set_hide_scenario", { p_viewport, p_hide }); }
	void viewport_set_hide_canvas(RID p_viewport, bool p_hide) override { rec.record("viewport_set_hide_canvas", { p_viewport, p_hide }); }
	void viewport_set_disable_environment(RID p_viewport, bool p_disable) override { rec.record("viewport_set_disable_environment", { p_viewport, p_disable }); }
	void viewport_attach_camera(RID p_viewport, RID p_camera) override { rec.record("viewport_attach_camera", { p_viewport, p_camera }); }
	void viewport_set_scenario(RID p_viewport, RID p_scenario) override { rec.record("viewport_set_scenario", { p_viewport, p_scenario }); }
	RID viewport_get_attached_camera(RID p_viewport) const override { return mut().record("viewport_get_attached_camera", { p_viewport }); }
	RID viewport_get_scenario(RID p_viewport) const override { return mut().record("viewport_get_scenario", { p_viewport }); }
	// No list of canvases is kept per viewport: attaching the same canvas twice is not refused,
	// and viewport_remove_canvas does not look for an earlier attach.
	void viewport_attach_canvas(RID p_viewport, RID p_canvas) override { rec.record("viewport_attach_canvas", { p_viewport, p_canvas }); }
	void viewport_remove_canvas(RID p_viewport, RID p_canvas) override { rec.record("viewport_remove_canvas", { p_viewport, p_canvas }); }
	void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_offset) override { rec.record("viewport_set_canvas_transform", { p_viewport, p_canvas, p_offset }); }
	// Both RIDs are recorded, viewport first, because the transform belongs to the pair and not to
	// the canvas alone.
	Matrix32 viewport_get_canvas_transform(RID p_viewport, RID p_canvas) const override { return mut().record("viewport_get_canvas_transform", { p_viewport, p_canvas }); }
	void viewport_set_transparent_background(RID p_viewport, bool p_enabled) override { rec.record("viewport_set_transparent_background", { p_viewport, p_enabled }); }
	bool viewport_has_transparent_background(RID p_viewport) const override { return mut().record("viewport_has_transparent_background", { p_viewport }); }
	void viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) override { rec.record("viewport_set_global_canvas_transform", { p_viewport, p_transform }); }
	Matrix32 viewport_get_global_canvas_transform(RID p_viewport) const override { return mut().record("viewport_get_global_canvas_transform", { p_viewport }); }
	// The layer is the third argument. No sorting follows from it, so a test of the drawing order
	// can check only the numbers passed.
	void viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) override { rec.record("viewport_set_canvas_layer", { p_viewport, p_canvas, p_layer }); }
	VISUAL_SERVER_ENVIRONMENT_OPS(VISUAL_SERVER_DOUBLE_OP)
	VISUAL_SERVER_SCENARIO_OPS(VISUAL_SERVER_DOUBLE_OP)
	RID instance_create() override { return rec.create("instance_create"); }
	// RIDs are not checked anywhere in these overrides: an invalid one, such as a base being taken
	// away, is recorded like any other.
	void instance_set_base(RID p_instance, RID p_base) override { rec.record("instance_set_base", { p_instance, p_base }); }
	RID instance_get_base(RID p_instance) const override { return mut().record("instance_get_base", { p_instance }); }
	void instance_set_scenario(RID p_instance, RID p_scenario) override { rec.record("instance_set_scenario", { p_instance, p_scenario }); }
	RID instance_get_scenario(RID p_instance) const override { return mut().record("instance_get_scenario", { p_instance }); }
	void instance_set_layer_mask(RID p_instance, uint32_t p_mask) override { rec.record("instance_set_layer_mask", { p_instance, p_mask }); }
	uint32_t instance_get_layer_mask(RID p_instance) const override { return mut().record("instance_get_layer_mask", { p_instance }); }
	AABB instance_get_base_aabb(RID p_instance) const override { return mut().record("instance_get_base_aabb", { p_instance }); }
	void instance_set_transform(RID p_instance, const Transform &p_transform) override { rec.record("instance_set_transform", { p_instance, p_transform }); }
	Transform instance_get_transform(RID p_instance) const override { return mut().record("instance_get_transform", { p_instance }); }
	// The second argument is a plain object number, not a RID, and no object is looked up from it.
	void instance_attach_object_instance_ID(RID p_instance, uint32_t p_ID) override { rec.record("instance_attach_object_instance_ID", { p_instance, p_ID }); }
	uint32_t instance_get_object_instance_ID(RID p_instance) const override { return mut().record("instance_get_object_instance_ID", { p_instance }); }
	// The shape index is not held against a count of morph targets, so an index out of range is
	// recorded and not reported.
	void instance_set_morph_target_weight(RID p_instance, int p_shape, float p_weight) override { rec.record("instance_set_morph_target_weight", { p_instance, p_shape, p_weight }); }
	float instance_get_morph_target_weight(RID p_instance, int p_shape) const override { return mut().record("instance_get_morph_target_weight", { p_instance, p_shape }); }
	void instance_set_surface_material(RID p_instance, int p_surface, RID p_material) override { rec.record("instance_set_surface_material", { p_instance, p_surface, p_material }); }
	void instance_attach_skeleton(RID p_instance, RID p_skeleton) override { rec.record("instance_attach_skeleton", { p_instance, p_skeleton }); }
	RID instance_get_skeleton(RID p_instance) const override { return mut().record("instance_get_skeleton", { p_instance }); }
	void instance_set_exterior(RID p_instance, bool p_enabled) override { rec.record("instance_set_exterior", { p_instance, p_enabled }); }
	bool instance_is_exterior(RID p_instance) const override { return mut().record("instance_is_exterior", { p_instance }); }
	void instance_set_room(RID p_instance, RID p_room) override { rec.record("instance_set_room", { p_instance, p_room }); }
	RID instance_get_room(RID p_instance) const override { return mut().record("instance_get_room", { p_instance }); }
	void instance_set_extra_visibility_margin(RID p_instance, float p_margin) override { rec.record("instance_set_extra_visibility_margin", { p_instance, p_margin }); }
	float instance_get_extra_visibility_margin(RID p_instance) const override { return mut().record("instance_get_extra_visibility_margin", { p_instance }); }
	// No box is tested against any instance. The result is the stored answer, whatever p_aabb and
	// p_scenario are, so a test that needs hits has to store the list of RIDs itself.
	Vector<RID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario) const override { return mut().record("instances_cull_aabb", { p_aabb, p_scenario }); }
	Vector<RID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) const override { return mut().record("instances_cull_ray", { p_from, p_to, p_scenario }); }
	// The planes go in as one argument holding them all, so the record has two arguments however
	// many planes the shape has.
	Vector<RID> instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) const override { return mut().record("instances_cull_convex", { p_convex, p_scenario }); }
	// All flags share this one record name. A test tells them apart by the second argument, the
	// flag; the third says whether it was switched on or off.
	void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flags, bool p_enabled) override { rec.record("instance_geometry_set_flag", { p_instance, p_flags, p_enabled }); }
	bool instance_geometry_get_flag(RID p_instance, InstanceFlags p_flags) const override { return mut().record("instance_geometry_get_flag", { p_instance, p_flags }); }
	void instance_geometry_set_cast_shadows_setting(RID p_instance, ShadowCastingSetting p_shadow_casting_setting) override { rec.record("instance_geometry_set_cast_shadows_setting", { p_instance, p_shadow_casting_setting }); }
	ShadowCastingSetting instance_geometry_get_cast_shadows_setting(RID p_instance) const override { return mut().record("instance_geometry_get_cast_shadows_setting", { p_instance }); }
	void instance_geometry_set_material_override(RID p_instance, RID p_material) override { rec.record("instance_geometry_set_material_override", { p_instance, p_material }); }
	RID instance_geometry_get_material_override(RID p_instance) const override { return mut().record("instance_geometry_get_material_override", { p_instance }); }
	// Both ends of the range are set in one call and recorded together, least first, but they are
	// asked for by two getters. A test that needs both stores an answer for each getter's name.
	void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) override { rec.record("instance_geometry_set_draw_range", { p_instance, p_min, p_max }); }
	float instance_geometry_get_draw_range_max(RID p_instance) const override { return mut().record("instance_geometry_get_draw_range_max", { p_instance }); }
	float instance_geometry_get_draw_range_min(RID p_instance) const override { return mut().record("instance_geometry_get_draw_range_min", { p_instance }); }
	void instance_geometry_set_baked_light(RID p_instance, RID p_baked_light) override { rec.record("instance_geometry_set_baked_light", { p_instance, p_baked_light }); }
	RID instance_geometry_get_baked_light(RID p_instance) const override { return mut().record("instance_geometry_get_baked_light", { p_instance }); }
	void instance_geometry_set_baked_light_sampler(RID p_instance, RID p_baked_light_sampler) override { rec.record("instance_geometry_set_baked_light_sampler", { p_instance, p_baked_light_sampler }); }
	RID instance_geometry_get_baked_light_sampler(RID p_instance) const override { return mut().record("instance_geometry_get_baked_light_sampler", { p_instance }); }
	void instance_geometry_set_baked_light_texture_index(RID p_instance, int p_tex_id) override { rec.record("instance_geometry_set_baked_light_texture_index", { p_instance, p_tex_id }); }
	int instance_geometry_get_baked_light_texture_index(RID p_instance) const override { return mut().record("instance_geometry_get_baked_light_texture_index", { p_instance }); }
	void instance_light_set_enabled(RID p_instance, bool p_enabled) override { rec.record("instance_light_set_enabled", { p_instance, p_enabled }); }
	bool instance_light_is_enabled(RID p_instance) const override { return mut().record("instance_light_is_enabled", { p_instance }); }
	// Uses create and not record, so code under test gets a valid RID with no preparation and does
	// not stop at its own validity checks.
	RID canvas_create() override { return rec.create("canvas_create"); }
	void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Point2 &p_mirroring) override { rec.record("canvas_set_item_mirroring", { p_canvas, p_item, p_mirroring }); }
	Point2 canvas_get_item_mirroring(RID p_canvas, RID p_item) const override { return mut().record("canvas_get_item_mirroring", { p_canvas, p_item }); }
	void canvas_set_modulate(RID p_canvas, const Color &p_color) override { rec.record("canvas_set_modulate", { p_canvas, p_color }); }
	RID canvas_item_create() override { return rec.create("canvas_item_create"); }
	// No tree of items is built; the parent may be any RID, and canvas_item_get_parent does not
	// learn of it.
	void canvas_item_set_parent(RID p_item, RID p_parent) override { rec.record("canvas_item_set_parent", { p_item, p_parent }); }
	RID canvas_item_get_parent(RID p_canvas_item) const override { return mut().record("canvas_item_get_parent", { p_canvas_item }); }
	void canvas_item_set_visible(RID p_item, bool p_visible) override { rec.record("canvas_item_set_visible", { p_item, p_visible }); }
	bool canvas_item_is_visible(RID p_item) const override { return mut().record("canvas_item_is_visible", { p_item }); }
	void canvas_item_set_light_mask(RID p_item, int p_mask) override { rec.record("canvas_item_set_light_mask", { p_item, p_mask }); }
	void canvas_item_set_blend_mode(RID p_canvas_item, MaterialBlendMode p_blend) override { rec.record("canvas_item_set_blend_mode", { p_canvas_item, p_blend }); }
	void canvas_item_attach_viewport(RID p_item, RID p_viewport) override { rec.record("canvas_item_attach_viewport", { p_item, p_viewport }); }
	void canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) override { rec.record("canvas_item_set_transform", { p_item, p_transform }); }
	void canvas_item_set_clip(RID p_item, bool p_clip) override { rec.record("canvas_item_set_clip", { p_item, p_clip }); }
	void canvas_item_set_distance_field_mode(RID p_item, bool p_enable) override { rec.record("canvas_item_set_distance_field_mode", { p_item, p_enable }); }
	// The rectangle is recorded even when p_custom_rect is false, so the record has three
	// arguments in both cases. A test of switching the custom rectangle off should look at the
	// second.
	void canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect) override { rec.record("canvas_item_set_custom_rect", { p_item, p_custom_rect, p_rect }); }
	void canvas_item_set_opacity(RID p_item, float p_opacity) override { rec.record("canvas_item_set_opacity", { p_item, p_opacity }); }
	// The interface gives this getter an opacity parameter beside the item. It is recorded too, so
	// the record has two arguments where canvas_item_is_visible has one; the result is what record
	// answers, not p_opacity.
	float canvas_item_get_opacity(RID p_item, float p_opacity) const override { return mut().record("canvas_item_get_opacity", { p_item, p_opacity }); }
	void canvas_item_set_self_opacity(RID p_item, float p_self_opacity) override { rec.record("canvas_item_set_self_opacity", { p_item, p_self_opacity }); }
	float canvas_item_get_self_opacity(RID p_item, float p_self_opacity) const override { return mut().record("canvas_item_get_self_opacity", { p_item, p_self_opacity }); }
	void canvas_item_set_on_top(RID p_item, bool p_on_top) override { rec.record("canvas_item_set_on_top", { p_item, p_on_top }); }
	bool canvas_item_is_on_top(RID p_item) const override { return mut().record("canvas_item_is_on_top", { p_item }); }
	// The override declares no default arguments. A call through VisualServer uses whatever
	// defaults that class declares, and one through the double's own type must give all six;
	// either way the record holds six values.
	void canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) override { rec.record("canvas_item_add_line", { p_item, p_from, p_to, p_color, p_width, p_antialiased }); }
	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override { rec.record("canvas_item_add_rect", { p_item, p_rect, p_color }); }
	void canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) override { rec.record("canvas_item_add_circle", { p_item, p_pos, p_radius, p_color }); }
	void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) override { rec.record("canvas_item_add_texture_rect", { p_item, p_rect, p_texture, p_tile, p_modulate, p_transpose }); }
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) override { rec.record("canvas_item_add_texture_rect_region", { p_item, p_rect, p_texture, p_src_rect, p_modulate, p_transpose }); }
	// The four margins arrive as two Vector2 values, p_topleft and p_bottomright, and are recorded
	// that way: the fifth and sixth of eight arguments.
	void canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) override { rec.record("canvas_item_add_style_box", { p_item, p_rect, p_source, p_texture, p_topleft, p_bottomright, p_draw_center, p_modulate }); }
	// Points, colors and uvs each go in as one argument. Their lengths are not compared with each
	// other, so arrays that do not match are recorded without complaint.
	void canvas_item_add_primitive(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width) override { rec.record("canvas_item_add_primitive", { p_item, p_points, p_colors, p_uvs, p_texture, p_width }); }
	void canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture) override { rec.record("canvas_item_add_polygon", { p_item, p_points, p_colors, p_uvs, p_texture }); }
	// p_count is recorded as passed and not worked out from p_indices, so a count that disagrees
	// with the indices shows up in the record as it was given.
	void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, int p_count) override { rec.record("canvas_item_add_triangle_array", { p_item, p_indices, p_points, p_colors, p_uvs, p_texture, p_count }); }
	// The four pointers are left unnamed and are not read, so null ones do no harm here. Only the
	// item, the count and the texture are recorded; the texture is the third argument, and the
	// contents of the arrays cannot be checked through this call.
	void canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *, const Point2 *, const Color *, const Point2 *, RID p_texture) override { rec.record("canvas_item_add_triangle_array_ptr", { p_item, p_count, p_texture }); }
	void canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) override { rec.record("canvas_item_add_set_transform", { p_item, p_transform }); }
	void canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_blend) override { rec.record("canvas_item_add_set_blend_mode", { p_item, p_blend }); }
	void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) override { rec.record("canvas_item_add_clip_ignore", { p_item, p_ignore }); }
	void canvas_item_set_sort_children_by_y(RID p_item, bool p_enable) override { rec.record("canvas_item_set_sort_children_by_y", { p_item, p_enable }); }
	// The number recorded is the one passed. No parent's z is added, whatever
	// canvas_item_set_z_as_relative_to_parent was told.
	void canvas_item_set_z(RID p_item, int p_z) override { rec.record("canvas_item_set_z", { p_item, p_z }); }
	void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enable) override { rec.record("canvas_item_set_z_as_relative_to_parent", { p_item, p_enable }); }
	// As with the custom rectangle, p_rect is recorded whether or not p_enable is set.
	void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enable, const Rect2 &p_rect) override { rec.record("canvas_item_set_copy_to_backbuffer", { p_item, p_enable, p_rect }); }
	// Clearing an item does not take its earlier drawing calls out of the record; it is one more
	// call after them. A test of what an item shows must count only the drawing calls that follow
	// its last clear.
	void canvas_item_clear(RID p_item) override { rec.record("canvas_item_clear", { p_item }); }
	void canvas_item_raise(RID p_item) override { rec.record("canvas_item_raise", { p_item }); }
	void canvas_item_set_material(RID p_item, RID p_material) override { rec.record("canvas_item_set_material", { p_item, p_material }); }
	void canvas_item_set_use_parent_material(RID p_item, bool p_enable) override { rec.record("canvas_item_set_use_parent_material", { p_item, p_enable }); }
	RID canvas_light_create() override { return rec.create("canvas_light_create"); }
	void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) override { rec.record("canvas_light_attach_to_canvas", { p_light, p_canvas }); }
	void canvas_light_set_enabled(RID p_light, bool p_enabled) override { rec.record("canvas_light_set_enabled", { p_light, p_enabled }); }
	void canvas_light_set_scale(RID p_light, float p_scale) override { rec.record("canvas_light_set_scale", { p_light, p_scale }); }
	void canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) override { rec.record("canvas_light_set_transform", { p_light, p_transform }); }
	void canvas_light_set_texture(RID p_light, RID p_texture) override { rec.record("canvas_light_set_texture", { p_light, p_texture }); }
	void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) override { rec.record("canvas_light_set_texture_offset", { p_light, p_offset }); }
	void canvas_light_set_color(RID p_light, const Color &p_color) override { rec.record("canvas_light_set_color", { p_light, p_color }); }
	void canvas_light_set_height(RID p_light, float p_height) override { rec.record("canvas_light_set_height", { p_light, p_height }); }
	void canvas_light_set_energy(RID p_light, float p_energy) override { rec.record("canvas_light_set_energy", { p_light, p_energy }); }
	// Both bounds go into one record, least first. A minimum above the maximum is neither swapped
	// nor refused.
	void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) override { rec.record("canvas_light_set_z_range", { p_light, p_min_z, p_max_z }); }
	void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) override { rec.record("canvas_light_set_layer_range", { p_light, p_min_layer, p_max_layer }); }
	void canvas_light_set_item_mask(RID p_light, int p_mask) override { rec.record("canvas_light_set_item_mask", { p_light, p_mask }); }
	void canvas_light_set_item_shadow_mask(RID p_light, int p_mask) override { rec.record("canvas_light_set_item_shadow_mask", { p_light, p_mask }); }
	void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) override { rec.record("canvas_light_set_mode", { p_light, p_mode }); }
	void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) override { rec.record("canvas_light_set_shadow_enabled", { p_light, p_enabled }); }
	void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) override { rec.record("canvas_light_set_shadow_buffer_size", { p_light, p_size }); }
	void canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) override { rec.record("canvas_light_set_shadow_esm_multiplier", { p_light, p_multiplier }); }
	void canvas_light_set_shadow_color(RID p_light, const Color &p_color) override { rec.record("canvas_light_set_shadow_color", { p_light, p_color }); }
	RID canvas_light_occluder_create() override { return rec.create("canvas_light_occluder_create"); }
	void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) override { rec.record("canvas_light_occluder_attach_to_canvas", { p_occluder, p_canvas }); }
	void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) override { rec.record("canvas_light_occluder_set_enabled", { p_occluder, p_enabled }); }
	// Ties together two kinds of object: the occluder, made by canvas_light_occluder_create, and
	// its outline, made by canvas_occluder_polygon_create. The occluder comes first in the record.
	void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) override { rec.record("canvas_light_occluder_set_polygon", { p_occluder, p_polygon }); }
	void canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_xform) override { rec.record("canvas_light_occluder_set_transform", { p_occluder, p_xform }); }
	void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) override { rec.record("canvas_light_occluder_set_light_mask", { p_occluder, p_mask }); }
	RID canvas_occluder_polygon_create() override { return rec.create("canvas_occluder_polygon_create"); }
	// The whole outline is one argument and the closed flag is the third. The variant for lines
	// below has no such flag, so its record has two arguments.
	void canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const DVector<Vector2> &p_shape, bool p_closed) override { rec.record("canvas_occluder_polygon_set_shape", { p_occluder_polygon, p_shape, p_closed }); }
	void canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon, const DVector<Vector2> &p_shape) override { rec.record("canvas_occluder_polygon_set_shape_as_lines", { p_occluder_polygon, p_shape }); }
	void canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon, CanvasOccluderPolygonCullMode p_mode) override { rec.record("canvas_occluder_polygon_set_cull_mode", { p_occluder_polygon, p_mode }); }
	RID canvas_item_material_create() override { return rec.create("canvas_item_material_create"); }
	void canvas_item_material_set_shader(RID p_material, RID p_shader) override { rec.record("canvas_item_material_set_shader", { p_material, p_shader }); }
	// p_value is a Variant already and goes in with the type it holds; neither the type nor the
	// name is held against the shader's parameters.
	void canvas_item_material_set_shader_param(RID p_material, const StringName &p_param, const Variant &p_value) override { rec.record("canvas_item_material_set_shader_param", { p_material, p_param, p_value }); }
	Variant canvas_item_material_get_shader_param(RID p_material, const StringName &p_param) const override { return mut().record("canvas_item_material_get_shader_param", { p_material, p_param }); }
	void canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) override { rec.record("canvas_item_material_set_shading_mode", { p_material, p_mode }); }
	void cursor_set_rotation(float p_rotation, int p_cursor) override { rec.record("cursor_set_rotation", { p_rotation, p_cursor }); }
	// The cursor's number is the third of four arguments here, with the region after it, while in
	// the other cursor operations it is the last.
	void cursor_set_texture(RID p_texture, const Point2 &p_center_offset, int p_cursor, const Rect2 &p_region) override { rec.record("cursor_set_texture", { p_texture, p_center_offset, p_cursor, p_region }); }
	void cursor_set_visible(bool p_visible, int p_cursor) override { rec.record("cursor_set_visible", { p_visible, p_cursor }); }
	void cursor_set_pos(const Point2 &p_pos, int p_cursor) override { rec.record("cursor_set_pos", { p_pos, p_cursor }); }
	// Both black bar operations record left, top, right, bottom, in that order.
	void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) override { rec.record("black_bars_set_margins", { p_left, p_top, p_right, p_bottom }); }
	void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) override { rec.record("black_bars_set_images", { p_left, p_top, p_right, p_bottom }); }
	// Only records: the RID is not struck off, and freeing it twice gives two records, so a test
	// can compare the RIDs created with those freed. Inside this class the name hides the C
	// library's free, which would have to be written ::free.
	void free(RID p_rid) override { rec.record("free", { p_rid }); }
	void custom_shade_model_set_shader(int p_model, RID p_shader) override { rec.record("custom_shade_model_set_shader", { p_model, p_shader }); }
	RID custom_shade_model_get_shader(int p_model) const override { return mut().record("custom_shade_model_get_shader", { p_model }); }
	void custom_shade_model_set_name(int p_model, const String &p_name) override { rec.record("custom_shade_model_set_name", { p_model, p_name }); }
	String custom_shade_model_get_name(int p_model) const override { return mut().record("custom_shade_model_get_name", { p_model }); }
	// Only the size of the list is recorded: three uniforms for model 0 give the arguments 0 and
	// 3. Their names and types cannot be checked from the record.
	void custom_shade_model_set_param_info(int p_model, const List<PropertyInfo> &p_info) override { rec.record("custom_shade_model_set_param_info", { p_model, p_info.size() }); }
	// The caller's list is left untouched, unlike in shader_get_param_list, which appends what
	// shader_params holds. The pointer itself is not recorded.
	void custom_shade_model_get_param_info(int p_model, List<PropertyInfo> *) const override { mut().record("custom_shade_model_get_param_info", { p_model }); }
	void draw() override { rec.record("draw"); }
	// Returns at once, with nothing to wait for.
	void sync() override { rec.record("sync"); }
	// The answer is not worked out from the calls recorded so far: changing an item does not make
	// this true.
	bool has_changed() const override { return mut().record("has_changed"); }
	void init() override { rec.record("init"); }
	// Neither init nor finish has an effect beyond its record, so the double can be used without
	// init, and its record outlasts finish.
	void finish() override { rec.record("finish"); }
	int get_render_info(RenderInfo p_info) override { return rec.record("get_render_info", { p_info }); }
	// Asks record, not create, although the result is a RID. The base's own building of a cube is
	// reached through make_test_cube.
	RID get_test_cube() override { return rec.record("get_test_cube"); }
	void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) override { rec.record("set_boot_image", { p_image, p_color, p_scale }); }
	void set_default_clear_color(const Color &p_color) override { rec.record("set_default_clear_color", { p_color }); }
	Color get_default_clear_color() const override { return mut().record("get_default_clear_color"); }
	bool has_feature(Features p_feature) const override { return mut().record("has_feature", { p_feature }); }

	// Gives const operations a writable record. Casting const away is defined only while the
	// object itself was not created const, so a test must not declare a const VisualServerDouble.
	CallRecord &mut() const { return const_cast<CallRecord &>(rec); }

	/* The recorded call, answered as its result type; a creating operation
	 * (named *_create) hands out a fresh RID. */
	template <class R>
	R answer(const char *p_name, std::vector<Variant> p_args) const {
		// The branches must be chosen by if constexpr: for each R only the matching one is
		// compiled, and the others need not be valid for that type. With a plain if, the void case
		// would have to compile the returns of the other branches too.
		if constexpr (std::is_void<R>::value) {
			// p_args is the function's own copy and is used once on each path, so moving it on
			// costs nothing and leaves no later reader with an emptied vector.
			mut().record(p_name, std::move(p_args));
		} else if constexpr (std::is_enum<R>::value) {
			// The answer goes to int first and then to the enum, so a test stores the enum's
			// number.
			return (R)(int)mut().record(p_name, std::move(p_args));
		} else if constexpr (std::is_same<R, RID>::value) {
			// 7 is the length of "_create". The length test has to come first, since with a
			// shorter name p_name + length - 7 would point before the start of the text.
			size_t length = strlen(p_name);
			// Compares the last 7 characters up to the end of the name. For "canvas_create" the
			// length is 13, so the comparison starts at offset 6 and matches; a name with _create
			// only in its middle does not.
			if (length >= 7 && strcmp(p_name + length - 7, "_create") == 0)
				return mut().create(p_name, std::move(p_args));
			// A RID operation with another name asks about something that exists already, so it
			// gets the recorded answer and no new RID.
			return mut().record(p_name, std::move(p_args));
		} else {
			// The other result types rely on the implicit conversion from what record returns. A
			// row whose result type has no such conversion fails to compile here and needs a
			// branch of its own or an override by hand.
			return mut().record(p_name, std::move(p_args));
		}
	}
};

#endif // VISUAL_SERVER_DOUBLE_H
