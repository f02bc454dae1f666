/* Formats and values from outside (STRING % value in scripts, texts from
 * peers): the first part of the input is the format, the rest the values,
 * each an integer, a real, a text or a one-character text. Nothing may crash,
 * overflow or ask for more memory than the capped widths allow. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/array.h"
#include "core/print_string.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size > 2048)
		return 0;

	const uint8_t *split = (const uint8_t *)memchr(p_data, 0, p_size);
	size_t format_len = split ? (size_t)(split - p_data) : p_size;
	String format;
	format.parse_utf8((const char *)p_data, (int)format_len);

	Array values;
	const uint8_t *v = split ? split + 1 : p_data + p_size;
	const uint8_t *end = p_data + p_size;
	while (v < end && values.size() < 16) {
		uint8_t kind = *v++;
		size_t take = (size_t)(end - v) < 8 ? (size_t)(end - v) : 8;
		int64_t bits = 0;
		memcpy(&bits, v, take);
		switch (kind % 4) {
			case 0: values.push_back(bits); break;
			case 1: {
				double d;
				memcpy(&d, &bits, sizeof(d));
				values.push_back(d);
			} break;
			case 2: {
				String s;
				s.parse_utf8((const char *)v, (int)take);
				values.push_back(s);
			} break;
			default: values.push_back(String::chr((CharType)(bits & 0xffff))); break;
		}
		v += take;
	}

	bool error = false;
	String result = format.sprintf(values, &error);
	// A result is at most the format's own text plus capped padding and the
	// values' texts for each of the at most 16 values.
	if (!error && result.length() > (int)format_len + 17 * (1048576 + 4096))
		abort();
	return 0;
}
