/* Whole KX scripts through KXParser: the tree outline of scripts from source
 * text and from compiled token files, every class-level, statement and export
 * error with its line and column, indentation, completion recovery, and the
 * nesting bound on blocks and inner classes. */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/print_string.h"
#include "modules/kxscript/kx_parser.h"
#include "tests/modules/kxscript/kx_outline_text.h"
#include "tests/support/report_capture.h"

namespace {

/* Lines print_line sends while it lives. */
struct PrintCapture {
	// Registered by address in the constructor and removed by the same address in the destructor,
	// so a PrintCapture must stay where it was built: a copy would carry an entry that was never
	// registered and whose userdata points at the first object.
	PrintHandlerList entry;
	// Filled in the order the lines arrive, as UTF-8, so they can be joined to the outline text
	// without further conversion.
	std::vector<std::string> lines;

	// Static because the handler is a plain function pointer; the object comes back through
	// p_self, which is the userdata set in the constructor.
	static void take(void *p_self, const String &p_line) {
		static_cast<PrintCapture *>(p_self)->lines.push_back(utf8_text(p_line));
	}
	// Both fields are filled before the entry is registered, so no line can reach a handler that
	// still lacks its function or its object.
	PrintCapture() {
		entry.printfunc = take;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	// The entry lives inside this object, so it has to leave the handler list before the storage
	// goes; otherwise the next printed line would be handed to a dead object.
	~PrintCapture() { remove_print_handler(&entry); }
};

/* The outline of a parse, or its error with line and column; then what it
 * printed, each line after "print: ". */
std::string outline_of(const char *p_source) {
	KXParser parser;
	// Must exist before parse is called: the indentation messages that some failing scripts
	// produce are printed during the parse itself, and the rows of Errors expect them.
	PrintCapture prints;
	Error err = parser.parse(String::utf8(p_source));
	std::string out;
	if (err != OK) {
		// A soft check, so that a wrong error code is reported and the text with the message and
		// position is still built and compared by the caller.
		EXPECT_EQ(err, ERR_PARSE_ERROR);
		// For the source of two "tool" lines this gives "error tool used more than once at 2:1"
		// and a newline: message, then line, then column.
		out = "error " + utf8_text(parser.get_error()) + " at " + std::to_string(parser.get_error_line()) + ":" + std::to_string(parser.get_error_column()) + "\n";
	} else {
		// The tree is outlined only after a successful parse; a failed one is described by its
		// error alone.
		out = kx_outline(parser);
	}
	// Runs after success and failure alike. A row without "print: " lines therefore also demands
	// that the parse printed nothing, since any stray line would change the compared text.
	for (const std::string &line : prints.lines)
		out += "print: " + line + "\n";
	return out;
}

// One row of a table: the script and the full text outline_of must return for it. The comparison
// is exact, so the indentation and the last newline of expected count too.
struct ScriptCase {
	const char *source;
	const char *expected;
};

} // namespace

// Scripts that must be accepted. The number after "end" is the line reached when the class or
// block was closed. For the outermost class that is one more than the newlines in the source: the
// empty script ends at 1, a script of seven full lines at 8. The outline groups members by kind
// and not by source order, which is why "var after" stands before "class In" though it is written
// below it.
TEST(KXParserScripts, Outlines) {
	// Some rows show what the parser adds by itself. In "enum E {A = 2, B}" B counts on from A and
	// becomes 3, and E becomes a constant holding both pairs; the nameless enum yields only X 0, Y
	// 1, Z 2. An "elif" turns into an "if" inside an else block whose end is -1. An _init in a
	// class that extends something gets a parent_call even when none is written, while one without
	// "extends" gets none. "export(int, 10)" becomes the range '0,10', and "onready" moves an
	// initial value from the init list to the ready list.
	const ScriptCase cases[] = {
		{ "",
		        "class end 1\n" },
		{ "tool\nextends Object\n\"doc string\"\nsignal moved\nstatic func s(var a,\n\t\tb):\n\tpass\n",
		        "class tool extends Object end 8\n"
		        "  signal moved()\n"
		        "  static func s(a b) line 5\n"
		        "    block end 8\n"
		        "      nl 8\n" },
		{ "signal early\nstatic func s():\n\tpass\nextends B\n",
		        "class extends B end 5\n"
		        "  signal early()\n"
		        "  static func s() line 2\n"
		        "    block end 4\n" },
		{ "extends 'res://base.kx'\nclass Inner:\n\ttool\n\tvar a\n",
		        "class extends 'res://base.kx' end 5\n"
		        "  class Inner tool end 5\n"
		        "    var a line 4 info(0 'a' 0 '' 7)\n" },
		{ "extends 'res://base.kx'.Inner\nclass In extends Object:\n\tvar q\n\tstatic func g(): return\nvar after\n",
		        "class extends 'res://base.kx' Inner end 6\n"
		        "  var after line 5 info(0 'after' 0 '' 7)\n"
		        "  class In extends Object end 5\n"
		        "    var q line 3 info(0 'q' 0 '' 7)\n"
		        "    static func g() line 4\n"
		        "      block end 5\n"
		        "        return\n" },
		{ "signal s(a,\n  b,)\nconst C = 1 + 2\nenum E {A = 2, B}\nenum {X, Y\n Z}\n",
		        "class end 7\n"
		        "  signal s(a b)\n"
		        "  const C 3\n"
		        "  const A 2\n"
		        "  const B 3\n"
		        "  const E (A:2), (B:3)\n"
		        "  const X 0\n"
		        "  const Y 1\n"
		        "  const Z 2\n" },
		// Values of named enumerations that share a name with another's, or
		// with a constant, or with their enumeration, as they always did.
		{ "enum Weapon { NONE, SWORD }\nenum Armor { PLATE, NONE }\nconst SWORD = 5\nenum A { A }\n",
		        "class end 5\n"
		        "  const NONE 0\n"
		        "  const SWORD 1\n"
		        "  const Weapon (NONE:0), (SWORD:1)\n"
		        "  const PLATE 0\n"
		        "  const NONE 1\n"
		        "  const Armor (NONE:1), (PLATE:0)\n"
		        "  const SWORD 5\n"
		        "  const A 0\n"
		        "  const A (A:0)\n" },
		{ "func f():\n    if a:\n        if b:\n            x\n    y\n",
		        "class end 6\n"
		        "  func f() line 1\n"
		        "    block end 6\n"
		        "      if a\n"
		        "        block end 5\n"
		        "          if b\n"
		        "            block end 5\n"
		        "              x\n"
		        "      nl 5\n"
		        "      y\n"
		        "      nl 6\n" },
		{ "func f():\n\tif a: pass\n\t\n  # note\n\tb\n",
		        "class end 6\n"
		        "  func f() line 1\n"
		        "    block end 6\n"
		        "      if a\n"
		        "        block end 5\n"
		        "          nl 4\n"
		        "          nl 5\n"
		        "      nl 5\n"
		        "      b\n"
		        "      nl 6\n" },
		{ "func f():\n\tif a: x\n\t y\n\tz\n",
		        "class end 5\n"
		        "  func f() line 1\n"
		        "    block end 5\n"
		        "      if a\n"
		        "        block end 4\n"
		        "          x\n"
		        "          nl 3\n"
		        "          y\n"
		        "      nl 4\n"
		        "      z\n"
		        "      nl 5\n" },
		{ "func f():\n\tvar a\n\ta = 1; b = 2\n\treturn\n\tassert a\n\tbreakpoint\n\tcontinue\n",
		        "class end 8\n"
		        "  func f() line 1\n"
		        "    block end 8 vars a@3\n"
		        "      local a\n"
		        "      (= a )\n"
		        "      nl 3\n"
		        "      (= a 1)\n"
		        "      (= b 2)\n"
		        "      nl 4\n"
		        "      return\n"
		        "      nl 5\n"
		        "      assert a\n"
		        "      nl 6\n"
		        "      breakpoint\n"
		        "      nl 7\n"
		        "      continue\n"
		        "      nl 8\n" },
		{ "func f():\n\tfor i in 3:\n\t\tpass\n\tbreak\nfunc g():\n\twhile a:\n\t\ta -= 1\n",
		        "class end 8\n"
		        "  func f() line 1\n"
		        "    block end 5\n"
		        "      for i 3\n"
		        "        block end 4\n"
		        "      nl 4\n"
		        "      break\n"
		        "  func g() line 5\n"
		        "    block end 8\n"
		        "      while a\n"
		        "        block end 8\n"
		        "          (-= a 1)\n"
		        "          nl 8\n" },
		{ "func f():\n\tif a:\n\t\treturn 1\n\telif b: pass\n\telse:\n\t\tc\n",
		        "class end 7\n"
		        "  func f() line 1\n"
		        "    block end 7\n"
		        "      if a\n"
		        "        block end 4\n"
		        "          return 1\n"
		        "      else\n"
		        "        block end -1\n"
		        "          if b\n"
		        "            block end 5\n"
		        "              nl 4\n"
		        "          else\n"
		        "            block end 7\n"
		        "              nl 5\n"
		        "              c\n"
		        "              nl 7\n" },
		{ "func f():\n\tif x:",
		        "class end 2\n"
		        "  func f() line 1\n"
		        "    block end 2\n"
		        "      if x\n"
		        "        block end 2\n" },
		{ "remote func f(a, b = 1):\n\tpass\nslave var r\nfunc _init():\n\tpass\n",
		        "class end 6\n"
		        "  var r line 3 info(0 'r' 0 '' 7) rpc 4\n"
		        "  func f(a b) (= b 1) line 1 rpc 1\n"
		        "    block end 3\n"
		        "  func _init() line 4\n"
		        "    block end 6\n"
		        "      nl 6\n" },
		{ "extends X\nfunc _init().(1, 2):\n\tpass\n",
		        "class extends X end 4\n"
		        "  func _init() line 2\n"
		        "    block end 4\n"
		        "      (parent_call _init 1 2)\n"
		        "      nl 4\n" },
		{ "extends X\nfunc _init():\n\tpass\n",
		        "class extends X end 4\n"
		        "  func _init() line 2\n"
		        "    block end 4\n"
		        "      (parent_call _init)\n"
		        "      nl 4\n" },
		{ "export var e = 5\nexport(float) var f\nexport(int, FLAGS) var b\nexport(int, FLAGS, 'x', 'y') var c\nexport(String, FILE, '*.png') var d\nexport(String, 'a&b') var g\nexport(float, -1, 1, 0.1) var h\nexport(int, EXP, 1, 5) var i\nexport(Color, RGB) var j\nexport onready var k = 5\nexport(int) onready var l = 1\nvar m setget , get_m\nvar m = 1 setget set_m, get_m\n",
		        "class end 14\n"
		        "  var e line 1 info(2 'e' 0 '' 8199)\n"
		        "  var f line 2 info(3 'f' 0 '' 8199)\n"
		        "  var b line 3 info(2 'b' 9 '' 8199)\n"
		        "  var c line 4 info(2 'c' 8 'x,y' 8199)\n"
		        "  var d line 5 info(4 'd' 10 '*.png' 8199)\n"
		        "  var g line 6 info(4 'g' 3 'a&amp;b' 8199)\n"
		        "  var h line 7 info(3 'h' 1 '-1,1,0.1' 8199)\n"
		        "  var i line 8 info(2 'i' 2 '1,5' 8199)\n"
		        "  var j line 9 info(14 'j' 16 '' 8199)\n"
		        "  var k line 10 info(0 'k' 0 '' 7)\n"
		        "  var l line 11 info(2 'l' 0 '' 8199)\n"
		        "  var m line 12 info(0 'm' 0 '' 7) get get_m\n"
		        "  var m line 13 info(0 'm' 0 '' 7) set set_m get get_m\n"
		        "  init (init= e 5)\n"
		        "  init (init= m 1)\n"
		        "  ready (init= k 5)\n"
		        "  ready (init= l 1)\n" },
		{ "tool\nexport(String, FILE, GLOBAL, '*.x') var a\nexport(String, DIR, GLOBAL) var b\nexport(int, 'a', 'b') var c\nexport(String, MULTILINE) var d\nexport(float, EASE) var e\nexport(Resource) var t\nexport() var u\nexport(int, 10) sync var v\nmaster func m():\n\tpass\nonready var n = get_node('x')\nexport(Color, RGBA) var w\n",
		        "class tool end 14\n"
		        "  var a line 2 info(4 'a' 12 '*.x' 8199)\n"
		        "  var b line 3 info(4 'b' 13 '' 8199)\n"
		        "  var c line 4 info(2 'c' 3 'a,b' 8199)\n"
		        "  var d line 5 info(4 'd' 15 '' 8199)\n"
		        "  var e line 6 info(3 'e' 4 '' 8199)\n"
		        "  var t line 7 info(18 't' 14 'Resource' 8199)\n"
		        "  var u line 8 info(0 'u' 0 '' 7)\n"
		        "  var v line 9 info(2 'v' 1 '0,10' 8199) rpc 2\n"
		        "  var n line 12 info(0 'n' 0 '' 7)\n"
		        "  var w line 13 info(14 'w' 0 '' 8199)\n"
		        "  ready (init= n (call self get_node 'x'))\n"
		        "  func m() line 10 rpc 3\n"
		        "    block end 12\n" },
	};
	// Soft checks, so one run reports every differing row; the source is streamed because the
	// tables have no names by which to tell rows apart.
	for (const ScriptCase &c : cases)
		EXPECT_EQ(outline_of(c.source), c.expected) << c.source;
}

// Scripts that must be refused, with message and position held exactly. A parse stops with one
// error, so each source is written to reach the intended mistake first. The global file hints, for
// instance, fail here for want of "tool", while the same hints after a "tool" line are accepted in
// Outlines.
TEST(KXParserScripts, Errors) {
	// The position belongs to the token the parser had reached, which need not be the start of the
	// mistake: "const" followed by a newline is reported at 2:1, because the missing name was
	// looked for past the line end. For a repeated function or constant the position is that of
	// the second declaration and the line inside the message that of the first, so two "const A"
	// lines give "at line: 1" and 2:7. Rows lacking an indented block also hold the two lines
	// printed while the indentation was compared, such as "current: 1 indent: 0".
	const ScriptCase cases[] = {
		{ "tool\ntool\n",
		        "error tool used more than once at 2:1\n" },
		{ "var a\nextends B\n",
		        "error 'extends' must be used before anything else. at 2:1\n" },
		{ "const C = 1\nextends B\n",
		        "error 'extends' must be used before anything else. at 2:1\n" },
		{ "func f():\n\tpass\nextends B\n",
		        "error 'extends' must be used before anything else. at 3:1\n" },
		{ "extends A\nextends B\n",
		        "error 'extends' already used for this class. at 2:1\n" },
		{ "extends 5\n",
		        "error 'extends' constant must be a string. at 1:10\n" },
		{ "extends int\n",
		        "error Invalid 'extends' syntax, expected string constant (path) and/or identifier (parent class). at 1:9\n" },
		{ "extends A B\n",
		        "error Expected end of statement after extends at 1:11\n" },
		{ "5\n",
		        "error Unexpected constant of type: int at 1:2\n" },
		{ "class 5:\n",
		        "error 'class' syntax: 'class <Name>:' or 'class <Name> extends <BaseClass>:' at 1:1\n" },
		{ "class I\n",
		        "error ':' expected at end of line. at 1:7\n" },
		{ "signal\n",
		        "error Expected identifier after 'signal'. at 2:1\n" },
		{ "signal s(1)\n",
		        "error Expected identifier in signal argument. at 1:11\n" },
		{ "signal s(a b)\n",
		        "error Expected ',' or ')' after signal parameter identifier. at 1:12\n" },
		{ "signal s x\n",
		        "error Expected end of statement (signal) at 1:10\n" },
		{ "const\n",
		        "error Expected name (identifier) for constant. at 2:1\n" },
		{ "const C\n",
		        "error Constant expects assignment. at 2:1\n" },
		{ "const C = a\n",
		        "error Expected constant expression at 2:1\n" },
		{ "const C = 1 2\n",
		        "error Expected end of statement (constant) at 1:14\n" },
		{ "enum A\n",
		        "error Expected '{' in enum declaration at 2:1\n" },
		{ "enum {1}\n",
		        "error Unexpected Constant, expected identifier at 1:8\n" },
		{ "enum {A",
		        "error Unexpected end of file. at 1:8\n" },
		{ "enum {A = 1.5}\n",
		        "error Expected an int value for enum at 1:14\n" },
		{ "enum {A = b}\n",
		        "error Expected constant expression at 1:12\n" },
		{ "enum {A} x\n",
		        "error Expected end of statement (enum) at 1:10\n" },
		{ "remote x\n",
		        "error Expected 'var' or 'func'. at 1:8\n" },
		{ "export(int) remote func f():\n\tpass\n",
		        "error Expected 'var'. at 1:20\n" },
		{ "export(int, FLAGS) sync func f():\n\tpass\n",
		        "error Expected 'var'. at 1:25\n" },
		{ "onready func f():\n",
		        "error Expected 'var'. at 1:9\n" },
		{ "static var a\n",
		        "error Expected 'func'. at 1:8\n" },
		{ "x\n",
		        "error Unexpected token: Identifier:x at 1:1\n" },
		{ "func\n",
		        "error Expected identifier after 'func' (syntax: 'func <identifier>([arguments]):' ). at 2:1\n" },
		{ "func f():\n\tpass\nfunc f():\n\tpass\n",
		        "error Function 'f' already exists in this class (at line: 1). at 3:7\n" },
		{ "func f():\n\tpass\nstatic func f():\n\tpass\n",
		        "error Function 'f' already exists in this class (at line: 1). at 3:14\n" },
		// A second constant of one name, however each is declared, as a second
		// function is: both were kept and the later one won, though a constant
		// expression read in between took the first. A named enumeration's
		// values are told apart by its name, so only they must differ.
		{ "const A = 1\nconst A = 2\n",
		        "error Constant 'A' already exists in this class (at line: 1). at 2:7\n" },
		{ "const A = 1\nenum { B, A }\n",
		        "error Constant 'A' already exists in this class (at line: 1). at 2:11\n" },
		{ "enum { A }\nconst A = 1\n",
		        "error Constant 'A' already exists in this class (at line: 1). at 2:7\n" },
		{ "enum { A, A }\n",
		        "error Constant 'A' already exists in this class (at line: 1). at 1:11\n" },
		{ "enum E { A, B,\n\tA }\n",
		        "error Constant 'A' already exists in this class (at line: 1). at 2:2\n" },
		{ "enum E { A }\nenum E { B }\n",
		        "error Constant 'E' already exists in this class (at line: 1). at 2:6\n" },
		{ "const E = 1\nenum E { A }\n",
		        "error Constant 'E' already exists in this class (at line: 1). at 2:6\n" },
		{ "class I:\n\tconst A = 1\n\tconst A = 2\n",
		        "error Constant 'A' already exists in this class (at line: 2). at 3:8\n" },
		{ "func f\n",
		        "error Expected '(' after identifier (syntax: 'func <identifier>([arguments]):' ). at 2:1\n" },
		{ "func f(1):\n",
		        "error Expected identifier for argument. at 1:9\n" },
		{ "func f(a, b = 1, c):\n",
		        "error Default parameter expected. at 1:19\n" },
		{ "func f(a b):\n",
		        "error Expected ',' or ')'. at 1:10\n" },
		{ "func _init().(1):\n\tpass\n",
		        "error Parent constructor call found for a class without inheritance. at 1:13\n" },
		{ "extends X\nfunc _init().1:\n",
		        "error ':' expected at end of line. at 2:12\n" },
		{ "extends X\nfunc _init().(1 2):\n",
		        "error Expected ',' or ')'. at 2:18\n" },
		{ "func f()\n\tpass\n",
		        "error ':' expected at end of line. at 1:8\n" },
		{ "func f():\npass\n",
		        "error Indented block expected. at 2:1\n"
		        "print: current: 0 indent: 0\n"
		        "print: less than current\n" },
		{ "func f():\n\tif x:\n",
		        "error Expected intended block after 'if' at 3:1\n"
		        "print: current: 1 indent: 0\n"
		        "print: less than current\n" },
		{ "func f():\n\tif x:\n\t\tpass\n\telif y:\n",
		        "error Expected indented block after 'elif' at 5:1\n"
		        "print: current: 1 indent: 0\n"
		        "print: less than current\n" },
		{ "func f():\n\tif x:\n\t\tpass\n\telse:\n",
		        "error Expected indented block after 'else' at 5:1\n"
		        "print: current: 1 indent: 0\n"
		        "print: less than current\n" },
		{ "func f():\n\twhile x:\n",
		        "error Expected indented block after 'while' at 3:1\n"
		        "print: current: 1 indent: 0\n"
		        "print: less than current\n" },
		{ "func f():\n\tfor 1 in x:\n",
		        "error identifier expected after 'for' at 2:7\n" },
		{ "func f():\n\tfor i x:\n",
		        "error 'in' expected after identifier at 2:8\n" },
		{ "func f():\n\tfor i in x:\n",
		        "error Expected indented block after 'for' at 3:1\n"
		        "print: current: 1 indent: 0\n"
		        "print: less than current\n" },
		{ "func f():\n\ta\n\t\tb\n",
		        "error Unexpected indent. at 3:1\n" },
		{ "func f():\n\t\ta\n\tb\n",
		        "error Unindent does not match any outer indentation level. at 3:1\n" },
		{ "func f():\n\tpass x\n",
		        "error Expected ';' or <NewLine>. at 2:2\n" },
		{ "func f():\n\tvar 1\n",
		        "error Expected identifier for local variable name. at 2:7\n" },
		{ "func f():\n\tvar a b\n",
		        "error Expected end of statement (var) at 2:8\n" },
		{ "func f():\n\tbreak x\n",
		        "error Expected end of statement (break) at 2:8\n" },
		{ "func f():\n\tcontinue x\n",
		        "error Expected end of statement (continue) at 2:11\n" },
		{ "func f():\n\treturn 1, 2\n",
		        "error Expected end of statement after return expression. at 2:10\n" },
		{ "func f():\n\tassert a b\n",
		        "error Expected end of statement after assert. at 2:11\n" },
		{ "func f():\n\tbreakpoint x\n",
		        "error Expected end of statement after breakpoint. at 2:13\n" },
		{ "func f():\n\ta = 1 b = 2\n",
		        "error Expected end of statement after expression. at 2:8\n" },
		{ "export(Reference) var a\n",
		        "error Export hint not a type or resource. at 1:8\n" },
		{ "export(int x) var a\n",
		        "error Expected ')' or ',' after export hint. at 1:12\n" },
		{ "export func f():\n",
		        "error Expected 'var', 'onready', 'remote', 'master', 'slave' or 'sync'. at 1:8\n" },
		{ "export(int, FLAGS x) var a\n",
		        "error Expected ')' or ',' in bit flags hint. at 1:19\n" },
		{ "export(int, FLAGS, 1) var a\n",
		        "error Expected a string constant in named bit flags hint. at 1:21\n" },
		{ "export(int, FLAGS, 'a' 1) var a\n",
		        "error Expected ')' or ',' in named bit flags hint. at 1:25\n" },
		{ "export(int, 'a', 1) var a\n",
		        "error Expected a string constant in enumeration hint. at 1:19\n" },
		{ "export(String, 'a' 1) var a\n",
		        "error Expected ')' or ',' in enumeration hint. at 1:21\n" },
		{ "export(float, EASE, 1) var a\n",
		        "error Expected ')' in hint. at 1:19\n" },
		{ "export(float, EXP 1) var a\n",
		        "error Expected ')' or ',' in exponential range hint. at 1:20\n" },
		{ "export(String, DIR x) var a\n",
		        "error Expected ')' or ',' in hint. at 1:20\n" },
		{ "export(String, DIR, x) var a\n",
		        "error Expected 'GLOBAL' after comma in directory hint. at 1:21\n" },
		{ "export(String, DIR, GLOBAL) var a\n",
		        "error Global filesystem hints may only be used in tool scripts. at 1:21\n" },
		{ "export(String, FILE x) var a\n",
		        "error Expected ')' in hint. at 1:21\n" },
		{ "export(String, FILE, 1) var a\n",
		        "error Expected 'GLOBAL' or string constant with filter at 1:23\n" },
		{ "export(String, FILE, '*' 1) var a\n",
		        "error Expected ')' in hint. at 1:27\n" },
		{ "export(String, FILE, GLOBAL) var a\n",
		        "error Global filesystem hints may only be used in tool scripts. at 1:22\n" },
		{ "tool\nexport(String, FILE, GLOBAL x) var a\n",
		        "error Expected ')' or ',' in hint. at 2:29\n" },
		{ "tool\nexport(String, FILE, GLOBAL, 1) var a\n",
		        "error Expected string constant with filter at 2:31\n" },
		{ "export(String, MULTILINE, 1) var a\n",
		        "error Expected ')' in hint. at 1:25\n" },
		{ "export(Color, 1) var a\n",
		        "error Color type hint expects RGB or RGBA as hints at 1:16\n" },
		{ "export(Color, RGBX) var a\n",
		        "error Color type hint expects RGB or RGBA as hints at 1:15\n" },
		{ "export(bool, 1) var a\n",
		        "error Type 'bool' can't take hints. at 1:15\n" },
		{ "export(int, x) var a\n",
		        "error Expected a range in numeric hint. at 1:13\n" },
		{ "export(int, 1 2) var a\n",
		        "error Expected ',' or ')' in numeric range hint. at 1:16\n" },
		{ "export(int, 1, x) var a\n",
		        "error Expected a number as upper bound in numeric range hint. at 1:16\n" },
		{ "export(int, 1, 2 3) var a\n",
		        "error Expected ',' or ')' in numeric range hint. at 1:19\n" },
		{ "export(int, 1, 2, x) var a\n",
		        "error Expected a number as step in numeric range hint. at 1:19\n" },
		{ "var 1\n",
		        "error Expected identifier for member variable name. at 1:6\n" },
		{ "export var g\n",
		        "error Type-less export needs a constant expression assigned to infer type. at 2:1\n" },
		{ "export var f = null\n",
		        "error Can't accept a null constant expression for infering export type. at 2:1\n" },
		{ "export var h = a\n",
		        "error Type-less export needs a constant expression assigned to infer type. at 2:1\n" },
		{ "var n = get_node('x')\n",
		        "error Use 'onready var n = get_node(..)' instead at 2:1\n" },
		{ "var a setget 1\n",
		        "error Expected identifier for setter function after 'setget'. at 1:15\n" },
		{ "var a setget s, 1\n",
		        "error Expected identifier for getter function after ','. at 1:18\n" },
		{ "var a b\n",
		        "error Expected end of statement (continue) at 1:7\n" },
	};
	// Same comparison as in Outlines; a script that is wrongly accepted shows up here as an
	// outline standing where an error line was expected.
	for (const ScriptCase &c : cases)
		EXPECT_EQ(outline_of(c.source), c.expected) << c.source;
}

// The flag answers for the outermost class of the latest parse. One parser is used throughout on
// purpose, so each step also shows that nothing of the step before it remains.
TEST(KXParserScripts, ToolScriptIsTheOwnClassOnly) {
	KXParser parser;
	EXPECT_FALSE(parser.is_tool_script()); // no tree yet
	// ASSERT, because the flag checked next says something about this script only if it was
	// parsed.
	ASSERT_EQ(parser.parse("tool\nvar a\n"), OK);
	EXPECT_TRUE(parser.is_tool_script());
	ASSERT_EQ(parser.parse("class I:\n\ttool\n"), OK);
	EXPECT_FALSE(parser.is_tool_script());
	// A parser is reused: each parse starts from a clean record.
	ASSERT_EQ(parser.parse("x\n"), ERR_PARSE_ERROR);
	// Follows a parse that failed, so the parser enters with an error recorded.
	ASSERT_EQ(parser.parse("var a\n"), OK);
	// The message of the failed parse of "x" must be gone, or a caller reading the error after a
	// success would see a stale one.
	EXPECT_EQ(parser.get_error(), "");
}

/* Blocks and inner classes deeper than the nesting bound fail with the
 * nesting error instead of exhausting the native stack. */
TEST(KXParserScripts, DeepBlocksAndClassesAreBounded) {
	// The function header takes column 0, so the first "if" has one space and each next one a
	// space more, every line opening a block inside the last.
	std::string blocks = "func f():\n";
	// Needs no header: the script itself is the outer class, so C0 starts at column 0 and C4999 at
	// 4999 spaces.
	std::string classes;
	// One space per level keeps the text as small as the shape allows. Even so the indentation
	// adds up to about 12.5 million characters for each of the two sources, so a larger count
	// costs memory and time quadratically.
	for (int i = 0; i < 5000; i++) {
		blocks += std::string((size_t)i + 1, ' ') + "if x:\n";
		classes += std::string((size_t)i, ' ') + "class C" + std::to_string(i) + ":\n";
	}
	// The innermost "if" sits at 5000 spaces and gets a proper body at 5001. The source is thus
	// well formed, and depth is the only reason left to refuse it.
	blocks += std::string(5001, ' ') + "pass\n";
	// Likewise gives C4999, at 4999 spaces, a member one level further in.
	classes += std::string(5000, ' ') + "var a\n";
	for (const std::string &source : { blocks, classes }) {
		// A new parser per source, destroyed at the end of the round, so tearing down a deep,
		// half-built tree is exercised as well.
		KXParser parser;
		ASSERT_EQ(parser.parse(String::utf8(source.c_str())), ERR_PARSE_ERROR);
		// The message is compared because the error code alone could not tell the nesting bound
		// from an ordinary indentation error.
		EXPECT_EQ(parser.get_error(), "Expression or block nesting too deep.");
	}
	// Below the bound the same shapes parse.
	std::string shallow = "func f():\n";
	// Fifty nested blocks indented with tabs, from one tab to fifty; the "pass" that follows takes
	// fifty-one.
	for (int i = 0; i < 50; i++)
		shallow += std::string((size_t)i + 1, '\t') + "if x:\n";
	shallow += std::string(51, '\t') + "pass\n";
	KXParser parser;
	// The parser's message is streamed so that a bound lowered too far names itself in the
	// failure.
	EXPECT_EQ(parser.parse(String::utf8(shallow.c_str())), OK) << utf8_text(parser.get_error());
}

/* Statements and nested blocks are linked in the parser's node memory: a long
 * script that fails near its end frees everything it built (the sanitizer
 * build reports any leak), and the same parser then gives the outline a fresh
 * one gives, from text and from its compiled token file alike. */
TEST(KXParserScripts, ALongParseThatFailsLeavesNothingBehind) {
	// The member variable makes the script start with something other than a function; it accounts
	// for one line of the count used below.
	std::string good = "var total = 0\n";
	// Each round adds one function of twelve lines, so good holds 1 + 600 * 12 = 7201 lines.
	for (int i = 0; i < 600; i++) {
		// Serves both as the suffix that keeps function names apart, since a repeated name is an
		// error, and as the default value of b, so the functions differ in the outline too.
		const std::string n = std::to_string(i);
		good += "func f" + n + "(a, b = " + n + "):\n\tvar x = a\n\tif x > b:\n\t\twhile x: x -= 1\n\t\tfor i in [1, 2]:\n"
		                                        "\t\t\tif i:\n\t\t\t\tcontinue\n\telif b: pass\n\telse:\n\t\treturn {'k': x}\n\n\treturn x\n";
	}
	// The function body opens at two tabs and the "if" body at three; the last line falls back to
	// one tab, which matches none of the open levels 0, 2 and 3. The error thus comes only after
	// all 600 functions have been built.
	const std::string bad = good + "func g():\n\t\tif x:\n\t\t\tpass\n\tpass\n";
	// The four added lines follow the last newline of good, and the offending one is the fourth:
	// 7201 + 4 = 7205. Counting newlines keeps this right when the function text above is edited.
	const int bad_line = (int)std::count(good.begin(), good.end(), '\n') + 4;

	KXParser fresh;
	ASSERT_EQ(fresh.parse(String::utf8(good.c_str())), OK) << utf8_text(fresh.get_error());
	// Kept as text from a parser that never saw a failure, so it can serve as the reference for
	// all four successful parses below.
	const std::string expected = kx_outline(fresh);

	// Declared outside the loop: the point is that this one object goes through failures and
	// successes in turn.
	KXParser parser;
	// The first round fails on an unused parser, the second on one that still holds the tree of a
	// successful token file parse, so a failure is tried from both states.
	for (int round = 0; round < 2; round++) {
		ASSERT_EQ(parser.parse(String::utf8(bad.c_str())), ERR_PARSE_ERROR);
		EXPECT_EQ(parser.get_error(), "Unindent does not match any outer indentation level.");
		EXPECT_EQ(parser.get_error_line(), bad_line);
		// Turning bad into tokens works although the script is wrong, since the mistake lies in
		// its block structure; the parser finds it when it reads the tokens.
		Vector<uint8_t> bad_file = KXTokenizerBuffer::parse_code_string(String::utf8(bad.c_str()));
		ASSERT_EQ(parser.parse_bytecode(bad_file), ERR_PARSE_ERROR);
		EXPECT_EQ(parser.get_error(), "Unindent does not match any outer indentation level.");
		// Shows that line numbers survive in the token file. The column is left out of the
		// comparison here.
		EXPECT_EQ(parser.get_error_line(), bad_line);

		// Follows directly on a failed token file parse; anything left over from it would show in
		// the outline compared next.
		ASSERT_EQ(parser.parse(String::utf8(good.c_str())), OK) << utf8_text(parser.get_error());
		EXPECT_EQ(kx_outline(parser), expected);
		// The two kinds of source alternate on the same parser, so this also checks the switch
		// from text to tokens.
		ASSERT_EQ(parser.parse_bytecode(KXTokenizerBuffer::parse_code_string(String::utf8(good.c_str()))), OK);
		EXPECT_EQ(kx_outline(parser), expected);
	}
}

/* U+FFFF marks the cursor. A completion parse records what stands there and
 * goes on after its line; an ordinary parse refuses the marker as a token. */
TEST(KXParserScripts, CompletionRecoveryOnlyInACompletionParse) {
	// One row is parsed twice, first for completion and then plainly, and holds the expected
	// result of both.
	struct Case {
		// Wide, because the marker U+FFFF is written as one character of the literal and String is
		// built from it directly.
		const wchar_t *source;
		KXParser::CompletionType type;
		// The part of the word in front of the marker only: for a marker between "pri" and "nt"
		// this is "pri".
		const char *cursor;
		const char *completion_error; // after recovery, "" for none
		// Never empty, since an ordinary parse has to fail on every one of these sources; it
		// includes the position, like completion_error.
		const char *plain_error;
	};
	typedef KXParser K;
	const Case cases[] = {
		{ L"func f():\n\tpri\uffff\n\tvar b = 1\n", K::COMPLETION_IDENTIFIER, "pri", "", "Expected end of statement after expression. at 2:5" },
		{ L"func f():\n\tpri\uffffnt(1)\n\tx = 1 2\n", K::COMPLETION_IDENTIFIER, "pri", "Expected end of statement after expression. at 2:8", "Expected end of statement after expression. at 2:5" },
		{ L"func f():\n\tobj.\uffff\nfunc g():\n\tpass\n", K::COMPLETION_INDEX, "", "", "Expected identifier as member at 2:5" },
		{ L"func f():\n\tf(a, \uffff\nfunc g():\n\tpass\n", K::COMPLETION_CALL_ARGUMENTS, "", "", "Error parsing expression, misplaced: Cursor at 2:7" },
		{ L"const C = Vector3.\uffff\nvar a\n", K::COMPLETION_BUILT_IN_TYPE_CONSTANT, "", "", "Built-in type constant expected after '.' at 1:19" },
		{ L"func na\uffff():\n\tpass\n", K::COMPLETION_FUNCTION_DECLARATION, "na", "", "Expected '(' after identifier (syntax: 'func <identifier>([arguments]):' ). at 1:8" },
		{ L"\uffff\nvar a\n", K::COMPLETION_NONE, "", "Unexpected token: Cursor: at 1:1", "Unexpected token: Cursor: at 1:1" },
		{ L"func f():\n\tvar a = \uffff\n", K::COMPLETION_NONE, "", "Error parsing expression, misplaced: '\\n' at 3:1", "Error parsing expression, misplaced: Cursor at 2:10" },
	};
	for (const Case &c : cases) {
		const String source = String(c.source);
		const std::string name = utf8_text(source);
		KXParser parser;
		// The last argument asks for a completion parse; the call further down leaves it out.
		Error err = parser.parse(source, "", false, "", true);
		// Checked whatever err is, since a completion can be recorded by a parse that later fails,
		// as in the second row.
		EXPECT_EQ(parser.get_completion_type(), c.type) << name;
		EXPECT_EQ(utf8_text(parser.get_completion_cursor()), c.cursor) << name;
		// Empty stands for success only: a failure always contributes at least " at " and its
		// position, so it cannot be mistaken for a row that expects none.
		std::string got = err == OK ? "" : utf8_text(parser.get_error()) + " at " + std::to_string(parser.get_error_line()) + ":" + std::to_string(parser.get_error_column());
		EXPECT_EQ(got, c.completion_error) << name;

		// The same parser is used again, so the completion found a moment ago is still in it
		// unless the parse clears it.
		ASSERT_EQ(parser.parse(source), ERR_PARSE_ERROR) << name;
		// An ordinary parse must not report the type recorded by the completion parse before it.
		EXPECT_EQ(parser.get_completion_type(), K::COMPLETION_NONE) << name;
		got = utf8_text(parser.get_error()) + " at " + std::to_string(parser.get_error_line()) + ":" + std::to_string(parser.get_error_column());
		EXPECT_EQ(got, c.plain_error) << name;
	}
}

/* A compiled token file parses to the tree its source gives; a file the
 * reader refuses is a parse error, never an empty class. */
TEST(KXParserScripts, CompiledTokenFiles) {
	// Three scripts; the first is made of three adjacent literals that the language joins, and it
	// covers inheritance, signals, enums, exports, remote functions, loops and an inner class. The
	// empty script is there because it too must give a usable token file.
	const char *sources[] = {
		"extends 'res://a.kx'.B\nsignal s(a, b)\nenum E {A = 2, B}\nexport(int, 10) var a = 3 setget sa, ga\n"
		"remote func f(a, b = 1):\n\tvar x = a\n\tif x:\n\t\treturn 1\n\telif b: pass\n\telse:\n\t\twhile x: x -= 1\n\n"
		"\tfor i in [1]:\n\t\tbreak\nclass In extends Object:\n\tvar q\n\tstatic func g(): return\n",
		"func f():\n    if a:\n        if b:\n            x\n    y\n",
		"",
	};
	// Copied into a vector so that the scripts read from disk can join the same loop.
	std::vector<std::string> all(std::begin(sources), std::end(sources));
	std::string dir = kx_test_script("scripts");
	for (const char *name : { "loops.kx", "player.kx", "strings.kx" }) {
		// Binary mode keeps line ends as they are in the file on platforms that would otherwise
		// translate them.
		FILE *f = fopen((dir + "/" + name).c_str(), "rb");
		// ASSERT leaves the test here, before the null handle could reach fread.
		ASSERT_TRUE(f) << name;
		std::string text;
		char chunk[4096];
		size_t n;
		// Zero ends the loop, and n is used for the append because the last chunk is usually
		// shorter than the buffer.
		while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
			text.append(chunk, n);
		fclose(f);
		all.push_back(text);
	}
	for (const std::string &source : all) {
		// A script the parser refuses (the tokenizer fixtures hold bare type
		// names) gives the same error and line from both sources.
		KXParser text_parser;
		// Kept and not asserted: a refused script is a valid case here, and the token file only
		// has to agree with the text, whichever way it goes.
		const Error text_err = text_parser.parse(String::utf8(source.c_str()));
		Vector<uint8_t> file = KXTokenizerBuffer::parse_code_string(String::utf8(source.c_str()));
		// Holds for the empty script too, and guarantees that the loop over cuts below runs at
		// least once, with length 0.
		ASSERT_GT(file.size(), 0);
		KXParser file_parser;
		// ASSERT, because the branch below looks at outlines or at errors according to text_err,
		// and that choice fits both parsers only if they agree.
		ASSERT_EQ(file_parser.parse_bytecode(file), text_err) << source;
		if (text_err == OK) {
			EXPECT_EQ(kx_outline(file_parser), kx_outline(text_parser)) << source;
		} else {
			// Message and line must match; the column is not compared between the two sources.
			EXPECT_EQ(file_parser.get_error(), text_parser.get_error());
			EXPECT_EQ(file_parser.get_error_line(), text_parser.get_error_line());
		}

		// Every cut of the file the reader refuses fails the parse.
		int refused = 0;
		// Goes from the empty file to one byte short of the whole; the full file was parsed above.
		// Each cut is copied anew, so the work grows with the square of the size: a file of 1000
		// bytes means 499500 bytes copied.
		for (int length = 0; length < file.size(); length++) {
			Vector<uint8_t> cut;
			cut.resize(length);
			for (int i = 0; i < length; i++)
				cut.set(i, file[i]);
			// Asked first, on its own, to learn whether the reader takes this cut; the parser is
			// then held to the same answer.
			KXTokenizerBuffer reader;
			// Declared ahead of both attempts and alive until the end of the iteration, so it
			// spans the reader's refusal and the parser's.
			ReportCapture quiet;
			// A cut the reader accepts is left out, since nothing is claimed here about what it
			// parses to.
			if (reader.set_code_buffer(cut) == OK)
				continue;
			refused++;
			KXParser parser;
			// The length is streamed so that a failure names the exact cut to reproduce.
			ASSERT_EQ(parser.parse_bytecode(cut), ERR_PARSE_ERROR) << length;
			EXPECT_EQ(parser.get_error(), "Invalid compiled token data.");
			EXPECT_EQ(parser.get_error_line(), 1);
			EXPECT_FALSE(parser.is_tool_script());
		}
		// Guards the loop itself: if the reader accepted every cut, none of the checks above would
		// have run and the test would pass for nothing.
		EXPECT_GT(refused, 0);
	}
}

/* clear destroys every node of the tree, in every block of the node memory,
 * abandoned ones (a failed parse, folded operands) included: a name that only
 * the tree holds is no longer interned once the parser is cleared. */
TEST(KXParserScripts, ClearDestroysEveryNodeOfTheTree) {
	// Used for building the script and again for looking the names up, so both loops cover the
	// same set.
	const int units = 800; // many blocks of node memory
	std::string code = "extends Node\n";
	// Gives names such as zq_m799. They must occur nowhere else in the program: any other holder
	// would keep a name interned after clear and fail the test.
	auto name = [](const char *p_kind, int p_i) { return std::string("zq_") + p_kind + std::to_string(p_i); };
	// Each unit puts its six names in different places: a member, a function, a parameter, a local
	// variable, a called function and a member read through self.
	for (int i = 0; i < units; i++) {
		// "2 * 3" is a constant expression, so folding it leaves operands behind that are no
		// longer part of the tree.
		code += "var " + name("m", i) + " = [1, 2 * 3, {\"k\": 4}]\n";
		code += "func " + name("f", i) + "(" + name("a", i) + ", b = 1):\n";
		// The call with six arguments and the nested sums give nodes with operand lists of their
		// own, and "max(1, 2)" adds a call on constants.
		code += "\tvar " + name("l", i) + " = " + name("a", i) + ".size() + max(1, 2) + " + name("g", i) + "(1, 2, 3, 4, 5, 6)\n";
		code += "\tif b:\n\t\treturn self." + name("n", i) + "\n";
	}
	struct Case {
		std::string source;
		Error result;
	};
	// The second source fails only after all 800 units have been read, so nearly the same nodes
	// exist, but they belong to a parse that was given up.
	const Case cases[] = {
		{ code, OK },
		{ code + "func broken(:\n", ERR_PARSE_ERROR },
	};
	// Only text is held in the cases, so going from one to the next keeps no name interned.
	for (const Case &c : cases) {
		KXParser parser;
		ASSERT_EQ(parser.parse(String::utf8(c.source.c_str())), c.result) << utf8_text(parser.get_error());
		// The counterpart of the check after clear: the names of the last unit must be found now,
		// or their absence later would prove nothing. An empty StringName is the answer for a name
		// that is not interned. The result of search is a temporary that is gone by the end of the
		// statement, so it does not hold the name itself.
		for (const char *kind : { "m", "f", "a", "l", "g", "n" })
			EXPECT_FALSE(StringName::search(String::utf8(name(kind, units - 1).c_str())) == StringName()) << kind;
		// Called while the parser is still alive, so the test is of clear and not of the
		// destructor.
		parser.clear();
		// Looks up all 800 * 6 = 4800 names, since a node missed in a single block would keep only
		// its own names. ASSERT stops at the first one found and prints it, in place of thousands
		// of like failures.
		for (int i = 0; i < units; i++)
			for (const char *kind : { "m", "f", "a", "l", "g", "n" })
				ASSERT_TRUE(StringName::search(String::utf8(name(kind, i).c_str())) == StringName()) << name(kind, i);
	}
}
