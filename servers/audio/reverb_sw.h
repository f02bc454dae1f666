/* ReverbSW: the mixer's stereo reverberator, integer only. It reads a send
 * buffer and adds its reverberation into the mix: four one-pole reflection
 * filters, four comb taps and two all-pass stages per side, all working on
 * one delay memory addressed through taps relative to a moving base. Gains
 * are Q15 with 64-bit products; sums wrap in 32 bits. Nine presets; a change
 * of mode or rate rebuilds the memory (one allocation) and cuts the tail. */
#ifndef REVERB_SW_H
#define REVERB_SW_H

#include "core/typedefs.h"

class ReverbSW {
public:
	enum ReverbMode : int {
		REVERB_MODE_ROOM,
		REVERB_MODE_STUDIO_SMALL,
		REVERB_MODE_STUDIO_MEDIUM,
		REVERB_MODE_STUDIO_LARGE,
		REVERB_MODE_HALL,
		REVERB_MODE_SPACE_ECHO,
		REVERB_MODE_ECHO,
		REVERB_MODE_DELAY,
		REVERB_MODE_HALF_ECHO,
		REVERB_MODE_MAX
	};

	/* Delay-memory positions relative to the base, in the order the
	 * parameter sets list them. */
	enum Tap : int {
		TAP_APF1_LEFT_IN,
		TAP_APF1_RIGHT_IN,
		TAP_APF2_LEFT_IN,
		TAP_APF2_RIGHT_IN,
		TAP_SAME_LEFT_OUT,
		TAP_SAME_RIGHT_OUT,
		TAP_COMB1_LEFT,
		TAP_COMB1_RIGHT,
		TAP_COMB2_LEFT,
		TAP_COMB2_RIGHT,
		TAP_SAME_LEFT_IN,
		TAP_SAME_RIGHT_IN,
		TAP_CROSS_LEFT_OUT,
		TAP_CROSS_RIGHT_OUT,
		TAP_COMB3_LEFT,
		TAP_COMB3_RIGHT,
		TAP_COMB4_LEFT,
		TAP_COMB4_RIGHT,
		TAP_CROSS_RIGHT_IN,
		TAP_CROSS_LEFT_IN,
		TAP_APF1_LEFT_OUT,
		TAP_APF1_RIGHT_OUT,
		TAP_APF2_LEFT_OUT,
		TAP_APF2_RIGHT_OUT,
		TAP_MAX
	};

	/* Ten Q15 gains, then the taps in units of 8 frames at 44100 Hz (scaled
	 * to frames at the mix rate in the working copy). */
	struct ReverbParamSet {
		int32_t iir_gain;
		int32_t comb1_gain;
		int32_t comb2_gain;
		int32_t comb3_gain;
		int32_t comb4_gain;
		int32_t wall_gain;
		int32_t apf1_gain;
		int32_t apf2_gain;
		int32_t input_left_gain;
		int32_t input_right_gain;
		int32_t taps[TAP_MAX];
	};

	static const ReverbParamSet *const reverb_param_modes[REVERB_MODE_MAX];

private:
	int32_t state_same_left = 0;
	int32_t state_cross_left = 0;
	int32_t state_cross_right = 0;
	int32_t state_same_right = 0;
	uint32_t memory_pos = 0;
	ReverbParamSet *params = nullptr;
	int32_t *memory = nullptr;
	uint32_t memory_size = 0;
	ReverbMode mode = REVERB_MODE_ROOM;
	int mix_rate = 1;

	void adjust_current_params();

public:
	void set_mode(ReverbMode p_mode);
	void set_mix_rate(int p_mix_rate);
	ReverbMode get_mode() const { return mode; }
	uint32_t get_memory_size() const { return memory_size; }

	/* Adds the reverberation of p_frames frames of p_src into p_dst; a frame
	 * is 2^p_stride_shift values, the first two left and right. True when an
	 * output value reached 256 or more in magnitude. */
	bool process(int32_t *p_src, int32_t *p_dst, int p_frames, int p_stride_shift);

	ReverbSW();
	~ReverbSW();
	ReverbSW(const ReverbSW &) = delete;
	void operator=(const ReverbSW &) = delete;
};

#endif // REVERB_SW_H
