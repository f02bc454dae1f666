/* Stopping a running project from outside: SIGINT and SIGTERM are a quit
 * request, so the scene leaves the tree (its _exit_tree runs and writes a
 * file here) and the process ends with the exit code the game set; a tree
 * that does not accept quitting only hears the request, and a second signal
 * then ends the process at once. A signal also ends a blocking stream read
 * that would wait without end, and every other wait a script can start.
 * During start-up the step under way finishes and no later one begins. */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

namespace {

/* Each wait a script can start, one on the main thread (--main=KIND) and the
 * others on threads of their own. Each says "KIND waiting", waits until the
 * quit request ends it, waits the same way again and says what both gave and
 * how long each took in ms. The delay begins in delay_msec on the main thread
 * and in delay_usec on the others, then the other one; the two programs write
 * their process ids into MAIN-KIND.pid. The look-up asks a name server that
 * never answers: the job's own socket on port 53 (the run has a network and
 * a resolv.conf of its own). */
const char *const WAITS_JOB = R"(extends SceneTree

const KINDS = ["udp", "semaphore", "delay", "execute", "stubborn", "resolve"]
var main = ""
var threads = []
var dns = PacketPeerUDP.new()
var udp = PacketPeerUDP.new()
var semaphore = Semaphore.new()

func wait_once(kind, first, on_main):
	if kind == "udp":
		return udp.wait()
	if kind == "semaphore":
		return semaphore.wait()
	if kind == "delay":
		if first == on_main:
			OS.delay_msec(20000)
		else:
			OS.delay_usec(20000000)
		return "slept"
	if kind == "execute":
		return OS.execute("sh", ["-c", "echo $$ >" + main + "-execute.pid; exec sleep 20"], true, [])
	if kind == "stubborn":
		return OS.execute("sh", ["-c", "echo $$ >" + main + "-stubborn.pid; trap '' TERM; exec sleep 20"], true, [])
	return IP.resolve_hostname("quit.test", 1)

func run(kind, on_main = false):
	print(kind, " waiting")
	var t = OS.get_ticks_msec()
	var first = wait_once(kind, true, on_main)
	var first_ms = OS.get_ticks_msec() - t
	t = OS.get_ticks_msec()
	var again = wait_once(kind, false, on_main)
	print(kind, " ", first, " ", again, " ", first_ms, " ", OS.get_ticks_msec() - t)

func _initialize():
	OS.set_exit_code(7)
	print("listen ", dns.listen(53, 1), " ", udp.listen(5000, 1))
	for a in OS.get_cmdline_args():
		if a.begins_with("--main="):
			main = a.substr(7, a.length() - 7)
	for kind in KINDS:
		if kind != main:
			var t = Thread.new()
			t.start(self, "run", kind)
			threads.append(t)
	run(main, true)

func _finalize():
	for t in threads:
		t.wait_to_finish()
	print("finalize")
)";

struct WaitRow {
	const char *kind;
	std::string first;
	std::string again;
	double late; // the grace of a program that ignores SIGTERM
};

} // namespace

/* SIGTERM or SIGINT while a -s job waits in every wait a script can start at
 * once, one of them on the main thread: each ends at once with its error (the
 * program that ignores SIGTERM after the grace, SIGKILL), the same wait after
 * it returns at once, the job's _finalize runs and the process ends soon
 * after the signal (bench_stream_limits gives the time) with the job's exit
 * code, leaving no program running.
 * The six runs, one for each wait on the main thread, go side by side, each
 * in a network of its own (unshare) where the job is the name server. */
TEST(StartupStop, ASignalEndsEveryWaitAScriptCanStart) {
	const double grace = 0.5;
	const WaitRow rows[] = {
		{ "udp", "2", "2", 0 },
		{ "semaphore", "2", "2", 0 },
		{ "delay", "slept", "slept", 0 },
		{ "execute", "-1", "-1", 0 },
		{ "stubborn", "-1", "-1", grace },
		{ "resolve", "0.0.0.0", "0.0.0.0", 0 },
	};
	TempFolder job("tarvo-waits");
	job.write("engine.cfg", "");
	job.write("waits.kx", WAITS_JOB);
	job.write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");

	struct Run {
		std::unique_ptr<PeerProcess> process;
		int signal = SIGTERM;
		double signalled = 0;
	};
	std::vector<Run> runs;
	for (const WaitRow &main : rows) {
		PeerOptions options;
		options.folder = job.path;
		options.limit_seconds = 30;
		options.env.push_back("LANG=en_US.UTF-8");
		options.env.push_back("PATH=/usr/sbin:/sbin:/usr/bin:/bin");
		Run run;
		run.signal = runs.size() % 2 ? SIGINT : SIGTERM;
		run.process.reset(new PeerProcess({ "unshare", "-mn", "sh", "-c", "mount --bind \"$0\" /etc/resolv.conf && ip link set lo up && exec \"$@\"",
		                                          job.at("resolv.conf"), tarvo_binary(), "-path", job.path, "-s", "waits.kx", std::string("--main=") + main.kind },
		        options));
		runs.push_back(std::move(run));
	}
	// Every wait under way for a while, then the signal.
	std::vector<std::vector<std::string>> lines(runs.size());
	for (size_t i = 0; i < runs.size(); i++) {
		std::string line;
		while (lines[i].size() < 7 && runs[i].process->read_line(line))
			lines[i].push_back(line);
		ASSERT_EQ(lines[i].size(), 7u) << rows[i].kind;
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	for (Run &run : runs) {
		run.signalled = now_seconds();
		run.process->send_signal(run.signal);
	}

	for (size_t i = 0; i < runs.size(); i++) {
		SCOPED_TRACE(std::string("main thread in ") + rows[i].kind + ", signal " + std::to_string(runs[i].signal));
		const PeerResult &r = runs[i].process->finish();
		const double ended = now_seconds() - runs[i].signalled;
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 7);
		// Well within the waits' 20 s; bench_stream_limits measures the time itself.
		EXPECT_LT(ended, 6.0);
		EXPECT_GE(ended, grace); // the stubborn program's grace, on its own thread or the main one
		EXPECT_EQ(r.err, "");
		std::vector<std::string> seen = lines[i];
		for (const std::string &line : r.lines())
			seen.push_back(line);
		ASSERT_FALSE(seen.empty());
		EXPECT_EQ(seen.back(), "finalize");
		std::vector<std::string> waiting(seen.begin() + 1, seen.begin() + std::min<size_t>(seen.size(), 7));
		std::sort(waiting.begin(), waiting.end());
		EXPECT_EQ(seen[0], "listen 0 0");
		EXPECT_EQ(waiting, std::vector<std::string>({ "delay waiting", "execute waiting", "resolve waiting", "semaphore waiting", "stubborn waiting", "udp waiting" }));
		for (const WaitRow &row : rows) {
			SCOPED_TRACE(row.kind);
			std::string found;
			for (const std::string &line : seen)
				if (line.rfind(std::string(row.kind) + " ", 0) == 0 && line.find(" waiting") == std::string::npos)
					found = line;
			std::istringstream words(found);
			std::string kind, first, again;
			double first_ms = -1, again_ms = -1;
			words >> kind >> first >> again >> first_ms >> again_ms;
			EXPECT_EQ(first, row.first) << found;
			EXPECT_EQ(again, row.again) << found;
			EXPECT_GE(first_ms, 250 + 1000 * row.late) << found; // under way when the signal came
			EXPECT_LT(again_ms, 2000) << found;
		}
		for (const char *program : { "execute", "stubborn" }) {
			int pid = 0;
			std::ifstream(job.at(std::string(rows[i].kind) + "-" + program + ".pid")) >> pid;
			ASSERT_GT(pid, 0) << program;
			EXPECT_NE(kill(pid, 0), 0) << program << " " << pid << " still runs";
		}
	}
}

/* A job that adds many shapes to one body ends in its own time after a
 * quit request, as every job goes on to its end: each add costs its own
 * shape, not all the shapes before it (through the tree in 3D each add used
 * to send the whole list again), so the tree quits after the job and
 * _finalize runs. The job sends itself the signal before it adds. */
TEST(StartupStop, AJobAddingManyShapesEndsAfterASignal) {
	TempFolder job("tarvo-shapes");
	job.write("engine.cfg", "");
	job.write("shapes.kx", "extends SceneTree\n\n"
	                       "func _initialize():\n"
	                       "\tOS.set_exit_code(5)\n"
	                       "\tOS.execute(\"/bin/sh\", [\"-c\", \"kill -TERM $0\", str(OS.get_process_ID())], false, [])\n"
	                       "\tOS.delay_msec(20000)\n"
	                       "\tvar n = 20000\n"
	                       "\tvar body_3d = StaticBody.new()\n"
	                       "\tget_root().add_child(body_3d)\n"
	                       "\tvar body_2d = StaticBody2D.new()\n"
	                       "\tget_root().add_child(body_2d)\n"
	                       "\tvar ps = PhysicsServer\n"
	                       "\tvar rid_3d = ps.body_create(ps.BODY_MODE_STATIC)\n"
	                       "\tps.body_set_space(rid_3d, get_root().get_world().get_space())\n"
	                       "\tvar ps2 = Physics2DServer\n"
	                       "\tvar rid_2d = ps2.body_create(ps2.BODY_MODE_STATIC)\n"
	                       "\tps2.body_set_space(rid_2d, get_root().get_world_2d().get_space())\n"
	                       "\tvar sphere = SphereShape.new()\n"
	                       "\tvar circle = CircleShape2D.new()\n"
	                       "\tfor i in range(n):\n"
	                       "\t\tbody_3d.add_shape(sphere, Transform(Matrix3(), Vector3(i * 3, 0, 0)))\n"
	                       "\t\tbody_2d.add_shape(circle, Matrix32(0, Vector2(i * 3, 0)))\n"
	                       "\t\tps.body_add_shape(rid_3d, sphere.get_rid(), Transform(Matrix3(), Vector3(0, i * 3, 0)))\n"
	                       "\t\tps2.body_add_shape(rid_2d, circle.get_rid(), Matrix32(0, Vector2(0, i * 3)))\n"
	                       "\tprint(body_3d.get_shape_count(), \" \", body_2d.get_shape_count(), \" \", ps.body_get_shape_count(rid_3d), \" \", ps2.body_get_shape_count(rid_2d))\n"
	                       "\tps.free_rid(rid_3d)\n"
	                       "\tps2.free_rid(rid_2d)\n"
	                       "\n"
	                       "func _finalize():\n"
	                       "\tprint(\"finalize\")\n");
	const ProcessResult r = run_tarvo({ "-path", job.path, "-s", "shapes.kx" }, job.path, 0, SIGTERM, 60);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 5);
	EXPECT_EQ(r.out, "20000 20000 20000 20000\nfinalize\n");
	EXPECT_EQ(r.err, "");
}

namespace {

bool process_gone(int p_pid) {
	std::ifstream stat("/proc/" + std::to_string(p_pid) + "/stat");
	std::string pid, name, state;
	if (!(stat >> pid >> name >> state))
		return true;
	return state == "Z"; // ended, not yet collected by whoever took it over
}

} // namespace

/* A second signal while a blocking execute gives its program, which ignores
 * SIGTERM, the grace: the engine dies of the signal at once, as a shell shows
 * it (143, 130), with no _finalize, and the program dies with it. */
TEST(StartupStop, ASecondSignalLeavesNoProgramOfABlockingExecute) {
	TempFolder job("tarvo-second");
	job.write("engine.cfg", "");
	job.write("job.kx", "extends SceneTree\n\n"
	                    "func _initialize():\n"
	                    "\tOS.set_exit_code(7)\n"
	                    "\tprint(\"running\")\n"
	                    "\tOS.execute(\"sh\", [\"-c\", \"echo $$ >\" + OS.get_cmdline_args()[2].substr(2, 9) + \".pid; trap '' TERM; exec sleep 20\"], true, [])\n"
	                    "\tprint(\"ended\")\n\n"
	                    "func _finalize():\n"
	                    "\tprint(\"finalize\")\n");
	const int signals[] = { SIGTERM, SIGINT };
	std::vector<std::unique_ptr<PeerProcess>> runs;
	for (int sig : signals) {
		PeerOptions options;
		options.folder = job.path;
		options.limit_seconds = 30;
		runs.emplace_back(new PeerProcess({ tarvo_binary(), "-path", job.path, "-s", "job.kx", "--" + std::to_string(sig) }, options));
	}
	for (auto &run : runs) {
		std::string line;
		ASSERT_TRUE(run->read_line(line));
		EXPECT_EQ(line, "running");
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	for (size_t i = 0; i < runs.size(); i++)
		runs[i]->send_signal(signals[i]);
	std::this_thread::sleep_for(std::chrono::milliseconds(200)); // inside the program's grace
	for (size_t i = 0; i < runs.size(); i++)
		runs[i]->send_signal(signals[i]);
	for (size_t i = 0; i < runs.size(); i++) {
		SCOPED_TRACE(signals[i]);
		const PeerResult &r = runs[i]->finish();
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 128 + signals[i]);
		EXPECT_EQ(r.out, "");
		int pid = 0;
		std::ifstream(job.at(std::to_string(signals[i]) + ".pid")) >> pid;
		ASSERT_GT(pid, 0);
		bool gone = false;
		for (int wait = 0; wait < 100 && !gone; wait++) {
			gone = process_gone(pid);
			if (!gone)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		EXPECT_TRUE(gone) << pid;
	}
}

namespace {

/* A job (-s job.kx, exit code 7 from its _initialize) with an autoload and
 * a main scene, each a node holding a sub-resource whose script says "auto
 * loading" or "main loading" as the load reaches it. Each step says what it
 * is at, and the step that --wait=STEP names waits after its line in a delay
 * that only the quit request ends: the signal sent once that line is read
 * lands in that step, however fast the machine. */
struct StartupStopProject : TempFolder {
	StartupStopProject()
	    : TempFolder("tarvo-startup-stop") {
		write("engine.cfg", "[autoload]\n\nAuto=\"*res://auto.tscn\"\n");
		write("mark.kx", "extends Resource\n\n"
		                 "export var what = \"\" setget set_what\n\n"
		                 "func set_what(p_what):\n"
		                 "\twhat = p_what\n"
		                 "\tprint(what, \" loading\")\n"
		                 "\tif (\"--wait=\" + what) in OS.get_cmdline_args():\n"
		                 "\t\tOS.delay_msec(20000)\n");
		write("node.kx", "extends Node\n\n"
		                 "export(Resource) var mark\n\n"
		                 "func _ready():\n"
		                 "\tprint(get_name(), \" ready\")\n"
		                 "\tif (\"--wait=\" + get_name()) in OS.get_cmdline_args():\n"
		                 "\t\tOS.delay_msec(20000)\n\n"
		                 "func _exit_tree():\n"
		                 "\tprint(get_name(), \" exit_tree\")\n");
		write("auto.tscn", scene("Auto", "auto"));
		write("main.tscn", scene("Main", "main"));
		write("job.kx", "extends SceneTree\n\n"
		                "func _initialize():\n"
		                "\tOS.set_exit_code(7)\n"
		                "\tprint(\"initialize\")\n"
		                "\tif \"--wait=initialize\" in OS.get_cmdline_args():\n"
		                "\t\tOS.delay_msec(20000)\n\n"
		                "func _finalize():\n"
		                "\tprint(\"finalize\")\n");
	}

	static std::string scene(const std::string &p_node, const std::string &p_what) {
		return "[kx_scene load_steps=3 format=1]\n\n"
		       "[ext_resource path=\"res://node.kx\" type=\"Script\" id=1]\n"
		       "[ext_resource path=\"res://mark.kx\" type=\"Script\" id=2]\n\n"
		       "[sub_resource type=\"Resource\" id=1]\n\n"
		       "script/script = ExtResource( 2 )\n"
		       "what = \"" +
		        p_what + "\"\n\n"
		                 "[node name=\"" +
		        p_node + "\" type=\"Node\"]\n\n"
		                 "script/script = ExtResource( 1 )\n"
		                 "mark = SubResource( 1 )\n";
	}
};

/* Runs the program with the signals p_pending blocked and sent to itself
 * before it starts: they wait for the engine to unblock them, which it does
 * first of all. */
std::vector<std::string> with_pending_signals(const std::vector<int> &p_pending, const std::vector<std::string> &p_argv) {
	std::string sigs;
	for (int sig : p_pending)
		sigs += (sigs.empty() ? "" : ", ") + std::to_string(sig);
	std::vector<std::string> argv = { "python3", "-c",
		"import os, signal, sys\n"
		"signal.pthread_sigmask(signal.SIG_BLOCK, {" +
		        sigs + "})\n"
		               "for s in [" +
		        sigs + "]:\n"
		               "\tos.kill(os.getpid(), s)\n"
		               "os.execv(sys.argv[1], sys.argv[1:])\n" };
	argv.insert(argv.end(), p_argv.begin(), p_argv.end());
	return argv;
}

const std::vector<std::string> STARTED = { "auto loading", "main loading", "Auto ready", "Main ready", "initialize" };
const std::vector<std::string> QUIT = { "finalize", "Main exit_tree", "Auto exit_tree" };

std::vector<std::string> joined(std::vector<std::string> p_first, const std::vector<std::string> &p_then) {
	p_first.insert(p_first.end(), p_then.begin(), p_then.end());
	return p_first;
}

struct StartupStopRow {
	const char *label;
	const char *wait; // the step that waits for the signal; empty: it is there before the process
	const char *marker; // the line after which that step waits
	std::vector<std::string> out;
	int exit_code;
};

} // namespace

/* SIGTERM and SIGINT at each step of start-up: the step under way finishes
 * (a wait in it ends at once), no later one begins, and the run ends as after
 * quit(). Before the main loop starts nothing more runs: no _ready, no
 * _initialize, so no _finalize, and the exit code is 0. Once the tree has
 * begun to start (its nodes' _ready, then _initialize) that start finishes,
 * and the tree quits, with _finalize and the job's exit code. Each case runs
 * in its own process, side by side, once with each signal. */
TEST(StartupStop, ASignalDuringStartUpEndsItAfterTheStepUnderWay) {
	const StartupStopRow rows[] = {
		{ "before the settings are read", "", "", {}, 0 },
		{ "during an autoload's load", "auto", "auto loading", { "auto loading" }, 0 },
		{ "during the main scene's load", "main", "main loading", { "auto loading", "main loading" }, 0 },
		{ "in an autoload's _ready", "Auto", "Auto ready", joined(STARTED, QUIT), 7 },
		{ "in _initialize", "initialize", "initialize", joined(STARTED, QUIT), 7 },
	};
	StartupStopProject project;
	struct Run {
		const StartupStopRow *row;
		int signal;
		std::unique_ptr<PeerProcess> process;
		std::vector<std::string> seen;
	};
	std::vector<Run> runs;
	for (const StartupStopRow &row : rows) {
		for (int sig : { SIGTERM, SIGINT }) {
			PeerOptions options;
			options.folder = project.path;
			options.limit_seconds = 15; // a wait the request did not end takes 20 s
			options.env.push_back("LANG=en_US.UTF-8");
			std::vector<std::string> argv = { tarvo_binary(), "-s", "job.kx", "main.tscn", std::string("--wait=") + row.wait };
			if (*row.wait == '\0')
				argv = with_pending_signals({ sig }, argv);
			runs.push_back({ &row, sig, std::unique_ptr<PeerProcess>(new PeerProcess(argv, options)), {} });
		}
	}
	for (Run &run : runs) {
		if (*run.row->wait == '\0')
			continue;
		std::string line;
		while (run.process->read_line(line)) {
			run.seen.push_back(line);
			if (line == run.row->marker)
				break;
		}
		run.process->send_signal(run.signal);
	}
	for (Run &run : runs) {
		SCOPED_TRACE(std::string(run.row->label) + ", signal " + std::to_string(run.signal));
		const PeerResult &r = run.process->finish();
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, run.row->exit_code);
		EXPECT_EQ(r.err, "");
		std::vector<std::string> seen = run.seen;
		for (const std::string &line : r.lines())
			seen.push_back(line);
		EXPECT_EQ(seen, run.row->out);
	}
}

/* Two stop signals that came before the engine could hear them: the first is
 * the quit request, the second ends the process at once, dead of it, as it
 * does later in the run. */
TEST(StartupStop, ASecondSignalDuringStartUpEndsTheProcessAtOnce) {
	StartupStopProject project;
	PeerOptions options;
	options.folder = project.path;
	options.limit_seconds = 15;
	const PeerResult r = run_peer(with_pending_signals({ SIGINT, SIGTERM }, { tarvo_binary(), "-s", "job.kx", "main.tscn" }), options);
	EXPECT_FALSE(r.timed_out);
	// Which of the two is handled first is the system's choice.
	EXPECT_TRUE(r.exit_code == 128 + SIGINT || r.exit_code == 128 + SIGTERM) << r.exit_code;
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "");
}

/* A quit request while start-up waits for the file server's answer to its
 * password (the server here takes the connection and the password, and
 * says nothing): the wait ends, and the run ends as a stop, not as a file
 * server that cannot be reached (no report, no help text, exit code 0). */
TEST(StartupStop, ASignalWhileTheFileServerIsAwaitedEndsStartUpQuietly) {
	for (int sig : { SIGTERM, SIGINT }) {
		SCOPED_TRACE(sig);
		SilentListener server;
		ASSERT_GT(server.port, 0);
		TempFolder cwd("tarvo-rfs-stop");
		PeerOptions options;
		options.folder = cwd.path;
		options.limit_seconds = 15;
		PeerProcess tarvo({ tarvo_binary(), "-rfs", "127.0.0.1:" + std::to_string(server.port), "-rfs_pass", "pw" }, options);
		const int conn = accept(server.fd, nullptr, nullptr);
		ASSERT_GE(conn, 0);
		char password[6]; // its length in 4 bytes, then its 2
		size_t got = 0;
		while (got < sizeof(password)) {
			const ssize_t n = read(conn, password + got, sizeof(password) - got);
			if (n <= 0)
				break;
			got += n;
		}
		EXPECT_EQ(got, sizeof(password));
		tarvo.send_signal(sig);
		const PeerResult &r = tarvo.finish();
		close(conn);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 0);
		// The cut read's own report, as a blocking read's in the game.
		const std::vector<std::string> lines = r.lines();
		ASSERT_EQ(lines.size(), 2u) << r.out;
		EXPECT_EQ(lines[0], "ERROR: read: Method/Function Failed, returning: FAILED");
		EXPECT_EQ(lines[1].rfind("   At: drivers/unix/stream_peer_tcp_posix.cpp:", 0), 0u) << lines[1];
		EXPECT_EQ(r.err, "");
	}
}
