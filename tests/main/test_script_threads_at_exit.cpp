/* Script threads still running when the program ends, each row in its own
 * run of tarvo: the end waits for them (their script's "_finalize" and the
 * nodes' "_exit_tree" may stop them), and one still running after the wait
 * is reported and the process ends there with the program's exit code,
 * freeing nothing the thread may use: no crash, no report of the freed
 * memory it would have run on (the sanitizer builds run these too; the
 * process ends by _Exit, which the leak check does not see). */
#include <gtest/gtest.h>

#include <string>

#include "tests/main/process_run.h"
#include "tests/support/temp_folder.h"

namespace {

const char *const LOOP = "var count = 0\n\nfunc loop(u):\n\twhile true:\n\t\tcount += 1\n\t\tOS.delay_usec(10)\n";

/* A loop that stop() ends, its flag read and written under a Mutex. */
const char *const STOPPABLE = "var running = true\nvar lock = Mutex.new()\nvar t\n\n"
                              "func going():\n\tlock.lock()\n\tvar go = running\n\tlock.unlock()\n\treturn go\n\n"
                              "func loop(u):\n\twhile going():\n\t\tOS.delay_usec(10)\n\treturn \"stopped\"\n\n"
                              "func stop():\n\tlock.lock()\n\trunning = false\n\tlock.unlock()\n\treturn t.wait_to_finish()\n\n";

std::string still_running(const char *p_method, int p_exit_code) {
	return std::string("ERROR: await_at_exit: Thread '") + p_method + "' is still running 2 s after the end of the program: the process ends now, with exit code " +
	        std::to_string(p_exit_code) + ", and frees nothing the thread may use.\n   At: core/os/thread.cpp:";
}

struct Row {
	const char *name;
	std::string settings; // engine.cfg after the [application] header
	std::string main; // main.kx, run with -s unless the settings name a main scene
	std::string node; // node.kx, when the row has one
	int exit_code;
	std::string out;
	const char *thread; // the method of the thread reported, or none
};

} // namespace

TEST(ScriptThreadsAtExit, TheEndWaitsThenReportsAndKeepsTheExitCode) {
	const std::string tree_adds_node = "extends SceneTree\n\nfunc _initialize():\n\tvar n = Node.new()\n\tn.set_script(load(\"res://node.kx\"))\n\tget_root().add_child(n)\n";
	const Row rows[] = {
		// The sequence: the tree's own script, its member counted on.
		{ "the tree's script, forever", "", std::string("extends SceneTree\n\n") + LOOP + "var t\n\nfunc _initialize():\n\tOS.set_exit_code(3)\n\tt = Thread.new()\n\tt.start(self, \"loop\")\n\tquit()\n", "", 3, "", "loop" },
		{ "a node in the tree, forever", "", tree_adds_node,
		        std::string("extends Node\n\n") + LOOP + "var t\n\nfunc _ready():\n\tt = Thread.new()\n\tt.start(self, \"loop\")\n\tOS.set_exit_code(5)\n\tget_tree().quit()\n", 5, "", "loop" },
		{ "a main loop script, forever", "", std::string("extends MainLoop\n\n") + LOOP + "var t\n\nfunc _initialize():\n\tt = Thread.new()\n\tt.start(self, \"loop\")\n\nfunc _iteration(d):\n\treturn true\n\nfunc _finalize():\n\tprint(\"finalize\")\n", "", 0, "finalize\n", "loop" },
		{ "let go, waiting on a semaphore", "", "extends SceneTree\n\nfunc blocked(s):\n\ts.wait()\n\nfunc _initialize():\n\tThread.new().start(self, \"blocked\", Semaphore.new())\n\tquit()\n", "", 0, "", "blocked" },
		// A start that fails waits before it frees the autoloads. The thread
		// touches nothing the start is still making: an object of its own, no
		// global name (the globals grow while the autoloads are made).
		{ "an autoload's thread when start fails", "main_scene=\"res://main.tscn\"\n\n[autoload]\n\nworker=\"*res://node.kx\"\n", "",
		        "extends Node\n\nclass Worker:\n\textends Reference\n\tfunc hold(s):\n\t\ts.wait()\n\n"
		        "var t\n\nfunc _init():\n\tt = Thread.new()\n\tt.start(Worker.new(), \"hold\", Semaphore.new())\n",
		        1, "", "hold" },
		{ "ends within the wait", "", "extends SceneTree\n\nvar t\n\nfunc work(u):\n\tOS.delay_msec(300)\n\tprint(\"work done\")\n\nfunc _initialize():\n\tOS.set_exit_code(4)\n\tt = Thread.new()\n\tt.start(self, \"work\")\n\tquit()\n", "", 4, "work done\n", nullptr },
		{ "stopped by the node's _exit_tree", "", tree_adds_node,
		        std::string("extends Node\n\n") + STOPPABLE + "func _ready():\n\tt = Thread.new()\n\tt.start(self, \"loop\")\n\tget_tree().quit()\n\nfunc _exit_tree():\n\tprint(stop())\n",
		        0, "stopped\n", nullptr },
		{ "stopped by the tree's _finalize", "",
		        std::string("extends SceneTree\n\n") + STOPPABLE + "func _initialize():\n\tt = Thread.new()\n\tt.start(self, \"loop\")\n\tquit()\n\nfunc _finalize():\n\tprint(stop())\n",
		        "", 0, "stopped\n", nullptr },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		TempFolder project("tarvo-threads-exit");
		project.write("engine.cfg", "[application]\n\n" + row.settings);
		if (!row.main.empty())
			project.write("main.kx", row.main);
		if (!row.node.empty())
			project.write("node.kx", row.node);
		std::vector<std::string> args = { "-path", project.path };
		if (row.settings.find("main_scene") != std::string::npos) {
			// The main scene's script does not compile: start fails.
			project.write("main.tscn", "[kx_scene load_steps=2 format=1]\n\n[ext_resource path=\"res://broken.kx\" type=\"Script\" id=1]\n\n"
			                           "[node name=\"Main\" type=\"Node\"]\n\nscript/script = ExtResource( 1 )\n");
			project.write("broken.kx", "extends Node\n\nfunc _ready(\n");
		} else {
			args.push_back("-s");
			args.push_back("main.kx");
		}
		const ProcessResult r = run_tarvo(args, project.path, 0, SIGTERM, 60);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, row.exit_code);
		EXPECT_EQ(r.err, "");
		if (!row.thread) {
			EXPECT_EQ(r.out, row.out);
			continue;
		}
		// The report of the thread comes last (after the start failure's
		// own), and nothing follows its "At:" line.
		const std::string report = still_running(row.thread, row.exit_code);
		const size_t at = r.out.find(report);
		EXPECT_NE(at, std::string::npos) << r.out;
		if (at == std::string::npos)
			continue;
		EXPECT_EQ(r.out.find('\n', at + report.size()), r.out.size() - 1) << r.out;
		if (row.exit_code != 1) {
			EXPECT_EQ(r.out.substr(0, at), row.out);
		}
	}
}

/* The order of the end that lets the tree's own threads finish on what they
 * use: "_finalize", then the nodes leave the tree ("_exit_tree" may still
 * call the tree's script), then the wait, then the tree's script goes, then
 * the nodes are freed. */
TEST(ScriptThreadsAtExit, TheTreesScriptLastsUntilTheNodesHaveLeft) {
	TempFolder project("tarvo-threads-exit");
	project.write("engine.cfg", "[application]\n\n");
	project.write("main.kx", "extends SceneTree\n\nfunc note(what):\n\tprint(\"the tree's script hears \", what)\n\n"
	                         "func _initialize():\n\tvar n = Node.new()\n\tn.set_script(load(\"res://node.kx\"))\n\tget_root().add_child(n)\n\tquit()\n\n"
	                         "func _finalize():\n\tprint(\"finalize\")\n");
	project.write("node.kx", "extends Node\n\nfunc _exit_tree():\n\tget_tree().note(\"exit_tree\")\n\n"
	                         "func _notification(what):\n\tif what == NOTIFICATION_PREDELETE:\n\t\tprint(\"freed, the tree's script gone: \", not OS.get_main_loop().has_method(\"note\"))\n");
	const ProcessResult r = run_tarvo({ "-path", project.path, "-s", "main.kx" }, project.path, 0, SIGTERM, 60);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_EQ(r.out, "finalize\nthe tree's script hears exit_tree\nfreed, the tree's script gone: True\n");
	EXPECT_EQ(r.err, "");
}
