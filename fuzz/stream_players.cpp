// What a stream player takes from outside: a decoded stream's playback
// (channel count, rate, minimum buffer, how many frames each decode claims
// and the samples themselves) and the player's stored settings (buffering,
// volume, loop and its restart time, seeks and pauses). The input drives a
// hostile playback under a StreamPlayer and a SpatialStreamPlayer, refilled
// on the stream thread's pass and mixed by the driver's request, both
// stepped here. A crash, a sanitizer report or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/3d/spatial.h"
#include "scene/3d/spatial_stream_player.h"
#include "scene/audio/stream_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/audio_stream.h"
#include "scene/resources/world.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "tests/support/audio_step_driver.h"

namespace {

/* The input, with its floats. */
struct Reader : FuzzInput {
	float f32() {
		const uint32_t bits = u32();
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f;
	}
};

/* A decoder that says and writes what the input tells it: it writes at most
 * the frames asked for, but may claim any count. */
class FuzzPlayback : public AudioStreamPlayback {
	OBJ_TYPE(FuzzPlayback, AudioStreamPlayback);

public:
	Reader *in = nullptr;
	int channels = 2;
	int rate = 44100;
	int minimum_buffer = 0;
	bool playing = false;
	bool loop = false;

	void play(float) override { playing = true; }
	void stop() override { playing = false; }
	bool is_playing() const override { return playing; }
	void set_loop(bool p_enable) override { loop = p_enable; }
	bool has_loop() const override { return loop; }
	void set_loop_restart_time(float) override {}
	int get_loop_count() const override { return 0; }
	float get_pos() const override { return 0; }
	void seek_pos(float) override {}
	int mix(int16_t *p_buffer, int p_frames) override {
		if (!in)
			return 0;
		const uint8_t how = in->byte();
		int frames = how % 3 == 0 ? p_frames : (int)(in->u32() % (uint32_t)(p_frames + 64)) - 32;
		const int written = frames < 0 ? 0 : (frames < p_frames ? frames : p_frames);
		if (channels > 0 && channels <= 8) {
			for (int i = 0; i < written * channels; i++)
				p_buffer[i] = (int16_t)(in->byte() | (in->byte() << 8));
		}
		if (how == 255)
			playing = false;
		return frames;
	}
	float get_length() const override { return 1; }
	String get_stream_name() const override { return "fuzz"; }
	int get_channels() const override { return channels; }
	int get_mix_rate() const override { return rate; }
	int get_minimum_buffer_size() const override { return minimum_buffer; }
};

class FuzzStream : public AudioStream {
	OBJ_TYPE(FuzzStream, AudioStream);

public:
	Reader *in = nullptr;
	int channels = 2, rate = 44100, minimum_buffer = 0;
	Ref<AudioStreamPlayback> instance_playback() override {
		Ref<FuzzPlayback> p = memnew(FuzzPlayback);
		p->in = in;
		p->channels = channels;
		p->rate = rate;
		p->minimum_buffer = minimum_buffer;
		return p;
	}
};

/* The audio server over a stepped driver, and a tree whose root has a world
 * (the spatial player's source lives in its sound space). */
struct Audio {
	StepDriver driver;
	SampleManagerMallocSW samples;
	AudioServerSW *server = nullptr;
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
};
Audio *audio = nullptr;

void tear_down() {
	audio->tree->finish();
	memdelete(audio->tree);
	MessageQueue::get_singleton()->flush();
	audio->server->finish();
	memdelete(audio->server);
	if (audio->own_queue)
		memdelete(audio->own_queue);
	delete audio;
	audio = nullptr;
}

void set_up() {
	fuzz_scene_up();
	ObjectTypeDB::register_type<FuzzPlayback>();
	ObjectTypeDB::register_type<FuzzStream>();
	audio = new Audio;
	if (!MessageQueue::get_singleton())
		audio->own_queue = memnew(MessageQueue);
	audio->driver.set_singleton();
	audio->server = memnew(AudioServerSW(&audio->samples));
	audio->server->set_stream_thread_enabled(false);
	audio->server->init();
	audio->tree = memnew(SceneTree);
	audio->tree->init();
	audio->tree->get_root()->set_world(Ref<World>(memnew(World)));
	// Registered after the scene level's own handler, so it runs first.
	atexit(tear_down);
}

/* The stored settings both players share, from the input. */
template <class P>
void configure(P *p_player, Reader &p_in) {
	p_player->set_buffering_msec((int)(int16_t)(p_in.byte() | (p_in.byte() << 8)));
	p_player->set_volume(p_in.f32());
	p_player->set_loop(p_in.byte() & 1);
	p_player->set_loop_restart_time(p_in.f32());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 8192)
		return 0;
	Reader in{ { p_data, p_size } };

	Ref<FuzzStream> stream = memnew(FuzzStream);
	stream->in = &in;
	stream->channels = (int)(int8_t)in.byte();
	stream->rate = (int)in.u32();
	stream->minimum_buffer = (int)(in.u32() % 200000) - 1000;

	Viewport *root = audio->tree->get_root();
	StreamPlayer *flat = memnew(StreamPlayer);
	Spatial *holder = memnew(Spatial);
	SpatialStreamPlayer *spatial = memnew(SpatialStreamPlayer);
	holder->add_child(spatial);
	root->add_child(flat);
	root->add_child(holder);
	configure(flat, in);
	configure(spatial, in);
	flat->set_stream(stream);
	spatial->set_stream(stream);
	flat->play(in.f32());
	spatial->play(in.f32());

	int32_t out[256 * 2];
	for (int block = 0; block < 12 && in.more(); block++) {
		const uint8_t op = in.byte();
		switch (op % 8) {
			case 0: flat->set_paused(!flat->is_paused()); break;
			case 1: spatial->set_paused(!spatial->is_paused()); break;
			case 2: flat->seek_pos(in.f32()); break;
			case 3: spatial->seek_pos(in.f32()); break;
			case 4: flat->stop(); break;
			case 5: flat->play(0); break;
			default: break;
		}
		audio->server->step_stream_thread();
		audio->driver.request(256, out);
		audio->tree->idle(1.0f / 60);
		MessageQueue::get_singleton()->flush();
	}
	// The players end before the input they read from does.
	memdelete(flat);
	memdelete(holder);
	MessageQueue::get_singleton()->flush();
	return 0;
}
