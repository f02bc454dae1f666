/* Scroll container layout, bars, wheel and touch drag. The bars' visibility
 * is decided at draw time from the previous layout's content size; a bar
 * shown or hidden re-queues the sort through the container base, so the two
 * settle within a frame or two. Hidden content children are measured and
 * placed like visible ones. */
#include "scene/gui/scroll_container.h"

#include <cmath>

#include "core/math/real_to_int.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "servers/visual_server.h"

static const float COAST_DECELERATION = 1000; // scroll units per second per second
static const float SPEED_SAMPLE_GAP = 0.1f;
static const double WHEEL_PAGE_FRACTION = 0.125;

Control *ScrollContainer::_content(Node *p_child) const {
	Control *c = p_child->cast_to<Control>();
	if (!c || c->is_set_as_toplevel() || c == h_scroll || c == v_scroll)
		return nullptr;
	return c;
}

void ScrollContainer::_scroll_moved(float p_value) {
	(void)p_value;
	scroll_pos = Point2(float(h_scroll->get_val()), float(v_scroll->get_val()));
	queue_sort();
	update();
}

void ScrollContainer::_cancel_drag() {
	set_fixed_process(false);
	touch_decelerating = false;
	touch_dragging = false;
	drag_speed = Vector2();
	drag_accum = Vector2();
	last_drag_accum = Vector2();
	drag_origin = Vector2();
}

void ScrollContainer::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		const InputEventMouseButton &b = p_event.mouse_button;
		if (b.button_index == BUTTON_WHEEL_UP && b.pressed && v_scroll->is_visible())
			v_scroll->set_val(v_scroll->get_val() - v_scroll->get_page() * WHEEL_PAGE_FRACTION);
		if (b.button_index == BUTTON_WHEEL_DOWN && b.pressed && v_scroll->is_visible())
			v_scroll->set_val(v_scroll->get_val() + v_scroll->get_page() * WHEEL_PAGE_FRACTION);
		if (!OS::get_singleton()->has_touchscreen_ui_hint() || b.button_index != BUTTON_LEFT)
			return;
		if (b.pressed) {
			if (touch_dragging) {
				set_fixed_process(false);
				touch_decelerating = false;
				touch_dragging = false;
				drag_origin = Vector2();
			}
			drag_speed = Vector2();
			drag_accum = Vector2();
			last_drag_accum = Vector2();
			drag_origin = Vector2(float(h_scroll->get_val()), float(v_scroll->get_val()));
			touch_dragging = OS::get_singleton()->has_touchscreen_ui_hint();
			touch_decelerating = false;
			time_since_motion = 0;
			if (touch_dragging)
				set_fixed_process(true);
		} else if (touch_dragging) {
			if (drag_speed == Vector2()) {
				touch_decelerating = false;
				touch_dragging = false;
				set_fixed_process(false);
			} else {
				touch_decelerating = true;
			}
		}
		return;
	}
	if (p_event.type == InputEvent::MOUSE_MOTION && touch_dragging && !touch_decelerating) {
		drag_accum -= Vector2(p_event.mouse_motion.relative_x, p_event.mouse_motion.relative_y);
		const Vector2 target = drag_origin + drag_accum;
		if (h_scroll_enabled)
			h_scroll->set_val(target.x);
		else
			drag_accum.x = 0;
		if (v_scroll_enabled)
			v_scroll->set_val(target.y);
		else
			drag_accum.y = 0;
		time_since_motion = 0;
	}
}

void ScrollContainer::_touch_step() {
	if (!touch_dragging)
		return;
	const float delta = get_fixed_process_delta_time();
	if (!touch_decelerating) {
		// A step of no time keeps the last speed instead of dividing by it.
		if ((time_since_motion == 0 || time_since_motion > SPEED_SAMPLE_GAP) && delta > 0) {
			drag_speed = (drag_accum - last_drag_accum) / delta;
			last_drag_accum = drag_accum;
		}
		time_since_motion += delta;
		return;
	}
	Vector2 pos = Vector2(float(h_scroll->get_val()), float(v_scroll->get_val())) + drag_speed * delta;
	bool stop_x = false, stop_y = false;
	const float h_top = float(h_scroll->get_max() - h_scroll->get_page());
	const float v_top = float(v_scroll->get_max() - v_scroll->get_page());
	if (pos.x < 0) {
		pos.x = 0;
		stop_x = true;
	}
	if (pos.x > h_top) {
		pos.x = h_top;
		stop_x = true;
	}
	if (pos.y < 0) {
		pos.y = 0;
		stop_y = true;
	}
	if (pos.y > v_top) {
		pos.y = v_top;
		stop_y = true;
	}
	if (h_scroll_enabled)
		h_scroll->set_val(pos.x);
	if (v_scroll_enabled)
		v_scroll->set_val(pos.y);
	for (int axis = 0; axis < 2; axis++) {
		float &speed = axis == 0 ? drag_speed.x : drag_speed.y;
		const float sign = speed < 0 ? -1 : 1;
		const float magnitude = std::fabs(speed) - COAST_DECELERATION * delta;
		if (magnitude < 0)
			(axis == 0 ? stop_x : stop_y) = true;
		speed = sign * magnitude;
	}
	if (stop_x && stop_y) {
		set_fixed_process(false);
		touch_dragging = false;
		touch_decelerating = false;
	}
}

void ScrollContainer::_update_scrollbar_pos() {
	scrollbar_pos_update_queued = false;
	const Size2 hmin = h_scroll->get_combined_minimum_size();
	const Size2 vmin = v_scroll->get_combined_minimum_size();
	v_scroll->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, vmin.width);
	v_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
	v_scroll->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, 0);
	v_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0);
	h_scroll->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_BEGIN, 0);
	h_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
	h_scroll->set_anchor_and_margin(MARGIN_TOP, ANCHOR_END, hmin.height);
	h_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0);
	h_scroll->raise();
	v_scroll->raise();
}

void ScrollContainer::update_scrollbars() {
	const Size2 size = get_size();
	const Size2 hmin = h_scroll->get_combined_minimum_size();
	const Size2 vmin = v_scroll->get_combined_minimum_size();
	const Size2 content = child_max_size;

	// Empty content fits a page of any size, also one a bar larger than the
	// container leaves below zero: a bar shown for it would grow the
	// container's minimum size, hide at the larger size and show again at
	// the smaller one, without end, in a container sized to its minimum.
	const float v_page = size.height - hmin.height;
	if (!v_scroll_enabled || content.height <= MAX(v_page, 0.0f)) {
		v_scroll->hide();
		scroll_pos.y = 0;
	} else {
		v_scroll->show();
		scroll_pos.y = float(v_scroll->get_val());
	}
	v_scroll->set_max(content.height);
	v_scroll->set_page(v_page);

	const float h_page = size.width - vmin.width;
	if (!h_scroll_enabled || content.width <= MAX(h_page, 0.0f)) {
		h_scroll->hide();
		scroll_pos.x = 0;
	} else {
		h_scroll->show();
		h_scroll->set_max(content.width);
		h_scroll->set_page(h_page);
		scroll_pos.x = float(h_scroll->get_val());
	}
}

void ScrollContainer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_THEME_CHANGED:
			// Once a flush however often asked, so that a tree of scroll
			// containers built in one frame queues one update each.
			MessageQueue::get_singleton()->push_update_call_once(this, "_update_scrollbar_pos", scrollbar_pos_update_queued);
			break;
		case NOTIFICATION_DRAW:
			update_scrollbars();
			VisualServer::get_singleton()->canvas_item_set_clip(get_canvas_item(), true);
			break;
		case NOTIFICATION_FIXED_PROCESS:
			_touch_step();
			break;
		case NOTIFICATION_SORT_CHILDREN: {
			child_max_size = Size2();
			Size2 size = get_size();
			if (h_scroll->is_visible())
				size.height -= h_scroll->get_minimum_size().height;
			if (v_scroll->is_visible())
				size.width -= v_scroll->get_minimum_size().width;
			for (int i = 0; i < get_child_count(); i++) {
				Control *c = _content(get_child(i));
				if (!c)
					continue;
				const Size2 m = c->get_combined_minimum_size();
				child_max_size.width = MAX(child_max_size.width, m.width);
				child_max_size.height = MAX(child_max_size.height, m.height);
				Rect2 r(-scroll_pos, m);
				if (!h_scroll_enabled && !h_scroll->is_visible()) {
					r.pos.x = 0;
					r.size.width = (c->get_h_size_flags() & SIZE_EXPAND) ? MAX(size.width, m.width) : m.width;
				}
				if (!v_scroll_enabled && !v_scroll->is_visible()) {
					r.pos.y = 0;
					r.size.height = (c->get_v_size_flags() & SIZE_EXPAND) ? MAX(size.height, m.height) : m.height;
				}
				fit_child_in_rect(c, r);
			}
			update();
		} break;
	}
}

Size2 ScrollContainer::get_minimum_size() const {
	Size2 min;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = _content(get_child(i));
		if (!c)
			continue;
		const Size2 m = c->get_combined_minimum_size();
		if (!h_scroll_enabled)
			min.width = MAX(min.width, m.width);
		if (!v_scroll_enabled)
			min.height = MAX(min.height, m.height);
	}
	if (h_scroll->is_visible())
		min.height += h_scroll->get_minimum_size().height;
	if (v_scroll->is_visible())
		min.width += v_scroll->get_minimum_size().width;
	return min;
}

void ScrollContainer::set_enable_h_scroll(bool p_enable) {
	h_scroll_enabled = p_enable;
	queue_sort();
}

void ScrollContainer::set_enable_v_scroll(bool p_enable) {
	v_scroll_enabled = p_enable;
	queue_sort();
}

void ScrollContainer::set_h_scroll(int p_pos) {
	h_scroll->set_val(p_pos);
	_cancel_drag();
}

int ScrollContainer::get_h_scroll() const {
	return real_to_int32_saturate(h_scroll->get_val());
}

void ScrollContainer::set_v_scroll(int p_pos) {
	v_scroll->set_val(p_pos);
	_cancel_drag();
}

int ScrollContainer::get_v_scroll() const {
	return real_to_int32_saturate(v_scroll->get_val());
}

ScrollContainer::ScrollContainer() {
	h_scroll = memnew(HScrollBar);
	h_scroll->set_v_size_flags(0);
	h_scroll->set_name("_h_scroll");
	add_child(h_scroll);
	v_scroll = memnew(VScrollBar);
	v_scroll->set_h_size_flags(0);
	v_scroll->set_name("_v_scroll");
	add_child(v_scroll);
	h_scroll->connect("value_changed", this, "_scroll_moved");
	v_scroll->connect("value_changed", this, "_scroll_moved");
}

void ScrollContainer::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_scroll_moved", &ScrollContainer::_scroll_moved);
	DB::bind_method("_input_event", &ScrollContainer::_input_event);
	DB::bind_method("set_enable_h_scroll", &ScrollContainer::set_enable_h_scroll);
	DB::bind_method("is_h_scroll_enabled", &ScrollContainer::is_h_scroll_enabled);
	DB::bind_method("set_enable_v_scroll", &ScrollContainer::set_enable_v_scroll);
	DB::bind_method("is_v_scroll_enabled", &ScrollContainer::is_v_scroll_enabled);
	DB::bind_method("_update_scrollbar_pos", &ScrollContainer::_update_scrollbar_pos);
	DB::bind_method("set_h_scroll", &ScrollContainer::set_h_scroll);
	DB::bind_method("get_h_scroll", &ScrollContainer::get_h_scroll);
	DB::bind_method("set_v_scroll", &ScrollContainer::set_v_scroll);
	DB::bind_method("get_v_scroll", &ScrollContainer::get_v_scroll);
	DB::add_property("ScrollContainer", PropertyInfo(Variant::BOOL, "scroll/horizontal"), "set_enable_h_scroll", "is_h_scroll_enabled");
	DB::add_property("ScrollContainer", PropertyInfo(Variant::BOOL, "scroll/vertical"), "set_enable_v_scroll", "is_v_scroll_enabled");
}
