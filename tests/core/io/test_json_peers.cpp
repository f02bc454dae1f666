// JSON against outside readers and writers: every text the writer makes from
// random values of every type is valid JSON to Python's json module and to jq,
// and random documents written by Python's json.dumps (ASCII only, so every
// character beyond ASCII comes as escapes, surrogate pairs included) read into
// values that, written again, Python reads back equal, floats to the bit; the
// zero escape, which Python reads as the zero character, reads as U+FFFD.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/io/json.h"
#include "core/variant.h"
#include "tests/core/io/json_helpers.h"

using namespace json_test;

namespace {

/* A character any text may hold: printable ASCII, quotes and backslashes,
 * every control character, and code points of the other planes, the
 * surrogate range excepted (a String holding one is no Unicode text). */
CharType random_char(std::mt19937 &p_rng) {
	switch (p_rng() % 6) {
		case 0:
			// Gives 1 to 31: zero is left out, because the reader turns it into U+FFFD, which has
			// a test of its own below.
			return (CharType)(1 + p_rng() % 31);
		case 1:
			// The literal holds four characters (quote, backslash, slash, 0x7F), so an index of 0
			// to 3 never reaches its terminating zero.
			return "\"\\/\x7f"[p_rng() % 4];
		case 2: {
			// The highest code drawn is 0xFFFD, so the noncharacters 0xFFFE and 0xFFFF stay out.
			CharType c = (CharType)(0x80 + p_rng() % (0xFFFE - 0x80));
			// A lone surrogate has no valid UTF-8 form and Python's strict decoding would stop on
			// it, so the whole range becomes U+00E9.
			return (c >= 0xD800 && c <= 0xDFFF) ? 0xE9 : c;
		}
		case 3:
			return (CharType)(0x1F600 + p_rng() % 0x50);
		case 4:
			// Gives 0x10000 to 0x10FFEF, within Unicode's last code point 0x10FFFF.
			return (CharType)(0x10000 + p_rng() % 0xFFFF0);
		default:
			return (CharType)(0x20 + p_rng() % 0x5F);
	}
}

// Zero to eleven characters. The empty text comes up about once in twelve, so empty keys and
// values are covered too.
String random_text(std::mt19937 &p_rng) {
	String s;
	int n = (int)(p_rng() % 12);
	for (int i = 0; i < n; i++)
		s += random_char(p_rng);
	return s;
}

// Four sources of equal weight, each giving decimals of another shape: any bit pattern, whole
// numbers from -1000 to 1000, fractions of middling size, and floats widened to double. A widened
// float needs many digits: 0.1f is 0.10000000149011612 as a double.
double random_double(std::mt19937 &p_rng) {
	switch (p_rng() % 4) {
		case 0: {
			uint64_t bits = ((uint64_t)p_rng() << 32) | p_rng();
			double d;
			memcpy(&d, &bits, sizeof(d));
			return d; // infinities and NaN included: they print as null
		}
		case 1:
			return (double)(int)(p_rng() % 2001) - 1000;
		case 2:
			return std::uniform_real_distribution<double>(-1e6, 1e6)(p_rng);
		default:
			return (float)std::uniform_real_distribution<double>(-10, 10)(p_rng);
	}
}

// Makes one value and calls itself for the elements of arrays and dictionaries. The first ten
// cases are leaves, the last three containers, so the order of the cases matters to the depth
// limit.
Variant random_value(std::mt19937 &p_rng, int p_depth) {
	// Past depth 3 only cases 0 to 9 can be drawn, which ends the recursion: a container at depth
	// 3 still gets elements, but those at depth 4 are all leaves. A new leaf case has to go below
	// 10 and raise both numbers.
	int kinds = p_depth > 3 ? 10 : 13;
	switch (p_rng() % kinds) {
		case 0:
			return Variant();
		case 1:
			return (bool)(p_rng() % 2);
		case 2:
			return (int)p_rng();
		case 3:
		case 4:
			return random_double(p_rng);
		case 5:
		case 6:
			return random_text(p_rng);
		case 7:
			// JSON has no vector type, and the first component may be infinite or NaN; the text
			// must be valid all the same.
			return Vector2(random_double(p_rng), 2);
		case 8: {
			DVector<int> ints;
			ints.push_back((int)p_rng());
			DVector<real_t> reals;
			reals.push_back((real_t)random_double(p_rng));
			return p_rng() % 2 ? Variant(ints) : Variant(reals);
		}
		case 9:
			// The path has quotes inside it, which would end a JSON string early if they were
			// written unescaped.
			return p_rng() % 2 ? Variant(Color(0.5, 1, 0)) : Variant(NodePath("a/\"b\""));
		case 10:
		case 11: {
			Array a(p_rng() % 2);
			int n = (int)(p_rng() % 5);
			for (int i = 0; i < n; i++)
				a.push_back(random_value(p_rng, p_depth + 1));
			return a;
		}
		default: {
			Dictionary d(p_rng() % 2);
			int n = (int)(p_rng() % 5);
			for (int i = 0; i < n; i++) {
				// About one key in three is an int from 0 to 99, though JSON allows only strings
				// as names. A key drawn twice overwrites its entry, so the dictionary may end up
				// with fewer than n.
				Variant key = p_rng() % 3 ? Variant(random_text(p_rng)) : Variant((int)(p_rng() % 100));
				d[key] = random_value(p_rng, p_depth + 1);
			}
			return d;
		}
	}
}

/* The writer's texts, one a line. */
std::string printed_lines(int p_count) {
	// The fixed seed makes a failure repeatable and gives the Python and jq tests the same texts.
	std::mt19937 rng(2024);
	std::string lines;
	for (int i = 0; i < p_count; i++) {
		Dictionary d;
		int n = (int)(rng() % 6);
		for (int k = 0; k < n; k++)
			d[random_text(rng)] = random_value(rng, 0);
		// The line break is the only mark between documents, so Python's line-by-line reading also
		// fails on a text that has a raw line break inside.
		lines += utf8(JSON::print(d)) + "\n";
	}
	return lines;
}

} // namespace

TEST(JSONPeers, PrintedTextIsValidToPython) {
	const int count = 400;
	TempFile data(printed_lines(count));
	// Strict decoding makes any malformed UTF-8 an error, and the count printed at the end shows
	// how many lines were really parsed.
	TempFile script(
	        "import json, sys\n"
	        "n = 0\n"
	        "for number, line in enumerate(open(sys.argv[1], encoding='utf-8', errors='strict'), 1):\n"
	        "    value = json.loads(line)\n"
	        "    assert isinstance(value, dict), number\n"
	        "    n += 1\n"
	        "print(n)\n");
	ASSERT_FALSE(data.path.empty());
	std::string out;
	int status = run({ "python3", script.path, data.path }, out);
	EXPECT_EQ(status, 0) << out;
	// The exit status alone would also be 0 for a file with lines missing; the count rules that
	// out.
	EXPECT_EQ(out, std::to_string(count) + "\n");
}

TEST(JSONPeers, PrintedTextIsValidToJq) {
	const int count = 400;
	TempFile data(printed_lines(count));
	ASSERT_FALSE(data.path.empty());
	std::string out;
	// One compact line out per value in: every line read whole.
	int status = run({ "jq", "-c", ".", data.path }, out);
	EXPECT_EQ(status, 0) << out;
	// jq reads a stream of values and doesn't care about lines, but with -c it writes each value
	// on one line with breaks in strings escaped, so the line breaks in its output count the
	// values.
	EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), count) << out;
	out.clear();
	// Indented output spreads a value over several lines, so here only the status can be checked.
	status = run({ "jq", ".", data.path }, out);
	EXPECT_EQ(status, 0) << out;
}

TEST(JSONPeers, ReadsWhatPythonWritesAndWritesWhatItReads) {
	// The numbers keep to what a double can carry back: integers stay within 2^53 in size, where
	// each is exact, and infinities and NaN are drawn again, since json.dumps would write them as
	// words that are not JSON. The scaled numbers reach down to subnormals.
	TempFile generator(
	        "import json, random, struct, sys\n"
	        "rng = random.Random(7)\n"
	        "def char():\n"
	        "    k = rng.randrange(6)\n"
	        "    if k == 0: return chr(rng.randrange(1, 32))\n"
	        "    if k == 1: return rng.choice('\"\\\\/\\x7f')\n"
	        "    if k == 2:\n"
	        "        c = rng.randrange(0x80, 0xFFFE)\n"
	        "        return chr(0xE9 if 0xD800 <= c <= 0xDFFF else c)\n"
	        "    if k == 3: return chr(rng.randrange(0x1F600, 0x1F650))\n"
	        "    if k == 4: return chr(rng.randrange(0x10000, 0x110000))\n"
	        "    return chr(rng.randrange(0x20, 0x7F))\n"
	        "def text(): return ''.join(char() for _ in range(rng.randrange(12)))\n"
	        "def number():\n"
	        "    k = rng.randrange(5)\n"
	        "    if k == 0:\n"
	        "        while True:\n"
	        "            f = struct.unpack('<d', struct.pack('<Q', rng.getrandbits(64)))[0]\n"
	        "            if f == f and abs(f) != float('inf'): return f\n"
	        "    if k == 1: return rng.randrange(-2**53, 2**53)\n"
	        "    if k == 2: return rng.uniform(-1e6, 1e6)\n"
	        "    if k == 3: return rng.uniform(-1, 1) * 10.0 ** rng.randrange(-320, 300)\n"
	        "    return float(rng.randrange(-1000, 1000))\n"
	        "def value(depth):\n"
	        "    k = rng.randrange(7 if depth < 4 else 5)\n"
	        "    if k == 0: return rng.choice([None, True, False])\n"
	        "    if k in (1, 2): return number()\n"
	        "    if k in (3, 4): return text()\n"
	        "    if k == 5: return [value(depth + 1) for _ in range(rng.randrange(5))]\n"
	        "    return {text(): value(depth + 1) for _ in range(rng.randrange(5))}\n"
	        "with open(sys.argv[1], 'w', encoding='ascii') as out:\n"
	        "    for _ in range(300):\n"
	        "        d = {text(): value(0) for _ in range(rng.randrange(6))}\n"
	        "        out.write(json.dumps(d, ensure_ascii=True) + '\\n')\n");
	// Made empty only to have a path, which the generator then fills.
	TempFile python_text("");
	ASSERT_FALSE(python_text.path.empty());
	std::string out;
	ASSERT_EQ(run({ "python3", generator.path, python_text.path }, out), 0) << out;

	// Each line read and written again, one a line.
	FILE *f = fopen(python_text.path.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::string ours;
	// A null pointer with capacity 0 lets getline allocate the buffer and grow it as needed; the
	// same block serves every line and is freed once after the loop.
	char *line = nullptr;
	size_t cap = 0;
	ssize_t n;
	int lines = 0;
	while ((n = getline(&line, &cap, f)) > 0) {
		Dictionary d;
		String message;
		int error_line = 0;
		// The length n includes the line break, so the reader is also shown white space after the
		// closing brace.
		Error err = JSON::parse(String::utf8(line, (int)n), d, message, error_line);
		// A failure doesn't leave the loop: the buffer and file are still released, and a line is
		// still written, which keeps both files in step for the comparison.
		EXPECT_EQ(err, OK) << utf8(message) << " in " << line;
		ours += utf8(JSON::print(d)) + "\n";
		lines++;
	}
	free(line);
	fclose(f);
	// Must match the generator's range(300).
	EXPECT_EQ(lines, 300);
	TempFile our_text(ours);

	// Booleans and null are compared by identity first, because Python holds True equal to 1.
	// Numbers are compared by the repr of their float, which differs whenever two finite doubles
	// differ, so 3 and 3.0 match; zeros match whatever their sign.
	TempFile compare(
	        "import json, sys\n"
	        "def same(a, b):\n"
	        "    if isinstance(a, bool) or a is None or isinstance(b, bool) or b is None: return a is b\n"
	        "    if isinstance(a, (int, float)):\n"
	        "        return isinstance(b, (int, float)) and (repr(float(a)) == repr(float(b)) or float(a) == 0 == float(b))\n"
	        "    if isinstance(a, str): return a == b\n"
	        "    if isinstance(a, list): return isinstance(b, list) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))\n"
	        "    return isinstance(b, dict) and a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)\n"
	        "theirs = open(sys.argv[1], encoding='ascii').read().splitlines()\n"
	        "ours = open(sys.argv[2], encoding='utf-8').read().splitlines()\n"
	        "assert len(theirs) == len(ours), (len(theirs), len(ours))\n"
	        "bad = [i + 1 for i, (a, b) in enumerate(zip(theirs, ours)) if not same(json.loads(a), json.loads(b))]\n"
	        "print('ok' if not bad else 'lines differ: %r' % bad[:10])\n");
	out.clear();
	int status = run({ "python3", compare.path, python_text.path, our_text.path }, out);
	EXPECT_EQ(status, 0) << out;
	// The script exits with 0 even when lines differ and only prints their numbers, so this check
	// is the one that finds a difference.
	EXPECT_EQ(out, "ok\n");
}

/* Documents with the zero escape are valid JSON: Python reads each, and what
 * this reader makes of it, written again, is what Python read with U+FFFD in
 * place of every zero character, in keys and values alike. */
TEST(JSONPeers, ZeroEscapesReadAsPythonReadsThemButForTheReplacement) {
	const char *const documents[] = {
		"{\"foo\\u0000bar\": 42}",
		"{\"a\": \"\\u0000\"}",
		"{\"v\": [\"\\u0000\"]}",
		"{\"\\u0000\": [\"x\\u0000y\", {\"\\u0000\\u0000\": \"\\ud83d\\ude00\\u0000\"}], \"b\": \"\\u00000\"}",
	};
	std::string theirs;
	std::string ours;
	for (const char *document : documents) {
		Parsed p = parse(document);
		EXPECT_EQ(p.err, OK) << document << ": " << p.message;
		theirs += std::string(document) + "\n";
		ours += utf8(JSON::print(p.value)) + "\n";
	}
	TempFile their_text(theirs);
	TempFile our_text(ours);
	// Python does the replacing on its own reading, in keys as well as values, and the result must
	// equal what it reads from our text. A failed assert ends the script before it prints ok.
	TempFile compare(
	        "import json, sys\n"
	        "def replaced(v):\n"
	        "    if isinstance(v, str): return v.replace('\\0', '\\ufffd')\n"
	        "    if isinstance(v, list): return [replaced(x) for x in v]\n"
	        "    if isinstance(v, dict): return {replaced(k): replaced(x) for k, x in v.items()}\n"
	        "    return v\n"
	        "theirs = open(sys.argv[1], encoding='ascii').read().splitlines()\n"
	        "ours = open(sys.argv[2], encoding='utf-8').read().splitlines()\n"
	        "assert len(theirs) == len(ours), (len(theirs), len(ours))\n"
	        "for a, b in zip(theirs, ours):\n"
	        "    read = json.loads(a)\n"
	        "    assert replaced(read) != read, a\n"
	        "    assert replaced(read) == json.loads(b), (a, b)\n"
	        "print('ok')\n");
	std::string out;
	int status = run({ "python3", compare.path, their_text.path, our_text.path }, out);
	EXPECT_EQ(status, 0) << out;
	EXPECT_EQ(out, "ok\n");
}
