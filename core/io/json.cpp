/* JSON: a tokenizer over the text's zero-terminated characters, a recursive
 * reader of objects and arrays on top of it, and a writer into one growing
 * character buffer. The tokenizer never reads past the terminating zero: every
 * look-ahead stops at the first character that does not fit. Array elements
 * collect on one stack shared by the whole parse and move into their Array,
 * sized once, when it closes. */
#include "core/io/json.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/io/written_size.h"
#include "core/os/memory.h"

static const char *const _token_names[JSON::TOKEN_MAX] = {
	"'{'",
	"'}'",
	"'['",
	"']'",
	"identifier",
	"string",
	"number",
	"':'",
	"','",
	"EOF",
};

const char *JSON::token_name(TokenType p_kind) {
	ERR_FAIL_INDEX_V(p_kind, TOKEN_MAX, "");
	return _token_names[p_kind];
}

static _FORCE_INLINE_ Error _fail(String &r_err_str, const char *p_message) {
	r_err_str = p_message;
	return ERR_PARSE_ERROR;
}

/* A String of p_count characters copied from p_src in one allocation. */
static String _string_of(const CharType *p_src, int p_count) {
	String s;
	if (p_count <= 0 || s.resize(p_count + 1) != OK)
		return s;
	CharType *dst = s.ptr();
	memcpy(dst, p_src, (size_t)p_count * sizeof(CharType));
	dst[p_count] = 0;
	return s;
}

void JSON::_set_string(Variant &r_value, String &p_text) {
	r_value.clear();
	memnew_placement(r_value._data._mem, String(std::move(p_text)));
	r_value.type = Variant::STRING;
}

Dictionary &JSON::_set_dictionary(Variant &r_value) {
	r_value.clear();
	memnew_placement(r_value._data._mem, Dictionary(true));
	r_value.type = Variant::DICTIONARY;
	return *r_value._get<Dictionary>();
}

Array &JSON::_set_array(Variant &r_value) {
	r_value.clear();
	memnew_placement(r_value._data._mem, Array(true));
	r_value.type = Variant::ARRAY;
	return *r_value._get<Array>();
}

const String &JSON::_get_string(const Variant &p_value) {
	return *p_value._get<String>();
}

const Dictionary &JSON::_get_dictionary(const Variant &p_value) {
	return *p_value._get<Dictionary>();
}

const Array &JSON::_get_array(const Variant &p_value) {
	return *p_value._get<Array>();
}

static _FORCE_INLINE_ bool _is_ascii_letter(CharType p_c) {
	return (p_c >= 'a' && p_c <= 'z') || (p_c >= 'A' && p_c <= 'Z');
}

/* The four hexadecimal digits of a "\u" escape at p_src. Returns null and sets
 * the code, or the message of the first character that is not a digit. */
static _FORCE_INLINE_ const char *_read_hex4(const CharType *p_src, int &r_code) {
	int code = 0;
	for (int i = 0; i < 4; i++) {
		CharType c = p_src[i];
		if (c == 0)
			return "Unterminated String";
		int v = hex_digit_value(c);
		if (v < 0)
			return "Malformed hex constant in string";
		code = (code << 4) | v;
	}
	r_code = code;
	return nullptr;
}

/* Characters that end the plain run of a string: the closing quote, a
 * backslash, a line break (counted) and the terminating zero. */
static _FORCE_INLINE_ bool _ends_plain_run(CharType p_c) {
	return (uint32_t)p_c <= '\\' && (p_c == '"' || p_c == '\\' || p_c == '\n' || p_c == 0);
}

/* The first character from p_from on that ends the plain run; p_end is the
 * text's terminator. Four characters at a time while four are left before
 * it, then one by one up to the terminator itself. */
static _FORCE_INLINE_ const CharType *_plain_run_end(const CharType *p_from, const CharType *p_end) {
	const CharType *p = p_from;
#if defined(__SSE2__)
	const __m128i quote = _mm_set1_epi32('"');
	const __m128i backslash = _mm_set1_epi32('\\');
	const __m128i line_break = _mm_set1_epi32('\n');
	const __m128i zero = _mm_setzero_si128();
	while (p_end - p >= 4) {
		__m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
		__m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(chars, quote), _mm_cmpeq_epi32(chars, backslash)),
		        _mm_or_si128(_mm_cmpeq_epi32(chars, line_break), _mm_cmpeq_epi32(chars, zero)));
		int mask = _mm_movemask_epi8(stops);
		if (mask)
			return p + (__builtin_ctz((unsigned)mask) >> 2);
		p += 4;
	}
#else
	(void)p_end;
#endif
	while (!_ends_plain_run(*p))
		p++;
	return p;
}

/* The nesting of the containers being read, the elements of the arrays being
 * read, innermost last, and the keys read so far. Elements are moved bitwise
 * when the stack grows: a Variant's payload does not depend on its address.
 * Objects of one document mostly repeat the same few keys: each short key is
 * remembered in a slot picked by its hash, and a key found there is one more
 * holder of that String instead of a new one. */
struct JSON::ParseState {
	enum {
		KEY_SLOTS = 256,
		KEY_MAX_LENGTH = 32,
	};
	struct KeySlot {
		uint32_t hash = 0;
		int length = -1;
		String text;
	};

	int depth = 0;
	Variant *stack = nullptr;
	int size = 0;
	int capacity = 0;
	KeySlot keys[KEY_SLOTS];

	template <class T>
	bool push(T &&p_value) {
		if (unlikely(size == capacity)) {
			int new_capacity = capacity ? capacity * 2 : 64;
			void *grown = Memory::realloc_static(stack, (size_t)new_capacity * sizeof(Variant));
			if (!grown)
				return false;
			stack = (Variant *)grown;
			capacity = new_capacity;
		}
		memnew_placement(&stack[size], Variant(std::forward<T>(p_value)));
		size++;
		return true;
	}

	void pop_to(int p_size) {
		while (size > p_size)
			stack[--size].~Variant();
	}

	/* The String of the p_length characters at p_src, into r_value. */
	void key(const CharType *p_src, int p_length, Variant &r_value) {
		if (p_length > KEY_MAX_LENGTH) {
			String text = _string_of(p_src, p_length);
			_set_string(r_value, text);
			return;
		}
		uint32_t hash = 2166136261u;
		for (int i = 0; i < p_length; i++)
			hash = (hash ^ (uint32_t)p_src[i]) * 16777619u;
		KeySlot &slot = keys[(hash ^ (hash >> 15)) & (KEY_SLOTS - 1)];
		if (!(slot.hash == hash && slot.length == p_length && memcmp(slot.text.c_str(), p_src, (size_t)p_length * sizeof(CharType)) == 0)) {
			slot.text = _string_of(p_src, p_length);
			slot.hash = hash;
			slot.length = slot.text.length() == p_length ? p_length : -1; // -1: the String could not be made
		}
		r_value = slot.text;
	}

	~ParseState() {
		pop_to(0);
		if (stack)
			Memory::free_static(stack);
	}
};

/* A string whose opening quote is behind p_str[r_index]. The plain part is
 * copied in one piece; from the first backslash on, the characters are
 * decoded into a buffer sized by the raw characters up to the closing quote,
 * which the decoded text never exceeds. */
Error JSON::_read_string(const CharType *p_str, const CharType *p_end, int &r_index, int &r_line, Variant &r_value, String &r_err_str, ParseState *p_keys) {
	const CharType *start = p_str + r_index;
	const CharType *p = _plain_run_end(start, p_end);
	while (*p == '\n') {
		r_line++;
		p = _plain_run_end(p + 1, p_end);
	}
	if (*p == '"') {
		if (p_keys) {
			p_keys->key(start, (int)(p - start), r_value);
		} else {
			String text = _string_of(start, (int)(p - start));
			_set_string(r_value, text);
		}
		r_index = (int)(p + 1 - p_str);
		return OK;
	}
	if (*p == 0) {
		r_index = (int)(p - p_str);
		return _fail(r_err_str, "Unterminated String");
	}

	// An upper bound of the decoded length: every escape is at least as long
	// as what it gives.
	const CharType *bound = p;
	while (*bound != '"' && *bound != 0) {
		if (*bound == '\\' && bound[1] != 0)
			bound++;
		bound++;
	}
	int capacity = (int)(bound - start);
	String text;
	if (text.resize(capacity + 1) != OK)
		return _fail(r_err_str, "Out of memory");
	CharType *dst = text.ptr();
	int count = (int)(p - start);
	memcpy(dst, start, (size_t)count * sizeof(CharType));

	while (true) {
		CharType c = *p;
		if (c == 0) {
			r_index = (int)(p - p_str);
			return _fail(r_err_str, "Unterminated String");
		}
		if (c == '"')
			break;
		if (c != '\\') {
			if (c == '\n')
				r_line++;
			dst[count++] = c;
			p++;
			continue;
		}
		p++;
		c = *p;
		CharType out;
		switch (c) {
			case 0:
				r_index = (int)(p - p_str);
				return _fail(r_err_str, "Unterminated String");
			case 'b': out = 8; break;
			case 't': out = 9; break;
			case 'n': out = 10; break;
			case 'f': out = 12; break;
			case 'r': out = 13; break;
			case 'u': {
				int code = 0;
				if (const char *message = _read_hex4(p + 1, code)) {
					r_index = (int)(p - p_str);
					return _fail(r_err_str, message);
				}
				p += 4;
				if (code >= 0xD800 && code <= 0xDBFF) {
					// A high surrogate takes the low one of the escape right
					// after it; alone it stands for the replacement character,
					// and what follows is read on its own.
					int low = 0;
					if (p[1] == '\\' && p[2] == 'u' && !_read_hex4(p + 3, low) && low >= 0xDC00 && low <= 0xDFFF) {
						code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
						p += 6;
					} else {
						code = 0xFFFD;
					}
				} else if ((code >= 0xDC00 && code <= 0xDFFF) || code == 0) {
					// A String ends at its first zero: the zero escape, which
					// it cannot hold, stands for the replacement character too.
					code = 0xFFFD;
				}
				out = (CharType)code;
			} break;
			default:
				if (c == '\n')
					r_line++;
				out = c;
				break;
		}
		dst[count++] = out;
		p++;
	}
	dst[count] = 0;
	text.resize(count + 1);
	_set_string(r_value, text);
	r_index = (int)(p + 1 - p_str);
	return OK;
}

Error JSON::_get_token(const CharType *p_str, int &r_index, int p_len, Token &r_token, int &r_line, String &r_err_str, ParseState *p_keys) {
	while (true) {
		CharType c = p_str[r_index];
		if (c <= 32) {
			if (c == 0) {
				r_token.kind = TOKEN_EOF;
				return OK;
			}
			if (c == '\n')
				r_line++;
			r_index++;
			continue;
		}
		switch (c) {
			case '{':
				r_token.kind = TOKEN_CURLY_OPEN;
				r_index++;
				return OK;
			case '}':
				r_token.kind = TOKEN_CURLY_CLOSE;
				r_index++;
				return OK;
			case '[':
				r_token.kind = TOKEN_BRACKET_OPEN;
				r_index++;
				return OK;
			case ']':
				r_token.kind = TOKEN_BRACKET_CLOSE;
				r_index++;
				return OK;
			case ':':
				r_token.kind = TOKEN_COLON;
				r_index++;
				return OK;
			case ',':
				r_token.kind = TOKEN_COMMA;
				r_index++;
				return OK;
			case '"':
				r_index++;
				r_token.kind = TOKEN_STRING;
				return _read_string(p_str, p_str + p_len, r_index, r_line, r_token.value, r_err_str, p_keys);
			case '-':
			case '0':
			case '1':
			case '2':
			case '3':
			case '4':
			case '5':
			case '6':
			case '7':
			case '8':
			case '9': {
				const CharType *end = nullptr;
				r_token.number = String::to_double(p_str + r_index, &end);
				r_index = (int)(end - p_str);
				r_token.kind = TOKEN_NUMBER;
				return OK;
			}
			default:
				break;
		}
		if (_is_ascii_letter(c)) {
			int from = r_index;
			do {
				r_index++;
			} while (_is_ascii_letter(p_str[r_index]));
			r_token.kind = TOKEN_IDENTIFIER;
			r_token.text = p_str + from;
			r_token.text_length = r_index - from;
			return OK;
		}
		return _fail(r_err_str, "Unexpected character.");
	}
}

static Error _nesting_error(String &r_err_str) {
	r_err_str = "Too many nested arrays and objects (more than " + itos(MAX_NESTING_DEPTH) + ")";
	return ERR_PARSE_ERROR;
}

static _FORCE_INLINE_ bool _is_word(const JSON::Token &p_token, const char *p_word, int p_length) {
	if (p_token.text_length != p_length)
		return false;
	for (int i = 0; i < p_length; i++) {
		if (p_token.text[i] != p_word[i])
			return false;
	}
	return true;
}

Error JSON::_parse_value(Variant &r_value, Token &r_token, const CharType *p_str, int &r_index, int p_len, int &r_line, String &r_err_str, ParseState &r_state) {
	switch (r_token.kind) {
		case TOKEN_CURLY_OPEN: {
			if (r_state.depth >= MAX_NESTING_DEPTH)
				return _nesting_error(r_err_str);
			return _parse_object(_set_dictionary(r_value), p_str, r_index, p_len, r_line, r_err_str, r_state);
		}
		case TOKEN_BRACKET_OPEN: {
			if (r_state.depth >= MAX_NESTING_DEPTH)
				return _nesting_error(r_err_str);
			return _parse_array(_set_array(r_value), p_str, r_index, p_len, r_line, r_err_str, r_state);
		}
		case TOKEN_IDENTIFIER:
			if (_is_word(r_token, "true", 4)) {
				r_value = true;
			} else if (_is_word(r_token, "false", 5)) {
				r_value = false;
			} else if (_is_word(r_token, "null", 4)) {
				r_value = Variant();
			} else {
				r_err_str = "Expected 'true','false' or 'null', got '" + _string_of(r_token.text, r_token.text_length) + "'.";
				return ERR_PARSE_ERROR;
			}
			return OK;
		case TOKEN_STRING:
			r_value = std::move(r_token.value);
			return OK;
		case TOKEN_NUMBER:
			r_value = r_token.number;
			return OK;
		default:
			r_err_str = String("Expected value, got ") + _token_names[r_token.kind] + ".";
			return ERR_PARSE_ERROR;
	}
}

Error JSON::_parse_array(Array &r_array, const CharType *p_str, int &r_index, int p_len, int &r_line, String &r_err_str, ParseState &r_state) {
	r_state.depth++;
	int base = r_state.size;
	Token token;
	bool need_comma = false;
	Error err = OK;
	while (r_index < p_len) {
		err = _get_token(p_str, r_index, p_len, token, r_line, r_err_str);
		if (err != OK)
			break;
		if (token.kind == TOKEN_BRACKET_CLOSE)
			break;
		if (need_comma) {
			if (token.kind != TOKEN_COMMA) {
				err = _fail(r_err_str, "Expected ','");
				break;
			}
			need_comma = false;
			continue;
		}
		bool pushed;
		if (token.kind == TOKEN_NUMBER) {
			// The common element, made in its place without the dispatch.
			pushed = r_state.push(token.number);
		} else {
			Variant value;
			err = _parse_value(value, token, p_str, r_index, p_len, r_line, r_err_str, r_state);
			if (err != OK)
				break;
			pushed = r_state.push(std::move(value));
		}
		if (!pushed) {
			err = _fail(r_err_str, "Out of memory");
			break;
		}
		need_comma = true;
	}
	r_state.depth--;

	int count = r_state.size - base;
	if (err == OK && count > 0) {
		if (r_array.resize(count) != OK) {
			err = _fail(r_err_str, "Out of memory");
		} else {
			Variant *elements = r_state.stack + base;
			for (int i = 0; i < count; i++)
				r_array[i] = std::move(elements[i]);
		}
	}
	r_state.pop_to(base);
	return err;
}

Error JSON::_parse_object(Dictionary &r_dictionary, const CharType *p_str, int &r_index, int p_len, int &r_line, String &r_err_str, ParseState &r_state) {
	r_state.depth++;
	Token token;
	Variant key;
	bool at_key = true;
	bool need_comma = false;
	Error err = OK;
	while (r_index < p_len) {
		if (at_key) {
			err = _get_token(p_str, r_index, p_len, token, r_line, r_err_str, &r_state);
			if (err != OK)
				break;
			if (token.kind == TOKEN_CURLY_CLOSE)
				break;
			if (need_comma) {
				if (token.kind != TOKEN_COMMA) {
					err = _fail(r_err_str, "Expected '}' or ','");
					break;
				}
				need_comma = false;
				continue;
			}
			if (token.kind != TOKEN_STRING) {
				err = _fail(r_err_str, "Expected key");
				break;
			}
			key = std::move(token.value);
			err = _get_token(p_str, r_index, p_len, token, r_line, r_err_str);
			if (err != OK)
				break;
			if (token.kind != TOKEN_COLON) {
				err = _fail(r_err_str, "Expected ':'");
				break;
			}
			at_key = false;
		} else {
			err = _get_token(p_str, r_index, p_len, token, r_line, r_err_str);
			if (err != OK)
				break;
			Variant value;
			err = _parse_value(value, token, p_str, r_index, p_len, r_line, r_err_str, r_state);
			if (err != OK)
				break;
			r_dictionary[std::move(key)] = std::move(value);
			need_comma = true;
			at_key = true;
		}
	}
	r_state.depth--;
	return err;
}

Error JSON::parse(const String &p_json, Dictionary &r_dictionary, String &r_err_str, int &r_err_line) {
	const CharType *str = p_json.c_str();
	int len = p_json.length();
	int index = 0;
	int line = 0;
	Token token;
	ParseState state;

	Error err = _get_token(str, index, len, token, line, r_err_str);
	if (err == OK && token.kind != TOKEN_CURLY_OPEN)
		err = _fail(r_err_str, "Expected '{'");
	if (err == OK)
		err = _parse_object(r_dictionary, str, index, len, line, r_err_str, state);
	if (err != OK)
		r_err_line = line;
	return err;
}

/* ------------------------------------------------------------------ writing */

/* The text being written, in a String grown by doubling and cut to its length
 * at the end, and the containers being written, outermost first. A container
 * that is among them holds itself: it is written as null, as is one nested
 * deeper than the reader would read, with one report per print. */
struct JSON::Printer {
	String out;
	CharType *dst = nullptr;
	int length = 0;
	int capacity = 0;
	bool failed = false;

	const Dictionary *dictionaries[MAX_NESTING_DEPTH];
	const Array *arrays[MAX_NESTING_DEPTH];
	int dictionary_count = 0;
	int array_count = 0;
	bool reported = false;
	WrittenSize::Budget budget; // of the whole value: counted past it, before more is written

	explicit Printer(const Variant &p_value)
	    : budget(p_value, WrittenSize::TEXT_JSON) {}

	/* Takes p_elements of the budget; a value that does not fit stops the
	 * print, which then gives no text. */
	_FORCE_INLINE_ bool take(uint64_t p_elements) {
		if (likely(budget.take(p_elements)))
			return true;
		failed = true;
		return false;
	}
	_FORCE_INLINE_ bool take_text(uint64_t p_chars) {
		if (likely(budget.take_text(p_chars)))
			return true;
		failed = true;
		return false;
	}

	int depth() const { return dictionary_count + array_count; }

	/* Room for p_chars more characters; false (and nothing more written)
	 * once the buffer cannot grow. */
	_FORCE_INLINE_ bool reserve(int p_chars) {
		if (likely(length + p_chars <= capacity))
			return true;
		return _grow(p_chars);
	}

	bool _grow(int p_chars) {
		if (failed)
			return false;
		int64_t needed = (int64_t)length + p_chars;
		int64_t wanted = MIN(MAX((int64_t)capacity * 2, needed + 256), (int64_t)WrittenSize::TEXT_LIMIT);
		if (needed > wanted || out.resize((int)wanted + 1) != OK) {
			ERR_PRINT("No room in memory for the JSON text: it is not written.");
			failed = true;
			return false;
		}
		capacity = (int)wanted;
		dst = out.ptr();
		return true;
	}

	_FORCE_INLINE_ void put(char p_c) {
		if (reserve(1))
			dst[length++] = (CharType)p_c;
	}

	_FORCE_INLINE_ void put(const char *p_text, int p_len) {
		if (!reserve(p_len))
			return;
		CharType *w = dst + length;
		for (int i = 0; i < p_len; i++)
			w[i] = (CharType)p_text[i];
		length += p_len;
	}

	void put_escaped(const String &p_text);
	void put_real(double p_value);
	void put_int(int64_t p_value);
	void put_var(const Variant &p_value);
	void put_dictionary(const Dictionary &p_dictionary);
	void put_array(const Array &p_array);
	bool refuse_container(bool p_holds_itself);

	String finish() {
		if (failed || length == 0)
			return String();
		dst[length] = 0;
		out.resize(length + 1);
		return out;
	}
};

/* The index of the first character from p_from on that json_escape changes
 * (a control character, a double quote or a backslash), or p_len. */
static _FORCE_INLINE_ int _escape_free_run_end(const CharType *p_src, int p_from, int p_len) {
	int i = p_from;
#if defined(__SSE2__)
	const __m128i quote = _mm_set1_epi32('"');
	const __m128i backslash = _mm_set1_epi32('\\');
	const __m128i space = _mm_set1_epi32(0x20);
	const __m128i minus_one = _mm_set1_epi32(-1);
	for (; i + 4 <= p_len; i += 4) {
		__m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_src + i));
		__m128i control = _mm_and_si128(_mm_cmpgt_epi32(chars, minus_one), _mm_cmplt_epi32(chars, space));
		__m128i stops = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi32(chars, quote), _mm_cmpeq_epi32(chars, backslash)));
		int mask = _mm_movemask_epi8(stops);
		if (mask)
			return i + (__builtin_ctz((unsigned)mask) >> 2);
	}
#endif
	while (i < p_len && !((uint32_t)p_src[i] < 0x20 || p_src[i] == '"' || p_src[i] == '\\'))
		i++;
	return i;
}

/* The escapes of String::json_escape, written straight into the text. */
void JSON::Printer::put_escaped(const String &p_text) {
	static const char hex[] = "0123456789abcdef";
	const CharType *src = p_text.c_str();
	int len = p_text.length();
	if (!take_text((uint64_t)len) || !reserve(len + 2))
		return;
	dst[length++] = '"';
	int i = 0;
	while (i < len) {
		// The plain run first, in one go.
		int run = _escape_free_run_end(src, i, len);
		if (run > i) {
			memcpy(dst + length, src + i, (size_t)(run - i) * sizeof(CharType));
			length += run - i;
			i = run;
			if (i == len)
				break;
		}
		// One escape of at most six characters; the rest of the text still
		// needs its room after it.
		if (!reserve(6 + (len - i)))
			return;
		CharType c = src[i++];
		CharType *w = dst + length;
		switch (c) {
			case '\\':
			case '"':
				w[0] = '\\';
				w[1] = c;
				length += 2;
				break;
			case 8:
			case 12:
			case 10:
			case 13:
			case 9: {
				static const char letters[14] = { 0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r' };
				w[0] = '\\';
				w[1] = letters[c];
				length += 2;
			} break;
			default:
				w[0] = '\\';
				w[1] = 'u';
				w[2] = '0';
				w[3] = '0';
				w[4] = hex[c >> 4];
				w[5] = hex[c & 0xF];
				length += 6;
				break;
		}
	}
	put('"');
}

/* The shortest text of the double p_value in fixed notation, as
 * std::to_chars writes it, for the values most documents hold: from 1e-7 to
 * 1e15 with at most 15 significant digits. Any two decimals of up to 15
 * digits are different doubles there, so the one such decimal that reads back
 * as p_value (scaled to an integer below 2^53 and checked by the exact
 * quotient) is the shortest, once its trailing zeros go. Returns 0 for every
 * other value, and where the scientific form would be shorter (to_chars
 * prefers fixed on a tie). */
static int _short_real_chars(double p_value, char *r_buf) {
	static const double powers_of_10[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
		1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
	// 10^(i - 7), for i from 0 to 22.
	static const double bounds[] = { 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
		1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
	double a = std::fabs(p_value);
	if (!(a >= 1e-7 && a < 1e15))
		return 0;
	// e with 10^(e - 1) <= a < 10^e, from -6 to 15, by the binary exponent
	// and at most a step either way.
	int binary;
	std::frexp(a, &binary);
	int e = (int)std::floor(binary * 0.30102999566398120) + 1;
	e = CLAMP(e, -6, 15);
	while (e < 15 && a >= bounds[e + 7])
		e++;
	while (e > -6 && a < bounds[e + 6])
		e--;
	int decimals = 15 - e; // from 0 to 21
	double scaled = a * powers_of_10[decimals];
	uint64_t digits = (uint64_t)std::llrint(scaled);
	if ((double)digits / powers_of_10[decimals] != a)
		return 0;
	while (decimals > 0 && digits % 10 == 0) {
		digits /= 10;
		decimals--;
	}
	char text[24];
	int count = (int)(std::to_chars(text, text + sizeof(text), digits).ptr - text);

	int len = 0;
	if (p_value < 0)
		r_buf[len++] = '-';
	if (decimals == 0) {
		// An integer: "1500" against "1.5e+03".
		int zeros = 0;
		while (zeros < count - 1 && text[count - 1 - zeros] == '0')
			zeros++;
		int significant = count - zeros;
		int scientific = (significant > 1 ? significant + 1 : 1) + 4;
		if (count > scientific)
			return 0;
		memcpy(r_buf + len, text, count);
		return len + count;
	}
	if (count > decimals) {
		// At least 1: the fixed form is always the shorter.
		int whole = count - decimals;
		memcpy(r_buf + len, text, whole);
		len += whole;
		r_buf[len++] = '.';
		memcpy(r_buf + len, text + whole, decimals);
		return len + decimals;
	}
	// Below 1: "0.00012" against "1.2e-04".
	int zeros = decimals - count;
	int scientific = (count > 1 ? count + 1 : 1) + 4;
	if (2 + zeros + count > scientific)
		return 0;
	r_buf[len++] = '0';
	r_buf[len++] = '.';
	memset(r_buf + len, '0', zeros);
	len += zeros;
	memcpy(r_buf + len, text, count);
	return len + count;
}

/* The shortest decimal text that reads back as the same double (an integral
 * value has no point: 3.0 is "3"); JSON has no infinities or NaN, so they are
 * null. */
void JSON::Printer::put_real(double p_value) {
	if (!std::isfinite(p_value)) {
		put("null", 4);
		return;
	}
	char buf[32];
	int len = _short_real_chars(p_value, buf);
	if (len == 0)
		len = (int)(std::to_chars(buf, buf + sizeof(buf), p_value).ptr - buf);
	put(buf, len);
}

void JSON::Printer::put_int(int64_t p_value) {
	char buf[24];
	std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), p_value);
	put(buf, (int)(r.ptr - buf));
}

bool JSON::Printer::refuse_container(bool p_holds_itself) {
	if (!reported) {
		reported = true;
		if (p_holds_itself)
			ERR_PRINT("A container holds itself: it is written to JSON as null.");
		else
			ERR_PRINT("Too many nested arrays and dictionaries (more than " + itos(MAX_NESTING_DEPTH) + "): the innermost are written to JSON as null.");
	}
	put("null", 4);
	return true;
}

void JSON::Printer::put_dictionary(const Dictionary &p_dictionary) {
	for (int i = 0; i < dictionary_count; i++) {
		if (*dictionaries[i] == p_dictionary) {
			refuse_container(true);
			return;
		}
	}
	if (depth() >= MAX_NESTING_DEPTH) {
		refuse_container(false);
		return;
	}
	if (!take(2 * (uint64_t)p_dictionary.size()))
		return;
	dictionaries[dictionary_count++] = &p_dictionary;

	// Entries in key order, read where they are: nothing the writer does
	// changes the dictionary.
	put('{');
	bool first = true;
	p_dictionary.for_each([this, &first](const Variant &p_key, const Variant &p_value) {
		if (!first)
			put(", ", 2);
		first = false;
		if (p_key.get_type() == Variant::STRING) {
			put_escaped(_get_string(p_key));
		} else {
			// Printed whole: a key that holds containers is counted first.
			Variant::Type type = p_key.get_type();
			if ((type == Variant::ARRAY || type == Variant::DICTIONARY) && !budget.settle()) {
				failed = true;
				return false;
			}
			put_escaped(p_key.operator String());
		}
		put(':');
		put_var(p_value);
		return true;
	});
	put('}');

	dictionary_count--;
}

void JSON::Printer::put_array(const Array &p_array) {
	for (int i = 0; i < array_count; i++) {
		if (*arrays[i] == p_array) {
			refuse_container(true);
			return;
		}
	}
	if (depth() >= MAX_NESTING_DEPTH) {
		refuse_container(false);
		return;
	}
	int count = p_array.size();
	if (!take((uint64_t)count))
		return;
	arrays[array_count++] = &p_array;

	put('[');
	for (int i = 0; i < count; i++) {
		if (i > 0)
			put(", ", 2);
		put_var(p_array[i]);
	}
	put(']');

	array_count--;
}

void JSON::Printer::put_var(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::NIL:
			put("null", 4);
			break;
		case Variant::BOOL:
			if (p_value.operator bool())
				put("true", 4);
			else
				put("false", 5);
			break;
		case Variant::INT:
			put_int(p_value.operator int64_t());
			break;
		case Variant::REAL:
			put_real(p_value.operator double());
			break;
		case Variant::STRING:
			put_escaped(_get_string(p_value));
			break;
		case Variant::DICTIONARY:
			put_dictionary(_get_dictionary(p_value));
			break;
		case Variant::ARRAY:
			put_array(_get_array(p_value));
			break;
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY:
		case Variant::STRING_ARRAY:
			put_array(p_value.operator Array());
			break;
		default:
			put_escaped(p_value.operator String());
			break;
	}
}

String JSON::print(const Dictionary &p_dictionary) {
	const Variant value(p_dictionary);
	Printer printer(value);
	printer.put_dictionary(p_dictionary);
	return printer.finish();
}
