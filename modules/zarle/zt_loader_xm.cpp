/* XM songs: the fixed header and order table, the packed patterns, then each
 * instrument with its sample headers followed by their delta-coded data.
 * Extended-instrument files share the instrument body. */
#include "modules/zarle/zt_loader_xm.h"

#include <cstring>

#include "core/error_macros.h"
#include "modules/zarle/zt_instrument.h"
#include "modules/zarle/zt_pattern.h"
#include "modules/zarle/zt_song.h"
#include "modules/zarle/zt_tables.h"

namespace {

// Reads a song strictly in file order: header, order table, patterns, then instruments, each
// carrying its own samples. Patterns are unpacked cell by cell and translated by convert_cell,
// which hands the volume column to convert_volume. Whole songs and single instrument files meet in
// load_instrument_internal, which fills envelopes, finds free sample slots in the song and ends by
// pointing the note map at them. The methods share the open file, its length, the target song and
// one scratch buffer, so load_song or load_instrument has to set these before the others run.
enum Letter {
	CMD_A = 0,
	CMD_B = 1,
	CMD_C = 2,
	CMD_D = 3,
	CMD_E = 4,
	CMD_F = 5,
	CMD_G = 6,
	CMD_H = 7,
	CMD_I = 8,
	CMD_J = 9,
	CMD_K = 10,
	CMD_L = 11,
	CMD_M = 12,
	CMD_O = 14,
	CMD_P = 15,
	CMD_Q = 16,
	CMD_R = 17,
	CMD_S = 18,
	CMD_T = 19,
	CMD_V = 21,
	CMD_W = 22,
	CMD_X = 23,
	NONE = 255,
};

// XM effects 0..29 to letters; 0, 14, 15 and 20 are decided apart.
const uint8_t effect_letter[30] = {
	CMD_J, CMD_F, CMD_E, CMD_G, CMD_H, CMD_L, CMD_K, CMD_R, CMD_X, CMD_O,
	CMD_D, CMD_B, CMD_M, CMD_C, CMD_S, CMD_A, CMD_V, CMD_W, NONE, NONE,
	NONE, NONE, NONE, NONE, NONE, CMD_P, NONE, CMD_Q, NONE, CMD_I
};

// The table takes this many bytes in the file whatever the song's length, so it is read whole to
// land on the first pattern.
constexpr int ORDER_TABLE = 256;
constexpr int NOTE_MAP = 96;
// The file's lowest note, 1, becomes 12 in convert_cell, so entry 0 of the note map belongs to
// note 12 as well. The two offsets have to change together.
constexpr int FIRST_MAPPED_NOTE = 12;

// Length and loop fields end up in frames, halved for 16-bit data. The byte count stays as the
// file gave it, since the seeks to the next sample's data depend on it.
struct SampleHeader {
	uint32_t length = 0; // frames
	uint32_t loop_start = 0;
	uint32_t loop_length = 0;
	uint32_t bytes = 0; // of data in the file
	uint8_t volume = 0;
	int8_t finetune = 0;
	uint8_t type = 0;
	uint8_t pan = 0;
	int8_t relative_note = 0;
	char name[23] = {};
};

} // namespace

// The high nibble picks an effect and each effect has its own range in the result: 0 to 64 is a
// volume, 65 to 104 holds four kinds of slide, 128 to 192 a pan, 193 to 201 a tone slide, 203 to
// 212 a vibrato. Slides and vibrato have ten steps there against sixteen here, so larger amounts
// stop at the last one: 0x63 gives 98, but 0x6C gives 104. Values without a counterpart, such as
// 0xA0 to 0xAF, give NONE.
uint8_t ZTLoader_XM::convert_volume(uint8_t v) {
	if (v >= 0x10 && v <= 0x50)
		return v - 0x10;
	if (v >= 0x60 && v <= 0x6F)
		return v <= 0x69 ? v - 1 : 104;
	if (v >= 0x70 && v <= 0x7F)
		return v <= 0x79 ? v - 0x1B : 94;
	if (v >= 0x80 && v <= 0x8F)
		return v <= 0x89 ? v - 0x35 : 84;
	if (v >= 0x90 && v <= 0x9F)
		return v <= 0x99 ? v - 0x4F : 74;
	if (v >= 0xB0 && v <= 0xBF)
		return v <= 0xB9 ? v + 0x1B : 212;
	if (v >= 0xC0 && v <= 0xCF) {
		// Sixteen pan steps are spread over 128 to 192: 0xC8 gives 128 + 520 / 15 = 162. 0xCF
		// would reach 193, which already means a tone slide, hence the limit.
		const int pan = 128 + ((v - 0xC0) * 65) / 15;
		return uint8_t(pan < 192 ? pan : 192);
	}
	if (v >= 0xF0 && v <= 0xFE)
		return uint8_t(193 + ((v - 0xF0) * 9) / 15);
	return NONE;
}

// Each flag tells whether its field was present in the packed cell; an absent one leaves the
// note's default in place. The parameter is kept even without a command.
ZTNote ZTLoader_XM::convert_cell(bool p_has_note, uint8_t p_note, bool p_has_instrument, uint8_t p_instrument, bool p_has_volume, uint8_t p_volume, bool p_has_command, uint8_t p_command, bool p_has_parameter, uint8_t p_parameter) {
	ZTNote n;
	// Note 97 is the key-off mark. The others move up by 11, so 1 becomes 12 and 49 becomes 60.
	if (p_has_note && p_note != 0)
		n.note = p_note == 97 ? uint8_t(ZTNote::OFF) : uint8_t(p_note + 11);
	// Numbers start at 1 in the file and at 0 in the song; 0 and anything above 99 leave the cell
	// without an instrument.
	if (p_has_instrument && p_instrument >= 1 && p_instrument <= 99)
		n.instrument = p_instrument - 1;
	if (p_has_volume)
		n.volume = convert_volume(p_volume);
	const uint8_t p = p_has_parameter ? p_parameter : 0;
	n.parameter = p;
	if (!p_has_command)
		return n;
	const uint8_t e = p_command;
	if (e == 0) {
		n.command = p != 0 ? uint8_t(CMD_J) : uint8_t(NONE);
	} else if (e == 15) {
		n.command = p < 32 ? CMD_A : CMD_T;
	} else if (e == 20) {
		// Key-off has no letter here and is stored in the note column, so a note already in the
		// cell wins over it.
		if (n.note == ZTNote::EMPTY)
			n.note = ZTNote::OFF;
	} else if (e == 14) {
		const uint8_t x = p >> 4, y = p & 15;
		n.command = CMD_S;
		struct Fine {
			uint8_t letter;
			uint8_t base;
			uint8_t scale;
		};
		// Extended effects that become other letters: param = base + y × scale.
		Fine fine = { NONE, 0, 0 };
		// Worked through the formula, 0xA3 becomes D with 15 + 3 * 16 = 0x3F, and 0xB3 becomes D
		// with 0xF0 + 3 = 0xF3.
		switch (x) {
			case 1: fine = { CMD_F, 0xF0, 1 }; break;
			case 2: fine = { CMD_E, 0xF0, 1 }; break;
			case 9: fine = { CMD_Q, 0, 1 }; break;
			case 10: fine = { CMD_D, 15, 16 }; break;
			case 11: fine = { CMD_D, 0xF0, 1 }; break;
			default: break;
		}
		if (fine.letter != NONE) {
			// A zero amount is dropped, because the base alone would leave a zero nibble where the
			// slide's amount belongs, as in D with 0x0F or 0xF0.
			if (y == 0) {
				n.command = NONE;
				n.parameter = 0;
			} else {
				n.command = fine.letter;
				n.parameter = uint8_t(fine.base + y * fine.scale);
			}
		}
	} else if (e < 30) {
		n.command = effect_letter[e];
	}
	return n;
}

ZTLoader::Error ZTLoader_XM::load_song(const char *p_file, ZTSong *p_song, bool p_samples_only) {
	(void)p_samples_only; // the whole song is always loaded
	song = p_song;
	if (file->open(p_file, ZTFileAccessWrapper::READ) != ZTFileAccessWrapper::ERROR_NONE)
		return FILE_OPEN_FAILED;
	file_length = zt_file_length(file);

	header = Header();
	uint8_t identification[17];
	file->get_byte_array(identification, 17); // not checked
	file->get_byte_array((uint8_t *)header.songname, 20);
	// This marker byte is the one test of the format, and it comes before the reset so that a
	// refused file leaves the song untouched.
	if (file->get_byte() != 26) {
		file->close();
		return FILE_WRONG_FORMAT;
	}
	song->reset();
	song->set_name(header.songname);

	file->get_byte_array((uint8_t *)header.trackername, 20);
	header.version = file->get_word();
	header.headersize = file->get_dword();
	header.songlength = file->get_word();
	header.restart_pos = file->get_word();
	header.channels_used = file->get_word();
	header.patterns_used = file->get_word();
	header.instruments_used = file->get_word();
	song->set_linear_slides(file->get_word() != 0);
	song->set_speed(file->get_word());
	song->set_tempo(file->get_word());
	// Notes have to go through the instruments, since it is their note maps that lead to the
	// samples.
	song->set_instruments(true);
	uint8_t orders[ORDER_TABLE];
	file->get_byte_array(orders, ORDER_TABLE);
	const int order_count = header.songlength < ZTSong::MAX_ORDERS ? header.songlength : ZTSong::MAX_ORDERS;
	for (int i = 0; i < order_count; i++)
		song->set_order(i, orders[i]);

	Error err = load_patterns();
	if (err == FILE_OK)
		err = load_instruments();
	file->close();
	return err;
}

ZTLoader::Error ZTLoader_XM::load_patterns() {
	if (header.channels_used > ZTPattern::WIDTH)
		ERR_PRINT("XM channel count above the pattern width: the extra channels are dropped.");
	for (int i = 0; i < header.patterns_used; i++) {
		file->get_dword(); // header length, 9 assumed
		file->get_byte(); // packing type
		const uint16_t rows = file->get_word();
		const uint16_t packed = file->get_word();
		ERR_FAIL_COND_TEXT_V(past_end(), "file->eof_reached()", FILE_CORRUPTED);
		ERR_FAIL_COND_SQUEEZED_V(rows > ZTPattern::MAX_LENGTH, FILE_CORRUPTED);
		// Patterns the song cannot hold are read past to reach the instruments.
		const uint32_t data_start = file->get_pos();
		const uint32_t data_end = data_start + packed;
		if (i < ZTSong::MAX_PATTERNS)
			song->get_pattern(i)->set_length(rows);
		// A pattern without packed data is an empty one. Its length has been set above, and the
		// file already stands at the next header.
		if (rows == 0 || packed == 0)
			continue;
		if (i >= ZTSong::MAX_PATTERNS) {
			seek_bounded(data_end);
			continue;
		}
		ZTPattern *pattern = song->get_pattern(i);
		ERR_FAIL_COND_TEXT_V(data_end > file_length, "packed size>bytes left in file", FILE_CORRUPTED);

		// The packed block is read whole; cells past its end stay empty.
		block.resize(packed);
		file->get_byte_array(block.data(), packed);
		size_t at = 0;
		for (int row = 0; row < rows && at < packed; row++) {
			for (int c = 0; c < header.channels_used && at < packed; c++) {
				const uint8_t b = block[at++];
				// A byte with the top bit set is a mask whose low five bits tell which fields
				// follow; without it the byte is the note and the other four fields all follow.
				// 0x83 0x31 0x01 is thus note 49 with instrument 1 and nothing else.
				const uint8_t mask = (b & 0x80) ? b : 0x1F;
				uint8_t fields[5] = { 0, 0, 0, 0, 0 };
				for (int f = 0; f < 5; f++) {
					if (!(mask & (1 << f)))
						continue;
					if (f == 0 && !(b & 0x80))
						fields[0] = b; // the byte itself was the note
					else
						fields[f] = at < packed ? block[at++] : 0;
				}
				const ZTNote n = convert_cell(mask & 1, fields[0], mask & 2, fields[1], mask & 4, fields[2], mask & 8, fields[3], mask & 16, fields[4]);
				// Channels beyond the width are still decoded, because their bytes have to be
				// consumed to reach the next row.
				if (c < ZTPattern::WIDTH && !n.is_empty())
					pattern->set_note((uint8_t)c, (uint16_t)row, n);
			}
		}
		ERR_FAIL_COND_TEXT_V(past_end(), "file->eof_reached()", FILE_CORRUPTED);
		file->seek(data_end);
	}
	return FILE_OK;
}

ZTLoader::Error ZTLoader_XM::load_instruments() {
	// Instruments past the song's last one are not loaded.
	const int count = header.instruments_used < ZTSong::MAX_INSTRUMENTS ? header.instruments_used : ZTSong::MAX_INSTRUMENTS;
	for (int i = 0; i < count; i++) {
		ZTInstrument *instrument = song->get_instrument(i);
		// The header size counts from its own first byte, so the start is noted before anything is
		// read.
		const uint32_t header_start = file->get_pos();
		const uint32_t header_size = file->get_dword();
		char name[23];
		file->get_byte_array((uint8_t *)name, 22);
		name[22] = 0;
		file->get_byte(); // type
		const uint16_t samples = file->get_word();
		if (past_end())
			break; // a song cut short keeps the instruments it holds
		instrument->set_name(name);
		// An instrument without samples has none of the fields that load_instrument_internal
		// reads, so its stated size alone leads to the next one.
		if (samples == 0) {
			if (header_size != 0)
				seek_bounded(uint64_t(header_start) + header_size);
			continue;
		}
		file->get_dword(); // sample header size, 40 assumed
		Error err = load_instrument_internal(instrument, false, (int)header_start, (int)header_size, samples);
		if (err != FILE_OK) {
			ERR_PRINT("Error loading instrument");
			return err;
		}
	}
	return FILE_OK;
}

// Expects the file to stand at the note map. For a song, the header's start and size lead to the
// sample headers and the count comes from the caller. For an extended file those three arguments
// are ignored and the count is read here.
ZTLoader::Error ZTLoader_XM::load_instrument_internal(ZTInstrument *p_instrument, bool p_extended_file, int p_header_start, int p_header_size, int p_sample_count) {
	int slot_of[MAX_INSTRUMENT_SAMPLES];
	// -1 marks a sample that got no slot, which the note map at the end must skip.
	for (int &s : slot_of)
		s = -1;

	uint8_t note_map[NOTE_MAP];
	file->get_byte_array(note_map, NOTE_MAP);
	uint16_t points[2][ENVELOPE_POINTS * 2];
	file->get_word_array(points[0], ENVELOPE_POINTS * 2);
	file->get_word_array(points[1], ENVELOPE_POINTS * 2);
	uint8_t env[10]; // counts, sustain, loop start, loop end (volume, pan), then both types
	file->get_byte_array(env, 10);

	ZTEnvelope *envelopes[2] = { p_instrument->get_volume_envelope(), p_instrument->get_pan_envelope() };
	for (int e = 0; e < 2; e++) {
		ZTEnvelope *envelope = envelopes[e];
		const uint8_t type = env[8 + e];
		// The reset comes before the flags and the points, or it would wipe them.
		envelope->reset();
		envelope->set_enabled(type & 1);
		envelope->set_sustain_loop_enabled(type & 2);
		envelope->set_loop_enabled(type & 4);
	}
	uint8_t vibrato[4];
	file->get_byte_array(vibrato, 4); // auto-vibrato, not used
	p_instrument->set_volume_fadeout(file->get_word() >> 4);
	file->get_word(); // reserved

	for (int e = 0; e < 2; e++) {
		ZTEnvelope *envelope = envelopes[e];
		// Pan points run from 0 to 64 in the file and are centred on zero here, so 32 becomes 0.
		// The padding value is the neutral one for each envelope: full volume, or centre.
		const int offset = e == 0 ? 0 : -32;
		const int pad = e == 0 ? 64 : 0;
		// The file holds 12 points whatever its count says.
		const int count = env[e] < ENVELOPE_POINTS ? env[e] : ENVELOPE_POINTS;
		for (int k = 0; k < count; k++)
			envelope->add_position((int16_t)points[e][k * 2], points[e][k * 2 + 1] + offset, true);
		// Padding ticks step on past any point already there, so this ends.
		for (int tick = envelope->get_node_count() * 20; envelope->get_node_count() < 2; tick += 20)
			envelope->add_position(tick, pad, true);
		const uint8_t *b = env + 2 + e * 3; // sustain, loop start, loop end
		envelope->set_loop_begin(b[1]);
		envelope->set_loop_end(b[2]);
		// The file has a single sustain point, so both ends of the sustain loop sit on it and the
		// envelope holds there.
		envelope->set_sustain_loop_begin(b[0]);
		envelope->set_sustain_loop_end(b[0]);
	}

	if (p_extended_file) {
		uint8_t skipped[20];
		file->get_byte_array(skipped, 20);
		p_sample_count = file->get_word();
	} else {
		// The size is the file's u32: a huge one seeks to the end, never wraps.
		const uint64_t header_end = uint64_t(uint32_t(p_header_start)) + uint32_t(p_header_size);
		if (file->get_pos() < header_end)
			seek_bounded(header_end);
	}

	// Headers first; samples past the slot map are read past, data included.
	SampleHeader headers[MAX_INSTRUMENT_SAMPLES];
	uint64_t skipped_bytes = 0;
	// All headers come before the first byte of sample data, so every one has to be read before
	// any data can be.
	for (int k = 0; k < p_sample_count; k++) {
		SampleHeader h;
		h.bytes = file->get_dword();
		h.loop_start = file->get_dword();
		h.loop_length = file->get_dword();
		h.volume = file->get_byte();
		h.finetune = (int8_t)file->get_byte();
		h.type = file->get_byte();
		h.pan = file->get_byte();
		h.relative_note = (int8_t)file->get_byte();
		file->get_byte(); // reserved
		file->get_byte_array((uint8_t *)h.name, 22);
		if (past_end())
			return FILE_CORRUPTED;
		const bool sixteen = h.type & 16;
		h.length = sixteen ? h.bytes / 2 : h.bytes;
		if (sixteen) {
			h.loop_start /= 2;
			h.loop_length /= 2;
		}
		if (k < MAX_INSTRUMENT_SAMPLES)
			headers[k] = h;
		else
			skipped_bytes += h.bytes;
	}

	ZTSampleManager *store = ZTSampleManager::get_singleton();
	const int kept = p_sample_count < MAX_INSTRUMENT_SAMPLES ? p_sample_count : MAX_INSTRUMENT_SAMPLES;
	for (int k = 0; k < kept; k++) {
		const SampleHeader &h = headers[k];
		int slot = 0;
		// A slot counts as taken once it holds data, so samples already in the song are kept, and
		// set_sample_data has to run before the next search.
		while (slot < ZTSong::MAX_SAMPLES && song->get_sample(slot)->get_sample_data() != nullptr)
			slot++;
		if (slot == ZTSong::MAX_SAMPLES)
			return FILE_CORRUPTED;
		ZTSample *sample = song->get_sample(slot);
		sample->set_default_volume(h.volume);
		sample->set_pan_enabled(true);
		// Scales 0 to 255 down to 0 to 64: 128 gives 8192 / 255 = 32.
		sample->set_pan(uint8_t(h.pan * 64 / 255));
		sample->set_name(h.name);
		slot_of[k] = slot;
		if (store == nullptr)
			continue;

		const bool sixteen = h.type & 16;
		const uint32_t pos = file->get_pos();
		const uint32_t left = pos < file_length ? file_length - pos : 0;
		uint32_t frames = h.length;
		if (frames > left / (sixteen ? 2 : 1)) {
			ERR_PRINT("XM sample data runs past the end of the file; loading the frames that are there.");
			frames = left / (sixteen ? 2 : 1);
		}
		ZTSample_ID data = store->create(sixteen, false, (int)frames);
		if (data == nullptr)
			continue;
		store->set_loop_begin(data, (int)h.loop_start);
		store->set_loop_end(data, (int)(h.loop_start + h.loop_length));
		const int loop = h.type & 3;
		// The low two bits give the loop: 0 is none, 1 forward, and both 2 and 3 are ping-pong.
		store->set_loop_type(data, loop == 0 ? LOOP_NONE : (loop == 1 ? LOOP_FORWARD : LOOP_PING_PONG));
		store->set_c5_freq(data, ZTTables::get_linear_frequency(ZTTables::get_linear_period(uint16_t(h.relative_note * 2 + 96), h.finetune)));
		sample->set_sample_data(data);

		block.resize(size_t(frames) * (sixteen ? 2 : 1));
		file->get_byte_array(block.data(), (int)block.size());
		// Un-delta-coded straight into the store's copy: mono values, 8- or
		// 16-bit, in the store's byte order.
		store->lock_data(data);
		void *dest = store->get_data(data);
		if (dest != nullptr && sixteen) {
			int16_t *out = (int16_t *)dest;
			int16_t sum = 0;
			for (uint32_t f = 0; f < frames; f++) {
				// Each value is stored as the difference from the one before, low byte first. The
				// sum starts at 0 for each sample and is meant to wrap: in the 8-bit case below,
				// 100 then 50 gives 100 and then -106.
				sum = int16_t(sum + int16_t(block[f * 2] | (block[f * 2 + 1] << 8)));
				out[f] = sum;
			}
		} else if (dest != nullptr) {
			int8_t *out = (int8_t *)dest;
			int8_t sum = 0;
			for (uint32_t f = 0; f < frames; f++) {
				sum = int8_t(sum + (int8_t)block[f]);
				out[f] = sum;
			}
		}
		store->unlock_data(data);
		// 1001 bytes of 16-bit data make 500 frames, so one byte is left over and would shift the
		// next sample.
		if (h.bytes > frames * (sixteen ? 2u : 1u))
			seek_bounded(uint64_t(pos) + h.bytes); // an odd byte, or data the file lacks
	}
	// The data of the dropped samples lies behind that of the kept ones and has to be passed to
	// reach the next instrument.
	if (skipped_bytes > 0)
		seek_bounded(file->get_pos() + skipped_bytes);

	// This has to wait until the samples are placed, since the map holds numbers local to the
	// instrument and slot_of turns them into song slots. With local sample 1 in slot 7, a map
	// entry of 1 sets 7.
	for (int n = FIRST_MAPPED_NOTE; n < FIRST_MAPPED_NOTE + NOTE_MAP; n++) {
		const uint8_t b = note_map[n - FIRST_MAPPED_NOTE];
		if (b < MAX_INSTRUMENT_SAMPLES && slot_of[b] >= 0)
			p_instrument->set_sample_number((uint8_t)n, (uint8_t)slot_of[b]);
	}
	return FILE_OK;
}

// Loads one instrument into an existing song, which is not reset: its samples go to free slots.
// The index is checked before the file is opened, so that exit has nothing to close.
ZTLoader::Error ZTLoader_XM::load_instrument(const char *p_file, ZTSong *p_song, int p_instrument_index) {
	ERR_FAIL_INDEX_TEXT_V(p_instrument_index, ZTSong::MAX_INSTRUMENTS, "p_instr_idx", "ZTSong::MAX_INSTRUMENTS", FILE_OPEN_FAILED);
	if (file->open(p_file, ZTFileAccessWrapper::READ) != ZTFileAccessWrapper::ERROR_NONE)
		return FILE_OPEN_FAILED;
	file_length = zt_file_length(file);
	song = p_song;
	char identification[21];
	file->get_byte_array((uint8_t *)identification, 21);
	if (memcmp(identification, "Extended", 8) != 0) {
		file->close();
		return FILE_WRONG_FORMAT;
	}
	char name[23];
	file->get_byte_array((uint8_t *)name, 22);
	name[22] = 0;
	ZTInstrument *instrument = song->get_instrument(p_instrument_index);
	instrument->set_name(name);
	uint8_t skipped[23];
	file->get_byte_array(skipped, 23); // a byte, the tracker name, the version
	// The zeros and the -1 are placeholders, unused when the extended flag is set.
	const Error err = load_instrument_internal(instrument, true, 0, 0, -1);
	file->close();
	return err != FILE_OK ? FILE_CORRUPTED : FILE_OK;
}
