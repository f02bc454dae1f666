/* Integers read from outside text (font descriptions, theme files) that must
 * not wrap: the digits String::to_int reads, up to the first '.', every other
 * character skipped and a '-' before any non-zero digit flipping the sign, but
 * a value past the int range gives INT32_MIN or INT32_MAX. */
#ifndef STRING_SATURATING_H
#define STRING_SATURATING_H

#include <cstdint>

#include "core/ustring.h"

inline int string_to_int_saturated(const String &p_text) {
	const CharType *src = p_text.c_str();
	const int len = p_text.length();
	int64_t integer = 0; // stops growing once it is past every int
	bool negative = false;
	for (int i = 0; i < len; i++) {
		const CharType c = src[i];
		if (c == '.')
			break;
		if (c >= '0' && c <= '9') {
			if (integer <= (int64_t)INT32_MAX + 1)
				integer = integer * 10 + (c - '0');
		} else if (c == '-' && integer == 0) {
			negative = !negative;
		}
	}
	if (negative)
		return integer > (int64_t)INT32_MAX + 1 ? INT32_MIN : (int)-integer;
	return integer > INT32_MAX ? INT32_MAX : (int)integer;
}

#endif // STRING_SATURATING_H
