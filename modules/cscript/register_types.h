/* The cscript module's entry points, called by start-up in the module order.
 * Empty on purpose: nothing of it exists in this build. */
#ifndef CSCRIPT_REGISTER_TYPES_H
#define CSCRIPT_REGISTER_TYPES_H

void register_cscript_types();
void unregister_cscript_types();

#endif // CSCRIPT_REGISTER_TYPES_H
