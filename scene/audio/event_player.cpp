/* EventPlayer's forwarding to its playback and its script registration.
 * The setters and queries hold the audio server's lock (the driver's,
 * re-entrant), which the mixing thread holds while it drives the playback.
 * Starting and stopping do not: the playback switches its server stream,
 * which takes the server's mutex before the driver lock, and keeps its own
 * start and stop out of the mixer's way. A stream that gives no playback
 * leaves the node as without a stream, but for the stream's own getters. */
#include "scene/audio/event_player.h"

#include "core/object_type_db.h"
#include "scene/audio/stream_volume.h"
#include "scene/main/scene_main_loop.h"

/* Holds the audio server's lock for a scope, when there is a server. */
class AudioLockGuard {
	// The pointer is read once, before the constructor body runs, so locking and unlocking go to
	// the same server, and both are skipped when there was none at that moment.
	AudioServer *server = AudioServer::get_singleton();

public:
	AudioLockGuard() {
		if (server)
			server->lock();
	}
	~AudioLockGuard() {
		if (server)
			server->unlock();
	}
	// A copy would unlock a second time for a single lock, so copying and assigning are ruled out.
	AudioLockGuard(const AudioLockGuard &) = delete;
	void operator=(const AudioLockGuard &) = delete;
};

// Dereferences playback without a check, so a caller must first make sure that there is one. It
// takes no AudioLockGuard, and none may be held around it, because stopping takes the server's
// mutex before the driver lock.
void EventPlayer::_stop_procedure() {
	playback->stop();
}

// Swaps the stream and builds a matching playback. A null stream is accepted and leaves the node
// without a playback. The new playback is not started here, even if the old one was sounding; that
// takes another call to play().
void EventPlayer::set_stream(const Ref<EventStream> &p_stream) {
	if (is_inside_tree() && playback.is_valid())
		_stop_procedure();
	stream = p_stream;
	// The new playback stays in a local until it is set up, so the member keeps the old one alive
	// up to the assignment at the end.
	Ref<EventStreamPlayback> made;
	if (stream.is_valid())
		made = stream->instance_playback();
	if (made.is_valid()) {
		made->set_loop(loop);
		made->set_paused(paused);
		made->set_volume(volume);
		// Bounded on both sides: a stream with more channels than channel_volume has entries must
		// not read past the array, and one with fewer gets no index it lacks. A stream of 4
		// channels receives indices 0 to 3, one of 0 channels receives nothing.
		const int channels = MIN(stream->get_channel_count(), (int)MAX_CHANNELS);
		for (int i = 0; i < channels; i++)
			made->set_channel_volume(i, channel_volume[i]);
	}
	// The old playback goes here, outside the lock: its server stream is
	// switched off and freed under the server's mutex.
	playback = made;
}

// Outside the tree this is reported as an error, while stop() silently does nothing there. A
// missing playback is not an error.
void EventPlayer::play() {
	ERR_FAIL_COND(!is_inside_tree());
	if (playback.is_null())
		return;
	// A playback that is already running is stopped first, so a second play() restarts it instead
	// of being ignored.
	if (playback->is_playing())
		_stop_procedure();
	playback->play();
}

void EventPlayer::stop() {
	if (is_inside_tree() && playback.is_valid())
		_stop_procedure();
}

bool EventPlayer::is_playing() const {
	return playback.is_valid() && playback->is_playing();
}

/* Stores the value and hands it to the playback under the lock. */
#define FORWARD_SETTER(m_name, m_type, m_field) \
	void EventPlayer::m_name(m_type p_value) {  \
		m_field = p_value;                      \
		if (playback.is_null())                 \
			return;                             \
		AudioLockGuard guard;                   \
		playback->m_name(p_value);              \
	}

// Each of these needs a playback method of the same name as the setter. Without a playback the
// value is just stored and the lock is never taken.
FORWARD_SETTER(set_paused, bool, paused)
FORWARD_SETTER(set_loop, bool, loop)
FORWARD_SETTER(set_volume, float, volume)
FORWARD_SETTER(set_pitch_scale, float, pitch_scale)
FORWARD_SETTER(set_tempo_scale, float, tempo_scale)

#undef FORWARD_SETTER

void EventPlayer::set_volume_db(float p_db) {
	// Only the converted value is kept, in the field that set_volume writes, so the two setters
	// overwrite each other and the last call wins.
	set_volume(stream_volume_from_db(p_db));
}

float EventPlayer::get_volume_db() const {
	return stream_volume_to_db(volume);
}

void EventPlayer::set_channel_volume(int p_channel, float p_volume) {
	// The index is checked before the array is written, so a bad channel changes neither the
	// stored volumes nor the playback.
	ERR_FAIL_INDEX_SQUEEZED(p_channel, MAX_CHANNELS);
	channel_volume[p_channel] = p_volume;
	if (playback.is_null())
		return;
	AudioLockGuard guard;
	playback->set_channel_volume(p_channel, p_volume);
}

float EventPlayer::get_channel_volume(int p_channel) const {
	ERR_FAIL_INDEX_SQUEEZED_V(p_channel, MAX_CHANNELS, 0);
	return channel_volume[p_channel];
}

float EventPlayer::get_channel_last_note_time(int p_channel) const {
	if (playback.is_null())
		return 0;
	AudioLockGuard guard;
	// The result is read before the guard's destructor releases the lock, so the mixing thread
	// cannot change it halfway through the call.
	return playback->get_last_note_time(p_channel);
}

String EventPlayer::get_stream_name() const {
	if (stream.is_null())
		return "<No Stream>";
	return stream->get_name();
}

int EventPlayer::get_loop_count() const {
	if (playback.is_null())
		return 0;
	AudioLockGuard guard;
	return playback->get_loop_count();
}

// Gives 0 without a playback, which a caller cannot tell from a position at the very start.
float EventPlayer::get_pos() const {
	if (playback.is_null())
		return 0;
	AudioLockGuard guard;
	return playback->get_pos();
}

void EventPlayer::seek_pos(float p_time) {
	if (playback.is_null())
		return;
	AudioLockGuard guard;
	playback->seek_pos(p_time);
}

// Asks the stream, not the playback, so the length is available even when the stream gave no
// playback.
float EventPlayer::get_length() const {
	return stream.is_valid() ? stream->get_length() : 0;
}

// Backs the stream/play property. Outside the tree the flag is merely remembered, since play()
// would fail there; entering the tree later consults autoplay, not this flag.
void EventPlayer::_set_play(bool p_play) {
	play_flag = p_play;
	if (!is_inside_tree())
		return;
	if (p_play)
		play();
	else if (playback.is_valid())
		_stop_procedure();
}

void EventPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The editor check keeps a scene that is open for editing from starting to sound by
			// itself.
			if (playback.is_valid() && autoplay && !get_tree()->is_editor_hint())
				play();
		} break;
		// Leaving the tree stops the sound, and coming back starts it from play() again if
		// autoplay is set.
		case NOTIFICATION_EXIT_TREE: {
			if (playback.is_valid())
				_stop_procedure();
		} break;
	}
}

void EventPlayer::_bind_methods() {
	ObjectTypeDB::bind_method("set_stream", &EventPlayer::set_stream);
	// The part after the colon names the returned type; the property below refers to this getter
	// as plain get_stream.
	ObjectTypeDB::bind_method("get_stream:EventStream", &EventPlayer::get_stream);
	ObjectTypeDB::bind_method("play", &EventPlayer::play);
	ObjectTypeDB::bind_method("stop", &EventPlayer::stop);
	ObjectTypeDB::bind_method("is_playing", &EventPlayer::is_playing);
	ObjectTypeDB::bind_method("set_paused", &EventPlayer::set_paused);
	ObjectTypeDB::bind_method("is_paused", &EventPlayer::is_paused);
	ObjectTypeDB::bind_method("set_loop", &EventPlayer::set_loop);
	ObjectTypeDB::bind_method("has_loop", &EventPlayer::has_loop);
	ObjectTypeDB::bind_method("set_volume", &EventPlayer::set_volume);
	ObjectTypeDB::bind_method("get_volume", &EventPlayer::get_volume);
	ObjectTypeDB::bind_method("set_pitch_scale", &EventPlayer::set_pitch_scale);
	ObjectTypeDB::bind_method("get_pitch_scale", &EventPlayer::get_pitch_scale);
	ObjectTypeDB::bind_method("set_tempo_scale", &EventPlayer::set_tempo_scale);
	ObjectTypeDB::bind_method("get_tempo_scale", &EventPlayer::get_tempo_scale);
	ObjectTypeDB::bind_method("set_volume_db", &EventPlayer::set_volume_db);
	ObjectTypeDB::bind_method("get_volume_db", &EventPlayer::get_volume_db);
	ObjectTypeDB::bind_method("get_stream_name", &EventPlayer::get_stream_name);
	ObjectTypeDB::bind_method("get_loop_count", &EventPlayer::get_loop_count);
	ObjectTypeDB::bind_method("get_pos", &EventPlayer::get_pos);
	ObjectTypeDB::bind_method("seek_pos", &EventPlayer::seek_pos);
	ObjectTypeDB::bind_method("get_length", &EventPlayer::get_length);
	ObjectTypeDB::bind_method("set_autoplay", &EventPlayer::set_autoplay);
	ObjectTypeDB::bind_method("has_autoplay", &EventPlayer::has_autoplay);
	ObjectTypeDB::bind_method("set_channel_volume", &EventPlayer::set_channel_volume);
	ObjectTypeDB::bind_method("get_channel_volume", &EventPlayer::get_channel_volume);
	ObjectTypeDB::bind_method("get_channel_last_note_time", &EventPlayer::get_channel_last_note_time);
	ObjectTypeDB::bind_method("_set_play", &EventPlayer::_set_play);
	ObjectTypeDB::bind_method("_get_play", &EventPlayer::_get_play);

	const char *type = "EventPlayer";
	// The setter and getter are given by name, so these strings must match the names bound above.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "stream/stream", PROPERTY_HINT_RESOURCE_TYPE, "EventStream"), "set_stream", "get_stream");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "stream/play"), "_set_play", "_get_play");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "stream/loop"), "set_loop", "has_loop");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "stream/volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_volume_db", "get_volume_db");
	// The range is a hint for the property editor; the setter stores whatever a script passes,
	// without clamping.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "stream/pitch_scale", PROPERTY_HINT_RANGE, "0.001,16,0.001"), "set_pitch_scale", "get_pitch_scale");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "stream/tempo_scale", PROPERTY_HINT_RANGE, "0.001,16,0.001"), "set_tempo_scale", "get_tempo_scale");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "stream/autoplay"), "set_autoplay", "has_autoplay");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "stream/paused"), "set_paused", "is_paused");
}

EventPlayer::EventPlayer() {
	// set_stream copies these values into a new playback, so they must hold a usable volume before
	// any stream is set.
	for (int i = 0; i < MAX_CHANNELS; i++)
		channel_volume[i] = 1.0f;
}
