/* The effects that run on every tick over the 64 channels. Not written yet:
 * the entry point exists so the tick already calls it in its place, and until
 * the effects land each tick leaves every channel's output period and volume
 * as the row set them, with the final volume that volume alone scaled to
 * 0..256. */
#include "modules/zarle/zt_player_data.h"

void ZTPlayer::pre_process_effects() {
	for (Channel_Control &ch : channel) {
		if (!ch.period_changed)
			ch.output_period = ch.period;
		if (!ch.volume_changed)
			ch.output_volume = ch.volume;
		ch.final_volume = (int16_t)(ch.output_volume * 4);
		ch.period_changed = false;
		ch.volume_changed = false;
	}
}
