/* Unnamed POSIX semaphores, private to the process: a wait cut short by a
 * signal waits again, so only a post ends it. And eventfd semaphores, whose
 * wait also ends at a quit request. */
#include "drivers/unix/semaphore_posix.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "core/os/memory.h"
#include "drivers/unix/quit_wakeup.h"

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

Semaphore *SemaphorePosix::create_semaphore_posix(bool p_quit_ends_wait) {
	if (p_quit_ends_wait) {
		SemaphoreQuitPosix *s = memnew(SemaphoreQuitPosix);
		if (s && s->fd == -1) {
			memdelete(s);
			return nullptr;
		}
		return s;
	}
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

/* ------------------------------------------------------- SemaphoreQuitPosix */

Error SemaphoreQuitPosix::wait() {
	while (true) {
		if (QuitWakeup::is_requested())
			return ERR_UNAVAILABLE;
		uint64_t one = 0;
		ssize_t got = read(fd, &one, sizeof(one)); // takes 1 when the count is above 0
		if (got == (ssize_t)sizeof(one)) {
			count--;
			return OK;
		}
		if (got < 0 && errno != EAGAIN && errno != EINTR) {
			perror("sem waiting");
			return ERR_BUSY;
		}
		// Another waiter may take the post that wakes this one: it waits again.
		if (got < 0 && errno == EAGAIN && QuitWakeup::wait(fd, POLLIN, -1) == QuitWakeup::QUIT)
			return ERR_UNAVAILABLE;
	}
}

Error SemaphoreQuitPosix::post() {
	int seen = count.load();
	do {
		if (seen == INT_MAX)
			return ERR_BUSY;
	} while (!count.compare_exchange_weak(seen, seen + 1));
	const uint64_t one = 1;
	if (write(fd, &one, sizeof(one)) != (ssize_t)sizeof(one)) {
		count--;
		return ERR_BUSY;
	}
	return OK;
}

int SemaphoreQuitPosix::get() const {
	return count.load();
}

SemaphoreQuitPosix::SemaphoreQuitPosix() {
	fd = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
	if (fd == -1)
		perror("sem creating");
}

SemaphoreQuitPosix::~SemaphoreQuitPosix() {
	if (fd != -1)
		close(fd);
}
