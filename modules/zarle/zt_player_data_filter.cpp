/* Voice mixing: turning each used voice's state into mixer calls, and the
 * period conversions. Not written yet beyond what sequencing needs: the tick
 * already calls update_mixer in its place, which until the voice mixing lands
 * starts each newly kicked voice on its sample and keeps its total volume as
 * its final volume scaled to 0..512 (what voice stealing weighs). */
#include "modules/zarle/zt_player_data.h"
#include "modules/zarle/zt_tables.h"

int32_t ZTPlayer::get_period(uint16_t p_note2, int32_t p_c5_freq) {
	if (song->has_linear_slides())
		return ZTTables::get_linear_period(p_note2, 0);
	// Files may give any C5 speed; below 2 its half would divide by zero.
	const int32_t c5 = p_c5_freq < 2 ? 2 : p_c5_freq;
	return ZTTables::get_log_period(p_note2 / 2, c5 / 2);
}

int32_t ZTPlayer::get_frequency(int32_t p_period) {
	return song->has_linear_slides() ? ZTTables::get_linear_frequency(p_period) : ZTTables::get_old_frequency(p_period);
}

void ZTPlayer::update_mixer() {
	for (int i = 0; i < max_voices; i++) {
		Voice_Control &v = voice[i];
		if (v.kick == KICK_NOTE && v.sample_ptr != nullptr) {
			mixer->setup_voice(i, v.sample_ptr->get_sample_data(), v.sample_start_index < 0 ? 0 : v.sample_start_index);
			v.fadeout_volume = 1024;
		}
		v.total_volume = v.final_volume * 2;
		if (v.kick == KICK_NOTE || v.kick == KICK_RESTART)
			v.kick = KICK_NONE;
	}
}
