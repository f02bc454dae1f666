// FileAccess's own half: byte order, lines, CSV lines, length-prefixed strings,
// digests and whole-file reads on top of the platform's primitives, and opening
// through the pack registry before the disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/io/file_access_pack.h"
#include "core/os/file_access.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"

namespace {

// A handle with nothing but the primitives: every composite operation is the base's.
class PrimitivesOnly : public FileAccess {
	// Owned by this handle and null while it is closed. Apart from close and is_open, the
	// primitives use it unchecked, so they need a successful open first.
	FileAccess *inner = nullptr;

	// Reached through reopen. Closing first frees the handle of an earlier open, which the
	// assignment below would otherwise leak.
	virtual Error _open(const String &p_path, int p_mode) override {
		close();
		Error err = FAILED;
		inner = FileAccess::open(p_path, p_mode, &err);
		return err;
	}
	virtual uint64_t _get_modified_time(const String &p_file) override { return FileAccess::get_modified_time(p_file); }

public:
	// Setting the pointer to null makes a second close harmless, which matters because the
	// destructor closes again.
	virtual void close() override {
		if (inner)
			memdelete(inner);
		inner = nullptr;
	}
	virtual bool is_open() const override { return inner != nullptr; }
	virtual void seek(uint64_t p_position) override { inner->seek(p_position); }
	virtual void seek_end(int64_t p_position) override { inner->seek_end(p_position); }
	virtual uint64_t get_pos() const override { return inner->get_pos(); }
	virtual uint64_t get_len() const override { return inner->get_len(); }
	virtual bool eof_reached() const override { return inner->eof_reached(); }
	virtual uint8_t get_8() const override { return inner->get_8(); }
	virtual Error get_error() const override { return inner->get_error(); }
	virtual void store_8(uint8_t p_byte) override { inner->store_8(p_byte); }
	virtual bool file_exists(const String &p_name) override { return inner->file_exists(p_name); }
	// Has to close here: once this destructor ends, a call to close from the base's destructor
	// would no longer reach this override.
	~PrimitivesOnly() { close(); }
};

// The platform's handle, or with p_base_only one that runs the base's composite operations.
FileAccess *open_or_fail(const std::string &p_path, int p_mode, bool p_base_only = false) {
	String path = String::utf8(p_path.c_str());
	Error err = FAILED;
	FileAccess *f;
	if (p_base_only) {
		f = memnew(PrimitivesOnly);
		err = f->reopen(path, p_mode);
	} else {
		f = FileAccess::open(path, p_mode, &err);
	}
	// An EXPECT, since gtest's ASSERT macros need a function that returns void. With p_base_only
	// the handle is non-null even when reopen failed, so this line is what reports the failure; a
	// caller's null check catches a failed open of the platform's handle.
	EXPECT_EQ(err, OK) << p_path;
	return f;
}

// The result ends at the first NUL, as it is built from a C string.
std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

} // namespace

TEST(FileAccess, TypedValuesInBothByteOrders) {
	struct Row {
		int width;
		uint64_t value;
		const char *little; // the bytes in the file, in hex
		const char *big;
	};
	// The distinct bytes show any wrong order, while 0x00FF checks that a zero high byte is
	// written and kept. A single byte reads the same either way.
	const Row rows[] = {
		{ 8, 0xA5, "a5", "a5" },
		{ 16, 0x1122, "2211", "1122" },
		{ 32, 0x11223344, "44332211", "11223344" },
		{ 64, 0x1122334455667788ull, "8877665544332211", "1122334455667788" },
		{ 32, 0xFFFFFFFF, "ffffffff", "ffffffff" },
		{ 16, 0x00FF, "ff00", "00ff" },
	};
	TempFolder tmp;
	for (const Row &r : rows) {
		for (bool swap : { false, true }) {
			// WRITE_READ starts from an empty file; bytes left from a wider row would otherwise
			// show in the comparison below.
			FileAccess *f = open_or_fail(tmp.at("v"), FileAccess::WRITE_READ);
			ASSERT_NE(f, nullptr);
			f->set_endian_swap(swap);
			switch (r.width) {
				case 8: f->store_8((uint8_t)r.value); break;
				case 16: f->store_16((uint16_t)r.value); break;
				case 32: f->store_32((uint32_t)r.value); break;
				case 64: f->store_64(r.value); break;
			}
			f->seek(0);
			uint64_t back = 0;
			switch (r.width) {
				case 8: back = f->get_8(); break;
				case 16: back = f->get_16(); break;
				case 32: back = f->get_32(); break;
				case 64: back = f->get_64(); break;
			}
			// The round trip alone proves little, as a wrong order in both store and get would
			// cancel out. The bytes on disk are therefore compared as well.
			EXPECT_EQ(back, r.value) << r.width << " swap " << swap;
			// The value's last byte is the file's last byte. Reading it does not set the end flag;
			// trying to read beyond it does.
			EXPECT_FALSE(f->eof_reached());
			// Deleting the handle closes it, so that buffered bytes are on disk before the file is
			// read by other means.
			memdelete(f);
			EXPECT_EQ(hex_of(tmp.read("v")), swap ? r.big : r.little) << r.width << " swap " << swap;
		}
	}
}

TEST(FileAccess, FloatsAndRealsKeepTheirBits) {
	TempFolder tmp;
	FileAccess *f = open_or_fail(tmp.at("f"), FileAccess::WRITE_READ);
	ASSERT_NE(f, nullptr);
	f->store_float(1.5f);
	f->store_double(-2.25);
	// Written as 4 bytes here, as the size check at the end confirms.
	f->store_real(0.1f);
	f->store_double(3.0);
	f->seek(0);
	EXPECT_EQ(f->get_float(), 1.5f);
	EXPECT_EQ(f->get_double(), -2.25);
	EXPECT_EQ(f->get_real(), 0.1f);
	// The flag changes how much get_real consumes: 8 bytes instead of 4. Without it the call would
	// take the first half of the stored 3.0 as a float.
	f->real_is_double = true; // a double stored, read back narrowed
	EXPECT_EQ(f->get_real(), 3.0f);
	memdelete(f);
	// 1.5f has the bits 0x3fc00000, so its little-endian bytes are 00 00 c0 3f.
	EXPECT_EQ(hex_of(tmp.read("f")).substr(0, 8), "0000c03f");
	EXPECT_EQ(tmp.read("f").size(), 4u + 8u + 4u + 8u);
}

TEST(FileAccess, LinesStopAtLineFeedsAndNulsAndDropCarriageReturns) {
	struct Row {
		std::string bytes;
		std::vector<std::string> lines; // read until the end of the file is reached
	};
	// A line feed or a NUL ends a line, and carriage returns vanish wherever they stand: "c\rr\r"
	// gives "cr". After a closing line feed one more empty line follows, because the end is not
	// noticed until a read goes past it. So "x\0y\n" gives "x", "y" and "".
	const Row rows[] = {
		{ std::string("a\r\nb"), { "a", "b" } },
		{ std::string("x\0y\n", 4), { "x", "y", "" } },
		{ "one\n\ntwo\n", { "one", "", "two", "" } },
		{ "", { "" } },
		{ "c\rr\r", { "cr" } },
		{ "\xc3\xa9t\xc3\xa9\n", { "\xc3\xa9t\xc3\xa9", "" } },
		{ std::string(3000, 'L') + "\nend", { std::string(3000, 'L'), "end" } },
		// One pass widens a line and finds its NUL, carriage returns and
		// non-ASCII bytes, in blocks and in the bytes after the last block.
		{ std::string("a\rb\0c\rd\n", 8), { "ab", "cd", "" } },
		{ std::string(40, 'a') + "\r" + std::string(20, 'b') + std::string("\0tail\r\n", 7), { std::string(40, 'a') + std::string(20, 'b'), "tail", "" } },
		{ std::string("\0abc", 4), { "", "abc" } },
		{ std::string("abc\0", 4), { "abc", "" } },
		{ std::string("\xc3\xa9\0\xc3\xa9", 5), { "\xc3\xa9", "\xc3\xa9" } },
		{ "\r\r\r\n\r", { "", "" } },
		{ "0123456789abcde\r\n0123456789abcdef\r\n0123456789abcdefg\r", { "0123456789abcde", "0123456789abcdef", "0123456789abcdefg" } },
		{ std::string(17, 'x') + "\xc3\xa9\r" + std::string(17, 'y') + "\n", { std::string(17, 'x') + "\xc3\xa9" + std::string(17, 'y'), "" } },
	};
	TempFolder tmp;
	// The same rows run against the platform's own get_line and the base's version built on get_8,
	// which must agree.
	for (bool base_only : { false, true }) {
		for (const Row &r : rows) {
			tmp.write("l", r.bytes);
			FileAccess *f = open_or_fail(tmp.at("l"), FileAccess::READ, base_only);
			ASSERT_NE(f, nullptr);
			std::vector<std::string> got;
			// Reads before testing for the end, so an empty file still gives one empty line. The
			// cap of 10 keeps a handle that fails to report its end from looping forever.
			do {
				got.push_back(utf8(f->get_line()));
			} while (!f->eof_reached() && got.size() < 10);
			memdelete(f);
			EXPECT_EQ(got, r.lines) << hex_of(r.bytes.substr(0, 40)) << " base only " << base_only;
		}
	}
}

TEST(FileAccess, CsvLines) {
	struct Row {
		std::string bytes;
		const char *delim;
		std::vector<std::vector<std::string>> lines;
	};
	// In the first row the quotes protect the comma in "b,c", and the doubled quote in "d""e"
	// becomes one. In the second the line feed lies inside quotes, so two lines of the file make
	// one record of three fields: x, 1\n2 and y.
	const Row rows[] = {
		{ "a,\"b,c\",\"d\"\"e\"", ",", { { "a", "b,c", "d\"e" } } },
		{ "x,\"1\n2\",y\nnext", ",", { { "x", "1\n2", "y" }, { "next" } } },
		{ "a;b;;c", ";", { { "a", "b", "", "c" } } },
		{ "\"\"\"\"", ",", { { "\"\"" } } }, // each pair is one quote, in or out of quotes
		{ "ab\"\"cd,e", ",", { { "ab\"cd", "e" } } },
		{ "a,b", ";", { { "a,b" } } },
		{ "", ",", { { "" } } },
		{ "p,", ",", { { "p", "" } } },
		// A quote never closed: gathering stops at the end of the file.
		{ "a,\"b\nc\nd", ",", { { "a", "b\nc\nd" } } },
	};
	TempFolder tmp;
	for (bool base_only : { false, true }) {
		for (const Row &r : rows) {
			tmp.write("c", r.bytes);
			FileAccess *f = open_or_fail(tmp.at("c"), FileAccess::READ, base_only);
			ASSERT_NE(f, nullptr);
			std::vector<std::vector<std::string>> got;
			do {
				// One call may consume several lines of the file, so each round of the loop is a
				// record and not a line.
				Vector<String> fields = f->get_csv_line(r.delim);
				std::vector<std::string> line;
				for (int i = 0; i < fields.size(); i++)
					line.push_back(utf8(fields[i]));
				got.push_back(line);
			} while (!f->eof_reached() && got.size() < 10);
			memdelete(f);
			EXPECT_EQ(got, r.lines) << r.bytes << " base only " << base_only;
		}
	}
}

TEST(FileAccess, CsvDelimiterMustBeOneCharacter) {
	TempFolder tmp;
	tmp.write("c", "a,b\n");
	FileAccess *f = open_or_fail(tmp.at("c"), FileAccess::READ);
	ASSERT_NE(f, nullptr);
	ReportCapture capture;
	EXPECT_EQ(f->get_csv_line("").size(), 0);
	EXPECT_EQ(f->get_csv_line(",,").size(), 0);
	// The delimiter is checked before any reading, so after a refusal the caller can still read
	// the same line with a proper one.
	EXPECT_EQ(f->get_pos(), 0u); // nothing read
	memdelete(f);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().error, "Condition ' delim.length()!=1 ' is true. returned: Vector<String>()");
	EXPECT_EQ(capture.last().function, "get_csv_line");
}

TEST(FileAccess, StringsLinesAndLengthPrefixedStrings) {
	TempFolder tmp;
	for (bool base_only : { false, true }) {
		FileAccess *f = open_or_fail(tmp.at("s"), FileAccess::WRITE_READ, base_only);
		ASSERT_NE(f, nullptr);
		// store_line("") still writes its line feed, while store_string("") writes nothing.
		// Together they account for the single 0a at the start of the dump.
		f->store_line("");
		f->store_string("");
		f->store_line(String::utf8("\xc3\xa9"));
		// The prefix counts UTF-8 bytes, not characters: "pa\xc3\xa9" is 3 characters but 4 bytes,
		// hence 04000000 in the file. No terminator follows the text.
		f->store_pascal_string(String::utf8("pa\xc3\xa9"));
		f->store_pascal_string("");
		f->seek(0);
		EXPECT_EQ(utf8(f->get_line()), "");
		EXPECT_EQ(utf8(f->get_line()), "\xc3\xa9");
		EXPECT_EQ(utf8(f->get_pascal_string()), "pa\xc3\xa9");
		EXPECT_EQ(utf8(f->get_pascal_string()), "");
		memdelete(f);
		EXPECT_EQ(hex_of(tmp.read("s")), "0a"
		                                 "c3a90a"
		                                 "04000000"
		                                 "7061c3a9"
		                                 "00000000");
	}
}

TEST(FileAccess, LengthPrefixBeyondTheFileGivesEmptyText) {
	TempFolder tmp;
	// The prefix says 5 bytes and 4 remain. The explicit length of 8 keeps the NULs of the prefix,
	// at which a plain C string would end.
	tmp.write("p", std::string("\x05\x00\x00\x00"
	                           "abcd",
	                       8)); // one byte short
	// The largest 32-bit length. Taken as a signed number it would be -1 and pass a "greater than
	// what is left" test, so the comparison has to be unsigned or wider.
	tmp.write("q", std::string("\xff\xff\xff\xff"
	                           "abcd",
	                       8));
	ReportCapture capture;
	for (const char *name : { "p", "q" }) {
		FileAccess *f = open_or_fail(tmp.at(name), FileAccess::READ);
		ASSERT_NE(f, nullptr);
		// An empty string is also what a stored empty text gives; the report is what tells the two
		// apart.
		EXPECT_EQ(f->get_pascal_string(), String());
		memdelete(f);
	}
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().error, "Condition ' sl > bytes_left ' is true. returned: String()");
}

TEST(FileAccess, DigestsMatchTheSystemTools) {
	TempFolder tmp;
	std::string big;
	// i * 7 alone would repeat every 256 bytes. Adding i >> 8 shifts the pattern from one such
	// stretch to the next, so a block that was skipped, repeated or swapped changes the digest.
	for (int i = 0; i < 100000; i++)
		big += (char)(i * 7 + (i >> 8));
	tmp.write("big", big);
	tmp.write("empty", "");
	tmp.write("abc", "abc");

	// The tools print the digest, then spaces and the file name; the part before the first space
	// is the digest.
	auto tool = [&](const char *p_tool, const std::string &p_file) {
		const std::string out = run_peer({ p_tool, tmp.at(p_file) }).out;
		return out.substr(0, out.find(' '));
	};

	// Fixed digests for known inputs, so these two checks do not depend on the tools being
	// installed.
	EXPECT_EQ(utf8(FileAccess::get_md5(tmp.str("empty"))), "d41d8cd98f00b204e9800998ecf8427e");
	EXPECT_EQ(utf8(FileAccess::get_sha256(tmp.str("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
	EXPECT_EQ(utf8(FileAccess::get_md5(tmp.str("big"))), tool("md5sum", "big"));
	EXPECT_EQ(utf8(FileAccess::get_sha256(tmp.str("big"))), tool("sha256sum", "big"));
	// A missing file gives an empty string, which differs from the digest of an empty file above.
	EXPECT_EQ(FileAccess::get_md5(tmp.str("missing")), String());
	EXPECT_EQ(FileAccess::get_sha256(tmp.str("missing")), String());
}

TEST(FileAccess, WholeFileAsArray) {
	TempFolder tmp;
	// The explicit length keeps the leading NUL in the data; the array must hold all three bytes
	// as they are.
	tmp.write("w", std::string("\x00\x01\xfe", 3));
	Vector<uint8_t> data = FileAccess::get_file_as_array(tmp.str("w"));
	ASSERT_EQ(data.size(), 3);
	EXPECT_EQ(data[2], 0xfe);

	ReportCapture capture;
	// An empty file would give an empty array too, so a caller learns of the failure from the
	// report.
	EXPECT_EQ(FileAccess::get_file_as_array(tmp.str("missing")).size(), 0);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' !f ' is true. returned: Vector<uint8_t>()");
	EXPECT_EQ(capture.last().function, "get_file_as_array");
}

TEST(FileAccess, OpenRefusals) {
	TempFolder tmp;
	tmp.make_dir("folder");
	tmp.write("file", "x");
	struct Row {
		std::string path;
		int mode;
		Error expected;
	};
	// A folder and a device are refused even for reading. READ_WRITE needs an existing file, and
	// WRITE does not create missing folders. Modes 0 and 4 are no valid modes and fail with a
	// different error, although the file exists.
	const Row rows[] = {
		{ tmp.at("folder"), FileAccess::READ, ERR_FILE_CANT_OPEN },
		{ tmp.at("folder"), FileAccess::WRITE, ERR_FILE_CANT_OPEN },
		{ "/dev/null", FileAccess::READ, ERR_FILE_CANT_OPEN },
		{ tmp.at("missing"), FileAccess::READ, ERR_FILE_CANT_OPEN },
		{ tmp.at("missing"), FileAccess::READ_WRITE, ERR_FILE_CANT_OPEN },
		{ tmp.at("no/such/dir"), FileAccess::WRITE, ERR_FILE_CANT_OPEN },
		{ tmp.at("file"), 0, ERR_INVALID_PARAMETER },
		{ tmp.at("file"), 4, ERR_INVALID_PARAMETER },
		{ tmp.at("file"), FileAccess::READ, OK },
	};
	for (const Row &r : rows) {
		Error err = FAILED;
		FileAccess *f = FileAccess::open(String::utf8(r.path.c_str()), r.mode, &err);
		EXPECT_EQ(err, r.expected) << r.path << " " << r.mode;
		// The handle is null exactly when the error is not OK, so either one may be tested.
		EXPECT_EQ(f != nullptr, r.expected == OK) << r.path;
		if (f)
			memdelete(f);
	}
	EXPECT_TRUE(FileAccess::exists(tmp.str("file")));
	EXPECT_FALSE(FileAccess::exists(tmp.str("missing")));

	ReportCapture capture;
	EXPECT_EQ(FileAccess::create(FileAccess::ACCESS_MAX), nullptr);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Index p_access out of size (ACCESS_MAX).");
	EXPECT_EQ(capture.last().file, "core/os/file_access.cpp");
}

TEST(FileAccess, ModifiedTime) {
	TempFolder tmp;
	tmp.write("m", "x");
	struct stat st;
	ASSERT_EQ(stat(tmp.at("m").c_str(), &st), 0);
	EXPECT_EQ(FileAccess::get_modified_time(tmp.str("m")), (uint64_t)st.st_mtime);

	ReportCapture capture;
	// 0 stands for failure here, with one report; it comes from the platform's _get_modified_time,
	// not from the static call.
	EXPECT_EQ(FileAccess::get_modified_time(tmp.str("missing")), 0u);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Method/Function Failed, returning: 0");
	EXPECT_EQ(capture.last().function, "_get_modified_time");
}

namespace {
// A pack kind that serves every entry from one file on disk.
class StubPackSource : public PackSource {
public:
	std::string served;
	// Counts calls of get_file, so a test can tell a read served by the pack from one that went to
	// disk.
	int opened = 0;
	// Recognises no pack at all, which makes add_pack fail; entries get in through add_path
	// instead.
	virtual bool try_open_pack(const String &) override { return false; }
	// Ignores the entry and its offset. The served path must not itself be a key in the registry,
	// or this open would come straight back here. The caller owns the new handle.
	virtual FileAccess *get_file(const String &, PackedData::PackedFile *) override {
		opened++;
		return FileAccess::open(String::utf8(served.c_str()), FileAccess::READ);
	}
};
} // namespace

TEST(FileAccess, PacksAnswerReadsBeforeTheDisk) {
	TempFolder tmp;
	tmp.write("disk", "from disk");
	tmp.write("packed", "from pack");
	tmp.write("erased", "erased on disk");
	TestGlobals globals(tmp.str());
	String disk = "res://disk";
	String erased = "res://erased";

	// Constructing the registry is enough for FileAccess to consult it: the opens below are never
	// told about it.
	PackedData packs;
	StubPackSource *source = memnew(StubPackSource); // the registry deletes it
	source->served = tmp.at("packed");
	packs.add_pack_source(source);
	EXPECT_EQ(packs.add_pack("anything"), ERR_FILE_UNRECOGNIZED);
	// The numbers are the offset and the size of the entry. Any offset but 0 would do, as the
	// source does not use it.
	packs.add_path("pack.pck", disk, 100, 9, nullptr, source);
	packs.add_path("pack.pck", erased, 0, 9, nullptr, source); // offset 0: not read from the pack
	packs.add_path("pack.pck", "res://only/packed", 200, 9, nullptr, source);

	auto read_all = [](const String &p_path, int p_mode) {
		FileAccess *f = FileAccess::open(p_path, p_mode);
		if (!f)
			return std::string("<none>");
		std::string out = utf8(f->get_line());
		memdelete(f);
		return out;
	};
	EXPECT_EQ(read_all(disk, FileAccess::READ), "from pack");
	EXPECT_EQ(read_all(erased, FileAccess::READ), "erased on disk");
	EXPECT_EQ(read_all(disk, FileAccess::READ_WRITE), "from disk"); // writes never go to a pack
	// This name exists in the registry and not on disk, so the answer comes from the pack entry.
	EXPECT_TRUE(FileAccess::exists("res://only/packed"));
	EXPECT_FALSE(FileAccess::exists("res://only/other"));
	EXPECT_TRUE(FileAccess::exists(erased));
	// The key is the path as given: another spelling of the same file is another key.
	EXPECT_EQ(read_all("res://./disk", FileAccess::READ), "from disk");
	EXPECT_EQ(read_all(tmp.str("disk"), FileAccess::READ), "from disk");

	packs.set_disabled(true);
	EXPECT_EQ(read_all(disk, FileAccess::READ), "from disk");
	// Of all the reads above, the first alone came from the pack. The exists calls did not open
	// anything through the source.
	EXPECT_EQ(source->opened, 1);
}

TEST(FileAccess, PathKeysAreTheMd5HalvesLittleEndian) {
	// MD5("abc") = 900150983cd24fb0 d6963f7d28e17f72, each half read little-endian.
	PackedData::PathMD5 key("abc");
	// The first eight digest bytes, 90 01 50 98 3c d2 4f b0, are taken with the lowest first, so
	// the number shows them reversed.
	EXPECT_EQ(key.first_half, 0xb04fd23c98500190ull);
	EXPECT_EQ(key.second_half, 0x727fe1287d3f96d6ull);
	EXPECT_TRUE(PackedData::PathMD5("abc") == key);
	EXPECT_FALSE(PackedData::PathMD5("abd") == key);
}

TEST(FileAccess, BuffersStopAtTheEndWithoutWritingPastTheData) {
	TempFolder tmp;
	tmp.write("b", "abc");
	for (bool base_only : { false, true }) {
		SCOPED_TRACE(base_only ? "the base's reads" : "the platform's reads");
		FileAccess *f = open_or_fail(tmp.at("b"), FileAccess::READ, base_only);
		ASSERT_NE(f, nullptr);
		uint8_t dst[8];
		// A fill that occurs nowhere in the file, so a byte written past the data is visible
		// afterwards.
		memset(dst, 0xEE, sizeof(dst));
		EXPECT_EQ(f->get_buffer(dst, 2), 2);
		// Two of the three bytes are read and one is left, so the end has not been met.
		EXPECT_FALSE(f->eof_reached());
		// Asks for 6 with 1 left: the count returned is what was read, and the short read sets the
		// end flag.
		EXPECT_EQ(f->get_buffer(dst + 2, 6), 1);
		EXPECT_TRUE(f->eof_reached());
		EXPECT_EQ(std::string((const char *)dst, 3), "abc");
		for (int i = 3; i < 8; i++)
			EXPECT_EQ(dst[i], 0xEE) << "byte " << i;
		// At the end a further read gives 0, not an error value or the old bytes again.
		EXPECT_EQ(f->get_buffer(dst, 4), 0);
		memdelete(f);
	}
}
