/* The reverberator's presets and its per-frame loop. Frames run in stretches
 * during which no tap crosses the end of the delay memory, so the inner loop
 * addresses every cell as a start pointer plus the frame's offset. */
#include "servers/audio/reverb_sw.h"

#include "core/os/memory.h"

namespace {

// clang-format off
const ReverbSW::ReverbParamSet reverb_params_Room = {
	28032, 21688, -16688, 0, 0, -17792, 22528, 21248, -32768, -32768,
	{ 311, 185, 93, 1, 1238, 819, 1008, 551, 884, 495, 820, 437,
	  0, 0, 0, 0, 0, 0, 0, 0, 436, 310, 184, 92 }
};
const ReverbSW::ReverbParamSet reverb_params_StudioSmall = {
	28912, 20392, -17184, 17424, -16144, -25600, 21120, 20160, -32768, -32768,
	{ 129, 77, 39, 1, 996, 795, 932, 687, 882, 614, 796, 605,
	  604, 398, 559, 309, 466, 183, 399, 181, 180, 128, 76, 38 }
};
const ReverbSW::ReverbParamSet reverb_params_StudioMedium = {
	28912, 20392, -17184, 17680, -16656, -19264, 21120, 20160, -32768, -32768,
	{ 435, 257, 129, 1, 2308, 1899, 2084, 1631, 1954, 1558, 1900, 1517,
	  1516, 1070, 1295, 773, 1122, 695, 1071, 613, 612, 434, 256, 128 }
};
const ReverbSW::ReverbParamSet reverb_params_StudioLarge = {
	28512, 20392, -17184, 17680, -16656, -22912, 22144, 21184, -32768, -32768,
	{ 569, 341, 171, 1, 3579, 2904, 3337, 2620, 3033, 2419, 2905, 2266,
	  2265, 1513, 2028, 1200, 1775, 978, 1514, 797, 796, 568, 340, 170 }
};
const ReverbSW::ReverbParamSet reverb_params_Hall = {
	24576, 20480, 19456, -18432, -17408, -16384, 24576, 23552, -32768, -32768,
	{ 1051, 629, 315, 1, 5562, 4539, 5314, 4285, 4540, 3521, 4544, 3523,
	  3520, 2497, 3012, 1985, 2560, 1741, 2498, 1473, 1472, 1050, 628, 314 }
};
const ReverbSW::ReverbParamSet reverb_params_SpaceEcho = {
	32256, 20480, -19456, -20480, 19456, -20480, 24576, 21504, -32768, -32768,
	{ 1955, 1125, 563, 1, 7894, 6705, 7444, 6203, 7106, 5810, 6706, 5615,
	  5614, 4181, 4916, 3885, 4598, 3165, 4182, 2785, 2784, 1954, 1124, 562 }
};
const ReverbSW::ReverbParamSet reverb_params_Echo = {
	32767, 32767, 0, 0, 0, -32512, 0, 0, -32768, -32768,
	{ 4099, 4097, 3, 1, 8191, 4095, 4101, 5, 0, 0, 4101, 5,
	  0, 0, 0, 0, 0, 0, 0, 0, 4100, 4098, 4, 2 }
};
// Equal to the Echo preset in all but the sixth value, which is 0 here and -32512 there; the tap
// distances are the same.
const ReverbSW::ReverbParamSet reverb_params_Delay = {
	32767, 32767, 0, 0, 0, 0, 0, 0, -32768, -32768,
	{ 4099, 4097, 3, 1, 8191, 4095, 4101, 5, 0, 0, 4101, 5,
	  0, 0, 0, 0, 0, 0, 0, 0, 4100, 4098, 4, 2 }
};
const ReverbSW::ReverbParamSet reverb_params_HalfEcho = {
	28912, 20392, -17184, 17680, -16656, -31488, 24448, 21696, -32768, -32768,
	{ 65, 41, 21, 1, 881, 687, 741, 479, 688, 471, 856, 618,
	  470, 286, 301, 177, 287, 89, 416, 227, 88, 64, 40, 20 }
};
// clang-format on

/* Q15 product in 64 bits, truncated to 32. */
_FORCE_INLINE_ int32_t mul_q15(int32_t p_a, int32_t p_b) {
	// A factor of 16384 is one half and -32768 is exactly -1. The wide product keeps large samples
	// from overflowing before the shift. The shift rounds down, so -1 times one half gives -1, not
	// 0.
	return (int32_t)(((int64_t)p_a * p_b) >> 15);
}

/* 32-bit sums and differences wrap. */
_FORCE_INLINE_ int32_t add_w(int32_t p_a, int32_t p_b) {
	// The sum is made in unsigned arithmetic because signed overflow is undefined in C++, and loud
	// feedback can reach it.
	return (int32_t)((uint32_t)p_a + (uint32_t)p_b);
}

_FORCE_INLINE_ int32_t sub_w(int32_t p_a, int32_t p_b) {
	return (int32_t)((uint32_t)p_a - (uint32_t)p_b);
}

} // namespace

// Indexed directly by mode, so the order must follow the ReverbMode enumerators. A new mode
// without an entry would leave a null pointer that adjust_current_params then dereferences.
const ReverbSW::ReverbParamSet *const ReverbSW::reverb_param_modes[REVERB_MODE_MAX] = {
	&reverb_params_Room,
	&reverb_params_StudioSmall,
	&reverb_params_StudioMedium,
	&reverb_params_StudioLarge,
	&reverb_params_Hall,
	&reverb_params_SpaceEcho,
	&reverb_params_Echo,
	&reverb_params_Delay,
	&reverb_params_HalfEcho,
};

ReverbSW::ReverbSW() {
	// A private copy, since the tap distances are rescaled in place and the presets are shared
	// constants.
	params = memnew(ReverbParamSet);
}

ReverbSW::~ReverbSW() {
	// The constructor allocates no delay memory, so there may be none to free; params exists from
	// construction on.
	if (memory)
		memdelete_arr(memory);
	memdelete(params);
}

void ReverbSW::set_mode(ReverbMode p_mode) {
	// Setting the same mode again must do nothing, because adjusting wipes the delay memory and
	// would cut off a sounding tail.
	if (mode == p_mode)
		return;
	mode = p_mode;
	adjust_current_params();
}

void ReverbSW::set_mix_rate(int p_mix_rate) {
	if (mix_rate == p_mix_rate)
		return;
	mix_rate = p_mix_rate;
	adjust_current_params();
}

// Rebuilds everything that depends on mode and mix rate. It starts from the untouched preset each
// time, so repeated rate changes do not pile up rounding. It replaces the delay memory, so it must
// not run while process is using it.
void ReverbSW::adjust_current_params() {
	ERR_FAIL_INDEX(mode, REVERB_MODE_MAX);
	*params = *reverb_param_modes[mode];

	uint32_t largest = 0;
	for (int i = 0; i < TAP_MAX; i++) {
		// Tap distances are stored in units of 8 frames at 44100 Hz. A tap of 8191 becomes 65528
		// at that rate and 71322 at 48000. The second case passes through 3145344000, too big for
		// 32 bits, hence the wide type.
		int64_t scaled = (int64_t)params->taps[i] * mix_rate * 8 / 44100;
		params->taps[i] = (int32_t)scaled;
		if ((uint32_t)params->taps[i] > largest)
			largest = (uint32_t)params->taps[i];
	}

	if (memory)
		memdelete_arr(memory);
	memory = nullptr;
	// One more than the largest tap keeps each distance below the size, so the farthest tap does
	// not wrap onto the current cell. A largest tap of 65528 gives 65529 cells.
	memory_size = largest + 1;
	memory = memnew_arr(int32_t, memory_size);
	// If the allocation fails, memory stays null and process returns false from then on.
	if (memory) {
		for (uint32_t i = 0; i < memory_size; i++)
			memory[i] = 0;
	}

	// The filter states go back to zero along with the memory; otherwise the old sound would leak
	// into the new setting.
	state_same_left = state_same_right = 0;
	state_cross_left = state_cross_right = 0;
	memory_pos = 0;
}

// Adds the reverb to p_dst instead of overwriting it, so the caller must have filled or cleared
// that buffer. Left and right sit side by side, and frames are 1 << p_stride_shift values apart: a
// shift of 1 is packed stereo. Returns whether the output was loud enough to count.
bool ReverbSW::process(int32_t *p_src, int32_t *p_dst, int p_frames, int p_stride_shift) {
	if (!memory || p_frames <= 0)
		return false;

	const ReverbParamSet &p = *params;
	int32_t same_left = state_same_left, same_right = state_same_right;
	int32_t cross_left = state_cross_left, cross_right = state_cross_right;
	uint32_t pos = memory_pos;
	uint32_t peak = 0;

	int done = 0;
	while (done < p_frames) {
		// The stretch ends where the first tap reaches the end of the memory.
		uint32_t run = (uint32_t)(p_frames - done);
		int32_t *cell[TAP_MAX];
		for (int t = 0; t < TAP_MAX; t++) {
			// Both terms are below memory_size, so one wrap is enough. With 65529 cells and pos
			// 65000, a tap of 600 starts at cell 71, while a tap of 500 starts at 65500 and limits
			// the stretch to 29 frames. The start is below the size, so a stretch has at least one
			// frame.
			uint32_t start = (pos + (uint32_t)p.taps[t]) % memory_size;
			cell[t] = memory + start;
			if (memory_size - start < run)
				run = memory_size - start;
		}

		int32_t *src = p_src + ((size_t)done << p_stride_shift);
		int32_t *dst = p_dst + ((size_t)done << p_stride_shift);
		// Frames must run in order, since a cell written in one frame can be read through another
		// tap later in the same stretch.
		for (uint32_t i = 0; i < run; i++) {
			const size_t at = (size_t)i << p_stride_shift;
			// Dropping 8 bits leaves headroom for the sums below; the output shift puts them back.
			int32_t in_left = mul_q15(src[at] >> 8, p.input_left_gain);
			int32_t in_right = mul_q15(src[at + 1] >> 8, p.input_right_gain);

			// One-pole low-pass: the state moves towards input plus wall feedback by the fraction
			// iir_gain. With a gain of one half and a steady target of 1000, it goes from 0 to
			// 500, then 750.
			same_left = add_w(same_left, mul_q15(sub_w(add_w(mul_q15(cell[TAP_SAME_LEFT_IN][i], p.wall_gain), in_left), same_left), p.iir_gain));
			same_right = add_w(same_right, mul_q15(sub_w(add_w(mul_q15(cell[TAP_SAME_RIGHT_IN][i], p.wall_gain), in_right), same_right), p.iir_gain));
			cell[TAP_SAME_LEFT_OUT][i] = same_left;
			cell[TAP_SAME_RIGHT_OUT][i] = same_right;

			// Same filter with its own states and taps; only the tap distances decide which echoes
			// feed it.
			cross_left = add_w(cross_left, mul_q15(sub_w(add_w(mul_q15(cell[TAP_CROSS_LEFT_IN][i], p.wall_gain), in_left), cross_left), p.iir_gain));
			cross_right = add_w(cross_right, mul_q15(sub_w(add_w(mul_q15(cell[TAP_CROSS_RIGHT_IN][i], p.wall_gain), in_right), cross_right), p.iir_gain));
			cell[TAP_CROSS_LEFT_OUT][i] = cross_left;
			cell[TAP_CROSS_RIGHT_OUT][i] = cross_right;

			// Read after the four writes above, so a comb tap that lands on one of those cells
			// gets this frame's value.
			int32_t comb_left = add_w(add_w(mul_q15(cell[TAP_COMB1_LEFT][i], p.comb1_gain), mul_q15(cell[TAP_COMB2_LEFT][i], p.comb2_gain)),
			        add_w(mul_q15(cell[TAP_COMB3_LEFT][i], p.comb3_gain), mul_q15(cell[TAP_COMB4_LEFT][i], p.comb4_gain)));
			int32_t comb_right = add_w(add_w(mul_q15(cell[TAP_COMB1_RIGHT][i], p.comb1_gain), mul_q15(cell[TAP_COMB2_RIGHT][i], p.comb2_gain)),
			        add_w(mul_q15(cell[TAP_COMB3_RIGHT][i], p.comb3_gain), mul_q15(cell[TAP_COMB4_RIGHT][i], p.comb4_gain)));

			// All-pass section: the delayed value is read before the new one is stored, in case
			// both taps share a cell. With a gain of one half, an input of 1000 over an empty
			// delay stores 1000 and yields 500; when that 1000 returns with no input, it stores
			// -500 and yields 750.
			int32_t p_left = cell[TAP_APF1_LEFT_IN][i], p_right = cell[TAP_APF1_RIGHT_IN][i];
			int32_t x_left = sub_w(comb_left, mul_q15(p_left, p.apf1_gain));
			int32_t x_right = sub_w(comb_right, mul_q15(p_right, p.apf1_gain));
			cell[TAP_APF1_LEFT_OUT][i] = x_left;
			cell[TAP_APF1_RIGHT_OUT][i] = x_right;
			int32_t y_left = add_w(p_left, mul_q15(x_left, p.apf1_gain));
			int32_t y_right = add_w(p_right, mul_q15(x_right, p.apf1_gain));

			// The second section repeats this on the first one's output, with its own gain and
			// taps.
			int32_t q_left = cell[TAP_APF2_LEFT_IN][i], q_right = cell[TAP_APF2_RIGHT_IN][i];
			int32_t z_left = sub_w(y_left, mul_q15(q_left, p.apf2_gain));
			int32_t z_right = sub_w(y_right, mul_q15(q_right, p.apf2_gain));
			cell[TAP_APF2_LEFT_OUT][i] = z_left;
			cell[TAP_APF2_RIGHT_OUT][i] = z_right;
			int32_t out_left = add_w(q_left, mul_q15(z_left, p.apf2_gain));
			int32_t out_right = add_w(q_right, mul_q15(z_right, p.apf2_gain));

			// Shifted as unsigned because the value may be negative or lose its top bits.
			dst[at] = add_w(dst[at], (int32_t)((uint32_t)out_left << 8));
			dst[at + 1] = add_w(dst[at + 1], (int32_t)((uint32_t)out_right << 8));

			// Unsigned negation also works for the lowest 32-bit value, whose signed negation
			// would overflow.
			uint32_t abs_left = out_left < 0 ? 0u - (uint32_t)out_left : (uint32_t)out_left;
			uint32_t abs_right = out_right < 0 ? 0u - (uint32_t)out_right : (uint32_t)out_right;
			// OR is cheaper than a maximum and enough here, as only the presence of higher bits is
			// tested at the end.
			peak |= abs_left | abs_right;
		}

		pos = (pos + run) % memory_size;
		done += (int)run;
	}

	// Saving the states and position lets the next call carry on without a seam, so splitting a
	// block in two gives the same sound.
	state_same_left = same_left;
	state_same_right = same_right;
	state_cross_left = cross_left;
	state_cross_right = cross_right;
	memory_pos = pos;
	// Magnitudes up to 255, measured before the output shift, count as silence: 255 alone gives
	// false and 256 gives true.
	return (peak & 0x7FFFFF00) != 0;
}
