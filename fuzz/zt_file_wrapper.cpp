/* The tracker loaders' file reader over the fuzzer's bytes as a file: byte 0
 * picks the byte order and the mix of reads, the rest is the file. Reads of
 * every width, arrays, seeks in and past the file: nothing may crash or read
 * outside the buffers, and a read past the end must show as an error until the
 * next seek. */
#include <cstdint>
#include <cstdlib>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"
#include "modules/zarle/event_stream_zarle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size < 1 || p_size > 65536)
		return 0;

	const uint8_t mode = p_data[0];
	const std::string path = fuzz_write_file(p_data + 1, p_size - 1, "mod");
	ZTFileAccessWrapperImpl file;
	if (file.open(path.c_str(), ZTFileAccessWrapper::READ) != ZTFileAccessWrapper::ERROR_NONE)
		__builtin_trap();
	file.set_endian_conversion(mode & 1);
	const uint32_t len = (uint32_t)(p_size - 1);

	uint8_t bytes[64];
	uint16_t words[32];
	for (uint32_t step = 0; step <= len; step++) {
		const uint8_t pick = (uint8_t)((mode >> 1) + step * 7);
		switch (pick % 6) {
			case 0:
				file.get_byte();
				break;
			case 1:
				file.get_word();
				break;
			case 2:
				file.get_dword();
				break;
			case 3:
				file.get_byte_array(bytes, pick % 64);
				break;
			case 4:
				file.get_word_array(words, pick % 32);
				break;
			case 5:
				file.seek(pick * 13u % (len + 8));
				break;
		}
		if (file.get_pos() > len + 64u)
			__builtin_trap();
		if (file.eof_reached()) {
			if (file.get_error() == ZTFileAccessWrapper::ERROR_NONE)
				__builtin_trap();
			file.seek(0);
			if (file.get_error() != ZTFileAccessWrapper::ERROR_NONE)
				__builtin_trap();
		}
	}
	file.close();
	if (file.get_byte() != 0 || file.get_error() != ZTFileAccessWrapper::ERROR_FILE_READ_FAILED)
		__builtin_trap();
	return 0;
}
