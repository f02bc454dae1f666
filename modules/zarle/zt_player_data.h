/* The tracker player: 64 channel states fed by the song's cells, 256 voice
 * states that the mixer plays, and the clock that walks orders, rows and
 * ticks. It owns no thread and allocates nothing while playing: the mixer
 * calls process_tick back once per tick, and the caller keeps ticks and
 * control calls from overlapping. */
#ifndef ZT_PLAYER_DATA_H
#define ZT_PLAYER_DATA_H

#include <cstdint>

#include "modules/zarle/zt_song.h"

// Turns pattern cells into voice states for the mixer, one tick at a time. A cell changes its
// column's Channel_Control through process_note; effects then work on the channel, and the voice
// steps carry the result into a Voice_Control for update_mixer. Channels and voices refer to each
// other by pointers into the two fixed arrays held here, so a voice can be tracked apart from the
// channel that started it. The song and mixer are borrowed and may be null, in which case ticks
// and reset() do nothing to them.
class ZTPlayer {
public:
	static constexpr int MAX_VOICES = 256;
	static constexpr int CHANNELS = ZTPattern::WIDTH;

	// PLAY_PATTERN repeats one pattern and leaves the order alone; PLAY_SONG walks the orders.
	// PLAY_NOTHING starts no rows, but ticks still run effects and voices.
	enum {
		PLAY_NOTHING = 0,
		PLAY_PATTERN = 1,
		PLAY_SONG = 2,
	};

	// KICK_NOTE and KICK_RESTART make is_voice_active report the voice at once; KICK_ENVELOPE does
	// not.
	enum Kick {
		KICK_NONE = 0,
		KICK_NOTE = 1,
		KICK_RESTART = 2,
		KICK_ENVELOPE = 3,
	};

	// Separate bits, so note_end_flags can hold several at a time: note off with fade is 1 + 2 =
	// 3.
	enum NoteEndFlags {
		END_NOTE_OFF = 1,
		END_FADE = 2,
		END_CUT = 4,
	};

	struct Filter_Control {
		int32_t resonance = 0;
		int32_t cutoff = 255;
		int32_t envelope_cutoff = -1;
		int32_t final_cutoff = 255;

		void process();
		void set_filter_parameters(int *r_cutoff_hz, uint8_t *r_resonance) const;
	};

	// Declared ahead because a voice points to its channel, while a channel holds Envelope_Control
	// values and so needs the full Voice_Control first. The two structs cannot swap places.
	struct Channel_Control;

	struct Voice_Control {
		// A position is shown by envelope type only while active is set and terminated is not;
		// otherwise the query gives -1.
		struct Envelope_Control {
			int pos = 0;
			int status = 0;
			int value = 0;
			bool sustain_loop_on = false;
			bool loop_on = false;
			bool terminated = false;
			bool active = false;
			bool kill = false;
		};

		Filter_Control filter;
		uint16_t reverb_send = 0;
		uint16_t chorus_send = 0;

		ZTInstrument *instrument_ptr = nullptr;
		ZTSample *sample_ptr = nullptr;
		// -1 means none here, while the channel's 8-bit indices use ZTNote::EMPTY, 255, for the
		// same.
		int32_t instrument_index = -1;
		int32_t sample_index = -1;

		int32_t period = 0;
		int32_t sample_start_index = -1;

		bool has_owner = false;
		Channel_Control *owner_channel = nullptr;
		int owner_channel_index = -1;

		uint8_t NNA_type = ZTInstrument::NNA_CUT;
		uint32_t note_end_flags = 0;
		uint8_t kick = KICK_NONE;
		uint8_t real_note = 0;
		int16_t pan = 0;

		int16_t final_volume = 0;
		int8_t channel_volume = 0;
		// At 0 the position query by envelope address treats the voice as finished and returns -1.
		uint16_t fadeout_volume = 0;
		int32_t total_volume = 0;
		uint16_t display_volume = 0;

		Envelope_Control volume_envelope_ctrl;
		Envelope_Control pan_envelope_ctrl;
		Envelope_Control pitch_envelope_ctrl;

		uint16_t auto_vibrato_position = 0;
		uint16_t auto_vibrato_sweep = 0;

		// Clears only this state: the mixer's voice has to be stopped separately, and a channel's
		// channel_voice pointer to it stays as it was.
		void reset() { *this = Voice_Control(); }
		void update_info_from_master_channel();
		void start_envelope(const ZTEnvelope *p_envelope, Envelope_Control *p_control, const Envelope_Control *p_carry);
		bool process_envelope(const ZTEnvelope *p_envelope, Envelope_Control *p_control);
	};

	// The initialisers below are also the reset state, because reset() assigns a fresh
	// Channel_Control. A new field needs a suitable default here, and one that must survive has to
	// be saved in reset().
	struct Channel_Control {
		uint8_t real_note = 0;
		uint8_t note = ZTNote::EMPTY;
		uint8_t old_note = ZTNote::EMPTY;
		uint8_t kick = KICK_NONE;
		int32_t sample_start_index = -1;
		Filter_Control filter;
		uint16_t reverb_send = 0;
		uint16_t chorus_send = 0;
		uint32_t note_end_flags = 0;

		ZTInstrument *instrument_ptr = nullptr;
		ZTSample *sample_ptr = nullptr;
		uint8_t instrument_index = ZTNote::EMPTY;
		uint8_t sample_index = ZTNote::EMPTY;

		uint8_t NNA_type = ZTInstrument::NNA_CUT;
		uint8_t duplicate_check_type = ZTInstrument::DCT_DISABLED;
		uint8_t duplicate_check_action = ZTInstrument::DCA_CUT;
		bool volume_envelope_on = false;
		bool pan_envelope_on = false;
		bool pitch_envelope_on = false;

		bool new_note = false;
		bool period_changed = false;
		bool volume_changed = false;

		int16_t volume = 0;
		int16_t output_volume = 0;
		int16_t random_volume_variation = 100;
		uint16_t channel_volume = 64;
		int16_t final_volume = 0;
		// Held to 0 to 255 by its setter.
		uint16_t channel_global_volume = 255;

		int16_t pan = 128;
		// Loaded from the song as 0 to 255, or 512 for surround, which would not fit in 8 bits.
		int16_t channel_pan = 128;

		uint16_t period = 0;
		int32_t output_period = 0;
		uint16_t portamento_target = 0;

		uint8_t note_delay = 0;

		// Points into the player's voice array or is null; get_channel_voice subtracts the array's
		// start to get the index.
		Voice_Control *channel_voice = nullptr;
		uint8_t channel_voice_index = 255;

		// Held by value, so resetting the voice does not change them.
		Voice_Control::Envelope_Control carry_volume_envelope;
		Voice_Control::Envelope_Control carry_pan_envelope;
		Voice_Control::Envelope_Control carry_pitch_envelope;
		bool carry_valid = false;

		uint8_t command = ZTNote::EMPTY;
		uint8_t parameter = 0;
		uint8_t volume_command = ZTNote::EMPTY;
		uint8_t volume_parameter = 0;

		// Effect memories: a zero parameter reuses the remembered value.
		uint8_t volume_slide_memory = 0;
		uint8_t pitch_slide_memory = 0;
		uint8_t portamento_speed = 0;
		uint8_t channel_volume_slide_memory = 0;
		uint8_t pan_slide_memory = 0;
		uint8_t global_volume_slide_memory = 0;
		uint8_t tempo_slide_memory = 0;
		uint8_t s_command_memory = 0;
		uint8_t s_parameter_memory = 0;
		uint8_t tremor_memory = 0;
		uint8_t arpeggio_memory = 0;
		uint8_t retrig_interval = 0;
		uint8_t retrig_volume_type = 0;
		uint8_t tremolo_memory = 0;
		uint8_t panbrello_memory = 0;
		uint8_t volume_column_memory = 0;
		uint32_t offset_memory = 0;
		uint32_t high_offset = 0;

		// Oscillators (speeds of vibrato and tremolo are stored times 4).
		uint8_t vibrato_position = 0;
		uint8_t vibrato_speed = 0;
		uint8_t vibrato_depth = 0;
		uint8_t vibrato_waveform = 0;
		uint8_t tremolo_position = 0;
		uint8_t tremolo_speed = 0;
		uint8_t tremolo_depth = 0;
		uint8_t tremolo_waveform = 0;
		uint8_t panbrello_position = 0;
		uint8_t panbrello_speed = 0;
		uint8_t panbrello_depth = 0;
		uint8_t panbrello_waveform = 0;

		// Counters; tremor and retrigger restart with a new instrument.
		int8_t tremor_counter = 0;
		uint8_t retrig_counter = 0;
		int loop_row = 0;
		int8_t loop_count = 0;

		// -1 until a note time has been recorded.
		int64_t last_note_time_usec = -1;
		bool ignore_mute = false;

		/* Back to a silent channel, keeping the global volume (a mixing
		 * setting of the caller's) and when the last note started. */
		void reset();
	};

	struct Position {
		int current_order = 0;
		int current_pattern = 0;
		int current_row = 0;
		// An order to continue from, or -1 for none. handle_tick copies it to current_order when
		// the next row starts and sets it back to -1, so it acts once.
		int force_next_order = -1;
		bool jumped = false;
	};

private:
	ZTSong *song;
	ZTMixer *mixer;

	Voice_Control voice[MAX_VOICES];
	Channel_Control channel[CHANNELS];

	uint8_t play_mode = PLAY_NOTHING;
	// Set when the song wraps or has nothing to play, and cleared by a successful play_start. It
	// does not mean that playing has stopped.
	bool reached_end = false;
	bool filters_enabled = true;
	bool force_no_nna = false;
	bool force_external_vibratos = false;

	int global_volume = 128;
	int speed = 6;
	// Divides 2500000 to give the tick length in microseconds, so it must stay above zero.
	int tempo = 125;
	int tick_counter = 0;
	int max_voices = MAX_VOICES;
	// Not touched by reset(), so a second play goes on in the random sequence instead of repeating
	// it.
	int32_t random_seed = 128364;

	Position position;
	Position previous_position;
	// Sum of the tick lengths since the last reset(), each cut to whole microseconds.
	uint64_t elapsed_usec = 0;

	int32_t get_random();
	static int get_song_next_order_idx(ZTSong *p_song, int p_order_idx);

	void handle_tick();
	void process_note(int p_channel, ZTNote p_note);
	bool process_note_and_instrument(int p_channel, int p_note, int p_instrument);
	bool process_new_instrument(int p_channel, int p_instrument);
	void process_volume_column(int p_channel, uint8_t p_volume);
	void process_NNAs();
	void setup_voices();
	int find_empty_voice();

	// The effects of each row, run on every tick (zt_player_data_effects).
	void pre_process_effects();
	void run_effects(int p_channel);
	void run_volume_column_effects(int p_channel);
	void do_effect_S(int p_channel);
	void do_volume_slide(int p_channel, uint8_t p_parameter);
	void do_pitch_slide_down(int p_channel, uint8_t p_parameter);
	void do_pitch_slide_up(int p_channel, uint8_t p_parameter);
	void do_pitch_slide_to_note(int p_channel);
	void do_portamento_start(int p_channel);
	void do_vibrato(int p_channel, bool p_fine);
	void do_tremolo(int p_channel);
	void do_tremor(int p_channel);
	void do_arpegio(int p_channel);
	void do_retrig(int p_channel);
	void do_pan_slide(int p_channel);
	void do_channel_volume_slide(int p_channel);
	void do_global_volume_slide(int p_channel);
	void do_panbrello(int p_channel);

	// Voice mixing and the period conversions (zt_player_data_filter).
	void update_mixer();
	int32_t get_period(uint16_t p_note2, int32_t p_c5_freq);
	int32_t get_frequency(int32_t p_period);

public:
	static void callback_function(void *p_player);
	void process_tick();

	// Returns voices, channels, clock and position to the song's starting values, but leaves
	// play_mode and reached_end to the caller.
	void reset();
	// -1 stands for not given. A pattern number selects pattern mode and p_order is then ignored;
	// without one, play starts at the first usable order from p_order on, wrapping if needed.
	void play_start(int p_pattern, int p_order, int p_row, bool p_lock = true);
	void play_start_pattern(int p_pattern) { play_start(p_pattern, -1, -1); }
	void play_start_song() { play_start(-1, -1, -1); }
	void play_start_song_from_order(int p_order) { play_start(-1, p_order, -1); }
	void play_start_song_from_order_and_row(int p_order, int p_row) { play_start(-1, p_order, p_row); }
	void play_stop();
	void goto_next_order();
	void goto_previous_order();
	void play_note(int p_channel, ZTNote p_note, bool p_reserve = false);

	bool is_playing() const { return play_mode != PLAY_NOTHING; }
	int get_play_mode() const { return play_mode; }
	bool reached_end_of_song() const { return reached_end; }
	int get_current_order() const { return position.current_order; }
	int get_current_pattern() const { return position.current_pattern; }
	// Once a row has started, this already gives the row that comes next.
	int get_current_row() const { return position.current_row; }
	int get_speed() const { return speed; }
	int get_tempo() const { return tempo; }
	int get_tick_counter() const { return tick_counter; }
	int get_max_voices() const { return max_voices; }
	int get_global_volume() const { return global_volume; }
	uint64_t get_elapsed_usec() const { return elapsed_usec; }

	// An amount below 1 or above what the mixer or MAX_VOICES allows is ignored, and the old limit
	// stays.
	void set_virtual_channels(int p_amount);
	int get_virtual_channels() const { return max_voices; }
	void set_channel_global_volume(int p_channel, int p_volume);
	int get_channel_global_volume(int p_channel) const;
	int64_t get_channel_last_note_time_usec(int p_channel) const;
	void set_force_no_nna(bool p_force) { force_no_nna = p_force; }
	void set_force_external_vibratos(bool p_force) { force_external_vibratos = p_force; }
	void set_filters_enabled(bool p_enable) { filters_enabled = p_enable; }

	int get_channel_voice(int p_channel) const;
	bool is_voice_active(int p_voice) const;
	int get_voice_volume(int p_voice) const;
	int get_voice_sample_index(int p_voice) const;
	const char *get_voice_sample_name(int p_voice) const;
	const char *get_voice_instrument_name(int p_voice) const;
	ZTEnvelope *get_voice_envelope(int p_voice, ZTInstrument::EnvelopeType p_type) const;
	int get_voice_envelope_pos(int p_voice, ZTInstrument::EnvelopeType p_type) const;
	int get_voice_envelope_pos(int p_voice, ZTEnvelope *p_envelope) const;

	/* Read-only views for tools and tests. */
	const Channel_Control &get_channel(int p_channel) const { return channel[p_channel]; }
	// The index is not checked here and must be from 0 to 255.
	const Voice_Control &get_voice(int p_voice) const { return voice[p_voice]; }

	ZTPlayer(ZTMixer *p_mixer, ZTSong *p_song);
	// Channels and voices hold pointers into this object's arrays, and the mixer holds its
	// address, so a copy would point back into the first player.
	ZTPlayer(const ZTPlayer &) = delete;
	ZTPlayer &operator=(const ZTPlayer &) = delete;
};

#endif // ZT_PLAYER_DATA_H
