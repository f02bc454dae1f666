// Compiled token files from anywhere (a pack, user://, the network): loading
// either succeeds or fails cleanly, and afterwards every accessor at every
// index of the stream, and around it, answers without reading outside what
// was loaded.
#include <cstddef>
#include <cstdint>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "modules/kxscript/kx_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;

	Vector<uint8_t> bytes;
	if (bytes.resize((int)size) != OK)
		return 0;
	for (size_t i = 0; i < size; i++)
		bytes.ptr()[i] = data[i];

	KXTokenizerBuffer buffer;
	Error err = buffer.set_code_buffer(bytes);
	if (err != OK && buffer.get_token() != KXTokenizer::TK_EOF)
		__builtin_trap(); // a refused file leaves nothing to read

	// No stream holds more tokens than the file has bytes.
	const int count = (int)size;
	for (int i = -2; i < count + 3; i++) {
		KXTokenizer::Token kind = buffer.get_token(i);
		if (kind < 0 || kind >= KXTokenizer::TK_MAX || kind == KXTokenizer::TK_ERROR || kind == KXTokenizer::TK_CURSOR)
			__builtin_trap();
		buffer.get_token_identifier(i);
		const Variant &constant = buffer.get_token_constant(i);
		(void)constant.get_type();
		KXFunctions::Function func = buffer.get_token_built_in_func(i);
		if (kind == KXTokenizer::TK_BUILT_IN_FUNC && (func < 0 || func >= KXFunctions::FUNC_MAX))
			__builtin_trap();
		Variant::Type type = buffer.get_token_type(i);
		if (kind == KXTokenizer::TK_BUILT_IN_TYPE && (type < 0 || type >= Variant::VARIANT_MAX))
			__builtin_trap();
		if (kind == KXTokenizer::TK_BUILT_IN_FUNC)
			KXFunctions::get_func_name(func);
		if (kind == KXTokenizer::TK_BUILT_IN_TYPE)
			Variant::get_type_name(type);
		buffer.get_token_line(i);
		buffer.get_token_column(i);
		buffer.get_token_line_indent(i);
		KXTokenizer::get_token_name(kind);
	}
	buffer.get_token_error(0);
	// Walking forward to the end and back; a step past the end is refused.
	int walked = 0;
	while (walked < count && buffer.get_token(1) != KXTokenizer::TK_EOF) {
		buffer.advance(1);
		walked++;
	}
	if (walked > 0)
		buffer.advance(-walked);
	buffer.advance(count + 5);
	return 0;
}
