/* The resource singletons: forwarding, with lists turned into string
 * arrays. */
#include "core/bind/core_bind_resources.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/resource.h"

/* -------------------------------------------------------- _ResourceLoader */

_ResourceLoader *_ResourceLoader::singleton = nullptr;

Ref<ResourceInteractiveLoader> _ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint) {
	return ResourceLoader::load_interactive(p_path, p_type_hint);
}

RES _ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache) {
	return ResourceLoader::load(p_path, p_type_hint, p_no_cache);
}

Ref<ResourceImportMetadata> _ResourceLoader::load_import_metadata(const String &p_path) {
	return ResourceLoader::load_import_metadata(p_path);
}

// Copies in list order; an empty list gives an empty array. Both singletons use it, because the
// registries fill a List while scripts are given an array.
static DVector<String> _string_list_to_array(const List<String> &p_list) {
	DVector<String> ret;
	for (const List<String>::Element *E = p_list.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

DVector<String> _ResourceLoader::get_recognized_extensions_for_type(const String &p_type) {
	List<String> exts;
	ResourceLoader::get_recognized_extensions_for_type(p_type, &exts);
	return _string_list_to_array(exts);
}

void _ResourceLoader::set_abort_on_missing_resources(bool p_abort) {
	ResourceLoader::set_abort_on_missing_resources(p_abort);
}

StringArray _ResourceLoader::get_dependencies(const String &p_path) {
	List<String> deps;
	ResourceLoader::get_dependencies(p_path, &deps);
	return _string_list_to_array(deps);
}

bool _ResourceLoader::has(const String &p_path) {
	// The cache is asked for the localized form of the path. Without a Globals singleton there is
	// nothing to localize with, and p_path is looked up as given.
	String local = Globals::get_singleton() ? Globals::get_singleton()->localize_path(p_path) : p_path;
	return ResourceCache::has(local);
}

void _ResourceLoader::_bind_methods() {
	ObjectTypeDB::bind_method("load_interactive:ResourceInteractiveLoader", &_ResourceLoader::load_interactive, "");
	// The values after the method pointer are defaults for the last parameters, in order: here ""
	// goes to p_type_hint and false to p_no_cache, while p_path stays required. They repeat the
	// header's defaults and must change together with them.
	ObjectTypeDB::bind_method("load:Resource", &_ResourceLoader::load, "", false);
	ObjectTypeDB::bind_method("load_import_metadata:ResourceImportMetadata", &_ResourceLoader::load_import_metadata);
	ObjectTypeDB::bind_method("get_recognized_extensions_for_type", &_ResourceLoader::get_recognized_extensions_for_type);
	ObjectTypeDB::bind_method("set_abort_on_missing_resources", &_ResourceLoader::set_abort_on_missing_resources);
	ObjectTypeDB::bind_method("get_dependencies", &_ResourceLoader::get_dependencies);
	ObjectTypeDB::bind_method("has", &_ResourceLoader::has);
}

_ResourceLoader::_ResourceLoader() {
	// get_singleton returns null until this runs, and from then on the object constructed last.
	singleton = this;
}

/* --------------------------------------------------------- _ResourceSaver */

_ResourceSaver *_ResourceSaver::singleton = nullptr;

Error _ResourceSaver::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	// A null resource is refused before the saver sees it; get_recognized_extensions does the same
	// but answers with an empty array.
	ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);
	return ResourceSaver::save(p_path, p_resource, p_flags);
}

DVector<String> _ResourceSaver::get_recognized_extensions(const RES &p_resource) {
	ERR_FAIL_COND_V(p_resource.is_null(), DVector<String>());
	List<String> exts;
	ResourceSaver::get_recognized_extensions(p_resource, &exts);
	return _string_list_to_array(exts);
}

void _ResourceSaver::_bind_methods() {
	// The default of 0 flags is for scripts only: the C++ declaration of save has none.
	ObjectTypeDB::bind_method("save", &_ResourceSaver::save, 0);
	ObjectTypeDB::bind_method("get_recognized_extensions", &_ResourceSaver::get_recognized_extensions);

	// The flags are single bits, combined by or: FLAG_RELATIVE_PATHS with FLAG_COMPRESS is 1 | 32
	// = 33. save passes the number on unchanged, so these values must agree with the ones
	// ResourceSaver uses.
	BIND_CONSTANT(FLAG_RELATIVE_PATHS);
	BIND_CONSTANT(FLAG_BUNDLE_RESOURCES);
	BIND_CONSTANT(FLAG_CHANGE_PATH);
	BIND_CONSTANT(FLAG_OMIT_EDITOR_PROPERTIES);
	BIND_CONSTANT(FLAG_SAVE_BIG_ENDIAN);
	BIND_CONSTANT(FLAG_COMPRESS);
}

_ResourceSaver::_ResourceSaver() {
	singleton = this;
}
