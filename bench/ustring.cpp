/* String and its numbers beside the standard library: each engine benchmark
 * has a peer of the same name with the suffix _Peer doing the same work with
 * std::u32string, std::string, the codecvt facet, strtod/strtol, snprintf or
 * std::to_chars. The ratios go to bench/README.md. */
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <locale>
#include <string>
#include <vector>

#include "core/ustring.h"

// The codecvt facets are deprecated but remain the standard's own UTF-8 converter.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <codecvt>

namespace {

// Pure ASCII, so each character takes one byte; the UTF-8 benchmarks pick this text with argument
// 0 and the mixed one with any other value.
const char *const ascii_text = "The quick brown fox jumps over the lazy dog; 0123456789 and a few more words.";
// Latin, Greek, Cyrillic, CJK and an emoji: every UTF-8 length from 1 to 4.
const char *const mixed_text = "Caf\xC3\xA9 \xCE\xB1\xCE\xB2\xCE\xB3 \xD0\xBF\xD1\x80\xD0\xB8 \xE6\x97\xA5\xE6\x9C\xAC "
                               "\xF0\x9F\x98\x80 plain ascii tail for the common case";

// Gives p_len characters: p_len - 1 letters running from 'a' to 'w' and round again, then p_last.
// A length of 4 with 'x' gives "abcx"; a length of 1 or less still gives p_last alone. Two texts
// of one length and different p_last differ at the last position only.
String make_text(int p_len, CharType p_last) {
	String s;
	for (int i = 0; i < p_len - 1; i++)
		s += (CharType)('a' + i % 23);
	s += p_last;
	return s;
}

// Must produce the same characters as make_text, or an engine benchmark and its peer would work on
// different data.
std::u32string make_u32(int p_len, char32_t p_last) {
	std::u32string s;
	for (int i = 0; i < p_len - 1; i++)
		s += (char32_t)('a' + i % 23);
	s += p_last;
	return s;
}

/* ---------------------------------------------------------- concatenation */

void BM_Concat(benchmark::State &state) {
	// The operands are built before the loop, so an iteration times one concatenation into 64
	// characters and the release of the result.
	String a = make_text(32, 'x'), b = make_text(32, 'y');
	for (auto _ : state) {
		String c = a + b;
		benchmark::DoNotOptimize(c.c_str());
	}
}
BENCHMARK(BM_Concat);

void BM_Concat_Peer(benchmark::State &state) {
	std::u32string a = make_u32(32, 'x'), b = make_u32(32, 'y');
	for (auto _ : state) {
		std::u32string c = a + b;
		benchmark::DoNotOptimize(c.data());
	}
}
BENCHMARK(BM_Concat_Peer);

void BM_AppendChars(benchmark::State &state) {
	for (auto _ : state) {
		// Starting from an empty text each time puts every growth of the buffer from nothing to
		// 1000 characters into the timing. The peer reserves nothing either.
		String s;
		for (int i = 0; i < 1000; i++)
			s += (CharType)('a' + i % 26);
		benchmark::DoNotOptimize(s.c_str());
	}
}
BENCHMARK(BM_AppendChars);

void BM_AppendChars_Peer(benchmark::State &state) {
	for (auto _ : state) {
		std::u32string s;
		for (int i = 0; i < 1000; i++)
			s += (char32_t)('a' + i % 26);
		benchmark::DoNotOptimize(s.data());
	}
}
BENCHMARK(BM_AppendChars_Peer);

void BM_AppendStrings(benchmark::State &state) {
	// A hundred appends of this 16-character piece give 1600 characters per iteration.
	String piece = make_text(16, 'z');
	for (auto _ : state) {
		String s;
		for (int i = 0; i < 100; i++)
			s += piece;
		benchmark::DoNotOptimize(s.c_str());
	}
}
BENCHMARK(BM_AppendStrings);

void BM_AppendStrings_Peer(benchmark::State &state) {
	std::u32string piece = make_u32(16, 'z');
	for (auto _ : state) {
		std::u32string s;
		for (int i = 0; i < 100; i++)
			s += piece;
		benchmark::DoNotOptimize(s.data());
	}
}
BENCHMARK(BM_AppendStrings_Peer);

/* ------------------------------------------------------------- comparison */

void BM_Equal(benchmark::State &state) {
	// Both texts have the same length and content but are built separately, so no early mismatch
	// can end the comparison.
	String a = make_text(state.range(0), 'q'), b = make_text(state.range(0), 'q');
	for (auto _ : state)
		benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_Equal)->Arg(16)->Arg(256);

void BM_Equal_Peer(benchmark::State &state) {
	std::u32string a = make_u32(state.range(0), 'q'), b = make_u32(state.range(0), 'q');
	for (auto _ : state)
		benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_Equal_Peer)->Arg(16)->Arg(256);

void BM_Less(benchmark::State &state) {
	// The texts differ only in their last character, 'p' against 'q', so the order is decided at
	// the 16th or the 256th character and the result is true.
	String a = make_text(state.range(0), 'p'), b = make_text(state.range(0), 'q');
	for (auto _ : state)
		benchmark::DoNotOptimize(a < b);
}
BENCHMARK(BM_Less)->Arg(16)->Arg(256);

void BM_Less_Peer(benchmark::State &state) {
	std::u32string a = make_u32(state.range(0), 'p'), b = make_u32(state.range(0), 'q');
	for (auto _ : state)
		benchmark::DoNotOptimize(a < b);
}
BENCHMARK(BM_Less_Peer)->Arg(16)->Arg(256);

void BM_EqualBytes(benchmark::State &state) {
	String a(ascii_text);
	// The right side is a plain char pointer, so its length is not handed over and its end has to
	// be found from the terminator.
	for (auto _ : state)
		benchmark::DoNotOptimize(a == ascii_text);
}
BENCHMARK(BM_EqualBytes);

void BM_EqualBytes_Peer(benchmark::State &state) {
	// The peer holds one byte per character, so it compares bytes with bytes.
	std::string a(ascii_text);
	for (auto _ : state)
		benchmark::DoNotOptimize(a == ascii_text);
}
BENCHMARK(BM_EqualBytes_Peer);

/* ------------------------------------------------------------------ find */

void BM_Find(benchmark::State &state) {
	// The match starts at index 1000, behind the filler and its 'Z'. The filler has an 'n' at
	// every 23rd place, first at index 13, but an 'o' follows it, so those candidates fail at the
	// second character.
	String text = make_text(1000, 'Z') + "needle";
	String key("needle");
	for (auto _ : state)
		benchmark::DoNotOptimize(text.find(key));
}
BENCHMARK(BM_Find);

void BM_Find_Peer(benchmark::State &state) {
	std::u32string text = make_u32(1000, 'Z') + U"needle";
	std::u32string key(U"needle");
	for (auto _ : state)
		benchmark::DoNotOptimize(text.find(key));
}
BENCHMARK(BM_Find_Peer);

/* ------------------------------------------------------------------ hash */

void BM_Hash(benchmark::State &state) {
	String s = make_text(state.range(0), 'h');
	for (auto _ : state)
		benchmark::DoNotOptimize(s.hash());
}
BENCHMARK(BM_Hash)->Arg(16)->Arg(256);

void BM_Hash_Peer(benchmark::State &state) {
	std::u32string s = make_u32(state.range(0), 'h');
	// The standard library chooses its own hash function, so the two benchmarks compare time per
	// text and not hash values.
	std::hash<std::u32string> hasher;
	for (auto _ : state)
		benchmark::DoNotOptimize(hasher(s));
}
BENCHMARK(BM_Hash_Peer)->Arg(16)->Arg(256);

/* ------------------------------------------------------------------ UTF-8 */

typedef std::codecvt_utf8<char32_t> Utf8Facet;

void BM_Utf8Encode(benchmark::State &state) {
	// Decoding the source happens once before the loop, which leaves only the encoding and the
	// release of its result to be timed.
	String s = String::utf8(state.range(0) ? mixed_text : ascii_text);
	for (auto _ : state) {
		CharString cs = s.utf8();
		benchmark::DoNotOptimize(cs.get_data());
	}
}
BENCHMARK(BM_Utf8Encode)->Arg(0)->Arg(1);

void BM_Utf8Encode_Peer(benchmark::State &state) {
	// Goes through String to get the code points, so that both sides encode the same sequence.
	String src = String::utf8(state.range(0) ? mixed_text : ascii_text);
	// Reading the characters through this cast depends on CharType having the size and
	// representation of char32_t.
	std::u32string s(reinterpret_cast<const char32_t *>(src.c_str()), src.length());
	Utf8Facet facet;
	for (auto _ : state) {
		// A code point takes at most 4 bytes in UTF-8, so the output cannot run out of room.
		// Allocating and zero-filling this buffer is part of the measured time.
		std::string out(s.size() * 4, '\0');
		// A conversion has to start from a zeroed state, so each iteration gets a new one.
		std::mbstate_t st{};
		const char32_t *from_next;
		char *to_next;
		facet.out(st, s.data(), s.data() + s.size(), from_next, &out[0], &out[0] + out.size(), to_next);
		out.resize(to_next - out.data());
		benchmark::DoNotOptimize(out.data());
	}
}
BENCHMARK(BM_Utf8Encode_Peer)->Arg(0)->Arg(1);

void BM_Utf8Decode(benchmark::State &state) {
	const char *text = state.range(0) ? mixed_text : ascii_text;
	for (auto _ : state) {
		String s;
		s.parse_utf8(text);
		benchmark::DoNotOptimize(s.c_str());
	}
}
BENCHMARK(BM_Utf8Decode)->Arg(0)->Arg(1);

void BM_Utf8Decode_Peer(benchmark::State &state) {
	std::string text(state.range(0) ? mixed_text : ascii_text);
	Utf8Facet facet;
	for (auto _ : state) {
		// Each code point comes from at least one byte, so the byte count is a sufficient size.
		// The emoji turns 4 bytes into one element, and the resize below cuts off the surplus.
		std::u32string out(text.size(), U'\0');
		std::mbstate_t st{};
		const char *from_next;
		char32_t *to_next;
		facet.in(st, text.data(), text.data() + text.size(), from_next, &out[0], &out[0] + out.size(), to_next);
		out.resize(to_next - out.data());
		benchmark::DoNotOptimize(out.data());
	}
}
BENCHMARK(BM_Utf8Decode_Peer)->Arg(0)->Arg(1);

/* ----------------------------------------------------------- number reading */

const char *const double_texts[] = { "3.14159", "-1500.25", "1e-3", "123456.789012", "0.000001234", "98765432.1e10", "42", "-0.5" };
// Each value fits in 32 bits, so strtol stays in range even where long is that narrow.
const char *const int_texts[] = { "12", "-12345", "2147483", "987654321", "0", "-7", "31337", "1000000" };

void BM_ToDouble(benchmark::State &state) {
	// The String objects are made before the loop, so parsing alone is timed. One iteration covers
	// all eight texts, and the reported time is for the eight together.
	std::vector<String> texts;
	for (const char *t : double_texts)
		texts.push_back(t);
	for (auto _ : state) {
		for (const String &t : texts)
			benchmark::DoNotOptimize(t.to_double());
	}
}
BENCHMARK(BM_ToDouble);

void BM_ToDouble_Peer(benchmark::State &state) {
	for (auto _ : state) {
		for (const char *t : double_texts)
			benchmark::DoNotOptimize(strtod(t, nullptr));
	}
}
BENCHMARK(BM_ToDouble_Peer);

void BM_ToInt(benchmark::State &state) {
	std::vector<String> texts;
	for (const char *t : int_texts)
		texts.push_back(t);
	for (auto _ : state) {
		for (const String &t : texts)
			benchmark::DoNotOptimize(t.to_int());
	}
}
BENCHMARK(BM_ToInt);

void BM_ToInt_Peer(benchmark::State &state) {
	for (auto _ : state) {
		for (const char *t : int_texts)
			benchmark::DoNotOptimize(strtol(t, nullptr, 10));
	}
}
BENCHMARK(BM_ToInt_Peer);

/* -------------------------------------------------------- number writing */

const double num_values[] = { 3.14159, -1500.25, 0.001, 123456.789012, 1e-7, 2.0, 98765.4321, -0.5 };

void BM_Num(benchmark::State &state) {
	for (auto _ : state) {
		for (double v : num_values) {
			String s = String::num(v);
			benchmark::DoNotOptimize(s.c_str());
		}
	}
}
BENCHMARK(BM_Num);

/* The peer does what num does: "%.6f", trailing zeros stripped, into a text. */
template <bool TO_CHARS>
void BM_Num_Peer(benchmark::State &state) {
	for (auto _ : state) {
		for (double v : num_values) {
			// The largest double needs 309 digits before the point; with a sign, the point, six
			// decimals and the terminator it still fits.
			char buf[512];
			int len;
			// TO_CHARS is a template constant, so the choice costs nothing at run time. to_chars
			// writes no terminator, hence the length is taken from the returned pointer.
			if (TO_CHARS)
				len = (int)(std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 6).ptr - buf);
			else
				len = snprintf(buf, sizeof(buf), "%.6f", v);
			// Stripping zeros is right only because six decimals are always printed: 3.14159 goes
			// from "3.141590" to "3.14159". On a text without a point, "100" would shrink to "1".
			while (len > 1 && buf[len - 1] == '0')
				len--;
			// A whole number has lost all its decimals by now, so 2.0 stands at "2." and becomes
			// "2". Likewise 1e-7 is printed as "0.000000" and ends as "0".
			if (len > 1 && buf[len - 1] == '.')
				len--;
			std::u32string s(buf, buf + len);
			benchmark::DoNotOptimize(s.data());
		}
	}
}
// The explicit names replace the default ones, which would show the template argument as false or
// true.
BENCHMARK_TEMPLATE(BM_Num_Peer, false)->Name("BM_Num_Peer_snprintf");
BENCHMARK_TEMPLATE(BM_Num_Peer, true)->Name("BM_Num_Peer_to_chars");

// Two of these values do not fit in 32 bits, so the 64-bit path is exercised along with zero,
// negatives and the largest 32-bit integer.
const int64_t int_values[] = { 0, 7, -42, 31337, 2147483647, -9876543210LL, 1000000, 123456789012345LL };

void BM_Itos(benchmark::State &state) {
	for (auto _ : state) {
		for (int64_t v : int_values) {
			String s = itos(v);
			benchmark::DoNotOptimize(s.c_str());
		}
	}
}
BENCHMARK(BM_Itos);

template <bool TO_CHARS>
void BM_Itos_Peer(benchmark::State &state) {
	for (auto _ : state) {
		for (int64_t v : int_values) {
			// The longest 64-bit integer has 20 characters with its sign, so 32 leave room for the
			// terminator that snprintf adds.
			char buf[32];
			int len;
			if (TO_CHARS)
				len = (int)(std::to_chars(buf, buf + sizeof(buf), v).ptr - buf);
			else
				len = snprintf(buf, sizeof(buf), "%lld", (long long)v);
			std::u32string s(buf, buf + len);
			benchmark::DoNotOptimize(s.data());
		}
	}
}
BENCHMARK_TEMPLATE(BM_Itos_Peer, false)->Name("BM_Itos_Peer_snprintf");
BENCHMARK_TEMPLATE(BM_Itos_Peer, true)->Name("BM_Itos_Peer_to_chars");

} // namespace

#pragma GCC diagnostic pop
