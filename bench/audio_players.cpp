// The sample players beside direct server calls: 10,000 plays by name on a
// 64-voice SamplePlayer (three library lookups and seven audio-server calls
// each) beside the seven calls made straight on 64 server voices with the
// same arguments; and 1,000 moving 2D and 3D positional players whose
// sources follow their nodes at the tree's transform flush, beside the same
// transforms set straight on 1,000 sources. The software audio server has no
// mixing thread here, so both sides fill and then drop into the same command
// ring. Then 64 StreamPlayers refilled and mixed for 10 s of audio at
// 44.1 kHz through the software audio server, both audio threads stepped
// here in 5 ms blocks, beside the same frames written to and read from 64
// AudioRBResamplers directly; and the cost of one 5 ms mixing block, which
// must allocate nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/scene_setup.h"
#include "core/math/math_funcs.h"
#include "scene/2d/sample_player_2d.h"
#include "scene/3d/spatial_sample_player.h"
#include "scene/audio/sample_player.h"
#include "scene/audio/stream_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "servers/audio/audio_rb_resampler.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "tests/support/audio_step_driver.h"
#include "tests/support/pool_probe.h"
#include "tests/support/software_audio.h"
#include "tests/support/test_audio_streams.h"

namespace {

const int PLAYS = 10000;
const int PLAYERS = 1000;

SoftwareAudio *audio() {
	static SoftwareAudio *a = new SoftwareAudio; // kept for the process, as the servers are
	return a;
}

Ref<SampleLibrary> make_library() {
	Ref<SampleLibrary> lib = memnew(SampleLibrary);
	const char *names[] = { "step", "shot", "door", "bell" };
	for (const char *name : names) {
		Ref<Sample> s = memnew(Sample);
		s->create(Sample::FORMAT_PCM16, false, 256);
		s->set_mix_rate(22050);
		lib->add_sample(name, s);
		lib->sample_set_volume_db(name, -3);
		lib->sample_set_pitch_scale(name, 1.25);
	}
	return lib;
}

void BM_SamplePlayerPlay(benchmark::State &state) {
	bench_scene_setup();
	audio();
	Ref<SampleLibrary> lib = make_library();
	SamplePlayer *player = memnew(SamplePlayer);
	player->set_polyphony(64);
	player->set_sample_library(lib);
	const String names[] = { "step", "shot", "door", "bell" };
	for (auto _ : state) {
		for (int i = 0; i < PLAYS; i++)
			benchmark::DoNotOptimize(player->play(names[i & 3]));
	}
	memdelete(player);
	state.SetItemsProcessed(state.iterations() * PLAYS);
}

void BM_AudioServerPlayPeer(benchmark::State &state) {
	bench_scene_setup();
	AudioServer *as = audio()->server;
	Ref<SampleLibrary> lib = make_library();
	std::vector<RID> voices(64);
	for (RID &v : voices)
		v = as->voice_create();
	RID samples[4];
	const char *names[] = { "step", "shot", "door", "bell" };
	for (int i = 0; i < 4; i++)
		samples[i] = lib->get_sample(names[i])->get_rid();
	int rate = int(22050.0f * 1.25f);
	float volume = float(Math::exp(-3.0 * 0.11512925464970228));
	for (auto _ : state) {
		for (int i = 0; i < PLAYS; i++) {
			RID v = voices[(i + 1) & 63];
			as->voice_play(v, samples[i & 3]);
			as->voice_set_mix_rate(v, rate);
			as->voice_set_volume(v, volume);
			as->voice_set_pan(v, 0, 0, 0);
			as->voice_set_filter(v, AudioServer::FILTER_NONE, 5000, 1, 1);
			as->voice_set_chorus(v, 0);
			as->voice_set_reverb(v, AudioServer::REVERB_LARGE, 0);
		}
	}
	for (RID &v : voices)
		as->free(v);
	state.SetItemsProcessed(state.iterations() * PLAYS);
}

/* A tree whose root holds 1,000 parents, each with one player under it. */
template <class Parent, class Player>
struct MovingPlayers {
	SceneTree *tree = nullptr;
	std::vector<Parent *> parents;
	MovingPlayers() {
		bench_scene_setup();
		audio();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_world(Ref<World>(memnew(World)));
		for (int i = 0; i < PLAYERS; i++) {
			Parent *p = memnew(Parent);
			p->add_child(memnew(Player));
			tree->get_root()->add_child(p);
			parents.push_back(p);
		}
		tree->idle(0);
	}
	~MovingPlayers() {
		tree->finish();
		memdelete(tree);
	}
};

void BM_SamplePlayer2DMove(benchmark::State &state) {
	MovingPlayers<Node2D, SamplePlayer2D> scene;
	float t = 0;
	for (auto _ : state) {
		t += 1;
		for (int i = 0; i < PLAYERS; i++)
			scene.parents[i]->set_pos(Vector2(t, float(i)));
		scene.tree->idle(0);
	}
	state.SetItemsProcessed(state.iterations() * PLAYERS);
}

void BM_Source2DMovePeer(benchmark::State &state) {
	bench_scene_setup();
	SpatialSound2DServer *server = SpatialSound2DServer::get_singleton();
	Ref<World2D> world = memnew(World2D);
	std::vector<RID> sources(PLAYERS);
	for (RID &s : sources)
		s = server->source_create(world->get_sound_space());
	float t = 0;
	for (auto _ : state) {
		t += 1;
		for (int i = 0; i < PLAYERS; i++)
			server->source_set_transform(sources[i], Matrix32(0, Vector2(t, float(i))));
	}
	for (RID &s : sources)
		server->free(s);
	state.SetItemsProcessed(state.iterations() * PLAYERS);
}

void BM_SpatialSamplePlayerMove(benchmark::State &state) {
	MovingPlayers<Spatial, SpatialSamplePlayer> scene;
	float t = 0;
	for (auto _ : state) {
		t += 1;
		for (int i = 0; i < PLAYERS; i++)
			scene.parents[i]->set_translation(Vector3(t, float(i), 0));
		scene.tree->idle(0);
	}
	state.SetItemsProcessed(state.iterations() * PLAYERS);
}

void BM_Source3DMovePeer(benchmark::State &state) {
	bench_scene_setup();
	SpatialSoundServer *server = SpatialSoundServer::get_singleton();
	Ref<World> world = memnew(World);
	std::vector<RID> sources(PLAYERS);
	for (RID &s : sources)
		s = server->source_create(world->get_sound_space());
	float t = 0;
	for (auto _ : state) {
		t += 1;
		for (int i = 0; i < PLAYERS; i++)
			server->source_set_transform(sources[i], Transform(Matrix3(), Vector3(t, float(i), 0)));
	}
	for (RID &s : sources)
		server->free(s);
	state.SetItemsProcessed(state.iterations() * PLAYERS);
}

const int STREAM_PLAYERS = 64;
const int BLOCK_FRAMES = 220; // 5 ms at 44.1 kHz
const int STREAM_SECONDS_FRAMES = 441000; // 10 s

/* A software audio server whose threads the benchmark steps: it takes over
 * as the audio server for the rest of the process, after the sample
 * benchmarks above ran on theirs. */
struct SteppedServer {
	StepDriver driver;
	SampleManagerMallocSW samples;
	AudioServerSW *server;
	SteppedServer() {
		driver.set_singleton();
		server = memnew(AudioServerSW(&samples));
		server->set_stream_thread_enabled(false);
		server->init();
	}
};

SteppedServer *stepped() {
	static SteppedServer *s = new SteppedServer; // kept for the process
	return s;
}

RampSettings looping_ramp() {
	RampSettings r;
	r.channels = 2;
	r.rate = 44100;
	r.length = 1 << 20;
	return r;
}

/* 64 looping stereo players in a tree, playing. */
struct StreamPlayers {
	SceneTree *tree = nullptr;
	std::vector<StreamPlayer *> players;
	StreamPlayers() {
		stepped();
		tree = memnew(SceneTree);
		tree->init();
		for (int i = 0; i < STREAM_PLAYERS; i++) {
			Ref<RampAudioStream> stream = memnew(RampAudioStream);
			stream->settings = looping_ramp();
			StreamPlayer *p = memnew(StreamPlayer);
			p->set_loop(true);
			p->set_stream(stream);
			tree->get_root()->add_child(p);
			p->play();
			players.push_back(p);
		}
	}
	~StreamPlayers() {
		for (StreamPlayer *p : players)
			memdelete(p);
		tree->finish();
		memdelete(tree);
	}
};

void BM_StreamPlayersRefillAndMix(benchmark::State &state) {
	bench_scene_setup();
	StreamPlayers set;
	SteppedServer *s = stepped();
	std::vector<int32_t> out(BLOCK_FRAMES * 2);
	for (auto _ : state) {
		for (int done = 0; done < STREAM_SECONDS_FRAMES; done += BLOCK_FRAMES) {
			s->server->step_stream_thread();
			s->driver.request(BLOCK_FRAMES, out.data());
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * (int64_t)STREAM_SECONDS_FRAMES * STREAM_PLAYERS);
}

/* The same frames decoded into 64 resamplers' staging buffers, written to
 * the rings and mixed out of them into one block, with no player or server
 * between. */
void BM_ResamplerRingPeer(benchmark::State &state) {
	std::vector<AudioRBResampler *> rings;
	std::vector<Ref<RampPlayback>> decoders;
	for (int i = 0; i < STREAM_PLAYERS; i++) {
		AudioRBResampler *r = new AudioRBResampler;
		r->setup(2, 44100, 44100, 500, 0);
		rings.push_back(r);
		Ref<RampPlayback> d = memnew(RampPlayback(looping_ramp()));
		d->set_loop(true);
		d->play(0);
		decoders.push_back(d);
	}
	std::vector<int32_t> out(BLOCK_FRAMES * 2);
	for (auto _ : state) {
		for (int done = 0; done < STREAM_SECONDS_FRAMES; done += BLOCK_FRAMES) {
			for (int i = 0; i < STREAM_PLAYERS; i++)
				rings[i]->write(decoders[i]->mix(rings[i]->get_staging_buffer(), rings[i]->get_free_frames()));
			for (int i = 0; i < STREAM_PLAYERS; i++)
				rings[i]->mix(out.data(), BLOCK_FRAMES);
		}
		benchmark::DoNotOptimize(out.data());
	}
	for (AudioRBResampler *r : rings)
		delete r;
	state.SetItemsProcessed(state.iterations() * (int64_t)STREAM_SECONDS_FRAMES * STREAM_PLAYERS);
}

/* One 5 ms mixing block of the 64 players, the stream thread kept up; the
 * counter "allocations" must stay 0. */
void BM_StreamPlayersMixBlock(benchmark::State &state) {
	bench_scene_setup();
	StreamPlayers set;
	SteppedServer *s = stepped();
	std::vector<int32_t> out(BLOCK_FRAMES * 2);
	size_t allocations = 0;
	int block = 0;
	for (auto _ : state) {
		if (block++ % 8 == 0) {
			state.PauseTiming();
			s->server->step_stream_thread();
			state.ResumeTiming();
		}
		PoolProbe::Session session;
		s->driver.request(BLOCK_FRAMES, out.data());
		allocations += PoolProbe::get().alloc_sizes.size() + PoolProbe::get().realloc_sizes.size();
	}
	state.counters["allocations"] = (double)allocations;
}

} // namespace

BENCHMARK(BM_SamplePlayerPlay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioServerPlayPeer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SamplePlayer2DMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Source2DMovePeer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpatialSamplePlayerMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Source3DMovePeer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamPlayersRefillAndMix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResamplerRingPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamPlayersMixBlock)->Unit(benchmark::kMicrosecond);
