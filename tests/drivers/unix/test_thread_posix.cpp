// POSIX threads behind the Thread factory: ids, stack, names, joins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script_language.h"
#include "tests/core/script_stubs.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "core/os/memory.h"
#include "core/os/thread.h"
#include "tests/support/report_capture.h"

namespace {
// Filled by probe on the new thread and read by the test only after the join, so it needs no lock.
// The starting values are ones a successful probe does not leave, so a step that never ran fails
// the checks.
struct Seen {
	Thread::ID caller = 0;
	size_t stack = 0;
	int detach = -1;
	Error short_name = FAILED;
	Error long_name = FAILED;
	char name[32] = {};
};

void probe(void *p_user) {
	Seen *s = static_cast<Seen *>(p_user);
	s->caller = Thread::get_caller_ID();
	pthread_attr_t attr;
	// Asks for the attributes of the running thread, not the ones requested at creation, so the
	// test sees what the system really gave. A successful call must be paired with the destroy
	// below.
	if (pthread_getattr_np(pthread_self(), &attr) == 0) {
		pthread_attr_getstacksize(&attr, &s->stack);
		pthread_attr_getdetachstate(&attr, &s->detach);
		pthread_attr_destroy(&attr);
	}
	// Linux allows 16 bytes for a thread name with its terminator: 16 characters need 17 and are
	// refused, 15 just fit. The refused name goes first, so the name read back is the one set
	// last.
	s->long_name = Thread::set_name("sixteen-bytes-xx"); // refused by the system
	s->short_name = Thread::set_name("fifteen-bytes-x");
	pthread_getname_np(pthread_self(), s->name, sizeof(s->name));
}

// Reaches the factory slots, to run a case without a platform.
struct ThreadFactories : public Thread {
	// Exchanges instead of assigning: a first call with null variables empties the slots and
	// leaves the platform's functions in those variables, and a second call with the same
	// variables puts them back.
	static void swap(Thread *(**r_create)(ThreadCreateCallback, void *, const Settings &), ID (**r_id)(),
	        void (**r_wait)(Thread *), Error (**r_name)(const String &)) {
		SWAP(*r_create, create_func);
		SWAP(*r_id, get_thread_ID_func);
		SWAP(*r_wait, wait_to_finish_func);
		SWAP(*r_name, set_name_func);
	}
};
} // namespace

TEST(ThreadPosix, RunsJoinableOnItsOwnStackAndIsNamed) {
	Seen seen;
	Thread *t = Thread::create(probe, &seen);
	ASSERT_NE(t, nullptr);
	Thread::ID id = t->get_ID();
	// The thread writes into a local of this test, so the join must come before any read of it and
	// before the test returns.
	Thread::wait_to_finish(t);
	memdelete(t);

	EXPECT_NE(id, 0u);
	EXPECT_EQ(seen.caller, id); // the id seen from inside is the handle's
	EXPECT_NE(seen.caller, Thread::get_caller_ID());
	// At least the size asked for: a sanitizer's runtime may add its own room.
	EXPECT_GE(seen.stack, 262144u);
	EXPECT_EQ(seen.detach, PTHREAD_CREATE_JOINABLE);
	EXPECT_EQ(seen.long_name, ERR_INVALID_PARAMETER);
	EXPECT_EQ(seen.short_name, OK);
	EXPECT_STREQ(seen.name, "fifteen-bytes-x");
}

// Script languages prepare for each new thread before its body runs and are
// told when it ends.
TEST(ThreadPosix, BodyRunsBetweenTheLanguagesThreadHooks) {
	std::vector<std::string> log;
	StubLanguage lang("kx", &log);
	ScriptServer::register_language(&lang);
	Thread *t = Thread::create([](void *p_log) { static_cast<std::vector<std::string> *>(p_log)->push_back("body"); }, &log);
	ASSERT_NE(t, nullptr);
	Thread::wait_to_finish(t);
	memdelete(t);
	// The language is a local, so it is unregistered before it goes out of scope.
	ScriptServer::unregister_language(&lang);
	EXPECT_EQ(log, std::vector<std::string>({ "enter kx", "body", "exit kx" }));
}

TEST(ThreadPosix, SecondWaitAndNullAreReported) {
	std::atomic<int> runs{ 0 };
	Thread *t = Thread::create([](void *p_user) { (*static_cast<std::atomic<int> *>(p_user))++; }, &runs);
	ASSERT_NE(t, nullptr);
	Thread::wait_to_finish(t);
	EXPECT_EQ(runs.load(), 1);

	// Capturing starts after the valid wait, so only the two misuses are recorded. Waiting does
	// not free the handle; it has to stay allocated for the second wait and is deleted last.
	ReportCapture capture;
	Thread::wait_to_finish(t);
	Thread::wait_to_finish(nullptr);
	std::vector<std::string> expected = {
		"Condition ' tp->pthread==0 ' is true.",
		"Condition ' !tp ' is true.",
	};
	EXPECT_EQ(capture.texts(), expected);
	// Stops the test before reports[0] is read from a list that may be empty.
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].file, "drivers/unix/thread_posix.cpp");
	memdelete(t);
}

TEST(ThreadPosix, ManyThreadsAllRunOnce) {
	std::atomic<int> runs{ 0 };
	Thread *threads[16];
	// By reference, so each new handle lands in the array. All threads are started before the
	// first join and may overlap, hence the atomic counter.
	for (Thread *&t : threads) {
		t = Thread::create([](void *p_user) { (*static_cast<std::atomic<int> *>(p_user))++; }, &runs);
		ASSERT_NE(t, nullptr);
	}
	for (Thread *t : threads) {
		Thread::wait_to_finish(t);
		memdelete(t);
	}
	EXPECT_EQ(runs.load(), 16);
}

TEST(Thread, WithoutAFactoryNothingIsMadeAndNamesAreUnavailable) {
	Thread *(*create)(ThreadCreateCallback, void *, const Thread::Settings &) = nullptr;
	Thread::ID (*id)() = nullptr;
	void (*wait)(Thread *) = nullptr;
	Error (*name)(const String &) = nullptr;
	ThreadFactories::swap(&create, &id, &wait, &name);

	// Results are only stored while the slots are empty and checked after the second swap, so no
	// failing check can return early and leave later tests without a platform.
	ReportCapture capture;
	bool ran = false;
	Thread *t = Thread::create([](void *p_user) { *static_cast<bool *>(p_user) = true; }, &ran);
	Thread::ID caller = Thread::get_caller_ID();
	Error named = Thread::set_name("x");
	// With the platform's function in place a null handle is reported; with the slot empty the
	// call does nothing, which the empty capture confirms.
	Thread::wait_to_finish(nullptr);

	ThreadFactories::swap(&create, &id, &wait, &name);
	EXPECT_EQ(t, nullptr);
	EXPECT_FALSE(ran);
	EXPECT_EQ(caller, 0u);
	EXPECT_EQ(named, ERR_UNAVAILABLE);
	EXPECT_TRUE(capture.empty());
}
