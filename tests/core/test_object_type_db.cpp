// The class database: registration under parents, creation by name with
// aliases, disabled classes and a required base, class-tree queries, resource
// extensions, and registration racing on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/object.h"
#include "core/resource.h"
#include "tests/support/report_capture.h"

namespace {
// register_zoo never names Animal. It enters the tree only as the parent of Dog and Cat, which
// gives it a record but no creation function.
class Animal : public Object {
	OBJ_TYPE(Animal, Object);

public:
	// Counts every constructor run, those of Dog and Cat included, and never goes down. A test
	// must compare it with a value taken earlier, not with zero.
	static inline int made = 0;
	Animal() { made++; }
};

class Dog : public Animal {
	OBJ_TYPE(Dog, Animal);
};

class Cat : public Animal {
	OBJ_TYPE(Cat, Animal);
};

// Sits beside Animal under Object, so it passes a required base of Object and fails one of Animal.
class Plant : public Object {
	OBJ_TYPE(Plant, Object);
};

// In the tree, never made by name.
class Shape : public Object {
	OBJ_TYPE(Shape, Object);

public:
	// Being pure virtual, this keeps Shape from being constructed at all, so it can only go
	// through register_abstract_type.
	virtual float area() const = 0;
};

// Made by its own factory, which the platform may not have installed.
class Socket : public Object {
	OBJ_TYPE(Socket, Object);

public:
	static inline bool factory_installed = false;
	// Null is a normal result here while the flag is off, so whoever creates through this function
	// has to accept it.
	static Socket *create() { return factory_installed ? memnew(Socket) : nullptr; }
};

class Mesh : public Resource {
	OBJ_TYPE(Mesh, Resource);

public:
	// Registering Mesh is what runs this hook; no test calls it directly. Texture has no such
	// function of its own, so its registration finds the inherited one.
	static void register_custom_data_to_otdb() { ObjectTypeDB::add_resource_base_extension("msh", "Mesh"); }
};

class Texture : public Resource {
	OBJ_TYPE(Texture, Resource); // inherits Resource's hook
};

// Each test that needs these classes calls this itself, so it can run alone or after the others.
// That means the calls repeat within one process and must be harmless the second time.
void register_zoo() {
	ObjectTypeDB::register_type<Dog>();
	ObjectTypeDB::register_type<Cat>();
	ObjectTypeDB::register_type<Plant>();
	ObjectTypeDB::register_abstract_type<Shape>();
}

// Keeps the order of the list. Callers that compare against fixed names sort the result first.
std::vector<std::string> names(const List<StringName> &p_list) {
	std::vector<std::string> out;
	for (const List<StringName>::Element *E = p_list.front(); E; E = E->next())
		out.push_back(String(E->get()).utf8().get_data());
	return out;
}

/* Puts back, at the end of a test, what it changed in the process-wide
 * database: classes it disabled, aliases it added and records it added by name
 * alone (never a class with objects, whose records stay). */
struct TypeDBRestore {
	// Filled by position in braces, so the order of these four members matters to every test that
	// builds one. Only the pointers are kept, so the names must outlive the object, as string
	// literals do.
	std::vector<const char *> disabled, aliases, records, extensions;
	// Running in the destructor means the tables are put back even when a failed ASSERT leaves the
	// test early.
	~TypeDBRestore() {
		for (const char *extension : extensions)
			ObjectTypeDB::resource_base_extensions.erase(extension);
		for (const char *name : disabled)
			ObjectTypeDB::set_type_enabled(name, true);
		for (const char *name : aliases)
			ObjectTypeDB::compat_types.erase(name);
		for (const char *name : records)
			ObjectTypeDB::types.erase(name);
	}
};

// Turns a null object into the text "null", so a table of expected results can hold failed
// creations beside class names.
std::string type_of(Object *p_object) {
	return p_object ? std::string(p_object->get_type().utf8().get_data()) : std::string("null");
}
} // namespace

TEST(ObjectTypeDB, RegistrationPutsParentsFirstAndMakesTheClassCreatable) {
	ReportCapture capture;
	register_zoo();
	EXPECT_TRUE(capture.empty());

	EXPECT_TRUE(ObjectTypeDB::type_exists("Animal")); // by its child's registration
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("Dog"), "Animal");
	// Animal exists, yet registering Dog gave its parent no creation function; known and creatable
	// are separate states.
	EXPECT_FALSE(ObjectTypeDB::can_instance("Animal"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("Dog"));
	EXPECT_EQ(ObjectTypeDB::get_api_type("Dog"), ObjectTypeDB::API_CORE);
	EXPECT_EQ(ObjectTypeDB::get_api_hash(ObjectTypeDB::API_CORE), 0u);
	EXPECT_EQ(ObjectTypeDB::get_category("Dog"), StringName());

	Object *dog = ObjectTypeDB::instance("Dog");
	// ASSERT and not EXPECT, because the lines below dereference the pointer.
	ASSERT_NE(dog, nullptr);
	EXPECT_EQ(type_of(dog), "Dog");
	EXPECT_EQ(dog->get_type_name(), "Dog"); // post-initialised
	memdelete(dog);
}

TEST(ObjectTypeDB, CreationByNameFollowsAliasesAndDisabledClasses) {
	register_zoo();
	// Cat is listed twice because it is both disabled and given an alias. The alias list holds the
	// old names, not the classes they lead to.
	TypeDBRestore restore{ { "Cat", "Plant" }, { "Wolf", "Cat", "Ghost" }, {}, {} };
	ObjectTypeDB::add_compatibility_type("Wolf", "Cat"); // replaced below
	ObjectTypeDB::add_compatibility_type("Wolf", "Dog");
	ObjectTypeDB::add_compatibility_type("Cat", "Dog");
	ObjectTypeDB::add_compatibility_type("Ghost", "NoSuchClass");
	ObjectTypeDB::set_type_enabled("Cat", false);
	ObjectTypeDB::set_type_enabled("Plant", false);

	// One row checks two calls: made and reports belong to instance, enabled and enabled_reports
	// to is_type_enabled on the same name.
	struct Row {
		const char *name;
		std::string made;
		std::vector<std::string> reports;
		bool enabled;
		std::vector<std::string> enabled_reports;
	};
	// Wolf has no record, so its alias leads to Dog. Cat has a record but is disabled, so its
	// alias is taken too. Plant is disabled with no alias and stops at the disabled check. Ghost's
	// alias leads to NoSuchClass, which has no record, so it fails just as the unknown Unicorn
	// does.
	const Row rows[] = {
		{ "Dog", "Dog", {}, true, {} },
		{ "Wolf", "Dog", {}, true, {} }, // alias of a name that is no class
		{ "Cat", "Dog", {}, false, {} }, // disabled with an alias: instance takes the alias, the test does not
		{ "Plant", "null", { "Condition ' ti->disabled ' is true. returned: __null" }, false, {} },
		{ "Shape", "null", { "Condition ' !ti->creation_func ' is true. returned: __null" }, true, {} },
		{ "Animal", "null", { "Condition ' !ti->creation_func ' is true. returned: __null" }, true, {} },
		{ "Ghost", "null", { "Condition ' !ti ' is true. returned: __null" }, false, { "Condition ' !ti ' is true. returned: false" } },
		{ "Unicorn", "null", { "Condition ' !ti ' is true. returned: __null" }, false, { "Condition ' !ti ' is true. returned: false" } },
	};
	for (const Row &row : rows) {
		ReportCapture capture;
		Object *obj = ObjectTypeDB::instance(row.name);
		EXPECT_EQ(type_of(obj), row.made) << row.name;
		EXPECT_EQ(capture.texts(), row.reports) << row.name;
		if (obj)
			memdelete(obj);
		// Empties the capture so that the second comparison sees only what is_type_enabled
		// reports.
		capture.clear();
		EXPECT_EQ(ObjectTypeDB::is_type_enabled(row.name), row.enabled) << row.name;
		EXPECT_EQ(capture.texts(), row.enabled_reports) << row.name;
	}

	ReportCapture capture;
	EXPECT_FALSE(ObjectTypeDB::can_instance("Shape")); // no report for an existing class
	// False because Cat is disabled, although instance("Cat") still yields a Dog through the
	// alias.
	EXPECT_FALSE(ObjectTypeDB::can_instance("Cat"));
	EXPECT_TRUE(capture.empty());
	EXPECT_FALSE(ObjectTypeDB::can_instance("Wolf")); // aliases are not consulted
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !ti ' is true. returned: false" }));
}

TEST(ObjectTypeDB, CreationWithARequiredBaseRefusesOtherClassesBeforeMakingThem) {
	register_zoo();
	TypeDBRestore restore{ {}, { "Fern" }, {}, {} };
	ObjectTypeDB::add_compatibility_type("Fern", "Plant");

	Object *dog = ObjectTypeDB::instance("Dog", "Animal");
	EXPECT_EQ(type_of(dog), "Dog");
	memdelete(dog);
	// A class satisfies a required base of its own name.
	Object *same = ObjectTypeDB::instance("Dog", "Dog");
	EXPECT_EQ(type_of(same), "Dog");
	memdelete(same);

	// Both baselines are read after the two dogs are gone and before the refused calls, so any
	// construction in the loop would show as a difference.
	int made_before = Animal::made;
	int objects_before = ObjectDB::get_object_count();
	struct Row {
		const char *name;
		const char *base;
		std::vector<std::string> reports;
	};
	// Shape does derive from Object, so its base is acceptable and the missing creation function
	// is what refuses it.
	const Row rows[] = {
		{ "Plant", "Animal", { "Condition ' !is_type(ti->name,p_base) ' is true. returned: __null" } },
		{ "Fern", "Animal", { "Condition ' !is_type(ti->name,p_base) ' is true. returned: __null" } }, // the alias target is what is checked
		{ "Unicorn", "Animal", { "Condition ' !ti ' is true. returned: __null" } },
		{ "Shape", "Object", { "Condition ' !ti->creation_func ' is true. returned: __null" } },
	};
	for (const Row &row : rows) {
		ReportCapture capture;
		EXPECT_EQ(ObjectTypeDB::instance(row.name, row.base), nullptr) << row.name;
		EXPECT_EQ(capture.texts(), row.reports) << row.name;
	}
	EXPECT_EQ(ObjectDB::get_object_count(), objects_before); // nothing was constructed
	EXPECT_EQ(Animal::made, made_before);

	// The alias that was refused under Animal works under Object, since Plant derives from it.
	Object *fern = ObjectTypeDB::instance("Fern", "Object");
	EXPECT_EQ(type_of(fern), "Plant");
	memdelete(fern);
}

TEST(ObjectTypeDB, DuplicateNamesKeepTheFirstRecordAndMissingParentsStayNamed) {
	register_zoo();
	TypeDBRestore restore{ {}, {}, { "Orphan" }, {} };
	ReportCapture capture;
	// Takes bare names, so the test can claim a parent that differs from the one in the C++ class.
	ObjectTypeDB::_add_type2("Dog", "Plant");
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' types.has(name) ' is true." }));
	EXPECT_EQ(capture.last().function, "_add_type2");
	EXPECT_EQ(capture.last().file, "core/object_type_db.cpp");
	// The second call named Plant as parent; Animal still standing here shows that the first
	// record was left untouched, and its creation function with it.
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("Dog"), "Animal");
	EXPECT_TRUE(ObjectTypeDB::can_instance("Dog"));

	capture.clear();
	// The missing parent is reported, but the record is still added: the parent's name is kept
	// while the pointer to its record stays null.
	ObjectTypeDB::_add_type2("Orphan", "Lost");
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !types.has(ti.inherits) ' is true." }));
	EXPECT_TRUE(ObjectTypeDB::type_exists("Orphan"));
	EXPECT_EQ(ObjectTypeDB::types.getptr("Orphan")->inherits_ptr, nullptr);
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("Orphan"), "Lost");

	// The walk follows names, so it passes the missing parent and then stops at it.
	capture.clear();
	EXPECT_TRUE(ObjectTypeDB::is_type("Orphan", "Lost"));
	EXPECT_TRUE(capture.empty());
	// Traced: Orphan is not Object, its parent name is Lost; Lost is not Object, and asking for
	// its parent finds no record, which reports once and returns an empty name. The walk ends
	// there with false.
	EXPECT_FALSE(ObjectTypeDB::is_type("Orphan", "Object"));
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !ti ' is true. returned: \"\"" }));
	EXPECT_EQ(capture.last().function, "type_inherits_from");
}

TEST(ObjectTypeDB, ClassTreeQueries) {
	register_zoo();
	struct Row {
		const char *name;
		const char *base;
		bool is;
		size_t reports;
	};
	// Dog against Cat climbs past Object and ends without a report, so running out of parents is
	// quiet. Unicorn against Object reports once, when its parent is looked up. The empty name
	// ends the walk before any lookup.
	const Row rows[] = {
		{ "Dog", "Animal", true, 0 },
		{ "Dog", "Object", true, 0 },
		{ "Dog", "Cat", false, 0 },
		{ "Animal", "Dog", false, 0 },
		{ "Unicorn", "Unicorn", true, 0 }, // a name is its own base, registered or not
		{ "Unicorn", "Object", false, 1 },
		{ "", "Object", false, 0 },
	};
	for (const Row &row : rows) {
		ReportCapture capture;
		EXPECT_EQ(ObjectTypeDB::is_type(row.name, row.base), row.is) << row.name << " " << row.base;
		EXPECT_EQ(capture.count(), row.reports) << row.name << " " << row.base;
	}

	List<StringName> animals;
	// Animal itself is not part of the result, only the classes below it.
	ObjectTypeDB::get_inheriters_from("Animal", &animals);
	std::vector<std::string> got = names(animals);
	std::sort(got.begin(), got.end());
	EXPECT_EQ(got, std::vector<std::string>({ "Cat", "Dog" }));

	List<StringName> all;
	ObjectTypeDB::get_inheriters_from("Object", &all);
	List<StringName> listed;
	listed.push_back("Zebra"); // what the list held before is sorted with it
	ObjectTypeDB::get_type_list(&listed);
	// With n classes below Object, the list holds those n, Object and "Zebra", hence n + 2. No
	// class may be registered between the two queries, or the sizes would drift apart.
	EXPECT_EQ(listed.size(), all.size() + 2); // every class once, "Object" too, and the earlier entry
	std::vector<std::string> inheriters = names(all);
	EXPECT_EQ(std::count(inheriters.begin(), inheriters.end(), "Object"), 0);
	for (const List<StringName>::Element *E = listed.front(); E && E->next(); E = E->next())
		EXPECT_TRUE(E->get() < E->next()->get()); // by name identity, not text
	ReportCapture capture;
	// An unknown base is accepted quietly here, unlike in type_inherits_from. What the reused list
	// already holds does not matter to this check.
	ObjectTypeDB::get_inheriters_from("Unicorn", &all);
	EXPECT_TRUE(capture.empty());
}

TEST(ObjectTypeDB, MissingClassesAreReportedByEveryQueryThatChecks) {
	struct Row {
		// Each lambda checks the return value itself, while the loop checks the report that the
		// same call left behind.
		std::function<void()> call;
		// The expected text quotes the condition as written in the source, parameter names such as
		// p_node included, so renaming one there changes the string needed here.
		const char *report;
		const char *function;
	};
	const Row rows[] = {
		{ [] { EXPECT_EQ(ObjectTypeDB::type_inherits_from("Nope"), ""); }, "Condition ' !ti ' is true. returned: \"\"", "type_inherits_from" },
		{ [] { EXPECT_EQ(ObjectTypeDB::get_api_type("Nope"), ObjectTypeDB::API_NONE); }, "Condition ' !ti ' is true. returned: API_NONE", "get_api_type" },
		{ [] { EXPECT_EQ(ObjectTypeDB::get_category("Nope"), StringName()); }, "Condition ' !types.has(p_node) ' is true. returned: StringName()", "get_category" },
		{ [] { ObjectTypeDB::set_type_enabled("Nope", false); }, "Condition ' !types.has(p_type) ' is true.", "set_type_enabled" },
		{ [] { EXPECT_FALSE(ObjectTypeDB::can_instance("Nope")); }, "Condition ' !ti ' is true. returned: false", "can_instance" },
	};
	for (const Row &row : rows) {
		ReportCapture capture;
		row.call();
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ row.report })) << row.function;
		EXPECT_EQ(capture.last().function, row.function);
	}
	// Also shows that none of the calls above, set_type_enabled among them, created a record for
	// the name.
	EXPECT_FALSE(ObjectTypeDB::type_exists("Nope"));
}

TEST(ObjectTypeDB, CreateTypesUseTheClassFactoryAndTheHookRegistersExtensions) {
	register_zoo();
	TypeDBRestore restore{ {}, {}, {}, { "msh", "anm" } };
	ObjectTypeDB::register_create_type<Socket>();
	ReportCapture capture;
	EXPECT_EQ(ObjectTypeDB::instance("Socket"), nullptr); // no factory: null, no report
	EXPECT_TRUE(capture.empty());
	// Raised for a single creation and lowered straight after, so the flag does not leak into
	// later code in the process.
	Socket::factory_installed = true;
	Object *socket = ObjectTypeDB::instance("Socket");
	Socket::factory_installed = false;
	EXPECT_EQ(type_of(socket), "Socket");
	if (socket)
		memdelete(socket);

	ObjectTypeDB::register_type<Resource>();
	ObjectTypeDB::register_type<Mesh>();
	ObjectTypeDB::register_type<Texture>(); // Resource's hook again: "res" stays Resource's
	ObjectTypeDB::add_resource_base_extension("msh", "Texture"); // the first claim wins
	ObjectTypeDB::add_resource_base_extension("anm", "Animal");

	List<String> all;
	ObjectTypeDB::get_resource_base_extensions(&all);
	// The four are "msh", "anm", "res" and "xl".
	EXPECT_EQ(all.size(), 4); // with the core's "xl" of Translation
	List<String> resources;
	// Gathers the extensions of Resource and of classes below it. "anm" was claimed for Animal,
	// which is outside that branch, so it drops out.
	ObjectTypeDB::get_extensions_for_type("Resource", &resources);
	std::vector<std::string> got;
	for (List<String>::Element *E = resources.front(); E; E = E->next())
		got.push_back(E->get().utf8().get_data());
	std::sort(got.begin(), got.end());
	EXPECT_EQ(got, std::vector<std::string>({ "msh", "res", "xl" }));
	EXPECT_TRUE(capture.empty());
}

namespace {
// A chain no one registers: its first instances, made on many threads at
// once, must register it exactly once.
std::atomic<int> racing_binds[3];

class RaceRoot : public Object {
	OBJ_TYPE(RaceRoot, Object);

protected:
	// Runs as part of registering the class, so the counter tells how often that happened. It is
	// atomic because a registration may run on any of the writer threads.
	static void _bind_methods() {
		racing_binds[0]++;
		std::this_thread::sleep_for(std::chrono::milliseconds(2)); // widen the window
	}
};

class RaceMiddle : public RaceRoot {
	OBJ_TYPE(RaceMiddle, RaceRoot);

protected:
	static void _bind_methods() {
		racing_binds[1]++;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
};

class RaceLeaf : public RaceMiddle {
	OBJ_TYPE(RaceLeaf, RaceMiddle);

protected:
	static void _bind_methods() { racing_binds[2]++; }
};
} // namespace

TEST(ObjectTypeDB, FirstInstancesOnManyThreadsRegisterTheirClassesOnce) {
	ReportCapture capture;
	const int writers = 6;
	const int readers = 2;
	// Together with go this forms a starting gate: every thread counts itself in and then spins,
	// so the first instances are made as close together as possible.
	std::atomic<int> ready{ 0 };
	std::atomic<bool> go{ false };
	std::atomic<bool> done{ false };
	std::vector<std::thread> threads;
	for (int i = 0; i < writers; i++) {
		// The index is copied because the loop changes it while the thread runs. The rest is held
		// by reference, which works because all threads are joined before the test returns.
		threads.emplace_back([&, i] {
			ready++;
			while (!go)
				std::this_thread::yield();
			// Creating the object is what triggers registration. Writers 1, 3 and 5 start from
			// RaceLeaf, 0, 2 and 4 from RaceMiddle, so threads meet at different depths of one
			// chain; RaceRoot is only ever reached as a parent.
			Object *obj = (i % 2) ? static_cast<Object *>(memnew(RaceLeaf)) : static_cast<Object *>(memnew(RaceMiddle));
			memdelete(obj);
		});
	}
	for (int i = 0; i < readers; i++) {
		threads.emplace_back([&] {
			ready++;
			while (!go)
				std::this_thread::yield();
			// Readers walk the tables while they grow.
			while (!done) {
				List<StringName> list;
				ObjectTypeDB::get_type_list(&list);
				// The result is ignored, since either answer is right while the writers are still
				// at work.
				ObjectTypeDB::type_exists("RaceLeaf");
				ObjectTypeDB::get_inheriters_from("Object", &list);
			}
		});
	}
	while (ready < writers + readers)
		std::this_thread::yield();
	go = true;
	// Writers fill the first six slots and end by themselves. Readers loop until done is set, so
	// joining them before that would wait forever.
	for (int i = 0; i < writers; i++)
		threads[i].join();
	done = true;
	for (size_t i = writers; i < threads.size(); i++)
		threads[i].join();

	EXPECT_TRUE(capture.empty()) << (capture.empty() ? "" : capture.last().error);
	// Six writers, yet one bind per class: a thread that arrives during a registration must
	// neither repeat it nor add a second record.
	EXPECT_EQ(racing_binds[0].load(), 1);
	EXPECT_EQ(racing_binds[1].load(), 1);
	EXPECT_EQ(racing_binds[2].load(), 1);
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("RaceLeaf"), "RaceMiddle");
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("RaceMiddle"), "RaceRoot");
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("RaceRoot"), "Object");
}
