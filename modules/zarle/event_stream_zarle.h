/* The tracker module's meeting point with the engine. For now: the file reader
 * the loaders get, over the engine's FileAccess, so that songs inside packs
 * load like local files. It is read-only, and with no file open every read
 * gives 0 and the error says the read failed. */
#ifndef EVENT_STREAM_ZARLE_H
#define EVENT_STREAM_ZARLE_H

#include "modules/zarle/zt_loader.h"

class FileAccess;

class ZTFileAccessWrapperImpl : public ZTFileAccessWrapper {
	FileAccess *f = nullptr;

public:
	Error open(const char *p_filename, int p_mode_flags) override;
	void close() override;
	void seek(uint32_t p_position) override;
	void seek_end() override;
	uint32_t get_pos() override;
	bool eof_reached() override;
	uint8_t get_byte() override;
	void get_byte_array(uint8_t *p_dest, int p_elements) override;
	void get_word_array(uint16_t *p_dest, int p_elements) override;
	uint16_t get_word() override;
	uint32_t get_dword() override;
	void set_endian_conversion(bool p_swap) override;
	bool is_open() override;
	Error get_error() override;
	void store_byte(uint8_t) override {}
	void store_byte_array(const uint8_t *, int) override {}
	void store_word(uint16_t) override {}
	void store_dword(uint32_t) override {}

	ZTFileAccessWrapperImpl() {}
	~ZTFileAccessWrapperImpl() override;
	ZTFileAccessWrapperImpl(const ZTFileAccessWrapperImpl &) = delete;
	ZTFileAccessWrapperImpl &operator=(const ZTFileAccessWrapperImpl &) = delete;
};

#endif // EVENT_STREAM_ZARLE_H
