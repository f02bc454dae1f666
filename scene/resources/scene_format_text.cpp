/* The text resource format's step loader, its dependency listing, rewrite and
 * type recognition, and its saver. Errors are sticky: once a step fails (or
 * the file is complete) every later poll answers the same code. Every report
 * has the form "<local path>:<line> - Parse Error: <text>". */
#include "scene/resources/scene_format_text.h"
#include "core/io/resource_format_rules.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/dir_access.h"
#include "core/print_string.h"

#include <climits>
#include <cstring>

namespace {

/* Whether a value is, or holds inside its containers, a script. p_depth
 * starts below 0 by the containers the form lays around the value. */
bool _holds_script(const Variant &p_value, int p_depth = 0) {
	// A negative start gives the value back the levels its wrapping takes up: started at -1 it may
	// nest one level deeper than started at 0. The limit also ends the walk of a container that
	// holds itself.
	if (p_depth > MAX_NESTING_DEPTH)
		return true; // deeper than any reader builds: refuse rather than guess
	switch (p_value.get_type()) {
		case Variant::OBJECT: {
			Object *obj = p_value;
			return obj && obj->is_type("Script");
		}
		case Variant::ARRAY: {
			Array a = p_value;
			for (int i = 0; i < a.size(); i++) {
				if (_holds_script(a[i], p_depth + 1))
					return true;
			}
			return false;
		}
		case Variant::DICTIONARY: {
			// Each entry as the dictionary holds it: a key that does not equal
			// itself (a NaN) would not be found again by a look-up.
			const Dictionary d = p_value;
			// The callback answers false at the first key or value that holds a script, which ends
			// the walk; the negation turns that into true. Keys count as well, since a script can
			// stand there too.
			return !d.for_each([p_depth](const Variant &p_key, const Variant &p_held) {
				return !_holds_script(p_key, p_depth + 1) && !_holds_script(p_held, p_depth + 1);
			});
		}
		default:
			return false;
	}
}

/* The rest of "Resource(" ... ")" while references are ignored: the path,
 * and nothing loaded. */
Error _resource_path(VariantParser::Stream *p_stream, String &r_path, int &r_line, String &r_err_str) {
	VariantParser::Token token;
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (token.kind != VariantParser::TOKEN_STRING) {
		r_err_str = "Expected string as argument for Resource().";
		return ERR_PARSE_ERROR;
	}
	// Filled before the closing parenthesis is checked, so a caller must look at the returned code
	// before it uses the path.
	r_path = token.value;
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (token.kind != VariantParser::TOKEN_PAREN_CLOSE) {
		r_err_str = "Expected ')'";
		return ERR_PARSE_ERROR;
	}
	return OK;
}

Error _skip_resource(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str) {
	(void)p_self;
	String path;
	// An empty reference together with OK lets the parser go on to the next value as if the
	// resource had been read.
	r_res = RES();
	return _resource_path(p_stream, path, r_line, r_err_str);
}

} // namespace

/* ================================================================ loading */

CharType ResourceInteractiveLoaderText::StreamBlocks::get_char() {
	// Called once the laid-out characters are all taken.
	uint8_t bytes[BLOCK];
	// A stream without a file reads as one at its end; rename_dependencies leaves it in that state
	// after closing its input.
	int got = file ? file->get_buffer(bytes, BLOCK) : 0;
	if (got <= 0) {
		eof = true;
		// Cleared so that get_position counts no characters as laid out once the end is reached.
		ahead = nullptr;
		ahead_end = nullptr;
		return 0;
	}
	// Each byte becomes one character, with no decoding at this point. get_position relies on it
	// when it subtracts characters from a byte offset.
	for (int i = 0; i < got; i++)
		block[i] = bytes[i];
	// The first character is returned directly, so the laid-out rest starts at the second. A block
	// of one byte leaves ahead equal to ahead_end, and the next request reads again.
	ahead = block + 1;
	ahead_end = block + got;
	return block[0];
}

uint64_t ResourceInteractiveLoaderText::StreamBlocks::get_position() const {
	// The file stands at the end of the block read, beyond what the parser has taken. With the
	// file at 500 and 120 characters still laid out the position is 380, or 379 when one more was
	// pushed back.
	uint64_t laid_out = ahead ? uint64_t(ahead_end - ahead) : 0;
	if (pushed_back)
		laid_out++; // only ever a tag's or a token's ASCII end here
	return file->get_pos() - laid_out;
}

ResourceInteractiveLoaderText::ResourceInteractiveLoaderText()
    : restricted(is_restricted()) {
	// The two table look-ups serve every mode. resource_func is set in open or recognize instead,
	// since it depends on whether references are ignored.
	rp.user_data = this;
	rp.ext_resource_func = _parse_ext_resources;
	rp.sub_resource_func = _parse_sub_resources;
}

ResourceInteractiveLoaderText::~ResourceInteractiveLoaderText() {
	// The loader owns the file from open or recognize on. rename_dependencies closes it early and
	// clears f, so that it is not freed twice.
	if (f)
		memdelete(f);
}

void ResourceInteractiveLoaderText::set_source_path(const String &p_path) {
	// Both start equal, but set_local_path changes only local_path. Sub-resource paths and the
	// relative paths in _resolve keep following res_path, while reports follow local_path.
	res_path = p_path;
	local_path = p_path;
}

void ResourceInteractiveLoaderText::_printerr() {
	// Only the printing is held back when quiet. The callers set error and error_text themselves,
	// so a quiet failure still stops the reading.
	if (!quiet)
		ERR_PRINT(local_path + ":" + itos(lines) + " - Parse Error: " + error_text);
}

VariantParser::ResourcePaths ResourceInteractiveLoaderText::_paths() const {
	return restricted ? VariantParser::ResourcePaths::outside() : VariantParser::ResourcePaths::project();
}

String ResourceInteractiveLoaderText::_resolve(const String &p_path) const {
	if (p_path.find("://") == -1 && p_path.is_rel_path())
		return resource_format::localized(res_path.get_base_dir().plus_file(p_path));
	return p_path;
}

bool ResourceInteractiveLoaderText::_keep_property(const String &p_name, const Variant &p_value) {
	if (!restricted)
		return true;
	// False drops this one property and the load goes on; nothing here sets error. The name is
	// asked first, so the walk through the value is made only for names that may be kept.
	if (!ResourceLoader::is_property_allowed_restricted(p_name, local_path))
		return false;
	if (_holds_script(p_value, -resource_format::held_wrapping(p_name))) {
		WARN_PRINT("The property \"" + p_name + "\" of \"" + local_path + "\" was dropped: files from outside the project hold no scripts.");
		return false;
	}
	return true;
}

bool ResourceInteractiveLoaderText::_refuse_cycle(const Variant &p_value) {
	// An empty answer means no cycle. Otherwise the error is set and printed here, so callers just
	// return error. They hold a ResourceLoader::Reading at that moment, which names the resource
	// being filled.
	String cycle = ResourceLoader::get_reading_cycle(p_value);
	if (cycle.empty())
		return false;
	error_text = cycle + " (a resource may not hold itself)";
	error = ERR_FILE_CORRUPT;
	_printerr();
	return true;
}

Error ResourceInteractiveLoaderText::_read_next_tag() {
	// next_tag carries the state from one poll to the next: each step handles the tag found there
	// and must leave the following one in its place.
	Error err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp, _paths());
	if (err != OK) {
		error = err;
		_printerr();
	}
	return err;
}

Error ResourceInteractiveLoaderText::_parse_ext_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str) {
	VariantParser::Token token;
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (token.kind != VariantParser::TOKEN_NUMBER) {
		r_err_str = "Expected number (external resource index)";
		return ERR_PARSE_ERROR;
	}
	// Checked before the conversion to int, which would cut 1.5 down to 1 and quietly pick another
	// resource.
	if (token.value.get_type() != Variant::INT) {
		r_err_str = "The external resource id is not a whole number";
		return ERR_PARSE_ERROR;
	}
	// An id such as 4294967297, reduced to 32 bits, would be 1 and name the wrong entry.
	if (token.wrapped) {
		r_err_str = "The external resource id does not fit in 32 bits";
		return ERR_PARSE_ERROR;
	}
	int id = token.value;

	// While references are ignored the table is not asked, so a listing or a rewrite does not fail
	// on an id whose resource was never loaded.
	if (ignore_resource_parsing) {
		r_res = RES();
	} else {
		const Map<int, ExtResource>::Element *E = ext_resources.find(id);
		if (!E) {
			r_err_str = "Can't load cached ext-resource #" + itos(id);
			return ERR_PARSE_ERROR;
		}
		String path = E->get().path;
		if (path.find("://") == -1 && path.is_rel_path())
			path = resource_format::localized(local_path.get_base_dir().plus_file(path));
		if (restricted && !ResourceLoader::is_external_path_allowed_restricted(path)) {
			r_res = RES(); // refused at its tag already
		} else {
			// A load that gives nothing is reported, but the value becomes an empty reference and
			// the file is read on. Only an id without an entry in the table is a parse error.
			r_res = ResourceLoader::load(path, E->get().type);
			if (r_res.is_null())
				ERR_PRINT("Couldn't load external resource: " + path);
			else if (restricted && !ResourceLoader::is_type_allowed_restricted(r_res->get_type()))
				r_res = RES(); // refused at its tag already
		}
	}

	// The closing parenthesis is taken in both modes, because the parser goes on from the
	// character after the reference.
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (token.kind != VariantParser::TOKEN_PAREN_CLOSE) {
		r_err_str = "Expected ')'";
		return ERR_PARSE_ERROR;
	}
	return OK;
}

Error ResourceInteractiveLoaderText::_parse_sub_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str) {
	VariantParser::Token token;
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (token.kind != VariantParser::TOKEN_NUMBER) {
		r_err_str = "Expected number (sub-resource index)";
		return ERR_PARSE_ERROR;
	}
	if (token.value.get_type() != Variant::INT) {
		r_err_str = "The sub-resource id is not a whole number";
		return ERR_PARSE_ERROR;
	}
	if (token.wrapped) {
		r_err_str = "The sub-resource id does not fit in 32 bits";
		return ERR_PARSE_ERROR;
	}
	int id = token.value;

	if (ignore_resource_parsing) {
		r_res = RES();
	} else {
		String path = res_path + "::" + itos(id);
		r_res = ResourceCache::get(path);
		if (r_res.is_null()) {
			r_err_str = "Can't load cached sub-resource: " + path;
			return ERR_PARSE_ERROR;
		}
	}

	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (token.kind != VariantParser::TOKEN_PAREN_CLOSE) {
		r_err_str = "Expected ')'";
		return ERR_PARSE_ERROR;
	}
	return OK;
}

// Reads the header and, unless p_header_only is set, the first tag after it, from which poll
// starts. Takes over p_f. A failure is left in error, and the first poll returns it.
void ResourceInteractiveLoaderText::open(FileAccess *p_f, bool p_header_only) {
	error = OK;
	lines = 1;
	f = p_f;
	stream.file = f;
	stream.eof = false;
	is_scene = false;
	resource_current = 0;
	// A normal load leaves the callback empty. With references ignored, a path given by value is
	// noted when noted_files is set and skipped otherwise. Both flags must therefore be set before
	// open is called.
	rp.resource_func = ignore_resource_parsing ? (noted_files ? _note_resource : _skip_resource) : nullptr;

	VariantParser::Tag tag;
	Error err = VariantParser::parse_tag(&stream, lines, error_text, tag, ignore_resource_parsing ? &rp : nullptr, _paths());
	if (err != OK) {
		error = err;
		_printerr();
		return;
	}

	// A header without a format field is accepted.
	if (tag.fields.has("format") && int(tag.fields["format"]) > 1) {
		error_text = "Saved with newer format version";
		error = ERR_PARSE_ERROR;
		_printerr();
		return;
	}

	if (tag.name == "kx_scene") {
		is_scene = true;
		packed_scene.instance();
	} else if (tag.name == "kx_resource") {
		if (!tag.fields.has("type")) {
			error_text = "Missing 'type' field in 'kx_resource' tag";
			error = ERR_PARSE_ERROR;
			_printerr();
			return;
		}
		res_type = tag.fields["type"];
	} else {
		error_text = "Unrecognized file type: " + tag.name;
		error = ERR_PARSE_ERROR;
		_printerr();
		return;
	}

	// Used as the stage count and for the header that rename_dependencies writes. The saver leaves
	// the field out when there is a single step, so 0 is a normal value here.
	resources_total = tag.fields.has("load_steps") ? int(tag.fields["load_steps"]) : 0;

	// rename_dependencies needs the stream to stand right after the header, so the next tag may
	// not be read yet.
	if (p_header_only)
		return;

	err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp, _paths());
	// Only a number error keeps the parser's own text. Any other failure at this tag, a file that
	// ends after its header included, is reported as an unexpected end.
	if (err == ERR_PARSE_ERROR && VariantParser::is_field_number_error(error_text)) {
		// A number the format gives 32 bits says so, with its line.
		error = err;
		_printerr();
	} else if (err != OK) {
		error_text = "Unexpected end of file";
		error = ERR_FILE_CORRUPT;
		_printerr();
	}
}

void ResourceInteractiveLoaderText::set_local_path(const String &p_local_path) {
	local_path = p_local_path;
}

Ref<Resource> ResourceInteractiveLoaderText::get_resource() {
	return resource;
}

int ResourceInteractiveLoaderText::get_stage() const {
	return resource_current;
}

int ResourceInteractiveLoaderText::get_stage_count() const {
	return resources_total;
}

Error ResourceInteractiveLoaderText::poll() {
	if (error != OK)
		return error;

	// A reference into next_tag, which the chosen step overwrites. Each branch returns at once, so
	// the name is not read after that.
	const String &name = next_tag.name;
	if (name == "ext_resource")
		return _step_ext_resource();
	if (name == "sub_resource")
		return _step_sub_resource();
	if (name == "resource")
		return _step_resource();
	if (name == "node")
		return _step_node();
	if (name == "connection")
		return _step_connection();
	if (name == "editable")
		return _step_editable();

	error_text += "Unknown tag in file: " + name;
	error = ERR_FILE_CORRUPT;
	_printerr();
	return error;
}

Error ResourceInteractiveLoaderText::_step_ext_resource() {
	const Map<String, Variant> &fields = next_tag.fields;
	const char *missing = !fields.has("path") ? "path" : !fields.has("type") ? "type"
	        : !fields.has("id")                                              ? "id"
	                                                                         : nullptr;
	if (missing) {
		error_text = String("Missing '") + missing + "' in external resource tag";
		error = ERR_FILE_CORRUPT;
		_printerr();
		return error;
	}

	// Copied out of the tag before _read_next_tag below, since fields refers to next_tag and would
	// then show the following tag.
	String path = _resolve(fields["path"]);
	String type = fields["type"];
	int index = fields["id"];

	// A type that is not allowed fails the whole file, whereas a path that is not allowed is only
	// left unfollowed further down.
	if (restricted && !ResourceLoader::is_type_allowed_restricted(type)) {
		error_text = "Files from outside the project may not refer to the script class: " + type;
		error = ERR_FILE_CORRUPT;
		_printerr();
		return error;
	}

	// False means the reference was not pursued by rule, so its missing resource is neither an
	// error nor a dependency to report.
	bool followed = !restricted || ResourceLoader::is_reference_path_allowed_restricted(local_path, path);
	RES res;
	if (followed) {
		res = ResourceLoader::load(path, type);
		// The type in the tag is only a claim, so what was really loaded is checked again by its
		// own type.
		if (res.is_valid() && restricted && !ResourceLoader::is_reference_allowed_restricted(res->get_type(), local_path, path)) {
			res = RES();
			followed = false;
		}
	}

	if (res.is_valid()) {
		resource_cache.push_back(res);
	} else if (followed) {
		// Either the missing resource ends the load, or it is reported as a dependency error and
		// the load goes on with an empty reference.
		if (ResourceLoader::get_abort_on_missing_resources()) {
			// A file that is there is not called missing: say why it gave nothing.
			String failure = ResourceLoader::get_reference_failure(path, type);
			if (failure == "")
				error_text = "[ext_resource] referenced nonexistent resource at: " + path;
			else
				error_text = "[ext_resource] referenced resource at: " + path + " " + failure;
			error = ERR_FILE_CORRUPT;
			_printerr();
			return error;
		}
		ResourceLoader::notify_dependency_error(local_path, path, type);
	}

	ExtResource er;
	er.path = path;
	er.type = type;
	// Entered even when nothing was loaded: a later ExtResource with this id then reads as empty
	// instead of failing as an unknown id.
	ext_resources[index] = er;

	_read_next_tag();
	resource_current++;
	return error;
}

Error ResourceInteractiveLoaderText::_step_sub_resource() {
	const Map<String, Variant> &fields = next_tag.fields;
	const char *missing = !fields.has("type") ? "type" : !fields.has("id") ? "id"
	                                                                       : nullptr;
	if (missing) {
		error_text = String("Missing '") + missing + "' in sub_resource tag";
		error = ERR_FILE_CORRUPT;
		_printerr();
		return error;
	}

	String type = fields["type"];
	int id = fields["id"];
	// Kept apart from the resource cache, where finding the path is no error: it may be there from
	// an earlier load of the same file. Only an id met twice within this file is refused.
	if (sub_resource_ids.has(id)) {
		error_text = "Two sub_resource sections have the id " + itos(id);
		error = ERR_PARSE_ERROR;
		_printerr();
		return error;
	}
	sub_resource_ids.insert(id);
	String path = res_path + "::" + itos(id);

	RES res;
	if (!ResourceCache::has(path)) {
		if (restricted && !ResourceLoader::is_type_allowed_restricted(type)) {
			error_text = "Files from outside the project may not create the script class: " + type;
			error = ERR_FILE_CORRUPT;
			_printerr();
			return error;
		}
		// Asked of the class database first: nothing is made that is not kept.
		StringName made = ObjectTypeDB::resolve_type(type);
		Object *obj = nullptr;
		if (made != StringName() && ObjectTypeDB::is_type(made, "Resource"))
			obj = ObjectTypeDB::instance(type);
		// Until the cast result is put into a reference nobody owns the object, so one that turns
		// out to be no Resource is freed by hand below.
		Resource *r = obj ? obj->cast_to<Resource>() : nullptr;
		if (!r) {
			if (obj)
				memdelete(obj);
			if (made != StringName() && !ObjectTypeDB::is_type(made, "Resource"))
				error_text += "Can't create sub resource of type, because not a resource: " + type;
			else
				error_text += "Can't create sub resource of type: " + type;
			error = ERR_FILE_CORRUPT;
			_printerr();
			return error;
		}
		res = RES(r);
		// Keeps the resource alive beyond this step: res is local, and later values look the
		// resource up by its path.
		resource_cache.push_back(res);
		// Set before the values are read, so a value in this section that names its own id finds
		// the resource, and _refuse_cycle can judge it.
		res->set_path(path);
	}

	resource_current++;

	// Filled while its values are read (a sub-resource met again keeps its
	// values and takes none).
	ResourceLoader::Reading reading(res.ptr(), local_path, itos(id));
	String assign;
	Variant value;
	while (true) {
		// One call gives one of three results: a name in assign with its value, a filled next_tag
		// when the section is over, or neither when nothing follows.
		error = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, &rp, _paths());
		// A reference that failed for referring back to this resource: the
		// cycle is what failed.
		if (error != OK && _refuse_cycle(Variant()))
			return error;
		if (error != OK) {
			_printerr();
			return error;
		}
		if (assign != String()) {
			// The value still had to be parsed to move the stream past it.
			if (res.is_null())
				continue;
			if (_refuse_cycle(value))
				return error;
			if (_keep_property(assign, value))
				res->set(assign, value);
		} else if (next_tag.name != String()) {
			return OK;
		} else {
			// A sub-resource cannot be the last section, because the main resource or the nodes
			// must follow it.
			error_text = "Premature end of file while parsing [sub_resource]";
			error = ERR_FILE_CORRUPT;
			_printerr();
			return error;
		}
	}
}

Error ResourceInteractiveLoaderText::_step_resource() {
	if (is_scene) {
		error_text += "found the 'resource' tag on a scene file!";
		error = ERR_FILE_CORRUPT;
		_printerr();
		return error;
	}
	if (restricted && !ResourceLoader::is_type_allowed_restricted(res_type)) {
		error_text = "Files from outside the project may not create the script class: " + res_type;
		error = ERR_FILE_CORRUPT;
		_printerr();
		return error;
	}

	Object *obj = nullptr;
	StringName made = ObjectTypeDB::resolve_type(res_type);
	if (made != StringName() && ObjectTypeDB::is_type(made, "Resource"))
		obj = ObjectTypeDB::instance(res_type);
	Resource *r = obj ? obj->cast_to<Resource>() : nullptr;
	if (!r) {
		if (obj)
			memdelete(obj);
		error_text = "Can't create resource of type: " + res_type;
		error = ERR_FILE_CORRUPT;
		_printerr();
		return error;
	}
	RES res = RES(r);
	resource_current++;

	ResourceLoader::Reading reading(res.ptr(), local_path, String());
	String assign;
	Variant value;
	while (true) {
		Error err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, &rp, _paths());
		// The main resource is the last section, so the end of the file means success.
		// ERR_FILE_EOF stays in error and tells later polls that the load is complete.
		if (err == ERR_FILE_EOF) {
			// A path that another resource already holds in the cache is left to it, and this one
			// is handed out without a path.
			if (!ResourceCache::has(local_path))
				res->set_path(local_path);
			resource = res;
			error = ERR_FILE_EOF;
			return error;
		}
		if (err != OK) {
			error = err;
			_printerr();
			return error;
		}
		if (assign != String()) {
			if (_refuse_cycle(value))
				return error;
			if (_keep_property(assign, value))
				res->set(assign, value);
		} else if (next_tag.name != String()) {
			// Nothing may follow the main resource. Sub-resources stand before it, since it refers
			// to them by id.
			error_text = "Extra tag found when parsing main resource file";
			error = ERR_FILE_CORRUPT;
			_printerr();
			return error;
		} else {
			resource = res;
			error = ERR_FILE_EOF;
			return error;
		}
	}
}

Error ResourceInteractiveLoaderText::_finish_scene(bool p_set_path) {
	// The tables were filled from the file's words: instancing may trust only a checked state.
	if (!packed_scene->get_state()->is_valid()) {
		error_text = "The scene's nodes or connections refer outside its tables";
		error = ERR_FILE_CORRUPT;
		_printerr();
		return error;
	}
	resource = packed_scene;
	if (p_set_path && !ResourceCache::has(local_path))
		resource->set_path(local_path);
	// ERR_FILE_EOF is the mark of a finished load, not a failure.
	error = ERR_FILE_EOF;
	return error;
}

// Turns the tag's fields into indices in the scene state's tables of names, paths and values, then
// adds the node from those numbers. For most fields -1 stands for one that is absent. The
// assignments after the tag become the node's properties.
Error ResourceInteractiveLoaderText::_step_node() {
	if (!is_scene) {
		error_text += "found the 'node' tag on a resource file!";
		error = ERR_FILE_CORRUPT;
		_printerr();
		return error;
	}

	// The scene is filled by its nodes, a step each, from values that may
	// hold a resource of a file whose reading loaded this one.
	ResourceLoader::Reading reading(packed_scene.ptr(), local_path, String());
	Ref<SceneState> state = packed_scene->get_state();
	// Refers to next_tag, so all fields must be used before the loop below, whose first parse may
	// overwrite them.
	const Map<String, Variant> &fields = next_tag.fields;

	int name = -1;
	const Map<String, Variant>::Element *E = fields.find("name");
	if (E)
		name = state->add_name(E->get());

	int parent = -1;
	E = fields.find("parent");
	if (E) {
		NodePath np = E->get();
		np.prepend_period();
		parent = state->add_node_path(np);
	}

	// Without a type field the node is taken to exist already, as one that comes from an inherited
	// or instanced scene.
	int type = SceneState::TYPE_EXISTING;
	E = fields.find("type");
	if (E)
		type = state->add_name(E->get());

	int instance = -1;
	E = fields.find("instance");
	if (E && _refuse_cycle(E->get()))
		return error;
	// In a restricted load a script in this field is dropped and the node stays, with no instance.
	if (E && !(restricted && _holds_script(E->get()))) {
		instance = state->add_value(E->get());
		// The first node without a parent is the root, and an instance there means inheritance:
		// the scene becomes the base scene, and -1 keeps the root from being instanced as well.
		// The count is still 0 because add_node runs later.
		if (parent == -1 && state->get_node_count() == 0) {
			state->set_base_scene(instance);
			instance = -1;
		}
	}

	E = fields.find("instance_placeholder");
	if (E) {
		int path_v = state->add_value(String(E->get()));
		if (state->get_node_count() == 0) {
			error_text = "Instance Placeholder can't be used for inheritance.";
			error = ERR_FILE_CORRUPT;
			_printerr();
			return error;
		}
		// One number carries both the index of the value and the mark that this value is a path
		// text rather than a scene. It replaces an index taken from the instance field.
		instance = path_v | SceneState::FLAG_PLACEHOLDER;
	}

	int owner = -1;
	E = fields.find("owner");
	// Without an owner field, node 0 owns a node that has a parent and a type or an instance, that
	// is, one this scene brings in. A node with neither type nor instance keeps -1. The saver
	// leaves the field out accordingly.
	if (E)
		owner = state->add_node_path(E->get());
	else if (parent != -1 && !(type == SceneState::TYPE_EXISTING && instance == -1))
		owner = 0;

	// Added only now, because the tests above ask whether any node came before this one. The
	// returned id ties the groups and properties to the node.
	int node_id = state->add_node(parent, owner, type, name, instance);

	E = fields.find("groups");
	if (E) {
		Array groups = E->get();
		for (int i = 0; i < groups.size(); i++)
			state->add_node_group(node_id, state->add_name(groups[i]));
	}

	String assign;
	Variant value;
	while (true) {
		Error err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, &rp, _paths());
		if (err == ERR_FILE_EOF)
			return _finish_scene(true);
		if (err != OK) {
			error = err;
			_printerr();
			return error;
		}
		if (assign != String()) {
			if (_refuse_cycle(value))
				return error;
			// The name and the value are added to the tables only for a property that is kept, so
			// a dropped one leaves nothing behind in the state.
			if (_keep_property(assign, value))
				state->add_node_property(node_id, state->add_name(assign), state->add_value(value));
		} else if (next_tag.name != String()) {
			return OK;
		} else {
			return _finish_scene(false);
		}
	}
}

Error ResourceInteractiveLoaderText::_step_connection() {
	if (!is_scene) {
		error_text += "found the 'connection' tag on a resource file!";
		error = ERR_FILE_CORRUPT;
		_printerr();
		return error;
	}

	const Map<String, Variant> &fields = next_tag.fields;
	const char *missing = !fields.has("from") ? "from" : !fields.has("to") ? "to"
	        : !fields.has("signal")                                        ? "signal"
	        : !fields.has("method")                                        ? "method"
	                                                                       : nullptr;
	if (missing) {
		error_text = String("missing '") + missing + "' field fron connection tag";
		error = ERR_FILE_CORRUPT;
		return error;
	}

	// All fields are copied before the next tag is parsed into the same place.
	NodePath from = fields["from"];
	NodePath to = fields["to"];
	StringName method = fields["method"];
	StringName signal = fields["signal"];
	// The saver omits the flags when they equal CONNECT_PERSIST, so the same value has to be the
	// default here.
	int flags = fields.has("flags") ? int(fields["flags"]) : int(Object::CONNECT_PERSIST);
	Array binds = fields.has("binds") ? Array(fields["binds"]) : Array();

	ResourceLoader::Reading reading(packed_scene.ptr(), local_path, String());
	if (_refuse_cycle(binds))
		return error;
	// The whole connection is dropped, not the one argument, since the remaining arguments would
	// move into other positions of the method. The next tag is read all the same.
	if (restricted && _holds_script(binds, -resource_format::WRAPPING_BINDS)) {
		WARN_PRINT("A connection of \"" + local_path + "\" was dropped: files from outside the project hold no scripts.");
	} else {
		Ref<SceneState> state = packed_scene->get_state();
		Vector<int> bind_ints;
		for (int i = 0; i < binds.size(); i++)
			bind_ints.push_back(state->add_value(binds[i]));
		int method_idx = state->add_name(method);
		int signal_idx = state->add_name(signal);
		int to_idx = state->add_node_path(to.simplified());
		int from_idx = state->add_node_path(from.simplified());
		state->add_connection(from_idx, to_idx, signal_idx, method_idx, flags, bind_ints);
	}

	// A connection has no assignments, so the next thing must be a tag. The end of the file
	// completes the scene.
	Error err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp, _paths());
	if (err == ERR_FILE_EOF)
		return _finish_scene(false);
	if (err != OK) {
		error = err;
		_printerr();
	}
	return error;
}

Error ResourceInteractiveLoaderText::_step_editable() {
	if (!is_scene) {
		error_text += "found the 'editable' tag on a resource file!";
		error = ERR_FILE_CORRUPT;
		_printerr();
		return error;
	}

	const Map<String, Variant>::Element *E = next_tag.fields.find("path");
	if (!E) {
		error_text = "Missing 'path' in editable tag";
		error = ERR_FILE_CORRUPT;
		_printerr();
		return error;
	}
	NodePath np = E->get();
	packed_scene->get_state()->add_editable_instance(np.simplified());

	Error err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp, _paths());
	if (err == ERR_FILE_EOF)
		return _finish_scene(false);
	if (err != OK) {
		error = err;
		_printerr();
	}
	return error;
}

// Reads the header tag alone and answers the type it names, or an empty text on failure. Unlike
// open it creates no scene and leaves error at OK.
String ResourceInteractiveLoaderText::recognize(FileAccess *p_f) {
	error = OK;
	lines = 1;
	f = p_f;
	stream.file = f;
	stream.eof = false;
	ignore_resource_parsing = true;
	rp.resource_func = _skip_resource;

	VariantParser::Tag tag;
	Error err = VariantParser::parse_tag(&stream, lines, error_text, tag, &rp, _paths());
	if (err != OK) {
		_printerr();
		return "";
	}
	if (tag.fields.has("format") && int(tag.fields["format"]) > 1) {
		error_text = "Saved with newer format version";
		_printerr();
		return "";
	}
	if (tag.name == "kx_scene")
		return "PackedScene";
	// An unknown first tag is answered without a report: the file is simply not recognized.
	if (tag.name != "kx_resource")
		return "";
	if (!tag.fields.has("type")) {
		error_text = "Missing 'type' field in 'kx_resource' tag";
		_printerr();
		return "";
	}
	return tag.fields["type"];
}

// Lists the ext_resource tags that follow the header and stops at the first other tag, so nodes
// and values are not read. Each path is resolved against the file's folder.
void ResourceInteractiveLoaderText::get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types) {
	// Set before opening, so that not even the first tag's references load.
	ignore_resource_parsing = true;
	open(p_f);
	ERR_FAIL_COND(error!=OK);

	while (next_tag.name == "ext_resource") {
		const Map<String, Variant> &fields = next_tag.fields;
		if (!fields.has("type") || !fields.has("id")) {
			error_text = !fields.has("type") ? "Missing 'type' in external resource tag" : "Missing 'id' in external resource tag";
			error = ERR_FILE_CORRUPT;
			_printerr();
			return;
		}

		String path = _resolve(fields.has("path") ? String(fields["path"]) : String());
		if (p_add_types)
			path += "::" + String(fields["type"]);
		p_dependencies->push_back(path);

		Error err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp, _paths());
		if (err != OK) {
			print_line(error_text + " - " + itos(lines));
			error_text = "Unexpected end of file";
			error = ERR_FILE_CORRUPT;
			_printerr();
			return;
		}
	}
}

Error ResourceInteractiveLoaderText::_note_resource(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str) {
	// p_self is the user_data the constructor stored in rp, so the static callback finds its
	// loader again.
	ResourceInteractiveLoaderText *self = reinterpret_cast<ResourceInteractiveLoaderText *>(p_self);
	String path;
	r_res = RES();
	Error err = _resource_path(p_stream, path, r_line, r_err_str);
	// As the value parser takes the path: outside the project, only where
	// a restricted load may refer.
	if (err == OK && (!self->restricted || ResourceLoader::is_external_path_allowed_restricted(path)))
		self->noted_files->push_back(path);
	return err;
}

namespace {

/* Whether the bytes of p_f hold the word Resource on its own (not the end
 * of ExtResource or SubResource): only then can a value name a file by
 * path. The file is read to its end and put back at its start. */
bool _holds_resource_word(FileAccess *p_f) {
	static const char WORD[] = "Resource";
	const int word_len = sizeof(WORD) - 1;
	enum {
		BLOCK = 1 << 14
	};
	// Holds a whole block of 16384 bytes behind the 9 that may be kept from the block before: 8
	// for the word and one for the character in front of it.
	uint8_t bytes[BLOCK + word_len + 1];
	int kept = 0; // the last bytes of the block before, a word may run across
	bool found = false;
	while (!found) {
		int got = p_f->get_buffer(bytes + kept, BLOCK);
		if (got <= 0)
			break;
		const int end = kept + got;
		for (const uint8_t *at = bytes; !found && (at = (const uint8_t *)memchr(at, 'R', bytes + end - at));) {
			const int i = int(at - bytes);
			if (i + word_len > end)
				break; // decided with the next block
			auto word_char = [](uint8_t p_c) { return (p_c >= 'a' && p_c <= 'z') || (p_c >= 'A' && p_c <= 'Z') || (p_c >= '0' && p_c <= '9') || p_c == '_'; };
			// A word at the very start or end of the buffered bytes has no neighbour to look at
			// and counts as standing alone. At worst the values are then read for nothing.
			found = memcmp(at, WORD, word_len) == 0 && (i == 0 || !word_char(bytes[i - 1])) && (i + word_len == end || !word_char(bytes[i + word_len]));
			at++;
		}
		kept = MIN(end, word_len + 1);
		// The tail moves to the front. A word cut off at the end has at most 7 of its 8 bytes
		// there, so the 9 kept bytes include its beginning and the character before it.
		memmove(bytes, bytes + end - kept, kept);
	}
	// open expects to find the header at the current position.
	p_f->seek(0);
	return found;
}

} // namespace

// Collects what a load of this file would read. Any failure just ends the listing, and the paths
// found until then stay in r_paths.
void ResourceInteractiveLoaderText::get_loaded_files(FileAccess *p_f, List<String> *r_paths) {
	quiet = true;
	ignore_resource_parsing = true;
	// Most files name other files only in their ext_resource tags: the
	// values are read only when the bytes say they may name one by path.
	noted_files = _holds_resource_word(p_f) ? r_paths : nullptr;
	open(p_f);
	if (error != OK)
		return;
	while (next_tag.name == "ext_resource") {
		const Map<String, Variant> &fields = next_tag.fields;
		if (!fields.has("path") || !fields.has("type") || !fields.has("id"))
			return;
		const String path = _resolve(fields["path"]);
		// A restricted load refuses a script class outright, and follows only
		// what it may refer to.
		if (restricted && !ResourceLoader::is_type_allowed_restricted(fields["type"]))
			return;
		if (!restricted || ResourceLoader::is_external_path_allowed_restricted(path))
			r_paths->push_back(path);
		if (VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp, _paths()) != OK)
			return;
	}
	if (!noted_files)
		return;
	// The values are thrown away; reading them makes the parser call _note_resource for each path.
	// The end of the file ends the loop as a result other than OK.
	while (true) {
		String assign;
		Variant value;
		if (VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, &rp, _paths()) != OK)
			return;
	}
}

// Writes a copy with a new header and rewritten ext_resource tags, then appends the rest of the
// input byte for byte. Nodes, values and sub-resources thus keep their exact text.
Error ResourceInteractiveLoaderText::rename_dependencies(FileAccess *p_f, const String &p_path, const Map<String, String> &p_map) {
	ignore_resource_parsing = true;
	open(p_f, true);
	ERR_FAIL_COND_V(error!=OK, error);

	// Stays right behind the last tag that was replaced. The loop reads one tag too many to learn
	// that the list is over, and the copying must begin before that tag.
	uint64_t tag_end = stream.get_position();
	FileAccess *fw = nullptr;

	while (true) {
		Error err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp, _paths());
		if (err != OK) {
			if (fw)
				FileAccess::abandon_save(fw);
			error = ERR_FILE_CORRUPT;
			ERR_FAIL_V(error);
		}
		if (next_tag.name != "ext_resource")
			break;

		// Opened at the first ext_resource tag, so a file without any is not rewritten at all.
		if (!fw) {
			// The copy replaces the file in one rename once it is whole.
			fw = FileAccess::open_for_save(p_path);
			if (!fw) {
				error = ERR_CANT_CREATE;
				ERR_FAIL_V(error);
			}
			if (is_scene)
				fw->store_string("[kx_scene load_steps=" + itos(resources_total) + " format=1]\n\n");
			else
				fw->store_string("[kx_resource type=\"" + res_type.c_escape() + "\" load_steps=" + itos(resources_total) + " format=1]\n\n");
		} else {
			fw->store_8('\n'); // the line break after the last tag is the input's own
		}

		const Map<String, Variant> &fields = next_tag.fields;
		if (!fields.has("path") || !fields.has("id") || !fields.has("type")) {
			FileAccess::abandon_save(fw);
			error = ERR_FILE_CORRUPT;
			ERR_FAIL_V(error);
		}

		String path = fields["path"];
		int index = fields["id"];
		String type = fields["type"];

		// Given the path as written in the file, not resolved. The id is written back unchanged,
		// so each ExtResource in the copied rest still finds its entry.
		path = resource_format::renamed_dependency(res_path, path, p_map);

		fw->store_string("[ext_resource path=\"" + path.c_escape() + "\" type=\"" + type.c_escape() + "\" id=" + itos(index) + "]");
		tag_end = stream.get_position();
	}

	if (!fw)
		return OK;

	// Goes back over the extra tag and over what the stream had read ahead. If the last replaced
	// tag ended at byte 300, the copy starts with byte 300, the line break after that tag.
	f->seek(tag_end);
	uint8_t buf[4096];
	while (true) {
		int got = f->get_buffer(buf, sizeof(buf));
		if (got <= 0)
			break;
		fw->store_buffer(buf, got);
	}
	// Asked before the file is closed on the next line.
	Error read_error = f->get_error();
	// The input is closed before finish_save puts the copy in its place, since both have the same
	// path. f and stream.file are cleared so that neither the destructor nor the stream uses the
	// freed file.
	memdelete(f);
	f = nullptr;
	stream.file = nullptr;

	// ERR_FILE_EOF is the normal state after reading to the end.
	if (read_error != OK && read_error != ERR_FILE_EOF) {
		FileAccess::abandon_save(fw);
		error = ERR_CANT_CREATE;
		return error;
	}
	if (FileAccess::finish_save(fw) != OK) {
		error = ERR_CANT_CREATE;
		return error;
	}
	return OK;
}

/* ---------------------------------------------------------- format loader */

Ref<ResourceInteractiveLoader> ResourceFormatLoaderText::load_interactive(const String &p_path, Error *r_error) {
	if (r_error)
		*r_error = ERR_CANT_OPEN;

	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(err!=OK, Ref<ResourceInteractiveLoader>());

	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	ria->set_source_path(resource_format::localized(p_path));
	// A broken header does not give an empty result: the loader is returned with its error set,
	// and polling it gives that error.
	ria->open(f);
	return ria;
}

void ResourceFormatLoaderText::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("tscn");
	p_extensions->push_back("tres");
}

void ResourceFormatLoaderText::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	if (p_type == "")
		get_recognized_extensions(p_extensions);
	else if (p_type == "PackedScene")
		p_extensions->push_back("tscn");
	else
		p_extensions->push_back("tres");
}

bool ResourceFormatLoaderText::handles_type(const String &p_type) const {
	(void)p_type;
	return true;
}

String ResourceFormatLoaderText::get_resource_type(const String &p_path) const {
	String ext = p_path.extension().to_lower();
	// A scene is known by its extension alone. For "tres" the header has to be read, since the
	// type stands only there.
	if (ext == "tscn")
		return "PackedScene";
	if (ext != "tres")
		return "";

	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return "";
	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	ria->set_source_path(resource_format::localized(p_path));
	// Set before the first tag is parsed, because _paths asks it there. The localized path
	// decides, not p_path as given.
	ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
	return ria->recognize(f);
}

void ResourceFormatLoaderText::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND(!f);
	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	ria->set_source_path(resource_format::localized(p_path));
	ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
	ria->get_dependencies(f, p_dependencies, p_add_types);
}

void ResourceFormatLoaderText::get_loaded_files(const String &p_path, List<String> *r_paths) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	// A file that cannot be opened names no files and is passed over without a report, unlike in
	// get_dependencies.
	if (!f)
		return;
	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	ria->set_source_path(resource_format::localized(p_path));
	ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
	ria->get_loaded_files(f, r_paths);
}

Error ResourceFormatLoaderText::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND_V(!f, ERR_CANT_OPEN);
	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	ria->set_source_path(resource_format::localized(p_path));
	ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
	return ria->rename_dependencies(f, p_path, p_map);
}

/* ================================================================= saving */

String _valprop(const String &p_name) {
	// Quoted also where the reader would read a bare name differently: blanks
	// and control characters are skipped, ";" starts a comment, "[" a tag.
	bool quote = p_name.empty() || p_name[0] == '[';
	for (int i = 0; i < p_name.length() && !quote; i++) {
		CharType c = p_name[i];
		// "my key" is written with quotes, while "transform/pos" stays bare. The space, code 32,
		// is covered by the first comparison.
		quote = c <= 32 || c == '"' || c == '=' || c == ';';
	}
	return quote ? "\"" + p_name.c_escape() + "\"" : p_name;
}

namespace {

String _quoted(const String &p_text) {
	return "\"" + p_text.c_escape() + "\"";
}

} // namespace

String ResourceFormatSaverTextInstance::_write_resources(void *p_self, const RES &p_resource) {
	// The value writer takes a plain function and a pointer, and this leads the call back to the
	// instance.
	return reinterpret_cast<ResourceFormatSaverTextInstance *>(p_self)->_write_resource(p_resource);
}

String ResourceFormatSaverTextInstance::_write_resource(const RES &p_resource) {
	// "ExtResource( n )" and "SubResource( n )", made once per resource.
	const Map<RES, String>::Element *E = reference_texts.find(p_resource);
	// The table is filled as the sections are written. A sub-resource must therefore be written
	// before any value that refers to it, which the order of saved_resources has to ensure.
	if (E)
		return E->get();
	// A resource in neither table that has a file of its own can still be named by its path. A
	// built-in one has no such name, so "null" is written and the error is reported.
	if (!resource_format::is_builtin_path(p_resource->get_path())) {
		String path = p_resource->get_path();
		if (relative_paths)
			path = local_path.path_to_file(path);
		return "Resource( " + _quoted(path) + " )";
	}
	ERR_EXPLAIN("Resource was not pre cached for the resource section, bug?");
	ERR_FAIL_V("null");
}

// Has to run before f is written to directly or finished, or the buffered text would come out of
// order or be lost.
void ResourceFormatSaverTextInstance::_flush() {
	if (out_len)
		f->store_buffer(out.ptr(), out_len);
	out_len = 0;
}

void ResourceFormatSaverTextInstance::_store(const String &p_text) {
	const int len = p_text.length();
	const CharType *chars = p_text.c_str();
	bool ascii = true;
	for (int i = 0; i < len && ascii; i++)
		ascii = chars[i] < 0x80;
	// The buffer takes one byte per character, so any other text, or one longer than the whole
	// buffer, goes straight to the file. The flush keeps the order.
	if (!ascii || len > out.size()) {
		// The file's own encoder for the rest.
		_flush();
		f->store_string(p_text);
		return;
	}
	if (out_len + len > out.size())
		_flush();
	uint8_t *dst = out.ptr() + out_len;
	for (int i = 0; i < len; i++)
		dst[i] = (uint8_t)chars[i];
	out_len += len;
}

void ResourceFormatSaverTextInstance::_store(const char *p_ascii) {
	for (const char *c = p_ascii; *c; c++) {
		if (out_len == out.size())
			_flush();
		out.ptr()[out_len++] = (uint8_t)*c;
	}
}

void ResourceFormatSaverTextInstance::_store_quoted(const String &p_text) {
	const int len = p_text.length();
	const CharType *chars = p_text.c_str();
	bool plain = len + 2 <= out.size();
	for (int i = 0; i < len && plain; i++) {
		CharType c = chars[i];
		// The characters left out here are those c_escape may change, so that plain text can be
		// copied as it is. "Sprite" then takes 8 bytes, two of them quotes.
		plain = c >= 32 && c < 0x80 && c != '\\' && c != '"' && c != '\'' && c != '?';
	}
	if (!plain) {
		_store("\"");
		_store(p_text.c_escape());
		_store("\"");
		return;
	}
	if (out_len + len + 2 > out.size())
		_flush();
	uint8_t *dst = out.ptr() + out_len;
	*dst++ = '"';
	for (int i = 0; i < len; i++)
		*dst++ = (uint8_t)chars[i];
	*dst = '"';
	out_len += len + 2;
}

namespace {

/* A path whose text depends on nothing but its names. */
bool _names_only(const NodePath &p_path) {
	return !p_path.is_absolute() && p_path.get_subname_count() == 0 && p_path.get_property() == StringName();
}

/* The next number above the claimed ones; when a kept number is already the
 * largest int, the lowest free one above 0. */
int _unclaimed_id(const Map<int, RES> &p_claimed) {
	if (p_claimed.empty())
		return 1;
	// The map is sorted by id, so its last key is the largest. Claimed ids 2 and 5 give 6, and a
	// single claimed -4 gives 1.
	const int last = p_claimed.back()->key();
	if (last < INT_MAX)
		return MAX(last + 1, 1);
	// With INT_MAX and 1 claimed this gives 2, where adding one to the largest would overflow.
	int id = 1;
	while (p_claimed.has(id))
		id++;
	return id;
}

} // namespace

// Children of one parent share the text, so it is worked out once, under the parent's node index
// or under its path when the parent is stored as a path.
String ResourceFormatSaverTextInstance::_parent_text(const Ref<SceneState> &p_state, int p_node) {
	const int parent = p_state->nodes[p_node].parent;
	String *known = nullptr;
	if (parent >= 0 && parent != SceneState::PARENT_UNSAVED) {
		if (parent & SceneState::FLAG_NODE_PATH) {
			int idx = parent & SceneState::FLAG_MASK;
			// An index outside the table, or a path with more than plain names, is not remembered
			// and takes the uncached way at the end.
			if (idx < p_state->node_paths.size() && _names_only(p_state->node_paths[idx])) {
				known = parent_texts.by_path.getptr(p_state->node_paths[idx]);
				if (known)
					return *known;
				String text = p_state->get_node_path(p_node, true).simplified();
				parent_texts.by_path.set(p_state->node_paths[idx], text);
				return text;
			}
		} else {
			// The parent's own path, whichever child asks.
			known = parent_texts.by_node.getptr(parent);
			if (known)
				return *known;
			String text = p_state->get_node_path(p_node, true).simplified();
			parent_texts.by_node.set(parent, text);
			return text;
		}
	}
	NodePath path = p_state->get_node_path(p_node, true);
	return path.is_empty() ? String() : String(path.simplified());
}

String ResourceFormatSaverTextInstance::_owner_text(const Ref<SceneState> &p_state, int p_node) {
	const int owner = p_state->nodes[p_node].owner;
	// An empty text makes save leave the field out.
	if (owner < 0 || owner == SceneState::PARENT_UNSAVED)
		return String();
	HashMap<NodePath, String, SceneState::NodePathHasher> *by_path = nullptr;
	const NodePath *key = nullptr;
	if (owner & SceneState::FLAG_NODE_PATH) {
		int idx = owner & SceneState::FLAG_MASK;
		if (idx < p_state->node_paths.size()) {
			by_path = &owner_texts.by_path;
			key = &p_state->node_paths[idx];
		}
	}
	String *known = by_path ? by_path->getptr(*key) : owner_texts.by_node.getptr(owner);
	if (known)
		return *known;
	const NodePath dot(".");
	NodePath path = p_state->get_node_owner_path(p_node);
	// The root as owner is left out too: the loader gives node 0 to a node without the field when
	// the scene brings it in.
	String text = path.is_empty() || path == dot ? String() : String(path.simplified());
	// An owner flagged as a path whose index lies outside the table is stored under neither key.
	if (by_path)
		by_path->set(*key, text);
	else if (!(owner & SceneState::FLAG_NODE_PATH))
		owner_texts.by_node.set(owner, text);
	return text;
}

Error ResourceFormatSaverTextInstance::_store_piece(void *p_self, const String &p_piece) {
	reinterpret_cast<ResourceFormatSaverTextInstance *>(p_self)->_store(p_piece);
	// A failed write does not show here; save asks the file for its error once everything is
	// flushed.
	return OK;
}

void ResourceFormatSaverTextInstance::_write_value(const Variant &p_value, int p_wrapping) {
	Error err = VariantWriter::write(p_value, _store_piece, this, _write_resources, this, p_wrapping);
	// The first error is kept and the writing goes on. save looks at value_error at the end and
	// then abandons the file.
	if (err != OK && value_error == OK)
		value_error = err;
}

void ResourceFormatSaverTextInstance::_write_properties(const RES &p_res) {
	List<PropertyInfo> property_list;
	p_res->get_property_list(&property_list);
	for (List<PropertyInfo>::Element *E = property_list.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		if (skip_editor && pi.name.begins_with("__editor"))
			continue;
		if (!resource_format::is_saved_property(pi, bundle_resources))
			continue;
		Variant value;
		if (!watch.read(p_res.ptr(), pi.name, value)) {
			if (value_error == OK)
				value_error = ERR_INVALID_DATA;
			return;
		}
		// A property left out keeps whatever value a new object has when the file is loaded, so
		// these usages fit only properties that start at zero or at one.
		if ((pi.usage & PROPERTY_USAGE_STORE_IF_NONZERO && value.is_zero()) || (pi.usage & PROPERTY_USAGE_STORE_IF_NONONE && value.is_one()))
			continue;
		if (pi.type == Variant::OBJECT && value.is_zero() && !(pi.usage & 16384))
			continue; // a null object, unless the property asks to store it
		_store(_valprop(pi.name));
		_store(" = ");
		_write_value(value, pi.name == "__meta__" ? resource_format::WRAPPING_META : 0);
		_store("\n");
	}
}

Error ResourceFormatSaverTextInstance::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	// Stays empty for other extensions, and the main resource is then written as a [resource]
	// section instead of nodes.
	if (p_path.ends_with(".tscn"))
		packed_scene = p_resource;

	local_path = resource_format::localized(p_path);
	target_path = p_path;
	relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
	skip_editor = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
	bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
	takeover_paths = (p_flags & ResourceSaver::FLAG_SET_SUBRESOURCE_PATHS) && p_path.begins_with("res://");

	// Collected before the file is opened: a value that cannot be stored
	// leaves the target untouched.
	Rules rules;
	rules.sorted_properties = true;
	rules.key_form = resource_format::FORM_TEXT;
	if (_walk(p_resource, p_path, rules) != OK)
		return search_error;

	// A buffer of 65536 bytes, made before the file is opened so that a failure here leaves
	// nothing to abandon.
	if (out.resize(1 << 16) != OK)
		return ERR_OUT_OF_MEMORY;
	watch.begin();
	Error err;
	f = FileAccess::open_for_save(p_path, &err);
	ERR_FAIL_COND_V(err, err);

	Ref<SceneState> state;
	if (packed_scene.is_valid()) {
		state = packed_scene->get_state();
		for (int i = 0; i < state->get_node_count(); i++) {
			// A placeholder is stored as a path text, so its scene needs no ext_resource entry. A
			// real instance does, because the node tag refers to it by id.
			if (state->is_node_instance_placeholder(i))
				continue;
			Ref<PackedScene> instance = state->get_node_instance(i);
			if (instance.is_valid() && !external_resources.has(instance)) {
				// The number is taken before the insertion; the size afterwards would already
				// count the new entry.
				int idx = external_resources.size();
				external_resources[instance] = idx;
			}
		}
	}

	String header = packed_scene.is_valid() ? String("[kx_scene ") : "[kx_resource type=" + _quoted(p_resource->get_type()) + " ";
	// saved_resources includes the main resource, so 2 external and 2 sub-resources give 5 steps.
	int load_steps = saved_resources.size() + external_resources.size();
	if (load_steps > 1)
		header += "load_steps=" + itos(load_steps) + " ";
	header += "format=1]\n\n";
	_store(header);

	Vector<RES> by_number;
	// Turns the map, sorted by resource, into a list sorted by number. The numbers run from 0
	// without gaps, so each place is filled. In the file they start at 1.
	by_number.resize(external_resources.size());
	for (Map<RES, int>::Element *E = external_resources.front(); E; E = E->next())
		by_number.set(E->get(), E->key());
	for (int i = 0; i < by_number.size(); i++) {
		_store("[ext_resource path=");
		_store_quoted(by_number[i]->get_path());
		_store(" type=");
		_store_quoted(by_number[i]->get_save_type());
		_store(" id=" + itos(i + 1) + "]\n");
		reference_texts[by_number[i]] = "ExtResource( " + itos(i + 1) + " )";
	}
	if (by_number.size())
		_store("\n");

	// The ids, worked out without touching the resources: sub-indices change
	// only once the file is in place.
	Map<int, RES> claimed;
	Map<RES, int> wanted;
	// Leaves out the last element, the main resource, which gets no id.
	for (List<RES>::Element *E = saved_resources.front(); E && E->next(); E = E->next()) {
		RES res = E->get();
		int id = res->get_subindex();
		if (resource_format::is_builtin_path(res->get_path()) && id != 0) {
			// The first resource to ask for a number keeps it. If two both carry 3, the second is
			// noted with 0 and gets a fresh number when it is written.
			if (claimed.has(id))
				id = 0;
			else
				claimed[id] = res;
		}
		wanted[res] = id;
	}

	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES res = E->get();
		if (!E->next()) {
			if (packed_scene.is_null()) {
				_store("[resource]\n\n");
				_write_properties(res);
				_store("\n");
			}
			break;
		}
		int id = wanted[res];
		const Map<int, RES>::Element *C = claimed.find(id);
		// A resource that claimed its number finds itself in the map and keeps it. One that came
		// with a free number, such as a bundled one with 7, keeps that as well.
		if (id == 0 || (C && C->get() != res)) {
			// A bundled resource's kept number may clash with a claimed one too.
			id = _unclaimed_id(claimed);
		}
		claimed[id] = res;
		// Remembered for the end of save, where the resources take these numbers.
		internal_resources[res] = id;
		reference_texts[res] = "SubResource( " + itos(id) + " )";
		_store("[sub_resource type=" + _quoted(res->get_type()) + " id=" + itos(id) + "]\n\n");
		_write_properties(res);
		_store("\n");
	}

	if (state.is_valid()) {
		for (int i = 0; i < state->get_node_count(); i++) {
			_store("[node name=");
			_store_quoted(state->get_node_name(i));
			StringName type = state->get_node_type(i);
			if (type != StringName()) {
				_store(" type=");
				_store_quoted(type);
			}
			String parent = _parent_text(state, i);
			// The root has no parent text, and the loader reads the missing field as the mark of
			// the root.
			if (!parent.empty()) {
				_store(" parent=");
				_store_quoted(parent);
			}
			String owner = _owner_text(state, i);
			if (!owner.empty()) {
				_store(" owner=");
				_store_quoted(owner);
			}
			Vector<StringName> groups = state->get_node_groups(i);
			if (groups.size()) {
				_store(" groups=[ ");
				for (int j = 0; j < groups.size(); j++) {
					if (j > 0)
						_store(", ");
					_store_quoted(groups[j]);
				}
				_store(" ]");
			}

			String placeholder = state->get_node_instance_placeholder(i);
			if (placeholder != String()) {
				_store(" instance_placeholder=");
				_write_value(placeholder);
			}
			Ref<PackedScene> instance = state->get_node_instance(i);
			if (instance.is_valid()) {
				_store(" instance=");
				_write_value(instance);
			}
			_store("]\n\n");

			int count = state->get_node_property_count(i);
			for (int j = 0; j < count; j++) {
				StringName name = state->get_node_property_name(i, j);
				_store(_valprop(name));
				_store(" = ");
				_write_value(state->get_node_property_value(i, j), name == "__meta__" ? resource_format::WRAPPING_META : 0);
				_store("\n");
			}
			if (count)
				_store("\n");
		}

		for (int i = 0; i < state->get_connection_count(); i++) {
			String tag = "[connection signal=" + _quoted(state->get_connection_signal(i));
			tag += " from=" + _quoted(state->get_connection_source(i).simplified());
			tag += " to=" + _quoted(state->get_connection_target(i).simplified());
			tag += " method=" + _quoted(state->get_connection_method(i));
			int flags = state->get_connection_flags(i);
			if (flags != Object::CONNECT_PERSIST)
				tag += " flags=" + itos(flags);
			_store(tag);
			Array binds = state->get_connection_binds(i);
			if (binds.size()) {
				_store(" binds= ");
				_write_value(binds, resource_format::WRAPPING_BINDS);
			}
			_store("]\n\n");
		}

		_store("\n");
		Vector<NodePath> editable = state->get_editable_instances();
		for (int i = 0; i < editable.size(); i++)
			_store("[editable path=" + _quoted(editable[i]) + "]\n");
	}

	// Before the checks below, since a failed write of the buffered text can show only after it
	// has gone to the file.
	_flush();
	// A value cut short would leave a file that does not load, and so
	// would a text that found no room.
	if (value_error == OK && !watch.clean(target_path))
		value_error = ERR_CANT_CREATE;
	if (value_error != OK) {
		FileAccess::abandon_save(f);
		// finish_save and abandon_save both take the file over, so f is cleared after either.
		f = nullptr;
		return value_error;
	}
	Error write_error = f->get_error();
	if (write_error != OK && write_error != ERR_FILE_EOF) {
		FileAccess::abandon_save(f);
		f = nullptr;
		return ERR_CANT_CREATE;
	}
	err = FileAccess::finish_save(f);
	f = nullptr;
	if (err != OK)
		return ERR_CANT_CREATE;

	// The file is in place: the resources take their numbers (and paths).
	for (Map<RES, int>::Element *E = internal_resources.front(); E; E = E->next()) {
		RES res = E->key();
		res->set_subindex(E->get());
		if (takeover_paths)
			res->set_path(target_path + "::" + itos(E->get()), true);
	}
	return OK;
}

/* ---------------------------------------------------------- format saver */

ResourceFormatSaverText *ResourceFormatSaverText::singleton = nullptr;

ResourceFormatSaverText::ResourceFormatSaverText() {
	singleton = this;
}

Error ResourceFormatSaverText::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	if (p_path.ends_with(".sct") && p_resource->get_type() != "PackedScene")
		return ERR_FILE_UNRECOGNIZED;
	// A new instance for each save, so no tables, ids or errors carry over from the one before.
	ResourceFormatSaverTextInstance saver;
	return saver.save(p_path, p_resource, p_flags);
}

bool ResourceFormatSaverText::recognize(const RES &p_resource) const {
	(void)p_resource;
	return true;
}

void ResourceFormatSaverText::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	// The extension matters later: save writes nodes only to a path that ends in ".tscn".
	p_extensions->push_back(p_resource->get_type() == "PackedScene" ? "tscn" : "tres");
}
