/* The KX script language module's entry points, called by start-up in the module order. */
#ifndef KXSCRIPT_REGISTER_TYPES_H
#define KXSCRIPT_REGISTER_TYPES_H

void register_kxscript_types();
void unregister_kxscript_types();

#endif // KXSCRIPT_REGISTER_TYPES_H
