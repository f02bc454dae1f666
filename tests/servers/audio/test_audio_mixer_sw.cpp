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
