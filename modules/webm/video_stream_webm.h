/* WebM videos ("webm": VP8 or VP9 with optional Vorbis or Opus sound): the
 * resource names a file, each playback opens it through the WebM demuxer and
 * decoder layer, reads video frames ahead into a queue of reusable frames,
 * shows at most one picture per update in its one texture and hands the sound
 * to the player's mix callback, keeping what it does not accept. Invariants:
 * each queue holds at most MAX_QUEUED frames (the sound queue one spare
 * more); pending_offset is -1 or in
 * 0..decoded_frames-1; without webm there are no decoders and no frames. */
#ifndef VIDEO_STREAM_WEBM_H
#define VIDEO_STREAM_WEBM_H

#include "core/io/resource_loader.h"
#include "modules/theora/video_frame_buffer.h"
#include "modules/webm/mkv_reader.h"
#include "scene/resources/video_stream.h"

class WebMDemuxer;
class WebMFrame;
class VPXDecoder;
class OpusVorbisDecoder;

/* Frames read ahead: the first `count` of the `capacity` slots are queued in
 * file order, the others hold spare frames for reuse; every slot holds a
 * frame. */
struct WebMFrameQueue {
	WebMFrame **frames = nullptr;
	int count = 0;
	int capacity = 0;

	WebMFrame *head() const { return frames[0]; }
	WebMFrame *back() const { return frames[count - 1]; }
	/* The first spare slot's frame; there is one when count < capacity. */
	WebMFrame *spare() const { return frames[count]; }
	/* One more slot holding an empty frame; false (nothing changed) when
	 * the array or the frame cannot be had. */
	bool grow();
	/* The head goes to the first spare slot. */
	void pop_front();
	void release();
};

class VideoStreamPlaybackWebm : public VideoStreamPlayback {
	OBJ_TYPE(VideoStreamPlaybackWebm, VideoStreamPlayback);

	enum {
		DECODER_THREADS = 8,
		// Read-ahead ends here even while the callback takes all the sound,
		// so the queue never grows with the file.
		MAX_QUEUED = 64,
		MAX_SIZE = 16384, // the largest picture an Image holds
	};

	String file_name;
	int audio_track = 0;

	WebMDemuxer *webm = nullptr;
	VPXDecoder *video = nullptr;
	OpusVorbisDecoder *audio = nullptr;

	WebMFrameQueue video_frames;
	// Sound packets read while the callback takes nothing more, decoded in
	// order once it takes again; empty without audio.
	WebMFrameQueue audio_frames;

	int decoded_frames = 0;
	int pending_offset = -1;

	AudioMixCallback mix_callback = nullptr;
	void *mix_udata = nullptr;

	bool playing = false;
	bool paused = false;

	double delay_compensation = 0.0;
	double time = 0.0;
	double frame_interval = 0.0;
	double position = 0.0;
	int frames_taken = 0; // counted up to 2: the interval is known from then on
	// From a frame that sets another size than the track's to the next frame
	// that sets a size: frames are dropped undecoded (reported once an open).
	bool other_size = false;
	bool other_size_reported = false;

	VideoFrameBuffer frame_data;
	Ref<ImageTexture> texture;

	int16_t *pcm = nullptr;

	void delete_pointers();
	/* Offers p_frames frames of pcm from p_from; true when all were taken. */
	bool offer_pcm(int p_from, int p_frames);
	/* A spare slot in p_queue, growing it by one when it has none; reports
	 * and leaves it as it was when it cannot grow. */
	void ensure_spare(WebMFrameQueue &p_queue);
	/* update's reading: fills the queue and hands on sound; false when the
	 * queue could not grow (update ends at once). */
	bool read_ahead();
	/* Decodes the queued packets in order while the callback takes all. */
	bool hand_on_sound();
	bool is_late(const WebMFrame *p_frame) const;
	/* Whether p_frame is dropped before decoding for the size it or the
	 * frame it depends on sets. */
	bool drops_undecoded(const WebMFrame *p_frame);
	/* Decodes the head frame F; true when one of its pictures counted as shown. */
	bool show_frame(WebMFrame *p_frame);
	void dequeue_head();

public:
	bool open_file(const String &p_file);

	virtual void stop() override;
	virtual void play() override;
	virtual bool is_playing() const override { return playing; }

	virtual void set_paused(bool p_paused) override { paused = p_paused; }
	virtual bool is_paused(bool) const override { return paused; }

	virtual void set_loop(bool) override {}
	virtual bool has_loop() const override { return false; }

	virtual float get_length() const override;
	virtual float get_pos() const override { return (float)position; }
	virtual void seek_pos(float) override {}

	virtual void set_audio_track(int p_idx) override { audio_track = p_idx; }

	virtual Ref<Texture> get_texture() override { return texture; }
	virtual void update(float p_delta) override;

	virtual void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override;
	virtual int get_channels() const override;
	virtual int get_mix_rate() const override;

	VideoStreamPlaybackWebm();
	~VideoStreamPlaybackWebm();
};

class VideoStreamWebm : public VideoStream {
	OBJ_TYPE(VideoStreamWebm, VideoStream);

	String file;
	int audio_track = 0;

public:
	virtual void set_audio_track(int p_track) override { audio_track = p_track; }
	virtual Ref<VideoStreamPlayback> instance_playback() override;
	virtual void set_file(const String &p_file) { file = p_file; }
	String get_file() const { return file; }
};

class ResourceFormatLoaderVideoStreamWebm : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif // VIDEO_STREAM_WEBM_H
