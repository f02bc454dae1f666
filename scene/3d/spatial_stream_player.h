/* SpatialStreamPlayer: plays one AudioStream as the positional stream of
 * its SpatialPlayer source. The positional server's stream, run by the
 * audio server's stream thread under that server's lock, refills the ring
 * (sp_update, under the node's lock); its mix drains the ring on the mixing
 * thread without a lock. play and stop attach and detach the stream with
 * the node's lock released, as the stream thread takes the server's lock
 * before the node's. */
#ifndef SPATIAL_STREAM_PLAYER_H
#define SPATIAL_STREAM_PLAYER_H

#include <atomic>

#include "core/os/thread_safe.h"
#include "scene/3d/spatial_player.h"
#include "scene/resources/audio_stream.h"
#include "servers/audio/audio_rb_resampler.h"
#include "servers/audio_server.h"

class SpatialStreamPlayer : public SpatialPlayer {
	OBJ_TYPE(SpatialStreamPlayer, SpatialPlayer);

	class InternalStream : public AudioServer::AudioStream {
	public:
		SpatialStreamPlayer *player = nullptr;
		int get_channel_count() const override { return player->sp_get_channel_count(); }
		void set_mix_rate(int p_rate) override { player->sp_set_mix_rate(p_rate); }
		bool mix(int32_t *p_buffer, int p_frames) override { return player->sp_mix(p_buffer, p_frames); }
		void update() override { player->sp_update(); }
	};

	/* Guards the ring's producer side and the playback. */
	ThreadSafe lock;
	InternalStream internal_stream;
	Ref<AudioStreamPlayback> playback;
	Ref<AudioStream> stream;
	std::atomic<int> sp_mix_rate{ 1 };
	RID stream_rid;
	std::atomic<bool> paused{ false };
	bool autoplay = false;
	bool loop = false;
	float volume = 1.0f;
	float loop_point = 0.0f;
	int buffering_ms = 500;
	AudioRBResampler resampler;
	bool play_flag = false;

	int sp_get_channel_count() const;
	void sp_set_mix_rate(int p_rate) { sp_mix_rate = p_rate; }
	bool sp_mix(int32_t *p_buffer, int p_frames);
	void sp_update();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_stream(const Ref<AudioStream> &p_stream);
	Ref<AudioStream> get_stream() const { return stream; }

	void play(float p_from = 0);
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

	SpatialStreamPlayer();
	~SpatialStreamPlayer();
};

#endif // SPATIAL_STREAM_PLAYER_H
