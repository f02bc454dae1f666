/* The servers of the headless build, stood up the way the server platform
 * does, for the test, benchmark and fuzz entries that run scene objects
 * (viewports, worlds, canvas items) outside the platform's start-up: while
 * one lives, every server singleton scene code reaches exists. */
#ifndef SOFTWARE_SERVERS_H
#define SOFTWARE_SERVERS_H

#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

class SoftwareServers {
	RasterizerDummy *rasterizer = nullptr;
	VisualServerRaster *visual = nullptr;
	SpatialSoundServerSW *sound = nullptr;
	SpatialSound2DServerSW *sound_2d = nullptr;
	PhysicsServerSW *physics = nullptr;
	Physics2DServerSW *physics_2d = nullptr;

public:
	SoftwareServers() {
		rasterizer = memnew(RasterizerDummy);
		visual = memnew(VisualServerRaster(rasterizer));
		visual->init();
		sound = memnew(SpatialSoundServerSW);
		sound->init();
		sound_2d = memnew(SpatialSound2DServerSW);
		sound_2d->init();
		physics = memnew(PhysicsServerSW);
		physics->init();
		physics_2d = memnew(Physics2DServerSW);
		physics_2d->init();
	}
	~SoftwareServers() {
		physics_2d->finish();
		memdelete(physics_2d);
		physics->finish();
		memdelete(physics);
		sound_2d->finish();
		memdelete(sound_2d);
		sound->finish();
		memdelete(sound);
		visual->finish();
		memdelete(visual);
		memdelete(rasterizer);
	}
	SoftwareServers(const SoftwareServers &) = delete;
};

#endif // SOFTWARE_SERVERS_H
