/* The 31-sample Amiga module loader and its multi-channel variants: the tag
 * at 1080 gives the channel count, periods become notes through the Amiga
 * table and effects take the model's letters. Words are big-endian. Pattern
 * numbers past the song's 200 are read past, never stored, and sample
 * lengths are bounded by the bytes the file still holds. */
#ifndef ZT_LOADER_MOD_H
#define ZT_LOADER_MOD_H

#include <cstdint>

#include "modules/zarle/zt_loader.h"

struct ZTNote;

class ZTLoader_MOD : public ZTLoader {
	ZTFileAccessWrapper *file = nullptr;

public:
	/* The channel count a tag names, 0 for a tag matching nothing. */
	static int channels_for_tag(const char p_tag[4]);
	/* A cell's four bytes (one big-endian word) in the model's terms. */
	static ZTNote convert_cell(uint32_t p_value);
	static uint8_t period_to_note(int p_period);

	bool can_load_song() override { return true; }
	bool can_load_sample() override { return false; }
	bool can_load_instrument() override { return false; }
	Error load_song(const char *p_file, ZTSong *p_song, bool p_samples_only) override;
	Error load_sample(const char *, ZTSample *) override { return FILE_WRONG_FORMAT; }
	Error load_instrument(const char *, ZTSong *, int) override { return FILE_WRONG_FORMAT; }

	explicit ZTLoader_MOD(ZTFileAccessWrapper *p_file)
	    : file(p_file) {}
	ZTLoader_MOD(const ZTLoader_MOD &) = delete;
	ZTLoader_MOD &operator=(const ZTLoader_MOD &) = delete;
};

#endif // ZT_LOADER_MOD_H
