/* The settings files from untrusted bytes: read into a fresh store, written
 * back in the same form (chosen by the extension) and read again. Nothing may
 * crash or hang, whatever the bytes hold. */
#ifndef SETTINGS_ROUND_TRIP_H
#define SETTINGS_ROUND_TRIP_H

#include <unistd.h>

#include <cstdint>
#include <string>

#include "core/globals.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"

class FuzzSettings : public Globals {
public:
	using Globals::_load_settings;
	using Globals::_load_settings_binary;
};

/* p_load is the reader of the form whose extension p_ext names. */
inline void fuzz_settings_round_trip(const uint8_t *p_data, size_t p_size, const char *p_ext, Error (FuzzSettings::*p_load)(const String &)) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;

	const std::string in = fuzz_write_file(p_data, p_size, p_ext);
	const std::string out = in + "-out." + p_ext;

	FuzzSettings *store = memnew(FuzzSettings);
	(store->*p_load)(String::utf8(in.c_str()));
	store->save_custom(String::utf8(out.c_str()));
	memdelete(store);

	FuzzSettings *again = memnew(FuzzSettings);
	(again->*p_load)(String::utf8(out.c_str()));
	memdelete(again);
	unlink(in.c_str());
	unlink(out.c_str());
}

#endif // SETTINGS_ROUND_TRIP_H
