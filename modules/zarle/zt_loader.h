/* What every tracker-file loader reads through and shows: the read-only file
 * reader with typed reads in either byte order, and the loader face with its
 * one result enumeration. Loaders never touch the engine's files directly. */
#ifndef ZT_LOADER_H
#define ZT_LOADER_H

#include <cstdint>

#include "modules/zarle/zt_sample_manager.h"

class ZTSong;

class ZTFileAccessWrapper {
public:
	enum ModeFlags {
		READ = 1,
		WRITE = 2,
	};

	enum Error {
		ERROR_NONE = 0,
		ERROR_FILE_CANT_OPEN = 1,
		ERROR_FILE_READ_FAILED = 8,
		ERROR_WRITING_FILE = 9,
	};

	virtual Error open(const char *p_filename, int p_mode_flags) = 0;
	virtual void close() = 0;
	virtual void seek(uint32_t p_position) = 0;
	virtual void seek_end() = 0;
	virtual uint32_t get_pos() = 0;
	virtual bool eof_reached() = 0;
	virtual uint8_t get_byte() = 0;
	virtual void get_byte_array(uint8_t *p_dest, int p_elements) = 0;
	virtual void get_word_array(uint16_t *p_dest, int p_elements) = 0;
	virtual uint16_t get_word() = 0;
	virtual uint32_t get_dword() = 0;
	virtual void set_endian_conversion(bool p_swap) = 0;
	virtual bool is_open() = 0;
	virtual Error get_error() = 0;
	virtual void store_byte(uint8_t p_dest) = 0;
	virtual void store_byte_array(const uint8_t *p_dest, int p_elements) = 0;
	virtual void store_word(uint16_t p_dest) = 0;
	virtual void store_dword(uint32_t p_dest) = 0;

	virtual ~ZTFileAccessWrapper() {}
};

/* The open file's length, the position kept: loaders bound every length they
 * read by what the file still holds before sizing anything with it. */
inline uint32_t zt_file_length(ZTFileAccessWrapper *p_file) {
	if (p_file == nullptr || !p_file->is_open())
		return 0;
	const uint32_t pos = p_file->get_pos();
	p_file->seek_end();
	const uint32_t length = p_file->get_pos();
	p_file->seek(pos);
	return length;
}

class ZTLoader {
public:
	enum Error {
		FILE_OK = 0,
		FILE_WRONG_FORMAT = 1,
		FILE_OPEN_FAILED = 2,
		FILE_CORRUPTED = 3,
		FILE_NO_MEMORY = 4,
	};

	virtual bool can_load_song() = 0;
	virtual bool can_load_sample() = 0;
	virtual bool can_load_instrument() = 0;
	virtual Error load_song(const char *p_file, ZTSong *p_song, bool p_samples_only) = 0;
	virtual Error load_sample(const char *p_file, ZTSample *p_sample) = 0;
	virtual Error load_instrument(const char *p_file, ZTSong *p_song, int p_instrument_index) = 0;

	virtual ~ZTLoader() {}
};

#endif // ZT_LOADER_H
