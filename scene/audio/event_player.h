/* EventPlayer: plays one EventStream on the mixer's voices through the
 * stream's own playback, which the mixing thread drives under the driver
 * lock. The node keeps the settings it passes on (loop, pause, volume,
 * pitch, tempo, a volume per channel) and reaches the playback only while
 * holding the audio server's lock, so no call overlaps the mixer's. */
#ifndef EVENT_PLAYER_H
#define EVENT_PLAYER_H

#include "scene/main/node.h"
#include "scene/resources/event_stream.h"

class EventPlayer : public Node {
	OBJ_TYPE(EventPlayer, Node);

public:
	enum {
		MAX_CHANNELS = 256
	};

private:
	Ref<EventStreamPlayback> playback;
	Ref<EventStream> stream;
	bool paused = false;
	bool autoplay = false;
	bool loop = false;
	float volume = 1.0f;
	float tempo_scale = 1.0f;
	float pitch_scale = 1.0f;
	float channel_volume[MAX_CHANNELS];
	bool play_flag = false;

	void _stop_procedure();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_stream(const Ref<EventStream> &p_stream);
	Ref<EventStream> get_stream() const { return stream; }

	void play();
	void stop();
	bool is_playing() const;

	void set_paused(bool p_paused);
	bool is_paused() const { return paused; }

	void set_loop(bool p_enable);
	bool has_loop() const { return loop; }

	void set_volume(float p_volume);
	float get_volume() const { return volume; }
	void set_volume_db(float p_db);
	float get_volume_db() const;

	void set_pitch_scale(float p_pitch_scale);
	float get_pitch_scale() const { return pitch_scale; }
	void set_tempo_scale(float p_tempo_scale);
	float get_tempo_scale() const { return tempo_scale; }

	String get_stream_name() const;
	int get_loop_count() const;
	float get_pos() const;
	void seek_pos(float p_time);
	float get_length() const;

	void set_autoplay(bool p_enable) { autoplay = p_enable; }
	bool has_autoplay() const { return autoplay; }

	void set_channel_volume(int p_channel, float p_volume);
	float get_channel_volume(int p_channel) const;
	float get_channel_last_note_time(int p_channel) const;

	void _set_play(bool p_play);
	bool _get_play() const { return play_flag; }

	EventPlayer();
};

#endif // EVENT_PLAYER_H
