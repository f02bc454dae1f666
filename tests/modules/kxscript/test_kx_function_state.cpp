/* Suspended calls handed out again after their last handle went: a loop of
 * yields and resumes allocates nothing once warm, and a reused state is in
 * every way a script can see a new object (a fresh id, no meta, no
 * connections, nothing of its last call) while a state a script changed is
 * freed instead. Held, dropped, held past a resume, resumed by a signal (and
 * thousands by one), dropped unresumed, watched by id or weak reference, and
 * across threads. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "core/os/thread.h"
#include "modules/kxscript/kx_function.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace kxstatefixture {

// What scripts are attached to: a signal to yield on.
class StateOwner : public Reference {
	OBJ_TYPE(StateOwner, Reference);

protected:
	static void _bind_methods() { ObjectTypeDB::add_signal(get_type_static(), MethodInfo("pinged")); }
};

// Logs its tag when freed, so the order a frame's values die in shows.
class FreeLog : public Reference {
	OBJ_TYPE(FreeLog, Reference);

public:
	static inline std::string log;
	String tag;
	~FreeLog() { log += tag.utf8().get_data(); }
};

} // namespace kxstatefixture

namespace {
using kxstatefixture::FreeLog;
using kxstatefixture::StateOwner;

const char *const WORKER = "func worker():\n\tvar n = 0\n\twhile true:\n\t\tn += 1\n\t\tyield()\n";

class KXFunctionStateReuse : public KXProjectTest {
protected:
	static void SetUpTestSuite() {
		static bool registered = false;
		if (registered)
			return;
		ObjectTypeDB::register_type<StateOwner>();
		ObjectTypeDB::register_type<FreeLog>();
		kx_register_script_types();
		registered = true;
	}

public:
	Ref<StateOwner> owner;
	KXInstance *instance = nullptr;

	void load(const std::string &p_source) {
		KXCompileResult c = kx_compile(p_source, "res://state.kx");
		ASSERT_EQ(c.error, OK) << c.text;
		owner = Ref<StateOwner>(memnew(StateOwner));
		instance = kx_attach(owner.ptr(), c.script);
		ASSERT_NE(instance, nullptr);
	}
	Variant call(const char *p_name, const std::vector<Variant> &p_args = {}) {
		std::vector<const Variant *> ptrs;
		for (const Variant &v : p_args)
			ptrs.push_back(&v);
		Variant::CallError err;
		return instance->call(p_name, ptrs.data(), int(ptrs.size()), err);
	}
	void TearDown() override {
		if (owner.is_valid())
			owner->set_script_instance(nullptr);
		owner = Ref<StateOwner>();
		KXProjectTest::TearDown();
	}
};

/* Once the spent states are there to take, a yield and a resume take no
 * memory and give none back, and each state still has an id never seen. */
TEST_F(KXFunctionStateReuse, SteadyRoundsAllocateNothing) {
	load(WORKER);
	Ref<KXFunctionState> st = call("worker");
	ASSERT_TRUE(st.is_valid());
	for (int i = 0; i < 8; i++)
		st = st->resume();
	std::vector<uint32_t> ids;
	std::vector<KXFunctionState *> objects;
	{
		PoolProbe::Session probe;
		for (int i = 0; i < 64; i++) {
			st = st->resume();
			ASSERT_TRUE(st.is_valid());
			ids.push_back(st->get_instance_ID());
			objects.push_back(st.ptr());
		}
		EXPECT_TRUE(probe->alloc_sizes.empty()) << probe->alloc_sizes.size() << " allocations";
		EXPECT_TRUE(probe->realloc_sizes.empty());
		EXPECT_EQ(probe->frees, 0);
	}
	for (size_t i = 1; i < ids.size(); i++)
		EXPECT_GT(ids[i], ids[i - 1]);
	for (size_t i = 2; i < objects.size(); i++)
		EXPECT_EQ(objects[i], objects[i - 2]) << "the one spent before the last is handed out again";
}

/* What scripts see of states handed out again: each one new. */
TEST_F(KXFunctionStateReuse, AReusedStateIsANewObject) {
	struct Case {
		const char *name;
		const char *source;
		const char *expected;
	} cases[] = {
		{ "held past a resume",
		        "func f():\n\tvar s = worker()\n\tvar old = s\n\ts = s.resume()\n\ts = s.resume()\n\ts = s.resume()\n"
		        "\treturn [old.is_valid(), s.is_valid(), old == s, old.get_instance_ID() == s.get_instance_ID()]\n",
		        "Array:[False, True, False, False]" },
		{ "gone by id and weak reference once reused",
		        "func f():\n\tvar s = worker()\n\tvar w = weakref(s)\n\tvar id = s.get_instance_ID()\n\tvar ids = {id: true}\n"
		        "\tfor i in range(6):\n\t\ts = s.resume()\n\t\tids[s.get_instance_ID()] = true\n"
		        "\treturn [w.get_ref() == null, instance_from_id(id) == null, ids.size(), s.is_valid()]\n",
		        "Array:[True, True, 7, True]" },
		{ "nothing of the last call",
		        "func f():\n\tvar s = worker()\n\ts.set_meta(\"m\", 1)\n\ts = null\n\tvar out = []\n"
		        "\tfor i in range(6):\n\t\tvar t = worker()\n\t\tout.append(t.has_meta(\"m\"))\n\t\tout.append(t.get_meta_list().size())\n"
		        "\t\tout.append(t.get_signal_connection_list(\"script_changed\").size())\n\t\tout.append(t.get_script() == null)\n"
		        "\treturn str(out)\n",
		        "String:[False, 0, 0, True, False, 0, 0, True, False, 0, 0, True, False, 0, 0, True, False, 0, 0, True, False, 0, 0, True]" },
		{ "dropped unresumed runs nothing",
		        "var seen = []\nfunc gen(tag):\n\tyield()\n\tseen.append(tag)\n\treturn tag\n"
		        "func f():\n\tfor i in range(6):\n\t\tvar s = gen(i)\n\t\ts = null\n\tvar t = gen(\"x\")\n\tt.resume()\n\treturn str(seen)\n",
		        "String:[x]" },
		{ "resumed from a signal",
		        "var seen = []\nfunc on_signal(tag):\n\tvar got = yield(self, \"pinged\")\n\tseen.append(str(tag) + str(got))\n"
		        "func f():\n\tfor i in range(5):\n\t\ton_signal(i)\n\t\temit_signal(\"pinged\", i * 10)\n\t\tvar s = worker()\n\t\ts = s.resume()\n"
		        "\treturn str(seen)\n",
		        "String:[00, 110, 220, 330, 440]" },
		{ "a state connected from",
		        "func noop():\n\tpass\n"
		        "func f():\n\tvar out = []\n\tfor i in range(5):\n\t\tvar s = worker()\n\t\tout.append(s.is_connected(\"script_changed\", self, \"noop\"))\n"
		        "\t\ts.connect(\"script_changed\", self, \"noop\")\n\t\ts = null\n\treturn str(out)\n",
		        "String:[False, False, False, False, False]" },
		{ "spent values let go",
		        "func gen(o):\n\tvar keep = o\n\tyield()\n\treturn 1\n"
		        "func f():\n\tvar out = \"\"\n\tfor i in range(4):\n\t\tvar r = Reference.new()\n\t\tvar w = weakref(r)\n\t\tvar s = gen(r)\n\t\tr = null\n"
		        "\t\tvar again = s\n\t\ts.resume()\n\t\tout += str(w.get_ref() == null)\n\treturn out\n",
		        "String:TrueTrueTrueTrue" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		load(std::string(WORKER) + c.source);
		ReportCapture capture;
		const Variant result = call("f");
		EXPECT_EQ(utf8_text(Variant::get_type_name(result.get_type())) + ":" + utf8_text(String(result)), c.expected);
		EXPECT_EQ(capture.count(), 0u) << (capture.count() ? capture.last().error : "");
		owner->set_script_instance(nullptr);
	}
}

/* Many functions waiting on one signal: one emission resumes each once, in
 * the order they began to wait; one that waits again is resumed by the next
 * emission, and nothing stays connected for one that is done. */
TEST_F(KXFunctionStateReuse, ManyWaitersResumeOnceInOrder) {
	load("var order = []\n"
	     "func wait(i):\n\tyield(self, \"pinged\")\n\torder.append(i)\n"
	     "func loop(i):\n\twhile true:\n\t\tyield(self, \"pinged\")\n\t\torder.append(i)\n");
	auto connections = [this]() {
		List<Object::Connection> list;
		owner->get_signal_connection_list("pinged", &list);
		return list.size();
	};
	for (int n : { 100, 20000 }) {
		for (bool again : { false, true }) {
			SCOPED_TRACE(std::to_string(n) + (again ? " waiting again" : " waiting once"));
			owner->set("order", Array());
			for (int i = 0; i < n; i++)
				call(again ? "loop" : "wait", { i });
			ASSERT_EQ(connections(), n);
			for (int round = 0; round < 2; round++) {
				owner->emit_signal("pinged");
				const Array order = owner->get("order");
				ASSERT_EQ(order.size(), again ? n * (round + 1) : n);
				for (int i = 0; i < order.size(); i++)
					ASSERT_EQ(int(order[i]), i % n) << "at " << i;
				EXPECT_EQ(connections(), again ? n : 0);
			}
			// A state holds its owner: those still waiting let go of it.
			List<Object::Connection> list;
			owner->get_signal_connection_list("pinged", &list);
			for (const List<Object::Connection>::Element *E = list.front(); E; E = E->next())
				owner->disconnect("pinged", E->get().target, E->get().method);
		}
	}
}

/* A state a script set meta on is freed, not kept; a plain one is kept. */
TEST_F(KXFunctionStateReuse, AChangedStateIsFreed) {
	load(WORKER);
	KXFunctionState::release_pool();
	for (bool with_meta : { false, true }) {
		SCOPED_TRACE(with_meta ? "meta set" : "plain");
		Ref<KXFunctionState> st = call("worker");
		ASSERT_TRUE(st.is_valid());
		if (with_meta)
			st->set_meta("m", 1);
		KXFunctionState *was = st.ptr();
		PoolProbe::Session probe;
		st = Ref<KXFunctionState>();
		EXPECT_EQ(probe->frees > 0, with_meta);
		Ref<KXFunctionState> next = call("worker");
		EXPECT_EQ(next.ptr() == was && probe->alloc_sizes.empty(), !with_meta);
		EXPECT_FALSE(next->has_meta("m"));
	}
}

/* A frame's values die in their slot order, whether the dropped pending
 * state is kept for reuse or freed. */
TEST_F(KXFunctionStateReuse, DroppedValuesDieInOrder) {
	load("func gen(a, b, c):\n\tvar d = c\n\tyield()\n\treturn 0\n");
	std::string orders[2];
	for (bool with_meta : { false, true }) {
		Variant args[3];
		for (int i = 0; i < 3; i++) {
			Ref<FreeLog> v = memnew(FreeLog);
			v->tag = String::num_int64(i);
			args[i] = v;
		}
		Ref<KXFunctionState> st = call("gen", { args[0], args[1], args[2] });
		ASSERT_TRUE(st.is_valid());
		if (with_meta)
			st->set_meta("m", 1);
		for (Variant &a : args)
			a = Variant();
		FreeLog::log.clear();
		st = Ref<KXFunctionState>();
		orders[with_meta] = FreeLog::log;
	}
	EXPECT_EQ(orders[0], "012");
	EXPECT_EQ(orders[1], orders[0]);
}

/* A state made on one thread and dropped or resumed on another: each
 * thread keeps what is dropped on it and frees it when it ends. */
TEST_F(KXFunctionStateReuse, StatesCrossThreads) {
	load(WORKER);
	struct Job {
		KXFunctionStateReuse *test;
		Ref<KXFunctionState> in; // resumed there, dropped there
		Ref<KXFunctionState> out; // made there, resumed here
		std::vector<uint32_t> ids;
	} job{ this, Ref<KXFunctionState>(call("worker")), Ref<KXFunctionState>(), {} };
	ASSERT_TRUE(job.in.is_valid());
	auto body = [](void *p_job) {
		Job *j = static_cast<Job *>(p_job);
		for (int i = 0; i < 10; i++) {
			j->in = j->in->resume();
			j->ids.push_back(j->in->get_instance_ID());
		}
		j->in = Ref<KXFunctionState>();
		j->out = j->test->call("worker");
		for (int i = 0; i < 10; i++) {
			j->out = j->out->resume();
			j->ids.push_back(j->out->get_instance_ID());
		}
	};
	Thread *thread = Thread::create(body, &job);
	ASSERT_NE(thread, nullptr);
	Thread::wait_to_finish(thread);
	memdelete(thread);
	ASSERT_TRUE(job.out.is_valid());
	for (int i = 0; i < 10; i++) {
		job.out = job.out->resume();
		ASSERT_TRUE(job.out.is_valid());
		job.ids.push_back(job.out->get_instance_ID());
	}
	job.out = Ref<KXFunctionState>();
	for (size_t i = 1; i < job.ids.size(); i++)
		EXPECT_GT(job.ids[i], job.ids[i - 1]);
	for (uint32_t id : job.ids)
		EXPECT_TRUE(ObjectDB::get_instance(id) == nullptr);
}

} // namespace
