/* ConfigFile files from untrusted bytes: loaded, saved and loaded again.
 * Nothing may crash or hang, whatever the headers, keys and values; what a
 * save writes must load back without an error. */
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/io/config_file.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "tests/support/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size > (1 << 18))
		return 0;

	static const TempFolder folder("tarvo-fuzz-config");
	static const std::string in = folder.at("in.cfg");
	static const std::string out = folder.at("out.cfg");
	FILE *f = fopen(in.c_str(), "wb");
	if (!f)
		return 0;
	fwrite(p_data, 1, p_size, f);
	fclose(f);

	Ref<ConfigFile> config = memnew(ConfigFile);
	config->load(String::utf8(in.c_str()));
	if (config->save(String::utf8(out.c_str())) == OK) {
		Ref<ConfigFile> again = memnew(ConfigFile);
		if (again->load(String::utf8(out.c_str())) != OK)
			abort();
	}
	unlink(in.c_str());
	unlink(out.c_str());
	return 0;
}
