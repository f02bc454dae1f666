/* The semaphores behind the Semaphore factory: unnamed POSIX semaphores for
 * the engine's own, and for scripts' a count under a lock, whose waiters a
 * quit request wakes (one thread watches the request's pipe for all of them:
 * a descriptor each would cap how many a script can make). Only a semaphore
 * the system accepted is ever handed out; both count up to INT_MAX. */
#ifndef SEMAPHORE_POSIX_H
#define SEMAPHORE_POSIX_H

#include <semaphore.h>

#include <condition_variable>
#include <mutex>

#include "core/os/semaphore.h"

class SemaphorePosix : public Semaphore {
	mutable sem_t sem;
	bool initialized = false;

	static Semaphore *create_semaphore_posix(bool p_quit_ends_wait);

	SemaphorePosix();

public:
	virtual Error wait() override;
	virtual Error post() override;
	virtual int get() const override;

	static void make_default();

	~SemaphorePosix();
};

/* A semaphore whose wait a quit request ends (QuitWakeup): ERR_UNAVAILABLE
 * at once, on any thread, and for every wait after the request. */
class SemaphoreQuitPosix : public Semaphore {
	mutable std::mutex mutex;
	std::condition_variable changed; // a post, or the quit request
	int count = 0;
	// Beside every other one, for the thread that wakes them all.
	SemaphoreQuitPosix *previous = nullptr;
	SemaphoreQuitPosix *next = nullptr;

	friend class SemaphorePosix;
	friend struct QuitSemaphores;
	SemaphoreQuitPosix();

public:
	virtual Error wait() override;
	virtual Error post() override;
	virtual int get() const override;

	~SemaphoreQuitPosix();
};

#endif // SEMAPHORE_POSIX_H
