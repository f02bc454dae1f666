// Whole files in the text form: tag headers (simple and full), key = value
// lines, comments and line counts, and the older settings forms.
#include <gtest/gtest.h>

#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "tests/core/variant_parser_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// Runs small whole texts through VariantParser and compares the outcome with expected text. One
// shared table goes through a string stream and then a file stream, so both sources must give the
// same items, last error and line count. read_items flattens each tag or assignment to one string
// and expect_items compares the finished run. The other tests call the parser on single tags and
// on the older settings forms, where one message or one event field matters.
typedef VariantParser VP;

/* One item of a file as a line of text: "[name] field=value ..." for a tag,
 * "key=value" for an assignment, "!message" for a failure. */
struct ItemRun {
	std::vector<std::string> items;
	Error err = OK;
	// Passed by reference to each call, so it adds up the newlines of the whole text from 0: a
	// text that ends on its third line gives 2.
	int line = 0;
};

ItemRun read_items(VP::Stream *p_stream, bool p_simple) {
	ItemRun run;
	// The bound makes a parser that keeps returning OK without using up text fail the test instead
	// of hanging it.
	for (int guard = 0; guard < 100; guard++) {
		VP::Tag tag;
		String key;
		Variant value;
		String message;
		run.err = VP::parse_tag_assign_eof(p_stream, run.line, message, tag, key, value, nullptr, VP::ResourcePaths::outside(), p_simple);
		// Must come before the general check: a clean end is not OK either, and would be logged as
		// a "!" item.
		if (run.err == ERR_FILE_EOF)
			return run;
		if (run.err != OK) {
			run.items.push_back("!" + utf8_of(message));
			return run;
		}
		// key is new in each pass, so an empty one after OK means a tag. An assignment cannot look
		// like that, because an empty quoted key fails with "Expected key".
		if (key.empty()) {
			std::string item = "[" + utf8_of(tag.name) + "]";
			for (Map<String, Variant>::Element *E = tag.fields.front(); E; E = E->next())
				item += " " + utf8_of(E->key()) + "=" + write_text(E->get());
			run.items.push_back(item);
		} else {
			run.items.push_back(utf8_of(key) + "=" + write_text(value));
		}
	}
	ADD_FAILURE() << "no end";
	return run;
}

struct FileRow {
	const char *text;
	bool simple;
	std::vector<std::string> items;
	Error err; // of the last call
	int lines;
};

// Simple rows take the trimmed text up to ']' as the tag name. Full rows read a name and then
// fields with parsed values, so in "[a v=[ 1, 2 ] ]" the first ']' closes the array and the second
// the tag. A bare key loses its blanks ("my key" gives "mykey"), a quoted one keeps them, and a
// quoted part replaces what stood before it: x"q" gives "q".
std::vector<FileRow> file_table() {
	return {
		{ "", true, {}, ERR_FILE_EOF, 0 },
		{ "; only\n\n  ; comments\n\n", true, {}, ERR_FILE_EOF, 4 },
		{ "; no newline at the end", true, {}, ERR_FILE_EOF, 0 },
		{ "speed = 4\nmy key = 1\n\"my key\" = 2\n", true, { "speed=4", "mykey=1", "my key=2" }, ERR_FILE_EOF, 3 },
		{ "\"a\"b = 1\nx\"q\" = 2", true, { "ab=1", "q=2" }, ERR_FILE_EOF, 1 },
		{ "[ my section ]\nkey=\"v\" ; note\n[other]", true, { "[my section]", "key=\"v\"", "[other]" }, ERR_FILE_EOF, 2 },
		{ "a[b] = 1", true, { "a[b]=1" }, ERR_FILE_EOF, 0 },
		{ "[node name=\"a\" parent=\".\"]\n[x.y:z]", false, { "[node] name=\"a\" parent=\".\"", "[x.y:z]" }, ERR_FILE_EOF, 1 },
		{ "[a n=1 n=2]", false, { "[a] n=2" }, ERR_FILE_EOF, 0 },
		{ "[a v=[ 1,\n2 ] ]", false, { "[a] v=[ 1, 2 ]" }, ERR_FILE_EOF, 1 },
		// Failures.
		{ "= 1", true, { "!Expected key" }, ERR_PARSE_ERROR, 0 },
		{ "\"\" = 1", true, { "!Expected key" }, ERR_PARSE_ERROR, 0 },
		{ "k = ", true, { "!Expected value, got EOF." }, ERR_PARSE_ERROR, 0 },
		// The end inside a key or after it, before its "=": the line was cut.
		{ "a = 1\npartial key", true, { "a=1", "!Unexpected End of File while parsing assignment" }, ERR_FILE_CORRUPT, 1 },
		{ "key \n", true, { "!Unexpected End of File while parsing assignment" }, ERR_FILE_CORRUPT, 1 },
		{ "key ; a comment", true, { "!Unexpected End of File while parsing assignment" }, ERR_FILE_CORRUPT, 0 },
		{ "\"quoted key\"", false, { "!Unexpected End of File while parsing assignment" }, ERR_FILE_CORRUPT, 0 },
		{ "k = 'x'", true, { "!Expected value, got ERROR." }, ERR_PARSE_ERROR, 0 },
		{ "\"open = 1", true, { "!Unterminated String" }, ERR_PARSE_ERROR, 0 },
		{ "[open", true, { "!Unexpected EOF while parsing simple tag" }, ERR_PARSE_ERROR, 0 },
		{ "[5]", false, { "!Expected identifier (tag name)" }, ERR_PARSE_ERROR, 0 },
		{ "[a n=1 .b]", false, { "!Expected Identifier" }, ERR_PARSE_ERROR, 0 },
		{ "[a. 5]", false, { "!Expected Identifier" }, ERR_PARSE_ERROR, 0 },
		{ "[a 5=1]", false, { "!Expected Identifier" }, ERR_PARSE_ERROR, 0 },
		{ "[a n=]", false, { "!Expected value, got ']'." }, ERR_PARSE_ERROR, 0 },
	};
}

void expect_items(const FileRow &p_row, const ItemRun &p_run, const char *p_source) {
	SCOPED_TRACE(std::string(p_source) + ": " + p_row.text);
	EXPECT_EQ(p_run.items, p_row.items);
	EXPECT_EQ(p_run.err, p_row.err);
	EXPECT_EQ(p_run.line, p_row.lines);
}

TEST(VariantParserTags, FromStrings) {
	for (const FileRow &row : file_table()) {
		VP::StreamString ss;
		ss.text = row.text;
		expect_items(row, read_items(&ss, row.simple), "string");
	}
}

TEST(VariantParserTags, FromFiles) {
	for (const FileRow &row : file_table()) {
		TextFile tf(row.text);
		expect_items(row, read_items(&tf.stream, row.simple), "file");
	}
}

// This text is not in file_table because the two sources give different errors for it, while the
// rows there must agree.
TEST(VariantParserTags, FullTagEndsInsideAFile) {
	// A file knows its end; a string stream only shows it as the EOF token.
	TextFile tf("[a n=1");
	VP::Tag tag;
	int line = 0;
	String message;
	EXPECT_EQ(VP::parse_tag(&tf.stream, line, message, tag, nullptr, VP::ResourcePaths::project()), ERR_FILE_CORRUPT);
	EXPECT_EQ(message, "Unexpected End of File while parsing tag: a");

	VP::StreamString ss;
	ss.text = "[a n=1";
	EXPECT_EQ(VP::parse_tag(&ss, line, message, tag, nullptr, VP::ResourcePaths::project()), ERR_PARSE_ERROR);
	EXPECT_EQ(message, "Expected Identifier");
}

TEST(VariantParserTags, ParseTag) {
	VP::StreamString ss;
	VP::Tag tag;
	tag.fields["stale"] = 1;
	int line = 0;
	String message;

	ss.text = "";
	EXPECT_EQ(VP::parse_tag(&ss, line, message, tag, nullptr, VP::ResourcePaths::project()), ERR_FILE_EOF);

	// A fresh stream resets the read position along with the text. Setting only the text would go
	// on from the old position.
	ss = VP::StreamString();
	ss.text = "x";
	EXPECT_EQ(VP::parse_tag(&ss, line, message, tag, nullptr, VP::ResourcePaths::project()), ERR_PARSE_ERROR);
	EXPECT_EQ(message, "Expected '['");

	// A field without '=' fails, naming the field.
	ss = VP::StreamString();
	ss.text = "[a n 1]";
	EXPECT_EQ(VP::parse_tag(&ss, line, message, tag, nullptr, VP::ResourcePaths::project()), ERR_PARSE_ERROR);
	EXPECT_EQ(message, "Expected '=' after the field 'n'");
	EXPECT_EQ(tag.fields.size(), 0); // cleared before reading

	// _parse_tag gets the first token from its caller, so the token is made by hand here: a '{'
	// where a tag needs '['.
	VP::Token token;
	token.kind = VP::TOKEN_BRACE_OPEN;
	EXPECT_EQ(VP::_parse_tag(token, &ss, line, message, tag, nullptr, VP::ResourcePaths::project()), ERR_PARSE_ERROR);
	EXPECT_EQ(message, "Expected '['");
}

InputEvent event(int p_type, int p_device) {
	InputEvent ie;
	ie.type = p_type;
	ie.device = p_device;
	return ie;
}

TEST(VariantParserTags, OldSettingsForms) {
	struct Row {
		const char *text;
		InputEvent event;
	};
	InputEvent k5 = event(InputEvent::KEY, 0);
	// The number 5 is not above 9, so it names a digit key: 48 + 5 = 53, which is '5'. 65 is above
	// 9 and is taken as the scancode itself. By the same rule -3 gives 48 - 3 = 45, which is '-'.
	k5.key.scancode = '5';
	InputEvent k65 = event(InputEvent::KEY, 0);
	k65.key.scancode = 65;
	InputEvent ka = k65;
	ka.key.mod.shift = true;
	ka.key.mod.control = true;
	InputEvent kesc = event(InputEvent::KEY, 0);
	kesc.key.scancode = KEY_ESCAPE;
	kesc.key.mod.alt = true;
	kesc.key.mod.meta = true;
	InputEvent kminus = event(InputEvent::KEY, 0);
	kminus.key.scancode = '-';
	InputEvent kunknown = event(InputEvent::KEY, 0);
	InputEvent mb = event(InputEvent::MOUSE_BUTTON, 0);
	mb.mouse_button.button_index = 1;
	InputEvent jb = event(InputEvent::JOYSTICK_BUTTON, 2);
	jb.joy_button.button_index = 3;
	// The second number of jaxis holds both axis and direction: half of it is the axis, and an odd
	// number means +1, an even one -1. So 3 gives axis 1 with +1, and 2 gives axis 1 with -1.
	InputEvent jplus = event(InputEvent::JOYSTICK_MOTION, 0);
	jplus.joy_motion.axis = 1;
	jplus.joy_motion.axis_value = 1;
	InputEvent jminus = jplus;
	jminus.joy_motion.axis_value = -1;
	// Halving rounds down, also below zero: -3 gives axis -2, not -1, and being odd it gives +1.
	InputEvent jneg = event(InputEvent::JOYSTICK_MOTION, 1);
	jneg.joy_motion.axis = -2;
	jneg.joy_motion.axis_value = 1;

	Row rows[] = {
		{ "key(5)", k5 },
		{ "key(65)", k65 },
		{ "key( A , cs )", ka },
		{ "key(Escape, am)", kesc },
		{ "key(-3)", kminus }, // 9 or less names a digit key, 48 up
		{ "key(nosuch)", kunknown },
		{ "mbutton(0, 1)", mb },
		{ "jbutton(2,3)", jb },
		{ "jaxis(0, 3)", jplus },
		{ "jaxis(0, 2)", jminus },
		{ "jaxis(1, -3)", jneg },
	};
	for (const Row &row : rows) {
		ParseResult r = parse_text(row.text);
		ASSERT_EQ(r.err, OK) << row.text << ": " << r.message;
		InputEvent ie = r.value;
		EXPECT_TRUE(ie == row.event) << row.text;
		// EXPECT_TRUE on the whole event prints no fields, so this check shows both device numbers
		// when they differ.
		EXPECT_EQ(ie.device, row.event.device) << row.text;
	}

	ParseResult r = parse_text("img(any text, 1, 2)");
	ASSERT_EQ(r.err, OK);
	EXPECT_EQ(r.value.get_type(), Variant::IMAGE);
	EXPECT_TRUE(Image(r.value).empty());

	r = parse_text("key(\n5\n)");
	EXPECT_EQ(r.err, OK);
	EXPECT_EQ(r.line, 2);
}

TEST(VariantParserTags, OldSettingsFormFailures) {
	struct Row {
		const char *text;
		const char *message;
	} rows[] = {
		{ "key 5", "Expected '(' in old-style engine.cfg construct" },
		{ "img 5", "Expected '(' in old-style engine.cfg construct" },
		{ "key(5", "Unexpected EOF while parsing old-style engine.cfg construct" },
		{ "img(5", "Unexpected EOF in old style engine.cfg img()" },
	};
	for (const Row &row : rows) {
		for (int from_file = 0; from_file < 2; from_file++) {
			// Both sources must give the same message here. Even a file that ends inside the
			// parentheses is a parse error, not ERR_FILE_CORRUPT as for a cut tag.
			ParseResult r = from_file ? parse_file(row.text) : parse_text(row.text);
			EXPECT_EQ(r.err, ERR_PARSE_ERROR) << row.text;
			EXPECT_EQ(r.message, row.message) << row.text;
		}
	}

	// A wrong argument count is a failed check, reported, with no message.
	struct CountRow {
		const char *text;
		// Null means that the call must succeed. Otherwise this is the parser's condition as
		// printed, blanks included, so rewording that condition in the parser changes the expected
		// text.
		const char *report;
	} counts[] = {
		{ "key()", nullptr },
		{ "key(1, 2, 3)", "Condition ' params.size()!=1 && params.size()!=2 ' is true. returned: ERR_PARSE_ERROR" },
		{ "mbutton(1)", "Condition ' params.size()!=2 ' is true. returned: ERR_PARSE_ERROR" },
		{ "jbutton(1, 2, 3)", "Condition ' params.size()!=2 ' is true. returned: ERR_PARSE_ERROR" },
		{ "jaxis(1)", "Condition ' params.size()!=2 ' is true. returned: ERR_PARSE_ERROR" },
	};
	for (const CountRow &row : counts) {
		ReportCapture capture;
		VP::StreamString ss;
		ss.text = row.text;
		Variant value;
		// Preset so that a message left alone can be told from one set to empty.
		String message = "untouched";
		int line = 0;
		Error err = VP::parse(&ss, value, message, line, nullptr, VP::ResourcePaths::project());
		if (!row.report) {
			// "key()" has one empty argument: the unknown key 0.
			EXPECT_EQ(err, OK);
			continue;
		}
		EXPECT_EQ(err, ERR_PARSE_ERROR) << row.text;
		EXPECT_EQ(message, "untouched") << row.text;
		ASSERT_EQ(capture.count(), 1u) << row.text;
		EXPECT_EQ(capture.last().error, row.report);
		EXPECT_EQ(capture.last().file, "core/variant_parser.cpp");
	}
}

} // namespace
