// The Theora playback against files ffmpeg's libtheora and libvorbis encoders
// make at test time (tests/modules/media_fixtures.py): every picture in
// 4:2:0, 4:2:2 and 4:4:4 at 1x1, 64x48 and 65x49 (frame padding shown) equals
// the reference conversion of libtheora's planes (which the script checks
// bit-exact against ffmpeg's rawvideo output wherever ffmpeg decodes the
// size) at the update the timing rule says, at ffprobe's times; the sound
// handed to a recording callback equals ffmpeg's float decode converted by
// the playback's rule, sample for sample, under back-pressure too; the
// information lines; the edge cases; hostile files and the mends; the loader
// and the registration.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "modules/theora/register_types.h"
#include "modules/theora/video_stream_theora.h"
#include "tests/core/io/pixel_budget_fixture.h"
#include "tests/modules/video_stream_helpers.h"
#include "tests/support/report_capture.h"

namespace {

const MediaFixtures &media() {
	return video_media("theora");
}

Ref<VideoStreamPlaybackTheora> opened(const std::string &p_name, int p_track = 0) {
	Ref<VideoStreamPlaybackTheora> pb = memnew(VideoStreamPlaybackTheora);
	pb->set_audio_track(p_track);
	pb->set_file(media().path(p_name));
	return pb;
}

// Clocks fall half a millisecond past a multiple of the step, never on a
// picture's time.
const float FIRST_STEP = 0.0005f;
const float STEP = 0.01f;

struct Played {
	std::vector<int> wrong; // updates whose texture was not the picture due
	int shown = 0; // distinct pictures seen, in order
	bool stopped = false;
	int updates = 0;
};

/* Plays p_pb from the start with the steps above until it stops, checking
 * after each update that the texture holds the last picture whose time the
 * clock has reached. */
Played play_through(VideoStreamPlaybackTheora *p_pb, const References &p_refs, int p_max_updates = 2000) {
	Played run;
	p_pb->play();
	int last = -1;
	for (; run.updates < p_max_updates && p_pb->is_playing(); run.updates++) {
		p_pb->update(run.updates == 0 ? FIRST_STEP : STEP);
		if (!p_pb->is_playing()) {
			run.stopped = true;
			break;
		}
		const float clock = p_pb->get_pos();
		int due = -1;
		while (due + 1 < (int)p_refs.times.size() && p_refs.times[due + 1] <= clock)
			due++;
		const std::string bytes = texture_bytes(p_pb->get_texture());
		if (due < 0 ? !bytes.empty() && last < 0 : bytes != p_refs.pictures[due])
			run.wrong.push_back(run.updates);
		if (due != last)
			run.shown++;
		last = due;
	}
	return run;
}

/* p_text with each stream's serial number (hexadecimal, after "Ogg logical
 * stream ") written as "X". */
std::string masked(const std::string &p_text) {
	const std::string key = "Ogg logical stream ";
	std::string out = p_text;
	for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
		size_t end = at + key.size();
		while (end < out.size() && isxdigit((unsigned char)out[end]))
			end++;
		out.replace(at + key.size(), end - at - key.size(), "X");
	}
	return out;
}

std::vector<std::string> picture_files() {
	std::vector<std::string> names = media().files;
	names.push_back("th_sound.ogv");
	names.push_back("th_two_tracks.ogv");
	names.push_back("th_odd_offset.ogv");
	return names;
}

} // namespace

class TheoraStream : public VideoStreamTest {
protected:
	DelayCompensation no_delay{ 0 };
};

TEST_F(TheoraStream, EveryPictureIsTheReferenceAtItsTime) {
	ASSERT_TRUE(media().made);
	ASSERT_EQ(media().files.size(), 9u);
	for (const std::string &name : picture_files()) {
		SCOPED_TRACE(name);
		const References refs(media(), name);
		ASSERT_FALSE(refs.pictures.empty());
		ASSERT_EQ(refs.times.size(), refs.pictures.size());
		StdStreams streams;
		Ref<VideoStreamPlaybackTheora> pb = opened(name);
		Ref<ImageTexture> tex = pb->get_texture();
		EXPECT_EQ(tex->get_width(), refs.width);
		EXPECT_EQ(tex->get_height(), refs.height);
		EXPECT_EQ(tex->get_flags(), 4100u);
		const Played run = play_through(pb.ptr(), refs);
		EXPECT_TRUE(run.stopped);
		EXPECT_TRUE(run.wrong.empty()) << "first wrong update " << (run.wrong.empty() ? -1 : run.wrong[0]);
		EXPECT_EQ(run.shown, (int)refs.pictures.size());
		EXPECT_NE(streams.out().find("video done, stopping\n"), std::string::npos);
		// Rewound: opened again, not playing, the clock at 0.
		EXPECT_FALSE(pb->is_playing());
		EXPECT_EQ(pb->get_pos(), 0.0f);
	}
}

TEST_F(TheoraStream, TheInformationLinesGoToTheStandardStreamsAtEveryOpen) {
	const struct {
		const char *file;
		const char *out;
		const char *err;
	} rows[] = {
		{ "th_sound.ogv", "Ogg logical stream X is Theora 64x48 10.00 fps 4:2:0 video\n", "Ogg logical stream X is Vorbis 2 channel 44100 Hz audio.\n" },
		{ "th_422_65x49.ogv", "Ogg logical stream X is Theora 65x49 10.00 fps 4:2:2 video\n  Frame content is 80x64 with offset (0,0).\n", "" },
		{ "th_444_1x1.ogv", "Ogg logical stream X is Theora 1x1 10.00 fps 4:4:4 video\n  Frame content is 16x16 with offset (0,0).\n", "" },
		{ "th_odd_offset.ogv", "Ogg logical stream X is Theora 63x47 10.00 fps 4:2:0 video\n  Frame content is 64x48 with offset (1,1).\n", "" },
		{ "th_two_tracks.ogv", "Ogg logical stream X is Theora 64x48 10.00 fps 4:2:0 video\n", "Ogg logical stream X is Vorbis 2 channel 44100 Hz audio.\n" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.file);
		StdStreams streams;
		Ref<VideoStreamPlaybackTheora> pb = opened(row.file);
		EXPECT_EQ(masked(streams.out()), row.out);
		EXPECT_EQ(masked(streams.err()), row.err);
		// A rewind while playing opens the file again and says so again.
		pb->play();
		pb->update(STEP);
		pb->stop();
		EXPECT_EQ(masked(streams.out()), std::string(row.out) + row.out);
		EXPECT_EQ(masked(streams.err()), std::string(row.err) + row.err);
	}
}

TEST_F(TheoraStream, TheSoundIsFfmpegsDecodeUnderEveryBackPressure) {
	const struct {
		const char *file;
		int track;
		const char *reference; // empty: no sound
		int channels, rate;
		int limit; // frames the callback takes a call; -1 all
	} rows[] = {
		{ "th_sound.ogv", 0, "th_sound.ogv.a0", 2, 44100, -1 },
		{ "th_sound.ogv", 0, "th_sound.ogv.a0", 2, 44100, 100 },
		{ "th_sound.ogv", 0, "th_sound.ogv.a0", 2, 44100, 4095 },
		{ "th_two_tracks.ogv", 0, "th_two_tracks.ogv.a0", 2, 44100, -1 },
		{ "th_two_tracks.ogv", 1, "th_two_tracks.ogv.a1", 1, 22050, 333 },
		{ "th_two_tracks.ogv", 2, "", 0, 0, -1 },
		{ "th_420_64x48.ogv", 0, "", 0, 0, -1 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << row.file << " track " << row.track << " limit " << row.limit);
		StdStreams streams;
		const References refs(media(), row.file);
		Ref<VideoStreamPlaybackTheora> pb = opened(row.file, row.track);
		EXPECT_EQ(pb->get_channels(), row.channels);
		EXPECT_EQ(pb->get_mix_rate(), row.rate);
		MixRecorder rec;
		rec.limit = row.limit;
		rec.attach(pb.ptr());
		const Played run = play_through(pb.ptr(), refs);
		EXPECT_TRUE(run.wrong.empty());
		EXPECT_EQ(run.shown, (int)refs.pictures.size());
		if (!*row.reference) {
			EXPECT_EQ(rec.calls, 0);
			continue;
		}
		// libvorbis's floats by the playback's rule, exactly; ffmpeg's own
		// float decoder differs from libvorbis in the last bits.
		const std::vector<int16_t> want = raw_samples(media(), std::string(row.reference) + ".raw");
		ASSERT_FALSE(rec.samples.empty());
		ASSERT_LE(rec.samples.size(), want.size());
		EXPECT_EQ(largest_difference(rec.samples, want), 0);
		EXPECT_LE(largest_difference(rec.samples, raw_samples(media(), std::string(row.reference) + ".ffmpeg.raw")), 1);
		// A receiver that takes all is handed the sound up to the last
		// picture (the stream stops with it); once the end of the sound is
		// read, pictures no longer wait for a slower one.
		if (row.limit < 0) {
			EXPECT_GE(rec.frames(), (size_t)((refs.times.back() + 0.1) * row.rate));
		}
		for (int offered : rec.offered)
			EXPECT_LE(offered * row.channels, 4096);
	}
}

TEST_F(TheoraStream, EdgeCasesOfTheTimingModel) {
	StdStreams streams;
	const References refs(media(), "th_sound.ogv");
	{
		SCOPED_TRACE("the clock runs behind by the delay compensation");
		DelayCompensation delay(300);
		Ref<VideoStreamPlaybackTheora> pb = opened("th_sound.ogv");
		pb->play();
		for (int i = 0; i < 5; i++) {
			pb->update(0.05f); // 0.25 s in all: still before the first picture
			EXPECT_TRUE(texture_bytes(pb->get_texture()).empty());
		}
		EXPECT_NEAR(pb->get_pos(), -0.05f, 1e-6);
		pb->update(0.06f);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[0]);
	}
	{
		SCOPED_TRACE("paused: nothing moves");
		Ref<VideoStreamPlaybackTheora> pb = opened("th_sound.ogv");
		pb->play();
		pb->update(0.15f);
		const float pos = pb->get_pos();
		const std::string picture = texture_bytes(pb->get_texture());
		pb->set_paused(true);
		EXPECT_TRUE(pb->is_paused(false));
		for (int i = 0; i < 10; i++)
			pb->update(0.1f);
		EXPECT_EQ(pb->get_pos(), pos);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == picture);
		pb->set_paused(false);
		EXPECT_FALSE(pb->is_paused(true));
		pb->update(0.1f);
		EXPECT_GT(pb->get_pos(), pos);
	}
	{
		SCOPED_TRACE("no callback: the sound is dropped and the pictures keep to the clock");
		Ref<VideoStreamPlaybackTheora> pb = opened("th_sound.ogv");
		const Played run = play_through(pb.ptr(), refs);
		EXPECT_TRUE(run.wrong.empty());
		EXPECT_TRUE(run.stopped);
		SCOPED_TRACE("a later play starts from the first picture");
		pb->play();
		pb->update(FIRST_STEP);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[0]);
		SCOPED_TRACE("late pictures are decoded, never shown; play while playing rewinds");
		pb->update(0.35f); // pictures 1 and 2 are late: 3 is the first not before the clock
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[3]);
		pb->update(0.01f);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[3]);
		pb->play();
		EXPECT_TRUE(pb->is_playing());
		EXPECT_EQ(pb->get_pos(), 0.0f);
		pb->update(FIRST_STEP);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[0]);
	}
	for (const std::string &name : picture_files()) {
		SCOPED_TRACE(name);
		Ref<VideoStreamPlaybackTheora> pb = opened(name);
		pb->set_loop(true);
		EXPECT_FALSE(pb->has_loop());
		EXPECT_EQ(pb->get_length(), 0.0f);
		EXPECT_EQ(pb->get_loop_count(), 0);
		EXPECT_EQ(pb->get_stream_name(), String());
		pb->play();
		pb->update(0.05f);
		pb->seek_pos(0.5f);
		EXPECT_NEAR(pb->get_pos(), 0.05f, 1e-6);
	}
	{
		ReportCapture reports;
		Ref<VideoStreamPlaybackTheora> pb = opened("th_sound.ogv");
		pb->play();
		pb->set_file(media().path("th_420_1x1.ogv"));
		EXPECT_TRUE(pb->is_playing());
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' playing ' is true." });
	}
}

// Each row's file opens as it says (texture size, channels, what the
// standard error stream and the reports say) and, played, stops by itself
// within the updates given, without fault.
TEST_F(TheoraStream, HostileFilesEndCleanly) {
	struct Row {
		std::string file;
		int width, height, channels;
		std::string err; // the standard error stream's start
		std::vector<std::string> reports;
		bool opens; // a file stays open
	};
	std::vector<Row> rows = {
		{ "th_huge.ogv", 0, 0, 0, "", { "The Theora picture of 1048560x1048560 is larger than an image may be; the file plays without its video." }, true },
		{ "th_odd_offset.ogv", 64, 48, 0, "", {}, true },
		{ "th_no_eos.ogv", 64, 48, 0, "", {}, true },
		{ "vorbis_only.ogv", 0, 0, 2, "Ogg logical stream", {}, true },
		{ "missing.ogv", 0, 0, 0, "", { "Condition ' !file ' is true." }, false },
	};
	for (const std::string &cut : media().cuts)
		rows.push_back({ cut, 0, 0, 0, "End of file while searching for codec headers.\n", {}, false });
	// Cut inside its first page: no stream is found at all.
	rows.push_back({ media().values.at("nothing"), 0, 0, 0, "", {}, true });
	media().folder.write("empty.ogv", "");
	media().folder.write("foreign.ogv", std::string("RIFF") + std::string(5000, '\x11'));
	rows.push_back({ "empty.ogv", 0, 0, 0, "", {}, true });
	rows.push_back({ "foreign.ogv", 0, 0, 0, "", {}, true });
	for (const Row &row : rows) {
		SCOPED_TRACE(row.file);
		StdStreams streams;
		ReportCapture reports;
		Ref<VideoStreamPlaybackTheora> pb = opened(row.file);
		EXPECT_EQ(pb->get_texture()->get_width(), row.width);
		EXPECT_EQ(pb->get_texture()->get_height(), row.height);
		EXPECT_EQ(pb->get_channels(), row.channels);
		const std::string err = streams.err();
		EXPECT_EQ(err.substr(0, row.err.size()), row.err);
		EXPECT_EQ(reports.texts(), row.reports);
		MixRecorder rec;
		rec.attach(pb.ptr());
		pb->play();
		// Without a file nothing plays: a player waiting for the end is not
		// kept waiting, and a stop has nothing to reopen.
		EXPECT_EQ(pb->is_playing(), row.opens);
		int updates = 0;
		for (; updates < 300 && pb->is_playing(); updates++)
			pb->update(STEP);
		if (row.opens) {
			// The file ends without a picture to come: the stream ends.
			EXPECT_LT(updates, 300);
			EXPECT_NE(streams.out().find("video done, stopping\n"), std::string::npos);
		} else {
			EXPECT_EQ(pb->get_pos(), 0.0f); // no file: update does nothing
			ReportCapture stop_reports;
			pb->stop();
			EXPECT_TRUE(stop_reports.empty());
		}
		if (row.channels) {
			EXPECT_GT(rec.frames(), 0u);
		}
	}
}

/* The fixture files both in a project folder and outside it, under a picture
 * budget the test sets; the delay compensation at 0 in those settings. */
class TheoraBudget : public VideoStreamTest {
protected:
	PixelBudgetFiles files;
	DelayCompensation no_delay{ 0 };
};

// The frame a file from outside the project states is held to the picture
// budget before libtheora or the texture is sized by it: over it, the file
// plays without its video (its sound still plays) and the report names the
// file, the frame and the budget; the project's own files are not bounded.
TEST_F(TheoraBudget, FramesFromOutsideTheProjectAreHeldToThePictureBudget) {
	for (const char *name : { "th_420_64x48.ogv", "th_16384.ogv", "th_sound_16384.ogv" })
		files.add(name, media().folder.read(name));
	struct Row {
		std::string path;
		int64_t budget; // -1: the setting at its default
		bool video; // plays its pictures, 64 x 48
		int channels;
		std::vector<std::string> reports;
	};
	const std::string small = files.user_path("th_420_64x48.ogv");
	const std::string small_absolute = files.absolute_path("th_420_64x48.ogv");
	const std::string big = files.absolute_path("th_16384.ogv");
	const std::string big_sound = files.user_path("th_sound_16384.ogv");
	const std::vector<Row> rows = {
		{ small, 64 * 48, true, 0, {} },
		{ small, 64 * 48 - 1, false, 0, { pixel_budget_report(small, 64, 48, 64 * 48 - 1) } },
		{ small_absolute, 64 * 48 - 1, false, 0, { pixel_budget_report(small_absolute, 64, 48, 64 * 48 - 1) } },
		{ files.project_path("th_420_64x48.ogv"), 64 * 48 - 1, true, 0, {} },
		{ big, -1, false, 0, { pixel_budget_report(big, 16384, 16384, 16777216) } },
		{ big_sound, -1, false, 2, { pixel_budget_report(big_sound, 16384, 16384, 16777216) } },
	};
	const References refs(media(), "th_420_64x48.ogv");
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::Message() << row.path << " budget " << row.budget);
		files.set_budget_or_default(row.budget);
		StdStreams streams;
		ReportCapture reports;
		Ref<VideoStreamPlaybackTheora> pb = memnew(VideoStreamPlaybackTheora);
		pb->set_file(String::utf8(row.path.c_str()));
		EXPECT_EQ(reports.texts(), row.reports);
		EXPECT_EQ(pb->get_texture()->get_width(), row.video ? 64 : 0);
		EXPECT_EQ(pb->get_texture()->get_height(), row.video ? 48 : 0);
		EXPECT_EQ(pb->get_channels(), row.channels);
		MixRecorder rec;
		rec.attach(pb.ptr());
		if (row.video) {
			const Played run = play_through(pb.ptr(), refs);
			EXPECT_TRUE(run.stopped);
			EXPECT_TRUE(run.wrong.empty());
			EXPECT_EQ(run.shown, (int)refs.pictures.size());
			continue;
		}
		pb->play();
		int updates = 0;
		for (; updates < 300 && pb->is_playing(); updates++) {
			pb->update(STEP);
			EXPECT_TRUE(texture_bytes(pb->get_texture()).empty());
		}
		EXPECT_LT(updates, 300);
		EXPECT_EQ(rec.frames() > 0, row.channels > 0);
	}
}

TEST_F(TheoraStream, TheLoaderNamesTheFileAndTheModuleRegistersIt) {
	ResourceFormatLoaderVideoStreamTheora loader;
	List<String> exts;
	loader.get_recognized_extensions(&exts);
	ASSERT_EQ(exts.size(), 2);
	EXPECT_EQ(exts.front()->get(), "ogm");
	EXPECT_EQ(exts.back()->get(), "ogv");
	for (const char *type : { "VideoStream", "VideoStreamTheora" })
		EXPECT_TRUE(loader.handles_type(type));
	EXPECT_FALSE(loader.handles_type("AudioStream"));
	EXPECT_EQ(loader.get_resource_type("res://a.OGV"), "VideoStreamTheora");
	EXPECT_EQ(loader.get_resource_type("res://a.ogm"), "VideoStreamTheora");
	EXPECT_EQ(loader.get_resource_type("res://a.webm"), "");
	Error err = ERR_BUG;
	Ref<VideoStreamTheora> stream = loader.load(media().path("not_there.ogv"), "", &err);
	EXPECT_EQ(err, OK); // the loader never opens the file
	ASSERT_TRUE(stream.is_valid());
	EXPECT_EQ(stream->get_file(), media().path("not_there.ogv"));
	{
		ReportCapture reports;
		Ref<VideoStreamPlayback> pb = stream->instance_playback();
		EXPECT_TRUE(pb.is_valid()); // a playback whether or not the file opened
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !file ' is true." });
	}
	StdStreams streams;
	stream->set_file(media().path("th_two_tracks.ogv"));
	stream->set_audio_track(1);
	Ref<VideoStreamPlayback> pb = stream->instance_playback();
	EXPECT_EQ(pb->get_channels(), 1);
	EXPECT_EQ(pb->get_mix_rate(), 22050);
	EXPECT_EQ(stream->get_save_type(), "VideoStream");

	register_theora_types();
	EXPECT_TRUE(ObjectTypeDB::can_instance("VideoStreamTheora"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("VideoStreamTheora"), StringName("VideoStream"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("VideoStreamPlaybackTheora"), StringName("VideoStreamPlayback"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("VideoStreamPlaybackTheora"));
	Ref<VideoStreamTheora> loaded = ResourceLoader::load(media().path("th_sound.ogv"), "", true);
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(loaded->get_file(), media().path("th_sound.ogv"));
	unregister_theora_types();
	ReportCapture reports;
	EXPECT_TRUE(ResourceLoader::load(media().path("th_sound.ogv"), "", true).is_null());
}
