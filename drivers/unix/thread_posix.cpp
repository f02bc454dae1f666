/* POSIX threads. The creating thread alone writes the handle (through
 * pthread_create); the new thread runs the callback between the script
 * languages' thread hooks. */
#include "drivers/unix/thread_posix.h"

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/script_language.h"

void *ThreadPosix::thread_callback(void *p_userdata) {
	ThreadPosix *t = static_cast<ThreadPosix *>(p_userdata);
	ScriptServer::thread_enter();
	t->callback(t->user);
	ScriptServer::thread_exit();
	return nullptr;
}

Thread *ThreadPosix::create_func_posix(ThreadCreateCallback p_callback, void *p_user, const Settings &) {
	ThreadPosix *tr = memnew(ThreadPosix);
	ERR_FAIL_COND_V(!tr, NULL);
	tr->callback = p_callback;
	tr->user = p_user;

	int err = pthread_create(&tr->pthread, &tr->pthread_attr, thread_callback, tr);
	if (err != 0) {
		// Nobody could ever join it: the object goes with the refusal.
		tr->pthread = 0;
		memdelete(tr);
		ERR_FAIL_V(NULL);
	}
	return tr;
}

Thread::ID ThreadPosix::get_thread_ID_func_posix() {
	return (ID)pthread_self();
}

void ThreadPosix::wait_to_finish_func_posix(Thread *p_thread) {
	ThreadPosix *tp = static_cast<ThreadPosix *>(p_thread);
	ERR_FAIL_COND(!tp);
	ERR_FAIL_COND(tp->pthread==0);

	pthread_join(tp->pthread, nullptr);
	tp->pthread = 0;
}

void ThreadPosix::detach_func_posix(Thread *p_thread) {
	ThreadPosix *tp = static_cast<ThreadPosix *>(p_thread);
	ERR_FAIL_COND(!tp);
	ERR_FAIL_COND(tp->pthread==0);

	pthread_detach(tp->pthread);
	tp->pthread = 0;
}

Error ThreadPosix::set_name_func_posix(const String &p_name) {
	// The system refuses names of more than 15 bytes.
	int err = pthread_setname_np(pthread_self(), p_name.utf8().get_data());
	return err == 0 ? OK : ERR_INVALID_PARAMETER;
}

Thread::ID ThreadPosix::get_ID() const {
	return (ID)pthread;
}

void ThreadPosix::make_default() {
	create_func = create_func_posix;
	get_thread_ID_func = get_thread_ID_func_posix;
	wait_to_finish_func = wait_to_finish_func_posix;
	detach_func = detach_func_posix;
	set_name_func = set_name_func_posix;
}

ThreadPosix::ThreadPosix() {
	pthread_attr_init(&pthread_attr);
	pthread_attr_setdetachstate(&pthread_attr, PTHREAD_CREATE_JOINABLE);
	pthread_attr_setstacksize(&pthread_attr, STACK_SIZE);
}

ThreadPosix::~ThreadPosix() {
	pthread_attr_destroy(&pthread_attr);
}
