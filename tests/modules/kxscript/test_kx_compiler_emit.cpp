/* The compiler's emitters: every instruction they write has the size the
 * opcode table gives it, or the function is refused as a compiler bug; and
 * the code of a set of scripts reaching every opcode the compiler emits (the
 * conformance programs and rows of their own) stays word for word what it
 * has been, compared as a checksum of each script's disassembly. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/os/file_access.h"
#include "modules/kxscript/kx_compiler.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/report_capture.h"

namespace {

typedef KXFunction::Opcode Opcode;

/* The words of an instruction of p_opcode whose size differs from the
 * table's by p_delta; a counted one declares p_count items. */
Vector<int> words_for(Opcode p_opcode, int p_count, int p_delta) {
	const KXOpcodeInfo &info = KXFunction::OPCODE_INFO[p_opcode];
	const int after_opcode = KXFunction::get_opcode_words(p_opcode, info.count_at ? p_count : 0) - 1 + p_delta;
	Vector<int> words;
	for (int i = 0; i < after_opcode; i++)
		words.push_back(i + 1 == info.count_at ? p_count : 0);
	return words;
}

TEST(KXCompilerEmit, InstructionSizeChecked) {
	const int deltas[] = { -1, 0, 1 };
	for (int op = 0; op < KXFunction::OPCODE_MAX; op++) {
		const Opcode opcode = Opcode(op);
		const KXOpcodeInfo &info = KXFunction::OPCODE_INFO[op];
		for (int count : { 0, 3 }) {
			if (count && !info.count_at)
				continue;
			for (int delta : deltas) {
				if (delta < 0 && KXFunction::get_opcode_words(opcode, count) == 1)
					continue; // nothing can be left out of a lone opcode word
				KXCompiler::CodeGen codegen;
				ReportCapture reports;
				const int pos = codegen.emit(opcode, words_for(opcode, count, delta));
				const std::string row = std::string(info.name) + " count " + std::to_string(count) + " delta " + std::to_string(delta);
				EXPECT_EQ(pos, 0) << row;
				EXPECT_EQ(codegen.opcodes.size(), KXFunction::get_opcode_words(opcode, count) + delta) << row;
				EXPECT_EQ(codegen.emit_fault, delta != 0) << row;
				EXPECT_EQ(reports.count(), delta != 0 ? 1u : 0u) << row;
			}
		}
	}
}

TEST(KXCompilerEmit, PositionsAndJumpTargets) {
	KXCompiler::CodeGen codegen;
	ReportCapture reports;
	EXPECT_EQ(codegen.emit(KXFunction::OPCODE_ASSIGN_TRUE, 7), 0);
	const int jump = codegen.emit(KXFunction::OPCODE_JUMP_IF_NOT, 5, 0);
	EXPECT_EQ(jump, 2);
	Vector<int> items;
	items.push_back(11);
	items.push_back(12);
	EXPECT_EQ(codegen.emit(KXFunction::OPCODE_CONSTRUCT_ARRAY, items.size(), items, 13), 5);
	codegen.patch_jump(jump);
	const int expected[] = { KXFunction::OPCODE_ASSIGN_TRUE, 7, KXFunction::OPCODE_JUMP_IF_NOT, 5, 10,
		KXFunction::OPCODE_CONSTRUCT_ARRAY, 2, 11, 12, 13 };
	ASSERT_EQ(codegen.opcodes.size(), int(sizeof(expected) / sizeof(expected[0])));
	for (int i = 0; i < codegen.opcodes.size(); i++)
		EXPECT_EQ(codegen.opcodes[i], expected[i]) << i;
	EXPECT_FALSE(codegen.emit_fault);
	EXPECT_TRUE(reports.empty());

	// Only a jump has a target to patch.
	codegen.patch_jump(5);
	EXPECT_TRUE(codegen.emit_fault);
	EXPECT_EQ(reports.count(), 1u);
	EXPECT_EQ(codegen.opcodes[9], 13);
}

uint64_t fnv1a(const std::string &p_text, uint64_t p_hash = 0xcbf29ce484222325ull) {
	for (unsigned char c : p_text) {
		p_hash ^= c;
		p_hash *= 0x100000001b3ull;
	}
	return p_hash;
}

/* Every function of p_script and its inner classes, in name order, as one
 * text; the opcodes seen go into r_opcodes. */
void script_code(const Ref<KXScript> &p_script, const std::string &p_prefix, std::string &r_text, std::set<int> &r_opcodes) {
	std::vector<std::pair<std::string, const KXFunction *>> functions;
	for (const Map<StringName, KXFunction *>::Element *E = p_script->debug_get_member_functions().front(); E; E = E->next())
		functions.push_back({ utf8_text(String(E->key())), E->get() });
	std::sort(functions.begin(), functions.end());
	for (const auto &f : functions) {
		r_text += p_prefix + f.first + ":\n";
		for (const std::string &line : kx_disassemble(f.second))
			r_text += line + "\n";
		const int32_t *code = f.second->get_code();
		for (int ip = 0; ip < f.second->get_code_size();) {
			r_opcodes.insert(code[ip]);
			const int words = KXFunction::get_instruction_size(code + ip, f.second->get_code_size() - ip);
			if (words < 1)
				break;
			ip += words;
		}
	}
	std::vector<std::pair<std::string, Ref<KXScript>>> inner;
	for (const Map<StringName, Ref<KXScript>>::Element *E = p_script->get_subclasses().front(); E; E = E->next())
		inner.push_back({ utf8_text(String(E->key())), E->get() });
	std::sort(inner.begin(), inner.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
	for (const auto &c : inner)
		script_code(c.second, p_prefix + c.first + ".", r_text, r_opcodes);
}

struct IdentityRow {
	const char *name; // a conformance file when it ends in .kx
	const char *source;
	uint64_t checksum;
};

// The conformance programs that compile on their own (no other script to
// load, no class outside the core), then rows for what they leave out.
const IdentityRow IDENTITY_ROWS[] = {
	{ "conformance/builtins.kx", nullptr, 0x621033045aaccfd8ull },
	{ "conformance/constants.kx", nullptr, 0xab7461c81b44c702ull },
	{ "conformance/containers.kx", nullptr, 0x7514ee5f0dbf03f0ull },
	{ "conformance/control_flow.kx", nullptr, 0xd1779094c69f352bull },
	{ "conformance/errors.kx", nullptr, 0xea54a4109212961dull },
	{ "conformance/functions.kx", nullptr, 0x99bf861378bc7296ull },
	{ "conformance/inner_classes.kx", nullptr, 0x1ee32577cc9957e5ull },
	{ "conformance/int32.kx", nullptr, 0xb7af4c09c2c086c1ull },
	{ "conformance/lexical.kx", nullptr, 0xf24bd922bbdc48cdull },
	{ "conformance/limits.kx", nullptr, 0x9bb848bfa4f835cdull },
	{ "conformance/numbers.kx", nullptr, 0x841f28e871df98b9ull },
	{ "conformance/operators.kx", nullptr, 0x835742109320585bull },
	{ "conformance/signals_yield.kx", nullptr, 0xce6d06d56312e3acull },
	{ "conformance/static_functions.kx", nullptr, 0x391c7f0143ec809bull },
	{ "conformance/strings.kx", nullptr, 0x95d43f20431c1a77ull },
	{ "conformance/lib/base.kx", nullptr, 0xd7f822743b929758ull },
	{ "conformance/lib/nested_ok.kx", nullptr, 0xc66fae7edeb5032dull },
	{ "base call and yields",
	        "extends Reference\n"
	        "signal done\n"
	        "func _init():\n\tpass\n"
	        "func g(a):\n\treturn .g(a, 1)\n"
	        "func f(o):\n\tyield()\n\tvar r = yield(o, \"done\")\n\tassert(r extends Reference)\n\treturn r\n",
	        0x6e5151a4a2fe1ac4ull },
	{ "indexed stores and defaults",
	        "var m = {}\n"
	        "func f(a, b = 2, c = [1, b]):\n\ta[0].x[b] += c\n\tm.k = a\n\tm[\"s\"] = b\n\treturn a[1].y if a else -b\n",
	        0x7bc31f929bbd85e1ull },
	{ "loops and jumps",
	        "func f(n):\n\tvar t = 0\n\tfor i in range(n):\n\t\tif i == 3:\n\t\t\tcontinue\n\t\telif i > 7:\n\t\t\tbreak\n\t\tt += i\n"
	        "\twhile t > 0 and n or not n:\n\t\tt -= 1\n\t\tif t < 2:\n\t\t\tbreak\n\treturn Vector2(t, n)\n",
	        0xe260a375b1c74363ull },
};

/* The opcodes the compiler never writes: the VM reads them, the debugger
 * or a hand-made function uses them. */
const int NEVER_EMITTED[] = { KXFunction::OPCODE_CALL_SELF, KXFunction::OPCODE_BREAKPOINT, KXFunction::OPCODE_LINE };

class KXCompilerIdentityTest : public KXProjectTest {};

TEST_F(KXCompilerIdentityTest, CodeUnchanged) {
	const bool dump = getenv("KX_DUMP_CODE") != nullptr;
	std::set<int> seen;
	for (const IdentityRow &r : IDENTITY_ROWS) {
		const std::string source = r.source ? r.source : file_contents(kx_test_script(r.name));
		ASSERT_FALSE(source.empty()) << r.name << ": not found under TARVO_SOURCE_DIR";
		KXCompileResult c = kx_compile(source);
		ASSERT_EQ(c.parse_error, OK) << r.name << ": " << c.text;
		ASSERT_EQ(c.error, OK) << r.name << ": " << c.text;
		std::string text;
		script_code(c.script, "", text, seen);
		const uint64_t checksum = fnv1a(text);
		if (dump) {
			printf("\t{ \"%s\", 0x%016llxull },\n", r.name, (unsigned long long)checksum);
			continue;
		}
		EXPECT_EQ(checksum, r.checksum) << r.name << "\n"
		                                << text;
	}
	for (int op = 0; op < KXFunction::OPCODE_MAX; op++) {
		const bool never = std::find(std::begin(NEVER_EMITTED), std::end(NEVER_EMITTED), op) != std::end(NEVER_EMITTED);
		EXPECT_EQ(seen.count(op) == 1, !never) << KXFunction::OPCODE_INFO[op].name;
	}
}

} // namespace
