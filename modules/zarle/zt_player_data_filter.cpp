/* Voice mixing: at the end of every tick each used voice's state becomes
 * mixer calls (start and stop, frequency, volume, pan, filter and sends),
 * shaped by the instrument envelopes, the fadeout, the sample's auto-vibrato
 * and the pitch/filter envelope; and the period conversions. Volumes are
 * 64-bit products so that no factor order loses bits. */
#include "modules/zarle/zt_player_data.h"
#include "modules/zarle/zt_tables.h"

#include <cstdint>

namespace {

// Division by a C5 speed below 2 would divide by zero (its half is used).
int32_t usable_c5(int32_t p_c5_freq) {
	return p_c5_freq < 2 ? 2 : p_c5_freq;
}

int32_t sample_c5(const ZTSample *p_sample) {
	ZTSampleManager *store = ZTSampleManager::get_singleton();
	if (store == nullptr || p_sample == nullptr || !store->check(p_sample->get_sample_data()))
		return 0;
	return store->get_c5_freq(p_sample->get_sample_data());
}

} // namespace

// Notes are counted in half semitones. Linear periods use that full precision and ignore the C5
// speed; log periods drop the odd half and need the speed.
int32_t ZTPlayer::get_period(uint16_t p_note2, int32_t p_c5_freq) {
	if (song->has_linear_slides())
		return ZTTables::get_linear_period(p_note2, 0);
	return ZTTables::get_log_period(p_note2 / 2, usable_c5(p_c5_freq) / 2);
}

int32_t ZTPlayer::get_frequency(int32_t p_period) {
	return song->has_linear_slides() ? ZTTables::get_linear_frequency(p_period) : ZTTables::get_old_frequency(p_period);
}

void ZTPlayer::Filter_Control::process() {
	final_cutoff = cutoff;
	if (envelope_cutoff >= 0) {
		// Rescales an envelope height of 0 to 64 to 0 to 255, in place, so the caller must set it
		// again before each call. Height 32 becomes 127, which takes a cutoff of 200 down to 99.
		envelope_cutoff = envelope_cutoff * 255 >> 6;
		final_cutoff = cutoff * envelope_cutoff / 255;
		// 255 would read as filter off in update_mixer, so a running envelope stops at 254.
		if (final_cutoff > 254)
			final_cutoff = 254;
	}
}

void ZTPlayer::Filter_Control::set_filter_parameters(int *r_cutoff_hz, uint8_t *r_resonance) const {
	const int index = final_cutoff < 0 ? 0 : (final_cutoff >= ZTTables::FILTER_CUTOFF_STEPS ? ZTTables::FILTER_CUTOFF_STEPS - 1 : final_cutoff);
	*r_cutoff_hz = (int)ZTTables::filter_cutoff()[index];
	*r_resonance = (uint8_t)resonance;
}

void ZTPlayer::Voice_Control::start_envelope(const ZTEnvelope *p_envelope, Envelope_Control *p_control, const Envelope_Control *p_carry) {
	// Carrying copies the whole state, position and active flag included, so the new note
	// continues the old curve. An envelope that had already ended starts again from its first
	// position.
	if (p_carry != nullptr && p_envelope->is_carry_enabled() && !p_carry->terminated) {
		*p_control = *p_carry;
		return;
	}
	// The active flag is left as it was, so restarting does not switch on an envelope that was
	// turned off.
	p_control->pos = 0;
	p_control->status = 1;
	p_control->sustain_loop_on = p_envelope->is_sustain_loop_enabled();
	p_control->loop_on = p_envelope->is_loop_enabled();
	p_control->terminated = false;
	p_control->kill = false;
	p_control->value = p_envelope->get_height_at_pos(0);
}

// Reads the height for this tick, then moves the position on for the next. A false result tells
// the caller to use its neutral value.
bool ZTPlayer::Voice_Control::process_envelope(const ZTEnvelope *p_envelope, Envelope_Control *p_control) {
	if (!p_control->active)
		return false;
	// Releasing the note ends the sustain loop for good, and the ordinary loop, if there is one,
	// takes over from the current position.
	if (note_end_flags & END_NOTE_OFF)
		p_control->sustain_loop_on = false;
	p_control->value = p_envelope->get_height_at_pos(p_control->pos);
	if (p_control->value == ZTEnvelope::NO_POINT)
		return false;

	p_control->pos++;
	auto tick_of = [p_envelope](int p_node) {
		const ZTEnvelope::Node *node = p_envelope->get_node(p_node);
		return node == nullptr ? 0 : (int)node->tick_offset;
	};
	if (p_control->sustain_loop_on) {
		// The end tick itself is played: with a loop from 10 to 20 the position goes 19, 20, 10.
		if (p_control->pos > tick_of(p_envelope->get_sustain_loop_end()))
			p_control->pos = tick_of(p_envelope->get_sustain_loop_begin());
	} else if (p_control->loop_on) {
		if (p_control->pos > tick_of(p_envelope->get_loop_end()))
			p_control->pos = tick_of(p_envelope->get_loop_begin());
	}
	const ZTEnvelope::Node *last = p_envelope->get_node(p_envelope->get_node_count() - 1);
	// The position is held on the last node, so its height goes on being returned. Ending on 0
	// asks for the voice to be stopped, any other height for a fade.
	if (last != nullptr && p_control->pos > last->tick_offset) {
		p_control->terminated = true;
		p_control->pos = last->tick_offset;
		p_control->kill = last->value == 0;
	}
	return true;
}

void ZTPlayer::update_mixer() {
	const bool instruments = song->has_instruments();
	const bool linear = song->has_linear_slides();
	for (int i = 0; i < max_voices; i++) {
		Voice_Control &v = voice[i];
		const bool kicked = v.kick == KICK_NOTE || v.kick == KICK_RESTART;
		// An envelope kick alone cannot wake a voice the mixer has finished with; that takes a
		// note or restart kick.
		if ((!kicked && !mixer->is_voice_active(i)) || v.sample_ptr == nullptr)
			continue;

		v.period = v.period < 40 ? 40 : (v.period > 50000 ? 50000 : v.period);
		if (kicked) {
			mixer->setup_voice(i, v.sample_ptr->get_sample_data(), v.sample_start_index == -1 ? 0 : v.sample_start_index);
			v.fadeout_volume = 1024;
			v.auto_vibrato_sweep = 0;
		}

		ZTInstrument *ins = instruments ? v.instrument_ptr : nullptr;
		Channel_Control *owner = v.owner_channel;
		if (ins != nullptr && (v.kick == KICK_NOTE || v.kick == KICK_ENVELOPE)) {
			// Envelope state is carried over only while the channel still holds this very voice
			// and has marked its saved state as valid.
			const bool carry = v.has_owner && owner != nullptr && owner->channel_voice == &v && owner->carry_valid;
			v.start_envelope(ins->get_volume_envelope(), &v.volume_envelope_ctrl, carry ? &owner->carry_volume_envelope : nullptr);
			v.start_envelope(ins->get_pan_envelope(), &v.pan_envelope_ctrl, carry ? &owner->carry_pan_envelope : nullptr);
			v.start_envelope(ins->get_pitch_filter_envelope(), &v.pitch_envelope_ctrl, carry ? &owner->carry_pitch_envelope : nullptr);
		}
		// Cleared once used, or the sample would start again on the next tick.
		v.kick = KICK_NONE;

		int volume_env = 64, pan_env = 0, pitch_env = 0;
		bool pitch_applies = false;
		if (ins != nullptr) {
			if (v.process_envelope(ins->get_volume_envelope(), &v.volume_envelope_ctrl))
				volume_env = v.volume_envelope_ctrl.value;
			if (v.process_envelope(ins->get_pan_envelope(), &v.pan_envelope_ctrl))
				pan_env = v.pan_envelope_ctrl.value;
			pitch_applies = v.process_envelope(ins->get_pitch_filter_envelope(), &v.pitch_envelope_ctrl);
			if (pitch_applies)
				pitch_env = v.pitch_envelope_ctrl.value;
			// Handled before the volume is computed, so a killed voice is silent in this same tick
			// and is stopped further down.
			if (v.volume_envelope_ctrl.terminated) {
				if (v.volume_envelope_ctrl.kill)
					v.fadeout_volume = 0;
				else
					v.note_end_flags |= END_FADE;
			}
		}

		// Volume.
		const int64_t channel_global = owner != nullptr ? owner->channel_global_volume : 255;
		// With 64, 1024, 255, 256 and 64 the product is 255 * 2^30, beyond 32 bits. It gives a
		// display volume of 65280, and with mixing and global volumes of 128 a total of 510, under
		// the cap of 512.
		const int64_t product = (int64_t)v.channel_volume * v.fadeout_volume * channel_global * v.final_volume * volume_env;
		v.display_volume = (uint16_t)(product >> 22);
		int64_t total = (product * song->get_mixing_volume() * global_volume) >> 43;
		v.total_volume = (int32_t)(total > 512 ? 512 : (total < 0 ? 0 : total));
		// Muting sends 0 to the mixer but lets the voice run on, so envelopes and fadeout keep
		// their place for when it is unmuted.
		const bool muted = v.owner_channel_index >= 0 && song->is_channel_mute(v.owner_channel_index) && (owner == nullptr || !owner->ignore_mute);
		mixer->set_voice_volume(i, muted ? 0 : v.total_volume);

		// Pan.
		int pan;
		if (!song->is_stereo())
			pan = 128;
		else if (v.pan == 512)
			pan = 512;
		else if (ins != nullptr) {
			// The envelope's reach is the distance to the nearer edge: pan 64 with height 32 moves
			// to 128, and with -32 to 0. Pan 192 would reach 256 and is cut to 255.
			pan = v.pan + pan_env * (v.pan < 128 ? v.pan : 256 - v.pan) / 32;
			pan = pan < 0 ? 0 : (pan > 255 ? 255 : pan);
		} else
			pan = v.pan;
		mixer->set_voice_panning(i, pan);

		// The sample's auto-vibrato.
		const ZTSample *sample = v.sample_ptr;
		const int depth = sample->get_vibrato_depth();
		int wave = 0;
		if (v.period > 0 && depth > 0) {
			const int q = v.auto_vibrato_position & 255;
			switch (sample->get_vibrato_type()) {
				case ZTSample::VIBRATO_SINE:
					// The table holds the positive half of the wave; the second half is the same
					// values negated.
					wave = ZTTables::auto_vibrato_table()[q & 127];
					if (q >= 128)
						wave = -wave;
					break;
				case ZTSample::VIBRATO_RAMP_DOWN:
					wave = 63 - (((q + 128) & 255) >> 1);
					break;
				case ZTSample::VIBRATO_SQUARE:
					wave = q < 128 ? 64 : -64;
					break;
				case ZTSample::VIBRATO_RAMP_UP:
					// Reading the position as signed gives a rise from 0 to 63, then a jump to -64
					// and a rise to -1.
					wave = (int8_t)(uint8_t)q >> 1;
					break;
			}
		}
		// The sample's speed steps the position and its rate grows the
		// sweep, as the files mean them (the IT loader keeps both bytes
		// under the names the file gives them).
		int sweep;
		// The sweep has 8 fractional bits and fades the vibrato in: at depth 4 and rate 32 it
		// reaches the full 1024 after 32 ticks.
		if ((v.auto_vibrato_sweep >> 8) < depth) {
			v.auto_vibrato_sweep = (uint16_t)(v.auto_vibrato_sweep + sample->get_vibrato_rate());
			sweep = v.auto_vibrato_sweep;
		} else
			sweep = depth * 256;
		v.period -= (sweep * wave) >> (linear ? 17 : 16);
		v.auto_vibrato_position = (uint16_t)((v.auto_vibrato_position + sample->get_vibrato_speed()) & 255);

		// The pitch/filter envelope.
		const int32_t c5 = sample_c5(sample);
		int envelope_cutoff = -1;
		int32_t period = v.period;
		if (ins != nullptr && v.pitch_envelope_ctrl.active) {
			if (ins->is_pitch_use_as_filter()) {
				envelope_cutoff = pitch_env + 32;
			} else {
				int value = pitch_env;
				// Keeps the doubled note from going below 0, which the unsigned cast would turn
				// into a huge note. Note 5 with height -12 is limited to -10.
				if (value + 2 * v.real_note <= 0)
					value = -2 * v.real_note;
				// The envelope is applied as a difference between two note periods, so slides and
				// vibrato already in the period are kept.
				const int32_t d = get_period((uint16_t)(2 * v.real_note + value), c5) - get_period((uint16_t)(2 * v.real_note), c5);
				if (!(period < d))
					period += d;
			}
		}
		// A strong upward envelope on a high note must not leave the table.
		if (period < 1)
			period = 1;

		if (v.fadeout_volume == 0 || (v.note_end_flags & END_CUT)) {
			mixer->stop_voice(i);
			continue;
		}

		// The pitch is sent as a ratio to note 60 at the sample's C5 speed: a period equal to that
		// note's gives exactly 66976. The product needs 64 bits, and a base of 0 gives frequency 0
		// rather than a division by zero.
		const uint64_t base = (uint64_t)(uint32_t)get_frequency(get_period(120, c5));
		const uint64_t frequency = base == 0 ? 0 : (uint64_t)(uint32_t)get_frequency(period) * 66976 / base;
		mixer->set_voice_frequency(i, (int32_t)(frequency > INT32_MAX ? INT32_MAX : frequency));

		// Lowered after this tick's volume was taken, so the change is heard on the next one. A
		// fadeout of 100 brings 1024 to 0 in 11 ticks, and the following tick stops the voice.
		if (ins != nullptr && (v.note_end_flags & END_FADE)) {
			const int fadeout = ins->get_volume_fadeout();
			v.fadeout_volume = (uint16_t)(v.fadeout_volume > fadeout ? v.fadeout_volume - fadeout : 0);
		}

		v.filter.envelope_cutoff = envelope_cutoff;
		v.filter.process();
		if (v.filter.final_cutoff <= 254 && filters_enabled)
			mixer->set_voice_filter(i, true, (uint8_t)v.filter.final_cutoff, (uint8_t)v.filter.resonance);
		else
			mixer->set_voice_filter(i, false, 0, 0);

		mixer->set_voice_reverb_send(i, v.reverb_send);
		mixer->set_voice_chorus_send(i, v.chorus_send);
	}

	const int reverb = song->get_reverb_mode();
	// A mode outside 0 to 8 is not passed on, so the mixer is not asked to change its mode.
	if (reverb >= 0 && reverb <= 8)
		mixer->set_reverb_mode((ZTMixer::ReverbMode)reverb);
	mixer->set_chorus_params(song->get_chorus_delay_ms(), song->get_chorus_separation_ms(), song->get_chorus_depth_ms10(), song->get_chorus_speed_hz10());
}
