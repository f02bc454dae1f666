// POSIX semaphores behind the Semaphore factory: counts, blocking waits and
// waits cut short by signals. Every wait here is ended by a post within bounds.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/os/memory.h"
#include "core/os/semaphore.h"
#include "tests/support/report_capture.h"

TEST(SemaphorePosix, CountsPostsAndWaits) {
	Semaphore *s = Semaphore::create();
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->get(), 0);
	EXPECT_EQ(s->post(), OK);
	EXPECT_EQ(s->post(), OK);
	EXPECT_EQ(s->get(), 2);
	EXPECT_EQ(s->wait(), OK);
	EXPECT_EQ(s->get(), 1);
	EXPECT_EQ(s->wait(), OK);
	EXPECT_EQ(s->get(), 0);
	memdelete(s);
}

namespace {
std::atomic<int> signals_seen{ 0 };
void on_signal(int) {
	signals_seen++;
}
} // namespace

TEST(SemaphorePosix, WaitOutlastsSignalsAndEndsOnPost) {
	struct sigaction sa = {};
	struct sigaction old = {};
	sa.sa_handler = on_signal;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = 0; // no restart: the wait sees EINTR
	ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

	Semaphore *s = Semaphore::create();
	ASSERT_NE(s, nullptr);
	std::atomic<bool> done{ false };
	std::atomic<Error> result{ FAILED };
	std::thread waiter([&]() {
		result = s->wait();
		done = true;
	});

	// Each signal is sent again until the handler has seen it: a sanitizer may
	// hold a signal back while the thread is between two calls.
	using namespace std::chrono;
	signals_seen = 0;
	std::this_thread::sleep_for(milliseconds(50)); // let the waiter block first
	for (int i = 0; i < 3; i++) {
		const int before = signals_seen.load();
		const auto limit = steady_clock::now() + seconds(10);
		while (signals_seen.load() == before && steady_clock::now() < limit) {
			pthread_kill(waiter.native_handle(), SIGUSR1);
			const auto resend = steady_clock::now() + milliseconds(200);
			while (signals_seen.load() == before && steady_clock::now() < resend)
				std::this_thread::sleep_for(milliseconds(1));
		}
	}
	std::this_thread::sleep_for(milliseconds(20));
	EXPECT_GE(signals_seen.load(), 3);
	EXPECT_FALSE(done.load()); // interrupted, but still waiting

	EXPECT_EQ(s->post(), OK);
	waiter.join();
	EXPECT_TRUE(done.load());
	EXPECT_EQ(result.load(), OK);
	EXPECT_EQ(s->get(), 0);
	memdelete(s);
	sigaction(SIGUSR1, &old, nullptr);
}

TEST(SemaphorePosix, ProducerAndConsumerMeetEveryPost) {
	Semaphore *s = Semaphore::create();
	ASSERT_NE(s, nullptr);
	const int posts = 2000;
	std::atomic<int> taken{ 0 };
	std::thread consumer([&]() {
		for (int i = 0; i < posts; i++) {
			if (s->wait() == OK)
				taken++;
		}
	});
	for (int i = 0; i < posts; i++)
		s->post();
	consumer.join();
	EXPECT_EQ(taken.load(), posts);
	EXPECT_EQ(s->get(), 0);
	memdelete(s);
}

namespace {
struct SemaphoreFactory : public Semaphore {
	static void swap(Semaphore *(**r_func)(bool)) { SWAP(*r_func, create_func); }
};
} // namespace

TEST(Semaphore, WithoutAFactoryCreateReports) {
	Semaphore *(*func)(bool) = nullptr;
	SemaphoreFactory::swap(&func);
	ReportCapture capture;
	Semaphore *s = Semaphore::create();
	SemaphoreFactory::swap(&func);

	EXPECT_EQ(s, nullptr);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' !create_func ' is true. returned: 0");
	EXPECT_EQ(capture.last().function, "create");
	EXPECT_EQ(capture.last().file, "core/os/semaphore.cpp");
}
