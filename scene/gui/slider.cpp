/* Slider input and drawing. A press puts the grabber's centre under the
 * pointer; a drag moves the unit value by the pointer's travel over the free
 * track length, relative to the press. Positions are truncated to whole
 * pixels as the drawing computes them. */
#include "scene/gui/slider.h"

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

Slider::Slider(Orientation p_orientation)
    : orientation(p_orientation) {
	set_focus_mode(FOCUS_ALL);
}

Ref<Texture> Slider::_grabber() const {
	return get_icon((hovered || has_focus()) ? "grabber_hilite" : "grabber");
}

Size2 Slider::get_minimum_size() const {
	const Ref<StyleBox> style = get_stylebox("slider");
	const Size2 ms = style->get_minimum_size() + style->get_center_size();
	return Size2(float(int(ms.width)), float(int(ms.height)));
}

void Slider::set_ticks(int p_count) {
	ticks = p_count;
	update();
}

void Slider::set_ticks_on_borders(bool p_on) {
	ticks_on_borders = p_on;
	update();
}

void Slider::_input_event(const InputEvent &p_event) {
	const bool horizontal = orientation == HORIZONTAL;
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		const InputEventMouseButton &mb = p_event.mouse_button;
		if (mb.button_index == BUTTON_LEFT) {
			if (!mb.pressed) {
				drag_active = false;
				return;
			}
			const Size2 grabber = _grabber()->get_size();
			const Size2 size = get_size();
			drag_origin = horizontal ? mb.x : mb.y;
			// The free track may be empty: the value then stays, as a drag leaves it.
			const double track = horizontal ? size.width - grabber.width : size.height - grabber.height;
			if (track > 0) {
				if (horizontal)
					set_unit_value((drag_origin - grabber.width * 0.5) / track);
				else
					set_unit_value(1 + (grabber.height * 0.5 - drag_origin) / track);
			}
			drag_active = true;
			drag_origin_unit = float(get_unit_value());
			return;
		}
		if (mb.pressed) {
			if (mb.button_index == BUTTON_WHEEL_UP)
				set_val(get_val() + get_step());
			else if (mb.button_index == BUTTON_WHEEL_DOWN)
				set_val(get_val() - get_step());
		}
		return;
	}
	if (p_event.type == InputEvent::MOUSE_MOTION) {
		if (!drag_active)
			return;
		const Size2 grabber = get_icon("grabber")->get_size();
		const int w = real_to_int32_saturate(get_size().width);
		const int h = real_to_int32_saturate(get_size().height);
		double motion, track;
		if (horizontal) {
			motion = double(p_event.mouse_motion.x) - drag_origin;
			track = w - grabber.width;
		} else {
			motion = -(double(p_event.mouse_motion.y) - drag_origin);
			track = h - grabber.height;
		}
		if (track <= 0)
			return;
		set_unit_value(drag_origin_unit + motion / track);
		return;
	}
	const double delta = custom_step >= 0 ? custom_step : get_step();
	static const struct {
		const char *action;
		bool horizontal;
		int sign;
	} steps[] = { { "ui_left", true, -1 }, { "ui_right", true, 1 }, { "ui_up", false, 1 }, { "ui_down", false, -1 } };
	for (const auto &s : steps) {
		if (!p_event.is_action(s.action) || !p_event.is_pressed())
			continue;
		if (s.horizontal != horizontal)
			return;
		set_val(get_val() + s.sign * delta);
		accept_event();
		return;
	}
	if (p_event.type == InputEvent::KEY && p_event.key.pressed) {
		if (p_event.key.scancode == KEY_HOME) {
			set_val(get_min());
			accept_event();
		} else if (p_event.key.scancode == KEY_END) {
			set_val(get_max());
			accept_event();
		}
	}
}

void Slider::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_MOUSE_ENTER:
			hovered = true;
			update();
			break;
		case NOTIFICATION_MOUSE_EXIT:
			hovered = false;
			update();
			break;
		case NOTIFICATION_DRAW: {
			const Ref<StyleBox> style = get_stylebox("slider");
			const Ref<Texture> grabber = _grabber();
			const Ref<Texture> tick = get_icon("tick");
			const int w = real_to_int32_saturate(get_size().width);
			const int h = real_to_int32_saturate(get_size().height);
			const double unit = get_unit_value();
			const bool horizontal = orientation == HORIZONTAL;
			if (horizontal)
				draw_style_box(style, Rect2(0, 0, float(w), style->get_minimum_size().height + style->get_center_size().height));
			else
				draw_style_box(style, Rect2(0, 0, style->get_minimum_size().width + style->get_center_size().width, float(h)));
			if (ticks > 1) {
				const int area = horizontal ? w - tick->get_width() : h - tick->get_height();
				for (int i = 0; i < ticks; i++) {
					if (!ticks_on_borders && (i == 0 || i == ticks - 1))
						continue;
					const int at = int(int64_t(i) * area / (ticks - 1));
					draw_texture(tick, horizontal ? Point2(float(at), 0) : Point2(0, float(at)));
				}
			}
			if (horizontal) {
				const double track = w - grabber->get_width();
				draw_texture(grabber, Point2(float(real_to_int32_saturate(unit * track)), float(real_to_int32_saturate((h / 2) - grabber->get_height() * 0.5))));
			} else {
				const double track = h - grabber->get_height();
				draw_texture(grabber, Point2(float(real_to_int32_saturate((w / 2) - grabber->get_width() * 0.5)), float(real_to_int32_saturate(h - unit * track - grabber->get_height()))));
			}
		} break;
	}
}

void Slider::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_input_event", &Slider::_input_event);
	DB::bind_method("set_ticks", &Slider::set_ticks);
	DB::bind_method("get_ticks", &Slider::get_ticks);
	DB::bind_method("get_ticks_on_borders", &Slider::get_ticks_on_borders);
	DB::bind_method("set_ticks_on_borders", &Slider::set_ticks_on_borders);
	DB::add_property("Slider", PropertyInfo(Variant::INT, "tick_count", PROPERTY_HINT_RANGE, "0,4096,1"), "set_ticks", "get_ticks");
	DB::add_property("Slider", PropertyInfo(Variant::BOOL, "ticks_on_borders"), "set_ticks_on_borders", "get_ticks_on_borders");
	DB::add_property("Slider", PropertyInfo(Variant::INT, "focus_mode", PROPERTY_HINT_ENUM, "None,Click,All"), "set_focus_mode", "get_focus_mode");
}
