/* VideoPlayer: a control that plays a VideoStream. The playback is advanced
 * once per process step and its frame texture drawn over the control; its
 * decoded sound goes through a resampler ring (written here on the main
 * thread, read by the audio server's mixing thread) into an audio-server
 * stream. The ring is made, emptied and released only while the audio
 * server's lock keeps the mixer out. */
#ifndef VIDEO_PLAYER_H
#define VIDEO_PLAYER_H

#include <atomic>

#include "scene/gui/control.h"
#include "scene/resources/video_stream.h"
#include "servers/audio/audio_rb_resampler.h"
#include "servers/audio_server.h"

class VideoPlayer : public Control {
	OBJ_TYPE(VideoPlayer, Control);

	class InternalStream : public AudioServer::AudioStream {
	public:
		VideoPlayer *player;
		int get_channel_count() const override;
		void set_mix_rate(int p_rate) override;
		bool mix(int32_t *p_buffer, int p_frames) override;
		void update() override {}
		explicit InternalStream(VideoPlayer *p_player)
		    : player(p_player) {}
	};

	InternalStream internal_stream{ this };
	Ref<VideoStreamPlayback> playback;
	Ref<VideoStream> stream;
	RID audio_stream_rid;
	Ref<ImageTexture> frame_texture;
	AudioRBResampler resampler;
	// Read by the audio threads through get_channel_count; set only while
	// the audio server's lock is held.
	std::atomic<int> stream_channels{ 0 };
	bool paused = false;
	bool autoplay = false;
	float volume = 1.0f;
	double last_process_time = 0;
	bool expand = true;
	int buffering_msec = 500;
	int output_mix_rate = 44100;
	int audio_track = 0;
	bool reported_no_ring = false;

	static int _audio_mix_callback(void *p_udata, const int16_t *p_data, int p_frames);
	void _set_ring(int p_channels, int p_source_rate);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	/* The stored ring length is held to this range when the ring is made. */
	enum {
		MIN_BUFFERING_MSEC = 1,
		MAX_BUFFERING_MSEC = 10000
	};

	Size2 get_minimum_size() const override;

	void set_stream(const Ref<VideoStream> &p_stream);
	Ref<VideoStream> get_stream() const { return stream; }

	void play();
	void stop();
	bool is_playing() const;

	void set_paused(bool p_paused);
	bool is_paused() const { return paused; }

	void set_volume(float p_vol) { volume = p_vol; }
	float get_volume() const { return volume; }
	void set_volume_db(float p_db);
	float get_volume_db() const;

	void set_audio_track(int p_track) { audio_track = p_track; }
	int get_audio_track() const { return audio_track; }
	void set_buffering_msec(int p_msec) { buffering_msec = p_msec; }
	int get_buffering_msec() const { return buffering_msec; }
	void set_autoplay(bool p_enable) { autoplay = p_enable; }
	bool has_autoplay() const { return autoplay; }
	void set_expand(bool p_expand);
	bool has_expand() const { return expand; }

	String get_stream_name() const;
	float get_stream_pos() const;
	Ref<Texture> get_video_texture();

	RID get_audio_stream_rid() const { return audio_stream_rid; }
	/* Frames the ring holds; 0 without one. For tools that watch the fill. */
	bool has_audio_ring() const { return resampler.has_buffers(); }
	int get_audio_ring_free_frames() const { return resampler.has_buffers() ? resampler.get_free_frames() : 0; }

	VideoPlayer();
	~VideoPlayer();
};

#endif // VIDEO_PLAYER_H
