/* SpatialStreamPlayer's fill step, its attaching and detaching, and its
 * script registration. Lock order: the audio server's lock, then the
 * positional server's, then the node's; the main thread never waits for a
 * server lock while holding the node's. Without a ring (no stream, a
 * refused channel count, no playback) nothing is attached or heard. */
#include "scene/3d/spatial_stream_player.h"

#include "core/object_type_db.h"
#include "scene/audio/stream_volume.h"
#include "scene/main/scene_main_loop.h"
#include "servers/spatial_sound_server.h"

// Decodes an audio stream into a ring buffer that a positional source drains. sp_update fills the
// ring from the playback under the node's lock, and sp_mix empties it without taking that lock.
// play and stop attach and detach internal_stream on the base class's source, so sound needs a
// ring, a running playback and a source together. set_stream replaces the playback and the ring,
// and the loop and volume settings are also kept in members, so they can be set before any stream
// exists.
static AudioServer *audio() {
	return AudioServer::get_singleton();
}

/* The ring's layout, the playback's whenever there is a ring; it changes
 * only under the driver lock the mixing thread holds. */
int SpatialStreamPlayer::sp_get_channel_count() const {
	return resampler.get_channel_count();
}

bool SpatialStreamPlayer::sp_mix(int32_t *p_buffer, int p_frames) {
	// False means nothing was written to p_buffer. Relaxed order is enough for the flag, as no
	// other data is published through it.
	if (!resampler.has_buffers() || paused.load(std::memory_order_relaxed))
		return false;
	return resampler.mix(p_buffer, p_frames);
}

void SpatialStreamPlayer::sp_update() {
	// play calls this method with the lock already held, so the lock has to be recursive.
	MutexLock<const ThreadSafe> guard(&lock);
	if (paused.load(std::memory_order_relaxed) || !resampler.has_buffers() || playback.is_null())
		return;
	if (!playback->is_playing()) {
		// The playback ends before its last frames are heard, so stopping waits until the ring is
		// drained; otherwise the tail would be cut off. The stop is deferred because it calls into
		// the positional server, which must not be waited for under the node's lock held here.
		if (resampler.is_drained())
			call_deferred("stop");
		return;
	}
	// Only the frames the playback really delivered are committed: with 1000 free and 600 decoded,
	// write gets 600. The decoding must finish before write takes the frames from the staging
	// buffer.
	const int room = resampler.get_free_frames();
	resampler.write(playback->mix(resampler.get_staging_buffer(), room));
}

void SpatialStreamPlayer::set_stream(const Ref<AudioStream> &p_stream) {
	// Has to come first, while playback and resampler still belong to the old stream, so that the
	// source is detached before its ring is replaced.
	stop();
	stream = p_stream;
	stream_player_install(stream, loop, loop_point, sp_mix_rate, buffering_ms, lock, playback, resampler);
}

void SpatialStreamPlayer::play(float p_from) {
	ERR_FAIL_COND(!is_inside_tree());
	if (playback.is_null() || !resampler.has_buffers())
		return;
	// Always from an empty, detached ring: a stream still draining after
	// its end is restarted as cleanly as a playing one.
	stop();
	{
		MutexLock<const ThreadSafe> guard(&lock);
		playback->play(p_from);
		// Fills the ring before it is attached, so mixing does not begin on an empty one. While
		// paused this decodes nothing.
		sp_update();
	}
	// The guard's scope has closed by now. Attaching under the node's lock would reverse the lock
	// order and could deadlock with a thread waiting in sp_update. Outside a world there is no
	// source, so the playback runs without being attached.
	SpatialSoundServer *server = SpatialSoundServer::get_singleton();
	if (server && get_source_rid().is_valid())
		server->source_set_audio_stream(get_source_rid(), &internal_stream);
}

void SpatialStreamPlayer::stop() {
	if (!is_inside_tree() || playback.is_null())
		return;
	SpatialSoundServer *server = SpatialSoundServer::get_singleton();
	// Detaching comes before the reset because sp_mix does not take the node's lock: the guard
	// below would not keep it from reading the ring while its positions change.
	if (server && get_source_rid().is_valid())
		server->source_set_audio_stream(get_source_rid(), nullptr);
	MutexLock<const ThreadSafe> guard(&lock);
	playback->stop();
	resampler.reset_positions();
}

// Reports the playback's state, so it already turns false while the last buffered frames are still
// being heard.
bool SpatialStreamPlayer::is_playing() const {
	MutexLock<const ThreadSafe> guard(&lock);
	return playback.is_valid() && playback->is_playing();
}

void SpatialStreamPlayer::set_loop(bool p_enable) {
	// The member outlives the playback: set_stream passes it on when it installs the next one. The
	// restart time below works the same way.
	loop = p_enable;
	MutexLock<const ThreadSafe> guard(&lock);
	if (playback.is_valid())
		playback->set_loop(p_enable);
}

void SpatialStreamPlayer::set_loop_restart_time(float p_time) {
	loop_point = p_time;
	MutexLock<const ThreadSafe> guard(&lock);
	if (playback.is_valid())
		playback->set_loop_restart_time(p_time);
}

void SpatialStreamPlayer::set_volume(float p_volume) {
	volume = p_volume;
	// The scale is set on the audio server's stream and not on the 3D source, so it applies apart
	// from the base class's PARAM_VOLUME_DB.
	if (audio() && stream_rid.is_valid())
		audio()->stream_set_volume_scale(stream_rid, p_volume);
}

// The volume member holds a scale, not decibels; the decibel accessors convert on each call.
void SpatialStreamPlayer::set_volume_db(float p_db) {
	set_volume(stream_volume_from_db(p_db));
}

float SpatialStreamPlayer::get_volume_db() const {
	return stream_volume_to_db(volume);
}

String SpatialStreamPlayer::get_stream_name() const {
	if (stream.is_null())
		return "<No Stream>";
	return stream->get_name();
}

int SpatialStreamPlayer::get_loop_count() const {
	MutexLock<const ThreadSafe> guard(&lock);
	// Zero can mean either no playback or one that has not looped yet.
	return playback.is_valid() ? playback->get_loop_count() : 0;
}

// This is the playback's own position, which runs ahead of what is heard by the frames still
// waiting in the ring.
float SpatialStreamPlayer::get_pos() const {
	MutexLock<const ThreadSafe> guard(&lock);
	return playback.is_valid() ? playback->get_pos() : 0;
}

void SpatialStreamPlayer::seek_pos(float p_time) {
	MutexLock<const ThreadSafe> guard(&lock);
	// The ring is not emptied, so frames decoded before the seek are heard first.
	if (playback.is_valid())
		playback->seek_pos(p_time);
}

float SpatialStreamPlayer::get_length() const {
	MutexLock<const ThreadSafe> guard(&lock);
	return playback.is_valid() ? playback->get_length() : 0;
}

void SpatialStreamPlayer::_set_play(bool p_play) {
	// Outside the tree only the flag is kept. Entering the tree does not look at it: autoplay
	// decides there.
	play_flag = p_play;
	if (!is_inside_tree())
		return;
	if (p_play)
		play(0);
	else
		stop();
}

void SpatialStreamPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The base class has already heard ENTER_WORLD at this point, so inside a viewport
			// play finds a source to attach to. The editor check keeps scenes silent while they
			// are being edited.
			if (stream.is_valid() && autoplay && !get_tree()->is_editor_hint())
				play(0);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// EXIT_WORLD follows this notification, so the source still exists and is detached
			// before the base class frees it.
			stop();
		} break;
	}
}

void SpatialStreamPlayer::_bind_methods() {
	ObjectTypeDB::bind_method("set_stream", &SpatialStreamPlayer::set_stream);
	ObjectTypeDB::bind_method("get_stream:AudioStream", &SpatialStreamPlayer::get_stream);
	ObjectTypeDB::bind_method("play", &SpatialStreamPlayer::play, 0);
	ObjectTypeDB::bind_method("stop", &SpatialStreamPlayer::stop);
	ObjectTypeDB::bind_method("is_playing", &SpatialStreamPlayer::is_playing);
	ObjectTypeDB::bind_method("set_paused", &SpatialStreamPlayer::set_paused);
	ObjectTypeDB::bind_method("is_paused", &SpatialStreamPlayer::is_paused);
	ObjectTypeDB::bind_method("set_loop", &SpatialStreamPlayer::set_loop);
	ObjectTypeDB::bind_method("has_loop", &SpatialStreamPlayer::has_loop);
	ObjectTypeDB::bind_method("set_volume", &SpatialStreamPlayer::set_volume);
	ObjectTypeDB::bind_method("get_volume", &SpatialStreamPlayer::get_volume);
	ObjectTypeDB::bind_method("set_volume_db", &SpatialStreamPlayer::set_volume_db);
	ObjectTypeDB::bind_method("get_volume_db", &SpatialStreamPlayer::get_volume_db);
	ObjectTypeDB::bind_method("set_buffering_msec", &SpatialStreamPlayer::set_buffering_msec);
	ObjectTypeDB::bind_method("get_buffering_msec", &SpatialStreamPlayer::get_buffering_msec);
	ObjectTypeDB::bind_method("set_loop_restart_time", &SpatialStreamPlayer::set_loop_restart_time);
	ObjectTypeDB::bind_method("get_loop_restart_time", &SpatialStreamPlayer::get_loop_restart_time);
	ObjectTypeDB::bind_method("get_stream_name", &SpatialStreamPlayer::get_stream_name);
	ObjectTypeDB::bind_method("get_loop_count", &SpatialStreamPlayer::get_loop_count);
	ObjectTypeDB::bind_method("get_pos", &SpatialStreamPlayer::get_pos);
	ObjectTypeDB::bind_method("seek_pos", &SpatialStreamPlayer::seek_pos);
	ObjectTypeDB::bind_method("set_autoplay", &SpatialStreamPlayer::set_autoplay);
	ObjectTypeDB::bind_method("has_autoplay", &SpatialStreamPlayer::has_autoplay);
	ObjectTypeDB::bind_method("get_length", &SpatialStreamPlayer::get_length);
	ObjectTypeDB::bind_method("_set_play", &SpatialStreamPlayer::_set_play);
	ObjectTypeDB::bind_method("_get_play", &SpatialStreamPlayer::_get_play);

	const char *type = "SpatialStreamPlayer";
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "stream/stream", PROPERTY_HINT_RESOURCE_TYPE, "AudioStream"), "set_stream", "get_stream");
	// Properties find their accessors by name, which is why even the underscored pair has to be
	// bound above.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "stream/play"), "_set_play", "_get_play");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "stream/loop"), "set_loop", "has_loop");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "stream/volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_volume_db", "get_volume_db");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "stream/autoplay"), "set_autoplay", "has_autoplay");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "stream/paused"), "set_paused", "is_paused");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "stream/loop_restart_time"), "set_loop_restart_time", "get_loop_restart_time");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "stream/buffering_ms"), "set_buffering_msec", "get_buffering_msec");
}

SpatialStreamPlayer::SpatialStreamPlayer() {
	// Set before the stream is registered, since the server may call into it from then on.
	internal_stream.player = this;
	if (audio())
		stream_rid = audio()->audio_stream_create(&internal_stream);
}

SpatialStreamPlayer::~SpatialStreamPlayer() {
	// The server gives up the stream before the ring behind it is cleared.
	if (audio() && stream_rid.is_valid())
		audio()->free(stream_rid);
	stream_rid = RID();
	// sp_mix reads the ring without the node's lock, so the audio server's lock is what keeps the
	// mixing thread out while the buffers go. Without a server the ring is cleared directly.
	if (audio())
		audio()->lock();
	resampler.clear();
	if (audio())
		audio()->unlock();
}
