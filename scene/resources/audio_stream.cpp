/* The script face of the audio stream interfaces: a playback offers its
 * transport and its format; mix, the loop restart time and the display name
 * stay with the players. */
#include "scene/resources/audio_stream.h"

#include "core/object_type_db.h"

void AudioStreamPlayback::_bind_methods() {
	ObjectTypeDB::bind_method("play", &AudioStreamPlayback::play, 0);
	ObjectTypeDB::bind_method("stop", &AudioStreamPlayback::stop);
	ObjectTypeDB::bind_method("is_playing", &AudioStreamPlayback::is_playing);
	ObjectTypeDB::bind_method("set_loop", &AudioStreamPlayback::set_loop);
	ObjectTypeDB::bind_method("has_loop", &AudioStreamPlayback::has_loop);
	ObjectTypeDB::bind_method("get_loop_count", &AudioStreamPlayback::get_loop_count);
	ObjectTypeDB::bind_method("seek_pos", &AudioStreamPlayback::seek_pos);
	ObjectTypeDB::bind_method("get_pos", &AudioStreamPlayback::get_pos);
	ObjectTypeDB::bind_method("get_length", &AudioStreamPlayback::get_length);
	ObjectTypeDB::bind_method("get_channels", &AudioStreamPlayback::get_channels);
	ObjectTypeDB::bind_method("get_mix_rate", &AudioStreamPlayback::get_mix_rate);
	ObjectTypeDB::bind_method("get_minimum_buffer_size", &AudioStreamPlayback::get_minimum_buffer_size);
}

void AudioStream::_bind_methods() {
}
