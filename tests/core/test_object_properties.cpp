// Properties by name: the order in which the script instance, the class
// database, the built-in names, the class levels and setvar/getvar are asked;
// the property list; metadata; attaching scripts; translatable texts and
// built-in resource paths; and the placeholder script instance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/method_bind.h"
#include "core/object.h"
#include "core/resource.h"
#include "tests/core/script_stubs.h"
#include "tests/support/report_capture.h"

namespace {
// Shared by the script instance and the object so that one sequence shows the order across both.
// It outlives the tests, so each step that checks it clears it first.
std::vector<std::string> order_log;

/* Accepts the names it is told, when switched on, and logs what it is asked. */
class SwitchedInstance : public StubInstance {
public:
	// Decides whether set and get accept; both log the request either way.
	bool on = true;

	bool set(const StringName &p_name, const Variant &p_value) override {
		(void)p_value;
		order_log.push_back("script set " + std::string(String(p_name).utf8().get_data()));
		// False hands the name on to the next provider.
		return on;
	}
	bool get(const StringName &p_name, Variant &r_ret) const override {
		order_log.push_back("script get " + std::string(String(p_name).utf8().get_data()));
		// When off, r_ret is left alone, so the value must come from whoever is asked next.
		if (on)
			r_ret = "script";
		return on;
	}
};

// Plays all the providers on the object's side, each with its own label in order_log: the bound
// property, the class-level handlers and setvar/getvar. The handlers and setvar/getvar accept or
// refuse by a switch; the bound property always accepts.
class OrderProbe : public Object {
	OBJ_TYPE(OrderProbe, Object);

public:
	// Static, so it is shared by all probes and keeps its value after a probe is deleted. A test
	// that depends on it has to set it first; the same goes for var_on.
	static inline bool handler_on = false;
	static inline bool var_on = false;

	// Drops the value: the tests check who was asked, and get_db answers a fixed "db" to identify
	// itself.
	void set_db(const Variant &p_value) {
		(void)p_value;
		order_log.push_back("db set");
	}
	Variant get_db() const {
		order_log.push_back("db get");
		return "db";
	}

	void setvar(const Variant &p_key, const Variant &p_value, bool *r_valid) override {
		(void)p_key;
		(void)p_value;
		order_log.push_back("var set");
		// Callers may leave the flag out, so a null pointer has to be accepted here and in getvar.
		if (r_valid)
			*r_valid = var_on;
	}
	Variant getvar(const Variant &p_key, bool *r_valid) const override {
		(void)p_key;
		order_log.push_back("var get");
		if (r_valid)
			*r_valid = var_on;
		// NIL when switched off, which is what a read that nobody answers must return.
		return var_on ? Variant("var") : Variant();
	}

protected:
	// Not an override: it is the handler of this class level, asked after the class database and
	// before setvar. The return value says whether the name was taken.
	bool _set(const StringName &p_name, const Variant &p_value) {
		(void)p_name;
		(void)p_value;
		order_log.push_back("handler set");
		return handler_on;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		(void)p_name;
		order_log.push_back("handler get");
		if (handler_on)
			r_ret = "handler";
		return handler_on;
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_method("set_db", &OrderProbe::set_db);
		ObjectTypeDB::bind_method("get_db", &OrderProbe::get_db);
		// Ties the property to its accessors by their bound names, so these must match the two
		// bindings above.
		ObjectTypeDB::add_property("OrderProbe", PropertyInfo(Variant::STRING, "db_prop"), "set_db", "get_db");
		// Has a value but no setter, which makes reads and writes of this name take different
		// paths.
		ObjectTypeDB::bind_integer_constant("OrderProbe", "CONSTANT", 5);
	}
};

/* A resource that keeps a value and lists it as a stored property. */
class Holder : public Resource {
	OBJ_TYPE(Holder, Resource);

public:
	// A plain Variant, so a test can store text, a resource or nested containers in it.
	Variant held;
	String caption;

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (p_name == "held")
			held = p_value;
		else if (p_name == "caption")
			caption = p_value;
		else
			return false;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		if (p_name == "held")
			r_ret = held;
		else if (p_name == "caption")
			r_ret = caption;
		else
			return false;
		return true;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const {
		// Declared NIL because the value can have any type. It carries no translation flag, so
		// text stored here is not collected for translation.
		p_list->push_back(PropertyInfo(Variant::NIL, "held"));
		// The INTL usage is what makes get_translatable_strings pick up this property.
		p_list->push_back(PropertyInfo(Variant::STRING, "caption", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT_INTL));
	}
};

/* A script whose instances are switched instances, optionally none at all. */
class SwitchedScript : public StubScript {
	OBJ_TYPE(SwitchedScript, StubScript);

public:
	// The answer of can_instance; when false, attaching the script must not create an instance.
	bool instances = true;
	// Counts the instances created, so a test can see whether attaching made a new one.
	int made = 0;
	bool can_instance() const override { return instances; }
	// The script keeps no pointer to what it makes: the object it is attached to owns the
	// instance.
	ScriptInstance *instance_create(Object *) override {
		made++;
		return memnew(SwitchedInstance);
	}
};

/* Remembers the placeholders it was told of. */
class PlaceholderScript : public StubScript {
	OBJ_TYPE(PlaceholderScript, StubScript);

public:
	// Addresses for comparison only: by the time a test reads them the placeholder has been
	// deleted.
	std::vector<PlaceHolderScriptInstance *> erased;

protected:
	void _placeholder_erased(PlaceHolderScriptInstance *p_placeholder) override { erased.push_back(p_placeholder); }
};

// Class categories are entries of the list too, so their names appear among the property names.
std::vector<std::string> property_names(const List<PropertyInfo> &p_list) {
	std::vector<std::string> out;
	for (const List<PropertyInfo>::Element *E = p_list.front(); E; E = E->next())
		out.push_back(E->get().name.utf8().get_data());
	return out;
}
} // namespace

TEST(ObjectProperties, WritesAndReadsAskEachProviderInTurn) {
	struct Row {
		const char *name;
		// Which providers accept in this row; the bound property has no switch and accepts
		// whenever it is reached.
		bool script, handler, var;
		std::vector<std::string> set_log;
		bool set_valid;
		std::vector<std::string> get_log;
		Variant got;
		bool get_valid;
	};
	// Each log ends at the first provider that accepts. In the second row the script refuses, the
	// class database takes "db_prop", and the handler is never asked although it is on. "CONSTANT"
	// has no setter, so a write goes on to the handler, while a read gets 5 from the class
	// database, which logs nothing.
	const Row rows[] = {
		// The script instance first, even for a property the class database has.
		{ "db_prop", true, true, true, { "script set db_prop" }, true, { "script get db_prop" }, "script", true },
		{ "db_prop", false, true, true, { "script set db_prop", "db set" }, true, { "script get db_prop", "db get" }, "db", true },
		{ "plain", false, true, true, { "script set plain", "handler set" }, true, { "script get plain", "handler get" }, "handler", true },
		{ "plain", false, false, true, { "script set plain", "handler set", "var set" }, true, { "script get plain", "handler get", "var get" }, "var", true },
		{ "plain", false, false, false, { "script set plain", "handler set", "var set" }, false, { "script get plain", "handler get", "var get" }, Variant(), false },
		// A constant of the class answers reads where the class database is asked.
		{ "CONSTANT", false, true, true, { "script set CONSTANT", "handler set" }, true, { "script get CONSTANT" }, 5, true },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.name) + (row.script ? " script" : "") + (row.handler ? " handler" : "") + (row.var ? " var" : ""));
		OrderProbe *probe = memnew(OrderProbe);
		SwitchedInstance *instance = memnew(SwitchedInstance);
		instance->on = row.script;
		probe->set_script_instance(instance);
		OrderProbe::handler_on = row.handler;
		OrderProbe::var_on = row.var;

		order_log.clear();
		// Starts as the opposite of what is expected, so a call that leaves the flag untouched
		// fails the check. The read below does the same.
		bool valid = !row.set_valid;
		probe->set(row.name, "x", &valid);
		EXPECT_EQ(order_log, row.set_log);
		EXPECT_EQ(valid, row.set_valid);

		order_log.clear();
		valid = !row.get_valid;
		EXPECT_EQ(probe->get(row.name, &valid), row.got);
		EXPECT_EQ(order_log, row.get_log);
		EXPECT_EQ(valid, row.get_valid);

		probe->set(row.name, "x"); // the flag is optional
		probe->get(row.name);
		memdelete(probe);
	}

	// Without a script instance the class database is asked first.
	OrderProbe *probe = memnew(OrderProbe);
	order_log.clear();
	probe->set("db_prop", 1);
	EXPECT_EQ(probe->get("db_prop"), Variant("db"));
	EXPECT_EQ(order_log, std::vector<std::string>({ "db set", "db get" }));
	memdelete(probe);
}

TEST(ObjectProperties, TheBuiltInNamesComeAfterTheScriptAndTheClassDatabase) {
	// The handler would accept any name, so an empty log shows that the built-in names are settled
	// before it is reached.
	OrderProbe::handler_on = true;
	OrderProbe *probe = memnew(OrderProbe);
	Dictionary meta;
	meta["k"] = 1;
	order_log.clear();
	bool valid = false;
	probe->set("__meta__", meta, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(order_log.empty()); // the handlers never saw it
	EXPECT_TRUE(probe->has_meta("k"));
	EXPECT_EQ(probe->get("__meta__", &valid), Variant(meta));
	probe->set("__meta__", 5); // not a Dictionary: converted, to an empty one
	EXPECT_FALSE(probe->has_meta("k"));

	Ref<SwitchedScript> script;
	script.instance();
	// Writing this name attaches the script, which creates the instance fetched below.
	probe->set("script/script", script, &valid);
	EXPECT_TRUE(valid);
	// The cast holds because SwitchedScript creates nothing but SwitchedInstance objects.
	SwitchedInstance *instance = static_cast<SwitchedInstance *>(probe->get_script_instance());
	ASSERT_NE(instance, nullptr);
	// A new instance starts switched on and would answer the read with "script"; the built-in name
	// is reached only when it refuses.
	instance->on = false;
	EXPECT_EQ(probe->get("script/script").operator Object *(), script.ptr());
	// Now the script instance is asked first and keeps what it accepts.
	instance->on = true;
	order_log.clear();
	// The nil would normally detach the script, but the instance accepts the write, so it never
	// gets that far.
	probe->set("script/script", Variant());
	EXPECT_EQ(order_log, std::vector<std::string>({ "script set script/script" }));
	EXPECT_TRUE(Object::is_builtin_property("script/script"));
	EXPECT_TRUE(Object::is_builtin_property("__meta__"));
	EXPECT_FALSE(Object::is_builtin_property("db_prop"));
	EXPECT_FALSE(Object::is_builtin_property(StringName()));
	memdelete(probe);
	// Puts the shared switch back so that it does not carry over into other tests.
	OrderProbe::handler_on = false;
}

TEST(ObjectProperties, ListsPutTheScriptVariablesByTheReversedFlag) {
	Object *plain_object = memnew(Object);
	List<PropertyInfo> list;
	plain_object->get_property_list(&list);
	EXPECT_TRUE(list.empty()); // a plain Object lists nothing
	plain_object->set_meta("m", 1);
	plain_object->get_property_list(&list);
	EXPECT_TRUE(list.empty()); // metadata is listed only where the class uses the built-in script

	StubInstance *instance = memnew(StubInstance);
	instance->properties.push_back(PropertyInfo(Variant::INT, "speed"));
	plain_object->set_script_instance(instance);
	plain_object->get_property_list(&list);
	// In the forward order a plain Object leaves out even the script's variables; the reversed
	// order below does list them.
	EXPECT_TRUE(list.empty());
	plain_object->get_property_list(&list, true);
	EXPECT_EQ(property_names(list), std::vector<std::string>({ "Script Variables", "speed" }));
	EXPECT_EQ(list.front()->get().usage, (uint32_t)PROPERTY_USAGE_CATEGORY);
	memdelete(plain_object);

	Ref<Holder> holder;
	holder.instance();
	list.clear();
	holder->get_property_list(&list);
	// From the base class to the derived one, each level as a category entry followed by its own
	// properties, and the built-in script entry last.
	EXPECT_EQ(property_names(list), std::vector<std::string>({ "Reference", "Resource", "resource/path", "resource/name", "Holder", "held", "caption", "script/script" }));
	EXPECT_EQ(list.back()->get().hint, PROPERTY_HINT_RESOURCE_TYPE);
	EXPECT_EQ(list.back()->get().hint_string, "Script");
	EXPECT_EQ(list.back()->get().usage, 519u);

	holder->set_meta("m", 1);
	// The earlier instance was deleted with plain_object, so the holder needs one of its own.
	instance = memnew(StubInstance);
	instance->properties.push_back(PropertyInfo(Variant::INT, "speed"));
	// Set directly, without attaching a script: the script variables come from the instance.
	holder->set_script_instance(instance);
	list.clear();
	holder->get_property_list(&list);
	EXPECT_EQ(property_names(list), std::vector<std::string>({ "Reference", "Resource", "resource/path", "resource/name", "Holder", "held", "caption", "script/script", "__meta__", "Script Variables", "speed" }));
	// Two steps back from the end: "speed", then "Script Variables", then "__meta__".
	List<PropertyInfo>::Element *meta = list.back()->prev()->prev();
	EXPECT_EQ(meta->get().type, Variant::DICTIONARY);
	EXPECT_EQ(meta->get().usage, 517u);
	list.clear();
	holder->get_property_list(&list, true);
	// Reversing changes the order of the levels, not the order inside one: "Holder" still precedes
	// "held" and "caption". The script variables move to the front, while the two built-in entries
	// stay at the end.
	EXPECT_EQ(property_names(list), std::vector<std::string>({ "Script Variables", "speed", "Holder", "held", "caption", "Resource", "resource/path", "resource/name", "Reference", "script/script", "__meta__" }));

	// A script lists no built-in script entry of its own.
	Ref<SwitchedScript> script;
	script.instance();
	list.clear();
	script->get_property_list(&list);
	// The last entry is the category of the class itself, so no "script/script" follows it.
	EXPECT_EQ(property_names(list).back(), "SwitchedScript");

	Array as_array = holder->call("get_property_list");
	// The eight entries of the bare holder plus "__meta__", "Script Variables" and "speed". Called
	// by name, the list comes back as an Array of Dictionaries.
	EXPECT_EQ(as_array.size(), 11);
	EXPECT_EQ(Dictionary(as_array[0])["name"], Variant("Reference"));
}

TEST(ObjectProperties, StaticTypesComeFromTheClassDatabaseThenTheScript) {
	OrderProbe *probe = memnew(OrderProbe);
	bool valid = false;
	EXPECT_EQ(probe->get_static_property_type("db_prop", &valid), Variant::STRING);
	EXPECT_TRUE(valid);
	EXPECT_EQ(probe->get_static_property_type("plain", &valid), Variant::NIL);
	// NIL can also be a real answer, so the flag is what tells an unknown name apart.
	EXPECT_FALSE(valid);
	probe->set_script_instance(memnew(StubInstance)); // answers NIL, not valid
	// Set to true so that the false expected below must come from the call.
	valid = true;
	EXPECT_EQ(probe->get_static_property_type("plain", &valid), Variant::NIL);
	EXPECT_FALSE(valid);
	memdelete(probe);
}

TEST(ObjectProperties, MetadataEntriesNeverHoldNil) {
	Object *object = memnew(Object);
	ReportCapture capture;
	object->set_meta("a", Variant()); // absent: nothing to erase, nothing reported
	EXPECT_TRUE(capture.empty());
	EXPECT_FALSE(object->has_meta("a"));
	// Reading an absent entry is reported, unlike erasing one, and still returns NIL.
	EXPECT_EQ(object->get_meta("a").get_type(), Variant::NIL);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !metadata.has(p_name) ' is true. returned: Variant()" }));
	EXPECT_EQ(capture.last().function, "get_meta");

	object->set_meta("b", 2);
	object->set_meta("c", "three");
	EXPECT_EQ(object->get_meta("b"), Variant(2));
	List<String> names;
	object->get_meta_list(&names);
	EXPECT_EQ(names.size(), 2);
	// The bound form returns the names as a value instead of filling a List given by the caller.
	DVector<String> bound = object->call("get_meta_list");
	EXPECT_EQ(bound.size(), 2);
	// Storing nil erases an existing entry, so an entry that exists always has a value.
	object->set_meta("b", Variant());
	EXPECT_FALSE(object->has_meta("b"));
	EXPECT_EQ(object->call("has_meta", "c"), Variant(true));
	memdelete(object);
}

TEST(ObjectProperties, AttachingAScriptMakesItsInstanceOnce) {
	Object *object = memnew(Object);
	Ref<SwitchedScript> script;
	script.instance();
	object->set_script(script.get_ref_ptr());
	EXPECT_EQ(script->made, 1);
	ScriptInstance *first = object->get_script_instance();
	ASSERT_NE(first, nullptr);
	object->set_script(script.get_ref_ptr()); // the same script: nothing happens
	EXPECT_EQ(script->made, 1);
	// Keeping the same instance matters because a new one would lose the state of the old.
	EXPECT_EQ(object->get_script_instance(), first);

	Ref<SwitchedScript> idle;
	idle.instance();
	idle->instances = false;
	object->set_script(idle.get_ref_ptr()); // it cannot make instances: none, and no placeholder either
	EXPECT_EQ(object->get_script_instance(), nullptr);
	// The script stays attached even though it gave no instance.
	EXPECT_EQ(Variant(object->get_script()).operator Object *(), idle.ptr());

	Ref<Holder> not_a_script;
	not_a_script.instance();
	// A resource that is no Script is accepted and kept, so having a script set does not imply
	// having an instance.
	object->set_script(not_a_script.get_ref_ptr()); // held, no instance
	EXPECT_EQ(object->get_script_instance(), nullptr);
	EXPECT_EQ(Variant(object->get_script()).operator Object *(), not_a_script.ptr());

	object->call("set_script", script);
	// The first instance went when the other script replaced it, so attaching again has to create
	// a second.
	EXPECT_EQ(script->made, 2);
	// Needed for the next line: an instance that accepts the name would keep the nil to itself and
	// the script would stay attached.
	static_cast<SwitchedInstance *>(object->get_script_instance())->on = false; // it takes no property
	object->set("script/script", Variant());
	EXPECT_EQ(object->get_script_instance(), nullptr);
	EXPECT_TRUE(object->get_script().is_null());
	memdelete(object);
}

TEST(ObjectProperties, TranslatableTextsAreTheNonEmptyInternationalisedProperties) {
	Ref<Holder> holder;
	holder.instance();
	// Text that is not empty but whose property lacks the INTL usage, so it must not be collected.
	holder->held = "not marked";
	List<String> texts;
	holder->get_translatable_strings(&texts);
	EXPECT_TRUE(texts.empty()); // the caption is empty
	holder->caption = "Hello";
	holder->get_translatable_strings(&texts);
	// The list was still empty after the first call, so the single entry comes from the caption
	// alone.
	ASSERT_EQ(texts.size(), 1);
	EXPECT_EQ(texts.front()->get(), "Hello");
}

TEST(ObjectProperties, BuiltInSubResourcesLoseTheirPathsWhereverTheyAreHeld) {
	Ref<Holder> outer, inner, nested, external;
	outer.instance();
	inner.instance();
	nested.instance();
	external.instance();
	// The "::" marks a resource stored inside another file; paths of this form are cleared, while
	// a plain file path such as that of external is kept.
	inner->set_path("res://scene.tscn::1");
	nested->set_path("res://scene.tscn::2");
	external->set_path("res://rock.tres");
	inner->held = nested; // reached by descending into inner

	Array array;
	array.push_back(inner);
	array.push_back(external);
	Dictionary dict;
	dict["list"] = array;
	// The walk has to go from the property through the Dictionary and the Array to inner, and from
	// there into inner's own property to reach nested.
	outer->held = dict;
	outer->clear_internal_resource_paths();
	EXPECT_EQ(inner->get_path(), "");
	EXPECT_EQ(nested->get_path(), "");
	EXPECT_EQ(external->get_path(), "res://rock.tres");

	// A key that does not equal itself (a NaN) is never found by a look-up:
	// what it holds is reached all the same.
	Dictionary nan_key;
	nan_key[Variant(NAN)] = inner;
	// The first walk cleared this path, so it is set again to give the second one something to
	// clear.
	inner->set_path("res://scene.tscn::1");
	outer->held = nan_key;
	outer->clear_internal_resource_paths();
	EXPECT_EQ(inner->get_path(), "");

	// A container that holds itself ends the walk with a report.
	Array cycle(true);
	cycle.push_back(cycle);
	outer->held = cycle;
	// Created just before the call, so what it holds was reported by this walk.
	ReportCapture capture;
	// The call has to return: without a limit the walk would descend into the same array forever.
	outer->clear_internal_resource_paths();
	EXPECT_FALSE(capture.empty());
	cycle.clear(); // breaks the cycle so the array is freed
}

TEST(PlaceHolderScriptInstance, KeepsTheValuesItsUpdatesDeclare) {
	Object *owner = memnew(Object);
	Ref<PlaceholderScript> script;
	script.instance();
	PlaceHolderScriptInstance *placeholder = memnew(PlaceHolderScriptInstance(nullptr, script, owner));
	// One handle is the test's and one the placeholder's, which keeps its script alive.
	EXPECT_EQ(script->reference_get_count(), 2);
	EXPECT_TRUE(placeholder->is_placeholder());
	// The placeholder was given its owner but is not attached to it yet, so until then the test
	// drives it directly.
	EXPECT_EQ(placeholder->get_owner(), owner);
	EXPECT_EQ(placeholder->get_script().ptr(), script.ptr());

	List<PropertyInfo> props;
	props.push_back(PropertyInfo(Variant::INT, "a"));
	props.push_back(PropertyInfo(Variant::STRING, "b"));
	props.push_back(PropertyInfo(Variant::INT, "no_default"));
	Map<StringName, Variant> defaults;
	// "no_default" gets no entry on purpose: it shows the difference between a declared property
	// and a stored one.
	defaults["a"] = 1;
	defaults["b"] = "bee";
	placeholder->update(props, defaults);

	Variant value;
	EXPECT_TRUE(placeholder->get("a", value));
	EXPECT_EQ(value, Variant(1));
	EXPECT_FALSE(placeholder->get("no_default", value)); // listed without a default: not stored
	// A write is accepted only for a name that already has a stored value; being listed is not
	// enough, and nothing new is added.
	EXPECT_FALSE(placeholder->set("no_default", 3));
	EXPECT_FALSE(placeholder->set("unknown", 3));
	EXPECT_TRUE(placeholder->set("a", 10));
	List<PropertyInfo> listed;
	placeholder->get_property_list(&listed);
	// The list repeats the declarations, so it includes the property without a value.
	EXPECT_EQ(property_names(listed), std::vector<std::string>({ "a", "b", "no_default" }));

	// a still declared INT keeps its value; b now REAL takes the new default.
	props.clear();
	props.push_back(PropertyInfo(Variant::INT, "a"));
	props.push_back(PropertyInfo(Variant::REAL, "b"));
	defaults["a"] = 2;
	defaults["b"] = 2.5;
	// A stored value survives while its type matches the declared one: a holds the INT 10 and
	// ignores the new default 2. The stored text of b does not fit REAL, so 2.5 replaces it.
	placeholder->update(props, defaults);
	EXPECT_TRUE(placeholder->get("a", value));
	EXPECT_EQ(value, Variant(10));
	EXPECT_TRUE(placeholder->get("b", value));
	EXPECT_EQ(value, Variant(2.5));

	// Only b: a goes.
	props.erase(props.front());
	placeholder->update(props, defaults);
	EXPECT_FALSE(placeholder->get("a", value));

	bool valid = false;
	// The type is read from the stored value, here 2.5, and not from the declaration.
	EXPECT_EQ(placeholder->get_property_type("b", &valid), Variant::REAL);
	EXPECT_TRUE(valid);
	EXPECT_EQ(placeholder->get_property_type("a", &valid), Variant::NIL);
	EXPECT_FALSE(valid);
	placeholder->set("b", Variant());
	EXPECT_EQ(placeholder->get_property_type("b", &valid), Variant::NIL);
	// The name is still stored, so the answer is valid although the value, and with it the type,
	// is now NIL.
	EXPECT_TRUE(valid);

	// It runs nothing: calls through the owner reach the class.
	owner->set_script_instance(placeholder);
	Variant::CallError err;
	// The class can answer only because the placeholder does not keep the call; a result from it
	// would hide every method of the owner.
	EXPECT_EQ(owner->call("get_instance_ID", nullptr, 0, err), Variant(owner->get_instance_ID()));
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(placeholder->call("anything", 1, 2), Variant());
	EXPECT_FALSE(placeholder->has_method("anything"));
	List<MethodInfo> methods;
	placeholder->get_method_list(&methods);
	EXPECT_TRUE(methods.empty());
	EXPECT_EQ(placeholder->get_rpc_mode("x"), ScriptInstance::RPC_MODE_DISABLED);
	EXPECT_EQ(placeholder->get_rset_mode("x"), ScriptInstance::RPC_MODE_DISABLED);

	// Attaching handed the placeholder to the owner, so the test must not delete it itself.
	memdelete(owner); // deletes the placeholder, which tells its script once
	// An assertion, because the next line reads the first element.
	ASSERT_EQ(script->erased.size(), 1u);
	// Compares addresses without touching the object, which no longer exists.
	EXPECT_EQ(script->erased[0], placeholder);
	// The placeholder's handle on the script was released with it.
	EXPECT_EQ(script->reference_get_count(), 1);

	PlaceHolderScriptInstance *without_script = memnew(PlaceHolderScriptInstance(nullptr, Ref<Script>(), nullptr));
	// Never attached to an object, so it is deleted by hand. With a null script there is nobody to
	// tell, and the destructor has to cope with that.
	memdelete(without_script); // calls nothing on a script
}
