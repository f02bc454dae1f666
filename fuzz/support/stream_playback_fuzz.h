/* The driver the audio stream targets share: arbitrary bytes as a file with
 * the playback's extension through FileAccess into a PLAYBACK, probed, played,
 * mixed until stopped with the loop off and on (restarting at p_restart, in
 * seconds, when not 0), sought and stopped. Nothing may
 * crash, overrun the mix buffer (sanitizers watch), or report more frames than
 * were asked for; a looping stream is cut off after a bounded number of calls. */
#ifndef STREAM_PLAYBACK_FUZZ_H
#define STREAM_PLAYBACK_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/os/memory.h"
#include "core/reference.h"
#include "core/ustring.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"

template <class PLAYBACK>
int fuzz_stream_playback(const uint8_t *p_data, size_t p_size, const char *p_extension, float p_restart = 0) {
	static bool ready = [] {
		fuzz_core_up();
		return true;
	}();
	(void)ready;
	if (p_size > (1 << 18))
		return 0;

	const std::string path = fuzz_write_file(p_data, p_size, p_extension);
	std::vector<int16_t> buffer(9216 * 2);
	for (int loop = 0; loop < 2; loop++) {
		Ref<PLAYBACK> pb = memnew(PLAYBACK);
		pb->set_file(String::utf8(path.c_str()));
		const int channels = pb->get_channels();
		pb->set_loop(loop == 1);
		pb->set_loop_restart_time(p_restart);
		pb->play(0);
		if (channels < 1) {
			/* Nothing probed: a player would refuse the layout and never mix. */
			pb->stop();
			continue;
		}
		for (int calls = 0; pb->is_playing() && calls < 64; calls++) {
			const int frames = 9216 / channels;
			const int n = pb->mix(buffer.data(), frames);
			fuzz_check(n >= 0 && n <= frames);
			if (calls == 3)
				pb->seek_pos(0.01f);
		}
		pb->stop();
	}
	return 0;
}

#endif // STREAM_PLAYBACK_FUZZ_H
