/* The 3D island step. */
#include "servers/physics/step_sw.h"

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/space_sw.h"

template class IslandStep<StepSWTraits>;
