// The script-facing file's encrypted opens: both key forms written and read
// back through the bound methods, the password form against openssl, the
// wrapper's mode chosen from the mode value, refused keys that leave the file
// alone, the wrapper's errors ending the object closed, and the byte order of
// the header following the plain handle while the wrapper's values stay
// little-endian.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/method_bind.h"
#include "core/print_string.h"
#include "tests/core/bind/bind_helpers.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"

namespace {

/* The wrapper prints its header fields as it reads them: kept off the log. */
struct Quiet {
	bool saved = _print_line_enabled;
	Quiet() { _print_line_enabled = false; }
	~Quiet() { _print_line_enabled = saved; }
};

const char *const KEY_TEXT = "0123456789abcdefghijklmnopqrstuv"; // 32 bytes

ByteArray key_bytes(const std::string &p_key) {
	ByteArray out;
	for (char c : p_key)
		out.push_back((uint8_t)c);
	return out;
}

Vector<uint8_t> key_vector(const std::string &p_key) {
	Vector<uint8_t> out;
	for (char c : p_key)
		out.push_back((uint8_t)c);
	return out;
}

std::string hex_text(const std::string &p_bytes) {
	return hex_of(std::vector<uint8_t>(p_bytes.begin(), p_bytes.end()));
}

/* One of the two encrypted opens, by name, with the key or the password. */
struct KeyForm {
	const char *method;
	Variant secret;
	std::string aes_key; // the 32 bytes the wrapper encrypts with
};

std::vector<KeyForm> key_forms() {
	// MD5("hunter2") = 2ab96390c7dbe3439de74d0c9b0b1767: the password's key is
	// those 32 ASCII digits.
	return {
		{ "open_encrypted", key_bytes(KEY_TEXT), KEY_TEXT },
		{ "open_encrypted_with_pass", String("hunter2"), "2ab96390c7dbe3439de74d0c9b0b1767" },
	};
}

Error open_with(Object *p_file, const KeyForm &p_form, const String &p_path, int p_mode) {
	return Error(int(call_bound(p_file, p_form.method, { p_path, p_mode, p_form.secret })));
}

} // namespace

TEST(ScriptFileEncrypted, BothKeyFormsWriteAndReadBackInEveryReadingMode) {
	TempFolder tmp;
	Quiet quiet;
	for (const KeyForm &form : key_forms()) {
		SCOPED_TRACE(form.method);
		Ref<_File> f(memnew(_File));
		ASSERT_EQ(open_with(f.ptr(), form, tmp.str("e"), _File::WRITE), OK);
		EXPECT_TRUE(f->is_open());
		call_bound(f.ptr(), "store_32", { 0x01020304 });
		call_bound(f.ptr(), "store_var", { String("a value") });
		call_bound(f.ptr(), "store_line", { String("a line") });
		f->close();

		// Encrypted under the key the form names: openssl finds the plaintext.
		std::string file = tmp.read("e");
		ASSERT_GE(file.size(), 32u);
		EXPECT_EQ(file.substr(0, 4), "KXEC");
		EXPECT_EQ(file.find("a line"), std::string::npos);
		tmp.write("cipher", file.substr(32));
		PeerResult dec = run_peer_merged({ "openssl", "enc", "-d", "-aes-256-ecb", "-nopad", "-K", hex_text(form.aes_key), "-in", tmp.at("cipher"), "-out", tmp.at("plain") });
		ASSERT_EQ(dec.exit_code, 0) << dec.out;
		std::string plain = tmp.read("plain");
		EXPECT_EQ(plain.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
		EXPECT_NE(plain.find("a line\n"), std::string::npos);

		// Every mode other than WRITE opens the wrapper for reading.
		for (int mode : { (int)_File::READ, (int)_File::READ_WRITE }) {
			SCOPED_TRACE(mode);
			ASSERT_EQ(open_with(f.ptr(), form, tmp.str("e"), mode), OK);
			EXPECT_EQ(int64_t(call_bound(f.ptr(), "get_32")), 0x01020304);
			EXPECT_EQ(String(call_bound(f.ptr(), "get_var")), "a value");
			EXPECT_EQ(String(call_bound(f.ptr(), "get_line")), "a line");
			EXPECT_EQ(int(call_bound(f.ptr(), "get_error")), (int)OK);
			f->close();
			EXPECT_EQ(tmp.read("e"), file); // reading leaves it as it was
		}
	}
}

TEST(ScriptFileEncrypted, RefusedKeysLeaveTheFileUntouched) {
	TempFolder tmp;
	Quiet quiet;
	tmp.write("existing", "keep these bytes");
	const std::string keys[] = { "", "short", std::string(31, 'k'), std::string(33, 'k') };
	for (const std::string &key : keys) {
		SCOPED_TRACE(key.size());
		for (int mode : { (int)_File::WRITE, (int)_File::WRITE_READ, (int)_File::READ }) {
			SCOPED_TRACE(mode);
			Ref<_File> f(memnew(_File));
			ASSERT_EQ(f->open(tmp.str("open before"), _File::WRITE), OK);
			f->store_string("written before");
			ReportCapture capture;
			EXPECT_EQ(int(call_bound(f.ptr(), "open_encrypted", { tmp.str("existing"), mode, key_bytes(key) })), (int)ERR_INVALID_PARAMETER);
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_key.size() != 32 ' is true. returned: ERR_INVALID_PARAMETER" }));
			EXPECT_FALSE(f->is_open());
			EXPECT_EQ(f->get_error(), ERR_UNCONFIGURED);
			EXPECT_EQ(int(call_bound(f.ptr(), "open_encrypted", { tmp.str("missing"), mode, key_bytes(key) })), (int)ERR_INVALID_PARAMETER);
			EXPECT_EQ(tmp.read("existing"), "keep these bytes");
			EXPECT_FALSE(tmp.exists("missing"));
			EXPECT_EQ(tmp.read("open before"), "written before"); // closed first
		}
	}
}

/* A value store_var refuses gives the save up through the wrapper as on a
 * plain file: under backup saves the file it would replace stays whole. */
TEST(ScriptFileEncrypted, ARefusedValueLeavesTheOldFileUnderBackupSaves) {
	TempFolder tmp;
	Quiet quiet;
	Variant deep = 1;
	for (int i = 0; i <= MAX_NESTING_DEPTH; i++) {
		Array a;
		a.push_back(deep);
		deep = a;
	}
	for (const KeyForm &form : key_forms()) {
		SCOPED_TRACE(form.method);
		tmp.write("values", "old bytes");
		Ref<_File> f(memnew(_File));
		FileAccess::set_backup_save(true);
		const Error opened = open_with(f.ptr(), form, tmp.str("values"), _File::WRITE);
		FileAccess::set_backup_save(false);
		ASSERT_EQ(opened, OK);
		f->store_var(1);
		{
			ReportCapture capture;
			f->store_var(deep);
			EXPECT_FALSE(capture.empty());
		}
		EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
		f->close();
		EXPECT_EQ(tmp.read("values"), "old bytes");
	}
}

TEST(ScriptFileEncrypted, WrapperErrorsEndTheObjectClosed) {
	TempFolder tmp;
	Quiet quiet;
	tmp.write("plain", "not an encrypted file at all, just text");
	{
		Ref<_File> f(memnew(_File));
		ASSERT_EQ(open_with(f.ptr(), key_forms()[0], tmp.str("sealed"), _File::WRITE), OK);
		f->store_string("sealed text");
	}
	std::string sealed = tmp.read("sealed");
	tmp.write("truncated", sealed.substr(0, sealed.size() - 1));

	ByteArray wrong = key_bytes(std::string(32, 'w'));
	struct Row {
		const char *method;
		const char *path;
		int mode;
		Variant secret;
		Error expected;
		bool wrapper_reports; // the plain open's failures are silent
	};
	const Row rows[] = {
		{ "open_encrypted", "sealed", _File::READ, wrong, ERR_FILE_CORRUPT, true },
		{ "open_encrypted_with_pass", "sealed", _File::READ, String("not the password"), ERR_FILE_CORRUPT, true },
		{ "open_encrypted", "truncated", _File::READ, key_bytes(KEY_TEXT), ERR_FILE_CORRUPT, true },
		{ "open_encrypted", "plain", _File::READ, key_bytes(KEY_TEXT), ERR_FILE_UNRECOGNIZED, true },
		{ "open_encrypted_with_pass", "plain", _File::READ_WRITE, String("hunter2"), ERR_FILE_UNRECOGNIZED, true },
		{ "open_encrypted", "missing", _File::READ, key_bytes(KEY_TEXT), ERR_FILE_CANT_OPEN, false },
		{ "open_encrypted_with_pass", "missing", _File::READ, String("hunter2"), ERR_FILE_CANT_OPEN, false },
		{ "open_encrypted", "sealed", 5, key_bytes(KEY_TEXT), ERR_INVALID_PARAMETER, false },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(std::string(r.method) + " " + r.path);
		Ref<_File> f(memnew(_File));
		ASSERT_EQ(f->open(tmp.str("sealed"), _File::READ), OK);
		ReportCapture capture;
		EXPECT_EQ(int(call_bound(f.ptr(), r.method, { tmp.str(r.path), r.mode, r.secret })), (int)r.expected);
		EXPECT_FALSE(f->is_open());
		EXPECT_EQ(f->get_error(), ERR_UNCONFIGURED);
		EXPECT_EQ(!capture.empty(), r.wrapper_reports);
	}
	EXPECT_EQ(tmp.read("sealed"), sealed);
	EXPECT_EQ(tmp.read("plain"), "not an encrypted file at all, just text");
	EXPECT_FALSE(tmp.exists("missing"));
}

TEST(ScriptFileEncrypted, TheHeaderFollowsThePlainHandlesByteOrder) {
	TempFolder tmp;
	Quiet quiet;
	Ref<_File> f(memnew(_File));
	f->set_endian_swap(true);
	ASSERT_EQ(f->open_encrypted(tmp.str("big"), _File::WRITE, key_vector(KEY_TEXT)), OK);
	f->store_32(1); // the wrapper itself was given no flag: little-endian
	f->close();
	EXPECT_TRUE(f->get_endian_swap()); // the object's own flag, kept for the next file

	std::string file = tmp.read("big");
	ASSERT_GE(file.size(), 32u);
	EXPECT_EQ(file.substr(0, 8), std::string("CEXK\0\0\0\x01", 8));
	EXPECT_EQ(hex_text(file.substr(24, 8)), "0000000000000004");
	tmp.write("cipher", file.substr(32));
	PeerResult dec = run_peer_merged({ "openssl", "enc", "-d", "-aes-256-ecb", "-nopad", "-K", hex_text(KEY_TEXT), "-in", tmp.at("cipher"), "-out", tmp.at("plain") });
	ASSERT_EQ(dec.exit_code, 0) << dec.out;
	EXPECT_EQ(tmp.read("plain").substr(0, 4), std::string("\x01\0\0\0", 4));

	ASSERT_EQ(f->open_encrypted(tmp.str("big"), _File::READ, key_vector(KEY_TEXT)), OK);
	EXPECT_EQ(f->get_32(), 1u);
	f->close();
	f->set_endian_swap(false);
	ReportCapture capture;
	EXPECT_EQ(f->open_encrypted(tmp.str("big"), _File::READ, key_vector(KEY_TEXT)), ERR_FILE_UNRECOGNIZED);
}

TEST(ScriptFileEncrypted, TheEncryptedOpensAreBoundFirstWithoutDefaults) {
	const char *const first[] = { "open_encrypted", "open_encrypted_with_pass", "open" };
	int previous = -1;
	for (const char *name : first) {
		MethodBind *mb = ObjectTypeDB::get_method("_File", name);
		ASSERT_NE(mb, nullptr) << name;
		EXPECT_GT(mb->get_method_id(), previous) << name;
		previous = mb->get_method_id();
		EXPECT_EQ(mb->get_default_argument_count(), 0) << name;
	}
	for (const char *later : { "close", "get_csv_line", "file_exists" })
		EXPECT_GT(ObjectTypeDB::get_method("_File", later)->get_method_id(), previous) << later;
	EXPECT_EQ(ObjectTypeDB::get_method("_File", "open_encrypted")->get_argument_count(), 3);
}
