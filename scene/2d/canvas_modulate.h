/* CanvasModulate: tints the whole canvas it is drawn on. While it is visible
 * on a canvas the canvas's modulate colour is its colour and it is a member of
 * the canvas's "_canvas_modulate_<id>" group; hidden or gone, the canvas is
 * back to white. It draws nothing and owns no server object. */
#ifndef CANVAS_MODULATE_H
#define CANVAS_MODULATE_H

#include "scene/2d/node_2d.h"

class CanvasModulate : public Node2D {
	OBJ_TYPE(CanvasModulate, Node2D);

	Color color = Color(1, 1, 1, 1);

	/* Applies the colour (or white) to the current canvas and joins (or
	 * leaves) its group. */
	void _apply(bool p_tint);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_color(const Color &p_color);
	Color get_color() const { return color; }

	String get_configuration_warning() const override { return String(); }

	CanvasModulate() {}
};

#endif // CANVAS_MODULATE_H
