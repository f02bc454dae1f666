/* Arbitrary bytes as a ".opus" file through FileAccess into a playback, driven
 * as every audio stream target is (fuzz/support/stream_playback_fuzz.h). */
#include <cstdint>

#include "fuzz/support/stream_playback_fuzz.h"
#include "modules/opus/audio_stream_opus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	return fuzz_stream_playback<AudioStreamPlaybackOpus>(p_data, p_size, "opus");
}

/* Debian's libopusfile (0.12) keeps what it allocated for a file's headers
 * (92 bytes in 4 allocations) when op_open_callbacks refuses the file after
 * reading them: the handle is freed, what it held is not. The one suppression
 * names that function and nothing else: leaks from the library's other calls,
 * and every leak of the engine's own (the read callbacks op_open_callbacks
 * calls allocate nothing; the playback frees its file on a refused open, which
 * the test build's leak check holds), still count. */
extern "C" const char *__lsan_default_suppressions() {
	return "leak:op_open_callbacks\n";
}
