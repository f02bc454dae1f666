/* Resource paths and the class's registration hook. A path change that
 * changes nothing does not reach the hook. */
#include "core/resource.h"

void Resource::_bind_methods() {
	ObjectTypeDB::bind_method("set_path", &Resource::_set_path);
	ObjectTypeDB::bind_method("take_over_path", &Resource::_take_over_path);
	ObjectTypeDB::bind_method("get_path", &Resource::get_path);
	ObjectTypeDB::bind_method("set_name", &Resource::set_name);
	ObjectTypeDB::bind_method("get_name", &Resource::get_name);
	ObjectTypeDB::bind_method("get_rid", &Resource::get_rid);
	// "set_import_metadata", "get_import_metadata" and "duplicate" are bound
	// here with the import records and resource duplication.
	ObjectTypeDB::add_signal("Resource", MethodInfo("changed"));
	ObjectTypeDB::add_property("Resource", PropertyInfo(Variant::STRING, "resource/path", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_path", "get_path");
	ObjectTypeDB::add_property("Resource", PropertyInfo(Variant::STRING, "resource/name", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_name", "get_name");
}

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
