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
		pb->play();
		int updates = 0;
		for (; updates < 1000 && pb->is_playing(); updates++) {
			pb->update(STEP);
			EXPECT_TRUE(texture_bytes(pb->get_texture()).empty());
		}
		EXPECT_LT(updates, 1000);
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
		// At 0.27 frame 2 is more than an interval late: decoded, taken, not
		// shown; without sound the queue is read one frame at a time, so
		// each update takes one late frame until one is on time.
		pb->update(STEP);
		EXPECT_FLOAT_EQ(pb->get_pos(), (float)refs.times[2]);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[1]);
		pb->update(STEP);
		EXPECT_FLOAT_EQ(pb->get_pos(), (float)refs.times[3]);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[1]);
		int frame = 3;
		while (texture_bytes(pb->get_texture()) == refs.pictures[1] && frame < 20) {
			pb->update(STEP);
			frame++;
		}
		EXPECT_FLOAT_EQ(pb->get_pos(), (float)refs.times[frame]);
		EXPECT_TRUE(texture_bytes(pb->get_texture()) == refs.pictures[frame]);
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
		pb->play();
		int updates = 0;
		for (; updates < 1000 && pb->is_playing(); updates++)
			pb->update(STEP);
		EXPECT_LT(updates, 1000);
	}
	for (const std::string &cut : media().cuts) {
		SCOPED_TRACE(cut);
		Ref<VideoStreamPlaybackWebm> pb = opened(cut);
		if (pb.is_null())
			continue;
		pb->play();
		for (int updates = 0; updates < 1000 && pb->is_playing(); updates++)
			pb->update(STEP);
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
