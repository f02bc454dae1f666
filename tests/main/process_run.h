/* Runs the built tarvo executable as a peer (tests/support/peer_process.h)
 * with its standard streams captured: the arguments, the working folder, an
 * optional signal sent after a delay (and again at later times), and a hard
 * time limit after which it is killed. It runs in the en_US locale. */
#ifndef PROCESS_RUN_H
#define PROCESS_RUN_H

#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/peer_process.h"

typedef PeerResult ProcessResult;

/* What start-up prints when the project names no main scene. */
#define NO_MAIN_SCENE_LINE "No main scene: running an empty scene tree (set \"application/main_scene\" in engine.cfg or name a scene on the command line).\n"

inline const char *tarvo_binary() {
	return TARVO_BINARY;
}

inline std::string tarvo_source_dir() {
	const char *dir = getenv("TARVO_SOURCE_DIR");
	return dir ? dir : TARVO_SOURCE;
}

/* p_signal_after: seconds after which p_signal is sent (0: never). p_env:
 * "NAME=value" entries set in the child only. p_signal_again_after: later
 * times, in seconds from the start, at which p_signal is sent once more. */
inline ProcessResult run_tarvo(const std::vector<std::string> &p_args, const std::string &p_cwd,
        double p_signal_after = 0, int p_signal = SIGTERM, double p_limit = 60, const std::vector<std::string> &p_env = {},
        const std::vector<double> &p_signal_again_after = {}) {
	PeerOptions options;
	options.folder = p_cwd;
	options.limit_seconds = p_limit;
	options.env.push_back("LANG=en_US.UTF-8"); // a known locale, whatever the test's is
	for (const std::string &e : p_env)
		options.env.push_back(e);
	if (p_signal_after > 0) {
		options.signals.push_back({ p_signal_after, p_signal });
		for (double again : p_signal_again_after)
			options.signals.push_back({ again, p_signal });
	}
	std::vector<std::string> argv;
	argv.push_back(tarvo_binary());
	for (const std::string &a : p_args)
		argv.push_back(a);
	return run_peer(argv, options);
}

#endif // PROCESS_RUN_H
