/* The ETC1 image module's entry points, called by start-up in the module order:
 * the PKM texture loader and the ETC1 hooks of Image. */
#ifndef ETC1_REGISTER_TYPES_H
#define ETC1_REGISTER_TYPES_H

void register_etc1_types();
void unregister_etc1_types();

#endif // ETC1_REGISTER_TYPES_H
