/* The expression node's tokenizer, parser and evaluator. The parser reads
 * operands recursively only inside brackets, whose nesting is counted against
 * MAX_NESTING_DEPTH and the stack-room check; operator chains are reduced by
 * one precedence pass over the flat list, with the grouping and the first
 * error of a lowest-priority-first reduction. */
#include "modules/visual_script/visual_script_expression.h"

#include "core/object_type_db.h"
#include "core/os/stack_room.h"
#include "core/typedefs.h"
#include "modules/visual_script/visual_script_flow_control.h"

// Turns the text of an expression node into a shared tree and evaluates that tree for running
// scripts. Property changes mark the node for compiling; instance() compiles when needed and gives
// the node instance a reference to the resulting Program. The Compiler reads tokens with one token
// of pushback, builds operands and operator lists, and links each new node into the Program, which
// frees them all at its end. A step then walks the tree through _execute, which answers true on
// failure. A compile error is kept in the Program and reported only when the instance steps.
const char *VisualScriptExpression::token_name[VisualScriptExpression::TK_MAX] = {
	"CURLY BRACKET OPEN",
	"CURLY BRACKET CLOSE",
	"BRACKET OPEN",
	"BRACKET CLOSE",
	"PARENTHESIS OPEN",
	"PARENTHESIS CLOSE",
	"IDENTIFIER",
	"BUILTIN FUNC",
	"SELF",
	"CONSTANT",
	"BASIC TYPE",
	"COLON",
	"COMMA",
	"PERIOD",
	"OP IN",
	"OP EQUAL",
	"OP NOT EQUAL",
	"OP LESS",
	"OP LESS EQUAL",
	"OP GREATER",
	"OP GREATER EQUAL",
	"OP AND",
	"OP OR",
	"OP NOT",
	"OP ADD",
	"OP SUB",
	"OP MUL",
	"OP DIV",
	"OP MOD",
	"OP SHIFT LEFT",
	"OP SHIFT RIGHT",
	"OP BIT AND",
	"OP BIT OR",
	"OP BIT XOR",
	"OP BIT INVERT",
	"EOF",
	"ERROR",
};

/* Programs. */

void VisualScriptExpression::Program::unreference(Program *p_program) {
	// unref() answers true when the last reference goes, so whichever holder drops it deletes the
	// program. Null is accepted because a ProgramRef may have held nothing before.
	if (p_program && p_program->refcount.unref())
		memdelete(p_program);
}

VisualScriptExpression::Program::~Program() {
	// Nodes are freed through the list alloc_node builds, not by walking the tree, so nodes of a
	// failed parse that no parent points to go too. The next pointer is read before the delete
	// ends the node that holds it.
	while (node_list) {
		ENode *next = node_list->next;
		memdelete(node_list);
		node_list = next;
	}
}

// Takes over the caller's reference without counting another, as suits a Program fresh from
// compile(). The old program is released only after the member points to the new one.
void VisualScriptExpression::ProgramRef::adopt(Program *p_program) {
	Program *old = program;
	program = p_program;
	Program::unreference(old);
}

VisualScriptExpression::ProgramRef &VisualScriptExpression::ProgramRef::operator=(const ProgramRef &p_other) {
	// The new program is referenced before adopt() releases the old. In a self-assignment both are
	// the same, and the other order could drop the count to zero and delete the program being
	// assigned.
	if (p_other.program)
		p_other.program->reference();
	adopt(p_other.program);
	return *this;
}

/* The compiler. */

namespace {

typedef VisualScriptExpression VSE;

/* Unary operators are marked by their operator; ~ is one too, whatever its
 * position. */
bool is_unary(Variant::Operator p_op) {
	return p_op == Variant::OP_NEGATE || p_op == Variant::OP_NOT || p_op == Variant::OP_BIT_NEGATE;
}

// Smaller numbers bind tighter: in 1 + 2 * 3 the 2 of * goes before the 3 of +. reduce() depends
// on "not" (11) lying above the comparisons and "in", and below "and" (12) and "or" (13). Only the
// order counts, so the unused 9 has no effect.
int operator_priority(Variant::Operator p_op) {
	switch (p_op) {
		case Variant::OP_BIT_NEGATE: return 0;
		case Variant::OP_NEGATE: return 1;
		case Variant::OP_MULTIPLY:
		case Variant::OP_DIVIDE:
		case Variant::OP_MODULO: return 2;
		case Variant::OP_ADD:
		case Variant::OP_SUBTRACT: return 3;
		case Variant::OP_SHIFT_LEFT:
		case Variant::OP_SHIFT_RIGHT: return 4;
		case Variant::OP_BIT_AND: return 5;
		case Variant::OP_BIT_XOR: return 6;
		case Variant::OP_BIT_OR: return 7;
		case Variant::OP_LESS:
		case Variant::OP_LESS_EQUAL:
		case Variant::OP_GREATER:
		case Variant::OP_GREATER_EQUAL:
		case Variant::OP_EQUAL:
		case Variant::OP_NOT_EQUAL: return 8;
		case Variant::OP_IN: return 10;
		case Variant::OP_NOT: return 11;
		case Variant::OP_AND: return 12;
		case Variant::OP_OR: return 13;
		default: return -1;
	}
}

/* The operator of each operator token, TK_OP_IN to TK_OP_BIT_INVERT. */
const Variant::Operator token_operators[] = {
	Variant::OP_IN,
	Variant::OP_EQUAL,
	Variant::OP_NOT_EQUAL,
	Variant::OP_LESS,
	Variant::OP_LESS_EQUAL,
	Variant::OP_GREATER,
	Variant::OP_GREATER_EQUAL,
	Variant::OP_AND,
	Variant::OP_OR,
	Variant::OP_NOT,
	Variant::OP_ADD,
	Variant::OP_SUBTRACT,
	Variant::OP_MULTIPLY,
	Variant::OP_DIVIDE,
	Variant::OP_MODULO,
	Variant::OP_SHIFT_LEFT,
	Variant::OP_SHIFT_RIGHT,
	Variant::OP_BIT_AND,
	Variant::OP_BIT_OR,
	Variant::OP_BIT_XOR,
	Variant::OP_BIT_NEGATE,
};

bool is_hex_digit(CharType p_c) {
	return (p_c >= '0' && p_c <= '9') || (p_c >= 'a' && p_c <= 'f') || (p_c >= 'A' && p_c <= 'F');
}

// Expects a character that is_hex_digit has accepted; others give a meaningless number. For 'f'
// the result is 102 - 97 + 10 = 15.
int hex_value(CharType p_c) {
	if (p_c >= '0' && p_c <= '9')
		return p_c - '0';
	if (p_c >= 'a' && p_c <= 'f')
		return p_c - 'a' + 10;
	return p_c - 'A' + 10;
}

bool is_name_start(CharType p_c) {
	return (p_c >= 'a' && p_c <= 'z') || (p_c >= 'A' && p_c <= 'Z') || p_c == '_';
}

bool is_digit(CharType p_c) {
	return p_c >= '0' && p_c <= '9';
}

// Serves a single compile. It keeps references to the text and the input names, which have to
// outlive it, and writes nodes and the error straight into the Program. After an error the parse
// functions unwind by returning null.
class Compiler {
	const String &text;
	const Vector<String> &input_names;
	VSE::Program *program;
	int read_pos = 0;
	// The top level is no nesting: it enters parse_expression too.
	int nesting = -1;
	// Room for one token: a second put_back before the next get_token would overwrite the first.
	bool has_pushback = false;
	VSE::Token pushback;

public:
	Compiler(const String &p_text, const Vector<String> &p_input_names, VSE::Program *p_program)
	    : text(p_text), input_names(p_input_names), program(p_program) {}

	bool failed() const { return program->has_error; }

	void set_error(const String &p_text) {
		// The first error stays. While the parser unwinds, a caller may complain about the same
		// spot again, for instance that a ')' is missing after a bad token, and must not hide the
		// cause.
		if (program->has_error)
			return;
		program->has_error = true;
		program->error_text = p_text;
	}

	// A node enters the Program's list as soon as it is made, so the parser can give up at any
	// point without freeing anything.
	template <class T>
	T *alloc_node() {
		T *node = memnew(T);
		node->next = program->node_list;
		program->node_list = node;
		return node;
	}

	/* Records the depth of a node over its children; past the bound the
	 * compile fails, so evaluation never recurses deeper than it. */
	bool set_depth(VSE::ENode *p_node, int p_child_depth) {
		// Needed beside the nesting count: a + b + c + d has no brackets, yet left grouping stacks
		// three operators, each one deeper than the last, and evaluation recurses through all of
		// them.
		p_node->depth = p_child_depth + 1;
		if (p_node->depth > MAX_NESTING_DEPTH) {
			set_error("Expression too deep.");
			return false;
		}
		return true;
	}

	CharType peek(int p_offset = 0) const {
		// Past the end the answer is 0, so the readers can look ahead without a length test. The
		// tokenizer takes 0 as the end of the text everywhere.
		int pos = read_pos + p_offset;
		return pos < text.length() ? text[pos] : 0;
	}

	void get_token(VSE::Token &r_token) {
		if (has_pushback) {
			r_token = pushback;
			has_pushback = false;
			return;
		}
		read_token(r_token);
	}

	void put_back(const VSE::Token &p_token) {
		pushback = p_token;
		has_pushback = true;
	}

	void token_error(VSE::Token &r_token, const String &p_text) {
		// The error goes both into the program and into the token, so the parser stops whether it
		// asks failed() or meets a token type it cannot use.
		set_error(p_text);
		r_token.type = VSE::TK_ERROR;
	}

	void read_token(VSE::Token &r_token) {
		// Callers reuse one token variable, so the value is cleared first; punctuation sets none
		// and would otherwise carry the previous token's.
		r_token.value = Variant();
		// Characters 1 to 32 count as space, tabs and line breaks included.
		while (peek() != 0 && peek() <= 32)
			read_pos++;
		CharType c = peek();
		if (c == 0) {
			// read_pos stays where it is, so reading again at the end gives TK_EOF again.
			r_token.type = VSE::TK_EOF;
			return;
		}
		read_pos++;
		// Looked at for two-character operators and consumed only when it belongs to one: a<=b
		// takes the '=' along, while a<b leaves the b to the next read.
		CharType n = peek();
		switch (c) {
			case '{': r_token.type = VSE::TK_CURLY_BRACKET_OPEN; return;
			case '}': r_token.type = VSE::TK_CURLY_BRACKET_CLOSE; return;
			case '[': r_token.type = VSE::TK_BRACKET_OPEN; return;
			case ']': r_token.type = VSE::TK_BRACKET_CLOSE; return;
			case '(': r_token.type = VSE::TK_PARENTHESIS_OPEN; return;
			case ')': r_token.type = VSE::TK_PARENTHESIS_CLOSE; return;
			case ',': r_token.type = VSE::TK_COMMA; return;
			case ':': r_token.type = VSE::TK_COLON; return;
			case '.': r_token.type = VSE::TK_PERIOD; return;
			case '+': r_token.type = VSE::TK_OP_ADD; return;
			case '-': r_token.type = VSE::TK_OP_SUB; return;
			case '*': r_token.type = VSE::TK_OP_MUL; return;
			case '/': r_token.type = VSE::TK_OP_DIV; return;
			case '%': r_token.type = VSE::TK_OP_MOD; return;
			case '^': r_token.type = VSE::TK_OP_BIT_XOR; return;
			case '~': r_token.type = VSE::TK_OP_BIT_INVERT; return;
			case '=':
				if (n != '=') {
					token_error(r_token, "Expected '='");
					return;
				}
				read_pos++;
				r_token.type = VSE::TK_OP_EQUAL;
				return;
			case '!':
				if (n == '=') {
					read_pos++;
					r_token.type = VSE::TK_OP_NOT_EQUAL;
				} else {
					r_token.type = VSE::TK_OP_NOT;
				}
				return;
			case '<':
				if (n == '=' || n == '<')
					read_pos++;
				r_token.type = n == '=' ? VSE::TK_OP_LESS_EQUAL : n == '<' ? VSE::TK_OP_SHIFT_LEFT
				                                                           : VSE::TK_OP_LESS;
				return;
			case '>':
				if (n == '=' || n == '>')
					read_pos++;
				r_token.type = n == '=' ? VSE::TK_OP_GREATER_EQUAL : n == '>' ? VSE::TK_OP_SHIFT_RIGHT
				                                                              : VSE::TK_OP_GREATER;
				return;
			case '&':
				if (n == '&')
					read_pos++;
				r_token.type = n == '&' ? VSE::TK_OP_AND : VSE::TK_OP_BIT_AND;
				return;
			case '|':
				if (n == '|')
					read_pos++;
				r_token.type = n == '|' ? VSE::TK_OP_OR : VSE::TK_OP_BIT_OR;
				return;
			case '"':
				read_string(r_token);
				return;
			default:
				break;
		}
		if (is_digit(c)) {
			// The first character is consumed already, so the reader is sent back by one to take
			// it in; names do the same below.
			read_number(r_token, read_pos - 1);
			return;
		}
		if (is_name_start(c)) {
			read_name(r_token, read_pos - 1);
			return;
		}
		token_error(r_token, "Unexpected character.");
	}

	void read_string(VSE::Token &r_token) {
		String str;
		while (true) {
			// Reading starts after the opening quote. Reaching the end of the text before the
			// closing quote is an error, also directly after a backslash or among hex digits. Line
			// breaks inside the quotes are kept.
			CharType c = peek();
			if (c == 0) {
				token_error(r_token, "Unterminated String");
				return;
			}
			read_pos++;
			if (c == '"')
				break;
			if (c == '\\') {
				CharType e = peek();
				if (e == 0) {
					token_error(r_token, "Unterminated String");
					return;
				}
				read_pos++;
				// An escape not listed below stands for its own character: a backslash before a
				// quote gives the quote, and a doubled backslash gives one.
				CharType res = e;
				switch (e) {
					case 'b': res = 8; break;
					case 't': res = 9; break;
					case 'n': res = 10; break;
					case 'f': res = 12; break;
					case 'r': res = 13; break;
					case 'u': {
						res = 0;
						for (int j = 0; j < 4; j++) {
							CharType h = peek();
							if (h == 0) {
								token_error(r_token, "Unterminated String");
								return;
							}
							if (!is_hex_digit(h)) {
								token_error(r_token, "Malformed hex constant in string");
								return;
							}
							// Each digit moves the earlier ones up by four bits: for 0041 res runs
							// through 0, 0, 4 and 65, the letter A.
							res = (res << 4) | hex_value(h);
							read_pos++;
						}
					} break;
					default: break;
				}
				str += res;
			} else {
				str += c;
			}
		}
		r_token.type = VSE::TK_CONSTANT;
		r_token.value = str;
	}

	void read_number(VSE::Token &r_token, int p_start) {
		enum { READING_INT,
			READING_DEC,
			READING_EXP };
		int state = READING_INT;
		bool is_float = false;
		bool exp_sign = false;
		bool exp_beg = false;
		read_pos = p_start;
		// The state allows one '.' in the integer part, one 'e', and one sign directly after that
		// 'e'. Whatever does not fit ends the number and is left for the next token, so 1+2 stops
		// before the '+'.
		while (true) {
			CharType c = peek();
			if (is_digit(c)) {
				if (state == READING_EXP)
					exp_beg = true;
			} else if (c == '.' && state == READING_INT) {
				state = READING_DEC;
				is_float = true;
			} else if (c == 'e' && state != READING_EXP) {
				state = READING_EXP;
			} else if ((c == '-' || c == '+') && state == READING_EXP && !exp_beg && !exp_sign) {
				// A negative exponent calls for a real: 2e-1 is 0.2, which no integer holds.
				if (c == '-')
					is_float = true;
				exp_sign = true;
			} else {
				break;
			}
			read_pos++;
		}
		String num = text.substr(p_start, read_pos - p_start);
		r_token.type = VSE::TK_CONSTANT;
		if (is_float)
			r_token.value = num.to_double();
		else
			r_token.value = num.to_int64();
	}

	void read_name(VSE::Token &r_token, int p_start) {
		read_pos = p_start;
		while (is_name_start(peek()) || is_digit(peek()))
			read_pos++;
		String id = text.substr(p_start, read_pos - p_start);
		// The default for null, true, false and PI, which only set a value; the other branches
		// replace the type.
		r_token.type = VSE::TK_CONSTANT;
		if (id == "in") {
			r_token.type = VSE::TK_OP_IN;
		} else if (id == "null") {
			r_token.value = Variant();
		} else if (id == "true") {
			r_token.value = true;
		} else if (id == "false") {
			r_token.value = false;
		} else if (id == "PI") {
			r_token.value = Math_PI;
		} else if (id == "not") {
			r_token.type = VSE::TK_OP_NOT;
		} else if (id == "or") {
			r_token.type = VSE::TK_OP_OR;
		} else if (id == "and") {
			r_token.type = VSE::TK_OP_AND;
		} else if (id == "self") {
			r_token.type = VSE::TK_SELF;
		} else {
			// Type names are tried before functions, and both before plain identifiers, so an
			// input that bears such a name is not reached by it in the text.
			for (int i = 0; i < Variant::VARIANT_MAX; i++) {
				if (id == Variant::get_type_name(Variant::Type(i))) {
					r_token.type = VSE::TK_BASIC_TYPE;
					r_token.value = i;
					return;
				}
			}
			VisualScriptBuiltinFunc::BuiltinFunc func = VisualScriptBuiltinFunc::find_function(id);
			if (func < VisualScriptBuiltinFunc::FUNC_MAX) {
				r_token.type = VSE::TK_BUILTIN_FUNC;
				r_token.value = int(func);
				return;
			}
			r_token.type = VSE::TK_IDENTIFIER;
			r_token.value = id;
		}
	}

	/* Reads p_close-terminated, comma-separated expressions (a trailing comma
	 * accepted) into r_list; the max child depth goes to r_depth. */
	bool parse_list(int p_close, const char *p_error, Vector<VSE::ENode *> &r_list, int &r_depth) {
		VSE::Token tk;
		while (true) {
			get_token(tk);
			// Tested before each expression, which admits an empty list and a trailing comma: in
			// [1, 2,] the bracket is found here after the second comma.
			if (tk.type == p_close)
				return true;
			put_back(tk);
			VSE::ENode *arg = parse_expression();
			if (!arg)
				return false;
			r_list.push_back(arg);
			// r_depth is only raised, never reset, so a method call can pass in the depth of its
			// base as the starting value.
			r_depth = MAX(r_depth, arg->depth);
			get_token(tk);
			if (tk.type == p_close)
				return true;
			if (tk.type != VSE::TK_COMMA) {
				set_error(p_error);
				return false;
			}
		}
	}

	/* Brackets nest the parser's recursion: bounded like every other reader. */
	bool enter_nesting() {
		// nesting starts at -1, so the outermost expression makes it 0 and MAX_NESTING_DEPTH
		// further levels are accepted. The stack test is separate because the caller may already
		// have used much of the stack. A refusal ends the compile, so the count is not taken back.
		if (++nesting > MAX_NESTING_DEPTH || StackRoom::is_low()) {
			set_error("Expression too deep.");
			return false;
		}
		return true;
	}

	VSE::ENode *parse_operand() {
		VSE::Token tk;
		get_token(tk);
		if (failed())
			return nullptr;
		switch (tk.type) {
			case VSE::TK_CURLY_BRACKET_OPEN: {
				VSE::DictionaryNode *dn = alloc_node<VSE::DictionaryNode>();
				int depth = 0;
				while (true) {
					get_token(tk);
					// Found at the start for an empty dictionary, or after a comma that closes the
					// list.
					if (tk.type == VSE::TK_CURLY_BRACKET_CLOSE)
						break;
					put_back(tk);
					VSE::ENode *key = parse_expression();
					if (!key)
						return nullptr;
					get_token(tk);
					if (tk.type != VSE::TK_COLON) {
						set_error("Expected ':'");
						return nullptr;
					}
					VSE::ENode *value = parse_expression();
					if (!value)
						return nullptr;
					// Keys take the even positions and values the odd ones, which _execute relies
					// on when it steps by two. Neither is added until both have parsed.
					dn->dict.push_back(key);
					dn->dict.push_back(value);
					depth = MAX(depth, MAX(key->depth, value->depth));
					get_token(tk);
					if (tk.type == VSE::TK_CURLY_BRACKET_CLOSE)
						break;
					if (tk.type != VSE::TK_COMMA) {
						set_error("Expected ',' or '}'");
						return nullptr;
					}
				}
				return set_depth(dn, depth) ? dn : nullptr;
			}
			case VSE::TK_BRACKET_OPEN: {
				VSE::ArrayNode *an = alloc_node<VSE::ArrayNode>();
				int depth = 0;
				if (!parse_list(VSE::TK_BRACKET_CLOSE, "Expected ',' or ']'", an->array, depth))
					return nullptr;
				return set_depth(an, depth) ? an : nullptr;
			}
			case VSE::TK_PARENTHESIS_OPEN: {
				VSE::ENode *e = parse_expression();
				if (!e)
					return nullptr;
				get_token(tk);
				if (tk.type != VSE::TK_PARENTHESIS_CLOSE) {
					set_error("Expected ')'");
					return nullptr;
				}
				// Parentheses leave no node behind: they shape the tree but do not deepen it. They
				// count towards nesting only, since the parser did recurse for them.
				return e;
			}
			case VSE::TK_IDENTIFIER: {
				String name = tk.value;
				// Names become positions at compile time, so renaming an input or changing their
				// number calls for a new compile, which _set asks for. When two inputs share a
				// name, the lower index is taken.
				for (int i = 0; i < input_names.size(); i++) {
					if (input_names[i] == name) {
						VSE::InputNode *in = alloc_node<VSE::InputNode>();
						in->index = i;
						return in;
					}
				}
				set_error("Invalid input identifier '" + name + "'. For script variables, use self (locals are for inputs).");
				return nullptr;
			}
			case VSE::TK_SELF:
				return alloc_node<VSE::SelfNode>();
			case VSE::TK_CONSTANT: {
				VSE::ConstantNode *cn = alloc_node<VSE::ConstantNode>();
				cn->value = tk.value;
				return cn;
			}
			case VSE::TK_BASIC_TYPE: {
				Variant::Type bt = Variant::Type(int(tk.value));
				get_token(tk);
				if (tk.type != VSE::TK_PARENTHESIS_OPEN) {
					set_error("Expected '('");
					return nullptr;
				}
				VSE::ConstructorNode *cn = alloc_node<VSE::ConstructorNode>();
				cn->data_type = bt;
				int depth = 0;
				if (!parse_list(VSE::TK_PARENTHESIS_CLOSE, "Expected ',' or ')'", cn->arguments, depth))
					return nullptr;
				return set_depth(cn, depth) ? cn : nullptr;
			}
			case VSE::TK_BUILTIN_FUNC: {
				VisualScriptBuiltinFunc::BuiltinFunc func = VisualScriptBuiltinFunc::BuiltinFunc(int(tk.value));
				get_token(tk);
				if (tk.type != VSE::TK_PARENTHESIS_OPEN) {
					set_error("Expected '('");
					return nullptr;
				}
				VSE::BuiltinFuncNode *bifunc = alloc_node<VSE::BuiltinFuncNode>();
				bifunc->func = func;
				int depth = 0;
				if (!parse_list(VSE::TK_PARENTHESIS_CLOSE, "Expected ',' or ')'", bifunc->arguments, depth))
					return nullptr;
				// The count has to match exactly, because exec_func reads as many inputs as its
				// table row says and is not told how many were given.
				int expected = VisualScriptBuiltinFunc::get_func_argument_count(func);
				if (bifunc->arguments.size() != expected) {
					set_error("Builtin func '" + VisualScriptBuiltinFunc::get_func_name(func) + "' expects " + itos(expected) + " arguments.");
					return nullptr;
				}
				return set_depth(bifunc, depth) ? bifunc : nullptr;
			}
			default:
				set_error("Expected expression.");
				return nullptr;
		}
	}

	/* The postfix chain after an operand: indexing, named indexing, calls. */
	VSE::ENode *parse_postfix(VSE::ENode *p_expr) {
		VSE::Token tk;
		// Each turn wraps what came before: for a.b[0] the named index a.b becomes the base of the
		// index node. A null operand skips the loop, so parse_flat can pass on parse_operand's
		// result untested.
		while (p_expr) {
			get_token(tk);
			if (tk.type == VSE::TK_BRACKET_OPEN) {
				VSE::ENode *what = parse_expression();
				if (!what)
					return nullptr;
				get_token(tk);
				if (tk.type != VSE::TK_BRACKET_CLOSE) {
					set_error("Expected ']' at end of index.");
					return nullptr;
				}
				VSE::IndexNode *index = alloc_node<VSE::IndexNode>();
				index->base = p_expr;
				index->index = what;
				if (!set_depth(index, MAX(p_expr->depth, what->depth)))
					return nullptr;
				p_expr = index;
			} else if (tk.type == VSE::TK_PERIOD) {
				get_token(tk);
				if (tk.type != VSE::TK_IDENTIFIER) {
					set_error("Expected identifier after '.'");
					return nullptr;
				}
				StringName name = String(tk.value);
				get_token(tk);
				// One token of lookahead parts a method call from a named index; any other token
				// goes back and is judged by the next turn of the loop.
				if (tk.type == VSE::TK_PARENTHESIS_OPEN) {
					VSE::CallNode *func_call = alloc_node<VSE::CallNode>();
					func_call->method = name;
					func_call->base = p_expr;
					// The base counts as a child like the arguments, so a chain such as a.b().c()
					// grows deeper with each link.
					int depth = p_expr->depth;
					if (!parse_list(VSE::TK_PARENTHESIS_CLOSE, "Expected ',' or ')'", func_call->arguments, depth))
						return nullptr;
					if (!set_depth(func_call, depth))
						return nullptr;
					p_expr = func_call;
				} else {
					put_back(tk);
					VSE::NamedIndexNode *index = alloc_node<VSE::NamedIndexNode>();
					index->base = p_expr;
					index->name = name;
					if (!set_depth(index, p_expr->depth))
						return nullptr;
					p_expr = index;
				}
			} else {
				put_back(tk);
				break;
			}
		}
		return p_expr;
	}

	// Entered for the top level and again for each element, index or parenthesis. The count covers
	// only the call in progress, so neighbours do not add up: [(a), (b)] reaches 2, not 3.
	VSE::ENode *parse_expression() {
		if (!enter_nesting())
			return nullptr;
		VSE::ENode *result = parse_flat();
		nesting--;
		return result;
	}

	/* Steps 1 to 3: the flat list of operands and operators. */
	VSE::ENode *parse_flat() {
		// For -a + b the list becomes negate, a, add, b. The loop can stop only after reading an
		// operand, so a list handed to reduce() ends with one.
		Vector<VSE::Expression> list;
		while (true) {
			// Prefix operators, read in a loop: a long run never recurses.
			VSE::Token tk;
			while (true) {
				get_token(tk);
				if (tk.type == VSE::TK_OP_SUB || tk.type == VSE::TK_OP_NOT) {
					VSE::Expression e;
					e.is_op = true;
					e.op = tk.type == VSE::TK_OP_SUB ? Variant::OP_NEGATE : Variant::OP_NOT;
					list.push_back(e);
					continue;
				}
				put_back(tk);
				break;
			}
			VSE::ENode *operand = parse_postfix(parse_operand());
			if (!operand)
				return nullptr;
			VSE::Expression e;
			e.node = operand;
			list.push_back(e);

			get_token(tk);
			if (tk.type >= VSE::TK_OP_IN && tk.type <= VSE::TK_OP_BIT_INVERT && !failed()) {
				VSE::Expression op;
				op.is_op = true;
				// The token type serves as an index, so the operator tokens have to stay
				// contiguous in the enum and in the order of token_operators.
				op.op = token_operators[tk.type - VSE::TK_OP_IN];
				list.push_back(op);
				continue;
			}
			put_back(tk);
			break;
		}
		if (failed())
			return nullptr;
		return reduce(list);
	}

	// A unary operator passes null as p_b; the empty second slot is what makes _execute skip the
	// second operand.
	VSE::ENode *make_operator(Variant::Operator p_op, VSE::ENode *p_a, VSE::ENode *p_b) {
		VSE::OperatorNode *op = alloc_node<VSE::OperatorNode>();
		op->op = p_op;
		op->nodes[0] = p_a;
		op->nodes[1] = p_b;
		if (!set_depth(op, MAX(p_a->depth, p_b ? p_b->depth : 0)))
			return nullptr;
		return op;
	}

	/* Step 4 in one pass. The list alternates prefix runs, operands and
	 * binary operators. Lowest-priority-first reduction fails first at the
	 * binary operator of lowest (priority, position) whose right neighbour
	 * is a "not" left over, and otherwise, with a "~" between operands, ends
	 * with two operands and no operator; both are found before building.
	 * Without them, it groups as operator precedence with left association:
	 * from the first negate in a prefix run, the run binds to its operand at
	 * once, and a "not" before it takes everything up to the next "and" or
	 * "or". */
	VSE::ENode *reduce(const Vector<VSE::Expression> &p_list) {
		int fail_pos = -1;
		int fail_priority = 0;
		bool stray_invert = false;
		for (int i = 0; i < p_list.size(); i++) {
			const VSE::Expression &e = p_list[i];
			if (!e.is_op || i == 0 || p_list[i - 1].is_op)
				continue; // operands and prefix operators
			if (e.op == Variant::OP_BIT_NEGATE) {
				stray_invert = true;
				continue;
			}
			int priority = operator_priority(e.op);
			// In a + not b the '+' has priority 3, below the 11 of "not", so the expression is
			// refused. In a and not b the 12 of "and" is not below 11, so it is accepted.
			bool fails = i + 1 < p_list.size() && p_list[i + 1].is_op && p_list[i + 1].op == Variant::OP_NOT && priority < operator_priority(Variant::OP_NOT);
			if (fails && (fail_pos < 0 || priority < fail_priority)) {
				fail_pos = i;
				fail_priority = priority;
			}
		}
		if (fail_pos >= 0) {
			set_error("Unexpected two consecutive operators.");
			return nullptr;
		}
		if (stray_invert) {
			set_error("Yet another parser bug....");
			ERR_PRINT_COND_TEXT("next_op==-1", ERR_TAIL_RETURNED("__null"));
			return nullptr;
		}

		// Shunting yard: operators wait on a stack while the incoming one
		// binds no looser than they do.
		Vector<VSE::ENode *> operands;
		Vector<Variant::Operator> ops;
		int i = 0;
		while (i < p_list.size()) {
			int run_start = i;
			// The run needs no end test, because an operand follows every run of prefix operators.
			while (p_list[i].is_op)
				i++;
			VSE::ENode *operand = p_list[i].node;
			// Without a negate this stays at the operand: nothing is built at once, and the whole
			// run of "not" goes on the stack.
			int first_negate = i;
			for (int j = run_start; j < i; j++) {
				if (p_list[j].op == Variant::OP_NEGATE) {
					first_negate = j;
					break;
				}
			}
			// Built from the operand outwards: for not - not x the inner "not" is applied first
			// and the negate over it, while the leading "not" is left to wait.
			for (int j = i - 1; j >= first_negate; j--) {
				operand = make_operator(p_list[j].op, operand, nullptr);
				if (!operand)
					return nullptr;
			}
			// A waiting "not" gives way only to a looser operator: in not a == b and c the '=='
			// (8) cannot pop it but "and" (12) can, which groups as (not (a == b)) and c.
			for (int j = run_start; j < first_negate; j++)
				ops.push_back(Variant::OP_NOT);
			operands.push_back(operand);
			i++;
			// 1000 lies above every priority in the table, so after the last operand the whole
			// stack is emptied.
			int priority = i < p_list.size() ? operator_priority(p_list[i].op) : 1000;
			// Popping on equal priority gives left association. In 2 - 3 * 4 + 1 the '*' (2) waits
			// above the '-' (3); the '+' (3) then pops both, giving 2 - 12 = -10, and the end of
			// the list adds 1 for -9.
			while (ops.size() && operator_priority(ops[ops.size() - 1]) <= priority) {
				if (!apply_top(operands, ops))
					return nullptr;
			}
			if (i < p_list.size())
				ops.push_back(p_list[i++].op);
		}
		return operands[0];
	}

	// Rewrites the top of the operand stack: a unary operator replaces one entry, a binary one
	// takes two and leaves one. The right operand was pushed last, so it comes off first; swapping
	// the two would turn a - b into b - a.
	bool apply_top(Vector<VSE::ENode *> &r_operands, Vector<Variant::Operator> &r_ops) {
		Variant::Operator op = r_ops[r_ops.size() - 1];
		r_ops.resize(r_ops.size() - 1);
		VSE::ENode *node;
		if (is_unary(op)) {
			node = make_operator(op, r_operands[r_operands.size() - 1], nullptr);
		} else {
			VSE::ENode *b = r_operands[r_operands.size() - 1];
			r_operands.resize(r_operands.size() - 1);
			node = make_operator(op, r_operands[r_operands.size() - 1], b);
		}
		if (!node)
			return false;
		r_operands[r_operands.size() - 1] = node;
		return true;
	}
};

} // namespace

// Gives back a Program even on failure, with has_error set and no root, so that its error text can
// reach step(). The caller receives the reference and has to hand it to a ProgramRef or release
// it.
VisualScriptExpression::Program *VisualScriptExpression::compile(const String &p_text, const Vector<String> &p_input_names) {
	Program *program = memnew(Program);
	program->has_error = false;
	Compiler compiler(p_text, p_input_names, program);
	ENode *root = compiler.parse_expression();
	if (program->has_error || !root) {
		program->has_error = true;
		program->root = nullptr;
	} else {
		program->root = root;
	}
	return program;
}

// Answers true on failure, like _execute. After an error needs_compile stays set, so the next call
// compiles again; a good program is reused until _set marks a change.
bool VisualScriptExpression::_compile_expression() {
	if (!needs_compile)
		return program->has_error;
	Vector<String> names;
	for (int i = 0; i < inputs.size(); i++)
		names.push_back(inputs[i].name);
	program.adopt(compile(expression, names));
	if (program->has_error)
		return true;
	needs_compile = false;
	return false;
}

/* Properties and ports. */

bool VisualScriptExpression::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "expression") {
		expression = p_value;
		needs_compile = true;
		ports_changed_notify();
		return true;
	}
	if (name == "out_type") {
		int type = p_value;
		ERR_FAIL_INDEX_V(type, Variant::VARIANT_MAX, false);
		output_type = Variant::Type(type);
		needs_compile = true;
		ports_changed_notify();
		return true;
	}
	if (name == "sequenced") {
		// Only the ports depend on this, not the tree, so no new compile is asked for.
		sequenced = p_value;
		ports_changed_notify();
		return true;
	}
	if (name == "input_count") {
		// Taken as 64 bits, so a count too large for an int is refused before the cast instead of
		// wrapping into range.
		int64_t count = p_value;
		ERR_FAIL_COND_V(count < 0 || count > MAX_INPUTS, false);
		int from = inputs.size();
		inputs.resize(int(count));
		// Only new entries are filled; the old ones keep name and type, and a smaller count drops
		// the tail. Growing from 2 to 4 adds c and d with the type of input 1, while growing from
		// 0 uses the output type.
		for (int i = from; i < inputs.size(); i++) {
			inputs[i].name = String::chr(CharType('a' + i));
			inputs[i].type = from == 0 ? output_type : inputs[from - 1].type;
		}
		needs_compile = true;
		ports_changed_notify();
		return true;
	}
	if (name.begins_with("input/")) {
		// input/2/name splits into input, 2 and name. The entry has to exist already: the index is
		// checked against the current count and adds nothing.
		int64_t idx = name.get_slice("/", 1).to_int64();
		ERR_FAIL_INDEX_V(idx, inputs.size(), false);
		String what = name.get_slice("/", 2);
		if (what == "type") {
			int type = p_value;
			ERR_FAIL_INDEX_V(type, Variant::VARIANT_MAX, false);
			inputs[int(idx)].type = Variant::Type(type);
		} else if (what == "name") {
			inputs[int(idx)].name = p_value;
		} else {
			return false;
		}
		needs_compile = true;
		ports_changed_notify();
		return true;
	}
	return false;
}

bool VisualScriptExpression::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "expression") {
		r_ret = expression;
		return true;
	}
	if (name == "out_type") {
		r_ret = int(output_type);
		return true;
	}
	if (name == "sequenced") {
		r_ret = sequenced;
		return true;
	}
	if (name == "input_count") {
		r_ret = inputs.size();
		return true;
	}
	if (name.begins_with("input/")) {
		int64_t idx = name.get_slice("/", 1).to_int64();
		ERR_FAIL_INDEX_V(idx, inputs.size(), false);
		String what = name.get_slice("/", 2);
		if (what == "type") {
			r_ret = int(inputs[int(idx)].type);
			return true;
		}
		if (what == "name") {
			r_ret = inputs[int(idx)].name;
			return true;
		}
	}
	return false;
}

void VisualScriptExpression::_get_property_list(List<PropertyInfo> *p_list) const {
	String types = visual_script_type_hint_list();
	p_list->push_back(PropertyInfo(Variant::STRING, "expression", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	p_list->push_back(PropertyInfo(Variant::INT, "out_type", PROPERTY_HINT_ENUM, types));
	// Stands before the input/ entries on purpose of order: _set refuses an index the count does
	// not cover yet, so a caller that sets properties in list order needs this one first.
	p_list->push_back(PropertyInfo(Variant::INT, "input_count", PROPERTY_HINT_RANGE, "0,64,1"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "sequenced"));
	for (int i = 0; i < inputs.size(); i++) {
		p_list->push_back(PropertyInfo(Variant::INT, "input/" + itos(i) + "/type", PROPERTY_HINT_ENUM, types));
		p_list->push_back(PropertyInfo(Variant::STRING, "input/" + itos(i) + "/name"));
	}
}

PropertyInfo VisualScriptExpression::get_input_value_port_info(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, inputs.size(), PropertyInfo());
	return PropertyInfo(inputs[p_idx].type, inputs[p_idx].name);
}

PropertyInfo VisualScriptExpression::get_output_value_port_info(int) const {
	return PropertyInfo(output_type, "result");
}

VisualScriptNodeInstance *VisualScriptExpression::instance(VisualScriptInstance *p_instance) {
	// The answer is not used: a node whose text does not compile still gets an instance, and
	// step() reports the stored error.
	_compile_expression();
	VisualScriptNodeInstanceExpression *instance = memnew(VisualScriptNodeInstanceExpression);
	instance->instance = p_instance;
	instance->expression = this;
	// A counted reference to the same tree. If the node compiles again it adopts another Program,
	// and this instance goes on with the one it has.
	instance->program = program;
	return instance;
}

/* Evaluation. */

namespace {

/* The values of argument nodes, evaluated left to right: on the machine
 * stack for the usual few, on the heap past them. */
class Arguments {
	enum {
		LOCAL = 8
	};
	Variant local[LOCAL];
	const Variant *local_pointers[LOCAL];
	Vector<Variant> heap;
	Vector<const Variant *> heap_pointers;

public:
	Variant *values = local;
	const Variant **pointers = local_pointers;
	const int count;

	explicit Arguments(int p_count)
	    : count(p_count) {
		if (count > LOCAL) {
			// Nine arguments come here, eight still fit the local array. The vectors are sized
			// before their pointers are taken, because resizing may move the elements, and they
			// are not resized again.
			heap.resize(count);
			heap_pointers.resize(count);
			values = heap.ptr();
			pointers = heap_pointers.ptr();
		}
		// The pointers are set before the values exist; _execute later writes into the slots they
		// aim at.
		for (int i = 0; i < count; i++)
			pointers[i] = &values[i];
	}
	// A copy's pointers would still lead into the storage of the original, so copying is ruled
	// out.
	Arguments(const Arguments &) = delete;
	Arguments &operator=(const Arguments &) = delete;
};

} // namespace

int VisualScriptNodeInstanceExpression::step(const Variant **p_inputs, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) {
	const VisualScriptExpression::Program *compiled = program.ptr();
	if (!compiled || !compiled->root || compiled->has_error) {
		r_error_str = compiled ? compiled->error_text : String();
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return 0;
	}
	bool failed = _execute(p_inputs, compiled->root, *p_outputs[0], r_error_str, r_error);
	// Failed operators and indexing set a text but no code, so the error may still read CALL_OK
	// here and would pass for success. A code set by a call or constructor is kept.
	if (failed && r_error.error == Variant::CallError::CALL_OK)
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	return 0;
}

// Answers true on failure, and each level returns at once, so the text of the innermost failure is
// kept. The recursion is bounded by the depth checked at compile time. r_result counts only when
// the answer is false.
bool VisualScriptNodeInstanceExpression::_execute(const Variant **p_inputs, VisualScriptExpression::ENode *p_node, Variant &r_result, String &r_error_str, Variant::CallError &r_error) {
	typedef VisualScriptExpression::ENode ENode;
	switch (p_node->type) {
		case ENode::TYPE_INPUT:
			// The index was fixed from the order of the input names at compile time, so p_inputs
			// has to follow the same order.
			r_result = *p_inputs[static_cast<VisualScriptExpression::InputNode *>(p_node)->index];
			return false;
		case ENode::TYPE_CONSTANT:
			r_result = static_cast<VisualScriptExpression::ConstantNode *>(p_node)->value;
			return false;
		case ENode::TYPE_SELF:
			r_result = instance ? instance->get_owner_object() : nullptr;
			return false;
		case ENode::TYPE_OPERATOR: {
			VisualScriptExpression::OperatorNode *op = static_cast<VisualScriptExpression::OperatorNode *>(p_node);
			Variant a;
			if (_execute(p_inputs, op->nodes[0], a, r_error_str, r_error))
				return true;
			Variant b;
			// For a unary operator b stays nil. Both sides are evaluated before the operator is
			// applied, so "and" and "or" do not skip their right side: a call standing there runs
			// even when the left side already decides.
			if (op->nodes[1] && _execute(p_inputs, op->nodes[1], b, r_error_str, r_error))
				return true;
			bool valid = true;
			Variant::evaluate(op->op, a, b, r_result, valid);
			if (!valid) {
				r_error_str = "Invalid operands to operator " + Variant::get_operator_name(op->op) + ": " + Variant::get_type_name(a.get_type()) + " and " + Variant::get_type_name(b.get_type()) + ".";
				return true;
			}
			return false;
		}
		case ENode::TYPE_INDEX: {
			VisualScriptExpression::IndexNode *index = static_cast<VisualScriptExpression::IndexNode *>(p_node);
			Variant base;
			if (_execute(p_inputs, index->base, base, r_error_str, r_error))
				return true;
			Variant idx;
			if (_execute(p_inputs, index->index, idx, r_error_str, r_error))
				return true;
			bool valid = false;
			r_result = base.get(idx, &valid);
			if (!valid) {
				r_error_str = "Invalid index of type " + Variant::get_type_name(idx.get_type()) + " for base of type " + Variant::get_type_name(base.get_type()) + ".";
				return true;
			}
			return false;
		}
		case ENode::TYPE_NAMED_INDEX: {
			VisualScriptExpression::NamedIndexNode *index = static_cast<VisualScriptExpression::NamedIndexNode *>(p_node);
			Variant base;
			if (_execute(p_inputs, index->base, base, r_error_str, r_error))
				return true;
			bool valid = false;
			r_result = base.get_named(index->name, &valid);
			if (!valid) {
				r_error_str = "Invalid index '" + String(index->name) + "' for base of type " + Variant::get_type_name(base.get_type()) + ".";
				return true;
			}
			return false;
		}
		case ENode::TYPE_ARRAY: {
			VisualScriptExpression::ArrayNode *an = static_cast<VisualScriptExpression::ArrayNode *>(p_node);
			Array arr;
			arr.resize(an->array.size());
			for (int i = 0; i < an->array.size(); i++) {
				Variant value;
				if (_execute(p_inputs, an->array[i], value, r_error_str, r_error))
					return true;
				// The array is collected in a local and handed over only when every element has
				// succeeded.
				arr[i] = value;
			}
			r_result = arr;
			return false;
		}
		case ENode::TYPE_DICTIONARY: {
			VisualScriptExpression::DictionaryNode *dn = static_cast<VisualScriptExpression::DictionaryNode *>(p_node);
			Dictionary d;
			for (int i = 0; i + 1 < dn->dict.size(); i += 2) {
				Variant key;
				if (_execute(p_inputs, dn->dict[i], key, r_error_str, r_error))
					return true;
				Variant value;
				if (_execute(p_inputs, dn->dict[i + 1], value, r_error_str, r_error))
					return true;
				// A key that occurs twice keeps the later value: {1: 2, 1: 3} ends with 3 under 1.
				d[key] = value;
			}
			r_result = d;
			return false;
		}
		case ENode::TYPE_CONSTRUCTOR: {
			VisualScriptExpression::ConstructorNode *cn = static_cast<VisualScriptExpression::ConstructorNode *>(p_node);
			Arguments args(cn->arguments.size());
			for (int i = 0; i < args.count; i++) {
				if (_execute(p_inputs, cn->arguments[i], args.values[i], r_error_str, r_error))
					return true;
			}
			r_result = Variant::construct(cn->data_type, args.pointers, args.count, r_error, true);
			if (r_error.error != Variant::CallError::CALL_OK) {
				r_error_str = "Invalid arguments to construct '" + Variant::get_type_name(cn->data_type) + "'.";
				return true;
			}
			return false;
		}
		case ENode::TYPE_BUILTIN_FUNC: {
			VisualScriptExpression::BuiltinFuncNode *bifunc = static_cast<VisualScriptExpression::BuiltinFuncNode *>(p_node);
			Arguments args(bifunc->arguments.size());
			for (int i = 0; i < args.count; i++) {
				if (_execute(p_inputs, bifunc->arguments[i], args.values[i], r_error_str, r_error))
					return true;
			}
			VisualScriptBuiltinFunc::exec_func(bifunc->func, args.pointers, &r_result, r_error, r_error_str);
			// exec_func leaves r_error alone on success, so this test relies on CALL_OK at entry.
			// A failed argument cannot lead here, since the loop above returns first.
			if (r_error.error != Variant::CallError::CALL_OK) {
				r_error_str = "Builtin Call Failed. " + r_error_str;
				return true;
			}
			return false;
		}
		case ENode::TYPE_CALL: {
			VisualScriptExpression::CallNode *call = static_cast<VisualScriptExpression::CallNode *>(p_node);
			Variant base;
			// The base is evaluated before the arguments, so in a.b(c.d()) whatever a does happens
			// before the call of d.
			if (_execute(p_inputs, call->base, base, r_error_str, r_error))
				return true;
			Arguments args(call->arguments.size());
			for (int i = 0; i < args.count; i++) {
				if (_execute(p_inputs, call->arguments[i], args.values[i], r_error_str, r_error))
					return true;
			}
			r_result = base.call(call->method, args.pointers, args.count, r_error);
			if (r_error.error != Variant::CallError::CALL_OK) {
				r_error_str = "On call to '" + String(call->method) + "':";
				return true;
			}
			return false;
		}
	}
	// Reached only for a node type without a case above; it counts as a failure without a text,
	// and step() supplies the code.
	return true;
}

/* Registration. */

static Ref<VisualScriptNode> create_expression_node(const String &) {
	return Ref<VisualScriptNode>(memnew(VisualScriptExpression));
}

void register_visual_script_expression_node() {
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	// The language singleton has to exist first; without it the expression node is not offered.
	ERR_FAIL_NULL(language);
	language->add_register_func("operators/expression", create_expression_node);
}
