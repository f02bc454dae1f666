/* The expression node kind and its registry path; none is registered yet. */
#ifndef VISUAL_SCRIPT_EXPRESSION_H
#define VISUAL_SCRIPT_EXPRESSION_H

void register_visual_script_expression_node();

#endif // VISUAL_SCRIPT_EXPRESSION_H
