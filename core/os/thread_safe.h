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

#endif // THREAD_SAFE_H
