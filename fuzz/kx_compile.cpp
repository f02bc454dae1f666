// Whole KX scripts parsed and, when they parse, compiled into a fresh script
// (never run). The compilation ends with OK or an error, and every function it
// made is well formed: instructions end exactly at the end of the code, which
// is OPCODE_END; every address has a valid type and an index inside its
// table or frame; every jump lands inside the code; the default-argument
// table points into it.
#include <cstddef>
#include <cstdint>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "modules/kxscript/kx_compiler.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_parser.h"
#include "modules/kxscript/kx_script.h"

namespace {

// Each input is parsed, compiled, then inspected: check_script walks the class tree,
// check_function steps through the instructions of each function, and check_address bounds single
// operands. This language object is shared by all inputs. The entry point creates it on its first
// call, before anything is parsed, and check_address reads its global array size.
KXScriptLanguage *language = nullptr;

// The type is checked first, so the default case sees only valid types, ones with no table bounded
// here. Elsewhere the index must be below the table's count: with 3 constants, 0 to 2 pass and 3
// fails.
void check_address(const KXFunction *p_function, int32_t p_address) {
	const int type = KXFunction::get_address_type(p_address);
	const int index = KXFunction::get_address_index(p_address);
	fuzz_check(KXFunction::is_address_type_valid(type));
	switch (type) {
		case KXFunction::ADDR_TYPE_CLASS_CONSTANT: fuzz_check(index < p_function->get_global_names_count()); break;
		case KXFunction::ADDR_TYPE_LOCAL_CONSTANT: fuzz_check(index < p_function->get_constant_count()); break;
		case KXFunction::ADDR_TYPE_STACK:
		case KXFunction::ADDR_TYPE_STACK_VARIABLE: fuzz_check(index < p_function->get_max_stack_size()); break;
		case KXFunction::ADDR_TYPE_GLOBAL: fuzz_check(index < language->get_global_array_size()); break;
		default: break;
	}
}

void check_function(const KXFunction *p_function) {
	const int32_t *code = p_function->get_code();
	const int size = p_function->get_code_size();
	// The size test comes first, so empty code is never indexed at -1.
	fuzz_check(size > 0 && code[size - 1] == KXFunction::OPCODE_END);
	auto target = [&](int32_t p_pos) { fuzz_check(p_pos >= 0 && p_pos <= size); };
	// Names share the table that ADDR_TYPE_CLASS_CONSTANT addresses index.
	auto name = [&](int32_t p_idx) { fuzz_check(p_idx >= 0 && p_idx < p_function->get_global_names_count()); };
	int ip = 0;
	while (ip < size) {
		// The decoder is told how many words remain. The length must be positive, or ip would stop
		// advancing and the loop would never end.
		const int words = KXFunction::get_instruction_size(code + ip, size - ip);
		fuzz_check(words > 0);
		const int32_t *w = code + ip;
		switch (w[0]) {
			case KXFunction::OPCODE_OPERATOR:
				fuzz_check(w[1] >= 0 && w[1] < Variant::OP_MAX);
				check_address(p_function, w[2]), check_address(p_function, w[3]), check_address(p_function, w[4]);
				break;
			case KXFunction::OPCODE_SET_NAMED:
			case KXFunction::OPCODE_GET_NAMED:
				check_address(p_function, w[1]), name(w[2]), check_address(p_function, w[3]);
				break;
			case KXFunction::OPCODE_CALL:
			case KXFunction::OPCODE_CALL_RETURN:
				// The argument count must fit the call space the function reserves. Operand
				// addresses start at w[4], after the count, base and name.
				fuzz_check(w[1] <= p_function->get_call_size());
				check_address(p_function, w[2]), name(w[3]);
				for (int i = 4; i < words; i++)
					check_address(p_function, w[i]);
				break;
			case KXFunction::OPCODE_CONSTRUCT:
			case KXFunction::OPCODE_CALL_BUILT_IN:
			case KXFunction::OPCODE_CALL_SELF_BASE:
				// Only OPCODE_CALL_SELF_BASE has a name index in w[1]. The three share the rest: a
				// count in w[2] and addresses from w[3].
				if (w[0] == KXFunction::OPCODE_CALL_SELF_BASE)
					name(w[1]);
				fuzz_check(w[2] <= p_function->get_call_size());
				for (int i = 3; i < words; i++)
					check_address(p_function, w[i]);
				break;
			case KXFunction::OPCODE_JUMP:
				target(w[1]);
				break;
			case KXFunction::OPCODE_JUMP_IF:
			case KXFunction::OPCODE_JUMP_IF_NOT:
				check_address(p_function, w[1]), target(w[2]);
				break;
			case KXFunction::OPCODE_ITERATE_BEGIN:
			case KXFunction::OPCODE_ITERATE:
				check_address(p_function, w[1]), check_address(p_function, w[2]), target(w[3]), check_address(p_function, w[4]);
				break;
			case KXFunction::OPCODE_LINE:
			case KXFunction::OPCODE_BREAKPOINT:
			case KXFunction::OPCODE_CALL_SELF:
				fuzz_check(false); // never emitted
				break;
			case KXFunction::OPCODE_YIELD:
			case KXFunction::OPCODE_JUMP_TO_DEF_ARGUMENT:
			case KXFunction::OPCODE_END:
				break;
			default:
				// Every other word of these instructions is an address.
				for (int i = 1; i < words; i++) {
					// Word 1 of the two container constructors is not an address, so their checks
					// start at w[2].
					if (w[0] == KXFunction::OPCODE_CONSTRUCT_ARRAY || w[0] == KXFunction::OPCODE_CONSTRUCT_DICTIONARY) {
						if (i == 1)
							continue;
					}
					check_address(p_function, w[i]);
				}
				break;
		}
		ip += words;
	}
	// The loop also stops when ip overshoots: at size 10, a 3-word instruction at 8 would leave ip
	// at 11, which fails here.
	fuzz_check(ip == size);
	for (int i = 0; i < p_function->get_default_argument_count(); i++)
		target(p_function->get_default_argument_addr(i));
}

void check_script(const KXScript *p_script, int p_depth) {
	// The root has depth 0 and each subclass level adds one, which also bounds this recursion.
	fuzz_check(p_depth <= MAX_NESTING_DEPTH);
	for (const Map<StringName, KXFunction *>::Element *E = p_script->debug_get_member_functions().front(); E; E = E->next())
		check_function(E->get());
	for (const Map<StringName, Ref<KXScript>>::Element *E = p_script->get_subclasses().front(); E; E = E->next())
		check_script(E->get().ptr(), p_depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		language = new KXScriptLanguage;
		language->init();
		return true;
	}();
	(void)ready;

	String source;
	// A nonzero result means the bytes are not valid UTF-8. Partial text is dropped and each byte
	// becomes one character, so 0xFF gives code 255.
	if (source.parse_utf8((const char *)data, (int)size)) {
		source = String();
		for (size_t i = 0; i < size; i++)
			source += (CharType)data[i];
	}
	KXParser parser;
	if (parser.parse(source, "res://fuzz", false, "res://fuzz/self.kx") != OK)
		return 0;

	Ref<KXScript> script = memnew(KXScript);
	script->set_script_path("res://fuzz/self.kx");
	KXCompiler compiler;
	const Error err = compiler.compile(&parser, script.ptr());
	if (err == OK) {
		fuzz_check(script->is_valid());
		// An empty message and line -1 together are the compiler's state without an error.
		fuzz_check(compiler.get_error().empty() && compiler.get_error_line() == -1);
	} else {
		fuzz_check(!script->is_valid());
	}
	// This runs after a failed compile too, so functions already attached to the script must be
	// well formed even then.
	check_script(script.ptr(), 0);
	return 0;
}
