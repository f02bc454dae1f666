/* The parser's class level: extends, inner classes, signals, constants,
 * enumerations, functions with their remote keywords, member variables and
 * their export hints. */
#include "modules/kxscript/kx_parser.h"

#include <cstdlib>
#include <cstring>

#include "core/io/resource_loader.h"
#include "core/math/math_defs.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "modules/kxscript/kx_script.h"

/* Class level. */

KXParser::ClassNode *KXParser::_make_class(ClassNode *p_outer) {
	// Both initializer blocks exist from the start, so _parse_member() can append to either
	// without a check.
	ClassNode *cls = alloc_node<ClassNode>();
	cls->initializer = alloc_node<BlockNode>();
	cls->ready_initializer = alloc_node<BlockNode>();
	cls->outer_class = p_outer;
	return cls;
}

// Accepts a path, a path followed by class names, or class names alone. For example, extends
// "base.kx".Inner.Deep sets extends_path to "base.kx" and extends_class to Inner, Deep. It does
// not check the end of the statement, because an inner class header goes on with a colon.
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

	// Object arrives from the tokenizer as a built-in type and not as an identifier, so the name
	// loop below would not accept it.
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
	// A complete name list returns from inside the loop. Leaving the loop means that no identifier
	// stood where one was required, either right after the keyword or after a period.
	while (_token() == KXTokenizer::TK_IDENTIFIER) {
		p_class->extends_class.push_back(tokenizer->get_token_identifier());
		_advance();
		if (_token() != KXTokenizer::TK_PERIOD)
			return;
		_advance();
	}
	_set_error("Invalid 'extends' syntax, expected string constant (path) and/or identifier (parent class).");
}

// The name is peeked at offset 1 so that one advance can skip both the keyword and the name. An
// extends in the header is parsed into the new class; without one, the body may still begin with
// its own.
bool KXParser::_parse_inner_class(ClassNode *p_class) {
	if (tokenizer->get_token(1) != KXTokenizer::TK_IDENTIFIER) {
		_set_error("'class' syntax: 'class <Name>:' or 'class <Name> extends <BaseClass>:'");
		return false;
	}
	StringName name = tokenizer->get_token_identifier(1);
	_advance(2);
	ClassNode *inner = _make_class(p_class);
	inner->name = name;
	// The class is attached to its outer class before its body is read, so a body that fails
	// leaves it in the list.
	p_class->inner_classes.push_back(inner);
	if (_token() == KXTokenizer::TK_KW_EXTENDS) {
		_parse_extends(inner);
		if (error_set)
			return false;
	}
	// Null because a class body has no statement list that could take nodes for blank lines.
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
	// True even if the body failed: _parse_class() tests error_set, and also whether its own level
	// was closed, before it reads anything more.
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
		// Newlines may stand around each argument. Since the closing parenthesis is tested at the
		// top of the loop, both "()" and a comma before the parenthesis are accepted, and "signal
		// hit" gives the same empty argument list as "signal hit()".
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

// Must be called while the name is the current token, because the line it stores is the current
// one. The class is part of the key, so an inner class may reuse a name of its outer class. The
// caller picks the map, which decides what the name may clash with.
bool KXParser::_declare_constant(HashMap<FunctionKey, int, FunctionKeyHasher> &r_lines, ClassNode *p_class, const StringName &p_name) {
	const FunctionKey key{ p_class, p_name };
	if (const int *known = r_lines.getptr(key)) {
		_set_error("Constant '" + String(p_name) + "' already exists in this class (at line: " + itos(*known) + ").");
		return false;
	}
	r_lines.set(key, _token_line());
	return true;
}

// The name is registered before its value is parsed, so a duplicate is reported at the name. The
// value must have been reduced to a ConstantNode; an expression that keeps another node type is
// refused.
bool KXParser::_parse_constant(ClassNode *p_class) {
	_advance();
	if (_token() != KXTokenizer::TK_IDENTIFIER) {
		_set_error("Expected name (identifier) for constant.");
		return false;
	}
	ClassNode::Constant constant;
	constant.identifier = tokenizer->get_token_identifier();
	if (!_declare_constant(constant_lines, p_class, constant.identifier))
		return false;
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

// Each entry becomes a constant of the class. A named enumeration adds one more constant that
// holds a Dictionary: enum Weapon { NONE, SWORD } gives NONE = 0, SWORD = 1 and Weapon = { NONE:
// 0, SWORD: 1 }.
bool KXParser::_parse_enum(ClassNode *p_class) {
	_advance();
	StringName enum_name;
	if (_token() == KXTokenizer::TK_IDENTIFIER) {
		enum_name = tokenizer->get_token_identifier();
		// The enumeration's own name goes into the class-wide map, so it cannot repeat a constant
		// or another enumeration's name.
		if (!_declare_constant(constant_lines, p_class, enum_name))
			return false;
		_advance();
	}
	if (_token() != KXTokenizer::TK_CURLY_BRACKET_OPEN) {
		_set_error("Expected '{' in enum declaration");
		return false;
	}
	_advance();
	// Starts one below zero because an entry without a value increments before it is used.
	int64_t running = -1;
	Dictionary entries;
	// A named enumeration's values are read through its name (Weapon.NONE,
	// Armor.NONE): they differ among themselves, and may share a name with
	// another enumeration's value or a constant (the bare name in a function
	// is then the later one's, as it always was).
	HashMap<FunctionKey, int, FunctionKeyHasher> entry_lines;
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
		if (!_declare_constant(enum_name == StringName() ? constant_lines : entry_lines, p_class, constant.identifier))
			return false;
		_advance();
		if (_token() == KXTokenizer::TK_OP_ASSIGN) {
			_advance();
			Node *value = _parse_and_reduce_expression(p_class, true, true, false);
			if (!value) {
				if (!_recover_from_completion())
					return false;
				// Ends the list at the cursor's line. The entry being typed is dropped, and those
				// read before it are kept.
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
			// An explicit value also moves the counter, so { A, B = 5, C } gives 0, 5 and 6.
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
	// Added after its entries, once the Dictionary is complete. The enumeration flag is what tells
	// this constant from an ordinary one that holds a Dictionary.
	if (enum_name != StringName()) {
		ClassNode::Constant named;
		named.identifier = enum_name;
		ConstantNode *value = alloc_node<ConstantNode>();
		value->value = entries;
		named.expression = value;
		named.enumeration = true;
		p_class->constant_expressions.push_back(named);
	}
	if (!_end_statement()) {
		_set_error("Expected end of statement (enum)");
		return false;
	}
	return true;
}

// Only notes the mode and leaves 'var' or 'func' as the current token for the next round of
// _parse_class(). The mode waits in rpc_mode until _parse_member() or _parse_function() takes it
// and sets it back to disabled.
bool KXParser::_parse_remote_keyword(ScriptInstance::RPCMode p_mode) {
	_advance();
	// A typed export is pending, and only a variable can take it.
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

// Called with 'func' as the current token. It parses the header, creates the FunctionNode once the
// body's indentation is accepted, then parses the body. The result stays true when the body fails;
// the class loop stops on error_set.
bool KXParser::_parse_function(ClassNode *p_class) {
	// The newline that closed the previous function's body is still pending here. Without this
	// reset the new body would begin with a node for that line.
	pending_newline = -1;
	// Has to be read before the advance: _parse_class() has moved past 'static', which is now the
	// token just behind 'func'.
	const bool is_static = tokenizer->get_token(-1) == KXTokenizer::TK_KW_STATIC;
	_advance();

	StringName name;
	_get_completable_identifier(COMPLETION_FUNCTION_DECLARATION, name);
	if (name == StringName()) {
		_set_error("Expected identifier after 'func' (syntax: 'func <identifier>([arguments]):' ).");
		return false;
	}
	{
		// Static and ordinary functions share this map, so they cannot have the same name within a
		// class.
		const int *known = function_lines.getptr(FunctionKey{ p_class, name });
		if (known) {
			_set_error("Function '" + String(name) + "' already exists in this class (at line: " + itos(*known) + ").");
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
		// Once one argument has a default, each later one needs its own. That keeps default_values
		// matched to the last arguments: (a, b = 1, c = 2) stores three arguments and two
		// defaults, for b and c.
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
				// The default is kept as an assignment to the argument and not as the bare value.
				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = argument;
				OperatorNode *assign = alloc_node<OperatorNode>();
				assign->op = OperatorNode::OP_ASSIGN;
				assign->arguments.set_operands(id, value);
				default_values.push_back(assign);
			}
			while (_token() == KXTokenizer::TK_NEWLINE)
				_advance();
			if (_token() == KXTokenizer::TK_COMMA) {
				_advance();
				// The loop asks for another identifier after a comma, so unlike in a signal a
				// trailing comma is an error here.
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

	// A constructor in a class that uses extends begins with a call of the parent's _init, whether
	// or not it is written out. Arguments for it follow a period: in func _init(a).(a + 1): the
	// call's arguments are the identifier _init and then a + 1.
	if (name == "_init") {
		OperatorNode *parent_call = nullptr;
		if (p_class->extends_used) {
			parent_call = alloc_node<OperatorNode>();
			parent_call->op = OperatorNode::OP_PARENT_CALL;
			IdentifierNode *id = alloc_node<IdentifierNode>();
			id->name = "_init";
			parent_call->arguments.push_back(id);
			// Appended while the body is still empty, so the call comes before the statements of
			// the constructor. Its arguments are added to the same node afterwards.
			_append(body->statements, parent_call);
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
				// The opening parenthesis was consumed here and not by the expression parser, so
				// the depth is raised by hand while the arguments are read.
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

	// The body is passed along so that blank lines before its first statement are recorded in it.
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
	// The mode has been handed to this function; left set, it would carry over to the next
	// declaration.
	rpc_mode = ScriptInstance::RPC_MODE_DISABLED;
	if (is_static)
		p_class->static_functions.push_back(function);
	else
		p_class->functions.push_back(function);
	// Registered only after the whole header was accepted, but before the body is parsed.
	function_lines.set(FunctionKey{ p_class, name }, fn_line);

	current_function = function;
	current_block = body;
	// Calls _parse_block() directly, since the level was already entered above and there is no
	// outer block to restore. current_block therefore returns to null, while current_function
	// keeps pointing at this function.
	_parse_block(body, is_static);
	current_block = nullptr;
	return true;
}

// A type of NIL means that no typed export is pending. The usage has to be reset along with it,
// because the hint code only adds flags to it.
void KXParser::_reset_export() {
	current_export.type = Variant::NIL;
	current_export.name = String();
	current_export.hint = PROPERTY_HINT_NONE;
	current_export.hint_string = String();
	current_export.usage = PROPERTY_USAGE_DEFAULT;
}

// Builds "min,max" or "min,max,step" in hint_string. The closing parenthesis is left for
// _parse_export(), which also catches anything that follows the step.
bool KXParser::_parse_range_hint() {
	// A number: an optional minus and an INT or REAL constant.
	auto read_number = [this](String &r_text) -> bool {
		bool negative = false;
		// The tokenizer delivers a minus as an operator, so a negative bound is two tokens.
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
		// A single number is the upper bound and the lower one becomes 0: export(int, 10) gives
		// "0,10".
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

// Words such as FLAGS or EASE are plain identifiers to the tokenizer and mean something only
// inside an export hint. The kind of token is tested first, so the identifier is read only from an
// identifier token.
static bool token_is_name(KXTokenizer *p_tokenizer, const char *p_name, int p_offset = 0) {
	return p_tokenizer->get_token(p_offset) == KXTokenizer::TK_IDENTIFIER && p_tokenizer->get_token_identifier(p_offset) == StringName(p_name);
}

// Reads what stands between the parentheses of an export into current_export. On success the
// current token should be the closing parenthesis, which _parse_export() verifies; that lets
// several branches return without looking at it.
bool KXParser::_parse_export_hint(ClassNode *p_class) {
	KXTokenizer::Token token = _token();
	if (token == KXTokenizer::TK_IDENTIFIER) {
		StringName type = tokenizer->get_token_identifier();
		// A class name can be exported only if it is registered and is a Resource type; the name
		// itself becomes the hint string.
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
	// NIL already stands for "no export" in current_export, so it cannot serve as an exported
	// type.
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
		// A string must follow each comma, so a trailing comma is refused. The strings "Red",
		// "Green" end up as Red,Green.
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
			// FLAGS alone selects all flags, while FLAGS followed by strings names them. The word
			// is recognised for INT only; after REAL it falls through to the range parser, which
			// rejects it.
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
			// EXP may stand alone, which leaves the hint string empty, or be followed by the same
			// numbers as a plain range.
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
				// The flag is set when the class loop meets 'tool', so the keyword has to come
				// before the export. An inner class is judged by its own flag.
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
			// Four forms are accepted: FILE, FILE with a filter string, FILE with GLOBAL, and FILE
			// with GLOBAL and a filter string.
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
					// Both the GLOBAL form and the plain form get here with the filter string as
					// the current token.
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
			// An unknown word is not consumed, so the check for the closing parenthesis in
			// _parse_export() reports it.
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

// Without parentheses current_export keeps the type NIL, and _parse_member() infers the type from
// the value. The keyword that follows is checked but not consumed, so _parse_class() dispatches on
// it next.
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

// Called with 'var' as the current token. What came before it reaches this function in two ways:
// typed exports and remote modes through current_export and rpc_mode, a bare 'export' and
// 'onready' by looking one token back.
bool KXParser::_parse_member(ClassNode *p_class) {
	const KXTokenizer::Token before = tokenizer->get_token(-1);
	// In "export var" the token behind is the keyword itself; in "export(int) var" it is the
	// closing parenthesis, so a typed export does not count as typeless.
	const bool typeless_export = before == KXTokenizer::TK_KW_EXPORT;
	const bool onready = before == KXTokenizer::TK_KW_ONREADY;

	ClassNode::Member member;
	if (current_export.type != Variant::NIL) {
		member.export_info = current_export;
		// The pending export is used up here, so the next member does not inherit it.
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
		// Refuses a plain member whose value is directly a call of get_node on self. The call's
		// arguments hold the object first and the method name second, hence the test for at least
		// two. With 'onready' the same call is allowed.
		if (!onready && value->type == Node::TYPE_OPERATOR) {
			OperatorNode *op = static_cast<OperatorNode *>(value);
			if (op->op == OperatorNode::OP_CALL && op->arguments.size() >= 2 && op->arguments[0]->type == Node::TYPE_SELF && op->arguments[1]->type == Node::TYPE_IDENTIFIER && static_cast<IdentifierNode *>(op->arguments[1])->name == "get_node") {
				_set_error("Use 'onready var " + String(member.identifier) + " = get_node(..)' instead");
				return false;
			}
		}
		member.expression = value;
		// The value supplies the type, so it must be constant and not null: export var speed = 4.5
		// becomes a REAL export. An object must be a Resource, and its class name becomes the
		// hint.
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
		assign->arguments.set_operands(id, value);
		// Initial values turn into assignments in one of two blocks, in source order within each.
		// 'onready' members go to ready_initializer and the others to initializer.
		_append((onready ? p_class->ready_initializer : p_class->initializer)->statements, assign);
	} else if (typeless_export) {
		_set_error("Type-less export needs a constant expression assigned to infer type.");
		return false;
	}

	// Either name may be left out, but not both: "setget a", "setget a, b" and "setget , b" are
	// valid.
	if (_token() == KXTokenizer::TK_KW_SETGET) {
		_advance();
		if (_token() != KXTokenizer::TK_COMMA) {
			if (_token() != KXTokenizer::TK_IDENTIFIER) {
				_set_error("Expected identifier for setter function after 'setget'.");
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

// Reads one declaration or one prefix keyword per round until the level found on entry is closed.
// Prefixes such as export, onready or remote leave the following keyword current, so a single
// member can take several rounds.
void KXParser::_parse_class(ClassNode *p_class) {
	const int level = _innermost_indent();
	while (true) {
		KXTokenizer::Token token = _token();
		if (error_set)
			return;
		// An inner class or a function body may have closed this level together with its own.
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
			// A string standing alone at class level is skipped and leaves nothing in the class;
			// other constants are errors.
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
			// Leaves no state behind: _parse_member() recognises 'onready' as the token before
			// 'var', so 'var' has to follow it directly.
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
			// 'func' must be current when _parse_function() starts, with 'static' right behind it,
			// since that is how the function detects it.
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
		// False means an error was met or a construct could not be completed; a true result still
		// passes the error and level tests at the top of the loop.
		if (!go_on)
			return;
	}
}
