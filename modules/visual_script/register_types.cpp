/* Empty for now: the module exists so that start-up calls it in its place. */
#include "modules/visual_script/register_types.h"

void register_visual_script_types() {
}

void unregister_visual_script_types() {
}
