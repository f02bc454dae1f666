/* The expression node kind and its registry path; none is registered yet. */
#include "modules/visual_script/visual_script_expression.h"

void register_visual_script_expression_node() {
}
