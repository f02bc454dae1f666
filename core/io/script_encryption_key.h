/* The engine's key of encrypted compiled scripts (".kxe"): 32 raw bytes. The
 * build gives the default (the TARVO_SCRIPT_ENCRYPTION_KEY CMake setting, 64
 * hexadecimal digits; 32 zero bytes when unset); start-up may replace it once
 * with the operator's TARVO_SCRIPT_ENCRYPTION_KEY environment value. Readers
 * take a copy and wipe it after use; the key is never printed or logged. It
 * is written only during start-up and shutdown, so reads need no lock. */
#ifndef SCRIPT_ENCRYPTION_KEY_H
#define SCRIPT_ENCRYPTION_KEY_H

#include "core/typedefs.h"
#include "core/vector.h"

class ScriptEncryptionKey {
public:
	enum {
		KEY_SIZE = 32
	};

	/* 64 hexadecimal digits, either case, nothing else: ERR_INVALID_PARAMETER
	 * otherwise, with r_key left zero. */
	static Error parse_hex(const char *p_hex, uint8_t r_key[KEY_SIZE]);
	/* Reads the environment variable once: unset leaves the key as it is; a
	 * malformed value is ERR_INVALID_PARAMETER and changes nothing. Either way
	 * the value is wiped from the environment so that child processes never
	 * see it. */
	static Error setup_from_environment();
	static void set(const uint8_t p_key[KEY_SIZE]);
	/* Back to the build's default. */
	static void reset();
	/* A copy for one use: the caller wipes it (wipe) when done. */
	static Vector<uint8_t> copy();
	static void wipe(Vector<uint8_t> &r_key);
	static void wipe(void *p_bytes, size_t p_size);
};

#endif // SCRIPT_ENCRYPTION_KEY_H
