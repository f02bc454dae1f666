/* A file's bytes read whole, for tests, benchmarks and fuzz targets alike
 * (it needs nothing of the test framework). */
#ifndef TESTS_SUPPORT_FILE_CONTENTS_H
#define TESTS_SUPPORT_FILE_CONTENTS_H

#include <cstdio>
#include <string>

/* Every byte of the file at p_path; empty where it cannot be opened. */
inline std::string file_contents(const std::string &p_path) {
	std::string out;
	if (FILE *f = fopen(p_path.c_str(), "rb")) {
		char buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
			out.append(buf, n);
		fclose(f);
	}
	return out;
}

#endif // TESTS_SUPPORT_FILE_CONTENTS_H
