/* What the JSON tests share: a value's description in a short text that tells
 * types apart (REAL 1 is "1r", INT 1 is "1i", texts in double quotes with every
 * character outside printable ASCII as \u{hex}, dictionary members sorted by
 * their description), a parse that returns everything it gives back, and
 * running an outside program over a temporary file. */
#ifndef JSON_HELPERS_H
#define JSON_HELPERS_H

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "core/io/json.h"
#include "core/variant.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

namespace json_test {

inline std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

inline std::string describe_text(const String &p_text) {
	std::string out = "\"";
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
			out += (char)c;
		} else {
			char buf[16];
			snprintf(buf, sizeof(buf), "\\u{%x}", (unsigned)c);
			out += buf;
		}
	}
	return out + "\"";
}

inline std::string describe(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::NIL:
			return "null";
		case Variant::BOOL:
			return p_value.operator bool() ? "true" : "false";
		case Variant::INT:
			return std::to_string(p_value.operator int64_t()) + "i";
		case Variant::REAL: {
			char buf[40];
			std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), p_value.operator double());
			return std::string(buf, r.ptr) + "r";
		}
		case Variant::STRING:
			return describe_text(p_value);
		case Variant::ARRAY: {
			Array a = p_value;
			std::string out = "[";
			for (int i = 0; i < a.size(); i++)
				out += (i ? "," : "") + describe(a[i]);
			return out + "]";
		}
		case Variant::DICTIONARY: {
			Dictionary d = p_value;
			Array keys = d.keys();
			std::vector<std::string> members;
			for (int i = 0; i < keys.size(); i++)
				members.push_back(describe(keys[i]) + ":" + describe(d[keys[i]]));
			std::sort(members.begin(), members.end());
			std::string out = "{";
			for (size_t i = 0; i < members.size(); i++)
				out += (i ? "," : "") + members[i];
			return out + "}";
		}
		default:
			return "<" + utf8(Variant::get_type_name(p_value.get_type())) + ">";
	}
}

struct Parsed {
	Error err = OK;
	std::string message; // "" when the error text was not touched
	int line = -1; // -1 when the error line was not touched
	Dictionary value;
};

inline Parsed parse(const String &p_text) {
	Parsed p;
	String message;
	p.err = JSON::parse(p_text, p.value, message, p.line);
	p.message = utf8(message);
	return p;
}

inline Parsed parse(const char *p_utf8) {
	return parse(String::utf8(p_utf8));
}

/* A file in the temporary folder with the given bytes, removed when the
 * object goes. */
struct TempFile {
	TempFolder folder{ "tarvo-json" };
	std::string path = folder.at("file");
	explicit TempFile(const std::string &p_contents) { folder.write("file", p_contents); }
};

/* Runs a command; its standard output and error, and its exit status. */
inline int run(const std::vector<std::string> &p_argv, std::string &r_output) {
	const PeerResult r = run_peer_merged(p_argv);
	r_output.append(r.out);
	return r.exit_code;
}

} // namespace json_test

#endif // JSON_HELPERS_H
