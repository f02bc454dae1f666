/* The KX compiler: classes (inheritance, members, constants, signals, inner
 * classes), functions with their preludes, blocks and control flow, and the
 * code of expressions and assignments. Operands of one instruction are
 * compiled left to right from the first free stack level; an operand whose
 * address has a bit of the stack type set moves the following operands one
 * level up (a bit test, as the code layout has always had it). */
#include "modules/kxscript/kx_compiler.h"

#include "core/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "core/script_debugger.h"

typedef KXParser::Node Node;
typedef KXParser::OperatorNode OperatorNode;

namespace {

const char *const TOO_MANY_ADDRESSES = "Too many constants, names or variables in one function.";
const char *const NESTING_TOO_DEEP = "Expression or block nesting too deep.";

// The level rule's test: the stack type's bits, whatever the address type.
_FORCE_INLINE_ bool _raises_level(int p_address) {
	return (p_address & (KXFunction::ADDR_TYPE_STACK << KXFunction::ADDR_BITS)) != 0;
}

// The type sits above ADDR_BITS bits of index, so a larger index would spill into the type. That
// is why names, constants, members and stack levels are checked against address_limit.
_FORCE_INLINE_ int _address(int p_type, int p_index) {
	return (p_type << KXFunction::ADDR_BITS) | p_index;
}

// Temporaries and named locals share one numbering of levels: a for loop writes its iterator
// through this kind of address, while the body reads it as ADDR_TYPE_STACK_VARIABLE with the same
// level.
_FORCE_INLINE_ int _stack_slot(int p_level) {
	return _address(KXFunction::ADDR_TYPE_STACK, p_level);
}

_FORCE_INLINE_ bool _is_call(OperatorNode::Operator p_op) {
	return p_op == OperatorNode::OP_CALL || p_op == OperatorNode::OP_PARENT_CALL || p_op == OperatorNode::OP_YIELD;
}

// Tells an element or member access, which _parse_assign has to write back through its containers,
// from a plain target.
_FORCE_INLINE_ bool _is_indexing(const Node *p_node) {
	if (p_node->type != Node::TYPE_OPERATOR)
		return false;
	const OperatorNode::Operator op = static_cast<const OperatorNode *>(p_node)->op;
	return op == OperatorNode::OP_INDEX || op == OperatorNode::OP_INDEX_NAMED;
}

} // namespace

/* CodeGen */

std::atomic<int> KXCompiler::address_limit(KXCompiler::MAX_ADDRESS_INDEX);

// Parameters are added before a block is opened, so they get no undo record and last for the whole
// function. Inside a block the record holds the slot the name had before, or -1 for a new name:
// declaring x at level 4 over a parameter x at 0 records 0, and the pop brings 0 back.
void KXCompiler::CodeGen::add_stack_identifier(const StringName &p_id, int p_stackpos) {
	Map<StringName, int>::Element *E = stack_identifiers.find(p_id);
	if (!stack_id_stack.empty()) {
		ScopeUndo undo;
		undo.name = p_id;
		undo.previous = E ? E->get() : -1;
		scope_undo.push_back(undo);
	}
	if (E)
		E->get() = p_stackpos;
	else
		stack_identifiers.insert(p_id, p_stackpos);
	if (debug_stack) {
		block_identifiers[p_id] = p_stackpos;
		KXFunction::StackDebug sd;
		sd.added = true;
		sd.line = current_line;
		sd.identifier = p_id;
		sd.pos = p_stackpos;
		stack_debug.push_back(sd);
	}
}

void KXCompiler::CodeGen::push_stack_identifiers() {
	// The mark is the number of undo records so far; the matching pop undoes what was added after
	// it.
	stack_id_stack.push_back(scope_undo.size());
	if (debug_stack) {
		block_identifier_stack.push_back(block_identifiers);
		block_identifiers.clear();
	}
}

void KXCompiler::CodeGen::pop_stack_identifiers(int p_line) {
	ERR_FAIL_COND(stack_id_stack.empty());
	const int mark = stack_id_stack[stack_id_stack.size() - 1];
	stack_id_stack.resize(stack_id_stack.size() - 1);
	// Newest first, because one block can record a name twice: x new at 2 and then again at 3
	// records -1 and 2. Undone backwards, x returns to 2 and is then erased; forwards it would
	// stay behind at 2.
	for (int i = scope_undo.size() - 1; i >= mark; i--) {
		const ScopeUndo &undo = scope_undo[i];
		if (undo.previous < 0)
			stack_identifiers.erase(undo.name);
		else
			stack_identifiers[undo.name] = undo.previous;
	}
	scope_undo.resize(mark);
	if (debug_stack) {
		// For the debugger, the names of the closing block end at p_line, and those of the block
		// around it become current again.
		for (const Map<StringName, int>::Element *E = block_identifiers.front(); E; E = E->next()) {
			KXFunction::StackDebug sd;
			sd.added = false;
			sd.identifier = E->key();
			sd.line = p_line;
			sd.pos = E->get();
			stack_debug.push_back(sd);
		}
		ERR_FAIL_COND(block_identifier_stack.empty());
		block_identifiers = block_identifier_stack.back()->get();
		block_identifier_stack.erase(block_identifier_stack.back());
	}
}

// Indexes are given in order of first use and without gaps, which lets _parse_function turn the
// map into a list. The limit is the highest index allowed: with a limit of 3, four names fit and a
// fifth raises address_overflow. The 0 returned then is a placeholder that _check_overflow keeps
// from being used.
int KXCompiler::CodeGen::get_name_map_pos(const StringName &p_identifier) {
	const Map<StringName, int>::Element *E = name_map.find(p_identifier);
	if (E)
		return E->get();
	const int ret = name_map.size();
	if (ret > address_limit.load(std::memory_order_relaxed)) {
		address_overflow = true;
		return 0;
	}
	name_map[p_identifier] = ret;
	return ret;
}

int KXCompiler::CodeGen::get_constant_pos(const Variant &p_constant) {
	// Equal hash and equal value (which includes the type) share an index.
	if (const int *pos = constant_map.getptr(p_constant))
		return *pos;
	const int pos = constant_list.size();
	if (pos > address_limit.load(std::memory_order_relaxed)) {
		address_overflow = true;
		return 0;
	}
	// The map finds the index and the list holds the value at that index, so the two have to grow
	// together.
	constant_map.set(p_constant, pos);
	constant_list.push_back(p_constant);
	return pos;
}

// Levels count from 0 and stack_max is a size, so using level 4 asks for 5 slots. The maximum is
// never lowered when a block ends; blocks that follow one another reuse the same levels.
void KXCompiler::CodeGen::alloc_stack(int p_level) {
	if (p_level > address_limit.load(std::memory_order_relaxed)) {
		address_overflow = true;
		return;
	}
	if (p_level >= stack_max)
		stack_max = p_level + 1;
}

// Keeps the largest argument count passed in, which set_frame later receives as the function's
// call_max.
void KXCompiler::CodeGen::alloc_call(int p_params) {
	if (p_params >= call_max)
		call_max = p_params;
}

int KXCompiler::_statement_line(const Node *p_statement) {
	// A member's initial value is made into its assignment once the value is
	// read, by then on the next line: the value tells the member's line.
	if (p_statement->type == Node::TYPE_OPERATOR) {
		const KXParser::OperatorNode *on = static_cast<const KXParser::OperatorNode *>(p_statement);
		if (on->op == KXParser::OperatorNode::OP_INIT_ASSIGN && on->arguments.size() == 2 && on->arguments[1])
			return on->arguments[1]->line;
	}
	return p_statement->line;
}

void KXCompiler::CodeGen::_emit_words(const Vector<int> &p_items) {
	for (int i = 0; i < p_items.size(); i++)
		opcodes.push_back(p_items[i]);
}

void KXCompiler::CodeGen::_size_fault(KXFunction::Opcode p_opcode, int p_pos) {
	// Set before the macro, which returns from here: _parse_function sees the flag at its end and
	// gives up with ERR_BUG instead of building a function.
	emit_fault = true;
	ERR_FAIL_COND(!_has_table_size(p_opcode, p_pos));
}

void KXCompiler::CodeGen::patch_jump(int p_jump, int p_target) {
	// A jump's target is its last word. A JUMP_IF_NOT emitted at 10 as opcode, condition, target
	// has word 12 patched, a plain JUMP at 10 has word 11. A negative p_target means the current
	// end of the code, so the jump lands on whatever is emitted next.
	const int32_t opcode = opcodes[p_jump];
	const bool is_jump = opcode == KXFunction::OPCODE_JUMP || opcode == KXFunction::OPCODE_JUMP_IF || opcode == KXFunction::OPCODE_JUMP_IF_NOT;
	if (!is_jump)
		emit_fault = true;
	ERR_FAIL_COND(!is_jump);
	opcodes[p_jump + KXFunction::get_opcode_words(KXFunction::Opcode(opcode)) - 1] = p_target < 0 ? opcodes.size() : p_target;
}

void KXCompiler::CodeGen::mark_line(int p_line) {
	const int pos = opcodes.size();
	const int n = line_table.size();
	if (n >= 2 && line_table[n - 2] == pos) {
		// The statement before emitted no code: this one starts here.
		line_table[n - 1] = p_line;
		return;
	}
	if (n >= 2 && line_table[n - 1] == p_line)
		return;
	line_table.push_back(pos);
	line_table.push_back(p_line);
}

/* Errors and limits */

void KXCompiler::set_address_limit_for_testing(int p_limit) {
	// The limit is shared by all compilers. A value outside 0 to MAX_ADDRESS_INDEX puts the
	// built-in limit back.
	address_limit.store(p_limit >= 0 && p_limit <= MAX_ADDRESS_INDEX ? p_limit : int(MAX_ADDRESS_INDEX), std::memory_order_relaxed);
}

void KXCompiler::_set_error(const String &p_error, const Node *p_node) {
	_set_error_at(p_error, p_node ? p_node->line : 0, p_node ? p_node->column : 0);
}

void KXCompiler::_set_error_at(const String &p_error, int p_line, int p_column) {
	// The first error stays. It is set closest to the problem, and whatever a caller sets while
	// the compile unwinds does not replace it.
	if (error != "")
		return;
	error = p_error;
	error_line = p_line;
	error_column = p_column;
}

void KXCompiler::_set_limit_error(const String &p_error, const Node *p_node) {
	// limit_error is set even when an earlier message is kept, so that a limit is recorded apart
	// from the text.
	_set_error(p_error, p_node);
	limit_error = ERR_COMPILATION_FAILED;
}

bool KXCompiler::_stack_low(const Node *p_node) {
	// The compile recurses as deeply as the source nests, so _parse_expression, _parse_block and
	// _parse_class ask this on entry and fail with a message instead of running out of native
	// stack.
	if (likely(!KXNestingGuard::is_stack_low()))
		return false;
	_set_limit_error(NESTING_TOO_DEEP, p_node);
	return true;
}

bool KXCompiler::_check_overflow(CodeGen &codegen, const Node *p_node) {
	// The code generator's helpers only raise address_overflow and carry on, so that their callers
	// need no test after each one. This turns the flag into an error once a step has used its
	// helpers.
	if (likely(!codegen.address_overflow))
		return false;
	_set_limit_error(TOO_MANY_ADDRESSES, p_node);
	return true;
}

/* Expressions */

int KXCompiler::_create_unary_operator(CodeGen &codegen, const OperatorNode *on, Variant::Operator op, int p_stack_level) {
	ERR_FAIL_COND_SQUEEZED_V(on->arguments.size() != 1, -1);
	const int src_address_a = _parse_expression(codegen, on->arguments[0], p_stack_level);
	if (src_address_a < 0)
		return -1;
	// The result may take the slot the operand was in, since nothing else needs that temporary.
	const int dst = _stack_slot(p_stack_level);
	// The right operand repeats the left.
	codegen.emit(KXFunction::OPCODE_OPERATOR, op, src_address_a, src_address_a, dst);
	codegen.alloc_stack(p_stack_level);
	return dst;
}

int KXCompiler::_create_binary_operator(CodeGen &codegen, const OperatorNode *on, Variant::Operator op, int p_stack_level, bool p_initializer) {
	ERR_FAIL_COND_SQUEEZED_V(on->arguments.size() != 2, -1);
	// For (a * b) + (c * d) at level 3, the left product lands in slot 3, so the right one is
	// built from level 4 into slot 4, and the sum goes back into slot 3. The caller therefore
	// counts one slot for the whole expression, however deep it is.
	const int src_address_a = _parse_expression(codegen, on->arguments[0], p_stack_level, false, p_initializer);
	if (src_address_a < 0)
		return -1;
	// The right operand must not overwrite the left.
	const int right_level = _raises_level(src_address_a) ? p_stack_level + 1 : p_stack_level;
	const int src_address_b = _parse_expression(codegen, on->arguments[1], right_level, false, p_initializer);
	if (src_address_b < 0)
		return -1;
	const int dst = _stack_slot(p_stack_level);
	codegen.emit(KXFunction::OPCODE_OPERATOR, op, src_address_a, src_address_b, dst);
	codegen.alloc_stack(p_stack_level);
	return dst;
}

// Gives the address of the value to store and leaves the store to _parse_assign. For x += y it
// emits x + y into a temporary and returns that; for a plain assignment it returns the address of
// the right side, which may be a variable or a constant with no code emitted.
int KXCompiler::_parse_assign_right_expression(CodeGen &codegen, const OperatorNode *p_expression, int p_stack_level) {
	Variant::Operator var_op = Variant::OP_MAX;
	switch (p_expression->op) {
		case OperatorNode::OP_INIT_ASSIGN:
		case OperatorNode::OP_ASSIGN:
			return _parse_expression(codegen, p_expression->arguments[1], p_stack_level, false, p_expression->op == OperatorNode::OP_INIT_ASSIGN);
		case OperatorNode::OP_ASSIGN_ADD: var_op = Variant::OP_ADD; break;
		case OperatorNode::OP_ASSIGN_SUB: var_op = Variant::OP_SUBTRACT; break;
		case OperatorNode::OP_ASSIGN_MUL: var_op = Variant::OP_MULTIPLY; break;
		case OperatorNode::OP_ASSIGN_DIV: var_op = Variant::OP_DIVIDE; break;
		case OperatorNode::OP_ASSIGN_MOD: var_op = Variant::OP_MODULO; break;
		case OperatorNode::OP_ASSIGN_SHIFT_LEFT: var_op = Variant::OP_SHIFT_LEFT; break;
		case OperatorNode::OP_ASSIGN_SHIFT_RIGHT: var_op = Variant::OP_SHIFT_RIGHT; break;
		case OperatorNode::OP_ASSIGN_BIT_AND: var_op = Variant::OP_BIT_AND; break;
		case OperatorNode::OP_ASSIGN_BIT_OR: var_op = Variant::OP_BIT_OR; break;
		case OperatorNode::OP_ASSIGN_BIT_XOR: var_op = Variant::OP_BIT_XOR; break;
		default: ERR_FAIL_V(-1);
	}
	// The target is read once, as the left operand, and written once.
	return _create_binary_operator(codegen, p_expression, var_op, p_stack_level);
}

// The first match wins, so the order of the steps is the shadowing rule. p_initializer skips the
// locals because a member's initial value is compiled inside _init: with a member x and a
// parameter x of _init, the assignment of the initial value must reach the member.
int KXCompiler::_resolve_identifier(CodeGen &codegen, const KXParser::IdentifierNode *in, bool p_initializer) {
	const StringName &identifier = in->name;

	// 1. Locals, unless this is a member's initial value.
	if (!p_initializer) {
		const Map<StringName, int>::Element *E = codegen.stack_identifiers.find(identifier);
		if (E)
			return _address(KXFunction::ADDR_TYPE_STACK_VARIABLE, E->get());
	}

	// 2. Members (inherited ones included), unless the function is static.
	if (!codegen.function_node || !codegen.function_node->is_static) {
		// The implicit _init and _ready have no function_node and see the members as a non-static
		// function does.
		const Map<StringName, KXScript::MemberInfo>::Element *E = codegen.script->member_indices.find(identifier);
		if (E)
			return _address(KXFunction::ADDR_TYPE_MEMBER, E->get().index);
	}

	// 3 and 4. Constants of the chain, then the integer constants of the
	// engine class at its root; then the same outward through the owners.
	for (const KXScript *owner = codegen.script; owner; owner = owner->owner) {
		// Script constants anywhere in the base chain come before the engine class's, since native
		// is asked once the walk is over. A script constant is addressed by its name, an engine
		// constant by its value's place among this function's constants. Going on to the owner
		// gives an inner class the outer class's constants, but not its members.
		const KXNativeClass *native = nullptr;
		for (const KXScript *scr = owner; scr; scr = scr->base_ptr) {
			if (scr->constants.has(identifier))
				return _address(KXFunction::ADDR_TYPE_CLASS_CONSTANT, codegen.get_name_map_pos(identifier));
			if (scr->native.is_valid())
				native = scr->native.ptr();
		}
		if (native) {
			bool success = false;
			const int value = ObjectTypeDB::get_integer_constant(native->get_name(), identifier, &success);
			if (success)
				return _address(KXFunction::ADDR_TYPE_LOCAL_CONSTANT, codegen.get_constant_pos(value));
		}
	}

	// 5. The language's globals.
	const KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	if (language) {
		const Map<StringName, int>::Element *E = language->get_global_map().find(identifier);
		if (E)
			return _address(KXFunction::ADDR_TYPE_GLOBAL, E->get());
	}

	_set_error("Identifier not found: " + String(identifier), in);
	return -1;
}

// A type or a built-in function at argument 0 takes its arguments from 1 on. A method call has the
// object at 0, the method's name at 1 and its arguments from 2. The result goes to p_stack_level,
// a slot the first temporary operand may have used, because the operands are finished with once
// the call is made.
int KXCompiler::_parse_call(CodeGen &codegen, const OperatorNode *on, int p_stack_level, bool p_root) {
	Vector<int> arguments;
	int slevel = p_stack_level;
	ERR_FAIL_COND_SQUEEZED_V(on->arguments.size() < 1, -1);
	const Node *callee = on->arguments[0];

	if (callee->type == Node::TYPE_TYPE || callee->type == Node::TYPE_BUILT_IN_FUNCTION) {
		for (int i = 1; i < on->arguments.size(); i++) {
			const int ret = _parse_operand(codegen, on->arguments[i], slevel, arguments);
			if (ret < 0)
				return ret;
		}
		const int dst = _stack_slot(p_stack_level);
		if (callee->type == Node::TYPE_TYPE)
			codegen.emit(KXFunction::OPCODE_CONSTRUCT, static_cast<const KXParser::TypeNode *>(callee)->variant_type, arguments.size(), arguments, dst);
		else
			codegen.emit(KXFunction::OPCODE_CALL_BUILT_IN, static_cast<const KXParser::BuiltInFunctionNode *>(callee)->function, arguments.size(), arguments, dst);
		codegen.alloc_call(arguments.size());
		codegen.alloc_stack(p_stack_level);
		return dst;
	}

	ERR_FAIL_COND_SQUEEZED_V(on->arguments.size() < 2, -1);

	// The object: self inside a static function is the script itself.
	int object;
	// Compiling self through _parse_expression would be an error in a static function, so the
	// class address is put in directly.
	if (callee->type == Node::TYPE_SELF && codegen.function_node && codegen.function_node->is_static) {
		object = _address(KXFunction::ADDR_TYPE_CLASS, 0);
	} else {
		object = _parse_expression(codegen, callee, slevel);
		if (object < 0)
			return object;
		// For get().f(h()) at level 2 the object stays in slot 2 while h() is built from level 3;
		// the result then replaces the object in slot 2.
		if (_raises_level(object)) {
			slevel++;
			codegen.alloc_stack(slevel);
		}
	}

	if (on->arguments[1]->type != Node::TYPE_IDENTIFIER) {
		_set_error("Attempt to call a non-identifier.", on);
		return -1;
	}
	const int method = codegen.get_name_map_pos(static_cast<const KXParser::IdentifierNode *>(on->arguments[1])->name);

	for (int i = 2; i < on->arguments.size(); i++) {
		const int ret = _parse_operand(codegen, on->arguments[i], slevel, arguments);
		if (ret < 0)
			return ret;
	}

	// As a statement the result is dropped; the instruction keeps its size.
	const int dst = _stack_slot(p_stack_level);
	codegen.emit(p_root ? KXFunction::OPCODE_CALL : KXFunction::OPCODE_CALL_RETURN, arguments.size(), object, method, arguments, dst);
	codegen.alloc_call(arguments.size());
	codegen.alloc_stack(p_stack_level);
	return dst;
}

/* Whether an address is a constant's: a class constant (found by its name as
 * _resolve_identifier found it), an engine class's integer constant or a
 * literal, or a name of the built-in scope. r_type is the constant's type;
 * r_enumeration is whether it is a named enumeration. */
bool KXCompiler::_is_constant_address(CodeGen &codegen, int p_address, const StringName &p_name, Variant::Type &r_type, bool &r_enumeration) const {
	const int index = KXFunction::get_address_index(p_address);
	r_type = Variant::NIL;
	r_enumeration = false;
	switch (KXFunction::get_address_type(p_address)) {
		case KXFunction::ADDR_TYPE_CLASS_CONSTANT:
			for (const KXScript *owner = codegen.script; owner; owner = owner->owner) {
				for (const KXScript *scr = owner; scr; scr = scr->base_ptr) {
					const Map<StringName, Variant>::Element *E = scr->constants.find(p_name);
					if (E) {
						r_type = E->get().get_type();
						r_enumeration = scr->enumerations.has(p_name);
						return true;
					}
				}
			}
			// A name that is not found keeps the type NIL, which _refuses_target refuses even as
			// the root of an indexed target.
			return true;
		case KXFunction::ADDR_TYPE_LOCAL_CONSTANT:
			if (index < codegen.constant_list.size())
				r_type = codegen.constant_list[index].get_type();
			return true;
		case KXFunction::ADDR_TYPE_GLOBAL: {
			const KXScriptLanguage *language = KXScriptLanguage::get_singleton();
			if (language && index < language->get_global_array().size())
				r_type = language->get_global_array()[index].get_type();
			return true;
		}
		default:
			return false;
	}
}

/* An assignment writes a variable, a member or an element, never a constant:
 * the class's, an enumeration's, an engine class's or the built-in scope's
 * (whose one value every script reads). Through a constant that is the root
 * of an indexed target, an element or a member of an Array, a Dictionary or
 * an object is the shared value's own, changed as its methods change it (a
 * table the script fills); a component of any other value (a Vector2's x, a
 * String's character) is part of the constant itself, which the Variant
 * copies whole, and an enumeration's values are constants. */
bool KXCompiler::_refuses_target(CodeGen &codegen, const Node *p_target, int p_address, bool p_indexed) {
	// A named constant is reached by a bare identifier. A target that starts from something else,
	// such as self or a call's result, is not judged here.
	if (p_target->type != Node::TYPE_IDENTIFIER)
		return false;
	const StringName &name = static_cast<const KXParser::IdentifierNode *>(p_target)->name;
	Variant::Type type;
	bool enumeration;
	if (!_is_constant_address(codegen, p_address, name, type, enumeration))
		return false;
	// With a constant TABLE that holds a Dictionary, TABLE.k = 1 passes here, while TABLE = 1
	// falls through to the error, and so does V.x = 1 for a Vector2 constant V.
	if (p_indexed && !enumeration && (type == Variant::ARRAY || type == Variant::DICTIONARY || type == Variant::OBJECT))
		return false;
	_set_error("Can't assign to constant '" + String(name) + "'", p_target);
	return true;
}

// A plain target needs one ASSIGN to its address. An indexed target is read level by level down to
// the container that holds the element, stored into, and then written back outward. The return
// value is the address of the variable or root written, or -1 after a failure.
int KXCompiler::_parse_assign(CodeGen &codegen, const OperatorNode *on, int p_stack_level, bool p_initializer) {
	// The flag reaches no further: only a member's initial value has it, and
	// its target and value take it from the node's operator.
	(void)p_initializer;
	ERR_FAIL_COND_SQUEEZED_V(on->arguments.size() != 2, -1);

	if (!_is_indexing(on->arguments[0])) {
		// A plain target: its storage itself, so no setter runs. Only a name
		// has storage (a literal and self are refused by the parser).
		const Node *target = on->arguments[0];
		if (target->type != Node::TYPE_IDENTIFIER) {
			const bool call = target->type == Node::TYPE_OPERATOR && _is_call(static_cast<const OperatorNode *>(target)->op);
			_set_error(call ? "Can't assign to a function call" : "Can't assign to an expression", target);
			return -1;
		}
		// A name gives an address and emits no code, so compiling the target before the value
		// costs nothing. OP_INIT_ASSIGN sets the initializer flag, so that the name is looked up
		// as a member and not as a parameter.
		const int dst_address_a = _parse_expression(codegen, target, p_stack_level, false, on->op == OperatorNode::OP_INIT_ASSIGN);
		if (dst_address_a < 0 || _refuses_target(codegen, target, dst_address_a, false))
			return -1;
		if (_raises_level(dst_address_a)) {
			p_stack_level++;
			codegen.alloc_stack(p_stack_level);
		}
		const int src_address_b = _parse_assign_right_expression(codegen, on, p_stack_level);
		if (src_address_b < 0)
			return -1;
		codegen.emit(KXFunction::OPCODE_ASSIGN, dst_address_a, src_address_b);
		return dst_address_a;
	}

	// An indexed target: every level below the root is read into a
	// temporary and written back after the store, innermost last.
	const OperatorNode *target = static_cast<const OperatorNode *>(on->arguments[0]);
	// For a.b.c.d = v the target node is the access to d, the chain becomes [a.b.c, a.b] and the
	// root is a. The reading loop below starts at the end of the chain, so a.b is read first.
	Vector<const OperatorNode *> chain; // T1 .. Tn, outermost first
	const Node *root = target->arguments.size() == 2 ? target->arguments[0] : nullptr;
	while (root && _is_indexing(root)) {
		const OperatorNode *level_node = static_cast<const OperatorNode *>(root);
		if (level_node->arguments.size() != 2)
			break;
		chain.push_back(level_node);
		root = level_node->arguments[0];
	}
	ERR_FAIL_COND_TEXT_V(!root || target->arguments.size() != 2, "on->arguments.size()!=2", -1);
	for (int i = 0; i < chain.size(); i++) {
		ERR_FAIL_COND_TEXT_V(chain[i]->arguments.size() != 2, "on->arguments.size()!=2", -1);
	}

	int slevel = p_stack_level;
	const int root_address = _parse_expression(codegen, root, slevel);
	if (root_address < 0 || _refuses_target(codegen, root, root_address, true))
		return -1;
	if (_raises_level(root_address)) {
		slevel++;
		codegen.alloc_stack(slevel);
	}

	struct WriteBack {
		KXFunction::Opcode opcode;
		int base;
		int key;
		int value;
	};
	// An entry repeats the read it belongs to, with the same base, key and temporary, so those
	// slots have to stay untouched until the value is stored and written back.
	Vector<WriteBack> write_backs; // Tn's first
	int current = root_address;
	for (int i = chain.size() - 1; i >= 0; i--) {
		const OperatorNode *level_node = chain[i];
		const bool named = level_node->op == OperatorNode::OP_INDEX_NAMED;
		int key;
		if (named) {
			if (level_node->arguments[1]->type != Node::TYPE_IDENTIFIER)
				ERR_FAIL_V(-1);
			key = codegen.get_name_map_pos(static_cast<const KXParser::IdentifierNode *>(level_node->arguments[1])->name);
		} else {
			// From the second round on, slevel is the slot of the temporary just read, so a
			// computed key must start one level higher or it would overwrite the container it
			// indexes. A name needs no slot.
			if (_raises_level(current)) {
				slevel++;
				codegen.alloc_stack(slevel);
			}
			key = _parse_expression(codegen, level_node->arguments[1], slevel);
			if (key < 0)
				return -1;
		}
		// One above the key's level, because the key is needed again for the write-back.
		const int temporary = _stack_slot(slevel + 1);
		codegen.alloc_stack(slevel + 1);
		codegen.emit(named ? KXFunction::OPCODE_GET_NAMED : KXFunction::OPCODE_GET, current, key, temporary);
		write_backs.push_back({ named ? KXFunction::OPCODE_SET_NAMED : KXFunction::OPCODE_SET, current, key, temporary });
		slevel++;
		current = temporary;
	}

	const bool named = target->op == OperatorNode::OP_INDEX_NAMED;
	int key;
	if (named) {
		if (target->arguments[1]->type != Node::TYPE_IDENTIFIER)
			ERR_FAIL_V(-1);
		key = codegen.get_name_map_pos(static_cast<const KXParser::IdentifierNode *>(target->arguments[1])->name);
	} else {
		// When the target has a chain, slevel is the slot of the innermost container, so the key
		// starts one above it. If the key took a slot, slevel moves onto it, and the value then
		// starts past both.
		key = _parse_expression(codegen, target->arguments[1], slevel + 1);
		if (key < 0)
			return -1;
		if (_raises_level(key)) {
			slevel++;
			codegen.alloc_stack(slevel);
		}
	}
	const int value = _parse_assign_right_expression(codegen, on, slevel + 1);
	if (value < 0)
		return -1;

	// With t1 holding a.b and t2 holding a.b.c, the code is t2.d = v, then t1.c = t2, then a.b =
	// t1. Without the last two, a change to a value that was copied into its temporary, such as a
	// Vector2, would be lost.
	codegen.emit(named ? KXFunction::OPCODE_SET_NAMED : KXFunction::OPCODE_SET, current, key, value);
	for (int i = write_backs.size() - 1; i >= 0; i--) {
		const WriteBack &wb = write_backs[i];
		codegen.emit(wb.opcode, wb.base, wb.key, wb.value);
	}
	return root_address;
}

/* One operand of a list (arguments, elements): evaluated at r_level, its
 * address appended to r_addresses, and the level moved past it when it took
 * a stack slot, so the next operand cannot overwrite it. Negative on a
 * compile error. */
int KXCompiler::_parse_operand(CodeGen &codegen, const KXParser::Node *p_node, int &r_level, Vector<int> &r_addresses) {
	const int ret = _parse_expression(codegen, p_node, r_level);
	if (ret < 0)
		return ret;
	if (_raises_level(ret)) {
		r_level++;
		codegen.alloc_stack(r_level);
	}
	r_addresses.push_back(ret);
	return ret;
}

// Returns the operand's address, or a negative number on failure. Names, constants and self give
// the address of what they stand for and emit no code; a computed value is written to slot
// p_stack_level. Temporaries stay at or above that level, as the ones below belong to the caller.
// p_root matters to a method call, whose result is then dropped.
int KXCompiler::_parse_expression(CodeGen &codegen, const Node *p_expression, int p_stack_level, bool p_root, bool p_initializer) {
	if (_stack_low(p_expression))
		return -1;

	switch (p_expression->type) {
		case Node::TYPE_IDENTIFIER: {
			const int ret = _resolve_identifier(codegen, static_cast<const KXParser::IdentifierNode *>(p_expression), p_initializer);
			if (ret >= 0 && _check_overflow(codegen, p_expression))
				return -1;
			return ret;
		}
		case Node::TYPE_CONSTANT: {
			const int idx = codegen.get_constant_pos(static_cast<const KXParser::ConstantNode *>(p_expression)->value);
			if (_check_overflow(codegen, p_expression))
				return -1;
			return _address(KXFunction::ADDR_TYPE_LOCAL_CONSTANT, idx);
		}
		case Node::TYPE_SELF: {
			if (codegen.function_node && codegen.function_node->is_static) {
				_set_error("'self' not present in static function!", p_expression);
				return -1;
			}
			return _address(KXFunction::ADDR_TYPE_SELF, 0);
		}
		case Node::TYPE_ARRAY: {
			const KXParser::ArrayNode *an = static_cast<const KXParser::ArrayNode *>(p_expression);
			Vector<int> values;
			int slevel = p_stack_level;
			// Elements that need a slot keep it until the array is built: for [f(), g()] at level
			// 2 they sit in 2 and 3, and the array then replaces the result of f() in 2.
			for (int i = 0; i < an->elements.size(); i++) {
				const int ret = _parse_operand(codegen, an->elements[i], slevel, values);
				if (ret < 0)
					return ret;
			}
			const int dst = _stack_slot(p_stack_level);
			codegen.emit(KXFunction::OPCODE_CONSTRUCT_ARRAY, values.size(), values, dst);
			codegen.alloc_stack(p_stack_level);
			return _check_overflow(codegen, p_expression) ? -1 : dst;
		}
		case Node::TYPE_DICTIONARY: {
			const KXParser::DictionaryNode *dn = static_cast<const KXParser::DictionaryNode *>(p_expression);
			Vector<int> values;
			int slevel = p_stack_level;
			for (int i = 0; i < dn->elements.size(); i++) {
				// Keys and values alternate in one address list, while the count emitted is that
				// of the pairs: {a: 1, b: 2} gives a count of 2 and four addresses.
				const Node *pair[2] = { dn->elements[i].key, dn->elements[i].value };
				for (const Node *part : pair) {
					const int ret = _parse_operand(codegen, part, slevel, values);
					if (ret < 0)
						return ret;
				}
			}
			const int dst = _stack_slot(p_stack_level);
			codegen.emit(KXFunction::OPCODE_CONSTRUCT_DICTIONARY, dn->elements.size(), values, dst);
			codegen.alloc_stack(p_stack_level);
			return _check_overflow(codegen, p_expression) ? -1 : dst;
		}
		case Node::TYPE_OPERATOR:
			break;
		default:
			// A type or a built-in function name as a value, or a statement.
			ERR_FAIL_V(-1);
	}

	const OperatorNode *on = static_cast<const OperatorNode *>(p_expression);
	int result = -1;
	Variant::Operator var_op = Variant::OP_MAX;
	bool unary = false;

	switch (on->op) {
		case OperatorNode::OP_CALL:
			result = _parse_call(codegen, on, p_stack_level, p_root);
			break;

		case OperatorNode::OP_PARENT_CALL: {
			ERR_FAIL_COND_SQUEEZED_V(on->arguments.size() < 1, -1);
			if (on->arguments[0]->type != Node::TYPE_IDENTIFIER)
				ERR_FAIL_V(-1);
			// A parent call has its method name at 0, and its arguments start at 1; the
			// instruction is emitted without an object.
			Vector<int> arguments;
			int slevel = p_stack_level;
			for (int i = 1; i < on->arguments.size(); i++) {
				const int ret = _parse_operand(codegen, on->arguments[i], slevel, arguments);
				if (ret < 0)
					return ret;
			}
			const int name = codegen.get_name_map_pos(static_cast<const KXParser::IdentifierNode *>(on->arguments[0])->name);
			result = _stack_slot(p_stack_level);
			codegen.emit(KXFunction::OPCODE_CALL_SELF_BASE, name, arguments.size(), arguments, result);
			codegen.alloc_call(arguments.size());
			codegen.alloc_stack(p_stack_level);
		} break;

		case OperatorNode::OP_YIELD: {
			ERR_FAIL_COND_TEXT_V(on->arguments.size() && on->arguments.size() != 2, "on->arguments.size() && on->arguments.size()!=2", -1);
			// A yield has either no arguments or an object and a signal. It becomes two
			// instructions, and the result slot belongs to the second one, the resume.
			Vector<int> arguments;
			int slevel = p_stack_level;
			for (int i = 0; i < on->arguments.size(); i++) {
				const int ret = _parse_operand(codegen, on->arguments[i], slevel, arguments);
				if (ret < 0)
					return ret;
			}
			// No arguments: the plain yield; else the object and the signal.
			codegen.emit(arguments.size() == 0 ? KXFunction::OPCODE_YIELD : KXFunction::OPCODE_YIELD_SIGNAL, arguments);
			result = _stack_slot(p_stack_level);
			codegen.emit(KXFunction::OPCODE_YIELD_RESUME, result);
			codegen.alloc_stack(p_stack_level);
		} break;

		case OperatorNode::OP_INDEX:
		case OperatorNode::OP_INDEX_NAMED: {
			ERR_FAIL_COND_SQUEEZED_V(on->arguments.size() != 2, -1);
			const bool named = on->op == OperatorNode::OP_INDEX_NAMED;
			if (named && on->arguments[1]->type != Node::TYPE_IDENTIFIER)
				ERR_FAIL_V(-1);

			// self.x of a member without a getter is the member itself.
			if (named && on->arguments[0]->type == Node::TYPE_SELF && codegen.function_node && !codegen.function_node->is_static) {
				// The shortcut needs neither code nor a slot. A member with a getter is left to
				// the read by name on self below, and so is a name that is not a member.
				const StringName &member = static_cast<const KXParser::IdentifierNode *>(on->arguments[1])->name;
				const Map<StringName, KXScript::MemberInfo>::Element *E = codegen.script->member_indices.find(member);
				if (E && E->get().getter == StringName())
					return _address(KXFunction::ADDR_TYPE_MEMBER, E->get().index);
			}

			const int from = _parse_expression(codegen, on->arguments[0], p_stack_level);
			if (from < 0)
				return from;

			int index;
			bool named_access = named;
			if (named) {
				index = codegen.get_name_map_pos(static_cast<const KXParser::IdentifierNode *>(on->arguments[1])->name);
			} else if (on->arguments[1]->type == Node::TYPE_CONSTANT && static_cast<const KXParser::ConstantNode *>(on->arguments[1])->value.get_type() == Variant::STRING) {
				// A constant text key reads as named access.
				named_access = true;
				// d["hp"] becomes the same instruction as d.hp: the text goes into the name map
				// instead of the constants.
				index = codegen.get_name_map_pos(String(static_cast<const KXParser::ConstantNode *>(on->arguments[1])->value));
			} else {
				int slevel = p_stack_level;
				// For f()[g()] at level 2, the result of f() is in slot 2, so g() is built in 3;
				// the element then replaces the container in 2.
				if (_raises_level(from)) {
					slevel++;
					codegen.alloc_stack(slevel);
				}
				index = _parse_expression(codegen, on->arguments[1], slevel);
				if (index < 0)
					return index;
			}
			result = _stack_slot(p_stack_level);
			codegen.emit(named_access ? KXFunction::OPCODE_GET_NAMED : KXFunction::OPCODE_GET, from, index, result);
			codegen.alloc_stack(p_stack_level);
		} break;

		case OperatorNode::OP_AND:
		case OperatorNode::OP_OR: {
			ERR_FAIL_COND_SQUEEZED_V(on->arguments.size() != 2, -1);
			// For a and b the code is: jump to F if a is false, jump to F if b is false, assign
			// true, jump over the next assignment, F: assign false. An or uses the opposite test
			// and the opposite values. The result is a boolean, not one of the operands, and b is
			// not evaluated when a decides.
			const bool is_and = on->op == OperatorNode::OP_AND;
			const KXFunction::Opcode test = is_and ? KXFunction::OPCODE_JUMP_IF_NOT : KXFunction::OPCODE_JUMP_IF;
			const KXFunction::Opcode decided = is_and ? KXFunction::OPCODE_ASSIGN_FALSE : KXFunction::OPCODE_ASSIGN_TRUE;
			const KXFunction::Opcode undecided = is_and ? KXFunction::OPCODE_ASSIGN_TRUE : KXFunction::OPCODE_ASSIGN_FALSE;
			const int res = _parse_expression(codegen, on->arguments[0], p_stack_level);
			if (res < 0)
				return res;
			const int jump_fail = codegen.emit(test, res, 0);

			// The first operand was used up by its jump, so the second may take the same level.
			const int res2 = _parse_expression(codegen, on->arguments[1], p_stack_level);
			if (res2 < 0)
				return res2;
			const int jump_fail2 = codegen.emit(test, res2, 0);

			result = _stack_slot(p_stack_level);
			codegen.alloc_stack(p_stack_level);
			codegen.emit(undecided, result);
			// Past the jump and the assignment after it.
			codegen.emit(KXFunction::OPCODE_JUMP, codegen.opcodes.size() + KXFunction::get_opcode_words(KXFunction::OPCODE_JUMP) + KXFunction::get_opcode_words(decided));
			codegen.patch_jump(jump_fail);
			codegen.patch_jump(jump_fail2);
			codegen.emit(decided, result);
		} break;

		case OperatorNode::OP_TERNARY_IF: {
			ERR_FAIL_COND_SQUEEZED_V(on->arguments.size() != 3, -1);
			const int res = _parse_expression(codegen, on->arguments[0], p_stack_level);
			if (res < 0)
				return res;
			const int jump_fail = codegen.emit(KXFunction::OPCODE_JUMP_IF_NOT, res, 0);

			const int res2 = _parse_expression(codegen, on->arguments[1], p_stack_level);
			if (res2 < 0)
				return res2;
			// Both branches end with an assignment to this one slot, because their values can have
			// different addresses: one may be a variable and the other a constant, while the code
			// after the expression reads a single place.
			result = _stack_slot(p_stack_level);
			codegen.alloc_stack(p_stack_level);
			codegen.emit(KXFunction::OPCODE_ASSIGN, result, res2);
			const int jump_past = codegen.emit(KXFunction::OPCODE_JUMP, 0);

			codegen.patch_jump(jump_fail);
			const int res3 = _parse_expression(codegen, on->arguments[2], p_stack_level);
			if (res3 < 0)
				return res3;
			codegen.emit(KXFunction::OPCODE_ASSIGN, result, res3);
			codegen.patch_jump(jump_past);
		} break;

		case OperatorNode::OP_EXTENDS: {
			ERR_FAIL_COND_TEXT_RETURNED_V(on->arguments.size() != 2, "on->arguments.size()!=2", "false", -1);
			const int src_address_a = _parse_expression(codegen, on->arguments[0], p_stack_level);
			if (src_address_a < 0)
				return -1;
			const int src_address_b = _parse_expression(codegen, on->arguments[1], _raises_level(src_address_a) ? p_stack_level + 1 : p_stack_level);
			if (src_address_b < 0)
				return -1;
			result = _stack_slot(p_stack_level);
			codegen.emit(KXFunction::OPCODE_EXTENDS_TEST, src_address_a, src_address_b, result);
			codegen.alloc_stack(p_stack_level);
		} break;

		case OperatorNode::OP_INIT_ASSIGN:
		case OperatorNode::OP_ASSIGN:
		case OperatorNode::OP_ASSIGN_ADD:
		case OperatorNode::OP_ASSIGN_SUB:
		case OperatorNode::OP_ASSIGN_MUL:
		case OperatorNode::OP_ASSIGN_DIV:
		case OperatorNode::OP_ASSIGN_MOD:
		case OperatorNode::OP_ASSIGN_SHIFT_LEFT:
		case OperatorNode::OP_ASSIGN_SHIFT_RIGHT:
		case OperatorNode::OP_ASSIGN_BIT_AND:
		case OperatorNode::OP_ASSIGN_BIT_OR:
		case OperatorNode::OP_ASSIGN_BIT_XOR:
			result = _parse_assign(codegen, on, p_stack_level, p_initializer);
			break;

		case OperatorNode::OP_NEG:
			var_op = Variant::OP_NEGATE;
			unary = true;
			break;
		case OperatorNode::OP_POS:
			var_op = Variant::OP_POSITIVE;
			unary = true;
			break;
		case OperatorNode::OP_NOT:
			var_op = Variant::OP_NOT;
			unary = true;
			break;
		case OperatorNode::OP_BIT_INVERT:
			var_op = Variant::OP_BIT_NEGATE;
			unary = true;
			break;

		case OperatorNode::OP_IN: var_op = Variant::OP_IN; break;
		case OperatorNode::OP_EQUAL: var_op = Variant::OP_EQUAL; break;
		case OperatorNode::OP_NOT_EQUAL: var_op = Variant::OP_NOT_EQUAL; break;
		case OperatorNode::OP_LESS: var_op = Variant::OP_LESS; break;
		case OperatorNode::OP_LESS_EQUAL: var_op = Variant::OP_LESS_EQUAL; break;
		case OperatorNode::OP_GREATER: var_op = Variant::OP_GREATER; break;
		case OperatorNode::OP_GREATER_EQUAL: var_op = Variant::OP_GREATER_EQUAL; break;
		case OperatorNode::OP_ADD: var_op = Variant::OP_ADD; break;
		case OperatorNode::OP_SUB: var_op = Variant::OP_SUBTRACT; break;
		case OperatorNode::OP_MUL: var_op = Variant::OP_MULTIPLY; break;
		case OperatorNode::OP_DIV: var_op = Variant::OP_DIVIDE; break;
		case OperatorNode::OP_MOD: var_op = Variant::OP_MODULO; break;
		case OperatorNode::OP_SHIFT_LEFT: var_op = Variant::OP_SHIFT_LEFT; break;
		case OperatorNode::OP_SHIFT_RIGHT: var_op = Variant::OP_SHIFT_RIGHT; break;
		case OperatorNode::OP_BIT_AND: var_op = Variant::OP_BIT_AND; break;
		case OperatorNode::OP_BIT_OR: var_op = Variant::OP_BIT_OR; break;
		case OperatorNode::OP_BIT_XOR: var_op = Variant::OP_BIT_XOR; break;

		default:
			ERR_FAIL_V(-1);
	}

	// var_op is still OP_MAX for the cases above that emitted their own code. The plain operators
	// were only chosen there and are compiled here.
	if (var_op != Variant::OP_MAX) {
		result = unary ? _create_unary_operator(codegen, on, var_op, p_stack_level) : _create_binary_operator(codegen, on, var_op, p_stack_level);
		if (result < 0)
			return -1;
	}

	// Tested after the instruction is written, since a name, constant or stack level that did not
	// fit has left unusable words in the code.
	if (result >= 0 && _check_overflow(codegen, p_expression))
		return -1;
	return result;
}

/* Blocks */

Error KXCompiler::_parse_block(CodeGen &codegen, const KXParser::BlockNode *p_block, int p_stack_level, int p_break_addr, int p_continue_addr) {
	// p_stack_level is this block's own copy: locals raise it, nested blocks start from the raised
	// value, and the caller's level is unchanged on return. Negative break and continue addresses
	// mean that no loop is around the block.
	if (_stack_low(p_block))
		return ERR_COMPILATION_FAILED;

	codegen.push_stack_identifiers();
	codegen.current_line = p_block->line;

	int last_line = p_block->line;
	const Node *previous = nullptr;
	for (const KXParser::NodeList<Node *>::Element *E = p_block->statements.front(); E; E = E->next()) {
		if (codegen.block_last_line > last_line)
			last_line = codegen.block_last_line; // a block nested in the statement before
		codegen.block_last_line = 0;
		const Node *s = E->get();
		// A local declaration is followed by the assignment of its value,
		// made once the value is read and so carrying the next line: the
		// declaration, which emits no code, tells the line of both.
		const bool declared_value = previous && previous->type == Node::TYPE_LOCAL_VAR && s->type == Node::TYPE_OPERATOR &&
		        static_cast<const KXParser::OperatorNode *>(s)->op == KXParser::OperatorNode::OP_ASSIGN;
		if (s->type != Node::TYPE_NEWLINE && s->type != Node::TYPE_BREAKPOINT && !declared_value) {
			codegen.mark_line(_statement_line(s));
			last_line = MAX(last_line, _statement_line(s));
		}
		previous = s;

		switch (s->type) {
			case Node::TYPE_NEWLINE:
			case Node::TYPE_BREAKPOINT:
				// No line markers and no breakpoints are emitted.
				break;

			case Node::TYPE_CONTROL_FLOW: {
				const KXParser::ControlFlowNode *cf = static_cast<const KXParser::ControlFlowNode *>(s);
				switch (cf->kind) {
					case KXParser::ControlFlowNode::CF_IF: {
						if (cf->arguments.size() < 1 || !cf->body)
							ERR_FAIL_V(ERR_INVALID_DATA);
						const int ret = _parse_expression(codegen, cf->arguments[0], p_stack_level, false);
						if (ret < 0)
							return _statement_error(ERR_PARSE_ERROR);
						// With an else the code is: jump to E if the condition is false, body,
						// jump to the end, E: else body. Without one the first jump goes just past
						// the body. The target is not known yet, so a 0 is written and patched
						// later.
						const int jump_else = codegen.emit(KXFunction::OPCODE_JUMP_IF_NOT, ret, 0);

						// The loop's addresses are passed through, so a break inside an if still
						// leaves the loop around it.
						Error err = _parse_block(codegen, cf->body, p_stack_level, p_break_addr, p_continue_addr);
						if (err)
							return err;

						if (cf->body_else) {
							const int jump_end = codegen.emit(KXFunction::OPCODE_JUMP, 0);
							codegen.patch_jump(jump_else);
							err = _parse_block(codegen, cf->body_else, p_stack_level, p_break_addr, p_continue_addr);
							if (err)
								return err;
							codegen.patch_jump(jump_end);
						} else {
							codegen.patch_jump(jump_else);
						}
					} break;

					case KXParser::ControlFlowNode::CF_FOR: {
						if (cf->arguments.size() < 2 || !cf->body || cf->arguments[0]->type != Node::TYPE_IDENTIFIER)
							ERR_FAIL_V(ERR_INVALID_DATA);
						// The loop keeps three slots for itself: entered at level 2, it has the
						// iterator in 2, the counter in 3 and the container in 4, and its body
						// starts at level 5.
						const int slevel = p_stack_level;
						const int iter_stack_pos = slevel;
						const int iterator_pos = _stack_slot(slevel);
						const int counter_pos = _stack_slot(slevel + 1);
						const int container_pos = _stack_slot(slevel + 2);
						codegen.alloc_stack(slevel + 3);

						// The iterator's name gets a scope of its own around the body's block,
						// popped once the loop's code is complete.
						codegen.push_stack_identifiers();
						codegen.add_stack_identifier(static_cast<const KXParser::IdentifierNode *>(cf->arguments[0])->name, iter_stack_pos);

						// The container is evaluated once, into its own slot.
						const int ret = _parse_expression(codegen, cf->arguments[1], slevel + 3, false);
						if (ret < 0)
							return _statement_error(ERR_COMPILATION_FAILED);
						// The copy is needed because the expression's temporaries start at slevel
						// + 3, the levels that the body uses next.
						codegen.emit(KXFunction::OPCODE_ASSIGN, container_pos, ret);

						// The loop's head: the first step, a jump over the
						// break (a jump to the exit) to the body, and the
						// step that continue returns to. Both steps leave
						// through the break.
						const int begin_at = codegen.opcodes.size();
						// The addresses are worked out before the code is written, so the four
						// emits below must keep this order and these sizes. From begin_at 20, with
						// 5 words for an iterate instruction and 2 for a jump, break_at is 27,
						// continue_at is 29 and body_at is 34.
						const int break_at = begin_at + KXFunction::get_opcode_words(KXFunction::OPCODE_ITERATE_BEGIN) + KXFunction::get_opcode_words(KXFunction::OPCODE_JUMP);
						const int continue_at = break_at + KXFunction::get_opcode_words(KXFunction::OPCODE_JUMP);
						const int body_at = continue_at + KXFunction::get_opcode_words(KXFunction::OPCODE_ITERATE);
						codegen.emit(KXFunction::OPCODE_ITERATE_BEGIN, counter_pos, container_pos, break_at, iterator_pos);
						codegen.emit(KXFunction::OPCODE_JUMP, body_at);
						const int jump_exit = codegen.emit(KXFunction::OPCODE_JUMP, 0);
						codegen.emit(KXFunction::OPCODE_ITERATE, counter_pos, container_pos, break_at, iterator_pos);

						const Error err = _parse_block(codegen, cf->body, slevel + 3, break_at, continue_at);
						if (err)
							return err;
						codegen.emit(KXFunction::OPCODE_JUMP, continue_at);
						// The exit is known only now. The breaks and both iterate steps go through
						// this one jump, so it is the single place to patch.
						codegen.patch_jump(jump_exit);
						// The body's block has just set block_last_line, so the iterator ends one
						// line after the body.
						codegen.pop_stack_identifiers(codegen.block_last_line + 1);
					} break;

					case KXParser::ControlFlowNode::CF_WHILE: {
						if (cf->arguments.size() < 1 || !cf->body)
							ERR_FAIL_V(ERR_INVALID_DATA);
						// A jump over the break (a jump to the exit) to the
						// test, which continue returns to.
						const int break_at = codegen.opcodes.size() + KXFunction::get_opcode_words(KXFunction::OPCODE_JUMP);
						const int continue_at = break_at + KXFunction::get_opcode_words(KXFunction::OPCODE_JUMP);
						codegen.emit(KXFunction::OPCODE_JUMP, continue_at);
						const int jump_exit = codegen.emit(KXFunction::OPCODE_JUMP, 0);

						const int ret = _parse_expression(codegen, cf->arguments[0], p_stack_level, false);
						if (ret < 0)
							return _statement_error(ERR_PARSE_ERROR);
						codegen.emit(KXFunction::OPCODE_JUMP_IF_NOT, ret, break_at);

						const Error err = _parse_block(codegen, cf->body, p_stack_level, break_at, continue_at);
						if (err)
							return err;
						codegen.emit(KXFunction::OPCODE_JUMP, continue_at);
						codegen.patch_jump(jump_exit);
					} break;

					case KXParser::ControlFlowNode::CF_BREAK: {
						// The address belongs to the innermost loop, since a loop hands its body
						// its own pair.
						if (p_break_addr < 0) {
							_set_error("'break'' not within loop", cf);
							return ERR_COMPILATION_FAILED;
						}
						codegen.emit(KXFunction::OPCODE_JUMP, p_break_addr);
					} break;

					case KXParser::ControlFlowNode::CF_CONTINUE: {
						if (p_continue_addr < 0) {
							_set_error("'continue' not within loop", cf);
							return ERR_COMPILATION_FAILED;
						}
						codegen.emit(KXFunction::OPCODE_JUMP, p_continue_addr);
					} break;

					case KXParser::ControlFlowNode::CF_RETURN: {
						int ret;
						if (cf->arguments.size()) {
							ret = _parse_expression(codegen, cf->arguments[0], p_stack_level, false);
							if (ret < 0)
								return _statement_error(ERR_PARSE_ERROR);
						} else {
							// RETURN is emitted with an operand either way, so a bare return names
							// nil.
							ret = _address(KXFunction::ADDR_TYPE_NIL, 0);
						}
						codegen.emit(KXFunction::OPCODE_RETURN, ret);
					} break;

					default:
						break;
				}
			} break;

			case Node::TYPE_ASSERT: {
				const KXParser::AssertNode *as = static_cast<const KXParser::AssertNode *>(s);
				if (!as->condition)
					ERR_FAIL_V(ERR_INVALID_DATA);
				const int ret = _parse_expression(codegen, as->condition, p_stack_level, false);
				if (ret < 0)
					return _statement_error(ERR_PARSE_ERROR);
				codegen.emit(KXFunction::OPCODE_ASSERT, ret);
			} break;

			case Node::TYPE_LOCAL_VAR: {
				// The value, when written, is the assignment that follows.
				const KXParser::LocalVarNode *lv = static_cast<const KXParser::LocalVarNode *>(s);
				// In a block entered at level 2, var a takes slot 2 and var b slot 3, and
				// temporaries then start at 4. Raising p_stack_level is what keeps later
				// expressions off the local.
				codegen.add_stack_identifier(lv->name, p_stack_level);
				codegen.alloc_stack(p_stack_level + 1);
				p_stack_level++;
				if (_check_overflow(codegen, lv))
					return ERR_COMPILATION_FAILED;
			} break;

			default: {
				// An expression as a statement; its value is dropped.
				const int ret = _parse_expression(codegen, s, p_stack_level, true);
				if (ret < 0)
					return _statement_error(ERR_PARSE_ERROR);
			} break;
		}
	}

	// The loop takes over a nested block's last line at the next statement, so the one left by the
	// final statement is taken here.
	if (codegen.block_last_line > last_line)
		last_line = codegen.block_last_line;
	// A break on any line of the block, its last one included, still sees
	// the block's locals.
	codegen.pop_stack_identifiers(last_line + 1);
	// Hands the last line on to the block or loop around this one.
	codegen.block_last_line = last_line;
	return OK;
}

/* Functions */

Error KXCompiler::_parse_function(KXScript *p_script, const KXParser::ClassNode *p_class, const KXParser::FunctionNode *p_func, bool p_for_ready) {
	// Without p_func this builds the implicit _init, or the implicit _ready when p_for_ready is
	// set. The code is laid out as prelude, default values, body and END, and the finished
	// KXFunction goes into the script's table under its name.
	CodeGen codegen;
	codegen.class_node = p_class;
	codegen.script = p_script;
	codegen.function_node = p_func;
	codegen.debug_stack = ScriptDebugger::get_singleton() != nullptr;

	int stack_level = 0;
	if (p_func) {
		// Parameters take slots 0 to n - 1 in order and the code works from level n up: with two
		// parameters, the first local of the body is slot 2.
		for (int i = 0; i < p_func->arguments.size(); i++)
			codegen.add_stack_identifier(p_func->arguments[i], i);
		stack_level = p_func->arguments.size();
		codegen.alloc_stack(stack_level);
	} else {
		// Level 0 is there from the start; the base's _init call below uses it for its result.
		codegen.stack_max = 1;
	}
	if (_check_overflow(codegen, p_func ? static_cast<const Node *>(p_func) : p_class))
		return ERR_COMPILATION_FAILED;

	// The prelude: member initial values or onready members first.
	bool is_initializer = false;
	if (p_func) {
		// A written _init gets the members' initial values ahead of its default values and body,
		// so they are in place when its own code runs. Unlike the implicit one below, it gets no
		// call to the base's _init from here.
		if (p_func->name == "_init") {
			is_initializer = true;
			if (p_class->initializer) {
				const Error err = _parse_block(codegen, p_class->initializer, stack_level);
				if (err)
					return err;
			}
		} else if (p_func->name == "_ready") {
			if (p_class->ready_initializer && !p_class->ready_initializer->statements.empty()) {
				const Error err = _parse_block(codegen, p_class->ready_initializer, stack_level);
				if (err)
					return err;
			}
		}
	} else if (!p_for_ready) {
		is_initializer = true;
		// The base script's initializer runs first; an engine base has none.
		if (p_class->extends_used && p_script->native.is_null()) {
			// The base goes first because the initial values of this class may read members it
			// inherits. The call passes no arguments, and its result in slot 0 is not read.
			codegen.emit(KXFunction::OPCODE_CALL_SELF_BASE, codegen.get_name_map_pos("_init"), 0, _stack_slot(0));
			codegen.alloc_stack(0);
		}
		if (p_class->initializer) {
			const Error err = _parse_block(codegen, p_class->initializer, stack_level);
			if (err)
				return err;
		}
	} else if (p_class->ready_initializer && !p_class->ready_initializer->statements.empty()) {
		const Error err = _parse_block(codegen, p_class->ready_initializer, stack_level);
		if (err)
			return err;
	}

	// The default values: entry d of the table starts the assignments of the
	// last d parameters, entry 0 is past them all.
	Vector<int> defarg_addr;
	if (p_func && p_func->default_values.size()) {
		// For f(a, b = 1, c = 2) the positions recorded are the start of b's assignment, the start
		// of c's and the end; reversed, the table is end, c, b. Entry 1 sets c alone, and entry 2
		// sets b and then runs on into c.
		codegen.emit(KXFunction::OPCODE_JUMP_TO_DEF_ARGUMENT);
		defarg_addr.push_back(codegen.opcodes.size());
		for (int i = 0; i < p_func->default_values.size(); i++) {
			codegen.mark_line(p_func->default_values[i]->line);
			if (_parse_expression(codegen, p_func->default_values[i], stack_level, true) < 0)
				return _statement_error(ERR_PARSE_ERROR);
			defarg_addr.push_back(codegen.opcodes.size());
		}
		defarg_addr.invert();
	}

	if (p_func && p_func->body) {
		const Error err = _parse_block(codegen, p_func->body, stack_level);
		if (err)
			return err;
	}

	// Stops code that runs off the end of the body, and gives jumps patched to the current end,
	// such as the exit of a loop in last place, an instruction to land on.
	codegen.emit(KXFunction::OPCODE_END);
	if (_check_overflow(codegen, p_func ? static_cast<const Node *>(p_func) : p_class))
		return ERR_COMPILATION_FAILED;
	// Every instruction was checked as it was written.
	ERR_FAIL_COND_V(codegen.emit_fault, ERR_BUG);

	StringName func_name;
	if (p_func)
		func_name = p_func->name;
	else
		func_name = p_for_ready ? "_ready" : "_init";

	// Created after the last check that can fail: nothing below returns early, so the new function
	// ends up in the script's table and is not leaked.
	KXFunction *kxfunc = memnew(KXFunction);
	if (p_func) {
		kxfunc->set_static(p_func->is_static);
		kxfunc->set_rpc_mode(p_func->rpc_mode);
		kxfunc->set_initial_line(p_func->line);
	}

	kxfunc->set_constants(codegen.constant_list);

	Vector<StringName> names;
	// The map goes from name to index, while the code holds indexes, so it is turned round here.
	// The indexes run from 0 without gaps and fill the list exactly.
	names.resize(codegen.name_map.size());
	for (const Map<StringName, int>::Element *E = codegen.name_map.front(); E; E = E->next())
		names[E->get()] = E->key();
	kxfunc->set_global_names(names);

	kxfunc->set_code(codegen.opcodes);
	kxfunc->set_line_table(codegen.line_table);
	kxfunc->set_default_arguments(defarg_addr);
	kxfunc->set_frame(p_func ? p_func->arguments.size() : 0, codegen.stack_max, codegen.call_max);
	kxfunc->set_name(func_name);
	kxfunc->set_script(p_script);
	kxfunc->set_source(source);
	if (codegen.debug_stack) {
		for (const List<KXFunction::StackDebug>::Element *E = codegen.stack_debug.front(); E; E = E->next())
			kxfunc->add_stack_debug(E->get());
	}
	kxfunc->seal();

	Map<StringName, KXFunction *>::Element *old = p_script->member_functions.find(func_name);
	if (old) {
		// A second function of the same name replaces the first, which is deleted, so initializer
		// must not go on pointing at it.
		if (p_script->initializer == old->get())
			p_script->initializer = nullptr;
		memdelete(old->get());
		old->get() = kxfunc;
	} else {
		p_script->member_functions[func_name] = kxfunc;
	}
	if (String(func_name) == "_notification")
		p_script->notifier = kxfunc; // read by every notification of every instance
	KXScript::methods_changed();
	// True for a written _init as well as the implicit one, but not for the implicit _ready.
	if (is_initializer)
		p_script->initializer = kxfunc;
	return OK;
}

/* Classes */

String KXCompiler::resolve_extends_path(const String &p_extends, const String &p_script_path) {
	// A path that is not relative is returned as it is. "../base.kx" in the script
	// "/units/tank.kx" becomes "/base.kx". With no usable script path the result is empty, which
	// _parse_inheritance reports as an error.
	if (!p_extends.is_rel_path())
		return p_extends;
	if (p_script_path == "" || p_script_path.is_rel_path())
		return String();
	return p_script_path.get_base_dir().plus_file(p_extends).simplify_path();
}

// Finds the base in one of two ways: from a script path followed by inner class names, or from
// names alone, looked up in the owners and then among the engine classes. On success either base
// or native is set, not both; _parse_function relies on that to decide whether there is a base
// _init to call.
Error KXCompiler::_parse_inheritance(KXScript *p_script, const KXParser::ClassNode *p_class) {
	Ref<KXScript> script;
	Ref<KXNativeClass> native;
	String path = p_class->extends_path;

	if (path != "") {
		if (path.is_rel_path()) {
			String base_path;
			// An inner class uses the path of the nearest owner that has one; its own path is not
			// looked at.
			if (p_script->owner) {
				for (const KXScript *p = p_script->owner; p; p = p->owner) {
					if (p->path != "") {
						base_path = p->path;
						break;
					}
				}
			} else {
				base_path = p_script->path;
			}
			const String resolved = resolve_extends_path(path, base_path);
			if (resolved == "") {
				_set_error("Could not resolve relative path for parent class: " + path, p_class);
				return ERR_FILE_NOT_FOUND;
			}
			path = resolved;
		}

		RES loaded = ResourceLoader::load(path);
		KXScript *base_script = loaded.is_valid() ? loaded->cast_to<KXScript>() : nullptr;
		if (!base_script) {
			String chain = ResourceLoader::get_chain_refusal(path);
			_set_error("Could not load base class: " + path + (chain.empty() ? String() : ", which " + chain), p_class);
			return ERR_FILE_NOT_FOUND;
		}
		// script holds the reference from here on, as loaded gives up its own at the end of this
		// branch.
		script = Ref<KXScript>(base_script);
		// Still compiling (the script extends itself through its path), or
		// refused for the chain of loads it lies on.
		if (!script->valid) {
			String chain = ResourceLoader::get_chain_refusal(path);
			if (chain.empty())
				_set_error("Script not fully loaded (cyclic preload?): " + path, p_class);
			else
				_set_error("The base class " + path + " " + chain, p_class);
			return ERR_BUSY;
		}

		// For a path followed by A.B this steps into A and then into B; without names, the file's
		// own class is the base.
		for (int i = 0; i < p_class->extends_class.size(); i++) {
			const StringName &sub = p_class->extends_class[i];
			const Map<StringName, Ref<KXScript>>::Element *E = script->subclasses.find(sub);
			if (!E) {
				_set_error("Could not find subclass: " + String(sub), p_class);
				return ERR_FILE_NOT_FOUND;
			}
			script = E->get();
		}
	} else {
		ERR_FAIL_COND_V(p_class->extends_class.size() == 0, ERR_BUG);
		const StringName &first = p_class->extends_class[0];

		bool found = false;
		// Searches outward from the direct owner. An owner's subclasses are filled in one by one
		// as they are compiled, so an inner class can extend a sibling declared before it but not
		// one declared after it. Once the first name matches, a missing later name is an error and
		// the search does not go on outward.
		for (KXScript *p = p_script->owner; p; p = p->owner) {
			const Map<StringName, Ref<KXScript>>::Element *E = p->subclasses.find(first);
			if (!E)
				continue;
			script = E->get();
			for (int i = 1; i < p_class->extends_class.size(); i++) {
				const StringName &sub = p_class->extends_class[i];
				const Map<StringName, Ref<KXScript>>::Element *S = script->subclasses.find(sub);
				if (!S) {
					_set_error("Could not find subclass: " + String(sub), p_class);
					return ERR_FILE_NOT_FOUND;
				}
				script = S->get();
			}
			found = true;
			break;
		}

		if (!found) {
			// A dotted name has to be found among the owners' classes; a single name may still be
			// an engine class in the globals.
			if (p_class->extends_class.size() > 1) {
				_set_error("Invalid inheritance (unknown class+subclasses)", p_class);
				return ERR_FILE_NOT_FOUND;
			}
			const KXScriptLanguage *language = KXScriptLanguage::get_singleton();
			const Map<StringName, int>::Element *G = language ? language->get_global_map().find(first) : nullptr;
			if (!G) {
				_set_error("Unknown class: '" + String(first) + "'", p_class);
				return ERR_FILE_NOT_FOUND;
			}
			const Variant &value = language->get_global_array()[G->get()];
			// The type is tested before the cast, since a global can also hold a plain value.
			Object *object = value.get_type() == Variant::OBJECT ? static_cast<Object *>(value) : nullptr;
			KXNativeClass *handle = object ? object->cast_to<KXNativeClass>() : nullptr;
			if (!handle) {
				_set_error("Global not a class: '" + String(first) + "'", p_class);
				return ERR_FILE_NOT_FOUND;
			}
			native = Ref<KXNativeClass>(handle);
		}
	}

	if (script.is_valid()) {
		p_script->base = script;
		p_script->base_ptr = script.ptr();
		KXScript::methods_changed();
		// Copying the table keeps inherited members at the base's indexes and lets _parse_class
		// number on from there: a base with 3 members uses 0 to 2, and the first new member gets
		// 3.
		p_script->member_indices = script->member_indices;
	} else if (native.is_valid()) {
		p_script->native = native;
	} else {
		_set_error("Could not determine inheritance", p_class);
		return ERR_FILE_NOT_FOUND;
	}
	return OK;
}

// The order of the steps matters: the base comes first because members are numbered after its own,
// and functions come late because their names are resolved against members, constants and inner
// classes. A failure after the tables are cleared leaves valid false. Inner classes go through
// this same method with p_script as their owner.
Error KXCompiler::_parse_class(KXScript *p_script, KXScript *p_owner, const KXParser::ClassNode *p_class, bool p_keep_state) {
	if (_stack_low(p_class))
		return ERR_COMPILATION_FAILED;

	Map<StringName, Ref<KXScript>> old_subclasses;
	// Holds on to the old inner classes, so that one of the same name is compiled into the same
	// KXScript object and references to it from elsewhere stay good. Without p_keep_state the map
	// stays empty and new objects are made.
	if (p_keep_state)
		old_subclasses = p_script->subclasses;
	// A call running on this thread may be one of the base's functions (a
	// base class's constructor reloading the script built on it): the base
	// stays with the script, so that the compile finds it again and, should
	// the script no longer extend it, it does not go while that function runs.
	if (KXFunction::is_call_running() && p_script->base.is_valid() && p_script->retired_bases.find(p_script->base) == -1)
		p_script->retired_bases.push_back(p_script->base);

	// Its tables are being rebuilt: not valid until they are complete.
	p_script->valid = false;
	p_script->native = Ref<KXNativeClass>();
	p_script->base = Ref<KXScript>();
	p_script->base_ptr = nullptr;
	KXScript::methods_changed();
	p_script->members.clear();
	p_script->constants.clear();
	p_script->enumerations.clear();
	p_script->_clear_functions();
	p_script->member_indices.clear();
	p_script->member_info.clear();
	p_script->signals.clear();
	p_script->initializer = nullptr;
	for (Map<StringName, Ref<KXScript>>::Element *E = p_script->subclasses.front(); E; E = E->next()) {
		// An inner class that is not held for reuse may outlive this script through another
		// reference, so its pointer back to the script is cleared.
		if (E->get()->owner == p_script && !old_subclasses.has(E->key()))
			E->get()->owner = nullptr;
	}
	p_script->subclasses.clear();

	// Set before the inheritance step, which walks the owners to find paths and classes.
	p_script->owner = p_owner;
	p_script->tool = p_class->tool;
	p_script->name = p_class->name;

	if (p_class->extends_used) {
		const Error err = _parse_inheritance(p_script, p_class);
		if (err)
			return err;
	}

	const int limit = address_limit.load(std::memory_order_relaxed);
	for (int i = 0; i < p_class->members.size(); i++) {
		const KXParser::ClassNode::Member &member = p_class->members[i];
		const StringName &name = member.identifier;
		// The table already holds the inherited members, so this also refuses a name that a base
		// class uses.
		if (p_script->member_indices.has(name)) {
			_set_error("Member '" + String(name) + "' already exists (in current or parent class)", p_class);
			return ERR_ALREADY_EXISTS;
		}
		// The next index is the current size, inherited members included: with a limit of 3, index
		// 3 is still given and a further member is refused.
		if (p_script->member_indices.size() > limit) {
			_set_limit_error(TOO_MANY_ADDRESSES, p_class);
			return ERR_COMPILATION_FAILED;
		}

		if (member.export_info.type != Variant::NIL)
			p_script->member_info[name] = member.export_info;
		else
			p_script->member_info[name] = PropertyInfo(Variant::NIL, name, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_SCRIPT_VARIABLE);

		KXScript::MemberInfo minfo;
		// Read before the name is inserted, so the size is the new member's index.
		minfo.index = p_script->member_indices.size();
		minfo.setter = member.setter;
		minfo.getter = member.getter;
		minfo.rset_mode = member.rpc_mode;
		p_script->member_indices[name] = minfo;
		p_script->members.insert(name);
	}

	for (int i = 0; i < p_class->constant_expressions.size(); i++) {
		const KXParser::ClassNode::Constant &constant = p_class->constant_expressions[i];
		// A constant has to be a single value by now; one that is not is reported and left out,
		// and the loop goes on with the next.
		ERR_CONTINUE_TEXT(!constant.expression || constant.expression->type != Node::TYPE_CONSTANT, "p_class->constant_expressions[i].expression->type!=KXParser::Node::TYPE_CONSTANT");
		p_script->constants[constant.identifier] = static_cast<const KXParser::ConstantNode *>(constant.expression)->value;
		if (constant.enumeration)
			p_script->enumerations.insert(constant.identifier);
	}

	for (int i = 0; i < p_class->signals.size(); i++) {
		const StringName &name = p_class->signals[i].name;
		// The walk starts at this class, so a signal declared twice in it is caught as well as one
		// that a base declares.
		for (const KXScript *c = p_script; c; c = c->base_ptr) {
			if (c->signals.has(name)) {
				_set_error("Signal '" + String(name) + "' redefined (in current or parent class)", p_class);
				return ERR_ALREADY_EXISTS;
			}
		}
		if (p_script->native.is_valid() && ObjectTypeDB::has_signal(p_script->native->get_name(), name)) {
			_set_error("Signal '" + String(name) + "' redefined (original in native class '" + String(p_script->native->get_name()) + "')", p_class);
			return ERR_ALREADY_EXISTS;
		}
		p_script->signals[name] = p_class->signals[i].arguments;
	}

	// Inner classes become visible only once compiled, in declaration order.
	for (int i = 0; i < p_class->inner_classes.size(); i++) {
		const KXParser::ClassNode *inner = p_class->inner_classes[i];
		const StringName &name = inner->name;
		Ref<KXScript> subclass;
		const Map<StringName, Ref<KXScript>>::Element *kept = old_subclasses.find(name);
		if (kept)
			subclass = kept->get();
		else
			subclass = Ref<KXScript>(memnew(KXScript));

		// This class's constants are filled in by now, so the inner class's functions can find
		// them through the owner.
		const Error err = _parse_class(subclass.ptr(), p_script, inner, p_keep_state);
		if (err)
			return err;

		// The class replaces a constant or an enumeration of its name.
		p_script->constants.insert(name, subclass);
		p_script->enumerations.erase(name);
		p_script->subclasses.insert(name, subclass);
	}

	bool has_initializer = false;
	bool has_ready = false;
	for (int i = 0; i < p_class->functions.size(); i++) {
		const StringName &name = p_class->functions[i]->name;
		if (name == "_init")
			has_initializer = true;
		if (name == "_ready")
			has_ready = true;
		const Error err = _parse_function(p_script, p_class, p_class->functions[i]);
		if (err)
			return err;
	}
	// Static functions share one table with the functions above, so one with the same name would
	// replace the earlier function.
	for (int i = 0; i < p_class->static_functions.size(); i++) {
		const Error err = _parse_function(p_script, p_class, p_class->static_functions[i]);
		if (err)
			return err;
	}

	// A class without a written _init still gets one, to run the initial values and the base's
	// _init. An implicit _ready is made only when there are statements for it to run.
	if (!has_initializer) {
		const Error err = _parse_function(p_script, p_class, nullptr);
		if (err)
			return err;
	}
	if (!has_ready && p_class->ready_initializer && !p_class->ready_initializer->statements.empty()) {
		const Error err = _parse_function(p_script, p_class, nullptr, true);
		if (err)
			return err;
	}

	// A setget that names no function of the class or its bases would lose
	// every write (or read) through it: the instance calls it by name.
	for (int i = 0; i < p_class->members.size(); i++) {
		const KXParser::ClassNode::Member &member = p_class->members[i];
		const StringName *accessors[2] = { &member.setter, &member.getter };
		for (int a = 0; a < 2; a++) {
			const StringName &name = *accessors[a];
			// Asked after the functions are compiled, because the class's own have to be in the
			// table to be found.
			if (name != StringName() && !p_script->find_function(name)) {
				_set_error_at(String(a == 0 ? "Setter '" : "Getter '") + String(name) + "' of member '" + String(member.identifier) + "' is not a function of the class.", member.line, 1);
				return ERR_COMPILATION_FAILED;
			}
		}
	}

	// Set last, since _parse_inheritance refuses a base loaded by path that is not valid; a script
	// that is half built cannot be extended that way.
	p_script->valid = true;
	return OK;
}

Error KXCompiler::compile(const KXParser *p_parser, KXScript *p_script, bool p_keep_state) {
	ERR_FAIL_NULL_V(p_script, ERR_INVALID_PARAMETER);
	// Clears what an earlier run left: _set_error_at keeps the first message it gets and would
	// otherwise hold on to the old one.
	error_line = -1;
	error_column = -1;
	error = "";
	limit_error = OK;
	parser = p_parser;

	const Node *root = parser ? parser->get_parse_tree() : nullptr;
	ERR_FAIL_COND_TEXT_V(!root || root->type != Node::TYPE_CLASS, "root->type!=KXParser::Node::TYPE_CLASS", ERR_INVALID_DATA);

	// The path is stored for _parse_function, which gives it to the functions it builds. The
	// outermost class is compiled without an owner.
	source = p_script->get_path();
	return _parse_class(p_script, nullptr, static_cast<const KXParser::ClassNode *>(root), p_keep_state);
}
