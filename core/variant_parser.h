/* The text form of values: VariantParser reads it (character streams, tokens,
 * values, tag headers and key = value lines) and VariantWriter writes it. The
 * parser keeps nothing between calls but what the caller owns: the stream,
 * with its one pushed-back character, and the line counter. Both sides stop
 * at MAX_NESTING containers inside one another, so whatever the writer
 * writes, the parser reads, and no text can exhaust the stack. */
#ifndef VARIANT_PARSER_H
#define VARIANT_PARSER_H

#include "core/map.h"
#include "core/resource.h"
#include "core/variant.h"

class FileAccess;

class VariantParser {
public:
	enum {
		// Arrays and dictionaries inside one another, the outermost counted.
		MAX_NESTING = MAX_NESTING_DEPTH
	};

	/* A source of characters. Past its end it gives 0, and is_eof() is true
	 * from then on. A stream whose characters are already decoded (is_utf8()
	 * false) holds text, which cannot contain the character 0: there a 0 is
	 * the end, whatever is_eof() says. */
	struct Stream {
		CharType pushed_back = 0; // read one too far; 0 when none
		/* Characters the stream has already laid out for the parser, which
		 * takes them before it asks get_char; both null when there are none.
		 * Only the stream itself sets them. */
		const CharType *ahead = nullptr;
		const CharType *ahead_end = nullptr;

		virtual CharType get_char() = 0;
		virtual bool is_utf8() const = 0;
		virtual bool is_eof() const = 0;
		/* Makes the stream's own state exact again (the characters laid out
		 * are given back); the parser calls it before it returns. */
		virtual void release_ahead() {
			ahead = nullptr;
			ahead_end = nullptr;
		}

		virtual ~Stream() {}
	};

	/* Bytes of an open file, which the stream neither closes nor frees. */
	struct StreamFile : public Stream {
		FileAccess *file = nullptr;

		virtual CharType get_char() override;
		virtual bool is_utf8() const override { return true; }
		virtual bool is_eof() const override;
	};

	/* The characters of a String. */
	/* The characters of a String. While the parser reads, the rest of the
	 * text is laid out ahead of it; position is exact whenever no parse is
	 * under way. */
	struct StreamString : public Stream {
		String text;
		int position = 0;

		virtual CharType get_char() override;
		virtual bool is_utf8() const override { return false; }
		virtual bool is_eof() const override { return _position() > text.length(); }
		virtual void release_ahead() override;

	private:
		const CharType *ahead_base = nullptr; // the text the characters ahead lie in

		int _position() const { return ahead_base ? int(ahead - ahead_base) : position; }
	};

	/* Reads the rest of a resource reference (after its '(', up to and
	 * including its ')') and fills r_res, or fails with its own message. */
	typedef Error (*ParseResourceFunc)(void *p_user_data, Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str);

	struct ResourceParser {
		void *user_data = nullptr;
		ParseResourceFunc resource_func = nullptr;
		ParseResourceFunc ext_resource_func = nullptr;
		ParseResourceFunc sub_resource_func = nullptr;
	};

	enum TokenKind {
		TOKEN_BRACE_OPEN,
		TOKEN_BRACE_CLOSE,
		TOKEN_BRACKET_OPEN,
		TOKEN_BRACKET_CLOSE,
		TOKEN_PAREN_OPEN,
		TOKEN_PAREN_CLOSE,
		TOKEN_IDENTIFIER,
		TOKEN_STRING,
		TOKEN_NUMBER,
		TOKEN_COLOR,
		TOKEN_COLON,
		TOKEN_COMMA,
		TOKEN_PERIOD,
		TOKEN_EQUAL,
		TOKEN_EOF,
		TOKEN_ERROR,
		TOKEN_MAX
	};

	/* Only identifier, string, number and colour tokens set the value. An
	 * integer outside the 32-bit range is wrapped into it, as values are;
	 * a number token says so for the readers of numbers whose size a
	 * format fixes (ids, counts), which refuse it. */
	struct Token {
		TokenKind kind = TOKEN_EOF;
		Variant value;
		bool wrapped = false; // a number token only
	};

	struct Tag {
		String name;
		Map<String, Variant> fields;
	};

	/* The kinds as messages name them. */
	static const char *tk_name[TOKEN_MAX];

	/* What a text may load by path with Resource("..."). Text of the project
	 * loads any path as written. Text from outside it (files under user://,
	 * text that scripts turn into values) loads only the paths a restricted
	 * load may refer to (ResourceLoader::is_external_path_allowed_restricted),
	 * and only resources of expected_type. Resource hooks, when given, decide
	 * for themselves. */
	struct ResourcePaths {
		bool project_text = false;
		String expected_type = "Resource"; // outside text only

		static ResourcePaths project() {
			ResourcePaths paths;
			paths.project_text = true;
			return paths;
		}
		static ResourcePaths outside(const String &p_expected_type = "Resource") {
			ResourcePaths paths;
			paths.expected_type = p_expected_type;
			return paths;
		}
		/* A path inside the project (res://), never climbing out. */
		static bool is_project_path(const String &p_path);
		/* A path inside the game's own data (user://), never climbing out. */
		static bool is_user_data_path(const String &p_path);
	};

	/* Tokens. The end of the input is TOKEN_EOF with OK; a lexical error is
	 * TOKEN_ERROR with ERR_PARSE_ERROR and a message in r_err_str. */
	static Error get_token(Stream *p_stream, Token &r_token, int &r_line, String &r_err_str);

	/* Values. parse reads one token first and answers ERR_FILE_EOF when the
	 * input ends before a value; parse_value continues from p_token. */
	static Error parse(Stream *p_stream, Variant &r_value, String &r_err_str, int &r_line, ResourceParser *p_res_parser, const ResourcePaths &p_paths);
	static Error parse_value(Token &p_token, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, ResourceParser *p_res_parser, const ResourcePaths &p_paths);
	/* One value from a text that scripts hand over (their str2var): every
	 * reference to a resource is refused, whatever its path. */
	static Error parse_value_text(const String &p_text, Variant &r_value, String &r_err_str, int &r_line);

	/* After the opening bracket or brace, up to and including the closing one. */
	static Error _parse_array(Array &r_array, Stream *p_stream, int &r_line, String &r_err_str, ResourceParser *p_res_parser, const ResourcePaths &p_paths);
	static Error _parse_dictionary(Dictionary &r_dict, Stream *p_stream, int &r_line, String &r_err_str, ResourceParser *p_res_parser, const ResourcePaths &p_paths);

	/* A parenthesised list of numbers, each converted to T. */
	template <class T>
	static Error _parse_construct(Stream *p_stream, Vector<T> &r_construct, int &r_line, String &r_err_str);

	/* Tags and settings lines. parse_tag_assign_eof reads the next item: a
	 * tag (r_assign left empty) or a key = value line; ERR_FILE_EOF at the end. */
	static Error parse_tag(Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser, const ResourcePaths &p_paths, bool p_simple_tag = false);
	/* Whether parse_tag's error text p_err is the refusal of a field whose
	 * number is no whole number or does not fit in 32 bits (ERR_PARSE_ERROR,
	 * whatever else a reader makes of a tag that does not read). */
	static bool is_field_number_error(const String &p_err);
	static Error _parse_tag(Token &p_token, Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser, const ResourcePaths &p_paths, bool p_simple_tag = false);
	static Error parse_tag_assign_eof(Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, String &r_assign, Variant &r_value, ResourceParser *p_res_parser, const ResourcePaths &p_paths, bool p_simple_tag = false);

	/* The raw, comma-separated arguments of the old settings forms. */
	static Error _parse_enginecfg(Stream *p_stream, Vector<String> &r_strings, int &r_line, String &r_err_str);

private:
	struct _State;

	static Error _parse_value(Token &p_token, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, _State &p_state);
	static Error _parse_array(Array &r_array, Stream *p_stream, int &r_line, String &r_err_str, _State &p_state);
	static Error _parse_dictionary(Dictionary &r_dict, Stream *p_stream, int &r_line, String &r_err_str, _State &p_state);
	static Error _parse_identifier(const String &p_id, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, _State &p_state);
	static Error _parse_image(Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str);
	static Error _parse_input_event(Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str);
	static Error _parse_resource(const String &p_id, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, _State &p_state);
	static Error _parse_old_form(const String &p_id, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str);
};

/* The writer hands its text to a sink piece by piece and stops at the first
 * piece the sink refuses. Values it keeps nothing of (a RID, an object that
 * is no resource, the input events without a text form, the last with a
 * warning) are written as null; the character 0 of a string as the escape
 * \u0000. Containers nested deeper than the parser reads, and dictionaries
 * two of whose keys would be written alike (a NaN, written 0, beside a 0.0),
 * fail with ERR_INVALID_DATA and a report, after the pieces before them;
 * write_to_string then gives an empty text. */
class VariantWriter {
public:
	typedef Error (*StoreStringFunc)(void *p_sink_data, const String &p_string);
	/* The text for a resource, or an empty text for the writer's own rule. */
	typedef String (*EncodeResourceFunc)(void *p_encoder_data, const RES &p_resource);

	/* p_wrapping: the containers the caller writes around the value as the
	 * form's own (a meta's dictionary), which its reader does not count
	 * against the value's depth either. */
	static Error write(const Variant &p_variant, StoreStringFunc p_sink, void *p_sink_data, EncodeResourceFunc p_encoder, void *p_encoder_data, int p_wrapping = 0);
	static Error write_to_string(const Variant &p_variant, String &r_string, EncodeResourceFunc p_encoder = nullptr, void *p_encoder_data = nullptr);

private:
	struct _Sink;

	static Error _write_to_str(void *p_sink_data, const String &p_string);
	static Error _write(const Variant &p_variant, _Sink &p_sink, int p_depth);
};

/* A real as the text form writes it: the value narrowed to a float, in the
 * fewest significant digits (six to nine) that read back as that float; 0 for
 * zero and for NaN, inf and -inf for the infinities. */
String rtosfix(double p_value);

#endif // VARIANT_PARSER_H
