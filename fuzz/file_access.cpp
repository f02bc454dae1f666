/* Outside files through the readers every file handle shares: lines, CSV rows
 * with a chosen delimiter, length-prefixed strings, typed values in either byte
 * order and raw blocks, over the fuzzer's bytes as a file. Nothing may crash,
 * read past the data or take an allocation sized by a count it has not
 * checked, and every read leaves the position inside the file. */
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size < 2 || p_size > 65536)
		return 0;

	// Byte 0 picks the readers and the byte order, byte 1 the CSV delimiter.
	uint8_t mode = p_data[0];
	String delimiter = String::chr(p_data[1] ? p_data[1] : ',');
	MemoryFile file(p_data + 2, p_size - 2);
	file.set_endian_swap(mode & 1);
	file.real_is_double = mode & 2;
	const uint64_t len = file.get_len();

	// Every reader advances or ends the file, so each loop is bounded by the
	// byte count (plus one for the read that finds the end).
	for (uint64_t steps = 0; !file.eof_reached() && steps <= len; steps++) {
		switch ((mode >> 2) & 7) {
			case 0:
				file.get_line();
				break;
			case 1:
				file.get_csv_line(delimiter);
				break;
			case 2:
				file.get_pascal_string();
				break;
			case 3:
				file.get_16();
				file.get_32();
				file.get_64();
				break;
			case 4:
				file.get_float();
				file.get_double();
				file.get_real();
				break;
			case 5: {
				std::vector<uint8_t> block(1 + (steps * 7) % 97);
				int got = file.get_buffer(block.data(), (int)block.size());
				if (got < 0 || got > (int)block.size())
					abort();
			} break;
			default: {
				// The readers in turn, as a loader walks a header.
				file.get_32();
				file.get_pascal_string();
				file.get_csv_line(delimiter);
				file.get_line();
			} break;
		}
		if (file.get_pos() > len)
			abort();
	}
	return 0;
}
