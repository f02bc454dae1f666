/* Main: the program's start-up, main loop and shutdown. setup brings the
 * core up, reads the command line and the project and (unless told not to)
 * runs setup2, which creates the servers and registers every type; start
 * picks the main loop and hands it to the OS; iteration runs one frame;
 * cleanup undoes all of it in reverse. The state they share lives in the
 * start-up module. All of it runs on the main thread. */
#ifndef MAIN_H
#define MAIN_H

#include "core/error_list.h"
#include "core/typedefs.h"

class MainLoop;

class Main {
	static uint64_t last_ticks;
	static uint64_t target_ticks;
	static float time_accum;
	static uint32_t frames;
	static uint32_t frame;
	static bool force_redraw_requested;

public:
	static void print_help(const char *p_binary);

	/* p_execpath is the program as invoked, p_argv the arguments after it.
	 * Any failure prints the help text, undoes every step and answers
	 * ERR_INVALID_PARAMETER. A quit request made before the settings are
	 * read and set (or that cut short the file server's connection or a
	 * read from it) undoes every step too, prints nothing and answers
	 * ERR_UNAVAILABLE: the engine is not started. */
	static Error setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase = true);
	static Error setup2();
	/* True when the OS was given a main loop to run, and when a quit request
	 * ended start-up (looked for before each load: the main loop's script,
	 * each autoload, the main scene, and after the main scene's load): the
	 * OS then has no main loop, and the run ends at once. */
	static bool start();
	/* Calls the main loop's init, then runs the calls start-up queued, once,
	 * before the first frame. False when the loop runs a script given with
	 * "-s" and a script error was reported during it: the exit code is then
	 * 1 and the run ends without a frame (and without the queued calls).
	 * False without the init when a quit request came before it. */
	static bool init_main_loop(MainLoop *p_main_loop);
	/* One frame; true when the main loop asked to end during a fixed step. */
	static bool iteration();
	/* What an OS that cannot draw (or saves the processor) sleeps after a
	 * frame whose work took p_work_usec: the rest of its 16.6 ms, never
	 * less than nothing. */
	static uint64_t frame_pause_usec(uint64_t p_work_usec);
	static void force_redraw();
	static void cleanup();
};

#endif // MAIN_H
