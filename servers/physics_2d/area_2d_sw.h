/* Area2DSW: a region of a 2D space that collides with nothing, the area
 * core (servers/physics_common/area_core.h) over the 2D collision object,
 * space and server: gravity and damping that the bodies overlapping it take
 * over by its mode and priority, and the monitor reports of the bodies and
 * areas that begin or end to overlap it. Its destructor takes it out of its
 * space. */
#ifndef AREA_2D_SW_H
#define AREA_2D_SW_H

#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_common/area_core.h"

class Area2DSW;
class Constraint2DSW;
class Space2DSW;

struct Area2DSWTraits {
	typedef Area2DSW Area;
	typedef CollisionObject2DSW CollisionObject;
	typedef Space2DSW Space;
	typedef Constraint2DSW Constraint;
	typedef Physics2DServer Server;
	typedef Vector2 Vector;
	static Vector2 default_gravity_vector() { return Vector2(0, -1); }
};

extern template class AreaCore<Area2DSWTraits>;

class Area2DSW : public AreaCore<Area2DSWTraits> {
public:
	/* Places the area; its shape boxes follow. */
	void set_transform(const Matrix32 &p_transform);

	Area2DSW();
	~Area2DSW();
};

#endif // AREA_2D_SW_H
