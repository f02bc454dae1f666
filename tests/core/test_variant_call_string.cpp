// The built-in methods of String called by name: one table row per case, each
// method at least once, with the fixed extra arguments, the result conversions
// and the one method that changes its value; then digests and UTF-8 bytes of
// random texts against Python's hashlib and str.encode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/variant.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {
// Decodes the bytes as UTF-8, so C3 A9 becomes the one code point E9. The to_ascii row relies on
// this: it expects a single byte back for that pair.
String u8(const char *p_utf8) {
	return String::utf8(p_utf8);
}

// Builds a text straight from code point numbers, with no decoding in between. It serves the
// to_ascii row that needs 0x141, a value that does not fit in one byte.
String chars(std::initializer_list<int> p_codes) {
	String s;
	for (int c : p_codes)
		s += (CharType)c;
	return s;
}

// The explicit element type makes even an empty list a byte array, so bytes({}) also passes the
// type comparison in check_rows.
Variant bytes(std::initializer_list<uint8_t> p_bytes) {
	return pool_of<uint8_t>(p_bytes);
}

// As with bytes, strings({}) is still a typed, empty array. It differs from strings({ "" }), and
// the split rows depend on that difference.
Variant strings(std::initializer_list<String> p_strings) {
	return pool_of<String>(p_strings);
}

// Calls a method by name and hands back its result. The text is taken by reference, so a method
// that alters its own value, as erase does, is visible to the caller afterwards.
Variant call_string(Variant &p_self, const char *p_method, const std::vector<Variant> &p_args, Variant::CallError &r_error) {
	// call_ptr takes an array of pointers, not of values. The pointers refer into p_args, which
	// outlives the call, so no argument is copied here.
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	// A marker that tells two outcomes apart: a method without a result replaces it by Nil, as the
	// erase test expects, while a refused call leaves it in place, as the ord_at test expects.
	Variant ret = "untouched";
	p_self.call_ptr(p_method, ptrs.data(), (int)ptrs.size(), &ret, r_error);
	return ret;
}

// One call and its outcome. The literal in the result column fixes the type as well as the value:
// 12 asks for an int, 1.0f for a float and true for a bool.
struct Row {
	Variant self;
	const char *method;
	std::vector<Variant> args;
	Variant result;
};

// Runs every row even after a failure, because the checks inside are expectations and not
// assertions.
void check_rows(const std::vector<Row> &p_rows) {
	for (const Row &row : p_rows) {
		// All rows share the same expectation lines, so this trace is what names the failing row.
		SCOPED_TRACE(std::string(row.method) + " on \"" + text(row.self) + "\"");
		// The call works on a copy, which leaves row.self as the reference for the last check.
		Variant self = row.self;
		Variant::CallError err;
		Variant got = call_string(self, row.method, row.args, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		// Types are compared on their own, so a result of the wrong type fails here even where the
		// two values would compare as equal.
		EXPECT_EQ(got.get_type(), row.result.get_type());
		EXPECT_EQ(got, row.result) << text(got) << " against " << text(row.result);
		EXPECT_EQ(self, row.self); // only erase changes its value
	}
}
} // namespace

// An empty pattern is not treated alike everywhere: begins_with accepts it, while ends_with
// answers false and find_last answers -1. A shared helper for these methods would have to keep
// that difference.
TEST(StringMethods, SearchesAndComparisons) {
	// Start positions: in "abcabc" the letter b stands at 1 and 4, so find from 2 gives 4, rfind
	// from 3 gives 1, and rfind from 99 is held to the end and gives 4. Similarity counts shared
	// pairs: "abcd" and "abce" have three each and share ab and bc, hence 2 * 2 / 6.
	check_rows({
	        // Three-way compares come back as ints.
	        { "abc", "casecmp_to", { "abd" }, -1 },
	        { "abd", "casecmp_to", { "abc" }, 1 },
	        { "", "casecmp_to", { "" }, 0 },
	        { "ABC", "nocasecmp_to", { "abc" }, 0 },
	        { "ABC", "nocasecmp_to", { "abd" }, -1 },
	        { "hello", "length", {}, 5 },
	        { "", "length", {}, 0 },
	        { "hello", "substr", { 1, 3 }, "ell" },
	        { "hello", "substr", { 3, 10 }, "lo" },
	        { "hello", "substr", { 9, 2 }, "" },
	        { "abcabc", "find", { "b", 2 }, 4 },
	        { "abcabc", "find", { "b", -1 }, -1 },
	        { "a1b", "find", { 1 }, 1 }, // the int arrives as its text
	        { "abc", "find", { Variant() }, -1 }, // Nil is the empty text
	        { "abcabc", "find_last", { "b" }, 4 },
	        { "abcabc", "find_last", { "" }, -1 },
	        { "ABCabc", "findn", { "b", 2 }, 4 },
	        { "abcabc", "rfind", { "b" }, 4 },
	        { "abcabc", "rfind", { "b", 3 }, 1 },
	        { "abcabc", "rfind", { "b", 99 }, 4 },
	        { "abcABC", "rfindn", { "b", 3 }, 1 },
	        { "hello.txt", "match", { "*.txt" }, true },
	        { "hello.txt", "match", { "*.TXT" }, false },
	        { "a.b", "match", { "a?b" }, false }, // "?" never matches "."
	        { "", "match", { "*" }, false },
	        { "HELLO.TXT", "matchn", { "*.txt" }, true },
	        { "hello", "begins_with", { "he" }, true },
	        { "hello", "begins_with", { "" }, true },
	        { "he", "begins_with", { "hello" }, false },
	        { "hello", "ends_with", { "lo" }, true },
	        { "hello", "ends_with", { "" }, false },
	        { "ace", "is_subsequence_of", { "abcde" }, true },
	        { "aec", "is_subsequence_of", { "abcde" }, false },
	        { "", "is_subsequence_of", { "x" }, true },
	        { "ACE", "is_subsequence_ofi", { "abcde" }, true },
	        { "abc", "bigrams", {}, strings({ "ab", "bc" }) },
	        { "a", "bigrams", {}, strings({}) },
	        { "abc", "similarity", { "abc" }, 1.0f },
	        { "a", "similarity", { "abc" }, 0.0f },
	        { "abcd", "similarity", { "abce" }, (float)(2.0 * 2 / 6) },
	        { "", "empty", {}, true },
	        { " ", "empty", {}, false },
	});
}

// The number given to right is a start position, not a length: right(3) of "hello" drops three
// characters and leaves "lo", and right(5) leaves nothing.
TEST(StringMethods, NewTexts) {
	// Out-of-range positions differ by side: insert at 9 appends to "hello", insert at -1 returns
	// it unchanged. pad_decimals cuts and does not round, so 1.56789 becomes 1.56, and pad_zeros
	// widens only the part before the point.
	check_rows({
	        { "a-b-c", "replace", { "-", "+" }, "a+b+c" },
	        { "aaa", "replace", { "aa", "b" }, "ba" }, // left to right, no overlap
	        { "aXbxc", "replacen", { "x", "-" }, "a-b-c" },
	        { "hello", "insert", { 2, "XY" }, "heXYllo" },
	        { "hello", "insert", { 9, "!" }, "hello!" },
	        { "hello", "insert", { -1, "!" }, "hello" },
	        { "hello_big  world", "capitalize", {}, "Hello Big World" },
	        { "", "split", { "," }, strings({ "" }) },
	        { "", "split", { ",", false }, strings({}) },
	        { "a,b", "split", { "" }, strings({ "a,b" }) },
	        { u8("caf\xC3\xA9 \xC3\x9F"), "to_upper", {}, u8("CAF\xC3\x89 \xC3\x9F") }, // no upper case of its own
	        { "MiXeD", "to_lower", {}, "mixed" },
	        { "hello", "left", { 2 }, "he" },
	        { "hello", "left", { "2" }, "he" }, // a text argument is read as an int
	        { "hello", "left", { 0 }, "" },
	        { "hello", "right", { 3 }, "lo" },
	        { "hello", "right", { 5 }, "" },
	        { "\t a \n", "strip_edges", {}, "a" },
	        { "file.tar.gz", "extension", {}, "gz" },
	        { "file", "extension", {}, "file" },
	        { "file.tar.gz", "basename", {}, "file.tar" },
	        { "a", "plus_file", { "b" }, "a/b" },
	        { "a/", "plus_file", { "b" }, "a/b" },
	        { "", "plus_file", { "b" }, "/b" },
	        { "res://a/b.txt", "get_base_dir", {}, "res://a" },
	        { "/a/b.txt", "get_base_dir", {}, "/a" },
	        { "res://a/b.txt", "get_file", {}, "b.txt" },
	        { "c:\\dir\\f.png", "get_file", {}, "f.png" },
	        { "1.5", "pad_decimals", { 3 }, "1.500" },
	        { "1.56789", "pad_decimals", { 2 }, "1.56" },
	        { "7", "pad_decimals", { 2 }, "7.00" },
	        { "7.5", "pad_zeros", { 3 }, "007.5" },
	        { "x", "pad_zeros", { 3 }, "x" },
	});
}

// percent_encode works on UTF-8 bytes, so one accented letter yields two escapes, written with
// lower-case hex digits; percent_decode takes upper-case ones too.
TEST(StringMethods, EscapesAndEncodings) {
	// For the negative hash, the unsigned value 3889019093 lies above the int range, and
	// subtracting 4294967296 gives -405948203.
	check_rows({
	        // The quote flag is off: apostrophes and quotes stay.
	        { "<a href='x'>\"", "xml_escape", {}, "&lt;a href='x'&gt;\"" },
	        { "&", "xml_escape", {}, "&amp;" },
	        { "&lt;b&gt; &amp; &apos;&quot;", "xml_unescape", {}, "<b> & '\"" },
	        { "a\nb\\", "c_escape", {}, "a\\nb\\\\" },
	        { "it's?", "c_escape", {}, "it\\'s\\?" },
	        { "a\\nb\\\\", "c_unescape", {}, "a\nb\\" },
	        { "a\"b\\", "json_escape", {}, "a\\\"b\\\\" },
	        { u8("a b/\xC3\xA9~"), "percent_encode", {}, "a%20b%2f%c3%a9~" },
	        { "a%20b%C3%A9", "percent_decode", {}, u8("a b\xC3\xA9") },
	        { "", "to_utf8", {}, bytes({}) },
	        { "", "to_ascii", {}, bytes({}) },
	        { u8("\xC3\xA9"), "to_utf8", {}, bytes({ 0xC3, 0xA9 }) }, // no terminator
	        { u8("\xC3\xA9"), "to_ascii", {}, bytes({ 0xE9 }) },
	        { chars({ 0x141 }), "to_ascii", {}, bytes({ 0x41 }) }, // the low 8 bits
	        { "", "md5_text", {}, "d41d8cd98f00b204e9800998ecf8427e" },
	        { u8("h\xC3\xA9llo"), "md5_text", {}, "be50e8478cf24ff3595bc7307fb91b50" },
	        { "", "sha256_text", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
	        { u8("h\xC3\xA9llo"), "sha256_text", {}, "3c48591d8d098a4538f5e013dfcf406e948eac4d3277b10bf614e295d6068179" },
	        { "", "md5_buffer", {}, bytes({ 0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04, 0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e }) },
	        // djb2, its unsigned 32 bits stored as the int with the same bits.
	        { "", "hash", {}, 5381 },
	        { "hello", "hash", {}, 261238937 },
	        { "zzzzzzzz", "hash", {}, -405948203 },
	});

	// The buffers hold the digests the texts spell.
	for (const char *t : { "", "abc", "h\xC3\xA9llo" }) {
		Variant self = u8(t);
		Variant::CallError err;
		ByteArray md5 = call_string(self, "md5_buffer", {}, err);
		ByteArray sha = call_string(self, "sha256_buffer", {}, err);
		// These must stop the test: the next lines read exactly 16 and 32 bytes through raw
		// pointers, so a shorter buffer would be read past its end.
		ASSERT_EQ(md5.size(), 16);
		ASSERT_EQ(sha.size(), 32);
		// The temporary returned by read() lives until the whole statement ends, which keeps the
		// pointer usable during the encoding.
		EXPECT_EQ(String::hex_encode_buffer(md5.read().ptr(), 16), String(call_string(self, "md5_text", {}, err)));
		EXPECT_EQ(String::hex_encode_buffer(sha.read().ptr(), 32), String(call_string(self, "sha256_text", {}, err)));
	}
}

// Number parsing is lenient in to_int but strict in the tests for validity: "x-3y4" skips the
// letters and reads -34, while "1.5E3" fails as a float because of its capital E.
TEST(StringMethods, ValidityTestsAndNumbers) {
	// One bad digit voids a whole hex number: "0xfg" gives 0, not 15. Colours need six or eight
	// digits, with or without "#", so the five of "ff00f" fail.
	check_rows({
	        { "_a1", "is_valid_identifier", {}, true },
	        { "1a", "is_valid_identifier", {}, false },
	        { "", "is_valid_identifier", {}, false },
	        { "-12", "is_valid_integer", {}, true },
	        { "1.0", "is_valid_integer", {}, false },
	        { "1.5e-3", "is_valid_float", {}, true },
	        { "1.5E3", "is_valid_float", {}, false },
	        { "#ff00ff", "is_valid_html_color", {}, true },
	        { "80ff00ff", "is_valid_html_color", {}, true },
	        { "ff00f", "is_valid_html_color", {}, false },
	        { "192.168.0.1", "is_valid_ip_address", {}, true },
	        { "256.1.1.1", "is_valid_ip_address", {}, false },
	        { "::1", "is_valid_ip_address", {}, true },
	        { "/a", "is_abs_path", {}, true },
	        { "\\", "is_abs_path", {}, true },
	        { "res://x", "is_abs_path", {}, true },
	        { "c:\\x", "is_abs_path", {}, true },
	        { "a/b", "is_abs_path", {}, false },
	        { "", "is_abs_path", {}, false },
	        { "a/b", "is_rel_path", {}, true },
	        { "/a", "is_rel_path", {}, false },
	        { "12.7", "to_int", {}, 12 },
	        { "x-3y4", "to_int", {}, -34 },
	        { "", "to_int", {}, 0 },
	        { "2.5", "to_float", {}, 2.5 },
	        { "0.1", "to_float", {}, (double)0.1f }, // single precision, stored wide
	        // The prefix flag is on: only a lower-case "0x" prefix reads.
	        { "0xff", "hex_to_int", {}, 255 },
	        { "0xFF", "hex_to_int", {}, 255 },
	        { "-0x10", "hex_to_int", {}, -16 },
	        { "ff", "hex_to_int", {}, 0 },
	        { "0XFF", "hex_to_int", {}, 0 },
	        { "0xfg", "hex_to_int", {}, 0 },
	});
}

// Two levels of failure are kept apart. A bad index is the method's own error: it is reported and
// 0 comes back from a successful call. A missing argument stops the call before the method runs.
TEST(StringMethods, OrdAtReportsAnIndexOutside) {
	Variant self = "abc";
	Variant::CallError err;
	EXPECT_EQ(call_string(self, "ord_at", { 0 }, err), Variant(97));
	EXPECT_EQ(call_string(self, "ord_at", { 2 }, err), Variant(99));
	// 3 is the length of "abc" and so the first index past its end; -1 is the first one below the
	// start.
	for (int at : { 3, -1 }) {
		// A new capture for each index, set up before the call, lets the check below demand
		// exactly one report.
		ReportCapture capture;
		EXPECT_EQ(call_string(self, "ord_at", { at }, err), Variant(0));
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK); // the call itself succeeds
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Index p_idx out of size (length())." }));
		EXPECT_EQ(capture.last().function, "ord_at");
		EXPECT_EQ(capture.last().file, "core/ustring.cpp");
	}
	EXPECT_EQ(call_string(self, "ord_at", {}, err), Variant("untouched"));
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
}

TEST(StringMethods, EraseChangesTheValueItIsCalledOn) {
	Variant self = "hello";
	// Taken before the first erase, so it would show a change that leaked into another holder of
	// the same text.
	Variant earlier = self;
	Variant::CallError err;
	// Removes three characters from index 1, "ell", which leaves "ho". The second erase below
	// continues from that text.
	EXPECT_EQ(call_string(self, "erase", { 1, 3 }, err).get_type(), Variant::NIL);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(self, Variant("ho"));
	EXPECT_EQ(earlier, Variant("hello")); // a copy keeps its text
	call_string(self, "erase", { "0", true }, err); // converted: erase(0, 1)
	EXPECT_EQ(self, Variant("o"));
}

// Random texts of 0 to 40 code points from every plane (no surrogates, no 0):
// the digests and the UTF-8 bytes must be Python's.
TEST(StringMethods, DigestsAndUtf8AgreeWithPython) {
	// A fixed seed gives the same texts on each run. The raw output with % is used because the
	// standard fixes the engine's numbers but not those of its distributions.
	std::mt19937 rng(1905);
	std::vector<String> texts;
	std::string input;
	for (int n = 0; n < 300; n++) {
		String s;
		int len = (int)(rng() % 41);
		for (int i = 0; i < len; i++) {
			uint32_t c;
			// The four cases match the UTF-8 lengths of one to four bytes: up to 7F, 7FF, FFFF and
			// 10FFFF. A uniform draw would give almost only four-byte characters.
			switch (rng() % 4) {
				case 0: c = 1 + rng() % 0x7F; break;
				case 1: c = 0x80 + rng() % 0x780; break;
				case 2: c = 0x800 + rng() % 0xF800; break;
				default: c = 0x10000 + rng() % 0x100000; break;
			}
			// Only the third range can produce surrogates. Python's strict UTF-8 encoder raises an
			// error on them, which would end the script.
			if (c >= 0xD800 && c <= 0xDFFF)
				c = 'x';
			s += (CharType)c;
			// The longest entry is a space and "10ffff", seven characters and the terminator.
			char hex[16];
			snprintf(hex, sizeof(hex), i ? " %x" : "%x", (unsigned)c);
			input += hex;
		}
		// Written for an empty text as well, so line number and text index stay equal. The
		// script's [:-1] drops the empty piece after the last newline.
		input += "\n";
		texts.push_back(s);
	}

	TempFolder folder("tarvo-vcall");
	folder.write("input", input);
	const std::string in_path = folder.at("input");
	// With -c, the path arrives as sys.argv[1]. Each output line holds the MD5, the SHA-256 and
	// the bytes in hex, with "-" for no bytes.
	const PeerResult peer = run_peer({ "python3", "-c",
	        "import sys, hashlib\n"
	        "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
	        "    b = ''.join(chr(int(c, 16)) for c in line.split()).encode('utf-8')\n"
	        "    print(hashlib.md5(b).hexdigest(), hashlib.sha256(b).hexdigest(), b.hex() or '-')\n",
	        in_path });
	const std::vector<std::string> lines = peer.lines();
	EXPECT_EQ(peer.exit_code, 0) << peer.err;
	// Has to stop the test, since the loop indexes lines by text number.
	ASSERT_EQ(lines.size(), texts.size());

	for (size_t i = 0; i < texts.size(); i++) {
		Variant self = texts[i];
		Variant::CallError err;
		ByteArray utf8 = call_string(self, "to_utf8", {}, err);
		// Uses the script's "-" for an empty text, so the two lines can be compared whole.
		std::string hex = utf8.size() ? text(String::hex_encode_buffer(utf8.read().ptr(), utf8.size())) : "-";
		std::string ours = text(call_string(self, "md5_text", {}, err)) + " " + text(call_string(self, "sha256_text", {}, err)) + " " + hex;
		ASSERT_EQ(ours, lines[i]) << "text " << i;
	}
}
