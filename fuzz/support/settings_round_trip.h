/* The settings files from untrusted bytes: read into a fresh store, written
 * back in the same form (chosen by the extension) and read again. Nothing may
 * crash or hang, whatever the bytes hold, and the reads of what was written
 * must agree (see below). */
#ifndef SETTINGS_ROUND_TRIP_H
#define SETTINGS_ROUND_TRIP_H

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/kept_values.h"

class FuzzSettings : public Globals {
public:
	using Globals::_load_settings;
	using Globals::_load_settings_binary;
};

/* A fresh store holding what p_path reads as. */
inline FuzzSettings *read_settings(Error (FuzzSettings::*p_load)(const String &), const std::string &p_path) {
	FuzzSettings *store = memnew(FuzzSettings);
	(store->*p_load)(String::utf8(p_path.c_str()));
	return store;
}

/* Each setting's name and the type of its value, in name order. */
inline std::vector<std::string> settings_of(FuzzSettings *p_store) {
	List<PropertyInfo> properties;
	p_store->get_property_list(&properties);
	std::vector<std::string> rows;
	for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next())
		rows.push_back(std::string(E->get().name.utf8().get_data()) + ":" + std::to_string((int)p_store->get(E->get().name).get_type()));
	std::sort(rows.begin(), rows.end());
	return rows;
}

/* Whether every setting of p_a holds in p_b what it holds in p_a (a
 * dictionary's entries in any order). */
inline bool same_values(FuzzSettings *p_a, FuzzSettings *p_b) {
	List<PropertyInfo> properties;
	p_a->get_property_list(&properties);
	for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
		if (!kept_values::same(p_b->get(E->get().name), p_a->get(E->get().name)))
			return false;
	}
	return true;
}

/* p_load is the reader of the form whose extension p_ext names. */
inline void fuzz_settings_round_trip(const uint8_t *p_data, size_t p_size, const char *p_ext, Error (FuzzSettings::*p_load)(const String &)) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;

	const std::string in = fuzz_write_file(p_data, p_size, p_ext);
	const std::string once = in + "-once." + p_ext;
	const std::string twice = in + "-twice." + p_ext;
	const std::string thrice = in + "-thrice." + p_ext;

	// The first write keeps what the form can name of the input (a key of an
	// empty section loses its slash); the reads of what was written are then
	// compared: the same settings with values of the same types, and in the
	// binary form the very bytes written again, or the same values where a
	// dictionary's keys share a bucket (each read lists them the other way
	// round, new keys going to the head of their chain). The text form writes
	// some values in a way its reader takes otherwise (a dictionary with a nil
	// key and a Color value), so there only the names and types are held to.
	FuzzSettings *first = read_settings(p_load, in);
	first->save_custom(String::utf8(once.c_str()));
	memdelete(first);
	FuzzSettings *second = read_settings(p_load, once);
	second->save_custom(String::utf8(twice.c_str()));
	FuzzSettings *third = read_settings(p_load, twice);
	third->save_custom(String::utf8(thrice.c_str()));
	const bool agree = settings_of(second) == settings_of(third);
	const bool kept = strcmp(p_ext, "cfb") != 0 || file_contents(twice) == file_contents(thrice) || same_values(second, third);
	memdelete(second);
	memdelete(third);
	if (!agree)
		abort(); // a read lost a setting or changed a value's type
	if (!kept)
		abort(); // a read of the binary form changed what it read

	for (const std::string &path : { in, once, twice, thrice })
		unlink(path.c_str());
}

#endif // SETTINGS_ROUND_TRIP_H
