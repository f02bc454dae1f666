/* ColorFrame: a control filling its rect with one colour. */
#ifndef COLOR_RECT_H
#define COLOR_RECT_H

#include "scene/gui/control.h"

class ColorFrame : public Control {
	OBJ_TYPE(ColorFrame, Control);

	Color color = Color(1, 1, 1, 1);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_frame_color(const Color &p_color);
	Color get_frame_color() const { return color; }

	ColorFrame() {}
};

#endif // COLOR_RECT_H
