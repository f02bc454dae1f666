/* SpatialSamplePlayer's plays on its source's voices, with the library's
 * volume and pitch, and its "play/play" trigger. */
#include "scene/3d/spatial_sample_player.h"

#include "core/object_type_db.h"
#include "scene/audio/sample_player.h"
#include "scene/main/positional_sample_play.h"
#include "servers/spatial_sound_server.h"

// Plays library samples by name on the source the base class owns, and passes per-voice control
// straight to the server. The voice methods do nothing without both a valid source and a server,
// so they are inert outside a world, while the library and polyphony are stored regardless. The
// "play/play" property goes through _set, _get and _get_property_list, with played_back holding
// its last accepted value.
static SpatialSoundServer *sound_3d() {
	return SpatialSoundServer::get_singleton();
}

// Relies on the base class having handled the same notification first, since that is where the
// source is created. A polyphony set before entry reaches the server here.
void SpatialSamplePlayer::_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_WORLD && sound_3d())
		sound_3d()->source_set_polyphony(get_source_rid(), polyphony);
}

void SpatialSamplePlayer::set_sample_library(const Ref<SampleLibrary> &p_library) {
	if (library == p_library)
		return;
	// Nothing is stopped here; the new library counts from the next play call on.
	library = p_library;
}

void SpatialSamplePlayer::set_polyphony(int p_voice_count) {
	// Accepts 0 to 64, although the editor hint starts at 1. A rejected count leaves the old one
	// in force.
	ERR_FAIL_COND(p_voice_count<0 || p_voice_count>64);
	polyphony = p_voice_count;
	if (get_source_rid().is_valid() && sound_3d())
		sound_3d()->source_set_polyphony(get_source_rid(), polyphony);
}

// The source and library are handed on as they are, null ones included, so those cases are left to
// the helper.
SpatialSamplePlayer::VoiceID SpatialSamplePlayer::play(const String &p_name, int p_voice) {
	return positional_sample_play(sound_3d(), get_source_rid(), library, p_name, p_voice, 0.0f, INVALID_VOICE);
}

void SpatialSamplePlayer::voice_set_pitch_scale(VoiceID p_voice, float p_pitch_scale) {
	if (get_source_rid().is_valid() && sound_3d())
		sound_3d()->source_voice_set_pitch_scale(get_source_rid(), p_voice, p_pitch_scale);
}

void SpatialSamplePlayer::voice_set_volume_scale_db(VoiceID p_voice, float p_volume_db) {
	if (get_source_rid().is_valid() && sound_3d())
		sound_3d()->source_voice_set_volume_scale_db(get_source_rid(), p_voice, p_volume_db);
}

bool SpatialSamplePlayer::is_voice_active(VoiceID p_voice) const {
	return get_source_rid().is_valid() && sound_3d() && sound_3d()->source_is_voice_active(get_source_rid(), p_voice);
}

void SpatialSamplePlayer::stop_voice(VoiceID p_voice) {
	if (get_source_rid().is_valid() && sound_3d())
		sound_3d()->source_stop_voice(get_source_rid(), p_voice);
}

void SpatialSamplePlayer::stop_all() {
	if (!get_source_rid().is_valid() || !sound_3d())
		return;
	// Voices are numbered from 0, so a polyphony of 4 stops voices 0, 1, 2 and 3.
	for (int i = 0; i < polyphony; i++)
		sound_3d()->source_stop_voice(get_source_rid(), i);
}

bool SpatialSamplePlayer::_set(const StringName &p_name, const Variant &p_value) {
	// False tells the caller that the property is not handled here.
	if (String(p_name) != "play/play")
		return false;
	// The property is still claimed without a library, but nothing plays and played_back keeps its
	// earlier value.
	if (library.is_null())
		return true;
	String what = p_value;
	if (what == "")
		stop_all();
	else
		play(what, NEXT_VOICE);
	// Stored whatever play returned, so _get reports the last request and not what is sounding
	// now.
	played_back = what;
	return true;
}

bool SpatialSamplePlayer::_get(const StringName &p_name, Variant &r_ret) const {
	if (String(p_name) != "play/play")
		return false;
	r_ret = played_back;
	return true;
}

void SpatialSamplePlayer::_get_property_list(List<PropertyInfo> *p_list) const {
	// The hint is built from the current library at each query, so the names offered follow a
	// library change.
	p_list->push_back(PropertyInfo(Variant::STRING, "play/play", PROPERTY_HINT_ENUM, SamplePlayer::play_property_hint(library), SamplePlayer::PLAY_PROPERTY_USAGE));
}

void SpatialSamplePlayer::_bind_methods() {
	ObjectTypeDB::bind_method("set_sample_library", &SpatialSamplePlayer::set_sample_library);
	ObjectTypeDB::bind_method("get_sample_library:SampleLibrary", &SpatialSamplePlayer::get_sample_library);
	ObjectTypeDB::bind_method("set_polyphony", &SpatialSamplePlayer::set_polyphony);
	ObjectTypeDB::bind_method("get_polyphony", &SpatialSamplePlayer::get_polyphony);
	// The trailing argument is the default for script calls and has to match the one in the
	// header.
	ObjectTypeDB::bind_method("play", &SpatialSamplePlayer::play, NEXT_VOICE);
	ObjectTypeDB::bind_method("voice_set_pitch_scale", &SpatialSamplePlayer::voice_set_pitch_scale);
	ObjectTypeDB::bind_method("voice_set_volume_scale_db", &SpatialSamplePlayer::voice_set_volume_scale_db);
	ObjectTypeDB::bind_method("is_voice_active", &SpatialSamplePlayer::is_voice_active);
	ObjectTypeDB::bind_method("stop_voice", &SpatialSamplePlayer::stop_voice);
	ObjectTypeDB::bind_method("stop_all", &SpatialSamplePlayer::stop_all);

	BIND_CONSTANT(INVALID_VOICE);
	BIND_CONSTANT(NEXT_VOICE);

	const char *type = "SpatialSamplePlayer";
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "config/polyphony", PROPERTY_HINT_RANGE, "1,64,1"), "set_polyphony", "get_polyphony");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "config/samples", PROPERTY_HINT_RESOURCE_TYPE, "SampleLibrary"), "set_sample_library", "get_sample_library");
}
