// The binary settings file (engine.cfb) from untrusted bytes: every count and
// length is checked against what is there, so a cut or damaged file keeps the
// entries before the damage and nothing reads past its buffers. What was read
// is written back as engine.cfb and read again.
#include "fuzz/support/settings_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	fuzz_settings_round_trip(data, size, "cfb", &FuzzSettings::_load_settings_binary);
	return 0;
}
