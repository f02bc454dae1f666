/* The key-name table and the lookups over it. The rows keep their order: the
 * index functions expose it and the first row with a code or a name wins. */
#include "core/os/keyboard.h"

#include "core/os/os.h"
#include "core/ustring.h"

#include <cstring>

// Translates between key codes and their names, and maps a code from its QWERTY place to another
// Latin layout. Both name directions start from one static table: keycode_get_string goes from
// code to row through the index and then to a cached String, while find_keycode hashes the name
// and walks a short chain of rows. The index and the cached names are built on first use and only
// read afterwards, so the lookups need no set-up call. The layout conversion is separate and
// depends only on the variant the OS reports.
struct _KeyCodeText {
	int code;
	const char *text;
};

// The row with the null text must stay last: keycode_get_count stops at it and _keycode_count
// leaves it out. A new row needs a non-empty name, since the index reads its first character, and
// a code in one of the three groups row_of knows. With any other code the row could be found by
// name but not by code.
static const _KeyCodeText _keycodes[] = {
	{ 0x1000001, "Escape" },
	{ 0x1000002, "Tab" },
	{ 0x1000003, "BackTab" },
	{ 0x1000004, "BackSpace" },
	{ 0x1000005, "Return" },
	{ 0x1000006, "Enter" },
	{ 0x1000007, "Insert" },
	{ 0x1000008, "Delete" },
	{ 0x1000009, "Pause" },
	{ 0x100000a, "Print" },
	{ 0x100000b, "SysReq" },
	{ 0x100000c, "Clear" },
	{ 0x100000d, "Home" },
	{ 0x100000e, "End" },
	{ 0x100000f, "Left" },
	{ 0x1000010, "Up" },
	{ 0x1000011, "Right" },
	{ 0x1000012, "Down" },
	{ 0x1000013, "PageUp" },
	{ 0x1000014, "PageDown" },
	{ 0x1000015, "Shift" },
	{ 0x1000016, "Control" },
	{ 0x1000017, "Meta" },
	{ 0x1000018, "Alt" },
	{ 0x1000019, "CapsLock" },
	{ 0x100001a, "NumLock" },
	{ 0x100001b, "ScrollLock" },
	{ 0x100001c, "F1" },
	{ 0x100001d, "F2" },
	{ 0x100001e, "F3" },
	{ 0x100001f, "F4" },
	{ 0x1000020, "F5" },
	{ 0x1000021, "F6" },
	{ 0x1000022, "F7" },
	{ 0x1000023, "F8" },
	{ 0x1000024, "F9" },
	{ 0x1000025, "F10" },
	{ 0x1000026, "F11" },
	{ 0x1000027, "F12" },
	{ 0x1000028, "F13" },
	{ 0x1000029, "F14" },
	{ 0x100002a, "F15" },
	{ 0x100002b, "F16" },
	{ 0x1000080, "Kp Enter" },
	{ 0x1000081, "Kp Multiply" },
	{ 0x1000082, "Kp Divide" },
	{ 0x1000083, "Kp Subtract" },
	{ 0x1000084, "Kp Period" },
	{ 0x1000085, "Kp Add" },
	{ 0x1000086, "Kp 0" },
	{ 0x1000087, "Kp 1" },
	{ 0x1000088, "Kp 2" },
	{ 0x1000089, "Kp 3" },
	{ 0x100008a, "Kp 4" },
	{ 0x100008b, "Kp 5" },
	{ 0x100008c, "Kp 6" },
	{ 0x100008d, "Kp 7" },
	{ 0x100008e, "Kp 8" },
	{ 0x100008f, "Kp 9" },
	{ 0x100002c, "Super L" },
	{ 0x100002d, "Super R" },
	{ 0x100002e, "Menu" },
	{ 0x100002f, "Hyper L" },
	{ 0x1000030, "Hyper R" },
	{ 0x1000031, "Help" },
	{ 0x1000032, "Direction L" },
	{ 0x1000033, "Direction R" },
	{ 0x1000040, "Back" },
	{ 0x1000041, "Forward" },
	{ 0x1000042, "Stop" },
	{ 0x1000043, "Refresh" },
	{ 0x1000044, "VolumeDown" },
	{ 0x1000045, "VolumeMute" },
	{ 0x1000046, "VolumeUp" },
	{ 0x1000047, "BassBoost" },
	{ 0x1000048, "BassUp" },
	{ 0x1000049, "BassDown" },
	{ 0x100004a, "TrebleUp" },
	{ 0x100004b, "TrebleDown" },
	{ 0x100004c, "MediaPlay" },
	{ 0x100004d, "MediaStop" },
	{ 0x100004e, "MediaPrevious" },
	{ 0x100004f, "MediaNext" },
	{ 0x1000050, "MediaRecord" },
	{ 0x1000051, "HomePage" },
	{ 0x1000052, "Favorites" },
	{ 0x1000053, "Search" },
	{ 0x1000054, "StandBy" },
	{ 0x1000056, "LaunchMail" },
	{ 0x1000057, "LaunchMedia" },
	{ 0x1000058, "Launch0" },
	{ 0x1000059, "Launch1" },
	{ 0x100005a, "Launch2" },
	{ 0x100005b, "Launch3" },
	{ 0x100005c, "Launch4" },
	{ 0x100005d, "Launch5" },
	{ 0x100005e, "Launch6" },
	{ 0x100005f, "Launch7" },
	{ 0x1000060, "Launch8" },
	{ 0x1000061, "Launch9" },
	{ 0x1000062, "LaunchA" },
	{ 0x1000063, "LaunchB" },
	{ 0x1000064, "LaunchC" },
	{ 0x1000065, "LaunchD" },
	{ 0x1000066, "LaunchE" },
	{ 0x1000067, "LaunchF" },
	{ 0x1ffffff, "Unknown" },
	{ 0x20, "Space" },
	{ 0x21, "Exclam" },
	{ 0x22, "QuoteDbl" },
	{ 0x23, "NumberSign" },
	{ 0x24, "Dollar" },
	{ 0x25, "Percent" },
	{ 0x26, "Ampersand" },
	{ 0x27, "Apostrophe" },
	{ 0x28, "ParenLeft" },
	{ 0x29, "ParenRight" },
	{ 0x2a, "Asterisk" },
	{ 0x2b, "Plus" },
	{ 0x2c, "Comma" },
	{ 0x2d, "Minus" },
	{ 0x2e, "Period" },
	{ 0x2f, "Slash" },
	{ 0x30, "0" },
	{ 0x31, "1" },
	{ 0x32, "2" },
	{ 0x33, "3" },
	{ 0x34, "4" },
	{ 0x35, "5" },
	{ 0x36, "6" },
	{ 0x37, "7" },
	{ 0x38, "8" },
	{ 0x39, "9" },
	{ 0x3a, "Colon" },
	{ 0x3b, "Semicolon" },
	{ 0x3c, "Less" },
	{ 0x3d, "Equal" },
	{ 0x3e, "Greater" },
	{ 0x3f, "Question" },
	{ 0x40, "At" },
	{ 0x41, "A" },
	{ 0x42, "B" },
	{ 0x43, "C" },
	{ 0x44, "D" },
	{ 0x45, "E" },
	{ 0x46, "F" },
	{ 0x47, "G" },
	{ 0x48, "H" },
	{ 0x49, "I" },
	{ 0x4a, "J" },
	{ 0x4b, "K" },
	{ 0x4c, "L" },
	{ 0x4d, "M" },
	{ 0x4e, "N" },
	{ 0x4f, "O" },
	{ 0x50, "P" },
	{ 0x51, "Q" },
	{ 0x52, "R" },
	{ 0x53, "S" },
	{ 0x54, "T" },
	{ 0x55, "U" },
	{ 0x56, "V" },
	{ 0x57, "W" },
	{ 0x58, "X" },
	{ 0x59, "Y" },
	{ 0x5a, "Z" },
	{ 0x5b, "BracketLeft" },
	{ 0x5c, "BackSlash" },
	{ 0x5d, "BracketRight" },
	{ 0x5e, "AsciiCircum" },
	{ 0x5f, "UnderScore" },
	{ 0x60, "QuoteLeft" },
	{ 0x7b, "BraceLeft" },
	{ 0x7c, "Bar" },
	{ 0x7d, "BraceRight" },
	{ 0x7e, "AsciiTilde" },
	{ 0xa0, "NoBreakSpace" },
	{ 0xa1, "ExclamDown" },
	{ 0xa2, "Cent" },
	{ 0xa3, "Sterling" },
	{ 0xa4, "Currency" },
	{ 0xa5, "Yen" },
	{ 0xa6, "BrokenBar" },
	{ 0xa7, "Section" },
	{ 0xa8, "Diaeresis" },
	{ 0xa9, "Copyright" },
	{ 0xaa, "Ordfeminine" },
	{ 0xab, "GuillemotLeft" },
	{ 0xac, "NotSign" },
	{ 0xad, "Hyphen" },
	{ 0xae, "Registered" },
	{ 0xaf, "Macron" },
	{ 0xb0, "Degree" },
	{ 0xb1, "PlusMinus" },
	{ 0xb2, "TwoSuperior" },
	{ 0xb3, "ThreeSuperior" },
	{ 0xb4, "Acute" },
	{ 0xb5, "Mu" },
	{ 0xb6, "Paragraph" },
	{ 0xb7, "PeriodCentered" },
	{ 0xb8, "Cedilla" },
	{ 0xb9, "OneSuperior" },
	{ 0xba, "Masculine" },
	{ 0xbb, "GuillemotRight" },
	{ 0xbc, "OneQuarter" },
	{ 0xbd, "OneHalf" },
	{ 0xbe, "ThreeQuarters" },
	{ 0xbf, "QuestionDown" },
	{ 0xc0, "Agrave" },
	{ 0xc1, "Aacute" },
	{ 0xc2, "AcircumFlex" },
	{ 0xc3, "Atilde" },
	{ 0xc4, "Adiaeresis" },
	{ 0xc5, "Aring" },
	{ 0xc6, "Ae" },
	{ 0xc7, "Ccedilla" },
	{ 0xc8, "Egrave" },
	{ 0xc9, "Eacute" },
	{ 0xca, "Ecircumflex" },
	{ 0xcb, "Ediaeresis" },
	{ 0xcc, "Igrave" },
	{ 0xcd, "Iacute" },
	{ 0xce, "Icircumflex" },
	{ 0xcf, "Idiaeresis" },
	{ 0xd0, "Eth" },
	{ 0xd1, "Ntilde" },
	{ 0xd2, "Ograve" },
	{ 0xd3, "Oacute" },
	{ 0xd4, "Ocircumflex" },
	{ 0xd5, "Otilde" },
	{ 0xd6, "Odiaeresis" },
	{ 0xd7, "Multiply" },
	{ 0xd8, "Ooblique" },
	{ 0xd9, "Ugrave" },
	{ 0xda, "Uacute" },
	{ 0xdb, "Ucircumflex" },
	{ 0xdc, "Udiaeresis" },
	{ 0xdd, "Yacute" },
	{ 0xde, "Thorn" },
	{ 0xdf, "Ssharp" },
	{ 0xf7, "Division" },
	{ 0xff, "Ydiaeresis" },
	{ 0, nullptr }
};

// Expects a bare code. The tests compare the whole value, so a modifier bit left in would carry a
// key such as Escape out of the ranges below.
bool keycode_has_unicode(uint32_t p_keycode) {
	// Both range tests rely on the numeric order of the key constants: a key added between the two
	// ends is taken as one without a character.
	if (p_keycode >= KEY_ESCAPE && p_keycode <= KEY_DIRECTION_R)
		return false;
	if (p_keycode >= KEY_BACK && p_keycode <= KEY_LAUNCHF)
		return false;
	// Kp Enter stands alone because the other keypad rows, 0x1000081 to 0x100008f, are digits,
	// operators and the period, which do produce characters.
	return p_keycode != KEY_KP_ENTER;
}

/* Rows are counted from the table itself, so the checks can never drift. */
static const int _keycode_count = sizeof(_keycodes) / sizeof(_keycodes[0]) - 1;

/* Two indices over the rows, built once on first use (a function-local
 * static: thread-safe, no engine allocation): by code, the first row of
 * each character code and each SPKEY code below SPKEY + 0x100, which covers
 * every row but Unknown's; by name, chains of rows in row order per length
 * and upper-case first character, so the first match by name still wins. */
struct _KeyCodeIndex {
	enum {
		CODES = 0x100,
		NAME_BUCKETS = 256,
	};
	// The three by-code fields hold row numbers, with -1 for a code that has no row. Row 0 is a
	// real row, so 0 cannot mean "none".
	int16_t by_char[CODES];
	int16_t by_spkey[CODES];
	int16_t unknown_row = -1;
	int16_t name_head[NAME_BUCKETS];
	// The row after this one in the same bucket, or -1 at the end of the chain. Sized by the
	// table, so the links need no allocation.
	int16_t name_next[sizeof(_keycodes) / sizeof(_keycodes[0])];
	uint8_t name_length[sizeof(_keycodes) / sizeof(_keycodes[0])];

	// Builder and search must both use this function, with the first character already in upper
	// case. "Tab" gives 3 * 31 + 84 = 177. Different names may share a bucket, so a hit still has
	// to be compared.
	static unsigned name_bucket(int p_length, CharType p_first_upper) {
		return ((unsigned)p_length * 31u + (unsigned)p_first_upper) % NAME_BUCKETS;
	}

	_KeyCodeIndex() {
		for (int i = 0; i < CODES; i++)
			by_char[i] = by_spkey[i] = -1;
		for (int i = 0; i < NAME_BUCKETS; i++)
			name_head[i] = -1;
		// Needed only while building: the last row of each chain, so that a row is appended
		// without walking it. An entry is read only after its bucket has a head, by which time it
		// has been set.
		int16_t name_tail[NAME_BUCKETS];
		for (int16_t row = _keycode_count - 1; row >= 0; row--) {
			// Walked backwards so that the first row of a code is the one kept.
			uint32_t code = (uint32_t)_keycodes[row].code;
			// Codes 0x00 to 0xff index the array directly. Code 0 keeps its -1, because the end
			// row is not visited.
			if (code < CODES)
				by_char[code] = row;
			else if (code >= SPKEY && code < SPKEY + CODES)
				by_spkey[code - SPKEY] = row;
			else if (code == KEY_UNKNOWN)
				unknown_row = row;
		}
		for (int16_t row = 0; row < _keycode_count; row++) {
			const char *text = _keycodes[row].text;
			int length = (int)strlen(text);
			// Fits in 8 bits as long as names stay under 256 characters; the longest now, such as
			// "PeriodCentered", have 14.
			name_length[row] = (uint8_t)length;
			name_next[row] = -1;
			unsigned bucket = name_bucket(length, String::char_uppercase((CharType)text[0]));
			// Appending at the tail keeps row order within a chain. Pushing at the head would
			// reverse it and let a later duplicate name win.
			if (name_head[bucket] < 0)
				name_head[bucket] = row;
			else
				name_next[name_tail[bucket]] = row;
			name_tail[bucket] = row;
		}
	}

	/* The first row with the code (modifiers already stripped), or -1. */
	int row_of(uint32_t p_code) const {
		if (p_code < CODES)
			return by_char[p_code];
		if (p_code >= SPKEY && p_code < SPKEY + CODES)
			return by_spkey[p_code - SPKEY];
		// Codes outside both arrays end here, so an arbitrary value gives -1 and never an index
		// out of bounds.
		return p_code == KEY_UNKNOWN ? unknown_row : -1;
	}
};

static const _KeyCodeIndex &_keycode_index() {
	static const _KeyCodeIndex index;
	return index;
}

/* Each row's name as a String, made on first use and kept for the life of
 * the process (never freed: a caller may hold a copy past any teardown), so
 * that naming a key shares its row's text instead of making a block. */
static const String *_keycode_names() {
	static const String *names = [] {
		// memnew_arr takes its block from the static pool, so the first call must come while that
		// pool is registered.
		String *made = memnew_arr(String, _keycode_count);
		for (int row = 0; row < _keycode_count; row++)
			made[row] = _keycodes[row].text;
		return made;
	}();
	return names;
}

// Modifier prefixes come in the fixed order Shift, Alt, Ctrl, Meta, whatever the caller combined.
// KEY_MASK_CTRL | KEY_MASK_SHIFT | 0x41 gives "Shift+Ctrl+A".
String keycode_get_string(uint32_t p_code) {
	String codestr;
	if (p_code & KEY_MASK_SHIFT)
		codestr += "Shift+";
	if (p_code & KEY_MASK_ALT)
		codestr += "Alt+";
	if (p_code & KEY_MASK_CTRL)
		codestr += "Ctrl+";
	if (p_code & KEY_MASK_META)
		codestr += "Meta+";

	// The prefixes must be taken before this line, which drops the modifier bits; row_of would
	// find no row with them still set.
	p_code &= KEY_CODE_MASK;

	int row = _keycode_index().row_of(p_code);
	if (row >= 0) {
		// Without a prefix the cached String is returned as it is; with one, the name has to be
		// appended to a text of its own.
		if (codestr.empty())
			return _keycode_names()[row];
		codestr += _keycode_names()[row];
		return codestr;
	}

	// A code without a row is shown as its character: 0x61 gives "a", as only the capitals have
	// rows. Code 0 adds nothing, so modifiers alone give a text such as "Shift+".
	if (p_code)
		codestr += String::chr((CharType)p_code);
	return codestr;
}

/* String::nocasecmp_to's test against a row's static text, without making a
 * String of every row. */
static bool _equal_nocase(const String &p_name, const char *p_text) {
	const CharType *c = p_name.c_str();
	for (; *p_text; c++, p_text++) {
		// Testing *c first stops at the end of a name shorter than the row's text, so nothing past
		// its terminator is read.
		if (!*c || String::char_uppercase(*c) != String::char_uppercase((CharType)*p_text))
			return false;
	}
	// The row's text has ended here; the name matches only if it ends at the same place, so "F1"
	// does not match "F12".
	return !*c;
}

// Takes a single key name in any letter case and returns 0 when no row has it. Modifier prefixes
// are not parsed: "Shift+A" is compared as a whole and gives 0.
int find_keycode(const String &p_code) {
	int length = p_code.length();
	// Returning early also keeps p_code[0] below from being read on an empty string.
	if (length == 0)
		return 0;
	const _KeyCodeIndex &index = _keycode_index();
	unsigned bucket = _KeyCodeIndex::name_bucket(length, String::char_uppercase(p_code[0]));
	// "period" hashes to (6 * 31 + 80) % 256 = 10, the bucket "PageUp" is in too. PageUp comes
	// first in the chain and fails at its second letter, then Period matches and 0x2e is returned.
	for (int row = index.name_head[bucket]; row >= 0; row = index.name_next[row]) {
		// The length test is cheap and rejects rows of other lengths that share the bucket before
		// any text is compared.
		if (index.name_length[row] == length && _equal_nocase(p_code, _keycodes[row].text))
			return _keycodes[row].code;
	}
	return 0;
}

// Gives the same number as _keycode_count, found by walking to the null text. Valid indices for
// the two functions below run from 0 to this count minus 1.
int keycode_get_count() {
	int count = 0;
	while (_keycodes[count].text)
		count++;
	return count;
}

int keycode_get_value_by_index(int p_index) {
	if (p_index < 0 || p_index >= _keycode_count)
		return 0;
	return _keycodes[p_index].code;
}

// The pointer is to static text, so the caller must not free it. An index out of range gives null,
// which has to be tested before use.
const char *keycode_get_name_by_index(int p_index) {
	if (p_index < 0 || p_index >= _keycode_count)
		return nullptr;
	return _keycodes[p_index].text;
}

/* What a QWERTY keyboard reports, to the key printed at that place on another
 * Latin layout; each table ends with a pair from 0. */
struct _KeyCodeReplace {
	int from;
	int to;
};

static const _KeyCodeReplace _keycode_replace_qwertz[] = {
	{ KEY_Y, KEY_Z },
	{ KEY_Z, KEY_Y },
	{ 0, 0 }
};

// Swapped keys need a row for each direction, because the search looks only at the from side.
static const _KeyCodeReplace _keycode_replace_azerty[] = {
	{ KEY_W, KEY_Z },
	{ KEY_Z, KEY_W },
	{ KEY_A, KEY_Q },
	{ KEY_Q, KEY_A },
	{ KEY_SEMICOLON, KEY_M },
	{ KEY_M, KEY_SEMICOLON },
	{ 0, 0 }
};

static const _KeyCodeReplace _keycode_replace_qzerty[] = {
	{ KEY_W, KEY_Z },
	{ KEY_Z, KEY_W },
	{ KEY_SEMICOLON, KEY_M },
	{ KEY_M, KEY_SEMICOLON },
	{ 0, 0 }
};

static const _KeyCodeReplace _keycode_replace_dvorak[] = {
	{ KEY_UNDERSCORE, KEY_BRACELEFT },
	{ KEY_EQUAL, KEY_BRACERIGHT },
	{ KEY_Q, KEY_APOSTROPHE },
	{ KEY_W, KEY_COMMA },
	{ KEY_E, KEY_PERIOD },
	{ KEY_R, KEY_P },
	{ KEY_T, KEY_Y },
	{ KEY_Y, KEY_F },
	{ KEY_U, KEY_G },
	{ KEY_I, KEY_C },
	{ KEY_O, KEY_R },
	{ KEY_P, KEY_L },
	{ KEY_BRACELEFT, KEY_SLASH },
	{ KEY_BRACERIGHT, KEY_EQUAL },
	{ KEY_A, KEY_A },
	{ KEY_S, KEY_O },
	{ KEY_D, KEY_E },
	{ KEY_F, KEY_U },
	{ KEY_G, KEY_I },
	{ KEY_H, KEY_D },
	{ KEY_J, KEY_H },
	{ KEY_K, KEY_T },
	{ KEY_L, KEY_N },
	{ KEY_SEMICOLON, KEY_S },
	{ KEY_APOSTROPHE, KEY_UNDERSCORE },
	{ KEY_Z, KEY_SEMICOLON },
	{ KEY_X, KEY_Q },
	{ KEY_C, KEY_J },
	{ KEY_V, KEY_K },
	{ KEY_B, KEY_X },
	{ KEY_N, KEY_B },
	{ KEY_M, KEY_M },
	{ KEY_COMMA, KEY_W },
	{ KEY_PERIOD, KEY_V },
	{ KEY_SLASH, KEY_Z },
	{ 0, 0 }
};

// Works on bare codes: a code with modifier bits equals no from value and comes back unchanged.
int latin_keyboard_keycode_convert(int p_keycode) {
	const _KeyCodeReplace *table;
	switch (OS::get_singleton()->get_latin_keyboard_variant()) {
		case OS::LATIN_KEYBOARD_QWERTZ:
			table = _keycode_replace_qwertz;
			break;
		case OS::LATIN_KEYBOARD_AZERTY:
			table = _keycode_replace_azerty;
			break;
		case OS::LATIN_KEYBOARD_QZERTY:
			table = _keycode_replace_qzerty;
			break;
		case OS::LATIN_KEYBOARD_DVORAK:
			table = _keycode_replace_dvorak;
			break;
		default:
			return p_keycode; // QWERTY, NEO and anything else
	}
	// The search stops at the first match and the result is not looked up again. On QWERTZ, KEY_Y
	// becomes KEY_Z and stays so, although KEY_Z has a row of its own.
	for (; table->from; table++) {
		if (table->from == p_keycode)
			return table->to;
	}
	return p_keycode;
}
