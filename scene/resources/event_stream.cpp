/* The event-stream playback's server stream: made with the playback,
 * switched on and off by play and stop, released before any subclass state
 * is torn down. */
#include "scene/resources/event_stream.h"

void EventStreamPlayback::InternalEventStream::update(uint64_t p_usec) {
	playback->_update(get_mixer(), p_usec);
}

AudioMixer *EventStreamPlayback::_get_mixer() {
	return internal_stream.get_mixer();
}

Error EventStreamPlayback::play() {
	if (stream.is_valid())
		stop();

	Error err = _play();
	if (err != OK)
		return err;

	playing = true;
	if (stream.is_valid())
		AudioServer::get_singleton()->stream_set_active(stream, true);
	return OK;
}

void EventStreamPlayback::stop() {
	if (!playing)
		return;
	if (stream.is_valid())
		AudioServer::get_singleton()->stream_set_active(stream, false);
	_stop();
	playing = false;
}

bool EventStreamPlayback::is_playing() const {
	return playing;
}

void EventStreamPlayback::_release_stream() {
	AudioServer *server = AudioServer::get_singleton();
	if (!stream.is_valid() || !server)
		return;
	// The switch takes the driver lock the mixing thread mixes under: once
	// it returns, no update of this stream is running or will follow.
	server->stream_set_active(stream, false);
	server->free(stream);
	stream = RID();
}

EventStreamPlayback::EventStreamPlayback() {
	internal_stream.playback = this;
	// Without an audio server (tools, checks) the playback has no stream and
	// play only runs the subclass's state.
	if (AudioServer::get_singleton())
		stream = AudioServer::get_singleton()->event_stream_create(&internal_stream);
}

EventStreamPlayback::~EventStreamPlayback() {
	_release_stream();
}
