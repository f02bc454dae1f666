/* Runs the built tarvo executable as a peer (tests/support/peer_process.h)
 * with its standard streams captured: the arguments, the working folder, an
 * optional signal sent after a delay (and again at later times), and a hard
 * time limit after which it is killed; or many runs side by side. It runs in
 * the en_US locale. */
#ifndef PROCESS_RUN_H
#define PROCESS_RUN_H

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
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

/* Runs of the executable made side by side: many short scripts (one process
 * each, so that a crash names its script) at most p_workers at once (0: one
 * a core, up to 8), each with the time limit p_limit and killed should its
 * output pass p_output_limit bytes (a script that reports without end). The
 * results come in the order of the runs. */
struct TarvoRun {
	std::vector<std::string> args;
	std::string cwd;
};

inline std::vector<ProcessResult> run_tarvo_side_by_side(const std::vector<TarvoRun> &p_runs, double p_limit, size_t p_output_limit, int p_workers = 0) {
	std::vector<ProcessResult> results(p_runs.size());
	std::atomic<size_t> next(0);
	auto work = [&]() {
		for (size_t i = next++; i < p_runs.size(); i = next++) {
			PeerOptions options;
			options.folder = p_runs[i].cwd;
			options.limit_seconds = p_limit;
			options.output_limit = p_output_limit;
			options.env.push_back("LANG=en_US.UTF-8");
			std::vector<std::string> argv;
			argv.push_back(tarvo_binary());
			argv.insert(argv.end(), p_runs[i].args.begin(), p_runs[i].args.end());
			results[i] = run_peer(argv, options);
		}
	};
	int workers = p_workers > 0 ? p_workers : std::min(8, std::max(1, int(std::thread::hardware_concurrency())));
	std::vector<std::thread> threads;
	for (int w = 0; w < workers; w++)
		threads.emplace_back(work);
	for (std::thread &t : threads)
		t.join();
	return results;
}

#endif // PROCESS_RUN_H
