/* The compiled function: a new function's state, the sealed tables and their
 * range reports, the default-argument table, the address words, the word
 * count of every opcode, and the locals in scope by line over hand-written
 * scope records (shadowing, leaving, a leave without an entry), the check
 * of a call instruction's argument count, and the opcode a step's error
 * names and the end of the code, reached by plain and specialised steps. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/kxscript/kx_function.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// Builds KXFunction objects by hand, without any script source, and checks what they return and
// report. Constants, names, default arguments and code go in through setters followed by seal(),
// while scope records are added and read back with no seal(). Address decoding and instruction
// sizing are static calls that need no object. Bad input is watched through a ReportCapture
// constructed shortly before the call in question, so its count covers that call alone. The alias
// keeps the opcode and address names in the word tables short.
typedef KXFunction F;

// Lets a program be written as a braced list right at the set_code() call; the words keep the
// order they are given in.
Vector<int32_t> words(std::initializer_list<int32_t> p_words) {
	Vector<int32_t> v;
	for (int32_t w : p_words)
		v.push_back(w);
	return v;
}

} // namespace

TEST(KXFunction, NewFunction) {
	KXFunction f;
	EXPECT_EQ(f.get_name(), StringName("<anonymous>"));
	// No setter or seal() has run, so the code pointer is null and goes with a size of 0; a reader
	// has to look at the size before it touches the code.
	EXPECT_EQ(f.get_code(), nullptr);
	EXPECT_EQ(f.get_code_size(), 0);
	EXPECT_EQ(f.get_max_stack_size(), 0);
	EXPECT_EQ(f.get_call_size(), 0);
	EXPECT_EQ(f.get_argument_count(), 0);
	EXPECT_EQ(f.get_initial_line(), 0);
	EXPECT_FALSE(f.is_static());
	EXPECT_EQ(f.get_rpc_mode(), ScriptInstance::RPC_MODE_DISABLED);
	EXPECT_EQ(f.get_nil().get_type(), Variant::NIL);
	EXPECT_EQ(f.get_script(), nullptr);
	EXPECT_EQ(f.get_default_argument_count(), 0);
	// The count of defaulted arguments is 0 for an empty table, not the -1 that "table size minus
	// one" would give.
	EXPECT_EQ(f.get_defaulted_argument_count(), 0);
	EXPECT_TRUE(f.get_stack_debug().empty());
}

TEST(KXFunction, SealedTables) {
	KXFunction f;
	// Two constants and one global name make 2 and 1 the first indexes past the end, which the
	// rows below use together with -1.
	Vector<Variant> constants;
	constants.push_back(4);
	constants.push_back("text");
	Vector<StringName> names;
	names.push_back("position");
	f.set_constants(constants);
	f.set_global_names(names);
	// Three words: the return opcode, the address of constant 0 as its operand, and the end marker
	// that must still be the last word after seal().
	f.set_code(words({ F::OPCODE_RETURN, F::make_address(F::ADDR_TYPE_LOCAL_CONSTANT, 0), F::OPCODE_END }));
	f.seal();

	ASSERT_EQ(f.get_code_size(), 3);
	ASSERT_NE(f.get_code(), nullptr);
	EXPECT_EQ(f.get_code()[f.get_code_size() - 1], F::OPCODE_END);
	EXPECT_EQ(int(f.get_constant(0)), 4);
	EXPECT_EQ(utf8_text(String(f.get_constant(1))), "text");
	EXPECT_EQ(f.get_global_name(0), StringName("position"));

	// A read outside either table must report once and hand back a placeholder text, so the caller
	// still gets a usable value of the right type.
	struct Row {
		int index;
		bool constant; // else a global name
		const char *report;
		const char *result;
	};
	const Row rows[] = {
		{ -1, true, "Index p_idx out of size (constants.size()).", "<errconst>" },
		{ 2, true, "Index p_idx out of size (constants.size()).", "<errconst>" },
		{ -1, false, "Index p_idx out of size (global_names.size()).", "<errgname>" },
		{ 1, false, "Index p_idx out of size (global_names.size()).", "<errgname>" },
	};
	for (const Row &r : rows) {
		// Constructed anew for each row, so the expected count of 1 is not added to by earlier
		// rows.
		ReportCapture reports;
		const std::string got = r.constant ? utf8_text(String(f.get_constant(r.index))) : utf8_text(String(f.get_global_name(r.index)));
		EXPECT_EQ(got, r.result) << r.index;
		// An ASSERT, since last() is read next and there must be a report for it to return.
		ASSERT_EQ(reports.count(), 1u) << r.index;
		EXPECT_EQ(reports.last().error, r.report) << r.index;
	}
}

TEST(KXFunction, DefaultArgumentTable) {
	// A table for N defaulted arguments holds N + 1 entries: { 9, 5, 2 } has three entries and
	// stands for two arguments. A table is either empty or has at least two entries here.
	struct Row {
		std::vector<int32_t> table;
		int defaulted; // N
	};
	const Row rows[] = {
		{ {}, 0 },
		{ { 4, 2 }, 1 },
		{ { 9, 5, 2 }, 2 },
	};
	for (const Row &r : rows) {
		KXFunction f;
		Vector<int32_t> table;
		for (int32_t w : r.table)
			table.push_back(w);
		f.set_default_arguments(table);
		f.seal();
		EXPECT_EQ(f.get_default_argument_count(), int(r.table.size()));
		EXPECT_EQ(f.get_defaulted_argument_count(), r.defaulted);
		for (int i = 0; i < int(r.table.size()); i++)
			EXPECT_EQ(f.get_default_argument_addr(i), r.table[i]);
		// Tries the index just below and just above the valid range. For the empty table these are
		// -1 and 0, so even index 0 has to be refused with -1 and a report.
		for (int outside : { -1, int(r.table.size()) }) {
			ReportCapture reports;
			EXPECT_EQ(f.get_default_argument_addr(outside), -1);
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, "Index p_arg out of size (default_arguments.size()).");
		}
	}
}

TEST(KXFunction, AddressWords) {
	// The type sits in the top 8 bits and the index in the low 24, so (2 << 24) | 17 is member 17
	// and 0xFFFFFF is the largest index. Types 0 to 8 are valid and 9 is the first that is not.
	// The type is read as signed: 0xFF000005 gives type -1 with index 5, so the validity check
	// needs a lower bound as well as an upper one.
	struct Row {
		uint32_t word;
		int type;
		int index;
		bool valid;
	};
	const Row rows[] = {
		{ (5u << 24) | 3, F::ADDR_TYPE_STACK, 3, true },
		{ (6u << 24) | 3, F::ADDR_TYPE_STACK_VARIABLE, 3, true },
		{ 8u << 24, F::ADDR_TYPE_NIL, 0, true },
		{ 0, F::ADDR_TYPE_SELF, 0, true },
		{ (1u << 24), F::ADDR_TYPE_CLASS, 0, true },
		{ (2u << 24) | 17, F::ADDR_TYPE_MEMBER, 17, true },
		{ (3u << 24) | 1, F::ADDR_TYPE_CLASS_CONSTANT, 1, true },
		{ (4u << 24) | 2, F::ADDR_TYPE_LOCAL_CONSTANT, 2, true },
		{ (7u << 24) | 0xFFFFFF, F::ADDR_TYPE_GLOBAL, 0xFFFFFF, true },
		{ 9u << 24, 9, 0, false },
		{ (127u << 24) | 4, 127, 4, false },
		{ 0x80000000u, -128, 0, false }, // top bit set: a negative type
		{ 0xFF000005u, -1, 5, false },
	};
	for (const Row &r : rows) {
		// The rows are unsigned because words with the top bit set don't fit a positive int32_t;
		// the cast keeps the bits and makes them negative.
		const int32_t word = int32_t(r.word);
		EXPECT_EQ(F::get_address_type(word), r.type) << std::hex << r.word;
		EXPECT_EQ(F::get_address_index(word), r.index) << std::hex << r.word;
		EXPECT_EQ(F::is_address_type_valid(F::get_address_type(word)), r.valid) << std::hex << r.word;
		// Packing is checked only for valid types, where it must give back exactly the word that
		// was taken apart.
		if (r.valid) {
			EXPECT_EQ(F::make_address(r.type, r.index), word) << std::hex << r.word;
		}
	}
	EXPECT_EQ(int(F::ADDR_BITS), 24);
	EXPECT_EQ(int(F::ADDR_MASK), 0xFFFFFF);
}

TEST(KXFunction, InstructionSizes) {
	// Stands in for every address operand, since a size depends on the opcode and its count word
	// and not on where an operand points.
	const int32_t A = F::make_address(F::ADDR_TYPE_STACK, 0);
	// Sizes count the opcode word itself. An array of 3 takes opcode, count, 3 elements and
	// target, 6 words; a dictionary of 2 pairs takes 1 + 1 + 4 + 1 = 7. A size is given only if
	// the whole instruction fits in the words passed, otherwise -1. The count 0x40000000 doubles
	// to 0x80000000, beyond int32_t, so the sum must not wrap into a size that seems to fit.
	struct Row {
		std::vector<int32_t> code;
		int size;
	};
	const Row rows[] = {
		{ { F::OPCODE_OPERATOR, 0, A, A, A }, 5 },
		{ { F::OPCODE_EXTENDS_TEST, A, A, A }, 4 },
		{ { F::OPCODE_SET, A, A, A }, 4 },
		{ { F::OPCODE_GET, A, A, A }, 4 },
		{ { F::OPCODE_SET_NAMED, A, 0, A }, 4 },
		{ { F::OPCODE_GET_NAMED, A, 0, A }, 4 },
		{ { F::OPCODE_ASSIGN, A, A }, 3 },
		{ { F::OPCODE_ASSIGN_TRUE, A }, 2 },
		{ { F::OPCODE_ASSIGN_FALSE, A }, 2 },
		{ { F::OPCODE_CONSTRUCT, Variant::VECTOR2, 2, A, A, A }, 6 },
		{ { F::OPCODE_CONSTRUCT, Variant::INT, 0, A }, 4 },
		{ { F::OPCODE_CONSTRUCT_ARRAY, 3, A, A, A, A }, 6 },
		{ { F::OPCODE_CONSTRUCT_ARRAY, 0, A }, 3 },
		{ { F::OPCODE_CONSTRUCT_DICTIONARY, 2, A, A, A, A, A }, 7 },
		{ { F::OPCODE_CALL, 1, A, 0, A, A }, 6 }, // as long as the returning form
		{ { F::OPCODE_CALL_RETURN, 1, A, 0, A, A }, 6 },
		{ { F::OPCODE_CALL_RETURN, 0, A, 0, A }, 5 },
		{ { F::OPCODE_CALL_BUILT_IN, 0, 2, A, A, A }, 6 },
		{ { F::OPCODE_CALL_SELF }, 1 },
		{ { F::OPCODE_CALL_SELF_BASE, 0, 1, A, A }, 5 },
		{ { F::OPCODE_YIELD }, 1 },
		{ { F::OPCODE_YIELD_SIGNAL, A, A }, 3 },
		{ { F::OPCODE_YIELD_RESUME, A }, 2 },
		{ { F::OPCODE_JUMP, 0 }, 2 },
		{ { F::OPCODE_JUMP_IF, A, 0 }, 3 },
		{ { F::OPCODE_JUMP_IF_NOT, A, 0 }, 3 },
		{ { F::OPCODE_JUMP_TO_DEF_ARGUMENT }, 1 },
		{ { F::OPCODE_RETURN, A }, 2 },
		{ { F::OPCODE_ITERATE_BEGIN, A, A, 0, A }, 5 },
		{ { F::OPCODE_ITERATE, A, A, 0, A }, 5 },
		{ { F::OPCODE_ASSERT, A }, 2 },
		{ { F::OPCODE_BREAKPOINT }, 1 },
		{ { F::OPCODE_LINE, 12 }, 2 },
		{ { F::OPCODE_END }, 1 },
		// Illegal opcodes, negative counts and instructions cut short.
		{ { F::OPCODE_MAX }, -1 },
		{ { -1 }, -1 },
		{ { F::OPCODE_CONSTRUCT_ARRAY, -1, A }, -1 },
		{ { F::OPCODE_CONSTRUCT_DICTIONARY, 0x40000000, A }, -1 },
		{ { F::OPCODE_CALL_RETURN, 2, A, 0, A }, -1 },
		{ { F::OPCODE_CALL_RETURN }, -1 },
		{ { F::OPCODE_OPERATOR, 0, A, A }, -1 },
		{ {}, -1 },
	};
	for (const Row &r : rows) {
		// The empty row needs its own label, because code[0] would read past the end of an empty
		// vector.
		const std::string text = r.code.empty() ? "empty" : std::to_string(r.code[0]) + "/" + std::to_string(r.code.size());
		EXPECT_EQ(F::get_instruction_size(r.code.data(), int(r.code.size())), r.size) << text;
	}
	// Opcode numbers appear in error texts, such as #6 and #22 in
	// StepErrorsAndEndAfterSpecialisedSteps, so inserting or moving an opcode changes those texts
	// too.
	EXPECT_EQ(int(F::OPCODE_MAX), 31);
	EXPECT_EQ(int(F::OPCODE_LINE), 29);
	EXPECT_EQ(int(F::OPCODE_JUMP), 20);
}

TEST(KXFunction, StackMemberState) {
	struct Record {
		int line;
		int pos;
		bool added;
		const char *name;
	};
	// a and b at the top, an inner block redeclaring a (line 10) and adding
	// c, the block's end at line 12, then d.
	const Record records[] = {
		{ 2, 0, true, "a" },
		{ 3, 1, true, "b" },
		{ 10, 2, true, "a" },
		{ 10, 3, true, "c" },
		{ 12, 2, false, "a" },
		{ 12, 3, false, "c" },
		{ 14, 2, true, "d" },
	};
	KXFunction f;
	for (const Record &r : records) {
		KXFunction::StackDebug sd;
		sd.line = r.line;
		sd.pos = r.pos;
		sd.added = r.added;
		sd.identifier = r.name;
		f.add_stack_debug(sd);
	}
	struct Row {
		int line;
		const char *state;
	};
	const Row rows[] = {
		{ 1, "" }, // before the first record
		{ 2, "a:0" },
		{ 9, "a:0 b:1" },
		{ 11, "a:2 b:1 c:3" }, // the inner a, once, where the outer one was declared
		{ 12, "a:0 b:1" }, // the block's end gives the outer slot back
		{ 20, "a:0 b:1 d:2" },
	};
	for (const Row &r : rows) {
		List<Pair<StringName, int>> state;
		f.debug_get_stack_member_state(r.line, &state);
		std::string text;
		for (const List<Pair<StringName, int>>::Element *E = state.front(); E; E = E->next())
			text += (text.empty() ? "" : " ") + utf8_text(String(E->get().first)) + ":" + std::to_string(E->get().second);
		EXPECT_EQ(text, r.state) << r.line;
	}

	// No records: nothing.
	KXFunction empty;
	List<Pair<StringName, int>> state;
	empty.debug_get_stack_member_state(100, &state);
	EXPECT_TRUE(state.empty());
}

TEST(KXFunction, StackMemberStateLeaveWithoutEntry) {
	KXFunction f;
	// The braces fill line, pos, added and identifier in that order.
	const KXFunction::StackDebug records[] = {
		{ 1, 0, true, "a" },
		{ 2, 5, false, "ghost" }, // never entered
		{ 3, 1, true, "b" },
	};
	for (const KXFunction::StackDebug &sd : records)
		f.add_stack_debug(sd);
	ReportCapture reports;
	List<Pair<StringName, int>> state;
	f.debug_get_stack_member_state(3, &state);
	// The stray leave is reported once and skipped, and the walk goes on: b, recorded after it, is
	// still listed and ghost is not.
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' !sdmap.has(sd.identifier) ' is true. Continuing..:");
	ASSERT_EQ(state.size(), 2);
	EXPECT_EQ(state.front()->get().first, StringName("a"));
	EXPECT_EQ(state.back()->get().first, StringName("b"));
	EXPECT_EQ(state.back()->get().second, 1);
}

// A call instruction whose argument count is outside the call area ends the
// run, and its report shows the whole check, both bounds.
TEST(KXFunction, CallArgumentCountOutsideTheCallArea) {
	const int32_t A = F::make_address(F::ADDR_TYPE_LOCAL_CONSTANT, 0);
	struct Row {
		const char *name;
		std::vector<int32_t> code;
	};
	// The count is word 1 of a plain call and word 2 of the built-in and base calls. Rows with a
	// count of 5 don't hold five arguments, so the count must be refused before any argument is
	// read.
	const Row rows[] = {
		{ "call, too many", { F::OPCODE_CALL, 5, A, 0, A, F::OPCODE_END } },
		{ "call, negative", { F::OPCODE_CALL, -1, A, 0, A, F::OPCODE_END } },
		{ "built-in, too many", { F::OPCODE_CALL_BUILT_IN, 0, 5, A, F::OPCODE_END } },
		{ "built-in, negative", { F::OPCODE_CALL_BUILT_IN, 0, -1, A, F::OPCODE_END } },
		{ "base call, too many", { F::OPCODE_CALL_SELF_BASE, 0, 5, A, F::OPCODE_END } },
		{ "base call, negative", { F::OPCODE_CALL_SELF_BASE, 0, -1, A, F::OPCODE_END } },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		// set_frame() is not called, so nothing here asks for a call area that could hold 5
		// arguments.
		KXFunction f;
		Vector<Variant> constants;
		constants.push_back(4);
		Vector<StringName> names;
		names.push_back("position");
		f.set_constants(constants);
		f.set_global_names(names);
		Vector<int32_t> code;
		for (int32_t w : r.code)
			code.push_back(w);
		f.set_code(code);
		f.seal();

		ReportCapture reports;
		Variant::CallError err;
		f.call(nullptr, nullptr, 0, err);
		// Further reports may follow the first, so only the first one is pinned to the count
		// check.
		ASSERT_GE(reports.count(), 1u);
		EXPECT_EQ(reports.reports[0].error, "Condition ' argc<0 || argc>_call_size ' is true. Breaking..:");
		EXPECT_EQ(reports.reports[0].function, "call");
	}
}

/* The error of a step names the opcode of the instruction it stopped in,
 * also after a fused step has moved on to its second instruction, and a run
 * that reaches the code's end after a specialised step ends there. Each
 * program runs twice: the first run specialises its operator, the second
 * runs the specialised form. */
TEST(KXFunction, StepErrorsAndEndAfterSpecialisedSteps) {
	const int32_t C = F::make_address(F::ADDR_TYPE_LOCAL_CONSTANT, 0);
	const int32_t S = F::make_address(F::ADDR_TYPE_STACK, 0);
	// ADDR_TYPE_MAX is not a valid address type, so a write through this word has no slot to go
	// to.
	const int32_t BAD = F::make_address(F::ADDR_TYPE_MAX, 0);
	struct Row {
		const char *name;
		std::vector<int32_t> code;
		const char *script_error; // "": none
	};
	// C is 4, so 4 < 4 is false and JUMP_IF_NOT is taken. Target 1000 lies outside the 9 words and
	// is an error, while target 8 in the 8-word program equals the code size and ends the run
	// quietly, as does JUMP to 2 in 2 words. In the first row the addition itself succeeds, so the
	// error must name the assignment (#6) and not the operator.
	const Row rows[] = {
		{ "fused assignment to no slot", { F::OPCODE_OPERATOR, Variant::OP_ADD, C, C, S, F::OPCODE_ASSIGN, BAD, S, F::OPCODE_END },
		        "Internal Script Error! - opcode #6 (report please)." },
		{ "fused jump outside the code", { F::OPCODE_OPERATOR, Variant::OP_LESS, C, C, S, F::OPCODE_JUMP_IF_NOT, S, 1000, F::OPCODE_END },
		        "Internal Script Error! - opcode #22 (report please)." },
		{ "illegal opcode", { 99 }, "Illegal opcode 99 at address 0" },
		{ "arithmetic at the code's end", { F::OPCODE_OPERATOR, Variant::OP_ADD, C, C, S }, "" },
		{ "fused assignment at the code's end", { F::OPCODE_OPERATOR, Variant::OP_ADD, C, C, S, F::OPCODE_ASSIGN, S, S }, "" },
		{ "fused jump to the code's end", { F::OPCODE_OPERATOR, Variant::OP_LESS, C, C, S, F::OPCODE_JUMP_IF_NOT, S, 8 }, "" },
		{ "jump to the code's end", { F::OPCODE_JUMP, 2 }, "" },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		KXFunction f;
		Vector<Variant> constants;
		constants.push_back(4);
		f.set_constants(constants);
		// Gives the frame the one stack slot that S addresses.
		f.set_frame(0, 1, 0);
		Vector<int32_t> code;
		for (int32_t w : r.code)
			code.push_back(w);
		f.set_code(code);
		f.seal();
		// Both runs use the same sealed function, since the specialised operator of the first run
		// has to be there for the second; a new function per run would never reach that form.
		for (int run = 0; run < 2; run++) {
			SCOPED_TRACE(run);
			ReportCapture reports;
			Variant::CallError err;
			const Variant result = f.call(nullptr, nullptr, 0, err);
			// A script error does not show in the CallError: the call still gives CALL_OK and a
			// nil result, so the reports are the only sign of it.
			EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
			EXPECT_EQ(result.get_type(), Variant::NIL);
			const std::vector<std::string> errors = reports.texts(ERR_HANDLER_SCRIPT);
			if (*r.script_error) {
				ASSERT_EQ(errors.size(), 1u);
				EXPECT_EQ(errors[0], r.script_error);
			} else {
				// Programs that should end quietly may leave no report of any kind, not just no
				// script error.
				EXPECT_EQ(reports.count(), 0u);
			}
		}
	}
}
