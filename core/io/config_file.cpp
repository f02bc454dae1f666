/* ConfigFile: the sections in memory and their text file. Keys that the
 * reader would not take back as written (blanks, "=", ";", a quote, a
 * leading "[") are written as quoted strings. Files are written through the
 * atomic save, so a failed save leaves the old file in place. */
#include "core/io/config_file.h"

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/text_append.h"
#include "core/variant_parser.h"

void ConfigFile::set_value(const String &p_section, const String &p_key, const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		Map<String, Map<String, Variant>>::Element *E = values.find(p_section);
		if (!E)
			return;
		E->get().erase(p_key);
		if (E->get().empty())
			values.erase(E);
		return;
	}
	values[p_section][p_key] = p_value;
}

Variant ConfigFile::get_value(const String &p_section, const String &p_key, Variant p_default) const {
	ERR_FAIL_COND_V(!values.has(p_section), p_default);
	ERR_FAIL_COND_V(!values[p_section].has(p_key), p_default);
	return values[p_section][p_key];
}

bool ConfigFile::has_section(const String &p_section) const {
	return values.has(p_section);
}

bool ConfigFile::has_section_key(const String &p_section, const String &p_key) const {
	const Map<String, Map<String, Variant>>::Element *E = values.find(p_section);
	return E && E->get().has(p_key);
}

void ConfigFile::get_sections(List<String> *r_sections) const {
	for (const Map<String, Map<String, Variant>>::Element *E = values.front(); E; E = E->next())
		r_sections->push_back(E->key());
}

void ConfigFile::get_section_keys(const String &p_section, List<String> *r_keys) const {
	ERR_FAIL_COND(!values.has(p_section));
	for (const Map<String, Variant>::Element *E = values[p_section].front(); E; E = E->next())
		r_keys->push_back(E->key());
}

static DVector<String> _to_array(const List<String> &p_list) {
	DVector<String> array;
	array.resize(p_list.size());
	int i = 0;
	for (const List<String>::Element *E = p_list.front(); E; E = E->next())
		array.set(i++, E->get());
	return array;
}

DVector<String> ConfigFile::_get_sections() const {
	List<String> sections;
	get_sections(&sections);
	return _to_array(sections);
}

DVector<String> ConfigFile::_get_section_keys(const String &p_section) const {
	List<String> keys;
	get_section_keys(p_section, &keys);
	return _to_array(keys);
}

/* ----------------------------------------------------------------- saving */

/* A section name the reader takes back as written: it reads up to the first
 * "]" and strips blanks from both ends, and counts no line inside a header. */
static bool _is_section_name_writable(const String &p_section) {
	int len = p_section.length();
	if (len && (p_section[0] <= 32 || p_section[len - 1] <= 32))
		return false;
	return p_section.find("]") == -1 && p_section.find("\n") == -1;
}

/* Whether a key must be quoted: the reader skips blanks and control
 * characters inside a bare key, ends it at "=", starts a comment at ";", a
 * quoted key at a quote and a header at a leading "[". */
static bool _key_needs_quotes(const String &p_key) {
	if (p_key[0] == '[')
		return true;
	for (int i = 0; i < p_key.length(); i++) {
		CharType c = p_key[i];
		if (c <= 32 || c == '=' || c == ';' || c == '"')
			return true;
	}
	return false;
}

static Error _no_room() {
	ERR_PRINT("ConfigFile::save - no room in memory for the text: the file was left as it was.");
	return ERR_OUT_OF_MEMORY;
}

Error ConfigFile::save(const String &p_path) {
	// The whole text is made before the file is touched, so that nothing is
	// written for contents that cannot be.
	Vector<String> lines;
	for (const Map<String, Map<String, Variant>>::Element *E = values.front(); E; E = E->next()) {
		if (!_is_section_name_writable(E->key())) {
			ERR_PRINTS("ConfigFile::save - the section name \"" + E->key().c_escape() + "\" cannot be written so that it loads back.");
			return ERR_INVALID_DATA;
		}
		String header = E != values.front() ? "\n[" : "[";
		if (!append_whole(header, E->key(), false) || !append_whole(header, "]\n\n") || lines.push_back(header))
			return _no_room();

		for (const Map<String, Variant>::Element *F = E->get().front(); F; F = F->next()) {
			String key = F->key();
			if (key == "") {
				ERR_PRINTS("ConfigFile::save - an empty key in the section \"" + E->key().c_escape() + "\" cannot be written.");
				return ERR_INVALID_DATA;
			}
			if (_key_needs_quotes(key) && VariantWriter::write_to_string(key, key) != OK)
				return ERR_INVALID_DATA;
			String value;
			if (VariantWriter::write_to_string(F->get(), value) != OK)
				return ERR_INVALID_DATA;
			String line = key;
			if (!append_whole(line, "=") || !append_whole(line, value) || !append_whole(line, "\n") || lines.push_back(line))
				return _no_room();
		}
	}

	Error err;
	FileAccess *file = FileAccess::open_for_save(p_path, &err);
	if (!file)
		return err;
	for (int i = 0; i < lines.size(); i++)
		file->store_string(lines[i]);
	if (FileAccess::finish_save(file) != OK)
		return ERR_CANT_CREATE;
	return OK;
}

/* ---------------------------------------------------------------- loading */

namespace {

/* The state of one load that resource values consult. */
struct LoadTrust {
	bool restricted;
};

/* Resource("path"), after its "(": only project paths, and no script when
 * the file comes from outside the project. */
Error _parse_resource(void *p_user_data, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str) {
	const LoadTrust *trust = static_cast<const LoadTrust *>(p_user_data);
	VariantParser::Token token;
	Error err = VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (err != OK)
		return err;
	if (token.kind != VariantParser::TOKEN_STRING) {
		r_err_str = "Expected string as argument for Resource().";
		return ERR_PARSE_ERROR;
	}
	String path = token.value;
	if (!VariantParser::ResourcePaths::is_project_path(path)) {
		r_err_str = "Resource path outside the project: '" + path + "'.";
		return ERR_PARSE_ERROR;
	}

	RES res = ResourceLoader::load(path);
	if (res.is_null()) {
		r_err_str = "Can't load resource at path: '" + path + "'.";
		return ERR_PARSE_ERROR;
	}
	if (trust->restricted && !ResourceLoader::is_type_allowed_restricted(res->get_type())) {
		r_err_str = "A file from outside the project may not name the script '" + path + "'.";
		return ERR_PARSE_ERROR;
	}

	err = VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (err != OK)
		return err;
	if (token.kind != VariantParser::TOKEN_PAREN_CLOSE) {
		r_err_str = "Expected ')'";
		return ERR_PARSE_ERROR;
	}
	r_res = res;
	return OK;
}

} // namespace

Error ConfigFile::load(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f)
		return ERR_CANT_OPEN;
	FileAccessRef file(f);

	LoadTrust trust = { ResourceLoader::is_path_restricted(p_path) };
	VariantParser::ResourceParser resources;
	resources.user_data = &trust;
	resources.resource_func = _parse_resource;
	resources.ext_resource_func = _parse_resource;
	resources.sub_resource_func = _parse_resource;

	VariantParser::StreamFile stream;
	stream.file = f;

	String assign;
	Variant value;
	VariantParser::Tag next_tag;
	int lines = 1;
	String error_text;
	String section;

	while (true) {
		assign = String();
		next_tag.fields.clear();
		next_tag.name = String();

		err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, &resources, VariantParser::ResourcePaths::outside(), true);
		if (err == ERR_FILE_EOF)
			return OK;
		if (err != OK) {
			ERR_PRINTS("ConfgFile::load - " + p_path + ":" + itos(lines) + " error: " + error_text);
			return err;
		}

		if (assign != String())
			set_value(section, assign, value);
		else if (next_tag.name != String())
			section = next_tag.name;
	}
}

void ConfigFile::_bind_methods() {
	ObjectTypeDB::bind_method("set_value", &ConfigFile::set_value);
	ObjectTypeDB::bind_method("get_value:Variant", &ConfigFile::get_value, Variant());
	ObjectTypeDB::bind_method("has_section", &ConfigFile::has_section);
	ObjectTypeDB::bind_method("has_section_key", &ConfigFile::has_section_key);
	ObjectTypeDB::bind_method("get_sections", &ConfigFile::_get_sections);
	ObjectTypeDB::bind_method("get_section_keys", &ConfigFile::_get_section_keys);
	ObjectTypeDB::bind_method("load:Error", &ConfigFile::load);
	ObjectTypeDB::bind_method("save:Error", &ConfigFile::save);
}
