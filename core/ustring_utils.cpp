/* String utilities over the storage of ustring.cpp: slicing, splitting, trimming,
 * replacing, validation, escapes, digests, paths and text for people. Every one
 * is const and returns a new value; a result equal to the text shares its
 * buffer instead of copying it. Searches run forward only, so every character
 * is looked at a bounded number of times. */
#include "core/ustring.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include <openssl/evp.h>

#include "core/array.h"
#include "core/color.h"
#include "core/string_db.h"
#include "core/translation.h"
#include "core/variant.h"

static _FORCE_INLINE_ bool _is_ascii_digit(CharType p_c) {
	return p_c >= '0' && p_c <= '9';
}

static _FORCE_INLINE_ bool _is_ascii_upper(CharType p_c) {
	return p_c >= 'A' && p_c <= 'Z';
}

static _FORCE_INLINE_ bool _is_ascii_lower(CharType p_c) {
	return p_c >= 'a' && p_c <= 'z';
}

/* ------------------------------------------------------------------ slices */

int String::get_slice_count(String p_splitter) const {
	int len = length();
	int key_len = p_splitter.length();
	if (len == 0 || key_len == 0)
		return 0;
	const CharType *src = c_str();
	const CharType *key = p_splitter.c_str();
	int slices = 1;
	int pos = 0;
	while ((pos = _find_chars(src, len, key, key_len, pos)) >= 0) {
		slices++;
		pos += key_len;
	}
	return slices;
}

String String::get_slice(String p_splitter, int p_slice) const {
	int len = length();
	int key_len = p_splitter.length();
	if (len == 0 || key_len == 0 || p_slice < 0)
		return String();
	const CharType *src = c_str();
	const CharType *key = p_splitter.c_str();
	int end = _find_chars(src, len, key, key_len, 0);
	if (end < 0)
		return *this;
	int from = 0;
	for (int i = 0;; i++) {
		if (end < 0)
			end = len;
		if (i == p_slice)
			return substr(from, end - from);
		if (end == len)
			return String();
		from = end + key_len;
		end = _find_chars(src, len, key, key_len, from);
	}
}

String String::get_slicec(CharType p_splitter, int p_slice) const {
	int len = length();
	if (len == 0 || p_slice < 0)
		return String();
	const CharType *src = c_str();
	int from = 0;
	int count = 0;
	for (int i = 0; i <= len; i++) {
		if (i < len && src[i] != p_splitter)
			continue;
		if (count == p_slice)
			return substr(from, i - from);
		count++;
		from = i + 1;
	}
	return String();
}

/* The walk of every split: calls p_take(from, end) for each kept slice. */
template <class F>
static void _for_each_slice(const String &p_text, const String &p_splitter, bool p_allow_empty, F p_take) {
	const CharType *src = p_text.c_str();
	const CharType *key = p_splitter.c_str();
	int len = p_text.length();
	int key_len = p_splitter.length();
	int from = 0;
	while (true) {
		int end = String::_find_chars(src, len, key, key_len, from);
		if (end < 0)
			end = len;
		if (p_allow_empty || end > from)
			p_take(from, end);
		if (end == len)
			return;
		from = end + key_len;
	}
}

/* Writes p_count characters and the terminator into an empty String. */
static _FORCE_INLINE_ void _fill(String &r_str, const CharType *p_src, int p_count) {
	if (p_count <= 0 || r_str.resize(p_count + 1) != OK)
		return;
	CharType *dst = r_str.ptr();
	memcpy(dst, p_src, (size_t)p_count * sizeof(CharType));
	dst[p_count] = 0;
}

Vector<String> String::split(const String &p_splitter, bool p_allow_empty) const {
	Vector<String> ret;
	const CharType *src = c_str();
	_for_each_slice(*this, p_splitter, p_allow_empty, [&](int p_from, int p_end) {
		String piece;
		_fill(piece, src + p_from, p_end - p_from);
		ret.push_back(std::move(piece));
	});
	return ret;
}

Vector<String> String::split_spaces() const {
	Vector<String> ret;
	const CharType *src = c_str();
	int len = length();
	int word = -1;
	// The position after the last character counts as a blank and ends the last word.
	for (int i = 0; i <= len; i++) {
		bool blank = i == len || src[i] <= 32;
		if (!blank && word < 0) {
			word = i;
		} else if (blank && word >= 0) {
			ret.push_back(substr(word, i - word));
			word = -1;
		}
	}
	return ret;
}

/* The number at the start of a slice. A number may run on into the separator
 * (',' never continues one, but '.', 'e' or a digit would, and the reader skips
 * leading blanks): then the slice is read on its own. */
static float _slice_to_float(const CharType *p_from, const CharType *p_end) {
	const CharType *end = nullptr;
	double value = String::to_double(p_from, &end);
	if (end <= p_end)
		return (float)value;
	String piece(p_from, (int)(p_end - p_from));
	return (float)String::to_double(piece.c_str());
}

Vector<float> String::split_floats(const String &p_splitter, bool p_allow_empty) const {
	Vector<float> ret;
	const CharType *src = c_str();
	_for_each_slice(*this, p_splitter, p_allow_empty, [&](int p_from, int p_end) {
		ret.push_back(_slice_to_float(src + p_from, src + p_end));
	});
	return ret;
}

Vector<int> String::split_ints(const String &p_splitter, bool p_allow_empty) const {
	Vector<int> ret;
	const CharType *src = c_str();
	_for_each_slice(*this, p_splitter, p_allow_empty, [&](int p_from, int p_end) {
		ret.push_back(String::to_int(src + p_from, p_end - p_from));
	});
	return ret;
}

/* The walk of the splits on several separators. An empty separator would match
 * again and again at one position, so empty ones take no part. */
template <class F>
static void _for_each_slice_mk(const String &p_text, const Vector<String> &p_splitters, bool p_allow_empty, F p_take) {
	Vector<String> keys;
	for (int i = 0; i < p_splitters.size(); i++) {
		if (!p_splitters[i].empty())
			keys.push_back(p_splitters[i]);
	}
	int len = p_text.length();
	int from = 0;
	while (true) {
		int key = 0;
		int end = keys.empty() ? -1 : p_text.findmk(keys, from, &key);
		int key_len = 0;
		if (end < 0)
			end = len;
		else
			key_len = keys[key].length();
		if (p_allow_empty || end > from)
			p_take(from, end);
		if (end == len)
			return;
		from = end + key_len;
	}
}

Vector<float> String::split_floats_mk(const Vector<String> &p_splitters, bool p_allow_empty) const {
	Vector<float> ret;
	const CharType *src = c_str();
	_for_each_slice_mk(*this, p_splitters, p_allow_empty, [&](int p_from, int p_end) {
		ret.push_back(_slice_to_float(src + p_from, src + p_end));
	});
	return ret;
}

Vector<int> String::split_ints_mk(const Vector<String> &p_splitters, bool p_allow_empty) const {
	Vector<int> ret;
	const CharType *src = c_str();
	_for_each_slice_mk(*this, p_splitters, p_allow_empty, [&](int p_from, int p_end) {
		ret.push_back(String::to_int(src + p_from, p_end - p_from));
	});
	return ret;
}

/* ---------------------------------------------------------------- trimming */

static String _strip(const String &p_text, CharType p_bound, bool p_left, bool p_right) {
	const CharType *src = p_text.c_str();
	int len = p_text.length();
	int begin = 0;
	int end = len;
	if (p_left) {
		while (begin < len && src[begin] <= p_bound)
			begin++;
	}
	if (p_right) {
		while (end > begin && src[end - 1] <= p_bound)
			end--;
	}
	if (begin == 0 && end == len)
		return p_text;
	return p_text.substr(begin, end - begin);
}

String String::strip_edges(bool p_left, bool p_right) const {
	return _strip(*this, 32, p_left, p_right);
}

String String::strip_escapes() const {
	return _strip(*this, 31, true, true);
}

/* --------------------------------------------------------------- replacing */

/* Every occurrence that p_find reports, searching on right after the previous
 * one, replaced by p_with. The result is sized by a counting pass first, so it
 * is written in one allocation. */
template <class F>
static String _replace_all(const String &p_text, int p_key_len, const String &p_with, F p_find) {
	int first = p_find(0);
	if (first < 0)
		return p_text;
	int64_t count = 0;
	for (int pos = first; pos >= 0; pos = p_find(pos + p_key_len))
		count++;
	int len = p_text.length();
	int with_len = p_with.length();
	int64_t new_len = len + count * (with_len - p_key_len);
	if (new_len <= 0 || new_len >= INT_MAX)
		return String();
	String res;
	if (res.resize((int)new_len + 1) != OK)
		return String();
	const CharType *src = p_text.c_str();
	const CharType *with = p_with.c_str();
	CharType *dst = res.ptr();
	int from = 0;
	for (int pos = first; pos >= 0; pos = p_find(from)) {
		memcpy(dst, src + from, (size_t)(pos - from) * sizeof(CharType));
		dst += pos - from;
		memcpy(dst, with, (size_t)with_len * sizeof(CharType));
		dst += with_len;
		from = pos + p_key_len;
	}
	memcpy(dst, src + from, (size_t)(len - from) * sizeof(CharType));
	dst[len - from] = 0;
	return res;
}

String String::replace(String p_key, String p_with) const {
	const CharType *src = c_str();
	const CharType *key = p_key.c_str();
	int len = length();
	int key_len = p_key.length();
	return _replace_all(*this, key_len, p_with, [&](int p_from) {
		return _find_chars(src, len, key, key_len, p_from);
	});
}

String String::replacen(String p_key, String p_with) const {
	return _replace_all(*this, p_key.length(), p_with, [&](int p_from) {
		return findn(p_key, p_from);
	});
}

String String::replace_first(String p_key, String p_with) const {
	int pos = find(p_key);
	if (pos < 0)
		return *this;
	return substr(0, pos) + p_with + substr(pos + p_key.length(), length());
}

/* -------------------------------------------------------------- validation */

bool String::is_valid_identifier() const {
	int len = length();
	if (len == 0)
		return false;
	const CharType *src = c_str();
	if (_is_ascii_digit(src[0]))
		return false;
	for (int i = 0; i < len; i++) {
		CharType c = src[i];
		if (!(_is_ascii_digit(c) || _is_ascii_lower(c) || _is_ascii_upper(c) || c == '_'))
			return false;
	}
	return true;
}

bool String::is_valid_html_color() const {
	return Color::html_is_valid(*this);
}

/* Four dot-separated decimal numbers from 0 to 255, no signs; leading zeros
 * are accepted. */
static bool _is_ipv4_literal(const CharType *p_src, int p_len) {
	int pieces = 0;
	int i = 0;
	while (true) {
		int value = 0;
		int digits = 0;
		while (i < p_len && _is_ascii_digit(p_src[i])) {
			value = value * 10 + (p_src[i] - '0');
			if (value > 255)
				return false;
			digits++;
			i++;
		}
		if (digits == 0)
			return false;
		pieces++;
		if (i == p_len)
			return pieces == 4;
		if (p_src[i] != '.' || pieces == 4)
			return false;
		i++;
	}
}

/* Groups of 1 to 4 hexadecimal digits separated by ':': exactly 8, or at most
 * 7 beside the one '::' that stands for the rest. A dotted quad may end the
 * text and counts as two groups. */
static bool _is_ipv6_literal(const CharType *p_src, int p_len) {
	int groups = 0;
	bool compressed = false;
	int i = 0;
	if (p_len >= 2 && p_src[0] == ':' && p_src[1] == ':') {
		compressed = true;
		i = 2;
		if (i == p_len)
			return true;
	}
	while (true) {
		int start = i;
		while (i < p_len && hex_digit_value(p_src[i]) >= 0)
			i++;
		if (i < p_len && p_src[i] == '.') {
			if (!_is_ipv4_literal(p_src + start, p_len - start))
				return false;
			groups += 2;
			break;
		}
		int digits = i - start;
		if (digits == 0 || digits > 4)
			return false;
		groups++;
		if (i == p_len)
			break;
		if (p_src[i] != ':')
			return false;
		i++;
		if (i == p_len)
			return false; // a single trailing ':'
		if (p_src[i] == ':') {
			if (compressed)
				return false;
			compressed = true;
			i++;
			if (i == p_len)
				break;
		}
	}
	return compressed ? groups <= 7 : groups == 8;
}

bool String::is_valid_ip_address() const {
	const CharType *src = c_str();
	int len = length();
	static const CharType colon = ':';
	if (_find_chars(src, len, &colon, 1, 0) >= 0)
		return _is_ipv6_literal(src, len);
	return _is_ipv4_literal(src, len);
}

/* ----------------------------------------------------------------- escapes */

/* Rewrites each character through p_escape(c, buf), which writes the escape of
 * c into buf (at most 8 characters) and returns its length, or 0 to keep c. A
 * text that needs no escape is returned as it is. */
template <class F>
static String _escape_each(const String &p_text, F p_escape) {
	const CharType *src = p_text.c_str();
	int len = p_text.length();
	char buf[8];
	int64_t out = 0;
	bool changed = false;
	for (int i = 0; i < len; i++) {
		int n = p_escape(src[i], buf);
		changed |= n != 0;
		out += n ? n : 1;
	}
	if (!changed)
		return p_text;
	String res;
	if (out >= INT_MAX || res.resize((int)out + 1) != OK)
		return String();
	CharType *dst = res.ptr();
	for (int i = 0; i < len; i++) {
		int n = p_escape(src[i], buf);
		if (n == 0) {
			*dst++ = src[i];
			continue;
		}
		for (int j = 0; j < n; j++)
			*dst++ = (CharType)buf[j];
	}
	*dst = 0;
	return res;
}

static _FORCE_INLINE_ int _put(char *r_buf, const char *p_text) {
	int n = 0;
	while (p_text[n]) {
		r_buf[n] = p_text[n];
		n++;
	}
	return n;
}

/* Reads the text through p_unescape(src, left, r_char), called where a
 * p_marker stands with left characters from there to the end: it returns how
 * many of them make one escape, writing the character that stands for them, or
 * 0 to keep the marker as an ordinary character. A text without a marker is
 * returned as it is; escapes are never shorter than what they stand for, so the
 * result is never longer than the text. */
template <class F>
static String _unescape_each(const String &p_text, CharType p_marker, F p_unescape) {
	const CharType *src = p_text.c_str();
	int len = p_text.length();
	int i = 0;
	while (i < len && src[i] != p_marker)
		i++;
	if (i == len)
		return p_text;
	String res;
	if (res.resize(len + 1) != OK)
		return String();
	CharType *dst = res.ptr();
	memcpy(dst, src, (size_t)i * sizeof(CharType));
	int out = i;
	while (i < len) {
		CharType c = src[i];
		if (c == p_marker) {
			CharType unescaped;
			int n = p_unescape(src + i, len - i, unescaped);
			if (n) {
				dst[out++] = unescaped;
				i += n;
				continue;
			}
		}
		dst[out++] = c;
		i++;
	}
	dst[out] = 0;
	res.resize(out + 1);
	return res;
}

/* The character a backslash escape stands for, or 0 when the letter is no escape. */
static _FORCE_INLINE_ CharType _c_unescaped(CharType p_letter) {
	switch (p_letter) {
		case 'a': return 7;
		case 'b': return 8;
		case 'f': return 12;
		case 'n': return 10;
		case 'r': return 13;
		case 't': return 9;
		case 'v': return 11;
		case '\'': return '\'';
		case '"': return '"';
		case '?': return '?';
		default: return 0;
	}
}

String String::c_escape() const {
	// One pass gives what doubling the backslashes first and then escaping each
	// other character gives: no later escape contains a character escaped earlier.
	return _escape_each(*this, [](CharType p_c, char *r_buf) -> int {
		switch (p_c) {
			case '\\': return _put(r_buf, "\\\\");
			case 7: return _put(r_buf, "\\a");
			case 8: return _put(r_buf, "\\b");
			case 12: return _put(r_buf, "\\f");
			case 10: return _put(r_buf, "\\n");
			case 13: return _put(r_buf, "\\r");
			case 9: return _put(r_buf, "\\t");
			case 11: return _put(r_buf, "\\v");
			case '\'': return _put(r_buf, "\\'");
			case '"': return _put(r_buf, "\\\"");
			case '?': return _put(r_buf, "\\?");
			default: return 0;
		}
	});
}

/* The escapes are undone as if each were replaced over the whole text in turn,
 * the doubled backslash last: a backslash followed by an escape letter always
 * makes that escape, even when the backslash itself was escaped, and the
 * remaining backslashes then pair up from the left. */
String String::c_unescape() const {
	return _unescape_each(*this, '\\', [](const CharType *p_src, int p_left, CharType &r_char) -> int {
		if (p_left < 2)
			return 0;
		CharType escaped = _c_unescaped(p_src[1]);
		if (escaped) {
			r_char = escaped;
			return 2;
		}
		if (p_src[1] == '\\' && !(p_left > 2 && _c_unescaped(p_src[2]))) {
			r_char = '\\';
			return 2;
		}
		return 0;
	});
}

String String::json_escape() const {
	return _escape_each(*this, [](CharType p_c, char *r_buf) -> int {
		static const char hex[] = "0123456789abcdef";
		switch (p_c) {
			case '\\': return _put(r_buf, "\\\\");
			case 8: return _put(r_buf, "\\b");
			case 12: return _put(r_buf, "\\f");
			case 10: return _put(r_buf, "\\n");
			case 13: return _put(r_buf, "\\r");
			case 9: return _put(r_buf, "\\t");
			case '"': return _put(r_buf, "\\\"");
			default:
				break;
		}
		// JSON has no short form for the other control characters (the vertical
		// tab among them): they take the six-character form.
		if (p_c >= 0 && p_c < 0x20) {
			_put(r_buf, "\\u00");
			r_buf[4] = hex[p_c >> 4];
			r_buf[5] = hex[p_c & 0xF];
			return 6;
		}
		return 0;
	});
}

String String::xml_escape(bool p_escape_quotes) const {
	return _escape_each(*this, [p_escape_quotes](CharType p_c, char *r_buf) -> int {
		switch (p_c) {
			case '&': return _put(r_buf, "&amp;");
			case '<': return _put(r_buf, "&lt;");
			case '>': return _put(r_buf, "&gt;");
			case '\'': return p_escape_quotes ? _put(r_buf, "&apos;") : 0;
			case '"': return p_escape_quotes ? _put(r_buf, "&quot;") : 0;
			default: return 0;
		}
	});
}

static _FORCE_INLINE_ bool _has_at(const CharType *p_src, int p_left, const char *p_text) {
	for (int i = 0; p_text[i]; i++) {
		if (i >= p_left || p_src[i] != p_text[i])
			return false;
	}
	return true;
}

/* Numeric references are read in base 16 whether or not an 'x' follows the
 * '#', as the XML writer writes them ("&#000a;"). One is taken only with at
 * most 8 digits and its ';', and for a code from 1 to 0x10FFFF; anything else
 * leaves the '&' as an ordinary character. */
String String::xml_unescape() const {
	return _unescape_each(*this, '&', [](const CharType *p_src, int p_left, CharType &r_char) -> int {
		if (p_left < 4)
			return 0;
		if (p_src[1] == '#') {
			int j = 2;
			if (p_src[j] == 'x' || p_src[j] == 'X')
				j++;
			int start = j;
			uint32_t value = 0;
			while (j < p_left && j - start < 9 && hex_digit_value(p_src[j]) >= 0)
				value = value * 16 + (uint32_t)hex_digit_value(p_src[j++]);
			int digits = j - start;
			if (digits >= 1 && digits <= 8 && j < p_left && p_src[j] == ';' && value != 0 && value <= 0x10FFFF) {
				r_char = (CharType)value;
				return j + 1;
			}
			return 0;
		}
		if (_has_at(p_src, p_left, "&lt;")) {
			r_char = '<';
			return 4;
		}
		if (_has_at(p_src, p_left, "&gt;")) {
			r_char = '>';
			return 4;
		}
		if (_has_at(p_src, p_left, "&amp;")) {
			r_char = '&';
			return 5;
		}
		if (_has_at(p_src, p_left, "&quot;")) {
			r_char = '"';
			return 6;
		}
		if (_has_at(p_src, p_left, "&apos;")) {
			r_char = '\'';
			return 6;
		}
		return 0;
	});
}

/* ------------------------------------------------------ percent encodings */

static _FORCE_INLINE_ bool _is_unreserved(uint8_t p_b) {
	return (p_b >= 'A' && p_b <= 'Z') || (p_b >= 'a' && p_b <= 'z') || (p_b >= '0' && p_b <= '9') || p_b == '-' || p_b == '.' || p_b == '_' || p_b == '~';
}

/* Every byte of the UTF-8 form outside the unreserved set as '%' and two digits. */
static String _percent_encode(const String &p_text, const char *p_digits) {
	CharString cs = p_text.utf8();
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(cs.get_data());
	int n = cs.length();
	int64_t out = 0;
	for (int i = 0; i < n; i++)
		out += _is_unreserved(bytes[i]) ? 1 : 3;
	if (out == n && n == p_text.length())
		return p_text; // plain ASCII with nothing to encode
	String res;
	if (out == 0 || out >= INT_MAX || res.resize((int)out + 1) != OK)
		return String();
	CharType *dst = res.ptr();
	for (int i = 0; i < n; i++) {
		uint8_t b = bytes[i];
		if (_is_unreserved(b)) {
			*dst++ = b;
			continue;
		}
		*dst++ = '%';
		*dst++ = p_digits[b >> 4];
		*dst++ = p_digits[b & 0xF];
	}
	*dst = 0;
	return res;
}

String String::http_escape() const {
	return _percent_encode(*this, "0123456789ABCDEF");
}

String String::percent_encode() const {
	return _percent_encode(*this, "0123456789abcdef");
}

/* Replaces each "%XY" of two hexadecimal digits (either case) by its byte and
 * decodes the bytes as UTF-8. Anything else after a '%' is kept as written, so
 * a stray '%' loses nothing, and "%00" stays text: a zero byte would cut the
 * result there. */
static String _percent_decode(const uint8_t *p_bytes, int p_len) {
	CharString out;
	if (p_len == 0 || out.resize(p_len + 1) != OK)
		return String();
	char *dst = out.ptr();
	int n = 0;
	for (int i = 0; i < p_len; i++) {
		uint8_t b = p_bytes[i];
		if (b == '%' && i + 2 < p_len) {
			int high = hex_digit_value(p_bytes[i + 1]);
			int low = hex_digit_value(p_bytes[i + 2]);
			if (high >= 0 && low >= 0 && (high | low) != 0) {
				dst[n++] = (char)(high * 16 + low);
				i += 2;
				continue;
			}
		}
		dst[n++] = (char)b;
	}
	dst[n] = 0;
	return String::utf8(dst, n);
}

String String::percent_decode() const {
	CharString cs = utf8();
	return _percent_decode(reinterpret_cast<const uint8_t *>(cs.get_data()), cs.length());
}

/* Characters of a text built from bytes without decoding (negative codes)
 * stand for their own byte; other characters enter as their UTF-8 form, so a
 * decoded text keeps its letters. */
String String::http_unescape() const {
	const CharType *src = c_str();
	int len = length();
	bool plain = true;
	for (int i = 0; i < len; i++)
		plain &= src[i] < 0x80;
	if (plain) {
		CharString bytes = ascii();
		return _percent_decode(reinterpret_cast<const uint8_t *>(bytes.get_data()), bytes.length());
	}
	// Sized by a first pass, written by a second.
	auto each_byte = [&](auto p_put) {
		for (int i = 0; i < len; i++) {
			CharType c = src[i];
			if (c < 0x80) {
				p_put((char)c);
				continue;
			}
			CharString seq = String::chr(c).utf8();
			for (int j = 0; j < seq.length(); j++)
				p_put(seq[j]);
		}
	};
	int n = 0;
	each_byte([&](char) { n++; });
	CharString bytes;
	if (bytes.resize(n + 1) != OK)
		return String();
	char *dst = bytes.ptr();
	each_byte([&](char p_b) { *dst++ = p_b; });
	*dst = 0;
	return _percent_decode(reinterpret_cast<const uint8_t *>(bytes.get_data()), n);
}

/* ----------------------------------------------------------------- digests */

/* The digest of the UTF-8 form into r_digest; false when the library fails. */
static bool _digest(const String &p_text, const EVP_MD *p_md, uint8_t *r_digest) {
	CharString cs = p_text.utf8();
	unsigned int size = 0;
	int ok = EVP_Digest(cs.get_data(), (size_t)cs.length(), r_digest, &size, p_md, nullptr);
	ERR_FAIL_COND_V(ok != 1, false);
	return true;
}

String String::hex_encode_buffer(const uint8_t *p_buffer, int p_len) {
	static const char hex[] = "0123456789abcdef";
	String res;
	if (!p_buffer || p_len <= 0 || p_len >= INT_MAX / 2 || res.resize(p_len * 2 + 1) != OK)
		return res;
	CharType *dst = res.ptr();
	for (int i = 0; i < p_len; i++) {
		*dst++ = hex[p_buffer[i] >> 4];
		*dst++ = hex[p_buffer[i] & 0xF];
	}
	*dst = 0;
	return res;
}

String String::md5(const uint8_t *p_digest) {
	return hex_encode_buffer(p_digest, 16);
}

String String::md5_text() const {
	uint8_t digest[16];
	if (!_digest(*this, EVP_md5(), digest))
		return String();
	return hex_encode_buffer(digest, 16);
}

String String::sha256_text() const {
	uint8_t digest[32];
	if (!_digest(*this, EVP_sha256(), digest))
		return String();
	return hex_encode_buffer(digest, 32);
}

static Vector<uint8_t> _digest_buffer(const String &p_text, const EVP_MD *p_md, int p_size) {
	Vector<uint8_t> ret;
	uint8_t digest[32];
	if (!_digest(p_text, p_md, digest) || ret.resize(p_size) != OK)
		return Vector<uint8_t>();
	memcpy(ret.ptr(), digest, (size_t)p_size);
	return ret;
}

Vector<uint8_t> String::md5_buffer() const {
	return _digest_buffer(*this, EVP_md5(), 16);
}

Vector<uint8_t> String::sha256_buffer() const {
	return _digest_buffer(*this, EVP_sha256(), 32);
}

/* ------------------------------------------------------------------- paths */

bool String::is_abs_path() const {
	int len = length();
	if (len == 0)
		return false;
	const CharType *src = c_str();
	if (src[0] == '/' || src[0] == '\\')
		return true;
	// A ":/" or ":\\" anywhere, looked for without making either text.
	for (int i = 0; i + 1 < len; i++) {
		if (src[i] == ':' && (src[i + 1] == '/' || src[i + 1] == '\\'))
			return true;
	}
	return false;
}

bool String::is_rel_path() const {
	return !is_abs_path();
}

bool String::is_resource_file() const {
	return begins_with("res://") && find("::") == -1;
}

/* The later of the last '/' and the last back slash, or -1. */
static int _last_separator(const String &p_path) {
	const CharType *src = p_path.c_str();
	for (int i = p_path.length() - 1; i >= 0; i--) {
		if (src[i] == '/' || src[i] == '\\')
			return i;
	}
	return -1;
}

String String::get_file() const {
	int sep = _last_separator(*this);
	if (sep == -1)
		return *this;
	return substr(sep + 1, length());
}

String String::get_base_dir() const {
	int prefix_len = 0;
	int scheme = find("://");
	if (scheme != -1)
		prefix_len = scheme + 3;
	else if (begins_with("/"))
		prefix_len = 1;
	String rest = substr(prefix_len, length());
	int sep = _last_separator(rest);
	if (sep == -1)
		return left(prefix_len);
	return left(prefix_len + sep);
}

String String::extension() const {
	int pos = find_last(".");
	if (pos < 0)
		return *this;
	return substr(pos + 1, length());
}

String String::basename() const {
	int pos = find_last(".");
	if (pos < 0)
		return *this;
	return substr(0, pos);
}

String String::plus_file(const String &p_file) const {
	int len = length();
	if (len > 0 && c_str()[len - 1] == '/')
		return *this + p_file;
	return *this + "/" + p_file;
}

/* Whether the part after a "res://", "user://" or "local://" drive is
 * already simple: no backslash, no empty part (a doubled, leading or trailing
 * "/") and no "." or ".." part. */
static bool _is_simple_path_rest(const CharType *p_rest, int p_len) {
	int part_start = 0;
	for (int i = 0; i <= p_len; i++) {
		CharType c = i < p_len ? p_rest[i] : '/';
		if (c == '\\')
			return false;
		if (c != '/')
			continue;
		int part_len = i - part_start;
		if (part_len == 0) {
			if (p_len)
				return false;
		} else if (p_rest[part_start] == '.' && (part_len == 1 || (part_len == 2 && p_rest[part_start + 1] == '.'))) {
			return false;
		}
		part_start = i + 1;
	}
	return true;
}

String String::simplify_path() const {
	// Resource loads ask this of paths that are nearly always simple already.
	int drive_len = begins_with("res://") ? 6 : begins_with("user://") ? 7
	        : begins_with("local://")                                  ? 8
	                                                                   : 0;
	if (drive_len && _is_simple_path_rest(c_str() + drive_len, length() - drive_len))
		return *this;

	String s = *this;
	String drive;
	if (s.begins_with("local://")) {
		drive = "local://";
	} else if (s.begins_with("res://")) {
		drive = "res://";
	} else if (s.begins_with("user://")) {
		drive = "user://";
	} else if (s.begins_with("/") || s.begins_with("\\")) {
		drive = s.substr(0, 1);
	} else {
		int p = s.find(":/");
		if (p == -1)
			p = s.find(":\\");
		if (p != -1 && p < s.find("/"))
			drive = s.substr(0, p + 2);
	}
	s = s.substr(drive.length(), s.length());

	s = s.replace("\\", "/");
	while (s.find("//") != -1)
		s = s.replace("//", "/");

	Vector<String> dirs = s.split("/", false);
	for (int i = 0; i < dirs.size(); i++) {
		const String &d = dirs[i];
		if (d == ".") {
			dirs.remove(i);
			i--;
		} else if (d == "..") {
			// Nothing rises above the drive: a leading ".." is dropped.
			if (i == 0) {
				dirs.remove(i);
				i--;
			} else {
				dirs.remove(i);
				dirs.remove(i - 1);
				i -= 2;
			}
		}
	}

	String joined;
	for (int i = 0; i < dirs.size(); i++) {
		if (i > 0)
			joined += "/";
		joined += dirs[i];
	}
	return drive + joined;
}

/* Returns the path unchanged when the two have no common root. */
String String::path_to(const String &p_path) const {
	String src = replace("\\", "/");
	String dst = p_path.replace("\\", "/");
	if (!src.ends_with("/"))
		src += "/";
	if (!dst.ends_with("/"))
		dst += "/";

	if (src.begins_with("res://") && dst.begins_with("res://")) {
		src = src.replace("res://", "/");
		dst = dst.replace("res://", "/");
	} else if (src.begins_with("user://") && dst.begins_with("user://")) {
		src = src.replace("user://", "/");
		dst = dst.replace("user://", "/");
	} else if (src.begins_with("/") && dst.begins_with("/")) {
		// both rooted already
	} else {
		String src_root = src.get_slicec('/', 0);
		String dst_root = dst.get_slicec('/', 0);
		if (src_root != dst_root)
			return p_path;
		src = src.substr(src_root.length(), src.length());
		dst = dst.substr(dst_root.length(), dst.length());
	}

	// Without the leading and the trailing '/'; the root gives one empty piece.
	Vector<String> src_dirs = src.substr(1, src.length() - 2).split("/", true);
	Vector<String> dst_dirs = dst.substr(1, dst.length() - 2).split("/", true);

	int common = 0;
	while (common < src_dirs.size() && common < dst_dirs.size() && src_dirs[common] == dst_dirs[common])
		common++;

	String ret;
	for (int i = common; i < src_dirs.size(); i++)
		ret += "../";
	for (int i = common; i < dst_dirs.size(); i++)
		ret += dst_dirs[i] + "/";
	if (ret.empty())
		ret = "./";
	return ret;
}

String String::path_to_file(const String &p_path) const {
	String src = replace("\\", "/").get_base_dir();
	String dst = p_path.replace("\\", "/").get_base_dir();
	String rel = src.path_to(dst);
	if (rel == dst)
		return p_path; // no relative path between them
	return rel + p_path.get_file();
}

/* ------------------------------------------------------- text for people */

/* The width and decimals of a conversion and its flags. */
struct _FormatDirective {
	int width = 0;
	int decimals = 6;
	bool reading_decimals = false;
	bool zero_pad = false;
	bool left = false;
	bool sign = false;
};

/* A width or a decimal count sizes the padding of one conversion: a larger one
 * fails the format instead of asking for gigabytes. Every negative count pads
 * nothing (and every negative decimal count means the default), so a negative
 * one is kept as -1 and a digit appended to it leaves it negative; values stay
 * within [-1, FORMAT_COUNT_MAX] and the arithmetic never overflows. */
static const int FORMAT_COUNT_MAX = 1048576;

static _FORCE_INLINE_ int _format_count(int64_t p_value) {
	return p_value < 0 ? -1 : (int)MIN(p_value, (int64_t)FORMAT_COUNT_MAX + 1);
}

static _FORCE_INLINE_ int _append_digit(int p_value, int p_digit) {
	return _format_count(p_value < 0 ? -1 : (int64_t)p_value * 10 + p_digit);
}

/* The digits of trunc(p_value) in p_base (8, 10 or 16) for a finite value
 * past the 64-bit range: its whole part, mantissa times a power of two, is
 * laid out in 32-bit words and divided down by the base, so every digit is
 * the value's own. Returns their count, a '-' included. */
static const int WHOLE_CHARS_MAX = 1 + 344; // 2^1024 in octal
static int _whole_to_chars(double p_value, int p_base, bool p_capitalize_hex, CharType *r_buf) {
	static const int WORDS = 1024 / 32;
	uint32_t words[WORDS] = {};
	int exponent;
	const double fraction = std::frexp(std::fabs(p_value), &exponent); // |value| = fraction * 2^exponent
	const uint64_t mantissa = (uint64_t)std::ldexp(fraction, 53);
	const int shift = exponent - 53; // at least 11: the value is past 2^63
	for (int bit = 0; bit < 53; bit++) {
		if (mantissa >> bit & 1) {
			const int at = bit + shift;
			words[at / 32] |= 1u << (at % 32);
		}
	}
	int top = WORDS - 1;
	while (top > 0 && !words[top])
		top--;
	CharType digits[WHOLE_CHARS_MAX];
	int count = 0;
	const char letter = p_capitalize_hex ? 'A' : 'a';
	while (top > 0 || words[0]) {
		uint64_t rest = 0;
		for (int i = top; i >= 0; i--) {
			const uint64_t part = rest << 32 | words[i];
			words[i] = (uint32_t)(part / (uint64_t)p_base);
			rest = part % (uint64_t)p_base;
		}
		digits[count++] = rest < 10 ? (CharType)('0' + rest) : (CharType)(letter + (rest - 10));
		while (top > 0 && !words[top])
			top--;
	}
	int chars = 0;
	if (p_value < 0)
		r_buf[chars++] = '-';
	while (count > 0)
		r_buf[chars++] = digits[--count];
	return chars;
}

/* A failed format returns its message: whatever was formatted so far is dropped.
 * Output collects in a local block that moves into the result when full, so a
 * short result takes one allocation; long runs go to the result directly. */
String String::sprintf(const Array &p_values, bool *r_error) const {
	*r_error = true;
	String formatted;
	bool out_of_memory = false;

	static const int BLOCK = 256;
	CharType block[BLOCK];
	int used = 0;

	// Room for p_count more characters at the end of the result, or null.
	auto grow = [&](int p_count) -> CharType * {
		int len = formatted.length();
		CharType *dst = !out_of_memory && p_count < INT_MAX - len - 1 ? formatted._grow_by(p_count) : nullptr;
		if (!dst) {
			out_of_memory = true;
			return nullptr;
		}
		dst[len + p_count] = 0;
		return dst + len;
	};
	auto flush = [&]() {
		if (used == 0)
			return;
		CharType *dst = grow(used);
		if (dst)
			memcpy(dst, block, (size_t)used * sizeof(CharType));
		used = 0;
	};
	auto put = [&](const CharType *p_src, int p_count) {
		if (p_count <= 0)
			return;
		if (p_count > BLOCK - used) {
			flush();
			if (p_count > BLOCK) {
				CharType *dst = grow(p_count);
				if (dst)
					memcpy(dst, p_src, (size_t)p_count * sizeof(CharType));
				return;
			}
		}
		memcpy(block + used, p_src, (size_t)p_count * sizeof(CharType));
		used += p_count;
	};
	auto fill = [&](CharType p_pad, int p_count) {
		if (p_count <= 0)
			return;
		CharType *dst;
		if (p_count > BLOCK - used) {
			flush();
			dst = p_count > BLOCK ? grow(p_count) : block;
			if (dst == block)
				used = p_count;
		} else {
			dst = block + used;
			used += p_count;
		}
		if (dst) {
			for (int i = 0; i < p_count; i++)
				dst[i] = p_pad;
		}
	};
	// A converted value: the '+' of a shown sign, then padding to the width
	// (in front of the sign, or after the text when left-justified).
	auto put_value = [&](const _FormatDirective &p_directive, bool p_plus, const CharType *p_text, int p_len, bool p_zeros) {
		static const CharType plus = '+';
		int chars = p_len + (p_plus ? 1 : 0);
		int padding = p_directive.width > chars ? p_directive.width - chars : 0;
		CharType pad = p_zeros ? '0' : ' ';
		if (!p_directive.left)
			fill(pad, padding);
		if (p_plus)
			put(&plus, 1);
		put(p_text, p_len);
		if (p_directive.left)
			fill(pad, padding);
	};

	const CharType *src = c_str();
	int len = length();
	int value_count = p_values.size();
	int value_index = 0;
	bool in_format = false;
	_FormatDirective directive;

	for (int i = 0; i < len; i++) {
		CharType c = src[i];
		if (!in_format) {
			static const CharType percent = '%';
			int run = _find_chars(src, len, &percent, 1, i);
			if (run < 0)
				run = len;
			put(src + i, run - i);
			if (run < len) {
				in_format = true;
				directive = _FormatDirective();
			}
			i = run;
			continue;
		}

		switch (c) {
			case '%': {
				put(&c, 1);
				in_format = false;
			} break;
			case 'd':
			case 'o':
			case 'x':
			case 'X': {
				if (value_index >= value_count)
					return "not enough arguments for format string";
				const Variant &value = p_values[value_index];
				if (!value.is_num())
					return "a number is required";
				const int base = c == 'd' ? 10 : (c == 'o' ? 8 : 16);
				// A float is cut to its whole part, written out in full past
				// the 64-bit range; NaN and the infinities are written as str()
				// writes them, padded with spaces.
				const double real = value.get_type() == Variant::REAL ? (double)value : 0.0;
				CharType digits[WHOLE_CHARS_MAX];
				const CharType *chars = digits;
				String text;
				int count;
				bool plus = directive.sign;
				bool zeros = directive.zero_pad;
				if (!std::isfinite(real)) {
					text = value;
					chars = text.c_str();
					count = text.length();
					plus = plus && real > 0;
					zeros = false;
				} else if (!(std::fabs(real) < 9223372036854775808.0)) {
					count = _whole_to_chars(real, base, c == 'X', digits);
					plus = plus && real > 0;
				} else {
					const int64_t number = value;
					count = _int64_to_chars(number, base, c == 'X', digits);
					plus = plus && number >= 0;
				}
				put_value(directive, plus, chars, count, zeros);
				value_index++;
				in_format = false;
			} break;
			case 'f': {
				if (value_index >= value_count)
					return "not enough arguments for format string";
				const Variant &value = p_values[value_index];
				if (!value.is_num())
					return "a number is required";
				double number = value;
				String text = String::num(number, directive.decimals).pad_decimals(directive.decimals);
				put_value(directive, directive.sign && number >= 0, text.c_str(), text.length(), false);
				value_index++;
				in_format = false;
			} break;
			case 's': {
				if (value_index >= value_count)
					return "not enough arguments for format string";
				String text = p_values[value_index];
				put_value(directive, false, text.c_str(), text.length(), false);
				value_index++;
				in_format = false;
			} break;
			case 'c': {
				if (value_index >= value_count)
					return "not enough arguments for format string";
				const Variant &value = p_values[value_index];
				String text;
				if (value.is_num()) {
					// Cut to an int, a float past the range would be some other code.
					if (!value.fits_int())
						return "%c requires a number that an int holds (value " + itos(value_index + 1) + ")";
					int code = value;
					if (code < 0)
						return "unsigned byte integer is lower than maximum";
					if (code > 255)
						return "unsigned byte integer is greater than maximum";
					text = String::chr((wchar_t)value);
				} else if (value.get_type() == Variant::STRING) {
					text = value;
					if (text.length() != 1)
						return "%c requires number or single-character string";
				} else {
					return "%c requires number or single-character string";
				}
				put_value(directive, false, text.c_str(), text.length(), false);
				value_index++;
				in_format = false;
			} break;
			case '-': {
				directive.left = true;
			} break;
			case '+': {
				directive.sign = true;
			} break;
			case '.': {
				if (directive.reading_decimals)
					return "too many decimal points in format";
				directive.reading_decimals = true;
				directive.decimals = 0;
			} break;
			case '*': {
				if (value_index >= value_count)
					return "not enough arguments for format string";
				const Variant &value = p_values[value_index];
				if (!value.is_num())
					return "* wants number";
				if (!value.fits_int())
					return "* wants a number that an int holds (value " + itos(value_index + 1) + ")";
				int size = _format_count((int)value);
				if (directive.reading_decimals)
					directive.decimals = size;
				else
					directive.width = size;
				if (size > FORMAT_COUNT_MAX)
					return directive.reading_decimals ? "precision is greater than maximum" : "width is greater than maximum";
				value_index++;
			} break;
			default: {
				if (!_is_ascii_digit(c))
					return "unsupported format character";
				int digit = c - '0';
				if (directive.reading_decimals) {
					directive.decimals = _append_digit(directive.decimals, digit);
					if (directive.decimals > FORMAT_COUNT_MAX)
						return "precision is greater than maximum";
				} else if (c == '0' && directive.width == 0) {
					directive.zero_pad = true;
				} else {
					directive.width = _append_digit(directive.width, digit);
					if (directive.width > FORMAT_COUNT_MAX)
						return "width is greater than maximum";
				}
			} break;
		}
	}

	if (in_format)
		return "incomplete format";
	if (value_index != value_count)
		return "not all arguments converted during string formatting";
	flush();
	// A result too large to hold (a width of billions) is an error, not a
	// shortened text.
	ERR_FAIL_COND_V(out_of_memory, String());

	*r_error = false;
	return formatted;
}

String String::humanize_size(size_t p_size) {
	if (p_size <= 1024)
		return String::num_int64((int64_t)p_size) + " Bytes";
	static const char *const units[] = { " KB", " MB", " GB", " TB", " PB", " HB" };
	static const int last_unit = 5;
	uint64_t size = p_size;
	uint64_t divisor = 1024;
	int unit = 0;
	while (unit < last_unit && size > divisor * 1024) {
		divisor *= 1024;
		unit++;
	}
	uint64_t quotient = size / divisor;
	int decimals = quotient < 100 ? 2 : (quotient < 1024 ? 1 : 0);
	return String::num((double)size / (double)divisor, decimals) + units[unit];
}

/* A line may end up one character longer than the width: when the width is
 * reached with no blank in the line, the character there still joins it. */
String String::word_wrap(int p_chars_per_line) const {
	const CharType *src = c_str();
	int len = length();
	String ret;
	int from = 0;
	int last_space = -1;
	for (int i = 0; i < len; i++) {
		if (i - from >= p_chars_per_line) {
			if (last_space == -1) {
				ret += substr(from, i - from + 1);
				ret += (CharType)'\n';
				from = i + 1;
			} else {
				ret += substr(from, last_space - from);
				ret += (CharType)'\n';
				i = last_space; // the blank is dropped; the walk resumes after it
				from = i + 1;
			}
			last_space = -1;
		} else if (src[i] == ' ' || src[i] == '\t') {
			last_space = i;
		} else if (src[i] == '\n') {
			ret += substr(from, i - from);
			ret += (CharType)'\n';
			from = i + 1;
			last_space = -1;
		}
	}
	ret += substr(from, len - from);
	return ret;
}

String String::capitalize() const {
	String aux = replace("_", " ").to_lower();
	const CharType *src = aux.c_str();
	int len = aux.length();
	String cap;
	// The words between single spaces; empty ones are skipped, so a run of
	// separators becomes one space, and a leading one stays.
	int from = 0;
	for (int i = 0; i <= len; i++) {
		if (i < len && src[i] != ' ')
			continue;
		if (i > from) {
			if (from > 0)
				cap += (CharType)' ';
			cap += (CharType)char_uppercase(src[from]);
			cap += aux.substr(from + 1, i - from - 1);
		}
		from = i + 1;
	}
	return cap;
}

String String::camelcase_to_underscore(bool p_lowercase) const {
	const CharType *src = c_str();
	int len = length();
	String ret;
	int start = 0;
	// Position len holds the terminator, which is no letter.
	for (int i = 1; i <= len; i++) {
		if (!_is_ascii_upper(src[i]))
			continue;
		bool split = !_is_ascii_upper(src[i - 1]);
		if (!split)
			split = i + 2 < len && _is_ascii_lower(src[i + 1]) && _is_ascii_lower(src[i + 2]);
		if (split) {
			ret += substr(start, i - start);
			ret += (CharType)'_';
			start = i;
		}
	}
	ret += substr(start, len - start);
	return p_lowercase ? ret.to_lower() : ret;
}

/* p_text repeated p_times in front of (or after) p_str, in one allocation. A
 * result too large for a String is not padded. */
static String _pad(const String &p_str, const String &p_text, int p_times, bool p_front) {
	int len = p_str.length();
	int piece = p_text.length();
	int64_t total = len + (int64_t)piece * p_times;
	if (piece == 0)
		return p_str;
	String ret;
	if (total >= INT_MAX || ret.resize((int)total + 1) != OK)
		return p_str;
	CharType *dst = ret.ptr();
	if (!p_front) {
		memcpy(dst, p_str.c_str(), (size_t)len * sizeof(CharType));
		dst += len;
	}
	for (int i = 0; i < p_times; i++) {
		memcpy(dst, p_text.c_str(), (size_t)piece * sizeof(CharType));
		dst += piece;
	}
	if (p_front) {
		memcpy(dst, p_str.c_str(), (size_t)len * sizeof(CharType));
		dst += len;
	}
	*dst = 0;
	return ret;
}

String String::lpad(int p_min_length, const String &p_character) const {
	int missing = p_min_length - length();
	if (missing <= 0)
		return *this;
	return _pad(*this, p_character, missing, true);
}

String String::rpad(int p_min_length, const String &p_character) const {
	int missing = p_min_length - length();
	if (missing <= 0)
		return *this;
	return _pad(*this, p_character, missing, false);
}

Vector<String> String::bigrams() const {
	int n = length() - 1;
	Vector<String> ret;
	if (n <= 0 || ret.resize(n) != OK)
		return Vector<String>();
	String *dst = ret.ptr();
	for (int i = 0; i < n; i++)
		dst[i] = substr(i, 2);
	return ret;
}

/* A pair of the other text may match several pairs of this one, so repeated
 * pairs can lift the score above 1. */
float String::similarity(const String &p_string) const {
	if (*this == p_string)
		return 1.0f;
	int src_pairs = length() - 1;
	int tgt_pairs = p_string.length() - 1;
	if (src_pairs < 1 || tgt_pairs < 1)
		return 0.0f;
	const CharType *src = c_str();
	const CharType *tgt = p_string.c_str();
	int shared = 0;
	for (int i = 0; i < src_pairs; i++) {
		for (int j = 0; j < tgt_pairs; j++) {
			if (src[i] == tgt[j] && src[i + 1] == tgt[j + 1]) {
				shared++;
				break;
			}
		}
	}
	return (float)(shared * 2) / (float)(src_pairs + tgt_pairs);
}

String RTR(const String &p_text) {
	TranslationServer *ts = TranslationServer::get_singleton();
	if (!ts)
		return p_text;
	String tool = ts->tool_translate(p_text);
	if (tool.empty() || tool == p_text)
		return ts->translate(p_text);
	return tool;
}
