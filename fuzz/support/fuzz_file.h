/* The file readers take paths: a fuzz input is written to a file of its own,
 * one per extension, in a temporary folder of the process's own. */
#ifndef FUZZ_FILE_H
#define FUZZ_FILE_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/temp_folder.h"

inline std::string fuzz_write_file(const uint8_t *p_data, size_t p_size, const char *p_ext) {
	static const TempFolder folder("tarvo-fuzz");
	std::string path = folder.at(std::string("input.") + p_ext);
	FILE *f = fopen(path.c_str(), "wb");
	if (!f)
		__builtin_trap();
	if (p_size && fwrite(p_data, 1, p_size, f) != p_size)
		__builtin_trap();
	fclose(f);
	return path;
}

#endif // FUZZ_FILE_H
