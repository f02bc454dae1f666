/* The file playback every file-decoded stream shares (its passes, ends,
 * loops and restarts) under each of its codecs: the first byte picks Vorbis,
 * Opus or Musepack, the second the loop's restart time (0, or up to a second
 * and a half), the rest is the file, driven as every audio stream target is
 * (fuzz/support/stream_playback_fuzz.h). */
#include <cstdint>

#include "fuzz/support/decoder_library_leaks.h"
#include "fuzz/support/stream_playback_fuzz.h"
#include "modules/mpc/audio_stream_mpc.h"
#include "modules/opus/audio_stream_opus.h"
#include "modules/vorbis/audio_stream_ogg_vorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 2)
		return 0;
	const float restart = p_data[1] * (1.5f / 255);
	switch (p_data[0] % 3) {
		case 0:
			return fuzz_stream_playback<AudioStreamPlaybackOGGVorbis>(p_data + 2, p_size - 2, "ogg", restart);
		case 1:
			return fuzz_stream_playback<AudioStreamPlaybackOpus>(p_data + 2, p_size - 2, "opus", restart);
		default:
			return fuzz_stream_playback<AudioStreamPlaybackMPC>(p_data + 2, p_size - 2, "mpc", restart);
	}
}

/* Debian's libvorbisfile and libopusfile leak from some files they refuse:
 * fuzz/support/decoder_library_leaks.h. */
extern "C" const char *__lsan_default_suppressions() {
	return VORBISFILE_LEAK_SUPPRESSIONS OPUSFILE_LEAK_SUPPRESSIONS;
}
