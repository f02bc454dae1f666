// String numbers: the engine's own decimal reader (checked against the C
// library's correctly rounded one), the three integer readers and their
// quirks, the saturating reader of outside text, the validators, and every
// formatter.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/string_to_int_saturated.h"
#include "core/ustring.h"
#include "tests/support/report_capture.h"

namespace {

// Gives the raw bits of a double, so that a comparison can tell -0.0 from 0.0, which compare equal
// as doubles. memcpy is the defined way to reinterpret the bytes.
uint64_t bits(double p_v) {
	uint64_t b;
	memcpy(&b, &p_v, sizeof(b));
	return b;
}

} // namespace

TEST(StringNumbers, ReadsDecimals) {
	struct Row {
		const char *text;
		double value;
		int end; // characters used
	};
	// The end column pins what counts as used. An exponent with no digits is given back, so "1.5e"
	// ends at 3, and text with no digits at all ends at 0, even after spaces and a sign. The sign
	// still shows in the value: "-" gives -0.0. Tabs, newlines and spaces are skipped in front,
	// but a carriage return is not, so "\r1" reads as 0.
	const Row rows[] = {
		{ " -1.5e3", -1500, 7 },
		{ "1.5e", 1.5, 3 },
		{ "1.5E+", 1.5, 3 },
		{ "1e-3x", 0.001, 4 },
		{ "-", -0.0, 0 },
		{ "  +", 0.0, 0 },
		{ "\r1", 0, 0 },
		{ "\t\n 2", 2, 4 },
		{ "3.", 3, 2 },
		{ ".5", 0.5, 2 },
		{ "1.2.3", 1.2, 3 },
		{ "0x10", 0, 1 },
		{ "1E2", 100, 3 },
		{ "000123.5", 123.5, 8 },
		{ "0.0000000000000000001234", 1.234e-19, 24 },
		{ "00000000000000000000000000001", 1, 29 },
		{ "0", 0, 1 },
		{ "-0", -0.0, 2 },
		{ "0e900", 0, 5 },
	};
	ReportCapture capture;
	for (const Row &r : rows) {
		String s(r.text);
		const CharType *end = nullptr;
		// The end pointer points into the buffer of s, so s has to stay alive and unchanged until
		// the offset is taken below. The narrow overload and the member function must give the
		// same bits as this wide one.
		double v = String::to_double(s.c_str(), &end);
		EXPECT_EQ(bits(v), bits(r.value)) << r.text << " gave " << v;
		EXPECT_EQ(end - s.c_str(), r.end) << r.text;
		EXPECT_EQ(bits(String::to_double(r.text)), bits(r.value)) << r.text;
		EXPECT_EQ(bits(s.to_double()), bits(r.value)) << r.text;
	}
	EXPECT_EQ(String().to_double(), 0);
	EXPECT_EQ(String("2.5").to_float(), 2.5f);
	const CharType *end = nullptr;
	EXPECT_EQ(String::to_double(nullptr, &end), 0);
}

TEST(StringNumbers, LongMantissasUseEighteenDigits) {
	// 25 digits: the last 7 only scale.
	EXPECT_EQ(String("1234567890123456789012345").to_double(), 123456789012345678.0 * 1e7);
	// The eighteen digits kept here include one before the point and seventeen after it, hence the
	// division by 1e17. The seven digits that follow change neither the value nor the scale,
	// unlike those of the whole number above.
	EXPECT_EQ(String("1.234567890123456789012345").to_double(), 123456789012345678.0 / 1e17);
	// Leading zeros are not among the eighteen.
	EXPECT_EQ(String("0.000000000000000000123456789012345678999").to_double(),
	        123456789012345678.0 / (1e4 * 1e32));
}

// The warning depends on the size of the written exponent, not on the result: 1e511 overflows to
// infinity silently, while 1e600 and 1e-600 each report once. Exponents too long for any integer
// type must clamp the same way instead of wrapping.
TEST(StringNumbers, HugeExponentsWarnAndClamp) {
	ReportCapture capture;
	EXPECT_EQ(String("1e600").to_double(), INFINITY);
	// An ASSERT, because the lines below read the last report and make sense only if there is one.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Exponent too high");
	EXPECT_EQ(capture.last().type, ERR_HANDLER_WARNING);
	EXPECT_EQ(capture.last().function, "built_in_strtod");
	EXPECT_EQ(capture.last().file, "core/ustring.cpp");
	EXPECT_EQ(String("1e-600").to_double(), 0);
	EXPECT_EQ(String("1e99999999999999999999999").to_double(), INFINITY);
	EXPECT_EQ(String("1e-99999999999999999999999").to_double(), 0);
	EXPECT_EQ(capture.count(), 4u);
	EXPECT_EQ(String("1e511").to_double(), INFINITY);
	// Still four, so 1e511 added no report.
	EXPECT_EQ(capture.count(), 4u);
}

TEST(StringNumbers, DecimalsReadAsTheNearestDouble) {
	// Up to 18 significant digits, the library's correctly rounded reader is
	// the reference, over the whole range of doubles (denormals included).
	std::mt19937_64 rng(99);
	char buf[64];
	for (int i = 0; i < 20000; i++) {
		double v;
		do {
			uint64_t b = rng();
			// Random bits used as a double spread the samples over all exponents, where a uniform
			// random value would almost never be tiny. The loop draws again for infinities and
			// NaNs.
			memcpy(&v, &b, sizeof(v));
		} while (!std::isfinite(v));
		// Gives 0 to 17 digits after the point. With the one in front of it that makes 1 to 18
		// significant digits, the most the reader keeps.
		int digits = (int)(rng() % 18);
		snprintf(buf, sizeof(buf), "%.*e", digits, v);
		EXPECT_EQ(bits(String::to_double(buf)), bits(strtod(buf, nullptr))) << buf;
	}
	// The shortest text of a double reads back as that double.
	for (int i = 0; i < 20000; i++) {
		double v;
		do {
			uint64_t b = rng();
			memcpy(&v, &b, sizeof(v));
		} while (!std::isfinite(v));
		// Without a precision, to_chars writes the shortest text that reads back exactly. It adds
		// no terminator, so the next line must write one before buf is used as a C string.
		std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), v);
		*r.ptr = 0;
		EXPECT_EQ(bits(String::to_double(buf)), bits(v)) << buf;
		EXPECT_EQ(bits(String(buf).to_double()), bits(v)) << buf;
	}
	// Ties go to even, as the nearest double is defined.
	EXPECT_EQ(String("9007199254740993").to_double(), 9007199254740992.0);
	// Above 2^53 = 9007199254740992 doubles are 2 apart. The value ending in 993 is midway between
	// 992 and 994 and goes down to 992; the one ending in 995 is midway between 994 and 996 and
	// goes up. Both directions are needed to tell ties-to-even from always rounding down or up.
	EXPECT_EQ(String("9007199254740995").to_double(), 9007199254740996.0);
	// Slightly more than half the smallest denormal, so it must round up to that denormal and not
	// down to zero.
	EXPECT_EQ(String("2.4703282292062328e-324").to_double(), 5e-324);
}

TEST(StringNumbers, IntegerReaders) {
	struct Row {
		const char *text;
		int value;
	};
	// The member reader passes over characters that are not digits, so "a1b2" and "1-2" both give
	// 12, but it stops at a point, so ".5" gives 0. Values too large wrap: 4294967297 is 2^32 + 1
	// and gives 1.
	const Row member[] = {
		{ "12.9", 12 },
		{ "-12", -12 },
		{ ".5", 0 },
		{ "a1b2", 12 },
		{ "1-2", 12 },
		{ "1a2", 12 },
		{ "--3", 3 },
		{ "", 0 },
		{ "4294967297", 1 },
		{ "2147483648", INT_MIN },
	};
	for (const Row &r : member)
		EXPECT_EQ(String(r.text).to_int(), r.value) << r.text;
	EXPECT_EQ(String("-9223372036854775808").to_int64(), INT64_MIN);
	// 2^64 + 1, which wraps to 1 in 64 bits.
	EXPECT_EQ(String("18446744073709551617").to_int64(), 1);
	EXPECT_EQ(String("1a2.7").to_int64(), 12);

	// Saturating: the same digits as to_int, clamped instead of wrapped.
	const struct {
		const char *text;
		int value;
	} saturated[] = {
		{ "12.7", 12 },
		{ "-2", -2 },
		{ "a1b2", 12 },
		{ "2147483647", INT32_MAX },
		{ "2147483648", INT32_MAX },
		{ "-2147483648", INT32_MIN },
		{ "-2147483649", INT32_MIN },
		{ "123456789012345678901234567890", INT32_MAX },
		{ "-123456789012345678901234567890", INT32_MIN },
	};
	// The rows sit on both sides of each limit: 2147483648 stays at INT32_MAX here, where to_int
	// gives INT_MIN, and -2147483648 is still in range. The thirty-digit rows would overflow 64
	// bits too, so clamping only at the end of a wrapping sum would fail them.
	for (const auto &r : saturated)
		EXPECT_EQ(string_to_int_saturated(String(r.text)), r.value) << r.text;

	// The static reader of narrow text stops at a letter or a point, and a plus is not a sign to
	// it: "+3" gives 0. A space may stand between the minus and the digits.
	const Row bytes[] = {
		{ " 12x", 12 },
		{ "- 5", -5 },
		{ ".5", 0 },
		{ "12.5", 12 },
		{ "", 0 },
		{ "--3", 3 },
		{ "+3", 0 },
	};
	for (const Row &r : bytes)
		EXPECT_EQ(String::to_int(r.text), r.value) << r.text;
	// The second argument limits how many characters are read, so a length of 0 gives 0 whatever
	// the text holds.
	EXPECT_EQ(String::to_int("1234", 2), 12);
	EXPECT_EQ(String::to_int("1234", 0), 0);

	// The wide overload has rules of its own: it skips leading text up to a sign or digit and
	// accepts a plus, but a sign must be followed directly by a digit. "x+7" gives 7 and "+-5"
	// gives 0.
	const Row wide[] = {
		{ "abc-12x", -12 },
		{ "+-5", 0 },
		{ "x+7", 7 },
		{ "  42  ", 42 },
		{ "", 0 },
		{ "-", 0 },
		{ "4294967298", 2 },
	};
	// c_str() selects the wide overload. The temporary String lives until the end of the full
	// expression, so the pointer stays valid during the call.
	for (const Row &r : wide)
		EXPECT_EQ(String::to_int(String(r.text).c_str()), r.value) << r.text;
	EXPECT_EQ(String::to_int(String("1234").c_str(), 3), 123);
	EXPECT_EQ(String::to_int(String("1234").c_str(), 0), 0);
}

TEST(StringNumbers, HexReader) {
	struct Row {
		const char *text;
		bool prefix;
		int value;
	};
	// With the prefix flag set, a lowercase "0x" is required after any minus; "1F" and "0X1F" give
	// 0. One bad digit rejects the whole text, so "fg" is 0 and not 15. 0x100000001 is 2^32 + 1
	// and wraps to 1.
	const Row rows[] = {
		{ "0x1F", true, 31 },
		{ "0x1f", true, 31 },
		{ "-0xff", true, -255 },
		{ "1F", true, 0 },
		{ "0X1F", true, 0 },
		{ "0x", true, 0 },
		{ "-0x", true, 0 },
		{ "ff", false, 255 },
		{ "fg", false, 0 },
		{ "", false, 0 },
		{ "-10", false, -16 },
		{ "0x100000001", true, 1 },
	};
	for (const Row &r : rows)
		EXPECT_EQ(String(r.text).hex_to_int(r.prefix), r.value) << r.text;
}

TEST(StringNumbers, Validators) {
	struct Row {
		const char *text;
		bool numeric;
		bool integer;
		bool real;
	};
	// The three validators differ on purpose-built edge rows: "+5" is an integer but not numeric,
	// and a lone "-" is numeric but not an integer. The float check takes only a lowercase e,
	// though to_double reads "1E2", and it accepts an exponent with no digits, as in "1e+".
	const Row rows[] = {
		{ "+5", false, true, true },
		{ "+", false, false, false },
		{ "-", true, false, false },
		{ "", false, false, false },
		{ "1.0", false, false, true },
		{ "123", true, true, true },
		{ "-123", true, true, true },
		{ "1e5", false, false, true },
		{ "1E5", false, false, false },
		{ "1e+", false, false, true },
		{ "1e", false, false, true },
		{ "-.5", false, false, true },
		{ ".5", false, false, true },
		{ ".", false, false, false },
		{ "1.2.3", false, false, false },
		{ "1e5.0", false, false, false },
		{ "1e+-5", false, false, false },
		{ "e5", false, false, false },
	};
	for (const Row &r : rows) {
		String s(r.text);
		EXPECT_EQ(s.is_numeric(), r.numeric) << r.text;
		EXPECT_EQ(s.is_valid_integer(), r.integer) << r.text;
		EXPECT_EQ(s.is_valid_float(), r.real) << r.text;
	}
	struct HexRow {
		const char *text;
		bool prefix;
		bool valid;
	};
	// A bare "0x" passes with no digits after it, while empty text and a lone sign fail. Either
	// sign may come first.
	const HexRow hex[] = {
		{ "0x", true, true },
		{ "0x1g", true, false },
		{ "-0x1A", true, true },
		{ "", true, false },
		{ "", false, false },
		{ "1A", true, false },
		{ "0X1A", true, false },
		{ "1aF", false, true },
		{ "+1aF", false, true },
		{ "-", false, false },
		{ "-0", true, false },
	};
	for (const HexRow &r : hex)
		EXPECT_EQ(String(r.text).is_valid_hex_number(r.prefix), r.valid) << r.text;
}

TEST(StringNumbers, FixedFormatting) {
	struct Row {
		double value;
		int decimals;
		const char *text;
	};
	// A count of -1 means six decimals, and more than twelve are cut to twelve: 0.1 at 20 decimals
	// would otherwise show its binary error. Trailing zeros go only after a point, so 100 stays
	// "100". 2.5 with no decimals is an exact tie and goes to the even 2.
	const Row rows[] = {
		{ 1.5, -1, "1.5" },
		{ 2.0, -1, "2" },
		{ 0.1234567, -1, "0.123457" },
		{ 3, 0, "3" },
		{ 100.0, -1, "100" },
		{ -0.5, 3, "-0.5" },
		{ 0.0, -1, "0" },
		{ -0.0, -1, "-0" },
		{ 1e-7, -1, "0" },
		{ 0.1, 20, "0.1" },
		{ 1.0 / 3, 12, "0.333333333333" },
		{ 2.5, 0, "2" },
		{ INFINITY, -1, "inf" },
		{ -INFINITY, 2, "-inf" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(String::num(r.value, r.decimals), r.text) << r.value;
	EXPECT_EQ(rtos(0.25), "0.25");
	EXPECT_EQ(String::num(NAN), "nan");
}

TEST(StringNumbers, FixedFormattingNeverCuts) {
	// Large enough for the longest text here: a sign, 309 digits and the terminator.
	char buf[512];
	snprintf(buf, sizeof(buf), "%.0f", 1e300);
	String big = String::num(1e300);
	EXPECT_EQ(big.length(), 301);
	EXPECT_EQ(big, buf);
	snprintf(buf, sizeof(buf), "%.0f", -1.7976931348623157e308);
	String most = String::num(-1.7976931348623157e308, 12);
	EXPECT_EQ(most.length(), 310);
	EXPECT_EQ(most, buf);
}

TEST(StringNumbers, FixedFormattingMatchesPrintf) {
	// The formatter's text is that of "%.*f" with the trailing zeros stripped.
	std::mt19937_64 rng(5);
	char buf[512];
	for (int i = 0; i < 20000; i++) {
		double v;
		// Odd rounds take any bit pattern, mostly huge or tiny numbers. Even rounds divide a whole
		// number of at most a million in size by a power of two, giving ordinary values with exact
		// binary fractions and some exact ties.
		if (i % 2) {
			uint64_t b = rng();
			memcpy(&v, &b, sizeof(v));
		} else {
			// The subtraction is unsigned and wraps for remainders below 1000000. The cast to
			// int64_t turns it back into a negative number, so it must come before the cast to
			// double.
			v = (double)(int64_t)(rng() % 2000001 - 1000000) / (double)(1 << (rng() % 20));
		}
		if (!std::isfinite(v))
			continue;
		int decimals = (int)(rng() % 14) - 1;
		// Mirrors the formatter's default and its cap. The draw above gives -1 to 12, so the cap
		// itself is exercised only by the table in FixedFormatting.
		int used = decimals < 0 ? 6 : MIN(decimals, 12);
		int len = snprintf(buf, sizeof(buf), "%.*f", used, v);
		// Without this check the zeros of a whole number would be stripped as well, and "100"
		// would become "1".
		if (strchr(buf, '.')) {
			while (len > 1 && buf[len - 1] == '0')
				len--;
			if (len > 1 && buf[len - 1] == '.')
				len--;
		}
		buf[len] = 0;
		ASSERT_EQ(String::num(v, decimals), buf) << v << " " << decimals;
		snprintf(buf, sizeof(buf), "%lg", v);
		ASSERT_EQ(String::num_scientific(v), buf) << v;
	}
}

TEST(StringNumbers, ScientificFormatting) {
	EXPECT_EQ(String::num_scientific(1e20), "1e+20");
	EXPECT_EQ(String::num_scientific(0.5), "0.5");
	EXPECT_EQ(String::num_scientific(123456789), "1.23457e+08");
	EXPECT_EQ(rtoss(1e-5), "1e-05");
	EXPECT_EQ(String::num_scientific(-INFINITY), "-inf");
}

TEST(StringNumbers, RealFormatting) {
	struct Row {
		double value;
		const char *text;
	};
	// At least one decimal is written, and at most six. An exact fraction stops at its last digit,
	// as 0.25 does, while 3.14159 has no exact binary form and fills all six places. Negative zero
	// loses its sign, unlike in num. 16777217.5 needs more digits than a float holds, so it would
	// catch a narrowing to float.
	const Row rows[] = {
		{ 1.0, "1.0" },
		{ -2.5, "-2.5" },
		{ 0.9999999, "1.000000" },
		{ 3.14159, "3.141590" },
		{ 1e-7, "0.000000" },
		{ -0.0, "0.0" },
		{ 0.0, "0.0" },
		{ 0.5, "0.5" },
		{ 0.25, "0.25" },
		{ 16777217.5, "16777217.5" },
		{ 2147483583.5, "2147483583.5" },
		{ -2147483647.0, "-2147483647.0" },
		// Outside the range of the digit walk: the fixed formatter.
		{ 2147483648.0, "2147483648" },
		{ -1e20, "-100000000000000000000" },
		{ INFINITY, "inf" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(String::num_real(r.value), r.text) << r.value;
}

TEST(StringNumbers, IntegerFormatting) {
	struct Row {
		int64_t value;
		int base;
		bool upper;
		const char *text;
	};
	// INT64_MIN has no positive counterpart in int64_t, so its digits cannot come from simply
	// negating it. In base 2 it gives the longest text, a minus and 64 digits.
	const Row rows[] = {
		{ -42, 10, false, "-42" },
		{ 255, 16, false, "ff" },
		{ 255, 16, true, "FF" },
		{ 0, 2, false, "0" },
		{ 5, 2, false, "101" },
		{ 35, 36, false, "z" },
		{ -8, 8, false, "-10" },
		{ INT64_MIN, 10, false, "-9223372036854775808" },
		{ INT64_MAX, 10, false, "9223372036854775807" },
		{ INT64_MIN, 16, false, "-8000000000000000" },
		{ INT64_MIN, 2, false, "-1000000000000000000000000000000000000000000000000000000000000000" },
		{ 9, 10, false, "9" },
		{ 10, 10, false, "10" },
		{ 99, 10, false, "99" },
		{ 100, 10, false, "100" },
		{ -1005, 10, false, "-1005" },
		{ 1234567, 10, false, "1234567" },
		{ 0xABCDEF, 16, true, "ABCDEF" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(String::num_int64(r.value, r.base, r.upper), r.text) << r.value;
	EXPECT_EQ(itos(-42), "-42");
	EXPECT_EQ(itos(0), "0");

	// Bases run from 2 to 36. The two just outside give an empty string and one report each.
	ReportCapture capture;
	EXPECT_TRUE(String::num_int64(5, 1).empty());
	EXPECT_TRUE(String::num_int64(5, 37).empty());
	EXPECT_EQ(capture.count(), 2u);
}

TEST(StringNumbers, Padding) {
	struct Row {
		const char *text;
		int digits;
		const char *decimals;
		const char *zeros;
	};
	// Extra decimals are cut, not rounded: "1.567" gives "1.56", and a count of 0 drops the point
	// too. pad_zeros counts only the digits before the point and puts zeros after the sign, so
	// "-7" becomes "-007". Text that starts with the point or a letter gets no zeros.
	const Row rows[] = {
		{ "1.5", 2, "1.50", "01.5" },
		{ "1.567", 2, "1.56", "01.567" },
		{ "3", 2, "3.00", "03" },
		{ "1.5", 0, "1", "1.5" },
		{ "3", 0, "3", "3" },
		{ "7.5", 3, "7.500", "007.5" },
		{ "-7", 3, "-7.000", "-007" },
		{ "1234", 3, "1234.000", "1234" },
		{ ".5", 1, ".5", ".5" },
		{ "ab", 3, "ab.000", "ab" },
		{ "", 2, ".00", "" },
	};
	for (const Row &r : rows) {
		EXPECT_EQ(String(r.text).pad_decimals(r.digits), r.decimals) << r.text;
		EXPECT_EQ(String(r.text).pad_zeros(r.digits), r.zeros) << r.text;
	}
}
