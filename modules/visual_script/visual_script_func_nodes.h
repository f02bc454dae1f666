/* The call, property and signal node kinds and their registry paths; none are registered yet. */
#ifndef VISUAL_SCRIPT_FUNC_NODES_H
#define VISUAL_SCRIPT_FUNC_NODES_H

void register_visual_script_func_nodes();

#endif // VISUAL_SCRIPT_FUNC_NODES_H
