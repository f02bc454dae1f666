/* The IT loader's entry points: whole songs, samples-only loads, sample files
 * and instrument files. */
#include "modules/zarle/zt_loader_it.h"

#include <cstring>

#include "core/error_macros.h"
#include "modules/zarle/zt_song.h"

// Opens a file through the shared reader, measures its length and hands it to the section loaders,
// which fill the song, sample or instrument. A song load runs them in sequence and stops at the
// first failure, with the header first because its counts and offsets tell the others where to
// seek. An instrument load reads the instrument, places its samples in free song slots, then
// renumbers its note table to match. The measured length limits how long a sample may claim to be,
// so it is taken right after opening.
int ZTLoader_IT::sample_count() const {
	// Offsets past the song's last sample slot are skipped, never read.
	return header.smpnum < ZTSong::MAX_SAMPLES ? header.smpnum : ZTSong::MAX_SAMPLES;
}

int ZTLoader_IT::instrument_count() const {
	return header.insnum < ZTSong::MAX_INSTRUMENTS ? header.insnum : ZTSong::MAX_INSTRUMENTS;
}

// With no open file the length stays 0, so bytes_left_after returns 0 for every offset and no
// sample data is accepted. The read position is put back afterwards.
void ZTLoader_IT::measure_file() {
	file_length = 0;
	if (file == nullptr || !file->is_open())
		return;
	uint32_t pos = file->get_pos();
	file->seek_end();
	file_length = file->get_pos();
	file->seek(pos);
}

// The comparison keeps the unsigned subtraction from wrapping: offset 1000 in a 600-byte file
// gives 0, not a huge count.
uint32_t ZTLoader_IT::bytes_left_after(uint32_t p_offset) const {
	return p_offset < file_length ? file_length - p_offset : 0;
}

ZTLoader::Error ZTLoader_IT::load_song(const char *p_file, ZTSong *p_song, bool p_samples_only) {
	song = p_song;
	if (file->open(p_file, ZTFileAccessWrapper::READ) != ZTFileAccessWrapper::ERROR_NONE)
		return FILE_OPEN_FAILED;
	measure_file();

	char identifier[4];
	file->get_byte_array((uint8_t *)identifier, 4);
	if (memcmp(identifier, "IMPM", 4) != 0) {
		ERR_PRINT("IT ZTLoader ZTSong: Failed Identifier");
		return FILE_WRONG_FORMAT;
	}

	Error err;
	if (p_samples_only) {
		song->reset(false, true, true, false);
		err = load_header(true);
		if (err == FILE_OK)
			err = load_samples();
		if (err == FILE_OK)
			err = load_instruments();
		if (err != FILE_OK)
			file->close();
		return err;
	}

	song->reset();
	err = load_header(false);
	if (err == FILE_OK)
		err = load_orders();
	if (err == FILE_OK)
		err = load_patterns();
	if (err == FILE_OK)
		err = load_samples();
	if (err == FILE_OK)
		err = load_effects();
	if (err == FILE_OK)
		err = load_instruments();
	if (err == FILE_OK)
		err = load_message();
	file->close();
	return err;
}

ZTLoader::Error ZTLoader_IT::load_sample(const char *p_file, ZTSample *p_sample) {
	if (file->open(p_file, ZTFileAccessWrapper::READ) != ZTFileAccessWrapper::ERROR_NONE)
		return FILE_OPEN_FAILED;
	measure_file();
	p_sample->reset();
	Error err = load_sample(p_sample);
	file->close();
	return err;
}

ZTLoader::Error ZTLoader_IT::load_instrument(const char *p_file, ZTSong *p_song, int p_instrument_index) {
	ERR_FAIL_INDEX_TEXT_V(p_instrument_index, ZTSong::MAX_INSTRUMENTS, "p_instr_idx", "ZTSong::MAX_INSTRUMENTS", FILE_OPEN_FAILED);
	if (file->open(p_file, ZTFileAccessWrapper::READ) != ZTFileAccessWrapper::ERROR_NONE)
		return FILE_OPEN_FAILED;
	measure_file();
	song = p_song;

	ZTInstrument *instrument = song->get_instrument(p_instrument_index);
	instrument->reset();
	int samples = 0;
	Error err = load_instrument(instrument, &samples);
	if (err != FILE_OK) {
		file->close();
		return err;
	}

	// The file's samples go to the song's free slots; the map has one entry
	// per slot, so a file claiming more samples than that stops at the end.
	uint8_t map[ZTSong::MAX_SAMPLES];
	memset(map, 0, sizeof(map));
	for (int k = 0; k < samples && k < ZTSong::MAX_SAMPLES; k++) {
		// Loading a sample moves the position to its data, so each header is sought afresh: k = 2
		// is at 554 + 80 * 2 = 714.
		file->seek(INSTRUMENT_FILE_HEADER_SIZE + SAMPLE_HEADER_SIZE * k);
		int slot = 0;
		while (slot < ZTSong::MAX_SAMPLES && song->get_sample(slot)->get_sample_data() != nullptr)
			slot++;
		if (slot == ZTSong::MAX_SAMPLES)
			break;
		map[k] = (uint8_t)slot;
		err = load_sample(song->get_sample(slot));
		if (err != FILE_OK) {
			file->close();
			return err;
		}
	}

	// The instrument numbers samples by their place in the file. If file sample 0 went to slot 5,
	// notes that used 0 now use 5; numbers at or above MAX_SAMPLES have no map entry and are kept.
	for (int note = 0; note < ZTNote::NOTES; note++) {
		uint8_t number = instrument->get_sample_number(note);
		if (number < ZTSong::MAX_SAMPLES)
			instrument->set_sample_number(note, map[number]);
	}
	file->close();
	return FILE_OK;
}
