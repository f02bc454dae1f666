/* The tarvo executable: the server OS on the stack, then start-up, the main
 * loop and shutdown. The exit code is 255 when start-up fails, 1 when the
 * game cannot start, else the OS's exit code, also when a quit request ends
 * start-up early. The standard output is line-buffered. */
#include "main/main.h"
#include "platform/server/os_server.h"

#include <cstdio>

int main(int argc, char *argv[]) {
	// A server's output usually goes to a pipe or a log, and the process ends
	// by a signal: each line leaves when it is complete, so none is lost.
	setvbuf(stdout, nullptr, _IOLBF, 0);

	OS_Server os;
	// A supervisor's stop may come at any moment of a long start-up: from
	// here on it is a quit request, not the signal's death.
	os.install_stop_signals();

	Error err = Main::setup(argv[0], argc - 1, &argv[1]);
	if (err == ERR_UNAVAILABLE)
		return os.get_exit_code(); // stopped before the engine started
	if (err != OK)
		return 255;

	bool started = Main::start();
	if (started)
		os.run();
	Main::cleanup();

	return started ? os.get_exit_code() : 1;
}
