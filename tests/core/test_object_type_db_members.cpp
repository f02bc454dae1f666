// The class database's members: binding methods (names, defaults, refusals),
// the method list, constants, signals, and properties read and written
// through their setters and getters.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/method_bind.h"
#include "core/object.h"
#include "tests/core/bind_probe.h"
#include "tests/support/report_capture.h"

namespace {
// Registers small fixture classes with ObjectTypeDB and asserts on what the database then answers
// about them. A fixture's _bind_methods fills its entries when a first instance is made, so each
// test that needs a class makes one, through ensure_registered or memnew, before asking about it.
// The database is shared by the tests and keeps its entries between them, so a test that changes
// one affects those that run later. Refusals are checked by running the call under a ReportCapture
// and comparing the reported texts.
std::vector<Variant> setter_log;
// Like setter_log, this is assigned rather than appended to, so it holds the arguments of the
// latest slot call alone. Being outside the object, it can be written from the const getter.
std::vector<Variant> getter_log;

// Each property here stands for one accessor arrangement: both, one missing, indexed, unbound, or
// bound late. Several share the one value field, so a write through "writeonly" or "late" can be
// checked by reading value directly.
class PropHolder : public Object {
	OBJ_TYPE(PropHolder, Object);

public:
	int value = 0;
	Variant slots[4];

	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void set_slot(int p_index, const Variant &p_value) {
		setter_log = { p_index, p_value };
		// The mask keeps the index inside the four slots: 2 stays 2 and 5 becomes 1. The log above
		// records the index before masking, so a test sees what was really passed.
		slots[p_index & 3] = p_value;
	}
	Variant get_slot(int p_index) const {
		getter_log = { p_index };
		return slots[p_index & 3];
	}
	// Negates its input so that a write routed here differs from one through set_value: writing 4
	// leaves -4.
	void set_late(int p_value) { value = -p_value; }

protected:
	static void _bind_methods() {
		// The order of these calls is part of the fixture. The accessors are bound ahead of the
		// properties that name them, except set_late; moving that binding up would drop the
		// call-by-name case from the tests.
		ObjectTypeDB::bind_method("set_value", &PropHolder::set_value);
		ObjectTypeDB::bind_method("get_value", &PropHolder::get_value);
		ObjectTypeDB::bind_method("set_slot", &PropHolder::set_slot);
		ObjectTypeDB::bind_method("get_slot", &PropHolder::get_slot);
		ObjectTypeDB::add_property("PropHolder", PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
		// An empty StringName in place of an accessor means there is none. A write is then still
		// answered as handled, but with its valid flag false.
		ObjectTypeDB::add_property("PropHolder", PropertyInfo(Variant::INT, "readonly"), StringName(), "get_value");
		// Declared STRING although the setter takes an int. The write test passes the integer 8
		// and expects value to become 8, so the declared type must not get in the way of a write.
		ObjectTypeDB::add_property("PropHolder", PropertyInfo(Variant::STRING, "writeonly"), "set_value", StringName());
		// The trailing 2 is the property's index, handed to both accessors ahead of anything else:
		// a write of 2.5 becomes set_slot(2, 2.5) and a read becomes get_slot(2).
		ObjectTypeDB::add_property("PropHolder", PropertyInfo(Variant::REAL, "slot2"), "set_slot", "get_slot", 2);
		// Neither name is ever bound. Declaring the property is accepted all the same, and the
		// failure shows when it is written or read.
		ObjectTypeDB::add_property("PropHolder", PropertyInfo(Variant::INT, "unbound"), "no_such_setter", "no_such_getter");
		// Its setter is bound after it: served by a call by name.
		ObjectTypeDB::add_property("PropHolder", PropertyInfo(Variant::INT, "late"), "set_late", "get_value");
		ObjectTypeDB::bind_method("set_late", &PropHolder::set_late);
		ObjectTypeDB::bind_integer_constant("PropHolder", "value", 99); // the property shadows it
		ObjectTypeDB::bind_integer_constant("PropHolder", "ANSWER", 42);
		ObjectTypeDB::add_signal("PropHolder", MethodInfo("changed_once", PropertyInfo(Variant::INT, "first")));
		// Declaring a signal name twice replaces the first declaration, whereas a second constant
		// of the same name in one class is refused.
		ObjectTypeDB::add_signal("PropHolder", MethodInfo("changed_once", PropertyInfo(Variant::STRING, "second")));
	}
};

class PropChild : public PropHolder {
	OBJ_TYPE(PropChild, PropHolder);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_integer_constant("PropChild", "value", 7); // shadows the parent's property on reads
		// Not a duplicate, because names are held per class: PropChild answers 43 while PropHolder
		// still answers 42.
		ObjectTypeDB::bind_integer_constant("PropChild", "ANSWER", 43);
	}
};

// Never made, so never registered.
class Unregistered : public Object {
	OBJ_TYPE(Unregistered, Object);

public:
	void poke() {}
	// Has the parameters a vararg binding takes: the argument pointers, their count and the error
	// to fill in. It is there to be offered for binding and refused.
	Variant poke_all(const Variant **, int, Variant::CallError &) { return Variant(); }
};

// A grandparent, a disabled parent and a child, each binding "shared".
class Grand : public Object {
	OBJ_TYPE(Grand, Object);

public:
	void shared() {}
	// Bound by no descendant, so finding it from Child shows that the walk got past Parent, even
	// while Parent is disabled.
	void grand_only() {}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("shared", &Grand::shared);
		ObjectTypeDB::bind_method("grand_only", &Grand::grand_only);
	}
};

// Binds parent_only and not "shared", so looking up "shared" from here lands on Grand's binding.
class Parent : public Grand {
	OBJ_TYPE(Parent, Grand);

public:
	void parent_only() {}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("parent_only", &Parent::parent_only); }
};

class Child : public Parent {
	OBJ_TYPE(Child, Parent);

public:
	// Bound under the name "shared", which shows that the database goes by the name given at
	// binding and not by the C++ function's name.
	void child_shared() {}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("shared", &Child::child_shared); }
};

// A multiset keeps repeats, which matters because a listing over the class chain can hold one name
// several times. The order of the list is lost.
std::multiset<std::string> method_names(const List<MethodInfo> &p_list) {
	std::multiset<std::string> out;
	for (const List<MethodInfo>::Element *E = p_list.front(); E; E = E->next())
		out.insert(E->get().name.utf8().get_data());
	return out;
}

// Copies into a std::vector so that a whole list can be compared with a literal in one
// expectation.
std::vector<Variant> values(const Vector<Variant> &p_vector) {
	std::vector<Variant> out;
	for (int i = 0; i < p_vector.size(); i++)
		out.push_back(p_vector[i]);
	return out;
}

// Makes and deletes one T. The registration outlives the object, covers T's ancestors as well, and
// calling this again for a registered class is harmless.
template <class T>
void ensure_registered() {
	memdelete(memnew(T));
}
} // namespace

TEST(MethodBindBase, AFreshBindingAndItsDefaults) {
	MethodBind *a = create_method_bind(&BindProbe::three);
	MethodBind *b = create_method_bind(&BindProbe::join);
	// Ids are handed out in sequence, so this holds because a and b are created back to back; a
	// binding made between them would break it.
	EXPECT_EQ(b->get_method_id(), a->get_method_id() + 1);
	EXPECT_EQ(a->get_hint_flags(), (uint32_t)METHOD_FLAGS_DEFAULT);
	EXPECT_EQ(a->get_name(), StringName());
	EXPECT_EQ(a->get_default_argument_count(), 0);
	EXPECT_EQ(a->get_argument_count(), 3);
	EXPECT_TRUE(a->has_return());
	EXPECT_FALSE(a->is_const());
	EXPECT_TRUE(b->is_const()); // join is a const member function
	EXPECT_FALSE(a->is_vararg());
	EXPECT_EQ(a->get_instance_type(), "BindProbe");
	// These bindings were never given to the database, so the test owns them and must delete b
	// before reusing the pointer.
	memdelete(b);
	b = create_method_bind(&BindProbe::nothing);
	EXPECT_FALSE(b->has_return());
	EXPECT_EQ(b->get_argument_count(), 0);
	memdelete(b);

	// Defaults are stored last argument first. With three arguments, entry 0 (the 2) belongs to
	// argument 2 and entry 1 (the 1) to argument 1.
	a->set_default_arguments(varray(2, 1));
	EXPECT_EQ(a->get_default_argument_count(), 2);
	// Pairs of argument index and expected default. Argument 0 has none, and 3 and -1 lie outside
	// the argument range; all three answer an empty Variant and not an error.
	const std::pair<int, Variant> rows[] = { { 2, 2 }, { 1, 1 }, { 0, Variant() }, { 3, Variant() }, { -1, Variant() } };
	for (const auto &row : rows)
		EXPECT_EQ(a->get_default_argument(row.first), row.second) << row.first;
	a->set_default_arguments(Vector<Variant>());
	EXPECT_EQ(a->get_default_argument_count(), 0);
	memdelete(a);
}

TEST(ObjectTypeDB, BindingTakesTheNameBeforeTheColonAndStoresDefaultsReversed) {
	ensure_registered<BindProbe>();
	EXPECT_NE(ObjectTypeDB::get_method("Object", "get_script"), nullptr);
	// The part after the colon is not kept in the look-up key, so asking with the full text given
	// at binding finds nothing.
	EXPECT_EQ(ObjectTypeDB::get_method("Object", "get_script:Script"), nullptr);
	MethodBind *make_ref = ObjectTypeDB::get_method("BindProbe", "make_ref");
	ASSERT_NE(make_ref, nullptr);
	EXPECT_EQ(make_ref->get_name(), "make_ref");

	MethodBind *three = ObjectTypeDB::get_method("BindProbe", "three_defaults");
	ASSERT_NE(three, nullptr);
	EXPECT_EQ(values(three->get_default_arguments()), std::vector<Variant>({ 2, 1 })); // given as 1, 2
	EXPECT_EQ(values(ObjectTypeDB::get_method("BindProbe", "join")->get_default_arguments()), std::vector<Variant>{ Variant(2) });

	// Object's script-facing interface.
	MethodBind *notification = ObjectTypeDB::get_method("Object", "notification");
	ASSERT_NE(notification, nullptr);
	EXPECT_EQ(values(notification->get_default_arguments()), std::vector<Variant>{ Variant(false) });
	// The true passed to has_method below limits the search to the named class itself, leaving out
	// inherited methods.
	for (const char *name : { "get_type", "is_type", "set", "get", "get_property_list", "get_method_list", "get_instance_ID", "set_script", "get_script", "set_meta", "get_meta", "has_meta", "get_meta_list", "call", "call_deferred", "callv", "has_method", "set_block_signals", "is_blocking_signals", "set_message_translation", "can_translate_messages", "property_list_changed_notify", "XL_MESSAGE", "tr", "is_queued_for_deletion" })
		EXPECT_TRUE(ObjectTypeDB::has_method("Object", name, true)) << name;
	EXPECT_FALSE(ObjectTypeDB::has_method("Object", "free")); // handled by call itself
	EXPECT_TRUE(ObjectTypeDB::has_signal("Object", "script_changed"));
	bool found = false;
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Object", "CONNECT_ONESHOT", &found), 4);
	EXPECT_TRUE(found);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Object", "NOTIFICATION_PREDELETE"), 1);
	EXPECT_TRUE(ObjectTypeDB::get_method("Object", "call")->is_vararg());
	// The count covers the described argument alone and puts no limit on how many a vararg call
	// may pass.
	EXPECT_EQ(ObjectTypeDB::get_method("Object", "call")->get_argument_count(), 1);
}

TEST(ObjectTypeDB, BindingsThatCannotBeRegisteredAreReportedAndDeleted) {
	ensure_registered<BindProbe>();
	struct Row {
		// Held as a function so that the binding attempt runs inside the loop, while that row's
		// capture is active.
		std::function<MethodBind *()> bind;
		std::vector<std::string> reports;
	};
	// The texts quote the failed condition word for word and must match in number and order, so
	// rewording a check in the database means changing its row here.
	const Row rows[] = {
		{ [] { return ObjectTypeDB::bind_methodfi(METHOD_FLAGS_DEFAULT, nullptr, "nothing", nullptr, 0); },
		        { "Condition ' !p_bind ' is true. returned: __null" } },
		{ [] { return ObjectTypeDB::bind_method("poke", &Unregistered::poke); },
		        { "Couldn't bind method 'poke' for instance: Unregistered", "Condition ' !type ' is true. returned: __null" } },
		{ [] { return ObjectTypeDB::bind_method("three:int", &BindProbe::nine); }, // the name is taken
		        { "Method/Function Failed, returning: __null" } },
		{ [] { return ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "count_args", &BindProbe::count_args); },
		        { "Method/Function Failed, returning: __null" } },
		{ [] { return ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "poke", &Unregistered::poke_all); },
		        { "Condition ' !type ' is true. returned: __null" } },
	};
	// Taken before the refused attempts, so that comparing pointers afterwards shows the
	// registered bindings were not replaced.
	MethodBind *three = ObjectTypeDB::get_method("BindProbe", "three");
	MethodBind *count_args = ObjectTypeDB::get_method("BindProbe", "count_args");
	for (const Row &row : rows) {
		ReportCapture capture;
		EXPECT_EQ(row.bind(), nullptr);
		EXPECT_EQ(capture.texts(), row.reports);
		EXPECT_EQ(capture.last().file, "core/object_type_db.cpp");
	}
	EXPECT_EQ(ObjectTypeDB::get_method("BindProbe", "three"), three); // the first stays
	EXPECT_EQ(ObjectTypeDB::get_method("BindProbe", "count_args"), count_args);
	EXPECT_EQ(ObjectTypeDB::get_method("Unregistered", "poke"), nullptr);
}

TEST(ObjectTypeDB, VarargBindingsTakeTheirCountFromTheDescription) {
	ensure_registered<BindProbe>();
	// The cast is needed to reach _gen_argument_type below. A null look-up result stays null
	// through static_cast, so the assertion after it still catches a missing method.
	MethodBindVarArg<BindProbe> *count_args = static_cast<MethodBindVarArg<BindProbe> *>(ObjectTypeDB::get_method("BindProbe", "count_args"));
	ASSERT_NE(count_args, nullptr);
	EXPECT_TRUE(count_args->is_vararg());
	EXPECT_EQ(count_args->get_name(), "count_args");
	EXPECT_EQ(count_args->get_argument_count(), 1);
	EXPECT_TRUE(count_args->has_return());
	EXPECT_EQ(count_args->get_instance_type(), "BindProbe");
	for (int arg : { -1, 0, 5 })
		EXPECT_EQ(count_args->_gen_argument_type(arg), Variant::NIL);
	// Naming the class in the call runs this version directly, without virtual dispatch.
	EXPECT_FALSE(count_args->MethodBindVarArg<BindProbe>::is_const());

	// The called function reports for itself; the binding passes everything through.
	BindProbe *probe = memnew(BindProbe);
	const Variant a = 1, b = 2;
	const Variant *args[2] = { &a, &b };
	Variant::CallError err;
	// Starts from an error value, so that finding CALL_OK afterwards proves the call wrote it.
	err.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
	EXPECT_EQ(probe->call("count_args", args, 2, err), Variant(2));
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	memdelete(probe);
}

TEST(ObjectTypeDB, MethodListsCarryNamesOnlyAndSkipDisabledClasses) {
	ensure_registered<Child>();
	List<MethodInfo> own;
	ObjectTypeDB::get_method_list("Child", &own, true);
	// Must be an ASSERT: the next line dereferences the front element, which an empty list does
	// not have.
	ASSERT_EQ(own.size(), 1);
	const MethodInfo &mi = own.front()->get();
	EXPECT_EQ(mi.name, "shared");
	EXPECT_TRUE(mi.arguments.empty());
	EXPECT_TRUE(mi.default_arguments.empty());
	EXPECT_EQ(mi.return_value.type, Variant::NIL);
	EXPECT_EQ(mi.flags, (uint32_t)METHOD_FLAG_NORMAL);

	List<MethodInfo> chain;
	ObjectTypeDB::get_method_list("Child", &chain);
	std::multiset<std::string> names = method_names(chain);
	EXPECT_EQ(names.count("shared"), 2u); // the child's and the grandparent's
	EXPECT_EQ(names.count("parent_only"), 1u);
	EXPECT_EQ(names.count("get_type"), 1u);

	// This switch is global to the database, so it is turned back on below for the tests that
	// follow. The checks in between are EXPECTs, which do not leave the test early, so the restore
	// is reached even when one fails.
	ObjectTypeDB::set_type_enabled("Parent", false);
	// Listing appends to the list it is given; without the clear, the earlier names would be
	// counted again.
	chain.clear();
	ObjectTypeDB::get_method_list("Child", &chain);
	names = method_names(chain);
	EXPECT_EQ(names.count("shared"), 2u);
	EXPECT_EQ(names.count("grand_only"), 1u);
	EXPECT_EQ(names.count("parent_only"), 0u);
	ObjectTypeDB::set_type_enabled("Parent", true);

	// Walks meet the nearest binding first.
	EXPECT_EQ(ObjectTypeDB::get_method("Child", "shared")->get_instance_type(), "Child");
	EXPECT_EQ(ObjectTypeDB::get_method("Parent", "shared")->get_instance_type(), "Grand");
	EXPECT_TRUE(ObjectTypeDB::has_method("Child", "grand_only"));
	EXPECT_FALSE(ObjectTypeDB::has_method("Child", "grand_only", true));

	ReportCapture capture;
	ObjectTypeDB::get_method_list("Nope", &chain); // unknown classes answer nothing, silently
	EXPECT_EQ(ObjectTypeDB::get_method("Nope", "shared"), nullptr);
	EXPECT_FALSE(ObjectTypeDB::has_method("Nope", "shared"));
	EXPECT_TRUE(capture.empty());
}

TEST(ObjectTypeDB, MethodFlagsAndVirtualMethodsCheckTheirClass) {
	ensure_registered<Child>();
	// The new flags stay on Grand's binding after this test. The method list test reads the flags
	// of Child's own "shared", which is a separate binding.
	ObjectTypeDB::set_method_flags("Grand", "shared", METHOD_FLAG_EDITOR);
	EXPECT_EQ(ObjectTypeDB::get_method("Grand", "shared")->get_hint_flags(), (uint32_t)METHOD_FLAG_EDITOR);
	struct Row {
		std::function<void()> call;
		const char *report;
	};
	// Each call must give exactly one report. The second row fails although Child inherits
	// grand_only, because flags can be set only through the class that bound the method.
	const Row rows[] = {
		{ [] { ObjectTypeDB::set_method_flags("Nope", "shared", 0); }, "Condition ' !check ' is true." },
		{ [] { ObjectTypeDB::set_method_flags("Child", "grand_only", 0); }, "Condition ' !check->method_map.has(p_method) ' is true." },
		{ [] { ObjectTypeDB::add_virtual_method("Nope", MethodInfo("v")); }, "Condition ' !types.has(p_type) ' is true." },
		{ [] { List<MethodInfo> l; ObjectTypeDB::get_virtual_methods("Nope", &l); }, "Condition ' !types.has(p_type) ' is true." },
		{ [] { ObjectTypeDB::bind_integer_constant("Nope", "A", 1); }, "Condition ' !type ' is true." },
		{ [] { ObjectTypeDB::bind_integer_constant("PropHolder", "ANSWER", 1); }, "Method/Function Failed." },
		{ [] { ObjectTypeDB::add_signal("Nope", MethodInfo("s")); }, "Condition ' !type ' is true." },
		{ [] { List<MethodInfo> l; ObjectTypeDB::get_signal_list("Nope", &l); }, "Condition ' !type ' is true." },
		{ [] { ObjectTypeDB::add_property("Nope", PropertyInfo(Variant::INT, "p"), "s", "g"); }, "Condition ' !type ' is true." },
	};
	// Has to come before the loop: the row that binds "ANSWER" again expects the duplicate to be
	// refused, and with PropHolder unregistered the missing class would be reported instead.
	ensure_registered<PropHolder>();
	for (const Row &row : rows) {
		ReportCapture capture;
		row.call();
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ row.report }));
	}
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("PropHolder", "ANSWER"), 42); // the first value stays
	List<MethodInfo> virtuals;
	ObjectTypeDB::add_virtual_method("Child", MethodInfo("v"));
	ObjectTypeDB::get_virtual_methods("Child", &virtuals);
	EXPECT_TRUE(virtuals.empty()); // recorded nowhere
}

TEST(ObjectTypeDB, ConstantsAndSignalsFollowTheClassChain) {
	ensure_registered<PropChild>();
	bool found = true;
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("PropChild", "ANSWER", &found), 43);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("PropHolder", "ANSWER", &found), 42);
	// A missing constant answers 0, which is also a possible value, so the found flag is what
	// tells the two apart. It was true before this call, so the check below proves it is cleared.
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("PropChild", "MISSING", &found), 0);
	EXPECT_FALSE(found);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Nope", "ANSWER", &found), 0);

	List<String> constants;
	ObjectTypeDB::get_integer_constant_list("PropChild", &constants, true);
	EXPECT_EQ(constants.size(), 2);
	constants.clear();
	ObjectTypeDB::get_integer_constant_list("PropChild", &constants);
	// The 4 is two names from PropChild and the same two from PropHolder; a shadowed constant is
	// listed again and not merged. The assertion also guarantees the five elements that the
	// backward walk below steps over.
	ASSERT_EQ(constants.size(), 4 + 5); // the child's, the parent's, then Object's
	std::set<std::string> last_five;
	const List<String>::Element *E = constants.back();
	for (int i = 0; i < 5; i++, E = E->prev())
		last_five.insert(E->get().utf8().get_data());
	EXPECT_EQ(last_five, std::set<std::string>({ "NOTIFICATION_POSTINITIALIZE", "NOTIFICATION_PREDELETE", "CONNECT_DEFERRED", "CONNECT_PERSIST", "CONNECT_ONESHOT" }));

	MethodInfo signal;
	EXPECT_TRUE(ObjectTypeDB::get_signal("PropChild", "changed_once", &signal));
	EXPECT_EQ(signal.arguments.front()->get().name, "second"); // the second declaration replaced the first
	EXPECT_TRUE(ObjectTypeDB::get_signal("PropChild", "script_changed", nullptr));
	EXPECT_FALSE(ObjectTypeDB::get_signal("PropChild", "missing", nullptr));
	EXPECT_TRUE(ObjectTypeDB::has_signal("PropChild", "changed_once"));
	List<MethodInfo> signals;
	ObjectTypeDB::get_signal_list("PropChild", &signals, true);
	EXPECT_TRUE(signals.empty());
	// Reuses the list without clearing it, which works because the call for PropChild alone added
	// nothing.
	ObjectTypeDB::get_signal_list("PropChild", &signals);
	EXPECT_EQ(method_names(signals), std::multiset<std::string>({ "changed_once", "script_changed" }));
}

TEST(ObjectTypeDB, PropertiesAreWrittenAndReadThroughTheirSetterAndGetter) {
	PropHolder *holder = memnew(PropHolder);
	struct Row {
		const char *property;
		Variant value;
		bool handled;
		bool valid; // meaningful when handled
		int value_after;
	};
	// The rows run in order on one object, so value_after carries over: "readonly" expects the 12
	// left by the row before it, and the last two expect the -4 left by "late". Reordering them
	// changes the expected numbers.
	const Row rows[] = {
		{ "value", 5, true, true, 5 },
		{ "value", "12", true, true, 12 }, // converted by the binding
		{ "readonly", 3, true, false, 12 }, // no setter: nothing called
		{ "writeonly", 8, true, true, 8 },
		{ "late", 4, true, true, -4 }, // by name
		{ "unbound", 1, true, false, -4 }, // the call by name finds nothing
		{ "missing", 1, false, true, -4 }, // not a property: the flag is left alone
	};
	for (const Row &row : rows) {
		// Reset to true for each row, so a false must have been written by the call, and the true
		// after "missing" shows the flag was not touched.
		bool valid = true;
		EXPECT_EQ(ObjectTypeDB::set_property(holder, row.property, row.value, &valid), row.handled) << row.property;
		EXPECT_EQ(valid, row.valid) << row.property;
		EXPECT_EQ(holder->value, row.value_after) << row.property;
	}
	EXPECT_TRUE(ObjectTypeDB::set_property(holder, "value", 1, nullptr)); // the flag is optional

	Variant out = "untouched";
	EXPECT_TRUE(ObjectTypeDB::get_property(holder, "writeonly", out));
	EXPECT_EQ(out, Variant("untouched")); // no getter: left as it was
	EXPECT_TRUE(ObjectTypeDB::get_property(holder, "value", out));
	EXPECT_EQ(out, Variant(1)); // the property shadows the constant of the same name
	EXPECT_TRUE(ObjectTypeDB::get_property(holder, "ANSWER", out));
	EXPECT_EQ(out, Variant(42));
	// out still holds 42 from the read before, so NIL here shows that a failed getter call
	// overwrites it, unlike a property with no getter.
	EXPECT_TRUE(ObjectTypeDB::get_property(holder, "unbound", out));
	EXPECT_EQ(out.get_type(), Variant::NIL); // what the failed call returned
	EXPECT_FALSE(ObjectTypeDB::get_property(holder, "missing", out));

	// An indexed property passes its index first.
	setter_log.clear();
	EXPECT_TRUE(ObjectTypeDB::set_property(holder, "slot2", 2.5));
	EXPECT_EQ(setter_log, std::vector<Variant>({ 2, 2.5 }));
	EXPECT_TRUE(ObjectTypeDB::get_property(holder, "slot2", out));
	// The getter gets the index and nothing else. The log needs no clearing first, since get_slot
	// replaces its content.
	EXPECT_EQ(getter_log, std::vector<Variant>{ Variant(2) });
	EXPECT_EQ(out, Variant(2.5));
	memdelete(holder);

	// A subclass's constant shadows a parent's property on reads only.
	PropChild *child = memnew(PropChild);
	EXPECT_TRUE(ObjectTypeDB::set_property(child, "value", 3));
	EXPECT_EQ(child->value, 3);
	// The read starts at the object's own class and meets PropChild's constant 7 before
	// PropHolder's property. The write above passed over the constant and reached the setter, so
	// the field holds 3 while the read gives 7.
	EXPECT_TRUE(ObjectTypeDB::get_property(child, "value", out));
	EXPECT_EQ(out, Variant(7));
	memdelete(child);
}

TEST(ObjectTypeDB, PropertyListsTypesAndSetters) {
	ensure_registered<PropChild>();
	List<PropertyInfo> list;
	ObjectTypeDB::get_property_list("PropChild", &list);
	std::vector<std::string> names;
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		names.push_back(E->get().name.utf8().get_data());
	// Properties come back in the order they were declared, and a vector is compared so that the
	// order is checked too. PropChild declares none, so these all come from its parent.
	EXPECT_EQ(names, std::vector<std::string>({ "value", "readonly", "writeonly", "slot2", "unbound", "late" }));

	bool valid = false;
	EXPECT_EQ(ObjectTypeDB::get_property_type("PropChild", "slot2", &valid), Variant::REAL);
	EXPECT_TRUE(valid);
	EXPECT_EQ(ObjectTypeDB::get_property_type("PropChild", "missing", &valid), Variant::NIL);
	EXPECT_FALSE(valid);

	StringName type, setter;
	EXPECT_TRUE(ObjectTypeDB::get_setter_and_type_for_property("PropChild", "late", type, setter));
	// The type returned is the class that declared the property, not the one asked about.
	EXPECT_EQ(type, "PropHolder");
	// The setter comes back as the name given to add_property, even though set_late was bound
	// after the property was declared.
	EXPECT_EQ(setter, "set_late");
	EXPECT_FALSE(ObjectTypeDB::get_setter_and_type_for_property("PropChild", "missing", type, setter));
}
