/* The "KCMP" block file. Layout (little-endian): the 4 magic bytes, the mode,
 * the block size S and the total length T (u32 each), B = T / S + 1 compressed
 * block sizes (u32), the blocks back to back, the magic again. Block i holds
 * S bytes from i * S on, the last one T mod S (so it may be empty). */
#include "core/io/file_access_compressed.h"

#include <climits>
#include <cstring>

#include "core/error_macros.h"

// Stores a byte stream as separately compressed blocks, so that a seek decompresses one block at
// most. A writer gathers the content in data_buffer through store_buffer, and close compresses it
// into the underlying file. A reader goes through open_after_magic, which checks header and table
// against the file's length; from then on _load_block alone brings in content, for seeks, single
// bytes and bulk reads alike. configure has to come before a write, since the block size starts at
// 0, while a reader takes mode and block size from the file. One object serves one direction at a
// time, told apart by `writing`.
void FileAccessCompressed::configure(const String &p_magic, Compression::Mode p_mode, int p_block_size) {
	CharString cs = p_magic.ascii();
	magic = String();
	for (int i = 0; i < 4; i++) {
		magic_bytes[i] = i < cs.length() ? (uint8_t)cs[i] : ' ';
		magic += (CharType)magic_bytes[i];
	}
	mode = p_mode;
	block_size = p_block_size;
}

/* ---------------------------------------------------------------- reading */

int FileAccessCompressed::_block_length(int p_block) const {
	// With S = 4096 and T = 10000 there are 10000 / 4096 + 1 = 3 blocks, of 4096, 4096 and 1808
	// bytes. T = 8192 gives 3 as well, the last of 0 bytes.
	return p_block == block_count - 1 ? (int)(read_total % read_block_size) : read_block_size;
}

// Takes the compressed bytes from the window when they lie wholly inside it, else refills the
// window from this block on. Afterwards block_pos marks the block as unread, or as used up when it
// went to p_into, so that the next read moves past it.
bool FileAccessCompressed::_load_block(int p_block, uint8_t *p_into) const {
	const ReadBlock &b = blocks[p_block];
	bool have = b.offset >= window_start && b.offset + b.compressed_size <= window_start + window_len;
	if (!have) {
		// f_pos mirrors the position of the underlying file, so blocks read in order need no seek.
		if (f_pos != b.offset) {
			f->seek(b.offset);
			f_pos = b.offset;
		}
		// The block and as many after it as the window holds.
		int64_t want = MIN((int64_t)compressed_block.size(), data_end - b.offset);
		int got = want > 0 ? f->get_buffer(compressed_block.ptr(), (int)want) : 0;
		got = MAX(got, 0);
		f_pos += got;
		window_start = b.offset;
		window_len = got;
		have = b.compressed_size <= got;
	}
	int expected = _block_length(p_block);
	int out = -1;
	if (have) {
		const uint8_t *src = compressed_block.ptr() + (b.offset - window_start);
		out = Compression::decompress(p_into ? p_into : data_buffer.ptr(), expected, src, b.compressed_size, read_mode);
	}
	if (out != expected) {
		// Never serve the bytes of another block in place of this one.
		read_error = ERR_FILE_CORRUPT;
		// Both end flags stop every later read at once, and a current block of -1 makes get_pos
		// answer 0.
		stream_done = true;
		end_reached = true;
		current_block = -1;
		current_block_size = 0;
		block_pos = 0;
		return false;
	}
	current_block = p_block;
	current_block_size = expected;
	block_pos = p_into ? expected : 0;
	// After a direct load data_buffer still holds some earlier block; seek looks at this flag
	// before it reuses the buffer.
	block_in_buffer = !p_into;
	return true;
}

bool FileAccessCompressed::_next_block() const {
	if (stream_done)
		return false;
	int next = current_block + 1;
	if (next >= block_count || _block_length(next) == 0) {
		stream_done = true; // an empty last block holds nothing to decompress
		return false;
	}
	return _load_block(next);
}

// f is assigned only after the checks, so an early return leaves this object closed and p_base
// with the caller. A file that was open before is closed first, which for a writer means saved.
Error FileAccessCompressed::open_after_magic(FileAccess *p_base) {
	ERR_FAIL_NULL_V(p_base, ERR_INVALID_PARAMETER);
	close();

	uint64_t file_len = p_base->get_len();
	uint32_t stored_mode = p_base->get_32();
	uint32_t stored_block_size = p_base->get_32();
	uint32_t stored_total = p_base->get_32();
	uint64_t table_start = p_base->get_pos();
	if (p_base->eof_reached() || stored_mode > (uint32_t)Compression::MODE_DEFLATE)
		return ERR_FILE_CORRUPT;
	// A block size of 0 would divide by zero below. The upper limits bound the block buffer and
	// let lengths and block numbers be held in an int.
	if (stored_block_size == 0 || stored_block_size > MAX_BLOCK_SIZE || stored_total > (uint32_t)INT_MAX)
		return ERR_FILE_CORRUPT;

	// The table has to fit in the rest of the file before memory is taken for it: T = 10000 with S
	// = 1 claims 10001 entries, so 40004 bytes must follow the header.
	uint64_t count = (uint64_t)stored_total / stored_block_size + 1;
	if (table_start > file_len || count > (file_len - table_start) / 4)
		return ERR_FILE_CORRUPT;

	Vector<ReadBlock> table;
	if (table.resize((int)count) != OK)
		return ERR_OUT_OF_MEMORY;
	uint64_t offset = table_start + count * 4;
	int largest = 0;
	// Offsets are not stored but summed up from the sizes. With 3 blocks the table ends at 16 + 12
	// = 28, and sizes of 900, 850 and 400 give the offsets 28, 928 and 1778.
	for (int i = 0; i < (int)count; i++) {
		uint32_t cs = p_base->get_32();
		// Each size is compared with what is left of the file, so the running offset cannot pass
		// its end.
		if (offset > file_len || cs > file_len - offset || cs > (uint32_t)INT_MAX)
			return ERR_FILE_CORRUPT;
		table[i].compressed_size = (int)cs;
		table[i].offset = (int64_t)offset;
		offset += cs;
		largest = MAX(largest, (int)cs);
	}
	if (p_base->eof_reached())
		return ERR_FILE_CORRUPT;
	int64_t blocks_end = (int64_t)offset;
	// The window must take the largest block whole, or _load_block could never find that block
	// inside it. It needs no more than all blocks together.
	int window = (int)MIN((int64_t)MAX(largest, (int)READ_WINDOW), blocks_end - (int64_t)(table_start + count * 4));
	if (compressed_block.resize(MAX(window, 1)) != OK || data_buffer.resize((int)stored_block_size) != OK)
		return ERR_OUT_OF_MEMORY;

	f = p_base;
	f_pos = (int64_t)(table_start + count * 4);
	data_end = blocks_end;
	window_start = 0;
	window_len = 0;
	writing = false;
	blocks = table;
	block_count = (int)count;
	read_mode = (Compression::Mode)stored_mode;
	read_block_size = (int)stored_block_size;
	read_total = stored_total;
	read_error = OK;
	stream_done = false;
	end_reached = false;
	// Loading block 0 now lets the open itself report a damaged start. An empty file comes this
	// way too: its single block has to decompress to 0 bytes.
	if (!_load_block(0)) {
		f = nullptr; // the caller keeps the file
		_release();
		return ERR_FILE_CORRUPT;
	}
	return OK;
}

/* ---------------------------------------------------------------- opening */

Error FileAccessCompressed::_open(const String &p_path, int p_mode_flags) {
	ERR_FAIL_COND_V(p_mode_flags==READ_WRITE, ERR_UNAVAILABLE);
	close();

	Error err = OK;
	if (p_mode_flags & WRITE) {
		// No file can be written in blocks of no size.
		ERR_FAIL_COND_V(block_size<=0, ERR_UNCONFIGURED);
		f = FileAccess::open_for_save(p_path, &err);
		if (!f)
			return err;
		writing = true;
		close_error = OK;
		write_capacity = 256;
		if (data_buffer.resize(write_capacity) != OK) {
			FileAccess::abandon_save(f);
			f = nullptr;
			return ERR_OUT_OF_MEMORY;
		}
		write_position = 0;
		write_max = 0;
		return OK;
	}

	FileAccess *base = FileAccess::open(p_path, p_mode_flags, &err);
	if (!base)
		return err;
	uint8_t rmagic[4];
	// A file too short for the magic is unrecognized, like one with other bytes; a header that
	// does not fit is corrupt instead.
	if (base->get_buffer(rmagic, 4) != 4 || memcmp(rmagic, magic_bytes, 4) != 0) {
		memdelete(base);
		return ERR_FILE_UNRECOGNIZED;
	}
	// On success this object owns the file and close deletes it; on failure it is still ours to
	// delete.
	err = open_after_magic(base);
	if (err != OK)
		memdelete(base);
	return err;
}

// Leaves f, writing and the error fields alone: the callers set those, and get_error needs
// close_error after the close.
void FileAccessCompressed::_release() {
	blocks = Vector<ReadBlock>();
	compressed_block = Vector<uint8_t>();
	window_start = 0;
	window_len = 0;
	data_buffer = Vector<uint8_t>();
	block_count = 0;
	current_block = -1;
	current_block_size = 0;
	block_pos = 0;
	write_capacity = 0;
}

// For a writer the file takes shape here: header, a table of zeros, the blocks, then a step back
// to fill in the table, whose sizes are known only after compressing. A second call finds f null
// and does nothing.
void FileAccessCompressed::close() {
	if (!f)
		return;

	if (!writing) {
		memdelete(f);
		f = nullptr;
		_release();
		return;
	}

	const uint8_t *data = data_buffer.ptr();
	f->store_buffer(magic_bytes, 4);
	f->store_32(mode);
	f->store_32(block_size);
	f->store_32(write_max);

	// Has to match the reader's formula, including the empty extra block when write_max is a
	// multiple of block_size.
	int count = (int)(write_max / block_size + 1);
	for (int i = 0; i < count; i++)
		f->store_32(0); // the table, filled in below

	Vector<int> sizes;
	Vector<uint8_t> cbuf;
	int max_size = Compression::get_max_compressed_buffer_size(block_size, mode);
	bool compressed = max_size > 0 && sizes.resize(count) == OK && cbuf.resize(max_size) == OK;
	for (int i = 0; compressed && i < count; i++) {
		int len = i == count - 1 ? (int)(write_max % block_size) : block_size;
		int s = Compression::compress(cbuf.ptr(), data + (int64_t)i * block_size, len, mode);
		if (s < 0) {
			compressed = false;
			break;
		}
		f->store_buffer(cbuf.ptr(), s);
		sizes[i] = s;
	}

	if (compressed) {
		// The table starts at 16: magic, mode, block size and total take 4 bytes each.
		f->seek(16);
		for (int i = 0; i < count; i++)
			f->store_32(sizes[i]);
		f->seek_end();
		f->store_buffer(magic_bytes, 4);
		close_error = FileAccess::finish_save(f);
	} else {
		// The target stays as it was rather than receive a broken file.
		ERR_PRINT("Compressing the file failed; nothing was written.");
		FileAccess::abandon_save(f);
		close_error = ERR_FILE_CANT_WRITE;
	}
	f = nullptr;
	writing = false;
	_release();
}

// On a reader or a closed file this is a plain close. On a writer get_error then tells
// ERR_FILE_CANT_WRITE, since nothing was saved.
void FileAccessCompressed::abandon() {
	if (!f || !writing) {
		close();
		return;
	}
	FileAccess::abandon_save(f);
	f = nullptr;
	writing = false;
	close_error = ERR_FILE_CANT_WRITE;
	_release();
}

bool FileAccessCompressed::is_open() const {
	return f != nullptr;
}

/* ----------------------------------------------------------- positioning */

void FileAccessCompressed::seek(uint64_t p_position) {
	ERR_FAIL_COND(!f);
	if (writing) {
		// A writer may go back and overwrite, but not beyond what it has written, so the content
		// never has a gap.
		ERR_FAIL_COND(p_position>write_max);
		write_position = (uint32_t)p_position;
		return;
	}

	ERR_FAIL_COND(p_position>read_total);
	if (read_error != OK)
		return; // a corrupt stream stays corrupt
	end_reached = false;
	// The end needs no block loaded: stream_done alone makes get_pos answer read_total.
	if (p_position == read_total) {
		stream_done = true;
		return;
	}
	stream_done = false;
	// With blocks of 4096 bytes, position 5000 is byte 904 of block 1. A block already in the
	// buffer is not decompressed again.
	int block = (int)(p_position / read_block_size);
	if ((block != current_block || !block_in_buffer) && !_load_block(block))
		return;
	block_pos = (int)(p_position % read_block_size);
}

// The offset counts from the end, so -100 is 100 bytes before it. A target before the start wraps
// to a huge unsigned position, which seek refuses.
void FileAccessCompressed::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);
	if (writing)
		seek((int64_t)write_max + p_position);
	else
		seek((int64_t)read_total + p_position);
}

uint64_t FileAccessCompressed::get_pos() const {
	ERR_FAIL_COND_V(!f, 0);
	if (writing)
		return write_position;
	if (stream_done && read_error == OK)
		return read_total;
	if (current_block < 0)
		return 0;
	return (uint64_t)current_block * read_block_size + block_pos;
}

uint64_t FileAccessCompressed::get_len() const {
	ERR_FAIL_COND_V(!f, 0);
	return writing ? write_max : read_total;
}

// Set by a read that found too few bytes, not by merely standing at the end.
bool FileAccessCompressed::eof_reached() const {
	ERR_FAIL_COND_V(!f, false);
	return writing ? false : end_reached;
}

/* ---------------------------------------------------------------- reads */

uint8_t FileAccessCompressed::get_8() const {
	ERR_FAIL_COND_V(!f, 0);
	ERR_FAIL_COND_V(writing, 0);
	if (!_has_byte()) {
		end_reached = true;
		return 0;
	}
	return data_buffer.ptr()[block_pos++];
}

// With blocks of 4096, a request for 9000 bytes at position 4000 of a long file copies 96 bytes
// from block 0, decompresses blocks 1 and 2 straight into p_dst (8192 bytes) and copies the last
// 712 from block 3.
int FileAccessCompressed::get_buffer(uint8_t *p_dst, int p_length) const {
	ERR_FAIL_COND_V(!f, 0);
	ERR_FAIL_COND_V(writing, 0);
	if (p_length <= 0)
		return 0;
	int done = 0;
	const uint8_t *data = data_buffer.ptr();
	while (done < p_length) {
		if (block_pos >= current_block_size || stream_done) {
			// A next block the request takes whole is decompressed in place.
			int next = current_block + 1;
			if (!stream_done && next < block_count && _block_length(next) > 0 && p_length - done >= _block_length(next)) {
				if (!_load_block(next, p_dst + done))
					break;
				done += current_block_size;
				continue;
			}
			if (!_has_byte())
				break;
			data = data_buffer.ptr();
		}
		int n = MIN(p_length - done, current_block_size - block_pos);
		memcpy(p_dst + done, data + block_pos, n);
		block_pos += n;
		done += n;
	}
	if (done < p_length)
		end_reached = true;
	return done;
}

// After a close this still tells how the last save went, which is how a caller learns that it
// failed.
Error FileAccessCompressed::get_error() const {
	if (!f)
		return close_error;
	if (writing)
		return OK;
	if (read_error != OK)
		return read_error;
	return end_reached ? ERR_FILE_EOF : OK;
}

/* --------------------------------------------------------------- writes */

void FileAccessCompressed::store_8(uint8_t p_dest) {
	store_buffer(&p_dest, 1);
}

void FileAccessCompressed::store_buffer(const uint8_t *p_src, int p_length) {
	ERR_FAIL_COND(!f);
	ERR_FAIL_COND(!writing);
	if (p_length <= 0)
		return;
	// Buffer sizes are int, and the reader refuses a larger total.
	ERR_FAIL_COND((uint64_t)write_position + p_length > INT_MAX);

	uint32_t end = write_position + (uint32_t)p_length;
	if (end > write_capacity) {
		// Doubling keeps many small stores cheap: from 256, an end of 1000 gives 1024. A doubling
		// past INT_MAX is cut back to it, which still covers the end checked above.
		uint64_t cap = write_capacity > 0 ? write_capacity : 256;
		while (cap < end)
			cap <<= 1;
		if (cap > INT_MAX)
			cap = INT_MAX;
		ERR_FAIL_COND(data_buffer.resize((int)cap) != OK);
		write_capacity = (uint32_t)cap;
	}
	memcpy(data_buffer.ptr() + write_position, p_src, p_length);
	write_position = end;
	if (end > write_max)
		write_max = end;
}

/* ---------------------------------------------------------------- others */

bool FileAccessCompressed::file_exists(const String &p_name) {
	// Tested by opening, so a file that cannot be opened for reading counts as missing.
	FileAccess *fa = FileAccess::open(p_name, FileAccess::READ);
	if (!fa)
		return false;
	memdelete(fa);
	return true;
}

uint64_t FileAccessCompressed::_get_modified_time(const String &p_file) {
	if (f)
		return FileAccess::get_modified_time(p_file);
	return 0;
}

// A writer still open is saved here, not dropped; abandon has to be called first to prevent that.
FileAccessCompressed::~FileAccessCompressed() {
	if (f)
		close();
}
