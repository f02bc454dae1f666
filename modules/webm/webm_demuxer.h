/* WebMDemuxer: a pull-style demuxer on libwebm's callback parser. The
 * constructor parses up to the first cluster (tracks, their codec data, the
 * time scale and the duration); each readFrame then feeds the parser until
 * one frame of a chosen track has been read, where the callback pauses it.
 * The video track is the p_video_track-th VP8 or VP9 track, the audio track
 * the p_audio_track-th audio track whatever its codec (the audio decoder
 * refuses what it cannot decode). Every size read from the file is checked
 * against the bytes left in it before anything is sized by it. */
#ifndef WEBM_DEMUXER_H
#define WEBM_DEMUXER_H

#include <webm/callback.h>
#include <webm/webm_parser.h>

#include <string>
#include <vector>

#include "modules/webm/mkv_reader.h"
#include "modules/webm/webm_frame.h"

class WebMDemuxer {
public:
	enum VideoCodec {
		NO_VIDEO,
		VIDEO_VP8,
		VIDEO_VP9,
	};
	enum AudioCodec {
		NO_AUDIO,
		AUDIO_VORBIS,
		AUDIO_OPUS,
		AUDIO_OTHER,
	};

private:
	class Events : public webm::Callback {
	public:
		WebMDemuxer *owner = nullptr;
		webm::Status OnElementBegin(const webm::ElementMetadata &p_metadata, webm::Action *r_action) override;
		webm::Status OnInfo(const webm::ElementMetadata &p_metadata, const webm::Info &p_info) override;
		webm::Status OnTrackEntry(const webm::ElementMetadata &p_metadata, const webm::TrackEntry &p_entry) override;
		webm::Status OnClusterBegin(const webm::ElementMetadata &p_metadata, const webm::Cluster &p_cluster, webm::Action *r_action) override;
		webm::Status OnSimpleBlockBegin(const webm::ElementMetadata &p_metadata, const webm::SimpleBlock &p_block, webm::Action *r_action) override;
		webm::Status OnBlockBegin(const webm::ElementMetadata &p_metadata, const webm::Block &p_block, webm::Action *r_action) override;
		webm::Status OnFrame(const webm::FrameMetadata &p_metadata, webm::Reader *p_reader, std::uint64_t *r_remaining) override;
	};

	MkvReader *reader;
	webm::WebmParser parser;
	Events events;

	int video_index; // the VP8/VP9 track wanted, counting from 0
	int audio_index; // the audio track wanted, counting from 0
	int video_seen = 0, audio_seen = 0;
	uint64_t video_number = 0, audio_number = 0; // track numbers; 0: none
	VideoCodec video_codec = NO_VIDEO;
	AudioCodec audio_codec = NO_AUDIO;
	uint64_t width = 0, height = 0;
	int channels = 0;
	double sample_rate = 0.0;
	std::vector<uint8_t> codec_private;
	uint64_t timecode_scale = 1000000;
	double duration = 0.0; // in time-scale units
	bool open = false;
	bool eos = false;

	// Parsing state: the headers end at the first cluster; a frame read
	// pauses the parser, which then calls OnFrame once more to go on.
	bool headers_done = false;
	bool resume_frame = false;
	uint64_t cluster_timecode = 0;
	uint64_t block_track = 0; // the track of the block being read; 0: none
	double block_time = 0.0;
	bool block_key = false;
	WebMFrame *want_video = nullptr;
	WebMFrame *want_audio = nullptr;
	bool delivered = false;

	WebMFrame *frame_for(uint64_t p_track) const;
	webm::Action choose_block(uint64_t p_track, int16_t p_timecode, bool p_key);

public:
	/* Takes ownership of p_reader. */
	WebMDemuxer(MkvReader *p_reader, int p_video_track = 0, int p_audio_track = 0);
	~WebMDemuxer();
	WebMDemuxer(const WebMDemuxer &) = delete;
	WebMDemuxer &operator=(const WebMDemuxer &) = delete;

	/* A video or an audio track was found. */
	bool isOpen() const { return open; }
	bool isEOS() const { return eos; }
	/* Seconds, as the container states it; 0 when it states none. */
	double getLength() const;

	VideoCodec getVideoCodec() const { return video_codec; }
	/* In pixels as the track states them, not yet checked against any limit. */
	uint64_t getWidth() const { return width; }
	uint64_t getHeight() const { return height; }

	AudioCodec getAudioCodec() const { return audio_codec; }
	/* The track's channel count (held below 2^20); for Opus the rate its
	 * samples decode at, 48000. */
	int getChannels() const { return channels; }
	double getSampleRate() const { return sample_rate; }
	const std::vector<uint8_t> &getCodecPrivate() const { return codec_private; }

	/* Empties both frames and reads the next frame of a chosen track into the
	 * matching one (a null frame's track is passed over). False when nothing
	 * was read: the stream has ended (isEOS), a malformed or cut file ending
	 * it too. */
	bool readFrame(WebMFrame *p_video, WebMFrame *p_audio);
};

#endif // WEBM_DEMUXER_H
