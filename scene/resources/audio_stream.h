/* The audio stream interfaces the stream modules implement: AudioStream is a
 * piece of playable audio, AudioStreamPlayback one decoding cursor over it,
 * made fresh by each instance_playback so that two players of one stream
 * decode independently. Every concrete stream is saved as an "AudioStream".
 * The virtual slots keep their order; times are seconds, sizes frames of one
 * 16-bit value per channel. */
#ifndef AUDIO_STREAM_H
#define AUDIO_STREAM_H

#include "core/resource.h"

class AudioStreamPlayback : public Reference {
	OBJ_TYPE(AudioStreamPlayback, Reference);

protected:
	static void _bind_methods();

public:
	virtual void play(float p_from_pos = 0) = 0;
	virtual void stop() = 0;
	/* Turns false by itself when mix reaches the end without a loop. */
	virtual bool is_playing() const = 0;

	virtual void set_loop(bool p_enable) = 0;
	virtual bool has_loop() const = 0;
	virtual void set_loop_restart_time(float p_time) = 0;
	virtual int get_loop_count() const = 0;

	virtual float get_pos() const = 0;
	virtual void seek_pos(float p_time) = 0;

	/* Decodes at most p_frames frames, interleaved by channel, into p_buffer
	 * and answers how many it wrote. */
	virtual int mix(int16_t *p_buffer, int p_frames) = 0;

	virtual float get_length() const = 0;
	virtual String get_stream_name() const = 0;

	virtual int get_channels() const = 0;
	virtual int get_mix_rate() const = 0;
	/* The fewest frames the player's ring must hold; 0 for any size. */
	virtual int get_minimum_buffer_size() const = 0;
};

class AudioStream : public Resource {
	OBJ_TYPE(AudioStream, Resource);

protected:
	static void _bind_methods();

public:
	/* A new playback, stopped, never null. */
	virtual Ref<AudioStreamPlayback> instance_playback() = 0;

	virtual String get_save_type() const override { return "AudioStream"; }
};

#endif // AUDIO_STREAM_H
