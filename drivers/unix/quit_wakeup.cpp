/* QuitWakeup: a non-blocking, close-on-exec pipe and a flag. The flag is set
 * before the byte is written, so a wait that the byte wakes always finds it
 * set; only the first request writes, so the pipe never fills. */
#include "drivers/unix/quit_wakeup.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace {

static_assert(ATOMIC_BOOL_LOCK_FREE == 2 && ATOMIC_INT_LOCK_FREE == 2, "a signal handler may touch only lock-free atomics");

std::atomic<bool> requested{ false };
std::atomic<int> read_fd{ -1 };
std::atomic<int> write_fd{ -1 };

int64_t monotonic_nsec() {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

} // namespace

void QuitWakeup::prepare() {
	static std::once_flag made;
	std::call_once(made, [] {
		int fds[2];
		if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
			return; // no wake-up: a wait then ends only by its limit
		read_fd = fds[0];
		write_fd = fds[1];
	});
}

void QuitWakeup::request() {
	if (requested.exchange(true))
		return;
	int fd = write_fd.load();
	if (fd == -1)
		return;
	int saved = errno; // the interrupted code may be about to read it
	const char byte = 'q';
	ssize_t written = write(fd, &byte, 1);
	(void)written; // a full pipe is already readable
	errno = saved;
}

bool QuitWakeup::is_requested() {
	return requested.load();
}

int QuitWakeup::get_fd() {
	return read_fd.load();
}

QuitWakeup::Wake QuitWakeup::wait(int p_fd, short p_events, int64_t p_usec) {
	const int64_t deadline = p_usec < 0 ? 0 : monotonic_nsec() + p_usec * 1000;
	struct pollfd pfds[2];
	pfds[0].fd = p_fd; // poll passes over a negative one
	pfds[0].events = p_events;
	pfds[1].fd = read_fd.load();
	pfds[1].events = POLLIN;
	while (!is_requested()) {
		struct timespec timeout;
		struct timespec *limit = nullptr;
		if (p_usec >= 0) {
			int64_t left = deadline - monotonic_nsec();
			if (left <= 0)
				return ENDED;
			// The system lets poll wake up late by a part of its time-out (a
			// thousandth, half a percent for a process of lower priority, at
			// most 100 ms): a long wait stops short by more than that, and the
			// next one, short, waits out the rest.
			left -= left / 128;
			timeout.tv_sec = left / 1000000000;
			timeout.tv_nsec = left % 1000000000;
			limit = &timeout;
		}
		pfds[0].revents = 0;
		pfds[1].revents = 0;
		int ret = ppoll(pfds, 2, limit, nullptr);
		if (ret > 0 && pfds[0].revents != 0)
			return READY;
		if (ret < 0 && errno != EINTR && errno != ENOMEM)
			return p_fd == -1 ? ENDED : READY; // the caller's own call on p_fd meets what is wrong
	}
	return QUIT;
}

void QuitWakeup::clear() {
	requested = false;
	int fd = read_fd.load();
	if (fd == -1)
		return;
	char bytes[16];
	while (read(fd, bytes, sizeof(bytes)) > 0) {
	}
}
