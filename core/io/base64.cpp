/* Base64 by table: one lookup per character, four characters per group. */
#include "core/io/base64.h"

// Encoding packs three bytes into a 24-bit number and cuts it into four 6-bit indexes into this
// alphabet; decoding reverses that through a table built from the same string.
static const char b64_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0-63 for the alphabet, 64 for "=", 255 for anything else.
struct Base64Table {
	uint8_t value[256];
	Base64Table() {
		for (int i = 0; i < 256; i++)
			value[i] = 255;
		for (int i = 0; i < 64; i++)
			value[(uint8_t)b64_chars[i]] = (uint8_t)i;
		value[(uint8_t)'='] = 64;
	}
};
static const Base64Table b64_table;

int64_t base64_encode(char *r_dst, const uint8_t *p_src, int64_t p_len) {
	char *d = r_dst;
	int64_t i = 0;
	for (; i + 2 < p_len; i += 3) {
		uint32_t v = ((uint32_t)p_src[i] << 16) | ((uint32_t)p_src[i + 1] << 8) | p_src[i + 2];
		d[0] = b64_chars[v >> 18];
		d[1] = b64_chars[(v >> 12) & 63];
		d[2] = b64_chars[(v >> 6) & 63];
		d[3] = b64_chars[v & 63];
		d += 4;
	}
	// One or two bytes may be left: "M" (0x4D) gives the indexes 19 and 16, so "TQ==".
	int64_t rest = p_len - i;
	if (rest > 0) {
		uint32_t v = (uint32_t)p_src[i] << 16;
		if (rest == 2)
			v |= (uint32_t)p_src[i + 1] << 8;
		d[0] = b64_chars[v >> 18];
		d[1] = b64_chars[(v >> 12) & 63];
		d[2] = rest == 2 ? b64_chars[(v >> 6) & 63] : '=';
		d[3] = '=';
		d += 4;
	}
	*d = 0;
	return d - r_dst;
}

int64_t base64_decode(uint8_t *r_dst, const uint8_t *p_src, int64_t p_len) {
	if (p_len % 4 != 0)
		return -1;
	uint8_t *d = r_dst;
	for (int64_t i = 0; i < p_len; i += 4) {
		uint32_t v = 0;
		for (int k = 0; k < 4; k++) {
			uint8_t c = b64_table.value[p_src[i + k]];
			// Earlier groups are already in r_dst by then, with no zero byte after them.
			if (c == 255)
				return -1;
			v = (v << 6) | (c == 64 ? 0 : c);
		}
		d[0] = (uint8_t)(v >> 16);
		d[1] = (uint8_t)(v >> 8);
		d[2] = (uint8_t)v;
		d += 3;
	}
	int64_t pads = 0;
	while (pads < p_len && p_src[p_len - 1 - pads] == '=')
		pads++;
	// Each group wrote three bytes, padding included: "TQ==" gives 3 - 2 = 1, while "====" gives 3
	// - 4 = -1, so its zero byte goes to d instead.
	int64_t count = (d - r_dst) - pads;
	if (count >= 0)
		r_dst[count] = 0;
	else
		*d = 0;
	return count;
}
