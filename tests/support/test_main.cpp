/* Test entry: the core comes up before the tests and goes down after them, in
 * start-up's order, so that shutdown reports and leaks are seen. */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/io/peer_report_limiter.h"
#include "tests/support/core_setup.h"
#include "tests/support/test_os.h"

static OS_Test *os_instance = nullptr;

/* The bound of all peers' reports is the process's: each test starts it
 * afresh, so that what the tests before it printed within the same second
 * takes nothing of its share. */
class FreshPeerReportBound : public testing::EmptyTestEventListener {
	void OnTestStart(const testing::TestInfo &) override { PeerReportLimiter::reset_in_all(); }
};

OS_Test *test_os() {
	return os_instance;
}

int main(int argc, char **argv) {
	testing::InitGoogleTest(&argc, argv);
	testing::UnitTest::GetInstance()->listeners().Append(new FreshPeerReportBound);

	OS_Test os;
	os_instance = &os;
	// A child run for a test that brings the engine up by itself (start-up's
	// own tests) finds the core down.
	const bool bare = getenv("TARVO_TEST_BARE_CORE") != nullptr;
	if (!bare)
		core_setup(&os);
	int result = RUN_ALL_TESTS();
	if (!bare)
		core_teardown(&os);
	os_instance = nullptr;
	return result;
}
