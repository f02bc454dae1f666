/* class_reference: writes the class reference (docs/classes) from the engine's
 * own tables as the tarvo executable fills them at start-up: INDEX.md, one
 * CLASS.md per registered class, one TYPE.md per built-in value type (from
 * the variant's call table, property lists and operators) and GlobalScope.md
 * (KX's built-in functions, named and typed by the ports of the visual-script
 * node that runs the same shared row, and the global constants). Start-up
 * runs through Main on the server OS in an empty project of its own, so that
 * nothing of a project reaches the text. Everything is sorted by name, so the
 * same build writes the same files; properties, members and the global
 * constants keep the order their table lists them in. The class database
 * keeps no argument names or types: a class's methods are named and typed
 * by SIGNATURES_JSON, what tools/bound_signatures.py reads from the engine's
 * declarations of the bound functions, and the program fails when a bound
 * method has none there or when its arguments, defaults or result differ
 * from the binding's. Built-in types are named as KX writes them
 * (FloatArray), with the engine's name noted where it differs. What no table
 * holds (script callbacks, the calls the language answers, conventions with
 * their examples, the JSON rules) is the prose of NOTES below; the pages'
 * hand-written notes (NOTES_DIR, docs/class_notes) add each method's
 * description and sections of their own, and REQUIRED_NOTES names the pages
 * that must describe their methods.
 *
 *     class_reference [--require-notes=all|none|PAGE,...] SIGNATURES_JSON NOTES_DIR OUTPUT_DIR
 */
#include "core/global_constants.h"
#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/input_event.h"
#include "core/script_functions.h"
#include "core/variant_parser.h"
#include "main/main.h"
#include "modules/kxscript/kx_functions.h"
#include "modules/kxscript/kx_script.h"
#include "modules/kxscript/kx_tokenizer.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "platform/server/os_server.h"
#include "tests/docs/class_notes.h"
#include "tests/docs/declared_signatures.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

/* A table cell: the pipe is the only character a cell cannot hold. */
std::string cell(const std::string &p_text) {
	std::string out;
	for (char c : p_text) {
		if (c == '|')
			out += "\\|";
		else if (c == '\n')
			out += ' ';
		else
			out += c;
	}
	return out;
}

/* Code text, in a span that its own backticks cannot end. */
std::string code(const std::string &p_text) {
	if (p_text.find('`') == std::string::npos)
		return "`" + p_text + "`";
	return "`` " + p_text + " ``";
}

std::string link(const std::string &p_page) {
	return "[" + p_page + "](" + p_page + ".md)";
}

std::string join(const std::vector<std::string> &p_parts, const char *p_separator) {
	std::string out;
	for (const std::string &part : p_parts)
		out += (out.empty() ? "" : p_separator) + part;
	return out;
}

/* A built-in type as scripts write it (`FloatArray`), which is not always
 * the engine's own name (`RealArray`, in reports and `TYPE_REAL_ARRAY`). */
std::string type_name(Variant::Type p_type) {
	const char *word = KXTokenizer::get_type_word(p_type);
	return word ? std::string(word) : utf8(Variant::get_type_name(p_type));
}

std::string type_text(Variant::Type p_type) {
	return p_type == Variant::NIL ? std::string("Variant") : type_name(p_type);
}

/* The choices of an enumerated property, a type's engine name among them
 * given as scripts write the type. */
std::string enum_choices_text(const String &p_hint) {
	std::vector<std::string> choices;
	Vector<String> labels = p_hint.split(",");
	for (int i = 0; i < labels.size(); i++) {
		std::string label = utf8(labels[i]);
		for (int t = 1; t < Variant::VARIANT_MAX; t++) {
			if (label == utf8(Variant::get_type_name(Variant::Type(t))))
				label = type_name(Variant::Type(t));
		}
		choices.push_back(label);
	}
	return join(choices, ", ");
}

/* ------------------------------------------------ what no table holds */

/* Sections a page gains after the ones written from the tables: what the
 * engine keeps in no table it can be asked for. The class database records
 * no script callbacks (its virtual-method list is empty): the engine calls
 * them by name from Node, MainLoop and SceneTree. Object::call answers
 * "free" before any class does, and KX's class globals answer "new". The
 * conventions are what the methods compute today, each shown by an example
 * that the docs examples check runs on the written page, so that a page
 * cannot drift from the engine. The JSON rules are those of
 * core/io/json.cpp and Dictionary::parse_json. */
struct PageNote {
	const char *page;
	const char *heading;
	const char *text;
};

const PageNote NOTES[] = {
	{ "Node", "Script callbacks",
	        "Functions a script on a node may define; the engine calls them by name. The class\n"
	        "database does not record them: this list is kept beside the generator. A script that\n"
	        "extends another script has each level's function called.\n\n"
	        "| Callback | Called |\n|---|---|\n"
	        "| `_enter_tree()` | when the node has entered the scene tree, before its children do; the base script's first |\n"
	        "| `_ready()` | when the node and its children are in the tree, after the children's `_ready`; the base script's first |\n"
	        "| `_process(delta)` | every frame while `set_process(true)`; `delta`: the seconds since the last frame |\n"
	        "| `_fixed_process(delta)` | every fixed step while `set_fixed_process(true)`; `delta`: the step's length in seconds |\n"
	        "| `_input(event)` | for each input event while `set_process_input(true)` |\n"
	        "| `_unhandled_input(event)` | for an input event no `_input` or control handled, while `set_process_unhandled_input(true)` |\n"
	        "| `_unhandled_key_input(event)` | for a key event still unhandled after `_unhandled_input`, while `set_process_unhandled_key_input(true)` |\n"
	        "| `_exit_tree()` | when the node leaves the tree, after its children; the script's own first, then its base's |\n"
	        "| `_notification(what)` | for every notification the object gets (`what`: a `NOTIFICATION_*` constant) |\n" },
	{ "MainLoop", "Script callbacks",
	        "Functions the script of a main loop (a script run with `-s` that extends `MainLoop`)\n"
	        "may define; the engine calls them by name. The class database does not record them:\n"
	        "this list is kept beside the generator.\n\n"
	        "| Callback | Called |\n|---|---|\n"
	        "| `_initialize()` | once, when the main loop starts |\n"
	        "| `_iteration(delta)` | every fixed step; `delta`: the step's length in seconds. Returning `true` ends the program after that frame's `_idle` |\n"
	        "| `_idle(delta)` | every frame, after the fixed steps; `delta`: the frame's length in seconds. The value returned is not used |\n"
	        "| `_input_event(event)` | for each input event |\n"
	        "| `_input_text(text)` | for text typed |\n"
	        "| `_drop_files(files, screen)` | when files are dropped on the window |\n"
	        "| `_finalize()` | once, when the main loop ends; the script is removed after it |\n"
	        "| `_notification(what)` | for every notification the object gets (`what`: a `NOTIFICATION_*` constant) |\n" },
	{ "SceneTree", "Script callbacks",
	        "Functions the script of a scene tree (a script run with `-s` that extends `SceneTree`)\n"
	        "may define; the engine calls them by name. The class database does not record them:\n"
	        "this list is kept beside the generator. The nodes' own callbacks are on\n"
	        "[Node](Node.md)'s page.\n\n"
	        "| Callback | Called |\n|---|---|\n"
	        "| `_initialize()` | once, when the tree starts as the main loop |\n"
	        "| `_iteration(delta)` | every fixed step, before the nodes' `_fixed_process`; `delta`: the step's length in seconds. The value returned is not used: `quit()` ends the program |\n"
	        "| `_idle(delta)` | every frame, before the nodes' `_process`; `delta`: the frame's length in seconds |\n"
	        "| `_input_event(event)` | for each input event, before the nodes' `_input` |\n"
	        "| `_drop_files(files, screen)` | when files are dropped on the window |\n"
	        "| `_finalize()` | once, when the main loop ends, before the tree's nodes are freed |\n"
	        "| `_notification(what)` | for every notification the object gets (`what`: a `NOTIFICATION_*` constant) |\n" },
	{ "Object", "Answered by the language",
	        R"md(Calls a script makes that no class's method table lists (`get_method_list()` leaves
them out):

- `free()`, on any object: deletes it at once (`has_method("free")` is true). A node
  leaves its parent, and its children are freed with it. A variable that held a freed
  object then equals `null`, and a call on it is an error ("... on a null instance").
  While the engine is using the object (one of its methods runs, it receives a
  notification such as `_process` or `_ready`, it emits a signal), the deletion waits,
  the object whole, until that call returns (see [Freeing an object the engine is
  using](#freeing-an-object-the-engine-is-using)). A [Reference](Reference.md) (a
  resource, a `File`...) refuses it with an error: it is freed when the last value
  holding it goes. The root viewport, the running main loop, the engine's singletons and
  the nodes a class makes as parts of its objects (see [Node](Node.md#a-nodes-own-parts))
  refuse it with the report "_deletion_refused: Condition ' data.blocked>0 ' is true.",
  and the script goes on.
- `new()` on a class's name (`Node2D.new()`) makes an object of the class (see
  [KXNativeClass](KXNativeClass.md)); where a class's page says it is not made by
  name, or is made as another class, its line says what the call does instead (for a
  base class an error and null, for a singleton's name a script error).

```kx
extends SceneTree

func _initialize():
	var parent = Node.new()
	var child = Node.new()
	parent.add_child(child)
	print(parent.has_method("free"), " ", parent.get_child_count())
	parent.free()
	print(parent == null, " ", child == null)
	quit()
```

```text
True 1
True True
```

A reference refuses `free()` (here in `_idle`, where an error does not end the run):

```kx
extends SceneTree

var tried = false

func _idle(delta):
	if tried:
		return
	tried = true
	quit()
	Reference.new().free()
```

```text errors
ERROR: _free_refused: Can't 'free' a reference (class 'Reference'): it is deleted when its last handle goes.
   At: core/object.cpp:N.
SCRIPT ERROR: _idle: Attempted to free a reference.
   At: res://example.kx:10.
```
)md" },
	{ "Vector2", "Conventions",
	        R"md(- `angle()`: the angle from +y toward +x, `atan2(x, y)`: `Vector2(0, 1).angle()` is 0 and
  `Vector2(1, 0).angle()` is `PI / 2`.
- `rotated(phi)`: adds `phi` to that angle, so a positive `phi` turns +x toward -y
  (counter-clockwise on a screen, whose y axis points down): `Vector2(1, 0).rotated(PI / 2)`
  prints `(-0, -1)`, its x a float error below 1e-7.

```kx
extends SceneTree

func _initialize():
	print(Vector2(0, 1).angle(), " ", Vector2(1, 0).angle())
	print(Vector2(1, 0).rotated(PI / 2), " ", Vector2(0, -1).rotated(PI / 2))
	quit()
```

```text
0 1.570796
(-0, -1) (-1, 0)
```
)md" },
	{ "Vector3", "Conventions",
	        R"md(- `rotated(axis, phi)`: turns by `phi` around `axis`, a unit vector, the other way from
  the right-hand rule, as `Matrix3(axis, phi)` and [Quat](Quat.md)'s `Quat(axis, angle)` do:
  `Vector3(1, 0, 0).rotated(Vector3(0, 1, 0), PI / 2)` prints `(-0, 0, 1)`, its x a float
  error below 1e-7.

```kx
extends SceneTree

func _initialize():
	print(Vector3(1, 0, 0).rotated(Vector3(0, 1, 0), PI / 2))
	print(Vector3(0, 1, 0).rotated(Vector3(1, 0, 0), PI / 2))
	quit()
```

```text
(-0, 0, 1)
(0, -0, -1)
```
)md" },
	{ "Quat", "Conventions",
	        R"md(- `Quat(axis, angle)`: turns by `angle` around `axis` (of any length but 0) the other way
  from the right-hand rule, as [Vector3](Vector3.md)'s `rotated` does:
  `Quat(Vector3(0, 1, 0), PI / 2)` prints `(-0, -0.707107, -0, 0.707107)` and turns
  `Vector3(1, 0, 0)` to `(0, 0, 1)`.

```kx
extends SceneTree

func _initialize():
	var q = Quat(Vector3(0, 1, 0), PI / 2)
	print(q, " ", q.xform(Vector3(1, 0, 0)))
	quit()
```

```text
(-0, -0.707107, -0, 0.707107) (0, 0, 1)
```
)md" },
	{ "Array", "Conventions",
	        R"md(- `==`: the same elements in the same order, each of the same type:
  `[1, [2]] == [1, [2]]` is true, and `[1] == [1.0]` is false though `1 == 1.0` is true.
- `sort_custom(obj, func)`: sorts by `obj.func(a, b)`, which returns true when `a` goes
  before `b` (a "less than": see "Sorting with a comparator" below). A `func` that `obj`
  does not have answers false to every call, with no report: every element counts as equal
  to every other, so an array of 16 elements or fewer stays as it was and a longer one may
  come back in another order.

```kx
extends SceneTree

func less(a, b):
	return a < b

func _initialize():
	print([1, [2]] == [1, [2]], " ", [1] == [1.0], " ", 1 == 1.0)
	var a = [3, 1, 2]
	a.sort_custom(self, "less")
	print(a)
	var b = [3, 1, 2]
	b.sort_custom(self, "no_such_function")
	print(b)
	quit()
```

```text
True False True
[1, 2, 3]
[3, 1, 2]
```
)md" },
	{ "Dictionary", "Conventions",
	        R"md(- `==`: true only for the very same dictionary (assigning or passing one shares it):
  `{"a": 1} == {"a": 1}` is false.

```kx
extends SceneTree

func _initialize():
	var d = {"a": 1}
	var shared = d
	print(d == shared, " ", d == {"a": 1})
	quit()
```

```text
True False
```
)md" },
	{ "Color", "Conventions",
	        R"md(- `to_32()` and `to_ARGB32()`: alpha in the top byte, then red, green and blue, each
  channel times 255 rounded down: `Color(1, 0.5, 0, 0.25).to_32()` is `0x3fff7f00`.
- `to_html(with_alpha)`: those bytes in hexadecimal, alpha first and no `#`: `"3fff7f00"`;
  `to_html(false)` leaves alpha out, `"ff7f00"`.

```kx
extends SceneTree

func _initialize():
	var c = Color(1, 0.5, 0, 0.25)
	print("%x %x %s %s" % [c.to_32(), c.to_ARGB32(), c.to_html(), c.to_html(false)])
	quit()
```

```text
3fff7f00 3fff7f00 3fff7f00 ff7f00
```
)md" },
	{ "Rect2", "Conventions",
	        R"md(- `intersects(b)`: rects that only touch, at an edge or a corner, do not intersect:
  `Rect2(0, 0, 1, 1).intersects(Rect2(1, 0, 1, 1))` is false.

```kx
extends SceneTree

func _initialize():
	var r = Rect2(0, 0, 1, 1)
	print(r.intersects(Rect2(1, 0, 1, 1)), " ", r.intersects(Rect2(1, 1, 1, 1)), " ", r.intersects(Rect2(0.5, 0, 1, 1)))
	quit()
```

```text
False False True
```
)md" },
	{ "Timer", "Conventions",
	        R"md(- `is_active()`: false only while `set_active(false)` holds the timer. It does not say
  whether the timer runs: it is true on a new timer and after `stop()`. A timer counts
  down while `get_time_left()` is above 0 and it is active.
- `has_autostart()`: whether the timer starts when it is ready (in the tree). Starting
  that way clears it, and so does `stop()`.

```kx
extends SceneTree

func _initialize():
	var t = Timer.new()
	print(t.is_active(), " ", t.get_time_left())
	t.set_autostart(true)
	print(t.has_autostart())
	get_root().add_child(t)
	print(t.has_autostart(), " ", t.get_time_left())
	t.stop()
	print(t.is_active(), " ", t.get_time_left())
	t.set_active(false)
	t.start()
	print(t.is_active(), " ", t.get_time_left())
	t.free()
	quit()
```

```text
True 0
True
False 1
True 0
False 1
```
)md" },
	{ "SceneTree", "Conventions",
	        R"md(- `quit()`: the program ends after the frame whose fixed step sees it. Called from
  `_iteration` or a node's `_fixed_process`, that frame's `_idle` and `_process` still run
  once; called from `_idle` or `_process`, the run goes on to the next fixed step, so they
  run at least once more. `_finalize` follows.

```kx
extends SceneTree

var quitting = false

func _iteration(delta):
	if not quitting:
		quitting = true
		quit()
		print("quit in _iteration")

func _idle(delta):
	if quitting:
		print("_idle after quit")

func _finalize():
	print("_finalize")
```

```text
quit in _iteration
_idle after quit
_finalize
```

```kx
extends SceneTree

var idles_after = -1

func _idle(delta):
	if idles_after < 0:
		quit()
	idles_after += 1

func _finalize():
	print(idles_after >= 1)
```

```text
True
```
)md" },
	{ "File", "Conventions",
	        R"md(- `open(path, flags)`: `ERR_FILE_CANT_OPEN` (12) for a file that is not there, or one
  to write in a folder that is not there; `OK` (0) when it opens.

```kx
extends SceneTree

func _initialize():
	var f = File.new()
	print(f.open("user://missing.txt", File.READ), " ", f.open("user://no/folder/new.txt", File.WRITE))
	print(f.open("user://new.txt", File.WRITE), " ", ERR_FILE_CANT_OPEN)
	f.close()
	quit()
```

```text
12 12
0 12
```
)md" },
	{ "Dictionary", "JSON",
	        "`parse_json(json)` reads a JSON text into the dictionary and `to_json()` writes the\n"
	        "dictionary as one line of JSON. The language's side is in\n"
	        "[kxscript.md](../kxscript.md#json).\n\n"
	        "Reading:\n\n"
	        "- The top level must be an object (`{...}`); its members are stored into the\n"
	        "  dictionary, whose other entries stay. `parse_json` returns `OK`, or\n"
	        "  `ERR_PARSE_ERROR` (43) with the line (from 1) and the reason printed (\"Can't parse\n"
	        "  the JSON text at line 3: Expected key\"); what was read before the fault stays\n"
	        "  stored.\n"
	        "- Accepted beyond the standard: a comma before a closing `}` or `]`; an object or\n"
	        "  array still open where the text ends, when it ends right after a value, a comma\n"
	        "  or the opening bracket (not after white space); anything after the top-level\n"
	        "  object, which is not read; an empty text, which reads nothing and returns `OK`;\n"
	        "  a backslash before a character other than `b`, `f`, `n`, `r`, `t` and `u`, which\n"
	        "  gives that character (`\\x` is `x`).\n"
	        "- At most 128 arrays and objects inside each other, the top-level object\n"
	        "  counted; a deeper text fails.\n"
	        "- Every number becomes a float (an `int` is never made). `true`, `false` and\n"
	        "  `null` are the only words.\n"
	        "- `\\u` escapes: a surrogate pair gives the one character it encodes; a lone\n"
	        "  surrogate and `\\u0000` give U+FFFD.\n\n"
	        "Writing:\n\n"
	        "- An int is written as an integer; a float as the shortest decimal text that reads\n"
	        "  back as the same value, without a point when it is whole (`3.0` is `3`); an\n"
	        "  infinity or NaN as `null`. A number read from JSON is written as it was read\n"
	        "  (`1e20` read from a text is written `1e+20`); a number written in a script\n"
	        "  is a 32-bit float, and is written with that float's digits:\n"
	        "  `{\"x\": 1e20}.to_json()` gives `{\"x\":100000002004087734272}`, and `0.1` is\n"
	        "  written `0.10000000149011612`.\n"
	        "- A Dictionary becomes an object; an Array, `IntArray`, `FloatArray` and\n"
	        "  `StringArray` an array. A value of any other type (a Vector2, a RawArray...),\n"
	        "  and a key that is not a String, is written as its text in quotes.\n"
	        "- A container that holds itself, or one more than 128 deep, is written as `null`\n"
	        "  (with an error printed).\n"
	        "- A value whose shared Arrays and Dictionaries would take it past 2147483647\n"
	        "  bytes written out (each written where it is reached; see\n"
	        "  [projects.md](../projects.md)) is not written: `to_json` gives `\"\"`, with an\n"
	        "  error printed.\n" },
};

std::string notes_for(const std::string &p_page) {
	std::string out;
	for (const PageNote &note : NOTES) {
		if (p_page == note.page)
			out += std::string("## ") + note.heading + "\n\n" + note.text + "\n";
	}
	return out;
}

/* ------------------------------------------------------ the class database */

/* An argument as a signature gives it. */
struct Argument {
	std::string name; // empty where the declaration names none
	std::string type; // as scripts write it
	bool has_default = false;
	std::string default_value;
};

/* "name: Type", the type alone where the declaration names no argument,
 * with " = default" where it has one. */
std::string argument_text(const Argument &p_argument) {
	std::string text = p_argument.name.empty() ? p_argument.type : p_argument.name + ": " + p_argument.type;
	return p_argument.has_default ? text + " = " + p_argument.default_value : text;
}

std::string signature(const std::vector<Argument> &p_arguments) {
	std::vector<std::string> parts;
	for (const Argument &a : p_arguments)
		parts.push_back(argument_text(a));
	return join(parts, ", ");
}

/* A bound method: from the class database its argument count, defaults and
 * whether it returns a value; from the engine's declaration of the function
 * (tools/bound_signatures.py) the arguments' names and types and the
 * result's type. */
struct Method {
	std::string name;
	int arguments = 0;
	bool vararg = false; // then any number more
	bool returns = false;
	std::vector<std::pair<int, std::string>> defaults; // (argument from 1, value)
	std::string unread; // why the declaration could not be read, else empty
	std::vector<Argument> signature;
	std::string returned; // the result's type, empty for none
};

struct Property {
	std::string name;
	std::string type;
	std::string setter; // the method's name and signature, `set_text(text: String)`
	std::string getter;
	int index = -1; // >= 0: the first argument of the setter and getter
};

struct Signal {
	std::string name;
	std::vector<std::string> arguments; // "name: Type"
};

struct ClassDoc {
	std::string name; // as scripts write it: the page's name
	std::string internal; // the class database's name where it differs, else empty
	bool named_by_singleton = false; // the script name is its singleton's
	std::string base; // as scripts write it
	/* What `Name.new()` does in a script: the name may hold the engine's
	 * object rather than the class (a singleton's), or stand for another
	 * class that the database makes in its place. */
	bool creatable = false;
	bool global = true; // the page's name is a global of scripts
	bool names_singleton = false; // the global of the page's name is a singleton object
	std::string made_as; // as scripts write it: the class new() makes, where not this one
	std::vector<std::string> inherited_by;
	std::vector<Method> methods;
	std::vector<Property> properties;
	std::vector<Signal> signals;
	std::vector<std::pair<std::string, int>> constants;
};

/* The name scripts write for a class they cannot name as the database does. */
struct ScriptName {
	std::string name;
	bool singleton = false; // the global holds the class's singleton, not the class
};

/* KX's globals that hold a class (`File` for `_File`), or its singleton
 * (`OS` for `_OS`), under another name. A class whose own name is a global,
 * or whose other name is a class's, keeps its own. */
std::map<std::string, ScriptName> read_script_names(const std::set<std::string> &p_classes) {
	std::map<std::string, ScriptName> names;
	const KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	if (!language)
		return names;
	const Map<StringName, int> &globals = language->get_global_map();
	const Vector<Variant> &values = language->get_global_array();
	for (const Map<StringName, int>::Element *E = globals.front(); E; E = E->next()) {
		if (E->get() < 0 || E->get() >= values.size() || values[E->get()].get_type() != Variant::OBJECT)
			continue;
		const Object *object = values[E->get()];
		if (!object)
			continue;
		const KXNativeClass *native = object->cast_to<KXNativeClass>();
		const String held = native ? String(native->get_name()) : object->get_type();
		std::string global = utf8(E->key());
		std::string class_name = utf8(held);
		if (class_name == global || !p_classes.count(class_name) || p_classes.count(global) || globals.has(held))
			continue;
		auto named = names.find(class_name);
		if (named == names.end() || global < named->second.name)
			names[class_name] = { global, !native };
	}
	return names;
}

std::string script_name(const std::map<std::string, ScriptName> &p_names, const std::string &p_class) {
	auto named = p_names.find(p_class);
	return named == p_names.end() ? p_class : named->second.name;
}

/* A declared type as scripts write it: the int of an enumeration with the
 * enumeration's C++ name beside it, an object by its class's script name. */
std::string declared_type_text(const DeclaredType &p_type, const std::map<std::string, ScriptName> &p_names) {
	if (!p_type.class_name.empty())
		return script_name(p_names, p_type.class_name);
	std::string text = type_text(p_type.variant);
	return p_type.enumeration.empty() ? text : text + " (" + p_type.enumeration + ")";
}

/* The class's own methods, each with its declaration's signature; every
 * way a binding differs from its declaration, or has none, is reported in
 * r_errors. The defaults shown are the database's, which a call gets. */
std::vector<Method> read_methods(const StringName &p_class, const DeclaredClasses &p_declared, const std::map<std::string, ScriptName> &p_names, std::vector<std::string> &r_errors) {
	const std::string class_name = utf8(p_class);
	auto declared_class = p_declared.find(class_name);
	List<MethodInfo> list;
	ObjectTypeDB::get_method_list(p_class, &list, true);
	std::vector<Method> methods;
	for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next()) {
		MethodBind *bind = ObjectTypeDB::get_method(p_class, E->get().name);
		if (!bind)
			continue;
		Method m;
		m.name = utf8(E->get().name);
		m.arguments = bind->get_argument_count();
		m.vararg = bind->is_vararg();
		m.returns = bind->has_return();
		int first_default = m.arguments - bind->get_default_argument_count();
		for (int i = std::max(first_default, 0); i < m.arguments; i++)
			m.defaults.emplace_back(i + 1, value_text(bind->get_default_argument(i)));

		const DeclaredMethod *d = nullptr;
		if (declared_class != p_declared.end()) {
			auto found = declared_class->second.find(m.name);
			d = found == declared_class->second.end() ? nullptr : &found->second;
		}
		if (!d) {
			r_errors.push_back(class_name + "." + m.name + ": bound, but tools/bound_signatures.py found no binding of it to read");
			methods.push_back(m);
			continue;
		}
		for (const std::string &difference : binding_differences(*d, *bind))
			r_errors.push_back(class_name + "." + m.name + " (bound at " + d->bound + ", declared at " + d->declared + "): " + difference);
		m.unread = d->unread;
		for (int i = 0; i < (int)d->arguments.size(); i++) {
			Argument a;
			a.name = d->arguments[i].name;
			a.type = declared_type_text(d->arguments[i].type, p_names);
			a.has_default = i >= first_default && i < m.arguments;
			if (a.has_default)
				a.default_value = value_text(bind->get_default_argument(i));
			m.signature.push_back(a);
		}
		if (d->returns)
			m.returned = declared_type_text(d->return_type, p_names);
		methods.push_back(m);
	}
	if (declared_class != p_declared.end()) {
		for (const auto &declared : declared_class->second) {
			if (!ObjectTypeDB::has_method(p_class, StringName(declared.first.c_str()), true))
				r_errors.push_back(class_name + "." + declared.first + " (bound at " + declared.second.bound + "): read from the sources, but the class database has no such method");
		}
	}
	std::sort(methods.begin(), methods.end(), [](const Method &a, const Method &b) { return a.name < b.name; });
	return methods;
}

/* A method's name with its signature and result: `get_text() -> String`. */
std::string method_text(const Method &p_method) {
	if (!p_method.unread.empty())
		return p_method.name;
	std::string arguments = signature(p_method.signature);
	if (p_method.vararg)
		arguments += arguments.empty() ? "..." : ", ...";
	return p_method.name + "(" + arguments + ")" + (p_method.returned.empty() ? std::string() : " -> " + p_method.returned);
}

typedef std::map<std::string, std::vector<Method>> MethodsByClass; // by the class database's name

/* p_name with its signature as p_class answers it (a method of its own or
 * of a base); the name alone when no class binds it. */
std::string accessor_text(const MethodsByClass &p_methods, const StringName &p_class, const StringName &p_name) {
	const MethodBind *bind = ObjectTypeDB::get_method(p_class, p_name);
	auto methods = bind ? p_methods.find(utf8(bind->get_instance_type())) : p_methods.end();
	if (methods != p_methods.end()) {
		for (const Method &m : methods->second) {
			if (m.name == utf8(p_name))
				return method_text(m);
		}
	}
	return utf8(p_name);
}

std::vector<Property> read_properties(const StringName &p_class, const ObjectTypeDB::TypeInfo &p_info, const std::map<std::string, ScriptName> &p_names, const MethodsByClass &p_methods) {
	std::vector<Property> properties;
	for (const List<PropertyInfo>::Element *E = p_info.property_list.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		Property p;
		p.name = utf8(pi.name);
		p.type = type_text(pi.type);
		if (pi.hint == PROPERTY_HINT_RESOURCE_TYPE && pi.hint_string != "") {
			std::string resource = utf8(pi.hint_string);
			p.type += " (" + (ObjectTypeDB::type_exists(pi.hint_string) ? link(script_name(p_names, resource)) : resource) + ")";
		} else if (pi.hint == PROPERTY_HINT_ENUM && pi.hint_string != "") {
			p.type += " (" + enum_choices_text(pi.hint_string) + ")";
		}
		if (const ObjectTypeDB::PropertySetGet *psg = p_info.property_setget.getptr(pi.name)) {
			if (psg->setter != StringName())
				p.setter = accessor_text(p_methods, p_class, psg->setter);
			if (psg->getter != StringName())
				p.getter = accessor_text(p_methods, p_class, psg->getter);
			p.index = psg->index;
		}
		properties.push_back(p);
	}
	return properties;
}

std::vector<Signal> read_signals(const StringName &p_class, const std::map<std::string, ScriptName> &p_names) {
	List<MethodInfo> list;
	ObjectTypeDB::get_signal_list(p_class, &list, true);
	std::vector<Signal> signals;
	for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next()) {
		Signal s;
		s.name = utf8(E->get().name);
		for (const List<PropertyInfo>::Element *A = E->get().arguments.front(); A; A = A->next()) {
			const PropertyInfo &pi = A->get();
			std::string type = type_text(pi.type);
			if (pi.type == Variant::OBJECT && pi.hint == PROPERTY_HINT_RESOURCE_TYPE && pi.hint_string != "")
				type = script_name(p_names, utf8(pi.hint_string)); // the class the signal declares
			s.arguments.push_back(pi.name == "" ? type : utf8(pi.name) + ": " + type);
		}
		signals.push_back(s);
	}
	std::sort(signals.begin(), signals.end(), [](const Signal &a, const Signal &b) { return a.name < b.name; });
	return signals;
}

std::vector<std::pair<std::string, int>> read_constants(const StringName &p_class) {
	List<String> list;
	ObjectTypeDB::get_integer_constant_list(p_class, &list, true);
	std::vector<std::pair<std::string, int>> constants;
	for (const List<String>::Element *E = list.front(); E; E = E->next())
		constants.emplace_back(utf8(E->get()), ObjectTypeDB::get_integer_constant(p_class, E->get()));
	std::sort(constants.begin(), constants.end());
	return constants;
}

/* By the name scripts write; what the declarations say against the class
 * database is reported in r_errors. */
std::map<std::string, ClassDoc> read_classes(const std::map<std::string, ScriptName> &p_names, const DeclaredClasses &p_declared, std::vector<std::string> &r_errors) {
	// A singleton's name is a global that holds its object, not a class.
	std::set<std::string> singletons;
	List<Globals::Singleton> singleton_list;
	Globals::get_singleton()->get_singletons(&singleton_list);
	for (const List<Globals::Singleton>::Element *E = singleton_list.front(); E; E = E->next()) {
		if (E->get().ptr)
			singletons.insert(utf8(E->get().name));
	}
	List<StringName> names;
	ObjectTypeDB::get_type_list(&names);
	MethodsByClass methods; // first, for the properties' setters and getters
	for (const List<StringName>::Element *E = names.front(); E; E = E->next()) {
		if (ObjectTypeDB::types.getptr(E->get()))
			methods[utf8(E->get())] = read_methods(E->get(), p_declared, p_names, r_errors);
	}
	std::map<std::string, ClassDoc> classes;
	for (const List<StringName>::Element *E = names.front(); E; E = E->next()) {
		const StringName &name = E->get();
		const ObjectTypeDB::TypeInfo *info = ObjectTypeDB::types.getptr(name);
		if (!info)
			continue;
		std::string page = script_name(p_names, utf8(name));
		ClassDoc &doc = classes[page];
		doc.name = page;
		doc.internal = page == utf8(name) ? std::string() : utf8(name);
		doc.named_by_singleton = !doc.internal.empty() && p_names.at(doc.internal).singleton;
		doc.base = info->inherits == StringName() ? std::string() : script_name(p_names, utf8(info->inherits));
		doc.creatable = ObjectTypeDB::can_instance(name);
		doc.names_singleton = singletons.count(page) > 0;
		doc.global = !KXScriptLanguage::get_singleton() || KXScriptLanguage::get_singleton()->get_global_map().has(StringName(page.c_str()));
		const StringName made = ObjectTypeDB::resolve_type(name);
		if (!doc.creatable && made != StringName() && made != name && ObjectTypeDB::can_instance(made))
			doc.made_as = script_name(p_names, utf8(made));
		doc.methods = methods[utf8(name)];
		doc.properties = read_properties(name, *info, p_names, methods);
		doc.signals = read_signals(name, p_names);
		doc.constants = read_constants(name);
	}
	for (auto &entry : classes) {
		auto base = classes.find(entry.second.base);
		if (base != classes.end())
			base->second.inherited_by.push_back(entry.first); // the map's order: sorted
	}
	return classes;
}

/* ------------------------------------------------------ the built-in types */

struct BuiltinMethod {
	std::string name;
	std::vector<Argument> arguments;
	Variant::Type returns = Variant::NIL;
};

struct Member {
	std::string name;
	Variant::Type type = Variant::NIL;
	bool settable = false;
	std::vector<std::string> kinds; // an input event's kinds that have it; empty: every value
};

/* One line of the operator table: the expression with `x` for the other
 * operand, the types x may have, and the result's type. */
struct OperatorRow {
	std::string expression;
	std::vector<Variant::Type> others;
	Variant::Type result = Variant::NIL;
};

struct TypeDoc {
	std::string name; // as scripts write it: the page's name
	std::string engine_name; // Variant's, which reports give
	Variant::Type type = Variant::NIL;
	std::string type_constant; // the TYPE_* global naming it
	std::string default_text;
	std::vector<std::vector<Argument>> constructors;
	std::vector<Variant::Type> converts_from;
	std::vector<BuiltinMethod> methods;
	std::vector<Member> members;
	std::vector<std::pair<std::string, int>> constants;
	std::vector<OperatorRow> operators;
};

/* The types with a page: all but Nil, which has nothing, and Object, whose
 * pages are the classes'. */
bool has_type_page(Variant::Type p_type) {
	return p_type != Variant::NIL && p_type != Variant::OBJECT;
}

std::vector<Argument> read_arguments(const MethodInfo &p_info) {
	std::vector<Argument> arguments;
	for (const List<PropertyInfo>::Element *A = p_info.arguments.front(); A; A = A->next()) {
		Argument a;
		a.name = utf8(A->get().name);
		a.type = type_text(A->get().type);
		arguments.push_back(a);
	}
	// The defaults belong to the last arguments; surplus leading ones to none.
	int first = (int)arguments.size() - p_info.default_arguments.size();
	for (int i = std::max(first, 0); i < (int)arguments.size(); i++) {
		arguments[i].has_default = true;
		arguments[i].default_value = value_text(p_info.default_arguments[i - first]);
	}
	return arguments;
}

std::vector<BuiltinMethod> read_builtin_methods(const Variant &p_value) {
	List<MethodInfo> list;
	p_value.get_method_list(&list);
	std::vector<BuiltinMethod> methods;
	for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next()) {
		BuiltinMethod m;
		m.name = utf8(E->get().name);
		m.arguments = read_arguments(E->get());
		m.returns = E->get().return_value.type;
		methods.push_back(m);
	}
	std::sort(methods.begin(), methods.end(), [](const BuiltinMethod &a, const BuiltinMethod &b) { return a.name < b.name; });
	return methods;
}

void read_constructors(TypeDoc &r_doc) {
	List<MethodInfo> list;
	Variant::get_constructor_list(r_doc.type, &list);
	for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next()) {
		const MethodInfo &mi = E->get();
		// The conversions come as one argument named "from".
		if (mi.arguments.size() == 1 && mi.arguments.front()->get().name == "from")
			r_doc.converts_from.push_back(mi.arguments.front()->get().type);
		else
			r_doc.constructors.push_back(read_arguments(mi));
	}
	std::sort(r_doc.converts_from.begin(), r_doc.converts_from.end());
}

/* The members a value lists, and whether setting one to its own value is
 * taken. An input event lists those of its kind: each kind the type's
 * constants name is asked in turn. */
void read_members(TypeDoc &r_doc, const Variant &p_value) {
	std::vector<std::pair<std::string, Variant>> values; // (kind, value); kind "" for every value
	if (r_doc.type == Variant::INPUT_EVENT) {
		std::vector<std::pair<int, std::string>> kinds;
		for (const auto &c : r_doc.constants)
			kinds.emplace_back(c.second, c.first);
		std::sort(kinds.begin(), kinds.end());
		for (const auto &kind : kinds) {
			InputEvent event;
			event.type = kind.first;
			values.emplace_back(kind.second, Variant(event));
		}
	} else {
		values.emplace_back(std::string(), p_value);
	}
	for (const auto &value : values) {
		List<PropertyInfo> list;
		value.second.get_property_list(&list);
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			std::string name = utf8(E->get().name);
			auto found = std::find_if(r_doc.members.begin(), r_doc.members.end(), [&](const Member &m) { return m.name == name && m.type == E->get().type; });
			if (found == r_doc.members.end()) {
				Member m;
				m.name = name;
				m.type = E->get().type;
				Variant copy = value.second;
				copy.set_named(E->get().name, value.second.get_named(E->get().name), &m.settable);
				r_doc.members.push_back(m);
				found = r_doc.members.end() - 1;
			}
			if (!value.first.empty())
				found->kinds.push_back(value.first);
		}
	}
	for (Member &m : r_doc.members) {
		if (m.kinds.size() == values.size())
			m.kinds.clear(); // every kind has it
	}
}

/* ------------------------------------------------------------ operators */

/* The operators are code, not a table: they are found by evaluating each one
 * on a sample value of every pair of types. A sample is the type's default
 * value, but for the numbers (1: no division by zero), the text (a format
 * that takes one value) and the array (one value to format). */
Variant sample_value(Variant::Type p_type) {
	switch (p_type) {
		case Variant::BOOL: return true;
		case Variant::INT: return 1;
		case Variant::REAL: return 1.0;
		case Variant::STRING: return "%s";
		case Variant::ARRAY: {
			Array one;
			one.push_back(1);
			return one;
		}
		case Variant::OBJECT: return (Object *)nullptr;
		default: {
			Variant::CallError error;
			return Variant::construct(p_type, nullptr, 0, error);
		}
	}
}

struct Outcome {
	bool valid = false;
	Variant::Type result = Variant::NIL;
};

struct OperatorTable {
	std::vector<Outcome> outcomes = std::vector<Outcome>(Variant::OP_MAX * Variant::VARIANT_MAX * Variant::VARIANT_MAX);
	bool prefix[Variant::OP_MAX] = {}; // the second operand is never read
	bool written[Variant::OP_MAX] = {}; // a KX script can write it
	std::string symbol[Variant::OP_MAX];

	Outcome &at(int p_op, int p_left, int p_right) {
		return outcomes[(p_op * Variant::VARIANT_MAX + p_left) * Variant::VARIANT_MAX + p_right];
	}
	const Outcome &at(int p_op, int p_left, int p_right) const {
		return outcomes[(p_op * Variant::VARIANT_MAX + p_left) * Variant::VARIANT_MAX + p_right];
	}
};

/* The operator's text as scripts write it: the engine's name without the
 * words it adds to tell the prefix forms apart ("- (negation)"). */
std::string operator_symbol(Variant::Operator p_op) {
	std::string name = utf8(Variant::get_operator_name(p_op));
	size_t words = name.find(" (");
	return words == std::string::npos ? name : name.substr(0, words);
}

bool is_word(const std::string &p_symbol) {
	return !p_symbol.empty() && std::isalpha((unsigned char)p_symbol[0]);
}

/* Whether KX parses an expression with the operator. */
bool kx_writes(const std::string &p_expression) {
	ScriptLanguage *kx = KXScriptLanguage::get_singleton();
	if (!kx)
		return false;
	int line = 0;
	int column = 0;
	String error;
	return kx->validate(String::utf8(("func f(a, b):\n\treturn " + p_expression + "\n").c_str()), line, column, error);
}

void read_operators(OperatorTable &r_table) {
	Variant samples[Variant::VARIANT_MAX];
	for (int t = 0; t < Variant::VARIANT_MAX; t++)
		samples[t] = sample_value(Variant::Type(t));
	for (int op = 0; op < Variant::OP_MAX; op++) {
		bool prefix = true;
		for (int a = 0; a < Variant::VARIANT_MAX; a++) {
			Variant first; // the result with the first right operand
			for (int b = 0; b < Variant::VARIANT_MAX; b++) {
				Variant value;
				bool valid = false;
				Variant::evaluate(Variant::Operator(op), samples[a], samples[b], value, valid);
				r_table.at(op, a, b) = { valid, value.get_type() };
				if (b == 0)
					first = value;
				else if (valid != r_table.at(op, a, 0).valid || (valid && !(value == first)))
					prefix = false;
			}
		}
		r_table.prefix[op] = prefix;
		r_table.symbol[op] = operator_symbol(Variant::Operator(op));
		const std::string &s = r_table.symbol[op];
		r_table.written[op] = kx_writes(prefix ? s + (is_word(s) ? " a" : "a") : "a " + s + " b");
	}
}

/* Per operator, the rows with the type on the left, then those with it on
 * the right of another type; a row per result type. */
std::vector<OperatorRow> type_operators(const OperatorTable &p_table, Variant::Type p_type, const std::string &p_name) {
	std::vector<OperatorRow> rows;
	for (int op = 0; op < Variant::OP_MAX; op++) {
		if (!p_table.written[op])
			continue;
		const std::string &s = p_table.symbol[op];
		if (p_table.prefix[op]) {
			const Outcome &o = p_table.at(op, p_type, 0);
			if (o.valid)
				rows.push_back({ s + (is_word(s) ? " " : "") + p_name, {}, o.result });
			continue;
		}
		for (int side = 0; side < 2; side++) {
			std::map<Variant::Type, std::vector<Variant::Type>> by_result;
			for (int other = 0; other < Variant::VARIANT_MAX; other++) {
				if (side == 1 && other == p_type)
					continue; // its own type is a row of the left side
				const Outcome &o = side == 0 ? p_table.at(op, p_type, other) : p_table.at(op, other, p_type);
				if (o.valid)
					by_result[o.result].push_back(Variant::Type(other));
			}
			std::string expression = side == 0 ? p_name + " " + s + " x" : "x " + s + " " + p_name;
			for (const auto &result : by_result)
				rows.push_back({ expression, result.second, result.first });
		}
	}
	return rows;
}

std::map<std::string, TypeDoc> read_types(const OperatorTable &p_operators) {
	std::map<int, std::string> type_constants;
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
		std::string name = GlobalConstants::get_global_constant_name(i);
		if (name.rfind("TYPE_", 0) == 0)
			type_constants.emplace(GlobalConstants::get_global_constant_value(i), name);
	}
	std::map<std::string, TypeDoc> types;
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		Variant::Type type = Variant::Type(t);
		if (!has_type_page(type))
			continue;
		TypeDoc doc;
		doc.type = type;
		doc.name = type_name(type);
		doc.engine_name = utf8(Variant::get_type_name(type));
		doc.type_constant = type_constants.count(t) ? type_constants[t] : std::string();
		Variant::CallError error;
		Variant value = Variant::construct(type, nullptr, 0, error);
		doc.default_text = value_text(value);
		read_constructors(doc);
		doc.methods = read_builtin_methods(value);
		List<StringName> constants;
		Variant::get_numeric_constants_for_type(type, &constants);
		for (const List<StringName>::Element *E = constants.front(); E; E = E->next())
			doc.constants.emplace_back(utf8(E->get()), Variant::get_numeric_constant_value(type, E->get()));
		std::sort(doc.constants.begin(), doc.constants.end());
		read_members(doc, value);
		doc.operators = type_operators(p_operators, type, doc.name);
		types[doc.name] = doc;
	}
	return types;
}

/* ------------------------------------------------------------ the pages */

const char *const REGENERATE = "Generated from the engine's class database by `tools/class_reference`; do not edit.";
const char *const REGENERATE_TABLES = "Generated from the engine's tables by `tools/class_reference`; do not edit.";
const char *const GLOBAL_SCOPE = "GlobalScope";

/* A property's setter or getter; one that serves several properties takes
 * the property's index first. */
std::string accessor(const std::string &p_method, int p_index) {
	if (p_method.empty())
		return std::string();
	return p_index < 0 ? code(p_method) : code(p_method) + " (index " + std::to_string(p_index) + ")";
}

/* The text of each method item of a page's notes, by method. */
std::map<std::string, std::string> method_notes(const ClassNotes *p_notes) {
	std::map<std::string, std::string> out;
	for (const MethodNote &m : p_notes ? p_notes->methods : std::vector<MethodNote>())
		out[m.method] = m.text;
	return out;
}

/* The head of a Methods table; where the page's notes describe methods,
 * their text is the last column. */
std::string methods_table_head(const std::map<std::string, std::string> &p_notes) {
	if (p_notes.empty())
		return "| Method | Arguments | Returns |\n|---|---|---|\n";
	return "| Method | Arguments | Returns | Description |\n|---|---|---|---|\n";
}

std::string row_end(const std::map<std::string, std::string> &p_notes, const std::string &p_method) {
	if (p_notes.empty())
		return "\n";
	auto note = p_notes.find(p_method);
	return " " + cell(note == p_notes.end() ? std::string() : note->second) + " |\n";
}

/* A method's arguments as its row gives them. */
std::string arguments_cell(const Method &p_method) {
	if (!p_method.unread.empty()) {
		std::vector<std::string> defaults;
		for (const auto &d : p_method.defaults)
			defaults.push_back(std::to_string(d.first) + ": " + code(d.second));
		return "*no declaration read* (" + p_method.unread + "): " + std::to_string(p_method.arguments) + (p_method.vararg ? " or more" : "") + (defaults.empty() ? std::string() : ", defaults " + join(defaults, ", "));
	}
	std::vector<std::string> arguments;
	for (const Argument &a : p_method.signature)
		arguments.push_back(code(argument_text(a)));
	std::string out = join(arguments, ", ");
	if (p_method.vararg)
		out += arguments.empty() ? "any number of values" : ", then any number of values";
	return out;
}

std::string class_page(const ClassDoc &p_doc, const std::map<std::string, ClassDoc> &p_classes, const ClassNotes *p_notes) {
	std::string out = "# " + p_doc.name + "\n\n";
	if (p_doc.named_by_singleton)
		out += "Scripts reach this class as `" + p_doc.name + "`, its singleton; the class database, and `get_type()`, name it `" + p_doc.internal + "`.\n\n";
	else if (!p_doc.internal.empty())
		out += "Scripts name this class `" + p_doc.name + "`; the class database, and `get_type()`, name it `" + p_doc.internal + "`.\n\n";
	if (p_doc.base != "") {
		out += "Inherits:";
		const char *sep = " ";
		for (std::string base = p_doc.base; base != "";) {
			out += sep + link(base);
			sep = " < ";
			auto next = p_classes.find(base);
			base = next == p_classes.end() ? std::string() : next->second.base;
		}
		out += "\n\n";
	}
	if (!p_doc.inherited_by.empty()) {
		std::vector<std::string> children;
		for (const std::string &child : p_doc.inherited_by)
			children.push_back(link(child));
		out += "Inherited by: " + join(children, ", ") + "\n\n";
	}
	if (!p_doc.global)
		out += "Not made by name: scripts cannot write the name `" + p_doc.name + "`, which is no global (\"Identifier not found: " + p_doc.name + "\"); the engine makes these objects.\n\n";
	else if (p_doc.names_singleton)
		out += "Not made by name: `" + p_doc.name + "` is the engine's object, its singleton, not the class, so `" + p_doc.name + ".new()` is a script error that stops the function (\"Invalid call. Nonexistent function 'new' in base 'Object'.\").\n\n";
	else if (!p_doc.made_as.empty())
		out += "Made by name as " + link(p_doc.made_as) + ": `" + p_doc.name + ".new()` gives a new `" + p_doc.made_as + "`, which the engine makes for this name.\n\n";
	else if (!p_doc.creatable)
		out += "Not made by name: `" + p_doc.name + ".new()` reports an error and gives null (a base class, or an object the engine makes).\n\n";

	if (!p_doc.methods.empty()) {
		const std::map<std::string, std::string> notes = method_notes(p_notes);
		out += "## Methods\n\n"
		       "The arguments' names and types and the result's type are those of the engine's C++\n"
		       "declaration of the bound function; the class database keeps only the number of\n"
		       "arguments and the defaults, shown as it stores them (a call converts a default to its\n"
		       "argument's type). An `int` the declaration gives as an enumeration has the\n"
		       "enumeration's C++ name beside it. `Variant`: a value of any type.\n\n";
		out += methods_table_head(notes);
		for (const Method &m : p_doc.methods) {
			std::string returns = m.returned.empty() ? std::string(m.returns ? "a value" : "nothing") : m.returned;
			out += "| " + code(m.name) + " | " + cell(arguments_cell(m)) + " | " + cell(returns) + " |" + row_end(notes, m.name);
		}
		out += "\n";
	}
	if (!p_doc.properties.empty()) {
		out += "## Properties\n\n| Property | Type | Setter | Getter |\n|---|---|---|---|\n";
		for (const Property &p : p_doc.properties)
			out += "| " + code(p.name) + " | " + cell(p.type) + " | " + accessor(p.setter, p.index) + " | " + accessor(p.getter, p.index) + " |\n";
		out += "\n";
	}
	if (!p_doc.signals.empty()) {
		out += "## Signals\n\n";
		for (const Signal &s : p_doc.signals)
			out += "- " + code(s.name + "(" + join(s.arguments, ", ") + ")") + "\n";
		out += "\n";
	}
	if (!p_doc.constants.empty()) {
		out += "## Constants\n\n| Constant | Value |\n|---|---|\n";
		for (const auto &c : p_doc.constants)
			out += "| " + code(c.first) + " | " + std::to_string(c.second) + " |\n";
		out += "\n";
	}
	out += notes_for(p_doc.name);
	if (p_notes)
		out += p_notes->sections;
	out += std::string("---\n") + REGENERATE + "\n";
	return out;
}

/* A type in a sentence: its page where it has one. */
std::string type_link(Variant::Type p_type) {
	if (p_type == Variant::NIL)
		return "`null`";
	return link(type_name(p_type));
}

/* Types, none twice: "any other value" is every type but p_except. */
std::string types_text(const std::vector<Variant::Type> &p_types, Variant::Type p_except = Variant::VARIANT_MAX) {
	if ((int)p_types.size() == Variant::VARIANT_MAX)
		return "any value";
	bool but_except = std::find(p_types.begin(), p_types.end(), p_except) == p_types.end();
	if (p_except != Variant::VARIANT_MAX && but_except && (int)p_types.size() == Variant::VARIANT_MAX - 1)
		return "any other value";
	std::vector<std::string> names;
	for (Variant::Type t : p_types)
		names.push_back(type_link(t));
	return join(names, ", ");
}

/* The name stored text gives a type whose values it writes as NAME( ... ),
 * read off p_text, a value in that form; empty for another form. */
std::string stored_name(const std::string &p_text) {
	size_t open = p_text.find('(');
	if (open == std::string::npos || open == 0)
		return std::string();
	for (size_t i = 0; i < open; i++) {
		if (!std::isalnum((unsigned char)p_text[i]))
			return std::string();
	}
	return p_text.substr(0, open);
}

std::string type_page(const TypeDoc &p_doc, const ClassNotes *p_notes) {
	std::string out = "# " + p_doc.name + "\n\n";
	out += "A built-in value type, not an object class";
	if (!p_doc.type_constant.empty())
		out += "; `typeof()` gives `" + p_doc.type_constant + "` (" + std::to_string(p_doc.type) + ") for it";
	out += ".\n\n";
	if (p_doc.engine_name != p_doc.name)
		out += "Scripts write it `" + p_doc.name + "`; the engine's own name for it, which its reports give, is `" + p_doc.engine_name + "`.\n\n";
	std::string stored = stored_name(p_doc.default_text);
	if (!stored.empty() && stored != p_doc.name)
		out += "Stored text (scenes, resources, `var2str()`) writes it as `" + stored + "( ... )`, a name `str2var()` reads and a script does not write.\n\n";
	out += "Its constructors, methods and constants are the variant's call table; its members\n"
	       "are the names a value answers; its operators are the engine's evaluation of each\n"
	       "operator on sample values.\n\n";

	out += "## Constructors\n\n";
	out += "- " + code(p_doc.name + "()") + ": the default value (in stored text, " + code(p_doc.default_text) + ")\n";
	for (const std::vector<Argument> &c : p_doc.constructors)
		out += "- " + code(p_doc.name + "(" + signature(c) + ")") + "\n";
	if (!p_doc.converts_from.empty())
		out += "- " + code(p_doc.name + "(from)") + ": converts one value of " + types_text(p_doc.converts_from) + "\n";
	out += "\n";

	if (!p_doc.methods.empty()) {
		out += "## Methods\n\n"
		       "A default is shown as the table stores it; a call converts it to the argument's type.\n"
		       "*Not given*: the table gives no return type, and the method returns nothing or a\n"
		       "value of any type. `Variant`: a value of any type.\n\n";
		const std::map<std::string, std::string> notes = method_notes(p_notes);
		out += methods_table_head(notes);
		for (const BuiltinMethod &m : p_doc.methods) {
			std::vector<std::string> arguments;
			for (const Argument &a : m.arguments)
				arguments.push_back(code(argument_text(a)));
			std::string returns = m.returns == Variant::NIL ? std::string("*not given*") : type_text(m.returns);
			out += "| " + code(m.name) + " | " + cell(join(arguments, ", ")) + " | " + returns + " |" + row_end(notes, m.name);
		}
		out += "\n";
	}
	if (!p_doc.members.empty()) {
		bool by_kind = p_doc.type == Variant::INPUT_EVENT;
		out += "## Members\n\nRead as `value.name`; a settable one is also set so.\n\n";
		out += by_kind ? "| Member | Type | Set | Kinds |\n|---|---|---|---|\n" : "| Member | Type | Set |\n|---|---|---|\n";
		for (const Member &m : p_doc.members) {
			out += "| " + code(m.name) + " | " + type_text(m.type) + " | " + (m.settable ? "yes" : "read only");
			if (by_kind)
				out += " | " + (m.kinds.empty() ? std::string("every kind") : join(m.kinds, ", "));
			out += " |\n";
		}
		out += "\n";
	}
	if (!p_doc.constants.empty()) {
		out += "## Constants\n\nRead as `" + p_doc.name + "." + p_doc.constants.front().first + "`.\n\n| Constant | Value |\n|---|---|\n";
		for (const auto &c : p_doc.constants)
			out += "| " + code(c.first) + " | " + std::to_string(c.second) + " |\n";
		out += "\n";
	}
	if (!p_doc.operators.empty()) {
		out += "## Operators\n\n"
		       "`x` is the other operand. Found by evaluating every operator a KX script writes on\n"
		       "sample values (1 for the numbers, `\"%s\"` for a String, `[1]` for an Array, the\n"
		       "default value for the others): a division by zero, or a `%` whose format does not fit\n"
		       "its values, still fails when run.\n\n"
		       "| Expression | x | Result |\n|---|---|---|\n";
		for (const OperatorRow &row : p_doc.operators)
			out += "| " + code(row.expression) + " | " + types_text(row.others, p_doc.type) + " | " + type_text(row.result) + " |\n";
		out += "\n";
	}
	out += notes_for(p_doc.name);
	if (p_notes)
		out += p_notes->sections;
	out += std::string("---\n") + REGENERATE_TABLES + "\n";
	return out;
}

/* A constant's value; a float with every digit its double needs (PI), which
 * the text format's single precision would cut. */
std::string constant_text(const Variant &p_value) {
	if (p_value.get_type() != Variant::REAL)
		return value_text(p_value);
	char text[32];
	return std::string(text, std::to_chars(text, text + sizeof(text), (double)p_value).ptr);
}

std::string arguments_text(int p_min, int p_max) {
	if (p_max == ScriptFunction::VARARGS)
		return p_min ? std::to_string(p_min) + " or more" : "any number";
	if (p_min == p_max)
		return std::to_string(p_min);
	return std::to_string(p_min) + " to " + std::to_string(p_max);
}

/* ------------------------------------------------ KX's built-in functions */

/* Why a function is given by its argument count alone. */
enum class CountOnly {
	NO, // named and typed by its node's ports
	KX_OWN, // a row of KX's own
	NO_NODE, // a shared row no visual-script node runs
	OTHER_COUNT, // its node has another number of inputs than KX takes
};

struct BuiltinFunction {
	std::string name;
	bool deterministic = false;
	CountOnly count_only = CountOnly::NO;
	std::string arguments;
	std::string returns;
	int node_inputs = 0; // OTHER_COUNT: the node's
};

/* p_row's id in the shared table, FUNC_MAX for a row of KX's own. */
ScriptFunctions::Id shared_id(const ScriptFunction *p_row) {
	for (int id = 0; id < ScriptFunctions::FUNC_MAX; id++) {
		if (&ScriptFunctions::rows[id] == p_row)
			return ScriptFunctions::Id(id);
	}
	return ScriptFunctions::FUNC_MAX;
}

/* The visual-script built-in that runs shared row p_id, FUNC_MAX when none does. */
VisualScriptBuiltinFunc::BuiltinFunc node_function(ScriptFunctions::Id p_id) {
	for (int i = 0; i < VisualScriptBuiltinFunc::FUNC_MAX; i++) {
		VisualScriptBuiltinFunc::BuiltinFunc func = VisualScriptBuiltinFunc::BuiltinFunc(i);
		if (VisualScriptBuiltinFunc::get_func_row(func) == &ScriptFunctions::rows[p_id])
			return func;
	}
	return VisualScriptBuiltinFunc::FUNC_MAX;
}

/* Where a function reads an argument as another type than its node's port
 * declares, the type a KX script passes: convert's type is a TYPE_* number
 * (its body converts the value to an int), though the port declares a String. */
struct ReadType {
	ScriptFunctions::Id id;
	int argument;
	Variant::Type type;
};

const ReadType READ_TYPES[] = {
	{ ScriptFunctions::FUNC_CONVERT, 1, Variant::INT },
};

Variant::Type read_type(ScriptFunctions::Id p_id, int p_argument, Variant::Type p_declared) {
	for (const ReadType &r : READ_TYPES) {
		if (r.id == p_id && r.argument == p_argument)
			return r.type;
	}
	return p_declared;
}

std::string port_text(const PropertyInfo &p_port) {
	std::string type = type_text(p_port.type);
	return p_port.name == "" ? type : utf8(p_port.name) + ": " + type;
}

/* The type of what KX gets from p_func called on a sample value of each
 * argument's type; VARIANT_MAX when the call fails. Only for deterministic
 * functions: the call has no other effect. */
Variant::Type sample_result(KXFunctions::Function p_func, const std::vector<PropertyInfo> &p_inputs) {
	std::vector<Variant> values;
	for (const PropertyInfo &input : p_inputs)
		values.push_back(sample_value(input.type));
	std::vector<const Variant *> args;
	for (const Variant &value : values)
		args.push_back(&value);
	Variant result;
	Variant::CallError error;
	KXFunctions::call(p_func, args.data(), (int)args.size(), result, error);
	return error.error == Variant::CallError::CALL_OK ? result.get_type() : Variant::VARIANT_MAX;
}

/* The result as the node's output ports give it. A node with two outputs
 * (rand_seed's) splits the one Array the row returns, which is what KX gets. */
std::string returns_text(KXFunctions::Function p_func, bool p_deterministic, const std::vector<PropertyInfo> &p_inputs, const std::vector<PropertyInfo> &p_outputs) {
	if (p_outputs.empty())
		return "nothing";
	if (p_outputs.size() > 1) {
		std::vector<std::string> ports;
		for (const PropertyInfo &output : p_outputs)
			ports.push_back(port_text(output));
		return "Array: " + code("[" + join(ports, ", ") + "]");
	}
	std::string declared = port_text(p_outputs[0]);
	if (!p_deterministic || p_outputs[0].type == Variant::NIL)
		return declared;
	Variant::Type got = sample_result(p_func, p_inputs);
	if (got == Variant::VARIANT_MAX || got == p_outputs[0].type)
		return declared;
	return type_text(got) + " (the port: " + declared + ")";
}

/* KX's row p_row, named and typed by the ports of the visual-script node
 * that runs the same shared row where one does and takes as many values. */
BuiltinFunction read_builtin_function(KXFunctions::Function p_func, const ScriptFunction &p_row, VisualScriptBuiltinFunc &r_node) {
	BuiltinFunction f;
	f.name = p_row.name;
	f.deterministic = p_row.deterministic;
	f.arguments = arguments_text(p_row.min_args, p_row.max_args);
	f.returns = "*not given*";
	ScriptFunctions::Id id = shared_id(&p_row);
	if (id == ScriptFunctions::FUNC_MAX) {
		f.count_only = CountOnly::KX_OWN;
		return f;
	}
	VisualScriptBuiltinFunc::BuiltinFunc node = node_function(id);
	if (node == VisualScriptBuiltinFunc::FUNC_MAX) {
		f.count_only = CountOnly::NO_NODE;
		return f;
	}
	r_node.set_func(node);
	if (p_row.min_args != p_row.max_args || r_node.get_input_value_port_count() != p_row.max_args) {
		f.count_only = CountOnly::OTHER_COUNT;
		f.node_inputs = r_node.get_input_value_port_count();
		return f;
	}
	std::vector<PropertyInfo> inputs;
	for (int i = 0; i < r_node.get_input_value_port_count(); i++)
		inputs.push_back(r_node.get_input_value_port_info(i));
	std::vector<PropertyInfo> outputs;
	for (int i = 0; i < r_node.get_output_value_port_count(); i++)
		outputs.push_back(r_node.get_output_value_port_info(i));
	std::vector<std::string> arguments;
	for (int i = 0; i < (int)inputs.size(); i++) {
		Variant::Type read = read_type(id, i, inputs[i].type);
		if (read == inputs[i].type) {
			arguments.push_back(code(port_text(inputs[i])));
			continue;
		}
		arguments.push_back(code(port_text(PropertyInfo(read, inputs[i].name))) + " (the port: " + type_text(inputs[i].type) + ")");
		inputs[i].type = read; // the sample call passes what KX passes
	}
	f.arguments = arguments.empty() ? std::string("none") : join(arguments, ", ");
	f.returns = returns_text(p_func, p_row.deterministic, inputs, outputs);
	return f;
}

std::string builtin_functions_section() {
	std::vector<BuiltinFunction> functions;
	Ref<VisualScriptBuiltinFunc> node = memnew(VisualScriptBuiltinFunc);
	for (int i = 0; i < KXFunctions::FUNC_MAX; i++) {
		KXFunctions::Function func = KXFunctions::Function(i);
		if (const ScriptFunction *row = KXFunctions::get_row(func))
			functions.push_back(read_builtin_function(func, *row, *node.ptr()));
	}
	std::sort(functions.begin(), functions.end(), [](const BuiltinFunction &a, const BuiltinFunction &b) { return a.name < b.name; });

	std::vector<std::string> kx_own;
	std::vector<std::string> no_node;
	std::vector<std::string> other_count;
	for (const BuiltinFunction &f : functions) {
		if (f.count_only == CountOnly::KX_OWN)
			kx_own.push_back(code(f.name));
		else if (f.count_only == CountOnly::NO_NODE)
			no_node.push_back(code(f.name));
		else if (f.count_only == CountOnly::OTHER_COUNT)
			other_count.push_back(code(f.name) + " (KX: " + f.arguments + "; the node: " + std::to_string(f.node_inputs) + ")");
	}

	std::string out = "## Built-in functions\n\n"
	                  "KX's function table keeps each function's name, how many arguments it takes and\n"
	                  "whether it is deterministic: the same result for the same arguments and no other\n"
	                  "effect, so that a call with constant arguments is worked out when the script is\n"
	                  "compiled. It keeps no argument names or types and no result type. Most of its rows\n"
	                  "are the engine's shared function rows (`core/script_functions.h`), which visual\n"
	                  "scripts run too: where a visual-script built-in node runs the same row, the\n"
	                  "arguments and the result here are the node's input and output ports, with the names\n"
	                  "and types the node gives them. `Variant`: a value of any type.\n\n"
	                  "A type is the one the port declares, unless the function reads the argument as\n"
	                  "another type: that type is given, the port's beside it (`convert`'s `type` is a\n"
	                  "`TYPE_*` number). KX checks only the number of arguments, and a function converts\n"
	                  "the values it is given or refuses them: a String passed for a number is converted\n"
	                  "as `int()` and `float()` convert it (`\"abc\"` is 0), with no report. Each\n"
	                  "deterministic function is also called on a sample value of each argument's type (1\n"
	                  "for a number, `\"%s\"` for a String, the default value for the others): where its\n"
	                  "result has another type than its port declares, that type is shown, the port's\n"
	                  "beside it.\n"
	                  "*nothing*: the node has no output, and the function returns null. A node with two\n"
	                  "outputs splits the one Array the function returns; KX gets the Array.\n\n"
	                  "The others are given by their number of arguments, with no names or types and no\n"
	                  "result type (*not given*):\n\n";
	if (!kx_own.empty())
		out += "- KX's own rows, which visual scripts do not share: " + join(kx_own, ", ") + ".\n";
	if (!no_node.empty())
		out += "- Shared rows that no visual-script node runs: " + join(no_node, ", ") + ".\n";
	if (!other_count.empty())
		out += "- Rows whose node takes another number of values than KX does: " + join(other_count, ", ") + ".\n";
	out += "\n| Function | Arguments | Returns | Deterministic |\n|---|---|---|---|\n";
	for (const BuiltinFunction &f : functions)
		out += "| " + code(f.name) + " | " + cell(f.arguments) + " | " + cell(f.returns) + " | " + (f.deterministic ? "yes" : "no") + " |\n";
	return out + "\n";
}

std::string global_scope_page() {
	std::string out = "# Built-in functions and global constants\n\n"
	                  "The names a KX script reads anywhere, besides the classes and singletons listed in\n"
	                  "[INDEX.md](INDEX.md).\n\n";
	out += builtin_functions_section();

	List<MethodInfo> forms;
	KXScriptLanguage::get_singleton()->get_public_functions(&forms);
	std::vector<std::pair<std::string, std::string>> named; // (signature, returns)
	for (const List<MethodInfo>::Element *E = forms.front(); E; E = E->next()) {
		const MethodInfo &mi = E->get();
		if (mi.name == StringName())
			continue; // the functions above: listed without a record
		std::string name = utf8(mi.name);
		size_t colon = name.find(':');
		std::string returns = colon == std::string::npos ? std::string() : name.substr(colon + 1);
		std::vector<std::string> arguments;
		for (const List<PropertyInfo>::Element *A = mi.arguments.front(); A; A = A->next())
			arguments.push_back(utf8(A->get().name) + ": " + type_text(A->get().type));
		std::string text = code(name.substr(0, colon) + "(" + join(arguments, ", ") + ")");
		if (mi.default_arguments.size())
			text += ", the last " + std::to_string(mi.default_arguments.size()) + " may be left out";
		named.emplace_back(text, returns.empty() ? std::string("nothing") : link(returns));
	}
	std::sort(named.begin(), named.end());
	if (!named.empty()) {
		out += "## Language forms\n\nWritten like calls; the language lists them with their arguments.\n\n"
		       "| Form | Returns |\n|---|---|\n";
		for (const auto &form : named)
			out += "| " + cell(form.first) + " | " + form.second + " |\n";
		out += "\n";
	}

	out += "## Global constants\n\n"
	       "The engine's table of global constants, in its order (families together).\n\n"
	       "| Constant | Value |\n|---|---|\n";
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++)
		out += "| " + code(GlobalConstants::get_global_constant_name(i)) + " | " + std::to_string(GlobalConstants::get_global_constant_value(i)) + " |\n";
	out += "\n";

	List<Pair<String, Variant>> constants;
	KXScriptLanguage::get_singleton()->get_public_constants(&constants);
	if (constants.size()) {
		out += "KX adds its own:\n\n| Constant | Value |\n|---|---|\n";
		for (const List<Pair<String, Variant>>::Element *E = constants.front(); E; E = E->next())
			out += "| " + code(utf8(E->get().first)) + " | " + code(constant_text(E->get().second)) + " |\n";
		out += "\n";
	}
	out += std::string("---\n") + REGENERATE_TABLES + "\n";
	return out;
}

std::string index_page(const std::map<std::string, ClassDoc> &p_classes, const std::map<std::string, TypeDoc> &p_types, const std::map<std::string, ScriptName> &p_names) {
	std::string out = "# Class reference\n\n";
	out += "Every class the engine registers at start-up, with the members it declares\n"
	       "itself; a class also has those of its bases (\"Inherits\"). A script calls a\n"
	       "method by its name, reads and sets a property by its name (or through its\n"
	       "setter and getter) and connects to a signal by its name.\n\n"
	       "- Methods: each argument's name and type and the result's type, as the\n"
	       "  engine's C++ declaration of the bound function gives them (read by\n"
	       "  `tools/bound_signatures.py`; the class database keeps no names or types),\n"
	       "  and the defaults of the last arguments, which a call may leave out, as the\n"
	       "  class database holds them. A page with notes describes its methods too.\n"
	       "- Properties: in the order the class lists them, with the value type, the\n"
	       "  choices of an enumerated one (its value is the index) and the resource class\n"
	       "  of an object one. A setter or getter with an index serves several\n"
	       "  properties and takes the index as its first argument; both are given with\n"
	       "  their signatures.\n"
	       "- Signals: the arguments as the class declares them.\n"
	       "- Constants: the class's integer constants, by name.\n"
	       "- A class scripts name otherwise than the class database does (`File` for\n"
	       "  `_File`) is listed, and its page named, as scripts write it.\n\n"
	       "How a script lists the same at run time is in\n"
	       "[kxscript.md](../kxscript.md#engine-classes).\n\n";

	List<Globals::Singleton> singletons;
	Globals::get_singleton()->get_singletons(&singletons);
	std::vector<std::pair<std::string, std::string>> named;
	for (const List<Globals::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		if (E->get().ptr)
			named.emplace_back(utf8(E->get().name), script_name(p_names, utf8(E->get().ptr->get_type())));
	}
	std::sort(named.begin(), named.end());
	if (!named.empty()) {
		out += "## Singletons\n\nReached by name from any script.\n\n| Name | Class |\n|---|---|\n";
		for (const auto &s : named)
			out += "| " + code(s.first) + " | " + (p_classes.count(s.second) ? link(s.second) : s.second) + " |\n";
		out += "\n";
	}

	out += "## Built-in types\n\n"
	       "The values that are not objects, named as scripts write them, each with its\n"
	       "constructors, methods, members, constants and operators.\n\n"
	       "| Type | `typeof()` |\n|---|---|\n";
	std::vector<const TypeDoc *> by_number;
	for (const auto &entry : p_types)
		by_number.push_back(&entry.second);
	std::sort(by_number.begin(), by_number.end(), [](const TypeDoc *a, const TypeDoc *b) { return a->type < b->type; });
	for (const TypeDoc *t : by_number) {
		std::string name = link(t->name) + (t->engine_name == t->name ? std::string() : " (`" + t->engine_name + "` in the engine's reports)");
		out += "| " + name + " | " + (t->type_constant.empty() ? std::string() : code(t->type_constant)) + " |\n";
	}
	out += "\n";

	out += "## Built-in functions and global constants\n\n"
	       "KX's built-in functions (`print`, `range`, ...), its language forms and the\n"
	       "global constants (`OK`, `ERR_*`, `TYPE_*`, `KEY_*`, ...): " +
	        link(GLOBAL_SCOPE) + ".\n\n";

	out += "## Classes\n\n| Class | Base |\n|---|---|\n";
	for (const auto &entry : p_classes) {
		const ClassDoc &c = entry.second;
		std::string name = link(entry.first) + (c.internal.empty() ? std::string() : " (`" + c.internal + "` in the class database)");
		out += "| " + name + " | " + (c.base.empty() ? "" : link(c.base)) + " |\n";
	}
	out += std::string("\n---\n") + REGENERATE + "\n";
	return out;
}

bool write_file(const std::filesystem::path &p_path, const std::string &p_text) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f) {
		fprintf(stderr, "class_reference: cannot write %s\n", p_path.c_str());
		return false;
	}
	bool ok = fwrite(p_text.data(), 1, p_text.size(), f) == p_text.size();
	ok = fclose(f) == 0 && ok;
	if (!ok)
		fprintf(stderr, "class_reference: cannot write %s\n", p_path.c_str());
	return ok;
}

/* ------------------------------------------------------------ the notes */

/* The pages whose notes (docs/class_notes/<Page>.md) must give an item to
 * every method of the page's Methods table (methods: nullptr), or to each
 * method listed. Every row is checked unless --require-notes picks others. */
struct RequiredNotes {
	const char *page;
	const char *methods; // separated by spaces; nullptr: every method of the page
};

const RequiredNotes REQUIRED_NOTES[] = {
	{ "File", nullptr },
	{ "Directory", nullptr },
	{ "ConfigFile", nullptr },
	{ "StreamPeer", nullptr },
	{ "StreamPeerTCP", nullptr },
	{ "StreamPeerBuffer", nullptr },
	{ "StreamPeerSSL", nullptr },
	{ "TCP_Server", nullptr },
	{ "PacketPeer", nullptr },
	{ "PacketPeerUDP", nullptr },
	{ "PacketPeerStream", nullptr },
	{ "NetworkedMultiplayerPeer", nullptr },
	{ "NetworkedMultiplayerENet", nullptr },
	{ "IP", nullptr },
	{ "HTTPClient", nullptr },
	{ "HTTPRequest", nullptr },
	{ "Thread", nullptr },
	{ "Mutex", nullptr },
	{ "Semaphore", nullptr },
	{ "OS", nullptr },
	{ "Marshalls", nullptr },
	{ "Timer", nullptr },
	{ "Object", "add_user_signal connect disconnect emit_signal get_signal_connection_list get_signal_list "
	            "has_user_signal is_blocking_signals is_connected set_block_signals" },
	{ "Node", "add_to_group get_groups is_in_group remove_from_group get_network_mode set_network_mode "
	          "is_network_master rpc rpc_config rpc_id rpc_unreliable rpc_unreliable_id rset rset_config rset_id "
	          "rset_unreliable rset_unreliable_id" },
	{ "SceneTree", "call_group notify_group set_group get_nodes_in_group has_group get_network_unique_id "
	               "get_rpc_sender_id is_network_server is_refusing_new_network_connections set_network_peer "
	               "set_refuse_new_network_connections _connected_to_server _connection_failed "
	               "_network_peer_connected _network_peer_disconnected _server_disconnected" },
};

/* The rows of REQUIRED_NOTES for a --require-notes value ("all", "none" or
 * pages separated by commas); false for a page the list does not have. */
bool required_notes(const std::string &p_choice, std::vector<const RequiredNotes *> &r_rows) {
	r_rows.clear();
	if (p_choice == "none")
		return true;
	std::set<std::string> pages;
	for (size_t start = 0; p_choice != "all" && start <= p_choice.size();) {
		size_t comma = std::min(p_choice.find(',', start), p_choice.size());
		pages.insert(p_choice.substr(start, comma - start));
		start = comma + 1;
	}
	for (const RequiredNotes &row : REQUIRED_NOTES) {
		if (p_choice == "all" || pages.erase(row.page))
			r_rows.push_back(&row);
	}
	for (const std::string &page : pages)
		fprintf(stderr, "class_reference: --require-notes: %s is not a page whose notes the list requires\n", page.c_str());
	return pages.empty();
}

std::vector<std::string> words(const char *p_text) {
	std::vector<std::string> out;
	std::istringstream in(p_text);
	for (std::string word; in >> word;)
		out.push_back(word);
	return out;
}

/* The notes against the pages: notes for a page the reference does not
 * write, an item for a method its page's Methods table does not list, and
 * on each required page a method without an item. p_methods: the methods
 * of every class and type page, by page. */
void check_notes(const std::map<std::string, ClassNotes> &p_notes, const std::map<std::string, std::set<std::string>> &p_methods, const std::vector<const RequiredNotes *> &p_required, std::vector<std::string> &r_errors) {
	for (const auto &entry : p_notes) {
		const ClassNotes &notes = entry.second;
		auto page = p_methods.find(notes.page);
		if (page == p_methods.end()) {
			r_errors.push_back(notes.path + ": the reference has no class or type page " + notes.page);
			continue;
		}
		for (const MethodNote &m : notes.methods) {
			if (!page->second.count(m.method))
				r_errors.push_back(notes.path + ":" + std::to_string(m.line) + ": `" + m.method + "` is not a method of " + notes.page + "'s page (its Methods table lists the class's own methods)");
		}
	}
	for (const RequiredNotes *row : p_required) {
		auto page = p_methods.find(row->page);
		if (page == p_methods.end()) {
			r_errors.push_back(std::string("the notes of ") + row->page + " are required, but the reference has no such page");
			continue;
		}
		std::vector<std::string> required = row->methods ? words(row->methods) : std::vector<std::string>(page->second.begin(), page->second.end());
		auto notes = p_notes.find(row->page);
		if (notes == p_notes.end()) {
			r_errors.push_back("docs/class_notes/" + std::string(row->page) + ".md is missing: the notes of " + row->page + " must describe " + std::to_string(required.size()) + " of its methods");
			continue;
		}
		std::set<std::string> described;
		for (const MethodNote &m : notes->second.methods)
			described.insert(m.method);
		for (const std::string &method : required) {
			if (!page->second.count(method))
				r_errors.push_back(std::string(row->page) + "." + method + ": required in the notes, but not in " + row->page + "'s Methods table (REQUIRED_NOTES in tests/docs/class_reference.cpp)");
			else if (!described.count(method))
				r_errors.push_back("docs/class_notes/" + std::string(row->page) + ".md: no item for " + row->page + "'s method `" + method + "`, which the notes of " + row->page + " must describe");
		}
	}
}

/* ------------------------------------------------------------ all pages */

/* What the pages are made from besides the engine's tables. */
struct Inputs {
	DeclaredClasses declared; // tools/bound_signatures.py's reading of the bindings
	std::map<std::string, ClassNotes> notes; // by page
	std::vector<const RequiredNotes *> required;
};

void report(const std::vector<std::string> &p_errors, const char *p_what) {
	for (const std::string &e : p_errors)
		fprintf(stderr, "%s\n", e.c_str());
	fprintf(stderr, "class_reference: %d %s\n", (int)p_errors.size(), p_what);
}

/* Every page by its name; false, with a report, when two pages would share
 * a name, when a binding differs from its declaration or when the notes do
 * not fit the pages. */
bool collect_pages(const Inputs &p_inputs, std::map<std::string, std::string> &r_pages) {
	std::map<std::string, ScriptName> names = read_script_names([] {
		List<StringName> list;
		ObjectTypeDB::get_type_list(&list);
		std::set<std::string> classes;
		for (const List<StringName>::Element *E = list.front(); E; E = E->next())
			classes.insert(utf8(E->get()));
		return classes;
	}());
	std::vector<std::string> errors;
	std::map<std::string, ClassDoc> classes = read_classes(names, p_inputs.declared, errors);
	if (!errors.empty()) {
		report(errors, "bound methods differ from their declarations, or have none: mend the binding, or tools/bound_signatures.py where it reads one wrongly");
		return false;
	}
	OperatorTable operators;
	read_operators(operators);
	std::map<std::string, TypeDoc> types = read_types(operators);

	std::map<std::string, std::set<std::string>> page_methods;
	for (const auto &entry : classes) {
		for (const Method &m : entry.second.methods)
			page_methods[entry.first].insert(m.name);
		page_methods[entry.first]; // a page without methods may have notes
	}
	for (const auto &entry : types) {
		for (const BuiltinMethod &m : entry.second.methods)
			page_methods[entry.first].insert(m.name);
		page_methods[entry.first];
	}
	check_notes(p_inputs.notes, page_methods, p_inputs.required, errors);
	if (!errors.empty()) {
		report(errors, "problems with the class notes (docs/class_notes)");
		return false;
	}
	auto notes_of = [&](const std::string &p_page) {
		auto found = p_inputs.notes.find(p_page);
		return found == p_inputs.notes.end() ? nullptr : &found->second;
	};

	r_pages["INDEX"] = index_page(classes, types, names);
	r_pages[GLOBAL_SCOPE] = global_scope_page();
	for (const auto &entry : classes)
		r_pages[entry.first] = class_page(entry.second, classes, notes_of(entry.first));
	for (const auto &entry : types) {
		if (!r_pages.emplace(entry.first, type_page(entry.second, notes_of(entry.first))).second) {
			fprintf(stderr, "class_reference: the built-in type %s has the name of another page\n", entry.first.c_str());
			return false;
		}
	}
	if (classes.count("INDEX") || classes.count(GLOBAL_SCOPE)) {
		fprintf(stderr, "class_reference: a class has the name of the index or of %s\n", GLOBAL_SCOPE);
		return false;
	}
	return true;
}

/* An empty project in a folder of its own under TMPDIR: start-up reads its
 * engine.cfg, and user:// is the folder itself. */
std::filesystem::path make_project() {
	const char *tmp = getenv("TMPDIR");
	std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/class_reference.XXXXXX";
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	if (!mkdtemp(name.data()))
		return std::filesystem::path();
	std::filesystem::path dir(name.data());
	if (!write_file(dir / "engine.cfg", "")) {
		std::error_code ec;
		std::filesystem::remove_all(dir, ec);
		return std::filesystem::path();
	}
	return dir;
}

const char *const USAGE = "usage: class_reference [--require-notes=all|none|PAGE,...] SIGNATURES_JSON NOTES_DIR OUTPUT_DIR";

} // namespace

int main(int argc, char *argv[]) {
	Inputs inputs;
	std::string require = "all";
	std::vector<std::string> paths;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (arg.rfind("--require-notes=", 0) == 0)
			require = arg.substr(strlen("--require-notes="));
		else if (arg.rfind("--", 0) == 0) {
			fprintf(stderr, "%s\n", USAGE);
			return 2;
		} else {
			// Start-up enters the project's folder: a relative path would move.
			paths.push_back(std::filesystem::absolute(arg).string());
		}
	}
	if (paths.size() != 3) {
		fprintf(stderr, "%s\n", USAGE);
		return 2;
	}
	if (!required_notes(require, inputs.required))
		return 2;
	std::vector<std::string> errors;
	if (!read_class_notes(paths[1], inputs.notes, errors)) {
		report(errors, "class notes files are not of the notes' form");
		return 1;
	}
	std::filesystem::path out_dir(paths[2]);
	std::error_code ec;
	std::filesystem::create_directories(out_dir, ec);
	if (ec) {
		fprintf(stderr, "class_reference: cannot make %s: %s\n", out_dir.c_str(), ec.message().c_str());
		return 1;
	}
	std::filesystem::path project = make_project();
	if (project.empty()) {
		fprintf(stderr, "class_reference: cannot make a project folder in the temporary folder\n");
		return 1;
	}

	bool ok = true;
	{
		OS_Server os;
		std::string project_arg = project.string();
		char path_option[] = "-path";
		char *args[] = { path_option, project_arg.data() };
		if (Main::setup(argv[0], 2, args) != OK) {
			std::filesystem::remove_all(project, ec);
			return 1;
		}
		if (!KXScriptLanguage::get_singleton()) {
			fprintf(stderr, "class_reference: the KX language is not registered\n");
			ok = false;
		}
		// Read once the value types are set up: defaults are made by their constructors.
		std::string error;
		if (ok && !read_declared_signatures(paths[0], inputs.declared, error)) {
			fprintf(stderr, "class_reference: %s\n", error.c_str());
			ok = false;
		}
		std::map<std::string, std::string> pages;
		ok = ok && collect_pages(inputs, pages);
		for (const auto &page : pages) {
			if (!ok)
				break;
			ok = write_file(out_dir / (page.first + ".md"), page.second);
		}
		inputs.declared.clear(); // its values go before the engine does
		Main::cleanup();
	}
	std::filesystem::remove_all(project, ec);
	return ok ? 0 : 1;
}
