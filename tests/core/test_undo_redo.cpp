// The undo/redo history as one scripted table per behaviour: recording
// refusals, nesting, both merge modes, the redo branch and the step limit with
// the objects they own, versions, freed targets, the variable-argument
// bindings, callbacks, and owned References released through their handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/method_bind.h"
#include "core/undo_redo.h"
#include "tests/core/pool_probe.h"
#include "tests/support/report_capture.h"

namespace {

std::vector<std::string> events; // what the targets were told, in order

/* A target with a method, a property and a count of deletions. */
class Target : public Object {
	OBJ_TYPE(Target, Object);

public:
	static inline int deleted = 0;
	std::string label;
	int value = 0;

	void note(const String &p_what) { events.push_back(label + ":" + std::string(p_what.utf8().get_data())); }
	void args(const Variant &p_a, const Variant &p_b, const Variant &p_c) {
		std::string text;
		for (const Variant *v : { &p_a, &p_b, &p_c })
			text += std::string(String(*v).utf8().get_data()) + ",";
		events.push_back(label + ":" + text);
	}
	void set_value(int p_value) {
		value = p_value;
		events.push_back(label + "=" + std::to_string(p_value));
	}
	int get_value() const { return value; }

	static void _bind_methods() {
		ObjectTypeDB::bind_method("note", &Target::note);
		ObjectTypeDB::bind_method("args", &Target::args, Variant(), Variant());
		ObjectTypeDB::bind_method("set_value", &Target::set_value);
		ObjectTypeDB::bind_method("get_value", &Target::get_value);
		ObjectTypeDB::add_property("Target", PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	}
	explicit Target(const std::string &p_label = "")
	    : label(p_label) {}
	~Target() { deleted++; }
};

/* A counted object owned by a history, counting its destructions. */
class Owned : public Reference {
	OBJ_TYPE(Owned, Reference);

public:
	static inline int destroyed = 0;
	~Owned() { destroyed++; }
};

/* A target that says when it is deleted. */
class Noted : public Target {
	OBJ_TYPE(Noted, Target);

public:
	explicit Noted(const std::string &p_label)
	    : Target(p_label) {}
	~Noted() { events.push_back("deleted " + label); }
};

struct History {
	UndoRedo *ur = memnew(UndoRedo);
	~History() {
		if (ur)
			memdelete(ur);
	}
};

} // namespace

TEST(UndoRedo, RecordingRefusalsAndNesting) {
	History h;
	Target *t = memnew(Target("t"));
	events.clear();
	{
		ReportCapture capture;
		h.ur->add_do_method(t, "note", "x");
		h.ur->add_do_property(t, "value", 1);
		h.ur->commit_action();
		h.ur->create_action("null");
		h.ur->add_do_method(nullptr, "note");
		h.ur->add_undo_reference(nullptr);
		h.ur->commit_action();
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' action_level<=0 ' is true.", "Condition ' action_level<=0 ' is true.", "Condition ' action_level<=0 ' is true.", "Parameter ' p_object ' is null.", "Parameter ' p_object ' is null." }));
	}
	EXPECT_TRUE(events.empty());

	// A nested pair adds to the outer action; only the outer commit runs it, once.
	h.ur->create_action("outer");
	h.ur->add_do_method(t, "note", "a");
	h.ur->create_action("inner", UndoRedo::MERGE_ALL);
	h.ur->add_do_method(t, "note", "b");
	h.ur->add_undo_method(t, "note", "undo b");
	h.ur->commit_action();
	EXPECT_TRUE(events.empty());
	{
		ReportCapture capture;
		h.ur->undo();
		h.ur->redo();
		h.ur->clear_history();
		EXPECT_EQ(h.ur->get_current_action_name(), "");
		EXPECT_EQ(capture.count(), 4u);
		EXPECT_EQ(capture.last().error, "Condition ' action_level>0 ' is true. returned: \"\"");
	}
	h.ur->commit_action();
	EXPECT_EQ(events, std::vector<std::string>({ "t:a", "t:b" }));
	EXPECT_EQ(h.ur->get_current_action_name(), "outer");
	h.ur->undo();
	EXPECT_EQ(events.back(), "t:undo b");
	EXPECT_EQ(h.ur->get_current_action_name(), "null"); // the refused step's empty action
	memdelete(t);
}

TEST(UndoRedo, ScriptedHistory) {
	History h;
	Target *t = memnew(Target("t"));
	const int deleted_before = Target::deleted;
	events.clear();

	// Each step: name, mode, new value, previous value, then what runs at commit.
	auto step = [&](const char *p_name, int p_mode, int p_to, int p_from) {
		h.ur->create_action(p_name, p_mode);
		h.ur->add_do_property(t, "value", p_to);
		h.ur->add_undo_property(t, "value", p_from);
		h.ur->commit_action();
	};

	EXPECT_EQ(h.ur->get_version(), 1u);
	step("move", UndoRedo::MERGE_DISABLE, 1, 0);
	EXPECT_EQ(h.ur->get_version(), 2u);
	h.ur->undo();
	EXPECT_EQ(h.ur->get_version(), 1u);
	h.ur->redo();
	EXPECT_EQ(h.ur->get_version(), 2u);

	// MERGE_ENDS: the second step's do, the first step's undo.
	step("drag", UndoRedo::MERGE_ENDS, 2, 1);
	step("drag", UndoRedo::MERGE_ENDS, 3, 2);
	EXPECT_EQ(events, std::vector<std::string>({ "t=1", "t=0", "t=1", "t=2", "t=3" }));
	h.ur->undo();
	EXPECT_EQ(t->value, 1);
	h.ur->redo();
	EXPECT_EQ(events.back(), "t=3");

	// MERGE_ALL: committing again runs the first step's do before the second's.
	events.clear();
	step("paint", UndoRedo::MERGE_ALL, 10, 3);
	step("paint", UndoRedo::MERGE_ALL, 11, 10);
	EXPECT_EQ(events, std::vector<std::string>({ "t=10", "t=10", "t=11" }));
	events.clear();
	h.ur->undo();
	EXPECT_EQ(events, std::vector<std::string>({ "t=3", "t=10" })); // undo operations in recorded order

	// MERGE_ENDS after another name opens a new action and records its undo.
	h.ur->redo();
	step("other", UndoRedo::MERGE_ENDS, 20, 11);
	h.ur->undo();
	EXPECT_EQ(t->value, 11);
	uint64_t v = h.ur->get_version();
	h.ur->clear_history();
	EXPECT_EQ(h.ur->get_version(), v);
	EXPECT_EQ(h.ur->get_current_action_name(), "");

	// A nil argument cuts the call's list; the binding keeps five values.
	events.clear();
	h.ur->create_action("args");
	h.ur->add_do_method(t, "args", 1, Variant(), 3);
	Variant::CallError ce;
	Variant obj = t, name = "args", a = 7, b = 8, c = 9;
	const Variant *eight[] = { &obj, &name, &a, &b, &c, &a, &b, &c, &a, &b };
	h.ur->call("add_undo_method", eight, 10, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	h.ur->commit_action();
	EXPECT_EQ(events, std::vector<std::string>({ "t:1,,," })); // args(1) with its defaults
	{
		ReportCapture capture; // five values to a three-argument method: refused by the call, ignored
		h.ur->undo();
	}
	const struct {
		std::vector<Variant> args;
		Variant::CallError::Error error;
		int argument;
		Variant::Type expected;
	} bad[] = {
		{ { obj }, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 0, Variant::NIL },
		{ { 5, name }, Variant::CallError::CALL_ERROR_BAD_ARGUMENT, 0, Variant::OBJECT },
		{ { obj, 5 }, Variant::CallError::CALL_ERROR_BAD_ARGUMENT, 1, Variant::STRING },
	};
	for (const auto &row : bad) {
		for (const char *method : { "add_do_method", "add_undo_method" }) {
			std::vector<const Variant *> args;
			for (const Variant &v2 : row.args)
				args.push_back(&v2);
			Variant::CallError err;
			h.ur->call(method, args.data(), (int)args.size(), err);
			EXPECT_EQ(err.error, row.error) << method;
			EXPECT_EQ(err.argument, row.argument) << method;
			if (row.error == Variant::CallError::CALL_ERROR_BAD_ARGUMENT) {
				EXPECT_EQ(err.expected, row.expected) << method;
			}
		}
	}

	// A freed target: the history is cleared, reported, and redo does nothing.
	Target *gone = memnew(Target("gone"));
	h.ur->create_action("lose");
	h.ur->add_do_method(t, "note", "kept");
	h.ur->add_undo_method(gone, "note", "never");
	h.ur->commit_action();
	memdelete(gone);
	events.clear();
	v = h.ur->get_version();
	{
		ReportCapture capture;
		h.ur->undo();
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !obj ' is true." }));
		EXPECT_EQ(capture.last().function, "_process_operation_list");
	}
	EXPECT_EQ(h.ur->get_version(), v - 1);
	EXPECT_EQ(h.ur->get_current_action_name(), "");
	h.ur->redo();
	EXPECT_TRUE(events.empty());
	EXPECT_EQ(Target::deleted, deleted_before + 1);
	memdelete(t);
}

TEST(UndoRedo, OwnedObjectsAndLimits) {
	Target *t = memnew(Target("t"));
	int deleted = Target::deleted;
	{
		History h;
		// A do reference made by an action is deleted when a new action cuts the undone branch.
		Target *made = memnew(Target("made"));
		h.ur->create_action("make");
		h.ur->add_do_reference(made);
		h.ur->add_undo_method(t, "note", "unmake");
		h.ur->commit_action();
		h.ur->undo();
		EXPECT_EQ(Target::deleted, deleted);
		h.ur->create_action("next");
		h.ur->add_do_method(t, "note", "next");
		h.ur->commit_action();
		EXPECT_EQ(Target::deleted, deleted + 1);

		// With max_steps 2 the third commit drops the oldest and deletes its undo references.
		h.ur->clear_history();
		h.ur->set_max_steps(2);
		EXPECT_EQ(h.ur->get_max_steps(), 2);
		Target *removed = memnew(Target("removed"));
		const char *names[] = { "one", "two", "three" };
		for (int i = 0; i < 3; i++) {
			h.ur->create_action(names[i]);
			h.ur->add_do_method(t, "note", names[i]);
			if (i == 0)
				h.ur->add_undo_reference(removed);
			h.ur->commit_action();
		}
		EXPECT_EQ(Target::deleted, deleted + 2);
		EXPECT_EQ(h.ur->get_current_action_name(), "three");
		h.ur->undo();
		h.ur->undo();
		h.ur->undo(); // the oldest is gone: nothing more to undo
		EXPECT_EQ(h.ur->get_current_action_name(), "");

		// A merge of the ends deletes the do references it empties.
		Target *first = memnew(Target("first"));
		h.ur->redo();
		h.ur->redo();
		h.ur->create_action("m", UndoRedo::MERGE_ENDS);
		h.ur->add_do_reference(first);
		h.ur->commit_action();
		h.ur->create_action("m", UndoRedo::MERGE_ENDS);
		h.ur->commit_action();
		EXPECT_EQ(Target::deleted, deleted + 3);

		// Owned References are released through their handle, never deleted
		// outright: one still held elsewhere survives the history.
		int destroyed = Owned::destroyed;
		Ref<Owned> kept = memnew(Owned);
		h.ur->set_max_steps(-1);
		h.ur->create_action("refs");
		h.ur->add_undo_reference(kept.ptr());
		h.ur->add_undo_reference(memnew(Owned));
		h.ur->commit_action();
		h.ur->clear_history();
		EXPECT_EQ(Owned::destroyed, destroyed + 1);
		EXPECT_EQ(kept->reference_get_count(), 1);

		// The destructor clears the history, deleting what it owns.
		Target *last = memnew(Target("last"));
		h.ur->create_action("last");
		h.ur->add_undo_reference(last);
		h.ur->commit_action();
	}
	EXPECT_EQ(Target::deleted, deleted + 4);

	// Open while destroyed: reported, owned objects left alone.
	{
		History h;
		h.ur->create_action("open");
		h.ur->add_undo_reference(t);
		ReportCapture capture;
		memdelete(h.ur);
		h.ur = nullptr;
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' action_level>0 ' is true." }));
	}
	EXPECT_EQ(Target::deleted, deleted + 4);
	memdelete(t);
}

TEST(UndoRedo, Callbacks) {
	History h;
	Target *t = memnew(Target("t"));
	std::vector<std::string> log;
	h.ur->set_commit_notify_callback([](void *p_ud, const String &p_name) { static_cast<std::vector<std::string> *>(p_ud)->push_back("commit " + std::string(p_name.utf8().get_data())); }, &log);
	h.ur->set_method_notify_callback([](void *p_ud, Object *, const StringName &p_name, const Variant &p_a, const Variant &, const Variant &, const Variant &, const Variant &) { static_cast<std::vector<std::string> *>(p_ud)->push_back("method " + std::string(String(p_name).utf8().get_data()) + " " + std::string(String(p_a).utf8().get_data())); }, &log);
	h.ur->set_property_notify_callback([](void *p_ud, Object *, const StringName &p_name, const Variant &p_value) { static_cast<std::vector<std::string> *>(p_ud)->push_back("property " + std::string(String(p_name).utf8().get_data()) + " " + std::to_string(int(p_value))); }, &log);
	h.ur->create_action("act");
	h.ur->add_do_method(t, "note", "x");
	h.ur->add_do_property(t, "value", 4);
	h.ur->commit_action();
	EXPECT_EQ(log, std::vector<std::string>({ "method note x", "property value 4", "commit act" }));
	memdelete(t);
	h.ur->set_commit_notify_callback(nullptr, nullptr);
	h.ur->set_method_notify_callback(nullptr, nullptr);
	h.ur->set_property_notify_callback(nullptr, nullptr);
	h.ur->clear_history();
}

// Clearing frees the redo branch's do references, then each action's undo
// references oldest first; a long history clears with no more pool requests
// than recording it made (removing the oldest one at a time shifted the rest
// down at each step: n^2 / 2 action copies).
TEST(UndoRedo, ClearHistoryFreesOldestFirstInLinearTime) {
	events.clear();
	{
		History h;
		Noted *undo_c = nullptr;
		std::vector<Noted *> done; // made by actions still done: the world's, not the history's
		for (const char *name : { "a", "b", "c" }) {
			h.ur->create_action(name);
			done.push_back(memnew(Noted(std::string("do ") + name)));
			h.ur->add_do_reference(done.back());
			undo_c = memnew(Noted(std::string("undo ") + name));
			h.ur->add_undo_reference(undo_c);
			h.ur->commit_action();
		}
		h.ur->undo(); // "c" goes to the redo branch
		events.clear();
		h.ur->clear_history();
		// A dropped redo branch deletes its do references only.
		EXPECT_EQ(events, std::vector<std::string>({ "deleted do c", "deleted undo a", "deleted undo b" }));
		memdelete(undo_c);
		memdelete(done[0]);
		memdelete(done[1]);
		EXPECT_EQ(h.ur->get_current_action_name(), "");
		events.clear();
		h.ur->undo();
		h.ur->redo();
		EXPECT_TRUE(events.empty());

		// Recording goes on after a clear.
		Target *t = memnew(Target("t"));
		h.ur->create_action("after");
		h.ur->add_do_method(t, "note", "again");
		h.ur->commit_action();
		EXPECT_EQ(events, std::vector<std::string>({ "t:again" }));
		EXPECT_EQ(h.ur->get_current_action_name(), "after");
		h.ur->clear_history();

		// Clearing costs no more pool requests than recording made: each
		// block recorded is freed once, nothing is copied. Shifting the rest
		// of the history down at each removal copied every later action's
		// lists (n^2 / 2 copies). bench_undo_redo times the same clear.
		const int n = 20000;
		size_t recorded = 0, cleared = 0;
		{
			PoolProbe::Session probe;
			for (int i = 0; i < n; i++) {
				h.ur->create_action("step " + itos(i));
				h.ur->add_do_method(t, "set_value", i);
				h.ur->add_undo_method(t, "set_value", i - 1);
				h.ur->commit_action();
			}
			recorded = probe->alloc_sizes.size() + probe->realloc_sizes.size() + probe->frees;
		}
		{
			PoolProbe::Session probe;
			h.ur->clear_history();
			cleared = probe->alloc_sizes.size() + probe->realloc_sizes.size() + probe->frees;
		}
		EXPECT_EQ(h.ur->get_current_action_name(), "");
		EXPECT_GT(cleared, (size_t)n); // the actions' blocks were freed
		EXPECT_LE(cleared, recorded);
		memdelete(t);
	}
	events.clear();
}

namespace {

/* Another class with a "value" property of its own setter: a history moving
 * between the two classes must reach each one's setter. */
class OtherTarget : public Object {
	OBJ_TYPE(OtherTarget, Object);

public:
	int value = 0;
	void set_value(int p_value) {
		value = p_value;
		events.push_back("other=" + std::to_string(p_value));
	}
	int get_value() const { return value; }

	static void _bind_methods() {
		ObjectTypeDB::bind_method("set_value", &OtherTarget::set_value);
		ObjectTypeDB::bind_method("get_value", &OtherTarget::get_value);
		ObjectTypeDB::add_property("OtherTarget", PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	}
};

} // namespace

// An action's operations share one block, do and undo ones interleaved with
// a method's arguments after it: each list still runs in its own order, a
// merge of the ends keeps the undo operations with their arguments, and a
// setter found once per class is never used on another class.
TEST(UndoRedo, OneBlockPerActionAndSetterPerClass) {
	History h;
	Target *t = memnew(Target("t"));
	Noted *n = memnew(Noted("n")); // a subclass: the same setter through its parent
	OtherTarget *o = memnew(OtherTarget);
	events.clear();

	h.ur->create_action("mixed");
	h.ur->add_undo_method(t, "args", 4, Variant(), 6);
	h.ur->add_do_property(t, "value", 1);
	h.ur->add_do_method(t, "args", 1, 2, 3);
	h.ur->add_undo_property(o, "value", -1);
	h.ur->add_do_property(o, "value", 2);
	h.ur->add_undo_property(n, "value", -2);
	h.ur->add_do_property(n, "value", 3);
	h.ur->add_undo_method(t, "note", "u");
	h.ur->commit_action();
	EXPECT_EQ(events, std::vector<std::string>({ "t=1", "t:1,2,3,", "other=2", "n=3" }));
	events.clear();
	h.ur->undo();
	EXPECT_EQ(events, std::vector<std::string>({ "t:4,,,", "other=-1", "n=-2", "t:u" }));
	events.clear();
	h.ur->redo();
	EXPECT_EQ(events, std::vector<std::string>({ "t=1", "t:1,2,3,", "other=2", "n=3" }));

	// The merge drops the do operations between and after the undo ones.
	h.ur->create_action("mixed", UndoRedo::MERGE_ENDS);
	h.ur->add_do_method(t, "args", 7, 8, 9);
	h.ur->add_do_property(o, "value", 5);
	h.ur->add_undo_property(o, "value", 99); // ignored: the first undo stays
	h.ur->commit_action();
	events.clear();
	h.ur->undo();
	EXPECT_EQ(events, std::vector<std::string>({ "t:4,,,", "other=-1", "n=-2", "t:u" }));
	events.clear();
	h.ur->redo();
	EXPECT_EQ(events, std::vector<std::string>({ "t:7,8,9,", "other=5" }));

	// Property actions take one pool request each once the history has
	// room for its actions (the action list itself grows by doubling).
	h.ur->clear_history();
	const String name = "step", property = "value";
	const int count = 1000;
	size_t requests = 0;
	{
		PoolProbe::Session probe;
		for (int i = 0; i < count; i++) {
			h.ur->create_action(name);
			h.ur->add_do_property(i % 2 ? (Object *)o : (Object *)t, property, i);
			h.ur->add_undo_property(i % 2 ? (Object *)o : (Object *)t, property, i - 1);
			h.ur->commit_action();
		}
		requests = probe->alloc_sizes.size() + probe->realloc_sizes.size();
	}
	EXPECT_LE(requests, (size_t)count + 12);
	EXPECT_EQ(t->value, count - 2);
	EXPECT_EQ(o->value, count - 1);
	for (int i = 0; i < count; i++)
		h.ur->undo();
	EXPECT_EQ(t->value, -1);
	EXPECT_EQ(o->value, 0);
	h.ur->clear_history();
	events.clear();
	memdelete(o);
	memdelete(n);
	memdelete(t);
	events.clear();
}

namespace {

/* A target whose method does something to the history replaying it. */
class Meddler : public Object {
	OBJ_TYPE(Meddler, Object);

public:
	static inline UndoRedo *history = nullptr;
	static inline Target *target = nullptr;

	void poke(const String &p_what, const Variant &p_held) {
		(void)p_held; // only kept alive by the operation
		std::string what = p_what.utf8().get_data();
		events.push_back("poke " + what);
		if (what == "clear") {
			history->clear_history();
		} else if (what == "merge") {
			// Merges into the action being replayed and commits, replaying it anew.
			history->create_action("m", UndoRedo::MERGE_ENDS);
			history->add_do_method(target, "note", "merged");
			history->commit_action();
		} else if (what == "undo") {
			history->undo();
		} else if (what == "count") {
			events.push_back("destroyed " + std::to_string(Owned::destroyed));
		} else if (what == "clear, count") {
			history->clear_history();
			// The arguments stay what they were while the call runs.
			events.push_back("destroyed " + std::to_string(Owned::destroyed) + " " + p_what.utf8().get_data() + " " + std::to_string(p_held.get_type()));
		} else if (what == "merge all") {
			// Two more do operations into the two-entry action being replayed.
			history->create_action("two", UndoRedo::MERGE_ALL);
			history->add_do_method(target, "note", "m1");
			history->add_do_method(target, "note", "m2");
			history->commit_action();
		} else if (what == "grow") {
			// Enough new actions to move the history's list of actions.
			for (int i = 0; i < 300; i++) {
				history->create_action("g");
				history->add_do_property(target, "value", i);
				history->commit_action();
			}
		}
	}

	static void _bind_methods() {
		ObjectTypeDB::bind_method("poke", &Meddler::poke, Variant());
	}
};

} // namespace

// A replay whose calls clear the history, merge into the action being
// replayed or replay it again runs its own list to the end with the values
// recorded; what the history drops meanwhile stays alive until that replay
// is over, then goes.
TEST(UndoRedo, ReplayOutlivesTheHistoryItsCallsChange) {
	History h;
	Target *t = memnew(Target("t"));
	Meddler *m = memnew(Meddler);
	Meddler::history = h.ur;
	Meddler::target = t;
	const int destroyed = Owned::destroyed;
	const std::string before = std::to_string(destroyed);

	// Cleared from within: an owned object and a value only the history held
	// survive to the end of the replay.
	events.clear();
	h.ur->create_action("c");
	h.ur->add_do_method(t, "note", "a");
	h.ur->add_do_method(m, "poke", "clear", Variant(Ref<Owned>(memnew(Owned))));
	h.ur->add_do_method(m, "poke", "count");
	h.ur->add_undo_reference(memnew(Owned));
	h.ur->add_do_method(t, "note", "b");
	h.ur->commit_action();
	EXPECT_EQ(events, std::vector<std::string>({ "t:a", "poke clear", "poke count", "destroyed " + before, "t:b" }));
	EXPECT_EQ(Owned::destroyed, destroyed + 2);
	EXPECT_EQ(h.ur->get_current_action_name(), "");

	// Merged into while its undo runs: the undo list recorded goes on, the
	// merged action has the new do operation and the first undo ones.
	events.clear();
	h.ur->create_action("m");
	h.ur->add_do_method(t, "note", "d1");
	h.ur->add_undo_method(m, "poke", "merge");
	h.ur->add_undo_method(t, "note", "u1");
	h.ur->commit_action();
	const uint64_t v = h.ur->get_version();
	h.ur->undo();
	EXPECT_EQ(events, std::vector<std::string>({ "t:d1", "poke merge", "t:merged", "t:u1" }));
	EXPECT_EQ(h.ur->get_version(), v);
	events.clear();
	h.ur->redo();
	EXPECT_EQ(events, std::vector<std::string>({ "t:merged" }));

	// Replayed within its own replay, the inner replay merging into it: both
	// walks finish their lists as recorded.
	h.ur->clear_history();
	events.clear();
	h.ur->create_action("m");
	h.ur->add_do_method(m, "poke", "undo");
	h.ur->add_do_method(t, "note", "after");
	h.ur->add_undo_method(m, "poke", "merge");
	h.ur->add_undo_method(t, "note", "undone");
	h.ur->commit_action();
	EXPECT_EQ(events, std::vector<std::string>({ "poke undo", "poke merge", "t:merged", "t:undone", "t:after" }));
	events.clear();
	h.ur->redo();
	EXPECT_EQ(events, std::vector<std::string>({ "t:merged" }));

	// Cleared by its own undo list: the history is empty with nothing done,
	// a redo then does nothing, and the next action is recorded, undone and
	// redone as in a fresh history.
	h.ur->clear_history();
	h.ur->create_action("u");
	h.ur->add_undo_method(m, "poke", "clear");
	h.ur->commit_action();
	events.clear();
	{
		ReportCapture reports;
		h.ur->undo();
		h.ur->redo();
		h.ur->undo();
		EXPECT_TRUE(reports.empty());
	}
	EXPECT_EQ(events, std::vector<std::string>({ "poke clear" }));
	EXPECT_EQ(h.ur->get_current_action_name(), "");
	events.clear();
	h.ur->create_action("n");
	h.ur->add_do_method(t, "note", "n");
	h.ur->add_undo_method(t, "note", "not n");
	h.ur->commit_action();
	EXPECT_EQ(h.ur->get_current_action_name(), "n");
	h.ur->undo();
	EXPECT_EQ(h.ur->get_current_action_name(), "");
	h.ur->redo();
	EXPECT_EQ(h.ur->get_current_action_name(), "n");
	EXPECT_EQ(events, std::vector<std::string>({ "t:n", "t:not n", "t:n" }));

	// Actions of one or two operations keep them in the history's list of
	// actions: a replay whose call clears the history or moves that list
	// still runs the rest as recorded, with what it holds alive to its end.
	h.ur->clear_history();
	events.clear();
	h.ur->create_action("small");
	h.ur->add_do_method(m, "poke", "clear, count", Variant(Ref<Owned>(memnew(Owned))));
	h.ur->commit_action();
	EXPECT_EQ(events, std::vector<std::string>({ "poke clear, count", "destroyed " + std::to_string(destroyed + 2) + " clear, count " + std::to_string(Variant::OBJECT) }));
	EXPECT_EQ(Owned::destroyed, destroyed + 3);
	EXPECT_EQ(h.ur->get_current_action_name(), "");
	events.clear();
	h.ur->create_action("moved");
	h.ur->add_do_method(m, "poke", "grow");
	h.ur->add_do_method(t, "note", "after");
	h.ur->commit_action();
	ASSERT_EQ(events.size(), 302u); // the grow's 300 sets between
	EXPECT_EQ(events.front(), "poke grow");
	EXPECT_EQ(events[301], "t:after");
	EXPECT_EQ(t->value, 299);
	EXPECT_EQ(h.ur->get_current_action_name(), "g");

	// Merged into while its undo runs, the action outgrows the room it keeps
	// in itself: the undo goes on, the merged action holds all four.
	h.ur->clear_history();
	events.clear();
	h.ur->create_action("two");
	h.ur->add_do_method(t, "note", "x");
	h.ur->add_undo_method(m, "poke", "merge all");
	h.ur->commit_action();
	h.ur->undo();
	EXPECT_EQ(events, std::vector<std::string>({ "t:x", "poke merge all", "t:x", "t:m1", "t:m2" }));
	events.clear();
	h.ur->redo();
	EXPECT_EQ(events, std::vector<std::string>({ "t:x", "t:m1", "t:m2" }));

	h.ur->clear_history();
	EXPECT_EQ(Owned::destroyed, destroyed + 3);
	Meddler::history = nullptr;
	Meddler::target = nullptr;
	memdelete(m);
	memdelete(t);
	events.clear();
}
