// The global constant table: every row against a golden list built from the
// families' rules, the places where a family starts, the rows whose values
// break their family's order, and lookups outside the table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/global_constants.h"
#include "tests/support/report_capture.h"

namespace {

// Compares the global constant table with a list written independently of it. golden_rows
// assembles that list in table order from two helpers: run for names whose values count up by one,
// and add for rows that follow no such rule. One test walks both lists side by side, another
// checks chosen rows against literal indices, and the last reads outside the range. A row's
// position is its index, so adding or moving one shifts every later row and the indices written in
// the tests.
typedef std::vector<std::pair<std::string, int>> Rows;

// Names given by a space-separated list, values counting up from p_first.
void run(Rows &r_rows, const std::string &p_prefix, const std::string &p_names, int p_first) {
	// With "LEFT TOP" and p_first 0, the first pass stores LEFT as 0 and moves pos to 5; the
	// second finds no space, stores TOP as 1 and moves pos to 9, past the end. Names must be
	// parted by exactly one space, since a doubled space would add a row with an empty name and
	// use up a value.
	size_t pos = 0;
	int value = p_first;
	while (pos < p_names.size()) {
		size_t end = p_names.find(' ', pos);
		if (end == std::string::npos)
			end = p_names.size();
		r_rows.push_back({ p_prefix + p_names.substr(pos, end - pos), value++ });
		// After the last name this is one past the size, which ends the loop.
		pos = end + 1;
	}
}

void add(Rows &r_rows, const Rows &p_rows) {
	r_rows.insert(r_rows.end(), p_rows.begin(), p_rows.end());
}

// The order of the calls below is the order of the table, even where the values jump back, so the
// statements can't be regrouped by value.
Rows golden_rows() {
	// Base of the special keys, equal to the SPKEY row; their values are this plus a small offset,
	// so they lie far above the character codes used further down.
	const int sp = 0x1000000;
	Rows rows;
	run(rows, "MARGIN_", "LEFT TOP RIGHT BOTTOM", 0);
	// These two count down, so run can't produce them.
	add(rows, { { "VERTICAL", 1 }, { "HORIZONTAL", 0 } });
	run(rows, "HALIGN_", "LEFT CENTER RIGHT", 0);
	run(rows, "VALIGN_", "TOP CENTER BOTTOM", 0);
	add(rows, { { "SPKEY", sp } });
	// 43 names, so KEY_F16 ends at sp + 0x2B and KEY_SUPER_L, two calls below, takes up the next
	// value.
	run(rows, "KEY_", "ESCAPE TAB BACKTAB BACKSPACE RETURN ENTER INSERT DELETE PAUSE PRINT SYSREQ CLEAR HOME END LEFT UP RIGHT DOWN PAGEUP PAGEDOWN SHIFT CONTROL META ALT CAPSLOCK NUMLOCK SCROLLLOCK F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 F13 F14 F15 F16", sp + 1);
	// These rows come before KEY_SUPER_L in the table although their values, sp + 0x80 to sp +
	// 0x8F, are higher.
	run(rows, "KEY_KP_", "ENTER MULTIPLY DIVIDE SUBTRACT PERIOD ADD 0 1 2 3 4 5 6 7 8 9", sp + 0x80);
	run(rows, "KEY_", "SUPER_L SUPER_R MENU HYPER_L HYPER_R HELP DIRECTION_L DIRECTION_R", sp + 0x2C);
	run(rows, "KEY_", "BACK FORWARD STOP REFRESH VOLUMEDOWN VOLUMEMUTE VOLUMEUP BASSBOOST BASSUP BASSDOWN TREBLEUP TREBLEDOWN MEDIAPLAY MEDIASTOP MEDIAPREVIOUS MEDIANEXT MEDIARECORD HOMEPAGE FAVORITES SEARCH STANDBY OPENURL LAUNCHMAIL LAUNCHMEDIA LAUNCH0 LAUNCH1 LAUNCH2 LAUNCH3 LAUNCH4 LAUNCH5 LAUNCH6 LAUNCH7 LAUNCH8 LAUNCH9 LAUNCHA LAUNCHB LAUNCHC LAUNCHD LAUNCHE LAUNCHF", sp + 0x40);
	add(rows, { { "KEY_UNKNOWN", 0x1FFFFFF } });
	// From here a key's value is its character code: 16 names from 0x20 to 0x2F, just short of
	// '0'.
	run(rows, "KEY_", "SPACE EXCLAM QUOTEDBL NUMBERSIGN DOLLAR PERCENT AMPERSAND APOSTROPHE PARENLEFT PARENRIGHT ASTERISK PLUS COMMA MINUS PERIOD SLASH", ' ');
	// Adding a char to a string appends the character, while the second field takes its code: the
	// first pass gives KEY_0 the value 48.
	for (char c = '0'; c <= '9'; c++)
		add(rows, { { std::string("KEY_") + c, c } });
	run(rows, "KEY_", "COLON SEMICOLON LESS EQUAL GREATER QUESTION AT", ':');
	for (char c = 'A'; c <= 'Z'; c++)
		add(rows, { { std::string("KEY_") + c, c } });
	// Ends at 0x60. The next run starts at '{', 0x7B, because lower-case letters have no rows of
	// their own.
	run(rows, "KEY_", "BRACKETLEFT BACKSLASH BRACKETRIGHT ASCIICIRCUM UNDERSCORE QUOTELEFT", '[');
	run(rows, "KEY_", "BRACELEFT BAR BRACERIGHT ASCIITILDE", '{');
	run(rows, "KEY_", "NOBREAKSPACE EXCLAMDOWN CENT STERLING CURRENCY YEN BROKENBAR SECTION DIAERESIS COPYRIGHT ORDFEMININE GUILLEMOTLEFT NOTSIGN HYPHEN REGISTERED MACRON DEGREE PLUSMINUS TWOSUPERIOR THREESUPERIOR ACUTE MU PARAGRAPH PERIODCENTERED CEDILLA ONESUPERIOR MASCULINE GUILLEMOTRIGHT ONEQUARTER ONEHALF THREEQUARTERS QUESTIONDOWN", 0xA0);
	// 32 names that end at 0xDF, with KEY_MULTIPLY at 0xD7. Above them only 0xF7 and 0xFF have
	// rows, hence the single entries that follow.
	run(rows, "KEY_", "AGRAVE AACUTE ACIRCUMFLEX ATILDE ADIAERESIS ARING AE CCEDILLA EGRAVE EACUTE ECIRCUMFLEX EDIAERESIS IGRAVE IACUTE ICIRCUMFLEX IDIAERESIS ETH NTILDE OGRAVE OACUTE OCIRCUMFLEX OTILDE ODIAERESIS MULTIPLY OOBLIQUE UGRAVE UACUTE UCIRCUMFLEX UDIAERESIS YACUTE THORN SSHARP", 0xC0);
	add(rows, { { "KEY_DIVISION", 0xF7 }, { "KEY_YDIAERESIS", 0xFF } });
	// Values are signed ints, so the mask of bits 24 to 31, 0xFF000000, is written as -16777216.
	// The code mask covers bits 0 to 24, so both masks contain bit 24. CTRL and CMD share bit 28.
	add(rows, { { "KEY_CODE_MASK", 0x1FFFFFF }, { "KEY_MODIFIER_MASK", -16777216 }, { "KEY_MASK_SHIFT", 1 << 25 }, { "KEY_MASK_ALT", 1 << 26 }, { "KEY_MASK_META", 1 << 27 }, { "KEY_MASK_CTRL", 1 << 28 }, { "KEY_MASK_CMD", 1 << 28 }, { "KEY_MASK_KPAD", 1 << 29 }, { "KEY_MASK_GROUP_SWITCH", 1 << 30 } });
	run(rows, "BUTTON_", "LEFT RIGHT MIDDLE WHEEL_UP WHEEL_DOWN WHEEL_LEFT WHEEL_RIGHT", 1);
	// Each mask is 1 shifted left by the button's number less one: MIDDLE is button 3, so 1 << 2
	// gives 4.
	add(rows, { { "BUTTON_MASK_LEFT", 1 }, { "BUTTON_MASK_RIGHT", 2 }, { "BUTTON_MASK_MIDDLE", 4 } });
	run(rows, "JOY_BUTTON_", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 MAX", 0);
	// Names from several pad layouts share the four values 0 to 3; for example 1 is JOY_SNES_A,
	// JOY_SONY_CIRCLE and JOY_XBOX_B.
	add(rows, { { "JOY_SNES_A", 1 }, { "JOY_SNES_B", 0 }, { "JOY_SNES_X", 3 }, { "JOY_SNES_Y", 2 }, { "JOY_SONY_CIRCLE", 1 }, { "JOY_SONY_X", 0 }, { "JOY_SONY_SQUARE", 2 }, { "JOY_SONY_TRIANGLE", 3 }, { "JOY_SEGA_B", 1 }, { "JOY_SEGA_A", 0 }, { "JOY_SEGA_X", 2 }, { "JOY_SEGA_Y", 3 }, { "JOY_XBOX_B", 1 }, { "JOY_XBOX_A", 0 }, { "JOY_XBOX_X", 2 }, { "JOY_XBOX_Y", 3 }, { "JOY_DS_A", 1 }, { "JOY_DS_B", 0 }, { "JOY_DS_X", 3 }, { "JOY_DS_Y", 2 } });
	run(rows, "JOY_", "SELECT START DPAD_UP DPAD_DOWN DPAD_LEFT DPAD_RIGHT", 10);
	// Left and right alternate, even and odd, and fill 4 to 9 between the face buttons and
	// JOY_SELECT at 10.
	add(rows, { { "JOY_L", 4 }, { "JOY_L2", 6 }, { "JOY_L3", 8 }, { "JOY_R", 5 }, { "JOY_R2", 7 }, { "JOY_R3", 9 } });
	run(rows, "JOY_AXIS_", "0 1 2 3 4 5 6 7 MAX", 0);
	run(rows, "JOY_ANALOG_", "0_X 0_Y 1_X 1_Y 2_X 2_Y L2 R2", 0);
	run(rows, "", "OK FAILED ERR_UNAVAILABLE ERR_UNCONFIGURED ERR_UNAUTHORIZED ERR_PARAMETER_RANGE_ERROR ERR_OUT_OF_MEMORY ERR_FILE_NOT_FOUND ERR_FILE_BAD_DRIVE ERR_FILE_BAD_PATH ERR_FILE_NO_PERMISSION ERR_FILE_ALREADY_IN_USE ERR_FILE_CANT_OPEN ERR_FILE_CANT_WRITE ERR_FILE_CANT_READ ERR_FILE_UNRECOGNIZED ERR_FILE_CORRUPT ERR_FILE_MISSING_DEPENDENCIES ERR_FILE_EOF ERR_CANT_OPEN ERR_CANT_CREATE", 0);
	// Stands between 20 and 21 in the table with a value of 43, so the error codes can't be built
	// as one run.
	add(rows, { { "ERR_PARSE_ERROR", 43 } });
	run(rows, "", "ERROR_QUERY_FAILED ERR_ALREADY_IN_USE ERR_LOCKED ERR_TIMEOUT", 21);
	add(rows, { { "ERR_CANT_AQUIRE_RESOURCE", 28 } });
	run(rows, "ERR_", "INVALID_DATA INVALID_PARAMETER ALREADY_EXISTS DOES_NOT_EXIST DATABASE_CANT_READ DATABASE_CANT_WRITE COMPILATION_FAILED METHOD_NOT_FOUND LINK_FAILED SCRIPT_FAILED CYCLIC_LINK", 30);
	add(rows, { { "ERR_BUSY", 44 }, { "ERR_HELP", 46 }, { "ERR_BUG", 47 }, { "ERR_WTF", 49 } });
	run(rows, "PROPERTY_HINT_", "NONE RANGE EXP_RANGE ENUM EXP_EASING LENGTH", 0);
	// Starts at 7 because the previous run ends at 5 and no row has the value 6.
	run(rows, "PROPERTY_HINT_", "KEY_ACCEL FLAGS ALL_FLAGS FILE DIR GLOBAL_FILE GLOBAL_DIR RESOURCE_TYPE MULTILINE_TEXT COLOR_NO_ALPHA IMAGE_COMPRESS_LOSSY IMAGE_COMPRESS_LOSSLESS", 7);
	const char *usages[] = { "STORAGE", "EDITOR", "NETWORK", "EDITOR_HELPER", "CHECKABLE", "CHECKED", "INTERNATIONALIZED", "BUNDLE", "CATEGORY", "STORE_IF_NONZERO", "STORE_IF_NONONE", "NO_INSTANCE_STATE", "RESTART_IF_CHANGED", "SCRIPT_VARIABLE" };
	for (int i = 0; i < 14; i++)
		add(rows, { { std::string("PROPERTY_USAGE_") + usages[i], 1 << i } });
	// Sums of the flags above: 7 is STORAGE, EDITOR and NETWORK (1 + 2 + 4), 71 adds
	// INTERNATIONALIZED (64), and 5 is 7 without EDITOR.
	add(rows, { { "PROPERTY_USAGE_DEFAULT", 7 }, { "PROPERTY_USAGE_DEFAULT_INTL", 71 }, { "PROPERTY_USAGE_NOEDITOR", 5 } });
	const char *method_flags[] = { "NORMAL", "EDITOR", "NOSCRIPT", "CONST", "REVERSE", "VIRTUAL", "FROM_SCRIPT" };
	for (int i = 0; i < 7; i++)
		add(rows, { { std::string("METHOD_FLAG_") + method_flags[i], 1 << i } });
	add(rows, { { "METHOD_FLAGS_DEFAULT", 1 } });
	run(rows, "TYPE_", "NIL BOOL INT REAL STRING VECTOR2 RECT2 VECTOR3 MATRIX32 PLANE QUAT AABB MATRIX3 TRANSFORM COLOR IMAGE NODE_PATH RID OBJECT INPUT_EVENT DICTIONARY ARRAY RAW_ARRAY INT_ARRAY REAL_ARRAY STRING_ARRAY VECTOR2_ARRAY VECTOR3_ARRAY COLOR_ARRAY MAX", 0);
	return rows;
}

} // namespace

TEST(GlobalConstants, EveryRowMatchesTheGoldenList) {
	const Rows golden = golden_rows();
	// Fatal checks, because the loop below indexes golden up to 455.
	ASSERT_EQ(golden.size(), 456u);
	ASSERT_EQ(GlobalConstants::get_global_constant_count(), 456);
	std::set<std::string> names;
	for (int i = 0; i < 456; i++) {
		SCOPED_TRACE("row " + std::to_string(i));
		EXPECT_EQ(GlobalConstants::get_global_constant_name(i), golden[i].first);
		EXPECT_EQ(GlobalConstants::get_global_constant_value(i), golden[i].second);
		names.insert(GlobalConstants::get_global_constant_name(i));
	}
	EXPECT_EQ(names.size(), 456u); // names are unique though values repeat
}

TEST(GlobalConstants, FamiliesStartAtTheirRows) {
	// Row numbers are literals, not taken from golden_rows, so a row lost or added there shows up
	// at the first family after it.
	const struct {
		int row;
		const char *name;
		int value;
	} rows[] = {
		{ 0, "MARGIN_LEFT", 0 },
		{ 4, "VERTICAL", 1 },
		{ 6, "HALIGN_LEFT", 0 },
		{ 12, "SPKEY", 0x1000000 },
		{ 13, "KEY_ESCAPE", 0x1000001 },
		{ 56, "KEY_KP_ENTER", 0x1000080 },
		{ 72, "KEY_SUPER_L", 0x100002C },
		{ 80, "KEY_BACK", 0x1000040 },
		{ 120, "KEY_UNKNOWN", 0x1FFFFFF },
		{ 121, "KEY_SPACE", 0x20 },
		{ 186, "KEY_BRACELEFT", 0x7B },
		{ 190, "KEY_NOBREAKSPACE", 0xA0 },
		{ 254, "KEY_DIVISION", 0xF7 },
		{ 256, "KEY_CODE_MASK", 0x1FFFFFF },
		{ 257, "KEY_MODIFIER_MASK", -16777216 },
		{ 265, "BUTTON_LEFT", 1 },
		{ 275, "JOY_BUTTON_0", 0 },
		{ 324, "JOY_AXIS_0", 0 },
		{ 341, "OK", 0 },
		{ 362, "ERR_PARSE_ERROR", 43 },
		{ 363, "ERROR_QUERY_FAILED", 21 },
		{ 383, "PROPERTY_HINT_NONE", 0 },
		{ 401, "PROPERTY_USAGE_STORAGE", 1 },
		{ 418, "METHOD_FLAG_NORMAL", 1 },
		{ 426, "TYPE_NIL", 0 },
		{ 455, "TYPE_MAX", 29 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_STREQ(GlobalConstants::get_global_constant_name(row.row), row.name);
		EXPECT_EQ(GlobalConstants::get_global_constant_value(row.row), row.value);
	}
	// Rows 12 and 13 are SPKEY and KEY_ESCAPE: the first special key is the base plus one.
	EXPECT_EQ(GlobalConstants::get_global_constant_value(12) + 1, GlobalConstants::get_global_constant_value(13));
	EXPECT_EQ(GlobalConstants::get_global_constant_value(261), GlobalConstants::get_global_constant_value(262)); // CTRL and CMD
}

TEST(GlobalConstants, IndexOutsideTheTableReportsAndReadsEmpty) {
	// -1 and 456 are the nearest indices on either side of the valid range 0 to 455.
	for (int index : { -1, 456, 100000 }) {
		SCOPED_TRACE(index);
		ReportCapture capture;
		EXPECT_STREQ(GlobalConstants::get_global_constant_name(index), "");
		EXPECT_EQ(GlobalConstants::get_global_constant_value(index), 0);
		// Two equal messages, one for the name lookup and one for the value lookup.
		EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "Index p_idx out of size (GLOBAL_CONSTANT_COUNT)."));
		EXPECT_EQ(capture.last().file, "core/global_constants.cpp");
	}
}
