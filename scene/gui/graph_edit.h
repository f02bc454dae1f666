/* GraphEdit: a scrollable, zoomable canvas of GraphNode children joined by
 * connections between their ports, named by node name and port index. The
 * editor keeps the connection list but changes it only when its owner calls
 * connect_node or disconnect_node; the user's gestures become request
 * signals. GraphEditFilter is the top layer: it covers the editor and
 * catches the mouse only near ports, where connection drags start. */
#ifndef GRAPH_EDIT_H
#define GRAPH_EDIT_H

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/list.h"
#include "scene/gui/box_container.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/tool_button.h"

class GraphEdit;

class GraphEditFilter : public Control {
	OBJ_TYPE(GraphEditFilter, Control);

	friend class GraphEdit;
	GraphEdit *graph_edit;

public:
	bool has_point(const Point2 &p_point) const override;

	explicit GraphEditFilter(GraphEdit *p_edit = nullptr);
};

class GraphEdit : public Control {
	OBJ_TYPE(GraphEdit, Control);

public:
	struct Connection {
		StringName from;
		StringName to;
		int from_port = 0;
		int to_port = 0;
	};

private:
	/* An ordered pair of port types: type_a low, type_b high. */
	struct ConnType {
		uint64_t key;
		ConnType(uint32_t p_type_a = 0, uint32_t p_type_b = 0)
		    : key(uint64_t(p_type_a) | (uint64_t(p_type_b) << 32)) {}
		bool operator<(const ConnType &p_other) const { return key < p_other.key; }
	};

	ToolButton *zoom_minus_button;
	ToolButton *zoom_reset_button;
	ToolButton *zoom_plus_button;
	ToolButton *snap_button;
	SpinBox *snap_amount;

	HScrollBar *h_scroll;
	VScrollBar *v_scroll;

	bool conn_drag_active = false;
	String conn_drag_node;
	bool conn_drag_from_output = false;
	int conn_drag_port = 0;
	int conn_drag_type = 0;
	Color conn_drag_color = Color(0, 0, 0, 1);
	bool conn_drag_has_target = false;
	Vector2 conn_drag_end;
	String conn_target_node;
	int conn_target_port = 0;
	bool skip_empty_drop_signal = false;

	bool dragging_nodes = false;
	bool drag_just_selected = false;
	Vector2 drag_delta;
	Vector2 drag_origin;

	float zoom = 1;

	bool box_selecting = false;
	bool box_select_additive = false;
	Vector2 box_from;
	Vector2 box_to;
	Rect2 box_rect;
	/* Instance ids of the nodes selected when the band started: a node
	 * freed while the band runs is then simply not found. */
	std::set<uint32_t> box_prior_selection;

	bool scroll_set_by_code = false;
	bool right_disconnects = false;
	bool updating_scroll = false;
	bool scroll_offset_update_queued = false;
	bool top_layer_raise_queued = false;

	/* The connections in the order they were made. A disconnection leaves
	 * its slot behind, to be dropped in one pass before the list is next
	 * read (or once half the slots are left), so that taking out any one
	 * costs the same among many as among few. */
	mutable std::vector<Connection> connections;
	mutable size_t connections_gone = 0;
	/* The slot of each connection in the list, found by its four values:
	 * the names by their interned entries, which the list keeps alive. */
	struct ConnectionKey {
		const void *from;
		const void *to;
		int from_port;
		int to_port;
		uint32_t hash;
		ConnectionKey(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port);
		explicit ConnectionKey(const Connection &p_c)
		    : ConnectionKey(p_c.from, p_c.from_port, p_c.to, p_c.to_port) {}
		bool operator==(const ConnectionKey &p_o) const { return from == p_o.from && to == p_o.to && from_port == p_o.from_port && to_port == p_o.to_port; }
	};
	struct ConnectionKeyHash {
		size_t operator()(const ConnectionKey &p_key) const { return p_key.hash; }
	};
	mutable std::unordered_map<ConnectionKey, size_t, ConnectionKeyHash> connection_slots;
	void _drop_gone_connections() const;

	Control *connections_layer;
	GraphEditFilter *top_layer;

	std::set<ConnType> valid_connection_types;
	std::set<int> valid_left_disconnect_types;
	std::set<int> valid_right_disconnect_types;

	void _update_scroll();
	void _bake_segment2d(CanvasItem *p_where, float p_begin, float p_end, const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c, const Vector2 &p_d, int p_depth, int p_min_depth, int p_max_depth, float p_tol, const Color &p_color, const Color &p_to_color, int &r_lines);

	/* The graph-node children, as instance ids, in child order. */
	std::vector<uint32_t> _graph_node_ids() const;
	GraphNode *_graph_node_named(const StringName &p_name) const;
	bool _accepts(int p_type, int p_with_type) const;
	bool _begin_drag_from_output(GraphNode *p_node, int p_port);
	bool _begin_drag_from_input(GraphNode *p_node, int p_port);
	void _input_motion(const InputEvent &p_ev);
	void _input_button(const InputEvent &p_ev);
	void _left_press(const InputEvent &p_ev);

protected:
	void add_child_notify(Node *p_child) override;
	void remove_child_notify(Node *p_child) override;
	void _notification(int p_what);
	static void _bind_methods();

public:
	/* The bent connection from an output at p_from to an input at p_to. */
	void _draw_cos_line(CanvasItem *p_where, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, const Color &p_to_color);

	bool _filter_input(const Point2 &p_point) const;
	void _top_layer_input(const InputEvent &p_ev);
	void _top_layer_draw();
	void _queue_top_layer_raise();
	void _raise_top_layer();
	void _connections_layer_draw();
	void _input_event(const InputEvent &p_ev);
	void _graph_node_moved(Node *p_node);
	void _graph_node_raised(Node *p_node);
	void _scroll_moved(double p_value);
	void _zoom_minus();
	void _zoom_reset();
	void _zoom_plus();
	void _snap_toggled();
	void _snap_value_changed(double p_value);
	void _update_scroll_offset();

	Error connect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port);
	bool is_node_connected(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) const;
	void disconnect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port);
	void clear_connections();
	void get_connection_list(List<Connection> *r_connections) const;
	Array _get_connection_list() const;

	void add_valid_connection_type(int p_type, int p_with_type);
	void remove_valid_connection_type(int p_type, int p_with_type);
	bool is_valid_connection_type(int p_type, int p_with_type) const;
	void add_valid_left_disconnect_type(int p_type);
	void remove_valid_left_disconnect_type(int p_type);
	void add_valid_right_disconnect_type(int p_type);
	void remove_valid_right_disconnect_type(int p_type);

	Vector2 get_scroll_ofs() const;
	void set_scroll_ofs(const Vector2 &p_ofs);
	void set_zoom(float p_zoom);
	float get_zoom() const { return zoom; }
	void set_snap(int p_snap);
	int get_snap() const;
	void set_use_snap(bool p_enable);
	bool is_using_snap() const;
	void set_right_disconnects(bool p_enable) { right_disconnects = p_enable; }
	bool is_right_disconnects_enabled() const { return right_disconnects; }
	void set_selected(Node *p_node);

	bool clips_input() const override { return true; }

	/* The editor's own parts, for tests and tools. */
	GraphEditFilter *get_top_layer() const { return top_layer; }
	Control *get_connections_layer() const { return connections_layer; }
	HScrollBar *get_h_scroll() const { return h_scroll; }
	VScrollBar *get_v_scroll() const { return v_scroll; }
	ToolButton *get_zoom_minus_button() const { return zoom_minus_button; }
	ToolButton *get_zoom_plus_button() const { return zoom_plus_button; }
	bool is_connection_dragging() const { return conn_drag_active; }
	bool is_box_selecting() const { return box_selecting; }
	bool is_dragging_nodes() const { return dragging_nodes; }

	GraphEdit();
};

#endif // GRAPH_EDIT_H
