/* The maths functions against Python's math module on a few hundred seeded
 * values each, argument domains kept where both sides are defined. */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "modules/kxscript/kx_functions.h"
#include "tests/modules/kxscript/kx_test_helpers.h"

namespace {

// Runs each listed maths function on random arguments and compares the results with those a Python
// script computes. Each call becomes a text line of function name and arguments, kept beside our
// own result. The lines go to the script in one temporary file, and its output is matched to ours
// by position, so both sides must keep the same order.
typedef KXFunctions F;

// One function with the range each argument is drawn from; entries past argc are not read.
struct MathCase {
	F::Function func;
	int argc;
	double lo[3];
	double hi[3];
};

/* A small deterministic generator, so every run checks the same values. */
struct Lcg {
	uint64_t state = 0x9E3779B97F4A7C15ull;
	double next(double p_lo, double p_hi) {
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		// The top 53 bits divided by 2^53 give a double from 0 up to but not including 1, with no
		// rounding.
		double unit = (double)(state >> 11) / 9007199254740992.0;
		return p_lo + (p_hi - p_lo) * unit;
	}
};

std::string hex(double p_value) {
	char buf[64];
	// Hexadecimal floating point is exact, so Python works on the same doubles.
	snprintf(buf, sizeof(buf), "%a", p_value);
	return buf;
}

bool close_enough(double p_a, double p_b) {
	if (std::isnan(p_a) || std::isnan(p_b))
		return std::isnan(p_a) && std::isnan(p_b);
	// Also settles equal infinities, whose difference would be NaN.
	if (p_a == p_b)
		return true;
	double scale = std::max(std::fabs(p_a), std::fabs(p_b));
	// About one unit in the last place: next to 1.0, an error of 2.2e-16 passes and one of 4.4e-16
	// does not.
	return std::fabs(p_a - p_b) <= scale * 4e-16;
}

TEST(KXFunctionsMath, AgainstPython) {
	const MathCase cases[] = {
		{ F::FUNC_SIN, 1, { -20 }, { 20 } },
		{ F::FUNC_COS, 1, { -20 }, { 20 } },
		{ F::FUNC_TAN, 1, { -1.5 }, { 1.5 } },
		{ F::FUNC_SINH, 1, { -20 }, { 20 } },
		{ F::FUNC_COSH, 1, { -20 }, { 20 } },
		{ F::FUNC_TANH, 1, { -5 }, { 5 } },
		{ F::FUNC_ASIN, 1, { -1 }, { 1 } },
		{ F::FUNC_ACOS, 1, { -1 }, { 1 } },
		{ F::FUNC_ATAN, 1, { -100 }, { 100 } },
		{ F::FUNC_ATAN2, 2, { -10, -10 }, { 10, 10 } },
		{ F::FUNC_SQRT, 1, { 0 }, { 1e6 } },
		{ F::FUNC_FMOD, 2, { -100, 0.5 }, { 100, 7 } },
		{ F::FUNC_FPOSMOD, 2, { -100, 0.5 }, { 100, 7 } },
		{ F::FUNC_FLOOR, 1, { -1e6 }, { 1e6 } },
		{ F::FUNC_CEIL, 1, { -1e6 }, { 1e6 } },
		{ F::FUNC_ROUND, 1, { -1e6 }, { 1e6 } },
		{ F::FUNC_POW, 2, { 0.01, -8 }, { 20, 8 } },
		{ F::FUNC_LOG, 1, { 1e-9 }, { 1e9 } },
		{ F::FUNC_EXP, 1, { -50 }, { 50 } },
		{ F::FUNC_EASE, 2, { -0.5, -4 }, { 1.5, 4 } },
		{ F::FUNC_STEPIFY, 2, { -1000, 0.01 }, { 1000, 10 } },
		{ F::FUNC_LERP, 3, { -100, -100, -1 }, { 100, 100, 2 } },
		{ F::FUNC_DECTIME, 3, { -100, 0, 0 }, { 100, 10, 2 } },
		{ F::FUNC_DEG2RAD, 1, { -1000 }, { 1000 } },
		{ F::FUNC_RAD2DEG, 1, { -20 }, { 20 } },
		{ F::FUNC_LINEAR2DB, 1, { 1e-6 }, { 1e3 } },
		{ F::FUNC_DB2LINEAR, 1, { -120 }, { 60 } },
		{ F::FUNC_ABS, 1, { -1e6 }, { 1e6 } },
	};
	const int per_case = 300;

	Lcg rng;
	std::ostringstream input;
	std::vector<std::pair<std::string, double>> ours; // the input line and our result
	for (const MathCase &c : cases) {
		for (int i = 0; i < per_case; i++) {
			Variant args[3];
			const Variant *ptrs[3] = { &args[0], &args[1], &args[2] };
			std::string line = F::get_func_name(c.func);
			for (int a = 0; a < c.argc; a++) {
				double v = rng.next(c.lo[a], c.hi[a]);
				// The draw above still happens, so the later values do not shift. The divisor of
				// fmod starts at 0.5 and never becomes 0.
				if (i == 0 && c.lo[a] <= 0 && c.hi[a] >= 0)
					v = 0; // each case also meets 0 where its domain has it
				args[a] = v;
				line += " " + hex(v);
			}
			Variant result;
			Variant::CallError error;
			F::call(c.func, ptrs, c.argc, result, error);
			ASSERT_EQ(error.error, Variant::CallError::CALL_OK) << line;
			ASSERT_EQ(result.get_type(), Variant::REAL) << line;
			input << line << "\n";
			ours.push_back({ line, (double)result });
		}
	}

	KXTempFile data(input.str());
	ASSERT_FALSE(data.path.empty());
	std::string output;
	ASSERT_EQ(run_python(kx_test_script("math_reference.py"), data.path, output), 0) << output;

	std::istringstream lines(output);
	std::string got;
	size_t i = 0;
	int mismatches = 0;
	while (std::getline(lines, got) && i < ours.size()) {
		double want = strtod(got.c_str(), nullptr);
		// Every mismatch is counted, but just the first 20 are printed.
		if (!close_enough(ours[i].second, want) && mismatches++ < 20)
			ADD_FAILURE() << ours[i].first << ": ours " << hex(ours[i].second) << ", python " << got;
		i++;
	}
	// Output that ends early would otherwise leave the remaining results unchecked.
	EXPECT_EQ(i, ours.size());
	EXPECT_EQ(mismatches, 0);
}

} // namespace
