/* Event streams: music made of events (notes, effects) that drive the audio
 * mixer's channels themselves. EventStreamPlayback registers one server
 * event stream for its life and switches it on only while playing; while on,
 * the audio server calls _update on its mixing thread before each mixed
 * chunk. The stream is switched on only after _play succeeded and off (under
 * the driver lock) before _stop runs, so _update never overlaps either.
 * Teardown: every subclass destructor calls _release_stream first, so the
 * mixing thread is done with the object before any subclass state goes. */
#ifndef EVENT_STREAM_H
#define EVENT_STREAM_H

#include "core/resource.h"
#include "servers/audio_server.h"

class EventStreamPlayback : public Reference {
	OBJ_TYPE(EventStreamPlayback, Reference);

	class InternalEventStream : public AudioServer::EventStream {
	public:
		EventStreamPlayback *playback = nullptr;
		void update(uint64_t p_usec) override;
	};

	InternalEventStream internal_stream;
	RID stream;
	bool playing = false;

protected:
	virtual AudioMixer *_get_mixer();
	virtual Error _play() = 0;
	/* On the mixing thread, under the driver lock. */
	virtual void _update(AudioMixer *p_mixer, uint64_t p_usec) = 0;
	virtual void _stop() = 0;

	/* Switches the server stream off and frees it: once it returns no
	 * _update runs or follows. Idempotent; does not call _stop. */
	void _release_stream();

public:
	/* Restarts a playing playback; _play's error is returned unchanged. */
	virtual Error play();
	/* A no-op when not playing. */
	virtual void stop();
	virtual bool is_playing() const;

	virtual void set_paused(bool p_paused) = 0;
	virtual bool is_paused() const = 0;

	virtual void set_loop(bool p_loop) = 0;
	virtual bool is_loop_enabled() const = 0;

	virtual int get_loop_count() const = 0;

	virtual float get_pos() const = 0;
	virtual void seek_pos(float p_time) = 0;

	virtual void set_volume(float p_volume) = 0;
	virtual float get_volume() const = 0;

	virtual void set_pitch_scale(float p_pitch_scale) = 0;
	virtual float get_pitch_scale() const = 0;

	virtual void set_tempo_scale(float p_tempo_scale) = 0;
	virtual float get_tempo_scale() const = 0;

	virtual void set_channel_volume(int p_channel, float p_volume) = 0;
	virtual float get_channel_volume(int p_channel) const = 0;

	virtual float get_last_note_time(int p_channel) const = 0;

	/* The server stream (empty once released). */
	RID get_stream_rid() const { return stream; }

	EventStreamPlayback();
	~EventStreamPlayback();
};

/* A piece of event music; each instance_playback is an independent cursor. */
class EventStream : public Resource {
	OBJ_TYPE(EventStream, Resource);

public:
	virtual Ref<EventStreamPlayback> instance_playback() = 0;

	virtual String get_stream_name() const = 0;
	virtual float get_length() const = 0;
	virtual int get_channel_count() const = 0;
};

#endif // EVENT_STREAM_H
