/* FileAccess on the system's buffered streams. A handle is used by one thread
 * at a time, so the unlocked stream calls are used. Every failed write is
 * remembered until the next open; an atomic save is flushed and synced to the
 * disk before it is closed and handed back to FileAccess to finish. A save's
 * temporary file is created exclusively, never through a link, and locked
 * from its creation until it is renamed or removed: the lock and the process
 * id in its name tell the saves that come after whether its writer lives. */
#ifndef FILE_ACCESS_UNIX_H
#define FILE_ACCESS_UNIX_H

#include <cstdio>

#include "core/os/file_access.h"

class FileAccessUnix : public FileAccess {
	FILE *f = nullptr;
	int flags = 0;
	mutable Error last_error = OK;
	bool write_failed = false;
	String path; // the platform path opened
	// Lines are read with getdelim into this system-allocated buffer, kept for the next line.
	mutable char *line_buf = nullptr;
	mutable size_t line_cap = 0;

	// The save under way: its own temporary file (the platform path), held
	// open and locked through save_lock until it is renamed or removed; for
	// save-and-swap, save_swap_path (target + ".tmp") is the same file.
	int save_lock = -1;
	String save_temp;
	String save_swap_path;

	void check_errors() const;
	void _release_save();
	static void _sweep_dead_saves(const String &p_folder, const String &p_prefix, const CharString &p_swap_path);

	virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual Error _save_begin(const String &p_target, bool p_swap) override;
	virtual Error _save_end(bool p_commit) override;
	virtual uint64_t _get_modified_time(const String &p_file) override;

public:
	virtual void close() override;
	virtual bool is_open() const override;

	virtual void seek(uint64_t p_position) override;
	virtual void seek_end(int64_t p_position = 0) override;
	virtual uint64_t get_pos() const override;
	virtual uint64_t get_len() const override;

	virtual bool eof_reached() const override;

	virtual uint8_t get_8() const override;
	virtual int get_buffer(uint8_t *p_dst, int p_length) const override;
	virtual String get_line() const override;

	virtual Error get_error() const override;

	virtual void store_8(uint8_t p_dest) override;
	virtual void store_buffer(const uint8_t *p_src, int p_length) override;

	virtual bool file_exists(const String &p_path) override;

	FileAccessUnix() {}
	virtual ~FileAccessUnix();
};

#endif // FILE_ACCESS_UNIX_H
