/* The text tokenizer: source to (kind, payload, line, column) for every
 * operator, escape, literal form and error text; the look-ahead window and
 * its misuse reports; the display names. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

typedef KXTokenizer K;

// One row of a scanning table. The tables below are lists of these, and check_cases runs them, so
// a new scanning rule is normally covered by adding a row and not by writing a new loop.
struct ScanCase {
	// Used as the label in failure messages, since the source itself may hold line feeds, a NUL or
	// the cursor character.
	const char *name;
	String source;
	// The whole expected stream, including its last row, which is TK_EOF or TK_ERROR. The second
	// field is the payload as text: type and value for a constant, the indentation for a newline,
	// the number of a built-in type or function, the message for an error, and empty for the other
	// kinds. The column depends on the kind: a word or operator reports its first character, a
	// number the column after its last character, and a string its closing quote.
	std::vector<TokenRow> tokens;
};

// For sources with characters outside ASCII, such as the completion marker U+FFFF, which are
// written below as wide literals.
String wide(const wchar_t *p_text) {
	return String(p_text);
}

/* A text of these characters, which may hold a NUL. */
String chars(std::initializer_list<CharType> p_chars) {
	// A literal passed as a pointer would end at its first NUL, so the text is built by size
	// instead. The size counts the terminator: for 'a', 0, 'b' the string is resized to 4, the
	// loop fills indices 0 to 2 and leaves i at 3, where the closing zero goes.
	String s;
	s.resize((int)p_chars.size() + 1);
	int i = 0;
	for (CharType c : p_chars)
		s[i++] = c;
	s[i] = 0;
	return s;
}

// Scans each case and compares the complete stream, so a surplus or missing token fails as well as
// a wrong one. The checks are EXPECTs, which lets the rest of a table run after one row fails.
void check_cases(const std::vector<ScanCase> &p_cases) {
	for (const ScanCase &c : p_cases) {
		// A capture for each case, so a report is charged to the source that caused it. Rows that
		// expect TK_ERROR must pass this check too: bad source text is answered with an error
		// token, and engine reports are left for misuse of the accessors.
		ReportCapture reports;
		EXPECT_EQ(scan_text(c.source), c.tokens) << c.name;
		EXPECT_TRUE(reports.empty()) << c.name << ": " << (reports.empty() ? "" : reports.last().error);
	}
}

// The table loop checks each operator with spaces around it; the cases after it check operators
// that touch their neighbours, where the scanner has to decide by itself where one token ends.
TEST(KXTokenizerText, OperatorsAndPunctuation) {
	// Each operator alone between two names: its kind, at column 3.
	struct Op {
		const char *text;
		K::Token kind;
	};
	// The order of the rows has no effect, because each operator is scanned in a text of its own.
	// Operators that begin alike are all listed: if "<<=" were read as "<<" and "=", the stream
	// would have one token too many and the row would fail.
	const Op ops[] = {
		{ "==", K::TK_OP_EQUAL },
		{ "=", K::TK_OP_ASSIGN },
		{ "!=", K::TK_OP_NOT_EQUAL },
		{ "!", K::TK_OP_NOT },
		{ "<=", K::TK_OP_LESS_EQUAL },
		{ "<<=", K::TK_OP_ASSIGN_SHIFT_LEFT },
		{ "<<", K::TK_OP_SHIFT_LEFT },
		{ "<", K::TK_OP_LESS },
		{ ">=", K::TK_OP_GREATER_EQUAL },
		{ ">>=", K::TK_OP_ASSIGN_SHIFT_RIGHT },
		{ ">>", K::TK_OP_SHIFT_RIGHT },
		{ ">", K::TK_OP_GREATER },
		{ "&&", K::TK_OP_AND },
		{ "&=", K::TK_OP_ASSIGN_BIT_AND },
		{ "&", K::TK_OP_BIT_AND },
		{ "||", K::TK_OP_OR },
		{ "|=", K::TK_OP_ASSIGN_BIT_OR },
		{ "|", K::TK_OP_BIT_OR },
		{ "+=", K::TK_OP_ASSIGN_ADD },
		{ "+", K::TK_OP_ADD },
		{ "-=", K::TK_OP_ASSIGN_SUB },
		{ "-", K::TK_OP_SUB },
		{ "*=", K::TK_OP_ASSIGN_MUL },
		{ "*", K::TK_OP_MUL },
		{ "/=", K::TK_OP_ASSIGN_DIV },
		{ "/", K::TK_OP_DIV },
		{ "%=", K::TK_OP_ASSIGN_MOD },
		{ "%", K::TK_OP_MOD },
		{ "^=", K::TK_OP_ASSIGN_BIT_XOR },
		{ "^", K::TK_OP_BIT_XOR },
		{ "~", K::TK_OP_BIT_INVERT },
		{ "[", K::TK_BRACKET_OPEN },
		{ "]", K::TK_BRACKET_CLOSE },
		{ "{", K::TK_CURLY_BRACKET_OPEN },
		{ "}", K::TK_CURLY_BRACKET_CLOSE },
		{ "(", K::TK_PARENTHESIS_OPEN },
		{ ")", K::TK_PARENTHESIS_CLOSE },
		{ ",", K::TK_COMMA },
		{ ";", K::TK_SEMICOLON },
		{ ":", K::TK_COLON },
		{ "?", K::TK_QUESTION_MARK },
		{ ".", K::TK_PERIOD },
	};
	for (const Op &op : ops) {
		int len = (int)strlen(op.text);
		// The operator starts at column 3, after "a" and a space, so "b" stands at 3 + len + 1 and
		// the end one further. For "<<=", len is 3, which puts "b" at column 7 and TK_EOF at 8.
		std::vector<TokenRow> want = {
			{ K::TK_IDENTIFIER, "a", 1, 1 },
			{ op.kind, "", 1, 3 },
			{ K::TK_IDENTIFIER, "b", 1, 4 + len },
			{ K::TK_EOF, "", 1, 5 + len },
		};
		EXPECT_EQ(scan_text(String("a ") + op.text + " b"), want) << op.text;
	}

	// Without spaces the longest operator wins, and a space inside splits it: "< <=" is two
	// tokens. In "x .5" the period starts a number, whose column is 5 because its digits end at
	// column 4, while in "x.y" it is a token of its own. The minus of "a-1" stays an operator, so
	// the constant is 1 and not -1.
	check_cases({
	        { "a<<=b", "a<<=b", { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_OP_ASSIGN_SHIFT_LEFT, "", 1, 2 }, { K::TK_IDENTIFIER, "b", 1, 5 }, { K::TK_EOF, "", 1, 6 } } },
	        { "a< <=b", "a< <=b", { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_OP_LESS, "", 1, 2 }, { K::TK_OP_LESS_EQUAL, "", 1, 4 }, { K::TK_IDENTIFIER, "b", 1, 6 }, { K::TK_EOF, "", 1, 7 } } },
	        { "x.y", "x.y", { { K::TK_IDENTIFIER, "x", 1, 1 }, { K::TK_PERIOD, "", 1, 2 }, { K::TK_IDENTIFIER, "y", 1, 3 }, { K::TK_EOF, "", 1, 4 } } },
	        { "x .5", "x .5", { { K::TK_IDENTIFIER, "x", 1, 1 }, { K::TK_CONSTANT, "float 0.5", 1, 5 }, { K::TK_EOF, "", 1, 5 } } },
	        { "operator at the end", "a=", { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_OP_ASSIGN, "", 1, 2 }, { K::TK_EOF, "", 1, 3 } } },
	        { "a-1 is no negative literal", "a-1", { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_OP_SUB, "", 1, 2 }, { K::TK_CONSTANT, "int 1", 1, 4 }, { K::TK_EOF, "", 1, 4 } } },
	});
}

// Words are compared whole and by case: "sinx" and "is_nan2" are identifiers although they begin
// with function names, and "Null" and "TRUE" are identifiers too.
TEST(KXTokenizerText, WordsKeywordsAndTypes) {
	// "and", "or" and "not" must give the same kinds as "&&", "||" and "!". Rect3 and AABB are two
	// spellings of one type, hence the same payload 11. Constants made from words, such as "true",
	// keep the column of their first letter, unlike numbers.
	check_cases({
	        { "and or not", "and or not && || !", { { K::TK_OP_AND, "", 1, 1 }, { K::TK_OP_OR, "", 1, 5 }, { K::TK_OP_NOT, "", 1, 8 }, { K::TK_OP_AND, "", 1, 12 }, { K::TK_OP_OR, "", 1, 15 }, { K::TK_OP_NOT, "", 1, 18 }, { K::TK_EOF, "", 1, 19 } } },
	        { "literal words", "null true false Null TRUE", { { K::TK_CONSTANT, "Nil ", 1, 1 }, { K::TK_CONSTANT, "bool True", 1, 6 }, { K::TK_CONSTANT, "bool False", 1, 11 }, { K::TK_IDENTIFIER, "Null", 1, 17 }, { K::TK_IDENTIFIER, "TRUE", 1, 22 }, { K::TK_EOF, "", 1, 26 } } },
	        { "remote PI self", "remote PI self", { { K::TK_KW_REMOTE, "", 1, 1 }, { K::TK_CONST_PI, "", 1, 8 }, { K::TK_SELF, "", 1, 11 }, { K::TK_EOF, "", 1, 15 } } },
	        { "bounding box spellings", "Rect3 AABB ColorArray", { { K::TK_BUILT_IN_TYPE, "11", 1, 1 }, { K::TK_BUILT_IN_TYPE, "11", 1, 7 }, { K::TK_BUILT_IN_TYPE, "28", 1, 12 }, { K::TK_EOF, "", 1, 22 } } },
	        { "functions", "sin instance_from_id Color8 print_stack", { { K::TK_BUILT_IN_FUNC, "0", 1, 1 }, { K::TK_BUILT_IN_FUNC, "65", 1, 5 }, { K::TK_BUILT_IN_FUNC, "63", 1, 22 }, { K::TK_BUILT_IN_FUNC, "64", 1, 29 }, { K::TK_EOF, "", 1, 40 } } },
	        { "identifiers", "_x a1_b sinx is_nan2", { { K::TK_IDENTIFIER, "_x", 1, 1 }, { K::TK_IDENTIFIER, "a1_b", 1, 4 }, { K::TK_IDENTIFIER, "sinx", 1, 9 }, { K::TK_IDENTIFIER, "is_nan2", 1, 14 }, { K::TK_EOF, "", 1, 21 } } },
	});

	// Every keyword, type name and function name reads as its own token.
	struct Word {
		const char *text;
		K::Token kind;
		// The Variant type for TK_BUILT_IN_TYPE rows. For the other kinds it is 0 and is not
		// compared.
		int payload;
	};
	// Words already covered by the cases above, such as "remote", "self", "AABB" and "ColorArray",
	// are not repeated here. A new keyword or type name needs a row in one of the two places,
	// since this list is written by hand.
	const Word keywords[] = {
		{ "in", K::TK_OP_IN, 0 },
		{ "func", K::TK_KW_FUNC, 0 },
		{ "class", K::TK_KW_CLASS, 0 },
		{ "extends", K::TK_KW_EXTENDS, 0 },
		{ "onready", K::TK_KW_ONREADY, 0 },
		{ "tool", K::TK_KW_TOOL, 0 },
		{ "static", K::TK_KW_STATIC, 0 },
		{ "export", K::TK_KW_EXPORT, 0 },
		{ "setget", K::TK_KW_SETGET, 0 },
		{ "var", K::TK_KW_VAR, 0 },
		{ "preload", K::TK_KW_PRELOAD, 0 },
		{ "assert", K::TK_KW_ASSERT, 0 },
		{ "yield", K::TK_KW_YIELD, 0 },
		{ "signal", K::TK_KW_SIGNAL, 0 },
		{ "breakpoint", K::TK_KW_BREAKPOINT, 0 },
		{ "master", K::TK_KW_MASTER, 0 },
		{ "slave", K::TK_KW_SLAVE, 0 },
		{ "sync", K::TK_KW_SYNC, 0 },
		{ "const", K::TK_KW_CONST, 0 },
		{ "enum", K::TK_KW_ENUM, 0 },
		{ "if", K::TK_KW_IF, 0 },
		{ "elif", K::TK_KW_ELIF, 0 },
		{ "else", K::TK_KW_ELSE, 0 },
		{ "for", K::TK_KW_FOR, 0 },
		{ "while", K::TK_KW_WHILE, 0 },
		{ "do", K::TK_KW_DO, 0 },
		{ "switch", K::TK_KW_SWITCH, 0 },
		{ "case", K::TK_KW_CASE, 0 },
		{ "break", K::TK_KW_BREAK, 0 },
		{ "continue", K::TK_KW_CONTINUE, 0 },
		{ "return", K::TK_KW_RETURN, 0 },
		{ "pass", K::TK_KW_PASS, 0 },
		{ "bool", K::TK_BUILT_IN_TYPE, Variant::BOOL },
		{ "int", K::TK_BUILT_IN_TYPE, Variant::INT },
		{ "float", K::TK_BUILT_IN_TYPE, Variant::REAL },
		{ "String", K::TK_BUILT_IN_TYPE, Variant::STRING },
		{ "Vector2", K::TK_BUILT_IN_TYPE, Variant::VECTOR2 },
		{ "Rect2", K::TK_BUILT_IN_TYPE, Variant::RECT2 },
		{ "Matrix32", K::TK_BUILT_IN_TYPE, Variant::MATRIX32 },
		{ "Vector3", K::TK_BUILT_IN_TYPE, Variant::VECTOR3 },
		{ "Plane", K::TK_BUILT_IN_TYPE, Variant::PLANE },
		{ "Quat", K::TK_BUILT_IN_TYPE, Variant::QUAT },
		{ "Matrix3", K::TK_BUILT_IN_TYPE, Variant::MATRIX3 },
		{ "Transform", K::TK_BUILT_IN_TYPE, Variant::TRANSFORM },
		{ "Color", K::TK_BUILT_IN_TYPE, Variant::COLOR },
		{ "Image", K::TK_BUILT_IN_TYPE, Variant::IMAGE },
		{ "RID", K::TK_BUILT_IN_TYPE, Variant::_RID },
		{ "Object", K::TK_BUILT_IN_TYPE, Variant::OBJECT },
		{ "InputEvent", K::TK_BUILT_IN_TYPE, Variant::INPUT_EVENT },
		{ "NodePath", K::TK_BUILT_IN_TYPE, Variant::NODE_PATH },
		{ "Dictionary", K::TK_BUILT_IN_TYPE, Variant::DICTIONARY },
		{ "Array", K::TK_BUILT_IN_TYPE, Variant::ARRAY },
		{ "RawArray", K::TK_BUILT_IN_TYPE, Variant::RAW_ARRAY },
		{ "IntArray", K::TK_BUILT_IN_TYPE, Variant::INT_ARRAY },
		{ "FloatArray", K::TK_BUILT_IN_TYPE, Variant::REAL_ARRAY },
		{ "StringArray", K::TK_BUILT_IN_TYPE, Variant::STRING_ARRAY },
		{ "Vector2Array", K::TK_BUILT_IN_TYPE, Variant::VECTOR2_ARRAY },
		{ "Vector3Array", K::TK_BUILT_IN_TYPE, Variant::VECTOR3_ARRAY },
	};
	// A new tokenizer for each word, so nothing carries over from the one before. TK_EOF at offset
	// 1 shows that the word was consumed as a single token and not cut into a keyword and a rest.
	for (const Word &w : keywords) {
		KXTokenizerText tk;
		tk.set_code(w.text);
		EXPECT_EQ(tk.get_token(), w.kind) << w.text;
		if (w.kind == K::TK_BUILT_IN_TYPE) {
			EXPECT_EQ(tk.get_token_type(), w.payload) << w.text;
		}
		EXPECT_EQ(tk.get_token(1), K::TK_EOF) << w.text;
	}
	// The names come from KXFunctions itself, so a function added to the enum is covered without
	// touching this test. The payload must be the function's own index, which also fails if two
	// functions share a name.
	for (int f = 0; f < KXFunctions::FUNC_MAX; f++) {
		KXTokenizerText tk;
		tk.set_code(KXFunctions::get_func_name(KXFunctions::Function(f)));
		EXPECT_EQ(tk.get_token(), K::TK_BUILT_IN_FUNC) << f;
		EXPECT_EQ(tk.get_token_built_in_func(), f);
	}
}

TEST(KXTokenizerText, TypeWords) {
	// Each type's word reads back as that type; the first of two words
	// (AABB before Rect3) is the one given, and Nil has none.
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		const char *word = KXTokenizer::get_type_word(Variant::Type(t));
		// Nil has no word because a script writes it as the constant "null", not as a type name.
		if (t == Variant::NIL) {
			EXPECT_EQ(word, nullptr);
			continue;
		}
		// An ASSERT, because set_code below would otherwise be handed a null pointer.
		ASSERT_NE(word, nullptr) << t;
		KXTokenizerText tk;
		tk.set_code(word);
		EXPECT_EQ(tk.get_token(), K::TK_BUILT_IN_TYPE) << word;
		EXPECT_EQ(tk.get_token_type(), t) << word;
	}
	// The loop accepts either spelling, since both scan to the same type, so the preferred one is
	// pinned here. The two lines after it pin words that differ from their enum names: REAL is
	// written "float" and REAL_ARRAY "FloatArray".
	EXPECT_STREQ(KXTokenizer::get_type_word(Variant::_AABB), "AABB");
	EXPECT_STREQ(KXTokenizer::get_type_word(Variant::REAL_ARRAY), "FloatArray");
	EXPECT_STREQ(KXTokenizer::get_type_word(Variant::REAL), "float");
	// VARIANT_MAX is the first value past the types, and it must give null like Nil.
	EXPECT_EQ(KXTokenizer::get_type_word(Variant::VARIANT_MAX), nullptr);
}

// The cases fix where a number ends, how it wraps and which malformed forms are errors. A
// malformed number reports the column where it starts: in "a 1x" the error is at column 3,
// although the message names the 'x' at column 4.
TEST(KXTokenizerText, Numbers) {
	// In hex, 'e' is a digit: 0x1e5 is 256 + 224 + 5 = 485. Integers keep their low 32 bits:
	// 4294967297 is 2^32 + 1 and gives 1, 2147483648 is 2^31 and gives the lowest negative int,
	// and 0xFFFFFFFF gives -1. The hex prefix needs exactly one zero before the 'x', so "00x1" is
	// an error. A sign ends a number that has no exponent, as in "3-4", but is read as part of one
	// that has: "1e5+2" is a single token worth 100000.
	check_cases({
	        { "hex", "0x1F 0x1f 0x1e5 0xFFFFFFFF", { { K::TK_CONSTANT, "int 31", 1, 5 }, { K::TK_CONSTANT, "int 31", 1, 10 }, { K::TK_CONSTANT, "int 485", 1, 16 }, { K::TK_CONSTANT, "int -1", 1, 27 }, { K::TK_EOF, "", 1, 27 } } },
	        { "exponent", "1.5e3", { { K::TK_CONSTANT, "float 1500", 1, 6 }, { K::TK_EOF, "", 1, 6 } } },
	        { "1e5+2 is one number", "1e5+2", { { K::TK_CONSTANT, "float 100000", 1, 6 }, { K::TK_EOF, "", 1, 6 } } },
	        { "negative exponent", "2e-1", { { K::TK_CONSTANT, "float 0.2", 1, 5 }, { K::TK_EOF, "", 1, 5 } } },
	        { "capital E ends a number", "1E5", { { K::TK_CONSTANT, "int 1", 1, 2 }, { K::TK_IDENTIFIER, "E5", 1, 2 }, { K::TK_EOF, "", 1, 4 } } },
	        { "10px", "10px", { { K::TK_CONSTANT, "int 10", 1, 3 }, { K::TK_IDENTIFIER, "px", 1, 3 }, { K::TK_EOF, "", 1, 5 } } },
	        { "decimal wraps", "4294967297 2147483648", { { K::TK_CONSTANT, "int 1", 1, 11 }, { K::TK_CONSTANT, "int -2147483648", 1, 22 }, { K::TK_EOF, "", 1, 22 } } },
	        { "hex wraps", "0x100000002", { { K::TK_CONSTANT, "int 2", 1, 12 }, { K::TK_EOF, "", 1, 12 } } },
	        { "a sign after the number ends it", "3-4", { { K::TK_CONSTANT, "int 3", 1, 2 }, { K::TK_OP_SUB, "", 1, 2 }, { K::TK_CONSTANT, "int 4", 1, 4 }, { K::TK_EOF, "", 1, 4 } } },
	        { "leading zeros", "007", { { K::TK_CONSTANT, "int 7", 1, 4 }, { K::TK_EOF, "", 1, 4 } } },
	        { "00x1", "00x1", { { K::TK_ERROR, "Invalid numeric constant at 'x'", 1, 1 } } },
	        { "1x", "a 1x", { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_ERROR, "Invalid numeric constant at 'x'", 1, 3 } } },
	        { "0x1x", "0x1x", { { K::TK_ERROR, "Invalid numeric constant at 'x'", 1, 1 } } },
	        { "1.2.3", "1.2.3", { { K::TK_ERROR, "Invalid numeric constant at '.'", 1, 1 } } },
	        { "period after exponent", "1e2.5", { { K::TK_ERROR, "Invalid numeric constant at '.'", 1, 1 } } },
	        { "two exponents", "1e2e3", { { K::TK_ERROR, "Invalid numeric constant at 'e'", 1, 1 } } },
	        { "two exponent signs", "1e+2-3", { { K::TK_ERROR, "Invalid numeric constant at '-'", 1, 1 } } },
	        { "two plus signs", "1e+2+3", { { K::TK_ERROR, "Invalid numeric constant at '-'", 1, 1 } } },
	        { "1.", "1.", { { K::TK_ERROR, "Invalid numeric constant: 1.", 1, 1 } } },
	        { "0x", "0x", { { K::TK_ERROR, "Invalid numeric constant: 0x", 1, 1 } } },
	        { "2e", "2e", { { K::TK_ERROR, "Invalid numeric constant: 2e", 1, 1 } } },
	        { "2e-", "2e-", { { K::TK_ERROR, "Invalid numeric constant: 2e-", 1, 1 } } },
	});

	// Float literals are rounded to 32-bit precision.
	KXTokenizerText tk;
	// All three constants are read through the look-ahead window without advancing. 16777217 is
	// 2^24 + 1, which a 32-bit float cannot hold, so it becomes 16777216; 1e39 is above the
	// largest float, about 3.4e38, and becomes infinity.
	tk.set_code("0.1 16777217.0 1e39");
	EXPECT_EQ((double)tk.get_token_constant(0), (double)0.1f);
	EXPECT_EQ((double)tk.get_token_constant(1), 16777216.0);
	EXPECT_TRUE(std::isinf((double)tk.get_token_constant(2)));
}

TEST(KXTokenizerText, StringsAndEscapes) {
	check_cases({
	        { "single", "'abc'", { { K::TK_CONSTANT, "String abc", 1, 5 }, { K::TK_EOF, "", 1, 6 } } },
	        { "double", "x = \"a\"", { { K::TK_IDENTIFIER, "x", 1, 1 }, { K::TK_OP_ASSIGN, "", 1, 3 }, { K::TK_CONSTANT, "String a", 1, 7 }, { K::TK_EOF, "", 1, 8 } } },
	        { "empty double", "\"\"", { { K::TK_CONSTANT, "String ", 1, 2 }, { K::TK_EOF, "", 1, 3 } } },
	        { "empty then name", "\"\"a", { { K::TK_CONSTANT, "String ", 1, 2 }, { K::TK_IDENTIFIER, "a", 1, 3 }, { K::TK_EOF, "", 1, 4 } } },
	        { "quotes of the other kind", "'a\"b' \"c'd\"", { { K::TK_CONSTANT, "String a\"b", 1, 5 }, { K::TK_CONSTANT, "String c'd", 1, 11 }, { K::TK_EOF, "", 1, 12 } } },
	        { "triple", "\"\"\"a\nb\"c\"\"\" x", { { K::TK_CONSTANT, "String a\nb\"c", 2, 11 }, { K::TK_IDENTIFIER, "x", 2, 13 }, { K::TK_EOF, "", 2, 14 } } },
	        { "triple, one line", "\"\"\"ab\"\"\"", { { K::TK_CONSTANT, "String ab", 1, 8 }, { K::TK_EOF, "", 1, 9 } } },
	        { "carriage return kept", "'a\rb'", { { K::TK_CONSTANT, "String a\rb", 1, 5 }, { K::TK_EOF, "", 1, 6 } } },
	        { "simple escapes", "'\\\"\\'\\/\\\\\\a\\b\\f\\n\\r\\t\\v'", { { K::TK_CONSTANT, "String \"'/\\\a\b\f\n\r\t\v", 1, 24 }, { K::TK_EOF, "", 1, 25 } } },
	        { "unicode escape", "'a\\u00e9b'", { { K::TK_CONSTANT, "String a\xC3\xA9"
	                                                               "b",
	                                                     1, 10 },
	                                                   { K::TK_EOF, "", 1, 11 } } },
	        { "unicode escape, capitals", "'\\u20AC'", { { K::TK_CONSTANT, "String \xE2\x82\xAC", 1, 8 }, { K::TK_EOF, "", 1, 9 } } },
	        { "node path", "@'a/b'", { { K::TK_CONSTANT, "NodePath a/b", 1, 6 }, { K::TK_EOF, "", 1, 7 } } },
	        { "node path, double quotes", "@\"x\"", { { K::TK_CONSTANT, "NodePath x", 1, 4 }, { K::TK_EOF, "", 1, 5 } } },
	        { "invalid escape", "'\\q'", { { K::TK_ERROR, "Invalid escape sequence", 1, 1 } } },
	        { "escape of a line feed", "'\\\n'", { { K::TK_ERROR, "Invalid escape sequence", 1, 1 } } },
	        { "unterminated", "x 'abc", { { K::TK_IDENTIFIER, "x", 1, 1 }, { K::TK_ERROR, "Unterminated String", 1, 3 } } },
	        { "unterminated after a backslash", "'abc\\", { { K::TK_ERROR, "Unterminated String", 1, 1 } } },
	        { "unterminated in a unicode escape", "'\\u12", { { K::TK_ERROR, "Unterminated String", 1, 1 } } },
	        { "malformed unicode escape", "'\\u12g4'", { { K::TK_ERROR, "Malformed hex constant in string", 1, 1 } } },
	        { "line feed in a string", "'ab\ncd'", { { K::TK_ERROR, "Unexpected EOL at String.", 1, 1 } } },
	        { "unterminated triple", "\"\"\"ab\ncd\"\"", { { K::TK_ERROR, "Unterminated String", 2, 1 } } },
	        { "node path without quotes", "@x", { { K::TK_ERROR, "Unexpected '@'", 1, 1 } } },
	        { "@ at the end", "a @", { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_ERROR, "Unexpected '@'", 1, 3 } } },
	});
	// A NUL ends the source even between quotes, so the closing quote after it is not reached and
	// the string counts as unterminated.
	String with_nul = chars({ '\'', 'a', 0, 'b', '\'' });
	check_cases({ { "NUL in a string", with_nul, { { K::TK_ERROR, "Unterminated String", 1, 1 } } } });
}

// A TK_NEWLINE belongs to the line it opens: it carries that line's number, column 1, and the
// indentation as payload.
TEST(KXTokenizerText, LinesIndentationAndComments) {
	check_cases({
	        { "tab indentation", "a\n\tif x:", { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_NEWLINE, "1", 2, 1 }, { K::TK_KW_IF, "", 2, 2 }, { K::TK_IDENTIFIER, "x", 2, 5 }, { K::TK_COLON, "", 2, 6 }, { K::TK_EOF, "", 2, 7 } } },
	        { "four spaces", "\n    x", { { K::TK_NEWLINE, "4", 2, 1 }, { K::TK_IDENTIFIER, "x", 2, 5 }, { K::TK_EOF, "", 2, 6 } } },
	        { "two tabs and three spaces", "\n\t\t   x", { { K::TK_NEWLINE, "5", 2, 1 }, { K::TK_IDENTIFIER, "x", 2, 6 }, { K::TK_EOF, "", 2, 7 } } },
	        { "empty lines", "\n\n", { { K::TK_NEWLINE, "0", 2, 1 }, { K::TK_NEWLINE, "0", 3, 1 }, { K::TK_EOF, "", 3, 1 } } },
	        { "indentation up to the end", "\n  ", { { K::TK_NEWLINE, "2", 2, 1 }, { K::TK_EOF, "", 2, 3 } } },
	        { "carriage returns ignored", "a\r\nb", { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_NEWLINE, "0", 2, 1 }, { K::TK_IDENTIFIER, "b", 2, 1 }, { K::TK_EOF, "", 2, 2 } } },
	        { "comment line", "# hi\n x", { { K::TK_NEWLINE, "1", 2, 1 }, { K::TK_IDENTIFIER, "x", 2, 2 }, { K::TK_EOF, "", 2, 3 } } },
	        { "comment after code", "x # c\ny", { { K::TK_IDENTIFIER, "x", 1, 1 }, { K::TK_NEWLINE, "0", 2, 1 }, { K::TK_IDENTIFIER, "y", 2, 1 }, { K::TK_EOF, "", 2, 2 } } },
	        { "comment at the very end", "x # c", { { K::TK_IDENTIFIER, "x", 1, 1 }, { K::TK_EOF, "", 1, 3 } } },
	        { "line continuation", "a \\\n  b", { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_IDENTIFIER, "b", 2, 7 }, { K::TK_EOF, "", 2, 8 } } },
	        { "line continuation with CR LF", "a\\\r\nb", { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_IDENTIFIER, "b", 2, 5 }, { K::TK_EOF, "", 2, 6 } } },
	        { "continuation without a line feed", "a \\ b", { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_ERROR, "Expected newline after '\\'.", 1, 4 } } },
	        { "continuation at the end", "\\", { { K::TK_ERROR, "Expected newline after '\\'.", 1, 2 } } },
	        { "empty text", "", { { K::TK_EOF, "", 1, 1 } } },
	        { "unknown character", "a $", { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_ERROR, "Unknown character", 1, 3 } } },
	        { "non-ASCII letter", wide(L"\u00e9"), { { K::TK_ERROR, "Unknown character", 1, 1 } } },
	        { "backquote", "`", { { K::TK_ERROR, "Unknown character", 1, 1 } } },
	});

	// Outside a string the NUL is a normal end and no error: "a" is followed by TK_EOF at column
	// 2, and "b" is not read.
	String nul_text = chars({ 'a', 0, 'b' });
	check_cases({ { "NUL ends the text", nul_text, { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_EOF, "", 1, 2 } } } });
}

// The marker U+FFFF stands for the caret in text sent for completion and becomes a token of its
// own.
TEST(KXTokenizerText, CompletionCursor) {
	// Inside an open string the marker closes it without an "Unterminated String" error and still
	// comes out as a token, so the parser gets both the typed part "ab" and the caret. Both report
	// column 4, the marker's place.
	check_cases({
	        { "cursor between names", wide(L"a\uffffb"), { { K::TK_IDENTIFIER, "a", 1, 1 }, { K::TK_CURSOR, "", 1, 2 }, { K::TK_IDENTIFIER, "b", 1, 3 }, { K::TK_EOF, "", 1, 4 } } },
	        { "cursor ends a string", wide(L"'ab\uffff"), { { K::TK_CONSTANT, "String ab", 1, 4 }, { K::TK_CURSOR, "", 1, 4 }, { K::TK_EOF, "", 1, 5 } } },
	});
}

// Scanning stops at the first error: the "b" after the '$' does not appear, and the slots that
// follow repeat the error with its text, line and column. A parser can therefore meet it at any
// offset ahead.
TEST(KXTokenizerText, ErrorRepeatsInEverySlot) {
	KXTokenizerText tk;
	tk.set_code("a $ b");
	ASSERT_EQ(tk.get_token(1), K::TK_ERROR);
	for (int ofs = 1; ofs <= 3; ofs++) {
		EXPECT_EQ(tk.get_token(ofs), K::TK_ERROR);
		EXPECT_EQ(utf8_text(tk.get_token_error(ofs)), "Unknown character");
		EXPECT_EQ(tk.get_token_line(ofs), 1);
		EXPECT_EQ(tk.get_token_column(ofs), 3);
	}
	// Ten steps are more than the window holds, so the "a" has left it and even offset -3 finds
	// the error. Advancing after an error keeps returning it instead of reaching TK_EOF.
	tk.advance(10);
	EXPECT_EQ(tk.get_token(), K::TK_ERROR);
	EXPECT_EQ(tk.get_token(-3), K::TK_ERROR);
}

// The window spans offsets -3 to 3 around the current token. The test first reads all of it, then
// asks just outside it and with accessors that do not fit the token.
TEST(KXTokenizerText, WindowAndMisuse) {
	KXTokenizerText tk;
	tk.set_code("a b c d e f g h");
	// Offsets 0 to 3 are filled at once.
	for (int ofs = 0; ofs < 4; ofs++)
		EXPECT_EQ(utf8_text(tk.get_token_identifier(ofs)), std::string(1, char('a' + ofs)));
	// Moves from "a" to "e", the first position used here that has three names behind it and three
	// ahead: offset -3 is "b" and offset 3 is "h", the last name.
	tk.advance(4);
	for (int ofs = -3; ofs < 4; ofs++)
		EXPECT_EQ(utf8_text(tk.get_token_identifier(ofs)), std::string(1, char('e' + ofs)));

	struct Misuse {
		const char *name;
		std::function<bool()> call; // true when the fallback came back
		// The engine's full message. It quotes the source of the failed condition, so rewording or
		// respacing a check in the tokenizer means changing the text here as well.
		const char *report;
	};
	// The rows share tk, captured by reference, and rely on the current token being the name "e":
	// that is what makes the constant, function, type, indent and error accessors wrong for it. A
	// refused call must leave the position alone, which the two advance rows verify by reading "e"
	// again. Steps of zero or backwards are refused here, whereas KXTokenizerBuffer accepts a
	// negative step.
	const std::vector<Misuse> rows = {
		{ "token +4", [&] { return tk.get_token(4) == K::TK_ERROR; }, "Condition ' p_offset >= MAX_LOOKAHEAD ' is true. returned: TK_ERROR" },
		{ "token -4", [&] { return tk.get_token(-4) == K::TK_ERROR; }, "Condition ' p_offset <= -MAX_LOOKAHEAD ' is true. returned: TK_ERROR" },
		{ "line +4", [&] { return tk.get_token_line(4) == -1; }, "Condition ' p_offset >= MAX_LOOKAHEAD ' is true. returned: -1" },
		{ "column -4", [&] { return tk.get_token_column(-4) == -1; }, "Condition ' p_offset <= -MAX_LOOKAHEAD ' is true. returned: -1" },
		{ "constant of a name", [&] { return tk.get_token_constant().get_type() == Variant::NIL; }, "Condition ' tk_rb[ofs].type!=TK_CONSTANT ' is true. returned: tk_rb[0].constant" },
		{ "constant +4", [&] { return tk.get_token_constant(4).get_type() == Variant::NIL; }, "Condition ' p_offset >= MAX_LOOKAHEAD ' is true. returned: tk_rb[0].constant" },
		{ "identifier +4", [&] { return tk.get_token_identifier(4) == StringName(); }, "Condition ' p_offset >= MAX_LOOKAHEAD ' is true. returned: StringName()" },
		{ "function of a name", [&] { return tk.get_token_built_in_func() == KXFunctions::FUNC_MAX; }, "Condition ' tk_rb[ofs].type!=TK_BUILT_IN_FUNC ' is true. returned: KXFunctions::FUNC_MAX" },
		{ "type of a name", [&] { return tk.get_token_type() == Variant::NIL; }, "Condition ' tk_rb[ofs].type!=TK_BUILT_IN_TYPE ' is true. returned: Variant::NIL" },
		{ "indent of a name", [&] { return tk.get_token_line_indent() == 0; }, "Condition ' tk_rb[ofs].type!=TK_NEWLINE ' is true. returned: 0" },
		{ "error of a name", [&] { return tk.get_token_error() == String(); }, "Condition ' tk_rb[ofs].type!=TK_ERROR ' is true. returned: String()" },
		{ "advance 0", [&] { tk.advance(0); return tk.get_token_identifier() == StringName("e"); }, "Condition ' p_amount <=0 ' is true." },
		{ "advance -1", [&] { tk.advance(-1); return tk.get_token_identifier() == StringName("e"); }, "Condition ' p_amount <=0 ' is true." },
	};
	for (const Misuse &m : rows) {
		ReportCapture reports;
		EXPECT_TRUE(m.call()) << m.name;
		// One report exactly, and an ASSERT, so that last() below is not asked of an empty
		// capture.
		ASSERT_EQ(reports.count(), 1u) << m.name;
		EXPECT_EQ(reports.last().error, m.report) << m.name;
	}

	// Past the end: EOF at every offset ahead, also of an empty text.
	tk.set_code("");
	for (int ofs = 0; ofs < 4; ofs++)
		EXPECT_EQ(tk.get_token(ofs), K::TK_EOF);
	// Stepping on at the end is allowed and the text keeps yielding TK_EOF.
	tk.advance(3);
	EXPECT_EQ(tk.get_token(3), K::TK_EOF);
}

TEST(KXTokenizerText, ManyNamesThroughTheWindow) {
	// A thousand names in a scrambled order, so that names meet in every way
	// a tokenizer may keep them; each must read back at every offset of the
	// window for as long as its token is in it.
	std::vector<std::string> pool;
	// 7919 shares no factor with 1000, so i * 7919 % 1000 takes each value from 0 to 999 once and
	// the names are distinct. i = 1 gives "n919_x"; i = 3 gives 23757 % 1000, which is "n757"
	// without the suffix, as for every third name.
	for (int i = 0; i < 1000; i++)
		pool.push_back("n" + std::to_string(i * 7919 % 1000) + (i % 3 ? "_x" : ""));
	std::vector<std::string> names;
	String source;
	// A fixed seed, so a failure repeats with the same text. The unsigned product wraps by
	// definition, and the low eight bits are dropped when picking a name because in this kind of
	// generator they repeat after a short period.
	uint32_t r = 12345;
	for (int i = 0; i < 20000; i++) {
		r = r * 1103515245u + 12345u;
		names.push_back(pool[(r >> 8) % pool.size()]);
		source += String(names.back().c_str()) + " ";
	}
	KXTokenizerText tk;
	tk.set_code(source);
	// Counts all mismatches but prints the first ten: bad++ runs just when the names differ, and
	// from the eleventh on the comparison with 10 is false. One defect could otherwise print up to
	// 140000 lines.
	int bad = 0;
	for (int i = 0; i < (int)names.size(); i++) {
		for (int ofs = -3; ofs <= 3; ofs++) {
			int at = i + ofs;
			// Near both ends the window reaches outside the list, and such a slot holds no name,
			// so asking for an identifier there would be misuse. At i = 0 offsets 0 to 3 remain.
			if (at < 0 || at >= (int)names.size())
				continue;
			if (utf8_text(tk.get_token_identifier(ofs)) != names[at] && bad++ < 10)
				ADD_FAILURE() << "token " << at << " at offset " << ofs << ": " << utf8_text(tk.get_token_identifier(ofs)) << ", want " << names[at];
		}
		tk.advance();
	}
	EXPECT_EQ(bad, 0);
	// After 20000 single steps the stream must be exactly used up, which shows that no name was
	// split or dropped.
	EXPECT_EQ(tk.get_token(), K::TK_EOF);
}

// An error fills the window and persists through advance, so set_code has to clear it along with
// the line and column. The reused tokenizer must give the same rows as scan_text for the same
// source.
TEST(KXTokenizerText, SetCodeStartsOver) {
	KXTokenizerText tk;
	tk.set_code("'open");
	EXPECT_EQ(tk.get_token(), K::TK_ERROR);
	tk.set_code("x\ny");
	EXPECT_EQ(scan_text("x\ny"), walk_tokens(tk));
}

TEST(KXTokenizer, TokenNames) {
	struct Name {
		K::Token token;
		const char *name;
	};
	// A sample, with the first and last kinds and names that cannot be guessed from the enum, such
	// as "rpc" for TK_KW_REMOTE.
	const Name names[] = {
		{ K::TK_EMPTY, "Empty" },
		{ K::TK_BUILT_IN_TYPE, "Built-In Type" },
		{ K::TK_OP_IN, "In" },
		{ K::TK_OP_ASSIGN_BIT_OR, "'|='" },
		{ K::TK_OP_BIT_OR, "'|'" },
		{ K::TK_KW_SWITCH, "switch (reserved)" },
		{ K::TK_KW_CASE, "case (reserved)" },
		{ K::TK_KW_REMOTE, "rpc" },
		{ K::TK_NEWLINE, "'\\n'" },
		{ K::TK_CONST_PI, "PI" },
		{ K::TK_ERROR, "Error" },
		{ K::TK_EOF, "EOF" },
		{ K::TK_CURSOR, "Cursor" },
	};
	for (const Name &n : names)
		EXPECT_STREQ(K::get_token_name(n.token), n.name);
	// The name is made to be printed: a quote, a backslash, an 'n' and a quote, not a real line
	// feed, which would break a message in two.
	EXPECT_EQ(strlen(K::get_token_name(K::TK_NEWLINE)), 4u);
	// Pins the number of kinds. Compiled token files store a kind by its number (a newline is 81
	// there), so adding or removing one in the middle changes the bytes of those files as well as
	// this count.
	EXPECT_EQ((int)K::TK_MAX, 86);

	// One value below the range, TK_MAX itself as the first one above it, and one far outside.
	// Each must give the fallback text and a single report.
	for (int bad : { -1, 86, 1000 }) {
		ReportCapture reports;
		EXPECT_STREQ(K::get_token_name(K::Token(bad)), "<error>");
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Index p_token out of size (TK_MAX).");
	}
}

} // namespace
