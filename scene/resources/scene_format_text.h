/* The text resource format: "tscn" files hold a packed scene, "tres" files any
 * other resource, as a header tag, the external and internal resources and
 * then the main resource's properties or the scene's nodes, connections and
 * editable instances. The step loader reads one tag (with its property lines)
 * per poll, with one tag read ahead; the saver writes the same layout byte for
 * byte and replaces the target only once every byte is written. A load that
 * ResourceLoader calls restricted (a file from outside the project) creates
 * no script class, keeps no script and follows references only into the
 * project. */
#ifndef SCENE_FORMAT_TEXT_H
#define SCENE_FORMAT_TEXT_H

#include "core/hash_map.h"
#include "core/io/resource_format_rules.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/resource_saver_walk.h"
#include "core/os/file_access.h"
#include "core/set.h"
#include "core/variant_parser.h"
#include "scene/resources/packed_scene.h"

class ResourceInteractiveLoaderText : public ResourceInteractiveLoader {
	/* The file's bytes, a block at a time, laid out ahead of the parser. The
	 * loader is the file's only reader, so the block is kept between parses. */
	struct StreamBlocks : public VariantParser::Stream {
		enum {
			BLOCK = 4096
		};
		FileAccess *file = nullptr;
		CharType block[BLOCK];
		bool eof = false;

		virtual CharType get_char() override;
		virtual bool is_utf8() const override { return true; }
		virtual bool is_eof() const override { return eof; }
		virtual void release_ahead() override {}
		/* The file position of the next character the parser takes. */
		uint64_t get_position() const;
	};

	String res_path; // the source path: base of sub-resource and relative paths
	String local_path; // used in messages and by the finished resource
	String error_text;
	FileAccess *f = nullptr;
	StreamBlocks stream;
	bool is_scene = false;
	String res_type;
	bool ignore_resource_parsing = false;
	bool restricted;
	bool quiet = false; // listing the files a load loads: a file that does not read is no report of ours
	List<String> *noted_files = nullptr; // while listing: where Resource( ) paths go

	struct ExtResource {
		String path;
		String type;
	};
	Map<int, ExtResource> ext_resources;
	Set<int> sub_resource_ids; // read so far: two sections may not share one

	int resources_total = 0;
	int resource_current = 0;
	VariantParser::Tag next_tag;
	int lines = 0;
	VariantParser::ResourceParser rp;
	Ref<PackedScene> packed_scene;
	List<RES> resource_cache;
	Error error = OK;
	RES resource;

	friend class ResourceFormatLoaderText;

	void _printerr();
	VariantParser::ResourcePaths _paths() const;
	String _resolve(const String &p_path) const;
	/* Whether a value read from a property line may be kept: a restricted
	 * load keeps no script and no value that holds one. */
	bool _keep_property(const String &p_name, const Variant &p_value);
	/* Whether a value read holds a resource still being read (see
	 * ResourceLoader::get_reading_cycle): the file is then refused. */
	bool _refuse_cycle(const Variant &p_value);
	Error _read_next_tag();
	/* Ends a scene file: the scene, validated, becomes the resource. */
	Error _finish_scene(bool p_set_path);

	Error _step_ext_resource();
	Error _step_sub_resource();
	Error _step_resource();
	Error _step_node();
	Error _step_connection();
	Error _step_editable();

	static Error _parse_sub_resources(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str) {
		return reinterpret_cast<ResourceInteractiveLoaderText *>(p_self)->_parse_sub_resource(p_stream, r_res, r_line, r_err_str);
	}
	static Error _parse_ext_resources(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str) {
		return reinterpret_cast<ResourceInteractiveLoaderText *>(p_self)->_parse_ext_resource(p_stream, r_res, r_line, r_err_str);
	}
	/* Reads "Resource(" ... ")" while listing: the path a load would load is
	 * noted, nothing loaded. */
	static Error _note_resource(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str);

public:
	Error _parse_sub_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str);
	Error _parse_ext_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str);

	virtual void set_local_path(const String &p_local_path) override;
	virtual Ref<Resource> get_resource() override;
	virtual Error poll() override;
	virtual int get_stage() const override;
	virtual int get_stage_count() const override;

	/* Takes the file over; reads the header and, unless p_header_only, the first body tag. */
	void open(FileAccess *p_f, bool p_header_only = false);
	String recognize(FileAccess *p_f);
	void get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types);
	/* What a load of the file would load inside it: its ext_resource paths,
	 * then the paths its values name with Resource( ), in the order read,
	 * each only where the load would follow it. Quiet; stops where the file
	 * no longer reads. */
	void get_loaded_files(FileAccess *p_f, List<String> *r_paths);
	Error rename_dependencies(FileAccess *p_f, const String &p_path, const Map<String, String> &p_map);

	/* The source path, which the local path starts as. */
	void set_source_path(const String &p_path);
	/* Whether the rules for files from outside the project apply. */
	void set_restricted(bool p_restricted) { restricted = p_restricted; }
	Error get_error() const { return error; }
	String get_error_text() const { return error_text; }

	ResourceInteractiveLoaderText();
	~ResourceInteractiveLoaderText();
};

class ResourceFormatLoaderText : public ResourceFormatLoader {
public:
	virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
	virtual void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	virtual void get_loaded_files(const String &p_path, List<String> *r_paths) override;
	virtual Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;
};

class ResourceFormatSaverTextInstance : public ResourceSaverWalk {
	String local_path;
	String target_path; // as the caller gave it: sub-resources take it over
	Ref<PackedScene> packed_scene;
	bool takeover_paths = false;
	bool relative_paths = false;
	bool skip_editor = false;
	FileAccess *f = nullptr;
	Map<RES, int> internal_resources;
	Vector<uint8_t> out; // bytes not yet handed to the file
	int out_len = 0;

	Map<RES, String> reference_texts; // what a value shows for each numbered resource
	Error value_error = OK; // the first value the writer refused: the file is not put in place
	resource_format::WriteWatch watch;

	/* Appends text to the output; the file gets it a block at a time. */
	void _store(const String &p_text);
	void _store(const char *p_ascii);
	/* Between double quotes, escaped as c_escape escapes. */
	void _store_quoted(const String &p_text);
	void _flush();
	/* The texts of a node's parent and owner fields (empty when left out),
	 * worked out once per distinct path or node they name. */
	struct PathTexts {
		HashMap<NodePath, String, SceneState::NodePathHasher> by_path;
		HashMap<int, String> by_node;
	};
	PathTexts parent_texts, owner_texts;
	String _parent_text(const Ref<SceneState> &p_state, int p_node);
	String _owner_text(const Ref<SceneState> &p_state, int p_node);

	/* p_wrapping: the containers the form lays around the value (a meta's dictionary, the binds' array). */
	void _write_value(const Variant &p_value, int p_wrapping = 0);
	void _write_properties(const RES &p_res);

	static String _write_resources(void *p_self, const RES &p_resource);
	static Error _store_piece(void *p_self, const String &p_piece);

public:
	String _write_resource(const RES &p_resource);
	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
};

class ResourceFormatSaverText : public ResourceFormatSaver {
public:
	static ResourceFormatSaverText *singleton;

	virtual Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	virtual bool recognize(const RES &p_resource) const override;
	virtual void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;

	ResourceFormatSaverText();
};

/* A property name as the text format writes it: quoted and escaped when it
 * holds a blank, "=" or a double quote. */
String _valprop(const String &p_name);

#endif // SCENE_FORMAT_TEXT_H
