/* Standard Base64 (the RFC 4648 alphabet, "=" padding, no line breaks). Sizes
 * are 64-bit. The decoder takes "=" anywhere as zero bits and leaves out one
 * byte of the count for each "=" that ends the text. */
#ifndef BASE64_H
#define BASE64_H

#include "core/typedefs.h"

/* Writes 4 * ceil(len / 3) characters and a zero byte to r_dst; returns the
 * characters written. */
int64_t base64_encode(char *r_dst, const uint8_t *p_src, int64_t p_len);

/* Decodes p_len characters (one byte each) into r_dst, which must hold
 * p_len / 4 * 3 + 1 bytes, and writes a zero byte after the bytes produced.
 * Returns their count, or -1 for a character outside the alphabet or a length
 * that is not a multiple of four (a text of nothing but "=" also comes out
 * negative). */
int64_t base64_decode(uint8_t *r_dst, const uint8_t *p_src, int64_t p_len);

#endif // BASE64_H
