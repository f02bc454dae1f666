/* The script key and the two places it comes from. The build's default is a
 * compile definition of this file alone; the operator's value comes from the
 * environment. Every copy handed out and every parsed buffer is cleansed. */
#include "core/io/script_encryption_key.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#ifndef TARVO_SCRIPT_ENCRYPTION_KEY_DEFAULT
#define TARVO_SCRIPT_ENCRYPTION_KEY_DEFAULT ""
#endif

static const char *const ENV_NAME = "TARVO_SCRIPT_ENCRYPTION_KEY";

static uint8_t script_encryption_key[ScriptEncryptionKey::KEY_SIZE] = {};

static int _hex_value(char p_c) {
	if (p_c >= '0' && p_c <= '9')
		return p_c - '0';
	if (p_c >= 'a' && p_c <= 'f')
		return p_c - 'a' + 10;
	if (p_c >= 'A' && p_c <= 'F')
		return p_c - 'A' + 10;
	return -1;
}

Error ScriptEncryptionKey::parse_hex(const char *p_hex, uint8_t r_key[KEY_SIZE]) {
	memset(r_key, 0, KEY_SIZE);
	if (!p_hex)
		return ERR_INVALID_PARAMETER;
	for (int i = 0; i < KEY_SIZE * 2; i++) {
		if (p_hex[i] == 0 || _hex_value(p_hex[i]) < 0) {
			wipe(r_key, KEY_SIZE);
			return ERR_INVALID_PARAMETER;
		}
		r_key[i / 2] = uint8_t((r_key[i / 2] << 4) | _hex_value(p_hex[i]));
	}
	if (p_hex[KEY_SIZE * 2] != 0) {
		wipe(r_key, KEY_SIZE);
		return ERR_INVALID_PARAMETER;
	}
	return OK;
}

/* The build's default; the configuration accepts only 64 digits or nothing,
 * and nothing stands for 32 zero bytes. */
static void _load_default() {
	const char *text = TARVO_SCRIPT_ENCRYPTION_KEY_DEFAULT;
	if (text[0] == 0 || ScriptEncryptionKey::parse_hex(text, script_encryption_key) != OK)
		memset(script_encryption_key, 0, sizeof(script_encryption_key));
}

// The default is in place before anything can read the key.
static const bool script_encryption_key_loaded = (_load_default(), true);

Error ScriptEncryptionKey::setup_from_environment() {
	char *value = getenv(ENV_NAME);
	if (!value)
		return OK;
	uint8_t key[KEY_SIZE];
	const Error err = parse_hex(value, key);
	// The value leaves the process's memory and the environment of children.
	wipe(value, strlen(value));
	unsetenv(ENV_NAME);
	if (err != OK)
		return err;
	set(key);
	wipe(key, KEY_SIZE);
	return OK;
}

void ScriptEncryptionKey::set(const uint8_t p_key[KEY_SIZE]) {
	memcpy(script_encryption_key, p_key, KEY_SIZE);
}

void ScriptEncryptionKey::reset() {
	_load_default();
}

Vector<uint8_t> ScriptEncryptionKey::copy() {
	(void)script_encryption_key_loaded;
	Vector<uint8_t> key;
	if (key.resize(KEY_SIZE) != OK)
		return key;
	memcpy(key.ptr(), script_encryption_key, KEY_SIZE);
	return key;
}

void ScriptEncryptionKey::wipe(Vector<uint8_t> &r_key) {
	if (r_key.size())
		wipe(r_key.ptr(), r_key.size());
	r_key.clear();
}

void ScriptEncryptionKey::wipe(void *p_bytes, size_t p_size) {
	if (p_bytes && p_size)
		OPENSSL_cleanse(p_bytes, p_size);
}
