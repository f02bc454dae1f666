/* The PNG fixtures of the decoder, texture and fuzz tests, made at test time
 * by tests/drivers/png/make_png_fixtures.py with Debian's python3 and PIL
 * (and ImageMagick for the interlaced files): NAME.png with NAME.expect, the
 * format, size and pixels the decoder must give; bad_*.png are hostile. */
#ifndef TESTS_SUPPORT_PNG_FIXTURES_H
#define TESTS_SUPPORT_PNG_FIXTURES_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/peer_process.h"

/* Writes the fixtures into p_folder; false when the script failed. */
inline bool make_png_fixtures(const std::string &p_folder) {
	const char *root = getenv("TARVO_SOURCE_DIR");
	PeerOptions options;
	options.limit_seconds = 120;
	const PeerResult run = run_peer({ "/usr/bin/python3", std::string(root ? root : ".") + "/tests/drivers/png/make_png_fixtures.py", p_folder }, options);
	if (!run.ok())
		fprintf(stderr, "%s%s", run.out.c_str(), run.err.c_str());
	return run.ok();
}

#endif // TESTS_SUPPORT_PNG_FIXTURES_H
