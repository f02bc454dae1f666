/* Registration of the platform's drivers: the core driver types come up right
 * after the core types, the others after the modules. */
#ifndef REGISTER_DRIVER_TYPES_H
#define REGISTER_DRIVER_TYPES_H

void register_core_driver_types();
void unregister_core_driver_types();

void register_driver_types();
void unregister_driver_types();

#endif // REGISTER_DRIVER_TYPES_H
