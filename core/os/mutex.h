/* The abstract lock, made by the factory that the platform installs; the
 * process-wide recursive global lock, which does nothing while it does not
 * exist (before the core types are registered and after they are gone); and
 * MutexLock, the one scope guard every lock of the engine is held through. */
#ifndef MUTEX_H
#define MUTEX_H

#include "core/error_list.h"

class Mutex {
protected:
	static Mutex *(*create_func)(bool p_recursive);

public:
	virtual void lock() = 0;
	virtual void unlock() = 0;
	virtual Error try_lock() = 0; // OK, or ERR_BUSY when held elsewhere

	static Mutex *create(bool p_recursive = false);

	virtual ~Mutex();
};

extern Mutex *_global_mutex;

void _global_lock();
void _global_unlock();

/* Holds a lock for the scope it lives in: a Mutex (the global one is
 * `MutexLock guard(_global_mutex)`), or any lock with lock() and unlock().
 * A null lock is none, so a guard made before a mutex exists does nothing,
 * and the lock it took is the one it releases. */
template <class L>
class MutexLock {
	L *lock;

public:
	explicit MutexLock(L *p_lock)
	    : lock(p_lock) {
		if (lock)
			lock->lock();
	}
	~MutexLock() {
		if (lock)
			lock->unlock();
	}
	MutexLock(const MutexLock &) = delete;
	void operator=(const MutexLock &) = delete;
};

#endif // MUTEX_H
