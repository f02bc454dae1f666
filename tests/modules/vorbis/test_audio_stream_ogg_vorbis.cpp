// The Ogg Vorbis stream against Debian's oggenc/oggdec/ogginfo: whole decodes
// bit-exact with oggdec -R at every rate and layout, lengths as ogginfo says,
// the mix thresholds, ends, loops (sample for sample at the loop point),
// rejected restarts and seeks, the probe failures with their codes and
// texts, hostile files (header-only, chained links of other layouts, cuts,
// flips), the loader and the registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "modules/vorbis/audio_stream_ogg_vorbis.h"
#include "modules/vorbis/register_types.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/report_capture.h"

namespace {

const MediaFixtures &media() {
	static MediaFixtures fixtures("vorbis");
	return fixtures;
}

Ref<AudioStreamPlaybackOGGVorbis> probed(const std::string &p_name, Error *r_error = nullptr) {
	Ref<AudioStreamPlaybackOGGVorbis> pb = memnew(AudioStreamPlaybackOGGVorbis);
	const Error err = pb->set_file(media().path(p_name));
	if (r_error)
		*r_error = err;
	return pb;
}

std::vector<int16_t> reference_frames(const std::string &p_raw) {
	const std::string bytes = media().folder.read(p_raw);
	std::vector<int16_t> out(bytes.size() / 2);
	memcpy(out.data(), bytes.data(), out.size() * 2);
	return out;
}

} // namespace

TEST(OggVorbisStream, WholeDecodesEqualOggdecAndLengthsEqualOgginfo) {
	ASSERT_TRUE(media().made);
	ASSERT_EQ(media().files.size(), 8u);
	for (const std::string &name : media().files) {
		SCOPED_TRACE(name);
		Ref<AudioStreamPlaybackOGGVorbis> pb = probed(name);
		const int rate = std::stoi(name.substr(5, name.find('_', 5) - 5));
		EXPECT_EQ(pb->get_mix_rate(), rate);
		EXPECT_EQ(pb->get_channels(), name[name.size() - 5] - '0');
		const std::string stem = name.substr(0, name.size() - 4);
		EXPECT_NEAR(pb->get_length(), std::stod(media().values.at("length_" + stem)), 0.0011);
		pb->play(0);
		ASSERT_TRUE(pb->is_playing());
		EXPECT_EQ(media().compare(decode_all(pb.ptr()), name + ".raw", 0), "");
		EXPECT_EQ(pb->get_loop_count(), 1);
	}
}

// 1023 frames decode nothing; 1024 decode and stop short of under 1024 room;
// the end of a non-looping stream returns what was decoded, then 0; the stop
// that follows clears the already cleared decoder once more (ASan watches).
TEST(OggVorbisStream, MixThresholdsAndTheNonLoopingEnd) {
	Ref<AudioStreamPlaybackOGGVorbis> pb = probed("sine_44100_2.ogg");
	std::vector<int16_t> buffer(8192 * 2);
	EXPECT_EQ(pb->mix(buffer.data(), 4096), 0); // not playing
	pb->play(0);
	EXPECT_EQ(pb->mix(buffer.data(), 1023), 0);
	EXPECT_EQ(pb->get_pos(), 0.0f);
	const int n = pb->mix(buffer.data(), 1024);
	EXPECT_GT(n, 0);
	EXPECT_LE(n, 1024);
	int total = n;
	int last = 0;
	while (pb->is_playing()) {
		last = pb->mix(buffer.data(), 8192);
		EXPECT_LE(last, 8192);
		total += last;
	}
	EXPECT_EQ(total, 44100);
	EXPECT_LT(last, 8192);
	EXPECT_EQ(pb->get_loop_count(), 1);
	EXPECT_EQ(pb->mix(buffer.data(), 8192), 0);
	pb->stop();
	pb->stop();
	EXPECT_FALSE(pb->is_playing());
	EXPECT_EQ(pb->get_minimum_buffer_size(), 0);
	EXPECT_EQ(pb->get_stream_name(), String());
}

// A loop crosses the end inside one call; what follows the end is the
// decoder's own output at the restart time, sample for sample.
TEST(OggVorbisStream, LoopsAreSeamlessFromTheRestartTime) {
	const std::vector<int16_t> whole = reference_frames("noise.ogg.raw");
	const size_t pass = whole.size();
	for (float restart : { 0.0f, 1.0f }) {
		SCOPED_TRACE(restart);
		std::vector<int16_t> tail;
		{
			Ref<AudioStreamPlaybackOGGVorbis> from = probed("noise.ogg");
			from->play(restart);
			tail = decode_all(from.ptr(), 4096, 20000);
		}
		Ref<AudioStreamPlaybackOGGVorbis> pb = probed("noise.ogg");
		pb->set_loop(true);
		pb->set_loop_restart_time(restart);
		pb->play(0);
		const std::vector<int16_t> out = decode_all(pb.ptr(), 4096, (int)(pass / 2) + 20000);
		ASSERT_TRUE(pb->is_playing());
		EXPECT_EQ(pb->get_loop_count(), 1);
		ASSERT_GE(out.size(), pass + 30000);
		EXPECT_TRUE(std::equal(whole.begin(), whole.end(), out.begin()));
		EXPECT_TRUE(std::equal(out.begin() + pass, out.begin() + pass + 30000, tail.begin()));
		EXPECT_NEAR(pb->get_pos(), restart + (out.size() - pass) / 2 / 44100.0, 1e-3);
	}
}

TEST(OggVorbisStream, RejectedRestartsAndSeeks) {
	Ref<AudioStreamPlaybackOGGVorbis> pb = probed("sine_44100_2.ogg");
	std::vector<int16_t> buffer(50000 * 2);
	{
		ReportCapture reports;
		pb->set_loop(true);
		pb->set_loop_restart_time(100.0f);
		pb->play(0);
		const int n = pb->mix(buffer.data(), 50000);
		EXPECT_GT(n, 44100); // the call goes on after the rejected restart
		EXPECT_FALSE(pb->is_playing());
		EXPECT_EQ(pb->mix(buffer.data(), 50000), 0);
		ASSERT_EQ(reports.texts(), std::vector<std::string>{ "loop restart time rejected" });
	}
	{
		ReportCapture reports;
		pb->set_loop(false);
		pb->stop();
		pb->seek_pos(0.5f); // stopped: nothing, no report
		EXPECT_TRUE(reports.empty());
		pb->play(100.0f);
		EXPECT_TRUE(pb->is_playing());
		EXPECT_EQ(pb->get_pos(), 0.0f);
		ASSERT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !ok ' is true." });
	}
	for (float from : { 0.0f, -1.0f }) {
		pb->play(from);
		EXPECT_EQ(pb->get_pos(), 0.0f);
	}
	Ref<AudioStreamPlaybackOGGVorbis> noise = probed("noise.ogg");
	noise->play(0);
	noise->seek_pos(2.5f);
	EXPECT_EQ(noise->get_pos(), 2.5f);
	EXPECT_EQ(noise->mix(buffer.data(), 44100), (int)(0.5 * 44100));
}

TEST(OggVorbisStream, LengthOpensTheDecoderAndUnconfiguredPlaybacksRefuse) {
	Ref<AudioStreamPlaybackOGGVorbis> pb = probed("noise.ogg");
	EXPECT_NEAR(pb->get_length(), 3.0, 0.001);
	pb->play(0);
	EXPECT_TRUE(pb->is_playing());

	expect_unconfigured_playback_refuses<AudioStreamPlaybackOGGVorbis>();
}

// Every file that is not a clean Ogg Vorbis stream: the probe's code and
// text, then a stopped playback; cuts and flips may probe but must stop.
TEST(OggVorbisStream, ProbeFailuresAndHostileFiles) {
	expect_probe_failures_and_hostile_files<AudioStreamPlaybackOGGVorbis>(media(),
	        {
	                { "missing.ogg", ERR_FILE_CANT_OPEN, "Condition ' err ' is true. returned: err" },
	                { "foreign.ogg", ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
	                { "empty.ogg", ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
	                { "cut16.ogg", ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
	                { "cut200.ogg", ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
	        },
	        "flipped.ogg");
}

// Headers and no audio: a looping playback stops with one report instead of
// reopening the file for ever inside one call.
TEST(OggVorbisStream, AStreamWithoutAudioStopsInsteadOfLoopingForEver) {
	ReportCapture reports;
	Ref<AudioStreamPlaybackOGGVorbis> pb = probed("nothing.ogg");
	pb->set_loop(true);
	pb->play(0);
	std::vector<int16_t> buffer(100000);
	EXPECT_EQ(pb->mix(buffer.data(), 50000), 0);
	EXPECT_FALSE(pb->is_playing());
	EXPECT_EQ(pb->mix(buffer.data(), 50000), 0);
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Stream yields no audio, stopping." });
}

// A link of another layout ends the stream there, with one warning, and
// nothing is written past the buffer. The library starts a chained file's
// reads at its last link, so what comes out (possibly nothing) is the start
// of the first link's decode and never any frame of the other layout.
TEST(OggVorbisStream, AChainedLinkOfAnotherLayoutEndsTheStream) {
	for (const char *name : { "stereo_then_mono.ogg", "mono_then_stereo.ogg" }) {
		SCOPED_TRACE(name);
		ReportCapture reports;
		Ref<AudioStreamPlaybackOGGVorbis> pb = probed(name);
		pb->play(0);
		const std::vector<int16_t> out = decode_all(pb.ptr());
		const std::vector<int16_t> first = reference_frames(std::string(name).substr(0, strlen(name) - 4) + ".first.raw");
		ASSERT_LE(out.size(), first.size());
		EXPECT_TRUE(std::equal(out.begin(), out.end(), first.begin()));
		EXPECT_FALSE(pb->is_playing());
		EXPECT_EQ(pb->get_loop_count(), 1);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
	}
}

TEST(OggVorbisStream, LoaderAndRegistration) {
	ResourceFormatLoaderAudioStreamOGGVorbis loader;
	Error err = FAILED;
	Ref<AudioStreamOGGVorbis> stream = loader.load(media().path("missing.ogg"), "", &err);
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(stream.is_valid());
	EXPECT_EQ(stream->get_file(), media().path("missing.ogg"));
	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "ogg");
	for (const char *type : { "AudioStream", "AudioStreamOGG", "AudioStreamOGGVorbis" })
		EXPECT_TRUE(loader.handles_type(type)) << type;
	EXPECT_FALSE(loader.handles_type("AudioStreamOpus"));
	EXPECT_EQ(loader.get_resource_type("res://a/B.OGG"), "AudioStreamOGGVorbis");
	EXPECT_EQ(loader.get_resource_type("res://a/b.opus"), "");
	{
		ReportCapture reports;
		Ref<AudioStreamPlayback> pb = stream->instance_playback();
		ASSERT_TRUE(pb.is_valid());
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' err ' is true. returned: err" });
		pb->play(0);
		EXPECT_FALSE(pb->is_playing());
		EXPECT_EQ(pb->get_pos(), 0.0f);
	}

	register_vorbis_types();
	EXPECT_TRUE(ObjectTypeDB::can_instance("AudioStreamOGGVorbis"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("AudioStreamOGGVorbis"), "AudioStream");
	RES loaded = ResourceLoader::load(media().path("sine_8000_1.ogg"), "", true);
	unregister_vorbis_types();
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(loaded->get_type(), "AudioStreamOGGVorbis");
	Ref<AudioStreamPlayback> pb = Ref<AudioStreamOGGVorbis>(loaded)->instance_playback();
	EXPECT_EQ(pb->get_mix_rate(), 8000);
}
