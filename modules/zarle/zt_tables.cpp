/* The tables are built once, on first use, from their formulas in double
 * precision (every entry is a floor, far from a rounding edge). */
#include "modules/zarle/zt_tables.h"

#include <cmath>

// One octave in 24 half-semitone steps, not two octaves: entry 12 is entry 0 divided by roughly
// the square root of two. get_old_period halves its result for each further 24 notes.
const uint16_t ZTTables::old_period_table[OLD_PERIODS] = {
	27392, 26624, 25856, 25120, 24400, 23680, 23040, 22336, 21712, 21088, 20496, 19904,
	19344, 18784, 18256, 17728, 17232, 16736, 16272, 15808, 15376, 14912, 14512, 14080
};

const uint16_t ZTTables::log_periods[12] = { 1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907 };

namespace {

struct Tables {
	int32_t linear[ZTTables::LINEAR_PERIOD_STEPS];
	float cutoff[ZTTables::FILTER_CUTOFF_STEPS];
	int8_t vibrato[ZTTables::AUTO_VIBRATO_STEPS];

	Tables() {
		for (int i = 0; i < ZTTables::LINEAR_PERIOD_STEPS; i++)
			linear[i] = (int32_t)std::floor(535232.0 * std::pow(2.0, -i / 768.0));
		for (int i = 0; i < ZTTables::FILTER_CUTOFF_STEPS; i++)
			cutoff[i] = (float)std::floor(110.0 * std::pow(2.0, 0.25 + i / 48.0));
		// Half a sine wave: 0 at entry 0, the peak of 64 at entry 64 and no negative value.
		for (int i = 0; i < ZTTables::AUTO_VIBRATO_STEPS; i++)
			vibrato[i] = (int8_t)std::floor(64.0 * std::sin(M_PI * i / 128.0));
	}
};

const Tables &tables() {
	// A local static is built once even if several threads make the first call together, and the
	// pointers handed out below stay valid until the program ends.
	static const Tables built;
	return built;
}

} // namespace

const int32_t *ZTTables::linear_period_to_freq_tab() {
	return tables().linear;
}

const float *ZTTables::filter_cutoff() {
	return tables().cutoff;
}

const int8_t *ZTTables::auto_vibrato_table() {
	return tables().vibrato;
}

int32_t ZTTables::get_linear_period(uint16_t p_note, int p_fine) {
	// Two notes make a semitone, 32 units each: p_note 120 with p_fine 0 gives 168 * 32 = 5376,
	// which get_linear_frequency turns into 535232 >> 5 = 16726.
	return (288 - (int32_t)p_note) * 32 - (p_fine >> 1);
}

int32_t ZTTables::get_log_period(uint16_t p_note, int p_c5) {
	// A C5 speed below 1 would divide by zero or flip the sign.
	const int64_t c5 = p_c5 < 1 ? 1 : p_c5;
	const int octave = p_note / 12;
	if (octave >= 32)
		return 0;
	// The product is taken before the shift: p_note 60 with p_c5 8363 gives 229079296 >> 5 =
	// 7158728, divided to 856.
	return (int32_t)(((int64_t)133808 * log_periods[p_note % 12] >> octave) / c5);
}

uint16_t ZTTables::get_old_period(uint16_t p_note, int p_finetune) {
	const int octave = p_note / 24;
	const int64_t divisor = old_period_table[17] / 2 + 4 * (int64_t)p_finetune;
	if (octave >= 32 || divisor == 0)
		return 0;
	return (uint16_t)(((int64_t)8363 * old_period_table[p_note % 24] >> octave) / divisor);
}

int32_t ZTTables::get_linear_frequency(int p_period) {
	// Periods below 1 are kept off the table's front.
	const int period = p_period < 1 ? 1 : p_period;
	const int octave = period / LINEAR_PERIOD_STEPS;
	const int32_t entry = linear_period_to_freq_tab()[period % LINEAR_PERIOD_STEPS];
	if (octave > 2)
		return octave - 2 >= 31 ? 0 : entry >> (octave - 2);
	return entry << (2 - octave);
}

int32_t ZTTables::get_old_frequency(int p_period) {
	return p_period <= 0 ? 14317456 : 14317456 / p_period;
}
