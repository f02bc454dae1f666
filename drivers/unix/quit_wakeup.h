/* QuitWakeup: the process's quit request and the wake-up that carries it to
 * every blocking wait. Once the engine is asked to quit (the server OS's
 * SIGINT and SIGTERM handler), request() sets the flag and writes one byte
 * into a pipe that nothing reads: its read end stays readable, so a poll that
 * watches it beside its socket wakes at once, on whichever thread it waits
 * and whichever thread the signal landed on, and so does every later one.
 * The pipe is made once per process and never closed, so that a handler can
 * never write into a descriptor number reused for a file. wait is the one
 * wait beside it that the driver's other blocking calls share. */
#ifndef QUIT_WAKEUP_H
#define QUIT_WAKEUP_H

#include <cstdint>

class QuitWakeup {
public:
	enum Wake {
		READY, // the descriptor has one of the events
		QUIT, // the request came first, or was there before
		ENDED, // the time ran out
	};

	/* Makes the pipe, once per process; before any handler may call request. */
	static void prepare();
	/* Sets the request and wakes every wait. Only async-signal-safe calls
	 * (lock-free atomics and write), errno kept: a signal handler's to call. */
	static void request();
	static bool is_requested();
	/* The read end that a blocking poll watches for POLLIN; -1 before prepare. */
	static int get_fd();
	/* Waits until p_fd (-1: none) has one of p_events, the request is made
	 * or p_usec microseconds have passed (-1: no limit), on any thread; a
	 * signal does not end it. A request made before the call ends it at once,
	 * ready or not. The time is kept to the microsecond, also for a long wait,
	 * which the system would let wake up late by a part of itself. */
	static Wake wait(int p_fd, short p_events, int64_t p_usec);
	/* Takes the request back and empties the pipe, for a process that runs
	 * the engine again (tests); never while a handler may run. */
	static void clear();
};

#endif // QUIT_WAKEUP_H
