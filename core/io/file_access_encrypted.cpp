/* The "KXEC" file (little-endian): the magic, the mode the file was written
 * in (always 1), the MD5 of the plaintext, the plaintext length L (u64), then
 * the plaintext padded with zeros to a multiple of 16 and encrypted block by
 * block. Bytes after the ciphertext are ignored. */
#include "core/io/file_access_encrypted.h"

#include <climits>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "core/error_macros.h"
#include "core/print_string.h"

// Wraps another FileAccess and keeps the whole plaintext in one memory block, so reads, writes and
// seeks never touch the wrapped file. open_and_parse starts either direction: for reading, _parse
// decrypts and checks everything at once; for writing, the content grows in memory until close
// pads, encrypts and stores it. Once an open has succeeded the wrapper owns the wrapped file, and
// close deletes it, frees the plaintext and wipes the key.
static const uint32_t COMP_MAGIC = 0x4345584B; // "KXEC"

/* AES-256 in ECB mode over whole 16-byte blocks, in place. */
static bool _aes_ecb(const uint8_t *p_key, uint8_t *p_data, int p_length, bool p_encrypt) {
	// An empty content has no blocks, and plaintext may then be null. Other lengths have to be
	// multiples of 16.
	if (p_length == 0)
		return true;
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	if (!ctx)
		return false;
	int out_len = 0;
	int final_len = 0;
	// The callers do the padding. With OpenSSL's own padding on, encrypting would yield 16 bytes
	// more than the buffer holds, and decrypting would look for padding that is not there.
	bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, p_key, nullptr, p_encrypt ? 1 : 0) == 1 &&
	        EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
	        EVP_CipherUpdate(ctx, p_data, &out_len, p_data, p_length) == 1 &&
	        EVP_CipherFinal_ex(ctx, p_data + out_len, &final_len) == 1 &&
	        out_len + final_len == p_length;
	EVP_CIPHER_CTX_free(ctx);
	return ok;
}

static bool _md5(const uint8_t *p_data, size_t p_length, uint8_t *r_digest) {
	unsigned int len = 0;
	return EVP_Digest(p_data, p_length, r_digest, &len, EVP_md5(), nullptr) == 1 && len == 16;
}

// Makes room for p_size bytes, false when that is beyond INT_MAX or memory runs out. Writes grow
// by doubling from 64, so a need of 100 gives 128; a read asks for the exact size.
bool FileAccessEncrypted::_reserve(uint64_t p_size, bool p_exact) {
	if (p_size <= plaintext_capacity)
		return true;
	uint64_t cap = p_size;
	if (!p_exact) {
		cap = plaintext_capacity ? plaintext_capacity : 64;
		while (cap < p_size)
			cap <<= 1;
	}
	if (cap > (uint64_t)INT_MAX)
		cap = INT_MAX;
	if (cap < p_size)
		return false;
	// Kept apart from plaintext, because after a failure the old block still has to be found and
	// freed.
	uint8_t *grown = (uint8_t *)Memory::realloc_static(plaintext, (size_t)cap);
	if (!grown)
		return false;
	plaintext = grown;
	plaintext_capacity = (uint32_t)cap;
	return true;
}

void FileAccessEncrypted::_free_plaintext() {
	if (plaintext)
		Memory::free_static(plaintext);
	plaintext = nullptr;
	plaintext_size = 0;
	plaintext_capacity = 0;
}

void FileAccessEncrypted::_wipe_key() {
	// OPENSSL_cleanse is not optimized away, as a memset of memory about to be released may be.
	if (key.size())
		OPENSSL_cleanse(key.ptr(), key.size());
	key = Vector<uint8_t>();
}

Error FileAccessEncrypted::open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode) {
	ERR_FAIL_COND_V(file!=NULL, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(p_key.size()!=32, ERR_INVALID_PARAMETER);

	pos = 0;
	at_end = false;
	write_failed = false;
	if (p_mode == MODE_WRITE) {
		// Nothing goes to p_base yet; the header needs the digest and length of the finished
		// content.
		_free_plaintext();
		writing = true;
		_wipe_key();
		key = p_key;
		mode = p_mode;
		file = p_base;
		close_error = OK;
		return OK;
	}
	if (p_mode != MODE_READ)
		return OK;

	writing = false;
	_wipe_key();
	key = p_key;
	// file is set only after a successful parse, so on failure is_open stays false and close will
	// not delete the caller's file.
	Error err = _parse(p_base);
	if (err != OK) {
		_free_plaintext();
		_wipe_key();
		return err;
	}
	file = p_base;
	return OK;
}

Error FileAccessEncrypted::_parse(FileAccess *p_base) {
	uint32_t magic = p_base->get_32();
	print_line("MAGIC: " + itos(magic));
	ERR_FAIL_COND_V(magic!=COMP_MAGIC, ERR_FILE_UNRECOGNIZED);
	int mode = (int)p_base->get_32(); // checked before it becomes a Mode
	ERR_FAIL_INDEX_V(mode, MODE_MAX, ERR_FILE_CORRUPT);
	// A writer stores MODE_WRITE, which is 1, so 0 never comes from close.
	ERR_FAIL_COND_V(mode==0, ERR_FILE_CORRUPT);
	print_line("MODE: " + itos(mode));
	this->mode = Mode(mode);

	uint8_t md5d[16];
	ERR_FAIL_COND_V(p_base->get_buffer(md5d, 16) != 16, ERR_FILE_CORRUPT);
	length = p_base->get_64();
	base = p_base->get_pos();
	// Checked as a difference, since the length comes from the file.
	ERR_FAIL_COND_V(p_base->get_len() < base || length > p_base->get_len() - base, ERR_FILE_CORRUPT);
	// Leaves room for up to 15 bytes of padding, so the rounding below stays within an int.
	ERR_FAIL_COND_V(length > (uint64_t)INT_MAX - 15, ERR_FILE_CORRUPT);

	int ds = (int)length;
	// A length of 20 is rounded up to 32 bytes of ciphertext. The length check above covered only
	// the 20, so a missing tail shows as a short read.
	if (ds % 16)
		ds += 16 - (ds % 16);
	_free_plaintext();
	ERR_FAIL_COND_V(!_reserve(ds, true), ERR_OUT_OF_MEMORY);
	int blen = ds ? p_base->get_buffer(plaintext, ds) : 0;
	ERR_FAIL_COND_V(blen!=ds, ERR_FILE_CORRUPT);

	ERR_FAIL_COND_V(!_aes_ecb(key.ptr(), plaintext, ds, false), ERR_FILE_CORRUPT);
	// The padding stays in the block but lies past plaintext_size, where no read reaches it.
	plaintext_size = (uint32_t)length;

	struct {
		uint8_t digest[16];
	} md5;
	ERR_FAIL_COND_V(!_md5(plaintext, length, md5.digest), ERR_FILE_CORRUPT);
	// A wrong key shows only here, as a digest that does not match, and gives the same error as a
	// damaged file.
	ERR_FAIL_COND_V(String::md5(md5.digest)!=String::md5(md5d), ERR_FILE_CORRUPT);
	return OK;
}

// The 32 digits are used as characters, one key byte each, which makes up the 32 bytes that
// open_and_parse demands.
Error FileAccessEncrypted::open_and_parse_password(FileAccess *p_base, const String &p_key, Mode p_mode) {
	String md5 = p_key.md5_text();
	CharString cs = md5.utf8();
	ERR_FAIL_COND_V(cs.length()!=32, ERR_INVALID_PARAMETER);
	Vector<uint8_t> key_bytes;
	key_bytes.resize(32);
	memcpy(key_bytes.ptr(), cs.get_data(), 32);
	Error err = open_and_parse(p_base, key_bytes, p_mode);
	// The temporary copy is wiped whether or not the open succeeded.
	OPENSSL_cleanse(key_bytes.ptr(), 32);
	return err;
}

// Opening by path does nothing; the content comes in through open_and_parse.
Error FileAccessEncrypted::_open(const String &, int) {
	return OK;
}

void FileAccessEncrypted::close() {
	if (!file)
		return;

	if (writing && _is_save_abandoned()) {
		// Given up: the file the save would replace stays as it was.
		FileAccess::abandon_save(file);
		file = nullptr;
		_free_plaintext();
		_wipe_key();
		return;
	}
	if (writing) {
		int len = (int)plaintext_size;
		int ds = len;
		if (ds % 16)
			ds += 16 - (ds % 16);

		uint8_t digest[16] = {};
		Vector<uint8_t> compressed;
		bool ok = _md5(plaintext, len, digest) && compressed.resize(ds) == OK;
		if (ok && ds) {
			// The tail is zeroed so that the padding is the same on each write; the real length
			// goes into the header.
			memset(compressed.ptr(), 0, ds);
			memcpy(compressed.ptr(), plaintext, len);
			ok = _aes_ecb(key.ptr(), compressed.ptr(), ds, true);
		}
		if (ok) {
			file->store_32(COMP_MAGIC);
			file->store_32(mode);
			file->store_buffer(digest, 16);
			file->store_64(len);
			file->store_buffer(compressed.ptr(), ds);
		}
		file->close();
		// Asked after the close, so that an error met while closing counts too. ERR_FILE_EOF is no
		// failed write.
		Error werr = file->get_error();
		if (!ok)
			close_error = ERR_CANT_CREATE;
		else if (werr != OK && werr != ERR_FILE_EOF)
			close_error = werr;
		else
			close_error = OK;
		if (close_error != OK)
			ERR_PRINT("Writing the encrypted file failed.");
	} else {
		file->close();
	}
	memdelete(file);
	file = nullptr;
	_free_plaintext();
	_wipe_key();
}

bool FileAccessEncrypted::is_open() const {
	return file != nullptr;
}

void FileAccessEncrypted::seek(uint64_t p_position) {
	// As on a plain file: a position past the end is kept (a read there meets
	// the end, a write fills the gap with zeros), one before the start (a
	// negative offset) leaves the position as it was.
	if ((int64_t)p_position < 0)
		return;
	pos = p_position;
	at_end = false;
}

// With 10 bytes held, -4 goes to 6, while -20 gives -10, which seek ignores.
void FileAccessEncrypted::seek_end(int64_t p_position) {
	seek((int64_t)plaintext_size + p_position);
}

uint8_t FileAccessEncrypted::get_8() const {
	ERR_FAIL_COND_V(writing, 0);
	if (pos >= plaintext_size) {
		at_end = true;
		return 0;
	}
	return plaintext[pos++];
}

int FileAccessEncrypted::get_buffer(uint8_t *p_dst, int p_length) const {
	ERR_FAIL_COND_V(writing, 0);
	if (p_length <= 0)
		return 0;
	// Counted as 0 when pos is past the end, where the unsigned difference would wrap. With 10
	// bytes held and pos 8, a request for 5 copies 2 and sets at_end.
	uint64_t left = pos < plaintext_size ? plaintext_size - pos : 0;
	int to_copy = left < (uint64_t)p_length ? (int)left : p_length;
	if (to_copy > 0)
		memcpy(p_dst, plaintext + pos, to_copy);
	pos += to_copy;
	if (to_copy < p_length)
		at_end = true;
	return to_copy;
}

// Once closed, a failed save is told first; while open, a refused store outranks the end of the
// file.
Error FileAccessEncrypted::get_error() const {
	if (!file && close_error != OK)
		return close_error;
	if (file && write_failed)
		return ERR_FILE_CANT_WRITE;
	return at_end ? ERR_FILE_EOF : OK;
}

void FileAccessEncrypted::store_8(uint8_t p_dest) {
	store_buffer(&p_dest, 1);
}

void FileAccessEncrypted::store_buffer(const uint8_t *p_src, int p_length) {
	// A store that is refused is remembered until the next open, as a plain
	// file remembers a failed write.
	const bool failed_before = write_failed;
	// Set in advance because each ERR_FAIL_COND below returns at once. Only a store that gets to
	// the last line puts the earlier state back.
	write_failed = true;
	ERR_FAIL_COND(!writing);
	if (p_length > 0) {
		// The same limit as in _parse, so that what is written can be read again.
		ERR_FAIL_COND((uint64_t)pos + p_length > (uint64_t)INT_MAX - 15);
		uint64_t end = pos + p_length;
		ERR_FAIL_COND(!_reserve(end, false));
		// With 10 bytes held and pos 15, a store of 4 bytes zeroes bytes 10 to 14 and leaves a
		// size of 19. Grown memory holds arbitrary bytes otherwise.
		if (pos > plaintext_size)
			memset(plaintext + plaintext_size, 0, pos - plaintext_size);
		memcpy(plaintext + pos, p_src, p_length);
		pos = end;
		if (end > plaintext_size)
			plaintext_size = (uint32_t)end;
	}
	write_failed = failed_before;
}

bool FileAccessEncrypted::file_exists(const String &p_name) {
	FileAccess *fa = FileAccess::open(p_name, FileAccess::READ);
	if (!fa)
		return false;
	memdelete(fa);
	return true;
}

// A writer still open is encrypted and stored here.
FileAccessEncrypted::~FileAccessEncrypted() {
	if (file)
		close();
	_free_plaintext();
	_wipe_key();
}
