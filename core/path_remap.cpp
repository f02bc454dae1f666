/* PathRemap: the remap table and the choice of target for the current locale. */
#include "core/path_remap.h"

#include "core/dictionary.h"
#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/translation.h"

PathRemap *PathRemap::singleton = nullptr;

static bool _verbose() {
	return OS::get_singleton() && OS::get_singleton()->is_stdout_verbose();
}

void PathRemap::add_remap(const String &p_from, const String &p_to, const String &p_locale) {
	if (!remap.has(p_from))
		remap[p_from] = RemapData();

	if (p_locale == String())
		remap[p_from].fallback_path = p_to;
	else
		remap[p_from].locale_paths[p_locale] = p_to;
}

bool PathRemap::has_remap(const String &p_path) const {
	return remap.has(p_path);
}

String PathRemap::get_remap(const String &p_from) const {
	const RemapData *data = remap.getptr(p_from);
	if (!data) {
		if (_verbose())
			print_line("remap failed: " + p_from);
		return p_from;
	}

	String locale = TranslationServer::get_singleton() ? TranslationServer::get_singleton()->get_locale() : String("en");
	const Map<String, String>::Element *E = data->locale_paths.find(locale);
	if (!E && locale.find("_") != -1)
		E = data->locale_paths.find(locale.substr(0, locale.find("_")));

	if (!E) {
		if (data->fallback_path != "") {
			if (_verbose())
				print_line("remap found: " + p_from + " -> " + data->fallback_path);
			return data->fallback_path;
		}
		if (_verbose())
			print_line("remap failed: " + p_from);
		return p_from;
	}

	const String &target = E->get();
	if (_verbose())
		print_line("remap found: " + p_from + " -> " + target);
	const RemapData *next = remap.getptr(target);
	if (next && next->fallback_path != "")
		return next->fallback_path;
	return target;
}

void PathRemap::erase_remap(const String &p_from) {
	ERR_FAIL_COND(!remap.has(p_from));
	remap.erase(p_from);
}

void PathRemap::clear_remaps() {
	remap.clear();
}

void PathRemap::load_remaps() {
	Globals *globals = Globals::get_singleton();
	ERR_FAIL_NULL(globals);

	// Pairs of source and target, for every locale; the platform's list comes
	// second so that its pairs win.
	const String lists[] = { "remap/all", "remap/" + (OS::get_singleton() ? OS::get_singleton()->get_name() : String()) };
	for (const String &key : lists) {
		DVector<String> pairs = globals->has(key) ? DVector<String>(globals->get(key)) : DVector<String>();
		int rlen = pairs.size();
		ERR_FAIL_COND(rlen%2);
		DVector<String>::Read r = pairs.read();
		for (int i = 0; i < rlen; i += 2)
			add_remap(r[i], r[i + 1]);
	}

	if (!globals->has("locale/translation_remaps"))
		return;
	Dictionary remaps = globals->get("locale/translation_remaps");
	List<Variant> keys;
	remaps.get_key_list(&keys);
	for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
		String source = E->get();
		DVector<String> targets = remaps[E->get()];
		DVector<String>::Read r = targets.read();
		for (int i = 0; i < targets.size(); i++) {
			// The path may hold ":" itself ("res://"): the locale follows the last one.
			int split = r[i].find_last(":");
			if (split == -1)
				continue;
			add_remap(source, r[i].substr(0, split), r[i].substr(split + 1, r[i].length()));
		}
	}
}

void PathRemap::_bind_methods() {
	ObjectTypeDB::bind_method("add_remap", &PathRemap::add_remap, Variant(""));
	ObjectTypeDB::bind_method("has_remap", &PathRemap::has_remap);
	ObjectTypeDB::bind_method("get_remap", &PathRemap::get_remap);
	ObjectTypeDB::bind_method("erase_remap", &PathRemap::erase_remap);
	ObjectTypeDB::bind_method("clear_remaps", &PathRemap::clear_remaps);
}

PathRemap::PathRemap() {
	singleton = this;
}

PathRemap::~PathRemap() {
	if (singleton == this)
		singleton = nullptr;
}
