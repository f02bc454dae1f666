/* What the KX tests share: a token as plain data, the stream a tokenizer
 * yields up to and including its first TK_EOF or TK_ERROR, and readable text
 * of Strings. */
#ifndef KX_TEST_HELPERS_H
#define KX_TEST_HELPERS_H

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/object_type_db.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_script.h"
#include "modules/kxscript/kx_tokenizer.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

/* The script classes the language makes, registered once for the process
 * (a test suite's own classes are registered beside them). */
inline void kx_register_script_types() {
	static bool registered = false;
	if (registered)
		return;
	ObjectTypeDB::register_type<KXScript>();
	ObjectTypeDB::register_type<KXFunctionState>();
	ObjectTypeDB::register_type<KXNativeClass>();
	registered = true;
}

inline std::string utf8_text(const String &p_str) {
	return p_str.utf8().get_data();
}

/* One token with the payload its kind carries, as text: the identifier's
 * name, the constant's type and text, the function's id, the type's number,
 * the indentation or the error message. */
struct TokenRow {
	KXTokenizer::Token kind;
	std::string value;
	int line;
	int column;

	bool operator==(const TokenRow &p_other) const {
		return kind == p_other.kind && value == p_other.value && line == p_other.line && column == p_other.column;
	}
};

inline std::ostream &operator<<(std::ostream &p_os, const TokenRow &p_row) {
	return p_os << "{" << KXTokenizer::get_token_name(p_row.kind) << " '" << p_row.value << "' " << p_row.line << ":" << p_row.column << "}";
}

inline std::string constant_text(const Variant &p_value) {
	return utf8_text(Variant::get_type_name(p_value.get_type())) + " " + utf8_text(p_value);
}

inline std::string payload_text(const KXTokenizer &p_tk, int p_offset = 0) {
	switch (p_tk.get_token(p_offset)) {
		case KXTokenizer::TK_IDENTIFIER: return utf8_text(p_tk.get_token_identifier(p_offset));
		case KXTokenizer::TK_CONSTANT: return constant_text(p_tk.get_token_constant(p_offset));
		case KXTokenizer::TK_BUILT_IN_FUNC: return std::to_string(p_tk.get_token_built_in_func(p_offset));
		case KXTokenizer::TK_BUILT_IN_TYPE: return std::to_string(p_tk.get_token_type(p_offset));
		case KXTokenizer::TK_NEWLINE: return std::to_string(p_tk.get_token_line_indent(p_offset));
		case KXTokenizer::TK_ERROR: return utf8_text(p_tk.get_token_error(p_offset));
		default: return "";
	}
}

/* Walks a tokenizer from its current token to the first TK_EOF or TK_ERROR,
 * both included. */
inline std::vector<TokenRow> walk_tokens(KXTokenizer &p_tk, int p_limit = 1 << 20) {
	std::vector<TokenRow> rows;
	for (int i = 0; i < p_limit; i++) {
		KXTokenizer::Token kind = p_tk.get_token();
		rows.push_back({ kind, payload_text(p_tk), p_tk.get_token_line(), p_tk.get_token_column() });
		if (kind == KXTokenizer::TK_EOF || kind == KXTokenizer::TK_ERROR)
			break;
		p_tk.advance();
	}
	return rows;
}

inline std::vector<TokenRow> scan_text(const String &p_source) {
	KXTokenizerText tk;
	tk.set_code(p_source);
	return walk_tokens(tk);
}

/* A file in the temporary folder, removed when the object goes. */
struct KXTempFile {
	TempFolder folder{ "tarvo-kx" };
	std::string path = folder.at("file");
	explicit KXTempFile(const std::string &p_contents) { folder.write("file", p_contents); }
};

/* A script of this test folder, found through the source root the test
 * runner names. */
inline std::string kx_test_script(const char *p_name) {
	const char *root = getenv("TARVO_SOURCE_DIR");
	return std::string(root ? root : ".") + "/tests/modules/kxscript/" + p_name;
}

/* Runs python3 on a script with one argument; its exit status and output. */
inline int run_python(const std::string &p_script, const std::string &p_argument, std::string &r_output) {
	const PeerResult r = run_peer_merged({ "python3", p_script, p_argument });
	r_output = r.out;
	return r.exit_code;
}

#endif // KX_TEST_HELPERS_H
