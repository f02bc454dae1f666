/* Viewport: the node that shows a part of the game. It owns a visual-server
 * viewport and two positional-sound listeners, links the viewport to the
 * canvas of its 2D world and the scenario of its 3D world, keeps the
 * transforms from canvas coordinates to its pixels, decides which camera
 * draws and which node hears positional sound, and reports its visible
 * rectangle to its worlds every frame. The root of every tree is one.
 * Invariants: world_2d is never null; the current camera is null or one of
 * `cameras`, the current listener null or one of `listeners`; notifications
 * 50 and 51 reach a camera only while there is a 3D world.
 * It also routes input: to its nodes' "_input", to its GUI (focus, hover,
 * modals, tooltips, drags, kept in `gui`), to "_unhandled_input" and to the
 * physics picking queue, each in its own coordinates. */
#ifndef VIEWPORT_H
#define VIEWPORT_H

#include "core/image.h"
#include "core/list.h"
#include "core/map.h"
#include "core/math/math_2d.h"
#include "core/math/real_to_int.h"
#include "core/os/input_event.h"
#include "core/set.h"
#include "scene/main/node.h"
#include "scene/resources/texture.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "servers/physics_server.h"

class Camera;
class CanvasItem;
class Control;
class Label;
class Listener;
class Viewport;

/* The picture of a viewport drawn off-screen, as a texture that scripts and
 * materials may keep after the viewport is gone: then it answers empty sizes
 * and an invalid RID. Only the filter flag (4) is kept. */
class RenderTargetTexture : public Texture {
	OBJ_TYPE(RenderTargetTexture, Texture);

	Viewport *vp = nullptr;
	uint32_t flags = 0;

	friend class Viewport;

public:
	virtual RID get_rid() const override;
	virtual int get_width() const override;
	virtual int get_height() const override;
	virtual Size2 get_size() const override;
	virtual bool has_alpha() const override { return false; }
	virtual void set_flags(uint32_t p_flags) override;
	virtual uint32_t get_flags() const override { return flags; }

	RenderTargetTexture(Viewport *p_vp = nullptr)
	    : vp(p_vp) {}
};

class Viewport : public Node {
	OBJ_TYPE(Viewport, Node);

public:
	enum RenderTargetUpdateMode : int {
		RENDER_TARGET_UPDATE_DISABLED = 0,
		RENDER_TARGET_UPDATE_ONCE = 1,
		RENDER_TARGET_UPDATE_WHEN_VISIBLE = 2,
		RENDER_TARGET_UPDATE_ALWAYS = 3,
	};

private:
	Control *parent_control = nullptr;
	Viewport *parent_viewport = nullptr;

	Listener *listener = nullptr;
	Set<Listener *> listeners;
	Camera *camera = nullptr;
	Set<Camera *> cameras;

	RID viewport_rid;
	RID control_item;
	RID current_canvas;

	bool audio_listener = false;
	RID listener_rid;
	bool audio_listener_2d = false;
	RID listener_2d_rid;

	Matrix32 canvas_transform;
	Matrix32 global_canvas_transform;
	Matrix32 stretch_transform;

	Rect2 rect;
	Rect2 render_target_to_screen_rect;
	RID contact_2d_debug;
	RID contact_3d_debug_multimesh;
	RID contact_3d_debug_instance;

	bool size_override = false;
	bool size_override_stretch = false;
	Size2 size_override_size = Size2(1, 1);
	Vector2 size_override_margin;

	Rect2 last_vp_rect;

	bool transparent_bg = false;
	bool render_target_vflip = false;
	bool render_target_clear_on_new_frame = true;
	bool render_target_gen_mipmaps = false;

	// Physics picking: events queued by unhandled_input for the next fixed
	// step, and the objects under the pointer, held by instance id.
	bool physics_object_picking = false;
	List<InputEvent> physics_picking_events;
	uint32_t physics_object_capture = 0;
	uint32_t physics_object_over = 0;
	Vector2 physics_last_mousepos = Vector2(1e20, 1e20);
	Map<uint32_t, uint64_t> physics_2d_mouseover;

	Ref<World2D> world_2d;
	Ref<World> world;
	Ref<World> own_world;
	// The viewport up the chain whose world find_world answers (none: no
	// world), kept while no viewport's world changes and this one stays in
	// or out of the tree.
	mutable const Viewport *world_holder = nullptr;
	mutable uint64_t world_holder_epoch = 0;

	StringName input_group;
	StringName unhandled_input_group;
	StringName unhandled_key_input_group;

	/* The names the routing calls, built once per viewport. */
	struct Names {
		StringName _input = "_input";
		StringName _unhandled_input = "_unhandled_input";
		StringName _unhandled_key_input = "_unhandled_key_input";
		StringName set_text = "set_text";
		StringName windows = "windows";
		StringName _cancel_input_ID = "_cancel_input_ID";
		StringName _gui_remove_focus = "_gui_remove_focus";
		StringName _viewports = "_viewports";
		StringName panel = "panel";
		StringName TooltipPanel = "TooltipPanel";
	} names;

	bool render_target = false;
	RenderTargetUpdateMode render_target_update_mode = RENDER_TARGET_UPDATE_WHEN_VISIBLE;
	RID render_target_texture_rid;
	Ref<RenderTargetTexture> render_target_texture;

	friend class RenderTargetTexture;

	/* The viewport's GUI state. Controls keep only their list elements and
	 * flags; every GUI field pointing at a control is cleared when that
	 * control is hidden or leaves the tree. The drag preview may be freed by
	 * a script at any time, so it is held by instance id. */
	struct GUI {
		bool key_event_accepted = false;
		Control *mouse_focus = nullptr;
		int mouse_focus_button = -1;
		Control *key_focus = nullptr;
		Control *mouse_over = nullptr;
		Control *tooltip = nullptr;
		Control *tooltip_popup = nullptr;
		Label *tooltip_label = nullptr;
		Point2 tooltip_pos;
		Point2 last_mouse_pos;
		Point2 drag_accum;
		bool drag_attempted = false;
		Variant drag_data;
		uint32_t drag_preview = 0;
		float tooltip_timer = -1;
		float tooltip_delay = 0.7;
		List<Control *> modal_stack;
		unsigned int cancelled_input_ID = 0;
		Matrix32 focus_inv_xform;
		bool subwindow_order_dirty = false;
		List<Control *> subwindows;
		bool roots_order_dirty = false;
		List<Control *> roots;
	} gui;
	bool disable_input = false;

	void _update_rect();
	void _update_stretch_transform();
	void _update_global_transform();
	/* The 2D sound listener at the centre of the visible area, with its pan
	 * range, for the canvas-to-pixels transform whose inverse is given. */
	void _update_listener_2d_from(const Matrix32 &p_inverse);
	void _update_listener();
	void _update_listener_2d();
	/* Whether the parent lets this viewport hear: none, or a visible Control. */
	bool _parent_allows_sound() const;

	const Viewport *_find_world_holder() const;
	void _propagate_enter_world(Node *p_node);
	void _propagate_exit_world(Node *p_node);
	void _change_world(const Ref<World> *p_world, bool p_own, bool p_enable);

	void _parent_resized();
	void _parent_visibility_changed();
	void _parent_draw() {}

	/* The debug markers of the contacts the physics spaces report. */
	void _draw_debug_contacts();
	enum PickingRay {
		PICKING_RAY_NO_SPACE, // no 3D query object: nothing was cast
		PICKING_RAY_MISSED, // nothing, or something that is no CollisionObject
		PICKING_RAY_HIT, // a CollisionObject, described by the result
	};
	/* Casts the picking ray through p_pos from p_camera's projection. */
	PickingRay _picking_ray(Camera *p_camera, const Vector2 &p_pos, PhysicsDirectSpaceState::RayResult &r_result);
	Control *find_preview = nullptr; // the drag preview during one hit test

	/* Input routing. */
	bool _input_filtered() const;
	Matrix32 _get_input_pre_xform() const;
	/* Window to viewport coordinates: window offset, then the inverse of the
	 * final transform after the pre-transform. */
	Matrix32 _get_input_xform() const;
	void _make_input_local(InputEvent &r_event);
	static _FORCE_INLINE_ void _set_input_point(const Vector2 &p_point, int &r_x, int &r_y) {
		r_x = real_to_int32_saturate(p_point.x);
		r_y = real_to_int32_saturate(p_point.y);
	}

	/* GUI dispatch. */
	void _gui_input_event(InputEvent p_event);
	void _gui_call_input(Control *p_control, const InputEvent &p_input);
	/* The hit test below one subwindow or root, when it is visible. */
	Control *_gui_find_control_below(Control *p_top, const Point2 &p_global);
	Control *_gui_find_control_at_pos(CanvasItem *p_node, const Point2 &p_global, const Matrix32 &p_xform, Matrix32 &r_inv_xform);
	/* Closes modals that do not hold the point from the top down; false when
	 * one swallows the press. */
	bool _gui_modal_press(const Point2 &p_mpos);
	/* Whether a modal on top keeps p_over out. */
	bool _gui_modal_excludes(Control *p_over) const;
	void _gui_close_modal(Control *p_top);
	/* Ends a drag: the drop on p_target when it accepts, then the preview,
	 * the data and DRAG_END. */
	void _gui_drop(Control *p_target, const Point2 &p_local);
	Control *_gui_get_drag_preview() const;
	void _gui_delete_drag_preview();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	/* Rectangle and size. */
	void set_rect(const Rect2 &p_rect);
	Rect2 get_rect() const { return rect; }
	Rect2 get_visible_rect() const;
	void set_size_override(bool p_enable, const Size2 &p_size = Size2(-1, -1), const Vector2 &p_margin = Vector2());
	Size2 get_size_override() const { return size_override_size; }
	bool is_size_override_enabled() const { return size_override; }
	void set_size_override_stretch(bool p_enable);
	bool is_size_override_stretch_enabled() const { return size_override_stretch; }

	/* Transforms. */
	void set_canvas_transform(const Matrix32 &p_transform);
	Matrix32 get_canvas_transform() const { return canvas_transform; }
	void set_global_canvas_transform(const Matrix32 &p_transform);
	Matrix32 get_global_canvas_transform() const { return global_canvas_transform; }
	Matrix32 get_final_transform() const { return stretch_transform * global_canvas_transform; }
	Vector2 get_camera_coords(const Vector2 &p_viewport_coords) const { return get_final_transform().xform(p_viewport_coords); }
	Vector2 get_camera_rect_size() const { return last_vp_rect.size; }
	Vector2 _get_window_offset() const;

	/* Worlds. */
	void set_world_2d(const Ref<World2D> &p_world_2d);
	Ref<World2D> get_world_2d() const { return world_2d; }
	Ref<World2D> find_world_2d() const;
	void set_world(const Ref<World> &p_world);
	Ref<World> get_world() const { return world; }
	Ref<World> find_world() const;
	void set_use_own_world(bool p_enable);
	bool is_using_own_world() const { return own_world.is_valid(); }
	void update_worlds();

	/* Sound listeners. */
	void set_as_audio_listener(bool p_enable);
	bool is_audio_listener() const { return audio_listener; }
	void set_as_audio_listener_2d(bool p_enable);
	bool is_audio_listener_2d() const { return audio_listener_2d; }

	/* Cameras and listener nodes, kept informed by those nodes. */
	Camera *get_camera() const { return camera; }
	Listener *get_listener() const { return listener; }
	bool _camera_add(Camera *p_camera);
	void _camera_remove(Camera *p_camera);
	void _camera_set(Camera *p_camera);
	void _camera_make_next_current(Camera *p_exclude);
	void _camera_transform_changed_notify();
	bool _listener_add(Listener *p_listener);
	void _listener_remove(Listener *p_listener);
	void _listener_set(Listener *p_listener);
	void _listener_make_next_current(Listener *p_exclude);
	void _listener_transform_changed_notify();

	/* Screen capture, forwarded to the visual server. */
	void queue_screen_capture();
	Image get_screen_capture() const;

	/* Drawing off-screen into a server texture. */
	void set_as_render_target(bool p_enable);
	bool is_set_as_render_target() const { return render_target; }
	void set_render_target_update_mode(RenderTargetUpdateMode p_mode);
	RenderTargetUpdateMode get_render_target_update_mode() const { return render_target_update_mode; }
	void set_render_target_vflip(bool p_enable);
	bool get_render_target_vflip() const { return render_target_vflip; }
	void set_render_target_clear_on_new_frame(bool p_enable);
	bool get_render_target_clear_on_new_frame() const { return render_target_clear_on_new_frame; }
	void render_target_clear();
	void set_render_target_filter(bool p_enable);
	bool get_render_target_filter() const;
	void set_render_target_gen_mipmaps(bool p_enable) { render_target_gen_mipmaps = p_enable; }
	bool get_render_target_gen_mipmaps() const { return render_target_gen_mipmaps; }
	void set_render_target_to_screen_rect(const Rect2 &p_rect);
	Rect2 get_render_target_to_screen_rect() const { return render_target_to_screen_rect; }
	void set_transparent_background(bool p_enable);
	bool has_transparent_background() const { return transparent_bg; }
	Ref<RenderTargetTexture> get_render_target_texture() const { return render_target_texture; }

	/* Input entries: the tree's group calls reach the _vp ones; input and
	 * unhandled_input take events already in viewport coordinates. */
	void _vp_input(const InputEvent &p_ev);
	void _vp_input_text(const String &p_text);
	void _vp_unhandled_input(const InputEvent &p_ev);
	void input(const InputEvent &p_event);
	void unhandled_input(const InputEvent &p_event);
	Vector2 get_mouse_pos() const;
	void warp_mouse(const Vector2 &p_pos);
	void set_disable_input(bool p_disable) { disable_input = p_disable; }
	bool is_input_disabled() const { return disable_input; }
	void _test_new_mouseover(uint32_t p_new_over);
	/* The topmost control under a point in viewport coordinates, or null;
	 * focus_inv_xform becomes the found control's inverse transform. */
	Control *_gui_find_control(const Point2 &p_global);
	/* The picking step the fixed-process notification runs: the queued
	 * events to the collision objects under the pointer, then the 3D
	 * mouse-over of a still pointer. */
	void _process_picking();

	/* The GUI's control lists, kept by the controls. */
	List<Control *>::Element *_gui_add_root_control(Control *p_control);
	List<Control *>::Element *_gui_add_subwindow_control(Control *p_control);
	void _gui_remove_root_control(List<Control *>::Element *p_root_entry);
	void _gui_remove_subwindow_control(List<Control *>::Element *SI);
	void _gui_set_root_order_dirty() { gui.roots_order_dirty = true; }
	void _gui_set_subwindow_order_dirty() { gui.subwindow_order_dirty = true; }
	void _gui_sort_roots();
	void _gui_sort_subwindows();
	void _gui_sort_modal_stack();

	/* Focus, modality, clean-up, tooltips and drags, for the controls. */
	void _gui_control_grab_focus(Control *p_control);
	void _gui_remove_focus();
	void _gui_unfocus_control(Control *p_control);
	bool _gui_control_has_focus(const Control *p_control) const { return gui.key_focus == p_control; }
	Control *_gui_get_focus_owner() const { return gui.key_focus; }
	void _gui_accept_event();
	void _gui_grab_click_focus(Control *p_control);
	List<Control *>::Element *_gui_show_modal(Control *p_control);
	void _gui_remove_from_modal_stack(List<Control *>::Element *MI, uint32_t p_prev_focus_owner);
	void _gui_remove_modal_control(List<Control *>::Element *MI);
	bool _gui_is_modal_on_top(const Control *p_control) const;
	Control *get_modal_stack_top() const;
	bool gui_has_modal_stack() const { return gui.modal_stack.size() > 0; }
	void _gui_hid_control(Control *p_control);
	void _gui_remove_control(Control *p_control);
	void _gui_show_tooltip();
	void _gui_cancel_tooltip();
	void _gui_force_drag(Control *p_base, const Variant &p_data, Control *p_control);
	void _gui_set_drag_preview(Control *p_base, Control *p_control);
	Variant gui_get_drag_data() const { return gui.drag_data; }
	/* The tooltip countdown, for tests: negative while none is armed. */
	float _gui_get_tooltip_timer() const { return gui.tooltip_timer; }
	void _gui_set_tooltip_timer(float p_time) { gui.tooltip_timer = p_time; }
	/* The shown tooltip panel, or null. */
	Control *_gui_get_tooltip_popup() const { return gui.tooltip_popup; }

	void set_physics_object_picking(bool p_enable);
	bool get_physics_object_picking() const { return physics_object_picking; }

	/* The visual server's viewport (Node::get_viewport gives the node's own). */
	RID get_viewport() const { return viewport_rid; }
	String get_configuration_warning() const override { return String(); }

	/* Attaching to the screen or to the parent control, and detaching. */
	void _vp_enter_tree();
	void _vp_exit_tree();
	/* Sends the notification to the node and to its descendants outside
	 * nested viewports, depth first in child order. */
	void _propagate_viewport_notification(Node *p_node, int p_what);

	Viewport();
	~Viewport();
};

#endif // VIEWPORT_H
