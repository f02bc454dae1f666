/* ResourceLoader: the registry through which resources are loaded by path.
 * No format loader exists yet, so every load fails the way a path that no
 * loader can read does; the format loaders plug in here later. */
#ifndef RESOURCE_LOADER_H
#define RESOURCE_LOADER_H

#include "core/resource.h"

class ResourceLoader {
public:
	/* Null, with r_error set, when nothing can read the path. */
	static RES load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false, Error *r_error = nullptr);
};

#endif // RESOURCE_LOADER_H
