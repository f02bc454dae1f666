/* SpinBox text, arrows, repeat and drag. The text is rewritten from the
 * value after every change, so whatever was typed is replaced at once by
 * the clamped number. */
#include "scene/gui/spin_box.h"

#include <cmath>

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "core/os/input.h"
#include "scene/resources/texture.h"

// Keeps a number and its text in step: typing, clicks, the wheel and drags all end in set_val(),
// and _value_changed() writes the resulting value back into the line edit. A left press steps once
// and arms the timer; then either the timeout repeats the step, or a motion of more than two
// pixels turns the press into a drag, which stops the repeat. The press leaves its position in
// drag_last_pos for that test, and the release ends both modes. Signals are connected by method
// name, so those names must stay bound in _bind_methods().
SpinBox::SpinBox() {
	line_edit = memnew(LineEdit);
	add_child(line_edit);
	line_edit->set_area_as_parent_rect(0);
	line_edit->connect("text_entered", this, "_text_entered", Vector<Variant>(), CONNECT_DEFERRED);
	line_edit->connect("focus_exit", this, "_line_edit_focus_exit", Vector<Variant>(), CONNECT_DEFERRED);
	line_edit->connect("input_event", this, "_line_edit_input");

	repeat_timer = memnew(Timer);
	repeat_timer->connect("timeout", this, "_range_click_timeout");
	add_child(repeat_timer);
}

// The argument is ignored and the value read back from the Range, so callers that only need the
// text rebuilt pass 0. With prefix $, value 5 and suffix each, the line reads "$ 5 each".
void SpinBox::_value_changed(double p_value) {
	(void)p_value;
	String text = String::num(get_val(), Math::step_decimals(get_step()));
	if (!prefix.empty())
		text = prefix + " " + text;
	if (!suffix.empty())
		text += " " + suffix;
	line_edit->set_text(text);
}

void SpinBox::_text_entered(const String &p_text) {
	String t = p_text;
	// The prefix has to go before the text is parsed as a number. It is optional, so a bare 12 is
	// accepted as well as "$ 12".
	if (!prefix.empty() && t.begins_with(prefix))
		t = t.substr(prefix.length(), t.length() - prefix.length());
	set_val(t.to_double());
	// Rewrites the line even when the entered number equals the current value, so the typed form
	// does not linger.
	_value_changed(0);
}

void SpinBox::_line_edit_focus_exit() {
	_text_entered(line_edit->get_text());
}

void SpinBox::_line_edit_input(const InputEvent &p_event) {
	(void)p_event;
}

void SpinBox::set_prefix(const String &p_prefix) {
	prefix = p_prefix;
	_value_changed(0);
}

void SpinBox::set_suffix(const String &p_suffix) {
	suffix = p_suffix;
	_value_changed(0);
}

void SpinBox::set_editable(bool p_editable) {
	line_edit->set_editable(p_editable);
}

bool SpinBox::is_editable() const {
	return line_edit->is_editable();
}

Size2 SpinBox::get_minimum_size() const {
	Size2 ms = line_edit->get_combined_minimum_size();
	ms.width += updown_width;
	return ms;
}

void SpinBox::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		const InputEventMouseButton &b = p_event.mouse_button;
		if (b.pressed) {
			// The second press of a double click returns before the step and before the timer is
			// armed.
			if (b.doubleclick)
				return;
			const bool up = _upper_half(b.y);
			switch (b.button_index) {
				case BUTTON_LEFT:
					set_val(get_val() + (up ? get_step() : -get_step()));
					// Each press goes back to the long one-shot delay, since an earlier hold may
					// have left the timer in its fast repeating mode.
					repeat_timer->set_wait_time(0.6f);
					repeat_timer->set_one_shot(true);
					repeat_timer->start();
					break;
				case BUTTON_RIGHT: set_val(up ? get_max() : get_min()); break;
				case BUTTON_WHEEL_UP: set_val(get_val() + get_step()); break;
				case BUTTON_WHEEL_DOWN: set_val(get_val() - get_step()); break;
				default: break;
			}
			if (b.button_index == BUTTON_LEFT)
				drag_last_pos = Vector2(b.x, b.y);
			return;
		}
		if (b.button_index == BUTTON_LEFT) {
			repeat_timer->stop();
			if (drag_active) {
				drag_active = false;
				if (Input::get_singleton())
					Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
				// The pointer returns to where the drag began, after the cursor has been made
				// visible again.
				warp_mouse(drag_restore_pos);
			}
		}
		return;
	}
	if (p_event.type != InputEvent::MOUSE_MOTION || !(p_event.mouse_motion.button_mask & 1))
		return;
	const Vector2 pos(p_event.mouse_motion.x, p_event.mouse_motion.y);
	if (drag_active) {
		const float d = drag_last_pos.y - pos.y;
		// Upward motion is positive, and its size is raised to 1.8 so fast moves count for more: 1
		// pixel gives 0.1 step, 10 pixels about 6.3 steps.
		const float amount = float((d > 0 ? 1 : d < 0 ? -1
		                                              : 0) *
		                             std::pow(std::fabs(double(d)), 1.8)) *
		        0.1f;
		drag_last_pos = pos;
		double v = drag_value + get_step() * amount;
		if (v < get_min())
			v = get_min();
		else if (v > get_max())
			v = get_max();
		// The running value is kept apart from get_val(), so fractions of a step add up over
		// several small motions. It is clamped first, so a drag past an end reverses without
		// delay.
		drag_value = float(v);
		set_val(drag_value);
	} else if (pos.distance_to(drag_last_pos) > 2) {
		if (Input::get_singleton())
			Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
		drag_active = true;
		drag_value = float(get_val());
		// Restarting from here keeps the distance spent on crossing the threshold out of the
		// value.
		drag_last_pos = pos;
		drag_restore_pos = pos;
	}
}

void SpinBox::_range_click_timeout() {
	const Input *input = Input::get_singleton();
	if (drag_active || !input || !input->is_mouse_button_pressed(BUTTON_LEFT)) {
		repeat_timer->stop();
		return;
	}
	// The half is read again at each timeout, so moving the held pointer across the middle
	// reverses the direction.
	const bool up = _upper_half(get_local_mouse_pos().y);
	set_val(get_val() + (up ? get_step() : -get_step()));
	// One-shot mode marks the first timeout: after 0.6 seconds the timer switches to repeating
	// every 0.075 seconds.
	if (repeat_timer->is_one_shot()) {
		repeat_timer->set_wait_time(0.075f);
		repeat_timer->set_one_shot(false);
		repeat_timer->start();
	}
}

void SpinBox::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: _value_changed(0); break;
		case NOTIFICATION_DRAW: {
			const Ref<Texture> updown = get_icon("updown");
			if (updown.is_null())
				break;
			const int w = updown->get_width();
			// The icon's width is first known here. Storing it makes get_minimum_size() include
			// it, and the margin is touched only when the width changes.
			if (w != updown_width) {
				line_edit->set_margin(MARGIN_RIGHT, w);
				updown_width = w;
			}
			const Size2 size = get_size();
			// The 64-bit subtraction cannot overflow even for a saturated size. Halving is
			// integral: height 25 with a 16 pixel icon gives y = 4.
			draw_texture(updown, Point2(float(int64_t(real_to_int32_saturate(size.width)) - w), float((int64_t(real_to_int32_saturate(size.height)) - updown->get_height()) / 2)));
		} break;
		default: break;
	}
}

void SpinBox::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_input_event", &SpinBox::_input_event);
	DB::bind_method("_text_entered", &SpinBox::_text_entered);
	DB::bind_method("set_suffix", &SpinBox::set_suffix);
	DB::bind_method("get_suffix", &SpinBox::get_suffix);
	DB::bind_method("set_prefix", &SpinBox::set_prefix);
	DB::bind_method("get_prefix", &SpinBox::get_prefix);
	DB::bind_method("set_editable", &SpinBox::set_editable);
	DB::bind_method("is_editable", &SpinBox::is_editable);
	DB::bind_method("_line_edit_focus_exit", &SpinBox::_line_edit_focus_exit);
	DB::bind_method("get_line_edit", &SpinBox::get_line_edit);
	DB::bind_method("_line_edit_input", &SpinBox::_line_edit_input);
	DB::bind_method("_range_click_timeout", &SpinBox::_range_click_timeout);
	DB::add_property("SpinBox", PropertyInfo(Variant::BOOL, "editable"), "set_editable", "is_editable");
	DB::add_property("SpinBox", PropertyInfo(Variant::STRING, "prefix"), "set_prefix", "get_prefix");
	DB::add_property("SpinBox", PropertyInfo(Variant::STRING, "suffix"), "set_suffix", "get_suffix");
}
