// The POSIX mutexes and the global lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/thread_safe.h"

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
	ThreadSafe ts;
	ts.lock();
	ts.lock();
	ts.unlock();
	ts.unlock();
}
