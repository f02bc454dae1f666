/* What a row's cells do to the channels (notes, instruments, the volume
 * column), what a new note does to the voice it replaces (new-note actions
 * and duplicate checks), and which mixer voice each channel plays on,
 * stealing the quietest released voice when all sound. */
#include "modules/zarle/zt_player_data.h"

#include "core/error_macros.h"

// Turns pattern cells into playing voices in three steps that share the channel array and its kick
// field. process_note writes a cell into its channel and marks a new note with KICK_NOTE,
// process_NNAs settles what becomes of the voice being replaced, and setup_voices assigns a voice
// and clears the kick. That order matters: process_NNAs finds new notes by their kick and must
// read the old voice before it is overwritten. This method does the overwriting, copying the
// channel's state into the voice, so owner_channel must be set first.
void ZTPlayer::Voice_Control::update_info_from_master_channel() {
	const Channel_Control &ch = *owner_channel;
	instrument_ptr = ch.instrument_ptr;
	sample_ptr = ch.sample_ptr;
	instrument_index = ch.instrument_index;
	sample_index = ch.sample_index;
	period = ch.output_period;
	sample_start_index = ch.sample_start_index;
	real_note = ch.real_note;
	final_volume = ch.final_volume;
	channel_volume = (int8_t)ch.channel_volume;
	pan = ch.pan;
	kick = ch.kick;
	note_end_flags = ch.note_end_flags;
	NNA_type = ch.NNA_type;
	volume_envelope_ctrl.active = ch.volume_envelope_on;
	pan_envelope_ctrl.active = ch.pan_envelope_on;
	pitch_envelope_ctrl.active = ch.pitch_envelope_on;
	reverb_send = ch.reverb_send;
	chorus_send = ch.chorus_send;
	filter = ch.filter;
}

void ZTPlayer::process_note(int p_channel, ZTNote p_note) {
	// A script cell stands for a note that the pattern works out for this channel and row. The
	// result goes through this same method, and scripted_clone runs after it.
	if (p_note.note == ZTNote::SCRIPT) {
		ZTPattern *pattern = song->get_pattern(position.current_pattern);
		if (pattern == nullptr)
			return;
		const ZTNote transformed = pattern->get_transformed_script_note((uint8_t)p_channel, (uint16_t)position.current_row);
		process_note(p_channel, transformed);
		pattern->scripted_clone((uint8_t)p_channel, (uint16_t)position.current_row);
		return;
	}

	Channel_Control &ch = channel[p_channel];
	// A cell that names an instrument loads the sample's default volume and sets the pan here, so
	// the volume column must come second to be able to override both.
	process_note_and_instrument(p_channel, p_note.note, p_note.instrument);
	process_volume_column(p_channel, p_note.volume);
	ch.command = p_note.command;
	ch.parameter = p_note.parameter;
}

void ZTPlayer::process_volume_column(int p_channel, uint8_t p_volume) {
	Channel_Control &ch = channel[p_channel];
	// Values 125 to 127 and those above 212 match no branch below. Clearing first keeps them from
	// leaving the previous row's command in place.
	ch.volume_command = ZTNote::EMPTY;
	ch.volume_parameter = ZTNote::EMPTY;
	if (p_volume <= 64) {
		ch.volume = p_volume;
	} else if (p_volume <= 124) {
		// Six commands with ten parameters each: 87 gives (87 - 65) / 10 = 2 with parameter 2. The
		// last branch adds commands 6 and 7 in the same way.
		ch.volume_command = (uint8_t)((p_volume - 65) / 10);
		ch.volume_parameter = (uint8_t)((p_volume - 65) % 10);
	} else if (p_volume <= 192) {
		// Maps 128..192 onto 0..255, so 160 gives 32 * 255 / 64 = 127. channel_pan is set too
		// because the next note starts from it.
		ch.pan = ch.channel_pan = (int16_t)((p_volume - 128) * 255 / 64);
	} else if (p_volume <= 212) {
		ch.volume_command = (uint8_t)((p_volume - 193) / 10 + 6);
		ch.volume_parameter = (uint8_t)((p_volume - 193) % 10);
	}
}

bool ZTPlayer::process_new_instrument(int p_channel, int p_instrument) {
	ERR_FAIL_INDEX_SQUEEZED_V(p_instrument, ZTSong::MAX_INSTRUMENTS, false);
	Channel_Control &ch = channel[p_channel];
	ch.instrument_ptr = song->has_instruments() ? song->get_instrument(p_instrument) : nullptr;
	ch.tremor_counter = 0;
	ch.retrig_counter = 0;
	const bool changed = ch.instrument_index != p_instrument;
	ch.instrument_index = (uint8_t)p_instrument;
	return changed;
}

// Returns true when sample, pan and period have all been set up. A negative note or instrument
// means that part is absent; with a negative note the channel's last note is used again, without a
// new kick.
bool ZTPlayer::process_note_and_instrument(int p_channel, int p_note, int p_instrument) {
	Channel_Control &ch = channel[p_channel];
	ch.new_note = false;
	if ((p_note < 0 && p_instrument < 0) || (p_note == ZTNote::EMPTY && p_instrument == ZTNote::EMPTY))
		return false;

	if (p_note >= ZTNote::NOTES) {
		if (p_note == ZTNote::CUT) {
			ch.volume = 0;
			ch.note_end_flags |= END_NOTE_OFF | END_CUT;
		} else if (p_note == ZTNote::OFF && song->has_instruments() && ch.instrument_ptr != nullptr) {
			ch.note_end_flags |= END_NOTE_OFF;
			const ZTEnvelope *env = ch.instrument_ptr->get_volume_envelope();
			if (!env->is_enabled() || env->is_loop_enabled())
				ch.note_end_flags |= END_FADE;
		}
		return false;
	}

	if (p_note >= 0) {
		if (ch.note != ZTNote::EMPTY)
			ch.old_note = ch.note;
		ch.note = (uint8_t)p_note;
		ch.kick = KICK_NOTE;
		ch.sample_start_index = -1;
		ch.new_note = true;
		ch.last_note_time_usec = (int64_t)elapsed_usec;
		if (ch.panbrello_waveform != 0)
			ch.panbrello_position = 0;
	}

	const bool instruments = song->has_instruments();
	ZTSample *sample = nullptr;
	if (p_instrument >= 0 && p_instrument < ZTSong::MAX_INSTRUMENTS) {
		process_new_instrument(p_channel, p_instrument);
		int sample_number;
		if (instruments) {
			sample_number = ch.instrument_ptr->get_sample_number(ch.note);
			ch.real_note = ch.instrument_ptr->get_note_number(ch.note);
		} else {
			sample_number = p_instrument;
			ch.real_note = ch.note;
		}
		// The key maps to no sample, so the kick set above is withdrawn and setup_voices starts
		// nothing. A sample without valid data is treated the same way below.
		if (sample_number >= ZTSong::MAX_SAMPLES) {
			ch.kick = KICK_NONE;
			return false;
		}
		ch.sample_index = (uint8_t)sample_number;
		sample = song->get_sample(sample_number);
		ZTSampleManager *store = ZTSampleManager::get_singleton();
		if (store == nullptr || !store->check(sample->get_sample_data())) {
			ch.kick = KICK_NONE;
			return false;
		}
	} else {
		if (ch.sample_ptr == nullptr || (instruments && ch.instrument_ptr == nullptr))
			return false;
		ch.real_note = instruments ? ch.instrument_ptr->get_note_number(ch.note) : ch.note;
		sample = ch.sample_ptr;
	}

	ch.sample_ptr = sample;
	ch.pan = ch.channel_pan;
	// The sample's pan wins over the instrument's, and either wins over the channel's. The scaling
	// turns 0..64 into 0..255: 32 * 255 >> 6 is 127.
	if (sample->is_pan_enabled())
		ch.pan = (int16_t)(sample->get_pan() * 255 >> 6);
	else if (instruments && ch.instrument_ptr->is_pan_default_enabled())
		ch.pan = (int16_t)(ch.instrument_ptr->get_pan_default_amount() * 255 >> 6);

	if (instruments) {
		ZTInstrument *ins = ch.instrument_ptr;
		auto clamp_pan = [](int p_pan) { return (int16_t)(p_pan < 0 ? 0 : (p_pan > 255 ? 255 : p_pan)); };
		// Shifts the pan by the distance from a centre key: with separation 8 and centre 60, key
		// 72 adds 8 * 12 / 8 = 12. A channel pan of 512 is surround, which has no side to shift
		// towards.
		if (ins->get_pan_pitch_separation() != 0 && ch.channel_pan != 512)
			ch.pan = clamp_pan(ch.pan + ins->get_pan_pitch_separation() * ((int)ch.note - ins->get_pan_pitch_center()) / 8);
		if (ins->get_volume_random_variation() != 0)
			ch.random_volume_variation = (int16_t)(100 - (get_random() % ins->get_volume_random_variation()));
		else
			ch.random_volume_variation = 100;
		if (ins->get_pan_random_variation() != 0 && ch.pan != 512) {
			int magnitude = get_random() % (ins->get_pan_random_variation() * 4);
			if (get_random() & 1)
				magnitude = -magnitude;
			ch.pan = clamp_pan(ch.pan + magnitude);
		}
		if (ins->filter_use_default_cutoff_enabled())
			ch.filter.cutoff = ins->get_filter_default_cutoff() * 2;
		if (ins->filter_use_default_resonance_enabled())
			ch.filter.resonance = ins->get_filter_default_resonance() * 2;
		ch.volume_envelope_on = ins->get_volume_envelope()->is_enabled();
		ch.pan_envelope_on = ins->get_pan_envelope()->is_enabled();
		ch.pitch_envelope_on = ins->get_pitch_filter_envelope()->is_enabled();
		ch.NNA_type = (uint8_t)ins->get_NNA_type();
		ch.duplicate_check_type = (uint8_t)ins->get_DC_type();
		ch.duplicate_check_action = (uint8_t)ins->get_DC_action();
	} else {
		ch.NNA_type = ZTInstrument::NNA_CUT;
		ch.duplicate_check_type = ZTInstrument::DCT_DISABLED;
		ch.duplicate_check_action = ZTInstrument::DCA_CUT;
	}

	// A note without an instrument number keeps the channel's current volume.
	if (p_instrument >= 0 && p_instrument < ZTSong::MAX_INSTRUMENTS)
		ch.volume = ch.output_volume = sample->get_default_volume();

	int c5 = 0;
	ZTSampleManager *store = ZTSampleManager::get_singleton();
	if (store != nullptr && store->check(sample->get_sample_data()))
		c5 = store->get_c5_freq(sample->get_sample_data());
	// output_period keeps the last tick's period: a portamento slides from it.
	// A tiny C5 speed can give a period past 16 bits: it stops at the top.
	const int32_t period = get_period((uint16_t)(ch.real_note * 2), c5);
	ch.period = ch.portamento_target = (uint16_t)(period < 0 ? 0 : (period > 65535 ? 65535 : period));
	// Flags left from the previous note would be copied to the voice and release or fade the new
	// note as well.
	ch.note_end_flags = 0;
	return true;
}

/* Whether a voice's volume envelope says a key release must also fade it. */
static bool release_fades(const ZTPlayer::Voice_Control &p_voice, const ZTInstrument *p_instrument) {
	// Without an active envelope nothing else lowers the volume after the release, and a looping
	// envelope would keep the voice going.
	return !p_voice.volume_envelope_ctrl.active || (p_instrument != nullptr && p_instrument->get_volume_envelope()->is_loop_enabled());
}

void ZTPlayer::process_NNAs() {
	if (!song->has_instruments())
		return;
	for (int c = 0; c < CHANNELS; c++) {
		Channel_Control &ch = channel[c];
		if (ch.kick != KICK_NOTE)
			continue;

		if (ch.channel_voice != nullptr) {
			Voice_Control &v = *ch.channel_voice;
			// Envelope state is saved before setup_voices can overwrite the voice, and just for
			// the same instrument, since another instrument has envelopes of its own.
			ch.carry_valid = v.instrument_index == ch.instrument_index;
			if (ch.carry_valid) {
				ch.carry_volume_envelope = v.volume_envelope_ctrl;
				ch.carry_pan_envelope = v.pan_envelope_ctrl;
				ch.carry_pitch_envelope = v.pitch_envelope_ctrl;
			}
			// The voice's own NNA_type decides, because the channel already holds the new note's.
			// With NNA_CUT the voice stays attached and setup_voices reuses it. Other types detach
			// it so that it sounds on, with owner_channel kept for the duplicate check below.
			if (v.NNA_type != ZTInstrument::NNA_CUT) {
				ch.channel_voice = nullptr;
				ch.channel_voice_index = 255;
				v.has_owner = false;
				if (v.NNA_type == ZTInstrument::NNA_OFF) {
					v.note_end_flags |= END_NOTE_OFF;
					if (release_fades(v, v.instrument_ptr))
						v.note_end_flags |= END_FADE;
				} else if (v.NNA_type == ZTInstrument::NNA_FADE) {
					v.note_end_flags |= END_FADE;
				}
			}
		}

		if (ch.duplicate_check_type == ZTInstrument::DCT_DISABLED)
			continue;
		for (int i = 0; i < max_voices; i++) {
			Voice_Control &v = voice[i];
			// Detached voices still point at the channel that started them, so older notes of this
			// channel are found too. Voices of other channels or instruments are left alone.
			if (!mixer->is_voice_active(i) || v.owner_channel != &ch || v.instrument_index != ch.instrument_index)
				continue;
			bool duplicate = false;
			switch (ch.duplicate_check_type) {
				case ZTInstrument::DCT_NOTE:
					duplicate = v.real_note == ch.real_note;
					break;
				case ZTInstrument::DCT_SAMPLE:
					duplicate = v.sample_ptr == ch.sample_ptr;
					break;
				case ZTInstrument::DCT_INSTRUMENT:
					duplicate = true;
					break;
			}
			if (!duplicate)
				continue;
			switch (ch.duplicate_check_action) {
				case ZTInstrument::DCA_CUT:
					v.fadeout_volume = 0;
					break;
				case ZTInstrument::DCA_OFF:
					v.note_end_flags |= END_NOTE_OFF;
					if (release_fades(v, ch.instrument_ptr))
						v.note_end_flags |= END_FADE;
					break;
				case ZTInstrument::DCA_FADE:
					v.note_end_flags |= END_FADE;
					break;
			}
		}
	}
}

int ZTPlayer::find_empty_voice() {
	for (int i = 0; i < max_voices; i++) {
		// The kick test matters within one pass: a voice setup_voices has just given to another
		// channel may not be active in the mixer yet, but its KICK_NOTE shows that it is taken.
		if ((voice[i].kick == KICK_NONE || voice[i].kick == KICK_ENVELOPE) && !mixer->is_voice_active(i))
			return i;
	}

	ZTSampleManager *store = ZTSampleManager::get_singleton();
	int best = -1;
	int64_t best_weight = 0;
	for (int i = 0; i < max_voices; i++) {
		const Voice_Control &v = voice[i];
		if (v.kick != KICK_NONE && v.kick != KICK_ENVELOPE)
			continue;
		// Loudness is doubled for a looped sample and multiplied by four while a channel still
		// holds the voice, so released one-shot sounds tend to go first. On equal weights the
		// lower index wins.
		int64_t weight = v.total_volume;
		if (store != nullptr && v.sample_ptr != nullptr && store->check(v.sample_ptr->get_sample_data()) && store->get_loop_type(v.sample_ptr->get_sample_data()) != LOOP_NONE)
			weight *= 2;
		if (v.has_owner && v.owner_channel != nullptr && v.owner_channel->channel_voice == &v)
			weight *= 4;
		if (best == -1 || weight < best_weight) {
			best = i;
			best_weight = weight;
		}
	}
	// A held, looped voice at volume 7000 weighs 7000 * 2 * 4 = 56000 and can just be taken; at
	// 7001 it weighs 56008 and cannot. With -1 the new note gets no voice.
	return (best != -1 && best_weight < 56001) ? best : -1;
}

void ZTPlayer::setup_voices() {
	for (int c = 0; c < CHANNELS; c++) {
		Channel_Control &ch = channel[c];
		// A delayed note keeps its kick, so it can still start in a later call once note_delay is
		// zero.
		if (ch.note_delay != 0)
			continue;

		if (ch.kick == KICK_NOTE) {
			int chosen;
			if (song->has_instruments() && !force_no_nna) {
				chosen = ch.channel_voice != nullptr ? (int)(ch.channel_voice - voice) : find_empty_voice();
			} else {
				// One fixed voice per channel, with the last one shared by the channels past the
				// limit: with 4 voices, channels 3 and up all use voice 3.
				chosen = c < max_voices ? c : max_voices - 1;
			}
			if (chosen >= 0) {
				Voice_Control &v = voice[chosen];
				// The chosen voice may still be held by another channel, which would go on writing
				// its own state into it if it were not detached.
				for (Channel_Control &other : channel) {
					if (other.channel_voice == &v) {
						other.channel_voice = nullptr;
						other.channel_voice_index = 255;
					}
				}
				v.owner_channel = &ch;
				v.owner_channel_index = c;
				v.has_owner = true;
				ch.channel_voice = &v;
				ch.channel_voice_index = (uint8_t)chosen;
				v.update_info_from_master_channel();
			}
		} else if (ch.channel_voice != nullptr) {
			ch.channel_voice->update_info_from_master_channel();
		}
		// Cleared even when no voice was found, so a dropped note is not tried again on the next
		// call.
		ch.kick = KICK_NONE;
	}
}
