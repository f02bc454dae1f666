// The binary settings file (engine.cfb) from untrusted bytes: every count and
// length is checked against what is there, so a cut or damaged file keeps the
// entries before the damage and nothing reads past its buffers. What was read
// is written back as engine.cfb and read again.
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
	using Globals::_load_settings_binary;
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

	static const std::string in = scratch(".cfb");
	static const std::string out = scratch("-out.cfb");
	FILE *f = fopen(in.c_str(), "wb");
	if (!f)
		return 0;
	fwrite(data, 1, size, f);
	fclose(f);

	FuzzSettings *store = memnew(FuzzSettings);
	store->_load_settings_binary(String::utf8(in.c_str()));
	store->save_custom(String::utf8(out.c_str()));
	memdelete(store);

	FuzzSettings *again = memnew(FuzzSettings);
	again->_load_settings_binary(String::utf8(out.c_str()));
	memdelete(again);
	unlink(in.c_str());
	unlink(out.c_str());
	return 0;
}
