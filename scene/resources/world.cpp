/* The 3D world's server objects. A server that does not exist (a build or a
 * test without it) gives no object, and the world holds an empty RID. */
#include "scene/resources/world.h"

#include "servers/physics_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

World::World() {
	if (PhysicsServer::get_singleton())
		space = PhysicsServer::get_singleton()->space_create();
	if (VisualServer::get_singleton())
		scenario = VisualServer::get_singleton()->scenario_create();
	if (SpatialSoundServer::get_singleton())
		sound_space = SpatialSoundServer::get_singleton()->space_create();
}

World::~World() {
	if (space.is_valid() && PhysicsServer::get_singleton())
		PhysicsServer::get_singleton()->free(space);
	if (scenario.is_valid() && VisualServer::get_singleton())
		VisualServer::get_singleton()->free(scenario);
	if (sound_space.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->free(sound_space);
}
