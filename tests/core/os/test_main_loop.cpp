// MainLoop as a script drives it: each call forwarded to the attached script
// with its arguments up to the first empty one, the results of iteration and
// idle converted to bool, init attaching the init script and finish removing
// it; without a script every call does nothing and answers false.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "core/os/main_loop.h"
#include "tests/core/script_stubs.h"

namespace {

struct Call {
	std::string method;
	std::vector<Variant> args;
};

/* Records every call with its arguments and answers from `answers`. */
class RecordingInstance : public StubInstance {
public:
	std::vector<Call> *calls = nullptr;
	Dictionary answers; // by method name; a method without one is missing

	using ScriptInstance::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		Call c;
		c.method = String(p_method).utf8().get_data();
		for (int i = 0; i < p_argcount; i++)
			c.args.push_back(*p_args[i]);
		calls->push_back(c);
		const Variant *answer = answers.getptr(String(p_method));
		if (!answer) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		return *answer;
	}
};

class RecordingScript : public StubScript {
public:
	std::vector<Call> calls;
	Dictionary answers;
	int instances = 0;

	ScriptInstance *instance_create(Object *) override {
		RecordingInstance *instance = memnew(RecordingInstance);
		instance->calls = &calls;
		instance->answers = answers;
		instance->script = Ref<Script>(this);
		instances++;
		return instance;
	}
};

std::vector<std::string> methods(const std::vector<Call> &p_calls) {
	std::vector<std::string> out;
	for (const Call &c : p_calls)
		out.push_back(c.method);
	return out;
}

} // namespace

TEST(MainLoop, WithoutAScriptNothingHappens) {
	MainLoop *loop = memnew(MainLoop);
	EXPECT_FALSE(loop->iteration(0.5f));
	EXPECT_FALSE(loop->idle(0.5f));
	InputEvent ev;
	loop->input_event(ev);
	loop->input_text("x");
	loop->drop_files(Vector<String>(), 0);
	loop->init(); // no init script: still none
	EXPECT_EQ(loop->get_script_instance(), nullptr);
	loop->finish();
	EXPECT_EQ(loop->get_script_instance(), nullptr);
	EXPECT_TRUE(loop->get_script().is_null());
	memdelete(loop);
}

TEST(MainLoop, ForwardsEachCallToItsScript) {
	Ref<RecordingScript> script = memnew(RecordingScript);
	MainLoop *loop = memnew(MainLoop);
	loop->set_init_script(script);
	EXPECT_EQ(script->instances, 0); // only at init
	loop->init();
	ASSERT_NE(loop->get_script_instance(), nullptr);
	EXPECT_EQ(script->instances, 1);

	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = 65;
	loop->input_event(ev);
	loop->input_text(""); // an empty String is a value: one argument
	loop->input_text("abc");
	EXPECT_FALSE(loop->iteration(0.25f)); // a missing method answers false
	EXPECT_FALSE(loop->idle(0.125f));
	Vector<String> files;
	files.push_back("a.png");
	loop->drop_files(files, 2);

	const std::vector<Call> &calls = script->calls;
	ASSERT_EQ(methods(calls), std::vector<std::string>({ "_initialize", "_input_event", "_input_text", "_input_text", "_iteration", "_idle", "_drop_files" }));
	EXPECT_TRUE(calls[0].args.empty());
	ASSERT_EQ(calls[1].args.size(), 1u);
	EXPECT_TRUE(InputEvent(calls[1].args[0]) == ev);
	ASSERT_EQ(calls[2].args.size(), 1u);
	EXPECT_EQ(calls[2].args[0].get_type(), Variant::STRING);
	EXPECT_EQ(String(calls[2].args[0]), "");
	ASSERT_EQ(calls[3].args.size(), 1u);
	EXPECT_EQ(String(calls[3].args[0]), "abc");
	ASSERT_EQ(calls[4].args.size(), 1u);
	EXPECT_EQ(float(calls[4].args[0]), 0.25f);
	ASSERT_EQ(calls[5].args.size(), 1u);
	EXPECT_EQ(float(calls[5].args[0]), 0.125f);
	ASSERT_EQ(calls[6].args.size(), 2u);
	StringArray dropped = calls[6].args[0];
	ASSERT_EQ(dropped.size(), 1);
	EXPECT_EQ(dropped[0], "a.png");
	EXPECT_EQ(int(calls[6].args[1]), 2);

	script->calls.clear();
	loop->finish();
	EXPECT_EQ(methods(script->calls), std::vector<std::string>({ "_finalize" }));
	EXPECT_EQ(loop->get_script_instance(), nullptr);
	EXPECT_TRUE(loop->get_script().is_null());
	script->calls.clear();
	loop->finish(); // nothing left to finish
	EXPECT_TRUE(script->calls.empty());
	memdelete(loop);
}

TEST(MainLoop, ResultsAreConvertedToBool) {
	struct Row {
		Variant answer;
		bool result;
	} rows[] = {
		{ true, true },
		{ false, false },
		{ 1, true },
		{ 0, false },
		{ String("x"), true },
		{ Variant(), false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(String(row.answer).utf8().get_data());
		Ref<RecordingScript> script = memnew(RecordingScript);
		script->answers["_iteration"] = row.answer;
		script->answers["_idle"] = row.answer;
		MainLoop *loop = memnew(MainLoop);
		loop->set_init_script(script);
		loop->init();
		EXPECT_EQ(loop->iteration(0.1f), row.result);
		EXPECT_EQ(loop->idle(0.1f), row.result);
		loop->finish();
		memdelete(loop);
	}
}

TEST(MainLoop, InitScriptTakesEffectAtInit) {
	Ref<RecordingScript> first = memnew(RecordingScript);
	Ref<RecordingScript> second = memnew(RecordingScript);
	MainLoop *loop = memnew(MainLoop);
	loop->set_init_script(first);
	loop->set_init_script(second); // the old one is released
	EXPECT_EQ(first->reference_get_count(), 1);
	loop->init();
	EXPECT_EQ(first->instances, 0);
	EXPECT_EQ(second->instances, 1);
	EXPECT_EQ(methods(second->calls), std::vector<std::string>({ "_initialize" }));
	loop->finish();
	memdelete(loop);
	EXPECT_EQ(second->reference_get_count(), 1); // the destructor let go
}

/* An instance whose callbacks let go of the loop's script, as a script's
 * set_script(null) does, then go on using themselves: each notes whether it
 * was deleted while one of its calls ran. */
class ReplacingInstance : public StubInstance {
public:
	Object *owner = nullptr;
	bool through_call = false; // set_script called as a script's call of the bound method makes it
	bool *deleted_while_running = nullptr;
	bool *deleted = nullptr;
	int running = 0;
	std::string seen;

	using ScriptInstance::call;
	Variant call(const StringName &p_method, const Variant **, int, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		running++;
		if (p_method == StringName("_initialize") || p_method == StringName("_idle")) {
			if (through_call) {
				ObjectBusy busy(owner); // as the call of a bound method marks it
				owner->set_script(RefPtr());
			} else {
				owner->set_script(RefPtr());
			}
			seen = String(p_method).utf8().get_data(); // the instance is still whole
		}
		running--;
		return Variant();
	}
	~ReplacingInstance() override {
		if (running)
			*deleted_while_running = true;
		*deleted = true;
	}
};

class ReplacingScript : public StubScript {
public:
	bool through_call = false;
	bool deleted_while_running = false;
	bool deleted = false;

	ScriptInstance *instance_create(Object *p_owner) override {
		ReplacingInstance *instance = memnew(ReplacingInstance);
		instance->owner = p_owner;
		instance->through_call = through_call;
		instance->deleted_while_running = &deleted_while_running;
		instance->deleted = &deleted;
		instance->script = Ref<Script>(this);
		return instance;
	}
};

/* A script that replaces its own script from one of the loop's callbacks
 * runs that callback to its end on the old instance, which goes once the
 * callback returns. */
TEST(MainLoop, ACallbackThatReplacesItsScriptRunsToItsEnd) {
	for (bool through_call : { false, true }) {
		for (const char *callback : { "_initialize", "_idle" }) {
			SCOPED_TRACE(std::string(callback) + (through_call ? ", bound set_script" : ", set_script"));
			Ref<ReplacingScript> script = memnew(ReplacingScript);
			script->through_call = through_call;
			MainLoop *loop = memnew(MainLoop);
			if (std::string(callback) == "_initialize") {
				loop->set_init_script(script);
				loop->init();
			} else {
				loop->set_script(script.get_ref_ptr());
				EXPECT_FALSE(loop->idle(0.1f));
			}
			EXPECT_EQ(loop->get_script_instance(), nullptr);
			EXPECT_TRUE(script->deleted);
			EXPECT_FALSE(script->deleted_while_running);
			loop->finish();
			memdelete(loop);
		}
	}
}

TEST(MainLoop, ScriptInterface) {
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("MainLoop"), StringName("Object"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("MainLoop"));

	List<MethodInfo> list;
	ObjectTypeDB::get_method_list("MainLoop", &list, true);
	std::vector<std::pair<int, std::string>> numbered; // bindings are numbered in binding order
	for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next()) {
		MethodBind *bind = ObjectTypeDB::get_method("MainLoop", E->get().name);
		numbered.push_back({ bind->get_method_id(), E->get().name.utf8().get_data() });
		EXPECT_EQ(bind->get_default_argument_count(), 0) << numbered.back().second;
	}
	std::sort(numbered.begin(), numbered.end());
	std::vector<std::string> names;
	for (const auto &n : numbered)
		names.push_back(n.second);
	EXPECT_EQ(names, std::vector<std::string>({ "input_event", "input_text", "init", "iteration", "idle", "finish" }));

	const struct {
		const char *name;
		int value;
	} constants[] = {
		{ "NOTIFICATION_WM_MOUSE_ENTER", 3 },
		{ "NOTIFICATION_WM_MOUSE_EXIT", 4 },
		{ "NOTIFICATION_WM_FOCUS_IN", 5 },
		{ "NOTIFICATION_WM_FOCUS_OUT", 6 },
		{ "NOTIFICATION_WM_QUIT_REQUEST", 7 },
		{ "NOTIFICATION_WM_UNFOCUS_REQUEST", 8 },
		{ "NOTIFICATION_OS_MEMORY_WARNING", 9 },
	};
	for (const auto &c : constants) {
		bool found = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("MainLoop", c.name, &found), c.value) << c.name;
		EXPECT_TRUE(found) << c.name;
	}

	// Scripts reach the loop through the bindings; a call by name asks the
	// script first (it has no "iteration" of its own) and then the binding.
	Ref<RecordingScript> script = memnew(RecordingScript);
	script->answers["_iteration"] = true;
	MainLoop *loop = memnew(MainLoop);
	loop->set_init_script(script);
	loop->call("init");
	EXPECT_TRUE(bool(loop->call("iteration", 0.5)));
	loop->call("input_text", "t");
	loop->call("finish");
	EXPECT_EQ(methods(script->calls), std::vector<std::string>({ "_initialize", "iteration", "_iteration", "input_text", "_input_text", "finish", "_finalize" }));
	memdelete(loop);
}
