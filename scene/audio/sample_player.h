/* SamplePlayer: plays the samples of a SampleLibrary by name on a fixed table
 * of audio-server voices, one table entry per voice of polyphony. Plays take
 * the slots in cyclic order; a voice id carries the play counter in its upper
 * 16 bits and the slot in its lower 16, so an id goes stale once its slot is
 * taken again. Each entry owns its server voice for its whole life and holds
 * the sample it plays until it is replaced or stopped, so freeing the library
 * or the sample never leaves a voice on freed server data. */
#ifndef SAMPLE_PLAYER_H
#define SAMPLE_PLAYER_H

#include <vector>

#include "scene/main/node.h"
#include "scene/resources/sample_library.h"
#include "servers/audio_server.h"

class SamplePlayer : public Node {
	OBJ_TYPE(SamplePlayer, Node);

public:
	enum FilterType : int {
		FILTER_NONE,
		FILTER_LOWPASS,
		FILTER_BANDPASS,
		FILTER_HIPASS,
		FILTER_NOTCH,
		FILTER_PEAK,
		FILTER_BANDLIMIT,
		FILTER_LOW_SHELF,
		FILTER_HIGH_SHELF,
	};

	enum ReverbRoomType : int {
		REVERB_SMALL,
		REVERB_MEDIUM,
		REVERB_LARGE,
		REVERB_HALL,
	};

	typedef uint32_t VoiceID;
	static constexpr VoiceID INVALID_VOICE_ID = 0xFFFFFFFF;
	static constexpr int DEFAULT_KEY_COUNT = 12;
	/* The "play/play" trigger property of the sample players: shown to
	 * editors (with the trigger flag bit), never stored. */
	static constexpr uint32_t PLAY_PROPERTY_USAGE = PROPERTY_USAGE_EDITOR | 32768;
	/* Its enumeration hint: an empty choice, then every sample name. */
	static String play_property_hint(const Ref<SampleLibrary> &p_library);

private:
	struct Voice {
		RID server_voice;
		uint32_t stamp = 0;
		bool active = false;
		int base_mix_rate = 0;
		int mix_rate = 44100;
		float volume = 1.0;
		float pan = 0;
		float pan_depth = 0;
		float pan_height = 0;
		FilterType filter_type = FILTER_NONE;
		float filter_cutoff = 0;
		float filter_resonance = 0;
		float filter_gain = 0;
		float chorus_send = 0;
		ReverbRoomType reverb_room = REVERB_HALL;
		float reverb_send = 0;
		Ref<Sample> sample; // kept while the server voice may read its data

		void clear();
		Voice();
		Voice(Voice &&p_from);
		Voice &operator=(Voice &&p_from);
		Voice(const Voice &) = delete;
		Voice &operator=(const Voice &) = delete;
		~Voice();
	};

	struct PlayDefaults {
		float volume_db = 0;
		float pitch_scale = 1.0;
		float pan = 0;
		float depth = 0;
		float height = 0;
		FilterType filter_type = FILTER_NONE;
		float filter_cutoff = 5000.0;
		float filter_resonance = 1.0;
		float filter_gain = 1.0;
		float chorus_send = 0;
		ReverbRoomType reverb_room = REVERB_LARGE;
		float reverb_send = 0;
	};

	Ref<SampleLibrary> library;
	std::vector<Voice> voices;
	PlayDefaults defaults;
	int last_slot = 0;
	uint16_t play_counter = 0;
	String last_played;

	void _stop_entry(Voice &p_voice);
	float *_default_real(int p_index);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_sample_library(const Ref<SampleLibrary> &p_library);
	Ref<SampleLibrary> get_sample_library() const { return library; }

	void set_polyphony(int p_voice_count);
	int get_polyphony() const { return int(voices.size()); }

	VoiceID play(const String &p_name, bool p_unique = false);
	void stop(VoiceID p_voice);
	void stop_all();
	bool is_voice_active(VoiceID p_voice) const;
	bool is_active() const;

	void set_mix_rate(VoiceID p_voice, int p_mix_rate);
	void set_pitch_scale(VoiceID p_voice, float p_pitch_scale);
	void set_volume(VoiceID p_voice, float p_volume);
	void set_volume_db(VoiceID p_voice, float p_db);
	void set_pan(VoiceID p_voice, float p_pan, float p_pan_depth = 0, float p_pan_height = 0);
	void set_filter(VoiceID p_voice, FilterType p_filter, float p_cutoff, float p_resonance, float p_gain = 0);
	void set_chorus(VoiceID p_voice, float p_send);
	void set_reverb(VoiceID p_voice, ReverbRoomType p_room, float p_send);

	int get_mix_rate(VoiceID p_voice) const;
	float get_pitch_scale(VoiceID p_voice) const;
	float get_volume(VoiceID p_voice) const;
	float get_volume_db(VoiceID p_voice) const;
	float get_pan(VoiceID p_voice) const;
	float get_pan_depth(VoiceID p_voice) const;
	float get_pan_height(VoiceID p_voice) const;
	FilterType get_filter_type(VoiceID p_voice) const;
	float get_filter_cutoff(VoiceID p_voice) const;
	float get_filter_resonance(VoiceID p_voice) const;
	float get_filter_gain(VoiceID p_voice) const;
	float get_chorus(VoiceID p_voice) const;
	ReverbRoomType get_reverb_room(VoiceID p_voice) const;
	float get_reverb(VoiceID p_voice) const;

	void set_default_pitch_scale(float p_pitch_scale) { defaults.pitch_scale = p_pitch_scale; }
	void set_default_volume(float p_volume);
	void set_default_volume_db(float p_db) { defaults.volume_db = p_db; }
	void set_default_pan(float p_pan, float p_pan_depth = 0, float p_pan_height = 0);
	void set_default_filter(FilterType p_filter, float p_cutoff, float p_resonance, float p_gain = 0);
	void set_default_chorus(float p_send) { defaults.chorus_send = p_send; }
	void set_default_reverb(ReverbRoomType p_room, float p_send);

	float get_default_pitch_scale() const { return defaults.pitch_scale; }
	float get_default_volume() const;
	float get_default_volume_db() const { return defaults.volume_db; }
	float get_default_pan() const { return defaults.pan; }
	float get_default_pan_depth() const { return defaults.depth; }
	float get_default_pan_height() const { return defaults.height; }
	FilterType get_default_filter_type() const { return defaults.filter_type; }
	float get_default_filter_cutoff() const { return defaults.filter_cutoff; }
	float get_default_filter_resonance() const { return defaults.filter_resonance; }
	float get_default_filter_gain() const { return defaults.filter_gain; }
	float get_default_chorus() const { return defaults.chorus_send; }
	ReverbRoomType get_default_reverb_room() const { return defaults.reverb_room; }
	float get_default_reverb() const { return defaults.reverb_send; }

	String get_configuration_warning() const override { return String(); }

	SamplePlayer();
	~SamplePlayer();
};

#endif // SAMPLE_PLAYER_H
