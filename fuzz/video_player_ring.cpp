/* The video player's sound path sized from untrusted values: the stored
 * ring length ("buffering_msec"), and a playback's channel count and mix
 * rate, then its 16-bit audio offered through the player's callback in
 * chunks and mixed out by the software audio server between them. The
 * input is a header (int32 ring milliseconds, uint8 channels, int32 rate,
 * uint8 chunk frames) and the sample bytes. Nothing may crash, a ring is
 * only made for audio that gets the callback, none is left once the stream
 * is taken away, and the callback never takes more frames than offered. */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/gui/video_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "tests/support/audio_step_driver.h"

namespace {

class FuzzPlayback : public VideoStreamPlayback {
	OBJ_TYPE(FuzzPlayback, VideoStreamPlayback);

public:
	int channels = 0;
	int rate = 0;
	bool playing = false;
	AudioMixCallback callback = nullptr;
	void *userdata = nullptr;

	void stop() override { playing = false; }
	void play() override { playing = true; }
	bool is_playing() const override { return playing; }
	void set_paused(bool) override {}
	bool is_paused(bool) const override { return false; }
	void set_loop(bool) override {}
	bool has_loop() const override { return false; }
	float get_length() const override { return 0; }
	float get_pos() const override { return 0; }
	void seek_pos(float) override {}
	void set_audio_track(int) override {}
	Ref<Texture> get_texture() override { return Ref<Texture>(); }
	void update(float) override {}
	void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override {
		callback = p_callback;
		userdata = p_userdata;
	}
	int get_channels() const override { return channels; }
	int get_mix_rate() const override { return rate; }
};

class FuzzVideoStream : public VideoStream {
	OBJ_TYPE(FuzzVideoStream, VideoStream);

public:
	Ref<FuzzPlayback> next;
	void set_audio_track(int) override {}
	Ref<VideoStreamPlayback> instance_playback() override { return next; }
};

StepDriver *driver = nullptr;
SampleManagerMallocSW *samples = nullptr;
AudioServerSW *audio = nullptr;

// Registered after the scene level's own exit handler, so it runs first.
void tear_down() {
	audio->finish();
	memdelete(audio);
	delete samples;
	delete driver;
}

void set_up() {
	fuzz_scene_up();
	if (!MessageQueue::get_singleton())
		memnew(MessageQueue);
	driver = new StepDriver;
	driver->set_singleton();
	samples = new SampleManagerMallocSW;
	audio = memnew(AudioServerSW(samples));
	audio->set_stream_thread_enabled(false);
	audio->init();
	ObjectTypeDB::register_type<FuzzPlayback>();
	ObjectTypeDB::register_type<FuzzVideoStream>();
	atexit(tear_down);
	_print_line_enabled = false;
}

int32_t read_i32(const uint8_t *p_at) {
	uint32_t v;
	memcpy(&v, p_at, 4);
	return (int32_t)v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), true);
	(void)ready;
	const size_t header = 10;
	if (p_size < header || p_size > 100000)
		return 0;

	SceneTree *tree = memnew(SceneTree);
	tree->init();
	VideoPlayer *player = memnew(VideoPlayer);
	tree->get_root()->add_child(player);

	Ref<FuzzVideoStream> stream = memnew(FuzzVideoStream);
	stream->next = Ref<FuzzPlayback>(memnew(FuzzPlayback));
	Ref<FuzzPlayback> playback = stream->next;
	player->set_buffering_msec(read_i32(p_data));
	playback->channels = p_data[4];
	playback->rate = read_i32(p_data + 5);
	const int chunk = 1 + p_data[9];
	player->set_stream(stream);
	player->play();
	// A ring only for audio that gets the callback.
	fuzz_check(!player->has_audio_ring() || playback->callback);

	const int channels = playback->channels;
	const size_t frame_bytes = (size_t)MAX(channels, 1) * 2;
	std::vector<int16_t> frames;
	std::vector<int32_t> out(256 * 2);
	for (size_t at = header; at + frame_bytes <= p_size;) {
		const size_t n = MIN((size_t)chunk, (p_size - at) / frame_bytes);
		frames.resize(n * MAX(channels, 1));
		memcpy(frames.data(), p_data + at, n * frame_bytes);
		at += n * frame_bytes;
		if (playback->callback) {
			const int taken = playback->callback(playback->userdata, frames.data(), (int)n);
			fuzz_check(taken >= 0 && taken <= (int)n);
		}
		audio->step_stream_thread();
		driver->request(256, out.data());
	}
	player->stop();
	player->set_stream(Ref<VideoStream>());
	fuzz_check(!player->has_audio_ring());

	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
