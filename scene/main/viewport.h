/* Viewport: the node that owns a world for the nodes below it. The root of
 * every tree is one, and each node inside a tree knows its nearest viewport
 * above it. For now it is a bare node: worlds, rectangles, cameras, input
 * routing and the GUI state come with their own work. */
#ifndef VIEWPORT_H
#define VIEWPORT_H

#include "scene/main/node.h"

class Viewport : public Node {
	OBJ_TYPE(Viewport, Node);

public:
	Viewport();
	~Viewport();
};

#endif // VIEWPORT_H
