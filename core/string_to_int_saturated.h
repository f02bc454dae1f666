/* Integer parsing for numbers read from outside (saved keys, property names):
 * the grammar of String::to_int (digits up to a '.', other characters
 * skipped, a '-' before any non-zero digit flips the sign), saturating at the
 * ends of the int range instead of wrapping. */
#ifndef STRING_TO_INT_SATURATED_H
#define STRING_TO_INT_SATURATED_H

#include <climits>

#include "core/ustring.h"

static inline int string_to_int_saturated(const String &p_text) {
	const int64_t limit = int64_t(INT_MAX) + 1;
	int64_t magnitude = 0;
	bool negative = false;
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		if (c == '.')
			break;
		if (c >= '0' && c <= '9')
			magnitude = MIN(magnitude * 10 + (c - '0'), limit);
		else if (c == '-' && magnitude == 0)
			negative = !negative;
	}
	if (negative)
		return int(-magnitude);
	return int(MIN(magnitude, int64_t(INT_MAX)));
}

#endif // STRING_TO_INT_SATURATED_H
