/* The PNG fixtures of the decoder, texture and fuzz tests, made at test time
 * by tests/drivers/png/make_png_fixtures.py with Debian's python3 and PIL
 * (and ImageMagick for the interlaced files): NAME.png with NAME.expect, the
 * format, size and pixels the decoder must give; bad_*.png are hostile. */
#ifndef TESTS_SUPPORT_PNG_FIXTURES_H
#define TESTS_SUPPORT_PNG_FIXTURES_H

#include <cstdlib>
#include <string>

/* Writes the fixtures into p_folder; false when the script failed. */
inline bool make_png_fixtures(const std::string &p_folder) {
	const char *root = getenv("TARVO_SOURCE_DIR");
	std::string script = std::string(root ? root : ".") + "/tests/drivers/png/make_png_fixtures.py";
	std::string command = "/usr/bin/python3 '" + script + "' '" + p_folder + "'";
	return system(command.c_str()) == 0;
}

#endif // TESTS_SUPPORT_PNG_FIXTURES_H
