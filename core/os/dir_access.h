/* DirAccess: the engine's abstract handle on one directory. It lists the
 * current directory, moves between directories, and creates, renames, copies
 * and removes entries; "res://" and "user://" stand for the project and
 * user-data folders, and a handle of those types never leaves its root. Failures
 * are Error codes, except list_dir_begin (true when the listing cannot start)
 * and the existence tests (false). Handles come from one factory per type. */
#ifndef DIR_ACCESS_H
#define DIR_ACCESS_H

#include "core/os/memory.h"
#include "core/typedefs.h"
#include "core/ustring.h"

class DirAccess {
public:
	enum AccessType : int { // fixed: any integer a caller passes is checked, not undefined
		ACCESS_RESOURCES = 0,
		ACCESS_USERDATA = 1,
		ACCESS_FILESYSTEM = 2,
		ACCESS_MAX
	};

	typedef DirAccess *(*CreateFunc)();

private:
	AccessType _access_type = ACCESS_FILESYSTEM;
	static CreateFunc create_func[ACCESS_MAX];

	static Error _erase_recursive(DirAccess *da);

protected:
	/* The operating-system folder behind this handle's root, and the root's text ("res://"). */
	String _get_root_path() const;
	String _get_root_string() const;

	/* The operating-system path for a "res://" or "user://" path; others stay. */
	String fix_path(String p_path) const;
	/* As fix_path, whatever the handle's kind: for a path another handle would serve. */
	static String fix_path_of_its_kind(const String &p_path);

	template <class T>
	static DirAccess *_create_builtin() {
		return memnew(T);
	}

public:
	virtual bool list_dir_begin() = 0; // true when the listing cannot start
	virtual String get_next(bool *p_is_dir);
	virtual String get_next() = 0; // "" at the end, which also ends the listing
	virtual bool current_is_dir() const = 0;
	virtual bool current_is_hidden() const = 0;
	virtual void list_dir_end() = 0;

	virtual int get_drive_count() = 0;
	virtual String get_drive(int p_drive) = 0;
	virtual int get_current_drive();

	virtual Error change_dir(String p_dir) = 0;
	virtual String get_current_dir() = 0;
	virtual Error make_dir(String p_dir) = 0;
	virtual Error make_dir_recursive(String p_dir);
	/* Empties the current directory; symbolic links are removed, never followed. */
	virtual Error erase_contents_recursive();

	virtual bool file_exists(String p_file) = 0;
	virtual bool dir_exists(String p_dir) = 0;

	virtual uint64_t get_space_left() = 0;

	virtual Error copy(String p_from, String p_to);
	virtual Error rename(String p_from, String p_to) = 0;
	virtual Error remove(String p_name) = 0;

	/* Whether the entry last listed is a symbolic link itself; false where there are none. */
	virtual bool current_is_link() const { return false; }

	static bool exists(String p_dir);
	static String get_full_path(const String &p_path, AccessType p_access);
	/* Null for a type without a factory. */
	static DirAccess *create(AccessType p_access);
	static DirAccess *create_for_path(const String &p_path);
	/* The handle in that directory, or null (the reason in r_error when given). */
	static DirAccess *open(const String &p_path, Error *r_error = nullptr);

	template <class T>
	static void make_default(AccessType p_access) {
		create_func[p_access] = _create_builtin<T>;
	}

	DirAccess() {}
	virtual ~DirAccess() {}
};

#endif // DIR_ACCESS_H
