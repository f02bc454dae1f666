// The tracker bindings over the real software audio server: the resource
// loader (extensions, errors), the sample store's lock protocol against the
// server's sample data, the mixer's tick scheduling (with tempo scales that
// would never end the loop) and its conversions against the audio mixer's
// channel state, and playback of the test songs, stepped by hand and on the
// dummy driver's mixing thread, where the song's end stops the playback
// without the server's walk reading a removed element; the note start
// ticks of a plain MOD song against libxmp's per-tick dump, and each voice's
// pan against libxmp's stereo mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <xmp.h>

#include "core/globals.h"
#include "core/os/os.h"
#include "modules/zarle/event_stream_zarle.h"
#include "modules/zarle/zt_song.h"
#include "servers/audio/audio_driver_dummy.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "tests/core/io/file_layers_helpers.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/work_clock.h"

namespace {

/* The software audio server with no driver thread: the test mixes by hand
 * with driver_process. With p_threaded the dummy driver's thread mixes. */
class ZarleAudio {
	AudioDriverSW *previous_driver;
	AudioDriverDummy *driver = nullptr;

public:
	SampleManagerMallocSW samples;
	AudioServerSW *server = nullptr;
	ZTSampleManagerImpl *store = nullptr;
	int64_t peak = 0; // the loudest mixed value so far

	explicit ZarleAudio(bool p_threaded) {
		previous_driver = AudioDriverSW::get_singleton();
		if (p_threaded) {
			driver = new AudioDriverDummy;
			EXPECT_EQ(driver->init(), OK);
			driver->set_singleton();
		} else {
			// A driver without a thread: the test mixes.
			null_driver_current();
		}
		server = memnew(AudioServerSW(&samples));
		server->set_stream_thread_enabled(false);
		server->init();
		store = new ZTSampleManagerImpl;
	}
	~ZarleAudio() {
		server->finish();
		delete store;
		memdelete(server);
		delete driver;
		restore_driver(previous_driver);
	}
	/* Mixes p_usec of audio on the calling thread, in the server's chunks. */
	void mix_usec(uint64_t p_usec) {
		std::vector<int32_t> buffer(512 * 2);
		uint64_t frames = p_usec * 44100 / 1000000;
		while (frames > 0) {
			int n = frames < 512 ? (int)frames : 512;
			server->driver_process(n, buffer.data());
			for (int i = 0; i < n * 2; i++)
				peak = std::max<int64_t>(peak, std::abs((int64_t)buffer[i]));
			frames -= n;
		}
	}
	ZarleAudio(const ZarleAudio &) = delete;
	ZarleAudio &operator=(const ZarleAudio &) = delete;

private:
	static void null_driver_current();
	static void restore_driver(AudioDriverSW *p_driver);
};

/* A driver with no thread, for the hand-mixed tests (the current driver is
 * set only through a driver). */
class NullDriver : public AudioDriverSW {
public:
	const char *get_name() const override { return "Null"; }
	Error init() override { return OK; }
	void start() override {}
	int get_mix_rate() const override { return 44100; }
	OutputFormat get_output_format() const override { return FORMAT_STEREO; }
	void lock() override {}
	void unlock() override {}
	void finish() override {}
};

NullDriver null_driver;

void ZarleAudio::null_driver_current() {
	null_driver.set_singleton();
}

void ZarleAudio::restore_driver(AudioDriverSW *p_driver) {
	if (p_driver)
		p_driver->set_singleton();
	else
		null_driver.set_singleton();
}

class ZTEventStreamBindings : public testing::Test {
protected:
	TempFolder folder{ "zt-bindings" };
	ResourceFormatLoaderZarle loader;

	void SetUp() override {
		ASSERT_TRUE(run_fixture_script("modules/zarle/make_modules.py", { "trackers", folder.path }));
		ASSERT_TRUE(run_fixture_script("modules/zarle/make_modules.py", { "it", folder.path }));
	}
	Ref<EventStreamZarle> load(const std::string &p_name, Error *r_error = nullptr) {
		RES res = loader.load(String::utf8(folder.at(p_name).c_str()), "", r_error);
		return res;
	}
};

TEST_F(ZTEventStreamBindings, LoaderExtensionsTypesAndErrors) {
	ZarleAudio audio(false);
	List<String> ext;
	loader.get_recognized_extensions(&ext);
	std::vector<std::string> got;
	for (const List<String>::Element *E = ext.front(); E; E = E->next())
		got.push_back(E->get().utf8().get_data());
	EXPECT_EQ(got, (std::vector<std::string>{ "it", "xm", "s3m", "mod" }));
	EXPECT_TRUE(loader.handles_type("EventStreamZarle"));
	EXPECT_TRUE(loader.handles_type("EventStream"));
	EXPECT_FALSE(loader.handles_type("AudioStream"));
	EXPECT_EQ(loader.get_resource_type("a/SONG.IT"), "EventStreamZarle");
	EXPECT_EQ(loader.get_resource_type("a/x.Mod"), "EventStreamZarle");
	EXPECT_EQ(loader.get_resource_type("a/x.wav"), "");

	// Each format loads; an IT file named in capitals loads with the IT loader.
	ASSERT_EQ(std::rename(folder.at("song_214.it").c_str(), folder.at("SONG.IT").c_str()), 0);
	for (const char *name : { "SONG.IT", "song.xm", "song.s3m", "tag_M_K_.mod" }) {
		SCOPED_TRACE(name);
		Error err = ERR_BUG;
		Ref<EventStreamZarle> s = load(name, &err);
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(err, OK);
		EXPECT_EQ(s->get_length(), 1.0f);
		EXPECT_EQ(s->get_channel_count(), 64);
		EXPECT_EQ(s->get_type(), "EventStreamZarle");
		EXPECT_TRUE(s->is_type("EventStream"));
	}
	EXPECT_EQ(load("song.xm")->get_stream_name(), "zt xm song");

	// Not a tracker extension, a missing file and a damaged one: no
	// resource, and the error stays "cannot open" whatever the loader said.
	ReportCapture reports;
	std::string bytes;
	{
		FILE *f = std::fopen(folder.at("song.xm").c_str(), "rb");
		ASSERT_TRUE(f);
		char b[100];
		size_t n = std::fread(b, 1, sizeof(b), f);
		std::fclose(f);
		bytes.assign(b, n);
	}
	{
		FILE *f = std::fopen(folder.at("cut.xm").c_str(), "wb");
		std::string damaged = bytes;
		damaged[37] = 0; // the marker byte after the title
		std::fwrite(damaged.data(), 1, damaged.size(), f);
		std::fclose(f);
		f = std::fopen(folder.at("song.wav").c_str(), "wb");
		std::fwrite(bytes.data(), 1, bytes.size(), f);
		std::fclose(f);
	}
	for (const char *name : { "song.wav", "missing.xm", "cut.xm" }) {
		SCOPED_TRACE(name);
		Error err = OK;
		EXPECT_TRUE(load(name, &err).is_null());
		EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	}
	bool reported = false;
	for (const Report &r : reports.reports)
		reported = reported || r.error == "Condition ' err!=ZTLoader::FILE_OK ' is true. returned: RES()";
	EXPECT_TRUE(reported);
}

TEST_F(ZTEventStreamBindings, SongSamplesLiveInServerSamples) {
	ZarleAudio audio(false);
	Ref<EventStreamZarle> s = load("song.xm");
	ASSERT_TRUE(s.is_valid());
	ZTSample *smp = s->get_song()->get_sample(0);
	ASSERT_NE(smp, nullptr);
	RID rid = ZTSampleManagerImpl::get_rid(smp->get_sample_data());
	ASSERT_TRUE(rid.is_valid());
	DVector<uint8_t> data = audio.server->sample_get_data(rid);
	ASSERT_GT(data.size(), 0);
	DVector<uint8_t>::Read r = data.read();
	bool any = false;
	for (int i = 0; i < data.size(); i++)
		any = any || r[i] != 0;
	EXPECT_TRUE(any);
	EXPECT_EQ(audio.server->sample_get_length(rid), audio.store->get_size(smp->get_sample_data()));
}

TEST_F(ZTEventStreamBindings, SampleStoreLockProtocol) {
	ZarleAudio audio(false);
	ZTSampleManagerImpl &store = *audio.store;
	ReportCapture reports;
	ZTSample_ID id = store.create(true, true, 4);
	ASSERT_TRUE(store.check(id));
	RID rid = ZTSampleManagerImpl::get_rid(id);
	EXPECT_EQ(audio.server->sample_get_format(rid), AudioServer::SAMPLE_FORMAT_PCM16);
	EXPECT_TRUE(audio.server->sample_is_stereo(rid));
	EXPECT_EQ(store.get_c5_freq(id), 44100);

	EXPECT_EQ(store.get_data(id), nullptr);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' sd->locks==0 ' is true. returned: 0");
	store.unlock_data(id);
	EXPECT_EQ(reports.last().error, "Condition ' sd->locks==0 ' is true.");

	// Nested locks share one copy; only the last unlock writes it back.
	store.lock_data(id);
	store.lock_data(id);
	int16_t *frames = (int16_t *)store.get_data(id);
	ASSERT_NE(frames, nullptr);
	for (int i = 0; i < 8; i++)
		frames[i] = int16_t(1000 * (i + 1) * (i % 2 ? -1 : 1));
	store.unlock_data(id);
	DVector<uint8_t> before = audio.server->sample_get_data(rid);
	for (int i = 0; i < before.size(); i++)
		EXPECT_EQ(before.read()[i], 0) << i;
	store.unlock_data(id);
	DVector<uint8_t> after = audio.server->sample_get_data(rid);
	ASSERT_EQ(after.size(), 16);
	const int16_t *back = (const int16_t *)after.read().ptr();
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(back[i], int16_t(1000 * (i + 1) * (i % 2 ? -1 : 1)));

	// Loops and rates reach the server; per-frame access is refused.
	store.set_c5_freq(id, 8363);
	store.set_loop_begin(id, 1);
	store.set_loop_end(id, 3);
	store.set_loop_type(id, LOOP_PING_PONG);
	EXPECT_EQ(audio.server->sample_get_mix_rate(rid), 8363);
	EXPECT_EQ(audio.server->sample_get_loop_begin(rid), 1);
	EXPECT_EQ(audio.server->sample_get_loop_end(rid), 3);
	EXPECT_EQ(audio.server->sample_get_loop_format(rid), AudioServer::SAMPLE_LOOP_PING_PONG);
	reports.clear();
	store.set_data(id, 0, 5, 0);
	EXPECT_EQ(store.get_data(id, 0, 0), 0);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Method/Function Failed.", "Method/Function Failed, returning: 0" }));

	// A copy gets size, loops and rate, not frames.
	ZTSample_ID copy = nullptr;
	store.copy_to(id, copy);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(store.get_size(copy), 4);
	EXPECT_EQ(store.get_c5_freq(copy), 8363);
	EXPECT_EQ(store.get_loop_end(copy), 3);
	EXPECT_EQ(store.get_loop_type(copy), LOOP_PING_PONG);

	// recreate resets the settings on a new server sample.
	store.recreate(id, false, false, 10);
	EXPECT_EQ(store.get_c5_freq(id), 44100);
	EXPECT_EQ(store.get_loop_type(id), LOOP_NONE);
	EXPECT_EQ(audio.server->sample_get_format(ZTSampleManagerImpl::get_rid(id)), AudioServer::SAMPLE_FORMAT_PCM8);
	EXPECT_EQ(audio.server->sample_get_length(ZTSampleManagerImpl::get_rid(id)), 10);
	store.destroy(copy);
	store.destroy(id);
}

struct TickCounter {
	int ticks = 0;
	static void tick(void *p_self) { ((TickCounter *)p_self)->ticks++; }
};

TEST_F(ZTEventStreamBindings, TickSchedulingAndTempoScales) {
	ZarleAudio audio(false);
	{
		ZTMixerImpl mixer(audio.server->get_mixer());
		TickCounter counter;
		mixer.set_callback(TickCounter::tick, &counter);
		mixer.set_callback_interval(20000);
		mixer.process_usecs(0, 0.5f, 2.0f, 3.0f);
		EXPECT_EQ(counter.ticks, 0);
		mixer.process_usecs(45000, 1.0f, 1.0f, 1.0f);
		EXPECT_EQ(counter.ticks, 3); // at 0, 20000 and 40000
		EXPECT_EQ(mixer.get_tick_countdown(), 15000);
		mixer.process_usecs(15000, 1.0f, 1.0f, 1.0f);
		EXPECT_EQ(counter.ticks, 4);
		EXPECT_EQ(mixer.get_tick_countdown(), 20000); // a whole spacing after an exact hit
	}
	struct Row {
		float tempo;
		int interval;
		int usec;
		int ticks; // the first tick is at once
		int countdown;
	};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const Row rows[] = {
		{ 0.5f, 20000, 100000, 3, 20000 }, // spacing 40000
		{ 2.0f, 20000, 100000, 11, 10000 }, // spacing 10000
		{ 0.0f, 20000, 1000000, 1, 1000000 }, // clamped to 0.01: spacing 2 s
		{ -5.0f, 20000, 1000000, 1, 1000000 },
		{ nan, 20000, 100000, 6, 20000 }, // NaN plays at tempo 1
		{ 1e30f, 20000, 1000, 6, 200 }, // clamped to 100: spacing 200
		{ 100.0f, 1, 1000, 1001, 1 }, // a spacing below 1 µs is 1
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.tempo);
		ZTMixerImpl mixer(audio.server->get_mixer());
		TickCounter counter;
		mixer.set_callback(TickCounter::tick, &counter);
		mixer.set_callback_interval(row.interval);
		mixer.process_usecs(row.usec, 1.0f, 1.0f, row.tempo);
		EXPECT_EQ(counter.ticks, row.ticks);
		EXPECT_EQ(mixer.get_tick_countdown(), row.countdown);
	}

	// The playback keeps the scale it is given, whatever is used.
	Ref<EventStreamZarle> s = load("song.xm");
	Ref<EventStreamPlayback> pb = s->instance_playback();
	pb->set_tempo_scale(0.0f);
	EXPECT_EQ(pb->get_tempo_scale(), 0.0f);
	pb->set_tempo_scale(nan);
	EXPECT_TRUE(std::isnan(pb->get_tempo_scale()));

	ReportCapture reports;
	ZTMixerImpl idle(audio.server->get_mixer());
	idle.set_callback_interval(0);
	idle.process_usecs(1000, 1, 1, 1);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' callback_interval==0 ' is true." }));
}

TEST_F(ZTEventStreamBindings, VoiceConversionsOnMixerChannels) {
	ZarleAudio audio(false);
	AudioMixer *am = audio.server->get_mixer();
	ZTMixerImpl mixer(am);
	ZTSample_ID sample = audio.store->create(false, false, 100);
	audio.store->set_c5_freq(sample, 8363);
	ReportCapture reports;

	EXPECT_EQ(mixer.get_voice_sample_id(3), nullptr);
	EXPECT_EQ(reports.last().error, "Condition ' v.channel==AudioMixer::INVALID_CHANNEL ' is true. returned: ZTSample_ID()");
	mixer.set_voice_volume(3, 100);
	EXPECT_EQ(reports.last().error, "Condition ' v.channel==AudioMixer::INVALID_CHANNEL ' is true.");
	EXPECT_EQ(mixer.get_voice_panning(3), 0);
	EXPECT_EQ(reports.last().error, "Condition ' !is_voice_active(p_voice_index) ' is true. returned: 0");
	reports.clear();

	mixer.setup_voice(3, sample, 50);
	ASSERT_TRUE(mixer.is_voice_active(3));
	AudioMixer::ChannelID ch = mixer.get_voice_slot(3).channel;
	EXPECT_EQ(mixer.get_voice_sample_id(3), sample);

	mixer.process_usecs(0, 0.8f, 1.5f, 1.0f); // scales stored, no tick
	const float voice_scale = audio.server->get_event_voice_global_volume_scale() * 0.8f;
	// Middle C at 256 units a hertz plays the sample at its C5 rate, scaled.
	mixer.set_voice_frequency(3, (int)(261.6255653 * 256));
	EXPECT_NEAR(am->channel_get_mix_rate(ch), 8363 * 1.5, 2);
	mixer.set_voice_frequency(3, 440 * 256);
	EXPECT_EQ(am->channel_get_mix_rate(ch), (int)(1.5f * (8363 * 0.00382225643297141f) * 440.0f));

	struct PanRow {
		int pan;
		float value;
		int read_back;
	};
	// Centre is the mixer's centre; surround plays centred.
	for (const PanRow &row : { PanRow{ 0, -1.0f, 0 }, PanRow{ 64, -0.5f, 64 }, PanRow{ 128, 0.0f, 128 }, PanRow{ 255, 0.9921875f, 255 }, PanRow{ 512, 0.0f, 128 } }) {
		mixer.set_voice_panning(3, row.pan);
		EXPECT_EQ(am->channel_get_pan(ch), row.value) << row.pan;
		EXPECT_EQ(mixer.get_voice_panning(3), row.read_back) << row.pan;
	}

	mixer.set_reverb_mode(ZTMixer::REVERB_MODE_3);
	mixer.set_voice_reverb_send(3, 255);
	EXPECT_EQ(am->channel_get_reverb(ch), 0.0f); // not until the next volume
	mixer.set_voice_volume(3, 256);
	EXPECT_FLOAT_EQ(am->channel_get_volume(ch), 0.5f * voice_scale);
	EXPECT_FLOAT_EQ(am->channel_get_reverb(ch), 0.5f * voice_scale);
	EXPECT_EQ(am->channel_get_reverb_type(ch), AudioMixer::REVERB_LARGE);
	mixer.set_voice_chorus_send(3, 255);
	EXPECT_FLOAT_EQ(am->channel_get_chorus(ch), 1.0f);

	struct ModeRow {
		ZTMixer::ReverbMode mode;
		int type;
	};
	for (const ModeRow &row : { ModeRow{ ZTMixer::REVERB_MODE_0, 0 }, ModeRow{ ZTMixer::REVERB_MODE_2, 1 }, ModeRow{ ZTMixer::REVERB_MODE_3, 2 },
	             ModeRow{ ZTMixer::REVERB_MODE_4, 3 }, ModeRow{ ZTMixer::REVERB_MODE_8, 0 } }) {
		mixer.set_reverb_mode(row.mode);
		EXPECT_EQ(mixer.get_reverb_type(), row.type);
	}
	EXPECT_TRUE(reports.empty());

	// A channel the mixer recycled is forgotten.
	am->channel_free(ch);
	EXPECT_FALSE(mixer.is_voice_active(3));
	EXPECT_EQ(mixer.get_voice_slot(3).channel, AudioMixer::INVALID_CHANNEL);
	mixer.setup_voice(4, sample, 0);
	mixer.stop_voice(4);
	EXPECT_EQ(mixer.get_voice_slot(4).channel, AudioMixer::INVALID_CHANNEL);
	EXPECT_EQ(mixer.get_total_voice_count(), 64);
	audio.store->destroy(sample);
}

TEST_F(ZTEventStreamBindings, PlaybackStepsStopsAndLoops) {
	ZarleAudio audio(false);
	Ref<EventStreamZarle> s = load("song_214.it");
	ASSERT_TRUE(s.is_valid());
	Ref<EventStreamPlaybackZarle> pb = s->instance_playback();
	ASSERT_TRUE(pb.is_valid());

	ReportCapture reports;
	EXPECT_EQ(pb->get_last_note_time(99), -1.0f); // the player reports the channel
	reports.clear();
	pb->set_channel_volume(64, 1.0f);
	EXPECT_EQ(reports.texts(), std::vector<std::string>{});
	pb->set_channel_volume(1, 0.5f);
	EXPECT_EQ(pb->get_channel_volume(1), 0.5f);
	pb->set_channel_volume(1, 1.0f);
	pb->seek_pos(3.0f);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "seek_pos unimplemented.");
	EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
	reports.clear();

	// The song (6.07 s) at tempo scale 2.
	pb->set_tempo_scale(2.0f);
	ASSERT_EQ(pb->play(), OK);
	audio.mix_usec(1000000);
	EXPECT_GT(audio.peak, 0); // the song's voices were mixed
	EXPECT_TRUE(pb->is_playing());
	EXPECT_NEAR(pb->get_pos(), 1.0, 0.02);
	EXPECT_GE(pb->get_last_note_time(0), 0.0f);
	audio.mix_usec(2500000);
	EXPECT_FALSE(pb->is_playing()); // wrapped without loop: ended
	EXPECT_TRUE(pb->has_ended());
	float pos = pb->get_pos();
	audio.mix_usec(200000);
	EXPECT_EQ(pb->get_pos(), pos); // no more updates run
	pb->stop(); // switches the server stream off
	EXPECT_FALSE(audio.server->stream_is_active(pb->get_stream_rid()));

	pb->set_loop(true);
	ASSERT_EQ(pb->play(), OK);
	EXPECT_EQ(pb->get_loop_count(), 0);
	audio.mix_usec(3000000 * 3);
	EXPECT_TRUE(pb->is_playing());
	EXPECT_GE(pb->get_loop_count(), 2);
	EXPECT_LE(pb->get_loop_count(), 3);
	pb->stop();
	EXPECT_FALSE(pb->is_playing());
	EXPECT_TRUE(reports.empty());
}

/* On the dummy driver's mixing thread: the song ends and the playback
 * stops itself inside the server's walk (TSan and ASan check that the walk
 * reads nothing removed), is restarted, and is destroyed while playing. */
TEST_F(ZTEventStreamBindings, SongEndOnTheMixingThread) {
	ZarleAudio audio(true);
	Ref<EventStreamZarle> s = load("song_214.it");
	ASSERT_TRUE(s.is_valid());
	for (int round = 0; round < 3; round++) {
		SCOPED_TRACE(round);
		Ref<EventStreamPlaybackZarle> pb = s->instance_playback();
		pb->set_tempo_scale(30.0f); // the song in about 0.2 s
		pb->set_volume(0.5f);
		ASSERT_EQ(pb->play(), OK);
		for (int i = 0; i < 3000 && pb->is_playing(); i++)
			OS::get_singleton()->delay_usec(1000);
		EXPECT_FALSE(pb->is_playing()) << pb->get_pos() << " " << pb->get_player()->get_current_order();
		EXPECT_GT(pb->get_pos(), 0.1f);
		pb->set_loop(true);
		ASSERT_EQ(pb->play(), OK);
		for (int i = 0; i < 3000 && pb->get_loop_count() < 1; i++)
			OS::get_singleton()->delay_usec(1000);
		EXPECT_GE(pb->get_loop_count(), 1);
		EXPECT_TRUE(pb->is_playing());
		if (round == 1)
			pb->stop();
		// Otherwise destroyed while the thread plays it.
	}
}

} // namespace

namespace {

/* The same song from inside a pack, as res://, loads and plays. */
TEST(ZTEventStreamPack, SongFromAPackPlays) {
	file_layers::PackScope scope;
	ASSERT_TRUE(run_fixture_script("modules/zarle/make_modules.py", { "it", scope.tmp.path }));
	std::string bytes;
	{
		FILE *f = std::fopen(scope.tmp.at("song_214.it").c_str(), "rb");
		ASSERT_TRUE(f);
		char b[4096];
		size_t n;
		while ((n = std::fread(b, 1, sizeof(b), f)) > 0)
			bytes.append(b, n);
		std::fclose(f);
	}
	ASSERT_EQ(file_layers::peer("pck " + scope.tmp.at("songs.pck") + " " + file_layers::hex("res://music/song.it") + ":" + file_layers::hex(bytes)).status, 0);
	ASSERT_EQ(scope.packs->add_pack(scope.tmp.str("songs.pck")), OK);
	std::remove(scope.tmp.at("song_214.it").c_str());

	ZarleAudio audio(false);
	ResourceFormatLoaderZarle loader;
	Error err = ERR_BUG;
	Ref<EventStreamZarle> s = loader.load("res://music/song.it", "", &err);
	ASSERT_TRUE(s.is_valid());
	EXPECT_EQ(err, OK);
	Ref<EventStreamPlaybackZarle> pb = s->instance_playback();
	ASSERT_EQ(pb->play(), OK);
	audio.mix_usec(500000);
	EXPECT_TRUE(pb->is_playing());
	EXPECT_GE(pb->get_last_note_time(0), 0.0f);
	pb->stop();
}

/* Rendering against libxmp: a song plays through the playback on the
 * hand-mixed server for 10 s at 44.1 kHz. The note start times of every
 * channel must fall on the ticks where libxmp's per-tick dump starts the
 * same channel's notes. Both number the channels as the file does (libxmp
 * keeps an S3M's channels up to its last enabled one). Where the two
 * players differ on purpose, the difference is a row of the table below:
 * either one channel (left out, and it must still differ) or a tick from
 * which the songs' timelines part (compared before it; from it on the notes
 * must still differ). */
struct ZTRenderKnown {
	const char *song;
	int channel; // -1: every channel from the tick on
	int tick;
	const char *why;
};

const ZTRenderKnown zt_render_known[] = {
	{ "song.xm", -1, 158, "XM E6x (pattern loop) loads as S6x, which the player ignores; libxmp loops rows 0-1 three more times" },
	{ "song.s3m", 31, 0, "S3M channel settings are read, not used: ours plays channel 31, switched off in the header; libxmp has 16 channels" },
	{ "tag_M_K_.mod", -1, 385, "MOD EEx (pattern delay) loads as S6x, which the player ignores; libxmp holds the row x more rows" },
};

class ZTRenderReference : public testing::TestWithParam<const char *> {
protected:
	static constexpr int RATE = 44100;
	static constexpr int SECONDS = 10;
	TempFolder folder{ "zt-render" };

	struct Render {
		std::vector<std::vector<int64_t>> note_usec; // per channel
		std::vector<int32_t> pcm; // the tapped output, interleaved stereo
	};

	void SetUp() override {
		ASSERT_TRUE(run_fixture_script("modules/zarle/make_modules.py", { "trackers", folder.path }));
	}

	Render render_ours() {
		Render out;
		out.note_usec.resize(64);
		ZarleAudio audio(false);
		ResourceFormatLoaderZarle loader;
		Ref<EventStreamZarle> s = loader.load(String::utf8(folder.at(GetParam()).c_str()), "", nullptr);
		EXPECT_TRUE(s.is_valid());
		if (!s.is_valid())
			return out;
		Ref<EventStreamPlaybackZarle> pb = s->instance_playback();
		EXPECT_EQ(pb->play(), OK);
		std::vector<float> last(64, -1.0f);
		std::vector<int32_t> buffer(64 * 2);
		// Small chunks: a channel starts at most one note per tick (>= 10 ms).
		for (int done = 0; done < RATE * SECONDS; done += 64) {
			audio.server->driver_process(64, buffer.data());
			out.pcm.insert(out.pcm.end(), buffer.begin(), buffer.end());
			for (int c = 0; c < 64; c++) {
				float t = pb->get_last_note_time(c);
				if (t != last[c] && t >= 0.0f)
					out.note_usec[c].push_back(std::llround(t * 1e6));
				last[c] = t;
			}
		}
		pb->stop();
		return out;
	}

	/* libxmp's per-tick dump: each tick's start time, and per channel the
	 * ticks that start a note. */
	bool xmp_ticks(std::vector<int64_t> *r_tick_usec, std::vector<std::vector<int>> *r_notes) {
		xmp_context ctx = xmp_create_context();
		if (xmp_load_module(ctx, folder.at(GetParam()).c_str()) != 0) {
			xmp_free_context(ctx);
			return false;
		}
		xmp_start_player(ctx, RATE, 0);
		xmp_module_info mi;
		xmp_get_module_info(ctx, &mi);
		int channels = mi.mod->chn;
		r_notes->assign(channels, {});
		int64_t usec = 0;
		while (usec < SECONDS * 1000000LL) {
			if (xmp_play_frame(ctx) != 0)
				break;
			xmp_frame_info fi;
			xmp_get_frame_info(ctx, &fi);
			if (fi.loop_count > 0)
				break;
			int tick = (int)r_tick_usec->size();
			r_tick_usec->push_back(usec);
			if (fi.frame == 0) {
				for (int c = 0; c < channels && c < XMP_MAX_CHANNELS; c++) {
					const xmp_event &e = fi.channel_info[c].event;
					if (e.note > 0 && e.note <= XMP_MAX_KEYS)
						(*r_notes)[c].push_back(tick);
				}
			}
			usec += fi.frame_time;
		}
		xmp_end_player(ctx);
		xmp_release_module(ctx);
		xmp_free_context(ctx);
		return true;
	}
};

TEST_P(ZTRenderReference, NoteStartsOnLibxmpTicks) {
	const WorkClock work;
	Render ours = render_ours();
	std::vector<int64_t> tick_usec;
	std::vector<std::vector<int>> notes;
	ASSERT_TRUE(xmp_ticks(&tick_usec, &notes));
	ASSERT_GT(tick_usec.size(), 100u);
	int64_t horizon = tick_usec.back();
	std::vector<bool> known_channel(64, false);
	int parting = -1;
	for (const ZTRenderKnown &k : zt_render_known) {
		if (std::string(k.song) != GetParam())
			continue;
		if (k.channel >= 0)
			known_channel[k.channel] = true;
		else
			parting = k.tick;
	}
	size_t compared = 0;
	bool parted = false;
	for (size_t c = 0; c < 64; c++) {
		if (known_channel[c]) {
			// Ours plays it; libxmp has no such channel or other notes there.
			const bool differs = c >= notes.size() ? !ours.note_usec[c].empty() : ours.note_usec[c].size() != notes[c].size();
			EXPECT_TRUE(differs) << "known channel " << c << " no longer differs";
			continue;
		}
		if (c >= notes.size()) {
			EXPECT_TRUE(ours.note_usec[c].empty()) << "channel " << c;
			continue;
		}
		std::vector<int> got, got_after;
		for (int64_t usec : ours.note_usec[c]) {
			if (usec >= horizon)
				continue;
			// The tick our note starts on: the nearest libxmp tick start,
			// at most a twentieth of a tick away.
			auto it = std::lower_bound(tick_usec.begin(), tick_usec.end(), usec);
			size_t k = (size_t)(it - tick_usec.begin());
			if (k > 0 && (k == tick_usec.size() || usec - tick_usec[k - 1] < tick_usec[k] - usec))
				k--;
			if (parting >= 0 && (int)k >= parting) {
				got_after.push_back((int)k);
				continue;
			}
			int64_t spacing = k + 1 < tick_usec.size() ? tick_usec[k + 1] - tick_usec[k] : tick_usec[k] - tick_usec[k - 1];
			EXPECT_LE(std::llabs(usec - tick_usec[k]), spacing / 20) << "channel " << c << " note at " << usec << " us";
			got.push_back((int)k);
		}
		std::vector<int> want, want_after;
		for (int k : notes[c]) {
			if (tick_usec[k] >= horizon)
				continue;
			if (parting >= 0 && k >= parting)
				want_after.push_back(k);
			else
				want.push_back(k);
		}
		EXPECT_EQ(got, want) << "channel " << c;
		parted = parted || got_after != want_after;
		compared += want.size();
	}
	if (parting >= 0) {
		EXPECT_TRUE(parted) << "the timelines no longer part at tick " << parting;
	}
	EXPECT_GE(compared, 6u);
	EXPECT_LT(work.seconds(), 60.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ZTRenderReference, testing::Values("plain.mod", "plain.xm", "plain.s3m", "song.xm", "song.s3m", "tag_M_K_.mod"));

/* The loudness against openmpt123's render of the same file: per 20 ms
 * window, the RMS of the mono sum L + R (both mixers pan linearly, so the sum
 * does not hang on pans or stereo separation), in dB. The two output scales
 * and the per-format amplification differ, so one gain offset per song (the
 * median difference) is taken out; every window must then be within 2 dB.
 * The songs are notes, instruments and volumes only. XM and S3M notes play
 * at the same pitch in both; a MOD period plays at the note's C5 frequency
 * in ours and at the Amiga clock over the period in the reference (about 1%
 * lower), so the MOD song's voices never beat together (see
 * make_modules.py): a window's loudness would hang on their phases. The
 * reference starts a tick's changes on its exact frame; ours advances the
 * song once per mixer chunk, so they start with the chunk the tick falls in
 * (up to 512 frames early at the default latency of 10 ms). The test mixes
 * at a latency of 1 ms (64-frame chunks), so that both renders' onsets fall
 * in the same window. */
class ZTRenderEnvelope : public ZTRenderReference {
protected:
	static constexpr int WINDOW = RATE / 50;
	std::unique_ptr<Globals> own_settings;
	bool had_latency = false;
	Variant old_latency;

	void SetUp() override {
		ZTRenderReference::SetUp();
		if (Globals::get_singleton() == nullptr)
			own_settings.reset(new Globals);
		Globals *settings = Globals::get_singleton();
		had_latency = settings->has("audio/mixer_latency");
		if (had_latency)
			old_latency = settings->get("audio/mixer_latency");
		settings->set("audio/mixer_latency", 1);
	}
	void TearDown() override {
		if (own_settings) {
			own_settings.reset();
			return;
		}
		if (had_latency)
			Globals::get_singleton()->set("audio/mixer_latency", old_latency);
		else
			Globals::get_singleton()->clear("audio/mixer_latency");
	}

	static std::vector<double> windows(const std::vector<int64_t> &p_mono) {
		std::vector<double> out;
		for (size_t at = 0; at + WINDOW <= p_mono.size() && out.size() < (size_t)SECONDS * 50; at += WINDOW) {
			double sum = 0;
			for (size_t i = at; i < at + WINDOW; i++)
				sum += (double)p_mono[i] * (double)p_mono[i];
			out.push_back(std::sqrt(sum / WINDOW));
		}
		return out;
	}

	bool openmpt_mono(std::vector<int64_t> *r_mono) {
		const std::string song = folder.at(GetParam());
		// Bounded: a renderer that hangs fails the test instead.
		if (!run_peer({ "openmpt123", "--render", "--output-type", "raw", "--samplerate", "44100", "--no-float", "--dither", "0", "--end-time", std::to_string(SECONDS), "--force", "-q", song }).ok())
			return false;
		FILE *f = std::fopen((song + ".raw").c_str(), "rb");
		if (f == nullptr)
			return false;
		int16_t frame[2];
		while (std::fread(frame, sizeof(frame), 1, f) == 1)
			r_mono->push_back((int64_t)frame[0] + frame[1]);
		std::fclose(f);
		return true;
	}
};

TEST_P(ZTRenderEnvelope, RmsPerWindowAgreesWithOpenmpt) {
	const WorkClock work;
	Render ours = render_ours();
	std::vector<int64_t> ours_mono;
	for (size_t i = 0; i + 1 < ours.pcm.size(); i += 2)
		ours_mono.push_back((int64_t)ours.pcm[i] + ours.pcm[i + 1]);
	std::vector<int64_t> theirs_mono;
	ASSERT_TRUE(openmpt_mono(&theirs_mono));
	const std::vector<double> mine = windows(ours_mono);
	const std::vector<double> ref = windows(theirs_mono);
	ASSERT_EQ(mine.size(), (size_t)SECONDS * 50);
	ASSERT_EQ(ref.size(), mine.size());

	std::vector<double> db;
	for (size_t w = 0; w < mine.size(); w++) {
		// The songs sound throughout: a silent window on either side fails.
		EXPECT_TRUE(mine[w] > 0 && ref[w] > 0) << "window " << w;
		db.push_back(mine[w] > 0 && ref[w] > 0 ? 20.0 * std::log10(mine[w] / ref[w]) : 0.0);
	}
	std::vector<double> sorted = db;
	std::sort(sorted.begin(), sorted.end());
	const double offset = sorted[sorted.size() / 2];
	for (size_t w = 0; w < db.size(); w++)
		EXPECT_LE(std::fabs(db[w] - offset), 2.0) << "window " << w << " (" << w * 20 << " ms)";
	EXPECT_LT(work.seconds(), 120.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ZTRenderEnvelope, testing::Values("plain.mod", "plain.xm", "plain.s3m"));

/* Panning against libxmp: songs of one voice panned on its first row by the
 * pan effect (0 left, 128 centre, 255 right) or to surround, mixed by both at
 * full stereo separation. Both pan linearly, so the voice's share of the
 * level on the right side, sum |R| / (sum |L| + sum |R|) over the song's
 * first second after the first tick, must agree; surround, which libxmp
 * plays at equal levels in opposite phases, is centred. */
class ZTPanAgainstLibxmp : public testing::TestWithParam<const char *> {
protected:
	static constexpr int RATE = 44100;
	static constexpr int FROM = RATE / 20, TO = RATE;
	TempFolder folder{ "zt-pan" };

	void SetUp() override {
		ASSERT_TRUE(run_fixture_script("modules/zarle/make_modules.py", { "pans", folder.path }));
	}

	struct Share {
		double left = 0, right = 0;
		void add(int64_t p_left, int64_t p_right) {
			left += std::fabs((double)p_left);
			right += std::fabs((double)p_right);
		}
		double right_share() const { return left + right > 0 ? right / (left + right) : -1; }
	};

	double ours() {
		ZarleAudio audio(false);
		ResourceFormatLoaderZarle loader;
		Ref<EventStreamZarle> s = loader.load(String::utf8(folder.at(GetParam()).c_str()), "", nullptr);
		EXPECT_TRUE(s.is_valid());
		if (!s.is_valid())
			return -1;
		Ref<EventStreamPlaybackZarle> pb = s->instance_playback();
		EXPECT_EQ(pb->play(), OK);
		Share share;
		std::vector<int32_t> buffer(64 * 2);
		for (int done = 0; done < TO; done += 64) {
			audio.server->driver_process(64, buffer.data());
			for (int i = 0; i < 64; i++) {
				if (done + i >= FROM)
					share.add(buffer[i * 2], buffer[i * 2 + 1]);
			}
		}
		pb->stop();
		return share.right_share();
	}

	double libxmp() {
		xmp_context ctx = xmp_create_context();
		if (xmp_load_module(ctx, folder.at(GetParam()).c_str()) != 0) {
			xmp_free_context(ctx);
			return -1;
		}
		xmp_start_player(ctx, RATE, 0);
		xmp_set_player(ctx, XMP_PLAYER_MIX, 100);
		Share share;
		int done = 0;
		while (done < TO && xmp_play_frame(ctx) == 0) {
			xmp_frame_info fi;
			xmp_get_frame_info(ctx, &fi);
			const int16_t *pcm = (const int16_t *)fi.buffer;
			for (int i = 0; i < fi.buffer_size / 4 && done < TO; i++, done++) {
				if (done >= FROM)
					share.add(pcm[i * 2], pcm[i * 2 + 1]);
			}
		}
		xmp_end_player(ctx);
		xmp_release_module(ctx);
		xmp_free_context(ctx);
		return share.right_share();
	}
};

TEST_P(ZTPanAgainstLibxmp, RightShareOfTheVoiceAgrees) {
	const double theirs = libxmp();
	ASSERT_GE(theirs, 0);
	EXPECT_NEAR(ours(), theirs, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Pans, ZTPanAgainstLibxmp, testing::Values("pan_0.it", "pan_64.it", "pan_128.it", "pan_192.it", "pan_255.it", "pan_surround.it"));

} // namespace
