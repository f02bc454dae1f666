/* SpatialSamplePlayer: plays the samples of a SampleLibrary by name as
 * positional 3D sound, on the voices of the source its SpatialPlayer base
 * owns while in a world. Voices are plain indices into the source: the server chooses or
 * checks them, and the node keeps no per-voice state. */
#ifndef SPATIAL_SAMPLE_PLAYER_H
#define SPATIAL_SAMPLE_PLAYER_H

#include "scene/3d/spatial_player.h"
#include "scene/resources/sample_library.h"

class SpatialSamplePlayer : public SpatialPlayer {
	OBJ_TYPE(SpatialSamplePlayer, SpatialPlayer);

public:
	enum {
		INVALID_VOICE = -1,
		NEXT_VOICE = -2
	};

	typedef int VoiceID;

private:
	Ref<SampleLibrary> library;
	int polyphony = 1;
	String played_back;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_sample_library(const Ref<SampleLibrary> &p_library);
	Ref<SampleLibrary> get_sample_library() const { return library; }

	void set_polyphony(int p_voice_count);
	int get_polyphony() const { return polyphony; }

	VoiceID play(const String &p_name, int p_voice = NEXT_VOICE);
	void voice_set_pitch_scale(VoiceID p_voice, float p_pitch_scale);
	void voice_set_volume_scale_db(VoiceID p_voice, float p_volume_db);
	bool is_voice_active(VoiceID p_voice) const;
	void stop_voice(VoiceID p_voice);
	void stop_all();

	String get_configuration_warning() const override { return String(); }

	SpatialSamplePlayer() {}
};

#endif // SPATIAL_SAMPLE_PLAYER_H
