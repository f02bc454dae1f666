/* The core's registration. register_core_types is the first registration of
 * start-up (after the platform's core services and ObjectTypeDB::init), and
 * unregister_core_types the last teardown step before those services end;
 * register_core_singletons publishes core objects to scripts once the project
 * settings exist. Each is a plain list of steps in a fixed order. */
#ifndef REGISTER_CORE_TYPES_H
#define REGISTER_CORE_TYPES_H

void register_core_types();
void register_core_singletons();
void unregister_core_types();

#endif // REGISTER_CORE_TYPES_H
