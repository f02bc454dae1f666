/* Loading by path. With no format loader registered, no path can be read. */
#include "core/io/resource_loader.h"

RES ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	(void)p_path;
	(void)p_type_hint;
	(void)p_no_cache;
	if (r_error)
		*r_error = ERR_CANT_OPEN;
	ERR_FAIL_V(RES());
}
