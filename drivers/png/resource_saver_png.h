/* The PNG texture saver, registered with the resource saver by the core driver
 * types. */
#ifndef RESOURCE_SAVER_PNG_H
#define RESOURCE_SAVER_PNG_H

#include "core/io/resource_saver.h"

class ResourceSaverPNG : public ResourceFormatSaver {
public:
	ResourceSaverPNG() {}
};

#endif // RESOURCE_SAVER_PNG_H
