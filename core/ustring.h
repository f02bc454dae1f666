/* String: the engine's text, 32-bit signed character codes in a copy-on-write
 * Vector followed by one terminating 0 (the empty String holds no buffer), and
 * CharString, its 8-bit companion for text leaving the engine. Byte strings are
 * widened with their sign, never decoded: UTF-8 goes through utf8/parse_utf8.
 * Every operation keeps the terminator in place, so c_str() is always valid. */
#ifndef USTRING_H
#define USTRING_H

#include "core/typedefs.h"
#include "core/vector.h"

static_assert(sizeof(wchar_t) == sizeof(CharType), "wide literals must share the character layout");

class Array;

class CharString : public Vector<char> {
public:
	// Never null: the static "" when empty.
	const char *get_data() const;
	int length() const { return size() ? size() - 1 : 0; }
};

/* A view of characters held elsewhere; owns nothing. */
struct StrRange {
	const CharType *c_str;
	int len;

	StrRange(const CharType *p_c_str = nullptr, int p_len = 0)
	    : c_str(p_c_str), len(p_len) {}
};

class String : public Vector<CharType> {
	// Reads without copying on write, also from non-const members.
	_FORCE_INLINE_ const CharType *_data() const { return Vector<CharType>::ptr(); }

	/* Lengthens the text by p_chars and returns the writable characters, or
	 * null (the String unchanged) when it cannot grow. The terminator and the
	 * new characters are the caller's to write. */
	CharType *_grow_by(int p_chars);
	String &_append_slow(CharType p_char);

	/* The digits of num_int64 into r_buf (no terminator), for a base from 2 to
	 * 36; returns their count, at most INT64_CHARS_MAX. */
	enum { INT64_CHARS_MAX = 65 };
	static int _int64_to_chars(int64_t p_num, int p_base, bool p_capitalize_hex, CharType *r_buf);

public:
	/* Size and access; size(), operator[] and resize() are the Vector's, over
	 * the characters and the terminator. */
	_FORCE_INLINE_ int length() const {
		int s = size();
		return s ? s - 1 : 0;
	}
	const CharType *c_str() const;
	CharType ord_at(int p_idx) const;

	/* Comparison, by signed code. */
	bool operator==(const String &p_str) const;
	bool operator!=(const String &p_str) const { return !(*this == p_str); }
	bool operator==(const char *p_str) const;
	bool operator!=(const char *p_str) const { return !(*this == p_str); }
	bool operator==(const CharType *p_str) const;
	bool operator!=(const CharType *p_str) const { return !(*this == p_str); }
	bool operator==(const wchar_t *p_str) const { return *this == reinterpret_cast<const CharType *>(p_str); }
	bool operator!=(const wchar_t *p_str) const { return !(*this == p_str); }
	bool operator==(const StrRange &p_range) const;
	bool operator!=(const StrRange &p_range) const { return !(*this == p_range); }

	bool operator<(const String &p_str) const;
	bool operator<(const CharType *p_str) const;
	bool operator<(const wchar_t *p_str) const { return *this < reinterpret_cast<const CharType *>(p_str); }
	bool operator<(const char *p_str) const;
	bool operator<=(const String &p_str) const { return (*this < p_str) || (*this == p_str); }

	signed char casecmp_to(const String &p_str) const;
	signed char nocasecmp_to(const String &p_str) const;

	/* djb2 hashing: h = h * 33 + c from 5381, wrapping; bytes enter with their sign. */
	uint32_t hash() const;
	uint64_t hash64() const;
	static uint32_t hash(const char *p_cstr);
	static uint32_t hash(const char *p_cstr, int p_len);
	static uint32_t hash(const CharType *p_cstr);
	static uint32_t hash(const CharType *p_cstr, int p_len);
	static uint32_t hash(const wchar_t *p_cstr) { return hash(reinterpret_cast<const CharType *>(p_cstr)); }
	static uint32_t hash(const wchar_t *p_cstr, int p_len) { return hash(reinterpret_cast<const CharType *>(p_cstr), p_len); }

	/* Concatenation and editing. */
	String operator+(const String &p_str) const;
	String &operator+=(const String &p_str);
	String &operator+=(const char *p_str);
	String &operator+=(const CharType *p_str);
	String &operator+=(const wchar_t *p_str) { return *this += reinterpret_cast<const CharType *>(p_str); }
	_FORCE_INLINE_ String &operator+=(CharType p_char) {
		// The in-place case of _grow_by, inline: the block has room left.
		if (CharType *p = _grow_in_place(1)) {
			int count = size();
			p[count - 2] = p_char;
			p[count - 1] = 0;
			return *this;
		}
		return _append_slow(p_char);
	}

	String insert(int p_at_pos, String p_string) const;
	void erase(int p_pos, int p_chars);

	/* Slicing. right(p) is the text from p to the end. */
	String substr(int p_from, int p_chars) const;
	String left(int p_pos) const;
	String right(int p_pos) const;

	/* Case mapping by binary search over constant tables. */
	static CharType char_uppercase(CharType p_char);
	static CharType char_lowercase(CharType p_char);
	String to_upper() const;
	String to_lower() const;

	/* Encodings. parse_utf8 returns true on failure, leaving this String as it was. */
	CharString ascii(bool p_allow_extended = false) const;
	CharString utf8() const;
	/* What utf8() holds before its zero byte, for writers that need no copy:
	 * the count, and the bytes written to a buffer of at least that many
	 * (which returns the count too). */
	int64_t utf8_byte_length() const;
	int64_t write_utf8(uint8_t *r_dst) const;
	bool parse_utf8(const char *p_utf8, int p_len = -1);
	static String utf8(const char *p_utf8, int p_len = -1);

	/* Searching and matching; positions are character indexes, -1 is not found. */
	int find(String p_str, int p_from = 0) const;
	int findn(String p_str, int p_from = 0) const;
	int rfind(String p_str, int p_from = -1) const;
	int rfindn(String p_str, int p_from = -1) const;
	int find_last(String p_str) const;
	int findmk(const Vector<String> &p_keys, int p_from = 0, int *r_key = nullptr) const;
	bool begins_with(const String &p_string) const;
	bool begins_with(const char *p_string) const;
	bool ends_with(const String &p_string) const;
	bool is_subsequence_of(const String &p_string) const;
	bool is_subsequence_ofi(const String &p_string) const;
	bool match(const String &p_wildcard) const;
	bool matchn(const String &p_wildcard) const;
	static bool _wildcard_match(const CharType *p_pattern, const CharType *p_string, bool p_case_sensitive);
	/* The forward search behind find(): the first occurrence of the key at or
	 * after p_from in p_len characters, or -1; an empty key is never found. */
	static int _find_chars(const CharType *p_src, int p_len, const CharType *p_key, int p_key_len, int p_from);

	/* Slicing and splitting. A slice is the text between two occurrences of
	 * the separator, or between one and an end: 'a,b,' ends with an empty one. */
	int get_slice_count(String p_splitter) const;
	String get_slice(String p_splitter, int p_slice) const;
	String get_slicec(CharType p_splitter, int p_slice) const;
	Vector<String> split(const String &p_splitter, bool p_allow_empty = true) const;
	Vector<String> split_spaces() const;
	Vector<float> split_floats(const String &p_splitter, bool p_allow_empty = true) const;
	Vector<float> split_floats_mk(const Vector<String> &p_splitters, bool p_allow_empty = true) const;
	Vector<int> split_ints(const String &p_splitter, bool p_allow_empty = true) const;
	Vector<int> split_ints_mk(const Vector<String> &p_splitters, bool p_allow_empty = true) const;

	/* Trimming: codes up to 32 (or 31) count as blanks, negative codes too. */
	String strip_edges(bool p_left = true, bool p_right = true) const;
	String strip_escapes() const;

	/* Replacing; occurrences never overlap. */
	String replace(String p_key, String p_with) const;
	String replace_first(String p_key, String p_with) const;
	String replacen(String p_key, String p_with) const;

	/* Validation. */
	bool is_valid_identifier() const;
	bool is_valid_html_color() const;
	bool is_valid_ip_address() const;

	/* Escapes. c_escape and c_unescape are not inverses for a backslash
	 * followed by one of the letters a, b, f, n, r, t, v. */
	String c_escape() const;
	String c_unescape() const;
	String json_escape() const;
	String xml_escape(bool p_escape_quotes = false) const;
	String xml_unescape() const;
	String http_escape() const;
	String http_unescape() const;
	String percent_encode() const;
	String percent_decode() const;

	/* Digests of the UTF-8 form, without its terminator. */
	String md5_text() const;
	String sha256_text() const;
	Vector<uint8_t> md5_buffer() const;
	Vector<uint8_t> sha256_buffer() const;
	static String md5(const uint8_t *p_digest);
	static String hex_encode_buffer(const uint8_t *p_buffer, int p_len);

	/* Paths. Text helpers only: they decide nothing about what a path may reach. */
	bool is_abs_path() const;
	bool is_rel_path() const;
	bool is_resource_file() const;
	String get_file() const;
	String get_base_dir() const;
	String extension() const;
	String basename() const;
	String plus_file(const String &p_file) const;
	String simplify_path() const;
	String path_to(const String &p_path) const;
	String path_to_file(const String &p_path) const;

	/* Text for people. sprintf formats this text with the values; on failure
	 * *r_error stays true and the result is the message, not the text. */
	String sprintf(const Array &p_values, bool *r_error) const;
	static String humanize_size(size_t p_size);
	String word_wrap(int p_chars_per_line) const;
	String capitalize() const;
	String camelcase_to_underscore(bool p_lowercase = true) const;
	String lpad(int p_min_length, const String &p_character = " ") const;
	String rpad(int p_min_length, const String &p_character = " ") const;
	Vector<String> bigrams() const;
	float similarity(const String &p_string) const;

	/* Numbers: parsing. Integer parsing wraps on overflow. */
	int to_int() const;
	int64_t to_int64() const;
	static int to_int(const char *p_str, int p_len = -1);
	static int to_int(const CharType *p_str, int p_len = -1);
	int hex_to_int(bool p_with_prefix = true) const;
	double to_double() const;
	float to_float() const;
	static double to_double(const char *p_str);
	static double to_double(const CharType *p_str, const CharType **r_end = nullptr);

	bool is_numeric() const;
	bool is_valid_integer() const;
	bool is_valid_hex_number(bool p_with_prefix) const;
	bool is_valid_float() const;

	/* Numbers: formatting. */
	static String num(double p_num, int p_decimals = -1);
	static String num_scientific(double p_num);
	static String num_real(double p_num);
	static String num_int64(int64_t p_num, int p_base = 10, bool p_capitalize_hex = false);
	static String chr(CharType p_char);
	String pad_decimals(int p_digits) const;
	String pad_zeros(int p_digits) const;

	/* Construction and assignment; a null pointer gives the empty String. */
	String() {}
	String(const char *p_str);
	String(const CharType *p_str, int p_clip_to_len = -1);
	String(const wchar_t *p_str, int p_clip_to_len = -1)
	    : String(reinterpret_cast<const CharType *>(p_str), p_clip_to_len) {}
	String(const StrRange &p_range);

	void copy_from(const char *p_cstr);
	void copy_from(const CharType *p_cstr, int p_clip_to = -1);
	void copy_from(const CharType &p_char);

	String &operator=(const char *p_str);
	String &operator=(const CharType *p_str);
	String &operator=(const wchar_t *p_str) { return *this = reinterpret_cast<const CharType *>(p_str); }
};

bool operator==(const char *p_chr, const String &p_str);
String operator+(const char *p_chr, const String &p_str);
String operator+(CharType p_chr, const String &p_str);

/* 0..15 for a hexadecimal digit of either case, -1 for any other character. */
inline int hex_digit_value(CharType p_c) {
	if (p_c >= '0' && p_c <= '9')
		return p_c - '0';
	if (p_c >= 'a' && p_c <= 'f')
		return p_c - 'a' + 10;
	if (p_c >= 'A' && p_c <= 'F')
		return p_c - 'A' + 10;
	return -1;
}

String itos(int64_t p_val);
String rtos(double p_val);
String rtoss(double p_val); // scientific notation

/* A user-interface text through the translation server; the text itself
 * while there is no server or no translation for it. */
String RTR(const String &p_text);

#endif // USTRING_H
