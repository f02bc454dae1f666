/* The pair functions for when neither shape moves. */
#include "servers/physics_2d/collision_solver_2d_sat_pairs.h"

const SAT2DTables sat_2d_tables_still = sat_2d_tables<false, false>();
