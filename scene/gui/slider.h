/* Slider: a Range edited by pressing on its track, dragging the grabber,
 * the wheel and the direction actions; HSlider and VSlider fix the axis
 * (a vertical slider has its maximum at the top). A press or drag on a
 * track no longer than the grabber leaves the value alone. */
#ifndef SLIDER_H
#define SLIDER_H

#include "scene/gui/range.h"

class Slider : public Range {
	OBJ_TYPE(Slider, Range);

	int drag_origin = 0;
	float drag_origin_unit = 0;
	bool drag_active = false;
	int ticks = 0;
	bool hovered = false;
	Orientation orientation;
	float custom_step = -1;
	bool ticks_on_borders = false;

	Ref<Texture> _grabber() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);

	void set_ticks(int p_count);
	int get_ticks() const { return ticks; }
	void set_ticks_on_borders(bool p_on);
	bool get_ticks_on_borders() const { return ticks_on_borders; }
	void set_custom_step(float p_step) { custom_step = p_step; }
	float get_custom_step() const { return custom_step; }
	bool is_dragging() const { return drag_active; }

	Size2 get_minimum_size() const override;

	explicit Slider(Orientation p_orientation = HORIZONTAL);
};

class HSlider : public Slider {
	OBJ_TYPE(HSlider, Slider);

public:
	HSlider()
	    : Slider(HORIZONTAL) { set_v_size_flags(0); }
};

class VSlider : public Slider {
	OBJ_TYPE(VSlider, Slider);

public:
	VSlider()
	    : Slider(VERTICAL) { set_h_size_flags(0); }
};

#endif // SLIDER_H
