/* The ETC1 (PKM) image module's entry points, called by start-up in the module order.
 * Empty until the module's classes are written. */
#ifndef ETC1_REGISTER_TYPES_H
#define ETC1_REGISTER_TYPES_H

void register_etc1_types();
void unregister_etc1_types();

#endif // ETC1_REGISTER_TYPES_H
