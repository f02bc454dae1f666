/* The WebM playback. update reads ahead (sound first, while the callback
 * takes it; video, with sound or without, as far as the clock needs, and
 * never beyond MAX_QUEUED frames), then shows the first frame that is due:
 * a frame is due when the clock plus the decoder's lead reaches its time, and
 * its picture is dropped when it comes out more than one frame interval late,
 * so that at any update rate the picture shown follows the clock. The end of
 * the stream rewinds (stop reopens the file); a reopen that fails leaves no
 * demuxer and no decoders, and every operation then answers as unopened. */
#include "modules/webm/video_stream_webm.h"

#include <cstring>

#include "core/globals.h"
#include "core/image.h"
#include "core/io/image_loader.h"
#include "core/os/memory.h"
#include "modules/theora/yuv_to_rgba.h"
#include "modules/webm/opus_vorbis_decoder.h"
#include "modules/webm/vpx_decoder.h"
#include "modules/webm/webm_demuxer.h"
#include "modules/webm/webm_frame.h"
#include "servers/audio/audio_rb_resampler.h"
#include "servers/audio_server.h"

bool WebMFrameQueue::grow() {
	WebMFrame *frame = memnew(WebMFrame);
	if (!frame)
		return false;
	WebMFrame **grown = (WebMFrame **)Memory::realloc_static(frames, sizeof(WebMFrame *) * (capacity + 1));
	if (!grown) {
		memdelete(frame);
		return false;
	}
	frames = grown;
	frames[capacity++] = frame;
	return true;
}

void WebMFrameQueue::pop_front() {
	WebMFrame *head = frames[0];
	memmove(frames, frames + 1, sizeof(WebMFrame *) * (count - 1));
	frames[--count] = head;
}

void WebMFrameQueue::release() {
	for (int i = 0; i < capacity; i++)
		memdelete(frames[i]);
	if (frames)
		Memory::free_static(frames);
	frames = nullptr;
	count = 0;
	capacity = 0;
}

void VideoStreamPlaybackWebm::delete_pointers() {
	if (pcm) {
		Memory::free_static(pcm);
		pcm = nullptr;
	}
	audio_frames.release();
	video_frames.release();
	if (video) {
		memdelete(video);
		video = nullptr;
	}
	if (audio) {
		memdelete(audio);
		audio = nullptr;
	}
	if (webm) {
		memdelete(webm); // and the reader it was given
		webm = nullptr;
	}
}

bool VideoStreamPlaybackWebm::open_file(const String &p_file) {
	file_name = p_file;
	webm = memnew(WebMDemuxer(memnew(MkvReader(p_file)), 0, audio_track));
	if (!webm->isOpen()) {
		delete_pointers();
		return false;
	}
	video = memnew(VPXDecoder(*webm, DECODER_THREADS));
	if (!video->isOpen()) {
		delete_pointers();
		return false;
	}
	// In 64 bits: the container's sizes are unchecked until here.
	const uint64_t width = webm->getWidth(), height = webm->getHeight();
	if (width > MAX_SIZE || height > MAX_SIZE) {
		ERR_PRINT("The WebM video track of " + itos((int64_t)MIN(width, (uint64_t)INT64_MAX)) + "x" + itos((int64_t)MIN(height, (uint64_t)INT64_MAX)) + " is larger than an image may be; the file does not play.");
		delete_pointers();
		return false;
	}
	if (!ImageLoader::fits_pixel_budget_for(p_file, (int64_t)width, (int64_t)height)) {
		delete_pointers();
		return false;
	}
	other_size = false;
	other_size_reported = false;
	audio = memnew(OpusVorbisDecoder(*webm));
	// The container's rate is a double: one the mixer cannot take would not
	// even convert to an int.
	const double rate = webm->getSampleRate();
	if (audio->isOpen() && !(rate >= 1.0 && rate <= (double)AudioRBResampler::MAX_SOURCE_RATE))
		ERR_PRINT("The WebM sound track's rate of " + rtos(rate) + " Hz is outside the 1.." + itos(AudioRBResampler::MAX_SOURCE_RATE) + " Hz the mixer takes; the file plays without its sound.");
	else if (audio->isOpen())
		pcm = (int16_t *)Memory::alloc_static((size_t)audio->getBufferSamples() * webm->getChannels() * sizeof(int16_t), "WebM sound");
	if (!pcm) {
		memdelete(audio);
		audio = nullptr;
	}
	texture->create((int)width, (int)height, Image::FORMAT_RGBA, ImageTexture::FLAG_FILTER | ImageTexture::FLAG_VIDEO_SURFACE);
	return true;
}

void VideoStreamPlaybackWebm::play() {
	stop();
	const Globals *globals = Globals::get_singleton();
	delay_compensation = globals ? (double)globals->get("audio/video_delay_compensation_ms") * 0.001 : 0.0;
	playing = true;
}

void VideoStreamPlaybackWebm::stop() {
	if (playing) {
		delete_pointers();
		open_file(file_name);
		decoded_frames = 0;
		pending_offset = -1;
		position = 0;
		frame_interval = 0;
		frames_taken = 0;
	}
	time = 0;
	playing = false;
}

float VideoStreamPlaybackWebm::get_length() const {
	return webm ? (float)webm->getLength() : 0.0f;
}

bool VideoStreamPlaybackWebm::offer_pcm(int p_from, int p_frames) {
	const int channels = webm->getChannels();
	int taken = mix_callback(mix_udata, pcm + (ptrdiff_t)p_from * channels, p_frames);
	taken = CLAMP(taken, 0, p_frames);
	if (taken == p_frames) {
		pending_offset = -1;
		return true;
	}
	pending_offset = p_from + taken;
	return false;
}

void VideoStreamPlaybackWebm::ensure_spare(WebMFrameQueue &p_queue) {
	if (p_queue.count < p_queue.capacity)
		return;
	if (&p_queue == &video_frames) {
		ERR_FAIL_COND_TEXT(!p_queue.grow(), "!video_frames_new");
	} else {
		ERR_FAIL_COND_TEXT(!p_queue.grow(), "!audio_frames_new");
	}
}

bool VideoStreamPlaybackWebm::hand_on_sound() {
	bool full = false;
	while (!full && audio_frames.count > 0) {
		const bool decoded = audio->getPCMS16(*audio_frames.head(), pcm, decoded_frames) && decoded_frames > 0;
		audio_frames.pop_front(); // a packet that does not decode is passed over
		if (decoded)
			full = !offer_pcm(0, decoded_frames);
	}
	return full;
}

bool VideoStreamPlaybackWebm::read_ahead() {
	bool full = false;
	if (pending_offset >= 0 && mix_callback)
		full = !offer_pcm(pending_offset, decoded_frames - pending_offset);
	const bool audio_active = audio && mix_callback;
	const AudioServer *as = AudioServer::get_singleton();
	const double ahead = (as ? as->get_output_delay() : 0.0) + delay_compensation + time;
	while (true) {
		if (audio_active && !full)
			full = hand_on_sound();
		else if (video_frames.count > 0 && ahead <= video_frames.back()->time)
			return true;
		if (video_frames.count >= MAX_QUEUED)
			return true;
		ensure_spare(video_frames);
		if (audio_active)
			ensure_spare(audio_frames);
		if (video_frames.count == video_frames.capacity || (audio_active && audio_frames.count == audio_frames.capacity))
			return false;
		// Without a callback the sound is not read at all. A receiver that
		// took nothing while MAX_QUEUED packets were read (one whose sound
		// is not mixed) loses the packets read after them: the pictures go on.
		WebMFrame *slot = video_frames.spare();
		WebMFrame *sound = audio_active ? audio_frames.spare() : nullptr;
		if (!webm->readFrame(slot, sound))
			return true;
		if (slot->isValid())
			video_frames.count++;
		else if (sound && sound->isValid() && audio_frames.count < MAX_QUEUED)
			audio_frames.count++;
	}
}

bool VideoStreamPlaybackWebm::is_late(const WebMFrame *p_frame) const {
	// Until two frames were taken the interval is not known, and nothing
	// counts as late.
	return frames_taken >= 2 && time - p_frame->time > frame_interval;
}

/* A frame that sets another size than the track's would make libvpx size its
 * buffers by the frame's header, for pictures that are never shown: it is
 * dropped undecoded, with the frames that depend on it up to the next frame
 * that sets a size, each counting as a decoded picture of another size
 * would. */
bool VideoStreamPlaybackWebm::drops_undecoded(const WebMFrame *p_frame) {
	int width = 0, height = 0;
	if (video->peekFrameSize(*p_frame, width, height)) {
		other_size = (uint64_t)width != webm->getWidth() || (uint64_t)height != webm->getHeight();
		if (other_size && !other_size_reported) {
			other_size_reported = true;
			ERR_PRINT("The WebM key frame of " + itos(width) + " x " + itos(height) + " in \"" + file_name + "\" is not the video track's " + itos((int64_t)webm->getWidth()) + " x " + itos((int64_t)webm->getHeight()) + ": dropped undecoded, with the frames that depend on it.");
		}
	}
	return other_size;
}

bool VideoStreamPlaybackWebm::show_frame(WebMFrame *p_frame) {
	if (drops_undecoded(p_frame))
		return !is_late(p_frame);
	if (!video->decode(*p_frame))
		return false;
	VPXDecoder::Picture picture;
	VPXDecoder::IMAGE_ERROR got;
	while ((got = video->getImage(picture)) != VPXDecoder::NO_FRAME) {
		// Late: decoded, never shown.
		if (is_late(p_frame))
			continue;
		if (got != VPXDecoder::NO_ERROR || (uint64_t)picture.w != webm->getWidth() || (uint64_t)picture.h != webm->getHeight())
			return true;
		// Another chroma layout counts as shown and changes nothing.
		const YUVToRGBA convert = yuv_to_rgba_for(picture.chromaShiftW, picture.chromaShiftH);
		if (convert)
			frame_data.show(
			        picture.w, picture.h, [&](uint8_t *p_pixels) { convert(picture.planes[0], picture.planes[1], picture.planes[2], picture.linesize[0], picture.linesize[1], picture.w, picture.h, p_pixels); }, texture.ptr());
		return true;
	}
	return false;
}

void VideoStreamPlaybackWebm::dequeue_head() {
	const double taken = video_frames.head()->time;
	// The first frame's time less 0 is no interval between frames.
	frame_interval = frames_taken ? taken - position : 0.0;
	position = taken;
	frames_taken = frames_taken < 2 ? frames_taken + 1 : 2;
	video_frames.pop_front();
}

void VideoStreamPlaybackWebm::update(float p_delta) {
	if (!playing || paused || !video)
		return;
	if (!read_ahead())
		return;

	const double lead = video->getFramesDelay() * frame_interval;
	while (video_frames.count > 0) {
		WebMFrame *head = video_frames.head();
		if (lead + time < head->time) {
			time += p_delta;
			return;
		}
		const bool shown = show_frame(head);
		dequeue_head();
		// The last picture, shown, stays for an update even when the end of
		// the stream was read with it: the next update finds the queue
		// empty and stops.
		if (shown) {
			time += p_delta;
			return;
		}
	}
	time += p_delta;
	if (webm->isEOS())
		stop();
}

void VideoStreamPlaybackWebm::set_mix_callback(AudioMixCallback p_callback, void *p_userdata) {
	mix_callback = p_callback;
	mix_udata = p_userdata;
}

int VideoStreamPlaybackWebm::get_channels() const {
	return audio ? webm->getChannels() : 0;
}

int VideoStreamPlaybackWebm::get_mix_rate() const {
	return audio ? (int)webm->getSampleRate() : 0;
}

VideoStreamPlaybackWebm::VideoStreamPlaybackWebm() {
	texture = Ref<ImageTexture>(memnew(ImageTexture));
}

VideoStreamPlaybackWebm::~VideoStreamPlaybackWebm() {
	delete_pointers();
}

Ref<VideoStreamPlayback> VideoStreamWebm::instance_playback() {
	Ref<VideoStreamPlaybackWebm> pb = memnew(VideoStreamPlaybackWebm);
	pb->set_audio_track(audio_track);
	if (!pb->open_file(file))
		return Ref<VideoStreamPlayback>();
	return pb;
}

RES ResourceFormatLoaderVideoStreamWebm::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	VideoStreamWebm *stream = memnew(VideoStreamWebm);
	stream->set_file(p_path);
	if (r_error)
		*r_error = OK;
	return Ref<VideoStreamWebm>(stream);
}

void ResourceFormatLoaderVideoStreamWebm::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("webm");
}

bool ResourceFormatLoaderVideoStreamWebm::handles_type(const String &p_type) const {
	return p_type == "VideoStream" || p_type == "VideoStreamWebm";
}

String ResourceFormatLoaderVideoStreamWebm::get_resource_type(const String &p_path) const {
	return p_path.extension().to_lower() == "webm" ? "VideoStreamWebm" : "";
}
