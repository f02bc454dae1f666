/* Compression's two modes and our FastLZ codec. A FastLZ block is a sequence
 * of instructions; the top three bits of the first byte give the level (0 for
 * level 1, 1 for level 2) and the first instruction is always a literal run:
 *   000LLLLL                 L + 1 literal bytes follow
 *   MMMHHHHH [ext] OOOOOOOO  a match of M + 2 bytes (M 1..6); M = 7 adds the
 *                            extension: level 1 one byte, length 9 + byte;
 *                            level 2 bytes while they are 255, length 9 + sum.
 *   The distance back is (H << 8) + O + 1. At level 2, H = 31 with O = 255
 *   is followed by two bytes, high first: the distance is their value + 8192. */
#include "core/io/compression.h"

#include <climits>
#include <cstring>

#include <zlib.h>

#include "core/error_macros.h"
#include "core/os/memory.h"

/* ----------------------------------------------------------------- FastLZ */

namespace {

enum {
	FASTLZ_HASH_LOG = 13,
	FASTLZ_HASH_SIZE = 1 << FASTLZ_HASH_LOG,
	FASTLZ_LEVEL1_MAX_DISTANCE = 8192,
	FASTLZ_LEVEL1_MAX_MATCH = 264,
	FASTLZ_LEVEL2_NEAR_DISTANCE = 8191,
	FASTLZ_LEVEL2_MAX_DISTANCE = 65535 + 8192,
	FASTLZ_LEVEL2_MIN_INPUT = 65536,
	FASTLZ_MAX_LITERAL = 32,
};

_FORCE_INLINE_ uint32_t _read32(const uint8_t *p_at) {
	uint32_t v;
	memcpy(&v, p_at, 4);
	return v;
}

_FORCE_INLINE_ uint64_t _read64(const uint8_t *p_at) {
	uint64_t v;
	memcpy(&v, p_at, 8);
	return v;
}

_FORCE_INLINE_ uint32_t _hash3(uint32_t p_bytes) {
	return ((p_bytes & 0xFFFFFF) * 2654435761u) >> (32 - FASTLZ_HASH_LOG);
}

_FORCE_INLINE_ uint8_t *_emit_literals(uint8_t *op, const uint8_t *p_from, size_t p_count) {
	while (p_count >= FASTLZ_MAX_LITERAL) {
		*op++ = FASTLZ_MAX_LITERAL - 1;
		memcpy(op, p_from, FASTLZ_MAX_LITERAL);
		op += FASTLZ_MAX_LITERAL;
		p_from += FASTLZ_MAX_LITERAL;
		p_count -= FASTLZ_MAX_LITERAL;
	}
	if (p_count > 0) {
		*op++ = (uint8_t)(p_count - 1);
		memcpy(op, p_from, p_count);
		op += p_count;
	}
	return op;
}

/* p_len >= 3 (>= 5 for a far level-2 distance); level 1 keeps p_len <= 264. */
_FORCE_INLINE_ uint8_t *_emit_match(bool p_level2, uint8_t *op, uint32_t p_distance, uint32_t p_len) {
	uint32_t far = 0;
	uint32_t ofs = p_distance - 1;
	bool is_far = p_level2 && p_distance > FASTLZ_LEVEL2_NEAR_DISTANCE;
	if (is_far) {
		far = p_distance - 8192;
		ofs = (31 << 8) | 255;
	}
	if (p_len <= 8) {
		*op++ = (uint8_t)(((p_len - 2) << 5) | (ofs >> 8));
	} else {
		*op++ = (uint8_t)((7 << 5) | (ofs >> 8));
		uint32_t rest = p_len - 9;
		if (p_level2) {
			while (rest >= 255) {
				*op++ = 255;
				rest -= 255;
			}
		}
		*op++ = (uint8_t)rest;
	}
	*op++ = (uint8_t)(ofs & 255);
	if (is_far) {
		*op++ = (uint8_t)(far >> 8);
		*op++ = (uint8_t)(far & 255);
	}
	return op;
}

int _fastlz_compress_level(bool p_level2, const uint8_t *p_in, int p_length, uint8_t *p_out) {
	uint8_t *op = p_out;
	const uint8_t *in_end = p_in + p_length;
	if (p_length < 4) {
		op = _emit_literals(op, p_in, p_length);
		if (p_level2 && op != p_out)
			p_out[0] |= 1 << 5;
		return (int)(op - p_out);
	}

	uint32_t table[FASTLZ_HASH_SIZE];
	memset(table, 0, sizeof(table));

	const uint32_t max_distance = p_level2 ? FASTLZ_LEVEL2_MAX_DISTANCE : FASTLZ_LEVEL1_MAX_DISTANCE;
	const uint8_t *ip = p_in + 1; // the first instruction is a literal run
	const uint8_t *anchor = p_in;
	const uint8_t *ip_limit = in_end - 4; // the last start of a four-byte load

	while (ip <= ip_limit) {
		uint32_t seq = _read32(ip) & 0xFFFFFF;
		uint32_t h = _hash3(seq);
		const uint8_t *ref = p_in + table[h];
		table[h] = (uint32_t)(ip - p_in);
		uint32_t distance = (uint32_t)(ip - ref);
		if (distance - 1 >= max_distance || (_read32(ref) & 0xFFFFFF) != seq) {
			ip++;
			continue;
		}

		const uint8_t *cap = in_end;
		if (!p_level2 && cap - ip > FASTLZ_LEVEL1_MAX_MATCH)
			cap = ip + FASTLZ_LEVEL1_MAX_MATCH;
		const uint8_t *m = ip + 3;
		const uint8_t *r = ref + 3;
		while (cap - m >= 8) {
			uint64_t diff = _read64(m) ^ _read64(r);
			if (diff) {
				m += __builtin_ctzll(diff) >> 3;
				goto matched;
			}
			m += 8;
			r += 8;
		}
		while (m < cap && *m == *r) {
			m++;
			r++;
		}
	matched:
		uint32_t len = (uint32_t)(m - ip);
		if (p_level2 && distance > FASTLZ_LEVEL2_NEAR_DISTANCE && len < 5) {
			ip++; // a far match shorter than 5 costs more than its literals
			continue;
		}
		op = _emit_literals(op, anchor, ip - anchor);
		op = _emit_match(p_level2, op, distance, len);
		ip = m;
		anchor = ip;
		if (ip <= ip_limit) {
			table[_hash3(_read32(ip - 1))] = (uint32_t)(ip - 1 - p_in);
			table[_hash3(_read32(ip - 2))] = (uint32_t)(ip - 2 - p_in);
		}
	}
	op = _emit_literals(op, anchor, in_end - anchor);
	if (p_level2)
		p_out[0] |= 1 << 5;
	return (int)(op - p_out);
}

} // namespace

int fastlz_compress(const void *p_input, int p_length, void *p_output) {
	if (p_length <= 0)
		return 0;
	return _fastlz_compress_level(p_length >= FASTLZ_LEVEL2_MIN_INPUT, (const uint8_t *)p_input, p_length, (uint8_t *)p_output);
}

int fastlz_decompress(const void *p_input, int p_length, void *p_output, int p_maxout) {
	if (p_length <= 0 || p_maxout < 0)
		return 0;
	const uint8_t *ip = (const uint8_t *)p_input;
	const uint8_t *ip_end = ip + p_length;
	uint8_t *const out = (uint8_t *)p_output;
	uint8_t *op = out;
	uint8_t *const op_end = out + p_maxout;

	uint32_t level_bits = *ip >> 5;
	if (level_bits > 1)
		return 0;
	const bool level2 = level_bits == 1;
	uint32_t ctrl = *ip++ & 31;

	for (;;) {
		if (ctrl < 32) {
			size_t run = ctrl + 1;
			if ((size_t)(ip_end - ip) < run || (size_t)(op_end - op) < run)
				return 0;
			if (ip_end - ip >= FASTLZ_MAX_LITERAL && op_end - op >= FASTLZ_MAX_LITERAL)
				memcpy(op, ip, FASTLZ_MAX_LITERAL); // one fixed-size copy covers every run
			else
				memcpy(op, ip, run);
			ip += run;
			op += run;
		} else {
			size_t len = (ctrl >> 5) - 1;
			uint32_t ofs = (ctrl & 31) << 8;
			if (len == 6) {
				if (!level2) {
					if (ip >= ip_end)
						return 0;
					len += *ip++;
				} else {
					uint32_t code;
					do {
						if (ip >= ip_end)
							return 0;
						code = *ip++;
						len += code;
						if (len > (size_t)(op_end - op))
							return 0;
					} while (code == 255);
				}
			}
			if (ip >= ip_end)
				return 0;
			uint32_t code = *ip++;
			size_t distance = ofs + code + 1;
			if (level2 && code == 255 && ofs == (31 << 8)) {
				if (ip_end - ip < 2)
					return 0;
				distance = (((size_t)ip[0] << 8) | ip[1]) + 8192;
				ip += 2;
			}
			len += 3;
			if (distance > (size_t)(op - out) || len > (size_t)(op_end - op))
				return 0;

			const uint8_t *ref = op - distance;
			if (distance >= 8 && (size_t)(op_end - op) >= len + 8) {
				// Eight bytes at a time may run past the match, never past the output.
				uint8_t *dst = op;
				uint8_t *dst_end = op + len;
				do {
					memcpy(dst, ref, 8);
					dst += 8;
					ref += 8;
				} while (dst < dst_end);
			} else if (distance == 1) {
				memset(op, *ref, len);
			} else {
				for (size_t i = 0; i < len; i++)
					op[i] = ref[i];
			}
			op += len;
		}
		if (ip >= ip_end)
			break;
		ctrl = *ip++;
	}
	return (int)(op - out);
}

/* -------------------------------------------------------------- zlib glue */

void *zipio_alloc(void *p_opaque, unsigned int p_items, unsigned int p_size) {
	(void)p_opaque;
	uint64_t bytes = (uint64_t)p_items * p_size;
	if (bytes == 0 || bytes > UINT32_MAX)
		return nullptr;
	// Not zero-filled: zlib initialises what it reads (its own allocator does
	// not clear either), and clearing the quarter megabyte of a deflate
	// stream on every call cost the Deflate mode a sixth of its speed on
	// small blocks.
	return Memory::alloc_static((size_t)bytes, "zlib");
}

void zipio_free(void *p_opaque, void *p_address) {
	(void)p_opaque;
	if (p_address)
		Memory::free_static(p_address);
}

static void _prepare_stream(z_stream &r_strm) {
	memset(&r_strm, 0, sizeof(r_strm));
	r_strm.zalloc = zipio_alloc;
	r_strm.zfree = zipio_free;
	r_strm.opaque = Z_NULL;
}

/* ------------------------------------------------------------ Compression */

int Compression::compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode) {
	ERR_FAIL_COND_V(p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ: {
			if (p_src_size < 16) {
				// Short inputs are padded to the 16 bytes FastLZ is given at least.
				uint8_t block[16] = {};
				if (p_src_size > 0)
					memcpy(block, p_src, p_src_size);
				return fastlz_compress(block, 16, p_dst);
			}
			return fastlz_compress(p_src, p_src_size, p_dst);
		}
		case MODE_DEFLATE: {
			z_stream strm;
			_prepare_stream(strm);
			if (deflateInit(&strm, Z_DEFAULT_COMPRESSION) != Z_OK)
				return -1;
			strm.next_in = (Bytef *)p_src;
			strm.avail_in = (uInt)p_src_size;
			strm.next_out = p_dst;
			strm.avail_out = (uInt)deflateBound(&strm, (uLong)p_src_size);
			int err = deflate(&strm, Z_FINISH);
			int produced = (int)strm.total_out;
			deflateEnd(&strm);
			return err == Z_STREAM_END ? produced : -1;
		}
	}
	ERR_FAIL_V(-1);
}

int Compression::get_max_compressed_buffer_size(int p_src_size, Mode p_mode) {
	ERR_FAIL_COND_V(p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ: {
			int64_t size = (int64_t)p_src_size + (int64_t)p_src_size * 6 / 100;
			if (size < 66)
				size = 66;
			return size > INT_MAX ? -1 : (int)size;
		}
		case MODE_DEFLATE: {
			// deflateBound of a stream at the default settings, which is what
			// compressBound computes, without setting up a stream to ask.
			uLong size = compressBound((uLong)p_src_size);
			return size > (uLong)INT_MAX ? -1 : (int)size;
		}
	}
	ERR_FAIL_V(-1);
}

int Compression::decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode) {
	ERR_FAIL_COND_V(p_dst_max_size < 0 || p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ: {
			if (p_dst_max_size < 16) {
				// The block of a short input holds its 16 padded bytes.
				uint8_t block[16];
				int got = fastlz_decompress(p_src, p_src_size, block, 16);
				if (got <= 0)
					return -1;
				int placed = MIN(got, p_dst_max_size);
				if (placed > 0)
					memcpy(p_dst, block, placed);
				return placed;
			}
			int got = fastlz_decompress(p_src, p_src_size, p_dst, p_dst_max_size);
			return got > 0 ? got : -1;
		}
		case MODE_DEFLATE: {
			z_stream strm;
			_prepare_stream(strm);
			int err = inflateInit(&strm);
			ERR_FAIL_COND_V(err!=0, -1);
			strm.next_in = (Bytef *)p_src;
			strm.avail_in = (uInt)p_src_size;
			strm.next_out = p_dst;
			strm.avail_out = (uInt)p_dst_max_size;
			err = inflate(&strm, Z_FINISH);
			int total = (int)strm.total_out;
			inflateEnd(&strm);
			ERR_FAIL_COND_V(err!=1, -1);
			return total;
		}
	}
	ERR_FAIL_V(-1);
}
