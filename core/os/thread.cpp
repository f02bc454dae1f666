/* Thread creation and queries through the installed factory functions, and
 * the awaited threads: a count under one lock of the script threads that are
 * made or running, each running one keeping a thread-local mark linked until
 * the last of its thread-local values has ended. */
#include "core/os/thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "core/error_macros.h"

Thread *(*Thread::create_func)(ThreadCreateCallback, void *, const Settings &) = nullptr;
Thread::ID (*Thread::get_thread_ID_func)() = nullptr;
void (*Thread::wait_to_finish_func)(Thread *) = nullptr;
void (*Thread::detach_func)(Thread *) = nullptr;
Error (*Thread::set_name_func)(const String &) = nullptr;

Thread::ID Thread::_main_thread_id = 0;

namespace {

/* A running awaited thread: linked while it lives. */
struct AwaitedMark {
	AwaitedMark *prev = nullptr;
	AwaitedMark *next = nullptr;
	String name;
	bool linked = false;

	~AwaitedMark();
};

/* The awaited threads. Made on first use and never destroyed, as a thread
 * may end after the ends of static values. */
struct AwaitedThreads {
	std::mutex lock;
	std::condition_variable changed;
	int starting = 0; // made, not yet running
	AwaitedMark *first = nullptr;

	bool none() const { return starting == 0 && first == nullptr; }
};

AwaitedThreads &awaited_threads() {
	alignas(AwaitedThreads) static unsigned char storage[sizeof(AwaitedThreads)];
	static AwaitedThreads *threads = new (storage) AwaitedThreads;
	return *threads;
}

/* Runs last of the thread's thread-local ends (the mark is made first): after
 * it the thread touches no engine memory, so the program's end may free it. */
AwaitedMark::~AwaitedMark() {
	if (!linked)
		return;
	name = String(); // while the program's end still waits for this thread
	AwaitedThreads &threads = awaited_threads();
	std::lock_guard<std::mutex> guard(threads.lock);
	if (prev)
		prev->next = next;
	else
		threads.first = next;
	if (next)
		next->prev = prev;
	linked = false;
	threads.changed.notify_all();
}

} // namespace

Thread *Thread::create(ThreadCreateCallback p_callback, void *p_user, const Settings &p_settings) {
	if (create_func)
		return create_func(p_callback, p_user, p_settings);
	return nullptr;
}

Thread::ID Thread::get_caller_ID() {
	if (get_thread_ID_func)
		return get_thread_ID_func();
	return 0;
}

void Thread::wait_to_finish(Thread *p_thread) {
	if (wait_to_finish_func)
		wait_to_finish_func(p_thread);
}

void Thread::detach(Thread *p_thread) {
	if (detach_func)
		detach_func(p_thread);
}

Error Thread::set_name(const String &p_name) {
	if (set_name_func)
		return set_name_func(p_name);
	return ERR_UNAVAILABLE;
}

void Thread::awaited_begin() {
	AwaitedThreads &threads = awaited_threads();
	std::lock_guard<std::mutex> guard(threads.lock);
	threads.starting++;
}

void Thread::awaited_cancel() {
	AwaitedThreads &threads = awaited_threads();
	std::lock_guard<std::mutex> guard(threads.lock);
	ERR_FAIL_COND(threads.starting <= 0);
	threads.starting--;
	threads.changed.notify_all();
}

void Thread::awaited_run(const String &p_name) {
	// Its end is registered now, before any other thread-local value of this
	// thread exists, so it runs after all of theirs.
	static thread_local AwaitedMark mark;
	AwaitedThreads &threads = awaited_threads();
	std::lock_guard<std::mutex> guard(threads.lock);
	ERR_FAIL_COND(threads.starting <= 0);
	threads.starting--;
	if (mark.linked)
		return; // counted already
	mark.name = p_name;
	mark.prev = nullptr;
	mark.next = threads.first;
	if (threads.first)
		threads.first->prev = &mark;
	threads.first = &mark;
	mark.linked = true;
}

bool Thread::wait_for_awaited(uint64_t p_msec) {
	AwaitedThreads &threads = awaited_threads();
	std::unique_lock<std::mutex> guard(threads.lock);
	return threads.changed.wait_for(guard, std::chrono::milliseconds(p_msec), [&]() { return threads.none(); });
}

void Thread::await_at_exit(int p_exit_code) {
	static_assert(AWAIT_AT_EXIT_MSEC % 1000 == 0, "the report gives whole seconds");
	if (wait_for_awaited(AWAIT_AT_EXIT_MSEC))
		return;
	Vector<String> names;
	{
		AwaitedThreads &threads = awaited_threads();
		std::lock_guard<std::mutex> guard(threads.lock);
		for (AwaitedMark *m = threads.first; m; m = m->next)
			names.push_back("Thread '" + m->name + "' is");
		for (int i = 0; i < threads.starting; i++)
			names.push_back("A thread made to run a script is");
	}
	for (int i = 0; i < names.size(); i++)
		ERR_PRINTS(names[i] + " still running " + itos(AWAIT_AT_EXIT_MSEC / 1000) + " s after the end of the program: the process ends now, with exit code " + itos(p_exit_code) + ", and frees nothing the thread may use.");
	fflush(stdout);
	fflush(stderr);
	std::_Exit(p_exit_code);
}

Thread::~Thread() {
}
