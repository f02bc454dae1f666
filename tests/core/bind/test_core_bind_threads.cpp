// Script threads and locks through their bound methods: the start checks in
// order, one argument always passed, results and call errors, restarting,
// targets freed while their thread waits, threads dropped unwaited, the
// program's end waiting for them, the recursive mutex under contention and
// semaphore counts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/bind/core_bind.h"
#include "core/method_bind.h"
#include "tests/core/bind/bind_helpers.h"
#include "tests/core/script_stubs.h"
#include "tests/support/report_capture.h"

namespace {

/* Methods a thread runs, with a count of live instances. */
class ThreadTarget : public Reference {
	OBJ_TYPE(ThreadTarget, Reference);

public:
	static inline std::atomic<int> live{ 0 };
	int counter = 0;
	Variant seen = "untouched";
	std::atomic<int> echoes{ 0 }; // counted after seen is written, so a reader may poll it
	Ref<_Mutex> mutex;
	Ref<_Semaphore> gate;

	Variant echo(const Variant &p_value) {
		seen = p_value;
		echoes.fetch_add(1, std::memory_order_release);
		return p_value;
	}
	int none() { return 5; }
	void add_many(const Variant &p_count) {
		for (int i = 0; i < int(p_count); i++) {
			mutex->lock();
			mutex->lock(); // recursive
			counter++;
			mutex->unlock();
			mutex->unlock();
		}
	}
	std::atomic<bool> passed_gate{ false };

	// How many threads that ran nap have seen their thread-local values end.
	static inline std::atomic<int> nap_ends{ 0 };
	struct NapEnd {
		bool armed = false;
		~NapEnd() {
			if (armed)
				nap_ends++;
		}
	};
	Variant nap(const Variant &p_msec) {
		static thread_local NapEnd end;
		end.armed = true;
		std::this_thread::sleep_for(std::chrono::milliseconds(int(p_msec)));
		return p_msec;
	}

	Variant wait_gate(const Variant &) {
		gate->wait();
		passed_gate = true;
		return 1;
	}
	int try_from_here(const Variant &) {
		Error err = mutex->try_lock();
		if (err == OK)
			mutex->unlock();
		return err;
	}

	static void _bind_methods() {
		ObjectTypeDB::bind_method("echo", &ThreadTarget::echo);
		ObjectTypeDB::bind_method("none", &ThreadTarget::none);
		ObjectTypeDB::bind_method("add_many", &ThreadTarget::add_many);
		ObjectTypeDB::bind_method("wait_gate", &ThreadTarget::wait_gate);
		ObjectTypeDB::bind_method("try_from_here", &ThreadTarget::try_from_here);
		ObjectTypeDB::bind_method("nap", &ThreadTarget::nap);
	}
	ThreadTarget() { live++; }
	~ThreadTarget() { live--; }
};

/* A plain object target, freed by hand while its thread waits. */
class PlainTarget : public Object {
	OBJ_TYPE(PlainTarget, Object);

public:
	static inline std::atomic<int> calls{ 0 };
	Variant run(const Variant &) {
		calls++;
		return 1;
	}
	static void _bind_methods() { ObjectTypeDB::bind_method("run", &PlainTarget::run); }
};

/* Waits on a semaphore, then hands the call on to the named method. */
class Gatekeeper : public Reference {
	OBJ_TYPE(Gatekeeper, Reference);

public:
	Ref<_Semaphore> gate;
	Variant pass(const Variant &p_thread) {
		gate->wait();
		return p_thread;
	}
	static void _bind_methods() { ObjectTypeDB::bind_method("pass", &Gatekeeper::pass); }
};

/* Holds every new thread at its entry hook until the gate is posted, so that
 * a test can act between start and the body's first step. */
class GateLanguage : public StubLanguage {
public:
	Semaphore *gate = Semaphore::create();
	GateLanguage()
	    : StubLanguage("Gate") { ScriptServer::register_language(this); }
	~GateLanguage() {
		ScriptServer::unregister_language(this);
		memdelete(gate);
	}
	void thread_enter() override { gate->wait(); }
};

Ref<_Thread> new_thread() {
	return Ref<_Thread>(memnew(_Thread));
}

Variant start(Ref<_Thread> p_thread, Object *p_target, const char *p_method, const std::vector<Variant> &p_more = {}) {
	std::vector<Variant> args = { Variant(p_target), String(p_method) };
	args.insert(args.end(), p_more.begin(), p_more.end());
	return call_bound(p_thread.ptr(), "start", args);
}

} // namespace

TEST(CoreBindThread, StartChecksInOrder) {
	Ref<ThreadTarget> target = memnew(ThreadTarget);
	Ref<_Thread> t = new_thread();
	const struct {
		bool null_target;
		const char *method;
		int priority;
		int error;
		const char *text;
	} rows[] = {
		{ true, "", 7, ERR_INVALID_PARAMETER, "Condition ' !p_instance ' is true. returned: ERR_INVALID_PARAMETER" },
		{ false, "", 7, ERR_INVALID_PARAMETER, "Condition ' p_method==StringName() ' is true. returned: ERR_INVALID_PARAMETER" },
		{ false, "echo", 3, ERR_INVALID_PARAMETER, "Index p_priority out of size (3)." },
		{ false, "echo", -1, ERR_INVALID_PARAMETER, "Index p_priority out of size (3)." },
	};
	for (const auto &row : rows) {
		ReportCapture capture;
		Variant r = start(t, row.null_target ? nullptr : target.ptr(), row.method, { Variant(), row.priority });
		EXPECT_EQ(int(r), row.error) << row.text;
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ row.text }));
		EXPECT_FALSE(t->is_active());
		EXPECT_EQ(utf8(t->get_id()), "");
	}

	// Already active: refused first, even once the run has ended.
	ASSERT_EQ(int(start(t, target.ptr(), "echo", { 1 })), OK);
	EXPECT_NE(utf8(t->get_id()), "");
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	{
		ReportCapture capture;
		EXPECT_EQ(int(start(t, nullptr, "", { Variant(), 9 })), ERR_ALREADY_IN_USE);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' active ' is true. returned: ERR_ALREADY_IN_USE" }));
	}
	EXPECT_TRUE(t->is_active());
	EXPECT_EQ(int(call_bound(t.ptr(), "wait_to_finish")), 1);
	EXPECT_FALSE(t->is_active());
	EXPECT_EQ(utf8(t->get_id()), "");
}

TEST(CoreBindThread, RunsResultsAndErrors) {
	Ref<ThreadTarget> target = memnew(ThreadTarget);
	Ref<_Thread> t = new_thread();

	// The default user data: one nil argument.
	ASSERT_EQ(int(start(t, target.ptr(), "echo")), OK);
	EXPECT_EQ(call_bound(t.ptr(), "wait_to_finish").get_type(), Variant::NIL);
	EXPECT_EQ(target->seen.get_type(), Variant::NIL);

	// Restarted after the wait, with a value given back.
	ASSERT_EQ(int(start(t, target.ptr(), "echo", { "hello" })), OK);
	EXPECT_EQ(utf8(call_bound(t.ptr(), "wait_to_finish")), "hello");

	// A call error is reported on the thread, and the result is nil.
	for (const char *method : { "missing" }) {
		ReportCapture capture;
		ASSERT_EQ(int(start(t, target.ptr(), method)), OK);
		EXPECT_EQ(call_bound(t.ptr(), "wait_to_finish").get_type(), Variant::NIL) << method;
		ASSERT_EQ(capture.count(), 1u) << method;
		EXPECT_EQ(capture.last().error, "Method/Function Failed.");
		EXPECT_EQ(capture.last().function, "_start_func");
	}

	// Waiting without a thread.
	ReportCapture capture;
	EXPECT_EQ(call_bound(t.ptr(), "wait_to_finish").get_type(), Variant::NIL);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !thread ' is true. returned: Variant()" }));
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("_Thread", "PRIORITY_HIGH"), 2);
}

TEST(CoreBindThread, FreedTargetsAreNeverTouched) {
	GateLanguage held;
	int calls = PlainTarget::calls;

	// A plain object freed before its thread reaches it: looked up, found
	// gone, reported, nil; never called.
	PlainTarget *plain = memnew(PlainTarget);
	Ref<_Thread> t = new_thread();
	ASSERT_EQ(int(start(t, plain, "run")), OK);
	memdelete(plain);
	{
		ReportCapture capture;
		held.gate->post();
		EXPECT_EQ(t->wait_to_finish().get_type(), Variant::NIL);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed." }));
	}
	EXPECT_EQ(PlainTarget::calls, calls);

	// A Reference target dropped by the script lives on until the run ends.
	int live = ThreadTarget::live;
	{
		Ref<ThreadTarget> target = memnew(ThreadTarget);
		ASSERT_EQ(int(start(t, target.ptr(), "echo", { 7 })), OK);
	}
	EXPECT_EQ(ThreadTarget::live, live + 1);
	held.gate->post();
	EXPECT_EQ(int(t->wait_to_finish()), 7);
	EXPECT_EQ(ThreadTarget::live, live);
}

TEST(CoreBindThread, DroppedUnwaitedThreadsAreReclaimed) {
	Ref<ThreadTarget> target = memnew(ThreadTarget);
	ReportCapture capture;
	{
		// The body ends first: the drop on this thread joins it.
		Ref<_Thread> t = new_thread();
		ASSERT_EQ(int(start(t, target.ptr(), "echo", { 1 })), OK);
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
#ifndef TARVO_THREAD_SANITIZER
	// A self-detached thread's last steps (leaving the script languages, its
	// stack going away) are not joined by anything, so they run into the next
	// test's set-up; ThreadSanitizer reports that, not a fault of the class.
	{
		// Dropped while the body waits: the body's release ends it on its own
		// thread, which detaches itself.
		GateLanguage held;
		{
			Ref<_Thread> t = new_thread();
			ASSERT_EQ(int(start(t, target.ptr(), "echo", { 2 })), OK);
		}
		held.gate->post();
		for (int i = 0; i < 200 && target->echoes.load(std::memory_order_acquire) < 2; i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		EXPECT_EQ(int(target->seen), 2);
		// Its very end, before the language it leaves goes.
		EXPECT_TRUE(Thread::wait_for_awaited(5000));
	}
#endif
	EXPECT_TRUE(capture.empty()) << capture.texts()[0];
}

/* The program's end waits for the threads scripts started, to the end of
 * their thread-local values: one running (kept or let go), one already
 * waited for, and one made but held before its body, which counts as well
 * (a quit() right after start). The ends that give up after their time are
 * run by tarvo in tests/main. */
TEST(CoreBindThread, TheEndWaitsForScriptThreads) {
	Ref<ThreadTarget> target = memnew(ThreadTarget);
	ReportCapture capture;
	const struct {
		const char *name;
		int msec;
		bool keep;
		bool waited;
	} rows[] = {
		{ "running", 150, true, false },
		{ "let go while running", 150, false, false },
		{ "waited for already", 0, true, true },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		const int ends = ThreadTarget::nap_ends;
		Ref<_Thread> t = new_thread();
		ASSERT_EQ(int(start(t, target.ptr(), "nap", { row.msec })), OK);
		if (row.waited) {
			EXPECT_EQ(int(t->wait_to_finish()), row.msec);
		}
		if (!row.keep)
			t = Ref<_Thread>();
		Thread::await_at_exit(9); // returns: the thread ends within the wait
		EXPECT_EQ(ThreadTarget::nap_ends, ends + 1);
		EXPECT_TRUE(Thread::wait_for_awaited(0));
		if (t.is_valid() && t->is_active()) {
			EXPECT_EQ(int(t->wait_to_finish()), row.msec);
		}
	}
	{
		GateLanguage held;
		Ref<_Thread> t = new_thread();
		ASSERT_EQ(int(start(t, target.ptr(), "echo", { 1 })), OK);
		EXPECT_FALSE(Thread::wait_for_awaited(50));
		held.gate->post();
		EXPECT_TRUE(Thread::wait_for_awaited(5000));
		EXPECT_EQ(int(t->wait_to_finish()), 1);
	}
	EXPECT_TRUE(capture.empty()) << capture.texts()[0];
}

TEST(CoreBindMutex, HundredThreadsCountUnderOneLock) {
	Ref<ThreadTarget> target = memnew(ThreadTarget);
	target->mutex = Ref<_Mutex>(memnew(_Mutex));
	std::vector<Ref<_Thread>> threads;
	for (int i = 0; i < 100; i++) {
		threads.push_back(new_thread());
		ASSERT_EQ(int(start(threads.back(), target.ptr(), "add_many", { 100 })), OK);
	}
	for (Ref<_Thread> &t : threads)
		t->wait_to_finish();
	EXPECT_EQ(target->counter, 100 * 100);

	// Held here (twice: recursive): busy from another thread, OK from this one.
	call_bound(target->mutex.ptr(), "lock");
	EXPECT_EQ(int(call_bound(target->mutex.ptr(), "try_lock")), OK);
	Ref<_Thread> t = new_thread();
	ASSERT_EQ(int(start(t, target.ptr(), "try_from_here")), OK);
	EXPECT_EQ(int(t->wait_to_finish()), ERR_BUSY);
	call_bound(target->mutex.ptr(), "unlock");
	call_bound(target->mutex.ptr(), "unlock");
	ASSERT_EQ(int(start(t, target.ptr(), "try_from_here")), OK);
	EXPECT_EQ(int(t->wait_to_finish()), OK);
}

TEST(CoreBindSemaphore, CountsPostsAndWaits) {
	Ref<_Semaphore> s = memnew(_Semaphore);
	EXPECT_EQ(int(call_bound(s.ptr(), "post")), OK);
	EXPECT_EQ(int(call_bound(s.ptr(), "post")), OK);
	EXPECT_EQ(int(call_bound(s.ptr(), "wait")), OK);
	EXPECT_EQ(int(call_bound(s.ptr(), "wait")), OK);

	// A third wait blocks until another post.
	Ref<ThreadTarget> target = memnew(ThreadTarget);
	target->gate = s;
	Ref<_Thread> t = new_thread();
	ASSERT_EQ(int(start(t, target.ptr(), "wait_gate")), OK);
	// A wait that did not block passes the gate at once; a loaded machine can
	// only hide that, never fail a wait that blocks.
	for (int i = 0; i < 20 && !target->passed_gate; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_FALSE(target->passed_gate) << "the third wait went through without a post";
	EXPECT_TRUE(t->is_active());
	s->post();
	EXPECT_EQ(int(t->wait_to_finish()), 1);
	EXPECT_TRUE(target->passed_gate);
}
