/* Unnamed POSIX semaphores, private to the process: a wait cut short by a
 * signal waits again, so only a post ends it. And the semaphores whose wait
 * also ends at a quit request: each waits on its own condition, and a thread
 * started with the first of them waits for the request and wakes them all. */
#include "drivers/unix/semaphore_posix.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <poll.h>
#include <thread>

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
	if (p_quit_ends_wait)
		return memnew(SemaphoreQuitPosix);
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

/* Every semaphore whose wait the request ends, and the thread that wakes them
 * at it. The thread is never waited for: it lives until the process ends. It
 * takes nothing from the engine's allocators, so that it may outlast them. */
struct QuitSemaphores {
	std::mutex mutex;
	SemaphoreQuitPosix *first = nullptr;

	static QuitSemaphores &get() {
		static QuitSemaphores *semaphores = new QuitSemaphores; // never freed: the watcher may outlive static destruction
		return *semaphores;
	}

	void wake_all() {
		std::lock_guard<std::mutex> lock(mutex);
		for (SemaphoreQuitPosix *s = first; s; s = s->next) {
			// Under the semaphore's lock, so that a waiter between its look at
			// the request and its wait cannot miss this.
			std::lock_guard<std::mutex> held(s->mutex);
			s->changed.notify_all();
		}
	}

	static void *_watch(void *) {
		while (true) {
			if (QuitWakeup::wait(-1, 0, -1) != QuitWakeup::QUIT)
				continue;
			get().wake_all();
			// The request stands until taken back (only tests do), and every
			// wait looks at it before it waits: nothing to wake meanwhile.
			while (QuitWakeup::is_requested())
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return nullptr;
	}

	static void start_watching() {
		static std::once_flag started;
		std::call_once(started, [] {
			pthread_attr_t attr;
			pthread_attr_init(&attr);
			pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
			pthread_t thread;
			if (pthread_create(&thread, &attr, _watch, nullptr) != 0)
				perror("sem watching"); // the request is then seen only by a wait about to begin
			pthread_attr_destroy(&attr);
		});
	}
};

Error SemaphoreQuitPosix::wait() {
	std::unique_lock<std::mutex> lock(mutex);
	while (true) {
		if (QuitWakeup::is_requested())
			return ERR_UNAVAILABLE;
		if (count > 0) {
			count--;
			return OK;
		}
		changed.wait(lock);
	}
}

Error SemaphoreQuitPosix::post() {
	std::lock_guard<std::mutex> lock(mutex);
	if (count == INT_MAX)
		return ERR_BUSY;
	count++;
	changed.notify_one();
	return OK;
}

int SemaphoreQuitPosix::get() const {
	std::lock_guard<std::mutex> lock(mutex);
	return count;
}

SemaphoreQuitPosix::SemaphoreQuitPosix() {
	QuitSemaphores &semaphores = QuitSemaphores::get();
	QuitSemaphores::start_watching();
	std::lock_guard<std::mutex> lock(semaphores.mutex);
	next = semaphores.first;
	if (next)
		next->previous = this;
	semaphores.first = this;
}

SemaphoreQuitPosix::~SemaphoreQuitPosix() {
	QuitSemaphores &semaphores = QuitSemaphores::get();
	std::lock_guard<std::mutex> lock(semaphores.mutex);
	(previous ? previous->next : semaphores.first) = next;
	if (next)
		next->previous = previous;
}
