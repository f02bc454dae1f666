/* A quit request for a test, set the way the server OS's SIGINT and SIGTERM
 * handler sets it (QuitWakeup::request), after a delay, so that the call the
 * test has blocked by then is the one it must end: from a thread of its own,
 * from a signal handled on that thread, or from a signal handled on the
 * blocked thread itself. The scope joins its thread, puts the signal's old
 * action back and takes the request back when it ends. */
#ifndef QUIT_REQUEST_H
#define QUIT_REQUEST_H

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "drivers/unix/quit_wakeup.h"

class QuitRequestScope {
public:
	enum How {
		FROM_A_THREAD,
		SIGNAL_ON_A_THREAD,
		SIGNAL_ON_THE_WAITER,
	};

private:
	How how;
	struct sigaction previous = {};
	std::thread setter;

	static void _on_signal(int) { QuitWakeup::request(); }

public:
	/* p_after seconds from now; 0 sets the request before returning. */
	explicit QuitRequestScope(double p_after = 0, How p_how = FROM_A_THREAD)
	    : how(p_how) {
		QuitWakeup::prepare();
		if (how != FROM_A_THREAD) {
			struct sigaction action = {};
			action.sa_handler = _on_signal;
			sigemptyset(&action.sa_mask);
			sigaction(SIGTERM, &action, &previous);
		}
		if (p_after <= 0 && how != SIGNAL_ON_THE_WAITER) {
			_set(pthread_self());
			return;
		}
		const pthread_t waiter = pthread_self();
		setter = std::thread([this, p_after, waiter] {
			std::this_thread::sleep_for(std::chrono::duration<double>(p_after));
			_set(waiter);
		});
	}

	~QuitRequestScope() {
		if (setter.joinable())
			setter.join();
		if (how != FROM_A_THREAD)
			sigaction(SIGTERM, &previous, nullptr);
		QuitWakeup::clear();
	}

	QuitRequestScope(const QuitRequestScope &) = delete;
	QuitRequestScope &operator=(const QuitRequestScope &) = delete;

private:
	void _set(pthread_t p_waiter) {
		switch (how) {
			case FROM_A_THREAD: QuitWakeup::request(); break;
			case SIGNAL_ON_A_THREAD: pthread_kill(pthread_self(), SIGTERM); break;
			case SIGNAL_ON_THE_WAITER: pthread_kill(p_waiter, SIGTERM); break;
		}
	}
};

#endif // QUIT_REQUEST_H
