/* The KX language object and the engine-class handles: the global names over
 * the class database with fixture classes (a constant named like a class, a
 * class with a leading "_", singletons named like classes), the reserved
 * words, the language-wide answers, and the call stack a test debugger reads:
 * its capacity by setting, a full stack refusing pushes, an unbalanced pop,
 * other threads, and the stack information newest first. */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/global_constants.h"
#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "core/os/thread.h"
#include "core/register_core_types.h"
#include "core/script_debugger.h"
#include "core/translation.h"
#include "modules/kxscript/kx_functions.h"
#include "modules/kxscript/kx_script.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

namespace kxfixture {

// Named like a row of the engine's constants table: the constant keeps the name.
class KEY_ESCAPE : public Object {
	OBJ_TYPE(KEY_ESCAPE, Object);
};

// A script-facing class: scripts see it without its "_".
class _Scripted : public Object {
	OBJ_TYPE(_Scripted, Object);
};

class ConstantBase : public Object {
	OBJ_TYPE(ConstantBase, Object);

protected:
	static void _bind_methods() { ObjectTypeDB::bind_integer_constant(get_type_static(), "BASE_VALUE", 7); }
};

class ConstantChild : public ConstantBase {
	OBJ_TYPE(ConstantChild, ConstantBase);

public:
	static inline int alive = 0;
	ConstantChild() { alive++; }
	~ConstantChild() { alive--; }

protected:
	static void _bind_methods() { ObjectTypeDB::bind_integer_constant(get_type_static(), "CHILD_VALUE", -3); }
};

class Counted : public Reference {
	OBJ_TYPE(Counted, Reference);

public:
	static inline int alive = 0;
	Counted() { alive++; }
	~Counted() { alive--; }
};

// In the class tree, never made by name.
class Abstract : public Object {
	OBJ_TYPE(Abstract, Object);

public:
	virtual int value() const = 0;
};

void register_fixture_types() {
	ObjectTypeDB::register_type<KEY_ESCAPE>();
	ObjectTypeDB::register_type<_Scripted>();
	ObjectTypeDB::register_type<ConstantBase>();
	ObjectTypeDB::register_type<ConstantChild>();
	ObjectTypeDB::register_type<Counted>();
	ObjectTypeDB::register_abstract_type<Abstract>();
}

} // namespace kxfixture

namespace {

/* Makes the calling thread the main thread while it lives. */
struct MainThread : Thread {
	ID saved;
	MainThread()
	    : saved(_main_thread_id) { _main_thread_id = Thread::get_caller_ID(); }
	~MainThread() { _main_thread_id = saved; }
	ID get_ID() const override { return 0; }
};

/* A debugger that records each time it is entered. */
class TestDebugger : public ScriptDebugger {
public:
	std::vector<std::string> errors; // the language's error text at each entry
	std::vector<bool> can_continue;

	void debug(ScriptLanguage *p_script, bool p_can_continue) override {
		errors.push_back(utf8_text(p_script->debug_get_error()));
		can_continue.push_back(p_can_continue);
	}
	void send_message(const String &, const Array &) override {}
	bool is_profiling() const override { return false; }
	void add_profiling_frame_data(const StringName &, const Array &) override {}
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float, float, float, float) override {}
};

const char *const CALL_STACK_SETTING = "debug/script_max_call_stack";

/* Sets the call-stack setting (or leaves it undefined) and puts back what was there. */
class SettingGuard {
	bool had;
	Variant saved;

public:
	explicit SettingGuard(const Variant &p_value) {
		Globals *g = Globals::get_singleton();
		had = g->has(CALL_STACK_SETTING);
		saved = had ? g->get(CALL_STACK_SETTING) : Variant();
		if (p_value.get_type() == Variant::NIL) {
			if (had)
				g->clear(CALL_STACK_SETTING);
		} else
			g->set(CALL_STACK_SETTING, p_value);
	}
	~SettingGuard() {
		Globals *g = Globals::get_singleton();
		if (had)
			g->set(CALL_STACK_SETTING, saved);
		else if (g->has(CALL_STACK_SETTING))
			g->clear(CALL_STACK_SETTING);
	}
};

/* A settings object of the test's own with the core's singletons published
 * on it, as start-up has them before the languages fill their names. */
class KXScriptLanguageTest : public testing::Test {
protected:
	Globals globals;

	static void SetUpTestSuite() { kxfixture::register_fixture_types(); }
	void SetUp() override { register_core_singletons(); }
};

Variant global_value(const KXScriptLanguage &p_language, const char *p_name) {
	const Map<StringName, int>::Element *E = p_language.get_global_map().find(p_name);
	return E ? p_language.get_global_array()[E->get()] : Variant();
}

int global_index(const KXScriptLanguage &p_language, const char *p_name) {
	const Map<StringName, int>::Element *E = p_language.get_global_map().find(p_name);
	return E ? E->get() : -1;
}

/* The class a global's handle stands for, empty when the global is no handle. */
std::string handle_class(const Variant &p_value) {
	if (p_value.get_type() != Variant::OBJECT)
		return std::string();
	Object *o = p_value;
	KXNativeClass *handle = o ? o->cast_to<KXNativeClass>() : nullptr;
	return handle ? utf8_text(String(handle->get_name())) : std::string();
}

} // namespace

TEST_F(KXScriptLanguageTest, GlobalNames) {
	KXScriptLanguage language;
	language.init();

	// The constants come first, in table order; "PI" follows them.
	int distinct = 0;
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
		const int index = global_index(language, GlobalConstants::get_global_constant_name(i));
		ASSERT_GE(index, 0) << GlobalConstants::get_global_constant_name(i);
		ASSERT_LE(index, i);
		distinct += index == distinct ? 1 : 0;
	}
	EXPECT_EQ(global_index(language, "PI"), distinct);
	EXPECT_EQ(global_value(language, "PI").get_type(), Variant::REAL);
	EXPECT_EQ(double(global_value(language, "PI")), 3.141592653589793);
	EXPECT_EQ(language.get_global_array().size(), language.get_global_map().size());
	EXPECT_EQ(language.get_global_array_ptr(), language.get_global_array().ptr());
	EXPECT_EQ(language.get_global_array_size(), language.get_global_array().size());

	struct Row {
		const char *name;
		const char *handle; // the class the global's handle stands for; null: no handle
		Variant value; // when not a handle: the value expected
	};
	const Row rows[] = {
		{ "KEY_ESCAPE", nullptr, int(KEY_ESCAPE) }, // the constant keeps the name
		{ "Scripted", "_Scripted", Variant() }, // without its "_"
		{ "_Scripted", nullptr, Variant() }, // not under its full name
		{ "File", "_File", Variant() },
		{ "Reference", "Reference", Variant() },
		{ "ConstantChild", "ConstantChild", Variant() },
		{ "OS", nullptr, _OS::get_singleton() }, // the singleton replaces the handle of _OS
		{ "Geometry", nullptr, _Geometry::get_singleton() },
		{ "Globals", nullptr, Globals::get_singleton() }, // a class and a singleton of one name
		{ "TS", nullptr, TranslationServer::get_singleton() },
		{ "NoSuchGlobal", nullptr, Variant() },
	};
	for (const Row &r : rows) {
		const Variant v = global_value(language, r.name);
		if (r.handle) {
			EXPECT_EQ(handle_class(v), r.handle) << r.name;
		} else {
			EXPECT_EQ(handle_class(v), "") << r.name;
			EXPECT_EQ(v.get_type(), r.value.get_type()) << r.name;
			EXPECT_TRUE(v == r.value) << r.name;
		}
	}

	// A singleton named like a class takes the class's index: classes come
	// before the singletons that only singletons name.
	EXPECT_LT(global_index(language, "Globals"), global_index(language, "TS"));
	EXPECT_LT(global_index(language, "OS"), global_index(language, "TS"));
	EXPECT_LT(global_index(language, "PI"), global_index(language, "Globals"));
}

TEST_F(KXScriptLanguageTest, AddGlobalConstantKeepsIndices) {
	KXScriptLanguage language;
	language.init();
	const int size = language.get_global_array().size();
	const int escape = global_index(language, "KEY_ESCAPE");
	const int os = global_index(language, "OS");

	language.add_global_constant("KEY_ESCAPE", "replaced");
	language.add_global_constant("OS", 5);
	language.add_global_constant("Autoloaded", 9);

	EXPECT_EQ(global_index(language, "KEY_ESCAPE"), escape);
	EXPECT_EQ(global_index(language, "OS"), os);
	EXPECT_EQ(global_index(language, "Autoloaded"), size);
	EXPECT_EQ(language.get_global_array().size(), size + 1);
	EXPECT_EQ(utf8_text(String(global_value(language, "KEY_ESCAPE"))), "replaced");
	EXPECT_EQ(int(global_value(language, "OS")), 5);
	EXPECT_EQ(int(global_value(language, "Autoloaded")), 9);
	// The cached pointer follows the values wherever they move.
	EXPECT_EQ(language.get_global_array_ptr(), language.get_global_array().ptr());
	EXPECT_EQ(int(language.get_global_array_ptr()[size]), 9);
}

TEST_F(KXScriptLanguageTest, LanguageAnswers) {
	KXScriptLanguage language;
	EXPECT_EQ(KXScriptLanguage::get_singleton(), &language);
	EXPECT_EQ(utf8_text(language.get_name()), "KXScript");
	EXPECT_EQ(utf8_text(language.get_type()), "KXScript");
	EXPECT_EQ(utf8_text(language.get_extension()), "kx");
	EXPECT_EQ(language.execute_file("res://nothing.kx"), OK);
	EXPECT_EQ(language.profiling_get_accumulated_data(nullptr, 10), 0);
	EXPECT_EQ(language.profiling_get_frame_data(nullptr, 10), 0);
	EXPECT_EQ(language.get_debug_parse_error_line(), -1);
	EXPECT_TRUE(language.get_debug_parse_error_file().empty());
	EXPECT_TRUE(language.debug_get_error().empty());
	EXPECT_EQ(language.get_call_stack_pos(), 0);
	EXPECT_FALSE(language.debug_break("error", false));
	EXPECT_FALSE(language.debug_break_parse("res://a.kx", 3, "error"));

	EXPECT_EQ(language.strings._init, StringName("_init"));
	EXPECT_EQ(language.strings._notification, StringName("_notification"));
	EXPECT_EQ(language.strings._set, StringName("_set"));
	EXPECT_EQ(language.strings._get, StringName("_get"));
	EXPECT_EQ(language.strings._get_property_list, StringName("_get_property_list"));
	EXPECT_EQ(language.strings._script_source, StringName("script/source"));

	const char *const words[] = { "and", "in", "not", "or", "false", "float", "int", "bool", "null", "PI",
		"self", "true", "assert", "breakpoint", "class", "extends", "func", "preload", "setget", "signal",
		"tool", "yield", "const", "enum", "export", "onready", "static", "var", "break", "continue", "if",
		"elif", "else", "for", "pass", "return", "while", "remote", "sync", "master", "slave", "sin", "cos",
		"tan", "sinh", "cosh", "tanh", "asin", "acos", "atan", "atan2", "sqrt", "fmod", "fposmod", "floor",
		"ceil", "round", "abs", "sign", "pow", "log", "exp", "is_nan", "is_inf", "ease", "decimals",
		"stepify", "lerp", "dectime", "randomize", "randi", "randf", "rand_range", "seed", "rand_seed",
		"deg2rad", "rad2deg", "linear2db", "db2linear", "max", "min", "clamp", "nearest_po2", "weakref",
		"funcref", "convert", "typeof", "type_exists", "char", "str", "print", "printt", "prints",
		"printerr", "printraw", "var2str", "str2var", "var2bytes", "bytes2var", "range", "load",
		"inst2dict", "dict2inst", "hash", "Color8", "print_stack", "instance_from_id" };
	static_assert(sizeof(words) / sizeof(words[0]) == 107, "41 words and 66 functions");
	List<String> listed;
	language.get_reserved_words(&listed);
	std::vector<std::string> got;
	for (const List<String>::Element *E = listed.front(); E; E = E->next())
		got.push_back(utf8_text(E->get()));
	EXPECT_EQ(got, std::vector<std::string>(std::begin(words), std::end(words)));

	// A second language object reports and never becomes the singleton.
	{
		ReportCapture reports;
		KXScriptLanguage second;
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Condition ' singleton ' is true.");
		EXPECT_EQ(KXScriptLanguage::get_singleton(), &language);
	}
	EXPECT_EQ(KXScriptLanguage::get_singleton(), &language);
}

TEST_F(KXScriptLanguageTest, CallStackCapacity) {
	MainThread main_thread;
	struct Row {
		Variant setting; // NIL: not set
		bool debugger;
		int capacity;
	};
	const Row rows[] = {
		{ Variant(), true, 1024 }, // the default
		{ 10, true, 1024 }, // raised to the floor
		{ 5000, true, 5000 },
		{ -5, true, 1024 },
		{ 2000000000, true, 1048576 }, // a record count that would overflow is clamped
		{ 5000, false, 0 }, // no debugger: no stack at all
		{ Variant(), false, 0 },
	};
	for (const Row &r : rows) {
		SettingGuard setting(r.setting);
		TestDebugger *debugger = r.debugger ? memnew(TestDebugger) : nullptr;
		{
			KXScriptLanguage language;
			const std::string row = utf8_text(String(r.setting)) + (r.debugger ? " debugger" : "");
			// The setting is defined whatever the debugger.
			EXPECT_TRUE(Globals::get_singleton()->has(CALL_STACK_SETTING)) << row;
			EXPECT_EQ(language.get_max_call_stack(), r.capacity) << row;
			EXPECT_EQ(language.has_call_stack(), r.capacity > 0) << row;

			int line = 4;
			Variant stack[1];
			int pushed = 0;
			while (pushed <= r.capacity && language.push_call_stack(nullptr, nullptr, stack, &line))
				pushed++;
			if (r.capacity == 0) {
				// Nothing is kept, and nothing is refused.
				EXPECT_EQ(pushed, 1) << row;
				EXPECT_EQ(language.get_call_stack_pos(), 0) << row;
				EXPECT_TRUE(language.debug_get_current_stack_info().empty()) << row;
				language.pop_call_stack();
				continue;
			}
			// Full: the next push is refused and records nothing.
			EXPECT_EQ(pushed, r.capacity) << row;
			EXPECT_EQ(language.get_call_stack_pos(), r.capacity) << row;
			EXPECT_FALSE(language.push_call_stack(nullptr, nullptr, stack, &line)) << row;
			EXPECT_EQ(language.get_call_stack_pos(), r.capacity) << row;
			EXPECT_EQ(language.debug_get_current_stack_info().size(), r.capacity) << row;
			// The refused calls pop nothing: the pops of the pushed ones empty it.
			for (int i = 0; i < pushed; i++)
				language.pop_call_stack();
			EXPECT_EQ(language.get_call_stack_pos(), 0) << row;
			EXPECT_TRUE(debugger->errors.empty()) << row;
		}
		if (debugger)
			memdelete(debugger);
	}
}

TEST_F(KXScriptLanguageTest, CallStackRecordsAndUnderflow) {
	MainThread main_thread;
	SettingGuard setting{ Variant() };
	TestDebugger debugger;
	KXScriptLanguage language;

	// An unbalanced pop tells the debugger and leaves the stack empty.
	language.pop_call_stack();
	EXPECT_EQ(language.get_call_stack_pos(), 0);
	ASSERT_EQ(debugger.errors.size(), 1u);
	EXPECT_EQ(debugger.errors[0], "Stack Underflow (Engine Bug)");
	EXPECT_TRUE(debugger.can_continue[0]);
	EXPECT_EQ(utf8_text(language.debug_get_error()), "Stack Underflow (Engine Bug)");

	Variant stack[3];
	int lines[2] = { 5, 7 };
	ASSERT_TRUE(language.push_call_stack(nullptr, nullptr, &stack[0], &lines[0]));
	ASSERT_TRUE(language.push_call_stack(nullptr, nullptr, &stack[1], &lines[1]));
	ASSERT_TRUE(language.push_call_stack(nullptr, nullptr, &stack[2], nullptr));
	lines[0] = 6; // the record reads the call's current line, not a copy

	// Level 0 is the newest call; a call without a line pointer is at line 0.
	Vector<ScriptLanguage::StackInfo> info = language.debug_get_current_stack_info();
	ASSERT_EQ(info.size(), 3);
	EXPECT_EQ(info[0].line, 0);
	EXPECT_EQ(info[1].line, 7);
	EXPECT_EQ(info[2].line, 6);

	// Another thread pushes, pops and reads nothing.
	std::thread other([&language, &stack, &lines]() {
		EXPECT_TRUE(language.push_call_stack(nullptr, nullptr, &stack[0], &lines[0]));
		EXPECT_EQ(language.get_call_stack_pos(), 3);
		EXPECT_TRUE(language.debug_get_current_stack_info().empty());
		language.pop_call_stack();
		language.pop_call_stack();
		language.pop_call_stack();
		language.pop_call_stack();
	});
	other.join();
	EXPECT_EQ(language.get_call_stack_pos(), 3);
	EXPECT_EQ(debugger.errors.size(), 1u);

	// A step under way: each pop ends one level of a step over.
	debugger.set_lines_left(1);
	debugger.set_depth(1);
	language.pop_call_stack();
	EXPECT_EQ(debugger.get_depth(), 0);
	language.pop_call_stack();
	EXPECT_EQ(debugger.get_depth(), -1);
	language.pop_call_stack(); // a step into calls (-1) keeps its depth
	EXPECT_EQ(debugger.get_depth(), -1);
	EXPECT_EQ(language.get_call_stack_pos(), 0);
	EXPECT_EQ(debugger.errors.size(), 1u);
	debugger.set_lines_left(-1);
}

TEST_F(KXScriptLanguageTest, CallStackNeedsTheDebuggerAtConstruction) {
	MainThread main_thread;
	SettingGuard setting{ Variant() };
	KXScriptLanguage language;
	TestDebugger later;
	int line = 3;
	EXPECT_TRUE(language.push_call_stack(nullptr, nullptr, nullptr, &line));
	EXPECT_EQ(language.get_call_stack_pos(), 0);
	EXPECT_TRUE(language.debug_get_current_stack_info().empty());
	language.pop_call_stack();
	EXPECT_TRUE(later.errors.empty());
}

TEST_F(KXScriptLanguageTest, NativeClassConstants) {
	Ref<KXNativeClass> child = memnew(KXNativeClass("ConstantChild"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("KXNativeClass"), StringName("Reference"));
	EXPECT_EQ(child->get_name(), StringName("ConstantChild"));

	struct Row {
		const char *name;
		bool valid;
		int value;
	};
	const Row rows[] = {
		{ "CHILD_VALUE", true, -3 },
		{ "BASE_VALUE", true, 7 }, // declared by the parent
		{ "MISSING", false, 0 },
		{ "new", false, 0 }, // a method is no constant
	};
	for (const Row &r : rows) {
		bool valid = !r.valid;
		Variant v = child->get(r.name, &valid);
		EXPECT_EQ(valid, r.valid) << r.name;
		EXPECT_EQ(v.get_type(), r.valid ? Variant::INT : Variant::NIL) << r.name;
		EXPECT_EQ(int(v), r.value) << r.name;
	}
	// The handle defines nothing settable.
	bool valid = true;
	child->set("CHILD_VALUE", 1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(int(child->get("CHILD_VALUE")), -3);
}

TEST_F(KXScriptLanguageTest, NativeClassNew) {
	using kxfixture::ConstantChild;
	using kxfixture::Counted;
	{
		// A Reference comes back counted: the value owns it.
		Ref<KXNativeClass> handle = memnew(KXNativeClass("Counted"));
		const int before = Counted::alive;
		{
			Variant made = handle->call("new");
			ASSERT_EQ(made.get_type(), Variant::OBJECT);
			EXPECT_TRUE(made.is_ref());
			Object *o = made;
			ASSERT_TRUE(o && o->cast_to<Counted>());
			EXPECT_EQ(o->cast_to<Reference>()->reference_get_count(), 1);
			EXPECT_EQ(Counted::alive, before + 1);
		}
		EXPECT_EQ(Counted::alive, before);
	}
	{
		// Any other object is a plain value: the caller owns it.
		Ref<KXNativeClass> handle = memnew(KXNativeClass("ConstantChild"));
		const int before = ConstantChild::alive;
		Object *o = nullptr;
		{
			Variant made = handle->_new();
			ASSERT_EQ(made.get_type(), Variant::OBJECT);
			EXPECT_FALSE(made.is_ref());
			o = made;
		}
		ASSERT_TRUE(o && o->cast_to<ConstantChild>());
		EXPECT_EQ(ConstantChild::alive, before + 1);
		memdelete(o);
		EXPECT_EQ(ConstantChild::alive, before);
	}
	struct Row {
		const char *type;
	};
	const Row refused[] = { { "Abstract" }, { "NoSuchClass" } };
	for (const Row &r : refused) {
		Ref<KXNativeClass> handle = memnew(KXNativeClass(r.type));
		ReportCapture reports;
		EXPECT_EQ(handle->instance(), nullptr) << r.type;
		Variant made = handle->_new();
		EXPECT_EQ(made.get_type(), Variant::NIL) << r.type;
		ASSERT_FALSE(reports.empty()) << r.type;
		EXPECT_EQ(reports.last().error, "Condition ' !o ' is true. returned: Variant()") << r.type;
	}
}

TEST_F(KXScriptLanguageTest, InitPutsHandlesForEveryClass) {
	// The classes as init finds them: the first handle it makes may add
	// KXNativeClass itself to the database.
	List<StringName> types;
	ObjectTypeDB::get_type_list(&types);
	KXScriptLanguage language;
	language.init();
	// Every class is reachable under its script name, as a handle of itself
	// or of a class of the same script name, unless a constant or a
	// singleton holds the name.
	for (const List<StringName>::Element *E = types.front(); E; E = E->next()) {
		String name = E->get();
		if (name.begins_with("_"))
			name = name.substr(1, name.length());
		const std::string text = utf8_text(name);
		const Variant v = global_value(language, text.c_str());
		ASSERT_NE(v.get_type(), Variant::NIL) << text;
	}
}
