/* The KX scanner and the shared token tables. The scanner makes exactly one
 * token per _advance and never backtracks more than the three characters an
 * operator or a triple quote looks ahead. Words are classified through one
 * hash table built once from the fixed tables (literal words, type names,
 * function names, keywords); since no word is in two tables, a lookup gives
 * the same answer as searching them in order. */
#include "modules/kxscript/kx_tokenizer.h"

#include "core/error_macros.h"
#include "core/hash_map.h"
#include "core/io/marshalls.h"
#include "core/path_db.h"
#include "core/sort.h"

// get_token_name indexes this array directly by Token value, so the strings must stand in the
// enum's order. A token added to the enum needs its string at the same position here, or the names
// after it shift.
const char *KXTokenizer::token_names[TK_MAX] = {
	"Empty",
	"Identifier",
	"Constant",
	"Self",
	"Built-In Type",
	"Built-In Func",
	"In",
	"'=='",
	"'!='",
	"'<'",
	"'<='",
	"'>'",
	"'>='",
	"'and'",
	"'or'",
	"'not'",
	"'+'",
	"'-'",
	"'*'",
	"'/'",
	"'%'",
	"'<<'",
	"'>>'",
	"'='",
	"'+='",
	"'-='",
	"'*='",
	"'/='",
	"'%='",
	"'<<='",
	"'>>='",
	"'&='",
	"'|='",
	"'^='",
	"'&'",
	"'|'",
	"'^'",
	"'~'",
	"if",
	"elif",
	"else",
	"for",
	"do",
	"while",
	"switch (reserved)",
	"case (reserved)",
	"break",
	"continue",
	"pass",
	"return",
	"func",
	"class",
	"extends",
	"onready",
	"tool",
	"static",
	"export",
	"setget",
	"const",
	"var",
	"enum",
	"preload",
	"assert",
	"yield",
	"signal",
	"breakpoint",
	"rpc",
	"sync",
	"master",
	"slave",
	"'['",
	"']'",
	"'{'",
	"'}'",
	"'('",
	"')'",
	"','",
	"';'",
	"'.'",
	"'?'",
	"':'",
	"'\\n'",
	"PI",
	"Error",
	"EOF",
	"Cursor",
};

// A value outside 0 to TK_MAX - 1 is reported and yields "<error>", so callers that build messages
// still get a printable string.
const char *KXTokenizer::get_token_name(Token p_token) {
	ERR_FAIL_INDEX_V(p_token, TK_MAX, "<error>");
	return token_names[p_token];
}

namespace {

// A reserved word and its number. What the number means depends on the table: a Variant::Type in
// type_words, a Token in keyword_words.
struct WordEntry {
	const char *text;
	int32_t value;
};

// "AABB" and "Rect3" both map to _AABB. The order of the two matters to get_type_word, which takes
// the first match and so writes the type back as "AABB".
const WordEntry type_words[] = {
	{ "bool", Variant::BOOL },
	{ "int", Variant::INT },
	{ "float", Variant::REAL },
	{ "String", Variant::STRING },
	{ "Vector2", Variant::VECTOR2 },
	{ "Rect2", Variant::RECT2 },
	{ "Matrix32", Variant::MATRIX32 },
	{ "Vector3", Variant::VECTOR3 },
	{ "AABB", Variant::_AABB },
	{ "Rect3", Variant::_AABB },
	{ "Plane", Variant::PLANE },
	{ "Quat", Variant::QUAT },
	{ "Matrix3", Variant::MATRIX3 },
	{ "Transform", Variant::TRANSFORM },
	{ "Color", Variant::COLOR },
	{ "Image", Variant::IMAGE },
	{ "RID", Variant::_RID },
	{ "Object", Variant::OBJECT },
	{ "InputEvent", Variant::INPUT_EVENT },
	{ "NodePath", Variant::NODE_PATH },
	{ "Dictionary", Variant::DICTIONARY },
	{ "Array", Variant::ARRAY },
	{ "RawArray", Variant::RAW_ARRAY },
	{ "IntArray", Variant::INT_ARRAY },
	{ "FloatArray", Variant::REAL_ARRAY },
	{ "StringArray", Variant::STRING_ARRAY },
	{ "Vector2Array", Variant::VECTOR2_ARRAY },
	{ "Vector3Array", Variant::VECTOR3_ARRAY },
	{ "ColorArray", Variant::COLOR_ARRAY },
};

} // namespace

// The reverse of the scanner's lookup, done as a linear search. A type without a word of its own,
// such as Variant::NIL, gives nullptr, so callers must test the result before using it as text.
const char *KXTokenizer::get_type_word(Variant::Type p_type) {
	for (const WordEntry &e : type_words) {
		if (e.value == p_type)
			return e.text;
	}
	return nullptr;
}

namespace {

// A word listed here can no longer be an identifier. It must not repeat a type or function name:
// _add does not look for duplicates, and find would stop at the copy that was entered first.
const WordEntry keyword_words[] = {
	{ "in", KXTokenizer::TK_OP_IN },
	{ "not", KXTokenizer::TK_OP_NOT },
	{ "or", KXTokenizer::TK_OP_OR },
	{ "and", KXTokenizer::TK_OP_AND },
	{ "func", KXTokenizer::TK_KW_FUNC },
	{ "class", KXTokenizer::TK_KW_CLASS },
	{ "extends", KXTokenizer::TK_KW_EXTENDS },
	{ "onready", KXTokenizer::TK_KW_ONREADY },
	{ "tool", KXTokenizer::TK_KW_TOOL },
	{ "static", KXTokenizer::TK_KW_STATIC },
	{ "export", KXTokenizer::TK_KW_EXPORT },
	{ "setget", KXTokenizer::TK_KW_SETGET },
	{ "var", KXTokenizer::TK_KW_VAR },
	{ "preload", KXTokenizer::TK_KW_PRELOAD },
	{ "assert", KXTokenizer::TK_KW_ASSERT },
	{ "yield", KXTokenizer::TK_KW_YIELD },
	{ "signal", KXTokenizer::TK_KW_SIGNAL },
	{ "breakpoint", KXTokenizer::TK_KW_BREAKPOINT },
	{ "remote", KXTokenizer::TK_KW_REMOTE },
	{ "master", KXTokenizer::TK_KW_MASTER },
	{ "slave", KXTokenizer::TK_KW_SLAVE },
	{ "sync", KXTokenizer::TK_KW_SYNC },
	{ "const", KXTokenizer::TK_KW_CONST },
	{ "enum", KXTokenizer::TK_KW_ENUM },
	{ "if", KXTokenizer::TK_KW_IF },
	{ "elif", KXTokenizer::TK_KW_ELIF },
	{ "else", KXTokenizer::TK_KW_ELSE },
	{ "for", KXTokenizer::TK_KW_FOR },
	{ "while", KXTokenizer::TK_KW_WHILE },
	{ "do", KXTokenizer::TK_KW_DO },
	{ "switch", KXTokenizer::TK_KW_SWITCH },
	{ "case", KXTokenizer::TK_KW_CASE },
	{ "break", KXTokenizer::TK_KW_BREAK },
	{ "continue", KXTokenizer::TK_KW_CONTINUE },
	{ "return", KXTokenizer::TK_KW_RETURN },
	{ "pass", KXTokenizer::TK_KW_PASS },
	{ "self", KXTokenizer::TK_SELF },
	{ "PI", KXTokenizer::TK_CONST_PI },
};

// The kind tells _scan_word which token to make and how to read the slot's value.
enum WordKind : uint8_t {
	WORD_NONE, // an empty slot
	WORD_NULL,
	WORD_TRUE,
	WORD_FALSE,
	WORD_TYPE,
	WORD_FUNC,
	WORD_KEYWORD,
};

// Table building and scanning must both use this step from the same seed, 5381. For "if": 5381 *
// 33 + 105 = 177678, then 177678 * 33 + 102 = 5863476. Masked with 511 that gives 52, the slot
// where probing for "if" starts.
_FORCE_INLINE_ uint32_t word_hash_step(uint32_t p_hash, CharType p_char) {
	return p_hash * 33 + (uint32_t)p_char;
}

/* Every reserved word of KX in one open-addressed table, probed linearly. */
class WordTable {
	// Masking replaces a modulo, which holds only while SIZE is a power of two. The probe loops of
	// _add and find stop at an empty slot, so the table must never become full.
	enum {
		SIZE = 512, // over three times the 136 words
		MASK = SIZE - 1
	};
	// The text is kept as a pointer and not copied, so the strings handed to _add must live as
	// long as the table. The length has 8 bits, which limits a word to 255 characters.
	struct Slot {
		const char *text = nullptr;
		uint32_t hash = 0;
		int32_t value = 0;
		uint8_t length = 0;
		WordKind kind = WORD_NONE;
	};
	Slot slots[SIZE];

	// Places the word in the first free slot at or after its home slot, wrapping at the end. Words
	// are never removed, and find relies on that: a gap in the probe path means the word is not
	// there.
	void _add(const char *p_text, WordKind p_kind, int32_t p_value) {
		uint32_t h = 5381;
		int len = 0;
		for (; p_text[len]; len++)
			h = word_hash_step(h, (uint8_t)p_text[len]);
		uint32_t i = h & MASK;
		while (slots[i].kind != WORD_NONE)
			i = (i + 1) & MASK;
		slots[i].text = p_text;
		slots[i].hash = h;
		slots[i].value = p_value;
		slots[i].length = (uint8_t)len;
		slots[i].kind = p_kind;
	}

public:
	WordTable() {
		_add("null", WORD_NULL, 0);
		_add("true", WORD_TRUE, 0);
		_add("false", WORD_FALSE, 0);
		for (const WordEntry &e : type_words)
			_add(e.text, WORD_TYPE, e.value);
		// The function's own enum value is stored, so _scan_word can cast it straight back to
		// KXFunctions::Function.
		for (int i = 0; i < KXFunctions::FUNC_MAX; i++)
			_add(KXFunctions::get_func_name(KXFunctions::Function(i)), WORD_FUNC, i);
		for (const WordEntry &e : keyword_words)
			_add(e.text, WORD_KEYWORD, e.value);
	}

	// p_hash must come from word_hash_step over exactly these characters, seeded as in _add;
	// otherwise the probe starts in the wrong place and a reserved word passes as an identifier.
	// On a miss r_value is left untouched.
	_FORCE_INLINE_ WordKind find(const CharType *p_word, int p_length, uint32_t p_hash, int32_t &r_value) const {
		for (uint32_t i = p_hash & MASK;; i = (i + 1) & MASK) {
			const Slot &s = slots[i];
			if (s.kind == WORD_NONE)
				return WORD_NONE;
			// Comparing hash and length first skips other words on the same probe path without
			// reading their characters.
			if (s.hash != p_hash || s.length != p_length)
				continue;
			// Equal hashes do not prove equal words, so the characters decide. The cast through
			// uint8_t widens them the same way _add did when hashing.
			int k = 0;
			while (k < p_length && (CharType)(uint8_t)s.text[k] == p_word[k])
				k++;
			if (k == p_length) {
				r_value = s.value;
				return s.kind;
			}
		}
	}
};

// The table is built on the first call and never changes afterwards, so tokenizers can share it.
// The language guarantees that a local static is initialised once, even when several threads
// arrive together.
const WordTable &word_table() {
	static const WordTable table;
	return table;
}

// The values are bits, so one character can have several classes: '7' is 1 | 4 = 5, 'a' is 2 | 4 =
// 6 and 'g' is 2. has_class accepts a mask and is true if one of its bits matches.
enum CharClass : uint8_t {
	CLASS_DIGIT = 1,
	CLASS_LETTER = 2, // A-Z, a-z and '_'
	CLASS_HEX = 4,
};

/* The classes of the ASCII characters; every other code has none. */
struct CharClasses {
	uint8_t of[128] = {};
	CharClasses() {
		for (int c = '0'; c <= '9'; c++)
			of[c] = CLASS_DIGIT | CLASS_HEX;
		for (int c = 'a'; c <= 'z'; c++)
			of[c] = CLASS_LETTER | (c <= 'f' ? CLASS_HEX : 0);
		for (int c = 'A'; c <= 'Z'; c++)
			of[c] = CLASS_LETTER | (c <= 'F' ? CLASS_HEX : 0);
		of[(int)'_'] = CLASS_LETTER;
	}
};
const CharClasses char_classes;

// The unsigned cast lets one comparison turn away both negative and large codes before the
// 128-entry array is indexed. Letters outside ASCII therefore never start or continue a word.
_FORCE_INLINE_ bool has_class(CharType c, uint8_t p_class) {
	return (uint32_t)c < 128 && (char_classes.of[c] & p_class);
}
_FORCE_INLINE_ bool is_digit(CharType c) {
	return has_class(c, CLASS_DIGIT);
}
_FORCE_INLINE_ bool is_hex_digit(CharType c) {
	return has_class(c, CLASS_HEX);
}
_FORCE_INLINE_ bool is_word_start(CharType c) {
	return has_class(c, CLASS_LETTER);
}
_FORCE_INLINE_ bool is_word_char(CharType c) {
	return has_class(c, CLASS_LETTER | CLASS_DIGIT);
}

// The marker for the completion cursor in the source text. Its code lies above 127 and has no
// class, so it ends a word or number just before it and is then read by _advance as a token of its
// own.
const CharType CURSOR_CHAR = 0xFFFF;

} // namespace

/* Producers: each fills the record at ring_pos with the scan position and
 * moves the ring on by one. */

void KXTokenizerText::_make_token(Token p_type) {
	TokenData &td = _next_record();
	td.type = p_type;
	td.line = line;
	td.column = column;
	_record_made();
}

// Avoids building a StringName for a name seen recently. The low bits of the hash pick one cache
// entry, and the token record points at the name held there. Because ring records keep such
// pointers, an entry may not be overwritten while a record could still refer to it.
void KXTokenizerText::_make_identifier(const CharType *p_word, int p_length, uint32_t p_hash) {
	TokenData &td = _next_record();
	NameCacheEntry &entry = name_cache[p_hash & (NAME_CACHE_SIZE - 1)];
	// An unused entry cannot match by accident: its text has length 0, while a scanned word has at
	// least one character.
	bool hit = entry.hash == p_hash && entry.text.length() == p_length;
	if (hit) {
		const CharType *t = entry.text.ptr();
		for (int k = 0; k < p_length && hit; k++)
			hit = t[k] == p_word[k];
	}
	// An entry may take a new name once TK_RB_SIZE tokens have been made since its last use,
	// because the ring has then come round to the record that pointed at it. An entry last used at
	// count 100 is free again from 100 + TK_RB_SIZE. Replacing it sooner would change the name of
	// a token that can still be read.
	if (!hit && (entry.text.empty() || entry.last_use + TK_RB_SIZE <= tokens_made)) {
		entry.hash = p_hash;
		entry.text = String(p_word, p_length);
		entry.name = StringName(entry.text);
		hit = true;
	}
	if (hit) {
		entry.last_use = tokens_made;
		td.identifier = &entry.name;
	} else {
		// The cache entry belongs to another name that is still in use, so this record keeps its
		// own copy and points at that. get_token_identifier can follow the pointer either way.
		td.own_identifier = StringName(String(p_word, p_length));
		td.identifier = &td.own_identifier;
	}
	td.type = TK_IDENTIFIER;
	td.line = line;
	td.column = column;
	_record_made();
}

void KXTokenizerText::_make_built_in_func(KXFunctions::Function p_func) {
	TokenData &td = _next_record();
	td.type = TK_BUILT_IN_FUNC;
	// built_in is one integer field shared by function and type tokens; the token's type tells the
	// accessors which enum to cast it to.
	td.built_in = p_func;
	td.line = line;
	td.column = column;
	_record_made();
}

void KXTokenizerText::_make_constant(const Variant &p_constant) {
	TokenData &td = _next_record();
	td.type = TK_CONSTANT;
	td.constant = p_constant;
	td.line = line;
	td.column = column;
	_record_made();
}

void KXTokenizerText::_make_type(Variant::Type p_type) {
	TokenData &td = _next_record();
	td.type = TK_BUILT_IN_TYPE;
	td.built_in = p_type;
	td.line = line;
	td.column = column;
	_record_made();
}

void KXTokenizerText::_make_newline(int p_indentation) {
	TokenData &td = _next_record();
	td.type = TK_NEWLINE;
	// The indentation travels as an integer in the constant field. get_token_line_indent reads it
	// back, while get_token_constant refuses it because the token's type is not TK_CONSTANT.
	td.constant = p_indentation;
	td.line = line;
	td.column = column;
	_record_made();
}

void KXTokenizerText::_make_error(const String &p_error) {
	TokenData &td = _next_record();
	td.type = TK_ERROR;
	td.constant = p_error;
	td.line = line;
	td.column = column;
	_record_made();
	// The first error ends scanning. With in_error set, _advance makes this same error token on
	// each later call, so the scan functions can return on an error without moving read_pos, and
	// the lookahead fills up with errors instead of guesses.
	error_text = p_error;
	in_error = true;
}

/* A string or, after '@', a node path; read_pos is at the opening quote.
 * The column stays at the opening quote while the text is read, so errors
 * inside it are reported where it began. */
void KXTokenizerText::_scan_string() {
	bool is_node_path = false;
	if (src[read_pos] == '@') {
		is_node_path = true;
		read_pos++;
		column++;
	}
	const int start = read_pos;
	const CharType quote = src[start];
	bool triple = false;
	int i = start + 1;
	// Only double quotes can open a triple string. _peek counts from read_pos, which is already
	// past a leading '@' here, so offsets 1 and 2 are the two characters after the opening quote.
	// An empty string "" fails the second test and closes at once in the loop.
	if (quote == '"' && _peek(1) == '"' && _peek(2) == '"') {
		triple = true;
		i = start + 3;
	}

	String text;
	while (true) {
		// The end of the source and a NUL character inside it look the same here, and both leave
		// the string unterminated.
		CharType c = i < source_length ? src[i] : 0;
		if (c == 0) {
			_make_error("Unterminated String");
			return;
		}
		if (c == quote) {
			if (!triple)
				break;
			// Inside a triple string one or two quotes in a row are ordinary text; three in a row
			// close it. After the step of 2, i stands on the last quote, as it stands on the
			// single quote in the short form, so the code after the loop serves both.
			if (i + 2 < source_length && src[i + 1] == '"' && src[i + 2] == '"') {
				i += 2; // the last of the three closes
				break;
			}
			text += c;
			i++;
			continue;
		}
		if (c == CURSOR_CHAR) {
			// The text ends before the marker, which the next scan reads.
			column += i - start;
			// read_pos stays on the marker, not after it, so that the next _advance makes the
			// TK_CURSOR token.
			read_pos = i;
			if (is_node_path)
				_make_constant(NodePath(text));
			else
				_make_constant(text);
			return;
		}
		// A line break is part of the text in a triple string and an error in a short one.
		if (c == '\n') {
			if (!triple) {
				_make_error("Unexpected EOL at String.");
				return;
			}
			line++;
			column = 1;
			text += c;
			i++;
			continue;
		}
		if (c == '\\') {
			// A source that ends right after the backslash gives 0 here and is reported as
			// unterminated, not as a bad escape.
			CharType next = i + 1 < source_length ? src[i + 1] : 0;
			CharType res;
			switch (next) {
				case 0:
					_make_error("Unterminated String");
					return;
				case '"':
				case '\'':
				case '/':
				case '\\': res = next; break;
				case 'a': res = 7; break;
				case 'b': res = 8; break;
				case 'f': res = 12; break;
				case 'n': res = 10; break;
				case 'r': res = 13; break;
				case 't': res = 9; break;
				case 'v': res = 11; break;
				case 'u': {
					res = 0;
					for (int k = 0; k < 4; k++) {
						CharType h = i + 2 + k < source_length ? src[i + 2 + k] : 0;
						if (h == 0) {
							_make_error("Unterminated String");
							return;
						}
						int v = hex_digit_value(h);
						if (v < 0) {
							_make_error("Malformed hex constant in string");
							return;
						}
						res = (res << 4) | v;
					}
					// Passes the four digits; the common step of 2 below passes the backslash and
					// the 'u'.
					i += 4;
				} break;
				default:
					_make_error("Invalid escape sequence");
					return;
			}
			text += res;
			i += 2;
			continue;
		}
		text += c;
		i++;
	}

	// The token gets the column of the closing quote. For "ab" opening at column 5, i - start is
	// 3, so column 8 is recorded, and scanning goes on at column 9.
	column += i - start;
	if (is_node_path)
		_make_constant(NodePath(text));
	else
		_make_constant(text);
	read_pos = i + 1;
	column++;
}

/* A number from read_pos, a digit or the '.' before one. The token records
 * the column after the number's last character. */
void KXTokenizerText::_scan_number() {
	const int start = read_pos;
	bool period_found = false;
	bool exponent_found = false;
	bool sign_found = false;
	bool hexa_found = false;

	int i = start;
	while (i < source_length) {
		CharType c = src[i];
		if (c == '.') {
			// One period is allowed, and none after an exponent, so 1.2.3 and 1e5.2 are errors and
			// are not split into two tokens.
			if (period_found || exponent_found) {
				_make_error("Invalid numeric constant at '.'");
				return;
			}
			period_found = true;
		} else if (c == 'x') {
			// 'x' is valid only as the second character after a '0'. In 0x1F it switches to
			// hexadecimal, after which 'e' counts as a digit and no longer as an exponent mark.
			if (hexa_found || i != start + 1 || src[start] != '0') {
				_make_error("Invalid numeric constant at 'x'");
				return;
			}
			hexa_found = true;
		} else if (hexa_found && is_hex_digit(c)) {
			// taken
		} else if (!hexa_found && c == 'e') {
			if (exponent_found) {
				_make_error("Invalid numeric constant at 'e'");
				return;
			}
			exponent_found = true;
		} else if (!hexa_found && is_digit(c)) {
			// taken
		} else if ((c == '-' || c == '+') && exponent_found) {
			if (sign_found) {
				_make_error("Invalid numeric constant at '-'");
				return;
			}
			// A sign belongs to the number only once an exponent has been seen. In 3-2 the '-'
			// ends the number and becomes an operator token on the next scan.
			sign_found = true;
		} else {
			break;
		}
		i++;
	}

	const int length = i - start;
	// The loop ran at least once, so i - 1 is a valid index. The last character must be a digit,
	// which refuses unfinished numbers such as "1.", "1e" and "0x", while ".5" passes.
	CharType last = src[i - 1];
	if (!(hexa_found ? is_hex_digit(last) : is_digit(last))) {
		_make_error("Invalid numeric constant: " + String(src + start, length));
		return;
	}

	// The column moves before the token is made, so a number at column 5 with three characters
	// records column 8. Words and operators record their first column instead.
	column += length;
	if (hexa_found)
		_make_constant(String(src + start, length).hex_to_int(true));
	else if (period_found || exponent_found)
		_make_constant((double)(float)String(src + start, length).to_double());
	else
		_make_constant(String::to_int(src + start, length)); // digits only: no text needed
	read_pos = i;
}

// The hash is built while the end of the word is being found, so the characters are hashed in one
// pass. The same hash then serves the reserved word table and, if the word is not there, the
// identifier cache.
void KXTokenizerText::_scan_word() {
	const int start = read_pos;
	uint32_t hash = 5381;
	int i = start;
	while (i < source_length && is_word_char(src[i])) {
		hash = word_hash_step(hash, src[i]);
		i++;
	}
	const int length = i - start;
	const CharType *word = src + start;

	int32_t value = 0;
	switch (word_table().find(word, length, hash, value)) {
		case WORD_NULL: _make_constant(Variant()); break;
		case WORD_TRUE: _make_constant(true); break;
		case WORD_FALSE: _make_constant(false); break;
		case WORD_TYPE: _make_type(Variant::Type(value)); break;
		case WORD_FUNC: _make_built_in_func(KXFunctions::Function(value)); break;
		case WORD_KEYWORD: _make_token(Token(value)); break;
		case WORD_NONE: _make_identifier(word, length, hash); break;
	}
	// The position moves after the token is made, so the token records the column of its first
	// letter.
	read_pos = i;
	column += length;
}

// Makes one token from read_pos. Blanks and joined lines go round the loop without a token; each
// other path makes its token and returns. Once an error has occurred, the source is no longer
// read.
void KXTokenizerText::_advance() {
	if (in_error) {
		_make_error(error_text);
		return;
	}

	while (true) {
		// read_pos does not move at the end, so further calls keep making TK_EOF. This lets the
		// lookahead run past the end of a short text.
		if (read_pos >= source_length) {
			_make_token(TK_EOF);
			return;
		}
		const CharType c = src[read_pos];
		switch (c) {
			case 0:
				_make_token(TK_EOF);
				read_pos++;
				column++;
				return;
			case '\t':
			case '\r':
			case ' ':
				read_pos++;
				column++;
				continue;
			// A comment makes no token of its own. It is skipped up to its line break, which the
			// next case then handles, so a line with a trailing comment still ends in a newline
			// token. A cursor marker inside the comment is skipped with the rest.
			case '#':
				// Comment characters do not move the column.
				while (true) {
					CharType k = _peek(0);
					if (k == 0) {
						_make_token(TK_EOF);
						return;
					}
					if (k == '\n')
						break;
					read_pos++;
				}
				[[fallthrough]];
			case '\n': {
				read_pos++;
				line++;
				column = 1;
				int i = read_pos;
				while (i < source_length && (src[i] == '\t' || src[i] == ' '))
					i++;
				// A tab and a space each count as one, so two tabs give 2. The indentation is only
				// measured here; read_pos stays in front of it, and the next scan skips it as
				// blanks and moves the column along.
				_make_newline(i - read_pos);
				return;
			}
			case '\\':
				read_pos++;
				column++;
				// A carriage return may stand between the backslash and the line break, so files
				// with CR LF line ends can continue lines too.
				if (_peek(0) == '\r') {
					read_pos++;
					column++;
				}
				if (_peek(0) != '\n') {
					_make_error("Expected newline after '\\'.");
					return;
				}
				read_pos++;
				line++;
				column++; // a continued line keeps counting columns
				while (_peek(0) == '\t' || _peek(0) == ' ') {
					read_pos++;
					column++;
				}
				// No newline token is made, so the reader of the tokens sees the two source lines
				// as one.
				continue;
			case '"':
			case '\'':
				_scan_string();
				return;
			case '@':
				if (_peek(1) == '"' || _peek(1) == '\'') {
					_scan_string();
				} else {
					_make_error("Unexpected '@'");
				}
				return;
			case CURSOR_CHAR:
				_make_token(TK_CURSOR);
				read_pos++;
				column++;
				return;
			default:
				break;
		}

		// Operators and punctuation: the token records its first character.
		Token op = TK_EMPTY;
		// Cases below that match more than one character set len through the comma operator along
		// with the token. The longest form is tested first: "<<=" takes 3 characters, "<<" takes 2
		// and "<" keeps this default of 1.
		int len = 1;
		const CharType n1 = _peek(1);
		switch (c) {
			case '=': op = n1 == '=' ? (len = 2, TK_OP_EQUAL) : TK_OP_ASSIGN; break;
			// '!' gives the same token as the word "not"; likewise "&&" and "||" below give those
			// of "and" and "or". Later stages cannot tell the spellings apart.
			case '!': op = n1 == '=' ? (len = 2, TK_OP_NOT_EQUAL) : TK_OP_NOT; break;
			case '<':
				if (n1 == '=')
					op = (len = 2, TK_OP_LESS_EQUAL);
				else if (n1 == '<')
					op = _peek(2) == '=' ? (len = 3, TK_OP_ASSIGN_SHIFT_LEFT) : (len = 2, TK_OP_SHIFT_LEFT);
				else
					op = TK_OP_LESS;
				break;
			case '>':
				if (n1 == '=')
					op = (len = 2, TK_OP_GREATER_EQUAL);
				else if (n1 == '>')
					op = _peek(2) == '=' ? (len = 3, TK_OP_ASSIGN_SHIFT_RIGHT) : (len = 2, TK_OP_SHIFT_RIGHT);
				else
					op = TK_OP_GREATER;
				break;
			case '&':
				if (n1 == '&')
					op = (len = 2, TK_OP_AND);
				else if (n1 == '=')
					op = (len = 2, TK_OP_ASSIGN_BIT_AND);
				else
					op = TK_OP_BIT_AND;
				break;
			case '|':
				if (n1 == '|')
					op = (len = 2, TK_OP_OR);
				else if (n1 == '=')
					op = (len = 2, TK_OP_ASSIGN_BIT_OR);
				else
					op = TK_OP_BIT_OR;
				break;
			case '+': op = n1 == '=' ? (len = 2, TK_OP_ASSIGN_ADD) : TK_OP_ADD; break;
			case '-': op = n1 == '=' ? (len = 2, TK_OP_ASSIGN_SUB) : TK_OP_SUB; break;
			case '*': op = n1 == '=' ? (len = 2, TK_OP_ASSIGN_MUL) : TK_OP_MUL; break;
			case '/': op = n1 == '=' ? (len = 2, TK_OP_ASSIGN_DIV) : TK_OP_DIV; break;
			case '%': op = n1 == '=' ? (len = 2, TK_OP_ASSIGN_MOD) : TK_OP_MOD; break;
			case '^': op = n1 == '=' ? (len = 2, TK_OP_ASSIGN_BIT_XOR) : TK_OP_BIT_XOR; break;
			case '~': op = TK_OP_BIT_INVERT; break;
			case '[': op = TK_BRACKET_OPEN; break;
			case ']': op = TK_BRACKET_CLOSE; break;
			case '{': op = TK_CURLY_BRACKET_OPEN; break;
			case '}': op = TK_CURLY_BRACKET_CLOSE; break;
			case '(': op = TK_PARENTHESIS_OPEN; break;
			case ')': op = TK_PARENTHESIS_CLOSE; break;
			case ',': op = TK_COMMA; break;
			case ';': op = TK_SEMICOLON; break;
			case ':': op = TK_COLON; break;
			case '?': op = TK_QUESTION_MARK; break;
			case '.':
				// A period before a digit leaves op at TK_EMPTY, so that ".5" goes on to
				// _scan_number.
				if (!is_digit(n1))
					op = TK_PERIOD;
				break;
			default: break;
		}
		if (op != TK_EMPTY) {
			_make_token(op);
			read_pos += len;
			column += len;
			return;
		}

		if (is_digit(c) || c == '.')
			_scan_number();
		else if (is_word_start(c))
			_scan_word();
		else
			_make_error("Unknown character");
		return;
	}
}

// Can be called again for another text. tokens_made and the name cache are not reset: the cache
// compares last_use with tokens_made, so setting one back without the other would make entries
// look in use long after they are free.
void KXTokenizerText::set_code(const String &p_code) {
	source = p_code;
	// src points into the member copy, so source must stay unchanged for as long as scanning goes
	// on.
	src = source.c_str();
	source_length = source.length();
	read_pos = 0;
	line = 1;
	column = 1;
	ring_pos = 0;
	in_error = false;
	error_text = String();
	// Fills the current token and MAX_LOOKAHEAD tokens after it. From then on each advance scans
	// one new token at the far end, so a scan error is met well before the caller reaches it.
	for (int i = 0; i < MAX_LOOKAHEAD + 1; i++)
		_advance();
}

KXTokenizerText::~KXTokenizerText() {
}

/* Accessors. Each check names the fallback it returns, as its report shows. */

const Variant &KXTokenizerText::get_token_constant(int p_offset) const {
	// The result is a reference into the ring, so it must be used or copied before advancing
	// overwrites the record. On failure a reference is still needed, and record 0 supplies one;
	// its content has no meaning for the caller.
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, tk_rb[0].constant);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, tk_rb[0].constant);
	int ofs = _slot(p_offset);
	ERR_FAIL_COND_V(tk_rb[ofs].type!=TK_CONSTANT, tk_rb[0].constant);
	return tk_rb[ofs].constant;
}

KXTokenizer::Token KXTokenizerText::get_token(int p_offset) const {
	// Offsets count from the current token, which is 0. Negative ones reach back to earlier
	// tokens, and both directions stop at MAX_LOOKAHEAD - 1.
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, TK_ERROR);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, TK_ERROR);
	return tk_rb[_slot(p_offset)].type;
}

StringName KXTokenizerText::get_token_identifier(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, StringName());
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, StringName());
	int ofs = _slot(p_offset);
	ERR_FAIL_COND_V(tk_rb[ofs].type!=TK_IDENTIFIER, StringName());
	return *tk_rb[ofs].identifier;
}

KXFunctions::Function KXTokenizerText::get_token_built_in_func(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, KXFunctions::FUNC_MAX);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, KXFunctions::FUNC_MAX);
	int ofs = _slot(p_offset);
	ERR_FAIL_COND_V(tk_rb[ofs].type!=TK_BUILT_IN_FUNC, KXFunctions::FUNC_MAX);
	return KXFunctions::Function(tk_rb[ofs].built_in);
}

Variant::Type KXTokenizerText::get_token_type(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, Variant::NIL);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, Variant::NIL);
	int ofs = _slot(p_offset);
	ERR_FAIL_COND_V(tk_rb[ofs].type!=TK_BUILT_IN_TYPE, Variant::NIL);
	return Variant::Type(tk_rb[ofs].built_in);
}

int KXTokenizerText::get_token_line(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, -1);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, -1);
	return tk_rb[_slot(p_offset)].line;
}

int KXTokenizerText::get_token_column(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, -1);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, -1);
	return tk_rb[_slot(p_offset)].column;
}

void KXTokenizerText::get_token_position(int p_offset, int &r_line, int &r_column) const {
	// Both outputs are set before the checks, so a bad offset leaves -1 in them rather than
	// whatever the caller had there.
	r_line = -1;
	r_column = -1;
	ERR_FAIL_COND(p_offset <= -MAX_LOOKAHEAD);
	ERR_FAIL_COND(p_offset >= MAX_LOOKAHEAD);
	const TokenData &data = tk_rb[_slot(p_offset)];
	r_line = data.line;
	r_column = data.column;
}

int KXTokenizerText::get_token_line_indent(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, 0);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, 0);
	int ofs = _slot(p_offset);
	ERR_FAIL_COND_V(tk_rb[ofs].type!=TK_NEWLINE, 0);
	return tk_rb[ofs].constant;
}

String KXTokenizerText::get_token_error(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, String());
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, String());
	int ofs = _slot(p_offset);
	ERR_FAIL_COND_V(tk_rb[ofs].type!=TK_ERROR, String());
	return tk_rb[ofs].constant;
}

void KXTokenizerText::advance(int p_amount) {
	// The scanner can only move forward; zero and negative amounts are reported and change
	// nothing.
	ERR_FAIL_COND(p_amount <=0);
	for (int i = 0; i < p_amount; i++)
		_advance();
}

/* Compiled token files. All integers are little-endian 32-bit words. The
 * reader checks every length and count against the bytes that are left, in
 * 64-bit arithmetic, before it reads or sizes anything from them, and checks
 * every token's kind and payload, so that no later stage meets a token that
 * names something outside its tables. */

namespace {

// Building the value from single bytes gives the same result on any machine byte order and needs
// no alignment. The casts come before the shifts because a byte of 128 or more shifted by 24 would
// not fit a signed int.
_FORCE_INLINE_ uint32_t read_u32(const uint8_t *p_bytes) {
	return (uint32_t)p_bytes[0] | ((uint32_t)p_bytes[1] << 8) | ((uint32_t)p_bytes[2] << 16) | ((uint32_t)p_bytes[3] << 24);
}

_FORCE_INLINE_ void write_u32(uint8_t *p_bytes, uint32_t p_value) {
	p_bytes[0] = p_value & 0xFF;
	p_bytes[1] = (p_value >> 8) & 0xFF;
	p_bytes[2] = (p_value >> 16) & 0xFF;
	p_bytes[3] = (p_value >> 24) & 0xFF;
}

/* A growing byte vector written front to back. */
struct ByteWriter {
	Vector<uint8_t> bytes;
	int used = 0;

	// Must be called before at or put_u32 writes, as neither checks the room. It leaves used
	// alone. Capacity doubles so that many small writes stay cheap: with 24 bytes full and 8 more
	// wanted, need is 32 and the vector grows to 48. Near the int limit it grows to just what is
	// needed.
	bool reserve(int p_more) {
		int64_t need = (int64_t)used + p_more;
		if (need > INT32_MAX)
			return false;
		if (need > bytes.size()) {
			int64_t cap = MAX((int64_t)bytes.size() * 2, need);
			if (cap > INT32_MAX)
				cap = need;
			if (bytes.resize((int)cap) != OK)
				return false;
		}
		return true;
	}
	// The pointer holds until the next reserve, which may move the storage.
	uint8_t *at(int p_pos) { return bytes.ptr() + p_pos; }
	void put_u32(uint32_t p_value) {
		write_u32(at(used), p_value);
		used += 4;
	}
};

} // namespace

const uint8_t KXTokenizerBuffer::IDENTIFIER_MASK;

void KXTokenizerBuffer::_clear() {
	identifiers.clear();
	constants.clear();
	line_map.clear();
	tokens.clear();
	token = 0;
	line_hint = 0;
}

Error KXTokenizerBuffer::set_code_buffer(const Vector<uint8_t> &p_buffer) {
	return set_code_buffer(p_buffer.ptr(), p_buffer.size());
}

Error KXTokenizerBuffer::set_code_buffer(const uint8_t *p_buffer, int p_len) {
	_clear();
	Error err = _load(p_buffer, p_len);
	if (err != OK)
		_clear(); // nothing half-read stays behind for the accessors
	return err;
}

Error KXTokenizerBuffer::_load(const uint8_t *p_buffer, int p_len) {
	const uint8_t *buf = p_buffer;
	// The header takes 24 bytes: the four-letter mark, the version and four counts.
	ERR_FAIL_COND_V(p_len < 24 || !buf, ERR_INVALID_DATA);
	ERR_FAIL_COND_V(buf[0] != 'K' || buf[1] != 'X' || buf[2] != 'S' || buf[3] != 'C', ERR_INVALID_DATA);

	int32_t version = (int32_t)read_u32(buf + 4);
	ERR_FAIL_COND_V(version>11, ERR_INVALID_DATA);

	// The counts are widened to 64 bits so that later products cannot wrap. A line count of
	// 536870912 times 8 is 2^32, which would be 0 in 32 bits and pass the size check.
	uint64_t identifier_count = read_u32(buf + 8);
	uint64_t constant_count = read_u32(buf + 12);
	uint64_t line_count = read_u32(buf + 16);
	uint64_t token_count = read_u32(buf + 20);

	const uint8_t *b = buf + 24;
	uint64_t total_len = (uint64_t)p_len - 24;

	// Identifiers: a length L, then L masked bytes ending in a NUL.
	Vector<char> name_bytes;
	// The list grows as entries are read and is not sized from the count, so a huge count in a
	// short file fails at the first missing byte without a large allocation.
	for (uint64_t i = 0; i < identifier_count; i++) {
		ERR_FAIL_COND_V(total_len < 4, ERR_INVALID_DATA);
		uint64_t len = read_u32(b);
		b += 4;
		total_len -= 4;
		ERR_FAIL_COND_V(len==0, ERR_INVALID_DATA);
		ERR_FAIL_COND_V(len>total_len, ERR_INVALID_DATA);
		if (name_bytes.resize((int)len) != OK)
			return ERR_OUT_OF_MEMORY;
		char *n = name_bytes.ptr();
		for (uint64_t k = 0; k < len; k++)
			n[k] = (char)(b[k] ^ IDENTIFIER_MASK);
		// The last byte is forced to NUL whatever the file holds, so parse_utf8 stops inside the
		// buffer. It also stops at the first NUL, which drops the padding the writer adds.
		n[len - 1] = 0;
		String name;
		bool invalid_utf8 = name.parse_utf8(n);
		ERR_FAIL_COND_V(invalid_utf8, ERR_INVALID_DATA);
		identifiers.push_back(StringName(name));
		b += len;
		total_len -= len;
	}

	// Constants, each in the Variant binary encoding.
	for (uint64_t i = 0; i < constant_count; i++) {
		Variant value;
		int used = 0;
		Error err = decode_variant(value, b, (int)MIN(total_len, (uint64_t)INT32_MAX), &used);
		if (err != OK)
			return err;
		// decode_variant reports how many bytes it took. That must be above zero and within what
		// is left, or b and total_len would no longer agree.
		ERR_FAIL_COND_V(used<=0 || (uint64_t)used>total_len, ERR_INVALID_DATA);
		constants.push_back(value);
		b += used;
		total_len -= used;
	}

	// The line map: a token index and a line word per entry.
	ERR_FAIL_COND_V(line_count*8>total_len, ERR_INVALID_DATA);
	if (line_map.resize((int)line_count) != OK)
		return ERR_OUT_OF_MEMORY;
	LineEntry *lm = line_map.ptr();
	// _line_word needs strictly rising token indexes. An equal index counts as out of order too,
	// so that _sort_line_map also removes repeats.
	bool ascending = true;
	for (uint64_t i = 0; i < line_count; i++) {
		lm[i].token = read_u32(b);
		lm[i].line_word = read_u32(b + 4);
		b += 8;
		if (i > 0 && lm[i].token <= lm[i - 1].token)
			ascending = false;
	}
	total_len -= line_count * 8;
	if (!ascending)
		_sort_line_map();

	// Tokens: one byte when the payload is 0, else four with bit 7 of the first set.
	ERR_FAIL_COND_V(token_count>total_len, ERR_INVALID_DATA);
	if (tokens.resize((int)token_count) != OK)
		return ERR_OUT_OF_MEMORY;
	uint32_t *tw = tokens.ptr();
	const uint32_t identifier_size = identifiers.size();
	const uint32_t constant_size = constants.size();
	for (uint64_t i = 0; i < token_count; i++) {
		ERR_FAIL_COND_V(total_len < 1, ERR_INVALID_DATA);
		uint32_t word;
		if (b[0] & TOKEN_BYTE_MASK) {
			ERR_FAIL_COND_V(total_len < 4, ERR_INVALID_DATA);
			// The flag marks the four-byte form in the file only. It is cleared here, so in memory
			// a word holds just the kind and the payload.
			word = read_u32(b) & ~(uint32_t)TOKEN_BYTE_MASK;
			b += 4;
			total_len -= 4;
		} else {
			word = b[0];
			b++;
			total_len--;
		}
		uint32_t kind = word & TOKEN_MASK;
		uint32_t payload = word >> TOKEN_BITS;
		// Error and cursor tokens are refused because parse_code_string never writes them.
		ERR_FAIL_COND_V(kind>=TK_MAX || kind==TK_ERROR || kind==TK_CURSOR, ERR_INVALID_DATA);
		switch (kind) {
			case TK_IDENTIFIER: ERR_FAIL_COND_V(payload>=identifier_size, ERR_INVALID_DATA); break;
			case TK_CONSTANT: ERR_FAIL_COND_V(payload>=constant_size, ERR_INVALID_DATA); break;
			case TK_BUILT_IN_TYPE: ERR_FAIL_COND_V(payload>=Variant::VARIANT_MAX, ERR_INVALID_DATA); break;
			case TK_BUILT_IN_FUNC: ERR_FAIL_COND_V(payload>=KXFunctions::FUNC_MAX, ERR_INVALID_DATA); break;
			default: break;
		}
		tw[i] = word;
	}
	// The writer ends every stream with TK_EOF. A stream that ends on any other
	// token would leave readers at that token for ever: advancing stops at the
	// last token.
	ERR_FAIL_COND_V(token_count > 0 && (tw[token_count - 1] & TOKEN_MASK) != TK_EOF, ERR_INVALID_DATA);
	token = 0;
	return OK;
}

/* Entries come sorted from the writer; any other order is sorted here, a
 * repeated index keeping the entry that came last. */
void KXTokenizerBuffer::_sort_line_map() {
	// The original position breaks ties between equal indexes, which makes the result independent
	// of whether the sort keeps equal items in order.
	struct Ranked {
		LineEntry entry;
		int order;
		bool operator<(const Ranked &p_other) const {
			if (entry.token != p_other.entry.token)
				return entry.token < p_other.entry.token;
			return order < p_other.order;
		}
	};
	int count = line_map.size();
	Vector<Ranked> ranked;
	if (ranked.resize(count) != OK) {
		// Without memory for sorting, the map is emptied rather than left unsorted. Line and
		// column queries then answer -1, and the tokens stay usable.
		line_map.clear();
		return;
	}
	Ranked *r = ranked.ptr();
	const LineEntry *lm = line_map.ptr();
	for (int i = 0; i < count; i++)
		r[i] = { lm[i], i };
	SortArray<Ranked> sorter;
	sorter.sort(r, count);

	LineEntry *out = line_map.ptr();
	int kept = 0;
	for (int i = 0; i < count; i++) {
		if (i + 1 < count && r[i + 1].entry.token == r[i].entry.token)
			continue; // a later entry for the same index replaces this one
		out[kept++] = r[i].entry;
	}
	line_map.resize(kept);
}

// Scans the text and writes the format that _load reads. Names and constants are stored once and
// tokens refer to them by index. Any failure gives an empty vector, which cannot be mistaken for a
// result, since that holds at least the header.
Vector<uint8_t> KXTokenizerBuffer::parse_code_string(const String &p_code) {
	KXTokenizerText tt;
	tt.set_code(p_code);

	Map<StringName, int> identifier_map;
	HashMap<Variant, int, VariantHasher> constant_map;
	Vector<StringName> identifier_list;
	Vector<Variant> constant_list;
	Vector<LineEntry> line_list;
	Vector<uint32_t> token_list;

	int last_line = -1;
	int token_count = 0;
	while (true) {
		Token kind = tt.get_token();
		// Neither an error nor a completion cursor has a place in the format.
		ERR_FAIL_COND_V(kind==TK_ERROR || kind==TK_CURSOR, Vector<uint8_t>());

		int line = tt.get_token_line();
		if (line != last_line) {
			// A line the line word cannot hold would come back as another line.
			ERR_FAIL_COND_V(line<0 || line>LINE_MASK, Vector<uint8_t>());
			line_list.push_back({ (uint32_t)token_count, (uint32_t)line });
			last_line = line;
		}

		uint32_t payload = 0;
		switch (kind) {
			case TK_IDENTIFIER: {
				StringName name = tt.get_token_identifier();
				Map<StringName, int>::Element *e = identifier_map.find(name);
				if (e) {
					payload = e->get();
				} else {
					payload = identifier_list.size();
					identifier_map.insert(name, payload);
					identifier_list.push_back(name);
				}
			} break;
			case TK_CONSTANT: {
				// This refers to the scanner's ring, so it has to be copied into the list before
				// the advance at the end of the loop.
				const Variant &value = tt.get_token_constant();
				int *index = constant_map.getptr(value);
				if (index) {
					payload = *index;
				} else {
					payload = constant_list.size();
					constant_map.set(value, payload);
					constant_list.push_back(value);
				}
			} break;
			case TK_BUILT_IN_TYPE: payload = tt.get_token_type(); break;
			case TK_BUILT_IN_FUNC: payload = tt.get_token_built_in_func(); break;
			case TK_NEWLINE: payload = tt.get_token_line_indent(); break;
			default: break;
		}
		// A payload past 24 bits would spill into nothing: refuse the text.
		ERR_FAIL_COND_V(payload>TOKEN_PAYLOAD_MAX, Vector<uint8_t>());
		token_list.push_back(((uint32_t)kind) | (payload << TOKEN_BITS));
		token_count++;
		// The test comes after the push, so the TK_EOF token is stored as well; _load requires it
		// as the last token.
		if (kind == TK_EOF)
			break;
		tt.advance();
	}

	ByteWriter w;
	if (!w.reserve(24))
		return Vector<uint8_t>();
	memcpy(w.at(0), "KXSC", 4);
	w.used = 4;
	w.put_u32(BYTECODE_VERSION);
	w.put_u32(identifier_list.size());
	w.put_u32(constant_list.size());
	w.put_u32(line_list.size());
	w.put_u32(token_list.size());

	for (int i = 0; i < identifier_list.size(); i++) {
		CharString cs = String(identifier_list[i]).utf8();
		int len = cs.length() + 1;
		// Rounds the length, NUL included, up to a multiple of 4: "abc" needs 4 bytes and stays 4,
		// "node" needs 5 and takes 8. The extra bytes are masked zeros.
		int padded = (len + 3) & ~3;
		if (!w.reserve(4 + padded))
			return Vector<uint8_t>();
		w.put_u32(padded);
		uint8_t *d = w.at(w.used);
		const char *s = cs.get_data();
		for (int k = 0; k < padded; k++)
			d[k] = (uint8_t)((k < len - 1 ? (uint8_t)s[k] : 0) ^ IDENTIFIER_MASK);
		w.used += padded;
	}

	for (int i = 0; i < constant_list.size(); i++) {
		int len = 0;
		// The first call has no buffer and only measures; the second writes into the room reserved
		// for that length.
		Error err = encode_variant(constant_list[i], nullptr, len);
		ERR_FAIL_COND_V(err!=OK, Vector<uint8_t>());
		if (!w.reserve(len))
			return Vector<uint8_t>();
		err = encode_variant(constant_list[i], w.at(w.used), len);
		ERR_FAIL_COND_V(err!=OK, Vector<uint8_t>());
		w.used += len;
	}

	if (!w.reserve(line_list.size() * 8))
		return Vector<uint8_t>();
	for (int i = 0; i < line_list.size(); i++) {
		w.put_u32(line_list[i].token);
		w.put_u32(line_list[i].line_word);
	}

	for (int i = 0; i < token_list.size(); i++) {
		uint32_t word = token_list[i];
		// A word no larger than TOKEN_MASK has payload 0 and fits one byte. So the identifier with
		// index 0 takes one byte, and the one with index 1 takes four.
		if (word <= TOKEN_MASK) {
			if (!w.reserve(1))
				return Vector<uint8_t>();
			*w.at(w.used) = (uint8_t)word;
			w.used++;
		} else {
			if (!w.reserve(4))
				return Vector<uint8_t>();
			w.put_u32(word | TOKEN_BYTE_MASK);
		}
	}

	// Cuts off the spare room left by the doubling in reserve.
	w.bytes.resize(w.used);
	return w.bytes;
}

// Finds the last entry whose token index is not above p_token; an entry holds until the next one
// begins. With entries at 0, 5 and 9, token 7 gets the entry at 5. The map must not be empty,
// which the callers check. It updates line_hint although it is const, so one object must not be
// queried from two threads at once.
uint32_t KXTokenizerBuffer::_line_word(int64_t p_token) const {
	const LineEntry *lm = line_map.ptr();
	const int count = line_map.size();
	// The parser asks for positions near the last one asked, a token's line
	// and then its column: a few steps from the entry found last give the
	// answer the search below would.
	int at = line_hint < count ? line_hint : 0;
	for (int step = 0; step < 8; step++) {
		if ((int64_t)lm[at].token > p_token) {
			if (at == 0)
				return lm[0].line_word; // before the first entry: the first holds
			at--;
		} else if (at + 1 < count && (int64_t)lm[at + 1].token <= p_token) {
			at++;
		} else {
			line_hint = at;
			return lm[at].line_word;
		}
	}
	// Entries before lo start at or before p_token, and entries from hi on start after it. When
	// the two meet, lo - 1 is the entry wanted.
	int lo = 0;
	int hi = count;
	// The first entry whose index is above p_token; the one before it holds.
	while (lo < hi) {
		int mid = (lo + hi) / 2;
		if ((int64_t)lm[mid].token <= p_token)
			lo = mid + 1;
		else
			hi = mid;
	}
	line_hint = lo > 0 ? lo - 1 : 0;
	return lm[line_hint].line_word;
}

const Variant &KXTokenizerBuffer::get_token_constant(int p_offset) const {
	// Unlike the text scanner, the buffer accessors do not compare the token's kind. The caller
	// must ask get_token first, or the payload of another kind is read as an index.
	int64_t offset = token + p_offset;
	ERR_FAIL_INDEX_V(offset, tokens.size(), nil_value);
	int64_t constant = tokens[offset] >> TOKEN_BITS;
	ERR_FAIL_INDEX_V(constant, (uint32_t)constants.size(), nil_value);
	return constants[constant];
}

KXTokenizer::Token KXTokenizerBuffer::get_token(int p_offset) const {
	int64_t offset = token + p_offset;
	// Looking beyond either end is normal for a parser, so it gives TK_EOF without a report. An
	// empty buffer therefore reads as an empty program.
	if (offset < 0 || offset >= tokens.size())
		return TK_EOF;
	return Token(tokens.ptr()[offset] & TOKEN_MASK);
}

StringName KXTokenizerBuffer::get_token_identifier(int p_offset) const {
	int64_t offset = token + p_offset;
	ERR_FAIL_INDEX_V(offset, tokens.size(), StringName());
	int64_t identifier = tokens[offset] >> TOKEN_BITS;
	ERR_FAIL_INDEX_V(identifier, (uint32_t)identifiers.size(), StringName());
	return identifiers[identifier];
}

KXFunctions::Function KXTokenizerBuffer::get_token_built_in_func(int p_offset) const {
	int64_t offset = token + p_offset;
	ERR_FAIL_INDEX_V(offset, tokens.size(), KXFunctions::FUNC_MAX);
	return KXFunctions::Function(tokens[offset] >> TOKEN_BITS);
}

Variant::Type KXTokenizerBuffer::get_token_type(int p_offset) const {
	int64_t offset = token + p_offset;
	ERR_FAIL_INDEX_V(offset, tokens.size(), Variant::NIL);
	return Variant::Type(tokens[offset] >> TOKEN_BITS);
}

int KXTokenizerBuffer::get_token_line(int p_offset) const {
	if (line_map.empty())
		return -1;
	return _line_word(token + p_offset) & LINE_MASK;
}

int KXTokenizerBuffer::get_token_column(int p_offset) const {
	if (line_map.empty())
		return -1;
	// The column sits in the bits above the line number. parse_code_string stores the line alone,
	// so its output gives column 0 here.
	return _line_word(token + p_offset) >> LINE_BITS;
}

void KXTokenizerBuffer::get_token_position(int p_offset, int &r_line, int &r_column) const {
	if (line_map.empty()) {
		r_line = -1;
		r_column = -1;
		return;
	}
	const uint32_t word = _line_word(token + p_offset);
	r_line = word & LINE_MASK;
	r_column = word >> LINE_BITS;
}

int KXTokenizerBuffer::get_token_line_indent(int p_offset) const {
	int64_t offset = token + p_offset;
	ERR_FAIL_INDEX_V(offset, tokens.size(), 0);
	return tokens[offset] >> TOKEN_BITS;
}

String KXTokenizerBuffer::get_token_error(int p_offset) const {
	(void)p_offset;
	// Loading refuses error tokens, so a request for an error text is always reported as a mistake
	// of the caller.
	ERR_FAIL_V(String());
}

void KXTokenizerBuffer::advance(int p_amount) {
	// A move beyond the last token is reported and leaves the position as it was, so the reader
	// stays where it is, and at the last token that means TK_EOF.
	ERR_FAIL_INDEX(p_amount+token, tokens.size());
	token += p_amount;
}
