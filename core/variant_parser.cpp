/* Reading the text form: character streams, the tokenizer, values, tag
 * headers and key = value lines. Every failure returns at once with a message;
 * nothing is skipped or repaired. The tokenizer looks one character ahead at
 * most and keeps it as the stream's pushed-back character, so a stream never
 * seeks or buffers. Containers nest at most MAX_NESTING deep. */
#include "core/variant_parser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/image.h"
#include "core/io/resource_format_rules.h"
#include "core/io/resource_loader.h"
#include "core/io/written_size.h"
#include "core/math/real_to_int.h"
#include "core/os/file_access.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/sort.h"
#include "core/text_append.h"

CharType VariantParser::StreamFile::get_char() {
	return file->get_8();
}

bool VariantParser::StreamFile::is_eof() const {
	return file->eof_reached();
}

CharType VariantParser::StreamString::get_char() {
	release_ahead();
	if (position < text.length()) {
		const CharType *chars = static_cast<const String &>(text).ptr();
		CharType c = chars[position++];
		ahead_base = chars;
		ahead = chars + position;
		ahead_end = chars + text.length();
		return c;
	}
	return 0;
}

void VariantParser::StreamString::release_ahead() {
	if (ahead_base)
		position = int(ahead - ahead_base);
	ahead_base = nullptr;
	ahead = nullptr;
	ahead_end = nullptr;
}

const char *VariantParser::tk_name[TOKEN_MAX] = {
	"'{'",
	"'}'",
	"'['",
	"']'",
	"'('",
	"')'",
	"identifier",
	"string",
	"number",
	"color",
	"':'",
	"','",
	"'.'",
	"'='",
	"EOF",
	"ERROR"
};

/* Stream helpers. */

/* Whether the character just read is past the end: a file says so itself
 * (with the 0 it hands out there); a stream of decoded text ends at its 0. A 0
 * byte inside a file is not the end. */
static _FORCE_INLINE_ bool _ended(VariantParser::Stream *p_stream, CharType p_char) {
	return p_char == 0 && (p_stream->is_eof() || !p_stream->is_utf8());
}

/* The next character of the source: one laid out ahead, else the stream's. */
static _FORCE_INLINE_ CharType _getc(VariantParser::Stream *p_stream) {
	if (p_stream->ahead < p_stream->ahead_end)
		return *p_stream->ahead++;
	return p_stream->get_char();
}

/* The pushed-back character first, else the next one of the source. */
static _FORCE_INLINE_ CharType _next_char(VariantParser::Stream *p_stream) {
	CharType c = p_stream->pushed_back;
	if (c) {
		p_stream->pushed_back = 0;
		return c;
	}
	return _getc(p_stream);
}

/* Every public entry gives the characters laid out back on its way out. */
struct _StreamRelease {
	VariantParser::Stream *stream;
	explicit _StreamRelease(VariantParser::Stream *p_stream)
	    : stream(p_stream) {}
	~_StreamRelease() { stream->release_ahead(); }
};

/* Keeps the character that ended a token for the next read. A 0 byte inside
 * a file cannot be kept (0 means none): it fails instead of vanishing. */
static _FORCE_INLINE_ bool _push_back(VariantParser::Stream *p_stream, CharType p_char) {
	if (p_char == 0 && !_ended(p_stream, p_char))
		return false;
	p_stream->pushed_back = p_char;
	return true;
}

static _FORCE_INLINE_ bool _is_digit(CharType p_char) {
	return p_char >= '0' && p_char <= '9';
}

static _FORCE_INLINE_ bool _is_letter(CharType p_char) {
	return (p_char >= 'a' && p_char <= 'z') || (p_char >= 'A' && p_char <= 'Z') || p_char == '_';
}

/* The characters of one token: on the stack while short, in one block of the
 * engine allocator beyond that, so that a token costs a single String. */
class _TokenText {
	enum {
		LOCAL = 120
	};
	CharType local[LOCAL];
	CharType *chars = local;
	int len = 0;
	int capacity = LOCAL;
	bool failed = false;

	void _grow() {
		if (failed)
			return;
		if (capacity > (1 << 28)) {
			failed = true; // no text of a quarter billion characters is read
			return;
		}
		int new_capacity = capacity * 2;
		CharType *grown;
		if (chars == local) {
			grown = (CharType *)Memory::alloc_static(sizeof(CharType) * new_capacity);
			if (grown)
				memcpy(grown, local, sizeof(CharType) * len);
		} else {
			grown = (CharType *)Memory::realloc_static(chars, sizeof(CharType) * new_capacity);
		}
		if (!grown) {
			failed = true;
			return;
		}
		chars = grown;
		capacity = new_capacity;
	}

public:
	_FORCE_INLINE_ void push(CharType p_char) {
		if (unlikely(len + 1 >= capacity)) {
			_grow();
			if (failed)
				return;
		}
		chars[len++] = p_char;
	}
	_FORCE_INLINE_ int length() const { return len; }
	_FORCE_INLINE_ void clear() { len = 0; }
	_FORCE_INLINE_ bool has_failed() const { return failed; }
	_FORCE_INLINE_ CharType operator[](int p_index) const { return chars[p_index]; }
	_FORCE_INLINE_ CharType *ptr() { return chars; }
	const CharType *c_str() {
		chars[len] = 0; // push keeps one place free
		return chars;
	}
	String string() { return String(c_str(), len); }
	/* The text with any zero characters it holds (an escape gives them). */
	String whole_string() const {
		String s;
		if (len && s.resize(len + 1) == OK) {
			memcpy(s.ptr(), chars, sizeof(CharType) * len);
			s.ptr()[len] = 0;
		}
		return s;
	}
	bool equals(const char *p_text) const {
		int i = 0;
		for (; i < len; i++) {
			if (p_text[i] == 0 || chars[i] != (CharType)p_text[i])
				return false;
		}
		return p_text[i] == 0;
	}

	_TokenText() {}
	_TokenText(const _TokenText &) = delete;
	void operator=(const _TokenText &) = delete;
	~_TokenText() {
		if (chars != local)
			Memory::free_static(chars);
	}
};

/* Texts one parse has made, by hash: a key or word met again takes a share
 * of the String made the first time instead of a block of its own. */
class _TextCache {
	enum {
		SLOTS = 256, // a power of two
		MAX_LENGTH = 48,
	};
	struct Slot {
		uint32_t hash = 0;
		String text;
	};
	Slot slots[SLOTS];

public:
	/* The text as a value, shared with an earlier one of the same characters. */
	void take(const CharType *p_chars, int p_len, Variant &r_value) {
		if (p_len > MAX_LENGTH || p_len == 0) {
			r_value = String(p_chars, p_len);
			return;
		}
		uint32_t hash = String::hash(p_chars, p_len);
		Slot &slot = slots[hash & (SLOTS - 1)];
		if (slot.hash != hash || slot.text.length() != p_len || memcmp(slot.text.c_str(), p_chars, sizeof(CharType) * p_len) != 0) {
			slot.text = String(p_chars, p_len);
			slot.hash = hash;
		}
		r_value = slot.text;
	}
};

/* A token's text as its value: shared through the cache when there is one. */
static _FORCE_INLINE_ void _token_text(_TextCache *p_cache, const CharType *p_chars, int p_len, Variant &r_value) {
	if (p_cache)
		p_cache->take(p_chars, p_len, r_value);
	else
		r_value = String(p_chars, p_len);
}

/* Tokens. */

static Error _token_error(VariantParser::Token &r_token, String &r_err_str, const char *p_message) {
	r_err_str = p_message;
	r_token.kind = VariantParser::TOKEN_ERROR;
	return ERR_PARSE_ERROR;
}

/* Bytes of a file that lie between the quotes are UTF-8. A '\u' escape above
 * U+007F names a character, not bytes, so it stands between the runs of bytes
 * that are decoded; p_escapes lists its positions. Text that does not decode
 * is reported by the decoder and left one character per byte. */
static void _decode_utf8_runs(String &r_text, const Vector<int> &p_escapes) {
	const CharType *src = r_text.c_str();
	int len = r_text.length();
	String decoded;
	int from = 0;
	for (int e = 0; e <= p_escapes.size(); e++) {
		int to = e < p_escapes.size() ? p_escapes[e] : len;
		if (to > from) {
			CharString bytes;
			if (bytes.resize(to - from + 1) != OK)
				return;
			char *b = bytes.ptr();
			for (int i = from; i < to; i++)
				b[i - from] = (char)(src[i] & 0xFF);
			b[to - from] = 0;
			String run;
			if (run.parse_utf8(b, to - from))
				return;
			// The decoder drops a byte order mark that starts its input: here it
			// is a character of the text.
			if ((uint8_t)b[0] == 0xEF && to - from >= 3 && (uint8_t)b[1] == 0xBB && (uint8_t)b[2] == 0xBF)
				decoded += (CharType)0xFEFF;
			decoded += run;
		}
		if (e < p_escapes.size()) {
			decoded += src[to];
			from = to + 1;
		}
	}
	r_text = decoded;
}

static Error _read_string(VariantParser::Stream *p_stream, VariantParser::Token &r_token, int &r_line, String &r_err_str, _TextCache *p_cache) {
	_TokenText str;
	bool utf8 = p_stream->is_utf8();
	bool high_bytes = false;
	bool zeros = false; // the escape \u0000: the writer's form of the character 0
	Vector<int> high_escapes;

	while (true) {
		CharType ch = _getc(p_stream);
		if (ch == 0)
			return _token_error(r_token, r_err_str, "Unterminated String");
		if (ch == '"')
			break;

		if (ch == '\\') {
			CharType next = _getc(p_stream);
			if (next == 0)
				return _token_error(r_token, r_err_str, "Unterminated String");
			CharType res;
			switch (next) {
				case 'b': res = 8; break;
				case 't': res = 9; break;
				case 'n': res = 10; break;
				case 'f': res = 12; break;
				case 'r': res = 13; break;
				case 'a': res = 7; break;
				case 'v': res = 11; break;
				case 'u': {
					res = 0;
					for (int j = 0; j < 4; j++) {
						CharType c = _getc(p_stream);
						if (c == 0)
							return _token_error(r_token, r_err_str, "Unterminated String");
						int v = hex_digit_value(c);
						if (v < 0)
							return _token_error(r_token, r_err_str, "Malformed hex constant in string");
						res = (res << 4) | v;
					}
					// Characters, not bytes: they stand between the runs of
					// a file's bytes that are decoded.
					if (utf8 && (res > 0x7F || res == 0))
						high_escapes.push_back(str.length());
					zeros |= res == 0;
				} break;
				case '\n':
					r_line++;
					res = next;
					break;
				default:
					res = next;
			}
			str.push(res);
		} else {
			if (ch == '\n')
				r_line++;
			else if (ch > 0x7F)
				high_bytes = true;
			str.push(ch);
		}
	}

	if (str.has_failed())
		return _token_error(r_token, r_err_str, "Out of memory");

	r_token.kind = VariantParser::TOKEN_STRING;
	if (utf8 && high_bytes) {
		String text = str.whole_string();
		_decode_utf8_runs(text, high_escapes);
		r_token.value = std::move(text);
		return OK;
	}
	if (unlikely(zeros)) {
		r_token.value = str.whole_string();
		return OK;
	}
	_token_text(p_cache, str.ptr(), str.length(), r_token.value);
	return OK;
}

/* An unquoted key or simple tag name, taken as it was read: from a file
 * its bytes are UTF-8, like those of a quoted string. */
static String _bare_text(VariantParser::Stream *p_stream, _TokenText &p_text) {
	String text = p_text.string();
	if (!p_stream->is_utf8())
		return text;
	for (int i = 0; i < text.length(); i++) {
		if (text[i] > 0x7F) {
			_decode_utf8_runs(text, Vector<int>());
			break;
		}
	}
	return text;
}

static Error _read_number(VariantParser::Stream *p_stream, CharType p_first, VariantParser::Token &r_token, String &r_err_str) {
	_TokenText num;
	bool is_real = false;
	CharType c = p_first;

	if (c == '-') {
		num.push('-');
		c = _getc(p_stream);
		if (c == 'i') {
			// -inf, the negative infinity; a '-' before any other word fails.
			_TokenText word;
			while (_is_letter(c) || _is_digit(c)) {
				word.push(c);
				c = _getc(p_stream);
			}
			if (!word.equals("inf") || !_push_back(p_stream, c))
				return _token_error(r_token, r_err_str, "Unexpected character.");
			r_token.kind = VariantParser::TOKEN_NUMBER;
			r_token.value = -INFINITY;
			r_token.wrapped = false;
			return OK;
		}
	}

	while (_is_digit(c)) {
		num.push(c);
		c = _getc(p_stream);
	}

	bool exponent = false;
	if (c == '.') {
		is_real = true;
		num.push(c);
		c = _getc(p_stream);
		while (_is_digit(c)) {
			num.push(c);
			c = _getc(p_stream);
		}
		exponent = c == 'e';
	} else if (c == 'e') {
		exponent = true;
	}

	if (exponent) {
		is_real = true;
		num.push(c);
		c = _getc(p_stream);
		bool sign = false;
		bool digits = false;
		while (true) {
			if (_is_digit(c)) {
				digits = true;
			} else if ((c == '+' || c == '-') && !digits && !sign) {
				sign = true;
			} else {
				break;
			}
			num.push(c);
			c = _getc(p_stream);
		}
	}

	if (!_push_back(p_stream, c))
		return _token_error(r_token, r_err_str, "Unexpected character.");
	if (num.has_failed())
		return _token_error(r_token, r_err_str, "Out of memory");

	r_token.kind = VariantParser::TOKEN_NUMBER;
	r_token.wrapped = false;
	if (is_real) {
		r_token.value = String::to_double(num.c_str());
	} else {
		// String::to_int of an optional '-' and digits: wrapping in 32 bits.
		uint32_t value = 0;
		int i = num.length() && num[0] == '-' ? 1 : 0;
		bool negative = i == 1;
		const int first = i;
		for (; i < num.length(); i++)
			value = value * 10 + (uint32_t)(num[i] - '0');
		r_token.value = (int)(negative ? 0u - value : value);
		// Nine digits always fit; more are counted again, without wrapping.
		if (unlikely(num.length() - first > 9)) {
			uint64_t magnitude = 0;
			for (i = first; i < num.length() && magnitude <= 0x80000000u; i++)
				magnitude = magnitude * 10 + (uint64_t)(num[i] - '0');
			r_token.wrapped = magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu);
		}
	}
	return OK;
}

/* The tokenizer; texts and words share their Strings through p_cache when given. */
static Error _lex(VariantParser::Stream *p_stream, VariantParser::Token &r_token, int &r_line, String &r_err_str, _TextCache *p_cache = nullptr) {
	using VP = VariantParser;
	while (true) {
		CharType cchar;
		if (p_stream->pushed_back) {
			cchar = p_stream->pushed_back;
			p_stream->pushed_back = 0;
		} else {
			cchar = _getc(p_stream);
			if (_ended(p_stream, cchar)) {
				r_token.kind = VP::TOKEN_EOF;
				return OK;
			}
		}

		switch (cchar) {
			case 0:
				// Only a 0 byte inside a file gets here: the end was taken above.
				return _token_error(r_token, r_err_str, "Unexpected character.");
			case '\n':
				r_line++;
				break;
			case '{':
				r_token.kind = VP::TOKEN_BRACE_OPEN;
				return OK;
			case '}':
				r_token.kind = VP::TOKEN_BRACE_CLOSE;
				return OK;
			case '[':
				r_token.kind = VP::TOKEN_BRACKET_OPEN;
				return OK;
			case ']':
				r_token.kind = VP::TOKEN_BRACKET_CLOSE;
				return OK;
			case '(':
				r_token.kind = VP::TOKEN_PAREN_OPEN;
				return OK;
			case ')':
				r_token.kind = VP::TOKEN_PAREN_CLOSE;
				return OK;
			case ':':
				r_token.kind = VP::TOKEN_COLON;
				return OK;
			case ',':
				r_token.kind = VP::TOKEN_COMMA;
				return OK;
			case '.':
				r_token.kind = VP::TOKEN_PERIOD;
				return OK;
			case '=':
				r_token.kind = VP::TOKEN_EQUAL;
				return OK;
			case ';': {
				while (true) {
					CharType ch = _getc(p_stream);
					if (_ended(p_stream, ch)) {
						r_token.kind = VP::TOKEN_EOF;
						return OK;
					}
					if (ch == '\n') {
						r_line++;
						break;
					}
				}
			} break;
			case '"':
				return _read_string(p_stream, r_token, r_line, r_err_str, p_cache);
			case '#': {
				_TokenText color;
				color.push('#');
				CharType ch;
				while (true) {
					ch = _getc(p_stream);
					if (hex_digit_value(ch) < 0)
						break;
					color.push(ch);
				}
				if (!_push_back(p_stream, ch))
					return _token_error(r_token, r_err_str, "Unexpected character.");
				r_token.kind = VP::TOKEN_COLOR;
				r_token.value = Color::html(color.string());
				return OK;
			}
			default: {
				if (cchar <= 32)
					break;
				if (cchar == '-' || _is_digit(cchar))
					return _read_number(p_stream, cchar, r_token, r_err_str);
				if (_is_letter(cchar)) {
					_TokenText id;
					CharType ch = cchar;
					while (_is_letter(ch) || _is_digit(ch)) {
						id.push(ch);
						ch = _getc(p_stream);
					}
					if (!_push_back(p_stream, ch))
						return _token_error(r_token, r_err_str, "Unexpected character.");
					if (id.has_failed())
						return _token_error(r_token, r_err_str, "Out of memory");
					r_token.kind = VP::TOKEN_IDENTIFIER;
					_token_text(p_cache, id.ptr(), id.length(), r_token.value);
					return OK;
				}
				return _token_error(r_token, r_err_str, "Unexpected character.");
			}
		}
	}
}

Error VariantParser::get_token(Stream *p_stream, Token &r_token, int &r_line, String &r_err_str) {
	_StreamRelease release(p_stream);
	return _lex(p_stream, r_token, r_line, r_err_str);
}

/* Values. */

/* The elements of the arrays being read, the innermost on top: each array
 * gathers its elements here and takes them in one step at its end, so the
 * buffer is the parse's own and grows once, not once per array. */
class _ValueStack {
	Variant *items = nullptr;
	int count = 0;
	int capacity = 0;

public:
	_FORCE_INLINE_ int size() const { return count; }
	_FORCE_INLINE_ Variant &at(int p_index) { return items[p_index]; }

	/* False when there is no memory for it (the pool has said why). */
	bool push(Variant &&p_value) {
		if (unlikely(count == capacity)) {
			int grown = capacity ? capacity * 2 : 64;
			// Values move bytewise, as in a Vector.
			Variant *block = (Variant *)Memory::realloc_static(items, sizeof(Variant) * (size_t)grown);
			if (!block)
				return false;
			items = block;
			capacity = grown;
		}
		memnew_placement(&items[count], Variant(std::move(p_value)));
		count++;
		return true;
	}

	void pop_to(int p_count) {
		while (count > p_count)
			items[--count].~Variant();
	}

	_ValueStack() {}
	_ValueStack(const _ValueStack &) = delete;
	void operator=(const _ValueStack &) = delete;
	~_ValueStack() {
		pop_to(0);
		if (items)
			Memory::free_static(items);
	}
};

struct VariantParser::_State {
	ResourceParser *resources;
	const ResourcePaths *paths;
	int depth;
	_TextCache *cache;
	_ValueStack *values;
};

/* What one public call's parse keeps for itself. */
struct _ParseMemory {
	_TextCache cache;
	_ValueStack values;
};

/* One level of container nesting, given back on every way out. */
struct _NestingLevel {
	int &depth;
	explicit _NestingLevel(int &p_depth)
	    : depth(p_depth) { depth++; }
	~_NestingLevel() { depth--; }
};

static Error _nesting_error(String &r_err_str) {
	r_err_str = "Too many nested arrays and dictionaries (more than " + itos(VariantParser::MAX_NESTING) + ")";
	return ERR_PARSE_ERROR;
}

static Error _fail(String &r_err_str, const String &p_message) {
	r_err_str = p_message;
	return ERR_PARSE_ERROR;
}

/* The infinity and not-a-number keywords stand for numbers wherever the
 * writer puts reals. */
static bool _real_keyword(const VariantParser::Token &p_token, double &r_value) {
	if (p_token.kind != VariantParser::TOKEN_IDENTIFIER)
		return false;
	String id = p_token.value;
	if (id == "inf") {
		r_value = INFINITY;
		return true;
	}
	if (id == "nan") {
		r_value = NAN;
		return true;
	}
	return false;
}

static _FORCE_INLINE_ bool _is_construct_number(const VariantParser::Token &p_token, Variant &r_value) {
	if (p_token.kind == VariantParser::TOKEN_NUMBER) {
		r_value = p_token.value;
		return true;
	}
	double real;
	if (_real_keyword(p_token, real)) {
		r_value = real;
		return true;
	}
	return false;
}

/* The parenthesised numbers of a constructor form, each handed to p_add. */
template <class F>
static Error _read_numbers(VariantParser::Stream *p_stream, F p_add, int &r_line, String &r_err_str) {
	VariantParser::Token token;
	_lex(p_stream, token, r_line, r_err_str);
	if (token.kind != VariantParser::TOKEN_PAREN_OPEN)
		return _fail(r_err_str, "Expected '(' in constructor");

	_lex(p_stream, token, r_line, r_err_str);
	if (token.kind == VariantParser::TOKEN_PAREN_CLOSE)
		return OK;

	Variant number;
	while (true) {
		if (!_is_construct_number(token, number))
			return _fail(r_err_str, "Expected float in constructor");
		p_add(number);

		_lex(p_stream, token, r_line, r_err_str);
		if (token.kind == VariantParser::TOKEN_COMMA) {
			_lex(p_stream, token, r_line, r_err_str);
		} else if (token.kind == VariantParser::TOKEN_PAREN_CLOSE) {
			return OK;
		} else {
			return _fail(r_err_str, "Expected ',' or ')' in constructor");
		}
	}
}

template <class T>
Error VariantParser::_parse_construct(Stream *p_stream, Vector<T> &r_construct, int &r_line, String &r_err_str) {
	_StreamRelease release(p_stream);
	return _read_numbers(
	        p_stream, [&r_construct](const Variant &p_number) { r_construct.push_back(p_number); }, r_line, r_err_str);
}

template Error VariantParser::_parse_construct<float>(Stream *, Vector<float> &, int &, String &);
template Error VariantParser::_parse_construct<uint8_t>(Stream *, Vector<uint8_t> &, int &, String &);
template Error VariantParser::_parse_construct<int>(Stream *, Vector<int> &, int &, String &);

/* The numbers of a math constructor, which must be exactly p_count; r_args
 * has room for them, so that a math value costs no allocation. */
static Error _parse_floats(VariantParser::Stream *p_stream, float *r_args, int p_count, int &r_line, String &r_err_str) {
	int count = 0;
	Error err = _read_numbers(
	        p_stream, [&](const Variant &p_number) {
		        if (count < p_count)
			        r_args[count] = p_number;
		        count++;
	        },
	        r_line, r_err_str);
	if (err != OK)
		return err;
	if (count != p_count)
		return _fail(r_err_str, "Expected " + itos(p_count) + " arguments for constructor");
	return OK;
}

template <class T>
static Variant _to_pool(const Vector<T> &p_values) {
	DVector<T> pool;
	int count = p_values.size();
	if (count && pool.resize(count) == OK) {
		typename DVector<T>::Write w = pool.write();
		if (w.ptr())
			memcpy((void *)w.ptr(), p_values.ptr(), sizeof(T) * count);
	}
	return Variant(pool);
}

/* Expects the next token to be of p_kind, failing with p_message otherwise;
 * the tokenizer's own message gives way to the form's. */
static _FORCE_INLINE_ Error _expect(VariantParser::Stream *p_stream, VariantParser::Token &r_token, VariantParser::TokenKind p_kind, int &r_line, String &r_err_str, const char *p_message) {
	_lex(p_stream, r_token, r_line, r_err_str);
	if (r_token.kind != p_kind)
		return _fail(r_err_str, p_message);
	return OK;
}

/* A ',' and then a token of p_kind, as the arguments after a form's first. */
static Error _expect_after_comma(VariantParser::Stream *p_stream, VariantParser::Token &r_token, VariantParser::TokenKind p_kind, int &r_line, String &r_err_str, const char *p_message) {
	Error err = _expect(p_stream, r_token, VariantParser::TOKEN_COMMA, r_line, r_err_str, "Expected ','");
	if (err != OK)
		return err;
	return _expect(p_stream, r_token, p_kind, r_line, r_err_str, p_message);
}

/* Formats 7 and 8 have no enumerator text of their own beside the others. */
static const char *const _image_format_names[Image::FORMAT_MAX] = {
	"GRAYSCALE",
	"INTENSITY",
	"GRAYSCALE_ALPHA",
	"RGB",
	"RGBA",
	"INDEXED",
	"INDEXED_ALPHA",
	"YUV_422",
	"YUV_444",
	"BC1",
	"BC2",
	"BC3",
	"BC4",
	"BC5",
	"PVRTC2",
	"PVRTC2_ALPHA",
	"PVRTC4",
	"PVRTC4_ALPHA",
	"ETC",
	"ATC",
	"ATC_ALPHA_EXPLICIT",
	"ATC_ALPHA_INTERPOLATED",
	"CUSTOM",
};

Error VariantParser::_parse_image(Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str) {
	Token token;
	Error err = _expect(p_stream, token, TOKEN_PAREN_OPEN, r_line, r_err_str, "Expected '('");
	if (err != OK)
		return err;

	_lex(p_stream, token, r_line, r_err_str);
	if (token.kind == TOKEN_PAREN_CLOSE) {
		r_value = Image();
		return OK;
	}

	if (token.kind != TOKEN_NUMBER)
		return _fail(r_err_str, "Expected number (width)");
	int width = token.value;
	if ((err = _expect_after_comma(p_stream, token, TOKEN_NUMBER, r_line, r_err_str, "Expected number (height)")) != OK)
		return err;
	int height = token.value;
	if ((err = _expect_after_comma(p_stream, token, TOKEN_NUMBER, r_line, r_err_str, "Expected number (mipmaps)")) != OK)
		return err;
	int mipmaps = token.value;
	if ((err = _expect_after_comma(p_stream, token, TOKEN_IDENTIFIER, r_line, r_err_str, "Expected identifier (format)")) != OK)
		return err;

	String sformat = token.value;
	int format = -1;
	for (int i = 0; i < Image::FORMAT_MAX; i++) {
		if (sformat == _image_format_names[i]) {
			format = i;
			break;
		}
	}
	if (format < 0)
		return _fail(r_err_str, "Invalid image format: '" + sformat + "'");

	// Everything is checked before a byte is stored, and the buffer grows with
	// the bytes actually read, so no text asks for more memory than its size.
	if (width < 1 || width > Image::MAX_WIDTH || height < 1 || height > Image::MAX_HEIGHT)
		return _fail(r_err_str, "Invalid image size: " + itos(width) + "x" + itos(height));
	// A custom format has no size of its own: its bytes run up to the ')'.
	bool custom = format == Image::FORMAT_CUSTOM;
	if (mipmaps < 0 || mipmaps > Image::get_image_max_mipmaps(width, height))
		return _fail(r_err_str, "Invalid image mipmap count: " + itos(mipmaps));

	int64_t len = custom ? INT32_MAX : Image::get_image_data_size(width, height, (Image::Format)format, mipmaps);

	Vector<uint8_t> bytes;
	for (int64_t i = 0; i < len; i++) {
		_lex(p_stream, token, r_line, r_err_str);
		if (custom && token.kind == TOKEN_PAREN_CLOSE)
			break;
		if (token.kind != TOKEN_COMMA)
			return _fail(r_err_str, "Expected ','");
		if ((err = _expect(p_stream, token, TOKEN_NUMBER, r_line, r_err_str, "Expected number")) != OK)
			return err;
		if (bytes.push_back((uint8_t)(int)token.value))
			return _fail(r_err_str, "Couldn't allocate image buffer of size: " + itos(len));
	}
	if (!custom && (err = _expect(p_stream, token, TOKEN_PAREN_CLOSE, r_line, r_err_str, "Expected ')'")) != OK)
		return err;

	if (bytes.size() == 0) {
		r_value = Image(); // a custom image without bytes
		return OK;
	}

	DVector<uint8_t> data;
	if (data.resize(bytes.size()) != OK)
		return _fail(r_err_str, "Couldn't allocate image buffer of size: " + itos(bytes.size()));
	{
		DVector<uint8_t>::Write w = data.write();
		if (!w.ptr())
			return _fail(r_err_str, "Couldn't allocate image buffer of size: " + itos(bytes.size()));
		memcpy(w.ptr(), bytes.ptr(), bytes.size());
	}

	Image img(width, height, mipmaps, (Image::Format)format, data);
	if (img.empty())
		return _fail(r_err_str, "Invalid image data");
	r_value = img;
	return OK;
}

/* Modifier letters found anywhere in a text, regardless of case. */
static void _parse_modifiers(const String &p_flags, InputModifierState &r_mod) {
	for (const CharType *c = p_flags.c_str(); *c; c++) {
		switch (*c) {
			case 'C':
			case 'c': r_mod.control = true; break;
			case 'A':
			case 'a': r_mod.alt = true; break;
			case 'S':
			case 's': r_mod.shift = true; break;
			case 'M':
			case 'm': r_mod.meta = true; break;
			default: break;
		}
	}
}

Error VariantParser::_parse_input_event(Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str) {
	Token token;
	Error err = _expect(p_stream, token, TOKEN_PAREN_OPEN, r_line, r_err_str, "Expected '('");
	if (err != OK)
		return err;
	if ((err = _expect(p_stream, token, TOKEN_IDENTIFIER, r_line, r_err_str, "Expected identifier")) != OK)
		return err;

	String id = token.value;
	InputEvent ie;

	if (id == "NONE") {
		ie.type = InputEvent::NONE;
		if ((err = _expect(p_stream, token, TOKEN_PAREN_CLOSE, r_line, r_err_str, "Expected ')'")) != OK)
			return err;

	} else if (id == "KEY") {
		if ((err = _expect(p_stream, token, TOKEN_COMMA, r_line, r_err_str, "Expected ','")) != OK)
			return err;
		ie.type = InputEvent::KEY;

		_lex(p_stream, token, r_line, r_err_str);
		if (token.kind == TOKEN_IDENTIFIER) {
			ie.key.scancode = find_keycode(token.value);
		} else if (token.kind == TOKEN_NUMBER) {
			ie.key.scancode = token.value;
		} else {
			return _fail(r_err_str, "Expected string or integer for keycode");
		}

		_lex(p_stream, token, r_line, r_err_str);
		if (token.kind == TOKEN_COMMA) {
			if ((err = _expect(p_stream, token, TOKEN_IDENTIFIER, r_line, r_err_str, "Expected identifier with modifier flas")) != OK)
				return err;
			_parse_modifiers(token.value, ie.key.mod);
			if ((err = _expect(p_stream, token, TOKEN_PAREN_CLOSE, r_line, r_err_str, "Expected ')'")) != OK)
				return err;
		} else if (token.kind != TOKEN_PAREN_CLOSE) {
			return _fail(r_err_str, "Expected ')' or modifier flags.");
		}

	} else if (id == "MBUTTON" || id == "JBUTTON") {
		if ((err = _expect_after_comma(p_stream, token, TOKEN_NUMBER, r_line, r_err_str, "Expected button index")) != OK)
			return err;
		if (id == "MBUTTON") {
			ie.type = InputEvent::MOUSE_BUTTON;
			ie.mouse_button.button_index = token.value;
		} else {
			ie.type = InputEvent::JOYSTICK_BUTTON;
			ie.joy_button.button_index = token.value;
		}
		if ((err = _expect(p_stream, token, TOKEN_PAREN_CLOSE, r_line, r_err_str, "Expected ')'")) != OK)
			return err;

	} else if (id == "JAXIS") {
		ie.type = InputEvent::JOYSTICK_MOTION;
		if ((err = _expect_after_comma(p_stream, token, TOKEN_NUMBER, r_line, r_err_str, "Expected axis index")) != OK)
			return err;
		ie.joy_motion.axis = token.value;
		if ((err = _expect(p_stream, token, TOKEN_COMMA, r_line, r_err_str, "Expected ',' after axis index")) != OK)
			return err;
		if ((err = _expect(p_stream, token, TOKEN_NUMBER, r_line, r_err_str, "Expected axis sign")) != OK)
			return err;
		ie.joy_motion.axis_value = token.value;
		if ((err = _expect(p_stream, token, TOKEN_PAREN_CLOSE, r_line, r_err_str, "Expected ')' for jaxis")) != OK)
			return err;

	} else {
		return _fail(r_err_str, "Invalid input event type.");
	}

	r_value = ie;
	return OK;
}

/* Whether p_path begins with p_root and no piece of the rest climbs out. */
static bool _stays_under(const String &p_path, const char *p_root) {
	if (!p_path.begins_with(p_root))
		return false;
	const int root_length = strlen(p_root);
	Vector<String> parts = p_path.substr(root_length, p_path.length()).replace("\\", "/").split("/");
	for (int i = 0; i < parts.size(); i++) {
		if (parts[i] == "..")
			return false;
	}
	return true;
}

bool VariantParser::ResourcePaths::is_project_path(const String &p_path) {
	return _stays_under(p_path, "res://");
}

bool VariantParser::ResourcePaths::is_user_data_path(const String &p_path) {
	return _stays_under(p_path, "user://");
}

Error VariantParser::_parse_resource(const String &p_id, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, _State &p_state) {
	Token token;
	Error err = _expect(p_stream, token, TOKEN_PAREN_OPEN, r_line, r_err_str, "Expected '('");
	if (err != OK)
		return err;

	if (p_state.resources) {
		ParseResourceFunc func = nullptr;
		if (p_id == "Resource")
			func = p_state.resources->resource_func;
		else if (p_id == "ExtResource")
			func = p_state.resources->ext_resource_func;
		else
			func = p_state.resources->sub_resource_func;

		if (func) {
			RES res;
			err = func(p_state.resources->user_data, p_stream, res, r_line, r_err_str);
			if (err != OK)
				return err;
			r_value = Variant(res.get_ref_ptr());
			return OK;
		}
	}

	_lex(p_stream, token, r_line, r_err_str);
	if (token.kind != TOKEN_STRING)
		return _fail(r_err_str, "Expected string as argument for Resource().");
	String path = token.value;

	RES res;
	const ResourcePaths &paths = *p_state.paths;
	if (paths.project_text) {
		res = ResourceLoader::load(path);
		if (res.is_null())
			return _fail(r_err_str, "Can't load resource at path: '" + path + "'.");
	} else {
		if (!ResourceLoader::is_external_path_allowed_restricted(path))
			return _fail(r_err_str, "Resource path outside the project: '" + path + "'.");
		res = ResourceLoader::load(path, paths.expected_type == "Resource" ? String() : paths.expected_type);
		if (res.is_null())
			return _fail(r_err_str, "Can't load resource at path: '" + path + "'.");
		if (!res->is_type(paths.expected_type))
			return _fail(r_err_str, "Resource at path: '" + path + "' is not a " + paths.expected_type + ".");
	}

	if ((err = _expect(p_stream, token, TOKEN_PAREN_CLOSE, r_line, r_err_str, "Expected ')'")) != OK)
		return err;
	r_value = Variant(res.get_ref_ptr());
	return OK;
}

Error VariantParser::_parse_old_form(const String &p_id, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str) {
	if (p_id == "img") {
		Token token;
		Error err = _expect(p_stream, token, TOKEN_PAREN_OPEN, r_line, r_err_str, "Expected '(' in old-style engine.cfg construct");
		if (err != OK)
			return err;
		while (true) {
			CharType c = _next_char(p_stream);
			if (_ended(p_stream, c))
				return _fail(r_err_str, "Unexpected EOF in old style engine.cfg img()");
			if (c == ')')
				break;
		}
		r_value = Image();
		return OK;
	}

	Vector<String> params;
	Error err = _parse_enginecfg(p_stream, params, r_line, r_err_str);
	if (err != OK)
		return err;

	InputEvent ie;
	if (p_id == "key") {
		ERR_FAIL_COND_V(params.size()!=1 && params.size()!=2, ERR_PARSE_ERROR);
		ie.type = InputEvent::KEY;
		const String &key = params[0];
		if (key.is_numeric()) {
			int code = key.to_int();
			if (code <= 9)
				code += '0'; // a lone digit names the key of that digit
			ie.key.scancode = code;
		} else {
			ie.key.scancode = find_keycode(key);
		}
		if (params.size() == 2)
			_parse_modifiers(params[1], ie.key.mod);

	} else if (p_id == "mbutton" || p_id == "jbutton") {
		ERR_FAIL_COND_V(params.size()!=2, ERR_PARSE_ERROR);
		ie.device = params[0].to_int();
		if (p_id == "mbutton") {
			ie.type = InputEvent::MOUSE_BUTTON;
			ie.mouse_button.button_index = params[1].to_int();
		} else {
			ie.type = InputEvent::JOYSTICK_BUTTON;
			ie.joy_button.button_index = params[1].to_int();
		}

	} else { // jaxis
		ERR_FAIL_COND_V(params.size()!=2, ERR_PARSE_ERROR);
		ie.type = InputEvent::JOYSTICK_MOTION;
		ie.device = params[0].to_int();
		int value = params[1].to_int();
		ie.joy_motion.axis = value >> 1;
		ie.joy_motion.axis_value = (value & 1) ? 1.0 : -1.0;
	}

	r_value = ie;
	return OK;
}

/* A '(' and then a token of p_kind, as a form of one argument opens. */
static Error _expect_open(VariantParser::Stream *p_stream, VariantParser::Token &r_token, VariantParser::TokenKind p_kind, int &r_line, String &r_err_str, const char *p_message) {
	Error err = _expect(p_stream, r_token, VariantParser::TOKEN_PAREN_OPEN, r_line, r_err_str, "Expected '('");
	if (err != OK)
		return err;
	return _expect(p_stream, r_token, p_kind, r_line, r_err_str, p_message);
}

/* The math constructors: a fixed count of numbers and the value they make. */
enum {
	_MATH_ARGS_MAX = 12
};

struct _MathForm {
	const char *name;
	int count;
	Variant (*make)(const float *p_args);
};

static Matrix3 _matrix3(const float *p_args) {
	return Matrix3(p_args[0], p_args[1], p_args[2], p_args[3], p_args[4], p_args[5], p_args[6], p_args[7], p_args[8]);
}

static const _MathForm _math_forms[] = {
	{ "Vector2", 2, [](const float *p_args) -> Variant { return Vector2(p_args[0], p_args[1]); } },
	{ "Rect2", 4, [](const float *p_args) -> Variant { return Rect2(p_args[0], p_args[1], p_args[2], p_args[3]); } },
	{ "Vector3", 3, [](const float *p_args) -> Variant { return Vector3(p_args[0], p_args[1], p_args[2]); } },
	{ "Matrix32", 6, [](const float *p_args) -> Variant {
	     Matrix32 m;
	     m[0] = Vector2(p_args[0], p_args[1]);
	     m[1] = Vector2(p_args[2], p_args[3]);
	     m[2] = Vector2(p_args[4], p_args[5]);
	     return m;
	 } },
	{ "Plane", 4, [](const float *p_args) -> Variant { return Plane(p_args[0], p_args[1], p_args[2], p_args[3]); } },
	{ "Quat", 4, [](const float *p_args) -> Variant { return Quat(p_args[0], p_args[1], p_args[2], p_args[3]); } },
	{ "AABB", 6, [](const float *p_args) -> Variant { return AABB(Vector3(p_args[0], p_args[1], p_args[2]), Vector3(p_args[3], p_args[4], p_args[5])); } },
	{ "Matrix3", 9, [](const float *p_args) -> Variant { return _matrix3(p_args); } },
	{ "Transform", 12, [](const float *p_args) -> Variant { return Transform(_matrix3(p_args), Vector3(p_args[9], p_args[10], p_args[11])); } },
	{ "Color", 4, [](const float *p_args) -> Variant { return Color(p_args[0], p_args[1], p_args[2], p_args[3]); } },
};

/* A pool array of the numbers of a constructor, as they are. Short lists
 * gather on the stack and go to the pool array in one copy. */
template <class T>
static Error _parse_pool(VariantParser::Stream *p_stream, Variant &r_value, int &r_line, String &r_err_str) {
	enum {
		LOCAL = 64
	};
	T local[LOCAL];
	int count = 0;
	Vector<T> more; // past the local ones
	bool failed = false;
	Error err = _read_numbers(
	        p_stream, [&](const Variant &p_number) {
		        if (count < LOCAL)
			        local[count++] = p_number;
		        else if (more.push_back(p_number))
			        failed = true;
	        },
	        r_line, r_err_str);
	if (err != OK)
		return err;
	if (failed)
		return _fail(r_err_str, "Out of memory");
	DVector<T> pool;
	int total = count + more.size();
	if (total && pool.resize(total) == OK) {
		typename DVector<T>::Write w = pool.write();
		if (w.ptr()) {
			memcpy((void *)w.ptr(), local, sizeof(T) * count);
			if (more.size())
				memcpy((void *)(w.ptr() + count), more.ptr(), sizeof(T) * more.size());
		}
	}
	r_value = Variant(pool);
	return OK;
}

/* A pool array whose elements are made of N reals each; reals left over
 * after the last whole element are dropped. */
template <int N, class F>
static Error _parse_real_pool(VariantParser::Stream *p_stream, Variant &r_value, F p_make, int &r_line, String &r_err_str) {
	Vector<float> reals;
	Error err = VariantParser::_parse_construct<float>(p_stream, reals, r_line, r_err_str);
	if (err != OK)
		return err;
	typedef decltype(p_make(reals.ptr())) T;
	Vector<T> values;
	values.resize(reals.size() / N);
	T *v = values.ptr();
	const float *r = reals.ptr();
	for (int i = 0; i < values.size(); i++)
		v[i] = p_make(r + i * N);
	r_value = _to_pool(values);
	return OK;
}

Error VariantParser::_parse_identifier(const String &p_id, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, _State &p_state) {
	const CharType *id = p_id.c_str();

	// Keywords first, the constructor forms by their first letter after.
	switch (id[0]) {
		case 't':
			if (p_id == "true") {
				r_value = true;
				return OK;
			}
			break;
		case 'f':
			if (p_id == "false") {
				r_value = false;
				return OK;
			}
			break;
		case 'n':
			if (p_id == "null" || p_id == "nil") {
				r_value = Variant();
				return OK;
			}
			if (p_id == "nan") {
				r_value = NAN;
				return OK;
			}
			break;
		case 'i':
			if (p_id == "inf") {
				r_value = INFINITY;
				return OK;
			}
			break;
		default:
			break;
	}

	Error err;
	for (const _MathForm &form : _math_forms) {
		if (p_id != form.name)
			continue;
		float args[_MATH_ARGS_MAX];
		if ((err = _parse_floats(p_stream, args, form.count, r_line, r_err_str)) != OK)
			return err;
		r_value = form.make(args);
		return OK;
	}
	if (p_id == "Image")
		return _parse_image(r_value, p_stream, r_line, r_err_str);

	Token token;
	if (p_id == "NodePath") {
		if ((err = _expect_open(p_stream, token, TOKEN_STRING, r_line, r_err_str, "Expected string as argument for NodePath()")) != OK)
			return err;
		r_value = NodePath(String(token.value));
		return _expect(p_stream, token, TOKEN_PAREN_CLOSE, r_line, r_err_str, "Expected ')'");
	}
	if (p_id == "RID") {
		if ((err = _expect_open(p_stream, token, TOKEN_NUMBER, r_line, r_err_str, "Expected number as argument")) != OK)
			return err;
		r_value = token.value;
		return _expect(p_stream, token, TOKEN_PAREN_CLOSE, r_line, r_err_str, "Expected ')'");
	}
	if (p_id == "Resource" || p_id == "SubResource" || p_id == "ExtResource")
		return _parse_resource(p_id, r_value, p_stream, r_line, r_err_str, p_state);
	if (p_id == "InputEvent")
		return _parse_input_event(r_value, p_stream, r_line, r_err_str);

	if (p_id == "ByteArray")
		return _parse_pool<uint8_t>(p_stream, r_value, r_line, r_err_str);
	if (p_id == "IntArray")
		return _parse_pool<int>(p_stream, r_value, r_line, r_err_str);
	if (p_id == "FloatArray")
		return _parse_pool<float>(p_stream, r_value, r_line, r_err_str);
	if (p_id == "StringArray") {
		if ((err = _expect(p_stream, token, TOKEN_PAREN_OPEN, r_line, r_err_str, "Expected '('")) != OK)
			return err;
		Vector<String> strings;
		while (true) {
			_lex(p_stream, token, r_line, r_err_str);
			if (token.kind == TOKEN_PAREN_CLOSE)
				break;
			if (token.kind != TOKEN_STRING)
				return _fail(r_err_str, "Expected string");
			strings.push_back(token.value);
			_lex(p_stream, token, r_line, r_err_str);
			if (token.kind == TOKEN_PAREN_CLOSE)
				break;
			if (token.kind != TOKEN_COMMA)
				return _fail(r_err_str, "Expected ',' or ')'");
		}
		StringArray pool;
		if (strings.size() && pool.resize(strings.size()) == OK) {
			StringArray::Write w = pool.write();
			for (int i = 0; w.ptr() && i < strings.size(); i++)
				w[i] = strings[i];
		}
		r_value = pool;
		return OK;
	}
	if (p_id == "Vector2Array")
		return _parse_real_pool<2>(
		        p_stream, r_value, [](const float *p_reals) { return Vector2(p_reals[0], p_reals[1]); }, r_line, r_err_str);
	if (p_id == "Vector3Array")
		return _parse_real_pool<3>(
		        p_stream, r_value, [](const float *p_reals) { return Vector3(p_reals[0], p_reals[1], p_reals[2]); }, r_line, r_err_str);
	if (p_id == "ColorArray")
		return _parse_real_pool<4>(
		        p_stream, r_value, [](const float *p_reals) { return Color(p_reals[0], p_reals[1], p_reals[2], p_reals[3]); }, r_line, r_err_str);

	if (p_id == "key" || p_id == "mbutton" || p_id == "jbutton" || p_id == "jaxis" || p_id == "img")
		return _parse_old_form(p_id, r_value, p_stream, r_line, r_err_str);

	return _fail(r_err_str, "Unexpected identifier: '" + p_id + "'.");
}

Error VariantParser::_parse_value(Token &p_token, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, _State &p_state) {
	switch (p_token.kind) {
		case TOKEN_BRACE_OPEN: {
			Dictionary d;
			Error err = _parse_dictionary(d, p_stream, r_line, r_err_str, p_state);
			if (err != OK)
				return err;
			r_value = d;
			return OK;
		}
		case TOKEN_BRACKET_OPEN: {
			Array a;
			Error err = _parse_array(a, p_stream, r_line, r_err_str, p_state);
			if (err != OK)
				return err;
			r_value = a;
			return OK;
		}
		case TOKEN_IDENTIFIER:
			return _parse_identifier(p_token.value, r_value, p_stream, r_line, r_err_str, p_state);
		case TOKEN_STRING:
		case TOKEN_NUMBER:
		case TOKEN_COLOR:
			r_value = std::move(p_token.value); // the token is spent
			return OK;
		default:
			return _fail(r_err_str, String("Expected value, got ") + tk_name[p_token.kind] + ".");
	}
}

/* The elements gathered since p_base, appended to the array in one step. */
static Error _take_elements(Array &r_array, _ValueStack &p_values, int p_base) {
	int n = p_values.size() - p_base;
	if (n > 0) {
		int at = r_array.size();
		if (r_array.resize(at + n) != OK) {
			p_values.pop_to(p_base);
			return ERR_OUT_OF_MEMORY;
		}
		for (int i = 0; i < n; i++)
			r_array[at + i] = std::move(p_values.at(p_base + i));
	}
	p_values.pop_to(p_base);
	return OK;
}

Error VariantParser::_parse_array(Array &r_array, Stream *p_stream, int &r_line, String &r_err_str, _State &p_state) {
	if (p_state.depth >= MAX_NESTING)
		return _nesting_error(r_err_str);
	_NestingLevel level(p_state.depth);

	_ValueStack &values = *p_state.values;
	const int base = values.size();
	// Elements read before a failure stay in the array, as if appended one by one.
	struct Flush {
		Array &array;
		_ValueStack &values;
		int base;
		bool taken;
		~Flush() {
			if (!taken)
				_take_elements(array, values, base);
		}
	} flush = { r_array, values, base, false };

	Token token;
	bool need_comma = false;
	while (true) {
		if (p_stream->is_eof()) {
			r_err_str = "Unexpected End of File while parsing array";
			return ERR_FILE_CORRUPT;
		}

		Error err = _lex(p_stream, token, r_line, r_err_str, p_state.cache);
		if (err != OK)
			return err;

		if (token.kind == TOKEN_BRACKET_CLOSE) {
			flush.taken = true; // here, with its outcome
			if (_take_elements(r_array, values, base) != OK)
				return _fail(r_err_str, "Out of memory");
			return OK;
		}

		if (need_comma) {
			if (token.kind != TOKEN_COMMA)
				return _fail(r_err_str, "Expected ','");
			need_comma = false;
			continue;
		}

		Variant v;
		err = _parse_value(token, v, p_stream, r_line, r_err_str, p_state);
		if (err != OK)
			return err;
		if (!values.push(std::move(v)))
			return _fail(r_err_str, "Out of memory");
		need_comma = true;
	}
}

Error VariantParser::_parse_dictionary(Dictionary &r_dict, Stream *p_stream, int &r_line, String &r_err_str, _State &p_state) {
	if (p_state.depth >= MAX_NESTING)
		return _nesting_error(r_err_str);
	_NestingLevel level(p_state.depth);

	bool at_key = true;
	bool need_comma = false;
	Variant key;
	Token token;
	while (true) {
		if (p_stream->is_eof()) {
			r_err_str = "Unexpected End of File while parsing dictionary";
			return ERR_FILE_CORRUPT;
		}

		Error err = _lex(p_stream, token, r_line, r_err_str, p_state.cache);
		if (err != OK)
			return err;

		if (at_key) {
			if (token.kind == TOKEN_BRACE_CLOSE)
				return OK;

			if (need_comma) {
				if (token.kind != TOKEN_COMMA)
					return _fail(r_err_str, "Expected '}' or ','");
				need_comma = false;
				continue;
			}

			err = _parse_value(token, key, p_stream, r_line, r_err_str, p_state);
			if (err != OK)
				return err;

			err = _lex(p_stream, token, r_line, r_err_str, p_state.cache);
			if (err != OK)
				return err;
			if (token.kind != TOKEN_COLON)
				return _fail(r_err_str, "Expected ':'");
			at_key = false;
		} else {
			Variant v;
			err = _parse_value(token, v, p_stream, r_line, r_err_str, p_state);
			if (err != OK)
				return err;
			r_dict[std::move(key)] = std::move(v);
			need_comma = true;
			at_key = true;
		}
	}
}

Error VariantParser::parse_value(Token &p_token, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, ResourceParser *p_res_parser, const ResourcePaths &p_paths) {
	_StreamRelease release(p_stream);
	Token token = p_token; // the caller's token keeps its value
	_ParseMemory memory;
	_State state = { p_res_parser, &p_paths, 0, &memory.cache, &memory.values };
	return _parse_value(token, r_value, p_stream, r_line, r_err_str, state);
}

Error VariantParser::_parse_array(Array &r_array, Stream *p_stream, int &r_line, String &r_err_str, ResourceParser *p_res_parser, const ResourcePaths &p_paths) {
	_StreamRelease release(p_stream);
	_ParseMemory memory;
	_State state = { p_res_parser, &p_paths, 0, &memory.cache, &memory.values };
	return _parse_array(r_array, p_stream, r_line, r_err_str, state);
}

Error VariantParser::_parse_dictionary(Dictionary &r_dict, Stream *p_stream, int &r_line, String &r_err_str, ResourceParser *p_res_parser, const ResourcePaths &p_paths) {
	_StreamRelease release(p_stream);
	_ParseMemory memory;
	_State state = { p_res_parser, &p_paths, 0, &memory.cache, &memory.values };
	return _parse_dictionary(r_dict, p_stream, r_line, r_err_str, state);
}

namespace {

Error refuse_resource(void *, VariantParser::Stream *, Ref<Resource> &, int &, String &r_err_str) {
	r_err_str = "Resources are not loaded from text values.";
	return ERR_PARSE_ERROR;
}

} // namespace

Error VariantParser::parse_value_text(const String &p_text, Variant &r_value, String &r_err_str, int &r_line) {
	StreamString stream;
	stream.text = p_text;
	ResourceParser no_resources;
	no_resources.resource_func = refuse_resource;
	no_resources.ext_resource_func = refuse_resource;
	no_resources.sub_resource_func = refuse_resource;
	return parse(&stream, r_value, r_err_str, r_line, &no_resources, ResourcePaths::outside());
}

Error VariantParser::parse(Stream *p_stream, Variant &r_value, String &r_err_str, int &r_line, ResourceParser *p_res_parser, const ResourcePaths &p_paths) {
	_StreamRelease release(p_stream);
	Token token;
	Error err = _lex(p_stream, token, r_line, r_err_str);
	if (err != OK)
		return err;
	if (token.kind == TOKEN_EOF)
		return ERR_FILE_EOF;
	return parse_value(token, r_value, p_stream, r_line, r_err_str, p_res_parser, p_paths);
}

/* Tags and settings lines. */

Error VariantParser::_parse_enginecfg(Stream *p_stream, Vector<String> &r_strings, int &r_line, String &r_err_str) {
	_StreamRelease release(p_stream);
	Token token;
	_lex(p_stream, token, r_line, r_err_str);
	if (token.kind != TOKEN_PAREN_OPEN)
		return _fail(r_err_str, "Expected '(' in old-style engine.cfg construct");

	_TokenText accum;
	while (true) {
		CharType c = _next_char(p_stream);
		if (_ended(p_stream, c))
			return _fail(r_err_str, "Unexpected EOF while parsing old-style engine.cfg construct");

		if (c == ',' || c == ')') {
			if (accum.has_failed())
				return _fail(r_err_str, "Out of memory");
			r_strings.push_back(accum.string().strip_edges());
			if (c == ')')
				return OK;
			accum.clear();
		} else if (c == '\n') {
			r_line++;
		} else {
			accum.push(c);
		}
	}
}

static const char *const FIELD_RANGE_ERROR = " does not fit in 32 bits";
static const char *const FIELD_WHOLE_ERROR = " is not a whole number";

bool VariantParser::is_field_number_error(const String &p_err) {
	return p_err.begins_with("The number of the field '") && (p_err.ends_with(FIELD_RANGE_ERROR) || p_err.ends_with(FIELD_WHOLE_ERROR));
}

Error VariantParser::_parse_tag(Token &p_token, Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser, const ResourcePaths &p_paths, bool p_simple_tag) {
	_StreamRelease release(p_stream);
	r_tag.fields.clear();

	if (p_token.kind != TOKEN_BRACKET_OPEN)
		return _fail(r_err_str, "Expected '['");

	if (p_simple_tag) {
		r_tag.name = "";
		_TokenText name;
		while (true) {
			CharType c = _next_char(p_stream);
			if (_ended(p_stream, c))
				return _fail(r_err_str, "Unexpected EOF while parsing simple tag");
			if (c == ']')
				break;
			name.push(c);
		}
		if (name.has_failed())
			return _fail(r_err_str, "Out of memory");
		r_tag.name = _bare_text(p_stream, name).strip_edges();
		return OK;
	}

	_lex(p_stream, p_token, r_line, r_err_str);
	if (p_token.kind != TOKEN_IDENTIFIER)
		return _fail(r_err_str, "Expected identifier (tag name)");
	r_tag.name = p_token.value;

	_ParseMemory memory;
	_State state = { p_res_parser, &p_paths, 0, &memory.cache, &memory.values };
	bool parsing_tag = true;
	while (true) {
		if (p_stream->is_eof()) {
			r_err_str = "Unexpected End of File while parsing tag: " + r_tag.name;
			return ERR_FILE_CORRUPT;
		}

		_lex(p_stream, p_token, r_line, r_err_str);
		if (p_token.kind == TOKEN_BRACKET_CLOSE)
			return OK;

		if (parsing_tag && (p_token.kind == TOKEN_PERIOD || p_token.kind == TOKEN_COLON)) {
			r_tag.name += p_token.kind == TOKEN_PERIOD ? "." : ":";
			_lex(p_stream, p_token, r_line, r_err_str);
			if (p_token.kind != TOKEN_IDENTIFIER)
				return _fail(r_err_str, "Expected Identifier");
			r_tag.name += String(p_token.value);
			continue;
		}

		if (p_token.kind != TOKEN_IDENTIFIER)
			return _fail(r_err_str, "Expected Identifier");
		String id = p_token.value;

		_lex(p_stream, p_token, r_line, r_err_str);
		if (p_token.kind != TOKEN_EQUAL)
			return _fail(r_err_str, "Expected '=' after the field '" + id + "'");

		_lex(p_stream, p_token, r_line, r_err_str);
		// A field's number is a whole number of the size its format gives it
		// (an id, a count, flags): 5.9, 1e30 or 0x5 is no other number, nor
		// is one that does not fit.
		if (p_token.kind == TOKEN_NUMBER) {
			if (p_token.value.get_type() != Variant::INT || _is_letter(p_stream->pushed_back) || _is_digit(p_stream->pushed_back)) {
				r_err_str = "The number of the field '" + id + "'" + FIELD_WHOLE_ERROR;
				return ERR_PARSE_ERROR;
			}
			if (p_token.wrapped) {
				r_err_str = "The number of the field '" + id + "'" + FIELD_RANGE_ERROR;
				return ERR_PARSE_ERROR;
			}
		}
		Variant value;
		// The depth counts from the values the field holds (a connection's binds).
		state.depth = -resource_format::held_wrapping(id);
		Error err = _parse_value(p_token, value, p_stream, r_line, r_err_str, state);
		state.depth = 0;
		if (err != OK)
			return err;

		r_tag.fields[id] = value;
		parsing_tag = false;
	}
}

Error VariantParser::parse_tag(Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser, const ResourcePaths &p_paths, bool p_simple_tag) {
	_StreamRelease release(p_stream);
	Token token;
	_lex(p_stream, token, r_line, r_err_str);
	if (token.kind == TOKEN_EOF)
		return ERR_FILE_EOF;
	if (token.kind != TOKEN_BRACKET_OPEN)
		return _fail(r_err_str, "Expected '['");
	return _parse_tag(token, p_stream, r_line, r_err_str, r_tag, p_res_parser, p_paths, p_simple_tag);
}

Error VariantParser::parse_tag_assign_eof(Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, String &r_assign, Variant &r_value, ResourceParser *p_res_parser, const ResourcePaths &p_paths, bool p_simple_tag) {
	_StreamRelease release(p_stream);
	r_assign = "";
	// The working key: a quoted key replaces whatever was gathered before it,
	// and what follows it is appended.
	String quoted;
	_TokenText what;
	// Once a key has begun, the end of the input cuts its assignment short:
	// the file is corrupt, not complete without the line.
	bool keyed = false;
	auto end = [&keyed, &r_err_str]() {
		if (!keyed)
			return ERR_FILE_EOF;
		r_err_str = "Unexpected End of File while parsing assignment";
		return ERR_FILE_CORRUPT;
	};

	while (true) {
		CharType c = _next_char(p_stream);
		if (_ended(p_stream, c))
			return end();

		if (c == ';') {
			while (true) {
				CharType ch = _getc(p_stream);
				if (_ended(p_stream, ch))
					return end();
				if (ch == '\n') {
					r_line++;
					break;
				}
			}
			continue;
		}

		if (c == '[' && what.length() == 0 && quoted.empty()) {
			p_stream->pushed_back = '[';
			return parse_tag(p_stream, r_line, r_err_str, r_tag, p_res_parser, p_paths, p_simple_tag);
		}

		if (c > 32) {
			keyed = true;
			if (c == '"') {
				p_stream->pushed_back = '"';
				Token tk;
				Error err = _lex(p_stream, tk, r_line, r_err_str);
				if (err != OK)
					return err;
				quoted = tk.value;
				what.clear();
			} else if (c == '=') {
				if (what.has_failed())
					return _fail(r_err_str, "Out of memory");
				String key = quoted;
				if (what.length())
					key += _bare_text(p_stream, what);
				if (key.empty())
					return _fail(r_err_str, "Expected key");
				r_assign = key;
				Token token;
				_lex(p_stream, token, r_line, r_err_str);
				// The depth counts from the values the key holds (a meta's).
				_ParseMemory memory;
				_State state = { p_res_parser, &p_paths, -resource_format::held_wrapping(key), &memory.cache, &memory.values };
				return _parse_value(token, r_value, p_stream, r_line, r_err_str, state);
			} else {
				what.push(c);
			}
		} else if (c == '\n') {
			r_line++;
		}
	}
}

/* Writing. */

/* A real in p_digits significant digits as %.*lg writes it; returns the length. */
static _FORCE_INLINE_ int _real_digits(float p_value, int p_digits, char *r_buf, int p_size) {
	std::to_chars_result r = std::to_chars(r_buf, r_buf + p_size, (double)p_value, std::chars_format::general, p_digits);
	return (int)(r.ptr - r_buf);
}

/* rtosfix's text into r_buf (at least 32 bytes), without a terminator. A
 * NaN is the word the reader takes for one, and a negative zero keeps its
 * point, as the reader takes "-0" for the integer 0. */
static int _real_chars(double p_value, char *r_buf) {
	float value = (float)p_value;
	if (std::isnan(value)) {
		memcpy(r_buf, "nan", 3);
		return 3;
	}
	if (value == 0) {
		if (!std::signbit(value)) {
			r_buf[0] = '0';
			return 1;
		}
		memcpy(r_buf, "-0.0", 4);
		return 4;
	}
	if (std::isinf(value)) {
		if (value < 0) {
			memcpy(r_buf, "-inf", 4);
			return 4;
		}
		memcpy(r_buf, "inf", 3);
		return 3;
	}
	// A whole number of up to six digits is what "%lg" makes of it.
	if (value > -1000000.0f && value < 1000000.0f && value == (float)(int)value) {
		char digits[8];
		int n = 0;
		int len = 0;
		int whole = (int)value;
		if (whole < 0) {
			r_buf[len++] = '-';
			whole = -whole;
		}
		do {
			digits[n++] = (char)('0' + whole % 10);
			whole /= 10;
		} while (whole);
		while (n)
			r_buf[len++] = digits[--n];
		return len;
	}
	// Six digits first, as rtoss writes them; more only when those read back
	// as another float. The engine's own reader decides, since it reads them:
	// through it every float reads back from nine digits at most.
	int len = 0;
	for (int digits = 6; digits <= 9; digits++) {
		len = _real_digits(value, digits, r_buf, 31);
		r_buf[len] = 0;
		if ((float)String::to_double(r_buf) == value)
			break;
	}
	return len;
}

String rtosfix(double p_value) {
	char buf[32];
	int len = _real_chars(p_value, buf);
	buf[len] = 0;
	return String(buf);
}

/* An ASCII piece built on the stack and made a String in one step. */
class _Piece {
	char buf[512];
	int len = 0;

public:
	_FORCE_INLINE_ void add(const char *p_text) {
		for (; *p_text; p_text++)
			buf[len++] = *p_text;
	}
	_FORCE_INLINE_ void add_real(double p_value) { len += _real_chars(p_value, buf + len); }
	/* Reals joined by ", ". */
	void add_reals(const float *p_values, int p_count) {
		for (int i = 0; i < p_count; i++) {
			if (i)
				add(", ");
			add_real(p_values[i]);
		}
	}
	String string() {
		buf[len] = 0;
		return String(buf);
	}
};

/* The pieces every container writes again and again. */
enum _FixedPiece {
	PIECE_NULL,
	PIECE_TRUE,
	PIECE_FALSE,
	PIECE_COMMA,
	PIECE_COLON,
	PIECE_ARRAY_OPEN,
	PIECE_ARRAY_CLOSE,
	PIECE_DICT_OPEN,
	PIECE_DICT_CLOSE,
	PIECE_CLOSE,
	PIECE_MAX
};

static const char *const _fixed_texts[PIECE_MAX] = { "null", "true", "false", ", ", ":", "[ ", " ]", "{ ", " }", " )" };

struct VariantWriter::_Sink {
	StoreStringFunc func;
	void *data;
	EncodeResourceFunc encoder;
	void *encoder_data;
	String fixed[PIECE_MAX]; // each made on first use, then handed out again
	WrittenSize::Budget budget; // of the whole value: counted past it, before more is written

	/* Every piece has a character at least: an empty one is a piece that
	 * could not be made, and nothing more is written. */
	_FORCE_INLINE_ Error put(const String &p_text) {
		if (unlikely(p_text.empty()))
			return _no_room();
		return func(data, p_text);
	}
	_FORCE_INLINE_ Error put(_FixedPiece p_piece) {
		String &text = fixed[p_piece];
		if (unlikely(text.empty()))
			text = _fixed_texts[p_piece];
		return put(text);
	}
	static Error _no_room() {
		ERR_PRINT("No room in memory for the text of a value: nothing is written.");
		return ERR_OUT_OF_MEMORY;
	}

	_Sink(const Variant &p_value, StoreStringFunc p_func, void *p_data, EncodeResourceFunc p_encoder, void *p_encoder_data, int p_text_form)
	    : func(p_func), data(p_data), encoder(p_encoder), encoder_data(p_encoder_data), budget(p_value, p_text_form) {}
};

/* "Name( " the reals " )", the form of every math value. */
/* The reals of one element of a vector or color pool. */
static String _reals(const float *p_values, int p_count) {
	_Piece piece;
	piece.add_reals(p_values, p_count);
	return piece.string();
}

static String _construct(const char *p_name, const float *p_values, int p_count) {
	_Piece piece;
	piece.add(p_name);
	piece.add("( ");
	piece.add_reals(p_values, p_count);
	piece.add(" )");
	return piece.string();
}

/* The text escaped and quoted. The character 0 would end the text where it
 * stands (a string, or a file read back): it is written as the escape
 * \u0000, which the reader turns back into it. */
static String _quoted(const String &p_text) {
	String escaped = p_text.c_escape();
	int len = escaped.length();
	const CharType *src = escaped.c_str();
	int zeros = 0;
	for (int i = 0; i < len; i++)
		zeros += src[i] == 0;
	String quoted;
	if (quoted.resize(len + 3 + zeros * 5) != OK)
		return String();
	CharType *dst = quoted.ptr();
	*dst++ = '"';
	if (likely(!zeros)) {
		memcpy(dst, src, sizeof(CharType) * len);
		dst += len;
	} else {
		for (int i = 0; i < len; i++) {
			if (src[i]) {
				*dst++ = src[i];
				continue;
			}
			for (const char *e = "\\u0000"; *e; e++)
				*dst++ = *e;
		}
	}
	*dst++ = '"';
	*dst = 0;
	return quoted;
}

static String _image_header(const Image &p_image) {
	return "Image( " + itos(p_image.get_width()) + ", " + itos(p_image.get_height()) + ", " + itos(p_image.get_mipmaps()) + ", " + String(_image_format_names[p_image.get_format()]) + ", ";
}

static String _image_bytes(const Image &p_image) {
	DVector<uint8_t> data = p_image.get_data();
	int len = data.size();
	DVector<uint8_t>::Read r = data.read();
	// At most three digits and ", " a byte.
	CharString text;
	if (!r.ptr() || text.resize(len * 5 + 1) != OK)
		return String();
	char *dst = text.ptr();
	for (int i = 0; i < len; i++) {
		if (i) {
			*dst++ = ',';
			*dst++ = ' ';
		}
		uint8_t b = r[i];
		if (b >= 100)
			*dst++ = '0' + b / 100;
		if (b >= 10)
			*dst++ = '0' + (b / 10) % 10;
		*dst++ = '0' + b % 10;
	}
	*dst = 0;
	return String(text.get_data());
}

/* A dictionary entry, written in the order of its key. */
struct _Entry {
	const Variant *key;
	const Variant *value;
};

struct _EntryKeyLess {
	_FORCE_INLINE_ bool operator()(const _Entry &p_a, const _Entry &p_b) const { return *p_a.key < *p_b.key; }
};

/* The body of an input event, or false for the kinds that have no text. */
static bool _input_event_body(const InputEvent &p_event, String &r_body) {
	switch (p_event.type) {
		case InputEvent::NONE:
			r_body = "NONE";
			return true;
		case InputEvent::KEY: {
			r_body = "KEY," + itos(p_event.key.scancode);
			String mod;
			if (input_flag(p_event.key.mod.alt))
				mod += "A";
			if (input_flag(p_event.key.mod.shift))
				mod += "S";
			if (input_flag(p_event.key.mod.control))
				mod += "C";
			if (input_flag(p_event.key.mod.meta))
				mod += "M";
			if (!mod.empty())
				r_body += "," + mod;
			return true;
		}
		case InputEvent::MOUSE_BUTTON:
			r_body = "MBUTTON," + itos(p_event.mouse_button.button_index);
			return true;
		case InputEvent::JOYSTICK_MOTION:
			r_body = "JAXIS," + itos(p_event.joy_motion.axis) + "," + itos(real_to_int32_wrap(p_event.joy_motion.axis_value));
			return true;
		case InputEvent::JOYSTICK_BUTTON:
			r_body = "JBUTTON," + itos(p_event.joy_button.button_index);
			return true;
		default:
			return false;
	}
}

/* The pieces of a pool array: its opening, one per element, ", " between, " )". */
template <class T, class S, class F>
static Error _write_pool(const Variant &p_variant, const char *p_open, F p_element, S &p_sink) {
	DVector<T> pool = p_variant;
	int len = pool.size();
	if (!p_sink.budget.take((uint64_t)len))
		return ERR_OUT_OF_MEMORY;
	Error err = p_sink.put(p_open);
	if (err != OK)
		return err;
	typename DVector<T>::Read r = pool.read();
	for (int i = 0; i < len; i++) {
		if (i && (err = p_sink.put(PIECE_COMMA)) != OK)
			return err;
		if ((err = p_sink.put(p_element(r[i]))) != OK)
			return err;
	}
	return p_sink.put(PIECE_CLOSE);
}

Error VariantWriter::_write(const Variant &p_variant, _Sink &p_sink, int p_depth) {
	switch (p_variant.get_type()) {
		case Variant::NIL:
			return p_sink.put(PIECE_NULL);
		case Variant::BOOL:
			return p_sink.put(p_variant.operator bool() ? PIECE_TRUE : PIECE_FALSE);
		case Variant::INT:
			return p_sink.put(itos(p_variant.operator int()));
		case Variant::REAL: {
			char buf[40];
			double value = p_variant;
			int len = _real_chars(value, buf);
			buf[len] = 0;
			// A whole number keeps its point, so that it reads back as a real.
			if (std::isfinite((float)value) && !strchr(buf, '.') && !strchr(buf, 'e'))
				memcpy(buf + len, ".0", 3);
			return p_sink.put(buf);
		}
		case Variant::STRING:
			if (!p_sink.budget.take_text((uint64_t)p_variant.get_string_payload().length()))
				return ERR_OUT_OF_MEMORY;
			return p_sink.put(_quoted(p_variant));
		case Variant::VECTOR2: {
			Vector2 v = p_variant;
			float f[2] = { v.x, v.y };
			return p_sink.put(_construct("Vector2", f, 2));
		}
		case Variant::RECT2: {
			Rect2 r = p_variant;
			float f[4] = { r.pos.x, r.pos.y, r.size.x, r.size.y };
			return p_sink.put(_construct("Rect2", f, 4));
		}
		case Variant::VECTOR3: {
			Vector3 v = p_variant;
			float f[3] = { v.x, v.y, v.z };
			return p_sink.put(_construct("Vector3", f, 3));
		}
		case Variant::MATRIX32: {
			Matrix32 m = p_variant;
			float f[6] = { m[0].x, m[0].y, m[1].x, m[1].y, m[2].x, m[2].y };
			return p_sink.put(_construct("Matrix32", f, 6));
		}
		case Variant::PLANE: {
			Plane p = p_variant;
			float f[4] = { p.normal.x, p.normal.y, p.normal.z, p.d };
			return p_sink.put(_construct("Plane", f, 4));
		}
		case Variant::QUAT: {
			Quat q = p_variant;
			float f[4] = { q.x, q.y, q.z, q.w };
			return p_sink.put(_construct("Quat", f, 4));
		}
		case Variant::_AABB: {
			AABB a = p_variant;
			float f[6] = { a.pos.x, a.pos.y, a.pos.z, a.size.x, a.size.y, a.size.z };
			return p_sink.put(_construct("AABB", f, 6));
		}
		case Variant::MATRIX3: {
			Matrix3 m = p_variant;
			float f[9];
			for (int i = 0; i < 9; i++)
				f[i] = m.elements[i / 3][i % 3];
			return p_sink.put(_construct("Matrix3", f, 9));
		}
		case Variant::TRANSFORM: {
			Transform t = p_variant;
			float f[12];
			for (int i = 0; i < 9; i++)
				f[i] = t.basis.elements[i / 3][i % 3];
			f[9] = t.origin.x;
			f[10] = t.origin.y;
			f[11] = t.origin.z;
			return p_sink.put(_construct("Transform", f, 12));
		}
		case Variant::COLOR: {
			Color c = p_variant;
			float f[4] = { c.r, c.g, c.b, c.a };
			return p_sink.put(_construct("Color", f, 4));
		}
		case Variant::IMAGE: {
			Image img = p_variant;
			if (img.empty())
				return p_sink.put("Image()");
			if (!p_sink.budget.take((uint64_t)img.get_data().size()))
				return ERR_OUT_OF_MEMORY;
			Error err = p_sink.put(_image_header(img));
			if (err != OK)
				return err;
			if ((err = p_sink.put(_image_bytes(img))) != OK)
				return err;
			return p_sink.put(PIECE_CLOSE);
		}
		case Variant::NODE_PATH:
			return p_sink.put("NodePath(" + _quoted(resource_format::node_path_text(p_variant.operator NodePath())) + ")");
		case Variant::_RID:
			// A RID names server data of this run only: it is written as null,
			// as an object without a file is, so that "key = " never stands
			// without a value and the lines after it still load.
			return p_sink.put(PIECE_NULL);
		case Variant::OBJECT: {
			Object *obj = p_variant;
			Resource *res = obj ? obj->cast_to<Resource>() : nullptr;
			if (!res)
				return p_sink.put(PIECE_NULL);
			// Held while it is written, as the savers' walk held it.
			const RES held = resource_format::held_resource(p_variant);
			String text;
			if (held.is_valid() && p_sink.encoder)
				text = p_sink.encoder(p_sink.encoder_data, held);
			if (text.empty() && res->get_path().is_resource_file()) {
				text = "Resource( " + _quoted(res->get_path()) + ")";
				if (text.empty())
					return p_sink._no_room();
			}
			if (text.empty())
				text = "null";
			return p_sink.put(text);
		}
		case Variant::INPUT_EVENT: {
			String body;
			if (!_input_event_body(p_variant, body)) {
				// Written as null, as a RID is: the value still has its place,
				// and what stands around it loads.
				WARN_PRINT("Input events of this kind have no text form: the event is written as null.");
				return p_sink.put(PIECE_NULL);
			}
			return p_sink.put("InputEvent(" + body + ")");
		}
		case Variant::DICTIONARY: {
			if (p_depth >= VariantParser::MAX_NESTING) {
				ERR_PRINT("Too many nested arrays and dictionaries to write: a container may hold itself.");
				return ERR_INVALID_DATA;
			}
			const Dictionary dict = p_variant;
			int len = dict.size();
			if (!p_sink.budget.take(2 * (uint64_t)len))
				return ERR_OUT_OF_MEMORY;
			Vector<_Entry> entries;
			if (entries.resize(len) != OK)
				return ERR_OUT_OF_MEMORY;
			_Entry *e = entries.ptr();
			// Each entry as the dictionary holds it: a key that does not equal
			// itself (a NaN) would not be found again by a look-up.
			int i = 0;
			bool as_is = true;
			dict.for_each([e, &i, &as_is](const Variant &p_key, const Variant &p_value) {
				e[i].key = &p_key;
				e[i].value = &p_value;
				as_is = as_is && resource_format::is_kept_as_is(p_key.get_type(), resource_format::FORM_TEXT);
				i++;
				return true;
			});
			// Two keys written alike would read back as one entry: the keys
			// are looked at whole, so the value is counted before.
			if (unlikely(!as_is) && !p_sink.budget.settle())
				return ERR_OUT_OF_MEMORY;
			if (unlikely(!as_is) && resource_format::has_keys_stored_alike(dict, p_sink.encoder ? resource_format::FORM_TEXT : resource_format::FORM_TEXT_VALUE))
				return ERR_INVALID_DATA;
			SortArray<_Entry, _EntryKeyLess> sorter;
			sorter.sort(e, len);

			Error err = p_sink.put(PIECE_DICT_OPEN);
			if (err != OK)
				return err;
			for (i = 0; i < len; i++) {
				if (i && (err = p_sink.put(PIECE_COMMA)) != OK)
					return err;
				if ((err = _write(*e[i].key, p_sink, p_depth + 1)) != OK)
					return err;
				if ((err = p_sink.put(PIECE_COLON)) != OK)
					return err;
				if ((err = _write(*e[i].value, p_sink, p_depth + 1)) != OK)
					return err;
			}
			return p_sink.put(PIECE_DICT_CLOSE);
		}
		case Variant::ARRAY: {
			if (p_depth >= VariantParser::MAX_NESTING) {
				ERR_PRINT("Too many nested arrays and dictionaries to write: a container may hold itself.");
				return ERR_INVALID_DATA;
			}
			const Array array = p_variant;
			int len = array.size();
			if (!p_sink.budget.take((uint64_t)len))
				return ERR_OUT_OF_MEMORY;
			Error err = p_sink.put(PIECE_ARRAY_OPEN);
			if (err != OK)
				return err;
			for (int i = 0; i < len; i++) {
				if (i && (err = p_sink.put(PIECE_COMMA)) != OK)
					return err;
				if ((err = _write(array[i], p_sink, p_depth + 1)) != OK)
					return err;
			}
			return p_sink.put(PIECE_ARRAY_CLOSE);
		}
		case Variant::RAW_ARRAY:
			return _write_pool<uint8_t>(
			        p_variant, "ByteArray( ", [](uint8_t p_byte) { return itos(p_byte); }, p_sink);
		case Variant::INT_ARRAY:
			return _write_pool<int>(
			        p_variant, "IntArray( ", [](int p_int) { return itos(p_int); }, p_sink);
		case Variant::REAL_ARRAY:
			return _write_pool<real_t>(
			        p_variant, "FloatArray( ", [](real_t p_real) { return rtosfix(p_real); }, p_sink);
		case Variant::STRING_ARRAY: {
			const DVector<String> strings = p_variant;
			DVector<String>::Read r = strings.read();
			uint64_t chars = 0;
			for (int i = 0; i < strings.size(); i++)
				chars += (uint64_t)r[i].length();
			if (!p_sink.budget.take_text(chars))
				return ERR_OUT_OF_MEMORY;
		}
			return _write_pool<String>(
			        p_variant, "StringArray( ", [](const String &p_string) { return _quoted(p_string); }, p_sink);
		case Variant::VECTOR2_ARRAY:
			return _write_pool<Vector2>(
			        p_variant, "Vector2Array( ", [](const Vector2 &p_vector) {
				float f[2] = { p_vector.x, p_vector.y };
				return _reals(f, 2); }, p_sink);
		case Variant::VECTOR3_ARRAY:
			return _write_pool<Vector3>(
			        p_variant, "Vector3Array( ", [](const Vector3 &p_vector) {
				float f[3] = { p_vector.x, p_vector.y, p_vector.z };
				return _reals(f, 3); }, p_sink);
		case Variant::COLOR_ARRAY:
			return _write_pool<Color>(
			        p_variant, "ColorArray( ", [](const Color &p_color) {
				float f[4] = { p_color.r, p_color.g, p_color.b, p_color.a };
				return _reals(f, 4); }, p_sink);
		default:
			return OK;
	}
}

Error VariantWriter::write(const Variant &p_variant, StoreStringFunc p_sink, void *p_sink_data, EncodeResourceFunc p_encoder, void *p_encoder_data, int p_wrapping) {
	_Sink sink(p_variant, p_sink, p_sink_data, p_encoder, p_encoder_data, -1);
	return _write(p_variant, sink, -p_wrapping);
}

Error VariantWriter::_write_to_str(void *p_sink_data, const String &p_string) {
	if (unlikely(!append_whole(*(String *)p_sink_data, p_string)))
		return _Sink::_no_room();
	return OK;
}

Error VariantWriter::write_to_string(const Variant &p_variant, String &r_string, EncodeResourceFunc p_encoder, void *p_encoder_data) {
	r_string = String();
	// One String holds the whole text: the value is counted as that text.
	_Sink sink(p_variant, _write_to_str, &r_string, p_encoder, p_encoder_data, WrittenSize::TEXT_VALUES);
	Error err = _write(p_variant, sink, 0);
	// A cut text would read back as some other value, or not at all.
	if (err != OK)
		r_string = String();
	return err;
}
