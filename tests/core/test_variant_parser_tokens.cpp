// The tokenizer of the text form and its two character sources: token kinds and
// values, lexical errors, line counting, and what a file adds (UTF-8 strings, 0
// bytes, the end of the file).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/variant_parser_helpers.h"

namespace {

typedef VariantParser VP;

struct Tok {
	VP::TokenKind kind;
	Variant value; // compared for the kinds that carry one
};

struct TokenRow {
	const char *text;
	std::vector<Tok> tokens; // up to the end or the error
	const char *error; // null when the text ends with TOKEN_EOF
	int lines;
};

/* Every token up to the end or the first error. */
struct TokenRun {
	std::vector<VP::Token> tokens;
	Error err = OK;
	std::string message;
	int line = 0;
};

TokenRun run_tokens(VP::Stream *p_stream) {
	TokenRun run;
	String message;
	for (int guard = 0; guard < 1000; guard++) {
		VP::Token token;
		run.err = VP::get_token(p_stream, token, run.line, message);
		if (run.err != OK) {
			EXPECT_EQ(token.kind, VP::TOKEN_ERROR);
			run.message = utf8_of(message);
			return run;
		}
		if (token.kind == VP::TOKEN_EOF)
			return run;
		run.tokens.push_back(token);
	}
	ADD_FAILURE() << "no end";
	return run;
}

TokenRun run_tokens(const String &p_text) {
	VP::StreamString ss;
	ss.text = p_text;
	return run_tokens(&ss);
}

void expect_tokens(const TokenRow &p_row, const TokenRun &p_run, const char *p_source) {
	SCOPED_TRACE(std::string(p_source) + ": " + p_row.text);
	if (p_row.error) {
		EXPECT_EQ(p_run.err, ERR_PARSE_ERROR);
		EXPECT_EQ(p_run.message, p_row.error);
	} else {
		EXPECT_EQ(p_run.err, OK) << p_run.message;
	}
	ASSERT_EQ(p_run.tokens.size(), p_row.tokens.size());
	for (size_t i = 0; i < p_row.tokens.size(); i++) {
		EXPECT_EQ(p_run.tokens[i].kind, p_row.tokens[i].kind) << "token " << i;
		VP::TokenKind k = p_row.tokens[i].kind;
		if (k == VP::TOKEN_IDENTIFIER || k == VP::TOKEN_STRING || k == VP::TOKEN_NUMBER || k == VP::TOKEN_COLOR) {
			EXPECT_EQ(p_run.tokens[i].value.get_type(), p_row.tokens[i].value.get_type()) << "token " << i;
			EXPECT_TRUE(p_run.tokens[i].value == p_row.tokens[i].value) << "token " << i << ": " << utf8_of(p_run.tokens[i].value);
		}
	}
	EXPECT_EQ(p_run.line, p_row.lines);
}

Tok id(const char *p_text) {
	return { VP::TOKEN_IDENTIFIER, String(p_text) };
}
Tok str(const String &p_text) {
	return { VP::TOKEN_STRING, p_text };
}
Tok num(const Variant &p_value) {
	return { VP::TOKEN_NUMBER, p_value };
}
Tok punct(VP::TokenKind p_kind) {
	return { p_kind, Variant() };
}

std::vector<TokenRow> token_table() {
	return {
		{ "", {}, nullptr, 0 },
		{ "  \t\r\n \n", {}, nullptr, 2 },
		{ "; only a comment", {}, nullptr, 0 },
		{ "; one\n; two\n", {}, nullptr, 2 },
		{ "{}[]():,.=", { punct(VP::TOKEN_BRACE_OPEN), punct(VP::TOKEN_BRACE_CLOSE), punct(VP::TOKEN_BRACKET_OPEN), punct(VP::TOKEN_BRACKET_CLOSE), punct(VP::TOKEN_PAREN_OPEN), punct(VP::TOKEN_PAREN_CLOSE), punct(VP::TOKEN_COLON), punct(VP::TOKEN_COMMA), punct(VP::TOKEN_PERIOD), punct(VP::TOKEN_EQUAL) }, nullptr, 0 },
		// Numbers: integers, reals, exponents in lower case only, '-' alone.
		{ "42 -7 0", { num(42), num(-7), num(0) }, nullptr, 0 },
		{ "4294967297", { num(1) }, nullptr, 0 }, // wraps in 32 bits
		{ "1. 2.5 -0.25", { num(1.0), num(2.5), num(-0.25) }, nullptr, 0 },
		{ ".5", { punct(VP::TOKEN_PERIOD), num(5) }, nullptr, 0 },
		{ "1.5.3", { num(1.5), punct(VP::TOKEN_PERIOD), num(3) }, nullptr, 0 },
		{ "1e5 1e+06 2e-3 1.5e2", { num(100000.0), num(1000000.0), num(0.002), num(150.0) }, nullptr, 0 },
		{ "1E5", { num(1), id("E5") }, nullptr, 0 },
		{ "1e+-5", { num(1.0), num(-5) }, nullptr, 0 }, // one sign only: "1e+" reads as 1
		{ "-x", { num(0), id("x") }, nullptr, 0 },
		{ "-", { num(0) }, nullptr, 0 },
		{ "-inf inf", { num(-INFINITY), id("inf") }, nullptr, 0 },
		{ "-info", {}, "Unexpected character.", 0 },
		{ "+1", {}, "Unexpected character.", 0 },
		// Identifiers are plain words: the parser gives them meaning.
		{ "true _a1 Vector2", { id("true"), id("_a1"), id("Vector2") }, nullptr, 0 },
		{ "a'b'", { id("a") }, "Unexpected character.", 0 },
		{ "caf\u00e9", { id("caf") }, "Unexpected character.", 0 },
		// Strings and their escapes.
		{ "\"\"", { str("") }, nullptr, 0 },
		{ "\"a\\\"b\\\\c\\'d\\?e\"", { str("a\"b\\c'd?e") }, nullptr, 0 },
		{ "\"\\b\\t\\n\\f\\r\\a\\v\"", { str(String("\b\t\n\f\r\a\v")) }, nullptr, 0 },
		{ "\"\\u0041\\u00e9\\u20AC\"", { str(String(L"A\u00e9\u20ac")) }, nullptr, 0 },
		{ "\"\\q\"", { str("q") }, nullptr, 0 },
		{ "\"a\nb\"", { str("a\nb") }, nullptr, 1 },
		{ "\"a\\\nb\"", { str("a\nb") }, nullptr, 1 },
		{ "\"caf\u00e9\"", { str(String(L"caf\u00e9")) }, nullptr, 0 },
		{ "\"open", {}, "Unterminated String", 0 },
		{ "\"open\\", {}, "Unterminated String", 0 },
		{ "\"\\u00", {}, "Unterminated String", 0 },
		{ "\"\\u00g0\"", {}, "Malformed hex constant in string", 0 },
		// Colours: six digits, or eight with alpha first.
		{ "#ff8000", { { VP::TOKEN_COLOR, Color(1, 128.0f / 255, 0, 1) } }, nullptr, 0 },
		{ "#80ff0000,", { { VP::TOKEN_COLOR, Color(1, 0, 0, 128.0f / 255) }, punct(VP::TOKEN_COMMA) }, nullptr, 0 },
		// Lines: every newline consumed counts, in comments too.
		{ "a ; note\nb\n\nc", { id("a"), id("b"), id("c") }, nullptr, 3 },
	};
}

TEST(VariantParserTokens, FromStrings) {
	for (const TokenRow &row : token_table())
		expect_tokens(row, run_tokens(String::utf8(row.text)), "string");
}

TEST(VariantParserTokens, FromFiles) {
	// A file gives the same tokens; its strings are UTF-8.
	for (const TokenRow &row : token_table()) {
		TextFile tf(row.text);
		expect_tokens(row, run_tokens(&tf.stream), "file");
	}
}

TEST(VariantParserTokens, TokenNames) {
	const char *names[VP::TOKEN_MAX] = { "'{'", "'}'", "'['", "']'", "'('", "')'", "identifier", "string", "number", "color", "':'", "','", "'.'", "'='", "EOF", "ERROR" };
	for (int i = 0; i < VP::TOKEN_MAX; i++)
		EXPECT_STREQ(VP::tk_name[i], names[i]);
}

TEST(VariantParserTokens, ErrorKeepsTheTokenValue) {
	VP::StreamString ss;
	ss.text = "'";
	VP::Token token;
	token.value = 7;
	int line = 0;
	String message = "untouched";
	EXPECT_EQ(VP::get_token(&ss, token, line, message), ERR_PARSE_ERROR);
	EXPECT_EQ(token.kind, VP::TOKEN_ERROR);
	EXPECT_TRUE(token.value == Variant(7));
	EXPECT_EQ(message, "Unexpected character.");
}

TEST(VariantParserTokens, PushedBackCharacterComesFirst) {
	VP::StreamString ss;
	ss.text = "12)";
	VP::Token token;
	int line = 0;
	String message;
	ASSERT_EQ(VP::get_token(&ss, token, line, message), OK);
	EXPECT_EQ(ss.pushed_back, ')');
	ASSERT_EQ(VP::get_token(&ss, token, line, message), OK);
	EXPECT_EQ(token.kind, VP::TOKEN_PAREN_CLOSE);
	EXPECT_EQ(ss.pushed_back, 0);
	ASSERT_EQ(VP::get_token(&ss, token, line, message), OK);
	EXPECT_EQ(token.kind, VP::TOKEN_EOF);
	// The end of a string stream is its 0 character, never is_eof().
	EXPECT_FALSE(ss.is_eof());
	EXPECT_EQ(ss.position, 3);
}

TEST(VariantParserTokens, FileStreamEnds) {
	// A colour, a number and a word that end the file end with it.
	for (const char *text : { "#ff8000", "12", "word" }) {
		TextFile tf(text);
		TokenRun run = run_tokens(&tf.stream);
		EXPECT_EQ(run.err, OK) << text;
		EXPECT_EQ(run.tokens.size(), 1u) << text;
		EXPECT_TRUE(tf.stream.is_eof());
	}
}

TEST(VariantParserTokens, ZeroByteInsideAFile) {
	// A 0 byte that is not the end of the file is no silent end of the text.
	struct Row {
		std::string bytes;
		size_t tokens;
		const char *error;
	} rows[] = {
		{ std::string("a\0b", 3), 0, "Unexpected character." },
		{ std::string("a \0", 3), 1, "Unexpected character." },
		{ std::string("\0", 1), 0, "Unexpected character." },
		{ std::string("12\0", 3), 0, "Unexpected character." },
		{ std::string("#fff\0", 5), 0, "Unexpected character." },
		{ std::string("\"a\0\"", 4), 0, "Unterminated String" },
		{ std::string("; a \0 comment\nx", 15), 1, nullptr },
	};
	for (const Row &row : rows) {
		TextFile tf(row.bytes);
		TokenRun run = run_tokens(&tf.stream);
		EXPECT_EQ(run.tokens.size(), row.tokens);
		if (row.error) {
			EXPECT_EQ(run.err, ERR_PARSE_ERROR);
			EXPECT_EQ(run.message, row.error);
		} else {
			EXPECT_EQ(run.err, OK);
		}
	}
}

TEST(VariantParserTokens, FileStringsDecodeUtf8) {
	struct Row {
		const char *bytes;
		String expected;
	} rows[] = {
		{ "\"caf\xc3\xa9 \xe2\x82\xac\"", String(L"caf\u00e9 \u20ac") },
		// An escape above U+007F is a character between runs of bytes.
		{ "\"\xc3\xa9\\u00e9\xc3\xa9\"", String(L"\u00e9\u00e9\u00e9") },
		{ "\"\\u20ac\"", String(L"\u20ac") },
		// A byte order mark inside a string is a character.
		{ "\"\xef\xbb\xbfx\"", String(L"\ufeffx") },
	};
	for (const Row &row : rows) {
		ParseResult r = parse_file(row.bytes);
		ASSERT_EQ(r.err, OK) << row.bytes;
		EXPECT_TRUE(String(r.value) == row.expected) << row.bytes;
	}
}

TEST(VariantParserTokens, InvalidUtf8InAFileStaysBytes) {
	ParseResult r = parse_file("\"a\xff\xfe\""); // the decoder prints the problem
	ASSERT_EQ(r.err, OK);
	String s = r.value;
	ASSERT_EQ(s.length(), 3);
	EXPECT_EQ(s[1], 0xff);
	EXPECT_EQ(s[2], 0xfe);
}

} // namespace
