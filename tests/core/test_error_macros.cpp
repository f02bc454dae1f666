// Report delivery: the exact texts of the check macros, the handler order, the
// explanation that applies to one report only, and the OS's two-line form.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/error_macros.h"
#include "tests/support/report_capture.h"

namespace {

// The blanks in the condition matter: the macro shows it as written, so p_size < 0 would give
// another text than the test expects.
void fail_cond(int p_size) {
	ERR_FAIL_COND(p_size<0);
}

int fail_cond_v(int *p_ptr) {
	// NULL is expanded before the macro turns the condition into text, so the report reads
	// p_ptr==__null with a compiler that defines NULL that way.
	ERR_FAIL_COND_V(p_ptr==NULL, -1);
	return 0;
}

void fail_index(int p_pos, int p_count) {
	// The size is p_count+1, so with a count of 3 the positions 0 to 3 pass and 5 fails.
	ERR_FAIL_INDEX(p_pos, p_count+1);
}

bool fail_null(void *p_ptr) {
	ERR_FAIL_NULL_V(p_ptr, false);
	return true;
}

int loop_continue(int p_n) {
	int seen = 0;
	for (int i = 0; i < p_n; i++) {
		// Skips the rest of the round for i = 1 only: with p_n = 3 the counter reaches 2, and the
		// loop goes on to its end.
		ERR_CONTINUE(i==1);
		seen++;
	}
	return seen;
}

int loop_break(int p_n) {
	int seen = 0;
	for (int i = 0; i < p_n; i++) {
		ERR_BREAK(i==2);
		seen++;
	}
	return seen;
}

int fail_value() {
	// The macro returns by itself in each case, so no return follows it.
	ERR_FAIL_V(0);
}

void fail_plain() {
	ERR_FAIL();
}

} // namespace

namespace {

// The text-carrying family: the code is written naturally, the report shows
// the text given beside it.
void text_cond(int p_argc, int p_size) {
	ERR_FAIL_COND_TEXT(p_argc < 0 || p_argc > p_size, "argc<0 || argc>_call_size");
}

void *text_cond_v(int p_count) {
	ERR_FAIL_COND_TEXT_V(p_count == 0, "nc==0", NULL);
	// The count comes back as a pointer so that a passing call, given a count other than 0,
	// differs from the NULL of a failed one.
	return reinterpret_cast<void *>(static_cast<intptr_t>(p_count));
}

int text_cond_returned_v(int p_count) {
	// The text shown as returned and the value returned are separate arguments: the report says
	// false while the caller gets -1.
	ERR_FAIL_COND_TEXT_RETURNED_V(p_count != 2, "on->arguments.size()!=2", "false", -1);
	return p_count;
}

void *text_limited_v(int p_count, bool p_report) {
	// p_report decides only whether the failure is reported. The function returns NULL either way.
	ERR_FAIL_COND_LIMITED_TEXT_V(p_count == 0, "!tag_stack.size()", p_report, NULL);
	return reinterpret_cast<void *>(static_cast<intptr_t>(p_count));
}

int text_continue(int p_n) {
	int seen = 0;
	for (int i = 0; i < p_n; i++) {
		ERR_CONTINUE_TEXT(i == 1, "i==1");
		seen++;
	}
	return seen;
}

int text_break(int p_n) {
	int seen = 0;
	for (int i = 0; i < p_n; i++) {
		ERR_BREAK_TEXT(i == 2, "i==2");
		seen++;
	}
	return seen;
}

void text_index(int p_pos, int p_count) {
	ERR_FAIL_INDEX_TEXT(p_pos, p_count + 1, "p_pos", "size()+1");
}

int text_index_v(int p_pos, int p_count) {
	ERR_FAIL_INDEX_TEXT_V(p_pos, p_count, "p_idx", "surfaces.size()", -1);
	return p_pos;
}

// text_null returns nothing, so this counter is how the test sees whether the code behind the
// check was reached.
int null_seen = 0;
void text_null(void *p_ptr) {
	ERR_FAIL_NULL_TEXT(p_ptr, "p_object");
	null_seen++;
}

bool text_null_v(void *p_ptr) {
	ERR_FAIL_NULL_TEXT_V(p_ptr, "p_node", false);
	return true;
}

} // namespace

TEST(ErrorMacros, ReportTextsAreTheFixedForms) {
	ReportCapture capture;
	fail_cond(-1);
	EXPECT_EQ(fail_cond_v(nullptr), -1);
	fail_index(5, 3);
	EXPECT_FALSE(fail_null(nullptr));
	EXPECT_EQ(loop_continue(3), 2);
	EXPECT_EQ(loop_break(5), 2);
	EXPECT_EQ(fail_value(), 0);
	fail_plain();

	std::vector<std::string> expected = {
		"Condition ' p_size<0 ' is true.",
		"Condition ' p_ptr==__null ' is true. returned: -1",
		"Index p_pos out of size (p_count+1).",
		"Parameter ' p_ptr ' is null.",
		"Condition ' i==1 ' is true. Continuing..:",
		"Condition ' i==2 ' is true. Breaking..:",
		"Method/Function Failed, returning: 0",
		"Method/Function Failed.",
	};
	EXPECT_EQ(capture.texts(), expected);
	// Stops the test before reports[0] is read from an empty list.
	ASSERT_EQ(capture.count(), expected.size());
	EXPECT_EQ(capture.reports[0].function, "fail_cond");
	EXPECT_EQ(capture.reports[0].file, "tests/core/test_error_macros.cpp");
	EXPECT_EQ(capture.reports[0].type, ERR_HANDLER_ERROR);
}

TEST(ErrorMacros, ChecksThatPassReportNothing) {
	ReportCapture capture;
	int x = 0;
	fail_cond(1);
	EXPECT_EQ(fail_cond_v(&x), 0);
	// 3 is the highest position that passes, as the size checked is 3+1.
	fail_index(3, 3);
	EXPECT_TRUE(fail_null(&x));
	EXPECT_TRUE(capture.empty());
}

namespace {
struct Log {
	std::vector<std::string> calls;
};
void handler_a(void *p_log, const char *, const char *, int, const char *p_error, const char *, ErrorHandlerType) {
	static_cast<Log *>(p_log)->calls.push_back(std::string("A:") + p_error);
}
void handler_b(void *p_log, const char *, const char *, int, const char *p_error, const char *, ErrorHandlerType) {
	static_cast<Log *>(p_log)->calls.push_back(std::string("B:") + p_error);
}
} // namespace

TEST(ErrorMacros, HandlersAddedLastRunFirstAndRemoveIsSilent) {
	ReportCapture silence;
	Log log;
	// The list is given the addresses of these locals, so a and b must both be taken out before
	// the test returns.
	ErrorHandlerList a, b, never_added;
	a.errfunc = handler_a;
	a.userdata = &log;
	b.errfunc = handler_b;
	b.userdata = &log;
	add_error_handler(&a);
	add_error_handler(&b);
	_err_print_error("f", "core/x.cpp", 1, "one");
	remove_error_handler(&never_added); // not in the list: nothing happens
	remove_error_handler(&b);
	_err_print_error("f", "core/x.cpp", 2, "two");
	remove_error_handler(&a);
	_err_print_error("f", "core/x.cpp", 3, "three");

	// B was added last and so runs first. Each handler sees nothing after its removal, and "three"
	// reaches neither.
	std::vector<std::string> expected = { "B:one", "A:one", "A:two" };
	EXPECT_EQ(log.calls, expected);
	EXPECT_EQ(silence.count(), 3u); // the capture, registered first, saw all three
}

TEST(ErrorMacros, ExplanationAppliesToTheNextReportOnly) {
	ReportCapture capture;
	ERR_EXPLAIN("the reason");
	_err_print_error("f", "core/x.cpp", 1, "first");
	_err_print_error("f", "core/x.cpp", 2, "second");
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].explanation, "the reason");
	EXPECT_EQ(capture.reports[1].explanation, "");
	// The flag falls once the explanation has been used, which is why the second report has none.
	EXPECT_FALSE(_err_error_exists);

	// A check that does not fire drops a pending explanation.
	ERR_EXPLAIN("stale");
	// 1 passes the check, so no report is made, yet the check clears the flag.
	fail_cond(1);
	EXPECT_FALSE(_err_error_exists);
	// Runs even if the expectation above fails, so a stale text cannot reach a later test.
	_err_clear_last_error();
}

TEST(ErrorMacros, UnknownTypesReachHandlersUnchanged) {
	ReportCapture capture;
	// 7 is cast to the type; the handler must get the same number and not a replacement.
	_err_print_error("f", "core/x.cpp", 1, "odd", ErrorHandlerType(7));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().type, ErrorHandlerType(7));
}

// The OS writes each report as two lines on standard output, plain when
// that is not a terminal (here the capture's file).
TEST(ErrorMacros, StandardOutputForm) {
	struct Row {
		ErrorHandlerType type;
		const char *explanation;
		// An explanation takes the place of the error text, and a type without a heading prints
		// nothing at all, as the row with type 3 expects.
		std::string expected;
	};
	const Row rows[] = {
		{ ERR_HANDLER_ERROR, nullptr, "ERROR: func: text\n   At: core/a.cpp:12.\n" },
		{ ERR_HANDLER_WARNING, nullptr, "WARNING: func: text\n   At: core/a.cpp:12.\n" },
		{ ERR_HANDLER_SCRIPT, nullptr, "SCRIPT ERROR: func: text\n   At: core/a.cpp:12.\n" },
		{ ERR_HANDLER_ERROR, "why", "ERROR: func: why\n   At: core/a.cpp:12.\n" },
		{ ErrorHandlerType(3), nullptr, "" },
	};
	for (const Row &row : rows) {
		// Text still in the buffer would otherwise be written into the capture. The second flush
		// pushes the report out before the capture is read.
		fflush(stdout);
		testing::internal::CaptureStdout();
		if (row.explanation)
			ERR_EXPLAIN(row.explanation);
		_err_print_error("func", "core/a.cpp", 12, "text", row.type);
		fflush(stdout);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), row.expected);
	}

	_print_error_enabled = false;
	fflush(stdout);
	testing::internal::CaptureStdout();
	_err_print_error("func", "core/a.cpp", 12, "text");
	fflush(stdout);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	// The switch is global, so it is turned on again for the tests that follow.
	_print_error_enabled = true;
}

// Each text macro: its report text, that it reports from its own function and
// line, and that a passing check clears a pending explanation like the others.
TEST(ErrorMacros, TextMacrosReportTheGivenTextWhereTheyStand) {
	struct Row {
		// fail must end in one report and pass in none. The calls go through the helpers above, so
		// the report has to name the helper and not the lambda.
		std::function<void()> fail;
		std::function<void()> pass;
		const char *text;
		const char *function;
	};
	const std::vector<Row> rows = {
		{ [] { text_cond(-1, 3); }, [] { text_cond(1, 3); }, "Condition ' argc<0 || argc>_call_size ' is true.", "text_cond" },
		{ [] { text_cond(4, 3); }, [] { text_cond(3, 3); }, "Condition ' argc<0 || argc>_call_size ' is true.", "text_cond" },
		{ [] { EXPECT_EQ(text_cond_v(0), nullptr); }, [] { EXPECT_NE(text_cond_v(2), nullptr); }, "Condition ' nc==0 ' is true. returned: __null", "text_cond_v" },
		{ [] { EXPECT_EQ(text_cond_returned_v(3), -1); }, [] { EXPECT_EQ(text_cond_returned_v(2), 2); }, "Condition ' on->arguments.size()!=2 ' is true. returned: false", "text_cond_returned_v" },
		{ [] { EXPECT_EQ(text_limited_v(0, true), nullptr); EXPECT_EQ(text_limited_v(0, false), nullptr); }, [] { EXPECT_NE(text_limited_v(1, true), nullptr); }, "Condition ' !tag_stack.size() ' is true. returned: __null", "text_limited_v" },
		{ [] { EXPECT_EQ(text_continue(3), 2); }, [] { EXPECT_EQ(text_continue(1), 1); }, "Condition ' i==1 ' is true. Continuing..:", "text_continue" },
		{ [] { EXPECT_EQ(text_break(5), 2); }, [] { EXPECT_EQ(text_break(2), 2); }, "Condition ' i==2 ' is true. Breaking..:", "text_break" },
		{ [] { text_index(5, 3); }, [] { text_index(3, 3); }, "Index p_pos out of size (size()+1).", "text_index" },
		{ [] { text_index(-1, 3); }, [] { text_index(0, 3); }, "Index p_pos out of size (size()+1).", "text_index" },
		{ [] { EXPECT_EQ(text_index_v(3, 3), -1); }, [] { EXPECT_EQ(text_index_v(2, 3), 2); }, "Index p_idx out of size (surfaces.size()).", "text_index_v" },
		{ [] { EXPECT_FALSE(text_null_v(nullptr)); }, [] { int x = 0; EXPECT_TRUE(text_null_v(&x)); }, "Parameter ' p_node ' is null.", "text_null_v" },
		{ [] { int before = null_seen; text_null(nullptr); EXPECT_EQ(null_seen, before); }, [] { int x = 0, before = null_seen; text_null(&x); EXPECT_EQ(null_seen, before + 1); }, "Parameter ' p_object ' is null.", "text_null" },
	};
	for (size_t i = 0; i < rows.size(); i++) {
		SCOPED_TRACE(i);
		// A new capture per row, so the count of 1 covers this row alone.
		ReportCapture capture;
		rows[i].fail();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, rows[i].text);
		EXPECT_EQ(capture.last().function, rows[i].function);
		EXPECT_EQ(capture.last().file, "tests/core/test_error_macros.cpp");
		EXPECT_GT(capture.last().line, 0);

		// Left pending for the passing call: the check must clear the flag without making a
		// report, so the count stays 1 from fail().
		ERR_EXPLAIN("pending");
		rows[i].pass();
		EXPECT_FALSE(_err_error_exists.load());
		EXPECT_EQ(capture.count(), 1u);
	}
}

namespace {

void print_cond_own() {
	ERR_PRINT_COND_TEXT("!obj", "");
}

void print_cond_returned() {
	// The tail supplies what follows "is true.", here "returned: false"; the macro itself returns
	// nothing.
	ERR_PRINT_COND_TEXT("!script_loop", ERR_TAIL_RETURNED("false"));
}

void print_cond_named(const char *p_function) {
	// The _IN form takes the function name as an argument, so the report carries that name instead
	// of print_cond_named.
	ERR_PRINT_COND_TEXT_IN(p_function, "cmd.size()==0", ERR_TAIL_CONTINUING);
}

void print_cond_breaking() {
	ERR_PRINT_COND_TEXT_IN("call", "ip<0", ERR_TAIL_BREAKING);
}

} // namespace

// Reports made where no check macro can stand read as the check macros' own,
// under the function the code names (a run-time name too).
TEST(ErrorMacros, ConditionReportsWithoutACheck) {
	struct Row {
		std::function<void()> report;
		const char *text;
		const char *function;
	};
	// Put together at run time and kept here so that the pointer from c_str() is valid for as long
	// as the rows use it.
	const std::string runtime_name = std::string("parse") + "_message";
	const std::vector<Row> rows = {
		{ [] { print_cond_own(); }, "Condition ' !obj ' is true.", "print_cond_own" },
		{ [] { print_cond_returned(); }, "Condition ' !script_loop ' is true. returned: false", "print_cond_returned" },
		{ [&] { print_cond_named(runtime_name.c_str()); }, "Condition ' cmd.size()==0 ' is true. Continuing..:", "parse_message" },
		{ [] { print_cond_breaking(); }, "Condition ' ip<0 ' is true. Breaking..:", "call" },
	};
	for (size_t i = 0; i < rows.size(); i++) {
		SCOPED_TRACE(i);
		ReportCapture capture;
		rows[i].report();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, rows[i].text);
		EXPECT_EQ(capture.last().function, rows[i].function);
		EXPECT_EQ(capture.last().file, "tests/core/test_error_macros.cpp");
	}
}
