/* The language as a debugger sees it: a test debugger records what the
 * queries answer at each break. Run-time breaks of a program paused three
 * calls deep (levels, lines, functions, sources, locals, members, a call
 * without an instance, an old instance's shorter member array), the
 * invalid-level reports, parse-error mode and how the next run-time break
 * leaves it, and breaks from other threads refused. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/thread.h"
#include "core/register_core_types.h"
#include "core/script_debugger.h"
#include "modules/kxscript/kx_function.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/support/report_capture.h"

namespace kxdebugfixture {

// The engine object the scripts run on.
class DebugOwner : public Reference {
	OBJ_TYPE(DebugOwner, Reference);
};

} // namespace kxdebugfixture

namespace {

using kxdebugfixture::DebugOwner;

/* Makes the calling thread the main thread while it lives. */
struct MainThread : Thread {
	ID saved;
	MainThread()
	    : saved(_main_thread_id) { _main_thread_id = Thread::get_caller_ID(); }
	~MainThread() { _main_thread_id = saved; }
	ID get_ID() const override { return 0; }
};

/* "name=value" words in list order, or sorted (members come in the order of
 * their interned names, which is no order a test can name). */
std::string joined(const List<String> &p_names, const List<Variant> &p_values, bool p_sorted = false) {
	std::vector<std::string> words;
	const List<Variant>::Element *V = p_values.front();
	for (const List<String>::Element *E = p_names.front(); E; E = E->next()) {
		words.push_back(utf8_text(E->get()) + "=" + (V ? utf8_text(String(V->get())) : "<none>"));
		V = V ? V->next() : nullptr;
	}
	if (p_sorted)
		std::sort(words.begin(), words.end());
	std::string out;
	for (const std::string &w : words)
		out += (out.empty() ? "" : " ") + w;
	if (V)
		out += " <more values than names>";
	return out;
}

/* What the queries answered at one break. */
struct Level {
	int line;
	std::string function;
	std::string source;
	std::string locals; // "name=value" words
	std::string members;

	bool operator==(const Level &p_other) const {
		return line == p_other.line && function == p_other.function && source == p_other.source && locals == p_other.locals && members == p_other.members;
	}
};

std::ostream &operator<<(std::ostream &p_os, const Level &p_level) {
	return p_os << "{" << p_level.line << " '" << p_level.function << "' " << p_level.source << " [" << p_level.locals << "] [" << p_level.members << "]}";
}

struct Break {
	std::string error;
	bool can_continue = false;
	int count = 0;
	std::vector<Level> levels; // the valid ones, then level 5 (an invalid one outside parse-error mode)
	std::vector<std::string> reports; // of the queries at the invalid levels
	std::string globals;
	std::string expression;
	std::vector<std::string> stack_info; // "path:line" per level, newest first
};

Level read_level(ScriptLanguage *p_script, int p_level) {
	Level level;
	level.line = p_script->debug_get_stack_level_line(p_level);
	level.function = utf8_text(p_script->debug_get_stack_level_function(p_level));
	level.source = utf8_text(p_script->debug_get_stack_level_source(p_level));
	List<String> names;
	List<Variant> values;
	p_script->debug_get_stack_level_locals(p_level, &names, &values, -1, -1);
	level.locals = joined(names, values);
	names.clear();
	values.clear();
	p_script->debug_get_stack_level_members(p_level, &names, &values, -1, -1);
	level.members = joined(names, values, true);
	return level;
}

/* Records each break through the queries, as a console debugger reads them. */
class RecordingDebugger : public ScriptDebugger {
public:
	std::vector<Break> breaks;

	void debug(ScriptLanguage *p_script, bool p_can_continue) override {
		Break b;
		b.error = utf8_text(p_script->debug_get_error());
		b.can_continue = p_can_continue;
		b.count = p_script->debug_get_stack_level_count();
		for (int i = 0; i < b.count; i++)
			b.levels.push_back(read_level(p_script, i));
		{
			ReportCapture capture;
			b.levels.push_back(read_level(p_script, 5));
			const Level below = read_level(p_script, -1);
			EXPECT_TRUE(below == b.levels.back()) << below;
			b.reports = capture.texts();
		}
		List<String> names;
		List<Variant> values;
		p_script->debug_get_globals(&names, &values, -1, -1);
		b.globals = joined(names, values) + (values.empty() ? "" : " <values>");
		b.expression = utf8_text(p_script->debug_parse_stack_level_expression(0, "count + 1", -1, -1));
		const Vector<ScriptLanguage::StackInfo> info = p_script->debug_get_current_stack_info();
		for (int i = 0; i < info.size(); i++)
			b.stack_info.push_back((info[i].script.is_valid() ? utf8_text(info[i].script->get_path()) : "<none>") + ":" + std::to_string(info[i].line));
		breaks.push_back(b);
	}
	void send_message(const String &, const Array &) override {}
	bool is_profiling() const override { return false; }
	void add_profiling_frame_data(const StringName &, const Array &) override {}
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float, float, float, float) override {}
};

std::vector<std::string> level_reports(int p_queries) {
	return std::vector<std::string>(p_queries, "Index p_level out of size (_debug_call_stack_pos).");
}

int script_errors(const ReportCapture &p_capture) {
	int n = 0;
	for (const Report &r : p_capture.reports)
		n += r.type == ERR_HANDLER_SCRIPT ? 1 : 0;
	return n;
}

/* The debugger exists before the language, as start-up makes them, so the
 * language keeps its call stack. */
class KXDebuggerTest : public KXProjectTest {
protected:
	MainThread main_thread;
	RecordingDebugger *debugger = nullptr;
	ResourceFormatLoaderKXScript loader;

	static void SetUpTestSuite() {
		static bool registered = false;
		if (registered)
			return;
		ObjectTypeDB::register_type<DebugOwner>();
		kx_register_script_types();
		registered = true;
	}

	void SetUp() override {
		open_project();
		debugger = new RecordingDebugger;
		start_language();
		ResourceLoader::add_resource_format_loader(&loader);
		ASSERT_TRUE(language->has_call_stack());
	}
	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(&loader);
		stop_language();
		delete debugger;
		close_project();
	}

	static Ref<KXScript> compile(const std::string &p_source, const String &p_path) {
		KXCompileResult c = kx_compile(p_source, p_path);
		EXPECT_EQ(c.parse_error, OK) << c.text;
		EXPECT_EQ(c.error, OK) << c.text;
		return c.script;
	}

	static void attach(Object *p_owner, const Ref<KXScript> &p_script) { kx_attach(p_owner, p_script); }
};

// Line numbers below count from 1 at the first line of the text.
const char *const DEEP_BASE = "var label = \"deep\"\n" // 1
                              "var count = 3\n"; // 2

const char *const DEEP_SCRIPT = "extends \"res://deep_base.kx\"\n" // 1
                                "var own = 1.5\n" // 2
                                "func outer(a):\n" // 3
                                "\tvar items = [a, a]\n" // 4
                                "\treturn middle(items)\n" // 5
                                "func middle(b):\n" // 6
                                "\tvar c = b.size()\n" // 7
                                "\treturn get_script().inner(b, c + 3)\n" // 8
                                "static func inner(d, i):\n" // 9
                                "\tvar e = d[0]\n" // 10
                                "\tvar v = d[i]\n" // 11: reads past the array
                                "\tif e:\n" // 12
                                "\t\tvar late = e\n" // 13
                                "\treturn v\n"; // 14

/* A run-time error three calls deep: the debugger takes it, level 0 is the
 * innermost call, the members of every level of the script chain are listed
 * and a call without an instance lists none. */
TEST_F(KXDebuggerTest, RunTimeBreakThreeCallsDeep) {
	tmp.write("project/deep_base.kx", DEEP_BASE);
	tmp.write("project/deep.kx", DEEP_SCRIPT);
	Ref<KXScript> script = ResourceLoader::load("res://deep.kx");
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	Ref<DebugOwner> owner = memnew(DebugOwner);
	attach(owner.ptr(), script);

	ReportCapture capture;
	const Variant seven = 7;
	const Variant *args[1] = { &seven };
	Variant::CallError err;
	owner->get_script_instance()->call("outer", args, 1, err);
	// The debugger took the error: it was not printed.
	EXPECT_EQ(script_errors(capture), 0);
	EXPECT_EQ(language->get_call_stack_pos(), 0);

	ASSERT_EQ(debugger->breaks.size(), 1u);
	const Break &b = debugger->breaks[0];
	EXPECT_EQ(b.error, "Invalid get index '5' (on base: 'Array').");
	EXPECT_FALSE(b.can_continue);
	EXPECT_EQ(b.count, 3);
	const std::string members = "count=3 label=deep own=1.5";
	// The innermost level stands at its failing statement, the callers at
	// their functions' lines. Locals are those in scope at that line: for a
	// caller its arguments and the locals of its top block; for the innermost
	// not the block opened after the failing statement. The innermost runs on
	// the script, without an instance.
	const std::vector<Level> expected = {
		{ 11, "inner", "res://deep.kx", "d=[7, 7] i=5 e=7 v=", "" },
		{ 6, "middle", "res://deep.kx", "b=[7, 7] c=2", members },
		{ 3, "outer", "res://deep.kx", "a=7 items=[7, 7]", members },
		{ -1, "", "", "", "" }, // level 5, and level -1 alike
	};
	ASSERT_EQ(b.levels.size(), expected.size());
	for (size_t i = 0; i < expected.size(); i++)
		EXPECT_EQ(b.levels[i], expected[i]) << "level " << i;
	EXPECT_EQ(b.reports, level_reports(10)); // five queries at levels 5 and -1
	EXPECT_EQ(b.globals, "");
	EXPECT_EQ(b.expression, "");
	// What an error forwarded to a remote debugger names: each level's script.
	EXPECT_EQ(b.stack_info, (std::vector<std::string>{ "res://deep.kx:11", "res://deep.kx:6", "res://deep.kx:3" }));
	owner->set_script_instance(nullptr);
}

/* An instance made before its script was recompiled in place with one more
 * member keeps its shorter array: the member past its end is reported and
 * listed as NIL, so the names and values still pair up. */
TEST_F(KXDebuggerTest, MembersPastAnOldInstanceArray) {
	Ref<KXScript> script = compile("var x = 4\n", "res://grown.kx");
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	Ref<DebugOwner> owner = memnew(DebugOwner);
	attach(owner.ptr(), script);
	KXCompileResult c = kx_compile("var x = 4\nvar y = 5\nfunc f():\n\treturn [][1]\n", "res://grown.kx", script, true);
	ASSERT_EQ(c.error, OK) << c.text;

	ReportCapture capture;
	Variant::CallError err;
	owner->get_script_instance()->call("f", nullptr, 0, err);
	ASSERT_EQ(debugger->breaks.size(), 1u);
	const Break &b = debugger->breaks[0];
	ASSERT_EQ(b.count, 1);
	EXPECT_EQ(b.levels[0].members, "x=4 y=");
	std::vector<std::string> engine;
	for (const Report &r : capture.reports)
		if (r.type != ERR_HANDLER_SCRIPT)
			engine.push_back(r.error);
	// The member read at the break, then the level queries' own reports.
	ASSERT_FALSE(engine.empty());
	EXPECT_EQ(engine[0], "Index p_index out of size (members.size()).");
	owner->set_script_instance(nullptr);
}

/* Parse-error mode: one pseudo-level of the failed file at every level, no
 * level errors, kept after the debugger returns and left at the next
 * run-time break. */
TEST_F(KXDebuggerTest, ParseErrorMode) {
	EXPECT_TRUE(language->debug_break_parse("res://a.kx", 12, "Parser Error: Expected ')'"));
	ASSERT_EQ(debugger->breaks.size(), 1u);
	const Break &parse = debugger->breaks[0];
	EXPECT_EQ(parse.error, "Parser Error: Expected ')'");
	EXPECT_FALSE(parse.can_continue);
	EXPECT_EQ(parse.count, 1);
	const Level pseudo = { 12, "", "res://a.kx", "", "" };
	ASSERT_EQ(parse.levels.size(), 2u);
	EXPECT_EQ(parse.levels[0], pseudo);
	EXPECT_EQ(parse.levels[1], pseudo); // level 5: the same, unreported
	EXPECT_TRUE(parse.reports.empty());
	EXPECT_EQ(parse.globals, "");
	EXPECT_EQ(parse.expression, "");
	// Still in parse-error mode after the debugger returned.
	EXPECT_EQ(language->debug_get_stack_level_count(), 1);
	EXPECT_EQ(language->debug_get_stack_level_line(3), 12);

	// A run-time break leaves it: the count is the call stack's again.
	EXPECT_TRUE(language->debug_break("Breakpoint", true));
	ASSERT_EQ(debugger->breaks.size(), 2u);
	const Break &run = debugger->breaks[1];
	EXPECT_EQ(run.error, "Breakpoint");
	EXPECT_TRUE(run.can_continue);
	EXPECT_EQ(run.count, 0);
	ASSERT_EQ(run.levels.size(), 1u);
	EXPECT_EQ(run.levels[0], (Level{ -1, "", "", "", "" }));
	EXPECT_EQ(run.reports, level_reports(10));
	EXPECT_EQ(language->get_debug_parse_error_line(), -1);
	EXPECT_TRUE(language->get_debug_parse_error_file().empty());
}

/* A script that fails to parse or compile while a debugger is attached
 * breaks in parse-error mode at the line its load error names, in its file. */
TEST_F(KXDebuggerTest, FailedReloadBreaksInParseErrorMode) {
	struct Row {
		const char *source;
		const char *printed; // the load error's text begins so
	};
	const Row rows[] = {
		{ "func f():\n\tpass\nfunc g(:\n", "Parse Error: " },
		{ "func f():\n\treturn nope\n", "Compile Error: " },
	};
	for (const Row &r : rows) {
		debugger->breaks.clear();
		Ref<KXScript> script = memnew(KXScript);
		script->set_path("res://broken.kx");
		script->set_source_code(String::utf8(r.source));
		ReportCapture capture;
		EXPECT_NE(script->reload(), OK) << r.source;
		const Report *printed = nullptr;
		for (const Report &report : capture.reports)
			printed = report.type == ERR_HANDLER_SCRIPT ? &report : printed;
		ASSERT_NE(printed, nullptr) << r.source;
		EXPECT_EQ(printed->error.rfind(r.printed, 0), 0u) << printed->error;
		ASSERT_EQ(debugger->breaks.size(), 1u) << r.source;
		const Break &b = debugger->breaks[0];
		EXPECT_EQ(b.error, "Parser Error: " + printed->error.substr(strlen(r.printed)));
		EXPECT_FALSE(b.can_continue);
		EXPECT_EQ(b.count, 1) << r.source;
		ASSERT_FALSE(b.levels.empty());
		EXPECT_GT(printed->line, 0) << r.source;
		EXPECT_EQ(b.levels[0], (Level{ printed->line, "", "res://broken.kx", "", "" })) << r.source;
		script->set_path("");
	}
}

/* Only the main thread enters the debugger: a break hook called on another
 * thread answers false and records nothing, and a script error there is
 * reported as a script error. */
TEST_F(KXDebuggerTest, OtherThreadsNeverBreak) {
	language->debug_break_parse("res://kept.kx", 4, "kept");
	ASSERT_EQ(debugger->breaks.size(), 1u);

	Ref<KXScript> script = compile("func fail(a):\n\treturn a[3]\n", "res://thread.kx");
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	Ref<DebugOwner> owner = memnew(DebugOwner);
	attach(owner.ptr(), script);

	bool break_answer = true;
	bool parse_answer = true;
	std::vector<std::string> script_errors;
	{
		ReportCapture capture;
		std::thread other([&]() {
			break_answer = language->debug_break("from a thread", false);
			parse_answer = language->debug_break_parse("res://other.kx", 9, "from a thread");
			const Variant empty = Array();
			const Variant *args[1] = { &empty };
			Variant::CallError err;
			owner->get_script_instance()->call("fail", args, 1, err);
		});
		other.join();
		for (const Report &r : capture.reports)
			script_errors.push_back(std::string(r.type == ERR_HANDLER_SCRIPT ? "script: " : "engine: ") + r.error);
	}
	EXPECT_FALSE(break_answer);
	EXPECT_FALSE(parse_answer);
	EXPECT_EQ(debugger->breaks.size(), 1u);
	EXPECT_EQ(script_errors, std::vector<std::string>{ "script: Invalid get index '3' (on base: 'Array')." });
	// Nothing recorded: the parse error shown before is still the one described.
	EXPECT_EQ(utf8_text(language->debug_get_error()), "kept");
	EXPECT_EQ(language->get_debug_parse_error_line(), 4);
	EXPECT_EQ(utf8_text(language->get_debug_parse_error_file()), "res://kept.kx");
	owner->set_script_instance(nullptr);
}

} // namespace
