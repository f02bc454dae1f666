/* The file readers take paths: a fuzz input is written to a file of its own
 * in /dev/shm (memory, not disk), one per process and extension. */
#ifndef FUZZ_FILE_H
#define FUZZ_FILE_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string fuzz_write_file(const uint8_t *p_data, size_t p_size, const char *p_ext) {
	std::string path = "/dev/shm/tarvo-fuzz-" + std::to_string(getpid()) + "." + p_ext;
	FILE *f = fopen(path.c_str(), "wb");
	if (!f)
		__builtin_trap();
	if (p_size && fwrite(p_data, 1, p_size, f) != p_size)
		__builtin_trap();
	fclose(f);
	return path;
}

#endif // FUZZ_FILE_H
