/* Resource paths and the class's registration hook. A path change that
 * changes nothing does not reach the hook. */
#include "core/resource.h"

void Resource::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("res", "Resource");
}

void Resource::reload_from_file() {
	// Nothing can be reloaded without a resource loader to read the file with.
}

void Resource::set_path(const String &p_path, bool p_take_over) {
	(void)p_take_over;
	if (path == p_path)
		return;
	path = p_path;
	_resource_path_changed();
}
