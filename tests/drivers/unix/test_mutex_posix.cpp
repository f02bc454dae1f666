// The POSIX mutexes and the global lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/thread_safe.h"
#include "tests/support/report_capture.h"

TEST(MutexPosix, RecursiveLocksTwiceAndPlainOneIsBusyForItsHolder) {
	Mutex *rec = Mutex::create(true);
	ASSERT_NE(rec, nullptr);
	rec->lock();
	EXPECT_EQ(rec->try_lock(), OK);
	rec->unlock();
	rec->unlock();
	memdelete(rec);

	Mutex *plain = Mutex::create(false);
	ASSERT_NE(plain, nullptr);
	plain->lock();
	EXPECT_EQ(plain->try_lock(), ERR_BUSY);
	plain->unlock();
	EXPECT_EQ(plain->try_lock(), OK);
	plain->unlock();
	memdelete(plain);
}

TEST(MutexPosix, GlobalLockExcludesOtherThreads) {
	std::atomic<int> counter{ 0 };
	int unguarded = 0;
	auto work = [&]() {
		for (int i = 0; i < 10000; i++) {
			_global_lock();
			_global_lock(); // recursive
			unguarded++;
			_global_unlock();
			_global_unlock();
			counter++;
		}
	};
	std::thread a(work), b(work);
	a.join();
	b.join();
	EXPECT_EQ(unguarded, 20000);
	EXPECT_EQ(counter.load(), 20000);
}

TEST(MutexPosix, ThreadSafeHasALock) {
	// The lock is recursive for its holder and keeps every other thread out
	// until the last unlock.
	ThreadSafe ts;
	ts.lock();
	ts.lock();
	std::atomic<bool> entered{ false };
	std::thread other([&] {
		ts.lock();
		entered = true;
		ts.unlock();
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_FALSE(entered.load()); // still held twice
	ts.unlock();
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_FALSE(entered.load()); // still held once
	ts.unlock();
	other.join();
	EXPECT_TRUE(entered.load());
}

namespace {
struct MutexFactory : public Mutex {
	static void swap(Mutex *(**r_func)(bool)) { SWAP(*r_func, create_func); }
};
} // namespace

TEST(Mutex, WithoutAFactoryCreateReportsAndThreadSafeRunsUnlocked) {
	Mutex *(*func)(bool) = nullptr;
	MutexFactory::swap(&func);
	ReportCapture capture;
	Mutex *m = Mutex::create(true);
	{
		ThreadSafe ts;
		ts.lock(); // no mutex: nothing to take
		ts.unlock();
	}
	MutexFactory::swap(&func);

	EXPECT_EQ(m, nullptr);
	std::vector<std::string> expected = {
		"Condition ' !create_func ' is true. returned: 0",
		"Condition ' !create_func ' is true. returned: 0",
		"THREAD_SAFE defined, but no default mutex type",
	};
	EXPECT_EQ(capture.texts(), expected);
	ASSERT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.reports[0].file, "core/os/mutex.cpp");
	EXPECT_EQ(capture.reports[2].function, "ThreadSafe");
	EXPECT_EQ(capture.reports[2].type, ERR_HANDLER_WARNING);
}

TEST(Mutex, GlobalLockWithoutTheGlobalMutexDoesNothing) {
	// The test's own thread holds the saved mutex while it is out of place: a
	// global lock that still reached it would block on that thread below.
	Mutex *saved = _global_mutex;
	saved->lock();
	_global_mutex = nullptr;
	std::atomic<bool> done{ false };
	std::thread other([&] {
		_global_lock();
		_global_lock();
		_global_unlock();
		_global_unlock();
		done = true;
	});
	for (int i = 0; i < 200 && !done; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	bool finished = done.load();
	_global_mutex = saved;
	saved->unlock();
	other.join();
	EXPECT_TRUE(finished) << "a global lock without the global mutex waited for it";
}
