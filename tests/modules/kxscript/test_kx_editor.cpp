/* The KX language's editor operations: tables for validate (function lists
 * and parse errors), find_function, make_function and auto_indent_code, and
 * the template, the delimiters, the public functions and constants and the
 * other fixed answers. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_script.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// Feeds short source texts to the language object's editor calls and compares the answers, mostly
// as UTF-8 text, with expected values held in tables. Script types are registered once for the
// suite, while each test gets its own globals and a newly initialised language that TearDown
// deletes. Output arguments are often filled with marker values first, so that a test also shows
// what a call leaves alone. Engine lists are flattened to vectors, which gtest can compare and
// print whole.
std::vector<std::string> texts(const List<String> &p_list) {
	std::vector<std::string> out;
	for (const List<String>::Element *E = p_list.front(); E; E = E->next())
		out.push_back(utf8_text(E->get()));
	return out;
}

class KXEditorTest : public testing::Test {
protected:
	// A member, so it is built before SetUp registers the singletons and outlives the language
	// deleted in TearDown.
	Globals globals;
	KXScriptLanguage *language = nullptr;

	static void SetUpTestSuite() {
		kx_register_script_types();
	}
	void SetUp() override {
		register_core_singletons();
		language = new KXScriptLanguage;
		language->init();
	}
	void TearDown() override { delete language; }
};

TEST_F(KXEditorTest, Validate) {
	// The defaults let a row that validates leave out the position and the message, which are read
	// just for rows that fail.
	struct Row {
		const char *name;
		const char *code;
		bool ok;
		std::vector<std::string> functions; // when ok
		int line = 0, column = 0; // when not
		const char *error = "";
	};
	// Functions are listed as "name:line" with lines counted from 1. Error columns count from 1
	// too, a tab as one character: in the unterminated string, column 10 is the opening quote, and
	// in "func f(:" column 8 is the colon.
	const std::vector<Row> rows = {
		{ "functions and static functions by line", "extends Node\n\nfunc b():\n\tpass\n\n\nstatic func a():\n\tpass\n", true, { "b:3", "a:7" } },
		{ "static first in the text", "static func s():\n\tpass\nfunc f():\n\tpass\n", true, { "s:1", "f:3" } },
		{ "inner classes are not visited", "class C:\n\tfunc inner():\n\t\tpass\nfunc outer():\n\tpass\n", true, { "outer:4" } },
		{ "an empty text", "", true, {} },
		{ "an unterminated string", "func f():\n\tvar s = \"abc\n", false, {}, 2, 10, "Parse Error: Unexpected EOL at String." },
		{ "a parse error", "func f(:\n\tpass\n", false, {}, 1, 8, "Expected identifier for argument." },
	};
	for (const Row &row : rows) {
		List<String> functions;
		// The entry already in the list must survive, which shows that validate appends. The odd
		// numbers and the text below show that a success writes no position or message.
		functions.push_back("kept");
		int line = -7, column = -7;
		String error = "untouched";
		ReportCapture reports;
		const bool ok = language->validate(row.code, line, column, error, "res://dir/s.kx", &functions);
		// Fatal, because the checks that follow depend on which outcome the row expects.
		ASSERT_EQ(ok, row.ok) << row.name << ": " << utf8_text(error);
		std::vector<std::string> got = texts(functions);
		if (row.ok) {
			std::vector<std::string> want = { "kept" };
			want.insert(want.end(), row.functions.begin(), row.functions.end());
			EXPECT_EQ(got, want) << row.name;
			EXPECT_EQ(line, -7) << row.name;
			EXPECT_EQ(utf8_text(error), "untouched") << row.name;
		} else {
			EXPECT_EQ(got, std::vector<std::string>{ "kept" }) << row.name;
			EXPECT_EQ(line, row.line) << row.name;
			EXPECT_EQ(column, row.column) << row.name;
			EXPECT_EQ(utf8_text(error), row.error) << row.name;
		}
	}
	// No list asked for.
	int line = 0, column = 0;
	String error;
	EXPECT_TRUE(language->validate("func f():\n\tpass\n", line, column, error, "", nullptr));
}

TEST_F(KXEditorTest, FindFunction) {
	struct Row {
		const char *name;
		const char *function;
		const char *code;
		int line;
	};
	const std::vector<Row> rows = {
		{ "at the start of a line", "go", "var a = 1\n\nfunc go():\n\tpass\n", 3 },
		{ "the first line", "go", "func go():\n\tpass\n", 1 },
		{ "a static function", "go", "static func go():\n\tpass\n", 1 },
		{ "indented inside an inner class", "go", "class C:\n\tfunc go():\n\t\tpass\n", -1 },
		{ "after an inner class", "go", "class C:\n\tfunc go():\n\t\tpass\nfunc go():\n\tpass\n", 4 },
		{ "another name", "go", "func gone():\n\tpass\n", -1 },
		{ "an empty text", "go", "", -1 },
		{ "a scanning error before it", "go", "var s = \"open\nfunc go():\n\tpass\n", -1 },
	};
	for (const Row &row : rows)
		EXPECT_EQ(language->find_function(row.function, row.code), row.line) << row.name;
}

TEST_F(KXEditorTest, MakeFunction) {
	struct Row {
		std::vector<const char *> args;
		const char *text;
	};
	// A type after the colon is dropped, so "x:int" becomes x. The spaces inside the parentheses
	// appear only when there are arguments.
	const std::vector<Row> rows = {
		{ {}, "func name():\n\tpass # replace with function body\n" },
		{ { "x:int", "y" }, "func name( x, y ):\n\tpass # replace with function body\n" },
		{ { "only" }, "func name( only ):\n\tpass # replace with function body\n" },
	};
	for (const Row &row : rows) {
		StringArray args;
		for (const char *a : row.args)
			args.push_back(a);
		EXPECT_EQ(utf8_text(language->make_function("Unused", "name", args)), row.text);
	}
}

TEST_F(KXEditorTest, AutoIndentCode) {
	// Line numbers count from 0: a from of 2 leaves the first two lines alone. A to past the last
	// line is accepted, and with 0, 0 the whole text is still indented.
	struct Row {
		const char *name;
		const char *code;
		int from, to;
		const char *result;
	};
	// Depth comes from the enclosing widths, not from dividing by four. After 0, 4, 8 a width of 6
	// closes the 8 but is still deeper than 4, so it gets two tabs; after 0, 4 a width of 2 closes
	// the 4 and gets none. Rewritten lines also lose their trailing spaces, while blank and
	// comment lines keep theirs.
	const std::vector<Row> rows = {
		{ "widths 0 4 8 4", "a\n    b\n        c\n    d", 0, 0, "a\n\tb\n\t\tc\n\td" },
		{ "widths 0 4 8 6", "a\n    b\n        c\n      d", 0, 0, "a\n\tb\n\t\tc\n\t\td" },
		{ "widths 0 4 2", "a\n    b\n  c", 0, 0, "a\n\tb\nc" },
		{ "blank and comment lines kept", "a\n  \n    # note  \n    b   \n", 0, 3, "a\n  \n    # note  \n\tb\n" },
		{ "tabs count as one", "a\n\t\tb\n\t\t\tc", 0, 2, "a\n\tb\n\t\tc" },
		{ "lines before from_line keep their text", "a\n    b\n        c", 2, 5, "a\n    b\n\t\tc" },
		{ "to_line before from_line stops the walk", "a\n    b\n        c\n    d", 3, 0, "a\n    b\n        c\n    d" },
		{ "an empty code", "", 0, 0, "" },
	};
	for (const Row &row : rows) {
		String code = row.code;
		// The code is changed in place, hence the copy of the row's text.
		language->auto_indent_code(code, row.from, row.to);
		EXPECT_EQ(utf8_text(code), row.result) << row.name;
	}
}

TEST_F(KXEditorTest, TemplateAndFixedAnswers) {
	Ref<Script> t = language->get_template("Unused", "Node2D");
	// The assignment casts to the KX type and leaves the reference empty if the template is of
	// another kind, which the next line checks.
	Ref<KXScript> kx = t;
	ASSERT_TRUE(kx.is_valid());
	EXPECT_EQ(utf8_text(kx->get_source_code()), "extends Node2D\n\n"
	                                            "# class member variables go here, for example:\n"
	                                            "# var a = 2\n"
	                                            "# var b = \"textvar\"\n\n"
	                                            "func _ready():\n"
	                                            "\t# Called every time the node is added to the scene.\n"
	                                            "\t# Initialization here\n"
	                                            "\tpass\n");
	EXPECT_FALSE(kx->is_valid()); // set, not reloaded

	List<String> list;
	language->get_recognized_extensions(&list);
	EXPECT_EQ(texts(list), std::vector<std::string>{ "kx" });
	// Cleared between the getters so that each comparison sees the entries of one call.
	list.clear();
	language->get_comment_delimiters(&list);
	// An entry with a space holds the opening and the closing mark; "#" has no closing mark.
	EXPECT_EQ(texts(list), (std::vector<std::string>{ "#", "\"\"\" \"\"\"" }));
	list.clear();
	language->get_string_delimiters(&list);
	EXPECT_EQ(texts(list), (std::vector<std::string>{ "\" \"", "' '" }));

	List<Pair<String, Variant>> constants;
	language->get_public_constants(&constants);
	ASSERT_EQ(constants.size(), 1);
	EXPECT_EQ(utf8_text(constants.front()->get().first), "PI");
	EXPECT_EQ(constants.front()->get().second.get_type(), Variant::REAL);
	// Compared exactly, so a value rounded to single precision would fail.
	EXPECT_EQ((double)constants.front()->get().second, 3.141592653589793);

	Script *created = language->create_script();
	ASSERT_NE(created, nullptr);
	EXPECT_NE(created->cast_to<KXScript>(), nullptr);
	// Passes both for a script that reports no source and for one whose source is empty.
	EXPECT_FALSE(created->has_source_code() && created->get_source_code().length());
	Ref<Script> hold = created; // freed with its last reference

	EXPECT_FALSE(language->has_named_classes());
	List<String> options;
	String hint = "kept";
	// Completion succeeds but offers nothing: the options stay empty and the hint keeps its
	// marker.
	EXPECT_EQ(language->complete_code("func f():\n\tpa", "res://", nullptr, &options, hint), OK);
	EXPECT_EQ(options.size(), 0);
	EXPECT_EQ(utf8_text(hint), "kept");
}

TEST_F(KXEditorTest, PublicFunctions) {
	List<MethodInfo> functions;
	language->get_public_functions(&functions);
	// 66 unnamed entries come first, then preload, yield and assert at 66, 67 and 68. The fatal
	// check keeps those indexes in range.
	ASSERT_EQ(functions.size(), 69);
	std::vector<MethodInfo> all;
	for (const List<MethodInfo>::Element *E = functions.front(); E; E = E->next())
		all.push_back(E->get());
	for (int i = 0; i < 66; i++)
		EXPECT_TRUE(all[i].name.empty()) << i;

	const MethodInfo &preload = all[66];
	// The name carries the return type after a colon, as yield's does below; assert has none.
	EXPECT_EQ(utf8_text(preload.name), "preload:Resource");
	ASSERT_EQ(preload.arguments.size(), 1);
	EXPECT_EQ(preload.arguments.front()->get().type, Variant::STRING);
	EXPECT_EQ(utf8_text(preload.arguments.front()->get().name), "path");
	EXPECT_EQ(preload.return_value.type, Variant::OBJECT);
	EXPECT_EQ(preload.return_value.hint, PROPERTY_HINT_RESOURCE_TYPE);
	EXPECT_EQ(utf8_text(preload.return_value.hint_string), "Resource");

	const MethodInfo &yield = all[67];
	EXPECT_EQ(utf8_text(yield.name), "yield:KXFunctionState");
	ASSERT_EQ(yield.arguments.size(), 2);
	EXPECT_EQ(yield.arguments.front()->get().type, Variant::OBJECT);
	EXPECT_EQ(utf8_text(yield.arguments.front()->get().name), "object");
	EXPECT_EQ(yield.arguments.back()->get().type, Variant::STRING);
	EXPECT_EQ(utf8_text(yield.arguments.back()->get().name), "signal");
	// There are as many defaults as arguments, so both have one.
	ASSERT_EQ(yield.default_arguments.size(), 2);
	EXPECT_TRUE(yield.default_arguments[0] == Variant(0));
	EXPECT_TRUE(yield.default_arguments[1] == Variant(4));

	const MethodInfo &assert_info = all[68];
	EXPECT_EQ(utf8_text(assert_info.name), "assert");
	ASSERT_EQ(assert_info.arguments.size(), 1);
	EXPECT_EQ(assert_info.arguments.front()->get().type, Variant::BOOL);
	EXPECT_EQ(utf8_text(assert_info.arguments.front()->get().name), "condition");
}

} // namespace
