// Whole KX scripts from anywhere a script comes from (a project, user://, the
// network): the bytes as UTF-8 source text through parse (the first byte's
// low bit asks for a completion parse), and the same bytes as a compiled
// token file through parse_bytecode. Nothing crashes or overflows the stack,
// a failed parse always names its error, and the root is always a class.
#include <cstddef>
#include <cstdint>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "modules/kxscript/kx_parser.h"

namespace {

void check_result(const KXParser &p_parser, Error p_err) {
	if (p_err != OK && p_err != ERR_PARSE_ERROR)
		__builtin_trap();
	if (p_err == ERR_PARSE_ERROR && p_parser.get_error().empty())
		__builtin_trap();
	const KXParser::Node *root = p_parser.get_parse_tree();
	if (!root || root->type != KXParser::Node::TYPE_CLASS)
		__builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false; // the decoder and the block diagnostics print
		return true;
	}();
	(void)ready;
	if (size == 0)
		return 0;

	String source;
	if (source.parse_utf8((const char *)data + 1, (int)size - 1)) {
		source = String();
		for (size_t i = 1; i < size; i++)
			source += (CharType)data[i];
	}
	{
		KXParser parser;
		// preload only checks that its file exists: nothing is loaded.
		check_result(parser, parser.parse(source, "res://fuzz", true, "res://fuzz/self.kx", data[0] & 1));
	}
	{
		Vector<uint8_t> bytes;
		bytes.resize((int)size);
		for (size_t i = 0; i < size; i++)
			bytes.set((int)i, data[i]);
		KXParser parser;
		check_result(parser, parser.parse_bytecode(bytes, "res://fuzz", "res://fuzz/self.kx"));
	}
	return 0;
}
