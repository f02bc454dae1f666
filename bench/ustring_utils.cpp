/* String utilities beside their peers: each engine benchmark has a peer of the
 * same name with the suffix _Peer doing the same work with snprintf (sprintf)
 * or hand-written std::u32string loops (split, replace). The ratios go to
 * bench/README.md. */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/ustring.h"
#include "core/variant.h"

namespace {

// About 1000 characters of comma-separated words of 1 to 9 letters.
std::u32string make_csv() {
	std::u32string s;
	for (int i = 0; s.size() < 1000; i++) {
		if (i)
			s += U',';
		for (int j = 0; j <= i % 9; j++)
			s += (char32_t)('a' + (i + j) % 26);
	}
	return s;
}

// About 1000 characters of prose in which "fox" occurs every few words.
std::u32string make_prose() {
	std::u32string s;
	while (s.size() < 1000)
		s += U"the quick brown fox jumps over the lazy dog and the fox runs; ";
	return s;
}

String to_string(const std::u32string &p_s) {
	return String(reinterpret_cast<const CharType *>(p_s.c_str()), (int)p_s.size());
}

std::vector<std::u32string> split_peer(const std::u32string &p_text, const std::u32string &p_splitter) {
	std::vector<std::u32string> out;
	size_t from = 0;
	while (true) {
		size_t end = p_text.find(p_splitter, from);
		if (end == std::u32string::npos)
			end = p_text.size();
		out.push_back(p_text.substr(from, end - from));
		if (end == p_text.size())
			return out;
		from = end + p_splitter.size();
	}
}

/* A text without the key comes back as it is (shared, as the engine's is):
 * the peer returns a reference to the source then, and copies only when it
 * replaces. */
const std::u32string &replace_peer(const std::u32string &p_text, const std::u32string &p_key, const std::u32string &p_with, std::u32string &r_out) {
	size_t pos = p_text.find(p_key);
	if (pos == std::u32string::npos)
		return p_text;
	r_out.clear();
	size_t from = 0;
	for (; pos != std::u32string::npos; pos = p_text.find(p_key, from)) {
		r_out.append(p_text, from, pos - from);
		r_out += p_with;
		from = pos + p_key.size();
	}
	r_out.append(p_text, from, std::u32string::npos);
	return r_out;
}

/* -------------------------------------------------------------- sprintf */

// Integers in three bases, a padded and a signed one, reals with decimals, a
// character and literal text: what the "%" operator of scripts formats.
const char *const mixed_format = "id %05d hex %x/%X oct %o, pos %8.3f|%-6.2f| sign %+d ch %c done";

void BM_Sprintf(benchmark::State &state) {
	String format(mixed_format);
	Array values;
	values.push_back(42);
	values.push_back(48879);
	values.push_back(48879);
	values.push_back(511);
	values.push_back(3.14159);
	values.push_back(-2.5);
	values.push_back(17);
	values.push_back(65);
	for (auto _ : state) {
		bool error = true;
		String r = format.sprintf(values, &error);
		benchmark::DoNotOptimize(r.c_str());
		benchmark::DoNotOptimize(error);
	}
}
BENCHMARK(BM_Sprintf);

/* The peer writes the same text and then widens it into a std::u32string, as
 * the engine's result is a wide text too. */
void BM_Sprintf_Peer(benchmark::State &state) {
	int a = 42, b = 48879, c = 511, d = 17, e = 65;
	double x = 3.14159, y = -2.5;
	for (auto _ : state) {
		char buf[256];
		int n = snprintf(buf, sizeof(buf), mixed_format, a, b, b, c, x, y, d, e);
		std::u32string r(buf, buf + n);
		benchmark::DoNotOptimize(r.data());
	}
}
BENCHMARK(BM_Sprintf_Peer);

/* ---------------------------------------------------------------- split */

void BM_Split(benchmark::State &state) {
	String text = to_string(make_csv());
	String splitter(",");
	for (auto _ : state) {
		Vector<String> parts = text.split(splitter);
		benchmark::DoNotOptimize(parts.ptr());
	}
}
BENCHMARK(BM_Split);

void BM_Split_Peer(benchmark::State &state) {
	std::u32string text = make_csv();
	std::u32string splitter = U",";
	for (auto _ : state) {
		std::vector<std::u32string> parts = split_peer(text, splitter);
		benchmark::DoNotOptimize(parts.data());
	}
}
BENCHMARK(BM_Split_Peer);

/* -------------------------------------------------------------- replace */

/* A key found all through the prose, and one found nowhere in it. */
void replace_bench_engine(benchmark::State &state, const char *p_key) {
	String text = to_string(make_prose());
	String key(p_key), with("wolf");
	for (auto _ : state) {
		String r = text.replace(key, with);
		benchmark::DoNotOptimize(r.c_str());
	}
}

void replace_bench_peer(benchmark::State &state, const std::u32string &p_key) {
	std::u32string text = make_prose();
	std::u32string with = U"wolf";
	for (auto _ : state) {
		std::u32string out;
		const std::u32string &r = replace_peer(text, p_key, with, out);
		benchmark::DoNotOptimize(r.data());
	}
}

void BM_Replace(benchmark::State &state) {
	replace_bench_engine(state, "fox");
}
BENCHMARK(BM_Replace);

void BM_Replace_Peer(benchmark::State &state) {
	replace_bench_peer(state, U"fox");
}
BENCHMARK(BM_Replace_Peer);

void BM_ReplaceAbsent(benchmark::State &state) {
	replace_bench_engine(state, "zebra");
}
BENCHMARK(BM_ReplaceAbsent);

void BM_ReplaceAbsent_Peer(benchmark::State &state) {
	replace_bench_peer(state, U"zebra");
}
BENCHMARK(BM_ReplaceAbsent_Peer);

} // namespace
