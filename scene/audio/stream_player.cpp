/* StreamPlayer's refill and mixing, the stop procedure every stopping path
 * shares, and its script registration. A setup the resampler refuses, or a
 * stream that gives no playback, leaves the player without a ring: silent,
 * never finishing, while the stream's own getters still answer. */
#include "scene/audio/stream_player.h"

#include "core/object_type_db.h"
#include "scene/audio/stream_volume.h"
#include "scene/main/scene_main_loop.h"

// Can be null when no server exists, which is why callers test the result before using it.
static AudioServer *audio() {
	return AudioServer::get_singleton();
}

/* The ring's layout is the playback's whenever there is a ring; read from
 * the resampler, which changes only under the driver lock the mixing thread
 * holds. */
int StreamPlayer::sp_get_channel_count() const {
	return resampler.get_channel_count();
}

bool StreamPlayer::sp_mix(int32_t *p_buffer, int p_frames) {
	// While paused the ring is not read, so its frames stay where they are and output goes on from
	// the same place afterwards. Relaxed order is enough because the flag publishes no other data.
	if (!resampler.has_buffers() || paused.load(std::memory_order_relaxed))
		return false;
	return resampler.mix(p_buffer, p_frames);
}

void StreamPlayer::sp_update() {
	// A pause stops the refill as well, and with it the test for the end of the stream: a paused
	// player does not finish.
	if (paused.load(std::memory_order_relaxed) || !resampler.has_buffers())
		return;
	// Held for the whole refill, so a stop, seek or loop change on the main thread waits until the
	// playback has finished mixing.
	MutexLock<const ThreadSafe> guard(&playback_lock);
	if (playback.is_null())
		return;
	if (playback->is_playing()) {
		const int todo = resampler.get_free_frames();
		const int done = playback->mix(resampler.get_staging_buffer(), todo);
		// A playback that has ended may still have frames in the ring, so the end is reported only
		// once they are drained and the tail has been heard. The exchange lets the first update
		// after that queue the call; later ones see true and do nothing until _stop_procedure
		// resets the flag.
		resampler.write(done);
	} else if (resampler.is_drained() && !stop_requested.exchange(true)) {
		// Deferred because this can run on the stream thread with playback_lock held, while
		// stopping deactivates the server stream and so waits for that very thread.
		call_deferred("_do_stop");
	}
}

/* Only in the tree with a playback. Once stream_set_active returns, neither
 * audio thread is inside the player, so the ring may be emptied. */
void StreamPlayer::_stop_procedure() {
	if (audio() && server_stream.is_valid())
		audio()->stream_set_active(server_stream, false);
	// Cleared after the deactivation, when no update can set it again behind this line. The next
	// end of stream can then be reported.
	stop_requested = false;
	{
		MutexLock<const ThreadSafe> guard(&playback_lock);
		playback->stop();
	}
	resampler.reset_positions();
}

/* Stop, start the playback at p_from_pos, fill the ring, then let the
 * server mix it. */
void StreamPlayer::_restart(float p_from_pos) {
	_stop_procedure();
	{
		// The inner block gives the lock back before sp_update takes it for itself.
		MutexLock<const ThreadSafe> guard(&playback_lock);
		playback->play(p_from_pos);
	}
	// Called here on the main thread while the server stream is still inactive, so the mixing
	// thread finds frames waiting at its first call. A paused player skips this and starts with an
	// empty ring.
	sp_update();
	if (audio() && server_stream.is_valid()) {
		audio()->stream_set_active(server_stream, true);
		audio()->stream_set_volume_scale(server_stream, volume);
	}
}

void StreamPlayer::set_stream(const Ref<AudioStream> &p_stream) {
	// The stop comes before the install, so neither audio thread is working on the old playback or
	// ring when they are replaced. The new stream is not started.
	if (is_inside_tree() && playback.is_valid())
		_stop_procedure();
	stream = p_stream;
	// Buffering time and mix rate are read only here. A later set_buffering_msec therefore takes
	// effect with the next set_stream, not on the ring in use.
	stream_player_install(stream, loop, loop_point, server_mix_rate, buffering_ms, playback_lock, playback, resampler);
}

void StreamPlayer::play(float p_from_pos) {
	ERR_FAIL_COND(!is_inside_tree());
	if (playback.is_null() || !resampler.has_buffers())
		return;
	_restart(p_from_pos);
}

void StreamPlayer::stop() {
	// Stopping by hand emits no signal; "finished" comes from _do_stop alone.
	if (is_inside_tree() && playback.is_valid())
		_stop_procedure();
}

bool StreamPlayer::is_playing() const {
	if (playback.is_null())
		return false;
	{
		MutexLock<const ThreadSafe> guard(&playback_lock);
		// The playback runs ahead of the output, so its end is not yet the end of the sound: the
		// answer stays true until the ring is drained. Pausing does not change it.
		if (playback->is_playing())
			return true;
	}
	return !resampler.is_drained();
}

void StreamPlayer::set_loop(bool p_enable) {
	// Kept in the field as well as passed on, since set_stream gives the value to each playback it
	// makes.
	loop = p_enable;
	MutexLock<const ThreadSafe> guard(&playback_lock);
	if (playback.is_valid())
		playback->set_loop(p_enable);
}

void StreamPlayer::set_loop_restart_time(float p_time) {
	loop_point = p_time;
	MutexLock<const ThreadSafe> guard(&playback_lock);
	if (playback.is_valid())
		playback->set_loop_restart_time(p_time);
}

void StreamPlayer::set_volume(float p_volume) {
	volume = p_volume;
	if (audio() && server_stream.is_valid())
		audio()->stream_set_volume_scale(server_stream, p_volume);
}

void StreamPlayer::set_volume_db(float p_db) {
	set_volume(stream_volume_from_db(p_db));
}

float StreamPlayer::get_volume_db() const {
	// The conversion does not return every value that was set: -79.5 dB is below -79, is stored as
	// volume 0 and reads back as -80.
	return stream_volume_to_db(volume);
}

String StreamPlayer::get_stream_name() const {
	if (stream.is_null())
		return "<No Stream>";
	return stream->get_name();
}

int StreamPlayer::get_loop_count() const {
	MutexLock<const ThreadSafe> guard(&playback_lock);
	return playback.is_valid() ? playback->get_loop_count() : 0;
}

float StreamPlayer::get_pos() const {
	MutexLock<const ThreadSafe> guard(&playback_lock);
	// This is the position the playback has mixed up to, ahead of what is heard by the frames
	// still waiting in the ring.
	return playback.is_valid() ? playback->get_pos() : 0;
}

float StreamPlayer::get_length() const {
	MutexLock<const ThreadSafe> guard(&playback_lock);
	return playback.is_valid() ? playback->get_length() : 0;
}

/* In the tree a seek restarts the playback; a player that was playing is
 * refilled and mixed again as play does, so output resumes at the new
 * place. */
void StreamPlayer::seek_pos(float p_time) {
	if (playback.is_null())
		return;
	// Outside the tree only the playback is moved; the ring is not filled and the server stream
	// not activated.
	if (!is_inside_tree()) {
		MutexLock<const ThreadSafe> guard(&playback_lock);
		playback->play(p_time);
		return;
	}
	if (is_playing()) {
		_restart(p_time);
		return;
	}
	// The player was silent, so the server stream is left inactive after the move.
	_stop_procedure();
	MutexLock<const ThreadSafe> guard(&playback_lock);
	playback->play(p_time);
}

void StreamPlayer::_set_play(bool p_play) {
	// The flag reads back what was last set, not whether sound is coming out; is_playing tells
	// that.
	play_flag = p_play;
	if (!is_inside_tree())
		return;
	if (p_play)
		play(0);
	else if (playback.is_valid())
		_stop_procedure();
}

void StreamPlayer::_do_stop() {
	// The call was queued earlier, so the node may have left the tree or lost its playback by now.
	// The signal comes last, so a handler that calls play starts from a stopped player and is not
	// stopped again.
	if (is_inside_tree() && playback.is_valid())
		_stop_procedure();
	emit_signal("finished");
}

void StreamPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (stream.is_null() || get_tree()->is_editor_hint())
				break;
			// A position saved on leaving the tree goes before autoplay; 0 is a real position, so
			// -1 stands for none. Leaving at 12.5 seconds stores 12.5, and the next entry plays
			// from there and resets the field to -1.
			if (resume_pos >= 0) {
				const float from = resume_pos;
				resume_pos = -1;
				play(from);
			} else if (autoplay) {
				play(0);
				// Autoplay works once: has_autoplay is false afterwards, and a later entry starts
				// nothing unless a position was saved.
				autoplay = false;
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Has to be read before the stop below, which ends the playback whose position is
			// wanted.
			if (is_playing())
				resume_pos = get_pos();
			if (playback.is_valid())
				_stop_procedure();
		} break;
	}
}

void StreamPlayer::_bind_methods() {
	ObjectTypeDB::bind_method("set_stream", &StreamPlayer::set_stream);
	ObjectTypeDB::bind_method("get_stream:AudioStream", &StreamPlayer::get_stream);
	ObjectTypeDB::bind_method("play", &StreamPlayer::play, 0);
	ObjectTypeDB::bind_method("stop", &StreamPlayer::stop);
	ObjectTypeDB::bind_method("is_playing", &StreamPlayer::is_playing);
	ObjectTypeDB::bind_method("set_paused", &StreamPlayer::set_paused);
	ObjectTypeDB::bind_method("is_paused", &StreamPlayer::is_paused);
	ObjectTypeDB::bind_method("set_loop", &StreamPlayer::set_loop);
	ObjectTypeDB::bind_method("has_loop", &StreamPlayer::has_loop);
	ObjectTypeDB::bind_method("set_volume", &StreamPlayer::set_volume);
	ObjectTypeDB::bind_method("get_volume", &StreamPlayer::get_volume);
	ObjectTypeDB::bind_method("set_volume_db", &StreamPlayer::set_volume_db);
	ObjectTypeDB::bind_method("get_volume_db", &StreamPlayer::get_volume_db);
	ObjectTypeDB::bind_method("set_buffering_msec", &StreamPlayer::set_buffering_msec);
	ObjectTypeDB::bind_method("get_buffering_msec", &StreamPlayer::get_buffering_msec);
	ObjectTypeDB::bind_method("set_loop_restart_time", &StreamPlayer::set_loop_restart_time);
	ObjectTypeDB::bind_method("get_loop_restart_time", &StreamPlayer::get_loop_restart_time);
	ObjectTypeDB::bind_method("get_stream_name", &StreamPlayer::get_stream_name);
	ObjectTypeDB::bind_method("get_loop_count", &StreamPlayer::get_loop_count);
	ObjectTypeDB::bind_method("get_pos", &StreamPlayer::get_pos);
	ObjectTypeDB::bind_method("seek_pos", &StreamPlayer::seek_pos);
	ObjectTypeDB::bind_method("set_autoplay", &StreamPlayer::set_autoplay);
	ObjectTypeDB::bind_method("has_autoplay", &StreamPlayer::has_autoplay);
	ObjectTypeDB::bind_method("get_length", &StreamPlayer::get_length);
	ObjectTypeDB::bind_method("_set_play", &StreamPlayer::_set_play);
	ObjectTypeDB::bind_method("_get_play", &StreamPlayer::_get_play);
	// Needs its binding although it is internal: sp_update reaches it by name through
	// call_deferred.
	ObjectTypeDB::bind_method("_do_stop", &StreamPlayer::_do_stop);

	ObjectTypeDB::add_signal("StreamPlayer", MethodInfo("finished"));

	const char *type = "StreamPlayer";
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "stream/stream", PROPERTY_HINT_RESOURCE_TYPE, "AudioStream"), "set_stream", "get_stream");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "stream/play"), "_set_play", "_get_play");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "stream/loop"), "set_loop", "has_loop");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "stream/volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_volume_db", "get_volume_db");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "stream/autoplay"), "set_autoplay", "has_autoplay");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "stream/paused"), "set_paused", "is_paused");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "stream/loop_restart_time"), "set_loop_restart_time", "get_loop_restart_time");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "stream/buffering_ms"), "set_buffering_msec", "get_buffering_msec");
}

StreamPlayer::StreamPlayer() {
	// Set before the server learns of internal_stream, whose callbacks use the pointer without
	// testing it.
	internal_stream.player = this;
	if (audio())
		server_stream = audio()->audio_stream_create(&internal_stream);
}

/* Freeing the server stream deactivates it, which waits for both audio
 * threads, before the ring goes. */
StreamPlayer::~StreamPlayer() {
	if (audio() && server_stream.is_valid())
		audio()->free(server_stream);
	server_stream = RID();
	if (audio())
		audio()->lock();
	resampler.clear();
	if (audio())
		audio()->unlock();
	// The server stream is gone by now, so no refill can be using the playback and its lock is not
	// needed.
	stream = Ref<AudioStream>();
	playback = Ref<AudioStreamPlayback>();
}
