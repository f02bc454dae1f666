/* Small rules every resource format applies the same way: how a path is made
 * local, which paths name no file of their own, which properties a file keeps
 * and the order the text forms write them in. */
#ifndef RESOURCE_FORMAT_RULES_H
#define RESOURCE_FORMAT_RULES_H

#include "core/globals.h"
#include "core/map.h"
#include "core/object.h"
#include "core/ustring.h"

namespace resource_format {

/* The path as the project names it ("res://..."), or as given without settings. */
inline String localized(const String &p_path) {
	return Globals::get_singleton() ? Globals::get_singleton()->localize_path(p_path) : p_path;
}

/* An empty path or a sub-resource's "file::id": the resource lives inside
 * another file. */
inline bool is_builtin_path(const String &p_path) {
	return p_path == "" || p_path.find("::") != -1;
}

/* What one dependency path stored in the file p_file becomes when the paths
 * of p_map are renamed: a path with a scheme ("res://", "user://", any
 * "x://") is looked up as it is; any other is relative to the file's folder,
 * looked up as the full path and stored relative again; an empty path stays
 * empty. */
inline String renamed_dependency(const String &p_file, const String &p_path, const Map<String, String> &p_map) {
	if (p_path.empty())
		return p_path;
	if (p_path.find("://") != -1) {
		const Map<String, String>::Element *E = p_map.find(p_path);
		return E ? E->get() : p_path;
	}
	String full_path = p_file.get_base_dir().plus_file(p_path).simplify_path();
	const Map<String, String>::Element *E = p_map.find(full_path);
	if (E)
		full_path = E->get();
	return p_file.path_to_file(full_path); // from the file: relative to its folder
}

/* Whether a saver writes the property: stored, or bundled when bundling. */
inline bool is_saved_property(const PropertyInfo &p_info, bool p_bundle) {
	return (p_info.usage & PROPERTY_USAGE_STORAGE) || (p_bundle && (p_info.usage & PROPERTY_USAGE_BUNDLE));
}

struct PropertyNameOrder {
	bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const { return p_a.name < p_b.name; }
};

} // namespace resource_format

#endif // RESOURCE_FORMAT_RULES_H
