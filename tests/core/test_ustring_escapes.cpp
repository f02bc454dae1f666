// String escapes, percent encodings and digests: the escape tables, the
// order-dependent undoing of backslash escapes (checked against replacing each
// escape over the whole text in turn), JSON output read back by Python's json
// module, and the digests' published known answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/ustring.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

namespace {

// Goes through UTF-8, so negative codes vanish and the text ends at a 0. That is good enough for
// messages and for plain results; check_rows compares the Strings themselves.
std::string str(const String &p_s) {
	return p_s.utf8().get_data();
}

// Decodes the bytes, while String("...") widens each one: "\xC3\xA9" is the single code 0xE9 here
// and two negative codes there. Tests that depend on the difference choose between the two on
// purpose.
String u8(const char *p_utf8) {
	return String::utf8(p_utf8);
}

// For control characters and code points that are clearer as numbers than inside a literal, above
// all next to rows full of backslashes.
String chars(std::initializer_list<CharType> p_codes) {
	String s;
	for (CharType c : p_codes)
		s += c;
	return s;
}

struct Row {
	String got;
	String expected;
};

// Compares with String's own equality and converts to bytes just for the message, because the
// conversion could make two different texts look alike. The row number identifies rows whose text
// does not print.
void check_rows(const std::vector<Row> &p_rows) {
	int i = 0;
	for (const Row &r : p_rows) {
		EXPECT_TRUE(r.got == r.expected) << "row " << i << ": got '" << str(r.got) << "', expected '" << str(r.expected) << "'";
		i++;
	}
}

/* A file in the temporary folder, removed when the object goes. */
struct TempFile {
	// Declared before path because members are initialised in this order and path is computed from
	// folder. Swapping the two would call at() on an object that is not yet built.
	TempFolder folder{ "tarvo-escapes" };
	std::string path = folder.at("file");
	// Runs after both members are set. The name must be the same "file" that path was made from,
	// or path would point at nothing.
	explicit TempFile(const std::string &p_contents) { folder.write("file", p_contents); }
};

} // namespace

TEST(StringEscapes, CEscapes) {
	// Undoing works escape by escape, with the double backslash last. In two backslashes and an n,
	// the second backslash and the n become a newline first, so one backslash and a newline
	// remain. Of three backslashes, two merge and the last stays as it is.
	check_rows({
	        { String("\\\t\"").c_escape(), String("\\\\\\t\\\"") },
	        { chars({ 7, 8, 12, 10, 13, 9, 11 }).c_escape(), String("\\a\\b\\f\\n\\r\\t\\v") },
	        { String("it's?").c_escape(), String("it\\'s\\?") },
	        { chars({ 1, 27, 127 }).c_escape(), chars({ 1, 27, 127 }) }, // other controls stay
	        { String("\\\\\\t\\\"").c_unescape(), String("\\\t\"") },
	        { String("\\\\n").c_unescape(), String("\\\n") }, // "\n" goes before "\\"
	        { String("\\a\\b\\f\\n\\r\\t\\v").c_unescape(), chars({ 7, 8, 12, 10, 13, 9, 11 }) },
	        { String("\\'\\\"\\?").c_unescape(), String("'\"?") },
	        { String("\\x\\").c_unescape(), String("\\x\\") },
	        { String("\\\\\\").c_unescape(), String("\\\\") },
	        { String("plain").c_unescape(), String("plain") },
	});
}

TEST(StringEscapes, CEscapeRoundTripsWithoutEscapeLetters) {
	// The one backslash in this text stands before an s, which is no escape letter. That is the
	// condition for the round trip to hold.
	String text = u8("tab\there \"quoted\" 'single' what? back\\slash caf\xC3\xA9\n");
	EXPECT_TRUE(text.c_escape().c_unescape() == text);
	// A backslash before an escape letter does not come back.
	EXPECT_TRUE(String("\\n").c_escape().c_unescape() == String("\\\n"));
}

TEST(StringEscapes, CUnescapeActsAsReplacingEachEscapeInTurn) {
	// The order is part of the rule, with the double backslash at the end. Were it first, two
	// backslashes and an n would shrink to the escape for a newline and then be replaced a second
	// time.
	const char *const escapes[][2] = {
		{ "\\a", "\a" },
		{ "\\b", "\b" },
		{ "\\f", "\f" },
		{ "\\n", "\n" },
		{ "\\r", "\r" },
		{ "\\t", "\t" },
		{ "\\v", "\v" },
		{ "\\'", "'" },
		{ "\\\"", "\"" },
		{ "\\?", "?" },
		{ "\\\\", "\\" },
	};
	std::mt19937 rng(99);
	// Three of the eleven characters are backslashes, so runs of them in front of escape letters
	// come up often; x belongs to no escape. The modulo below uses sizeof - 1 to leave out the
	// terminator.
	const char alphabet[] = "\\\\\\ntav'\"?x";
	for (int round = 0; round < 3000; round++) {
		std::string text;
		int n = (int)(rng() % 12);
		for (int i = 0; i < n; i++)
			text += alphabet[rng() % (sizeof(alphabet) - 1)];
		String expected(text.c_str());
		// The slow reference: one pass over the whole text per escape, so what an earlier pass
		// leaves behind can be matched by a later one. The result of c_unescape() has to be the
		// same, however it gets there.
		for (const auto &e : escapes)
			expected = expected.replace(e[0], e[1]);
		ASSERT_TRUE(String(text.c_str()).c_unescape() == expected) << text;
	}
}

TEST(StringEscapes, JsonEscapes) {
	check_rows({
	        { String("a\\b\"c").json_escape(), String("a\\\\b\\\"c") },
	        { chars({ 8, 12, 10, 13, 9 }).json_escape(), String("\\b\\f\\n\\r\\t") },
	        { chars({ 11 }).json_escape(), String("\\u000b") },
	        { chars({ 1, 7, 27, 31 }).json_escape(), String("\\u0001\\u0007\\u001b\\u001f") },
	        { String("it's? /").json_escape(), String("it's? /") },
	        { chars({ 127 }).json_escape(), chars({ 127 }) },
	        { u8("caf\xC3\xA9").json_escape(), u8("caf\xC3\xA9") },
	});
	String plain("nothing to escape");
	// The pointers match, so a text with nothing to escape is handed back with its own buffer
	// instead of a copy.
	EXPECT_EQ(plain.json_escape().c_str(), plain.c_str());
}

TEST(StringEscapes, JsonEscapesReadBackByPython) {
	// One array element per code point from 1 to 127, then all of them in one text.
	String all;
	std::string doc = "[";
	// Starts at 1 because a 0 would end the text in str(). Each element leaves a comma behind it,
	// and the combined text added after the loop closes the list without one, giving 128 elements.
	for (int c = 1; c < 0x80; c++) {
		all += (CharType)c;
		doc += "\"" + str(String::chr(c).json_escape()) + "\",";
	}
	doc += "\"" + str(all.json_escape()) + "\"]";
	// Both files have to exist until Python has finished, so these objects live to the end of the
	// test and not in a smaller block.
	TempFile data(doc);
	TempFile script(
	        "import json, sys\n"
	        "items = json.load(open(sys.argv[1], encoding='utf-8'))\n"
	        "want = [chr(c) for c in range(1, 128)] + [''.join(chr(c) for c in range(1, 128))]\n"
	        "bad = [i + 1 for i, (a, b) in enumerate(zip(items, want)) if a != b]\n"
	        "print('ok' if len(items) == len(want) and not bad else 'mismatch %r' % bad)\n");
	ASSERT_FALSE(data.path.empty());
	ASSERT_FALSE(script.path.empty());

	// Python decodes the document with its own JSON reader, so a mistake shared by escaping and
	// unescaping here could not hide. A mismatch prints the element's number from 1, which equals
	// the code point for the first 127 elements.
	const PeerResult peer = run_peer_merged({ "python3", script.path, data.path });
	const std::string &out = peer.out;
	// The output is added to the message, so a failing run shows what was printed.
	EXPECT_EQ(peer.exit_code, 0) << out;
	EXPECT_EQ(out, "ok\n");
}

TEST(StringEscapes, XmlEscapes) {
	// The ampersand has to be dealt with before the other characters: otherwise the "&lt;" made
	// from '<' would itself become "&amp;lt;". Text that already holds "&amp;" is escaped again,
	// so unescaping gives it back as it was. The argument decides about the two quotes alone.
	check_rows({
	        { String("a<b & c").xml_escape(false), String("a&lt;b &amp; c") },
	        { String("'\"").xml_escape(false), String("'\"") },
	        { String("'\"").xml_escape(true), String("&apos;&quot;") },
	        { String("&amp;").xml_escape(), String("&amp;amp;") },
	        { String("a>b").xml_escape(), String("a&gt;b") },
	});
	String plain("plain");
	EXPECT_EQ(plain.xml_escape(true).c_str(), plain.c_str());
}

TEST(StringEscapes, XmlUnescapes) {
	// Number references are read in base 16 with or without the x, so "&#65;" is 0x65, the letter
	// e. A value that grows past 32 bits must not wrap: 1000000041 would be cut to 41 and pass as
	// 'A'. What is refused stays in the text unchanged.
	check_rows({
	        { String("&lt;&gt;&amp;&quot;&apos;").xml_unescape(), String("<>&\"'") },
	        { String("&amp").xml_unescape(), String("&amp") },
	        { String("a &amp b").xml_unescape(), String("a &amp b") },
	        { String("&#x41;").xml_unescape(), String("A") },
	        { String("&#41;").xml_unescape(), String("A") }, // read in base 16
	        { String("&#65;").xml_unescape(), String("e") },
	        { String("&#000a;").xml_unescape(), String("\n") },
	        { String("&#X41;").xml_unescape(), String("A") },
	        { String("&#20ac;").xml_unescape(), chars({ 0x20AC }) },
	        { String("&#10FFFF;").xml_unescape(), chars({ 0x10FFFF }) },
	        { String("a&").xml_unescape(), String("a&") },
	        { String("&").xml_unescape(), String("&") },
	        { String("&&lt;").xml_unescape(), String("&<") },
	        { String("&unknown;").xml_unescape(), String("&unknown;") },
	        // A reference needs its ';' close by, a code from 1 to 0x10FFFF and digits only.
	        { String("&#41 and more text;").xml_unescape(), String("&#41 and more text;") },
	        { String("&#41").xml_unescape(), String("&#41") },
	        { String("&#0;").xml_unescape(), String("&#0;") },
	        { String("&#0000;").xml_unescape(), String("&#0000;") },
	        { String("&#110000;").xml_unescape(), String("&#110000;") },
	        { String("&#FFFFFFFF;").xml_unescape(), String("&#FFFFFFFF;") },
	        { String("&#1000000041;").xml_unescape(), String("&#1000000041;") },
	        { String("&#;").xml_unescape(), String("&#;") },
	        { String("&#x;").xml_unescape(), String("&#x;") },
	        { String("&#4g1;").xml_unescape(), String("&#4g1;") },
	        { String("&#00000041;").xml_unescape(), String("A") },
	        { String("x&#41;&lt;").xml_unescape(), String("xA<") },
	});
}

TEST(StringEscapes, XmlRoundTrip) {
	String text = u8("<a href=\"x\">Tom & 'Jerry' \xE2\x82\xAC</a>");
	EXPECT_TRUE(text.xml_escape(true).xml_unescape() == text);
	// The quotes were left as they are this time, and unescaping must not mind: it has to give the
	// same text for both settings.
	EXPECT_TRUE(text.xml_escape(false).xml_unescape() == text);
}

TEST(StringEscapes, PercentEncoding) {
	// Encoding works on the UTF-8 bytes, so the single letter 0xE9 becomes two triplets and
	// 0x1F600 four. Letters, digits and - . _ ~ pass as they are. The two functions differ in the
	// case of their hex digits.
	check_rows({
	        { u8("a b/\xC3\xA9").http_escape(), String("a%20b%2F%C3%A9") },
	        { u8("a b/\xC3\xA9").percent_encode(), String("a%20b%2f%c3%a9") },
	        { String("AZaz09-._~").http_escape(), String("AZaz09-._~") },
	        { String("%+&=?").http_escape(), String("%25%2B%26%3D%3F") },
	        { String("").http_escape(), String("") },
	        { chars({ 0x1F600 }).percent_encode(), String("%f0%9f%98%80") },
	});
}

TEST(StringEscapes, PercentDecoding) {
	// The decoded bytes are joined before being read as UTF-8, since %C3 or %A9 alone is no
	// character. In "%%41" the first '%' is followed by no hex digit and stays, and the search
	// goes on at the second, giving "%A". A '+' is not turned into a blank.
	check_rows({
	        { String("a%2Fb").http_unescape(), String("a/b") },
	        { String("a%2fb").http_unescape(), String("a/b") },
	        { String("100%").http_unescape(), String("100%") },
	        { String("%4").http_unescape(), String("%4") },
	        { String("%C3%A9").http_unescape(), u8("\xC3\xA9") },
	        { String("a+b").http_unescape(), String("a+b") },
	        { String("a%2fb").percent_decode(), String("a/b") },
	        { String("a%2Fb").percent_decode(), String("a/b") },
	        { String("%C3%A9").percent_decode(), u8("\xC3\xA9") },
	        { String("%c3%a9").percent_decode(), u8("\xC3\xA9") },
	        // A '%' that starts no pair is kept, and so is what follows it.
	        { String("%zz").percent_decode(), String("%zz") },
	        { String("%zz").http_unescape(), String("%zz") },
	        { String("%G1").http_unescape(), String("%G1") },
	        { String("%1G").http_unescape(), String("%1G") },
	        { String("%%41").percent_decode(), String("%A") },
	        { String("%%41").http_unescape(), String("%A") },
	        // A zero byte would end the text: "%00" stays as written.
	        { String("a%00b").percent_decode(), String("a%00b") },
	        { String("a%00b").http_unescape(), String("a%00b") },
	        { String("a%00b%41").http_unescape(), String("a%00bA") },
	});
}

TEST(StringEscapes, PercentDecodingKeepsTheLettersOfTheText) {
	// A decoded text keeps its non-ASCII letters beside the decoded bytes; a
	// text built from bytes stands for those bytes.
	EXPECT_TRUE(u8("caf\xC3\xA9%20%E2%82%AC").http_unescape() == u8("caf\xC3\xA9 \xE2\x82\xAC"));
	// The second decoder has to follow the same rule as the first.
	EXPECT_TRUE(u8("caf\xC3\xA9%20%E2%82%AC").percent_decode() == u8("caf\xC3\xA9 \xE2\x82\xAC"));
	// Built from bytes, this text holds two negative codes where the one above holds 0xE9. They
	// are taken as the bytes C3 A9, so both spellings decode to the same letter.
	EXPECT_TRUE(String("caf\xC3\xA9%20").http_unescape() == u8("caf\xC3\xA9 "));
}

TEST(StringEscapes, PercentRoundTrip) {
	// Holds a '%' before a letter and another at the end. They survive because encoding turns '%'
	// itself into %25 and decoding goes over the text once.
	String text = u8("key=a b&c/d?e%f \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 100%");
	EXPECT_TRUE(text.http_escape().http_unescape() == text);
	EXPECT_TRUE(text.percent_encode().percent_decode() == text);
	// Crosses the pair: percent_decode() has to accept the upper-case digits that http_escape()
	// writes.
	EXPECT_TRUE(text.http_escape().percent_decode() == text);
}

TEST(StringEscapes, Md5KnownAnswers) {
	// The test suite of RFC 1321, appendix A.5.
	const char *const rows[][2] = {
		{ "", "d41d8cd98f00b204e9800998ecf8427e" },
		{ "a", "0cc175b9c0f1b6a831c399e269772661" },
		{ "abc", "900150983cd24fb0d6963f7d28e17f72" },
		{ "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
		{ "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
		{ "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
		{ "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
	};
	// The 62 and 80 character rows need a second 64-byte block: MD5 appends at least 9 bytes of
	// padding and length, and 62 + 9 is already 71.
	for (const auto &r : rows) {
		String text(r[0]);
		EXPECT_EQ(str(text.md5_text()), r[1]) << r[0];
		Vector<uint8_t> buffer = text.md5_buffer();
		ASSERT_EQ(buffer.size(), 16);
		// Formats the 16 raw bytes separately, so the buffer and the text form are both held to
		// the published value.
		EXPECT_EQ(str(String::md5(buffer.ptr())), r[1]);
	}
}

TEST(StringEscapes, Sha256KnownAnswers) {
	// The one- and two-block examples of FIPS 180-4, and the empty message.
	const char *const rows[][2] = {
		{ "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
		{ "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
		{ "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
	};
	// The 56-character message is the edge case for a block of 64 bytes: with the 9 bytes that
	// SHA-256 appends at least, it comes to 65 and spills into a second block.
	for (const auto &r : rows) {
		String text(r[0]);
		EXPECT_EQ(str(text.sha256_text()), r[1]) << r[0];
		Vector<uint8_t> buffer = text.sha256_buffer();
		ASSERT_EQ(buffer.size(), 32);
		// The raw digest is written out by hex_encode_buffer(), so byte order and leading zeros
		// are checked against the text form too.
		EXPECT_EQ(str(String::hex_encode_buffer(buffer.ptr(), 32)), r[1]);
	}
}

TEST(StringEscapes, DigestsReadTheUtf8Form) {
	// Two-, three- and four-byte characters: the digest is of their UTF-8 bytes.
	String text = u8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
	// The input to the digest is 2 + 3 + 4 = 9 bytes. Digesting the low byte of each code, three
	// bytes in all, would give another value.
	EXPECT_EQ(str(text.md5_text()), "3b07a39fef0ac5d7ef21575e7315a482");
	EXPECT_EQ(str(text.sha256_text()), "df9226927fd572c1ee66eec85de1bb139497614899f36e4e90474cb71f6ef9d0");
	// An empty text still has a digest of full length, so callers may index the buffer without
	// asking first.
	EXPECT_EQ(String().md5_buffer().size(), 16);
	EXPECT_EQ(String().sha256_buffer().size(), 32);
}

TEST(StringEscapes, HexEncoding) {
	// 0x00 and 0x0f check that a byte below 16 keeps its leading zero, without which the digits of
	// the later bytes would shift.
	const uint8_t bytes[] = { 0x00, 0x0f, 0xa5, 0xff };
	EXPECT_EQ(str(String::hex_encode_buffer(bytes, 4)), "000fa5ff");
	EXPECT_EQ(str(String::hex_encode_buffer(bytes, 1)), "00");
	EXPECT_EQ(str(String::hex_encode_buffer(bytes, 0)), "");
	// A negative count is treated like zero and reads nothing from the buffer.
	EXPECT_EQ(str(String::hex_encode_buffer(bytes, -3)), "");
}
