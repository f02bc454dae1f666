/*
 * Tests an encrypted file wrapper by comparing it with the openssl command line tool and with
 * plain files. write_kxec and read_kxec open a base file, hand it to a FileAccessEncrypted with a
 * key and close it when done, and the tests look at the bytes on disk between the two. Those bytes
 * exist only after close, because the writer holds its data in memory until then. Other tests feed
 * altered headers and ciphertext to the reader, compare seeks with an unwrapped file, and place a
 * file with failing writes underneath.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/file_access_encrypted.h"
#include "tests/core/io/file_layers_helpers.h"
#include "tests/support/report_capture.h"

using namespace file_layers;

namespace {

// Copies the bytes as they are and keeps their count, with no padding or cutting to 32, so a test
// can build a key of the wrong size on purpose.
Vector<uint8_t> key_of(const std::string &p_bytes) {
	Vector<uint8_t> key;
	key.resize((int)p_bytes.size());
	if (!p_bytes.empty())
		memcpy(key.ptr(), p_bytes.data(), p_bytes.size());
	return key;
}

// Ten digits and the letters a to v make 32 bytes, the size of an AES-256 key. Adding or removing
// a character makes every open with it fail.
const std::string KEY = "0123456789abcdefghijklmnopqrstuv";

// Returns the error read after close, not before it, because the wrapped file is first written
// during close and a failed write can't show earlier.
Error write_kxec(const TempFolder &p_tmp, const std::string &p_name, const std::string &p_data, const Vector<uint8_t> &p_key) {
	FileAccess *base = FileAccess::open(p_tmp.str(p_name), FileAccess::WRITE);
	if (!base)
		return ERR_CANT_OPEN;
	FileAccessEncrypted fe;
	Error err = fe.open_and_parse(base, p_key, FileAccessEncrypted::MODE_WRITE);
	if (err != OK) {
		// A refused open has not taken the base file, so it is freed here. After a successful open
		// the wrapper owns it, and deleting it on that path would free it twice.
		memdelete(base);
		return err;
	}
	fe.store_buffer((const uint8_t *)p_data.data(), (int)p_data.size());
	fe.close();
	return fe.get_error();
}

/* The plaintext, or the error as text. */
std::string read_kxec(const TempFolder &p_tmp, const std::string &p_name, const Vector<uint8_t> &p_key, Error *r_err = nullptr) {
	FileAccess *base = FileAccess::open(p_tmp.str(p_name), FileAccess::READ);
	if (!base)
		return "<no file>";
	FileAccessEncrypted fe;
	Error err = fe.open_and_parse(base, p_key, FileAccessEncrypted::MODE_READ);
	if (r_err)
		*r_err = err;
	if (err != OK) {
		memdelete(base); // a failed open leaves the file to its caller
		// The error goes into the text as its number, so a comparison with expected plaintext
		// fails visibly and a test can also match the text itself.
		return "<error " + std::to_string(err) + ">";
	}
	std::string out = read_rest(&fe);
	fe.close();
	return out;
}

} // namespace

// The sizes sit on and around the 16-byte AES block: nothing at all, one byte, one short of a
// block, exactly one block, and the same around two blocks.
TEST(FileAccessEncrypted, BothWaysAgainstOpenSSL) {
	TempFolder tmp;
	PrintCapture quiet;
	for (int size : { 0, 1, 15, 16, 20, 31, 32 }) {
		SCOPED_TRACE(size);
		std::string data = sample_bytes(size, size + 3, 3);
		ASSERT_EQ(write_kxec(tmp, "e.kxec", data, key_of(KEY)), OK);
		std::string file = tmp.read("e.kxec");
		// Rounds up to whole blocks: 20 gives 35 / 16 = 2 blocks, so 32 bytes, while 16 stays 16
		// and 0 stays 0. The ciphertext follows a 32-byte header, made of the magic at 0, the mode
		// at 4, the MD5 at 8 and the plaintext length at 24.
		size_t padded = (size + 15) / 16 * 16;
		ASSERT_EQ(file.size(), 32 + padded);
		EXPECT_EQ(file.substr(0, 4), "KXEC");
		EXPECT_EQ(hex(file.substr(4, 4)), "01000000");
		uint64_t len;
		memcpy(&len, file.data() + 24, 8);
		EXPECT_EQ(len, (uint64_t)size);

		// OpenSSL decrypts the ciphertext and digests the plaintext as we did.
		tmp.write("cipher", file.substr(32));
		// The digest is taken over the data without its zero padding, so the unpadded bytes need a
		// file of their own.
		tmp.write("plain", data);
		// The blocks are filled with zeros, not with the padding openssl expects by default, so
		// -nopad is needed here. Without it openssl would look for its own padding at the end and
		// fail or cut bytes.
		CommandResult dec = run({ "openssl", "enc", "-d", "-aes-256-ecb", "-nopad", "-K", hex(KEY), "-in", tmp.at("cipher"), "-out", tmp.at("out") });
		ASSERT_EQ(dec.status, 0) << dec.out;
		EXPECT_EQ(tmp.read("out"), data + std::string(padded - size, '\0'));
		CommandResult dg = run({ "openssl", "dgst", "-md5", "-r", tmp.at("plain") });
		EXPECT_EQ(dg.out.substr(0, 32), hex(file.substr(8, 16)));

		// And the other way: OpenSSL encrypts, we read.
		tmp.write("padded", data + std::string(padded - size, '\0'));
		// With -nopad openssl refuses input that is not a multiple of 16 bytes, which is why the
		// zeros were added to the file beforehand.
		CommandResult enc = run({ "openssl", "enc", "-aes-256-ecb", "-nopad", "-K", hex(KEY), "-in", tmp.at("padded"), "-out", tmp.at("cipher2") });
		ASSERT_EQ(enc.status, 0) << enc.out;
		std::string digest;
		// Turns the 32 hex digits back into 16 raw bytes, two digits at a time: "2a" becomes the
		// single byte 0x2a.
		for (size_t i = 0; i < 32; i += 2)
			digest += (char)std::stoi(dg.out.substr(i, 2), nullptr, 16);
		// The explicit count of 4 keeps the three zero bytes of the mode; a string built from the
		// literal alone would stop after the first byte.
		std::string made = "KXEC" + std::string("\x01\0\0\0", 4) + digest + std::string((const char *)&len, 8) + tmp.read("cipher2");
		tmp.write("made.kxec", made);
		EXPECT_EQ(read_kxec(tmp, "made.kxec", key_of(KEY)), data);
	}
}

// Writes with a password, then reads the same file with the derived key given directly and again
// with the password, so both ways of opening must agree on the key.
TEST(FileAccessEncrypted, PasswordKeysAreTheHexDigitsOfTheirMD5) {
	TempFolder tmp;
	PrintCapture quiet;
	FileAccess *base = FileAccess::open(tmp.str("p.kxec"), FileAccess::WRITE);
	ASSERT_NE(base, nullptr);
	FileAccessEncrypted fe;
	ASSERT_EQ(fe.open_and_parse_password(base, "hunter2", FileAccessEncrypted::MODE_WRITE), OK);
	fe.store_string("the secret");
	fe.close();

	// MD5("hunter2") = 2ab96390c7dbe3439de74d0c9b0b1767: the key is those 32 ASCII digits.
	const std::string digits = "2ab96390c7dbe3439de74d0c9b0b1767";
	EXPECT_EQ(read_kxec(tmp, "p.kxec", key_of(digits)), "the secret");
	tmp.write("cipher", tmp.read("p.kxec").substr(32));
	CommandResult dec = run({ "openssl", "enc", "-d", "-aes-256-ecb", "-nopad", "-K", hex(digits), "-in", tmp.at("cipher"), "-out", tmp.at("out") });
	ASSERT_EQ(dec.status, 0) << dec.out;
	// The text has 10 bytes, so 6 zeros fill its only block. The reader drops them by using the
	// length in the header.
	EXPECT_EQ(tmp.read("out"), std::string("the secret") + std::string(6, '\0'));

	base = FileAccess::open(tmp.str("p.kxec"), FileAccess::READ);
	FileAccessEncrypted rd;
	ASSERT_EQ(rd.open_and_parse_password(base, "hunter2", FileAccessEncrypted::MODE_READ), OK);
	EXPECT_EQ(read_rest(&rd), "the secret");
	rd.close();
	Error err;
	// A wrong key still decrypts to some bytes; it is the digest in the header that no longer
	// matches them, which turns the result into an error instead of garbage.
	EXPECT_EQ(read_kxec(tmp, "p.kxec", key_of(KEY), &err), "<error 16>"); // another key
}

TEST(FileAccessEncrypted, DamagedFilesAndBadCallsAreRefused) {
	TempFolder tmp;
	ASSERT_EQ(write_kxec(tmp, "good", "twenty bytes of text", key_of(KEY)), OK);
	const std::string good = tmp.read("good");
	// A null report means that the report is not checked for that case, not that none is expected.
	struct Case {
		const char *what;
		std::string file;
		Error err;
		const char *report;
	};
	std::string huge = good, mode0 = good, mode2 = good, magic = good, flipped = good, longer = good;
	// Adding 15 to 2^64 - 8 wraps around to 7, which rounds to 0 blocks, so a check made only on
	// the rounded size would let this length through. The good file has 20 bytes of text in 32
	// bytes of ciphertext; a length of 33 would need 48.
	uint64_t big = 0xFFFFFFFFFFFFFFF8ull, more = 33;
	memcpy(&huge[24], &big, 8);
	memcpy(&longer[24], &more, 8);
	mode0[4] = 0;
	mode2[4] = 2;
	magic[0] = 'Q';
	// Byte 40 lies in the first cipher block, which covers 32 to 47. One changed bit there leaves
	// every header field valid, so only the digest can catch it.
	flipped[40] ^= 1;
	const Case cases[] = {
		{ "the file as written", good, OK, nullptr },
		{ "a length of 2^64 - 8", huge, ERR_FILE_CORRUPT, nullptr },
		{ "a length past the ciphertext", longer, ERR_FILE_CORRUPT, nullptr },
		{ "a cut ciphertext", good.substr(0, good.size() - 1), ERR_FILE_CORRUPT, "Condition ' blen!=ds ' is true. returned: ERR_FILE_CORRUPT" },
		{ "a changed ciphertext", flipped, ERR_FILE_CORRUPT, "Condition ' String::md5(md5.digest)!=String::md5(md5d) ' is true. returned: ERR_FILE_CORRUPT" },
		{ "mode 0", mode0, ERR_FILE_CORRUPT, "Condition ' mode==0 ' is true. returned: ERR_FILE_CORRUPT" },
		{ "mode 2", mode2, ERR_FILE_CORRUPT, "Index mode out of size (MODE_MAX)." },
		{ "another magic", magic, ERR_FILE_UNRECOGNIZED, nullptr },
		{ "a header cut short", good.substr(0, 20), ERR_FILE_CORRUPT, nullptr },
		{ "trailing bytes are ignored", good + "junk", OK, nullptr },
	};
	for (const Case &c : cases) {
		tmp.write("bad", c.file);
		ReportCapture capture;
		PrintCapture prints;
		Error err;
		std::string got = read_kxec(tmp, "bad", key_of(KEY), &err);
		EXPECT_EQ(err, c.err) << c.what;
		if (c.err == OK) {
			EXPECT_EQ(got, "twenty bytes of text") << c.what;
		}
		if (c.report) {
			ASSERT_FALSE(capture.empty()) << c.what;
			EXPECT_EQ(capture.last().error, c.report) << c.what;
		}
		ASSERT_FALSE(prints.lines.empty());
		// The magic is printed as a little-endian number before it is judged, so even the refused
		// file prints it. Its first character is the lowest byte, hence replacing 'K' by 'Q' just
		// adds their difference.
		EXPECT_EQ(prints.lines[0], "MAGIC: " + std::to_string(c.file[0] == 'Q' ? 0x4345584Bu - 'K' + 'Q' : 0x4345584Bu)) << c.what;
		if (c.err == OK) {
			EXPECT_EQ(prints.lines, (std::vector<std::string>{ "MAGIC: 1128618059", "MODE: 1" }));
		}
	}

	// Keys of the wrong size, and a second open.
	ReportCapture capture;
	FileAccess *base = FileAccess::open(tmp.str("good"), FileAccess::READ);
	ASSERT_NE(base, nullptr);
	FileAccessEncrypted fe;
	// Keys of 31 and 33 bytes are tried on the same base file that is opened properly afterwards,
	// which works only because a refused key leaves both the wrapper and the base untouched.
	EXPECT_EQ(fe.open_and_parse(base, key_of(KEY.substr(0, 31)), FileAccessEncrypted::MODE_READ), ERR_INVALID_PARAMETER);
	EXPECT_EQ(fe.open_and_parse(base, key_of(KEY + "w"), FileAccessEncrypted::MODE_READ), ERR_INVALID_PARAMETER);
	EXPECT_FALSE(fe.is_open());
	{
		PrintCapture prints;
		ASSERT_EQ(fe.open_and_parse(base, key_of(KEY), FileAccessEncrypted::MODE_READ), OK);
	}
	FileAccess *other = FileAccess::open(tmp.str("good"), FileAccess::READ);
	EXPECT_EQ(fe.open_and_parse(other, key_of(KEY), FileAccessEncrypted::MODE_READ), ERR_ALREADY_IN_USE);
	memdelete(other);
	// The stringized condition shows __null because g++ expands NULL to it, so this text depends
	// on the compiler.
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' p_key.size()!=32 ' is true. returned: ERR_INVALID_PARAMETER", "Condition ' p_key.size()!=32 ' is true. returned: ERR_INVALID_PARAMETER", "Condition ' file!=__null ' is true. returned: ERR_ALREADY_IN_USE" }));
}

TEST(FileAccessEncrypted, PositionsAndWriting) {
	TempFolder tmp;
	PrintCapture quiet;
	FileAccess *base = FileAccess::open(tmp.str("w"), FileAccess::WRITE);
	FileAccessEncrypted fe;
	ASSERT_EQ(fe.open_and_parse(base, key_of(KEY), FileAccessEncrypted::MODE_WRITE), OK);
	fe.store_buffer((const uint8_t *)"abcdefgh", 8);
	fe.seek(2);
	// Position 2 takes the X and moves on to 3. The next six bytes fill 3 to 8, so five replace
	// old ones and the last extends the length from 8 to 9, giving "abXYZ0123".
	fe.store_8('X');
	fe.store_buffer((const uint8_t *)"YZ0123", 6); // overwrites, then grows
	EXPECT_EQ(fe.get_len(), 9u);
	fe.seek(100);
	EXPECT_EQ(fe.get_pos(), 100u);
	EXPECT_EQ(fe.get_len(), 9u); // a seek alone grows nothing
	fe.seek(9);
	{
		ReportCapture capture;
		EXPECT_EQ(fe.get_8(), 0);
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' writing ' is true. returned: 0" });
	}
	EXPECT_EQ(tmp.read("w"), ""); // nothing is written before close
	fe.close();
	EXPECT_FALSE(fe.is_open());

	base = FileAccess::open(tmp.str("w"), FileAccess::READ);
	FileAccessEncrypted rd;
	ASSERT_EQ(rd.open_and_parse(base, key_of(KEY), FileAccessEncrypted::MODE_READ), OK);
	EXPECT_EQ(read_rest(&rd), "abXYZ0123");
	// Seeking past the end while reading keeps the position and leaves the end flag clear; the
	// flag is raised by the read that finds no data.
	rd.seek(50);
	EXPECT_EQ(rd.get_pos(), 50u);
	EXPECT_FALSE(rd.eof_reached());
	EXPECT_EQ(rd.get_8(), 0);
	EXPECT_TRUE(rd.eof_reached());
	EXPECT_EQ(rd.get_error(), ERR_FILE_EOF);
	// 9 - 2 = 7, where the '2' stands. That leaves one byte, so the request for 8 returns 1 and
	// sets the flag again.
	rd.seek_end(-2);
	EXPECT_FALSE(rd.eof_reached());
	EXPECT_EQ(rd.get_8(), '2');
	uint8_t buf[8];
	EXPECT_EQ(rd.get_buffer(buf, 8), 1);
	EXPECT_TRUE(rd.eof_reached());
	{
		ReportCapture capture;
		rd.store_8('q');
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' !writing ' is true." });
	}
	// The refused store is told as a plain file opened for reading tells it.
	EXPECT_EQ(rd.get_error(), ERR_FILE_CANT_WRITE);
	// A seek clears the end flag but not a write error: even after a successful read the refused
	// store is still reported.
	rd.seek(0);
	EXPECT_EQ(rd.get_8(), 'a');
	EXPECT_EQ(rd.get_error(), ERR_FILE_CANT_WRITE);
	{
		FileAccess *plain = FileAccess::open(tmp.str("w"), FileAccess::READ);
		ASSERT_NE(plain, nullptr);
		plain->store_8('q');
		plain->seek(0);
		EXPECT_EQ(plain->get_error(), ERR_FILE_CANT_WRITE);
		memdelete(plain);
	}
	EXPECT_EQ(rd.reopen(tmp.str("w"), FileAccess::READ), OK); // does nothing
	EXPECT_TRUE(rd.file_exists(tmp.str("w")));
	EXPECT_FALSE(rd.file_exists(tmp.str("none")));
}

// Seeks past the end and before the start, then writes, give the bytes and
// positions a plain file gives.
TEST(FileAccessEncrypted, SeeksAsAPlainFileDoes) {
	TempFolder tmp;
	PrintCapture quiet;
	// The size is stored beside the text because several expected strings contain zero bytes, at
	// which a plain C string would end.
	const struct {
		const char *name;
		int64_t seek; // after "abc" is written and a seek to 1
		bool from_end;
		uint64_t pos; // then
		const char *bytes; // after "X" is written there
		size_t size;
	} rows[] = {
		{ "inside", 2, false, 2, "abX", 3 },
		{ "at the end", 3, false, 3, "abcX", 4 },
		{ "past the end", 6, false, 6, "abc\0\0\0X", 7 },
		{ "before the start", -1, false, 1, "aXc", 3 },
		{ "past the end, from the end", 2, true, 5, "abc\0\0X", 6 },
		{ "before the start, from the end", -5, true, 1, "aXc", 3 },
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		const std::string want(r.bytes, r.size);
		for (bool encrypted : { false, true }) {
			FileAccess *base = FileAccess::open(tmp.str("f"), FileAccess::WRITE);
			ASSERT_NE(base, nullptr);
			FileAccessEncrypted fe;
			FileAccess *f = base;
			if (encrypted) {
				ASSERT_EQ(fe.open_and_parse(base, key_of(KEY), FileAccessEncrypted::MODE_WRITE), OK);
				f = &fe;
			}
			f->store_buffer((const uint8_t *)"abc", 3);
			// Position 1 differs from every valid target in the table, so a refused seek can be
			// recognised by the position staying at 1 and the X landing on the 'b'.
			f->seek(1);
			if (r.from_end)
				f->seek_end(r.seek);
			else
				f->seek((uint64_t)r.seek);
			EXPECT_EQ(f->get_pos(), r.pos) << (encrypted ? "encrypted" : "plain");
			f->store_8('X');
			if (encrypted)
				fe.close();
			else
				memdelete(base);
			EXPECT_EQ(encrypted ? read_kxec(tmp, "f", key_of(KEY)) : tmp.read("f"), want) << (encrypted ? "encrypted" : "plain");
		}
	}
}

namespace {
// A wrapped file whose every write fails, as a full disk would.
class FailingFile : public FileAccess {
	// Opening succeeds and store_8 drops its byte; the failure shows only through get_error, since
	// a store returns nothing.
	virtual Error _open(const String &, int) override { return OK; }
	virtual uint64_t _get_modified_time(const String &) override { return 0; }

public:
	bool open = true;
	virtual void close() override { open = false; }
	virtual bool is_open() const override { return open; }
	virtual void seek(uint64_t) override {}
	virtual void seek_end(int64_t) override {}
	virtual uint64_t get_pos() const override { return 0; }
	virtual uint64_t get_len() const override { return 0; }
	virtual bool eof_reached() const override { return false; }
	virtual uint8_t get_8() const override { return 0; }
	virtual Error get_error() const override { return ERR_FILE_CANT_WRITE; }
	virtual void store_8(uint8_t) override {}
	virtual bool file_exists(const String &) override { return false; }
};
} // namespace

// Storing goes to memory and can't fail here. Close is where the wrapped file's error surfaces, as
// exactly one report, and get_error must still return it once the file is closed.
TEST(FileAccessEncrypted, WriteErrorsOfTheWrappedFileAreReportedAtClose) {
	FileAccessEncrypted fe;
	ASSERT_EQ(fe.open_and_parse(memnew(FailingFile), key_of(KEY), FileAccessEncrypted::MODE_WRITE), OK);
	fe.store_string("lost");
	ReportCapture capture;
	fe.close();
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(fe.get_error(), ERR_FILE_CANT_WRITE);
}
