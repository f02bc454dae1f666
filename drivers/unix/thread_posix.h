/* POSIX threads behind the Thread factory: joinable, on a 256 KiB stack. The
 * handle is 0 once the thread has been joined or detached, so a second wait
 * is refused. */
#ifndef THREAD_POSIX_H
#define THREAD_POSIX_H

#include <pthread.h>

#include "core/os/thread.h"

class ThreadPosix : public Thread {
	pthread_t pthread = 0;
	pthread_attr_t pthread_attr;
	ThreadCreateCallback callback = nullptr;
	void *user = nullptr;

	static void *thread_callback(void *p_userdata);

	static Thread *create_func_posix(ThreadCreateCallback p_callback, void *p_user, const Settings &p_settings);
	static ID get_thread_ID_func_posix();
	static void wait_to_finish_func_posix(Thread *p_thread);
	static void detach_func_posix(Thread *p_thread);
	static Error set_name_func_posix(const String &p_name);

	ThreadPosix();

public:
	enum {
		STACK_SIZE = 256 * 1024,
	};

	virtual ID get_ID() const override;

	static void make_default();

	~ThreadPosix();
};

#endif // THREAD_POSIX_H
