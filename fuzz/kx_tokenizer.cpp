// KX source text from anywhere (a project's scripts, text a tool hands over):
// scanning ends at TK_EOF or at an error token, and whatever scans without an
// error writes a compiled token file that reads back as the same stream.
#include <cstddef>
#include <cstdint>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "modules/kxscript/kx_tokenizer.h"

namespace {

struct Row {
	KXTokenizer::Token kind;
	int line;
	Variant payload;
};

/* The stream up to and including the first TK_EOF or TK_ERROR. */
Vector<Row> walk(KXTokenizer &p_tk, int p_limit, bool &r_ended) {
	Vector<Row> rows;
	r_ended = false;
	for (int i = 0; i < p_limit; i++) {
		Row r;
		r.kind = p_tk.get_token();
		r.line = p_tk.get_token_line();
		switch (r.kind) {
			case KXTokenizer::TK_IDENTIFIER: r.payload = p_tk.get_token_identifier(); break;
			case KXTokenizer::TK_CONSTANT: r.payload = p_tk.get_token_constant(); break;
			case KXTokenizer::TK_BUILT_IN_FUNC: r.payload = (int)p_tk.get_token_built_in_func(); break;
			case KXTokenizer::TK_BUILT_IN_TYPE: r.payload = (int)p_tk.get_token_type(); break;
			case KXTokenizer::TK_NEWLINE: r.payload = p_tk.get_token_line_indent(); break;
			default: break;
		}
		rows.push_back(r);
		if (r.kind == KXTokenizer::TK_EOF || r.kind == KXTokenizer::TK_ERROR) {
			r_ended = true;
			break;
		}
		p_tk.advance();
	}
	return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false; // the UTF-8 decoder prints its complaints
		return true;
	}();
	(void)ready;

	String source;
	if (source.parse_utf8((const char *)data, (int)size)) {
		// Not UTF-8: one character per byte, as a text built in memory may be.
		source = String();
		for (size_t i = 0; i < size; i++)
			source += (CharType)data[i];
	}

	KXTokenizerText tk;
	tk.set_code(source);
	bool ended = false;
	// Every token consumes at least one character, the last one excepted.
	Vector<Row> text_rows = walk(tk, source.length() + 2, ended);
	if (!ended)
		__builtin_trap();
	bool has_cursor = false;
	for (int i = 0; i < text_rows.size(); i++)
		has_cursor |= text_rows[i].kind == KXTokenizer::TK_CURSOR;

	Vector<uint8_t> file = KXTokenizerBuffer::parse_code_string(source);
	KXTokenizer::Token last = text_rows[text_rows.size() - 1].kind;
	if (last == KXTokenizer::TK_ERROR || has_cursor) {
		if (file.size() != 0)
			__builtin_trap(); // the format holds neither
		return 0;
	}
	if (file.size() == 0)
		__builtin_trap();

	KXTokenizerBuffer buffer;
	if (buffer.set_code_buffer(file) != OK)
		__builtin_trap();
	Vector<Row> buffer_rows = walk(buffer, text_rows.size() + 1, ended);
	if (buffer_rows.size() != text_rows.size())
		__builtin_trap();
	for (int i = 0; i < text_rows.size(); i++) {
		const Row &a = text_rows[i];
		const Row &b = buffer_rows[i];
		if (a.kind != b.kind || a.line != b.line || a.payload != b.payload)
			__builtin_trap();
		if (buffer.get_token_column(i) != 0)
			__builtin_trap();
	}
	return 0;
}
