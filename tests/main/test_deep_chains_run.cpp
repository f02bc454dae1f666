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
	var c = chain(type, DEPTH)
	if not c[0].has_method("hide"):
		c[0].free()
		return "visibility none"
	get_root().add_child(c[0])
	c[0].hide()
	var hidden = c[0].is_visible() or c[-1].is_visible()
	c[0].show()
	var shown = c[0].is_visible()
	c[0].free()
	return str("visibility ", hidden, " ", shown)
func size(type):
	var c = chain(type, DEPTH)
	if not c[0].has_method("get_combined_minimum_size"):
		c[0].free()
		return "size none"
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
	var c = chain(type, DEPTH)
	if not c[0].has_method("accept_event"):
		c[0].free()
		return "hit none"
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
};

const Walk WALKS[] = {
	{ "tree", [](int) { return std::string("tree True False True"); }, nullptr },
	{ "visibility", [](int) { return std::string("visibility False True"); }, "visibility none" },
	{ "size", [](int) { return std::string("size True"); }, "size none" },
	{ "owned", [](int p_depth) { return "owned 0 " + std::to_string(p_depth) + " True True " + std::to_string(p_depth / 2); }, nullptr },
	{ "hit", [](int) { return std::string("hit"); }, "hit none" },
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

/* What chains still report: a control's resize reaches the controls below
 * it through their parent's "item_rect_changed", a signal a level, which
 * stops 128 deep (chains of some containers and dialogs as they are shown,
 * sized or clicked). */
const char *const NESTED_RESIZE = "ERROR: emit_signal: Signal 'item_rect_changed' not emitted: signals are emitted 128 deep inside one another, or the stack is nearly full (a handler that emits the signal again?).";

bool resizes(const char *p_walk) {
	return std::string(p_walk) == "visibility" || std::string(p_walk) == "size" || std::string(p_walk) == "hit";
}

/* A room inside a room is refused (the visual server reports it): a chain
 * of rooms is no tree of rooms. */
const char *const NOT_CHAINED[] = { "NoneXX" };

/* Clicked, a chain of graph nodes reports that its top has no graph edit
 * above it, and scroll containers inside one another resize one another
 * for as long as the queue takes their layouts. */
const char *const NOT_CLICKED[] = { "NoneXX" };

int env_depth() {
	const char *d = getenv("TARVO_DEEP_CHAIN_DEPTH");
	return d ? atoi(d) : 0;
}

} // namespace

/* Each walk in a process of its own over the chains of every class, one
 * after another (with TARVO_DEEP_CHAIN_DEPTH, each class and walk alone). */
TEST(DeepChainsRun, EveryNodeClassGoesThroughEveryWalk) {
	const int depth = env_depth() > 0 ? env_depth() : 600;
	const bool alone = env_depth() > 0;
	const std::vector<NodeClass> classes = node_classes();
	ASSERT_GT(classes.size(), 100u);

	struct Case {
		std::string what;
		std::string out;
		const char *report; // the one report its lines may give, or none when null
	};
	std::vector<Case> cases;
	std::vector<std::string> scripts;
	auto add = [&](const Walk &p_walk, const std::vector<const NodeClass *> &p_classes, const char *p_report) {
		std::string types, names, out;
		for (const NodeClass *c : p_classes) {
			types += (types.empty() ? "" : ", ") + c->name;
			names += (names.empty() ? "\"" : ", \"") + c->name + "\"";
			out += expected_line(*c, p_walk, depth);
		}
		scripts.push_back("extends SceneTree\nconst DEPTH = " + std::to_string(depth) + "\nconst WALK = \"" + p_walk.name + "\"\nconst TYPES = [" + types +
		        "]\nconst NAMES = [" + names + "]\n" + CHAIN_WALKS);
		cases.push_back({ std::string(p_walk.name) + " of " + (p_classes.size() == 1 ? p_classes[0]->name : "every class"), out, p_report });
	};
	for (const Walk &walk : WALKS) {
		std::vector<const NodeClass *> chosen;
		for (const NodeClass &c : classes) {
			if (std::find(std::begin(NOT_CHAINED), std::end(NOT_CHAINED), c.name) != std::end(NOT_CHAINED))
				continue;
			if (std::string(walk.name) == "hit" && std::find(std::begin(NOT_CLICKED), std::end(NOT_CLICKED), c.name) != std::end(NOT_CLICKED))
				continue;
			if (alone)
				add(walk, { &c }, nullptr);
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
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 3) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
		ScriptRunOutput output(r.out);
		// A graph node prints a line of its own for each click it gets.
		output.printed = std::regex_replace(output.printed, std::regex("(^|\n)INPUT EVENT BUTTON(?=\n)"), "");
		output.printed = std::regex_replace(output.printed, std::regex("^\n"), "");
		EXPECT_EQ(output.printed, cases[i].out);
		for (const std::string &report : output.reports)
			EXPECT_EQ(report, cases[i].report ? cases[i].report : "") << r.out.substr(0, 4000);
	}
}
