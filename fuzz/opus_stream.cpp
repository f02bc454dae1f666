/* Arbitrary bytes as a ".opus" file through FileAccess into a playback, driven
 * as every audio stream target is (fuzz/support/stream_playback_fuzz.h). */
#include <cstdint>

#include "fuzz/support/decoder_library_leaks.h"
#include "fuzz/support/stream_playback_fuzz.h"
#include "modules/opus/audio_stream_opus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	return fuzz_stream_playback<AudioStreamPlaybackOpus>(p_data, p_size, "opus");
}

/* Debian's libopusfile leaks from some files it refuses: fuzz/support/decoder_library_leaks.h. */
extern "C" const char *__lsan_default_suppressions() {
	return OPUSFILE_LEAK_SUPPRESSIONS;
}
