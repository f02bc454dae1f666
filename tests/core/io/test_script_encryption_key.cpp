/* The script key: the hexadecimal forms accepted and refused, the key from
 * the environment (read once, wiped from it, a malformed value refused with
 * the key unchanged), and the copies handed out. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/io/script_encryption_key.h"
#include "tests/support/report_capture.h"

namespace {

std::string hex_of(const Vector<uint8_t> &p_key) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (int i = 0; i < p_key.size(); i++) {
		out += digits[p_key[i] >> 4];
		out += digits[p_key[i] & 15];
	}
	return out;
}

const char *const KEY_A = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

/* Restores the key and the environment variable. */
class ScriptEncryptionKeyTest : public testing::Test {
protected:
	void TearDown() override {
		unsetenv("TARVO_SCRIPT_ENCRYPTION_KEY");
		ScriptEncryptionKey::reset();
	}
};

TEST_F(ScriptEncryptionKeyTest, HexForms) {
	const struct {
		std::string text;
		bool ok;
	} rows[] = {
		{ KEY_A, true },
		{ "FFEEDDCCBBAA99887766554433221100ffeeddccbbaa99887766554433221100", true },
		{ std::string(KEY_A).substr(0, 62), false }, // short
		{ std::string(KEY_A) + "0", false }, // long
		{ std::string(KEY_A).substr(0, 63) + "g", false },
		{ " " + std::string(KEY_A).substr(1), false },
		{ std::string(KEY_A).substr(0, 63) + "\n", false },
		{ "", false },
	};
	for (const auto &row : rows) {
		uint8_t key[ScriptEncryptionKey::KEY_SIZE];
		memset(key, 0xAA, sizeof(key));
		EXPECT_EQ(ScriptEncryptionKey::parse_hex(row.text.c_str(), key), row.ok ? OK : ERR_INVALID_PARAMETER) << row.text;
		if (row.ok) {
			Vector<uint8_t> v;
			v.resize(32);
			memcpy(v.ptr(), key, 32);
			std::string lower = row.text;
			for (char &c : lower)
				c = char(tolower(c));
			EXPECT_EQ(hex_of(v), lower);
		} else {
			for (uint8_t b : key)
				EXPECT_EQ(b, 0) << row.text; // nothing of a refused text is kept
		}
	}
	uint8_t key[ScriptEncryptionKey::KEY_SIZE];
	EXPECT_EQ(ScriptEncryptionKey::parse_hex(nullptr, key), ERR_INVALID_PARAMETER);
}

TEST_F(ScriptEncryptionKeyTest, DefaultOfThisBuild) {
	// The test build is configured without a key: 32 zero bytes.
	EXPECT_EQ(hex_of(ScriptEncryptionKey::copy()), std::string(64, '0'));
}

TEST_F(ScriptEncryptionKeyTest, FromTheEnvironment) {
	const std::string before = hex_of(ScriptEncryptionKey::copy());
	EXPECT_EQ(ScriptEncryptionKey::setup_from_environment(), OK); // unset: unchanged
	EXPECT_EQ(hex_of(ScriptEncryptionKey::copy()), before);

	setenv("TARVO_SCRIPT_ENCRYPTION_KEY", KEY_A, 1);
	EXPECT_EQ(ScriptEncryptionKey::setup_from_environment(), OK);
	EXPECT_EQ(hex_of(ScriptEncryptionKey::copy()), KEY_A);
	EXPECT_EQ(getenv("TARVO_SCRIPT_ENCRYPTION_KEY"), nullptr); // children never see it

	ReportCapture capture(false);
	setenv("TARVO_SCRIPT_ENCRYPTION_KEY", "not a key", 1);
	EXPECT_EQ(ScriptEncryptionKey::setup_from_environment(), ERR_INVALID_PARAMETER);
	EXPECT_EQ(hex_of(ScriptEncryptionKey::copy()), KEY_A);
	EXPECT_EQ(getenv("TARVO_SCRIPT_ENCRYPTION_KEY"), nullptr);
	EXPECT_TRUE(capture.empty()); // nothing about the key is reported from here

	ScriptEncryptionKey::reset();
	EXPECT_EQ(hex_of(ScriptEncryptionKey::copy()), before);
}

TEST_F(ScriptEncryptionKeyTest, CopiesAreWiped) {
	Vector<uint8_t> key = ScriptEncryptionKey::copy();
	ASSERT_EQ(key.size(), 32);
	ScriptEncryptionKey::wipe(key);
	EXPECT_EQ(key.size(), 0);
	uint8_t bytes[4] = { 1, 2, 3, 4 };
	ScriptEncryptionKey::wipe(bytes, sizeof(bytes));
	for (uint8_t b : bytes)
		EXPECT_EQ(b, 0);
}

} // namespace
