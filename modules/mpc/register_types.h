/* The Musepack audio stream module's entry points, called by start-up in the module order.
 * It registers the stream loader and the stream class. */
#ifndef MPC_REGISTER_TYPES_H
#define MPC_REGISTER_TYPES_H

void register_mpc_types();
void unregister_mpc_types();

#endif // MPC_REGISTER_TYPES_H
