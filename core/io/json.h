/* JSON: reading a JSON text whose top level is an object into a Dictionary,
 * and writing a Dictionary as one line of JSON. The reader is lenient in fixed
 * ways (an object or array the text leaves open after a value ends there,
 * trailing commas pass, text after the top-level object is not read), reads an
 * escape no String can hold (the zero character, a lone surrogate) as U+FFFD
 * and makes every number a REAL; the writer quotes every value JSON cannot
 * express. Both stop at MAX_NESTING_DEPTH containers. Stateless: every
 * operation is static. */
#ifndef JSON_H
#define JSON_H

#include "core/variant.h"

class JSON {
public:
	enum TokenType {
		TOKEN_CURLY_OPEN,
		TOKEN_CURLY_CLOSE,
		TOKEN_BRACKET_OPEN,
		TOKEN_BRACKET_CLOSE,
		TOKEN_IDENTIFIER,
		TOKEN_STRING,
		TOKEN_NUMBER,
		TOKEN_COLON,
		TOKEN_COMMA,
		TOKEN_EOF,
		TOKEN_MAX
	};

	/* value: the text of a string token, empty otherwise. A number keeps
	 * its value as a plain double, and an identifier its text as the range it
	 * spans in the source, made a String only for a message. */
	struct Token {
		TokenType kind = TOKEN_EOF;
		Variant value;
		double number = 0;
		const CharType *text = nullptr;
		int text_length = 0;
	};

	/* The printed name of each kind, as messages show it. */
	static const char *token_name(TokenType p_kind);

	/* Stores the members of the text's top-level object into r_dictionary
	 * (entries it had stay unless a parsed key replaces them). A failure
	 * returns ERR_PARSE_ERROR with the message and the count of line breaks
	 * before the point of failure; what was stored before it stays. On
	 * success neither out-parameter is touched. */
	static Error parse(const String &p_json, Dictionary &r_dictionary, String &r_err_str, int &r_err_line);
	static String print(const Dictionary &p_dictionary);

private:
	struct ParseState;
	struct Printer;

	/* Values built and read in place, without counting a copy in and out. */
	static void _set_string(Variant &r_value, String &p_text); // takes the text over
	static Dictionary &_set_dictionary(Variant &r_value); // a new shared one
	static Array &_set_array(Variant &r_value); // a new shared one
	static const String &_get_string(const Variant &p_value);
	static const Dictionary &_get_dictionary(const Variant &p_value);
	static const Array &_get_array(const Variant &p_value);

	/* With p_keys, a string token is an object key, and keys the parse has
	 * already read share that one String. */
	static Error _get_token(const CharType *p_str, int &r_index, int p_len, Token &r_token, int &r_line, String &r_err_str, ParseState *p_keys = nullptr);
	static Error _read_string(const CharType *p_str, const CharType *p_end, int &r_index, int &r_line, Variant &r_value, String &r_err_str, ParseState *p_keys);
	static Error _parse_value(Variant &r_value, Token &r_token, const CharType *p_str, int &r_index, int p_len, int &r_line, String &r_err_str, ParseState &r_state);
	static Error _parse_object(Dictionary &r_dictionary, const CharType *p_str, int &r_index, int p_len, int &r_line, String &r_err_str, ParseState &r_state);
	static Error _parse_array(Array &r_array, const CharType *p_str, int &r_index, int p_len, int &r_line, String &r_err_str, ParseState &r_state);
};

#endif // JSON_H
