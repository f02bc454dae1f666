/* Position3D: a plain marker of a point in a 3D scene; at run time it is
 * exactly a Spatial. Its one hook builds the axis cross tools draw it as. */
#ifndef POSITION_3D_H
#define POSITION_3D_H

#include "scene/3d/spatial.h"

class Position3D : public Spatial {
	OBJ_TYPE(Position3D, Spatial);

public:
	/* Editor hook: nothing in this build calls it. */
	virtual RES _get_gizmo_geometry() const;

	Position3D() {}
};

#endif // POSITION_3D_H
