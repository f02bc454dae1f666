// ConfigFile: the sections in memory, the file layout byte for byte, what
// saves load back as they were (and the names refused because they would
// not), merging loads and their errors, saves that fail without touching the
// old file, and the resources a file may name by where it comes from.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/io/config_file.h"
#include "core/io/resource_loader.h"
#include "core/math/math_2d.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/variant_parser.h"
#include "tests/core/script_stubs.h"
#include "tests/support/project_folders.h"
#include "tests/support/report_capture.h"
#include "tests/support/save_fixtures.h"

namespace {

// The temporary made by utf8() lives until the returned string has been built, so its bytes are
// copied before it goes away.
std::string narrow(const String &p_text) {
	return p_text.utf8().get_data();
}

/* Every section and key with its value in the text form, in map order. */
std::string dump(const Ref<ConfigFile> &p_config) {
	// One section comes out as "[a] x=1 y=2;" and an empty config as "". Values use the text form,
	// so the string "1" keeps its quotes and differs from the number 1.
	std::string out;
	List<String> sections;
	p_config->get_sections(&sections);
	for (const List<String>::Element *S = sections.front(); S; S = S->next()) {
		out += "[" + narrow(S->get()) + "]";
		List<String> keys;
		p_config->get_section_keys(S->get(), &keys);
		for (const List<String>::Element *K = keys.front(); K; K = K->next()) {
			String text;
			VariantWriter::write_to_string(p_config->get_value(S->get(), K->get()), text);
			out += " " + narrow(K->get()) + "=" + narrow(text);
		}
		out += ";";
	}
	return out;
}

/* Makes a script for ".cfs" files and a plain resource for ".cfr" ones. */
class ValueLoader : public ResourceFormatLoader {
public:
	// Nothing is opened here, so a test can name a resource without writing a file for it. What
	// comes back depends on the extension alone.
	RES load(const String &p_path, const String &, Error *r_error) override {
		if (r_error)
			*r_error = OK;
		if (p_path.extension() == "cfs")
			return Ref<StubScript>(memnew(StubScript));
		return Ref<Resource>(memnew(Resource));
	}
	void get_recognized_extensions(List<String> *p_extensions) const override {
		p_extensions->push_back("cfs");
		p_extensions->push_back("cfr");
	}
	bool handles_type(const String &p_type) const override { return p_type == "Resource"; }
	// A ".cfs" path also answers "Resource", so the type asked for by path does not tell a script
	// from a plain resource. The loaded object does.
	String get_resource_type(const String &p_path) const override { return recognize(p_path) ? "Resource" : ""; }
};

// The resource loader is handed the address of this object and no test takes it back, so it has to
// outlive the fixtures.
ValueLoader value_loader;

class ConfigFileTest : public testing::Test {
protected:
	TempFolder tmp;
	// Optional because it is built in SetUp from tmp. Declared after tmp, it is also destroyed
	// before the folder it works in.
	std::optional<ProjectFolders> folders;

	void SetUp() override {
		// Registered each time: a test that brings the core down and up again
		// empties the class database. The loader is added once.
		ObjectTypeDB::register_type<StubScript>();
		// Static, since gtest makes a new fixture object for each test. A plain member would add
		// the loader again every time.
		static bool registered = false;
		if (!registered) {
			ResourceLoader::add_resource_format_loader(&value_loader);
			registered = true;
		}
		folders.emplace(tmp);
	}
};

TEST_F(ConfigFileTest, SavedLayoutByteForByte) {
	Ref<ConfigFile> config = memnew(ConfigFile);
	config->set_value("display", "height", 600);
	config->set_value("audio", "volume", 7);
	config->set_value("display", "fullscreen", false);
	ASSERT_EQ(config->save(tmp.str("eight.cfg")), OK);
	// A blank line follows each header and separates the sections, but none ends the file.
	// "fullscreen" comes before "height" although it was set later.
	EXPECT_EQ(tmp.read("eight.cfg"), "[audio]\n\nvolume=7\n\n[display]\n\nfullscreen=false\nheight=600\n");

	// Both levels in String order, not in the order of setting.
	Ref<ConfigFile> order = memnew(ConfigFile);
	// Each name serves once as a section and once as a key of "s", so one dump shows the order on
	// both levels.
	for (const char *name : { "zeta", "alpha", "Beta" }) {
		order->set_value(name, "k", 1);
		order->set_value("s", name, 1);
	}
	// Capitals sort before small letters: 'B' is 66 and 'a' is 97, so "Beta" comes before "alpha".
	EXPECT_EQ(dump(order), "[Beta] k=1;[alpha] k=1;[s] Beta=1 alpha=1 zeta=1;[zeta] k=1;");

	Ref<ConfigFile> empty = memnew(ConfigFile);
	// The old contents make sure that saving an empty config really replaces the file with zero
	// bytes, and does not just skip the write.
	tmp.write("empty.cfg", "old contents");
	ASSERT_EQ(empty->save(tmp.str("empty.cfg")), OK);
	EXPECT_EQ(tmp.read("empty.cfg"), "");
}

TEST_F(ConfigFileTest, WhatIsSavedLoadsBackAsItWas) {
	Array array;
	array.push_back(1);
	array.push_back("two");
	Dictionary dict;
	dict["k"] = Vector2(1, 2);
	// The "names" rows use characters that mean something in the file, such as '=', ';', '[' and
	// quotes, to show that a key may hold them. The "" section stands for keys written before any
	// header.
	const struct {
		const char *section;
		const char *key;
		Variant value;
	} entries[] = {
		{ "", "before any header", 1 },
		{ "plain", "int", -42 },
		{ "plain", "real", 2.5 },
		{ "plain", "bool", true },
		{ "plain", "text", "line\nfeed \"quoted\" back\\slash\ttab" },
		{ "plain", "vector", Vector2(3, 4) },
		{ "plain", "colour", Color(0.5, 0.25, 1, 1) },
		{ "plain", "array", array },
		{ "plain", "dictionary", dict },
		{ "names", "with blanks", 1 },
		{ "names", "a=b", 2 },
		{ "names", "semi;colon", 3 },
		{ "names", "\"quoted\"", 4 },
		{ "names", "[bracket", 5 },
		{ "names", "in[side]", 6 },
		{ "names", "tab\tand\nline", 7 },
		{ "names", "ünïcödé", 8 },
		{ "names", "back\\slash", 9 },
		{ "odd [section name", "k", 10 },
		{ "ünïcödé section", "k", 11 },
		{ "semi;colon = section", "k", 12 },
	};
	Ref<ConfigFile> config = memnew(ConfigFile);
	// Names are decoded as UTF-8 here and in the lookups below, so that both sides ask for the
	// same String.
	for (const auto &e : entries)
		config->set_value(String::utf8(e.section), String::utf8(e.key), e.value);
	ASSERT_EQ(config->save(tmp.str("round.cfg")), OK);

	Ref<ConfigFile> loaded = memnew(ConfigFile);
	ASSERT_EQ(loaded->load(tmp.str("round.cfg")), OK);
	// Comparing the whole dump finds extra or lost keys. The loop after it names the entry that
	// went wrong.
	EXPECT_EQ(dump(loaded), dump(config));
	for (const auto &e : entries) {
		SCOPED_TRACE(std::string(e.section) + "/" + e.key);
		ASSERT_TRUE(loaded->has_section_key(String::utf8(e.section), String::utf8(e.key)));
		String saved, read;
		// Comparing the text form checks arrays and dictionaries by what they contain. Equal text
		// would not prove an equal type, so the type is compared separately.
		VariantWriter::write_to_string(e.value, saved);
		VariantWriter::write_to_string(loaded->get_value(String::utf8(e.section), String::utf8(e.key)), read);
		EXPECT_EQ(narrow(read), narrow(saved));
		EXPECT_EQ(loaded->get_value(String::utf8(e.section), String::utf8(e.key)).get_type(), e.value.get_type());
	}
}

TEST_F(ConfigFileTest, ValuesWithoutATextFormSaveAsNullAndTheRestLoads) {
	Ref<Reference> plain = memnew(Reference);
	Ref<ConfigFile> config = memnew(ConfigFile);
	config->set_value("a", "before", 1);
	config->set_value("a", "rid", RID());
	config->set_value("a", "object", plain);
	config->set_value("b", "after", 2);
	ASSERT_EQ(config->save(tmp.str("values.cfg")), OK);
	// Both values without a text form are written as null, and the save still returns OK. "object"
	// comes before "rid" because keys are sorted.
	EXPECT_EQ(tmp.read("values.cfg"), "[a]\n\nbefore=1\nobject=null\nrid=null\n\n[b]\n\nafter=2\n");

	// A null loads as no value at all, as setting one does.
	Ref<ConfigFile> loaded = memnew(ConfigFile);
	// Created after the save, so that only reports made by the load count here.
	ReportCapture capture;
	ASSERT_EQ(loaded->load(tmp.str("values.cfg")), OK);
	EXPECT_TRUE(capture.empty());
	EXPECT_EQ(dump(loaded), "[a] before=1;[b] after=2;");
}

// These names would change or fail on the way back. A ']' ends the header early, blanks around a
// section name are dropped by load, and a line with no key before '=' is a parse error. A '['
// inside a section name is fine, as the round trip above shows.
TEST_F(ConfigFileTest, NamesThatWouldNotLoadBackAreRefused) {
	const struct {
		const char *section;
		const char *key;
	} cases[] = {
		{ "close]bracket", "k" },
		{ "line\nfeed", "k" },
		{ " leading", "k" },
		{ "trailing\t", "k" },
		{ "fine", "" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.section);
		// Written anew for every case, so a case that did damage the file cannot spoil the next
		// one.
		tmp.write("kept.cfg", "[old]\n\nk=1\n");
		Ref<ConfigFile> config = memnew(ConfigFile);
		// A valid entry beside the bad one shows that one refused name fails the whole save; the
		// rest is not written without it.
		config->set_value("a", "b", 1);
		config->set_value(c.section, c.key, 1);
		ReportCapture capture;
		EXPECT_EQ(config->save(tmp.str("kept.cfg")), ERR_INVALID_DATA);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(tmp.read("kept.cfg"), "[old]\n\nk=1\n");
		// A refused save must not leave its temporary file behind either.
		EXPECT_EQ(save_temporaries(tmp.path), std::vector<std::string>());
	}
}

TEST_F(ConfigFileTest, FailedSavesLeaveTheOldFile) {
	Ref<ConfigFile> config = memnew(ConfigFile);
	config->set_value("a", "b", 1);
	// No such folder: the open's error, nothing made.
	EXPECT_EQ(config->save(tmp.str("missing/x.cfg")), ERR_FILE_CANT_OPEN);
	// The target is a folder: writing works, replacing it does not.
	tmp.make_dir("folder");
	// The file inside shows afterwards that the failed replacement did not touch what the folder
	// holds.
	tmp.write("folder/inside", "x");
	ReportCapture capture;
	EXPECT_EQ(config->save(tmp.str("folder")), ERR_CANT_CREATE);
	EXPECT_EQ(tmp.read("folder/inside"), "x");
	// Here the new contents had already been written, so this checks that the temporary file is
	// removed when the last step fails.
	EXPECT_EQ(save_temporaries(tmp.path), std::vector<std::string>());
}

// Setting NIL erases: a missing key or section stays missing, an existing key goes, and a section
// goes with its last key. So a section in memory is never left empty by set_value.
TEST_F(ConfigFileTest, ValuesInMemory) {
	Ref<ConfigFile> config = memnew(ConfigFile);
	config->set_value("gone", "k", Variant()); // NIL on a missing section: nothing
	EXPECT_FALSE(config->has_section("gone"));
	config->set_value("s", "a", 1);
	config->set_value("s", "b", 2);
	config->set_value("s", "absent", Variant());
	config->set_value("s", "a", Variant());
	EXPECT_TRUE(config->has_section("s"));
	EXPECT_FALSE(config->has_section_key("s", "a"));
	config->set_value("s", "b", Variant()); // the last key takes its section along
	EXPECT_FALSE(config->has_section("s"));
	EXPECT_FALSE(config->has_section_key("nowhere", "k")); // silently

	config->set_value("s", "k", "v");
	ReportCapture capture;
	// A miss is reported even when the caller passes a default, which is still returned. Code that
	// expects misses asks has_section_key first, which reports nothing.
	EXPECT_EQ(config->get_value("nowhere", "k", 5), Variant(5));
	EXPECT_EQ(config->get_value("s", "missing", 6), Variant(6));
	List<String> keys;
	config->get_section_keys("nowhere", &keys);
	EXPECT_EQ(keys.size(), 0);
	// One report per miss, in the order of the calls: no such section, no such key, and then the
	// key list of a missing section.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({
	                                   "Condition ' !values.has(p_section) ' is true. returned: p_default",
	                                   "Condition ' !values[p_section].has(p_key) ' is true. returned: p_default",
	                                   "Condition ' !values.has(p_section) ' is true.",
	                           }));

	// The script view.
	Variant::CallError ce;
	// Called by name, get_sections takes no arguments and returns a string array, where the C++
	// method fills a list.
	Variant sections = config->call("get_sections", nullptr, 0, ce);
	EXPECT_EQ(sections.get_type(), Variant::STRING_ARRAY);
	EXPECT_EQ(DVector<String>(sections).size(), 1);
	EXPECT_EQ(config->call("get_value", "s", "k"), Variant("v"));
	EXPECT_EQ(config->call("get_value", "s", "k", 1), Variant("v"));
}

TEST_F(ConfigFileTest, LoadsMergeAndReportTheirLine) {
	const struct {
		const char *text;
		Error error;
		const char *contents;
		int error_line; // 0: none
	} cases[] = {
		{ "[only]\n", OK, "", 0 },
		{ "[only]\n; a comment\n\n", OK, "", 0 },
		{ "a=1\n[s]\nb=2\n", OK, "[] a=1;[s] b=2;", 0 },
		{ "[]\na=1\n", OK, "[] a=1;", 0 },
		{ "[  spaced name\t]\nk=1\n", OK, "[spaced name] k=1;", 0 },
		{ "[s]\nk=1\n[ ]\nj=2\n", OK, "[s] j=2 k=1;", 0 }, // an empty header keeps the section
		{ "[s]\nk=1\nk=null\n", OK, "", 0 },
		{ "[s]\n\"quoted key\"=\"v\" ; trailing comment\n", OK, "[s] quoted key=\"v\";", 0 },
		{ "[s]\nk=1\n; comment\nbad=\n", ERR_PARSE_ERROR, "[s] k=1;", 5 },
		{ "; one\n[s]\nk=(\n", ERR_PARSE_ERROR, "", 3 },
		{ "[s]\n=1\n", ERR_PARSE_ERROR, "", 2 },
		{ "[s]\nk=1\n[t]\nj", ERR_FILE_CORRUPT, "[s] k=1;", 4 }, // cut inside a key
		{ "[s]\nk=1\nj \n", ERR_FILE_CORRUPT, "[s] k=1;", 4 }, // cut after one
		{ "[unclosed\nk=1\n", ERR_PARSE_ERROR, "", 1 },
		{ "[s]\nk=Resource(\"user://x.cfr\")\n", ERR_PARSE_ERROR, "", 2 },
		{ "[s]\nk=Resource(\"res://../x.cfr\")\n", ERR_PARSE_ERROR, "", 2 },
		{ "[s]\nk=Resource(\"/tmp/x.cfr\")\n", ERR_PARSE_ERROR, "", 2 },
		{ "[s]\nk=Resource(\"res://x.cfr\")\n", OK, "[s] k=Resource( \"res://x.cfr\");", 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		// Loaded from inside the project, so the refused Resource rows fail for the path they name
		// and not for where the file lies. It also keeps the temporary folder out of the message.
		tmp.write("project/load.cfg", c.text);
		Ref<ConfigFile> config = memnew(ConfigFile);
		ReportCapture capture;
		EXPECT_EQ(config->load("res://load.cfg"), c.error);
		EXPECT_EQ(dump(config), c.contents);
		if (!c.error_line) {
			EXPECT_TRUE(capture.empty());
			continue;
		}
		ASSERT_EQ(capture.count(), 1u);
		// Only the start with path and line is compared; the wording after it may change.
		std::string prefix = "ConfgFile::load - res://load.cfg:" + std::to_string(c.error_line) + " error: ";
		EXPECT_EQ(capture.last().error.substr(0, prefix.size()), prefix);
	}

	// Loading merges: later values replace earlier ones key by key.
	tmp.write("one.cfg", "[a]\nx=1\ny=2\n");
	tmp.write("two.cfg", "[a]\ny=3\n[b]\nz=4\n");
	Ref<ConfigFile> config = memnew(ConfigFile);
	ASSERT_EQ(config->load(tmp.str("one.cfg")), OK);
	// Loading the same file twice changes nothing, as each key is set again to the value it has.
	ASSERT_EQ(config->load(tmp.str("one.cfg")), OK);
	EXPECT_EQ(dump(config), "[a] x=1 y=2;");
	ASSERT_EQ(config->load(tmp.str("two.cfg")), OK);
	EXPECT_EQ(dump(config), "[a] x=1 y=3;[b] z=4;");
	EXPECT_EQ(config->load(tmp.str("none.cfg")), ERR_CANT_OPEN);
}

TEST_F(ConfigFileTest, FilesFromOutsideTheProjectNameNoScripts) {
	const std::string text = "[s]\nscript=Resource(\"res://logic.cfs\")\nplain=Resource(\"res://data.cfr\")\n";
	tmp.write("project/settings.cfg", text);
	tmp.write("user/save.cfg", text);
	tmp.write("outside.cfg", text);

	Ref<ConfigFile> inside = memnew(ConfigFile);
	ASSERT_EQ(inside->load("res://settings.cfg"), OK);
	// A raw pointer that holds no reference of its own; the value kept in `inside` keeps the
	// script alive.
	Object *script = inside->get_value("s", "script");
	ASSERT_NE(script, nullptr);
	EXPECT_TRUE(script->is_type("Script"));

	for (const String &path : { String("user://save.cfg"), tmp.str("outside.cfg") }) {
		SCOPED_TRACE(narrow(path));
		Ref<ConfigFile> outside = memnew(ConfigFile);
		ReportCapture capture;
		EXPECT_EQ(outside->load(path), ERR_PARSE_ERROR);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_NE(capture.last().error.find(":2 error: "), std::string::npos);
		EXPECT_FALSE(outside->has_section_key("s", "script"));
	}
	// Without the script the same file loads, its project resources included.
	tmp.write("user/data.cfg", "[s]\nplain=Resource(\"res://data.cfr\")\n");
	Ref<ConfigFile> data = memnew(ConfigFile);
	ASSERT_EQ(data->load("user://data.cfg"), OK);
	EXPECT_TRUE(data->has_section_key("s", "plain"));
}

} // namespace
