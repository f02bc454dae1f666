// The audio interface as scripts and the sound resources see it: the
// bindings and constants against the interface's own lists, the settings its
// registration defines, calls through the bindings with their defaults, the
// float-to-sample conversion over the recording double, and the mixer's and
// event streams' road back to the server.
#include <gtest/gtest.h>

#include <type_traits>

#include "core/globals.h"
#include "tests/servers/binding_check.h"
#include "tests/support/audio_server_double.h"
#include "tests/support/report_capture.h"

// is_same holds only for the very same type, so an alias that named a class derived from
// AudioServer would already stop the build here, before a test runs.
static_assert(std::is_same<AS, AudioServer>::value, "AS names the audio server class");

namespace {

// Each row gives a method name, its argument types in order and the default values of its last
// arguments. Defaults count from the end: voice_set_pan takes four arguments and lists two
// defaults, so a script may leave out the third and the fourth. A changed signature or default has
// to be changed here as well.
std::vector<BoundMethod> audio_server_methods() {
	return {
		{ "sample_create", "SampleFormat, bool, int", {} },
		{ "sample_set_description", "RID, String", {} },
		{ "sample_get_description", "RID", {} },
		{ "sample_get_format", "RID", {} },
		{ "sample_is_stereo", "RID", {} },
		{ "sample_get_length", "RID", {} },
		{ "sample_set_signed_data", "RID, DVector<float>", {} },
		{ "sample_set_data", "RID, DVector<uint8_t>", {} },
		{ "sample_get_data", "RID", {} },
		{ "sample_set_mix_rate", "RID, int", {} },
		{ "sample_get_mix_rate", "RID", {} },
		{ "sample_set_loop_format", "RID, SampleLoopFormat", {} },
		{ "sample_get_loop_format", "RID", {} },
		{ "sample_set_loop_begin", "RID, int", {} },
		{ "sample_get_loop_begin", "RID", {} },
		{ "sample_set_loop_end", "RID, int", {} },
		{ "sample_get_loop_end", "RID", {} },
		{ "voice_create", "", {} },
		{ "voice_play", "RID, RID", {} },
		{ "voice_set_volume", "RID, float", {} },
		{ "voice_set_pan", "RID, float, float, float", { 0, 0 } },
		{ "voice_set_filter", "RID, FilterType, float, float, float", { 0 } },
		{ "voice_set_chorus", "RID, float", {} },
		{ "voice_set_reverb", "RID, ReverbRoomType, float", {} },
		{ "voice_set_mix_rate", "RID, int", {} },
		{ "voice_set_positional", "RID, bool", {} },
		{ "voice_get_volume", "RID", {} },
		{ "voice_get_pan", "RID", {} },
		{ "voice_get_pan_height", "RID", {} },
		{ "voice_get_pan_depth", "RID", {} },
		{ "voice_get_filter_type", "RID", {} },
		{ "voice_get_filter_cutoff", "RID", {} },
		{ "voice_get_filter_resonance", "RID", {} },
		{ "voice_get_chorus", "RID", {} },
		{ "voice_get_reverb_type", "RID", {} },
		{ "voice_get_reverb", "RID", {} },
		{ "voice_get_mix_rate", "RID", {} },
		{ "voice_is_positional", "RID", {} },
		{ "voice_stop", "RID", {} },
		{ "free_rid", "RID", {} },
		{ "set_stream_global_volume_scale", "float", {} },
		{ "get_stream_global_volume_scale", "", {} },
		{ "set_fx_global_volume_scale", "float", {} },
		{ "get_fx_global_volume_scale", "", {} },
		{ "set_event_voice_global_volume_scale", "float", {} },
		{ "get_event_voice_global_volume_scale", "", {} },
	};
}

// Builds the engine's float array from a braced list, so that a table row or a script call can
// write its samples inline; an empty list gives an empty array.
DVector<float> floats(std::initializer_list<float> p_values) {
	DVector<float> out;
	for (float v : p_values)
		out.push_back(v);
	return out;
}

// The recording double keeps its arguments as Variants. This turns one back into a byte array and
// copies it into a std::vector, which gtest can compare with the expected bytes and print when
// they differ.
std::vector<uint8_t> bytes_of(const Variant &p_raw) {
	DVector<uint8_t> data = p_raw;
	std::vector<uint8_t> out;
	for (int i = 0; i < data.size(); i++)
		out.push_back(data[i]);
	return out;
}

} // namespace

TEST(AudioServer, BindsTheScriptMethodsAndConstants) {
	// The class registers with its first server, so the double has to exist before the type
	// database is asked about AudioServer.
	AudioServerDouble *server = memnew(AudioServerDouble);
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("AudioServer"), StringName("Object"));
	expect_bound_methods("AudioServer", audio_server_methods());
	// These are names a script must not find. The plain free is among them because scripts reach
	// it as free_rid, as the call table further down shows.
	expect_not_bound("AudioServer", "free sample_get_data_ptr audio_stream_create event_stream_create stream_set_active get_mixer init update lock read_output_peak");
	// The groups hold 3 + 3 + 9 + 4 = 19 names. The last string takes out the three filter
	// constants that scripts cannot see by name, which leaves the 16 given as the count.
	expect_enumerations("AudioServer",
	        {
	                { "SAMPLE_FORMAT_PCM8 SAMPLE_FORMAT_PCM16 SAMPLE_FORMAT_IMA_ADPCM", true },
	                { "SAMPLE_LOOP_NONE SAMPLE_LOOP_FORWARD SAMPLE_LOOP_PING_PONG", true },
	                { "FILTER_NONE FILTER_LOWPASS FILTER_BANDPASS FILTER_HIPASS FILTER_NOTCH FILTER_PEAK FILTER_BANDLIMIT FILTER_LOW_SHELF FILTER_HIGH_SHELF", true },
	                { "REVERB_SMALL REVERB_MEDIUM REVERB_LARGE REVERB_HALL", true },
	        },
	        "FILTER_PEAK FILTER_LOW_SHELF FILTER_HIGH_SHELF", 16);
	memdelete(server);
}

TEST(AudioServer, EnumerationValues) {
	// Mostly the later members of each enumeration are pinned: a value inserted or removed before
	// them shifts them, so FILTER_HIGH_SHELF at 8 also fixes how many filters precede it.
	// FILTER_PEAK and FILTER_HIGH_SHELF appear here although scripts have no constant for them.
	const struct {
		const char *name;
		int declared, value;
	} rows[] = {
		{ "SAMPLE_FORMAT_IMA_ADPCM", AudioServer::SAMPLE_FORMAT_IMA_ADPCM, 2 },
		{ "SAMPLE_LOOP_PING_PONG", AudioServer::SAMPLE_LOOP_PING_PONG, 2 },
		{ "FILTER_PEAK", AudioServer::FILTER_PEAK, 5 },
		{ "FILTER_HIGH_SHELF", AudioServer::FILTER_HIGH_SHELF, 8 },
		{ "REVERB_HALL", AudioServer::REVERB_HALL, 3 },
		// The mixer's own copies carry the same values.
		{ "AudioMixer::FILTER_NONE", AudioMixer::FILTER_NONE, 0 },
		{ "AudioMixer::FILTER_BANDLIMIT", AudioMixer::FILTER_BANDLIMIT, 6 },
		{ "AudioMixer::FILTER_HIGH_SHELF", AudioMixer::FILTER_HIGH_SHELF, 8 },
		{ "AudioMixer::REVERB_LARGE", AudioMixer::REVERB_LARGE, 2 },
	};
	for (const auto &row : rows)
		EXPECT_EQ(row.declared, row.value) << row.name;
	// The cast brings the constant into the type channels are passed in. There it must be
	// 4294967295, the largest 32-bit unsigned number, which a channel number counted up from zero
	// would reach last.
	EXPECT_EQ((AudioMixer::ChannelID)AudioMixer::INVALID_CHANNEL, 4294967295u);
}

// gtest runs suites whose names end in DeathTest before the others, which keeps the forking away
// from whatever state the ordinary tests build up.
TEST(AudioServerDeathTest, RegistrationDefinesTheTwoSettings) {
	// The class registers once per process, with its first server: a fresh
	// process shows it.
	std::string style = GTEST_FLAG_GET(death_test_style);
	// The threadsafe style starts the test binary anew for the child instead of only forking, so
	// nothing registered earlier in this process is carried over. The flag is global to the run,
	// which is why the old value is kept and put back at the end.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The child reports through its exit code: 0 only if both settings were missing before the
	// server was made and read 500 and 300 afterwards. It leaves with _exit, so neither exit
	// handlers nor the destructor of the local Globals run. Expectations made inside the child
	// would not reach the parent, hence the two flags.
	EXPECT_EXIT(
	        {
		        Globals globals;
		        bool fresh = !globals.has("audio/stream_buffering_ms") && !globals.has("audio/video_delay_compensation_ms");
		        AudioServerDouble *server = memnew(AudioServerDouble);
		        bool defined = globals.get("audio/stream_buffering_ms") == Variant(500) && globals.get("audio/video_delay_compensation_ms") == Variant(300);
		        memdelete(server);
		        _exit(fresh && defined ? 0 : 1);
	        },
	        testing::ExitedWithCode(0), "");
	GTEST_FLAG_SET(death_test_style, style);
}

// Each row calls a bound method by its script name and then compares what the server's own virtual
// method received. The filter type goes in as an enumerator and arrives as the integer 1, and
// free_rid arrives under the name free.
TEST(AudioServer, ScriptCallsTakeTheirDefaults) {
	AudioServerDouble *server = memnew(AudioServerDouble);
	TestRIDs rids;
	RID voice = rids.make();
	const struct {
		const char *script;
		std::vector<Variant> args;
		const char *operation;
		std::vector<Variant> received;
	} rows[] = {
		{ "voice_set_pan", { voice, 0.5 }, "voice_set_pan", { voice, 0.5, 0.0, 0.0 } },
		{ "voice_set_pan", { voice, 0.5, 0.25 }, "voice_set_pan", { voice, 0.5, 0.25, 0.0 } },
		{ "voice_set_filter", { voice, AudioServer::FILTER_LOWPASS, 1000.0, 2.0 }, "voice_set_filter", { voice, 1, 1000.0, 2.0, 0.0 } },
		{ "free_rid", { voice }, "free", { voice } },
		{ "voice_get_pan_height", { voice }, "voice_get_pan_height", { voice } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.script);
		// The record is emptied for each row, so the count of one below also shows that a binding
		// does not call the server a second time.
		server->rec.clear();
		script_call(server, row.script, row.args);
		ASSERT_EQ(server->rec.calls.size(), 1u);
		EXPECT_EQ(server->rec.last().name, row.operation);
		EXPECT_TRUE(same_values(server->rec.last().args, row.received));
	}
	memdelete(server);
}

TEST(AudioServer, SignedDataConversion) {
	// Full scale maps to full scale: 1.0 times 128 (or 32768), floored and
	// clamped at the top, so that no half of the range is lost.
	const struct {
		// The format is what the double will answer to sample_get_format; the conversion takes it
		// from there and not from an argument.
		AudioServer::SampleFormat format;
		// Inputs cover exact steps, rounding and clipping. In 8 bits 0.999 gives 127.87 and floors
		// to 127, -0.004 gives -0.51 and floors to -1, and 2.0 and -3.0 clip to 127 and -128. In
		// 16 bits 0.0001 gives 3.28 and floors to 3.
		std::vector<float> in;
		// Negative samples are stored as two's complement bytes, so -1 is 0xFF and -128 is 0x80. A
		// 16-bit sample takes two bytes, the low one first: -0.25 becomes -8192, which is 0xE000,
		// written as 0x00, 0xE0.
		std::vector<uint8_t> out;
	} rows[] = {
		{ AudioServer::SAMPLE_FORMAT_PCM8, { 0.25, 0.5, -0.5, -1.0 }, { 32, 64, (uint8_t)-64, (uint8_t)-128 } },
		{ AudioServer::SAMPLE_FORMAT_PCM8, { 1.0, 0.999, 0.0, -0.004, 2.0, -3.0 }, { 127, 127, 0, 0xFF, 127, 0x80 } },
		{ AudioServer::SAMPLE_FORMAT_PCM16, { 0.000015, 0.0001 }, { 0, 0, 3, 0 } },
		{ AudioServer::SAMPLE_FORMAT_PCM16, { 0.5, -0.25, 1.0, -1.0, 5.0 }, { 0x00, 0x40, 0x00, 0xE0, 0xFF, 0x7F, 0x00, 0x80, 0xFF, 0x7F } },
		{ AudioServer::SAMPLE_FORMAT_PCM16, { -0.00001 }, { 0xFF, 0xFF } }, // floor of -0.33
	};
	AudioServerDouble *server = memnew(AudioServerDouble);
	TestRIDs rids;
	RID sample = rids.make();
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << "format " << row.format << ", first " << row.in[0]);
		server->rec.clear();
		// The answer has to be set after the clear and before the call, since the conversion asks
		// for the format first and chooses the sample width by it.
		server->rec.answers["sample_get_format"] = row.format;
		DVector<float> in;
		for (float v : row.in)
			in.push_back(v);
		ReportCapture reports;
		server->sample_set_signed_data(sample, in);
		// Values beyond full scale, such as 5.0, are clipped without an error report.
		EXPECT_TRUE(reports.empty());
		// The conversion lives in the base class and needs just two virtual calls: it asks for the
		// format and then hands the finished bytes to sample_set_data. A server therefore gets
		// float input without code of its own for it.
		ASSERT_EQ(server->rec.names(), std::vector<std::string>({ "sample_get_format", "sample_set_data" }));
		EXPECT_EQ(server->rec.calls[0].args[0], Variant(sample));
		EXPECT_EQ(server->rec.calls[1].args[0], Variant(sample));
		EXPECT_EQ(bytes_of(server->rec.calls[1].args[1]), row.out);
	}

	// The script binding takes a float array.
	server->rec.clear();
	server->rec.answers["sample_get_format"] = AudioServer::SAMPLE_FORMAT_PCM8;
	script_call(server, "sample_set_signed_data", { sample, floats({ 0.5 }) });
	ASSERT_EQ(server->rec.names(), std::vector<std::string>({ "sample_get_format", "sample_set_data" }));
	EXPECT_EQ(bytes_of(server->rec.last().args[1]), std::vector<uint8_t>({ 64 }));

	// ADPCM samples and empty data are refused; the data stays as it was.
	const struct {
		// The second row is wrong in both ways, ADPCM and empty, and expects the format's message.
		// That fixes the order of the checks: format first, length second.
		AudioServer::SampleFormat format;
		DVector<float> in;
		const char *report;
	} refused[] = {
		{ AudioServer::SAMPLE_FORMAT_IMA_ADPCM, floats({ 0.5 }), "Condition ' format==SAMPLE_FORMAT_IMA_ADPCM ' is true." },
		{ AudioServer::SAMPLE_FORMAT_IMA_ADPCM, DVector<float>(), "Condition ' format==SAMPLE_FORMAT_IMA_ADPCM ' is true." },
		{ AudioServer::SAMPLE_FORMAT_PCM8, DVector<float>(), "Condition ' len == 0 ' is true." },
		{ AudioServer::SAMPLE_FORMAT_PCM16, DVector<float>(), "Condition ' len == 0 ' is true." },
	};
	for (const auto &row : refused) {
		SCOPED_TRACE(row.report);
		server->rec.clear();
		server->rec.answers["sample_get_format"] = row.format;
		ReportCapture reports;
		server->sample_set_signed_data(sample, row.in);
		// Only the format was asked for. As sample_set_data was not reached, the sample keeps its
		// former contents.
		EXPECT_EQ(server->rec.names(), std::vector<std::string>({ "sample_get_format" }));
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, row.report);
		EXPECT_EQ(reports.last().file, "servers/audio_server.cpp");
	}
	memdelete(server);
}

namespace {

// The smallest event stream that can be instanced. It leaves get_mixer alone, so the test runs the
// base class's own lookup of the server.
class EventStreamProbe : public AudioServer::EventStream {
public:
	void update(uint64_t) override {}
};

// An audio stream with just enough to be instanced: its mix yields nothing, and it does not
// override can_update_mt, so the base class's answer is what the test reads.
class AudioStreamProbe : public AudioServer::AudioStream {
public:
	int get_channel_count() const override { return 2; }
	void set_mix_rate(int) override {}
	bool mix(int32_t *, int) override { return false; }
	void update() override {}
};

} // namespace

TEST(AudioServer, MixerAndStreamsReachTheServer) {
	AudioMixerDouble mixer;
	// The mixer and the streams are made before any server exists, and the same objects are used
	// again after one does. That only works if they look the server up at each call instead of
	// keeping a pointer from their construction.
	EventStreamProbe event_stream;
	AudioStreamProbe audio_stream;
	EXPECT_TRUE(audio_stream.can_update_mt()); // unless a stream says otherwise

	// With no server there is nothing to reach: reported, nothing called.
	{
		ReportCapture reports;
		mixer.audio_mixer_chunk_call(512);
		EXPECT_EQ(event_stream.get_mixer(), nullptr);
		// One report comes from the chunk call and one from get_mixer, which also has to return
		// null.
		EXPECT_EQ(reports.count(), 2u);
	}

	AudioServerDouble *server = memnew(AudioServerDouble);
	// This is the mixer the double hands out from get_mixer, so the stream below must come back
	// with exactly this address.
	server->mixer = &mixer;
	mixer.audio_mixer_chunk_call(512);
	EXPECT_EQ(event_stream.get_mixer(), &mixer);
	EXPECT_EQ(server->rec.names(), std::vector<std::string>({ "audio_mixer_chunk_callback", "get_mixer" }));
	EXPECT_TRUE(same_values(server->rec.calls[0].args, { 512 }));
	// The chunk call goes from the mixer to the server; nothing was recorded on the mixer, so the
	// server did not call back into it.
	EXPECT_TRUE(mixer.rec.calls.empty());
	memdelete(server);
}
