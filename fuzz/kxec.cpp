// "KXEC" encrypted files from untrusted bytes: lengths are checked against
// the file before anything is sized by them. With a first byte of 0 the rest
// is written as plaintext instead and must read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/file_access_encrypted.h"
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

	Vector<uint8_t> key;
	key.resize(32);
	for (int i = 0; i < 32; i++)
		key.ptr()[i] = (uint8_t)('a' + i % 26);

	std::string path;
	if (size > 0 && data[0] == 0) {
		path = fuzz_write_file(nullptr, 0, "kxec");
		FileAccess *w = FileAccess::open(String::utf8(path.c_str()), FileAccess::WRITE);
		if (!w)
			__builtin_trap();
		FileAccessEncrypted fe;
		if (fe.open_and_parse(w, key, FileAccessEncrypted::MODE_WRITE) != OK)
			__builtin_trap();
		fe.store_buffer(data + 1, (int)size - 1);
		fe.close();
	} else {
		path = fuzz_write_file(data, size, "kxec");
	}

	FileAccess *base = FileAccess::open(String::utf8(path.c_str()), FileAccess::READ);
	if (!base)
		return 0;
	FileAccessEncrypted fe;
	if (fe.open_and_parse(base, key, FileAccessEncrypted::MODE_READ) != OK) {
		memdelete(base);
		if (size > 0 && data[0] == 0)
			__builtin_trap(); // what we wrote must read back
		return 0;
	}
	std::vector<uint8_t> out(fe.get_len() + 1);
	int got = fe.get_buffer(out.data(), (int)out.size());
	if (got != (int)fe.get_len())
		__builtin_trap();
	if (size > 0 && data[0] == 0 && (got != (int)size - 1 || memcmp(out.data(), data + 1, got) != 0))
		__builtin_trap();
	fe.close();
	return 0;
}
