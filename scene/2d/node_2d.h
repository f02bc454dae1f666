/* Node2D: a canvas item with a 2D position, rotation and scale. */
#ifndef NODE_2D_H
#define NODE_2D_H

#include "core/math/math_2d.h"
#include "scene/2d/canvas_item.h"

class Node2D : public CanvasItem {
	OBJ_TYPE(Node2D, CanvasItem);

	Point2 pos;
	float angle = 0;
	Size2 _scale = Size2(1, 1);

public:
	Point2 get_pos() const { return pos; }
	float get_rot() const { return angle; }
	Size2 get_scale() const { return _scale; }

	Node2D() {}
};

#endif // NODE_2D_H
