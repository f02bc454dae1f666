/* DirAccess on POSIX directories. current_dir is always an absolute path with
 * every link resolved; the process's working directory is never touched. */
#ifndef DIR_ACCESS_UNIX_H
#define DIR_ACCESS_UNIX_H

#include <dirent.h>

#include "core/os/dir_access.h"

class DirAccessUnix : public DirAccess {
	DIR *dir_stream = nullptr;

	// The last root resolved, in its given and its resolved form.
	mutable String root_given;
	mutable String root_real;

	String _get_real_root(const String &p_root) const;
	bool _within_root(const String &p_path, const String &p_root) const;

protected:
	String current_dir;
	bool _cisdir = false;
	bool _cishidden = false;
	bool _cislink = false;

	virtual String fix_unicode_name(const char *p_name) const { return String::utf8(p_name); }

public:
	static DirAccess *create_fs();

	virtual bool list_dir_begin() override;
	virtual String get_next() override;
	virtual bool current_is_dir() const override;
	virtual bool current_is_hidden() const override;
	virtual void list_dir_end() override;

	virtual int get_drive_count() override;
	virtual String get_drive(int p_drive) override;

	virtual Error change_dir(String p_dir) override;
	virtual String get_current_dir() override;
	virtual Error make_dir(String p_dir) override;

	virtual bool file_exists(String p_file) override;
	virtual bool dir_exists(String p_dir) override;

	virtual uint64_t get_modified_time(String p_file);

	virtual Error rename(String p_from, String p_to) override;
	virtual Error remove(String p_name) override;

	virtual bool current_is_link() const override;

	virtual uint64_t get_space_left() override;

	DirAccessUnix();
	~DirAccessUnix();
};

#endif // DIR_ACCESS_UNIX_H
