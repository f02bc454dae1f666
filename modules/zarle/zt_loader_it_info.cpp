/* The IT song's header, orders, patterns, extra effects block and message. */
#include <cstring>

#include "core/error_macros.h"
#include "modules/zarle/zt_loader_it.h"
#include "modules/zarle/zt_song.h"

// Reads the parts of a song that are not samples or instruments into the song model. The header is
// read from just after the identifier, and its counts stay in the shared header member, where the
// other loaders compute their seek positions from them. From 0xC0 the file holds the order bytes,
// then the instrument, sample and pattern offset tables, then the extra effects block. Patterns
// are unpacked cell by cell with a memory for each channel, while the message is found by its own
// offset.
#define IT_CHECK_FILE_V(m_retval)                                                    \
	do {                                                                             \
		ERR_FAIL_COND_SQUEEZED_V(file->eof_reached(), m_retval);                     \
		ERR_FAIL_COND_TEXT_V(file->get_error() != 0, "file->get_error()", m_retval); \
	} while (0)

// A samples-only load still reads every field, to keep the position in step and to fill the counts
// that load_samples and load_instruments need; it just leaves the song's own settings alone.
ZTLoader::Error ZTLoader_IT::load_header(bool p_samples_only) {
	char name[ZTSong::NAME_SIZE + 1];
	file->get_byte_array((uint8_t *)name, ZTSong::NAME_SIZE);
	name[ZTSong::NAME_SIZE] = 0;
	uint8_t highlight_minor = file->get_byte();
	uint8_t highlight_major = file->get_byte();
	if (!p_samples_only) {
		song->set_name(name);
		song->set_row_highlight_minor(highlight_minor == 0 ? 4 : highlight_minor);
		song->set_row_highlight_major(highlight_major == 0 ? 16 : highlight_major);
	}

	header.ordnum = file->get_word();
	header.insnum = file->get_word();
	header.smpnum = file->get_word();
	header.patnum = file->get_word();
	header.cwt = file->get_word();
	header.cmwt = file->get_word();
	header.flags = file->get_word();
	header.special = file->get_word();
	if (!p_samples_only) {
		song->set_stereo(header.flags & 1);
		song->set_instruments(header.flags & 4);
		song->set_linear_slides(header.flags & 8);
		song->set_old_effects(header.flags & 16);
		song->set_compatible_gxx(header.flags & 32);
	}

	uint8_t global_volume = file->get_byte();
	uint8_t mixing_volume = file->get_byte();
	uint8_t speed = file->get_byte();
	uint8_t tempo = file->get_byte();
	uint8_t separation = file->get_byte();
	if (!p_samples_only) {
		song->set_global_volume(global_volume);
		song->set_mixing_volume(mixing_volume);
		song->set_speed(speed);
		song->set_tempo(tempo);
		song->set_stereo_separation(separation);
	}
	file->get_byte(); // pitch wheel depth
	header.msglength = file->get_word();
	header.msgoffset = file->get_dword();
	char tag[4];
	file->get_byte_array((uint8_t *)tag, 4);
	header.is_zrle = memcmp(tag, "ZRLE", 4) == 0;

	for (int c = 0; c < 64; c++) {
		uint8_t pan = file->get_byte();
		if (p_samples_only)
			continue;
		// One byte carries three settings. Values 0 to 64 are a pan position and anything else
		// pans to the centre, 32; 100 also means surround, and 128 or more means muted, so 138
		// gives a muted channel at 32.
		song->set_channel_pan(c, pan < 65 ? pan : 32);
		song->set_channel_surround(c, pan == 100);
		song->set_channel_mute(c, pan >= 128);
	}
	for (int c = 0; c < 64; c++) {
		uint8_t volume = file->get_byte();
		if (!p_samples_only)
			song->set_channel_volume(c, volume);
	}

	// The reads above are not checked one by one; this stops a cut-off header before any other
	// loader uses its counts.
	IT_CHECK_FILE_V(FILE_CORRUPTED);
	return FILE_OK;
}

ZTLoader::Error ZTLoader_IT::load_orders() {
	file->seek(0xC0);
	for (int i = 0; i < header.ordnum; i++) {
		uint8_t order = file->get_byte();
		// Entries past the song's order list are read and dropped. Of the ones kept, a number that
		// names no pattern of the song becomes ORDER_NONE, so no order points outside the pattern
		// array.
		if (i >= ZTSong::MAX_ORDERS)
			continue;
		if (order == ZTSong::ORDER_SKIP)
			song->set_order(i, ZTSong::ORDER_SKIP);
		else
			song->set_order(i, order < ZTSong::MAX_PATTERNS ? order : ZTSong::ORDER_NONE);
	}
	IT_CHECK_FILE_V(FILE_CORRUPTED);
	return FILE_OK;
}

ZTLoader::Error ZTLoader_IT::load_patterns() {
	// Orders take one byte and offsets four, so 10 orders, 2 instruments and 3 samples put the
	// pattern table at 192 + 10 + 4 * 5 = 222. The file's own counts are used here, not the
	// limited ones, because the tables hold entries the song has no room for.
	const uint32_t table = 0xC0 + header.ordnum + 4 * (header.insnum + header.smpnum);
	for (int i = 0; i < header.patnum && i < ZTSong::MAX_PATTERNS; i++) {
		file->seek(table + 4 * i);
		uint32_t offset = file->get_dword();
		// A zero offset means no data is stored for this pattern, which stays as the song's reset
		// left it.
		if (offset == 0)
			continue;

		// The masks and remembered cells start afresh in each pattern; carrying them over would
		// fill cells from the previous pattern.
		uint8_t last_mask[ZTPattern::WIDTH];
		ZTNote last_note[ZTPattern::WIDTH];
		memset(last_mask, 0, sizeof(last_mask));
		for (int c = 0; c < ZTPattern::WIDTH; c++) {
			last_note[c] = ZTNote();
		}

		file->seek(offset);
		file->get_word(); // packed length
		uint16_t rows = file->get_word();
		file->get_dword(); // reserved
		// Positions in a pattern hold at most this many rows.
		ERR_FAIL_COND_SQUEEZED_V(rows > ZTPattern::MAX_LENGTH, FILE_CORRUPTED);
		ZTPattern *pattern = song->get_pattern(i);
		pattern->set_length(rows);

		// Only an end-of-row byte ends the pattern, so a row count of 0
		// still reads its first row; running out of file ends it as damaged.
		int row = 0;
		for (;;) {
			uint8_t channel_byte = file->get_byte();
			// A pattern that runs out of file before its last row is damaged.
			ERR_FAIL_COND_TEXT_V(file->eof_reached() || file->get_error() != 0, "file->eof_reached()", FILE_CORRUPTED);
			if (channel_byte == 0) {
				if (++row >= rows)
					break;
				continue;
			}
			// The low bits give the channel counted from 1, and bit 7 says a new mask byte
			// follows. Both 1 and 129 mean channel 0, but 129 reads a mask while 1 reuses the
			// channel's last one.
			int channel = (channel_byte - 1) & 63;
			if (channel_byte & 128)
				last_mask[channel] = file->get_byte();
			uint8_t mask = last_mask[channel];
			ZTNote cell;
			// Bits 4 to 7 take the memory as it stood before this cell, so a
			// remembered field wins over one read in the same cell.
			ZTNote &last = last_note[channel];
			const ZTNote previous = last;
			// Bits 0 to 3 read new values and store them in the channel's memory. A value outside
			// the known range leaves the cell's default, and that default is what is remembered.
			if (mask & 1) {
				uint8_t note = file->get_byte();
				if (note < ZTNote::NOTES)
					cell.note = note;
				else if (note == 255)
					cell.note = ZTNote::OFF;
				else if (note == 254)
					cell.note = ZTNote::CUT;
				last.note = cell.note;
			}
			if (mask & 2) {
				uint8_t instrument = file->get_byte();
				if (instrument < 100)
					cell.instrument = instrument - 1;
				last.instrument = cell.instrument;
			}
			if (mask & 4) {
				uint8_t volume = file->get_byte();
				if (volume < 213)
					cell.volume = volume;
				last.volume = cell.volume;
			}
			if (mask & 8) {
				uint8_t command = file->get_byte();
				uint8_t parameter = file->get_byte();
				// Commands are stored one lower than in the file, so 1 becomes 0; a 0 leaves the
				// default command, though its parameter is still kept.
				if (command > 0)
					cell.command = command - 1;
				cell.parameter = parameter;
				last.command = cell.command;
				last.parameter = cell.parameter;
			}
			if (mask & 16)
				cell.note = previous.note;
			if (mask & 32)
				cell.instrument = previous.instrument;
			if (mask & 64)
				cell.volume = previous.volume;
			if (mask & 128) {
				cell.command = previous.command;
				cell.parameter = previous.parameter;
			}
			// With a row count of 0 the first row is still parsed, and this check keeps its cells
			// from being written to a row the pattern lacks.
			if (row < rows)
				pattern->set_note(channel, row, cell);
		}
	}
	return FILE_OK;
}

ZTLoader::Error ZTLoader_IT::load_effects() {
	if (!header.is_zrle)
		return FILE_OK;
	file->seek(0xC0 + header.ordnum + 4 * (header.insnum + header.smpnum + header.patnum));
	// Any first byte other than 0 leaves the song's reverb and chorus settings untouched.
	if (file->get_byte() != 0)
		return FILE_OK;
	uint8_t mode = file->get_byte();
	if (mode <= ZTSong::REVERB_MODE_8)
		song->set_reverb_mode(ZTSong::ReverbMode(mode));
	song->set_chorus_speed_hz10(file->get_byte());
	song->set_chorus_delay_ms(file->get_byte());
	song->set_chorus_depth_ms10(file->get_byte());
	song->set_chorus_separation_ms(file->get_byte());
	for (int c = 0; c < 64; c++) {
		song->set_channel_reverb(c, file->get_byte());
	}
	for (int c = 0; c < 64; c++) {
		song->set_channel_chorus(c, file->get_byte());
	}
	return FILE_OK;
}

ZTLoader::Error ZTLoader_IT::load_message() {
	if (!(header.special & 1))
		return FILE_OK;
	file->seek(header.msgoffset);
	// The song keeps MESSAGE_SIZE - 1 characters; the rest is never read.
	int length = header.msglength < ZTSong::MESSAGE_SIZE - 1 ? header.msglength : ZTSong::MESSAGE_SIZE - 1;
	char message[MESSAGE_BUFFER_SIZE];
	file->get_byte_array((uint8_t *)message, length);
	message[length] = 0;
	// Carriage returns end the lines in the file; the song gets line feeds.
	for (int i = 0; i < length; i++) {
		if (message[i] == 13)
			message[i] = 10;
	}
	song->set_message(message);
	return FILE_OK;
}
