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
 * file: the handle is cleared but that list is not freed, 16 bytes per refused
 * file that no caller can reach. The one suppression names that function and
 * nothing else: leaks from the library's other calls, and every leak of the
 * engine's own (the read callbacks ov_open_callbacks calls allocate nothing;
 * the playback frees its file on a refused open, which the test build's leak
 * check holds), still count. */
extern "C" const char *__lsan_default_suppressions() {
	return "leak:ov_open_callbacks\n";
}
