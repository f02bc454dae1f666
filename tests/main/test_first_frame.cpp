/* The first frame begins alike in every run: what start-up queued (a
 * call_deferred or a queued group call made in an autoload's or the main
 * scene's _ready, or in _initialize) runs once _initialize has returned, the
 * unique group calls first, then the others in the order queued, before the
 * first fixed step and the first idle pass, however many fixed steps the
 * clock gives the first frame. Many runs
 * side by side, with the default steps, with many fixed steps a frame and
 * with a fixed frame rate; --gtest_repeat runs more of them. */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/main/process_run.h"
#include "tests/support/temp_folder.h"

namespace {

/* A node that queues a call and a group call when it is ready, and says its
 * first _fixed_process and _process. */
const char *const QUEUES = "extends Node\n\n"
                           "var fixed_said = false\n"
                           "var idle_said = false\n\n"
                           "func say(what):\n"
                           "\tprint(get_name(), \": \", what)\n\n"
                           "func _ready():\n"
                           "\tsay(\"_ready\")\n"
                           "\tadd_to_group(\"queued\")\n"
                           "\tcall_deferred(\"say\", \"deferred\")\n"
                           "\tget_tree().call_group(SceneTree.GROUP_CALL_DEFAULT, \"queued\", \"say\", \"group call from \" + get_name())\n"
                           "\tset_process(true)\n"
                           "\tset_fixed_process(true)\n\n"
                           "func _fixed_process(delta):\n"
                           "\tif not fixed_said:\n"
                           "\t\tfixed_said = true\n"
                           "\t\tsay(\"_fixed_process\")\n\n"
                           "func _process(delta):\n"
                           "\tif not idle_said:\n"
                           "\t\tidle_said = true\n"
                           "\t\tsay(\"_process\")\n";

const char *const SCENE = "[kx_scene load_steps=2 format=1]\n\n"
                          "[ext_resource path=\"res://queues.kx\" type=\"Script\" id=1]\n\n"
                          "[node name=\"Main\" type=\"Node\"]\n\n"
                          "script/script = ExtResource( 1 )\n";

/* The job says each of its callbacks, frame by frame, and quits in its
 * second idle pass. */
const char *const JOB = "extends SceneTree\n\n"
                        "var idles = 0\n\n"
                        "func say(what):\n"
                        "\tprint(what)\n\n"
                        "func _initialize():\n"
                        "\tsay(\"_initialize\")\n"
                        "\tcall_deferred(\"say\", \"_initialize: deferred\")\n"
                        "\tcall_group(GROUP_CALL_DEFAULT, \"queued\", \"say\", \"group call from _initialize\")\n"
                        "\tcall_group(GROUP_CALL_UNIQUE, \"queued\", \"say\", \"unique group call from _initialize\")\n\n"
                        "func _iteration(delta):\n"
                        "\tsay(\"_iteration\")\n\n"
                        "func _idle(delta):\n"
                        "\tsay(\"_idle\")\n"
                        "\tidles += 1\n"
                        "\tif idles == 2:\n"
                        "\t\tquit()\n";

/* Start-up, then what it queued, in that order. */
const std::vector<std::string> STARTUP = {
	"Auto: _ready",
	"Main: _ready",
	"_initialize",
	"Auto: unique group call from _initialize",
	"Main: unique group call from _initialize",
	"Auto: deferred",
	"Auto: group call from Auto",
	"Main: deferred",
	"Auto: group call from Main",
	"Main: group call from Main",
	"_initialize: deferred",
	"Auto: group call from _initialize",
	"Main: group call from _initialize",
};

} // namespace

TEST(FirstFrame, WhatStartUpQueuedRunsBeforeTheFirstFrameInEveryRun) {
	const struct {
		const char *label;
		const char *settings;
	} rows[] = {
		{ "the default steps", "" },
		{ "many fixed steps a frame", "[physics]\n\nfixed_fps=1000\n" },
		{ "a fixed frame rate", "[debug]\n\nforce_fps=20\n" },
	};
	const int runs_per_row = 6;
	TempFolder folder("tarvo-first-frame");
	std::vector<TarvoRun> runs;
	for (size_t r = 0; r < sizeof(rows) / sizeof(rows[0]); r++) {
		const std::string project = "project" + std::to_string(r);
		folder.make_dir(project);
		folder.write(project + "/engine.cfg", std::string("[autoload]\n\nAuto=\"*res://auto.tscn\"\n\n") + rows[r].settings);
		folder.write(project + "/queues.kx", QUEUES);
		folder.write(project + "/main.tscn", SCENE);
		std::string auto_scene = SCENE;
		auto_scene.replace(auto_scene.find("\"Main\""), 6, "\"Auto\"");
		folder.write(project + "/auto.tscn", auto_scene);
		folder.write(project + "/job.kx", JOB);
		for (int i = 0; i < runs_per_row; i++)
			runs.push_back({ { "-s", "job.kx", "main.tscn" }, folder.at(project) });
	}
	const std::vector<ProcessResult> results = run_tarvo_side_by_side(runs, 30, 1 << 16);
	for (size_t i = 0; i < results.size(); i++) {
		SCOPED_TRACE(std::string(rows[i / runs_per_row].label) + ", run " + std::to_string(i % runs_per_row));
		const ProcessResult &r = results[i];
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 0);
		EXPECT_EQ(r.err, "");
		const std::vector<std::string> lines = r.lines();
		ASSERT_GE(lines.size(), STARTUP.size()) << r.out;
		EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + STARTUP.size()), STARTUP) << r.out;
		// Then the frames: each fixed step before the idle pass of its
		// frame, and nothing of start-up's queue among them.
		std::vector<std::string> frames(lines.begin() + STARTUP.size(), lines.end());
		const std::vector<std::string> fixed = { "_iteration", "Auto: _fixed_process", "Main: _fixed_process" };
		const std::vector<std::string> idle = { "_idle", "Auto: _process", "Main: _process" };
		for (const std::string &line : frames)
			EXPECT_TRUE(std::count(fixed.begin(), fixed.end(), line) || std::count(idle.begin(), idle.end(), line)) << line << " in\n"
			                                                                                                        << r.out;
		ASSERT_FALSE(frames.empty());
		EXPECT_TRUE(frames[0] == "_iteration" || frames[0] == "_idle") << r.out;
		EXPECT_GE(std::count(frames.begin(), frames.end(), "_idle"), 2) << r.out;
	}
}
