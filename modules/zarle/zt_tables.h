/* The tracker's period and frequency conversions and the fixed tables behind
 * them: linear periods (64 units a semitone) and their frequencies, the
 * Amiga-style logarithmic periods, the filter cutoffs and the auto-vibrato
 * sine. Stateless: every member is static. */
#ifndef ZT_TABLES_H
#define ZT_TABLES_H

#include <cstdint>

class ZTTables {
public:
	static constexpr int LINEAR_PERIOD_STEPS = 768;
	static constexpr int FILTER_CUTOFF_STEPS = 256;
	static constexpr int AUTO_VIBRATO_STEPS = 128;
	static constexpr int OLD_PERIODS = 24;
	static const uint16_t old_period_table[OLD_PERIODS];
	static const uint16_t log_periods[12];

	static const int32_t *linear_period_to_freq_tab();
	static const float *filter_cutoff();
	static const int8_t *auto_vibrato_table();

	static int32_t get_linear_period(uint16_t p_note, int p_fine);
	static int32_t get_log_period(uint16_t p_note, int p_c5);
	static uint16_t get_old_period(uint16_t p_note, int p_finetune);
	static int32_t get_linear_frequency(int p_period);
	static int32_t get_old_frequency(int p_period);

	ZTTables() {}
	~ZTTables() {}
};

#endif // ZT_TABLES_H
