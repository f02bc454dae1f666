/* The PO reader: a line at a time, every line examined (the first, and a last
 * one without a line feed, included). A quoted text runs to the first double
 * quote not preceded by a backslash, so a text that ends in an escaped
 * backslash has no closing quote and fails the load. */
#include "core/io/translation_loader_po.h"

#include "core/os/file_access.h"
#include "core/translation.h"

namespace {

enum Status {
	STATUS_NONE,
	STATUS_READING_ID,
	STATUS_READING_STRING,
};

} // namespace

RES TranslationLoaderPO::load_translation(FileAccess *f, Error *r_error, const String &p_path) {
	(void)p_path;
	if (r_error)
		*r_error = ERR_FILE_CORRUPT;

	FileAccessRef file(f);
	String msg_id;
	String msg_str;
	String config;
	Status status = STATUS_NONE;
	Ref<Translation> translation = memnew(Translation);

	// The entry read so far: a message, or the header when its id is the
	// first empty one.
	auto finish_entry = [&]() {
		if (msg_id != "")
			translation->add_message(msg_id, msg_str);
		else if (config == "")
			config = msg_str;
	};

	while (true) {
		String l = f->get_line();
		bool eof = f->eof_reached();

		if (eof && l == "") {
			if (status == STATUS_READING_STRING) {
				finish_entry();
				break;
			}
			if (status == STATUS_NONE)
				break;
			ERR_FAIL_V(RES()); // a message id without its text
		}

		l = l.strip_edges();

		if (l.begins_with("msgid")) {
			if (status == STATUS_READING_ID)
				ERR_FAIL_V(RES()); // two ids in a row
			finish_entry();
			l = l.substr(5, l.length()).strip_edges();
			status = STATUS_READING_ID;
			msg_id = "";
			msg_str = "";
		}

		if (l.begins_with("msgstr")) {
			if (status != STATUS_READING_ID)
				ERR_FAIL_V(RES()); // a text without an id
			l = l.substr(6, l.length()).strip_edges();
			status = STATUS_READING_STRING;
		}

		if (l == "" || l.begins_with("#"))
			continue; // comments, flags and references change nothing

		if (!l.begins_with("\"") || status == STATUS_NONE)
			ERR_FAIL_V(RES());

		l = l.substr(1, l.length());
		int end_pos = -1;
		for (int i = 0; i < l.length(); i++) {
			if (l[i] == '"' && (i == 0 || l[i - 1] != '\\')) {
				end_pos = i;
				break;
			}
		}
		if (end_pos == -1)
			ERR_FAIL_V(RES()); // no closing quote

		l = l.substr(0, end_pos).c_unescape();
		if (status == STATUS_READING_ID)
			msg_id += l;
		else
			msg_str += l;
	}

	if (config == "")
		ERR_FAIL_V(RES()); // no header entry

	Vector<String> configs = config.split("\n");
	for (int i = 0; i < configs.size(); i++) {
		String c = configs[i].strip_edges();
		int p = c.find(":");
		if (p == -1)
			continue;
		String prop = c.substr(0, p).strip_edges();
		String value = c.substr(p + 1, c.length()).strip_edges();
		if (prop == "X-Language")
			translation->set_locale(value);
	}

	if (r_error)
		*r_error = OK;
	return translation;
}

RES TranslationLoaderPO::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error)
		*r_error = ERR_CANT_OPEN;

	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND_V(!f, RES());

	return load_translation(f, r_error);
}

void TranslationLoaderPO::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("po");
}

bool TranslationLoaderPO::handles_type(const String &p_type) const {
	return p_type == "Translation";
}

String TranslationLoaderPO::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "po")
		return "Translation";
	return "";
}
