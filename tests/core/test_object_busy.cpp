// Busy objects: a free() of an object while an engine frame uses it (one of
// its methods called by name, its notification, a setter, its own signal, a
// handler connected to it, a deferred call) waits, the object whole, until
// the outermost frame returns, and then frees it; an object no frame uses
// goes at once. Meanwhile it is gone for signals and deferred calls. The
// engine's own objects refuse free() by name; emissions nested too deep are
// refused, on the main thread and on a thread with a script thread's stack.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/message_queue.h"
#include "core/reference.h"
#include "drivers/unix/thread_posix.h"
#include "tests/support/report_capture.h"

namespace {

enum {
	NOTIFY_RUN = 500,
};

/* An object whose ways in each run `action` (which may free it) and then go
 * on using the object, as an engine frame goes on after a call-out: each
 * reads a field of the object (ASan watches the read) and logs whether the
 * object was still registered and waiting for its deletion. */
class BusyProbe : public Object {
	OBJ_TYPE(BusyProbe, Object);

	int marker = 7;

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("run", &BusyProbe::run);
		ObjectTypeDB::bind_method("emit_then_go_on", &BusyProbe::emit_then_go_on);
		ObjectTypeDB::bind_method("call_other", &BusyProbe::call_other);
		ObjectTypeDB::bind_method("again", &BusyProbe::again);
		ObjectTypeDB::bind_method("record", &BusyProbe::record);
		ObjectTypeDB::add_signal("BusyProbe", MethodInfo("fired"));
	}
	bool _set(const StringName &p_name, const Variant &p_value) {
		(void)p_value;
		if (p_name != StringName("x"))
			return false;
		run();
		return true;
	}
	void _notification(int p_what) {
		if (p_what == NOTIFY_RUN)
			run();
	}

public:
	std::function<void(BusyProbe *)> action;
	std::vector<std::string> *log = nullptr;
	BusyProbe *other = nullptr;
	int depth = 0;
	int deepest = 0;

	void went_on(const char *p_where) {
		const bool registered = ObjectDB::get_instance(get_instance_ID()) == this;
		log->push_back(std::string(p_where) + (marker == 7 && registered ? (is_queued_for_deletion() ? " kept" : " live") : " gone"));
	}
	void run() {
		if (action)
			action(this);
		went_on("run");
	}
	void emit_then_go_on() {
		emit_signal("fired");
		went_on("emitter");
	}
	void call_other() {
		other->call("run");
		went_on("caller");
	}
	/* Emits its own signal again from its handler: a loop through engine methods. */
	void again() {
		depth++;
		if (depth > deepest)
			deepest = depth;
		emit_signal("fired");
		depth--;
	}
	void record() { log->push_back("record"); }
};

/* The message queue the deferred calls need, and the log. */
struct BusySetup {
	Globals globals;
	std::unique_ptr<MessageQueue> queue{ new MessageQueue };
	std::vector<std::string> log;

	BusyProbe *probe() {
		BusyProbe *p = memnew(BusyProbe);
		p->log = &log;
		return p;
	}
};

void free_by_name(BusyProbe *p_probe) {
	p_probe->call(CoreStringNames::get_singleton()->free);
}

} // namespace

TEST(BusyObjects, AFreeInsideAnEngineFrameWaitsForTheOutermostOne) {
	const struct {
		const char *what;
		// Makes the objects (the first one is the one freed) and runs the frame.
		std::function<void(BusySetup &, std::vector<BusyProbe *> &)> run;
		std::vector<std::string> log;
	} rows[] = {
		{ "a method called by name frees its object",
		        [](BusySetup &, std::vector<BusyProbe *> &p) {
		            p[0]->action = free_by_name;
		            p[0]->call("run");
		        },
		        { "run kept" } },
		{ "a notification's handler frees its object",
		        [](BusySetup &, std::vector<BusyProbe *> &p) {
		            p[0]->action = [](BusyProbe *p_self) { memdelete(p_self); };
		            p[0]->notification(NOTIFY_RUN);
		        },
		        { "run kept" } },
		{ "a setter frees its object",
		        [](BusySetup &, std::vector<BusyProbe *> &p) {
		            p[0]->action = free_by_name;
		            p[0]->set("x", 1);
		        },
		        { "run kept" } },
		{ "a method run through call_multilevel frees its object",
		        [](BusySetup &, std::vector<BusyProbe *> &p) {
		            p[0]->action = free_by_name;
		            p[0]->call_multilevel("run");
		        },
		        { "run kept" } },
		{ "a handler frees the emitter of its signal",
		        [](BusySetup &s, std::vector<BusyProbe *> &p) {
		            p.push_back(s.probe());
		            p[1]->action = [&p](BusyProbe *) { free_by_name(p[0]); };
		            p[0]->connect("fired", p[1], "run");
		            p[0]->call("emit_then_go_on");
		        },
		        { "run live", "emitter kept" } },
		{ "a target frees itself in its handler",
		        [](BusySetup &s, std::vector<BusyProbe *> &p) {
		            p.push_back(s.probe());
		            p[0]->action = free_by_name;
		            p[1]->connect("fired", p[0], "run");
		            p[1]->emit_signal("fired");
		        },
		        { "run kept" } },
		{ "a deferred call frees its object",
		        [](BusySetup &, std::vector<BusyProbe *> &p) {
		            p[0]->action = free_by_name;
		            p[0]->call_deferred("run");
		            MessageQueue::get_singleton()->flush();
		        },
		        { "run kept" } },
		{ "a free two frames deep waits for the outer one",
		        [](BusySetup &s, std::vector<BusyProbe *> &p) {
		            p.push_back(s.probe());
		            p[0]->other = p[1];
		            p[1]->action = [&p](BusyProbe *) { free_by_name(p[0]); };
		            p[0]->call("call_other");
		        },
		        { "run live", "caller kept" } },
		{ "an object no frame uses goes at once",
		        [](BusySetup &s, std::vector<BusyProbe *> &p) {
		            p.push_back(s.probe());
		            const uint32_t id = p[0]->get_instance_ID();
		            p[1]->action = [&p, &s, id](BusyProbe *) {
			            memdelete(p[0]);
			            s.log.push_back(ObjectDB::get_instance(id) ? "kept" : "at once");
		            };
		            p[1]->call("run");
		        },
		        { "at once", "run live" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		BusySetup setup;
		const int objects_before = ObjectDB::get_object_count();
		std::vector<BusyProbe *> probes{ setup.probe() };
		const uint32_t freed_id = probes[0]->get_instance_ID();
		ReportCapture reports;
		row.run(setup, probes);
		EXPECT_EQ(setup.log, row.log);
		EXPECT_EQ(ObjectDB::get_instance(freed_id), nullptr) << "made once the outermost frame returned";
		EXPECT_TRUE(reports.empty());
		for (size_t i = 1; i < probes.size(); i++) {
			if (Object *o = ObjectDB::get_instance(probes[i]->get_instance_ID()))
				memdelete(o);
		}
		EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
	}
}

/* Freed while busy, an object is gone for its connections and its queued
 * calls until its deletion is made: it emits nothing, handlers connected to
 * it are passed over, and its deferred calls are dropped. */
TEST(BusyObjects, AnObjectWaitingForItsDeletionIsGoneForSignalsAndDeferredCalls) {
	BusySetup setup;
	BusyProbe *a = setup.probe();
	BusyProbe *b = setup.probe();
	BusyProbe *c = setup.probe();
	const uint32_t a_id = a->get_instance_ID();
	b->connect("fired", a, "record"); // a is a target of b
	b->connect("fired", c, "record");
	a->connect("fired", c, "record"); // and an emitter to c
	a->action = [&](BusyProbe *p_self) {
		free_by_name(p_self);
		p_self->emit_signal("fired");
		b->emit_signal("fired");
		p_self->call_deferred("record");
		MessageQueue::get_singleton()->flush();
	};
	a->call("run");
	EXPECT_EQ(setup.log, (std::vector<std::string>{ "record", "run kept" })); // c's record from b's emission alone
	EXPECT_EQ(ObjectDB::get_instance(a_id), nullptr);
	setup.log.clear();
	b->emit_signal("fired");
	EXPECT_EQ(setup.log, (std::vector<std::string>{ "record" }));
	memdelete(b);
	memdelete(c);
}

namespace {

class CountedEmitter : public Reference {
	OBJ_TYPE(CountedEmitter, Reference);

protected:
	static void _bind_methods() { ObjectTypeDB::add_signal("CountedEmitter", MethodInfo("fired")); }
};

} // namespace

/* A counted object whose last handle goes while it emits is deleted once
 * the emission is over. */
TEST(BusyObjects, ACountedObjectWhoseLastHandleGoesWhileItEmits) {
	BusySetup setup;
	BusyProbe *handler = setup.probe();
	Ref<CountedEmitter> counted = memnew(CountedEmitter);
	const uint32_t id = counted->get_instance_ID();
	counted->connect("fired", handler, "run");
	CountedEmitter *raw = counted.ptr();
	handler->action = [&](BusyProbe *) {
		counted.unref();
		setup.log.push_back(ObjectDB::get_instance(id) ? "kept" : "gone");
	};
	raw->emit_signal("fired");
	EXPECT_EQ(setup.log, (std::vector<std::string>{ "kept", "run live" }));
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	memdelete(handler);
}

/* Objects the engine runs on refuse free() by name with the deletion's
 * report, and the caller's call succeeds; the engine's own deletion frees
 * them. */
TEST(BusyObjects, TheEnginesOwnObjectsRefuseFreeByName) {
	BusySetup setup;
	BusyProbe *p = setup.probe();
	p->_set_engine_owned(true);
	const struct {
		const char *what;
		std::function<Variant::CallError(BusyProbe *)> free;
	} rows[] = {
		{ "call", [](BusyProbe *p_probe) {
		     Variant::CallError ce;
		     p_probe->call(CoreStringNames::get_singleton()->free, nullptr, 0, ce);
		     return ce;
		 } },
		{ "call_multilevel", [](BusyProbe *p_probe) {
		     p_probe->call_multilevel(CoreStringNames::get_singleton()->free, nullptr, 0);
		     return Variant::CallError();
		 } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture reports;
		EXPECT_EQ(row.free(p).error, Variant::CallError::CALL_OK);
		ASSERT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' data.blocked>0 ' is true." }));
		EXPECT_EQ(reports.last().function, "_deletion_refused");
		EXPECT_NE(ObjectDB::get_instance(p->get_instance_ID()), nullptr);
	}
	const uint32_t id = p->get_instance_ID();
	memdelete(p);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

namespace {

/* A signal loop through engine methods alone: the emitter's handler is its
 * own emit_signal, or a method that emits again. */
struct Loop {
	BusySetup *setup = nullptr;
	bool native = false;
	std::vector<std::string> texts;
	std::string function;
	int deepest = 0;

	void run() {
		BusyProbe *probe = setup->probe();
		if (native) {
			Vector<Variant> binds;
			binds.push_back("fired");
			probe->connect("fired", probe, "emit_signal", binds);
		} else {
			probe->connect("fired", probe, "again");
		}
		ReportCapture reports;
		probe->call("again");
		texts = reports.texts();
		if (!reports.empty())
			function = reports.last().function;
		deepest = probe->deepest;
		memdelete(probe);
	}
};

void *run_loop_thread(void *p_loop) {
	static_cast<Loop *>(p_loop)->run();
	return nullptr;
}

} // namespace

TEST(BusyObjects, ASignalLoopThroughEngineMethodsEndsWithOneReport) {
	const std::string report = "Signal 'fired' not emitted: signals are emitted " + std::to_string(MAX_NESTING_DEPTH) + " deep inside one another, or the stack is nearly full (a handler that emits the signal again?).";
	for (bool native : { false, true }) {
		for (bool on_thread : { false, true }) {
			SCOPED_TRACE(std::string(native ? "emit_signal as the handler" : "a method that emits") + (on_thread ? ", on a script thread's stack" : ""));
			BusySetup setup;
			Loop loop;
			loop.setup = &setup;
			loop.native = native;
			if (!on_thread) {
				loop.run();
			} else {
				// The stack the engine gives a script's thread.
				pthread_attr_t attr;
				pthread_attr_init(&attr);
				pthread_attr_setstacksize(&attr, ThreadPosix::STACK_SIZE);
				pthread_t thread;
				ASSERT_EQ(pthread_create(&thread, &attr, run_loop_thread, &loop), 0);
				pthread_join(thread, nullptr);
				pthread_attr_destroy(&attr);
			}
			EXPECT_EQ(loop.texts, std::vector<std::string>{ report });
			EXPECT_EQ(loop.function, "emit_signal");
			if (!native) {
				// The main thread reaches the limit; a thread's smaller stack may end the loop first.
				if (!on_thread) {
					EXPECT_EQ(loop.deepest, MAX_NESTING_DEPTH + 1);
				}
				EXPECT_GT(loop.deepest, 16);
			}
		}
	}
}
