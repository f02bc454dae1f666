/* Position3D has no behaviour of its own beyond its class record. */
#include "scene/3d/position_3d.h"
