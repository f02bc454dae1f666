/* The binary resource format ("RSRC", or "RSCC" when the whole file is a
 * compressed container): a main resource, its built-in sub-resources and
 * references to other files, with property values in this format's own value
 * encoding. The step loader reads the header and lists once, then builds one
 * dependency or resource per poll. Everything read is checked against the
 * bytes left in the file before it sizes an allocation or a loop, and values
 * nest at most MAX_NESTING_DEPTH deep. */
#ifndef RESOURCE_FORMAT_BINARY_H
#define RESOURCE_FORMAT_BINARY_H

#include "core/io/resource_format_rules.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/resource_saver_walk.h"
#include "core/os/file_access.h"

class ResourceInteractiveLoaderBinary : public ResourceInteractiveLoader {
	String local_path;
	String resource_path;
	Ref<Resource> resource;
	FileAccess *f = nullptr;
	uint64_t import_metadata_offset = 0;
	Vector<char> str_buf;
	List<RES> resource_cache;
	Vector<StringName> string_map;

	struct ExtResoucre {
		String path;
		String type;
		bool dropped = false; // not followed by the trust rules: its stage said so, values hold null
	};
	struct IntResoucre {
		String path;
		uint64_t offset;
	};
	Vector<ExtResoucre> external_resources;
	Vector<IntResoucre> internal_resources;
	Vector<int> internal_ids; // of the entries named "local://N", sorted: what a value may refer to by id

	Error error = OK;
	int stage = 0;
	bool restricted;
	bool truncated = false; // a read ran past the end of the file
	resource_format::FileReferences file_references;
	int reading_id = 0; // the id of the resource being read, when it has one
	bool reading_has_id = false;

	friend class ResourceFormatLoaderBinary;

	uint64_t _left() const;
	/* A string of the file: false (and nothing allocated) when its length
	 * does not fit the bytes left. A type or a path ends at its first zero
	 * byte; a value or an entry of the string table (p_whole) is read whole,
	 * its zero characters kept. */
	bool _get_string(String &r_string, bool p_whole = false);
	bool _get_string_index(StringName &r_name);
	String _resolve_path(const String &p_path) const;
	RES _load_external(const String &p_path, const String &p_type);
	Error _parse_variant(Variant &r_v, int p_depth);
	template <class T>
	Error _parse_word_array(Variant &r_v);
	/* false (the load refused, with the report) when an option holds a
	 * resource still being read. */
	bool _read_import_metadata();
	/* The report of a value nested past the limit; ERR_FILE_CORRUPT. */
	Error _refuse_nesting();
	/* Refuses the file for the cycle p_cycle names (see
	 * ResourceLoader::get_reading_cycle, FileReferences); false for none. */
	bool _refuse_cycle(const String &p_cycle);
	void _close();

public:
	Map<String, String> remaps;

	virtual void set_local_path(const String &p_local_path) override;
	virtual Ref<Resource> get_resource() override;
	virtual Error poll() override;
	virtual int get_stage() const override;
	virtual int get_stage_count() const override;

	void open(FileAccess *p_f);
	String recognize(FileAccess *p_f);
	void get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types);
	/* What a load of the file would load inside it: the files it lists, in
	 * order, each only where the load would follow it. */
	void get_loaded_files(FileAccess *p_f, List<String> *r_paths);
	Error parse_variant(Variant &r_v);
	String get_unicode_string();
	/* Whether the rules for files from outside the project apply. */
	void set_restricted(bool p_restricted) { restricted = p_restricted; }

	ResourceInteractiveLoaderBinary();
	~ResourceInteractiveLoaderBinary();
};

class ResourceFormatLoaderBinary : public ResourceFormatLoader {
public:
	virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
	virtual void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	virtual void get_loaded_files(const String &p_path, List<String> *r_paths) override;
	virtual Error load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const override;
	/* The file is replaced by one rename of the rewritten copy over it. */
	virtual Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;
};

class ResourceFormatSaverBinaryInstance : public ResourceSaverWalk {
	String local_path;
	String base_dir;
	bool relative_paths = false;
	bool omit_editor_properties = false;
	bool big_endian = false;
	bool set_subresource_paths = false;
	FileAccess *f = nullptr;
	Map<StringName, int> string_map;
	Vector<StringName> strings;

	/* A property a resource stores, found before anything is written; its
	 * value is read when the resource is. */
	struct Property {
		int name_idx;
		PropertyInfo pi;
	};
	struct ResourceData {
		String type;
		List<Property> properties;
	};
	/* A value of the resource being written that the file keeps. */
	struct KeptValue {
		const Property *property = nullptr;
		Variant value;
	};
	Vector<KeptValue> kept_values; // room kept from one resource to the next; empty past the kept ones
	resource_format::WriteWatch watch;

	virtual void _met_value(const Variant &p_value) override;
	void _write_string(const String &p_string);
	bool _is_external(const RES &p_res) const;
	/* The resource's block: its type, then the values it keeps, read here. */
	Error _write_resource(const RES &p_resource, const ResourceData &p_data);

public:
	int get_string_index(const String &p_string);
	void write_variant(const Variant &p_property, const PropertyInfo &p_hint = PropertyInfo(), int p_depth = 0);
	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
};

class ResourceFormatSaverBinary : public ResourceFormatSaver {
public:
	static ResourceFormatSaverBinary *singleton;

	virtual Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	virtual bool recognize(const RES &p_resource) const override;
	virtual void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;

	ResourceFormatSaverBinary();
};

#endif // RESOURCE_FORMAT_BINARY_H
