// Calls by name on objects: "free", the script instance before the class,
// the convenience forms, callv, the multilevel forms, has_method and the
// method list, and the script-facing "call".
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/method_bind.h"
#include "core/object.h"
#include "tests/core/bind_probe.h"
#include "tests/core/script_stubs.h"
#include "tests/support/report_capture.h"

namespace {
/* Answers the methods it is told about with the error it is told, "from
 * script" as the result; every other name is missing. */
class AnsweringInstance : public StubInstance {
public:
	// Keyed by the UTF-8 text of the method name. An entry makes has_method true and puts the name
	// in the method list whatever error it holds, so a name can be "present" and still answer a
	// call with METHOD_NOT_FOUND.
	std::map<std::string, Variant::CallError::Error> answers;

	using StubInstance::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		// The base has to run first: it writes its own error into r_error, and the entry looked up
		// below then replaces it. In the other order the base's answer would win for each name.
		StubInstance::call(p_method, p_args, p_argcount, r_error); // logs, reports the method missing
		auto it = answers.find(String(p_method).utf8().get_data());
		if (it != answers.end())
			r_error.error = it->second;
		// Returned beside an error as well, so a test can tell whose result reached the caller
		// even when the call failed.
		return "from script";
	}
	bool has_method(const StringName &p_method) const override { return answers.count(String(p_method).utf8().get_data()) > 0; }
	void get_method_list(List<MethodInfo> *p_list) const override {
		for (const auto &answer : answers)
			p_list->push_back(MethodInfo(answer.first.c_str()));
	}
	// Both multilevel forms log the name without looking in answers, so they show that the script
	// was reached, not that it has the method.
	void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override {
		(void)p_args;
		(void)p_argcount;
		_log("multilevel " + std::string(String(p_method).utf8().get_data()));
	}
	void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override {
		(void)p_args;
		(void)p_argcount;
		_log("reversed " + std::string(String(p_method).utf8().get_data()));
	}
};

/* Logs its own "nothing" so multilevel order shows. */
class LoggingProbe : public BindProbe {
	OBJ_TYPE(LoggingProbe, BindProbe);

public:
	// Not owned. It must point at a live vector before logged() runs, which dereferences it
	// unchecked; the test shares one vector between the probe and its script instance.
	std::vector<std::string> *log = nullptr;
	void logged() { log->push_back("class"); }

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("logged", &LoggingProbe::logged); }
};

// Keeps the order of the list, so callers can check what comes first and last.
std::vector<std::string> method_names(const List<MethodInfo> &p_list) {
	std::vector<std::string> out;
	for (const List<MethodInfo>::Element *E = p_list.front(); E; E = E->next())
		out.push_back(E->get().name.utf8().get_data());
	return out;
}
} // namespace

TEST(ObjectCalls, TheScriptInstanceKeepsTheCallUnlessItReportsTheMethodMissing) {
	struct Row {
		// What the instance reports for "three"; error and result below are what the caller must
		// end up with.
		Variant::CallError::Error script_answer;
		Variant::CallError::Error error;
		Variant result;
	};
	// The class's three() builds a number from its arguments, a * 100 + b * 10 + c, so 1, 2, 3
	// give 123 and cannot be mistaken for the script's text. A bad argument or a wrong count means
	// the script does have the method, so its answer stands and the class is not tried.
	const Row rows[] = {
		{ Variant::CallError::CALL_OK, Variant::CallError::CALL_OK, "from script" },
		{ Variant::CallError::CALL_ERROR_BAD_ARGUMENT, Variant::CallError::CALL_ERROR_BAD_ARGUMENT, "from script" },
		{ Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS, Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS, "from script" },
		{ Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, "from script" },
		// The class answers after these two.
		{ Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND, Variant::CallError::CALL_OK, 123 },
		{ Variant::CallError::CALL_ERROR_NULL_INSTANCE, Variant::CallError::CALL_OK, 123 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(int(row.script_answer));
		BindProbe *probe = memnew(BindProbe);
		AnsweringInstance *instance = memnew(AnsweringInstance);
		instance->answers["three"] = row.script_answer;
		// The object takes the instance over and deletes it with itself, so the loop frees the
		// probe alone.
		probe->set_script_instance(instance);
		// Named variables because the argument array stores addresses, which must stay valid
		// during the call.
		const Variant a = 1, b = 2, c = 3;
		const Variant *args[3] = { &a, &b, &c };
		Variant::CallError err;
		EXPECT_EQ(probe->call("three", args, 3, err), row.result);
		EXPECT_EQ(err.error, row.error);
		// Read before the probe is deleted, since the instance goes with it.
		EXPECT_EQ(instance->last_argc, 3);
		memdelete(probe);
	}

	// Neither has it: the script's result stands beside the error.
	BindProbe *probe = memnew(BindProbe);
	Variant::CallError err;
	// Without a script instance the same failed lookup gives NIL, the contrast to the call below.
	EXPECT_EQ(probe->call("missing", nullptr, 0, err).get_type(), Variant::NIL);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	probe->set_script_instance(memnew(AnsweringInstance));
	EXPECT_EQ(probe->call("missing", nullptr, 0, err), Variant("from script"));
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	memdelete(probe);
}

TEST(ObjectCalls, FreeDeletesAPlainObjectAndIsRefusedForACountedOne) {
	std::vector<std::string> log;
	BindProbe *probe = memnew(BindProbe);
	AnsweringInstance *instance = memnew(AnsweringInstance);
	instance->log = &log;
	// The script would accept "free" if it were asked, so its silence in the log proves that the
	// name is handled before the script instance.
	instance->answers["free"] = Variant::CallError::CALL_OK;
	probe->set_script_instance(instance);
	// Taken while the probe lives: after the call the pointer is dead, and looking up the ID is
	// how the test can tell that the object is gone.
	uint32_t id = probe->get_instance_ID();
	EXPECT_TRUE(probe->has_method("free"));
	Variant::CallError err;
	// Starts as a failure so that the CALL_OK expected below must have been written by the call.
	err.error = Variant::CallError::CALL_ERROR_NULL_INSTANCE;
	const Variant extra = 1;
	const Variant *args[1] = { &extra };
	Variant result = probe->call("free", args, 1, err); // no count check first
	EXPECT_EQ(result.get_type(), Variant::NIL);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	EXPECT_EQ(log, std::vector<std::string>({ "script 1", "instance deleted" })); // the script heard PREDELETE, never the call

	// Handles still hold a counted object: deleting it would leave them dangling.
	Ref<ProbeTarget> target;
	target.instance();
	// The name is still reported as present, although calling it on a counted object is refused.
	EXPECT_TRUE(target->has_method("free"));
	ReportCapture capture;
	EXPECT_EQ(target->call("free", nullptr, 0, err).get_type(), Variant::NIL);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	target->call_multilevel("free", nullptr, 0);
	// One report from call and one from call_multilevel, with the same text.
	EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "Can't 'free' a reference (class 'ProbeTarget'): it is deleted when its last handle goes."));
	EXPECT_EQ(capture.last().file, "core/object.cpp");
	// The refused calls left the count as it was: the one handle still owns the object.
	EXPECT_EQ(target->reference_get_count(), 1);

	// call_multilevel frees a plain object too.
	Object *plain_object = memnew(Object);
	id = plain_object->get_instance_ID();
	plain_object->call_multilevel("free", nullptr, 0);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST(ObjectCalls, ConvenienceFormsPassTheArgumentsBeforeTheFirstNil) {
	BindProbe *probe = memnew(BindProbe);
	AnsweringInstance *instance = memnew(AnsweringInstance);
	probe->set_script_instance(instance);
	struct Row {
		std::vector<Variant> given; // five values
		int argc;
	};
	// The first nil ends the arguments, even when values follow it: 1, nil, 3 passes one argument,
	// and nil, 5 passes none.
	const Row rows[] = {
		{ { Variant(), 5, Variant(), Variant(), Variant() }, 0 },
		{ { 1, Variant(), 3, Variant(), Variant() }, 1 },
		{ { 1, 2, 3, Variant(), Variant() }, 3 },
		{ { 1, 2, 3, 4, 5 }, 5 },
	};
	for (const Row &row : rows) {
		probe->got.clear();
		Variant result = probe->call("three", row.given[0], row.given[1], row.given[2], row.given[3], row.given[4]);
		EXPECT_EQ(instance->last_argc, row.argc);
		std::vector<Variant> expected;
		// Arguments that were not passed arrive as 0, so 1, nil, 3 reaches three() as 1, 0, 0.
		// With five given, the script sees all five and three() gets the first three.
		for (int i = 0; i < 3; i++)
			expected.push_back(i < row.argc ? row.given[i] : Variant(0));
		EXPECT_EQ(probe->got, expected);
		instance->last_argc = -1;
		probe->call_multilevel("three", row.given[0], row.given[1], row.given[2], row.given[3], row.given[4]);
		EXPECT_EQ(probe->got, expected);
	}

	Array three_args;
	three_args.push_back(4);
	three_args.push_back(Variant()); // kept: callv passes the whole array
	three_args.push_back(6);
	// 4 * 100 + 0 * 10 + 6: the nil in the middle counts as 0 but keeps its place, so 6 stays the
	// third argument. The convenience form would have stopped after the 4.
	EXPECT_EQ(probe->callv("three", three_args), Variant(406));
	EXPECT_EQ(instance->last_argc, 3);
	EXPECT_EQ(probe->callv("three", Array()), Variant(0));
	EXPECT_EQ(instance->last_argc, 0);
	memdelete(probe);
}

TEST(ObjectCalls, MultilevelCallsReachTheScriptAndTheClassInTheirOrders) {
	std::vector<std::string> log;
	LoggingProbe *probe = memnew(LoggingProbe);
	AnsweringInstance *instance = memnew(AnsweringInstance);
	instance->log = &log;
	probe->log = &log;
	probe->set_script_instance(instance);

	probe->call_multilevel("logged", nullptr, 0);
	probe->call_multilevel_reversed("logged", nullptr, 0);
	// The first two entries come from call_multilevel, script before class; the last two from the
	// reversed form, class before script.
	EXPECT_EQ(log, std::vector<std::string>({ "multilevel logged", "class", "class", "reversed logged" }));

	ReportCapture capture;
	probe->call_multilevel("missing", nullptr, 0); // neither has it: nothing happens
	probe->call_multilevel_reversed("missing", nullptr, 0);
	EXPECT_TRUE(capture.empty());
	probe->set_script_instance(nullptr);
	memdelete(probe);
}

TEST(ObjectCalls, HasMethodAndTheMethodListAskTheClassChainAndTheScript) {
	LoggingProbe *probe = memnew(LoggingProbe);
	EXPECT_TRUE(probe->has_method("logged"));
	EXPECT_TRUE(probe->has_method("three")); // the parent's
	EXPECT_TRUE(probe->has_method("get_instance_ID")); // Object's
	EXPECT_FALSE(probe->has_method("scripted"));
	AnsweringInstance *instance = memnew(AnsweringInstance);
	instance->answers["scripted"] = Variant::CallError::CALL_OK;
	probe->set_script_instance(instance);
	// The class answered false for this name just above; the script instance alone changes the
	// answer.
	EXPECT_TRUE(probe->has_method("scripted"));

	List<MethodInfo> list;
	probe->get_method_list(&list);
	std::vector<std::string> names = method_names(list);
	ASSERT_FALSE(names.empty());
	EXPECT_EQ(names.front(), "logged"); // the class itself first
	EXPECT_EQ(names.back(), "scripted"); // the script last
	// "three" comes from the parent and "call" from Object, so the list covers the whole class
	// chain.
	EXPECT_NE(std::find(names.begin(), names.end(), "three"), names.end());
	EXPECT_NE(std::find(names.begin(), names.end(), "call"), names.end());
	// Collecting from several class levels must not repeat a name.
	EXPECT_EQ(std::count(names.begin(), names.end(), "get_type"), 1);
	memdelete(probe);
}

TEST(ObjectCalls, TheScriptFacingCallChecksItsMethodName) {
	BindProbe *probe = memnew(BindProbe);
	struct Row {
		// The whole argument list of "call": the method name first, then what is passed on to that
		// method.
		std::vector<Variant> args;
		Variant::CallError::Error error;
		// Compared on success too, where argument and expected must still hold 0 and NIL.
		int argument;
		Variant::Type expected;
		Variant result;
	};
	// The name is taken off before the rest is passed on: "three", 1, 2, 3 calls three(1, 2, 3)
	// and gives 123, while the name alone gives 0 from the defaults.
	const Row rows[] = {
		{ {}, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 0, Variant::NIL, Variant() },
		{ { 5 }, Variant::CallError::CALL_ERROR_BAD_ARGUMENT, 0, Variant::STRING, Variant() },
		{ { StringName("three") }, Variant::CallError::CALL_OK, 0, Variant::NIL, 0 }, // a name value is a STRING
		{ { "three", 1, 2, 3 }, Variant::CallError::CALL_OK, 0, Variant::NIL, 123 },
		{ { "missing" }, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND, 0, Variant::NIL, Variant() },
	};
	for (const Row &row : rows) {
		// Points into row.args, which outlives both calls. For the empty row data() may be null,
		// and the count of 0 says there is nothing to read.
		std::vector<const Variant *> ptrs;
		for (const Variant &v : row.args)
			ptrs.push_back(&v);
		Variant::CallError err;
		// "call" is itself looked up by name here, so an error from the inner call, such as the
		// one for "missing", has to travel out through this same err.
		Variant result = probe->call("call", ptrs.data(), (int)ptrs.size(), err);
		EXPECT_EQ(err.error, row.error);
		EXPECT_EQ(err.argument, row.argument);
		EXPECT_EQ(err.expected, row.expected);
		EXPECT_EQ(result, row.result);

		// The deferred form makes the same checks and queues the rest.
		err = Variant::CallError();
		result = probe->call("call_deferred", ptrs.data(), (int)ptrs.size(), err);
		// Whether the method exists is not checked when the call is queued, so "missing" succeeds
		// here; a missing or badly typed name still fails at once.
		EXPECT_EQ(err.error, row.error == Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND ? Variant::CallError::CALL_OK : row.error);
		EXPECT_EQ(result.get_type(), Variant::NIL);
	}

	Array args;
	args.push_back(9);
	args.push_back(8);
	const Variant name = "three", array = args;
	const Variant *callv_args[2] = { &name, &array };
	Variant::CallError err;
	// 9 * 100 + 8 * 10 + 0: the array is unpacked into two arguments and the third takes its
	// default.
	EXPECT_EQ(probe->call("callv", callv_args, 2, err), Variant(980));
	memdelete(probe);
}
