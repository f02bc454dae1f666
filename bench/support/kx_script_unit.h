#pragma once

#include <string>

/* One unit of a generated script in KX and in Lua, its names made unique by
 * the unit's number, appended to each text: 36 lines of KX (enumerations,
 * exports, constants, inner classes, loops and calls) and their Lua
 * equivalent. Both the parser and the validate benchmarks build their large
 * scripts from it. */
void script_unit(int p_n, std::string &r_kx, std::string &r_lua);
