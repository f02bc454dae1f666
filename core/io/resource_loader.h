/* ResourceLoader: the registry through which every resource is loaded by
 * path. Format loaders are asked in table order; the first that recognises
 * the extension, accepts the type hint and produces a resource wins. Paths
 * are made project-local first, answered from the cache when they can be,
 * and remapped for the current locale only for reading: a resource always
 * carries the path it was asked for.
 * Trust by source: a load whose local path is not inside the project
 * (user://, absolute paths, anything that climbs out of res://) is
 * restricted, and the format loaders then create no script classes, keep no
 * "script" property and follow external references only into the project.
 * No loaded resource holds itself: the format loaders refuse a file whose
 * values would make one (see Reading).
 * The table is filled on the main thread during start-up and never shrinks;
 * it does not own the loaders. */
#ifndef RESOURCE_LOADER_H
#define RESOURCE_LOADER_H

#include "core/list.h"
#include "core/map.h"
#include "core/resource.h"

/* A load done stage by stage: poll does one stage; ERR_FILE_EOF means done
 * and get_resource holds the result; any other error is a failure. A step
 * loader takes, when made, whether the load it belongs to is restricted. */
class ResourceInteractiveLoader : public Reference {
	OBJ_TYPE(ResourceInteractiveLoader, Reference);

	bool restricted;

protected:
	static void _bind_methods();

public:
	virtual void set_local_path(const String &p_local_path) = 0;
	virtual Ref<Resource> get_resource() = 0;
	virtual Error poll() = 0;
	virtual int get_stage() const = 0;
	virtual int get_stage_count() const = 0;
	/* Polls until poll answers something other than OK, and answers that. */
	virtual Error wait();

	/* Whether the load this loader was made for is restricted. */
	bool is_restricted() const { return restricted; }

	ResourceInteractiveLoader();
};

/* A load that is already done: one stage, finished from the start. */
class ResourceInteractiveLoaderDefault : public ResourceInteractiveLoader {
	OBJ_TYPE(ResourceInteractiveLoaderDefault, ResourceInteractiveLoader);

public:
	Ref<Resource> resource;

	virtual void set_local_path(const String &p_local_path) override { (void)p_local_path; }
	virtual Ref<Resource> get_resource() override { return resource; }
	virtual Error poll() override { return ERR_FILE_EOF; }
	virtual int get_stage() const override { return 1; }
	virtual int get_stage_count() const override { return 1; }

	ResourceInteractiveLoaderDefault() {}
};

/* One file format. A loader overrides load, load_interactive or both: each
 * default is written in terms of the other, and a loader that overrides
 * neither fails its loads with ERR_BUG. */
class ResourceFormatLoader {
public:
	virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, Error *r_error = nullptr);
	/* p_path is the file to read, p_original_path the local path the
	 * resource will carry. */
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr);
	virtual void get_recognized_extensions(List<String> *p_extensions) const = 0;
	virtual void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const;
	bool recognize(const String &p_extension) const;
	virtual bool handles_type(const String &p_type) const = 0;
	/* Empty when the loader does not know the file. */
	virtual String get_resource_type(const String &p_path) const = 0;
	virtual void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false);
	/* The files a load of p_path loads inside it, as the file stands on disk
	 * and as this loader would follow them (the trust rules included):
	 * nothing is loaded or made, and nothing is reported of a file that does
	 * not read. By default what get_dependencies lists. */
	virtual void get_loaded_files(const String &p_path, List<String> *r_paths);
	virtual Error load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const;
	virtual Error rename_dependencies(const String &p_path, const Map<String, String> &p_map);

	virtual ~ResourceFormatLoader() {}
};

typedef void (*ResourceLoadErrorNotify)(void *p_ud, const String &p_text);
typedef void (*DependencyErrorNotify)(void *p_ud, const String &p_loading, const String &p_which, const String &p_type);

class ResourceLoader {
	enum {
		MAX_LOADERS = 64
	};

	static ResourceFormatLoader *loader[MAX_LOADERS];
	static int loader_count;
	static bool abort_on_missing_resource;

	static RES _load(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error, bool p_trusted);
	/* Whether p_local_path may not load now: it is being loaded on this
	 * thread, or the loads here are MAX_NESTING_DEPTH deep; reported, naming
	 * the chain. */
	static bool _refuse_chain(const String &p_local_path);
	static String _local_path(const String &p_path);
	static String _remapped_path(const String &p_local_path);

public:
	static ResourceLoadErrorNotify err_notify;
	static void *err_notify_ud;
	static DependencyErrorNotify dep_err_notify;
	static void *dep_err_notify_ud;

	/* Null when nothing can read the path; r_error then holds what the last
	 * loader tried set, or ERR_CANT_OPEN. A path that is being loaded on
	 * this thread already (a file that refers to itself, or A -> B -> A),
	 * and one that would load MAX_NESTING_DEPTH files inside one another,
	 * give null with ERR_FILE_CORRUPT and a report naming the chain:
	 * "The files refer to one another in a cycle, which cannot load:
	 * res://a.tres -> res://b.tres -> res://a.tres." */
	static RES load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false, Error *r_error = nullptr);
	static Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false, Error *r_error = nullptr);
	/* load, never restricted: for the paths the operator names on the
	 * command line. What that file refers to is judged by its own path. */
	static RES load_unrestricted(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false, Error *r_error = nullptr);
	/* The file a load of p_path reads: its project path, completed when it
	 * ends in "*", then remapped; empty when no completion exists. */
	static String get_load_path(const String &p_path, const String &p_type_hint = "");

	static void add_resource_format_loader(ResourceFormatLoader *p_format_loader, bool p_at_front = false);
	/* Takes a loader out, the others keeping their order; reported when it is not listed. */
	static void remove_resource_format_loader(ResourceFormatLoader *p_format_loader);
	/* The table in the order it is tried. */
	static int get_loader_count() { return loader_count; }
	static ResourceFormatLoader *get_loader(int p_index) { return (p_index >= 0 && p_index < loader_count) ? loader[p_index] : nullptr; }

	static void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions);
	static String get_resource_type(const String &p_path);
	static void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false);
	/* The files a load of p_path would load inside it, as the file stands on
	 * disk (ResourceFormatLoader::get_loaded_files of the loader its
	 * extension names), each as the project names it; none for a file that
	 * is not there. */
	static void get_loaded_files(const String &p_path, List<String> *r_paths);
	static Error rename_dependencies(const String &p_path, const Map<String, String> &p_map);
	static Ref<ResourceImportMetadata> load_import_metadata(const String &p_path);

	/* A path ending in "*" becomes the first existing file (or remapped
	 * path) of that stem with an extension of a loader for the type; empty
	 * when there is none. Other paths are answered unchanged. */
	static String find_complete_path(const String &p_path, const String &p_type);
	static String guess_full_filename(const String &p_path, const String &p_type);

	static void set_abort_on_missing_resources(bool p_abort) { abort_on_missing_resource = p_abort; }
	static bool get_abort_on_missing_resources() { return abort_on_missing_resource; }

	/* The hooks, called only when set. */
	static void notify_load_error(const String &p_err) {
		if (err_notify)
			err_notify(err_notify_ud, p_err);
	}
	static void notify_dependency_error(const String &p_path, const String &p_dependency, const String &p_type) {
		if (dep_err_notify)
			dep_err_notify(dep_err_notify_ud, p_path, p_dependency, p_type);
	}

	/* Trust by source. A path is restricted unless it lies in the project:
	 * "res://" never climbing out with "..". */
	static bool is_path_restricted(const String &p_path);
	/* Whether the innermost load this thread is making through the registry
	 * is restricted. Outside any such load a format loader cannot know
	 * where its bytes came from, and the answer is true. */
	static bool is_load_restricted();
	/* The rules a format loader applies while restricted: Script and every
	 * class derived from it are refused (the load fails); the "script" and
	 * "script/script" properties are dropped, with a warning naming the
	 * file; internal paths are only "local://" and a number; external
	 * references are followed only into the project. */
	static bool is_type_allowed_restricted(const String &p_type);
	static bool is_property_allowed_restricted(const String &p_property, const String &p_local_path);
	/* A reference the file at p_local_path makes to p_path, of the class
	 * p_type, is kept unless that class is a script: then it is dropped with
	 * a warning naming both files. A file that declares a script class for a
	 * reference in its header is refused by its loader instead. */
	static bool is_reference_allowed_restricted(const String &p_type, const String &p_local_path, const String &p_path);
	/* A reference the file at p_local_path makes to p_path is followed only
	 * into the project: else it is not, with a warning naming both files. */
	static bool is_reference_path_allowed_restricted(const String &p_local_path, const String &p_path);
	/* Why a reference to p_path, of the class p_type, gave no resource, for
	 * the format loaders' reports: "is a KXScript, which does not load as
	 * type Texture" when the file holds another class or no loader reads it
	 * as that one, "exists but does not load as type Texture" when a loader
	 * tried, or the chain of loads it failed on (get_chain_refusal); empty
	 * when there is no file, which their reports call missing. */
	static String get_reference_failure(const String &p_path, const String &p_type);
	/* Why a load of p_path on this thread gives no whole resource for the
	 * chain of loads it lies on, for the reports of the loads above it (a
	 * format loader's reference, a script's base or preload): "is in a cycle
	 * of files that refer to one another: res://a.tres -> res://b.tres ->
	 * res://a.tres" when it is being loaded, or was refused on such a cycle
	 * since the outermost load began; "is on a chain of files that load
	 * inside one another deeper than the engine allows (128)" for one on a
	 * chain refused past the limit; empty otherwise. get_reference_failure
	 * gives this first. */
	static String get_chain_refusal(const String &p_path);
	static bool is_internal_path_allowed_restricted(const String &p_path);
	static bool is_external_path_allowed_restricted(const String &p_path);

	/* A resource a format loader is filling on this thread, from when it is
	 * made until its last value is set (one step of a step loader, within
	 * which a reference may load other files). p_id is its id in the file,
	 * empty for the file's main resource; p_file, the loader's own text, is
	 * kept, not copied. A null resource marks a step that fills nothing new. */
	class Reading {
		const Resource *resource;
		const String &file;
		const String id;
		const Reading *outer;
		mutable String closed_by; // a file refused for referring back to this one

		friend class ResourceLoader;

	public:
		Reading(const Resource *p_resource, const String &p_file, const String &p_id);
		~Reading();
		Reading(const Reading &) = delete;
		void operator=(const Reading &) = delete;
	};
	/* A value that holds a resource still being read, itself or in its
	 * Arrays and Dictionaries (keys and values), would make it hold itself,
	 * directly or through the resource being filled, and keep it alive for
	 * ever: the format loaders refuse the file with ERR_FILE_CORRUPT. Empty
	 * when p_value holds none; else what refers to what, the innermost
	 * resource being read the referrer: "The sub-resource 1 refers to
	 * itself", "The sub-resource 2 refers to the main resource of
	 * \"res://a.res\", which is still being read" (the file is named when it
	 * is another's). A file so refused marks the resource it referred back
	 * to, whose own file is then refused at its next value, whatever that
	 * holds: "The sub-resource 1 refers to \"res://b.tres\", which refers
	 * back to it". */
	static String get_reading_cycle(const Variant &p_value);

private:
	static const Reading *_find_reading(const Variant &p_value, int p_depth);
};

#endif // RESOURCE_LOADER_H
