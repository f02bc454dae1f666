// The squeezed check family: the report shows the condition, index, size or
// parameter as written with every blank removed (the form the stored report
// texts use), and each check acts as its plain twin does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/error_macros.h"
#include "tests/support/report_capture.h"

namespace {

// Its name has to appear in the report, so the squeezed form must take the condition before macros
// are expanded; the check itself compares with 4.
#define SQUEEZE_TEST_LIMIT 4

struct Counts {
	int size = 0;
	int offset = 0;
};

void cond(const Counts &p_counts) {
	ERR_FAIL_COND_SQUEEZED(p_counts.size < 0 || p_counts.offset > SQUEEZE_TEST_LIMIT);
}

int cond_v(const int *p_ptr) {
	ERR_FAIL_COND_SQUEEZED_V(p_ptr == nullptr, -1);
	return *p_ptr;
}

int index_v(int p_pos, int p_count) {
	ERR_FAIL_INDEX_SQUEEZED_V(p_pos, p_count + 1, -2);
	return p_pos;
}

// Shows whether the code behind the check ran, as index returns nothing.
int index_seen = 0;
void index(int p_pos, int p_count) {
	// The size is twice the count: with 2, positions 0 to 3 pass and -1 fails.
	ERR_FAIL_INDEX_SQUEEZED(p_pos, p_count * 2);
	index_seen++;
}

int null_seen = 0;
void null(void *p_ptr) {
	ERR_FAIL_NULL_SQUEEZED(p_ptr);
	null_seen++;
}

bool null_v(void *p_ptr) {
	ERR_FAIL_NULL_SQUEEZED_V(p_ptr, false);
	return true;
}

int loop_continue(int p_n) {
	int seen = 0;
	for (int i = 0; i < p_n; i++) {
		ERR_CONTINUE_SQUEEZED(i == 1);
		seen++;
	}
	return seen;
}

int loop_break(int p_n) {
	int seen = 0;
	for (int i = 0; i < p_n; i++) {
		// First true at i = 2, so a loop over 5 counts 2 rounds.
		ERR_BREAK_SQUEEZED(i % 3 == 2);
		seen++;
	}
	return seen;
}

template <class T>
T in_template(T p_value) {
	// The report shows T(0) as written, not the value it yields; 2.5 is above 1 and gives 0.0.
	ERR_FAIL_COND_SQUEEZED_V(p_value > T(1), T(0));
	return p_value;
}

} // namespace

TEST(ErrorMacrosSqueezed, ReportTextsAreTheConditionWithoutBlanks) {
	const int seven = 7;
	const struct {
		const char *what;
		std::function<void()> act;
		std::string text;
	} rows[] = {
		{ "cond (macros stay as written)", [] { cond({ -1, 0 }); }, "Condition ' p_counts.size<0||p_counts.offset>SQUEEZE_TEST_LIMIT ' is true." },
		{ "cond_v", [] { EXPECT_EQ(cond_v(nullptr), -1); }, "Condition ' p_ptr==nullptr ' is true. returned: -1" },
		{ "index_v", [] { EXPECT_EQ(index_v(3, 2), -2); }, "Index p_pos out of size (p_count+1)." },
		{ "index", [] { index(-1, 2); }, "Index p_pos out of size (p_count*2)." },
		{ "null", [] { null(nullptr); }, "Parameter ' p_ptr ' is null." },
		{ "null_v", [] { EXPECT_FALSE(null_v(nullptr)); }, "Parameter ' p_ptr ' is null." },
		{ "continue", [] { EXPECT_EQ(loop_continue(3), 2); }, "Condition ' i==1 ' is true. Continuing..:" },
		{ "break", [] { EXPECT_EQ(loop_break(5), 2); }, "Condition ' i%3==2 ' is true. Breaking..:" },
		{ "in a template", [] { EXPECT_EQ(in_template(2.5), 0.0); }, "Condition ' p_value>T(1) ' is true. returned: T(0)" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture capture;
		row.act();
		// The whole list is compared, so a second report from the same check would fail the row
		// too.
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ row.text });
	}

	// Checks that pass report nothing and let the code go on.
	ReportCapture capture;
	// Exactly at the limit: 4 > 4 is false, so nothing is reported.
	cond({ 1, SQUEEZE_TEST_LIMIT });
	EXPECT_EQ(cond_v(&seven), 7);
	// 2 is the last position allowed, as the size is 2 + 1.
	EXPECT_EQ(index_v(2, 2), 2);
	index_seen = 0;
	index(3, 2);
	EXPECT_EQ(index_seen, 1);
	null_seen = 0;
	null(&index_seen);
	EXPECT_EQ(null_seen, 1);
	// Both loops end before the round that would trigger the check.
	EXPECT_EQ(loop_continue(1), 1);
	EXPECT_EQ(loop_break(2), 2);
	EXPECT_EQ(in_template(1), 1);
	EXPECT_TRUE(capture.texts().empty());
}
