/* The abstract thread, made by the factory that the platform installs. Every
 * thread is joinable: its owner waits for it with wait_to_finish, then deletes
 * the object. Without a factory no thread can be made and names are refused. */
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

	virtual ~Thread();
};

#endif // THREAD_H
