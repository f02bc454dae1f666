// The 64-channel mixer: every kernel variant against a reference written
// from the mixing formulas, loops over many wraps, gains and ramps, channel
// ids and their check values, the chunk cycle, and the outside peers
// (python3's audioop for IMA-ADPCM, numpy for interpolation).
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "core/math/math_funcs.h"
#include "servers/audio/audio_mixer_sw.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/reverb_sw.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

typedef AudioServer AS;
typedef AudioMixerSW M;

const int RATE = 44100;

/* A sample store with a server beside it, so that the mixer's chunk call
 * reaches a server; the server's own mixer is never made. */
struct MixerFixture {
	SampleManagerMallocSW samples;
	AudioServerSW *server;
	MixerFixture() { server = memnew(AudioServerSW(&samples)); }
	~MixerFixture() { memdelete(server); }

	RID make_sample(AS::SampleFormat p_format, bool p_stereo, const std::vector<uint8_t> &p_bytes, int p_length, int p_rate) {
		RID s = samples.sample_create(p_format, p_stereo, p_length);
		DVector<uint8_t> d;
		d.resize((int)p_bytes.size());
		{
			DVector<uint8_t>::Write w = d.write();
			memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
		}
		samples.sample_set_data(s, d);
		samples.sample_set_mix_rate(s, p_rate);
		return s;
	}
};

int bytes_for(AS::SampleFormat p_format, bool p_stereo, int p_length) {
	return (int)SampleManagerMallocSW::get_length_bytes(p_format, p_stereo, p_length);
}

std::vector<uint8_t> random_bytes(int p_count, unsigned p_seed) {
	std::mt19937 rng(p_seed);
	std::vector<uint8_t> v(p_count);
	for (uint8_t &b : v)
		b = (uint8_t)rng();
	return v;
}

/* The standard IMA-ADPCM decoder, low nibble first, decoding a whole side
 * at once. */
std::vector<int> reference_adpcm(const std::vector<uint8_t> &p_bytes, bool p_stereo, int p_side, int p_length) {
	static const int steps[89] = { 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767 };
	static const int index_adjust[8] = { -1, -1, -1, -1, 2, 4, 6, 8 };
	std::vector<int> out;
	int predictor = 0, index = 0;
	for (int n = 0; n < p_length; n++) {
		int byte = p_stereo ? p_bytes[(n / 2) * 2 + p_side] : p_bytes[n / 2];
		int nibble = n % 2 ? byte >> 4 : byte & 15;
		int step = steps[index];
		index = std::min(88, std::max(0, index + index_adjust[nibble & 7]));
		int diff = step / 8 + (nibble & 1 ? step / 4 : 0) + (nibble & 2 ? step / 2 : 0) + (nibble & 4 ? step : 0);
		predictor += nibble & 8 ? -diff : diff;
		predictor = std::min(32767, std::max(-32768, predictor));
		out.push_back(predictor);
	}
	return out;
}

/* One side of a sample on the 16-bit scale, frame by frame. */
std::vector<int> reference_values(AS::SampleFormat p_format, const std::vector<uint8_t> &p_bytes, bool p_stereo, int p_side, int p_length) {
	if (p_format == AS::SAMPLE_FORMAT_IMA_ADPCM)
		return reference_adpcm(p_bytes, p_stereo, p_side, p_length);
	std::vector<int> out;
	const int sides = p_stereo ? 2 : 1;
	for (int n = 0; n < p_length; n++) {
		const int at = n * sides + p_side;
		if (p_format == AS::SAMPLE_FORMAT_PCM8)
			out.push_back((int8_t)p_bytes[at] * 256);
		else
			out.push_back((int16_t)(p_bytes[at * 2] | (p_bytes[at * 2 + 1] << 8)));
	}
	return out;
}

struct ChunkSettings {
	float vol, pan, depth, cutoff, reverb;
};

/* The mixer's output for one channel over a few chunks, worked out frame by
 * frame from the formulas: 13-bit positions, 16.16 gain ramps over each
 * chunk, the biquad summed in its fixed order with coefficients gliding,
 * sends through a reverb of the room. */
std::vector<int32_t> reference_mix(AS::SampleFormat p_format, bool p_stereo, const std::vector<uint8_t> &p_bytes, int p_length, int p_speed, M::InterpolationType p_interp, bool p_filter, int p_outputs, int p_bits, const std::vector<ChunkSettings> &p_chunks) {
	const int chunk = 1 << p_bits;
	std::vector<int> side[2];
	side[0] = reference_values(p_format, p_bytes, p_stereo, 0, p_length);
	side[1] = p_stereo ? reference_values(p_format, p_bytes, p_stereo, 1, p_length) : side[0];
	const bool linear = p_interp == M::INTERPOLATION_LINEAR && p_format != AS::SAMPLE_FORMAT_IMA_ADPCM;
	const int64_t inc = (int64_t)p_speed * 8192 / RATE;
	ReverbSW reverbs[2];
	for (ReverbSW &r : reverbs) {
		r.set_mix_rate(RATE);
		r.set_mode(ReverbSW::REVERB_MODE_STUDIO_SMALL);
	}
	std::vector<int32_t> result;
	int prev_vol[4] = {}, prev_rev[4] = {};
	float old_coefs[5] = {}, hist[2][4] = {};
	int64_t frame = 0;
	for (size_t c = 0; c < p_chunks.size(); c++) {
		const ChunkSettings &s = p_chunks[c];
		float w[4];
		const float p = (float)((s.pan + 1.0) * 0.5);
		const float d = (float)((s.depth + 1.0) * 0.5);
		if (p_outputs == 2) {
			w[0] = (1.0f - p) * 4096.0f;
			w[1] = p * 4096.0f;
		} else {
			w[0] = (1.0f - d) * (1.0f - p) * 4096.0f;
			w[1] = (1.0f - d) * p * 4096.0f;
			w[2] = d * (1.0f - p) * 4096.0f;
			w[3] = d * p * 4096.0f;
		}
		int vol[4], rev[4];
		for (int j = 0; j < p_outputs; j++) {
			vol[j] = Math::fast_ftoi(w[j] * s.vol);
			rev[j] = Math::fast_ftoi(w[j] * s.reverb);
			if (c == 0) {
				prev_vol[j] = vol[j];
				prev_rev[j] = rev[j];
			}
		}
		AudioFilterSW filter;
		filter.set_mode(AudioFilterSW::MODE_LOWPASS);
		filter.set_cutoff(s.cutoff);
		filter.set_resonance(1.0f);
		filter.set_gain(0.0f);
		filter.set_sampling_rate(RATE);
		filter.set_stages(1);
		AudioFilterSW::Coeffs fc;
		filter.prepare_coefficients(&fc);
		const float coefs[5] = { fc.a1, fc.a2, fc.b0, fc.b1, fc.b2 };
		if (c == 0)
			memcpy(old_coefs, coefs, sizeof(coefs));
		float cur[5], step[5];
		for (int i = 0; i < 5; i++) {
			cur[i] = old_coefs[i];
			step[i] = (coefs[i] - old_coefs[i]) * (1.0f / (float)chunk);
		}
		std::vector<int32_t> dry(chunk * p_outputs, 0), send(chunk * p_outputs, 0);
		int32_t rv[4], rv_step[4], rr[4], rr_step[4];
		for (int j = 0; j < p_outputs; j++) {
			rv[j] = prev_vol[j] * 65536;
			rv_step[j] = ((vol[j] - prev_vol[j]) * 65536) >> p_bits;
			rr[j] = prev_rev[j] * 65536;
			rr_step[j] = ((rev[j] - prev_rev[j]) * 65536) >> p_bits;
		}
		const bool fx = [&]() { for (int j = 0; j < p_outputs; j++) if (rev[j] || prev_rev[j]) return true; return false; }();
		for (int k = 0; k < chunk; k++, frame++) {
			const int64_t pos = frame * inc;
			const int whole = (int)(pos >> 13), frac = (int)(pos & 0x1FFF);
			int v[2];
			for (int sd = 0; sd < 2; sd++) {
				v[sd] = side[sd][whole];
				if (linear)
					v[sd] += ((side[sd][whole + 1] - v[sd]) * frac) >> 13;
				if (p_filter) {
					float *h = hist[sd];
					const float x = (float)v[sd];
					const float y = ((cur[4] * h[3] + cur[3] * h[2]) + (cur[0] * h[0] + cur[1] * h[1])) + cur[2] * x;
					h[1] = h[0];
					h[0] = y;
					h[3] = h[2];
					h[2] = x;
					v[sd] = Math::fast_ftoi(y);
				}
			}
			for (int j = 0; j < p_outputs; j++) {
				const int sv = v[p_stereo ? (j & 1) : 0];
				dry[k * p_outputs + j] += (sv * (rv[j] >> 16)) >> 4;
				send[k * p_outputs + j] += (sv * (rr[j] >> 16)) >> 4;
				rv[j] += rv_step[j];
				rr[j] += rr_step[j];
			}
			for (int i = 0; i < 5; i++)
				cur[i] += step[i];
		}
		if (fx) {
			for (int pair = 0; pair < p_outputs / 2; pair++)
				reverbs[pair].process(send.data() + pair * 2, dry.data() + pair * 2, chunk, p_outputs / 2);
		}
		for (int k = 0; k < chunk; k++) {
			if (p_outputs == 2) {
				result.push_back(dry[k * 2]);
				result.push_back(dry[k * 2 + 1]);
			} else {
				result.push_back(dry[k * 4] + dry[k * 4 + 2]);
				result.push_back(dry[k * 4 + 1] + dry[k * 4 + 3]);
			}
		}
		memcpy(prev_vol, vol, sizeof(vol));
		memcpy(prev_rev, rev, sizeof(rev));
		memcpy(old_coefs, coefs, sizeof(coefs));
	}
	return result;
}

const char *format_name(AS::SampleFormat p_format) {
	return p_format == AS::SAMPLE_FORMAT_PCM8 ? "pcm8" : (p_format == AS::SAMPLE_FORMAT_PCM16 ? "pcm16" : "adpcm");
}

} // namespace

TEST(AudioMixerSW, EveryKernelVariantMatchesTheReference) {
	MixerFixture f;
	const int length = 2000, speed = 30011;
	// Three chunks: the first at its gains at once, the next two gliding to
	// new gains, pans, cutoffs and sends.
	const std::vector<ChunkSettings> plain = { { 1.0f, 0.0f, 0.0f, 3000.0f, 0.0f }, { 0.5f, 0.3f, -0.4f, 3000.0f, 0.0f }, { 0.8f, -0.7f, 0.6f, 1200.0f, 0.0f } };
	std::vector<ChunkSettings> sent = plain;
	sent[0].reverb = 0.4f;
	sent[1].reverb = 0.9f;
	sent[2].reverb = 0.1f;
	const AS::SampleFormat formats[] = { AS::SAMPLE_FORMAT_PCM8, AS::SAMPLE_FORMAT_PCM16, AS::SAMPLE_FORMAT_IMA_ADPCM };
	const M::InterpolationType interps[] = { M::INTERPOLATION_RAW, M::INTERPOLATION_LINEAR, M::INTERPOLATION_CUBIC };
	int variants = 0;
	for (AS::SampleFormat format : formats)
		for (int stereo = 0; stereo < 2; stereo++)
			for (M::InterpolationType interp : interps)
				for (int filter = 0; filter < 2; filter++)
					for (int reverb = 0; reverb < 2; reverb++)
						for (int outputs = 2; outputs <= 4; outputs += 2) {
							SCOPED_TRACE(std::string(format_name(format)) + (stereo ? " stereo" : " mono") + " interp " + std::to_string(interp) + (filter ? " filter" : "") + (reverb ? " reverb" : "") + " outputs " + std::to_string(outputs));
							const std::vector<uint8_t> bytes = random_bytes(bytes_for(format, stereo, length), 77 + variants);
							RID sample = f.make_sample(format, stereo, bytes, length, speed);
							M mixer(&f.samples, 10, RATE, outputs == 2 ? M::MIX_CHANNELS_2 : M::MIX_CHANNELS_4, true, interp);
							ASSERT_EQ(mixer.get_chunk_size(), 512);
							const std::vector<ChunkSettings> &chunks = reverb ? sent : plain;
							M::ChannelID id = mixer.channel_alloc(sample);
							std::vector<int32_t> got(512 * 2 * chunks.size());
							for (size_t c = 0; c < chunks.size(); c++) {
								mixer.channel_set_volume(id, chunks[c].vol);
								mixer.channel_set_pan(id, chunks[c].pan, chunks[c].depth, 0.0f);
								if (filter)
									mixer.channel_set_filter(id, AudioMixer::FILTER_LOWPASS, chunks[c].cutoff, 1.0f, 0.0f);
								mixer.channel_set_reverb(id, AudioMixer::REVERB_SMALL, chunks[c].reverb);
								EXPECT_EQ(mixer.mix(got.data() + c * 1024, 512), 1);
							}
							EXPECT_EQ(got, reference_mix(format, stereo, bytes, length, speed, interp, filter, outputs, 9, chunks));
							EXPECT_TRUE(mixer.channel_is_valid(id));
							f.samples.free(sample);
							variants++;
						}
	EXPECT_EQ(variants, 144);
}

namespace {

/* A mono 16-bit sample whose frame i holds i × 8, looped as asked. */
RID counting_sample(MixerFixture &f, int p_length, AS::SampleLoopFormat p_loop, int p_begin, int p_end, int p_rate) {
	std::vector<uint8_t> bytes(p_length * 2);
	for (int i = 0; i < p_length; i++) {
		const int16_t v = (int16_t)(i * 8);
		bytes[i * 2] = (uint8_t)(v & 0xFF);
		bytes[i * 2 + 1] = (uint8_t)((v >> 8) & 0xFF);
	}
	RID s = f.make_sample(AS::SAMPLE_FORMAT_PCM16, false, bytes, p_length, p_rate);
	f.samples.sample_set_loop_format(s, p_loop);
	f.samples.sample_set_loop_begin(s, p_begin);
	f.samples.sample_set_loop_end(s, p_end);
	return s;
}

/* The frames a channel played, read back from the left output at pan -1
 * (gain 4096: a 16-bit value v adds v × 256). */
std::vector<int> played(M &p_mixer, M::ChannelID p_id, int p_frames) {
	p_mixer.channel_set_pan(p_id, -1.0f, 0.0f, 0.0f);
	std::vector<int32_t> out(p_frames * 2);
	p_mixer.mix(out.data(), p_frames);
	std::vector<int> values;
	for (int k = 0; k < p_frames; k++)
		values.push_back(out[k * 2] / 256);
	return values;
}

class CheckMixer : public M {
public:
	using M::M;
	void set_next_check(int32_t p_check) { channel_id_count = p_check; }
};

} // namespace

TEST(AudioMixerSW, LoopsOverManyWraps) {
	MixerFixture f;
	// Forward: frames 0 to the loop end, then the loop again from just past
	// its begin (the end frame plays, the overshoot carries).
	{
		RID s = counting_sample(f, 64, AS::SAMPLE_LOOP_FORWARD, 16, 48, RATE);
		M mixer(&f.samples, 10, RATE, M::MIX_CHANNELS_2, false, M::INTERPOLATION_RAW);
		M::ChannelID id = mixer.channel_alloc(s);
		// Within a chunk the end frame plays; a chunk that starts on it
		// wraps at once.
		std::vector<int> got = played(mixer, id, 4096);
		for (int k = 0, frame = 0; k < 4096; k++) {
			if (k % 512 == 0 && frame == 48)
				frame = 16;
			ASSERT_EQ(got[k], 8 * frame) << k;
			if (++frame > 48)
				frame = 17;
		}
		EXPECT_TRUE(mixer.channel_is_valid(id));
		f.samples.free(s);
	}
	// Ping-pong: up to the end, down to the begin, up again, never ending.
	{
		RID s = counting_sample(f, 64, AS::SAMPLE_LOOP_PING_PONG, 16, 48, RATE);
		M mixer(&f.samples, 10, RATE, M::MIX_CHANNELS_2, false, M::INTERPOLATION_RAW);
		M::ChannelID id = mixer.channel_alloc(s);
		std::vector<int> got = played(mixer, id, 4096);
		for (int k = 0; k < 4096; k++) {
			int frame = k;
			if (k > 48) {
				const int t = (k - 49) % 64;
				frame = t < 32 ? 47 - t : 17 + (t - 32);
			}
			ASSERT_EQ(got[k], 8 * frame) << k;
		}
		EXPECT_TRUE(mixer.channel_is_valid(id));
		f.samples.free(s);
	}
	// IMA-ADPCM with a ping-pong loop plays forward, each pass restarting
	// from the decoder state captured at the loop begin.
	{
		const std::vector<uint8_t> bytes = random_bytes(bytes_for(AS::SAMPLE_FORMAT_IMA_ADPCM, false, 200), 5);
		RID s = f.make_sample(AS::SAMPLE_FORMAT_IMA_ADPCM, false, bytes, 200, RATE);
		f.samples.sample_set_loop_format(s, AS::SAMPLE_LOOP_PING_PONG);
		f.samples.sample_set_loop_begin(s, 50);
		f.samples.sample_set_loop_end(s, 150);
		const std::vector<int> decoded = reference_adpcm(bytes, false, 0, 200);
		for (M::InterpolationType interp : { M::INTERPOLATION_RAW, M::INTERPOLATION_LINEAR, M::INTERPOLATION_CUBIC }) {
			M mixer(&f.samples, 10, RATE, M::MIX_CHANNELS_2, false, interp);
			std::vector<int> got = played(mixer, mixer.channel_alloc(s), 4096);
			for (int k = 0, frame = 0; k < 4096; k++) {
				if (k % 512 == 0 && frame == 150)
					frame = 50;
				ASSERT_EQ(got[k], decoded[frame]) << k;
				if (++frame > 150)
					frame = 50; // the overshoot is dropped
			}
		}
		f.samples.free(s);
	}
}

TEST(AudioMixerSW, NoStepHoldsThePlaceAndHugeStepsStayInTheLoop) {
	MixerFixture f;
	RID s = counting_sample(f, 4000, AS::SAMPLE_LOOP_NONE, 0, 0, RATE);
	M mixer(&f.samples, 10, RATE, M::MIX_CHANNELS_2, false, M::INTERPOLATION_RAW);
	M::ChannelID id = mixer.channel_alloc(s);
	std::vector<int> first = played(mixer, id, 512);
	EXPECT_EQ(first[511], 511 * 8);
	// A speed below one frame in 8192 (5 Hz at 44100) and 0 itself: silence,
	// the position kept.
	for (int speed : { 5, 0 }) {
		mixer.channel_set_mix_rate(id, speed);
		for (int v : played(mixer, id, 512))
			ASSERT_EQ(v, 0);
		EXPECT_TRUE(mixer.channel_is_valid(id));
	}
	mixer.channel_set_mix_rate(id, RATE);
	EXPECT_EQ(played(mixer, id, 512)[0], 512 * 8);
	f.samples.free(s);

	// A step of a thousand frames on a 32-frame loop: every frame lands in
	// the loop, for both loop kinds, and the channel never stops.
	for (AS::SampleLoopFormat loop : { AS::SAMPLE_LOOP_FORWARD, AS::SAMPLE_LOOP_PING_PONG }) {
		RID looped = counting_sample(f, 64, loop, 16, 48, RATE * 1000);
		M fast(&f.samples, 10, RATE, M::MIX_CHANNELS_2, false, M::INTERPOLATION_LINEAR);
		M::ChannelID fid = fast.channel_alloc(looped);
		std::vector<int> got = played(fast, fid, 8192);
		for (int k = 1; k < 8192; k++) {
			ASSERT_GE(got[k], 16 * 8) << k;
			ASSERT_LE(got[k], 48 * 8) << k;
		}
		EXPECT_TRUE(fast.channel_is_valid(fid));
		f.samples.free(looped);
	}
}

TEST(AudioMixerSW, ChannelIdsAndTheTable) {
	MixerFixture f;
	RID s = counting_sample(f, 100, AS::SAMPLE_LOOP_NONE, 0, 0, 22050);
	CheckMixer mixer(&f.samples, 10, RATE, M::MIX_CHANNELS_2);
	EXPECT_EQ(mixer.get_step_usecs(), 11609u);
	{
		ReportCapture reports;
		EXPECT_EQ(mixer.channel_alloc(RID()), (M::ChannelID)M::INVALID_CHANNEL);
		EXPECT_EQ(reports.last().error, "Condition ' !sample_manager->is_sample(p_sample) ' is true. returned: INVALID_CHANNEL");
		mixer.channel_set_reverb(M::INVALID_CHANNEL, (AudioMixer::ReverbRoomType)4, 1.0f);
		EXPECT_EQ(reports.last().error, "Index p_room_type out of size (MAX_REVERBS).");
	}
	std::vector<M::ChannelID> ids;
	for (int i = 0; i < 64; i++)
		ids.push_back(mixer.channel_alloc(s));
	EXPECT_EQ(ids[0], (1u << 6) | 0u);
	EXPECT_EQ(ids[63], (64u << 6) | 63u);
	EXPECT_EQ(mixer.channel_alloc(s), (M::ChannelID)M::INVALID_CHANNEL);
	const M::ChannelID id = ids[5];
	EXPECT_FLOAT_EQ(mixer.channel_get_volume(id), 1.0f);
	EXPECT_EQ(mixer.channel_get_reverb_type(id), AudioMixer::REVERB_HALL);
	EXPECT_EQ(mixer.channel_get_filter_type(id), AudioMixer::FILTER_NONE);
	EXPECT_EQ(mixer.channel_get_mix_rate(id), 22050);
	mixer.channel_set_volume(id, 5.0f);
	EXPECT_FLOAT_EQ(mixer.channel_get_volume(id), 3.0f);
	mixer.channel_set_volume(id, -1.0f);
	EXPECT_FLOAT_EQ(mixer.channel_get_volume(id), 0.0f);

	// Freed and taken again: the old id is stale, the new one works.
	mixer.channel_free(id);
	const M::ChannelID again = mixer.channel_alloc(s);
	EXPECT_EQ(again & 63, 5u);
	mixer.channel_set_volume(id, 2.0f);
	EXPECT_FLOAT_EQ(mixer.channel_get_volume(id), 0.0f);
	EXPECT_EQ(mixer.channel_get_reverb_type(id), AudioMixer::REVERB_HALL);
	EXPECT_FALSE(mixer.channel_is_valid(id));
	EXPECT_FLOAT_EQ(mixer.channel_get_volume(again), 1.0f);

	// The check wraps within its 26 bits, past 0 and past the value that
	// would make the last channel's id INVALID_CHANNEL.
	mixer.channel_free(ids[63]);
	mixer.channel_free(ids[0]);
	mixer.set_next_check(M::CHECK_MASK);
	const M::ChannelID last = mixer.channel_alloc(s);
	EXPECT_EQ(last & 63, 0u);
	EXPECT_EQ(last >> 6, (M::ChannelID)M::CHECK_MASK);
	EXPECT_TRUE(mixer.channel_is_valid(last));
	mixer.set_next_check(M::CHECK_MASK);
	const M::ChannelID on_63 = mixer.channel_alloc(s);
	EXPECT_NE(on_63, (M::ChannelID)M::INVALID_CHANNEL);
	EXPECT_EQ(on_63, (1u << 6) | 63u);
	EXPECT_TRUE(mixer.channel_is_valid(on_63));
	EXPECT_TRUE(mixer.channel_is_valid(last));
	for (M::ChannelID i : ids)
		mixer.channel_free(i);
	mixer.channel_free(again);
	mixer.channel_free(last);
	mixer.channel_free(on_63);

	// Chunks: nothing for 0 frames, two 512-frame chunks for 1000.
	std::vector<int32_t> out(2000);
	EXPECT_EQ(mixer.mix(out.data(), 0), 0);
	EXPECT_EQ(mixer.mix(out.data(), 1000), 2);
	f.samples.free(s);
}

TEST(AudioMixerSW, GainsPanAndTheRamp) {
	MixerFixture f;
	std::vector<uint8_t> bytes(2000 * 2);
	for (int i = 0; i < 2000; i++) {
		bytes[i * 2] = 0x00;
		bytes[i * 2 + 1] = 0x10; // 4096
	}
	RID s = f.make_sample(AS::SAMPLE_FORMAT_PCM16, false, bytes, 2000, RATE);
	M mixer(&f.samples, 10, RATE, M::MIX_CHANNELS_2, false);
	M::ChannelID id = mixer.channel_alloc(s);
	std::vector<int32_t> out(1024 * 2);
	// Pan 0: both sides at 2048 from the first frame.
	mixer.mix(out.data(), 512);
	EXPECT_EQ(out[0], 4096 * 128);
	EXPECT_EQ(out[1], 4096 * 128);
	EXPECT_EQ(out[1022], 4096 * 128);
	// A new volume glides over the next chunk and is reached at its end.
	mixer.channel_set_volume(id, 0.0f);
	mixer.mix(out.data(), 512);
	EXPECT_EQ(out[0], 4096 * 128);
	EXPECT_GT(out[512], 0);
	EXPECT_LT(out[512], 4096 * 128);
	for (int k = 1; k < 512; k++)
		ASSERT_LE(out[k * 2], out[(k - 1) * 2]) << k;
	EXPECT_LE(out[1022], 4096 * 128 / 256);
	mixer.mix(out.data(), 512);
	EXPECT_EQ(out[0], 0);
	f.samples.free(s);
}

namespace {

std::vector<int32_t> read_ints(const TempFolder &p_folder, const std::string &p_name) {
	const std::string bytes = p_folder.read(p_name);
	std::vector<int32_t> values(bytes.size() / 4);
	memcpy(values.data(), bytes.data(), values.size() * 4);
	return values;
}

} // namespace

/* Debian's python3: audioop decodes the same IMA-ADPCM data (it takes the
 * high nibble first, so the bytes go to it with their nibbles swapped), and
 * numpy interpolates the same sine linearly; the cubic setting reads the
 * frame below the position, as raw does. */
TEST(AudioMixerSW, OutsidePeersDecodeAndInterpolateAlike) {
	MixerFixture f;
	TempFolder folder;
	const int length = 4000;
	const std::vector<uint8_t> adpcm = random_bytes(bytes_for(AS::SAMPLE_FORMAT_IMA_ADPCM, false, length), 99);
	std::string swapped;
	for (int i = 0; i < length / 2; i++)
		swapped.push_back((char)(((adpcm[i] & 0x0F) << 4) | (adpcm[i] >> 4)));
	folder.write("adpcm.bin", swapped);

	std::vector<uint8_t> sine(length * 2);
	std::string sine_file;
	for (int i = 0; i < length; i++) {
		const int16_t v = (int16_t)lrint(30000.0 * sin(i * 0.05));
		sine[i * 2] = (uint8_t)(v & 0xFF);
		sine[i * 2 + 1] = (uint8_t)((v >> 8) & 0xFF);
	}
	sine_file.assign((const char *)sine.data(), sine.size());
	folder.write("sine.bin", sine_file);
	const int speeds[3] = { RATE / 2, RATE * 3 / 2, RATE * 2 };
	const int frames = 1536;
	folder.write("peer.py",
	        "import sys, audioop, numpy as np\n"
	        "d = sys.argv[1]\n"
	        "pcm, _ = audioop.adpcm2lin(open(d + '/adpcm.bin', 'rb').read(), 2, None)\n"
	        "np.frombuffer(pcm, dtype='<i2').astype('<i4').tofile(d + '/adpcm.out')\n"
	        "x = np.fromfile(d + '/sine.bin', dtype='<i2').astype(np.float64)\n"
	        "for speed in (" +
	                std::to_string(speeds[0]) + "," + std::to_string(speeds[1]) + "," + std::to_string(speeds[2]) +
	                "):\n"
	                "    inc = speed * 8192 // 44100\n"
	                "    pos = np.arange(" +
	                std::to_string(frames) +
	                ") * inc / 8192.0\n"
	                "    lin = np.interp(pos, np.arange(len(x)), x)\n"
	                "    np.round(lin).astype('<i4').tofile(d + '/linear%d.out' % speed)\n"
	                "    x[np.floor(pos).astype(int)].astype('<i4').tofile(d + '/cubic%d.out' % speed)\n");
	const std::string log = run_peer_merged({ "/usr/bin/python3", "-W", "ignore", folder.at("peer.py"), folder.path }).out;
	ASSERT_EQ(log, "");

	// IMA-ADPCM at 1:1, raw: the same samples exactly.
	const std::vector<int32_t> decoded = read_ints(folder, "adpcm.out");
	ASSERT_EQ((int)decoded.size(), length);
	RID s = f.make_sample(AS::SAMPLE_FORMAT_IMA_ADPCM, false, adpcm, length, RATE);
	{
		M mixer(&f.samples, 10, RATE, M::MIX_CHANNELS_2, false, M::INTERPOLATION_RAW);
		std::vector<int> got = played(mixer, mixer.channel_alloc(s), 3584);
		for (int k = 0; k < 3584; k++)
			ASSERT_EQ(got[k], decoded[k]) << k;
	}
	f.samples.free(s);

	// Linear within one step of the 16-bit scale of numpy's; cubic exactly the
	// frame below.
	RID sr = f.make_sample(AS::SAMPLE_FORMAT_PCM16, false, sine, length, RATE);
	for (int speed : speeds) {
		SCOPED_TRACE(speed);
		f.samples.sample_set_mix_rate(sr, speed);
		const std::vector<int32_t> linear = read_ints(folder, "linear" + std::to_string(speed) + ".out");
		const std::vector<int32_t> cubic = read_ints(folder, "cubic" + std::to_string(speed) + ".out");
		ASSERT_EQ((int)linear.size(), frames);
		M lin_mixer(&f.samples, 10, RATE, M::MIX_CHANNELS_2, false, M::INTERPOLATION_LINEAR);
		std::vector<int> got = played(lin_mixer, lin_mixer.channel_alloc(sr), frames);
		for (int k = 0; k < frames; k++)
			ASSERT_LE(abs(got[k] - linear[k]), 1) << k;
		M cubic_mixer(&f.samples, 10, RATE, M::MIX_CHANNELS_2, false, M::INTERPOLATION_CUBIC);
		got = played(cubic_mixer, cubic_mixer.channel_alloc(sr), frames);
		for (int k = 0; k < frames; k++)
			ASSERT_EQ(got[k], cubic[k]) << k;
	}
	f.samples.free(sr);
}
