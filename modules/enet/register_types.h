/* The ENet module's entry and exit points, called by the module registration
 * of start-up. */
#ifndef ENET_REGISTER_TYPES_H
#define ENET_REGISTER_TYPES_H

void register_enet_types();
void unregister_enet_types();

#endif // ENET_REGISTER_TYPES_H
