// The WebM playback against the same fixtures as the layer's tests: each
// picture is the reference conversion of ffmpeg's libvpx decode at the update
// the timing rule says, pictures of another size or layout change nothing;
// the sound reaches a recording callback whole and in order under every
// back-pressure, and the read-ahead stops at its cap; the edge cases; hostile
// files, a file removed between plays (the freed decoders are forgotten); the
// loader and the registration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "modules/webm/opus_vorbis_decoder.h"
#include "modules/webm/register_types.h"
#include "modules/webm/video_stream_webm.h"
#include "modules/webm/webm_demuxer.h"
#include "tests/core/io/pixel_budget_fixture.h"
#include "tests/modules/video_stream_helpers.h"
#include "tests/support/report_capture.h"

namespace {

const MediaFixtures &media() {
	return video_media("webm");
}

Ref<VideoStreamPlaybackWebm> opened(const std::string &p_name, int p_track = 0) {
	Ref<VideoStreamPlaybackWebm> pb = memnew(VideoStreamPlaybackWebm);
	pb->set_audio_track(p_track);
	if (!pb->open_file(media().path(p_name)))
		return Ref<VideoStreamPlaybackWebm>();
	return pb;
}

const float STEP = 0.01f;

/* Plays p_pb until it stops, for 1,000 updates at most, and returns the
 * updates taken; with p_blank, no update may leave a picture in the texture. */
int play_until_stopped(VideoStreamPlaybackWebm *p_pb, bool p_blank = false) {
	p_pb->play();
	int updates = 0;
	for (; updates < 1000 && p_pb->is_playing(); updates++) {
		p_pb->update(STEP);
		if (p_blank) {
			EXPECT_TRUE(texture_bytes(p_pb->get_texture()).empty());
		}
	}
	return updates;
}

struct Played {
	std::vector<int> wrong; // updates whose texture was not the picture taken last
	int pictures = 0; // distinct pictures taken
	bool stopped = false;
};

/* Plays p_pb until it stops: after each update the texture holds the
 * picture of the frame taken last (get_pos), or, with p_blank, nothing. */
Played play_through(VideoStreamPlaybackWebm *p_pb, const References &p_refs, bool p_blank = false) {
	Played run;
	p_pb->play();
	double last = -1;
	for (int updates = 0; updates < 1000 && p_pb->is_playing(); updates++) {
		p_pb->update(STEP);
		if (!p_pb->is_playing()) {
			run.stopped = true;
			break;
		}
		const double pos = p_pb->get_pos();
		int index = -1;
		for (size_t i = 0; i < p_refs.times.size(); i++)
			if (std::fabs(p_refs.times[i] - pos) < 1e-6)
				index = (int)i;
		const std::string bytes = texture_bytes(p_pb->get_texture());
		// Before the first frame is due nothing has been taken.
		const bool none_yet = last < 0 && pos == 0 && p_refs.times[0] > 0;
		if (none_yet ? !bytes.empty() : (p_blank ? !bytes.empty() : index < 0 || bytes != p_refs.pictures[index]))
			run.wrong.push_back(updates);
		if (pos != last && !none_yet)
			run.pictures++;
		if (none_yet)
			continue;
		last = pos;
	}
	return run;
}

/* The whole audio track as the layer decodes it. */
std::vector<int16_t> layer_decode(const std::string &p_name, int p_track) {
	WebMDemuxer d(memnew(MkvReader(media().path(p_name))), 0, p_track);
	OpusVorbisDecoder audio(d);
	std::vector<int16_t> pcm((size_t)audio.getBufferSamples() * d.getChannels()), all;
	WebMFrame video, packet;
	while (d.readFrame(&video, &packet)) {
		int frames = 0;
		if (packet.isValid() && audio.getPCMS16(packet, pcm.data(), frames))
			all.insert(all.end(), pcm.begin(), pcm.begin() + (size_t)frames * d.getChannels());
	}
	return all;
}

} // namespace

class WebMStream : public VideoStreamTest {
protected:
	DelayCompensation no_delay{ 0 };
};

TEST_F(WebMStream, EveryPictureIsTheReferenceOfTheFrameTakenLast) {
	ASSERT_TRUE(media().made);
	ASSERT_EQ(media().files.size(), 10u);
	for (const std::string &name : media().files) {
		SCOPED_TRACE(name);
		const References refs(media(), name);
		Ref<VideoStreamPlaybackWebm> pb = opened(name);
		ASSERT_TRUE(pb.is_valid());
		Ref<ImageTexture> tex = pb->get_texture();
		EXPECT_EQ(tex->get_width(), refs.width);
		EXPECT_EQ(tex->get_height(), refs.height);
		EXPECT_EQ(tex->get_flags(), 4100u);
		// 4:4:0 counts as shown and changes nothing.
		const Played run = play_through(pb.ptr(), refs, name == "vp9_440.webm");
		EXPECT_TRUE(run.stopped);
		EXPECT_TRUE(run.wrong.empty()) << "first wrong update " << (run.wrong.empty() ? -1 : run.wrong[0]);
		EXPECT_EQ(run.pictures, (int)refs.pictures.size());
		// Rewound: opened again, not playing.
		EXPECT_FALSE(pb->is_playing());
		EXPECT_EQ(pb->get_pos(), 0.0f);
		EXPECT_GT(pb->get_length(), 1.4f);
	}
	for (const char *name : { "vp9_10bit.webm", "other_size.webm" }) {
		SCOPED_TRACE(name);
		Ref<VideoStreamPlaybackWebm> pb = opened(name);
		ASSERT_TRUE(pb.is_valid());
		EXPECT_LT(play_until_stopped(pb.ptr(), true), 1000);
	}
}

// Every sample the layer decodes reaches the callback once and in order,
// whatever the callback takes; what it leaves is offered first at the next
// update, from the first frame it did not take.
TEST_F(WebMStream, TheSoundReachesTheCallbackWholeUnderBackPressure) {
	const struct {
		const char *file;
		int track, channels, rate;
		int limit;
	} rows[] = {
		{ "vp8_vorbis.webm", 0, 2, 44100, -1 },
		{ "vp8_vorbis.webm", 0, 2, 44100, 100 },
		{ "vp9_opus.webm", 0, 2, 48000, 333 },
		{ "vp8_opus_mono.webm", 0, 1, 48000, -1 },
		{ "vp9_opus_6ch.webm", 0, 6, 48000, 1000 },
		{ "vp9_vorbis_mono.webm", 0, 1, 22050, 7 },
		{ "two_tracks.webm", 1, 1, 48000, -1 },
		{ "two_tracks.webm", 0, 2, 44100, 0 },
		{ "laced_xiph.webm", 0, 2, 44100, 500 },
		{ "laced_fixed.webm", 0, 2, 48000, -1 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << row.file << " " << row.track << " limit " << row.limit);
		Ref<VideoStreamPlaybackWebm> pb = opened(row.file, row.track);
		ASSERT_TRUE(pb.is_valid());
		EXPECT_EQ(pb->get_channels(), row.channels);
		EXPECT_EQ(pb->get_mix_rate(), row.rate);
		MixRecorder rec;
		rec.limit = row.limit;
		rec.attach(pb.ptr());
		pb->play();
		for (int i = 0; i < 1000 && pb->is_playing(); i++)
			pb->update(STEP);
		EXPECT_FALSE(pb->is_playing());
		const std::vector<int16_t> whole = layer_decode(row.file, row.track);
		ASSERT_LE(rec.samples.size(), whole.size());
		EXPECT_TRUE(std::equal(rec.samples.begin(), rec.samples.end(), whole.begin()));
		if (row.limit < 0) {
			EXPECT_EQ(rec.samples.size(), whole.size());
			EXPECT_LE(largest_difference(rec.samples, raw_samples(media(), std::string(row.file) + ".a" + std::to_string(row.track) + ".raw")), 1);
		} else if (row.limit > 0) {
			// The rest of a partly taken offer is what is offered next.
			for (size_t i = 0; i + 1 < rec.offered.size(); i++) {
				if (rec.offered[i] > row.limit) {
					EXPECT_EQ(rec.offered[i + 1], rec.offered[i] - row.limit) << i;
				}
			}
		} else {
			EXPECT_TRUE(rec.samples.empty());
		}
	}
}

TEST_F(WebMStream, EdgeCasesOfTheTimingModel) {
	const References refs(media(), "vp8_odd.webm"); // pictures at 0, 0.05, 0.1...
	{
		SCOPED_TRACE("the first update after play shows the frame at time 0");
		Ref<VideoStreamPlaybackWebm> pb = opened("vp8_odd.webm");
		pb->play();
		pb->update(STEP);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[0]);
		EXPECT_EQ(pb->get_pos(), 0.0f);
		SCOPED_TRACE("paused: nothing moves");
		pb->set_paused(true);
		EXPECT_TRUE(pb->is_paused(false));
		for (int i = 0; i < 20; i++)
			pb->update(STEP);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[0]);
		pb->set_paused(false);
		// The clock before each call's step: 0.01 .. 0.05 less a float's
		// rounding, so frame 1 is due at the sixth.
		for (int i = 0; i < 5; i++)
			pb->update(STEP);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[0]);
		pb->update(STEP);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[1]);
		SCOPED_TRACE("pictures more than an interval late are decoded, never shown");
		pb->update(0.2f); // frame 2 not yet due at 0.07
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[1]);
		// At 0.27 frames 2 to 4 are more than an interval late: decoded,
		// taken, not shown; without sound too the queue is read up to the
		// clock, so frame 5, due, is shown in the same update.
		pb->update(STEP);
		EXPECT_FLOAT_EQ(pb->get_pos(), (float)refs.times[5]);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[5]);
		SCOPED_TRACE("play rewinds");
		pb->play();
		EXPECT_EQ(pb->get_pos(), 0.0f);
		pb->update(STEP);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[0]);
	}
	{
		SCOPED_TRACE("no callback: the decoder exists, no sound is decoded");
		Ref<VideoStreamPlaybackWebm> pb = opened("vp9_opus.webm");
		EXPECT_EQ(pb->get_channels(), 2);
		const Played run = play_through(pb.ptr(), References(media(), "vp9_opus.webm"));
		EXPECT_TRUE(run.wrong.empty());
	}
	{
		SCOPED_TRACE("two audio tracks; a third that is not there plays silently");
		for (int track = 0; track < 3; track++) {
			Ref<VideoStreamPlaybackWebm> pb = opened("two_tracks.webm", track);
			ASSERT_TRUE(pb.is_valid());
			EXPECT_EQ(pb->get_channels(), track == 0 ? 2 : (track == 1 ? 1 : 0));
			EXPECT_EQ(pb->get_mix_rate(), track == 0 ? 44100 : (track == 1 ? 48000 : 0));
		}
	}
	{
		SCOPED_TRACE("the length is the container's; no loop, no seek");
		Ref<VideoStreamPlaybackWebm> pb = opened("vp8_odd.webm");
		EXPECT_NEAR(pb->get_length(), std::stod(media().folder.read("vp8_odd.webm.duration")), 1e-6);
		pb->set_loop(true);
		EXPECT_FALSE(pb->has_loop());
		pb->play();
		pb->update(STEP);
		pb->seek_pos(1.0f);
		EXPECT_EQ(pb->get_pos(), 0.0f);
		SCOPED_TRACE("the delay compensation governs only the read-ahead");
		DelayCompensation delay(300);
		pb->play();
		pb->update(STEP);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[0]);
	}
}

// Without sound (or without a callback, when the sound is not read) the
// queue is read up to the clock as with sound: at update rates below the
// frame rate each update shows the last frame the clock has reached (the
// first two frames taken, before the interval is known, are never late).
TEST_F(WebMStream, WithoutSoundThePictureShownFollowsTheClock) {
	const struct {
		const char *file;
		int updates_a_second;
	} rows[] = {
		{ "vp9_25fps.webm", 20 },
		{ "vp9_25fps.webm", 7 },
		{ "vp8_odd.webm", 15 },
		{ "vp9_opus.webm", 20 }, // its sound, without a callback, unread
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << row.file << " at " << row.updates_a_second);
		const References refs(media(), row.file);
		Ref<VideoStreamPlaybackWebm> pb = opened(row.file);
		ASSERT_TRUE(pb.is_valid());
		const float step = 1.0f / row.updates_a_second;
		double clock = 0; // as the playback adds its steps
		int shown = 0, last = -1, updates = 0;
		pb->play();
		for (; updates < 1000; updates++) {
			pb->update(step);
			if (!pb->is_playing())
				break;
			int due = -1;
			while (due + 1 < (int)refs.times.size() && refs.times[due + 1] <= clock)
				due++;
			clock += step;
			if (due > last) {
				last = last + 1 < 2 ? last + 1 : due;
				shown++;
			}
			if (last < 0) {
				EXPECT_TRUE(texture_bytes(pb->get_texture()).empty()) << updates;
				continue;
			}
			EXPECT_NEAR(pb->get_pos(), refs.times[last], 1e-6) << updates;
			EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[last]) << updates;
		}
		EXPECT_LT(updates, 1000);
		// Shown up to the last update before the end (the last frame is late
		// once the clock is an interval past it).
		ASSERT_GE(last, 0);
		EXPECT_GE(refs.times[last] + step, refs.times.back());
		EXPECT_GE(shown, (int)(refs.times.back() * row.updates_a_second) - 1);
	}
}

// A key frame that states another size than the track's is dropped before
// libvpx sizes anything by it, with the frames that depend on it, once
// reported with both sizes; from the next key frame of the track's size the
// pictures are those of the file as it was.
TEST_F(WebMStream, KeyFramesOfAnotherSizeAreDroppedUndecoded) {
	{
		SCOPED_TRACE("VP9: its one key frame");
		ReportCapture reports;
		Ref<VideoStreamPlaybackWebm> pb = opened("vp9_key_16383.webm");
		ASSERT_TRUE(pb.is_valid());
		EXPECT_EQ(pb->get_texture()->get_width(), 64);
		EXPECT_LT(play_until_stopped(pb.ptr(), true), 1000);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "The WebM key frame of 16383 x 16383 in \"" + media().folder.at("vp9_key_16383.webm") + "\" is not the video track's 64 x 48: dropped undecoded, with the frames that depend on it." });
	}
	{
		SCOPED_TRACE("VP8: the first of its key frames, beside the file as it was");
		ReportCapture reports;
		Ref<VideoStreamPlaybackWebm> pb = opened("vp8_key_16383.webm");
		Ref<VideoStreamPlaybackWebm> was = opened("long.webm");
		ASSERT_TRUE(pb.is_valid() && was.is_valid());
		pb->play();
		was->play();
		int pictures = 0;
		for (int updates = 0; updates < 2000 && was->is_playing(); updates++) {
			pb->update(0.02f);
			was->update(0.02f);
			ASSERT_EQ(pb->is_playing(), was->is_playing());
			if (!pb->is_playing())
				break;
			ASSERT_EQ(pb->get_pos(), was->get_pos());
			const std::string bytes = texture_bytes(pb->get_texture());
			if (pb->get_pos() < 0.367f - 1e-4f) {
				EXPECT_TRUE(bytes.empty()) << updates;
			} else {
				EXPECT_TRUE(bytes == texture_bytes(was->get_texture())) << updates;
				pictures += !bytes.empty();
			}
		}
		EXPECT_FALSE(pb->is_playing());
		EXPECT_GT(pictures, 400);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "The WebM key frame of 16383 x 16383 in \"" + media().folder.at("vp8_key_16383.webm") + "\" is not the video track's 32 x 24: dropped undecoded, with the frames that depend on it." });
	}
}

// A sound track at a rate the mixer cannot take is refused with a report
// before its rate is converted to an int; the pictures still play.
TEST_F(WebMStream, SoundRatesTheMixerCannotTakeAreRefused) {
	const struct {
		const char *file;
		int channels, rate;
		const char *report;
	} rows[] = {
		{ "vorbis_3000000000.webm", 0, 0, "The WebM sound track's rate of 3000000000 Hz is outside the 1..524287 Hz the mixer takes; the file plays without its sound." },
		{ "vorbis_524288.webm", 0, 0, "The WebM sound track's rate of 524288 Hz is outside the 1..524287 Hz the mixer takes; the file plays without its sound." },
		{ "vorbis_524287.webm", 2, 524287, "" },
	};
	const References refs(media(), "vp8_vorbis.webm");
	for (const auto &row : rows) {
		SCOPED_TRACE(row.file);
		ReportCapture reports;
		Ref<VideoStreamPlaybackWebm> pb = opened(row.file);
		ASSERT_TRUE(pb.is_valid());
		EXPECT_EQ(reports.texts(), *row.report ? std::vector<std::string>{ row.report } : std::vector<std::string>());
		EXPECT_EQ(pb->get_channels(), row.channels);
		EXPECT_EQ(pb->get_mix_rate(), row.rate);
		MixRecorder rec;
		rec.attach(pb.ptr());
		const Played run = play_through(pb.ptr(), refs);
		EXPECT_TRUE(run.stopped);
		EXPECT_TRUE(run.wrong.empty());
		EXPECT_EQ(run.pictures, (int)refs.pictures.size());
		EXPECT_EQ(rec.frames() > 0, row.channels > 0);
	}
}

/* The fixture files both in a project folder and outside it, under a picture
 * budget the test sets; the delay compensation at 0 in those settings. */
class WebMBudget : public VideoStreamTest {
protected:
	PixelBudgetFiles files;
	DelayCompensation no_delay{ 0 };
};

// The track size a file from outside the project states is held to the
// picture budget before the texture is sized by it: over it the file does
// not play, and the report names the file, the size and the budget; the
// project's own files are not bounded.
TEST_F(WebMBudget, TracksFromOutsideTheProjectAreHeldToThePictureBudget) {
	for (const char *name : { "vp8_vorbis.webm", "track_16384.webm" })
		files.add(name, media().folder.read(name));
	const std::string small = files.user_path("vp8_vorbis.webm");
	const std::string small_absolute = files.absolute_path("vp8_vorbis.webm");
	const std::string big = files.absolute_path("track_16384.webm");
	const struct {
		std::string path;
		int64_t budget; // -1: the setting at its default
		std::string report; // empty: it plays
	} rows[] = {
		{ small, 64 * 48, "" },
		{ small, 64 * 48 - 1, pixel_budget_report(small, 64, 48, 64 * 48 - 1) },
		{ small_absolute, 64 * 48 - 1, pixel_budget_report(small_absolute, 64, 48, 64 * 48 - 1) },
		{ files.project_path("vp8_vorbis.webm"), 64 * 48 - 1, "" },
		{ big, -1, pixel_budget_report(big, 16384, 16384, 16777216) },
	};
	const References refs(media(), "vp8_vorbis.webm");
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << row.path << " budget " << row.budget);
		files.set_budget_or_default(row.budget);
		ReportCapture reports;
		Ref<VideoStreamPlaybackWebm> pb = memnew(VideoStreamPlaybackWebm);
		const bool opens = pb->open_file(String::utf8(row.path.c_str()));
		EXPECT_EQ(opens, row.report.empty());
		EXPECT_EQ(reports.texts(), row.report.empty() ? std::vector<std::string>() : std::vector<std::string>{ row.report });
		if (!opens)
			continue;
		const Played run = play_through(pb.ptr(), refs);
		EXPECT_TRUE(run.stopped);
		EXPECT_TRUE(run.wrong.empty());
		EXPECT_EQ(run.pictures, (int)refs.pictures.size());
	}
}

// Hostile files are refused or end cleanly; with a receiver that takes all
// the sound the read-ahead stops at 64 frames; a file removed between plays
// leaves a playback without demuxer or decoders.
TEST_F(WebMStream, HostileFilesTheReadAheadCapAndARemovedFile) {
	const struct {
		const char *file;
		bool plays;
		int channels;
		const char *report;
	} rows[] = {
		{ "wide.webm", false, 0, "The WebM video track of 100000x8 is larger than an image may be; the file does not play." },
		{ "opus_only.webm", false, 0, "" },
		{ "tracks_overrun.webm", false, 0, "" },
		{ "private_overrun.webm", false, 0, "" },
		{ "empty.webm", false, 0, "" },
		{ "foreign.webm", false, 0, "" },
		{ "not_there.webm", false, 0, "Condition ' !file ' is true." },
		{ "block_overrun.webm", true, 2, "" },
		{ "vorbis_four_packets.webm", true, 0, "" },
		{ "vorbis_long_laces.webm", true, 0, "" },
		{ "opus_other_channels.webm", true, 0, "" },
		{ "opus_short_head.webm", true, 0, "" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.file);
		ReportCapture reports;
		Ref<VideoStreamPlaybackWebm> pb = opened(row.file);
		EXPECT_EQ(pb.is_valid(), row.plays);
		EXPECT_EQ(reports.texts(), *row.report ? std::vector<std::string>{ row.report } : std::vector<std::string>());
		if (!pb.is_valid())
			continue;
		EXPECT_EQ(pb->get_channels(), row.channels);
		MixRecorder rec;
		rec.attach(pb.ptr());
		EXPECT_LT(play_until_stopped(pb.ptr()), 1000);
	}
	for (const std::string &cut : media().cuts) {
		SCOPED_TRACE(cut);
		Ref<VideoStreamPlaybackWebm> pb = opened(cut);
		if (pb.is_null())
			continue;
		play_until_stopped(pb.ptr());
		EXPECT_FALSE(pb->is_playing());
	}
	{
		SCOPED_TRACE("a receiver that takes all: 64 frames ahead at most");
		Ref<VideoStreamPlaybackWebm> pb = opened("long.webm"); // 10 s at 25 frames a second
		MixRecorder rec;
		rec.attach(pb.ptr());
		pb->play();
		pb->update(STEP);
		EXPECT_GT(rec.frames(), (size_t)(2.0 * 48000));
		EXPECT_LT(rec.frames(), (size_t)(3.0 * 48000));
		for (int i = 0; i < 2000 && pb->is_playing(); i++)
			pb->update(STEP);
		EXPECT_TRUE(rec.samples == layer_decode("long.webm", 0));
	}
	{
		SCOPED_TRACE("the file is removed between two plays");
		TempFolder tmp("tarvo-webm");
		tmp.write("clip.webm", media().folder.read("vp8_vorbis.webm"));
		Ref<VideoStreamPlaybackWebm> pb = memnew(VideoStreamPlaybackWebm);
		ASSERT_TRUE(pb->open_file(tmp.str("clip.webm")));
		MixRecorder rec;
		rec.attach(pb.ptr());
		pb->play();
		for (int i = 0; i < 10; i++)
			pb->update(STEP);
		ASSERT_EQ(remove(tmp.at("clip.webm").c_str()), 0);
		ReportCapture reports;
		pb->stop();
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !file ' is true." });
		EXPECT_EQ(pb->get_channels(), 0);
		EXPECT_EQ(pb->get_mix_rate(), 0);
		EXPECT_EQ(pb->get_length(), 0.0f);
		pb->play();
		const size_t heard = rec.samples.size();
		for (int i = 0; i < 10; i++)
			pb->update(STEP);
		EXPECT_EQ(rec.samples.size(), heard);
		EXPECT_EQ(pb->get_pos(), 0.0f);
		pb->stop();
	}
}

TEST_F(WebMStream, TheLoaderNamesTheFileAndTheModuleRegistersIt) {
	ResourceFormatLoaderVideoStreamWebm loader;
	List<String> exts;
	loader.get_recognized_extensions(&exts);
	ASSERT_EQ(exts.size(), 1);
	EXPECT_EQ(exts.front()->get(), "webm");
	for (const char *type : { "VideoStream", "VideoStreamWebm" })
		EXPECT_TRUE(loader.handles_type(type));
	EXPECT_FALSE(loader.handles_type("VideoStreamTheora"));
	EXPECT_EQ(loader.get_resource_type("res://a.WebM"), "VideoStreamWebm");
	EXPECT_EQ(loader.get_resource_type("res://a.ogv"), "");
	Error err = ERR_BUG;
	Ref<VideoStreamWebm> stream = loader.load(media().path("not_there.webm"), "", &err);
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(stream.is_valid());
	{
		ReportCapture reports;
		EXPECT_TRUE(stream->instance_playback().is_null());
	}
	stream->set_file(media().path("two_tracks.webm"));
	stream->set_audio_track(1);
	Ref<VideoStreamPlayback> pb = stream->instance_playback();
	ASSERT_TRUE(pb.is_valid());
	EXPECT_EQ(pb->get_channels(), 1);
	EXPECT_EQ(stream->get_save_type(), "VideoStream");

	register_webm_types();
	EXPECT_TRUE(ObjectTypeDB::can_instance("VideoStreamWebm"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("VideoStreamWebm"), StringName("VideoStream"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("VideoStreamPlaybackWebm"), StringName("VideoStreamPlayback"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("VideoStreamPlaybackWebm"));
	Ref<VideoStreamWebm> loaded = ResourceLoader::load(media().path("vp8_vorbis.webm"), "", true);
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(loaded->get_file(), media().path("vp8_vorbis.webm"));
	unregister_webm_types();
	ReportCapture reports;
	EXPECT_TRUE(ResourceLoader::load(media().path("vp8_vorbis.webm"), "", true).is_null());
}
