/* The saver table and the choice of saver by resource and extension. */
#include "core/io/resource_saver.h"
#include "core/io/resource_format_rules.h"

#include "core/error_macros.h"
#include "core/globals.h"

// Saving walks a static table of savers, filters it by resource and then by extension, and hands
// the path to each match until one returns OK. Adding and removing shift entries so the used slots
// stay contiguous from index 0, which lets the loops stop at saver_count without null checks.
ResourceFormatSaver *ResourceSaver::saver[MAX_SAVERS];
int ResourceSaver::saver_count = 0;
ResourceSavedCallback ResourceSaver::save_callback = nullptr;

Error ResourceSaver::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);

	String extension = p_path.extension();
	// Stands only if no saver matches; each failed attempt overwrites it.
	Error err = ERR_FILE_UNRECOGNIZED;

	for (int i = 0; i < saver_count; i++) {
		if (!saver[i]->recognize(p_resource))
			continue;

		List<String> extensions;
		saver[i]->get_recognized_extensions(p_resource, &extensions);
		bool recognized = false;
		for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
			// Case is ignored, so "TRES" matches "tres".
			if (E->get().nocasecmp_to(extension) == 0) {
				recognized = true;
				break;
			}
		}
		if (!recognized)
			continue;

		RES resource = p_resource; // the caller's handle is const, its resource is not
		String old_path = resource->get_path();
		String local_path = resource_format::localized(p_path);
		if (p_flags & FLAG_CHANGE_PATH)
			resource->set_path(local_path);

		err = saver[i]->save(p_path, p_resource, p_flags);

		// Restored before the result is looked at, so failure and the callback both see the old
		// path.
		if (p_flags & FLAG_CHANGE_PATH)
			resource->set_path(old_path);
		if (err == OK) {
			if (save_callback && p_path.begins_with("res://"))
				save_callback(p_path);
			return OK;
		}
	}

	return err;
}

void ResourceSaver::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) {
	for (int i = 0; i < saver_count; i++)
		saver[i]->get_recognized_extensions(p_resource, p_extensions);
}

void ResourceSaver::add_resource_format_saver(ResourceFormatSaver *p_format_saver, bool p_at_front) {
	ERR_FAIL_COND(saver_count >= MAX_SAVERS);

	if (p_at_front) {
		// Runs from the end down so no entry is overwritten before it is copied: [A, B] becomes
		// [A, A, B], then slot 0 takes the new saver.
		for (int i = saver_count; i > 0; i--)
			saver[i] = saver[i - 1];
		saver[0] = p_format_saver;
	} else {
		saver[saver_count] = p_format_saver;
	}
	saver_count++;
}

void ResourceSaver::remove_resource_format_saver(ResourceFormatSaver *p_format_saver) {
	int i = 0;
	while (i < saver_count && saver[i] != p_format_saver)
		i++;
	ERR_FAIL_COND(i == saver_count);
	// Closes the gap; i + 1 keeps the read inside the used slots.
	for (; i + 1 < saver_count; i++)
		saver[i] = saver[i + 1];
	saver_count--;
	saver[saver_count] = nullptr;
}
