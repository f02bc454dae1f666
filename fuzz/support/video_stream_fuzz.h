/* The driver the video stream targets share: arbitrary bytes as a file with
 * the playback's extension through FileAccess into a playback, opened,
 * played and updated a bounded number of times at a fixed delta, its sound
 * going to a callback that reads every sample offered (the sanitizers watch
 * the buffer) and takes a share that varies from call to call. Nothing may
 * crash, and the callback is never offered a negative count. */
#ifndef VIDEO_STREAM_FUZZ_H
#define VIDEO_STREAM_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/reference.h"
#include "core/ustring.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/video_stream.h"

struct FuzzMixState {
	int channels = 0;
	int calls = 0;
	int64_t sum = 0;
};

inline int fuzz_video_mix(void *p_udata, const int16_t *p_data, int p_frames) {
	FuzzMixState *state = (FuzzMixState *)p_udata;
	fuzz_check(p_frames >= 0 && (p_frames == 0 || p_data));
	for (int64_t i = 0; i < (int64_t)p_frames * state->channels; i++)
		state->sum += p_data[i];
	// All, none, or part: the playback must keep what is not taken.
	const int share = state->calls++ % 3;
	return share == 0 ? p_frames : (share == 1 ? 0 : p_frames / 2);
}

/* p_open(path) gives the opened playback, or null. */
template <class OPEN>
int fuzz_video_playback(const uint8_t *p_data, size_t p_size, const char *p_extension, OPEN p_open) {
	fuzz_scene_up();
	if (p_size > (1 << 18))
		return 0;
	const std::string path = fuzz_write_file(p_data, p_size, p_extension);
	Ref<VideoStreamPlayback> pb = p_open(String::utf8(path.c_str()));
	if (pb.is_null())
		return 0;
	FuzzMixState state;
	// What a player reads before it plays: the channel count and the rate
	// (which the sanitizers watch as it is converted).
	state.channels = pb->get_channels();
	fuzz_check(state.channels >= 0);
	(void)pb->get_mix_rate();
	pb->set_mix_callback(fuzz_video_mix, &state);
	pb->play();
	for (int i = 0; i < 120 && pb->is_playing(); i++)
		pb->update(1.0f / 30.0f);
	pb->stop();
	return 0;
}

#endif // VIDEO_STREAM_FUZZ_H
