/* Graph node rows, ports, drawing and input. Rows are laid out at the sort
 * notification; port positions are rebuilt lazily from the rows' minimum
 * heights by the first port query after a change, so a graph editor that
 * queries every port on each redraw pays for one rebuild per change. */
#include "scene/gui/graph_node.h"

#include "core/object_type_db.h"
#include "core/print_string.h"

// Decides which children count as rows: controls that are not top-level. Every loop over the
// children goes through it, so row N is the same child to layout, ports and slot properties.
// Visibility is not tested, so a hidden control still takes up a row index.
Control *GraphNode::row(Node *p_child) const {
	Control *c = p_child->cast_to<Control>();
	if (!c || c->is_set_as_toplevel())
		return nullptr;
	return c;
}

/* Slot properties: "slot/N/key", the keys in list order. */
namespace {
// The position of a key in these two parallel arrays is the case number used by _set and _get, so
// a reordering has to be made in all four places.
const char *const slot_keys[6] = { "left_enabled", "left_type", "left_color", "right_enabled", "right_type", "right_color" };
const Variant::Type slot_key_types[6] = { Variant::BOOL, Variant::INT, Variant::COLOR, Variant::BOOL, Variant::INT, Variant::COLOR };

/* The row index and key index a slot property names; false outside "slot/". */
bool _parse_slot_name(const String &p_name, int &r_idx, int &r_key) {
	if (!p_name.begins_with("slot/"))
		return false;
	r_idx = p_name.get_slice("/", 1).to_int();
	String what = p_name.get_slice("/", 2);
	for (int i = 0; i < 6; i++) {
		if (what == slot_keys[i]) {
			r_key = i;
			return true;
		}
	}
	return false;
}
} // namespace

bool GraphNode::_set(const StringName &p_name, const Variant &p_value) {
	int idx, key;
	if (!_parse_slot_name(p_name, idx, key))
		return false;
	// One property carries one field of the slot, so the other fields are taken from the stored
	// slot, or from a default one if the row has none yet.
	Slot si;
	auto found = slots.find(idx);
	if (found != slots.end())
		si = found->second;
	switch (key) {
		case 0: si.left_enabled = p_value; break;
		case 1: si.left_type = p_value; break;
		case 2: si.left_color = p_value; break;
		case 3: si.right_enabled = p_value; break;
		case 4: si.right_type = p_value; break;
		default: si.right_color = p_value; break;
	}
	// Writing back through set_slot keeps its rules: a slot returned to all defaults is erased,
	// and the port cache is marked stale.
	set_slot(idx, si.left_enabled, si.left_type, si.left_color, si.right_enabled, si.right_type, si.right_color);
	update();
	return true;
}

bool GraphNode::_get(const StringName &p_name, Variant &r_ret) const {
	int idx, key;
	if (!_parse_slot_name(p_name, idx, key))
		return false;
	// Looks up with find, so reading a property never creates a slot entry; a row without one
	// reads as a default Slot.
	Slot si;
	auto found = slots.find(idx);
	if (found != slots.end())
		si = found->second;
	switch (key) {
		case 0: r_ret = si.left_enabled; break;
		case 1: r_ret = si.left_type; break;
		case 2: r_ret = si.left_color; break;
		case 3: r_ret = si.right_enabled; break;
		case 4: r_ret = si.right_type; break;
		default: r_ret = si.right_color; break;
	}
	return true;
}

// Offers six properties for each row, whether or not a slot is stored for it. The index counts
// rows, not children: with three children of which the second is top-level, the groups are slot/0
// and slot/1.
void GraphNode::_get_property_list(List<PropertyInfo> *p_list) const {
	int idx = 0;
	for (int i = 0; i < get_child_count(); i++) {
		if (!row(get_child(i)))
			continue;
		String base = "slot/" + itos(idx) + "/";
		for (int k = 0; k < 6; k++)
			p_list->push_back(PropertyInfo(slot_key_types[k], base + slot_keys[k]));
		idx++;
	}
}

// Stacks the rows below the frame's top margin, each at its minimum height and the full inner
// width. The offset must advance exactly as in _connpos_update, or the ports reported to callers
// drift away from the rows.
void GraphNode::_resort() {
	int sep = get_constant("separation");
	Ref<StyleBox> sb = get_stylebox("frame");
	int iw = real_to_int32_saturate(get_size().width - sb->get_minimum_size().x);
	child_center_y.clear();
	int64_t vofs = 0; // a separation of any size moves the rows after it
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = row(get_child(i));
		if (!c)
			continue;
		int h = real_to_int32_saturate(c->get_combined_minimum_size().height);
		fit_child_in_rect(c, Rect2(sb->get_margin(MARGIN_LEFT), sb->get_margin(MARGIN_TOP) + vofs, iw, h));
		// Entry N belongs to row N. The centre is measured from the top of the first row, without
		// the frame's top margin, which the drawing code adds through io.
		child_center_y.push_back(real_to_int32_saturate(vofs + h * 0.5));
		if (vofs > 0)
			vofs += sep;
		vofs += h;
	}
	update();
	// Output ports are placed from the node's right edge, so a new width alone makes the cached
	// positions wrong.
	port_cache_dirty = true;
}

// Rebuilds both port lists from the slots and the rows. Only enabled sides get an entry, so a port
// index is not a row index: with the left side enabled on rows 0 and 2, input port 1 is row 2.
// Enabling row 1 as well turns that port into index 2, which matters to anything that stores port
// indices, as graph connections do.
void GraphNode::_connpos_update() const {
	int edge = get_constant("port_offset");
	int sep = get_constant("separation");
	Ref<StyleBox> sb = get_stylebox("frame");
	conn_input_cache.clear();
	conn_output_cache.clear();
	int64_t vofs = 0;
	int idx = 0;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = row(get_child(i));
		if (!c)
			continue;
		int h = real_to_int32_saturate(c->get_combined_minimum_size().height);
		int y = real_to_int32_saturate(sb->get_margin(MARGIN_TOP) + vofs);
		auto found = slots.find(idx);
		if (found != slots.end()) {
			const Slot &s = found->second;
			// Example: a top margin of 8, a first row 20 high and a port_offset of 3 put the input
			// port at (3, 18). The sum is done in 64 bits because y may already be at the 32-bit
			// limit.
			if (s.left_enabled)
				conn_input_cache.push_back({ Vector2(edge, float(int64_t(y) + h / 2)), s.left_type, s.left_color });
			if (s.right_enabled)
				conn_output_cache.push_back({ Vector2(real_to_int32_saturate(get_size().width - edge), float(int64_t(y) + h / 2)), s.right_type, s.right_color });
		}
		if (vofs > 0)
			vofs += sep;
		vofs += h;
		idx++;
	}
	port_cache_dirty = false;
}

void GraphNode::_notification(int p_what) {
	if (p_what == NOTIFICATION_SORT_CHILDREN) {
		_resort();
		return;
	}
	if (p_what != NOTIFICATION_DRAW)
		return;

	// The style drawn depends on the comment and selected flags, but all measuring below uses
	// "frame", as the layout does, so contents do not shift when the node is selected.
	Ref<StyleBox> sb = get_stylebox(comment ? (selected ? "commentfocus" : "comment") : (selected ? "selectedframe" : "frame"));
	Ref<StyleBox> frame;
	if (sb.is_valid()) {
		// The theme's style box may be shared with other nodes, so the tint goes on a copy.
		// set_modulate is called by name and the call error is not looked at, so a style without
		// that method is drawn untinted.
		frame = sb->duplicate(false);
		Variant arg = modulate;
		const Variant *args[1] = { &arg };
		Variant::CallError ce;
		frame->call("set_modulate", args, 1, ce);
	}

	Ref<Texture> port = get_icon("port");
	Ref<Texture> close = get_icon("close");
	Ref<Texture> resizer = get_icon("resizer");
	int close_offset = get_constant("close_offset");
	int title_offset = get_constant("title_offset");
	int port_offset = get_constant("port_offset");
	Ref<Font> title_font = get_font("title_font");
	Color title_color = get_color("title_color");
	Ref<StyleBox> base = get_stylebox("frame");

	// Shift from a port's centre to the top left corner of its icon, plus the top margin missing
	// from child_center_y. With a 10 by 10 icon, a margin of 8, a port_offset of 3 and a row
	// centre of 10, the icon is drawn at (-2, 13), so its centre is (3, 18), the position
	// _connpos_update gives.
	Point2i io = Point2i(port.is_valid() ? port->get_size() * -0.5 : Size2());
	io.y += int(base->get_margin(MARGIN_TOP));

	Rect2 whole(Point2(), get_size());
	if (frame.is_valid())
		draw_style_box(frame, whole);
	if (overlay == OVERLAY_BREAKPOINT)
		draw_style_box(get_stylebox("breakpoint"), whole);
	else if (overlay == OVERLAY_POSITION)
		draw_style_box(get_stylebox("position"), whole);

	// Width left for the title, and also where the close icon starts. A node 200 wide with side
	// margins of 10 and a 16 wide icon gives 164; the icon then spans 174 to 190, ending at the
	// right margin.
	const int w = real_to_int32_saturate_less(get_size().width - base->get_minimum_size().x, show_close && close.is_valid() ? close->get_width() : 0);

	if (title_font.is_valid())
		draw_string(title_font, Point2(base->get_margin(MARGIN_LEFT), float(title_offset) + title_font->get_ascent() - title_font->get_height()), title, title_color, w);
	if (show_close && close.is_valid()) {
		Vector2 cpos = Point2(w + base->get_margin(MARGIN_LEFT), float(int64_t(close_offset) - close->get_height()));
		draw_texture(close, cpos);
		// Remembered for _input_event, which tests presses against the icon as last drawn. The
		// empty rectangle in the other branch means there is nothing to press.
		close_button_rect = Rect2(cpos, close->get_size());
	} else {
		close_button_rect = Rect2();
	}

	for (const auto &e : slots) {
		// Slots can be set for rows that do not exist, and child_center_y is only as long as the
		// last sort made it, so indices outside it are skipped.
		if (e.first < 0 || e.first >= int(child_center_y.size()))
			continue;
		const Slot &s = e.second;
		int cy = child_center_y[e.first];
		if (s.left_enabled) {
			Ref<Texture> p = s.left_icon.is_valid() ? s.left_icon : port;
			if (p.is_valid())
				draw_texture(p, Point2(io) + Point2(port_offset, cy), s.left_color);
		}
		if (s.right_enabled) {
			Ref<Texture> p = s.right_icon.is_valid() ? s.right_icon : port;
			if (p.is_valid())
				draw_texture(p, Point2(io) + Point2(int(get_size().width - port_offset), cy), s.right_color);
		}
	}

	if (resizeable && resizer.is_valid())
		draw_texture(resizer, get_size() - resizer->get_size());
}

// Stores the slot for a row, replacing any earlier one. The index is not checked against the rows,
// so slots may be set before their children are added. A slot with both sides disabled, type 0 and
// white is kept as no entry at all, which the getters read back as the same values.
void GraphNode::set_slot(int p_idx, bool p_enable_left, int p_type_left, const Color &p_color_left, bool p_enable_right, int p_type_right, const Color &p_color_right, const Ref<Texture> &p_custom_left, const Ref<Texture> &p_custom_right) {
	ERR_FAIL_COND_SQUEEZED(p_idx < 0);
	const Color white(1, 1, 1, 1);
	if (!p_enable_left && p_type_left == 0 && p_color_left == white && !p_enable_right && p_type_right == 0 && p_color_right == white) {
		slots.erase(p_idx);
	} else {
		Slot s;
		s.left_enabled = p_enable_left;
		s.left_type = p_type_left;
		s.left_color = p_color_left;
		s.right_enabled = p_enable_right;
		s.right_type = p_type_right;
		s.right_color = p_color_right;
		s.left_icon = p_custom_left;
		s.right_icon = p_custom_right;
		slots[p_idx] = s;
	}
	update();
	port_cache_dirty = true;
}

// Harmless for a row without a slot: the erase then finds nothing.
void GraphNode::clear_slot(int p_idx) {
	slots.erase(p_idx);
	update();
	port_cache_dirty = true;
}

void GraphNode::clear_all_slots() {
	slots.clear();
	update();
	port_cache_dirty = true;
}

// This and the five getters after it answer for any index. A missing slot reads as disabled, type
// 0 and white, the values for which set_slot drops the entry.
bool GraphNode::is_slot_enabled_left(int p_idx) const {
	auto found = slots.find(p_idx);
	return found != slots.end() && found->second.left_enabled;
}

int GraphNode::get_slot_type_left(int p_idx) const {
	auto found = slots.find(p_idx);
	return found != slots.end() ? found->second.left_type : 0;
}

Color GraphNode::get_slot_color_left(int p_idx) const {
	auto found = slots.find(p_idx);
	return found != slots.end() ? found->second.left_color : Color(1, 1, 1, 1);
}

bool GraphNode::is_slot_enabled_right(int p_idx) const {
	auto found = slots.find(p_idx);
	return found != slots.end() && found->second.right_enabled;
}

int GraphNode::get_slot_type_right(int p_idx) const {
	auto found = slots.find(p_idx);
	return found != slots.end() ? found->second.right_type : 0;
}

Color GraphNode::get_slot_color_right(int p_idx) const {
	auto found = slots.find(p_idx);
	return found != slots.end() ? found->second.right_color : Color(1, 1, 1, 1);
}

// The width is the larger of the title line and the widest row; the height is the rows plus the
// gaps between them. A title of 80, a separation of 4 and a 16 wide close icon need 100; rows of
// 60 by 20 and 120 by 30 make it 120 by 54, before the frame's own minimum is added. The title
// adds no height.
Size2 GraphNode::get_minimum_size() const {
	Ref<Font> font = get_font("title_font");
	int sep = get_constant("separation");
	Ref<StyleBox> sb = get_stylebox("frame");
	Size2 ms;
	ms.width = font.is_valid() ? font->get_string_size(title).width : 0;
	if (show_close) {
		Ref<Texture> close = get_icon("close");
		ms.width += float(int64_t(sep) + (close.is_valid() ? close->get_width() : 0));
	}
	bool first = true;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = row(get_child(i));
		if (!c)
			continue;
		Size2 size = c->get_combined_minimum_size();
		// The layout uses whole-pixel row heights, so fractions are dropped here before summing.
		size.width = int(size.width);
		size.height = int(size.height);
		ms.width = MAX(ms.width, size.width);
		ms.height += size.height;
		if (!first)
			ms.height += sep;
		first = false;
	}
	return ms + sb->get_minimum_size();
}

void GraphNode::set_title(const String &p_title) {
	title = p_title;
	// The title's width is part of get_minimum_size, so a redraw alone would not be enough. The
	// close button's setter does the same for its icon.
	minimum_size_changed();
	update();
}

void GraphNode::set_offset(const Vector2 &p_offset) {
	// Stored before the signal, so handlers read the new offset. The signal is sent on every call,
	// even when the value is unchanged.
	offset = p_offset;
	emit_signal("offset_changed");
	update();
}

void GraphNode::set_comment(bool p_enable) {
	comment = p_enable;
	update();
}

void GraphNode::set_resizeable(bool p_enable) {
	resizeable = p_enable;
	update();
}

void GraphNode::set_selected(bool p_selected) {
	selected = p_selected;
	update();
}

void GraphNode::set_modulate(const Color &p_color) {
	modulate = p_color;
	update();
}

void GraphNode::set_show_close_button(bool p_enable) {
	show_close = p_enable;
	minimum_size_changed();
	update();
}

void GraphNode::set_overlay(Overlay p_overlay) {
	overlay = p_overlay;
	update();
}

// Brackets a move: true records the offset at the start, false reports start and end in "dragged".
// Each false needs a true before it, or the start reported is that of an earlier drag. The signal
// is sent even if the node did not move.
void GraphNode::set_drag(bool p_drag) {
	if (p_drag)
		drag_start_offset = offset;
	else
		emit_signal("dragged", drag_start_offset, offset);
}

// Like all the port queries, it first rebuilds a stale cache. The rebuild has to come before the
// index check in the others, since it can change how many ports there are.
int GraphNode::get_connection_output_count() const {
	if (port_cache_dirty)
		_connpos_update();
	return int(conn_output_cache.size());
}

int GraphNode::get_connection_input_count() const {
	if (port_cache_dirty)
		_connpos_update();
	return int(conn_input_cache.size());
}

Vector2 GraphNode::get_connection_output_pos(int p_idx) const {
	if (port_cache_dirty)
		_connpos_update();
	ERR_FAIL_INDEX_TEXT_V(p_idx, int(conn_output_cache.size()), "p_idx", "conn_output_cache.size()", Vector2());
	Vector2 pos = conn_output_cache[p_idx].pos;
	// The cache holds unscaled positions; scaling at query time means a scale change needs no
	// rebuild. A cached (200, 18) at scale 0.5 is returned as (100, 9), still relative to the
	// node's own origin.
	Vector2 scale = get_scale();
	return Vector2(pos.x * scale.x, pos.y * scale.y);
}

int GraphNode::get_connection_output_type(int p_idx) const {
	if (port_cache_dirty)
		_connpos_update();
	ERR_FAIL_INDEX_TEXT_V(p_idx, int(conn_output_cache.size()), "p_idx", "conn_output_cache.size()", 0);
	return conn_output_cache[p_idx].type;
}

Color GraphNode::get_connection_output_color(int p_idx) const {
	if (port_cache_dirty)
		_connpos_update();
	ERR_FAIL_INDEX_TEXT_V(p_idx, int(conn_output_cache.size()), "p_idx", "conn_output_cache.size()", Color());
	return conn_output_cache[p_idx].color;
}

Vector2 GraphNode::get_connection_input_pos(int p_idx) const {
	if (port_cache_dirty)
		_connpos_update();
	ERR_FAIL_INDEX_TEXT_V(p_idx, int(conn_input_cache.size()), "p_idx", "conn_input_cache.size()", Vector2());
	Vector2 pos = conn_input_cache[p_idx].pos;
	Vector2 scale = get_scale();
	return Vector2(pos.x * scale.x, pos.y * scale.y);
}

int GraphNode::get_connection_input_type(int p_idx) const {
	if (port_cache_dirty)
		_connpos_update();
	ERR_FAIL_INDEX_TEXT_V(p_idx, int(conn_input_cache.size()), "p_idx", "conn_input_cache.size()", 0);
	return conn_input_cache[p_idx].type;
}

Color GraphNode::get_connection_input_color(int p_idx) const {
	if (port_cache_dirty)
		_connpos_update();
	ERR_FAIL_INDEX_TEXT_V(p_idx, int(conn_input_cache.size()), "p_idx", "conn_input_cache.size()", Color());
	return conn_input_cache[p_idx].color;
}

// A comment node takes the mouse only on its top strip and the resizer corner, so nodes lying over
// its body area can be reached and presses there go to what is behind. Without a "comment" style
// the strip has no height.
bool GraphNode::has_point(const Point2 &p_point) const {
	if (!comment)
		return Control::has_point(p_point);
	Ref<StyleBox> sb = get_stylebox("comment");
	Ref<Texture> resizer = get_icon("resizer");
	if (resizer.is_valid() && Rect2(get_size() - resizer->get_size(), resizer->get_size()).has_point(p_point))
		return true;
	return Rect2(0, 0, get_size().width, sb.is_valid() ? sb->get_margin(MARGIN_TOP) : 0).has_point(p_point);
}

void GraphNode::_input_event(const InputEvent &p_ev) {
	if (p_ev.type == InputEvent::MOUSE_BUTTON) {
		// A left press hands the focus to the parent control, so button events need one.
		ERR_FAIL_COND_TEXT(get_parent_control() == nullptr, "get_parent_control() == __null");
		print_line("INPUT EVENT BUTTON");
		const InputEventMouseButton &b = p_ev.mouse_button;
		if (b.button_index == BUTTON_LEFT && b.pressed) {
			Vector2 m(b.x, b.y);
			// Tested before the resizer and the raise, so a press on the close icon does neither.
			if (close_button_rect.size != Size2() && close_button_rect.has_point(m)) {
				emit_signal("close_request");
				accept_event();
				return;
			}
			Ref<Texture> resizer = get_icon("resizer");
			Size2 rs = resizer.is_valid() ? resizer->get_size() : Size2();
			if (resizeable && m.x > get_size().width - rs.width && m.y > get_size().height - rs.height) {
				resizing = true;
				// The press position and size stay fixed for the whole resize, so each motion asks
				// for a size from the total movement and no error builds up. Size (200, 100)
				// pressed at (195, 95) and moved to (215, 90) requests (220, 95). The node does
				// not resize itself; that is left to the signal's handler.
				resize_start_mouse = m;
				resize_start_size = get_size();
				accept_event();
				return;
			}
			// Read before the signal, because afterwards the object itself may be gone and only
			// the id can be used to find out.
			uint32_t id = get_instance_ID();
			emit_signal("raise_request");
			// A handler may have freed the node.
			if (!ObjectDB::get_instance(id))
				return;
			// Asked again, since a handler may also have taken the node out of its parent. This
			// press is not accepted, unlike the two above.
			if (get_parent_control())
				get_parent_control()->grab_focus();
		}
		// Any left release ends a resize, wherever the mouse is.
		if (b.button_index == BUTTON_LEFT && !b.pressed)
			resizing = false;
	}
	if (p_ev.type == InputEvent::MOUSE_MOTION && resizing) {
		Vector2 mpos(p_ev.mouse_motion.x, p_ev.mouse_motion.y);
		emit_signal("resize_request", resize_start_size + (mpos - resize_start_mouse));
	}
}

void GraphNode::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_title", &GraphNode::set_title);
	DB::bind_method("get_title", &GraphNode::get_title);
	DB::bind_method("_input_event", &GraphNode::_input_event);
	// The two empty textures are the defaults for the last two arguments, so scripts may leave out
	// the custom icons.
	DB::bind_method("set_slot", &GraphNode::set_slot, Ref<Texture>(), Ref<Texture>());
	DB::bind_method("clear_slot", &GraphNode::clear_slot);
	DB::bind_method("clear_all_slots", &GraphNode::clear_all_slots);
	DB::bind_method("is_slot_enabled_left", &GraphNode::is_slot_enabled_left);
	DB::bind_method("get_slot_type_left", &GraphNode::get_slot_type_left);
	DB::bind_method("get_slot_color_left", &GraphNode::get_slot_color_left);
	DB::bind_method("is_slot_enabled_right", &GraphNode::is_slot_enabled_right);
	DB::bind_method("get_slot_type_right", &GraphNode::get_slot_type_right);
	DB::bind_method("get_slot_color_right", &GraphNode::get_slot_color_right);
	DB::bind_method("set_offset", &GraphNode::set_offset);
	DB::bind_method("get_offset", &GraphNode::get_offset);
	DB::bind_method("set_comment", &GraphNode::set_comment);
	DB::bind_method("is_comment", &GraphNode::is_comment);
	DB::bind_method("set_resizeable", &GraphNode::set_resizeable);
	DB::bind_method("is_resizeable", &GraphNode::is_resizeable);
	DB::bind_method("set_selected", &GraphNode::set_selected);
	DB::bind_method("is_selected", &GraphNode::is_selected);
	DB::bind_method("get_connection_output_count", &GraphNode::get_connection_output_count);
	DB::bind_method("get_connection_input_count", &GraphNode::get_connection_input_count);
	DB::bind_method("get_connection_output_pos", &GraphNode::get_connection_output_pos);
	DB::bind_method("get_connection_output_type", &GraphNode::get_connection_output_type);
	DB::bind_method("get_connection_output_color", &GraphNode::get_connection_output_color);
	DB::bind_method("get_connection_input_pos", &GraphNode::get_connection_input_pos);
	DB::bind_method("get_connection_input_type", &GraphNode::get_connection_input_type);
	DB::bind_method("get_connection_input_color", &GraphNode::get_connection_input_color);
	DB::bind_method("set_modulate", &GraphNode::set_modulate);
	DB::bind_method("get_modulate", &GraphNode::get_modulate);
	DB::bind_method("set_show_close_button", &GraphNode::set_show_close_button);
	DB::bind_method("is_close_button_visible", &GraphNode::is_close_button_visible);
	DB::bind_method("set_overlay", &GraphNode::set_overlay);
	DB::bind_method("get_overlay", &GraphNode::get_overlay);

	// Properties name their setter and getter by the strings bound above, so renaming a binding
	// means changing it here too. The slot properties are not listed because they vary with the
	// rows and come from _get_property_list.
	DB::add_property("GraphNode", PropertyInfo(Variant::STRING, "title"), "set_title", "get_title");
	DB::add_property("GraphNode", PropertyInfo(Variant::BOOL, "show_close"), "set_show_close_button", "is_close_button_visible");
	DB::add_property("GraphNode", PropertyInfo(Variant::BOOL, "resizeable"), "set_resizeable", "is_resizeable");

	DB::add_signal("GraphNode", MethodInfo("offset_changed"));
	DB::add_signal("GraphNode", MethodInfo("dragged", PropertyInfo(Variant::VECTOR2, "from"), PropertyInfo(Variant::VECTOR2, "to")));
	DB::add_signal("GraphNode", MethodInfo("raise_request"));
	DB::add_signal("GraphNode", MethodInfo("close_request"));
	DB::add_signal("GraphNode", MethodInfo("resize_request", PropertyInfo(Variant::VECTOR2, "new_minsize")));

	BIND_CONSTANT(OVERLAY_DISABLED);
	BIND_CONSTANT(OVERLAY_BREAKPOINT);
	BIND_CONSTANT(OVERLAY_POSITION);
}

GraphNode::GraphNode() {
	// Lets mouse events the node has not accepted go on to its parent, which can then act on the
	// same press.
	set_stop_mouse(false);
}
