/* The parser's node list and error record, the nesting guard, and the
 * expression levels: the scan of operands and operators into a working list,
 * the ordering of that list by priority, and the folding of constant
 * sub-expressions. Ordering and folding run in loops over their own work
 * lists, so a chain of any length costs no native stack; everything that does
 * recurse passes through the nesting guard first. */
#include "modules/kxscript/kx_parser.h"

#include <cstdlib>
#include <cstring>

#include "core/io/resource_loader.h"
#include "core/math/math_defs.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "modules/kxscript/kx_script.h"

/* Error record. */

void KXParser::_set_error(const String &p_error, int p_line, int p_column) {
	if (error_set)
		return;
	error = p_error;
	error_line = p_line < 0 ? _token_line() : p_line;
	error_column = p_column < 0 ? _token_column() : p_column;
	error_set = true;
}

void KXParser::_take_tokenizer_error() {
	if (_token() != KXTokenizer::TK_ERROR)
		return;
	error_set = false;
	_set_error("Parse Error: " + tokenizer->get_token_error());
}

bool KXParser::_enter_nesting() {
	if (likely(nesting.enter()))
		return true;
	_set_error("Expression or block nesting too deep.");
	return false;
}

/* Completion record. A cursor means something only in a parse for
 * completion; elsewhere it is a token like any other. */

bool KXParser::_get_completable_identifier(CompletionType p_type, StringName &r_identifier) {
	r_identifier = StringName();
	if (_token() == KXTokenizer::TK_IDENTIFIER) {
		r_identifier = tokenizer->get_token_identifier();
		_advance();
	}
	if (!for_completion || _token() != KXTokenizer::TK_CURSOR)
		return false;

	completion_cursor = r_identifier;
	completion_type = p_type;
	completion_class = current_class;
	completion_function = current_function;
	completion_block = current_block;
	completion_line = _token_line();
	completion_found = true;
	completion_identifier_is_function = false;
	_advance();

	if (_token() == KXTokenizer::TK_IDENTIFIER) {
		r_identifier = String(r_identifier) + String(tokenizer->get_token_identifier());
		_advance();
	}
	if (_token() == KXTokenizer::TK_PARENTHESIS_OPEN)
		completion_identifier_is_function = true;
	return true;
}

void KXParser::_make_completable_call(int p_arg) {
	completion_cursor = StringName();
	completion_type = COMPLETION_CALL_ARGUMENTS;
	completion_class = current_class;
	completion_function = current_function;
	completion_block = current_block;
	completion_line = _token_line();
	completion_argument_index = p_arg;
	completion_found = true;
	_advance();
}

template <class T>
static bool all_constant(const T &p_nodes, int p_from) {
	for (int i = p_from; i < p_nodes.size(); i++) {
		if (p_nodes[i]->type != KXParser::Node::TYPE_CONSTANT)
			return false;
	}
	return true;
}

static bool all_constant(const Vector<KXParser::DictionaryNode::Pair> &p_pairs) {
	for (int i = 0; i < p_pairs.size(); i++) {
		if (p_pairs[i].key->type != KXParser::Node::TYPE_CONSTANT || p_pairs[i].value->type != KXParser::Node::TYPE_CONSTANT)
			return false;
	}
	return true;
}

/* An operator's operands, which fit in its node. */
static void set_arguments(KXParser::Operands &r_args, KXParser::Node *p_a, KXParser::Node *p_b, KXParser::Node *p_c = nullptr) {
	r_args.push_back(p_a);
	r_args.push_back(p_b);
	if (p_c)
		r_args.push_back(p_c);
}

/* Operand forms that need more than a token or two, kept out of the
 * recursive scan so that its frame stays small. */

KXParser::Node *KXParser::_parse_preload(Node *p_parent, bool p_static) {
	_advance();
	if (_token() != KXTokenizer::TK_PARENTHESIS_OPEN) {
		_set_error("Expected '(' after 'preload'");
		return nullptr;
	}
	_advance();

	Node *subexpr = _parse_and_reduce_expression(p_parent, p_static);
	if (!subexpr || subexpr->type != Node::TYPE_CONSTANT || static_cast<ConstantNode *>(subexpr)->value.get_type() != Variant::STRING) {
		_set_error("expected string constant as 'preload' argument.");
		return nullptr;
	}

	String path = static_cast<ConstantNode *>(subexpr)->value;
	if (!path.is_abs_path() && base_path != "")
		path = base_path + "/" + path;
	path = path.replace("///", "//").simplify_path();
	if (path == self_path) {
		_set_error("Can't preload itself (use 'get_script()').");
		return nullptr;
	}

	RES res;
	if (!validating) {
		if (for_completion && ScriptCodeCompletionCache::get_singleton())
			res = ScriptCodeCompletionCache::get_singleton()->lookup_resource(path);
		else
			res = ResourceLoader::load(path);
		if (!res.is_valid()) {
			_set_error("Can't preload resource at path: " + path);
			return nullptr;
		}
	} else if (!FileAccess::exists(path)) {
		_set_error("Can't preload resource at path: " + path);
		return nullptr;
	}

	if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
		_set_error("Expected ')' after 'preload' path");
		return nullptr;
	}
	ConstantNode *constant = alloc_node<ConstantNode>();
	constant->value = res.get_ref_ptr();
	_advance();
	return constant;
}

KXParser::Node *KXParser::_parse_yield(Node *p_parent, bool p_static) {
	_advance();
	if (_token() != KXTokenizer::TK_PARENTHESIS_OPEN) {
		_set_error("Expected '(' after 'yield'");
		return nullptr;
	}
	_advance();

	OperatorNode *yield = alloc_node<OperatorNode>();
	yield->op = OperatorNode::OP_YIELD;
	while (_token() == KXTokenizer::TK_NEWLINE)
		_advance();
	if (_token() == KXTokenizer::TK_PARENTHESIS_CLOSE) {
		_advance();
		return yield;
	}

	parenthesis_depth++;
	Node *object = _parse_and_reduce_expression(p_parent, p_static);
	if (!object)
		return nullptr;
	yield->arguments.push_back(object);

	if (_token() != KXTokenizer::TK_COMMA) {
		_set_error("Expected ',' after first argument of 'yield'");
		return nullptr;
	}
	_advance();

	if (for_completion && _token() == KXTokenizer::TK_CURSOR) {
		_make_completable_call(0);
		completion_type = COMPLETION_YIELD;
		completion_node = object;
	}

	Node *signal = _parse_and_reduce_expression(p_parent, p_static);
	if (!signal)
		return nullptr;
	yield->arguments.push_back(signal);

	if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
		_set_error("Expected ')' after second argument of 'yield'");
		return nullptr;
	}
	parenthesis_depth--;
	_advance();
	return yield;
}

KXParser::Node *KXParser::_parse_built_in_constant() {
	Variant::Type bi_type = tokenizer->get_token_type();
	_advance(2);

	StringName identifier;
	if (_get_completable_identifier(COMPLETION_BUILT_IN_TYPE_CONSTANT, identifier))
		completion_built_in_constant = bi_type;
	if (identifier == StringName()) {
		_set_error("Built-in type constant expected after '.'");
		return nullptr;
	}
	if (!Variant::has_numeric_constant(bi_type, identifier)) {
		_set_error("Static constant  '" + String(identifier) + "' not present in built-in type " + Variant::get_type_name(bi_type) + ".");
		return nullptr;
	}
	ConstantNode *constant = alloc_node<ConstantNode>();
	constant->value = Variant::get_numeric_constant_value(bi_type, identifier);
	return constant;
}

KXParser::Node *KXParser::_parse_call(bool p_static) {
	OperatorNode *call = alloc_node<OperatorNode>();
	call->op = OperatorNode::OP_CALL;

	switch (_token()) {
		case KXTokenizer::TK_BUILT_IN_TYPE: {
			TypeNode *type = alloc_node<TypeNode>();
			type->variant_type = tokenizer->get_token_type();
			call->arguments.push_back(type);
			_advance(2);
		} break;
		case KXTokenizer::TK_BUILT_IN_FUNC: {
			BuiltInFunctionNode *function = alloc_node<BuiltInFunctionNode>();
			function->function = tokenizer->get_token_built_in_func();
			call->arguments.push_back(function);
			_advance(2);
		} break;
		default: {
			call->arguments.push_back(alloc_node<SelfNode>());
			StringName identifier;
			_get_completable_identifier(COMPLETION_FUNCTION, identifier);
			IdentifierNode *name = alloc_node<IdentifierNode>();
			name->name = identifier;
			call->arguments.push_back(name);
			_advance();
		} break;
	}

	if (for_completion && _token() == KXTokenizer::TK_CURSOR) {
		_make_completable_call(0);
		completion_node = call;
	}
	if (!_parse_arguments(call, call->arguments, p_static))
		return nullptr;
	if (call->arguments[0]->type != Node::TYPE_SELF)
		fold_pending |= all_constant(call->arguments, 1);
	return call;
}

KXParser::Node *KXParser::_parse_identifier(bool p_parsing_constant) {
	if (!p_parsing_constant) {
		// The name goes straight into the node, which is then placed as if
		// made after it: at the token that follows.
		IdentifierNode *id = alloc_node<IdentifierNode>();
		_get_completable_identifier(COMPLETION_IDENTIFIER, id->name);
		id->line = _token_line();
		id->column = _token_column();
		return id;
	}

	// A constant's value: the name stands for a constant where it names one.
	StringName identifier;
	_get_completable_identifier(COMPLETION_IDENTIFIER, identifier);
	Node *found = nullptr;
	if (current_class) {
		const Vector<ClassNode::Constant> &constants = current_class->constant_expressions;
		for (int i = 0; i < constants.size(); i++) {
			if (constants[i].identifier == identifier) {
				found = constants[i].expression;
				break;
			}
		}
	}
	// A global of the same name wins over the class's constant.
	const KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	if (language) {
		const Map<StringName, int>::Element *E = language->get_global_map().find(identifier);
		if (E) {
			ConstantNode *constant = alloc_node<ConstantNode>();
			constant->value = language->get_global_array()[E->get()];
			found = constant;
		}
	}
	if (found)
		return found;

	IdentifierNode *id = alloc_node<IdentifierNode>();
	id->name = identifier;
	return id;
}

KXParser::Node *KXParser::_parse_array(bool p_static, bool p_allow_assign, bool p_parsing_constant) {
	_advance();
	ArrayNode *array = alloc_node<ArrayNode>();
	bool expecting_comma = false;

	while (true) {
		switch (_token()) {
			case KXTokenizer::TK_EOF:
				_set_error("Unterminated array");
				return nullptr;
			case KXTokenizer::TK_BRACKET_CLOSE:
				_advance();
				fold_pending |= all_constant(array->elements, 0);
				return array;
			case KXTokenizer::TK_NEWLINE:
				_advance();
				break;
			case KXTokenizer::TK_COMMA:
				if (!expecting_comma) {
					_set_error("expression or ']' expected");
					return nullptr;
				}
				_advance();
				expecting_comma = false;
				break;
			default: {
				if (expecting_comma) {
					_set_error("',' or ']' expected");
					return nullptr;
				}
				Node *element = _parse_expression(array, p_static, p_allow_assign, p_parsing_constant);
				if (!element)
					return nullptr;
				array->elements.push_back(element);
				expecting_comma = true;
			} break;
		}
	}
}

KXParser::Node *KXParser::_parse_dictionary(bool p_static, bool p_allow_assign, bool p_parsing_constant) {
	enum Expecting {
		EXPECT_KEY,
		EXPECT_COLON,
		EXPECT_VALUE,
		EXPECT_COMMA,
	};

	_advance();
	DictionaryNode *dict = alloc_node<DictionaryNode>();
	Expecting expecting = EXPECT_KEY;
	Node *key = nullptr;

	while (true) {
		KXTokenizer::Token token = _token();
		if (token == KXTokenizer::TK_EOF) {
			_set_error("Unterminated dictionary");
			return nullptr;
		}
		if (token == KXTokenizer::TK_NEWLINE) {
			_advance();
			continue;
		}
		if (token == KXTokenizer::TK_CURLY_BRACKET_CLOSE || token == KXTokenizer::TK_COMMA || token == KXTokenizer::TK_COLON) {
			const bool close = token == KXTokenizer::TK_CURLY_BRACKET_CLOSE;
			const bool comma = token == KXTokenizer::TK_COMMA;
			switch (expecting) {
				case EXPECT_KEY:
					if (close) {
						_advance();
						fold_pending |= all_constant(dict->elements);
						return dict;
					}
					_set_error("key or '}' expected");
					return nullptr;
				case EXPECT_COLON:
					if (!close && !comma) {
						_advance();
						expecting = EXPECT_VALUE;
						continue;
					}
					_set_error("':' expected");
					return nullptr;
				case EXPECT_VALUE:
					_set_error("value expected");
					return nullptr;
				case EXPECT_COMMA:
					if (close) {
						_advance();
						fold_pending |= all_constant(dict->elements);
						return dict;
					}
					if (comma) {
						_advance();
						expecting = EXPECT_KEY;
						continue;
					}
					_set_error("',' or '}' expected");
					return nullptr;
			}
		}

		switch (expecting) {
			case EXPECT_KEY: {
				if (token == KXTokenizer::TK_IDENTIFIER && tokenizer->get_token(1) == KXTokenizer::TK_OP_ASSIGN) {
					// name = value: the key is the name's text.
					ConstantNode *name = alloc_node<ConstantNode>();
					name->value = String(tokenizer->get_token_identifier());
					_advance(2);
					Node *value = _parse_expression(dict, p_static, p_allow_assign, p_parsing_constant);
					if (!value)
						return nullptr;
					DictionaryNode::Pair pair;
					pair.key = name;
					pair.value = value;
					dict->elements.push_back(pair);
					expecting = EXPECT_COMMA;
				} else {
					key = _parse_expression(dict, p_static, p_allow_assign, p_parsing_constant);
					if (!key)
						return nullptr;
					expecting = EXPECT_COLON;
				}
			} break;
			case EXPECT_COLON:
				_set_error("':' expected");
				return nullptr;
			case EXPECT_VALUE: {
				Node *value = _parse_expression(dict, p_static, p_allow_assign, p_parsing_constant);
				if (!value)
					return nullptr;
				DictionaryNode::Pair pair;
				pair.key = key;
				pair.value = value;
				dict->elements.push_back(pair);
				expecting = EXPECT_COMMA;
			} break;
			case EXPECT_COMMA:
				_set_error("',' or '}' expected");
				return nullptr;
		}
	}
}

KXParser::Node *KXParser::_parse_parent_call(bool p_static) {
	_advance();
	OperatorNode *call = alloc_node<OperatorNode>();
	call->op = OperatorNode::OP_PARENT_CALL;

	StringName identifier;
	_get_completable_identifier(COMPLETION_PARENT_FUNCTION, identifier);
	IdentifierNode *name = alloc_node<IdentifierNode>();
	name->name = identifier;
	call->arguments.push_back(name);

	_advance();
	if (!_parse_arguments(call, call->arguments, p_static))
		return nullptr;
	return call;
}

/* base.name, or base.name(...) as a method call. */
KXParser::Node *KXParser::_parse_member(Node *p_base, bool p_static) {
	const KXTokenizer::Token name_token = tokenizer->get_token(1);
	if (name_token != KXTokenizer::TK_IDENTIFIER && name_token != KXTokenizer::TK_BUILT_IN_FUNC && !(for_completion && name_token == KXTokenizer::TK_CURSOR)) {
		_set_error("Expected identifier as member");
		return nullptr;
	}

	if (tokenizer->get_token(2) == KXTokenizer::TK_PARENTHESIS_OPEN) {
		OperatorNode *call = alloc_node<OperatorNode>();
		call->op = OperatorNode::OP_CALL;
		_advance();
		IdentifierNode *name = alloc_node<IdentifierNode>();
		if (name_token == KXTokenizer::TK_BUILT_IN_FUNC) {
			name->name = KXFunctions::get_func_name(tokenizer->get_token_built_in_func());
			_advance();
		} else {
			StringName identifier;
			if (_get_completable_identifier(COMPLETION_METHOD, identifier))
				completion_node = call;
			name->name = identifier;
		}
		set_arguments(call->arguments, p_base, name);
		_advance();
		if (for_completion && _token() == KXTokenizer::TK_CURSOR) {
			_make_completable_call(0);
			completion_node = call;
		}
		if (!_parse_arguments(call, call->arguments, p_static))
			return nullptr;
		return call;
	}

	OperatorNode *index = alloc_node<OperatorNode>();
	index->op = OperatorNode::OP_INDEX_NAMED;
	_advance();
	StringName identifier;
	if (name_token == KXTokenizer::TK_BUILT_IN_FUNC) {
		// A built-in function's name is a member name after a period.
		identifier = KXFunctions::get_func_name(tokenizer->get_token_built_in_func());
		_advance();
	} else if (_get_completable_identifier(COMPLETION_INDEX, identifier)) {
		if (identifier == StringName())
			identifier = "@temp";
		completion_node = index;
	}
	IdentifierNode *name = alloc_node<IdentifierNode>();
	name->name = identifier;
	set_arguments(index->arguments, p_base, name);
	fold_pending |= p_base->type == Node::TYPE_CONSTANT;
	return index;
}

KXParser::Node *KXParser::_parse_index(Node *p_base, bool p_static, bool p_allow_assign, bool p_parsing_constant) {
	OperatorNode *index = alloc_node<OperatorNode>();
	index->op = OperatorNode::OP_INDEX;
	_advance();
	Node *subexpr = _parse_expression(index, p_static, p_allow_assign, p_parsing_constant);
	if (!subexpr)
		return nullptr;
	if (_token() != KXTokenizer::TK_BRACKET_CLOSE) {
		_set_error("Expected ']'");
		return nullptr;
	}
	set_arguments(index->arguments, p_base, subexpr);
	fold_pending |= p_base->type == Node::TYPE_CONSTANT && subexpr->type == Node::TYPE_CONSTANT;
	_advance();
	return index;
}

bool KXParser::_parse_arguments(Node *p_parent, Operands &p_args, bool p_static) {
	if (_token() == KXTokenizer::TK_PARENTHESIS_CLOSE) {
		_advance();
		return true;
	}

	parenthesis_depth++;
	int argidx = 0;
	while (true) {
		if (for_completion) {
			if (_token() == KXTokenizer::TK_CURSOR) {
				_make_completable_call(argidx);
				completion_node = p_parent;
			} else if (_token() == KXTokenizer::TK_CONSTANT && tokenizer->get_token_constant().get_type() == Variant::STRING && tokenizer->get_token(1) == KXTokenizer::TK_CURSOR) {
				String typed = tokenizer->get_token_constant();
				_make_completable_call(argidx);
				completion_cursor = typed;
				completion_node = p_parent;
				_advance();
				return false;
			}
		}

		Node *arg = _parse_expression(p_parent, p_static, false, false);
		if (!arg)
			return false;
		p_args.push_back(arg);

		if (_token() == KXTokenizer::TK_PARENTHESIS_CLOSE) {
			_advance();
			parenthesis_depth--;
			return true;
		}
		if (_token() != KXTokenizer::TK_COMMA) {
			_set_error("Expected ',' or ')'");
			return false;
		}
		if (tokenizer->get_token(1) == KXTokenizer::TK_PARENTHESIS_CLOSE) {
			_set_error("Expression expected");
			return false;
		}
		_advance();
		argidx++;
	}
}

/* The scan. */

namespace {

enum {
	PRIORITY_LEVELS = 17, // -1 to 15
	PRIORITY_ASSIGN = 15,
	PRIORITY_NONE = -100, // OP_TERNARY_ELSE: never chosen
	PRIORITY_INVALID = -200,
	LINK_REMOVED = -2,
};

int operator_priority(KXParser::OperatorNode::Operator p_op) {
	typedef KXParser::OperatorNode O;
	switch (p_op) {
		case O::OP_EXTENDS: return -1;
		case O::OP_BIT_INVERT: return 0;
		case O::OP_NEG:
		case O::OP_POS: return 1;
		case O::OP_MUL:
		case O::OP_DIV:
		case O::OP_MOD: return 2;
		case O::OP_ADD:
		case O::OP_SUB: return 3;
		case O::OP_SHIFT_LEFT:
		case O::OP_SHIFT_RIGHT: return 4;
		case O::OP_BIT_AND: return 5;
		case O::OP_BIT_XOR: return 6;
		case O::OP_BIT_OR: return 7;
		case O::OP_LESS:
		case O::OP_GREATER:
		case O::OP_EQUAL:
		case O::OP_NOT_EQUAL:
		case O::OP_LESS_EQUAL:
		case O::OP_GREATER_EQUAL: return 8;
		case O::OP_IN: return 10;
		case O::OP_NOT: return 11;
		case O::OP_AND: return 12;
		case O::OP_OR: return 13;
		case O::OP_TERNARY_IF: return 14;
		case O::OP_ASSIGN:
		case O::OP_ASSIGN_ADD:
		case O::OP_ASSIGN_SUB:
		case O::OP_ASSIGN_MUL:
		case O::OP_ASSIGN_DIV:
		case O::OP_ASSIGN_MOD:
		case O::OP_ASSIGN_SHIFT_LEFT:
		case O::OP_ASSIGN_SHIFT_RIGHT:
		case O::OP_ASSIGN_BIT_AND:
		case O::OP_ASSIGN_BIT_OR:
		case O::OP_ASSIGN_BIT_XOR: return PRIORITY_ASSIGN;
		case O::OP_TERNARY_ELSE: return PRIORITY_NONE;
		default: return PRIORITY_INVALID;
	}
}

bool is_prefix_operator(KXParser::OperatorNode::Operator p_op) {
	typedef KXParser::OperatorNode O;
	return p_op == O::OP_NEG || p_op == O::OP_POS || p_op == O::OP_NOT || p_op == O::OP_BIT_INVERT;
}

} // namespace

void KXParser::_grow_expression_stack() {
	expression_stack.resize(MAX(64, expression_stack.size() * 2));
	expression_data = expression_stack.ptr();
}

void KXParser::_push_operator(OperatorNode::Operator p_op) {
	Expression &e = _push_expression();
	e.is_op = true;
	e.priority = operator_priority(p_op);
	e.op = p_op;
}

KXParser::Node *KXParser::_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant) {
	const int depth = nesting.depth;
	const int base = expression_top;
	Node *expr = _parse_expression_cycles(p_parent, p_static, p_allow_assign, p_parsing_constant);
	nesting.depth = depth;
	expression_top = base;
	return expr;
}

namespace {

/* The binary operator a token stands for after an operand; false for a token
 * that ends the expression. */
bool binary_operator(KXTokenizer::Token p_token, KXParser::OperatorNode::Operator &r_op, bool &r_assign) {
	typedef KXParser::OperatorNode O;
	r_assign = false;
	switch (p_token) {
		case KXTokenizer::TK_OP_IN: r_op = O::OP_IN; return true;
		case KXTokenizer::TK_OP_EQUAL: r_op = O::OP_EQUAL; return true;
		case KXTokenizer::TK_OP_NOT_EQUAL: r_op = O::OP_NOT_EQUAL; return true;
		case KXTokenizer::TK_OP_LESS: r_op = O::OP_LESS; return true;
		case KXTokenizer::TK_OP_LESS_EQUAL: r_op = O::OP_LESS_EQUAL; return true;
		case KXTokenizer::TK_OP_GREATER: r_op = O::OP_GREATER; return true;
		case KXTokenizer::TK_OP_GREATER_EQUAL: r_op = O::OP_GREATER_EQUAL; return true;
		case KXTokenizer::TK_OP_AND: r_op = O::OP_AND; return true;
		case KXTokenizer::TK_OP_OR: r_op = O::OP_OR; return true;
		case KXTokenizer::TK_OP_ADD: r_op = O::OP_ADD; return true;
		case KXTokenizer::TK_OP_SUB: r_op = O::OP_SUB; return true;
		case KXTokenizer::TK_OP_MUL: r_op = O::OP_MUL; return true;
		case KXTokenizer::TK_OP_DIV: r_op = O::OP_DIV; return true;
		case KXTokenizer::TK_OP_MOD: r_op = O::OP_MOD; return true;
		case KXTokenizer::TK_OP_SHIFT_LEFT: r_op = O::OP_SHIFT_LEFT; return true;
		case KXTokenizer::TK_OP_SHIFT_RIGHT: r_op = O::OP_SHIFT_RIGHT; return true;
		case KXTokenizer::TK_OP_BIT_AND: r_op = O::OP_BIT_AND; return true;
		case KXTokenizer::TK_OP_BIT_OR: r_op = O::OP_BIT_OR; return true;
		case KXTokenizer::TK_OP_BIT_XOR: r_op = O::OP_BIT_XOR; return true;
		case KXTokenizer::TK_KW_IF: r_op = O::OP_TERNARY_IF; return true;
		case KXTokenizer::TK_KW_ELSE: r_op = O::OP_TERNARY_ELSE; return true;
		case KXTokenizer::TK_KW_EXTENDS: r_op = O::OP_EXTENDS; return true;
		case KXTokenizer::TK_OP_ASSIGN: r_op = O::OP_ASSIGN; break;
		case KXTokenizer::TK_OP_ASSIGN_ADD: r_op = O::OP_ASSIGN_ADD; break;
		case KXTokenizer::TK_OP_ASSIGN_SUB: r_op = O::OP_ASSIGN_SUB; break;
		case KXTokenizer::TK_OP_ASSIGN_MUL: r_op = O::OP_ASSIGN_MUL; break;
		case KXTokenizer::TK_OP_ASSIGN_DIV: r_op = O::OP_ASSIGN_DIV; break;
		case KXTokenizer::TK_OP_ASSIGN_MOD: r_op = O::OP_ASSIGN_MOD; break;
		case KXTokenizer::TK_OP_ASSIGN_SHIFT_LEFT: r_op = O::OP_ASSIGN_SHIFT_LEFT; break;
		case KXTokenizer::TK_OP_ASSIGN_SHIFT_RIGHT: r_op = O::OP_ASSIGN_SHIFT_RIGHT; break;
		case KXTokenizer::TK_OP_ASSIGN_BIT_AND: r_op = O::OP_ASSIGN_BIT_AND; break;
		case KXTokenizer::TK_OP_ASSIGN_BIT_OR: r_op = O::OP_ASSIGN_BIT_OR; break;
		case KXTokenizer::TK_OP_ASSIGN_BIT_XOR: r_op = O::OP_ASSIGN_BIT_XOR; break;
		default: return false;
	}
	r_assign = true;
	return true;
}

} // namespace

KXParser::Node *KXParser::_parse_expression_cycles(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant) {
	const int expression_line = _token_line();
	const int base = expression_top;
	const int depth = nesting.depth;

	while (true) {
		// One operand with the prefix operators before it and its postfix forms.
		nesting.depth = depth;
		Node *expr = nullptr;
		while (!expr) {
			if (parenthesis_depth > 0) {
				while (_token() == KXTokenizer::TK_NEWLINE)
					_advance();
			}

			const KXTokenizer::Token token = _token();
			switch (token) {
				case KXTokenizer::TK_PARENTHESIS_OPEN: {
					if (!_enter_nesting())
						return nullptr;
					_advance();
					parenthesis_depth++;
					Node *subexpr = _parse_expression(p_parent, p_static, p_allow_assign, p_parsing_constant);
					parenthesis_depth--;
					if (!subexpr)
						return nullptr;
					if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
						_set_error("Expected ')' in expression");
						return nullptr;
					}
					_advance();
					expr = subexpr;
					continue;
				}
				case KXTokenizer::TK_CURSOR:
					if (!for_completion)
						break;
					_advance();
					continue;
				case KXTokenizer::TK_CONSTANT: {
					ConstantNode *constant = alloc_node<ConstantNode>();
					constant->value = tokenizer->get_token_constant();
					_advance();
					expr = constant;
					continue;
				}
				case KXTokenizer::TK_CONST_PI: {
					ConstantNode *constant = alloc_node<ConstantNode>();
					constant->value = Math_PI;
					_advance();
					expr = constant;
					continue;
				}
				case KXTokenizer::TK_KW_PRELOAD:
					if (!_enter_nesting())
						return nullptr;
					expr = _parse_preload(p_parent, p_static);
					if (!expr)
						return nullptr;
					continue;
				case KXTokenizer::TK_KW_YIELD:
					if (!_enter_nesting())
						return nullptr;
					expr = _parse_yield(p_parent, p_static);
					if (!expr)
						return nullptr;
					continue;
				case KXTokenizer::TK_SELF:
					if (p_static) {
						_set_error("'self'' not allowed in static function or constant expression");
						return nullptr;
					}
					expr = alloc_node<SelfNode>();
					_advance();
					continue;
				default:
					break;
			}

			const KXTokenizer::Token next = tokenizer->get_token(1);
			if (token == KXTokenizer::TK_BUILT_IN_TYPE && next == KXTokenizer::TK_PERIOD) {
				expr = _parse_built_in_constant();
			} else if (next == KXTokenizer::TK_PARENTHESIS_OPEN && (token == KXTokenizer::TK_BUILT_IN_TYPE || token == KXTokenizer::TK_IDENTIFIER || token == KXTokenizer::TK_BUILT_IN_FUNC)) {
				if (!_enter_nesting())
					return nullptr;
				expr = _parse_call(p_static);
			} else if (token == KXTokenizer::TK_IDENTIFIER) {
				expr = _parse_identifier(p_parsing_constant);
			} else if (token == KXTokenizer::TK_OP_ADD || token == KXTokenizer::TK_OP_SUB || token == KXTokenizer::TK_OP_NOT || token == KXTokenizer::TK_OP_BIT_INVERT) {
				OperatorNode::Operator op = OperatorNode::OP_POS;
				if (token == KXTokenizer::TK_OP_SUB)
					op = OperatorNode::OP_NEG;
				else if (token == KXTokenizer::TK_OP_NOT)
					op = OperatorNode::OP_NOT;
				else if (token == KXTokenizer::TK_OP_BIT_INVERT)
					op = OperatorNode::OP_BIT_INVERT;
				if (!_enter_nesting())
					return nullptr;
				_advance();
				if (op != OperatorNode::OP_NOT && _token() == KXTokenizer::TK_OP_NOT) {
					_set_error("Misplaced 'not'.");
					return nullptr;
				}
				_push_operator(op);
				continue;
			} else if (token == KXTokenizer::TK_BRACKET_OPEN) {
				if (!_enter_nesting())
					return nullptr;
				expr = _parse_array(p_static, p_allow_assign, p_parsing_constant);
			} else if (token == KXTokenizer::TK_CURLY_BRACKET_OPEN) {
				if (!_enter_nesting())
					return nullptr;
				expr = _parse_dictionary(p_static, p_allow_assign, p_parsing_constant);
			} else if (token == KXTokenizer::TK_PERIOD && (next == KXTokenizer::TK_IDENTIFIER || (for_completion && next == KXTokenizer::TK_CURSOR)) && tokenizer->get_token(2) == KXTokenizer::TK_PARENTHESIS_OPEN) {
				if (!_enter_nesting())
					return nullptr;
				expr = _parse_parent_call(p_static);
			} else {
				_set_error("Error parsing expression, misplaced: " + String(KXTokenizer::get_token_name(token)));
				return nullptr;
			}
			if (!expr)
				return nullptr;
		}

		while (true) {
			const KXTokenizer::Token token = _token();
			if (token == KXTokenizer::TK_PERIOD) {
				if (!_enter_nesting())
					return nullptr;
				expr = _parse_member(expr, p_static);
			} else if (token == KXTokenizer::TK_BRACKET_OPEN) {
				if (!_enter_nesting())
					return nullptr;
				expr = _parse_index(expr, p_static, p_allow_assign, p_parsing_constant);
			} else {
				break;
			}
			if (!expr)
				return nullptr;
		}

		if (parenthesis_depth > 0) {
			while (_token() == KXTokenizer::TK_NEWLINE)
				_advance();
		}
		_push_operand(expr);

		OperatorNode::Operator op;
		bool assign;
		if (!binary_operator(_token(), op, assign))
			break;
		if (assign) {
			if (!p_allow_assign) {
				_set_error("Unexpected assign.");
				return nullptr;
			}
			p_allow_assign = false;
		}
		_push_operator(op);
		_advance();
	}

	return _order_expression(base, expression_line);
}

/* The ordering. The operator with the lowest priority number, leftmost among
 * equals, is folded with its operands until one entry is left. Operators of
 * one priority are taken in their source order, and the lowest priority in
 * use never falls, so a queue per priority replaces the rescan for the next
 * operator; the test for an 'else' without a conditional before it keeps a
 * count of the operators to the left of the leftmost 'else'. */

/* A list without a conditional can meet one error only: a prefix operator
 * right after a binary operator of a lower priority number, which is taken
 * first and finds an operator where its right operand should be. Otherwise
 * the rescan folds operators exactly as precedence does, so one pass with a
 * stack of operators builds the same trees. */
bool KXParser::_order_without_conditional(Expression *p_list, int p_count, int p_line, Node *&r_root) {
	bool expect_operand = true;
	for (int i = 0; i < p_count; i++) {
		const Expression &e = p_list[i];
		if (!e.is_op) {
			if (!expect_operand)
				return false;
			expect_operand = false;
			continue;
		}
		if (e.priority == PRIORITY_INVALID || e.priority == PRIORITY_NONE || e.op == OperatorNode::OP_TERNARY_IF || is_prefix_operator(e.op) != expect_operand)
			return false;
		expect_operand = true;
	}
	if (expect_operand)
		return false; // not the alternation the scan makes: the general ordering reports it

	if (order_links.size() < p_count)
		order_links.resize(p_count);
	if (order_operands.size() < p_count)
		order_operands.resize(p_count);
	int *ops = order_links.ptr();
	Node **operands = order_operands.ptr();
	int op_top = 0;
	int operand_top = 0;
	auto reduce = [&]() {
		const Expression &e = p_list[ops[--op_top]];
		OperatorNode *node = alloc_node<OperatorNode>();
		node->op = e.op;
		node->line = p_line;
		if (is_prefix_operator(e.op)) {
			Node *&operand = operands[operand_top - 1];
			node->arguments.push_back(operand);
			fold_pending |= operand->type == Node::TYPE_CONSTANT;
			operand = node;
		} else {
			Node *right = operands[--operand_top];
			Node *&left = operands[operand_top - 1];
			set_arguments(node->arguments, left, right);
			fold_pending |= left->type == Node::TYPE_CONSTANT && (right->type == Node::TYPE_CONSTANT || e.priority == PRIORITY_ASSIGN);
			left = node;
		}
	};

	for (int i = 0; i < p_count; i++) {
		const Expression &e = p_list[i];
		if (!e.is_op) {
			operands[operand_top++] = e.node;
			continue;
		}
		if (is_prefix_operator(e.op)) {
			const Expression &before = p_list[i > 0 ? i - 1 : 0];
			if (i > 0 && before.is_op && !is_prefix_operator(before.op) && e.priority > before.priority) {
				_set_error("Unexpected two consecutive operators.");
				r_root = nullptr;
				return true;
			}
			ops[op_top++] = i;
			continue;
		}
		while (op_top > 0 && p_list[ops[op_top - 1]].priority <= e.priority)
			reduce();
		ops[op_top++] = i;
	}
	while (op_top > 0)
		reduce();
	r_root = operands[0];
	return true;
}

KXParser::Node *KXParser::_order_expression(int p_base, int p_line) {
	const int count = expression_top - p_base;
	Expression *list = expression_data + p_base;
	if (count == 1 && !list[0].is_op)
		return list[0].node;
	Node *simple_root = nullptr;
	if (_order_without_conditional(list, count, p_line, simple_root))
		return simple_root;

	if (order_links.size() < count * 2)
		order_links.resize(count * 2);
	if (order_queue.size() < count)
		order_queue.resize(count);
	int *next = order_links.ptr();
	int *prev = next + count;
	int *queue = order_queue.ptr();

	// The operators by priority, each priority's in source order.
	int bucket_start[PRIORITY_LEVELS + 1] = {};
	for (int i = 0; i < count; i++) {
		next[i] = i + 1 < count ? i + 1 : -1;
		prev[i] = i - 1;
		if (!list[i].is_op)
			continue;
		int priority = list[i].priority;
		if (priority == PRIORITY_INVALID) {
			_set_error("KXParser bug, invalid operator in expression: " + itos(list[i].op));
			return nullptr;
		}
		if (priority != PRIORITY_NONE)
			bucket_start[priority + 2]++;
	}
	for (int b = 1; b <= PRIORITY_LEVELS; b++)
		bucket_start[b] += bucket_start[b - 1];
	int head[PRIORITY_LEVELS];
	for (int b = 0; b < PRIORITY_LEVELS; b++)
		head[b] = bucket_start[b];
	for (int i = 0; i < count; i++) {
		if (!list[i].is_op)
			continue;
		int priority = list[i].priority;
		if (priority != PRIORITY_NONE)
			queue[head[priority + 1]++] = i;
	}
	for (int b = 0; b < PRIORITY_LEVELS; b++)
		head[b] = bucket_start[b];

	// The leftmost 'else' and the operators below assignment priority before it.
	int first_else = -1;
	int left_count = 0;
	auto find_else = [&](int p_from) {
		first_else = -1;
		for (int i = p_from; i < count; i++) {
			if (next[i] == LINK_REMOVED || !list[i].is_op)
				continue;
			int priority = list[i].priority;
			if (priority == PRIORITY_NONE) {
				first_else = i;
				return;
			}
			if (priority < PRIORITY_ASSIGN)
				left_count++;
		}
	};
	find_else(0);

	int alive = count;
	// An operator entry leaves the list or becomes an operand.
	auto retire_op = [&](int p_index) {
		int priority = list[p_index].priority;
		if (priority == PRIORITY_NONE) {
			if (p_index == first_else)
				find_else(p_index + 1);
		} else if (priority < PRIORITY_ASSIGN && first_else >= 0 && p_index < first_else) {
			left_count--;
		}
	};
	auto unlink = [&](int p_index) {
		if (list[p_index].is_op)
			retire_op(p_index);
		int p = prev[p_index];
		int n = next[p_index];
		if (p >= 0)
			next[p] = n;
		if (n >= 0)
			prev[n] = p;
		next[p_index] = LINK_REMOVED;
		alive--;
	};
	auto make_operator = [&](OperatorNode::Operator p_op) {
		OperatorNode *op = alloc_node<OperatorNode>();
		op->op = p_op;
		op->line = p_line;
		return op;
	};

	int bucket = 0;
	while (alive > 1) {
		if (first_else >= 0 && left_count == 0) {
			_set_error("Unexpected operator");
			return nullptr;
		}

		int next_op = -1;
		while (bucket < PRIORITY_LEVELS) {
			while (head[bucket] < bucket_start[bucket + 1]) {
				int i = queue[head[bucket]++];
				if (next[i] != LINK_REMOVED && list[i].is_op) {
					next_op = i;
					break;
				}
			}
			if (next_op >= 0)
				break;
			bucket++;
		}
		if (next_op == -1) {
			_set_error("Yet another parser bug....");
			ERR_FAIL_COND_TEXT_V(next_op == -1, "next_op==-1", NULL);
		}

		const OperatorNode::Operator op = list[next_op].op;
		if (is_prefix_operator(op)) {
			int operand = next[next_op];
			while (operand >= 0 && list[operand].is_op)
				operand = next[operand];
			if (operand < 0) {
				_set_error("Unexpected end of expression..");
				return nullptr;
			}
			// Innermost first: each operator takes the operand after it.
			for (int i = prev[operand];; i = prev[i]) {
				OperatorNode *node = make_operator(list[i].op);
				node->arguments.push_back(list[next[i]].node);
				fold_pending |= list[next[i]].node->type == Node::TYPE_CONSTANT;
				retire_op(i);
				list[i].is_op = false;
				list[i].node = node;
				unlink(next[i]);
				if (i == next_op)
					break;
			}
		} else if (op == OperatorNode::OP_TERNARY_IF) {
			const int value_if_true = prev[next_op];
			const int condition = next[next_op];
			if (value_if_true < 0 || condition < 0) {
				_set_error("Parser bug..");
				ERR_FAIL_V(NULL);
			}
			const int else_op = next[condition];
			if (else_op < 0 || !list[else_op].is_op || list[else_op].op != OperatorNode::OP_TERNARY_ELSE) {
				_set_error("Expected else after ternary if.");
				return nullptr;
			}
			const int value_if_false = next[else_op];
			if (value_if_false < 0) {
				_set_error("Expected value after ternary else.");
				return nullptr;
			}
			if (list[value_if_true].is_op) {
				_set_error("Parser bug..");
				ERR_FAIL_V(NULL);
			}
			if (list[condition].is_op) {
				_set_error("Unexpected two consecutive operators after ternary if.");
				return nullptr;
			}
			if (list[value_if_false].is_op) {
				_set_error("Unexpected two consecutive operators after ternary else.");
				return nullptr;
			}
			OperatorNode *node = make_operator(OperatorNode::OP_TERNARY_IF);
			set_arguments(node->arguments, list[condition].node, list[value_if_true].node, list[value_if_false].node);
			list[value_if_true].node = node;
			unlink(next_op);
			unlink(condition);
			unlink(else_op);
			unlink(value_if_false);
		} else {
			const int left = prev[next_op];
			const int right = next[next_op];
			if (left < 0 || right < 0 || list[left].is_op) {
				_set_error("Parser bug..");
				ERR_FAIL_V(NULL);
			}
			if (list[right].is_op) {
				_set_error("Unexpected two consecutive operators.");
				return nullptr;
			}
			OperatorNode *node = make_operator(op);
			set_arguments(node->arguments, list[left].node, list[right].node);
			fold_pending |= list[left].node->type == Node::TYPE_CONSTANT && (list[right].node->type == Node::TYPE_CONSTANT || list[next_op].priority == PRIORITY_ASSIGN);
			list[left].node = node;
			unlink(next_op);
			unlink(right);
		}
	}

	// The first entry is never removed: it is an operand, or the outermost
	// prefix operator, which became one.
	if (list[0].is_op) {
		_set_error("Parser bug..");
		ERR_FAIL_V(NULL);
	}
	return list[0].node;
}

/* Folding. A walk over the tree with its own stack: each node is reduced
 * after its children, whose reduced forms are stored back first. */

namespace {

/* The slot of a node's child p_index, or null past its last child. */
KXParser::Node **child_slot(KXParser::Node *p_node, int p_index) {
	typedef KXParser K;
	switch (p_node->type) {
		case K::Node::TYPE_OPERATOR: {
			K::Operands &args = static_cast<K::OperatorNode *>(p_node)->arguments;
			return p_index < args.size() ? &args.ptr()[p_index] : nullptr;
		}
		case K::Node::TYPE_ARRAY: {
			Vector<K::Node *> &elements = static_cast<K::ArrayNode *>(p_node)->elements;
			return p_index < elements.size() ? &elements.ptr()[p_index] : nullptr;
		}
		case K::Node::TYPE_DICTIONARY: {
			Vector<K::DictionaryNode::Pair> &pairs = static_cast<K::DictionaryNode *>(p_node)->elements;
			if (p_index >= pairs.size() * 2)
				return nullptr;
			K::DictionaryNode::Pair &pair = pairs.ptr()[p_index >> 1];
			return (p_index & 1) ? &pair.value : &pair.key;
		}
		default:
			return nullptr;
	}
}

_FORCE_INLINE_ bool has_children(const KXParser::Node *p_node) {
	return p_node->type == KXParser::Node::TYPE_OPERATOR || p_node->type == KXParser::Node::TYPE_ARRAY || p_node->type == KXParser::Node::TYPE_DICTIONARY;
}

_FORCE_INLINE_ bool is_constant(const KXParser::Node *p_node) {
	return p_node->type == KXParser::Node::TYPE_CONSTANT;
}

_FORCE_INLINE_ const Variant &constant_value(const KXParser::Node *p_node) {
	return static_cast<const KXParser::ConstantNode *>(p_node)->value;
}

bool variant_operator(KXParser::OperatorNode::Operator p_op, Variant::Operator &r_op) {
	typedef KXParser::OperatorNode O;
	switch (p_op) {
		case O::OP_NEG: r_op = Variant::OP_NEGATE; return true;
		case O::OP_POS: r_op = Variant::OP_POSITIVE; return true;
		case O::OP_NOT: r_op = Variant::OP_NOT; return true;
		case O::OP_BIT_INVERT: r_op = Variant::OP_BIT_NEGATE; return true;
		case O::OP_IN: r_op = Variant::OP_IN; return true;
		case O::OP_EQUAL: r_op = Variant::OP_EQUAL; return true;
		case O::OP_NOT_EQUAL: r_op = Variant::OP_NOT_EQUAL; return true;
		case O::OP_LESS: r_op = Variant::OP_LESS; return true;
		case O::OP_LESS_EQUAL: r_op = Variant::OP_LESS_EQUAL; return true;
		case O::OP_GREATER: r_op = Variant::OP_GREATER; return true;
		case O::OP_GREATER_EQUAL: r_op = Variant::OP_GREATER_EQUAL; return true;
		case O::OP_AND: r_op = Variant::OP_AND; return true;
		case O::OP_OR: r_op = Variant::OP_OR; return true;
		case O::OP_ADD: r_op = Variant::OP_ADD; return true;
		case O::OP_SUB: r_op = Variant::OP_SUBTRACT; return true;
		case O::OP_MUL: r_op = Variant::OP_MULTIPLY; return true;
		case O::OP_DIV: r_op = Variant::OP_DIVIDE; return true;
		case O::OP_MOD: r_op = Variant::OP_MODULO; return true;
		case O::OP_SHIFT_LEFT: r_op = Variant::OP_SHIFT_LEFT; return true;
		case O::OP_SHIFT_RIGHT: r_op = Variant::OP_SHIFT_RIGHT; return true;
		case O::OP_BIT_AND: r_op = Variant::OP_BIT_AND; return true;
		case O::OP_BIT_OR: r_op = Variant::OP_BIT_OR; return true;
		case O::OP_BIT_XOR: r_op = Variant::OP_BIT_XOR; return true;
		default: return false;
	}
}

} // namespace

void KXParser::_set_fold_error(const String &p_error, Node *p_node) {
	_set_error(p_error, p_node->line);
}

KXParser::Node *KXParser::_reduce_call(OperatorNode *p_op) {
	const Operands &args = p_op->arguments;
	if (args.size() == 0)
		return p_op;
	const Node *callee = args[0];
	const bool is_type = callee->type == Node::TYPE_TYPE;
	if (!is_type && !(callee->type == Node::TYPE_BUILT_IN_FUNCTION && KXFunctions::is_deterministic(static_cast<const BuiltInFunctionNode *>(callee)->function)))
		return p_op;
	for (int i = 1; i < args.size(); i++) {
		if (!is_constant(args[i]))
			return p_op;
	}

	const int argc = args.size() - 1;
	enum {
		INLINE_ARGS = 8
	};
	const Variant *inline_ptrs[INLINE_ARGS];
	Vector<const Variant *> more_ptrs;
	const Variant **ptrs = inline_ptrs;
	if (argc > INLINE_ARGS) {
		more_ptrs.resize(argc);
		ptrs = more_ptrs.ptr();
	}
	for (int i = 0; i < argc; i++)
		ptrs[i] = &constant_value(args[i + 1]);

	Variant::CallError ce;
	Variant value;
	String where;
	if (is_type) {
		Variant::Type type = static_cast<const TypeNode *>(callee)->variant_type;
		value = Variant::construct(type, ptrs, argc, ce);
		if (ce.error != Variant::CallError::CALL_OK)
			where = "'" + Variant::get_type_name(type) + "'' constructor";
	} else {
		KXFunctions::Function function = static_cast<const BuiltInFunctionNode *>(callee)->function;
		KXFunctions::call(function, ptrs, argc, value, ce);
		if (ce.error != Variant::CallError::CALL_OK)
			where = "'" + String(KXFunctions::get_func_name(function)) + "'' intrinsic function";
	}

	switch (ce.error) {
		case Variant::CallError::CALL_OK: {
			ConstantNode *constant = alloc_node<ConstantNode>();
			constant->value = value;
			return constant;
		}
		case Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
			_set_fold_error("Too many arguments for " + where + ".", p_op);
			break;
		case Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
			_set_fold_error("Too few arguments for " + where + ".", p_op);
			break;
		case Variant::CallError::CALL_ERROR_BAD_ARGUMENT:
			_set_fold_error("Invalid argument (#" + itos(ce.argument + 1) + ") for " + where + ".", p_op);
			break;
		default:
			_set_fold_error("Invalid arguments for " + where + ".", p_op);
			break;
	}
	return p_op;
}

KXParser::Node *KXParser::_reduce_operator(OperatorNode *p_op, bool p_to_const) {
	(void)p_to_const;
	const Operands &args = p_op->arguments;
	switch (p_op->op) {
		case OperatorNode::OP_PARENT_CALL:
		case OperatorNode::OP_EXTENDS:
		case OperatorNode::OP_YIELD:
			return p_op;
		case OperatorNode::OP_CALL:
			return _reduce_call(p_op);
		case OperatorNode::OP_INDEX: {
			if (args.size() != 2 || !is_constant(args[0]) || !is_constant(args[1]))
				return p_op;
			bool valid = false;
			Variant value = constant_value(args[0]).get(constant_value(args[1]), &valid);
			if (!valid) {
				_set_fold_error("invalid index in constant expression", p_op);
				return p_op;
			}
			ConstantNode *constant = alloc_node<ConstantNode>();
			constant->value = value;
			return constant;
		}
		case OperatorNode::OP_INDEX_NAMED: {
			if (args.size() != 2 || !is_constant(args[0]) || args[1]->type != Node::TYPE_IDENTIFIER)
				return p_op;
			const StringName &name = static_cast<const IdentifierNode *>(args[1])->name;
			bool valid = false;
			Variant value = constant_value(args[0]).get_named(name, &valid);
			if (!valid) {
				_set_fold_error("invalid index '" + String(name) + "' in constant expression", p_op);
				return p_op;
			}
			ConstantNode *constant = alloc_node<ConstantNode>();
			constant->value = value;
			return constant;
		}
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
			if (args.size() > 0 && is_constant(args[0]))
				_set_fold_error("Can't assign to constant", p_op);
			return p_op;
		default:
			break;
	}

	Variant::Operator vop;
	if (!variant_operator(p_op->op, vop))
		return p_op; // the conditional, the member initial value: never folded
	for (int i = 0; i < args.size(); i++) {
		if (!is_constant(args[i]))
			return p_op;
	}

	const bool unary = is_prefix_operator(p_op->op);
	if (args.size() != (unary ? 1 : 2))
		return p_op;
	Variant value;
	bool valid = false;
	if (unary)
		Variant::evaluate(vop, constant_value(args[0]), Variant(), value, valid);
	else
		Variant::evaluate(vop, constant_value(args[0]), constant_value(args[1]), value, valid);
	if (!valid) {
		_set_fold_error(unary ? "Invalid operand for unary operator" : "Invalid operands for operator", p_op);
		return p_op;
	}
	ConstantNode *constant = alloc_node<ConstantNode>();
	constant->value = value;
	return constant;
}

KXParser::Node *KXParser::_reduce_expression(Node *p_node, bool p_to_const) {
	if (!has_children(p_node))
		return p_node;

	Vector<ReduceFrame> &stack = reduce_stack;
	int top = 0;
	auto push = [&](Node *p_child) {
		if (top >= stack.size())
			stack.resize(MAX(16, stack.size() * 2));
		stack.ptr()[top++] = { p_child, 0 };
	};
	push(p_node);

	Node *reduced = p_node;
	while (top > 0) {
		ReduceFrame &frame = stack.ptr()[top - 1];
		Node **slot = child_slot(frame.node, frame.child);
		if (slot) {
			frame.child++;
			if (has_children(*slot))
				push(*slot);
			continue;
		}

		Node *node = frame.node;
		switch (node->type) {
			case Node::TYPE_OPERATOR:
				reduced = _reduce_operator(static_cast<OperatorNode *>(node), p_to_const);
				break;
			case Node::TYPE_ARRAY: {
				const Vector<Node *> &elements = static_cast<ArrayNode *>(node)->elements;
				reduced = node;
				if (!p_to_const)
					break;
				bool all_constant = true;
				for (int i = 0; i < elements.size() && all_constant; i++)
					all_constant = is_constant(elements[i]);
				if (!all_constant)
					break;
				Array array;
				array.resize(elements.size());
				for (int i = 0; i < elements.size(); i++)
					array[i] = constant_value(elements[i]);
				ConstantNode *constant = alloc_node<ConstantNode>();
				constant->value = array;
				reduced = constant;
			} break;
			case Node::TYPE_DICTIONARY: {
				const Vector<DictionaryNode::Pair> &pairs = static_cast<DictionaryNode *>(node)->elements;
				reduced = node;
				if (!p_to_const)
					break;
				bool all_constant = true;
				for (int i = 0; i < pairs.size() && all_constant; i++)
					all_constant = is_constant(pairs[i].key) && is_constant(pairs[i].value);
				if (!all_constant)
					break;
				Dictionary dict;
				for (int i = 0; i < pairs.size(); i++)
					dict[constant_value(pairs[i].key)] = constant_value(pairs[i].value);
				ConstantNode *constant = alloc_node<ConstantNode>();
				constant->value = dict;
				reduced = constant;
			} break;
			default:
				reduced = node;
				break;
		}

		top--;
		if (top > 0) {
			ReduceFrame &parent = stack.ptr()[top - 1];
			*child_slot(parent.node, parent.child - 1) = reduced;
		}
	}
	return reduced;
}

KXParser::Node *KXParser::_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const, bool p_allow_assign) {
	// An expression inside this one (a preload's path) is folded by itself.
	const bool outer_fold_pending = fold_pending;
	fold_pending = false;
	Node *expr = _parse_expression(p_parent, p_static, p_allow_assign, p_reduce_const);
	const bool fold = fold_pending;
	fold_pending = outer_fold_pending;
	if (!expr || error_set)
		return nullptr;
	if (fold)
		expr = _reduce_expression(expr, p_reduce_const);
	if (!expr || error_set)
		return nullptr;
	return expr;
}

/* Entries. */

Error KXParser::parse_expressions(const String &p_code, const ExpressionContext &p_context, Vector<Node *> &r_roots, KXTokenizer::Token *r_end) {
	clear();
	r_roots.clear();
	validating = p_context.validating;
	for_completion = p_context.for_completion;
	base_path = p_context.base_path;
	self_path = p_context.self_path;

	KXTokenizerText *text = memnew(KXTokenizerText);
	text->set_code(p_code);
	_set_tokenizer(text);

	ClassNode *main_class = alloc_node<ClassNode>();
	main_class->initializer = alloc_node<BlockNode>();
	main_class->initializer->parent_class = main_class;
	main_class->ready_initializer = alloc_node<BlockNode>();
	main_class->ready_initializer->parent_class = main_class;
	for (int i = 0; i < p_context.class_constants.size(); i++) {
		ClassNode::Constant constant;
		constant.identifier = p_context.class_constants[i].name;
		ConstantNode *value = alloc_node<ConstantNode>();
		value->value = p_context.class_constants[i].value;
		constant.expression = value;
		main_class->constant_expressions.push_back(constant);
	}
	current_class = main_class;

	while (!error_set) {
		while (_token() == KXTokenizer::TK_NEWLINE)
			_advance();
		if (_token() == KXTokenizer::TK_EOF)
			break;
		Node *expr = _parse_and_reduce_expression(main_class, p_context.is_static, p_context.reduce_constant, p_context.allow_assign);
		if (!expr) {
			if (!error_set)
				r_roots.push_back(nullptr); // stopped at a completion point
			break;
		}
		r_roots.push_back(expr);
		KXTokenizer::Token token = _token();
		if (token != KXTokenizer::TK_NEWLINE && token != KXTokenizer::TK_EOF)
			break;
	}
	if (r_end)
		*r_end = _token();
	_take_tokenizer_error();

	_set_tokenizer(nullptr);
	memdelete(text);
	return error_set ? ERR_PARSE_ERROR : OK;
}

/* Completion recovery. */

bool KXParser::_recover_from_completion() {
	// Only a parse for completion has a cursor to recover from: elsewhere the
	// marker is an ordinary token and its statement fails as any other.
	if (!for_completion || !completion_found)
		return false;
	while (true) {
		KXTokenizer::Token token = _token();
		if (token == KXTokenizer::TK_NEWLINE || token == KXTokenizer::TK_EOF || token == KXTokenizer::TK_ERROR)
			break;
		_advance();
	}
	completion_found = false;
	error_set = _token() == KXTokenizer::TK_ERROR;
	// The failed expression may have stopped inside parentheses; what follows
	// the cursor's line is read at the top level again.
	parenthesis_depth = 0;
	return true;
}

/* Blocks and statements: indentation levels are the counts of tabs and spaces
 * that open a line, each counting one. */

bool KXParser::_end_statement() {
	KXTokenizer::Token token = _token();
	if (token == KXTokenizer::TK_SEMICOLON) {
		_advance();
		return true;
	}
	return token == KXTokenizer::TK_NEWLINE || token == KXTokenizer::TK_EOF;
}

bool KXParser::_enter_indent_block(BlockNode *p_block) {
	if (_token() != KXTokenizer::TK_COLON) {
		_set_error("':' expected at end of line.", tokenizer->get_token_line(-1), tokenizer->get_token_column(-1));
		return false;
	}
	_advance();
	if (_token() != KXTokenizer::TK_NEWLINE) {
		// The statements go on after the colon, on the same line.
		indent_stack.push_back(_innermost_indent() + 1);
		return true;
	}
	while (_token() == KXTokenizer::TK_NEWLINE && tokenizer->get_token(1) == KXTokenizer::TK_NEWLINE) {
		if (p_block) {
			NewLineNode *nl = alloc_node<NewLineNode>();
			nl->line = _token_line();
			p_block->statements.push_back(nl);
		}
		_advance();
	}
	const int indent = tokenizer->get_token_line_indent();
	if (indent <= _innermost_indent()) {
		print_line("current: " + itos(_innermost_indent()) + " indent: " + itos(indent));
		print_line("less than current");
		return false;
	}
	indent_stack.push_back(indent);
	_advance();
	return true;
}

bool KXParser::_parse_newline() {
	KXTokenizer::Token next = tokenizer->get_token(1);
	if (next == KXTokenizer::TK_EOF || next == KXTokenizer::TK_NEWLINE) {
		_advance();
		return true;
	}
	const int indent = tokenizer->get_token_line_indent();
	int current = _innermost_indent();
	if (indent > current) {
		_set_error("Unexpected indent.");
		return false;
	}
	if (indent == current) {
		_advance();
		return true;
	}
	while (true) {
		if (indent_stack.size() == 1) {
			_set_error("Invalid indent. BUG?");
			return false;
		}
		indent_stack.erase(indent_stack.back());
		current = _innermost_indent();
		if (indent > current) {
			_set_error("Unindent does not match any outer indentation level.");
			return false;
		}
		if (indent == current) {
			_advance();
			return false;
		}
	}
}

KXParser::BlockNode *KXParser::_make_nested_block(BlockNode *p_parent) {
	BlockNode *nested = alloc_node<BlockNode>();
	nested->parent_class = p_parent->parent_class;
	nested->parent_block = p_parent;
	p_parent->nested_blocks.push_back(nested);
	return nested;
}

bool KXParser::_parse_nested_block(BlockNode *p_nested, bool p_static, const char *p_error) {
	if (!_enter_indent_block(p_nested)) {
		_set_error(p_error);
		return false;
	}
	if (!_enter_nesting())
		return false;
	BlockNode *outer = current_block;
	current_block = p_nested;
	_parse_block(p_nested, p_static);
	current_block = outer;
	nesting.exit();
	return !error_set;
}

bool KXParser::_parse_local_var(BlockNode *p_block, bool p_static) {
	_advance();
	if (_token() != KXTokenizer::TK_IDENTIFIER) {
		_set_error("Expected identifier for local variable name.");
		return false;
	}
	StringName name = tokenizer->get_token_identifier();
	_advance();
	p_block->variables.push_back(name);
	p_block->variable_lines.push_back(_token_line());

	LocalVarNode *local = alloc_node<LocalVarNode>();
	local->name = name;
	p_block->statements.push_back(local);

	Node *value;
	if (_token() == KXTokenizer::TK_OP_ASSIGN) {
		_advance();
		value = _parse_and_reduce_expression(p_block, p_static, false, false);
		if (!value)
			return _recover_from_completion();
		local->assign = value;
	} else {
		ConstantNode *nil = alloc_node<ConstantNode>();
		value = nil;
	}
	IdentifierNode *id = alloc_node<IdentifierNode>();
	id->name = name;
	OperatorNode *assign = alloc_node<OperatorNode>();
	assign->op = OperatorNode::OP_ASSIGN;
	set_arguments(assign->arguments, id, value);
	p_block->statements.push_back(assign);

	if (!_end_statement()) {
		_set_error("Expected end of statement (var)");
		return false;
	}
	return true;
}

bool KXParser::_parse_if(BlockNode *p_block, bool p_static, int p_level) {
	_advance();
	Node *condition = _parse_and_reduce_expression(p_block, p_static, false, false);
	if (!condition)
		return _recover_from_completion();
	ControlFlowNode *cf = alloc_node<ControlFlowNode>();
	cf->kind = ControlFlowNode::CF_IF;
	cf->arguments.push_back(condition);
	cf->body = _make_nested_block(p_block);
	if (!_parse_nested_block(cf->body, p_static, "Expected intended block after 'if'"))
		return false;
	p_block->statements.push_back(cf);

	ControlFlowNode *latest = cf;
	while (true) {
		while (_token() == KXTokenizer::TK_NEWLINE)
			_advance();
		if (_innermost_indent() < p_level) {
			p_block->end_line = _token_line();
			return false;
		}
		KXTokenizer::Token token = _token();
		if (token == KXTokenizer::TK_KW_ELIF) {
			if (_innermost_indent() > p_level) {
				_set_error("Invalid indent");
				return false;
			}
			_advance();
			latest->body_else = _make_nested_block(p_block);
			ControlFlowNode *elif = alloc_node<ControlFlowNode>();
			elif->kind = ControlFlowNode::CF_IF;
			Node *elif_condition = _parse_and_reduce_expression(p_block, p_static, false, false);
			if (!elif_condition)
				return _recover_from_completion();
			elif->arguments.push_back(elif_condition);
			latest->body_else->statements.push_back(elif);
			elif->body = _make_nested_block(latest->body_else);
			if (!_parse_nested_block(elif->body, p_static, "Expected indented block after 'elif'"))
				return false;
			latest = elif;
		} else if (token == KXTokenizer::TK_KW_ELSE) {
			if (_innermost_indent() > p_level) {
				_set_error("Invalid indent");
				return false;
			}
			_advance();
			latest->body_else = _make_nested_block(p_block);
			return _parse_nested_block(latest->body_else, p_static, "Expected indented block after 'else'");
		} else {
			return true;
		}
	}
}

void KXParser::_parse_block(BlockNode *p_block, bool p_static) {
	const int level = _innermost_indent();
	while (true) {
		KXTokenizer::Token token = _token();
		if (error_set)
			return;
		if (_innermost_indent() < level) {
			p_block->end_line = _token_line();
			return;
		}
		if (pending_newline != -1) {
			NewLineNode *nl = alloc_node<NewLineNode>();
			nl->line = pending_newline;
			p_block->statements.push_back(nl);
			pending_newline = -1;
		}

		bool go_on = true;
		switch (token) {
			case KXTokenizer::TK_NEWLINE: {
				if (_parse_newline()) {
					NewLineNode *nl = alloc_node<NewLineNode>();
					nl->line = _token_line();
					p_block->statements.push_back(nl);
					continue;
				}
				if (!error_set) {
					p_block->end_line = _token_line();
					pending_newline = _token_line();
				}
				return;
			}
			case KXTokenizer::TK_EOF:
				p_block->end_line = _token_line();
				return;
			case KXTokenizer::TK_ERROR:
				return;
			case KXTokenizer::TK_KW_PASS: {
				KXTokenizer::Token next = tokenizer->get_token(1);
				if (next != KXTokenizer::TK_SEMICOLON && next != KXTokenizer::TK_NEWLINE && next != KXTokenizer::TK_EOF) {
					_set_error("Expected ';' or <NewLine>.");
					return;
				}
				_advance();
				if (_token() == KXTokenizer::TK_SEMICOLON)
					_advance();
			} break;
			case KXTokenizer::TK_KW_VAR:
				go_on = _parse_local_var(p_block, p_static);
				break;
			case KXTokenizer::TK_KW_IF: {
				// False also when the enclosing level dropped after the chain.
				go_on = _parse_if(p_block, p_static, level);
			} break;
			case KXTokenizer::TK_KW_FOR: {
				_advance();
				if (_token() != KXTokenizer::TK_IDENTIFIER) {
					_set_error("identifier expected after 'for'");
					return;
				}
				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = tokenizer->get_token_identifier();
				_advance();
				if (_token() != KXTokenizer::TK_OP_IN) {
					_set_error("'in' expected after identifier");
					return;
				}
				_advance();
				Node *container = _parse_and_reduce_expression(p_block, p_static, false, false);
				if (!container) {
					go_on = _recover_from_completion();
					break;
				}
				ControlFlowNode *cf = alloc_node<ControlFlowNode>();
				cf->kind = ControlFlowNode::CF_FOR;
				cf->arguments.push_back(id);
				cf->arguments.push_back(container);
				cf->body = _make_nested_block(p_block);
				if (!_parse_nested_block(cf->body, p_static, "Expected indented block after 'for'"))
					return;
				p_block->statements.push_back(cf);
			} break;
			case KXTokenizer::TK_KW_WHILE: {
				_advance();
				Node *condition = _parse_and_reduce_expression(p_block, p_static, false, false);
				if (!condition) {
					go_on = _recover_from_completion();
					break;
				}
				ControlFlowNode *cf = alloc_node<ControlFlowNode>();
				cf->kind = ControlFlowNode::CF_WHILE;
				cf->arguments.push_back(condition);
				cf->body = _make_nested_block(p_block);
				if (!_parse_nested_block(cf->body, p_static, "Expected indented block after 'while'"))
					return;
				p_block->statements.push_back(cf);
			} break;
			case KXTokenizer::TK_KW_BREAK:
			case KXTokenizer::TK_KW_CONTINUE: {
				const bool is_break = token == KXTokenizer::TK_KW_BREAK;
				_advance();
				ControlFlowNode *cf = alloc_node<ControlFlowNode>();
				cf->kind = is_break ? ControlFlowNode::CF_BREAK : ControlFlowNode::CF_CONTINUE;
				p_block->statements.push_back(cf);
				if (!_end_statement()) {
					_set_error(is_break ? "Expected end of statement (break)" : "Expected end of statement (continue)");
					return;
				}
			} break;
			case KXTokenizer::TK_KW_RETURN: {
				_advance();
				ControlFlowNode *cf = alloc_node<ControlFlowNode>();
				cf->kind = ControlFlowNode::CF_RETURN;
				KXTokenizer::Token next = _token();
				if (next == KXTokenizer::TK_SEMICOLON || next == KXTokenizer::TK_NEWLINE || next == KXTokenizer::TK_EOF) {
					p_block->statements.push_back(cf);
					_end_statement();
					break;
				}
				Node *value = _parse_and_reduce_expression(p_block, p_static, false, false);
				if (!value) {
					go_on = _recover_from_completion();
					break;
				}
				cf->arguments.push_back(value);
				p_block->statements.push_back(cf);
				if (!_end_statement()) {
					_set_error("Expected end of statement after return expression.");
					return;
				}
			} break;
			case KXTokenizer::TK_KW_ASSERT: {
				_advance();
				Node *condition = _parse_and_reduce_expression(p_block, p_static, false, false);
				if (!condition) {
					go_on = _recover_from_completion();
					break;
				}
				AssertNode *an = alloc_node<AssertNode>();
				an->condition = condition;
				p_block->statements.push_back(an);
				if (!_end_statement()) {
					_set_error("Expected end of statement after assert.");
					return;
				}
			} break;
			case KXTokenizer::TK_KW_BREAKPOINT: {
				_advance();
				BreakpointNode *bn = alloc_node<BreakpointNode>();
				p_block->statements.push_back(bn);
				if (!_end_statement()) {
					_set_error("Expected end of statement after breakpoint.");
					return;
				}
			} break;
			default: {
				Node *expr = _parse_and_reduce_expression(p_block, p_static, false, true);
				if (!expr) {
					go_on = _recover_from_completion();
					break;
				}
				p_block->statements.push_back(expr);
				if (!_end_statement()) {
					_set_error("Expected end of statement after expression.");
					return;
				}
			} break;
		}
		if (!go_on)
			return;
	}
}

/* Class level. */

KXParser::ClassNode *KXParser::_make_class(ClassNode *p_outer) {
	ClassNode *cls = alloc_node<ClassNode>();
	cls->initializer = alloc_node<BlockNode>();
	cls->initializer->parent_class = cls;
	cls->ready_initializer = alloc_node<BlockNode>();
	cls->ready_initializer->parent_class = cls;
	cls->outer_class = p_outer;
	return cls;
}

void KXParser::_parse_extends(ClassNode *p_class) {
	if (p_class->extends_used) {
		_set_error("'extends' already used for this class.");
		return;
	}
	if (!p_class->constant_expressions.empty() || !p_class->inner_classes.empty() || !p_class->functions.empty() || !p_class->members.empty()) {
		_set_error("'extends' must be used before anything else.");
		return;
	}
	p_class->extends_used = true;
	_advance();

	if (_token() == KXTokenizer::TK_BUILT_IN_TYPE && tokenizer->get_token_type() == Variant::OBJECT) {
		p_class->extends_class.push_back("Object");
		_advance();
		return;
	}
	if (_token() == KXTokenizer::TK_CONSTANT) {
		const Variant &constant = tokenizer->get_token_constant();
		if (constant.get_type() != Variant::STRING) {
			_set_error("'extends' constant must be a string.");
			return;
		}
		p_class->extends_path = String(constant);
		_advance();
		if (_token() != KXTokenizer::TK_PERIOD)
			return;
		_advance();
	}
	while (_token() == KXTokenizer::TK_IDENTIFIER) {
		p_class->extends_class.push_back(tokenizer->get_token_identifier());
		_advance();
		if (_token() != KXTokenizer::TK_PERIOD)
			return;
		_advance();
	}
	_set_error("Invalid 'extends' syntax, expected string constant (path) and/or identifier (parent class).");
}

bool KXParser::_parse_inner_class(ClassNode *p_class) {
	if (tokenizer->get_token(1) != KXTokenizer::TK_IDENTIFIER) {
		_set_error("'class' syntax: 'class <Name>:' or 'class <Name> extends <BaseClass>:'");
		return false;
	}
	StringName name = tokenizer->get_token_identifier(1);
	_advance(2);
	ClassNode *inner = _make_class(p_class);
	inner->name = name;
	p_class->inner_classes.push_back(inner);
	if (_token() == KXTokenizer::TK_KW_EXTENDS) {
		_parse_extends(inner);
		if (error_set)
			return false;
	}
	if (!_enter_indent_block(nullptr)) {
		_set_error("Indented block expected.");
		return false;
	}
	if (!_enter_nesting())
		return false;
	current_class = inner;
	_parse_class(inner);
	current_class = p_class;
	nesting.exit();
	return true;
}

bool KXParser::_parse_signal(ClassNode *p_class) {
	_advance();
	if (_token() != KXTokenizer::TK_IDENTIFIER) {
		_set_error("Expected identifier after 'signal'.");
		return false;
	}
	ClassNode::Signal signal;
	signal.name = tokenizer->get_token_identifier();
	_advance();
	if (_token() == KXTokenizer::TK_PARENTHESIS_OPEN) {
		_advance();
		while (true) {
			while (_token() == KXTokenizer::TK_NEWLINE)
				_advance();
			if (_token() == KXTokenizer::TK_PARENTHESIS_CLOSE) {
				_advance();
				break;
			}
			if (_token() != KXTokenizer::TK_IDENTIFIER) {
				_set_error("Expected identifier in signal argument.");
				return false;
			}
			signal.arguments.push_back(tokenizer->get_token_identifier());
			_advance();
			while (_token() == KXTokenizer::TK_NEWLINE)
				_advance();
			if (_token() == KXTokenizer::TK_COMMA) {
				_advance();
				continue;
			}
			if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
				_set_error("Expected ',' or ')' after signal parameter identifier.");
				return false;
			}
		}
	}
	p_class->signals.push_back(signal);
	if (!_end_statement()) {
		_set_error("Expected end of statement (signal)");
		return false;
	}
	return true;
}

bool KXParser::_parse_constant(ClassNode *p_class) {
	_advance();
	if (_token() != KXTokenizer::TK_IDENTIFIER) {
		_set_error("Expected name (identifier) for constant.");
		return false;
	}
	ClassNode::Constant constant;
	constant.identifier = tokenizer->get_token_identifier();
	_advance();
	if (_token() != KXTokenizer::TK_OP_ASSIGN) {
		_set_error("Constant expects assignment.");
		return false;
	}
	_advance();
	Node *value = _parse_and_reduce_expression(p_class, true, true, false);
	if (!value)
		return _recover_from_completion();
	if (value->type != Node::TYPE_CONSTANT) {
		_set_error("Expected constant expression");
		return false;
	}
	constant.expression = value;
	p_class->constant_expressions.push_back(constant);
	if (!_end_statement()) {
		_set_error("Expected end of statement (constant)");
		return false;
	}
	return true;
}

bool KXParser::_parse_enum(ClassNode *p_class) {
	_advance();
	StringName enum_name;
	if (_token() == KXTokenizer::TK_IDENTIFIER) {
		enum_name = tokenizer->get_token_identifier();
		_advance();
	}
	if (_token() != KXTokenizer::TK_CURLY_BRACKET_OPEN) {
		_set_error("Expected '{' in enum declaration");
		return false;
	}
	_advance();
	int64_t running = -1;
	Dictionary entries;
	while (true) {
		while (_token() == KXTokenizer::TK_NEWLINE)
			_advance();
		KXTokenizer::Token token = _token();
		if (token == KXTokenizer::TK_CURLY_BRACKET_CLOSE) {
			_advance();
			break;
		}
		if (token != KXTokenizer::TK_IDENTIFIER) {
			if (token == KXTokenizer::TK_EOF)
				_set_error("Unexpected end of file.");
			else
				_set_error(String("Unexpected ") + KXTokenizer::get_token_name(token) + ", expected identifier");
			return false;
		}
		ClassNode::Constant constant;
		constant.identifier = tokenizer->get_token_identifier();
		_advance();
		if (_token() == KXTokenizer::TK_OP_ASSIGN) {
			_advance();
			Node *value = _parse_and_reduce_expression(p_class, true, true, false);
			if (!value) {
				if (!_recover_from_completion())
					return false;
				break;
			}
			if (value->type != Node::TYPE_CONSTANT) {
				_set_error("Expected constant expression");
				return false;
			}
			const Variant &v = static_cast<ConstantNode *>(value)->value;
			if (v.get_type() != Variant::INT) {
				_set_error("Expected an int value for enum");
				return false;
			}
			running = v;
			constant.expression = value;
		} else {
			running++;
			ConstantNode *value = alloc_node<ConstantNode>();
			value->value = running;
			constant.expression = value;
		}
		if (_token() == KXTokenizer::TK_COMMA)
			_advance();
		p_class->constant_expressions.push_back(constant);
		if (enum_name != StringName())
			entries[String(constant.identifier)] = running;
	}
	if (enum_name != StringName()) {
		ClassNode::Constant named;
		named.identifier = enum_name;
		ConstantNode *value = alloc_node<ConstantNode>();
		value->value = entries;
		named.expression = value;
		p_class->constant_expressions.push_back(named);
	}
	if (!_end_statement()) {
		_set_error("Expected end of statement (enum)");
		return false;
	}
	return true;
}

bool KXParser::_parse_remote_keyword(ScriptInstance::RPCMode p_mode) {
	_advance();
	if (current_export.type != Variant::NIL) {
		if (_token() != KXTokenizer::TK_KW_VAR) {
			_set_error("Expected 'var'.");
			return false;
		}
	} else if (_token() != KXTokenizer::TK_KW_VAR && _token() != KXTokenizer::TK_KW_FUNC) {
		_set_error("Expected 'var' or 'func'.");
		return false;
	}
	rpc_mode = p_mode;
	return true;
}

bool KXParser::_parse_function(ClassNode *p_class) {
	pending_newline = -1;
	const bool is_static = tokenizer->get_token(-1) == KXTokenizer::TK_KW_STATIC;
	_advance();

	StringName name;
	_get_completable_identifier(COMPLETION_FUNCTION_DECLARATION, name);
	if (name == StringName()) {
		_set_error("Expected identifier after 'func' (syntax: 'func <identifier>([arguments]):' ).");
		return false;
	}
	{
		Map<StringName, int> &lines = function_lines[p_class];
		const Map<StringName, int>::Element *known = lines.find(name);
		if (known) {
			_set_error("Function '" + String(name) + "' already exists in this class (at line: " + itos(known->get()) + ").");
			return false;
		}
	}
	if (_token() != KXTokenizer::TK_PARENTHESIS_OPEN) {
		_set_error("Expected '(' after identifier (syntax: 'func <identifier>([arguments]):' ).");
		return false;
	}
	_advance();
	const int fn_line = _token_line();

	Vector<StringName> arguments;
	Vector<Node *> default_values;
	if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
		bool defaulting = false;
		while (true) {
			while (_token() == KXTokenizer::TK_NEWLINE)
				_advance();
			if (_token() == KXTokenizer::TK_KW_VAR)
				_advance();
			if (_token() != KXTokenizer::TK_IDENTIFIER) {
				_set_error("Expected identifier for argument.");
				return false;
			}
			StringName argument = tokenizer->get_token_identifier();
			arguments.push_back(argument);
			_advance();
			if (defaulting && _token() != KXTokenizer::TK_OP_ASSIGN) {
				_set_error("Default parameter expected.");
				return false;
			}
			if (_token() == KXTokenizer::TK_OP_ASSIGN) {
				defaulting = true;
				_advance();
				Node *value = _parse_and_reduce_expression(p_class, is_static, false, false);
				if (!value || error_set)
					return false;
				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = argument;
				OperatorNode *assign = alloc_node<OperatorNode>();
				assign->op = OperatorNode::OP_ASSIGN;
				set_arguments(assign->arguments, id, value);
				default_values.push_back(assign);
			}
			while (_token() == KXTokenizer::TK_NEWLINE)
				_advance();
			if (_token() == KXTokenizer::TK_COMMA) {
				_advance();
				continue;
			}
			if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
				_set_error("Expected ',' or ')'.");
				return false;
			}
			break;
		}
	}
	_advance();

	BlockNode *body = alloc_node<BlockNode>();
	body->parent_class = p_class;

	if (name == "_init") {
		OperatorNode *parent_call = nullptr;
		if (p_class->extends_used) {
			parent_call = alloc_node<OperatorNode>();
			parent_call->op = OperatorNode::OP_PARENT_CALL;
			IdentifierNode *id = alloc_node<IdentifierNode>();
			id->name = "_init";
			parent_call->arguments.push_back(id);
			body->statements.push_back(parent_call);
		}
		if (_token() == KXTokenizer::TK_PERIOD) {
			if (!parent_call) {
				_set_error("Parent constructor call found for a class without inheritance.");
				return false;
			}
			_advance();
			if (_token() != KXTokenizer::TK_PARENTHESIS_OPEN) {
				_set_error("expected '(' for parent constructor arguments.");
				return false;
			}
			_advance();
			if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
				parenthesis_depth++;
				while (true) {
					Node *value = _parse_and_reduce_expression(p_class, is_static, false, false);
					if (!value || error_set)
						return false;
					parent_call->arguments.push_back(value);
					if (_token() == KXTokenizer::TK_COMMA) {
						_advance();
						continue;
					}
					if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
						_set_error("Expected ',' or ')'.");
						return false;
					}
					break;
				}
				parenthesis_depth--;
			}
			_advance();
		}
	}

	if (!_enter_indent_block(body)) {
		_set_error("Indented block expected.");
		return false;
	}

	FunctionNode *function = alloc_node<FunctionNode>();
	function->name = name;
	function->arguments = arguments;
	function->default_values = default_values;
	function->is_static = is_static;
	function->line = fn_line;
	function->rpc_mode = rpc_mode;
	function->body = body;
	rpc_mode = ScriptInstance::RPC_MODE_DISABLED;
	if (is_static)
		p_class->static_functions.push_back(function);
	else
		p_class->functions.push_back(function);
	function_lines[p_class][name] = fn_line;

	current_function = function;
	current_block = body;
	_parse_block(body, is_static);
	current_block = nullptr;
	return true;
}

void KXParser::_reset_export() {
	current_export.type = Variant::NIL;
	current_export.name = String();
	current_export.hint = PROPERTY_HINT_NONE;
	current_export.hint_string = String();
	current_export.usage = PROPERTY_USAGE_DEFAULT;
}

bool KXParser::_parse_range_hint() {
	// A number: an optional minus and an INT or REAL constant.
	auto read_number = [this](String &r_text) -> bool {
		bool negative = false;
		if (_token() == KXTokenizer::TK_OP_SUB) {
			negative = true;
			_advance();
		}
		if (_token() != KXTokenizer::TK_CONSTANT)
			return false;
		const Variant &constant = tokenizer->get_token_constant();
		if (constant.get_type() != Variant::INT && constant.get_type() != Variant::REAL)
			return false;
		double value = constant;
		if (negative)
			value = -value;
		r_text = rtos(value);
		_advance();
		return true;
	};

	String number;
	if (!read_number(number)) {
		_reset_export();
		_set_error("Expected a range in numeric hint.");
		return false;
	}
	current_export.hint_string = number;
	if (_token() == KXTokenizer::TK_PARENTHESIS_CLOSE) {
		current_export.hint_string = "0," + number;
		return true;
	}
	if (_token() != KXTokenizer::TK_COMMA) {
		_reset_export();
		_set_error("Expected ',' or ')' in numeric range hint.");
		return false;
	}
	_advance();
	if (!read_number(number)) {
		_reset_export();
		_set_error("Expected a number as upper bound in numeric range hint.");
		return false;
	}
	current_export.hint_string += "," + number;
	if (_token() == KXTokenizer::TK_PARENTHESIS_CLOSE)
		return true;
	if (_token() != KXTokenizer::TK_COMMA) {
		_reset_export();
		_set_error("Expected ',' or ')' in numeric range hint.");
		return false;
	}
	_advance();
	if (!read_number(number)) {
		_reset_export();
		_set_error("Expected a number as step in numeric range hint.");
		return false;
	}
	current_export.hint_string += "," + number;
	return true;
}

static bool token_is_name(KXTokenizer *p_tokenizer, const char *p_name, int p_offset = 0) {
	return p_tokenizer->get_token(p_offset) == KXTokenizer::TK_IDENTIFIER && p_tokenizer->get_token_identifier(p_offset) == StringName(p_name);
}

bool KXParser::_parse_export_hint(ClassNode *p_class) {
	KXTokenizer::Token token = _token();
	if (token == KXTokenizer::TK_IDENTIFIER) {
		StringName type = tokenizer->get_token_identifier();
		if (!ObjectTypeDB::type_exists(type) || !ObjectTypeDB::is_type(type, "Resource")) {
			_reset_export();
			_set_error("Export hint not a type or resource.");
			return false;
		}
		current_export.type = Variant::OBJECT;
		current_export.hint = PROPERTY_HINT_RESOURCE_TYPE;
		current_export.hint_string = type;
		current_export.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
		_advance();
		return true;
	}
	if (token != KXTokenizer::TK_BUILT_IN_TYPE)
		return true; // an empty export() or a token the closing check refuses

	const Variant::Type type = tokenizer->get_token_type();
	if (type == Variant::NIL) {
		_set_error("Can't export null type.");
		return false;
	}
	current_export.type = type;
	current_export.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
	_advance();
	if (_token() != KXTokenizer::TK_COMMA)
		return true;
	_advance();

	// A list of string constants, joined with ",", each escaped for XML.
	auto read_strings = [this](const char *p_not_string, const char *p_no_close) -> bool {
		while (true) {
			if (_token() != KXTokenizer::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
				_reset_export();
				_set_error(p_not_string);
				return false;
			}
			if (current_export.hint_string != "")
				current_export.hint_string += ",";
			current_export.hint_string += String(tokenizer->get_token_constant()).xml_escape();
			_advance();
			if (_token() == KXTokenizer::TK_PARENTHESIS_CLOSE)
				return true;
			if (_token() != KXTokenizer::TK_COMMA) {
				_reset_export();
				_set_error(p_no_close);
				return false;
			}
			_advance();
		}
	};
	const bool is_string_constant = _token() == KXTokenizer::TK_CONSTANT && tokenizer->get_token_constant().get_type() == Variant::STRING;

	switch (type) {
		case Variant::INT:
		case Variant::REAL: {
			if (type == Variant::INT && token_is_name(tokenizer, "FLAGS")) {
				_advance();
				if (_token() == KXTokenizer::TK_PARENTHESIS_CLOSE) {
					current_export.hint = PROPERTY_HINT_ALL_FLAGS;
					return true;
				}
				if (_token() != KXTokenizer::TK_COMMA) {
					_set_error("Expected ')' or ',' in bit flags hint.");
					return false;
				}
				_advance();
				current_export.hint = PROPERTY_HINT_FLAGS;
				return read_strings("Expected a string constant in named bit flags hint.", "Expected ')' or ',' in named bit flags hint.");
			}
			if (type == Variant::INT && is_string_constant) {
				current_export.hint = PROPERTY_HINT_ENUM;
				return read_strings("Expected a string constant in enumeration hint.", "Expected ')' or ',' in enumeration hint.");
			}
			if (token_is_name(tokenizer, "EASE")) {
				_advance();
				if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
					_set_error("Expected ')' in hint.");
					return false;
				}
				current_export.hint = PROPERTY_HINT_EXP_EASING;
				return true;
			}
			if (token_is_name(tokenizer, "EXP")) {
				current_export.hint = PROPERTY_HINT_EXP_RANGE;
				_advance();
				if (_token() == KXTokenizer::TK_PARENTHESIS_CLOSE)
					return true;
				if (_token() != KXTokenizer::TK_COMMA) {
					_set_error("Expected ')' or ',' in exponential range hint.");
					return false;
				}
				_advance();
				return _parse_range_hint();
			}
			current_export.hint = PROPERTY_HINT_RANGE;
			return _parse_range_hint();
		}
		case Variant::STRING: {
			if (is_string_constant) {
				current_export.hint = PROPERTY_HINT_ENUM;
				return read_strings("Expected a string constant in enumeration hint.", "Expected ')' or ',' in enumeration hint.");
			}
			if (token_is_name(tokenizer, "DIR")) {
				_advance();
				if (_token() == KXTokenizer::TK_PARENTHESIS_CLOSE) {
					current_export.hint = PROPERTY_HINT_DIR;
					return true;
				}
				if (_token() != KXTokenizer::TK_COMMA) {
					_set_error("Expected ')' or ',' in hint.");
					return false;
				}
				_advance();
				if (!token_is_name(tokenizer, "GLOBAL")) {
					_set_error("Expected 'GLOBAL' after comma in directory hint.");
					return false;
				}
				if (!p_class->tool) {
					_set_error("Global filesystem hints may only be used in tool scripts.");
					return false;
				}
				current_export.hint = PROPERTY_HINT_GLOBAL_DIR;
				_advance();
				if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
					_set_error("Expected ')' in hint.");
					return false;
				}
				return true;
			}
			if (token_is_name(tokenizer, "FILE")) {
				current_export.hint = PROPERTY_HINT_FILE;
				_advance();
				if (_token() == KXTokenizer::TK_COMMA) {
					_advance();
					if (token_is_name(tokenizer, "GLOBAL")) {
						if (!p_class->tool) {
							_set_error("Global filesystem hints may only be used in tool scripts.");
							return false;
						}
						current_export.hint = PROPERTY_HINT_GLOBAL_FILE;
						_advance();
						if (_token() == KXTokenizer::TK_PARENTHESIS_CLOSE)
							return true;
						if (_token() != KXTokenizer::TK_COMMA) {
							_set_error("Expected ')' or ',' in hint.");
							return false;
						}
						_advance();
						if (_token() != KXTokenizer::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
							_set_error("Expected string constant with filter");
							return false;
						}
					} else if (_token() != KXTokenizer::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
						_set_error("Expected 'GLOBAL' or string constant with filter");
						return false;
					}
					current_export.hint_string = tokenizer->get_token_constant();
					_advance();
				}
				if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
					_set_error("Expected ')' in hint.");
					return false;
				}
				return true;
			}
			if (token_is_name(tokenizer, "MULTILINE")) {
				_advance();
				if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
					_set_error("Expected ')' in hint.");
					return false;
				}
				current_export.hint = PROPERTY_HINT_MULTILINE_TEXT;
				return true;
			}
			return true;
		}
		case Variant::COLOR: {
			if (token_is_name(tokenizer, "RGB")) {
				current_export.hint = PROPERTY_HINT_COLOR_NO_ALPHA;
			} else if (!token_is_name(tokenizer, "RGBA")) {
				_reset_export();
				_set_error("Color type hint expects RGB or RGBA as hints");
				return false;
			}
			_advance();
			return true;
		}
		default:
			_reset_export();
			_set_error("Type '" + Variant::get_type_name(type) + "' can't take hints.");
			return false;
	}
}

bool KXParser::_parse_export(ClassNode *p_class) {
	_advance();
	if (_token() == KXTokenizer::TK_PARENTHESIS_OPEN) {
		_advance();
		if (!_parse_export_hint(p_class))
			return false;
		if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
			_reset_export();
			_set_error("Expected ')' or ',' after export hint.");
			return false;
		}
		_advance();
	}
	switch (_token()) {
		case KXTokenizer::TK_KW_VAR:
		case KXTokenizer::TK_KW_ONREADY:
		case KXTokenizer::TK_KW_REMOTE:
		case KXTokenizer::TK_KW_MASTER:
		case KXTokenizer::TK_KW_SLAVE:
		case KXTokenizer::TK_KW_SYNC:
			return true;
		default:
			_reset_export();
			_set_error("Expected 'var', 'onready', 'remote', 'master', 'slave' or 'sync'.");
			return false;
	}
}

bool KXParser::_parse_member(ClassNode *p_class) {
	const KXTokenizer::Token before = tokenizer->get_token(-1);
	const bool typeless_export = before == KXTokenizer::TK_KW_EXPORT;
	const bool onready = before == KXTokenizer::TK_KW_ONREADY;

	ClassNode::Member member;
	if (current_export.type != Variant::NIL) {
		member.export_info = current_export;
		_reset_export();
	} else {
		member.export_info.type = Variant::NIL;
		member.export_info.hint = PROPERTY_HINT_NONE;
		member.export_info.usage = PROPERTY_USAGE_DEFAULT;
	}

	_advance();
	if (_token() != KXTokenizer::TK_IDENTIFIER) {
		_set_error("Expected identifier for member variable name.");
		return false;
	}
	member.identifier = tokenizer->get_token_identifier();
	member.export_info.name = member.identifier;
	member.line = _token_line();
	member.rpc_mode = rpc_mode;
	rpc_mode = ScriptInstance::RPC_MODE_DISABLED;
	_advance();

	if (_token() == KXTokenizer::TK_OP_ASSIGN) {
		_advance();
		Node *value = _parse_and_reduce_expression(p_class, false, typeless_export, false);
		if (!value)
			return _recover_from_completion();
		if (!onready && value->type == Node::TYPE_OPERATOR) {
			OperatorNode *op = static_cast<OperatorNode *>(value);
			if (op->op == OperatorNode::OP_CALL && op->arguments.size() >= 2 && op->arguments[0]->type == Node::TYPE_SELF && op->arguments[1]->type == Node::TYPE_IDENTIFIER && static_cast<IdentifierNode *>(op->arguments[1])->name == "get_node") {
				_set_error("Use 'onready var " + String(member.identifier) + " = get_node(..)' instead");
				return false;
			}
		}
		member.expression = value;
		if (typeless_export) {
			if (value->type != Node::TYPE_CONSTANT) {
				_set_error("Type-less export needs a constant expression assigned to infer type.");
				return false;
			}
			const Variant &v = static_cast<ConstantNode *>(value)->value;
			if (v.get_type() == Variant::NIL) {
				_set_error("Can't accept a null constant expression for infering export type.");
				return false;
			}
			member.export_info.type = v.get_type();
			member.export_info.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
			if (v.get_type() == Variant::OBJECT) {
				Object *object = v;
				if (!object || !ObjectTypeDB::is_type(object->get_type_name(), "Resource")) {
					_set_error("Exported constant not a type or resource.");
					return false;
				}
				member.export_info.hint = PROPERTY_HINT_RESOURCE_TYPE;
				member.export_info.hint_string = object->get_type();
			}
		}
		IdentifierNode *id = alloc_node<IdentifierNode>();
		id->name = member.identifier;
		OperatorNode *assign = alloc_node<OperatorNode>();
		assign->op = OperatorNode::OP_INIT_ASSIGN;
		set_arguments(assign->arguments, id, value);
		(onready ? p_class->ready_initializer : p_class->initializer)->statements.push_back(assign);
	} else if (typeless_export) {
		_set_error("Type-less export needs a constant expression assigned to infer type.");
		return false;
	}

	if (_token() == KXTokenizer::TK_KW_SETGET) {
		_advance();
		if (_token() != KXTokenizer::TK_COMMA) {
			if (_token() != KXTokenizer::TK_IDENTIFIER) {
				_set_error("Expected identifier for setter function after 'notify'.");
				return false;
			}
			member.setter = tokenizer->get_token_identifier();
			_advance();
		}
		if (_token() == KXTokenizer::TK_COMMA) {
			_advance();
			if (_token() != KXTokenizer::TK_IDENTIFIER) {
				_set_error("Expected identifier for getter function after ','.");
				return false;
			}
			member.getter = tokenizer->get_token_identifier();
			_advance();
		}
	}
	p_class->members.push_back(member);
	if (!_end_statement()) {
		_set_error("Expected end of statement (continue)");
		return false;
	}
	return true;
}

void KXParser::_parse_class(ClassNode *p_class) {
	const int level = _innermost_indent();
	while (true) {
		KXTokenizer::Token token = _token();
		if (error_set)
			return;
		if (_innermost_indent() < level) {
			p_class->end_line = _token_line();
			return;
		}
		bool go_on = true;
		switch (token) {
			case KXTokenizer::TK_NEWLINE:
				if (!_parse_newline()) {
					if (!error_set)
						p_class->end_line = _token_line();
					return;
				}
				break;
			case KXTokenizer::TK_EOF:
				p_class->end_line = _token_line();
				return;
			case KXTokenizer::TK_ERROR:
				return;
			case KXTokenizer::TK_CONSTANT: {
				const Variant &constant = tokenizer->get_token_constant();
				if (constant.get_type() != Variant::STRING) {
					_set_error("Unexpected constant of type: " + Variant::get_type_name(constant.get_type()));
					return;
				}
				_advance();
			} break;
			case KXTokenizer::TK_KW_TOOL:
				if (p_class->tool) {
					_set_error("tool used more than once");
					return;
				}
				p_class->tool = true;
				_advance();
				break;
			case KXTokenizer::TK_KW_EXTENDS:
				_parse_extends(p_class);
				if (error_set)
					return;
				if (!_end_statement()) {
					_set_error("Expected end of statement after extends");
					return;
				}
				break;
			case KXTokenizer::TK_KW_CLASS:
				go_on = _parse_inner_class(p_class);
				break;
			case KXTokenizer::TK_KW_SIGNAL:
				go_on = _parse_signal(p_class);
				break;
			case KXTokenizer::TK_KW_CONST:
				go_on = _parse_constant(p_class);
				break;
			case KXTokenizer::TK_KW_ENUM:
				go_on = _parse_enum(p_class);
				break;
			case KXTokenizer::TK_KW_VAR:
				go_on = _parse_member(p_class);
				break;
			case KXTokenizer::TK_KW_ONREADY:
				_advance();
				if (_token() != KXTokenizer::TK_KW_VAR) {
					_set_error("Expected 'var'.");
					return;
				}
				break;
			case KXTokenizer::TK_KW_REMOTE:
				go_on = _parse_remote_keyword(ScriptInstance::RPC_MODE_REMOTE);
				break;
			case KXTokenizer::TK_KW_SYNC:
				go_on = _parse_remote_keyword(ScriptInstance::RPC_MODE_SYNC);
				break;
			case KXTokenizer::TK_KW_MASTER:
				go_on = _parse_remote_keyword(ScriptInstance::RPC_MODE_MASTER);
				break;
			case KXTokenizer::TK_KW_SLAVE:
				go_on = _parse_remote_keyword(ScriptInstance::RPC_MODE_SLAVE);
				break;
			case KXTokenizer::TK_KW_EXPORT:
				go_on = _parse_export(p_class);
				break;
			case KXTokenizer::TK_KW_STATIC:
				_advance();
				if (_token() != KXTokenizer::TK_KW_FUNC) {
					_set_error("Expected 'func'.");
					return;
				}
				go_on = _parse_function(p_class);
				break;
			case KXTokenizer::TK_KW_FUNC:
				go_on = _parse_function(p_class);
				break;
			default: {
				String message = String("Unexpected token: ") + KXTokenizer::get_token_name(token) + ":";
				if (token == KXTokenizer::TK_IDENTIFIER)
					message += String(tokenizer->get_token_identifier());
				_set_error(message);
				return;
			}
		}
		if (!go_on)
			return;
	}
}

Error KXParser::_parse(const String &p_base_path) {
	const bool keep_validating = validating;
	const bool keep_for_completion = for_completion;
	clear();
	validating = keep_validating;
	for_completion = keep_for_completion;
	base_path = p_base_path;

	ClassNode *main_class = _make_class(nullptr);
	current_class = main_class;
	_parse_class(main_class);
	_take_tokenizer_error();
	return error_set ? ERR_PARSE_ERROR : OK;
}

Error KXParser::parse(const String &p_code, const String &p_base_path, bool p_just_validate, const String &p_self_path, bool p_for_completion) {
	self_path = p_self_path;
	KXTokenizerText *text = memnew(KXTokenizerText);
	text->set_code(p_code);
	_set_tokenizer(text);
	validating = p_just_validate;
	for_completion = p_for_completion;
	Error err = _parse(p_base_path);
	_set_tokenizer(nullptr);
	memdelete(text);
	return err;
}

Error KXParser::parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path, const String &p_self_path) {
	self_path = p_self_path;
	KXTokenizerBuffer *buffer = memnew(KXTokenizerBuffer);
	const Error load = buffer->set_code_buffer(p_bytecode);
	validating = false;
	for_completion = false;
	Error err;
	if (load != OK) {
		// A cut or corrupt token file is a parse error of the file, never an
		// empty script.
		clear();
		base_path = p_base_path;
		_set_tokenizer(buffer);
		_make_class(nullptr);
		_set_error("Invalid compiled token data.", 1, 1);
		err = ERR_PARSE_ERROR;
	} else {
		_set_tokenizer(buffer);
		err = _parse(p_base_path);
	}
	_set_tokenizer(nullptr);
	memdelete(buffer);
	return err;
}

bool KXParser::is_tool_script() const {
	return root && root->type == Node::TYPE_CLASS && static_cast<const ClassNode *>(root)->tool;
}

bool KXParser::Operands::_grow() {
	const int32_t new_capacity = capacity * 2;
	Node **grown = (Node **)Memory::alloc_static(sizeof(Node *) * (size_t)new_capacity, "KXParser operands");
	ERR_FAIL_COND_V(!grown, false);
	memcpy(grown, data, sizeof(Node *) * (size_t)count);
	if (data != inline_data)
		Memory::free_static(data);
	data = grown;
	capacity = new_capacity;
	return true;
}

KXParser::Operands::~Operands() {
	if (data != inline_data)
		Memory::free_static(data);
}

void *KXParser::_new_node_block(size_t p_size) {
	const size_t header = (sizeof(NodeBlock) + NODE_ALIGN - 1) & ~(size_t)(NODE_ALIGN - 1);
	const size_t size = MAX((size_t)NODE_BLOCK_SIZE, header + p_size);
	uint8_t *memory = (uint8_t *)Memory::alloc_static(size, "KXParser nodes");
	if (unlikely(!memory)) {
		// A parse cannot go on without its nodes, and no caller checks for null.
		ERR_PRINT("Out of memory for syntax tree nodes.");
		abort();
	}
	NodeBlock *block = (NodeBlock *)memory;
	block->next = node_blocks;
	node_blocks = block;
	node_block_pos = memory + header + p_size;
	node_block_end = memory + size;
	return memory + header;
}

void KXParser::clear() {
	while (node_list) {
		Node *node = node_list;
		node_list = node->next;
		node->~Node();
	}
	while (node_blocks) {
		NodeBlock *block = node_blocks;
		node_blocks = block->next;
		Memory::free_static(block);
	}
	node_block_pos = nullptr;
	node_block_end = nullptr;
	root = nullptr;

	validating = false;
	for_completion = false;
	parenthesis_depth = 0;
	error_set = false;
	error = String();
	error_line = 0;
	error_column = 0;
	pending_newline = -1;
	indent_stack.clear();
	indent_stack.push_back(0);
	function_lines.clear();
	current_class = nullptr;
	current_function = nullptr;
	current_block = nullptr;

	completion_type = COMPLETION_NONE;
	completion_node = nullptr;
	completion_class = nullptr;
	completion_function = nullptr;
	completion_block = nullptr;
	completion_found = false;

	current_export.type = Variant::NIL;
	rpc_mode = ScriptInstance::RPC_MODE_DISABLED;
	nesting.depth = 0;
	expression_top = 0;
}

KXParser::KXParser() {
	clear();
}

KXParser::~KXParser() {
	clear();
}
