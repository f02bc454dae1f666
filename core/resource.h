/* Resource: the base of every data object that can be loaded from or saved to
 * a file. It adds to a counted object a path (empty for a resource made in
 * memory), a user-visible name, a sub-resource number for the file formats,
 * owners told of changes by a direct call, and the resource virtual slots,
 * which keep their order after Object's in every resource class.
 * ResourceCache maps every non-empty path to the one resource holding it; the
 * map holds plain pointers and keeps nothing alive, and each entry is changed
 * only by the resource it names, under the cache's lock.
 * ResourceImportMetadata is the record of how a resource was imported. */
#ifndef RESOURCE_H
#define RESOURCE_H

#include "core/dvector.h"
#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/os/rw_lock.h"
#include "core/reference.h"
#include "core/rid.h"
#include "core/set.h"
#include "core/vector.h"

#include <cstring>

/* Where a resource came from: the import editor, the source files with their
 * digests (stored as given, never computed here) and the import options. */
class ResourceImportMetadata : public Reference {
	OBJ_TYPE(ResourceImportMetadata, Reference);

public:
	struct Source {
		String path;
		String md5;
	};

private:
	Vector<Source> sources;
	String editor;
	Map<String, Variant> options; // never NIL, OBJECT or _RID values

	DVector<String> _get_options() const;

protected:
	virtual bool _use_builtin_script() const override { return false; }
	static void _bind_methods();

public:
	void set_editor(const String &p_editor) { editor = p_editor; }
	String get_editor() const { return editor; }

	void add_source(const String &p_path, const String &p_md5 = "");
	String get_source_path(int p_idx) const;
	String get_source_md5(int p_idx) const;
	void set_source_md5(int p_idx, const String &p_md5);
	void remove_source(int p_idx);
	int get_source_count() const { return sources.size(); }

	/* NIL removes the option; objects and RIDs are refused. */
	void set_option(const String &p_key, const Variant &p_value);
	bool has_option(const String &p_key) const { return options.has(p_key); }
	Variant get_option(const String &p_key) const;
	/* In ascending order of the names. */
	void get_options(List<String> *r_options) const;

	ResourceImportMetadata() {}
};

class Resource : public Reference {
	OBJ_TYPE(Resource, Reference);

	Set<uint32_t> owners; // instance IDs
	String name;
	String path;
	int subindex = 0;

	friend class ResourceCache;

	Ref<Resource> _duplicate(bool p_subresources, Map<const Resource *, Ref<Resource>> &r_copies, int p_depth) const;

protected:
	virtual bool _use_builtin_script() const override { return true; }
	static void _bind_methods();

	/* The script-facing path setters: without and with taking over the cache entry. */
	void _set_path(const String &p_path) { set_path(p_path, false); }
	void _take_over_path(const String &p_path) { set_path(p_path, true); }

public:
	static void register_custom_data_to_otdb();

	virtual String get_base_extension() const { return "res"; }
	/* Called at the end of every path change. */
	virtual void _resource_path_changed() {}
	virtual bool editor_can_reload_from_file() { return true; }
	/* Reads the stored properties of the file at the path again, keeping this
	 * object, its path and its cache entry. */
	virtual void reload_from_file();
	/* A path another resource holds is refused unless taken over; taking
	 * over leaves the other resource without a path. */
	virtual void set_path(const String &p_path, bool p_take_over = false);
	/* The server-side data the resource owns; none for the base. */
	virtual RID get_rid() const { return RID(); }

	String get_path() const { return path; }
	void set_name(const String &p_name) { name = p_name; }
	String get_name() const { return name; }
	void set_subindex(int p_sub_index) { subindex = p_sub_index; }
	int get_subindex() const { return subindex; }

	void emit_changed();

	void register_owner(Object *p_owner);
	void unregister_owner(Object *p_owner);
	/* Calls "resource_changed" with this resource on every live owner. */
	void notify_change_to_owners();

	/* A new resource of this class with the stored properties copied; with
	 * p_subresources, resources held directly by properties are copied too,
	 * each once, so shared ones stay shared and cycles end. */
	Ref<Resource> duplicate(bool p_subresources = false) const;

	/* Resources keep no import record: accepted and ignored, read as null. */
	void set_import_metadata(const Ref<ResourceImportMetadata> &p_metadata) { (void)p_metadata; }
	Ref<ResourceImportMetadata> get_import_metadata() const { return Ref<ResourceImportMetadata>(); }

	Resource() {}
	~Resource();
};

typedef Ref<Resource> RES;

/* The process-wide table from path to resource. Lookups hand out counted
 * handles taken while the entry is held, so a resource being freed on another
 * thread is never handed out. */
class ResourceCache {
	friend class Resource;

	/* A path as the table keeps it: beside its hash, one byte a character
	 * while every character fits in a byte (paths nearly always do), so a
	 * lookup reads one short block instead of the text's four bytes a
	 * character. A lookup key only points at the caller's text; a copy (made
	 * only when a path is stored) keeps the characters. */
	struct PathKey {
		enum {
			INLINE_CHARS = 48 // most project paths: kept in the table's own entry
		};
		const String *text = nullptr;
		uint32_t hash = 0;
		int length = 0;
		bool wide = false; // the characters are whole CharTypes
		uint8_t inline_chars[INLINE_CHARS];
		Vector<uint8_t> chars; // the characters when they do not fit inline

		const uint8_t *_chars() const { return chars.size() ? chars.ptr() : inline_chars; }
		int _byte_count() const { return wide ? length * (int)sizeof(CharType) : length; }
		bool matches(const String &p_text) const;

		PathKey() {}
		PathKey(const String &p_text)
		    : text(&p_text) {}
		PathKey(const PathKey &p_key);
		PathKey &operator=(const PathKey &p_key);
		bool operator==(const PathKey &p_key) const {
			if (text)
				return p_key.text ? *text == *p_key.text : p_key.matches(*text);
			if (p_key.text)
				return matches(*p_key.text);
			return hash == p_key.hash && length == p_key.length && wide == p_key.wide && memcmp(_chars(), p_key._chars(), _byte_count()) == 0;
		}
	};
	struct PathKeyHasher {
		static _FORCE_INLINE_ uint32_t hash(const PathKey &p_key) { return p_key.text ? p_key.text->hash() : p_key.hash; }
	};

	static RWLock lock;
	static HashMap<PathKey, Resource *, PathKeyHasher> resources;

public:
	/* Empties the table, reporting when resources are still in it; the
	 * resources themselves are not touched. */
	static void clear();
	static void reload_externals();
	static bool has(const String &p_path);
	/* Null when nothing live holds the path. */
	static Ref<Resource> get(const String &p_path);
	static void dump(const char *p_file = nullptr, bool p_short = false);
	static void get_cached_resources(List<Ref<Resource>> *p_resources);
	static int get_cached_resource_count();
};

#endif // RESOURCE_H
