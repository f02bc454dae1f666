/*
 * Runs a child program with pipes on its standard streams and gathers its output, its exit code
 * and whether a limit ended it. The constructor starts the peer and returns; after that nothing
 * moves in the background: input, output, timed signals and the time limit advance only while
 * read_line or finish loops over _pump. finish closes the pipes, reaps the child and keeps the
 * result for later calls, and the destructor calls it for a caller that did not.
 */
#include "tests/support/peer_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

double now_seconds() {
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void close_fd(int &r_fd) {
	if (r_fd >= 0)
		close(r_fd);
	r_fd = -1;
}

/* Writes without the broken-pipe signal a peer that stopped reading would
 * raise: the signal is held back on this thread, and taken if it came. */
ssize_t write_quietly(int p_fd, const char *p_data, size_t p_size) {
	sigset_t pipe_only, saved;
	sigemptyset(&pipe_only);
	sigaddset(&pipe_only, SIGPIPE);
	pthread_sigmask(SIG_BLOCK, &pipe_only, &saved);
	ssize_t n = write(p_fd, p_data, p_size);
	if (n < 0 && errno == EPIPE) {
		const timespec none = { 0, 0 };
		sigtimedwait(&pipe_only, nullptr, &none);
	}
	pthread_sigmask(SIG_SETMASK, &saved, nullptr);
	return n;
}

} // namespace

// An empty line in the middle is kept, but the final newline adds none: "a\n\nb\n" gives a, an
// empty line and b.
std::vector<std::string> PeerResult::lines() const {
	std::vector<std::string> out_lines;
	size_t start = 0;
	while (start < out.size()) {
		size_t end = out.find('\n', start);
		if (end == std::string::npos)
			end = out.size();
		out_lines.push_back(out.substr(start, end - start));
		start = end + 1;
	}
	return out_lines;
}

PeerProcess::PeerProcess(const std::vector<std::string> &p_argv, const PeerOptions &p_options) {
	start = now_seconds();
	deadline = start + p_options.limit_seconds;
	input = p_options.input;
	output_limit = p_options.output_limit;
	signals = p_options.signals;
	// _send_due_signals walks this list with one index, so it must be in time order; the stable
	// sort keeps signals of equal times in the order given.
	std::stable_sort(signals.begin(), signals.end(), [](const PeerSignal &p_a, const PeerSignal &p_b) { return p_a.after < p_b.after; });
	if (p_argv.empty())
		return;
	int in_pipe[2], out_pipe[2], err_pipe[2] = { -1, -1 };
	if (pipe2(in_pipe, O_CLOEXEC) != 0)
		return;
	if (pipe2(out_pipe, O_CLOEXEC) != 0) {
		close(in_pipe[0]);
		close(in_pipe[1]);
		return;
	}
	if (!p_options.merge_errors && pipe2(err_pipe, O_CLOEXEC) != 0) {
		close(in_pipe[0]);
		close(in_pipe[1]);
		close(out_pipe[0]);
		close(out_pipe[1]);
		return;
	}
	// Everything the child needs is made before it exists: between fork and
	// exec only calls that are safe in a copy of a threaded process are made.
	std::vector<std::string> argv_text = p_argv;
	std::vector<char *> argv;
	for (std::string &a : argv_text)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);
	const char *folder = p_options.folder.empty() ? nullptr : p_options.folder.c_str();
	// The environment: this process's, with the entries given replacing
	// those of their names.
	std::vector<std::string> env_text;
	for (char **e = environ; *e; e++) {
		const std::string entry = *e;
		const std::string name = entry.substr(0, entry.find('='));
		bool replaced = false;
		for (const std::string &given : p_options.env)
			replaced = replaced || given.substr(0, given.find('=')) == name;
		if (!replaced)
			env_text.push_back(entry);
	}
	for (const std::string &given : p_options.env)
		env_text.push_back(given);
	std::vector<char *> envp;
	for (std::string &e : env_text)
		envp.push_back(&e[0]);
	envp.push_back(nullptr);

	fflush(nullptr); // what the test printed so far comes before the peer's
	pid = fork();
	if (pid == 0) {
		setpgid(0, 0); // its own group, so that the limit ends what it started too
		dup2(in_pipe[0], 0);
		dup2(out_pipe[1], 1);
		dup2(p_options.merge_errors ? out_pipe[1] : err_pipe[1], 2);
		if (folder && chdir(folder) != 0)
			_exit(126);
		// The search for argv[0] uses this process's PATH, not one given in the options. When the
		// exec fails the child exits with 127, though the parent still reports it as started.
		execvpe(argv[0], argv.data(), envp.data());
		_exit(127);
	}
	// The parent drops the child's ends: while it held a write end itself, reading the peer's
	// output would never reach end of file.
	close(in_pipe[0]);
	close(out_pipe[1]);
	if (err_pipe[1] >= 0)
		close(err_pipe[1]);
	in_fd = in_pipe[1];
	out_fd = out_pipe[0];
	err_fd = err_pipe[0];
	if (pid < 0) {
		close_fd(in_fd);
		close_fd(out_fd);
		close_fd(err_fd);
		return;
	}
	result.started = true;
	// A blocking write of a large input could stop here while the peer is itself stopped on a full
	// output pipe, and neither would move.
	fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
	if (input.empty())
		close_fd(in_fd);
}

PeerProcess::~PeerProcess() {
	finish();
}

void PeerProcess::_kill_at_deadline() {
	if (pid > 0 && !result.timed_out && now_seconds() >= deadline) {
		// The group takes in what the peer started; the second kill reaches a peer that has not
		// yet run its setpgid.
		kill(-pid, SIGKILL);
		kill(pid, SIGKILL);
		result.timed_out = true;
	}
}

void PeerProcess::_send_due_signals() {
	if (pid <= 0)
		return;
	const double elapsed = now_seconds() - start;
	// A late look catches up: with signals at 0.5 and 1.0 seconds and a first look at 1.2, both go
	// out in this loop.
	while (signals_sent < signals.size() && elapsed >= signals[signals_sent].after)
		kill(pid, signals[signals_sent++].signal);
}

void PeerProcess::send_signal(int p_signal) {
	if (pid > 0 && !finished)
		kill(pid, p_signal);
}

void PeerProcess::_pump(int p_wait_ms) {
	pollfd fds[3];
	int count = 0;
	if (in_fd >= 0)
		fds[count++] = { in_fd, POLLOUT, 0 };
	if (out_fd >= 0)
		fds[count++] = { out_fd, POLLIN, 0 };
	if (err_fd >= 0)
		fds[count++] = { err_fd, POLLIN, 0 };
	if (count == 0 || poll(fds, count, p_wait_ms) <= 0)
		return;
	for (int i = 0; i < count; i++) {
		if (!fds[i].revents)
			continue;
		if (fds[i].fd == in_fd) {
			ssize_t n = write_quietly(in_fd, input.data() + input_sent, input.size() - input_sent);
			if (n > 0)
				input_sent += (size_t)n;
			// A full pipe or an interruption leaves the rest for the next round; another error,
			// such as a peer that closed its input, drops what is unsent.
			if ((n < 0 && errno != EAGAIN && errno != EINTR) || input_sent == input.size())
				close_fd(in_fd);
			continue;
		}
		char buf[65536];
		ssize_t n = read(fds[i].fd, buf, sizeof(buf));
		if (n > 0) {
			(fds[i].fd == out_fd ? out_pending : result.err).append(buf, (size_t)n);
			// A limit of 0 means none. Both streams count together, but lines already taken by
			// read_line no longer do; output of exactly the limit passes.
			if (output_limit && pid > 0 && !result.output_cut && out_pending.size() + result.out.size() + result.err.size() > output_limit) {
				kill(-pid, SIGKILL);
				kill(pid, SIGKILL);
				result.output_cut = true;
			}
		} else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
			close_fd(fds[i].fd == out_fd ? out_fd : err_fd);
		}
	}
}

// Lines handed out here leave out_pending, so they are absent from the output finish returns. An
// unterminated tail counts as a last line: "ab\ncd" gives ab, then cd, then false.
bool PeerProcess::read_line(std::string &r_line) {
	for (;;) {
		const size_t end = out_pending.find('\n');
		if (end != std::string::npos) {
			r_line = out_pending.substr(0, end);
			out_pending.erase(0, end + 1);
			return true;
		}
		_send_due_signals();
		_kill_at_deadline();
		if (out_fd < 0 || finished || result.timed_out || result.output_cut) {
			if (out_pending.empty())
				return false;
			r_line.swap(out_pending);
			out_pending.clear();
			return true;
		}
		_pump(50);
	}
}

const PeerResult &PeerProcess::finish() {
	if (finished)
		return result;
	finished = true;
	while (out_fd >= 0 || err_fd >= 0) {
		_send_due_signals();
		_kill_at_deadline();
		// After a kill the loop does not wait for end of file; whatever is still in the pipes is
		// dropped.
		if (result.timed_out || result.output_cut)
			break;
		_pump(50);
	}
	close_fd(in_fd);
	close_fd(out_fd);
	close_fd(err_fd);
	result.out += out_pending;
	out_pending.clear();
	if (pid > 0) {
		int status = 0;
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
		// Death by a signal is told as 128 plus its number, as shells do: SIGKILL is 9, so a peer
		// killed at the deadline gives 137.
		if (WIFEXITED(status))
			result.exit_code = WEXITSTATUS(status);
		else if (WIFSIGNALED(status))
			result.exit_code = 128 + WTERMSIG(status);
		// Once reaped, the number may pass to another process; -1 keeps later kills away from it.
		pid = -1;
	}
	return result;
}

std::vector<std::string> peer_words(const std::string &p_line) {
	std::vector<std::string> words;
	size_t at = 0;
	while (at < p_line.size()) {
		const size_t start = p_line.find_first_not_of(" \t\n", at);
		if (start == std::string::npos)
			break;
		size_t end = p_line.find_first_of(" \t\n", start);
		if (end == std::string::npos)
			end = p_line.size();
		words.push_back(p_line.substr(start, end - start));
		at = end;
	}
	return words;
}

PeerResult run_peer(const std::vector<std::string> &p_argv, const PeerOptions &p_options) {
	PeerProcess peer(p_argv, p_options);
	// finish returns a reference into peer, so the result is copied out before peer is destroyed.
	return peer.finish();
}

PeerResult run_peer_merged(const std::vector<std::string> &p_argv, const std::string &p_input) {
	PeerOptions options;
	options.merge_errors = true;
	options.input = p_input;
	return run_peer(p_argv, options);
}

std::string hex_of(const void *p_bytes, size_t p_size) {
	static const char digits[] = "0123456789abcdef";
	const uint8_t *bytes = static_cast<const uint8_t *>(p_bytes);
	std::string out;
	out.reserve(p_size * 2);
	for (size_t i = 0; i < p_size; i++) {
		out += digits[bytes[i] >> 4];
		out += digits[bytes[i] & 15];
	}
	return out;
}
