/* SamplePlayer2D's plays on its source's voices, with the library's volume and
 * pitch and an optional random pitch spread, and its "play/play" trigger. */
#include "scene/2d/sample_player_2d.h"

#include "core/object_type_db.h"
#include "scene/audio/sample_player.h"
#include "scene/main/positional_sample_play.h"
#include "servers/spatial_sound_2d_server.h"

// May return null, so the methods here test it before each direct use.
static SpatialSound2DServer *sound_2d() {
	return SpatialSound2DServer::get_singleton();
}

void SamplePlayer2D::_notification(int p_what) {
	// A polyphony set while there was no source reaches the server here, once the node is in the
	// tree.
	if (p_what == NOTIFICATION_ENTER_TREE && sound_2d())
		sound_2d()->source_set_polyphony(get_source_rid(), polyphony);
}

void SamplePlayer2D::set_sample_library(const Ref<SampleLibrary> &p_library) {
	// Replacing the library does not touch the voices: nothing here stops what is already playing.
	if (library == p_library)
		return;
	library = p_library;
}

void SamplePlayer2D::set_polyphony(int p_voice_count) {
	// A count outside 0 to 64 is reported and the old one stays. Zero passes here, although the
	// property's range starts at 1.
	ERR_FAIL_COND(p_voice_count<0 || p_voice_count>64);
	polyphony = p_voice_count;
	if (get_source_rid().is_valid() && sound_2d())
		sound_2d()->source_set_polyphony(get_source_rid(), polyphony);
}

SamplePlayer2D::VoiceID SamplePlayer2D::play(const String &p_name, int p_voice) {
	// Makes no checks of its own: server, source and library go to the shared helper as they are,
	// along with the random pitch spread.
	return positional_sample_play(sound_2d(), get_source_rid(), library, p_name, p_voice, random_pitch_scale, INVALID_VOICE);
}

void SamplePlayer2D::voice_set_pitch_scale(VoiceID p_voice, float p_pitch_scale) {
	if (get_source_rid().is_valid() && sound_2d())
		sound_2d()->source_voice_set_pitch_scale(get_source_rid(), p_voice, p_pitch_scale);
}

void SamplePlayer2D::voice_set_volume_scale_db(VoiceID p_voice, float p_volume_db) {
	if (get_source_rid().is_valid() && sound_2d())
		sound_2d()->source_voice_set_volume_scale_db(get_source_rid(), p_voice, p_volume_db);
}

bool SamplePlayer2D::is_voice_active(VoiceID p_voice) const {
	// Without a source or a server the answer is simply false, and no error is raised.
	return get_source_rid().is_valid() && sound_2d() && sound_2d()->source_is_voice_active(get_source_rid(), p_voice);
}

void SamplePlayer2D::stop_voice(VoiceID p_voice) {
	if (get_source_rid().is_valid() && sound_2d())
		sound_2d()->source_stop_voice(get_source_rid(), p_voice);
}

void SamplePlayer2D::stop_all() {
	if (!get_source_rid().is_valid() || !sound_2d())
		return;
	// Voices are the indices below the polyphony, so a count of 4 stops 0, 1, 2 and 3, whether
	// they are active or not.
	for (int i = 0; i < polyphony; i++)
		sound_2d()->source_stop_voice(get_source_rid(), i);
}

// Writing "play/play" is an action, not just a stored value: it starts or stops sound at once. The
// return value says only that the name belongs to this node, not that anything was played.
bool SamplePlayer2D::_set(const StringName &p_name, const Variant &p_value) {
	if (String(p_name) != "play/play")
		return false;
	// The property is still claimed as handled, but last_played keeps its old value.
	if (library.is_null())
		return true;
	String what = p_value;
	if (what == "")
		stop_all();
	else
		play(what, NEXT_VOICE);
	// Recorded whatever play returned, so that _get gives back the value last written, even if no
	// voice was started.
	last_played = what;
	return true;
}

bool SamplePlayer2D::_get(const StringName &p_name, Variant &r_ret) const {
	if (String(p_name) != "play/play")
		return false;
	r_ret = last_played;
	return true;
}

void SamplePlayer2D::_get_property_list(List<PropertyInfo> *p_list) const {
	// Built from the current library at each request, so the choices follow a change of library
	// the next time the list is asked for.
	p_list->push_back(PropertyInfo(Variant::STRING, "play/play", PROPERTY_HINT_ENUM, SamplePlayer::play_property_hint(library), SamplePlayer::PLAY_PROPERTY_USAGE));
}

void SamplePlayer2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_sample_library", &SamplePlayer2D::set_sample_library);
	ObjectTypeDB::bind_method("get_sample_library:SampleLibrary", &SamplePlayer2D::get_sample_library);
	ObjectTypeDB::bind_method("set_polyphony", &SamplePlayer2D::set_polyphony);
	ObjectTypeDB::bind_method("get_polyphony", &SamplePlayer2D::get_polyphony);
	// Scripts take the default voice from this binding, not from the header, so the two must be
	// kept equal.
	ObjectTypeDB::bind_method("play", &SamplePlayer2D::play, NEXT_VOICE);
	ObjectTypeDB::bind_method("voice_set_pitch_scale", &SamplePlayer2D::voice_set_pitch_scale);
	ObjectTypeDB::bind_method("voice_set_volume_scale_db", &SamplePlayer2D::voice_set_volume_scale_db);
	ObjectTypeDB::bind_method("is_voice_active", &SamplePlayer2D::is_voice_active);
	ObjectTypeDB::bind_method("stop_voice", &SamplePlayer2D::stop_voice);
	ObjectTypeDB::bind_method("stop_all", &SamplePlayer2D::stop_all);
	ObjectTypeDB::bind_method("set_random_pitch_scale", &SamplePlayer2D::set_random_pitch_scale);
	ObjectTypeDB::bind_method("get_random_pitch_scale", &SamplePlayer2D::get_random_pitch_scale);

	BIND_CONSTANT(INVALID_VOICE);
	BIND_CONSTANT(NEXT_VOICE);

	const char *type = "SamplePlayer2D";
	// This range only guides the editor; set_polyphony enforces its own limits.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "config/polyphony", PROPERTY_HINT_RANGE, "1,64,1"), "set_polyphony", "get_polyphony");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "config/samples", PROPERTY_HINT_RESOURCE_TYPE, "SampleLibrary"), "set_sample_library", "get_sample_library");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "config/pitch_random", PROPERTY_HINT_RANGE, "0,4,0.01"), "set_random_pitch_scale", "get_random_pitch_scale");
}
