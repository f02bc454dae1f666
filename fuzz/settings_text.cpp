// The text settings files (engine.cfg, override.cfg) from untrusted bytes,
// read, written back and read again, whatever the lines, sections, values or
// nesting.
#include "fuzz/support/settings_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	fuzz_settings_round_trip(data, size, "cfg", &FuzzSettings::_load_settings);
	return 0;
}
