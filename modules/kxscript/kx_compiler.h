/* KXCompiler: the syntax tree of one parsed KX script into the tables of its
 * KXScript and one KXFunction per function. A compiler lives on its caller's
 * stack for one compilation and keeps only the first error, with its line
 * and column. The code generator's state for one function is CodeGen; every
 * address it hands out carries a 24-bit index, and an index past the limit is
 * a compile error rather than an address that silently aliases another, and
 * every instruction goes through CodeGen::emit, which holds it to its size in
 * the opcode table. The compiler recurses along the tree, so each level first
 * checks that enough of the thread's native stack is left. */
#ifndef KX_COMPILER_H
#define KX_COMPILER_H

#include <atomic>

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/string_db.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_parser.h"
#include "modules/kxscript/kx_script.h"

class KXCompiler {
public:
	/* The state of the compilation of one function. */
	struct CodeGen {
		KXScript *script = nullptr;
		const KXParser::ClassNode *class_node = nullptr;
		const KXParser::FunctionNode *function_node = nullptr;
		bool debug_stack = false;

		// The names in scope with their slots. A block's own declarations
		// are undone when it ends: each records what the name held before,
		// and stack_id_stack keeps where each open block's records begin,
		// instead of a copy of the whole map per block.
		struct ScopeUndo {
			StringName name;
			int previous = -1; // -1: the name was not in scope
		};
		Vector<int> stack_id_stack;
		Vector<ScopeUndo> scope_undo;
		Map<StringName, int> stack_identifiers;

		List<KXFunction::StackDebug> stack_debug;
		List<Map<StringName, int>> block_identifier_stack;
		Map<StringName, int> block_identifiers;

		// The function's constants in index order; the map finds an equal one
		// (a NaN equals nothing, so each NaN takes a new index).
		Vector<Variant> constant_list;
		HashMap<Variant, int, VariantHasher> constant_map;
		Map<StringName, int> name_map;

		Vector<int> opcodes;
		// (code position, line) for each statement that starts code, the
		// lines runtime errors name.
		Vector<int32_t> line_table;
		int current_line = 0;
		// The last line of the block compiled last, nested blocks included:
		// its locals leave scope on the line after it.
		int block_last_line = 0;
		int stack_max = 0;
		int call_max = 0;

		// Set when a constant, name or stack index passed the address limit;
		// the index handed out is then 0 and the function is not made.
		bool address_overflow = false;
		// Set when an instruction was written at a size other than the
		// opcode table's: a compiler bug, reported where it happened, and
		// the function is not made.
		bool emit_fault = false;

		/* Appends one instruction: p_opcode, then p_words in layout order,
		 * each a word or a Vector<int> of counted items. What was written
		 * must be the instruction's size by the opcode table (its count word
		 * included). Returns the position of the opcode word. */
		template <typename... Words>
		int emit(KXFunction::Opcode p_opcode, const Words &...p_words) {
			const int pos = opcodes.size();
			opcodes.push_back(p_opcode);
			(_emit_words(p_words), ...);
			if (unlikely(!_has_table_size(p_opcode, pos)))
				_size_fault(p_opcode, pos);
			return pos;
		}
		/* Points the jump emitted at p_jump (its target is its last word)
		 * at p_target, by default the end of the code so far. */
		void patch_jump(int p_jump, int p_target = -1);

		void add_stack_identifier(const StringName &p_id, int p_stackpos);
		void push_stack_identifiers();
		/* Leaves the innermost scope; its locals' leave records carry p_line. */
		void pop_stack_identifiers(int p_line);
		int get_name_map_pos(const StringName &p_identifier);
		int get_constant_pos(const Variant &p_constant);
		void alloc_stack(int p_level);
		void alloc_call(int p_params);
		/* The code from here on belongs to a statement on p_line. */
		void mark_line(int p_line);

	private:
		_FORCE_INLINE_ void _emit_words(int p_word) { opcodes.push_back(p_word); }
		void _emit_words(const Vector<int> &p_items);
		/* Whether the words from p_pos on are one instruction of p_opcode
		 * by the opcode table, the items its count word declares included. */
		_FORCE_INLINE_ bool _has_table_size(KXFunction::Opcode p_opcode, int p_pos) const {
			const KXOpcodeInfo &info = KXFunction::OPCODE_INFO[p_opcode];
			const int written = opcodes.size() - p_pos;
			if (!info.count_at)
				return written == info.fixed;
			return written > info.count_at && written == KXFunction::get_opcode_words(p_opcode, opcodes.ptr()[p_pos + info.count_at]);
		}
		void _size_fault(KXFunction::Opcode p_opcode, int p_pos);
	};

private:
	const KXParser *parser = nullptr;
	int error_line = -1;
	int error_column = -1;
	StringName source;
	String error;

	// The code every statement failure returns instead of its own, once a
	// limit of the compiler itself (addresses, native stack) has failed.
	Error limit_error = OK;

	static std::atomic<int> address_limit;

	void _set_error(const String &p_error, const KXParser::Node *p_node);
	void _set_error_at(const String &p_error, int p_line, int p_column);
	/* Records a limit failure; its text wins only when no error came first. */
	void _set_limit_error(const String &p_error, const KXParser::Node *p_node);
	/* A failed statement's code: the limit's when one failed, else p_error. */
	_FORCE_INLINE_ Error _statement_error(Error p_error) const { return limit_error != OK ? limit_error : p_error; }
	/* The line a statement's code is reported on. */
	static int _statement_line(const KXParser::Node *p_statement);
	bool _stack_low(const KXParser::Node *p_node);
	bool _check_overflow(CodeGen &codegen, const KXParser::Node *p_node);

	/* An operator's instruction with its result in the slot at
	 * p_stack_level; returns that slot's address, negative on an error. */
	int _create_unary_operator(CodeGen &codegen, const KXParser::OperatorNode *on, Variant::Operator op, int p_stack_level);
	int _create_binary_operator(CodeGen &codegen, const KXParser::OperatorNode *on, Variant::Operator op, int p_stack_level, bool p_initializer = false);
	int _parse_assign_right_expression(CodeGen &codegen, const KXParser::OperatorNode *p_expression, int p_stack_level);
	int _parse_expression(CodeGen &codegen, const KXParser::Node *p_expression, int p_stack_level, bool p_root = false, bool p_initializer = false);
	int _parse_operand(CodeGen &codegen, const KXParser::Node *p_node, int &r_level, Vector<int> &r_addresses);
	int _parse_call(CodeGen &codegen, const KXParser::OperatorNode *on, int p_stack_level, bool p_root);
	int _parse_assign(CodeGen &codegen, const KXParser::OperatorNode *on, int p_stack_level, bool p_initializer);
	int _resolve_identifier(CodeGen &codegen, const KXParser::IdentifierNode *in, bool p_initializer);
	bool _is_constant_address(CodeGen &codegen, int p_address, const StringName &p_name, Variant::Type &r_type, bool &r_enumeration) const;
	bool _refuses_target(CodeGen &codegen, const KXParser::Node *p_target, int p_address, bool p_indexed);

	Error _parse_block(CodeGen &codegen, const KXParser::BlockNode *p_block, int p_stack_level = 0, int p_break_addr = -1, int p_continue_addr = -1);
	Error _parse_function(KXScript *p_script, const KXParser::ClassNode *p_class, const KXParser::FunctionNode *p_func, bool p_for_ready = false);
	Error _parse_inheritance(KXScript *p_script, const KXParser::ClassNode *p_class);
	Error _parse_class(KXScript *p_script, KXScript *p_owner, const KXParser::ClassNode *p_class, bool p_keep_state);

public:
	enum {
		// The largest index an address can carry.
		MAX_ADDRESS_INDEX = KXFunction::ADDR_MASK
	};

	Error compile(const KXParser *p_parser, KXScript *p_script, bool p_keep_state = false);

	/* The file a class's `extends` path names: a relative one against the
	 * folder of p_script_path; "" when that is empty or relative too. */
	static String resolve_extends_path(const String &p_extends, const String &p_script_path);

	String get_error() const { return error; }
	int get_error_line() const { return error_line; }
	int get_error_column() const { return error_column; }

	/* For tests only: the largest index a constant, name, stack slot or
	 * member may take, so that the limit can be met with a small script.
	 * A value outside 0 to MAX_ADDRESS_INDEX puts the real limit back. */
	static void set_address_limit_for_testing(int p_limit);

	KXCompiler() {}
	KXCompiler(const KXCompiler &) = delete;
	KXCompiler &operator=(const KXCompiler &) = delete;
};

#endif // KX_COMPILER_H
