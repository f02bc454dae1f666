/* A member that gives its owner a recursive mutex of its own. Without a mutex
 * factory the owner runs unlocked, after a warning. */
#ifndef THREAD_SAFE_H
#define THREAD_SAFE_H

#include "core/os/mutex.h"

class ThreadSafe {
	Mutex *mutex;

public:
	inline void lock() const {
		if (mutex)
			mutex->lock();
	}
	inline void unlock() const {
		if (mutex)
			mutex->unlock();
	}

	ThreadSafe();
	~ThreadSafe();
};

/* Holds a ThreadSafe for a scope. */
class ThreadSafeLock {
	const ThreadSafe &safe;

public:
	explicit ThreadSafeLock(const ThreadSafe &p_safe)
	    : safe(p_safe) { safe.lock(); }
	~ThreadSafeLock() { safe.unlock(); }
	ThreadSafeLock(const ThreadSafeLock &) = delete;
	void operator=(const ThreadSafeLock &) = delete;
};

#endif // THREAD_SAFE_H
