/* Position2D: a marker of a point in 2D space. It keeps no state, reports a
 * fixed item rectangle and draws its cross only under the editor hint. */
#ifndef POSITION_2D_H
#define POSITION_2D_H

#include "scene/2d/node_2d.h"

class Position2D : public Node2D {
	OBJ_TYPE(Position2D, Node2D);

protected:
	void _notification(int p_what);
	static void _bind_methods() {}

public:
	Rect2 get_item_rect() const override { return Rect2(Point2(-10, -10), Size2(20, 20)); }

	Position2D() {}
};

#endif // POSITION_2D_H
