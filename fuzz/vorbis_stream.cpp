/* Arbitrary bytes as a ".ogg" file through FileAccess into a playback, driven
 * as every audio stream target is (fuzz/support/stream_playback_fuzz.h). */
#include <cstdint>

#include "fuzz/support/decoder_library_leaks.h"
#include "fuzz/support/stream_playback_fuzz.h"
#include "modules/vorbis/audio_stream_ogg_vorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	return fuzz_stream_playback<AudioStreamPlaybackOGGVorbis>(p_data, p_size, "ogg");
}

/* Debian's libvorbisfile leaks from files it refuses: fuzz/support/decoder_library_leaks.h. */
extern "C" const char *__lsan_default_suppressions() {
	return VORBISFILE_LEAK_SUPPRESSIONS;
}
