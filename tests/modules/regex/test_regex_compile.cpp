// RegEx::compile: the tree each construct builds, every error text with
// the state a failure leaves, the compiled state's life, and the limits that
// keep hostile patterns bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "tests/modules/regex/regex_helpers.h"
#include "tests/support/work_clock.h"

namespace {

// Describes the first root alternative alone and marks further ones with " |...", so a row that
// passes without that mark also shows that the root has a single alternative.
std::string tree(const std::string &p_pattern) {
	Ref<RegEx> re = regex(p_pattern);
	// A failed compile leaves a null root, which the lines below would dereference.
	if (!re->is_valid())
		return "invalid";
	// The root of a pattern such as "|" has no alternatives, so index 0 is read only after the
	// size check.
	return describe_sequence(re->get_root()->alternatives.size() ? re->get_root()->alternatives[0] : nullptr) +
	        (re->get_root()->alternatives.size() > 1 ? " |..." : "");
}

// Describes the root itself as group #0 with its alternatives, for patterns where the first
// alternative is not the whole story.
std::string root_tree(const std::string &p_pattern) {
	Ref<RegEx> re = regex(p_pattern);
	return re->is_valid() ? describe(re->get_root()) : "invalid";
}

} // namespace

TEST(RegExCompile, EachConstructBuildsItsNodes) {
	// In the expected text, {min,max} is a quantifier, -1 means no upper bound and a trailing "?"
	// means lazy. #n alone is a character code, while (#n ...) is a capturing group at index n of
	// the group table. \refN also holds that index, not the digit in the pattern: in
	// "(?P<first>a)(b)\\1" the first numbered group is b, which sits at index 2, hence \ref2.
	// Counts too big for an int stop at 2147483647, and a second comma is skipped, so {1,2,3}
	// reads its maximum as 23.
	struct Row {
		const char *pattern;
		const char *tree;
	} rows[] = {
		{ "ab.", "a b ." },
		{ "^a$", "^ a $" },
		{ "\\d\\D\\s\\S\\w\\W", "\\d \\D \\s \\S \\w \\W" },
		{ "\\b\\B", "\\b \\B" },
		// Escapes: "\q" is "q", "\0" the NUL, hexadecimal by two or four digits.
		{ "\\q\\.\\\\", "q . \\" },
		{ "\\0\\a\\e\\f\\n\\r\\t\\v", "#0 #7 #27 #12 #10 #13 #9 #11" },
		{ "\\x41\\u20AC", "A #8364" },
		{ "\\gx", "g x" },
		{ "]}", "] }" },
		// Counts: "{" that forms none is an ordinary character.
		{ "a*", "a{0,-1}" },
		{ "a+?", "a{1,-1}?" },
		{ "a?", "a{0,1}" },
		{ "a{3}", "a{3,3}" },
		{ "a{2,}", "a{2,-1}" },
		{ "a{,4}", "a{0,4}" },
		{ "a{2,3}?", "a{2,3}?" },
		{ "a{}", "a{0,0}" },
		{ "a{,}", "a{0,-1}" },
		{ "a{1,2,3}", "a{1,23}" },
		{ "a{2,1}", "a{2,1}" },
		{ "a{x}", "a { x }" },
		{ "a{2", "a { 2" },
		{ "a{99999999999}", "a{2147483647,2147483647}" },
		{ "a{1,99999999999}", "a{1,2147483647}" },
		// Groups: unnamed ones capture and bear numbers, nine at most.
		{ "(a)(?:b)(?P<n>c)", "(#1 a) (?: b) (#2 c)" },
		{ "(a)(b)(c)(d)(e)(f)(g)(h)(i)(?:j)", "(#1 a) (#2 b) (#3 c) (#4 d) (#5 e) (#6 f) (#7 g) (#8 h) (#9 i) (?: j)" },
		{ "(?=a)(?!b)(?<=c)(?<!d)", "(?= a) (?! b) (?<= c) (?<! d)" },
		{ "(a|b)", "(#1 a|b)" },
		{ "(ab)*", "(#1 a b){0,-1}" },
		// Back references name the group that bears the number, after named ones too.
		{ "(?P<first>a)(b)\\1", "(#1 a) (#2 b) \\ref2" },
		{ "(?P<x>a)\\g<x>", "(#1 a) \\ref1" },
		{ "(a)\\g<1>\\g{1}", "(#1 a) \\ref1 \\ref1" },
		{ "(a)(b)(c)(d)(e)(f)(g)(h)(?P<x>i)(j)\\9", "(#1 a) (#2 b) (#3 c) (#4 d) (#5 e) (#6 f) (#7 g) (#8 h) (#9 i) (#10 j) \\ref10" },
		// Brackets.
		{ "[]a]", "[] a]" },
		{ "[^]]", "[^]]" },
		{ "[a-]", "[a -]" },
		{ "[-a]", "[- a]" },
		{ "[a-c-e]", "[a-c - e]" },
		{ "[\\d-z]", "[\\d - z]" },
		{ "[a\\d-z]", "[a \\d - z]" },
		{ "[\\x41-\\x43]", "[A-C]" },
		{ "[a-\\x7a]", "[a-z]" },
		{ "[\\]\\\\]", "[] \\]" },
		{ "[[:digit:]]", "[[:digit:]]" },
		{ "[^[:alpha:][:word:]x]", "[^[:alpha:] [:word:] x]" },
		{ "[[:foo:]]", "[[ : f o o :] ]" },
		{ "[[:DIGIT:]]", "[[ : D I G I T :] ]" },
		{ "[[:digit]]", "[[ : d i g i t] ]" },
		{ "[a[]", "[a []" },
		// Empty alternatives are dropped.
		{ "|a", "a" },
		{ "a|", "a" },
	};
	for (const Row &row : rows)
		EXPECT_EQ(tree(row.pattern), row.tree) << row.pattern;

	// These go through root_tree because the number of alternatives is the point: "a||b" keeps
	// two, "|" keeps none, and "()" keeps one, which holds a group that has none.
	EXPECT_EQ(root_tree("a||b"), "(#0 a|b)");
	EXPECT_EQ(root_tree("|"), "(#0 )");
	EXPECT_EQ(root_tree("()"), "(#0 (#1 ))");
}

TEST(RegExCompile, GroupTableAndLookAheadSlots) {
	// The name "year" is used twice on purpose: a duplicate is accepted and gets an entry of its
	// own.
	Ref<RegEx> re = regex("(a)(?P<year>b)(c)(?P<year>d)(?=x)(?!y)");
	ASSERT_TRUE(re->is_valid());
	const Vector<Variant> &names = re->get_group_names();
	// Entry 0 stands for the whole match, then comes one entry for each capturing group in order
	// of opening, 1 + 4 = 5. The look-aheads add none. The size is asserted because the lines
	// below index up to 4.
	ASSERT_EQ(names.size(), 5);
	EXPECT_EQ(names[0], Variant(0));
	EXPECT_EQ(names[1], Variant(1));
	EXPECT_EQ(names[2], Variant("year"));
	// A numbered entry holds its number among the unnamed groups, not its index: c is at index 3
	// but is the second unnamed group.
	EXPECT_EQ(names[3], Variant(2));
	EXPECT_EQ(names[4], Variant("year"));
	// Counts a and c only, leaving out entry 0 and the named groups.
	EXPECT_EQ(re->get_group_count(), 2);
	EXPECT_EQ(strings(re->get_names()), std::vector<std::string>({ "year", "year" }));
	EXPECT_EQ(re->get_lookahead_count(), 2);

	// Nine numbered groups and any number of named ones.
	EXPECT_EQ(regex("(a)(b)(c)(d)(e)(f)(g)(h)(i)")->get_group_count(), 9);
	// Nine groups plus entry 0.
	EXPECT_EQ(regex("(a)(b)(c)(d)(e)(f)(g)(h)(i)")->get_group_names().size(), 10);
	std::string named = "(a)(b)(c)(d)(e)(f)(g)(h)(i)";
	for (int i = 0; i < 20; i++)
		named += "(?P<n" + std::to_string(i) + ">x)";
	Ref<RegEx> many = regex(named);
	ASSERT_TRUE(many->is_valid());
	EXPECT_EQ(many->get_group_count(), 9);
	// Entry 0, nine numbered groups and twenty named ones: 1 + 9 + 20 = 30.
	EXPECT_EQ(many->get_group_names().size(), 30);
	EXPECT_EQ(many->get_names().size(), 20);
}

TEST(RegExCompile, LookBehindWidths) {
	// A width is the sum over the sequence, with each count multiplied in. For
	// "(?<=(?:ab){3}[xy].)" that is 2 * 3 + 1 + 1 = 8. Anchors and word boundaries count 0, so
	// "\\b^a$" is 1 wide. The last row adds up to 2000000000, still below the largest int.
	struct Row {
		const char *pattern;
		int width;
	} rows[] = {
		{ "(?<=ab)c", 2 },
		{ "(?<=a{2})b", 2 },
		{ "(?<!\\d)x", 1 },
		{ "(?<=(?:ab){3}[xy].)", 8 },
		{ "(?<=a(?=bcd)e)", 2 }, // a look-ahead inside adds nothing
		{ "(?<=a(?<=bc)d)", 2 },
		{ "(?<=\\b^a$)", 1 },
		{ "(?<=a{1000000000}a{1000000000})", 2000000000 },
	};
	for (const Row &row : rows) {
		Ref<RegEx> re = regex(row.pattern);
		// The root is null after a failed compile, so the walk below must not start.
		ASSERT_TRUE(re->is_valid()) << row.pattern;
		const RegExNode *node = re->get_root()->alternatives[0];
		// Walks the siblings of the first alternative with no check for the end, so a new row
		// needs a look-behind at the top level of that alternative.
		while (!node->is_look_behind())
			node = node->next;
		EXPECT_EQ(node->length, row.width) << row.pattern;
	}
}

TEST(RegExCompile, EveryErrorIsReportedByCompileAndClearsTheTree) {
	std::string deep, bracket_deep;
	for (int i = 0; i < MAX_NESTING_DEPTH; i++)
		bracket_deep += "(?:";
	// The copy must be taken before the bracket is appended below: deep is one group past the
	// limit, while bracket_deep has exactly as many groups as allowed and goes over by its
	// bracket, which counts as a level too.
	deep = bracket_deep + "(?:";
	bracket_deep += "[a]";
	std::string many_groups;
	for (int i = 0; i < 100000; i++)
		many_groups += "(a)";
	struct Row {
		std::string pattern;
		const char *message;
	} rows[] = {
		{ "(?x)", "unrecognised qualifier for group" },
		{ "(?<a>x)", "unrecognised qualifier for group" },
		{ "(?Px)", "unrecognised qualifier for group" },
		{ "(?", "unrecognised qualifier for group" },
		{ "(?P<_a>x)", "unrecognised character for group name" },
		{ "(?P<>x)", "unrecognised character for group name" },
		{ "(?P<1>x)", "unrecognised character for group name" },
		{ "(?P<a", "unrecognised character for group name" },
		{ "\\g<0>", "unrecognised character for group name" },
		{ "\\g<a_b>", "unrecognised character for group name" },
		{ "a)", "unexpected ')'" },
		{ "(a", "unclosed group '('" },
		{ "((a)", "unclosed group '('" },
		{ "*a", "element not quantifiable" },
		{ "a**", "element not quantifiable" },
		{ "a*+", "element not quantifiable" },
		{ "{2}", "element not quantifiable" },
		{ "^*", "element not quantifiable" },
		{ "\\b+", "element not quantifiable" },
		{ "(?=a)*", "element not quantifiable" },
		{ "a|*", "element not quantifiable" },
		{ "(*)", "element not quantifiable" },
		{ "(?<=a+)b", "variable length quantifiers inside lookbehind not supported" },
		{ "(?<=a{1,2})b", "variable length quantifiers inside lookbehind not supported" },
		{ "(?<=(?=a*))b", "variable length quantifiers inside lookbehind not supported" },
		// A width past the largest int is as variable as a "+".
		{ "(?<=a{2147483647}a)", "variable length quantifiers inside lookbehind not supported" },
		{ "(?<=(?:a{2000000000}){2})", "variable length quantifiers inside lookbehind not supported" },
		{ "(?<=a|b)c", "alternations inside lookbehind not supported" },
		{ "(?<=(?:a|b))c", "alternations inside lookbehind not supported" },
		{ "(a)(?<=\\1)", "backreferences inside lookbehind not supported" },
		{ "(?P<x>a)(?<=\\g<x>)", "backreferences inside lookbehind not supported" },
		{ "\\1", "backreference not found" },
		{ "(a)(b)\\12", "backreference not found" },
		{ "(?P<x>a)\\1", "backreference not found" },
		{ "\\g{}", "backreference not found" },
		{ "(a)\\g{2}", "backreference not found" },
		{ "\\g<y>", "backreference not found" },
		{ "\\g<x>(?P<x>a)", "backreference not found" },
		{ "(a)\\99999999999", "backreference not found" },
		{ "(a)\\g{99999999999}", "backreference not found" },
		{ "(a)\\g<99999999999>", "backreference not found" },
		{ "\\g{1", "unclosed backreference '{'" },
		{ "(a)\\g{1x}", "unclosed backreference '{'" },
		{ "\\x4G", "invalid escape token" },
		{ "\\x4", "invalid escape token" },
		{ "\\u12", "invalid escape token" },
		{ "[\\x4G]", "invalid escape token" },
		{ "[a-\\x4]", "invalid escape token" },
		{ "a\\", "invalid escape token" },
		{ "\\", "invalid escape token" },
		{ "[a\\", "invalid escape token" },
		{ "[a", "unclosed bracket expression '['" },
		{ "[", "unclosed bracket expression '['" },
		{ "[^", "unclosed bracket expression '['" },
		{ "[]", "unclosed bracket expression '['" },
		{ "[a-", "unclosed bracket expression '['" },
		{ "[z-a]", "text range out of order" },
		// A tenth numbered group is refused, not left to capture nothing.
		{ "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "more than 9 numbered groups not supported" },
		{ "(a)(b)(c)(d)(e)(f)(g)(h)(?P<x>i)(j)(k)", "more than 9 numbered groups not supported" },
		{ "((((((((((a))))))))))", "more than 9 numbered groups not supported" },
		{ many_groups, "more than 9 numbered groups not supported" },
		{ deep, "groups and brackets nested too deeply" },
		{ bracket_deep, "groups and brackets nested too deeply" },
	};
	for (const Row &row : rows) {
		// A fresh capture for each row, so the counts below start from zero.
		ReportCapture reports;
		Ref<RegEx> re = memnew(RegEx);
		// A good compile comes first, so that there is a tree and a group for the failure to
		// clear. On a new object the checks for null and zero would pass without proving it.
		ASSERT_EQ(re->compile("(b)"), OK);
		EXPECT_EQ(re->compile(text(row.pattern)), FAILED) << row.pattern;
		// Asserted because last() is read next. A wrong count here ends the whole test, not just
		// this row.
		ASSERT_EQ(reports.count(), 1u) << row.pattern;
		EXPECT_EQ(reports.last().error, row.message) << row.pattern;
		EXPECT_EQ(reports.last().function, "compile");
		// The tree is gone, the failed text stays.
		EXPECT_FALSE(re->is_valid());
		EXPECT_EQ(re->get_root(), nullptr);
		EXPECT_EQ(re->get_group_names().size(), 0);
		EXPECT_EQ(re->get_group_count(), 0);
		EXPECT_EQ(str(re->get_pattern()), row.pattern);
		// The same failed text is tried again, not taken for compiled.
		EXPECT_EQ(re->compile(text(row.pattern)), FAILED);
		// A second report proves that the text was parsed again. A shortcut on equal text alone
		// would leave the count at 1.
		EXPECT_EQ(reports.count(), 2u);
	}

	// Just inside the limits.
	std::string groups;
	// Only the first nine groups capture, since a tenth would be refused for its number and hide
	// what is tested here, the depth.
	for (int i = 0; i < MAX_NESTING_DEPTH; i++)
		groups += i < 9 ? "(" : "(?:";
	EXPECT_TRUE(regex(groups + std::string(MAX_NESTING_DEPTH, ')'))->is_valid());
	// Deep opens MAX_NESTING_DEPTH + 1 groups of three characters each. Cutting six characters
	// drops two of them, and the bracket then fills the last allowed level.
	EXPECT_TRUE(regex(deep.substr(3 * 2) + "[a]" + std::string(MAX_NESTING_DEPTH - 1, ')'))->is_valid());
	// 2147483646 + 1 is exactly the largest int. One more repetition is a failing row above.
	EXPECT_TRUE(regex("(?<=a{2147483646}a)")->is_valid());
}

TEST(RegExCompile, AnEmptyPatternLeavesTheCompiledOneInForce) {
	ReportCapture reports;
	Ref<RegEx> re = memnew(RegEx);
	EXPECT_EQ(re->compile(""), FAILED);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' p_pattern.length() == 0 ' is true. returned: FAILED");
	EXPECT_EQ(reports.last().function, "compile");
	EXPECT_FALSE(re->is_valid());

	// Unlike a syntax error, which drops the tree, the refusal of an empty pattern must leave
	// tree, text and groups as they were. The search at the end shows that the kept tree still
	// works.
	ASSERT_EQ(re->compile("a(b)"), OK);
	EXPECT_EQ(re->compile(""), FAILED);
	EXPECT_TRUE(re->is_valid());
	EXPECT_EQ(str(re->get_pattern()), "a(b)");
	EXPECT_EQ(re->get_group_count(), 1);
	EXPECT_TRUE(re->search("ab").is_valid());
}

TEST(RegExCompile, TheSameTextCompilesOnceUntilCleared) {
	Ref<RegEx> re = memnew(RegEx);
	EXPECT_FALSE(re->is_valid());
	EXPECT_EQ(str(re->get_pattern()), "");
	EXPECT_EQ(re->get_group_names().size(), 0);
	EXPECT_EQ(re->get_lookahead_count(), 0);

	ASSERT_EQ(re->compile("(a)(?=b)"), OK);
	// This pointer belongs to the RegEx and is good for comparison only until clear() below.
	const RegExNodeCapturing *first = re->get_root();
	EXPECT_EQ(re->compile("(a)(?=b)"), OK);
	EXPECT_EQ(re->get_root(), first); // nothing rebuilt
	// Entry 0 and one group. A second parse that appended to the table would show up as a larger
	// size.
	EXPECT_EQ(re->get_group_names().size(), 2);

	re->clear();
	EXPECT_FALSE(re->is_valid());
	// The text outlives clear(), so compile cannot decide by equal text alone whether there is
	// work to do: the next call with the same pattern has to rebuild.
	EXPECT_EQ(str(re->get_pattern()), "(a)(?=b)");
	EXPECT_EQ(re->get_group_names().size(), 0);
	EXPECT_EQ(re->get_lookahead_count(), 0);
	EXPECT_EQ(re->compile("(a)(?=b)"), OK);
	EXPECT_TRUE(re->is_valid());
	EXPECT_EQ(re->get_group_names().size(), 2);
	// Still 1 after the second build, so the counter restarts with each compile instead of adding
	// up.
	EXPECT_EQ(re->get_lookahead_count(), 1);

	EXPECT_EQ(re->compile("c"), OK);
	// Only entry 0 is left: the group of the former pattern is gone.
	EXPECT_EQ(re->get_group_names().size(), 1);
	EXPECT_EQ(re->get_lookahead_count(), 0);

	Ref<RegEx> made = memnew(RegEx("x(y)"));
	EXPECT_TRUE(made->is_valid());
	EXPECT_EQ(made->get_group_count(), 1);
	ReportCapture reports;
	// A constructor returns no error code, so is_valid() and the report are what tell the caller
	// of a failure. The text is kept here as well.
	Ref<RegEx> broken = memnew(RegEx("x("));
	EXPECT_FALSE(broken->is_valid());
	EXPECT_EQ(str(broken->get_pattern()), "x(");
	EXPECT_EQ(reports.count(), 1u);
}

TEST(RegExCompile, HostilePatternsStayBounded) {
	// Nesting far past the limit is refused as soon as the limit is passed.
	{
		const WorkClock work;
		ReportCapture reports;
		Ref<RegEx> re = memnew(RegEx);
		std::string deep;
		for (int i = 0; i < 100000; i++)
			deep += "(?:";
		EXPECT_EQ(re->compile(text(deep)), FAILED);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "groups and brackets nested too deeply");
		// A generous bound, meant to catch work that grows out of proportion, not to measure
		// speed.
		EXPECT_LT(work.seconds(), 5.0);
	}
	// A million-character literal compiles, finds itself and is freed without
	// one native call per node.
	{
		std::string literal;
		for (int i = 0; i < 1000000; i++)
			literal += (char)('a' + i % 26);
		// Two characters in front put the match at 2 and its end at 2 + 1000000 = 1000002, and the
		// two behind show that it stops with the literal.
		String subject = text("xx" + literal + "yy");
		Ref<RegEx> re = regex(literal);
		ASSERT_TRUE(re->is_valid());
		Ref<RegExMatch> match = re->search(subject);
		ASSERT_TRUE(match.is_valid());
		EXPECT_EQ(match->get_start(), 2);
		EXPECT_EQ(match->get_end(), 1000002);
		// Frees the million nodes here, so that a failure in doing so shows apart from the one on
		// the error path below.
		re->clear();
		EXPECT_FALSE(re->is_valid());
		ReportCapture reports;
		// The unclosed group stands last, so the error comes only after the whole literal has been
		// parsed.
		EXPECT_EQ(re->compile(text(literal + "(")), FAILED); // a failure frees it too
		EXPECT_EQ(reports.count(), 1u);
	}
	// Long runs of groups and quantifiers.
	{
		std::string groups;
		for (int i = 0; i < 20000; i++)
			groups += "(?:a|b)*";
		// 20000 quantified groups in a row at depth one: length alone must not count as nesting.
		// The pattern is only compiled, not searched.
		EXPECT_TRUE(regex(groups)->is_valid());
	}
}
