/* Outside peers the tests run: a Python script, a command-line tool or a
 * server on loopback, started from its argument list (no shell in between),
 * given its standard input, with its standard output and error read back and
 * its exit code. Every run has a time limit, and may have a limit to its
 * output; a peer still running at the limit is killed with everything it
 * started, and the run says so. */
#ifndef PEER_PROCESS_H
#define PEER_PROCESS_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include <string>
#include <vector>

/* A signal sent to the peer once p_after seconds have passed since it started. */
struct PeerSignal {
	double after;
	int signal;
};

struct PeerOptions {
	std::string input; // written to its standard input, which is then closed
	bool merge_errors = false; // standard error into the output, in the order written
	std::string folder; // the folder it runs in; empty: the test's own
	double limit_seconds = 60;
	std::vector<std::string> env; // "NAME=value" entries set in its environment only
	std::vector<PeerSignal> signals; // sent in the order of their times
	size_t output_limit = 0; // bytes of output and error together past which it is killed (0: no limit)
};

struct PeerResult {
	bool started = false; // false when no process could be made
	std::string out;
	std::string err; // empty when merged into out
	int exit_code = -1; // its exit status, or 128 + the signal that ended it
	bool timed_out = false;
	bool output_cut = false; // killed at the output limit

	bool ok() const { return started && !timed_out && exit_code == 0; }
	/* The output cut at its newlines, without them; no empty last line. */
	std::vector<std::string> lines() const;
};

/* A peer that lives while the test talks to it: a server that prints its
 * port on the first line, then serves until it ends or is told to quit. */
class PeerProcess {
	pid_t pid = -1;
	int in_fd = -1;
	int out_fd = -1;
	int err_fd = -1;
	std::string input;
	size_t input_sent = 0;
	std::string out_pending; // read, not yet taken as a line
	PeerResult result;
	double start = 0;
	double deadline = 0;
	bool finished = false;
	size_t output_limit = 0;
	std::vector<PeerSignal> signals;
	size_t signals_sent = 0;

	void _pump(int p_wait_ms);
	void _kill_at_deadline();
	void _send_due_signals();

public:
	explicit PeerProcess(const std::vector<std::string> &p_argv, const PeerOptions &p_options = PeerOptions());
	~PeerProcess();
	PeerProcess(const PeerProcess &) = delete;
	PeerProcess &operator=(const PeerProcess &) = delete;

	bool started() const { return result.started; }
	/* The next line of output, without its newline; false once the output
	 * ends or the time limit passes. */
	bool read_line(std::string &r_line);
	/* Sends p_signal now, unless the peer has ended. */
	void send_signal(int p_signal);
	/* Reads what is left, waits for the end (killing the peer at the limit)
	 * and gives the run: its output is what read_line has not taken. Later
	 * calls give the same. */
	const PeerResult &finish();
};

/* A line cut at its spaces into the words of an argument list. */
std::vector<std::string> peer_words(const std::string &p_line);

/* The bytes as lowercase hexadecimal digits, two a byte: how binary goes on
 * a peer's command line. */
std::string hex_of(const void *p_bytes, size_t p_size);
inline std::string hex_of(const std::string &p_bytes) {
	return hex_of(p_bytes.data(), p_bytes.size());
}
inline std::string hex_of(const std::vector<uint8_t> &p_bytes) {
	return hex_of(p_bytes.data(), p_bytes.size());
}

/* Runs a peer to its end. */
PeerResult run_peer(const std::vector<std::string> &p_argv, const PeerOptions &p_options = PeerOptions());

/* The same, standard error merged into the output. */
PeerResult run_peer_merged(const std::vector<std::string> &p_argv, const std::string &p_input = std::string());

#endif // PEER_PROCESS_H
