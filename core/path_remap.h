/* PathRemap: which file to read when a resource path is asked for. A source
 * path may name one target for every locale and one per locale; the loader
 * keeps the asked-for path as the resource's identity and reads only what
 * get_remap names. Filled on the main thread during start-up; lookups take
 * no lock, so callers that change remaps while another thread loads must
 * serialise those calls themselves. */
#ifndef PATH_REMAP_H
#define PATH_REMAP_H

#include "core/hash_map.h"
#include "core/map.h"
#include "core/object.h"

class PathRemap : public Object {
	OBJ_TYPE(PathRemap, Object);

	static PathRemap *singleton;

	struct RemapData {
		String fallback_path; // empty: none
		Map<String, String> locale_paths;
	};

	HashMap<String, RemapData> remap;

protected:
	static void _bind_methods();

public:
	static PathRemap *get_singleton() { return singleton; }

	/* An empty locale sets the target for every locale without one of its own. */
	void add_remap(const String &p_from, const String &p_to, const String &p_locale = String());
	bool has_remap(const String &p_path) const;
	/* The path itself when nothing usable is remapped for it. A chosen
	 * locale target is followed one step further, to its own fallback. */
	String get_remap(const String &p_from) const;
	void erase_remap(const String &p_from);
	void clear_remaps();
	/* The project's remaps: "remap/all", "remap/" + the platform's name, then
	 * "locale/translation_remaps". An odd-sized list stops the loading. */
	void load_remaps();

	PathRemap();
	~PathRemap();
};

#endif // PATH_REMAP_H
