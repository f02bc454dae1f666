/* The tracker music module's entry points, called by start-up in the module order.
 * Registering installs the song resource, its loader and the sample store. */
#ifndef ZARLE_REGISTER_TYPES_H
#define ZARLE_REGISTER_TYPES_H

void register_zarle_types();
void unregister_zarle_types();

#endif // ZARLE_REGISTER_TYPES_H
