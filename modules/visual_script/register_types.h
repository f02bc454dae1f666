/* The visual script language module's entry points, called by start-up in the module order. */
#ifndef VISUAL_SCRIPT_REGISTER_TYPES_H
#define VISUAL_SCRIPT_REGISTER_TYPES_H

void register_visual_script_types();
void unregister_visual_script_types();

#endif // VISUAL_SCRIPT_REGISTER_TYPES_H
