/* The servers' registration: each server under its long and its short name,
 * whatever its singleton is at that moment, then the query and state classes
 * in their registration order, each after its parent. */
#include "servers/register_server_types.h"

#include "core/globals.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"

void register_server_types() {
	Globals *globals = Globals::get_singleton();
	if (globals) {
		globals->add_singleton(Globals::Singleton("PhysicsServer", PhysicsServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("PS", PhysicsServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("Physics2DServer", Physics2DServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("PS2D", Physics2DServer::get_singleton()));
	}

	ObjectTypeDB::register_abstract_type<Physics2DDirectBodyState>();
	ObjectTypeDB::register_abstract_type<Physics2DDirectSpaceState>();
	ObjectTypeDB::register_abstract_type<Physics2DShapeQueryResult>();
	ObjectTypeDB::register_type<Physics2DTestMotionResult>();
	ObjectTypeDB::register_type<Physics2DShapeQueryParameters>();

	ObjectTypeDB::register_type<PhysicsShapeQueryParameters>();
	ObjectTypeDB::register_abstract_type<PhysicsDirectBodyState>();
	ObjectTypeDB::register_abstract_type<PhysicsDirectSpaceState>();
	ObjectTypeDB::register_abstract_type<PhysicsShapeQueryResult>();
}

void unregister_server_types() {
}
