/* Spatial: the base of 3D nodes, with a local and a global transform (identity
 * at first) and a visibility flag. The 3D world and notifications come later. */
#ifndef SPATIAL_H
#define SPATIAL_H

#include "core/math/transform.h"
#include "scene/main/node.h"

class Spatial : public Node {
	OBJ_TYPE(Spatial, Node);

	Transform local_transform;
	Transform global_transform;
	bool visible = true;

public:
	Transform get_transform() const { return local_transform; }
	Transform get_global_transform() const { return global_transform; }
	bool is_visible() const { return visible; }

	Spatial() {}
};

#endif // SPATIAL_H
