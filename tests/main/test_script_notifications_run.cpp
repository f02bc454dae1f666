/* Every notification a script can send, to every node class, run by the
 * tarvo executable in one process: the node classes and the notification
 * codes come from the class database of an engine started in a child run
 * (every code it names; with TARVO_NOTIFICATION_SWEEP_FULL set, every code
 * below 100 as well, where the classes' own unnamed ones lie, at two and a
 * half times the cost). Each class is made outside the tree and inside it,
 * with a child, and sent each code by notification, propagate_notification
 * and, inside, notify_group; then, deferred, by notify_group and a deferred
 * propagate_notification to one inside the tree, one taken out of it and
 * one freed before the queue runs; then the root and the tree itself are
 * sent each code. The run ends whole, with the tree as it was, nothing left
 * behind, the notifications only the engine sends refused each time, and
 * what was taken out of the tree before the queue ran refused just what a
 * node outside the tree is refused directly. */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "tests/main/node_class_table.h"
#include "tests/main/script_run.h"
#include "tests/main/startup_fixture.h"

namespace {

const char *const SWEEP_SCRIPT = R"(extends SceneTree

var types = [%TYPES%]
var names = [%NAMES%]
var codes = [%CODES%]

func outside(type, what):
	var n = type.new()
	n.add_child(Node.new())
	n.notification(what)
	n.propagate_notification(what)
	n.free()

func inside(type, what):
	var n = type.new()
	n.add_child(Node.new())
	get_root().add_child(n)
	n.add_to_group("sweep")
	n.notification(what)
	n.propagate_notification(what)
	notify_group(GROUP_CALL_REALTIME, "sweep", what)
	get_root().remove_child(n)
	n.free()

var kept = []
var next_class = 0

# One class's deferred round a frame: the queue runs after each.
func _idle(delta):
	if next_class <= types.size():
		deferred(next_class)
	next_class += 1

func deferred(i):
	for n in kept:
		n.free()
	kept = []
	if i == types.size():
		finish()
		return
	print("deferred ", names[i])
	var made = []
	for state in ["in", "out", "freed"]:
		var n = types[i].new()
		n.add_child(Node.new())
		get_root().add_child(n)
		n.add_to_group("deferred_" + state)
		made.append(n)
	for what in codes:
		for k in range(3):
			notify_group(GROUP_CALL_DEFAULT, "deferred_" + ["in", "out", "freed"][k], what)
			made[k].call_deferred("propagate_notification", what)
	get_root().remove_child(made[1])
	made[2].free()
	kept = [made[0], made[1]]

func finish():
	for what in codes:
		get_root().notification(what)
		notification(what)
	print("swept: ", get_node_count(), " ", get_root().get_child_count())
	OS.set_exit_code(3)
	quit()

func _initialize():
	for i in range(types.size()):
		print(names[i])
		for what in codes:
			outside(types[i], what)
			inside(types[i], what)
)";

/* The refusals of one kind, each as the text after the function's name,
 * counted. */
std::map<std::string, size_t> refusals_by(const std::vector<std::string> &p_reports, const std::string &p_function, const std::string &p_kind) {
	std::map<std::string, size_t> found;
	const std::string prefix = "ERROR: " + p_function + ": ";
	for (const std::string &report : p_reports) {
		if (report.rfind(prefix, 0) == 0 && report.find(p_kind) != std::string::npos)
			found[report.substr(prefix.size())]++;
	}
	return found;
}

size_t count_of(const std::vector<std::string> &p_lines, const std::string &p_line) {
	size_t count = 0;
	for (const std::string &line : p_lines)
		count += line == p_line;
	return count;
}

} // namespace

TEST(ScriptNotificationsRun, EveryCodeToEveryNodeClassLeavesTheRunWhole) {
	std::vector<std::string> classes, codes;
	read_node_class_table(classes, codes);
	// Every class of the tree's kinds and every code a class names is there.
	ASSERT_GT(classes.size(), 150u);
	for (const char *name : { "Node", "Node2D", "Spatial", "Control", "Viewport", "Tween", "GridMap", "InverseKinematics" })
		EXPECT_NE(std::find(classes.begin(), classes.end(), name), classes.end()) << name;
	for (const char *code : { "0", "1", "10", "11", "32", "33", "41", "42" })
		EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;

	std::string script = with_node_classes(SWEEP_SCRIPT, classes);
	script.replace(script.find("%CODES%"), 7, joined(codes));
	const std::unique_ptr<TempFolder> project = main_script_project(script);
	const ScriptRunOutput output = run_node_class_sweep(*project);
	EXPECT_NE(output.printed.find("swept: 1 0\n"), std::string::npos) << output.printed.substr(output.printed.size() > 2000 ? output.printed.size() - 2000 : 0);
	for (const std::string &report : output.reports)
		EXPECT_EQ(report.rfind("WARNING", 0), std::string::npos) << report; // nothing left behind at exit

	// Each class hears the engine's own notifications from a script ten
	// times over (a deferred notify_group is refused as it is queued, a
	// deferred propagate_notification as it runs, and not for the node freed
	// before), and refuses each; the root once more, and the tree, which is
	// no node, only those of an object's making and freeing.
	const size_t sends = classes.size() * 10;
	for (int code : { 0, 1 }) {
		for (const char *function : { "notification", "propagate_notification", "notify_group" }) {
			SCOPED_TRACE(std::to_string(code) + " " + function);
			const size_t each = std::string(function) == "notify_group" ? classes.size() * 4 : std::string(function) == "notification" ? classes.size() * 2 + 2
			                                                                                                                           : classes.size() * 4;
			EXPECT_EQ(count_of(output.reports, std::string("ERROR: ") + function + ": Notification " + std::to_string(code) + " not sent: the engine alone sends it, as an object is made or freed."), each);
		}
	}

	// A node taken out of the tree before the queue ran is refused, as its
	// notification is delivered, what a node outside the tree is refused
	// directly: notify_group what notification() is refused (its child is
	// no member), the deferred propagate_notification what the direct one is.
	const std::string outside = "is outside the tree";
	const std::map<std::string, size_t> direct = refusals_by(output.reports, "notification", outside);
	EXPECT_FALSE(direct.empty());
	EXPECT_EQ(refusals_by(output.reports, "notify_group", outside), direct);
	const std::map<std::string, size_t> propagated = refusals_by(output.reports, "propagate_notification", outside);
	EXPECT_FALSE(propagated.empty());
	for (const auto &entry : propagated)
		EXPECT_EQ(entry.second, 2u) << entry.first; // once directly, once deferred
	EXPECT_EQ(count_of(output.reports, "ERROR: notify_group: Notification 13 not sent: the AnimationPlayer is outside the tree, and its handlers of the notification need the tree."), 1u);
	for (int code : { 10, 11 }) {
		size_t refused = 0;
		for (const char *function : { "notification", "propagate_notification", "notify_group" })
			refused += count_of(output.reports, std::string("ERROR: ") + function + ": Notification " + std::to_string(code) + " not sent: the tree alone sends it, as a node enters or leaves.");
		EXPECT_EQ(refused, sends + 1) << code;
	}
}
