/* Arbitrary bytes as a ".webm" file through FileAccess into a WebM playback
 * (the demuxer on libwebm's parser, libvpx, libvorbis and libopus), played as
 * every video stream target is (fuzz/support/video_stream_fuzz.h). */
#include <cstdint>

#include "fuzz/support/video_stream_fuzz.h"
#include "modules/webm/video_stream_webm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	return fuzz_video_playback(p_data, p_size, "webm", [](const String &p_path) {
		Ref<VideoStreamPlaybackWebm> pb = memnew(VideoStreamPlaybackWebm);
		if (!pb->open_file(p_path))
			return Ref<VideoStreamPlayback>();
		return Ref<VideoStreamPlayback>(pb);
	});
}
