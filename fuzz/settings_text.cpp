// The text settings files (engine.cfg, override.cfg) from untrusted bytes:
// read into a fresh store, then written back and read again. Nothing may
// crash or hang, whatever the lines, sections, values or nesting.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/globals.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

namespace {

class FuzzSettings : public Globals {
public:
	using Globals::_load_settings;
};

std::string scratch(const char *p_suffix) {
	return "/tmp/tarvo-fuzz-settings-" + std::to_string(getpid()) + p_suffix;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;

	static const std::string in = scratch(".cfg");
	static const std::string out = scratch("-out.cfg");
	FILE *f = fopen(in.c_str(), "wb");
	if (!f)
		return 0;
	fwrite(data, 1, size, f);
	fclose(f);

	FuzzSettings *store = memnew(FuzzSettings);
	store->_load_settings(String::utf8(in.c_str()));
	store->save_custom(String::utf8(out.c_str()));
	memdelete(store);

	FuzzSettings *again = memnew(FuzzSettings);
	again->_load_settings(String::utf8(out.c_str()));
	memdelete(again);
	unlink(in.c_str());
	unlink(out.c_str());
	return 0;
}
