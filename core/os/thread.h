/* The abstract thread, made by the factory that the platform installs. Every
 * thread is joinable: its owner waits for it with wait_to_finish, then deletes
 * the object. Without a factory no thread can be made and names are refused.
 * The threads that run script code are also awaited: the program's end waits
 * for them, a bounded time, before it frees anything they may reach. */
#ifndef THREAD_H
#define THREAD_H

#include "core/typedefs.h"
#include "core/ustring.h"

typedef void (*ThreadCreateCallback)(void *p_userdata);

class Thread {
public:
	enum Priority {
		PRIORITY_LOW = 0,
		PRIORITY_NORMAL = 1,
		PRIORITY_HIGH = 2,
	};

	struct Settings {
		Priority priority;
		Settings() { priority = PRIORITY_NORMAL; }
	};

	typedef uint64_t ID;

protected:
	static Thread *(*create_func)(ThreadCreateCallback p_callback, void *p_user, const Settings &p_settings);
	static ID (*get_thread_ID_func)();
	static void (*wait_to_finish_func)(Thread *p_thread);
	static void (*detach_func)(Thread *p_thread);
	static Error (*set_name_func)(const String &p_name);

	friend class Main;
	// Written by start-up once it runs on the main thread; the script languages compare with it.
	static ID _main_thread_id;

	Thread() {}

public:
	virtual ID get_ID() const = 0;

	/* Names the calling thread. */
	static Error set_name(const String &p_name);
	_FORCE_INLINE_ static ID get_main_ID() { return _main_thread_id; }
	static void wait_to_finish(Thread *p_thread);
	/* Lets the system reclaim the thread when it ends, for a thread that will
	 * never be waited for (its owner goes away on the thread itself); the
	 * object may then be deleted. */
	static void detach(Thread *p_thread);
	static ID get_caller_ID();
	/* Null when no factory is installed or the system refuses the thread. */
	static Thread *create(ThreadCreateCallback p_callback, void *p_user, const Settings &p_settings = Settings());

	enum {
		AWAIT_AT_EXIT_MSEC = 2000
	};

	/* An awaited thread counts from before it is made (awaited_begin, undone
	 * by awaited_cancel when it could not be made) until its very end:
	 * awaited_run, the first call on the new thread, names it and keeps it
	 * counted until the last of its thread-local values is gone. */
	static void awaited_begin();
	static void awaited_cancel();
	static void awaited_run(const String &p_name);
	/* Waits up to p_msec for every awaited thread to end; true when none is
	 * left. */
	static bool wait_for_awaited(uint64_t p_msec);
	/* The program's end, before anything a script thread may reach is
	 * freed: waits up to AWAIT_AT_EXIT_MSEC for the awaited threads. When
	 * one is still running then, each is reported, the standard streams are
	 * flushed and the process ends at once with p_exit_code, without
	 * freeing anything (nor running the ends of static values). */
	static void await_at_exit(int p_exit_code);

	virtual ~Thread();
};

#endif // THREAD_H
