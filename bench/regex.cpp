/* RegEx beside PCRE2 (8-bit, its interpreter: pcre2_match without JIT) and
 * std::regex (ECMAScript): the same patterns over the same million characters
 * of mixed text, every match found in turn from the end of the last, groups
 * read where the row says so; then substitution of every match, the
 * compiling of a thousand patterns, and how long a pattern that backtracks
 * without end holds one call (beside PCRE2 alone). Each benchmark reports a
 * count of its results (matches, characters written, patterns compiled,
 * calls stopped) so the sides can be seen to agree. The ratios go to
 * bench/README.md. */
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "modules/regex/regex.h"

namespace {

/* A million characters of lowercase prose with, now and then, a word in
 * "ing", a number, a date, an address, a tag and a doubled letter. */
const std::string &corpus() {
	static std::string text;
	if (!text.empty())
		return text;
	static const char *const words[] = { "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "and", "runs", "far", "from", "home", "into", "woods", "where", "rivers", "flow", "slowly", "east" };
	std::mt19937 rng(7);
	while (text.size() < 1000000) {
		unsigned pick = rng() % 100;
		if (pick < 4)
			text += "walking";
		else if (pick < 6)
			text += std::to_string(rng() % 100000);
		else if (pick < 7)
			text += "2017-0" + std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10);
		else if (pick < 8)
			text += std::string(words[rng() % 20]) + "@" + words[rng() % 20] + ".com";
		else if (pick < 9)
			text += "<b>";
		else if (pick < 10)
			text += "</b>";
		else
			text += words[rng() % 20];
		text += rng() % 12 ? " " : ".\n";
	}
	text.resize(1000000);
	return text;
}

const String &corpus_string() {
	static String text;
	if (text.empty())
		text = String(corpus().c_str());
	return text;
}

const char *const TEN_WORDS = "walking|rivers|slowly|woods|quick|brown|jumps|where|east|home";

/* Our side: every match from the end of the last; p_groups reads that many
 * groups' texts. */
void run_ours(benchmark::State &p_state, const char *p_pattern, int p_groups = 0) {
	Ref<RegEx> re = memnew(RegEx);
	re->compile(p_pattern);
	const String &text = corpus_string();
	int length = text.length();
	int64_t matches = 0;
	for (auto _ : p_state) {
		matches = 0;
		int pos = 0;
		while (pos < length) {
			Ref<RegExMatch> match = re->search(text, pos);
			if (match.is_null())
				break;
			for (int g = 1; g <= p_groups; g++)
				benchmark::DoNotOptimize(match->get_string(g));
			int end = match->get_end();
			pos = end > match->get_start() ? end : end + 1;
			matches++;
		}
	}
	p_state.counters["results"] = (double)matches;
}

void run_pcre2(benchmark::State &p_state, const char *p_pattern, int p_groups = 0) {
	int error;
	PCRE2_SIZE offset;
	pcre2_code *code = pcre2_compile((PCRE2_SPTR)p_pattern, PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
	pcre2_match_data *data = pcre2_match_data_create_from_pattern(code, nullptr);
	const std::string &text = corpus();
	int64_t matches = 0;
	for (auto _ : p_state) {
		matches = 0;
		PCRE2_SIZE pos = 0;
		while (pos < text.size()) {
			if (pcre2_match(code, (PCRE2_SPTR)text.data(), text.size(), pos, 0, data, nullptr) < 0)
				break;
			PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(data);
			for (int g = 1; g <= p_groups; g++)
				benchmark::DoNotOptimize(std::string(text, ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]));
			pos = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
			matches++;
		}
	}
	p_state.counters["results"] = (double)matches;
	pcre2_match_data_free(data);
	pcre2_code_free(code);
}

void run_std(benchmark::State &p_state, const char *p_pattern, int p_groups = 0) {
	std::regex re(p_pattern, std::regex::ECMAScript);
	const std::string &text = corpus();
	int64_t matches = 0;
	for (auto _ : p_state) {
		matches = 0;
		for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
			for (int g = 1; g <= p_groups; g++)
				benchmark::DoNotOptimize((*it)[g].str());
			matches++;
		}
	}
	p_state.counters["results"] = (double)matches;
}

#define REGEX_ROW(m_name, m_pattern, m_groups)                \
	void m_name##_Ours(benchmark::State &p_state) {           \
		run_ours(p_state, m_pattern, m_groups);               \
	}                                                         \
	void m_name##_PCRE2(benchmark::State &p_state) {          \
		run_pcre2(p_state, m_pattern, m_groups);              \
	}                                                         \
	void m_name##_StdRegex(benchmark::State &p_state) {       \
		run_std(p_state, m_pattern, m_groups);                \
	}                                                         \
	BENCHMARK(m_name##_Ours)->Unit(benchmark::kMillisecond);  \
	BENCHMARK(m_name##_PCRE2)->Unit(benchmark::kMillisecond); \
	BENCHMARK(m_name##_StdRegex)->Unit(benchmark::kMillisecond);

REGEX_ROW(Literal, "rivers flow", 0)
REGEX_ROW(LettersThenIng, "[a-z]+ing", 0)
REGEX_ROW(Address, "\\w+@\\w+\\.com", 0)
REGEX_ROW(DateGroups, "(\\d\\d\\d\\d)-(\\d\\d)-(\\d\\d)", 3)
REGEX_ROW(LazyTag, "<.+?>", 0)
REGEX_ROW(DoubledLetter, "(\\w)\\1", 1)
REGEX_ROW(TenWords, TEN_WORDS, 0)

/* Substitution of every match of a word alternation. */
void SubAll_Ours(benchmark::State &p_state) {
	Ref<RegEx> re = memnew(RegEx);
	re->compile(TEN_WORDS);
	const String &text = corpus_string();
	int64_t written = 0;
	for (auto _ : p_state) {
		String result = re->sub(text, "<\\g{0}>", true);
		written = result.length();
		benchmark::DoNotOptimize(result);
	}
	p_state.counters["results"] = (double)written;
}

void SubAll_PCRE2(benchmark::State &p_state) {
	int error;
	PCRE2_SIZE offset;
	pcre2_code *code = pcre2_compile((PCRE2_SPTR)TEN_WORDS, PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
	const std::string &text = corpus();
	std::vector<PCRE2_UCHAR> out(text.size() * 2);
	PCRE2_SIZE size = 0;
	for (auto _ : p_state) {
		size = out.size();
		pcre2_substitute(code, (PCRE2_SPTR)text.data(), text.size(), 0, PCRE2_SUBSTITUTE_GLOBAL, nullptr, nullptr,
		        (PCRE2_SPTR) "<$0>", PCRE2_ZERO_TERMINATED, out.data(), &size);
		benchmark::DoNotOptimize(size);
	}
	p_state.counters["results"] = (double)size;
	pcre2_code_free(code);
}

void SubAll_StdRegex(benchmark::State &p_state) {
	std::regex re(TEN_WORDS, std::regex::ECMAScript);
	const std::string &text = corpus();
	size_t written = 0;
	for (auto _ : p_state) {
		std::string result = std::regex_replace(text, re, "<$&>");
		written = result.size();
		benchmark::DoNotOptimize(result);
	}
	p_state.counters["results"] = (double)written;
}

BENCHMARK(SubAll_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(SubAll_PCRE2)->Unit(benchmark::kMillisecond);
BENCHMARK(SubAll_StdRegex)->Unit(benchmark::kMillisecond);

/* A thousand different patterns of the usual shapes. */
std::vector<std::string> patterns() {
	std::vector<std::string> list;
	for (int i = 0; i < 1000; i++)
		list.push_back("(\\w+)@w" + std::to_string(i) + "\\.(com|org)|[a-f" + std::to_string(i % 10) + "]{2,5}?x*(?:ab|cd)+\\d{" + std::to_string(i % 7) + "}");
	return list;
}

void Compile1000_Ours(benchmark::State &p_state) {
	std::vector<std::string> list = patterns();
	std::vector<String> texts;
	for (const std::string &p : list)
		texts.push_back(String(p.c_str()));
	Ref<RegEx> re = memnew(RegEx);
	for (auto _ : p_state) {
		for (const String &p : texts)
			benchmark::DoNotOptimize(re->compile(p)); // the last tree is freed first
	}
	p_state.counters["results"] = 1000;
}

void Compile1000_PCRE2(benchmark::State &p_state) {
	std::vector<std::string> list = patterns();
	for (auto _ : p_state) {
		for (const std::string &p : list) {
			int error;
			PCRE2_SIZE offset;
			pcre2_code *code = pcre2_compile((PCRE2_SPTR)p.c_str(), PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
			benchmark::DoNotOptimize(code);
			pcre2_code_free(code);
		}
	}
	p_state.counters["results"] = 1000;
}

void Compile1000_StdRegex(benchmark::State &p_state) {
	std::vector<std::string> list = patterns();
	for (auto _ : p_state) {
		for (const std::string &p : list) {
			std::regex re(p, std::regex::ECMAScript);
			benchmark::DoNotOptimize(re);
		}
	}
	p_state.counters["results"] = 1000;
}

BENCHMARK(Compile1000_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Compile1000_PCRE2)->Unit(benchmark::kMillisecond);
BENCHMARK(Compile1000_StdRegex)->Unit(benchmark::kMillisecond);

/* Patterns that backtrack without end on a run of a's, as long as the
 * argument: how long one call is held before the engine stops at its step
 * budget (the report muted) and PCRE2 at its match limit (10,000,000 by
 * default, PCRE2_ERROR_MATCHLIMIT). PCRE2 runs with its start optimizations
 * off: with them it sees that no "x" or "b" is there and fails at once. */
void hostile_ours(benchmark::State &p_state, const char *p_pattern, bool p_sub) {
	Ref<RegEx> re = memnew(RegEx);
	re->compile(p_pattern);
	String text = String(std::string(p_state.range(0), 'a').c_str());
	bool printing = _print_error_enabled;
	_print_error_enabled = false;
	int64_t stopped = 0;
	for (auto _ : p_state) {
		if (p_sub)
			stopped += re->sub(text, "x", true) == text;
		else
			stopped += re->search(text).is_null();
	}
	_print_error_enabled = printing;
	p_state.counters["results"] = (double)stopped;
}

void hostile_pcre2(benchmark::State &p_state, const char *p_pattern) {
	int error;
	PCRE2_SIZE offset;
	pcre2_code *code = pcre2_compile((PCRE2_SPTR)p_pattern, PCRE2_ZERO_TERMINATED, PCRE2_NO_START_OPTIMIZE, &error, &offset, nullptr);
	pcre2_match_data *data = pcre2_match_data_create_from_pattern(code, nullptr);
	const std::string text(p_state.range(0), 'a');
	int64_t stopped = 0;
	for (auto _ : p_state)
		stopped += pcre2_match(code, (PCRE2_SPTR)text.data(), text.size(), 0, 0, data, nullptr) == PCRE2_ERROR_MATCHLIMIT;
	p_state.counters["results"] = (double)stopped;
	pcre2_match_data_free(data);
	pcre2_code_free(code);
}

void HostileDotStars_Ours(benchmark::State &p_state) {
	hostile_ours(p_state, ".*.*.*x", false);
}
void HostileDotStars_PCRE2(benchmark::State &p_state) {
	hostile_pcre2(p_state, ".*.*.*x");
}
void HostileNested_Ours(benchmark::State &p_state) {
	hostile_ours(p_state, "(a+)+b", false);
}
void HostileNested_PCRE2(benchmark::State &p_state) {
	hostile_pcre2(p_state, "(a+)+b");
}
void HostileNestedSub_Ours(benchmark::State &p_state) {
	hostile_ours(p_state, "(a+)+b", true);
}

BENCHMARK(HostileDotStars_Ours)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(HostileDotStars_PCRE2)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(HostileNested_Ours)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(HostileNested_PCRE2)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(HostileNestedSub_Ours)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace
