// "KCMP" compressed files from untrusted bytes: the header, table and blocks
// are checked against the file, a block that does not decompress to its size
// ends the stream as corrupt, and reads and seeks stay inside the content.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/io/file_access_compressed.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	if (size > (1 << 20))
		return 0;

	std::string path = fuzz_write_file(data, size, "kcmp");
	FileAccessCompressed fc;
	fc.configure("KCMP", Compression::MODE_FASTLZ, 4096);
	if (fc.reopen(String::utf8(path.c_str()), FileAccess::READ) != OK)
		return 0;
	uint64_t len = fc.get_len();
	std::vector<uint8_t> buf(70000);
	uint64_t total = 0;
	int got;
	while ((got = fc.get_buffer(buf.data(), (int)buf.size())) > 0)
		total += got;
	if (total > len || fc.get_pos() > len)
		__builtin_trap();
	// Seeks to places the input picks, each followed by a small read.
	for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
		uint32_t at = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) | ((uint32_t)data[i + 3] << 24);
		fc.seek(len ? at % (len + 1) : 0);
		if (fc.get_buffer(buf.data(), 300) > 300)
			__builtin_trap();
		fc.get_8();
	}
	fc.close();
	return 0;
}
