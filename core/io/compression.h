/* Buffer compression in two modes: FastLZ, our own codec of the FastLZ block
 * format (level 1 for inputs below 64 KiB, level 2 above), and Deflate, a
 * zlib-wrapped stream made and read in one call. Every decoder is bounded by
 * both its input and its output, since files and network packets feed it. */
#ifndef COMPRESSION_H
#define COMPRESSION_H

#include "core/typedefs.h"

class Compression {
public:
	// Fixed to int: a mode comes from files and packets before it is checked.
	enum Mode : int {
		MODE_FASTLZ,
		MODE_DEFLATE
	};

	/* The compressed size written to p_dst, or -1. p_dst holds at least
	 * get_max_compressed_buffer_size(p_src_size, p_mode) bytes. */
	static int compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode);
	static int get_max_compressed_buffer_size(int p_src_size, Mode p_mode);
	/* The bytes placed in p_dst (at most p_dst_max_size), or -1 when the
	 * source does not decompress. */
	static int decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode);
};

/* The FastLZ block format itself. compress writes at most
 * length + length / 32 + 1 bytes and returns their count; decompress returns
 * the bytes written to p_output, 0 for a stream that is malformed or would
 * read past p_length or write past p_maxout. */
int fastlz_compress(const void *p_input, int p_length, void *p_output);
int fastlz_decompress(const void *p_input, int p_length, void *p_output, int p_maxout);

/* zlib's memory through the engine allocator, zero-filled. */
void *zipio_alloc(void *p_opaque, unsigned int p_items, unsigned int p_size);
void zipio_free(void *p_opaque, void *p_address);

#endif // COMPRESSION_H
