/* The 2D island step. */
#include "servers/physics_2d/step_2d_sw.h"

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

// The step's one instantiation, pairing with the extern template declaration in the header.
template class IslandStep<Step2DSWTraits>;
