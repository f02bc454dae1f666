/* Unnamed POSIX semaphores, private to the process. A wait cut short by a
 * signal waits again, so only a post ends it. */
#include "drivers/unix/semaphore_posix.h"

#include <cerrno>
#include <cstdio>

#include "core/os/memory.h"

Error SemaphorePosix::wait() {
	while (sem_wait(&sem)) {
		if (errno == EINTR) {
			errno = 0;
			continue;
		}
		perror("sem waiting");
		return ERR_BUSY;
	}
	return OK;
}

Error SemaphorePosix::post() {
	return (sem_post(&sem) == 0) ? OK : ERR_BUSY;
}

int SemaphorePosix::get() const {
	int val = 0;
	sem_getvalue(&sem, &val);
	return val;
}

Semaphore *SemaphorePosix::create_semaphore_posix() {
	SemaphorePosix *s = memnew(SemaphorePosix);
	if (s && !s->initialized) {
		memdelete(s);
		return nullptr;
	}
	return s;
}

void SemaphorePosix::make_default() {
	create_func = create_semaphore_posix;
}

SemaphorePosix::SemaphorePosix() {
	if (sem_init(&sem, 0, 0) != 0)
		perror("sem creating");
	else
		initialized = true;
}

SemaphorePosix::~SemaphorePosix() {
	if (initialized)
		sem_destroy(&sem);
}
