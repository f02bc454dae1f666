// RegEx::search: what each node matches, the order in which choices are
// tried, start and end positions, the refused arguments, the bracket classes,
// and the budgets that end hostile searches.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/modules/regex/regex_helpers.h"
#include "tests/support/sanitizer_build.h"
#include "tests/support/work_clock.h"

namespace {

/* Every group of the first match as "start-end:text", or "none". */
std::string found(const std::string &p_pattern, const std::string &p_subject, int p_start = 0, int p_end = -1) {
	Ref<RegEx> re = regex(p_pattern);
	if (!re->is_valid())
		return "invalid";
	Ref<RegExMatch> match = re->search(text(p_subject), p_start, p_end);
	if (match.is_null())
		return "none";
	std::string out;
	const Vector<Variant> &names = re->get_group_names();
	for (int i = 0; i < names.size(); i++) {
		out += i ? " " : "";
		out += std::to_string(match->get_start(names[i])) + "-" + std::to_string(match->get_end(names[i])) + ":" + str(match->get_string(names[i]));
	}
	return out;
}

struct Row {
	const char *pattern;
	const char *subject;
	int start;
	int end;
	const char *groups;
};

void check(const std::vector<Row> &p_rows) {
	for (const Row &row : p_rows)
		EXPECT_EQ(found(row.pattern, row.subject, row.start, row.end), row.groups)
		        << "'" << row.pattern << "' on '" << row.subject << "' from " << row.start << " to " << row.end;
}

} // namespace

TEST(RegExSearch, NodesMatchWhatTheyStandFor) {
	check({
	        { "b", "abc", 0, -1, "1-2:b" },
	        { ".", "\n", 0, -1, "0-1:\n" }, // "." takes every character
	        { "\\d+", "ab123c", 0, -1, "2-5:123" },
	        { "\\D+", "12ab3", 0, -1, "2-4:ab" },
	        { "\\s+", "a \t\n\r\x0b\x0c"
	                  "b",
	                0, -1, "1-7: \t\n\r\x0b\x0c" },
	        { "\\S+", "  ab ", 0, -1, "2-4:ab" },
	        { "\\w+", "-a_1Z-", 0, -1, "1-5:a_1Z" },
	        { "\\W+", "ab-+ c", 0, -1, "2-5:-+ " },
	        { "[a-c]+", "xcabd", 0, -1, "1-4:cab" },
	        { "[^a-c]+", "abxyc", 0, -1, "2-4:xy" },
	        { "[\\d_]+", "a1_2b", 0, -1, "1-4:1_2" },
	        { "[]a]+", "b]a]b", 0, -1, "1-4:]a]" },
	        { "[^]]+", "]]ab]", 0, -1, "2-4:ab" },
	        { "[a-c-e]+", "x-eb", 0, -1, "1-4:-eb" },
	        { "[^a]", "a", 0, -1, "none" }, // a negated bracket still needs a character
	        { "\\x41\\u00e9", "A\xc3\xa9", 0, -1, "0-2:A\xc3\xa9" },
	        { "\\.", "a.b", 0, -1, "1-2:." },
	        { "a{x}", "a{x}", 0, -1, "0-4:a{x}" },
	        { "\\q", "q", 0, -1, "0-1:q" },
	        { "caf\xc3\xa9", "un caf\xc3\xa9", 0, -1, "3-7:caf\xc3\xa9" },
	        // Anchors refer to the whole subject, whatever start and end are.
	        { "^a", "aa", 1, -1, "none" },
	        { "^b", "abc", 1, -1, "none" },
	        { "c$", "abc", 0, -1, "2-3:c" },
	        { "a$", "aa", 0, 1, "none" },
	        { "c", "abc", 0, 2, "none" },
	        { "b", "abc", 0, 2, "1-2:b" },
	        { "^$", "a", 0, -1, "none" },
	        // Word boundaries look past the end.
	        { "\\bfoo\\b", "foo_bar foo", 0, -1, "8-11:foo" },
	        { "a\\b", "ab", 0, 1, "none" },
	        { "a\\B", "ab", 0, 1, "0-1:a" },
	        { "\\B", "a", 0, -1, "none" },
	        { "\\b", " a", 0, -1, "1-1:" },
	        { "\\Bb", "ab b", 0, -1, "1-2:b" },
	        // Back references.
	        { "(a)b\\1", "aba", 0, -1, "0-3:aba 0-1:a" },
	        { "(\\w+) \\1", "ab abc ab ab", 0, -1, "0-5:ab ab 0-2:ab" },
	        { "(\\w+) \\1\\b", "ab abc ab ab", 0, -1, "7-12:ab ab 7-9:ab" },
	        { "(x)?\\1y", "y", 0, -1, "0-1:y -1--1:" }, // a group that took no part matches empty
	        { "(a*)b\\1c", "bc", 0, -1, "0-2:bc 0-0:" },
	        { "(?P<first>a)(b)\\1", "abb", 0, -1, "0-3:abb 0-1:a 1-2:b" },
	        { "(?P<x>a)\\g<x>", "aa", 0, -1, "0-2:aa 0-1:a" },
	        { "(a)\\g{1}\\g<1>", "aaa", 0, -1, "0-3:aaa 0-1:a" },
	        { "(ab)\\1", "abab", 0, 3, "none" }, // a back reference stops at the end too
	        // Groups without alternatives never match; empty alternatives are dropped.
	        { "()", "a", 0, -1, "none" },
	        { "a(?:)", "a", 0, -1, "none" },
	        { "(?=)a", "a", 0, -1, "none" },
	        { "(?!)a", "a", 0, -1, "none" },
	        { "a||b", "b", 0, -1, "0-1:b" },
	        { "|a", "ba", 0, -1, "1-2:a" },
	        // Nine numbered groups, a tenth group that captures nothing.
	        { "(a)(b)(c)(d)(e)(f)(g)(h)(i)(?:j)", "abcdefghij", 0, -1,
	                "0-10:abcdefghij 0-1:a 1-2:b 2-3:c 3-4:d 4-5:e 5-6:f 6-7:g 7-8:h 8-9:i" },
	        { "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", 0, -1, "invalid" },
	});
}

TEST(RegExSearch, ChoicesAreTriedInOrder) {
	check({
	        { "x*", "abc", 0, -1, "0-0:" },
	        { "(a)b", "ab", 0, -1, "0-2:ab 0-1:a" },
	        { "a*ab", "aaab", 0, -1, "0-4:aaab" },
	        { "a*?b", "aaab", 0, -1, "0-4:aaab" },
	        { "a+?", "aaa", 0, -1, "0-1:a" },
	        { "<.+?>", "<a><b>", 0, -1, "0-3:<a>" },
	        { "<.+>", "<a><b>", 0, -1, "0-6:<a><b>" },
	        { "a{2,1}", "aaa", 0, -1, "none" },
	        { "a{0}b", "b", 0, -1, "0-1:b" },
	        { "a{2,3}?", "aaaa", 0, -1, "0-2:aa" },
	        { "a{2,3}", "aaaa", 0, -1, "0-3:aaa" },
	        { "(?:ab){2}", "ababab", 0, -1, "0-4:abab" },
	        // A group commits to its first alternative that matches without
	        // entering a quantifier.
	        { "(a|ab)c", "abc", 0, -1, "none" },
	        { "(ab|a)c", "abc", 0, -1, "0-3:abc 0-2:ab" },
	        { "(a|ab)(c|d)", "abc", 0, -1, "none" },
	        { "(a|ab)(c|bcd)", "abcd", 0, -1, "0-4:abcd 0-1:a 1-4:bcd" },
	        { "(a|a*b)c", "abc", 0, -1, "1-3:bc 1-2:b" },
	        { "(a*|ab)c", "abc", 0, -1, "0-3:abc 0-2:ab" },
	        { "(a{1}|ab)c", "abc", 0, -1, "0-3:abc 0-2:ab" },
	        { "(?:a|ab)*c", "abc", 0, -1, "2-3:c" },
	        { "a*(b|bc)d", "abcd", 0, -1, "none" },
	        { "(?:x|xy)z*", "xyz", 0, -1, "0-1:x" },
	        // Repetitions of what may match empty end; the spans are Python's.
	        { "(a*)*", "aa", 0, -1, "0-2:aa 2-2:" },
	        { "(a*)*", "b", 0, -1, "0-0: 0-0:" },
	        { "(a*)+", "aa", 0, -1, "0-2:aa 2-2:" },
	        { "(?:a?)*", "aa", 0, -1, "0-2:aa" },
	        { "(a*)*b", "aab", 0, -1, "0-3:aab 2-2:" },
	        { "(a*?)*x", "aax", 0, -1, "0-3:aax 2-2:" },
	        { "(a?\?)*?x", "aax", 0, -1, "0-3:aax 1-2:a" },
	        { "(a*){3}", "aa", 0, -1, "0-2:aa 2-2:" },
	        { "(a*)*?", "aa", 0, -1, "0-0: -1--1:" },
	        { "(|a)*", "aa", 0, -1, "0-2:aa 1-2:a" }, // the empty alternative is dropped
	        // Repetitions inside repetitions and groups given back keep their
	        // true spans.
	        { "(?:a+)*ab", "aaab", 0, -1, "0-4:aaab" },
	        { "(a)*ab", "aab", 0, -1, "0-3:aab 0-1:a" },
	        { "((a)|b)*", "ab", 0, -1, "0-2:ab 1-2:b 0-1:a" },
	        { "(a+)+b", "aaab", 0, -1, "0-4:aaab 0-3:aaa" },
	        // Look-arounds.
	        { "(?<=a)b", "ab", 0, -1, "1-2:b" },
	        { "(?<!a)b", "ab", 0, -1, "none" },
	        { "(?<!a)b", "cb", 0, -1, "1-2:b" },
	        { "(?<!a)b", "b", 0, -1, "0-1:b" },
	        { "(?<=a)b", "b", 0, -1, "none" },
	        { "(?<=a)b", "ab", 1, -1, "1-2:b" }, // look-behinds see before the start
	        { "(?=a)a", "a", 0, -1, "0-1:a" },
	        { "(?=(a+))a", "aaa", 0, -1, "0-1:a 0-3:aaa" },
	        { "a(?=b)", "ab", 0, 1, "none" }, // look-aheads stop at the end
	        { "(?<=ab(?=c))c", "abc", 0, -1, "2-3:c" },
	        // A negative look-around's content is a match of its own: its
	        // repetitions continue only to its end.
	        { "(?!a*b).", "ab", 0, -1, "none" },
	        { "(?!ab).", "ab", 0, -1, "1-2:b" },
	        { "(?!a*b).", "aac", 0, -1, "0-1:a" },
	        { "(?<!a{2})b", "aab", 0, -1, "none" },
	        { "x(?!(a)b)(a)", "xac", 0, -1, "0-2:xa -1--1: 1-2:a" },
	});
}

TEST(RegExSearch, BracketClassesAdmitTheirMembers) {
	struct ClassRow {
		const char *name;
		const char *admitted;
		const char *refused;
	} rows[] = {
		{ "digit", "0189", "a /" },
		{ "xdigit", "09afAF", "gG x" },
		{ "alnum", "a0Z", "_ -" },
		{ "alpha", "aZ", "0_ " },
		{ "lower", "az", "A0_" },
		{ "upper", "AZ", "a0_" },
		{ "space", " \t\n\r\x0b\x0c", "a_" },
		{ "blank", " \t", "\na_" },
		{ "punct", "!_.~-", "a0 " },
		{ "graph", "a!~0", " \n" },
		{ "print", "a !~", "\n\x7f" },
		{ "cntrl", "\x01\x1f\x7f\n", "a " },
		{ "ascii", "\x01"
		           "a\x7f",
		        "\xc3\xa9" },
		{ "word", "a0_Z", "- ." },
	};
	for (const ClassRow &row : rows) {
		std::string pattern = std::string("^[[:") + row.name + ":]]$";
		std::string negated = std::string("^[^[:") + row.name + ":]]$";
		Ref<RegEx> re = regex(pattern);
		Ref<RegEx> not_re = regex(negated);
		ASSERT_TRUE(re->is_valid() && not_re->is_valid()) << row.name;
		String admitted = text(row.admitted), refused = text(row.refused);
		for (int i = 0; i < admitted.length(); i++) {
			String one = String::chr(admitted[i]);
			EXPECT_TRUE(re->search(one).is_valid()) << row.name << " " << admitted[i];
			EXPECT_TRUE(not_re->search(one).is_null()) << row.name << " " << admitted[i];
		}
		for (int i = 0; i < refused.length(); i++) {
			String one = String::chr(refused[i]);
			EXPECT_TRUE(re->search(one).is_null()) << row.name << " " << refused[i];
			EXPECT_TRUE(not_re->search(one).is_valid()) << row.name << " " << refused[i];
		}
	}
	check({
	        { "[[:digit:]]", "ab7", 0, -1, "2-3:7" },
	        { "[x[:digit:]]+", "ax7x9b", 0, -1, "1-5:x7x9" },
	        { "[[:foo:]]", "o]", 0, -1, "0-2:o]" },
	});
}

TEST(RegExSearch, TheNulCharacterIsOrdinary) {
	Ref<RegEx> re = regex("a\\0b");
	String subject = "xa";
	subject += (CharType)0;
	subject += 'b';
	Ref<RegExMatch> match = re->search(subject);
	ASSERT_TRUE(match.is_valid());
	EXPECT_EQ(match->get_start(), 1);
	EXPECT_EQ(match->get_end(), 4);
	EXPECT_EQ(match->get_string().length(), 3);
}

TEST(RegExSearch, RefusedArgumentsAreReported) {
	Ref<RegEx> empty = memnew(RegEx);
	Ref<RegEx> re = regex("a");
	struct Refusal {
		Ref<RegEx> regex;
		const char *subject;
		int start;
		int end;
		const char *report;
	} rows[] = {
		{ empty, "abc", 0, -1, "Condition ' !is_valid() ' is true. returned: __null" },
		{ re, "abc", -1, -1, "Condition ' p_start < 0 ' is true. returned: __null" },
		{ re, "", 0, -1, "Condition ' p_start >= p_text.length() ' is true. returned: __null" },
		{ re, "abc", 3, -1, "Condition ' p_start >= p_text.length() ' is true. returned: __null" },
		{ re, "abc", 0, 4, "Condition ' p_end > p_text.length() ' is true. returned: __null" },
		{ re, "abc", 2, 1, "Condition ' p_end != -1 && p_end < p_start ' is true. returned: __null" },
		{ re, "abc", 0, -2, "Condition ' p_end != -1 && p_end < p_start ' is true. returned: __null" },
	};
	for (const Refusal &row : rows) {
		ReportCapture reports;
		EXPECT_TRUE(row.regex->search(row.subject, row.start, row.end).is_null()) << row.report;
		ASSERT_EQ(reports.count(), 1u) << row.report;
		EXPECT_EQ(reports.last().error, row.report);
		EXPECT_EQ(reports.last().function, "search");

		reports.clear();
		String subject = row.subject;
		String result = row.regex->sub(subject, "x", true, row.start, row.end);
		EXPECT_EQ(result, subject);
		ASSERT_EQ(reports.count(), 1u) << row.report;
		std::string sub_report = row.report;
		sub_report.replace(sub_report.find("__null"), 6, "p_text");
		EXPECT_EQ(reports.last().error, sub_report);
		EXPECT_EQ(reports.last().function, "sub");
	}
	// The start equal to the end is no refusal.
	Ref<RegEx> b = regex("b"), empty_run = regex("x*");
	ReportCapture reports;
	EXPECT_TRUE(b->search("abc", 1, 1).is_null());
	EXPECT_TRUE(empty_run->search("abc", 1, 1).is_valid());
	EXPECT_TRUE(reports.empty());
}

TEST(RegExSearch, HostileSearchesEndByTheirBudgets) {
	// Exponential backtracking is cut by the step budget.
	{
		Ref<RegEx> re = regex("(a*)*b");
		String subject = text(std::string(30, 'a'));
		ReportCapture reports;
		const WorkClock work;
		EXPECT_TRUE(re->search(subject).is_null());
		EXPECT_LT(work.seconds(), 20.0);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "step budget exceeded");
		EXPECT_EQ(reports.last().function, "search");

		reports.clear();
		EXPECT_EQ(re->sub(subject, "x", true), subject);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "step budget exceeded");
		EXPECT_EQ(reports.last().function, "search");
	}
	// The same shape on a short subject ends well within it.
	EXPECT_EQ(found("(a*)*b", "aaaaab"), "0-6:aaaaab 5-5:");
	// Backtracking kept on the heap: a million repetitions need no native stack.
	{
		std::string long_text(1000000, 'a');
		long_text.back() = 'x';
		Ref<RegExMatch> match = regex(".*x")->search(text(long_text));
		ASSERT_TRUE(match.is_valid());
		EXPECT_EQ(match->get_start(), 0);
		EXPECT_EQ(match->get_end(), 1000000);

		std::string alternating;
		for (int i = 0; i < 1000000; i++)
			alternating += i % 2 ? 'b' : 'a';
		Ref<RegEx> re = regex("(a|b)*");
		match = re->search(text(alternating));
		ASSERT_TRUE(match.is_valid());
		EXPECT_EQ(match->get_end(), 1000000);
		EXPECT_EQ(match->get_start(1), 999999);
		EXPECT_EQ(str(match->get_string(1)), "b");
		match = regex("(?:a|b)*?$")->search(text(alternating));
		ASSERT_TRUE(match.is_valid());
		EXPECT_EQ(match->get_end(), 1000000);
	}
	// A search whose choice points outgrow the memory budget is cut by it.
	{
		std::string alternating;
		for (int i = 0; i < 400000; i++)
			alternating += i % 2 ? 'b' : 'a';
		// Nine capturing groups log their records on every round.
		Ref<RegEx> re = regex(std::string(10, '(') + "?:a|b" + std::string(10, ')') + "*c");
		ASSERT_TRUE(re->is_valid());
		ReportCapture reports;
		EXPECT_TRUE(re->search(text(alternating)).is_null());
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "memory budget exceeded");
		EXPECT_EQ(reports.last().function, "search");
	}
}

TEST(RegExSearch, TheStepBudgetBoundsAWholeCall) {
	// Work that grows faster than the subject stops at a budget linear in the
	// subject's length, whatever that length: 4194304 steps plus 16 for each
	// node of the pattern at each place of the subject. A million characters
	// cost a second or more of steps in the sanitizer builds: they stop at 32K.
	struct Row {
		const char *pattern;
		int nodes; // the root, each character, shorthand, group and quantifier
		const char *piece; // the subject is this, repeated
	};
	const Row rows[] = {
		{ ".*.*.*x", 8, "a" },
		{ "(a+)+b", 6, "a" },
		{ "(a+)+b", 6, "aaaaaaaaaaaaaaaaaaaaaaaaac" }, // pieces of 25 a's
	};
	std::vector<int> lengths = { 1 << 10, 1 << 15 };
	if (!SANITIZER_BUILD)
		lengths.push_back(1 << 20);
	for (const Row &row : rows) {
		Ref<RegEx> re = regex(row.pattern);
		ASSERT_TRUE(re->is_valid());
		for (int length : lengths) {
			std::string subject;
			while ((int)subject.size() < length)
				subject += row.piece;
			subject.resize(length);
			String text_subject = text(subject);
			const uint64_t stated = 4194304 + 16 * (uint64_t)row.nodes * (uint64_t)(length + 1);
			EXPECT_EQ(re->get_step_budget(length), stated) << row.pattern;
			std::string where = std::string(row.pattern) + " on " + std::to_string(length) + " characters";

			ReportCapture reports;
			uint64_t steps = 0;
			EXPECT_TRUE(re->search(text_subject, 0, -1, steps).is_null()) << where;
			EXPECT_LE(steps, stated) << where;
			EXPECT_EQ(reports.texts(), std::vector<std::string>({ "step budget exceeded" })) << where;

			reports.clear();
			steps = 0;
			EXPECT_EQ(re->sub(text_subject, "x", true, 0, -1, steps), text_subject) << where;
			EXPECT_LE(steps, stated) << where;
			EXPECT_EQ(reports.texts(), std::vector<std::string>({ "step budget exceeded" })) << where;
		}
	}

	// The replacements of one sub share its budget: each of these matches
	// after hundreds of thousands of steps of backtracking, and the call
	// stops at the budget with the text as it was, not after a budget each.
	{
		Ref<RegEx> re = regex("(a+)+b|c");
		std::string subject;
		for (int i = 0; i < 200; i++)
			subject += "aaaaaaaaaaaaaaaac";
		String text_subject = text(subject);
		ReportCapture reports;
		uint64_t steps = 0;
		EXPECT_EQ(re->sub(text_subject, "x", true, 0, -1, steps), text_subject);
		EXPECT_LE(steps, re->get_step_budget(text_subject.length()));
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "step budget exceeded" }));
		// One piece is well within it.
		reports.clear();
		EXPECT_EQ(str(re->sub(text("aaaaaaaaaaaaaaaac"), "x", true)), "aaaaaaaaaaaaaaaax");
		EXPECT_TRUE(reports.empty());
	}

	// Work linear in the subject is never cut, however long the subject.
	{
		std::string words, expected;
		while (words.size() < (SANITIZER_BUILD ? 100000u : 1000000u)) {
			words += "mail fox@woods.com or see http://home.org now, ";
			expected += "mail <fox@woods.com> or see <http://home.org> now, ";
		}
		String text_words = text(words);
		Ref<RegEx> re = regex("\\w+@\\w+\\.com|(\\w+)://(\\w+)\\.org");
		ReportCapture reports;
		uint64_t steps = 0;
		String replaced = re->sub(text_words, "<\\g{0}>", true, 0, -1, steps);
		EXPECT_TRUE(reports.empty());
		EXPECT_TRUE(str(replaced) == expected);
		EXPECT_LT(steps, re->get_step_budget(text_words.length()) / 4);
	}
}

TEST(RegExSearch, ThreadsShareOneRegEx) {
	// Searches only read the tree: each keeps its state to itself.
	Ref<RegEx> re = regex("(\\w+)@(\\w+)\\.com|(a*)*b");
	std::atomic<int> wrong(0);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&re, &wrong, t]() {
			String subject = String("mail ") + itos(t) + "x@site.com now";
			for (int i = 0; i < 300; i++) {
				Ref<RegExMatch> match = re->search(subject);
				if (match.is_null() || match->get_string(1) != itos(t) + "x" || match->get_string(2) != "site")
					wrong++;
				if (re->sub(subject, "<\\2>", true) != String("mail <site> now"))
					wrong++;
			}
		});
	}
	for (std::thread &thread : threads)
		thread.join();
	EXPECT_EQ(wrong.load(), 0);
}
