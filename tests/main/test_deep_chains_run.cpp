/* Chains of nodes, each the only child of the one before, run by the tarvo
 * executable in processes of their own: a chain of every node class the
 * class reference lists goes through every walk a script starts on a whole
 * chain (entering, leaving and freeing; showing and hiding; sizing;
 * owning, packing, skipping and replacing; the search for the control under
 * the mouse), and the chains that crashed, hung or filled the message queue
 * end with their output, no report and the script's exit code. The depth
 * is one the sanitizer build affords; TARVO_DEEP_CHAIN_DEPTH sets another,
 * and then each class and walk runs in a process of its own. */
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/main/script_run.h"

namespace {

/* The walks of a chain of TYPE, DEPTH deep: each prints one line. */
const char *const CHAIN_WALKS = R"(
# A room is one for the visual server once it has bounds.
func made(type):
	var n = type.new()
	if n.has_method("set_room"):
		n.set_room(RoomBounds.new())
	return n
func chain(type, depth):
	var top = made(type)
	top.set_name("n")
	var at = top
	var nodes = [top]
	for i in range(depth - 1):
		var c = made(type)
		c.set_name("n")
		at.add_child(c)
		at = c
		nodes.append(c)
	return nodes
func has(type, method):
	var n = made(type)
	var answer = n.has_method(method)
	n.free()
	return answer
# The chain's own nodes are named n; a class's own children are not.
func length(n):
	var count = 1
	while n.has_node("n"):
		n = n.get_node("n")
		count += 1
	return count
func tree(type):
	var c = chain(type, DEPTH)
	get_root().add_child(c[0])
	var inside = c[-1].is_inside_tree()
	get_root().remove_child(c[0])
	var outside = c[-1].is_inside_tree()
	get_root().add_child(c[0])
	c[0].free()
	return str("tree ", inside, " ", outside, " ", c[-1] == null)
func visibility(type):
	if not has(type, "hide"):
		return "visibility none"
	var c = chain(type, DEPTH)
	get_root().add_child(c[0])
	c[0].hide()
	var hidden = c[0].is_visible() or c[-1].is_visible()
	c[0].show()
	var shown = c[0].is_visible()
	c[0].free()
	return str("visibility ", hidden, " ", shown)
func size(type):
	if not has(type, "get_combined_minimum_size"):
		return "size none"
	var c = chain(type, DEPTH)
	c[-1].set_custom_minimum_size(Vector2(5, 7))
	var outside = c[0].get_combined_minimum_size()
	get_root().add_child(c[0])
	c[0].set_size(Vector2(40, 30))
	c[-1].set_custom_minimum_size(Vector2(6, 8))
	var inside = c[0].get_combined_minimum_size()
	c[0].free()
	return str("size ", outside.x >= 0 and inside.x >= 0)
func owned(type):
	var c = chain(type, DEPTH)
	get_root().add_child(c[0])
	for i in range(1, c.size()):
		c[i].set_owner(c[0])
	var packed = PackedScene.new()
	var err = packed.pack(c[0])
	var back = packed.instance()
	var back_length = length(back)
	back.free()
	var mid = c.size() / 2
	c[mid].remove_and_skip()
	var skipped = c[mid + 1].get_parent() == c[mid - 1] and c[-1].get_owner() == c[0]
	c[mid].free()
	var by = made(type)
	c[mid + 1].replace_by(by)
	var replaced = c[mid + 2].get_parent() == by and c[-1].get_owner() == c[0]
	c[mid + 1].free()
	var left = length(c[0])
	c[0].free()
	return str("owned ", err, " ", back_length, " ", skipped, " ", replaced, " ", left)
var hits = 0
func on_input(ev):
	hits += 1
func hit(type):
	if not has(type, "accept_event"):
		return "hit none"
	var c = chain(type, DEPTH)
	c[-1].set_custom_minimum_size(Vector2(5, 7))
	c[-1].connect("input_event", self, "on_input")
	get_root().add_child(c[0])
	var ev = InputEvent()
	ev.type = InputEvent.MOUSE_BUTTON
	ev.button_index = 1
	ev.global_x = 2
	ev.global_y = 3
	ev.x = 2
	ev.y = 3
	ev.pressed = true
	input_event(ev)
	ev.pressed = false
	input_event(ev)
	c[0].free()
	return "hit"
func _initialize():
	for i in range(TYPES.size()):
		print(NAMES[i], " ", call(WALK, TYPES[i]))
	OS.set_exit_code(3)
	quit()
)";

struct Walk {
	const char *name;
	// What a chain of a class that has the walk's methods prints, and of one that has not.
	std::string (*out)(int p_depth);
	const char *without;
	// The depth of a run without TARVO_DEEP_CHAIN_DEPTH: past the 128
	// signals a resize once nested for the walks that resize, past the 64
	// resizes nested before they wait for the others.
	int depth;
};

const Walk WALKS[] = {
	{ "tree", [](int) { return std::string("tree True False True"); }, nullptr, 70 },
	{ "visibility", [](int) { return std::string("visibility False True"); }, "visibility none", 150 },
	{ "size", [](int) { return std::string("size True"); }, "size none", 150 },
	{ "owned", [](int p_depth) { return "owned 0 " + std::to_string(p_depth) + " True True " + std::to_string(p_depth / 2); }, nullptr, 70 },
	{ "hit", [](int) { return std::string("hit"); }, "hit none", 150 },
};

struct NodeClass {
	std::string name;
	bool canvas_item = false; // has hide and show
	bool control = false;
};

bool inherits(const std::string &p_line, const char *p_class) {
	return p_line.find(std::string("[") + p_class + "](" + p_class + ".md)") != std::string::npos;
}

/* The node classes a script can make by name, from the class reference,
 * which is written from the class database (a test checks that it is). */
std::vector<NodeClass> node_classes() {
	const std::string folder = tarvo_source_dir() + "/docs/classes";
	std::set<std::string> names;
	if (DIR *dir = opendir(folder.c_str())) {
		while (dirent *e = readdir(dir)) {
			const std::string file = e->d_name;
			if (file.size() > 3 && file.compare(file.size() - 3, 3, ".md") == 0)
				names.insert(file.substr(0, file.size() - 3));
		}
		closedir(dir);
	}
	std::vector<NodeClass> classes;
	for (const std::string &name : names) {
		std::ifstream page(folder + "/" + name + ".md");
		std::string line, inherits_line;
		bool made = true;
		while (std::getline(page, line)) {
			if (line.rfind("Inherits: ", 0) == 0)
				inherits_line = line;
			if (line.rfind("Not made by name", 0) == 0)
				made = false;
		}
		if (!made || (name != "Node" && !inherits(inherits_line, "Node")))
			continue;
		NodeClass c;
		c.name = name;
		c.canvas_item = inherits(inherits_line, "CanvasItem") || inherits(inherits_line, "Spatial") || name == "Spatial";
		c.control = inherits(inherits_line, "Control") || name == "Control";
		classes.push_back(c);
	}
	return classes;
}

std::string expected_line(const NodeClass &p_class, const Walk &p_walk, int p_depth) {
	bool has = true;
	if (p_walk.name == std::string("visibility"))
		has = p_class.canvas_item;
	else if (p_walk.name == std::string("size") || p_walk.name == std::string("hit"))
		has = p_class.control;
	return p_class.name + " " + (has ? p_walk.out(p_depth) : std::string(p_walk.without)) + "\n";
}

/* What a class reports, not its chain's: a graph node with no graph edit
 * above it refuses its click at any depth; scroll containers inside one
 * another show their bars in turn from the deepest up, and each level's
 * bars make every level above it sort again, so they settle in time that
 * grows with the square of their depth: past some 60 levels the queue ends
 * the settling with its report (whose statistics, printed inside the flush,
 * may count the calls already run under an empty name). Each runs in a
 * process of its own. */
struct ClassOutcome {
	const char *name;
	const char *walk;
	const char *reports; // a pattern each report line matches
	const char *printed; // a pattern of the other lines it prints beside the walk's
};

const ClassOutcome CLASS_OUTCOMES[] = {
	{ "GraphNode", "hit", R"(ERROR: _input_event: Condition ' get_parent_control\(\) == __null ' is true\.)", "INPUT EVENT BUTTON" },
	{ "ScrollContainer", "hit", R"(ERROR: (_reserve: Condition ' \(buffer_end\+room_needed\) >= buffer_size ' is true\. returned: ERR_OUT_OF_MEMORY|flush: The message queue was full: [0-9]+ calls were dropped since its last flush .*))",
	        R"((failed method: [A-Za-z]+:[_a-z]+ target ID: [0-9]+|TOTAL BYTES: [0-9]+|NULL count: [0-9]+|CALL [_a-z]*: [0-9]+))" },
};

const ClassOutcome *outcome_of(const std::string &p_class, const char *p_walk) {
	for (const ClassOutcome &o : CLASS_OUTCOMES) {
		if (p_class == o.name && std::string(p_walk) == o.walk)
			return &o;
	}
	return nullptr;
}

int env_depth() {
	const char *d = getenv("TARVO_DEEP_CHAIN_DEPTH");
	return d ? atoi(d) : 0;
}

} // namespace

/* Each walk in a process of its own over the chains of every class, one
 * after another (with TARVO_DEEP_CHAIN_DEPTH, each class and walk alone).
 * Past 128 deep a resize reached the controls below through signals
 * nested one a level, which stop there. */
TEST(DeepChainsRun, EveryNodeClassGoesThroughEveryWalk) {
	const bool alone = env_depth() > 0;
	const std::vector<NodeClass> classes = node_classes();
	ASSERT_GT(classes.size(), 100u);

	struct Case {
		std::string what;
		std::string out;
		const ClassOutcome *outcome;
	};
	std::vector<Case> cases;
	std::vector<std::string> scripts;
	auto add = [&](const Walk &p_walk, const std::vector<const NodeClass *> &p_classes, const ClassOutcome *p_outcome) {
		const int depth = alone ? env_depth() : p_walk.depth;
		std::string types, names, out;
		for (const NodeClass *c : p_classes) {
			types += (types.empty() ? "" : ", ") + c->name;
			names += (names.empty() ? "\"" : ", \"") + c->name + "\"";
			out += expected_line(*c, p_walk, depth);
		}
		scripts.push_back("extends SceneTree\nconst DEPTH = " + std::to_string(depth) + "\nconst WALK = \"" + p_walk.name + "\"\nconst TYPES = [" + types +
		        "]\nconst NAMES = [" + names + "]\n" + CHAIN_WALKS);
		cases.push_back({ std::string(p_walk.name) + " of " + (p_classes.size() == 1 ? p_classes[0]->name : "every class"), out, p_outcome });
	};
	for (const Walk &walk : WALKS) {
		std::vector<const NodeClass *> chosen;
		for (const NodeClass &c : classes) {
			const ClassOutcome *outcome = outcome_of(c.name, walk.name);
			if (alone || outcome)
				add(walk, { &c }, outcome);
			else
				chosen.push_back(&c);
		}
		if (!chosen.empty())
			add(walk, chosen, nullptr);
	}
	const std::vector<ProcessResult> results = run_main_scripts(scripts, 0, alone ? 600 : 300);
	for (size_t i = 0; i < results.size(); i++) {
		SCOPED_TRACE(cases[i].what);
		const ProcessResult &r = results[i];
		const ClassOutcome *outcome = cases[i].outcome;
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 3) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
		ScriptRunOutput output(r.out);
		if (outcome) {
			const std::regex line(std::string("(^|\n)") + outcome->printed + "(?=\n)");
			output.printed = std::regex_replace(output.printed, line, "");
			output.printed = std::regex_replace(output.printed, std::regex("^\n+"), "");
		}
		EXPECT_EQ(output.printed, cases[i].out);
		for (const std::string &report : output.reports) {
			if (outcome) {
				EXPECT_TRUE(std::regex_match(report, std::regex(outcome->reports))) << report;
			} else {
				ADD_FAILURE() << report;
			}
		}
	}
}

namespace {

/* Chains that crashed, hung or filled the queue as they entered the tree or
 * were shown, and scroll containers inside one another, each in a process
 * of its own with a queue of 16 kilobytes: what each prints, the reports it
 * may give (a pattern each matches, none when null) and its exit code. */
const char *const VBOX_CHAIN = R"(
extends SceneTree
var top
func _initialize():
	top = VBoxContainer.new()
	var at = top
	for i in range(9999):
		var c = VBoxContainer.new()
		at.add_child(c)
		at = c
	at.set_custom_minimum_size(Vector2(5, 7))
	get_root().add_child(top)
	print("entered ", at.is_inside_tree())
const END_FRAME = 2
func ending():
	var size = top.get_combined_minimum_size()
	top.free()
	return size
)";

const char *const CONTROL_CHAIN_SHOWN = R"(
extends SceneTree
var top
func _initialize():
	top = Control.new()
	var at = top
	for i in range(999):
		var c = Control.new()
		at.add_child(c)
		at = c
	get_root().add_child(top)
	top.hide()
	print("hidden ", at.is_visible())
	top.show()
	print("shown ", at.is_visible())
const END_FRAME = 2
func ending():
	top.free()
	return "freed"
)";

const char *const NESTED_SCROLL_CONTAINERS = R"(
extends SceneTree
func _initialize():
	var outer = ScrollContainer.new()
	var inner = ScrollContainer.new()
	inner.set_custom_minimum_size(Vector2(5, 7))
	outer.add_child(inner)
	get_root().add_child(outer)
const END_FRAME = 5
func ending():
	return "frames"
)";

struct CrashCase {
	const char *what;
	const char *script;
	const char *printed;
};

const CrashCase CRASH_CASES[] = {
	{ "a chain of 10,000 VBoxContainers enters, is laid out and is freed", VBOX_CHAIN, "entered True\nend (5, 7)\n" },
	{ "a Control chain of 1,000 hidden and shown in the tree", CONTROL_CHAIN_SHOWN, "hidden False\nshown True\nend freed\n" },
	{ "an empty scroll container inside another settles", NESTED_SCROLL_CONTAINERS, "end frames\n" },
};

} // namespace

TEST(DeepChainsRun, ChainsThatCrashedOrHungEndWithTheirOutput) {
	std::vector<std::string> scripts;
	for (const CrashCase &c : CRASH_CASES)
		scripts.push_back(c.script);
	const std::vector<ProcessResult> results = run_main_scripts(scripts, 0, 120, 1 << 20, "[core]\nmessage_queue_size_kb=16\n");
	for (size_t i = 0; i < results.size(); i++) {
		const CrashCase &c = CRASH_CASES[i];
		SCOPED_TRACE(c.what);
		const ProcessResult &r = results[i];
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 3) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
		ScriptRunOutput output(r.out);
		EXPECT_EQ(output.printed, c.printed);
		for (const std::string &report : output.reports)
			ADD_FAILURE() << report;
	}
}

namespace {

/* Controls that queue an update of their own as each child comes (the graph
 * editor's top layer raised, a scroll container's bars placed): a tree of
 * thousands built in one frame, with a queue of 16 kilobytes, runs each
 * update once and leaves no report. */
const char *const GRAPH_EDIT_CHAIN = R"(
extends SceneTree
var top
func _initialize():
	top = GraphEdit.new()
	var at = top
	for i in range(1999):
		var c = GraphEdit.new()
		at.add_child(c)
		at = c
	get_root().add_child(top)
const END_FRAME = 2
func ending():
	var at = top
	var raised = 0
	while at:
		var last = at.get_child(at.get_child_count() - 1)
		raised += int(last.get_type() == "GraphEditFilter")
		var below = null
		for c in at.get_children():
			if c.get_type() == "GraphEdit":
				below = c
		at = below
	top.free()
	return raised
)";

const char *const SCROLL_CONTAINER_ROW = R"(
extends SceneTree
var row
func _initialize():
	row = HBoxContainer.new()
	for i in range(3000):
		row.add_child(ScrollContainer.new())
	get_root().add_child(row)
const END_FRAME = 2
func ending():
	row.free()
	return "freed"
)";

} // namespace

TEST(DeepChainsRun, ControlsUpdatedAsChildrenComeLeaveTheQueueRoom) {
	const struct {
		const char *what;
		const char *script;
		const char *printed;
	} cases[] = {
		{ "a chain of 2,000 graph editors, each top layer raised last", GRAPH_EDIT_CHAIN, "end 2000\n" },
		{ "3,000 scroll containers side by side", SCROLL_CONTAINER_ROW, "end freed\n" },
	};
	std::vector<std::string> scripts;
	for (const auto &c : cases)
		scripts.push_back(c.script);
	const std::vector<ProcessResult> results = run_main_scripts(scripts, 0, 120, 1 << 20, "[core]\nmessage_queue_size_kb=16\n");
	ASSERT_EQ(results.size(), scripts.size());
	for (size_t i = 0; i < results.size(); i++) {
		SCOPED_TRACE(cases[i].what);
		const ProcessResult &r = results[i];
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 3) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
		ScriptRunOutput output(r.out);
		EXPECT_EQ(output.printed, cases[i].printed);
		EXPECT_EQ(output.reports, std::vector<std::string>());
	}
}
