/* The entry and exit points of the optional modules of this build, called by
 * start-up after the scene and server types. */
#ifndef REGISTER_MODULE_TYPES_H
#define REGISTER_MODULE_TYPES_H

void register_module_types();
void unregister_module_types();

#endif // REGISTER_MODULE_TYPES_H
