/* Ogg Theora videos ("ogv", "ogm") with optional Vorbis sound: the resource
 * names a file, each playback demuxes it with libogg through FileAccess,
 * decodes pictures with libtheora and sound with libvorbis, shows at most one
 * picture per update in its one texture and hands the sound to the player's
 * mix callback. theora_headers and vorbis_headers are non-zero exactly while
 * their stream states are set up; decoder exists only once all three Theora
 * headers were read, the picture fits an Image and the frame the picture
 * budget of the file's source. play without a file leaves it not playing. */
#ifndef VIDEO_STREAM_THEORA_H
#define VIDEO_STREAM_THEORA_H

#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "core/io/resource_loader.h"
#include "core/math/math_2d.h"
#include "core/os/file_access.h"
#include "modules/theora/video_frame_buffer.h"
#include "scene/resources/video_stream.h"

class VideoStreamPlaybackTheora : public VideoStreamPlayback {
	OBJ_TYPE(VideoStreamPlaybackTheora, VideoStreamPlayback);

	enum {
		READ_CHUNK = 4096, // bytes read into the synchroniser at a time
		AUDIO_CHUNK = 4096, // samples handed to the callback at a time
	};

	VideoFrameBuffer frame_data;
	FileAccess *file = nullptr;
	String file_name;
	// 64 bits: 32 would wrap after about 12 hours at 48 kHz and stall the clock.
	int64_t audio_frames_written = 0;
	Point2i size;
	bool theora_eos = false;
	bool vorbis_eos = false;

	ogg_sync_state sync_state;
	ogg_page page;
	ogg_stream_state vorbis_stream;
	ogg_stream_state theora_stream;
	th_info video_info;
	th_comment video_comment;
	th_dec_ctx *decoder = nullptr;
	vorbis_info audio_info;
	vorbis_dsp_state audio_dsp;
	vorbis_block audio_block;
	vorbis_comment audio_comment;
	bool audio_synthesis = false; // audio_dsp and audio_block are set up
	th_pixel_fmt pixel_format = TH_PF_420;

	double frame_time = 0.0;
	int theora_headers = 0;
	int vorbis_headers = 0;
	bool playing = false;
	double time = 0.0;
	double delay_compensation = 0.0;
	Ref<ImageTexture> texture;
	AudioMixCallback mix_callback = nullptr;
	void *mix_udata = nullptr;
	bool paused = false;
	int audio_track = 0;

	int buffer_data();
	void queue_page(ogg_page *p_page);
	void clear();
	float get_time() const;
	void video_write();
	/* set_file's steps after the file is open. */
	void read_stream_starts(th_setup_info **r_setup);
	bool read_remaining_headers(th_setup_info **r_setup);
	void start_theora(th_setup_info *p_setup);
	void start_vorbis();
	/* update's audio step: ends when no packet is left or the callback took
	 * fewer frames than offered; true when it moved the sound on. */
	bool hand_on_audio(bool &r_audio_done);
	/* update's video step: true once a picture not before the clock is decoded. */
	bool decode_video(bool &r_stopped);

public:
	void set_file(const String &p_file);

	virtual void stop() override;
	virtual void play() override;
	virtual bool is_playing() const override { return playing; }

	virtual void set_paused(bool p_paused) override { paused = p_paused; }
	virtual bool is_paused(bool) const override { return paused; }

	virtual void set_loop(bool) override {}
	virtual bool has_loop() const override { return false; }

	virtual float get_length() const override { return 0.0f; }
	virtual float get_pos() const override { return get_time(); }
	virtual void seek_pos(float) override {}

	virtual void set_audio_track(int p_idx) override { audio_track = p_idx; }

	virtual Ref<Texture> get_texture() override { return texture; }
	virtual void update(float p_delta) override;

	virtual void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override;
	virtual int get_channels() const override;
	virtual int get_mix_rate() const override;

	virtual String get_stream_name() const { return ""; }
	virtual int get_loop_count() const { return 0; }

	VideoStreamPlaybackTheora();
	~VideoStreamPlaybackTheora();
};

class VideoStreamTheora : public VideoStream {
	OBJ_TYPE(VideoStreamTheora, VideoStream);

	String file;
	int audio_track = 0;

public:
	void set_file(const String &p_file) { file = p_file; }
	String get_file() const { return file; }

	virtual void set_audio_track(int p_track) override { audio_track = p_track; }
	virtual Ref<VideoStreamPlayback> instance_playback() override;
};

class ResourceFormatLoaderVideoStreamTheora : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif // VIDEO_STREAM_THEORA_H
