// The reverberator: the presets' impulse responses (first echo, decay, no
// overflow at full scale), rebuilds and the buffer layout.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "servers/audio/reverb_sw.h"

namespace {

struct Impulse {
	std::vector<int32_t> src, dst;
	explicit Impulse(int p_frames, int32_t p_left = 1 << 24)
	    : src(p_frames * 2, 0), dst(p_frames * 2, 0) { src[0] = p_left; }
};

int first_nonzero_frame(const std::vector<int32_t> &p_dst) {
	for (size_t i = 0; i < p_dst.size(); i++)
		if (p_dst[i])
			return (int)(i / 2);
	return -1;
}

double energy(const std::vector<int32_t> &p_dst, int p_from_frame, int p_to_frame) {
	double sum = 0;
	for (int i = p_from_frame * 2; i < p_to_frame * 2; i++)
		sum += (double)p_dst[i] * p_dst[i];
	return sum;
}

} // namespace

TEST(ReverbSW, FirstEchoOfThePresetsWorkedOutByHand) {
	struct Row {
		ReverbSW::ReverbMode mode;
		int frame;
		int32_t left;
	} rows[] = {
		{ ReverbSW::REVERB_MODE_ROOM, 1840, -16543 },
		{ ReverbSW::REVERB_MODE_DELAY, 32736, -65533 },
		{ ReverbSW::REVERB_MODE_ECHO, 32736, -65533 },
	};
	for (const Row &row : rows) {
		ReverbSW reverb;
		reverb.set_mix_rate(44100);
		reverb.set_mode(row.mode);
		Impulse impulse(row.frame + 16);
		// In pieces of uneven size: the state carries across calls.
		int done = 0;
		for (int piece : { 1, 999, 4096, 1 << 20 }) {
			int n = std::min(piece, row.frame + 16 - done);
			reverb.process(impulse.src.data() + done * 2, impulse.dst.data() + done * 2, n, 1);
			done += n;
		}
		ASSERT_EQ(first_nonzero_frame(impulse.dst), row.frame) << row.mode;
		EXPECT_EQ(impulse.dst[row.frame * 2], row.left * 256) << row.mode;
		EXPECT_EQ(impulse.dst[row.frame * 2 + 1], 0) << row.mode;
	}
}

TEST(ReverbSW, EveryPresetDecaysAndStaysInRangeAtFullScale) {
	const int rate = 44100;
	for (int m = 0; m < ReverbSW::REVERB_MODE_MAX; m++) {
		ReverbSW reverb;
		reverb.set_mix_rate(rate);
		reverb.set_mode((ReverbSW::ReverbMode)m);
		// The memory covers the longest tap: 8 frames per table unit at 44100 Hz.
		int32_t largest = 0;
		for (int t = 0; t < ReverbSW::TAP_MAX; t++)
			largest = std::max(largest, ReverbSW::reverb_param_modes[m]->taps[t]);
		EXPECT_EQ(reverb.get_memory_size(), (uint32_t)largest * 8 + 1) << m;

		// The impulse response loses energy from one three-second window to
		// the last, even the long echo's.
		const int seconds = 15;
		Impulse impulse(rate * seconds);
		reverb.process(impulse.src.data(), impulse.dst.data(), rate * seconds, 1);
		double first = energy(impulse.dst, 0, rate * 3);
		double last = energy(impulse.dst, rate * 12, rate * 15);
		EXPECT_GT(first, 0) << "mode " << m;
		EXPECT_LT(last, first * 0.9) << "mode " << m;

		// Full-scale 24-bit noise for a tenth of a second: the output stays
		// far inside 32 bits, without a wrap.
		ReverbSW loud;
		loud.set_mix_rate(rate);
		loud.set_mode((ReverbSW::ReverbMode)m);
		Impulse noise(rate * 3, 0);
		std::mt19937 random(m);
		for (int i = 0; i < rate / 10; i++) {
			noise.src[i * 2] = (random() & 1) ? (1 << 23) - 1 : -(1 << 23);
			noise.src[i * 2 + 1] = (random() & 1) ? (1 << 23) - 1 : -(1 << 23);
		}
		EXPECT_TRUE(loud.process(noise.src.data(), noise.dst.data(), rate * 3, 1));
		int64_t peak = 0;
		for (int32_t v : noise.dst)
			peak = std::max<int64_t>(peak, llabs((int64_t)v));
		EXPECT_LT(peak, (int64_t)1 << 28) << "mode " << m;
	}
}

TEST(ReverbSW, RebuildsOnlyOnAChangeAndCutsTheTail) {
	ReverbSW fresh;
	// Mode 0 is the initial mode: no rebuild, no memory, nothing added.
	fresh.set_mode(ReverbSW::REVERB_MODE_ROOM);
	EXPECT_EQ(fresh.get_memory_size(), 0u);
	Impulse none(4096);
	EXPECT_FALSE(fresh.process(none.src.data(), none.dst.data(), 4096, 1));
	EXPECT_EQ(first_nonzero_frame(none.dst), -1);

	ReverbSW reverb;
	reverb.set_mix_rate(44100);
	Impulse impulse(4000);
	reverb.process(impulse.src.data(), impulse.dst.data(), 1000, 1);
	// Zero frames change nothing.
	EXPECT_FALSE(reverb.process(impulse.src.data(), impulse.dst.data(), 0, 1));
	reverb.set_mode(ReverbSW::REVERB_MODE_ROOM); // same: the tail goes on
	reverb.set_mix_rate(44100);
	std::vector<int32_t> silence(6000, 0);
	EXPECT_TRUE(reverb.process(silence.data(), impulse.dst.data() + 2000, 3000, 1));
	EXPECT_EQ(first_nonzero_frame(impulse.dst), 1840);

	reverb.set_mode(ReverbSW::REVERB_MODE_HALL); // another: silence
	std::vector<int32_t> out(20000, 0);
	EXPECT_FALSE(reverb.process(silence.data(), out.data(), 3000, 1));
	EXPECT_EQ(first_nonzero_frame(out), -1);

	// At 22050 Hz the taps halve.
	ReverbSW half;
	half.set_mix_rate(22050);
	Impulse slow(2000);
	half.process(slow.src.data(), slow.dst.data(), 2000, 1);
	EXPECT_EQ(first_nonzero_frame(slow.dst), 920);
}

TEST(ReverbSW, StrideShiftTwoTouchesOnlyTheFirstPair) {
	ReverbSW plain, wide;
	plain.set_mix_rate(44100);
	wide.set_mix_rate(44100);
	const int frames = 3000;
	Impulse stereo(frames);
	std::vector<int32_t> src(frames * 4, 0), dst(frames * 4, 99);
	src[0] = 1 << 24;
	src[2] = src[3] = 1 << 28; // not read
	plain.process(stereo.src.data(), stereo.dst.data(), frames, 1);
	wide.process(src.data(), dst.data(), frames, 2);
	for (int i = 0; i < frames; i++) {
		ASSERT_EQ(dst[i * 4], 99 + stereo.dst[i * 2]) << i;
		ASSERT_EQ(dst[i * 4 + 1], 99 + stereo.dst[i * 2 + 1]) << i;
		ASSERT_EQ(dst[i * 4 + 2], 99);
		ASSERT_EQ(dst[i * 4 + 3], 99);
	}
}
