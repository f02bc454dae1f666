/* A read-only FileAccess over the fuzzer's bytes, so every composite reader of
 * the base class (lines, CSV, length-prefixed and typed values) runs on them
 * exactly as on a file. */
#ifndef MEMORY_FILE_H
#define MEMORY_FILE_H

#include <cstddef>
#include <cstdint>

#include "core/os/file_access.h"

class MemoryFile : public FileAccess {
	const uint8_t *bytes = nullptr;
	uint64_t size = 0;
	mutable uint64_t pos = 0;
	mutable bool eof = false;

	virtual Error _open(const String &p_path, int p_mode_flags) override {
		(void)p_path;
		return p_mode_flags == READ ? OK : ERR_FILE_CANT_WRITE;
	}
	virtual uint64_t _get_modified_time(const String &p_file) override {
		(void)p_file;
		return 0;
	}

public:
	MemoryFile(const uint8_t *p_bytes, size_t p_size)
	    : bytes(p_bytes), size(p_size) {}

	virtual void close() override {}
	virtual bool is_open() const override { return true; }
	virtual void seek(uint64_t p_position) override {
		pos = p_position < size ? p_position : size;
		eof = false;
	}
	virtual void seek_end(int64_t p_position) override {
		int64_t to = (int64_t)size + p_position;
		seek(to < 0 ? 0 : (uint64_t)to);
	}
	virtual uint64_t get_pos() const override { return pos; }
	virtual uint64_t get_len() const override { return size; }
	virtual bool eof_reached() const override { return eof; }
	virtual uint8_t get_8() const override {
		if (pos >= size) {
			eof = true;
			return 0;
		}
		return bytes[pos++];
	}
	virtual Error get_error() const override { return eof ? ERR_FILE_EOF : OK; }
	virtual void store_8(uint8_t p_dest) override { (void)p_dest; }
	virtual bool file_exists(const String &p_name) override {
		(void)p_name;
		return false;
	}
};

#endif // MEMORY_FILE_H
