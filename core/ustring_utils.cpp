/* String utilities over the storage of ustring.cpp: slicing, splitting, trimming,
 * replacing and validation. Every one is const and returns a new value; a
 * result equal to the text shares its buffer instead of copying it. Searches
 * run forward only, so every character is looked at a bounded number of times. */
#include "core/ustring.h"

#include <climits>
#include <cstring>

static _FORCE_INLINE_ bool _is_ascii_digit(CharType p_c) {
	return p_c >= '0' && p_c <= '9';
}

static _FORCE_INLINE_ bool _is_ascii_upper(CharType p_c) {
	return p_c >= 'A' && p_c <= 'Z';
}

static _FORCE_INLINE_ bool _is_ascii_lower(CharType p_c) {
	return p_c >= 'a' && p_c <= 'z';
}

/* 0..15 for a hexadecimal digit of either case, -1 otherwise. */
static _FORCE_INLINE_ int _hex_value(CharType p_c) {
	if (_is_ascii_digit(p_c))
		return p_c - '0';
	if (p_c >= 'a' && p_c <= 'f')
		return p_c - 'a' + 10;
	if (p_c >= 'A' && p_c <= 'F')
		return p_c - 'A' + 10;
	return -1;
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

Vector<String> String::split(const String &p_splitter, bool p_allow_empty) const {
	Vector<String> ret;
	_for_each_slice(*this, p_splitter, p_allow_empty, [&](int p_from, int p_end) {
		ret.push_back(substr(p_from, p_end - p_from));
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
		while (i < p_len && _hex_value(p_src[i]) >= 0)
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
