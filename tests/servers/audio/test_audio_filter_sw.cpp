// Biquad design per mode against values worked out by hand, the processor
// and the response, and both against outside peers: sox's biquads for the
// impulse responses, scipy's freqz and lfilter for the same coefficients.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "servers/audio/audio_filter_sw.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

namespace {

typedef AudioFilterSW F;

// Sets every parameter first and prepares the coefficients last, since they are worked out from
// the values held at that moment. Only the coefficients come back; the filter itself is gone on
// return, so tests that need get_response or a Processor build their own.
F::Coeffs design(F::Mode p_mode, float p_cutoff, float p_resonance, float p_gain = 1.0f, int p_stages = 1, float p_rate = 44100.0f) {
	F filter;
	filter.set_mode(p_mode);
	filter.set_cutoff(p_cutoff);
	filter.set_resonance(p_resonance);
	filter.set_gain(p_gain);
	filter.set_stages(p_stages);
	filter.set_sampling_rate(p_rate);
	F::Coeffs c;
	filter.prepare_coefficients(&c);
	return c;
}

/* The impulse response of a Processor running p_coeffs' filter. */
std::vector<float> impulse_response(F &p_filter, int p_length, float p_amplitude) {
	// p_length must be at least 1, as the next line writes the first sample.
	std::vector<float> out(p_length, 0.0f);
	out[0] = p_amplitude;
	F::Processor processor;
	processor.set_filter(&p_filter);
	// Needed after set_filter: until this call the processor's coefficients are zero and the
	// output would be silence.
	processor.update_coeffs();
	processor.process(out.data(), p_length);
	return out;
}

// Raw 32-bit floats in the machine's byte order with no header, which is what sox's f32 type and
// numpy's float32 read here. A failed open ends this helper only, not the test that called it.
void write_floats(const std::string &p_path, const std::vector<float> &p_values) {
	FILE *f = fopen(p_path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite(p_values.data(), sizeof(float), p_values.size(), f);
	fclose(f);
}

// A file that cannot be opened gives an empty vector, so the callers' size check catches it.
// Leftover bytes shorter than one float are dropped.
std::vector<float> read_floats(const std::string &p_path) {
	std::vector<float> values;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return values;
	float v;
	while (fread(&v, sizeof(float), 1, f) == 1)
		values.push_back(v);
	fclose(f);
	return values;
}

} // namespace

// a1 and a2 are stored with the sign that lets them be added: y = b0·x + b1·x1 + b2·x2 + a1·y1 +
// a2·y2. For the low-pass at 0 Hz this gives 0.2941289 / (1 - 0.9153268 + 0.2094558) = 1. In the
// bandlimit row the resonance, 500, acts as a second band edge in Hz: 1.8149838 / 1.8441528 =
// 0.98418 is the cosine of the centre, 1250 Hz, midway between 500 and 2000.
TEST(AudioFilterSW, CoefficientsPerModeWorkedOutByHand) {
	struct Row {
		const char *name;
		F::Coeffs c;
		double a1, a2, b0, b1, b2;
	} rows[] = {
		{ "lowpass defaults", design(F::MODE_LOWPASS, 5000, 0.5f), 0.9153268, -0.2094558, 0.0735322, 0.1470645, 0.0735322 },
		{ "bandpass", design(F::MODE_BANDPASS, 5000, 0.5f), 1.1407876, -0.5073656, 0.3483451, 0.0, -0.3483451 },
		{ "peak", design(F::MODE_PEAK, 1000, 1.0f, 2.0f), 1.9339662, -0.9653221, 1.0231186, -1.9339662, 0.9306442 },
		{ "bandlimit", design(F::MODE_BANDLIMIT, 2000, 500.0f), 1.8149838, -0.8441528, 0.0779236, 0.0, -0.0779236 },
		// High-pass and notch share the low-pass's poles at 5000 Hz, Q 0.5.
		{ "highpass", design(F::MODE_HIGHPASS, 5000, 0.5f), 0.9153268, -0.2094558, 0.5311957, -1.0623914, 0.5311957 },
		{ "notch", design(F::MODE_NOTCH, 5000, 0.5f), 0.9153268, -0.2094558, 0.6047279, -0.9153268, 0.6047279 },
	};
	// The rows can be checked against each other: low-pass plus high-pass numerator gives the
	// notch's, 0.0735322 + 0.5311957 = 0.6047279.
	for (const Row &row : rows) {
		EXPECT_NEAR(row.c.a1, row.a1, 1e-6) << row.name;
		EXPECT_NEAR(row.c.a2, row.a2, 1e-6) << row.name;
		EXPECT_NEAR(row.c.b0, row.b0, 1e-6) << row.name;
		EXPECT_NEAR(row.c.b1, row.b1, 1e-6) << row.name;
		EXPECT_NEAR(row.c.b2, row.b2, 1e-6) << row.name;
	}
}

TEST(AudioFilterSW, LimitsAndStages) {
	// The cutoff is limited to 0.5 × rate + 512 and raised to 1 Hz.
	F::Coeffs limited = design(F::MODE_LOWPASS, 30000, 0.5f);
	// 0.5 × 44100 + 512 = 22562, so 30000 is brought down to this value.
	F::Coeffs at_limit = design(F::MODE_LOWPASS, 22562, 0.5f);
	// A byte comparison, stricter than a tolerance: once limited, both inputs are the same number
	// and must give identical coefficients.
	EXPECT_EQ(memcmp(&limited, &at_limit, sizeof(F::Coeffs)), 0);
	F::Coeffs zero = design(F::MODE_LOWPASS, 0, 0.5f);
	F::Coeffs one = design(F::MODE_LOWPASS, 1, 0.5f);
	EXPECT_EQ(memcmp(&zero, &one, sizeof(F::Coeffs)), 0);
	// A resonance of zero or below acts as 0.0001.
	F::Coeffs q0 = design(F::MODE_LOWPASS, 5000, 0.0f);
	F::Coeffs qneg = design(F::MODE_LOWPASS, 5000, -3.0f);
	F::Coeffs qmin = design(F::MODE_LOWPASS, 5000, 0.0001f);
	EXPECT_EQ(memcmp(&q0, &qneg, sizeof(F::Coeffs)), 0);
	// At so low a Q, a2 comes close to +1: alpha is 0.6536 / 0.0002 = 3268, and 3267 / 3269 =
	// 0.9994.
	EXPECT_NEAR(q0.a2, qmin.a2, 1e-6);
	// Two stages: Q 4 acts as 2, gain 8 as 8^(1/3) = 2.
	F::Coeffs lowpass2 = design(F::MODE_LOWPASS, 5000, 4.0f, 1.0f, 2);
	F::Coeffs lowpass1 = design(F::MODE_LOWPASS, 5000, 2.0f, 1.0f, 1);
	EXPECT_EQ(memcmp(&lowpass2, &lowpass1, sizeof(F::Coeffs)), 0);
	F::Coeffs shelf2 = design(F::MODE_HIGHSHELF, 5000, 1.0f, 8.0f, 2);
	F::Coeffs shelf1 = design(F::MODE_HIGHSHELF, 5000, 1.0f, 2.0f, 1);
	// The cube root is not exact in floating point, hence a tolerance here where the low-pass pair
	// above is compared byte by byte.
	EXPECT_NEAR(shelf2.b0, shelf1.b0, 1e-6);
	EXPECT_NEAR(shelf2.a1, shelf1.a1, 1e-6);
	// Peak with gain 1 is flat.
	F::Coeffs flat = design(F::MODE_PEAK, 3000, 0.7f, 1.0f);
	// With b0 = 1, b1 = -a1 and b2 = -a2 the numerator equals the denominator, so every frequency
	// passes unchanged.
	EXPECT_FLOAT_EQ(flat.b0, 1.0f);
	EXPECT_FLOAT_EQ(flat.b1, -flat.a1);
	EXPECT_FLOAT_EQ(flat.b2, -flat.a2);
}

TEST(AudioFilterSW, ResponseAndShelves) {
	F filter;
	F::Coeffs c;
	// Nothing was set, so these are the defaults: low-pass, 5000 Hz, resonance 0.5.
	filter.prepare_coefficients(&c);
	EXPECT_NEAR(filter.get_response(0, &c), 1.0f, 1e-5);
	// The response is power, not amplitude: at the cutoff a low-pass has amplitude Q, and 0.5² =
	// 0.25.
	EXPECT_NEAR(filter.get_response(5000, &c), 0.25f, 1e-5);

	filter.set_mode(F::MODE_PEAK);
	filter.set_cutoff(1000);
	filter.set_resonance(1);
	filter.set_gain(2);
	filter.prepare_coefficients(&c);
	// From the peak row of the coefficient table: at 1000 Hz the squared numerator is 0.0001724
	// and the squared denominator 0.0001552, which gives 1.111.
	EXPECT_NEAR(filter.get_response(1000, &c), 1.111f, 1e-3);

	// The shelves scale their numerator by G once more: a low shelf with gain
	// G passes G⁴ of the power at 0 Hz and 1 at Nyquist; a high shelf the
	// other way round.
	for (F::Mode mode : { F::MODE_LOWSHELF, F::MODE_HIGHSHELF }) {
		filter.set_mode(mode);
		filter.set_cutoff(2000);
		filter.set_resonance(0.7f);
		filter.set_gain(2.0f);
		filter.prepare_coefficients(&c);
		float low = filter.get_response(0, &c), high = filter.get_response(22050, &c);
		// Picks the end that the shelf boosts: 2⁴ = 16 at 0 Hz for the low shelf, at 22050 Hz for
		// the high one.
		EXPECT_NEAR(mode == F::MODE_LOWSHELF ? low : high, 16.0f, 1e-3) << mode;
		EXPECT_NEAR(mode == F::MODE_LOWSHELF ? high : low, 1.0f, 1e-3) << mode;
	}
}

TEST(AudioFilterSW, ProcessorHistoryStrideAndDetachedState) {
	F filter;
	filter.set_mode(F::MODE_LOWPASS);
	filter.set_cutoff(3000);
	F::Processor whole;
	whole.set_filter(&filter);
	whole.update_coeffs();

	std::vector<float> signal(64);
	// A sine with a jump of 0.5 on every seventh sample, so that the signal is not smooth.
	for (int i = 0; i < 64; i++)
		signal[i] = (float)sin(i * 0.3) + ((i % 7) ? 0.0f : 0.5f);
	std::vector<float> once = signal;
	whole.process(once.data(), 64);

	// In two calls the history carries over; with stride 2 the other values
	// stay as they were.
	F::Processor split;
	split.set_filter(&filter);
	split.update_coeffs();
	// The 7.0 in the odd places is a marker that the filter must not touch.
	std::vector<float> interleaved(128, 7.0f);
	for (int i = 0; i < 64; i++)
		interleaved[i * 2] = signal[i];
	split.process(interleaved.data(), 20, 2);
	// The length counts samples, not floats: 20 samples at stride 2 cover 40 floats, so the second
	// call starts at 40 and does the remaining 44 of 64.
	split.process(interleaved.data() + 40, 44, 2);
	for (int i = 0; i < 64; i++) {
		// Exact equality: neither the split nor the stride may change the arithmetic.
		EXPECT_EQ(interleaved[i * 2], once[i]) << i;
		EXPECT_EQ(interleaved[i * 2 + 1], 7.0f);
	}

	// Without update_coeffs the coefficients are zero: silence. Without a
	// filter nothing changes.
	F::Processor stale;
	stale.set_filter(&filter);
	std::vector<float> silenced = signal;
	stale.process(silenced.data(), 64);
	for (float v : silenced)
		EXPECT_EQ(v, 0.0f);
	F::Processor detached;
	std::vector<float> kept = signal;
	detached.process(kept.data(), 64);
	// Both calls must accept a processor without a filter; the comparison comes after the two.
	detached.update_coeffs();
	EXPECT_EQ(kept, signal);
}

/* sox's two-pole low-pass, high-pass and band-reject are the same biquads:
 * their impulse responses match ours within 1e-4. */
TEST(AudioFilterSW, ImpulseResponsesMatchSox) {
	TempFolder folder;
	const int length = 512;
	// Half of full scale leaves headroom, since sox clips samples beyond ±1.
	const float amplitude = 0.5f;
	std::vector<float> impulse(length, 0.0f);
	impulse[0] = amplitude;
	write_floats(folder.at("impulse.f32"), impulse);

	// The effect text repeats the mode, cutoff and Q of its row, and the two must be changed
	// together. The q suffix makes sox read the width as a Q.
	struct Row {
		F::Mode mode;
		float cutoff, q;
		std::string effect;
	} rows[] = {
		{ F::MODE_LOWPASS, 5000, 0.5f, "lowpass -2 5000 0.5q" },
		{ F::MODE_LOWPASS, 800, 2.0f, "lowpass -2 800 2q" },
		{ F::MODE_HIGHPASS, 3000, 0.707f, "highpass -2 3000 0.707q" },
		{ F::MODE_HIGHPASS, 12000, 1.5f, "highpass -2 12000 1.5q" },
		{ F::MODE_NOTCH, 1000, 0.7f, "bandreject 1000 0.7q" },
		{ F::MODE_NOTCH, 6000, 3.0f, "bandreject 6000 3q" },
	};
	for (const Row &row : rows) {
		std::string out = folder.at("out.f32");
		// The input has no header, so its type, rate and channel count must stand before its name.
		// -D turns dithering off, as added noise would spoil the comparison.
		std::vector<std::string> sox = { "sox", "-D", "-t", "f32", "-r", "44100", "-c", "1", folder.at("impulse.f32"), "-t", "f32", out };
		for (const std::string &word : peer_words(row.effect))
			sox.push_back(word);
		std::string log = run_peer_merged(sox).out;
		std::vector<float> theirs = read_floats(out);
		// Stops before the loop below would read past a short result, and shows what sox printed.
		ASSERT_EQ((int)theirs.size(), length) << row.effect << ": " << log;

		F filter;
		filter.set_mode(row.mode);
		filter.set_cutoff(row.cutoff);
		filter.set_resonance(row.q);
		// No rate is set on the filter, so its default has to be the 44100 given to sox.
		std::vector<float> ours = impulse_response(filter, length, amplitude);
		double worst = 0;
		for (int i = 0; i < length; i++)
			worst = fmax(worst, fabs((double)ours[i] - theirs[i]));
		EXPECT_LT(worst, 1e-4) << row.effect;
	}
}

/* scipy.signal.freqz and lfilter on the very coefficients: the response
 * within 1e-5 and the processed signal within 1e-5. */
TEST(AudioFilterSW, ResponseAndProcessMatchScipy) {
	TempFolder folder;
	// One row for each of the eight modes used in these tests.
	struct Row {
		F::Mode mode;
		float cutoff, resonance, gain;
		int stages;
	} rows[] = {
		{ F::MODE_LOWPASS, 5000, 0.5f, 1, 1 },
		{ F::MODE_HIGHPASS, 2000, 1.0f, 1, 1 },
		{ F::MODE_BANDPASS, 4000, 0.8f, 1, 1 },
		{ F::MODE_NOTCH, 7000, 2.0f, 1, 1 },
		{ F::MODE_PEAK, 1000, 1.0f, 2.0f, 1 },
		{ F::MODE_BANDLIMIT, 2000, 500.0f, 1, 1 },
		{ F::MODE_LOWSHELF, 3000, 0.7f, 1.5f, 1 },
		{ F::MODE_HIGHSHELF, 8000, 0.7f, 0.5f, 2 },
	};
	const int n = 2048;
	// A fixed seed, so each run filters the same noise.
	std::mt19937 random(84);
	std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
	std::vector<float> input(n);
	for (float &v : input)
		v = uniform(random);
	write_floats(folder.at("input.f32"), input);
	// From 0 Hz to just below Nyquist, 22050, with most of the rows' cutoffs among them.
	const std::vector<float> freqs = { 0, 50, 300, 1000, 2000, 4000, 5000, 7000, 8000, 12000, 16000, 20000, 22000 };

	std::ostringstream coeffs;
	// Nine significant digits carry a float through text without loss.
	coeffs.precision(9);
	for (const Row &row : rows) {
		F::Coeffs c = design(row.mode, row.cutoff, row.resonance, row.gain, row.stages);
		// The script unpacks the five numbers in this order, and the line's position becomes the
		// number in its output file names.
		coeffs << c.b0 << " " << c.b1 << " " << c.b2 << " " << c.a1 << " " << c.a2 << "\n";
	}
	folder.write("coeffs.txt", coeffs.str());
	// The script negates a1 and a2, because scipy keeps them on the other side of the equation,
	// and squares the magnitude, because get_response returns power.
	folder.write(
	        "peer.py",
	        "import sys, numpy as np\n"
	        "from scipy import signal\n"
	        "d = sys.argv[1]\n"
	        "x = np.fromfile(d + '/input.f32', dtype=np.float32).astype(np.float64)\n"
	        "freqs = [" +
	                [&]() { std::ostringstream s; for (float f : freqs) s << f << ","; return s.str(); }() + "]\n"
	                              "for i, line in enumerate(open(d + '/coeffs.txt')):\n"
	                              "    b0, b1, b2, a1, a2 = [float(v) for v in line.split()]\n"
	                              "    b = [b0, b1, b2]; a = [1.0, -a1, -a2]\n"
	                              "    w, h = signal.freqz(b, a, worN=freqs, fs=44100)\n"
	                              "    np.abs(h).astype(np.float64).__pow__(2).tofile(d + '/response%d.f64' % i)\n"
	                              "    signal.lfilter(b, a, x).astype(np.float64).tofile(d + '/output%d.f64' % i)\n");
	std::string log = run_peer_merged({ "/usr/bin/python3", folder.at("peer.py"), folder.path }).out;

	for (size_t r = 0; r < sizeof(rows) / sizeof(rows[0]); r++) {
		const Row &row = rows[r];
		F filter;
		filter.set_mode(row.mode);
		filter.set_cutoff(row.cutoff);
		filter.set_resonance(row.resonance);
		filter.set_gain(row.gain);
		filter.set_stages(row.stages);
		F::Coeffs c;
		filter.prepare_coefficients(&c);

		std::string response = folder.read("response" + std::to_string(r) + ".f64");
		// 13 frequencies × 8 bytes = 104. If the script failed, its output is shown here.
		ASSERT_EQ(response.size(), freqs.size() * sizeof(double)) << log;
		const double *h2 = (const double *)response.data();
		// The tolerance grows with values above 1: the low shelf with gain 1.5 reaches 1.5⁴ = 5.06
		// at 0 Hz and may differ by 5.06e-5 there.
		for (size_t i = 0; i < freqs.size(); i++)
			EXPECT_NEAR(filter.get_response(freqs[i], &c), h2[i], 1e-5 * fmax(1.0, h2[i])) << "mode " << row.mode << " at " << freqs[i];

		std::string output = folder.read("output" + std::to_string(r) + ".f64");
		ASSERT_EQ(output.size(), n * sizeof(double));
		const double *y = (const double *)output.data();
		F::Processor processor;
		processor.set_filter(&filter);
		processor.update_coeffs();
		std::vector<float> ours = input;
		// One call is one biquad pass from an empty history, like a single lfilter call. The
		// two-stage row is no exception: stages change its coefficients, not the number of passes.
		processor.process(ours.data(), n);
		double worst = 0;
		for (int i = 0; i < n; i++)
			worst = fmax(worst, fabs(ours[i] - y[i]));
		EXPECT_LT(worst, 1e-5) << "mode " << row.mode;
	}
}
