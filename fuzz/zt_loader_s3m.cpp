/* The S3M loader over the fuzzer's bytes as a file, driven as every tracker
 * loader target is (fuzz/support/zt_loader_fuzz.h). */
#include <cstdint>

#include "fuzz/support/zt_loader_fuzz.h"
#include "modules/zarle/zt_loader_s3m.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	return fuzz_zt_loader<ZTLoader_S3M>(p_data, p_size, "s3m");
}
