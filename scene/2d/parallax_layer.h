/* ParallaxLayer: a 2D node under a ParallaxBackground that places itself
 * from the background's offset and scale at its own rate (motion scale and
 * offset), wrapping by its mirroring distance so a finite picture repeats.
 * Outside a background its setters only store. Mirroring is never negative;
 * an axis whose scaled mirroring is zero or not finite is not wrapped. */
#ifndef PARALLAX_LAYER_H
#define PARALLAX_LAYER_H

#include "scene/2d/node_2d.h"

class ParallaxLayer : public Node2D {
	OBJ_TYPE(ParallaxLayer, Node2D);

	Point2 orig_offset; // the position at tree entry, the base of the motion
	Point2 motion_scale = Point2(1, 1);
	Vector2 motion_offset;
	Vector2 mirroring;

	void _update_mirroring();
	/* Places the layer again from its background's last state. */
	void _reapply();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_motion_offset(const Size2 &p_offset);
	Size2 get_motion_offset() const { return motion_offset; }
	void set_motion_scale(const Size2 &p_scale);
	Size2 get_motion_scale() const { return motion_scale; }
	void set_mirroring(const Size2 &p_mirroring);
	Size2 get_mirroring() const { return mirroring; }

	void set_base_offset_and_scale(const Point2 &p_offset, float p_scale);

	ParallaxLayer() {}
};

#endif // PARALLAX_LAYER_H
