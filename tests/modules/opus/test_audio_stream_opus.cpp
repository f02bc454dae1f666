// The Opus stream against Debian's opusenc/opusdec/opusinfo and a direct
// op_read harness: whole decodes bit-exact with op_read and within 24 LSB of
// opusdec (opusfile's noise-shaped rounding), lengths and pre-skips as opusinfo says, the fixed rate, the mix
// thresholds, ends, loops from a restart time sample for sample, seeks with
// and without the pre-skip, probe failures, header-only and chained files of
// other layouts, the loader and the registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "modules/opus/audio_stream_opus.h"
#include "modules/opus/register_types.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/report_capture.h"

namespace {

const MediaFixtures &media() {
	static MediaFixtures fixtures("opus");
	return fixtures;
}

Ref<AudioStreamPlaybackOpus> probed(const std::string &p_name, Error *r_error = nullptr) {
	Ref<AudioStreamPlaybackOpus> pb = memnew(AudioStreamPlaybackOpus);
	const Error err = pb->set_file(media().path(p_name));
	if (r_error)
		*r_error = err;
	return pb;
}

/* The library's own loop over a file opened by name: the peer mix must equal. */
std::vector<int16_t> op_read_all(const std::string &p_name, int *r_channels) {
	std::vector<int16_t> out;
	OggOpusFile *of = op_open_file(media().folder.at(p_name).c_str(), nullptr);
	if (!of)
		return out;
	*r_channels = op_channel_count(of, -1);
	std::vector<int16_t> buffer(4096 * 8);
	int n;
	while ((n = op_read(of, buffer.data(), (int)buffer.size(), nullptr)) > 0)
		out.insert(out.end(), buffer.begin(), buffer.begin() + n * *r_channels);
	op_free(of);
	return out;
}

} // namespace

TEST(OpusStream, WholeDecodesEqualOpReadAndOpusdecAndOpusinfo) {
	ASSERT_TRUE(media().made);
	ASSERT_EQ(media().files.size(), 8u);
	for (const std::string &name : media().files) {
		SCOPED_TRACE(name);
		Ref<AudioStreamPlaybackOpus> pb = probed(name);
		const std::string stem = name.substr(0, name.size() - 5);
		EXPECT_EQ(pb->get_mix_rate(), 48000);
		EXPECT_EQ(pb->get_minimum_buffer_size(), 1024);
		EXPECT_EQ(pb->get_channels(), name[name.size() - 6] - '0');
		EXPECT_NEAR(pb->get_length(), std::stod(media().values.at("length_" + stem)), 0.0011);
		pb->play(0);
		const int pre_skip = std::stoi(media().values.at("pre_skip_" + stem));
		EXPECT_FLOAT_EQ(pb->get_pos(), (float)(pre_skip * (1.0 / 48000)));
		const std::vector<int16_t> out = decode_all(pb.ptr());
		int channels = 0;
		EXPECT_TRUE(out == op_read_all(name, &channels));
		EXPECT_EQ(channels, pb->get_channels());
		// op_read shapes its rounding noise (opusfile's dither); opusdec
		// --no-dither rounds plainly, so the two differ by up to 16 LSB.
		EXPECT_EQ(media().compare(out, name + ".raw", 24), "");
		EXPECT_EQ(pb->get_loop_count(), 1);
	}
}

// The thresholds; a non-looping end keeps the reopened decoder until stop;
// stop leaves get_channels at 1 until the next decoding mix.
TEST(OpusStream, MixThresholdsEndsAndTheChannelCountAfterStop) {
	Ref<AudioStreamPlaybackOpus> pb = probed("sine_44100_2.opus");
	std::vector<int16_t> buffer(60000 * 2);
	EXPECT_EQ(pb->mix(buffer.data(), 4096), 0);
	pb->stop(); // never opened: nothing changes
	EXPECT_EQ(pb->get_channels(), 2);
	pb->play(0);
	EXPECT_EQ(pb->mix(buffer.data(), 1023), 0);
	const int n = pb->mix(buffer.data(), 1024);
	EXPECT_GT(n, 0);
	EXPECT_LE(n, 1024);
	pb->mix(buffer.data(), 60000);
	EXPECT_FALSE(pb->is_playing());
	EXPECT_EQ(pb->get_loop_count(), 1);
	EXPECT_EQ(pb->mix(buffer.data(), 60000), 0);
	pb->stop();
	EXPECT_EQ(pb->get_channels(), 1);
	pb->play(0);
	EXPECT_EQ(pb->get_channels(), 1);
	EXPECT_GT(pb->mix(buffer.data(), 2048), 0);
	EXPECT_EQ(pb->get_channels(), 2);
}

TEST(OpusStream, LoopsAreSeamlessFromTheRestartTimeWithThePreSkip) {
	int channels = 0;
	const std::vector<int16_t> whole = op_read_all("noise.opus", &channels);
	const size_t pass = whole.size();
	const int pre_skip = 312;
	for (float restart : { 0.0f, 1.0f }) {
		SCOPED_TRACE(restart);
		std::vector<int16_t> tail(whole.begin(), whole.begin() + 30000);
		if (restart != 0) {
			OggOpusFile *of = op_open_file(media().folder.at("noise.opus").c_str(), nullptr);
			ASSERT_TRUE(of);
			ASSERT_EQ(op_pcm_seek(of, (int64_t)(restart * 48000.0f + (float)pre_skip)), 0);
			int got = 0;
			while (got < 30000) {
				const int n = op_read(of, tail.data() + got, 30000 - got, nullptr);
				ASSERT_GT(n, 0);
				got += n * 2;
			}
			op_free(of);
		}
		Ref<AudioStreamPlaybackOpus> pb = probed("noise.opus");
		pb->set_loop(true);
		pb->set_loop_restart_time(restart);
		pb->play(0);
		const std::vector<int16_t> out = decode_all(pb.ptr(), 4096, (int)(pass / 2) + 20000);
		ASSERT_TRUE(pb->is_playing());
		EXPECT_EQ(pb->get_loop_count(), 1);
		ASSERT_GE(out.size(), pass + 30000);
		EXPECT_TRUE(std::equal(whole.begin(), whole.end(), out.begin()));
		EXPECT_TRUE(std::equal(out.begin() + pass, out.begin() + pass + 30000, tail.begin()));
		EXPECT_NEAR(pb->get_pos(), (pre_skip + restart * 48000 + (out.size() - pass) / 2) / 48000.0, 1e-3);
	}
}

TEST(OpusStream, SeeksRestartsAndUnconfiguredPlaybacks) {
	Ref<AudioStreamPlaybackOpus> pb = probed("noise.opus");
	std::vector<int16_t> buffer(200000 * 2);
	pb->play(0);
	pb->seek_pos(1.0f);
	EXPECT_EQ(pb->get_pos(), 1.0f);
	{
		ReportCapture reports;
		pb->seek_pos(100.0f);
		EXPECT_EQ(pb->get_pos(), 1.0f);
		EXPECT_TRUE(pb->is_playing());
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Seek time over stream size." });
	}
	{
		ReportCapture reports;
		pb->set_loop(true);
		pb->set_loop_restart_time(100.0f);
		pb->play(0);
		EXPECT_GT(pb->mix(buffer.data(), 200000), 144000);
		EXPECT_FALSE(pb->is_playing());
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "loop restart time rejected" });
	}
	expect_unconfigured_playback_refuses<AudioStreamPlaybackOpus>();
}

TEST(OpusStream, ProbeFailuresAndHostileFiles) {
	expect_probe_failures_and_hostile_files<AudioStreamPlaybackOpus>(media(),
	        {
	                { "missing.opus", ERR_FILE_CANT_OPEN, "Condition ' err ' is true. returned: err" },
	                { "foreign.opus", ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
	                { "empty.opus", ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
	        },
	        "flipped.opus");
}

// No audio after the headers: a looping playback stops with one report
// instead of reopening the file for ever inside one call. (A restart time at
// the very end is refused by the decoder's seek, so it cannot loop empty.)
TEST(OpusStream, AStreamWithoutAudioStopsInsteadOfLoopingForEver) {
	const struct {
		const char *name;
		float restart;
	} rows[] = { { "nothing.opus", 0.0f } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		ReportCapture reports;
		Ref<AudioStreamPlaybackOpus> pb = probed(row.name);
		pb->set_loop(true);
		pb->set_loop_restart_time(row.restart);
		pb->play(0);
		std::vector<int16_t> buffer(100000);
		for (int i = 0; i < 5 && pb->is_playing(); i++)
			pb->mix(buffer.data(), 100000);
		EXPECT_FALSE(pb->is_playing());
		ASSERT_FALSE(reports.empty());
		EXPECT_EQ(reports.last().error, "Stream yields no audio, stopping.");
	}
}

// A link of another channel count ends the stream there with one warning:
// the output is the first link alone, in the probe's layout, and op_read never
// gets more room than the caller's buffer has (ASan watches).
TEST(OpusStream, AChainedLinkOfAnotherChannelCountEndsTheStream) {
	for (const char *name : { "stereo_then_mono.opus", "mono_then_stereo.opus" }) {
		SCOPED_TRACE(name);
		ReportCapture reports;
		Ref<AudioStreamPlaybackOpus> pb = probed(name);
		const int channels = pb->get_channels();
		pb->play(0);
		const std::vector<int16_t> out = decode_all(pb.ptr());
		const std::string first = std::string(name) == "stereo_then_mono.opus" ? "sine_44100_2.opus" : "sine_44100_1.opus";
		int first_channels = 0;
		EXPECT_TRUE(out == op_read_all(first, &first_channels));
		EXPECT_EQ(first_channels, channels);
		EXPECT_EQ(pb->get_channels(), channels);
		EXPECT_EQ(pb->get_loop_count(), 1);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
	}
}

TEST(OpusStream, LoaderAndRegistration) {
	ResourceFormatLoaderAudioStreamOpus loader;
	Error err = FAILED;
	Ref<AudioStreamOpus> stream = loader.load(media().path("missing.opus"), "", &err);
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(stream.is_valid());
	EXPECT_EQ(stream->get_file(), media().path("missing.opus"));
	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "opus");
	EXPECT_TRUE(loader.handles_type("AudioStream"));
	EXPECT_TRUE(loader.handles_type("AudioStreamOpus"));
	EXPECT_FALSE(loader.handles_type("AudioStreamOGG"));
	EXPECT_EQ(loader.get_resource_type("res://a/B.OPUS"), "AudioStreamOpus");
	EXPECT_EQ(loader.get_resource_type("res://a/b.ogg"), "");

	register_opus_types();
	EXPECT_TRUE(ObjectTypeDB::can_instance("AudioStreamOpus"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("AudioStreamOpus"), "AudioStream");
	RES loaded = ResourceLoader::load(media().path("sine_8000_2.opus"), "", true);
	unregister_opus_types();
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(loaded->get_type(), "AudioStreamOpus");
	Ref<AudioStreamPlayback> pb = Ref<AudioStreamOpus>(loaded)->instance_playback();
	EXPECT_EQ(pb->get_channels(), 2);
}

// The file is gone when the end comes: the reopen fails, the playback stops
// without a report and the loop count keeps its value, looping or not.
TEST(OpusStream, AFileThatCannotBeReopenedAtTheEndStops) {
	for (bool loop : { false, true }) {
		SCOPED_TRACE(loop);
		TempFolder own("tarvo-opus-gone");
		own.write("gone.opus", media().folder.read("sine_8000_1.opus"));
		Ref<AudioStreamPlaybackOpus> pb = memnew(AudioStreamPlaybackOpus);
		ASSERT_EQ(pb->set_file(own.str("gone.opus")), OK);
		pb->set_loop(loop);
		pb->play(0);
		::remove(own.at("gone.opus").c_str());
		ReportCapture reports;
		EXPECT_EQ(decode_all(pb.ptr()).size(), 48000u);
		EXPECT_FALSE(pb->is_playing());
		EXPECT_EQ(pb->get_loop_count(), 0);
		EXPECT_TRUE(reports.empty());
	}
}
