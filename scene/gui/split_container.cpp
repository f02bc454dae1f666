/* The split layout, its minimum size, the separator drag and the grabber.
 * The layout gap is the larger of "separation" and the grabber's thickness
 * (none when the dragger is hidden and collapsed); the mouse grab zone, the
 * cursor test and the drawing use "separation" alone. Layout arithmetic is
 * integer: positions are truncated, halves divide integers. */
#include "scene/gui/split_container.h"

#include <cmath>

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "scene/resources/texture.h"

// Places two children around a separator and lets the user move it. Setters and drags only store a
// new state and queue a sort; _resort() then clamps split_offset, derives separator_pos from it
// and places the children. The hit test, the cursor and the grabber drawing all read the
// separator_pos left by the last layout, so a new offset affects them only once the sort has run.
// One set of code serves both directions by choosing x or y through the vertical flag.
static int _trunc(float p_value) {
	return real_to_int32_saturate(p_value);
}

// Counts only eligible children, so hiding the first one makes the next eligible child number 0.
// Returns null when there are too few; if index 0 gives null, index 1 does too.
Control *SplitContainer::_getch(int p_idx) const {
	int idx = 0;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = get_child(i)->cast_to<Control>();
		if (!c || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		if (idx == p_idx)
			return c;
		idx++;
	}
	return nullptr;
}

int SplitContainer::_sep_layout() const {
	if (dragger_visibility == DRAGGER_HIDDEN_COLLAPSED)
		return 0;
	const int sep = get_constant("separation");
	Ref<Texture> g = get_icon("grabber");
	const int thickness = g.is_null() ? 0 : (vertical ? g->get_height() : g->get_width());
	return MAX(sep, thickness);
}

Size2 SplitContainer::get_minimum_size() const {
	const int sep = _sep_layout();
	int along = 0, across = 0;
	for (int i = 0; i < 2; i++) {
		Control *c = _getch(i);
		if (!c)
			break;
		// The gap counts only when a second child exists. Side by side, 30x20 and 40x50 with a gap
		// of 10 need 80x50.
		if (i == 1)
			along += sep;
		const Size2 m = c->get_combined_minimum_size();
		const float m_along = vertical ? m.y : m.x;
		const float m_across = vertical ? m.x : m.y;
		along = _trunc(m_along + float(along));
		across = _trunc(MAX(m_across, float(across)));
	}
	return vertical ? Size2(float(across), float(along)) : Size2(float(along), float(across));
}

// The comments below use one case: size 200, gap 10 and minimums 30 and 40, so minimum is 70 and
// available is 200 - 10 - 70 = 120.
void SplitContainer::_resort() {
	Control *first = _getch(0);
	Control *second = _getch(1);
	if (!first)
		return;
	const Size2 size = get_size();
	if (!second) {
		fit_child_in_rect(first, Rect2(Point2(), size));
		return;
	}
	const bool first_expand = ((vertical ? first->get_v_size_flags() : first->get_h_size_flags()) & SIZE_EXPAND) != 0;
	const bool second_expand = ((vertical ? second->get_v_size_flags() : second->get_h_size_flags()) & SIZE_EXPAND) != 0;
	// The mode fixes where offset 0 lies: the middle of the spare room, the far end or the near
	// end. BEGIN also covers the case where neither child expands.
	enum { BEGIN,
		FIRST,
		BOTH } mode = first_expand ? (second_expand ? BOTH : FIRST) : BEGIN;

	const int sep = _sep_layout();
	const float size_along = vertical ? size.y : size.x;
	const Size2 first_ms = first->get_combined_minimum_size();
	const Size2 second_ms = second->get_combined_minimum_size();
	const float first_min = vertical ? first_ms.y : first_ms.x;
	const float second_min = vertical ? second_ms.y : second_ms.x;
	const int total = _trunc(size_along) - sep;
	const int minimum = _trunc(first_min + second_min);
	// When the container is smaller than both minimums this is 0, so every clamp range below
	// shrinks to 0 and the stored offset becomes 0.
	const int available = MAX(total - minimum, 0);

	// Collapsed uses the position that offset 0 would give and leaves split_offset alone, so the
	// earlier split can return when it is opened again.
	if (collapsed) {
		switch (mode) {
			case BOTH: separator_pos = _trunc(float(available / 2) + first_min); break;
			case FIRST: separator_pos = _trunc(size_along - second_min - float(sep)); break;
			case BEGIN: separator_pos = _trunc(first_min); break;
		}
	} else {
		switch (mode) {
			case BOTH: {
				const int half = available / 2;
				// Offsets run from -60 to 60 and put the separator between 30 and 150, with 90 at
				// offset 0. At 150 the second child starts at 160 and keeps its 40.
				split_offset = CLAMP(split_offset, -half, half);
				separator_pos = _trunc(float(half + split_offset) + first_min);
			} break;
			case FIRST:
				// The base is the far end, 200 - 40 - 10 = 150, so offsets are zero or negative;
				// -120 brings the separator to 30.
				split_offset = CLAMP(split_offset, -available, 0);
				separator_pos = _trunc(size_along - second_min + float(split_offset - sep));
				break;
			case BEGIN:
				// The base is the first minimum, 30, so offsets are zero or positive, up to 120
				// for position 150.
				split_offset = CLAMP(split_offset, 0, available);
				separator_pos = _trunc(first_min + float(split_offset));
				break;
		}
	}

	// The second child takes all that remains after the gap, so pixels lost to truncation go to
	// it.
	const float s = float(separator_pos + sep);
	if (vertical) {
		fit_child_in_rect(first, Rect2(0, 0, size.x, float(separator_pos)));
		fit_child_in_rect(second, Rect2(0, s, size.x, size.y - s));
	} else {
		fit_child_in_rect(first, Rect2(0, 0, float(separator_pos), size.y));
		fit_child_in_rect(second, Rect2(s, 0, size.x - s, size.y));
	}
	update();
}

void SplitContainer::_input_event(const InputEvent &p_event) {
	if (collapsed || !_getch(0) || !_getch(1) || dragger_visibility != DRAGGER_VISIBLE)
		return;
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		const InputEventMouseButton &b = p_event.mouse_button;
		if (b.button_index != BUTTON_LEFT)
			return;
		if (b.pressed) {
			const int sep = get_constant("separation");
			const int c = vertical ? b.y : b.x;
			// Both edges are excluded: with the separator at 90 and a separation of 10, presses at
			// 91 to 99 start a drag.
			if (c > separator_pos && c < separator_pos + sep) {
				dragging = true;
				drag_from = c;
				drag_start_offset = split_offset;
			}
		} else {
			dragging = false;
		}
		return;
	}
	if (p_event.type == InputEvent::MOUSE_MOTION && dragging) {
		const int c = vertical ? p_event.mouse_motion.y : p_event.mouse_motion.x;
		// Measured from the press rather than from the previous motion, so clamping by a layout in
		// between does not shift the result. Pressed at 95 with offset 5, a pointer at 115 asks
		// for 25.
		split_offset = drag_start_offset + (c - drag_from);
		queue_sort();
		emit_signal("dragged", split_offset);
	}
}

Control::CursorShape SplitContainer::get_cursor_shape(const Point2 &p_pos) const {
	if (collapsed)
		return Control::get_cursor_shape(p_pos);
	const CursorShape resize = vertical ? CURSOR_VSIZE : CURSOR_HSIZE;
	// While dragging, the resize cursor stays even when the pointer has left the gap, as it does
	// once the separator reaches a limit.
	if (dragging)
		return resize;
	const float c = vertical ? p_pos.y : p_pos.x;
	const int sep = get_constant("separation");
	if (c > float(separator_pos) && c < float(separator_pos + sep))
		return resize;
	return Control::get_cursor_shape(p_pos);
}

void SplitContainer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_SORT_CHILDREN: _resort(); break;
		case NOTIFICATION_MOUSE_ENTER:
			mouse_inside = true;
			// Redrawn on enter and exit because, with autohide set, the grabber is drawn only
			// while the mouse is inside.
			update();
			break;
		case NOTIFICATION_MOUSE_EXIT:
			mouse_inside = false;
			update();
			break;
		case NOTIFICATION_DRAW: {
			if (!_getch(0) || !_getch(1) || collapsed)
				return;
			if (!mouse_inside && get_constant("autohide"))
				return;
			if (dragger_visibility != DRAGGER_VISIBLE)
				return;
			Ref<Texture> tex = get_icon("grabber");
			if (tex.is_null() || tex->get_width() == 0 || tex->get_height() == 0)
				return;
			const int sep = get_constant("separation");
			const Size2 size = get_size();
			Point2 pos;
			// Centred in the separation along the split and in the whole container across it:
			// separation 12 and a grabber 8 thick start it 2 past separator_pos.
			if (vertical)
				pos = Point2(float(_trunc(0.5f * (size.x - tex->get_width()))), float(separator_pos + (sep - tex->get_height()) / 2));
			else
				pos = Point2(float(separator_pos + (sep - tex->get_width()) / 2), float(_trunc(0.5f * (size.y - tex->get_height()))));
			draw_texture(tex, pos, Color(1, 1, 1, 1));
		} break;
	}
}

// The offset is stored as given; its valid range depends on sizes and expand flags, so the clamp
// waits for _resort().
void SplitContainer::set_split_offset(int p_offset) {
	if (split_offset == p_offset)
		return;
	split_offset = p_offset;
	queue_sort();
}

void SplitContainer::set_collapsed(bool p_collapsed) {
	if (collapsed == p_collapsed)
		return;
	collapsed = p_collapsed;
	queue_sort();
}

void SplitContainer::set_dragger_visibility(int p_visibility) {
	// Must precede the cast, since the value arrives as a plain int and may be out of range.
	ERR_FAIL_INDEX(p_visibility, 3); // the three DraggerVisibility values
	dragger_visibility = DraggerVisibility(p_visibility);
	// The gap may change between zero and its full width, which moves the children; the redraw
	// shows or removes the grabber.
	queue_sort();
	update();
}

SplitContainer::SplitContainer(bool p_vertical)
    : vertical(p_vertical) {}

void SplitContainer::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_input_event", &SplitContainer::_input_event);
	DB::bind_method("set_split_offset", &SplitContainer::set_split_offset);
	DB::bind_method("get_split_offset", &SplitContainer::get_split_offset);
	DB::bind_method("set_collapsed", &SplitContainer::set_collapsed);
	DB::bind_method("is_collapsed", &SplitContainer::is_collapsed);
	DB::bind_method("set_dragger_visibility", &SplitContainer::set_dragger_visibility);
	DB::bind_method("get_dragger_visibility", &SplitContainer::get_dragger_visibility);
	DB::add_signal("SplitContainer", MethodInfo("dragged", PropertyInfo(Variant::INT, "offset")));
	DB::add_property("SplitContainer", PropertyInfo(Variant::INT, "split/offset"), "set_split_offset", "get_split_offset");
	DB::add_property("SplitContainer", PropertyInfo(Variant::BOOL, "split/collapsed"), "set_collapsed", "is_collapsed");
	// The hint names stand for 0, 1 and 2 by position, so they must keep the order of the
	// DraggerVisibility values.
	DB::add_property("SplitContainer", PropertyInfo(Variant::INT, "split/dragger_visibility", PROPERTY_HINT_ENUM, "Visible,Hidden,Hidden & Collapsed"), "set_dragger_visibility", "get_dragger_visibility");
	BIND_CONSTANT(DRAGGER_VISIBLE);
	BIND_CONSTANT(DRAGGER_HIDDEN);
	BIND_CONSTANT(DRAGGER_HIDDEN_COLLAPSED);
}
