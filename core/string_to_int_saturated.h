/* Integer parsing for numbers read from outside (saved keys, property names):
 * the grammar of String::to_int (digits up to a '.', other characters
 * skipped, a '-' before any non-zero digit flips the sign), saturating at the
 * ends of the int range instead of wrapping; r_fits, when given, says whether
 * the number lay in the range. */
#ifndef STRING_TO_INT_SATURATED_H
#define STRING_TO_INT_SATURATED_H

#include <climits>

#include "core/ustring.h"

static inline int string_to_int_saturated(const String &p_text, bool *r_fits = nullptr) {
	const int64_t limit = int64_t(INT_MAX) + 1;
	int64_t magnitude = 0; // held one past the limit, which tells a number past it
	bool negative = false;
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		if (c == '.')
			break;
		if (c >= '0' && c <= '9')
			magnitude = MIN(magnitude * 10 + (c - '0'), limit + 1);
		else if (c == '-' && magnitude == 0)
			negative = !negative;
	}
	if (r_fits)
		*r_fits = magnitude <= (negative ? limit : limit - 1);
	if (negative)
		return int(-MIN(magnitude, limit));
	return int(MIN(magnitude, int64_t(INT_MAX)));
}

#endif // STRING_TO_INT_SATURATED_H
