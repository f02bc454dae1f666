/* Scripts that free what the engine is using, each run by the tarvo
 * executable in a process of its own (they touch the engine's shutdown):
 * freeing the root viewport, the running tree or an engine singleton is
 * refused with the deletion's report and the script goes on; an object
 * freed inside a signal it emits, its own callback, a timer's timeout, a
 * tween's step or a group call goes once the engine's call returns; a signal
 * loop through engine methods alone ends with one report, also on a script
 * thread. Each run ends with the exit code the script set, and leaves no
 * object behind. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/main/script_run.h"

namespace {

const char *const REFUSED = "ERROR: _deletion_refused: Condition ' data.blocked>0 ' is true.";

std::string loop_report(const char *p_signal) {
	return std::string("ERROR: emit_signal: Signal '") + p_signal + "' not emitted: signals are emitted 128 deep inside one another, or the stack is nearly full (a handler that emits the signal again?).";
}

} // namespace

TEST(BusyFreeRun, EachSequenceEndsWithItsReportAndTheScriptsExitCode) {
	const struct {
		const char *what;
		const char *script; // after "extends SceneTree"; it sets exit code 3, or ends by SCRIPT_ENDER
		const char *out;
		std::vector<std::string> reports;
	} rows[] = {
		{ "the root viewport freed", R"(
func _initialize():
	get_root().free()
	print("went on ", get_root().get_name())
	OS.set_exit_code(3)
	quit()
)",
		        "went on root\n", { REFUSED } },
		{ "the root viewport queued for deletion", R"(
func _initialize():
	get_root().queue_free()
	print("went on ", get_root().is_queued_for_deletion())
	OS.set_exit_code(3)
	quit()
)",
		        "went on False\n", { REFUSED } },
		{ "the root viewport freed from _idle", R"(
var done = false
func _idle(delta):
	if done:
		return
	done = true
	get_root().free()
	print("went on ", get_root().get_name())
	OS.set_exit_code(3)
	quit()
)",
		        "went on root\n", { REFUSED } },
		{ "the running tree freed from its own _initialize", R"(
func _initialize():
	free()
	print("went on ", get_root().get_name())
	OS.set_exit_code(3)
	quit()
)",
		        "went on root\n", { REFUSED } },
		{ "the running tree freed from a node's _process", R"(
class N:
	extends Node
	func _process(delta):
		set_process(false)
		get_tree().free()
		print("went on ", get_tree().get_root().get_name())
		OS.set_exit_code(3)
		get_tree().quit()
func _initialize():
	var n = N.new()
	get_root().add_child(n)
	n.set_process(true)
)",
		        "went on root\n", { REFUSED } },
		{ "an engine singleton freed", R"(
func _initialize():
	OS.free()
	print("went on ", OS.get_ticks_msec() >= 0)
	OS.set_exit_code(3)
	quit()
)",
		        "went on True\n", { REFUSED } },
		{ "a node freed in its renamed handler", R"(
var n
func on_renamed():
	n.free()
	print("freed in renamed ", n == null)
func _initialize():
	n = Node.new()
	get_root().add_child(n)
	n.connect("renamed", self, "on_renamed")
	n.set_name("x")
	print("went on ", n == null, " ", get_root().get_child_count())
	OS.set_exit_code(3)
	quit()
)",
		        "freed in renamed False\nwent on True 0\n", {} },
		{ "a node's renamed connected to its own free", R"(
func _initialize():
	var n = Node.new()
	get_root().add_child(n)
	n.connect("renamed", n, "free")
	n.set_name("x")
	print("went on ", n == null, " ", get_root().get_child_count())
	OS.set_exit_code(3)
	quit()
)",
		        "went on True 0\n", {} },
		{ "an AnimationPlayer freed in its animation_started, from play and from its step", R"(
var p
func on_started(name):
	p.free()
	print("freed in animation_started ", name, " ", p == null)
func player():
	p = AnimationPlayer.new()
	get_root().add_child(p)
	var a = Animation.new()
	a.set_length(0.05)
	p.add_animation("a", a)
	p.add_animation("b", a)
func _initialize():
	player()
	p.connect("animation_started", self, "on_started")
	p.play("a")
	print("went on ", p == null)
	player()
	p.play("a")
	p.queue("b")
	p.connect("animation_started", self, "on_started")
const END_FRAME = 20
func ending():
	return str(p == null, " ", get_root().get_child_count())
)",
		        "freed in animation_started a False\nwent on True\nfreed in animation_started b False\nend True 0\n", {} },
		{ "an AnimationPlayer freed in its finished", R"(
var p
func on_finished():
	p.free()
	print("freed in finished ", p == null)
func _initialize():
	p = AnimationPlayer.new()
	get_root().add_child(p)
	var a = Animation.new()
	a.set_length(0.02)
	p.add_animation("a", a)
	p.connect("finished", self, "on_finished")
	p.play("a")
const END_FRAME = 10
func ending():
	return str(p == null, " ", get_root().get_child_count())
)",
		        "freed in finished False\nend True 0\n", {} },
		{ "a Timer freed in its timeout", R"(
var t
func on_timeout():
	t.free()
	print("freed in timeout ", t == null)
func _initialize():
	t = Timer.new()
	t.set_wait_time(0.01)
	get_root().add_child(t)
	t.connect("timeout", self, "on_timeout")
	t.start()
const END_FRAME = 10
func ending():
	return str(t == null, " ", get_root().get_child_count())
)",
		        "freed in timeout False\nend True 0\n", {} },
		{ "a Tween freed in its tween_step", R"(
var tw
func on_step(object, key, elapsed, value):
	tw.free()
	print("freed in tween_step ", tw == null)
func _initialize():
	var n = Node2D.new()
	get_root().add_child(n)
	tw = Tween.new()
	get_root().add_child(tw)
	tw.interpolate_property(n, "transform/pos", Vector2(), Vector2(10, 0), 1, Tween.TRANS_LINEAR, Tween.EASE_IN)
	tw.connect("tween_step", self, "on_step")
	tw.start()
const END_FRAME = 10
func ending():
	return str(tw == null, " ", get_root().get_child_count())
)",
		        "freed in tween_step False\nend True 1\n", {} },
		{ "a node freed in its _enter_tree, _ready, _exit_tree and _process", R"(
class N:
	extends Node
	var when
	func _init(w):
		when = w
	func _enter_tree():
		if when == "enter":
			free()
	func _ready():
		if when == "ready":
			free()
	func _exit_tree():
		if when == "exit":
			free()
	func _process(delta):
		if when == "process":
			free()
			print("process went on ", get_name())
var left = []
func _initialize():
	for w in ["enter", "ready", "exit", "process"]:
		var n = N.new(w)
		n.set_name(w)
		get_root().add_child(n)
		print(w, " after add_child: ", n == null)
		if w == "exit":
			get_root().remove_child(n)
			print(w, " after remove_child: ", n == null)
		if w == "process":
			n.set_process(true)
			left.append(n)
const END_FRAME = 3
func ending():
	return str(left[0] == null, " ", get_root().get_child_count())
)",
		        "enter after add_child: True\nready after add_child: True\nexit after add_child: False\nexit after remove_child: True\n"
		        "process after add_child: False\nprocess went on process\nend True 0\n",
		        {} },
		{ "a parent freed from its child's _process", R"(
class Child:
	extends Node
	func _process(delta):
		set_process(false)
		get_parent().free()
		print("child went on ", is_inside_tree(), " ", get_parent() == null)
var parent
var child
func _initialize():
	parent = Node.new()
	child = Child.new()
	parent.add_child(child)
	get_root().add_child(parent)
	child.set_process(true)
const END_FRAME = 3
func ending():
	return str(parent == null, " ", child == null, " ", get_root().get_child_count())
)",
		        "child went on False True\nend True True 0\n", {} },
		{ "members freed by a realtime call_group", R"(
class M:
	extends Node
	func hit():
		free()
		print("hit went on ", get_name())
func _initialize():
	for name in ["a", "b"]:
		var m = M.new()
		m.set_name(name)
		get_root().add_child(m)
		m.add_to_group("g")
	call_group(SceneTree.GROUP_CALL_REALTIME, "g", "hit")
	print("went on ", get_root().get_child_count())
	OS.set_exit_code(3)
	quit()
)",
		        "hit went on a\nhit went on b\nwent on 0\n", {} },
		{ "a signal loop through set_name", R"(
func _initialize():
	var n = Node.new()
	get_root().add_child(n)
	n.connect("renamed", n, "set_name", ["b"])
	n.set_name("a")
	print("went on ", n.get_name())
	OS.set_exit_code(3)
	quit()
)",
		        "went on b\n", { loop_report("renamed") } },
		{ "a signal loop through emit_signal", R"(
func _initialize():
	var t = Timer.new()
	t.connect("timeout", t, "emit_signal", ["timeout"])
	t.emit_signal("timeout")
	print("went on")
	t.free()
	OS.set_exit_code(3)
	quit()
)",
		        "went on\n", { loop_report("timeout") } },
		{ "a signal loop through emit_signal on a script thread", R"(
func work(u):
	var t = Timer.new()
	t.connect("timeout", t, "emit_signal", ["timeout"])
	t.emit_signal("timeout")
	t.free()
	return "thread went on"
func _initialize():
	var thread = Thread.new()
	thread.start(self, "work", null)
	print(thread.wait_to_finish())
	OS.set_exit_code(3)
	quit()
)",
		        "thread went on\n", { loop_report("timeout") } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		const ProcessResult r = run_main_script(std::string("extends SceneTree\n") + row.script);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 3);
		const ScriptRunOutput output(r.out);
		EXPECT_EQ(output.printed, row.out);
		EXPECT_EQ(output.reports, row.reports) << r.out; // no leak warning at the end either
	}
}
