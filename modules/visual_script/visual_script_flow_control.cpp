/* The flow-control, type-cast and input-filter node kinds and their registry paths; none are registered yet. */
#include "modules/visual_script/visual_script_flow_control.h"

void register_visual_script_flow_control_nodes() {
}
