/* The file and folder handles scripts create: _File (one open file, plain,
 * encrypted or compressed) and _Directory (one folder listing). Each owns its
 * platform handle; a method without one reports and returns a default. */
#ifndef CORE_BIND_FILE_H
#define CORE_BIND_FILE_H

#include "core/image.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/reference.h"

class FileAccessEncrypted;

class _File : public Reference {
	OBJ_TYPE(_File, Reference);

	FileAccess *f = nullptr;
	bool endian_swap = false;
	bool value_refused = false; // a store_var refused a value: the file is not kept

	Error _take_wrapper(FileAccessEncrypted *p_wrapper, Error p_err);

protected:
	static void _bind_methods();

public:
	enum ModeFlags {
		READ = FileAccess::READ,
		WRITE = FileAccess::WRITE,
		READ_WRITE = FileAccess::READ_WRITE,
		WRITE_READ = FileAccess::WRITE_READ,
	};

	/* A key that is not 32 bytes is refused before the file is touched. */
	Error open_encrypted(const String &p_path, int p_mode_flags, const Vector<uint8_t> &p_key);
	Error open_encrypted_with_pass(const String &p_path, int p_mode_flags, const String &p_pass);

	/* Closes the open file first, so a failed open leaves the object closed. */
	Error open(const String &p_path, int p_mode_flags);
	void close();
	bool is_open() const;

	void seek(int64_t p_position);
	void seek_end(int64_t p_position = 0);
	uint64_t get_pos() const;
	uint64_t get_len() const;
	bool eof_reached() const;

	uint8_t get_8() const;
	uint16_t get_16() const;
	uint32_t get_32() const;
	uint64_t get_64() const;
	float get_float() const;
	double get_double() const;
	real_t get_real() const;

	/* At most the bytes the file still holds, plus one to meet its end. */
	ByteArray get_buffer(int p_length) const;
	String get_line() const;
	/* The whole file from its first byte; the position is kept. */
	String get_as_text() const;

	String get_md5(const String &p_path) const;
	String get_sha256(const String &p_path) const;

	/* Kept across opens: every handle an open obtains gets it. */
	void set_endian_swap(bool p_swap);
	bool get_endian_swap();

	Error get_error() const;

	/* A 32-bit length in the file's byte order, then the value's encoding. */
	Variant get_var() const;
	Vector<String> get_csv_line(String p_delim = ",") const;

	void store_8(uint8_t p_dest);
	void store_16(uint16_t p_dest);
	void store_32(uint32_t p_dest);
	void store_64(uint64_t p_dest);
	void store_float(float p_dest);
	void store_double(double p_dest);
	void store_real(real_t p_real);

	void store_string(const String &p_string);
	void store_line(const String &p_string);

	virtual void store_pascal_string(const String &p_string);
	virtual String get_pascal_string();

	void store_buffer(const ByteArray &p_buffer);
	void store_var(const Variant &p_var);

	bool file_exists(const String &p_name) const;

	_File();
	virtual ~_File();
};

class _Directory : public Reference {
	OBJ_TYPE(_Directory, Reference);

protected:
	DirAccess *d = nullptr; // null only where the platform has no directory factory

	static void _bind_methods();

public:
	/* Keeps the current handle when the path cannot be opened. */
	Error open(const String &p_path);

	bool list_dir_begin();
	String get_next();
	bool current_is_dir() const;
	void list_dir_end();

	int get_drive_count();
	String get_drive(int p_drive);

	Error change_dir(String p_dir);
	String get_current_dir();

	/* An absolute path is served by a handle of its own kind, made for the
	 * call; a relative one by this object's handle. */
	Error make_dir(String p_dir);
	Error make_dir_recursive(String p_dir);

	bool file_exists(String p_file);
	bool dir_exists(String p_dir);

	/* Rounded down to whole KiB, cut to 32 bits. */
	int get_space_left();

	Error copy(String p_from, String p_to);
	Error rename(String p_from, String p_to);
	Error remove(String p_name);

	_Directory();
	virtual ~_Directory();
};

#endif // CORE_BIND_FILE_H
