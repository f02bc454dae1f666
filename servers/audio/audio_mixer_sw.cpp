/* The 64-channel mixer and its kernel. A chunk is cleared, the chunk callback
 * runs, every active channel is cut into segments at its loop points and its
 * end and each segment runs through one instance of do_resample, chosen once
 * per segment, then the four reverb rooms add their output. */
#include "servers/audio/audio_mixer_sw.h"

#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/print_string.h"

/* The fixed-point formats. A position or an increment counts frames with
 * FRAC_BITS fractional bits; a gain counts GAIN_UNITY as one; the gain ramps
 * carry RAMP_BITS more fractional bits so that a step smaller than one gain
 * unit still adds up over the chunk. A sample at 16-bit scale times a gain
 * comes to 28 bits, shifted down by GAIN_TO_MIX_SHIFT to the mix's 24. */
static constexpr int FRAC_BITS = 13;
static constexpr int32_t FRAC_ONE = 1 << FRAC_BITS; // one frame
static constexpr int32_t FRAC_MASK = FRAC_ONE - 1; // the fraction of a position
static constexpr float GAIN_UNITY = 4096.0f;
static constexpr int RAMP_BITS = 16;
static constexpr int32_t RAMP_ONE = 1 << RAMP_BITS;
static constexpr int GAIN_TO_MIX_SHIFT = 4;

// Indexed by step_index, which _ima_adpcm_advance clamps to 0..88, the bounds of this table.
static const int16_t _ima_adpcm_step_table[89] = {
	7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
	107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
	876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428,
	4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385,
	24623, 27086, 29794, 32767
};

// Change of the step index for each nibble. The halves are equal because bit 3 is the sign of the
// difference and has no bearing on the step size.
static const int8_t _ima_adpcm_index_table[16] = {
	-1, -1, -1, -1, 2, 4, 6, 8,
	-1, -1, -1, -1, 2, 4, 6, 8
};

/* Decodes nibbles until p_state has decoded sample p_to. A stereo sample
 * keeps its two sides in alternating bytes, two frames per pair. */
template <bool STEREO>
static _FORCE_INLINE_ void _ima_adpcm_advance(AudioMixerSW::ImaAdpcmState &p_state, int p_side, int32_t p_to) {
	// Each nibble depends on the state left by the one before, so decoding runs strictly forward;
	// a target already reached does nothing.
	while (p_state.last_nibble < p_to) {
		const int32_t n = ++p_state.last_nibble;
		// Sample 5 of a mono stream is the high nibble of byte 2; in stereo it is the high nibble
		// of byte 4 for the left side and of byte 5 for the right.
		const uint8_t byte = STEREO ? p_state.sample_data[(n & ~1) + p_side] : p_state.sample_data[n >> 1];
		const int nibble = (n & 1) ? (byte >> 4) : (byte & 0xF);
		// The step is read before the index moves: this nibble is scaled by the old step and the
		// new index serves the next one.
		const int step = _ima_adpcm_step_table[p_state.step_index];
		int index = p_state.step_index + _ima_adpcm_index_table[nibble];
		p_state.step_index = (int16_t)(index < 0 ? 0 : (index > 88 ? 88 : index));
		// The three low bits add fractions of the step to a base of one eighth. With a step of 16,
		// nibble 5 gives 2 + 4 + 16 = 22, and nibble 13, the same with the sign bit, gives -22.
		int diff = step >> 3;
		if (nibble & 1)
			diff += step >> 2;
		if (nibble & 2)
			diff += step >> 1;
		if (nibble & 4)
			diff += step;
		if (nibble & 8)
			diff = -diff;
		int32_t predictor = p_state.predictor + diff;
		p_state.predictor = predictor < -32768 ? -32768 : (predictor > 32767 ? 32767 : predictor);
		// Keeps the decoder state as it stands just after the loop's first sample. mix_channel
		// restores it at the loop end, since the stream cannot be entered in the middle without
		// it.
		if (n == p_state.loop_pos) {
			p_state.loop_predictor = p_state.predictor;
			p_state.loop_step_index = p_state.step_index;
		}
	}
}

// Adds through unsigned values, where overflow is defined to wrap; many loud channels may sum past
// 32 bits, and signed overflow would be undefined.
static _FORCE_INLINE_ int32_t _wrap_add(int32_t p_a, int32_t p_b) {
	return (int32_t)((uint32_t)p_a + (uint32_t)p_b);
}

// Adds amount frames of one segment to the interleaved destination. The template flags are
// constants, so the tests on them cost nothing per frame. It checks no bounds: mix_channel cuts
// segments so that the position stays within the sample's limits. Ramps, coefficients, filter
// history and destinations are written back for the next segment to go on from, but pos is not.
template <class Depth, bool STEREO, bool IMA, bool FILTER, bool FX, bool LINEAR, int CHANNELS>
static void do_resample(const void *p_src, AudioMixerSW::ResamplerState *p_state) {
	const Depth *src = (const Depth *)p_src;
	const int amount = p_state->amount;
	const int32_t increment = p_state->increment;
	int32_t pos = p_state->pos;
	int32_t *dst = p_state->dest;
	int32_t *rdst = p_state->reverb_dest;
	int32_t vol[CHANNELS], vol_step[CHANNELS], rev[CHANNELS], rev_step[CHANNELS];
	for (int j = 0; j < CHANNELS; j++) {
		vol[j] = p_state->ramp_vol[j];
		vol_step[j] = p_state->ramp_vol_step[j];
		rev[j] = p_state->ramp_reverb[j];
		rev_step[j] = p_state->ramp_reverb_step[j];
	}
	float a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
	float fl[4] = {}, fr[4] = {};
	if (FILTER) {
		a1 = p_state->coefs[0];
		a2 = p_state->coefs[1];
		b0 = p_state->coefs[2];
		b1 = p_state->coefs[3];
		b2 = p_state->coefs[4];
		for (int i = 0; i < 4; i++) {
			fl[i] = p_state->filter_l[i];
			fr[i] = p_state->filter_r[i];
		}
	}
	// Eight-bit samples are raised to 16-bit scale. The IMA instances also have an 8-bit Depth,
	// but their predictor is at 16-bit scale already.
	const int scale = sizeof(Depth) == 1 && !IMA ? 256 : 1;

	for (int k = 0; k < amount; k++) {
		// In backward play pos falls below zero and the shift rounds down: pos -1 is frame -1 with
		// fraction 8191, so the source is read before the segment's base.
		const int32_t whole = pos >> FRAC_BITS;
		int32_t l, r = 0;
		if (IMA) {
			AudioMixerSW::ImaAdpcmState *ima = p_state->ima_adpcm;
			// window_ofs turns the segment's frame into an absolute sample number, which is what
			// last_nibble counts.
			const int32_t target = whole + ima[0].window_ofs;
			// The left decoder's count stands for both sides, as both are advanced to the same
			// target. A position that stays on the same frame repeats the last predictor.
			if (ima[0].last_nibble < target) {
				_ima_adpcm_advance<STEREO>(ima[0], 0, target);
				if (STEREO)
					_ima_adpcm_advance<STEREO>(ima[1], 1, target);
			}
			l = ima[0].predictor;
			if (STEREO)
				r = ima[1].predictor;
		} else if (STEREO) {
			l = src[whole * 2] * scale;
			r = src[whole * 2 + 1] * scale;
			if (LINEAR) {
				// Moves from this frame towards the next by the fraction: 100 and 200 at fraction
				// 4096, half of FRAC_ONE, give 150. A difference of two 16-bit values times 13
				// bits still fits in 32.
				const int32_t frac = pos & FRAC_MASK;
				l += ((src[whole * 2 + 2] * scale - l) * frac) >> FRAC_BITS;
				r += ((src[whole * 2 + 3] * scale - r) * frac) >> FRAC_BITS;
			}
		} else {
			l = src[whole] * scale;
			if (LINEAR) {
				const int32_t frac = pos & FRAC_MASK;
				l += ((src[whole + 1] * scale - l) * frac) >> FRAC_BITS;
			}
		}
		if (FILTER) {
			const float x = (float)l;
			// The history holds the last two outputs in 0 and 1 and the last two inputs in 2 and
			// 3. It is kept in float, so the rounding to an integer below does not feed back.
			const float y = ((b2 * fl[3] + b1 * fl[2]) + (a1 * fl[0] + a2 * fl[1])) + b0 * x;
			fl[1] = fl[0];
			fl[0] = y;
			fl[3] = fl[2];
			fl[2] = x;
			l = Math::fast_ftoi(y);
			if (STEREO) {
				const float xr = (float)r;
				const float yr = ((b2 * fr[3] + b1 * fr[2]) + (a1 * fr[0] + a2 * fr[1])) + b0 * xr;
				fr[1] = fr[0];
				fr[0] = yr;
				fr[3] = fr[2];
				fr[2] = xr;
				r = Math::fast_ftoi(yr);
			}
		}
		for (int j = 0; j < CHANNELS; j++) {
			// A mono sample feeds each output from the same value. A stereo one sends left to the
			// even outputs and right to the odd ones, front and rear alike.
			const int32_t side = (STEREO && (j & 1)) ? r : l;
			// The ramp bits are dropped before the multiplication. A sample of 16384 at unity gain
			// is 16384 × 4096 = 67108864, which shifts down to 4194304.
			dst[j] = _wrap_add(dst[j], (side * (vol[j] >> RAMP_BITS)) >> GAIN_TO_MIX_SHIFT);
			vol[j] += vol_step[j];
			if (FX) {
				rdst[j] = _wrap_add(rdst[j], (side * (rev[j] >> RAMP_BITS)) >> GAIN_TO_MIX_SHIFT);
				rev[j] += rev_step[j];
			}
		}
		dst += CHANNELS;
		if (FX)
			rdst += CHANNELS;
		// Coefficients move once per frame, after all outputs of the frame are written, so both
		// sides of a stereo frame see the same filter.
		if (FILTER) {
			a1 += p_state->coef_step[0];
			a2 += p_state->coef_step[1];
			b0 += p_state->coef_step[2];
			b1 += p_state->coef_step[3];
			b2 += p_state->coef_step[4];
		}
		pos += increment;
	}

	for (int j = 0; j < CHANNELS; j++) {
		p_state->ramp_vol[j] = vol[j];
		// Without the reverb path the send ramp is advanced in one go, so it ends where the
		// per-frame steps would have left it.
		p_state->ramp_reverb[j] = FX ? rev[j] : p_state->ramp_reverb[j] + rev_step[j] * amount;
	}
	if (FILTER) {
		p_state->coefs[0] = a1;
		p_state->coefs[1] = a2;
		p_state->coefs[2] = b0;
		p_state->coefs[3] = b1;
		p_state->coefs[4] = b2;
		for (int i = 0; i < 4; i++) {
			p_state->filter_l[i] = fl[i];
			p_state->filter_r[i] = fr[i];
		}
	}
	// The destinations end just past the last frame written, so the next segment of the same chunk
	// continues there.
	p_state->dest = dst;
	p_state->reverb_dest = rdst;
}

/* The kernel table: one instance per combination, indexed by format, stereo,
 * filter, fx, interpolation and channel count. Cubic reads like raw. */
template <class Depth, bool IMA, bool STEREO, bool FILTER, bool FX>
static AudioMixerSW::ResampleFunc _pick_interp(AudioMixerSW::InterpolationType p_interp, AudioMixerSW::MixChannels p_ch) {
	// IMA data is not interpolated. Writing !IMA as the template argument makes the unused linear
	// branch name the plain instance, so no linear IMA kernel is generated.
	const bool linear = !IMA && p_interp == AudioMixerSW::INTERPOLATION_LINEAR;
	if (p_ch == AudioMixerSW::MIX_CHANNELS_4)
		return linear ? do_resample<Depth, STEREO, IMA, FILTER, FX, !IMA, 4> : do_resample<Depth, STEREO, IMA, FILTER, FX, false, 4>;
	return linear ? do_resample<Depth, STEREO, IMA, FILTER, FX, !IMA, 2> : do_resample<Depth, STEREO, IMA, FILTER, FX, false, 2>;
}

// Turns the run-time flags into template arguments one at a time; _pick_interp settles the last
// two.
template <class Depth, bool IMA>
static AudioMixerSW::ResampleFunc _pick_format(bool p_stereo, bool p_filter, bool p_fx, AudioMixerSW::InterpolationType p_interp, AudioMixerSW::MixChannels p_ch) {
	if (p_stereo) {
		if (p_filter)
			return p_fx ? _pick_interp<Depth, IMA, true, true, true>(p_interp, p_ch) : _pick_interp<Depth, IMA, true, true, false>(p_interp, p_ch);
		return p_fx ? _pick_interp<Depth, IMA, true, false, true>(p_interp, p_ch) : _pick_interp<Depth, IMA, true, false, false>(p_interp, p_ch);
	}
	if (p_filter)
		return p_fx ? _pick_interp<Depth, IMA, false, true, true>(p_interp, p_ch) : _pick_interp<Depth, IMA, false, true, false>(p_interp, p_ch);
	return p_fx ? _pick_interp<Depth, IMA, false, false, true>(p_interp, p_ch) : _pick_interp<Depth, IMA, false, false, false>(p_interp, p_ch);
}

// IMA passes int8_t merely to fill the Depth parameter. An unknown format yields null, which makes
// mix_channel hold the channel silent.
AudioMixerSW::ResampleFunc AudioMixerSW::get_resample_func(AudioServer::SampleFormat p_format, bool p_stereo, bool p_use_filter, bool p_use_fx, InterpolationType p_interp, MixChannels p_mix_channels) {
	switch (p_format) {
		case AudioServer::SAMPLE_FORMAT_PCM8:
			return _pick_format<int8_t, false>(p_stereo, p_use_filter, p_use_fx, p_interp, p_mix_channels);
		case AudioServer::SAMPLE_FORMAT_PCM16:
			return _pick_format<int16_t, false>(p_stereo, p_use_filter, p_use_fx, p_interp, p_mix_channels);
		case AudioServer::SAMPLE_FORMAT_IMA_ADPCM:
			return _pick_format<int8_t, true>(p_stereo, p_use_filter, p_use_fx, p_interp, p_mix_channels);
	}
	return nullptr;
}

/* Moves an overshoot past a loop point back inside the loop, however far it
 * went: a step longer than the loop can leave the position neither past the
 * loop nor outside the data. Ping-pong reflects over a period of two loop
 * lengths and answers whether the direction flipped. */
static int64_t _wrap_forward(int64_t p_begin, int64_t p_length, int64_t p_overshoot) {
	// For a loop from 100 to 110 an overshoot of 23 lands on 103. The loop length must be above
	// zero.
	return p_begin + p_overshoot % p_length;
}

static int64_t _reflect(int64_t p_begin, int64_t p_end, int64_t p_overshoot, bool &r_flipped) {
	const int64_t length = p_end - p_begin;
	// For a loop from 100 to 110, an overshoot of 3 lands on 107 with the direction flipped. An
	// overshoot of 13 has bounced off both ends and lands on 103, moving as before.
	const int64_t o = p_overshoot % (2 * length);
	r_flipped = o <= length;
	return r_flipped ? p_end - o : p_begin + (o - length);
}

// Adds one chunk of a channel to mix_buffer and, when it has a send, to its room's buffer. It
// first sets up gains, filter and increment for the whole chunk, then loops over segments.
// mix_chunk calls it for each active channel, and channel_free for a last fade, so it must run
// with the buffers of the current chunk in place.
void AudioMixerSW::mix_channel(Channel &p_channel) {
	// A sample that no longer exists ends its channel before any of its data is touched.
	if (!sample_manager->is_sample(p_channel.sample)) {
		p_channel.active = false;
		return;
	}
	const RID sample = p_channel.sample;
	const AudioServer::SampleLoopFormat loop_format = sample_manager->sample_get_playable_loop_format(sample);
	const bool has_loop = loop_format != AudioServer::SAMPLE_LOOP_NONE;
	// Positions are 64-bit: with 13 fractional bits a signed 32-bit value would run out at 262144
	// frames, about six seconds at 44100 Hz.
	const int64_t loop_begin_fp = (int64_t)sample_manager->sample_get_loop_begin(sample) << FRAC_BITS;
	const int64_t loop_end_fp = (int64_t)sample_manager->sample_get_loop_end(sample) << FRAC_BITS;
	const int64_t length_fp = (int64_t)sample_manager->sample_get_length(sample) << FRAC_BITS;
	const int64_t begin_limit = has_loop ? loop_begin_fp : 0;
	const int64_t end_limit = has_loop ? loop_end_fp : length_fp;
	const bool stereo = sample_manager->sample_is_stereo(sample);
	const AudioServer::SampleFormat format = sample_manager->sample_get_format(sample);
	const bool is_ima = format == AudioServer::SAMPLE_FORMAT_IMA_ADPCM;
	const uint8_t *data = (const uint8_t *)sample_manager->sample_get_data_ptr(sample);

	// Gains.
	const int channel_count = mix_channels;
	// The gains reached at the end of the last chunk become the start of this chunk's ramp, so a
	// changed volume or pan makes no jump.
	for (int i = 0; i < channel_count; i++) {
		p_channel.prev_out_vol[i] = p_channel.out_vol[i];
		p_channel.prev_out_reverb[i] = p_channel.out_reverb[i];
		p_channel.prev_out_chorus[i] = p_channel.out_chorus[i];
	}
	const float dry = p_channel.vol * mixer_volume;
	const float reverb = p_channel.reverb_send * mixer_volume;
	const float chorus = p_channel.chorus_send * mixer_volume;
	float weights[4];
	// Maps pan from -1..1 to 0..1. A centred pan gives each of two outputs 2048, half of
	// GAIN_UNITY.
	const float p = (float)((p_channel.pan + 1.0) * 0.5);
	if (mix_channels == MIX_CHANNELS_2) {
		weights[0] = (float)((1.0f - p) * GAIN_UNITY);
		weights[1] = (float)(p * GAIN_UNITY);
	} else {
		// Depth splits the gain between front (outputs 0 and 1) and rear (2 and 3), and pan splits
		// each pair. Centred both ways, each output gets 1024, so the four weights sum to
		// GAIN_UNITY.
		const float d = (float)((p_channel.depth + 1.0) * 0.5);
		weights[0] = (float)((1.0f - d) * (1.0f - p) * GAIN_UNITY);
		weights[1] = (float)((1.0f - d) * p * GAIN_UNITY);
		weights[2] = (float)(d * (1.0f - p) * GAIN_UNITY);
		weights[3] = (float)(d * p * GAIN_UNITY);
	}
	for (int i = 0; i < channel_count; i++) {
		p_channel.out_vol[i] = Math::fast_ftoi(weights[i] * dry);
		p_channel.out_reverb[i] = Math::fast_ftoi(weights[i] * reverb);
		p_channel.out_chorus[i] = Math::fast_ftoi(weights[i] * chorus);
	}
	// A new channel starts at its full gains; a ramp up from zero would blunt the attack of the
	// sample.
	if (p_channel.first_mix) {
		for (int i = 0; i < channel_count; i++) {
			p_channel.prev_out_vol[i] = p_channel.out_vol[i];
			p_channel.prev_out_reverb[i] = p_channel.out_reverb[i];
			p_channel.prev_out_chorus[i] = p_channel.out_chorus[i];
		}
		p_channel.first_mix = false;
	}

	ResamplerState rstate;
	// Filter coefficients glide from the old set to the new over the chunk.
	const bool use_filter = p_channel.filter_type != FILTER_NONE;
	if (use_filter) {
		const float inv = 1.0f / (float)(1 << mix_chunk_bits);
		for (int i = 0; i < 5; i++) {
			rstate.coefs[i] = p_channel.filter_old_coefs[i];
			rstate.coef_step[i] = (p_channel.filter_coefs[i] - p_channel.filter_old_coefs[i]) * inv;
		}
		// These point at the channel's own arrays, so the history the kernel writes back carries
		// over into the next chunk by itself.
		rstate.filter_l = p_channel.filter_l;
		rstate.filter_r = p_channel.filter_r;
	}

	// A sample at 22050 Hz in a 44100 Hz mix gets 4096, half a frame per output frame. The product
	// is taken in 64 bits because speed × 8192 passes 32 bits from 262144 Hz on.
	int32_t increment = (int32_t)(((int64_t)p_channel.speed * FRAC_ONE) / mix_rate);
	// The stored increment supplies the direction alone, so a ping-pong loop on its way back stays
	// so while the size follows the current speed.
	if (p_channel.increment <= 0)
		increment = -increment;

	for (int i = 0; i < channel_count; i++) {
		rstate.ramp_vol[i] = p_channel.prev_out_vol[i] * RAMP_ONE;
		// A gain going from 0 to 2048 over 256 frames steps by 2048 × 65536 >> 8 = 524288, which
		// is 8 gain units per frame.
		rstate.ramp_vol_step[i] = ((p_channel.out_vol[i] - p_channel.prev_out_vol[i]) * RAMP_ONE) >> mix_chunk_bits;
		rstate.ramp_reverb[i] = p_channel.prev_out_reverb[i] * RAMP_ONE;
		rstate.ramp_reverb_step[i] = ((p_channel.out_reverb[i] - p_channel.prev_out_reverb[i]) * RAMP_ONE) >> mix_chunk_bits;
	}

	bool use_fx = false;
	if (fx_enabled) {
		for (int i = 0; i < channel_count; i++) {
			// The previous gains count too: a send just set to zero still has to ramp down through
			// the reverb path for one chunk.
			if (p_channel.out_reverb[i] || p_channel.prev_out_reverb[i] || p_channel.out_chorus[i] || p_channel.prev_out_chorus[i])
				use_fx = true;
		}
	}
	rstate.dest = mix_buffer;
	rstate.reverb_dest = use_fx ? reverb_rooms[p_channel.reverb_room].send_buffer : nullptr;
	rstate.ima_adpcm = p_channel.ima_adpcm;

	// An IMA-ADPCM stream decodes only forward: any loop plays forward.
	AudioServer::SampleLoopFormat play_loop = loop_format;
	if (is_ima && has_loop) {
		play_loop = AudioServer::SAMPLE_LOOP_FORWARD;
		const int32_t loop_begin = sample_manager->sample_get_loop_begin(sample);
		// The decoder takes its snapshot when it passes this sample, so the position must be set
		// before the first segment is decoded.
		p_channel.ima_adpcm[0].loop_pos = loop_begin;
		p_channel.ima_adpcm[1].loop_pos = loop_begin;
	}

	const ResampleFunc func = get_resample_func(format, stereo, use_filter, use_fx, interpolation_type, mix_channels);
	/* A speed below one frame in FRAC_ONE has no step to make: the channel
	 * holds its place and mixes silence, rather than dividing by zero. */
	if (increment == 0 || !func) {
		for (int i = 0; i < 5; i++)
			p_channel.filter_old_coefs[i] = p_channel.filter_coefs[i];
		return;
	}
	// Stored with its sign, since the loop handling below may turn it around in the middle of the
	// chunk.
	p_channel.increment = increment;

	int remaining = mix_chunk_size;
	// Each pass first brings the offset back inside the loop or ends the channel, then mixes one
	// segment up to the next boundary. The ramps run on across segments, as rstate lives for the
	// whole chunk.
	while (remaining > 0) {
		if (p_channel.increment >= 0) {
			if (has_loop && p_channel.offset >= loop_end_fp) {
				const int64_t overshoot = p_channel.offset - loop_end_fp;
				if (is_ima) {
					// Both decoders return to the snapshot of the loop's first sample, marked as
					// decoded already. The overshoot is dropped because the restored predictor
					// belongs to exactly that frame.
					for (int s = 0; s < 2; s++) {
						ImaAdpcmState &st = p_channel.ima_adpcm[s];
						st.last_nibble = (int32_t)(loop_begin_fp >> FRAC_BITS);
						st.step_index = st.loop_step_index;
						st.predictor = st.loop_predictor;
					}
					p_channel.offset = loop_begin_fp;
				} else if (play_loop == AudioServer::SAMPLE_LOOP_PING_PONG) {
					bool flipped;
					p_channel.offset = _reflect(loop_begin_fp, loop_end_fp, overshoot, flipped);
					if (flipped)
						p_channel.increment = -p_channel.increment;
				} else {
					p_channel.offset = _wrap_forward(loop_begin_fp, loop_end_fp - loop_begin_fp, overshoot);
				}
			} else if (p_channel.offset >= length_fp) {
				// What was mixed before the end stays in the buffer; the rest of the chunk gets
				// nothing from this channel.
				p_channel.active = false;
				break;
			}
		} else {
			if (has_loop && p_channel.offset < loop_begin_fp) {
				const int64_t overshoot = loop_begin_fp - p_channel.offset;
				if (play_loop == AudioServer::SAMPLE_LOOP_PING_PONG) {
					bool flipped;
					// Mirrored: reflect as if going forward from the loop end.
					const int64_t mirrored = _reflect(loop_begin_fp, loop_end_fp, overshoot, flipped);
					// For a loop from 100 to 110 and an offset of 97 the overshoot is 3: _reflect
					// gives 107, and mirroring it gives 103, now moving forward.
					p_channel.offset = loop_begin_fp + (loop_end_fp - mirrored);
					if (flipped)
						p_channel.increment = -p_channel.increment;
				} else {
					p_channel.offset = loop_end_fp - overshoot % (loop_end_fp - loop_begin_fp);
				}
			} else if (p_channel.offset < 0) {
				p_channel.active = false;
				break;
			}
		}

		const int64_t limit = p_channel.increment < 0 ? begin_limit : end_limit;
		// Counts the steps whose positions do not pass the limit. From frame 0 with a limit of 10
		// and one frame per step that is 11, the last at frame 10 itself; linear interpolation
		// looks one frame further, so the kernel relies on readable data there.
		int64_t aux = (limit - p_channel.offset) / p_channel.increment + 1;
		int64_t target = aux < remaining ? aux : remaining;
		/* The kernel steps its position in 32 bits: a segment never runs
		 * further than that holds. */
		const int64_t max_steps = (int64_t)(INT32_MAX - FRAC_ONE) / (p_channel.increment < 0 ? -(int64_t)p_channel.increment : p_channel.increment);
		if (target > max_steps)
			target = max_steps;
		// A segment without steps would leave remaining as it is and the loop would not finish, so
		// the channel stops. An increment too large for even one 32-bit step comes here.
		if (target <= 0) {
			p_channel.active = false;
			break;
		}
		remaining -= (int)target;

		// Splits the offset into whole frames and a fraction: 10.5 frames is 86016, giving a pos
		// of 4096 and a base of 81920. The kernel then counts from near zero however long the
		// sample is.
		rstate.pos = (int32_t)(p_channel.offset & FRAC_MASK);
		const int64_t base = p_channel.offset - rstate.pos;
		const void *src;
		if (is_ima) {
			for (int s = 0; s < 2; s++) {
				// IMA data is addressed by absolute sample number, so the source stays at the
				// start of the data and the base goes into window_ofs.
				p_channel.ima_adpcm[s].sample_data = data;
				p_channel.ima_adpcm[s].window_ofs = (int32_t)(base >> FRAC_BITS);
			}
			src = data;
		} else {
			// A 16-bit stereo frame takes 4 bytes, an 8-bit mono frame 1.
			const size_t frame_bytes = (format == AudioServer::SAMPLE_FORMAT_PCM16 ? 2 : 1) * (stereo ? 2 : 1);
			src = data + (size_t)(base >> FRAC_BITS) * frame_bytes;
		}
		rstate.amount = (int)target;
		rstate.increment = p_channel.increment;
		func(src, &rstate);
		// rstate.pos still holds the starting fraction, so the end position is worked out here in
		// 64 bits.
		p_channel.offset = base + rstate.pos + target * p_channel.increment;
	}
	// The glide is complete. With both sets equal, the next chunk has coefficient steps of zero
	// unless channel_set_filter brings new ones.
	for (int i = 0; i < 5; i++)
		p_channel.filter_old_coefs[i] = p_channel.filter_coefs[i];
}

// Produces one chunk into mix_buffer, which mix then hands out piece by piece. The previous chunk
// must be used up, as its frames would be overwritten.
void AudioMixerSW::mix_chunk() {
	ERR_FAIL_COND(mix_chunk_left);
	// Set before the chunk callback runs, so a channel freed from there can still fade out into
	// this chunk; the buffer has to be cleared before that too.
	inside_mix = true;
	const size_t values = (size_t)mix_chunk_size * mix_channels;
	zeromem(mix_buffer, values * sizeof(int32_t));
	for (int r = 0; r < MAX_REVERBS; r++)
		reverb_rooms[r].used_in_chunk = false;

	audio_mixer_chunk_call(mix_chunk_size);

	for (int i = 0; i < MAX_CHANNELS; i++) {
		Channel &c = channels[i];
		if (!c.active)
			continue;
		const bool reverb_now = (double)c.reverb_send > 1e-5 && fx_enabled;
		// A channel that had a send in the last chunk counts once more, because its send gain is
		// still ramping down to zero.
		if (reverb_now || c.had_prev_reverb) {
			ReverbState &room = reverb_rooms[c.reverb_room];
			// The first channel to use a room in a chunk clears its send buffer; later ones add to
			// it, so channels sharing a room are summed.
			if (!room.used_in_chunk) {
				zeromem(room.send_buffer, values * sizeof(int32_t));
				room.used_in_chunk = true;
			}
		}
		mix_channel(c);
		c.had_prev_reverb = reverb_now;
	}

	if (fx_enabled) {
		for (int r = 0; r < MAX_REVERBS; r++) {
			ReverbState &room = reverb_rooms[r];
			// A room with no sender in this chunk but already enabled is fed silence, so its tail
			// can ring out. One that has not sounded yet is skipped.
			int32_t *input;
			if (room.used_in_chunk)
				input = room.send_buffer;
			else if (room.enabled)
				input = zero_buffer;
			else
				continue;
			bool sounded = false;
			const int pairs = mix_channels / 2;
			// Each pair of outputs has its own reverb: with four outputs, pair 0 covers the front
			// and pair 1 starts two values in, at the rear.
			for (int j = 0; j < pairs; j++) {
				if (room.reverbs[j].process(input + j * 2, mix_buffer + j * 2, mix_chunk_size, pairs))
					sounded = true;
			}
			if (sounded)
				room.enabled = true;
		}
	}
	// Set last: from here the whole chunk counts as unread.
	mix_chunk_left = mix_chunk_size;
	inside_mix = false;
}

// Fills p_frames stereo frames and returns how many chunks had to be mixed. Frames left over are
// kept for the next call: with a chunk of 2048 and requests of 512, the first call returns 1 and
// the next three return 0.
int AudioMixerSW::mix(int32_t *p_buffer, int p_frames) {
	int chunks = 0;
	while (p_frames > 0) {
		if (mix_chunk_left == 0) {
			// Runs between chunks, before the buffers are cleared and with inside_mix off, so a
			// channel freed here is cut without a fade.
			if (mix_chunk_process_callback)
				mix_chunk_process_callback(mix_chunk_process_userdata);
			mix_chunk();
			chunks++;
		}
		const int n = mix_chunk_left < p_frames ? mix_chunk_left : p_frames;
		// The unread frames are the tail of the chunk: with 1536 of 2048 left, reading resumes at
		// frame 512.
		const int first = mix_chunk_size - mix_chunk_left;
		if (mix_channels == MIX_CHANNELS_2) {
			memcpy(p_buffer, mix_buffer + (size_t)first * 2, (size_t)n * 2 * sizeof(int32_t));
		} else {
			// Four outputs reach a stereo caller folded: rear onto front.
			const int32_t *src = mix_buffer + (size_t)first * 4;
			for (int i = 0; i < n; i++) {
				p_buffer[i * 2] = _wrap_add(src[i * 4], src[i * 4 + 2]);
				p_buffer[i * 2 + 1] = _wrap_add(src[i * 4 + 1], src[i * 4 + 3]);
			}
		}
		p_buffer += n * 2;
		mix_chunk_left -= n;
		p_frames -= n;
	}
	return chunks;
}

// Duration of one chunk, cut to whole microseconds: 2048 frames at 44100 Hz give 46439.
uint64_t AudioMixerSW::get_step_usecs() const {
	return (uint64_t)((double)(1 << mix_chunk_bits) / (double)mix_rate * 1000000.0);
}

// The low bits of an id select the slot and the upper bits must match the slot's check. An id kept
// from an earlier use of the slot fails that match, so setters ignore it and getters return their
// default.
AudioMixerSW::Channel *AudioMixerSW::_get_channel(ChannelID p_id) {
	Channel &c = channels[p_id & (MAX_CHANNELS - 1)];
	return c.active && (int32_t)(p_id >> CHANNEL_BITS) == c.check ? &c : nullptr;
}

const AudioMixerSW::Channel *AudioMixerSW::_get_channel(ChannelID p_id) const {
	const Channel &c = channels[p_id & (MAX_CHANNELS - 1)];
	return c.active && (int32_t)(p_id >> CHANNEL_BITS) == c.check ? &c : nullptr;
}

// Takes the first idle slot and resets it for a new sound. When all slots are active it returns
// INVALID_CHANNEL; no playing channel is taken over.
AudioMixer::ChannelID AudioMixerSW::channel_alloc(RID p_sample) {
	ERR_FAIL_COND_V(!sample_manager->is_sample(p_sample), INVALID_CHANNEL);
	int index = -1;
	for (int i = 0; i < MAX_CHANNELS; i++) {
		if (!channels[i].active) {
			index = i;
			break;
		}
	}
	if (index < 0)
		return INVALID_CHANNEL;

	Channel &c = channels[index];
	c.sample = p_sample;
	c.vol = 1.0f;
	c.pan = c.depth = c.height = 0.0f;
	c.chorus_send = c.reverb_send = 0.0f;
	c.reverb_room = REVERB_HALL;
	c.positional = false;
	// Starting from no filter means the first real filter counts as a change of type, which clears
	// the history left by the slot's previous user.
	c.filter_type = FILTER_NONE;
	// The sample plays at its own rate until channel_set_mix_rate changes it.
	c.speed = sample_manager->sample_get_mix_rate(p_sample);
	c.active = true;
	/* The check lives in the id's upper 26 bits: it wraps there, past 0 (an
	 * id never handed out) and past the value that would make the last
	 * channel's id INVALID_CHANNEL. */
	c.check = channel_id_count;
	channel_id_count = (channel_id_count + 1) & CHECK_MASK;
	if (channel_id_count == 0)
		channel_id_count = 1;
	// The count has just wrapped to 1 in this case, so the channel takes check 1 and the next
	// allocation gets 2.
	if (index == MAX_CHANNELS - 1 && c.check == CHECK_MASK) {
		c.check = channel_id_count;
		channel_id_count = (channel_id_count + 1) & CHECK_MASK;
	}
	c.first_mix = true;
	c.offset = 0;
	// The sign is what matters here: it means forward, and mix_channel works out the size from the
	// speed.
	c.increment = 1;
	for (int i = 0; i < 4; i++) {
		c.out_vol[i] = c.out_reverb[i] = c.out_chorus[i] = 0;
		c.prev_out_vol[i] = c.prev_out_reverb[i] = c.prev_out_chorus[i] = 0;
	}
	c.had_prev_reverb = false;
	// Decoding has to start over from the first sample, and no loop snapshot of an earlier sound
	// may remain.
	if (sample_manager->sample_get_format(p_sample) == AudioServer::SAMPLE_FORMAT_IMA_ADPCM) {
		for (int s = 0; s < 2; s++)
			c.ima_adpcm[s] = ImaAdpcmState();
	}
	return ((ChannelID)c.check << CHANNEL_BITS) | (ChannelID)index;
}

// A gain of 3 at mixer volume one is 12288 units, or 805306368 with the ramp bits, which fits the
// 32-bit ramp.
void AudioMixerSW::channel_set_volume(ChannelID p_channel, float p_gain) {
	Channel *c = _get_channel(p_channel);
	if (c)
		c->vol = p_gain < 0.0f ? 0.0f : (p_gain > 3.0f ? 3.0f : p_gain);
}

// Pan and depth are expected in -1..1 and are stored unclamped; beyond that range a weight in
// mix_channel turns negative. The change is heard as a ramp over the next chunk.
void AudioMixerSW::channel_set_pan(ChannelID p_channel, float p_pan, float p_depth, float p_height) {
	Channel *c = _get_channel(p_channel);
	if (!c)
		return;
	c->pan = p_pan;
	c->depth = p_depth;
	c->height = p_height;
}

void AudioMixerSW::channel_set_filter(ChannelID p_channel, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) {
	Channel *c = _get_channel(p_channel);
	if (!c)
		return;
	// An unordered comparison (a NaN) counts as equal.
	const bool changed = p_type != c->filter_type || p_cutoff < c->filter_cutoff || p_cutoff > c->filter_cutoff || p_resonance < c->filter_resonance || p_resonance > c->filter_resonance || p_gain < c->filter_gain || p_gain > c->filter_gain;
	// Repeating the same settings costs no new design and leaves the coefficients as they are.
	if (!changed)
		return;
	const FilterType old_type = c->filter_type;
	c->filter_type = p_type;
	c->filter_cutoff = p_cutoff;
	c->filter_resonance = p_resonance;
	c->filter_gain = p_gain;
	// With no type set mix_channel picks a kernel without the filter, so the coefficients need no
	// update.
	if (p_type == FILTER_NONE)
		return;

	// Ordered as the filter types from 1 to 8, hence the index p_type - 1. A type outside that
	// range keeps the low-pass mode AudioFilterSW starts with.
	static const AudioFilterSW::Mode modes[8] = {
		AudioFilterSW::MODE_LOWPASS, AudioFilterSW::MODE_BANDPASS, AudioFilterSW::MODE_HIGHPASS, AudioFilterSW::MODE_NOTCH,
		AudioFilterSW::MODE_PEAK, AudioFilterSW::MODE_BANDLIMIT, AudioFilterSW::MODE_LOWSHELF, AudioFilterSW::MODE_HIGHSHELF
	};
	AudioFilterSW filter;
	if ((unsigned)p_type >= 1 && (unsigned)p_type <= 8)
		filter.set_mode(modes[p_type - 1]);
	filter.set_cutoff(p_cutoff);
	filter.set_resonance(p_resonance);
	filter.set_gain(p_gain);
	filter.set_sampling_rate(mix_rate);
	filter.set_stages(1);
	AudioFilterSW::Coeffs coeffs;
	filter.prepare_coefficients(&coeffs);
	const float fresh[5] = { coeffs.a1, coeffs.a2, coeffs.b0, coeffs.b1, coeffs.b2 };
	// Within one type the current set becomes the starting point and the next chunk glides to the
	// new one, which avoids clicks during a cutoff sweep.
	if (p_type == old_type) {
		for (int i = 0; i < 5; i++) {
			c->filter_old_coefs[i] = c->filter_coefs[i];
			c->filter_coefs[i] = fresh[i];
		}
	} else {
		// A history built by another kind of filter does not fit the new one, so it is cleared;
		// equal old and new sets mean there is no glide between unrelated designs.
		for (int i = 0; i < 4; i++)
			c->filter_l[i] = c->filter_r[i] = 0.0f;
		for (int i = 0; i < 5; i++)
			c->filter_coefs[i] = c->filter_old_coefs[i] = fresh[i];
	}
}

void AudioMixerSW::channel_set_chorus(ChannelID p_channel, float p_chorus) {
	Channel *c = _get_channel(p_channel);
	if (c)
		c->chorus_send = p_chorus;
}

void AudioMixerSW::channel_set_reverb(ChannelID p_channel, ReverbRoomType p_room_type, float p_reverb) {
	// The room is used as an index into reverb_rooms during the mix, so it is checked before it is
	// stored.
	ERR_FAIL_INDEX_TEXT((int)p_room_type, (int)MAX_REVERBS, "p_room_type", "MAX_REVERBS");
	Channel *c = _get_channel(p_channel);
	if (!c)
		return;
	c->reverb_room = p_room_type;
	c->reverb_send = p_reverb;
}

// Takes effect from the next chunk without changing the position or the direction of a ping-pong
// loop. A rate of 0 holds the channel in place, still allocated.
void AudioMixerSW::channel_set_mix_rate(ChannelID p_channel, int p_mix_rate) {
	Channel *c = _get_channel(p_channel);
	if (c)
		c->speed = p_mix_rate;
}

void AudioMixerSW::channel_set_positional(ChannelID p_channel, bool p_positional) {
	Channel *c = _get_channel(p_channel);
	if (c)
		c->positional = p_positional;
}

// Every getter looks the id up through _get_channel and falls back to m_default for one that is no
// longer live.
#define CHANNEL_GET(m_name, m_type, m_field, m_default)      \
	m_type AudioMixerSW::m_name(ChannelID p_channel) const { \
		const Channel *c = _get_channel(p_channel);          \
		return c ? c->m_field : m_default;                   \
	}

CHANNEL_GET(channel_get_volume, float, vol, 0.0f)
CHANNEL_GET(channel_get_pan, float, pan, 0.0f)
CHANNEL_GET(channel_get_pan_depth, float, depth, 0.0f)
CHANNEL_GET(channel_get_pan_height, float, height, 0.0f)
CHANNEL_GET(channel_get_filter_type, AudioMixer::FilterType, filter_type, FILTER_NONE)
CHANNEL_GET(channel_get_filter_cutoff, float, filter_cutoff, 0.0f)
CHANNEL_GET(channel_get_filter_resonance, float, filter_resonance, 0.0f)
CHANNEL_GET(channel_get_filter_gain, float, filter_gain, 0.0f)
CHANNEL_GET(channel_get_chorus, float, chorus_send, 0.0f)
CHANNEL_GET(channel_get_reverb_type, AudioMixer::ReverbRoomType, reverb_room, REVERB_HALL)
CHANNEL_GET(channel_get_reverb, float, reverb_send, 0.0f)
CHANNEL_GET(channel_get_mix_rate, int, speed, 0)
CHANNEL_GET(channel_is_positional, bool, positional, false)

#undef CHANNEL_GET

bool AudioMixerSW::channel_is_valid(ChannelID p_channel) const {
	// Turns false once the sample has played to its end, as well as after channel_free.
	return _get_channel(p_channel) != nullptr;
}

void AudioMixerSW::channel_free(ChannelID p_channel) {
	Channel *c = _get_channel(p_channel);
	if (!c)
		return;
	bool audible = false;
	// These are the gains the last mixed chunk ended on; if they are all zero there is nothing to
	// fade.
	for (int i = 0; i < mix_channels; i++) {
		if (c->out_vol[i] || c->out_reverb[i] || c->out_chorus[i])
			audible = true;
	}
	// Freed from within a chunk: one last pass ramps it to silence.
	if (audible && inside_mix) {
		// With the targets at zero, mix_channel ramps from the last gains down to silence over
		// this chunk.
		c->vol = 0.0f;
		c->chorus_send = 0.0f;
		c->reverb_send = 0.0f;
		mix_channel(*c);
	}
	// Done after the pass, so mix_chunk does not mix the channel a second time and the id is dead
	// from here on.
	c->active = false;
}

void AudioMixerSW::set_mixer_volume(float p_volume) {
	// Multiplied into each channel's target gains, so playing channels ramp to the new volume over
	// their next chunk.
	mixer_volume = p_volume;
}

AudioMixerSW::AudioMixerSW(SampleManagerSW *p_sample_manager, int p_latency_ms, int p_mix_rate, MixChannels p_mix_channels, bool p_use_fx, InterpolationType p_interp, MixChunkProcessCallback p_callback, void *p_userdata) {
	if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose()) {
		print_line("AudioServerSW Params: ");
		print_line(" -mix chans: " + itos(p_mix_channels));
		print_line(" -mix rate: " + itos(p_mix_rate));
		print_line(" -latency: " + itos(p_latency_ms));
		print_line(" -fx: " + itos(p_use_fx));
		print_line(" -interp: " + itos(p_interp));
	}
	sample_manager = p_sample_manager;
	mix_channels = p_mix_channels;
	mix_rate = p_mix_rate;
	mix_chunk_process_callback = p_callback;
	mix_chunk_process_userdata = p_userdata;

	// Turns the latency into frames, then takes the power of two above it: 20 ms at 44100 Hz is
	// 882 frames, whose highest bit is 9, so the chunk has 1024. An exact power doubles, 1024
	// giving 2048, and zero gives a chunk of one frame. The ramp steps in mix_channel divide by
	// shifting, which needs this power of two.
	const int64_t n = (int64_t)p_latency_ms * p_mix_rate / 1000;
	mix_chunk_bits = 0;
	for (int i = 30; i >= 0; i--) {
		if (n & ((int64_t)1 << i)) {
			mix_chunk_bits = i + 1;
			break;
		}
	}
	mix_chunk_size = 1 << mix_chunk_bits;

	const size_t values = (size_t)mix_chunk_size * mix_channels;
	mix_buffer = memnew_arr(int32_t, values);
	zero_buffer = memnew_arr(int32_t, values);
	// Stays zero for good: it is the input for rooms that ring out without a sender. The other
	// buffers are cleared by mix_chunk when they are used.
	zeromem(zero_buffer, values * sizeof(int32_t));

	// Indexed by room number, the same index channels keep in reverb_room, so the order here
	// decides how each room type sounds.
	static const ReverbSW::ReverbMode room_modes[MAX_REVERBS] = {
		ReverbSW::REVERB_MODE_STUDIO_SMALL, ReverbSW::REVERB_MODE_STUDIO_MEDIUM, ReverbSW::REVERB_MODE_STUDIO_LARGE, ReverbSW::REVERB_MODE_HALL
	};
	for (int r = 0; r < MAX_REVERBS; r++) {
		ReverbState &room = reverb_rooms[r];
		const int pairs = mix_channels / 2;
		room.reverbs = pairs ? memnew_arr(ReverbSW, pairs) : nullptr;
		for (int j = 0; j < pairs; j++) {
			room.reverbs[j].set_mix_rate(mix_rate);
			room.reverbs[j].set_mode(room_modes[r]);
		}
		room.send_buffer = memnew_arr(int32_t, values);
	}
	// With no frames left over, the first call to mix produces a chunk at once.
	mix_chunk_left = 0;
	// Starting at 1 keeps check 0, and with it the id 0, out of circulation.
	channel_id_count = 1;
	inside_mix = false;
	mixer_volume = 1.0f;
	fx_enabled = p_use_fx;
	interpolation_type = p_interp;
}

// Frees the buffers and reverbs made in the constructor; the sample manager was passed in and is
// left alone.
AudioMixerSW::~AudioMixerSW() {
	memdelete_arr(mix_buffer);
	memdelete_arr(zero_buffer);
	for (int r = 0; r < MAX_REVERBS; r++) {
		if (reverb_rooms[r].reverbs)
			memdelete_arr(reverb_rooms[r].reverbs);
		memdelete_arr(reverb_rooms[r].send_buffer);
	}
}
