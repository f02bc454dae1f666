// The key-name table and its lookups: row order, names and codes, the text of a
// code with modifiers, the case-blind reverse lookup and the remapping of keys
// for the other Latin keyboard layouts.
#include <gtest/gtest.h>

#include <vector>

#include "core/os/keyboard.h"
#include "core/ustring.h"
#include "tests/support/test_os.h"

TEST(Keyboard, TableRows) {
	ASSERT_EQ(keycode_get_count(), 242);
	struct Row {
		int index;
		int code;
		const char *name;
	} rows[] = {
		{ 0, KEY_ESCAPE, "Escape" },
		{ 42, KEY_F16, "F16" },
		{ 43, KEY_KP_ENTER, "Kp Enter" },
		{ 58, KEY_KP_9, "Kp 9" },
		{ 59, KEY_SUPER_L, "Super L" },
		{ 66, KEY_DIRECTION_R, "Direction R" },
		{ 67, KEY_BACK, "Back" },
		{ 87, KEY_STANDBY, "StandBy" },
		{ 88, KEY_LAUNCHMAIL, "LaunchMail" },
		{ 105, KEY_LAUNCHF, "LaunchF" },
		{ 106, KEY_UNKNOWN, "Unknown" },
		{ 107, KEY_SPACE, "Space" },
		{ 123, KEY_0, "0" },
		{ 140, KEY_A, "A" },
		{ 171, KEY_QUOTELEFT, "QuoteLeft" },
		{ 172, KEY_BRACELEFT, "BraceLeft" },
		{ 175, KEY_ASCIITILDE, "AsciiTilde" },
		{ 176, KEY_NOBREAKSPACE, "NoBreakSpace" },
		{ 210, KEY_ACIRCUMFLEX, "AcircumFlex" },
		{ 239, KEY_SSHARP, "Ssharp" },
		{ 240, KEY_DIVISION, "Division" },
		{ 241, KEY_YDIAERESIS, "Ydiaeresis" },
	};
	for (const Row &row : rows) {
		EXPECT_EQ(keycode_get_value_by_index(row.index), row.code) << row.index;
		EXPECT_STREQ(keycode_get_name_by_index(row.index), row.name) << row.index;
	}
	// Outside the rows: 0 and no name, never a read past the table.
	for (int index : std::initializer_list<int>{ -1, 242, 243, 1 << 30, -2147483647 - 1 }) {
		EXPECT_EQ(keycode_get_value_by_index(index), 0) << index;
		EXPECT_EQ(keycode_get_name_by_index(index), nullptr) << index;
	}
	// Codes and names are unique, and each name finds its own row.
	for (int i = 0; i < keycode_get_count(); i++)
		EXPECT_EQ(find_keycode(keycode_get_name_by_index(i)), keycode_get_value_by_index(i)) << i;
}

TEST(Keyboard, Masks) {
	EXPECT_EQ(SPKEY + 1, KEY_ESCAPE);
	EXPECT_EQ(KEY_MASK_CMD, KEY_MASK_CTRL);
	EXPECT_EQ((int)KEY_MODIFIER_MASK, -16777216);
	EXPECT_EQ(KEY_CODE_MASK, KEY_UNKNOWN);
	EXPECT_EQ(KEY_MASK_SHIFT, 0x2000000);
	EXPECT_EQ(KEY_MASK_GROUP_SWITCH, 0x40000000);
}

TEST(Keyboard, CodeText) {
	struct Row {
		uint32_t code;
		String text;
	} rows[] = {
		{ KEY_A | KEY_MASK_CTRL | KEY_MASK_SHIFT, "Shift+Ctrl+A" },
		{ KEY_ESCAPE | KEY_MASK_ALT | KEY_MASK_META, "Alt+Meta+Escape" },
		{ KEY_F1 | KEY_MASK_KPAD | KEY_MASK_GROUP_SWITCH, "F1" },
		{ 0x61, "a" }, // no row: the character itself
		{ KEY_OPENURL, String::chr(KEY_OPENURL) },
		{ 0, "" },
		{ KEY_MASK_SHIFT, "Shift+" },
	};
	for (const Row &row : rows)
		EXPECT_TRUE(keycode_get_string(row.code) == row.text) << row.code;
	// Every row's code gives its name, bare and after the modifiers.
	for (int i = 0; i < keycode_get_count(); i++) {
		uint32_t code = keycode_get_value_by_index(i);
		String name = keycode_get_name_by_index(i);
		EXPECT_TRUE(keycode_get_string(code) == name) << i;
		EXPECT_TRUE(keycode_get_string(code | KEY_MASK_ALT | KEY_MASK_KPAD) == "Alt+" + name) << i;
	}
	// Codes without a row near the rows' ranges are their own character.
	for (uint32_t code : std::initializer_list<uint32_t>{ 0x7f, 0x9f, 0xe0, 0xfe, 0x100, 0x1234 })
		EXPECT_TRUE(keycode_get_string(code) == String::chr(code)) << code;
}

TEST(Keyboard, FindIgnoresCase) {
	struct Row {
		const char *name;
		int code;
	} rows[] = {
		{ "escape", KEY_ESCAPE },
		{ "ESCAPE", KEY_ESCAPE },
		{ "kp 5", KEY_KP_5 },
		{ "a", KEY_A },
		{ "", 0 },
		{ "Shift+A", 0 },
		{ "Escape ", 0 },
		{ "Esc", 0 },
	};
	for (const Row &row : rows)
		EXPECT_EQ(find_keycode(row.name), row.code) << row.name;
}

TEST(Keyboard, Unicode) {
	EXPECT_FALSE(keycode_has_unicode(KEY_KP_ENTER));
	EXPECT_FALSE(keycode_has_unicode(KEY_ESCAPE));
	EXPECT_FALSE(keycode_has_unicode(KEY_DIRECTION_R));
	EXPECT_FALSE(keycode_has_unicode(KEY_LAUNCHF));
	EXPECT_TRUE(keycode_has_unicode(KEY_KP_5));
	// The three ranges without a character, each edge on both sides.
	struct Range {
		uint32_t first, last;
	} none[] = { { 0x1000001, 0x1000033 }, { 0x1000040, 0x1000067 }, { 0x1000080, 0x1000080 } };
	for (const Range &r : none) {
		EXPECT_TRUE(keycode_has_unicode(r.first - 1)) << r.first;
		EXPECT_FALSE(keycode_has_unicode(r.first)) << r.first;
		EXPECT_FALSE(keycode_has_unicode(r.last)) << r.last;
		EXPECT_TRUE(keycode_has_unicode(r.last + 1)) << r.last;
	}
	EXPECT_TRUE(keycode_has_unicode(KEY_UNKNOWN));
	EXPECT_TRUE(keycode_has_unicode(KEY_A));
	EXPECT_TRUE(keycode_has_unicode(KEY_ESCAPE | KEY_MASK_SHIFT));
}

OS_Test *test_os();

namespace {

/* The variant of the test OS for one scope. */
class LatinVariant {
public:
	explicit LatinVariant(int p_variant) { test_os()->set_latin_keyboard_variant(p_variant); }
	~LatinVariant() { test_os()->set_latin_keyboard_variant(OS::LATIN_KEYBOARD_QWERTY); }
};

struct Pair {
	int from, to;
};

} // namespace

TEST(Keyboard, LatinVariants) {
	const std::vector<Pair> qwertz = { { 'Y', 'Z' }, { 'Z', 'Y' } };
	const std::vector<Pair> azerty = { { 'W', 'Z' }, { 'Z', 'W' }, { 'A', 'Q' }, { 'Q', 'A' }, { ';', 'M' }, { 'M', ';' } };
	const std::vector<Pair> qzerty = { { 'W', 'Z' }, { 'Z', 'W' }, { ';', 'M' }, { 'M', ';' } };
	// From "_", not "-"; A and M stay where they are.
	const std::vector<Pair> dvorak = { { '_', '{' }, { '=', '}' }, { 'Q', '\'' }, { 'W', ',' }, { 'E', '.' }, { 'R', 'P' }, { 'T', 'Y' }, { 'Y', 'F' }, { 'U', 'G' }, { 'I', 'C' }, { 'O', 'R' }, { 'P', 'L' }, { '{', '/' }, { '}', '=' }, { 'A', 'A' }, { 'S', 'O' }, { 'D', 'E' }, { 'F', 'U' }, { 'G', 'I' }, { 'H', 'D' }, { 'J', 'H' }, { 'K', 'T' }, { 'L', 'N' }, { ';', 'S' }, { '\'', '_' }, { 'Z', ';' }, { 'X', 'Q' }, { 'C', 'J' }, { 'V', 'K' }, { 'B', 'X' }, { 'N', 'B' }, { 'M', 'M' }, { ',', 'W' }, { '.', 'V' }, { '/', 'Z' } };
	ASSERT_EQ(dvorak.size(), 35u);
	const struct {
		int variant;
		const std::vector<Pair> *pairs;
	} variants[] = {
		{ OS::LATIN_KEYBOARD_QWERTY, nullptr },
		{ OS::LATIN_KEYBOARD_QWERTZ, &qwertz },
		{ OS::LATIN_KEYBOARD_AZERTY, &azerty },
		{ OS::LATIN_KEYBOARD_QZERTY, &qzerty },
		{ OS::LATIN_KEYBOARD_DVORAK, &dvorak },
		{ OS::LATIN_KEYBOARD_NEO, nullptr },
		{ 6, nullptr },
		{ -1, nullptr },
	};
	for (const auto &v : variants) {
		SCOPED_TRACE(v.variant);
		LatinVariant variant(v.variant);
		// Every code the variant's table does not move comes back as it was.
		for (int code : std::initializer_list<int>{ 0, 0x20, 'A', 'Q', 'Z', '-', ';', 0x61, 0xe9, KEY_ESCAPE, KEY_KP_5, KEY_A | KEY_MASK_SHIFT, -5 }) {
			int expected = code;
			if (v.pairs) {
				for (const Pair &p : *v.pairs) {
					if (p.from == code) {
						expected = p.to;
						break;
					}
				}
			}
			EXPECT_EQ(latin_keyboard_keycode_convert(code), expected) << code;
		}
		if (v.pairs) {
			for (const Pair &p : *v.pairs)
				EXPECT_EQ(latin_keyboard_keycode_convert(p.from), p.to) << p.from;
		}
	}
}
