/* The resampler's set-up and its consumer side. Each output frame first
 * advances the position by the step, then interpolates between the ring
 * frame under it and the next. The frames both of whose reads lie below the
 * producer's published position run in a loop without checks; only the last
 * few of an underrun go through the guarded loop, which reads zeros past it. */
#include "servers/audio/audio_rb_resampler.h"

#include "core/os/memory.h"

AudioRBResampler::~AudioRBResampler() {
	if (ring)
		memdelete_arr(ring);
	if (staging)
		memdelete_arr(staging);
}

Error AudioRBResampler::setup(int p_channels, int p_source_rate, int p_output_rate, int p_buffer_ms, int p_min_frames) {
	ERR_FAIL_COND_TEXT_V(p_channels != 1 && p_channels != 2 && p_channels != 4 && p_channels != 6, "p_channels!=1 && p_channels!=2 && p_channels!=4 && p_channels!=6", ERR_INVALID_PARAMETER);
	// The step is source × 8192 / output in 32 bits, and must move.
	ERR_FAIL_COND_V(p_output_rate <= 0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_source_rate <= 0 || p_source_rate > MAX_SOURCE_RATE, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V((int64_t)p_source_rate * FRAC_LEN < (int64_t)p_output_rate, ERR_INVALID_PARAMETER);

	int desired = (int)MAX((double)p_source_rate * 0.001 * (double)p_buffer_ms, (double)p_min_frames);
	uint32_t bits = 0;
	for (int i = 30; i >= 0; i--) {
		if (desired & (1 << i)) {
			bits = (uint32_t)i + 1;
			break;
		}
	}
	ERR_FAIL_COND_V(bits > MAX_RING_BITS, ERR_INVALID_PARAMETER);

	uint32_t len = 1u << bits;
	if (!ring || bits != ring_bits || (uint32_t)p_channels != channel_count) {
		int16_t *new_ring = memnew_arr(int16_t, len * p_channels);
		int16_t *new_staging = memnew_arr(int16_t, len * p_channels);
		if (!new_ring || !new_staging) {
			if (new_ring)
				memdelete_arr(new_ring);
			if (new_staging)
				memdelete_arr(new_staging);
			ERR_FAIL_V(ERR_OUT_OF_MEMORY);
		}
		clear();
		ring = new_ring;
		staging = new_staging;
		channel_count = (uint32_t)p_channels;
		ring_bits = bits;
		rb_len = len;
		ring_mask = len - 1;
	}

	source_rate = (uint32_t)p_source_rate;
	output_rate = (uint32_t)p_output_rate;
	reset_positions();
	memset(ring, 0, (size_t)rb_len * channel_count * sizeof(int16_t));
	memset(staging, 0, (size_t)rb_len * channel_count * sizeof(int16_t));
	return OK;
}

void AudioRBResampler::clear() {
	if (!ring)
		return;
	memdelete_arr(ring);
	memdelete_arr(staging);
	ring = nullptr;
	staging = nullptr;
	reset_positions();
}

template <int C, bool GUARDED>
void AudioRBResampler::_resample(int32_t *p_dest, int p_todo, uint32_t p_increment, uint32_t p_read, uint32_t p_available) {
	const uint32_t fixed_mask = (uint32_t)((uint64_t(1) << (ring_bits + FRAC_BITS)) - 1);
	const int16_t *src = ring;
	uint32_t pos = (uint32_t)fixed_pos;

	for (int k = 0; k < p_todo; k++) {
		pos = (pos + p_increment) & fixed_mask;
		uint32_t idx = pos >> FRAC_BITS;
		uint32_t next = (idx + 1) & ring_mask;
		int32_t frac = (int32_t)(pos & FRAC_MASK);
		bool have_idx = true, have_next = true;
		if (GUARDED) {
			have_idx = ((idx - p_read) & ring_mask) < p_available;
			have_next = ((next - p_read) & ring_mask) < p_available;
		}
		for (int c = 0; c < C; c++) {
			int32_t x0 = have_idx ? src[idx * C + c] : 0;
			int32_t x1 = have_next ? src[next * C + c] : 0;
			int32_t v = x0 + (((x1 - x0) * frac) >> FRAC_BITS);
			p_dest[k * C + c] = (int32_t)((uint32_t)v << 16);
		}
	}
	fixed_pos = (int32_t)pos;
}

template <int C>
void AudioRBResampler::_resample_all(int32_t *p_dest, int p_todo, int p_safe, uint32_t p_increment, uint32_t p_read, uint32_t p_available) {
	_resample<C, false>(p_dest, p_safe, p_increment, p_read, p_available);
	_resample<C, true>(p_dest + p_safe * C, p_todo - p_safe, p_increment, p_read, p_available);
}

bool AudioRBResampler::mix(int32_t *p_dest, int p_frames) {
	if (!ring || p_frames < 0)
		return false;

	uint32_t increment = (source_rate * FRAC_LEN) / output_rate;
	uint32_t read = (uint32_t)ring_read_pos.load(std::memory_order_relaxed);
	uint32_t write = (uint32_t)ring_write_pos.load(std::memory_order_acquire);
	if (write == read)
		return false;
	uint32_t available = (write - read) & ring_mask;

	// The + 1 lets the last frame interpolate towards the one after the data.
	int64_t can_make = (int64_t)available * FRAC_LEN / increment + 1;
	int out_frames = (int)MIN((int64_t)p_frames, can_make);

	// Output frame k reads the frames under base + (k + 1) × increment and
	// the one after; it is safe while both lie below the published position.
	uint32_t start = (uint32_t)fixed_pos;
	int64_t base = ((int64_t)(((start >> FRAC_BITS) - read) & ring_mask) << FRAC_BITS) | (start & FRAC_MASK);
	int64_t limit = (int64_t)(available - 1) * FRAC_LEN - base;
	int safe = limit > 0 ? (int)MIN((limit - 1) / increment, (int64_t)out_frames) : 0;

	switch (channel_count) {
		case 1:
			_resample_all<1>(p_dest, out_frames, safe, increment, read, available);
			break;
		case 2:
			_resample_all<2>(p_dest, out_frames, safe, increment, read, available);
			break;
		case 4:
			_resample_all<4>(p_dest, out_frames, safe, increment, read, available);
			break;
		case 6:
			_resample_all<6>(p_dest, out_frames, safe, increment, read, available);
			break;
	}

	uint64_t passed = ((uint64_t)(start & FRAC_MASK) + (uint64_t)out_frames * increment) >> FRAC_BITS;
	uint32_t consumed = (uint32_t)MIN(passed, (uint64_t)available);

	if (out_frames < p_frames) {
		// Ran dry: what there is fades out, the rest is silence.
		const int c = (int)channel_count;
		for (int i = 0; i < out_frames; i++) {
			int32_t scale = ((out_frames - i) * 256) / out_frames;
			for (int j = 0; j < c; j++) {
				int32_t &value = p_dest[i * c + j];
				value = scale * (value >> 8);
			}
		}
		memset(p_dest + (size_t)out_frames * c, 0, (size_t)(p_frames - out_frames) * c * sizeof(int32_t));
	}

	ring_read_pos.store((int32_t)((read + consumed) & ring_mask), std::memory_order_release);
	return true;
}
