/* The MOD loader over the fuzzer's bytes as a file, driven as every tracker
 * loader target is (fuzz/support/zt_loader_fuzz.h). */
#include <cstdint>

#include "fuzz/support/zt_loader_fuzz.h"
#include "modules/zarle/zt_loader_mod.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	return fuzz_zt_loader<ZTLoader_MOD>(p_data, p_size, "mod");
}
