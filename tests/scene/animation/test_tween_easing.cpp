// The tween's easing table: every transition and ease at the ends, the
// quarters and random points against the classic equations of Debian's
// libjs-jquery-easing under nodejs, and against a Python reference of the
// curves where the engine keeps constants of its own (expo, the in_out of
// back and elastic, every out_in); then the ends and joins that matter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "scene/animation/tween.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

namespace {

std::string source_file(const char *p_name) {
	const char *env = getenv("TARVO_SOURCE_DIR");
	std::string dir = env && *env ? env : ".";
	return dir + "/tests/scene/animation/" + p_name;
}

struct Sample {
	int trans;
	int ease;
	float t, b, c, d;
};

/* Every pair at 0, d/4, d/2, 3d/4 and d, then 100 random points each. */
std::vector<Sample> make_samples() {
	uint32_t state = 123;
	auto next = [&state](float p_lo, float p_hi) {
		state = state * 1664525u + 1013904223u;
		return p_lo + (p_hi - p_lo) * float(state >> 8) / float(1 << 24);
	};
	std::vector<Sample> samples;
	for (int trans = 0; trans < Tween::TRANS_COUNT; trans++) {
		for (int ease = 0; ease < Tween::EASE_COUNT; ease++) {
			const float b = next(-2, 2), c = next(-2, 2), d = next(0.25f, 3);
			for (float k : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
				samples.push_back({ trans, ease, d * k, b, c, d });
			for (int i = 0; i < 100; i++) {
				const float dd = next(0.1f, 3);
				samples.push_back({ trans, ease, next(0, dd), next(-2, 2), next(-2, 2), dd });
			}
		}
	}
	return samples;
}

/* The rows where the engine's curve is the plugin's: not expo, not the
 * in_out of back and elastic, and no out_in. */
bool classic(const Sample &p_s) {
	if (p_s.trans == Tween::TRANS_EXPO || p_s.ease == Tween::EASE_OUT_IN)
		return false;
	return !(p_s.ease == Tween::EASE_IN_OUT && (p_s.trans == Tween::TRANS_BACK || p_s.trans == Tween::TRANS_ELASTIC));
}

/* Single-precision agreement: 1e-6 relative, 1e-6 absolute near 0. */
bool close(double p_want, float p_got) {
	return std::fabs(p_want - p_got) <= 1e-6 * std::max(1.0, std::fabs(p_want));
}

void compare_with(const char *p_peer, const std::string &p_program, const std::string &p_script, const std::vector<Sample> &p_samples, bool p_classic_only) {
	TempFolder tmp;
	std::ostringstream rows;
	rows.precision(17); // the peers read the very floats the engine gets
	for (const Sample &s : p_samples)
		rows << s.trans << " " << s.ease << " " << s.t << " " << s.b << " " << s.c << " " << s.d << "\n";
	tmp.write("rows.txt", rows.str());
	std::vector<std::string> lines = run_peer_merged({ p_program, p_script, tmp.at("rows.txt") }).lines();
	ASSERT_EQ(lines.size(), p_samples.size()) << p_peer << ": " << (lines.empty() ? "" : lines[0]);
	int compared = 0;
	for (size_t i = 0; i < p_samples.size(); i++) {
		const Sample &s = p_samples[i];
		if (p_classic_only && !classic(s))
			continue;
		ASSERT_NE(lines[i], "-") << p_peer << " has no curve for " << s.trans << " " << s.ease;
		const double want = std::stod(lines[i]);
		const float got = Tween::_run_equation(Tween::TransitionType(s.trans), Tween::EaseType(s.ease), s.t, s.b, s.c, s.d);
		EXPECT_TRUE(close(want, got)) << p_peer << " trans " << s.trans << " ease " << s.ease << " t " << s.t << " b " << s.b << " c " << s.c
		                              << " d " << s.d << ": " << want << " vs " << got;
		compared++;
	}
	EXPECT_GT(compared, 0);
}

} // namespace

TEST(TweenEasing, ClassicCurvesMatchTheJQueryEasingPlugin) {
	std::vector<Sample> samples = make_samples();
	compare_with("jquery-easing", "/usr/bin/nodejs", source_file("tween_easing_peer.js"), samples, true);
}

TEST(TweenEasing, EveryCurveMatchesItsReferenceDefinition) {
	std::vector<Sample> samples = make_samples();
	compare_with("reference", "/usr/bin/python3", source_file("tween_easing_reference.py"), samples, false);
}

// Every curve starts at b exactly; every one ends at b + c except expo's in
// and out_in, which keep their thousandth short; every out_in passes b + c/2
// at the middle.
TEST(TweenEasing, EndsAndMiddles) {
	const float b = 3.0f, c = -2.0f, d = 1.5f;
	for (int trans = 0; trans < Tween::TRANS_COUNT; trans++) {
		for (int ease = 0; ease < Tween::EASE_COUNT; ease++) {
			Tween::TransitionType tt = Tween::TransitionType(trans);
			Tween::EaseType et = Tween::EaseType(ease);
			EXPECT_FLOAT_EQ(Tween::_run_equation(tt, et, 0, b, c, d), b) << trans << " " << ease;
			float end = b + c;
			if (trans == Tween::TRANS_EXPO && ease == Tween::EASE_IN)
				end = b + 0.999f * c;
			if (trans == Tween::TRANS_EXPO && ease == Tween::EASE_OUT_IN)
				end = b + 0.9995f * c;
			EXPECT_NEAR(Tween::_run_equation(tt, et, d, b, c, d), end, 1e-6) << trans << " " << ease;
			if (ease == Tween::EASE_OUT_IN) {
				EXPECT_NEAR(Tween::_run_equation(tt, et, d / 2, b, c, d), b + c / 2, 1e-6) << trans;
			}
		}
	}
	EXPECT_EQ(Tween::_run_equation(Tween::TRANS_EXPO, Tween::EASE_IN, 0, b, c, d), b);
	EXPECT_EQ(Tween::_run_equation(Tween::TRANS_ELASTIC, Tween::EASE_IN_OUT, d, b, c, d), b + c);
}

// The shapes that tell the curves apart: back dips and overshoots (further
// in in_out), bounce touches the end at each breakpoint, expo's in_out steps
// by 0.00075c at the middle.
TEST(TweenEasing, OvershootsBouncesAndSteps) {
	auto E = [](Tween::TransitionType p_t, Tween::EaseType p_e, float p_u) { return Tween::_run_equation(p_t, p_e, p_u, 0, 1, 1); };
	EXPECT_NEAR(E(Tween::TRANS_BACK, Tween::EASE_IN, 0.42f), -0.1f, 0.01f);
	EXPECT_GT(E(Tween::TRANS_BACK, Tween::EASE_OUT, 0.58f), 1.09f);
	float in_out_min = 0;
	for (float u = 0; u < 0.5f; u += 0.01f)
		in_out_min = std::min(in_out_min, E(Tween::TRANS_BACK, Tween::EASE_IN_OUT, u));
	EXPECT_LT(in_out_min, -0.09f); // s = 2.5949 on half the time: about -0.0999
	EXPECT_EQ(E(Tween::TRANS_BACK, Tween::EASE_IN_OUT, 1), 1.0f);

	for (float u : { 1 / 2.75f, 2 / 2.75f, 2.5f / 2.75f }) {
		EXPECT_NEAR(E(Tween::TRANS_BOUNCE, Tween::EASE_OUT, u), 1.0f, 1e-5) << u;
		// the parabolas meet
		EXPECT_NEAR(E(Tween::TRANS_BOUNCE, Tween::EASE_OUT, std::nextafter(u, 0.0f)), E(Tween::TRANS_BOUNCE, Tween::EASE_OUT, u), 1e-5) << u;
	}
	EXPECT_EQ(E(Tween::TRANS_BOUNCE, Tween::EASE_OUT, 1), 1.0f);

	const float below = E(Tween::TRANS_EXPO, Tween::EASE_IN_OUT, std::nextafter(0.5f, 0.0f));
	const float at = E(Tween::TRANS_EXPO, Tween::EASE_IN_OUT, 0.5f);
	EXPECT_NEAR(below, 0.4995f, 1e-6);
	EXPECT_NEAR(at, 0.50025f, 1e-6);

	// linear is c t / d + b in every ease; every curve mirrors with c < 0
	for (int ease = 0; ease < Tween::EASE_COUNT; ease++)
		EXPECT_FLOAT_EQ(Tween::_run_equation(Tween::TRANS_LINEAR, Tween::EaseType(ease), 0.3f, 1, 2, 1.2f), 1.5f);
	for (int trans = 0; trans < Tween::TRANS_COUNT; trans++) {
		for (int ease = 0; ease < Tween::EASE_COUNT; ease++) {
			EXPECT_NEAR(Tween::_run_equation(Tween::TransitionType(trans), Tween::EaseType(ease), 0.7f, 0, -1, 2),
			        -Tween::_run_equation(Tween::TransitionType(trans), Tween::EaseType(ease), 0.7f, 0, 1, 2), 1e-6)
			        << trans << " " << ease;
		}
	}
}

// Outside 0 <= t <= d the formulas extrapolate: nothing clamps.
TEST(TweenEasing, NoClampingOutsideTheDuration) {
	EXPECT_FLOAT_EQ(Tween::_run_equation(Tween::TRANS_LINEAR, Tween::EASE_IN, 2, 0, 1, 1), 2.0f);
	EXPECT_FLOAT_EQ(Tween::_run_equation(Tween::TRANS_QUAD, Tween::EASE_IN, -1, 0, 1, 1), 1.0f);
	EXPECT_FLOAT_EQ(Tween::_run_equation(Tween::TRANS_CUBIC, Tween::EASE_IN, 2, 0, 1, 1), 8.0f);
}
