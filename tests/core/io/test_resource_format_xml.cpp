// The XML resource format: the reader's table of forms and failures, the
// saver's exact layout and its table, every value type round-tripping, files
// that xmllint accepts and Python's minidom decodes to the saved values,
// dependency listing and renaming (new and old layouts, a forced failure),
// restricted loads of files from outside the project, and hostile files.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/image.h"
#include "core/io/json.h"
#include "core/io/resource_format_xml.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/os/input_event.h"
#include "tests/core/io/file_layers_helpers.h"
#include "tests/core/script_stubs.h"
#include "tests/support/nested_values.h"
#include "tests/support/project_folders.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"
#include "tests/support/save_fixtures.h"

namespace {

// Goes through UTF-8 so that comparisons and failure messages work on bytes: "é" gives the two
// bytes c3 a9. Property values are passed to it as well, through Variant's conversion to String.
std::string narrow(const String &p_text) {
	return p_text.utf8().get_data();
}

/* The shared property resource under the name this format's files carry. */
class XmlProps : public PropsResource {
	// The macro gives the class the name "XmlProps". The hand-written files name it in
	// type="XmlProps" and the loader makes the instance by that name, so renaming the class means
	// changing those strings too.
	OBJ_TYPE(XmlProps, PropsResource);
};

const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
// The end of the root tag as the saver writes it, starting with the space after the previous
// attribute. The byte-for-byte comparisons depend on it, so a change of engine version or version
// name has to be made here.
const std::string ROOT_TAIL = " version=\"2.2\" version_name=\"Tarvo Engine v2.2.alpha.custom_build\">\n";

/* A whole file: the declaration, the root, the given elements. */
std::string file_of(const std::string &p_elements, int p_steps = 1, const std::string &p_version = "2.2") {
	// p_steps becomes subresource_count, which includes the main resource: 1 for a main resource
	// alone, 2 with one embedded or external resource beside it. p_elements must bring its own
	// closing line break. Nothing follows the closing root tag, which is also how the saver ends a
	// file.
	return DECL + "<resource_file type=\"XmlProps\" subresource_count=\"" + std::to_string(p_steps) + "\" version=\"" + p_version + "\" version_name=\"x\">\n" + p_elements + "</resource_file>";
}
/* A file whose main resource holds the given property elements. */
std::string main_of(const std::string &p_props) {
	return file_of("\t<main_resource>\n" + p_props + "\n\t</main_resource>\n");
}

// Compares by content at any depth. Types are compared first, so int 1 and real 1.0 differ, as do
// true and 1. It calls itself for what containers hold and has no depth limit, so a container that
// holds itself must not be passed in.
bool same_value(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type())
		return false;
	if (p_a.get_type() == Variant::IMAGE) {
		// Images are compared field by field, with the pixel bytes going through Variant's own
		// array comparison. Two empty images agree on these fields, which is what the rows
		// expecting Image() need.
		Image a = p_a, b = p_b;
		return a.get_width() == b.get_width() && a.get_height() == b.get_height() && a.get_format() == b.get_format() && a.get_mipmaps() == b.get_mipmaps() && Variant(a.get_data()) == Variant(b.get_data());
	}
	if (p_a.get_type() == Variant::ARRAY) {
		Array a = p_a, b = p_b;
		// The shared flag counts as part of the value, since files store it in the shared
		// attribute. Two arrays with the same items but different flags are unequal.
		if (a.size() != b.size() || a.is_shared() != b.is_shared())
			return false;
		for (int i = 0; i < a.size(); i++) {
			if (!same_value(a[i], b[i]))
				return false;
		}
		return true;
	}
	if (p_a.get_type() == Variant::DICTIONARY) {
		Dictionary a = p_a, b = p_b;
		if (a.size() != b.size() || a.is_shared() != b.is_shared())
			return false;
		List<Variant> keys;
		a.get_key_list(&keys);
		// With the sizes already equal, finding each key of one side in the other is enough: an
		// extra key in b would mean one of a's keys is missing there. The keys are looked up and
		// not paired by position, so their order makes no difference.
		for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
			if (!b.has(E->get()) || !same_value(a[E->get()], b[E->get()]))
				return false;
		}
		return true;
	}
	return p_a == p_b;
}

// Kept outside the fixture because the loader's error hook is a plain function pointer, and
// record_hook ignores its user pointer. SetUp empties it, and the failures table empties it again
// before a row, so that a count of 1 refers to that row's file.
std::vector<std::string> hook_messages;
void record_hook(void *, const String &p_text) {
	hook_messages.push_back(narrow(p_text));
}

/* A project folder as res://, a user-data folder as user://, and the test class. */
class ResourceFormatXMLTest : public testing::Test {
protected:
	TempFolder tmp;
	// Optional because the folders can be set up only in SetUp, from tmp, and must be taken down
	// before tmp. Declaring tmp first keeps that order in the destructors too, should TearDown not
	// get to the reset.
	std::optional<ProjectFolders> folders;
	// The loader's setting is shared by the whole process. Its value from before the test is kept
	// here so that a test turning it off does not change how later tests treat a missing resource.
	bool abort_before = true;

	void SetUp() override {
		// Registered each time, and never skipped because the name is known: a
		// test that brings the core down and up again empties the class
		// database, and a class that enters it through its first instance has
		// no creation function (the loader could not make it by name).
		ObjectTypeDB::register_type<XmlProps>();
		ObjectTypeDB::register_type<StubScript>();
		folders.emplace(tmp);
		abort_before = ResourceLoader::get_abort_on_missing_resources();
		hook_messages.clear();
	}
	void TearDown() override {
		// The setting and the two hook pointers are static members of ResourceLoader and outlive
		// the fixture. Without this, a hook installed by one test would go on recording in the
		// next.
		ResourceLoader::set_abort_on_missing_resources(abort_before);
		ResourceLoader::err_notify = nullptr;
		ResourceLoader::err_notify_ud = nullptr;
		folders.reset();
	}

	RES load(const std::string &p_path, Error *r_error = nullptr) {
		// Takes in the reports that the load makes and drops them on return. A test that checks
		// the reports calls ResourceLoader::load directly, under a capture of its own.
		ReportCapture capture;
		return ResourceLoader::load(p_path.c_str(), "", true, r_error);
	}
	Error save(const std::string &p_path, const RES &p_res, uint32_t p_flags = 0) {
		ReportCapture capture;
		return ResourceSaver::save(p_path.c_str(), p_res, p_flags);
	}

	/* Polls a step loader of the format itself over a project file until it
	 * stops; answers the last poll's result. */
	struct Polled {
		// What a polled load came to. In result, ERR_FILE_EOF means the file was read to its end
		// and is the sign of success; OK means the polls were cut short by the guard.
		// ERR_CANT_OPEN is put there by poll_file when no step loader came back.
		Error open_error = OK;
		Error result = OK;
		RES resource;
		std::vector<std::string> reports;
	};
	// Writes the bytes into the project folder and drives the XML loader itself, not
	// ResourceLoader, so the tables see the format's own error codes. The report texts are copied
	// into the result because the capture ends with this function.
	Polled poll_file(const std::string &p_rel, const std::string &p_bytes) {
		tmp.write("project/" + p_rel, p_bytes);
		Polled p;
		ReportCapture capture;
		ResourceFormatLoaderXML loader;
		Ref<ResourceInteractiveLoader> ril = loader.load_interactive(("res://" + p_rel).c_str(), &p.open_error);
		if (ril.is_null()) {
			p.result = ERR_CANT_OPEN;
			return p;
		}
		int guard = 0;
		// Polling goes on while steps succeed. The guard ends a loader that would never finish:
		// after 100000 polls the loop stops with result still OK, which no row expects, so the
		// test fails and does not hang.
		do {
			p.result = ril->poll();
		} while (p.result == OK && ++guard < 100000);
		p.resource = ril->get_resource();
		for (const Report &r : capture.reports)
			p.reports.push_back(r.error);
		return p;
	}
	// Looks for the whole text and not a part of it, so the odd spacing in the expected messages,
	// such as "Condition ' c=='<' ' is true.", has to match exactly.
	static bool has_report(const Polled &p_polled, const std::string &p_text) {
		for (const std::string &r : p_polled.reports) {
			if (r == p_text)
				return true;
		}
		return false;
	}
};

TEST_F(ResourceFormatXMLTest, ReaderFormsTable) {
	DVector<int> ints123;
	for (int v : { 1, 2, 3 })
		ints123.push_back(v);
	// The last 0 stands for a number the file does not give. With len="3" and the text "1, 2", the
	// reader keeps the declared length and leaves the third place at zero, whether or not a comma
	// follows the 2.
	DVector<int> ints120;
	for (int v : { 1, 2, 0 })
		ints120.push_back(v);
	DVector<uint8_t> raw;
	raw.push_back(0x0a);
	raw.push_back(0xff);
	DVector<Color> one_color;
	one_color.push_back(Color(1, 0, 0.5, 1));

	// A row gives the property elements, the name to look up and the value expected there. The
	// name is separate because one text can be checked twice: the colour array that touches its
	// closing tag is read for "v", then the same text for "w", to show that the following element
	// was not swallowed.
	struct Row {
		const char *what;
		std::string props;
		const char *name;
		Variant expected;
	};
	const std::vector<Row> rows = {
		{ "int array filled", "\t\t<int_array name=\"v\" len=\"3\"> \t\t\t1, 2, 3 </int_array>", "v", ints123 },
		{ "separator before the closing tag", "\t\t<int_array name=\"v\" len=\"3\"> 1, 2, </int_array>", "v", ints120 },
		{ "content short of len: zeros", "\t\t<int_array name=\"v\" len=\"3\"> 1, 2 </int_array>", "v", ints120 },
		{ "colour touching its closing tag", "\t\t<color_array name=\"v\" len=\"1\"> 1, 0, 0.5, 1</color_array><int name=\"w\"> 5 </int>", "v", one_color },
		{ "the element after that colour", "\t\t<color_array name=\"v\" len=\"1\"> 1, 0, 0.5, 1</color_array><int name=\"w\"> 5 </int>", "w", 5 },
		{ "literal quotes dropped", "\t\t<string name=\"v\"> \"a\"b\"c\" </string>", "v", "abc" },
		{ "escapes old and new", "\t\t<string name=\"v\"> \"l&#x0a;t&#000a;&apos;&quot;&lt;&amp;&zz;\" </string>", "v", "l\nt\n'\"<&&zz;" },
		{ "image without encoding", "\t\t<image name=\"v\"></image>", "v", Image() },
		{ "image of no size", "\t\t<image name=\"v\" encoding=\"raw\" width=\"0\" height=\"0\" format=\"rgb\"></image>", "v", Image() },
		{ "input event reads as nil", "\t\t<input_event name=\"v\"> device 0 </input_event>", "v", Variant() },
		{ "reference with neither path nor external", "\t\t<resource name=\"v\"></resource>", "v", Variant() },
		{ "bool from a number", "\t\t<bool name=\"v\"> 7 </bool>", "v", true },
		{ "bool True", "\t\t<bool name=\"v\"> True </bool>", "v", true },
		{ "bool False", "\t\t<bool name=\"v\"> False </bool>", "v", false },
		{ "apostrophes", "\t\t<int name='v'> 3 </int>", "v", 3 },
		{ "unquoted last attribute", "\t\t<int name=v> 4 </int>", "v", 4 },
		{ "missing slice is 0", "\t\t<vector2 name=\"v\"> 1.5 </vector2>", "v", Vector2(1.5, 0) },
		{ "raw array", "\t\t<raw_array name=\"v\" len=\"2\"> 0aFF </raw_array>", "v", raw },
		{ "attribute decoded", "\t\t<int name=\"a&amp;b&quot;&lt;\"> 1 </int>", "a&b\"<", 1 },
		{ "unknown entity left alone", "\t\t<int name=\"a&zz;b\"> 2 </int>", "a&zz;b", 2 },
		{ "real", "\t\t<real name=\"v\"> 0.1 </real>", "v", 0.1 },
		{ "matrix32 order", "\t\t<matrix32 name=\"v\"> 1, 2, 3, 4, 5, 6 </matrix32>", "v", Matrix32(1, 2, 3, 4, 5, 6) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Polled p = poll_file("forms.xml", main_of(row.props));
		// ERR_FILE_EOF is the loader's success code here: the last poll found nothing more to
		// read. It is an ASSERT because the lines after it use the resource.
		ASSERT_EQ(p.result, ERR_FILE_EOF);
		Ref<XmlProps> res = p.resource;
		ASSERT_TRUE(res.is_valid());
		// Some rows expect nil, and a nil value alone would not prove that the reader set the
		// property, so its presence is checked on its own.
		EXPECT_TRUE(res->has(row.name));
		EXPECT_TRUE(same_value(res->value(row.name), row.expected)) << narrow(res->value(row.name)) << " vs " << narrow(row.expected);
	}
}

TEST_F(ResourceFormatXMLTest, ReaderFailuresTable) {
	// Several failures reach the user through this hook and not only through the error code.
	// TearDown takes it out again.
	ResourceLoader::err_notify = record_hook;
	// A 2 by 1 rgb image needs 2 * 1 * 3 = 6 bytes, and the text holds five, 01 to 05. The image
	// element is never closed, so the digits run straight into the closing tags that main_of adds.
	const std::string cut_image = main_of("\t\t<image name=\"v\" encoding=\"raw\" width=\"2\" height=\"1\" mipmaps=\"0\" format=\"rgb\"> 0102030405");
	std::string nested;
	// 100000 opening tags of 30 bytes make about 3 MB of arrays within arrays, none of them
	// closed. The reader goes one level deeper for each, so it has to stop at a limit of its own
	// before the call stack runs out.
	for (int i = 0; i < 100000; i++)
		nested += "<array len=\"1\" shared=\"false\">";
	struct Row {
		const char *what;
		std::string bytes;
		Error expected;
		std::string report; // a report that must be among them, or empty
		std::string hook; // the load-error hook's message, or empty
	};
	// The rows whose len or size goes far beyond the file expect an error, not a huge allocation:
	// a 16384 by 16384 rgba image would take 1 GiB, while the text holds one byte of it. An empty
	// report or hook in a row means that nothing is checked there, not that nothing was said.
	const std::vector<Row> rows = {
		{ "first tag not the declaration", "<resource_file type=\"Resource\" version=\"2.2\">", ERR_FILE_CORRUPT, "Method/Function Failed.", "XML is invalid (missing header tags)" },
		{ "declaration without version", "<?xml encoding=\"UTF-8\" ?>\n<resource_file type=\"XmlProps\" version=\"2.2\">", ERR_FILE_CORRUPT, "", "XML is invalid (missing header tags)" },
		{ "other encoding", "<?xml version=\"1.0\" encoding=\"latin1\" ?>\n<resource_file type=\"XmlProps\" version=\"2.2\">", ERR_FILE_CORRUPT, "", "XML is invalid (missing header tags)" },
		{ "root without version", DECL + "<resource_file type=\"XmlProps\">", ERR_FILE_CORRUPT, "", "res://f.xml: XML is not a valid resource file." },
		{ "version too new", file_of("\t<main_resource>\n\t</main_resource>\n", 1, "3.0"), ERR_FILE_UNRECOGNIZED, "", "res://f.xml: File Format '3.0' is too new. Please upgrade to a newer engine version." },
		{ "version of one part", file_of("\t<main_resource>\n\t</main_resource>\n", 1, "2"), ERR_FILE_CORRUPT, "", "res://f.xml:XML version string is invalid: 2" },
		{ "version of three parts", file_of("\t<main_resource>\n\t</main_resource>\n", 1, "2.1.1"), ERR_FILE_CORRUPT, "", "res://f.xml:XML version string is invalid: 2.1.1" },
		{ "truncated", DECL + "<resource_file type=\"XmlProps\" version=\"2.2\">\n\t<main_resource>\n\t\t<int name=\"a\"> 1 </int>", ERR_FILE_CORRUPT, "", "" },
		{ "comment between elements", file_of("\t<!-- note -->\n\t<main_resource>\n\t</main_resource>\n"), ERR_FILE_CORRUPT, "Method/Function Failed, returning: error", "" },
		{ "image digits cut by the end", cut_image, ERR_FILE_CORRUPT, "", "" },
		{ "image digits stopped by its closing tag", main_of("\t\t<image name=\"v\" encoding=\"raw\" width=\"2\" height=\"1\" mipmaps=\"0\" format=\"rgb\"> 0102 </image>          "), ERR_FILE_CORRUPT, "Condition ' c=='<' ' is true. returned: ERR_FILE_CORRUPT", "" },
		{ "raw array cut", DECL + "<resource_file type=\"XmlProps\" version=\"2.2\">\n\t<main_resource>\n\t\t<raw_array name=\"v\" len=\"3\"> 0102", ERR_FILE_CORRUPT, "", "" },
		{ "dictionary key without value", main_of("\t\t<dictionary name=\"d\" shared=\"false\">\n\t\t\t<int> 1 </int>\n\t\t</dictionary>"), ERR_FILE_CORRUPT, "Condition ' err ' is true. returned: err", "" },
		{ "array shorter than len", main_of("\t\t<array name=\"a\" len=\"2\" shared=\"false\">\n\t\t\t<int> 1 </int>\n\t\t</array>"), ERR_FILE_CORRUPT, "Condition ' idx!=len ' is true. returned: err", "" },
		{ "len beyond the file", main_of("\t\t<int_array name=\"v\" len=\"2000000000\"> 1 </int_array>"), ERR_FILE_CORRUPT, "", "" },
		{ "raw len beyond the file", main_of("\t\t<raw_array name=\"v\" len=\"1000000\"> 01 </raw_array>"), ERR_FILE_CORRUPT, "", "" },
		{ "array len beyond the file", main_of("\t\t<array name=\"v\" len=\"1000000000\" shared=\"false\">\n\t\t</array>"), ERR_FILE_CORRUPT, "", "" },
		{ "image larger than the file", main_of("\t\t<image name=\"v\" encoding=\"raw\" width=\"16384\" height=\"16384\" mipmaps=\"0\" format=\"rgba\"> 00 </image>"), ERR_FILE_CORRUPT, "", "" },
		{ "custom size beyond the file", main_of("\t\t<image name=\"v\" encoding=\"raw\" width=\"4\" height=\"4\" mipmaps=\"0\" format=\"custom\" custom_size=\"2000000000\"> 00 </image>"), ERR_FILE_CORRUPT, "", "" },
		{ "image side out of range", main_of("\t\t<image name=\"v\" encoding=\"raw\" width=\"-5\" height=\"100000\" mipmaps=\"0\" format=\"rgb\"> 00 </image>"), ERR_FILE_CORRUPT, "", "" },
		{ "element over 512 bytes", main_of("\t\t<int_array name=\"v\" len=\"1\"> " + std::string(600, '7') + " </int_array>" + std::string(700, ' ')), ERR_FILE_CORRUPT, "", "" },
		{ "nesting past the limit", main_of("\t\t" + nested), ERR_FILE_CORRUPT, "", "" },
		{ "class that is not a resource", file_of("\t<resource type=\"Object\" path=\"local://1\">\n\t</resource>\n"), ERR_FILE_CORRUPT, "Condition ' !obj ' is true. returned: ERR_FILE_CORRUPT", "" },
		{ "unknown class", file_of("\t<resource type=\"NoSuchClass\" path=\"local://1\">\n\t</resource>\n"), ERR_FILE_CORRUPT, "", "" },
		{ "unknown value type", main_of("\t\t<thing name=\"v\"> 1 </thing>"), ERR_FILE_CORRUPT, "", "" },
		{ "embedded resource without type", file_of("\t<resource path=\"local://1\">\n\t</resource>\n"), ERR_FILE_CORRUPT, "Condition ' !tag->args.has(\"type\") ' is true. returned: ERR_FILE_CORRUPT", "" },
		{ "local external reference", file_of("\t<ext_resource path=\"local://1\" type=\"XmlProps\" index=\"0\"></ext_resource>\n"), ERR_FILE_CORRUPT, "Condition ' path.begins_with(\"local://\") ' is true. returned: ERR_FILE_CORRUPT", "" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		hook_messages.clear();
		Polled p = poll_file("f.xml", row.bytes);
		EXPECT_EQ(p.result, row.expected);
		// A failed load must not hand out a half-read resource, even when the main resource had
		// been started, as in the truncated file.
		EXPECT_TRUE(p.resource.is_null());
		if (!row.report.empty()) {
			EXPECT_TRUE(has_report(p, row.report)) << row.report;
		}
		if (!row.hook.empty()) {
			// Exactly one message: a failure must reach the hook, and must not be told twice.
			ASSERT_EQ(hook_messages.size(), 1u);
			EXPECT_EQ(hook_messages[0], row.hook);
		}
	}

	// A newer minor version loads; a root without a main resource ends with none.
	Polled minor = poll_file("f.xml", file_of("\t<main_resource>\n\t</main_resource>\n", 1, "2.7"));
	// Only the major number decides whether a file is too new: 2.7 loads although the saver writes
	// 2.2, while the 3.0 of the table is refused.
	EXPECT_EQ(minor.result, ERR_FILE_EOF);
	EXPECT_TRUE(minor.resource.is_valid());
	// End of file with a null resource: the success code says that the file was read through, not
	// that it held a main resource. Code that polls has to check both.
	Polled empty = poll_file("f.xml", file_of(""));
	EXPECT_EQ(empty.result, ERR_FILE_EOF);
	EXPECT_TRUE(empty.resource.is_null());
}

TEST_F(ResourceFormatXMLTest, IdsAndCountsThatAreNoWholeNumberOrDoNotFitAreRefusedWithTheirLine) {
	// The value is stored as metadata under "n", so a plain Resource can carry it and no test
	// class is needed. It is 7 here and 5 in the built-in resource, so a mixed-up reference shows
	// at once.
	tmp.write("project/ext.xml", DECL + "<resource_file type=\"Resource\" subresource_count=\"1\" version=\"2.2\">\n\t<main_resource>\n\t\t<dictionary name=\"__meta__\" shared=\"false\">\n\t\t\t<string> \"n\" </string>\n\t\t\t<int> 7 </int>\n\t\t</dictionary>\n\t</main_resource>\n</resource_file>\n");
	// A built-in resource (n 5) and an external one (n 7), each under an id,
	// and the main resource referring to them under another, or the same.
	auto file = [](const std::string &p_count, const std::string &p_sub_id, const std::string &p_sub_ref, const std::string &p_ext_id, const std::string &p_ext_ref) {
		return DECL + "<resource_file type=\"Resource\" subresource_count=\"" + p_count + "\" version=\"2.2\">\n"
		                                                                                  "\t<ext_resource path=\"res://ext.xml\" type=\"Resource\" index=\"" +
		        p_ext_id + "\">\n\t</ext_resource>\n"
		                   "\t<resource type=\"Resource\" path=\"local://" +
		        p_sub_id + "\">\n"
		                   "\t\t<dictionary name=\"__meta__\" shared=\"false\">\n\t\t\t<string> \"n\" </string>\n\t\t\t<int> 5 </int>\n\t\t</dictionary>\n\t</resource>\n"
		                   "\t<main_resource>\n\t\t<dictionary name=\"__meta__\" shared=\"false\">\n"
		                   "\t\t\t<string> \"s\" </string>\n\t\t\t<resource resource_type=\"Resource\" path=\"local://" +
		        p_sub_ref + "\"> </resource>\n"
		                    "\t\t\t<string> \"e\" </string>\n\t\t\t<resource external=\"" +
		        p_ext_ref + "\"> </resource>\n"
		                    "\t\t</dictionary>\n\t</main_resource>\n</resource_file>\n";
	};
	const std::string sub_twice = DECL + "<resource_file type=\"Resource\" version=\"2.2\">\n\t<resource type=\"Resource\" path=\"local://1\">\n\t</resource>\n\t<resource type=\"Resource\" path=\"local://1\">\n\t</resource>\n\t<main_resource>\n\t</main_resource>\n</resource_file>\n";
	// The numbers are picked so that a careless conversion would go unnoticed without the check.
	// Cut to 32 bits, 4294967297 becomes 1, the very id the reference uses, and a count of
	// 4294967299 becomes 3, the right one. With letters skipped, 1e30 reads as 130 and 0x5 as 5;
	// with its fraction dropped, 5.9 reads as 5. The other side of those rows uses exactly these
	// values.
	const struct {
		const char *what;
		std::string bytes;
		const char *report; // "" when it loads as before
	} rows[] = {
		{ "2^31 - 1", file("3", "2147483647", "2147483647", "2147483647", "2147483647"), "" },
		{ "negative", file("3", "-1", "-1", "-2147483648", "-2147483648"), "" },
		// An id goes by its number, as the text form reads it.
		{ "leading zeros", file("03", "5", "05", "7", "007"), "" },
		{ "a built-in id of 5.9", file("3", "5.9", "5", "1", "1"), "res://f.xml:5 - Parse Error: The id of \"local://5.9\" is not a whole number" },
		{ "a built-in id of 1e30", file("3", "1e30", "130", "1", "1"), "res://f.xml:5 - Parse Error: The id of \"local://1e30\" is not a whole number" },
		{ "a built-in id of 0x5", file("3", "0x5", "5", "1", "1"), "res://f.xml:5 - Parse Error: The id of \"local://0x5\" is not a whole number" },
		{ "an external index of 1e30", file("3", "1", "1", "1e30", "130"), "res://f.xml:3 - Parse Error: The external resource index 1e30 is not a whole number" },
		{ "an external index of 5.9", file("3", "1", "1", "5.9", "5"), "res://f.xml:3 - Parse Error: The external resource index 5.9 is not a whole number" },
		{ "a reference to 5.9", file("3", "5", "5.9", "1", "1"), "res://f.xml:14 - Parse Error: The id of \"local://5.9\" is not a whole number" },
		{ "a reference to 0x5", file("3", "5", "0x5", "1", "1"), "res://f.xml:14 - Parse Error: The id of \"local://0x5\" is not a whole number" },
		{ "an external reference to 1e30", file("3", "1", "1", "130", "1e30"), "res://f.xml:16 - Parse Error: The external resource index 1e30 is not a whole number" },
		{ "an external reference to 0x5", file("3", "1", "1", "5", "0x5"), "res://f.xml:16 - Parse Error: The external resource index 0x5 is not a whole number" },
		{ "an external reference to an index the file does not list", file("3", "1", "1", "1", "2"), "res://f.xml:16 - Parse Error: The external resource index 2 names no ext_resource of the file" },
		{ "a count of 1e30", file("1e30", "1", "1", "1", "1"), "res://f.xml:2 - Parse Error: The subresource_count 1e30 is not a whole number" },
		{ "a built-in id of 2^31", file("3", "2147483648", "1", "1", "1"), "res://f.xml:5 - Parse Error: The id of \"local://2147483648\" does not fit in 32 bits" },
		{ "a built-in id of 2^32 + 1", file("3", "4294967297", "1", "1", "1"), "res://f.xml:5 - Parse Error: The id of \"local://4294967297\" does not fit in 32 bits" },
		{ "a built-in id below -2^31", file("3", "-2147483649", "1", "1", "1"), "res://f.xml:5 - Parse Error: The id of \"local://-2147483649\" does not fit in 32 bits" },
		{ "an external index of 2^32 + 1", file("3", "1", "1", "4294967297", "1"), "res://f.xml:3 - Parse Error: The external resource index 4294967297 does not fit in 32 bits" },
		{ "a reference to 2^32 + 1", file("3", "1", "4294967297", "1", "1"), "res://f.xml:14 - Parse Error: The id of \"local://4294967297\" does not fit in 32 bits" },
		{ "an external reference to 2^31", file("3", "1", "1", "1", "2147483648"), "res://f.xml:16 - Parse Error: The external resource index 2147483648 does not fit in 32 bits" },
		{ "a count past 32 bits", file("4294967299", "1", "1", "1", "1"), "res://f.xml:2 - Parse Error: The subresource_count 4294967299 does not fit in 32 bits" },
		{ "two resources with one id", sub_twice, "res://f.xml:5 - Parse Error: Two resource elements have the id 1" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		tmp.write("project/f.xml", row.bytes);
		Error err;
		std::vector<std::string> reports;
		RES res;
		{
			ReportCapture capture; // a project file: no rule of files from outside
			res = ResourceLoader::load("res://f.xml", "", true, &err);
			// Copied out before the capture ends at the closing brace, as the checks below still
			// need the texts.
			reports = capture.texts();
		}
		// An empty report marks a row that must load. Then nothing at all may be reported, and
		// both references must lead to their own resource: "s" to the built-in one with 5, "e" to
		// the external one with 7.
		if (!*row.report) {
			ASSERT_TRUE(res.is_valid()) << testing::PrintToString(reports);
			EXPECT_TRUE(reports.empty()) << testing::PrintToString(reports);
			RES sub = res->get_meta("s"), ext = res->get_meta("e");
			ASSERT_TRUE(sub.is_valid() && ext.is_valid());
			EXPECT_EQ(sub->get_meta("n"), Variant(5));
			EXPECT_EQ(ext->get_meta("n"), Variant(7));
			continue;
		}
		EXPECT_EQ(err, ERR_PARSE_ERROR);
		EXPECT_TRUE(res.is_null());
		ASSERT_FALSE(reports.empty());
		// The first report must be the one with the line number. Reports that follow it, from code
		// further up that also saw the failure, are not compared.
		EXPECT_EQ(reports[0], row.report);
	}
	// A reference to a built-in resource the file does not hold is refused
	// with its line once the file is read (one to a resource further on
	// gives null), as the text form refuses it.
	{
		tmp.write("project/f.xml", file("3", "1", "2", "1", "1"));
		Error err;
		ReportCapture capture;
		EXPECT_TRUE(ResourceLoader::load("res://f.xml", "", true, &err).is_null());
		EXPECT_EQ(err, ERR_PARSE_ERROR);
		const std::vector<std::string> reports = capture.texts();
		// Unlike in the table, the text may stand anywhere among the reports, since this one is
		// made after the file was read and others may come before it.
		EXPECT_NE(std::find(reports.begin(), reports.end(), "res://f.xml:14 - Parse Error: The file holds no resource \"local://2\""), reports.end()) << testing::PrintToString(reports);
	}
	// A later external resource of an index takes the earlier one's place,
	// as the format has it: the references after both name the later.
	std::string twice = file("3", "1", "1", "0", "0");
	// Has to match what the file lambda writes, byte for byte: the insertion point is the place
	// where this text ends. A change of layout there must be repeated here, or the second element
	// lands somewhere else.
	const std::string first_ext = "\t<ext_resource path=\"res://ext.xml\" type=\"Resource\" index=\"0\">\n\t</ext_resource>\n";
	twice.insert(twice.find(first_ext) + first_ext.size(), "\t<ext_resource path=\"res://ext2.xml\" type=\"Resource\" index=\"0\">\n\t</ext_resource>\n");
	std::string second = tmp.read("project/ext.xml");
	// 14 is the length of "<int> 7 </int>": 5 for the opening tag, 3 for the digit with its
	// spaces, 6 for the closing tag. The second file thus differs from the first in this one
	// number.
	second.replace(second.find("<int> 7 </int>"), 14, "<int> 9 </int>");
	tmp.write("project/ext2.xml", second);
	tmp.write("project/f.xml", twice);
	ReportCapture capture;
	RES res = ResourceLoader::load("res://f.xml", "", true);
	ASSERT_TRUE(res.is_valid()) << testing::PrintToString(capture.texts());
	EXPECT_TRUE(capture.empty());
	RES ext = res->get_meta("e");
	ASSERT_TRUE(ext.is_valid());
	// 9 comes from ext2.xml, so the later element with index 0 replaced the earlier one. A
	// repeated index is accepted without a report, unlike a repeated id of a built-in resource.
	EXPECT_EQ(ext->get_meta("n"), Variant(9));
}

TEST_F(ResourceFormatXMLTest, ResourceTypeAndExtensions) {
	tmp.write("project/t.xml", file_of("\t<main_resource>\n\t</main_resource>\n"));
	// The same bytes as t.xml under another extension. The loader answers with no type for it, so
	// the extension counts and good content alone is not enough.
	tmp.write("project/t.ynot", file_of("\t<main_resource>\n\t</main_resource>\n"));
	ResourceFormatLoaderXML loader;
	EXPECT_EQ(narrow(loader.get_resource_type("res://t.xml")), "XmlProps");
	EXPECT_EQ(narrow(loader.get_resource_type("res://t.ynot")), "");
	List<String> exts;
	loader.get_recognized_extensions(&exts);
	EXPECT_EQ(narrow(exts.back()->get()), "xml");
	// The two names must not be in the list: files with them are not for this loader to claim.
	bool has_res = false;
	for (List<String>::Element *E = exts.front(); E; E = E->next())
		has_res = has_res || E->get() == "xres" || E->get() == "res";
	EXPECT_FALSE(has_res);
	ResourceFormatSaverXML *saver = ResourceFormatSaverXML::singleton;
	ASSERT_NE(saver, nullptr);
	Ref<XmlProps> r = memnew(XmlProps);
	List<String> sexts;
	saver->get_recognized_extensions(r, &sexts);
	ASSERT_EQ(sexts.size(), 1);
	EXPECT_EQ(narrow(sexts.front()->get()), "xml");
}

TEST_F(ResourceFormatXMLTest, SavedLayoutByteForByte) {
	Ref<XmlProps> res = memnew(XmlProps);
	res->put("size", Vector2(2, 0.5));
	res->put("list", Array());
	res->put("none", RES());
	res->put("after", 1);
	Array inner;
	DVector<int> two;
	two.push_back(1);
	two.push_back(-2);
	inner.push_back(two);
	// A RID has no text form. As an array item it must still be written, as nil, or the items
	// after it would move down by one and the count would no longer agree with len="3".
	inner.push_back(RID());
	inner.push_back(Image());
	res->put("mixed", inner);
	ASSERT_EQ(save("res://layout.xml", res), OK);
	// Details that are easy to lose in a change of the saver: a null resource and an empty image
	// end without a line break, so the next element follows on the same line; an array item
	// without a name leaves two spaces before len; a blank line comes before the closing
	// main_resource tag; and the file ends without a line break.
	std::string expected = DECL + "<resource_file type=\"XmlProps\" subresource_count=\"1\"" + ROOT_TAIL +
	        "\t<main_resource>\n"
	        "\t\t<vector2 name=\"size\"> 2, 0.5 </vector2>\n"
	        "\t\t<array name=\"list\" len=\"0\" shared=\"false\">\n"
	        "\t\t</array>\n"
	        "\t\t<resource name=\"none\"></resource>"
	        "\t\t<int name=\"after\"> 1 </int>\n"
	        "\t\t<array name=\"mixed\" len=\"3\" shared=\"false\">\n"
	        "\t\t\t<int_array  len=\"2\"> \t\t\t\t1, -2 </int_array>\n"
	        "\t\t\t<nil>  </nil>\n" // the RID keeps its place
	        "\t\t\t<image name=\"\"></image>"
	        "\t\t</array>\n"
	        "\n"
	        "\t</main_resource>\n"
	        "</resource_file>";
	EXPECT_EQ(tmp.read("project/layout.xml"), expected);
	// An empty list means that the save left no temporary file beside its target.
	EXPECT_EQ(save_temporaries(tmp.at("project")), std::vector<std::string>());
	// Exit status 0 means well-formed XML, judged by a parser that shares no code with the reader.
	// The program has to be installed for the test to pass.
	EXPECT_EQ(file_layers::run({ "xmllint", "--noout", tmp.at("project/layout.xml") }).status, 0);

	Ref<XmlProps> back = load("res://layout.xml");
	ASSERT_TRUE(back.is_valid());
	EXPECT_TRUE(same_value(back->value("size"), Vector2(2, 0.5)));
	Array mixed = back->value("mixed");
	ASSERT_EQ(mixed.size(), 3);
	// The nil keeps index 1, so the image after it is still the third item. "after" then shows
	// that the element written on the same line as the null resource is read as well.
	EXPECT_EQ(mixed[1].get_type(), Variant::NIL);
	EXPECT_EQ(back->value("after"), Variant(1));
}

TEST_F(ResourceFormatXMLTest, SaverTable) {
	struct Row {
		const char *what;
		Variant value;
		std::string element; // the whole property element as written
	};
	// The keys go in as "b", 1, "a" and are expected as 1, "a", "b". A sorted order makes the
	// bytes depend on the content and not on the order of insertion.
	Dictionary d;
	d["b"] = 2;
	d[1] = "one";
	d["a"] = 1;
	// Numbers are written in two ways. A lone real drops what its decimals cannot hold, so
	// 0.0000004 is written as 0 and does not come back, while a vector component may use an
	// exponent: 10000000 becomes 1e+07. A RID as a property writes no element at all, unlike a RID
	// in an array.
	const std::vector<Row> rows = {
		{ "real 0.1", 0.1, "\t\t<real name=\"p\"> 0.1 </real>\n" },
		{ "tiny real", 0.0000004, "\t\t<real name=\"p\"> 0 </real>\n" },
		{ "large component", Vector2(10000000, 0.25), "\t\t<vector2 name=\"p\"> 1e+07, 0.25 </vector2>\n" },
		{ "escaped string", "l\n\t<&'\"", "\t\t<string name=\"p\"> \"l&#x0a;&#x09;&lt;&amp;&apos;&quot;\" </string>\n" },
		{ "dictionary sorted", d, "\t\t<dictionary name=\"p\" shared=\"false\">\n\t\t\t<int> 1 </int>\n\t\t\t<string> \"one\" </string>\n\t\t\t<string> \"a\" </string>\n\t\t\t<int> 1 </int>\n\t\t\t<string> \"b\" </string>\n\t\t\t<int> 2 </int>\n\t\t</dictionary>\n" },
		{ "rid writes nothing", RID(), "" },
		{ "bool", true, "\t\t<bool name=\"p\"> True </bool>\n" },
		{ "int", -7, "\t\t<int name=\"p\"> -7 </int>\n" },
		{ "node path", NodePath("a/b:c"), "\t\t<node_path name=\"p\"> \"a/b:c\" </node_path>\n" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<XmlProps> res = memnew(XmlProps);
		res->put("p", row.value);
		ASSERT_EQ(save("res://t.xml", res), OK);
		// The whole file is compared, so a row's element must hold its tabs and line break. For
		// the RID row, nothing but the blank line is left between the main_resource tags.
		std::string expected = DECL + "<resource_file type=\"XmlProps\" subresource_count=\"1\"" + ROOT_TAIL + "\t<main_resource>\n" + row.element + "\n\t</main_resource>\n</resource_file>";
		EXPECT_EQ(tmp.read("project/t.xml"), expected);
		EXPECT_EQ(file_layers::run({ "xmllint", "--noout", tmp.at("project/t.xml") }).status, 0);
	}

	// A YUV image is refused before anything is written.
	{
		DVector<uint8_t> data;
		// The buffer has the right size for the format, so the format is what the saver refuses
		// and not the amount of data.
		data.resize(Image::get_image_data_size(2, 2, Image::FORMAT_YUV_444));
		Ref<XmlProps> res = memnew(XmlProps);
		res->put("img", Image(2, 2, 0, Image::FORMAT_YUV_444, data));
		// The target exists beforehand with known content. That it still reads "old" after the
		// refusal shows that the value was checked before the file was touched.
		tmp.write("project/yuv.xml", "old");
		EXPECT_EQ(save("res://yuv.xml", res), ERR_INVALID_DATA);
		EXPECT_EQ(tmp.read("project/yuv.xml"), "old");
	}

	// Nesting: 128 containers deep saves and reads back; deeper is refused
	// before anything is written, and so is an array that holds itself.
	{
		Ref<XmlProps> res = memnew(XmlProps);
		res->put("deep", nested_arrays(128));
		ASSERT_EQ(save("res://deep.xml", res), OK);
		Ref<XmlProps> back = load("res://deep.xml");
		ASSERT_TRUE(back.is_valid());
		EXPECT_TRUE(same_value(back->value("deep"), nested_arrays(128)));
		tmp.write("project/deeper.xml", "old");
		// 200 levels are well past the 128 that were just saved. The same resource is reused, and
		// the target already holds "old", so a refusal that came too late would show.
		res->put("deep", nested_arrays(200));
		EXPECT_EQ(save("res://deeper.xml", res), ERR_INVALID_PARAMETER);
		EXPECT_EQ(tmp.read("project/deeper.xml"), "old");
		// Made shared so that the copy pushed into it is the same array and not a snapshot; this
		// is what closes the loop. The clear at the end breaks it again, as an array holding
		// itself would never be freed.
		Array self(true);
		self.push_back(self);
		res->put("deep", self);
		EXPECT_EQ(save("res://deeper.xml", res), ERR_INVALID_PARAMETER);
		self.clear();
	}

	// A number of 512 bytes reads; one of 513 is refused.
	{
		// One 7 and 511 zeros make 512 characters, the longest that is accepted; one more zero
		// makes 513. Only the result of the read is checked, since such a number does not fit in
		// an int.
		std::string digits(511, '0');
		Polled ok = poll_file("num.xml", main_of("\t\t<int_array name=\"v\" len=\"1\"> 7" + digits + " </int_array>"));
		EXPECT_EQ(ok.result, ERR_FILE_EOF);
		Polled long_one = poll_file("num.xml", main_of("\t\t<int_array name=\"v\" len=\"1\"> 7" + digits + "0 </int_array>" + std::string(600, ' ')));
		EXPECT_EQ(long_one.result, ERR_FILE_CORRUPT);
	}

	// A zero value of a store-if-nonzero property is not written.
	{
		Ref<XmlProps> res = memnew(XmlProps);
		// Both properties are 0 and differ only in the usage flag, so the flag and not the value
		// decides what is left out. The name "zero" is searched for in the whole file, so nothing
		// else in it may contain that word.
		res->put("zero", 0, PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO);
		res->put("kept", 0);
		ASSERT_EQ(save("res://nz.xml", res), OK);
		std::string text = tmp.read("project/nz.xml");
		EXPECT_EQ(text.find("zero"), std::string::npos);
		EXPECT_NE(text.find("<int name=\"kept\"> 0 </int>"), std::string::npos);
	}
}

TEST_F(ResourceFormatXMLTest, EveryValueTypeRoundTrips) {
	DVector<uint8_t> pixels;
	// Twelve bytes, 3 for each of the 2 * 2 pixels. The last is 11 * 21 = 231, so no product wraps
	// and the values are all different, which brings a swapped or shifted byte to light.
	for (int i = 0; i < 12; i++)
		pixels.push_back((uint8_t)(i * 21));
	DVector<uint8_t> custom;
	for (int i = 0; i < 5; i++)
		custom.push_back((uint8_t)(200 + i));
	DVector<uint8_t> raw;
	// Three hundred values cast to a byte run through 0 to 255 once and then start again, up to
	// 43, so every byte value goes through the two-digit hexadecimal text.
	for (int i = 0; i < 300; i++)
		raw.push_back((uint8_t)i);
	DVector<int> ints;
	// The smallest int is spelt as a subtraction because 2147483648 does not fit in an int before
	// the minus sign is applied.
	for (int v : { 0, -1, 2147483647, -2147483647 - 1 })
		ints.push_back(v);
	DVector<real_t> reals;
	// These values are exact in binary and also in the short decimal text, so the round trip can
	// be checked for equality with no tolerance. The single values below are chosen alike.
	for (real_t v : { 0.5f, -1.25f, 1e+07f, 3.0f })
		reals.push_back(v);
	DVector<String> strings;
	// An empty string, a plain one, one holding the characters that need escaping together with a
	// quote in its middle, and one outside ASCII.
	for (const char *s : { "", "plain", "a\"b<c>&d'e\n\tf", "\xc3\xa9t\xc3\xa9" })
		strings.push_back(String::utf8(s));
	DVector<Vector2> v2;
	v2.push_back(Vector2(1, -2));
	v2.push_back(Vector2(0.5, 8));
	DVector<Vector3> v3;
	v3.push_back(Vector3(1, 2, 3));
	DVector<Color> colors;
	colors.push_back(Color(1, 0.5, 0.25, 1));
	colors.push_back(Color(0, 0, 0, 0));
	// Made shared, while the array below is not, so both states of the shared attribute are
	// covered. The two hold further containers, so nested elements without names are covered as
	// well.
	Dictionary dict(true);
	dict["k"] = Vector3(1, 2, 3);
	dict[5] = Array();
	Array list;
	list.push_back(1.5);
	list.push_back("x");
	Dictionary inner;
	inner["deep"] = ints;
	list.push_back(inner);

	// The custom image is 1 by 1 with 5 bytes: its data size does not follow from its sides, so
	// the file has to carry it separately. The carriage return in the string would be turned into
	// a line break by an XML parser if it were written as it is.
	const std::vector<std::pair<const char *, Variant>> values = {
		{ "nil", Variant() },
		{ "bool", false },
		{ "int", 123456 },
		{ "real", 2.5 },
		{ "string", String::utf8("tab\there \"q\" <&> \xe2\x82\xac\r\n") },
		{ "vector2", Vector2(1.5, -2) },
		{ "rect2", Rect2(1, 2, 3, 4) },
		{ "vector3", Vector3(0.125, 2, -3) },
		{ "matrix32", Matrix32(1, 2, 3, 4, 5, 6) },
		{ "plane", Plane(0, 1, 0, 2.5) },
		{ "quat", Quat(0, 0, 0.5, 1) },
		{ "aabb", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)) },
		{ "matrix3", Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9) },
		{ "transform", Transform(Matrix3(1, 0, 0, 0, 2, 0, 0, 0, 3), Vector3(7, 8, 9)) },
		{ "color", Color(0.5, 0.25, 1, 0.75) },
		{ "image", Image(2, 2, 0, Image::FORMAT_RGB, pixels) },
		{ "custom image", Image(1, 1, 0, Image::FORMAT_CUSTOM, custom) },
		{ "empty image", Image() },
		{ "node path", NodePath("/root/a:b") },
		{ "dictionary", dict },
		{ "array", list },
		{ "raw", raw },
		{ "ints", ints },
		{ "reals", reals },
		{ "strings", strings },
		{ "v2", v2 },
		{ "v3", v3 },
		{ "colors", colors },
	};
	Ref<XmlProps> sub = memnew(XmlProps);
	sub->put("tag", "sub");
	Ref<XmlProps> res = memnew(XmlProps);
	for (const auto &v : values)
		res->put(v.first, v.second);
	res->put("sub", sub);
	// Kept out of the list of values because it does not come back: the reader gives nil for an
	// input event, which is checked on its own below.
	res->put("ev", InputEvent());

	ASSERT_EQ(save("res://all.xml", res), OK);
	// The sub-resource had no number before, so the save gives it the first one, 1, and leaves
	// that number on the live object. The loaded copy's path is made of the file's path, "::" and
	// this number.
	EXPECT_EQ(sub->get_subindex(), 1);
	Ref<XmlProps> back = load("res://all.xml");
	ASSERT_TRUE(back.is_valid());
	for (const auto &v : values) {
		SCOPED_TRACE(v.first);
		EXPECT_TRUE(back->has(v.first));
		EXPECT_TRUE(same_value(back->value(v.first), v.second)) << narrow(back->value(v.first));
	}
	Ref<XmlProps> sub_back = back->value("sub");
	ASSERT_TRUE(sub_back.is_valid());
	EXPECT_EQ(sub_back->value("tag"), Variant("sub"));
	EXPECT_EQ(narrow(sub_back->get_path()), "res://all.xml::1");
	EXPECT_EQ(back->value("ev").get_type(), Variant::NIL);

	// Load, save, load, save: the second save gives the same bytes.
	ASSERT_EQ(save("res://all2.xml", back), OK);
	Ref<XmlProps> again = load("res://all2.xml");
	ASSERT_TRUE(again.is_valid());
	ASSERT_EQ(save("res://all3.xml", again), OK);
	// The second and third files are compared, not the first: from the first load on, the input
	// event is nil, so the first file was written from a different value.
	EXPECT_EQ(tmp.read("project/all2.xml"), tmp.read("project/all3.xml"));
	file_layers::CommandResult lint = file_layers::run({ "xmllint", "--noout", tmp.at("project/all.xml") });
	EXPECT_EQ(lint.status, 0) << lint.out;
}

TEST_F(ResourceFormatXMLTest, SubIndicesCyclesAndTakeOvers) {
	// Two sub-resources claiming 3: the first in writing order keeps it.
	Ref<XmlProps> a = memnew(XmlProps);
	a->put("n", "a");
	a->set_subindex(3);
	Ref<XmlProps> b = memnew(XmlProps);
	b->put("n", "b");
	b->set_subindex(3);
	Ref<XmlProps> c = memnew(XmlProps); // no number yet
	c->put("n", "c");
	Ref<XmlProps> main = memnew(XmlProps);
	main->put("a", a);
	main->put("b", b);
	main->put("c", c);

	// A save that cannot be made changes neither numbers nor paths.
	{
		SavesCannotBegin cannot(FileAccess::ACCESS_RESOURCES);
		EXPECT_NE(save("res://blocked.xml", main, ResourceSaver::FLAG_SET_SUBRESOURCE_PATHS), OK);
	}
	// Numbers and paths must be handed out only once the file can be written; otherwise a failed
	// save would leave the resources pointing into a file that does not exist.
	EXPECT_EQ(a->get_subindex(), 3);
	EXPECT_EQ(b->get_subindex(), 3);
	EXPECT_EQ(c->get_subindex(), 0);
	EXPECT_EQ(narrow(a->get_path()), "");

	ASSERT_EQ(save("res://subs.xml", main, ResourceSaver::FLAG_SET_SUBRESOURCE_PATHS), OK);
	// The first resource with 3 keeps it. New numbers go on above the highest in use and do not
	// fill gaps: b gets 4 and c gets 5, although 1 and 2 are free.
	EXPECT_EQ(a->get_subindex(), 3);
	EXPECT_EQ(b->get_subindex(), 4);
	EXPECT_EQ(c->get_subindex(), 5);
	EXPECT_EQ(narrow(b->get_path()), "res://subs.xml::4");
	std::string first = tmp.read("project/subs.xml");
	EXPECT_NE(first.find("<resource type=\"XmlProps\" path=\"local://4\">"), std::string::npos);

	// Saved again, the numbers stay; a user:// target takes no paths over.
	Ref<XmlProps> d = memnew(XmlProps);
	main->put("d", d);
	// The flag is the same as before, but the target is outside the project: the new resource gets
	// its number, 6, while its path stays empty.
	ASSERT_EQ(save("user://subs.xml", main, ResourceSaver::FLAG_SET_SUBRESOURCE_PATHS), OK);
	EXPECT_EQ(narrow(d->get_path()), "");
	EXPECT_EQ(d->get_subindex(), 6);

	// Sub-resources that hold each other are refused and write nothing; once
	// the cycle is broken, the pair saves and loads.
	Ref<XmlProps> x = memnew(XmlProps);
	Ref<XmlProps> y = memnew(XmlProps);
	x->put("other", y);
	y->put("other", x);
	Ref<XmlProps> top = memnew(XmlProps);
	top->put("x", x);
	EXPECT_EQ(save("res://cycle.xml", top), ERR_INVALID_PARAMETER);
	// Nothing may be left at the target, not even an empty file: the cycle is found before the
	// writing starts.
	EXPECT_FALSE(tmp.exists("project/cycle.xml"));
	y->put("other", RES()); // break the cycle so the two are freed
	ASSERT_EQ(save("res://cycle.xml", top), OK);
	EXPECT_TRUE(load("res://cycle.xml").is_valid());
	x->put("other", RES());

	// Bundling embeds a resource with its own path.
	{
		Ref<XmlProps> ext = memnew(XmlProps);
		ext->put("n", "ext");
		ASSERT_EQ(save("res://ext.xml", ext), OK);
	}
	Ref<XmlProps> ext = ResourceLoader::load("res://ext.xml");
	ASSERT_TRUE(ext.is_valid());
	Ref<XmlProps> user = memnew(XmlProps);
	user->put("e", ext);
	ASSERT_EQ(save("res://bundled.xml", user, ResourceSaver::FLAG_BUNDLE_RESOURCES), OK);
	for (const char *saved : { "project/subs.xml", "user/subs.xml", "project/cycle.xml", "project/bundled.xml" })
		EXPECT_EQ(file_layers::run({ "xmllint", "--noout", tmp.at(saved) }).status, 0) << saved;
	std::string bundled = tmp.read("project/bundled.xml");
	EXPECT_EQ(bundled.find("ext_resource"), std::string::npos);
	EXPECT_NE(bundled.find("<resource type=\"XmlProps\" path=\"res://ext.xml\">"), std::string::npos);
	ASSERT_EQ(save("res://referred.xml", user), OK);
	EXPECT_NE(tmp.read("project/referred.xml").find("\t<ext_resource path=\"res://ext.xml\" type=\"XmlProps\" index=\"0\"></ext_resource>\n"), std::string::npos);
}

TEST_F(ResourceFormatXMLTest, OutsideReadersAgreeOnEscapedText) {
	// Paths and names holding quotes, "&" and "<", texts with control characters.
	const std::string dep_rel = "we&ird \"q\" <x>='y'.xml";
	Ref<XmlProps> dep = memnew(XmlProps);
	dep->put("n", "dep");
	ASSERT_EQ(save("res://" + dep_rel, dep), OK);
	Ref<XmlProps> dep_loaded = ResourceLoader::load(String::utf8(("res://" + dep_rel).c_str()));
	ASSERT_TRUE(dep_loaded.is_valid());

	// Tab, line break and carriage return matter here: an XML parser turns a bare carriage return
	// into a line break, so the text agrees with an outside reader only if the saver writes such
	// characters as references.
	const String text = String::utf8("a&b\"c<d>'e\tf\ng\rh \xe2\x82\xac");
	const String odd_name = String::utf8("n&a\"m<e>");
	Ref<XmlProps> res = memnew(XmlProps);
	res->put("text", text);
	res->put(odd_name, 5);
	res->put("dep", dep_loaded);
	DVector<String> strings;
	strings.push_back(text);
	res->put("strings", strings);
	for (uint32_t flags : { 0u, (uint32_t)ResourceSaver::FLAG_RELATIVE_PATHS }) {
		SCOPED_TRACE(flags);
		ASSERT_EQ(save("res://escaped.xml", res, flags), OK);
		file_layers::CommandResult lint = file_layers::run({ "xmllint", "--noout", tmp.at("project/escaped.xml") });
		EXPECT_EQ(lint.status, 0) << lint.out;

		// The script decodes the file with Python's own parser and prints JSON: a list of
		// elements, each with its tag, attributes and text. The comparison is therefore with what
		// another program understands and not with what this format's reader accepts.
		file_layers::CommandResult py = file_layers::run({ "python3", file_layers::source_dir() + "/tests/core/io/resource_xml_peer.py", tmp.at("project/escaped.xml") });
		ASSERT_EQ(py.status, 0) << py.out;
		Dictionary parsed;
		String err_str;
		int err_line;
		ASSERT_EQ(JSON::parse(String::utf8(py.out.c_str()), parsed, err_str, err_line), OK) << py.out;
		Array elements = parsed["elements"];
		// The checks sit inside conditions in the loop and would pass without a word if an element
		// were missing. These flags make sure that each of the four was met.
		bool saw_text = false, saw_name = false, saw_path = false, saw_string = false;
		for (int i = 0; i < elements.size(); i++) {
			Dictionary e = elements[i];
			Dictionary attrs = e["attrs"];
			String tag = e["tag"];
			String body = e["text"];
			if (tag == "string" && attrs.has("name") && String(attrs["name"]) == "text") {
				// The quotes and the spaces around them belong to the element's text in this
				// format, so the outside parser returns them as well. The string with a name is
				// the property; the one without is the item of the string array.
				EXPECT_EQ(narrow(body), narrow(" \"" + text + "\" "));
				saw_text = true;
			}
			if (tag == "string" && !attrs.has("name")) {
				EXPECT_EQ(narrow(body), narrow(" \"" + text + "\" "));
				saw_string = true;
			}
			if (tag == "int" && attrs.has("name") && String(attrs["name"]) == odd_name)
				saw_name = true;
			if (tag == "ext_resource") {
				// The path is the same in both passes: the flag for relative paths does not change
				// the entries of the external table.
				EXPECT_EQ(narrow(attrs["path"]), "res://" + dep_rel);
				saw_path = true;
			}
		}
		EXPECT_TRUE(saw_text && saw_name && saw_path && saw_string);

		Ref<XmlProps> back = load("res://escaped.xml");
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(narrow(back->value("text")), narrow(text));
		EXPECT_EQ(back->value(odd_name), Variant(5));
		Ref<XmlProps> back_dep = back->value("dep");
		ASSERT_TRUE(back_dep.is_valid());
		EXPECT_EQ(back_dep->value("n"), Variant("dep"));
	}

	// A resource referred to by path (not in the external table) is escaped
	// too, and relative when asked: the reader decodes it.
	Ref<XmlProps> holder = memnew(XmlProps);
	// Inside an array, the resource is written with its path at the place where it is used, which
	// is where the flag for relative paths takes effect.
	Array arr;
	arr.push_back(dep_loaded);
	holder->put("list", arr);
	ASSERT_EQ(save("res://arr.xml", holder, ResourceSaver::FLAG_RELATIVE_PATHS), OK);
	EXPECT_EQ(file_layers::run({ "xmllint", "--noout", tmp.at("project/arr.xml") }).status, 0);
	Ref<XmlProps> arr_back = load("res://arr.xml");
	ASSERT_TRUE(arr_back.is_valid());
	Array list = arr_back->value("list");
	ASSERT_EQ(list.size(), 1);
	EXPECT_TRUE(RES(list[0]).is_valid());
}

TEST_F(ResourceFormatXMLTest, DependenciesListedAndRenamed) {
	tmp.make_dir("project/scenes");
	tmp.make_dir("project/scenes/tex");
	tmp.make_dir("project/other");
	tmp.make_dir("project/new");
	for (const char *p : { "res://scenes/tex/a.xml", "res://other/a.xml", "res://old.xml", "res://new/path.xml" }) {
		Ref<XmlProps> dep = memnew(XmlProps);
		// A file's tag is its own path, so after the renaming the tag tells which file a reference
		// really led to.
		dep->put("tag", p);
		ASSERT_EQ(save(p, dep), OK);
	}
	// The two spaces inside the second resource element are not what the saver would write. They
	// show that the renaming copies the rest of the file as it is and does not write it anew.
	const std::string body =
	        "\t<main_resource>\n"
	        "\t\t<resource name=\"rel\" external=\"0\"></resource>\n"
	        "\t\t<resource name=\"abs\" external=\"1\">  </resource>\n"
	        "\t\t<string name=\"after\"> \"kept\" </string>\n"
	        "\n"
	        "\t</main_resource>\n"
	        "</resource_file>";
	const std::string source = DECL + "<resource_file type=\"XmlProps\" subresource_count=\"3\" version=\"2.2\" version_name=\"old name\">\n"
	                                  "\t<ext_resource path=\"tex/a.xml\" type=\"XmlProps\" index=\"0\"></ext_resource>\n"
	                                  "\t<ext_resource path=\"res://old.xml\" type=\"XmlProps\" index=\"1\"></ext_resource>\n" +
	        body;
	tmp.write("project/scenes/b.xml", source);

	List<String> deps;
	ResourceLoader::get_dependencies("res://scenes/b.xml", &deps, true);
	ASSERT_EQ(deps.size(), 2);
	EXPECT_EQ(narrow(deps.front()->get()), "res://scenes/tex/a.xml::XmlProps");
	EXPECT_EQ(narrow(deps.back()->get()), "res://old.xml::XmlProps");

	// The keys are full project paths, also for a reference that is written relative in the file.
	Map<String, String> map;
	map["res://scenes/tex/a.xml"] = "res://other/a.xml";
	map["res://old.xml"] = "res://new/path.xml";
	{
		ReportCapture capture;
		EXPECT_EQ(ResourceLoader::rename_dependencies("res://scenes/b.xml", map), OK);
	}
	EXPECT_EQ(save_temporaries(tmp.at("project/scenes")), std::vector<std::string>());
	// A relative reference stays relative, now as ../other/a.xml, and a full path stays full. The
	// root tag is written anew, so "old name" gives way to the current version name, and the
	// closing ext_resource tags move to lines of their own.
	const std::string expected = DECL + "<resource_file type=\"XmlProps\" subresource_count=\"3\"" + ROOT_TAIL +
	        "\t<ext_resource path=\"../other/a.xml\" type=\"XmlProps\" index=\"0\">\n"
	        "\t</ext_resource>\n"
	        "\t<ext_resource path=\"res://new/path.xml\" type=\"XmlProps\" index=\"1\">\n"
	        "\t</ext_resource>\n"
	        "\t<main_resource>\n" +
	        body.substr(std::string("\t<main_resource>").size());
	// The expected text has one blank line after the main_resource tag: the tag is written with a
	// line break, and the copied rest begins with the one that followed it in the source.
	EXPECT_EQ(tmp.read("project/scenes/b.xml"), expected);
	Ref<XmlProps> back = load("res://scenes/b.xml");
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(Ref<XmlProps>(back->value("rel"))->value("tag"), Variant("res://other/a.xml"));
	EXPECT_EQ(Ref<XmlProps>(back->value("abs"))->value("tag"), Variant("res://new/path.xml"));
	EXPECT_EQ(back->value("after"), Variant("kept"));

	// Renamed again (the renamed layout), the references move back.
	Map<String, String> back_map;
	// The file now holds ../other/a.xml, so the key matches only if the relative path is resolved
	// first. The result is relative again.
	back_map["res://other/a.xml"] = "res://scenes/tex/a.xml";
	EXPECT_EQ(ResourceLoader::rename_dependencies("res://scenes/b.xml", back_map), OK);
	EXPECT_NE(tmp.read("project/scenes/b.xml").find("path=\"tex/a.xml\""), std::string::npos);

	// The listing stops at the first element that is not an external reference.
	tmp.write("project/late.xml", file_of("\t<ext_resource path=\"res://old.xml\" type=\"XmlProps\" index=\"0\"></ext_resource>\n\t<resource type=\"XmlProps\" path=\"local://1\">\n\t</resource>\n\t<ext_resource path=\"res://other/a.xml\" type=\"XmlProps\" index=\"1\"></ext_resource>\n", 3));
	// The same list is used again, so the entries of the previous listing have to go first. This
	// time the type is not asked for, and the entry is the bare path.
	deps.clear();
	ResourceLoader::get_dependencies("res://late.xml", &deps);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(narrow(deps.front()->get()), "res://old.xml");

	// A file without external references is left as it was.
	const std::string plain = main_of("\t\t<int name=\"a\"> 1 </int>");
	tmp.write("project/plain.xml", plain);
	EXPECT_EQ(ResourceLoader::rename_dependencies("res://plain.xml", map), OK);
	// Not even the root tag is rewritten: version_name="x" is still there, whereas a renaming that
	// finds references replaces it.
	EXPECT_EQ(tmp.read("project/plain.xml"), plain);

	// No temporary file can be made for the copy: the rename fails, the file stays.
	tmp.write("project/scenes/c.xml", source);
	{
		ReportCapture capture;
		SavesCannotBegin cannot(FileAccess::ACCESS_RESOURCES);
		// The guard stands for a folder that cannot be written. The caller has to be told through
		// the error code, and the original must not be opened for writing before a copy exists.
		EXPECT_EQ(ResourceLoader::rename_dependencies("res://scenes/c.xml", map), ERR_CANT_CREATE);
	}
	EXPECT_EQ(tmp.read("project/scenes/c.xml"), source);

	// A file cut inside its references: the copy is dropped, the file left as it was.
	const std::string cut = source.substr(0, source.find("res://old.xml"));
	tmp.write("project/scenes/cut.xml", cut);
	{
		ReportCapture capture;
		EXPECT_EQ(ResourceLoader::rename_dependencies("res://scenes/cut.xml", map), ERR_FILE_CORRUPT);
	}
	EXPECT_EQ(tmp.read("project/scenes/cut.xml"), cut);
	EXPECT_EQ(save_temporaries(tmp.at("project/scenes")), std::vector<std::string>());

	// The older layout (no index): loaded with the remaps and saved anew.
	tmp.write("project/scenes/old_layout.xml", DECL + "<resource_file type=\"XmlProps\" subresource_count=\"2\" version=\"2.0\">\n\t<ext_resource path=\"res://old.xml\" type=\"XmlProps\"></ext_resource>\n\t<main_resource>\n\t\t<resource name=\"abs\" resource_type=\"XmlProps\" path=\"res://old.xml\"></resource>\n\t</main_resource>\n</resource_file>");
	{
		ReportCapture capture;
		EXPECT_EQ(ResourceLoader::rename_dependencies("res://scenes/old_layout.xml", map), OK);
	}
	std::string resaved = tmp.read("project/scenes/old_layout.xml");
	// The entry now has an index and stands on one line, as the saver writes it. The renaming of a
	// newer file puts the closing tag on the next line, so this shows that the file was saved
	// afresh.
	EXPECT_NE(resaved.find("<ext_resource path=\"res://new/path.xml\" type=\"XmlProps\" index=\"0\"></ext_resource>"), std::string::npos) << resaved;
	EXPECT_EQ(file_layers::run({ "xmllint", "--noout", tmp.at("project/scenes/old_layout.xml") }).status, 0);
}

TEST_F(ResourceFormatXMLTest, RestrictedLoadsTable) {
	Ref<XmlProps> inside = memnew(XmlProps);
	inside->put("tag", "inside");
	ASSERT_EQ(save("res://inside.xml", inside), OK);
	Ref<StubScript> script = memnew(StubScript);
	ASSERT_EQ(save("res://script.xml", script), OK);
	tmp.make_dir("outside");
	Ref<XmlProps> outside = memnew(XmlProps);
	outside->put("tag", "outside");
	// A real path on disk that lies in neither the project folder nor the user-data folder.
	const std::string abs_path = tmp.at("outside/abs.xml");
	ASSERT_EQ(save(abs_path, outside), OK);
	// Loaded once and held for the whole test, so that a load which replaces the resource at this
	// path, or changes it, can be noticed after a row.
	Ref<XmlProps> cached = ResourceLoader::load("res://inside.xml");
	ASSERT_TRUE(cached.is_valid());
	Ref<XmlProps> saved = memnew(XmlProps);
	saved->put("tag", "saved");
	ASSERT_EQ(save("user://saved.xml", saved), OK);

	struct Row {
		const char *what;
		std::string bytes;
		bool loads_outside; // whether the user:// copy loads at all
		std::function<void(const Ref<XmlProps> &, bool)> check; // (resource, restricted)
	};
	const std::vector<Row> rows = {
		{ "script sub-resource", file_of("\t<resource type=\"StubScript\" path=\"local://1\">\n\t</resource>\n\t<main_resource>\n\t\t<resource name=\"s\" resource_type=\"Script\" path=\"local://1\"></resource>\n\t</main_resource>\n", 2), false, nullptr },
		{ "script external reference", file_of("\t<ext_resource path=\"res://script.xml\" type=\"Script\" index=\"0\"></ext_resource>\n\t<main_resource>\n\t\t<resource name=\"s\" external=\"0\"></resource>\n\t</main_resource>\n", 2), false,
		        [](const Ref<XmlProps> &r, bool) { EXPECT_TRUE(RES(r->value("s")).is_valid()); } },
		{ "script behind a plain resource's type", file_of("\t<ext_resource path=\"res://script.xml\" type=\"Resource\" index=\"0\"></ext_resource>\n\t<main_resource>\n\t\t<resource name=\"s\" external=\"0\"></resource>\n\t</main_resource>\n", 2), true,
		        [](const Ref<XmlProps> &r, bool restricted) { EXPECT_EQ(RES(r->value("s")).is_valid(), !restricted); } },
		{ "script by path", main_of("\t\t<resource name=\"s\" resource_type=\"Script\" path=\"res://script.xml\"></resource>"), true,
		        [](const Ref<XmlProps> &r, bool restricted) { EXPECT_EQ(RES(r->value("s")).is_valid(), !restricted); } },
		{ "script property", main_of("\t\t<string name=\"script\"> \"s\" </string>\n\t\t<string name=\"tag\"> \"kept\" </string>"), true,
		        [](const Ref<XmlProps> &r, bool restricted) { EXPECT_EQ(r->has("script"), !restricted); EXPECT_EQ(r->value("tag"), Variant("kept")); } },
		{ "absolute path", main_of("\t\t<resource name=\"abs\" resource_type=\"XmlProps\" path=\"" + abs_path + "\"></resource>"), true,
		        [](const Ref<XmlProps> &r, bool restricted) { EXPECT_EQ(RES(r->value("abs")).is_valid(), !restricted); } },
		{ "climbing external reference", file_of("\t<ext_resource path=\"../../x.xml\" type=\"XmlProps\" index=\"0\"></ext_resource>\n\t<main_resource>\n\t\t<resource name=\"x\" external=\"0\"></resource>\n\t</main_resource>\n", 2), true,
		        [](const Ref<XmlProps> &r, bool) { EXPECT_TRUE(RES(r->value("x")).is_null()); } },
		{ "project resource", main_of("\t\t<resource name=\"in\" resource_type=\"XmlProps\" path=\"res://inside.xml\"></resource>"), true,
		        [](const Ref<XmlProps> &r, bool) { EXPECT_EQ(Ref<XmlProps>(r->value("in"))->value("tag"), Variant("inside")); } },
		{ "user data resource", file_of("\t<ext_resource path=\"user://saved.xml\" type=\"XmlProps\" index=\"0\"></ext_resource>\n\t<main_resource>\n\t\t<resource name=\"listed\" external=\"0\"></resource>\n\t\t<resource name=\"by_path\" resource_type=\"XmlProps\" path=\"user://saved.xml\"></resource>\n\t</main_resource>\n", 2), true,
		        [](const Ref<XmlProps> &r, bool) {
		            // An ASSERT in this function leaves only the function, not the test. That is
		            // enough to keep the lines after it from using a null reference, and the
		            // remaining rows still run.
		            ASSERT_TRUE(RES(r->value("listed")).is_valid());
		            ASSERT_TRUE(RES(r->value("by_path")).is_valid());
		            EXPECT_EQ(Ref<XmlProps>(r->value("listed"))->value("tag"), Variant("saved"));
		            EXPECT_EQ(Ref<XmlProps>(r->value("by_path"))->value("tag"), Variant("saved"));
		        } },
		{ "embedded resource claiming a project path", file_of("\t<resource type=\"XmlProps\" path=\"res://inside.xml\">\n\t\t<string name=\"tag\"> \"planted\" </string>\n\t</resource>\n\t<main_resource>\n\t</main_resource>\n", 2), false, nullptr },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// The same bytes go to both places, so a difference in the outcome can come only from
		// where the file lies. The project copy has to load in each row.
		tmp.write("user/r.xml", row.bytes);
		tmp.write("project/r.xml", row.bytes);
		// With this off, a refused or missing reference becomes null and the load goes on, which
		// is what the checks look at.
		ResourceLoader::set_abort_on_missing_resources(false);
		{
			ReportCapture capture;
			Ref<XmlProps> r = ResourceLoader::load("user://r.xml", "", true);
			EXPECT_EQ(r.is_valid(), row.loads_outside);
			if (r.is_valid() && row.check)
				row.check(r, true);
		}
		{
			ReportCapture capture;
			Ref<XmlProps> r = ResourceLoader::load("res://r.xml", "", true);
			EXPECT_TRUE(r.is_valid());
			if (r.is_valid() && row.check)
				row.check(r, false);
		}
		EXPECT_EQ(cached->value("tag"), Variant("inside"));
		EXPECT_EQ(Ref<XmlProps>(ResourceLoader::load("res://inside.xml"))->value("tag"), Variant("inside"));
	}
}

TEST_F(ResourceFormatXMLTest, MissingExternalReference) {
	const std::string bytes = file_of("\t<ext_resource path=\"res://missing.xml\" type=\"XmlProps\" index=\"0\"></ext_resource>\n\t<main_resource>\n\t\t<resource name=\"m\" external=\"0\"></resource>\n\t</main_resource>\n", 2);
	tmp.write("project/m.xml", bytes);
	Error err;
	// The setting is not touched before this load, so the test relies on it being on at the start,
	// which is why TearDown puts it back.
	EXPECT_TRUE(load("res://m.xml", &err).is_null());

	ResourceLoader::set_abort_on_missing_resources(false);
	ReportCapture capture;
	Ref<XmlProps> res = ResourceLoader::load("res://m.xml", "", true, &err);
	ASSERT_TRUE(res.is_valid());
	EXPECT_TRUE(RES(res->value("m")).is_null());
	// Adding up the comparisons counts the matching reports. The missing file must be reported
	// once, although it appears in the table and is referred to from a property.
	size_t couldnt = 0;
	for (const Report &r : capture.reports)
		couldnt += r.error == "Couldn't load externalresource: res://missing.xml";
	EXPECT_EQ(couldnt, 1u);
}

} // namespace

/* Renaming the dependencies of a file the saver wrote: a path with a scheme
 * other than the project's passes through unless it is the one renamed. */
TEST_F(ResourceFormatXMLTest, RenamingKeepsPathsWithASchemeUnlessRenamed) {
	tmp.make_dir("project/dir");
	// None of these files exists. Setting a path on a new resource is enough for the saver to
	// write it as an external reference, without opening anything at that path.
	const char *const dep_paths[] = { "user://save.tres", "custom://x.res", "user://old.tres", "res://old.xml", "res://dir/near.xml" };
	std::vector<Ref<XmlProps>> deps;
	Ref<XmlProps> main = memnew(XmlProps);
	for (const char *path : dep_paths) {
		Ref<XmlProps> dep = memnew(XmlProps);
		dep->set_path(path);
		// The number is the count before the resource is added, so the properties are named p0 to
		// p4.
		main->put(StringName(String("p") + itos((int)deps.size())), dep);
		deps.push_back(dep);
	}
	ASSERT_EQ(save("res://dir/main.xml", main), OK);
	// Two of the five paths are renamed, one from user data and one from the project. The other
	// three must come through unchanged.
	Map<String, String> map;
	map["user://old.tres"] = "user://new.tres";
	map["res://old.xml"] = "res://new.xml";
	{
		ReportCapture capture;
		ASSERT_EQ(ResourceLoader::rename_dependencies("res://dir/main.xml", map), OK);
	}
	List<String> listed;
	ResourceLoader::get_dependencies("res://dir/main.xml", &listed);
	std::vector<std::string> got;
	for (const List<String>::Element *E = listed.front(); E; E = E->next())
		got.push_back(narrow(E->get()));
	std::sort(got.begin(), got.end());
	EXPECT_EQ(got, (std::vector<std::string>{ "custom://x.res", "res://dir/near.xml", "res://new.xml", "user://new.tres", "user://save.tres" }));
}
