/* The wait and yield node kinds and their registry paths; none are registered yet. */
#include "modules/visual_script/visual_script_yield_nodes.h"

void register_visual_script_yield_nodes() {
}
