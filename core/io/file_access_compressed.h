/* FileAccessCompressed: a file stored as independently compressed blocks
 * behind a small header ("KCMP" unless configured otherwise). Writing keeps
 * the whole content in memory and compresses it at close, as an atomic save;
 * reading keeps one decompressed block. A header, table or block that does
 * not fit its file, or a block that does not decompress to its size, is
 * ERR_FILE_CORRUPT and no byte of it is served. */
#ifndef FILE_ACCESS_COMPRESSED_H
#define FILE_ACCESS_COMPRESSED_H

#include "core/io/compression.h"
#include "core/os/file_access.h"

class FileAccessCompressed : public FileAccess {
	enum {
		MAX_BLOCK_SIZE = 16 * 1024 * 1024,
		READ_WINDOW = 64 * 1024
	};

	struct ReadBlock {
		int compressed_size = 0;
		int64_t offset = 0;
	};

	String magic = "KCMP";
	uint8_t magic_bytes[4] = { 'K', 'C', 'M', 'P' };
	Compression::Mode mode = Compression::MODE_DEFLATE;
	int block_size = 0;
	bool writing = false;
	FileAccess *f = nullptr;

	// Writing: the whole content; reading: the current block.
	mutable Vector<uint8_t> data_buffer;
	uint32_t write_capacity = 0;
	uint32_t write_position = 0;
	uint32_t write_max = 0;
	Error close_error = OK; // what the last close of a writer came to

	uint32_t read_total = 0;
	Compression::Mode read_mode = Compression::MODE_DEFLATE;
	int read_block_size = 0;
	Vector<ReadBlock> blocks;
	int block_count = 0;
	mutable int current_block = -1;
	mutable int current_block_size = 0;
	mutable int block_pos = 0;
	mutable bool block_in_buffer = false; // false after a block went straight to a reader
	mutable int64_t f_pos = 0; // where the underlying file stands
	// The compressed bytes [window_start, window_start + window_len) of the
	// file: blocks read in order come from it, a few reads of the file for many blocks.
	mutable Vector<uint8_t> compressed_block;
	mutable int64_t window_start = 0;
	mutable int window_len = 0;
	int64_t data_end = 0; // where the blocks end in the file
	mutable bool stream_done = false;
	mutable bool end_reached = false;
	mutable Error read_error = OK;

	int _block_length(int p_block) const;
	/* Reads and decompresses one block, into the block buffer or (for a reader
	 * that takes the whole block) straight into p_into; a failure makes the
	 * stream corrupt. */
	bool _load_block(int p_block, uint8_t *p_into = nullptr) const;
	/* Moves past a used-up block; false at the end of the stream or on corruption. */
	bool _next_block() const;
	/* Whether a byte is left to read, moving on to the next block when needed. */
	_FORCE_INLINE_ bool _has_byte() const {
		if (unlikely(stream_done))
			return false;
		return block_pos < current_block_size || _next_block();
	}
	void _release();

	virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual uint64_t _get_modified_time(const String &p_file) override;

public:
	void configure(const String &p_magic, Compression::Mode p_mode, int p_block_size);
	/* Reads the header after its 4 magic bytes; the file is kept only on success. */
	Error open_after_magic(FileAccess *p_base);

	virtual void close() override;
	/* Ends a write without writing: the target stays as it was. */
	void abandon();
	virtual bool is_open() const override;

	virtual void seek(uint64_t p_position) override;
	virtual void seek_end(int64_t p_position = 0) override;
	virtual uint64_t get_pos() const override;
	virtual uint64_t get_len() const override;

	virtual bool eof_reached() const override;

	virtual uint8_t get_8() const override;
	virtual int get_buffer(uint8_t *p_dst, int p_length) const override;

	virtual Error get_error() const override;

	virtual void store_8(uint8_t p_dest) override;
	virtual void store_buffer(const uint8_t *p_src, int p_length) override;

	virtual bool file_exists(const String &p_name) override;

	FileAccessCompressed() {}
	virtual ~FileAccessCompressed();
};

#endif // FILE_ACCESS_COMPRESSED_H
