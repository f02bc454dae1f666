/* Small rules every resource format applies the same way: how a path is made
 * local, which paths name no file of their own, which properties a file keeps
 * and the order the text forms write them in. */
#ifndef RESOURCE_FORMAT_RULES_H
#define RESOURCE_FORMAT_RULES_H

#include "core/globals.h"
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

/* Whether a saver writes the property: stored, or bundled when bundling. */
inline bool is_saved_property(const PropertyInfo &p_info, bool p_bundle) {
	return (p_info.usage & PROPERTY_USAGE_STORAGE) || (p_bundle && (p_info.usage & PROPERTY_USAGE_BUNDLE));
}

struct PropertyNameOrder {
	bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const { return p_a.name < p_b.name; }
};

} // namespace resource_format

#endif // RESOURCE_FORMAT_RULES_H
