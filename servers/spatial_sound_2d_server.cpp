/* The 2D positional sound interface's singleton, which refuses a second
 * server; the class binds nothing for scripts. */
#include "servers/spatial_sound_2d_server.h"

SpatialSound2DServer *SpatialSound2DServer::singleton = nullptr;

SpatialSound2DServer::SpatialSound2DServer() {
	ERR_FAIL_COND(singleton!=NULL);
	singleton = this;
}

SpatialSound2DServer::~SpatialSound2DServer() {
	// A refused second server leaves the first in place.
	if (singleton == this)
		singleton = nullptr;
}
