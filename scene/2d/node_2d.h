/* Node2D: a canvas item with a 2D position, rotation and scale. Setting one
 * tells the node (inside the tree) that its transform changed. */
#ifndef NODE_2D_H
#define NODE_2D_H

#include "core/math/math_2d.h"
#include "scene/2d/canvas_item.h"

class Node2D : public CanvasItem {
	OBJ_TYPE(Node2D, CanvasItem);

	Point2 pos;
	float angle = 0;
	Size2 _scale = Size2(1, 1);

	void _transform_changed() {
		if (is_inside_tree())
			notification(NOTIFICATION_TRANSFORM_CHANGED);
	}

public:
	void set_pos(const Point2 &p_pos) {
		pos = p_pos;
		_transform_changed();
	}
	void set_rot(float p_radians) {
		angle = p_radians;
		_transform_changed();
	}
	void set_scale(const Size2 &p_scale) {
		_scale = p_scale;
		_transform_changed();
	}
	Point2 get_pos() const { return pos; }
	float get_rot() const { return angle; }
	Size2 get_scale() const { return _scale; }

	Matrix32 get_transform() const override {
		Matrix32 m(angle, pos);
		m.scale_basis(_scale);
		return m;
	}

	Node2D() {}
};

#endif // NODE_2D_H
