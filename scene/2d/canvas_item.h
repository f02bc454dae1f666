/* CanvasItem: the base of everything drawn on a 2D canvas. So far a bare base
 * that lets Node2D and Control be told apart from other nodes; its server item,
 * drawing and visibility come with the canvas nodes. */
#ifndef CANVAS_ITEM_H
#define CANVAS_ITEM_H

#include "scene/main/node.h"

class CanvasItem : public Node {
	OBJ_TYPE(CanvasItem, Node);

public:
	CanvasItem() {}
};

#endif // CANVAS_ITEM_H
