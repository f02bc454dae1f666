/* The XML resource format: one resource, the resources it embeds and the
 * references to resources of other files, as a small document of tags and
 * plain text. The reader is a hand-written scanner over the file's bytes, not
 * a general XML parser: it reads the tag structure the writer produces and
 * tolerates some variation (extra whitespace, either quote). Every count read
 * from a file is checked against the bytes left before it sizes anything, and
 * values nest at most MAX_NESTING_DEPTH deep both ways. Attribute values are
 * escaped on writing and decoded on reading, so that paths holding quotes,
 * "&" or "<" come back as they were. */
#ifndef RESOURCE_FORMAT_XML_H
#define RESOURCE_FORMAT_XML_H

#include "core/hash_map.h"
#include "core/io/resource_format_rules.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/resource_saver_walk.h"
#include "core/os/file_access.h"

class ResourceInteractiveLoaderXML : public ResourceInteractiveLoader {
public:
	struct Tag {
		String name;
		HashMap<String, String> args;
	};
	struct ExtResource {
		String path;
		String type;
		bool dropped = false; // not followed by the trust rules: its tag said so, values hold null
	};

private:
	String local_path;
	String res_path;
	FileAccess *f = nullptr;
	Map<int, ExtResource> ext_resources;
	int resources_total = 0;
	int resource_current = 0;
	String resource_type;
	int lines = 1;
	List<Tag> tag_stack;
	List<RES> resource_cache;
	Error error = OK;
	// Makes the load's failure sticky (a later poll would read on from the
	// middle of an element) and passes on what the failing step returns.
	Error _stick_corrupt(Error p_returned) {
		error = ERR_FILE_CORRUPT;
		return p_returned;
	}
	/* Refuses the file for a number it cannot take (an id or count that does
	 * not fit in 32 bits, an id given twice), naming the line: sticky
	 * ERR_PARSE_ERROR, which the steps pass on. */
	Error _refuse_number(const String &p_text) {
		ERR_PRINT(local_path + ":" + itos(lines) + " - Parse Error: " + p_text);
		error = ERR_PARSE_ERROR;
		return error;
	}
	/* The number stored as p_text; false, refused with p_what and why, when
	 * it is no whole number or does not fit. */
	bool _stored_int(const String &p_text, const String &p_what, int &r_value);
	/* The id N of "local://N"; false, refused, as _stored_int. */
	bool _local_id(const String &p_path, int &r_id);
	Ref<Resource> resource;
	bool restricted;
	resource_format::FileReferences file_references;
	int reading_id = 0; // the id of the resource being read, when it has one
	bool reading_has_id = false;

	/* The input, read ahead in blocks: what is observable is one byte at a
	 * time, and eof once a read went past the last byte. */
	enum {
		READ_BLOCK = 16384,
		MAX_ELEMENT_BYTES = 512
	};
	uint8_t *rbuf = nullptr;
	int rpos = 0;
	int rlen = 0;
	uint64_t rbase = 0; // the file offset of rbuf[0]
	uint64_t file_len = 0;
	bool eof = false;
	Vector<uint8_t> byte_buf; // attribute values and element texts
	Vector<char> num_buf; // one number of a packed array
	Set<int> resource_ids; // of the built-in resources read, two of which may not share one (after the reader's fields, whose places the byte loop was timed with)
	Map<int, int> unread_ids; // built-in resources referred to before they were read, with the line of the first reference

	friend class ResourceFormatLoaderXML;

	bool _refill();
	_FORCE_INLINE_ uint8_t get_char() {
		if (unlikely(rpos == rlen) && !_refill()) {
			eof = true;
			return 0;
		}
		uint8_t c = rbuf[rpos++];
		if (c == '\n')
			lines++;
		return c;
	}
	uint64_t _left() const { return file_len - (rbase + rpos) + 0; }
	void _reset(FileAccess *p_f);
	void _close();
	/* Reads the declaration and the root tag; false (with a report when
	 * asked) when either is missing or wrong. */
	bool _read_header(bool p_report);

	Tag *parse_tag(bool *r_exit = nullptr, bool p_printerr = true, List<String> *r_order = nullptr);
	Error close_tag(const String &p_name);
	Error goto_end_of_tag();
	Error parse_property_data(String &r_data);
	Error parse_property(Variant &r_v, String &r_name, int p_depth = 0);
	template <class T>
	Error _parse_list(T &r_list, int p_len, int p_depth);
	Error _parse_array_element(int &r_len, bool &r_end);
	Error _parse_resource_element(Variant &r_v, Tag *p_tag);
	Error _parse_image(Variant &r_v, Tag *p_tag);
	String _resolve_path(const String &p_path) const;
	RES _load(const String &p_path, const String &p_type, const String &p_warning);
	/* Refuses the file for the cycle p_cycle names (see
	 * ResourceLoader::get_reading_cycle, FileReferences); false for none. */
	bool _refuse_cycle(const String &p_cycle);

public:
	Map<String, String> remaps;

	virtual void set_local_path(const String &p_local_path) override;
	virtual Ref<Resource> get_resource() override;
	virtual Error poll() override;
	virtual int get_stage() const override;
	virtual int get_stage_count() const override;

	int get_current_line() const { return lines; }

	void open(FileAccess *p_f);
	String recognize(FileAccess *p_f);
	void get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types);
	/* What a load of the file would load inside it: its ext_resource paths
	 * and the files its values name by path, in the order read, each only
	 * where the load would follow it. Quiet; stops where the file no longer
	 * reads. */
	void get_loaded_files(FileAccess *p_f, List<String> *r_paths);
	Error rename_dependencies(FileAccess *p_f, const String &p_path, const Map<String, String> &p_map);
	/* Whether the rules for files from outside the project apply. */
	void set_restricted(bool p_restricted) { restricted = p_restricted; }

	ResourceInteractiveLoaderXML();
	~ResourceInteractiveLoaderXML();
};

class ResourceFormatLoaderXML : public ResourceFormatLoader {
	Ref<ResourceInteractiveLoaderXML> _make(const String &p_path) const;

public:
	virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
	virtual void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	virtual void get_loaded_files(const String &p_path, List<String> *r_paths) override;
	/* The file is replaced by one rename of the rewritten copy over it. */
	virtual Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;
};

class ResourceFormatSaverXMLInstance : public ResourceSaverWalk {
	String local_path;
	bool takeover_paths = false;
	bool relative_paths = false;
	bool skip_editor = false;
	FileAccess *f = nullptr;
	int depth = 0;
	/* Sub-indices given in this save, applied to the resources once the
	 * file is in place; until then the save looks them up here. */
	Map<RES, int> new_subindex;
	Vector<uint8_t> obuf; // written in blocks: the file sees one forward pass
	int olen = 0;
	resource_format::WriteWatch watch;

	virtual void _met_value(const Variant &p_value) override;
	int _subindex(const RES &p_res) const;
	void _flush();
	void _put(const char *p_text, int p_len);
	void _put(const char *p_text);
	void _put(const String &p_text);

public:
	void write_tabs(int p_diff = 0);
	void enter_tag(const char *p_tag, const String &p_args);
	void exit_tag(const char *p_tag);
	void write_string(String p_str, bool p_escape = true);
	static void escape(String &r_str);
	/* The escape of an attribute value: escape() and "=", which ends a
	 * value for the reader. */
	static String escape_attribute(const String &p_str);

	void write_property(const String &p_name, const Variant &p_property, bool *r_ok = nullptr, int p_depth = 0);
	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
};

class ResourceFormatSaverXML : public ResourceFormatSaver {
public:
	static ResourceFormatSaverXML *singleton;

	virtual Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	virtual bool recognize(const RES &p_resource) const override;
	virtual void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;

	ResourceFormatSaverXML();
};

#endif // RESOURCE_FORMAT_XML_H
