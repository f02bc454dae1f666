// The console debugger: transcripts of breaks with a two-level stack, fed
// lines through the test OS's standard input and read back through a print
// handler, a break without call levels, the end of input leaving the break,
// and the console profiler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/print_string.h"
#include "core/script_debugger_local.h"
#include "tests/core/script_stubs.h"
#include "tests/support/test_os.h"

namespace {

/* Collects what print_line prints while it lives. */
struct PrintCapture {
	// Registered by address, so it has to stay in place until the destructor removes it; do not
	// copy or move a live PrintCapture.
	PrintHandlerList entry;
	std::vector<std::string> lines;
	static void _print(void *p_self, const String &p_text) {
		static_cast<PrintCapture *>(p_self)->lines.push_back(p_text.utf8().get_data());
	}
	PrintCapture() {
		entry.printfunc = _print;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~PrintCapture() { remove_print_handler(&entry); }
};

/* A language stopped two levels deep, registered while it lives. */
struct BrokenLanguage : DebugStubLanguage {
	// Levels are pushed innermost first: index 0 becomes frame 0, where a break starts, and index
	// 1 its caller.
	BrokenLanguage() {
		error = "Breakpoint";
		Level top;
		top.source = "res://a.kx";
		top.line = 12;
		top.function = "_ready";
		top.local_names.push_back("i");
		top.local_values.push_back(3);
		top.member_names.push_back("speed");
		top.member_values.push_back(2.5);
		Level caller;
		caller.source = "res://main.kx";
		caller.line = 40;
		caller.function = "start";
		caller.local_names.push_back("who");
		caller.local_values.push_back("me");
		levels.push_back(top);
		levels.push_back(caller);
		global_names.push_back("G");
		global_values.push_back(7);
		// A canned answer that is 6 in either frame, so in the transcripts' 0|6 and 1|6 only the
		// number before the bar shows which frame was asked.
		expressions["i*2"] = 6;
		// The profiler calls take no language argument and find this one through ScriptServer, so
		// it must be registered before profiling starts.
		ScriptServer::register_language(this);
	}
	~BrokenLanguage() { ScriptServer::unregister_language(this); }
};

const std::string REASON = "Debugger Break, Reason: 'Breakpoint'";
// The star marks the current frame; a backtrace prints the other levels with a space in its place.
const std::string FRAME0 = "*Frame 0 - res://a.kx:12 in function '_ready'";
const std::string FRAME1 = "*Frame 1 - res://main.kx:40 in function 'start'";
const std::string HINT = "Enter \"help\" for assistance.";
const std::string INVALID = "Error: Invalid command, enter \"help\" for assistance.";

struct Transcript {
	const char *name;
	std::vector<const char *> input; // the input ends after these
	std::vector<std::string> printed; // after the three opening lines
	int depth, lines_left; // the step counters afterwards
};

} // namespace

TEST(ScriptDebuggerLocal, Transcripts) {
	// Step and next both set one line left and differ in depth, -1 for step and 0 for next. A
	// chosen frame stays chosen for later commands: after frame 1, bt stars frame 1 and locals
	// prints who, not i. With two levels, frame numbers 2 and -1 are refused and change nothing.
	const Transcript rows[] = {
		{ "continue at once", { "c" }, {}, -1, -1 },
		{ "end of input leaves the break", {}, {}, -1, -1 },
		{ "empty line repeats the opening", { "", "continue" }, { REASON, FRAME0, HINT }, -1, -1 },
		{ "frame alone", { "frame", "c" }, { FRAME0 }, -1, -1 },
		{ "frame 1 then bt", { "frame 1", "bt", "c" }, { FRAME1, " Frame 0 - res://a.kx:12 in function '_ready'", FRAME1 }, -1, -1 },
		{ "frame out of the stack keeps the frame", { "fr 2", "fr -1", "bt", "c" },
		        { "Error: Invalid frame.", "Error: Invalid frame.", FRAME0, " Frame 1 - res://main.kx:40 in function 'start'" }, -1, -1 },
		{ "breakpoint alone is the backtrace", { "breakpoint", "c" }, { FRAME0, " Frame 1 - res://main.kx:40 in function 'start'" }, -1, -1 },
		{ "locals members globals of the frame", { "lv", "mv", "gv", "fr 1", "locals", "c" },
		        { "i: 3", "speed: 2.5", "G: 7", FRAME1, "who: me" }, -1, -1 },
		{ "print in the current frame", { "p i*2", "fr 1", "print i*2", "c" }, { "0|6", FRAME1, "1|6" }, -1, -1 },
		{ "p alone is the usage", { "p", "c" }, { "Usage: print <expre>" }, -1, -1 },
		{ "a word beginning with p prints", { "pause", "c" }, { "Usage: print <expre>" }, -1, -1 },
		{ "step", { "s" }, {}, -1, 1 },
		{ "next", { "next" }, {}, 0, 1 },
		{ "any word beginning with n is next", { "nonsense" }, {}, 0, 1 },
		{ "help", { "h", "c" },
		        { "Built-In Debugger command list:\n", "\tc,continue :\t\t Continue execution.", "\tbt,backtrace :\t\t Show stack trace (frames).",
		                "\tfr,frame <frame>:\t Change current frame.", "\tlv,locals :\t\t Show local variables for current frame.",
		                "\tmv,members :\t\t Show member variables for \"this\" in frame.", "\tgv,globals :\t\t Show global variables.",
		                "\tp,print <expr> :\t Execute and print variable in expression.", "\ts,step :\t\t Step to next line.",
		                "\tn,next :\t\t Next line.", "\tbr,break source:line :\t Place a breakpoint.",
		                "\tdelete [source:line]:\t\t Delete one/all breakpoints." },
		        -1, -1 },
		{ "unknown command", { "backtrace", "x", "c" }, { INVALID, INVALID }, -1, -1 },
		{ "surrounding white space is stripped", { "  bt \t", "c" }, { FRAME0, " Frame 1 - res://main.kx:40 in function 'start'" }, -1, -1 },
	};
	BrokenLanguage lang;
	for (const Transcript &row : rows) {
		SCOPED_TRACE(row.name);
		ScriptDebuggerLocal debugger;
		List<String> input;
		for (const char *line : row.input)
			input.push_back(line);
		test_os()->feed_stdin(input);
		PrintCapture capture;
		debugger.debug(&lang, true);
		// Put back before the assertions, since a failed ASSERT_GE returns from the test at once
		// and would leave the fed input behind.
		test_os()->reset_stdin();

		ASSERT_GE(capture.lines.size(), 3u);
		EXPECT_EQ(capture.lines[0], REASON);
		EXPECT_EQ(capture.lines[1], FRAME0);
		EXPECT_EQ(capture.lines[2], HINT);
		std::vector<std::string> rest(capture.lines.begin() + 3, capture.lines.end());
		EXPECT_EQ(rest, row.printed);
		EXPECT_EQ(debugger.get_depth(), row.depth);
		EXPECT_EQ(debugger.get_lines_left(), row.lines_left);
	}
}

TEST(ScriptDebuggerLocal, ContinueLeavesTheStepCountersAndEndOfInputEndsEveryBreak) {
	BrokenLanguage lang;
	ScriptDebuggerLocal debugger;
	// Continue sets neither 3 nor 5, so finding them afterwards proves it leaves the counters
	// alone; in the transcripts a -1 could as well be a reset.
	debugger.set_depth(3);
	debugger.set_lines_left(5);
	List<String> input;
	input.push_back("c");
	test_os()->feed_stdin(input);
	debugger.debug(&lang, false);
	EXPECT_EQ(debugger.get_depth(), 3);
	EXPECT_EQ(debugger.get_lines_left(), 5);
	// The input is over: a later break goes on at once instead of spinning.
	PrintCapture capture;
	debugger.debug(&lang, true);
	debugger.debug(&lang, true);
	test_os()->reset_stdin();
	// Two breaks at three opening lines each; the first break came before the capture and is not
	// counted.
	EXPECT_EQ(capture.lines.size(), 6u);
}

// A language that breaks with no call levels recorded: no frame line, and no
// level is asked for (an interpreter that keeps none reports every such ask).
TEST(ScriptDebuggerLocal, ABreakWithoutCallLevelsShowsNoFrameAndAsksForNone) {
	DebugStubLanguage lang;
	lang.error = "Broken.";
	lang.global_names.push_back("G");
	lang.global_values.push_back(7);
	ScriptServer::register_language(&lang);
	ScriptDebuggerLocal debugger;
	List<String> input;
	// The opening is reason and hint only. Then bt, lv, mv, a bare fr and p x print nothing, fr 0
	// is refused because even frame 0 does not exist, gv needs no level and prints G, and the
	// empty line repeats the two-line opening.
	for (const char *line : { "bt", "lv", "mv", "fr", "fr 0", "p x", "gv", "", "c" })
		input.push_back(line);
	test_os()->feed_stdin(input);
	PrintCapture capture;
	debugger.debug(&lang, true);
	test_os()->reset_stdin();
	ScriptServer::unregister_language(&lang);
	const std::string reason = "Debugger Break, Reason: 'Broken.'";
	EXPECT_EQ(capture.lines, (std::vector<std::string>{ reason, HINT, "Error: Invalid frame.", "G: 7", reason, HINT }));
	// The output cannot show a level that was asked for and then dropped, so the stub's count of
	// asks is checked too.
	EXPECT_EQ(lang.stack_queries, 0);
}

TEST(ScriptDebuggerLocal, Breakpoints) {
	struct Row {
		const char *command;
		const char *printed; // nullptr: nothing
		std::vector<std::pair<int, const char *>> present, absent;
	};
	const Row rows[] = {
		{ "break res://a.kx:10", "BreakPoint at res://a.kx:10", { { 10, "res://a.kx" } }, {} },
		{ "br res://b.kx: 7", "BreakPoint at res://b.kx:0", { { 0, "res://b.kx" } }, {} }, // words split at single spaces
		{ "br  res://b.kx:7", "BreakPoint at :0", { { 0, "" } }, {} },
		{ "breakpoint res://c.kx:3", "BreakPoint at res://c.kx:3", { { 3, "res://c.kx" } }, {} },
		{ "break res://nocolon.kx", "BreakPoint at res://nocolon.kx:0", { { 0, "res://nocolon.kx" } }, {} },
		{ "break", nullptr, {}, {} },
		{ "delete res://a.kx:10", "Removed BreakPoint at res://a.kx:10", { { 5, "res://keep.kx" } }, { { 10, "res://a.kx" } } },
		{ "delete", nullptr, {}, { { 10, "res://a.kx" }, { 5, "res://keep.kx" } } },
	};
	BrokenLanguage lang;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.command);
		ScriptDebuggerLocal debugger;
		// Two breakpoints to begin with: deleting one must leave the other, and a bare delete must
		// remove both.
		debugger.insert_breakpoint(10, StringName("res://a.kx"));
		debugger.insert_breakpoint(5, StringName("res://keep.kx"));
		List<String> input;
		input.push_back(row.command);
		input.push_back("c");
		test_os()->feed_stdin(input);
		PrintCapture capture;
		debugger.debug(&lang, true);
		test_os()->reset_stdin();
		std::vector<std::string> rest(capture.lines.begin() + 3, capture.lines.end());
		if (row.printed)
			EXPECT_EQ(rest, std::vector<std::string>{ row.printed });
		else
			EXPECT_TRUE(rest.empty());
		for (auto &bp : row.present)
			EXPECT_TRUE(debugger.is_breakpoint(bp.first, StringName(bp.second))) << bp.second;
		for (auto &bp : row.absent)
			EXPECT_FALSE(debugger.is_breakpoint(bp.first, StringName(bp.second))) << bp.second;
	}
}

TEST(ScriptDebuggerLocal, SendMessagePrintsOneLine) {
	ScriptDebuggerLocal debugger;
	PrintCapture capture;
	debugger.send_message("scene_tree", Array());
	EXPECT_EQ(capture.lines, std::vector<std::string>{ "MESSAGE: 'scene_tree' - " + std::string(String(Variant(Array())).utf8().get_data()) });
}

TEST(ScriptDebuggerLocal, ProfilerReportsRankLargestTotalFirst) {
	BrokenLanguage lang;
	// The numbers are calls, total time and self time; 300000 prints as 0.3. The smaller row goes
	// in first, so big at rank 0 shows that the reports sort.
	lang.frame_profile.push_back(DebugStubLanguage::profile_row("small", 1, 100000, 100000));
	lang.frame_profile.push_back(DebugStubLanguage::profile_row("big", 4, 300000, 200000));
	lang.total_profile = lang.frame_profile;
	// Set before the debugger exists, because the one-second interval counts from its
	// construction. The poll at 10 s and the second one at 11 s print nothing; the first at 11 s
	// and the one at 12 s each print a frame, so exactly one second is enough.
	test_os()->set_ticks_usec(10000000);
	ScriptDebuggerLocal debugger;
	PrintCapture capture;
	debugger.profiling_start();
	EXPECT_TRUE(debugger.is_profiling());
	EXPECT_EQ(lang.profiling_starts, 1);
	debugger.profiling_set_frame_times(0.5f, 0.1f, 0.1f, 0.25f);

	debugger.idle_poll(); // less than a second since construction
	test_os()->set_ticks_usec(11000000);
	debugger.idle_poll();
	debugger.idle_poll(); // within the same second
	test_os()->set_ticks_usec(12000000);
	debugger.profiling_set_frame_times(0, 0, 0, 0);
	debugger.idle_poll(); // a zero frame time prints 0 %
	debugger.profiling_end();
	test_os()->reset_ticks_usec();

	// Frame percentages are shares of the 0.5 frame time: 0.3 gives 60, 0.2 gives 40. The script
	// figure is the sum of self times, 0.2 + 0.1, and not the 0.25 passed in. The closing summary
	// divides by that same sum, so big's total is 100 % and its self share, 0.2 / 0.3, is cut to
	// 66.
	const std::vector<std::string> expected = {
		"BEGIN PROFILING",
		"FRAME: total: 0.5 script: 0.3/60 %",
		"0:big",
		"\ttotal: 0.3/60 % \tself: 0.2/40 % tcalls: 4",
		"1:small",
		"\ttotal: 0.1/20 % \tself: 0.1/20 % tcalls: 1",
		"FRAME: total: 0 script: 0.3/0 %",
		"0:big",
		"\ttotal: 0.3/0 % \tself: 0.2/0 % tcalls: 4",
		"1:small",
		"\ttotal: 0.1/0 % \tself: 0.1/0 % tcalls: 1",
		"0:big",
		"\ttotal_ms: 0.3\tself_ms: 0.2total%: 100\tself%: 66\tcalls: 4",
		"1:small",
		"\ttotal_ms: 0.1\tself_ms: 0.1total%: 33\tself%: 33\tcalls: 1",
	};
	EXPECT_EQ(capture.lines, expected);
	EXPECT_FALSE(debugger.is_profiling());
	EXPECT_EQ(lang.profiling_stops, 1);
}

TEST(ScriptDebuggerLocal, SummaryWithNoSelfTimePrintsZeroPercent) {
	BrokenLanguage lang;
	// Two calls that took no time make the self-time sum, the summary's divisor, 0; the row must
	// still be listed, with 0 for both shares.
	lang.total_profile.push_back(DebugStubLanguage::profile_row("idle", 2, 0, 0));
	ScriptDebuggerLocal debugger;
	debugger.profiling_start();
	// Starts after profiling_start, which keeps BEGIN PROFILING out of the expected lines.
	PrintCapture capture;
	debugger.profiling_end();
	const std::vector<std::string> expected = { "0:idle", "\ttotal_ms: 0\tself_ms: 0total%: 0\tself%: 0\tcalls: 2" };
	EXPECT_EQ(capture.lines, expected);
}
