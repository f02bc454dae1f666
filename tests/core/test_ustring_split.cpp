// String slicing, splitting, trimming, replacing and validation: the slice
// rules at the ends of the text, numbers read from slices, the storage shared
// when nothing changes, and the address grammar checked against inet_pton.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <random>
#include <string>
#include <vector>

#include "core/ustring.h"

namespace {

// The UTF-8 buffer is a temporary, so it is copied into the returned string before the statement
// ends; a pointer to it would dangle.
std::string str(const String &p_s) {
	return p_s.utf8().get_data();
}

std::vector<std::string> strs(const Vector<String> &p_v) {
	std::vector<std::string> out;
	for (int i = 0; i < p_v.size(); i++)
		out.push_back(str(p_v[i]));
	return out;
}

template <class T>
std::vector<T> values(const Vector<T> &p_v) {
	return std::vector<T>(p_v.ptr(), p_v.ptr() + p_v.size());
}

Vector<String> list(std::initializer_list<const char *> p_items) {
	Vector<String> v;
	for (const char *s : p_items)
		v.push_back(s);
	return v;
}

} // namespace

// The count is one more than the occurrences of the splitter, but 0 when the text or the splitter
// is empty.
TEST(StringSplit, SliceCount) {
	struct Row {
		const char *text;
		const char *splitter;
		int count;
	};
	const Row rows[] = {
		{ "a,b,,c", ",", 4 },
		{ "", ",", 0 },
		{ "abc", "", 0 },
		{ "abc", ",", 1 },
		{ "a,b,", ",", 3 },
		{ "aaa", "aa", 2 }, // occurrences do not overlap
		{ "a--b--", "--", 3 },
	};
	for (const Row &r : rows)
		EXPECT_EQ(String(r.text).get_slice_count(r.splitter), r.count) << r.text << " / " << r.splitter;
}

// An empty answer has two meanings: in "a,b," slice 2 exists and is empty, while slice 3 is beyond
// the last one.
TEST(StringSplit, Slices) {
	struct Row {
		const char *text;
		const char *splitter;
		int slice;
		const char *expected;
	};
	const Row rows[] = {
		{ "a,b,,c", ",", 0, "a" },
		{ "a,b,,c", ",", 1, "b" },
		{ "a,b,,c", ",", 2, "" },
		{ "a,b,,c", ",", 3, "c" },
		{ "a,b,,c", ",", 4, "" },
		{ "abc", ",", 5, "abc" }, // no occurrence: the whole text, whatever the index
		{ "abc", ",", 0, "abc" },
		{ "a,b,", ",", 2, "" },
		{ "a,b,", ",", 3, "" },
		{ ",a", ",", 0, "" },
		{ ",a", ",", 1, "a" },
		{ "a::b::c", "::", 1, "b" },
		{ "a::b::c", "::", 2, "c" },
		{ "a,b", ",", -1, "" },
		{ "a,b", "", 0, "" },
		{ "", ",", 0, "" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(str(String(r.text).get_slice(r.splitter, r.slice)), r.expected) << r.text << " [" << r.slice << "]";
}

// Unlike get_slice, get_slicec gives the whole text only for slice 0 when the separator does not
// occur: slice 1 of "abc" is empty.
TEST(StringSplit, CharacterSlices) {
	struct Row {
		const char *text;
		int slice;
		const char *expected;
	};
	const Row rows[] = {
		{ "a/b//c", 0, "a" },
		{ "a/b//c", 1, "b" },
		{ "a/b//c", 2, "" },
		{ "a/b//c", 3, "c" },
		{ "a/b//c", 4, "" },
		{ "abc", 0, "abc" },
		{ "abc", 1, "" },
		{ "a/", 1, "" },
		{ "/a", 0, "" },
		{ "abc", -1, "" },
		{ "", 0, "" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(str(String(r.text).get_slicec('/', r.slice)), r.expected) << r.text << " [" << r.slice << "]";
}

// An empty text is one empty slice when empties are allowed and none otherwise, whereas
// get_slice_count gives 0 for it. An empty splitter cuts nothing. "aaa" cut at "aa" leaves an
// empty slice before the match and "a" after it.
TEST(StringSplit, Split) {
	using V = std::vector<std::string>;
	struct Row {
		const char *text;
		const char *splitter;
		bool allow_empty;
		V expected;
	};
	const Row rows[] = {
		{ "a,,b", ",", false, V{ "a", "b" } },
		{ "a,,b", ",", true, V{ "a", "", "b" } },
		{ "", ",", true, V{ "" } },
		{ "", ",", false, V{} },
		{ ",a,", ",", true, V{ "", "a", "" } },
		{ ",a,", ",", false, V{ "a" } },
		{ "abc", ",", false, V{ "abc" } },
		{ "abc", "", true, V{ "abc" } },
		{ "a, b, c", ", ", true, V{ "a", "b", "c" } },
		{ "aaa", "aa", true, V{ "", "a" } },
		{ ",", ",", true, V{ "", "" } },
	};
	for (const Row &r : rows)
		EXPECT_EQ(strs(String(r.text).split(r.splitter, r.allow_empty)), r.expected) << r.text;
}

TEST(StringSplit, SplitSpacesTakesControlAndNegativeCodesAsBlanks) {
	using V = std::vector<std::string>;
	// Runs of blanks and blanks at either end give no empty words.
	EXPECT_EQ(strs(String(" a  bc\t").split_spaces()), (V{ "a", "bc" }));
	EXPECT_EQ(strs(String("   ").split_spaces()), V{});
	EXPECT_EQ(strs(String("").split_spaces()), V{});
	EXPECT_EQ(strs(String("one\ntwo\x01three").split_spaces()), (V{ "one", "two", "three" }));
	// A byte above 127 of a byte string has a negative code: a blank.
	Vector<String> words = String("a\xE9"
	                              "b")
	                               .split_spaces();
	EXPECT_EQ(strs(words), (V{ "a", "b" }));
}

TEST(StringSplit, Numbers) {
	EXPECT_EQ(values(String("1,,3").split_ints(",", true)), (std::vector<int>{ 1, 0, 3 }));
	EXPECT_EQ(values(String("1,,3").split_ints(",", false)), (std::vector<int>{ 1, 3 }));
	// The reader passes over what stands before the digits, so " 5" gives 5 and "x7" gives 7.
	EXPECT_EQ(values(String("-4, 5,x7").split_ints(",")), (std::vector<int>{ -4, 5, 7 }));
	EXPECT_EQ(values(String("1.5,2").split_floats(",", false)), (std::vector<float>{ 1.5f, 2.0f }));
	EXPECT_EQ(values(String("1.5,,2").split_floats(",", true)), (std::vector<float>{ 1.5f, 0.0f, 2.0f }));
	EXPECT_EQ(values(String("").split_floats(",", false)), std::vector<float>{});
	EXPECT_EQ(values(String("1 2;3").split_ints_mk(list({ " ", ";" }))), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(values(String("1.5 2;;-3").split_floats_mk(list({ ";", " " }), true)), (std::vector<float>{ 1.5f, 2.0f, 0.0f, -3.0f }));
	// Both separators match at 1 and the first listed wins, so the second dash is a separator of
	// its own and the empty slice between them reads as 0. If "--" won, the result would be 1, 2.
	EXPECT_EQ(values(String("1--2").split_ints_mk(list({ "-", "--" }), true)), (std::vector<int>{ 1, 0, 2 }));
}

TEST(StringSplit, NumbersStayInsideTheirSlice) {
	// A separator that could continue a number, and an empty slice before blanks.
	EXPECT_EQ(values(String("1.5.2").split_floats(".", true)), (std::vector<float>{ 1.0f, 5.0f, 2.0f }));
	// Read past its slice, the first number would be 2e3, or 2000.
	EXPECT_EQ(values(String("2e3e4").split_floats("e", true)), (std::vector<float>{ 2.0f, 3.0f, 4.0f }));
	// The middle slice is empty; a reader that skipped blanks from there would run on into the
	// last slice and give -3 instead of 0.
	EXPECT_EQ(values(String("1  -3").split_floats(" ", true)), (std::vector<float>{ 1.0f, 0.0f, -3.0f }));
	EXPECT_EQ(values(String("7 8").split_floats_mk(list({ " " }), true)), (std::vector<float>{ 7.0f, 8.0f }));
}

// With no usable separator the whole text is one slice, and reading its number stops at the comma,
// which gives 1.
TEST(StringSplit, EmptySeparatorsTakeNoPartInSeveralSeparatorSplits) {
	EXPECT_EQ(values(String("1,2").split_ints_mk(list({ "", "," }))), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(values(String("1,2").split_floats_mk(list({ "" }))), (std::vector<float>{ 1.0f }));
	EXPECT_EQ(values(String("1,2").split_ints_mk(Vector<String>())), (std::vector<int>{ 1 }));
}

// strip_edges takes a flag for the left and one for the right edge. strip_escapes removes control
// codes only and stops at a blank, so " \ta b\n " stays as it is.
TEST(StringSplit, Trimming) {
	struct Row {
		String got;
		const char *expected;
	};
	const Row rows[] = {
		{ String(" a ").strip_edges(true, false), "a " },
		{ String(" a ").strip_edges(false, true), " a" },
		{ String(" a ").strip_edges(), "a" },
		{ String(" a ").strip_edges(false, false), " a " },
		{ String("\t\n a b\r\x01").strip_edges(), "a b" },
		{ String(" \t ").strip_edges(true, false), "" },
		{ String(" \t ").strip_edges(false, true), "" },
		{ String("\xE9"
		         "a\xE9")
		                .strip_edges(),
		        "a" }, // negative codes are blanks
		{ String(" \ta b\n ").strip_escapes(), " \ta b\n " },
		{ String("\t a \n").strip_escapes(), " a " },
		{ String("\x01\x1F").strip_escapes(), "" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(str(r.got), r.expected);
}

// These checks compare addresses, not characters: a result with nothing removed must use the
// storage of its source. The blank in front of " abc" does not count, as only the right edge is
// trimmed.
TEST(StringSplit, TrimmingNothingSharesTheText) {
	String s("abc");
	EXPECT_EQ(s.strip_edges().c_str(), s.c_str());
	EXPECT_EQ(s.strip_escapes().c_str(), s.c_str());
	String t(" abc");
	EXPECT_EQ(t.strip_edges(false, true).c_str(), t.c_str());
}

// The scan goes on after each match in the source and does not look at inserted text: "aaaa" with
// "aa" made "a" gives "aa", not "a".
TEST(StringSplit, Replacing) {
	struct Row {
		String got;
		const char *expected;
	};
	const Row rows[] = {
		{ String("aaa").replace("aa", "b"), "ba" },
		{ String("banana").replace("a", "o"), "bonono" },
		{ String("banana").replace("an", ""), "ba" },
		{ String("banana").replace("", "x"), "banana" },
		{ String("banana").replace("nana", "nana!"), "banana!" },
		{ String("aaaa").replace("aa", "a"), "aa" },
		{ String("ab").replace("ab", ""), "" },
		{ String("").replace("a", "b"), "" },
		{ String("x.y.z").replace(".", "::"), "x::y::z" },
		{ String("AbaB").replacen("ab", "x"), "xx" },
		{ String("Hello HELLO").replacen("hello", "bye"), "bye bye" },
		{ String("AbaB").replace("ab", "x"), "AbaB" },
		{ String("banana").replace_first("a", ""), "bnana" },
		{ String("banana").replace_first("x", "y"), "banana" },
		{ String("banana").replace_first("na", "NA"), "baNAna" },
	};
	int i = 0;
	for (const Row &r : rows)
		EXPECT_EQ(str(r.got), r.expected) << "row " << i++;
}

TEST(StringSplit, ReplaceMatchesAHandWrittenLoop) {
	// Random texts over a small alphabet, so that keys occur often, next to
	// each other and at both ends.
	std::mt19937 rng(1234);
	// Lengths run from 0 to p_max inclusive, so empty texts and keys occur too. The generator is
	// captured by reference, so each call carries on from the last.
	auto random_text = [&](int p_max) {
		std::u32string s;
		int n = (int)(rng() % (unsigned)(p_max + 1));
		for (int i = 0; i < n; i++)
			s += (char32_t)("abc"[rng() % 3]);
		return s;
	};
	auto to_string = [](const std::u32string &p_s) {
		// The cast needs CharType to be as wide as char32_t, four bytes.
		return String(reinterpret_cast<const CharType *>(p_s.c_str()), (int)p_s.size());
	};
	for (int round = 0; round < 2000; round++) {
		std::u32string text = random_text(20);
		std::u32string key = random_text(3);
		std::u32string with = random_text(4);
		std::u32string expected;
		// An empty key needs its own branch: find would return from each time, from would not
		// advance and the loop would never end.
		if (key.empty()) {
			expected = text;
		} else {
			size_t from = 0;
			// Text "abcab", key "ab" and replacement "c": the match at 0 adds "c" and moves from
			// to 2, the match at 3 adds "cc" and moves it to 5, and the empty rest leaves "ccc".
			for (size_t pos; (pos = text.find(key, from)) != std::u32string::npos; from = pos + key.size())
				expected += text.substr(from, pos - from) + with;
			expected += text.substr(from);
		}
		String got = to_string(text).replace(to_string(key), to_string(with));
		// The seed is fixed, so the printed round leads to the same texts again.
		ASSERT_TRUE(got == to_string(expected)) << round;
	}
}

// Only ASCII letters count: an accented e is refused both as code 233 and as the negative code of
// a raw byte.
TEST(StringSplit, Identifiers) {
	struct Row {
		String text;
		bool valid;
	};
	const Row rows[] = {
		{ "_a1", true },
		{ "abc", true },
		{ "A_B_9", true },
		{ "_", true },
		{ "1a", false },
		{ "", false },
		{ "a-b", false },
		{ "a b", false },
		{ String::utf8("caf\xC3\xA9"), false },
		{ "caf\xE9", false },
	};
	for (const Row &r : rows)
		EXPECT_EQ(r.text.is_valid_identifier(), r.valid) << str(r.text);
}

TEST(StringSplit, AddressLiterals) {
	struct Row {
		const char *text;
		bool valid;
		bool as_inet_pton; // false where leading zeros make the two differ
	};
	// A full IPv6 address has eight groups and a dotted tail counts as two, so six groups and a
	// tail fit and seven do not. The double colon must stand for at least one group: it may follow
	// seven groups, but not eight.
	const Row rows[] = {
		{ "192.168.0.1", true, true },
		{ "0.0.0.0", true, true },
		{ "255.255.255.255", true, true },
		{ "256.1.1.1", false, true },
		{ "1.2.3", false, true },
		{ "1.2.3.4.5", false, true },
		{ "1.2.3.4.", false, true },
		{ ".1.2.3", false, true },
		{ "1..2.3", false, true },
		{ "+1.2.3.4", false, true },
		{ "1.-2.3.4", false, true },
		{ "1.2.3.+4", false, true },
		{ "4294967297.1.1.1", false, true }, // would wrap to 1 in 32 bits
		{ "01.2.3.4", true, false },
		{ "a.b.c.d", false, true },
		{ "", false, true },
		{ "::1", true, true },
		{ "::", true, true },
		{ "fe80::1ff:fe23:4567:890a", true, true },
		{ "2001:db8:0:0:0:0:2:1", true, true },
		{ "2001:DB8::2:1", true, true },
		{ "12345::", false, true },
		{ "::ffff:1.2.3.4", true, true },
		{ "::1.2.3.4", true, true },
		{ "1:2:3:4:5:6:1.2.3.4", true, true },
		{ "1:2:3:4:5:6:7:1.2.3.4", false, true },
		{ "::ffff:1.2.3.4:5", false, true },
		{ "::ffff:1.2.3.4::", false, true },
		{ "1.2.3.4::", false, true },
		{ "::ffff:256.2.3.4", false, true },
		{ "::ffff:+1.2.3.4", false, true },
		{ "1:2:3:4:5:6:7:8", true, true },
		{ "1:2:3:4:5:6:7:8:9", false, true },
		{ "1:2:3:4:5:6:7", false, true },
		{ "1:2:3:4:5:6:7::", true, true },
		{ "::2:3:4:5:6:7:8", true, true },
		{ "1:2:3:4:5:6:7:8::", false, true },
		{ "1:2:3:4::5:6:7:8", false, true },
		{ "1::2::3", false, true },
		{ ":::", false, true },
		{ "1:::2", false, true },
		{ ":1::2", false, true },
		{ "1::2:", false, true },
		{ "1:", false, true },
		{ ":", false, true },
		{ "g::1", false, true },
		{ "-1::2", false, true },
		{ "fe80::1%eth0", false, true },
		{ "00000::1", false, true },
	};
	for (const Row &r : rows) {
		EXPECT_EQ(String(r.text).is_valid_ip_address(), r.valid) << r.text;
		if (r.as_inet_pton) {
			unsigned char buf[16];
			int family = strchr(r.text, ':') ? AF_INET6 : AF_INET;
			EXPECT_EQ(inet_pton(family, r.text, buf) == 1, r.valid) << "inet_pton disagrees on " << r.text;
		}
	}
}
