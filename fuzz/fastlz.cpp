// FastLZ blocks from untrusted bytes (files and network packets): the decoder
// never reads past its input or writes past its output; compressing the input
// at either level and decompressing it again gives the input back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/io/compression.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		return true;
	}();
	(void)ready;
	if (size > (1 << 20))
		return 0;

	// Decoding: the first two bytes size the output, the rest is the block.
	if (size >= 2) {
		int maxout = data[0] | (data[1] << 8);
		std::vector<uint8_t> in(data + 2, data + size);
		std::vector<uint8_t> out(maxout);
		int got = fastlz_decompress(in.data(), (int)in.size(), out.data(), maxout);
		if (got < 0 || got > maxout)
			__builtin_trap();
		uint8_t small[5];
		int placed = Compression::decompress(small, 5, in.data(), (int)in.size(), Compression::MODE_FASTLZ);
		if (placed > 5)
			__builtin_trap();
	}

	// The identity, at level 1 and (for large inputs, repeated to 64 KiB and more) level 2.
	std::vector<uint8_t> src(data, data + size);
	if (size > 0 && size < 4096 && (data[0] & 1)) {
		while (src.size() < 70000)
			src.insert(src.end(), data, data + size);
	}
	std::vector<uint8_t> comp(src.size() + src.size() / 32 + 1);
	int n = fastlz_compress(src.data(), (int)src.size(), comp.data());
	if (n < 0 || n > (int)comp.size())
		__builtin_trap();
	std::vector<uint8_t> back(src.size());
	int m = fastlz_decompress(comp.data(), n, back.data(), (int)back.size());
	if (m != (int)src.size() || (m && memcmp(back.data(), src.data(), m) != 0))
		__builtin_trap();
	return 0;
}
