/* Arbitrary bytes as an ".ogv" file through FileAccess into a Theora
 * playback, played as every video stream target is
 * (fuzz/support/video_stream_fuzz.h). */
#include <cstdint>

#include "fuzz/support/video_stream_fuzz.h"
#include "modules/theora/video_stream_theora.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	return fuzz_video_playback(p_data, p_size, "ogv", [](const String &p_path) {
		Ref<VideoStreamPlaybackTheora> pb = memnew(VideoStreamPlaybackTheora);
		pb->set_file(p_path);
		return Ref<VideoStreamPlayback>(pb);
	});
}
