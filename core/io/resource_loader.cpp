/* The loader table, loading by path (one-shot and stage by stage), the file
 * queries, and the record of the loads under way on each thread, which
 * decides whether a load is restricted and stops a file from loading itself
 * again while it is being loaded, with the resources the format loaders are
 * filling, which no value they read may hold. */
#include "core/io/resource_loader.h"
#include "core/io/resource_format_rules.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/path_remap.h"
#include "core/print_string.h"
#include "core/variant_parser.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

ResourceFormatLoader *ResourceLoader::loader[MAX_LOADERS];
int ResourceLoader::loader_count = 0;
bool ResourceLoader::abort_on_missing_resource = true;
ResourceLoadErrorNotify ResourceLoader::err_notify = nullptr;
void *ResourceLoader::err_notify_ud = nullptr;
DependencyErrorNotify ResourceLoader::dep_err_notify = nullptr;
void *ResourceLoader::dep_err_notify_ud = nullptr;

namespace {

/* The loads this thread is making through the registry, innermost last. The
 * paths are the callers' own texts, alive while their loads last. */
struct LoadFrame {
	const String *local_path;
	bool restricted;
};

thread_local LoadFrame load_frames[MAX_NESTING_DEPTH];
thread_local int load_depth = 0;

/* The format loader whose default load, or default load_interactive, this
 * thread is inside: meeting the other default of the same loader means it
 * overrides neither. */
thread_local const ResourceFormatLoader *default_load_of = nullptr;
thread_local const ResourceFormatLoader *default_interactive_of = nullptr;

/* The frame of the outermost load of p_local_path this thread is making; -1 when none. */
int _frame_loading(const String &p_local_path) {
	for (int i = 0; i < load_depth; i++) {
		if (*load_frames[i].local_path == p_local_path)
			return i;
	}
	return -1;
}

/* A chain of loads this thread refused: a file met again inside its own
 * loading (the last path is the first), or one past the nesting limit. Kept
 * from the start of the outermost load until the next one, so that the
 * reports of the loads whose references failed below it can say why. */
struct RefusedChain {
	Vector<String> paths; // outermost first
	bool too_deep = false;
};

thread_local Vector<RefusedChain> refused_chains;

/* The chain from the load of frame p_from inward, and p_local_path. */
RefusedChain _chain_from(int p_from, const String &p_local_path, bool p_too_deep) {
	RefusedChain chain;
	for (int i = p_from; i < load_depth; i++)
		chain.paths.push_back(*load_frames[i].local_path);
	chain.paths.push_back(p_local_path);
	chain.too_deep = p_too_deep;
	return chain;
}

/* The paths in order; a chain past the limit by its two ends. */
String _chain_text(const RefusedChain &p_chain) {
	return resource_format::chain_text(p_chain.paths, p_chain.too_deep);
}

String _chain_reason(const RefusedChain &p_chain) {
	if (p_chain.too_deep)
		return "is on a chain of files that load inside one another deeper than the engine allows (" + itos(MAX_NESTING_DEPTH) + ")";
	return "is in a cycle of files that refer to one another: " + _chain_text(p_chain);
}

/* The resources the format loaders are filling on this thread, innermost
 * first: each Reading lives on its step's stack and links to the one around it. */
thread_local const ResourceLoader::Reading *innermost_reading = nullptr;

/* Enters a load for the time a format loader works on it. */
class LoadScope {
public:
	LoadScope(const String &p_local_path, bool p_restricted) {
		if (load_depth == 0)
			refused_chains.clear();
		load_frames[load_depth].local_path = &p_local_path;
		load_frames[load_depth].restricted = p_restricted;
		load_depth++;
	}
	~LoadScope() { load_depth--; }
};

bool _ends_in_star(const String &p_path) {
	int len = p_path.length();
	return len && p_path[len - 1] == '*';
}

bool _verbose() {
	return OS::get_singleton() && OS::get_singleton()->is_stdout_verbose();
}

} // namespace

/* ------------------------------------------------------ step-by-step loads */

ResourceInteractiveLoader::ResourceInteractiveLoader()
    : restricted(ResourceLoader::is_load_restricted()) {
}

Error ResourceInteractiveLoader::wait() {
	Error err = poll();
	while (err == OK)
		err = poll();
	return err;
}

void ResourceInteractiveLoader::_bind_methods() {
	ObjectTypeDB::bind_method("get_resource", &ResourceInteractiveLoader::get_resource);
	ObjectTypeDB::bind_method("poll", &ResourceInteractiveLoader::poll);
	ObjectTypeDB::bind_method("wait", &ResourceInteractiveLoader::wait);
	ObjectTypeDB::bind_method("get_stage", &ResourceInteractiveLoader::get_stage);
	ObjectTypeDB::bind_method("get_stage_count", &ResourceInteractiveLoader::get_stage_count);
}

/* ---------------------------------------------------------- format loaders */

bool ResourceFormatLoader::recognize(const String &p_extension) const {
	List<String> extensions;
	get_recognized_extensions(&extensions);
	String ext = p_extension.extension();
	for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
		if (E->get().nocasecmp_to(ext) == 0)
			return true;
	}
	return false;
}

void ResourceFormatLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	if (p_type == "" || handles_type(p_type))
		get_recognized_extensions(p_extensions);
}

Ref<ResourceInteractiveLoader> ResourceFormatLoader::load_interactive(const String &p_path, Error *r_error) {
	bool overrides_neither = default_load_of == this;
	if (overrides_neither) {
		if (r_error)
			*r_error = ERR_BUG;
		ERR_FAIL_COND_V(overrides_neither, Ref<ResourceInteractiveLoader>());
	}

	const ResourceFormatLoader *outer = default_interactive_of;
	default_interactive_of = this;
	RES res = load(p_path, p_path, r_error);
	default_interactive_of = outer;
	if (res.is_null())
		return Ref<ResourceInteractiveLoader>();

	Ref<ResourceInteractiveLoaderDefault> ril = memnew(ResourceInteractiveLoaderDefault);
	ril->resource = res;
	return ril;
}

RES ResourceFormatLoader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	bool overrides_neither = default_interactive_of == this;
	if (overrides_neither) {
		if (r_error)
			*r_error = ERR_BUG;
		ERR_FAIL_COND_V(overrides_neither, RES());
	}

	const ResourceFormatLoader *outer = default_load_of;
	default_load_of = this;
	Ref<ResourceInteractiveLoader> ril = load_interactive(p_path, r_error);
	default_load_of = outer;
	if (ril.is_null())
		return RES();
	ril->set_local_path(p_original_path);

	while (true) {
		Error err = ril->poll();
		if (err == ERR_FILE_EOF)
			break;
		if (r_error)
			*r_error = err;
		ERR_FAIL_COND_V(err!=OK, RES());
	}

	if (r_error)
		*r_error = OK;
	return ril->get_resource();
}

void ResourceFormatLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	(void)p_path;
	(void)p_dependencies;
	(void)p_add_types;
}

void ResourceFormatLoader::get_loaded_files(const String &p_path, List<String> *r_paths) {
	get_dependencies(p_path, r_paths, false);
}

Error ResourceFormatLoader::load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const {
	(void)p_path;
	(void)r_var;
	return ERR_UNAVAILABLE;
}

Error ResourceFormatLoader::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	(void)p_path;
	(void)p_map;
	return OK;
}

/* ---------------------------------------------------------------- registry */

String ResourceLoader::_local_path(const String &p_path) {
	if (p_path.is_rel_path())
		return "res://" + p_path;
	if (Globals::get_singleton())
		return Globals::get_singleton()->localize_path(p_path);
	return p_path;
}

String ResourceLoader::_remapped_path(const String &p_local_path) {
	if (PathRemap::get_singleton())
		return PathRemap::get_singleton()->get_remap(p_local_path);
	return p_local_path;
}

bool ResourceLoader::_refuse_chain(const String &p_local_path) {
	// A file that refers to itself, directly or through others, would load
	// for ever; a chain of distinct files is bounded like any nesting.
	int again = _frame_loading(p_local_path);
	if (again == -1 && load_depth < MAX_NESTING_DEPTH)
		return false;
	refused_chains.push_back(_chain_from(again == -1 ? 0 : again, p_local_path, again == -1));
	const RefusedChain &chain = refused_chains[refused_chains.size() - 1];
	if (chain.too_deep)
		ERR_PRINT("The files load inside one another deeper than the engine allows (" + itos(MAX_NESTING_DEPTH) + "): " + _chain_text(chain) + ".");
	else
		ERR_PRINT("The files refer to one another in a cycle, which cannot load: " + _chain_text(chain) + ".");
	return true;
}

String ResourceLoader::get_chain_refusal(const String &p_path) {
	String local_path = _local_path(p_path);
	// Being loaded: the one now asked for would close the cycle.
	int again = _frame_loading(local_path);
	if (again != -1) {
		refused_chains.push_back(_chain_from(again, local_path, false));
		return _chain_reason(refused_chains[refused_chains.size() - 1]);
	}
	for (int i = refused_chains.size() - 1; i >= 0; i--) {
		const RefusedChain &chain = refused_chains[i];
		// A cycle's last path is its first again.
		int on_chain = chain.too_deep ? chain.paths.size() : chain.paths.size() - 1;
		for (int j = 0; j < on_chain; j++) {
			if (chain.paths[j] == local_path)
				return _chain_reason(chain);
		}
	}
	return String();
}

RES ResourceLoader::_load(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error, bool p_trusted) {
	if (r_error)
		*r_error = ERR_CANT_OPEN;

	String local_path = _local_path(p_path);
	if (_ends_in_star(local_path))
		local_path = find_complete_path(local_path, p_type_hint);
	ERR_FAIL_COND_V(local_path=="", RES());

	if (!p_no_cache) {
		RES cached = ResourceCache::get(local_path);
		if (cached.is_valid()) {
			if (_verbose())
				print_line("load resource: " + local_path + " (cached)");
			if (r_error)
				*r_error = OK;
			return cached;
		}
	}

	if (_refuse_chain(local_path)) {
		if (r_error)
			*r_error = ERR_FILE_CORRUPT;
		return RES();
	}

	String remapped_path = _remapped_path(local_path);
	if (_verbose())
		print_line("load resource: " + remapped_path);
	String extension = remapped_path.extension();

	LoadScope scope(local_path, !p_trusted && !VariantParser::ResourcePaths::is_project_path(local_path));
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		if (p_type_hint != "" && !loader[i]->handles_type(p_type_hint))
			continue;

		RES res = loader[i]->load(remapped_path, local_path, r_error);
		if (res.is_null())
			continue;
		if (!p_no_cache)
			res->set_path(local_path);
		return res;
	}

	ERR_FAIL_V(RES());
}

RES ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	return _load(p_path, p_type_hint, p_no_cache, r_error, false);
}

RES ResourceLoader::load_unrestricted(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	return _load(p_path, p_type_hint, p_no_cache, r_error, true);
}

String ResourceLoader::get_load_path(const String &p_path, const String &p_type_hint) {
	String local_path = _local_path(p_path);
	if (_ends_in_star(local_path))
		local_path = find_complete_path(local_path, p_type_hint);
	if (local_path == "")
		return String();
	return _remapped_path(local_path);
}

Ref<ResourceInteractiveLoader> ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	if (r_error)
		*r_error = ERR_CANT_OPEN;

	String local_path = _local_path(p_path);
	if (_ends_in_star(local_path))
		local_path = find_complete_path(local_path, p_type_hint);
	ERR_FAIL_COND_V(local_path=="", Ref<ResourceInteractiveLoader>());

	if (!p_no_cache) {
		RES cached = ResourceCache::get(local_path);
		if (cached.is_valid()) {
			if (_verbose())
				print_line("load resource: " + local_path + " (cached)");
			if (r_error)
				*r_error = OK;
			Ref<ResourceInteractiveLoaderDefault> ril = memnew(ResourceInteractiveLoaderDefault);
			ril->resource = cached;
			return ril;
		}
	}

	if (_refuse_chain(local_path)) {
		if (r_error)
			*r_error = ERR_FILE_CORRUPT;
		return Ref<ResourceInteractiveLoader>();
	}

	if (_verbose())
		print_line("load resource: ");
	String remapped_path = _remapped_path(local_path);
	String extension = remapped_path.extension();

	LoadScope scope(local_path, !VariantParser::ResourcePaths::is_project_path(local_path));
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		if (p_type_hint != "" && !loader[i]->handles_type(p_type_hint))
			continue;

		Ref<ResourceInteractiveLoader> ril = loader[i]->load_interactive(remapped_path, r_error);
		if (ril.is_null())
			continue;
		if (!p_no_cache)
			ril->set_local_path(local_path);
		return ril;
	}

	ERR_FAIL_V(Ref<ResourceInteractiveLoader>());
}

void ResourceLoader::add_resource_format_loader(ResourceFormatLoader *p_format_loader, bool p_at_front) {
	ERR_FAIL_COND(loader_count >= MAX_LOADERS);

	if (p_at_front) {
		for (int i = loader_count; i > 0; i--)
			loader[i] = loader[i - 1];
		loader[0] = p_format_loader;
	} else {
		loader[loader_count] = p_format_loader;
	}
	loader_count++;
}

void ResourceLoader::remove_resource_format_loader(ResourceFormatLoader *p_format_loader) {
	int i = 0;
	while (i < loader_count && loader[i] != p_format_loader)
		i++;
	ERR_FAIL_COND(i == loader_count);
	for (; i + 1 < loader_count; i++)
		loader[i] = loader[i + 1];
	loader_count--;
	loader[loader_count] = nullptr;
}

void ResourceLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) {
	for (int i = 0; i < loader_count; i++)
		loader[i]->get_recognized_extensions_for_type(p_type, p_extensions);
}

String ResourceLoader::get_resource_type(const String &p_path) {
	String local_path = _local_path(p_path);
	for (int i = 0; i < loader_count; i++) {
		String result = loader[i]->get_resource_type(local_path);
		if (result != "")
			return result;
	}
	return "";
}

void ResourceLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	String remapped_path = _remapped_path(_local_path(p_path));
	String extension = remapped_path.extension();
	for (int i = 0; i < loader_count; i++) {
		if (loader[i]->recognize(extension))
			loader[i]->get_dependencies(remapped_path, p_dependencies, p_add_types);
	}
}

namespace {

/* The files each file on disk names, kept by the file's version
 * (FileAccess::get_file_version) from one call to the next: each save
 * reads the files it reaches, and a server that saves many files naming
 * one large shared file would read that one at every save. A file whose
 * version cannot be told is read each time. Shared by the threads that
 * save; at most KEPT files (a few MiB), all let go when full, which a save
 * reaching fewer files than that never meets again at its next save. In
 * the system's own memory, so that it outlives the engine's pools. */
struct NamedFiles {
	enum {
		KEPT = 16384
	};
	struct Entry {
		FileAccess::Version version;
		const ResourceFormatLoader *loader = nullptr;
		std::vector<std::string> paths;
	};
	std::mutex mutex;
	std::unordered_map<std::string, Entry> files;

	static NamedFiles &get() {
		static NamedFiles *named = new NamedFiles; // never freed: saves may run until the exit
		return *named;
	}
};

} // namespace

void ResourceLoader::get_loaded_files(const String &p_path, List<String> *r_paths) {
	// The first loader of the extension, as a load tries it first; it opens
	// the file, and lists nothing of one that is not there.
	String remapped_path = _remapped_path(_local_path(p_path));
	String extension = remapped_path.extension();
	ResourceFormatLoader *format = nullptr;
	for (int i = 0; i < loader_count && !format; i++) {
		if (loader[i]->recognize(extension))
			format = loader[i];
	}
	if (!format)
		return;

	FileAccess::Version version;
	FileAccess *f = FileAccess::open(remapped_path, FileAccess::READ);
	if (!f)
		return; // nothing to list, as the loader would find
	const bool known = f->get_file_version(version);
	memdelete(f);
	const std::string key = remapped_path.utf8().get_data();
	NamedFiles &named = NamedFiles::get();
	if (known) {
		std::lock_guard<std::mutex> guard(named.mutex);
		auto E = named.files.find(key);
		if (E != named.files.end() && E->second.version == version && E->second.loader == format) {
			for (const std::string &path : E->second.paths)
				r_paths->push_back(String::utf8(path.c_str()));
			return;
		}
	}

	List<String> found;
	format->get_loaded_files(remapped_path, &found);
	NamedFiles::Entry entry;
	entry.version = version;
	entry.loader = format;
	for (const List<String>::Element *E = found.front(); E; E = E->next()) {
		const String path = _local_path(E->get());
		r_paths->push_back(path);
		if (known)
			entry.paths.push_back(path.utf8().get_data());
	}
	if (!known)
		return;
	std::lock_guard<std::mutex> guard(named.mutex);
	if (named.files.size() >= NamedFiles::KEPT)
		named.files.clear();
	named.files[key] = std::move(entry);
}

Error ResourceLoader::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	String extension = _remapped_path(_local_path(p_path)).extension();
	for (int i = 0; i < loader_count; i++) {
		if (loader[i]->recognize(extension))
			return loader[i]->rename_dependencies(p_path, p_map);
	}
	return OK;
}

Ref<ResourceImportMetadata> ResourceLoader::load_import_metadata(const String &p_path) {
	String local_path = _local_path(p_path);
	String extension = p_path.extension();
	Ref<ResourceImportMetadata> ret;
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		if (loader[i]->load_import_metadata(local_path, ret) == OK)
			break;
	}
	return ret;
}

String ResourceLoader::find_complete_path(const String &p_path, const String &p_type) {
	if (!_ends_in_star(p_path))
		return p_path;

	String path = p_path.substr(0, p_path.length() - 1);
	List<String> extensions;
	get_recognized_extensions_for_type(p_type, &extensions);

	List<String> candidates;
	for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
		String candidate = path + E->get();
		if ((PathRemap::get_singleton() && PathRemap::get_singleton()->has_remap(candidate)) || FileAccess::exists(candidate))
			candidates.push_back(candidate);
	}

	if (candidates.size() == 0)
		return "";
	if (candidates.size() == 1 || p_type == "")
		return candidates.front()->get();

	for (const List<String>::Element *E = candidates.front(); E; E = E->next()) {
		String rt = get_resource_type(E->get());
		if (ObjectTypeDB::is_type(rt, p_type))
			return E->get();
	}
	return "";
}

String ResourceLoader::guess_full_filename(const String &p_path, const String &p_type) {
	return find_complete_path(_local_path(p_path), p_type);
}

/* ----------------------------------------------------------- trust by source */

bool ResourceLoader::is_path_restricted(const String &p_path) {
	String local_path = resource_format::localized(p_path);
	return !VariantParser::ResourcePaths::is_project_path(local_path);
}

bool ResourceLoader::is_load_restricted() {
	return load_depth == 0 || load_frames[load_depth - 1].restricted;
}

bool ResourceLoader::is_type_allowed_restricted(const String &p_type) {
	// What a name would make: a name the database does not know makes
	// nothing, an older name its alias target.
	StringName made = ObjectTypeDB::resolve_type(p_type);
	return made == StringName() || !ObjectTypeDB::is_type(made, "Script");
}

bool ResourceLoader::is_property_allowed_restricted(const String &p_property, const String &p_local_path) {
	if (p_property != "script" && p_property != "script/script")
		return true;
	WARN_PRINT("The property \"" + p_property + "\" of \"" + p_local_path + "\" was dropped: files from outside the project attach no scripts.");
	return false;
}

bool ResourceLoader::is_reference_allowed_restricted(const String &p_type, const String &p_local_path, const String &p_path) {
	if (is_type_allowed_restricted(p_type))
		return true;
	WARN_PRINT("The reference of \"" + p_local_path + "\" to \"" + p_path + "\" was not followed: files from outside the project hold no scripts.");
	return false;
}

bool ResourceLoader::is_reference_path_allowed_restricted(const String &p_local_path, const String &p_path) {
	if (is_external_path_allowed_restricted(p_path))
		return true;
	WARN_PRINT("The reference of \"" + p_local_path + "\" to \"" + p_path + "\" was not followed: files from outside the project refer only into it and into user://.");
	return false;
}

String ResourceLoader::get_reference_failure(const String &p_path, const String &p_type) {
	String chain = get_chain_refusal(p_path);
	if (chain != "")
		return chain;
	String local_path = _local_path(p_path);
	String remapped_path = _remapped_path(local_path);
	if (!FileAccess::exists(remapped_path))
		return String();
	String extension = remapped_path.extension();
	bool served = false;
	for (int i = 0; i < loader_count && !served; i++)
		served = loader[i]->recognize(extension) && (p_type == "" || loader[i]->handles_type(p_type));
	String held = get_resource_type(local_path);
	bool named_right = p_type == "" || ObjectTypeDB::is_type(held, p_type);
	if (held != "" && (!served || !named_right))
		return "is a " + held + ", which does not load as type " + p_type;
	return "exists but does not load as type " + p_type;
}

bool ResourceLoader::is_internal_path_allowed_restricted(const String &p_path) {
	if (!p_path.begins_with("local://") || p_path.length() == 8)
		return false;
	for (int i = 8; i < p_path.length(); i++) {
		if (p_path[i] < '0' || p_path[i] > '9')
			return false;
	}
	return true;
}

/* Into the project, or into the game's own data, whose files load under the
 * same restrictions as the one that refers to them: a save that refers to
 * another save loads whole. */
bool ResourceLoader::is_external_path_allowed_restricted(const String &p_path) {
	return VariantParser::ResourcePaths::is_project_path(p_path) || VariantParser::ResourcePaths::is_user_data_path(p_path);
}

/* ------------------------------------------------- resources being read */

ResourceLoader::Reading::Reading(const Resource *p_resource, const String &p_file, const String &p_id)
    : resource(p_resource), file(p_file), id(p_id), outer(innermost_reading) {
	innermost_reading = this;
}

ResourceLoader::Reading::~Reading() {
	innermost_reading = outer;
}

const ResourceLoader::Reading *ResourceLoader::_find_reading(const Variant &p_value, int p_depth) {
	// A reader nests its values within the limit (a meta's a level or two
	// beyond it); a container past twice the limit holds itself, which no
	// reader makes, and is not followed.
	if (p_depth > 2 * MAX_NESTING_DEPTH)
		return nullptr;
	switch (p_value.get_type()) {
		case Variant::OBJECT: {
			const Object *obj = p_value;
			for (const Reading *r = innermost_reading; r && obj; r = r->outer) {
				if (r->resource == obj)
					return r;
			}
			return nullptr;
		}
		case Variant::ARRAY: {
			const Array a = p_value;
			for (int i = 0; i < a.size(); i++) {
				if (const Reading *r = _find_reading(a[i], p_depth + 1))
					return r;
			}
			return nullptr;
		}
		case Variant::DICTIONARY: {
			// Each entry as the dictionary holds it: a key that does not equal
			// itself (a NaN) would not be found again by a look-up.
			const Reading *found = nullptr;
			const Dictionary d = p_value;
			d.for_each([&found, p_depth](const Variant &p_key, const Variant &p_held) {
				found = _find_reading(p_key, p_depth + 1);
				if (!found)
					found = _find_reading(p_held, p_depth + 1);
				return !found;
			});
			return found;
		}
		default:
			return nullptr;
	}
}

String ResourceLoader::get_reading_cycle(const Variant &p_value) {
	const Reading *referrer = innermost_reading;
	if (!referrer)
		return String();
	// Refused once a file refused for referring back to it, whatever the value holds.
	const bool closed = !referrer->closed_by.empty();
	const Reading *held = closed ? nullptr : _find_reading(p_value, 0);
	if (!closed && !held)
		return String();
	String who = referrer->id.empty() ? String("The main resource") : "The sub-resource " + referrer->id;
	if (closed)
		return who + " refers to \"" + referrer->closed_by + "\", which refers back to it";
	if (held == referrer)
		return who + " refers to itself";
	String whom = held->id.empty() ? String("the main resource") : "the sub-resource " + held->id;
	if (held->file != referrer->file) {
		whom += " of \"" + held->file + "\"";
		// Its own file is refused too, though the reference it made to this
		// one comes back to it as null.
		if (held->closed_by.empty())
			held->closed_by = referrer->file;
	}
	return who + " refers to " + whom + ", which is still being read";
}
