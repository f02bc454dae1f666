/* String and CharString: storage, comparison, hashing, concatenation, slicing,
 * case mapping, UTF-8, searching and numbers. Every writer builds or resizes the
 * buffer first and writes the terminator with the characters, so a failed
 * resize (already reported by Vector) leaves the String as it was. */
#include "core/ustring.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>

#include "core/hashfuncs.h"
#include "core/print_string.h"

/* Character classes of the parsers; only ASCII counts, whatever the code's sign. */
template <class C>
static _FORCE_INLINE_ bool _is_digit(C p_c) {
	// Instantiated for byte, signed and wide codes alike; a negative code fails the first
	// comparison, so callers may go on to compute p_c - '0' without a range check.
	return p_c >= '0' && p_c <= '9';
}

// The step through signed char fixes the result whatever sign plain char has: byte 0xE9 becomes
// -23, not 233. Construction, comparison and appending from byte text all widen this way, so a
// String built from a byte text compares equal to that same text.
static _FORCE_INLINE_ CharType _widen(char p_c) {
	return (CharType)(signed char)p_c;
}

// The count is in characters, not bytes, and a miss returns null. The cast relies on CharType
// having the size of wchar_t, as do the two length functions used on wide text.
static _FORCE_INLINE_ const CharType *_wfind(const CharType *p_from, CharType p_c, size_t p_count) {
	return reinterpret_cast<const CharType *>(wmemchr(reinterpret_cast<const wchar_t *>(p_from), (wchar_t)p_c, p_count));
}

static _FORCE_INLINE_ size_t _wlen(const CharType *p_str) {
	return wcslen(reinterpret_cast<const wchar_t *>(p_str));
}

// A byte compare answers equality only; its sign would not order characters by code. A count of
// zero is equal without reading either side.
static _FORCE_INLINE_ bool _same_chars(const CharType *p_a, const CharType *p_b, int p_count) {
	return memcmp(p_a, p_b, (size_t)p_count * sizeof(CharType)) == 0;
}

/* A String holding exactly p_count characters copied from p_src (zeros included). */
static String _make_exact(const CharType *p_src, int p_count) {
	// The usual way to build a slice or a copied text: the result has its own buffer of p_count +
	// 1 entries, the last being the terminator. A count of zero or less, or a refused resize,
	// gives an empty String rather than a partial one.
	String s;
	if (p_count <= 0 || s.resize(p_count + 1) != OK)
		return s;
	CharType *dst = s.ptr();
	memcpy(dst, p_src, (size_t)p_count * sizeof(CharType));
	dst[p_count] = 0;
	return s;
}

/* Appending one character at a time is the tokenizers' way of building text,
 * so growth inside the current block skips the general resize: Vector's
 * _grow_in_place does exactly what resize would, without its checks and
 * reallocation. */
CharType *String::_grow_by(int p_chars) {
	// Hands back a writable buffer with room for p_chars more characters, or null when it cannot
	// grow. The caller still has to write both the characters and the new terminator, because the
	// old terminator now sits in the middle of the text.
	if (CharType *p = _grow_in_place(p_chars))
		return p;
	// size() counts the terminator, but an empty String has no buffer and so no terminator yet; it
	// is counted as 1 here. Adding 3 characters to an empty String asks for 1 + 3 = 4 entries,
	// adding 2 to "abc" asks for 4 + 2 = 6.
	const CharType *p = _data();
	int64_t new_size = (int64_t)(p ? size() : 1) + p_chars;
	// The sum is held in 64 bits so that a text near the int limit is refused here instead of
	// wrapping to a small or negative size.
	if (new_size > INT_MAX || resize((int)new_size) != OK)
		return nullptr;
	return ptr();
}

/* ---------------------------------------------------------------- CharString */

const char *CharString::get_data() const {
	// An empty CharString has no buffer; the literal lets callers pass the result to C functions
	// without a null test.
	return size() ? ptr() : "";
}

/* ----------------------------------------------------------- construction */

void String::copy_from(const char *p_cstr) {
	// A null pointer is taken as empty text. A length of INT_MAX or more is refused too, since the
	// terminator needs one more entry and the size is an int.
	size_t len = p_cstr ? strlen(p_cstr) : 0;
	if (len == 0 || len >= (size_t)INT_MAX) {
		resize(0);
		return;
	}
	resize(0); // a shared buffer is released, not copied
	if (resize((int)len + 1) != OK)
		return;
	CharType *dst = ptr();
	for (size_t i = 0; i < len; i++)
		dst[i] = _widen(p_cstr[i]);
	dst[len] = 0;
}

void String::copy_from(const CharType *p_cstr, int p_clip_to) {
	// A clip of 0 asks for no characters and so empties the String just as null does; only a
	// negative clip means "up to the terminator".
	if (!p_cstr || p_clip_to == 0) {
		resize(0);
		return;
	}
	// With a clip the search for the terminator stops after p_clip_to characters, so the source
	// need not be terminated as long as that many can be read. A zero found earlier still ends the
	// text: clipping "abc" to 10 copies 3 characters.
	size_t len = p_clip_to < 0 ? _wlen(p_cstr) : wcsnlen(reinterpret_cast<const wchar_t *>(p_cstr), (size_t)p_clip_to);
	// Built aside: the text may live in this String's own buffer.
	*this = len < (size_t)INT_MAX ? _make_exact(p_cstr, (int)len) : String();
}

void String::copy_from(const CharType &p_char) {
	CharType c = p_char; // the reference may point into this String
	resize(0);
	if (resize(2) != OK)
		return;
	CharType *dst = ptr();
	dst[0] = c;
	dst[1] = 0;
}

String::String(const char *p_str) {
	copy_from(p_str);
}

String::String(const CharType *p_str, int p_clip_to_len) {
	copy_from(p_str, p_clip_to_len);
}

String::String(const StrRange &p_range) {
	if (!p_range.c_str)
		return;
	// The range goes through the clipped copy, so a zero character inside it ends the text before
	// p_range.len is reached.
	copy_from(p_range.c_str, p_range.len);
}

String &String::operator=(const char *p_str) {
	copy_from(p_str);
	return *this;
}

String &String::operator=(const CharType *p_str) {
	copy_from(p_str);
	return *this;
}

String String::chr(CharType p_char) {
	String s;
	// Code 0 gives an empty String, not a String of one zero character, so joining chr(0) to a
	// text adds nothing.
	if (p_char != 0)
		s.copy_from(p_char);
	return s;
}

/* ----------------------------------------------------------------- access */

const CharType *String::c_str() const {
	// One shared terminator stands in for the missing buffer of every empty String, so c_str() is
	// never null and walks that stop at 0 need no special case. _data() gives no such promise,
	// which is why code using it tests the length first.
	static const CharType zero = 0;
	return size() ? _data() : &zero;
}

CharType String::ord_at(int p_idx) const {
	// The bound is length(), not size(): the terminator's own position counts as out of range and
	// is reported, with 0 returned.
	ERR_FAIL_INDEX_V(p_idx, length(), 0);
	return _data()[p_idx];
}

/* ------------------------------------------------------------- comparison */

bool String::operator==(const String &p_str) const {
	int len = length();
	if (len != p_str.length())
		return false;
	// Copies of a String share one buffer, so equal pointers prove equality without reading the
	// text. The empty case is settled in the same test, before _data() is handed to the compare.
	if (len == 0 || _data() == p_str._data())
		return true;
	return _same_chars(_data(), p_str._data(), len);
}

bool String::operator==(const char *p_str) const {
	int len = length();
	// Null equals an empty String, in keeping with the constructors, which turn null into one.
	if (!p_str)
		return len == 0;
	// The length test is more than a shortcut: it guarantees that p_str holds len characters,
	// which lets the blocks below read it without looking for its terminator.
	if (strlen(p_str) != (size_t)len)
		return false;
	// Branch-free blocks, so that the widening compare runs in vector registers.
	const CharType *src = _data();
	// Differences are gathered with OR over a whole block and tested once at its end. A
	// 100-character text is checked as 0..63 and 64..99, so a mismatch at 3 is acted on after the
	// first block.
	for (int i = 0; i < len; i += 64) {
		int end = MIN(len, i + 64);
		uint32_t diff = 0;
		for (int j = i; j < end; j++)
			diff |= (uint32_t)(src[j] ^ _widen(p_str[j]));
		if (diff)
			return false;
	}
	return true;
}

bool String::operator==(const CharType *p_str) const {
	int len = length();
	if (!p_str)
		return len == 0;
	const CharType *src = _data();
	for (int i = 0; i < len; i++) {
		// The test for 0 on the other text must stay even though the codes are compared next:
		// should this String hold a zero character at i, both codes would be equal and the walk
		// would run past the other text's end.
		if (p_str[i] == 0 || src[i] != p_str[i])
			return false;
	}
	// All len characters matched; the texts are equal only if the other one ends here too. "ab"
	// against "abc" gets this far and fails on 'c'.
	return p_str[len] == 0;
}

bool String::operator==(const StrRange &p_range) const {
	int len = length();
	if (len != p_range.len)
		return false;
	if (len == 0)
		return true;
	// A null range of length 0 already counted as equal to an empty String above; null with any
	// other length matches nothing.
	if (!p_range.c_str)
		return false;
	return _same_chars(_data(), p_range.c_str, len);
}

bool operator==(const char *p_chr, const String &p_str) {
	return p_str == p_chr;
}

/* The walk of both orderings: the other text ending first (or together) is
 * not less; this one ending first, or a smaller code, is. Equal codes other
 * than the terminator are the only ones walked past. */
template <class C>
static _FORCE_INLINE_ bool _less_than(const CharType *p_this, const C *p_that) {
	// Widening a signed byte to CharType carries its sign, so byte texts are ordered by the same
	// codes their String form would hold.
	while (*p_this == (CharType)*p_that && *p_this != 0) {
		p_this++;
		p_that++;
	}
	CharType that = (CharType)*p_that;
	if (that == 0)
		return false;
	// The explicit c == 0 matters because codes are signed. If this text ends where the other
	// holds -23, then 0 < -23 is false, yet the shorter text must still come first. So "ab" is
	// less than "abc", while "abc" is not less than "ab".
	CharType c = *p_this;
	return c == 0 || c < that;
}

bool String::operator<(const String &p_str) const {
	// Empty Strings may have no buffer, so both empty cases are answered before any pointer is
	// taken. A non-empty String whose first character is 0 reads as ended at once, so an empty one
	// is not less than it.
	if (empty())
		return !p_str.empty() && p_str._data()[0] != 0;
	if (p_str.empty())
		return false;
	// Both buffers hold min(length) + 1 characters, terminators included: skip
	// blocks that neither differ nor hold a 0, then walk as the byte forms do.
	const CharType *a = _data();
	const CharType *b = p_str._data();
	// The extra 1 brings the shorter text's terminator into the range. For lengths 20 and 30, n is
	// 21: blocks at 0 and 8 are skipped if equal, and the walk starts at 16 and meets the
	// terminator at 20 at the latest.
	int n = MIN(length(), p_str.length()) + 1;
	int i = 0;
	for (; i + 8 <= n; i += 8) {
		uint32_t diff = 0;
		uint32_t zero = 0;
		for (int j = i; j < i + 8; j++) {
			diff |= (uint32_t)(a[j] ^ b[j]);
			zero |= a[j] == 0;
		}
		// i stays at the start of the block that differs or holds a zero, and the walk after the
		// loop finds the exact place. Stopping on zeros matters because the order is decided at
		// the first one, whatever follows it.
		if (diff | zero)
			break;
	}
	return _less_than(a + i, b + i);
}

bool String::operator<(const CharType *p_str) const {
	if (!p_str)
		return false;
	if (empty())
		return p_str[0] != 0;
	return _less_than(_data(), p_str);
}

bool String::operator<(const char *p_str) const {
	if (!p_str)
		return false;
	if (empty())
		return p_str[0] != 0;
	return _less_than(_data(), reinterpret_cast<const signed char *>(p_str));
}

template <bool NOCASE>
static signed char _compare_to(const String &p_this, const String &p_that) {
	// Three-way order returning -1, 0 or 1, by character code and not by language. An empty text
	// sorts before any non-empty one, and two empty ones are equal.
	if (p_this.empty() && p_that.empty())
		return 0;
	if (p_this.empty())
		return -1;
	if (p_that.empty())
		return 1;
	const CharType *a = p_this.c_str();
	const CharType *b = p_that.c_str();
	while (*b) {
		if (!*a)
			return -1;
		// Folding to upper case rather than lower decides where the characters between 'Z' and 'a'
		// sort: '_' (0x5F) comes after every ASCII letter here, while a lower-case fold would put
		// it before them. "abc" against "ABD" gives -1 at 'C' < 'D'.
		CharType ca = NOCASE ? String::char_uppercase(*a) : *a;
		CharType cb = NOCASE ? String::char_uppercase(*b) : *b;
		if (ca < cb)
			return -1;
		if (ca > cb)
			return 1;
		a++;
		b++;
	}
	// The other text has ended without a difference: this one is greater if it has anything left,
	// equal if it ends here too.
	return *a ? 1 : 0;
}

signed char String::casecmp_to(const String &p_str) const {
	return _compare_to<false>(*this, p_str);
}

signed char String::nocasecmp_to(const String &p_str) const {
	return _compare_to<true>(*this, p_str);
}

/* ---------------------------------------------------------------- hashing */

uint32_t String::hash() const {
	return hash_djb2_codes<uint32_t>(_data(), length());
}

uint64_t String::hash64() const {
	// Codes widen with their sign before they enter the 64-bit sum.
	const CharType *src = _data();
	int len = length();
	// Each step is h * 33 + code, modulo 2^64. "a" (97) gives 5381 * 33 + 97 = 177670. A negative
	// code is sign-extended first, so it subtracts from the sum instead of adding about 2^32.
	uint64_t h = 5381;
	for (int i = 0; i < len; i++)
		h = h * 33 + (uint64_t)(int64_t)src[i];
	return h;
}

uint32_t String::hash(const char *p_cstr) {
	// Null hashes as 5381, the djb2 start value, which is what a hash over no characters leaves.
	if (!p_cstr)
		return 5381;
	// The bytes are read as signed char, the same widening that building a String applies, so that
	// a lookup by byte text can meet a hash taken from a String. Reading them as unsigned would
	// split the two for bytes above 0x7F.
	return hash_djb2_codes<uint32_t>(reinterpret_cast<const signed char *>(p_cstr), (int)strlen(p_cstr));
}

uint32_t String::hash(const char *p_cstr, int p_len) {
	// A length of zero or less is treated as no text at all; unlike the copying functions, a
	// negative length here does not mean "up to the terminator".
	if (!p_cstr || p_len <= 0)
		return 5381;
	return hash_djb2_codes<uint32_t>(reinterpret_cast<const signed char *>(p_cstr), p_len);
}

uint32_t String::hash(const CharType *p_cstr) {
	if (!p_cstr)
		return 5381;
	return hash_djb2_codes<uint32_t>(p_cstr, (int)_wlen(p_cstr));
}

uint32_t String::hash(const CharType *p_cstr, int p_len) {
	if (!p_cstr || p_len <= 0)
		return 5381;
	return hash_djb2_codes<uint32_t>(p_cstr, p_len);
}

/* ---------------------------------------------------------- concatenation */

String String::operator+(const String &p_str) const {
	int lhs = length();
	int rhs = p_str.length();
	// When either side is empty the other String is returned as it is, sharing its buffer. Past
	// these two tests both sides have a buffer, as the copies below need.
	if (rhs == 0)
		return *this;
	if (lhs == 0)
		return p_str;
	String res;
	// If the joined buffer cannot be made, the left operand alone is returned, not an empty
	// String.
	if (res.resize(lhs + rhs + 1) != OK)
		return *this;
	CharType *dst = res.ptr();
	memcpy(dst, _data(), (size_t)lhs * sizeof(CharType));
	memcpy(dst + lhs, p_str._data(), (size_t)rhs * sizeof(CharType));
	dst[lhs + rhs] = 0;
	return res;
}

String &String::operator+=(const String &p_str) {
	if (p_str.empty())
		return *this;
	if (empty()) {
		*this = p_str; // shares the buffer, copies nothing
		return *this;
	}
	// Both lengths must be read before _grow_by. When a String is appended to itself,
	// p_str.length() would afterwards already be the new length. For "ab" += itself, lhs and rhs
	// are 2, the buffer grows to 5 entries, and entries 0..1 are copied to 2..3.
	int lhs = length();
	int rhs = p_str.length();
	// Growing may move this buffer; a copy of this String keeps the old one,
	// and appending this String to itself reads its first half after the move.
	bool self = &p_str == this;
	CharType *dst = _grow_by(rhs);
	if (!dst)
		return *this;
	memcpy(dst + lhs, self ? dst : p_str._data(), (size_t)rhs * sizeof(CharType));
	dst[lhs + rhs] = 0;
	return *this;
}

String &String::operator+=(const char *p_str) {
	if (!p_str || !p_str[0])
		return *this;
	size_t add = strlen(p_str);
	int lhs = length();
	// The limit makes the conversion to int below lossless; a text that long is dropped and the
	// String stays as it was.
	if (add >= (size_t)INT_MAX)
		return *this;
	CharType *dst = _grow_by((int)add);
	if (!dst)
		return *this;
	// From here dst points at the old terminator, the place of the first new character, so
	// dst[add] is the new end.
	dst += lhs;
	for (size_t i = 0; i < add; i++)
		dst[i] = _widen(p_str[i]);
	dst[add] = 0;
	return *this;
}

String &String::operator+=(const CharType *p_str) {
	// Through a String: the text may live in this String's own buffer.
	*this += String(p_str);
	return *this;
}

String &String::_append_slow(CharType p_char) {
	// The old length is the index of the old terminator and must be read before growing changes
	// it. Appending to "ab" writes the character at 2 and the new terminator at 3.
	int lhs = length();
	CharType *dst = _grow_by(1);
	if (!dst)
		return *this;
	dst[lhs] = p_char;
	dst[lhs + 1] = 0;
	return *this;
}

String operator+(const char *p_chr, const String &p_str) {
	String tmp(p_chr);
	tmp += p_str;
	return tmp;
}

String operator+(CharType p_chr, const String &p_str) {
	// A code of 0 yields p_str alone, because chr(0) is empty.
	String tmp = String::chr(p_chr);
	tmp += p_str;
	return tmp;
}

String String::insert(int p_at_pos, String p_string) const {
	// A negative position leaves the text unchanged, while one past the end is pulled back to the
	// end and so appends. "abcd" with "X" inserted at 2 becomes "ab" + "X" + "cd".
	if (p_at_pos < 0)
		return *this;
	int len = length();
	if (p_at_pos > len)
		p_at_pos = len;
	String pre;
	if (p_at_pos > 0)
		pre = substr(0, p_at_pos);
	String post;
	if (len > p_at_pos)
		post = substr(p_at_pos, len - p_at_pos);
	return pre + p_string + post;
}

static _FORCE_INLINE_ int _clamp_int(int64_t p_v) {
	// Saturates instead of wrapping, so that an offset worked out in 64 bits keeps its side of
	// zero and stays beyond any text when it is passed on as an int.
	return (int)CLAMP(p_v, (int64_t)INT_MIN, (int64_t)INT_MAX);
}

void String::erase(int p_pos, int p_chars) {
	ERR_FAIL_COND(p_pos < 0);
	ERR_FAIL_COND(p_chars < 0);
	// p_pos + p_chars can exceed an int, as when a caller passes INT_MAX to erase to the end. On
	// "abcdef", erase(1, 2) keeps left(1) = "a" and substr(3, 3) = "def", giving "adef"; with a
	// huge count the remaining length goes negative and substr returns nothing.
	int64_t from = (int64_t)p_pos + p_chars;
	*this = left(p_pos) + substr(_clamp_int(from), _clamp_int((int64_t)length() - from));
}

/* ---------------------------------------------------------------- slicing */

String String::substr(int p_from, int p_chars) const {
	int len = length();
	// A start outside the text or a count below 1 gives an empty String without a report. Nothing
	// here means "to the end" for a negative count.
	if (len == 0 || p_from < 0 || p_from >= len || p_chars <= 0)
		return String();
	// Comparing with len - p_from avoids the sum p_from + p_chars, which could overflow for a
	// large count. "hello".substr(3, 10) is cut to 2 characters, "lo".
	if (p_chars > len - p_from)
		p_chars = len - p_from;
	// Asking for the whole text returns this String, which shares the buffer instead of copying
	// it.
	if (p_from == 0 && p_chars == len)
		return *this;
	return _make_exact(_data() + p_from, p_chars);
}

String String::left(int p_pos) const {
	// Zero or a negative position keeps nothing, and a position at or past the end keeps the whole
	// text, shared rather than copied.
	if (p_pos <= 0)
		return String();
	if (p_pos >= length())
		return *this;
	return substr(0, p_pos);
}

String String::right(int p_pos) const {
	if (p_pos >= size())
		return *this;
	if (p_pos < 0)
		return String();
	// p_pos is the index to start from, not the number of characters to keep: "hello".right(2) is
	// "llo".
	return substr(p_pos, length() - p_pos);
}

/* ------------------------------------------------------------ case tables */

struct CaseMapping {
	// The search key: the lower-case code in caps_table, the upper-case code in the reversed one.
	// Rows must ascend by this field, since _case_search halves the table on it and would silently
	// miss rows out of order.
	CharType from;
	CharType to;
};

/* One-to-one case pairs of the Latin, Greek, Cyrillic, Armenian and Georgian
 * blocks, the circled and the fullwidth letters: (lower, upper) ordered by the
 * lower code, then the same pairs reversed and ordered by the upper code. The
 * reversed table leaves out (0x131, 0x49), whose reverse would shadow 'I'. */
// clang-format off
static const CaseMapping caps_table[666] = {
	{ 0x0061, 0x0041 }, { 0x0062, 0x0042 }, { 0x0063, 0x0043 }, { 0x0064, 0x0044 }, { 0x0065, 0x0045 }, { 0x0066, 0x0046 },
	{ 0x0067, 0x0047 }, { 0x0068, 0x0048 }, { 0x0069, 0x0049 }, { 0x006A, 0x004A }, { 0x006B, 0x004B }, { 0x006C, 0x004C },
	{ 0x006D, 0x004D }, { 0x006E, 0x004E }, { 0x006F, 0x004F }, { 0x0070, 0x0050 }, { 0x0071, 0x0051 }, { 0x0072, 0x0052 },
	{ 0x0073, 0x0053 }, { 0x0074, 0x0054 }, { 0x0075, 0x0055 }, { 0x0076, 0x0056 }, { 0x0077, 0x0057 }, { 0x0078, 0x0058 },
	{ 0x0079, 0x0059 }, { 0x007A, 0x005A }, { 0x00E0, 0x00C0 }, { 0x00E1, 0x00C1 }, { 0x00E2, 0x00C2 }, { 0x00E3, 0x00C3 },
	{ 0x00E4, 0x00C4 }, { 0x00E5, 0x00C5 }, { 0x00E6, 0x00C6 }, { 0x00E7, 0x00C7 }, { 0x00E8, 0x00C8 }, { 0x00E9, 0x00C9 },
	{ 0x00EA, 0x00CA }, { 0x00EB, 0x00CB }, { 0x00EC, 0x00CC }, { 0x00ED, 0x00CD }, { 0x00EE, 0x00CE }, { 0x00EF, 0x00CF },
	{ 0x00F0, 0x00D0 }, { 0x00F1, 0x00D1 }, { 0x00F2, 0x00D2 }, { 0x00F3, 0x00D3 }, { 0x00F4, 0x00D4 }, { 0x00F5, 0x00D5 },
	{ 0x00F6, 0x00D6 }, { 0x00F8, 0x00D8 }, { 0x00F9, 0x00D9 }, { 0x00FA, 0x00DA }, { 0x00FB, 0x00DB }, { 0x00FC, 0x00DC },
	{ 0x00FD, 0x00DD }, { 0x00FE, 0x00DE }, { 0x00FF, 0x0178 }, { 0x0101, 0x0100 }, { 0x0103, 0x0102 }, { 0x0105, 0x0104 },
	{ 0x0107, 0x0106 }, { 0x0109, 0x0108 }, { 0x010B, 0x010A }, { 0x010D, 0x010C }, { 0x010F, 0x010E }, { 0x0111, 0x0110 },
	{ 0x0113, 0x0112 }, { 0x0115, 0x0114 }, { 0x0117, 0x0116 }, { 0x0119, 0x0118 }, { 0x011B, 0x011A }, { 0x011D, 0x011C },
	{ 0x011F, 0x011E }, { 0x0121, 0x0120 }, { 0x0123, 0x0122 }, { 0x0125, 0x0124 }, { 0x0127, 0x0126 }, { 0x0129, 0x0128 },
	{ 0x012B, 0x012A }, { 0x012D, 0x012C }, { 0x012F, 0x012E }, { 0x0131, 0x0049 }, { 0x0133, 0x0132 }, { 0x0135, 0x0134 },
	{ 0x0137, 0x0136 }, { 0x013A, 0x0139 }, { 0x013C, 0x013B }, { 0x013E, 0x013D }, { 0x0140, 0x013F }, { 0x0142, 0x0141 },
	{ 0x0144, 0x0143 }, { 0x0146, 0x0145 }, { 0x0148, 0x0147 }, { 0x014B, 0x014A }, { 0x014D, 0x014C }, { 0x014F, 0x014E },
	{ 0x0151, 0x0150 }, { 0x0153, 0x0152 }, { 0x0155, 0x0154 }, { 0x0157, 0x0156 }, { 0x0159, 0x0158 }, { 0x015B, 0x015A },
	{ 0x015D, 0x015C }, { 0x015F, 0x015E }, { 0x0161, 0x0160 }, { 0x0163, 0x0162 }, { 0x0165, 0x0164 }, { 0x0167, 0x0166 },
	{ 0x0169, 0x0168 }, { 0x016B, 0x016A }, { 0x016D, 0x016C }, { 0x016F, 0x016E }, { 0x0171, 0x0170 }, { 0x0173, 0x0172 },
	{ 0x0175, 0x0174 }, { 0x0177, 0x0176 }, { 0x017A, 0x0179 }, { 0x017C, 0x017B }, { 0x017E, 0x017D }, { 0x0183, 0x0182 },
	{ 0x0185, 0x0184 }, { 0x0188, 0x0187 }, { 0x018C, 0x018B }, { 0x0192, 0x0191 }, { 0x0199, 0x0198 }, { 0x01A1, 0x01A0 },
	{ 0x01A3, 0x01A2 }, { 0x01A5, 0x01A4 }, { 0x01A8, 0x01A7 }, { 0x01AD, 0x01AC }, { 0x01B0, 0x01AF }, { 0x01B4, 0x01B3 },
	{ 0x01B6, 0x01B5 }, { 0x01B9, 0x01B8 }, { 0x01BD, 0x01BC }, { 0x01C6, 0x01C4 }, { 0x01C9, 0x01C7 }, { 0x01CC, 0x01CA },
	{ 0x01CE, 0x01CD }, { 0x01D0, 0x01CF }, { 0x01D2, 0x01D1 }, { 0x01D4, 0x01D3 }, { 0x01D6, 0x01D5 }, { 0x01D8, 0x01D7 },
	{ 0x01DA, 0x01D9 }, { 0x01DC, 0x01DB }, { 0x01DF, 0x01DE }, { 0x01E1, 0x01E0 }, { 0x01E3, 0x01E2 }, { 0x01E5, 0x01E4 },
	{ 0x01E7, 0x01E6 }, { 0x01E9, 0x01E8 }, { 0x01EB, 0x01EA }, { 0x01ED, 0x01EC }, { 0x01EF, 0x01EE }, { 0x01F3, 0x01F1 },
	{ 0x01F5, 0x01F4 }, { 0x01FB, 0x01FA }, { 0x01FD, 0x01FC }, { 0x01FF, 0x01FE }, { 0x0201, 0x0200 }, { 0x0203, 0x0202 },
	{ 0x0205, 0x0204 }, { 0x0207, 0x0206 }, { 0x0209, 0x0208 }, { 0x020B, 0x020A }, { 0x020D, 0x020C }, { 0x020F, 0x020E },
	{ 0x0211, 0x0210 }, { 0x0213, 0x0212 }, { 0x0215, 0x0214 }, { 0x0217, 0x0216 }, { 0x0253, 0x0181 }, { 0x0254, 0x0186 },
	{ 0x0256, 0x0189 }, { 0x0257, 0x018A }, { 0x0258, 0x018E }, { 0x0259, 0x018F }, { 0x025B, 0x0190 }, { 0x0260, 0x0193 },
	{ 0x0263, 0x0194 }, { 0x0268, 0x0197 }, { 0x0269, 0x0196 }, { 0x026F, 0x019C }, { 0x0272, 0x019D }, { 0x0275, 0x019F },
	{ 0x0283, 0x01A9 }, { 0x028A, 0x01B1 }, { 0x028B, 0x01B2 }, { 0x0292, 0x01B7 }, { 0x03AC, 0x0386 }, { 0x03AD, 0x0388 },
	{ 0x03AE, 0x0389 }, { 0x03AF, 0x038A }, { 0x03B1, 0x0391 }, { 0x03B2, 0x0392 }, { 0x03B3, 0x0393 }, { 0x03B4, 0x0394 },
	{ 0x03B5, 0x0395 }, { 0x03B6, 0x0396 }, { 0x03B7, 0x0397 }, { 0x03B8, 0x0398 }, { 0x03B9, 0x0399 }, { 0x03BA, 0x039A },
	{ 0x03BB, 0x039B }, { 0x03BC, 0x039C }, { 0x03BD, 0x039D }, { 0x03BE, 0x039E }, { 0x03BF, 0x039F }, { 0x03C0, 0x03A0 },
	{ 0x03C1, 0x03A1 }, { 0x03C3, 0x03A3 }, { 0x03C4, 0x03A4 }, { 0x03C5, 0x03A5 }, { 0x03C6, 0x03A6 }, { 0x03C7, 0x03A7 },
	{ 0x03C8, 0x03A8 }, { 0x03C9, 0x03A9 }, { 0x03CA, 0x03AA }, { 0x03CB, 0x03AB }, { 0x03CC, 0x038C }, { 0x03CD, 0x038E },
	{ 0x03CE, 0x038F }, { 0x03E3, 0x03E2 }, { 0x03E5, 0x03E4 }, { 0x03E7, 0x03E6 }, { 0x03E9, 0x03E8 }, { 0x03EB, 0x03EA },
	{ 0x03ED, 0x03EC }, { 0x03EF, 0x03EE }, { 0x0430, 0x0410 }, { 0x0431, 0x0411 }, { 0x0432, 0x0412 }, { 0x0433, 0x0413 },
	{ 0x0434, 0x0414 }, { 0x0435, 0x0415 }, { 0x0436, 0x0416 }, { 0x0437, 0x0417 }, { 0x0438, 0x0418 }, { 0x0439, 0x0419 },
	{ 0x043A, 0x041A }, { 0x043B, 0x041B }, { 0x043C, 0x041C }, { 0x043D, 0x041D }, { 0x043E, 0x041E }, { 0x043F, 0x041F },
	{ 0x0440, 0x0420 }, { 0x0441, 0x0421 }, { 0x0442, 0x0422 }, { 0x0443, 0x0423 }, { 0x0444, 0x0424 }, { 0x0445, 0x0425 },
	{ 0x0446, 0x0426 }, { 0x0447, 0x0427 }, { 0x0448, 0x0428 }, { 0x0449, 0x0429 }, { 0x044A, 0x042A }, { 0x044B, 0x042B },
	{ 0x044C, 0x042C }, { 0x044D, 0x042D }, { 0x044E, 0x042E }, { 0x044F, 0x042F }, { 0x0451, 0x0401 }, { 0x0452, 0x0402 },
	{ 0x0453, 0x0403 }, { 0x0454, 0x0404 }, { 0x0455, 0x0405 }, { 0x0456, 0x0406 }, { 0x0457, 0x0407 }, { 0x0458, 0x0408 },
	{ 0x0459, 0x0409 }, { 0x045A, 0x040A }, { 0x045B, 0x040B }, { 0x045C, 0x040C }, { 0x045E, 0x040E }, { 0x045F, 0x040F },
	{ 0x0461, 0x0460 }, { 0x0463, 0x0462 }, { 0x0465, 0x0464 }, { 0x0467, 0x0466 }, { 0x0469, 0x0468 }, { 0x046B, 0x046A },
	{ 0x046D, 0x046C }, { 0x046F, 0x046E }, { 0x0471, 0x0470 }, { 0x0473, 0x0472 }, { 0x0475, 0x0474 }, { 0x0477, 0x0476 },
	{ 0x0479, 0x0478 }, { 0x047B, 0x047A }, { 0x047D, 0x047C }, { 0x047F, 0x047E }, { 0x0481, 0x0480 }, { 0x0491, 0x0490 },
	{ 0x0493, 0x0492 }, { 0x0495, 0x0494 }, { 0x0497, 0x0496 }, { 0x0499, 0x0498 }, { 0x049B, 0x049A }, { 0x049D, 0x049C },
	{ 0x049F, 0x049E }, { 0x04A1, 0x04A0 }, { 0x04A3, 0x04A2 }, { 0x04A5, 0x04A4 }, { 0x04A7, 0x04A6 }, { 0x04A9, 0x04A8 },
	{ 0x04AB, 0x04AA }, { 0x04AD, 0x04AC }, { 0x04AF, 0x04AE }, { 0x04B1, 0x04B0 }, { 0x04B3, 0x04B2 }, { 0x04B5, 0x04B4 },
	{ 0x04B7, 0x04B6 }, { 0x04B9, 0x04B8 }, { 0x04BB, 0x04BA }, { 0x04BD, 0x04BC }, { 0x04BF, 0x04BE }, { 0x04C2, 0x04C1 },
	{ 0x04C4, 0x04C3 }, { 0x04C8, 0x04C7 }, { 0x04CC, 0x04CB }, { 0x04D1, 0x04D0 }, { 0x04D3, 0x04D2 }, { 0x04D5, 0x04D4 },
	{ 0x04D7, 0x04D6 }, { 0x04D9, 0x04D8 }, { 0x04DB, 0x04DA }, { 0x04DD, 0x04DC }, { 0x04DF, 0x04DE }, { 0x04E1, 0x04E0 },
	{ 0x04E3, 0x04E2 }, { 0x04E5, 0x04E4 }, { 0x04E7, 0x04E6 }, { 0x04E9, 0x04E8 }, { 0x04EB, 0x04EA }, { 0x04EF, 0x04EE },
	{ 0x04F1, 0x04F0 }, { 0x04F3, 0x04F2 }, { 0x04F5, 0x04F4 }, { 0x04F9, 0x04F8 }, { 0x0561, 0x0531 }, { 0x0562, 0x0532 },
	{ 0x0563, 0x0533 }, { 0x0564, 0x0534 }, { 0x0565, 0x0535 }, { 0x0566, 0x0536 }, { 0x0567, 0x0537 }, { 0x0568, 0x0538 },
	{ 0x0569, 0x0539 }, { 0x056A, 0x053A }, { 0x056B, 0x053B }, { 0x056C, 0x053C }, { 0x056D, 0x053D }, { 0x056E, 0x053E },
	{ 0x056F, 0x053F }, { 0x0570, 0x0540 }, { 0x0571, 0x0541 }, { 0x0572, 0x0542 }, { 0x0573, 0x0543 }, { 0x0574, 0x0544 },
	{ 0x0575, 0x0545 }, { 0x0576, 0x0546 }, { 0x0577, 0x0547 }, { 0x0578, 0x0548 }, { 0x0579, 0x0549 }, { 0x057A, 0x054A },
	{ 0x057B, 0x054B }, { 0x057C, 0x054C }, { 0x057D, 0x054D }, { 0x057E, 0x054E }, { 0x057F, 0x054F }, { 0x0580, 0x0550 },
	{ 0x0581, 0x0551 }, { 0x0582, 0x0552 }, { 0x0583, 0x0553 }, { 0x0584, 0x0554 }, { 0x0585, 0x0555 }, { 0x0586, 0x0556 },
	{ 0x10D0, 0x10A0 }, { 0x10D1, 0x10A1 }, { 0x10D2, 0x10A2 }, { 0x10D3, 0x10A3 }, { 0x10D4, 0x10A4 }, { 0x10D5, 0x10A5 },
	{ 0x10D6, 0x10A6 }, { 0x10D7, 0x10A7 }, { 0x10D8, 0x10A8 }, { 0x10D9, 0x10A9 }, { 0x10DA, 0x10AA }, { 0x10DB, 0x10AB },
	{ 0x10DC, 0x10AC }, { 0x10DD, 0x10AD }, { 0x10DE, 0x10AE }, { 0x10DF, 0x10AF }, { 0x10E0, 0x10B0 }, { 0x10E1, 0x10B1 },
	{ 0x10E2, 0x10B2 }, { 0x10E3, 0x10B3 }, { 0x10E4, 0x10B4 }, { 0x10E5, 0x10B5 }, { 0x10E6, 0x10B6 }, { 0x10E7, 0x10B7 },
	{ 0x10E8, 0x10B8 }, { 0x10E9, 0x10B9 }, { 0x10EA, 0x10BA }, { 0x10EB, 0x10BB }, { 0x10EC, 0x10BC }, { 0x10ED, 0x10BD },
	{ 0x10EE, 0x10BE }, { 0x10EF, 0x10BF }, { 0x10F0, 0x10C0 }, { 0x10F1, 0x10C1 }, { 0x10F2, 0x10C2 }, { 0x10F3, 0x10C3 },
	{ 0x10F4, 0x10C4 }, { 0x10F5, 0x10C5 }, { 0x1E01, 0x1E00 }, { 0x1E03, 0x1E02 }, { 0x1E05, 0x1E04 }, { 0x1E07, 0x1E06 },
	{ 0x1E09, 0x1E08 }, { 0x1E0B, 0x1E0A }, { 0x1E0D, 0x1E0C }, { 0x1E0F, 0x1E0E }, { 0x1E11, 0x1E10 }, { 0x1E13, 0x1E12 },
	{ 0x1E15, 0x1E14 }, { 0x1E17, 0x1E16 }, { 0x1E19, 0x1E18 }, { 0x1E1B, 0x1E1A }, { 0x1E1D, 0x1E1C }, { 0x1E1F, 0x1E1E },
	{ 0x1E21, 0x1E20 }, { 0x1E23, 0x1E22 }, { 0x1E25, 0x1E24 }, { 0x1E27, 0x1E26 }, { 0x1E29, 0x1E28 }, { 0x1E2B, 0x1E2A },
	{ 0x1E2D, 0x1E2C }, { 0x1E2F, 0x1E2E }, { 0x1E31, 0x1E30 }, { 0x1E33, 0x1E32 }, { 0x1E35, 0x1E34 }, { 0x1E37, 0x1E36 },
	{ 0x1E39, 0x1E38 }, { 0x1E3B, 0x1E3A }, { 0x1E3D, 0x1E3C }, { 0x1E3F, 0x1E3E }, { 0x1E41, 0x1E40 }, { 0x1E43, 0x1E42 },
	{ 0x1E45, 0x1E44 }, { 0x1E47, 0x1E46 }, { 0x1E49, 0x1E48 }, { 0x1E4B, 0x1E4A }, { 0x1E4D, 0x1E4C }, { 0x1E4F, 0x1E4E },
	{ 0x1E51, 0x1E50 }, { 0x1E53, 0x1E52 }, { 0x1E55, 0x1E54 }, { 0x1E57, 0x1E56 }, { 0x1E59, 0x1E58 }, { 0x1E5B, 0x1E5A },
	{ 0x1E5D, 0x1E5C }, { 0x1E5F, 0x1E5E }, { 0x1E61, 0x1E60 }, { 0x1E63, 0x1E62 }, { 0x1E65, 0x1E64 }, { 0x1E67, 0x1E66 },
	{ 0x1E69, 0x1E68 }, { 0x1E6B, 0x1E6A }, { 0x1E6D, 0x1E6C }, { 0x1E6F, 0x1E6E }, { 0x1E71, 0x1E70 }, { 0x1E73, 0x1E72 },
	{ 0x1E75, 0x1E74 }, { 0x1E77, 0x1E76 }, { 0x1E79, 0x1E78 }, { 0x1E7B, 0x1E7A }, { 0x1E7D, 0x1E7C }, { 0x1E7F, 0x1E7E },
	{ 0x1E81, 0x1E80 }, { 0x1E83, 0x1E82 }, { 0x1E85, 0x1E84 }, { 0x1E87, 0x1E86 }, { 0x1E89, 0x1E88 }, { 0x1E8B, 0x1E8A },
	{ 0x1E8D, 0x1E8C }, { 0x1E8F, 0x1E8E }, { 0x1E91, 0x1E90 }, { 0x1E93, 0x1E92 }, { 0x1E95, 0x1E94 }, { 0x1EA1, 0x1EA0 },
	{ 0x1EA3, 0x1EA2 }, { 0x1EA5, 0x1EA4 }, { 0x1EA7, 0x1EA6 }, { 0x1EA9, 0x1EA8 }, { 0x1EAB, 0x1EAA }, { 0x1EAD, 0x1EAC },
	{ 0x1EAF, 0x1EAE }, { 0x1EB1, 0x1EB0 }, { 0x1EB3, 0x1EB2 }, { 0x1EB5, 0x1EB4 }, { 0x1EB7, 0x1EB6 }, { 0x1EB9, 0x1EB8 },
	{ 0x1EBB, 0x1EBA }, { 0x1EBD, 0x1EBC }, { 0x1EBF, 0x1EBE }, { 0x1EC1, 0x1EC0 }, { 0x1EC3, 0x1EC2 }, { 0x1EC5, 0x1EC4 },
	{ 0x1EC7, 0x1EC6 }, { 0x1EC9, 0x1EC8 }, { 0x1ECB, 0x1ECA }, { 0x1ECD, 0x1ECC }, { 0x1ECF, 0x1ECE }, { 0x1ED1, 0x1ED0 },
	{ 0x1ED3, 0x1ED2 }, { 0x1ED5, 0x1ED4 }, { 0x1ED7, 0x1ED6 }, { 0x1ED9, 0x1ED8 }, { 0x1EDB, 0x1EDA }, { 0x1EDD, 0x1EDC },
	{ 0x1EDF, 0x1EDE }, { 0x1EE1, 0x1EE0 }, { 0x1EE3, 0x1EE2 }, { 0x1EE5, 0x1EE4 }, { 0x1EE7, 0x1EE6 }, { 0x1EE9, 0x1EE8 },
	{ 0x1EEB, 0x1EEA }, { 0x1EED, 0x1EEC }, { 0x1EEF, 0x1EEE }, { 0x1EF1, 0x1EF0 }, { 0x1EF3, 0x1EF2 }, { 0x1EF5, 0x1EF4 },
	{ 0x1EF7, 0x1EF6 }, { 0x1EF9, 0x1EF8 }, { 0x1F00, 0x1F08 }, { 0x1F01, 0x1F09 }, { 0x1F02, 0x1F0A }, { 0x1F03, 0x1F0B },
	{ 0x1F04, 0x1F0C }, { 0x1F05, 0x1F0D }, { 0x1F06, 0x1F0E }, { 0x1F07, 0x1F0F }, { 0x1F10, 0x1F18 }, { 0x1F11, 0x1F19 },
	{ 0x1F12, 0x1F1A }, { 0x1F13, 0x1F1B }, { 0x1F14, 0x1F1C }, { 0x1F15, 0x1F1D }, { 0x1F20, 0x1F28 }, { 0x1F21, 0x1F29 },
	{ 0x1F22, 0x1F2A }, { 0x1F23, 0x1F2B }, { 0x1F24, 0x1F2C }, { 0x1F25, 0x1F2D }, { 0x1F26, 0x1F2E }, { 0x1F27, 0x1F2F },
	{ 0x1F30, 0x1F38 }, { 0x1F31, 0x1F39 }, { 0x1F32, 0x1F3A }, { 0x1F33, 0x1F3B }, { 0x1F34, 0x1F3C }, { 0x1F35, 0x1F3D },
	{ 0x1F36, 0x1F3E }, { 0x1F37, 0x1F3F }, { 0x1F40, 0x1F48 }, { 0x1F41, 0x1F49 }, { 0x1F42, 0x1F4A }, { 0x1F43, 0x1F4B },
	{ 0x1F44, 0x1F4C }, { 0x1F45, 0x1F4D }, { 0x1F51, 0x1F59 }, { 0x1F53, 0x1F5B }, { 0x1F55, 0x1F5D }, { 0x1F57, 0x1F5F },
	{ 0x1F60, 0x1F68 }, { 0x1F61, 0x1F69 }, { 0x1F62, 0x1F6A }, { 0x1F63, 0x1F6B }, { 0x1F64, 0x1F6C }, { 0x1F65, 0x1F6D },
	{ 0x1F66, 0x1F6E }, { 0x1F67, 0x1F6F }, { 0x1F80, 0x1F88 }, { 0x1F81, 0x1F89 }, { 0x1F82, 0x1F8A }, { 0x1F83, 0x1F8B },
	{ 0x1F84, 0x1F8C }, { 0x1F85, 0x1F8D }, { 0x1F86, 0x1F8E }, { 0x1F87, 0x1F8F }, { 0x1F90, 0x1F98 }, { 0x1F91, 0x1F99 },
	{ 0x1F92, 0x1F9A }, { 0x1F93, 0x1F9B }, { 0x1F94, 0x1F9C }, { 0x1F95, 0x1F9D }, { 0x1F96, 0x1F9E }, { 0x1F97, 0x1F9F },
	{ 0x1FA0, 0x1FA8 }, { 0x1FA1, 0x1FA9 }, { 0x1FA2, 0x1FAA }, { 0x1FA3, 0x1FAB }, { 0x1FA4, 0x1FAC }, { 0x1FA5, 0x1FAD },
	{ 0x1FA6, 0x1FAE }, { 0x1FA7, 0x1FAF }, { 0x1FB3, 0x1FBC }, { 0x1FC3, 0x1FCC }, { 0x1FD0, 0x1FD8 }, { 0x1FD1, 0x1FD9 },
	{ 0x1FE0, 0x1FE8 }, { 0x1FE1, 0x1FE9 }, { 0x24D0, 0x24B6 }, { 0x24D1, 0x24B7 }, { 0x24D2, 0x24B8 }, { 0x24D3, 0x24B9 },
	{ 0x24D4, 0x24BA }, { 0x24D5, 0x24BB }, { 0x24D6, 0x24BC }, { 0x24D7, 0x24BD }, { 0x24D8, 0x24BE }, { 0x24D9, 0x24BF },
	{ 0x24DA, 0x24C0 }, { 0x24DB, 0x24C1 }, { 0x24DC, 0x24C2 }, { 0x24DD, 0x24C3 }, { 0x24DE, 0x24C4 }, { 0x24DF, 0x24C5 },
	{ 0x24E0, 0x24C6 }, { 0x24E1, 0x24C7 }, { 0x24E2, 0x24C8 }, { 0x24E3, 0x24C9 }, { 0x24E4, 0x24CA }, { 0x24E5, 0x24CB },
	{ 0x24E6, 0x24CC }, { 0x24E7, 0x24CD }, { 0x24E8, 0x24CE }, { 0x24E9, 0x24CF }, { 0xFF41, 0xFF21 }, { 0xFF42, 0xFF22 },
	{ 0xFF43, 0xFF23 }, { 0xFF44, 0xFF24 }, { 0xFF45, 0xFF25 }, { 0xFF46, 0xFF26 }, { 0xFF47, 0xFF27 }, { 0xFF48, 0xFF28 },
	{ 0xFF49, 0xFF29 }, { 0xFF4A, 0xFF2A }, { 0xFF4B, 0xFF2B }, { 0xFF4C, 0xFF2C }, { 0xFF4D, 0xFF2D }, { 0xFF4E, 0xFF2E },
	{ 0xFF4F, 0xFF2F }, { 0xFF50, 0xFF30 }, { 0xFF51, 0xFF31 }, { 0xFF52, 0xFF32 }, { 0xFF53, 0xFF33 }, { 0xFF54, 0xFF34 },
	{ 0xFF55, 0xFF35 }, { 0xFF56, 0xFF36 }, { 0xFF57, 0xFF37 }, { 0xFF58, 0xFF38 }, { 0xFF59, 0xFF39 }, { 0xFF5A, 0xFF3A },
};

// The row count is written out, so a new pair must raise it here and in caps_table. A count larger
// than the rows given would fill the rest with { 0, 0 }, and those zero keys at the end would
// break the ascending order the search relies on.
static const CaseMapping reverse_caps_table[665] = {
	{ 0x0041, 0x0061 }, { 0x0042, 0x0062 }, { 0x0043, 0x0063 }, { 0x0044, 0x0064 }, { 0x0045, 0x0065 }, { 0x0046, 0x0066 },
	{ 0x0047, 0x0067 }, { 0x0048, 0x0068 }, { 0x0049, 0x0069 }, { 0x004A, 0x006A }, { 0x004B, 0x006B }, { 0x004C, 0x006C },
	{ 0x004D, 0x006D }, { 0x004E, 0x006E }, { 0x004F, 0x006F }, { 0x0050, 0x0070 }, { 0x0051, 0x0071 }, { 0x0052, 0x0072 },
	{ 0x0053, 0x0073 }, { 0x0054, 0x0074 }, { 0x0055, 0x0075 }, { 0x0056, 0x0076 }, { 0x0057, 0x0077 }, { 0x0058, 0x0078 },
	{ 0x0059, 0x0079 }, { 0x005A, 0x007A }, { 0x00C0, 0x00E0 }, { 0x00C1, 0x00E1 }, { 0x00C2, 0x00E2 }, { 0x00C3, 0x00E3 },
	{ 0x00C4, 0x00E4 }, { 0x00C5, 0x00E5 }, { 0x00C6, 0x00E6 }, { 0x00C7, 0x00E7 }, { 0x00C8, 0x00E8 }, { 0x00C9, 0x00E9 },
	{ 0x00CA, 0x00EA }, { 0x00CB, 0x00EB }, { 0x00CC, 0x00EC }, { 0x00CD, 0x00ED }, { 0x00CE, 0x00EE }, { 0x00CF, 0x00EF },
	{ 0x00D0, 0x00F0 }, { 0x00D1, 0x00F1 }, { 0x00D2, 0x00F2 }, { 0x00D3, 0x00F3 }, { 0x00D4, 0x00F4 }, { 0x00D5, 0x00F5 },
	{ 0x00D6, 0x00F6 }, { 0x00D8, 0x00F8 }, { 0x00D9, 0x00F9 }, { 0x00DA, 0x00FA }, { 0x00DB, 0x00FB }, { 0x00DC, 0x00FC },
	{ 0x00DD, 0x00FD }, { 0x00DE, 0x00FE }, { 0x0100, 0x0101 }, { 0x0102, 0x0103 }, { 0x0104, 0x0105 }, { 0x0106, 0x0107 },
	{ 0x0108, 0x0109 }, { 0x010A, 0x010B }, { 0x010C, 0x010D }, { 0x010E, 0x010F }, { 0x0110, 0x0111 }, { 0x0112, 0x0113 },
	{ 0x0114, 0x0115 }, { 0x0116, 0x0117 }, { 0x0118, 0x0119 }, { 0x011A, 0x011B }, { 0x011C, 0x011D }, { 0x011E, 0x011F },
	{ 0x0120, 0x0121 }, { 0x0122, 0x0123 }, { 0x0124, 0x0125 }, { 0x0126, 0x0127 }, { 0x0128, 0x0129 }, { 0x012A, 0x012B },
	{ 0x012C, 0x012D }, { 0x012E, 0x012F }, { 0x0132, 0x0133 }, { 0x0134, 0x0135 }, { 0x0136, 0x0137 }, { 0x0139, 0x013A },
	{ 0x013B, 0x013C }, { 0x013D, 0x013E }, { 0x013F, 0x0140 }, { 0x0141, 0x0142 }, { 0x0143, 0x0144 }, { 0x0145, 0x0146 },
	{ 0x0147, 0x0148 }, { 0x014A, 0x014B }, { 0x014C, 0x014D }, { 0x014E, 0x014F }, { 0x0150, 0x0151 }, { 0x0152, 0x0153 },
	{ 0x0154, 0x0155 }, { 0x0156, 0x0157 }, { 0x0158, 0x0159 }, { 0x015A, 0x015B }, { 0x015C, 0x015D }, { 0x015E, 0x015F },
	{ 0x0160, 0x0161 }, { 0x0162, 0x0163 }, { 0x0164, 0x0165 }, { 0x0166, 0x0167 }, { 0x0168, 0x0169 }, { 0x016A, 0x016B },
	{ 0x016C, 0x016D }, { 0x016E, 0x016F }, { 0x0170, 0x0171 }, { 0x0172, 0x0173 }, { 0x0174, 0x0175 }, { 0x0176, 0x0177 },
	{ 0x0178, 0x00FF }, { 0x0179, 0x017A }, { 0x017B, 0x017C }, { 0x017D, 0x017E }, { 0x0181, 0x0253 }, { 0x0182, 0x0183 },
	{ 0x0184, 0x0185 }, { 0x0186, 0x0254 }, { 0x0187, 0x0188 }, { 0x0189, 0x0256 }, { 0x018A, 0x0257 }, { 0x018B, 0x018C },
	{ 0x018E, 0x0258 }, { 0x018F, 0x0259 }, { 0x0190, 0x025B }, { 0x0191, 0x0192 }, { 0x0193, 0x0260 }, { 0x0194, 0x0263 },
	{ 0x0196, 0x0269 }, { 0x0197, 0x0268 }, { 0x0198, 0x0199 }, { 0x019C, 0x026F }, { 0x019D, 0x0272 }, { 0x019F, 0x0275 },
	{ 0x01A0, 0x01A1 }, { 0x01A2, 0x01A3 }, { 0x01A4, 0x01A5 }, { 0x01A7, 0x01A8 }, { 0x01A9, 0x0283 }, { 0x01AC, 0x01AD },
	{ 0x01AF, 0x01B0 }, { 0x01B1, 0x028A }, { 0x01B2, 0x028B }, { 0x01B3, 0x01B4 }, { 0x01B5, 0x01B6 }, { 0x01B7, 0x0292 },
	{ 0x01B8, 0x01B9 }, { 0x01BC, 0x01BD }, { 0x01C4, 0x01C6 }, { 0x01C7, 0x01C9 }, { 0x01CA, 0x01CC }, { 0x01CD, 0x01CE },
	{ 0x01CF, 0x01D0 }, { 0x01D1, 0x01D2 }, { 0x01D3, 0x01D4 }, { 0x01D5, 0x01D6 }, { 0x01D7, 0x01D8 }, { 0x01D9, 0x01DA },
	{ 0x01DB, 0x01DC }, { 0x01DE, 0x01DF }, { 0x01E0, 0x01E1 }, { 0x01E2, 0x01E3 }, { 0x01E4, 0x01E5 }, { 0x01E6, 0x01E7 },
	{ 0x01E8, 0x01E9 }, { 0x01EA, 0x01EB }, { 0x01EC, 0x01ED }, { 0x01EE, 0x01EF }, { 0x01F1, 0x01F3 }, { 0x01F4, 0x01F5 },
	{ 0x01FA, 0x01FB }, { 0x01FC, 0x01FD }, { 0x01FE, 0x01FF }, { 0x0200, 0x0201 }, { 0x0202, 0x0203 }, { 0x0204, 0x0205 },
	{ 0x0206, 0x0207 }, { 0x0208, 0x0209 }, { 0x020A, 0x020B }, { 0x020C, 0x020D }, { 0x020E, 0x020F }, { 0x0210, 0x0211 },
	{ 0x0212, 0x0213 }, { 0x0214, 0x0215 }, { 0x0216, 0x0217 }, { 0x0386, 0x03AC }, { 0x0388, 0x03AD }, { 0x0389, 0x03AE },
	{ 0x038A, 0x03AF }, { 0x038C, 0x03CC }, { 0x038E, 0x03CD }, { 0x038F, 0x03CE }, { 0x0391, 0x03B1 }, { 0x0392, 0x03B2 },
	{ 0x0393, 0x03B3 }, { 0x0394, 0x03B4 }, { 0x0395, 0x03B5 }, { 0x0396, 0x03B6 }, { 0x0397, 0x03B7 }, { 0x0398, 0x03B8 },
	{ 0x0399, 0x03B9 }, { 0x039A, 0x03BA }, { 0x039B, 0x03BB }, { 0x039C, 0x03BC }, { 0x039D, 0x03BD }, { 0x039E, 0x03BE },
	{ 0x039F, 0x03BF }, { 0x03A0, 0x03C0 }, { 0x03A1, 0x03C1 }, { 0x03A3, 0x03C3 }, { 0x03A4, 0x03C4 }, { 0x03A5, 0x03C5 },
	{ 0x03A6, 0x03C6 }, { 0x03A7, 0x03C7 }, { 0x03A8, 0x03C8 }, { 0x03A9, 0x03C9 }, { 0x03AA, 0x03CA }, { 0x03AB, 0x03CB },
	{ 0x03E2, 0x03E3 }, { 0x03E4, 0x03E5 }, { 0x03E6, 0x03E7 }, { 0x03E8, 0x03E9 }, { 0x03EA, 0x03EB }, { 0x03EC, 0x03ED },
	{ 0x03EE, 0x03EF }, { 0x0401, 0x0451 }, { 0x0402, 0x0452 }, { 0x0403, 0x0453 }, { 0x0404, 0x0454 }, { 0x0405, 0x0455 },
	{ 0x0406, 0x0456 }, { 0x0407, 0x0457 }, { 0x0408, 0x0458 }, { 0x0409, 0x0459 }, { 0x040A, 0x045A }, { 0x040B, 0x045B },
	{ 0x040C, 0x045C }, { 0x040E, 0x045E }, { 0x040F, 0x045F }, { 0x0410, 0x0430 }, { 0x0411, 0x0431 }, { 0x0412, 0x0432 },
	{ 0x0413, 0x0433 }, { 0x0414, 0x0434 }, { 0x0415, 0x0435 }, { 0x0416, 0x0436 }, { 0x0417, 0x0437 }, { 0x0418, 0x0438 },
	{ 0x0419, 0x0439 }, { 0x041A, 0x043A }, { 0x041B, 0x043B }, { 0x041C, 0x043C }, { 0x041D, 0x043D }, { 0x041E, 0x043E },
	{ 0x041F, 0x043F }, { 0x0420, 0x0440 }, { 0x0421, 0x0441 }, { 0x0422, 0x0442 }, { 0x0423, 0x0443 }, { 0x0424, 0x0444 },
	{ 0x0425, 0x0445 }, { 0x0426, 0x0446 }, { 0x0427, 0x0447 }, { 0x0428, 0x0448 }, { 0x0429, 0x0449 }, { 0x042A, 0x044A },
	{ 0x042B, 0x044B }, { 0x042C, 0x044C }, { 0x042D, 0x044D }, { 0x042E, 0x044E }, { 0x042F, 0x044F }, { 0x0460, 0x0461 },
	{ 0x0462, 0x0463 }, { 0x0464, 0x0465 }, { 0x0466, 0x0467 }, { 0x0468, 0x0469 }, { 0x046A, 0x046B }, { 0x046C, 0x046D },
	{ 0x046E, 0x046F }, { 0x0470, 0x0471 }, { 0x0472, 0x0473 }, { 0x0474, 0x0475 }, { 0x0476, 0x0477 }, { 0x0478, 0x0479 },
	{ 0x047A, 0x047B }, { 0x047C, 0x047D }, { 0x047E, 0x047F }, { 0x0480, 0x0481 }, { 0x0490, 0x0491 }, { 0x0492, 0x0493 },
	{ 0x0494, 0x0495 }, { 0x0496, 0x0497 }, { 0x0498, 0x0499 }, { 0x049A, 0x049B }, { 0x049C, 0x049D }, { 0x049E, 0x049F },
	{ 0x04A0, 0x04A1 }, { 0x04A2, 0x04A3 }, { 0x04A4, 0x04A5 }, { 0x04A6, 0x04A7 }, { 0x04A8, 0x04A9 }, { 0x04AA, 0x04AB },
	{ 0x04AC, 0x04AD }, { 0x04AE, 0x04AF }, { 0x04B0, 0x04B1 }, { 0x04B2, 0x04B3 }, { 0x04B4, 0x04B5 }, { 0x04B6, 0x04B7 },
	{ 0x04B8, 0x04B9 }, { 0x04BA, 0x04BB }, { 0x04BC, 0x04BD }, { 0x04BE, 0x04BF }, { 0x04C1, 0x04C2 }, { 0x04C3, 0x04C4 },
	{ 0x04C7, 0x04C8 }, { 0x04CB, 0x04CC }, { 0x04D0, 0x04D1 }, { 0x04D2, 0x04D3 }, { 0x04D4, 0x04D5 }, { 0x04D6, 0x04D7 },
	{ 0x04D8, 0x04D9 }, { 0x04DA, 0x04DB }, { 0x04DC, 0x04DD }, { 0x04DE, 0x04DF }, { 0x04E0, 0x04E1 }, { 0x04E2, 0x04E3 },
	{ 0x04E4, 0x04E5 }, { 0x04E6, 0x04E7 }, { 0x04E8, 0x04E9 }, { 0x04EA, 0x04EB }, { 0x04EE, 0x04EF }, { 0x04F0, 0x04F1 },
	{ 0x04F2, 0x04F3 }, { 0x04F4, 0x04F5 }, { 0x04F8, 0x04F9 }, { 0x0531, 0x0561 }, { 0x0532, 0x0562 }, { 0x0533, 0x0563 },
	{ 0x0534, 0x0564 }, { 0x0535, 0x0565 }, { 0x0536, 0x0566 }, { 0x0537, 0x0567 }, { 0x0538, 0x0568 }, { 0x0539, 0x0569 },
	{ 0x053A, 0x056A }, { 0x053B, 0x056B }, { 0x053C, 0x056C }, { 0x053D, 0x056D }, { 0x053E, 0x056E }, { 0x053F, 0x056F },
	{ 0x0540, 0x0570 }, { 0x0541, 0x0571 }, { 0x0542, 0x0572 }, { 0x0543, 0x0573 }, { 0x0544, 0x0574 }, { 0x0545, 0x0575 },
	{ 0x0546, 0x0576 }, { 0x0547, 0x0577 }, { 0x0548, 0x0578 }, { 0x0549, 0x0579 }, { 0x054A, 0x057A }, { 0x054B, 0x057B },
	{ 0x054C, 0x057C }, { 0x054D, 0x057D }, { 0x054E, 0x057E }, { 0x054F, 0x057F }, { 0x0550, 0x0580 }, { 0x0551, 0x0581 },
	{ 0x0552, 0x0582 }, { 0x0553, 0x0583 }, { 0x0554, 0x0584 }, { 0x0555, 0x0585 }, { 0x0556, 0x0586 }, { 0x10A0, 0x10D0 },
	{ 0x10A1, 0x10D1 }, { 0x10A2, 0x10D2 }, { 0x10A3, 0x10D3 }, { 0x10A4, 0x10D4 }, { 0x10A5, 0x10D5 }, { 0x10A6, 0x10D6 },
	{ 0x10A7, 0x10D7 }, { 0x10A8, 0x10D8 }, { 0x10A9, 0x10D9 }, { 0x10AA, 0x10DA }, { 0x10AB, 0x10DB }, { 0x10AC, 0x10DC },
	{ 0x10AD, 0x10DD }, { 0x10AE, 0x10DE }, { 0x10AF, 0x10DF }, { 0x10B0, 0x10E0 }, { 0x10B1, 0x10E1 }, { 0x10B2, 0x10E2 },
	{ 0x10B3, 0x10E3 }, { 0x10B4, 0x10E4 }, { 0x10B5, 0x10E5 }, { 0x10B6, 0x10E6 }, { 0x10B7, 0x10E7 }, { 0x10B8, 0x10E8 },
	{ 0x10B9, 0x10E9 }, { 0x10BA, 0x10EA }, { 0x10BB, 0x10EB }, { 0x10BC, 0x10EC }, { 0x10BD, 0x10ED }, { 0x10BE, 0x10EE },
	{ 0x10BF, 0x10EF }, { 0x10C0, 0x10F0 }, { 0x10C1, 0x10F1 }, { 0x10C2, 0x10F2 }, { 0x10C3, 0x10F3 }, { 0x10C4, 0x10F4 },
	{ 0x10C5, 0x10F5 }, { 0x1E00, 0x1E01 }, { 0x1E02, 0x1E03 }, { 0x1E04, 0x1E05 }, { 0x1E06, 0x1E07 }, { 0x1E08, 0x1E09 },
	{ 0x1E0A, 0x1E0B }, { 0x1E0C, 0x1E0D }, { 0x1E0E, 0x1E0F }, { 0x1E10, 0x1E11 }, { 0x1E12, 0x1E13 }, { 0x1E14, 0x1E15 },
	{ 0x1E16, 0x1E17 }, { 0x1E18, 0x1E19 }, { 0x1E1A, 0x1E1B }, { 0x1E1C, 0x1E1D }, { 0x1E1E, 0x1E1F }, { 0x1E20, 0x1E21 },
	{ 0x1E22, 0x1E23 }, { 0x1E24, 0x1E25 }, { 0x1E26, 0x1E27 }, { 0x1E28, 0x1E29 }, { 0x1E2A, 0x1E2B }, { 0x1E2C, 0x1E2D },
	{ 0x1E2E, 0x1E2F }, { 0x1E30, 0x1E31 }, { 0x1E32, 0x1E33 }, { 0x1E34, 0x1E35 }, { 0x1E36, 0x1E37 }, { 0x1E38, 0x1E39 },
	{ 0x1E3A, 0x1E3B }, { 0x1E3C, 0x1E3D }, { 0x1E3E, 0x1E3F }, { 0x1E40, 0x1E41 }, { 0x1E42, 0x1E43 }, { 0x1E44, 0x1E45 },
	{ 0x1E46, 0x1E47 }, { 0x1E48, 0x1E49 }, { 0x1E4A, 0x1E4B }, { 0x1E4C, 0x1E4D }, { 0x1E4E, 0x1E4F }, { 0x1E50, 0x1E51 },
	{ 0x1E52, 0x1E53 }, { 0x1E54, 0x1E55 }, { 0x1E56, 0x1E57 }, { 0x1E58, 0x1E59 }, { 0x1E5A, 0x1E5B }, { 0x1E5C, 0x1E5D },
	{ 0x1E5E, 0x1E5F }, { 0x1E60, 0x1E61 }, { 0x1E62, 0x1E63 }, { 0x1E64, 0x1E65 }, { 0x1E66, 0x1E67 }, { 0x1E68, 0x1E69 },
	{ 0x1E6A, 0x1E6B }, { 0x1E6C, 0x1E6D }, { 0x1E6E, 0x1E6F }, { 0x1E70, 0x1E71 }, { 0x1E72, 0x1E73 }, { 0x1E74, 0x1E75 },
	{ 0x1E76, 0x1E77 }, { 0x1E78, 0x1E79 }, { 0x1E7A, 0x1E7B }, { 0x1E7C, 0x1E7D }, { 0x1E7E, 0x1E7F }, { 0x1E80, 0x1E81 },
	{ 0x1E82, 0x1E83 }, { 0x1E84, 0x1E85 }, { 0x1E86, 0x1E87 }, { 0x1E88, 0x1E89 }, { 0x1E8A, 0x1E8B }, { 0x1E8C, 0x1E8D },
	{ 0x1E8E, 0x1E8F }, { 0x1E90, 0x1E91 }, { 0x1E92, 0x1E93 }, { 0x1E94, 0x1E95 }, { 0x1EA0, 0x1EA1 }, { 0x1EA2, 0x1EA3 },
	{ 0x1EA4, 0x1EA5 }, { 0x1EA6, 0x1EA7 }, { 0x1EA8, 0x1EA9 }, { 0x1EAA, 0x1EAB }, { 0x1EAC, 0x1EAD }, { 0x1EAE, 0x1EAF },
	{ 0x1EB0, 0x1EB1 }, { 0x1EB2, 0x1EB3 }, { 0x1EB4, 0x1EB5 }, { 0x1EB6, 0x1EB7 }, { 0x1EB8, 0x1EB9 }, { 0x1EBA, 0x1EBB },
	{ 0x1EBC, 0x1EBD }, { 0x1EBE, 0x1EBF }, { 0x1EC0, 0x1EC1 }, { 0x1EC2, 0x1EC3 }, { 0x1EC4, 0x1EC5 }, { 0x1EC6, 0x1EC7 },
	{ 0x1EC8, 0x1EC9 }, { 0x1ECA, 0x1ECB }, { 0x1ECC, 0x1ECD }, { 0x1ECE, 0x1ECF }, { 0x1ED0, 0x1ED1 }, { 0x1ED2, 0x1ED3 },
	{ 0x1ED4, 0x1ED5 }, { 0x1ED6, 0x1ED7 }, { 0x1ED8, 0x1ED9 }, { 0x1EDA, 0x1EDB }, { 0x1EDC, 0x1EDD }, { 0x1EDE, 0x1EDF },
	{ 0x1EE0, 0x1EE1 }, { 0x1EE2, 0x1EE3 }, { 0x1EE4, 0x1EE5 }, { 0x1EE6, 0x1EE7 }, { 0x1EE8, 0x1EE9 }, { 0x1EEA, 0x1EEB },
	{ 0x1EEC, 0x1EED }, { 0x1EEE, 0x1EEF }, { 0x1EF0, 0x1EF1 }, { 0x1EF2, 0x1EF3 }, { 0x1EF4, 0x1EF5 }, { 0x1EF6, 0x1EF7 },
	{ 0x1EF8, 0x1EF9 }, { 0x1F08, 0x1F00 }, { 0x1F09, 0x1F01 }, { 0x1F0A, 0x1F02 }, { 0x1F0B, 0x1F03 }, { 0x1F0C, 0x1F04 },
	{ 0x1F0D, 0x1F05 }, { 0x1F0E, 0x1F06 }, { 0x1F0F, 0x1F07 }, { 0x1F18, 0x1F10 }, { 0x1F19, 0x1F11 }, { 0x1F1A, 0x1F12 },
	{ 0x1F1B, 0x1F13 }, { 0x1F1C, 0x1F14 }, { 0x1F1D, 0x1F15 }, { 0x1F28, 0x1F20 }, { 0x1F29, 0x1F21 }, { 0x1F2A, 0x1F22 },
	{ 0x1F2B, 0x1F23 }, { 0x1F2C, 0x1F24 }, { 0x1F2D, 0x1F25 }, { 0x1F2E, 0x1F26 }, { 0x1F2F, 0x1F27 }, { 0x1F38, 0x1F30 },
	{ 0x1F39, 0x1F31 }, { 0x1F3A, 0x1F32 }, { 0x1F3B, 0x1F33 }, { 0x1F3C, 0x1F34 }, { 0x1F3D, 0x1F35 }, { 0x1F3E, 0x1F36 },
	{ 0x1F3F, 0x1F37 }, { 0x1F48, 0x1F40 }, { 0x1F49, 0x1F41 }, { 0x1F4A, 0x1F42 }, { 0x1F4B, 0x1F43 }, { 0x1F4C, 0x1F44 },
	{ 0x1F4D, 0x1F45 }, { 0x1F59, 0x1F51 }, { 0x1F5B, 0x1F53 }, { 0x1F5D, 0x1F55 }, { 0x1F5F, 0x1F57 }, { 0x1F68, 0x1F60 },
	{ 0x1F69, 0x1F61 }, { 0x1F6A, 0x1F62 }, { 0x1F6B, 0x1F63 }, { 0x1F6C, 0x1F64 }, { 0x1F6D, 0x1F65 }, { 0x1F6E, 0x1F66 },
	{ 0x1F6F, 0x1F67 }, { 0x1F88, 0x1F80 }, { 0x1F89, 0x1F81 }, { 0x1F8A, 0x1F82 }, { 0x1F8B, 0x1F83 }, { 0x1F8C, 0x1F84 },
	{ 0x1F8D, 0x1F85 }, { 0x1F8E, 0x1F86 }, { 0x1F8F, 0x1F87 }, { 0x1F98, 0x1F90 }, { 0x1F99, 0x1F91 }, { 0x1F9A, 0x1F92 },
	{ 0x1F9B, 0x1F93 }, { 0x1F9C, 0x1F94 }, { 0x1F9D, 0x1F95 }, { 0x1F9E, 0x1F96 }, { 0x1F9F, 0x1F97 }, { 0x1FA8, 0x1FA0 },
	{ 0x1FA9, 0x1FA1 }, { 0x1FAA, 0x1FA2 }, { 0x1FAB, 0x1FA3 }, { 0x1FAC, 0x1FA4 }, { 0x1FAD, 0x1FA5 }, { 0x1FAE, 0x1FA6 },
	{ 0x1FAF, 0x1FA7 }, { 0x1FBC, 0x1FB3 }, { 0x1FCC, 0x1FC3 }, { 0x1FD8, 0x1FD0 }, { 0x1FD9, 0x1FD1 }, { 0x1FE8, 0x1FE0 },
	{ 0x1FE9, 0x1FE1 }, { 0x24B6, 0x24D0 }, { 0x24B7, 0x24D1 }, { 0x24B8, 0x24D2 }, { 0x24B9, 0x24D3 }, { 0x24BA, 0x24D4 },
	{ 0x24BB, 0x24D5 }, { 0x24BC, 0x24D6 }, { 0x24BD, 0x24D7 }, { 0x24BE, 0x24D8 }, { 0x24BF, 0x24D9 }, { 0x24C0, 0x24DA },
	{ 0x24C1, 0x24DB }, { 0x24C2, 0x24DC }, { 0x24C3, 0x24DD }, { 0x24C4, 0x24DE }, { 0x24C5, 0x24DF }, { 0x24C6, 0x24E0 },
	{ 0x24C7, 0x24E1 }, { 0x24C8, 0x24E2 }, { 0x24C9, 0x24E3 }, { 0x24CA, 0x24E4 }, { 0x24CB, 0x24E5 }, { 0x24CC, 0x24E6 },
	{ 0x24CD, 0x24E7 }, { 0x24CE, 0x24E8 }, { 0x24CF, 0x24E9 }, { 0xFF21, 0xFF41 }, { 0xFF22, 0xFF42 }, { 0xFF23, 0xFF43 },
	{ 0xFF24, 0xFF44 }, { 0xFF25, 0xFF45 }, { 0xFF26, 0xFF46 }, { 0xFF27, 0xFF47 }, { 0xFF28, 0xFF48 }, { 0xFF29, 0xFF49 },
	{ 0xFF2A, 0xFF4A }, { 0xFF2B, 0xFF4B }, { 0xFF2C, 0xFF4C }, { 0xFF2D, 0xFF4D }, { 0xFF2E, 0xFF4E }, { 0xFF2F, 0xFF4F },
	{ 0xFF30, 0xFF50 }, { 0xFF31, 0xFF51 }, { 0xFF32, 0xFF52 }, { 0xFF33, 0xFF53 }, { 0xFF34, 0xFF54 }, { 0xFF35, 0xFF55 },
	{ 0xFF36, 0xFF56 }, { 0xFF37, 0xFF57 }, { 0xFF38, 0xFF58 }, { 0xFF39, 0xFF59 }, { 0xFF3A, 0xFF5A },
};
// clang-format on

static const int CAPS_LEN = sizeof(caps_table) / sizeof(caps_table[0]);
static const int REVERSE_CAPS_LEN = sizeof(reverse_caps_table) / sizeof(reverse_caps_table[0]);

// Binary search over inclusive bounds, returning the mapped code or, if there is none, the
// character itself, so callers need no separate "not found" case. 0x00F7, which falls between the
// rows for 0x00F6 and 0x00F8, comes back unchanged.
static _FORCE_INLINE_ CharType _case_search(const CaseMapping *p_table, int p_len, CharType p_char) {
	int low = 0;
	int high = p_len - 1;
	while (low <= high) {
		int middle = (low + high) / 2;
		CharType key = p_table[middle].from;
		if (p_char == key)
			return p_table[middle].to;
		if (p_char < key)
			high = middle - 1;
		else
			low = middle + 1;
	}
	return p_char;
}

/* No table code lies below 'a' (lower) or 'A' (upper), or between the ASCII
 * letters and 0xE0 (lower) or 0xC0 (upper): those answer without a search. */
CharType String::char_uppercase(CharType p_char) {
	// Codes are signed, so this test also returns negative ones untouched. The order of the tests
	// matters: each relies on the ones before it having removed the lower codes.
	if (p_char < 'a')
		return p_char;
	if (p_char <= 'z')
		return p_char - ('a' - 'A');
	if (p_char < 0xE0)
		return p_char;
	// Upper and lower case are not exact inverses: 0x0131 maps to 0x0049 here, but 0x0049 maps
	// back to 0x0069. Do not expect a round trip to restore every text.
	return _case_search(caps_table, CAPS_LEN, p_char);
}

CharType String::char_lowercase(CharType p_char) {
	if (p_char < 'A')
		return p_char;
	if (p_char <= 'Z')
		return p_char + ('a' - 'A');
	// The limit is 0xC0 rather than the 0xE0 used for upper case, because the capital letters of
	// this range start lower than their small forms.
	if (p_char < 0xC0)
		return p_char;
	return _case_search(reverse_caps_table, REVERSE_CAPS_LEN, p_char);
}

/* Maps every character; a text that no character of changes keeps sharing. */
template <CharType (*MAP)(CharType)>
static String _map_case(const String &p_str) {
	int len = p_str.length();
	const CharType *src = p_str.c_str();
	// The scan finds the first character the mapping would change. If there is none, the String
	// itself is returned and nothing is allocated; this also covers empty text. For "ABc" to upper
	// case, first is 2.
	int first = 0;
	while (first < len && MAP(src[first]) == src[first])
		first++;
	if (first == len)
		return p_str;
	String res;
	// Each character maps to exactly one, so the result has the same length. When no buffer can be
	// had, the unmapped text is returned instead of an empty one.
	if (res.resize(len + 1) != OK)
		return p_str;
	CharType *dst = res.ptr();
	// The part before first is known to map to itself and is copied as a block; only the rest goes
	// through MAP.
	memcpy(dst, src, (size_t)first * sizeof(CharType));
	for (int i = first; i < len; i++)
		dst[i] = MAP(src[i]);
	dst[len] = 0;
	return res;
}

String String::to_upper() const {
	return _map_case<String::char_uppercase>(*this);
}

String String::to_lower() const {
	return _map_case<String::char_lowercase>(*this);
}

/* -------------------------------------------------------------- encodings */

CharString String::ascii(bool p_allow_extended) const {
	(void)p_allow_extended; // the low 8 bits are kept either way
	CharString cs;
	// size() includes the terminator, so the loop copies it along with the text and no separate
	// write is needed. Codes above 0xFF lose their high bits: 0x0141 becomes 0x41, 'A'.
	int s = size();
	if (s == 0 || cs.resize(s) != OK)
		return cs;
	const CharType *src = _data();
	char *dst = cs.ptr();
	for (int i = 0; i < s; i++)
		dst[i] = (char)(uint8_t)src[i];
	return cs;
}

int64_t String::utf8_byte_length() const {
	int len = length();
	const CharType *src = _data();

	// Codes 0..0x7F (the common case) take one byte each; negative codes none.
	int64_t bytes = 0;
	// The first pass has no branches and settles pure ASCII text. A negative code turns into a
	// large unsigned one and so also clears plain, which sends the text to the exact count below.
	bool plain = true;
	for (int i = 0; i < len; i++) {
		uint32_t c = (uint32_t)src[i];
		plain &= c <= 0x7F;
		bytes += c <= 0x7F ? 1 : 0;
	}
	if (plain)
		return bytes;
	bytes = 0;
	for (int i = 0; i < len; i++) {
		CharType c = src[i];
		// Negative codes take no bytes because write_utf8 skips them. The ranges here must match
		// that writer's step for step, since utf8() sizes its buffer from this count. The codes
		// 0x61, 0xE9 and 0x20AC count 1 + 2 + 3 = 6.
		if (c < 0)
			continue;
		if (c <= 0x7F)
			bytes += 1;
		else if (c <= 0x7FF)
			bytes += 2;
		else if (c <= 0xFFFF)
			bytes += 3;
		else if (c <= 0x1FFFFF)
			bytes += 4;
		else if (c <= 0x3FFFFFF)
			bytes += 5;
		else
			bytes += 6;
	}
	return bytes;
}

int64_t String::write_utf8(uint8_t *r_dst) const {
	// Writes the encoded bytes without a terminator and returns how many. It checks no bounds:
	// r_dst must have room for the count utf8_byte_length() gives for the same text.
	int len = length();
	const CharType *src = _data();
	uint8_t *out = r_dst;
	int i = 0;
	// Runs of ASCII go eight characters at a time.
	for (; i + 8 <= len; i += 8) {
		// The OR of eight codes exceeds 0x7F as soon as one of them does, and a negative code sets
		// the top bit, so one comparison checks all eight.
		uint32_t any = 0;
		for (int j = 0; j < 8; j++)
			any |= (uint32_t)src[i + j];
		if (any > 0x7F)
			break;
		for (int j = 0; j < 8; j++)
			out[j] = (uint8_t)src[i + j];
		out += 8;
	}
	// Takes over at the first block with a wider code and does the rest of the text, later ASCII
	// included. The lead byte carries the top bits and each following byte six more: 0x20AC is
	// written as E2 82 AC.
	for (; i < len; i++) {
		CharType c = src[i];
		uint32_t u = (uint32_t)c;
		if (likely(u <= 0x7F)) {
			*out++ = (uint8_t)u;
		} else if (c < 0) {
			// A negative code has no encoding and is dropped; the characters around it are kept.
			continue;
		} else if (u <= 0x7FF) {
			*out++ = (uint8_t)(0xC0 | (u >> 6));
			*out++ = (uint8_t)(0x80 | (u & 0x3F));
		} else if (u <= 0xFFFF) {
			*out++ = (uint8_t)(0xE0 | (u >> 12));
			*out++ = (uint8_t)(0x80 | ((u >> 6) & 0x3F));
			*out++ = (uint8_t)(0x80 | (u & 0x3F));
		} else if (u <= 0x1FFFFF) {
			*out++ = (uint8_t)(0xF0 | (u >> 18));
			*out++ = (uint8_t)(0x80 | ((u >> 12) & 0x3F));
			*out++ = (uint8_t)(0x80 | ((u >> 6) & 0x3F));
			*out++ = (uint8_t)(0x80 | (u & 0x3F));
		} else if (u <= 0x3FFFFFF) {
			*out++ = (uint8_t)(0xF8 | (u >> 24));
			*out++ = (uint8_t)(0x80 | ((u >> 18) & 0x3F));
			*out++ = (uint8_t)(0x80 | ((u >> 12) & 0x3F));
			*out++ = (uint8_t)(0x80 | ((u >> 6) & 0x3F));
			*out++ = (uint8_t)(0x80 | (u & 0x3F));
		} else {
			*out++ = (uint8_t)(0xFC | ((u >> 30) & 0x01));
			*out++ = (uint8_t)(0x80 | ((u >> 24) & 0x3F));
			*out++ = (uint8_t)(0x80 | ((u >> 18) & 0x3F));
			*out++ = (uint8_t)(0x80 | ((u >> 12) & 0x3F));
			*out++ = (uint8_t)(0x80 | ((u >> 6) & 0x3F));
			*out++ = (uint8_t)(0x80 | (u & 0x3F));
		}
	}
	return out - r_dst;
}

CharString String::utf8() const {
	CharString cs;
	int64_t bytes = utf8_byte_length();
	// Empty text, a byte count too large for an int size, and a refused resize all end the same
	// way, with an empty CharString. The extra byte is for the terminator, which write_utf8 leaves
	// to this method.
	if (bytes == 0 || bytes >= INT_MAX || cs.resize((int)bytes + 1) != OK)
		return cs;
	uint8_t *dst = reinterpret_cast<uint8_t *>(cs.ptr());
	write_utf8(dst);
	dst[bytes] = 0;
	return cs;
}

static bool _unicode_error(const char *p_reason) {
	// The result is always true, the failure value of parse_utf8, so that a caller can report and
	// leave in one statement.
	print_line(String("unicode error: ") + p_reason);
	return true;
}

/* The byte count of a sequence from its lead byte: 1 for ASCII, 2..6 for
 * leads, 0 for a byte that cannot start one. */
static _FORCE_INLINE_ int _utf8_sequence_length(uint8_t p_c) {
	// Each mask keeps the marker bits and the 0 bit after them. 0xE2 & 0xF0 is 0xE0, so three
	// bytes; 0x82, a continuation byte, passes none of the tests and falls through to 0, as do
	// 0xFE and 0xFF.
	if (p_c < 0x80)
		return 1;
	if ((p_c & 0xE0) == 0xC0)
		return 2;
	if ((p_c & 0xF0) == 0xE0)
		return 3;
	if ((p_c & 0xF8) == 0xF0)
		return 4;
	if ((p_c & 0xFC) == 0xF8)
		return 5;
	if ((p_c & 0xFE) == 0xFC)
		return 6;
	return 0;
}

static _FORCE_INLINE_ bool _all_ascii(const uint8_t *p_src, size_t p_len) {
	size_t i = 0;
	uint64_t acc = 0;
	for (; i + 8 <= p_len; i += 8) {
		uint64_t w;
		// The copy into a word makes the read valid at any alignment. Words and leftover bytes are
		// gathered in the same accumulator, and the mask then tests the top bit of every byte at
		// once.
		memcpy(&w, p_src + i, 8);
		acc |= w;
	}
	for (; i < p_len; i++)
		acc |= p_src[i];
	return (acc & 0x8080808080808080ull) == 0;
}

bool String::parse_utf8(const char *p_utf8, int p_len) {
	// Returns true on failure and false on success, and clears the String for empty input. Null is
	// read as empty text. Apart from empty input, this String is replaced only after everything
	// has been decoded.
	if (!p_utf8)
		p_utf8 = "";
	const uint8_t *src = reinterpret_cast<const uint8_t *>(p_utf8);

	// Skips a UTF-8 byte order mark. With an unknown length the three comparisons run left to
	// right and stop at the first mismatch, so a terminator ends them before anything behind it is
	// read; a known length must be at least 3 for the same reason.
	if (p_len < 0 || p_len >= 3) {
		if (src[0] == 0xEF && src[1] == 0xBB && src[2] == 0xBF) {
			src += 3;
			// A negative length means "up to the terminator" and must stay negative, so only a
			// real count is reduced.
			if (p_len >= 0)
				p_len -= 3;
		}
	}

	// The text ends at len bytes or at its first 0 byte, whichever comes first.
	size_t n = p_len < 0 ? strlen(reinterpret_cast<const char *>(src)) : strnlen(reinterpret_cast<const char *>(src), (size_t)p_len);
	// No text is a success, not an error, and it does replace what the String held before. A text
	// of nothing but a byte order mark ends here as well.
	if (n == 0) {
		resize(0);
		return false;
	}
	if (n >= (size_t)INT_MAX)
		return _unicode_error("no space left");

	String res;
	// With every byte below 0x80, one byte is one character, so the length is known and no
	// decoding or checking is needed.
	if (_all_ascii(src, n)) {
		if (res.resize((int)n + 1) != OK)
			return true;
		CharType *dst = res.ptr();
		for (size_t i = 0; i < n; i++)
			dst[i] = src[i];
		dst[n] = 0;
		*this = std::move(res);
		return false;
	}

	// First pass: count the characters; continuation bytes are not looked at.
	int count = 0;
	int skip = 0;
	for (size_t i = 0; i < n; i++) {
		if (skip) {
			skip--;
			continue;
		}
		uint8_t c = src[i];
		int seq = _utf8_sequence_length(c);
		// A continuation byte where a sequence should start, or 0xFE or 0xFF, cannot be a lead
		// byte, so the whole text is rejected rather than resynchronised.
		if (seq == 0)
			return _unicode_error("invalid skip");
		// A two-byte lead with none of these bits set is 0xC0 or 0xC1, whose value would fit one
		// byte: C1 81 would be another spelling of 'A' (0x41).
		if (seq == 2 && (c & 0x1E) == 0)
			return _unicode_error("overlong rejected");
		skip = seq - 1;
		count++;
	}
	// Bytes still owed mean that the text broke off inside a sequence: E2 82 alone leaves skip at
	// 1. This check is what lets the second pass fetch continuation bytes without testing the end.
	if (skip)
		return _unicode_error("no space left");

	// Second pass into a String of its own: a failure here leaves this one as it was.
	if (res.resize(count + 1) != OK)
		return true;
	CharType *dst = res.ptr();
	size_t i = 0;
	for (int k = 0; k < count; k++) {
		uint8_t c = src[i++];
		if (c < 0x80) {
			dst[k] = c;
			continue;
		}
		int seq = _utf8_sequence_length(c);
		// The shift leaves just the lead byte's value bits: for three bytes 0xFF >> 4 is 0x0F, and
		// E2 yields 2.
		uint32_t value = c & (0xFF >> (seq + 1));
		for (int j = 1; j < seq; j++) {
			uint8_t b = src[i++];
			// The first pass trusted the lead byte and skipped these bytes unseen; here each must
			// have the form 10xxxxxx.
			if ((b & 0xC0) != 0x80)
				return _unicode_error("invalid utf8");
			if (value == 0 && j == 2 && ((b & 0x7F) >> (7 - seq)) == 0)
				return _unicode_error("invalid utf8 overlong");
			// Each continuation byte appends six bits. For E2 82 AC the value goes 2, then 2 * 64
			// + 2 = 130, then 130 * 64 + 44 = 8364, which is 0x20AC.
			value = (value << 6) + (b & 0x3F);
		}
		dst[k] = (CharType)value;
	}
	dst[count] = 0;
	*this = std::move(res);
	return false;
}

String String::utf8(const char *p_utf8, int p_len) {
	String ret;
	// The parse result is dropped: text that does not decode is reported by the parser and comes
	// back empty. A caller that must tell bad input from empty input has to use parse_utf8.
	ret.parse_utf8(p_utf8, p_len);
	return ret;
}

/* -------------------------------------------------------------- searching */

int String::find(String p_str, int p_from) const {
	return _find_chars(_data(), length(), p_str._data(), p_str.length(), p_from);
}

int String::_find_chars(const CharType *p_src, int p_len, const CharType *p_key, int p_key_len, int p_from) {
	// An empty key is never found, and neither is anything in an empty text. Answering both first
	// also keeps the possibly null buffers of empty Strings from being read.
	if (p_from < 0 || p_key_len == 0 || p_len == 0)
		return -1;
	// The last index at which the key still fits: a key of 3 in a text of 10 can start at 7 at
	// most. A key longer than the text makes this negative, and the next test then returns -1 for
	// every p_from.
	int last = p_len - p_key_len;
	if (p_from > last)
		return -1;

	// The naive scan, with the library's character search for each candidate
	// start; the second character is tested before the rest is compared.
	CharType first = p_key[0];
	int i = p_from;
	while (i <= last) {
		// Only starts from i to last are searched, so every hit has p_key_len characters behind it
		// and the compare below stays inside the text.
		const CharType *hit = _wfind(p_src + i, first, (size_t)(last - i + 1));
		if (!hit)
			return -1;
		i = (int)(hit - p_src);
		// The one-character case must come first: it has no second character to read, and the
		// remaining count p_key_len - 2 would be negative.
		if (p_key_len == 1 || (hit[1] == p_key[1] && _same_chars(hit + 2, p_key + 2, p_key_len - 2)))
			return i;
		i++;
	}
	return -1;
}

static _FORCE_INLINE_ bool _matches_nocase(const CharType *p_src, const CharType *p_key, int p_len) {
	for (int j = 0; j < p_len; j++) {
		// Both sides are folded for each comparison, so neither the key nor the text has to be
		// prepared by the caller.
		if (String::char_lowercase(p_src[j]) != String::char_lowercase(p_key[j]))
			return false;
	}
	return true;
}

int String::findn(String p_str, int p_from) const {
	if (p_from < 0)
		return -1;
	int key_len = p_str.length();
	int len = length();
	if (key_len == 0 || len == 0)
		return -1;
	const CharType *src = _data();
	const CharType *key = p_str._data();
	// The bound is the last start at which the key fits, so the match never reads past the text; a
	// longer key makes it negative and the loop does not run.
	for (int i = p_from; i <= len - key_len; i++) {
		if (_matches_nocase(src + i, key, key_len))
			return i;
	}
	return -1;
}

template <bool NOCASE>
static int _rfind(const String &p_this, const String &p_key, int p_from) {
	int len = p_this.length();
	int key_len = p_key.length();
	int limit = len - key_len;
	if (limit < 0)
		return -1;
	// p_from is the highest index at which a match may start, not end. Anything negative or too
	// far right means "from the end". In "abcabc", looking for "bc" starts at 4 and finds 4; with
	// p_from 3 the answer is 1.
	if (p_from < 0 || p_from > limit)
		p_from = limit;
	if (key_len == 0 || len == 0)
		return -1;
	const CharType *src = p_this.c_str();
	const CharType *key = p_key.c_str();
	for (int i = p_from; i >= 0; i--) {
		// For the exact search the first characters are compared before the block compare is
		// called, which rejects most starts cheaply.
		if (NOCASE ? _matches_nocase(src + i, key, key_len) : (src[i] == key[0] && _same_chars(src + i, key, key_len)))
			return i;
	}
	return -1;
}

int String::rfind(String p_str, int p_from) const {
	return _rfind<false>(*this, p_str, p_from);
}

int String::rfindn(String p_str, int p_from) const {
	return _rfind<true>(*this, p_str, p_from);
}

/* The last of the (possibly overlapping) occurrences is the one nearest the end. */
int String::find_last(String p_str) const {
	// -1 becomes the last start at which the key fits, so the walk goes down from there and stops
	// at the first match.
	return _rfind<false>(*this, p_str, -1);
}

int String::findmk(const Vector<String> &p_keys, int p_from, int *r_key) const {
	if (p_from < 0)
		return -1;
	int key_count = p_keys.size();
	int len = length();
	if (key_count == 0 || len == 0)
		return -1;
	const String *keys = p_keys.ptr();
	const CharType *src = _data();
	// Position outranks key order: the earliest place where any key matches wins, and only at the
	// same place does the lower key index. In "a-b=c" with the keys "=" and "-", the result is 1
	// and *r_key is 1.
	for (int i = p_from; i < len; i++) {
		for (int k = 0; k < key_count; k++) {
			// The index is stored before the key is tried, so after a failed search it holds the
			// last key tried. It means something only when the result is not -1.
			if (r_key)
				*r_key = k;
			int key_len = keys[k].length();
			// Comparing with what is left of the text avoids a sum that could overflow and keeps
			// the compare in bounds. An empty key fits anywhere and so matches at the first
			// position looked at.
			if (key_len > len - i)
				continue;
			if (_same_chars(src + i, keys[k].c_str(), key_len))
				return i;
		}
	}
	return -1;
}

bool String::begins_with(const String &p_string) const {
	int l = p_string.length();
	// Every text, an empty one included, begins with an empty prefix.
	if (l == 0)
		return true;
	if (l > length())
		return false;
	return _same_chars(_data(), p_string._data(), l);
}

bool String::begins_with(const char *p_string) const {
	// In this form an empty String begins with nothing, not even an empty prefix, and null is
	// never a prefix.
	if (empty() || !p_string)
		return false;
	int len = length();
	const CharType *src = _data();
	for (int i = 0; p_string[i]; i++) {
		// The length test comes first so that a prefix longer than the text fails at its end
		// instead of comparing the terminator or what lies behind it.
		if (i >= len || src[i] != _widen(p_string[i]))
			return false;
	}
	return true;
}

/* True exactly when the last occurrence ends at the end: the tail is the suffix. */
bool String::ends_with(const String &p_string) const {
	int l = p_string.length();
	int len = length();
	// An empty suffix is answered with false, in line with the searches, which never find an empty
	// key. Otherwise only the tail is compared: for "icon.png" and ".png" that is from index 8 - 4
	// = 4.
	if (l == 0 || l > len)
		return false;
	return _same_chars(_data() + len - l, p_string._data(), l);
}

template <bool NOCASE>
static bool _is_subsequence(const String &p_this, const String &p_other) {
	int len = p_this.length();
	// An empty text is contained in anything. A longer text cannot be contained in a shorter one,
	// so it is refused before any character is read.
	if (len == 0)
		return true;
	int other_len = p_other.length();
	if (len > other_len)
		return false;
	const CharType *src = p_this.c_str();
	const CharType *tgt = p_other.c_str();
	// Each character of this text is folded once, when it becomes the one
	// looked for; the other text's ASCII letters are folded inline.
	int j = 0;
	// Taking the earliest match for each wanted character is enough, because it leaves the most
	// text for the ones after it. Without case, "gdn" is found in "Godot node" by its 'G', the
	// first 'd' and the 'n'.
	CharType want = NOCASE ? String::char_lowercase(src[0]) : src[0];
	for (int i = 0; i < other_len; i++) {
		CharType c = tgt[i];
		if (NOCASE) {
			// One unsigned comparison checks both ends of 'A'..'Z', since codes below 'A' wrap to
			// large values. Codes from 0x5B to 0xBF have no lower-case form and skip the table,
			// matching the shortcuts in char_lowercase.
			if (uint32_t(c - 'A') < 26u)
				c += 'a' - 'A';
			else if (c >= 0xC0)
				c = String::char_lowercase(c);
		}
		if (c != want)
			continue;
		// The count is checked before the next character is fetched, so src[j] below is always a
		// real character of the text.
		if (++j == len)
			return true;
		want = NOCASE ? String::char_lowercase(src[j]) : src[j];
	}
	return false;
}

bool String::is_subsequence_of(const String &p_string) const {
	return _is_subsequence<false>(*this, p_string);
}

bool String::is_subsequence_ofi(const String &p_string) const {
	return _is_subsequence<true>(*this, p_string);
}

/* '*' takes any run (empty included), '?' any one character but '.'. Every
 * other pattern character takes exactly one, so on a mismatch only the most
 * recent '*' need take one character more: the result is that of trying every
 * split, in time bounded by pattern x text and with no recursion. */
bool String::_wildcard_match(const CharType *p_pattern, const CharType *p_string, bool p_case_sensitive) {
	// Where to resume on a mismatch: the pattern just after the last '*', and the first text
	// character that star has not yet taken. Null means no '*' has been met.
	const CharType *star_pattern = nullptr;
	const CharType *star_string = nullptr;
	while (true) {
		// '*' is handled before the end of the text is tested, so stars at the end of a pattern
		// are consumed and match an empty rest.
		if (*p_pattern == '*') {
			star_pattern = ++p_pattern;
			star_string = p_string;
			continue;
		}
		// With the text used up, only an exhausted pattern matches; giving a '*' more characters
		// cannot help, as there are none left.
		if (*p_string == 0)
			return *p_pattern == 0;
		bool step;
		// An exhausted pattern with text left is a mismatch like any other. After a final '*' it
		// sends each further character back to that star, which is how the star takes the whole
		// rest.
		if (*p_pattern == 0)
			step = false;
		else if (*p_pattern == '?')
			step = *p_string != '.';
		else if (p_case_sensitive)
			step = *p_pattern == *p_string;
		else
			step = char_uppercase(*p_pattern) == char_uppercase(*p_string);
		if (step) {
			p_pattern++;
			p_string++;
			continue;
		}
		if (!star_pattern)
			return false;
		// The last '*' takes one character more and the pattern after it is tried afresh. With
		// "*.png" on "a.b.png", the star first takes "a", fails at 'b' against 'p', then grows to
		// "a.b" and the rest matches.
		p_pattern = star_pattern;
		p_string = ++star_string;
	}
}

bool String::match(const String &p_wildcard) const {
	// An empty pattern or an empty text never matches, so even "*" does not match an empty String.
	if (p_wildcard.empty() || empty())
		return false;
	return _wildcard_match(p_wildcard.c_str(), c_str(), true);
}

bool String::matchn(const String &p_wildcard) const {
	if (p_wildcard.empty() || empty())
		return false;
	return _wildcard_match(p_wildcard.c_str(), c_str(), false);
}

/* ---------------------------------------------------------- number parsing */

/* The double nearest to p_significand * 10^(p_divide ? -p_exponent : p_exponent),
 * for a significand of up to 18 digits and an exponent up to 511. Up to 2^53
 * and 10^22 both are doubles and one product or quotient rounds correctly.
 * Up to 10^27 both are exact in the 64-bit significand of x87's long double,
 * and one operation there is off from the exact value by less than half its
 * unit in the last place: the rounding to double can only go wrong when the
 * bits below the double's are exactly one half, which sends the value to the
 * library's correctly rounded reader, as does everything else. */
static double _decimal_to_double(uint64_t p_significand, int p_exponent, bool p_divide) {
	static const double powers_of_10[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
		1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
	if (p_significand == 0)
		return 0;
	// Typical decimals end here with one operation: 0.1 arrives as 1 with exponent 1 and becomes 1
	// / 10, 1.5 arrives as 15 and becomes 15 / 10. Dividing by an exact power matters, because 0.1
	// itself is not exact and multiplying by it would round twice.
	if (p_significand <= (uint64_t)1 << 53 && p_exponent <= 22) {
		double scale = powers_of_10[p_exponent];
		return p_divide ? (double)p_significand / scale : (double)p_significand * scale;
	}
#if defined(__x86_64__) || defined(__i386__)
	// The bit test below reads the first eight bytes of the long double as its whole significand,
	// which holds only for this format.
	static_assert(LDBL_MANT_DIG == 64, "x87 extended precision");
	if (p_exponent <= 27) {
		static const long double long_powers_of_10[] = { 1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L, 1e10L,
			1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L,
			1e27L };
		long double scale = long_powers_of_10[p_exponent];
		long double x = p_divide ? (long double)p_significand / scale : (long double)p_significand * scale;
		uint64_t bits;
		memcpy(&bits, &x, sizeof(bits)); // the explicit 64-bit significand
		// Of the 64 significand bits, 11 lie below the 53 a double keeps. 0x400 means exactly
		// half, where the first rounding may have hidden on which side the true value lies; any
		// other pattern rounds correctly.
		if ((bits & 0x7FF) != 0x400)
			return (double)x;
	}
#endif
	// The longest text is 18 digits, 'e', '-' and a three-digit exponent, 23 characters, so 40
	// leave room to spare. No terminator is needed because from_chars is given the end.
	char text[40];
	std::to_chars_result digits = std::to_chars(text, text + 20, p_significand);
	char *end = digits.ptr;
	*end++ = 'e';
	if (p_divide)
		*end++ = '-';
	end = std::to_chars(end, text + sizeof(text), p_exponent).ptr;
	double value = 0;
	std::from_chars_result read = std::from_chars(text, end, value);
	// from_chars leaves value untouched when the result does not fit a double, so the direction
	// decides: a negative exponent means too small and gives 0, a positive one too large and gives
	// infinity.
	if (read.ec == std::errc::result_out_of_range)
		return p_divide ? 0.0 : INFINITY;
	return value;
}

/* Decimal text to double, over wide or byte characters, in one pass. At most
 * 18 significant digits are taken, leading zeros not among them (they only
 * move the point); the rest only move the point. The exponent is clamped to
 * 511. The result is the double nearest to the decimal taken, so that the
 * shortest text of a double reads back as that double. */
template <class C>
static double built_in_strtod(const C *p_string, const C **r_end) {
	static const int max_exponent = 511;
	// Eighteen digits stay below 10^18 and so always fit the 64-bit significand; the accumulation
	// below needs no overflow check.
	static const int max_digits = 18;
	// Any exponent text beyond this is clamped anyway; saturating keeps the sum defined.
	static const int64_t exponent_saturation = 1 << 30;

	const C *p = p_string;
	while (*p == ' ' || *p == '\t' || *p == '\n')
		p++;

	bool negative = false;
	if (*p == '-') {
		negative = true;
		p++;
	} else if (*p == '+') {
		p++;
	}

	uint64_t significand = 0;
	int taken = 0;
	int64_t exponent = 0; // of the last digit taken
	const C *digits_from = p;
	// Leading zeros are stepped over without being counted as taken, so they do not use up the 18
	// digits.
	while (*p == '0')
		p++;
	for (; _is_digit(*p) && taken < max_digits; p++, taken++)
		significand = significand * 10 + (uint64_t)(*p - '0');
	// Integer digits beyond the eighteenth are dropped, but each makes the value ten times larger:
	// a 19-digit integer keeps 18 digits and ends with exponent 1.
	for (; _is_digit(*p); p++)
		exponent++;
	bool any_digit = p != digits_from;
	if (*p == '.') {
		p++;
		const C *fraction_from = p;
		// While no digit has been taken, zeros after the point only lower the exponent. "0.0012"
		// passes two of them and then takes 1 and 2, ending with 12 and exponent -4.
		if (taken == 0) {
			for (; *p == '0'; p++)
				exponent--;
		}
		for (; _is_digit(*p) && taken < max_digits; p++, taken++) {
			significand = significand * 10 + (uint64_t)(*p - '0');
			exponent--;
		}
		// Further fraction digits are read past but not used. They must be consumed so that an
		// exponent behind them is still seen and r_end lands after the number.
		while (_is_digit(*p))
			p++;
		any_digit = any_digit || p != fraction_from;
	}
	if (!any_digit) {
		// Without a digit nothing was read: r_end goes back to the very start, before any spaces
		// or sign, which is how a caller detects that there was no number.
		if (r_end)
			*r_end = p_string;
		return negative ? -0.0 : 0.0;
	}

	if (*p == 'E' || *p == 'e') {
		const C *mark = p;
		p++;
		bool exp_negative = false;
		if (*p == '-') {
			exp_negative = true;
			p++;
		} else if (*p == '+') {
			p++;
		}
		// An 'e' without digits is not an exponent, so reading goes back to it: "2em" gives 2 with
		// r_end at the 'e'.
		if (!_is_digit(*p)) {
			p = mark;
		} else {
			int64_t value = 0;
			while (_is_digit(*p)) {
				// Capping at every step keeps value * 10 far inside 64 bits, however many digits
				// the exponent has.
				value = MIN(value * 10 + (int64_t)(*p - '0'), exponent_saturation);
				p++;
			}
			// The written exponent is added to the one gathered from the point: "12.5e3" has 125
			// with -1, and -1 + 3 = 2 gives 12500.
			exponent += exp_negative ? -value : value;
		}
	}

	bool divide = exponent < 0;
	if (divide)
		exponent = -exponent;
	if (exponent > max_exponent) {
		WARN_PRINT("Exponent too high");
		// The clamp keeps the exponent text short and does not change the outcome for a number
		// such as 1e600, which becomes infinite either way.
		exponent = max_exponent;
	}
	double value = _decimal_to_double(significand, (int)exponent, divide);

	if (r_end)
		*r_end = p;
	// The sign is applied last, to a magnitude, so "-0" keeps its sign and gives negative zero.
	return negative ? -value : value;
}

double String::to_double() const {
	return built_in_strtod<CharType>(c_str(), nullptr);
}

float String::to_float() const {
	return (float)to_double();
}

double String::to_double(const char *p_str) {
	if (!p_str)
		return 0;
	return built_in_strtod<char>(p_str, nullptr);
}

double String::to_double(const CharType *p_str, const CharType **r_end) {
	if (!p_str) {
		// With null text the end pointer is set to null as well, equal to the start, as for a text
		// without a number.
		if (r_end)
			*r_end = p_str;
		return 0;
	}
	return built_in_strtod<CharType>(p_str, r_end);
}

/* Digits up to the first '.', every other character skipped, a '-' before any
 * non-zero value flipping the sign; overflow wraps, as unsigned arithmetic does. */
template <class U>
static U _to_integer(const CharType *p_src, int p_len) {
	U integer = 0;
	bool negative = false;
	// "-12a3.9" gives -123: the sign flips once, the 'a' is passed over, and the point ends the
	// reading. In "1-2" the '-' comes after a non-zero value and is ignored, giving 12.
	for (int i = 0; i < p_len; i++) {
		CharType c = p_src[i];
		if (c == '.')
			break;
		if (_is_digit(c))
			integer = integer * 10 + (U)(c - '0');
		else if (c == '-' && integer == 0)
			negative = !negative;
	}
	// The value is negated in the unsigned type, where it is defined for every bit pattern, and
	// the caller then converts it to the signed one.
	return negative ? (U)0 - integer : integer;
}

int String::to_int() const {
	return (int)_to_integer<uint32_t>(_data(), length());
}

int64_t String::to_int64() const {
	return (int64_t)_to_integer<uint64_t>(_data(), length());
}

int String::to_int(const char *p_str, int p_len) {
	// A negative p_len means the text ends at its terminator; the loop needs no test for that,
	// because 0 is neither digit, sign nor space and breaks it.
	if (!p_str || p_len == 0)
		return 0;
	uint32_t integer = 0;
	bool negative = false;
	// Any character but a digit, a space or a sign before the value ends the
	// number: the '.' and the terminator among them.
	for (int i = 0; p_len < 0 || i < p_len; i++) {
		char c = p_str[i];
		if (_is_digit(c))
			integer = integer * 10 + (uint32_t)(c - '0');
		else if (c == '-' && integer == 0)
			negative = !negative;
		else if (c != ' ')
			break;
	}
	return (int)(negative ? 0u - integer : integer);
}

int String::to_int(const CharType *p_str, int p_len) {
	if (!p_str || p_len == 0 || !p_str[0])
		return 0;
	int i = 0;
	bool negative = false;
	// This form first looks for where the number starts, passing over anything that is neither
	// digit nor sign. Reaching the terminator before that gives 0.
	for (; p_len < 0 || i < p_len; i++) {
		CharType c = p_str[i];
		if (c == 0)
			return 0;
		// The first sign met ends the search, and digits must follow at once: "x-12y" gives -12,
		// but "- 5" gives 0 because the space ends the number before it starts.
		if (c == '-' || c == '+') {
			negative = c == '-';
			i++;
			break;
		}
		if (_is_digit(c))
			break;
	}
	uint64_t integer = 0;
	for (; p_len < 0 || i < p_len; i++) {
		CharType c = p_str[i];
		if (!_is_digit(c))
			break;
		integer = integer * 10 + (uint64_t)(c - '0');
	}
	// The sum is kept in 64 bits and only its low 32 are returned, so a number too large for an
	// int wraps rather than saturating.
	return (int)(uint32_t)(negative ? 0 - integer : integer);
}

int String::hex_to_int(bool p_with_prefix) const {
	int len = length();
	// With a prefix the shortest usable text has three characters, such as "0x1".
	if (len == 0 || (p_with_prefix && len < 3))
		return 0;
	const CharType *s = _data();
	const CharType *end = s + len;
	bool negative = false;
	if (*s == '-') {
		negative = true;
		s++;
	}
	if (p_with_prefix) {
		// The remaining length is tested again because a sign may have used up a character: "-0x"
		// passes the first test with three. Only a lower-case 'x' is accepted.
		if (end - s < 2 || s[0] != '0' || s[1] != 'x')
			return 0;
		s += 2;
	}
	uint32_t hex = 0;
	for (; s < end; s++) {
		int n = hex_digit_value(*s);
		// One bad character makes the whole result 0, so 0 does not tell a zero from an invalid
		// text; is_valid_hex_number can be asked for that.
		if (n < 0)
			return 0;
		hex = hex * 16 + (uint32_t)n;
	}
	// Digits beyond eight push the high ones out, and the 32 bits are then read as signed:
	// "ffffffff" gives -1, and "-0x1F" with its prefix gives -31.
	return (int)(negative ? 0u - hex : hex);
}

/* ------------------------------------------------------ number validation */

/* Whether the characters from p_from to p_len are all digits of p_base (10 or 16). */
static bool _digits_only(const CharType *p_s, int p_from, int p_len, int p_base) {
	// An empty range passes, so callers have to decide for themselves whether having no digits is
	// acceptable.
	for (int i = p_from; i < p_len; i++) {
		if (p_base == 16 ? hex_digit_value(p_s[i]) < 0 : !_is_digit(p_s[i]))
			return false;
	}
	return true;
}

/* A leading sign is skipped unless it is all there is. */
static _FORCE_INLINE_ int _sign_length(const CharType *p_s, int p_len) {
	// A lone sign is left in place so that the digit check which follows rejects it. The text must
	// have at least one character, which callers make sure of before calling.
	return p_len != 1 && (p_s[0] == '+' || p_s[0] == '-') ? 1 : 0;
}

bool String::is_numeric() const {
	int len = length();
	if (len == 0)
		return false;
	const CharType *s = _data();
	// A leading '-' is the only sign accepted here, and a '.' is not: "12.5" is not numeric in
	// this sense, while "+5" passes only is_valid_integer.
	return _digits_only(s, s[0] == '-' ? 1 : 0, len, 10);
}

bool String::is_valid_integer() const {
	int len = length();
	if (len == 0)
		return false;
	const CharType *s = _data();
	return _digits_only(s, _sign_length(s, len), len, 10);
}

bool String::is_valid_hex_number(bool p_with_prefix) const {
	int len = length();
	if (len == 0)
		return false;
	const CharType *s = _data();
	int from = _sign_length(s, len);
	if (p_with_prefix) {
		// The length is checked before the two prefix characters are read, counting from after a
		// sign, so "-0xff" is accepted with its prefix.
		if (len - from < 2 || s[from] != '0' || s[from + 1] != 'x')
			return false;
		from += 2;
	}
	return _digits_only(s, from, len, 16);
}

bool String::is_valid_float() const {
	int len = length();
	if (len == 0)
		return false;
	const CharType *s = _data();
	int from = (s[0] == '+' || s[0] == '-') ? 1 : 0;
	bool exponent_found = false;
	bool period_found = false;
	bool sign_found = false;
	bool exponent_values_found = false;
	bool numbers_found = false;
	// One pass with flags for what has been seen. "1.5e-3" and ".5" pass; "1.2.3" fails at its
	// second point, and "e5" at once, because an exponent needs a digit before it.
	for (int i = from; i < len; i++) {
		CharType c = s[i];
		if (_is_digit(c)) {
			if (exponent_found)
				exponent_values_found = true;
			else
				numbers_found = true;
		} else if (numbers_found && !exponent_found && c == 'e') {
			exponent_found = true;
		} else if (!period_found && !exponent_found && c == '.') {
			period_found = true;
		} else if ((c == '-' || c == '+') && exponent_found && !exponent_values_found && !sign_found) {
			sign_found = true;
		} else {
			return false;
		}
	}
	// At least one digit before any exponent is required, which turns away a lone sign or a lone
	// point.
	return numbers_found;
}

/* ------------------------------------------------------ number formatting */

/* Holds any double in fixed notation with the 12 decimals allowed at most:
 * 309 integer digits, a sign, the point and the decimals. */
static const int NUM_BUFFER = 512;

static String _from_ascii(const char *p_buf, int p_len) {
	String s;
	if (p_len <= 0 || s.resize(p_len + 1) != OK)
		return s;
	CharType *dst = s.ptr();
	for (int i = 0; i < p_len; i++)
		dst[i] = (CharType)p_buf[i];
	dst[p_len] = 0;
	return s;
}

String String::num(double p_num, int p_decimals) {
	// More than 12 decimals are cut to 12, the limit the buffer is sized for; a negative count
	// stands for the default of 6.
	if (p_decimals > 12)
		p_decimals = 12;
	if (p_decimals < 0)
		p_decimals = 6;

	char buf[NUM_BUFFER];
	int len;
	if (std::isfinite(p_num)) {
		// The same correctly rounded text as "%.*f", without the format parsing.
		std::to_chars_result r = std::to_chars(buf, buf + NUM_BUFFER, p_num, std::chars_format::fixed, p_decimals);
		len = (int)(r.ptr - buf);
	} else {
		// Infinity and NaN take this path; their text has no point and so passes the trimming
		// below untouched.
		len = snprintf(buf, NUM_BUFFER, "%.*f", p_decimals, p_num);
	}

	// Trailing zeros may go only when there is a point, or "100" would shrink to "1". 2.5 is
	// written "2.500000" and becomes "2.5"; 3 becomes "3." and then "3". The search is bounded by
	// len because to_chars writes no terminator.
	if (memchr(buf, '.', len)) {
		while (len > 1 && buf[len - 1] == '0')
			len--;
		if (len > 1 && buf[len - 1] == '.')
			len--;
	}
	return _from_ascii(buf, len);
}

String String::num_scientific(double p_num) {
	char buf[NUM_BUFFER];
	int len;
	if (std::isfinite(p_num)) {
		// Six significant digits, with an exponent only where the size calls for one, like the
		// "%lg" below: 1234567 becomes 1.23457e+06.
		std::to_chars_result r = std::to_chars(buf, buf + NUM_BUFFER, p_num, std::chars_format::general, 6);
		len = (int)(r.ptr - buf);
	} else {
		len = snprintf(buf, NUM_BUFFER, "%lg", p_num);
	}
	return _from_ascii(buf, len);
}

/* Up to six decimals read off one at a time, stopping early once the rest is
 * below 0.000001, the next digit rounding the last. Defined for finite values
 * below 2^31 in magnitude; anything else is written by num(). */
String String::num_real(double p_num) {
	// The comparison is negated on purpose: NaN fails every comparison, so it is also handed to
	// num() instead of reaching the integer cast, which is undefined for it.
	if (!(std::fabs(p_num) < 2147483648.0))
		return num(p_num);

	static const int max_digits = 6;
	bool negative = p_num < 0;
	double m = std::fabs(p_num);
	int64_t intn = (int64_t)(int32_t)m;

	char dec_buf[16];
	int dec_len;
	if (m == (double)intn) {
		// A whole number still gets a decimal, so 3 is written "3.0" and stays recognisable as a
		// real.
		memcpy(dec_buf, ".0", 2);
		dec_len = 2;
	} else {
		double dec = m - (double)(float)intn;
		int64_t dec_int = 0;
		// Holds as many nines as digits have been read, so that rounding can tell when adding one
		// would carry into the integer part.
		int64_t dec_max = 0;
		int digits = 0;
		while (true) {
			// dec is scaled but never reduced, so whole keeps growing and its last digit is the
			// new decimal. For 0.5 the first step gives 5 with nothing left over, and the loop
			// stops with one digit.
			dec *= 10.0;
			int32_t whole = (int32_t)dec;
			dec_int = dec_int * 10 + ABS(whole % 10);
			dec_max = dec_max * 10 + 9;
			digits++;
			if ((dec - (double)(float)whole) < 0.000001)
				break;
			if (digits == max_digits)
				break;
		}
		dec *= 10.0;
		int32_t last = ABS((int32_t)dec % 10);
		// Only a following digit of 6 or more rounds up; a 5 is cut off.
		if (last > 5) {
			// All decimals are nines, so the increment carries: 1.9999999 becomes 2 with six
			// zeros, "2.000000". Simply adding one would need a seventh digit, which the loop
			// below would cut.
			if (dec_int == dec_max) {
				dec_int = 0;
				intn++;
			} else {
				dec_int++;
			}
		}
		dec_buf[0] = '.';
		// The digits are filled in from the right, over the fixed count, so zeros right after the
		// point are kept: 0.05 has dec_int 5 and two digits and gives ".05".
		for (int i = digits; i >= 1; i--) {
			dec_buf[i] = (char)('0' + dec_int % 10);
			dec_int /= 10;
		}
		dec_len = digits + 1;
	}

	// The integer part is below 2^31 + 1: at most ten digits, written backwards.
	char buf[32];
	// Entry 12 is where the decimals start; the integer digits and the sign grow backwards from
	// it, at most 11 characters, and the text starts wherever p ends up.
	char *p = buf + 12;
	do {
		*--p = (char)('0' + intn % 10);
		intn /= 10;
	} while (intn);
	if (negative)
		*--p = '-';
	memcpy(buf + 12, dec_buf, dec_len);
	return _from_ascii(p, (int)(buf + 12 - p) + dec_len);
}

static _FORCE_INLINE_ int _count_digits(uint64_t p_n, unsigned p_base) {
	// Starts at 1 so that zero counts as one digit.
	int count = 1;
	while (p_n >= p_base) {
		p_n /= p_base;
		count++;
	}
	return count;
}

int String::_int64_to_chars(int64_t p_num, int p_base, bool p_capitalize_hex, CharType *r_buf) {
	bool negative = p_num < 0;
	// Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude of 2^63
	// has no signed form.
	uint64_t n = negative ? 0 - (uint64_t)p_num : (uint64_t)p_num;
	unsigned base = (unsigned)p_base;
	int chars = (base == 10 ? _count_digits(n, 10) : _count_digits(n, base)) + (negative ? 1 : 0);

	// The count is worked out first so that the digits can be written from the back and still
	// start exactly at r_buf. No terminator is written; the caller uses the returned count.
	CharType *p = r_buf + chars;
	if (base == 10) {
		// Two digits per division by a constant.
		static const char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
		                            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
		                            "8081828384858687888990919293949596979899";
		while (n >= 100) {
			// Each remainder picks two characters from the table. 1234 gives 34, read at 68 and
			// 69, and leaves 12, which the branch after the loop reads at 24 and 25.
			unsigned d = (unsigned)(n % 100) * 2;
			n /= 100;
			*--p = pairs[d + 1];
			*--p = pairs[d];
		}
		// One or two digits remain; a single digit is written alone so that 7 does not come out as
		// "07". Zero also ends up here and gives "0".
		if (n >= 10) {
			unsigned d = (unsigned)n * 2;
			*--p = pairs[d + 1];
			*--p = pairs[d];
		} else {
			*--p = (CharType)('0' + n);
		}
	} else {
		char letter = p_capitalize_hex ? 'A' : 'a';
		// The loop body runs before the test so that zero still writes its one digit. Digits from
		// 10 up continue with letters: 255 in base 16 is "ff", or "FF" when capitals are asked
		// for.
		do {
			unsigned digit = (unsigned)(n % base);
			*--p = digit < 10 ? (CharType)('0' + digit) : (CharType)(letter + (digit - 10));
			n /= base;
		} while (n);
	}
	if (negative)
		*--p = '-';
	return chars;
}

String String::num_int64(int64_t p_num, int p_base, bool p_capitalize_hex) {
	// Digits and letters cover 36 symbols, and below base 2 the division loops would not end, so
	// other bases are reported and give an empty String.
	ERR_FAIL_COND_V(p_base<2 || p_base>36, String());
	// The longest result is the smallest int64_t in base 2, 64 digits and a sign, so the buffer
	// must hold at least 65 characters.
	CharType buf[INT64_CHARS_MAX];
	return _make_exact(buf, _int64_to_chars(p_num, p_base, p_capitalize_hex, buf));
}

String String::pad_decimals(int p_digits) const {
	String s = *this;
	int c = s.find(".");
	if (c == -1) {
		if (p_digits <= 0)
			return s;
		// The missing point is added so that the rest can treat both cases alike: "2" padded to 3
		// becomes "2." with no decimals, then gains three zeros, "2.000".
		s += ".";
		c = s.length() - 1;
	} else if (p_digits <= 0) {
		// With no decimals wanted the point goes too, so "3.14" becomes "3".
		return s.substr(0, c);
	}

	int have = s.length() - (c + 1);
	// Surplus decimals are cut, not rounded: "3.149" to two digits is "3.14".
	if (have > p_digits)
		return s.substr(0, c + p_digits + 1);
	if (have == p_digits)
		return s;
	// One resize for all the zeros.
	int len = s.length();
	int add = p_digits - have;
	// The subtraction checks the new size without overflowing. If the text cannot grow it is
	// returned with the decimals it has.
	if (add > INT_MAX - len - 1 || s.resize(len + add + 1) != OK)
		return s;
	CharType *dst = s.ptr();
	// The first zero overwrites the old terminator at len, which is why the new one has to be
	// written afterwards.
	for (int i = 0; i < add; i++)
		dst[len + i] = '0';
	dst[len + add] = 0;
	return s;
}

String String::pad_zeros(int p_digits) const {
	// end becomes the index of the point, or the length when there is none; only the digits before
	// it count towards p_digits.
	int end = find(".");
	if (end == -1)
		end = length();
	// Empty text and text starting with the point have no integer part to pad. Leaving here also
	// keeps an empty String's missing buffer from being read.
	if (end == 0)
		return *this;
	const CharType *s = _data();
	// Passes over a sign or anything else before the first digit, so that the zeros go behind it.
	// "-7.5" padded to 3 has one digit from index 1, gains two zeros and becomes "-007.5".
	int begin = 0;
	while (begin < end && !_is_digit(s[begin]))
		begin++;
	if (begin >= end)
		return *this;
	int add = p_digits - (end - begin);
	if (add <= 0)
		return *this;
	int len = length();
	String res;
	if (add > INT_MAX - len - 1 || res.resize(len + add + 1) != OK)
		return *this;
	CharType *dst = res.ptr();
	// The result is put together from three pieces: what precedes the first digit, the zeros, and
	// everything from that digit on, decimals included.
	memcpy(dst, s, (size_t)begin * sizeof(CharType));
	for (int i = 0; i < add; i++)
		dst[begin + i] = '0';
	memcpy(dst + begin + add, s + begin, (size_t)(len - begin) * sizeof(CharType));
	dst[len + add] = 0;
	return res;
}

String itos(int64_t p_val) {
	return String::num_int64(p_val);
}

String rtos(double p_val) {
	return String::num(p_val);
}

String rtoss(double p_val) {
	// Six significant digits are kept, so reading the text back does not always give the same
	// double.
	return String::num_scientific(p_val);
}
