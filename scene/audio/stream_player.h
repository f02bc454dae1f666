/* StreamPlayer: plays one AudioStream through a server stream it owns for
 * its whole life. The audio server's stream thread refills a ring from the
 * playback (sp_update), the driver's mixing thread resamples out of it
 * (sp_mix) without a lock; the ring's buffers change only in set_stream and
 * the destructor, while neither thread can be inside. The playback is
 * reached from the main thread and the stream thread only under the node's
 * own lock; the end of a stream comes back through a deferred _do_stop. */
#ifndef STREAM_PLAYER_H
#define STREAM_PLAYER_H

#include <atomic>

#include "core/os/thread_safe.h"
#include "scene/main/node.h"
#include "scene/resources/audio_stream.h"
#include "servers/audio/audio_rb_resampler.h"
#include "servers/audio_server.h"

class StreamPlayer : public Node {
	OBJ_TYPE(StreamPlayer, Node);

	class InternalStream : public AudioServer::AudioStream {
	public:
		StreamPlayer *player = nullptr;
		int get_channel_count() const override { return player->sp_get_channel_count(); }
		void set_mix_rate(int p_rate) override { player->sp_set_mix_rate(p_rate); }
		bool mix(int32_t *p_buffer, int p_frames) override { return player->sp_mix(p_buffer, p_frames); }
		void update() override { player->sp_update(); }
	};

	InternalStream internal_stream;
	/* Guards the playback against the stream thread's refill. */
	ThreadSafe playback_lock;
	Ref<AudioStreamPlayback> playback;
	Ref<AudioStream> stream;
	int server_mix_rate = 1;
	RID server_stream;
	std::atomic<bool> paused{ false };
	bool autoplay = false;
	bool loop = false;
	float volume = 1.0f;
	float loop_point = 0.0f;
	int buffering_ms = 500;
	std::atomic<bool> stop_requested{ false };
	float resume_pos = -1.0f;
	AudioRBResampler resampler;
	bool play_flag = false;

	int sp_get_channel_count() const;
	void sp_set_mix_rate(int p_rate) { server_mix_rate = p_rate; }
	bool sp_mix(int32_t *p_buffer, int p_frames);
	void sp_update();

	void _stop_procedure();
	void _restart(float p_from_pos);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_stream(const Ref<AudioStream> &p_stream);
	Ref<AudioStream> get_stream() const { return stream; }

	void play(float p_from_pos = 0);
	void stop();
	bool is_playing() const;

	void set_paused(bool p_paused) { paused = p_paused; }
	bool is_paused() const { return paused; }

	void set_loop(bool p_enable);
	bool has_loop() const { return loop; }

	void set_volume(float p_volume);
	float get_volume() const { return volume; }
	void set_volume_db(float p_db);
	float get_volume_db() const;

	void set_buffering_msec(int p_msec) { buffering_ms = p_msec; }
	int get_buffering_msec() const { return buffering_ms; }

	void set_loop_restart_time(float p_time);
	float get_loop_restart_time() const { return loop_point; }

	String get_stream_name() const;
	int get_loop_count() const;
	float get_pos() const;
	void seek_pos(float p_time);
	float get_length() const;

	void set_autoplay(bool p_enable) { autoplay = p_enable; }
	bool has_autoplay() const { return autoplay; }

	void _set_play(bool p_play);
	bool _get_play() const { return play_flag; }
	void _do_stop();

	StreamPlayer();
	~StreamPlayer();
};

#endif // STREAM_PLAYER_H
