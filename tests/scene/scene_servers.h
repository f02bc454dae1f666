/* The servers every scene test runs over: recording doubles of the visual,
 * physics, 2D physics and both positional-sound interfaces, installed as the
 * singletons before the first test and removed after the last. Scene objects
 * (viewports, worlds, canvas items) create their server objects on
 * construction, so every test of the scene executable finds them here. */
#ifndef SCENE_SERVERS_H
#define SCENE_SERVERS_H

#include "tests/support/physics_2d_server_double.h"
#include "tests/support/physics_server_double.h"
#include "tests/support/spatial_sound_server_double.h"
#include "tests/support/visual_server_double.h"

struct SceneServers {
	VisualServerDouble visual;
	PhysicsServerDouble physics;
	Physics2DServerDouble physics_2d;
	SpatialSoundServerDouble sound;
	SpatialSound2DServerDouble sound_2d;

	/* Forgets every recorded call (the answers stay). */
	void clear_calls() {
		visual.rec.calls.clear();
		physics.rec.calls.clear();
		physics_2d.rec.calls.clear();
		sound.rec.calls.clear();
		sound_2d.rec.calls.clear();
	}
};

/* The installed servers; null outside the run. */
SceneServers *scene_servers();

#endif // SCENE_SERVERS_H
