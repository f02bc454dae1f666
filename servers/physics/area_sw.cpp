/* The 3D area: the area core instantiated over the 3D types, its placing
 * and its start as neither monitorable nor pickable by rays. */
#include "servers/physics/area_sw.h"

#include "servers/physics/space_sw.h"

template class AreaCore<AreaSWTraits>;

AreaSW::AreaSW()
    : AreaCore(this) {
	_set_static(true); // not monitorable
	set_ray_pickable(false);
}

void AreaSW::set_transform(const Transform &p_transform) {
	_queue_move();
	_set_transform(p_transform);
	_update_shapes();
	_set_inv_transform(p_transform.affine_inverse());
}
