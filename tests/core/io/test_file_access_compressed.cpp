/*
 * Checks compressed file access by round trips, by exchanging files with a Python peer and by
 * changing bytes in finished files. The layout relied on is a four-character magic, the mode at
 * byte 4, the block size at 8, the length at 12, a table of compressed block sizes from 16, the
 * blocks, and the magic again. Data of n bytes takes n / block + 1 blocks. A writer is configured,
 * reopened, filled and closed, and the file appears at the close. A reader takes mode and block
 * size from the header, so what it was configured with matters only for the magic.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/file_access_compressed.h"
#include "tests/core/io/file_layers_helpers.h"
#include "tests/support/report_capture.h"

using namespace file_layers;

namespace {

// The result has to be read after close(), because compressing and writing happen there; an error
// in either would not show earlier.
Error write_kcmp(const String &p_path, const std::string &p_data, Compression::Mode p_mode, int p_block = 4096,
        const String &p_magic = "KCMP") {
	FileAccessCompressed fc;
	fc.configure(p_magic, p_mode, p_block);
	Error err = fc.reopen(p_path, FileAccess::WRITE);
	if (err != OK)
		return err;
	fc.store_buffer((const uint8_t *)p_data.data(), (int)p_data.size());
	fc.close();
	return fc.get_error();
}

// Copies the bytes because the offset into the string need not be aligned for a uint32_t. They are
// taken in the byte order of the machine.
uint32_t u32_at(const std::string &p_bytes, size_t p_at) {
	uint32_t v;
	memcpy(&v, p_bytes.data() + p_at, 4);
	return v;
}

// Overwrites four bytes in place and does not grow the string, so p_at + 4 must not exceed its
// size.
void put_u32(std::string &r_bytes, size_t p_at, uint32_t p_value) {
	memcpy(&r_bytes[p_at], &p_value, 4);
}

} // namespace

TEST(FileAccessCompressed, EverySizeInBothModesReadsBackAndPythonAgrees) {
	TempFolder tmp;
	// Sizes on and around a block edge. 4095 takes 4095 / 4096 + 1 = 1 block, 4096 takes 2 and
	// 8192 takes 3, so an exact multiple ends with an empty block. Size 0 still has one.
	const int sizes[] = { 0, 1, 15, 16, 4095, 4096, 5000, 8192 };
	for (Compression::Mode mode : { Compression::MODE_FASTLZ, Compression::MODE_DEFLATE }) {
		for (int size : sizes) {
			SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(size));
			std::string data = sample_bytes(size, size + 11 * mode, size % 2 ? 0 : 1);
			String path = tmp.str("f.kcmp");
			ASSERT_EQ(write_kcmp(path, data, mode), OK);

			std::string file = tmp.read("f.kcmp");
			int blocks = size / 4096 + 1;
			EXPECT_EQ(file.substr(0, 4), "KCMP");
			EXPECT_EQ(file.substr(file.size() - 4), "KCMP");
			EXPECT_EQ(u32_at(file, 4), (uint32_t)mode);
			EXPECT_EQ(u32_at(file, 8), 4096u);
			EXPECT_EQ(u32_at(file, 12), (uint32_t)size);

			// Python inflates the Deflate blocks with zlib and the FastLZ ones with its own decoder.
			CommandResult r = peer("kcmp-read " + tmp.at("f.kcmp") + " KCMP");
			EXPECT_EQ(r.status, 0) << r.out;
			EXPECT_EQ(r.out, "ok " + std::to_string(blocks) + " " + std::to_string(mode) + " " + md5_hex(data) + "\n");

			// Whole, then byte by byte.
			FileAccessCompressed fc;
			// Configured for Deflate even when the file is FastLZ, since the mode in the header
			// decides.
			fc.configure("KCMP", Compression::MODE_DEFLATE, 4096);
			ASSERT_EQ(fc.reopen(path, FileAccess::READ), OK);
			EXPECT_EQ(fc.get_len(), (uint64_t)size);
			// The spare bytes give data() a real buffer to point to when size is 0.
			std::vector<uint8_t> whole(size + 8);
			EXPECT_EQ(fc.get_buffer(whole.data(), size), size);
			EXPECT_EQ(std::string((char *)whole.data(), size), data);
			// Reading exactly up to the end is not yet the end of file; the flag waits for a read
			// that goes past it, as the last get_8 below does.
			EXPECT_FALSE(fc.eof_reached());
			EXPECT_EQ(fc.get_pos(), (uint64_t)size);
			fc.seek(0);
			std::string bytes;
			for (int i = 0; i < size; i++)
				bytes += (char)fc.get_8();
			EXPECT_EQ(bytes, data);
			EXPECT_FALSE(fc.eof_reached());
			EXPECT_EQ(fc.get_8(), 0);
			EXPECT_TRUE(fc.eof_reached());
			EXPECT_EQ(fc.get_error(), ERR_FILE_EOF);
			fc.close();
		}
	}
}

TEST(FileAccessCompressed, ReadsFilesPythonWrites) {
	TempFolder tmp;
	for (int size : { 0, 100, 4096, 10000 }) {
		for (int block : { 1000, 4096 }) {
			std::string data = sample_bytes(size, size + block, 0);
			tmp.write("src", data);
			CommandResult r = peer("kcmp-write " + tmp.at("p.kcmp") + " " + std::to_string(block) + " " + tmp.at("src"));
			ASSERT_EQ(r.status, 0) << r.out;
			// For example 10000 bytes in blocks of 1000 give 11 blocks, the last one empty.
			EXPECT_EQ(r.out, "ok " + std::to_string(size / block + 1) + "\n");
			FileAccessCompressed fc;
			fc.configure("KCMP", Compression::MODE_FASTLZ, 4096);
			ASSERT_EQ(fc.reopen(tmp.str("p.kcmp"), FileAccess::READ), OK);
			EXPECT_EQ(read_rest(&fc, 777), data) << size << " " << block;
		}
	}
}

TEST(FileAccessCompressed, ReadingStopsAtACorruptBlock) {
	TempFolder tmp;
	// 12388 bytes make four blocks: three full ones and one of 100 bytes.
	std::string data = sample_bytes(3 * 4096 + 100, 5, 0);
	for (Compression::Mode mode : { Compression::MODE_FASTLZ, Compression::MODE_DEFLATE }) {
		SCOPED_TRACE(mode);
		ASSERT_EQ(write_kcmp(tmp.str("c.kcmp"), data, mode), OK);
		std::string file = tmp.read("c.kcmp");
		// Garble the middle of block 1.
		uint32_t b0 = u32_at(file, 16), b1 = u32_at(file, 20);
		// Skips the 16 byte header, the table of four sizes and all of block 0, then goes halfway
		// into block 1.
		size_t at = 16 + 4 * 4 + b0 + b1 / 2;
		// Inverting the bits changes every byte touched, whatever it held before.
		for (size_t i = at; i < at + 8; i++)
			file[i] = (char)~file[i];
		tmp.write("c.kcmp", file);

		ReportCapture capture;
		FileAccessCompressed fc;
		fc.configure("KCMP", mode, 4096);
		ASSERT_EQ(fc.reopen(tmp.str("c.kcmp"), FileAccess::READ), OK);
		std::vector<uint8_t> buf(data.size());
		int got = fc.get_buffer(buf.data(), (int)data.size());
		// Block 0 is served, none of block 1 and nothing after it.
		EXPECT_EQ(got, 4096);
		EXPECT_EQ(std::string((char *)buf.data(), 4096), data.substr(0, 4096));
		EXPECT_TRUE(fc.eof_reached());
		EXPECT_EQ(fc.get_error(), ERR_FILE_CORRUPT);
		EXPECT_EQ(fc.get_8(), 0);
		// Block 3 starts here and is intact, yet nothing is read: the error survives a seek,
		// unlike the end of file flag.
		fc.seek(3 * 4096);
		EXPECT_EQ(fc.get_buffer(buf.data(), 10), 0);
		EXPECT_EQ(fc.get_error(), ERR_FILE_CORRUPT);
	}
}

TEST(FileAccessCompressed, HeadersThatDoNotFitTheirFileAreRefused) {
	TempFolder tmp;
	ASSERT_EQ(write_kcmp(tmp.str("good.kcmp"), sample_bytes(9000, 1, 0), Compression::MODE_DEFLATE), OK);
	const std::string good = tmp.read("good.kcmp");
	struct Case {
		const char *what;
		size_t at; // where a u32 is replaced; SIZE_MAX: the file is cut to `value` bytes
		uint32_t value;
		Error err;
	};
	// The good file holds 9000 bytes in three blocks, so its table lies at 16, 20 and 24 and the
	// blocks start at 28. A cut to 22 bytes ends inside the second table entry. With block size 1
	// the table would need 9001 entries, or 36004 bytes. A first block of the wrong size is
	// refused at opening, so block 0 is decompressed there.
	const Case cases[] = {
		{ "the file as written", 0, 0, OK },
		{ "an unknown mode", 4, 2, ERR_FILE_CORRUPT },
		{ "a block size of 0", 8, 0, ERR_FILE_CORRUPT },
		{ "a block size above 16 MiB", 8, 16 * 1024 * 1024 + 1, ERR_FILE_CORRUPT },
		{ "a table past the end (block size 1)", 8, 1, ERR_FILE_CORRUPT },
		{ "a length beyond 2 GiB", 12, 0x80000000u, ERR_FILE_CORRUPT },
		{ "a block past the end", 16, 0xFFFFFF00u, ERR_FILE_CORRUPT },
		{ "a later block past the end", 24, 100000, ERR_FILE_CORRUPT },
		{ "a first block that does not decompress", 16, 3, ERR_FILE_CORRUPT },
		{ "a header cut short", SIZE_MAX, 10, ERR_FILE_CORRUPT },
		{ "a table cut short", SIZE_MAX, 22, ERR_FILE_CORRUPT },
		{ "a magic only", SIZE_MAX, 4, ERR_FILE_CORRUPT },
		{ "not even the magic", SIZE_MAX, 2, ERR_FILE_UNRECOGNIZED },
	};
	for (const Case &c : cases) {
		std::string file = good;
		// An offset of 0 leaves the file unchanged, which is how the first case serves as the
		// control.
		if (c.at == SIZE_MAX)
			file.resize(c.value);
		else if (c.at)
			put_u32(file, c.at, c.value);
		tmp.write("bad.kcmp", file);
		ReportCapture capture;
		FileAccessCompressed fc;
		fc.configure("KCMP", Compression::MODE_DEFLATE, 4096);
		EXPECT_EQ(fc.reopen(tmp.str("bad.kcmp"), FileAccess::READ), c.err) << c.what;
		// A refused file must leave the object closed, not half open.
		EXPECT_EQ(fc.is_open(), c.err == OK) << c.what;
	}
}

TEST(FileAccessCompressed, EndsSeeksMagicsAndModes) {
	TempFolder tmp;
	// Blocks of four split the ten digits into "0123", "4567" and "89". The reads of 6 and then 4
	// bytes each cross a block edge.
	ASSERT_EQ(write_kcmp(tmp.str("f"), "0123456789", Compression::MODE_FASTLZ, 4), OK);
	FileAccessCompressed fc;
	fc.configure("KCMP", Compression::MODE_DEFLATE, 4096); // the stored mode and block size are used
	ASSERT_EQ(fc.reopen(tmp.str("f"), FileAccess::READ), OK);
	uint8_t buf[16];
	EXPECT_EQ(fc.get_buffer(buf, 6), 6);
	EXPECT_EQ(fc.get_buffer(buf, 4), 4);
	EXPECT_EQ(std::string((char *)buf, 4), "6789");
	EXPECT_FALSE(fc.eof_reached());
	fc.seek(6);
	// Ten bytes are asked for and four are left, so the read is short and sets the end of file
	// flag. Seeking back clears it.
	EXPECT_EQ(fc.get_buffer(buf, 10), 4);
	EXPECT_TRUE(fc.eof_reached());
	EXPECT_EQ(fc.get_buffer(buf, 0), 0);
	EXPECT_EQ(fc.get_buffer(buf, -3), 0);
	fc.seek(0);
	EXPECT_FALSE(fc.eof_reached());
	EXPECT_EQ(fc.get_8(), '0');
	// Seeking to the length itself is allowed and does not set the flag; the read after it does.
	fc.seek(10);
	EXPECT_EQ(fc.get_pos(), 10u);
	EXPECT_EQ(fc.get_8(), 0);
	EXPECT_TRUE(fc.eof_reached());
	fc.seek(5);
	EXPECT_EQ(fc.get_pos(), 5u);
	EXPECT_EQ(fc.get_8(), '5');
	fc.seek_end(-1);
	EXPECT_EQ(fc.get_8(), '9');
	{
		ReportCapture capture;
		// One past the length is refused with a report, and the position stays where the last read
		// left it.
		fc.seek(11);
		EXPECT_EQ(fc.get_pos(), 10u);
		fc.store_8('x');
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' p_position>read_total ' is true.", "Condition ' !writing ' is true." }));
	}
	fc.close();

	// Another magic does not open a "KCMP" file.
	FileAccessCompressed other;
	other.configure("RSCC", Compression::MODE_FASTLZ, 4096);
	EXPECT_EQ(other.reopen(tmp.str("f"), FileAccess::READ), ERR_FILE_UNRECOGNIZED);
	EXPECT_FALSE(other.is_open());

	// Magics are cut or padded to four characters.
	ASSERT_EQ(write_kcmp(tmp.str("m2"), "x", Compression::MODE_FASTLZ, 4096, "AB"), OK);
	EXPECT_EQ(tmp.read("m2").substr(0, 4), "AB  ");
	ASSERT_EQ(write_kcmp(tmp.str("m5"), "x", Compression::MODE_FASTLZ, 4096, "ABCDE"), OK);
	EXPECT_EQ(tmp.read("m5").substr(0, 4), "ABCD");
	FileAccessCompressed m5;
	// Cut to "ABCD" as well, so it matches the magic stored from "ABCDE".
	m5.configure("ABCDEFG", Compression::MODE_DEFLATE, 16);
	ASSERT_EQ(m5.reopen(tmp.str("m5"), FileAccess::READ), OK);
	EXPECT_EQ(m5.get_8(), 'x');

	// The binary resource format opens after reading the magic itself.
	ASSERT_EQ(write_kcmp(tmp.str("r"), "resource", Compression::MODE_FASTLZ, 4096, "RSCC"), OK);
	FileAccess *base = FileAccess::open(tmp.str("r"), FileAccess::READ);
	ASSERT_NE(base, nullptr);
	// The bytes 'R', 'S', 'C', 'C' are 52 53 43 43 in hex and are read lowest first. This read
	// moves base past the magic, which is where open_after_magic takes over; it needs no
	// configure().
	EXPECT_EQ(base->get_32(), 0x43435352u);
	FileAccessCompressed rscc;
	ASSERT_EQ(rscc.open_after_magic(base), OK);
	EXPECT_EQ(read_rest(&rscc), "resource");
}

TEST(FileAccessCompressed, WritingInMemoryUntilClose) {
	TempFolder tmp;
	FileAccessCompressed fc;
	{
		ReportCapture capture;
		EXPECT_EQ(fc.reopen(tmp.str("w"), FileAccess::WRITE), ERR_UNCONFIGURED);
		// The block size is still unset here too, yet the mode is what gets reported, so the mode
		// is checked first.
		EXPECT_EQ(fc.reopen(tmp.str("w"), FileAccess::READ_WRITE), ERR_UNAVAILABLE);
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' block_size<=0 ' is true. returned: ERR_UNCONFIGURED", "Condition ' p_mode_flags==READ_WRITE ' is true. returned: ERR_UNAVAILABLE" }));
		EXPECT_FALSE(tmp.exists("w"));
	}
	fc.configure("KCMP", Compression::MODE_DEFLATE, 8);
	// WRITE_READ opens for writing like WRITE does; the get_8 further down shows that reading is
	// still refused.
	ASSERT_EQ(fc.reopen(tmp.str("w"), FileAccess::WRITE_READ), OK);
	for (int i = 0; i < 1000; i++)
		fc.store_8((uint8_t)('a' + i % 26));
	EXPECT_EQ(fc.get_len(), 1000u);
	// Writing in the middle replaces bytes and does not cut the rest: three bytes at 2 leave the
	// position at 5 and the length at 1000.
	fc.seek(2);
	fc.store_buffer((const uint8_t *)"XYZ", 3);
	EXPECT_EQ(fc.get_pos(), 5u);
	EXPECT_EQ(fc.get_len(), 1000u);
	fc.seek_end();
	// Stored lowest byte first, 0x31 to 0x34 are the characters "1234", and the length grows to
	// 1004.
	fc.store_32(0x34333231);
	EXPECT_FALSE(fc.eof_reached());
	{
		ReportCapture capture;
		EXPECT_EQ(fc.get_8(), 0);
		fc.seek(2000);
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' writing ' is true. returned: 0", "Condition ' p_position>write_max ' is true." }));
	}
	EXPECT_FALSE(tmp.exists("w")); // nothing reaches the disk before close
	fc.close();
	EXPECT_EQ(fc.get_error(), OK);

	FileAccessCompressed rd;
	rd.configure("KCMP", Compression::MODE_DEFLATE, 4096);
	ASSERT_EQ(rd.reopen(tmp.str("w"), FileAccess::READ), OK);
	std::string back = read_rest(&rd);
	ASSERT_EQ(back.size(), 1004u);
	EXPECT_EQ(back.substr(0, 6), "abXYZf");
	EXPECT_EQ(back.substr(1000), "1234");
	rd.close();

	// A compression that fails fails the close and leaves the old file as it was.
	std::string before = tmp.read("w");
	FileAccessCompressed broken;
	// Neither of the two modes used above. reopen() accepts it, so the failure comes from the
	// compression in close().
	broken.configure("KCMP", Compression::Mode(9), 4096);
	ASSERT_EQ(broken.reopen(tmp.str("w"), FileAccess::WRITE), OK);
	broken.store_8(1);
	{
		ReportCapture capture;
		broken.close();
		EXPECT_FALSE(capture.empty());
	}
	EXPECT_EQ(broken.get_error(), ERR_FILE_CANT_WRITE);
	EXPECT_EQ(tmp.read("w"), before);

	// Not open: reports, no crash.
	FileAccessCompressed closed;
	ReportCapture capture;
	// Each call on an object never opened makes one report and returns 0 or does nothing, so the
	// four texts below follow the order of the calls.
	EXPECT_EQ(closed.get_8(), 0);
	EXPECT_EQ(closed.get_len(), 0u);
	closed.seek(1);
	closed.store_8(1);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !f ' is true. returned: 0", "Condition ' !f ' is true. returned: 0", "Condition ' !f ' is true.", "Condition ' !f ' is true." }));
}
