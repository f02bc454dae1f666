/* Functions resumed after a yield that free their object, each run by the
 * tarvo executable in a process of its own, several side by side: whatever
 * frees it (free, queue_free, a parent's free, another object's function, a
 * set_script), the function goes on to its end on a whole object, and the
 * object goes once the engine's call that resumed it returns. A state of an
 * object that went never runs: one waiting on a signal leaves it with the
 * object (also one the function left pending by yielding again), and one held
 * elsewhere is refused with its report. Each run ends with the exit code the
 * script set and leaves no object behind. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/main/script_run.h"

namespace {

/* A victim under a parent, and a watcher beside the parent that hears the
 * victim's signal and kills on request. The victim's run() waits (WAIT),
 * frees itself (FREE) and then uses what it has. */
const char *const VICTIM = R"KX(extends SceneTree
class N:
	extends Node
	signal pinged
	var value = 7
	var watcher
	func hello():
		return "hello"
	func kill(who):
		who.free()
	func on_pinged():
		print("pinged")
	func run():
		WAIT
		var id = get_instance_ID()
		FREE
		value += 1
		print(value, " ", get_name(), " ", is_queued_for_deletion(), " ", instance_from_id(id) != null)
		print(hello() if get_script() != null else "no script")
		emit_signal("pinged")
		print("returns")
var parent
var victim
var watcher
var state
func resume_state():
	state.resume()
func _initialize():
	parent = Node.new()
	get_root().add_child(parent)
	victim = N.new()
	victim.set_name("victim")
	parent.add_child(victim)
	watcher = N.new()
	get_root().add_child(watcher)
	victim.watcher = watcher
	victim.connect("pinged", watcher, "on_pinged")
	state = victim.run()
	START
const END_FRAME = 3
func ending():
	return str(victim == null, " ", parent == null, " ", get_root().get_child_count())
)KX";

std::string replaced(std::string p_text, const std::string &p_mark, const std::string &p_with) {
	const size_t at = p_text.find(p_mark);
	return at == std::string::npos ? p_text : p_text.replace(at, p_mark.size(), p_with);
}

std::string gone(const char *p_function) {
	return std::string("ERROR: resume: Cannot resume '") + p_function + "': its instance is gone.";
}

} // namespace

TEST(ResumedFreeRun, EachWayOfFreeingEndsWithTheFunctionAndTheScriptsExitCode) {
	const struct {
		const char *way;
		const char *free;
		const char *out; // what run() printed, then the ending: victim and parent freed, the root's children
	} ways[] = {
		// A freed object emits nothing: it is gone for its connections.
		{ "free", "free()", "8 victim True True\nhello\nreturns\nend True False 2\n" },
		{ "queue_free", "queue_free()", "8 victim True True\nhello\npinged\nreturns\nend True False 2\n" },
		{ "a parent's free", "get_parent().free()", "8 victim True True\nhello\nreturns\nend True True 1\n" },
		{ "another object's function", "watcher.kill(self)", "8 victim True True\nhello\nreturns\nend True False 2\n" },
		// The function runs to its end on the variables of the script it began in.
		{ "set_script(null)", "set_script(null)", "8 victim False True\nno script\npinged\nreturns\nend False False 2\n" },
		{ "set_script of the same script", "var me = get_script()\n\t\tset_script(null)\n\t\tset_script(me)",
		        "8 victim False True\nhello\npinged\nreturns\nend False False 2\n" },
	};
	const struct {
		const char *how;
		const char *wait;
		const char *start;
	} resumers[] = {
		{ "by the tree's idle_frame", "yield(get_tree(), \"idle_frame\")", "pass" },
		{ "by resume() in a deferred call", "yield()", "call_deferred(\"resume_state\")" },
	};
	std::vector<std::string> names;
	std::vector<std::string> scripts;
	std::vector<const char *> outs;
	for (const auto &w : ways) {
		for (const auto &r : resumers) {
			names.push_back(std::string(w.way) + ", resumed " + r.how);
			scripts.push_back(replaced(replaced(replaced(VICTIM, "WAIT", r.wait), "FREE", w.free), "START", r.start));
			outs.push_back(w.out);
		}
	}
	const std::vector<ProcessResult> runs = run_main_scripts(scripts);
	for (size_t i = 0; i < runs.size(); i++) {
		SCOPED_TRACE(names[i]);
		EXPECT_FALSE(runs[i].timed_out);
		EXPECT_EQ(runs[i].exit_code, 3);
		const ScriptRunOutput output(runs[i].out);
		EXPECT_EQ(output.printed, outs[i]);
		EXPECT_TRUE(output.reports.empty()) << runs[i].out; // no leak warning at the end either
	}
}

TEST(ResumedFreeRun, AStateOfAnObjectThatWentNeverRuns) {
	const struct {
		const char *what;
		const char *script; // after "extends SceneTree" and a class N of Node with "var value = 7"
		const char *out;
		std::vector<std::string> reports;
	} rows[] = {
		{ "freed while it waited for the tree", R"(
	func waits():
		yield(get_tree(), "idle_frame")
		print("never ", value)
var n
func _initialize():
	n = N.new()
	get_root().add_child(n)
	n.waits()
	n.free()
const END_FRAME = 3
func ending():
	return str(n == null) + " " + str(get_signal_connection_list("idle_frame").size())
)",
		        "end True 0\n", {} },
		{ "its script taken off while it waited for the tree", R"(
	func waits():
		yield(get_tree(), "idle_frame")
		print("never ", value)
var n
func _initialize():
	n = N.new()
	get_root().add_child(n)
	n.waits()
	n.set_script(null)
const END_FRAME = 3
func ending():
	return str(n.get_script() == null) + " " + str(get_signal_connection_list("idle_frame").size())
)",
		        "end True 0\n", {} },
		{ "freed in its resumption, then yields again", R"(
	func again():
		yield(get_tree(), "idle_frame")
		free()
		value += 1
		print("freed, yields again ", value)
		yield(get_tree(), "idle_frame")
		print("never")
var n
func _initialize():
	n = N.new()
	get_root().add_child(n)
	n.again()
const END_FRAME = 3
func ending():
	return str(n == null) + " " + str(get_signal_connection_list("idle_frame").size())
)",
		        "freed, yields again 8\nend True 0\n", {} },
		{ "a pending state of a function its resumption called", R"(
	func sub():
		yield()
		print("never")
	func caller():
		yield(get_tree(), "idle_frame")
		get_tree().sub_state = sub()
		free()
		print("caller ", value, " ", get_tree().sub_state.is_valid())
var n
var sub_state
func _initialize():
	n = N.new()
	get_root().add_child(n)
	n.caller()
const END_FRAME = 3
func ending():
	sub_state.resume()
	return str(n == null)
)",
		        "caller 7 True\nend True\n", { gone("sub") } },
		{ "resumes another of its states, which frees it", R"(
	var inner_state
	func inner():
		yield()
		free()
		value += 1
		print("inner ", value, " ", is_queued_for_deletion())
	func outer():
		inner_state = inner()
		yield(get_tree(), "idle_frame")
		inner_state.resume()
		value += 10
		print("outer ", value, " ", is_queued_for_deletion())
var n
func _initialize():
	n = N.new()
	get_root().add_child(n)
	n.outer()
const END_FRAME = 3
func ending():
	return str(n == null)
)",
		        "inner 8 True\nouter 18 True\nend True\n", {} },
	};
	std::vector<std::string> scripts;
	for (const auto &row : rows)
		scripts.push_back(std::string("extends SceneTree\nclass N:\n\textends Node\n\tvar value = 7\n") + row.script);
	const std::vector<ProcessResult> runs = run_main_scripts(scripts);
	for (size_t i = 0; i < runs.size(); i++) {
		SCOPED_TRACE(rows[i].what);
		EXPECT_FALSE(runs[i].timed_out);
		EXPECT_EQ(runs[i].exit_code, 3);
		const ScriptRunOutput output(runs[i].out);
		EXPECT_EQ(output.printed, rows[i].out);
		EXPECT_EQ(output.reports, rows[i].reports) << runs[i].out;
	}
}
