/* Graph editor: connections, zoom, scrolling, snapping, the children's
 * stacking, the mouse and keyboard gestures and the drawing of the grid and
 * of every connection as an adaptively baked cubic curve. Request handlers
 * may free nodes or the editor itself: after each emission the input code
 * checks the editor's instance id and stops, and walks the graph nodes by
 * instance id so that a freed node is skipped. */
#include "scene/gui/graph_edit.h"

#include <algorithm>
#include <cmath>

#include "core/hashfuncs.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "servers/visual_server.h"

// Three steps up from 1 give 1.2, 1.44 and 1.728, the upper limit. The lower limit is its
// reciprocal, so three steps down reach it as well.
static const double ZOOM_SCALE = 1.2;
static const double ZOOM_MAX = 1.728; // ZOOM_SCALE cubed
static const double ZOOM_MIN = 1.0 / 1.728;

// The layer covers the whole editor but claims just the points near a port; a press anywhere else
// falls through to the nodes and to _input_event.
bool GraphEditFilter::has_point(const Point2 &p_point) const {
	return graph_edit && graph_edit->_filter_input(p_point);
}

GraphEditFilter::GraphEditFilter(GraphEdit *p_edit)
    : graph_edit(p_edit) {}

/* Connections and port types. */

GraphEdit::ConnectionKey::ConnectionKey(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port)
    : from(p_from), to(p_to), from_port(p_from_port), to_port(p_to_port) {
	// The four fields are chained in a fixed order, so the same two ends with from and to
	// exchanged are hashed as a different sequence.
	uint32_t h = hash_djb2_one_32(p_from.hash());
	h = hash_djb2_one_32(uint32_t(p_from_port), h);
	h = hash_djb2_one_32(p_to.hash(), h);
	hash = hash_djb2_one_32(uint32_t(p_to_port), h);
}

Error GraphEdit::connect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) {
	// The stored slot is the index that the push_back below fills, so the two must stay together.
	// A duplicate changes nothing, queues no redraw and still returns OK. Neither the nodes nor
	// the port types are checked here; type checks belong to the mouse drag.
	if (!connection_slots.try_emplace(ConnectionKey(p_from, p_from_port, p_to, p_to_port), connections.size()).second)
		return OK;
	Connection c;
	c.from = p_from;
	c.from_port = p_from_port;
	c.to = p_to;
	c.to_port = p_to_port;
	connections.push_back(c);
	top_layer->update();
	update();
	connections_layer->update();
	return OK;
}

bool GraphEdit::is_node_connected(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) const {
	return connection_slots.count(ConnectionKey(p_from, p_from_port, p_to, p_to_port)) > 0;
}

// Just the key is erased; the entry stays in the vector, uncounted by lookups, until enough have
// gone to make a pass worthwhile. With 5 entries the first two removals leave them in place (2 and
// 4 are not above 5) and the third compacts (6 > 5). This keeps removal cheap on average and
// leaves the other slots valid.
void GraphEdit::disconnect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) {
	if (!connection_slots.erase(ConnectionKey(p_from, p_from_port, p_to, p_to_port)))
		return;
	connections_gone++;
	if (connections_gone * 2 > connections.size())
		_drop_gone_connections();
	top_layer->update();
	update();
	connections_layer->update();
}

/* A slot is gone when its connection's slot is another one (made again
 * since) or none. */
void GraphEdit::_drop_gone_connections() const {
	if (!connections_gone)
		return;
	size_t kept = 0;
	for (size_t i = 0; i < connections.size(); i++) {
		// Finding the key is not enough, its slot must be this index. A connection made at slot 0,
		// removed and made again at slot 1 is still found while i is 0, but with slot 1, so the
		// old entry is dropped and the new one moves down to 0.
		auto found = connection_slots.find(ConnectionKey(connections[i]));
		if (found == connection_slots.end() || found->second != i)
			continue;
		// Writing the new slot into the map during the walk cannot confuse a later test, because
		// kept never exceeds i and later entries compare against larger indices.
		found->second = kept;
		if (kept != i)
			connections[kept] = connections[i];
		kept++;
	}
	connections.resize(kept);
	connections_gone = 0;
}

void GraphEdit::clear_connections() {
	connections.clear();
	connection_slots.clear();
	connections_gone = 0;
	update();
	connections_layer->update();
}

void GraphEdit::get_connection_list(List<Connection> *r_connections) const {
	// Compacting first keeps removed connections out of the result. The order is that of
	// connecting, and a connection made again counts from its second time.
	_drop_gone_connections();
	r_connections->clear();
	for (const Connection &c : connections)
		r_connections->push_back(c);
}

// Bound to scripts under the name get_connection_list; the four dictionary keys are therefore part
// of the script interface.
Array GraphEdit::_get_connection_list() const {
	_drop_gone_connections();
	Array arr;
	for (const Connection &c : connections) {
		Dictionary d;
		d["from"] = String(c.from);
		d["from_port"] = c.from_port;
		d["to"] = String(c.to);
		d["to_port"] = c.to_port;
		arr.push_back(d);
	}
	return arr;
}

void GraphEdit::add_valid_connection_type(int p_type, int p_with_type) {
	valid_connection_types.insert(ConnType(uint32_t(p_type), uint32_t(p_with_type)));
}

void GraphEdit::remove_valid_connection_type(int p_type, int p_with_type) {
	valid_connection_types.erase(ConnType(uint32_t(p_type), uint32_t(p_with_type)));
}

// The order of the arguments matters to callers: while dragging, the type of the port under the
// mouse is passed first and the type of the dragged port second, whichever end is being dragged.
bool GraphEdit::is_valid_connection_type(int p_type, int p_with_type) const {
	return valid_connection_types.count(ConnType(uint32_t(p_type), uint32_t(p_with_type))) > 0;
}

// Equal types match without being registered.
bool GraphEdit::_accepts(int p_type, int p_with_type) const {
	return p_type == p_with_type || is_valid_connection_type(p_type, p_with_type);
}

// The left set is looked up with an output's type before a connection is pulled off that output,
// the right set with an input's type. The right set has no effect while right_disconnects is on.
void GraphEdit::add_valid_left_disconnect_type(int p_type) {
	valid_left_disconnect_types.insert(p_type);
}
void GraphEdit::remove_valid_left_disconnect_type(int p_type) {
	valid_left_disconnect_types.erase(p_type);
}
void GraphEdit::add_valid_right_disconnect_type(int p_type) {
	valid_right_disconnect_types.insert(p_type);
}
void GraphEdit::remove_valid_right_disconnect_type(int p_type) {
	valid_right_disconnect_types.erase(p_type);
}

/* Children. */

std::vector<uint32_t> GraphEdit::_graph_node_ids() const {
	// Ids are taken in child order before signals go out, since a handler may change the child
	// list during the walk. Callers go through them from the back, that is from the front-most
	// node.
	std::vector<uint32_t> ids;
	for (int i = 0; i < get_child_count(); i++) {
		GraphNode *gn = get_child(i)->cast_to<GraphNode>();
		if (gn)
			ids.push_back(gn->get_instance_ID());
	}
	return ids;
}

static GraphNode *_live_graph_node(uint32_t p_id) {
	// Null for an object that has since been freed, and also for one that is no GraphNode, so
	// callers need a single test.
	Object *obj = ObjectDB::get_instance(p_id);
	return obj ? obj->cast_to<GraphNode>() : nullptr;
}

// Connections hold names, not pointers, so each use looks the node up again. Null means that no
// child has the name or that it is not a GraphNode.
GraphNode *GraphEdit::_graph_node_named(const StringName &p_name) const {
	Node *n = _get_node(NodePath(String(p_name)));
	return n ? n->cast_to<GraphNode>() : nullptr;
}

/* The editor's layer of gestures stays above every child added: raised once
 * by the next flush however many children came meanwhile, so that a tree
 * of editors built in one frame queues one raise an editor. */
void GraphEdit::_queue_top_layer_raise() {
	MessageQueue::get_singleton()->push_update_call_once(this, "_raise_top_layer", top_layer_raise_queued);
}

void GraphEdit::_raise_top_layer() {
	// Cleared by the queued call itself, so that the next child added can queue another raise.
	top_layer_raise_queued = false;
	if (top_layer)
		top_layer->raise();
}

// Both layers must exist before the first graph node arrives, because the node is connected to
// connections_layer and _graph_node_moved redraws both. The editor's own layers pass through here
// too and leave at the cast.
void GraphEdit::add_child_notify(Node *p_child) {
	Control::add_child_notify(p_child);
	_queue_top_layer_raise();
	GraphNode *gn = p_child->cast_to<GraphNode>();
	if (!gn)
		return;
	// A node added while the editor is zoomed takes the current scale at once.
	gn->set_scale(Vector2(zoom, zoom));
	Vector<Variant> binds;
	binds.push_back(gn);
	gn->connect("offset_changed", this, "_graph_node_moved", binds);
	gn->connect("raise_request", this, "_graph_node_raised", binds);
	// A node's ports move when it is resized, without any change of its offset, so the lines
	// follow the rectangle as well.
	gn->connect("item_rect_changed", connections_layer, "update");
	_graph_node_moved(gn);
	// Mouse events on the node go on to the editor, where _left_press starts selection and
	// dragging.
	gn->set_stop_mouse(false);
}

void GraphEdit::remove_child_notify(Node *p_child) {
	Control::remove_child_notify(p_child);
	// The editor's own layers leave only as it is freed.
	if (p_child == top_layer)
		top_layer = nullptr;
	else if (p_child == connections_layer)
		connections_layer = nullptr;
	if (top_layer)
		_queue_top_layer_raise();
	GraphNode *gn = p_child->cast_to<GraphNode>();
	if (!gn)
		return;
	// A node moved to another parent must no longer call this editor back.
	gn->disconnect("offset_changed", this, "_graph_node_moved");
	gn->disconnect("raise_request", this, "_graph_node_raised");
}

// Leaves at most one node selected. A null p_node matches none and so clears the selection.
void GraphEdit::set_selected(Node *p_node) {
	for (int i = get_child_count() - 1; i >= 0; i--) {
		GraphNode *gn = get_child(i)->cast_to<GraphNode>();
		if (gn)
			gn->set_selected(gn == p_node);
	}
}

// The node is not placed here. Redrawing the top layer runs _top_layer_draw, which calls
// _update_scroll, which in turn queues _update_scroll_offset, and that sets the position from the
// new offset.
void GraphEdit::_graph_node_moved(Node *p_node) {
	GraphNode *gn = p_node ? p_node->cast_to<GraphNode>() : nullptr;
	ERR_FAIL_COND(!gn);
	top_layer->update();
	update();
	connections_layer->update();
}

void GraphEdit::_graph_node_raised(Node *p_node) {
	GraphNode *gn = p_node ? p_node->cast_to<GraphNode>() : nullptr;
	ERR_FAIL_COND(!gn);
	// Raising makes the node the last child, drawn in front of its siblings. A comment node is
	// then sent back to index 0, so that it does not cover the nodes lying on it.
	gn->raise();
	if (gn->is_comment())
		move_child(gn, 0);
	int first = 0;
	for (int i = 0; i < get_child_count(); i++) {
		GraphNode *c = get_child(i)->cast_to<GraphNode>();
		if (c && !c->is_comment()) {
			first = i;
			break;
		}
	}
	move_child(connections_layer, first);
	// The node's raise put it above the gesture layer as well, so the layer is brought back to the
	// front at once instead of by the queue. The signal comes last, when the order is settled.
	top_layer->raise();
	emit_signal("node_selected", p_node);
}

/* Zoom, scrolling and snapping. */

Vector2 GraphEdit::get_scroll_ofs() const {
	// The scroll is in screen pixels, zoom included: at zoom 1.2 a node with offset 100 stands at
	// 120 minus this value. Divide by zoom to get graph units.
	return Vector2(float(h_scroll->get_val()), float(v_scroll->get_val()));
}

void GraphEdit::set_scroll_ofs(const Vector2 &p_ofs) {
	// Keeps scroll_offset_changed from being emitted for a move made by code. _update_scroll runs
	// under the flag too, since changing a bar's limits may change its value.
	scroll_set_by_code = true;
	h_scroll->set_val(p_ofs.x);
	v_scroll->set_val(p_ofs.y);
	_update_scroll();
	scroll_set_by_code = false;
}

void GraphEdit::_scroll_moved(double p_value) {
	(void)p_value;
	// Both bars report here, so a diagonal move calls this twice. The flag merges the two into one
	// placement of the nodes, while the signal goes out for each bar that moved.
	MessageQueue::get_singleton()->push_update_call_once(this, "_update_scroll_offset", scroll_offset_update_queued);
	top_layer->update();
	update();
	if (!scroll_set_by_code)
		emit_signal("scroll_offset_changed", get_scroll_ofs());
}

void GraphEdit::_update_scroll_offset() {
	// Minimum size updates are held back while the nodes are moved and scaled, and let through
	// again after the loop.
	set_block_minimum_size_adjust(true);
	Vector2 ofs = get_scroll_ofs();
	for (int i = 0; i < get_child_count(); i++) {
		GraphNode *gn = get_child(i)->cast_to<GraphNode>();
		if (!gn)
			continue;
		// Placing a control at its own place still re-checks its minimum size.
		Vector2 pos = gn->get_offset() * zoom - ofs;
		if (gn->get_pos() != pos)
			gn->set_pos(pos);
		if (gn->get_scale() != Vector2(zoom, zoom))
			gn->set_scale(Vector2(zoom, zoom));
	}
	// The whole layer is shifted by the scroll, and the lines in it are drawn at offset times zoom
	// without scroll. Scrolling therefore needs no new baking of the curves.
	connections_layer->set_pos(-ofs);
	set_block_minimum_size_adjust(false);
	// From here on a scroll or a zoom can queue the next placement.
	scroll_offset_update_queued = false;
}

void GraphEdit::_update_scroll() {
	// Changing the bars must not start a second pass inside this one; a nested call returns at
	// once.
	if (updating_scroll)
		return;
	updating_scroll = true;
	set_block_minimum_size_adjust(true);

	// The rectangle starts empty at the origin, so the origin stays within the scroll range even
	// when the nodes lie far from it.
	Rect2 screen;
	for (int i = 0; i < get_child_count(); i++) {
		GraphNode *gn = get_child(i)->cast_to<GraphNode>();
		if (gn)
			screen = screen.merge(Rect2(gn->get_offset() * zoom, gn->get_size() * zoom));
	}
	Size2 size = get_size();
	// One view size is added on each side. With one node at (100, 100) sized 200 by 100, zoom 1
	// and a view 800 wide, the union spans 0 to 300, and the bar goes from -800 to 1100 with a
	// page of 800. The view can thus move until the nodes have just left it.
	screen.pos -= size;
	screen.size += size * 2.0;

	h_scroll->set_min(screen.pos.x);
	h_scroll->set_max(screen.pos.x + screen.size.x);
	h_scroll->set_page(size.x);
	if (h_scroll->get_max() - h_scroll->get_min() <= h_scroll->get_page())
		h_scroll->hide();
	else
		h_scroll->show();

	v_scroll->set_min(screen.pos.y);
	v_scroll->set_max(screen.pos.y + screen.size.y);
	v_scroll->set_page(size.y);
	if (v_scroll->get_max() - v_scroll->get_min() <= v_scroll->get_page())
		v_scroll->hide();
	else
		v_scroll->show();

	set_block_minimum_size_adjust(false);
	// Queued even if neither bar's value changed, because offsets or the zoom may have, and the
	// nodes' places depend on those too.
	MessageQueue::get_singleton()->push_update_call_once(this, "_update_scroll_offset", scroll_offset_update_queued);
	updating_scroll = false;
}

// The limits are applied in double and the result rounded once, so at a limit nz equals the
// rounded constant exactly. The two button tests below rely on that equality. An unchanged zoom
// returns before any redraw.
void GraphEdit::set_zoom(float p_zoom) {
	double z = p_zoom;
	if (z < ZOOM_MIN)
		z = ZOOM_MIN;
	if (z > ZOOM_MAX)
		z = ZOOM_MAX;
	float nz = float(z);
	if (nz == zoom)
		return;
	zoom_minus_button->set_disabled(nz == float(ZOOM_MIN));
	zoom_plus_button->set_disabled(nz == float(ZOOM_MAX));

	// The graph point at the centre of the view, taken while the old zoom still holds, so that it
	// can be put back there. In a view of 800 by 600 with scroll (0, 0), going from 1 to 1.2 keeps
	// (400, 300) in the centre: the new scroll is 400 * 1.2 - 400 = 80 and 300 * 1.2 - 300 = 60.
	Vector2 sbofs = (get_scroll_ofs() + get_size() / 2) / zoom;
	zoom = nz;
	top_layer->update();
	// Must follow the change of zoom and precede the new scroll values: the bars need the range of
	// the new zoom, or the values could be cut to the old one.
	_update_scroll();
	connections_layer->update();
	if (is_visible()) {
		Vector2 ofs = sbofs * zoom - get_size() / 2;
		h_scroll->set_val(ofs.x);
		v_scroll->set_val(ofs.y);
	}
	update();
}

void GraphEdit::_zoom_minus() {
	set_zoom(zoom * (1.0 / ZOOM_SCALE));
}
void GraphEdit::_zoom_reset() {
	set_zoom(1);
}
void GraphEdit::_zoom_plus() {
	set_zoom(zoom * ZOOM_SCALE);
}

void GraphEdit::set_snap(int p_snap) {
	// The same lower limit as the constructor gives the spin box. A smaller value is refused with
	// an error and the old one kept.
	ERR_FAIL_COND_SQUEEZED(p_snap < 5);
	snap_amount->set_val(p_snap);
	update();
}

int GraphEdit::get_snap() const {
	return int(snap_amount->get_val());
}

// The button holds the state itself; there is no separate field that could differ from it.
// get_snap() returns its amount whether snapping is on or off.
void GraphEdit::set_use_snap(bool p_enable) {
	snap_button->set_pressed(p_enable);
	update();
}

bool GraphEdit::is_using_snap() const {
	return snap_button->is_pressed();
}

void GraphEdit::_snap_toggled() {
	update();
}

void GraphEdit::_snap_value_changed(double p_value) {
	(void)p_value;
	update();
}

/* Drawing. */

static Vector2 _bezier_point(float p_t, const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c, const Vector2 &p_d) {
	// p_a and p_c are the ends, while p_b and p_d are offsets from them, so the control points are
	// p_a + p_b and p_c + p_d. At 0 the result is p_a, at 1 it is p_c, and at 0.5 the four points
	// weigh 1/8, 3/8, 3/8 and 1/8.
	float omt = 1.0f - p_t;
	float omt2 = omt * omt;
	float omt3 = omt2 * omt;
	float t2 = p_t * p_t;
	float t3 = t2 * p_t;
	return p_a * omt3 + (p_a + p_b) * omt2 * p_t * 3.0f + (p_c + p_d) * omt * t2 * 3.0f + p_c * t3;
}

namespace {
/* One step of the adaptive baking; the end points of a span are handed down
 * from the parent span, which evaluated them at the same parameters. */
struct CurveBake {
	CanvasItem *where;
	Vector2 a, b, c, d;
	int min_depth, max_depth;
	// The largest bend, in degrees, that a span may have and still be drawn as one straight line.
	float tol;
	Color color, to_color;
	int lines = 0;

	void bake(float p_begin, float p_end, const Vector2 &p_beg, const Vector2 &p_end_pt, int p_depth) {
		// A span is judged by the angle between the directions of its two halves. If it bends too
		// much, each half is baked on its own, reusing mid as the shared end.
		float mp = p_begin + (p_end - p_begin) * 0.5f;
		Vector2 mid = _bezier_point(mp, a, b, c, d);
		Vector2 na = (mid - p_beg).normalized();
		Vector2 nb = (p_end_pt - mid).normalized();
		// A half of zero length has no direction: its normalized vector is zero, the dot product
		// is 0 and the angle 90 degrees. Such a span keeps splitting, and max_depth is what ends
		// it.
		double angle = Math::rad2deg(Math::acos(double(na.dot(nb))));
		// A NaN angle (a dot product just above 1) is not below the tolerance.
		if (p_depth < min_depth || (!(angle < tol) && p_depth < max_depth)) {
			bake(p_begin, mp, p_beg, mid, p_depth + 1);
			bake(mp, p_end, mid, p_end_pt, p_depth + 1);
			return;
		}
		// The line has a single colour, the blend at the middle of its span, so the gradient along
		// the curve is as fine as the splitting.
		Color col(color.r + (to_color.r - color.r) * mp, color.g + (to_color.g - color.g) * mp, color.b + (to_color.b - color.b) * mp, color.a + (to_color.a - color.a) * mp);
		where->draw_line(p_beg, p_end_pt, col, 2, true);
		lines++;
	}
};
} // namespace

void GraphEdit::_bake_segment2d(CanvasItem *p_where, float p_begin, float p_end, const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c, const Vector2 &p_d, int p_depth, int p_min_depth, int p_max_depth, float p_tol, const Color &p_color, const Color &p_to_color, int &r_lines) {
	// The initializer follows the order in which CurveBake declares its fields; changing one means
	// changing the other.
	CurveBake cb{ p_where, p_a, p_b, p_c, p_d, p_min_depth, p_max_depth, p_tol, p_color, p_to_color };
	cb.bake(p_begin, p_end, _bezier_point(p_begin, p_a, p_b, p_c, p_d), _bezier_point(p_end, p_a, p_b, p_c, p_d), p_depth);
	// Added to the caller's count, not assigned, so the caller starts it at zero.
	r_lines += cb.lines;
}

void GraphEdit::_draw_cos_line(CanvasItem *p_where, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, const Color &p_to_color) {
	float diff = p_to.x - p_from.x;
	float lp = get_constant("bezier_len_pos");
	float ln = get_constant("bezier_len_neg");
	float cp_offset;
	// Forwards, the bend is half the distance but at least lp: with lp 80, a distance of 300 gives
	// 150 and one of 100 gives 80. Backwards it grows with the distance up to ln, until half the
	// distance is larger: with ln 160, a diff of -100 gives min(180, 160) = 160, and one of -400
	// gives 200.
	if (diff > 0)
		cp_offset = MAX(lp, diff * 0.5f);
	else
		cp_offset = MAX(MIN(lp - diff, ln), -diff * 0.5f);
	Vector2 c1 = Vector2(cp_offset * zoom, 0);
	Vector2 c2 = Vector2(-cp_offset * zoom, 0);
	int lines = 0;
	// Splitting starts at depth 0 and is forced down to depth 3, so a curve has at least 8 lines.
	// The limit of 9 allows at most 512, and between them a bend of 8 degrees or more splits
	// further.
	_bake_segment2d(p_where, 0, 1, p_from, c1, p_to, c2, 0, 3, 9, 8, p_color, p_to_color, lines);
}

void GraphEdit::_connections_layer_draw() {
	// After this each entry owns its slot in the map. Without it, the erase below could hit the
	// slot of a newer connection with the same ends.
	_drop_gone_connections();
	for (size_t i = 0; i < connections.size(); i++) {
		const Connection &c = connections[i];
		GraphNode *from = _graph_node_named(c.from);
		GraphNode *to = _graph_node_named(c.to);
		if (!from || !to) {
			// Dropped with the slots left by disconnections, in one pass.
			connection_slots.erase(ConnectionKey(c));
			connections_gone++;
			continue;
		}
		// In the layer's own coordinates, without the scroll, which the position of the layer
		// supplies.
		Vector2 frompos = from->get_connection_output_pos(c.from_port) + from->get_offset() * zoom;
		Color color = from->get_connection_output_color(c.from_port);
		Vector2 topos = to->get_connection_input_pos(c.to_port) + to->get_offset() * zoom;
		Color tocolor = to->get_connection_input_color(c.to_port);
		_draw_cos_line(connections_layer, frompos, topos, color, tocolor);
	}
	_drop_gone_connections();
}

void GraphEdit::_top_layer_draw() {
	// Redrawing this layer also refreshes the scroll range and queues the placement of the nodes;
	// _graph_node_moved depends on it.
	_update_scroll();
	if (conn_drag_active) {
		Node *fromn = _get_node(NodePath(conn_drag_node));
		ERR_FAIL_COND(!fromn);
		GraphNode *from = fromn->cast_to<GraphNode>();
		ERR_FAIL_COND(!from);
		// This layer does not scroll, so the node's position, scroll included, is used here,
		// unlike in _connections_layer_draw.
		Vector2 pos = (conn_drag_from_output ? from->get_connection_output_pos(conn_drag_port) : from->get_connection_input_pos(conn_drag_port)) + from->get_pos();
		Vector2 topos = conn_drag_end;
		Color col = conn_drag_color;
		if (conn_drag_has_target) {
			col.r += 0.4f;
			col.g += 0.4f;
			col.b += 0.4f;
		}
		// _draw_cos_line bends to the right out of its first point and into the second from the
		// left. A drag held at an input is therefore turned round, so that the curve still runs
		// from the output side to the input side.
		if (!conn_drag_from_output)
			std::swap(pos, topos);
		_draw_cos_line(top_layer, pos, topos, col, col);
	}
	if (box_selecting)
		top_layer->draw_rect(box_rect, Color(0.7f, 0.7f, 1.0f, 0.3f));
}

void GraphEdit::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			Size2 hmin = h_scroll->get_combined_minimum_size();
			Size2 vmin = v_scroll->get_combined_minimum_size();
			// A margin anchored to the end counts inwards from that edge, so the bars lie along
			// the right and bottom edges, as thick as their minimum size.
			v_scroll->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, vmin.width);
			v_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
			v_scroll->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, 0);
			v_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0);
			h_scroll->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_BEGIN, 0);
			h_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
			h_scroll->set_anchor_and_margin(MARGIN_TOP, ANCHOR_END, hmin.height);
			h_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0);
			zoom_minus_button->set_icon(get_icon("minus"));
			zoom_reset_button->set_icon(get_icon("reset"));
			zoom_plus_button->set_icon(get_icon("more"));
			snap_button->set_icon(get_icon("snap"));
		} break;
		case NOTIFICATION_DRAW: {
			draw_style_box(get_stylebox("bg"), Rect2(Point2(), get_size()));
			VisualServer::get_singleton()->canvas_item_set_clip(get_canvas_item(), true);
			if (!is_using_snap())
				break;
			int snap = get_snap();
			Vector2 offset = get_scroll_ofs() / zoom;
			Size2 size = get_size() / zoom;
			Point2i from = (offset / float(snap)).floor();
			Point2i len = (size / float(snap)).floor() + Vector2(1, 1);
			Color grid_minor = get_color("grid_minor");
			Color grid_major = get_color("grid_major");
			for (int i = from.x; i < from.x + len.x; i++) {
				Color color = std::abs(i) % 10 == 0 ? grid_major : grid_minor;
				float base_ofs = i * snap * zoom - offset.x * zoom;
				draw_line(Vector2(base_ofs, 0), Vector2(base_ofs, get_size().height), color);
			}
			for (int i = from.y; i < from.y + len.y; i++) {
				Color color = std::abs(i) % 10 == 0 ? grid_major : grid_minor;
				float base_ofs = i * snap * zoom - offset.y * zoom;
				draw_line(Vector2(0, base_ofs), Vector2(get_size().width, base_ofs), color);
			}
		} break;
		case NOTIFICATION_RESIZED: {
			_update_scroll();
			top_layer->update();
		} break;
	}
}

/* Input. */

bool GraphEdit::_filter_input(const Point2 &p_point) const {
	// The reach is the full width of the port icon; without an icon it is 0 and nothing matches.
	// _top_layer_input measures in the same way and must go on doing so, since this test decides
	// which presses it receives.
	Ref<Texture> port = get_icon("port", "GraphNode");
	float grab_r = port.is_valid() ? port->get_width() : 0;
	for (int i = get_child_count() - 1; i >= 0; i--) {
		GraphNode *gn = get_child(i)->cast_to<GraphNode>();
		if (!gn)
			continue;
		for (int j = 0; j < gn->get_connection_output_count(); j++) {
			if ((gn->get_connection_output_pos(j) + gn->get_pos()).distance_to(p_point) < grab_r)
				return true;
		}
		for (int j = 0; j < gn->get_connection_input_count(); j++) {
			if ((gn->get_connection_input_pos(j) + gn->get_pos()).distance_to(p_point) < grab_r)
				return true;
		}
	}
	return false;
}

/* Pulls the first connection off output p_port of p_node when its type
 * allows it: the drag then holds the far input end. False when there is
 * nothing to pull off. */
bool GraphEdit::_begin_drag_from_output(GraphNode *p_node, int p_port) {
	if (!valid_left_disconnect_types.count(p_node->get_connection_output_type(p_port)))
		return false;
	// The loop reads the vector directly, so entries already disconnected have to go first or one
	// of them could be pulled off again.
	_drop_gone_connections();
	for (const Connection &e : connections) {
		if (e.from != p_node->get_name() || e.from_port != p_port)
			continue;
		GraphNode *to = _graph_node_named(e.to);
		if (!to)
			continue;
		Connection c = e; // the handler may disconnect it
		// The drag is described in full before the signal, because a handler may free the editor
		// and its members must not be touched after that.
		conn_drag_node = c.to;
		conn_drag_port = c.to_port;
		conn_drag_from_output = false;
		conn_drag_type = to->get_connection_input_type(c.to_port);
		conn_drag_color = to->get_connection_input_color(c.to_port);
		conn_drag_has_target = false;
		conn_drag_end = p_node->get_pos() + p_node->get_connection_output_pos(p_port);
		// Dropping a pulled-off connection on empty space just leaves it off, without
		// connection_to_empty.
		skip_empty_drop_signal = true;
		uint32_t id = get_instance_ID();
		// This is a request: the connection stays in the list unless the handler calls
		// disconnect_node.
		emit_signal("disconnection_request", String(c.from), c.from_port, String(c.to), c.to_port);
		if (!ObjectDB::get_instance(id))
			return true;
		// The handler may have removed the node at the far end, and then no drag starts. True is
		// returned all the same, so that the caller does not begin a new connection from this
		// port.
		if (_graph_node_named(conn_drag_node))
			conn_drag_active = true;
		return true;
	}
	return false;
}

bool GraphEdit::_begin_drag_from_input(GraphNode *p_node, int p_port) {
	// With right_disconnects on, an input of whatever type lets go of its connection; otherwise
	// its type must be registered.
	if (!right_disconnects && !valid_right_disconnect_types.count(p_node->get_connection_input_type(p_port)))
		return false;
	_drop_gone_connections();
	for (const Connection &e : connections) {
		if (e.to != p_node->get_name() || e.to_port != p_port)
			continue;
		GraphNode *fr = _graph_node_named(e.from);
		if (!fr)
			continue;
		Connection c = e;
		conn_drag_node = c.from;
		conn_drag_port = c.from_port;
		// The mirror of the output case: the input end comes loose and the drag stays attached to
		// the output.
		conn_drag_from_output = true;
		conn_drag_type = fr->get_connection_output_type(c.from_port);
		conn_drag_color = fr->get_connection_output_color(c.from_port);
		conn_drag_has_target = false;
		conn_drag_end = p_node->get_pos() + p_node->get_connection_input_pos(p_port);
		skip_empty_drop_signal = true;
		uint32_t id = get_instance_ID();
		emit_signal("disconnection_request", String(c.from), c.from_port, String(c.to), c.to_port);
		if (!ObjectDB::get_instance(id))
			return true;
		if (_graph_node_named(conn_drag_node))
			conn_drag_active = true;
		return true;
	}
	return false;
}

// A gesture goes through three events: the press picks a port and fills the conn_drag fields,
// motion looks for a target, and the release emits the request. The editor connects nothing
// itself; a handler of connection_request has to call connect_node.
void GraphEdit::_top_layer_input(const InputEvent &p_ev) {
	Ref<Texture> port = get_icon("port", "GraphNode");
	float grab_r = port.is_valid() ? port->get_width() : 0;

	if (p_ev.type == InputEvent::MOUSE_BUTTON && p_ev.mouse_button.button_index == BUTTON_LEFT && p_ev.mouse_button.pressed) {
		Vector2 mpos(p_ev.mouse_button.x, p_ev.mouse_button.y);
		for (int i = get_child_count() - 1; i >= 0; i--) {
			GraphNode *gn = get_child(i)->cast_to<GraphNode>();
			if (!gn)
				continue;
			for (int j = 0; j < gn->get_connection_output_count(); j++) {
				Vector2 pos = gn->get_connection_output_pos(j) + gn->get_pos();
				if (pos.distance_to(mpos) >= grab_r)
					continue;
				// An existing connection is pulled off in preference to starting a new one from
				// the port.
				if (_begin_drag_from_output(gn, j))
					return;
				conn_drag_node = gn->get_name();
				conn_drag_port = j;
				conn_drag_from_output = true;
				conn_drag_type = gn->get_connection_output_type(j);
				conn_drag_color = gn->get_connection_output_color(j);
				conn_drag_has_target = false;
				conn_drag_end = pos;
				// A new drag from an output reports a drop on empty space; one from an input does
				// not.
				skip_empty_drop_signal = false;
				conn_drag_active = true;
				return;
			}
			for (int j = 0; j < gn->get_connection_input_count(); j++) {
				Vector2 pos = gn->get_connection_input_pos(j) + gn->get_pos();
				if (pos.distance_to(mpos) >= grab_r)
					continue;
				if (_begin_drag_from_input(gn, j))
					return;
				conn_drag_node = gn->get_name();
				conn_drag_port = j;
				conn_drag_from_output = false;
				conn_drag_type = gn->get_connection_input_type(j);
				conn_drag_color = gn->get_connection_input_color(j);
				conn_drag_has_target = false;
				conn_drag_end = pos;
				skip_empty_drop_signal = true;
				conn_drag_active = true;
				return;
			}
		}
		return;
	}

	if (p_ev.type == InputEvent::MOUSE_MOTION && conn_drag_active) {
		Vector2 mpos(p_ev.mouse_motion.x, p_ev.mouse_motion.y);
		// Searched afresh at each motion, so leaving a port drops it as target. Over an acceptable
		// port the end of the line snaps to the port's centre.
		conn_drag_has_target = false;
		conn_drag_end = mpos;
		top_layer->update();
		for (int i = get_child_count() - 1; i >= 0; i--) {
			GraphNode *gn = get_child(i)->cast_to<GraphNode>();
			if (!gn)
				continue;
			// Just the ports of the opposite kind are candidates: inputs for a drag from an
			// output, outputs for one from an input.
			int count = conn_drag_from_output ? gn->get_connection_input_count() : gn->get_connection_output_count();
			for (int j = 0; j < count; j++) {
				Vector2 pos = (conn_drag_from_output ? gn->get_connection_input_pos(j) : gn->get_connection_output_pos(j)) + gn->get_pos();
				int type = conn_drag_from_output ? gn->get_connection_input_type(j) : gn->get_connection_output_type(j);
				if (!_accepts(type, conn_drag_type) || pos.distance_to(mpos) >= grab_r)
					continue;
				conn_drag_has_target = true;
				conn_drag_end = pos;
				conn_target_node = gn->get_name();
				conn_target_port = j;
				return;
			}
		}
		return;
	}

	if (p_ev.type == InputEvent::MOUSE_BUTTON && p_ev.mouse_button.button_index == BUTTON_LEFT && !p_ev.mouse_button.pressed && conn_drag_active) {
		// Ended before the signals, so that a handler finds no drag in progress and nothing has to
		// be written if it frees the editor.
		conn_drag_active = false;
		uint32_t id = get_instance_ID();
		if (conn_drag_has_target) {
			// The output end goes first in the signal whichever end was dragged.
			if (conn_drag_from_output)
				emit_signal("connection_request", conn_drag_node, conn_drag_port, conn_target_node, conn_target_port);
			else
				emit_signal("connection_request", conn_target_node, conn_target_port, conn_drag_node, conn_drag_port);
		} else if (!skip_empty_drop_signal) {
			emit_signal("connection_to_empty", conn_drag_node, conn_drag_port, Vector2(p_ev.mouse_button.x, p_ev.mouse_button.y));
		}
		if (!ObjectDB::get_instance(id))
			return;
		top_layer->update();
		update();
		connections_layer->update();
	}
}

void GraphEdit::_input_motion(const InputEvent &p_ev) {
	const InputEventMouseMotion &mm = p_ev.mouse_motion;
	Vector2 mpos(mm.x, mm.y);
	Input *input = Input::get_singleton();
	// The scroll moves against the mouse, so the graph follows the pointer. There is no return
	// here: a node drag or box in progress is still handled below.
	if ((mm.button_mask & BUTTON_MASK_MIDDLE) || ((mm.button_mask & BUTTON_MASK_LEFT) && input && input->is_key_pressed(KEY_SPACE))) {
		h_scroll->set_val(h_scroll->get_val() - mm.relative_x);
		v_scroll->set_val(v_scroll->get_val() - mm.relative_y);
	}

	if (dragging_nodes) {
		// Once the mouse has moved, releasing it with Control held must not take the node out of
		// the selection.
		drag_just_selected = true;
		// Measured from the press, not from the last motion, so snapping errors do not add up over
		// a long drag.
		drag_delta = mpos - drag_origin;
		std::vector<uint32_t> ids = _graph_node_ids();
		uint32_t self = get_instance_ID();
		for (size_t k = ids.size(); k-- > 0;) {
			GraphNode *gn = _live_graph_node(ids[k]);
			if (!gn || !gn->is_selected() || gn->get_parent() != this)
				continue;
			// The mouse moves in screen pixels and offsets are in graph units. From 100, at zoom
			// 1.2 with a delta of 30, the result is (120 + 30) / 1.2 = 125, which a snap of 20
			// turns into 120.
			Vector2 pos = (gn->get_drag_from() * zoom + drag_delta) / zoom;
			if (is_using_snap()) {
				float snap = get_snap();
				pos = pos.snapped(Vector2(snap, snap));
			}
			gn->set_offset(pos);
			// set_offset can set off signal handlers, and one of them may have freed the editor.
			if (!ObjectDB::get_instance(self))
				return;
		}
	}

	if (box_selecting) {
		box_to = mpos;
		// The corners are sorted, so the box may be drawn in any direction: from (300, 200) to
		// (100, 250) it is at (100, 200) and sized 200 by 50.
		box_rect = Rect2(MIN(box_from.x, box_to.x), MIN(box_from.y, box_to.y), std::abs(box_from.x - box_to.x), std::abs(box_from.y - box_to.y));
		std::vector<uint32_t> ids = _graph_node_ids();
		uint32_t self = get_instance_ID();
		for (size_t k = ids.size(); k-- > 0;) {
			GraphNode *gn = _live_graph_node(ids[k]);
			if (!gn || gn->get_parent() != this)
				continue;
			Rect2 r = gn->get_rect();
			// The node's rectangle has its unscaled size but its position on screen, so the size
			// alone is multiplied.
			r.size *= zoom;
			// A node outside the box returns to its state at the press, so shrinking the box
			// undoes what growing it did.
			if (r.intersects(box_rect))
				gn->set_selected(box_select_additive);
			else
				gn->set_selected(box_prior_selection.count(ids[k]) > 0);
			if (!ObjectDB::get_instance(self))
				return;
		}
		top_layer->update();
	}
}

void GraphEdit::_left_press(const InputEvent &p_ev) {
	const InputEventMouseButton &b = p_ev.mouse_button;
	Vector2 mpos(b.x, b.y);
	GraphNode *gn = nullptr;
	// The candidate is the last GraphNode child that is not being resized, and no node behind it
	// is tried. A raise makes an ordinary node that last one.
	for (int i = get_child_count() - 1; i >= 0; i--) {
		GraphNode *c = get_child(i)->cast_to<GraphNode>();
		if (c && !c->resizing) {
			gn = c;
			break;
		}
	}
	Input *input = Input::get_singleton();
	bool ctrl_down = input && input->is_key_pressed(KEY_CONTROL);
	if (gn) {
		Rect2 r = gn->get_rect();
		r.size *= zoom;
		if (!r.has_point(mpos))
			gn = nullptr;
	}
	if (gn) {
		// A press near a port belongs to the connection gesture of the top layer.
		if (_filter_input(mpos))
			return;
		dragging_nodes = true;
		drag_delta = Vector2();
		drag_origin = mpos;
		// Remembers that this very press selected the node, so that a Control click does not take
		// it out again on release.
		drag_just_selected = !gn->is_selected();
		// Pressing an unselected node replaces the selection unless Control is held. Pressing a
		// selected one keeps the others, so the whole group can be dragged.
		if (!gn->is_selected() && !ctrl_down) {
			for (int i = 0; i < get_child_count(); i++) {
				GraphNode *o = get_child(i)->cast_to<GraphNode>();
				if (o)
					o->set_selected(o == gn);
			}
		}
		gn->set_selected(true);
		for (int i = 0; i < get_child_count(); i++) {
			GraphNode *o = get_child(i)->cast_to<GraphNode>();
			if (o && o->is_selected())
				o->set_drag(true);
		}
		return;
	}
	if (_filter_input(mpos) || (input && input->is_key_pressed(KEY_SPACE)))
		return;
	box_selecting = true;
	box_from = mpos;
	box_prior_selection.clear();
	if (b.mod.control || b.mod.shift) {
		// Control makes the box add nodes, Shift alone makes it remove them, and with both held
		// Control decides. The earlier selection is kept by instance id to be compared with on
		// each motion.
		box_select_additive = b.mod.control;
		for (int i = get_child_count() - 1; i >= 0; i--) {
			GraphNode *o = get_child(i)->cast_to<GraphNode>();
			if (o && o->is_selected())
				box_prior_selection.insert(o->get_instance_ID());
		}
	} else {
		// Without a modifier the box starts from nothing selected, and the saved selection stays
		// empty.
		box_select_additive = true;
		for (int i = get_child_count() - 1; i >= 0; i--) {
			GraphNode *o = get_child(i)->cast_to<GraphNode>();
			if (o)
				o->set_selected(false);
		}
	}
}

void GraphEdit::_input_button(const InputEvent &p_ev) {
	const InputEventMouseButton &b = p_ev.mouse_button;
	uint32_t self = get_instance_ID();

	// A right press first cancels what is under way: a box gives back the selection saved at its
	// start, a connection drag just ends. The popup is requested when neither was active.
	if (b.button_index == BUTTON_RIGHT && b.pressed) {
		if (box_selecting) {
			box_selecting = false;
			for (int i = get_child_count() - 1; i >= 0; i--) {
				GraphNode *gn = get_child(i)->cast_to<GraphNode>();
				if (gn)
					gn->set_selected(box_prior_selection.count(gn->get_instance_ID()) > 0);
			}
			top_layer->update();
		} else if (conn_drag_active) {
			conn_drag_active = false;
			top_layer->update();
		} else {
			emit_signal("popup_request", Vector2(b.global_x, b.global_y));
		}
		return;
	}

	if (b.button_index == BUTTON_LEFT && !b.pressed) {
		if (dragging_nodes) {
			Vector2 mpos(b.x, b.y);
			Input *input = Input::get_singleton();
			// A Control click on a node that was already selected takes it out of the selection,
			// provided the mouse did not move in between.
			if (!drag_just_selected && drag_delta == Vector2() && input && input->is_key_pressed(KEY_CONTROL)) {
				for (int i = get_child_count() - 1; i >= 0; i--) {
					GraphNode *gn = get_child(i)->cast_to<GraphNode>();
					if (!gn)
						continue;
					Rect2 r = gn->get_rect();
					r.size *= zoom;
					if (r.has_point(mpos))
						gn->set_selected(false);
				}
			}
			// A plain click emits no move signals. After a real drag, the two signals enclose the
			// end of the drag for the selected nodes, so a handler can treat their moves as one.
			if (drag_delta != Vector2()) {
				emit_signal("_begin_node_move");
				if (!ObjectDB::get_instance(self))
					return;
				std::vector<uint32_t> ids = _graph_node_ids();
				for (size_t k = ids.size(); k-- > 0;) {
					GraphNode *gn = _live_graph_node(ids[k]);
					if (!gn || !gn->is_selected() || gn->get_parent() != this)
						continue;
					gn->set_drag(false);
					if (!ObjectDB::get_instance(self))
						return;
				}
				emit_signal("_end_node_move");
				if (!ObjectDB::get_instance(self))
					return;
			}
			dragging_nodes = false;
			top_layer->update();
			update();
			connections_layer->update();
		}
		if (box_selecting) {
			box_selecting = false;
			box_prior_selection.clear();
			top_layer->update();
		}
		return;
	}

	if (b.button_index == BUTTON_LEFT && b.pressed)
		_left_press(p_ev);
}

void GraphEdit::_input_event(const InputEvent &p_ev) {
	if (p_ev.type == InputEvent::MOUSE_MOTION) {
		_input_motion(p_ev);
		return;
	}
	if (p_ev.type == InputEvent::MOUSE_BUTTON) {
		_input_button(p_ev);
		return;
	}
	// The keys change nothing in the graph themselves; carrying out the request is up to the
	// handlers.
	if (p_ev.type == InputEvent::KEY && p_ev.key.pressed) {
		if (p_ev.key.scancode == KEY_D && p_ev.key.mod.control) {
			emit_signal("duplicate_nodes_request");
			accept_event();
		} else if (p_ev.key.scancode == KEY_DELETE) {
			emit_signal("delete_nodes_request");
			accept_event();
		}
	}
}

void GraphEdit::_bind_methods() {
	// The strings are what connect(), the message queue and scripts use to find a method, so
	// renaming one means changing its uses in this code as well, such as _update_scroll_offset and
	// _raise_top_layer.
	typedef ObjectTypeDB DB;
	DB::bind_method("connect_node:Error", &GraphEdit::connect_node);
	DB::bind_method("is_node_connected", &GraphEdit::is_node_connected);
	DB::bind_method("disconnect_node", &GraphEdit::disconnect_node);
	DB::bind_method("get_connection_list", &GraphEdit::_get_connection_list);
	DB::bind_method("get_scroll_ofs", &GraphEdit::get_scroll_ofs);
	DB::bind_method("set_scroll_ofs", &GraphEdit::set_scroll_ofs);
	DB::bind_method("set_zoom", &GraphEdit::set_zoom);
	DB::bind_method("get_zoom", &GraphEdit::get_zoom);
	DB::bind_method("set_snap", &GraphEdit::set_snap);
	DB::bind_method("get_snap", &GraphEdit::get_snap);
	DB::bind_method("set_use_snap", &GraphEdit::set_use_snap);
	DB::bind_method("is_using_snap", &GraphEdit::is_using_snap);
	DB::bind_method("set_right_disconnects", &GraphEdit::set_right_disconnects);
	DB::bind_method("is_right_disconnects_enabled", &GraphEdit::is_right_disconnects_enabled);
	DB::bind_method("_graph_node_moved", &GraphEdit::_graph_node_moved);
	DB::bind_method("_graph_node_raised", &GraphEdit::_graph_node_raised);
	DB::bind_method("_top_layer_input", &GraphEdit::_top_layer_input);
	DB::bind_method("_top_layer_draw", &GraphEdit::_top_layer_draw);
	DB::bind_method("_scroll_moved", &GraphEdit::_scroll_moved);
	DB::bind_method("_zoom_minus", &GraphEdit::_zoom_minus);
	DB::bind_method("_zoom_reset", &GraphEdit::_zoom_reset);
	DB::bind_method("_zoom_plus", &GraphEdit::_zoom_plus);
	DB::bind_method("_snap_toggled", &GraphEdit::_snap_toggled);
	DB::bind_method("_snap_value_changed", &GraphEdit::_snap_value_changed);
	DB::bind_method("_input_event", &GraphEdit::_input_event);
	DB::bind_method("_update_scroll_offset", &GraphEdit::_update_scroll_offset);
	DB::bind_method("_raise_top_layer", &GraphEdit::_raise_top_layer);
	DB::bind_method("_connections_layer_draw", &GraphEdit::_connections_layer_draw);
	DB::bind_method("set_selected", &GraphEdit::set_selected);

	DB::add_signal("GraphEdit", MethodInfo("connection_request", PropertyInfo(Variant::STRING, "from"), PropertyInfo(Variant::INT, "from_slot"), PropertyInfo(Variant::STRING, "to"), PropertyInfo(Variant::INT, "to_slot")));
	DB::add_signal("GraphEdit", MethodInfo("disconnection_request", PropertyInfo(Variant::STRING, "from"), PropertyInfo(Variant::INT, "from_slot"), PropertyInfo(Variant::STRING, "to"), PropertyInfo(Variant::INT, "to_slot")));
	DB::add_signal("GraphEdit", MethodInfo("popup_request", PropertyInfo(Variant::VECTOR2, "p_position")));
	DB::add_signal("GraphEdit", MethodInfo("duplicate_nodes_request"));
	DB::add_signal("GraphEdit", MethodInfo("node_selected", PropertyInfo(Variant::OBJECT, "node")));
	DB::add_signal("GraphEdit", MethodInfo("connection_to_empty", PropertyInfo(Variant::STRING, "from"), PropertyInfo(Variant::INT, "from_slot"), PropertyInfo(Variant::VECTOR2, "release_pos")));
	DB::add_signal("GraphEdit", MethodInfo("delete_nodes_request"));
	DB::add_signal("GraphEdit", MethodInfo("_begin_node_move"));
	DB::add_signal("GraphEdit", MethodInfo("_end_node_move"));
	DB::add_signal("GraphEdit", MethodInfo("scroll_offset_changed", PropertyInfo(Variant::VECTOR2, "ofs")));
}

GraphEdit::GraphEdit() {
	set_focus_mode(FOCUS_ALL);

	top_layer = nullptr;
	connections_layer = nullptr;
	// Created first although it must be in front: adding the next child queues the raise that puts
	// it there.
	top_layer = memnew(GraphEditFilter(this));
	add_child(top_layer);
	top_layer->set_stop_mouse(false);
	// Filling the editor gives the layer the same local coordinates, so mouse positions compare
	// directly with the positions of the nodes.
	top_layer->set_area_as_parent_rect(0);
	top_layer->connect("draw", this, "_top_layer_draw");
	top_layer->connect("input_event", this, "_top_layer_input");

	connections_layer = memnew(Control);
	add_child(connections_layer);
	connections_layer->connect("draw", this, "_connections_layer_draw");
	connections_layer->set_name("CLAYER");
	// The lines reach far outside the layer's own rectangle, which must therefore not decide
	// whether they are drawn.
	connections_layer->set_disable_visibility_clip(true);

	h_scroll = memnew(HScrollBar);
	h_scroll->set_name("_h_scroll");
	// The bars and the zoom row belong to the top layer, so they stay in front of the nodes and do
	// not scroll with them.
	top_layer->add_child(h_scroll);
	v_scroll = memnew(VScrollBar);
	v_scroll->set_name("_v_scroll");
	top_layer->add_child(v_scroll);
	for (ScrollBar *bar : { (ScrollBar *)h_scroll, (ScrollBar *)v_scroll }) {
		// A wide range to start with, until _update_scroll sets the real one. Both bars exist
		// before either is connected, because _scroll_moved reads both.
		bar->set_min(-10000);
		bar->set_max(10000);
		bar->connect("value_changed", this, "_scroll_moved");
	}

	// Assigned directly, since set_zoom uses the buttons that are created further down.
	zoom = 1;

	HBoxContainer *zoom_hb = memnew(HBoxContainer);
	top_layer->add_child(zoom_hb);
	zoom_hb->set_pos(Vector2(10, 10));

	zoom_minus_button = memnew(ToolButton);
	zoom_hb->add_child(zoom_minus_button);
	zoom_minus_button->connect("pressed", this, "_zoom_minus");
	zoom_minus_button->set_focus_mode(FOCUS_NONE);

	zoom_reset_button = memnew(ToolButton);
	zoom_hb->add_child(zoom_reset_button);
	zoom_reset_button->connect("pressed", this, "_zoom_reset");
	zoom_reset_button->set_focus_mode(FOCUS_NONE);

	zoom_plus_button = memnew(ToolButton);
	zoom_hb->add_child(zoom_plus_button);
	zoom_plus_button->connect("pressed", this, "_zoom_plus");
	zoom_plus_button->set_focus_mode(FOCUS_NONE);

	snap_button = memnew(ToolButton);
	snap_button->set_toggle_mode(true);
	snap_button->connect("pressed", this, "_snap_toggled");
	snap_button->set_pressed(true);
	snap_button->set_focus_mode(FOCUS_NONE);
	zoom_hb->add_child(snap_button);

	snap_amount = memnew(SpinBox);
	// The limits come before the value, so that 20 is not cut to a default range, and the signal
	// is connected after both.
	snap_amount->set_min(5);
	snap_amount->set_max(100);
	snap_amount->set_step(1);
	snap_amount->set_val(20);
	snap_amount->connect("value_changed", this, "_snap_value_changed");
	zoom_hb->add_child(snap_amount);
}
