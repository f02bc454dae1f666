/* The 3D physics bodies. For now StaticBody as the mesh instance's collision
 * builders make it: a collision object holding the shapes it is given. Its
 * server body, the PhysicsBody base between it and CollisionObject and the
 * other bodies come with the 3D physics nodes. */
#ifndef PHYSICS_BODY_H
#define PHYSICS_BODY_H

#include "scene/3d/collision_object.h"

class StaticBody : public CollisionObject {
	OBJ_TYPE(StaticBody, CollisionObject);

public:
	StaticBody() {}
};

#endif // PHYSICS_BODY_H
