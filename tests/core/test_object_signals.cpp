// Signals: emission order and one-shot removal as a table of scenes (the
// connections, what the handlers do, the call log and the reports), handlers
// that free targets or the emitter, declaration and connection errors, the
// listings and their Dictionary forms, both ends' deletion, deferred
// connections through the message queue, connections made out of order or
// removed while emissions are under way, and thousands of connections of
// one signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/message_queue.h"
#include "core/reference.h"
#include "tests/core/call_probe.h"
#include "tests/core/script_stubs.h"
#include "tests/support/report_capture.h"

namespace {

/* A class that declares a signal in the class database. */
class Emitter : public CallProbe {
	OBJ_TYPE(Emitter, CallProbe);

protected:
	// Declares the signal for the whole class, so connect accepts "pressed" without
	// add_user_signal. The tests below rely on two results of that: add_user_signal("pressed") is
	// refused, and the emitter holds an entry for "pressed" just while something is connected to
	// it.
	static void _bind_methods() { ObjectTypeDB::add_signal("Emitter", MethodInfo("pressed")); }

public:
	Emitter()
	    : CallProbe("e") {}
};

/* Never made with memnew, so its class never enters the class database. */
class Unregistered : public Object {
	// The test that uses this class first asserts that the database does not know the name. One
	// memnew of it anywhere in this program could register it and fail that assertion.
	OBJ_TYPE(Unregistered, Object);
};

/* A script that declares the signal "scripted". */
class SignalScript : public StubScript {
	OBJ_TYPE(SignalScript, StubScript);

public:
	bool can_instance() const override { return false; }
	// Must name the same signal as the list below. The test reads both sides: connect and
	// is_connected take "scripted" once the script is attached, and get_signal_list shows it at
	// the front.
	bool has_script_signal(const StringName &p_signal) const override { return p_signal == "scripted"; }
	void get_script_signal_list(List<MethodInfo> *r_signals) const override { r_signals->push_back(MethodInfo("scripted")); }
};

/* An emitter and three targets made after it, so their ids ascend e < a < b < c;
 * a message queue for the deferred connections. */
struct Scene {
	// Declared before the queue on purpose of order: members end in reverse, so the queue goes
	// while the globals still exist. The destructor's body runs before either, so the four objects
	// are freed while both are there.
	Globals globals;
	std::unique_ptr<MessageQueue> queue;
	Emitter *e;
	CallProbe *a, *b, *c;
	// Indexes are 0 for e, 1 for a, 2 for b and 3 for c. Handlers free these objects in the middle
	// of an emission, so the scene asks ObjectDB by id whether one still lives instead of reading
	// a pointer that may dangle.
	uint32_t ids[4];

	// No label is rejected: whatever is not a, b or c gives the emitter. A mistyped target in a
	// row would therefore connect e to itself rather than stop the test.
	CallProbe *probe(char p_label) {
		switch (p_label) {
			case 'a': return a;
			case 'b': return b;
			case 'c': return c;
		}
		return e;
	}
	bool alive(int p_index) const { return ObjectDB::get_instance(ids[p_index]) != nullptr; }
	// May be called again for the same index: once the object is gone the look-up gives null and
	// nothing happens. Handlers use it to free an end early, and the destructor then runs it over
	// all four regardless.
	void free_if_alive(int p_index) {
		if (Object *obj = ObjectDB::get_instance(ids[p_index]))
			memdelete(obj);
	}

	Scene() {
		queue.reset(new MessageQueue);
		// The order of these four lines is part of the tests. Connections run by ascending target
		// id, so every expected log with a before b before c depends on the objects being made in
		// this order.
		e = memnew(Emitter);
		a = memnew(CallProbe("a"));
		b = memnew(CallProbe("b"));
		c = memnew(CallProbe("c"));
		ids[0] = e->get_instance_ID();
		ids[1] = a->get_instance_ID();
		ids[2] = b->get_instance_ID();
		ids[3] = c->get_instance_ID();
		// A signal must be declared before connect accepts it. The class signal "pressed" needs no
		// such line.
		e->add_user_signal(MethodInfo("fired"));
		// The log is shared by all the tests, so what an earlier one left must go before the first
		// handler of this scene can write to it.
		call_log.clear();
	}
	~Scene() {
		for (int i = 0; i < 4; i++)
			free_if_alive(i);
	}
};

// One connection of the emitter's "fired" signal, as a table row writes it. The target is a label
// that Scene::probe turns into an object, since the objects do not exist yet when the table is
// built.
struct Link {
	char target;
	const char *method;
	uint32_t flags;
	std::vector<Variant> binds;
};

Vector<Variant> to_binds(const std::vector<Variant> &p_values) {
	Vector<Variant> binds;
	for (const Variant &v : p_values)
		binds.push_back(v);
	return binds;
}

// Gives one line for each connection, such as "fired -> a.record", in the order of the list, so a
// comparison checks the order too. Every target must be a CallProbe: the cast is unchecked and
// reads its label.
std::vector<std::string> connection_lines(const List<Object::Connection> &p_list) {
	std::vector<std::string> lines;
	for (const List<Object::Connection>::Element *E = p_list.front(); E; E = E->next()) {
		const Object::Connection &c = E->get();
		lines.push_back(probe_text(String(c.signal)) + " -> " + static_cast<CallProbe *>(c.target)->label + "." + probe_text(String(c.method)));
	}
	return lines;
}

} // namespace

TEST(Signals, EmissionScenes) {
	const uint32_t D = Object::CONNECT_DEFERRED, O = Object::CONNECT_ONESHOT, P = Object::CONNECT_PERSIST;
	// Each row is played on a scene of its own: make the links, run the setup, emit some number of
	// times, flush the queue, then compare the call log and the reports.
	const struct {
		const char *what;
		std::vector<Link> links;
		// Runs after the links are made and before the first emission. Most rows use it to give a
		// probe its action, and one to block the emitter's signals. Null means there is nothing to
		// set up.
		std::function<void(Scene &)> handlers;
		int emissions;
		std::vector<Variant> args;
		// The loop itself writes "emit" before each emission and "flush" before the queue runs;
		// the other entries come from the probes. Their position therefore shows which emission
		// made a call, and whether a deferred call waited for the flush.
		std::vector<std::string> log;
		// The marker "signal error" is swapped for the full message once the scene exists, because
		// that message is built from the live target.
		std::vector<std::string> reports;
	} rows[] = {
		{ "targets run in instance-id order, not in connection order",
		        { { 'c', "record", 0, {} }, { 'a', "record", 0, {} }, { 'b', "record", 0, {} } }, nullptr, 1, { 1 },
		        { "emit", "a.record(1)", "b.record(1)", "c.record(1)", "flush" }, {} },
		{ "binds come after the emitted arguments",
		        { { 'a', "record", 0, { 7 } }, { 'b', "record", 0, { "x", 8 } } }, nullptr, 1, { 1, 2 },
		        { "emit", "a.record(1, 2, 7)", "b.record(1, 2, x, 8)", "flush" }, {} },
		{ "a one-shot connection runs once",
		        { { 'a', "record", O, {} }, { 'b', "record", 0, {} } }, nullptr, 2, {},
		        { "emit", "a.record()", "b.record()", "emit", "b.record()", "flush" }, {} },
		{ "a connection removed by an earlier handler still runs in that emission",
		        { { 'a', "act", 0, {} }, { 'b', "record", 0, {} } },
		        [](Scene &s) { s.a->action = [&s]() { if (s.e->is_connected("fired", s.b, "record")) s.e->disconnect("fired", s.b, "record"); }; }, 2, {},
		        { "emit", "a.act()", "b.record()", "emit", "a.act()", "flush" }, {} },
		{ "a one-shot connection removed by a handler still runs in that emission, and nothing more is removed",
		        { { 'a', "act", 0, {} }, { 'b', "record", O, {} } },
		        [](Scene &s) { s.a->action = [&s]() { if (s.e->is_connected("fired", s.b, "record")) s.e->disconnect("fired", s.b, "record"); }; }, 2, {},
		        { "emit", "a.act()", "b.record()", "emit", "a.act()", "flush" }, {} },
		{ "a one-shot connection replaced by a handler: the new one stays and runs from the next emission on",
		        { { 'a', "act", O, {} }, { 'b', "record", O, {} } },
		        [](Scene &s) { s.a->action = [&s]() { s.e->disconnect("fired", s.b, "record"); s.e->connect("fired", s.b, "record"); }; }, 3, {},
		        { "emit", "a.act()", "b.record()", "emit", "b.record()", "emit", "b.record()", "flush" }, {} },
		{ "a one-shot handler that connects itself again as a one-shot runs once in each emission",
		        { { 'a', "act", O, {} } },
		        [](Scene &s) { s.a->action = [&s]() { s.e->connect("fired", s.a, "act", Vector<Variant>(), Object::CONNECT_ONESHOT); }; }, 3, {},
		        { "emit", "a.act()", "emit", "a.act()", "emit", "a.act()", "flush" }, {} },
		{ "a one-shot handler that emits again is not called by the emission it starts",
		        { { 'a', "act", O, {} }, { 'b', "record", 0, {} } },
		        [](Scene &s) {
		            // The counter is shared and captured by value, so it outlives this setup
		            // function. The first a.act() emits again; a has already been taken off, so
		            // the inner emission calls b alone, and then the outer one calls b: hence two
		            // b.record() in a row. The limit of 4 ends the recursion should a be called
		            // again.
		            std::shared_ptr<int> depth = std::make_shared<int>(0);
		            s.a->action = [&s, depth]() { if ((*depth)++ < 4) s.e->emit_signal("fired"); };
		        },
		        2, {}, { "emit", "a.act()", "b.record()", "b.record()", "emit", "b.record()", "flush" }, {} },
		{ "an emission around the one that calls a one-shot connection passes it by",
		        { { 'a', "act", 0, {} }, { 'b', "record", O, {} } },
		        [](Scene &s) {
		            // Here a stays connected, so the counter lets just its first call emit again.
		            // The inner emission calls a, then b, which uses up the one-shot. The outer
		            // emission had b in its table too but skips it, so "b.record()" appears once,
		            // and the second emission calls a alone.
		            std::shared_ptr<int> depth = std::make_shared<int>(0);
		            s.a->action = [&s, depth]() { if ((*depth)++ == 0) s.e->emit_signal("fired"); };
		        },
		        2, {}, { "emit", "a.act()", "a.act()", "b.record()", "emit", "a.act()", "flush" }, {} },
		{ "a connection removed and made again by a handler runs once in each emission",
		        { { 'a', "act", 0, {} }, { 'b', "record", 0, {} } },
		        [](Scene &s) { s.a->action = [&s]() { s.e->disconnect("fired", s.b, "record"); s.e->connect("fired", s.b, "record"); }; }, 2, {},
		        { "emit", "a.act()", "b.record()", "emit", "a.act()", "b.record()", "flush" }, {} },
		{ "a connection made by a handler runs from the next emission on",
		        { { 'a', "act", 0, {} } },
		        [](Scene &s) { s.a->action = [&s]() { if (!s.e->is_connected("fired", s.c, "record")) s.e->connect("fired", s.c, "record"); }; }, 2, {},
		        { "emit", "a.act()", "emit", "a.act()", "c.record()", "flush" }, {} },
		{ "a target freed by an earlier handler is passed over",
		        { { 'a', "act", 0, {} }, { 'b', "record", 0, {} }, { 'c', "record", 0, {} } },
		        [](Scene &s) { s.a->action = [&s]() { s.free_if_alive(3); }; }, 2, {},
		        { "emit", "a.act()", "b.record()", "emit", "a.act()", "b.record()", "flush" }, {} },
		{ "an object freed by a handler that is no target changes nothing",
		        { { 'a', "act", 0, {} }, { 'b', "record", 0, {} }, { 'c', "record", O, {} } },
		        [](Scene &s) { s.a->action = []() { memdelete(memnew(Object)); }; }, 2, {},
		        { "emit", "a.act()", "b.record()", "c.record()", "emit", "a.act()", "b.record()", "flush" }, {} },
		{ "a handler that frees the emitter ends the emission",
		        { { 'a', "record", 0, {} }, { 'b', "act", O, {} }, { 'c', "record", 0, {} } },
		        [](Scene &s) { s.b->action = [&s]() { s.free_if_alive(0); }; }, 1, {},
		        { "emit", "a.record()", "b.act()", "flush" }, {} },
		{ "a one-shot target freed by a later handler needs no removal",
		        { { 'a', "record", O, {} }, { 'b', "act", 0, {} } },
		        [](Scene &s) { s.b->action = [&s]() { s.free_if_alive(1); }; }, 2, {},
		        { "emit", "a.record()", "b.act()", "emit", "b.act()", "flush" }, {} },
		{ "a one-shot handler that frees itself",
		        { { 'a', "act", O, {} }, { 'b', "record", 0, {} } },
		        [](Scene &s) { s.a->action = [&s]() { s.free_if_alive(1); }; }, 2, {},
		        { "emit", "a.act()", "b.record()", "emit", "b.record()", "flush" }, {} },
		{ "deferred connections run at the flush, in emission order",
		        { { 'a', "record", D, { 9 } }, { 'b', "record", 0, {} }, { 'c', "other", D, {} } }, nullptr, 2, { 1 },
		        { "emit", "b.record(1)", "emit", "b.record(1)", "flush", "a.record(1, 9)", "c.other(1)", "a.record(1, 9)", "c.other(1)" }, {} },
		{ "a deferred one-shot connection is removed before its call runs",
		        { { 'a', "record", D | O, {} }, { 'b', "record", 0, {} } }, nullptr, 2, {},
		        { "emit", "b.record()", "emit", "b.record()", "flush", "a.record()" }, {} },
		{ "blocked signals call and queue nothing",
		        { { 'a', "record", D, {} }, { 'b', "record", 0, {} } },
		        [](Scene &s) { s.e->set_block_signals(true); }, 1, {},
		        { "emit", "flush" }, {} },
		{ "a method the target's known class lacks is reported, and the others still run",
		        { { 'a', "missing", 0, {} }, { 'b', "record", 0, {} } }, nullptr, 1, { 1 },
		        { "emit", "b.record(1)", "flush" }, { "signal error" } },
		{ "a persistent connection is called as a plain one is",
		        { { 'a', "record", P, {} }, { 'b', "record", P, { 4 } } }, nullptr, 2, { 1 },
		        { "emit", "a.record(1)", "b.record(1, 4)", "emit", "a.record(1)", "b.record(1, 4)", "flush" }, {} },
		{ "a bound call to a missing method is reported as a plain one is",
		        { { 'a', "missing", 0, { 5 } }, { 'b', "record", 0, {} } }, nullptr, 1, { 1 },
		        { "emit", "b.record(1)", "flush" }, { "signal error" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		// A new scene for each row, because rows free objects, block signals and leave connections
		// behind. Its destructor also runs when an ASSERT below leaves the test early.
		Scene scene;
		for (const Link &link : row.links)
			ASSERT_EQ(scene.e->connect("fired", scene.probe(link.target), link.method, to_binds(link.binds), link.flags), OK);
		if (row.handlers)
			row.handlers(scene);

		// emit_signal takes an array of pointers. They point into the row's own arguments, which
		// outlive the scene, so nothing is copied here.
		std::vector<const Variant *> args;
		for (const Variant &v : row.args)
			args.push_back(&v);
		// Copied because the rows are const and the marker has to be replaced.
		std::vector<std::string> reports = row.reports;
		if (!reports.empty() && reports[0] == "signal error") {
			Variant::CallError ce;
			ce.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			// Built by the same function that words call errors, so the test follows its wording.
			// It names a and "missing", so a row with the marker must connect exactly those. The
			// row that also binds 5 expects the same text, made from the emitted argument 1 alone.
			reports[0] = "Error calling method from signal 'fired': " + probe_text(Variant::get_call_error_text(scene.a, "missing", args.data(), int(args.size()), ce));
		}

		// Begins after the connections are made, so the reports compared below come from the
		// emissions and the flush.
		ReportCapture capture;
		for (int i = 0; i < row.emissions; i++) {
			call_log.push_back("emit");
			// A handler may have freed the emitter in an earlier round. The round then still logs
			// "emit" but touches nothing.
			if (scene.alive(0))
				scene.e->emit_signal("fired", args.data(), int(args.size()));
		}
		// Logged even when nothing was queued, so every expected log contains it. In the row of
		// two emissions with deferred a and c, the calls after it read a, c, a, c: the order of
		// queueing across both emissions, not grouped by target.
		call_log.push_back("flush");
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(call_log, row.log);
		EXPECT_EQ(capture.texts(), reports);
		// Just the rows with a call error check where the report came from: it must carry the name
		// of emit_signal, the function that made the call.
		if (!reports.empty() && reports[0].rfind("Error calling", 0) == 0) {
			EXPECT_EQ(capture.reports[0].function, "emit_signal");
		}
	}
}

TEST(Signals, MissingMethodOfAClassUnknownToTheDatabaseIsSilent) {
	Scene scene;
	Unregistered target; // made without memnew: its class is never registered
	// Guards the premise. With a class the database knows, the same connection gives an error
	// report, as the "missing" rows of the scenes show.
	ASSERT_FALSE(ObjectTypeDB::type_exists("Unregistered"));
	ASSERT_EQ(scene.e->connect("fired", &target, "missing"), OK);
	ReportCapture capture;
	scene.e->emit_signal("fired");
	EXPECT_TRUE(capture.empty());
	// Taken off while both ends are alive. The target is a local made after the scene, so it ends
	// before the emitter does.
	scene.e->disconnect("fired", &target, "missing");
}

TEST(Signals, DeclarationAndConnectionErrors) {
	Scene scene;
	Emitter *e = scene.e;
	// The rows share one scene and run in order, so they build on one another: "connect twice"
	// leaves a.record connected to "fired", and for that reason the row on disconnecting what is
	// not connected uses b.
	const struct {
		const char *what;
		std::function<void()> run;
		std::vector<std::string> reports;
	} rows[] = {
		{ "user signal without a name", [&]() { e->add_user_signal(MethodInfo("")); }, { "Condition ' p_signal.name==\"\" ' is true." } },
		{ "user signal named like a class signal", [&]() { e->add_user_signal(MethodInfo("pressed")); }, { "Condition ' ObjectTypeDB::has_signal(get_type_name(),p_signal.name ) ' is true." } },
		{ "user signal named like the base class's signal", [&]() { e->add_user_signal(MethodInfo("script_changed")); }, { "Condition ' ObjectTypeDB::has_signal(get_type_name(),p_signal.name ) ' is true." } },
		{ "user signal declared twice", [&]() { e->add_user_signal(MethodInfo("fired")); }, { "Condition ' signal_map.has(p_signal.name) ' is true." } },
		{ "connect to nothing", [&]() { EXPECT_EQ(e->connect("fired", nullptr, "record"), ERR_INVALID_PARAMETER); }, { "Parameter ' p_to_object ' is null." } },
		{ "connect an undeclared signal", [&]() { EXPECT_EQ(e->connect("nothing", scene.a, "record"), ERR_INVALID_PARAMETER); }, { "Condition ' !signal_is_valid ' is true. returned: ERR_INVALID_PARAMETER" } },
		{ "connect twice, even with other binds and flags",
		        [&]() {
		            EXPECT_EQ(e->connect("fired", scene.a, "record"), OK);
		            // A connection is identified by its target and method within the signal.
		            // Different binds or flags do not make it another one: the call is refused,
		            // and the first connection stays in place.
		            EXPECT_EQ(e->connect("fired", scene.a, "record", to_binds({ 1 }), Object::CONNECT_ONESHOT), ERR_INVALID_PARAMETER);
		        },
		        { "Condition ' s->slot_map.has(target) ' is true. returned: ERR_INVALID_PARAMETER" } },
		{ "disconnect from nothing", [&]() { e->disconnect("fired", nullptr, "record"); }, { "Parameter ' p_to_object ' is null." } },
		{ "disconnect an unknown signal", [&]() { e->disconnect("nothing", scene.a, "record"); }, { "Condition ' !s ' is true." } },
		{ "disconnect what is not connected", [&]() { e->disconnect("fired", scene.b, "record"); }, { "Method/Function Failed." } },
		{ "ask about nothing", [&]() { EXPECT_FALSE(e->is_connected("fired", nullptr, "record")); }, { "Parameter ' p_to_object ' is null." } },
		{ "ask about an undeclared signal", [&]() { EXPECT_FALSE(e->is_connected("nothing", scene.a, "record")); }, { "Condition ' !s ' is true. returned: false" } },
		{ "ask about an unconnected class signal", [&]() { EXPECT_FALSE(e->is_connected("pressed", scene.a, "record")); }, {} },
		{ "emit an undeclared signal", [&]() { e->emit_signal("nothing", 1); }, {} },
		{ "emit a signal without connections", [&]() { e->emit_signal("pressed"); }, {} },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture capture;
		row.run();
		// The whole list is compared, so a row also fails on a report too many. An empty list
		// states that the case is silent: emitting an undeclared signal is, while asking
		// is_connected about one is not.
		EXPECT_EQ(capture.texts(), row.reports);
	}
	// No row may reach a handler. The one connection made above belongs to "fired", which no row
	// emits.
	EXPECT_TRUE(call_log.empty());
}

TEST(Signals, UserSignalsAndClassSignals) {
	Scene scene;
	Emitter *e = scene.e;
	{
		// The scope ends this capture before the same connect is tried again below, when the
		// signal has been declared and the call must succeed.
		ReportCapture capture;
		EXPECT_EQ(e->connect("undeclared", scene.a, "record"), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.count(), 1u);
	}
	{
		// The declaration goes through a call by name, the way a script would make it: each
		// argument of the signal is a Dictionary. The checks further down read back the name and
		// type, and a hint that is still PROPERTY_HINT_NONE although one was given here.
		Array args;
		Dictionary first;
		first["name"] = "amount";
		first["type"] = Variant::INT;
		first["hint"] = PROPERTY_HINT_RANGE; // not read
		args.push_back(first);
		e->call("add_user_signal", "undeclared", args);
	}
	EXPECT_EQ(e->connect("undeclared", scene.a, "record"), OK);
	EXPECT_TRUE(bool(e->call("has_user_signal", "undeclared")));

	// A class signal's entry goes with its last connection; the class still lists it.
	ASSERT_EQ(e->connect("pressed", scene.a, "record"), OK);
	e->disconnect("pressed", scene.a, "record");
	// has_user_signal answers from the emitter's own entries. "pressed" had one just while a was
	// connected, so the answer is false again, although get_signal_list below still shows it from
	// the class.
	EXPECT_FALSE(bool(e->call("has_user_signal", "pressed")));
	// A user signal keeps its declaration without connections.
	e->disconnect("undeclared", scene.a, "record");
	EXPECT_TRUE(bool(e->call("has_user_signal", "undeclared")));

	List<MethodInfo> signal_list;
	e->get_signal_list(&signal_list);
	std::vector<std::string> names;
	for (const List<MethodInfo>::Element *E = signal_list.front(); E; E = E->next())
		names.push_back(probe_text(E->get().name));
	std::vector<std::string> expected_class = { "pressed", "script_changed" }; // leaf class first
	// Four names are needed at least: two from the classes and two declared on the object. The
	// slices below take the first two apart from the rest, so a shorter list has to stop the test
	// here.
	ASSERT_GE(names.size(), 4u);
	EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2), expected_class);
	std::vector<std::string> users(names.begin() + 2, names.end());
	// The order among an object's own signals is not part of the check, so they are sorted first.
	// The order of the two class signals is checked as it comes.
	std::sort(users.begin(), users.end());
	EXPECT_EQ(users, std::vector<std::string>({ "fired", "undeclared" }));

	// Points into an element of signal_list, so the list must stay unchanged while it is read.
	const MethodInfo *undeclared = nullptr;
	for (const List<MethodInfo>::Element *E = signal_list.front(); E; E = E->next()) {
		if (E->get().name == "undeclared")
			undeclared = &E->get();
	}
	ASSERT_NE(undeclared, nullptr);
	ASSERT_EQ(undeclared->arguments.size(), 1);
	EXPECT_EQ(undeclared->arguments.front()->get().name, "amount");
	EXPECT_EQ(undeclared->arguments.front()->get().type, Variant::INT);
	EXPECT_EQ(undeclared->arguments.front()->get().hint, PROPERTY_HINT_NONE);

	Array as_dicts = e->call("get_signal_list");
	ASSERT_EQ(as_dicts.size(), int(names.size()));
	EXPECT_EQ(String(Dictionary(as_dicts[0])["name"]), "pressed");
}

TEST(Signals, ScriptSignalsCanBeConnectedAndListed) {
	Scene scene;
	{
		// Without the script both questions are errors and each gives one report, which makes the
		// two counted here. The same is_connected call after set_script is silent, because the
		// script vouches for the signal.
		ReportCapture capture;
		EXPECT_EQ(scene.a->connect("scripted", scene.b, "record"), ERR_INVALID_PARAMETER);
		EXPECT_FALSE(scene.a->is_connected("scripted", scene.b, "record"));
		EXPECT_EQ(capture.count(), 2u);
	}
	Ref<SignalScript> script = memnew(SignalScript);
	scene.a->set_script(script.get_ref_ptr());
	// Opened after the script is attached and checked at the end, so it covers asking, connecting,
	// emitting and listing together.
	ReportCapture capture;
	EXPECT_FALSE(scene.a->is_connected("scripted", scene.b, "record"));
	EXPECT_EQ(scene.a->connect("scripted", scene.b, "record"), OK);
	scene.a->emit_signal("scripted", "s");
	EXPECT_EQ(call_log, std::vector<std::string>({ "b.record(s)" }));
	List<MethodInfo> signal_list;
	scene.a->get_signal_list(&signal_list);
	ASSERT_GE(signal_list.size(), 2);
	EXPECT_EQ(signal_list.front()->get().name, "scripted"); // the script's come first
	EXPECT_TRUE(capture.empty());
	scene.a->set_script(RefPtr());
}

TEST(Signals, ChangingTheScriptEmitsScriptChanged) {
	Scene scene;
	// Of the three set_script calls that follow, two change something: none to script, and script
	// back to none. So b is called twice, without arguments.
	ASSERT_EQ(scene.a->connect("script_changed", scene.b, "record"), OK);
	Ref<SignalScript> script = memnew(SignalScript);
	scene.a->set_script(script.get_ref_ptr());
	scene.a->set_script(script.get_ref_ptr()); // the same script: nothing changes
	scene.a->set_script(RefPtr());
	EXPECT_EQ(call_log, std::vector<std::string>({ "b.record()", "b.record()" }));
}

TEST(Signals, EmittingFromScripts) {
	Scene scene;
	ASSERT_EQ(scene.e->connect("fired", scene.a, "record"), OK);
	// Calls emit_signal by name, where the signal's name is simply the first argument and the rest
	// is handed on: "fired", 1, "two" reaches the handler as record(1, two). The argument count
	// and the type of the name are checked before anything is emitted.
	const struct {
		const char *what;
		std::vector<Variant> args;
		Variant::CallError::Error error;
		int argument;
		std::vector<std::string> reports;
		std::vector<std::string> log;
	} rows[] = {
		{ "no signal name", {}, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 0, { "Condition ' p_argcount<1 ' is true. returned: Variant()" }, {} },
		{ "a name that is no text", { 5 }, Variant::CallError::CALL_ERROR_BAD_ARGUMENT, 0, { "Condition ' p_args[0]->get_type()!=Variant::STRING ' is true. returned: Variant()" }, {} },
		{ "the name alone", { "fired" }, Variant::CallError::CALL_OK, 0, {}, { "a.record()" } },
		{ "the name and two values", { "fired", 1, "two" }, Variant::CallError::CALL_OK, 0, {}, { "a.record(1, two)" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		call_log.clear();
		std::vector<const Variant *> args;
		for (const Variant &v : row.args)
			args.push_back(&v);
		ReportCapture capture;
		Variant::CallError ce;
		EXPECT_EQ(scene.e->call("emit_signal", args.data(), int(args.size()), ce), Variant());
		EXPECT_EQ(ce.error, row.error);
		EXPECT_EQ(ce.argument, row.argument);
		// The expected type is compared for a bad argument alone, since the other outcomes have no
		// type to name.
		if (row.error == Variant::CallError::CALL_ERROR_BAD_ARGUMENT) {
			EXPECT_EQ(ce.expected, Variant::STRING);
		}
		EXPECT_EQ(capture.texts(), row.reports);
		EXPECT_EQ(call_log, row.log);
	}
}

TEST(Signals, ListingsAndDictionaryForms) {
	Scene scene;
	Emitter *e = scene.e;
	// b is connected before a, yet the listing below shows a first: it is sorted by target id. The
	// list of incoming connections on a, by contrast, keeps the order in which they were made.
	ASSERT_EQ(e->connect("fired", scene.b, "record", to_binds({ 5, "x" }), Object::CONNECT_DEFERRED), OK);
	ASSERT_EQ(e->connect("fired", scene.a, "record"), OK);
	ASSERT_EQ(e->connect("pressed", scene.a, "other"), OK);
	EXPECT_FALSE(e->has_persistent_signal_connections());
	// Made on c so that e still has no persistent connection, and so that a hears from two
	// sources. It is not among the three that e lists as its own.
	ASSERT_EQ(scene.c->connect("script_changed", scene.a, "record", Vector<Variant>(), Object::CONNECT_PERSIST), OK);
	EXPECT_TRUE(scene.c->has_persistent_signal_connections());

	List<Object::Connection> fired;
	e->get_signal_connection_list("fired", &fired);
	EXPECT_EQ(connection_lines(fired), std::vector<std::string>({ "fired -> a.record", "fired -> b.record" })); // by target id
	List<Object::Connection> none;
	e->get_signal_connection_list("nothing", &none);
	EXPECT_EQ(none.size(), 0);

	List<Object::Connection> all;
	e->get_all_signal_connections(&all);
	EXPECT_EQ(all.size(), 3);

	List<Object::Connection> incoming;
	scene.a->get_signals_connected_to_this(&incoming);
	EXPECT_EQ(connection_lines(incoming), std::vector<std::string>({ "fired -> a.record", "pressed -> a.other", "script_changed -> a.record" })); // in connection order

	Array listed = e->call("get_signal_connection_list", "fired");
	ASSERT_EQ(listed.size(), 2);
	// Index 1 is the connection to b, since a has the lower id. It is the one with binds and a
	// flag, so every key has something to show.
	Dictionary second = listed[1];
	List<Variant> keys;
	second.get_key_list(&keys);
	std::vector<std::string> key_order;
	for (const List<Variant>::Element *E = keys.front(); E; E = E->next())
		key_order.push_back(probe_text(E->get()));
	// Sorted so that the check covers which keys there are, not the order in which the Dictionary
	// gives them.
	std::sort(key_order.begin(), key_order.end());
	EXPECT_EQ(key_order, std::vector<std::string>({ "binds", "flags", "method", "signal", "source", "target" }));
	EXPECT_EQ(String(second["signal"]), "fired");
	EXPECT_EQ((Object *)second["source"], e);
	EXPECT_EQ((Object *)second["target"], scene.b);
	EXPECT_EQ(int(second["flags"]), int(Object::CONNECT_DEFERRED));
	EXPECT_EQ(Array(second["binds"]).size(), 2);

	// The connection's own Dictionary form reads back; absent keys keep the defaults.
	Object::Connection back(Variant(fired.back()->get()));
	EXPECT_EQ(back.source, e);
	EXPECT_EQ(back.target, scene.b);
	EXPECT_EQ(back.signal, StringName("fired"));
	EXPECT_EQ(back.method, StringName("record"));
	EXPECT_EQ(back.flags, uint32_t(Object::CONNECT_DEFERRED));
	ASSERT_EQ(back.binds.size(), 2);
	EXPECT_EQ(back.binds[1], Variant("x"));
	Dictionary partial;
	partial["flags"] = 4;
	// The inner parentheses are needed. Without them this would declare a function named
	// from_partial that takes a Variant called partial, and no Connection would be built.
	Object::Connection from_partial((Variant(partial)));
	EXPECT_EQ(from_partial.source, nullptr);
	EXPECT_EQ(from_partial.flags, 4u);
	EXPECT_EQ(from_partial.binds.size(), 0);

	// Ordered by source, signal, target and method.
	Object::Connection x = fired.front()->get(), y = fired.back()->get();
	EXPECT_NE(x < y, y < x);
	EXPECT_FALSE(x < x);
	// Makes the two equal in all the fields that order them. Their binds and flags still differ,
	// as x has none while y has two binds and the deferred flag, yet neither comes before the
	// other: those two take no part in the order.
	y.source = x.source;
	y.signal = x.signal;
	y.target = x.target;
	y.method = x.method;
	EXPECT_FALSE(x < y || y < x);
}

TEST(Signals, DeletingEitherEndRemovesTheConnectionFromBoth) {
	Scene scene;
	ASSERT_EQ(scene.e->connect("fired", scene.a, "record"), OK);
	ASSERT_EQ(scene.e->connect("fired", scene.b, "record"), OK);
	ASSERT_EQ(scene.e->connect("pressed", scene.b, "other"), OK);
	ASSERT_EQ(scene.a->connect("script_changed", scene.b, "record"), OK);

	ReportCapture capture;
	// Freeing a must clean up in both directions. Its entry leaves the table of e, and its own
	// connection leaves the incoming list of b, so that b keeps two of its three.
	scene.free_if_alive(1); // a: target of e, source towards b
	List<Object::Connection> fired;
	scene.e->get_signal_connection_list("fired", &fired);
	EXPECT_EQ(connection_lines(fired), std::vector<std::string>({ "fired -> b.record" }));
	List<Object::Connection> incoming;
	scene.b->get_signals_connected_to_this(&incoming);
	EXPECT_EQ(connection_lines(incoming), std::vector<std::string>({ "fired -> b.record", "pressed -> b.other" }));

	scene.free_if_alive(0); // e: the source of both
	// Emptied because it still holds the two connections read before e was freed.
	incoming.clear();
	scene.b->get_signals_connected_to_this(&incoming);
	EXPECT_TRUE(incoming.empty());
	EXPECT_TRUE(capture.empty());
}

TEST(Signals, DeferredSignalCallsReportWhileCallDeferredStaysSilent) {
	Scene scene;
	Variant one = 1;
	const Variant *args[] = { &one };
	Variant::CallError missing;
	missing.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	// The text is made beforehand from the same target, method and argument that the deferred call
	// will have. The flush puts "Error calling deferred method: " before it.
	const std::string text = probe_text(Variant::get_call_error_text(scene.a, "missing", args, 1, missing));

	ASSERT_EQ(scene.e->connect("fired", scene.a, "missing", Vector<Variant>(), Object::CONNECT_DEFERRED), OK);
	ReportCapture capture;
	scene.e->emit_signal("fired", 1);
	EXPECT_TRUE(capture.empty()); // reported when it runs
	// The same missing method is now queued by three routes: the signal, call_deferred from C++,
	// and call_deferred called by name. The flush runs all three, but just the one from the signal
	// gives a report.
	scene.a->call_deferred("missing", 1);
	Variant method = "missing";
	const Variant *script_args[] = { &method, &one };
	Variant::CallError ce;
	scene.a->call("call_deferred", script_args, 2, ce);
	// The call that succeeded is the one to call_deferred: it queued the message. That the method
	// does not exist shows no sooner than the flush, and then silently.
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	// Queued last, to show that the flush goes on past the three calls that failed.
	scene.a->call_deferred("record", 2, 3);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Error calling deferred method: " + text }));
	EXPECT_EQ(call_log, std::vector<std::string>({ "a.record(2, 3)" }));
}

namespace {
/* Answers "record" itself before the class would: emissions must reach it. */
class CallInterceptor : public CallProbe {
	OBJ_TYPE(CallInterceptor, CallProbe);

public:
	using Object::call;
	// Logs first and then lets the class answer, so each emission that goes through here leaves
	// two entries, "i.intercepted(record)" and "i.record(1)". A direct call of the bound method
	// would leave just the second. The using line above keeps the other overloads of call visible,
	// which this declaration would hide.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		call_log.push_back(label + ".intercepted(" + probe_text(p_method) + ")");
		return CallProbe::call(p_method, p_args, p_argcount, r_error);
	}
	CallInterceptor()
	    : CallProbe("i") {}
};
} // namespace

TEST(Signals, EveryEmissionReachesWhatACallByNameWouldReach) {
	Scene scene;
	// Made after the scene, so its id is higher and it is called after a. The scene does not know
	// it, which is why the test frees it at the end.
	CallInterceptor *interceptor = memnew(CallInterceptor);
	ASSERT_EQ(scene.e->connect("fired", scene.a, "record"), OK);
	ASSERT_EQ(scene.e->connect("fired", interceptor, "record"), OK);
	std::vector<std::string> script_log;

	scene.e->emit_signal("fired", 1);
	EXPECT_EQ(call_log, std::vector<std::string>({ "a.record(1)", "i.intercepted(record)", "i.record(1)" }));

	// A script attached after an emission is asked first from the next one on.
	StubInstance *instance = memnew(StubInstance);
	// The instance writes to a local vector that ends before the scene does. It is detached from a
	// further down, while the vector still exists.
	instance->log = &script_log;
	scene.a->set_script_instance(instance);
	call_log.clear();
	// The connection is the same as before; what changed is how a answers a call. The script
	// instance sees "record" first, and the class method still runs after it, so both logs get an
	// entry. After the detaching, the script log stays empty.
	scene.e->emit_signal("fired", 2);
	EXPECT_EQ(script_log, std::vector<std::string>({ "call record" }));
	EXPECT_EQ(call_log, std::vector<std::string>({ "a.record(2)", "i.intercepted(record)", "i.record(2)" }));

	scene.a->set_script_instance(nullptr);
	script_log.clear();
	call_log.clear();
	scene.e->emit_signal("fired", 3);
	EXPECT_TRUE(script_log.empty());
	EXPECT_EQ(call_log, std::vector<std::string>({ "a.record(3)", "i.intercepted(record)", "i.record(3)" }));
	memdelete(interceptor);
}

TEST(Signals, NestedEmissionsEachKeepTheTableTheyFound) {
	Scene scene;
	ASSERT_EQ(scene.e->connect("fired", scene.a, "act"), OK);
	ASSERT_EQ(scene.e->connect("fired", scene.b, "record"), OK);
	// Counts the calls of a over the whole test and is not set back. The emission with 3 comes at
	// level 2, where the handler does nothing, so it shows the table as the first two left it.
	int depth = 0;
	// Traced: the outer emission begins with a and b. Its a.act(1) starts the inner one, whose
	// a.act(2) disconnects b, yet b.record(2) follows because the inner emission began with it.
	// Then c is connected, and the outer emission still calls b.record(1) and not c. The next
	// emission calls a and c.
	scene.a->action = [&]() {
		int level = depth++;
		if (level == 0) {
			scene.e->emit_signal("fired", 2); // the inner one disconnects b before it reaches it
			scene.e->connect("fired", scene.c, "record");
		} else if (level == 1) {
			scene.e->disconnect("fired", scene.b, "record");
		}
	};
	scene.e->emit_signal("fired", 1);
	EXPECT_EQ(call_log, std::vector<std::string>({ "a.act(1)", "a.act(2)", "b.record(2)", "b.record(1)" }));
	call_log.clear();
	scene.e->emit_signal("fired", 3);
	EXPECT_EQ(call_log, std::vector<std::string>({ "a.act(3)", "c.record(3)" }));
}

/* One object of a graph of signals: its "hit" handler emits "hit" on each of
 * its next objects in turn, then "after" on itself. A ring of them is a loop
 * through engine methods; two next objects make it fan out. */
class LoopNode : public Object {
	OBJ_TYPE(LoopNode, Object);

public:
	// Not owned, and may contain the node itself: a step of 0 on a ring makes a node its own next.
	// The test fills it when all nodes exist and frees the nodes itself.
	std::vector<LoopNode *> next;
	int repeats = 1; // emissions of "hit" on each next object
	// One counter shared by all nodes of a row. It must be set before the first emission, since
	// hit increments it without a check.
	int *calls = nullptr;

	void hit() {
		// The old engine's fan-out ran for ages: a guard ends it here.
		if (++*calls > 100000)
			return;
		for (LoopNode *n : next) {
			for (int i = 0; i < repeats; i++)
				n->emit_signal("hit");
		}
		// Comes after the nested emissions have returned, so what the listener hears shows that
		// each handler went on to its end after the loop below it was cut off.
		emit_signal("after");
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("hit", &LoopNode::hit); }
};

/* Counts the calls it hears. */
class LoopListener : public Object {
	OBJ_TYPE(LoopListener, Object);

public:
	int heard = 0;
	void count() { heard++; }

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("count", &LoopListener::count); }
};

/* A loop of signals ends with one report, whatever its fan-out: the emission
 * that would be 128 deep is refused and the loop's signals are emitted no more
 * until the emission that began it returns, where each branch went as deep
 * again (2^128 calls at a fan-out of 2). The rest goes on: each handler's own
 * "after" is heard (save the one 128 deep), and the next start of the loop
 * ends the same way. A chain
 * of objects 200 long (no loop) and a handler that emits its own signal again
 * 300 times, not inside itself, are as they were. */
TEST(Signals, ALoopEndsWithOneReportWhateverItsFanOut) {
	// The full text of the report, compared word for word, so a change of the message or of the
	// depth must be made here too.
	const std::string deep = "Signal 'hit' not emitted: signals are emitted 128 deep inside one another, or the stack is nearly full (a handler that emits the signal again?).";
	const struct {
		const char *what;
		int objects;
		// Offsets from a node's own index. On a ring of 10 with steps 1, 3 and 7, node 5 goes on
		// to nodes 6, 8 and 2.
		std::vector<int> next; // steps to the next objects, on a ring
		bool ring;
		int repeats;
		// Refused emissions call no handler, so a ring gives MAX_NESTING_DEPTH calls at any
		// fan-out. The chain of 2 makes 1 call for the first node and 300 for the second, 301 in
		// all, and stays shallow, so nothing is reported.
		int calls; // of the handlers
		int reports;
	} rows[] = {
		{ "a plain loop", 1, { 0 }, true, 1, MAX_NESTING_DEPTH, 1 },
		{ "a loop through 3 objects", 3, { 1 }, true, 1, MAX_NESTING_DEPTH, 1 },
		{ "a loop of 3 that fans out in two", 3, { 1, 2 }, true, 1, MAX_NESTING_DEPTH, 1 },
		{ "a loop of 10 that fans out in two", 10, { 1, 2 }, true, 1, MAX_NESTING_DEPTH, 1 },
		{ "a loop of 10 that fans out in three", 10, { 1, 3, 7 }, true, 1, MAX_NESTING_DEPTH, 1 },
		{ "a plain loop that emits itself twice", 1, { 0 }, true, 2, MAX_NESTING_DEPTH, 1 },
		{ "a chain of 200, no loop", 200, { 1 }, false, 1, MAX_NESTING_DEPTH, 1 },
		{ "a chain of 2 emitting the second 300 times", 2, { 1 }, false, 300, 301, 0 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		int calls = 0;
		std::vector<LoopNode *> nodes;
		LoopListener *listener = memnew(LoopListener);
		for (int i = 0; i < row.objects; i++) {
			LoopNode *n = memnew(LoopNode);
			n->calls = &calls;
			n->repeats = row.repeats;
			n->add_user_signal(MethodInfo("hit"));
			n->add_user_signal(MethodInfo("after"));
			ASSERT_EQ(n->connect("hit", n, "hit"), OK);
			ASSERT_EQ(n->connect("after", listener, "count"), OK);
			nodes.push_back(n);
		}
		// A second pass, because a step may lead to a node with a higher index that the first pass
		// has not made yet. A ring wraps round; a chain drops the step past its end, so node 199
		// of 200 has no next.
		for (int i = 0; i < row.objects; i++) {
			for (int step : row.next) {
				if (row.ring || i + step < row.objects)
					nodes[i]->next.push_back(nodes[(i + step) % row.objects]);
			}
		}
		// The second start proves that the refusal ended with the emission that began the loop:
		// the same counts and a new report must come out, not silence.
		for (int start = 0; start < 2; start++) {
			calls = 0;
			listener->heard = 0;
			ReportCapture reports;
			nodes[0]->emit_signal("hit");
			EXPECT_EQ(calls, row.calls);
			// Only the handler 128 deep is refused its "after".
			EXPECT_EQ(listener->heard, calls - row.reports);
			EXPECT_EQ(reports.texts(), std::vector<std::string>(row.reports, deep));
		}
		for (LoopNode *n : nodes)
			memdelete(n);
		memdelete(listener);
	}
}

// An emitter finds the signal it found last without the name look-up: every
// step that adds, erases or replaces a signal entry must leave it right.
TEST(Signals, TheSignalFoundLastIsNeverStale) {
	// Each emission passes the index of its step as its argument, so an expected "b.record(5)"
	// says that step 5, and no other, reached b. Steps that should reach nobody just leave their
	// number out of the log.
	const struct {
		const char *what;
		std::vector<std::string> steps; // "+signal x.method", "-signal x.method", "!signal" emits it, "!2 signal" from the second emitter
		std::vector<std::string> log;
	} rows[] = {
		{ "a class signal's entry goes with its last connection and comes back with the next",
		        { "+pressed a.record", "!pressed", "-pressed a.record", "!pressed", "+pressed b.record", "!pressed" },
		        { "a.record(1)", "b.record(5)" } },
		{ "two signals of one emitter, emitted in turn",
		        { "+fired a.record", "+pressed b.record", "!fired", "!pressed", "!fired", "!pressed" },
		        { "a.record(2)", "b.record(3)", "a.record(4)", "b.record(5)" } },
		{ "a user signal keeps its entry when unconnected",
		        { "+fired a.record", "!fired", "-fired a.record", "!fired", "+fired c.record", "!fired" },
		        { "a.record(1)", "c.record(5)" } },
		{ "each emitter finds its own signal",
		        { "+pressed a.record", "+2 pressed b.record", "!pressed", "!2 pressed", "!pressed" },
		        { "a.record(2)", "b.record(3)", "a.record(4)" } },
		{ "a handler that erases the signal's entry while it runs",
		        { "+pressed a.drop", "!pressed", "!pressed", "+pressed b.record", "!pressed", "!fired" },
		        { "a.act(1)", "b.record(4)" } },
		{ "a signal that does not exist after one that does",
		        { "+fired a.record", "!fired", "!nothing", "!fired" },
		        { "a.record(1)", "a.record(3)" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Scene scene;
		Emitter *second = memnew(Emitter);
		// The action disconnects a from "pressed" while that signal is being emitted. As a is then
		// its last connection, the entry goes too. In that row step 1 calls a, step 2 calls
		// nobody, and step 4 finds the entry made anew for b.
		scene.a->action = [&scene]() { scene.e->disconnect("pressed", scene.a, "act"); };
		for (size_t i = 0; i < row.steps.size(); i++) {
			std::string step = row.steps[i];
			Object *emitter = scene.e;
			char op = step[0];
			step = step.substr(1);
			// Traced for "+2 pressed b.record": the operation is +, the "2 " selects the second
			// emitter, and "pressed b.record" is left. The space is at 7, so the target's label is
			// at 8 and the method begins at 10, after the dot.
			if (step.rfind("2 ", 0) == 0) {
				emitter = second;
				step = step.substr(2);
			}
			if (op == '!') {
				Variant index = int(i);
				const Variant *args[1] = { &index };
				emitter->emit_signal(StringName(step.c_str()), args, 1);
				continue;
			}
			size_t space = step.find(' ');
			std::string signal = step.substr(0, space);
			Object *target = scene.probe(step[space + 1]);
			std::string method = step.substr(space + 3);
			// "drop" is a name for the table alone. The probe's method is act, which runs the
			// action set above.
			if (method == "drop")
				method = "act";
			if (op == '+')
				ASSERT_EQ(emitter->connect(StringName(signal.c_str()), target, StringName(method.c_str())), OK);
			else
				emitter->disconnect(StringName(signal.c_str()), target, StringName(method.c_str()));
		}
		EXPECT_EQ(call_log, row.log);
		memdelete(second);
	}
}

/* Logs its tag when freed, so the moment and order of a bind's end show. */
class FreeNote : public Reference {
	OBJ_TYPE(FreeNote, Reference);

public:
	// Static because the notes end at moments the test does not control, when no object is left to
	// ask. It has to be cleared before each part, as the tags add up.
	static inline std::string log;
	std::string tag;
	~FreeNote() { log += tag; }
};

// When this returns, the local reference is gone and the Variant holds the only one. The argument
// vector of connect is a temporary that ends with its statement, so from then on the connection
// alone keeps the note alive and its tag tells when the binds were let go.
Variant free_note(const char *p_tag) {
	Ref<FreeNote> note = memnew(FreeNote);
	note->tag = p_tag;
	return note;
}

// A connection a handler removes is still called in that emission, so its
// binds stay until the emission ends; then they go in emission order, not in
// the order of the removals.
TEST(Signals, BindsOfConnectionsRemovedDuringAnEmissionGoWhenItEnds) {
	Scene scene;
	ASSERT_EQ(scene.e->connect("fired", scene.a, "act"), OK);
	ASSERT_EQ(scene.e->connect("fired", scene.b, "other", varray(free_note("b"))), OK);
	ASSERT_EQ(scene.e->connect("fired", scene.c, "other", varray(free_note("c"))), OK);
	FreeNote::log.clear();
	// Removes c before b, against the emission order, and then writes the bar. Binds freed at the
	// removal would log "cb|". Freed when the emission ends, and in its order, they log "|bc".
	scene.a->action = [&]() {
		scene.e->disconnect("fired", scene.c, "other");
		scene.e->disconnect("fired", scene.b, "other");
		FreeNote::log += "|";
	};
	scene.e->emit_signal("fired");
	EXPECT_EQ(FreeNote::log, "|bc");
	ASSERT_EQ(call_log.size(), 3u);
	// Compares the beginning alone, since the text of the bound object in the brackets is not
	// something to rely on.
	EXPECT_EQ(call_log[1].rfind("b.other(", 0), 0u);
	EXPECT_EQ(call_log[2].rfind("c.other(", 0), 0u);

	// Removed while no emission is under way, they go at once.
	ASSERT_EQ(scene.e->connect("fired", scene.b, "other", varray(free_note("B"))), OK);
	FreeNote::log.clear();
	scene.e->disconnect("fired", scene.b, "other");
	EXPECT_EQ(FreeNote::log, "B");
}

// A connection made out of id order waits to be sorted in; an emission that
// begins inside another calls it in its place while the outer one keeps the
// table it found, connections removed meanwhile included.
TEST(Signals, AConnectionMadeOutOfOrderRunsInItsPlace) {
	Scene scene;
	ASSERT_EQ(scene.e->connect("fired", scene.a, "act"), OK);
	ASSERT_EQ(scene.e->connect("fired", scene.c, "record"), OK);
	int depth = 0;
	// Traced: the outer emission began with a and c. Level 0 connects b and emits 2, which finds
	// a, b and c. Level 1 disconnects c, yet the inner emission still calls b and c. Back outside,
	// c.record(1) follows, without b, which was not there when that one began. The last emission
	// calls a and b.
	scene.a->action = [&]() {
		int level = depth++;
		if (level == 0) {
			scene.e->connect("fired", scene.b, "record"); // b sorts before c
			scene.e->emit_signal("fired", 2);
		} else if (level == 1) {
			scene.e->disconnect("fired", scene.c, "record");
		}
	};
	scene.e->emit_signal("fired", 1);
	EXPECT_EQ(call_log, std::vector<std::string>({ "a.act(1)", "a.act(2)", "b.record(2)", "c.record(2)", "c.record(1)" }));
	call_log.clear();
	scene.e->emit_signal("fired", 3);
	EXPECT_EQ(call_log, std::vector<std::string>({ "a.act(3)", "b.record(3)" }));
	List<Object::Connection> list;
	scene.e->get_signal_connection_list("fired", &list);
	EXPECT_EQ(connection_lines(list), std::vector<std::string>({ "fired -> a.act", "fired -> b.record" }));
}

/* A target that notes its number in one shared log. */
class Numbered : public Object {
	OBJ_TYPE(Numbered, Object);

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("hit", &Numbered::hit); }

public:
	// One log for all targets, so it records the order of calls between them. The lambda "emitted"
	// clears it before each emission.
	static inline std::vector<int> log;
	int number = 0;
	void hit() { log.push_back(number); }
};

// Many connections of one signal, made in a scrambled order, every fifth a
// one-shot: each emission calls every connection once in id order, one-shots
// only the first time; removed ones are not called, and those made again
// (early ids, out of order) are called in their place.
TEST(Signals, ManyConnectionsOfOneSignal) {
	for (int n : { 100, 20000 }) {
		SCOPED_TRACE(n);
		Object *e = memnew(Object);
		e->add_user_signal(MethodInfo("fired"));
		std::vector<Numbered *> targets(n);
		// Made in ascending order, so a target's number ranks the same as its instance id. This is
		// what lets the checks below compare plain lists of numbers with the emission order.
		for (int i = 0; i < n; i++) {
			targets[i] = memnew(Numbered);
			targets[i]->number = i;
		}
		std::vector<int> scrambled(n);
		for (int i = 0; i < n; i++)
			scrambled[i] = i;
		// A fixed seed, so the scrambled order, and with it a failure, comes back on the next run
		// with the same library.
		std::shuffle(scrambled.begin(), scrambled.end(), std::mt19937(7));
		for (int i : scrambled)
			ASSERT_EQ(e->connect("fired", targets[i], "hit", Vector<Variant>(), i % 5 == 0 ? Object::CONNECT_ONESHOT : 0), OK);

		// The targets must all be Numbered, because the cast is unchecked. It reads the emitter's
		// table without emitting, so it can be compared before and after an emission uses up the
		// one-shots.
		auto connected = [&]() {
			std::vector<int> numbers;
			List<Object::Connection> list;
			e->get_signal_connection_list("fired", &list);
			for (const List<Object::Connection>::Element *E = list.front(); E; E = E->next())
				numbers.push_back(static_cast<Numbered *>(E->get().target)->number);
			return numbers;
		};
		auto emitted = [&]() {
			Numbered::log.clear();
			e->emit_signal("fired");
			return Numbered::log;
		};
		std::vector<int> all, kept, after;
		// Works out the three expected lists. Multiples of 5 are one-shots and go with the first
		// emission. Of the others, multiples of 3 are disconnected and multiples of 9 connected
		// again. So 3 and 6 are out at the end, 7 and 9 are in, and 10 is gone as a one-shot.
		for (int i = 0; i < n; i++) {
			all.push_back(i);
			if (i % 5 != 0)
				kept.push_back(i);
			if (i % 5 != 0 && (i % 3 != 0 || i % 9 == 0))
				after.push_back(i);
		}
		// The order of these four matters: the first emission is what removes the one-shots, so
		// the list is complete before it and reduced to the kept ones after it.
		EXPECT_EQ(connected(), all);
		EXPECT_EQ(emitted(), all);
		EXPECT_EQ(connected(), kept);
		EXPECT_EQ(emitted(), kept);

		for (int i : kept) {
			if (i % 3 == 0)
				e->disconnect("fired", targets[i], "hit");
		}
		// Runs after all the removals, so each of these targets comes back into a table that
		// already holds higher ids and must be sorted in before them.
		for (int i : kept) {
			if (i % 9 == 0) {
				ASSERT_EQ(e->connect("fired", targets[i], "hit"), OK);
			}
		}
		EXPECT_EQ(connected(), after);
		EXPECT_EQ(emitted(), after);
		// A sample of each kind: 0 and 10 were one-shots, 3 was removed, 9 was made again. The
		// last one is connected for both sizes: 99 is a multiple of 9 and so was made again, and
		// 19999 is a multiple of neither 3 nor 5.
		for (int i : { 0, 3, 9, 10, n - 1 })
			EXPECT_EQ(e->is_connected("fired", targets[i], "hit"), std::binary_search(after.begin(), after.end(), i)) << i;

		// Freeing the targets takes their connections out of the emitter.
		for (Numbered *t : targets)
			memdelete(t);
		EXPECT_TRUE(connected().empty());
		EXPECT_TRUE(emitted().empty());
		memdelete(e);
	}
}

/* A target of the model check: its three methods all go to one hook, with
 * the target's and the method's numbers. */
class ModelTarget : public Object {
	OBJ_TYPE(ModelTarget, Object);

	Variant _hit(int p_method) {
		// The hook is set just while the engine's run is under way, so a call outside it does
		// nothing.
		if (hook)
			hook(number, p_method);
		return Variant();
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("m0", &ModelTarget::m0);
		ObjectTypeDB::bind_method("m1", &ModelTarget::m1);
		ObjectTypeDB::bind_method("m2", &ModelTarget::m2);
	}

public:
	// Static because a handler has nothing but its target's number to go by. It captures the
	// current run by reference, so it must be cleared before that run ends.
	static inline std::function<void(int, int)> hook;
	int number = 0;
	void m0() { _hit(0); }
	void m1() { _hit(1); }
	void m2() { _hit(2); }
};

/* Random connects, disconnects, one-shots and emissions, with handlers that
 * connect, disconnect, make their own connection again and emit again,
 * checked against a list model of what the connections are: each emission
 * calls, in emission order, the connections there were when it began, those
 * removed since included, except a one-shot connection that was called, which
 * goes as it is called and is never called again. Every call is the model's,
 * the connections match it after each step, and nothing is reported. */
TEST(Signals, ConnectionsMatchAListModel) {
	enum {
		// A connection is one number, target * METHODS + method, from 0 to 11: key 7 is method 1
		// of target 2. A handler emits again just while fewer than MAX_DEPTH emissions are open,
		// so they nest three deep at most.
		TARGETS = 4,
		METHODS = 3,
		KEYS = TARGETS * METHODS,
		MAX_DEPTH = 3,
	};
	const StringName methods[METHODS] = { "m0", "m1", "m2" };
	// One connection of the model. The list of live ones and the copies held by emissions under
	// way share the same object, so a mark set by an inner emission is seen by the outer ones.
	struct Conn {
		int key;
		bool one_shot;
		// Set when a one-shot is called. An emission further out that still has it in its copy
		// then passes it by.
		bool spent = false;
		// Cleared on removal. This tells a removed connection from a new one with the same key,
		// which is another object.
		bool live = true;
	};
	// One run, on the engine or on the model: the same decisions from the
	// same seed, each handler's from its call's number, so that the two
	// logs part at the first call that differs.
	struct Run {
		virtual ~Run() {}
		virtual bool connected(int p_key) = 0;
		virtual void connect(int p_key, bool p_one_shot) = 0;
		virtual void disconnect(int p_key) = 0;
		virtual void emit() = 0;
		virtual std::vector<std::string> connections() = 0;

		std::vector<std::string> log;
		uint32_t seed = 0;
		int calls = 0;
		int depth = 0;

		// Asks before connecting, since a second connection of the same key would be an error
		// report and the test expects none. The answer goes into the log as well, so the runs also
		// part where the two disagree on what is connected.
		void connect_if_free(int p_key, bool p_one_shot) {
			const bool free = !connected(p_key);
			log.push_back("connect " + std::to_string(p_key) + (p_one_shot ? " once" : "") + (free ? "" : " taken"));
			if (free)
				connect(p_key, p_one_shot);
		}
		void disconnect_if_there(int p_key) {
			const bool there = connected(p_key);
			log.push_back("disconnect " + std::to_string(p_key) + (there ? "" : " absent"));
			if (there)
				disconnect(p_key);
		}
		void emit_at_depth() {
			// Written before the depth goes up: an emission from a step logs "emit 0", and the
			// calls it makes log "at 1".
			log.push_back("emit " + std::to_string(depth));
			depth++;
			emit();
			depth--;
		}
		void called(int p_key) {
			log.push_back("call " + std::to_string(p_key) + " at " + std::to_string(depth));
			// A generator of its own for each call, seeded from the run's seed and the number of
			// the call. Nested emissions inside this handler therefore cannot shift its later
			// draws, and the engine and the model decide alike as long as their calls come in the
			// same order.
			std::mt19937 rng(seed * 7919u + uint32_t(calls++));
			for (int action = int(rng() % 3); action > 0; action--) {
				// All three values are drawn in every round, in this order, whether used or not,
				// so a choice does not depend on what the one before it did.
				const int what = int(rng() % 8);
				const int key = int(rng() % KEYS);
				const bool one_shot = rng() % 2;
				if (what < 2) {
					connect_if_free(key, one_shot);
				} else if (what < 4) {
					disconnect_if_there(key);
				} else if (what < 6) {
					// Makes the running connection again, perhaps as another kind. A one-shot has
					// gone by the time its handler runs, so the removal logs "absent" and the
					// connect goes ahead. A lasting one is removed and then replaced.
					disconnect_if_there(p_key);
					connect_if_free(p_key, one_shot);
				} else if (depth < MAX_DEPTH) {
					emit_at_depth();
				}
			}
		}
		void run(uint32_t p_seed, int p_steps, std::vector<std::vector<std::string>> &r_connections) {
			seed = p_seed;
			// Apart from the generators of the handlers, so the steps of a run are fixed by its
			// seed however many calls the emissions make. Of five outcomes two connect, one
			// disconnects and two emit.
			std::mt19937 rng(p_seed);
			for (int step = 0; step < p_steps; step++) {
				const int what = int(rng() % 5);
				const int key = int(rng() % KEYS);
				const bool one_shot = rng() % 2;
				if (what < 2)
					connect_if_free(key, one_shot);
				else if (what < 3)
					disconnect_if_there(key);
				else
					emit_at_depth();
				// Taken after each step, so a table that goes wrong without a wrong call is still
				// noticed, at the step that spoilt it.
				r_connections.push_back(connections());
			}
		}
	};

	Globals globals;
	Object *emitter = memnew(Object);
	emitter->add_user_signal(MethodInfo("fired"));
	ModelTarget *targets[TARGETS];
	for (int i = 0; i < TARGETS; i++) {
		targets[i] = memnew(ModelTarget);
		targets[i]->number = i;
	}
	// Emission order: target id, then the method name's identity.
	std::vector<int> order(KEYS);
	for (int k = 0; k < KEYS; k++)
		order[k] = k;
	// Worked out at run time because it rests on the addresses behind the method names, which can
	// differ from one run of the program to the next. The name array must thus be the one used for
	// connecting.
	std::sort(order.begin(), order.end(), [&](int p_a, int p_b) {
		const uint32_t a_id = targets[p_a / METHODS]->get_instance_ID(), b_id = targets[p_b / METHODS]->get_instance_ID();
		if (a_id != b_id)
			return a_id < b_id;
		return (uintptr_t)(const void *)methods[p_a % METHODS] < (uintptr_t)(const void *)methods[p_b % METHODS];
	});
	auto key_text = [](int p_key, bool p_one_shot) { return std::to_string(p_key) + (p_one_shot ? " once" : ""); };

	struct Engine : Run {
		Object *emitter;
		ModelTarget **targets;
		const StringName *methods;
		bool connected(int p_key) override { return emitter->is_connected("fired", targets[p_key / METHODS], methods[p_key % METHODS]); }
		void connect(int p_key, bool p_one_shot) override {
			EXPECT_EQ(emitter->connect("fired", targets[p_key / METHODS], methods[p_key % METHODS], Vector<Variant>(), p_one_shot ? Object::CONNECT_ONESHOT : 0), OK);
		}
		void disconnect(int p_key) override { emitter->disconnect("fired", targets[p_key / METHODS], methods[p_key % METHODS]); }
		void emit() override { emitter->emit_signal("fired"); }
		std::vector<std::string> connections() override {
			std::vector<std::string> lines;
			List<Object::Connection> list;
			emitter->get_signal_connection_list("fired", &list);
			for (const List<Object::Connection>::Element *E = list.front(); E; E = E->next()) {
				const Object::Connection &c = E->get();
				// Turns the name back into its number. Whatever is neither m0 nor m1 counts as 2,
				// which holds because just the three names of the array are connected.
				const int method = c.method == methods[0] ? 0 : c.method == methods[1] ? 1
				                                                                       : 2;
				// Rebuilds the key from target and method, in the same form that key_text gives
				// the model, since the two lists are compared as text.
				lines.push_back(std::to_string(static_cast<ModelTarget *>(c.target)->number * METHODS + method) + (c.flags & Object::CONNECT_ONESHOT ? " once" : ""));
			}
			return lines;
		}
	};
	struct Model : Run {
		std::vector<std::shared_ptr<Conn>> live; // in emission order
		const std::vector<int> *order;
		std::function<std::string(int, bool)> text;
		int place(int p_key) const { return int(std::find(order->begin(), order->end(), p_key) - order->begin()); }
		bool connected(int p_key) override {
			for (const std::shared_ptr<Conn> &c : live)
				if (c->key == p_key)
					return true;
			return false;
		}
		void connect(int p_key, bool p_one_shot) override {
			std::shared_ptr<Conn> c = std::make_shared<Conn>();
			c->key = p_key;
			c->one_shot = p_one_shot;
			// Goes past every connection whose key comes earlier in the emission order and inserts
			// there, so the list stays sorted and emit can simply walk it. A key must not be in
			// the list already; connect_if_free sees to that.
			auto at = live.begin();
			while (at != live.end() && place((*at)->key) < place(p_key))
				++at;
			live.insert(at, c);
		}
		void disconnect(int p_key) override {
			for (auto at = live.begin(); at != live.end(); ++at) {
				if ((*at)->key == p_key) {
					(*at)->live = false;
					live.erase(at);
					// Has to leave here, since the erase has made the iterator invalid. A key is
					// in the list once at most, so there is nothing more to find.
					return;
				}
			}
		}
		void emit() override {
			// Copies the pointers, not the connections. Handlers can change the live list freely
			// during the loop, and what they remove is still called, while the marks on the shared
			// objects stay visible.
			const std::vector<std::shared_ptr<Conn>> began_with = live;
			for (const std::shared_ptr<Conn> &c : began_with) {
				if (c->spent)
					continue;
				if (c->one_shot) {
					// Marked and removed before the handler runs. The handler thus finds its own
					// key free and can connect it again, and an emission it starts does not call
					// the old connection.
					c->spent = true;
					// If a handler has removed this connection already, the same key may belong to
					// a new one by now. Removing by key would then take away the wrong one.
					if (c->live)
						disconnect(c->key);
				}
				called(c->key);
			}
		}
		std::vector<std::string> connections() override {
			std::vector<std::string> lines;
			for (const std::shared_ptr<Conn> &c : live)
				lines.push_back(text(c->key, c->one_shot));
			return lines;
		}
	};

	for (uint32_t seed = 1; seed <= 40; seed++) {
		SCOPED_TRACE(seed);
		Model model;
		model.order = &order;
		model.text = key_text;
		std::vector<std::vector<std::string>> model_connections, engine_connections;
		// The model needs no hook: its emit calls the handler logic directly. It has a generator
		// and log of its own, so it can run to the end before the engine starts.
		model.run(seed, 200, model_connections);

		Engine engine;
		engine.emitter = emitter;
		engine.targets = targets;
		engine.methods = methods;
		ModelTarget::hook = [&engine](int p_target, int p_method) { engine.called(p_target * METHODS + p_method); };
		// Covers the engine's run alone. Each operation is checked before it is made, so even one
		// report means that the engine refused something it should have accepted.
		ReportCapture reports;
		engine.run(seed, 200, engine_connections);
		ModelTarget::hook = nullptr;

		// The logs are compared before the tables, since they show the first decision or call that
		// differs; a table that is wrong later may just follow from that.
		ASSERT_EQ(engine.log, model.log);
		ASSERT_EQ(engine_connections, model_connections);
		EXPECT_EQ(reports.texts(), std::vector<std::string>());
		// The emitter and the targets serve all 40 seeds, while each model starts with an empty
		// list. Connections left over would make the next seed differ from its first steps on.
		// These calls bypass the logging helpers.
		for (int k = 0; k < KEYS; k++) {
			if (engine.connected(k))
				engine.disconnect(k);
		}
	}
	for (ModelTarget *t : targets)
		memdelete(t);
	memdelete(emitter);
}
