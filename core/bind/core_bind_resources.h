/* The resource loader and saver as script singletons: plain forwarding to
 * the registries, lists turned into string arrays. */
#ifndef CORE_BIND_RESOURCES_H
#define CORE_BIND_RESOURCES_H

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object.h"

/* The resource registries for scripts: plain forwarding, lists turned into
 * string arrays. */
class _ResourceLoader : public Object {
	OBJ_TYPE(_ResourceLoader, Object);

protected:
	static void _bind_methods();
	static _ResourceLoader *singleton;

public:
	static _ResourceLoader *get_singleton() { return singleton; }
	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "");
	RES load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false);
	Ref<ResourceImportMetadata> load_import_metadata(const String &p_path);
	DVector<String> get_recognized_extensions_for_type(const String &p_type);
	void set_abort_on_missing_resources(bool p_abort);
	StringArray get_dependencies(const String &p_path);
	/* Only a cached resource counts: the path is localized, then looked up. */
	bool has(const String &p_path);

	_ResourceLoader();
};

class _ResourceSaver : public Object {
	OBJ_TYPE(_ResourceSaver, Object);

protected:
	static void _bind_methods();
	static _ResourceSaver *singleton;

public:
	enum SaverFlags {
		FLAG_RELATIVE_PATHS = 1,
		FLAG_BUNDLE_RESOURCES = 2,
		FLAG_CHANGE_PATH = 4,
		FLAG_OMIT_EDITOR_PROPERTIES = 8,
		FLAG_SAVE_BIG_ENDIAN = 16,
		FLAG_COMPRESS = 32,
	};

	static _ResourceSaver *get_singleton() { return singleton; }

	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags);
	DVector<String> get_recognized_extensions(const RES &p_resource);

	_ResourceSaver();
};

#endif // CORE_BIND_RESOURCES_H
