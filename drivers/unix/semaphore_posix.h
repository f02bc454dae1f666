/* Unnamed POSIX semaphores behind the Semaphore factory. Only a semaphore the
 * system accepted is ever handed out. */
#ifndef SEMAPHORE_POSIX_H
#define SEMAPHORE_POSIX_H

#include <semaphore.h>

#include "core/os/semaphore.h"

class SemaphorePosix : public Semaphore {
	mutable sem_t sem;
	bool initialized = false;

	static Semaphore *create_semaphore_posix();

	SemaphorePosix();

public:
	virtual Error wait() override;
	virtual Error post() override;
	virtual int get() const override;

	static void make_default();

	~SemaphorePosix();
};

#endif // SEMAPHORE_POSIX_H
