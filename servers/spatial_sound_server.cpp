/* The 3D positional sound interface's singleton, which refuses a second
 * server; the class binds nothing for scripts. */
#include "servers/spatial_sound_server.h"

SpatialSoundServer *SpatialSoundServer::singleton = nullptr;

SpatialSoundServer::SpatialSoundServer() {
	ERR_FAIL_COND(singleton!=NULL);
	singleton = this;
}

SpatialSoundServer::~SpatialSoundServer() {
	// A refused second server leaves the first in place.
	if (singleton == this)
		singleton = nullptr;
}
