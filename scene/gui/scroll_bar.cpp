/* Scroll bar geometry, input, drawing and the drag slave. The geometry is
 * read afresh from the theme for each query and never from the hilite or
 * focus variants; the click and hover tests measure the track from the end
 * of the decrement arrow. A track too short to move the grabber (area size
 * 0 or less) leaves the value where it is instead of dividing by it. */
#include "scene/gui/scroll_bar.h"

#include <cmath>

#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/resources/style_box.h"
#include "scene/scene_string_names.h"

// Read in the constructor alone, so changing it affects bars created afterwards and leaves
// existing ones as they are.
bool ScrollBar::focus_by_default = false;

// A coast that starts at 500 units per second lasts about half a second and covers roughly 125
// units, unless it reaches an end of the range first.
static const float COAST_DECELERATION = 1000; // value units per second per second
static const float SPEED_SAMPLE_GAP = 0.1f; // seconds without motion before each step samples

// Length of an arrow icon along the bar's axis. A theme without the icon gives 0, so the track
// simply starts or ends at the control's edge.
float ScrollBar::_extent(const StringName &p_icon) const {
	Ref<Texture> tex = get_icon(p_icon);
	if (tex.is_null())
		return 0;
	return orientation == VERTICAL ? tex->get_height() : tex->get_width();
}

float ScrollBar::get_grabber_min_size() const {
	Ref<StyleBox> grabber = get_stylebox("grabber");
	if (grabber.is_null())
		return 0;
	return _axis(grabber->get_minimum_size() + grabber->get_center_size());
}

// The distance the grabber can travel, not the visible track length: the grabber's minimum size is
// taken off too. A bar 300 long with 16-pixel arrows, 8 of background margins and a 10-pixel
// grabber leaves 250. The result goes negative when the control is shorter than its parts, so
// callers that divide by it must check first.
float ScrollBar::get_area_size() const {
	Ref<StyleBox> bg = get_stylebox("scroll");
	const float bg_min = bg.is_valid() ? _axis(bg->get_minimum_size()) : 0;
	return _axis(get_size()) - bg_min - _extent("increment") - _extent("decrement") - get_grabber_min_size();
}

// The page's share of the travel area on top of the minimum size. With a range of 100, a page of
// 25, an area of 200 and a minimum of 10 the grabber is 60 long; at a unit value of 0.75 its
// offset is 150, so it ends at 210, exactly area plus minimum. An empty range gives 0 instead of a
// division by zero.
float ScrollBar::get_grabber_size() const {
	const float range = float(get_max() - get_min());
	if (range <= 0)
		return 0;
	const float page = get_page() > 0 ? float(get_page()) : 0;
	return page / range * get_area_size() + get_grabber_min_size();
}

float ScrollBar::get_grabber_offset() const {
	return get_area_size() * float(get_unit_value());
}

float ScrollBar::get_area_offset() const {
	Ref<StyleBox> bg = get_stylebox("scroll");
	const float margin = bg.is_valid() ? bg->get_margin(orientation == VERTICAL ? MARGIN_TOP : MARGIN_LEFT) : 0;
	return margin + _extent("decrement");
}

// Maps a point to a fraction of the travel area: with an area of 200 starting at 20, position 120
// gives 0.5. The result isn't clamped, so points before the area come out negative.
double ScrollBar::get_click_pos(const Point2 &p_pos) const {
	const float area = get_area_size();
	if (area == 0)
		return 0;
	return (_axis(p_pos) - get_area_offset()) / area;
}

// Along the axis the parts add up to the length at which the travel area is exactly 0: both arrows
// and the smallest grabber fit, but the grabber has no room to move.
Size2 ScrollBar::get_minimum_size() const {
	Ref<Texture> incr = get_icon("increment");
	Ref<Texture> decr = get_icon("decrement");
	Ref<StyleBox> bg = get_stylebox("scroll");
	const Size2 incr_size = incr.is_valid() ? incr->get_size() : Size2();
	const Size2 decr_size = decr.is_valid() ? decr->get_size() : Size2();
	const Size2 bg_min = bg.is_valid() ? bg->get_minimum_size() : Size2();
	const Size2 bg_full = bg.is_valid() ? bg_min + bg->get_center_size() : Size2();
	const float grab = get_grabber_min_size();
	if (orientation == VERTICAL)
		return Size2(MAX(incr_size.x, bg_full.x), incr_size.y + decr_size.y + bg_min.y + grab);
	return Size2(incr_size.x + decr_size.x + bg_min.x + grab, MAX(incr_size.y, bg_full.y));
}

void ScrollBar::_input_event(const InputEvent &p_event) {
	const bool vertical = orientation == VERTICAL;
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		accept_event();
		const InputEventMouseButton &b = p_event.mouse_button;
		if (b.button_index == BUTTON_WHEEL_DOWN && b.pressed) {
			set_val(get_val() + get_page() * 0.25);
			accept_event();
		}
		if (b.button_index == BUTTON_WHEEL_UP && b.pressed) {
			set_val(get_val() - get_page() * 0.25);
			accept_event();
		}
		// Wheel events end here as well, after changing the value by a quarter page.
		if (b.button_index != BUTTON_LEFT)
			return;
		// A left release ends a grab wherever the pointer is, and does no harm if none was active.
		if (!b.pressed) {
			grab_active = false;
			update();
			return;
		}
		const float c = vertical ? b.y : b.x;
		const float decr = _extent("decrement");
		const float incr = _extent("increment");
		const float total = _axis(get_size());
		if (c < decr) {
			set_val(get_val() - _step_amount());
			return;
		}
		if (c > total - incr) {
			set_val(get_val() + _step_amount());
			return;
		}
		// Three zones follow from the grabber's place on the track. With an offset of 100 and a
		// size of 60, a press at 99 pages back, 100 to 159 starts a grab, and 160 pages forward.
		const float t = c - decr;
		const float g = get_area_size() * float(get_unit_value());
		if (t < g) {
			set_val(get_val() - get_page());
		} else if (t - g < get_grabber_size()) {
			grab_active = true;
			// The press position and the ratio at that moment stay fixed for the whole grab. Each
			// motion computes the value from them rather than from the last value, so rounding or
			// clamping on the way can't build up into drift. With an area of 200 and a starting
			// ratio of 0.25, moving 50 pixels gives 0.5.
			grab_track_pos = t;
			grab_ratio = float(get_unit_value());
			update();
		} else {
			set_val(get_val() + get_page());
		}
		return;
	}
	if (p_event.type == InputEvent::MOUSE_MOTION) {
		accept_event();
		const float c = vertical ? p_event.mouse_motion.y : p_event.mouse_motion.x;
		const float decr = _extent("decrement");
		// During a grab the hover state is left alone, so the pointer may stray over an arrow
		// without lighting it.
		if (grab_active) {
			const float area = get_area_size();
			if (area > 0)
				set_unit_value(grab_ratio + (c - decr - grab_track_pos) / area);
			return;
		}
		HighlightStatus now = HIGHLIGHT_TRACK;
		if (c < decr)
			now = HIGHLIGHT_DECREMENT;
		else if (c > _axis(get_size()) - _extent("increment"))
			now = HIGHLIGHT_INCREMENT;
		// Motion events come in quick succession; redrawing only when the zone changes keeps plain
		// hovering cheap.
		if (now != highlight) {
			highlight = now;
			update();
		}
		return;
	}
	if (p_event.type == InputEvent::KEY && p_event.key.pressed) {
		switch (p_event.key.scancode) {
			case KEY_HOME: set_val(get_min()); break;
			case KEY_END: set_val(get_max()); break;
			// Arrow keys act only along the bar's own axis; the other pair leaves the value
			// untouched.
			case KEY_LEFT:
				if (!vertical)
					set_val(get_val() - _step_amount());
				break;
			case KEY_UP:
				if (vertical)
					set_val(get_val() - _step_amount());
				break;
			case KEY_RIGHT:
				if (!vertical)
					set_val(get_val() + _step_amount());
				break;
			case KEY_DOWN:
				if (vertical)
					set_val(get_val() + _step_amount());
				break;
			default: break;
		}
	}
}

void ScrollBar::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_DRAW: {
			Ref<Texture> decr = get_icon(highlight == HIGHLIGHT_DECREMENT ? "decrement_hilite" : "decrement");
			Ref<Texture> incr = get_icon(highlight == HIGHLIGHT_INCREMENT ? "increment_hilite" : "increment");
			Ref<StyleBox> bg = get_stylebox(has_focus() ? "scroll_focus" : "scroll");
			// Hovering anywhere between the arrows lights the grabber, not just hovering over the
			// grabber itself.
			Ref<StyleBox> grabber = get_stylebox(grab_active || highlight == HIGHLIGHT_TRACK ? "grabber_hilite" : "grabber");
			const Size2 size = get_size();
			const Size2 decr_size = decr.is_valid() ? decr->get_size() : Size2();
			const Size2 incr_size = incr.is_valid() ? incr->get_size() : Size2();
			if (decr.is_valid())
				draw_texture(decr, Point2());
			Rect2 area;
			if (orientation == VERTICAL)
				area = Rect2(0, decr_size.y, size.x, size.y - (incr_size.y + decr_size.y));
			else
				area = Rect2(decr_size.x, 0, size.x - (incr_size.x + decr_size.x), size.y);
			if (bg.is_valid())
				draw_style_box(bg, area);
			if (incr.is_valid())
				draw_texture(incr, orientation == VERTICAL ? Point2(0, decr_size.y + area.size.y) : Point2(decr_size.x + area.size.x, 0));
			const float ofs = get_area_size() * float(get_unit_value());
			Rect2 grab;
			if (orientation == VERTICAL)
				grab = Rect2(0, ofs + decr_size.y + (bg.is_valid() ? bg->get_margin(MARGIN_TOP) : 0), size.x, get_grabber_size());
			else
				grab = Rect2(ofs + decr_size.x + (bg.is_valid() ? bg->get_margin(MARGIN_LEFT) : 0), 0, get_grabber_size(), size.y);
			if (grabber.is_valid())
				draw_style_box(grabber, grab);
		} break;
		// Clears the hover state only. An active grab survives the pointer leaving the control and
		// ends with the button release.
		case NOTIFICATION_MOUSE_EXIT:
			highlight = HIGHLIGHT_NONE;
			update();
			break;
		case NOTIFICATION_ENTER_TREE:
			_connect_drag_slave();
			break;
		case NOTIFICATION_EXIT_TREE:
			_disconnect_drag_slave();
			break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (!drag_slave_touching)
				break;
			const float delta = get_fixed_process_delta_time();
			// While the finger is down, speed is sampled on the step right after a motion, then
			// held for the length of the gap. Once the finger has rested longer than that, each
			// step samples again, finds no new movement and brings the speed to 0, so a release
			// after a pause doesn't coast.
			if (!drag_slave_decelerating) {
				// A step of no time keeps the last speed instead of dividing by it.
				if ((time_since_motion == 0 || time_since_motion > SPEED_SAMPLE_GAP) && delta > 0) {
					drag_slave_speed = (drag_slave_accum - last_drag_slave_accum) / delta;
					last_drag_slave_accum = drag_slave_accum;
				}
				time_since_motion += delta;
				break;
			}
			const bool vertical = orientation == VERTICAL;
			const float value = float(get_val());
			// The speed has both axes, but only the component along the bar is used below.
			Vector2 pos = (vertical ? Vector2(0, value) : Vector2(value, 0)) + drag_slave_speed * delta;
			float along = vertical ? pos.y : pos.x;
			bool stop = false;
			// The highest value still showing a full page: with a maximum of 100 and a page of 25,
			// coasting ends at 75.
			const float top = float(get_max() - get_page());
			if (along < 0) {
				along = 0;
				stop = true;
			} else if (along > top) {
				along = top;
				stop = true;
			}
			set_val(along);
			// A reference, so the slowed speed is stored for the next step. The sign is split off
			// so that both directions slow towards 0, and a magnitude that falls below 0 ends the
			// coast instead of reversing it.
			float &speed = vertical ? drag_slave_speed.y : drag_slave_speed.x;
			const float sign = speed < 0 ? -1 : 1;
			const float magnitude = std::fabs(speed) - COAST_DECELERATION * delta;
			if (magnitude < 0)
				stop = true;
			speed = sign * magnitude;
			if (stop)
				_drag_slave_stop();
		} break;
	}
}

// Ends both phases, touch and coast, and turns the per-step processing off. It runs when a coast
// ends, when a release has no speed, and when a new press interrupts a drag or coast.
void ScrollBar::_drag_slave_stop() {
	set_fixed_process(false);
	drag_slave_touching = false;
	drag_slave_decelerating = false;
}

// The slave is held by instance ID, not by pointer, so one that has been freed is looked up as
// null rather than dereferenced.
Control *ScrollBar::_drag_slave() const {
	if (!drag_slave_id)
		return nullptr;
	Object *obj = ObjectDB::get_instance(drag_slave_id);
	return obj ? obj->cast_to<Control>() : nullptr;
}

// Needs the bar to be inside the tree, since the path is resolved from it. The ID is cleared
// first, so a path that leads nowhere or to something other than a Control leaves the bar without
// a slave.
void ScrollBar::_connect_drag_slave() {
	drag_slave_id = 0;
	if (!has_node(drag_slave_path))
		return;
	Control *slave = get_node(drag_slave_path)->cast_to<Control>();
	if (!slave)
		return;
	drag_slave_id = slave->get_instance_ID();
	slave->connect("input_event", this, "_drag_slave_input");
	slave->connect("exit_tree", this, "_drag_slave_exit", Vector<Variant>(), CONNECT_ONESHOT);
}

void ScrollBar::_disconnect_drag_slave() {
	Control *slave = _drag_slave();
	if (slave) {
		if (slave->is_connected("input_event", this, "_drag_slave_input"))
			slave->disconnect("input_event", this, "_drag_slave_input");
		if (slave->is_connected("exit_tree", this, "_drag_slave_exit"))
			slave->disconnect("exit_tree", this, "_drag_slave_exit");
	}
	drag_slave_id = 0;
}

// Runs when the slave leaves the tree before the bar does. Its exit connection is one-shot and
// goes away by itself, leaving just the input connection to drop. The path is kept, so entering
// the tree or setting the path again can link anew.
void ScrollBar::_drag_slave_exit() {
	Control *slave = _drag_slave();
	if (slave && slave->is_connected("input_event", this, "_drag_slave_input"))
		slave->disconnect("input_event", this, "_drag_slave_input");
	drag_slave_id = 0;
}

void ScrollBar::set_drag_slave(const NodePath &p_path) {
	// The old slave must be released first: connecting resets the stored ID, and without it the
	// old connections could no longer be found. Outside the tree only the path is stored, and
	// entering the tree makes the connection.
	if (is_inside_tree())
		_disconnect_drag_slave();
	drag_slave_path = p_path;
	if (is_inside_tree())
		_connect_drag_slave();
}

void ScrollBar::_drag_slave_input(const InputEvent &p_event) {
	const bool vertical = orientation == VERTICAL;
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		const InputEventMouseButton &b = p_event.mouse_button;
		if (b.button_index != BUTTON_LEFT)
			return;
		if (b.pressed) {
			// The touching flag stays set while coasting, so this also catches a press that stops
			// a moving coast.
			if (drag_slave_touching)
				_drag_slave_stop();
			drag_slave_speed = Vector2();
			drag_slave_accum = Vector2();
			last_drag_slave_accum = Vector2();
			const float value = float(get_val());
			drag_slave_origin = vertical ? Vector2(0, value) : Vector2(value, 0);
			// Dragging the slave's content scrolls only where the platform reports a touchscreen;
			// elsewhere the flag stays false and motion is ignored.
			drag_slave_touching = OS::get_singleton()->has_touchscreen_ui_hint();
			drag_slave_decelerating = false;
			time_since_motion = 0;
			if (drag_slave_touching) {
				set_fixed_process(true);
				time_since_motion = 0;
			}
		} else if (drag_slave_touching) {
			// Speed on either axis starts a coast. If it was purely sideways, the first step finds
			// nothing along the bar and stops.
			if (drag_slave_speed == Vector2())
				_drag_slave_stop();
			else
				drag_slave_decelerating = true;
		}
		return;
	}
	if (p_event.type == InputEvent::MOUSE_MOTION && drag_slave_touching && !drag_slave_decelerating) {
		// Subtracted so that the content follows the finger: moving up 10 pixels gives a relative
		// y of -10 and raises a vertical bar's value by 10 from where the drag began.
		drag_slave_accum -= Vector2(p_event.mouse_motion.relative_x, p_event.mouse_motion.relative_y);
		const Vector2 p = drag_slave_origin + drag_slave_accum;
		set_val(vertical ? p.y : p.x);
		time_since_motion = 0;
	}
}

ScrollBar::ScrollBar(Orientation p_orientation)
    : orientation(p_orientation) {
	if (focus_by_default)
		set_focus_mode(FOCUS_ALL);
}

ScrollBar::~ScrollBar() {}

// The input and slave handlers are bound because signals reach them by name; a connection to an
// unbound name could not call them.
void ScrollBar::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_input_event", &ScrollBar::_input_event);
	DB::bind_method("set_custom_step", &ScrollBar::set_custom_step);
	DB::bind_method("get_custom_step", &ScrollBar::get_custom_step);
	DB::bind_method("_drag_slave_input", &ScrollBar::_drag_slave_input);
	DB::bind_method("_drag_slave_exit", &ScrollBar::_drag_slave_exit);
	DB::add_property("ScrollBar", PropertyInfo(Variant::REAL, "custom_step", PROPERTY_HINT_RANGE, "-1,4096"), "set_custom_step", "get_custom_step");
}
