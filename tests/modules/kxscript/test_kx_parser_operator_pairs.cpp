/* The ordering of operator chains, held whole: every pair of operators
 * (binary with binary, prefix before and after binary, prefix with prefix,
 * each with the conditional) parsed on names and, folded, on constants; the
 * tree or the error with its position of each, as one checksum per form. A
 * change of how the chain is ordered must keep every one of these. */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/modules/kxscript/kx_tree_text.h"

namespace {

const char *const BINARY[] = {
	"+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^",
	"==", "!=", "<", "<=", ">", ">=", "in", "and", "or", "&&", "||", "extends",
	"=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^="
};
const char *const PREFIX[] = { "-", "+", "~", "not ", "!" };

/* The tree of p_source, or the error with its line and column. */
std::string outcome(const std::string &p_source, bool p_constant) {
	KXParser parser;
	KXParser::ExpressionContext context;
	context.allow_assign = !p_constant;
	context.is_static = p_constant;
	context.reduce_constant = p_constant;
	Vector<KXParser::Node *> roots;
	const Error err = parser.parse_expressions(String::utf8(p_source.c_str()), context, roots);
	std::string text = p_source + " => ";
	if (err != OK)
		return text + "ERR:" + utf8_text(parser.get_error()) + "@" + std::to_string(parser.get_error_line()) + ":" + std::to_string(parser.get_error_column());
	for (int i = 0; i < roots.size(); i++)
		text += (i ? " ; " : "") + kx_tree_text(roots[i]);
	return text;
}

struct Form {
	const char *name;
	uint64_t names; // the checksum with names as operands
	uint64_t constants; // with constants, folded
};

uint64_t fnv1a(const std::string &p_text, uint64_t p_hash) {
	for (unsigned char c : p_text) {
		p_hash ^= c;
		p_hash *= 0x100000001b3ull;
	}
	return p_hash;
}

/* Every source of one form, its operands named by p_operand(0..3). */
std::vector<std::string> sources(const std::string &p_form, const std::vector<std::string> &p_operands) {
	std::vector<std::string> out;
	const std::string &a = p_operands[0], &b = p_operands[1], &c = p_operands[2], &d = p_operands[3];
	if (p_form == "binary binary") {
		for (const char *x : BINARY)
			for (const char *y : BINARY)
				out.push_back(a + " " + x + " " + b + " " + y + " " + c);
	} else if (p_form == "prefix binary") {
		for (const char *p : PREFIX)
			for (const char *x : BINARY) {
				out.push_back(std::string(p) + a + " " + x + " " + b);
				out.push_back(a + " " + x + " " + p + b);
				out.push_back(a + " " + x + " " + p + b + " " + x + " " + c);
			}
	} else if (p_form == "prefix prefix") {
		for (const char *p : PREFIX)
			for (const char *q : PREFIX)
				out.push_back(std::string(p) + q + a);
	} else if (p_form == "conditional") {
		for (const char *x : BINARY) {
			out.push_back(a + " " + x + " " + b + " if " + c + " else " + d);
			out.push_back(a + " if " + b + " " + x + " " + c + " else " + d);
			out.push_back(a + " if " + b + " else " + c + " " + x + " " + d);
			out.push_back(a + " if " + b + " " + x + " else " + c);
			out.push_back(a + " " + x + " if " + b + " else " + c);
		}
		for (const char *p : PREFIX) {
			out.push_back(std::string(p) + a + " if " + b + " else " + c);
			out.push_back(a + " if " + p + b + " else " + p + c);
		}
		out.push_back(a + " if " + b + " else " + c + " if " + d + " else " + a);
		out.push_back(a + " if " + b + " if " + c + " else " + d + " else " + a);
		out.push_back(a + " if " + b);
		out.push_back(a + " else " + b);
		out.push_back(a + " if " + b + " else");
		out.push_back(a + " if else " + b);
	}
	return out;
}

const Form FORMS[] = {
	{ "binary binary", 0xdd52f590f74737c5ull, 0x91a3ced1db07aea4ull },
	{ "prefix binary", 0x351eaf4f5b1b3069ull, 0x7359dc369ee1c228ull },
	{ "prefix prefix", 0xe25edb7d5cc6f3b2ull, 0x5e199229ee7a1638ull },
	{ "conditional", 0xff575f10fefb1ff7ull, 0xce88c3f2764bec26ull },
};

TEST(KXParserOperatorPairs, TreesAndErrors) {
	const bool dump = getenv("KX_DUMP_TREES") != nullptr;
	const std::vector<std::string> names = { "a", "b", "c", "d" };
	const std::vector<std::string> constants = { "7", "2", "3", "5" };
	for (const Form &f : FORMS) {
		uint64_t sums[2] = { 0xcbf29ce484222325ull, 0xcbf29ce484222325ull };
		for (int folded = 0; folded < 2; folded++) {
			for (const std::string &s : sources(f.name, folded ? constants : names)) {
				const std::string line = outcome(s, folded);
				if (dump && getenv("KX_DUMP_TREES")[0] == 'v')
					printf("%s\n", line.c_str());
				sums[folded] = fnv1a(line + "\n", sums[folded]);
			}
		}
		if (dump) {
			printf("\t{ \"%s\", 0x%016llxull, 0x%016llxull },\n", f.name, (unsigned long long)sums[0], (unsigned long long)sums[1]);
			continue;
		}
		EXPECT_EQ(sums[0], f.names) << f.name << " (KX_DUMP_TREES=v prints every row)";
		EXPECT_EQ(sums[1], f.constants) << f.name << " folded";
	}
}

} // namespace
