// The WebM demuxer and decoder layer against files ffmpeg's libvpx, libvorbis
// and libopus encoders and mkvmerge make at test time
// (tests/modules/media_fixtures.py): every frame and its time as mkvinfo
// lists them (Xiph, EBML and fixed lacing included), ffprobe's picture times
// and the duration; VP8 and VP9 pictures bit-exact with ffmpeg's decode
// through the same libvpx, high bit depth refused as such; Vorbis and Opus
// (mono, stereo, 6 channels) within one step of ffmpeg's decode through the
// same libraries; the reader's two interfaces; hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "modules/webm/mkv_reader.h"
#include "modules/webm/opus_vorbis_decoder.h"
#include "modules/webm/vpx_decoder.h"
#include "modules/webm/webm_demuxer.h"
#include "modules/webm/webm_frame.h"
#include "tests/modules/video_stream_helpers.h"
#include "tests/support/report_capture.h"

namespace {

const MediaFixtures &media() {
	return video_media("webm");
}

WebMDemuxer *demuxer(const std::string &p_name, int p_audio = 0) {
	return new WebMDemuxer(memnew(MkvReader(media().path(p_name))), 0, p_audio);
}

struct Frame {
	bool video;
	double time;
	int64_t size;
	std::string data;
};

std::vector<Frame> demux_all(WebMDemuxer &p_demuxer, bool p_audio = true) {
	std::vector<Frame> out;
	WebMFrame video, audio;
	while (p_demuxer.readFrame(&video, p_audio ? &audio : nullptr)) {
		EXPECT_NE(video.isValid(), audio.isValid());
		const WebMFrame &f = video.isValid() ? video : audio;
		out.push_back({ video.isValid(), f.time, f.bufferSize, std::string((const char *)f.buffer, (size_t)f.bufferSize) });
	}
	EXPECT_TRUE(p_demuxer.isEOS());
	EXPECT_FALSE(p_demuxer.readFrame(&video, &audio));
	return out;
}

struct Block {
	int track;
	double time;
	int64_t size;
};

std::vector<Block> mkvinfo_blocks(const std::string &p_name) {
	std::istringstream in(media().folder.read(p_name + ".blocks"));
	std::vector<Block> out;
	Block b;
	while (in >> b.track >> b.time >> b.size)
		out.push_back(b);
	return out;
}

std::vector<std::string> all_webm_files() {
	std::vector<std::string> names = media().files;
	for (const char *extra : { "laced_xiph.webm", "laced_ebml.webm", "laced_fixed.webm", "vp8_opus_cbr.webm" })
		names.push_back(extra);
	return names;
}

} // namespace

TEST(WebMLayer, MkvReaderReadsAndMeasuresThroughFileAccess) {
	ASSERT_TRUE(media().made);
	const std::string bytes = media().folder.read("vp8_vorbis.webm");
	MkvReader reader(media().path("vp8_vorbis.webm"));
	long long total = -1, available = -1;
	EXPECT_EQ(reader.Length(&total, &available), 0);
	EXPECT_EQ(total, (long long)bytes.size());
	EXPECT_EQ(available, (long long)bytes.size());
	EXPECT_EQ(reader.Length(nullptr, &available), 0);
	const struct {
		long long position;
		long length;
		int result;
	} rows[] = { { 0, 4, 0 }, { 100, 50, 0 }, { 10, 0, 0 }, { (long long)bytes.size() - 3, 3, 0 }, { (long long)bytes.size() - 3, 4, -1 }, { (long long)bytes.size() + 10, 1, -1 }, { 5, 1, 0 } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.position);
		std::vector<unsigned char> buffer(row.length + 1, 0);
		EXPECT_EQ(reader.Read(row.position, row.length, buffer.data()), row.result);
		if (row.result == 0) {
			EXPECT_EQ(std::string((const char *)buffer.data(), row.length), bytes.substr(row.position, row.length));
		}
	}
	// The sequential reader: short at the end, then nothing.
	uint8_t buffer[16];
	uint64_t got = 0;
	reader.Read(0, 0, buffer);
	EXPECT_EQ(reader.Skip(bytes.size() - 10, &got).code, webm::Status::kOkCompleted);
	EXPECT_EQ(got, bytes.size() - 10);
	EXPECT_EQ(reader.Position(), bytes.size() - 10);
	EXPECT_EQ(reader.Read(16, buffer, &got).code, webm::Status::kOkPartial);
	EXPECT_EQ(got, 10u);
	EXPECT_EQ(memcmp(buffer, bytes.data() + bytes.size() - 10, 10), 0);
	EXPECT_EQ(reader.Read(16, buffer, &got).code, webm::Status::kEndOfFile);
	EXPECT_EQ(got, 0u);
	EXPECT_EQ(reader.Skip(5, &got).code, webm::Status::kEndOfFile);

	ReportCapture reports;
	MkvReader none(media().path("not_there.webm"));
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !file ' is true." });
	EXPECT_EQ(none.Read(0, 1, buffer), -1);
	EXPECT_EQ(none.Length(&total, &available), -1);
	EXPECT_EQ(none.Read(1, buffer, &got).code, webm::Status::kEndOfFile);
}

// The frames of the chosen tracks, in file order, as mkvinfo lists them
// (a laced block's frames each with the block's time); the pictures' times as
// ffprobe shows them; the tracks' parameters; the duration.
TEST(WebMLayer, TheDemuxerReadsEveryFrameMkvinfoLists) {
	ASSERT_TRUE(media().made);
	for (const std::string &name : all_webm_files()) {
		SCOPED_TRACE(name);
		std::unique_ptr<WebMDemuxer> d(demuxer(name));
		ASSERT_TRUE(d->isOpen());
		EXPECT_EQ(d->getWidth(), name == "vp8_odd.webm" ? 65u : 64u);
		EXPECT_EQ(d->getHeight(), name == "vp8_odd.webm" ? 49u : 48u);
		EXPECT_EQ(d->getVideoCodec(), name.compare(0, 3, "vp9") == 0 ? WebMDemuxer::VIDEO_VP9 : WebMDemuxer::VIDEO_VP8);
		EXPECT_NEAR(d->getLength(), std::stod(media().folder.read(name + ".duration")), 1e-9);
		const std::vector<Frame> frames = demux_all(*d);
		std::vector<Block> want;
		for (const Block &b : mkvinfo_blocks(name))
			if (b.track == 1 || (b.track == 2 && d->getAudioCodec() != WebMDemuxer::NO_AUDIO))
				want.push_back(b);
		ASSERT_EQ(frames.size(), want.size());
		for (size_t i = 0; i < frames.size(); i++) {
			EXPECT_EQ(frames[i].video, want[i].track == 1) << i;
			EXPECT_NEAR(frames[i].time, want[i].time, 1e-9) << i;
			EXPECT_EQ(frames[i].size, want[i].size) << i;
		}
		if (media().folder.exists(name + ".times")) {
			const References refs(media(), name);
			std::vector<double> times;
			for (const Frame &f : frames)
				if (f.video)
					times.push_back(f.time);
			ASSERT_EQ(times.size(), refs.times.size());
			for (size_t i = 0; i < times.size(); i++)
				EXPECT_NEAR(times[i], refs.times[i], 1e-6);
		}
	}
}

TEST(WebMLayer, TrackChoiceAndTheTracksParameters) {
	const struct {
		const char *file;
		int audio_track;
		WebMDemuxer::AudioCodec codec;
		int channels;
		double rate;
	} rows[] = {
		{ "two_tracks.webm", 0, WebMDemuxer::AUDIO_VORBIS, 2, 44100 },
		{ "two_tracks.webm", 1, WebMDemuxer::AUDIO_OPUS, 1, 48000 },
		{ "two_tracks.webm", 2, WebMDemuxer::NO_AUDIO, 0, 0 },
		{ "vp9_opus_6ch.webm", 0, WebMDemuxer::AUDIO_OPUS, 6, 48000 },
		{ "vp9_vorbis_mono.webm", 0, WebMDemuxer::AUDIO_VORBIS, 1, 22050 },
		{ "vp9_444.webm", 0, WebMDemuxer::NO_AUDIO, 0, 0 },
		{ "opus_only.webm", 0, WebMDemuxer::AUDIO_OPUS, 2, 48000 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << row.file << " " << row.audio_track);
		std::unique_ptr<WebMDemuxer> d(demuxer(row.file, row.audio_track));
		EXPECT_TRUE(d->isOpen());
		EXPECT_EQ(d->getAudioCodec(), row.codec);
		EXPECT_EQ(d->getChannels(), row.channels);
		EXPECT_EQ(d->getSampleRate(), row.rate);
		OpusVorbisDecoder audio(*d);
		EXPECT_EQ(audio.isOpen(), row.codec != WebMDemuxer::NO_AUDIO);
		VPXDecoder video(*d, 8);
		EXPECT_EQ(video.isOpen(), strcmp(row.file, "opus_only.webm") != 0);
		EXPECT_EQ(video.getFramesDelay(), 0);
		int audio_frames = 0, video_frames = 0;
		for (const Frame &f : demux_all(*d))
			(f.video ? video_frames : audio_frames)++;
		EXPECT_EQ(audio_frames > 0, row.codec != WebMDemuxer::NO_AUDIO);
		EXPECT_EQ(video_frames > 0, strcmp(row.file, "opus_only.webm") != 0);
	}
}

// Each picture's planes row by row against ffmpeg's rawvideo output of the
// same file through libvpx; 4:4:0 is delivered with its shifts; ten bits
// are refused as a picture that cannot be delivered.
TEST(WebMLayer, PicturesAreLibvpxsBitForBit) {
	for (const std::string &name : media().files) {
		SCOPED_TRACE(name);
		const References refs(media(), name);
		std::unique_ptr<WebMDemuxer> d(demuxer(name));
		VPXDecoder video(*d, 8);
		ASSERT_TRUE(video.isOpen());
		const std::string raw = media().folder.read(name + ".yuv");
		const bool is_440 = name == "vp9_440.webm", is_444 = name == "vp9_444.webm", is_422 = name == "vp9_422.webm";
		const int sx = is_444 || is_440 ? 0 : 1, sy = is_422 || is_444 ? 0 : 1;
		const int w = refs.width, h = refs.height;
		const int cw = (w + sx) >> sx, ch = (h + sy) >> sy;
		const size_t each = (size_t)w * h + 2 * (size_t)cw * ch;
		size_t pictures = 0;
		for (const Frame &f : demux_all(*d, false)) {
			WebMFrame frame;
			ASSERT_TRUE(frame.reserve(f.size));
			memcpy(frame.buffer, f.data.data(), (size_t)f.size);
			frame.bufferSize = f.size;
			ASSERT_TRUE(video.decode(frame));
			VPXDecoder::Picture p;
			while (video.getImage(p) == VPXDecoder::NO_ERROR) {
				ASSERT_LT((pictures + 1) * each, raw.size() + 1);
				EXPECT_EQ(p.w, w);
				EXPECT_EQ(p.h, h);
				EXPECT_EQ(p.chromaShiftW, sx);
				EXPECT_EQ(p.chromaShiftH, sy);
				const uint8_t *ref = (const uint8_t *)raw.data() + pictures * each;
				bool same = true;
				for (int plane = 0; plane < 3; plane++) {
					const int pw = plane ? cw : w, ph = plane ? ch : h;
					const uint8_t *start = ref + (plane ? (size_t)w * h + (plane - 1) * (size_t)cw * ch : 0);
					for (int row = 0; row < ph; row++)
						same = same && memcmp(p.planes[plane] + (ptrdiff_t)row * p.linesize[plane], start + (size_t)row * pw, pw) == 0;
				}
				EXPECT_TRUE(same) << "picture " << pictures;
				pictures++;
			}
		}
		EXPECT_EQ(pictures * each, raw.size());
	}
	std::unique_ptr<WebMDemuxer> d(demuxer("vp9_10bit.webm"));
	VPXDecoder video(*d, 8);
	ASSERT_TRUE(video.isOpen());
	int refused = 0;
	for (const Frame &f : demux_all(*d, false)) {
		WebMFrame frame;
		frame.reserve(f.size);
		memcpy(frame.buffer, f.data.data(), (size_t)f.size);
		frame.bufferSize = f.size;
		EXPECT_TRUE(video.decode(frame)); // Debian's libvpx decodes profile 2
		VPXDecoder::Picture p;
		EXPECT_EQ(video.getImage(p), VPXDecoder::UNSUPPORTED_FRAME);
		EXPECT_EQ(video.getImage(p), VPXDecoder::NO_FRAME);
		refused++;
	}
	EXPECT_EQ(refused, 10);
}

// The whole audio track through the decoder against ffmpeg's decode: the
// same samples within one step (libvorbis's floats are rounded half away from
// zero here, to even there; libopus decodes both), the pre-skip dropped;
// ffmpeg also drops the end padding, which the layer keeps.
TEST(WebMLayer, SoundIsWithinOneStepOfFfmpegsThroughTheSameLibraries) {
	const struct {
		const char *file;
		int track;
		int channels;
	} rows[] = {
		{ "vp8_vorbis.webm", 0, 2 },
		{ "vp9_opus.webm", 0, 2 },
		{ "vp8_opus_mono.webm", 0, 1 },
		{ "vp9_opus_6ch.webm", 0, 6 },
		{ "vp9_vorbis_mono.webm", 0, 1 },
		{ "two_tracks.webm", 0, 2 },
		{ "two_tracks.webm", 1, 1 },
		{ "laced_xiph.webm", 0, 2 },
		{ "laced_ebml.webm", 0, 2 },
		{ "laced_fixed.webm", 0, 2 },
		{ "vp8_opus_cbr.webm", 0, 2 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << row.file << " " << row.track);
		std::unique_ptr<WebMDemuxer> d(demuxer(row.file, row.track));
		OpusVorbisDecoder audio(*d);
		ASSERT_TRUE(audio.isOpen());
		ASSERT_EQ(d->getChannels(), row.channels);
		std::vector<int16_t> pcm((size_t)audio.getBufferSamples() * row.channels), all;
		WebMFrame video, packet;
		int packets = 0;
		while (d->readFrame(&video, &packet)) {
			if (!packet.isValid())
				continue;
			int frames = -1;
			ASSERT_TRUE(audio.getPCMS16(packet, pcm.data(), frames));
			ASSERT_GE(frames, 0);
			ASSERT_LE(frames, audio.getBufferSamples());
			all.insert(all.end(), pcm.begin(), pcm.begin() + (size_t)frames * row.channels);
			packets++;
		}
		const std::vector<int16_t> want = raw_samples(media(), std::string(row.file) + ".a" + std::to_string(row.track) + ".raw");
		ASSERT_GT(want.size(), 0u);
		EXPECT_GE(all.size(), want.size());
		EXPECT_LE(all.size(), want.size() + (size_t)2048 * row.channels);
		EXPECT_LE(largest_difference(all, want), 1);
		EXPECT_GT(packets, 10);
	}
	// A packet that does not decode is refused, and the next one decodes.
	std::unique_ptr<WebMDemuxer> d(demuxer("vp9_opus.webm"));
	OpusVorbisDecoder audio(*d);
	std::vector<int16_t> pcm((size_t)audio.getBufferSamples() * 2);
	WebMFrame empty, bad;
	int frames = -1;
	EXPECT_FALSE(audio.getPCMS16(empty, pcm.data(), frames));
	bad.reserve(3);
	memcpy(bad.buffer, "\xff\xff\xff", 3);
	bad.bufferSize = 3;
	EXPECT_FALSE(audio.getPCMS16(bad, pcm.data(), frames));
}

// Codec data, element sizes and frames the file cannot back: the demuxer
// refuses or ends the stream, the decoders refuse, nothing is sized by them.
TEST(WebMLayer, HostileFilesAreRefusedOrEndTheStream) {
	const struct {
		const char *file;
		bool opens;
		bool audio_opens;
		int min_frames; // frames read before the stream ends
	} rows[] = {
		{ "wide.webm", true, true, 40 },
		{ "block_overrun.webm", true, true, 40 },
		{ "tracks_overrun.webm", false, false, 0 },
		{ "private_overrun.webm", false, false, 0 },
		{ "vorbis_four_packets.webm", true, false, 40 },
		{ "vorbis_long_laces.webm", true, false, 40 },
		{ "opus_other_channels.webm", true, false, 40 },
		{ "opus_short_head.webm", true, false, 40 },
		{ "empty.webm", false, false, 0 },
		{ "foreign.webm", false, false, 0 },
		{ "not_there.webm", false, false, 0 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.file);
		ReportCapture reports;
		std::unique_ptr<WebMDemuxer> d(demuxer(row.file));
		EXPECT_EQ(d->isOpen(), row.opens);
		OpusVorbisDecoder audio(*d);
		EXPECT_EQ(audio.isOpen(), row.audio_opens);
		const std::vector<Frame> frames = demux_all(*d);
		EXPECT_GE((int)frames.size(), row.min_frames);
		if (!row.opens) {
			EXPECT_TRUE(frames.empty());
		}
	}
	const std::vector<Block> whole = mkvinfo_blocks("vp8_vorbis.webm");
	std::unique_ptr<WebMDemuxer> d(demuxer("block_overrun.webm"));
	EXPECT_EQ(demux_all(*d).size(), whole.size() - 1); // up to the block that claims too much
	std::unique_ptr<WebMDemuxer> wide(demuxer("wide.webm"));
	EXPECT_EQ(wide->getWidth(), 100000u);
	EXPECT_EQ(wide->getHeight(), 8u);
	for (const std::string &cut : media().cuts) {
		SCOPED_TRACE(cut);
		std::unique_ptr<WebMDemuxer> c(demuxer(cut));
		if (c->isOpen()) {
			OpusVorbisDecoder a(*c);
			VPXDecoder v(*c, 2);
			EXPECT_LE(demux_all(*c).size(), whole.size());
		}
	}
}
