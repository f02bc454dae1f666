/* Runs the built tarvo executable as a child with its standard streams
 * captured: the arguments, the working folder, an optional signal sent after
 * a delay (and again at later times), and a hard time limit after which the
 * child is killed. The child runs in the en_US locale. */
#ifndef PROCESS_RUN_H
#define PROCESS_RUN_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

struct ProcessResult {
	std::string out;
	std::string err;
	int exit_code = -1; // the exit status, or 128 + the signal that ended it
	bool timed_out = false;
};

/* What start-up prints when the project names no main scene. */
#define NO_MAIN_SCENE_LINE "No main scene: running an empty scene tree (set \"application/main_scene\" in engine.cfg or name a scene on the command line).\n"

inline const char *tarvo_binary() {
	return TARVO_BINARY;
}

inline std::string tarvo_source_dir() {
	const char *dir = getenv("TARVO_SOURCE_DIR");
	return dir ? dir : TARVO_SOURCE;
}

inline double process_now_seconds() {
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec * 1e-9;
}

/* p_signal_after: seconds after which p_signal is sent (0: never). p_env:
 * "NAME=value" entries set in the child only. p_signal_again_after: later
 * times, in seconds from the start, at which p_signal is sent once more. */
inline ProcessResult run_tarvo(const std::vector<std::string> &p_args, const std::string &p_cwd,
        double p_signal_after = 0, int p_signal = SIGTERM, double p_limit = 60, const std::vector<std::string> &p_env = {},
        const std::vector<double> &p_signal_again_after = {}) {
	ProcessResult result;
	int out_pipe[2], err_pipe[2];
	if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
		return result;

	std::vector<std::string> argv_text;
	argv_text.push_back(tarvo_binary());
	for (const std::string &a : p_args)
		argv_text.push_back(a);
	std::vector<char *> argv;
	for (std::string &a : argv_text)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);

	pid_t pid = fork();
	if (pid == 0) {
		dup2(out_pipe[1], 1);
		dup2(err_pipe[1], 2);
		close(out_pipe[0]);
		close(err_pipe[0]);
		close(out_pipe[1]);
		close(err_pipe[1]);
		int devnull = open("/dev/null", O_RDONLY);
		if (devnull >= 0)
			dup2(devnull, 0);
		if (!p_cwd.empty() && chdir(p_cwd.c_str()) != 0)
			_exit(126);
		setenv("LANG", "en_US.UTF-8", 1); // a known locale, whatever the test's is
		for (const std::string &e : p_env) {
			const size_t eq = e.find('=');
			if (eq != std::string::npos)
				setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
		}
		execv(argv[0], argv.data());
		_exit(127);
	}
	close(out_pipe[1]);
	close(err_pipe[1]);

	double start = process_now_seconds();
	bool signalled = false;
	size_t signalled_again = 0;
	pollfd fds[2] = { { out_pipe[0], POLLIN, 0 }, { err_pipe[0], POLLIN, 0 } };
	int open_count = 2;
	while (open_count > 0) {
		double elapsed = process_now_seconds() - start;
		if (p_signal_after > 0 && !signalled && elapsed >= p_signal_after) {
			kill(pid, p_signal);
			signalled = true;
		}
		if (signalled && signalled_again < p_signal_again_after.size() && elapsed >= p_signal_again_after[signalled_again]) {
			kill(pid, p_signal);
			signalled_again++;
		}
		if (elapsed >= p_limit && !result.timed_out) {
			kill(pid, SIGKILL);
			result.timed_out = true;
		}
		if (poll(fds, 2, 50) <= 0)
			continue;
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			char buf[4096];
			ssize_t n = read(fds[i].fd, buf, sizeof(buf));
			if (n > 0) {
				(i == 0 ? result.out : result.err).append(buf, n);
			} else {
				close(fds[i].fd);
				fds[i].fd = -1;
				open_count--;
			}
		}
	}
	int status = 0;
	waitpid(pid, &status, 0);
	if (WIFEXITED(status))
		result.exit_code = WEXITSTATUS(status);
	else if (WIFSIGNALED(status))
		result.exit_code = 128 + WTERMSIG(status);
	return result;
}

#endif // PROCESS_RUN_H
