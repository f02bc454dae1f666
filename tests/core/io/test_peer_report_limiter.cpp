// PeerReportLimiter on a clock the test gives: the first reports of each
// peer's second pass, the rest are counted; the count is one warning once
// the second is over (on the next report or a flush), when the peer is
// forgotten, or when all are cleared; peers never share a budget. And the
// scope that puts every report of a thread through a peer's budget.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/io/peer_report_limiter.h"
#include "core/ustring.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"

namespace {

const int LIMIT = PeerReportLimiter::REPORTS_PER_SECOND;
const uint64_t SECOND = PeerReportLimiter::WINDOW_USEC;

std::string suppressed(int p_peer, int p_count) {
	return "Reports caused by peer " + std::to_string(p_peer) + ": " + std::to_string(p_count) + " more suppressed in the last second.";
}

/* How many of p_count reports of p_peer at p_now pass. */
int allowed(PeerReportLimiter &r_limiter, int p_peer, int p_count, uint64_t p_now) {
	int passed = 0;
	for (int i = 0; i < p_count; i++)
		passed += r_limiter.allow(p_peer, p_now);
	return passed;
}

} // namespace

TEST(PeerReportLimiter, FirstReportsOfASecondPassThenOneCount) {
	struct Row {
		const char *name;
		int reports; // at time 0, from peer 7
		uint64_t later; // when the next event happens
		bool by_report; // the next event: a report (else a flush)
		std::vector<std::string> texts; // what the next event reports
		bool next_passes;
		std::vector<std::string> at_last; // what a flush seconds later reports
	};
	const Row rows[] = {
		{ "within the budget, flushed after a second", LIMIT, SECOND, false, {}, false, {} },
		{ "over it, flushed within the second", LIMIT + 5, SECOND - 1, false, {}, false, { suppressed(7, 5) } },
		{ "over it, flushed after the second", LIMIT + 5, SECOND, false, { suppressed(7, 5) }, false, {} },
		{ "over it, next report within the second", LIMIT + 5, SECOND - 1, true, {}, false, { suppressed(7, 6) } },
		{ "over it, next report after the second", LIMIT + 5, SECOND, true, { suppressed(7, 5) }, true, {} },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		PeerReportLimiter::reset_in_all(); // each row's clock starts at 0 again
		PeerReportLimiter limiter;
		ReportCapture capture;
		EXPECT_EQ(allowed(limiter, 7, r.reports, 0), std::min(r.reports, LIMIT));
		EXPECT_TRUE(capture.empty());
		bool passed = false;
		if (r.by_report)
			passed = limiter.allow(7, r.later);
		else
			limiter.flush(r.later);
		EXPECT_EQ(capture.texts(), r.texts);
		EXPECT_EQ(passed, r.next_passes);
		for (const Report &rep : capture.reports)
			EXPECT_EQ(rep.type, ERR_HANDLER_WARNING);
		capture.clear();
		limiter.flush(r.later + 3 * SECOND);
		EXPECT_EQ(capture.texts(), r.at_last) << "each count is reported once";
	}
}

TEST(PeerReportLimiter, PeersHaveBudgetsOfTheirOwn) {
	PeerReportLimiter limiter;
	ReportCapture capture;
	EXPECT_EQ(allowed(limiter, 1, LIMIT + 3, 0), LIMIT);
	EXPECT_EQ(allowed(limiter, 2, LIMIT + 1, 0), LIMIT) << "another peer's flood takes nothing of this one's";
	limiter.flush(SECOND);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ suppressed(1, 3), suppressed(2, 1) }));
}

TEST(PeerReportLimiter, ForgetAndClearReportWhatIsCounted) {
	PeerReportLimiter limiter;
	ReportCapture capture;
	allowed(limiter, 1, LIMIT + 2, 0);
	allowed(limiter, 2, LIMIT + 4, 0);
	allowed(limiter, 3, LIMIT, 0);
	limiter.forget(1);
	EXPECT_EQ(capture.texts(), std::vector<std::string>{ suppressed(1, 2) });
	EXPECT_EQ(allowed(limiter, 1, 1, 1), 1) << "a forgotten peer starts afresh";
	capture.clear();
	limiter.clear();
	EXPECT_EQ(capture.texts(), std::vector<std::string>{ suppressed(2, 4) });
	capture.clear();
	limiter.flush(10 * SECOND);
	EXPECT_TRUE(capture.empty());
	EXPECT_EQ(allowed(limiter, 2, LIMIT, 10 * SECOND), LIMIT);
}

// Beside each peer's budget, one bound for all peers' reports together, in
// every limiter of the process: the first of each second pass, the rest are
// held back, a peer's own count among them, and the count of all is one
// warning once the second is over; the next second starts afresh.
TEST(PeerReportLimiter, AllPeersTogetherHaveOneBound) {
	const int ALL = PeerReportLimiter::REPORTS_IN_ALL_PER_SECOND;
	const int PEERS = 3 * ALL / LIMIT;
	PeerReportLimiter first, second; // a peer's and a tree's, say
	ReportCapture capture;
	int passed = 0;
	for (int peer = 1; peer <= PEERS; peer++)
		passed += allowed(peer % 2 ? first : second, peer, LIMIT + 1, 0);
	EXPECT_EQ(passed, ALL);
	EXPECT_TRUE(capture.empty());

	// Past the second, the peers' own counts are lines of the bound too:
	// those it holds back join its count.
	first.flush(SECOND);
	second.flush(SECOND);
	const int counts = (int)capture.reports.size() - 1;
	ASSERT_GE(counts, 0);
	EXPECT_EQ(capture.reports[0].error, "Reports caused by peers: " + std::to_string(PEERS * LIMIT - ALL) + " more suppressed in the last second.");
	for (int i = 1; i <= counts; i++)
		EXPECT_EQ(capture.reports[i].error.rfind("Reports caused by peer ", 0), 0u) << capture.reports[i].error;
	EXPECT_EQ(counts, PEERS) << "each peer's count passes in the new second";
	capture.clear();
	EXPECT_EQ(allowed(first, 1, LIMIT, SECOND + 1), LIMIT) << "a new second";
	first.flush(2 * SECOND);
	EXPECT_TRUE(capture.empty());
}

namespace {

/* A limiter of text keys with a budget of one, recording what it hands over. */
struct TextLimiter {
	std::vector<std::pair<std::string, int>> counts;
	static void _count(void *p_self, const String &p_key, int p_count) {
		static_cast<TextLimiter *>(p_self)->counts.push_back({ p_key.utf8().get_data(), p_count });
	}
	ReportLimiter<String> limiter{ 1, _count, this };
};

} // namespace

// The same windows over other keys and budgets (the script errors' limiter):
// one report a second passes, the count goes to the report function, and a
// prune reports and forgets the windows that are over, so that keys seen
// once do not pile up.
TEST(ReportLimiter, OtherKeysBudgetsAndPruning) {
	TextLimiter t;
	EXPECT_TRUE(t.limiter.allow("a:3", 0));
	EXPECT_FALSE(t.limiter.allow("a:3", 10));
	EXPECT_FALSE(t.limiter.allow("a:3", 20));
	EXPECT_TRUE(t.limiter.allow("b:4", 30)) << "each key has its own budget";
	EXPECT_TRUE(t.counts.empty());
	EXPECT_EQ(t.limiter.size(), 2);

	t.limiter.prune(SECOND - 1);
	EXPECT_TRUE(t.counts.empty());
	EXPECT_EQ(t.limiter.size(), 2) << "no window is over yet";
	t.limiter.prune(SECOND + 10);
	EXPECT_EQ(t.counts, (std::vector<std::pair<std::string, int>>{ { "a:3", 2 } }));
	EXPECT_EQ(t.limiter.size(), 1) << "the window of b:4 is not over";
	t.limiter.prune(SECOND + 30);
	EXPECT_EQ(t.limiter.size(), 0);
	EXPECT_EQ(t.counts.size(), 1u) << "b:4 held nothing back";
	EXPECT_TRUE(t.limiter.allow("a:3", SECOND + 40)) << "a pruned key starts afresh";
}

// A scope puts every report of its thread through one peer's budget, printed
// lines too, whoever makes them: the first of the second pass and the rest
// are counted, the count itself passing. A scope with no limiter lets all
// through, the scope around it comes back after it, and other threads and
// the code after the scope are not held back.
TEST(PeerReportScope, EveryReportOfTheThreadGoesThroughThePeersBudget) {
	struct ClockReset {
		~ClockReset() { test_os()->reset_ticks_usec(); }
	} clock_reset;
	const uint64_t start = 50 * SECOND;
	test_os()->set_ticks_usec(start);
	PeerReportLimiter limiter;
	ReportCapture capture;
	PrintCapture printed;
	{
		PeerReportScope scope(&limiter, 7);
		for (int i = 0; i < LIMIT; i++) {
			ERR_PRINT("report " + itos(i));
			print_line("line " + itos(i));
		}
		{
			PeerReportScope own(nullptr, 0);
			ERR_PRINT("its own");
			print_line("its own line");
		}
		WARN_PRINT("held back");
		std::thread([]() { ERR_PRINT("on another thread"); }).join();
	}
	ERR_PRINT("after the scope");
	std::vector<std::string> reports, lines;
	for (int i = 0; i < LIMIT / 2; i++) {
		reports.push_back("report " + std::to_string(i));
		lines.push_back("line " + std::to_string(i));
	}
	reports.push_back("its own");
	lines.push_back("its own line");
	reports.push_back("on another thread");
	reports.push_back("after the scope");
	EXPECT_EQ(capture.texts(), reports);
	EXPECT_EQ(printed.lines, lines);

	// The next second's first report in the peer's scope brings the count.
	capture.clear();
	test_os()->set_ticks_usec(start + SECOND);
	{
		PeerReportScope scope(&limiter, 7);
		ERR_PRINT("a second later");
	}
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ suppressed(7, LIMIT + 1), "a second later" }));
}
