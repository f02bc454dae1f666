/* The nodes a class makes as a part of each of its objects (a dialog's label
 * and buttons, a spin box's line edit and timer), against a script that
 * would take them away, run by the tarvo executable in one process over
 * every node class: free(), queue_free(), remove_child, replace_by and
 * remove_and_skip of each part are refused and the part stays; replace_by
 * and remove_and_skip of its maker leave the parts with it; a script's
 * PREDELETE handler on the maker reads every property of it, with its parts
 * whole, and cannot add itself or a child to the tree. The run ends whole,
 * with nothing left behind. */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/main/node_class_table.h"
#include "tests/main/script_run.h"

namespace {

const char *const PART_SCRIPT = R"(extends Node

var main

func _notification(what):
	if what != NOTIFICATION_PREDELETE:
		return
	for p in get_property_list():
		get(p.name)
	main.get_root().add_child(self)
	var child = Node.new()
	add_child(child)
	child.free()
	main.heard += 1
)";

const char *const PARTS_SCRIPT = R"(extends SceneTree

var types = [%TYPES%]
var names = [%NAMES%]
var heard = 0

func parts_of(n, out):
	for c in n.get_children():
		out.append(c)
		parts_of(c, out)

func whole(n, parts):
	var now = []
	parts_of(n, now)
	for p in parts:
		if not (p in now):
			return false
	return true

func sweep(type, name):
	var n = type.new()
	var parts = []
	parts_of(n, parts)
	if parts.size() == 0:
		n.free()
		return 0
	get_root().add_child(n)
	for p in parts:
		p.free()
		p.queue_free()
		p.get_parent().remove_child(p)
		var by = Node.new()
		p.replace_by(by)
		by.free()
		p.remove_and_skip()
	var other = type.new()
	n.replace_by(other)
	other.free()
	get_root().add_child(n)
	var kept = Node.new()
	n.add_child(kept)
	kept.set_owner(get_root())
	n.remove_and_skip()
	kept.free()
	if not whole(n, parts):
		print("lost a part: ", name)
	n.set_script(load("res://part.kx"))
	n.main = self
	n.free()
	print("maker ", name, " ", parts.size())
	return parts.size()

func _initialize():
	var total = 0
	for i in range(types.size()):
		total += sweep(types[i], names[i])
	print("parts: ", total, " heard: ", heard, " nodes: ", get_node_count(), " ", get_root().get_child_count())
	OS.set_exit_code(3)
	quit()
)";

} // namespace

TEST(NodePartsRun, EveryMakersPartsStayWithItAgainstAScript) {
	std::vector<std::string> classes, codes;
	read_node_class_table(classes, codes);
	ASSERT_GT(classes.size(), 150u);

	const std::unique_ptr<TempFolder> project = main_script_project(with_node_classes(PARTS_SCRIPT, classes));
	project->write("part.kx", PART_SCRIPT);
	const ScriptRunOutput output = run_node_class_sweep(*project);
	EXPECT_EQ(output.printed.find("lost a part"), std::string::npos) << output.printed;

	// The makers among the classes, each with the parts it made.
	size_t makers = 0, parts = 0;
	for (size_t at = output.printed.find("maker "); at != std::string::npos; at = output.printed.find("maker ", at + 1)) {
		makers++;
		parts += std::stoul(output.printed.substr(output.printed.find(' ', at + 6) + 1));
	}
	for (const char *maker : { "maker SpinBox 5\n", "maker AcceptDialog ", "maker FileDialog ", "maker ColorPicker ", "maker ScrollContainer 2\n", "maker TextEdit " })
		EXPECT_NE(output.printed.find(maker), std::string::npos) << maker;
	ASSERT_GT(makers, 15u) << output.printed;
	EXPECT_NE(output.printed.find("parts: " + std::to_string(parts) + " heard: " + std::to_string(makers) + " nodes: 1 0\n"), std::string::npos) << output.printed.substr(output.printed.size() > 2000 ? output.printed.size() - 2000 : 0);

	// Each part refused each of the five; each maker's script, the two adds.
	size_t refused_free = 0, refused_part = 0, refused_freed = 0;
	for (const std::string &report : output.reports) {
		refused_free += report == "ERROR: _deletion_refused: Condition ' data.blocked>0 ' is true.";
		refused_part += report.find("', made with it: it keeps its place under it and is freed with it.") != std::string::npos;
		refused_freed += report.find("' is being freed: it takes no parent and no new child.") != std::string::npos;
		EXPECT_EQ(report.rfind("WARNING", 0), std::string::npos) << report; // nothing left behind at exit
	}
	EXPECT_EQ(refused_free, parts * 2);
	EXPECT_EQ(refused_part, parts * 3);
	EXPECT_EQ(refused_freed, makers * 2);
}
