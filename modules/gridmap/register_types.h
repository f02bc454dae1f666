/* The grid map module's entry points, called by start-up in the module order:
 * registering GridMap with the class database. */
#ifndef GRIDMAP_REGISTER_TYPES_H
#define GRIDMAP_REGISTER_TYPES_H

void register_gridmap_types();
void unregister_gridmap_types();

#endif // GRIDMAP_REGISTER_TYPES_H
