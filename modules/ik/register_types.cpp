/* The inverse-kinematics module registers its node; it has nothing to take
 * down at shut-down. */
#include "modules/ik/register_types.h"

#include "core/object_type_db.h"
#include "modules/ik/ik.h"

void register_ik_types() {
	ObjectTypeDB::register_type<InverseKinematics>();
}

void unregister_ik_types() {
}
