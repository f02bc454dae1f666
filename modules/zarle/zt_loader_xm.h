/* The Extended Module loader: XM songs and extended-instrument files into
 * the song model in instrument mode. Notes shift by 11, the volume column and
 * effects are re-encoded into the model's groups and letters, sample data is
 * un-delta-coded. Pattern cells are read only within a pattern's packed size,
 * sample lengths are bounded by what the file holds, and counts past the
 * model (patterns, instruments, samples per instrument, envelope points) are
 * read past without being stored. */
#ifndef ZT_LOADER_XM_H
#define ZT_LOADER_XM_H

#include <cstdint>
#include <vector>

#include "modules/zarle/zt_loader.h"

class ZTInstrument;
struct ZTNote;

class ZTLoader_XM : public ZTLoader {
public:
	static constexpr int MAX_INSTRUMENT_SAMPLES = 16;
	static constexpr int ENVELOPE_POINTS = 12;
	static constexpr int SAMPLE_HEADER_SIZE = 40;

private:
	struct Header {
		char songname[21] = {};
		char trackername[21] = {};
		uint16_t version = 0;
		uint32_t headersize = 0;
		uint16_t songlength = 0;
		uint16_t restart_pos = 0;
		uint16_t channels_used = 0;
		uint16_t patterns_used = 0;
		uint16_t instruments_used = 0;
	};

	ZTFileAccessWrapper *file = nullptr;
	ZTSong *song = nullptr;
	Header header;
	uint32_t file_length = 0;
	std::vector<uint8_t> block; // a pattern's packed cells or a sample's data

	Error load_patterns();
	Error load_instruments();
	bool past_end() { return file->eof_reached() || file->get_pos() > file_length; }
	/* Sizes from the file can point far past its end: stop at the end. */
	void seek_bounded(uint64_t p_position) { file->seek(p_position < file_length ? (uint32_t)p_position : file_length); }

public:
	/* One cell's fields as the file has them, in the model's terms. */
	static ZTNote convert_cell(bool p_has_note, uint8_t p_note, bool p_has_instrument, uint8_t p_instrument, bool p_has_volume, uint8_t p_volume, bool p_has_command, uint8_t p_command, bool p_has_parameter, uint8_t p_parameter);
	static uint8_t convert_volume(uint8_t p_volume);

	Error load_instrument_internal(ZTInstrument *p_instrument, bool p_extended_file, int p_header_start, int p_header_size, int p_sample_count);

	bool can_load_song() override { return true; }
	bool can_load_sample() override { return false; }
	bool can_load_instrument() override { return true; }
	Error load_song(const char *p_file, ZTSong *p_song, bool p_samples_only) override;
	Error load_sample(const char *, ZTSample *) override { return FILE_WRONG_FORMAT; }
	Error load_instrument(const char *p_file, ZTSong *p_song, int p_instrument_index) override;

	explicit ZTLoader_XM(ZTFileAccessWrapper *p_file)
	    : file(p_file) {}
	ZTLoader_XM(const ZTLoader_XM &) = delete;
	ZTLoader_XM &operator=(const ZTLoader_XM &) = delete;
};

#endif // ZT_LOADER_XM_H
