/* The song's variables and checked accessors, and the maintenance that walks
 * its orders, patterns, instruments and samples together. */
#include "modules/zarle/zt_song.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/print_string.h"
#include "core/ustring.h"

// Keeps a song in fixed arrays and edits them so that their references still fit together. Orders
// name patterns, cells name instruments, and instruments map keys to samples; with use_instruments
// off, a cell's instrument number names a sample directly. The cleanup and conversion methods walk
// that chain, most of them through for_each_cell, to find what is in use or to renumber it.
// copy_text serves the name and message setters: it cuts the text to fit, ends it with a zero and
// turns a null source into an empty text.
static void copy_text(char *r_dest, const char *p_source, int p_size) {
	if (p_source == nullptr) {
		r_dest[0] = 0;
		return;
	}
	strncpy(r_dest, p_source, p_size - 1);
	r_dest[p_size - 1] = 0;
}

void ZTSong::set_name(const char *p_name) {
	copy_text(variables.name, p_name, NAME_SIZE);
}

void ZTSong::set_message(const char *p_message) {
	copy_text(variables.message, p_message, MESSAGE_SIZE);
}

// A value out of range is reported and the old speed stays in force; set_tempo works the same way.
void ZTSong::set_speed(int p_speed) {
	ERR_FAIL_COND_SQUEEZED(p_speed < MIN_SPEED);
	ERR_FAIL_COND_SQUEEZED(p_speed > MAX_SPEED);
	variables.speed = p_speed;
}

void ZTSong::set_tempo(int p_tempo) {
	ERR_FAIL_COND_SQUEEZED(p_tempo < MIN_TEMPO);
	ERR_FAIL_COND_SQUEEZED(p_tempo > MAX_TEMPO);
	variables.tempo = p_tempo;
}

// Both macros read p_channel from the method that uses them, so its parameter must have that name.
// The first returns a fallback value, the second returns nothing.
#define CHECK_CHANNEL(m_retval) ERR_FAIL_INDEX_SQUEEZED_V(p_channel, ZTPattern::WIDTH, m_retval)
#define CHECK_CHANNEL_SET() ERR_FAIL_INDEX_SQUEEZED(p_channel, ZTPattern::WIDTH)

void ZTSong::set_channel_pan(int p_channel, int p_pan) {
	CHECK_CHANNEL_SET();
	// The index check excludes its limit, so the + 1 lets the maximum itself through.
	ERR_FAIL_INDEX_SQUEEZED(p_pan, CHANNEL_MAX_PAN + 1);
	variables.channel[p_channel].pan = p_pan;
}

void ZTSong::set_channel_volume(int p_channel, int p_volume) {
	CHECK_CHANNEL_SET();
	ERR_FAIL_INDEX_SQUEEZED(p_volume, CHANNEL_MAX_VOLUME + 1);
	variables.channel[p_channel].volume = p_volume;
}

void ZTSong::set_channel_chorus(int p_channel, int p_chorus) {
	CHECK_CHANNEL_SET();
	ERR_FAIL_INDEX_SQUEEZED(p_chorus, CHANNEL_MAX_CHORUS + 1);
	variables.channel[p_channel].chorus = p_chorus;
}

void ZTSong::set_channel_reverb(int p_channel, int p_reverb) {
	CHECK_CHANNEL_SET();
	ERR_FAIL_INDEX_SQUEEZED(p_reverb, CHANNEL_MAX_REVERB + 1);
	variables.channel[p_channel].reverb = p_reverb;
}

void ZTSong::set_channel_surround(int p_channel, bool p_surround) {
	CHECK_CHANNEL_SET();
	variables.channel[p_channel].surround = p_surround;
}

void ZTSong::set_channel_mute(int p_channel, bool p_mute) {
	CHECK_CHANNEL_SET();
	variables.channel[p_channel].mute = p_mute;
}

int ZTSong::get_channel_pan(int p_channel) const {
	CHECK_CHANNEL(-1);
	return variables.channel[p_channel].pan;
}

int ZTSong::get_channel_volume(int p_channel) const {
	CHECK_CHANNEL(-1);
	return variables.channel[p_channel].volume;
}

int ZTSong::get_channel_chorus(int p_channel) const {
	CHECK_CHANNEL(-1);
	return variables.channel[p_channel].chorus;
}

int ZTSong::get_channel_reverb(int p_channel) const {
	CHECK_CHANNEL(-1);
	return variables.channel[p_channel].reverb;
}

bool ZTSong::is_channel_surround(int p_channel) const {
	CHECK_CHANNEL(false);
	return variables.channel[p_channel].surround;
}

bool ZTSong::is_channel_mute(int p_channel) const {
	CHECK_CHANNEL(false);
	return variables.channel[p_channel].mute;
}

ZTPattern *ZTSong::get_pattern(int p_pattern) {
	ERR_FAIL_INDEX_SQUEEZED_V(p_pattern, MAX_PATTERNS, nullptr);
	return &pattern[p_pattern];
}

ZTSample *ZTSong::get_sample(int p_sample) {
	ERR_FAIL_INDEX_SQUEEZED_V(p_sample, MAX_SAMPLES, nullptr);
	return &sample[p_sample];
}

ZTInstrument *ZTSong::get_instrument(int p_instrument) {
	ERR_FAIL_INDEX_SQUEEZED_V(p_instrument, MAX_INSTRUMENTS, nullptr);
	return &instrument[p_instrument];
}

int ZTSong::get_order(int p_order) const {
	// An index outside the list reads as ORDER_NONE, just like an unused entry.
	ERR_FAIL_INDEX_SQUEEZED_V(p_order, MAX_ORDERS, ORDER_NONE);
	return order[p_order];
}

void ZTSong::set_order(int p_order, int p_pattern) {
	ERR_FAIL_INDEX_SQUEEZED(p_order, MAX_ORDERS);
	// The pattern is not checked against MAX_PATTERNS, which lets callers store ORDER_NONE to
	// empty an entry.
	order[p_order] = (uint8_t)p_pattern;
}

void ZTSong::reset_variables(bool p_clear_instruments) {
	variables.name[0] = 0;
	variables.message[0] = 0;
	variables.row_highlight_minor = 4;
	variables.row_highlight_major = 16;
	variables.mixing_volume = 48;
	variables.stereo_separation = 128;
	variables.stereo = true;
	// The instrument mode belongs to the instruments: it goes only with them.
	if (p_clear_instruments)
		variables.use_instruments = false;
	variables.linear_slides = true;
	variables.old_effects = false;
	variables.compatible_gxx = false;
	variables.global_volume = 128;
	variables.speed = 6;
	variables.tempo = 125;
	for (Channel &c : variables.channel) {
		c.pan = 32;
		c.volume = 64;
		c.chorus = 0;
		c.reverb = 0;
		c.surround = false;
		c.mute = false;
	}
	variables.reverb_mode = REVERB_MODE_0;
	variables.chorus_delay_ms = 6;
	variables.chorus_separation_ms = 3;
	variables.chorus_depth_ms10 = 6;
	variables.chorus_speed_hz10 = 5;
}

// Each flag clears its own part, and the order list goes with the patterns it refers to. Clearing
// the variables while keeping the instruments leaves the instrument mode as it was.
void ZTSong::reset(bool p_clear_patterns, bool p_clear_samples, bool p_clear_instruments, bool p_clear_variables) {
	if (p_clear_variables)
		reset_variables(p_clear_instruments);
	if (p_clear_samples) {
		for (ZTSample &s : sample)
			s.reset();
	}
	if (p_clear_instruments) {
		for (ZTInstrument &i : instrument)
			i.reset();
	}
	if (p_clear_patterns) {
		for (ZTPattern &p : pattern)
			p.clear();
		// A byte fill works here because each order entry is one byte.
		memset(order, ORDER_NONE, sizeof(order));
	}
}

void ZTSong::cleanup_unused_patterns() {
	for (int p = 0; p < MAX_PATTERNS; p++) {
		if (pattern[p].is_empty())
			continue;
		bool used = false;
		// Looks at the whole list, including entries behind the first ORDER_NONE. Running
		// cleanup_unused_orders first lets patterns named just there be cleared too.
		for (int o = 0; o < MAX_ORDERS && !used; o++)
			used = order[o] == p;
		if (!used)
			pattern[p].clear();
	}
}

/* Calls p_visit(cell) for every cell of every non-empty pattern. */
template <class F>
static void for_each_cell(ZTPattern *p_patterns, F p_visit) {
	// The visitor gets the pattern and the cell's position instead of a copy of the cell, so that
	// it can write a changed cell back.
	for (int p = 0; p < ZTSong::MAX_PATTERNS; p++) {
		ZTPattern &pattern = p_patterns[p];
		if (pattern.is_empty())
			continue;
		for (int row = 0; row < pattern.get_length(); row++) {
			for (int column = 0; column < ZTPattern::WIDTH; column++)
				p_visit(pattern, (uint8_t)column, (uint16_t)row);
		}
	}
}

void ZTSong::cleanup_unused_instruments() {
	if (!variables.use_instruments)
		return;
	bool used[MAX_INSTRUMENTS] = {};
	for_each_cell(pattern, [&](ZTPattern &p_pattern, uint8_t p_column, uint16_t p_row) {
		const uint8_t i = p_pattern.get_note(p_column, p_row).instrument;
		// Cells without an instrument hold a number outside the array and must not index it.
		// Patterns missing from the order list count as well.
		if (i < MAX_INSTRUMENTS)
			used[i] = true;
	});
	for (int i = 0; i < MAX_INSTRUMENTS; i++) {
		if (!used[i])
			instrument[i].reset();
	}
}

// With instruments in use, each sample in the key map of an instrument named by a cell is kept,
// whether or not a note plays that key. Run cleanup_unused_instruments separately; it does not
// affect which samples are found here.
void ZTSong::cleanup_unused_samples() {
	bool used[MAX_SAMPLES] = {};
	for_each_cell(pattern, [&](ZTPattern &p_pattern, uint8_t p_column, uint16_t p_row) {
		const uint8_t i = p_pattern.get_note(p_column, p_row).instrument;
		if (i >= MAX_INSTRUMENTS)
			return;
		if (!variables.use_instruments) {
			used[i] = true;
			return;
		}
		for (int n = 0; n < ZTNote::NOTES; n++) {
			const uint8_t s = instrument[i].get_sample_number((uint8_t)n);
			if (s < MAX_SAMPLES)
				used[s] = true;
		}
	});
	for (int s = 0; s < MAX_SAMPLES; s++) {
		if (!used[s])
			sample[s].reset();
	}
}

// The first ORDER_NONE ends the song, and whatever follows is blanked: 0, 1, none, 5 becomes 0, 1,
// none, none.
void ZTSong::cleanup_unused_orders() {
	bool ended = false;
	for (uint8_t &entry : order) {
		if (ended)
			entry = ORDER_NONE;
		else if (entry == ORDER_NONE)
			ended = true;
	}
}

void ZTSong::clear_all_default_pan() {
	// Just the switches are turned off; the stored pan amounts stay.
	for (ZTInstrument &i : instrument)
		i.set_pan_default_enabled(false);
	for (ZTSample &s : sample)
		s.set_pan_enabled(false);
}

void ZTSong::clear_all_default_vol() {
	for (ZTSample &s : sample)
		s.set_default_volume(64);
	for (ZTInstrument &i : instrument)
		i.set_volume_global_amount(ZTInstrument::MAX_VOLUME);
}

// Samples are reset even if other instruments map to them too. The instrument itself goes last,
// because the loop reads its key map.
void ZTSong::clear_instrument_with_samples(int p_instrument) {
	ZTInstrument *ins = get_instrument(p_instrument);
	if (ins == nullptr)
		return;
	for (int n = 0; n < ZTNote::NOTES; n++) {
		const uint8_t s = ins->get_sample_number((uint8_t)n);
		if (s < MAX_SAMPLES && sample[s].get_sample_data() != nullptr)
			sample[s].reset();
	}
	ins->reset();
}

void ZTSong::make_instrument_from_sample(int p_sample) {
	if (!variables.use_instruments)
		return;
	ERR_FAIL_COND_TEXT(!get_sample(p_sample), "!get_sample( p_sample )");
	for (ZTInstrument &ins : instrument) {
		// An instrument counts as free when no key maps to a valid sample, whatever its name or
		// other settings. The first free one is taken, and if there is none nothing changes.
		bool free = true;
		for (int n = 0; n < ZTNote::NOTES && free; n++)
			free = ins.get_sample_number((uint8_t)n) >= MAX_SAMPLES;
		if (!free)
			continue;
		for (int n = 0; n < ZTNote::NOTES; n++) {
			ins.set_sample_number((uint8_t)n, (uint8_t)p_sample);
			// Each key maps to itself, so the sample follows the keyboard without transposition.
			ins.set_note_number((uint8_t)n, (uint8_t)n);
		}
		ins.set_name(sample[p_sample].get_name());
		return;
	}
}

// Replaces every instrument: number i takes the name of sample i and, if that sample has data,
// maps all keys to it. Cells keep their numbers and still reach the same samples. use_instruments
// is not changed here.
void ZTSong::make_instruments_from_samples() {
	for (int i = 0; i < MAX_INSTRUMENTS; i++) {
		instrument[i].reset();
		instrument[i].set_name(sample[i].get_name());
		if (sample[i].get_sample_data() == nullptr)
			continue;
		for (int n = 0; n < ZTNote::NOTES; n++)
			instrument[i].set_sample_number((uint8_t)n, (uint8_t)i);
	}
}

// Splits an instrument that maps keys to several samples into one instrument per sample, then
// renumbers the cells. If instrument 3 uses samples 5 and 9, and 4 and 5 are the first empty
// instruments, remap[5] becomes 4 and remap[9] becomes 5; a cell on instrument 3 whose key played
// sample 9 then names instrument 5.
void ZTSong::separate_in_one_sample_instruments(int p_instrument) {
	ERR_FAIL_COND_SQUEEZED(!variables.use_instruments);
	ERR_FAIL_INDEX_SQUEEZED(p_instrument, MAX_INSTRUMENTS);

	int remap[MAX_SAMPLES];
	for (int &r : remap)
		r = -1;
	int remapped = 0;
	ZTInstrument &source = instrument[p_instrument];
	for (int n = 0; n < ZTNote::NOTES; n++) {
		const uint8_t sn = source.get_sample_number((uint8_t)n);
		if (sn >= MAX_SAMPLES || sample[sn].get_sample_data() == nullptr)
			continue;
		print_line(String("sample ") + itos(sn));
		if (remap[sn] != -1) {
			print_line(String("already mapped to ") + itos(remap[sn]));
			continue;
		}
		print_line("isn't remapped");
		for (int i = 0; i < MAX_INSTRUMENTS; i++) {
			if (instrument[i].is_empty()) {
				remap[sn] = i;
				break;
			}
		}
		ERR_FAIL_COND_SQUEEZED(remap[sn] == -1);
		print_line(String("map to ") + itos(remap[sn]));
		ZTInstrument &target = instrument[remap[sn]];
		// Copies envelopes and other settings from the source, then points all keys at the one
		// sample. Filling the slot at once also matters for the next search for an empty
		// instrument.
		target = source;
		for (int k = 0; k < ZTNote::NOTES; k++) {
			target.set_note_number((uint8_t)k, (uint8_t)k);
			target.set_sample_number((uint8_t)k, sn);
		}
		remapped++;
	}
	print_line(String("remapped ") + itos(remapped));

	// With fewer than two samples there is nothing to separate, so a copy already made is removed
	// and source and cells stay as they were.
	if (remapped < 2) {
		for (int s = 0; s < MAX_SAMPLES; s++) {
			if (remap[s] != -1)
				instrument[remap[s]].reset();
		}
		return;
	}

	for_each_cell(pattern, [&](ZTPattern &p_pattern, uint8_t p_column, uint16_t p_row) {
		ZTNote cell = p_pattern.get_note(p_column, p_row);
		// Cells without a playable note have no key to look up, so they are left unchanged.
		if (cell.note >= ZTNote::NOTES || cell.instrument != p_instrument)
			return;
		const uint8_t sn = source.get_sample_number(cell.note);
		if (sn < MAX_SAMPLES && remap[sn] != -1)
			cell.instrument = (uint8_t)remap[sn];
		else
			cell = ZTNote();
		p_pattern.set_note(p_column, p_row, cell);
	});
	// Must come after the walk over the cells, which still looks up each note in the source's key
	// map.
	source.reset();
}

// Gives the last used position plus one, not a tally, so gaps count: 0, none, 2 gives 3. The
// pattern and instrument counts below work the same way.
int ZTSong::get_order_in_use_count() const {
	for (int o = MAX_ORDERS - 1; o >= 0; o--) {
		if (order[o] != ORDER_NONE)
			return o + 1;
	}
	return 0;
}

int ZTSong::get_pattern_in_use_count() const {
	for (int p = MAX_PATTERNS - 1; p >= 0; p--) {
		if (!pattern[p].is_empty())
			return p + 1;
	}
	return 0;
}

int ZTSong::get_instrument_in_use_count() {
	for (int i = MAX_INSTRUMENTS - 1; i >= 0; i--) {
		for (int n = 0; n < ZTNote::NOTES; n++) {
			const uint8_t s = instrument[i].get_sample_number((uint8_t)n);
			// An instrument counts when at least one key reaches a sample that has data; a name or
			// envelope alone is not enough.
			if (s < MAX_SAMPLES && sample[s].get_sample_data() != nullptr)
				return i + 1;
		}
	}
	return 0;
}

int ZTSong::get_channels_in_use() const {
	int highest = -1;
	for (int p = 0; p < MAX_PATTERNS; p++) {
		const ZTPattern &pat = pattern[p];
		if (pat.is_empty())
			continue;
		for (int row = 0; row < pat.get_length(); row++) {
			// Scans from the right and stops at the highest column found so far, since lower ones
			// cannot change the result. If column 5 is already known to be used, just the columns
			// above 5 are checked in later rows.
			for (int column = ZTPattern::WIDTH - 1; column > highest; column--) {
				if (!pat.get_note((uint8_t)column, (uint16_t)row).is_empty()) {
					highest = column;
					break;
				}
			}
		}
	}
	// Starting from -1 makes a song without any filled cell give 0.
	return highest + 1;
}

ZTSong::ZTSong() {
	reset(true, true, true, true);
}
