/* The collision object's change of space. */
#include "servers/physics_2d/collision_object_2d_sw.h"

#include "servers/physics_2d/space_2d_sw.h"

void CollisionObject2DSW::_set_space(Space2DSW *p_space) {
	if (space)
		space->remove_object(this);
	space = p_space;
	if (space)
		space->add_object(this);
}
