// The text resource format: step-by-step loads of small hand-written files
// (each failure with its code, stage and report), the saver's layout against
// golden files, load/save round trips, dependency listing and renaming on a
// temporary project, restricted loads of files from outside the project,
// files cut inside an assignment, and files that refer to themselves.
#include <climits>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/scene_format_text.h"
#include "tests/core/script_stubs.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/project_folders.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"
#include "tests/support/save_fixtures.h"

namespace {

/* The shared property resource under the name this format's files carry. */
class TextProps : public PropsResource {
	// The name given here is what the files below carry in type="TextProps". The loader creates an
	// object from that name, so SetUp has to register the class before any file is read.
	OBJ_TYPE(TextProps, PropsResource);
};

// Goes through UTF-8 so that engine strings can be compared and printed as std::string. The
// returned std::string copies the bytes before the temporary buffer from utf8() is destroyed at
// the end of the statement, so no pointer into it gets out.
std::string narrow(const String &p_text) {
	return p_text.utf8().get_data();
}

// Looks for p_text as a substring of every captured error and not just the last one. A test can
// therefore ask for one message without fixing its position or the full wording around it.
bool has_report(const ReportCapture &p_reports, const std::string &p_text) {
	for (const Report &r : p_reports.reports) {
		if (r.error.find(p_text) != std::string::npos)
			return true;
	}
	return false;
}

/* A project folder as res://, a user-data folder as user://. */
class SceneFormatTextTest : public testing::Test {
protected:
	TempFolder tmp;
	// Optional because it can only be built in SetUp, from tmp. TearDown resets it explicitly, and
	// since tmp is declared first, the folder on disk is destroyed after whatever refers to it.
	std::optional<ProjectFolders> folders;
	bool abort_before = true;

	// The classes are registered before the folders are put in place, and the abort setting is
	// read last. That setting is global to ResourceLoader, so the value found here is what
	// TearDown has to put back after tests that switch it off.
	void SetUp() override {
		scene_probe_setup();
		// Registered each time: a test that brings the core down and up again
		// empties the class database (registering again is harmless).
		ObjectTypeDB::register_type<TextProps>();
		ObjectTypeDB::register_type<StubScript>();
		folders.emplace(tmp);
		abort_before = ResourceLoader::get_abort_on_missing_resources();
	}
	// Everything undone here is global and would leak into the next test. The notify pointer
	// matters most: a test points dep_err_notify_ud at a vector on its own stack, and a later load
	// that called back into it would write through a dangling pointer.
	void TearDown() override {
		ResourceLoader::set_abort_on_missing_resources(abort_before);
		ResourceLoader::dep_err_notify = nullptr;
		ResourceLoader::dep_err_notify_ud = nullptr;
		folders.reset();
	}

	/* p_path is "res://..." or "user://...". */
	void write(const std::string &p_path, const std::string &p_text) {
		tmp.write(fs(p_path), p_text);
	}
	std::string read(const std::string &p_path) { return tmp.read(fs(p_path)); }
	static std::string fs(const std::string &p_path) {
		if (p_path.rfind("res://", 0) == 0)
			return "project/" + p_path.substr(6);
		return "user/" + p_path.substr(7);
	}
	// The capture lives only for this call and its reports are lost with it. Tests that check a
	// message therefore make their own ReportCapture and call ResourceLoader::load directly. The
	// third argument is true here, unlike the plain call in the reload test, which wants its
	// result to be found in the cache afterwards.
	RES load(const std::string &p_path, Error *r_error = nullptr) {
		ReportCapture capture;
		return ResourceLoader::load(p_path.c_str(), "", true, r_error);
	}
	// Swallows the reports as load() does, and hands back the saver's error. The flags default to
	// 0, so omitting editor properties, taking over paths or bundling happens only where a test
	// asks for it.
	Error save(const std::string &p_path, const RES &p_res, uint32_t p_flags = 0) {
		ReportCapture capture;
		return ResourceSaver::save(p_path.c_str(), p_res, p_flags);
	}
};

/* ------------------------------------------------------------ step loads */

struct StepRow {
	const char *name;
	const char *path;
	const char *text;
	Error result; // what polling ends with
	int stage; // get_stage() then
	const char *report; // the last report's text, "" for none
};

TEST_F(SceneFormatTextTest, LoadStepTable) {
	// The rows that leave out one field of an ext_resource tag name this file. It has to exist, so
	// that the missing field is the only thing wrong with them.
	write("res://ext.tres", "[kx_resource type=\"TextProps\" format=1]\n\n[resource]\n\nv = 1\n");
	const StepRow rows[] = {
		{ "scene with load_steps and format", "res://t.tscn", "[kx_scene load_steps=4 format=1]\n\n[node name=\"R\" type=\"Node\"]\n", ERR_FILE_EOF, 0, "" },
		{ "resource without format", "res://t.tres", "[kx_resource type=\"TextProps\"]\n\n[resource]\n\nv = 1\n", ERR_FILE_EOF, 1, "" },
		{ "newer format", "res://t.tres", "[kx_resource type=\"TextProps\" format=2]\n\n[resource]\n", ERR_PARSE_ERROR, 0, "res://t.tres:1 - Parse Error: Saved with newer format version" },
		{ "header only", "res://t.tres", "[kx_resource type=\"TextProps\" format=1]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: Unexpected end of file" },
		{ "empty file", "res://t.tres", "", ERR_FILE_EOF, 0, "res://t.tres:1 - Parse Error: " },
		{ "unknown header", "res://t.tres", "[kx_thing format=1]\n[resource]\n", ERR_PARSE_ERROR, 0, "res://t.tres:1 - Parse Error: Unrecognized file type: kx_thing" },
		{ "resource header without type", "res://t.tres", "[kx_resource format=1]\n[resource]\n", ERR_PARSE_ERROR, 0, "res://t.tres:1 - Parse Error: Missing 'type' field in 'kx_resource' tag" },
		{ "unknown ext id", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[resource]\nv = ExtResource( 7 )\n", ERR_PARSE_ERROR, 1, "res://t.tres:3 - Parse Error: Can't load cached ext-resource #7" },
		{ "unknown sub id", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[resource]\nv = SubResource( 3 )\n", ERR_PARSE_ERROR, 1, "res://t.tres:3 - Parse Error: Can't load cached sub-resource: res://t.tres::3" },
		{ "ext without path", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource type=\"TextProps\" id=1]\n[resource]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: Missing 'path' in external resource tag" },
		{ "ext without type", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource path=\"res://ext.tres\" id=1]\n[resource]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: Missing 'type' in external resource tag" },
		{ "ext without id", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource path=\"res://ext.tres\" type=\"TextProps\"]\n[resource]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: Missing 'id' in external resource tag" },
		{ "ext then end of file", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource path=\"res://ext.tres\" type=\"TextProps\" id=1]\n", ERR_FILE_EOF, 1, "res://t.tres:3 - Parse Error: " },
		{ "missing ext with abort", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource path=\"nothere.tres\" type=\"TextProps\" id=1]\n[resource]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: [ext_resource] referenced nonexistent resource at: res://nothere.tres" },
		{ "sub without type", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[sub_resource id=1]\n[resource]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: Missing 'type' in sub_resource tag" },
		{ "sub without id", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[sub_resource type=\"TextProps\"]\n[resource]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: Missing 'id' in sub_resource tag" },
		{ "sub of an unknown class", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[sub_resource type=\"Nonesuch\" id=1]\n[resource]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: Can't create sub resource of type: Nonesuch" },
		{ "sub not a resource", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[sub_resource type=\"Node\" id=1]\n[resource]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: Can't create sub resource of type, because not a resource: Node" },
		{ "sub then end of file", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[sub_resource type=\"TextProps\" id=1]\nv = 1\n", ERR_FILE_EOF, 1, "res://t.tres:4 - Parse Error: " },
		{ "sub with a bad value", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[sub_resource type=\"TextProps\" id=1]\nv = Vector2( 1\n[resource]\n", ERR_PARSE_ERROR, 1, "res://t.tres:4 - Parse Error: Expected ',' or ')' in constructor" },
		{ "main of a non-resource class", "res://t.tres", "[kx_resource type=\"Node\"]\n[resource]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: Can't create resource of type: Node" },
		{ "extra tag after the main resource", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[resource]\nv = 1\n[resource]\n", ERR_FILE_CORRUPT, 1, "res://t.tres:4 - Parse Error: Extra tag found when parsing main resource file" },
		{ "resource tag in a scene", "res://t.tscn", "[kx_scene format=1]\n[resource]\n", ERR_FILE_CORRUPT, 0, "res://t.tscn:2 - Parse Error: found the 'resource' tag on a scene file!" },
		{ "node tag in a resource", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[node name=\"R\"]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: found the 'node' tag on a resource file!" },
		{ "connection tag in a resource", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[connection signal=\"a\"]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: found the 'connection' tag on a resource file!" },
		{ "editable tag in a resource", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[editable path=\"a\"]\n", ERR_FILE_CORRUPT, 0, "res://t.tres:2 - Parse Error: found the 'editable' tag on a resource file!" },
		{ "unknown tag", "res://t.tscn", "[kx_scene]\n[wobble]\n", ERR_FILE_CORRUPT, 0, "res://t.tscn:2 - Parse Error: Unknown tag in file: wobble" },
		{ "placeholder on the first node", "res://t.tscn", "[kx_scene]\n[node name=\"R\" instance_placeholder=\"res://p.tscn\"]\n", ERR_FILE_CORRUPT, 0, "res://t.tscn:2 - Parse Error: Instance Placeholder can't be used for inheritance." },
		{ "connection without from: no report", "res://t.tscn", "[kx_scene]\n[node name=\"R\" type=\"Node\"]\n[connection signal=\"s\" to=\".\" method=\"m\"]\n", ERR_FILE_CORRUPT, 0, "" },
		{ "editable without path", "res://t.tscn", "[kx_scene]\n[node name=\"R\" type=\"Node\"]\n[editable]\n", ERR_FILE_CORRUPT, 0, "res://t.tscn:3 - Parse Error: Missing 'path' in editable tag" },
		{ "node without a name fails validation", "res://t.tscn", "[kx_scene]\n[node type=\"Node\"]\n", ERR_FILE_CORRUPT, 0, "res://t.tscn:3 - Parse Error: The scene's nodes or connections refer outside its tables" },
		{ "connection then end of file", "res://t.tscn", "[kx_scene]\n[node name=\"R\" type=\"Node\"]\n[connection signal=\"s\" from=\".\" to=\".\" method=\"m\"]\n", ERR_FILE_EOF, 0, "" },
		{ "comment between property lines", "res://t.tres", "[kx_resource type=\"TextProps\"]\n[resource]\na = 1\n; a comment = 5\nb = 2\n", ERR_FILE_EOF, 1, "" },
	};
	// Rows share two paths, so each write replaces the file of the row before. The format loader
	// is driven directly and not through ResourceLoader, which lets the test see single polls,
	// their stage and the reports of this loader alone.
	for (const StepRow &row : rows) {
		SCOPED_TRACE(row.name);
		write(row.path, row.text);
		ReportCapture capture;
		ResourceFormatLoaderText format;
		// Starts with a value that is not the expected one, so the check for ERR_CANT_OPEN below
		// proves that load_interactive wrote to it.
		Error err = ERR_BUG;
		Ref<ResourceInteractiveLoader> ril = format.load_interactive(row.path, &err);
		// Even a file with an empty or unknown header yields a loader. Its failure only shows up
		// through poll(), which is why the rows describe what polling ends with.
		ASSERT_TRUE(ril.is_valid());
		EXPECT_EQ(err, ERR_CANT_OPEN); // set and left so
		Error result = OK;
		// The bound turns a loader that never finishes into a failed row instead of a hang: result
		// would still be OK after 100 polls, and no row expects OK.
		for (int i = 0; i < 100 && result == OK; i++)
			result = ril->poll();
		EXPECT_EQ(result, row.result);
		EXPECT_EQ(ril->poll(), row.result); // sticky
		EXPECT_EQ(ril->get_stage(), row.stage);
		// Read after the extra poll, so a repeated poll that reported something different would be
		// noticed here too. Only the last report is compared, and a row with "" demands that there
		// was none at all.
		EXPECT_EQ(capture.empty() ? std::string() : capture.last().error, row.report);
		// A file that ends before its main resource or first node completes with none.
		std::string name = row.name;
		// ERR_FILE_EOF is the result of a finished load as well as of a file that stops too early,
		// so the error alone cannot decide whether there is a resource. The three early stops are
		// picked out by row name. Renaming one of those rows, or adding another like them, has to
		// be followed here.
		bool complete_with_resource = row.result == ERR_FILE_EOF && name != "empty file" && name != "ext then end of file" && name != "sub then end of file";
		EXPECT_EQ(ril->get_resource().is_valid(), complete_with_resource);
	}
	// The property lines of the resource with a comment: the commented one is skipped.
	Ref<TextProps> res = load("res://t.tres");
	// This is the file of the last table row. Its two real assignments must both survive, and the
	// comment line, which contains an "=" of its own, must not turn into a property.
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(res->value("a"), Variant(1));
	EXPECT_EQ(res->value("b"), Variant(2));
	EXPECT_FALSE(res->has("; a comment"));
}

TEST_F(SceneFormatTextTest, IdsAndCountsThatAreNoWholeNumberOrDoNotFitAreRefusedWithTheirLine) {
	write("res://ext.tres", "[kx_resource type=\"Resource\" format=1]\n\n[resource]\n\n__meta__ = { \"n\":7 }\n");
	// A sub-resource (n 5) and an external one (n 7), each under an id, and
	// the main resource referring to them under another, or the same.
	auto file = [](const std::string &p_header, const std::string &p_sub_id, const std::string &p_sub_ref, const std::string &p_ext_id, const std::string &p_ext_ref) {
		return "[kx_resource type=\"Resource\"" + p_header + " format=1]\n\n"
		                                                     "[ext_resource path=\"res://ext.tres\" type=\"Resource\" id=" +
		        p_ext_id + "]\n\n"
		                   "[sub_resource type=\"Resource\" id=" +
		        p_sub_id + "]\n\n__meta__ = { \"n\":5 }\n\n"
		                   "[resource]\n\n__meta__ = { \"s\":SubResource( " +
		        p_sub_ref + " ), \"e\":ExtResource( " + p_ext_ref + " ) }\n";
	};
	// Ids and counts must be written as plain decimal whole numbers within -2147483648 to
	// 2147483647. The written form decides, so 5.0 is refused although its value is whole. Several
	// rows are chosen so that careless narrowing would succeed silently: 4294967297 cut to 32 bits
	// is 1, which matches the reference or is a valid format, and 5.9 cut to 5 matches the
	// reference to 5. The first row gives both sections the same id, because external and
	// sub-resource ids are looked up separately.
	const struct {
		const char *what;
		std::string text;
		const char *report; // "" when it loads as before
	} rows[] = {
		{ "2^31 - 1", file(" load_steps=3", "2147483647", "2147483647", "2147483647", "2147483647"), "" },
		{ "negative", file(" load_steps=3", "-1", "-1", "-2147483648", "-2147483648"), "" },
		{ "leading zeros", file(" load_steps=03", "5", "05", "7", "007"), "" },
		{ "a sub-resource id of 5.9", file("", "5.9", "5", "1", "1"), "res://t.tres:5 - Parse Error: The number of the field 'id' is not a whole number" },
		{ "a sub-resource id of 1e30", file("", "1e30", "1", "1", "1"), "res://t.tres:5 - Parse Error: The number of the field 'id' is not a whole number" },
		{ "a sub-resource id of 0x5", file("", "0x5", "5", "1", "1"), "res://t.tres:5 - Parse Error: The number of the field 'id' is not a whole number" },
		{ "an external id of 5.0", file("", "1", "1", "5.0", "5"), "res://t.tres:3 - Parse Error: The number of the field 'id' is not a whole number" },
		{ "an external id of 0x5", file("", "1", "1", "0x5", "5"), "res://t.tres:3 - Parse Error: The number of the field 'id' is not a whole number" },
		{ "a reference to 5.9", file("", "5", "5.9", "1", "1"), "res://t.tres:11 - Parse Error: The sub-resource id is not a whole number" },
		{ "a reference to 1e30", file("", "1", "1e30", "1", "1"), "res://t.tres:11 - Parse Error: The sub-resource id is not a whole number" },
		{ "an external reference to 5.9", file("", "1", "1", "5", "5.9"), "res://t.tres:11 - Parse Error: The external resource id is not a whole number" },
		{ "load_steps of 1e30", file(" load_steps=1e30", "1", "1", "1", "1"), "res://t.tres:1 - Parse Error: The number of the field 'load_steps' is not a whole number" },
		{ "load_steps of 0x5", file(" load_steps=0x5", "1", "1", "1", "1"), "res://t.tres:1 - Parse Error: The number of the field 'load_steps' is not a whole number" },
		{ "format of 1.5", "[kx_resource type=\"Resource\" format=1.5]\n\n[resource]\n", "res://t.tres:1 - Parse Error: The number of the field 'format' is not a whole number" },
		{ "a field without its '='", "[kx_resource type=\"Resource\" format=1]\n\n[sub_resource type=\"Resource\" id=1]\n\n[sub_resource type=\"Resource\" id 5]\n\n[resource]\n", "res://t.tres:5 - Parse Error: Expected '=' after the field 'id'" },
		{ "a sub-resource id of 2^31", file("", "2147483648", "1", "1", "1"), "res://t.tres:5 - Parse Error: The number of the field 'id' does not fit in 32 bits" },
		{ "a sub-resource id of 2^32 + 1", file("", "4294967297", "1", "1", "1"), "res://t.tres:5 - Parse Error: The number of the field 'id' does not fit in 32 bits" },
		{ "a sub-resource id below -2^31", file("", "-2147483649", "1", "1", "1"), "res://t.tres:5 - Parse Error: The number of the field 'id' does not fit in 32 bits" },
		{ "an external id of 2^32 + 1", file("", "1", "1", "4294967297", "1"), "res://t.tres:3 - Parse Error: The number of the field 'id' does not fit in 32 bits" },
		{ "a reference to 2^32 + 1", file("", "1", "4294967297", "1", "1"), "res://t.tres:11 - Parse Error: The sub-resource id does not fit in 32 bits" },
		{ "an external reference to 2^31", file("", "1", "1", "1", "2147483648"), "res://t.tres:11 - Parse Error: The external resource id does not fit in 32 bits" },
		{ "load_steps past 32 bits", file(" load_steps=4294967299", "1", "1", "1", "1"), "res://t.tres:1 - Parse Error: The number of the field 'load_steps' does not fit in 32 bits" },
		{ "format past 32 bits", "[kx_resource type=\"Resource\" format=4294967297]\n\n[resource]\n", "res://t.tres:1 - Parse Error: The number of the field 'format' does not fit in 32 bits" },
		{ "two sections with one id", "[kx_resource type=\"Resource\" format=1]\n\n[sub_resource type=\"Resource\" id=1]\n\n[sub_resource type=\"Resource\" id=1]\n\n[resource]\n", "res://t.tres:5 - Parse Error: Two sub_resource sections have the id 1" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		write("res://t.tres", row.text);
		Error err;
		std::vector<std::string> reports;
		RES res;
		{
			// The capture gets a scope of its own, so it has ended before the checks run. The
			// texts are copied out first because they would go with it.
			ReportCapture capture;
			res = ResourceLoader::load("res://t.tres", "", true, &err);
			reports = capture.texts();
		}
		// An empty report marks a row that must load without any message. The values 5 and 7 show
		// that each reference reached the section of its own kind, which matters most where both
		// ids are the same number.
		if (!*row.report) {
			ASSERT_TRUE(res.is_valid());
			EXPECT_TRUE(reports.empty());
			RES sub = res->get_meta("s"), ext = res->get_meta("e");
			ASSERT_TRUE(sub.is_valid() && ext.is_valid());
			EXPECT_EQ(sub->get_meta("n"), Variant(5));
			EXPECT_EQ(ext->get_meta("n"), Variant(7));
			continue;
		}
		EXPECT_TRUE(res.is_null());
		EXPECT_EQ(err, ERR_PARSE_ERROR);
		ASSERT_FALSE(reports.empty());
		// The first report is compared here, not the last as in the step table, so further
		// messages that follow the parser's own do not disturb the check.
		EXPECT_EQ(reports[0], row.report);
	}
	// A later external resource of an id takes the earlier one's place, as
	// the format has it: the references after both name the later.
	write("res://ext2.tres", "[kx_resource type=\"Resource\" format=1]\n\n[resource]\n\n__meta__ = { \"n\":9 }\n");
	// A repeated external id is accepted, whereas a repeated sub_resource id is refused by the
	// last row of the table above. Getting 9 and not 7 shows that the second tag replaced the
	// first.
	write("res://t.tres", "[kx_resource type=\"Resource\" format=1]\n\n[ext_resource path=\"res://ext.tres\" type=\"Resource\" id=1]\n[ext_resource path=\"res://ext2.tres\" type=\"Resource\" id=1]\n\n[resource]\n\n__meta__ = { \"e\":ExtResource( 1 ) }\n");
	ReportCapture capture;
	RES res = ResourceLoader::load("res://t.tres", "", true);
	ASSERT_TRUE(res.is_valid());
	EXPECT_TRUE(capture.empty());
	RES ext = res->get_meta("e");
	ASSERT_TRUE(ext.is_valid());
	EXPECT_EQ(ext->get_meta("n"), Variant(9));
}

TEST_F(SceneFormatTextTest, StagesCountExternalAndInternalResources) {
	write("res://e1.tres", "[kx_resource type=\"TextProps\"]\n[resource]\nv = 1\n");
	write("res://e2.tres", "[kx_resource type=\"TextProps\"]\n[resource]\nv = 2\n");
	// load_steps=5 stands for two external resources, two sub-resources and the main one. Both
	// kinds use the ids 1 and 2 without clashing. The second external path has no scheme and is
	// resolved against the folder of the file. Each section refers only to sections above it, as
	// the loader resolves a reference when it reads it.
	write("res://five.tres",
	        "[kx_resource type=\"TextProps\" load_steps=5 format=1]\n\n"
	        "[ext_resource path=\"res://e1.tres\" type=\"TextProps\" id=1]\n"
	        "[ext_resource path=\"e2.tres\" type=\"TextProps\" id=2]\n\n"
	        "[sub_resource type=\"TextProps\" id=1]\n\nx = ExtResource( 1 )\n\n"
	        "[sub_resource type=\"TextProps\" id=2]\n\ny = SubResource( 1 )\n\n"
	        "[resource]\n\na = SubResource( 2 )\nb = ExtResource( 2 )\n");
	ReportCapture capture;
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://five.tres", "", true);
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(ril->get_stage_count(), 5);
	std::vector<int> stages;
	Error err = OK;
	// Records the stage after every poll, the final one included. Five entries for five resources
	// mean that the poll which reads the main resource already returns ERR_FILE_EOF, with no
	// further empty poll after it.
	while (err == OK) {
		err = ril->poll();
		stages.push_back(ril->get_stage());
	}
	EXPECT_EQ(err, ERR_FILE_EOF);
	EXPECT_EQ(stages, (std::vector<int>{ 1, 2, 3, 4, 5 }));
	Ref<TextProps> res = ril->get_resource();
	ASSERT_TRUE(res.is_valid());
	Ref<TextProps> a = res->value("a");
	ASSERT_TRUE(a.is_valid());
	// A sub-resource is given the path of its file, then "::" and its id, which is the key under
	// which the cached sub-resource test finds one again.
	EXPECT_EQ(a->get_path(), "res://five.tres::2");
	Ref<TextProps> sub1 = a->value("y");
	ASSERT_TRUE(sub1.is_valid());
	// Follows the whole chain: the main resource's "a" is sub-resource 2, its "y" is sub-resource
	// 1, and the "x" of that is e1.tres with v = 1.
	EXPECT_EQ(Ref<TextProps>(sub1->value("x"))->value("v"), Variant(1));
	EXPECT_EQ(Ref<TextProps>(res->value("b"))->value("v"), Variant(2)); // relative to the file's folder
	EXPECT_TRUE(capture.empty());

	// Without "load_steps" the count is 0.
	write("res://nosteps.tres", "[kx_resource type=\"TextProps\"]\n[resource]\n");
	Ref<ResourceInteractiveLoader> plain = ResourceLoader::load_interactive("res://nosteps.tres", "", true);
	ASSERT_TRUE(plain.is_valid());
	// The count is taken from the header and never worked out from the sections. This file has a
	// main resource to read and still announces 0 stages, so a progress display cannot divide by
	// the count unchecked.
	EXPECT_EQ(plain->get_stage_count(), 0);
}

TEST_F(SceneFormatTextTest, CachedSubResourceIsReusedAndItsLinesDropped) {
	Ref<TextProps> cached = memnew(TextProps);
	cached->put("v", 10);
	// This is the path the loader would give to section 1 of c.tres, so setting it beforehand puts
	// this object in the section's place. The local reference keeps the object alive, and with it
	// the cache entry.
	cached->set_path("res://c.tres::1");
	write("res://c.tres", "[kx_resource type=\"TextProps\"]\n[sub_resource type=\"TextProps\" id=1]\nv = 99\n[resource]\nref = SubResource( 1 )\n");
	Ref<TextProps> res = load("res://c.tres");
	ASSERT_TRUE(res.is_valid());
	// The very same object must come back, and still with v = 10. The section's line "v = 99" has
	// to be read past but not applied, or loading a file would overwrite a resource that others
	// already use.
	EXPECT_EQ(Ref<TextProps>(res->value("ref")).ptr(), cached.ptr());
	EXPECT_EQ(cached->value("v"), Variant(10));
}

// Has the signature of ResourceLoader::dep_err_notify. The user data is the vector of the test
// that installed it, and every call appends one line made of the loading file, the missing path
// and the type, so the test can check both the content and the number of calls.
void count_dependency_error(void *p_ud, const String &p_loading, const String &p_which, const String &p_type) {
	std::vector<std::string> *log = static_cast<std::vector<std::string> *>(p_ud);
	log->push_back(narrow(p_loading + " " + p_which + " " + p_type));
}

TEST_F(SceneFormatTextTest, MissingExternalResourceWithAbortingOff) {
	write("res://m.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource path=\"res://gone.tres\" type=\"TextProps\" id=1]\n[resource]\na = ExtResource( 1 )\nb = [ ExtResource( 1 ) ]\n");
	// With the setting on, a missing external resource ends the load, as the step table shows.
	// With it off the load goes on and the references become null.
	ResourceLoader::set_abort_on_missing_resources(false);
	std::vector<std::string> log;
	ResourceLoader::dep_err_notify = count_dependency_error;
	ResourceLoader::dep_err_notify_ud = &log;
	ReportCapture capture;
	Error err;
	Ref<TextProps> res = ResourceLoader::load("res://m.tres", "", true, &err);
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(err, OK);
	// The property is present with a null value instead of being left out, and the array keeps its
	// slot, so the positions of other elements would not move. The log holds a single entry
	// although id 1 is used twice, because the notification belongs to the tag and not to its
	// references.
	EXPECT_TRUE(res->has("a"));
	EXPECT_TRUE(RES(res->value("a")).is_null());
	Array b = res->value("b");
	ASSERT_EQ(b.size(), 1);
	EXPECT_TRUE(RES(b[0]).is_null());
	EXPECT_EQ(log, (std::vector<std::string>{ "res://m.tres res://gone.tres TextProps" }));
	EXPECT_TRUE(has_report(capture, "Couldn't load external resource: res://gone.tres"));
}

TEST_F(SceneFormatTextTest, SceneNodesFollowTheIndexRules) {
	Ref<PackedScene> base = memnew(PackedScene);
	{
		Node *root = memnew(Node);
		root->_set_name_nocheck("Base");
		ASSERT_EQ(base->pack(root), OK);
		// pack() has copied the node into the scene's state, so the node itself is still the
		// test's to delete.
		memdelete(root);
	}
	// No base.tscn is ever written. Giving the packed scene this path makes the external reference
	// resolve to the object in memory, which the pointer comparison below confirms.
	base->set_path("res://base.tscn");
	// The nodes get their indices in file order: Root 0, A 1, P 2, E 3 and O 4. Each shows one
	// rule: a base scene on the root, a plain typed child, a node with both an instance and a
	// placeholder, a node with neither type nor instance, and a node with an owner of its own.
	write("res://n.tscn",
	        "[kx_scene load_steps=2 format=1]\n\n"
	        "[ext_resource path=\"res://base.tscn\" type=\"PackedScene\" id=1]\n\n"
	        "[node name=\"Root\" instance=ExtResource( 1 )]\n\n"
	        "[node name=\"A\" type=\"ProbeNode\" parent=\".\" groups=[ \"g1\", \"g2\" ]]\n\nvalue = 3\n\n"
	        "[node name=\"P\" parent=\".\" instance=ExtResource( 1 ) instance_placeholder=\"res://ph.tscn\"]\n\n"
	        "[node name=\"E\" parent=\"A\"]\n\n"
	        "[node name=\"O\" type=\"Node\" parent=\"A\" owner=\"A\"]\n\n"
	        "[connection signal=\"fired\" from=\"A\" to=\".\" method=\"on_fired\"]\n"
	        "[connection signal=\"fired\" from=\"A\" to=\"A\" method=\"on_fired\" flags=3 binds=[ 1, \"x\" ]]\n"
	        "[editable path=\"P/../A\"]\n");
	Ref<PackedScene> ps = load("res://n.tscn");
	ASSERT_TRUE(ps.is_valid());
	Ref<SceneState> st = ps->get_state();
	ASSERT_EQ(st->get_node_count(), 5);
	EXPECT_EQ(st->get_node_instance(0).ptr(), base.ptr()); // the base scene
	// Root: no parent, owner -1, type existing, instance -1 (the base scene holds it).
	EXPECT_EQ(String(st->get_node_type(0)), "");
	EXPECT_TRUE(st->get_node_owner_path(0).is_empty());
	// A: owner 0 (the root); P: the placeholder wins; E: no type and no
	// instance, owner -1; O: its own owner.
	EXPECT_EQ(String(st->get_node_owner_path(1)), ".");
	EXPECT_EQ(String(st->get_node_owner_path(2)), ".");
	EXPECT_TRUE(st->get_node_owner_path(3).is_empty());
	EXPECT_EQ(String(st->get_node_owner_path(4)), "A");
	// With true the call gives the path of the node's parent, so O, which sits at A/O, answers
	// "./A".
	EXPECT_EQ(narrow(st->get_node_path(4, true)), "./A");
	ASSERT_EQ(st->get_node_property_count(1), 1);
	EXPECT_EQ(st->get_node_property_value(1, 0), Variant(3));
	EXPECT_TRUE(st->get_node_instance(2).is_null());
	EXPECT_EQ(st->get_node_groups(1).size(), 2);
	EXPECT_TRUE(st->is_node_instance_placeholder(2));
	EXPECT_EQ(st->get_node_instance_placeholder(2), "res://ph.tscn");
	ASSERT_EQ(st->get_connection_count(), 2);
	// The first connection tag has no flags field and gets 2. The saver relies on the same default
	// and leaves out flags equal to 2, as the golden scene shows.
	EXPECT_EQ(st->get_connection_flags(0), 2);
	EXPECT_EQ(st->get_connection_flags(1), 3);
	EXPECT_EQ(st->get_connection_binds(1).size(), 2);
	ASSERT_EQ(st->get_editable_instances().size(), 1);
	// The path written as "P/../A" is simplified before it is stored, so a lookup by the plain
	// path finds it.
	EXPECT_EQ(String(st->get_editable_instances()[0]), "A");
	// Ending after an editable tag leaves the path to the caller: the registry gives it.
	EXPECT_EQ(ps->get_path(), "");
}

TEST_F(SceneFormatTextTest, SceneEndingAfterANodeTakesItsPath) {
	write("res://p.tscn", "[kx_scene]\n[node name=\"R\" type=\"Node\"]\n");
	ReportCapture capture;
	ResourceFormatLoaderText format;
	Ref<ResourceInteractiveLoader> ril = format.load_interactive("res://p.tscn");
	// wait() polls to the end and returns the last result, so ERR_FILE_EOF means success here,
	// just as with poll().
	ASSERT_EQ(ril->wait(), ERR_FILE_EOF);
	EXPECT_EQ(ril->get_resource()->get_path(), "res://p.tscn");
	// Already cached under that path: the new one stays without.
	Ref<ResourceInteractiveLoader> again = format.load_interactive("res://p.tscn");
	// The first loader is still in scope and holds its scene, so the path is still taken. If the
	// second scene claimed it as well, two objects would share one cache key.
	ASSERT_EQ(again->wait(), ERR_FILE_EOF);
	EXPECT_EQ(again->get_resource()->get_path(), "");
}

TEST_F(SceneFormatTextTest, FormatLoaderAnswers) {
	ResourceFormatLoaderText format;
	List<String> ext;
	format.get_recognized_extensions(&ext);
	EXPECT_EQ(ext.size(), 2);
	EXPECT_EQ(ext.front()->get(), "tscn");
	EXPECT_EQ(ext.back()->get(), "tres");
	// An empty type asks for everything the format can read. PackedScene gets only "tscn", and
	// other types get "tres". The extensions are joined with spaces so that their order is checked
	// too.
	const std::pair<const char *, const char *> types[] = { { "", "tscn tres" }, { "PackedScene", "tscn" }, { "Texture", "tres" } };
	for (const auto &t : types) {
		List<String> l;
		format.get_recognized_extensions_for_type(t.first, &l);
		String joined;
		for (List<String>::Element *E = l.front(); E; E = E->next())
			joined += (joined.empty() ? "" : " ") + E->get();
		EXPECT_EQ(narrow(joined), t.second) << t.first;
	}
	EXPECT_TRUE(format.handles_type("Anything"));

	write("res://theme.tres", "[kx_resource type=\"Theme\" format=1]\n");
	write("res://new.tres", "[kx_resource type=\"Theme\" format=2]\n");
	write("res://odd.tres", "[something]\n");
	ReportCapture capture;
	// A path ending in .tscn is answered from its extension alone: this file does not exist and no
	// report is made. For .tres the header has to be read, and the header is enough, since
	// theme.tres has nothing after it.
	EXPECT_EQ(format.get_resource_type("res://never_opened.tscn"), "PackedScene");
	EXPECT_EQ(format.get_resource_type("res://theme.tres"), "Theme");
	EXPECT_EQ(format.get_resource_type("res://theme.res"), "");
	EXPECT_TRUE(capture.empty());
	EXPECT_EQ(format.get_resource_type("res://odd.tres"), "");
	EXPECT_TRUE(capture.empty()); // another header name: no report
	EXPECT_EQ(format.get_resource_type("res://new.tres"), "");
	// A newer format version is reported, while an unfamiliar header name is passed over in
	// silence. The caller gets "" in both cases and can tell them apart only by the report.
	EXPECT_EQ(capture.last().error, "res://new.tres:1 - Parse Error: Saved with newer format version");
	EXPECT_EQ(ResourceLoader::get_resource_type("res://theme.tres"), "Theme");
}

/* ------------------------------------------------------------------ saver */

TEST_F(SceneFormatTextTest, SaverGoldenResource) {
	Ref<TextProps> plain = memnew(TextProps);
	plain->put("n", 5);
	ASSERT_EQ(save("res://plain.tres", plain), OK);
	EXPECT_EQ(read("res://plain.tres"), "[kx_resource type=\"TextProps\" format=1]\n\n[resource]\n\nn = 5\n\n");
	// The saver writes to a temporary file and then moves it into place, so a finished save must
	// leave none behind in the folder.
	EXPECT_EQ(save_temporaries(tmp.at("project")), std::vector<std::string>());

	Ref<TextProps> ext = memnew(TextProps);
	// Having a path is what makes a resource external: it is written as a reference and not as a
	// section. No ext.tres exists on disk, since the object held in memory answers for the path
	// when the file is read back.
	ext->set_path("res://ext.tres");
	Ref<TextProps> inner = memnew(TextProps);
	inner->put("e", ext);
	Ref<TextProps> sub = memnew(TextProps);
	sub->put("inner", inner);
	// From here on each property tests one rule about what gets written. A 0 marked
	// store-if-nonzero and a 1 marked store-if-nonone are left out, and so is a null declared as
	// an object, unless the extra usage bit 16384 is set. "__editor_x" falls to the flag given to
	// save(), and the last one has no storage usage. Only "inner" and "kept_null" should remain in
	// the file.
	sub->put("zero", 0, PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO);
	sub->put("one", 1, PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE);
	sub->put("none", Variant(), PROPERTY_USAGE_DEFAULT, Variant::OBJECT);
	sub->put("kept_null", Variant(), PROPERTY_USAGE_DEFAULT | 16384, Variant::OBJECT);
	sub->put("__editor_x", inner);
	sub->put("not stored", 1, PROPERTY_USAGE_EDITOR);
	Ref<TextProps> main = memnew(TextProps);
	main->put("b", sub);
	main->put("a name=\"q\"", Vector2(1, 2));
	main->put("c", "text");
	// inner is reached twice, through sub and through this list. It must still be written as one
	// section, with both places referring to id 1, or reading the file back would produce two
	// separate objects.
	main->put("list", [&] { Array a; a.push_back(inner); a.push_back(ext); return a; }());

	// Sections are written depth first: inner comes before sub because sub refers to it, and a
	// reader can only resolve a reference to a section it has already passed. load_steps is 1
	// external, 2 sub-resources and the main resource, which makes 4. The name with quotes and
	// spaces is itself quoted and escaped.
	ASSERT_EQ(save("res://golden.tres", main, ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES), OK);
	EXPECT_EQ(read("res://golden.tres"),
	        "[kx_resource type=\"TextProps\" load_steps=4 format=1]\n\n"
	        "[ext_resource path=\"res://ext.tres\" type=\"TextProps\" id=1]\n\n"
	        "[sub_resource type=\"TextProps\" id=1]\n\n"
	        "e = ExtResource( 1 )\n\n"
	        "[sub_resource type=\"TextProps\" id=2]\n\n"
	        "inner = SubResource( 1 )\n"
	        "kept_null = null\n\n"
	        "[resource]\n\n"
	        "b = SubResource( 2 )\n"
	        "\"a name=\\\"q\\\"\" = Vector2( 1, 2 )\n"
	        "c = \"text\"\n"
	        "list = [ SubResource( 1 ), ExtResource( 1 ) ]\n\n");
	// The sub-indices are taken once the file is in place; the main resource keeps its path.
	EXPECT_EQ(inner->get_subindex(), 1);
	// The number is remembered on the resource even without the flag that sets paths, so a later
	// save can give the same id again and keep the file stable. The paths stay empty because that
	// flag was not given.
	EXPECT_EQ(sub->get_subindex(), 2);
	EXPECT_EQ(main->get_path(), "");
	EXPECT_EQ(inner->get_path(), "");

	// Read back, the quoted name and every reference come back.
	Ref<TextProps> back = load("res://golden.tres");
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->value("a name=\"q\""), Variant(Vector2(1, 2)));
	Ref<TextProps> back_sub = back->value("b");
	ASSERT_TRUE(back_sub.is_valid());
	EXPECT_EQ(Ref<TextProps>(back_sub->value("inner"))->get_path(), "res://golden.tres::1");
	// The external reference gives back the very object set up above and not a copy, since it is
	// still alive under its path.
	EXPECT_EQ(RES(Ref<TextProps>(back_sub->value("inner"))->value("e")).ptr(), ext.ptr());
}

TEST_F(SceneFormatTextTest, SaverNumbersSubResourcesAndTakesOverPaths) {
	// Two resources both numbered 3 from earlier saves: the first keeps 3,
	// the second takes the next above the largest claimed.
	Ref<TextProps> x = memnew(TextProps);
	x->set_subindex(3);
	Ref<TextProps> y = memnew(TextProps);
	y->set_subindex(3);
	Ref<TextProps> z = memnew(TextProps);
	Ref<TextProps> main = memnew(TextProps);
	main->put("a", x);
	main->put("b", y);
	main->put("c", z);
	// Numbers are claimed in the order the resources are reached. x keeps its 3, y finds 3 taken
	// and gets 4, and z, which had none, gets 5. With the flag given, the sub-resources also take
	// the path of the file followed by "::" and their id.
	ASSERT_EQ(save("res://num.tres", main, ResourceSaver::FLAG_SET_SUBRESOURCE_PATHS), OK);
	EXPECT_EQ(read("res://num.tres"),
	        "[kx_resource type=\"TextProps\" load_steps=4 format=1]\n\n"
	        "[sub_resource type=\"TextProps\" id=3]\n\n\n"
	        "[sub_resource type=\"TextProps\" id=4]\n\n\n"
	        "[sub_resource type=\"TextProps\" id=5]\n\n\n"
	        "[resource]\n\n"
	        "a = SubResource( 3 )\nb = SubResource( 4 )\nc = SubResource( 5 )\n\n");
	EXPECT_EQ(x->get_path(), "res://num.tres::3");
	EXPECT_EQ(y->get_path(), "res://num.tres::4");
	EXPECT_EQ(z->get_subindex(), 5);

	// Outside res:// no path changes; a fresh resource starts from 1.
	Ref<TextProps> fresh = memnew(TextProps);
	Ref<TextProps> holder = memnew(TextProps);
	holder->put("f", fresh);
	ASSERT_EQ(save("user://num.tres", holder, ResourceSaver::FLAG_SET_SUBRESOURCE_PATHS), OK);
	EXPECT_EQ(fresh->get_path(), "");
	EXPECT_EQ(fresh->get_subindex(), 1);

	// A bundled resource with a file path keeps its number unless it clashes.
	Ref<TextProps> filed = memnew(TextProps);
	// filed would normally be written as an external reference. With the bundle flag it becomes a
	// section of the file, and its number 1 then clashes with that of builtin. The test asks only
	// that both ids 1 and 2 appear, and not which resource got which.
	filed->set_path("res://filed.tres");
	filed->set_subindex(1);
	Ref<TextProps> builtin = memnew(TextProps);
	builtin->set_subindex(1);
	Ref<TextProps> both = memnew(TextProps);
	both->put("a", builtin);
	both->put("b", filed);
	ASSERT_EQ(save("res://bundle.tres", both, ResourceSaver::FLAG_BUNDLE_RESOURCES), OK);
	std::string bundled = read("res://bundle.tres");
	EXPECT_NE(bundled.find("[sub_resource type=\"TextProps\" id=1]"), std::string::npos) << bundled;
	EXPECT_NE(bundled.find("[sub_resource type=\"TextProps\" id=2]"), std::string::npos) << bundled;
}

TEST_F(SceneFormatTextTest, SaverNumbersAroundTheLargestKeptId) {
	// A number kept from a hostile file may be the largest int: the next
	// resource takes the lowest free number rather than one past it.
	Ref<TextProps> top = memnew(TextProps);
	// Taking one above the largest claimed number would overflow an int here. top keeps 2147483647
	// and low keeps 1, so fresh falls back to the lowest number not in use, which is 2.
	top->set_subindex(INT_MAX);
	Ref<TextProps> low = memnew(TextProps);
	low->set_subindex(1);
	Ref<TextProps> fresh = memnew(TextProps);
	Ref<TextProps> main = memnew(TextProps);
	main->put("a", top);
	main->put("b", low);
	main->put("c", fresh);
	ASSERT_EQ(save("res://top.tres", main, ResourceSaver::FLAG_SET_SUBRESOURCE_PATHS), OK);
	EXPECT_EQ(read("res://top.tres"),
	        "[kx_resource type=\"TextProps\" load_steps=4 format=1]\n\n"
	        "[sub_resource type=\"TextProps\" id=2147483647]\n\n\n"
	        "[sub_resource type=\"TextProps\" id=1]\n\n\n"
	        "[sub_resource type=\"TextProps\" id=2]\n\n\n"
	        "[resource]\n\n"
	        "a = SubResource( 2147483647 )\nb = SubResource( 1 )\nc = SubResource( 2 )\n\n");
	EXPECT_EQ(fresh->get_subindex(), 2);
}

TEST_F(SceneFormatTextTest, SaverRefusesCyclesAndSctResources) {
	// A pair that holds each other was once written with a null in place of
	// the reference back: it is refused, and nothing is written.
	Ref<TextProps> a = memnew(TextProps);
	Ref<TextProps> b = memnew(TextProps);
	// a and b refer to each other, and main holds a. Neither could be written first, as each
	// section would need the other to stand above it.
	a->put("b", b);
	b->put("a", a);
	Ref<TextProps> main = memnew(TextProps);
	main->put("a", a);
	{
		ReportCapture capture;
		ASSERT_EQ(ResourceSaver::save("res://cycle.tres", main), ERR_INVALID_PARAMETER);
		EXPECT_TRUE(has_report(capture, "The resource holds itself, directly or through the resources it holds; it is not saved."));
	}
	// The refusal must come before anything is opened for writing, so not even an empty file may
	// appear.
	EXPECT_FALSE(tmp.exists("project/cycle.tres"));
	b->put("a", Variant()); // let the pair go
	ASSERT_EQ(ResourceSaver::save("res://cycle.tres", main), OK);
	// With the reference back removed, the same objects save normally. b is section 1 because a
	// holds it. Its null was put without an object type and is therefore written, unlike the
	// object-typed null in the golden test.
	EXPECT_EQ(read("res://cycle.tres"),
	        "[kx_resource type=\"TextProps\" load_steps=3 format=1]\n\n"
	        "[sub_resource type=\"TextProps\" id=1]\n\na = null\n\n"
	        "[sub_resource type=\"TextProps\" id=2]\n\nb = SubResource( 1 )\n\n"
	        "[resource]\n\na = SubResource( 2 )\n\n");

	ResourceFormatSaverText saver;
	// The saver is called directly, so its own answer is seen and no other saver can take the path
	// over. It decides by the extension and must do so before creating the file.
	EXPECT_EQ(saver.save("res://x.sct", main), ERR_FILE_UNRECOGNIZED);
	EXPECT_FALSE(tmp.exists("project/x.sct"));
	List<String> ext;
	// Both calls append to the same list. The first offers "tres" for a plain resource, so it
	// stands at the front, and the second ends with "tscn", which is offered for a scene.
	saver.get_recognized_extensions(main, &ext);
	Ref<PackedScene> ps = memnew(PackedScene);
	saver.get_recognized_extensions(ps, &ext);
	EXPECT_EQ(ext.front()->get(), "tres");
	EXPECT_EQ(ext.back()->get(), "tscn");
}

/* -------------------------------------------------------------- cut files */

TEST_F(SceneFormatTextTest, FilesCutInsideAnAssignmentAreRefusedWithTheirLine) {
	const std::string tres =
	        "[kx_resource type=\"TextProps\" format=1]\n\n[resource]\n\n"
	        "label = \"a circle\"\n" // line 5
	        "offset = Vector2( 1, 2 )\n" // line 6
	        "radius = 12.5\n"; // line 7
	const std::string tscn =
	        "[kx_scene format=1]\n\n"
	        "[node name=\"A\" type=\"ProbeNode\"]\n\n"
	        "label = \"first\"\n" // line 5
	        "offset = Vector2( 1, 2 )\n" // line 6
	        "value = 3\n\n" // line 7
	        "[node name=\"B\" type=\"ProbeNode\" parent=\".\"]\n\n"
	        "value = 4\n\n"
	        "[connection signal=\"fired\" from=\".\" to=\"B\" method=\"on_fired\"]\n";
	struct Row {
		const char *what;
		const char *upto; // the file is cut right after the first of these
		int line;
		const char *message;
	};
	const Row rows[] = {
		{ "inside a name", "\nrad", 7, "Unexpected End of File while parsing assignment" },
		{ "after a name", "\nradius ", 7, "Unexpected End of File while parsing assignment" },
		{ "after the \"=\"", "\nradius =", 7, "Expected value, got EOF." },
		{ "inside a string", "\"a cir", 5, "Expected value, got ERROR." },
		{ "inside a constructor", "Vector2( 1,", 6, "Expected float in constructor" },
	};
	// The same five cuts in a scene, where the assignments belong to a node and not to [resource].
	// The messages must be the same, which shows that both kinds of file treat a broken assignment
	// alike.
	const Row scene_rows[] = {
		{ "inside a name", "\nval", 7, "Unexpected End of File while parsing assignment" },
		{ "after a name", "\nvalue ", 7, "Unexpected End of File while parsing assignment" },
		{ "after the \"=\"", "\nvalue =", 7, "Expected value, got EOF." },
		{ "inside a string", "\"fir", 5, "Expected value, got ERROR." },
		{ "inside a constructor", "Vector2( 1,", 6, "Expected float in constructor" },
	};
	struct File {
		const char *path;
		const std::string &text;
		const Row *rows;
	} files[] = { { "res://cut.tres", tres, rows }, { "res://cut.tscn", tscn, scene_rows } };
	for (const File &file : files) {
		// The 5 is the length of both row tables. The File entries hold bare pointers to them, so
		// the size is lost, and a row added to one table would be skipped, or would make the other
		// be read past its end, unless this number and both tables change together.
		for (int i = 0; i < 5; i++) {
			const Row &row = file.rows[i];
			SCOPED_TRACE(std::string(file.path) + ", " + row.what);
			size_t at = file.text.find(row.upto);
			ASSERT_NE(at, std::string::npos);
			write(file.path, file.text.substr(0, at + strlen(row.upto)));
			ReportCapture capture;
			Error err = OK;
			RES res = ResourceLoader::load(file.path, "", true, &err);
			EXPECT_TRUE(res.is_null());
			EXPECT_NE(err, OK);
			// Only the presence of this line is asked for, since a failed load through
			// ResourceLoader may be followed by other reports. The path, the line and the message
			// must stand together in one report.
			EXPECT_TRUE(has_report(capture, std::string(file.path) + ":" + std::to_string(row.line) + " - Parse Error: " + row.message)) << (capture.empty() ? "" : capture.texts().front());
		}
	}

	// Whole, both load whole.
	write("res://cut.tres", tres);
	Ref<TextProps> res = load("res://cut.tres");
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(res->value("radius"), Variant(12.5));
	write("res://cut.tscn", tscn);
	Ref<PackedScene> scene = load("res://cut.tscn");
	ASSERT_TRUE(scene.is_valid());
	EXPECT_EQ(scene->get_state()->get_node_count(), 2);
	EXPECT_EQ(scene->get_state()->get_connection_count(), 1);

	// Cut between whole lines, a file cannot be told from a shorter one.
	write("res://cut.tscn", tscn.substr(0, tscn.find("value = 3\n") + 10));
	// The cut falls after the 10 characters of "value = 3" and its line break, so node A is whole,
	// while node B and the connection are gone. That is a valid shorter scene, and it loads with
	// one node.
	scene = load("res://cut.tscn");
	ASSERT_TRUE(scene.is_valid());
	EXPECT_EQ(scene->get_state()->get_node_count(), 1);
}

TEST_F(SceneFormatTextTest, FailedSaveLeavesTheOldFile) {
	Ref<TextProps> res = memnew(TextProps);
	res->put("v", 1);
	ASSERT_EQ(save("res://keep.tres", res), OK);
	std::string before = read("res://keep.tres");
	// No temporary file can be made: the save cannot begin.
	res->put("v", 2);
	// The sub-resource is there to show side effects. A save that works would give it a number
	// and, with the flag passed below, a path.
	Ref<TextProps> sub = memnew(TextProps);
	res->put("s", sub);
	ResourceFormatSaverText saver;
	ReportCapture capture;
	// Holds for the rest of the scope and covers files in the project. The file already there can
	// still be read, which the next check needs.
	SavesCannotBegin cannot(FileAccess::ACCESS_RESOURCES);
	EXPECT_EQ(saver.save("res://keep.tres", res, ResourceSaver::FLAG_SET_SUBRESOURCE_PATHS), ERR_FILE_CANT_OPEN); // the open's own, as in every form
	EXPECT_EQ(read("res://keep.tres"), before);
	// Numbers and paths are handed out only once the file is in place. If the saver set them
	// earlier, a failed save would leave resources in memory claiming to belong to a file that
	// does not contain them.
	EXPECT_EQ(sub->get_subindex(), 0);
	EXPECT_EQ(sub->get_path(), "");
}

TEST_F(SceneFormatTextTest, ConnectionBindsNestAsDeepAsAnyValue) {
	// A connection's binds are written as an array of their own, which is the
	// form's and not the values': a bind nested to the limit is written and
	// read back, one level more is refused before the file is touched.
	struct Row {
		int levels;
		Error result;
	};
	// The two rows stand on either side of the limit, so a check that is off by one fails in one
	// of them.
	const Row rows[] = { { MAX_NESTING_DEPTH, OK }, { MAX_NESTING_DEPTH + 1, ERR_INVALID_PARAMETER } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.levels);
		Variant nested = 1;
		// Wraps the value once per turn, so after the loop the number 1 sits inside row.levels
		// arrays. The array for the binds themselves is added by the format on top of these and
		// must not be counted.
		for (int i = 0; i < row.levels; i++) {
			Array a;
			a.push_back(nested);
			nested = a;
		}
		// Builds a scene with one root node whose connection goes from itself to itself. With a
		// null argument the connection has no binds at all, which is the harmless version saved
		// first.
		auto scene_with = [](const Variant *p_bind) {
			Ref<SceneState> st = memnew(SceneState);
			int root = st->add_node(-1, -1, st->add_name("ProbeNode"), st->add_name("Root"), -1);
			Vector<int> binds;
			if (p_bind)
				binds.push_back(st->add_value(*p_bind));
			st->add_connection(root, root, st->add_name("fired"), st->add_name("on_fired"), 2, binds);
			Ref<PackedScene> ps = memnew(PackedScene);
			ps->replace_state(st);
			return ps;
		};
		// Puts a good file in place before the save under test. In the refused row the load below
		// then finds this file, with one connection and no binds, and its bytes can be compared
		// with the copy taken here.
		ASSERT_EQ(save("res://binds.tscn", scene_with(nullptr)), OK);
		const std::string before = read("res://binds.tscn");
		ReportCapture capture;
		EXPECT_EQ(ResourceSaver::save("res://binds.tscn", scene_with(&nested)), row.result);
		Ref<PackedScene> back = load("res://binds.tscn");
		ASSERT_TRUE(back.is_valid());
		ASSERT_EQ(back->get_state()->get_connection_count(), 1);
		Array binds = back->get_state()->get_connection_binds(0);
		if (row.result == OK) {
			ASSERT_EQ(binds.size(), 1);
			EXPECT_TRUE(binds[0] == nested);
			continue;
		}
		// Exactly one report is expected. The depth is checked before any writing starts, so there
		// is neither a second error from the file nor a temporary one left behind.
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The resource nests deeper than the engine allows; it is not saved." }));
		EXPECT_EQ(read("res://binds.tscn"), before);
		EXPECT_EQ(binds.size(), 0);
		EXPECT_EQ(save_temporaries(tmp.at("project")), std::vector<std::string>());
	}
}

/* A scene of probe nodes: a root, children with values and groups, an
 * instanced sub-scene, a placeholder, connections and an editable instance. */
Ref<PackedScene> make_scene(const Ref<PackedScene> &p_sub) {
	// The state is built table by table: names, values and node paths are added first, and the
	// nodes refer to them by the index returned. A node is given its parent, owner, type, name and
	// instance in that order, with -1 for none. Children name their parent by a path index, and
	// their owner 0 is the root.
	Ref<SceneState> st = memnew(SceneState);
	int root = st->add_node(-1, -1, st->add_name("ProbeNode"), st->add_name("Root"), -1);
	int a = st->add_node(st->add_node_path(NodePath(".")), 0, st->add_name("ProbeNode"), st->add_name("A"), -1);
	st->add_node_property(a, st->add_name("value"), st->add_value(7));
	st->add_node_property(a, st->add_name("odd name"), st->add_value(String("tab\there \"q\"")));
	st->add_node_group(a, st->add_name("enemies"));
	st->add_node_group(a, st->add_name("with \"quote\""));
	// Uses TYPE_EXISTING because the type comes from the instanced scene. The round-trip test
	// passes a null scene here, so the instance then refers to a null value.
	st->add_node(st->add_node_path(NodePath("A")), 0, SceneState::TYPE_EXISTING, st->add_name("Inst"), st->add_value(p_sub));
	// A placeholder stores the path as a string value and marks its index with a flag bit, so the
	// same field can hold either a scene or the path of one to be loaded later.
	st->add_node(st->add_node_path(NodePath(".")), 0, SceneState::TYPE_EXISTING, st->add_name("Later"), st->add_value(String("res://later.tscn")) | SceneState::FLAG_PLACEHOLDER);
	Vector<int> binds;
	binds.push_back(st->add_value(4));
	// The two connections cover both forms of the tag: flags of 2 without binds, where neither is
	// written, and flags of 3 with the bind 4, where both are.
	st->add_connection(a, root, st->add_name("fired"), st->add_name("on_fired"), 2, Vector<int>());
	st->add_connection(root, a, st->add_name("fired"), st->add_name("on_fired"), 3, binds);
	st->add_editable_instance(NodePath("A/Inst"));
	Ref<PackedScene> ps = memnew(PackedScene);
	ps->replace_state(st);
	return ps;
}

TEST_F(SceneFormatTextTest, SaverGoldenScene) {
	Ref<PackedScene> sub = memnew(PackedScene);
	{
		Node *n = memnew(Node);
		n->_set_name_nocheck("Sub");
		ASSERT_EQ(sub->pack(n), OK);
		memdelete(n);
	}
	// Without a path the sub-scene would not be external. The file itself is not needed, as the
	// object stays alive here for the loads below.
	sub->set_path("res://sub.tscn");
	Ref<PackedScene> ps = make_scene(sub);
	ASSERT_EQ(save("res://golden.tscn", ps), OK);
	// load_steps is 2: one external resource and the scene itself. The root has no parent field,
	// and direct children have parent ".". Spacing is part of the format as well, including the
	// blank after "binds=" and the extra empty line before the editable tag, so any change to the
	// saver's layout shows up here.
	const std::string golden =
	        "[kx_scene load_steps=2 format=1]\n\n"
	        "[ext_resource path=\"res://sub.tscn\" type=\"PackedScene\" id=1]\n\n"
	        "[node name=\"Root\" type=\"ProbeNode\"]\n\n"
	        "[node name=\"A\" type=\"ProbeNode\" parent=\".\" groups=[ \"enemies\", \"with \\\"quote\\\"\" ]]\n\n"
	        "value = 7\n"
	        "\"odd name\" = \"tab\\there \\\"q\\\"\"\n\n"
	        "[node name=\"Inst\" parent=\"A\" instance=ExtResource( 1 )]\n\n"
	        "[node name=\"Later\" parent=\".\" instance_placeholder=\"res://later.tscn\"]\n\n"
	        "[connection signal=\"fired\" from=\"A\" to=\".\" method=\"on_fired\"]\n\n"
	        "[connection signal=\"fired\" from=\".\" to=\"A\" method=\"on_fired\" flags=3 binds= [ 4 ]]\n\n"
	        "\n"
	        "[editable path=\"A/Inst\"]\n";
	EXPECT_EQ(read("res://golden.tscn"), golden);

	// Loaded back, saved again: the same bytes, and the same tables.
	Ref<PackedScene> back = load("res://golden.tscn");
	ASSERT_TRUE(back.is_valid());
	ASSERT_EQ(save("res://golden2.tscn", back), OK);
	EXPECT_EQ(read("res://golden2.tscn"), golden);
	Ref<PackedScene> back2 = load("res://golden2.tscn");
	ASSERT_TRUE(back2.is_valid());
	// The tables are compared as text, which covers the names, values, nodes and connections in
	// one step and prints both sides if they differ.
	EXPECT_EQ(narrow(Variant(back->get_state()->get_bundled_scene())), narrow(Variant(back2->get_state()->get_bundled_scene())));

	// Instanced, the scene has its tree.
	Node *tree = back->instance();
	// instance() hands over a new tree, and the test has to delete it. The property read below
	// proves that the value from the file reached the node and not just the tables.
	ASSERT_NE(tree, nullptr);
	EXPECT_EQ(int(tree->_get_node(NodePath("A"))->get("value")), 7);
	memdelete(tree);

	// A scene saved to a non-".tscn" path is a resource file with its "_bundled".
	ASSERT_EQ(ResourceFormatSaverText().save("res://as_res.tres", back), OK);
	// The extension alone decides the form. Under .tres the scene has no node sections, and its
	// tables are written as one dictionary property, from which all four nodes must come back.
	std::string as_res = read("res://as_res.tres");
	EXPECT_EQ(as_res.rfind("[kx_resource type=\"PackedScene\" load_steps=2 format=1]\n\n", 0), 0u) << as_res;
	EXPECT_NE(as_res.find("[resource]\n\n_bundled = {"), std::string::npos) << as_res;
	Ref<PackedScene> from_res = load("res://as_res.tres");
	ASSERT_TRUE(from_res.is_valid());
	EXPECT_EQ(from_res->get_state()->get_node_count(), 4);
}

TEST_F(SceneFormatTextTest, RoundTripsGiveTheSameBytes) {
	// Generated resources and scenes: save, load, save, load, save; the second
	// and third files are the same bytes, the tables the same.
	for (int seed = 1; seed <= 6; seed++) {
		// The seed sets the size: seed 1 makes two sub-resources and seed 6 makes seven. Each
		// holds the one before it, so the files also test ever longer chains that must be written
		// innermost first.
		SCOPED_TRACE(seed);
		Ref<TextProps> main = memnew(TextProps);
		Vector<Ref<TextProps>> subs;
		for (int i = 0; i < seed + 1; i++) {
			Ref<TextProps> s = memnew(TextProps);
			s->put("i", i * seed);
			// Thirds have no exact decimal form, so this checks that a float is written with
			// digits that read back and print the same. The string beside it mixes a non-ASCII
			// letter, a line break and a quote to test the escaping.
			s->put("r", real_t(i) / 3);
			s->put("s", String::utf8("ü") + itos(i) + "\n\"");
			if (i > 0)
				s->put("prev", subs[i - 1]);
			// The array grows with the index: the first sub-resource has an empty one, and the
			// third holds -7 and 993. The empty array is a case of its own for the writer and the
			// parser.
			DVector<int> ints;
			for (int j = 0; j < i; j++)
				ints.push_back(j * 1000 - 7);
			s->put("ints", ints);
			subs.push_back(s);
		}
		// Mixes a string key with an integer key and a resource with a plain value, so key types
		// and references inside a dictionary have to survive as well.
		Dictionary d;
		d["last"] = subs[subs.size() - 1];
		d[3] = Color(0.5f, 0.25f, 1, 1);
		main->put("d", d);
		main->put("path", NodePath("a/b:c"));
		main->put("rect", Rect2(1, 2, 3, 4));
		std::string first_path = "res://rt" + std::to_string(seed) + ".tres";
		ASSERT_EQ(save(first_path, main), OK);
		std::vector<std::string> files;
		RES cur = load(first_path);
		// Each turn saves what was last loaded and loads it again, so the second file comes from a
		// resource that never existed except as text.
		for (int round = 0; round < 2; round++) {
			ASSERT_TRUE(cur.is_valid());
			std::string p = "res://rt" + std::to_string(seed) + "_" + std::to_string(round) + ".tres";
			ASSERT_EQ(save(p, cur), OK);
			files.push_back(read(p));
			cur = load(p);
		}
		EXPECT_EQ(files[0], files[1]);
		// The first file, written from the objects built in memory, must agree as well. Loading
		// may therefore not reorder sections, renumber ids or lose a property.
		EXPECT_EQ(files[0], read(first_path));

		Ref<PackedScene> scene = make_scene(Ref<PackedScene>());
		Ref<SceneState> st = scene->get_state();
		// Adds three nodes per seed to the four from make_scene. The modulo makes several nodes
		// share a sub-resource: seed 1 has three nodes and two sub-resources, used in the order 0,
		// 1, 0. Each must still be written once.
		for (int i = 0; i < seed * 3; i++) {
			int n = st->add_node(st->add_node_path(NodePath(".")), 0, st->add_name("ProbeNode"), st->add_name("N" + itos(i)), -1);
			st->add_node_property(n, st->add_name("value"), st->add_value(i));
			st->add_node_property(n, st->add_name("res"), st->add_value(subs[i % subs.size()]));
		}
		std::string sp = "res://rt" + std::to_string(seed) + ".tscn";
		ASSERT_EQ(save(sp, scene), OK);
		Ref<PackedScene> s1 = load(sp);
		ASSERT_TRUE(s1.is_valid());
		ASSERT_EQ(save("res://rt_a.tscn", s1), OK);
		Ref<PackedScene> s2 = load("res://rt_a.tscn");
		ASSERT_TRUE(s2.is_valid());
		ASSERT_EQ(save("res://rt_b.tscn", s2), OK);
		EXPECT_EQ(read("res://rt_a.tscn"), read("res://rt_b.tscn"));
		EXPECT_EQ(read("res://rt_a.tscn"), read(sp));
		EXPECT_EQ(s1->get_state()->get_node_count(), st->get_node_count());
		// Only the nodes and names tables are compared as text here, not the whole dictionary as
		// in the golden test.
		EXPECT_EQ(narrow(Variant(s1->get_state()->get_bundled_scene()["nodes"])), narrow(Variant(s2->get_state()->get_bundled_scene()["nodes"])));
		EXPECT_EQ(narrow(Variant(s1->get_state()->get_bundled_scene()["names"])), narrow(Variant(s2->get_state()->get_bundled_scene()["names"])));
	}
}

/* ---------------------------------------------------------- dependencies */

TEST_F(SceneFormatTextTest, DependenciesAreListedWithoutLoading) {
	tmp.make_dir("project/dir");
	// Neither of the two dependencies exists. A load would report them, so the empty capture below
	// shows that listing reads the tags alone.
	write("res://dir/d.tscn",
	        "[kx_scene load_steps=3 format=1]\n\n"
	        "[ext_resource path=\"res://none1.tres\" type=\"Texture\" id=1]\n"
	        "[ext_resource path=\"near.tscn\" type=\"PackedScene\" id=2]\n\n"
	        "[node name=\"R\" type=\"Node\"]\n");
	ReportCapture capture;
	List<String> deps;
	ResourceLoader::get_dependencies("res://dir/d.tscn", &deps);
	List<String> typed;
	ResourceLoader::get_dependencies("res://dir/d.tscn", &typed, true);
	EXPECT_TRUE(capture.empty());
	ASSERT_EQ(deps.size(), 2);
	EXPECT_EQ(deps.front()->get(), "res://none1.tres");
	EXPECT_EQ(deps.back()->get(), "res://dir/near.tscn");
	ASSERT_EQ(typed.size(), 2);
	EXPECT_EQ(typed.front()->get(), "res://none1.tres::Texture");
	EXPECT_EQ(typed.back()->get(), "res://dir/near.tscn::PackedScene");

	write("res://bad_dep.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource path=\"x.tres\" id=1]\n[resource]\n");
	List<String> none;
	ResourceLoader::get_dependencies("res://bad_dep.tres", &none);
	// The type is required even though this call did not ask for types. The failing tag adds
	// nothing to the list, and the caller learns of the failure only through the report.
	EXPECT_EQ(none.size(), 0);
	EXPECT_EQ(capture.last().error, "res://bad_dep.tres:2 - Parse Error: Missing 'type' in external resource tag");
}

TEST_F(SceneFormatTextTest, RenameDependencies) {
	tmp.make_dir("project/dir");
	// The spacing and the comment would not survive a load followed by a save. They are here to
	// show that everything after the external resource tags is copied byte for byte.
	const std::string tail = "\n\n[node name=\"R\" type=\"Node\"]\n\n; kept as it is\nvalue   =   1\n";
	write("res://dir/r.tscn",
	        "[kx_scene load_steps=3 format=1 extra=5]\n\n"
	        "[ext_resource path=\"old.tscn\" type=\"PackedScene\" id=1]\n"
	        "[ext_resource path=\"res://keep.tres\" type=\"Texture\" id=2]" +
	                tail);
	Map<String, String> map;
	map["res://dir/old.tscn"] = "res://dir/new.tscn";
	map["res://other.tres"] = "res://x.tres";
	{
		ReportCapture capture;
		EXPECT_EQ(ResourceLoader::rename_dependencies("res://dir/r.tscn", map), OK);
		EXPECT_TRUE(capture.empty());
	}
	EXPECT_EQ(read("res://dir/r.tscn"),
	        "[kx_scene load_steps=3 format=1]\n\n"
	        "[ext_resource path=\"./new.tscn\" type=\"PackedScene\" id=1]\n"
	        "[ext_resource path=\"res://keep.tres\" type=\"Texture\" id=2]" +
	                tail);
	// The temporary copy is made next to the file it replaces, so this looks in project/dir and
	// not in the project's root.
	EXPECT_EQ(save_temporaries(tmp.at("project/dir")), std::vector<std::string>());

	// A resource file without "load_steps" gets 0; the type is kept.
	write("res://res_file.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource path=\"res://a.tres\" type=\"TextProps\" id=1]\n[resource]\n");
	map["res://a.tres"] = "res://b.tres";
	EXPECT_EQ(ResourceLoader::rename_dependencies("res://res_file.tres", map), OK);
	EXPECT_EQ(read("res://res_file.tres"), "[kx_resource type=\"TextProps\" load_steps=0 format=1]\n\n[ext_resource path=\"res://b.tres\" type=\"TextProps\" id=1]\n[resource]\n");

	// No external resource first: untouched.
	const std::string plain = "[kx_resource type=\"TextProps\"]\n\n[resource]\n";
	write("res://plain.tres", plain);
	EXPECT_EQ(ResourceLoader::rename_dependencies("res://plain.tres", map), OK);
	// With nothing to rename the file is not rewritten at all. Otherwise the header would have
	// gained load_steps and format fields, as it does in the file above.
	EXPECT_EQ(read("res://plain.tres"), plain);

	// No temporary file can be made for the copy: the file stays, ERR_CANT_CREATE.
	std::string before = read("res://dir/r.tscn");
	{
		ReportCapture capture;
		SavesCannotBegin cannot(FileAccess::ACCESS_RESOURCES);
		// The file now refers to new.tscn from the first renaming, so this entry makes sure there
		// is a change that would have to be written.
		map["res://dir/new.tscn"] = "res://dir/newer.tscn";
		EXPECT_EQ(ResourceLoader::rename_dependencies("res://dir/r.tscn", map), ERR_CANT_CREATE);
	}
	EXPECT_EQ(read("res://dir/r.tscn"), before);

	// A missing field: the file stays, ERR_FILE_CORRUPT, no temporary left.
	write("res://broken.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource path=\"res://a.tres\" type=\"TextProps\" id=1]\n[ext_resource path=\"res://a.tres\" id=2]\n[resource]\n");
	std::string broken = read("res://broken.tres");
	{
		ReportCapture capture;
		// The first tag is complete and would be renamed. The second lacks its type, so the
		// failure comes when the copy has already begun, and that copy must be removed without
		// touching the original.
		EXPECT_EQ(ResourceLoader::rename_dependencies("res://broken.tres", map), ERR_FILE_CORRUPT);
	}
	EXPECT_EQ(read("res://broken.tres"), broken);
	EXPECT_EQ(save_temporaries(tmp.at("project")), std::vector<std::string>());

	// Paths with quotes are escaped and read back.
	write("res://q.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource path=\"res://a.tres\" type=\"TextProps\" id=1]\n[resource]\n");
	map["res://b.tres"] = "res://we\"ird.tres";
	map["res://a.tres"] = "res://we\"ird.tres";
	EXPECT_EQ(ResourceLoader::rename_dependencies("res://q.tres", map), OK);
	List<String> deps;
	ResourceLoader::get_dependencies("res://q.tres", &deps);
	// Reading the path back through get_dependencies proves that the quote was escaped when
	// written. Unescaped, it would have ended the string in the middle of the tag.
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(deps.front()->get(), "res://we\"ird.tres");
}

/* ------------------------------------------------------ restricted loads */

TEST_F(SceneFormatTextTest, RestrictedLoadsRunNoCodeAndStayInTheProjectOrUserData) {
	Ref<TextProps> inside = memnew(TextProps);
	inside->put("tag", "inside");
	ASSERT_EQ(save("res://inside.tres", inside), OK);
	// Saved into the project as an ordinary .tres, so the rows below can reach a script both by
	// its class name and through a tag that names another type.
	Ref<StubScript> script = memnew(StubScript);
	ASSERT_EQ(save("res://script.tres", script), OK);
	// Lies beside the project and user folders, not in them, so it can be reached only by an
	// absolute path.
	tmp.write("abs.tres", "[kx_resource type=\"TextProps\"]\n[resource]\n");
	Ref<TextProps> saved = memnew(TextProps);
	saved->put("tag", "saved");
	ASSERT_EQ(save("user://saved.tres", saved), OK);

	struct Row {
		const char *name;
		const char *body;
		Error user_error; // loaded from user://
		const char *report;
	};
	const Row rows[] = {
		{ "script sub_resource", "[sub_resource type=\"StubScript\" id=1]\n[resource]\nv = SubResource( 1 )\n", ERR_FILE_CORRUPT, "may not create the script class: StubScript" },
		{ "script ext_resource", "[ext_resource path=\"res://script.tres\" type=\"StubScript\" id=1]\n[resource]\nv = ExtResource( 1 )\n", ERR_FILE_CORRUPT, "may not refer to the script class: StubScript" },
		{ "script/script line", "[resource]\nscript/script = ExtResource( 1 )\n", OK, "" },
		{ "absolute Resource()", "[resource]\nv = Resource( \"ABS\" )\n", ERR_PARSE_ERROR, "Resource path outside the project" },
		// A relative path is taken from user://, which it cannot climb out of.
		{ "ext_resource relative", "[ext_resource path=\"../../x.tres\" type=\"TextProps\" id=1]\n[resource]\nv = ExtResource( 1 )\n", ERR_FILE_CORRUPT, "referenced nonexistent resource at: user://x.tres" },
		{ "ext_resource absolute", "[ext_resource path=\"ABS\" type=\"TextProps\" id=1]\n[resource]\nv = ExtResource( 1 )\n", OK, "files from outside the project refer only into it and into user://." },
		{ "a user:// resource", "[ext_resource path=\"user://saved.tres\" type=\"TextProps\" id=1]\n[resource]\nv = ExtResource( 1 )\n", OK, "" },
		{ "a project resource", "[ext_resource path=\"res://inside.tres\" type=\"TextProps\" id=1]\n[resource]\nv = ExtResource( 1 )\nw = Resource( \"res://inside.tres\" )\n", OK, "" },
		{ "a script behind a lying type", "[ext_resource path=\"res://script.tres\" type=\"Resource\" id=1]\n[resource]\nv = ExtResource( 1 )\nw = [ Resource( \"res://script.tres\" ) ]\n", OK, "" },
		{ "main resource a script", "[resource]\n", ERR_FILE_CORRUPT, "may not create the script class: StubScript" },
	};
	std::string abs_path = tmp.at("abs.tres");
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		std::string body = row.body;
		// ABS stands in for the real path, which is known only at run time because the temporary
		// folder differs.
		size_t at = body.find("ABS");
		if (at != std::string::npos)
			body.replace(at, 3, abs_path);
		std::string type = std::string(row.name) == "main resource a script" ? "StubScript" : "TextProps";
		std::string head = "[kx_resource type=\"" + type + "\"]\n";
		// The body of this row refers to id 1 without declaring it, so the tag is added here. The
		// target is no script, which leaves the assignment to script/script as the only thing
		// being tested.
		if (std::string(row.name) == "script/script line")
			head += "[ext_resource path=\"res://inside.tres\" type=\"TextProps\" id=1]\n";
		write("user://r.tres", head + body);
		write("res://r.tres", head + body);

		ReportCapture capture;
		Error err = ERR_BUG;
		RES from_user = ResourceLoader::load("user://r.tres", "", true, &err);
		EXPECT_EQ(err, row.user_error);
		EXPECT_EQ(from_user.is_valid(), row.user_error == OK);
		if (*row.report) {
			EXPECT_TRUE(has_report(capture, row.report)) << (capture.empty() ? "" : capture.last().error);
		}
		// Stays null when the load failed, so the checks below run only for rows that are meant to
		// load under restriction.
		Ref<TextProps> props = from_user;
		if (props.is_valid()) {
			// No restricted file may attach a script to its resource, whichever row it is.
			EXPECT_TRUE(props->get_script().is_null());
			RES v = props->value("v");
			EXPECT_TRUE(v.is_null() || !v->is_type("Script"));
			// Each condition guards the next: "w" must be present and must convert to a non-empty
			// array before element 0 is read. In the row where "w" is a resource and not an array,
			// the expression stops at the size.
			EXPECT_FALSE(props->has("w") && Array(props->value("w")).size() && RES(Array(props->value("w"))[0]).is_valid() && RES(Array(props->value("w"))[0])->is_type("Script"));
			if (std::string(row.name) == "ext_resource absolute") {
				EXPECT_TRUE(v.is_null());
			}
			if (std::string(row.name) == "a user:// resource") {
				ASSERT_TRUE(v.is_valid());
				EXPECT_EQ(Ref<TextProps>(v)->value("tag"), Variant("saved"));
			}
			if (std::string(row.name) == "a project resource") {
				EXPECT_EQ(Ref<TextProps>(props->value("v"))->value("tag"), Variant("inside"));
				EXPECT_EQ(Ref<TextProps>(props->value("w"))->value("tag"), Variant("inside"));
			}
		}

		// The same file from the project loads whole.
		capture.clear();
		// Missing resources are tolerated only for this load, since the row with the relative path
		// has no x.tres in the project either. The setting goes back straight afterwards, because
		// the next row's restricted load has to fail on a missing file.
		ResourceLoader::set_abort_on_missing_resources(false);
		RES from_project = ResourceLoader::load("res://r.tres", "", true, &err);
		ResourceLoader::set_abort_on_missing_resources(abort_before);
		EXPECT_EQ(err, OK);
		ASSERT_TRUE(from_project.is_valid());
		Ref<TextProps> pp = from_project;
		if (std::string(row.name) == "script sub_resource" || std::string(row.name) == "script ext_resource" || std::string(row.name) == "a script behind a lying type") {
			ASSERT_TRUE(pp.is_valid());
			EXPECT_TRUE(RES(pp->value("v"))->is_type("Script"));
		}
		if (std::string(row.name) == "script/script line") {
			ASSERT_TRUE(pp.is_valid());
			EXPECT_FALSE(pp->get_script().is_null());
		}
		if (std::string(row.name) == "absolute Resource()" || std::string(row.name) == "ext_resource absolute") {
			ASSERT_TRUE(pp.is_valid());
			EXPECT_TRUE(RES(pp->value("v")).is_valid());
		}
	}
}

TEST_F(SceneFormatTextTest, RestrictedScenesDropScriptsOfNodes) {
	Ref<StubScript> script = memnew(StubScript);
	ASSERT_EQ(save("res://script.tres", script), OK);
	// The tag calls the script a plain Resource, so it passes the check on the class name. The
	// assignments must then be dropped because of what the value is. One node uses the tag and the
	// other an inline Resource( ), to cover both ways in.
	const std::string text =
	        "[kx_scene format=1]\n"
	        "[ext_resource path=\"res://script.tres\" type=\"Resource\" id=1]\n"
	        "[node name=\"R\" type=\"ProbeNode\"]\n"
	        "script/script = ExtResource( 1 )\nvalue = 2\n"
	        "[node name=\"C\" type=\"Node\" parent=\".\"]\n"
	        "script/script = Resource( \"res://script.tres\" )\n";
	write("user://s.tscn", text);
	write("res://s.tscn", text);
	Ref<PackedScene> user = load("user://s.tscn");
	ASSERT_TRUE(user.is_valid());
	// R keeps only "value" and C keeps nothing, while the project's copy below has one more
	// property on each. The nodes themselves stay in both cases.
	EXPECT_EQ(user->get_state()->get_node_property_count(0), 1);
	EXPECT_EQ(user->get_state()->get_node_property_count(1), 0);
	Ref<PackedScene> project = load("res://s.tscn");
	ASSERT_TRUE(project.is_valid());
	EXPECT_EQ(project->get_state()->get_node_property_count(0), 2);
	EXPECT_EQ(project->get_state()->get_node_property_count(1), 1);
}

TEST_F(SceneFormatTextTest, FilesThatReferToThemselvesEnd) {
	// Three files make two loops: one refers to itself, and a and b refer to each other through
	// relative paths. The second loop can only be noticed while a load that started elsewhere is
	// still running.
	write("res://self.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource path=\"res://self.tres\" type=\"TextProps\" id=1]\n[resource]\nv = ExtResource( 1 )\n");
	write("res://a.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource path=\"b.tres\" type=\"TextProps\" id=1]\n[resource]\nv = ExtResource( 1 )\n");
	write("res://b.tres", "[kx_resource type=\"TextProps\"]\n[ext_resource path=\"a.tres\" type=\"TextProps\" id=1]\n[resource]\nv = ExtResource( 1 )\n");
	for (const char *path : { "res://self.tres", "res://a.tres" }) {
		SCOPED_TRACE(path);
		Error err = OK;
		EXPECT_TRUE(load(path, &err).is_null());
		// The inner reference has to fail instead of starting the same load again. That failure
		// then ends the outer load, because missing resources abort by default.
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
	}
}

TEST_F(SceneFormatTextTest, ReloadFromFileReadsATresInPlace) {
	Ref<TextProps> res = memnew(TextProps);
	res->put("v", 1);
	ASSERT_EQ(save("res://reload.tres", res), OK);
	// Loaded without the extra arguments, so the resource is entered in the cache under its path,
	// which the last check of this test relies on.
	Ref<TextProps> loaded = ResourceLoader::load("res://reload.tres");
	ASSERT_TRUE(loaded.is_valid());
	write("res://reload.tres", "[kx_resource type=\"TextProps\" format=1]\n\n[resource]\n\nv = 2\nw = \"new\"\n");
	TextProps *before = loaded.ptr();
	// Reads the changed file into the existing object. Whoever already holds the resource sees v
	// go from 1 to 2 and the new "w" without fetching it again, and the cache must still lead to
	// this same object.
	loaded->reload_from_file();
	EXPECT_EQ(loaded.ptr(), before);
	EXPECT_EQ(loaded->value("v"), Variant(2));
	EXPECT_EQ(loaded->value("w"), Variant("new"));
	EXPECT_EQ(loaded->get_path(), "res://reload.tres");
	EXPECT_EQ(ResourceCache::get("res://reload.tres").ptr(), before);
}

TEST_F(SceneFormatTextTest, RegisteredAtTheFront) {
	// The text saver wins for ".tres" over any saver registered earlier, and
	// the loader answers ".tscn" first.
	Ref<TextProps> res = memnew(TextProps);
	ASSERT_EQ(save("res://front.tres", res), OK);
	// rfind with position 0 can only match at the very start, so this asks whether the file begins
	// with the text header, as it would not if another saver had taken the extension.
	EXPECT_EQ(read("res://front.tres").rfind("[kx_resource", 0), 0u);
	EXPECT_EQ(ResourceLoader::get_resource_type("res://anything.tscn"), "PackedScene");
	EXPECT_NE(ResourceFormatSaverText::singleton, nullptr);
}

} // namespace

/* Renaming the dependencies of a file the saver wrote: a path with a scheme
 * other than the project's passes through unless it is the one renamed. */
TEST_F(SceneFormatTextTest, RenamingKeepsPathsWithASchemeUnlessRenamed) {
	tmp.make_dir("project/dir");
	const char *const dep_paths[] = { "user://save.tres", "custom://x.res", "user://old.tres", "res://old.tres", "res://dir/near.tres" };
	std::vector<Ref<TextProps>> deps;
	Ref<TextProps> main = memnew(TextProps);
	for (const char *path : dep_paths) {
		Ref<TextProps> dep = memnew(TextProps);
		// The path is all that makes these external, and none of the files exists. The property
		// names p0 to p4 come from the number of dependencies collected so far, so each is
		// distinct.
		dep->set_path(path);
		main->put(StringName(String("p") + itos((int)deps.size())), dep);
		deps.push_back(dep);
	}
	ASSERT_EQ(save("res://dir/main.tres", main), OK);
	Map<String, String> map;
	map["user://old.tres"] = "user://new.tres";
	map["res://old.tres"] = "res://new.tres";
	{
		ReportCapture capture;
		ASSERT_EQ(ResourceLoader::rename_dependencies("res://dir/main.tres", map), OK);
	}
	List<String> listed;
	ResourceLoader::get_dependencies("res://dir/main.tres", &listed);
	std::vector<std::string> got;
	for (const List<String>::Element *E = listed.front(); E; E = E->next())
		got.push_back(narrow(E->get()));
	std::sort(got.begin(), got.end());
	EXPECT_EQ(got, (std::vector<std::string>{ "custom://x.res", "res://dir/near.tres", "res://new.tres", "user://new.tres", "user://save.tres" }));
}
