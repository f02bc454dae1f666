/* The XM loader over the fuzzer's bytes as a file, driven as every tracker
 * loader target is (fuzz/support/zt_loader_fuzz.h): byte 0 bit 0 also loads
 * the bytes as an extended-instrument file. */
#include <cstdint>

#include "fuzz/support/zt_loader_fuzz.h"
#include "modules/zarle/zt_loader_xm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	return fuzz_zt_loader<ZTLoader_XM>(p_data, p_size, "xm", [](ZTLoader_XM &p_loader, const char *p_path, ZTSong *p_song, uint8_t p_mode) {
		if (p_mode & 1)
			p_loader.load_instrument(p_path, p_song, (p_mode >> 1) % 100);
	});
}
