// The script plug-in interface: the language table, the default behaviour of
// script instances and languages, scripts as resources, the completion cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script_language.h"
#include "tests/core/script_stubs.h"
#include "tests/support/report_capture.h"

namespace {
// Reads the table back through the public count and index calls, so the vector shows slot order.
// The tests compare it to see which slot a language moved to.
std::vector<std::string> language_names() {
	std::vector<std::string> out;
	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		out.push_back(ScriptServer::get_language(i)->get_name().utf8().get_data());
	return out;
}

// Leaves the table as it found it.
class Languages : public ::testing::Test {
protected:
	void TearDown() override {
		// Slot 0 is removed again and again instead of counting an index up, because each removal
		// shifts the table: an advancing index would step over the language just moved into the
		// gap. The loop ends when the count reaches zero.
		while (ScriptServer::get_language_count())
			ScriptServer::unregister_language(ScriptServer::get_language(0));
	}
};

class EmptyCache : public ScriptCodeCompletionCache {
public:
	RES lookup_resource(const String &p_path) override {
		(void)p_path;
		return RES();
	}
};
} // namespace

// Slots are not kept in registration order after a removal. The test follows the table through two
// removals and one removal of a language that is no longer there.
TEST_F(Languages, UnregisteringMovesTheLastLanguageIntoTheGap) {
	StubLanguage first("first"), second("second"), third("third");
	ScriptServer::register_language(&first);
	ScriptServer::register_language(&second);
	ScriptServer::register_language(&third);
	EXPECT_EQ(language_names(), std::vector<std::string>({ "first", "second", "third" }));

	// With three slots in use, "third" moves from slot 2 into slot 0 and "second" stays where it
	// is.
	ScriptServer::unregister_language(&first);
	EXPECT_EQ(language_names(), std::vector<std::string>({ "third", "second" }));
	// "third" now sits in slot 0, so this fills the gap with "second", the last of the two left.
	ScriptServer::unregister_language(&third);
	EXPECT_EQ(language_names(), std::vector<std::string>({ "second" }));
	ReportCapture capture;
	ScriptServer::unregister_language(&first); // unknown: ignored silently
	EXPECT_EQ(language_names(), std::vector<std::string>({ "second" }));
	EXPECT_TRUE(capture.empty());
}

TEST_F(Languages, TheTableHoldsFourAndRejectsBadIndices) {
	// One language more than the table has room for, so exactly one registration must fail.
	StubLanguage langs[5] = { StubLanguage("a"), StubLanguage("b"), StubLanguage("c"), StubLanguage("d"), StubLanguage("e") };
	ReportCapture capture;
	for (StubLanguage &l : langs)
		ScriptServer::register_language(&l);
	EXPECT_EQ(ScriptServer::get_language_count(), 4);
	// The single text shows that the first four went in silently and only the fifth was refused.
	// The count above stays at 4, so the refusal changed nothing.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' _language_count >= MAX_LANGUAGES ' is true." }));

	capture.clear();
	EXPECT_EQ(ScriptServer::get_language(-1), nullptr);
	// 4 equals the count and is therefore one past the last valid index, 3. Together with -1 this
	// tests both ends of the range.
	EXPECT_EQ(ScriptServer::get_language(4), nullptr);
	EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "Index p_idx out of size (_language_count)."));
	EXPECT_EQ(capture.last().file, "core/script_language.cpp");
}

// Both stubs write to one shared log, so the order between languages is visible as well as the
// order of calls. Each server call finishes all languages before the next call starts.
TEST_F(Languages, FanOutReachesEveryLanguageInOrder) {
	std::vector<std::string> log;
	StubLanguage kx("kx", &log), visual("visual", &log);
	ScriptServer::register_language(&kx);
	ScriptServer::register_language(&visual);
	ScriptServer::init_languages();
	ScriptServer::thread_enter();
	ScriptServer::thread_exit();
	EXPECT_EQ(log, std::vector<std::string>({ "init kx", "init visual", "enter kx", "enter visual", "exit kx", "exit visual" }));
}

// These flags are static and outlive the test. It expects scripting on and reloading off at the
// start, and puts both back at the end so that later tests see the same state.
TEST(ScriptServer, Flags) {
	EXPECT_TRUE(ScriptServer::is_scripting_enabled());
	ScriptServer::set_scripting_enabled(false);
	EXPECT_FALSE(ScriptServer::is_scripting_enabled());
	EXPECT_FALSE(ScriptServer::is_reload_scripts_on_save_enabled());
	ScriptServer::set_reload_scripts_on_save(true);
	EXPECT_TRUE(ScriptServer::is_reload_scripts_on_save_enabled());
	EXPECT_EQ(ScriptServer::edit_request_func, nullptr);
	ScriptServer::set_scripting_enabled(true);
	ScriptServer::set_reload_scripts_on_save(false);
}

// The fixed five-argument forms have no count of their own: the number of arguments passed on is
// found by looking for the first nil.
TEST(ScriptInstance, FiveArgumentFormsStopAtTheFirstNil) {
	StubInstance instance;
	// Each row holds the arguments and the count the instance should receive. In { 1, nil, 3 } the
	// count is 1: the 3 behind the nil is lost.
	const std::pair<std::vector<Variant>, int> rows[] = {
		{ {}, 0 },
		{ { 1 }, 1 },
		{ { 1, Variant(), 3 }, 1 },
		{ { 1, 2, 3, 4, 5 }, 5 },
		{ { Variant(), 2 }, 0 },
	};
	for (const auto &row : rows) {
		// Default-constructed variants are nil, so a row shorter than five is padded with the very
		// value that ends the argument list.
		Variant a[5];
		for (size_t i = 0; i < row.first.size(); i++)
			a[i] = row.first[i];
		// No real call can give -1. Resetting it before each call keeps a call that never arrives
		// from passing on the count left by the one before.
		instance.last_argc = -1;
		instance.call("f", a[0], a[1], a[2], a[3], a[4]);
		EXPECT_EQ(instance.last_argc, row.second);
		instance.last_argc = -1;
		instance.call_multilevel("f", a[0], a[1], a[2], a[3], a[4]);
		EXPECT_EQ(instance.last_argc, row.second);
	}
	instance.last_argc = -1;
	// This form takes an array and an explicit count, so with a count of zero the array pointer
	// may be null.
	instance.call_multilevel_reversed("f", nullptr, 0);
	EXPECT_EQ(instance.last_argc, 0);
	EXPECT_FALSE(instance.is_placeholder());
}

// A property gets into the state only if it is marked for storage and the instance has a value for
// it. Each of the four properties below covers a different mix of the two.
TEST(ScriptInstance, PropertyStateHoldsTheStoredPropertiesGetAnswers) {
	StubInstance instance;
	instance.properties.push_back(PropertyInfo(Variant::INT, "hp"));
	// Has a value but only editor usage, so it must be missing from the state.
	instance.properties.push_back(PropertyInfo(Variant::INT, "shown_only", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
	// Has the default usage but no entry in values, so it is left out too.
	instance.properties.push_back(PropertyInfo(Variant::INT, "refused"));
	// Storage usage alone is enough; the property need not be shown in the editor.
	instance.properties.push_back(PropertyInfo(Variant::STRING, "name", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
	instance.values["hp"] = 10;
	instance.values["shown_only"] = 1;
	instance.values["name"] = "orc";

	List<Pair<StringName, Variant>> state;
	state.push_back(Pair<StringName, Variant>("earlier", 0)); // appended to, never cleared
	instance.get_property_state(state);
	std::vector<std::string> names;
	for (List<Pair<StringName, Variant>>::Element *E = state.front(); E; E = E->next())
		names.push_back(String(E->get().first).utf8().get_data());
	EXPECT_EQ(names, std::vector<std::string>({ "earlier", "hp", "name" }));
}

TEST(Script, IsAResourceSavedAsScriptThatTheEditorNeverReloads) {
	Ref<StubScript> script;
	script.instance();
	EXPECT_TRUE(script->is_type("Resource"));
	EXPECT_TRUE(script->is_type("Script"));
	EXPECT_EQ(script->get_type(), "StubScript");
	// The save type is the base name "Script", while get_type above gives the concrete class.
	EXPECT_EQ(script->get_save_type(), "Script");
	EXPECT_FALSE(script->editor_can_reload_from_file());
	EXPECT_EQ(script->get_member_line("anything"), 0);
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("Script"), "Resource");

	// The instance's script becomes the object's.
	Object *obj = memnew(Object);
	// The cast is needed to reach the stub's own script field, which the base instance type does
	// not offer here.
	StubInstance *instance = static_cast<StubInstance *>(script->instance_create(obj));
	// Set before the instance is attached, since the object's get_script answers with what its
	// instance reports.
	instance->script = script;
	obj->set_script_instance(instance);
	EXPECT_TRUE(obj->get_script() == script.get_ref_ptr());
	// With the instance taken away the object has no script of its own left to report.
	obj->set_script_instance(nullptr);
	EXPECT_TRUE(obj->get_script().is_null());
	memdelete(obj);
}

// A language that does not supply these helpers answers with an error code, and the stack query
// with an empty list, so callers need no check for support beforehand.
TEST(ScriptLanguage, EditorHelpersAreUnavailableByDefault) {
	StubLanguage lang("stub");
	List<String> options;
	String hint;
	EXPECT_EQ(lang.complete_code("", "", nullptr, &options, hint), ERR_UNAVAILABLE);
	ScriptLanguage::LookupResult result;
	EXPECT_EQ(lang.lookup_code("", "x", "", nullptr, result), ERR_UNAVAILABLE);
	EXPECT_EQ(lang.debug_get_current_stack_info().size(), 0);
}

TEST(ScriptCodeCompletionCache, TheSingletonLivesAsLongAsTheCache) {
	EXPECT_EQ(ScriptCodeCompletionCache::get_singleton(), nullptr);
	{
		// The inner scope fixes the lifetime: construction makes this object the singleton, and
		// leaving the block clears it again.
		EmptyCache cache;
		EXPECT_EQ(ScriptCodeCompletionCache::get_singleton(), &cache);
		EXPECT_TRUE(cache.lookup_resource("res://a.kx").is_null());
	}
	EXPECT_EQ(ScriptCodeCompletionCache::get_singleton(), nullptr);

	ScriptCodeCompletionCache *owned = memnew(EmptyCache);
	memdelete(owned); // through the base: the derived part goes too, and the singleton
	EXPECT_EQ(ScriptCodeCompletionCache::get_singleton(), nullptr);
}

TEST(Script, SixMethodsAreScriptFacing) {
	Ref<StubScript> script;
	script.instance();
	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list("Script", &methods, true);
	EXPECT_EQ(methods.size(), 6);
	// Calling by name goes through the registered binding instead of the C++ method, so a missing
	// or wrongly bound method shows up here.
	EXPECT_EQ(script->call("can_instance"), Variant(true));
	EXPECT_EQ(script->call("has_source_code"), Variant(false));
	EXPECT_EQ(script->call("instance_has", Variant(script.ptr())), Variant(false));
	EXPECT_EQ(script->call("reload"), Variant((int)OK)); // the argument defaults to false
	EXPECT_EQ(script->call("get_source_code"), Variant(""));
	EXPECT_EQ(ObjectTypeDB::get_method("Script", "reload")->get_default_argument(0), Variant(false));
	// Its property list is the resource's and its own category; no built-in script entry.
	List<PropertyInfo> list;
	script->get_property_list(&list);
	EXPECT_EQ(list.back()->get().name, "StubScript");
}
