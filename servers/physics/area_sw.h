/* AreaSW: a 3D area, the area core (servers/physics_common/area_core.h)
 * over the 3D collision object, space and server: gravity and damping that
 * overlapping bodies may take over, and the monitor reports of the bodies
 * and areas that begin or end to overlap it. Unlike a 2D area it is never
 * picked by rays, and its destructor leaves its space to the caller
 * (a report pass under way learns of it, and the list links leave their
 * lists by themselves). */
#ifndef AREA_SW_H
#define AREA_SW_H

#include "servers/physics/collision_object_sw.h"
#include "servers/physics_common/area_core.h"
#include "servers/physics_server.h"

class AreaSW;
class ConstraintSW;
class SpaceSW;

struct AreaSWTraits {
	typedef AreaSW Area;
	typedef CollisionObjectSW CollisionObject;
	typedef SpaceSW Space;
	typedef ConstraintSW Constraint;
	typedef PhysicsServer Server;
	typedef Vector3 Vector;
	static Vector3 default_gravity_vector() { return Vector3(0, -1, 0); }
};

extern template class AreaCore<AreaSWTraits>;

class AreaSW : public AreaCore<AreaSWTraits> {
public:
	void set_transform(const Transform &p_transform);

	AreaSW();
};

#endif // AREA_SW_H
