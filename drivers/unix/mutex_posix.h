/* POSIX mutexes behind the Mutex factory. */
#ifndef MUTEX_POSIX_H
#define MUTEX_POSIX_H

#include <pthread.h>

#include "core/os/mutex.h"

class MutexPosix : public Mutex {
	pthread_mutexattr_t attr;
	// Initialised from attr, so the constructor sets attr up first.
	pthread_mutex_t mutex;

	static Mutex *create_func_posix(bool p_recursive);

public:
	virtual void lock() override;
	virtual void unlock() override;
	virtual Error try_lock() override;

	// Affects only later calls through create_func; mutexes already made stay as they are.
	static void make_default();

	MutexPosix(bool p_recursive);
	~MutexPosix();
};

#endif // MUTEX_POSIX_H
