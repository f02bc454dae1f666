// RegEx::sub and the match results: substitution once or everywhere, the
// replacement templates and their errors, and the accessors of RegExMatch.
#include <gtest/gtest.h>

#include "tests/core/pool_probe.h"
#include "tests/modules/regex/regex_helpers.h"

TEST(RegExSub, SubstitutesOnceOrEverywhere) {
	struct Row {
		const char *pattern;
		const char *subject;
		const char *replacement;
		bool all;
		int start;
		int end;
		const char *result;
	} rows[] = {
		{ "a", "banana", "o", false, 0, -1, "bonana" },
		{ "a", "banana", "o", true, 0, -1, "bonono" },
		{ "a", "aaa", "", false, 0, -1, "aa" },
		{ "a", "banana", "o", true, 2, -1, "banono" },
		{ "a", "banana", "o", true, 0, 4, "bonona" },
		{ "a", "bbb", "o", true, 0, -1, "bbb" },
		{ "(\\w+)=(\\w+)", "key=value", "\\2 \\1", false, 0, -1, "value key" },
		{ "(\\w+)=(\\w+)", "a=b c=d", "\\2=\\1", true, 0, -1, "b=a d=c" },
		{ "\\d+", "a1b22c333", "<\\g{0}>", true, 0, -1, "a<1>b<22>c<333>" },
		// An empty match moves on by one; nothing is replaced once the
		// position reaches the length.
		{ "x*", "ab", "-", true, 0, -1, "-a-b" },
		{ "x*", "abc", "-", true, 0, 1, "-a-bc" },
		{ "b*", "abba", "-", true, 0, -1, "-a--a" },
		// Every search reads the text as given: "^", look-behinds and
		// boundaries see the subject, not the replacements before them.
		{ "^a", "aaa", "", true, 0, -1, "aa" },
		{ "(?<=a)b", "abb", "a", true, 0, -1, "aab" },
		{ "\\ba", "a a", "xa", true, 0, -1, "xa xa" },
		{ "a$", "aa", "b", true, 0, -1, "ab" },
	};
	for (const Row &row : rows) {
		Ref<RegEx> re = regex(row.pattern);
		ReportCapture reports;
		EXPECT_EQ(str(re->sub(text(row.subject), text(row.replacement), row.all, row.start, row.end)), row.result)
		        << row.pattern << " on " << row.subject;
		EXPECT_TRUE(reports.empty()) << row.pattern << " on " << row.subject;
	}
}

TEST(RegExSub, ATemplateErrorEmptiesThatReplacementAndSubGoesOn) {
	Ref<RegEx> re = regex("a(b)?");
	ReportCapture reports;
	EXPECT_EQ(str(re->sub("xabyaz", "[\\1\\x4G]", true)), "xyz");
	ASSERT_EQ(reports.count(), 2u);
	EXPECT_EQ(reports.reports[0].error, "invalid escape token");
	EXPECT_EQ(reports.reports[0].function, "expand");
	EXPECT_EQ(str(re->sub("ab", "\\1\\", false)), "");
}

TEST(RegExSub, SubstitutionTakesTimeLinearInTheMatches) {
	// A million characters with a match in every ten: each replacement
	// appends to the result instead of copying the subject.
	std::string subject;
	for (int i = 0; i < 100000; i++)
		subject += "abcdefghi ";
	Ref<RegEx> re = regex(" ");
	String input = text(subject);
	size_t requested = 0; // bytes asked of the pool while substituting
	String result;
	{
		PoolProbe::Session probe;
		result = re->sub(input, "__", true);
		for (size_t bytes : probe->alloc_sizes)
			requested += bytes;
		for (size_t bytes : probe->realloc_sizes)
			requested += bytes;
	}
	// A result grown in place asks for a small multiple of its own size;
	// copying the subject at each of the 100000 matches asks for 10^5 times it.
	const size_t result_bytes = 1100000 * sizeof(CharType);
	EXPECT_LT(requested, 8 * result_bytes) << requested;
	EXPECT_EQ(result.length(), 1100000);
	EXPECT_EQ(str(result.substr(0, 24)), "abcdefghi__abcdefghi__ab");
}

TEST(RegExMatch, TemplatesExpandGroupsAndEscapes) {
	Ref<RegEx> re = regex("(\\w+)=(\\w+)(x)?");
	Ref<RegExMatch> match = re->search("the key=value pair");
	ASSERT_TRUE(match.is_valid());
	struct Row {
		const char *templ;
		const char *result;
		const char *report; // null: none
	} rows[] = {
		{ "\\2 \\1", "value key", nullptr },
		{ "\\g{0}", "key=value", nullptr },
		{ "\\g{}", "key=value", nullptr },
		{ "\\g{2}\\g<1>", "valuekey", nullptr },
		{ "<\\3>", "<>", nullptr }, // a group that took no part inserts nothing
		{ "\\g<9>|\\9|\\12|\\g<name>", "|||", nullptr },
		{ "\\99999999999", "", nullptr },
		{ "$1 $", "$1 $", nullptr },
		{ "a\\nb\\t\\\\", "a\nb\t\\", nullptr },
		{ "\\q\\.\\x41\\u20ac", "q.A\xe2\x82\xac", nullptr },
		{ "\\g\\gx", "ggx", nullptr },
		{ "", "", nullptr },
		{ "\\x4G", "", "invalid escape token" },
		{ "ab\\", "", "invalid escape token" },
		{ "\\", "", "invalid escape token" },
		{ "\\g{1", "", "unclosed backreference '{'" },
		{ "\\g{1x}", "", "unclosed backreference '{'" },
		{ "\\g{x}", "", "unclosed backreference '{'" },
		{ "\\g<_>", "", "unrecognised character for group name" },
		{ "\\g<0>", "", "unrecognised character for group name" },
		{ "\\g<1", "", "unrecognised character for group name" },
	};
	for (const Row &row : rows) {
		ReportCapture reports;
		EXPECT_EQ(str(match->expand(text(row.templ))), row.result) << row.templ;
		if (row.report) {
			ASSERT_EQ(reports.count(), 1u) << row.templ;
			EXPECT_EQ(reports.last().error, row.report);
			EXPECT_EQ(reports.last().function, "expand");
		} else {
			EXPECT_TRUE(reports.empty()) << row.templ;
		}
	}
	String nul = match->expand("\\0");
	ASSERT_EQ(nul.length(), 1);
	EXPECT_EQ(nul[0], 0);
}

TEST(RegExMatch, GroupsByNumberAndByName) {
	Ref<RegEx> re = regex("(?P<year>\\d\\d\\d\\d)-(?P<month>\\d\\d)");
	Ref<RegExMatch> match = re->search("on 2017-05");
	ASSERT_TRUE(match.is_valid());
	EXPECT_EQ(str(match->get_string()), "2017-05");
	EXPECT_EQ(match->get_start(), 3);
	EXPECT_EQ(match->get_end(), 10);
	EXPECT_EQ(str(match->get_string("year")), "2017");
	EXPECT_EQ(match->get_start("month"), 8);
	EXPECT_EQ(match->get_end("month"), 10);
	EXPECT_EQ(strings(match->get_names()), std::vector<std::string>({ "year", "month" }));
	Dictionary dict = match->get_name_dict();
	EXPECT_EQ(dict.size(), 2);
	EXPECT_EQ(dict["year"], Variant("2017"));
	EXPECT_EQ(dict["month"], Variant("05"));
	EXPECT_EQ(match->get_group_count(), 0);
	EXPECT_EQ(match->get_group_array().size(), 0);
	EXPECT_EQ(str(match->expand("\\g<month>/\\g<year>|\\1")), "05/2017|");
	EXPECT_EQ(re->get_group_count(), 0);
	EXPECT_EQ(strings(re->get_names()), std::vector<std::string>({ "year", "month" }));

	// Numbers name numbered groups, whatever named ones come first.
	re = regex("(?P<first>a)(b)(x)?(c)");
	match = re->search("abc");
	ASSERT_TRUE(match.is_valid());
	EXPECT_EQ(str(match->get_string(1)), "b");
	EXPECT_EQ(str(match->get_string(3)), "c");
	EXPECT_EQ(str(match->expand("\\1\\3\\g<first>")), "bca");
	EXPECT_EQ(match->get_group_count(), 3);
	EXPECT_EQ(strings(match->get_group_array()), std::vector<std::string>({ "b", "", "c" }));
	// A group that took no part; names that no group has; values of another type.
	EXPECT_EQ(match->get_start(2), -1);
	EXPECT_EQ(match->get_end(2), -1);
	EXPECT_EQ(str(match->get_string(2)), "");
	EXPECT_EQ(match->get_start(7), -1);
	EXPECT_EQ(match->get_end("nothing"), -1);
	EXPECT_EQ(str(match->get_string(1.0)), "");
	EXPECT_EQ(match->get_start(1.0), -1);
	EXPECT_EQ(str(match->get_string("1")), "");

	// A repeated name: lookups find the first, the dictionary keeps the later.
	re = regex("(?P<x>a)(?P<x>b)?");
	match = re->search("ab");
	ASSERT_TRUE(match.is_valid());
	EXPECT_EQ(str(match->get_string("x")), "a");
	EXPECT_EQ(match->get_name_dict()["x"], Variant("b"));
	EXPECT_EQ(strings(match->get_names()), std::vector<std::string>({ "x", "x" }));
	match = re->search("a");
	EXPECT_EQ(match->get_name_dict()["x"], Variant(""));
}

TEST(RegExMatch, AMatchKeepsItsOwnSubject) {
	Ref<RegEx> re = regex("b+");
	String subject = "abbc";
	Ref<RegExMatch> first = re->search(subject);
	subject = "zzzz";
	Ref<RegExMatch> second = re->search("xbx");
	ASSERT_TRUE(first.is_valid() && second.is_valid());
	EXPECT_EQ(str(first->get_string()), "bb");
	EXPECT_EQ(str(second->get_string()), "b");
	re->compile("c");
	EXPECT_EQ(str(first->get_string()), "bb");
	EXPECT_EQ(str(first->expand("<\\g{0}>")), "<bb>");
}
