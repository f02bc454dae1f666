/* The entry and exit points of every optional module of the build, called by
 * start-up in the module order. */
#ifndef REGISTER_MODULE_TYPES_H
#define REGISTER_MODULE_TYPES_H

void register_module_types();
void unregister_module_types();

#endif // REGISTER_MODULE_TYPES_H
