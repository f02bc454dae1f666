/* The Ogg container module's entry points, called by start-up in the module order.
 * Empty on purpose: nothing of it exists in this build. */
#ifndef OGG_REGISTER_TYPES_H
#define OGG_REGISTER_TYPES_H

void register_ogg_types();
void unregister_ogg_types();

#endif // OGG_REGISTER_TYPES_H
