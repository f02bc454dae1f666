/* The effects that run on every tick over the 64 channels: the row's effect
 * letter, its volume-column command and the channel's final note volume.
 * Tick 0 is the tick that read the row; memories keep a parameter for the
 * rows that give 0. Integer arithmetic only, nothing allocated. */
#include "modules/zarle/zt_player_data.h"

namespace {

// Effect letters are stored as 0 (A) to 25 (Z).
constexpr uint8_t CMD_Z = 25;

// floor(255 * sin(pi * i / 32)): half a sine, the sign comes from the position.
const uint8_t vibrato_table[32] = {
	0, 24, 49, 74, 97, 120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
	255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97, 74, 49, 24
};

// round(64 * sin(2 * pi * i / 256)).
const int8_t panbrello_table[256] = {
	0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 16, 17, 19, 20, 22, 23,
	24, 26, 27, 29, 30, 32, 33, 34, 36, 37, 38, 39, 41, 42, 43, 44,
	45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 56, 57, 58, 59,
	59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64,
	64, 64, 64, 64, 64, 64, 63, 63, 63, 62, 62, 62, 61, 61, 60, 60,
	59, 59, 58, 57, 56, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
	45, 44, 43, 42, 41, 39, 38, 37, 36, 34, 33, 32, 30, 29, 27, 26,
	24, 23, 22, 20, 19, 17, 16, 14, 12, 11, 9, 8, 6, 5, 3, 2,
	0, -2, -3, -5, -6, -8, -9, -11, -12, -14, -16, -17, -19, -20, -22, -23,
	-24, -26, -27, -29, -30, -32, -33, -34, -36, -37, -38, -39, -41, -42, -43, -44,
	-45, -46, -47, -48, -49, -50, -51, -52, -53, -54, -55, -56, -56, -57, -58, -59,
	-59, -60, -60, -61, -61, -62, -62, -62, -63, -63, -63, -64, -64, -64, -64, -64,
	-64, -64, -64, -64, -64, -64, -63, -63, -63, -62, -62, -62, -61, -61, -60, -60,
	-59, -59, -58, -57, -56, -56, -55, -54, -53, -52, -51, -50, -49, -48, -47, -46,
	-45, -44, -43, -42, -41, -39, -38, -37, -36, -34, -33, -32, -30, -29, -27, -26,
	-24, -23, -22, -20, -19, -17, -16, -14, -12, -11, -9, -8, -6, -5, -3, -2
};

// Indexed by the volume column's parameter; the caller caps it at 9 and skips 0, so 0 keeps the
// portamento speed already set.
const uint8_t volume_column_portamento[10] = { 0, 1, 4, 8, 16, 32, 64, 96, 128, 255 };

int clamp_int(int p_value, int p_min, int p_max) {
	return p_value < p_min ? p_min : (p_value > p_max ? p_max : p_value);
}

/* The volume slide rule, shared by D, K, L, W and the volume column: the
 * change this tick. A zero low nibble is tested before a zero high one, and a
 * low nibble of 15 before a high one. */
int volume_slide_delta(uint8_t p_parameter, bool p_tick0) {
	const int hi = p_parameter >> 4, lo = p_parameter & 15;
	// With 0x40 this gives +4 on each tick but tick 0, and 0x04 gives -4 there. 0x4F gives +4 and
	// 0xF4 gives -4, on tick 0 alone. The order settles the overlaps: 0x0F is a plain slide of
	// -15, 0xF0 a plain +15, and 0xFF a single +15 on tick 0. Two ordinary nibbles such as 0x23
	// change nothing.
	if (lo == 0)
		return p_tick0 ? 0 : hi;
	if (hi == 0)
		return p_tick0 ? 0 : -lo;
	if (lo == 15)
		return p_tick0 ? hi : 0;
	if (hi == 15)
		return p_tick0 ? -lo : 0;
	return 0;
}

/* The magnitude of a vibrato or tremolo waveform: 0 sine, `square` square,
 * the other of 1 and 2 a ramp, 3 random (drawn by the caller). */
int oscillator_value(uint8_t p_waveform, uint8_t p_pos, int p_square, int p_random) {
	// Positions run from 0 to 255 and move through the wave in steps of 4, so each half has 32
	// steps. The result is a magnitude from 0 to 255; the caller adds it in the first half and
	// subtracts it from position 128 on.
	switch (p_waveform & 3) {
		case 0:
			return vibrato_table[(p_pos >> 2) & 31];
		case 3:
			return p_random & 255;
		default:
			break;
	}
	// Vibrato passes 1 and tremolo passes 2, so the same stored number selects a square in one and
	// a ramp in the other.
	if (p_waveform == p_square)
		return 255;
	const int ramp = ((p_pos >> 2) & 31) * 8;
	// Inverting the second half keeps the signed wave rising: it climbs from 0 to 248, then, once
	// the caller subtracts, runs from -255 up to -7. Position 192 gives 127, used as -127.
	return p_pos >= 128 ? (~ramp & 255) : ramp;
}

} // namespace

// Effects either change the stored period and volume, which last, or write the output values,
// which hold for one tick. An effect that writes an output must raise its changed flag, or the
// stored value is copied over it after both effect columns have run.
void ZTPlayer::pre_process_effects() {
	const bool instruments = song->has_instruments();
	for (int c = 0; c < CHANNELS; c++) {
		Channel_Control &ch = channel[c];
		ch.period_changed = false;
		ch.volume_changed = false;
		// Past the row's last tick no effect runs, but the final volume is still worked out.
		if (tick_counter < speed) {
			run_effects(c);
			run_volume_column_effects(c);
		}
		if (!ch.period_changed)
			ch.output_period = ch.period;
		if (!ch.volume_changed)
			ch.output_volume = ch.volume;

		// A channel with no sample, or with no instrument in instrument mode, keeps its previous
		// final volume.
		if (ch.sample_ptr == nullptr || (instruments && ch.instrument_ptr == nullptr))
			continue;
		int volume;
		if (instruments) {
			// Factors of 128, 64 and 64 multiply to 524288, which the shift brings to 256, the top
			// of the final range.
			volume = ((int)ch.instrument_ptr->get_volume_global_amount() * ch.output_volume * ch.sample_ptr->get_global_volume()) >> 11;
			// The variation is a percentage: 100 leaves the volume as it is, 90 turns 256 into
			// 230.
			volume = ch.random_volume_variation * volume / 100;
		} else {
			volume = (ch.sample_ptr->get_global_volume() * ch.output_volume) >> 4;
		}
		ch.final_volume = (int16_t)clamp_int(volume, 0, 256);
	}
}

// Changes the stored volume, so the slide outlasts the row; the output follows unless another
// effect has claimed it for this tick.
void ZTPlayer::do_volume_slide(int p_channel, uint8_t p_parameter) {
	Channel_Control &ch = channel[p_channel];
	ch.volume = (int16_t)clamp_int(ch.volume + volume_slide_delta(p_parameter, tick_counter == 0), 0, 64);
}

/* Both pitch slides: the period change this tick, remembering the parameter
 * (E and F share one memory). */
static int pitch_slide_amount(uint8_t &r_memory, uint8_t p_parameter, bool p_tick0) {
	// The memory is written even when the slide comes from the volume column, so a later E00 or
	// F00 repeats that one.
	if (p_parameter != 0)
		r_memory = p_parameter;
	const uint8_t parameter = r_memory;
	const int hi = parameter >> 4, lo = parameter & 15;
	// 0xF3 moves the period by 12 and 0xE3 by 3, both on tick 0 alone; 0x23 moves it by 140 on
	// every other tick. An empty memory gives 0.
	if (hi == 15)
		return p_tick0 ? lo * 4 : 0;
	if (hi == 14)
		return p_tick0 ? lo : 0;
	return p_tick0 ? 0 : parameter * 4;
}

// A longer period is a lower pitch, so sliding down adds and sliding up subtracts.
void ZTPlayer::do_pitch_slide_down(int p_channel, uint8_t p_parameter) {
	Channel_Control &ch = channel[p_channel];
	const int amount = pitch_slide_amount(ch.pitch_slide_memory, p_parameter, tick_counter == 0);
	// The period is 16 bits: a slide stops at its ends rather than wrap.
	ch.period = (uint16_t)clamp_int(ch.period + amount, 0, 65535);
}

void ZTPlayer::do_pitch_slide_up(int p_channel, uint8_t p_parameter) {
	Channel_Control &ch = channel[p_channel];
	const int amount = pitch_slide_amount(ch.pitch_slide_memory, p_parameter, tick_counter == 0);
	ch.period = (uint16_t)clamp_int(ch.period - amount, 0, 65535);
}

// Moves from the output period towards the target, four units per unit of speed. With speed 8,
// output 5000 and target 5100 it passes 5032, 5064 and 5096, then lands on 5100 because the 4 left
// is less than a step. With speed 0 the output stays put.
void ZTPlayer::do_pitch_slide_to_note(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	const int step = ch.portamento_speed * 4;
	const int distance = (int)ch.portamento_target - ch.output_period;
	if (distance >= step || -distance >= step) {
		const int moved = ch.output_period + (distance > 0 ? step : -step);
		ch.period = (uint16_t)clamp_int(moved, 0, 65535);
		ch.output_period = ch.period;
	} else {
		ch.period = ch.portamento_target;
		ch.output_period = ch.portamento_target;
	}
}

void ZTPlayer::do_portamento_start(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	// With nothing sounding there is no pitch to glide from, so the kick is left alone and a new
	// note starts in the normal way.
	if (ch.output_period == 0 || ch.old_note > 120)
		return;
	// The sample that sounds keeps playing; a new note only restarts envelopes.
	ch.kick = ch.kick == KICK_NOTE ? KICK_ENVELOPE : KICK_NONE;
	// Tick 0 only takes the heard pitch as the starting period, and the gliding begins on tick 1.
	// The clamp matters because vibrato or arpeggio can push the output period outside 16 bits.
	if (tick_counter == 0)
		ch.period = (uint16_t)clamp_int(ch.output_period, 0, 65535);
	else
		do_pitch_slide_to_note(p_channel);
	// Without this flag the caller would copy the stored period over the output.
	ch.period_changed = true;
}

// Swings the output period around the stored one, which is not touched, so the swing never adds up
// from tick to tick. The caller must set period_changed afterwards.
void ZTPlayer::do_vibrato(int p_channel, bool p_fine) {
	Channel_Control &ch = channel[p_channel];
	const bool old_effects = song->has_old_effects();
	if (tick_counter == 0 && ch.new_note)
		ch.vibrato_position = 0;
	// A number is drawn only for the random waveform, so the other shapes do not advance the
	// generator.
	const int random = (ch.vibrato_waveform & 3) == 3 ? get_random() : 0;
	// The division comes before the multiplication by 4 and drops the fraction: a sine peak of 255
	// at depth 4 gives 3, then 12. With old effects it is 7, then 28.
	int delta = oscillator_value(ch.vibrato_waveform, ch.vibrato_position, 1, random) * ch.vibrato_depth / (old_effects ? 128 : 256);
	if (!p_fine)
		delta *= 4;
	ch.output_period = ch.vibrato_position >= 128 ? ch.period - delta : ch.period + delta;
	// With old effects tick 0 does not advance the wave; otherwise every tick does. The cast wraps
	// the position at 256, one full cycle.
	if (!(tick_counter == 0 && old_effects))
		ch.vibrato_position = (uint8_t)(ch.vibrato_position + ch.vibrato_speed);
}

void ZTPlayer::do_tremolo(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	if (tick_counter == 0 && ch.new_note)
		ch.tremolo_position = 0;
	const int random = (ch.tremolo_waveform & 3) == 3 ? get_random() : 0;
	// At depth 8 the peak is 255 * 8 >> 7, which is 15 volume steps either way.
	const int delta = (uint16_t)(oscillator_value(ch.tremolo_waveform, ch.tremolo_position, 2, random) * ch.tremolo_depth) >> 7;
	// Each half needs one bound only: subtracting can pass 0 and adding can pass 64.
	if (ch.tremolo_position >= 128)
		ch.output_volume = (int16_t)(ch.volume - delta < 0 ? 0 : ch.volume - delta);
	else
		ch.output_volume = (int16_t)(ch.volume + delta > 64 ? 64 : ch.volume + delta);
	ch.tremolo_position = (uint8_t)(ch.tremolo_position + ch.tremolo_speed);
}

void ZTPlayer::do_tremor(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	if (ch.parameter != 0)
		ch.tremor_memory = ch.parameter;
	ch.volume_changed = true;
	if (ch.tremor_memory == 0)
		return;
	const int on = ch.tremor_memory >> 4, off = ch.tremor_memory & 15;
	// A non-zero memory makes the sum at least 1, so the modulo cannot divide by zero. It also
	// folds the counter back when a new parameter shortens the cycle. With 0x32 the note sounds
	// for three ticks and is silent for two, and the cycle carries on across rows.
	ch.tremor_counter = (int8_t)(ch.tremor_counter % (on + off));
	ch.output_volume = ch.tremor_counter < on ? ch.volume : 0;
	ch.tremor_counter++;
}

void ZTPlayer::do_arpegio(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	if (ch.parameter != 0)
		ch.arpeggio_memory = ch.parameter;
	if (ch.arpeggio_memory == 0)
		return;
	// 0x47 plays the note itself, then 4 and then 7 semitones above it on ticks 0, 1 and 2, and
	// starts over on tick 3.
	const int steps[3] = { 0, ch.arpeggio_memory >> 4, ch.arpeggio_memory & 15 };
	const int step = steps[tick_counter % 3];
	if (song->has_linear_slides()) {
		// A semitone is 64 units of linear period, so the offset can be taken straight from the
		// slid period.
		ch.output_period = ch.period - 64 * step;
	} else if (ch.sample_ptr != nullptr) {
		ZTSampleManager *store = ZTSampleManager::get_singleton();
		const ZTSample_ID id = ch.sample_ptr->get_sample_data();
		const int c5 = (store != nullptr && store->check(id)) ? store->get_c5_freq(id) : 0;
		// Log periods are not evenly spaced, so the period is looked up again from the note. The
		// note is doubled because get_period counts in half semitones.
		ch.output_period = get_period((uint16_t)((ch.real_note + step) * 2), c5);
	}
	ch.period_changed = true;
}

void ZTPlayer::do_retrig(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	// Both nibbles are replaced together, so a parameter such as 0x30 sets the interval to 0 and
	// stops the retriggering.
	if (ch.parameter != 0) {
		ch.retrig_interval = ch.parameter & 15;
		ch.retrig_volume_type = ch.parameter >> 4;
	}
	if (ch.retrig_interval == 0)
		return;
	// The counter is reloaded when it reaches 0 and then decremented below, so interval 3 fires on
	// every third tick. It is kept between rows.
	if (ch.retrig_counter == 0) {
		// A new note's kick is kept because it also starts the envelopes, which a restart kick
		// does not.
		if (ch.kick != KICK_NOTE)
			ch.kick = KICK_RESTART;
		ch.retrig_counter = ch.retrig_interval;
		if (tick_counter != 0) {
			// Types 6, 7, 14 and 15 scale the volume in the switch, so their zeros here are never
			// read; types 0 and 8 leave the volume alone.
			static const int8_t add[16] = { 0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0 };
			int volume = ch.volume;
			switch (ch.retrig_volume_type) {
				case 6:
					volume = volume * 2 / 3;
					break;
				case 7:
					volume /= 2;
					break;
				// Scaling up can pass the limit: 48 becomes 72 and is cut to 64 below.
				case 14:
					volume = volume * 3 / 2;
					break;
				case 15:
					volume *= 2;
					break;
				default:
					volume += add[ch.retrig_volume_type];
			}
			ch.volume = (int16_t)clamp_int(volume, 0, 64);
		}
	}
	ch.retrig_counter--;
}

void ZTPlayer::do_pan_slide(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	if (ch.parameter != 0)
		ch.pan_slide_memory = ch.parameter;
	const int hi = ch.pan_slide_memory >> 4, lo = ch.pan_slide_memory & 15;
	const bool tick0 = tick_counter == 0;
	int delta;
	// Unlike the volume slides, the plain slides here also run on tick 0. 0x03 moves the pan up by
	// 12 a tick and 0x30 down by 12; 0xF3 and 0x3F do the same once, on tick 0.
	if (hi == 0)
		delta = lo * 4;
	else if (lo == 0)
		delta = -hi * 4;
	else if (hi == 15)
		delta = tick0 ? lo * 4 : 0;
	else if (lo == 15)
		delta = tick0 ? -hi * 4 : 0;
	else
		return;
	// 512 is a marker outside the 0 to 255 range, set by S9; a slide starts from the middle
	// instead.
	const int pan = ch.pan == 512 ? 128 : ch.pan;
	ch.pan = ch.channel_pan = (int16_t)clamp_int(pan + delta, 0, 255);
}

void ZTPlayer::do_channel_volume_slide(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	if (ch.parameter != 0)
		ch.channel_volume_slide_memory = ch.parameter;
	const int hi = ch.channel_volume_slide_memory >> 4, lo = ch.channel_volume_slide_memory & 15;
	const bool tick0 = tick_counter == 0;
	int delta = 0;
	// Plain slides run on tick 0 too, so 0x03 at speed 6 takes off 18 in a row. The high nibble is
	// tested first: 0xFF is a single -15 here, where volume_slide_delta makes it +15.
	if (hi == 0)
		delta = -lo;
	else if (lo == 0)
		delta = hi;
	else if (hi == 15)
		delta = tick0 ? -lo : 0;
	else if (lo == 15)
		delta = tick0 ? hi : 0;
	ch.channel_volume = (uint16_t)clamp_int(ch.channel_volume + delta, 0, 64);
}

void ZTPlayer::do_global_volume_slide(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	if (ch.parameter != 0)
		ch.global_volume_slide_memory = ch.parameter;
	// The global volume belongs to the whole player, so slides on several channels in the same
	// tick add up.
	global_volume = clamp_int(global_volume + volume_slide_delta(ch.global_volume_slide_memory, tick_counter == 0), 0, 128);
}

// Writes pan and leaves channel_pan as the centre of the swing, so the movement does not drift.
// Where the waveform yields no value the pan falls back to that centre.
void ZTPlayer::do_panbrello(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	int value = 0;
	bool has_value = true;
	switch (ch.panbrello_waveform & 3) {
		case 0:
			value = panbrello_table[ch.panbrello_position];
			break;
		case 1:
			has_value = ch.panbrello_position < 128;
			value = 64;
			break;
		case 2:
			// This ramp repeats every 32 positions, eight times in a full cycle, rising from 0 to
			// 248.
			value = (ch.panbrello_position * 8) & 255;
			break;
		case 3:
			has_value = ch.panbrello_position >= ch.panbrello_speed;
			if (has_value) {
				ch.panbrello_position = 0;
				value = get_random() & 255;
			}
			break;
	}
	const int base = ch.channel_pan == 512 ? 0 : ch.channel_pan;
	// Depth 4 at a peak of 64 gives 256 / 15 = 17, doubled to 34, so a centre of 128 moves to 162.
	ch.pan = (int16_t)(has_value ? clamp_int(base + (ch.panbrello_depth * value / 15) * 2, 0, 255) : base);
	ch.panbrello_position = (uint8_t)(ch.panbrello_position + ch.panbrello_speed);
}

/* A vibrato (H, K, U and the volume column) runs only on a sounding period
 * and when the caller does not drive vibratos itself. */
static bool vibrato_allowed(bool p_external, const ZTPlayer::Channel_Control &p_channel) {
	return !p_external && p_channel.output_period != 0;
}

void ZTPlayer::run_effects(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	const uint8_t parameter = ch.parameter;
	const bool tick0 = tick_counter == 0;
	if (ch.command > CMD_Z)
		return;

	switch ('A' + ch.command) {
		case 'A':
			// Zero is ignored because at speed 0 no tick would pass the test that lets effects
			// run. The top bit is dropped: 0x86 sets speed 6.
			if (tick0 && (parameter & 127) != 0) {
				speed = parameter & 127;
				tick_counter = 0;
			}
			break;
		case 'B':
			// A pattern loop taken on an earlier channel of this row has already chosen the
			// position, and the jump must not overwrite it.
			if (!tick0 || position.jumped)
				break;
			position.current_row = 0;
			if (play_mode == PLAY_SONG) {
				// The lookup returns an order after the index it is given, so one less makes the
				// parameter itself the first candidate.
				const int order = get_song_next_order_idx(song, (int)parameter - 1);
				if (order == -1) {
					play_mode = PLAY_NOTHING;
					reset();
				} else {
					position.force_next_order = order;
					position.current_pattern = song->get_order(order);
				}
			}
			break;
		case 'C': {
			if (!tick0 || position.jumped)
				break;
			position.current_row = parameter;
			if (play_mode == PLAY_PATTERN) {
				ZTPattern *pattern = song->get_pattern(position.current_pattern);
				if (pattern == nullptr || position.current_row >= pattern->get_length())
					position.current_row = 0;
			} else if (play_mode == PLAY_SONG) {
				// From the order the row belongs to: on a pattern's last row
				// the clock has already moved on to the next one.
				const int next = get_song_next_order_idx(song, previous_position.current_order);
				if (next == -1) {
					play_mode = PLAY_NOTHING;
					reset();
					break;
				}
				position.current_pattern = song->get_order(next);
				position.force_next_order = next;
				// The row is checked against the pattern being entered, not the one being left; a
				// row beyond its end becomes row 0.
				ZTPattern *pattern = song->get_pattern(position.current_pattern);
				if (pattern == nullptr || position.current_row >= pattern->get_length())
					position.current_row = 0;
			}
		} break;
		case 'D':
			// D, K and L share this memory, so K00 continues the slide that a D started.
			if (parameter != 0)
				ch.volume_slide_memory = parameter;
			do_volume_slide(p_channel, ch.volume_slide_memory);
			break;
		case 'E':
			do_pitch_slide_down(p_channel, parameter);
			break;
		case 'F':
			do_pitch_slide_up(p_channel, parameter);
			break;
		case 'G':
			if (parameter != 0)
				ch.portamento_speed = parameter;
			do_portamento_start(p_channel);
			break;
		case 'H':
		case 'U':
			if (tick0) {
				// Each nibble is remembered by itself: 0x80 changes the speed and keeps the depth.
				// Speed 8 is stored as 32, which completes a cycle in 8 ticks.
				if ((parameter & 15) != 0)
					ch.vibrato_depth = parameter & 15;
				if ((parameter >> 4) != 0)
					ch.vibrato_speed = (uint8_t)((parameter >> 4) * 4);
			}
			if (vibrato_allowed(force_external_vibratos, ch)) {
				do_vibrato(p_channel, ch.command == 'U' - 'A');
				ch.period_changed = true;
			}
			break;
		case 'I':
			do_tremor(p_channel);
			break;
		case 'J':
			do_arpegio(p_channel);
			break;
		case 'K':
			if (parameter != 0)
				ch.volume_slide_memory = parameter;
			do_volume_slide(p_channel, ch.volume_slide_memory);
			if (vibrato_allowed(force_external_vibratos, ch)) {
				do_vibrato(p_channel, false);
				ch.period_changed = true;
			}
			break;
		case 'L':
			if (parameter != 0)
				ch.volume_slide_memory = parameter;
			do_volume_slide(p_channel, ch.volume_slide_memory);
			do_portamento_start(p_channel);
			break;
		case 'M':
			ch.channel_volume = parameter > 64 ? 64 : parameter;
			break;
		case 'N':
			do_channel_volume_slide(p_channel);
			break;
		case 'O':
			if (tick0) {
				if (parameter != 0)
					ch.offset_memory = (uint32_t)parameter << 8;
				// O supplies bits 8 to 15 and SA the bits above them: O12 after SA1 starts at
				// 65536 + 4608 = 70144.
				ch.sample_start_index = (int32_t)(ch.offset_memory | ch.high_offset);
			}
			break;
		case 'P':
			do_pan_slide(p_channel);
			break;
		case 'Q':
			do_retrig(p_channel);
			break;
		case 'R':
			if (parameter != 0)
				ch.tremolo_memory = parameter;
			if (tick0 && ch.tremolo_memory != 0) {
				if ((ch.tremolo_memory & 15) != 0)
					ch.tremolo_depth = ch.tremolo_memory & 15;
				if ((ch.tremolo_memory >> 4) != 0)
					ch.tremolo_speed = (uint8_t)((ch.tremolo_memory >> 4) * 4);
			}
			do_tremolo(p_channel);
			ch.volume_changed = true;
			break;
		case 'S':
			do_effect_S(p_channel);
			break;
		case 'T': {
			if (parameter != 0)
				ch.tempo_slide_memory = parameter;
			const int value = ch.tempo_slide_memory;
			// Values from 32 set the tempo on tick 0. Below that the low nibble is a slide on the
			// later ticks, down for 0x01 to 0x0F and up for 0x11 to 0x1F: 0x13 at speed 6 adds 15.
			if (value >= 32) {
				if (tick0)
					tempo = value;
			} else if (!tick0) {
				const int x = value & 15;
				tempo = clamp_int(value < 16 ? tempo - x : tempo + x, 32, 255);
			}
		} break;
		case 'V':
			global_volume = parameter > 128 ? 128 : parameter;
			break;
		case 'W':
			do_global_volume_slide(p_channel);
			break;
		case 'X':
			ch.pan = ch.channel_pan = parameter;
			break;
		case 'Y':
			if (parameter != 0)
				ch.panbrello_memory = parameter;
			if (tick0) {
				if ((ch.panbrello_memory & 15) != 0)
					ch.panbrello_depth = ch.panbrello_memory & 15;
				if ((ch.panbrello_memory >> 4) != 0)
					ch.panbrello_speed = ch.panbrello_memory >> 4;
			}
			// A pan of 512 has no place in the 0 to 255 range to swing around, so it is left as it
			// is.
			if (ch.pan != 512)
				do_panbrello(p_channel);
			break;
		case 'Z':
			// The extra 1 above 128 lets 127 reach 255, the value at which update_mixer switches
			// the filter off when no filter envelope runs.
			if (parameter < 128) {
				ch.filter.cutoff = parameter * 2;
				if (ch.filter.cutoff > 128)
					ch.filter.cutoff++;
			} else if (parameter < 144) {
				ch.filter.resonance = (parameter - 128) * 16;
			} else {
				// Spreads 144 to 255 over the whole send range: 144 gives 0 and 255 gives 255.
				ch.reverb_send = (uint16_t)((parameter - 144) * 255 / 111);
			}
			break;
	}
}

void ZTPlayer::do_effect_S(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	// Command and value are remembered as a pair, so S00 repeats the last S effect whole.
	if (ch.parameter != 0) {
		ch.s_command_memory = ch.parameter >> 4;
		ch.s_parameter_memory = ch.parameter & 15;
	}
	const int x = ch.s_parameter_memory;
	const bool tick0 = tick_counter == 0;

	switch (ch.s_command_memory) {
		case 0x1:
			ch.chorus_send = (uint16_t)(x * 17);
			break;
		case 0x3:
			if (x < 4)
				ch.vibrato_waveform = (uint8_t)x;
			break;
		case 0x4:
			if (x < 4)
				ch.tremolo_waveform = (uint8_t)x;
			break;
		case 0x5:
			if (x < 4)
				ch.panbrello_waveform = (uint8_t)x;
			break;
		case 0x7: {
			if (!song->has_instruments())
				break;
			if (x >= 3 && x <= 6) {
				ch.NNA_type = (uint8_t)(x - 3);
				break;
			}
			if (ch.channel_voice == nullptr || x < 7 || x > 12)
				break;
			Voice_Control::Envelope_Control *controls[3] = { &ch.channel_voice->volume_envelope_ctrl, &ch.channel_voice->pan_envelope_ctrl, &ch.channel_voice->pitch_envelope_ctrl };
			// Values 7 to 12 form off and on pairs for the volume, pan and pitch envelopes: 9
			// turns the pan envelope off and 10 turns it on.
			controls[(x - 7) / 2]->active = ((x - 7) & 1) != 0;
		} break;
		case 0x8:
			// Two scales are joined so that 8 gives exactly 128 and 15 gives 255.
			ch.pan = ch.channel_pan = (int16_t)(x < 9 ? x * 16 : (uint8_t)(x * 17));
			break;
		case 0x9:
			ch.pan = ch.channel_pan = 512;
			break;
		case 0xA:
			ch.high_offset = (uint32_t)x << 16;
			ch.sample_start_index = (int32_t)(ch.high_offset | ch.offset_memory);
			break;
		case 0xB:
			if (!tick0)
				break;
			if (x == 0) {
				// The row being played (the clock has already stepped past it).
				ch.loop_row = previous_position.current_row;
				break;
			}
			// The first arrival loads the count and later ones lower it. SB2 jumps back with 2,
			// then with 1, and goes on at 0, so the section plays three times.
			if (ch.loop_count < 1)
				ch.loop_count = (int8_t)x;
			else
				ch.loop_count--;
			if (ch.loop_count > 0) {
				position = previous_position;
				position.jumped = true;
				position.current_row = ch.loop_row;
			}
			break;
		case 0xC:
			// The flags make update_mixer stop the voice. SC0 already cuts on tick 0.
			if (tick_counter >= x) {
				ch.volume = 0;
				ch.note_end_flags |= END_NOTE_OFF | END_CUT;
			}
			break;
		case 0xD:
			// Loaded on tick 0 and lowered once on each later tick, so a delay of 3 reaches 0 on
			// tick 3.
			if (tick0)
				ch.note_delay = (uint8_t)x;
			else if (ch.note_delay > 0)
				ch.note_delay--;
			break;
		default:
			break;
	}
}

void ZTPlayer::run_volume_column_effects(int p_channel) {
	Channel_Control &ch = channel[p_channel];
	if (ch.volume_command > 7)
		return;
	int p = ch.volume_parameter;
	// The four volume slides share one memory, apart from that of the D command; the other
	// commands use their parameter as it stands.
	if (ch.volume_command <= 3) {
		if (p != 0)
			ch.volume_column_memory = (uint8_t)p;
		p = ch.volume_column_memory;
	}

	switch (ch.volume_command) {
		case 0:
			// The parameter is packed into the nibbles that volume_slide_delta expects: 3 becomes
			// 0x3F here, a single +3 on tick 0, and 0xF3, 0x30 and 0x03 in the next three cases.
			do_volume_slide(p_channel, (uint8_t)(p * 16 + 15));
			break;
		case 1:
			do_volume_slide(p_channel, (uint8_t)(240 + p));
			break;
		case 2:
			do_volume_slide(p_channel, (uint8_t)(p * 16));
			break;
		case 3:
			do_volume_slide(p_channel, (uint8_t)p);
			break;
		case 4:
			do_pitch_slide_down(p_channel, (uint8_t)((p * 4) & 255));
			break;
		case 5:
			do_pitch_slide_up(p_channel, (uint8_t)((p * 4) & 255));
			break;
		case 6:
			if (p != 0)
				ch.portamento_speed = volume_column_portamento[p > 9 ? 9 : p];
			do_portamento_start(p_channel);
			break;
		case 7:
			// The column sets the depth alone; the speed is the one last given by H or U.
			if (tick_counter == 0 && p != 0)
				ch.vibrato_depth = (uint8_t)p;
			if (vibrato_allowed(force_external_vibratos, ch)) {
				do_vibrato(p_channel, false);
				ch.period_changed = true;
			}
			break;
	}
}
