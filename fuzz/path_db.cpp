// NodePath from untrusted text (scene files, remote calls): parse, print,
// parse again, simplify and relate, without ever crashing.
#include <cstddef>
#include <cstdint>

#include "core/path_db.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		StringName::setup(); // a no-op report if the core set it up already
		_print_line_enabled = false; // the decoder prints its complaints
		return true;
	}();
	(void)ready;

	String text;
	text.parse_utf8((const char *)data, (int)size);
	NodePath np(text);
	NodePath again{ String(np) };
	bool has_nul = false;
	for (int i = 0; i < text.length(); i++)
		has_nul = has_nul || text[i] == 0;
	if (!has_nul && (np.get_subname_count() == 0 || np.get_property())) {
		// Printing round-trips unless subnames stand without a property (or
		// a NUL character split a name).
		if (!(again == np) || again.hash() != np.hash())
			__builtin_trap();
	}
	NodePath simple = np.simplified();
	(void)simple.get_name_count();
	NodePath abs(String("/root/a"));
	if (np.is_absolute())
		(void)abs.rel_path_to(np);
	np.prepend_period();
	return 0;
}
