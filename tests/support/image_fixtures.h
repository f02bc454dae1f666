/* What the image codec tests, fuzz seeds and benchmarks share: running a
 * fixture script of the tree with Debian's python3, the ".expect" files those
 * scripts write beside the pictures (a line "FORMAT WIDTH HEIGHT", then the
 * pixels), and an Image's bytes as a string to compare. */
#ifndef TESTS_SUPPORT_IMAGE_FIXTURES_H
#define TESTS_SUPPORT_IMAGE_FIXTURES_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/image.h"
#include "tests/support/peer_process.h"

/* Runs tests/<p_script> with the arguments given, through the peer runner (no
 * shell); false when the script failed, its error output then passed on. */
inline bool run_fixture_script(const std::string &p_script, const std::vector<std::string> &p_args) {
	const char *root = getenv("TARVO_SOURCE_DIR");
	std::vector<std::string> argv = { "/usr/bin/python3", std::string(root ? root : ".") + "/tests/" + p_script };
	argv.insert(argv.end(), p_args.begin(), p_args.end());
	PeerOptions options;
	options.limit_seconds = 300; // past any test's own limit: only a hung script meets it
	const PeerResult run = run_peer(argv, options);
	if (!run.ok())
		fprintf(stderr, "%s%s%s", run.err.c_str(), run.timed_out ? "(the script ran out of time)\n" : "", run.started ? "" : "(python3 did not start)\n");
	return run.ok();
}

struct ExpectedPicture {
	int format = -1;
	int width = 0;
	int height = 0;
	std::string pixels;
};

/* False when the text does not start with the size line. */
inline bool parse_expected_picture(const std::string &p_text, ExpectedPicture *r_picture) {
	size_t nl = p_text.find('\n');
	if (nl == std::string::npos)
		return false;
	if (sscanf(p_text.substr(0, nl).c_str(), "%d %d %d", &r_picture->format, &r_picture->width, &r_picture->height) != 3)
		return false;
	r_picture->pixels = p_text.substr(nl + 1);
	return true;
}

inline std::string image_bytes(const Image &p_image) {
	DVector<uint8_t> data = p_image.get_data();
	DVector<uint8_t>::Read r = data.read();
	return std::string((const char *)r.ptr(), data.size());
}

#endif // TESTS_SUPPORT_IMAGE_FIXTURES_H
