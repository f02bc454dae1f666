/* The grid map module registers its node; it has nothing to take down at
 * shut-down. */
#include "modules/gridmap/register_types.h"

#include "core/object_type_db.h"
#include "modules/gridmap/grid_map.h"

void register_gridmap_types() {
	ObjectTypeDB::register_type<GridMap>();
	ERR_FAIL_COND_TEXT(!ObjectTypeDB::type_exists("GridMap"), "!t");
}

void unregister_gridmap_types() {
}
