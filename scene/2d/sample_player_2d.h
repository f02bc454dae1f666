/* SamplePlayer2D: plays the samples of a SampleLibrary by name as positional
 * 2D sound, on the voices of the source its SoundPlayer2D base owns while in
 * the tree. Voices are plain indices into the source: the server chooses or
 * checks them, and the node keeps no per-voice state. */
#ifndef SAMPLE_PLAYER_2D_H
#define SAMPLE_PLAYER_2D_H

#include "scene/2d/sound_player_2d.h"
#include "scene/resources/sample_library.h"

class SamplePlayer2D : public SoundPlayer2D {
	OBJ_TYPE(SamplePlayer2D, SoundPlayer2D);

public:
	enum {
		INVALID_VOICE = -1,
		NEXT_VOICE = -2
	};

	typedef int VoiceID;

private:
	Ref<SampleLibrary> library;
	int polyphony = 1;
	String last_played;
	float random_pitch_scale = 0;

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

	void set_random_pitch_scale(float p_scale) { random_pitch_scale = p_scale; }
	float get_random_pitch_scale() const { return random_pitch_scale; }

	String get_configuration_warning() const override { return String(); }

	SamplePlayer2D() {}
};

#endif // SAMPLE_PLAYER_2D_H
