/* The parser pauses by a callback answering kWouldBlock, which is no parsing
 * error: Feed returns it, and the next Feed calls the same callback again.
 * Only a Segment or a Cluster may reach past the end of the file (a cut file
 * plays up to its last whole block); any other element, and any frame, that
 * claims more bytes than are left is malformed and ends the stream. */
#include "modules/webm/webm_demuxer.h"

#include <cstring>

#include "core/os/memory.h"

namespace {

const int MAX_CHANNELS = 1 << 20;

webm::Status paused() {
	return webm::Status(webm::Status::kWouldBlock);
}

webm::Status malformed() {
	return webm::Status(webm::Status::kElementOverflow);
}

WebMDemuxer::VideoCodec video_codec_of(const std::string &p_id) {
	if (p_id == "V_VP8")
		return WebMDemuxer::VIDEO_VP8;
	if (p_id == "V_VP9")
		return WebMDemuxer::VIDEO_VP9;
	return WebMDemuxer::NO_VIDEO;
}

WebMDemuxer::AudioCodec audio_codec_of(const std::string &p_id) {
	if (p_id == "A_VORBIS")
		return WebMDemuxer::AUDIO_VORBIS;
	if (p_id == "A_OPUS")
		return WebMDemuxer::AUDIO_OPUS;
	return WebMDemuxer::AUDIO_OTHER;
}

} // namespace

webm::Status WebMDemuxer::Events::OnElementBegin(const webm::ElementMetadata &p_metadata, webm::Action *r_action) {
	*r_action = webm::Action::kRead;
	if (p_metadata.size == webm::kUnknownElementSize || p_metadata.id == webm::Id::kSegment || p_metadata.id == webm::Id::kCluster)
		return webm::Status(webm::Status::kOkCompleted);
	// The header has just been read: the reader stands at the body.
	if (p_metadata.size > owner->reader->remaining())
		return malformed();
	return webm::Status(webm::Status::kOkCompleted);
}

webm::Status WebMDemuxer::Events::OnInfo(const webm::ElementMetadata &, const webm::Info &p_info) {
	if (p_info.timecode_scale.is_present() && p_info.timecode_scale.value() > 0)
		owner->timecode_scale = p_info.timecode_scale.value();
	if (p_info.duration.is_present() && p_info.duration.value() > 0)
		owner->duration = p_info.duration.value();
	return webm::Status(webm::Status::kOkCompleted);
}

webm::Status WebMDemuxer::Events::OnTrackEntry(const webm::ElementMetadata &, const webm::TrackEntry &p_entry) {
	WebMDemuxer &d = *owner;
	if (!p_entry.track_number.is_present() || p_entry.track_number.value() == 0)
		return webm::Status(webm::Status::kOkCompleted);
	const webm::TrackType type = p_entry.track_type.value();
	const std::string &codec = p_entry.codec_id.value();
	if (type == webm::TrackType::kVideo && video_codec_of(codec) != NO_VIDEO) {
		if (d.video_seen++ == d.video_index && !d.video_number) {
			d.video_number = p_entry.track_number.value();
			d.video_codec = video_codec_of(codec);
			d.width = p_entry.video.value().pixel_width.value();
			d.height = p_entry.video.value().pixel_height.value();
		}
	} else if (type == webm::TrackType::kAudio) {
		if (d.audio_seen++ == d.audio_index && !d.audio_number) {
			d.audio_number = p_entry.track_number.value();
			d.audio_codec = audio_codec_of(codec);
			const uint64_t count = p_entry.audio.value().channels.value();
			d.channels = count > (uint64_t)MAX_CHANNELS ? MAX_CHANNELS : (int)count;
			d.sample_rate = d.audio_codec == AUDIO_OPUS ? 48000.0 : p_entry.audio.value().sampling_frequency.value();
			d.codec_private = p_entry.codec_private.value();
		}
	}
	return webm::Status(webm::Status::kOkCompleted);
}

webm::Status WebMDemuxer::Events::OnClusterBegin(const webm::ElementMetadata &, const webm::Cluster &p_cluster, webm::Action *r_action) {
	*r_action = webm::Action::kRead;
	if (!owner->headers_done) {
		// The tracks are known: the constructor's Feed ends here, and
		// resumes into this cluster at the first readFrame.
		owner->headers_done = true;
		return paused();
	}
	owner->cluster_timecode = p_cluster.timecode.value();
	return webm::Status(webm::Status::kOkCompleted);
}

WebMFrame *WebMDemuxer::frame_for(uint64_t p_track) const {
	if (p_track == 0)
		return nullptr;
	if (p_track == video_number)
		return want_video;
	if (p_track == audio_number)
		return want_audio;
	return nullptr;
}

webm::Action WebMDemuxer::choose_block(uint64_t p_track, int16_t p_timecode, bool p_key) {
	block_track = 0;
	if (!frame_for(p_track))
		return webm::Action::kSkip;
	block_track = p_track;
	block_time = ((double)cluster_timecode + p_timecode) * (double)timecode_scale / 1e9;
	block_key = p_key;
	return webm::Action::kRead;
}

webm::Status WebMDemuxer::Events::OnSimpleBlockBegin(const webm::ElementMetadata &, const webm::SimpleBlock &p_block, webm::Action *r_action) {
	*r_action = owner->choose_block(p_block.track_number, p_block.timecode, p_block.is_key_frame);
	return webm::Status(webm::Status::kOkCompleted);
}

webm::Status WebMDemuxer::Events::OnBlockBegin(const webm::ElementMetadata &, const webm::Block &p_block, webm::Action *r_action) {
	*r_action = owner->choose_block(p_block.track_number, p_block.timecode, false);
	return webm::Status(webm::Status::kOkCompleted);
}

webm::Status WebMDemuxer::Events::OnFrame(const webm::FrameMetadata &, webm::Reader *p_reader, std::uint64_t *r_remaining) {
	WebMDemuxer &d = *owner;
	if (d.resume_frame) {
		// The call after a pause: the frame was delivered.
		d.resume_frame = false;
		return webm::Status(webm::Status::kOkCompleted);
	}
	// Looked up now: a laced block paused between its frames goes on into
	// the frames of the next readFrame.
	WebMFrame *frame = d.frame_for(d.block_track);
	if (!frame)
		return Skip(p_reader, r_remaining);
	const uint64_t size = *r_remaining;
	if (size > d.reader->remaining() || !frame->reserve((int64_t)size))
		return malformed();
	uint64_t filled = 0;
	while (filled < size) {
		uint64_t got = 0;
		const webm::Status status = p_reader->Read((std::size_t)(size - filled), frame->buffer + filled, &got);
		filled += got;
		*r_remaining -= got;
		if (!status.ok())
			return status;
		if (got == 0)
			return malformed();
	}
	frame->bufferSize = (int64_t)size;
	frame->time = d.block_time;
	frame->key = d.block_key;
	d.delivered = true;
	d.resume_frame = true;
	return paused();
}

WebMDemuxer::WebMDemuxer(MkvReader *p_reader, int p_video_track, int p_audio_track)
    : reader(p_reader), video_index(p_video_track), audio_index(p_audio_track) {
	events.owner = this;
	const webm::Status status = parser.Feed(&events, reader);
	open = (video_number || audio_number) && (headers_done || status.completed_ok());
	// No cluster (the whole file was read) or a malformed header: nothing
	// is left to read.
	if (!headers_done)
		eos = true;
}

WebMDemuxer::~WebMDemuxer() {
	memdelete(reader);
}

double WebMDemuxer::getLength() const {
	return duration * (double)timecode_scale / 1e9;
}

bool WebMDemuxer::readFrame(WebMFrame *p_video, WebMFrame *p_audio) {
	if (p_video)
		p_video->clear();
	if (p_audio)
		p_audio->clear();
	if (eos || !open)
		return false;
	want_video = p_video;
	want_audio = p_audio;
	delivered = false;
	const webm::Status status = parser.Feed(&events, reader);
	want_video = nullptr;
	want_audio = nullptr;
	if (delivered)
		return true;
	// Finished, cut or malformed: either way the stream has ended.
	(void)status;
	eos = true;
	return false;
}
