/* ResourceSaver: the registry through which a resource is written to a file.
 * Savers are asked in table order; the first that accepts both the resource
 * and the path's extension and succeeds wins, and a failing saver leaves the
 * search to the next. Every saver writes through FileAccess::open_for_save,
 * so a failed save leaves the target as it was. The table holds at most
 * MAX_SAVERS savers, is filled on the main thread during start-up and does
 * not own them. */
#ifndef RESOURCE_SAVER_H
#define RESOURCE_SAVER_H

#include "core/list.h"
#include "core/resource.h"

class ResourceFormatSaver {
public:
	/* p_path is the target as the caller gave it, not made project-local. */
	virtual Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) = 0;
	virtual bool recognize(const RES &p_resource) const = 0;
	virtual void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const = 0;

	virtual ~ResourceFormatSaver() {}
};

typedef void (*ResourceSavedCallback)(const String &p_path);

class ResourceSaver {
	enum {
		MAX_SAVERS = 64
	};

	static ResourceFormatSaver *saver[MAX_SAVERS];
	static int saver_count;
	static ResourceSavedCallback save_callback;

public:
	enum SaverFlags {
		FLAG_RELATIVE_PATHS = 1,
		FLAG_BUNDLE_RESOURCES = 2,
		FLAG_CHANGE_PATH = 4, // the resource carries the target's path while it is saved
		FLAG_OMIT_EDITOR_PROPERTIES = 8,
		FLAG_SAVE_BIG_ENDIAN = 16,
		FLAG_COMPRESS = 32,
		FLAG_SET_SUBRESOURCE_PATHS = 64
	};

	/* ERR_FILE_UNRECOGNIZED when no saver accepts both the resource and the
	 * extension, else the error of the last saver that failed. The
	 * resource's path is the same afterwards as before, whatever the outcome. */
	static Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
	/* Every saver's extensions for the resource, whether it would accept
	 * the resource or not. */
	static void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions);
	/* At the front moves every saver one place back. Refused, with a report, when the table is full. */
	static void add_resource_format_saver(ResourceFormatSaver *p_format_saver, bool p_at_front = false);
	/* Takes a saver out, the others keeping their order; reported when it is not listed. */
	static void remove_resource_format_saver(ResourceFormatSaver *p_format_saver);
	/* The table in the order it is tried. */
	static int get_saver_count() { return saver_count; }
	static ResourceFormatSaver *get_saver(int p_index) { return (p_index >= 0 && p_index < saver_count) ? saver[p_index] : nullptr; }

	/* Called with the path after every successful save into "res://". */
	static void set_save_callback(ResourceSavedCallback p_callback) { save_callback = p_callback; }
};

#endif // RESOURCE_SAVER_H
