/* QuitWakeup: the process's quit request and the wake-up that carries it to
 * every blocking wait. Once the engine is asked to quit (the server OS's
 * SIGINT and SIGTERM handler), request() sets the flag and writes one byte
 * into a pipe that nothing reads: its read end stays readable, so a poll that
 * watches it beside its socket wakes at once, on whichever thread it waits
 * and whichever thread the signal landed on, and so does every later one.
 * The pipe is made once per process and never closed, so that a handler can
 * never write into a descriptor number reused for a file. */
#ifndef QUIT_WAKEUP_H
#define QUIT_WAKEUP_H

class QuitWakeup {
public:
	/* Makes the pipe, once per process; before any handler may call request. */
	static void prepare();
	/* Sets the request and wakes every wait. Only async-signal-safe calls
	 * (lock-free atomics and write), errno kept: a signal handler's to call. */
	static void request();
	static bool is_requested();
	/* The read end that a blocking poll watches for POLLIN; -1 before prepare. */
	static int get_fd();
	/* Takes the request back and empties the pipe, for a process that runs
	 * the engine again (tests); never while a handler may run. */
	static void clear();
};

#endif // QUIT_WAKEUP_H
