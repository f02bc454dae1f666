/* AudioRBResampler: carries decoded 16-bit stream audio (1, 2, 4 or 6
 * channels) from the thread that decodes it to the mixing thread, converting
 * its rate on the way. One producer fills a power-of-two ring through the
 * staging buffer and write; one consumer reads it with linear interpolation
 * at a 19.13 fixed-point step in mix, fading out when the ring runs dry. No
 * lock: each side publishes its position (release) after its copy, the other
 * reads it (acquire), and one slot always stays free. mix never reads a
 * frame past the producer's published position: such frames count as zero. */
#ifndef AUDIO_RB_RESAMPLER_H
#define AUDIO_RB_RESAMPLER_H

#include <string.h>

#include <atomic>

#include "core/error_list.h"
#include "core/error_macros.h"
#include "core/typedefs.h"

class AudioRBResampler {
public:
	enum {
		FRAC_BITS = 13,
		FRAC_LEN = 1 << FRAC_BITS,
		FRAC_MASK = FRAC_LEN - 1,
		/* The largest ring whose positions, frames and fraction, fit in a
		 * signed 32-bit value. */
		MAX_RING_BITS = 31 - FRAC_BITS,
		/* The fastest source whose step, source rate × FRAC_LEN, fits in
		 * 32 bits: the highest rate a player can hand the mixer. */
		MAX_SOURCE_RATE = 0xFFFFFFFFu / FRAC_LEN
	};

private:
	uint32_t ring_bits = 0;
	uint32_t rb_len = 0;
	uint32_t ring_mask = 0;
	uint32_t channel_count = 0;
	uint32_t source_rate = 0;
	uint32_t output_rate = 0;
	std::atomic<int32_t> ring_read_pos{ 0 }; // written by the consumer only
	std::atomic<int32_t> ring_write_pos{ 0 }; // written by the producer only
	int32_t fixed_pos = 0; // consumer's, in 1/FRAC_LEN frames
	int16_t *staging = nullptr;
	int16_t *ring = nullptr;

	/* Produces p_todo frames from the ring; with GUARDED, a frame at or past
	 * p_available frames from p_read reads as zero. */
	template <int C, bool GUARDED>
	void _resample(int32_t *p_dest, int p_todo, uint32_t p_increment, uint32_t p_read, uint32_t p_available);
	template <int C>
	void _resample_all(int32_t *p_dest, int p_todo, int p_safe, uint32_t p_increment, uint32_t p_read, uint32_t p_available);

public:
	/* Sizes the ring to hold the larger of p_buffer_ms of source audio and
	 * p_min_frames, and empties it. ERR_INVALID_PARAMETER, nothing changed,
	 * for another channel count, rates the fixed-point step cannot carry or a
	 * ring too large for the position format. */
	Error setup(int p_channels, int p_source_rate, int p_output_rate, int p_buffer_ms, int p_min_frames);
	/* Frees the buffers: not set up any more. */
	void clear();
	int get_channel_count() const { return ring ? (int)channel_count : 0; }

	/* Consumer side: p_frames frames of channel_count values, each sample
	 * shifted left by 16. False, p_dest untouched, when not set up or empty. */
	bool mix(int32_t *p_dest, int p_frames);

	/* Producer side. */
	bool has_buffers() const { return ring != nullptr; }
	int16_t *get_staging_buffer() { return staging; }

	int get_free_frames() const {
		int32_t read = ring_read_pos.load(std::memory_order_acquire);
		int32_t write = ring_write_pos.load(std::memory_order_relaxed);
		if (read == write)
			return (int)rb_len - 1;
		if (write < read)
			return read - write - 1;
		return read + (int)rb_len - write - 1;
	}

	/* Moves p_frames frames from the start of the staging buffer into the
	 * ring; the caller writes at most get_free_frames. */
	void write(int p_frames) {
		ERR_FAIL_COND_TEXT(p_frames >= (int)rb_len, "p_frames >= rb_len");
		if (p_frames <= 0)
			return;
		uint32_t write = (uint32_t)ring_write_pos.load(std::memory_order_relaxed);
		uint32_t first = MIN((uint32_t)p_frames, rb_len - write);
		memcpy(ring + write * channel_count, staging, first * channel_count * sizeof(int16_t));
		if (first < (uint32_t)p_frames)
			memcpy(ring, staging + first * channel_count, (p_frames - first) * channel_count * sizeof(int16_t));
		ring_write_pos.store((int32_t)((write + (uint32_t)p_frames) & ring_mask), std::memory_order_release);
	}

	/* Empties the ring without touching its contents; not safe against a
	 * concurrent mix or write. */
	void reset_positions() {
		ring_read_pos.store(0, std::memory_order_relaxed);
		ring_write_pos.store(0, std::memory_order_relaxed);
		fixed_pos = 0;
	}

	bool is_drained() const {
		return ring_read_pos.load(std::memory_order_acquire) == ring_write_pos.load(std::memory_order_acquire);
	}

	AudioRBResampler() {}
	~AudioRBResampler();
	AudioRBResampler(const AudioRBResampler &) = delete;
	void operator=(const AudioRBResampler &) = delete;
};

#endif // AUDIO_RB_RESAMPLER_H
