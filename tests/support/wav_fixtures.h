/* The WAV loader's outside files, made at test time by
 * tests/scene/io/make_wav_fixtures.py with Debian's python3 and sox:
 * NAME.wav with NAME.raw, the bytes the loaded Sample must hold. */
#ifndef TESTS_SUPPORT_WAV_FIXTURES_H
#define TESTS_SUPPORT_WAV_FIXTURES_H

#include <cstdlib>
#include <string>

/* Writes the fixtures into p_folder; false when the script failed. */
inline bool make_wav_fixtures(const std::string &p_folder) {
	const char *root = getenv("TARVO_SOURCE_DIR");
	std::string script = std::string(root ? root : ".") + "/tests/scene/io/make_wav_fixtures.py";
	std::string command = "/usr/bin/python3 '" + script + "' '" + p_folder + "'";
	return system(command.c_str()) == 0;
}

#endif // TESTS_SUPPORT_WAV_FIXTURES_H
