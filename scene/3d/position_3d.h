/* Position3D: a plain marker of a point in a 3D scene; at run time it is
 * exactly a Spatial. */
#ifndef POSITION_3D_H
#define POSITION_3D_H

#include "scene/3d/spatial.h"

class Position3D : public Spatial {
	OBJ_TYPE(Position3D, Spatial);

public:
	Position3D() {}
};

#endif // POSITION_3D_H
