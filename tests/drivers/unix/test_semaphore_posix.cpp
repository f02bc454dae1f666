// The semaphores behind the Semaphore factory, the engine's own and those made
// for scripts alike: counts, blocking waits, waits that outlast signals, a
// producer and a consumer. Every wait here is ended by a post within bounds,
// or by a quit request for a script's, which takes no file descriptor.
#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/os/memory.h"
#include "core/os/semaphore.h"
#include "tests/support/quit_request.h"
#include "tests/support/report_capture.h"

// The engine's own (false) and a script's (true, its wait ended by a quit request).
const bool KINDS[] = { false, true };

TEST(SemaphorePosix, CountsPostsAndWaits) {
	for (bool script : KINDS) {
		SCOPED_TRACE(script ? "a script's" : "the engine's");
		Semaphore *s = Semaphore::create(script);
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

	for (bool script : KINDS) {
		SCOPED_TRACE(script ? "a script's" : "the engine's");
		Semaphore *s = Semaphore::create(script);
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
	}
	sigaction(SIGUSR1, &old, nullptr);
}

TEST(SemaphorePosix, ProducerAndConsumerMeetEveryPost) {
	for (bool script : KINDS) {
		SCOPED_TRACE(script ? "a script's" : "the engine's");
		Semaphore *s = Semaphore::create(script);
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
}

namespace {
int open_descriptors() {
	int count = 0;
	if (DIR *dir = opendir("/proc/self/fd")) {
		while (readdir(dir))
			count++;
		closedir(dir);
	}
	return count;
}
} // namespace

/* Every waiter of every script semaphore wakes at the request, several on one
 * semaphore too; and a script may make as many as memory allows: none holds a
 * file descriptor, which would cap them at the process's limit. */
TEST(SemaphorePosix, ARequestWakesEveryWaiterOfAScriptsSemaphores) {
	const int before = open_descriptors();
	std::vector<Semaphore *> many;
	for (int i = 0; i < 200; i++)
		many.push_back(Semaphore::create(true));
	EXPECT_EQ(open_descriptors(), before);
	std::vector<std::thread> waiters;
	std::atomic<int> ended{ 0 };
	auto start = std::chrono::steady_clock::now();
	{
		QuitRequestScope quit(0.1);
		for (int i = 0; i < 4; i++) {
			waiters.emplace_back([&, i] {
				if (many[i % 2 ? 7 : 150]->wait() == ERR_UNAVAILABLE)
					ended++;
			});
		}
		for (std::thread &t : waiters)
			t.join();
		EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
		EXPECT_EQ(ended.load(), 4);
	}
	// Taken back, a wait waits for its post again.
	std::thread poster([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		many[7]->post();
	});
	EXPECT_EQ(many[7]->wait(), OK);
	poster.join();
	for (Semaphore *s : many)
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
