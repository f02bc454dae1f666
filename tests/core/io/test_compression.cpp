/*
 * Exercises the FastLZ codec on its own, then Compression in its FastLZ and Deflate modes. The
 * decoder first meets streams encoded by hand, valid and broken, and only then what the compressor
 * writes; a Python decoder and plain zlib serve as second opinions, so a mistake shared by both
 * halves of a codec still shows. Failure is 0 from fastlz_decompress but -1 from Compression.
 * Inputs come from sample_bytes with fixed seeds, so a failing case repeats, and the tests share
 * no state.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "core/io/compression.h"
#include "tests/core/io/file_layers_helpers.h"
#include "tests/support/report_capture.h"

using namespace file_layers;

namespace {

// Compresses and decompresses p_in, returning what came back; r_stream, when given, receives the
// compressed bytes. A failed step yields an empty string, so the caller's comparison with a
// non-empty input fails.
std::string fastlz_round(const std::string &p_in, std::string *r_stream = nullptr) {
	// Room for the worst case, nothing but literals: one control byte per run of up to 32 bytes.
	// 100 bytes need 4 runs, so 104 bytes, and 100 + 3 + 1 gives exactly that.
	std::string stream(p_in.size() + p_in.size() / 32 + 1, '\0');
	int n = fastlz_compress(p_in.data(), (int)p_in.size(), &stream[0]);
	EXPECT_LE((size_t)n, stream.size());
	stream.resize(n > 0 ? n : 0);
	if (r_stream)
		*r_stream = stream;
	std::string out(p_in.size(), '\0');
	int m = fastlz_decompress(stream.data(), (int)stream.size(), &out[0], (int)out.size());
	out.resize(m > 0 ? m : 0);
	return out;
}

/* Literal runs of the bytes, 32 at a time, the first carrying the level. */
std::string literals(const std::string &p_bytes, bool p_level2) {
	std::string s;
	for (size_t at = 0; at < p_bytes.size(); at += 32) {
		size_t run = std::min<size_t>(32, p_bytes.size() - at);
		// A literal control byte holds the run length minus one, 0 to 31, so it fits in the low
		// five bits and leaves the top three clear for the level mark.
		s += (char)(run - 1);
		s += p_bytes.substr(at, run);
	}
	// Only the first control byte of a stream carries the level: 0x20 there means level 2, and a
	// first run of 32 turns 0x1F into 0x3F.
	if (p_level2 && !s.empty())
		s[0] = (char)(s[0] | 0x20);
	return s;
}

// Decodes with p_maxout as the stated limit and turns a result of 0 or less into a marker text, so
// that a refusal reads differently from wrong bytes in the comparison.
std::string decode(const std::string &p_stream, int p_maxout) {
	std::string out(p_maxout + 16, '\x55');
	int n = fastlz_decompress(p_stream.data(), (int)p_stream.size(), &out[0], p_maxout);
	if (n <= 0)
		return "<fail>";
	return out.substr(0, n);
}

} // namespace

TEST(FastLZ, HandBuiltStreamsOfBothLevelsDecode) {
	// Noise prefixes put real history behind the far matches: a copy from a wrong distance gives
	// different bytes, which a prefix of equal bytes would hide.
	std::string far_prefix = sample_bytes(9000, 7, 3);
	std::string near_prefix = sample_bytes(8192, 8, 3);
	struct Case {
		const char *what;
		std::string stream;
		std::string expected;
	};
	// In a match the top three control bits plus 2 are the length, and the low five bits with the
	// next byte are the distance minus 1. 0x80 0x02 copies 4 + 2 = 6 bytes from 3 back. Top bits
	// of 7 add an extension byte, placed before the offset byte: 0xE0 0x0B 0x00 copies 7 + 11 + 2
	// = 20. At level 2 an extension of 0xFF is followed by another, and an offset of 0x1FFF
	// announces two more bytes, high first: 0x03 0x28 is 808, so the distance is 8191 + 808 + 1 =
	// 9000.
	const Case cases[] = {
		{ "level 1 literal run", std::string("\x02"
		                                     "abc",
		                                 4),
		        "abc" },
		{ "level 1 short match, overlapping", std::string("\x02"
		                                                  "abc"
		                                                  "\x80\x02",
		                                              6),
		        "abcabcabc" },
		{ "level 1 long match", std::string("\x00"
		                                    "a"
		                                    "\xE0\x0B\x00",
		                                5),
		        std::string(21, 'a') },
		{ "level 1 longest match", std::string("\x00"
		                                       "a"
		                                       "\xE0\xFF\x00",
		                                   5),
		        std::string(265, 'a') },
		{ "level 1 match at distance 8192", literals(near_prefix, false) + std::string("\x3F\xFF", 2),
		        near_prefix + near_prefix.substr(0, 3) },
		{ "level 2 literal run", std::string("\x22"
		                                     "xyz",
		                                 4),
		        "xyz" },
		{ "level 2 length over two extension bytes", std::string("\x20"
		                                                         "a"
		                                                         "\xE0\xFF\x0A\x00",
		                                                     6),
		        std::string(275, 'a') },
		{ "level 2 near distance 8191", literals(near_prefix, true) + std::string("\x7F\xFE", 2),
		        near_prefix + near_prefix.substr(1, 5) },
		{ "level 2 far distance", literals(far_prefix, true) + std::string("\x7F\xFF\x03\x28", 4),
		        far_prefix + far_prefix.substr(0, 5) },
		{ "level 2 far distance with a long match", literals(far_prefix, true) + std::string("\xFF\x01\xFF\x03\x28", 5),
		        far_prefix + far_prefix.substr(0, 10) },
	};
	for (const Case &c : cases)
		EXPECT_EQ(hex(decode(c.stream, (int)c.expected.size())), hex(c.expected)) << c.what;
}

TEST(FastLZ, HostileStreamsStayInsideTheirBuffers) {
	struct Case {
		const char *what;
		std::string stream;
		int maxout;
	};
	// Each stream breaks one rule. 0x05 promises 6 literals where 2 follow, or where only 4 fit;
	// 0x20 0x05 reaches 6 back with 1 byte written; the chain of three 0xFF asks for 7 + 765 + 2 =
	// 774 bytes of 600. The cut streams get ample output, so the missing input is what must stop
	// them, not lack of space.
	const Case cases[] = {
		{ "empty input", "", 16 },
		{ "level bits 2", std::string("\x40"
		                              "a",
		                          2),
		        16 },
		{ "literal run past the input", std::string("\x05"
		                                            "ab",
		                                        3),
		        16 },
		{ "literal run past the output", std::string("\x05"
		                                             "abcdef",
		                                         7),
		        4 },
		{ "match before the start", std::string("\x00"
		                                        "a"
		                                        "\x20\x05",
		                                    4),
		        16 },
		{ "match past the output", std::string("\x00"
		                                       "a"
		                                       "\xE0\xFF\x00",
		                                   5),
		        100 },
		{ "match with its offset cut", std::string("\x00"
		                                           "a"
		                                           "\x20",
		                                       3),
		        16 },
		{ "level 1 extension cut", std::string("\x00"
		                                       "a"
		                                       "\xE0",
		                                   3),
		        300 },
		{ "level 2 extension chain cut", std::string("\x20"
		                                             "a"
		                                             "\xE0\xFF\xFF",
		                                         5),
		        100000 },
		{ "level 2 chain longer than the output", std::string("\x20"
		                                                      "a"
		                                                      "\xE0\xFF\xFF\xFF\x00\x00",
		                                                  8),
		        600 },
		{ "level 2 far offset cut", std::string("\x20"
		                                        "a"
		                                        "\x7F\xFF\x00",
		                                    5),
		        100000 },
		{ "level 2 far distance before the start", std::string("\x20"
		                                                       "a"
		                                                       "\x7F\xFF\x00\x00",
		                                                   6),
		        100000 },
	};
	for (const Case &c : cases) {
		// Exact-size heap copies, so that ASan sees any step outside them.
		std::vector<uint8_t> in(c.stream.begin(), c.stream.end());
		// Sized to maxout with no slack, unlike the buffer in decode, so even one byte written too
		// far leaves the allocation.
		std::vector<uint8_t> out(c.maxout);
		EXPECT_EQ(fastlz_decompress(in.data(), (int)in.size(), out.data(), c.maxout), 0) << c.what;
	}
}

TEST(FastLZ, CompressThenDecompressIsTheIdentityAtBothLevels) {
	// Sizes sit on both sides of 16, 4096 and 65536; the last is where the compressor changes
	// level.
	const size_t sizes[] = { 1, 2, 3, 4, 5, 15, 16, 17, 100, 4095, 4096, 65535, 65536, 65537, 300000 };
	for (int kind = 0; kind < 4; kind++) {
		for (size_t size : sizes) {
			std::string in = sample_bytes(size, (unsigned)(size * 31 + kind), kind);
			std::string stream;
			EXPECT_EQ(fastlz_round(in, &stream), in) << "kind " << kind << " size " << size;
			// The level is in the top bits of the first byte.
			ASSERT_FALSE(stream.empty());
			// The top bits hold the level minus one: 0 up to 65535 bytes, 1 from 65536 on. They
			// can be read this way because a stream opens with a literal run.
			EXPECT_EQ((uint8_t)stream[0] >> 5, size >= 65536 ? 1 : 0) << size;
			EXPECT_LE(stream.size(), size + size / 32 + 1) << size;
			if (kind == 2 && size >= 4096) {
				EXPECT_LT(stream.size(), size / 20) << "zeros compress well";
			}
		}
	}
}

// Packs 4 kinds by 6 sizes, 24 records, into one file for a single run of the peer, which must
// report the same count; a peer that stopped early would not pass.
TEST(FastLZ, PythonDecoderDecodesAllWeCompress) {
	TempFolder tmp;
	std::string records;
	int count = 0;
	const size_t sizes[] = { 16, 40, 1000, 8200, 70000, 140000 };
	for (int kind = 0; kind < 4; kind++) {
		for (size_t size : sizes) {
			std::string in = sample_bytes(size, (unsigned)(size + kind), kind);
			// Noise alone offers no matches, so its first 20000 bytes are repeated at a distance
			// of 20000, past the 8192 that level 1 can reach. The total stays at size: 20000 +
			// 20000 + 30000 for 70000, which is still large enough for level 2.
			if (kind == 3 && size > 8200) // repeats beyond the level-1 window: far matches
				in = in.substr(0, 20000) + in.substr(0, 20000) + in.substr(0, size - 40000);
			std::string stream;
			ASSERT_EQ(fastlz_round(in, &stream), in);
			// A record is the stream length, the plain length, the stream and the plain bytes. The
			// lengths are 4 bytes each in the machine's own byte order, and the peer has to read
			// the same layout.
			uint32_t n = (uint32_t)stream.size(), m = (uint32_t)in.size();
			records.append((const char *)&n, 4);
			records.append((const char *)&m, 4);
			records += stream;
			records += in;
			count++;
		}
	}
	tmp.write("records", records);
	CommandResult r = peer("fastlz-decode " + tmp.at("records"));
	EXPECT_EQ(r.status, 0) << r.out;
	EXPECT_EQ(r.out, "ok " + std::to_string(count) + "\n");
}

TEST(Compression, BufferSizesAndShortBlocks) {
	// The FastLZ bound is the size plus 6 percent, with a floor of 66: 1000 gives 1060, while 10
	// and even 0 give 66.
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(1000, Compression::MODE_FASTLZ), 1060);
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(10, Compression::MODE_FASTLZ), 66);
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(0, Compression::MODE_FASTLZ), 66);
	// The Deflate bound is zlib's own for a stream at the default settings.
	for (int n : { 0, 1, 100, 4096, 1 << 20 }) {
		// deflateBound depends on the settings held in the stream, so the stream must be
		// initialised first; the zeroed fields select zlib's default allocator.
		z_stream strm = {};
		ASSERT_EQ(deflateInit(&strm, Z_DEFAULT_COMPRESSION), Z_OK);
		EXPECT_EQ(Compression::get_max_compressed_buffer_size(n, Compression::MODE_DEFLATE), (int)deflateBound(&strm, n)) << n;
		deflateEnd(&strm);
	}

	// A 5-byte block is compressed as 16 padded bytes; a 5-byte destination
	// receives its 5 bytes and the count placed.
	uint8_t block[66];
	int csize = Compression::compress(block, (const uint8_t *)"hello", 5, Compression::MODE_FASTLZ);
	ASSERT_GT(csize, 0);
	// The three bytes past the stated size of 5 are sentinels: they must still be 9 after the
	// stream, which decodes to 16 bytes, has been cut to fit.
	uint8_t dst[8] = { 9, 9, 9, 9, 9, 9, 9, 9 };
	EXPECT_EQ(Compression::decompress(dst, 5, block, csize, Compression::MODE_FASTLZ), 5);
	EXPECT_EQ(std::string((char *)dst, 8), std::string("hello\x09\x09\x09", 8));
	uint8_t wide[32];
	EXPECT_EQ(Compression::decompress(wide, 32, block, csize, Compression::MODE_FASTLZ), 16);
	EXPECT_EQ(std::string((char *)wide, 16), std::string("hello\0\0\0\0\0\0\0\0\0\0\0", 16));
	// A stream that does not decode is a failure, not an empty result.
	EXPECT_EQ(Compression::decompress(dst, 5, (const uint8_t *)"\x05xx", 3, Compression::MODE_FASTLZ), -1);
	// Repeated with a 32-byte destination because one shorter than the 16-byte padded block is a
	// case of its own; both must give -1.
	EXPECT_EQ(Compression::decompress(wide, 32, (const uint8_t *)"\x05xx", 3, Compression::MODE_FASTLZ), -1);
}

TEST(Compression, BothModesRoundTripAndRefuseWhatDoesNotDecode) {
	for (Compression::Mode mode : { Compression::MODE_FASTLZ, Compression::MODE_DEFLATE }) {
		for (size_t size : { (size_t)0, (size_t)1, (size_t)16, (size_t)5000, (size_t)100000 }) {
			std::string in = sample_bytes(size, (unsigned)size, 0);
			std::vector<uint8_t> c(Compression::get_max_compressed_buffer_size((int)size, mode));
			int n = Compression::compress(c.data(), (const uint8_t *)in.data(), (int)size, mode);
			// Holds for size 0 as well: an empty input still produces a non-empty block, which
			// must then decompress to 0 bytes.
			ASSERT_GT(n, 0);
			// The extra byte keeps the buffer non-empty when size is 0.
			std::vector<uint8_t> out(size + 1);
			EXPECT_EQ(Compression::decompress(out.data(), (int)size, c.data(), n, mode), (int)size) << mode << " " << size;
			EXPECT_EQ(std::string((char *)out.data(), size), in);
		}
	}

	// Deflate: the zlib stream is the standard one, and a cut stream is refused with a report.
	std::string in = sample_bytes(3000, 3, 0);
	std::vector<uint8_t> c(Compression::get_max_compressed_buffer_size(3000, Compression::MODE_DEFLATE));
	int n = Compression::compress(c.data(), (const uint8_t *)in.data(), 3000, Compression::MODE_DEFLATE);
	std::vector<uint8_t> out(3000);
	// In and out value: the capacity of out before uncompress, the number of bytes written after
	// it.
	uLongf out_len = 3000;
	ASSERT_EQ(uncompress(out.data(), &out_len, c.data(), n), Z_OK);
	EXPECT_EQ(std::string((char *)out.data(), out_len), in);
	{
		ReportCapture capture;
		// Half of the stream never reaches its end mark, so inflating cannot finish even though
		// the output has room for all 3000 bytes.
		EXPECT_EQ(Compression::decompress(out.data(), 3000, c.data(), n / 2, Compression::MODE_DEFLATE), -1);
		ASSERT_EQ(capture.count(), 1u);
		// The report quotes the source text of the failed condition, so rewording that condition
		// in the code changes this string too; 1 is zlib's Z_STREAM_END.
		EXPECT_EQ(capture.last().error, "Condition ' err!=1 ' is true. returned: -1");
	}
	{
		ReportCapture capture;
		// Modes 2 and 7 match neither mode used above. Each of the three entry points must return
		// -1 with exactly one report, hence three equal texts.
		EXPECT_EQ(Compression::compress(c.data(), (const uint8_t *)in.data(), 10, Compression::Mode(2)), -1);
		EXPECT_EQ(Compression::decompress(out.data(), 10, c.data(), n, Compression::Mode(7)), -1);
		EXPECT_EQ(Compression::get_max_compressed_buffer_size(10, Compression::Mode(2)), -1);
		EXPECT_EQ(capture.texts(), std::vector<std::string>(3, "Method/Function Failed, returning: -1"));
	}
}
