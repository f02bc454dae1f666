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
		// The in-place case of _grow_by, inline: an unshared block whose
		// rounded size is not yet full (its byte count is no power of two).
		CharType *p = const_cast<CharType *>(_data());
		if (likely(p != nullptr)) {
			uint32_t *header = reinterpret_cast<uint32_t *>(p) - 2;
			uint32_t count = header[1];
			uint32_t bytes = 8 + count * (uint32_t)sizeof(CharType);
			if (likely(__atomic_load_n(&header[0], __ATOMIC_RELAXED) == 1 && (bytes & (bytes - 1)) != 0)) {
				header[1] = count + 1;
				p[count - 1] = p_char;
				p[count] = 0;
				return *this;
			}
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

String itos(int64_t p_val);
String rtos(double p_val);
String rtoss(double p_val); // scientific notation

#endif // USTRING_H
