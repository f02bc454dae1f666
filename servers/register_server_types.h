/* The servers' registration at start-up: their singletons published to
 * scripts and the script-facing classes registered in the class database,
 * after the platform layer has made the servers. */
#ifndef REGISTER_SERVER_TYPES_H
#define REGISTER_SERVER_TYPES_H

void register_server_types();
void unregister_server_types();

#endif // REGISTER_SERVER_TYPES_H
