/* CanvasItem: the base of everything drawn on a 2D canvas. It owns one canvas
 * item of the visual server for its whole life and, inside the tree, hangs it
 * under its parent item's or on a canvas (its canvas layer's, else its
 * viewport's world's). It keeps the draw order among siblings, visibility,
 * the appearance it forwards to the server, a lazily cached global transform
 * (a change marks the subtree stale and queues each item once for the
 * transform notification), and a retained command list rebuilt only in one
 * deferred redraw, the only time the drawing methods are accepted.
 * CanvasItemMaterial, the material of 2D drawing, lives beside it. */
#ifndef CANVAS_ITEM_H
#define CANVAS_ITEM_H

#include "core/math/math_2d.h"
#include "core/self_list.h"
#include "scene/main/node.h"
#include "scene/resources/shader.h"

class CanvasLayer;
class World2D;
class Texture;
class StyleBox;
class Font;
struct InputEvent;

class CanvasItemMaterial : public Resource {
	OBJ_TYPE(CanvasItemMaterial, Resource);

public:
	enum ShadingMode : int {
		SHADING_NORMAL,
		SHADING_UNSHADED,
		SHADING_ONLY_LIGHT,
	};

private:
	RID material;
	Ref<Shader> shader;
	ShadingMode shading_mode = SHADING_NORMAL;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_shader(const Ref<Shader> &p_shader);
	Ref<Shader> get_shader() const { return shader; }
	void set_shader_param(const StringName &p_param, const Variant &p_value);
	Variant get_shader_param(const StringName &p_param) const;
	void set_shading_mode(ShadingMode p_mode);
	ShadingMode get_shading_mode() const { return shading_mode; }

	void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;
	RID get_rid() const override { return material; }

	CanvasItemMaterial();
	~CanvasItemMaterial();
};

class CanvasItem : public Node {
	OBJ_TYPE(CanvasItem, Node);

public:
	enum BlendMode : int {
		BLEND_MODE_MIX,
		BLEND_MODE_ADD,
		BLEND_MODE_SUB,
		BLEND_MODE_MUL,
		BLEND_MODE_PREMULT_ALPHA,
	};

private:
	RID canvas_item;
	String root_canvas_group;
	CanvasLayer *canvas_layer = nullptr;
	float opacity = 1;
	float self_opacity = 1;
	List<CanvasItem *> *canvas_children = nullptr; // inside the tree, in entry order
	List<CanvasItem *>::Element *parent_list_entry = nullptr;
	BlendMode blend_mode = BLEND_MODE_MIX;
	int light_mask = 1;
	bool first_draw_pending = false;
	bool hidden = false;
	/* Inside the tree: whether this item and each item above it up to its
	 * top-level one are shown. Kept as items enter, are shown or hidden and
	 * change their top-level mode, so that is_visible does not climb. */
	bool shown_in_tree = false;
	bool redraw_pending = false;
	bool toplevel = false;
	/* Between entering the canvas and leaving it: a script's handler that
	 * runs after the item's own exit (its EXIT_TREE) does not put it back. */
	bool in_canvas = false;
	bool child_sort_pending = false;
	bool in_draw = false;
	bool block_transform_notify = false;
	bool behind_parent = false;
	bool use_parent_material = false;
	bool notify_local_transform = false;
	Ref<CanvasItemMaterial> material;
	mutable Matrix32 global_transform_cache;
	mutable bool global_transform_stale = true;
	SelfList<Node> transform_notify_link;

	void _enter_canvas();
	void _exit_canvas();
	void _update_shown_in_tree();
	void _update_shown_in_subtree();
	void _propagate_visibility_changed(bool p_visible);
	void _notify_transform(CanvasItem *p_item);
	void _queue_sort_children();
	void _raise_self();
	void _update_callback();
	void _set_visible_(bool p_visible);
	bool _is_visible_() const { return !hidden; }
	void _set_on_top(bool p_on_top);
	bool _is_on_top() const { return !behind_parent; }

protected:
	void _notification(int p_what);
	static void _bind_methods();
	virtual bool _sent_by_tree_alone(int p_notification) const override;
	virtual bool _needs_tree_for(int p_notification) const override;
	/* The item's own hidden or top-level flag changed, in the tree or out
	 * of it. */
	virtual void _own_flags_changed() {}

	/* Derived classes call this after each change of their local transform. */
	void _notify_transform();
	void item_rect_changed(bool p_size_changed = true);

	/* The deferred draw-order sort of the children. A Container binds its
	 * layout pass under the same name, and takes this request too. */
	void _sort_children();
	bool is_child_sort_pending() const { return child_sort_pending; }

public:
	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 29,
		NOTIFICATION_DRAW = 30,
		NOTIFICATION_VISIBILITY_CHANGED = 31,
		NOTIFICATION_ENTER_CANVAS = 32,
		NOTIFICATION_EXIT_CANVAS = 33,
		NOTIFICATION_LOCAL_TRANSFORM_CHANGED = 35,
	};

	/* Editing hooks; the base versions do nothing. */
	virtual Variant edit_get_state() const { return Variant(); }
	virtual void edit_set_state(const Variant &) {}
	virtual void edit_set_rect(const Rect2 &) {}
	virtual void edit_rotate(float) {}
	virtual Size2 edit_get_minimum_size() const { return Size2(-1, -1); }

	virtual void set_light_mask(int p_light_mask);
	int get_light_mask() const { return light_mask; }

	/* The item's own bounding rectangle in local coordinates. */
	virtual Rect2 get_item_rect() const = 0;
	Rect2 get_item_and_children_rect() const;
	virtual Matrix32 get_transform() const = 0;
	virtual Matrix32 get_global_transform() const;
	virtual Matrix32 get_global_transform_with_canvas() const;

	RID get_canvas_item() const { return canvas_item; }

	/* False outside the tree; else whether this item and its canvas-item
	 * ancestors (up to a top-level one) are all shown. */
	bool is_visible() const;
	bool is_hidden() const { return hidden; }
	void show();
	void hide();
	void set_hidden(bool p_hidden);

	/* Requests one deferred redraw; requests while one is queued merge. */
	void update();

	void set_as_toplevel(bool p_toplevel);
	bool is_set_as_toplevel() const { return toplevel; }
	CanvasItem *get_parent_item() const;
	CanvasItem *get_toplevel() const;

	void set_blend_mode(BlendMode p_blend_mode);
	BlendMode get_blend_mode() const { return blend_mode; }
	void set_opacity(float p_opacity);
	float get_opacity() const { return opacity; }
	void set_self_opacity(float p_self_opacity);
	float get_self_opacity() const { return self_opacity; }
	void set_draw_behind_parent(bool p_enable);
	bool is_draw_behind_parent_enabled() const { return behind_parent; }
	void set_material(const Ref<CanvasItemMaterial> &p_material);
	Ref<CanvasItemMaterial> get_material() const { return material; }
	void set_use_parent_material(bool p_use_parent_material);
	bool get_use_parent_material() const { return use_parent_material; }

	void set_block_transform_notify(bool p_enable) { block_transform_notify = p_enable; }
	bool is_block_transform_notify_enabled() const { return block_transform_notify; }
	void set_notify_local_transform(bool p_enable) { notify_local_transform = p_enable; }
	bool is_local_transform_notification_enabled() const { return notify_local_transform; }

	/* Drawing, accepted only inside the redraw. */
	void draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width = 1.0, bool p_antialiased = false);
	void draw_rect(const Rect2 &p_rect, const Color &p_color);
	void draw_circle(const Point2 &p_pos, float p_radius, const Color &p_color);
	void draw_texture(const Ref<Texture> &p_texture, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1, 1));
	void draw_texture_rect(const Ref<Texture> &p_texture, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1, 1), bool p_transpose = false);
	void draw_texture_rect_region(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1, 1), bool p_transpose = false);
	void draw_style_box(const Ref<StyleBox> &p_style_box, const Rect2 &p_rect);
	void draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, const Ref<Texture> &p_texture = Ref<Texture>(), float p_width = 1);
	void draw_polygon(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs = Vector<Point2>(), const Ref<Texture> &p_texture = Ref<Texture>());
	void draw_colored_polygon(const Vector<Point2> &p_points, const Color &p_color, const Vector<Point2> &p_uvs = Vector<Point2>(), const Ref<Texture> &p_texture = Ref<Texture>());
	void draw_string(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_text, const Color &p_modulate = Color(1, 1, 1, 1), int p_clip_w = -1);
	float draw_char(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_char, const String &p_next = "", const Color &p_modulate = Color(1, 1, 1, 1));
	void draw_set_transform(const Point2 &p_offset, float p_rot, const Size2 &p_scale);
	void draw_set_transform_matrix(const Matrix32 &p_matrix);

	/* Coordinate queries; the ones that need the tree report outside it. */
	Matrix32 get_canvas_transform() const;
	Matrix32 get_viewport_transform() const;
	Rect2 get_viewport_rect() const;
	RID get_viewport_rid() const;
	RID get_canvas() const;
	Ref<World2D> get_world_2d() const;
	/* The layer index of the item's canvas layer, 0 without one. */
	int get_canvas_layer() const;
	Vector2 get_global_mouse_pos() const;
	Vector2 get_local_mouse_pos() const;
	Vector2 make_canvas_pos_local(const Vector2 &screen_point) const;
	InputEvent make_input_local(const InputEvent &p_event) const;

	CanvasItem();
	~CanvasItem();
};

#endif // CANVAS_ITEM_H
