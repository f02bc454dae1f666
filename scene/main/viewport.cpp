/* The viewport node; its worlds and routing grow here. */
#include "scene/main/viewport.h"

void Viewport::set_physics_object_picking(bool p_enable) {
	physics_object_picking = p_enable;
	set_fixed_process(p_enable);
}

Viewport::Viewport() {}

Viewport::~Viewport() {}
