/* The video stream interfaces the stream modules implement: VideoStream is a
 * playable video with audio tracks, VideoStreamPlayback one decoding cursor
 * that draws every frame into the one texture it hands out and pushes its
 * audio through the player's callback. The playback is a Resource, unlike its
 * audio twin. Every concrete stream is saved as a "VideoStream". The virtual
 * slots keep their order. */
#ifndef VIDEO_STREAM_H
#define VIDEO_STREAM_H

#include "core/resource.h"
#include "scene/resources/texture.h"

class VideoStreamPlayback : public Resource {
	OBJ_TYPE(VideoStreamPlayback, Resource);

protected:
	static void _bind_methods();

public:
	/* Takes interleaved 16-bit frames and answers how many it accepted; the
	 * playback keeps the rest for the next call. */
	typedef int (*AudioMixCallback)(void *p_udata, const int16_t *p_data, int p_frames);

	virtual void stop() = 0;
	virtual void play() = 0;
	virtual bool is_playing() const = 0;

	virtual void set_paused(bool p_paused) = 0;
	/* The argument is not looked at. */
	virtual bool is_paused(bool p_paused) const = 0;

	virtual void set_loop(bool p_enable) = 0;
	virtual bool has_loop() const = 0;

	virtual float get_length() const = 0;
	virtual float get_pos() const = 0;
	virtual void seek_pos(float p_time) = 0;

	virtual void set_audio_track(int p_idx) = 0;

	/* The same texture for the playback's whole life. */
	virtual Ref<Texture> get_texture() = 0;
	/* Decodes what is due p_delta seconds on, refreshes the texture and
	 * pushes the decoded audio through the callback. */
	virtual void update(float p_delta) = 0;

	virtual void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) = 0;
	/* 0: no audio. */
	virtual int get_channels() const = 0;
	virtual int get_mix_rate() const = 0;
};

class VideoStream : public Resource {
	OBJ_TYPE(VideoStream, Resource);

public:
	/* Chooses the track the next instance_playback decodes. */
	virtual void set_audio_track(int p_track) = 0;
	virtual Ref<VideoStreamPlayback> instance_playback() = 0;

	virtual String get_save_type() const override { return "VideoStream"; }
};

#endif // VIDEO_STREAM_H
