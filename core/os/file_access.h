/* FileAccess: the engine's abstract file handle. An implementation supplies the
 * primitives (open, close, seek, one byte in and out, length, position, end of
 * file); the base builds typed reads and writes in either byte order, lines,
 * CSV lines, length-prefixed strings and whole-file helpers on them. Reads are
 * little-endian unless endian_swap is set. Opening for reading asks the loaded
 * packs before the disk; creation goes through one factory per access type. */
#ifndef FILE_ACCESS_H
#define FILE_ACCESS_H

#include "core/math/math_defs.h"
#include "core/os/memory.h"
#include "core/typedefs.h"
#include "core/ustring.h"
#include "core/vector.h"

class FileAccess {
public:
	enum AccessType {
		ACCESS_RESOURCES = 0, // "res://"
		ACCESS_USERDATA = 1, // "user://"
		ACCESS_FILESYSTEM = 2, // plain paths
		ACCESS_MAX
	};

	enum ModeFlags {
		READ = 1,
		WRITE = 2,
		READ_WRITE = 3, // an existing file, read and written
		WRITE_READ = 7, // created or emptied, then read and written
	};

	typedef FileAccess *(*CreateFunc)();

	bool real_is_double = false; // get_real reads a double

protected:
	bool endian_swap = false;

	/* Whether abandon_save gave this handle up: a handle that writes through
	 * another gives that one's save up too as it closes. */
	bool _is_save_abandoned() const { return save_abandoned; }

	/* The bytes of one line: short lines never leave the block, longer ones grow a buffer. */
	class LineBuffer {
		Vector<char> bytes;
		char block[512];
		int used = 0;

		void flush();

	public:
		_FORCE_INLINE_ void push(char p_byte) {
			block[used++] = p_byte;
			if (used == (int)sizeof(block))
				flush();
		}
		/* The bytes decoded as UTF-8. */
		String text();
	};

	/* The text of one line's bytes (no line feed): carriage returns dropped,
	 * the rest decoded as UTF-8. The bytes may be rewritten. */
	static String _line_text(char *p_bytes, int p_len);

	/* The platform path for an engine path: "res://" and "user://" become the
	 * project and user-data folders for handles of those access types. */
	String fix_path(const String &p_path) const;
	virtual Error _open(const String &p_path, int p_mode_flags) = 0;
	virtual uint64_t _get_modified_time(const String &p_file) = 0;

	static FileAccess *create_for_path(const String &p_path);

	/* Plain writes (WRITE alone) become atomic saves under the name target +
	 * ".tmp" (save-and-swap), replacing the target on close. */
	static bool backup_save;

	/* The target of the atomic save this handle writes, empty when it writes
	 * none. An implementation's close() ends a save with _end_save once the
	 * file is closed, telling whether every byte written reached the disk. */
	String save_target;
	void _end_save(bool p_written);

	/* The file kind's half of an atomic save. _save_begin ends what the handle
	 * had open and opens for writing a new temporary file beside the target
	 * p_target (an engine path): one that no other save uses, or with p_swap
	 * the name target + ".tmp". _save_end comes once that file is closed:
	 * with p_commit the temporary replaces the target in one rename, else it
	 * is removed; OK only when the target then holds the bytes written. The
	 * defaults, for a kind that knows nothing of links or exclusive creation,
	 * open the name through _open and rename through DirAccess. A failed
	 * _save_begin has reported why, naming the target: _save_refused gives
	 * the words of such a report, _save_in_the_way those of a swap name
	 * p_swap_name that another file holds. */
	virtual Error _save_begin(const String &p_target, bool p_swap);
	virtual Error _save_end(bool p_commit);
	static String _save_refused(const String &p_target, const String &p_why);
	static String _save_in_the_way(const String &p_target, const String &p_swap_name);

	/* A save's own temporary file is ".NAME.PID.NONCE.tmp" beside the target
	 * NAME: PID the writing process's id, NONCE 16 lower-case hexadecimal
	 * digits, NAME cut at a character so that the whole fits 255 bytes of
	 * UTF-8. _save_temp_prefix gives ".NAME." for the target's last path
	 * element, _save_temp_name the whole name, and _save_temp_pid the PID of
	 * a file name of that form, whatever its NAME, or -1 for a name of
	 * another form. */
	static String _save_temp_prefix(const String &p_name);
	static String _save_temp_name(const String &p_prefix, int64_t p_pid, uint64_t p_nonce);
	static int64_t _save_temp_pid(const char *p_name);

private:
	AccessType _access_type = ACCESS_FILESYSTEM;
	bool save_abandoned = false;
	bool text_lost = false; // a text that could not be made into bytes: the save writes nothing
	Error save_error = OK;
	String save_temp; // the temporary of the default _save_begin

	Error _open_for_save(const String &p_path, bool p_swap);
	static CreateFunc create_func[ACCESS_MAX];

	template <class T>
	static FileAccess *_create_builtin() {
		return memnew(T);
	}

	virtual void _set_access_type(AccessType p_access);

public:
	static void set_backup_save(bool p_enable) { backup_save = p_enable; }
	static bool is_backup_save_enabled() { return backup_save; }

	virtual void close() = 0;
	virtual bool is_open() const = 0;

	virtual void seek(uint64_t p_position) = 0;
	virtual void seek_end(int64_t p_position = 0) = 0;
	virtual uint64_t get_pos() const = 0;
	virtual uint64_t get_len() const = 0;

	virtual bool eof_reached() const = 0;

	virtual uint8_t get_8() const = 0;
	virtual uint16_t get_16() const;
	virtual uint32_t get_32() const;
	virtual uint64_t get_64() const;
	virtual float get_float() const;
	virtual double get_double() const;
	virtual real_t get_real() const;

	/* The number of bytes read into p_dst: fewer at the end of the file. */
	virtual int get_buffer(uint8_t *p_dst, int p_length) const;
	/* Up to a line feed or a NUL, neither kept; carriage returns are dropped. */
	virtual String get_line() const;
	virtual Vector<String> get_csv_line(String delim = ",") const;

	virtual void set_endian_swap(bool p_swap) { endian_swap = p_swap; }
	bool get_endian_swap() const { return endian_swap; }

	virtual Error get_error() const = 0;

	virtual void store_8(uint8_t p_dest) = 0;
	virtual void store_16(uint16_t p_dest);
	virtual void store_32(uint32_t p_dest);
	virtual void store_64(uint64_t p_dest);
	virtual void store_float(float p_dest);
	virtual void store_double(double p_dest);
	virtual void store_real(real_t p_real);

	virtual void store_string(const String &p_string);
	virtual void store_line(const String &p_line);
	virtual void store_pascal_string(const String &p_string);
	virtual String get_pascal_string();

	virtual void store_buffer(const uint8_t *p_src, int p_length);

	virtual bool file_exists(const String &p_name) = 0;
	/* The system's identity of the open file (its device and file number), the
	 * same for every name and link of it; false where the kind has none. */
	virtual bool get_file_identity(uint64_t &r_device, uint64_t &r_file) const;
	/* What a change of the open file's contents changes: its identity, its
	 * size and the times of its last changes. False where the kind keeps no
	 * such record, and for a file changed so lately that a change made now
	 * could leave the record as it is: nothing may be kept by it then. */
	struct Version {
		uint64_t device = 0, file = 0, size = 0, modified = 0, changed = 0;
		bool operator==(const Version &p_other) const { return device == p_other.device && file == p_other.file && size == p_other.size && modified == p_other.modified && changed == p_other.changed; }
	};
	virtual bool get_file_version(Version &r_version) const;

	virtual Error reopen(const String &p_path, int p_mode_flags);

	/* A new, closed handle of that type; null for a type without a factory. */
	static FileAccess *create(AccessType p_access);
	static CreateFunc get_create_func(AccessType p_access);
	/* Null on failure, with the reason in r_error when given. The caller owns the handle. */
	static FileAccess *open(const String &p_path, int p_mode_flags, Error *r_error = nullptr);
	static bool exists(const String &p_name);
	static uint64_t get_modified_time(const String &p_file);

	/* Lower-case hexadecimal digests of a file's bytes; empty when it cannot be read. */
	static String get_md5(const String &p_file);
	static String get_sha256(const String &p_file);

	static Vector<uint8_t> get_file_as_array(const String &p_path);

	/* Where p_path starts with the virtual root of p_access ("res://",
	 * "user://"): the text that stands for the root (r_root) and the real folder
	 * it is replaced by (r_folder, empty where the folder is not known). Shared by
	 * FileAccess::fix_path and DirAccess::fix_path. */
	static bool _find_virtual_root(AccessType p_access, const String &p_path, String &r_root, String &r_folder);

	/* Atomic saves, the one way every saver writes a file. A save writes the
	 * file a plain write would: the target, or where the target's chain of
	 * symbolic links ends, the links left as they are. The bytes go to a
	 * temporary file of this save's own in that file's folder (never one
	 * that was there, never through a link), and the file is not touched
	 * until the handle is closed. Closing flushes the bytes to the disk and
	 * renames the temporary over the file; after any failed write, or when
	 * the save is abandoned, the temporary is removed instead and the file
	 * stays exactly as it was. A save that fails reports why, naming the
	 * target; one given up without a failed write reports nothing. Saves of
	 * one target at the same time, in this process or others, each write
	 * their own file, so the target ends as one of them wrote it. The first
	 * save in a folder in a run removes the temporary files there whose
	 * writers are surely dead. */
	static FileAccess *open_for_save(const String &p_path, Error *r_error = nullptr);
	/* Closes and deletes a handle from open_for_save: OK once the target holds
	 * the bytes written, ERR_FILE_CANT_WRITE when it was left as it was. */
	static Error finish_save(FileAccess *p_file);
	/* Deletes a handle from open_for_save and its temporary; the target stays. */
	static void abandon_save(FileAccess *p_file);

	template <class T>
	static void make_default(AccessType p_access) {
		create_func[p_access] = _create_builtin<T>;
	}

	FileAccess() {}
	virtual ~FileAccess() {}
};

/* Holds a FileAccess and deletes it, closing it, when it goes out of scope. */
class FileAccessRef {
	FileAccess *f;

public:
	FileAccess *operator->() { return f; }
	operator bool() const { return f != nullptr; }
	FileAccess *get() const { return f; }

	explicit FileAccessRef(FileAccess *p_file)
	    : f(p_file) {}
	~FileAccessRef() {
		if (f)
			memdelete(f);
	}
	FileAccessRef(const FileAccessRef &) = delete;
	FileAccessRef &operator=(const FileAccessRef &) = delete;
};

#endif // FILE_ACCESS_H
