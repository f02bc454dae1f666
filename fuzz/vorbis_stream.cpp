/* Arbitrary bytes as a ".ogg" file through FileAccess into a playback, driven
 * as every audio stream target is (fuzz/support/stream_playback_fuzz.h). */
#include <cstdint>

#include "fuzz/support/stream_playback_fuzz.h"
#include "modules/vorbis/audio_stream_ogg_vorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	return fuzz_stream_playback<AudioStreamPlaybackOGGVorbis>(p_data, p_size, "ogg");
}

/* Debian's libvorbisfile (1.3.7) keeps the list of stream serial numbers it
 * gathered while reading the headers when ov_open_callbacks then refuses the
 * file: the handle is cleared but that list is not freed, a few bytes per
 * refused file that no caller can reach. Only the library's own allocations
 * are exempt from the leak check; every leak of ours still counts. */
extern "C" const char *__lsan_default_suppressions() {
	return "leak:libvorbisfile.so\n";
}
