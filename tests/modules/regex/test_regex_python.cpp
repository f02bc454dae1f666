// RegEx beside Python's re (with re.ASCII | re.DOTALL): seeded patterns from
// a grammar of the syntax both read alike, searched from several start
// positions and substituted, must give the same spans and texts. The grammar
// keeps to what the two define alike: an alternation only where nothing
// follows it, back references only to groups that always take part, at most
// nine numbered groups, "$" written "\Z" for Python, and end positions only in
// patterns that never look at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/modules/regex/regex_helpers.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

namespace {

/* A pattern written twice, for this engine and for Python. */
struct Pattern {
	std::string ours;
	std::string python;
	bool looks_at_end = false; // "$", "\b" or "\B": Python reads an end position as the text's end
	bool group_one_numbered = false; // Python's group 1 is our group number 1
};

class Grammar {
	std::mt19937 &rng;
	int numbered = 0; // numbered groups opened so far
	int groups = 0; // capturing groups opened so far, named ones included
	int names = 0;
	bool group_one_numbered = false;
	// Groups a back reference may name: closed, unquantified, at the top
	// level of the current root alternative. Ours by number or name, Python's by index.
	std::vector<std::pair<std::string, std::string>> referable;

	int pick(int p_count) { return (int)(rng() % (unsigned)p_count); }
	bool chance(int p_percent) { return pick(100) < p_percent; }

	struct Context {
		int depth = 0;
		bool top = true; // directly in a root alternative
		bool look_behind = false;
		bool in_look_around = false;
	};

	void both(Pattern &r_out, const std::string &p_text) {
		r_out.ours += p_text;
		r_out.python += p_text;
	}

	/* One fixed-width element for a look-behind. */
	void fixed(Pattern &r_out, Context p_ctx) {
		static const char *const atoms[] = { "a", "b", ".", "\\d", "\\w", "\\W", "[ab]", "[^a]", " " };
		int choice = pick(10);
		if (choice < 8) {
			both(r_out, atoms[pick(9)]);
			if (chance(20))
				both(r_out, "{" + std::to_string(1 + pick(2)) + "}");
		} else if (choice == 8 && p_ctx.depth < 3) {
			both(r_out, "(?:");
			fixed(r_out, p_ctx);
			fixed(r_out, p_ctx);
			both(r_out, ")");
		} else {
			both(r_out, "a");
		}
	}

	void sequence(Pattern &r_out, Context p_ctx, bool p_at_end) {
		int count = 1 + pick(3);
		for (int i = 0; i < count; i++)
			element(r_out, p_ctx, p_at_end && i == count - 1);
	}

	/* Alternatives of a group or of the root: only where nothing follows. */
	void alternatives(Pattern &r_out, Context p_ctx) {
		int count = 2 + pick(2);
		std::vector<std::pair<std::string, std::string>> saved = referable;
		for (int i = 0; i < count; i++) {
			if (i)
				both(r_out, "|");
			referable = saved;
			sequence(r_out, p_ctx, true);
		}
		referable = saved;
	}

	void element(Pattern &r_out, Context p_ctx, bool p_at_end) {
		Context inner = p_ctx;
		inner.depth++;
		inner.top = false;
		int choice = pick(100);
		Pattern atom;
		bool quantifiable = true;
		int captured = -1; // the group index of a capturing group made here
		std::string number_or_name;
		if (choice < 30) {
			static const char *const chars[] = { "a", "a", "b", "b", "c", " ", "\\.", "1", "_", "\\n" };
			both(atom, chars[pick(10)]);
		} else if (choice < 40) {
			static const char *const classes[] = { ".", "\\d", "\\D", "\\w", "\\W", "\\s", "\\S", "[ab]", "[^a]", "[a-c]", "[\\d_]", "[^\\w]", "[b\\s]" };
			both(atom, classes[pick(13)]);
		} else if (choice < 46) {
			quantifiable = false;
			switch (pick(4)) {
				case 0: both(atom, "^"); break;
				case 1:
					atom.ours += "$";
					atom.python += "\\Z";
					atom.looks_at_end = true;
					break;
				case 2:
					both(atom, "\\b");
					atom.looks_at_end = true;
					break;
				default:
					both(atom, "\\B");
					atom.looks_at_end = true;
					break;
			}
		} else if (choice < 74 && p_ctx.depth < 4) {
			int kind = pick(10);
			if (kind < 5 && numbered < 9) {
				numbered++;
				captured = ++groups;
				if (groups == 1)
					group_one_numbered = true;
				number_or_name = std::to_string(numbered);
				both(atom, "(");
			} else if (kind < 7) {
				both(atom, "(?:");
			} else {
				captured = ++groups;
				number_or_name = "n" + std::to_string(++names);
				both(atom, "(?P<" + number_or_name + ">");
			}
			// A group may hold alternatives only when nothing follows it; it is
			// then left unquantified.
			if (p_at_end && chance(30)) {
				alternatives(atom, inner);
				quantifiable = false;
			} else {
				sequence(atom, inner, false);
			}
			both(atom, ")");
		} else if (choice < 84 && p_ctx.depth < 4 && !p_ctx.look_behind) {
			quantifiable = false;
			Context around = inner;
			around.in_look_around = true;
			int kind = pick(4);
			if (kind < 2) {
				both(atom, kind == 0 ? "(?=" : "(?!");
				if (chance(25))
					alternatives(atom, around);
				else
					sequence(atom, around, true);
			} else {
				around.look_behind = true;
				both(atom, kind == 2 ? "(?<=" : "(?<!");
				int count = 1 + pick(2);
				for (int i = 0; i < count; i++)
					fixed(atom, around);
			}
			both(atom, ")");
		} else if (choice < 90 && !referable.empty() && !p_ctx.look_behind) {
			const auto &target = referable[pick((int)referable.size())];
			if (target.first[0] == 'n') {
				atom.ours += "\\g<" + target.first + ">";
				atom.python += "(?P=" + target.first + ")";
			} else {
				// Kept apart from a digit that may follow.
				atom.ours += "\\g{" + target.first + "}";
				atom.python += "(?:\\" + target.second + ")";
			}
		} else {
			both(atom, chance(50) ? "a" : "b");
		}

		bool quantified = false;
		if (quantifiable && chance(p_ctx.look_behind ? 0 : 35)) {
			quantified = true;
			static const char *const quantifiers[] = { "*", "+", "?", "{2}", "{1,}", "{0,2}", "{1,3}", "{2,}", "{0}" };
			both(atom, quantifiers[pick(9)]);
			if (chance(30))
				both(atom, "?");
		}
		if (captured >= 0 && !quantified && p_ctx.top && !p_ctx.in_look_around)
			referable.push_back({ number_or_name, std::to_string(captured) });
		r_out.ours += atom.ours;
		r_out.python += atom.python;
		r_out.looks_at_end = r_out.looks_at_end || atom.looks_at_end;
	}

public:
	Pattern make() {
		Pattern out;
		Context ctx;
		if (chance(15))
			alternatives(out, ctx);
		else
			sequence(out, ctx, true);
		out.group_one_numbered = group_one_numbered;
		return out;
	}

	explicit Grammar(std::mt19937 &p_rng)
	    : rng(p_rng) {}
};

struct Case {
	Pattern pattern;
	std::string subject;
	int start;
	int end;
	std::string replacement; // ours; empty: no substitution compared
	std::string python_replacement;
};

const char *const PYTHON_SIDE = R"PY(
import re, sys
F = re.ASCII | re.DOTALL
for line in open(sys.argv[1], encoding='ascii'):
    f = line.rstrip('\n').split('\t')
    pat, subj = bytes.fromhex(f[0]).decode(), bytes.fromhex(f[1]).decode()
    start, end = int(f[2]), int(f[3])
    r = re.compile(pat, F)
    m = r.search(subj, start, len(subj) if end < 0 else end)
    spans = 'none' if m is None else ' '.join('%d-%d' % m.span(i) for i in range(r.groups + 1))
    sub = '-'
    if f[4]:
        tmpl = bytes.fromhex(f[4]).decode()
        out, last, empty = [], 0, False
        for each in r.finditer(subj, start):
            if each.end() == each.start():
                empty = True
                break
            out.append(subj[last:each.start()])
            out.append(each.expand(tmpl))
            last = each.end()
        if not empty:
            out.append(subj[last:])
            sub = ''.join(out).encode().hex()
    print(spans + '\t' + sub)
)PY";

std::string run_python(const std::vector<Case> &p_cases) {
	TempFolder folder("tarvo-regex-python");
	std::string input = folder.at("cases.txt");
	std::string script = folder.at("python_side.py");
	{
		std::ofstream cases(input);
		for (const Case &c : p_cases)
			cases << hex_of(c.pattern.python) << '\t' << hex_of(c.subject) << '\t' << c.start << '\t' << c.end << '\t' << hex_of(c.python_replacement) << '\n';
		std::ofstream code(script);
		code << PYTHON_SIDE;
	}
	return run_peer_merged({ "python3", script, input }).out;
}

std::string join(const std::vector<std::string> &p_parts) {
	std::string out;
	for (size_t i = 0; i < p_parts.size(); i++)
		out += (i ? " " : "") + p_parts[i];
	return out;
}

} // namespace

TEST(RegExPython, SearchesAndSubstitutionsAgreeWithPythonsRe) {
	std::vector<Case> cases;
	// Rows picked by hand where a backtracking matcher goes wrong most
	// easily: repetitions of what may match empty, repetitions inside
	// repetitions, groups given back by a repetition, negative look-arounds
	// around repetitions.
	const char *const picked[][2] = {
		{ "(a*)*", "aa" },
		{ "(a*)*", "b" },
		{ "(a*)+", "aa" },
		{ "(?:a?)*", "aa" },
		{ "(a*)*?b", "aab" },
		{ "(a*?)*", "aa" },
		{ "(a*?)*x", "aax" },
		{ "(a?\?)*?x", "aax" },
		{ "(a?\?){2,}x", "aax" },
		{ "(a?\?){2,}?x", "aax" },
		{ "(a*){3}", "aa" },
		{ "(a*)+?", "aa" },
		{ "(a*)*b", "aab" },
		{ "(?:a+)*ab", "aaab" },
		{ "(a)*ab", "aab" },
		{ "((a)|b)*", "ab" },
		{ "(?:(a)|b)*", "ab" },
		{ "(?!a*b).", "ab" },
		{ "(?!a*b).", "aac" },
		{ "(?=(a+))a", "aaa" },
		{ "(?:a(?!b))*", "aaab" },
		{ "(a+)+b", "aaab" },
		{ "(?:(a)(b)?)+", "aba" },
		{ "(a|b)*c", "abac" },
		{ "a*?(b+?)", "aabbb" },
		{ "(\\w+)\\s(\\1)", "ab ab" },
		{ "(a)(?:x\\1)*", "axaxa" },
		{ "(?<=a)b+", "abbb" },
	};
	for (const auto &row : picked) {
		Case c;
		c.pattern.ours = row[0];
		c.pattern.python = row[0];
		c.subject = row[1];
		c.start = 0;
		c.end = -1;
		cases.push_back(c);
	}
	std::mt19937 rng(20240611);
	const char alphabet[] = "aaaabbbc _1\n";
	for (int round = 0; round < 2000; round++) {
		Grammar grammar(rng);
		Pattern pattern = grammar.make();
		for (int s = 0; s < 3; s++) {
			Case c;
			c.pattern = pattern;
			int length = 1 + (int)(rng() % 16);
			for (int i = 0; i < length; i++)
				c.subject += alphabet[rng() % (sizeof(alphabet) - 1)];
			if (c.subject.back() == '\n')
				c.subject.back() = 'a'; // no final line feed, which Python's "$" would treat apart
			c.start = (rng() % 3 == 0) ? (int)(rng() % length) : 0;
			c.end = -1;
			if (!pattern.looks_at_end && rng() % 4 == 0)
				c.end = c.start + (int)(rng() % (length - c.start + 1));
			if (s == 0 && c.end == -1) {
				c.replacement = pattern.group_one_numbered ? "<\\g{0}|\\1>" : "<\\g{0}>";
				c.python_replacement = pattern.group_one_numbered ? "<\\g<0>|\\1>" : "<\\g<0>>";
			}
			cases.push_back(c);
		}
	}
	std::string python = run_python(cases);
	std::istringstream lines(python);
	int compared = 0, substituted = 0, matched_cases = 0;
	for (const Case &c : cases) {
		std::string line;
		ASSERT_TRUE(std::getline(lines, line)) << "Python gave no answer for " << c.pattern.python << "\n"
		                                       << python.substr(0, 2000);
		size_t tab = line.find('\t');
		ASSERT_NE(tab, std::string::npos) << line;
		std::string want_spans = line.substr(0, tab);
		std::string want_sub = line.substr(tab + 1);

		Ref<RegEx> re = regex(c.pattern.ours);
		ASSERT_TRUE(re->is_valid()) << c.pattern.ours;
		String subject = text(c.subject);
		Ref<RegExMatch> match = re->search(subject, c.start, c.end);
		EXPECT_EQ(join(spans_of(re, match)), want_spans)
		        << "pattern '" << c.pattern.ours << "' (Python '" << c.pattern.python << "') on '" << c.subject << "' from " << c.start << " to " << c.end;
		compared++;
		if (want_spans != "none")
			matched_cases++;
		if (!c.replacement.empty() && want_sub != "-") {
			std::string got = hex_of(str(re->sub(subject, text(c.replacement), true, c.start)));
			EXPECT_EQ(got, want_sub) << "sub of '" << c.pattern.ours << "' on '" << c.subject << "' from " << c.start;
			substituted++;
		}
	}
	// The grammar must keep making patterns that match and substitute.
	EXPECT_GT(compared, 6000);
	EXPECT_GT(matched_cases, 1500);
	EXPECT_GT(substituted, 1000);
}
