// String storage, comparison, hashing, concatenation, slicing, case mapping and
// UTF-8: the observable forms of each, the sign-widening of byte strings and
// the decoder's failures, which must leave the String as it was.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "core/print_string.h"
#include "core/ustring.h"
#include "tests/support/report_capture.h"

namespace {

// Appends the codes one by one with +=, so a test can build texts that no byte literal gives, such
// as 0x178 or 0x141. A code of 0 would be kept too, as the Concatenation test shows for the same
// operator.
String codes(std::initializer_list<CharType> p_codes) {
	String s;
	for (CharType c : p_codes)
		s += c;
	return s;
}

// Copies length() codes instead of stopping at the first 0, and compares as plain numbers, so
// negative and zero codes stay visible. An empty String gives an empty vector, because its c_str()
// is not null and both ends of the range coincide.
std::vector<CharType> chars_of(const String &p_str) {
	return std::vector<CharType>(p_str.c_str(), p_str.c_str() + p_str.length());
}

// Reads the bytes as unsigned, so 0xE9 compares as 233 wherever plain char is signed. The length
// comes from the CharString, so the terminator is left out.
std::vector<uint8_t> bytes_of(const CharString &p_cs) {
	const uint8_t *d = reinterpret_cast<const uint8_t *>(p_cs.get_data());
	return std::vector<uint8_t>(d, d + p_cs.length());
}

/* Records the lines that reach the print handlers while it lives. */
class PrintCapture {
	// Registered by address in the constructor and removed by the same address in the destructor.
	// The object therefore has to stay where it was built: a copy would remove a handler that was
	// not added and leave userdata pointing at the first object.
	PrintHandlerList handler;

	// Static, so that it fits a plain function pointer; the object comes back through the userdata
	// that the constructor set. The line is stored as UTF-8 bytes, which std::string can compare
	// with literals.
	static void _record(void *p_self, const String &p_string) {
		static_cast<PrintCapture *>(p_self)->lines.push_back(p_string.utf8().get_data());
	}

public:
	std::vector<std::string> lines;

	// Both fields are filled before the handler is added, so a line printed from then on finds its
	// function and its target.
	PrintCapture() {
		handler.printfunc = _record;
		handler.userdata = this;
		add_print_handler(&handler);
	}
	~PrintCapture() { remove_print_handler(&handler); }
};

} // namespace

// Four ways to be empty, a null pointer among them, must be indistinguishable. size() is 0 here
// and not 1: no terminator is stored, yet c_str() still has to lead to a readable 0.
TEST(String, EmptyFormsAreEqualAndHoldNoBuffer) {
	String a;
	String b("");
	String c(L"");
	String d((const char *)nullptr);
	for (const String *s : { &a, &b, &c, &d }) {
		EXPECT_EQ(s->length(), 0);
		EXPECT_EQ(s->size(), 0);
		EXPECT_TRUE(s->empty());
		ASSERT_NE(s->c_str(), nullptr);
		EXPECT_EQ(s->c_str()[0], 0);
		EXPECT_TRUE(*s == a);
		EXPECT_TRUE(*s == "");
	}
}

// size() counts the terminator and length() does not: "abc" has 4 and 3. Index 3 is therefore
// readable through [] and gives 0.
TEST(String, ConstructionKeepsTheTerminator) {
	String s("abc");
	EXPECT_EQ(s.length(), 3);
	EXPECT_EQ(s.size(), 4);
	EXPECT_EQ(s[3], 0);
	EXPECT_EQ(s[0], 'a');
	EXPECT_TRUE(s == L"abc");
	EXPECT_TRUE(String(L"abc") == "abc");
}

// Where char is signed, the byte 0xE9 is 0xE9 - 256 = -23 and is stored as that code, so it
// differs from chr(0xE9), which is 233. A negative code has no UTF-8 form and disappears there,
// while ascii() keeps the low byte and gives 0xE9 back.
TEST(String, ByteStringsWidenWithTheirSign) {
	String s("\xE9");
	EXPECT_EQ(chars_of(s), std::vector<CharType>{ -23 });
	EXPECT_TRUE(s == "\xE9");
	EXPECT_FALSE(s == String::chr(0xE9));
	EXPECT_EQ(s.utf8().length(), 0);
	EXPECT_TRUE(s.utf8().empty());
	EXPECT_EQ(bytes_of(s.ascii()), std::vector<uint8_t>{ 0xE9 });
	EXPECT_EQ(String::hash("\xE9"), s.hash());
}

// The count is an upper limit and not a promise. With 100 the copy still has to stop at the 0
// after three letters, since the array holds four elements and reading on would leave it.
TEST(String, WideConstructionClipsToTheMaximum) {
	const CharType text[] = { 'a', 'b', 'c', 0 };
	EXPECT_TRUE(String(text, 0).empty());
	EXPECT_EQ(String(text, 100).length(), 3);
	EXPECT_EQ(String(text, 2), "ab");
	EXPECT_EQ(String(StrRange(text, 2)), "ab");
	EXPECT_TRUE(String(StrRange(nullptr, 5)).empty());
	EXPECT_TRUE(String("ab") == StrRange(text, 2));
	// The range is "abc" here. A match over the shorter text is not enough: the lengths must agree
	// as well.
	EXPECT_FALSE(String("ab") == StrRange(text, 3));
	EXPECT_TRUE(String() == StrRange(text, 0));
}

TEST(String, CopiesShareUntilWritten) {
	String a("hello");
	String b = a;
	// Equal pointers prove that the buffer is shared; comparing the texts could not tell sharing
	// from copying.
	EXPECT_EQ(a.c_str(), b.c_str());
	// Writing through [] must first give b a buffer of its own, or a would read "jello" too.
	b[0] = 'j';
	EXPECT_EQ(a, "hello");
	EXPECT_EQ(b, "jello");
	b = a;
	EXPECT_EQ(b, "hello");
	// Assigning a String's own characters to it.
	b = b.c_str() + 1;
	EXPECT_EQ(b, "ello");
}

// The index equal to the length is already outside: ord_at(2) on "ab" reports and returns 0,
// although [] may read the terminator there. Two reports for three calls show that the valid index
// 1 stays silent.
TEST(String, OrdAtReportsOutsideTheText) {
	ReportCapture capture;
	String s("ab");
	EXPECT_EQ(s.ord_at(1), 'b');
	EXPECT_EQ(s.ord_at(2), 0);
	EXPECT_EQ(s.ord_at(-1), 0);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().error, "Index p_idx out of size (length()).");
	EXPECT_EQ(capture.last().function, "ord_at");
	EXPECT_EQ(capture.last().file, "core/ustring.cpp");
}

// Comparison goes code by code, and at the end of one text the shorter comes first. Each row runs
// through the overloads for String, byte pointer and wide pointer, which have to agree.
TEST(String, Ordering) {
	struct Row {
		const char *a;
		const char *b;
		bool less;
	};
	const Row rows[] = {
		{ "abc", "abd", true },
		{ "ab", "abc", true },
		{ "abc", "ab", false },
		{ "abc", "abc", false },
		{ "", "a", true },
		{ "", "", false },
		{ "a", "", false },
		{ "\xFF", "a", true }, // -1 < 'a'
	};
	for (const Row &r : rows) {
		EXPECT_EQ(String(r.a) < String(r.b), r.less) << r.a << " < " << r.b;
		EXPECT_EQ(String(r.a) < r.b, r.less) << r.a << " < " << r.b;
		EXPECT_EQ(String(r.a) < String(r.b).c_str(), r.less) << r.a << " < " << r.b;
		// strcmp serves for equality alone. Its order would be wrong for the last row, since it
		// compares bytes as unsigned and puts 0xFF after 'a'.
		EXPECT_EQ(String(r.a) <= String(r.b), r.less || !strcmp(r.a, r.b)) << r.a;
	}
}

TEST(String, OrderingOfLongAndZeroHoldingTexts) {
	// The String form must agree with the terminated form it stands for.
	std::mt19937 rng(3);
	// The 0 ends the terminated form early and -1 sorts below it. With a = "ab" and b = "ab", 0,
	// "b", the terminated b reads as "ab", so a < b must be false although b is longer.
	const CharType alphabet[] = { 'a', 'b', 0, -1 };
	for (int round = 0; round < 2000; round++) {
		String a, b;
		int common = rng() % 40;
		for (int i = 0; i < common; i++) {
			// About one code in fifty comes from the alphabet and the rest cycle through a, b and
			// c. The texts thus share a long beginning, with now and then a 0 inside it.
			CharType c = rng() % 50 ? 'a' + i % 3 : alphabet[rng() % 4];
			a += c;
			b += c;
		}
		// The count is drawn once, when the loop starts, so each text gets a tail of 0 to 2 codes.
		// The lengths and the last codes then differ between a and b.
		for (int i = rng() % 3; i > 0; i--)
			a += alphabet[rng() % 4];
		for (int i = rng() % 3; i > 0; i--)
			b += alphabet[rng() % 4];
		// Both directions are needed, because a < b being false does not tell equal from greater.
		ASSERT_EQ(a < b, a < b.c_str()) << round;
		ASSERT_EQ(b < a, b < a.c_str()) << round;
	}
}

// The result is exactly -1, 0 or 1. "a" against "B" gives 1 by code, 97 over 66, but -1 once case
// is ignored, because a comes before b.
TEST(String, ThreeWayComparison) {
	struct Row {
		const char *a;
		const char *b;
		int cmp;
		int nocase;
	};
	const Row rows[] = {
		{ "ABC", "abd", -1, -1 },
		{ "a", "B", 1, -1 },
		{ "abc", "ABC", 1, 0 },
		{ "", "", 0, 0 },
		{ "", "a", -1, -1 },
		{ "a", "", 1, 1 },
		{ "ab", "abc", -1, -1 },
		{ "abc", "ab", 1, 1 },
	};
	for (const Row &r : rows) {
		EXPECT_EQ(String(r.a).casecmp_to(r.b), r.cmp) << r.a << " vs " << r.b;
		EXPECT_EQ(String(r.a).nocasecmp_to(r.b), r.nocase) << r.a << " vs " << r.b;
	}
}

// The hash starts at 5381 and takes h * 33 + code for each character: "a" gives 177573 + 97 =
// 177670. An empty text, or a count of zero or less, leaves the start value.
TEST(String, HashIsDjb2OverSignedCodes) {
	EXPECT_EQ(String().hash(), 5381u);
	EXPECT_EQ(String("a").hash(), 5381u * 33 + 97);
	EXPECT_EQ(String::hash("abc", 0), 5381u);
	EXPECT_EQ(String::hash("abc", -4), 5381u);
	// The byte 0x80 is the code -128. Converted to unsigned it wraps, so the sum is 177573 - 128 =
	// 177445 in both widths.
	EXPECT_EQ(String("\x80").hash(), 5381u * 33 + (uint32_t)-128);
	EXPECT_EQ(String("\x80").hash64(), 5381ull * 33 + (uint64_t)-128);

	// Every length around the unrolled steps against the plain definition.
	std::mt19937 rng(7);
	for (int len = 0; len < 40; len++) {
		String s;
		uint32_t h = 5381;
		uint64_t h64 = 5381;
		for (int i = 0; i < len; i++) {
			CharType c = (CharType)rng() | 1; // no 0: the terminated form stops there
			s += c;
			h = h * 33 + (uint32_t)c;
			// The code enters the 64-bit sum with its sign extended: -1 adds 2^64 - 1 and not 2^32
			// - 1. A 32-bit unsigned step in between would change the hash of texts that hold
			// negative codes.
			h64 = h64 * 33 + (uint64_t)(int64_t)c;
		}
		EXPECT_EQ(s.hash(), h) << len;
		EXPECT_EQ(s.hash64(), h64) << len;
		// The terminated and the counted form must match the member hash, so a text can be looked
		// up by pointer without building a String.
		EXPECT_EQ(String::hash(s.c_str()), h) << len;
		EXPECT_EQ(String::hash(s.c_str(), len), h) << len;
	}
	EXPECT_EQ(String::hash(L"abc"), String("abc").hash());
	EXPECT_EQ(String::hash("abc"), String("abc").hash());
}

TEST(String, Concatenation) {
	String a("foo");
	String b("bar");
	EXPECT_EQ(a + b, "foobar");
	EXPECT_EQ("x" + b, "xbar");
	EXPECT_EQ((CharType)'x' + b, "xbar");
	// A 0 in front of a String adds nothing, whereas the 0 appended to z further down is stored
	// and counted.
	EXPECT_EQ((CharType)0 + b, "bar");
	String c = a;
	c += b;
	c += "!";
	c += L"?";
	c += (CharType)'.';
	EXPECT_EQ(c, "foobar!?.");
	EXPECT_EQ(a, "foo");

	String self("ab");
	// Source and destination are the same buffer, which may be replaced as it grows. The append
	// has to read the two old characters and stop there, not follow the text it is extending.
	self += self;
	EXPECT_EQ(self, "abab");
	// Now the source is a bare pointer into the buffer, so nothing but its address tells the
	// append that the text is its own. Four characters must become eight.
	self += self.c_str();
	EXPECT_EQ(self, "abababab");

	String e;
	e += a; // an empty String takes the other's buffer
	EXPECT_EQ(e.c_str(), a.c_str());
	e += String();
	e += "";
	e += (const char *)nullptr;
	EXPECT_EQ(e, "foo");

	String z("ab");
	z += (CharType)0;
	EXPECT_EQ(z.length(), 3);
	EXPECT_EQ(z[2], 0);
	// Making a String from a single 0 gives an empty text, unlike appending a 0 to one that
	// exists.
	EXPECT_TRUE(String::chr(0).empty());
}

TEST(String, AppendingNeverWritesASharedBuffer) {
	// Grow past several block sizes, copying at each length.
	String s;
	std::vector<String> copies;
	std::string expected;
	for (int i = 0; i < 70; i++) {
		// The copy is taken just before the append, so each append meets a shared buffer and has
		// to leave it alone. copies[i] then stands for the text after i appends.
		copies.push_back(s);
		// The three kinds of append take turns and add 1, 2 and 2 characters, so 70 rounds end at
		// 116 characters.
		switch (i % 3) {
			case 0: s += (CharType)('a' + i % 26); break;
			case 1: s += "xy"; break;
			default: s += String("pq"); break;
		}
		expected.push_back(i % 3 == 0 ? 'a' + i % 26 : (i % 3 == 1 ? 'x' : 'p'));
		if (i % 3)
			expected.push_back(i % 3 == 1 ? 'y' : 'q');
	}
	EXPECT_EQ(s, expected.c_str());
	std::string prefix;
	// Repeats the same appends on a std::string to rebuild what each copy saw: copies[0] is empty,
	// copies[1] is "a" and copies[2] is "axy". An append that wrote into a shared buffer would
	// show up in an earlier copy.
	for (size_t i = 0; i < copies.size(); i++) {
		EXPECT_EQ(copies[i], prefix.c_str()) << i;
		// The terminator is read where a buffer exists; the empty first copy has size 0 and
		// therefore nothing to read.
		EXPECT_EQ(copies[i].size() ? copies[i][copies[i].length()] : 0, 0);
		prefix.push_back(i % 3 == 0 ? 'a' + i % 26 : (i % 3 == 1 ? 'x' : 'p'));
		if (i % 3)
			prefix.push_back(i % 3 == 1 ? 'y' : 'q');
	}
}

TEST(String, Slicing) {
	String s("hello");
	struct Row {
		String got;
		const char *expected;
	};
	// right() takes a position and not a count: right(2) of "hello" skips two characters and gives
	// "llo", right(5) has nothing left, and 6, past the end, gives the whole text. insert() moves
	// a position past the end back to it, but leaves the text alone for a negative one.
	const Row rows[] = {
		{ s.substr(1, 100), "ello" },
		{ s.substr(5, 1), "" },
		{ s.substr(-1, 2), "" },
		{ s.substr(1, 0), "" },
		{ s.substr(1, 2), "el" },
		{ s.left(0), "" },
		{ s.left(2), "he" },
		{ s.left(9), "hello" },
		{ s.right(5), "" },
		{ s.right(6), "hello" },
		{ s.right(2), "llo" },
		{ s.right(-1), "" },
		{ String("ab").insert(99, "X"), "abX" },
		{ String("ab").insert(-1, "X"), "ab" },
		{ String("ab").insert(0, "X"), "Xab" },
		{ String("ab").insert(1, "X"), "aXb" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(r.got, r.expected);

	String e("hello");
	e.erase(1, 3);
	EXPECT_EQ(e, "ho");
	e.erase(1, 100);
	EXPECT_EQ(e, "h");

	// erase: a negative position or count is refused and changes nothing.
	struct Erase {
		int pos;
		int chars;
		const char *left;
		const char *report; // nullptr: none
	};
	// Position 3 with INT_MAX would overflow if the two were added, so the count has to be limited
	// by what remains. A position at or past the end is no error and erases nothing. With both
	// arguments negative, the position is the one reported.
	const Erase erases[] = {
		{ 0, 0, "hello", nullptr },
		{ 5, 2, "hello", nullptr },
		{ 9, 2, "hello", nullptr },
		{ 0, 5, "", nullptr },
		{ 3, INT_MAX, "hel", nullptr },
		{ 1, -5, "hello", "Condition ' p_chars < 0 ' is true." },
		{ 4, -1, "hello", "Condition ' p_chars < 0 ' is true." },
		{ 1, INT_MIN, "hello", "Condition ' p_chars < 0 ' is true." },
		{ -1, 2, "hello", "Condition ' p_pos < 0 ' is true." },
		{ INT_MIN, INT_MAX, "hello", "Condition ' p_pos < 0 ' is true." },
		{ -1, -1, "hello", "Condition ' p_pos < 0 ' is true." },
	};
	for (const Erase &row : erases) {
		ReportCapture capture;
		String s("hello");
		s.erase(row.pos, row.chars);
		EXPECT_EQ(s, row.left) << row.pos << ", " << row.chars;
		// Compares the whole list of reports, so a second report or an unwanted one fails the row
		// as well.
		EXPECT_EQ(capture.texts(), row.report ? std::vector<std::string>({ row.report }) : std::vector<std::string>()) << row.pos << ", " << row.chars;
	}
}

TEST(String, CaseMapping) {
	// The capitals 0x410 to 0x42F lie 0x20 below their small letters. The next range lies 0x50
	// below, with 0x40D as the exception that maps to itself.
	for (CharType c = 0x410; c <= 0x42F; c++)
		EXPECT_EQ(String::char_lowercase(c), c + 0x20);
	for (CharType c = 0x401; c <= 0x40F; c++)
		EXPECT_EQ(String::char_lowercase(c), c == 0x40D ? c : c + 0x50);
	struct Row {
		CharType c;
		CharType upper;
		CharType lower;
	};
	// Case is a table and not an offset: 0xFF goes up to 0x178, and 0xDF has no partner. It need
	// not be reversible either, as 0x131 goes up to 'I' but 'I' comes down to 'i'. Negative codes
	// pass through unchanged.
	const Row rows[] = {
		{ 'a', 'A', 'a' },
		{ 'I', 'I', 'i' },
		{ 0xDF, 0xDF, 0xDF },
		{ 0xFF, 0x178, 0xFF },
		{ 0x178, 0x178, 0xFF },
		{ 0x131, 'I', 0x131 },
		{ 0x258, 0x18E, 0x258 },
		{ 0x18E, 0x18E, 0x258 },
		{ 0x1F80, 0x1F88, 0x1F80 },
		{ 0x10D0, 0x10A0, 0x10D0 },
		{ 0x24D0, 0x24B6, 0x24D0 },
		{ 0xFF5A, 0xFF3A, 0xFF5A },
		{ -23, -23, -23 },
		{ '1', '1', '1' },
	};
	for (const Row &r : rows) {
		EXPECT_EQ(String::char_uppercase(r.c), r.upper) << std::hex << r.c;
		EXPECT_EQ(String::char_lowercase(r.c), r.lower) << std::hex << r.c;
	}
	EXPECT_EQ(String("Hello, World").to_upper(), "HELLO, WORLD");
	EXPECT_EQ(String("Hello, World").to_lower(), "hello, world");
	EXPECT_EQ(chars_of(codes({ 0xFF, 'a' }).to_upper()), (std::vector<CharType>{ 0x178, 'A' }));
}

TEST(String, CaseTablesAreInverse) {
	// Every lower-case code with an upper case maps back, except the dotless i.
	int pairs = 0;
	for (CharType c = 0; c < 0x10000; c++) {
		CharType u = String::char_uppercase(c);
		if (u == c)
			continue;
		pairs++;
		// The dotless i shares its capital with the ordinary 'i', and 'I' can map back to just one
		// of them.
		if (c != 0x131) {
			EXPECT_EQ(String::char_lowercase(u), c) << std::hex << c;
		}
	}
	EXPECT_EQ(pairs, 666);
	int reverse = 0;
	for (CharType c = 0; c < 0x10000; c++)
		reverse += String::char_lowercase(c) != c;
	// One less than the 666 above, for the dotless i. Counting this direction on its own also
	// catches a lower-case mapping that has no upper-case counterpart.
	EXPECT_EQ(reverse, 665);
}

TEST(String, Utf8Decoding) {
	struct Row {
		std::vector<uint8_t> bytes;
		std::vector<CharType> chars;
	};
	// Each following byte adds six bits: E2 82 AC is 0x2000 + 0x80 + 0x2C = 0x20AC. Sequences of
	// up to six bytes are taken, up to 0x7FFFFFFF, the largest positive code. A leading EF BB BF
	// is dropped.
	const Row rows[] = {
		{ { 0xC3, 0xA9 }, { 0xE9 } },
		{ { 0xEF, 0xBB, 0xBF, 0x41 }, { 'A' } },
		{ { 0xE2, 0x82, 0xAC }, { 0x20AC } },
		{ { 0xF0, 0x9F, 0x98, 0x80 }, { 0x1F600 } },
		{ { 0xED, 0xA0, 0x80 }, { 0xD800 } }, // surrogates pass
		{ { 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF }, { 0x7FFFFFFF } },
		{ { 0xF8, 0x88, 0x80, 0x80, 0x80 }, { 0x200000 } },
		{ { 'a', 0, 'b' }, { 'a' } }, // a 0 byte ends the text
		{ { 0xEF, 0xBB, 0xBF }, {} },
	};
	for (const Row &r : rows) {
		String s("old");
		// False means success here. The vectors carry no terminator, so the decoder must stop at
		// the length it is given. Starting from "old" shows that success replaces the text, even
		// with an empty one.
		EXPECT_FALSE(s.parse_utf8(reinterpret_cast<const char *>(r.bytes.data()), (int)r.bytes.size()));
		EXPECT_EQ(chars_of(s), r.chars);
	}
	String s;
	EXPECT_FALSE(s.parse_utf8("h\xC3\xA9llo"));
	EXPECT_EQ(chars_of(s), (std::vector<CharType>{ 'h', 0xE9, 'l', 'l', 'o' }));
	EXPECT_EQ(String::utf8("\xE2\x82\xAC").length(), 1);
	EXPECT_EQ(String::utf8("abc", 2), "ab");
}

TEST(String, Utf8FailuresKeepTheOldText) {
	struct Row {
		std::vector<uint8_t> bytes;
		const char *reason;
	};
	// C0 and C1 could just encode codes that fit one byte, so the lead byte alone condemns them;
	// E0 80 80 shows its excess length in the bytes that follow. 80 continues a character that was
	// not begun, and FE and FF begin none.
	const Row rows[] = {
		{ { 0xC0, 0x80 }, "overlong rejected" },
		{ { 0xC1, 0xBF }, "overlong rejected" },
		{ { 0xE2, 0x82 }, "no space left" },
		{ { 0xC3, 0x41 }, "invalid utf8" },
		{ { 0x41, 0xE2, 0x41, 0x82 }, "invalid utf8" },
		{ { 0x80 }, "invalid skip" },
		{ { 0xFE }, "invalid skip" },
		{ { 0xFF }, "invalid skip" },
		{ { 0xE0, 0x80, 0x80 }, "invalid utf8 overlong" },
	};
	for (const Row &r : rows) {
		PrintCapture capture;
		String s("old");
		EXPECT_TRUE(s.parse_utf8(reinterpret_cast<const char *>(r.bytes.data()), (int)r.bytes.size()));
		EXPECT_EQ(s, "old") << r.reason;
		// Exactly one line per failure: decoding has to give up at the first fault instead of
		// reporting the bytes after it as well.
		ASSERT_EQ(capture.lines.size(), 1u);
		EXPECT_EQ(capture.lines[0], std::string("unicode error: ") + r.reason);
	}
}

TEST(String, Utf8Encoding) {
	struct Row {
		std::vector<CharType> chars;
		std::vector<uint8_t> bytes;
	};
	// 0x7FF and 0x800 sit on either side of the step from two bytes to three. Negative codes are
	// left out while their neighbours stay, so 'a', -5, 'b' encodes as "ab".
	const Row rows[] = {
		{ { 'a', 'b' }, { 'a', 'b' } },
		{ { 0x20AC }, { 0xE2, 0x82, 0xAC } },
		{ { 0xE9 }, { 0xC3, 0xA9 } },
		{ { 0x7FF, 0x800 }, { 0xDF, 0xBF, 0xE0, 0xA0, 0x80 } },
		{ { 0x10FFFF }, { 0xF4, 0x8F, 0xBF, 0xBF } },
		{ { 0x3FFFFFF }, { 0xFB, 0xBF, 0xBF, 0xBF, 0xBF } },
		{ { 0x7FFFFFFF }, { 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF } },
		{ { 'a', -5, 'b' }, { 'a', 'b' } },
		{ { -1 }, {} },
	};
	for (const Row &r : rows) {
		String s;
		for (CharType c : r.chars)
			s += c;
		CharString cs = s.utf8();
		EXPECT_EQ(bytes_of(cs), r.bytes);
		if (!r.bytes.empty()) {
			EXPECT_EQ(cs.get_data()[cs.length()], 0);
		}
	}
	EXPECT_STREQ(String().utf8().get_data(), "");
}

TEST(String, Utf8RoundTripOverRandomCodePoints) {
	std::mt19937 rng(12345);
	// Weighted towards every encoded length: 1 to 6 bytes.
	const uint32_t limits[] = { 0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF };
	for (int round = 0; round < 300; round++) {
		String s;
		int len = rng() % 40 + 1;
		for (int i = 0; i < len; i++) {
			uint32_t limit = limits[rng() % 6];
			// Gives 1 to the limit and so no 0, which would end the text when it is read back. The
			// largest value, 0x7FFFFFFF, still fits the signed CharType.
			CharType c = (CharType)(rng() % limit + 1);
			s += c;
		}
		CharString cs = s.utf8();
		String back;
		ASSERT_FALSE(back.parse_utf8(cs.get_data(), cs.length()));
		ASSERT_EQ(chars_of(back), chars_of(s));
		ASSERT_EQ(String::utf8(cs.get_data()), s);
	}
}

// 0x141 & 0xFF is 0x41, so a letter outside the byte range turns into an unrelated 'A'. The true
// argument makes no difference for this text.
TEST(String, AsciiCutsToTheLowByte) {
	String s = codes({ 0x141, 'a' });
	EXPECT_EQ(bytes_of(s.ascii()), (std::vector<uint8_t>{ 0x41, 'a' }));
	EXPECT_EQ(bytes_of(s.ascii(true)), (std::vector<uint8_t>{ 0x41, 'a' }));
	EXPECT_STREQ(String().ascii().get_data(), "");
}
