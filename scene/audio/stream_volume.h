/* What the stream players share: the decibel conversions (below -79 dB the
 * volume is silence, and silence reads back as -80 dB) and installing a
 * stream's playback with its ring. */
#ifndef STREAM_VOLUME_H
#define STREAM_VOLUME_H

#include "core/math/math_funcs.h"
#include "core/os/thread_safe.h"
#include "scene/resources/audio_stream.h"
#include "servers/audio/audio_rb_resampler.h"
#include "servers/audio_server.h"

inline float stream_volume_from_db(float p_db) {
	return p_db < -79 ? 0.0f : (float)Math::db2linear(p_db);
}

inline float stream_volume_to_db(float p_volume) {
	return p_volume == 0 ? -80.0f : (float)Math::linear2db(p_volume);
}

/* Makes p_stream's playback with the player's loop settings and installs it
 * in r_playback, the ring laid out for it, under the driver lock and the
 * player's p_lock. A refused setup would keep a ring laid out for the
 * previous stream's channels: without a ring the player is silent instead. */
inline void stream_player_install(Ref<AudioStream> p_stream, bool p_loop, float p_loop_point, int p_mix_rate, int p_buffering_ms,
        const ThreadSafe &p_lock, Ref<AudioStreamPlayback> &r_playback, AudioRBResampler &r_resampler) {
	Ref<AudioStreamPlayback> made;
	if (p_stream.is_valid())
		made = p_stream->instance_playback();
	if (made.is_valid()) {
		made->set_loop(p_loop);
		made->set_loop_restart_time(p_loop_point);
	}
	AudioServer *audio = AudioServer::get_singleton();
	if (audio)
		audio->lock();
	{
		MutexLock<const ThreadSafe> guard(&p_lock);
		r_playback = made;
		// A playback without channels (its decoder refused the file, and
		// said so) has nothing to lay a ring out for.
		if (made.is_null() || made->get_channels() == 0 || r_resampler.setup(made->get_channels(), made->get_mix_rate(), p_mix_rate, p_buffering_ms, made->get_minimum_buffer_size()) != OK)
			r_resampler.clear();
	}
	if (audio)
		audio->unlock();
}

#endif // STREAM_VOLUME_H
