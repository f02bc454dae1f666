/* Scripts that free what the engine is using, each run by the tarvo
 * executable in a process of its own (they touch the engine's shutdown):
 * freeing the root viewport, the running tree or an engine singleton is
 * refused with the deletion's report and the script goes on; an object
 * freed inside a signal it emits, its own callback, a timer's timeout, a
 * tween's step or a group call goes once the engine's call returns; a signal
 * loop through engine methods alone ends with one report, also on a script
 * thread. The tree's own notifications sent by a script, and changes of the
 * tree from the callbacks of a change running on it, are refused with their
 * reports; a table runs every tree-changing call from every callback a
 * change triggers on each node near it, and checks the tree whole at the
 * end; chains of nodes of any depth enter, leave and go. Each run ends with
 * the exit code the script set, and leaves no object behind. The runs go
 * side by side. */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/main/script_run.h"

namespace {

// Drives the tarvo executable from outside: each case is a script text run in a process of its own
// and judged by its exit code, what it printed and its report lines. The three tests share one
// path: a table or nested loops build the scripts, run_main_scripts() runs them, and the results
// are matched to their cases by index. Two of the tests compare the reports exactly, so the
// helpers that follow spell out the engine's messages word for word, and a message reworded in the
// engine has to be reworded here too.
const char *const REFUSED = "ERROR: _deletion_refused: Condition ' data.blocked>0 ' is true.";

// The same text that held_report("remove_child", "P", "add_child") gives, as a constant for the
// row where a child entering P tries to take P out of the root.
const char *const HELD_ADD = "ERROR: remove_child: Node 'P' keeps its place in the tree while add_child runs on it or on a node below it: change it once add_child has returned (with call_deferred, say).";

// The report of a change refused because another one is still running. p_function is the refused
// call, p_node the node that would have lost its place, and p_change the running call, which the
// text names twice. When node A calls get_parent().remove_child(self) in its own _enter_tree, the
// report is held_report("remove_child", "A", "add_child"): it names the node to be removed, not
// the parent the call was made on.
std::string held_report(const char *p_function, const char *p_node, const char *p_change) {
	return std::string("ERROR: ") + p_function + ": Node '" + p_node + "' keeps its place in the tree while " + p_change + " runs on it or on a node below it: change it once " + p_change + " has returned (with call_deferred, say).";
}

/* The report of a script's notification that only the engine sends as it
 * makes or frees an object. */
std::string made_or_freed(const char *p_function, int p_notification) {
	// The rows expect number 1 where a script sends NOTIFICATION_PREDELETE and 0 where it sends
	// NOTIFICATION_POSTINITIALIZE. p_function is the method that refused: a notification that
	// travels through call_group or call_deferred is reported under "notification", since that is
	// the method called in the end, while notify_group reports under its own name.
	return std::string("ERROR: ") + p_function + ": Notification " + std::to_string(p_notification) + " not sent: the engine alone sends it, as an object is made or freed.";
}

// The report of a tree notification sent by a script, in one of two forms chosen by p_type.
// not_sent("notification", 11) says that the tree alone sends it; not_sent("notification", 13,
// "AnimationPlayer") says that the AnimationPlayer is outside the tree.
std::string not_sent(const char *p_function, int p_notification, const char *p_type = nullptr) {
	std::string text = std::string("ERROR: ") + p_function + ": Notification " + std::to_string(p_notification) + " not sent: ";
	// This form does not depend on where the node is: the rows expect it for 10 and 11 sent to
	// nodes outside the tree, and for 32, 33, 41 and 42 sent to nodes inside it.
	if (!p_type)
		return text + "the tree alone sends it, as a node enters or leaves.";
	// This form holds only while the node is outside. The row that sends 13 to an AnimationPlayer
	// and 16 to a Viewport sends both again after add_child, and expects no second report for
	// either.
	return text + "the " + p_type + " is outside the tree, and its handlers of the notification need the tree.";
}

/* The classes a tree notification sent by hand outside the tree took down. */
const char *const TREE_CLASSES[] = { "Node", "Node2D", "Spatial", "Control", "Viewport", "Timer", "Tween", "AnimationPlayer", "Camera", "Camera2D", "Area2D", "RigidBody" };

// The reports expected from the script that sends both tree notifications to a node of each class,
// in the order it makes them: notification before propagate_notification, and in each of them 10
// (enter) before 11 (exit). With 12 classes, 2 functions and 2 notifications that makes 48 lines.
// The loops have to nest as the script's own loops do, because the lists are compared element by
// element.
std::vector<std::string> enter_and_exit_not_sent() {
	std::vector<std::string> reports;
	// The class is only counted here. These reports do not name it, so each turn adds the same
	// four lines, and the cast to void keeps the unused variable from drawing a warning.
	for (const char *type : TREE_CLASSES) {
		(void)type;
		for (const char *function : { "notification", "propagate_notification" }) {
			reports.push_back(not_sent(function, 10));
			reports.push_back(not_sent(function, 11));
		}
	}
	return reports;
}

// The text the same script prints, one line a class with get_type() and is_inside_tree(), such as
// "Node2D False": the refused notifications must leave the node outside. Here the names matter, so
// TREE_CLASSES has to list the same classes in the same order as the `for type in` line of the
// script.
std::string enter_and_exit_printed() {
	std::string out;
	for (const char *type : TREE_CLASSES)
		out += std::string(type) + " False\n";
	return out;
}

// The one report that ends a signal loop. Its text names both limits, the 128 nested emissions and
// the stack, so the rows can expect the same line from the main thread and from a script thread,
// whichever limit stops the loop there. A row lists it once: the emissions around the refused one
// return without a report of their own.
std::string loop_report(const char *p_signal) {
	return std::string("ERROR: emit_signal: Signal '") + p_signal + "' not emitted: signals are emitted 128 deep inside one another, or the stack is nearly full (a handler that emits the signal again?).";
}

} // namespace

// In the rows that free a node inside its own signal, two moments are checked. Within the handler
// the variable does not yet read as null, and once the engine's call is over it does. The Timer
// row shows both: the handler prints "freed in timeout False", and ten frames on ending() gives
// "end True 0", where 0 is the number of children the root has left. In the rows that end with
// REFUSED the object stays, and the script proves it by using it again.
TEST(BusyFreeRun, EachSequenceEndsWithItsReportAndTheScriptsExitCode) {
	// Kept in a variable of its own because the rows hold their expected text as a plain pointer.
	// The row takes c_str() of this string, which has to live until the last comparison; c_str()
	// of a temporary would dangle as soon as the table was built.
	const std::string each_class_outside = enter_and_exit_printed();
	// Each row has a project and a process to itself, so no row sees what another has done to its
	// tree or singletons, and rows can be added or moved freely. Nothing else in the test depends
	// on their number or order.
	const struct {
		const char *what;
		// A row that defines ending() gets SCRIPT_ENDER appended, which brings a variable `frames`
		// and an _idle. Such a row must define END_FRAME, and must not define `frames` or _idle
		// itself. A row without ending() has to set exit code 3 and quit on its own, or it runs
		// until the time limit kills it.
		const char *script; // after "extends SceneTree"; it sets exit code 3, or ends by SCRIPT_ENDER
		// The whole printed text, compared exactly. ScriptRunOutput ends each line it keeps with a
		// newline, so this text has to end with one as well. Reports are split off into a list of
		// their own, so a row does not check whether a report came before or after a given print.
		const char *out;
		// The reports in the order they come, empty when none may come. The row of nodes that take
		// themselves out expects eight: A as it enters, as it is ready and as it leaves, then P,
		// then S, then D three times like A. In the row of group calls the group has two nodes:
		// notify_group reports once a call, while call_group reaches notification on both, which
		// with the deferred call makes the last three.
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
		{ "a tree the script made, finished, asked to change its scene", R"(
func _initialize():
	var t = SceneTree.new()
	t.finish()
	var n = Node.new()
	t._change_scene(n)
	print("went on ", n.get_parent() == null)
	n.free()
	t.free()
	OS.set_exit_code(3)
	quit()
)",
		        "went on True\n", { "ERROR: _change_scene: Parameter ' root ' is null." } },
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
		{ "the tree's notifications sent by hand to nodes of each kind outside the tree", R"(
func _initialize():
	for type in [Node, Node2D, Spatial, Control, Viewport, Timer, Tween, AnimationPlayer, Camera, Camera2D, Area2D, RigidBody]:
		var n = type.new()
		for how in ["notification", "propagate_notification"]:
			n.call(how, Node.NOTIFICATION_ENTER_TREE)
			n.call(how, Node.NOTIFICATION_EXIT_TREE)
		print(n.get_type(), " ", n.is_inside_tree())
		n.free()
	OS.set_exit_code(3)
	quit()
)",
		        each_class_outside.c_str(), enter_and_exit_not_sent() },
		{ "notifications whose handlers need the tree, or that the tree alone sends, sent by hand outside it, and inside", R"(
func _initialize():
	var nodes = [AnimationPlayer.new(), Viewport.new(), Camera.new(), CollisionShape2D.new()]
	var sent = [Node.NOTIFICATION_READY, Node.NOTIFICATION_FIXED_PROCESS, Spatial.NOTIFICATION_ENTER_WORLD, CanvasItem.NOTIFICATION_DRAW]
	for i in range(nodes.size()):
		nodes[i].notification(sent[i])
	for i in range(nodes.size()):
		get_root().add_child(nodes[i])
		if i < 2:
			nodes[i].notification(sent[i])
		print(nodes[i].get_type(), " ", nodes[i].is_inside_tree())
		nodes[i].free()
	OS.set_exit_code(3)
	quit()
)",
		        "AnimationPlayer True\nViewport True\nCamera True\nCollisionShape2D True\n",
		        { not_sent("notification", 13, "AnimationPlayer"), not_sent("notification", 16, "Viewport"), not_sent("notification", 41),
		                not_sent("notification", 30, "CollisionShape2D") } },
		{ "the canvas's and the world's notifications sent by hand inside the tree", R"(
func _initialize():
	var a = Node2D.new()
	var b = Spatial.new()
	var c = Control.new()
	for n in [a, b, c]:
		get_root().add_child(n)
	a.notification(CanvasItem.NOTIFICATION_ENTER_CANVAS)
	c.notification(CanvasItem.NOTIFICATION_EXIT_CANVAS)
	b.notification(Spatial.NOTIFICATION_ENTER_WORLD)
	b.propagate_notification(Spatial.NOTIFICATION_EXIT_WORLD)
	get_root().propagate_notification(CanvasItem.NOTIFICATION_EXIT_CANVAS)
	print("went on ", get_node_count(), " ", c.is_visible())
	for n in [a, b, c]:
		n.free()
	OS.set_exit_code(3)
	quit()
)",
		        "went on 4 True\n",
		        { not_sent("notification", 32), not_sent("notification", 33), not_sent("notification", 41), not_sent("propagate_notification", 42),
		                not_sent("propagate_notification", 33) } },
		{ "PREDELETE sent to the root by a child entering the tree", R"(
class C:
	extends Node
	func _enter_tree():
		get_tree().get_root().notification(NOTIFICATION_PREDELETE)
func _initialize():
	var p = Node.new()
	get_root().add_child(p)
	p.add_child(C.new())
	print("went on ", get_root().get_child_count(), " ", p.get_child_count(), " ", get_node_count())
	OS.set_exit_code(3)
	quit()
)",
		        "went on 1 1 3\n", { made_or_freed("notification", 1) } },
		{ "PREDELETE and POSTINITIALIZE sent to the root and to the tree from _initialize", R"(
func _initialize():
	var p = Node.new()
	get_root().add_child(p)
	p.add_child(Node.new())
	get_root().notification(NOTIFICATION_PREDELETE)
	get_root().propagate_notification(NOTIFICATION_PREDELETE)
	get_root().notification(NOTIFICATION_POSTINITIALIZE)
	notification(NOTIFICATION_PREDELETE)
	print("went on ", get_root().get_child_count(), " ", p.get_child_count(), " ", get_node_count())
	OS.set_exit_code(3)
	quit()
)",
		        "went on 1 1 3\n",
		        { made_or_freed("notification", 1), made_or_freed("propagate_notification", 1), made_or_freed("notification", 0),
		                made_or_freed("notification", 1) } },
		{ "PREDELETE sent to an idle node in the tree, to one outside it and to a reference", R"(
var n
var done = false
func _initialize():
	n = Node.new()
	n.set_name("N")
	get_root().add_child(n)
	n.add_child(Node.new())
func _idle(delta):
	if done:
		return
	done = true
	n.notification(NOTIFICATION_PREDELETE)
	n.propagate_notification(NOTIFICATION_PREDELETE)
	var outside = Node2D.new()
	outside.add_child(Node.new())
	outside.notification(NOTIFICATION_PREDELETE)
	outside.notification(NOTIFICATION_POSTINITIALIZE)
	var r = Reference.new()
	r.notification(NOTIFICATION_PREDELETE)
	print("went on ", n.get_parent().get_name(), " ", n.get_child_count(), " ", outside.get_child_count(), " ", r.get_type())
	outside.free()
	OS.set_exit_code(3)
	quit()
)",
		        "went on root 1 1 Reference\n",
		        { made_or_freed("notification", 1), made_or_freed("propagate_notification", 1), made_or_freed("notification", 1),
		                made_or_freed("notification", 0), made_or_freed("notification", 1) } },
		{ "the engine's notifications sent through group calls and deferred calls", R"(
var a
var b
var frames = 0
func _initialize():
	a = Node2D.new()
	b = Spatial.new()
	for n in [a, b]:
		get_root().add_child(n)
		n.add_to_group("g")
	notify_group(GROUP_CALL_REALTIME, "g", NOTIFICATION_PREDELETE)
	notify_group(GROUP_CALL_REALTIME, "g", Node.NOTIFICATION_EXIT_TREE)
	notify_group(0, "g", CanvasItem.NOTIFICATION_ENTER_CANVAS)
	call_group(GROUP_CALL_REALTIME, "g", "notification", NOTIFICATION_PREDELETE)
	a.call_deferred("notification", NOTIFICATION_PREDELETE)
	print("went on ", get_node_count())
func _idle(delta):
	frames += 1
	if frames == 2:
		print("frame ", get_node_count(), " ", a.get_parent() == get_root(), " ", b.get_parent() == get_root())
		OS.set_exit_code(3)
		quit()
)",
		        "went on 3\nframe 3 True True\n",
		        { made_or_freed("notify_group", 1), not_sent("notify_group", 11), not_sent("notify_group", 32), made_or_freed("notification", 1),
		                made_or_freed("notification", 1), made_or_freed("notification", 1) } },
		{ "a node takes itself out of its parent in its own _enter_tree, _ready and _exit_tree, as the node added or removed and below it, and a child takes out its parent entering with it", R"(
class A:
	extends Node
	func _enter_tree():
		get_parent().remove_child(self)
	func _ready():
		get_parent().remove_child(self)
	func _exit_tree():
		get_parent().remove_child(self)
class K:
	extends Node
	func _enter_tree():
		var p = get_parent()
		p.get_parent().remove_child(p)
class S:
	extends Node
	func _enter_tree():
		remove_and_skip()
func _initialize():
	var a = A.new()
	a.set_name("A")
	get_root().add_child(a)
	print("entered ", a.get_parent().get_name(), " ", a.is_inside_tree())
	get_root().remove_child(a)
	print("left ", a.get_parent() == null, " ", a.is_inside_tree())
	var p = Node.new()
	p.set_name("P")
	p.add_child(K.new())
	get_root().add_child(p)
	var s = S.new()
	s.set_name("S")
	get_root().add_child(s)
	print("entered ", p.get_parent().get_name(), " ", s.get_parent().get_name(), " ", get_node_count())
	var q = Node.new()
	q.set_name("Q")
	var d = A.new()
	d.set_name("D")
	q.add_child(d)
	get_root().add_child(q)
	get_root().remove_child(q)
	print("below ", d.get_parent().get_name(), " ", q.is_inside_tree())
	a.free()
	q.free()
	OS.set_exit_code(3)
	quit()
)",
		        "entered root True\nleft True False\nentered root root 4\nbelow Q False\n",
		        { held_report("remove_child", "A", "add_child"), held_report("remove_child", "A", "add_child"), held_report("remove_child", "A", "remove_child"),
		                held_report("remove_child", "P", "add_child"), held_report("remove_and_skip", "S", "add_child"), held_report("remove_child", "D", "add_child"),
		                held_report("remove_child", "D", "add_child"), held_report("remove_child", "D", "remove_child") } },
		{ "a child takes its parent out of the tree in the parent's add_child of it, then adds the parent under itself", R"(
class C:
	extends Node
	func _enter_tree():
		var p = get_parent()
		p.get_parent().remove_child(p)
		add_child(p)
		print("enter went on ", p.get_parent() == self, " ", p.is_inside_tree())
func _initialize():
	var p = Node.new()
	p.set_name("P")
	get_root().add_child(p)
	var c = C.new()
	p.add_child(c)
	print("went on ", p.get_parent().get_name(), " ", c.get_parent().get_name(), " ", c.is_inside_tree())
	OS.set_exit_code(3)
	quit()
)",
		        "enter went on False True\nwent on root P True\n", { HELD_ADD, "ERROR: add_child: Condition ' p_child->data.parent ' is true." } },
		{ "a child removes and skips its parent from its _ready", R"(
class C:
	extends Node
	func _ready():
		get_parent().remove_and_skip()
func _initialize():
	var p = Node.new()
	p.set_name("P")
	get_root().add_child(p)
	var c = C.new()
	c.set_name("C")
	p.add_child(c)
	print("went on ", c.get_parent().get_name(), " ", p.get_parent().get_name())
	OS.set_exit_code(3)
	quit()
)",
		        "went on P root\n", { held_report("remove_and_skip", "P", "add_child") } },
		{ "a child replaces its parent from its _ready and from its _exit_tree", R"(
class C:
	extends Node
	var spare = []
	func _ready():
		spare.append(Node.new())
		get_parent().replace_by(spare[0])
	func _exit_tree():
		spare.append(Node.new())
		get_parent().replace_by(spare[1])
func _initialize():
	var p = Node.new()
	p.set_name("P")
	get_root().add_child(p)
	var c = C.new()
	p.add_child(c)
	print("after add_child ", p.get_parent().get_name(), " ", c.get_parent().get_name())
	p.remove_child(c)
	print("after remove_child ", p.get_parent().get_name(), " ", c.get_parent() == null)
	for n in c.spare:
		print(n.get_parent() == null)
		n.free()
	c.free()
	OS.set_exit_code(3)
	quit()
)",
		        "after add_child root P\nafter remove_child root True\nTrue\nTrue\n",
		        { held_report("replace_by", "P", "add_child"), held_report("replace_by", "P", "remove_child") } },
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
	// Filled in the order of the rows, which is what later ties results[i] to rows[i]; skipping a
	// row here would shift each result after it to the wrong row.
	std::vector<std::string> scripts;
	for (const auto &row : rows)
		scripts.push_back(std::string("extends SceneTree\n") + row.script);
	// With the default settings: one run a core at a time, up to 8, each with 60 seconds and 1 MiB
	// (1 << 20 bytes) of output. The call returns when the last run has ended.
	const std::vector<ProcessResult> results = run_main_scripts(scripts);
	for (size_t i = 0; i < results.size(); i++) {
		// The scripts themselves do not say which row they are, so the trace puts the row's
		// description beside a failure in any of the checks that follow.
		SCOPED_TRACE(rows[i].what);
		const ProcessResult &r = results[i];
		// This and the next check come before the exit code, so that a run that was killed is told
		// apart from one that ended by itself with a wrong code. A script that never reaches
		// quit() shows up here, and one whose loop keeps on printing shows up as cut output.
		EXPECT_FALSE(r.timed_out);
		EXPECT_FALSE(r.output_cut);
		// A script sets 3 itself just before it quits, so 3 shows that it got past the free or the
		// refused call. A run that ended with 0 never came to that line, even if its output looks
		// right so far.
		EXPECT_EQ(r.exit_code, 3);
		const ScriptRunOutput output(r.out);
		// Both checks are EXPECT, not ASSERT, so a wrong text does not hide wrong reports, and the
		// rows after a failing one are still checked.
		EXPECT_EQ(output.printed, rows[i].out);
		// The lists must be equal in length, order and wording. One report too many fails just as
		// a missing one does, and this is how the rows with an empty list show that the free went
		// by without an error or a warning.
		EXPECT_EQ(output.reports, rows[i].reports) << r.out; // no leak warning at the end either
	}
}

namespace {

/* The table's script: a node X under P under G (beside a sibling S, with a
 * child K of its own) goes through every change of the tree (added, moved,
 * removed, its parent removed and added back, replaced, removed and
 * skipped, freed). Armed for one step at a time, the first time CALLBACK
 * reaches X in a step it makes CALL on TARGET as things stand. Two frames
 * on, it walks the tree and every node it made that is left outside,
 * checking each parent, place, membership and the tree's node count, prints
 * them, frees what is outside and ends with exit code 3. */
const char *const CHANGES_SCRIPT = R"kx(extends SceneTree

const CALL = "%CALL%"
const CALLBACK = "%CALLBACK%"
const TARGET = "%TARGET%"

class Actor:
	extends Node
	var main
	func _enter_tree():
		main.hit("_enter_tree")
	func _ready():
		main.hit("_ready")
	func _exit_tree():
		main.hit("_exit_tree")
	func _notification(what):
		if what == NOTIFICATION_PARENTED:
			main.hit("parented")
		elif what == NOTIFICATION_UNPARENTED:
			main.hit("unparented")
		elif what == NOTIFICATION_MOVED_IN_PARENT:
			main.hit("moved_in_parent")
	func on_signal(name):
		main.hit(name)
	func on_node_removed(node):
		main.hit("node_removed")

class Other:
	extends Node
	func _exit_tree():
		pass

var made = []
var actor
var armed = false
var g
var p
var frames = 0

func make(name):
	var n = Node.new()
	n.set_name(name)
	made.append(n)
	return n

func target():
	if actor == null:
		return null
	if TARGET == "self":
		return actor
	var parent = actor.get_parent()
	if parent == null:
		return null
	if TARGET == "parent":
		return parent
	if TARGET == "grandparent":
		return parent.get_parent()
	for c in parent.get_children():
		if c != actor:
			return c
	return null

func hit(callback):
	if not armed or callback != CALLBACK:
		return
	armed = false
	var t = target()
	if t == null:
		print("  ", CALLBACK, ": no ", TARGET)
		return
	print("  ", CALLBACK, ": ", CALL, " on ", t.get_name())
	if CALL == "add_child":
		t.add_child(make("Added"))
	elif CALL == "remove_child":
		if t.get_parent() != null:
			t.get_parent().remove_child(t)
	elif CALL == "move_child":
		if t.get_parent() != null:
			t.get_parent().move_child(t, 0)
	elif CALL == "remove_and_skip":
		if t.get_parent() != null:
			t.remove_and_skip()
	elif CALL == "replace_by":
		t.replace_by(make("Replacement"))
	elif CALL == "free":
		t.free()
	elif CALL == "queue_free":
		if t.is_inside_tree():
			t.queue_free()
	elif CALL == "set_script":
		if t.get_script() == null:
			t.set_script(Other)
		else:
			t.set_script(null)
	elif CALL == "notification":
		for what in [Node.NOTIFICATION_ENTER_TREE, Node.NOTIFICATION_EXIT_TREE, Node.NOTIFICATION_READY, Node.NOTIFICATION_PROCESS, Node.NOTIFICATION_FIXED_PROCESS, Node.NOTIFICATION_PARENTED, Node.NOTIFICATION_UNPARENTED, Node.NOTIFICATION_MOVED_IN_PARENT]:
			if t != null:
				t.notification(what)

func parent_of_actor():
	return actor.get_parent() if actor != null else null

func step(what):
	print(what)
	armed = true

func done():
	armed = false

func _initialize():
	g = make("G")
	get_root().add_child(g)
	p = make("P")
	g.add_child(p)
	p.add_child(make("S"))
	actor = Actor.new()
	actor.main = self
	actor.set_name("X")
	made.append(actor)
	actor.add_child(make("K"))
	actor.connect("enter_tree", actor, "on_signal", ["enter_tree"])
	actor.connect("exit_tree", actor, "on_signal", ["exit_tree"])
	connect("tree_changed", actor, "on_signal", ["tree_changed"])
	connect("node_removed", actor, "on_node_removed")

	if p != null and actor != null and actor.get_parent() == null:
		step("P adds X")
		p.add_child(actor)
		done()
	if parent_of_actor() != null:
		step("X moves")
		parent_of_actor().move_child(actor, parent_of_actor().get_child_count() - 1)
		done()
	if parent_of_actor() != null:
		step("P removes X")
		parent_of_actor().remove_child(actor)
		done()
	if p != null and actor != null and actor.get_parent() == null:
		p.add_child(actor)
	if g != null and p != null and p.get_parent() == g:
		step("G removes P")
		g.remove_child(p)
		done()
	if g != null and p != null and p.get_parent() == null:
		step("G adds P")
		g.add_child(p)
		done()
	var q = make("Q")
	if p != null and p.get_parent() != null:
		step("P is replaced by Q")
		p.replace_by(q)
		done()
	if actor != null and actor.get_parent() != null and actor.get_parent().get_parent() != null:
		actor.set_owner(actor.get_parent().get_parent())
		step("X's parent is removed and skipped")
		actor.get_parent().remove_and_skip()
		done()
	if parent_of_actor() != null and parent_of_actor() != get_root():
		step("X's parent is freed")
		parent_of_actor().free()
		done()
	elif actor != null:
		step("X is freed")
		actor.free()
		done()
	armed = false

func count_subtree(top, inside, bad):
	var count = 0
	var pending = [top]
	while pending.size():
		var n = pending[pending.size() - 1]
		pending.remove(pending.size() - 1)
		count += 1
		if n.is_inside_tree() != inside:
			bad.append(str(n.get_name(), " inside ", n.is_inside_tree()))
		for i in range(n.get_child_count()):
			var c = n.get_child(i)
			if c.get_parent() != n or c.get_index() != i:
				bad.append(str(c.get_name(), " under ", n.get_name(), " at ", i))
			pending.append(c)
	return count

func _idle(delta):
	frames += 1
	if frames != 2:
		return
	var bad = []
	var inside = count_subtree(get_root(), true, bad)
	if inside != get_node_count():
		bad.append(str("node count ", get_node_count(), " walked ", inside))
	var loose = []
	for n in made:
		if n != null and n.get_parent() == null and not n.is_inside_tree():
			count_subtree(n, false, bad)
			loose.append(n)
	get_root().print_tree()
	for n in loose:
		print("loose ", n.get_name(), ":")
		n.print_tree()
		n.free()
	if bad.size():
		print("inconsistent: ", bad)
	else:
		print("consistent")
	OS.set_exit_code(3)
	quit()
)kx";

// Puts p_value in place of each p_mark, working on its own copy of the text. The search goes on
// behind the inserted value, so a value that held the mark itself would not be replaced again and
// again. With "%CALL%" and "free", the line `const CALL = "%CALL%"` becomes `const CALL = "free"`.
// p_mark must not be empty: an empty text is found at each position, and the loop would not end.
std::string with(std::string p_text, const std::string &p_mark, const std::string &p_value) {
	for (size_t at = p_text.find(p_mark); at != std::string::npos; at = p_text.find(p_mark, at + p_value.size()))
		p_text.replace(at, p_mark.size(), p_value);
	return p_text;
}

} // namespace

// Runs the script once for each of 9 calls, 10 callbacks and 4 targets, 360 runs in all. Take
// "free on self from _enter_tree": the step "P adds X" arms the script, X enters, and hit()
// disarms it and frees X. With X gone, the guards pass over the steps that need it, while those
// that move P still run. The exact output differs from case to case, so the test asks only for a
// consistent tree, exit code 3 and reports of known kinds.
TEST(BusyFreeRun, EveryTreeChangeFromEveryCallbackOfAChangeLeavesTheTreeWhole) {
	// Each name has to match a branch of hit() in the script. A name without a branch would print
	// its line, change nothing and still end as consistent, so the case would pass without having
	// tried anything.
	const char *const calls[] = { "add_child", "remove_child", "move_child", "remove_and_skip", "replace_by", "free", "queue_free", "set_script", "notification" };
	// These have to be the texts that Actor hands to main.hit(). The first three are script
	// methods, the next three come out of _notification, and the rest are signals; enter_tree,
	// exit_tree and tree_changed pass their name as a bound argument, while node_removed has a
	// handler of its own because it brings the node along. hit() ignores a callback that is not
	// CALLBACK, so a misspelt name would never fire.
	const char *const callbacks[] = { "_enter_tree", "_ready", "_exit_tree", "parented", "unparented", "moved_in_parent", "enter_tree", "exit_tree", "tree_changed", "node_removed" };
	// target() compares the first three by name and falls through to the first other child of X's
	// parent for whatever else it is given, which is how "sibling" finds S. When the target does
	// not exist at that moment, the script prints "no sibling", say, and the step is used up
	// without a change.
	const char *const targets[] = { "self", "parent", "grandparent", "sibling" };
	// What a refused or impossible change reports; anything else is a fault.
	const std::regex allowed("ERROR: (remove_child|add_child|move_child|remove_and_skip|replace_by): Node '[^']*' keeps its place in the tree while [a-z_]+ runs on it or on a node below it: change it once [a-z_]+ has returned \\(with call_deferred, say\\)\\."
	                         "|ERROR: (remove_child|add_child|move_child|remove_and_skip|replace_by): Condition ' [^']* ' is true\\."
	                         "|ERROR: move_child: Index p_pos out of size \\(data.children.size\\(\\)\\+1\\)\\."
	                         "|ERROR: (add_child|replace_by): Node '[^']*' is being freed: it takes no parent and no new child\\."
	                         "|ERROR: notification: Notification 1[01] not sent: the tree alone sends it, as a node enters or leaves\\."
	                         "|ERROR: notification: Notification 1[367] not sent: the Node is outside the tree, and its handlers of the notification need the tree\\."
	                         "|ERROR: _deletion_refused: Condition ' data.blocked>0 ' is true\\." // the root viewport, freed as a grandparent
	                         "|ERROR: emit_signal: Error calling method from signal '[a-z_]+': 'Node::on_[a-z_]+': Method not found\\."); // X's script taken away
	// Grows in step with `scripts`, so that names[i] says in words which combination results[i]
	// comes from.
	std::vector<std::string> names;
	std::vector<std::string> scripts;
	for (const char *call : calls) {
		for (const char *callback : callbacks) {
			for (const char *target : targets) {
				names.push_back(std::string(call) + " on " + target + " from " + callback);
				// The three marks can be filled in any order. "%CALL%" is not found inside
				// "%CALLBACK%", because the closing percent sign is part of the mark. The values
				// hold no marks either, so one replacement leaves nothing for the next to trip
				// over.
				scripts.push_back(with(with(with(CHANGES_SCRIPT, "%CALL%", call), "%CALLBACK%", callback), "%TARGET%", target));
			}
		}
	}
	// No more than 8 of the 360 processes run at once, whatever the number of cores. The time
	// limit of 60 seconds counts for each run, not for the whole table.
	const std::vector<ProcessResult> results = run_main_scripts(scripts);
	for (size_t i = 0; i < results.size(); i++) {
		SCOPED_TRACE(names[i]);
		const ProcessResult &r = results[i];
		EXPECT_FALSE(r.timed_out);
		EXPECT_FALSE(r.output_cut);
		// The script sets its exit code at the very end of its check, after the tree has been
		// walked and printed. A run that stopped anywhere in the steps or in the walk gives
		// another code, and the output added here shows the last step it had printed.
		EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
		// Both streams are joined, so that a report or a sanitizer's message is looked at
		// whichever of the two it came by.
		const ScriptRunOutput output(r.out + r.err);
		// Looked for as a line of its own. The newline in front can be relied on, since "P adds X"
		// is printed before it in each run. If the walk found a fault, the script prints
		// "inconsistent: " and the list instead, and if it never got to the walk, neither word is
		// there; both fail here.
		EXPECT_NE(output.printed.find("\nconsistent\n"), std::string::npos) << output.printed;
		// How many reports come is left open, and none at all is fine, because it depends on the
		// case whether a change is refused, impossible or carried out. regex_match has to cover
		// the whole line, so a known report with more text behind it fails. So does a line that
		// starts with "SCRIPT ERROR" or "WARNING", as each alternative begins with "ERROR: ".
		for (const std::string &report : output.reports)
			EXPECT_TRUE(std::regex_match(report, allowed)) << report;
		// Searched in `printed` and not in `reports`, because such a message has a file position
		// or a process number in front of it. It does not start with one of the prefixes that
		// ScriptRunOutput takes for a report, and so it stays among the printed lines.
		EXPECT_EQ(output.printed.find("runtime error"), std::string::npos) << output.printed; // UBSan
		EXPECT_EQ(output.printed.find("Sanitizer"), std::string::npos) << output.printed;
	}
}

namespace {

/* What the walks of the chains' script print for chains of p_depth nodes
 * (3D sprites 20,000 deep). */
std::string chain_walks_output(int p_depth) {
	// The depth appears wherever the script counts nodes. The path has one name more, since it
	// starts at the root: for 20000 nodes it is root, top, 19998 times n and bottom, 20001 names.
	const std::string n = std::to_string(p_depth);
	// The lines follow the order in which the rows call the walks: copies_and_paths, canvas_items,
	// spatials, controls, scenes. The deepest node sums the offsets of the chain: (1, 2) and (3,
	// 0) give (4, 2), and (1, 2, 3) and (0, 0, 1) give (1, 2, 4). The rect is 67 wide because the
	// deepest item, 64 wide like the others, lies 3 to the right. The sprite keeps the colour set
	// on it, 0.5,1,1. The "SAVING" line is not printed by the script. The last line is fixed at
	// 2000, the text depth both rows pass.
	return "copied " + n + " bottom True\npath " + std::to_string(p_depth + 1) + " True True\ncalled True\npaused True\n" +
	        "moved (4, 2)\nhidden False\nshown True\nrect (-32, -32, 67, 64)\ncopied " + n + "\n" +
	        "moved (1, 2, 4)\nhidden False\nshown True\nown world True\nrecoloured 0.5,1,1,1\n" +
	        "themed 1,0,0,1\nunthemed False\n" +
	        "packed 0 " + n + "\nSAVING: res://deep.scn\nscn saved 0\nscn instanced " + n + "\nxscn saved 0\nxscn instanced " + n + "\ncopied " + n +
	        "\nremoved True\ntscn saved 0\ntscn instanced 2000\n";
}

} // namespace

/* A chain of nodes 200,000 deep, each the only child of the one before,
 * built top down (chain()), then: entering and leaving the tree; freed
 * inside it and outside; queued for deletion inside it; left inside it for
 * the tree to free at exit; on a script thread, whose stack is small, built,
 * sorted in tree order with its deepest node and freed. Then each walk over
 * the tree a script reaches, on chains of each kind of node 200,000 deep
 * and on a script thread: copied with a connection from the deepest node to
 * the top, its deepest node's path, a group call and the pause mode;
 * Node2Ds moved, hidden, shown, measured and copied; Spatials in a viewport
 * moved, hidden, shown and given a world of their own; 3D sprites
 * recoloured (20,000 deep: each one entering asks whether it is shown,
 * which climbs the chain); Controls themed; a scene's chain instanced,
 * packed, saved in each form (the text form, whose size grows with the
 * square of the depth, at 2,000), loaded and instanced again, copied and
 * taken out of the tree. None of it recurses or keeps stack once a level.
 * The chains' canvas items queue two messages each as they enter: the queue
 * has room for them. */
TEST(BusyFreeRun, ChainsOfNodesOfAnyDepthEnterLeaveAndGo) {
	// The helpers put in front of each row. chain_of() returns the top and the deepest node, and
	// loops depth - 1 times because the top counts as one. Its nodes can all be named "n", as no
	// two of them are siblings, and they have no owner. scene_chain() writes the scene's data
	// directly instead: node i has node i - 1 as its parent and node 0 as its owner, and scenes()
	// needs those owners when it packs the chain and when it asks for get_owner(). length()
	// follows first children, so it counts a chain only.
	const char *const chain = R"(
const DEPTH = 200000
const THREAD_DEPTH = 20000
func chain_of(type, depth):
	var top = type.new()
	top.set_name("n")
	var at = top
	for i in range(depth - 1):
		var c = type.new()
		c.set_name("n")
		at.add_child(c)
		at = c
	return [top, at]
func chain():
	return chain_of(Node, DEPTH)
# A scene of Nodes named n, each the only child of the one before and owned by the top.
func scene_chain(depth):
	var nodes = IntArray()
	for i in range(depth):
		nodes.append_array([i - 1, -1 if i == 0 else 0, 0, 1, -1, 0, 0])
	var p = PackedScene.new()
	p._set_bundled_scene({"names": StringArray(["Node", "n"]), "variants": [], "node_count": depth, "nodes": nodes, "conn_count": 0, "conns": IntArray()})
	return p
func length(n):
	var count = 1
	while n.get_child_count():
		n = n.get_child(0)
		count += 1
	return count
func copies_and_paths(depth):
	var c = chain_of(Node, depth)
	c[0].set_name("top")
	c[1].set_name("bottom")
	get_root().add_child(c[0])
	c[1].connect("renamed", c[0], "raise", [], CONNECT_PERSIST)
	var d = c[0].duplicate()
	var d_bottom = d
	while d_bottom.get_child_count():
		d_bottom = d_bottom.get_child(0)
	print("copied ", length(d), " ", d_bottom.get_name(), " ", d_bottom.is_connected("renamed", d, "raise"))
	d.free()
	var path = c[1].get_path()
	print("path ", path.get_name_count(), " ", str(path).begins_with("/root/top/"), " ", str(path).ends_with("/bottom"))
	for n in c:
		n.add_to_group("g")
	call_group(SceneTree.GROUP_CALL_REALTIME, "g", "set_meta", "called", true)
	print("called ", c[1].get_meta("called"))
	c[0].set_pause_mode(Node.PAUSE_MODE_PROCESS)
	set_pause(true)
	print("paused ", c[1].can_process())
	set_pause(false)
	c[0].free()
func canvas_items(depth):
	var c = chain_of(Node2D, depth)
	get_root().add_child(c[0])
	c[0].set_pos(Vector2(1, 2))
	c[1].set_pos(Vector2(3, 0))
	print("moved ", c[1].get_global_pos())
	c[0].hide()
	print("hidden ", c[1].is_visible())
	c[0].show()
	print("shown ", c[1].is_visible())
	print("rect ", c[0].get_item_and_children_rect())
	var d = c[0].duplicate()
	print("copied ", length(d))
	d.free()
	c[0].free()
func spatials(depth, sprite_depth):
	var vp = Viewport.new()
	get_root().add_child(vp)
	var c = chain_of(Spatial, depth)
	vp.add_child(c[0])
	c[0].set_translation(Vector3(1, 2, 3))
	c[1].set_translation(Vector3(0, 0, 1))
	print("moved ", c[1].get_global_transform().origin)
	c[0].hide()
	print("hidden ", c[1].is_visible())
	c[0].show()
	print("shown ", c[1].is_visible())
	vp.set_use_own_world(true)
	print("own world ", c[1].get_world() == vp.find_world())
	vp.free()
	var s = chain_of(Sprite3D, sprite_depth)
	get_root().add_child(s[0])
	s[0].set_modulate(Color(0.5, 0.5, 0.5))
	s[1].set_modulate(Color(0.5, 1, 1))
	print("recoloured ", s[1].get_modulate())
	s[0].free()
func controls(depth):
	var c = chain_of(Control, depth)
	get_root().add_child(c[0])
	var theme = Theme.new()
	theme.set_color("probe", "Control", Color(1, 0, 0))
	c[0].set_theme(theme)
	print("themed ", c[1].get_color("probe", "Control"))
	c[0].set_theme(null)
	print("unthemed ", c[1].has_color("probe", "Control"))
	c[0].free()
func scenes(depth, text_depth):
	var top = scene_chain(depth).instance()
	get_root().add_child(top)
	var packed = PackedScene.new()
	print("packed ", packed.pack(top), " ", packed.get_state().get_node_count())
	for ext in ["scn", "xscn"]:
		var path = "res://deep." + ext
		print(ext, " saved ", ResourceSaver.save(path, packed))
		var back = load(path).instance()
		print(ext, " instanced ", length(back))
		back.free()
	var copy = top.duplicate()
	print("copied ", length(copy))
	copy.free()
	get_root().remove_child(top)
	print("removed ", top.get_child(0).get_owner() == top)
	top.free()
	print("tscn saved ", ResourceSaver.save("res://deep.tscn", scene_chain(text_depth)))
	var back = load("res://deep.tscn").instance()
	print("tscn instanced ", length(back))
	back.free()
)";
	// The rows cover the ways a deep chain can go: removed and then freed, freed in place, queued,
	// left for the exit, and handled on a script thread. The counts include the root, so 200000
	// nodes in the tree read as 200001, and the tree without them as 1.
	const struct {
		const char *what;
		// It can use any helper of the common part, but must not define one of the same name
		// again. Neither part has an ending(), so SCRIPT_ENDER is not added, and each row quits by
		// itself.
		const char *script; // after chain(); it sets exit code 3
		// A string that owns its text, not a pointer as in the first table, because the last two
		// rows build theirs with chain_walks_output() and would otherwise point into a temporary.
		std::string out;
	} rows[] = {
		{ "enters and leaves the tree, then is freed outside it", R"(
func _initialize():
	var c = chain()
	get_root().add_child(c[0])
	print("inside ", get_node_count(), " ", c[1].is_inside_tree())
	c[1].propagate_notification(Node.NOTIFICATION_PAUSED)
	get_root().remove_child(c[0])
	print("outside ", get_node_count(), " ", c[1].is_inside_tree())
	c[0].free()
	print("freed ", c[1] == null)
	OS.set_exit_code(3)
	quit()
)",
		        "inside 200001 True\noutside 1 False\nfreed True\n" },
		{ "is freed inside the tree", R"(
func _initialize():
	var c = chain()
	get_root().add_child(c[0])
	c[0].free()
	print("freed ", c[1] == null, " ", get_node_count())
	OS.set_exit_code(3)
	quit()
)",
		        "freed True 1\n" },
		{ "is queued for deletion inside the tree", R"(
var c
var frames = 0
func _initialize():
	c = chain()
	get_root().add_child(c[0])
	c[0].queue_free()
func _idle(delta):
	frames += 1
	if frames == 2:
		print("gone ", c[1] == null, " ", get_node_count())
		OS.set_exit_code(3)
		quit()
)",
		        "gone True 1\n" },
		{ "is left inside the tree at exit", R"(
func _initialize():
	get_root().add_child(chain()[0])
	print("inside ", get_node_count())
	OS.set_exit_code(3)
	quit()
)",
		        "inside 200001\n" },
		{ "is built, put in the tree, sorted in a group with its deepest node and freed, on a script thread", R"(
func work(u):
	var c = chain()
	c[0].set_name("top")
	c[1].set_name("bottom")
	var side = Node.new()
	side.set_name("side")
	get_root().add_child(c[0])
	get_root().add_child(side)
	for n in [side, c[1], c[0]]:
		n.add_to_group("g")
	var names = []
	for n in get_nodes_in_group("g"):
		names.append(n.get_name())
	c[0].free()
	side.free()
	return str(names, " freed on the thread ", c[1] == null)
func _initialize():
	var thread = Thread.new()
	thread.start(self, "work", null)
	print(thread.wait_to_finish())
	OS.set_exit_code(3)
	quit()
)",
		        "[top, bottom, side] freed on the thread True\n" },
		{ "is walked by every walk a script reaches", R"(
func _initialize():
	copies_and_paths(DEPTH)
	canvas_items(DEPTH)
	spatials(DEPTH, THREAD_DEPTH)
	controls(DEPTH)
	scenes(DEPTH, 2000)
	OS.set_exit_code(3)
	quit()
)",
		        chain_walks_output(200000) },
		{ "is walked by every walk a script reaches, on a script thread", R"(
func work(u):
	copies_and_paths(THREAD_DEPTH)
	canvas_items(THREAD_DEPTH)
	spatials(THREAD_DEPTH, THREAD_DEPTH)
	controls(THREAD_DEPTH)
	scenes(THREAD_DEPTH, 2000)
	return "on the thread"
func _initialize():
	var thread = Thread.new()
	thread.start(self, "work", null)
	print(thread.wait_to_finish())
	OS.set_exit_code(3)
	quit()
)",
		        chain_walks_output(20000) + "on the thread\n" },
	};
	// As in the first test, the scripts keep the order of the rows, so that one index serves for
	// both. The "extends" line is put in here because it has to stand ahead of the helpers, which
	// themselves come ahead of the row's own functions.
	std::vector<std::string> scripts;
	for (const auto &row : rows)
		scripts.push_back(std::string("extends SceneTree\n") + chain + row.script);
	// The chains take longer than the short scripts, hence 200 seconds in place of 60. The output
	// limit is the default one, written out only because the settings come after it. The queue
	// gets 65536 KB: 200000 canvas items with two messages each make 400000 messages, which leaves
	// about 167 bytes for each. With too small a queue the messages of a deep chain would not fit,
	// and the run would not stay free of reports.
	const std::vector<ProcessResult> results = run_main_scripts(scripts, 0, 200, 1 << 20, "[core]\nmessage_queue_size_kb=65536\n");
	for (size_t i = 0; i < results.size(); i++) {
		SCOPED_TRACE(rows[i].what);
		const ProcessResult &r = results[i];
		EXPECT_FALSE(r.timed_out);
		// A walk that ran out of stack would end the process before the script sets its code, so
		// the code is the first sign that something still recurses once a level. Both streams are
		// added to show how far the run came.
		EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
		const ScriptRunOutput output(r.out);
		// The expected text stays short even for the deepest chain, since the scripts print counts
		// and single values and never the chain itself. A line missing from the middle tells which
		// walk went wrong, as each walk prints its own.
		EXPECT_EQ(output.printed, rows[i].out);
		// An empty list for each row: entering, walking and freeing a chain may not cause a single
		// error or warning, and that includes the row that leaves its chain in the tree for the
		// exit to free.
		EXPECT_EQ(output.reports, std::vector<std::string>()) << r.out;
	}
}
