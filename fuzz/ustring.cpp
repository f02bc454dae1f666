/* Outside text through String: UTF-8 decoding (and re-encoding, which must
 * give the same characters back), the number readers and wildcard matching.
 * Nothing here may crash, read out of bounds or hit undefined behaviour. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/print_string.h"
#include "core/ustring.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;

	const char *bytes = reinterpret_cast<const char *>(p_data);
	String s;
	// A leading U+FEFF re-encodes as a byte order mark, which decoding skips.
	if (!s.parse_utf8(bytes, (int)p_size) && !(s.length() && s[0] == 0xFEFF)) {
		CharString cs = s.utf8();
		String back;
		if (back.parse_utf8(cs.get_data(), cs.length()) || !(back == s))
			abort();
	}

	String raw = String::utf8(bytes, (int)p_size);
	const CharType *end = nullptr;
	String::to_double(raw.c_str(), &end);
	if (end < raw.c_str() || end > raw.c_str() + raw.length())
		abort();
	raw.to_int();
	raw.to_int64();
	raw.hex_to_int(true);
	raw.is_valid_float();
	String::to_int(raw.c_str(), -1);
	String::num_real(raw.to_double());

	// The first half as a pattern against the second.
	int half = raw.length() / 2;
	raw.substr(half, raw.length()).match(raw.left(half));
	raw.substr(half, raw.length()).matchn(raw.left(half));

	char *copy = static_cast<char *>(malloc(p_size + 1));
	memcpy(copy, p_data, p_size);
	copy[p_size] = 0;
	String::to_double(copy);
	String::to_int(copy, -1);
	free(copy);
	return 0;
}
