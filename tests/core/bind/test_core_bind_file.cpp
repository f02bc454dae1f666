// The script-facing file: opening and its errors, the byte order kept across
// opens, typed values and value records against Python's struct and the
// binary encoding, hostile records, whole-file text, CSV records against
// Python's csv, digests against hashlib, and every closed-file report.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/io/file_access_pack.h"
#include "core/io/marshalls.h"
#include "core/method_bind.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/core/bind/bind_helpers.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Puts the script file object through its paces by way of call_bound, which reaches a method by
// its bound name, and by direct calls where the binding is not in question. Tests that need files
// make them in a TempFolder, then compare the bytes on disk, the values read back, or what a
// Python peer prints for the same file. The object is closed before anything else reads a file it
// wrote, since the tests count on the close to write the data out. ReportCapture collects the
// reports made while it is in scope, so it is declared just ahead of the calls it judges.
// RecordReads swaps the default file class and therefore has to exist before the open whose reads
// it measures.
Ref<_File> new_file() {
	return Ref<_File>(memnew(_File));
}

// Splits on "\n" and drops it. A final newline adds no extra element, so "1\n2\n" gives two lines
// and compares directly with one print per record; an empty line in the middle stays as an empty
// string.
std::vector<std::string> lines_of(const std::string &p_text) {
	std::vector<std::string> out;
	std::istringstream in(p_text);
	std::string line;
	while (std::getline(in, line))
		out.push_back(line);
	return out;
}

/* The plain-file handle, noting the largest read it is asked for. */
class ReadRecordingFile : public FileAccessUnix {
public:
	// Static because FileAccess creates the instance itself and the test gets no pointer to it; it
	// also lets the const get_buffer update the value.
	static inline int largest_read = 0;
	virtual int get_buffer(uint8_t *p_dst, int p_length) const override {
		largest_read = MAX(largest_read, p_length);
		return FileAccessUnix::get_buffer(p_dst, p_length);
	}
};

/* Plain files are read through ReadRecordingFile while this lives. */
struct RecordReads {
	// The counter is shared by all instances, so it is cleared here to keep one table row from
	// seeing the reads of the row before. The class is registered for ACCESS_FILESYSTEM alone.
	RecordReads() {
		ReadRecordingFile::largest_read = 0;
		FileAccess::make_default<ReadRecordingFile>(FileAccess::ACCESS_FILESYSTEM);
	}
	// Installs FileAccessUnix by name; the default in force before construction is not saved.
	~RecordReads() { FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM); }
};

/* A file whose length-prefixed strings a script subclass answers. */
class PascalFile : public _File {
public:
	virtual String get_pascal_string() override { return "from the subclass"; }
};

// Encodes in two passes: with a null buffer encode_variant only sets len, then the second call
// fills a vector of exactly that size. The checks are EXPECT and not ASSERT because gtest's ASSERT
// macros return without a value and so do not compile in a function that returns one.
std::vector<uint8_t> encoded(const Variant &p_value) {
	int len = 0;
	EXPECT_EQ(encode_variant(p_value, nullptr, len), OK);
	std::vector<uint8_t> out(len);
	EXPECT_EQ(encode_variant(p_value, out.data(), len), OK);
	return out;
}

// Takes a std::string so that zero bytes survive when the caller gives a length:
// std::string("\0\0\0\0", 4) yields four bytes, while the bare literal would stop at its first
// zero and yield none.
std::vector<uint8_t> raw(const std::string &p_bytes) {
	return std::vector<uint8_t>(p_bytes.begin(), p_bytes.end());
}

ByteArray byte_array(const std::vector<uint8_t> &p_bytes) {
	ByteArray out;
	for (uint8_t b : p_bytes)
		out.push_back(b);
	return out;
}

} // namespace

// Each row names a method, its arguments, the one report it must make and the value it must return
// with no file open. The rows with an empty report are the calls that work without an open file,
// such as close, get_error and the digests, which take a path of their own.
TEST(ScriptFile, ClosedFileReportsAndGivesDefaults) {
	struct Row {
		const char *method;
		std::vector<Variant> args;
		const char *report; // "" for none
		Variant expected;
	};
	const char *none = "Condition ' !f ' is true.";
	const char *zero = "Condition ' !f ' is true. returned: 0";
	const Row rows[] = {
		{ "seek", { 3 }, none, Variant() },
		{ "seek_end", {}, none, Variant() },
		{ "store_8", { 1 }, none, Variant() },
		{ "store_16", { 1 }, none, Variant() },
		{ "store_32", { 1 }, none, Variant() },
		{ "store_64", { 1 }, none, Variant() },
		{ "store_float", { 1.0 }, none, Variant() },
		{ "store_double", { 1.0 }, none, Variant() },
		{ "store_real", { 1.0 }, none, Variant() },
		{ "store_string", { "x" }, none, Variant() },
		{ "store_line", { "x" }, none, Variant() },
		{ "store_pascal_string", { "x" }, none, Variant() },
		{ "store_buffer", { byte_array({ 1, 2 }) }, none, Variant() },
		{ "store_var", { 5 }, none, Variant() },
		{ "get_pos", {}, zero, 0 },
		{ "get_len", {}, zero, 0 },
		{ "get_8", {}, zero, 0 },
		{ "get_16", {}, zero, 0 },
		{ "get_32", {}, zero, 0 },
		{ "get_64", {}, zero, 0 },
		{ "get_float", {}, zero, 0.0 },
		{ "get_double", {}, zero, 0.0 },
		{ "get_real", {}, zero, 0.0 },
		{ "eof_reached", {}, "Condition ' !f ' is true. returned: false", false },
		{ "get_line", {}, "Condition ' !f ' is true. returned: String()", "" },
		{ "get_as_text", {}, "Condition ' !f ' is true. returned: String()", "" },
		{ "get_pascal_string", {}, "Condition ' !f ' is true. returned: \"\"", "" },
		{ "get_csv_line", {}, "Condition ' !f ' is true. returned: Vector<String>()", StringArray() },
		{ "get_buffer", { 4 }, "Condition ' !f ' is true. returned: data", ByteArray() },
		{ "get_var", {}, "Condition ' !f ' is true. returned: Variant()", Variant() },
		{ "get_error", {}, "", (int)ERR_UNCONFIGURED },
		{ "is_open", {}, "", false },
		{ "close", {}, "", Variant() },
		{ "get_endian_swap", {}, "", false },
		{ "get_md5", { "/nonexistent/file" }, "", "" },
		{ "get_sha256", { "/nonexistent/file" }, "", "" },
		{ "file_exists", { "/nonexistent/file" }, "", false },
	};
	// One object serves all rows, since none of them opens it and each call therefore meets the
	// same closed state.
	Ref<_File> f = new_file();
	for (const Row &r : rows) {
		SCOPED_TRACE(r.method);
		ReportCapture capture;
		Variant got = call_bound(f.ptr(), r.method, r.args);
		// The type is checked apart from the value, so an integer 0 where 0.0 is expected fails
		// whatever == makes of the pair. The two array types are left out of the == check and
		// judged by being empty.
		EXPECT_EQ(got.get_type(), r.expected.get_type());
		if (r.expected.get_type() != Variant::STRING_ARRAY && r.expected.get_type() != Variant::RAW_ARRAY) {
			EXPECT_TRUE(got == r.expected) << utf8(got);
		}
		if (got.get_type() == Variant::STRING_ARRAY) {
			EXPECT_EQ(StringArray(got).size(), 0);
		}
		if (got.get_type() == Variant::RAW_ARRAY) {
			EXPECT_EQ(ByteArray(got).size(), 0);
		}
		if (*r.report) {
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ r.report }));
			EXPECT_EQ(capture.last().file, "core/bind/core_bind_file.cpp");
			// The report has to come from the method that was called. A store_line that left the
			// check to store_string, for example, would be reported under the wrong name and fail
			// here.
			EXPECT_EQ(capture.last().function, r.method);
		} else {
			EXPECT_TRUE(capture.empty());
		}
	}
}

// Opens each path in the given mode and checks the result, the state of the object and what is
// left on disk. A failed open leaves no handle, so get_error then answers ERR_UNCONFIGURED and not
// the error that open returned.
TEST(ScriptFile, OpenModesAndTheirErrors) {
	TempFolder tmp;
	tmp.write("existing", "abc");
	tmp.make_dir("folder");
	struct Row {
		const char *path;
		int mode;
		Error expected;
		const char *content_after; // null: the file is not there afterwards
	};
	// The order matters for "existing": WRITE empties it, so that row follows the two that expect
	// "abc". Modes 5 and 0 match none of the four named constants and are refused before a file is
	// created. The folder's "" merely marks it as still present; its content is not read.
	const Row rows[] = {
		{ "existing", _File::READ, OK, "abc" },
		{ "existing", _File::READ_WRITE, OK, "abc" },
		{ "existing", _File::WRITE, OK, "" },
		{ "missing1", _File::READ, ERR_FILE_CANT_OPEN, nullptr },
		{ "missing2", _File::READ_WRITE, ERR_FILE_CANT_OPEN, nullptr },
		{ "missing3", _File::WRITE, OK, "" },
		{ "missing4", _File::WRITE_READ, OK, "" },
		{ "missing5", 5, ERR_INVALID_PARAMETER, nullptr },
		{ "missing6", 0, ERR_INVALID_PARAMETER, nullptr },
		{ "folder", _File::READ, ERR_FILE_CANT_OPEN, "" },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(std::string(r.path) + " mode " + std::to_string(r.mode));
		Ref<_File> f = new_file();
		ReportCapture capture;
		EXPECT_EQ(int(call_bound(f.ptr(), "open", { tmp.str(r.path), r.mode })), (int)r.expected);
		EXPECT_EQ(bool(call_bound(f.ptr(), "is_open")), r.expected == OK);
		EXPECT_EQ(int(call_bound(f.ptr(), "get_error")), r.expected == OK ? (int)OK : (int)ERR_UNCONFIGURED);
		// Closing comes before the content check so that the disk holds the final state. On an
		// object whose open failed this does nothing.
		f->close();
		if (r.content_after && std::string(r.path) != "folder") {
			EXPECT_EQ(tmp.read(r.path), r.content_after);
		}
		if (!r.content_after) {
			EXPECT_FALSE(tmp.exists(r.path));
		}
	}
	const std::pair<const char *, int> constants[] = { { "READ", 1 }, { "WRITE", 2 }, { "READ_WRITE", 3 }, { "WRITE_READ", 7 } };
	for (const auto &c : constants)
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("_File", c.first), c.second) << c.first;
}

// The first file is given up even though the second open fails: the object does not fall back to
// the handle it had. The text is read back while f is still alive, so it is the reopening, not the
// destructor, that wrote it out.
TEST(ScriptFile, OpeningAgainClosesTheFirstFile) {
	TempFolder tmp;
	Ref<_File> f = new_file();
	ASSERT_EQ(f->open(tmp.str("first"), _File::WRITE), OK);
	f->store_string("written");
	EXPECT_EQ(f->open(tmp.str("missing"), _File::READ), ERR_FILE_CANT_OPEN);
	EXPECT_FALSE(f->is_open());
	EXPECT_EQ(f->get_error(), ERR_UNCONFIGURED);
	EXPECT_EQ(tmp.read("first"), "written"); // closed, so written out
}

// Writes the same nine values in each byte order, lets Python decode both files, then reads them
// back through the getters. With an explicit order, struct adds no padding: 1+2+4+8+4+8+4+2+4 = 37
// bytes. unpack insists on that exact size, so a value stored too wide or too narrow makes the
// peer fail.
TEST(ScriptFile, TypedValuesAgreeWithPythonStructInBothByteOrders) {
	const char *peer = R"(
import struct, sys
for path, order in ((sys.argv[1], "<"), (sys.argv[2], ">")):
    data = open(path, "rb").read()
    print(*struct.unpack(order + "BHIQfdfHi", data))
)";
	TempFolder tmp;
	for (bool swap : { false, true }) {
		Ref<_File> f = new_file();
		call_bound(f.ptr(), "set_endian_swap", { swap }); // while closed: kept for the open
		ASSERT_EQ(int(call_bound(f.ptr(), "open", { tmp.str(swap ? "big" : "little"), _File::WRITE })), (int)OK);
		// Values too large for their width lose the high bits: 300 is 0x12C and leaves 0x2C, which
		// is 44. In the same way -2 as 16 bits reads as 65534, and 0x10203 leaves 0x0203, which is
		// 515.
		call_bound(f.ptr(), "store_8", { 300 }); // the low 8 bits
		call_bound(f.ptr(), "store_16", { -2 });
		call_bound(f.ptr(), "store_32", { (int)0x89ABCDEF });
		call_bound(f.ptr(), "store_64", { -1 }); // widened with its sign
		call_bound(f.ptr(), "store_float", { 1.5 });
		call_bound(f.ptr(), "store_double", { -0.1 });
		call_bound(f.ptr(), "store_real", { 2.25 });
		call_bound(f.ptr(), "store_16", { 0x10203 });
		call_bound(f.ptr(), "store_32", { 7 });
		f->close();
	}
	PythonRun run = run_python(peer, { tmp.at("little"), tmp.at("big") });
	ASSERT_EQ(run.status, 0) << run.out;
	const char *expected = "44 65534 2309737967 18446744073709551615 1.5 -0.1 2.25 515 7";
	EXPECT_EQ(lines_of(run.out), std::vector<std::string>({ expected, expected }));
	// The last value starts at 1+2+4+8+4+8+4+2 = 33. Its raw bytes show the order directly,
	// without relying on a decoder.
	EXPECT_EQ(tmp.read("big").substr(33, 4), std::string("\0\0\0\7", 4));

	for (bool swap : { false, true }) {
		SCOPED_TRACE(swap);
		Ref<_File> f = new_file();
		f->set_endian_swap(swap);
		ASSERT_EQ(f->open(tmp.str(swap ? "big" : "little"), _File::READ), OK);
		EXPECT_TRUE(bool(call_bound(f.ptr(), "get_endian_swap")) == swap);
		EXPECT_EQ(int(call_bound(f.ptr(), "get_8")), 44);
		EXPECT_EQ(int(call_bound(f.ptr(), "get_16")), 65534); // from 0 up
		EXPECT_EQ(int(call_bound(f.ptr(), "get_32")), (int)0x89ABCDEF); // the low 32 bits, signed
		EXPECT_EQ(int(call_bound(f.ptr(), "get_64")), -1);
		EXPECT_EQ(double(call_bound(f.ptr(), "get_float")), 1.5);
		EXPECT_EQ(double(call_bound(f.ptr(), "get_double")), -0.1);
		EXPECT_EQ(double(call_bound(f.ptr(), "get_real")), 2.25);
		EXPECT_EQ(int(call_bound(f.ptr(), "get_16")), 515);
		EXPECT_EQ(int(call_bound(f.ptr(), "get_32")), 7);
		// Standing at the end is not yet the end of file: after 37 bytes the position equals the
		// length and eof_reached is still false. It takes the extra get_8 to raise the flag and
		// turn get_error into ERR_FILE_EOF.
		EXPECT_EQ(int(call_bound(f.ptr(), "get_pos")), 37);
		EXPECT_EQ(int(call_bound(f.ptr(), "get_len")), 37);
		EXPECT_FALSE(bool(call_bound(f.ptr(), "eof_reached")));
		call_bound(f.ptr(), "get_8");
		EXPECT_TRUE(bool(call_bound(f.ptr(), "eof_reached")));
		EXPECT_EQ(int(call_bound(f.ptr(), "get_error")), (int)ERR_FILE_EOF);
		// Four bytes back from 37 is 33, the start of the stored 7.
		call_bound(f.ptr(), "seek_end", { -4 });
		EXPECT_EQ(int(call_bound(f.ptr(), "get_32")), 7);
		call_bound(f.ptr(), "seek", { 1 });
		EXPECT_EQ(int(call_bound(f.ptr(), "get_16")), 65534);
		// A position past the script integer reads back as its low 32 bits.
		call_bound(f.ptr(), "seek", { 3000000000.0 });
		// The position goes in as a real because 3000000000 does not fit a signed 32-bit integer,
		// and it comes back as 3000000000 - 4294967296 = -1294967296.
		EXPECT_EQ(int(call_bound(f.ptr(), "get_pos")), (int32_t)3000000000u);
	}
}

// A record is a 4-byte length followed by that many encoded bytes. The length follows the file's
// byte order, while the encoded bytes are the same in both rounds. The peer steps from record to
// record by the length alone, so a wrong length throws off the records after it; the 5-byte array
// also makes sure any padding is counted.
TEST(ScriptFile, ValueRecordsAgreeWithTheEncodingAndPythonStruct) {
	Array list;
	list.push_back(1);
	list.push_back("two");
	Dictionary dict;
	dict["key"] = Vector2(1, 2);
	StringArray strings;
	strings.push_back("a");
	strings.push_back(String::utf8("bé"));
	const Variant values[] = { Variant(), true, -7, 3.25, String::utf8("text é"), Vector2(1.5, -2), Color(0.1, 0.2, 0.3, 0.4), list, dict, byte_array({ 1, 2, 3, 4, 5 }), strings, Vector3(1, 2, 3), Rect2(1, 2, 3, 4) };
	const char *peer = R"(
import struct, sys
order = "<" if sys.argv[2] == "little" else ">"
data = open(sys.argv[1], "rb").read()
at = 0
while at < len(data):
    (n,) = struct.unpack_from(order + "I", data, at)
    print(data[at + 4:at + 4 + n].hex())
    at += 4 + n
)";
	TempFolder tmp;
	for (bool swap : { false, true }) {
		SCOPED_TRACE(swap);
		Ref<_File> f = new_file();
		f->set_endian_swap(swap);
		ASSERT_EQ(f->open(tmp.str("values"), _File::WRITE), OK);
		for (const Variant &v : values)
			call_bound(f.ptr(), "store_var", { v });
		f->close();

		PythonRun run = run_python(peer, { tmp.at("values"), swap ? "big" : "little" });
		ASSERT_EQ(run.status, 0) << run.out;
		std::vector<std::string> records = lines_of(run.out);
		ASSERT_EQ(records.size(), sizeof(values) / sizeof(values[0]));
		for (size_t i = 0; i < records.size(); i++)
			EXPECT_EQ(records[i], hex_of(encoded(values[i]))) << utf8(values[i]); // always little-endian inside

		// The same object is opened again without setting the swap flag, which has to outlive the
		// close for the lengths to read correctly.
		ASSERT_EQ(f->open(tmp.str("values"), _File::READ), OK);
		for (const Variant &v : values) {
			Variant got = call_bound(f.ptr(), "get_var");
			EXPECT_EQ(got.get_type(), v.get_type());
			// Compared as text, so that arrays and dictionaries are judged by what they hold.
			EXPECT_EQ(utf8(got), utf8(v));
		}
		f->close();
	}
}

TEST(ScriptFile, ARefusedValueFailsTheFileAndABackupSaveKeepsTheOldOne) {
	// A value without an encoding (nested past the limit) stands as a null,
	// so the values after it read back in place; the file then answers
	// ERR_FILE_CANT_WRITE, and a write that replaces the file on closing
	// (a backup save) is given up, the old file kept byte for byte.
	Variant deep = 1;
	// Wraps the 1 in MAX_NESTING_DEPTH + 1 arrays, because the loop includes its upper bound; that
	// is one level more than the limit.
	for (int i = 0; i <= MAX_NESTING_DEPTH; i++) {
		Array a;
		a.push_back(deep);
		deep = a;
	}
	TempFolder tmp;
	for (bool backup : { false, true }) {
		SCOPED_TRACE(backup);
		tmp.write("values", "old bytes");
		Ref<_File> f = new_file();
		FileAccess::set_backup_save(backup);
		ASSERT_EQ(f->open(tmp.str("values"), _File::WRITE), OK);
		// The setting is static and would reach later opens, so it is switched off at once. The
		// file keeps the choice made when it was opened: the backup round still expects the old
		// bytes, although the close happens with the setting off.
		FileAccess::set_backup_save(false);
		f->store_var(1);
		EXPECT_EQ(f->get_error(), OK);
		{
			ReportCapture capture;
			f->store_var(deep);
			EXPECT_EQ(capture.count(), 2u);
		}
		f->store_var(2);
		// Checked after a further good store, so the failure has to stick: the 2 that was written
		// successfully must not clear it.
		EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
		f->close();
		EXPECT_EQ(f->get_error(), ERR_UNCONFIGURED);
		if (backup) {
			EXPECT_EQ(tmp.read("values"), "old bytes");
			continue;
		}
		ASSERT_EQ(f->open(tmp.str("values"), _File::READ), OK);
		EXPECT_EQ(f->get_var(), Variant(1));
		EXPECT_EQ(f->get_var(), Variant());
		EXPECT_EQ(f->get_var(), Variant(2));
		// The failure belonged to the handle that wrote. The reopened file reads 1, null, 2 and
		// reports no error.
		EXPECT_EQ(f->get_error(), OK);
		f->close();
	}
}

TEST(ScriptFile, HostileRecordsGiveNilWithoutLargeAllocations) {
	struct Row {
		const char *name;
		std::vector<uint8_t> bytes;
		std::vector<std::string> reports;
	};
	const std::string short_read = "Condition ' buff.size() != len ' is true. returned: Variant()";
	const std::string bad_value = "Condition ' err!=OK ' is true. returned: Variant()";
	// Each record breaks a different step. A length of 100 or 2147483647 with 4 bytes left gives a
	// short read. A length of 0 is read in full and then refused by the decoder, as is type 29.
	// 0xFFFFFFFF becomes -1, which get_buffer refuses with an empty result, so the size check
	// reports as well. The explicit sizes keep the zero bytes in the literals.
	const Row rows[] = {
		{ "longer than the file", raw(std::string("\x64\0\0\0\2\0\0\0", 8)), { short_read } },
		{ "2 GiB asked of 8 bytes", raw(std::string("\xff\xff\xff\x7f\2\0\0\0", 8)), { short_read } },
		{ "a length of 0", raw(std::string("\0\0\0\0", 4)), { "Condition ' len<4 ' is true. returned: ERR_INVALID_DATA", bad_value } },
		{ "an unknown type", raw(std::string("\4\0\0\0\x1d\0\0\0", 8)), { "Condition ' type>=Variant::VARIANT_MAX ' is true. returned: ERR_INVALID_DATA", bad_value } },
		{ "a length past the script integer", raw(std::string("\xff\xff\xff\xff\2\0\0\0", 8)), { "Condition ' p_length<0 ' is true. returned: data", short_read } },
		{ "no length at all", raw(std::string("\1\0", 2)), { short_read } },
	};
	TempFolder tmp;
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		tmp.write("hostile", std::string(r.bytes.begin(), r.bytes.end()));
		// Made before the open, which is when the default file class is picked, and anew for each
		// row so that the maximum starts from 0.
		RecordReads recording;
		Ref<_File> f = new_file();
		ASSERT_EQ(f->open(tmp.str("hostile"), _File::READ), OK);
		ReportCapture capture;
		Variant got = call_bound(f.ptr(), "get_var");
		EXPECT_EQ(got.get_type(), Variant::NIL);
		EXPECT_EQ(capture.texts(), r.reports);
		// Bounds the request, not just the result: for an 8-byte file no read may ask for more
		// than 9 bytes, whatever the length claims. The one byte beyond the size leaves room for a
		// read that has to touch the end.
		EXPECT_LE(ReadRecordingFile::largest_read, (int)r.bytes.size() + 1);
		f->close();
	}
}

TEST(ScriptFile, BuffersAreCutToWhatIsLeftAndStillMeetTheEnd) {
	TempFolder tmp;
	tmp.write("four", "wxyz");
	Ref<_File> f = new_file();
	ASSERT_EQ(f->open(tmp.str("four"), _File::READ), OK);

	EXPECT_EQ(ByteArray(call_bound(f.ptr(), "get_buffer", { 0 })).size(), 0);
	EXPECT_FALSE(f->eof_reached()); // nothing was read
	{
		ReportCapture capture;
		EXPECT_EQ(ByteArray(call_bound(f.ptr(), "get_buffer", { -1 })).size(), 0);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_length<0 ' is true. returned: data" }));
	}
	EXPECT_EQ(bytes_of(call_bound(f.ptr(), "get_buffer", { 10 })), raw("wxyz"));
	EXPECT_TRUE(f->eof_reached());

	// Reading in steps until the end ends, exactly at the end.
	f->seek(0);
	std::vector<uint8_t> all;
	// A request at the end that was cut to nothing without touching the file would never raise the
	// end flag, and a script looping on eof_reached would hang. The limit of 10 steps turns that
	// into a failed check.
	for (int steps = 0; !f->eof_reached() && steps < 10; steps++) {
		std::vector<uint8_t> part = bytes_of(f->get_buffer(2));
		all.insert(all.end(), part.begin(), part.end());
	}
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(all, raw("wxyz"));

	ASSERT_EQ(f->open(tmp.str("written"), _File::WRITE_READ), OK);
	call_bound(f.ptr(), "store_buffer", { byte_array({ 9, 8, 7 }) });
	call_bound(f.ptr(), "store_buffer", { ByteArray() });
	f->seek(1);
	// The empty buffer stored after 9, 8, 7 adds nothing, so reading from position 1 gives just 8
	// and 7, however many bytes are asked for.
	EXPECT_EQ(bytes_of(f->get_buffer(100)), std::vector<uint8_t>({ 8, 7 }));
}

TEST(ScriptFile, WholeFileAsTextKeepsThePosition) {
	// Carriage returns vanish, a zero byte ends a line as "\n" does, and a final newline is there
	// in the result exactly when the file has one.
	const std::pair<std::string, std::string> rows[] = {
		{ "a\r\nb", "a\nb" },
		{ "a\nb\n", "a\nb\n" },
		{ std::string("a\0b", 3), "a\nb" },
		{ "", "" },
		{ "\n\n", "\n\n" },
		{ "\xc3\xa4\r\r", "\xc3\xa4" },
		{ "no line end", "no line end" },
	};
	TempFolder tmp;
	for (const auto &r : rows) {
		SCOPED_TRACE(r.first);
		tmp.write("text", r.first);
		Ref<_File> f = new_file();
		ASSERT_EQ(f->open(tmp.str("text"), _File::READ), OK);
		// Starts one byte in, or at 0 for the empty file, so the full text can come back only if
		// the method rewinds first. In the "\xc3\xa4" row this position lies inside a character,
		// and it must still be restored exactly.
		uint64_t at = std::min<uint64_t>(1, r.first.size());
		f->seek(at);
		EXPECT_EQ(utf8(call_bound(f.ptr(), "get_as_text")), r.second);
		EXPECT_EQ(f->get_pos(), at);
	}
}

TEST(ScriptFile, LinesAndLengthPrefixedStrings) {
	TempFolder tmp;
	for (bool swap : { false, true }) {
		Ref<_File> f = new_file();
		f->set_endian_swap(swap);
		ASSERT_EQ(f->open(tmp.str("strings"), _File::WRITE), OK);
		call_bound(f.ptr(), "store_pascal_string", { String::utf8("héllo") });
		call_bound(f.ptr(), "store_line", { "line one" });
		call_bound(f.ptr(), "store_string", { "no end" });
		call_bound(f.ptr(), "store_string", { "" });
		f->close();
		// The prefix counts UTF-8 bytes, not characters: "héllo" has 5 characters but 6 bytes. It
		// follows the file's byte order, and no terminating zero is stored after the text.
		std::string length = swap ? std::string("\0\0\0\6", 4) : std::string("\6\0\0\0", 4);
		EXPECT_EQ(tmp.read("strings"), length + "h\xc3\xa9llo" + "line one\n" + "no end");

		ASSERT_EQ(f->open(tmp.str("strings"), _File::READ), OK);
		EXPECT_EQ(utf8(call_bound(f.ptr(), "get_pascal_string")), "héllo");
		EXPECT_EQ(utf8(call_bound(f.ptr(), "get_line")), "line one");
		EXPECT_EQ(utf8(call_bound(f.ptr(), "get_line")), "no end");
		EXPECT_TRUE(f->eof_reached());
	}

	// The two length-prefixed string calls go through the class's virtual slots.
	Ref<PascalFile> sub(memnew(PascalFile));
	// This object was never opened, and the base method would report that and return "". The text
	// can therefore only come from the override.
	EXPECT_EQ(utf8(call_bound(sub.ptr(), "get_pascal_string")), "from the subclass");
}

// Python decides how many records there are and what each holds. One record spans two lines,
// because its newline is inside quotes; newline="" keeps Python from translating it.
TEST(ScriptFile, CsvRecordsAgreeWithPythonCsv) {
	const std::string text =
	        "a,b,c\n"
	        "\"x,y\",z\n"
	        "\"he said \"\"hi\"\"\",2\n"
	        "\"two\nlines\",end\n"
	        ",,\n"
	        "plain\n"
	        "\"a\"\"\",\"\"\"b\"\n";
	const char *peer = R"(
import csv, json, sys
for row in csv.reader(open(sys.argv[1], newline="", encoding="utf-8")):
    print(json.dumps(row))
)";
	TempFolder tmp;
	tmp.write("rows.csv", text);
	PythonRun run = run_python(peer, { tmp.at("rows.csv") });
	ASSERT_EQ(run.status, 0) << run.out;
	std::vector<std::string> expected = lines_of(run.out);

	Ref<_File> f = new_file();
	ASSERT_EQ(f->open(tmp.str("rows.csv"), _File::READ), OK);
	for (const std::string &row : expected) {
		StringArray fields = call_bound(f.ptr(), "get_csv_line");
		std::string json = "[";
		// Rebuilds the text json.dumps prints so that whole rows compare as strings. Only quotes,
		// backslashes and newlines are escaped here, while json.dumps also escapes other control
		// characters and non-ASCII text, so the sample has to stay free of those.
		for (int i = 0; i < fields.size(); i++) {
			std::string field = utf8(fields[i]);
			std::string quoted;
			for (char c : field) {
				if (c == '"' || c == '\\')
					quoted += '\\';
				quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
			}
			json += (i ? ", \"" : "\"") + quoted + "\"";
		}
		EXPECT_EQ(json + "]", row);
	}
	// At the end of the file: one empty field.
	StringArray last = call_bound(f.ptr(), "get_csv_line");
	// Also shows that the loop used up the file: a record left over would come back here in place
	// of the empty field.
	ASSERT_EQ(last.size(), 1);
	EXPECT_EQ(utf8(last[0]), "");
}

TEST(ScriptFile, CsvRulesOfTheirOwn) {
	struct Row {
		std::string line;
		const char *delimiter;
		std::vector<std::string> fields;
	};
	// Quotes are counted over the record, and an odd count carries it past the line end. That is
	// why the row with a quote as delimiter, which has three, keeps the newline in "c\n", just as
	// the unclosed row does.
	const Row rows[] = {
		{ "a\"b,c\"d\n", ",", { "ab,cd" } }, // a quote mid-field switches quoting
		{ "x\"\"y,z\n", ",", { "x\"y", "z" } }, // doubled outside quotes too
		{ "\"\",x\n", ",", { "\"", "x" } }, // so an empty quoted field is one quote
		{ "\n", ",", { "" } },
		{ "a\tb;c\n", "\t", { "a", "b;c" } },
		{ "a;b\n", ";", { "a", "b" } },
		{ "a\"b\"\"c\n", "\"", { "a", "b", "", "c\n" } }, // a quote as the delimiter never quotes, but still counts
		{ "\"a,\"\"b\",c\n", ",", { "a,\"b", "c" } },
		{ "\"open\nstill, open\"\n", ",", { "open\nstill, open" } },
		{ "\"never closed\n", ",", { "never closed\n" } }, // the end of the file closes it
	};
	TempFolder tmp;
	for (const Row &r : rows) {
		SCOPED_TRACE(r.line);
		tmp.write("row", r.line);
		Ref<_File> f = new_file();
		ASSERT_EQ(f->open(tmp.str("row"), _File::READ), OK);
		StringArray got = call_bound(f.ptr(), "get_csv_line", { r.delimiter });
		std::vector<std::string> fields;
		for (int i = 0; i < got.size(); i++)
			fields.push_back(utf8(got[i]));
		EXPECT_EQ(fields, r.fields);
	}

	Ref<_File> f = new_file();
	ASSERT_EQ(f->open(tmp.str("row"), _File::READ), OK);
	ReportCapture capture;
	// A refused delimiter gives an array with no fields, unlike the single empty field of a blank
	// line or the end of the file. What the row file holds does not matter here.
	EXPECT_EQ(StringArray(call_bound(f.ptr(), "get_csv_line", { ", " })).size(), 0);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' delim.length()!=1 ' is true. returned: Vector<String>()" }));
}

TEST(ScriptFile, DigestsAgreeWithHashlibAndLeaveTheOpenFileAlone) {
	// The sizes lie on and next to 4096 and 32768, so hashing in pieces of either size meets both
	// a full last piece and a partial one; 0 covers a file with no piece at all.
	const size_t sizes[] = { 0, 1, 4095, 4096, 32767, 32768, 32769, 100000 };
	const char *peer = R"(
import hashlib, sys
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    print(hashlib.md5(data).hexdigest(), hashlib.sha256(data).hexdigest())
)";
	TempFolder tmp;
	std::vector<std::string> paths;
	for (size_t n : sizes) {
		std::string bytes(n, '\0');
		// The size is added in so that files differ from their first byte: with n = 4095 the bytes
		// start 255, 130. As 131 is odd, 256 bytes in a row are all different.
		for (size_t i = 0; i < n; i++)
			bytes[i] = (char)(i * 131 + n);
		std::string name = "d" + std::to_string(n);
		tmp.write(name, bytes);
		paths.push_back(tmp.at(name));
	}
	PythonRun run = run_python(peer, paths);
	ASSERT_EQ(run.status, 0) << run.out;
	std::vector<std::string> expected = lines_of(run.out);
	ASSERT_EQ(expected.size(), paths.size());

	Ref<_File> f = new_file();
	ASSERT_EQ(f->open(tmp.str("d100000"), _File::READ), OK);
	// The open file is among those digested. Its position would move if a digest read through this
	// handle, so finding 12345 again shows the two are independent.
	f->seek(12345);
	for (size_t i = 0; i < paths.size(); i++) {
		std::string md5 = utf8(call_bound(f.ptr(), "get_md5", { String::utf8(paths[i].c_str()) }));
		std::string sha = utf8(call_bound(f.ptr(), "get_sha256", { String::utf8(paths[i].c_str()) }));
		EXPECT_EQ(md5 + " " + sha, expected[i]) << paths[i];
	}
	EXPECT_EQ(utf8(call_bound(f.ptr(), "get_md5", { tmp.str("missing") })), "");
	EXPECT_EQ(f->get_pos(), 12345u);
	EXPECT_TRUE(f->is_open());
}

TEST(ScriptFile, FileExistsAsksThePacksAndTheDisk) {
	TempFolder tmp;
	tmp.write("on disk", "x");
	Ref<_File> f = new_file(); // never opened
	EXPECT_TRUE(bool(call_bound(f.ptr(), "file_exists", { tmp.str("on disk") })));
	EXPECT_FALSE(bool(call_bound(f.ptr(), "file_exists", { tmp.str("elsewhere") })));

	// Constructing PackedData is enough for file_exists to find its entries; it is not handed to
	// f. The entry alone counts: no pack.pck is written, and the null source is not needed to
	// answer.
	PackedData packs;
	packs.add_path("pack.pck", "res://only/in/the/pack.txt", 100, 4, nullptr, nullptr);
	EXPECT_TRUE(bool(call_bound(f.ptr(), "file_exists", { "res://only/in/the/pack.txt" })));
	EXPECT_FALSE(bool(call_bound(f.ptr(), "file_exists", { "res://only/in/the/other.txt" })));
}
