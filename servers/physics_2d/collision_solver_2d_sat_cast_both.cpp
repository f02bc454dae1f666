/* The pair functions for when both shapes are cast. */
#include "servers/physics_2d/collision_solver_2d_sat_pairs.h"

const SAT2DTables sat_2d_tables_cast_both = sat_2d_tables<true, true>();
