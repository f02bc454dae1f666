/* A tracker song in memory: its variables, per-channel defaults, the order
 * list and fixed arrays of patterns, samples and instruments. Setters check
 * their range, report a failure and keep the old value; getters of a bad
 * index report and give a fixed default. */
#ifndef ZT_SONG_H
#define ZT_SONG_H

#include <cstdint>

#include "modules/zarle/zt_instrument.h"
#include "modules/zarle/zt_pattern.h"
#include "modules/zarle/zt_sample_manager.h"

// The pattern, sample and instrument arrays are held by value, so one object carries all 200, 99
// and 99 of them whether a song uses them or not. Code that shares a song passes a pointer or a
// reference, as copying is deleted at the end of the class.
class ZTSong {
public:
	// Pattern indices run from 0 to 199 and must stay below ORDER_SKIP: the order list keeps both
	// in the same byte, so a limit above 254 would make a real pattern read as a marker.
	static constexpr int MAX_PATTERNS = 200;
	// Counts positions in the order list, not patterns. The value equals MAX_PATTERNS, but the two
	// limits are independent, since one pattern may stand at several positions.
	static constexpr int MAX_ORDERS = 200;
	static constexpr int MAX_INSTRUMENTS = 99;
	static constexpr int MAX_SAMPLES = 99;
	// The two markers are the top values of a byte, so they fit an order entry beside every
	// pattern index.
	static constexpr int ORDER_SKIP = 254;
	static constexpr int ORDER_NONE = 255;

	static constexpr int MIN_SPEED = 1;
	static constexpr int MAX_SPEED = 255;
	static constexpr int MIN_TEMPO = 31;
	static constexpr int MAX_TEMPO = 255;
	static constexpr int CHANNEL_MAX_PAN = 64;
	static constexpr int CHANNEL_MAX_VOLUME = 64;
	static constexpr int CHANNEL_MAX_CHORUS = 64;
	static constexpr int CHANNEL_MAX_REVERB = 64;

	// The size of the whole buffer. get_name hands it out as a C string, so a terminated name has
	// room for 25 characters.
	static constexpr int NAME_SIZE = 26;
	static constexpr int MESSAGE_SIZE = 8000;

	/* Nine modes, stored and handed to the mixer unchanged. */
	enum ReverbMode {
		// The modes have no explicit values and count from 0 to 8 in this order; a new one put in
		// the middle would renumber those after it.
		REVERB_MODE_0,
		REVERB_MODE_1,
		REVERB_MODE_2,
		REVERB_MODE_3,
		REVERB_MODE_4,
		REVERB_MODE_5,
		REVERB_MODE_6,
		REVERB_MODE_7,
		REVERB_MODE_8,
	};

private:
	struct Channel {
		int pan;
		int volume;
		int chorus;
		int reverb;
		bool surround;
		bool mute;
	};

	// The song's settings, kept together apart from the order list and the big arrays. reset has a
	// separate flag for them, its last one.
	struct Variables {
		char name[NAME_SIZE];
		char message[MESSAGE_SIZE];
		int row_highlight_minor;
		int row_highlight_major;
		int mixing_volume;
		int stereo_separation;
		bool stereo;
		bool use_instruments;
		bool linear_slides;
		bool old_effects;
		bool compatible_gxx;
		int global_volume;
		int speed;
		int tempo;
		// One entry for each column of a pattern, so the valid channel indices follow
		// ZTPattern::WIDTH and change with it.
		Channel channel[ZTPattern::WIDTH];
		ReverbMode reverb_mode;
		int chorus_delay_ms;
		int chorus_separation_ms;
		int chorus_depth_ms10;
		int chorus_speed_hz10;
	};

	Variables variables;
	// Each byte is a pattern index or one of the two markers. With 200 patterns, the values 200 to
	// 253 name nothing.
	uint8_t order[MAX_ORDERS];
	ZTPattern pattern[MAX_PATTERNS];
	ZTSample sample[MAX_SAMPLES];
	ZTInstrument instrument[MAX_INSTRUMENTS];

	void reset_variables(bool p_clear_instruments);

public:
	void set_name(const char *p_name);
	const char *get_name() const { return variables.name; }
	void set_message(const char *p_message);
	const char *get_message() const { return variables.message; }

	// The inline setters store what they are given, zero and negative numbers included, so code
	// that reads these values back can't assume a range from here.
	void set_row_highlight_minor(int p_rows) { variables.row_highlight_minor = p_rows; }
	int get_row_highlight_minor() const { return variables.row_highlight_minor; }
	void set_row_highlight_major(int p_rows) { variables.row_highlight_major = p_rows; }
	int get_row_highlight_major() const { return variables.row_highlight_major; }
	void set_mixing_volume(int p_volume) { variables.mixing_volume = p_volume; }
	int get_mixing_volume() const { return variables.mixing_volume; }
	void set_global_volume(int p_volume) { variables.global_volume = p_volume; }
	int get_global_volume() const { return variables.global_volume; }
	void set_stereo_separation(int p_separation) { variables.stereo_separation = p_separation; }
	int get_stereo_separation() const { return variables.stereo_separation; }
	void set_stereo(bool p_stereo) { variables.stereo = p_stereo; }
	bool is_stereo() const { return variables.stereo; }
	void set_instruments(bool p_instruments) { variables.use_instruments = p_instruments; }
	bool has_instruments() const { return variables.use_instruments; }
	void set_linear_slides(bool p_linear) { variables.linear_slides = p_linear; }
	bool has_linear_slides() const { return variables.linear_slides; }
	void set_old_effects(bool p_old) { variables.old_effects = p_old; }
	bool has_old_effects() const { return variables.old_effects; }
	void set_compatible_gxx(bool p_compatible) { variables.compatible_gxx = p_compatible; }
	bool has_compatible_gxx() const { return variables.compatible_gxx; }

	void set_speed(int p_speed);
	int get_speed() const { return variables.speed; }
	void set_tempo(int p_tempo);
	int get_tempo() const { return variables.tempo; }

	void set_reverb_mode(ReverbMode p_mode) { variables.reverb_mode = p_mode; }
	ReverbMode get_reverb_mode() const { return variables.reverb_mode; }
	void set_chorus_delay_ms(int p_amount) { variables.chorus_delay_ms = p_amount; }
	int get_chorus_delay_ms() const { return variables.chorus_delay_ms; }
	void set_chorus_separation_ms(int p_amount) { variables.chorus_separation_ms = p_amount; }
	int get_chorus_separation_ms() const { return variables.chorus_separation_ms; }
	void set_chorus_depth_ms10(int p_amount) { variables.chorus_depth_ms10 = p_amount; }
	int get_chorus_depth_ms10() const { return variables.chorus_depth_ms10; }
	void set_chorus_speed_hz10(int p_amount) { variables.chorus_speed_hz10 = p_amount; }
	int get_chorus_speed_hz10() const { return variables.chorus_speed_hz10; }

	void set_channel_pan(int p_channel, int p_pan);
	void set_channel_volume(int p_channel, int p_volume);
	void set_channel_chorus(int p_channel, int p_chorus);
	void set_channel_reverb(int p_channel, int p_reverb);
	void set_channel_surround(int p_channel, bool p_surround);
	void set_channel_mute(int p_channel, bool p_mute);
	int get_channel_pan(int p_channel) const;
	int get_channel_volume(int p_channel) const;
	int get_channel_chorus(int p_channel) const;
	int get_channel_reverb(int p_channel) const;
	bool is_channel_surround(int p_channel) const;
	bool is_channel_mute(int p_channel) const;

	// These three getters are not const and return pointers that allow changes, so they need a
	// song that may be modified; get_order and the channel getters also work on a const one.
	ZTPattern *get_pattern(int p_pattern);
	ZTSample *get_sample(int p_sample);
	ZTInstrument *get_instrument(int p_instrument);
	int get_order(int p_order) const;
	void set_order(int p_order, int p_pattern);

	// The four flags are plain bools matched by position, so swapping two of them still compiles.
	// A caller that wants to keep a later part must spell out the flags before it: reset(true,
	// false) asks to keep the samples while the other three parts are cleared.
	void reset(bool p_clear_patterns = true, bool p_clear_samples = true, bool p_clear_instruments = true, bool p_clear_variables = true);
	void cleanup_unused_patterns();
	void cleanup_unused_instruments();
	void cleanup_unused_samples();
	void cleanup_unused_orders();
	void clear_all_default_pan();
	void clear_all_default_vol();
	void clear_instrument_with_samples(int p_instrument);
	void make_instrument_from_sample(int p_sample);
	void make_instruments_from_samples();
	void separate_in_one_sample_instruments(int p_instrument);

	int get_order_in_use_count() const;
	int get_pattern_in_use_count() const;
	// Unlike the other counts, this one is not const and can't be called on a const song.
	int get_instrument_in_use_count();
	int get_channels_in_use() const;

	ZTSong();
	ZTSong(const ZTSong &) = delete;
	ZTSong &operator=(const ZTSong &) = delete;
};

#endif // ZT_SONG_H
