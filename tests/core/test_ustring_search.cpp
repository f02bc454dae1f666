// String searching and matching: positions, the edges of each search's start
// argument, prefixes and suffixes, subsequences and wildcard patterns.
#include <gtest/gtest.h>

#include "core/ustring.h"

// A forward start of -1 or past the end finds nothing, while a backward start past the end counts
// as the end: rfind("l", 99) still gives 3. The backward start is the last place where a match may
// begin, so rfind("l", 2) gives 2. An empty key is not found.
TEST(StringSearch, FindForwardAndBackward) {
	String hello("hello");
	struct Row {
		int got;
		int expected;
	};
	const Row rows[] = {
		{ hello.find("lo"), 3 },
		{ hello.find("lo", 4), -1 },
		{ hello.find("l"), 2 },
		{ hello.find("l", 3), 3 },
		{ hello.find(""), -1 },
		{ hello.find("h", -1), -1 },
		{ hello.find("hello!"), -1 },
		{ hello.find("hello"), 0 },
		{ hello.find("o", 99), -1 },
		{ String().find("a"), -1 },
		{ hello.findn("LL"), 2 },
		{ hello.findn("LO", 4), -1 },
		{ hello.findn(""), -1 },
		{ hello.rfind("l"), 3 },
		{ hello.rfind("l", 2), 2 },
		{ hello.rfind("l", 99), 3 },
		{ hello.rfind("h", 1), 0 },
		{ hello.rfind("hello!"), -1 },
		{ hello.rfind(""), -1 },
		{ hello.rfindn("L"), 3 },
		{ hello.rfindn("HE", 3), 0 },
		{ String("aaa").find_last("aa"), 1 },
		{ hello.find_last("l"), 3 },
		{ hello.find_last("x"), -1 },
		{ hello.find_last(""), -1 },
	};
	int i = 0;
	for (const Row &r : rows)
		EXPECT_EQ(r.got, r.expected) << "row " << i++;
}

TEST(StringSearch, FindComparesSignedCodes) {
	// The literal is split because \xE9b would be read as one escape. The byte is kept as a signed
	// char, code -23, so the same byte finds it and chr(0xE9), code 233, does not.
	String s("a\xE9"
	         "b");
	EXPECT_EQ(s.find("\xE9"), 1);
	EXPECT_EQ(s.find(String::chr(0xE9)), -1);
	EXPECT_EQ(String::utf8("\xC3\x89t\xC3\xA9").findn(String::utf8("\xC3\xA9")), 0);
}

// findmk returns the earliest position where a key matches and stores that key's index; when two
// keys match at one place, the first listed wins. With "lo" and "l", a search from 0 stops at 2 on
// "l", and one from 3 stops at 3 on "lo". When nothing matches, the stored index is the last of
// the list.
TEST(StringSearch, FindMultipleKeys) {
	auto keys = [](std::initializer_list<const char *> p_list) {
		Vector<String> v;
		for (const char *k : p_list)
			v.push_back(k);
		return v;
	};
	String hello("hello");
	struct Row {
		Vector<String> keys;
		int from;
		int pos;
		int key;
	};
	const Row rows[] = {
		{ keys({ "x", "l" }), 0, 2, 1 },
		{ keys({ "lo", "l" }), 0, 2, 1 },
		{ keys({ "lo", "l" }), 3, 3, 0 },
		{ keys({ "h", "" }), 1, 1, 1 },
		{ keys({ "", "h" }), 0, 0, 0 },
		{ keys({ "x", "y" }), 0, -1, 1 },
		{ keys({ "llox" }), 0, -1, 0 },
	};
	for (const Row &r : rows) {
		int key = -7;
		EXPECT_EQ(hello.findmk(r.keys, r.from, &key), r.pos);
		EXPECT_EQ(key, r.key);
	}
	// Calls that return before trying a key, such as those with a start of -1 or at the length,
	// must leave the out argument alone; -7 can be no key's index.
	int untouched = -7;
	EXPECT_EQ(hello.findmk(keys({ "l" }), -1, &untouched), -1);
	EXPECT_EQ(hello.findmk(keys({ "l" }), 5, &untouched), -1);
	EXPECT_EQ(hello.findmk(Vector<String>(), 0, &untouched), -1);
	EXPECT_EQ(String().findmk(keys({ "" }), 0, &untouched), -1);
	EXPECT_EQ(untouched, -7);
	EXPECT_EQ(hello.findmk(keys({ "o" })), 4);
}

TEST(StringSearch, PrefixesAndSuffixes) {
	String hello("hello");
	EXPECT_TRUE(hello.begins_with(String()));
	EXPECT_TRUE(String().begins_with(String()));
	EXPECT_TRUE(hello.begins_with(String("he")));
	EXPECT_FALSE(hello.begins_with(String("hello!")));
	EXPECT_FALSE(hello.begins_with(String("hx")));
	// The C-text overload differs from the String one: an empty text does not begin with an empty
	// C text.
	EXPECT_FALSE(String().begins_with(""));
	EXPECT_TRUE(String("abc").begins_with(""));
	EXPECT_TRUE(hello.begins_with("hel"));
	EXPECT_TRUE(hello.begins_with("hello"));
	EXPECT_FALSE(hello.begins_with("hello!"));
	EXPECT_FALSE(hello.begins_with((const char *)nullptr));
	EXPECT_TRUE(String("\xE9x").begins_with("\xE9"));

	EXPECT_TRUE(hello.ends_with("lo"));
	EXPECT_TRUE(hello.ends_with("hello"));
	EXPECT_FALSE(hello.ends_with(""));
	EXPECT_FALSE(hello.ends_with("hello!"));
	EXPECT_FALSE(hello.ends_with("el"));
	EXPECT_TRUE(String("lolo").ends_with("lo"));
}

TEST(StringSearch, Subsequences) {
	EXPECT_TRUE(String("hlo").is_subsequence_of("hello"));
	EXPECT_FALSE(String("ol").is_subsequence_of("hello"));
	EXPECT_TRUE(String().is_subsequence_of(String()));
	EXPECT_TRUE(String().is_subsequence_of("x"));
	EXPECT_FALSE(String("x").is_subsequence_of(String()));
	EXPECT_FALSE(String("helloo").is_subsequence_of("hello"));
	EXPECT_TRUE(String("hello").is_subsequence_of("hello"));
	EXPECT_FALSE(String("HLO").is_subsequence_of("hello"));
	EXPECT_TRUE(String("HLO").is_subsequence_ofi("hello"));
	EXPECT_FALSE(String("HLOX").is_subsequence_ofi("hello"));
	// Folding on both sides, beyond ASCII too, and only of letters.
	EXPECT_TRUE(String("hLo").is_subsequence_ofi("HeLLO"));
	EXPECT_TRUE(String::utf8("\xc3\xa9t\xc3\xa9").is_subsequence_ofi(String::utf8("\xc3\x89T\xc3\x89")));
	// These pairs are 0x20 apart, just as upper and lower case letters are, so folding by that bit
	// alone would make them match.
	EXPECT_FALSE(String("@").is_subsequence_ofi("`"));
	EXPECT_FALSE(String("[").is_subsequence_ofi("{"));
	EXPECT_TRUE(String("ab").is_subsequence_ofi("xAxB"));
	EXPECT_FALSE(String("ba").is_subsequence_ofi("xAxB"));
}

// A ? takes one character but no dot, while * takes dots too; an empty text or pattern does not
// match. In "a*b?d" against "aXbXbcd" the first b leads to a dead end, so the star has to grow to
// "XbX".
TEST(StringSearch, WildcardMatching) {
	struct Row {
		const char *pattern;
		const char *text;
		bool match;
		bool matchn;
	};
	const Row rows[] = {
		{ "a*", "abc", true, true },
		{ "*.png", "icon.png", true, true },
		{ "*.png", "icon.PNG", false, true },
		{ "*.png", "icon.png.bak", false, false },
		{ "?", ".", false, false },
		{ "?", "a", true, true },
		{ "??", "a", false, false },
		{ "a?c", "abc", true, true },
		{ "a?c", "a.c", false, false },
		{ "ABC", "abc", false, true },
		{ "", "abc", false, false },
		{ "*", "", false, false },
		{ "*", "x", true, true },
		{ "**", "x.y", true, true },
		{ "*a*b*c", "xxaxbxxc", true, true },
		{ "*a*b*c", "xxaxcxxb", false, false },
		{ "a*b?d", "aXbXbcd", true, true },
		{ "*ab", "aab", true, true },
		{ "a*", "b", false, false },
		{ "abc", "ab", false, false },
		{ "ab", "abc", false, false },
		{ "*?", ".", false, false },
		{ "*?", "..a", true, true },
	};
	for (const Row &r : rows) {
		EXPECT_EQ(String(r.text).match(r.pattern), r.match) << r.pattern << " ~ " << r.text;
		EXPECT_EQ(String(r.text).matchn(r.pattern), r.matchn) << r.pattern << " ~ " << r.text;
	}
}

TEST(StringSearch, ManyStarsStayFast) {
	// Backtracking over every split would take exponential time here.
	String text;
	for (int i = 0; i < 2000; i++)
		text += (CharType)'a';
	// The text holds no b, so the pattern ending in b can fail only after the stars are exhausted;
	// without that b it matches.
	String pattern;
	for (int i = 0; i < 200; i++)
		pattern += "*a";
	pattern += "b";
	EXPECT_FALSE(text.match(pattern));
	pattern = pattern.substr(0, pattern.length() - 1);
	EXPECT_TRUE(text.match(pattern));
}
