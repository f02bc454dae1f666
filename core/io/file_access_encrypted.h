/* FileAccessEncrypted: wraps an open FileAccess holding a "KXEC" file, the
 * content encrypted with AES-256 in ECB mode under a 32-byte key with the MD5
 * of the plaintext beside it. The format is kept for compatible files: ECB
 * hides no patterns and the digest is no authentication, so it protects
 * nothing against a determined reader. The whole plaintext lives in memory:
 * reading decrypts and checks it at open, writing encrypts it at close. The
 * key is wiped when the wrapper closes. */
#ifndef FILE_ACCESS_ENCRYPTED_H
#define FILE_ACCESS_ENCRYPTED_H

#include "core/os/file_access.h"

class FileAccessEncrypted : public FileAccess {
public:
	enum Mode {
		MODE_READ,
		MODE_WRITE,
		MODE_MAX
	};

private:
	Mode mode = MODE_MAX;
	Vector<uint8_t> key;
	bool writing = false;
	FileAccess *file = nullptr;
	uint64_t base = 0;
	uint64_t length = 0;
	// The whole plaintext; a file read is held in a block of exactly its size.
	uint8_t *plaintext = nullptr;
	uint32_t plaintext_size = 0;
	uint32_t plaintext_capacity = 0;
	mutable uint64_t pos = 0;
	mutable bool at_end = false;
	Error close_error = OK; // what the last close of a writer came to
	bool write_failed = false; // a store refused since the open, as a plain file tells

	Error _parse(FileAccess *p_base);
	void _wipe_key();
	bool _reserve(uint64_t p_size, bool p_exact);
	void _free_plaintext();

	virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual uint64_t _get_modified_time(const String &) override { return 0; }

public:
	/* On a failure the wrapper stays closed and the caller keeps p_base. */
	Error open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode);
	/* The key is the 32 lower-case hexadecimal digits of the password's MD5. */
	Error open_and_parse_password(FileAccess *p_base, const String &p_key, Mode p_mode);

	virtual void close() override;
	virtual bool is_open() const override;

	virtual void seek(uint64_t p_position) override;
	virtual void seek_end(int64_t p_position = 0) override;
	virtual uint64_t get_pos() const override { return pos; }
	virtual uint64_t get_len() const override { return plaintext_size; }

	virtual bool eof_reached() const override { return at_end; }

	virtual uint8_t get_8() const override;
	virtual int get_buffer(uint8_t *p_dst, int p_length) const override;

	virtual Error get_error() const override;

	virtual void store_8(uint8_t p_dest) override;
	virtual void store_buffer(const uint8_t *p_src, int p_length) override;

	virtual bool file_exists(const String &p_name) override;

	FileAccessEncrypted() {}
	virtual ~FileAccessEncrypted();
};

#endif // FILE_ACCESS_ENCRYPTED_H
