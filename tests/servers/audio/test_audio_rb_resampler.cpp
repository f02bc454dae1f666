// The ring-buffer resampler: ring sizes, refused set-ups, the interpolation
// at equal, doubled and lowered rates, the underrun fade and its zeros past
// the producer, a producer and a consumer thread, and the SNR of a resampled
// sine beside libsamplerate's linear converter.
#include <gtest/gtest.h>

#include <math.h>
#include <samplerate.h>

#include <atomic>
#include <thread>
#include <vector>

#include "servers/audio/audio_rb_resampler.h"
#include "tests/support/report_capture.h"

namespace {

/* Writes p_frames frames of p_value (every channel) through the staging buffer. */
void write_frames(AudioRBResampler &p_rb, int p_frames, int16_t p_value) {
	int16_t *staging = p_rb.get_staging_buffer();
	int c = p_rb.get_channel_count();
	for (int i = 0; i < p_frames * c; i++)
		staging[i] = p_value;
	p_rb.write(p_frames);
}

} // namespace

TEST(AudioRBResampler, RingSizes) {
	struct Row {
		int channels, source, output, ms, min_frames;
		int free_frames; // rb_len - 1
	} rows[] = {
		{ 2, 44100, 44100, 500, 0, 32767 },
		{ 1, 22050, 44100, 0, 4096, 8191 },
		{ 6, 48000, 44100, 10, 0, 511 }, // 480 frames
		{ 4, 22050, 44100, 0, 1024, 2047 },
		{ 1, 44100, 44100, 0, 1, 1 },
		{ 1, 44100, 44100, 0, 0, 0 },
	};
	for (const Row &row : rows) {
		AudioRBResampler rb;
		EXPECT_EQ(rb.get_channel_count(), 0);
		ASSERT_EQ(rb.setup(row.channels, row.source, row.output, row.ms, row.min_frames), OK);
		EXPECT_EQ(rb.get_channel_count(), row.channels);
		EXPECT_EQ(rb.get_free_frames(), row.free_frames) << row.channels << " " << row.min_frames;
		EXPECT_TRUE(rb.is_drained());
	}
	// A ring of one frame holds nothing: mix never has anything to give.
	AudioRBResampler one;
	one.setup(1, 44100, 44100, 0, 0);
	int32_t out[8] = {};
	EXPECT_FALSE(one.mix(out, 8));
}

TEST(AudioRBResampler, RefusedSetupsLeaveTheStateAsItWas) {
	struct Row {
		int channels, source, output;
		const char *text;
	} rows[] = {
		{ 3, 44100, 44100, "Condition ' p_channels!=1 && p_channels!=2 && p_channels!=4 && p_channels!=6 ' is true. returned: ERR_INVALID_PARAMETER" },
		{ 0, 44100, 44100, nullptr },
		{ 8, 44100, 44100, nullptr },
		{ 2, 44100, 0, nullptr }, // no output rate: the step divides by it
		{ 2, 44100, -8000, nullptr },
		{ 2, 0, 44100, nullptr },
		{ 2, 5, 44100, nullptr }, // 5 × 8192 < 44100: the step would be 0
		{ 2, 524288, 44100, nullptr }, // 524288 × 8192 = 2^32: beyond 32 bits
		{ 2, 44100, 44100, nullptr }, // with 100 s of buffer: beyond the position format
	};
	for (const Row &row : rows) {
		// A fresh resampler stays unset: mix gives nothing.
		AudioRBResampler fresh;
		ReportCapture reports;
		bool huge = row.source == 44100 && row.output == 44100 && row.channels == 2;
		EXPECT_EQ(fresh.setup(row.channels, row.source, row.output, huge ? 100000 : 100, 0), ERR_INVALID_PARAMETER) << row.channels << " " << row.source << " " << row.output;
		ASSERT_EQ(reports.count(), 1u);
		if (row.text) {
			EXPECT_EQ(reports.last().error, row.text);
		}
		int32_t out[16] = {};
		EXPECT_FALSE(fresh.mix(out, 8));
		EXPECT_EQ(fresh.get_channel_count(), 0);

		// A working one keeps its frames and rates.
		AudioRBResampler working;
		ASSERT_EQ(working.setup(1, 44100, 44100, 0, 16), OK);
		write_frames(working, 4, 100);
		EXPECT_EQ(working.setup(row.channels, row.source, row.output, huge ? 100000 : 100, 0), ERR_INVALID_PARAMETER);
		EXPECT_EQ(working.get_channel_count(), 1);
		ASSERT_TRUE(working.mix(out, 2));
		EXPECT_EQ(out[0], 100 << 16);
		EXPECT_EQ(out[1], 100 << 16);
	}
	// The extremes that do fit are taken.
	AudioRBResampler edge;
	EXPECT_EQ(edge.setup(1, 524287, 44100, 0, 16), OK);
	EXPECT_EQ(edge.setup(1, 6, 44100, 0, 16), OK);
}

TEST(AudioRBResampler, EqualRatesUnderrunFadesAndZeroesTheRest) {
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(1, 44100, 44100, 0, 16), OK); // 32 frames
	int16_t *staging = rb.get_staging_buffer();
	for (int i = 0; i < 10; i++)
		staging[i] = (int16_t)(1000 * (i + 1) - 3000);
	rb.write(10);
	EXPECT_EQ(rb.get_free_frames(), 21);

	int32_t out[64];
	for (int32_t &v : out)
		v = 0x7777;
	ASSERT_TRUE(rb.mix(out, 64));
	// 11 frames come out: frame i is ring frame i + 1, faded by (11 - i) / 11;
	// ring frames 10 and 11 are the zeros left by setup.
	for (int i = 0; i < 11; i++) {
		int32_t ring_value = i + 1 < 10 ? (int32_t)(1000 * (i + 2) - 3000) : 0;
		int32_t expected = (((11 - i) * 256) / 11) * ((ring_value * 65536) >> 8);
		EXPECT_EQ(out[i], expected) << i;
	}
	for (int i = 11; i < 64; i++)
		EXPECT_EQ(out[i], 0) << i;
	EXPECT_TRUE(rb.is_drained());
	EXPECT_FALSE(rb.mix(out, 64));
}

TEST(AudioRBResampler, LookAheadPastTheProducerReadsZeros) {
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(1, 44100, 44100, 0, 16), OK); // 32 frames
	// Fill every slot with 5000 and drain it, so the ring holds old frames.
	write_frames(rb, 31, 5000);
	int32_t out[64];
	ASSERT_TRUE(rb.mix(out, 31));
	write_frames(rb, 1, 5000);
	ASSERT_TRUE(rb.mix(out, 1));
	ASSERT_TRUE(rb.is_drained());

	// Ten new frames; the slots after them still hold 5000 from before, which
	// the producer may be overwriting: the fade reads zeros there instead.
	write_frames(rb, 10, 2000);
	ASSERT_TRUE(rb.mix(out, 64));
	for (int i = 0; i < 11; i++) {
		int32_t ring_value = i + 1 < 10 ? 2000 : 0;
		EXPECT_EQ(out[i], (((11 - i) * 256) / 11) * ((ring_value * 65536) >> 8)) << i;
	}
}

TEST(AudioRBResampler, DoubledAndLoweredRates) {
	// 22050 → 44100: the step is half a frame; the output alternates between
	// the midpoint (rounded down) and the next frame itself.
	AudioRBResampler up;
	ASSERT_EQ(up.setup(2, 22050, 44100, 0, 64), OK);
	int16_t *staging = up.get_staging_buffer();
	const int16_t values[] = { 0, 7, -3, 100, -32768, 32767, 5, 5, 1 };
	const int n = sizeof(values) / sizeof(values[0]);
	for (int i = 0; i < n; i++) {
		staging[i * 2] = values[i];
		staging[i * 2 + 1] = (int16_t)-values[i] / 2;
	}
	up.write(n);
	int32_t out[2 * 12];
	ASSERT_TRUE(up.mix(out, 12));
	for (int k = 0; k < 12; k++) {
		// Output k sits at (k + 1) halves: odd k on ring frame (k + 1) / 2,
		// even k halfway from frame k / 2 to the next.
		int idx = (k + 1) / 2;
		for (int c = 0; c < 2; c++) {
			int32_t x0 = staging[idx * 2 + c], x1 = staging[(idx + 1) * 2 + c];
			int32_t expected = (k & 1) ? x0 : x0 + (((x1 - x0) * 4096) >> 13);
			EXPECT_EQ(out[k * 2 + c], expected * 65536) << k << " " << c;
		}
	}

	// 48000 → 44100: a step of 8916, frames read at (k + 1) × 8916.
	AudioRBResampler down;
	ASSERT_EQ(down.setup(1, 48000, 44100, 0, 64), OK);
	staging = down.get_staging_buffer();
	for (int i = 0; i < 40; i++)
		staging[i] = (int16_t)(i * i * 10);
	down.write(40);
	int32_t mono[30];
	ASSERT_TRUE(down.mix(mono, 30));
	for (int k = 0; k < 30; k++) {
		int pos = (k + 1) * 8916;
		int idx = pos >> 13, frac = pos & 8191;
		int32_t x0 = staging[idx], x1 = staging[idx + 1];
		EXPECT_EQ(mono[k], (x0 + (((x1 - x0) * frac) >> 13)) * 65536) << k;
	}
	EXPECT_EQ(down.get_free_frames(), 127 - 40 + (30 * 8916 >> 13));
}

TEST(AudioRBResampler, SecondSetupKeepsTheArraysEmptiedAndClearUnsets) {
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(2, 44100, 44100, 0, 100), OK);
	int16_t *staging = rb.get_staging_buffer();
	write_frames(rb, 50, 1234);
	ASSERT_EQ(rb.setup(2, 22050, 44100, 0, 100), OK);
	EXPECT_EQ(rb.get_staging_buffer(), staging);
	EXPECT_TRUE(rb.is_drained());
	for (int i = 0; i < 128 * 2; i++)
		ASSERT_EQ(staging[i], 0);
	// The new rates hold: two frames at half steps.
	write_frames(rb, 3, 1000);
	int32_t out[4];
	ASSERT_TRUE(rb.mix(out, 2));
	EXPECT_EQ(out[0], 1000 << 16);
	EXPECT_EQ(out[2], 1000 << 16);
	EXPECT_EQ(rb.get_free_frames(), 127 - 2);

	{
		ReportCapture reports;
		rb.write(128);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' p_frames >= rb_len ' is true." });
	}
	rb.reset_positions();
	EXPECT_TRUE(rb.is_drained());
	rb.clear();
	EXPECT_FALSE(rb.has_buffers());
	EXPECT_EQ(rb.get_channel_count(), 0);
	EXPECT_FALSE(rb.mix(out, 2));
	rb.clear(); // nothing to do
}

/* Equal rates, so every output frame is one ring frame: a producer writes a
 * counting sequence with every channel alike, the consumer mixes until the
 * producer is done and the ring drained. Every frame it gets is whole (its
 * channels alike, never half old and half new), and the frames that are not
 * faded by an underrun come in sequence. Bounded in count; TSan checks the
 * ring's publishing order and that no read meets a write. */
TEST(AudioRBResampler, ProducerAndConsumerThreads) {
	AudioRBResampler rb;
	const int channels = 4;
	ASSERT_EQ(rb.setup(channels, 44100, 44100, 0, 500), OK); // 512 frames
	const int total = 60000;
	std::atomic<bool> done{ false };
	bool whole = true;
	int in_sequence = 0, out_of_sequence = 0;

	std::thread consumer([&]() {
		std::vector<int32_t> out(64 * channels);
		int32_t expected = 1; // the first output frame is ring frame 1
		while (!(done.load() && rb.is_drained())) {
			if (!rb.mix(out.data(), 64)) {
				std::this_thread::yield();
				continue;
			}
			for (int k = 0; k < 64; k++) {
				const int32_t *frame = &out[k * channels];
				for (int c = 1; c < channels; c++)
					whole = whole && frame[c] == frame[0];
				if (frame[0] == (int32_t)((uint32_t)expected << 16)) {
					in_sequence++;
					expected++;
				} else {
					// Faded or silent after an underrun: pick the sequence up again.
					out_of_sequence++;
					if ((frame[0] & 0xFFFF) == 0 && frame[0] != 0)
						expected = (frame[0] >> 16) + 1;
				}
			}
		}
	});

	int written = 0;
	int16_t *staging = rb.get_staging_buffer();
	while (written < total) {
		int n = std::min(rb.get_free_frames(), total - written);
		for (int i = 0; i < n; i++)
			for (int c = 0; c < channels; c++)
				staging[i * channels + c] = (int16_t)((written + i) % 30000);
		rb.write(n);
		written += n;
		std::this_thread::yield();
	}
	done.store(true);
	consumer.join();
	EXPECT_TRUE(whole);
	EXPECT_GT(in_sequence, 0);
	EXPECT_LE(in_sequence, total);
	EXPECT_TRUE(rb.is_drained());
}

/* A 1 kHz sine through our resampler and through libsamplerate's linear
 * converter at the same rates: the signal-to-noise ratios agree within 3 dB. */
TEST(AudioRBResampler, SineSNRBesideLibsamplerateLinear) {
	struct Rates {
		int source, output;
	} rates[] = { { 22050, 44100 }, { 48000, 44100 }, { 44100, 44100 } };
	const double pi = 3.14159265358979323846;

	for (const Rates &r : rates) {
		for (int channels : { 1, 2, 4, 6 }) {
			const int in_frames = r.source / 2;
			std::vector<int16_t> input(in_frames * channels);
			for (int i = 0; i < in_frames; i++)
				for (int c = 0; c < channels; c++)
					input[i * channels + c] = (int16_t)lrint(16000.0 * sin(2 * pi * 1000.0 * i / r.source + c * 0.7));

			// Ours.
			AudioRBResampler rb;
			ASSERT_EQ(rb.setup(channels, r.source, r.output, 1000, 0), OK);
			memcpy(rb.get_staging_buffer(), input.data(), input.size() * sizeof(int16_t));
			rb.write(in_frames);
			uint32_t increment = (uint32_t)r.source * 8192 / r.output;
			const int out_frames = (int)((int64_t)(in_frames - 4) * 8192 / increment);
			std::vector<int32_t> ours(out_frames * channels);
			for (int done = 0; done < out_frames;) {
				int n = std::min(512, out_frames - done);
				ASSERT_TRUE(rb.mix(ours.data() + done * channels, n));
				done += n;
			}

			// libsamplerate's linear converter on the same frames.
			std::vector<float> in_f(input.size()), out_f((size_t)out_frames * channels + 1024);
			for (size_t i = 0; i < input.size(); i++)
				in_f[i] = input[i] / 32768.0f;
			SRC_DATA data = {};
			data.data_in = in_f.data();
			data.input_frames = in_frames;
			data.data_out = out_f.data();
			data.output_frames = out_frames;
			data.src_ratio = (double)r.output / r.source;
			ASSERT_EQ(src_simple(&data, SRC_LINEAR, channels), 0);
			ASSERT_GT(data.output_frames_gen, out_frames / 2);

			// SNR of each against the best-fitting sine of its own step:
			// ours steps by the truncated increment, theirs by the exact ratio.
			auto snr = [&](auto p_value, int p_frames, double p_step, int p_channel) {
				double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
				const int skip = 16;
				for (int k = skip; k < p_frames - skip; k++) {
					double s = sin(p_step * k), co = cos(p_step * k), y = p_value(k, p_channel);
					ss += s * s;
					sc += s * co;
					cc += co * co;
					ys += y * s;
					yc += y * co;
				}
				double det = ss * cc - sc * sc;
				double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
				double signal = 0, noise = 0;
				for (int k = skip; k < p_frames - skip; k++) {
					double fit = a * sin(p_step * k) + b * cos(p_step * k);
					double e = p_value(k, p_channel) - fit;
					signal += fit * fit;
					noise += e * e;
				}
				return 10 * log10(signal / noise);
			};
			double our_step = 2 * pi * 1000.0 * increment / 8192.0 / r.source;
			double their_step = 2 * pi * 1000.0 / r.output;
			for (int c = 0; c < channels; c++) {
				double our_snr = snr([&](int k, int ch) { return ours[(size_t)k * channels + ch] / 65536.0 / 32768.0; }, out_frames, our_step, c);
				double their_snr = snr([&](int k, int ch) { return (double)out_f[(size_t)k * channels + ch]; }, (int)data.output_frames_gen, their_step, c);
				EXPECT_NEAR(our_snr, their_snr, 3.0) << r.source << "→" << r.output << " channels " << channels << " channel " << c;
				EXPECT_GT(our_snr, 30.0);
			}
		}
	}
}
