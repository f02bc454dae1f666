/* The parser's expression levels: the operand forms, the scan of operands and
 * operators into a working list, the ordering of that list by priority, and
 * the folding of constant sub-expressions. Ordering and folding run in loops
 * over their own work lists, so a chain of any length costs no native stack;
 * everything that does recurse passes through the nesting guard first. */
#include "modules/kxscript/kx_parser.h"

#include <cstdlib>
#include <cstring>

#include "core/io/resource_loader.h"
#include "core/math/math_defs.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "modules/kxscript/kx_script.h"

// True when the nodes from p_from on are constants, so a call can skip its callee at index 0. An
// empty range counts as constant: Vector2() and [] therefore raise fold_pending too, and the later
// walk decides whether they really fold.
template <class T>
static bool all_constant(const T &p_nodes, int p_from) {
	for (int i = p_from; i < p_nodes.size(); i++) {
		if (p_nodes[i]->type != KXParser::Node::TYPE_CONSTANT)
			return false;
	}
	return true;
}

// The same test for dictionary pairs, where both the key and the value of a pair must be constant.
// An empty dictionary passes.
static bool all_constant(const Vector<KXParser::DictionaryNode::Pair> &p_pairs) {
	for (int i = 0; i < p_pairs.size(); i++) {
		if (p_pairs[i].key->type != KXParser::Node::TYPE_CONSTANT || p_pairs[i].value->type != KXParser::Node::TYPE_CONSTANT)
			return false;
	}
	return true;
}

/* Whether a binary operator on these operands has work for the folding: it
 * folds two constants, and refuses an assignment to a constant or to self. */
static bool binary_folds(const KXParser::Node *p_left, const KXParser::Node *p_right, bool p_assign) {
	// An assignment to a constant counts whatever its right side is, because the walk is where
	// _reduce_operator reports it. If this returned false, an assignment such as 3 = a would skip
	// the walk and go through without its error.
	if (p_left->type == KXParser::Node::TYPE_CONSTANT)
		return p_assign || p_right->type == KXParser::Node::TYPE_CONSTANT;
	return p_assign && p_left->type == KXParser::Node::TYPE_SELF;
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

	// The argument is folded on its own before it is looked at, so a path built as "a" + "b" is
	// accepted as one string constant. A null result, a node that did not fold and a constant of
	// another type all end in the same error.
	Node *subexpr = _parse_and_reduce_expression(p_parent, p_static);
	if (!subexpr || subexpr->type != Node::TYPE_CONSTANT || static_cast<ConstantNode *>(subexpr)->value.get_type() != Variant::STRING) {
		_set_error("expected string constant as 'preload' argument.");
		return nullptr;
	}

	String path = static_cast<ConstantNode *>(subexpr)->value;
	if (!path.is_abs_path() && base_path != "")
		path = base_path + "/" + path;
	path = path.replace("///", "//").simplify_path();
	// This comparison must come after the simplification, so that a roundabout spelling of the
	// script's own path is still recognised.
	if (path == self_path) {
		_set_error("Can't preload itself (use 'get_script()').");
		return nullptr;
	}
	// The path is noted before any attempt to load it, so the list also holds paths that fail
	// below.
	if (noted_preloads)
		noted_preloads->push_back(path);

	RES res;
	// When validating, nothing is loaded: only the file's existence is checked, and res stays
	// empty in the constant made below. Otherwise completion asks its cache first, when there is
	// one, and a normal parse loads through ResourceLoader.
	if (!validating) {
		if (for_completion && ScriptCodeCompletionCache::get_singleton())
			res = ScriptCodeCompletionCache::get_singleton()->lookup_resource(path);
		else
			res = ResourceLoader::load(path);
		if (!res.is_valid()) {
			String chain = for_completion ? String() : ResourceLoader::get_chain_refusal(path);
			_set_error("Can't preload resource at path: " + path + (chain.empty() ? String() : ", which " + chain));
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

// Accepts either no arguments or exactly two, an object and a signal. Both are folded separately
// as they are parsed, and _reduce_operator hands the yield node itself back unchanged.
KXParser::Node *KXParser::_parse_yield(Node *p_parent, bool p_static) {
	_advance();
	if (_token() != KXTokenizer::TK_PARENTHESIS_OPEN) {
		_set_error("Expected '(' after 'yield'");
		return nullptr;
	}
	_advance();

	OperatorNode *yield = alloc_node<OperatorNode>();
	yield->op = OperatorNode::OP_YIELD;
	// parenthesis_depth has not been raised yet, so the scan would not pass over these newlines by
	// itself. Skipping them here also lets the empty form close on a later line.
	while (_token() == KXTokenizer::TK_NEWLINE)
		_advance();
	if (_token() == KXTokenizer::TK_PARENTHESIS_CLOSE) {
		_advance();
		return yield;
	}

	// While this count is above zero the scan skips newlines around operands, which lets the two
	// arguments spread over several lines. The empty form returned above without raising it, so it
	// has nothing to lower.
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
		// The completion type and node are written after _make_completable_call, so that the
		// values for yield are the ones that stand. The node is the first argument, the object
		// whose signal is being typed.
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
	// The type must be read before the advance, which passes both the type and the period and
	// leaves the tokenizer on the constant's name.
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

// Builds an OP_CALL whose leading arguments name the callee and whose remaining ones are the
// call's own. Vector2(1, 2) becomes type, 1, 2, while foo(1) becomes self, foo, 1. _reduce_call
// relies on this layout when it looks at argument 0 and counts the rest.
KXParser::Node *KXParser::_parse_call(bool p_static) {
	OperatorNode *call = alloc_node<OperatorNode>();
	call->op = OperatorNode::OP_CALL;

	switch (_token()) {
		case KXTokenizer::TK_BUILT_IN_TYPE: {
			TypeNode *type = alloc_node<TypeNode>();
			type->variant_type = tokenizer->get_token_type();
			call->arguments.push_back(type);
			// Passes the type name and the '(' in one step, since _parse_arguments expects to
			// start after the parenthesis. The token's data has to be taken before this.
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
	// Calls on self are left out because _reduce_call does not fold them. For the others the flag
	// only asks for a walk: a built-in function that is not deterministic raises it as well and is
	// then left as it is.
	if (call->arguments[0]->type != Node::TYPE_SELF)
		fold_pending |= all_constant(call->arguments, 1);
	return call;
}

// Outside a constant's value the name simply becomes an identifier node. Inside one it is looked
// up at once, and a name that is neither a class constant nor a global still comes back as an
// identifier node, which keeps the expression around it from folding.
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
				// The constant's own node is returned, not a copy, so one node can hang in several
				// trees. Folding respects this by allocating new constants instead of writing into
				// existing ones.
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

// Elements are only parsed here and are folded later in a single walk. Newlines are accepted
// between elements and commas, but parenthesis_depth is not raised, so a newline in the middle of
// an element is skipped only when a parenthesis is open around the array.
KXParser::Node *KXParser::_parse_array(bool p_static, bool p_allow_assign, bool p_parsing_constant) {
	_advance();
	ArrayNode *array = alloc_node<ArrayNode>();
	bool expecting_comma = false;

	while (true) {
		switch (_token()) {
			case KXTokenizer::TK_EOF:
				_set_error("Unterminated array");
				return nullptr;
			// The closing bracket is taken whatever expecting_comma says, so both [] and a
			// trailing comma as in [1, 2,] are accepted. A comma with no element before it, as in
			// [,], is refused below.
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

// Runs as a small state machine: key, colon, value, comma. Punctuation is checked against the
// state first, and any other token must then begin a key or a value. Closing is allowed when a key
// or a comma is expected, which covers {} and a trailing comma.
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
				// One token of lookahead tells name = value from an ordinary key. Without it the
				// key expression would swallow the '=' as an assignment operator. {hp = 3} stores
				// the text "hp" as its key, while {hp: 3} parses hp as an expression and uses its
				// result.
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
					// The key expression ends by itself at the ':', which is not a binary
					// operator. The node waits in key until its value has been parsed, and only
					// then is the pair added.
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

// Handles .name(...), starting on the period. Unlike OP_CALL, the argument list begins with the
// name and has no base or self in front, so code reading the arguments must check which operator
// it has.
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
	// The tokenizer still stands on the period here, so token 1 is the name and token 2 shows
	// whether a call follows.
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
			// Only the built-in function branch has to step past the name, because
			// _get_completable_identifier does so itself in the other branch. Both then meet at
			// the '(', which the shared advance below passes.
			_advance();
		} else {
			StringName identifier;
			if (_get_completable_identifier(COMPLETION_METHOD, identifier))
				completion_node = call;
			name->name = identifier;
		}
		// The base and the name must be in place before the arguments are parsed, because
		// _parse_arguments appends to the same list. a.f(1) ends up as a, f, 1.
		call->arguments.set_operands(p_base, name);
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
		// With the cursor right after the period there is no name yet, so a placeholder fills in
		// and the index node stays well formed for completion.
		if (identifier == StringName())
			identifier = "@temp";
		completion_node = index;
	}
	IdentifierNode *name = alloc_node<IdentifierNode>();
	name->name = identifier;
	index->arguments.set_operands(p_base, name);
	// This looks only at the base as it is now. In Vector2(3, 4).x the base is still a call node,
	// but _parse_call has already raised the flag, and the walk folds the call first and then this
	// member.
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
	// The bracketed expression was parsed on its own and enters the tree as one operand, so
	// priorities inside the brackets have no effect outside them.
	index->arguments.set_operands(p_base, subexpr);
	fold_pending |= p_base->type == Node::TYPE_CONSTANT && subexpr->type == Node::TYPE_CONSTANT;
	_advance();
	return index;
}

// Expects the '(' to have been passed and consumes the matching ')'. False means the caller must
// give up, but not always that an error was set: completing inside a string argument stops the
// parse the same way.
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
				// The string typed so far is kept as the completion cursor and the parse stops
				// here without an error. parse_expressions recognises this case by a null result
				// while error_set is false.
				String typed = tokenizer->get_token_constant();
				_make_completable_call(argidx);
				completion_cursor = typed;
				completion_node = p_parent;
				_advance();
				return false;
			}
		}

		// Arguments may not contain a bare assignment, and p_parsing_constant is off, so names
		// inside them stay identifier nodes even when the call is part of a constant's value.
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
		// Unlike arrays and dictionaries, a call takes no trailing comma: foo(1,) is refused here,
		// before the comma is passed.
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

// Priorities from -1 to 15 map to buckets 0 to 16 by adding one. PRIORITY_NONE and
// PRIORITY_INVALID lie far outside that range and must be filtered out before a priority is used
// as an index. LINK_REMOVED differs from -1, which marks the end of the linked list.
enum {
	PRIORITY_LEVELS = 17, // -1 to 15
	PRIORITY_ASSIGN = 15,
	PRIORITY_NONE = -100, // OP_TERNARY_ELSE: never chosen
	PRIORITY_INVALID = -200,
	LINK_REMOVED = -2,
};

// A lower number binds tighter, so a + b * c takes the '*' at 2 before the '+' at 3. Number 9 is
// unused and only leaves an empty bucket. A priority above 15 would need PRIORITY_LEVELS raised
// with it, because the ordering sizes its arrays by it.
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
		// Since comparisons at 8 come before this, not a == b negates the whole comparison. The
		// sign operators at 1 bind before all arithmetic, so -a * b negates a alone.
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
		// Calls, indexing and yield are built as finished operands and should not reach the list
		// as operators. _order_expression reports this value as a parser bug.
		default: return PRIORITY_INVALID;
	}
}

bool is_prefix_operator(KXParser::OperatorNode::Operator p_op) {
	typedef KXParser::OperatorNode O;
	return p_op == O::OP_NEG || p_op == O::OP_POS || p_op == O::OP_NOT || p_op == O::OP_BIT_INVERT;
}

} // namespace

// Doubles the storage, starting at 64 entries. A resize may move the buffer, so expression_data
// must be refreshed here, and no pointer or reference to an entry may be kept across a push.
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

// All nested expressions share one entry stack and one nesting counter. Whatever way the scan
// ends, both are set back here, so the enclosing expression finds its own entries on top again.
// Dropping the entries loses nothing, since the finished tree is made of nodes.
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
		// Assignments leave the switch with break to reach the line that sets r_assign, while the
		// other operators return directly. A new assignment operator has to follow the same
		// pattern, or the checks in the scan would not see it.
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

// Alternates between one operand, with its prefix operators and postfix forms, and one binary
// operator, pushing both as flat entries. -a * (b + c) gives the entries '-', a, '*' and the
// finished tree for b + c. The token that ends the expression is left for the caller to check.
KXParser::Node *KXParser::_parse_expression_cycles(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant) {
	const int expression_line = _token_line();
	const int base = expression_top;
	// The depth is put back to this value before each operand, so a long chain like a + b + c does
	// not add up. Only the prefix operators, brackets and postfix forms of a single operand count
	// together against the limit.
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
					// Lowered before the result is checked, so the count stays balanced on failure
					// too.
					parenthesis_depth--;
					if (!subexpr)
						return nullptr;
					if (_token() != KXTokenizer::TK_PARENTHESIS_CLOSE) {
						_set_error("Expected ')' in expression");
						return nullptr;
					}
					_advance();
					// The whole group becomes a single operand, which is how parentheses override
					// priority: the ordering sees one entry and cannot regroup what is inside.
					expr = subexpr;
					continue;
				}
				case KXTokenizer::TK_CURSOR:
					// Outside completion the break leaves only the switch, and the token then
					// falls through to the misplaced token error below. In completion mode it is
					// skipped and the search for an operand goes on.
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
					// Only p_static refuses self; p_parsing_constant merely picks the wording. A
					// caller that parses a constant's value must therefore pass p_static as well
					// to have it refused.
					if (p_static) {
						_set_error(p_parsing_constant ? "'self' not allowed in a constant expression" : "'self' not allowed in a static function");
						return nullptr;
					}
					expr = alloc_node<SelfNode>();
					_advance();
					continue;
				default:
					break;
			}

			// The order of these tests matters. A name followed by '(' has to be taken as a call
			// before the plain identifier branch sees it, and a built-in type is valid only when a
			// period or a '(' follows.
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
				// After a sign or '~' a 'not' is refused at once, so - not a is an error while not
				// -a and not not a are accepted.
				if (op != OperatorNode::OP_NOT && _token() == KXTokenizer::TK_OP_NOT) {
					_set_error("Misplaced 'not'.");
					return nullptr;
				}
				// The operator goes in as an entry without an operand, and the loop continues
				// until one is found. Each such operator has entered the nesting first, so a long
				// run of them is limited.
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

		// Each postfix form wraps the operand built so far, so a.b[0].c() nests from left to right
		// with the last call outermost. Every form enters the nesting, because the tree grows one
		// level deeper each time.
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

		// Inside parentheses the line may break before an operator, so the newlines have to go
		// before the next token is tested as one.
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
			// At most one assignment is allowed per expression, so a = b = c is refused at the
			// second '='. A parenthesised part received its own copy of the flag and is not
			// affected by this change.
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
	// This first pass only reads the list. Returning false therefore leaves nothing to undo, and
	// _order_expression can start its general method on the same entries. A return of true with a
	// null r_root means that an error was set instead.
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

	// The buffers are members that grow and are then reused, with order_links serving as the
	// operator stack. This works because inner expressions are ordered during the scan, before the
	// ordering of the outer one begins.
	if (order_links.size() < p_count)
		order_links.resize(p_count);
	if (order_operands.size() < p_count)
		order_operands.resize(p_count);
	int *ops = order_links.ptr();
	Node **operands = order_operands.ptr();
	int op_top = 0;
	int operand_top = 0;
	// Takes the top operator and puts its node where its operand, or its left operand, stood. The
	// flag looks only at direct operands: 1 + 2 + x raises it at the first sum, while x + 1 + 2
	// groups as (x + 1) + 2 and causes no walk.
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
			node->arguments.set_operands(left, right);
			fold_pending |= binary_folds(left, right, e.priority == PRIORITY_ASSIGN);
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
			// Refuses a prefix operator that binds looser than the binary operator before it. a ==
			// not b fails because 11 is above 8, while a and not b passes with 11 below 12, and a
			// * -b passes with 1 below 2.
			if (i > 0 && before.is_op && !is_prefix_operator(before.op) && e.priority > before.priority) {
				_set_error("Unexpected two consecutive operators.");
				r_root = nullptr;
				return true;
			}
			// A prefix operator has no left operand, so it is stacked without reducing anything
			// before it.
			ops[op_top++] = i;
			continue;
		}
		// Equal priority also reduces, which makes operators group to the left: 2 - 3 - 4 becomes
		// (2 - 3) - 4. In 1 + 2 * 3 the waiting '+' at 3 is not reduced by the '*' at 2, so the
		// product is built first.
		while (op_top > 0 && p_list[ops[op_top - 1]].priority <= e.priority)
			reduce();
		ops[op_top++] = i;
	}
	while (op_top > 0)
		reduce();
	r_root = operands[0];
	return true;
}

// Turns the entries above p_base into one tree. A lone operand is returned as it is, and a list
// without a conditional normally takes the single pass above. Conditionals, and malformed lists
// that need a report, go on to the general method. Nothing is pushed meanwhile, so the pointer
// into the entries stays valid.
KXParser::Node *KXParser::_order_expression(int p_base, int p_line) {
	const int count = expression_top - p_base;
	Expression *list = expression_data + p_base;
	if (count == 1 && !list[0].is_op)
		return list[0].node;
	Node *simple_root = nullptr;
	if (_order_without_conditional(list, count, p_line, simple_root))
		return simple_root;

	// One buffer holds both directions of the linked list, next in its first half and prev in its
	// second. Links let entries drop out without moving the others, so an index keeps its source
	// position.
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
	// Counts were stored two slots up, so after this sum the bucket for priority p starts at
	// bucket_start[p + 1] and ends at bucket_start[p + 2]. In x + y * z if c else d the '*' lands
	// at queue position 0, the '+' at 1 and the 'if' at 2; the 'else' is not queued.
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
	// The heads served as write positions while the queue was filled and are set back here to
	// become read positions.
	for (int b = 0; b < PRIORITY_LEVELS; b++)
		head[b] = bucket_start[b];

	// The leftmost 'else' and the operators below assignment priority before it.
	int first_else = -1;
	// Assignments are not counted, because they come after conditionals and cannot supply the 'if'
	// an 'else' needs. In a = b else c the count is therefore zero and the 'else' is refused. A
	// later call resumes past the retired 'else' and adds to the count, so entries are not scanned
	// again.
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
	// Retires an operator before its links are changed. An entry that has already become an
	// operand is not retired a second time, because its is_op was cleared. The slot itself stays
	// in the list, marked so that queue readers can skip it.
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
		// No operator that could still become a conditional is left before the leftmost 'else', so
		// it can never be matched. a else b stops here on the first round.
		if (first_else >= 0 && left_count == 0) {
			_set_error("Unexpected operator");
			return nullptr;
		}

		int next_op = -1;
		while (bucket < PRIORITY_LEVELS) {
			while (head[bucket] < bucket_start[bucket + 1]) {
				int i = queue[head[bucket]++];
				// Queue entries can be stale: a prefix operator may already have been folded as
				// part of a run and turned into an operand, so its turn is passed over.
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
			ERR_FAIL_COND_SQUEEZED_V(next_op == -1, NULL);
		}

		const OperatorNode::Operator op = list[next_op].op;
		if (is_prefix_operator(op)) {
			// The scan puts only other prefix operators between this one and its operand, so the
			// whole run folds at once. In ~-a the '~' is chosen first at priority 0; '-' then
			// takes a, '~' takes that result, and the queued '-' is later skipped.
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
				// Must come before is_op is cleared, while the entry still counts as an operator.
				// The entry itself stays in the list as the operand that the next operator to the
				// left will take.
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
			// Everything that binds tighter has been folded by now, so the entry after the
			// condition must be the 'else'. In a if b there is none, and in a if b if c else d
			// another 'if' stands there; both are errors.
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
			// The condition comes first in the node although it stands in the middle in the
			// source. Conditionals are taken from the left, so a if b else c if d else e groups as
			// (a if b else c) if d else e.
			node->arguments.set_operands(list[condition].node, list[value_if_true].node, list[value_if_false].node);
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
			node->arguments.set_operands(list[left].node, list[right].node);
			fold_pending |= binary_folds(list[left].node, list[right].node, list[next_op].priority == PRIORITY_ASSIGN);
			// The result replaces the left operand and the other two entries leave the list, so
			// the neighbouring operators find it through their links.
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

/* A node's child p_index, or null past its last child (no child is null). */
KXParser::Node *child_at(const KXParser::Node *p_node, int p_index) {
	typedef KXParser K;
	switch (p_node->type) {
		case K::Node::TYPE_OPERATOR: {
			const K::Operands &args = static_cast<const K::OperatorNode *>(p_node)->arguments;
			return p_index < args.size() ? args[p_index] : nullptr;
		}
		case K::Node::TYPE_ARRAY: {
			const Vector<K::Node *> &elements = static_cast<const K::ArrayNode *>(p_node)->elements;
			return p_index < elements.size() ? elements[p_index] : nullptr;
		}
		case K::Node::TYPE_DICTIONARY: {
			const Vector<K::DictionaryNode::Pair> &pairs = static_cast<const K::DictionaryNode *>(p_node)->elements;
			if (p_index >= pairs.size() * 2)
				return nullptr;
			// Keys and values are numbered alternately: child 4 is the key of pair 2 and child 5
			// its value. set_child uses the same numbering, and the two must change together.
			const K::DictionaryNode::Pair &pair = pairs[p_index >> 1];
			return (p_index & 1) ? pair.value : pair.key;
		}
		default:
			return nullptr;
	}
}

/* Stores p_child as p_node's child p_index, which exists. */
void set_child(KXParser::Node *p_node, int p_index, KXParser::Node *p_child) {
	typedef KXParser K;
	switch (p_node->type) {
		case K::Node::TYPE_OPERATOR:
			static_cast<K::OperatorNode *>(p_node)->arguments.set(p_index, p_child);
			break;
		case K::Node::TYPE_ARRAY:
			static_cast<K::ArrayNode *>(p_node)->elements.ptr()[p_index] = p_child;
			break;
		case K::Node::TYPE_DICTIONARY: {
			K::DictionaryNode::Pair &pair = static_cast<K::DictionaryNode *>(p_node)->elements.ptr()[p_index >> 1];
			((p_index & 1) ? pair.value : pair.key) = p_child;
		} break;
		default:
			break;
	}
}

// Must agree with the cases in child_at and set_child. Other nodes are leaves, which the walk
// leaves as they are without a stack frame.
_FORCE_INLINE_ bool has_children(const KXParser::Node *p_node) {
	return p_node->type == KXParser::Node::TYPE_OPERATOR || p_node->type == KXParser::Node::TYPE_ARRAY || p_node->type == KXParser::Node::TYPE_DICTIONARY;
}

_FORCE_INLINE_ bool is_constant(const KXParser::Node *p_node) {
	return p_node->type == KXParser::Node::TYPE_CONSTANT;
}

// The cast is not checked, so is_constant must hold for the node. The result refers into the node
// rather than to a copy.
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

// Folding runs after the scan has moved on, so the error is placed at the node's line instead of
// the current token.
void KXParser::_set_fold_error(const String &p_error, Node *p_node) {
	_set_error(p_error, p_node->line);
}

// Evaluates a call at parse time when it constructs a built-in type or calls a deterministic
// built-in function and its arguments are all constant. Other calls come back unchanged, as do
// failed ones, for which the error is set first.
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
	// Up to eight arguments use the array on the stack; only a longer list needs an allocation.
	if (argc > INLINE_ARGS) {
		more_ptrs.resize(argc);
		ptrs = more_ptrs.ptr();
	}
	// The pointers lead straight into the argument nodes, offset by one to skip the callee, so
	// argument 0 of the call is args[1].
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
			// The reported argument index counts from zero, so one is added for the message.
			_set_fold_error("Invalid argument (#" + itos(ce.argument + 1) + ") for " + where + ".", p_op);
			break;
		default:
			_set_fold_error("Invalid arguments for " + where + ".", p_op);
			break;
	}
	return p_op;
}

// Expects its operands to have been reduced already. It returns a new constant when the operator
// could be evaluated, and the same node otherwise. A failed evaluation also returns the node, so
// callers must look at error_set and not at the result.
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
			// The base must be a constant node. In [1, 2][0] it is one only when p_to_const let
			// the walk turn the array into a constant; otherwise the index is left for run time.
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
			// Checked after the left side has been reduced, so 1 + 2 = x is caught as well: the
			// sum has become the constant 3 by now.
			if (args.size() > 0 && is_constant(args[0]))
				_set_fold_error("Can't assign to constant", p_op);
			else if (args.size() > 0 && args[0]->type == Node::TYPE_SELF)
				_set_fold_error("Can't assign to 'self'", p_op);
			return p_op;
		default:
			break;
	}

	Variant::Operator vop;
	if (!variant_operator(p_op->op, vop))
		return p_op; // the conditional, the member initial value: never folded
	// Every operand has to be constant, so true or x stays an operator even though its left side
	// alone would settle it.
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

// Each frame holds a node and the number of its next child. For Vector2(3, 4).x the index is
// pushed, then the call; the call folds to a vector constant, which is stored back as the index's
// first child, and the index then folds to 3.
KXParser::Node *KXParser::_reduce_expression(Node *p_node, bool p_to_const) {
	if (!has_children(p_node))
		return p_node;

	// The stack is a member reused between walks, and each walk starts at position 0. Nothing
	// called from the loop may therefore start another walk, or it would overwrite these frames.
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
		Node *child = child_at(frame.node, frame.child);
		if (child) {
			// Advanced before the push, because growing the stack may move the frames and leave
			// this reference dangling. It also means that a finished child belongs in slot child -
			// 1 of its parent.
			frame.child++;
			if (has_children(child))
				push(child);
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
				// Without p_to_const the array stays an ArrayNode, though its elements may already
				// have been replaced by their folded forms. The dictionary case below works the
				// same way.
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
				// Pairs are stored in source order, so a repeated key keeps its last value: {a =
				// 1, a = 2} folds to a dictionary where "a" is 2.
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

		// The finished node leaves the stack first, which makes its parent the top frame that
		// receives the result. The root has no parent, and its result is what the function
		// returns.
		top--;
		if (top > 0) {
			ReduceFrame &parent = stack.ptr()[top - 1];
			set_child(parent.node, parent.child - 1, reduced);
		}
	}
	return reduced;
}

// Parses one expression and walks the tree only if something in it raised fold_pending, so an
// expression without foldable parts costs no second pass. Null means an error, or a parse that
// stopped at a completion point.
KXParser::Node *KXParser::_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const, bool p_allow_assign) {
	// An expression inside this one (a preload's path) is folded by itself.
	const bool outer_fold_pending = fold_pending;
	fold_pending = false;
	Node *expr = _parse_expression(p_parent, p_static, p_allow_assign, p_reduce_const);
	const bool fold = fold_pending;
	// Restored before the early return, so the enclosing expression gets its own flag back even
	// when this one failed.
	fold_pending = outer_fold_pending;
	if (!expr || error_set)
		return nullptr;
	if (fold)
		expr = _reduce_expression(expr, p_reduce_const);
	// A fold that fails still returns a node, so only error_set shows the failure.
	if (!expr || error_set)
		return nullptr;
	return expr;
}

/* Entries. */

Error KXParser::parse_expressions(const String &p_code, const ExpressionContext &p_context, Vector<Node *> &r_roots, KXTokenizer::Token *r_end) {
	// Comes first, so that nothing from an earlier parse is left when the context's settings are
	// copied in.
	clear();
	r_roots.clear();
	validating = p_context.validating;
	for_completion = p_context.for_completion;
	base_path = p_context.base_path;
	self_path = p_context.self_path;

	KXTokenizerText *text = memnew(KXTokenizerText);
	text->set_code(p_code);
	_set_tokenizer(text);

	// The expressions are parsed as if inside a class. Its constants come from the context and sit
	// where _parse_identifier searches, so a constant's value can refer to them by name.
	ClassNode *main_class = alloc_node<ClassNode>();
	main_class->initializer = alloc_node<BlockNode>();
	main_class->ready_initializer = alloc_node<BlockNode>();
	for (int i = 0; i < p_context.class_constants.size(); i++) {
		ClassNode::Constant constant;
		constant.identifier = p_context.class_constants[i].name;
		ConstantNode *value = alloc_node<ConstantNode>();
		value->value = p_context.class_constants[i].value;
		constant.expression = value;
		main_class->constant_expressions.push_back(constant);
	}
	current_class = main_class;

	// Reads expressions separated by newlines, passing over blank lines. Any other token after an
	// expression ends the loop without an error of its own, and r_end lets the caller see which
	// token it was. After an error, the roots parsed before it remain in r_roots.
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
	// The end token and the tokenizer's own error have to be taken while the tokenizer is still
	// attached. It is created by this function, so it is detached from the parser before it is
	// deleted, and the parser keeps no dangling pointer.
	if (r_end)
		*r_end = _token();
	_take_tokenizer_error();

	_set_tokenizer(nullptr);
	memdelete(text);
	return error_set ? ERR_PARSE_ERROR : OK;
}
