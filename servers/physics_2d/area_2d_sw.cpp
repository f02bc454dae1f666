/* The 2D area: the area core instantiated over the 2D types, and its
 * placing. */
#include "servers/physics_2d/area_2d_sw.h"

#include "servers/physics_2d/space_2d_sw.h"

template class AreaCore<Area2DSWTraits>;

Area2DSW::Area2DSW()
    : AreaCore(this) {
}

Area2DSW::~Area2DSW() {
	if (get_space())
		set_space(nullptr);
}

void Area2DSW::set_transform(const Matrix32 &p_transform) {
	_queue_move();
	_set_transform(p_transform);
	_set_inv_transform(p_transform.affine_inverse());
}
