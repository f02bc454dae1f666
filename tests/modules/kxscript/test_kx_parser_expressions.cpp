/* The expression parser and constant folding: source to tree shape for the
 * priorities and operand forms, source to exact message and position for
 * every error, folding with the constant flag on and off, constant-mode
 * names, preload in a project folder, the nesting guard on the main thread
 * and on an engine thread, and the completion facts an expression records. */
#include <gtest/gtest.h>

#include <pthread.h>
#include <random>
#include <string>
#include <vector>

#include "core/os/thread.h"
#include "modules/kxscript/kx_script.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/modules/kxscript/kx_tree_text.h"
#include "tests/support/report_capture.h"

namespace {

typedef KXParser::ExpressionContext Context;
typedef KXParser::Node Node;

// Where an expression stands.
enum Place {
	CODE, // function code: no assignment, nothing folded to constants
	STATEMENT, // function code at statement level: one assignment allowed
	STATIC, // a static function
	CONSTANT, // a constant's value: folded to constants, static
	COMPLETION, // function code parsed for completion
};

// Each place turns on just the flags it needs: CONSTANT sets both is_static and reduce_constant,
// STATIC sets is_static alone, and CODE leaves all four off. The paths, the validating flag and
// the class constants of the context are not touched here, so a test that needs them fills them in
// on the returned value.
Context context_for(Place p_place) {
	Context c;
	c.allow_assign = p_place == STATEMENT;
	c.is_static = p_place == STATIC || p_place == CONSTANT;
	c.reduce_constant = p_place == CONSTANT;
	c.for_completion = p_place == COMPLETION;
	return c;
}

/* The roots in prefix form, joined by " ; ", or "ERR:" and the message. */
struct Outcome {
	// On success the line and column stay 0 and text holds the trees; on failure text starts with
	// "ERR:" and the position is that of the parser's error. The outcome holds text and numbers
	// but no node pointers, so it can outlive the parser that made it.
	std::string text;
	int line = 0;
	int column = 0;
	KXTokenizer::Token end = KXTokenizer::TK_EMPTY;
};

// The parser comes in by reference so that a caller can run several sources through one parser, as
// the random ordering test does, or ask it for completion facts and errors after the call.
Outcome parse_with(KXParser &p_parser, const std::string &p_source, const Context &p_context) {
	Vector<Node *> roots;
	Outcome o;
	Error err = p_parser.parse_expressions(String::utf8(p_source.c_str()), p_context, roots, &o.end);
	if (err != OK) {
		// EXPECT rather than ASSERT, because an ASSERT returns without a value and so cannot stand
		// in a function that returns an Outcome. A wrong error code is therefore recorded and the
		// message is still handed back.
		EXPECT_EQ(err, ERR_PARSE_ERROR) << p_source;
		o.text = "ERR:" + utf8_text(p_parser.get_error());
		o.line = p_parser.get_error_line();
		o.column = p_parser.get_error_column();
		return o;
	}
	// The trees are turned into text while the parser still exists. Two roots give one string, for
	// example "a\n+ b" becomes "a ; (pos b)", and no roots at all give an empty string.
	for (int i = 0; i < roots.size(); i++)
		o.text += (i ? " ; " : "") + kx_tree_text(roots[i]);
	return o;
}

// A fresh parser for each source keeps the rows of a table independent of one another; nothing
// left by a failed parse can reach the next row.
Outcome parse(const std::string &p_source, Place p_place = CODE) {
	KXParser parser;
	return parse_with(parser, p_source, context_for(p_place));
}

// The full length is reserved before the loop, as the nesting tests build texts from a hundred
// thousand copies and would otherwise move the growing string again and again.
std::string repeat(const std::string &p_text, int p_count) {
	std::string s;
	s.reserve(p_text.size() * p_count);
	for (int i = 0; i < p_count; i++)
		s += p_text;
	return s;
}

// The rows hold bare pointers. With literals that needs no care, but a test that builds its rows
// at run time has to keep the strings alive and unmoved until check_trees returns.
struct TreeRow {
	const char *source;
	Place place;
	const char *tree;
};

// Besides comparing the tree, each row demands that the parse raised no engine report. The capture
// is made inside the loop, so a report is charged to the source that caused it.
void check_trees(const std::vector<TreeRow> &p_rows) {
	for (const TreeRow &r : p_rows) {
		ReportCapture reports;
		EXPECT_EQ(parse(r.source, r.place).text, r.tree) << r.source;
		EXPECT_TRUE(reports.empty()) << r.source << ": " << (reports.empty() ? "" : reports.last().error);
	}
}

// The trees are in prefix form, and a conditional prints its condition first: "a if b else c" is
// (?: b a c). Chained conditionals group from the left, so in "a if b else c if d else e" the
// whole first conditional becomes the value chosen when d holds.
TEST(KXParserExpressions, PrioritiesAndOperandForms) {
	// Some neighbouring rows differ by one character on purpose. In a dictionary "{a = 1}" makes
	// the string key 'a' while "{a: 1}" keeps the identifier a as the key, and a trailing comma is
	// accepted in arrays and dictionaries, though the error table shows it refused in a call's
	// arguments.
	check_trees({
	        { "a + b * c", CODE, "(+ a (* b c))" },
	        { "a - b - c", CODE, "(- (- a b) c)" },
	        { "a == b in c", CODE, "(in (== a b) c)" },
	        { "not a in b", CODE, "(not (in a b))" },
	        { "a and b or c", CODE, "(or (and a b) c)" },
	        { "x + a extends B", CODE, "(+ x (extends a B))" },
	        { "-a extends B", CODE, "(neg (extends a B))" },
	        { "a == ~b", CODE, "(== a (~ b))" },
	        { "not not x", CODE, "(not (not x))" },
	        { "~-x", CODE, "(~ (neg x))" },
	        { "- - a", CODE, "(neg (neg a))" },
	        { "a if b else c", CODE, "(?: b a c)" },
	        { "a if b else c if d else e", CODE, "(?: d (?: b a c) e)" },
	        { "x = a if c else b", STATEMENT, "(= x (?: c a b))" },
	        { "x += y * 2", STATEMENT, "(+= x (* y 2))" },
	        { "a.b[c] = v", STATEMENT, "(= (index (named a b) c) v)" },
	        { "(a = 1) = 2", STATEMENT, "(= (= a 1) 2)" },
	        { "[a = 1]", STATEMENT, "[(= a 1)]" },
	        { "yield()", CODE, "(yield)" },
	        { "yield(\n)", CODE, "(yield)" },
	        { "yield(obj, 'sig')", CODE, "(yield obj 'sig')" },
	        { "[1, 2, ]", CODE, "[1 2]" },
	        { "[1,\n2\n]", CODE, "[1 2]" },
	        { "[(1 +\n2)]", CODE, "[3]" },
	        { "{a = 1}", CODE, "{'a':1}" },
	        { "{a: 1}", CODE, "{a:1}" },
	        { "{}", CODE, "{}" },
	        { "{'x': 1,}", CODE, "{'x':1}" },
	        { "{\n'x':\n1\n}", CODE, "{'x':1}" },
	        { "f()", CODE, "(call self f)" },
	        { "f(1,\n 2)", CODE, "(call self f 1 2)" },
	        { "obj.f(a, b, c, d, e, g, h, i, j)", CODE, "(call obj f a b c d e g h i j)" },
	        { "f(x)", STATIC, "(call self f x)" },
	        { "Vector2(x, 1)", CODE, "(call Vector2 x 1)" },
	        { "sin(x)", CODE, "(call sin x)" },
	        { ".f(x)", CODE, "(parent_call f x)" },
	        { "Vector3.AXIS_Z", CODE, "2" },
	        { "PI", CODE, "3.141593" },
	        { "self.x", CODE, "(named self x)" },
	        { "obj.sin(x)", CODE, "(call obj sin x)" },
	        { "obj.sin", CODE, "(named obj sin)" }, // a built-in function's name is a member name after a period
	        { "obj.f(1)(2)", CODE, "(call obj f 1)" }, // a call is no postfix form: the scan ends at the parenthesis
	        { "x extends SomeClass", CODE, "(extends x SomeClass)" },
	        { "[1, 2][0]", CODE, "(index [1 2] 0)" },
	        { "{'a': 1}.a", CODE, "(named {'a':1} a)" },
	        { "(a + b).x", CODE, "(named (+ a b) x)" },
	        { "-a.b", CODE, "(neg (named a b))" },
	        { "not f(x)[0]", CODE, "(not (index (call self f x) 0))" },
	        { "(a\n+ b)", CODE, "(+ a b)" },
	        { "(a +\nb)", CODE, "(+ a b)" },
	        { "(-\nnot x)", CODE, "(neg (not x))" },
	        // At statement level a line break ends the expression; the next
	        // line is the next expression.
	        { "a\n+ b", CODE, "a ; (pos b)" },
	});
}

/* Ends of the scan: the token after the expression stays for the caller. */
TEST(KXParserExpressions, ScanEndsAtTheFirstTokenThatContinuesNothing) {
	// The end token tells a caller what to go on with. In "a not in b" the scan already has a
	// complete operand when it meets "not", which is a prefix operator and cannot continue it, so
	// the tree is just "a" and the end is TK_OP_NOT. This is no error at this level.
	struct Row {
		const char *source;
		const char *tree;
		KXTokenizer::Token end;
	};
	const Row rows[] = {
		{ "a not in b", "a", KXTokenizer::TK_OP_NOT },
		{ "a b", "a", KXTokenizer::TK_IDENTIFIER },
		{ "f(1) : x", "(call self f 1)", KXTokenizer::TK_COLON },
		{ "a\n", "a", KXTokenizer::TK_EOF },
	};
	for (const Row &r : rows) {
		Outcome o = parse(r.source);
		EXPECT_EQ(o.text, r.tree) << r.source;
		EXPECT_EQ(o.end, r.end) << r.source;
	}
}

/* The priority table, one level against another. */
struct Level {
	const char *text; // as written
	const char *tree; // as printed
	int priority;
};

// One operator stands for each binary level. Levels 0, 1 and 11 belong to the prefix operators in
// the next table, and the conditional and the assignment, which bind looser than all of these, are
// written out by hand in the test.
const Level binary_levels[] = {
	{ "extends", "extends", -1 },
	{ "*", "*", 2 },
	{ "+", "+", 3 },
	{ "<<", "<<", 4 },
	{ "&", "&", 5 },
	{ "^", "^", 6 },
	{ "|", "|", 7 },
	{ "==", "==", 8 },
	{ "in", "in", 10 },
	{ "and", "and", 12 },
	{ "or", "or", 13 },
};

const Level prefix_levels[] = {
	{ "~", "~", 0 },
	{ "-", "neg", 1 },
	{ "not", "not", 11 },
};

// The expected trees are built from the priority numbers instead of being listed, so adding a
// level to either table brings in its pairings with all the others. The two tables must share no
// number, since a tie between a prefix and a binary operator would fall into the branch where the
// binary one is folded first.
TEST(KXParserExpressions, EveryPairOfPriorityLevels) {
	std::vector<TreeRow> rows;
	std::vector<std::string> texts; // owns the rows' strings
	// The rows keep c_str() pointers into these strings, so the vector must not reallocate while
	// it fills: a short string may hold its characters inside the object, and moving it would
	// leave the pointer dangling. The present tables make 239 rows, which is 478 strings; raise
	// the reserve if the tables grow past 1024.
	texts.reserve(1024);
	auto add = [&](const std::string &p_source, Place p_place, const std::string &p_tree) {
		texts.push_back(p_source);
		const char *source = texts.back().c_str();
		texts.push_back(p_tree);
		rows.push_back({ source, p_place, texts.back().c_str() });
	};

	for (const Level &lo : binary_levels) {
		for (const Level &hi : binary_levels) {
			// Each unordered pair is taken once, with the tighter operator in lo, and both written
			// orders are added below. With 11 levels that gives 55 pairs and 110 rows.
			if (lo.priority >= hi.priority)
				continue;
			std::string l = lo.text, h = hi.text;
			// With lo as "*" and hi as "+", this row is "a * b + c" giving (+ (* a b) c), and the
			// next is "a + b * c" giving (+ a (* b c)). The tighter operator ends up innermost
			// whichever side it stands on.
			add("a " + l + " b " + h + " c", CODE, std::string("(") + hi.tree + " (" + lo.tree + " a b) c)");
			add("a " + h + " b " + l + " c", CODE, std::string("(") + hi.tree + " a (" + lo.tree + " b c))");
		}
		std::string op = lo.text;
		// The operator is placed in each of the three parts of a conditional in turn, then on the
		// right of an assignment. In all four it must be folded first, so it shows up as one
		// complete operand of the looser form.
		add("a if b " + op + " c else d", CODE, std::string("(?: (") + lo.tree + " b c) a d)");
		add("a " + op + " b if c else d", CODE, std::string("(?: c (") + lo.tree + " a b) d)");
		add("a if b else c " + op + " d", CODE, std::string("(?: b a (") + lo.tree + " c d))");
		add("x = a " + op + " b", STATEMENT, std::string("(= x (") + lo.tree + " a b))");
	}
	for (const Level &pre : prefix_levels) {
		std::string p = pre.text;
		for (const Level &bin : binary_levels) {
			std::string b = bin.text;
			// When the prefix operator is the tighter one it can stand on either side of the
			// binary operator, as in "a + ~ c".
			if (pre.priority < bin.priority) {
				add(p + " a " + b + " c", CODE, std::string("(") + bin.tree + " (" + pre.tree + " a) c)");
				add("a " + b + " " + p + " c", CODE, std::string("(") + bin.tree + " a (" + pre.tree + " c))");
			} else {
				// Here the binary operator is folded first, so the prefix operator wraps the
				// whole: "not a in c" is (not (in a c)).
				add(p + " a " + b + " c", CODE, std::string("(") + pre.tree + " (" + bin.tree + " a c))");
				// Folding the binary operator first finds another operator where its right operand
				// should be. For "a + not c", "+" at 3 is taken before "not" at 11, and its right
				// neighbour is still the unfolded "not".
				add("a " + b + " " + p + " c", CODE, "ERR:Unexpected two consecutive operators.");
			}
		}
		add(p + " a if b else c", CODE, std::string("(?: b (") + pre.tree + " a) c)");
		add("a if " + p + " b else c", CODE, std::string("(?: (") + pre.tree + " b) a c)");
		add("x = " + p + " a", STATEMENT, std::string("(= x (") + pre.tree + " a))");
		for (const Level &inner : prefix_levels) {
			std::string source = p + " " + inner.text + " a";
			// A "not" may follow another "not" but not "-" or "~". The scan itself refuses it,
			// before any ordering is done, which is why the message differs from the one for two
			// consecutive operators.
			if (std::string(inner.text) == "not" && p != "not")
				add(source, CODE, "ERR:Misplaced 'not'.");
			else
				add(source, CODE, std::string("(") + pre.tree + " (" + inner.tree + " a))");
		}
	}
	// The conditional at 14 is folded before the assignment at 15, so the whole conditional
	// becomes the assignment's target and not just c.
	add("a if b else c = d", STATEMENT, "(= (?: b a c) d)");
	check_trees(rows);
}

/* The ordering as the working list is specified: rescan for the operator
 * with the lowest priority number, fold it, repeat. Over identifiers only,
 * so nothing folds to a constant. */
struct RefEntry {
	bool is_op;
	std::string text; // the operator's printed name, or the operand's tree
};

// "else" has no entry because reference_order deals with it before looking up a priority. A name
// missing from the table fails the test at once, and the returned 100 is larger than any listed
// priority, so the loop can still finish.
int ref_priority(const std::string &p_op) {
	static const std::pair<const char *, int> table[] = {
		{ "extends", -1 }, { "~", 0 }, { "neg", 1 }, { "pos", 1 }, { "*", 2 }, { "/", 2 }, { "%", 2 }, { "+", 3 }, { "-", 3 },
		{ "<<", 4 }, { ">>", 4 }, { "&", 5 }, { "^", 6 }, { "|", 7 }, { "<", 8 }, { ">", 8 }, { "==", 8 }, { "!=", 8 }, { "<=", 8 },
		{ ">=", 8 }, { "in", 10 }, { "not", 11 }, { "and", 12 }, { "or", 13 }, { "?:", 14 }, { "=", 15 }, { "-=", 15 }
	};
	for (const auto &e : table) {
		if (p_op == e.first)
			return e.second;
	}
	ADD_FAILURE() << "no priority for " << p_op;
	return 100;
}

bool ref_is_prefix(const std::string &p_op) {
	return p_op == "neg" || p_op == "pos" || p_op == "not" || p_op == "~";
}

// The list is taken by value and eaten up. For a - b * c the first pass picks "*" and leaves three
// entries, a, "-" and (* b c); the second gives (- a (* b c)). Each pass removes at least one
// entry, so the loop ends. The cost of rescanning does not matter here, as this model is meant to
// be plain enough to check by eye.
std::string reference_order(std::vector<RefEntry> p_list) {
	while (p_list.size() > 1) {
		int next_op = -1;
		int min_priority = 1 << 20;
		for (size_t i = 0; i < p_list.size(); i++) {
			if (!p_list[i].is_op)
				continue;
			// An "else" is no operator of its own but part of the conditional before it. It is
			// passed over if something to its left still has to be folded with a priority below
			// 15. In "a + b else c" the first pass folds "+", and the second meets the "else" with
			// nothing before it and reports it. An assignment alone on its left does not excuse it
			// either, as that is 15.
			if (p_list[i].text == "else") {
				if (min_priority >= 15)
					return "ERR:Unexpected operator";
				continue;
			}
			int priority = ref_priority(p_list[i].text);
			// The strict comparison keeps the leftmost of equal operators, which makes equal
			// levels group from the left: a - b - c is (- (- a b) c). With "<=" it would group
			// from the right.
			if (priority < min_priority) {
				min_priority = priority;
				next_op = (int)i;
			}
		}
		// Reached only with two or more operands and no operator between them, which the random
		// generator does not produce; an unmatched "else" has returned already.
		if (next_op < 0)
			return "ERR:Yet another parser bug....";
		const std::string op = p_list[next_op].text;
		if (ref_is_prefix(op)) {
			size_t operand = next_op;
			// The whole run of operators up to the operand is folded in one go, even those with a
			// higher number. In "~ - a" the "~" is chosen first, yet its neighbour "-" must be
			// applied before it.
			while (operand < p_list.size() && p_list[operand].is_op)
				operand++;
			if (operand == p_list.size())
				return "ERR:Unexpected end of expression..";
			// The run is folded from the operand outwards: "~ - a" becomes (neg a), then (~ (neg
			// a)). The index is signed and compared with next_op, which may be 0, so it has to be
			// able to reach -1 for the loop to end.
			for (int i = (int)operand - 1; i >= next_op; i--) {
				p_list[i] = { false, "(" + p_list[i].text + " " + p_list[i + 1].text + ")" };
				p_list.erase(p_list.begin() + i + 1);
			}
		} else if (op == "?:") {
			// With i at the conditional, the list reads value at i - 1, condition at i + 1, "else"
			// at i + 2 and the other value at i + 3. The checks go from the missing "else" to the
			// misplaced operands, and their order decides which message a doubly broken list
			// gives, so it must agree with the parser's.
			size_t i = next_op;
			if (i == 0 || i == p_list.size() - 1)
				return "ERR:Parser bug..";
			if (i + 2 >= p_list.size() || !p_list[i + 2].is_op || p_list[i + 2].text != "else")
				return "ERR:Expected else after ternary if.";
			if (i + 3 >= p_list.size())
				return "ERR:Expected value after ternary else.";
			if (p_list[i - 1].is_op)
				return "ERR:Parser bug..";
			if (p_list[i + 1].is_op)
				return "ERR:Unexpected two consecutive operators after ternary if.";
			if (p_list[i + 3].is_op)
				return "ERR:Unexpected two consecutive operators after ternary else.";
			// The result replaces the first value, and the four entries after it go away. For "a
			// if b else c" the five entries shrink to the single (?: b a c).
			p_list[i - 1] = { false, "(?: " + p_list[i + 1].text + " " + p_list[i - 1].text + " " + p_list[i + 3].text + ")" };
			p_list.erase(p_list.begin() + i, p_list.begin() + i + 4);
		} else {
			size_t i = next_op;
			if (i == 0 || i == p_list.size() - 1 || p_list[i - 1].is_op)
				return "ERR:Parser bug..";
			// The tightest operator has been chosen, so an operator still standing to its right
			// must bind looser. It can therefore not be folded into an operand first, and the
			// expression is refused.
			if (p_list[i + 1].is_op)
				return "ERR:Unexpected two consecutive operators.";
			p_list[i - 1] = { false, "(" + op + " " + p_list[i - 1].text + " " + p_list[i + 1].text + ")" };
			p_list.erase(p_list.begin() + i, p_list.begin() + i + 2);
		}
	}
	return p_list[0].text;
}

// The parser's ordering is compared with the simple model above on 6000 generated sources, errors
// included. The generator writes the source text and the model's list side by side, so the two
// must stay in step: whatever is added to one has to be added to the other.
TEST(KXParserExpressions, OrderingMatchesTheRescanOnRandomExpressions) {
	struct Op {
		const char *text;
		const char *name;
	};
	// "if" and "else" are listed twice to raise their share to 4 draws in 26. They are drawn
	// independently, so most matching pairs arise by chance and unmatched ones supply many of the
	// error cases.
	const Op binary[] = { { "*", "*" }, { "/", "/" }, { "%", "%" }, { "+", "+" }, { "-", "-" }, { "<<", "<<" }, { ">>", ">>" },
		{ "&", "&" }, { "^", "^" }, { "|", "|" }, { "<", "<" }, { ">", ">" }, { "==", "==" }, { "!=", "!=" }, { "<=", "<=" },
		{ ">=", ">=" }, { "in", "in" }, { "and", "and" }, { "or", "or" }, { "extends", "extends" }, { "if", "?:" },
		{ "else", "else" }, { "if", "?:" }, { "else", "else" }, { "=", "=" }, { "-=", "-=" } };
	const Op prefix[] = { { "-", "neg" }, { "+", "pos" }, { "~", "~" }, { "not", "not" } };

	// The seed is fixed and the numbers are reduced with "%" instead of a library distribution,
	// whose results may differ between standard libraries. A failure thus comes back with the same
	// source on each run.
	std::mt19937 rng(4801);
	KXParser parser; // reused, as a script's parser is from one expression to the next
	int errors = 0;
	int with_conditional = 0; // ordered otherwise than the lists without one
	for (int n = 0; n < 6000; n++) {
		std::string source;
		std::vector<RefEntry> list;
		// About one source in ten may have up to 40 operands, and the rest have 1 to 9. Short
		// lists make valid conditionals likely, while long ones exercise many folds in a single
		// list.
		int operands = rng() % 10 == 0 ? 1 + rng() % 40 : 1 + rng() % 9;
		bool assigned = false;
		for (int k = 0; k < operands; k++) {
			if (k > 0) {
				// One assignment at most: the scan refuses a second one.
				const Op *op;
				bool assign;
				// Once an assignment has been drawn, another one is thrown back and drawn again.
				// Without this the scan would answer "Unexpected assign.", a message the model
				// knows nothing of.
				do {
					op = &binary[rng() % (sizeof(binary) / sizeof(binary[0]))];
					assign = std::string(op->name) == "=" || std::string(op->name) == "-=";
				} while (assign && assigned);
				assigned |= assign;
				source += std::string(" ") + op->text + " ";
				// The model gets the printed name and the source the written one, so a "-" between
				// operands enters as "-", while a "-" before an operand enters as "neg" further
				// down.
				list.push_back({ true, op->name });
			}
			int prefixes = rng() % 4 == 0 ? 1 + rng() % 3 : 0;
			bool non_not = false;
			for (int j = 0; j < prefixes; j++) {
				const Op &op = prefix[rng() % 4];
				// The skipped draw leaves non_not set, so once a "-", "+" or "~" has been written
				// for this operand no "not" can follow it. "not - x" remains possible.
				if (non_not && std::string(op.name) == "not")
					continue; // "- not x" is refused by the scan
				non_not = std::string(op.name) != "not";
				source += std::string(op.text) + " ";
				list.push_back({ true, op.name });
			}
			// Each operand has its own name, so two operands that changed places would show up in
			// the tree.
			std::string name = "v" + std::to_string(k);
			source += name;
			list.push_back({ false, name });
		}
		std::string expected = reference_order(list);
		errors += expected.rfind("ERR:", 0) == 0;
		bool conditional = false;
		for (const RefEntry &e : list)
			conditional |= e.is_op && (e.text == "?:" || e.text == "else");
		with_conditional += conditional;
		// ASSERT stops at the first mismatch and prints its source. As the parser is shared by all
		// rounds, including those after an error, this also checks that one expression leaves
		// nothing behind that alters the next.
		ASSERT_EQ(parse_with(parser, source, context_for(STATEMENT)).text, expected) << source;
	}
	// Both outcomes occur often enough for the comparison to mean something.
	EXPECT_GT(errors, 600);
	// The bounds are 10 and 90 percent of the 6000 rounds. If a change to the generator made
	// nearly all sources fail, or nearly none, the comparison would pass while testing little, and
	// these limits would show it.
	EXPECT_LT(errors, 5400);
	EXPECT_GT(with_conditional, 1000);
	EXPECT_LT(with_conditional, 5000);
}

struct ErrorRow {
	const char *source;
	Place place;
	const char *message;
	int line;
	int column;
};

// A source error must come back through the parser's message and position alone; an engine report
// in addition to it counts as a failure.
void check_errors(const std::vector<ErrorRow> &p_rows) {
	for (const ErrorRow &r : p_rows) {
		ReportCapture reports;
		Outcome o = parse(r.source, r.place);
		EXPECT_EQ(o.text, std::string("ERR:") + r.message) << r.source;
		EXPECT_EQ(o.line, r.line) << r.source;
		EXPECT_EQ(o.column, r.column) << r.source;
		EXPECT_TRUE(reports.empty()) << r.source << ": " << (reports.empty() ? "" : reports.last().error);
	}
}

/* Every message a source text can bring about, at the token where the parse
 * stood. The ordering's consistency checks ("Parser bug..", "Unexpected end of
 * expression..", "Expected value after ternary else." and the two "after
 * ternary" messages) cannot be reached from text: the scan always ends an
 * operator with an operand, and every prefix operator is folded before a
 * conditional is. */
TEST(KXParserExpressions, ErrorMessagesAndPositions) {
	// The column depends on when the fault is found. A wrong assignment is caught during the scan,
	// so "a = 1" points at the "=" in column 3. Ordering runs after the whole expression has been
	// read, so "a else b", eight characters long, gives column 9, just behind its end.
	check_errors({
	        { "(a b)", CODE, "Expected ')' in expression", 1, 4 },
	        { "(a", CODE, "Expected ')' in expression", 1, 3 },
	        { "preload 'x'", CODE, "Expected '(' after 'preload'", 1, 11 }, // a constant's column is that of its end
	        { "preload(x)", CODE, "expected string constant as 'preload' argument.", 1, 10 },
	        { "preload(1)", CODE, "expected string constant as 'preload' argument.", 1, 10 },
	        { "yield 1", CODE, "Expected '(' after 'yield'", 1, 8 },
	        { "yield(obj)", CODE, "Expected ',' after first argument of 'yield'", 1, 10 },
	        { "yield(a, b", CODE, "Expected ')' after second argument of 'yield'", 1, 11 },
	        { "self", STATIC, "'self' not allowed in a static function", 1, 1 },
	        { "1 + self.x", CONSTANT, "'self' not allowed in a constant expression", 1, 5 },
	        { "Vector3.", CODE, "Built-in type constant expected after '.'", 1, 9 },
	        { "Vector3.1", CODE, "Error parsing expression, misplaced: Built-In Type", 1, 1 },
	        { "Vector3.NOPE", CODE, "Static constant  'NOPE' not present in built-in type Vector3.", 1, 13 },
	        { "-not x", CODE, "Misplaced 'not'.", 1, 2 },
	        { "~not x", CODE, "Misplaced 'not'.", 1, 2 },
	        { "[1", CODE, "Unterminated array", 1, 3 },
	        { "[,1]", CODE, "expression or ']' expected", 1, 2 },
	        { "[1,,2]", CODE, "expression or ']' expected", 1, 4 },
	        { "[1 2]", CODE, "',' or ']' expected", 1, 5 },
	        { "[1 +\n2]", CODE, "Error parsing expression, misplaced: '\\n'", 2, 1 },
	        { "{1: 2", CODE, "Unterminated dictionary", 1, 6 },
	        { "{: 1}", CODE, "key or '}' expected", 1, 2 },
	        { "{, 1}", CODE, "key or '}' expected", 1, 2 },
	        { "{'x' 1}", CODE, "':' expected", 1, 7 },
	        { "{'x'}", CODE, "':' expected", 1, 5 },
	        { "{'x',}", CODE, "':' expected", 1, 5 },
	        { "{'x':}", CODE, "value expected", 1, 6 },
	        { "{'x':, 1}", CODE, "value expected", 1, 6 },
	        { "{'x'::}", CODE, "value expected", 1, 6 },
	        { "{'x': 1 'y'}", CODE, "',' or '}' expected", 1, 11 },
	        { "{'x': 1 :}", CODE, "',' or '}' expected", 1, 9 },
	        { ")", CODE, "Error parsing expression, misplaced: ')'", 1, 1 },
	        { "x extends Vector2", CODE, "Error parsing expression, misplaced: Built-In Type", 1, 11 },
	        { "sin", CODE, "Error parsing expression, misplaced: Built-In Func", 1, 1 },
	        { "a +\nb", CODE, "Error parsing expression, misplaced: '\\n'", 2, 1 }, // a line break stands at the start of the next line
	        { "a.'x'", CODE, "Expected identifier as member", 1, 2 },
	        { "a.self", CODE, "Expected identifier as member", 1, 2 },
	        { "a[1", CODE, "Expected ']'", 1, 4 },
	        { "a = 1", CODE, "Unexpected assign.", 1, 3 },
	        { "f(a = 1)", STATEMENT, "Unexpected assign.", 1, 5 },
	        { "a = b = c", STATEMENT, "Unexpected assign.", 1, 7 },
	        { "x = (a = 1)", STATEMENT, "Unexpected assign.", 1, 8 },
	        { "a else b", CODE, "Unexpected operator", 1, 9 },
	        { "a + b else c", CODE, "Unexpected operator", 1, 13 },
	        { "a if b else c else d", CODE, "Unexpected operator", 1, 21 },
	        { "1 + not x", CODE, "Unexpected two consecutive operators.", 1, 10 },
	        { "a if b", CODE, "Expected else after ternary if.", 1, 7 },
	        { "a if b if c else d else e", CODE, "Expected else after ternary if.", 1, 26 },
	        { "f(1 2)", CODE, "Expected ',' or ')'", 1, 6 },
	        { "f(1, 2, )", CODE, "Expression expected", 1, 7 },
	        { "f(1, 2,\n)", CODE, "Error parsing expression, misplaced: ')'", 2, 1 },
	        { "a + \"open", CODE, "Parse Error: Unterminated String", 1, 5 },
	        { "[1, 2\n", CODE, "Unterminated array", 2, 1 },
	});
}

/* Cursor characters in a text not parsed for completion are tokens like any
 * other, refused where they stand. */
TEST(KXParserExpressions, CursorOutsideCompletionIsAnUnexpectedToken) {
	check_errors({
	        { "f(\xef\xbf\xbf)", CODE, "Error parsing expression, misplaced: Cursor", 1, 3 },
	        { "\xef\xbf\xbf", CODE, "Error parsing expression, misplaced: Cursor", 1, 1 },
	        { "obj.\xef\xbf\xbf", CODE, "Expected identifier as member", 1, 4 },
	});
	// Inside a name, the cursor ends the identifier: the member is "na", and the scan stops there
	// without an error, leaving the cursor token to the caller. Parsed for completion, the same
	// text yields the full name, as the first row of the next test shows.
	Outcome o = parse("obj.na\xef\xbf\xbfme");
	EXPECT_EQ(o.text, "(named obj na)");
	EXPECT_EQ(o.end, KXTokenizer::TK_CURSOR);
}

// The facts have to be there even if the parse fails, as a text being typed is often incomplete.
// "f(a, " with the cursor next ends in an error at the parenthesis, yet it records argument 1 of
// the call. The cursor column holds the part of the name before the cursor, while the node may
// carry the joined name.
TEST(KXParserExpressions, CompletionFacts) {
	struct Row {
		const char *source;
		KXParser::CompletionType type;
		const char *cursor;
		int argument;
		bool is_function;
		const char *node;
		const char *outcome;
	};
	const Row rows[] = {
		{ "obj.na\xef\xbf\xbfme(1)", KXParser::COMPLETION_INDEX, "na", 0, true, "(named obj name)", "(named obj name)" },
		{ "obj.\xef\xbf\xbf", KXParser::COMPLETION_INDEX, "", 0, false, "(named obj @temp)", "(named obj @temp)" },
		{ "obj.\xef\xbf\xbf()", KXParser::COMPLETION_METHOD, "", 0, true, "(call obj )", "(call obj )" },
		{ ".\xef\xbf\xbf()", KXParser::COMPLETION_PARENT_FUNCTION, "", 0, true, "<none>", "(parent_call )" },
		{ "Vector3.AX\xef\xbf\xbf", KXParser::COMPLETION_BUILT_IN_TYPE_CONSTANT, "AX", 0, false, "<none>", "ERR:Static constant  'AX' not present in built-in type Vector3." },
		{ "f(a, \xef\xbf\xbf)", KXParser::COMPLETION_CALL_ARGUMENTS, "", 1, false, "(call self f a)", "ERR:Error parsing expression, misplaced: ')'" },
		{ "f(\xef\xbf\xbf)", KXParser::COMPLETION_CALL_ARGUMENTS, "", 0, false, "(call self f)", "(call self f)" },
		{ "get_node('pa\xef\xbf\xbf", KXParser::COMPLETION_CALL_ARGUMENTS, "pa", 0, false, "(call self get_node)", "<none>" },
		{ "yield(obj, \xef\xbf\xbf'x')", KXParser::COMPLETION_YIELD, "", 0, false, "obj", "(yield obj 'x')" },
		{ "pri\xef\xbf\xbfnt(1)", KXParser::COMPLETION_IDENTIFIER, "pri", 0, true, "<none>", "print" },
		{ "a + b", KXParser::COMPLETION_NONE, "", 0, false, "<none>", "(+ a b)" },
	};
	for (const Row &r : rows) {
		KXParser parser;
		Outcome o = parse_with(parser, r.source, context_for(COMPLETION));
		EXPECT_EQ(o.text, r.outcome) << r.source;
		EXPECT_EQ(parser.get_completion_type(), r.type) << r.source;
		// The remaining facts describe a completion, so for a source without a cursor there is
		// nothing to compare.
		if (r.type == KXParser::COMPLETION_NONE)
			continue;
		EXPECT_EQ(utf8_text(parser.get_completion_cursor()), r.cursor) << r.source;
		EXPECT_EQ(parser.get_completion_argument_index(), r.argument) << r.source;
		EXPECT_EQ(parser.get_completion_identifier_is_function(), r.is_function) << r.source;
		EXPECT_EQ(kx_tree_text(parser.get_completion_node()), r.node) << r.source;
		EXPECT_EQ(parser.get_completion_line(), 1) << r.source;
		// A bare expression has no inner class around it, so the class recorded is the root of the
		// parse tree.
		EXPECT_EQ(parser.get_completion_class(), parser.get_parse_tree()) << r.source;
	}
	KXParser parser;
	// The type before the period is recorded even though no constant name follows and the parse
	// ends in an error.
	parse_with(parser, "Vector3.\xef\xbf\xbf", context_for(COMPLETION));
	EXPECT_EQ(parser.get_completion_built_in_constant(), Variant::VECTOR3);
	EXPECT_EQ(utf8_text(parser.get_error()), "Built-in type constant expected after '.'");
}

/* A folded expression as its value: "TYPE text", or its tree when it stays. */
std::string folded_text(const std::string &p_source, bool p_to_const) {
	KXParser parser;
	Context c = context_for(p_to_const ? CONSTANT : STATEMENT);
	c.is_static = false;
	c.allow_assign = true;
	Vector<Node *> roots;
	Error err = parser.parse_expressions(String::utf8(p_source.c_str()), c, roots);
	if (err != OK)
		return "ERR:" + utf8_text(parser.get_error());
	if (roots.size() != 1)
		return "<" + std::to_string(roots.size()) + " roots>";
	// A constant is printed with its type in front, so "int 3" and "float 3" cannot be confused.
	// Other roots are printed as trees, which is how a row shows that something did not fold.
	if (roots[0]->type == Node::TYPE_CONSTANT)
		return constant_text(static_cast<KXParser::ConstantNode *>(roots[0])->value);
	return kx_tree_text(roots[0]);
}

// With the flag off, array and dictionary literals stay nodes even if all their elements are
// constant, and so does what is built on them: "[1, 2][0]" remains an index. With it on the
// literal becomes a value and the index gives 1. Scalars, strings and constructor calls with
// constant arguments fold either way.
TEST(KXParserExpressions, Folding) {
	struct Row {
		const char *source;
		const char *in_code; // the fold flag off
		const char *in_constant; // the fold flag on
	};
	// Integer results are those of 32 bits. A shift count is taken modulo 32, so 1 << 32 is 1 and
	// -8 >> 40 shifts by 8 to give -1. In 4294967297 + 2147483648 the operands are cut to 1 and
	// -2147483648, and the sum is -2147483647. A conditional stays a node in both modes, even with
	// a constant condition.
	const Row rows[] = {
		{ "1 + 2", "int 3", "int 3" },
		{ "2 * 3 + 1", "int 7", "int 7" },
		{ "7 / 2", "int 3", "int 3" },
		{ "7.0 / 2", "float 3.5", "float 3.5" },
		{ "'a' + 'b'", "String ab", "String ab" },
		{ "-(3)", "int -3", "int -3" },
		{ "not true", "bool False", "bool False" },
		{ "~0", "int -1", "int -1" },
		{ "1 << 4 | 1", "int 17", "int 17" },
		{ "1 < 2 and 2 < 1", "bool False", "bool False" },
		{ "[1, 2]", "[1 2]", "Array [1, 2]" },
		{ "{'a': 1}", "{'a':1}", "Dictionary (a:1)" },
		{ "{'a': 1, 'a': 2}", "{'a':1 'a':2}", "Dictionary (a:2)" },
		{ "[1, x]", "[1 x]", "[1 x]" },
		{ "[1 + 1, [2]]", "[2 [2]]", "Array [2, [2]]" },
		{ "{k: 1}", "{k:1}", "{k:1}" },
		{ "[1, 2][0]", "(index [1 2] 0)", "int 1" },
		{ "[[1]][0][0]", "(index (index [[1]] 0) 0)", "int 1" },
		{ "{'a': [1]}.a", "(named {'a':[1]} a)", "Array [1]" },
		{ "[]", "[]", "Array []" },
		{ "-(2 * 3)", "int -6", "int -6" },
		{ "Vector2(1, 2).x + 1", "float 2", "float 2" },
		{ "(1 + 2) = x", "ERR:Can't assign to constant", "ERR:Can't assign to constant" },
		{ "{'a': 5}.a", "(named {'a':5} a)", "int 5" },
		{ "sin(0)", "float 0", "float 0" },
		{ "str(1)", "String 1", "String 1" },
		{ "max(2, 7)", "int 7", "int 7" },
		{ "randf()", "(call randf)", "(call randf)" },
		{ "range(3)", "(call range 3)", "(call range 3)" },
		{ "print(1)", "(call print 1)", "(call print 1)" },
		{ "sin(x)", "(call sin x)", "(call sin x)" },
		{ "f(1 + 1)", "(call self f 2)", "(call self f 2)" },
		{ "Vector2()", "Vector2 (0, 0)", "Vector2 (0, 0)" },
		{ "Vector2(1, 2).x", "float 1", "float 1" },
		{ "Vector2(1, 2)[1]", "float 2", "float 2" },
		{ "Color(1, 0, 0)", "Color 1,0,0,1", "Color 1,0,0,1" },
		{ "Color(1, 0, 0, 0.5)", "Color 1,0,0,0.5", "Color 1,0,0,0.5" },
		{ "int(2.5)", "int 2", "int 2" },
		{ "'abc'[-1]", "String c", "String c" },
		{ "'abc'[0]", "String a", "String a" },
		{ "1 in [1, 2]", "(in 1 [1 2])", "bool True" },
		{ "'b' in 'abc'", "bool True", "bool True" },
		{ "1 if true else 2", "(?: True 1 2)", "(?: True 1 2)" },
		{ "x extends Node", "(extends x Node)", "(extends x Node)" },
		{ "yield(1 + 1, 'a' + 'b')", "(yield 2 'ab')", "(yield 2 'ab')" },
		{ "x = 1 + 2", "(= x 3)", "(= x 3)" },
		{ "1 / 0", "ERR:Invalid operands for operator", "ERR:Invalid operands for operator" },
		{ "1 % 0", "ERR:Invalid operands for operator", "ERR:Invalid operands for operator" },
		{ "1 + 'a'", "ERR:Invalid operands for operator", "ERR:Invalid operands for operator" },
		{ "-'a'", "ERR:Invalid operand for unary operator", "ERR:Invalid operand for unary operator" },
		{ "'abc'[5]", "ERR:invalid index in constant expression", "ERR:invalid index in constant expression" },
		{ "[1][1]", "(index [1] 1)", "ERR:invalid index in constant expression" },
		{ "Vector2(1, 2).w", "ERR:invalid index 'w' in constant expression", "ERR:invalid index 'w' in constant expression" },
		{ "PI = 3", "ERR:Can't assign to constant", "ERR:Can't assign to constant" },
		{ "5 = x", "ERR:Can't assign to constant", "ERR:Can't assign to constant" },
		{ "5 += 1", "ERR:Can't assign to constant", "ERR:Can't assign to constant" },
		{ "self = 42", "ERR:Can't assign to 'self'", "ERR:Can't assign to 'self'" },
		{ "self += 1", "ERR:Can't assign to 'self'", "ERR:Can't assign to 'self'" },
		{ "self.x = 1", "(= (named self x) 1)", "(= (named self x) 1)" },
		{ "self[0] = 1", "(= (index self 0) 1)", "(= (index self 0) 1)" },
		{ "1 << 32", "int 1", "int 1" },
		{ "-8 >> 40", "int -1", "int -1" },
		{ "1 << -1", "int -2147483648", "int -2147483648" },
		{ "4294967297 + 2147483648", "int -2147483647", "int -2147483647" },
		{ "Vector2(1, 2, 3)", "ERR:Invalid arguments for 'Vector2'' constructor.", "ERR:Invalid arguments for 'Vector2'' constructor." },
		{ "Vector2(1, [])", "(call Vector2 1 [])", "ERR:Invalid argument (#2) for 'Vector2'' constructor." },
		{ "sin(1, 2)", "ERR:Too many arguments for 'sin'' intrinsic function.", "ERR:Too many arguments for 'sin'' intrinsic function." },
		{ "sin()", "ERR:Too few arguments for 'sin'' intrinsic function.", "ERR:Too few arguments for 'sin'' intrinsic function." },
	};
	for (const Row &r : rows) {
		ReportCapture reports;
		EXPECT_EQ(folded_text(r.source, false), r.in_code) << r.source;
		EXPECT_EQ(folded_text(r.source, true), r.in_constant) << r.source;
	}
}

/* An operator keeps its first four operands in its own node and moves them to
 * a list of their own past that, doubling it as it fills: every operand stays
 * in its place across each move, and folding stores its reduced operands back
 * into either form. A call's operands are the callee's base and name, then
 * the arguments. */
TEST(KXParserExpressions, OperandsKeepTheirPlacesAsTheListGrows) {
	// With the two callee operands added, the count runs from 2 to 20. The fifth operand, the
	// first that no longer fits in the node, comes with three arguments, and the higher counts
	// take the list through further growth.
	for (int arguments = 0; arguments <= 18; arguments++) {
		std::string source = "f(";
		std::string tree = "(call self f";
		for (int i = 0; i < arguments; i++) {
			const std::string n = std::to_string(i);
			// Odd places fold: each is stored back after its operands.
			source += (i ? ", " : "") + ((i & 1) ? n + " + 1" : "a" + n);
			tree += " " + ((i & 1) ? std::to_string(i + 1) : "a" + n);
		}
		source += ")";
		tree += ")";
		EXPECT_EQ(folded_text(source, false), tree) << source;
	}
	// A dictionary's keys and values are folded in place too.
	EXPECT_EQ(folded_text("{1 + 1: 2 + 2, x: 3 * 3}", false), "{2:4 x:9}");
}

TEST(KXParserExpressions, FoldErrorKeepsTheLineOfTheFirstFailingNode) {
	struct Row {
		const char *source;
		const char *message;
		int line;
		int column;
	};
	const Row rows[] = {
		// An operator node takes the line its expression starts on; the
		// column is that of the token after the whole expression.
		{ "(\n1 / 0)", "Invalid operands for operator", 2, 7 },
		{ "(1 / 0) + (\n2 / 0)", "Invalid operands for operator", 1, 7 },
		{ "(1 +\n'a') + (\n\n2 / 0)", "Invalid operands for operator", 1, 7 },
		{ "f(1,\nsin())", "Too few arguments for 'sin'' intrinsic function.", 2, 7 },
	};
	for (const Row &r : rows) {
		Outcome o = parse(r.source);
		EXPECT_EQ(o.text, std::string("ERR:") + r.message) << r.source;
		EXPECT_EQ(o.line, r.line) << r.source;
		EXPECT_EQ(o.column, r.column) << r.source;
	}
}

// Nodes take their position from where the parser stands when it makes them, which may lie behind
// the text they stand for: "abc" gets column 4. Error and completion code that uses node positions
// depends on these exact values.
TEST(KXParserExpressions, NodePositions) {
	struct Row {
		const char *source;
		int line;
		int column;
	};
	const Row rows[] = {
		{ "abc", 1, 4 }, // an identifier takes the token after its name
		{ "'s'", 1, 3 },
		{ "(\na\n+ b)", 2, 4 }, // the expression's first line, the column of the token after its scan
		{ "(1 +\n2)", 2, 3 }, // a folded constant: the token after the whole expression
		{ "f(x)", 1, 1 },
		{ "a.b", 1, 2 },
		{ "[\n1]", 2, 1 }, // made after the bracket, at the line break
	};
	for (const Row &r : rows) {
		KXParser parser;
		Vector<Node *> roots;
		ASSERT_EQ(parser.parse_expressions(r.source, context_for(CODE), roots), OK) << r.source;
		ASSERT_EQ(roots.size(), 1) << r.source;
		EXPECT_EQ(roots[0]->line, r.line) << r.source;
		EXPECT_EQ(roots[0]->column, r.column) << r.source;
	}
}

TEST(KXParserExpressions, ConstantModeNames) {
	// The language object is not passed to any parser; its globals are found through the
	// singleton, so it has to live as long as the parses below.
	KXScriptLanguage language;
	language._add_global("G", 10);
	language._add_global("NAME", "global");

	Context c = context_for(CONSTANT);
	// The values are chosen to tell the sources apart: A is 5 here and 6 in the later duplicate,
	// so "A + 1" gives 6 if the first is used and 7 if the second is. NAME exists both as a global
	// and as a class constant.
	c.class_constants.push_back({ "A", 5 });
	c.class_constants.push_back({ "NAME", "class" });
	c.class_constants.push_back({ "A", 6 }); // the first of two wins

	struct Row {
		const char *source;
		bool constant_mode;
		const char *text;
	};
	// B is defined nowhere, so it stays an identifier and keeps the array around it from folding,
	// while A in the same array is already replaced by 5. With constant mode off even a known name
	// is left as an identifier, to be resolved later than this parse.
	const Row rows[] = {
		{ "A + 1", true, "int 6" },
		{ "G * A", true, "int 50" },
		{ "NAME", true, "String global" }, // a global wins over a class constant
		{ "[A, B]", true, "[5 B]" },
		{ "A + 1", false, "(+ A 1)" },
		{ "G", false, "G" },
		{ "{A: G}", true, "Dictionary (5:10)" },
		// Call arguments are read outside constant mode.
		{ "Vector2(A, 1)", true, "(call Vector2 A 1)" },
	};
	for (const Row &r : rows) {
		KXParser parser;
		// The context is copied for each row, so switching the mode does not change the one used
		// again after the loop.
		Context rc = c;
		rc.reduce_constant = r.constant_mode;
		Vector<Node *> roots;
		Error err = parser.parse_expressions(r.source, rc, roots);
		ASSERT_EQ(err, OK) << r.source << ": " << utf8_text(parser.get_error());
		ASSERT_EQ(roots.size(), 1);
		const Node *root = roots[0];
		std::string text = root->type == Node::TYPE_CONSTANT ? constant_text(static_cast<const KXParser::ConstantNode *>(root)->value) : kx_tree_text(root);
		EXPECT_EQ(text, r.text) << r.source;
	}

	// A class constant's own node stands in the tree, not a copy.
	KXParser parser;
	Vector<Node *> roots;
	ASSERT_EQ(parser.parse_expressions("A", c, roots), OK);
	const KXParser::ClassNode *main_class = static_cast<const KXParser::ClassNode *>(parser.get_parse_tree());
	ASSERT_EQ(main_class->type, Node::TYPE_CLASS);
	// Compared by address. The class constants were pushed in order, so entry 0 is the first A,
	// and a second node with an equal value would not pass.
	EXPECT_EQ(roots[0], main_class->constant_expressions[0].expression);
}

// Adding a known name again replaces its value in place: A keeps index 0 and goes from 1 to 3, and
// the array stays at two entries. An index handed out earlier therefore remains valid.
TEST(KXParserExpressions, LanguageGlobalsKeepTheirIndex) {
	KXScriptLanguage language;
	EXPECT_EQ(KXScriptLanguage::get_singleton(), &language);
	language._add_global("A", 1);
	language._add_global("B", 2);
	language._add_global("A", 3);
	EXPECT_EQ(language.get_global_array().size(), 2);
	EXPECT_EQ(language.get_global_map()["A"], 0);
	EXPECT_EQ(int(language.get_global_array()[0]), 3);
	{
		// Declared before the second language, so the capture is still active when that object is
		// destroyed. Constructing the second one raises one report and leaves the singleton alone,
		// and the check after the block makes sure its destruction does too.
		ReportCapture reports;
		KXScriptLanguage second;
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Condition ' singleton ' is true.");
		EXPECT_EQ(KXScriptLanguage::get_singleton(), &language);
	}
	EXPECT_EQ(KXScriptLanguage::get_singleton(), &language);
}

/* A completion cache that answers every path with a resource of that path. */
class PathCache : public ScriptCodeCompletionCache {
public:
	std::vector<std::string> asked;
	// The requested path is noted in asked, and a newly made, empty Resource is returned. The test
	// can thus see both that the cache was consulted and with which path, after the parser
	// resolved it.
	virtual RES lookup_resource(const String &p_path) override {
		asked.push_back(utf8_text(p_path));
		Ref<Resource> res;
		res.instance();
		return res;
	}
};

TEST(KXParserExpressions, PreloadInAProjectFolder) {
	TempFolder project;
	project.make_dir("a");
	project.write("a/x.png", "x");
	project.write("c.png", "c");
	// The files are written before the globals are set up on the folder, and the globals are
	// declared after it, so they are destroyed before it.
	TestGlobals globals(project.str()); // not memnew: the settings store needs a wider alignment than it gives

	struct Row {
		const char *source;
		const char *base_path;
		bool validating;
		const char *outcome;
	};
	const Row rows[] = {
		{ "preload('x.png')", "res://a", true, "<null>" },
		{ "preload('../c.png')", "res://a", true, "<null>" },
		{ "preload('res://b/../c.png')", "res://a", true, "<null>" },
		{ "preload('res:///c.png')", "", true, "<null>" },
		{ "preload(\"x.png\" if true else 'y')", "res://a", true, "ERR:expected string constant as 'preload' argument." },
		{ "preload('missing.png')", "res://a", true, "ERR:Can't preload resource at path: res://a/missing.png" },
		{ "preload('x.png' 1)", "res://a", true, "ERR:Expected ')' after 'preload' path" },
		{ "preload('self.kx')", "res://a", true, "ERR:Can't preload itself (use 'get_script()')." },
		{ "preload('res://a/./self.kx')", "", true, "ERR:Can't preload itself (use 'get_script()')." },
		{ "preload('x.png').new()", "res://a", true, "(call <null> new)" },
		{ "x extends preload('x.png')", "res://a", true, "(extends x <null>)" },
		{ "preload('x.png')", "res://a", false, "ERR:Can't preload resource at path: res://a/x.png" },
	};
	for (const Row &r : rows) {
		ReportCapture reports;
		Context c = context_for(CODE);
		c.base_path = r.base_path;
		c.self_path = "res://a/self.kx";
		c.validating = r.validating;
		KXParser parser;
		EXPECT_EQ(parse_with(parser, r.source, c).text, r.outcome) << r.source;
	}

	// Parsed for completion, the host's cache answers instead of the loader.
	{
		// The cache is not handed to the parser; having been constructed is enough for the lookup
		// to reach it.
		PathCache cache;
		Context c = context_for(COMPLETION);
		c.base_path = "res://a";
		KXParser parser;
		Vector<Node *> roots;
		ASSERT_EQ(parser.parse_expressions("preload('../b//d/x.png')", c, roots), OK) << utf8_text(parser.get_error());
		ASSERT_EQ(cache.asked, std::vector<std::string>({ "res://b/d/x.png" }));
		ASSERT_EQ(roots[0]->type, Node::TYPE_CONSTANT);
		Object *object = static_cast<KXParser::ConstantNode *>(roots[0])->value;
		ASSERT_NE(object, nullptr);
		EXPECT_NE(object->cast_to<Resource>(), nullptr);
	}
}

/* The deep inputs of the nesting guard, each with what it gives. */
struct DeepRow {
	std::string name;
	std::string source;
	std::string outcome; // the error, or the root's kind
};

// Forms that nest are refused, and so are long chains of members or subscripts. Chains of binary
// operators and conditionals are not bounded this way: 99999 times " + 1" after a 1 folds to
// 100000. In the mixed rows "[-f(a[" opens four levels, array, negation, call and index, so 32
// copies reach 128, and the "-" before the 0 makes one more.
std::vector<DeepRow> deep_rows() {
	const int N = 100000;
	const std::string deep = "ERR:Expression or block nesting too deep.";
	return {
		{ "parentheses", repeat("(", N) + "a" + repeat(")", N), deep },
		{ "arrays", repeat("[", N) + repeat("]", N), deep },
		{ "dictionaries", repeat("{1:", N) + "1" + repeat("}", N), deep },
		{ "indexes", repeat("a[", N) + "a" + repeat("]", N), deep },
		{ "calls", repeat("f(", N) + repeat(")", N), deep },
		{ "methods", "a" + repeat(".f(", N) + repeat(")", N), deep },
		{ "yields", repeat("yield(", N) + repeat(")", N), deep },
		{ "negations", repeat("-", N) + "a", deep },
		{ "nots", repeat("not ", N) + "a", deep },
		{ "members", "a" + repeat(".b", N), deep },
		{ "subscripts", "a" + repeat("[0]", N), deep },
		{ "sum", "1" + repeat(" + 1", N - 1), "int 100000" },
		{ "names", "a" + repeat(" - b", N - 1), "operator" },
		{ "conditionals", "a" + repeat(" if b else c", N / 4), "operator" },
		{ "prefixed terms", repeat("-a + ", N / 4) + "a", "operator" },
		{ "128 parentheses", repeat("(", 128) + "a" + repeat(")", 128), "identifier" },
		{ "129 parentheses", repeat("(", 129) + "a" + repeat(")", 129), deep },
		{ "128 levels of mixed forms", repeat("[-f(a[", 32) + "0" + repeat("])]", 32), "array" },
		{ "129 levels of mixed forms", repeat("[-f(a[", 32) + "-0" + repeat("])]", 32), deep },
	};
}

// Just the kind of the root is reported for a tree that did not fold. A chain such as a - b - b
// gets one level deeper per operator, far too deep to be printed by these tests.
std::string deep_outcome(const std::string &p_source) {
	KXParser parser;
	Vector<Node *> roots;
	if (parser.parse_expressions(String::utf8(p_source.c_str()), context_for(CODE), roots) != OK)
		return "ERR:" + utf8_text(parser.get_error());
	if (roots.size() != 1)
		return "roots " + std::to_string(roots.size());
	switch (roots[0]->type) {
		case Node::TYPE_CONSTANT: return constant_text(static_cast<KXParser::ConstantNode *>(roots[0])->value);
		case Node::TYPE_OPERATOR: return "operator";
		case Node::TYPE_IDENTIFIER: return "identifier";
		case Node::TYPE_ARRAY: return "array";
		default: return "node " + std::to_string(roots[0]->type);
	}
}

TEST(KXParserExpressions, NestingGuardOnTheMainThread) {
	for (const DeepRow &r : deep_rows())
		EXPECT_EQ(deep_outcome(r.source), r.outcome) << r.name;
}

// The same rows must give the same results on a thread created by the engine, whose stack may be
// smaller than the main one. The thread just collects the outcomes, and the comparisons are made
// after it has ended.
TEST(KXParserExpressions, NestingGuardOnAnEngineThread) {
	struct Job {
		std::vector<DeepRow> rows;
		std::vector<std::string> outcomes;
	} job;
	job.rows = deep_rows();
	// The lambda captures nothing, so it can be passed as a plain function pointer, and the job
	// travels as the void pointer. The job lives on this stack frame, which is why the thread must
	// be waited for before it is read or goes out of scope.
	Thread *thread = Thread::create([](void *p_job) {
		Job *j = static_cast<Job *>(p_job);
		for (const DeepRow &r : j->rows)
			j->outcomes.push_back(deep_outcome(r.source));
	},
	        &job);
	ASSERT_NE(thread, nullptr);
	Thread::wait_to_finish(thread);
	memdelete(thread);
	// The counts are compared first, as the loop below indexes both vectors and would read past
	// the end of the shorter one.
	ASSERT_EQ(job.outcomes.size(), job.rows.size());
	for (size_t i = 0; i < job.rows.size(); i++)
		EXPECT_EQ(job.outcomes[i], job.rows[i].outcome) << job.rows[i].name;
}

/* A parse that runs out of native stack stops with the same error, however
 * little of the depth bound it used. */
TEST(KXParserExpressions, NestingGuardStopsOnALowStack) {
	struct Job {
		std::string outcome;
	} job;
	Thread *thread = Thread::create([](void *p_job) {
		// Use up all but a little more than the reserve, then parse. What is
		// left is measured: a sanitizer's runtime keeps its thread state at
		// the top of the stack block, so less than the block's size is free.
		pthread_attr_t attr;
		void *low = nullptr;
		size_t size = 0;
		// An early return here, or when too little stack is left, keeps the outcome empty, and the
		// final comparison fails instead of passing without a test.
		if (pthread_getattr_np(pthread_self(), &attr) != 0)
			return;
		pthread_attr_getstack(&attr, &low, &size);
		pthread_attr_destroy(&attr);
		const uintptr_t here = (uintptr_t)__builtin_frame_address(0);
		// The stack grows downwards from the current frame to low, the lowest address of the
		// block, so the difference is what is still free.
		const size_t left = here - (uintptr_t)low;
		// The parse starts with 1024 bytes more than the reserve, which is soon used up by the
		// first nested calls. The guard must then stop it while the reserve itself is still there
		// for unwinding.
		const size_t keep = KXNestingGuard::STACK_RESERVE + 1024;
		if (left <= keep + 4096)
			return;
		const size_t used = left - keep;
		// Memory from alloca belongs to this function's frame until it returns, so it still takes
		// up the stack while deep_outcome runs. It must be called here directly and not in a
		// helper, which would give the space back on returning.
		volatile char *filler = static_cast<volatile char *>(alloca(used));
		// The volatile writes before and after the parse keep the block from being optimised away
		// or given up early. They touch its last byte, the highest address, and leave the rest of
		// the block alone.
		filler[used - 1] = 1;
		static_cast<Job *>(p_job)->outcome = deep_outcome(repeat("(", 100) + "a" + repeat(")", 100));
		filler[used - 1] = 2;
	},
	        &job);
	ASSERT_NE(thread, nullptr);
	Thread::wait_to_finish(thread);
	memdelete(thread);
	EXPECT_EQ(job.outcome, "ERR:Expression or block nesting too deep.");
}

} // namespace
