/* The built-in function node kind and its registry paths; none are registered yet. */
#include "modules/visual_script/visual_script_builtin_funcs.h"

void register_visual_script_builtin_func_node() {
}
