/* A script's deferred calls made in a frame that builds a large tree, run
 * by the tarvo executable, side by side: the engine's own updates of the
 * nodes (redraws, draw-order sorts, containers' sorts and minimum sizes,
 * tweens' erasures of spent records) are more than the message queue holds,
 * yet every deferred call runs, each once and in order, every update does
 * its work and nothing reports a full queue. The runs have a queue of 8
 * kilobytes (511 messages without values); the scene's own tests fill the
 * one of the default size. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/main/script_run.h"

namespace {

struct Row {
	const char *what;
	const char *script; // after "extends SceneTree"; it prints on frame 2 and sets exit code 3
	const char *out;
};

/* Each row counts its calls in `ran` and prints them on the second frame. */
const char *const COUNTED = R"(
var ran = []
var frames = 0
func hit(i):
	ran.append(i)
func _idle(delta):
	frames += 1
	if frames == 2:
		print("ran ", ran)
		print(summary())
		OS.set_exit_code(3)
		quit()
)";

void expect_rows(const std::vector<Row> &p_rows, const std::string &p_engine_cfg) {
	std::vector<std::string> scripts;
	for (const Row &row : p_rows)
		scripts.push_back(std::string("extends SceneTree\n") + COUNTED + row.script);
	const std::vector<ProcessResult> results = run_main_scripts(scripts, 0, 120, 1 << 20, p_engine_cfg);
	for (size_t i = 0; i < results.size(); i++) {
		SCOPED_TRACE(p_rows[i].what);
		const ProcessResult &r = results[i];
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 3);
		const ScriptRunOutput output(r.out);
		EXPECT_EQ(output.printed, p_rows[i].out);
		EXPECT_EQ(output.reports, std::vector<std::string>()) << r.out.substr(0, 4000);
	}
}

} // namespace

TEST(DeferredCallsRun, EveryCallOfAFrameThatBuildsALargeTreeRuns) {
	const std::vector<Row> rows = {
		{ "600 Node2D, each second one the parent of the next two", R"(
func _initialize():
	var at = get_root()
	for i in range(600):
		var n = Node2D.new()
		at.add_child(n)
		if i % 2 == 0:
			at = n
		if i % 60 == 0:
			call_deferred("hit", i)
	call_deferred("hit", -1)
func summary():
	return str("nodes ", get_node_count())
)",
		        "ran [0, 60, 120, 180, 240, 300, 360, 420, 480, 540, -1]\nnodes 601\n" },
		{ "150 boxes of two buttons each, under one box", R"(
var boxes = []
func _initialize():
	var top = VBoxContainer.new()
	get_root().add_child(top)
	for i in range(150):
		var box = HBoxContainer.new()
		top.add_child(box)
		boxes.append(box)
		for j in range(2):
			var b = Button.new()
			b.set_text("button")
			box.add_child(b)
		if i % 25 == 0:
			call_deferred("hit", i)
func summary():
	var laid = 0
	for box in boxes:
		if box.get_child(1).get_pos().x > box.get_child(0).get_pos().x and box.get_size().y > 0:
			laid += 1
	return str("laid out ", laid)
)",
		        "ran [0, 25, 50, 75, 100, 125]\nlaid out 150\n" },
		{ "600 tweens started in one frame", R"(
var completed = 0
func done(object, key):
	completed += 1
func _initialize():
	for i in range(600):
		var n = Node2D.new()
		var t = Tween.new()
		get_root().add_child(n)
		n.add_child(t)
		# Done within the first frame, whose step is the time since start-up.
		t.interpolate_property(n, "transform/pos", Vector2(0, 0), Vector2(10, 10), 0.000001, Tween.TRANS_LINEAR, Tween.EASE_IN)
		t.connect("tween_complete", self, "done")
		t.start()
		if i % 150 == 0:
			call_deferred("hit", i)
func summary():
	return str("completed ", completed)
)",
		        "ran [0, 150, 300, 450]\ncompleted 600\n" },
	};
	expect_rows(rows, "[core]\nmessage_queue_size_kb=8\n");
}
