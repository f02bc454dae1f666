/* The semaphores behind the Semaphore factory: unnamed POSIX semaphores for
 * the engine's own, and for scripts' an eventfd that counts as one, so that a
 * wait can watch the quit request's pipe beside it. Only a semaphore the
 * system accepted is ever handed out; both count up to INT_MAX. */
#ifndef SEMAPHORE_POSIX_H
#define SEMAPHORE_POSIX_H

#include <semaphore.h>

#include <atomic>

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
	int fd = -1;
	// Raised before the eventfd is, lowered after, so it never reads below
	// what the eventfd holds.
	std::atomic<int> count{ 0 };

	friend class SemaphorePosix;
	SemaphoreQuitPosix();

public:
	virtual Error wait() override;
	virtual Error post() override;
	virtual int get() const override;

	~SemaphoreQuitPosix();
};

#endif // SEMAPHORE_POSIX_H
