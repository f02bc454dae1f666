// The debugger base: the breakpoint table as the debuggers and languages use
// it, a new debugger's state, and which debugger the singleton names while
// debuggers come and go.
#include <gtest/gtest.h>

#include "core/script_debugger.h"
#include "tests/core/script_stubs.h"
#include "tests/support/report_capture.h"

namespace {

// Each override has an empty body or returns a plain false, so what the tests observe comes from
// the base class alone.
class DebuggerProbe : public ScriptDebugger {
public:
	virtual void debug(ScriptLanguage *, bool) override {}
	virtual void send_message(const String &, const Array &) override {}
	virtual bool is_profiling() const override { return false; }
	virtual void add_profiling_frame_data(const StringName &, const Array &) override {}
	virtual void profiling_start() override {}
	virtual void profiling_end() override {}
	virtual void profiling_set_frame_times(float, float, float, float) override {}
};

// LanguageScript gets no constructor argument, so the language it reports is handed over here; set
// it before making such a script.
ScriptLanguage *break_probe_language = nullptr;

class LanguageScript : public StubScript {
	OBJ_TYPE(LanguageScript, StubScript);

public:
	ScriptLanguage *get_language() const override { return break_probe_language; }
};

} // namespace

TEST(ScriptDebugger, BreakpointTable) {
	const StringName a("res://a.kx"), b("res://b.kx");
	enum Op { INSERT,
		REMOVE,
		CLEAR };
	const struct {
		const char *what;
		std::vector<std::pair<Op, std::pair<int, StringName>>> ops;
		bool line10, a10, b10;
	} rows[] = {
		{ "nothing", {}, false, false, false },
		{ "one source", { { INSERT, { 10, a } } }, true, true, false },
		{ "twice then once removed", { { INSERT, { 10, a } }, { INSERT, { 10, a } }, { REMOVE, { 10, a } } }, false, false, false },
		{ "two sources, one removed", { { INSERT, { 10, a } }, { INSERT, { 10, b } }, { REMOVE, { 10, a } } }, true, false, true },
		{ "other line removed", { { INSERT, { 10, a } }, { REMOVE, { 11, a } } }, true, true, false },
		{ "other source removed", { { INSERT, { 10, a } }, { REMOVE, { 10, b } } }, true, true, false },
		{ "on another line", { { INSERT, { 11, a } } }, false, false, false },
		{ "cleared", { { INSERT, { 10, a } }, { INSERT, { 11, b } }, { CLEAR, { 0, StringName() } } }, false, false, false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		// Removing a line or source that has no breakpoint must pass silently, hence the check for
		// no reports in each row.
		ReportCapture capture;
		DebuggerProbe debugger;
		// Ops run in the order listed; CLEAR ignores its pair, which only fills the shape.
		for (const auto &op : row.ops) {
			if (op.first == INSERT)
				debugger.insert_breakpoint(op.second.first, op.second.second);
			else if (op.first == REMOVE)
				debugger.remove_breakpoint(op.second.first, op.second.second);
			else
				debugger.clear_breakpoints();
		}
		EXPECT_EQ(debugger.is_breakpoint_line(10), row.line10);
		EXPECT_EQ(debugger.is_breakpoint(10, a), row.a10);
		EXPECT_EQ(debugger.is_breakpoint(10, b), row.b10);
		EXPECT_TRUE(capture.empty());
	}
}

TEST(ScriptDebugger, NewDebuggerStartsIdle) {
	DebuggerProbe debugger;
	EXPECT_EQ(debugger.get_lines_left(), -1);
	EXPECT_EQ(debugger.get_depth(), -1);
	EXPECT_EQ(debugger.get_break_language(), nullptr);
	EXPECT_FALSE(debugger.is_breakpoint_line(0));
	EXPECT_FALSE(debugger.is_remote());
	EXPECT_EQ(debugger.breakpoint_find_source("res://x.kx"), "res://x.kx");
	// The two setters get different values, 1 and 0, so that a mix-up between the counters would
	// show.
	debugger.set_lines_left(1);
	debugger.set_depth(0);
	EXPECT_EQ(debugger.get_lines_left(), 1);
	EXPECT_EQ(debugger.get_depth(), 0);
}

TEST(ScriptDebugger, SingletonFollowsTheNewestAndIsClearedOnlyByItself) {
	// The singleton is process-wide, so a debugger left alive by an earlier test would stop this
	// one here. Heap objects let the older one be deleted first, an order that locals in one scope
	// cannot give.
	ASSERT_EQ(ScriptDebugger::get_singleton(), nullptr);
	DebuggerProbe *first = new DebuggerProbe;
	EXPECT_EQ(ScriptDebugger::get_singleton(), first);
	DebuggerProbe *second = new DebuggerProbe;
	EXPECT_EQ(ScriptDebugger::get_singleton(), second);
	delete first; // replaced: must not clear the newer one
	EXPECT_EQ(ScriptDebugger::get_singleton(), second);
	delete second;
	EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
}

TEST(ScriptDebugger, NewScriptBecomesTheBreakLanguage) {
	StubLanguage language("probe");
	break_probe_language = &language;
	{
		// Made and released while no debugger exists, so creating a script must cope with a null
		// singleton.
		Ref<LanguageScript> without_debugger = memnew(LanguageScript); // nothing to tell
	}
	DebuggerProbe debugger;
	Ref<LanguageScript> script = memnew(LanguageScript);
	EXPECT_EQ(debugger.get_break_language(), &language);
}
