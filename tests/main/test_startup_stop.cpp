/* Stopping a running project from outside: SIGINT and SIGTERM are a quit
 * request, so the scene leaves the tree (its _exit_tree runs and writes a
 * file here) and the process ends with the exit code the game set; a tree
 * that does not accept quitting only hears the request, and a second signal
 * then ends the process at once. */
#include <gtest/gtest.h>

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

} // namespace
