// RegEx and RegExMatch as scripts and files see them: registration, the bound
// methods with their defaults, the "pattern" property and a RegEx saved and
// read back through the engine's text form of resources.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "scene/resources/scene_format_text.h"
#include "tests/modules/regex/regex_helpers.h"
#include "tests/support/temp_folder.h"

namespace {

// Calls a method by name, as a script would, so the binding, the defaults and the conversion of
// arguments are all exercised. The pointers refer to the elements of p_args, which outlives the
// call. A failed call is recorded with the method's name, but the result is still returned and the
// test goes on.
Variant call(Object *p_object, const char *p_method, const std::vector<Variant> &p_args = {}) {
	std::vector<const Variant *> args;
	for (const Variant &arg : p_args)
		args.push_back(&arg);
	Variant::CallError error;
	Variant result = p_object->call(p_method, args.data(), (int)args.size(), error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
	return result;
}

/* The engine's text resource format over a project folder of the test's
 * own: res:// is the folder while this lives. */
class TextResourceProject {
	// Deriving from Globals gives access to resource_path, which is set directly, so no project
	// file is needed.
	class ProjectSettings : public Globals {
	public:
		explicit ProjectSettings(const String &p_path) { resource_path = p_path; }
	};
	// The order of these members matters: settings takes its path from folder, so folder must be
	// constructed first and is destroyed last.
	TempFolder folder{ "tarvo-regex" };
	ProjectSettings settings{ folder.str() };
	ResourceFormatSaverText saver;
	ResourceFormatLoaderText loader;

public:
	TextResourceProject() {
		ResourceSaver::add_resource_format_saver(&saver);
		ResourceLoader::add_resource_format_loader(&loader);
	}
	// The engine was given the addresses of members, so both must be taken off its lists before
	// the members are destroyed.
	~TextResourceProject() {
		ResourceLoader::remove_resource_format_loader(&loader);
		ResourceSaver::remove_resource_format_saver(&saver);
	}
	std::string read(const std::string &p_name) const { return folder.read(p_name); }
};

} // namespace

TEST(RegExBindings, BothClassesAreRegisteredForScripts) {
	register_regex_types();
	register_regex_types(); // a second registration changes nothing
	// Unregistering does not remove the classes: the checks that follow still expect both to be
	// instantiable.
	unregister_regex_types();
	EXPECT_TRUE(ObjectTypeDB::can_instance("RegEx"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("RegExMatch"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("RegEx"), StringName("Resource"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("RegExMatch"), StringName("Reference"));
	List<String> extensions;
	ObjectTypeDB::get_resource_base_extensions(&extensions);
	bool res = false;
	for (List<String>::Element *E = extensions.front(); E; E = E->next())
		res = res || E->get() == "res";
	EXPECT_TRUE(res);

	Ref<RegEx> re = Ref<RegEx>(ObjectTypeDB::instance("RegEx")->cast_to<RegEx>());
	ASSERT_TRUE(re.is_valid());
	EXPECT_EQ(re->get_type(), "RegEx");
	EXPECT_TRUE(re->is_type("Resource"));
	for (const char *method : { "clear", "compile", "search", "sub", "is_valid", "get_pattern", "get_group_count", "get_names" })
		EXPECT_TRUE(ObjectTypeDB::has_method("RegEx", method, true)) << method;
	for (const char *method : { "expand", "get_group_count", "get_group_array", "get_names", "get_name_dict", "get_string", "get_start", "get_end" })
		EXPECT_TRUE(ObjectTypeDB::has_method("RegExMatch", method, true)) << method;
	List<MethodInfo> signals;
	ObjectTypeDB::get_signal_list("RegEx", &signals, true);
	EXPECT_TRUE(signals.empty());

	// The "pattern" property, headed by the class category, stored and shown.
	List<PropertyInfo> properties;
	re->get_property_list(&properties);
	// The list is walked in order, so category is already true on reaching "pattern" only if the
	// class heading came before it.
	bool category = false, pattern = false;
	for (List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
		if (E->get().name == "RegEx" && E->get().usage == PROPERTY_USAGE_CATEGORY)
			category = true;
		if (E->get().name == "pattern") {
			pattern = true;
			EXPECT_TRUE(category); // listed under its class
			EXPECT_EQ(E->get().type, Variant::STRING);
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_NONE);
			EXPECT_EQ(E->get().usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
		}
	}
	EXPECT_TRUE(pattern);
	Ref<RegExMatch> match = Ref<RegExMatch>(ObjectTypeDB::instance("RegExMatch")->cast_to<RegExMatch>());
	properties.clear();
	ObjectTypeDB::get_property_list("RegExMatch", &properties, true);
	EXPECT_TRUE(properties.empty());
}

TEST(RegExBindings, ScriptsCallTheMethodsWithTheirDefaults) {
	register_regex_types();
	Ref<RegEx> re = memnew(RegEx);
	// Error codes reach scripts as plain integers: 0 is OK, and the 1 expected from the unclosed
	// "(" further down is FAILED.
	EXPECT_EQ(call(re.ptr(), "compile", { "(\\w)(?P<rest>\\w*)" }), Variant(0));
	EXPECT_EQ(call(re.ptr(), "is_valid"), Variant(true));
	EXPECT_EQ(call(re.ptr(), "get_pattern"), Variant("(\\w)(?P<rest>\\w*)"));
	// The pattern has two groups, but only the unnamed one is counted; "rest" is found through
	// get_names().
	EXPECT_EQ(call(re.ptr(), "get_group_count"), Variant(1));
	EXPECT_EQ(strings(call(re.ptr(), "get_names")), std::vector<std::string>({ "rest" }));

	Variant found = call(re.ptr(), "search", { " ab cd" });
	// This is a bare pointer, and the Variant in found keeps the match alive. It must not be used
	// after found is assigned again below.
	Object *object = found;
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(object->get_type(), "RegExMatch");
	EXPECT_EQ(call(object, "get_string"), Variant("ab"));
	EXPECT_EQ(call(object, "get_start"), Variant(1));
	// In " ab cd" the match covers 1 to 3. Group 1 takes "a", and "rest" takes "b" from 2 to 3.
	EXPECT_EQ(call(object, "get_end", { "rest" }), Variant(3));
	EXPECT_EQ(call(object, "get_string", { 1 }), Variant("a"));
	EXPECT_EQ(call(object, "get_group_count"), Variant(1));
	EXPECT_EQ(strings(call(object, "get_group_array")), std::vector<std::string>({ "a" }));
	EXPECT_EQ(strings(call(object, "get_names")), std::vector<std::string>({ "rest" }));
	Dictionary dict = call(object, "get_name_dict");
	EXPECT_EQ(dict["rest"], Variant("b"));
	EXPECT_EQ(call(object, "expand", { "<\\g<rest>\\1>" }), Variant("<ba>"));

	found = call(re.ptr(), "search", { " ab cd", 3 });
	EXPECT_EQ(call(found, "get_string"), Variant("cd"));
	// The third argument ends the search at index 2, so the match is cut to "a" and "rest" is
	// empty.
	found = call(re.ptr(), "search", { " ab cd", 0, 2 });
	EXPECT_EQ(call(found, "get_string"), Variant("a"));
	// Reports are kept out of the log from here to the end of the test, which includes the failing
	// compile of "(".
	ReportCapture quiet;
	EXPECT_EQ((Object *)call(re.ptr(), "search", { "" }), nullptr);
	EXPECT_EQ((Object *)call(re.ptr(), "search", { "..." }), nullptr);

	// By default only the first match is replaced: "ab" becomes its "rest", "b", and " cd" is left
	// as it was. With true, every match is replaced.
	EXPECT_EQ(call(re.ptr(), "sub", { "ab cd", "\\g<rest>" }), Variant("b cd"));
	EXPECT_EQ(call(re.ptr(), "sub", { "ab cd", "\\g<rest>", true }), Variant("b d"));
	// Text outside the range is kept in the result. Starting at 3 leaves "ab " untouched; ending
	// at 4 on the next line lets the second match see only the "c" of "cd", so its "d" survives.
	EXPECT_EQ(call(re.ptr(), "sub", { "ab cd ef", "-", true, 3 }), Variant("ab - -"));
	EXPECT_EQ(call(re.ptr(), "sub", { "ab cd ef", "-", true, 0, 4 }), Variant("- -d ef"));

	call(re.ptr(), "clear");
	EXPECT_EQ(call(re.ptr(), "is_valid"), Variant(false));
	EXPECT_EQ(call(re.ptr(), "compile", { "(" }), Variant(1));

	// The property sets through compile and reads the stored text.
	re->set("pattern", "x+");
	EXPECT_TRUE(re->is_valid());
	EXPECT_EQ(re->get("pattern"), Variant("x+"));
}

TEST(RegExBindings, ASavedRegExIsReadBackByItsPattern) {
	register_regex_types();
	// The pattern contains both backslashes and quotes, so it comes back equal only if the text
	// format escapes them on saving and restores them on loading.
	Ref<RegEx> re = regex("(?P<key>\\w+)\\s*=\\s*\"([^\"]*)\"");
	ASSERT_TRUE(re->is_valid());
	TextResourceProject project;
	ASSERT_EQ(ResourceSaver::save("res://regex.tres", re), OK);
	const std::string saved = project.read("regex.tres");
	// rfind() with position 0 can match only at the very start, so this tests that the file begins
	// with the header line.
	EXPECT_EQ(saved.rfind("[kx_resource type=\"RegEx\" format=1]\n", 0), 0u) << saved;
	EXPECT_NE(saved.find("\npattern = \""), std::string::npos) << saved;

	Ref<Resource> loaded = ResourceLoader::load("res://regex.tres", "", true);
	ASSERT_TRUE(loaded.is_valid());
	Ref<RegEx> back = loaded;
	ASSERT_TRUE(back.is_valid());
	EXPECT_TRUE(back->is_valid()); // loading compiled it
	EXPECT_EQ(back->get_pattern(), re->get_pattern());
	Ref<RegExMatch> match = back->search("name = \"Tarvo\"");
	ASSERT_TRUE(match.is_valid());
	EXPECT_EQ(str(match->get_string("key")), "name");
	// The quoted text is group 1 although its parenthesis comes second, since the named group
	// takes no number.
	EXPECT_EQ(str(match->get_string(1)), "Tarvo");
}
