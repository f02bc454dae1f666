/* The pair functions for when the second shape is cast. */
#include "servers/physics_2d/collision_solver_2d_sat_pairs.h"

const SAT2DTables sat_2d_tables_cast_b = sat_2d_tables<false, true>();
