/* QuitWakeup: a non-blocking, close-on-exec pipe and a flag. The flag is set
 * before the byte is written, so a wait that the byte wakes always finds it
 * set; only the first request writes, so the pipe never fills. */
#include "drivers/unix/quit_wakeup.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

static_assert(ATOMIC_BOOL_LOCK_FREE == 2 && ATOMIC_INT_LOCK_FREE == 2, "a signal handler may touch only lock-free atomics");

std::atomic<bool> requested{ false };
std::atomic<int> read_fd{ -1 };
std::atomic<int> write_fd{ -1 };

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

void QuitWakeup::clear() {
	requested = false;
	int fd = read_fd.load();
	if (fd == -1)
		return;
	char bytes[16];
	while (read(fd, bytes, sizeof(bytes)) > 0) {
	}
}
