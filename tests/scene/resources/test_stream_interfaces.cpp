// The audio and video stream interfaces through a test stream of each kind:
// the bases and save types in the class database, the twelve methods a
// playback offers scripts (play's default among them) and the three it keeps
// back, fresh playbacks per instance_playback, the order of the virtual
// slots, and the external reference a saved scene writes for a stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "scene/register_scene_types.h"
#include "scene/resources/audio_stream.h"
#include "scene/resources/video_stream.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"

namespace {

/* Records each call by name, with its argument when it has one. */
struct CallLog {
	// Parallel vectors: args[i] belongs to calls[i]. A call without an argument still pushes 0, so
	// the two stay the same length and an index found in one holds for the other.
	std::vector<std::string> calls;
	std::vector<float> args;
	void add(const char *p_name, float p_arg = 0) {
		calls.push_back(p_name);
		args.push_back(p_arg);
	}
};

// Stands in for a decoder with a fixed supply of 100 stereo frames. Actions go into log, while the
// getters answer constants that differ from one another, so a name bound to the wrong getter shows
// up.
class TestAudioPlayback : public AudioStreamPlayback {
	OBJ_TYPE(TestAudioPlayback, AudioStreamPlayback);

public:
	CallLog log;
	bool playing = false;
	// Only mix counts this down. Neither play nor seek_pos refills it, so one playback yields 100
	// frames over its whole life.
	int left = 100; // frames until the end

	void play(float p_from_pos) override {
		log.add("play", p_from_pos);
		playing = true;
	}
	void stop() override {
		log.add("stop");
		playing = false;
	}
	bool is_playing() const override { return playing; }
	// The bool becomes a float in the log: true is recorded as 1, false as 0.
	void set_loop(bool p_enable) override { log.add("set_loop", p_enable); }
	bool has_loop() const override { return false; }
	void set_loop_restart_time(float p_time) override { log.add("set_loop_restart_time", p_time); }
	int get_loop_count() const override { return 3; }
	float get_pos() const override { return 0.25f; }
	void seek_pos(float p_time) override { log.add("seek_pos", p_time); }
	// Counts in frames but writes two samples a frame, so p_buffer needs room for 2 * p_frames
	// values. The result is the number of frames written: with 100 left, two requests for 64 give
	// 64 and then 36. Once nothing is left it writes nothing and returns 0.
	int mix(int16_t *p_buffer, int p_frames) override {
		int n = MIN(p_frames, left);
		for (int i = 0; i < n * 2; i++)
			p_buffer[i] = int16_t(i);
		left -= n;
		// Reaching the end stops the playback by itself, without a call to stop and so without a
		// log entry.
		if (left == 0)
			playing = false;
		return n;
	}
	float get_length() const override { return 2.5f; }
	String get_stream_name() const override { return "test"; }
	int get_channels() const override { return 2; }
	int get_mix_rate() const override { return 22050; }
	int get_minimum_buffer_size() const override { return 64; }
};

class TestAudioStream : public AudioStream {
	OBJ_TYPE(TestAudioStream, AudioStream);

public:
	// Makes a new object on every call, with its own log and its own frames left. The returned Ref
	// holds it.
	Ref<AudioStreamPlayback> instance_playback() override { return Ref<AudioStreamPlayback>(memnew(TestAudioPlayback)); }
};

class TestVideoPlayback : public VideoStreamPlayback {
	OBJ_TYPE(TestVideoPlayback, VideoStreamPlayback);

public:
	// Not set by the class itself, so get_texture hands back a null Ref unless a test assigns one.
	Ref<ImageTexture> texture;
	AudioMixCallback callback = nullptr;
	void *userdata = nullptr;
	int track = 0;
	bool playing = false;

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
	void set_audio_track(int p_idx) override { track = p_idx; }
	Ref<Texture> get_texture() override { return texture; }
	/* Pushes four stereo frames; the callback takes what it can. */
	void update(float) override {
		const int16_t frames[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
		// Before set_mix_callback has run there is nobody to push to, and update does nothing. The
		// count passed is 4 frames, not 8 samples, and the callback's answer is dropped, so frames
		// it refuses are not offered again.
		if (callback)
			callback(userdata, frames, 4);
	}
	void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override {
		callback = p_callback;
		userdata = p_userdata;
	}
	int get_channels() const override { return 2; }
	int get_mix_rate() const override { return 48000; }
};

class TestVideoStream : public VideoStream {
	OBJ_TYPE(TestVideoStream, VideoStream);

public:
	// Kept on the stream and copied into a playback when it is made. Setting it later does not
	// reach playbacks that already exist.
	int track = 0;
	void set_audio_track(int p_track) override { track = p_track; }
	Ref<VideoStreamPlayback> instance_playback() override {
		Ref<TestVideoPlayback> p = memnew(TestVideoPlayback);
		p->set_audio_track(track);
		return p;
	}
};

// The resource that gets saved in the external reference test, with the streams put in as its
// named properties.
class StreamHolder : public PropsResource {
	OBJ_TYPE(StreamHolder, PropsResource);
};

/* The vtable slot a pointer to a virtual member names (Itanium C++ ABI, as
 * both compilers of this build use on x86-64: the pointer holds one plus the
 * slot's byte offset). */
template <class M>
long slot(M p_method) {
	// Mirrors the two words of a member function pointer: ptr tells the function or the slot, adj
	// the adjustment of this. Only ptr is used here.
	struct {
		uintptr_t ptr;
		ptrdiff_t adj;
	} rep;
	// Guards the memcpy below: with another pointer layout the build stops instead of the slots
	// being read from the wrong bytes.
	static_assert(sizeof(M) == sizeof(rep), "a pointer to member function is two words");
	memcpy(&rep, &p_method, sizeof(rep));
	// The low bit marks a virtual member, since the stored value is an even byte offset plus one.
	if (!(rep.ptr & 1))
		return -1; // not virtual
	// For slot 3 the byte offset is 24 and ptr holds 25, so (25 - 1) / 8 gives 3 again.
	return long((rep.ptr - 1) / sizeof(void *));
}

// Turns a list of methods into the distances between neighbouring slots, one fewer than the
// methods given. Slots 20, 21, 23 give {1, 2}. A row of ones therefore means consecutive slots in
// the listed order, wherever the first one lies.
template <class... M>
std::vector<long> steps(M... p_methods) {
	std::vector<long> slots = { slot(p_methods)... };
	std::vector<long> out;
	for (size_t i = 1; i < slots.size(); i++)
		out.push_back(slots[i] - slots[i - 1]);
	return out;
}

// The true leaves out inherited methods, so a type that binds none of its own gives an empty list
// even though its base binds some. Sorting makes the result independent of the order in which the
// database lists them.
std::vector<std::string> method_names(const char *p_type) {
	List<MethodInfo> list;
	ObjectTypeDB::get_method_list(p_type, &list, true);
	std::vector<std::string> out;
	for (const List<MethodInfo>::Element *e = list.front(); e; e = e->next())
		out.push_back(String(e->get().name).utf8().get_data());
	std::sort(out.begin(), out.end());
	return out;
}

class StreamInterfacesTest : public testing::Test {
protected:
	// Runs before each test of the fixture, so the same types are registered again within one run.
	// The scene's own types go first because the test classes derive from them.
	void SetUp() override {
		register_scene_types();
		ObjectTypeDB::register_type<TestAudioPlayback>();
		ObjectTypeDB::register_type<TestAudioStream>();
		ObjectTypeDB::register_type<TestVideoPlayback>();
		ObjectTypeDB::register_type<TestVideoStream>();
		ObjectTypeDB::register_type<StreamHolder>();
	}
};

} // namespace

// Checks the database's view of the four interfaces: known by name, not instantiable, with the
// right direct base, and with bound methods on the audio playback alone.
TEST_F(StreamInterfacesTest, ClassRecords) {
	struct Row {
		const char *type;
		const char *base;
		bool bound_methods;
	} rows[] = {
		{ "AudioStream", "Resource", false },
		{ "AudioStreamPlayback", "Reference", true },
		{ "VideoStream", "Resource", false },
		{ "VideoStreamPlayback", "Resource", false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.type);
		EXPECT_TRUE(ObjectTypeDB::type_exists(row.type));
		EXPECT_FALSE(ObjectTypeDB::can_instance(row.type));
		EXPECT_EQ(ObjectTypeDB::type_inherits_from(row.type), row.base);
		EXPECT_EQ(method_names(row.type).empty(), !row.bound_methods);
	}
	EXPECT_EQ(method_names("AudioStreamPlayback"), (std::vector<std::string>{ "get_channels", "get_length", "get_loop_count", "get_minimum_buffer_size", "get_mix_rate", "get_pos", "has_loop", "is_playing", "play", "seek_pos", "set_loop", "stop" }));
	// Asked of the concrete class, so neither the interface nor the class below it may offer these
	// names to scripts.
	for (const char *hidden : { "mix", "set_loop_restart_time", "get_stream_name" })
		EXPECT_FALSE(ObjectTypeDB::has_method("TestAudioPlayback", hidden)) << hidden;

	Ref<TestAudioStream> audio = memnew(TestAudioStream);
	Ref<TestVideoStream> video = memnew(TestVideoStream);
	// The streams are saved under the interface's name, while the playbacks keep the name of their
	// concrete class.
	EXPECT_EQ(audio->get_save_type(), "AudioStream");
	EXPECT_EQ(video->get_save_type(), "VideoStream");
	EXPECT_EQ(audio->instance_playback()->get_save_type(), "TestAudioPlayback");
	EXPECT_EQ(video->instance_playback()->get_save_type(), "TestVideoPlayback");
}

TEST_F(StreamInterfacesTest, ScriptsDriveAPlayback) {
	Ref<TestAudioStream> stream = memnew(TestAudioStream);
	Ref<AudioStreamPlayback> a = stream->instance_playback();
	Ref<AudioStreamPlayback> b = stream->instance_playback();
	ASSERT_TRUE(a.is_valid());
	EXPECT_NE(a, b); // two players decode independently
	// Plain pointers into the objects a and b hold, used to read the logs. They own nothing and
	// stay valid only while those Refs do.
	TestAudioPlayback *pa = a->cast_to<TestAudioPlayback>();
	TestAudioPlayback *pb = b->cast_to<TestAudioPlayback>();

	// Collects error reports during the calls by name. The check for an empty capture further down
	// shows that every name and argument list was accepted.
	ReportCapture reports;
	a->call("play"); // the default: from the beginning
	b->call("play", 1.5);
	a->call("seek_pos", 0.75);
	a->call("set_loop", true);
	EXPECT_EQ(pa->log.calls, (std::vector<std::string>{ "play", "seek_pos", "set_loop" }));
	EXPECT_EQ(pa->log.args, (std::vector<float>{ 0.0f, 0.75f, 1.0f }));
	// Only b's own play is here, which shows that the calls made on a did not land in a shared
	// log.
	EXPECT_EQ(pb->log.args, (std::vector<float>{ 1.5f }));
	b->call("stop");
	EXPECT_TRUE(bool(a->call("is_playing")));
	EXPECT_FALSE(bool(b->call("is_playing")));
	EXPECT_EQ(int(a->call("get_loop_count")), 3);
	EXPECT_FLOAT_EQ(float(a->call("get_pos")), 0.25f);
	EXPECT_FLOAT_EQ(float(a->call("get_length")), 2.5f);
	EXPECT_EQ(int(a->call("get_channels")), 2);
	EXPECT_EQ(int(a->call("get_mix_rate")), 22050);
	EXPECT_EQ(int(a->call("get_minimum_buffer_size")), 64);
	EXPECT_FALSE(bool(a->call("has_loop")));
	EXPECT_TRUE(reports.empty());

	// Through the base: mix writes fewer frames at the end and stops.
	int16_t buffer[2 * 64];
	EXPECT_EQ(a->mix(buffer, 64), 64);
	EXPECT_EQ(a->mix(buffer, 64), 36);
	EXPECT_FALSE(a->is_playing());
	EXPECT_EQ(a->get_stream_name(), "test");
	// Called directly in C++, since the name is not bound for scripts.
	a->set_loop_restart_time(0.5f);
	EXPECT_EQ(pa->log.calls.back(), "set_loop_restart_time");

	// A video playback: the track chosen before instancing, the callback fed.
	Ref<TestVideoStream> video = memnew(TestVideoStream);
	// The order matters: the stream copies its track into the playback while making it, so setting
	// 2 after the next line would leave the playback at 0.
	video->set_audio_track(2);
	Ref<VideoStreamPlayback> v = video->instance_playback();
	EXPECT_EQ(v->cast_to<TestVideoPlayback>()->track, 2);
	struct Sink {
		std::vector<int16_t> got;
		// Static because the callback is a plain function pointer. The object to fill travels
		// through p_udata, and must live as long as the playback may call it.
		static int take(void *p_udata, const int16_t *p_data, int p_frames) {
			Sink *self = static_cast<Sink *>(p_udata);
			// Accepts at most 3 of the 4 frames offered, so samples 1 to 6 arrive and 7 and 8 do
			// not.
			int taken = MIN(p_frames, 3);
			self->got.insert(self->got.end(), p_data, p_data + taken * 2);
			return taken;
		}
	} sink;
	v->set_mix_callback(&Sink::take, &sink);
	v->update(0.1f);
	EXPECT_EQ(sink.got, (std::vector<int16_t>{ 1, 2, 3, 4, 5, 6 }));
}

// The slots follow one another in the order the stream modules build against.
TEST_F(StreamInterfacesTest, VirtualSlotOrder) {
	typedef AudioStreamPlayback P;
	// Fifteen methods give fourteen steps. A virtual inserted between two of them, or two swapped,
	// makes some step differ from 1, and code built against the old order would then call the
	// wrong method.
	EXPECT_EQ(steps(&P::play, &P::stop, &P::is_playing, &P::set_loop, &P::has_loop, &P::set_loop_restart_time, &P::get_loop_count, &P::get_pos,
	                  &P::seek_pos, &P::mix, &P::get_length, &P::get_stream_name, &P::get_channels, &P::get_mix_rate, &P::get_minimum_buffer_size),
	        std::vector<long>(14, 1));
	typedef VideoStreamPlayback V;
	// Sixteen methods, fifteen steps. Here stop comes before play, the other way round from the
	// audio playback.
	EXPECT_EQ(steps(&V::stop, &V::play, &V::is_playing, &V::set_paused, &V::is_paused, &V::set_loop, &V::has_loop, &V::get_length, &V::get_pos,
	                  &V::seek_pos, &V::set_audio_track, &V::get_texture, &V::update, &V::set_mix_callback, &V::get_channels, &V::get_mix_rate),
	        std::vector<long>(15, 1));
	EXPECT_EQ(steps(&VideoStream::set_audio_track, &VideoStream::instance_playback), std::vector<long>{ 1 });
	// The resource kinds' first slots come right after Resource's last.
	EXPECT_EQ(slot(&AudioStream::instance_playback), slot(&Resource::get_rid) + 1);
	// The steps above show only relative order. Anchoring the first slot to Resource's last also
	// catches a virtual added in front of the listed ones.
	EXPECT_EQ(slot(&VideoStream::set_audio_track), slot(&Resource::get_rid) + 1);
	EXPECT_EQ(slot(&V::stop), slot(&Resource::get_rid) + 1);
}

// A saved scene refers to a stream file by the interface's name, whatever
// class decoded it.
TEST_F(StreamInterfacesTest, ExternalReferencesNameTheInterface) {
	TempFolder tmp("stream-refs");
	TestGlobals globals(tmp.str());
	Ref<TestAudioStream> audio = memnew(TestAudioStream);
	// The path makes the saver write a reference instead of embedding the stream. No file is
	// created there, as only the text of the reference matters.
	audio->set_path("res://music.ogg");
	Ref<TestVideoStream> video = memnew(TestVideoStream);
	video->set_path("res://intro.ogv");
	Ref<StreamHolder> holder = memnew(StreamHolder);
	holder->put("music", audio);
	holder->put("intro", video);
	ASSERT_EQ(ResourceSaver::save("res://holder.tres", holder), OK);
	const std::string saved = tmp.read("holder.tres");
	// The searched text ends after the type, so whatever the saver writes behind it, such as an
	// index, does not affect the match.
	EXPECT_NE(saved.find("[ext_resource path=\"res://music.ogg\" type=\"AudioStream\""), std::string::npos) << saved;
	EXPECT_NE(saved.find("[ext_resource path=\"res://intro.ogv\" type=\"VideoStream\""), std::string::npos) << saved;
}
