/* Stopping a running project from outside: SIGINT and SIGTERM are a quit
 * request, so the scene leaves the tree (its _exit_tree runs and writes a
 * file here) and the process ends with the exit code the game set; a tree
 * that does not accept quitting only hears the request, and a second signal
 * then ends the process at once. A signal also ends a blocking stream read
 * that would wait without end. */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/main/process_run.h"
#include "tests/support/temp_folder.h"

namespace {

/* A project whose main scene is one node running p_body below "extends Node";
 * _exit_tree writes "exit_tree ran" to the file exit_tree.txt beside it. */
struct StopProject : TempFolder {
	explicit StopProject(const std::string &p_settings, const std::string &p_body)
	    : TempFolder("tarvo-stop") {
		write("engine.cfg", "[application]\n\nmain_scene=\"res://main.tscn\"\n" + p_settings);
		write("main.tscn", "[kx_scene load_steps=2 format=1]\n\n"
		                   "[ext_resource path=\"res://stop.kx\" type=\"Script\" id=1]\n\n"
		                   "[node name=\"Main\" type=\"Node\"]\n\n"
		                   "script/script = ExtResource( 1 )\n");
		write("stop.kx", "extends Node\n\n" + p_body + "\nfunc _exit_tree():\n"
		                                               "\tvar f = File.new()\n"
		                                               "\tf.open(\"" +
		                at("exit_tree.txt") + "\", File.WRITE)\n"
		                                      "\tf.store_string(\"exit_tree ran\")\n"
		                                      "\tf.close()\n"
		                                      "\tprint(\"exit_tree\")\n");
	}
};

const char *const READY = "func _ready():\n\tprint(\"ready\")\n";

struct StopRow {
	const char *label;
	std::string settings;
	std::string body;
	int signal;
	int exit_code;
};

TEST(StartupStop, ASignalIsAQuitRequestThatEndsTheRunCleanly) {
	const StopRow rows[] = {
		{ "SIGTERM", "", READY, SIGTERM, 0 },
		{ "SIGINT", "", READY, SIGINT, 0 },
		{ "the exit code the game set", "", "func _ready():\n\tOS.set_exit_code(3)\n\tprint(\"ready\")\n", SIGTERM, 3 },
		// The request reaches the nodes before the tree quits.
		{ "the nodes hear the request", "", "func _ready():\n\tprint(\"ready\")\n\nfunc _notification(what):\n\tif what == 7:\n\t\tprint(\"quit request\")\n", SIGTERM, 0 },
	};
	for (const StopRow &row : rows) {
		SCOPED_TRACE(row.label);
		StopProject project(row.settings, row.body);
		const ProcessResult r = run_tarvo({}, project.path, 2, row.signal, 30);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, row.exit_code);
		const bool notified = row.body.find("quit request") != std::string::npos;
		EXPECT_EQ(r.out, notified ? "ready\nquit request\nexit_tree\n" : "ready\nexit_tree\n");
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(project.read("exit_tree.txt"), "exit_tree ran");
	}
}

// A tree that does not accept quitting runs on after the first signal; the
// second ends the process as the signal does, with no clean-up.
TEST(StartupStop, ASecondSignalEndsTheProcessAtOnce) {
	const int signals[] = { SIGTERM, SIGINT };
	for (int sig : signals) {
		SCOPED_TRACE(sig);
		StopProject project("auto_accept_quit=false\n",
		        "func _ready():\n\tprint(\"ready\")\n\nfunc _notification(what):\n\tif what == 7:\n\t\tprint(\"quit request\")\n");
		const ProcessResult r = run_tarvo({}, project.path, 2, sig, 30, {}, { 3 });
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 128 + sig);
		EXPECT_EQ(r.out, "ready\nquit request\n");
		EXPECT_FALSE(project.exists("exit_tree.txt"));
	}
}

/* A loopback listener that takes no connection: what connects waits in its
 * queue and is never sent a byte. */
struct SilentListener {
	int fd = -1;
	int port = 0;
	SilentListener() {
		fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		struct sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof(addr);
		if (bind(fd, (struct sockaddr *)&addr, len) == 0 && listen(fd, 4) == 0 && getsockname(fd, (struct sockaddr *)&addr, &len) == 0)
			port = ntohs(addr.sin_port);
	}
	~SilentListener() {
		if (fd != -1)
			close(fd);
	}
};

double now_seconds() {
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/* A job run with -s that blocks in get_data on a peer that never sends, at
 * the limit p_limit, then says what the call gave and sets exit code 5. */
struct BlockedJob : TempFolder {
	BlockedJob(double p_limit, int p_port)
	    : TempFolder("tarvo-blocked") {
		write("engine.cfg", "[network]\n\nlimits/stream_timeout_seconds=" + std::to_string(p_limit) + "\n");
		write("block.kx", "extends SceneTree\n\n"
		                  "func _initialize():\n"
		                  "\tvar tcp = StreamPeerTCP.new()\n"
		                  "\ttcp.connect(\"127.0.0.1\", " +
		                std::to_string(p_port) + ")\n"
		                                         "\twhile tcp.get_status() == StreamPeerTCP.STATUS_CONNECTING:\n"
		                                         "\t\tOS.delay_msec(5)\n"
		                                         "\tprint(\"blocked\")\n"
		                                         "\tvar r = tcp.get_data(8)\n"
		                                         "\tprint(\"get_data \", r[0], \" \", tcp.get_status())\n"
		                                         "\tOS.set_exit_code(5)\n");
	}
};

} // namespace

/* SIGTERM or SIGINT while a -s job waits in a blocking read of a silent peer,
 * with no limit and with the default 30 s: the read gives up at once as at
 * its limit, the job goes on, and the process ends within a second of the
 * signal with the job's exit code. */
TEST(StartupStop, ASignalEndsABlockingReadAtOnce) {
	const struct {
		int signal;
		double limit;
	} rows[] = { { SIGTERM, 0 }, { SIGINT, 0 }, { SIGTERM, 30 }, { SIGINT, 30 } };
	const double signal_after = 1.5;
	for (const auto &row : rows) {
		SCOPED_TRACE(std::to_string(row.signal) + ", limit " + std::to_string(row.limit));
		SilentListener peer;
		ASSERT_GT(peer.port, 0);
		BlockedJob job(row.limit, peer.port);
		PeerOptions options;
		options.folder = job.path;
		options.limit_seconds = 20;
		options.env.push_back("LANG=en_US.UTF-8");
		options.signals.push_back({ signal_after, row.signal });
		const double start = now_seconds();
		PeerProcess tarvo({ tarvo_binary(), "-path", job.path, "-s", "block.kx" }, options);
		std::string line;
		ASSERT_TRUE(tarvo.read_line(line));
		EXPECT_EQ(line, "blocked");
		const double blocked = now_seconds() - start;
		const PeerResult &r = tarvo.finish();
		const double ended = now_seconds() - start;
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 5);
		// The signal may come before the read on a slow machine: the read then does not wait.
		EXPECT_GE(ended, signal_after);
		EXPECT_LT(ended, std::max(signal_after, blocked) + 1.0);
		EXPECT_NE(r.out.find("ERROR: read: Method/Function Failed, returning: FAILED\n"), std::string::npos);
		EXPECT_NE(r.out.find("get_data 1 0\n"), std::string::npos);
		EXPECT_EQ(r.err, "");
	}
}
