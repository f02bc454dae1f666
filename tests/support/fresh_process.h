/* Checks of what happens once per process (the first object id, a class's
 * registration by its first instance, the generator's first draw) run in a new
 * run of the test executable that starts as every run does and selects only the
 * calling test, so they hold however many tests ran before them. The check's
 * failures are printed by that run and fail the calling test. */
#ifndef FRESH_PROCESS_H
#define FRESH_PROCESS_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

/* The child's exit code: 0 when no expectation of the test failed. _exit
 * leaves the process without the shutdown and leak checks of a normal end,
 * which belong to the run that started it. */
inline void fresh_process_exit() {
	fflush(stdout);
	fflush(stderr);
	_exit(testing::Test::HasFailure() ? 1 : 0);
}

/* Runs the death-test child by re-executing the binary, not by forking this
 * process, and puts the style back afterwards. */
struct FreshProcessStyle {
	std::string saved = GTEST_FLAG_GET(death_test_style);
	FreshProcessStyle() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
	~FreshProcessStyle() { GTEST_FLAG_SET(death_test_style, saved); }
};

/* Everything in the test before this line also runs in the child. */
#define EXPECT_IN_FRESH_PROCESS(...)                        \
	do {                                                    \
		FreshProcessStyle fresh_process_style;              \
		auto fresh_process_body = [&]() { __VA_ARGS__ };    \
		EXPECT_EXIT({ fresh_process_body(); fresh_process_exit(); }, ::testing::ExitedWithCode(0), ""); \
	} while (0)

#endif // FRESH_PROCESS_H
