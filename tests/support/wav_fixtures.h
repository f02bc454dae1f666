/* The WAV loader's outside files, made at test time by
 * tests/scene/io/make_wav_fixtures.py with Debian's python3 and sox:
 * NAME.wav with NAME.raw, the bytes the loaded Sample must hold. */
#ifndef TESTS_SUPPORT_WAV_FIXTURES_H
#define TESTS_SUPPORT_WAV_FIXTURES_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/peer_process.h"

/* Writes the fixtures into p_folder; false when the script failed. */
inline bool make_wav_fixtures(const std::string &p_folder) {
	const char *root = getenv("TARVO_SOURCE_DIR");
	PeerOptions options;
	options.limit_seconds = 120;
	const PeerResult run = run_peer({ "/usr/bin/python3", std::string(root ? root : ".") + "/tests/scene/io/make_wav_fixtures.py", p_folder }, options);
	if (!run.ok())
		fprintf(stderr, "%s%s", run.out.c_str(), run.err.c_str());
	return run.ok();
}

#endif // TESTS_SUPPORT_WAV_FIXTURES_H
