/* FileAccess on the system's buffered streams. A handle is used by one thread
 * at a time, so the unlocked stream calls are used. Every failed write is
 * remembered until the next open; an atomic save is flushed and synced to the
 * disk before it is closed and handed back to FileAccess to finish. A save
 * writes the file its target's chain of links names, as a plain write would,
 * with its temporary file in that file's folder: created exclusively, never
 * through a link, and locked from its creation until it is renamed or
 * removed. The lock and the process id in its name tell later runs whether
 * its writer lives; a folder is swept for the dead ones at its first save of
 * a run, and again once it has fallen out of the folders last swept. */
#ifndef FILE_ACCESS_UNIX_H
#define FILE_ACCESS_UNIX_H

#include <cstdio>
#include <string>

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

	// The save under way, in the platform's bytes: save_file, the file it
	// replaces (the target, or the file its links name); its own temporary
	// file save_temp beside that, held open and locked through save_lock
	// until it is renamed or removed; for save-and-swap, save_swap_path
	// (save_file + ".tmp") is the same file.
	int save_lock = -1;
	std::string save_file;
	std::string save_temp;
	std::string save_swap_path;

	void check_errors() const;
	void _release_save();
	/* Removes the temporary files in p_folder whose writers are surely dead;
	 * false when the folder cannot be listed. _sweep_dead_saves_once does so
	 * at the first save in a folder of this process, and again at the next
	 * save there once it has fallen out of the folders last swept. */
	static bool _sweep_dead_saves(const std::string &p_folder);
	static void _sweep_dead_saves_once(const std::string &p_folder);
	/* Makes the save's temporary file for the target p_target, beside the
	 * file it writes; on failure r_report is the report that says why. */
	Error _begin_temporary(const String &p_target, bool p_swap, String &r_report);

	virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual Error _save_begin(const String &p_target, bool p_swap) override;
	virtual Error _save_end(bool p_commit) override;
	virtual uint64_t _get_modified_time(const String &p_file) override;

public:
	// How many folders, the last saved in, a process remembers as swept.
	static constexpr int SWEPT_FOLDERS_MAX = 1024;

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
	virtual bool get_file_identity(uint64_t &r_device, uint64_t &r_file) const override;
	virtual bool get_file_version(Version &r_version) const override;

	FileAccessUnix() {}
	virtual ~FileAccessUnix();
};

#endif // FILE_ACCESS_UNIX_H
