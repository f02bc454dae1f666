/* Voice mixing: turning each used voice's state into mixer calls, and the
 * period conversions. Not written yet beyond what sequencing needs: the tick
 * already calls update_mixer in its place, which until the voice mixing lands
 * starts each newly kicked voice on its sample and keeps its total volume as
 * its final volume scaled to 0..512 (what voice stealing weighs), and
 * get_period gives the linear period (64 units a semitone) in both modes. */
#include "modules/zarle/zt_player_data.h"

int32_t ZTPlayer::get_period(uint16_t p_note2, int32_t) {
	return (288 - (int32_t)p_note2) * 32;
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
