// The stream time limit at the lengths of real use ("network/limits/
// stream_timeout_seconds": 30 s by default, and 27 s; 1 s beside them),
// measured once per row rather than in a timed test: each blocking call below
// faces a loopback peer that never answers, so it must fail once its limit
// has passed, and each row reports when it did (ended_ms) and how far past
// the limit (over_ms; the goal is under 150 ms, and the tests hold the same
// at a fraction of a second). TCP: get_data(8) from a peer that sends
// nothing, put_data of 64 MB to one that never reads. TLS: a handshake whose
// server takes the hello and never answers. HTTP, blocking mode: a poll for
// the header of a server that never answers, and read_response_body_chunk of
// a body that never comes. Each row takes its limit: the run takes about 5
// minutes (a filter such as '/30/' runs one limit).
//
// The quit rows (StreamQuit) run the tarvo executable with a -s job blocked
// in one such call (a TCP get_data, a TLS handshake, a blocking HTTPClient
// poll) at the limits 0 (none) and 30 s, send it SIGTERM or SIGINT, and report
// how long after the signal the process ended (exit_ms; the goal is well
// under a second), beside a job that makes no call, whose quit is the
// engine's frame and shut-down alone. They take about 10 s ('StreamQuit' runs them alone).
// The WaitQuit rows do the same for the other waits a script can start (a
// UDP wait, a semaphore, a delay, a blocking execute, one whose program
// ignores SIGTERM, a name look-up from a server that never answers, and all
// six at once on threads), each run in a network of its own (unshare) where
// the job is that name server; the goal is 1.5 s. About 10 s.
// The StartupQuit rows stop a run during start-up: in an autoload's load, at
// the start of a main scene's load of about 150 MB, and in _initialize, and
// report exit_ms and, for the big load, how long after the load's end the
// process ended (after_load_ms; the goal is under 1.5 s). About 10 s.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/http_client.h"
#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "core/print_string.h"
#include "modules/openssl/register_types.h"
#include "tests/support/temp_folder.h"

namespace {

const char *LIMIT_SETTING = "network/limits/stream_timeout_seconds";

/* A loopback listener on a port of the system's choosing; it accepts nothing
 * until asked, so what connects is held by the system's queue. */
struct SilentPeer {
	int listener = -1;
	int accepted = -1;
	int port = 0;

	bool open() {
		listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		struct sockaddr_in addr;
		memset(&addr, 0, sizeof(addr));
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof(addr);
		if (bind(listener, (struct sockaddr *)&addr, len) != 0 || listen(listener, 4) != 0 || getsockname(listener, (struct sockaddr *)&addr, &len) != 0)
			return false;
		port = ntohs(addr.sin_port);
		return true;
	}
	/* Takes the connection that came, and after it reads nothing. */
	bool accept_one() {
		accepted = accept(listener, nullptr, nullptr);
		return accepted != -1;
	}
	/* Sends p_text on the accepted connection. */
	bool send_text(const char *p_text) {
		size_t len = strlen(p_text);
		return send(accepted, p_text, len, MSG_NOSIGNAL) == (ssize_t)len;
	}
	~SilentPeer() {
		if (accepted != -1)
			close(accepted);
		if (listener != -1)
			close(listener);
	}
};

/* Settings of their own, with the limit, for the streams made while they live. */
struct LimitScope {
	Globals settings;
	explicit LimitScope(int p_seconds) { settings.set(LIMIT_SETTING, p_seconds); }
};

/* Opens p_peer and connects p_tcp to it, the connection taken by the peer. */
bool connect_tcp(Ref<StreamPeerTCP> p_tcp, SilentPeer &p_peer) {
	if (!p_peer.open() || p_tcp->connect(IP_Address("127.0.0.1"), (uint16_t)p_peer.port) != OK)
		return false;
	for (int i = 0; i < 2000 && p_tcp->get_status() == StreamPeerTCP::STATUS_CONNECTING; i++)
		usleep(1000);
	return p_tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED && p_peer.accept_one();
}

/* Times p_call, which must fail, against a limit of range(0) seconds. */
void time_call(benchmark::State &state, const std::function<bool()> &p_call) {
	double limit_ms = (double)state.range(0) * 1000;
	double ended_ms = 0;
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		bool failed = p_call();
		ended_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
		state.SetIterationTime(ended_ms / 1000);
		if (!failed)
			state.SkipWithError("the call did not fail");
	}
	state.counters["ended_ms"] = ended_ms;
	state.counters["over_ms"] = ended_ms - limit_ms;
}

/* Times p_call on a TCP stream connected to a silent peer. */
void time_tcp_call(benchmark::State &state, const std::function<bool(StreamPeerTCP &)> &p_call) {
	LimitScope scope((int)state.range(0));
	SilentPeer peer;
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	if (!connect_tcp(tcp, peer)) {
		state.SkipWithError("no connection");
		return;
	}
	time_call(state, [&] { return p_call(**tcp); });
}

void StreamLimit_TCPRead(benchmark::State &state) {
	time_tcp_call(state, [](StreamPeerTCP &p_tcp) {
		uint8_t buf[8];
		return p_tcp.get_data(buf, 8) == FAILED;
	});
}

void StreamLimit_TCPWrite(benchmark::State &state) {
	std::vector<uint8_t> block(64 << 20, 0x42);
	time_tcp_call(state, [&](StreamPeerTCP &p_tcp) { return p_tcp.put_data(block.data(), (int)block.size()) == FAILED; });
}

/* The TLS module, registered once for the run. */
void set_up() {
	static const bool ready = [] {
		_print_line_enabled = false; // the handshake's progress lines
		register_openssl_types();
		atexit(unregister_openssl_types);
		return true;
	}();
	(void)ready;
}

void StreamLimit_TLSHandshake(benchmark::State &state) {
	set_up();
	LimitScope scope((int)state.range(0));
	SilentPeer peer;
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	Ref<StreamPeerSSL> ssl = Ref<StreamPeerSSL>(StreamPeerSSL::create());
	if (ssl.is_null() || !connect_tcp(tcp, peer)) {
		state.SkipWithError("no connection");
		return;
	}
	time_call(state, [&] { return ssl->connect(tcp, false, String(), false) == ERR_CANT_CONNECT; });
}

/* A blocking client that has sent a GET on a connection the peer holds. */
bool http_request(Ref<HTTPClient> p_client, SilentPeer &p_peer) {
	p_client->set_blocking_mode(true);
	if (!p_peer.open() || p_client->connect("127.0.0.1", p_peer.port) != OK)
		return false;
	for (int i = 0; i < 2000 && p_client->get_status() == HTTPClient::STATUS_CONNECTING; i++) {
		p_client->poll();
		usleep(1000);
	}
	return p_client->get_status() == HTTPClient::STATUS_CONNECTED && p_peer.accept_one() && p_client->request(HTTPClient::METHOD_GET, "/", Vector<String>()) == OK;
}

void StreamLimit_HTTPPoll(benchmark::State &state) {
	LimitScope scope((int)state.range(0));
	SilentPeer peer;
	Ref<HTTPClient> client;
	client.instance();
	if (!http_request(client, peer)) {
		state.SkipWithError("no connection");
		return;
	}
	time_call(state, [&] { return client->poll() == ERR_CONNECTION_ERROR; });
}

void StreamLimit_HTTPBodyChunk(benchmark::State &state) {
	LimitScope scope((int)state.range(0));
	SilentPeer peer;
	Ref<HTTPClient> client;
	client.instance();
	if (!http_request(client, peer) || !peer.send_text("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n") || client->poll() != OK || client->get_status() != HTTPClient::STATUS_BODY) {
		state.SkipWithError("no response header");
		return;
	}
	time_call(state, [&] {
		client->read_response_body_chunk();
		return client->get_status() == HTTPClient::STATUS_CONNECTION_ERROR;
	});
}

/* The -s jobs of the quit rows, each blocked in its call by "blocked"; the
 * peer's port is PORT. */
const char *const QUIT_JOBS[] = {
	// TCP get_data
	"\tvar tcp = StreamPeerTCP.new()\n"
	"\ttcp.connect(\"127.0.0.1\", PORT)\n"
	"\twhile tcp.get_status() == StreamPeerTCP.STATUS_CONNECTING:\n"
	"\t\tOS.delay_msec(1)\n"
	"\tprint(\"blocked\")\n"
	"\tprint(tcp.get_data(8)[0])\n",
	// TLS handshake
	"\tvar tcp = StreamPeerTCP.new()\n"
	"\ttcp.connect(\"127.0.0.1\", PORT)\n"
	"\twhile tcp.get_status() == StreamPeerTCP.STATUS_CONNECTING:\n"
	"\t\tOS.delay_msec(1)\n"
	"\tvar ssl = StreamPeerSSL.new()\n"
	"\tprint(\"blocked\")\n"
	"\tprint(ssl.connect(tcp, false))\n",
	// HTTPClient poll in blocking mode
	"\tvar http = HTTPClient.new()\n"
	"\thttp.set_blocking_mode(true)\n"
	"\thttp.connect(\"127.0.0.1\", PORT)\n"
	"\twhile http.get_status() == HTTPClient.STATUS_CONNECTING:\n"
	"\t\thttp.poll()\n"
	"\t\tOS.delay_msec(1)\n"
	"\thttp.request(HTTPClient.METHOD_GET, \"/\", [])\n"
	"\tprint(\"blocked\")\n"
	"\tprint(http.poll())\n",
	// No call: the tree idles, for the time a quit takes by itself
	"\tprint(\"blocked\")\n",
};

/* The -s jobs of the WaitQuit rows, each in its wait by "blocked": the
 * script's part below WAIT_JOB_HEAD, which opens the silent name server on
 * port 53 and the UDP socket on 5000 and sets exit code 7. */
const char *const WAIT_JOB_HEAD = "extends SceneTree\n\n"
                                  "var dns = PacketPeerUDP.new()\n"
                                  "var udp = PacketPeerUDP.new()\n"
                                  "var semaphore = Semaphore.new()\n"
                                  "var threads = []\n\n"
                                  "func wait_in(kind):\n"
                                  "\tif kind == 0:\n"
                                  "\t\treturn udp.wait()\n"
                                  "\tif kind == 1:\n"
                                  "\t\treturn semaphore.wait()\n"
                                  "\tif kind == 2:\n"
                                  "\t\tOS.delay_msec(20000)\n"
                                  "\t\treturn null\n"
                                  "\tif kind == 3:\n"
                                  "\t\treturn OS.execute(\"sleep\", [\"20\"], true, [])\n"
                                  "\tif kind == 4:\n"
                                  "\t\treturn OS.execute(\"sh\", [\"-c\", \"trap '' TERM; exec sleep 20\"], true, [])\n"
                                  "\treturn IP.resolve_hostname(\"quit.test\", 1)\n\n"
                                  "func _finalize():\n"
                                  "\tfor t in threads:\n"
                                  "\t\tt.wait_to_finish()\n\n"
                                  "func _initialize():\n"
                                  "\tOS.set_exit_code(7)\n"
                                  "\tdns.listen(53, 1)\n"
                                  "\tudp.listen(5000, 1)\n";
const char *const WAIT_JOBS[] = {
	"\tprint(\"blocked\")\n\twait_in(0)\n", // PacketPeerUDP.wait
	"\tprint(\"blocked\")\n\twait_in(1)\n", // Semaphore.wait
	"\tprint(\"blocked\")\n\twait_in(2)\n", // OS.delay_msec(20000)
	"\tprint(\"blocked\")\n\twait_in(3)\n", // a blocking OS.execute("sleep", ["20"])
	"\tprint(\"blocked\")\n\twait_in(4)\n", // the same, its program ignoring SIGTERM
	"\tprint(\"blocked\")\n\twait_in(5)\n", // IP.resolve_hostname, the server silent
	// All six on threads of their own, the tree idling
	"\tfor kind in range(6):\n"
	"\t\tvar t = Thread.new()\n"
	"\t\tt.start(self, \"wait_in\", kind)\n"
	"\t\tthreads.append(t)\n"
	"\tprint(\"blocked\")\n",
};

/* Starts tarvo on p_argv with its standard output on a pipe (r_out) and its
 * errors thrown away; the child's id, or -1. */
pid_t spawn_tarvo(const std::vector<std::string> &p_argv, int &r_out) {
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return -1;
	std::vector<char *> argv;
	for (const std::string &a : p_argv)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid = -1;
	if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	close(fds[1]);
	r_out = fds[0];
	return pid;
}

/* Reads p_fd until p_text has come, for at most p_seconds. */
bool wait_for_text(int p_fd, const std::string &p_text, double p_seconds) {
	std::string seen;
	auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(p_seconds);
	while (seen.find(p_text) == std::string::npos) {
		int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
		struct pollfd pfd = { p_fd, POLLIN, 0 };
		char buf[256];
		ssize_t got;
		if (left <= 0 || poll(&pfd, 1, left) <= 0 || (got = read(p_fd, buf, sizeof(buf))) <= 0)
			return false;
		seen.append(buf, (size_t)got);
	}
	return true;
}

/* Runs the -s job job.kx of p_project (through p_prefix, the words before
 * tarvo's own), sends p_signal 0.2 s after the job says it is blocked and
 * reports exit_ms, from the signal to the process's end, and the exit code. */
void time_quit(benchmark::State &state, const TempFolder &p_project, const std::vector<std::string> &p_prefix, int p_signal) {
	double exit_ms = 0;
	int exit_code = -1;
	for (auto _ : state) {
		std::vector<std::string> argv = p_prefix;
		for (const char *a : { TARVO_BINARY, "-path" })
			argv.push_back(a);
		argv.push_back(p_project.path);
		argv.push_back("-s");
		argv.push_back("job.kx");
		int out = -1;
		pid_t pid = spawn_tarvo(argv, out);
		if (pid <= 0) {
			state.SkipWithError("tarvo did not start");
			return;
		}
		bool blocked = wait_for_text(out, "blocked\n", 20);
		usleep(200000); // well inside the call
		auto signalled = std::chrono::steady_clock::now();
		kill(pid, p_signal);
		int status = 0;
		pid_t done = 0;
		for (int i = 0; i < 60000 && done == 0; i++) {
			done = waitpid(pid, &status, WNOHANG);
			if (done == 0)
				usleep(1000);
		}
		if (done == 0) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
		}
		exit_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - signalled).count();
		close(out);
		state.SetIterationTime(exit_ms / 1000);
		if (!blocked || done == 0 || !WIFEXITED(status))
			state.SkipWithError("the job was not blocked, or did not end by itself");
		exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
	state.counters["exit_ms"] = exit_ms;
	state.counters["exit_code"] = exit_code;
}

/* range(0): the job (QUIT_JOBS), range(1): the limit in seconds, range(2):
 * the signal. */
void StreamQuit(benchmark::State &state) {
	SilentPeer peer;
	if (!peer.open()) {
		state.SkipWithError("no peer");
		return;
	}
	TempFolder project("tarvo-quit");
	project.write("engine.cfg", "[network]\n\nlimits/stream_timeout_seconds=" + std::to_string(state.range(1)) + "\n");
	std::string job = QUIT_JOBS[state.range(0)];
	if (job.find("PORT") != std::string::npos)
		job.replace(job.find("PORT"), 4, std::to_string(peer.port));
	project.write("job.kx", "extends SceneTree\n\nfunc _initialize():\n" + job);
	time_quit(state, project, {}, (int)state.range(2));
}

/* range(0): the job (WAIT_JOBS), range(1): the signal. Each run has a network
 * and a resolv.conf of its own, whose name server (127.0.0.1) is the job. */
void WaitQuit(benchmark::State &state) {
	TempFolder project("tarvo-wait-quit");
	project.write("engine.cfg", "");
	project.write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
	project.write("job.kx", std::string(WAIT_JOB_HEAD) + WAIT_JOBS[state.range(0)]);
	time_quit(state, project, { "/usr/bin/unshare", "-mn", "sh", "-c", "mount --bind \"$0\" /etc/resolv.conf && PATH=$PATH:/usr/sbin:/sbin ip link set lo up && exec \"$@\"", project.at("resolv.conf") }, (int)state.range(1));
}

/* The StartupQuit project: a -s job (exit code 7 from its _initialize) with
 * an autoload and a main scene. Each load has marker sub-resources whose
 * script prints "WHAT loading" and, for the main scene, "main loaded" after
 * a sub-resource of p_strings strings; the step --wait=WHAT names waits after
 * its line in a delay that only the quit request ends. */
void write_startup_project(const TempFolder &p_project, int p_strings) {
	p_project.write("engine.cfg", "[autoload]\n\nAuto=\"*res://auto.tscn\"\n");
	p_project.write("mark.kx", "extends Resource\n\nexport var what = \"\" setget set_what\n\n"
	                           "func set_what(p_what):\n\twhat = p_what\n\tprint(what)\n"
	                           "\tif (\"--wait=\" + what) in OS.get_cmdline_args():\n\t\tOS.delay_msec(20000)\n");
	p_project.write("data.kx", "extends Resource\n\nexport var data = []\n");
	p_project.write("job.kx", "extends SceneTree\n\nfunc _initialize():\n\tOS.set_exit_code(7)\n\tprint(\"initialize\")\n"
	                          "\tif \"--wait=initialize\" in OS.get_cmdline_args():\n\t\tOS.delay_msec(20000)\n");
	const std::string head = "[ext_resource path=\"res://mark.kx\" type=\"Script\" id=1]\n"
	                         "[ext_resource path=\"res://data.kx\" type=\"Script\" id=2]\n\n";
	auto mark = [](int p_id, const std::string &p_what) {
		return "[sub_resource type=\"Resource\" id=" + std::to_string(p_id) + "]\n\nscript/script = ExtResource( 1 )\nwhat = \"" + p_what + "\"\n\n";
	};
	p_project.write("auto.tscn", "[kx_scene load_steps=3 format=1]\n\n" + head + mark(1, "auto loading") + "[node name=\"Auto\" type=\"Node\"]\n\nmarks = [ SubResource( 1 ) ]\n");
	std::string data = "[sub_resource type=\"Resource\" id=2]\n\nscript/script = ExtResource( 2 )\ndata = [ ";
	data.reserve(data.size() + 16 * (size_t)p_strings);
	for (int i = 0; i < p_strings; i++)
		data += i ? ", \"abcdefghijk\"" : "\"abcdefghijk\"";
	data += " ]\n\n";
	p_project.write("main.tscn", "[kx_scene load_steps=5 format=1]\n\n" + head + mark(1, "main loading") + data + mark(3, "main loaded") + "[node name=\"Main\" type=\"Node\"]\n\nmarks = [ SubResource( 1 ), SubResource( 2 ), SubResource( 3 ) ]\n");
}

/* range(0): the step the signal comes in (0 an autoload's load, 1 the main
 * scene's big load, 2 _initialize), range(1): the signal. The signal goes
 * when the step's line comes; the big load's end is its "main loaded". */
void StartupQuit(benchmark::State &state) {
	static const char *const STEPS[][2] = { { "auto loading", "--wait=auto loading" }, { "main loading", "" }, { "initialize", "--wait=initialize" } };
	const char *const *step = STEPS[state.range(0)];
	TempFolder project("tarvo-startup-quit");
	write_startup_project(project, 10000000);
	double exit_ms = 0, after_load_ms = 0;
	int exit_code = -1;
	for (auto _ : state) {
		std::vector<std::string> argv = { TARVO_BINARY, "-path", project.path, "-s", "job.kx", "main.tscn" };
		if (*step[1])
			argv.push_back(step[1]);
		int out = -1;
		pid_t pid = spawn_tarvo(argv, out);
		if (pid <= 0) {
			state.SkipWithError("tarvo did not start");
			return;
		}
		const bool reached = wait_for_text(out, std::string(step[0]) + "\n", 60);
		auto signalled = std::chrono::steady_clock::now();
		kill(pid, (int)state.range(1));
		auto loaded = signalled;
		if (state.range(0) == 1 && wait_for_text(out, "main loaded\n", 60))
			loaded = std::chrono::steady_clock::now();
		int status = 0;
		waitpid(pid, &status, 0);
		auto ended = std::chrono::steady_clock::now();
		close(out);
		exit_ms = std::chrono::duration<double, std::milli>(ended - signalled).count();
		after_load_ms = std::chrono::duration<double, std::milli>(ended - loaded).count();
		state.SetIterationTime(exit_ms / 1000);
		if (!reached || !WIFEXITED(status))
			state.SkipWithError("the step was not reached, or the process did not end by itself");
		exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
	state.counters["exit_ms"] = exit_ms;
	if (state.range(0) == 1)
		state.counters["after_load_ms"] = after_load_ms;
	state.counters["exit_code"] = exit_code;
}

} // namespace

#define LIMIT_ROWS(name) BENCHMARK(name)->Arg(1)->Arg(27)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
LIMIT_ROWS(StreamLimit_TCPRead);
LIMIT_ROWS(StreamLimit_TCPWrite);
LIMIT_ROWS(StreamLimit_TLSHandshake);
LIMIT_ROWS(StreamLimit_HTTPPoll);
LIMIT_ROWS(StreamLimit_HTTPBodyChunk);

// Jobs 0 to 2 (TCP read, TLS handshake, HTTP poll) at the limits 0 and 30 s,
// SIGTERM and SIGINT, and job 3 (no call) beside them.
BENCHMARK(StreamQuit)->ArgNames({ "call", "limit", "signal" })->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 30 }, { SIGTERM, SIGINT } })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Jobs 0 to 5 (UDP wait, semaphore, delay, execute, execute of a program
// that ignores SIGTERM, name look-up) on the main thread and job 6 (all six
// on threads), SIGTERM and SIGINT.
BENCHMARK(WaitQuit)->ArgNames({ "wait", "signal" })->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6 }, { SIGTERM, SIGINT } })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// A stop in an autoload's load, in a main scene's load of about 150 MB and
// in _initialize, SIGTERM and SIGINT.
BENCHMARK(StartupQuit)->ArgNames({ "step", "signal" })->ArgsProduct({ { 0, 1, 2 }, { SIGTERM, SIGINT } })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
