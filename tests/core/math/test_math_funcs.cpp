// Scalar functions and the shared generator: the rounding rules, the easing
// curves, the prime table's end, and a generator that stays one sequence when
// several threads draw from it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "core/math/math_funcs.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

struct Unary {
	double x;
	double expected;
};

void expect_same(double p_actual, double p_expected) {
	EXPECT_EQ(p_actual, p_expected);
	EXPECT_EQ(std::signbit(p_actual), std::signbit(p_expected)) << p_actual << " vs " << p_expected;
}

} // namespace

TEST(MathFuncs, FloorCeilRoundKeepTheirSignsAndLargeValues) {
	const double big = 4503599627370496.0; // 2^52
	const Unary floors[] = {
		{ -0.5, -1.0 },
		{ 0.5, 0.0 },
		{ 2.0, 2.0 },
		{ -2.0, -2.0 },
		{ -2.5, -3.0 },
		{ -0.0, 0.0 },
		{ big + 1, big + 1 },
		{ -big - 2, -big - 2 },
		{ 1e300, 1e300 },
	};
	for (const Unary &u : floors)
		expect_same(Math::floor(u.x), u.expected);

	const Unary ceils[] = {
		{ -0.5, 0.0 },
		{ 0.5, 1.0 },
		{ 2.0, 2.0 },
		{ -2.5, -2.0 },
		{ 2.000001, 3.0 },
		{ -big * 4, -big * 4 },
	};
	for (const Unary &u : ceils)
		expect_same(Math::ceil(u.x), u.expected);

	const Unary rounds[] = {
		{ 2.5, 3.0 },
		{ -2.5, -3.0 },
		{ -0.2, -0.0 },
		{ 0.49999, 0.0 },
		{ 1.5, 2.0 },
		{ -1.5, -2.0 },
	};
	for (const Unary &u : rounds)
		expect_same(Math::round(u.x), u.expected);

	EXPECT_TRUE(std::isnan(Math::floor(std::nan(""))));
	EXPECT_TRUE(std::isnan(Math::ceil(std::nan(""))));
}

TEST(MathFuncs, RemaindersAndSteps) {
	struct Binary {
		double a, b, expected;
	};
	const Binary fposmods[] = { { -1, 3, 2 }, { -3, 3, 3 }, { 5, 3, 2 }, { 0, 3, 0 }, { -7.5, 2, 0.5 } };
	for (const Binary &r : fposmods)
		EXPECT_EQ(Math::fposmod(r.a, r.b), r.expected) << r.a << " " << r.b;

	EXPECT_EQ(Math::fmod(-7, 3), -1);
	EXPECT_TRUE(std::isnan(Math::fmod(1, 0)));

	const Binary stepifies[] = { { 7.4, 2, 8 }, { 7.4, 0, 7.4 }, { -7.3, 2, -8 }, { 0.26, 0.25, 0.25 } };
	for (const Binary &r : stepifies)
		EXPECT_EQ(Math::stepify(r.a, r.b), r.expected) << r.a << " " << r.b;

	struct Decimals {
		double step;
		int expected;
	};
	const Decimals decimals[] = {
		{ 1, 0 },
		{ 0.5, 1 },
		{ 0.1, 1 },
		{ 0.25, 1 },
		{ 0.01, 2 },
		{ 0.001, 3 },
		{ 1e-8, 8 },
		{ 0, 9 },
		{ 1e-12, 9 },
		{ -0.01, 2 },
	};
	for (const Decimals &d : decimals)
		EXPECT_EQ(Math::step_decimals(d.step), d.expected) << d.step;

	const struct {
		double value, amount, step, expected;
	} dectimes[] = { { -5, 2, 1, -3 }, { 1, 2, 1, 0 }, { 5, 1, 0.5, 4.5 }, { -1, 2, 1, -0.0 } };
	for (const auto &d : dectimes)
		expect_same(Math::dectime(d.value, d.amount, d.step), d.expected);
}

TEST(MathFuncs, EaseCurves) {
	const struct {
		double x, curve, expected;
	} rows[] = {
		{ 0.25, 2, 0.0625 }, // ease-in
		{ 0.25, -2, 0.125 }, // in-out, first half
		{ 0.75, -2, 0.875 }, // in-out, second half mirrors the first
		{ 0.3, 0, 0 },
		{ 1.5, 2, 1 }, // clamped first
		{ -1, 0.5, 0 },
		{ 0.5, 1, 0.5 },
		{ 0.5, 0.5, 0.75 }, // ease-out: 1 - (0.5)^2
	};
	for (const auto &r : rows)
		EXPECT_DOUBLE_EQ(Math::ease(r.x, r.curve), r.expected) << r.x << " " << r.curve;
}

TEST(MathFuncs, LargerPrimeAndItsEnd) {
	const struct {
		uint32_t n, expected;
	} rows[] = { { 0, 5 }, { 4, 5 }, { 5, 13 }, { 12289, 24593 }, { 1610612740, 1610612741 } };
	for (const auto &r : rows)
		EXPECT_EQ(Math::larger_prime(r.n), r.expected) << r.n;

	ReportCapture capture;
	EXPECT_EQ(Math::larger_prime(1610612741), 0u);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' primes[idx]==0 ' is true. returned: 0");
	EXPECT_EQ(capture.last().function, "larger_prime");
	EXPECT_EQ(capture.last().file, "core/math/math_funcs.cpp");
}

TEST(MathFuncs, NanAndInfAreDetected) {
	const double inf = std::numeric_limits<double>::infinity();
	EXPECT_TRUE(Math::is_nan(std::nan("")));
	EXPECT_FALSE(Math::is_nan(inf));
	EXPECT_FALSE(Math::is_nan(1.0));
	EXPECT_TRUE(Math::is_inf(inf));
	EXPECT_TRUE(Math::is_inf(-inf));
	EXPECT_FALSE(Math::is_inf(std::nan("")));
	EXPECT_FALSE(Math::is_inf(1e308));
}

TEST(MathFuncs, ConversionsAndFastFtoi) {
	EXPECT_EQ(Math::deg2rad(180), 180 * 0.017453292519943295);
	EXPECT_EQ(Math::rad2deg(1), 57.29577951308232);
	const struct {
		float x;
		int expected;
	} rows[] = { { 1.5f, 2 }, { -1.5f, -2 }, { 1.49f, 1 }, { 0.0f, 0 }, { -0.4f, 0 } };
	for (const auto &r : rows)
		EXPECT_EQ(Math::fast_ftoi(r.x), r.expected) << r.x;
}

TEST(MathFuncs, DecibelConversions) {
	// Against the plain formulas, 20 log10 and 10^(dB/20), to a few ulps; the
	// exact values are the natural-log forms every caller used before.
	const double values[] = { 1e-6, 0.001, 0.25, 0.5, 1.0, 2.0, 10.0, 1234.5 };
	for (double v : values) {
		SCOPED_TRACE(v);
		EXPECT_NEAR(Math::linear2db(v), 20.0 * std::log10(v), 1e-12 * std::max(1.0, std::fabs(20.0 * std::log10(v))));
		EXPECT_EQ(Math::linear2db(v), std::log(v) * 8.685889638065037);
		const double db = v - 40.0;
		EXPECT_NEAR(Math::db2linear(db), std::pow(10.0, db / 20.0), 1e-13 * std::pow(10.0, db / 20.0));
		EXPECT_EQ(Math::db2linear(db), std::exp(db * 0.11512925464970228));
	}
	EXPECT_EQ(Math::db2linear(0.0), 1.0);
	EXPECT_EQ(Math::linear2db(1.0), 0.0);
	EXPECT_EQ(Math::linear2db(0.0), -std::numeric_limits<double>::infinity());
	EXPECT_TRUE(std::isnan(Math::linear2db(-1.0)));
	// The round trip comes back within an ulp or two.
	for (double db : { -80.0, -6.0, 0.5, 12.0 })
		EXPECT_NEAR(Math::linear2db(Math::db2linear(db)), db, 1e-12 * std::max(1.0, std::fabs(db))) << db;
}

TEST(MathFuncs, TheOsObjectSeedsTheGenerator) {
	// Started as the program starts: the OS object exists and nothing has
	// drawn from the generator yet.
	EXPECT_IN_FRESH_PROCESS({
		EXPECT_EQ(Math::default_seed.load(), 1234567u);
		uint32_t state = 1234567;
		uint32_t first = Math::rand_from_seed(&state);
		EXPECT_EQ(Math::rand(), first);
	});
}

TEST(MathFuncs, GeneratorStepsFromKnownStates) {
	// The OS object of the test run seeded the generator at construction.
	uint32_t state = 1234567;
	uint32_t first = Math::rand_from_seed(&state);
	uint32_t s = 1234567;
	s ^= s << 13;
	s ^= s >> 17;
	s ^= s << 5;
	EXPECT_EQ(state, s);
	EXPECT_EQ(first, s & 0x7FFFFFFF);

	uint32_t zero = 0;
	EXPECT_EQ(Math::rand_from_seed(&zero), 761887u);
	EXPECT_EQ(zero, 0x800BA01Fu);

	Math::seed(0);
	EXPECT_EQ(Math::randf(), 0.00035478128136823945);
	EXPECT_EQ(Math::default_seed.load(), 0x800BA01Fu);
	uint32_t follow = 0x800BA01F;
	EXPECT_EQ(Math::rand(), Math::rand_from_seed(&follow));

	// randf reaches exactly 1 only for the largest step result.
	EXPECT_EQ(0x7FFFFFFF * Math::RANDOM_SCALE, 1.0);

	Math::seed(99);
	uint32_t mirror = 99;
	uint32_t r = Math::rand_from_seed(&mirror);
	EXPECT_EQ(Math::random(10, 20), 10 + (20.0 - 10) * Math::RANDOM_SCALE * r);
	r = Math::rand_from_seed(&mirror);
	double down = Math::random(20, 10); // reversed bounds run downwards
	EXPECT_EQ(down, 20 + (10.0 - 20) * Math::RANDOM_SCALE * r);
	EXPECT_LE(down, 20);
	EXPECT_GE(down, 10);
}

TEST(MathFuncs, RandomizeReseedsFromTheClock) {
	Math::seed(7);
	Math::randomize();
	uint32_t after = Math::default_seed.load();
	Math::seed(7);
	EXPECT_NE(after, 7u);
	// The reseeded state is not simply the next state of the old one.
	uint32_t next = 7;
	Math::rand_from_seed(&next);
	EXPECT_NE(after, next);
}

TEST(MathFuncs, ConcurrentDrawsAreOneSequence) {
	const int threads = 4;
	const int per_thread = 20000;
	Math::seed(424242);
	std::vector<std::vector<uint32_t>> drawn(threads);
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([&drawn, t]() {
			drawn[t].reserve(per_thread);
			for (int i = 0; i < per_thread; i++)
				drawn[t].push_back(Math::rand());
		});
	}
	for (std::thread &w : workers)
		w.join();

	std::vector<uint32_t> all;
	for (const std::vector<uint32_t> &d : drawn)
		all.insert(all.end(), d.begin(), d.end());
	std::vector<uint32_t> expected;
	uint32_t state = 424242;
	for (int i = 0; i < threads * per_thread; i++)
		expected.push_back(Math::rand_from_seed(&state));
	std::sort(all.begin(), all.end());
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(all, expected); // no step lost, none taken twice
	EXPECT_EQ(Math::default_seed.load(), state);
}
