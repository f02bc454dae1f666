/* The player's life and clock: construction, start, stop and position control,
 * the tick that starts rows and walks orders, the random source and the
 * queries for displays. What a row's cells do is in zt_player_data_notes. */
#include "modules/zarle/zt_player_data.h"

#include "core/error_macros.h"

// Drives the song clock and answers queries about channels and voices. The constructor registers
// callback_function with the mixer; each call runs handle_tick, then sets the wait until the next
// one from the tempo. handle_tick starts a row when tick_counter has reached speed, hands its
// cells to process_note and moves position on, then runs effects, voices and mixing. Control calls
// change the same position, counter and play_mode, and reset() loads the song's starting values,
// so it has to run before a start position is set.
void ZTPlayer::Channel_Control::reset() {
	// The assignment below puts every field back to its initialiser, so the two that must outlive
	// it are carried over by hand.
	const uint16_t kept_volume = channel_global_volume;
	const int64_t kept_time = last_note_time_usec;
	*this = Channel_Control();
	channel_global_volume = kept_volume;
	last_note_time_usec = kept_time;
}

int32_t ZTPlayer::get_random() {
	if (random_seed == 0)
		random_seed = 719435623;
	else {
		// Computes 16807 * s mod 2147483647, split into quotient and remainder so that no product
		// overflows 32 bits. From 128364 this is 16807 * 591 - 2836 * 1 = 9930101. Zero would map
		// to itself, hence the replacement above.
		int32_t s = random_seed;
		s = 16807 * (s % 127773) - 2836 * (s / 127773);
		if (s < 0)
			s += 2147483647;
		random_seed = s;
	}
	return random_seed;
}

// Skips orders without a valid pattern and wraps round. The given index is tried last, so a song
// with one usable order gets that same index back; -1 means there is none.
int ZTPlayer::get_song_next_order_idx(ZTSong *p_song, int p_order_idx) {
	for (int i = 0; i < ZTSong::MAX_ORDERS; i++) {
		const int idx = (p_order_idx + 1 + i + ZTSong::MAX_ORDERS) % ZTSong::MAX_ORDERS;
		if (p_song->get_order(idx) < ZTSong::MAX_PATTERNS)
			return idx;
	}
	return -1;
}

void ZTPlayer::callback_function(void *p_player) {
	static_cast<ZTPlayer *>(p_player)->process_tick();
}

void ZTPlayer::process_tick() {
	handle_tick();
	// Read after handle_tick, so a tempo changed in this tick already sets the wait to the next.
	// Tempo 125 gives 20000 microseconds; the tempo must not be zero.
	const int interval = 2500000 / tempo;
	if (mixer != nullptr)
		mixer->set_callback_interval(interval);
	elapsed_usec += interval;
}

void ZTPlayer::handle_tick() {
	if (song == nullptr || mixer == nullptr)
		return;

	// reset() sets the counter to speed, so the first tick starts a row at once. At speed 6 a row
	// lasts the ticks counted 0 to 5. The >= also catches a speed lowered in mid-row.
	if (tick_counter >= speed && play_mode != PLAY_NOTHING) {
		tick_counter = 0;
		if (position.force_next_order >= 0)
			position.current_order = position.force_next_order;
		position.force_next_order = -1;
		previous_position = position;
		position.jumped = false;

		ZTPattern *pattern = song->get_pattern(position.current_pattern);
		if (pattern != nullptr && position.current_row < pattern->get_length()) {
			for (int c = 0; c < CHANNELS; c++)
				process_note(c, pattern->get_note((uint8_t)c, (uint16_t)position.current_row));
		}

		// From here position names the row to start next, while previous_position keeps the one
		// now sounding.
		position.current_row++;
		if (pattern == nullptr || position.current_row >= pattern->get_length()) {
			if (play_mode == PLAY_SONG) {
				const int next = get_song_next_order_idx(song, position.current_order);
				if (next == -1) {
					play_mode = PLAY_NOTHING;
					reset();
					reached_end = true;
				} else {
					position.current_pattern = song->get_order(next);
					// Moving to the same or an earlier order means the song has wrapped; this is
					// flagged, but play goes on.
					if (next <= position.current_order)
						reached_end = true;
					position.current_order = next;
				}
			}
			position.current_row = 0;
		}
	}

	// These steps run on each tick, also with nothing playing, so a cell given to play_note is
	// still carried on. The counter rises last, so effects see 0 on a row's first tick.
	pre_process_effects();
	process_NNAs();
	setup_voices();
	update_mixer();
	tick_counter++;
}

void ZTPlayer::reset() {
	if (song == nullptr || mixer == nullptr)
		return;
	for (int i = 0; i < max_voices; i++) {
		voice[i].reset();
		mixer->stop_voice(i);
	}
	for (int c = 0; c < CHANNELS; c++) {
		Channel_Control &ch = channel[c];
		ch.reset();
		ch.channel_volume = (uint16_t)song->get_channel_volume(c);
		// Scales 0 to 64 up to 0 to 255, so 32 becomes 127; 512 lies outside that range and marks
		// surround.
		ch.channel_pan = song->is_channel_surround(c) ? 512 : (int16_t)(song->get_channel_pan(c) * 255 / 64);
		ch.pan = ch.channel_pan;
		ch.chorus_send = (uint16_t)(song->get_channel_chorus(c) * 255 / 64);
		ch.reverb_send = (uint16_t)(song->get_channel_reverb(c) * 255 / 64);
	}
	speed = song->get_speed();
	tempo = song->get_tempo();
	global_volume = song->get_global_volume();
	position = Position();
	tick_counter = speed;
	elapsed_usec = 0;
}

void ZTPlayer::play_start(int p_pattern, int p_order, int p_row, bool) {
	if (play_mode != PLAY_NOTHING)
		play_stop();
	reset();
	if (song == nullptr || mixer == nullptr) {
		reached_end = true;
		return;
	}

	if (p_pattern != -1) {
		ERR_FAIL_INDEX_SQUEEZED(p_pattern, ZTSong::MAX_PATTERNS);
		play_mode = PLAY_PATTERN;
		position.current_pattern = p_pattern;
		position.current_row = p_row == -1 ? 0 : p_row;
		reached_end = false;
		return;
	}

	// The search begins one past its argument, so 1 is taken off to let the requested order itself
	// qualify.
	const int order = get_song_next_order_idx(song, (p_order == -1 ? 0 : p_order) - 1);
	if (order == -1) {
		reached_end = true;
		return;
	}
	play_mode = PLAY_SONG;
	position.current_order = order;
	position.current_pattern = song->get_order(order);
	position.current_row = p_row == -1 ? 0 : p_row;
	reached_end = false;
}

void ZTPlayer::play_stop() {
	play_mode = PLAY_NOTHING;
	if (mixer != nullptr) {
		for (int i = 0; i < max_voices; i++) {
			voice[i].reset();
			mixer->stop_voice(i);
		}
	}
	// reset() returns at once without a song or mixer, so the channels are cleared here to drop
	// their voice pointers in that case too.
	for (Channel_Control &ch : channel)
		ch.reset();
	reset();
}

void ZTPlayer::goto_next_order() {
	if (play_mode != PLAY_SONG)
		return;
	const int next = get_song_next_order_idx(song, position.current_order);
	if (next == -1) {
		reset();
		return;
	}
	position.current_row = 0;
	position.current_order = next;
	position.current_pattern = song->get_order(next);
}

void ZTPlayer::goto_previous_order() {
	if (play_mode != PLAY_SONG)
		return;
	int previous = -1;
	for (int i = 1; i <= ZTSong::MAX_ORDERS; i++) {
		// Adding twice MAX_ORDERS keeps the left side of % positive. From order 0 the first try is
		// the last index; the final try is the current order itself.
		const int idx = (position.current_order - i + 2 * ZTSong::MAX_ORDERS) % ZTSong::MAX_ORDERS;
		if (song->get_order(idx) < ZTSong::MAX_PATTERNS) {
			previous = idx;
			break;
		}
	}
	if (previous == -1) {
		reset();
		return;
	}
	position.current_row = 0;
	position.current_order = previous;
	position.current_pattern = song->get_order(previous);
}

void ZTPlayer::play_note(int p_channel, ZTNote p_note, bool p_reserve) {
	ERR_FAIL_INDEX_TEXT(p_channel, CHANNELS, "p_channel", "64");
	// With no row running, the counter is put back so that the next tick counts as the note's
	// first.
	if (play_mode == PLAY_NOTHING)
		tick_counter = 0;
	channel[p_channel].ignore_mute = p_reserve;
	process_note(p_channel, p_note);
}

void ZTPlayer::set_virtual_channels(int p_amount) {
	if (mixer == nullptr || p_amount < 1 || p_amount > mixer->get_total_voice_count() || p_amount > MAX_VOICES)
		return;
	max_voices = p_amount;
}

void ZTPlayer::set_channel_global_volume(int p_channel, int p_volume) {
	ERR_FAIL_INDEX_TEXT(p_channel, CHANNELS, "p_channel", "64");
	channel[p_channel].channel_global_volume = (uint16_t)(p_volume < 0 ? 0 : (p_volume > 255 ? 255 : p_volume));
}

int ZTPlayer::get_channel_global_volume(int p_channel) const {
	ERR_FAIL_INDEX_TEXT_V(p_channel, CHANNELS, "p_channel", "64", -1);
	return channel[p_channel].channel_global_volume;
}

int64_t ZTPlayer::get_channel_last_note_time_usec(int p_channel) const {
	ERR_FAIL_INDEX_TEXT_V(p_channel, CHANNELS, "p_channel", "64", -1);
	return channel[p_channel].last_note_time_usec;
}

int ZTPlayer::get_channel_voice(int p_channel) const {
	if (p_channel < 0 || p_channel >= CHANNELS || channel[p_channel].channel_voice == nullptr)
		return -1;
	return (int)(channel[p_channel].channel_voice - voice);
}

bool ZTPlayer::is_voice_active(int p_voice) const {
	if (p_voice < 0 || p_voice >= max_voices)
		return false;
	// A kicked note counts as active even if the mixer does not report the voice yet.
	if (voice[p_voice].kick == KICK_NOTE || voice[p_voice].kick == KICK_RESTART)
		return true;
	return mixer != nullptr && mixer->is_voice_active(p_voice);
}

int ZTPlayer::get_voice_volume(int p_voice) const {
	if (p_voice < 0 || p_voice >= max_voices)
		return 0;
	return voice[p_voice].display_volume;
}

int ZTPlayer::get_voice_sample_index(int p_voice) const {
	if (p_voice < 0 || p_voice >= max_voices)
		return -1;
	return voice[p_voice].sample_index;
}

const char *ZTPlayer::get_voice_sample_name(int p_voice) const {
	if (p_voice < 0 || p_voice >= max_voices || voice[p_voice].sample_ptr == nullptr)
		return nullptr;
	return voice[p_voice].sample_ptr->get_name();
}

const char *ZTPlayer::get_voice_instrument_name(int p_voice) const {
	if (p_voice < 0 || p_voice >= max_voices || voice[p_voice].instrument_ptr == nullptr)
		return nullptr;
	return voice[p_voice].instrument_ptr->get_name();
}

ZTEnvelope *ZTPlayer::get_voice_envelope(int p_voice, ZTInstrument::EnvelopeType p_type) const {
	if (p_voice < 0 || p_voice >= max_voices || voice[p_voice].instrument_ptr == nullptr)
		return nullptr;
	ZTInstrument *ins = voice[p_voice].instrument_ptr;
	switch (p_type) {
		case ZTInstrument::VOLUME_ENVELOPE:
			return ins->get_volume_envelope();
		case ZTInstrument::PAN_ENVELOPE:
			return ins->get_pan_envelope();
		case ZTInstrument::PITCH_ENVELOPE:
			return ins->get_pitch_filter_envelope();
	}
	return nullptr;
}

int ZTPlayer::get_voice_envelope_pos(int p_voice, ZTInstrument::EnvelopeType p_type) const {
	if (!is_voice_active(p_voice))
		return -1;
	const Voice_Control &v = voice[p_voice];
	// Indexed by p_type, so the order here must match the values of EnvelopeType.
	const Voice_Control::Envelope_Control *controls[3] = { &v.volume_envelope_ctrl, &v.pan_envelope_ctrl, &v.pitch_envelope_ctrl };
	const Voice_Control::Envelope_Control *ctrl = controls[p_type];
	if (!ctrl->active || ctrl->terminated)
		return -1;
	return ctrl->pos;
}

// Finds the control by the envelope's address, so an envelope of another instrument gives -1, as
// does a voice that has faded out.
int ZTPlayer::get_voice_envelope_pos(int p_voice, ZTEnvelope *p_envelope) const {
	if (song == nullptr || !song->has_instruments() || p_voice < 0 || p_voice >= max_voices)
		return -1;
	const Voice_Control &v = voice[p_voice];
	if (v.instrument_ptr == nullptr || v.fadeout_volume == 0 || p_envelope == nullptr || !p_envelope->is_enabled())
		return -1;
	if (p_envelope == v.instrument_ptr->get_volume_envelope())
		return v.volume_envelope_ctrl.pos;
	if (p_envelope == v.instrument_ptr->get_pan_envelope())
		return v.pan_envelope_ctrl.pos;
	if (p_envelope == v.instrument_ptr->get_pitch_filter_envelope())
		return v.pitch_envelope_ctrl.pos;
	return -1;
}

ZTPlayer::ZTPlayer(ZTMixer *p_mixer, ZTSong *p_song)
    : song(p_song), mixer(p_mixer) {
	for (Voice_Control &v : voice)
		v.reset();
	for (Channel_Control &ch : channel) {
		ch.channel_global_volume = 255;
		ch.last_note_time_usec = -1;
	}
	if (mixer != nullptr) {
		const int total = mixer->get_total_voice_count();
		// Has to be settled before reset() below, which stops max_voices voices in the mixer.
		if (total > 0)
			max_voices = total < MAX_VOICES ? total : MAX_VOICES;
		mixer->set_callback(&ZTPlayer::callback_function, this);
	}
	reset();
}
