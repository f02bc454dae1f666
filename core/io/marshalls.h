/* The engine's binary form of values, and the little-endian word helpers it is
 * built from. Every word is 32 bits little-endian on every host, every encoded
 * value is a multiple of 4 bytes long and its padding bytes are zeros. Objects
 * and RIDs travel as their bare type id, so no object is ever made from bytes.
 * Both directions stop at MAX_NESTING_DEPTH containers. A text is read back
 * whole, its zero characters and a leading byte order mark included. */
#ifndef MARSHALLS_H
#define MARSHALLS_H

#include <cstring>

#include "core/typedefs.h"

template <class T>
class DVector;

class Variant;

/* Little-endian words at any alignment. The encoders return the byte count. */
static _FORCE_INLINE_ unsigned int encode_uint16(uint16_t p_uint, uint8_t *p_arr) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	p_uint = BSWAP16(p_uint);
#endif
	memcpy(p_arr, &p_uint, 2);
	return 2;
}

static _FORCE_INLINE_ unsigned int encode_uint32(uint32_t p_uint, uint8_t *p_arr) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	p_uint = BSWAP32(p_uint);
#endif
	memcpy(p_arr, &p_uint, 4);
	return 4;
}

static _FORCE_INLINE_ unsigned int encode_uint64(uint64_t p_uint, uint8_t *p_arr) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	p_uint = BSWAP64(p_uint);
#endif
	memcpy(p_arr, &p_uint, 8);
	return 8;
}

static _FORCE_INLINE_ unsigned int encode_float(float p_float, uint8_t *p_arr) {
	uint32_t bits;
	memcpy(&bits, &p_float, 4);
	return encode_uint32(bits, p_arr);
}

static _FORCE_INLINE_ unsigned int encode_double(double p_double, uint8_t *p_arr) {
	uint64_t bits;
	memcpy(&bits, &p_double, 8);
	return encode_uint64(bits, p_arr);
}

static _FORCE_INLINE_ uint16_t decode_uint16(const uint8_t *p_arr) {
	uint16_t u;
	memcpy(&u, p_arr, 2);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	u = BSWAP16(u);
#endif
	return u;
}

static _FORCE_INLINE_ uint32_t decode_uint32(const uint8_t *p_arr) {
	uint32_t u;
	memcpy(&u, p_arr, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	u = BSWAP32(u);
#endif
	return u;
}

static _FORCE_INLINE_ uint64_t decode_uint64(const uint8_t *p_arr) {
	uint64_t u;
	memcpy(&u, p_arr, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	u = BSWAP64(u);
#endif
	return u;
}

static _FORCE_INLINE_ float decode_float(const uint8_t *p_arr) {
	uint32_t bits = decode_uint32(p_arr);
	float f;
	memcpy(&f, &bits, 4);
	return f;
}

static _FORCE_INLINE_ double decode_double(const uint8_t *p_arr) {
	uint64_t bits = decode_uint64(p_arr);
	double d;
	memcpy(&d, &bits, 8);
	return d;
}

/* Writes the value's encoding to r_buffer, or only measures it when r_buffer
 * is null; r_len is the byte count either way, and both passes agree. A value
 * nested more than MAX_NESTING_DEPTH containers deep (a shared container that
 * holds itself among them), and a dictionary two of whose keys would decode
 * as one (two objects, both null; two reals of one float), give
 * ERR_INVALID_PARAMETER, one whose encoding would pass 2^31 - 1 bytes
 * ERR_OUT_OF_MEMORY (a value whose containers are reached again and again is
 * counted once its walk grows long, and refused with the count's report:
 * core/io/written_size.h); r_len is then 0. */
Error encode_variant(const Variant &p_variant, uint8_t *r_buffer, int &r_len);

/* Writes the value's encoding into the first p_room bytes of r_buffer (null
 * when p_room is 0) in one walk, measuring it at the same time: r_len is the
 * byte count either way. Nothing is stored past the room, but bytes of it
 * past the encoding may have been written over. When r_len is above p_room
 * what lies in the room is of no use: the value can then be written into a
 * buffer of r_len bytes. Errors as encode_variant, with r_len 0; a
 * negative room, or a room without a buffer, gives ERR_INVALID_PARAMETER. */
Error encode_variant_bounded(const Variant &p_variant, uint8_t *r_buffer, int p_room, int &r_len);

/* The value's whole encoding as a byte array; on any error r_bytes is left as
 * it was. */
Error encode_variant_to_bytes(const Variant &p_variant, DVector<uint8_t> &r_bytes);

/* Reads one value from the first p_len bytes. On success r_variant takes it
 * and r_len, when given, the bytes it occupies (padding included, but never
 * more than p_len). Malformed, short or too deeply nested input gives
 * ERR_INVALID_DATA and leaves r_variant as it was; every count is checked
 * against the bytes that are there before anything is sized by it. */
Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len = nullptr);

#endif // MARSHALLS_H
