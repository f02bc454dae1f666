/* The frames of KX activations on each thread's value stack: recursion whose
 * frames fill several of the stack's blocks and keep their values while
 * deeper calls come and go, suspended calls pending at every level and
 * resumed with the stack deep, an error deep down that gives every frame
 * back, frames larger than a block, and a call suspended on one thread and
 * resumed on another. Each script runs on the main thread and again on an
 * engine thread, whose stack ends with it. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/thread.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/support/report_capture.h"

namespace {

std::string text_of(const Variant &p_value) {
	return utf8_text(Variant::get_type_name(p_value.get_type())) + ":" + utf8_text(String(p_value));
}

/* p_locals locals of a function of n, to make its frame that large. */
std::string pad(int p_locals) {
	std::string s;
	for (int i = 0; i < p_locals; i++)
		s += "\tvar p" + std::to_string(i) + " = n\n";
	return s;
}

/* A function down(n) of p_locals locals that recurses n deep and returns n
 * when each level still holds its own values after the calls below it. */
std::string deep_down(int p_locals) {
	std::string s = "func down(n):\n";
	for (int i = 0; i < p_locals; i++)
		s += "\tvar v" + std::to_string(i) + " = n + " + std::to_string(i) + "\n";
	s += "\tif n == 0:\n\t\treturn 0\n\tvar r = down(n - 1)\n\tvar bad = 0\n";
	for (int i = 0; i < p_locals; i++)
		s += "\tif v" + std::to_string(i) + " != n + " + std::to_string(i) + ":\n\t\tbad += 1\n";
	s += "\treturn r + 1 + bad * 100000\n";
	return s;
}

struct Row {
	const char *name;
	std::string source;
	const char *expected;
	int script_errors;
};

struct Job {
	Ref<KXScript> script;
	Variant result;
	std::vector<std::string> errors;
};

void run_job(void *p_job) {
	Job *job = static_cast<Job *>(p_job);
	Ref<Reference> owner = memnew(Reference);
	KXInstance *instance = kx_attach(owner.ptr(), job->script);
	ReportCapture capture;
	Variant::CallError err;
	job->result = instance->call("f", nullptr, 0, err);
	for (const Report &r : capture.reports)
		job->errors.push_back(r.error);
	owner->set_script_instance(nullptr);
}

class KXValueStackTest : public KXProjectTest {
protected:
	static void SetUpTestSuite() { kx_register_script_types(); }

	Ref<KXScript> compile(const std::string &p_source) {
		KXCompileResult c = kx_compile(p_source, "res://stack.kx");
		EXPECT_EQ(c.parse_error, OK) << c.text;
		EXPECT_EQ(c.error, OK) << c.text;
		return c.script;
	}
};

TEST_F(KXValueStackTest, FramesAcrossBlocks) {
	const std::string down = deep_down(1000);
	const Row rows[] = {
		// 24 KiB a frame, a few to a block: the depths stay within what an
		// engine thread's native stack holds under the sanitizers.
		{ "deep recursion", down + "func f():\n\treturn str(down(8)) + \" \" + str(down(8))\n", "String:8 8", 0 },
		// Each level keeps a pending call and resumes it after the levels
		// below it ran and gave their frames back; the resumed call itself
		// recurses from where the stack stands.
		{ "suspended at every level",
		        down + "func inner(k):\n\tvar x = k\n\tvar got = yield()\n\treturn x + got + down(2) - 2\n"
		               "func level(n):\n\tvar keep = [n]\n\tvar s = inner(n)\n\tvar r = 0\n\tif n > 0:\n\t\tr = level(n - 1)\n"
		               "\treturn r + keep[0] + s.resume(1)\n"
		               "func f():\n\treturn level(3)\n",
		        "int:16", 0 },
		// A state made deep down, resumed once the stack is back at the top.
		{ "suspended deep, resumed shallow",
		        down + "func gen():\n\tvar a = 5\n\tvar got = yield()\n\treturn a + got + down(6)\n"
		               "func sink(n):\n\tvar pad = [n, n]\n\tif n == 0:\n\t\treturn gen()\n\treturn sink(n - 1)\n"
		               "func f():\n\tvar s = sink(5)\n\treturn s.resume(2)\n",
		        "int:13", 0 },
		// An error 6 deep ends that call; every frame above it gives back
		// what it held, and the stack takes deep calls again.
		{ "error deep down",
		        down + "func bad(n, o):\n" + pad(1000) + "\tvar held = o\n\tif n == 0:\n\t\treturn held.nope()\n\treturn bad(n - 1, held)\n"
		                                                 "func probe():\n\tvar r = Reference.new()\n\tbad(6, r)\n\treturn weakref(r)\n"
		                                                 "func f():\n\tvar w = probe()\n\treturn str(w.get_ref() == null) + \" \" + str(down(8))\n",
		        "String:True 8", 1 },
		// Frames past a block's size take blocks of their own.
		{ "frames larger than a block", deep_down(3000) + "func f():\n\treturn down(3) + down(2)\n", "int:5", 0 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Job main_job;
		main_job.script = compile(row.source);
		ASSERT_TRUE(main_job.script.is_valid() && main_job.script->is_valid());
		Job thread_job;
		thread_job.script = main_job.script;
		run_job(&main_job);
		Thread *thread = Thread::create(run_job, &thread_job);
		ASSERT_NE(thread, nullptr);
		Thread::wait_to_finish(thread);
		memdelete(thread);
		for (const Job *job : { &main_job, &thread_job }) {
			EXPECT_EQ(text_of(job->result), row.expected);
			EXPECT_EQ(int(job->errors.size()), row.script_errors) << (job->errors.empty() ? std::string() : job->errors[0]);
		}
	}
}

/* Calls from native code one after another: the thread's first block stays
 * between them, and each new frame still starts as NIL values, whether the
 * call before filled a small frame, one larger than a block, or recursed
 * across blocks. */
void run_sequence(void *p_job) {
	Job *job = static_cast<Job *>(p_job);
	Ref<Reference> owner = memnew(Reference);
	KXInstance *instance = kx_attach(owner.ptr(), job->script);
	ReportCapture capture;
	String trail;
	for (const char *f : { "fresh", "fill", "fresh", "fill_large", "fresh", "deep", "fresh", "fresh" }) {
		Variant::CallError err;
		trail += String(instance->call(f, nullptr, 0, err)) + " ";
	}
	job->result = trail;
	for (const Report &r : capture.reports)
		job->errors.push_back(r.error);
	owner->set_script_instance(nullptr);
}

TEST_F(KXValueStackTest, FirstBlockKeptBetweenCallsFromNative) {
	std::string fill = "func fill():\n";
	for (int i = 0; i < 1000; i++)
		fill += "\tvar a" + std::to_string(i) + " = " + std::to_string(i) + "\n";
	fill += "\treturn a999\n";
	std::string fill_large = "func fill_large():\n";
	for (int i = 0; i < 3000; i++)
		fill_large += "\tvar b" + std::to_string(i) + " = [" + std::to_string(i) + "]\n";
	fill_large += "\treturn b2999[0]\n";
	Job main_job;
	main_job.script = compile(deep_down(1000) + fill + fill_large + "func deep():\n\treturn down(6)\n" +
	        "func fresh():\n\tvar x\n\tvar y\n\tvar z\n\treturn str(typeof(x) + typeof(y) + typeof(z))\n");
	ASSERT_TRUE(main_job.script.is_valid() && main_job.script->is_valid());
	Job thread_job;
	thread_job.script = main_job.script;
	run_sequence(&main_job);
	Thread *thread = Thread::create(run_sequence, &thread_job);
	ASSERT_NE(thread, nullptr);
	Thread::wait_to_finish(thread);
	memdelete(thread);
	for (const Job *job : { &main_job, &thread_job }) {
		EXPECT_EQ(text_of(job->result), "String:0 999 0 2999 0 6 0 0 ");
		EXPECT_TRUE(job->errors.empty()) << job->errors[0];
	}
}

/* A call suspended on the main thread, resumed on an engine thread whose
 * stack has none of its frames: it recurses there and returns. */
TEST_F(KXValueStackTest, ResumedOnAnotherThread) {
	Ref<KXScript> script = compile(deep_down(1000) + "func gen(k):\n\tvar keep = [k]\n\tvar got = yield()\n\treturn keep[0] + got + down(8)\n");
	ASSERT_TRUE(script.is_valid() && script->is_valid());
	Ref<Reference> owner = memnew(Reference);
	KXInstance *instance = kx_attach(owner.ptr(), script);
	const Variant k = 7;
	const Variant *args[1] = { &k };
	Variant::CallError err;
	struct Resume {
		Ref<KXFunctionState> state;
		Variant result;
		size_t reports = 0;
	} resume;
	resume.state = instance->call("gen", args, 1, err);
	ASSERT_TRUE(resume.state.is_valid());
	auto body = [](void *p_resume) {
		Resume *r = static_cast<Resume *>(p_resume);
		ReportCapture capture;
		r->result = r->state->resume(3);
		r->reports = capture.count();
	};
	Thread *thread = Thread::create(body, &resume);
	ASSERT_NE(thread, nullptr);
	Thread::wait_to_finish(thread);
	memdelete(thread);
	EXPECT_EQ(text_of(resume.result), "int:18");
	EXPECT_EQ(resume.reports, 0u);
	EXPECT_FALSE(resume.state->is_valid());
	resume.state = Ref<KXFunctionState>();
	owner->set_script_instance(nullptr);
}

} // namespace
