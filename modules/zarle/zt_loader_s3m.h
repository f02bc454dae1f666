/* The Scream Tracker 3 loader ("SCRM", samples "SCRS") into a sample-mode
 * song. Effects already use the model's letters; sample data turns from
 * unsigned to signed. Counts past the song's tables (samples above 99,
 * patterns above 200, orders above 200) are read past and dropped, and
 * sample lengths are bounded by the bytes the file still holds. */
#ifndef ZT_LOADER_S3M_H
#define ZT_LOADER_S3M_H

#include <cstdint>
#include <vector>

#include "modules/zarle/zt_loader.h"
#include "modules/zarle/zt_song.h"

class ZTPattern;

class ZTLoader_S3M : public ZTLoader {
	struct Header {
		char songname[29] = {};
		uint16_t ordnum = 0;
		uint16_t insnum = 0;
		uint16_t patnum = 0;
		uint16_t flags = 0;
		uint8_t global_volume = 0;
		uint8_t speed = 0;
		uint8_t tempo = 0;
		uint8_t master_volume = 0;
		uint8_t default_pan_flag = 0;
	};

	ZTFileAccessWrapper *file = nullptr;
	ZTSong *song = nullptr;
	Header header;
	uint32_t file_length = 0;
	std::vector<uint8_t> orders;
	uint32_t sample_pos[ZTSong::MAX_SAMPLES] = {};
	uint32_t pattern_pos[ZTSong::MAX_PATTERNS] = {};
	int sample_count = 0;
	int pattern_count = 0;

	Error load_header();
	void set_header();
	Error load_samples();
	Error load_sample(ZTSample *p_sample);
	Error load_patterns();
	Error load_pattern(ZTPattern *p_pattern);

public:
	bool can_load_song() override { return true; }
	bool can_load_sample() override { return false; }
	bool can_load_instrument() override { return false; }
	Error load_song(const char *p_file, ZTSong *p_song, bool p_samples_only) override;
	Error load_sample(const char *, ZTSample *) override { return FILE_WRONG_FORMAT; }
	Error load_instrument(const char *, ZTSong *, int) override { return FILE_WRONG_FORMAT; }

	explicit ZTLoader_S3M(ZTFileAccessWrapper *p_file)
	    : file(p_file) {}
	ZTLoader_S3M(const ZTLoader_S3M &) = delete;
	ZTLoader_S3M &operator=(const ZTLoader_S3M &) = delete;
};

#endif // ZT_LOADER_S3M_H
