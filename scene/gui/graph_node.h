/* GraphNode: a titled frame whose child controls are stacked as rows, each
 * row with an optional input port on the left edge and output port on the
 * right. A port index counts only the rows whose slot enables that side.
 * The node reports close, resize and raise requests and leaves the change
 * to its owner; port positions are cached and rebuilt once per change. */
#ifndef GRAPH_NODE_H
#define GRAPH_NODE_H

#include <map>
#include <vector>

#include "scene/gui/container.h"
#include "scene/resources/texture.h"

class GraphNode : public Container {
	OBJ_TYPE(GraphNode, Container);

public:
	enum Overlay : int {
		OVERLAY_DISABLED,
		OVERLAY_BREAKPOINT,
		OVERLAY_POSITION
	};

	struct Slot {
		bool left_enabled = false;
		int left_type = 0;
		Color left_color = Color(1, 1, 1, 1);
		bool right_enabled = false;
		int right_type = 0;
		Color right_color = Color(1, 1, 1, 1);
		Ref<Texture> left_icon;
		Ref<Texture> right_icon;
	};

	struct ConnCache {
		Vector2 pos;
		int type = 0;
		Color color;
	};

private:
	String title;
	bool show_close = false;
	Vector2 offset;
	bool comment = false;
	bool resizeable = false;

	Vector2 resize_start_mouse;
	Vector2 resize_start_size;
	Rect2 close_button_rect;

	std::vector<int> child_center_y;
	mutable std::vector<ConnCache> conn_input_cache;
	mutable std::vector<ConnCache> conn_output_cache;
	std::map<int, Slot> slots;
	mutable bool port_cache_dirty = true;

	Vector2 drag_start_offset;
	bool selected = false;
	Overlay overlay = OVERLAY_DISABLED;
	Color modulate = Color(1, 1, 1, 1);

	void _resort();
	void _connpos_update() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	bool resizing = false; // read by the graph editor while a resize drag runs

	void _input_event(const InputEvent &p_ev);

	void set_title(const String &p_title);
	String get_title() const { return title; }

	void set_slot(int p_idx, bool p_enable_left, int p_type_left, const Color &p_color_left, bool p_enable_right, int p_type_right, const Color &p_color_right, const Ref<Texture> &p_custom_left = Ref<Texture>(), const Ref<Texture> &p_custom_right = Ref<Texture>());
	void clear_slot(int p_idx);
	void clear_all_slots();
	bool is_slot_enabled_left(int p_idx) const;
	int get_slot_type_left(int p_idx) const;
	Color get_slot_color_left(int p_idx) const;
	bool is_slot_enabled_right(int p_idx) const;
	int get_slot_type_right(int p_idx) const;
	Color get_slot_color_right(int p_idx) const;

	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }

	void set_comment(bool p_enable);
	bool is_comment() const { return comment; }
	void set_resizeable(bool p_enable);
	bool is_resizeable() const { return resizeable; }
	void set_selected(bool p_selected);
	bool is_selected() const { return selected; }

	int get_connection_output_count() const;
	int get_connection_input_count() const;
	Vector2 get_connection_output_pos(int p_idx) const;
	int get_connection_output_type(int p_idx) const;
	Color get_connection_output_color(int p_idx) const;
	Vector2 get_connection_input_pos(int p_idx) const;
	int get_connection_input_type(int p_idx) const;
	Color get_connection_input_color(int p_idx) const;

	void set_modulate(const Color &p_color);
	Color get_modulate() const { return modulate; }
	void set_show_close_button(bool p_enable);
	bool is_close_button_visible() const { return show_close; }
	void set_overlay(Overlay p_overlay);
	Overlay get_overlay() const { return overlay; }

	/* For the graph editor: a drag of the selected nodes starts or ends. */
	void set_drag(bool p_drag);
	Vector2 get_drag_from() const { return drag_start_offset; }

	/* The rows: child controls that are not top-level, in child order. */
	Control *row(Node *p_child) const;
	const std::map<int, Slot> &get_slots() const { return slots; }
	Rect2 get_close_button_rect() const { return close_button_rect; }
	const std::vector<int> &get_child_center_y() const { return child_center_y; }

	Size2 get_minimum_size() const override;
	bool has_point(const Point2 &p_point) const override;

	GraphNode();
};

#endif // GRAPH_NODE_H
