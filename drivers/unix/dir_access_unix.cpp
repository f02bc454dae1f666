/* DirAccess on POSIX directories. Targets are resolved with realpath instead of
 * by changing the working directory, so handles never race on it. A handle of
 * "res://" or "user://" enters only its root or what lies below "<root>/". */
#include "drivers/unix/dir_access_unix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/error_macros.h"
#include "core/os/file_access.h"

/* A path from the system: UTF-8 when it decodes, else one character per byte. */
static String _system_path(const char *p_bytes) {
	String s;
	if (s.parse_utf8(p_bytes))
		s = p_bytes;
	return s;
}

/* The absolute path with every link, "." and ".." resolved; empty when it names nothing. */
static String _resolve(const String &p_path) {
	char *real = realpath(p_path.utf8().get_data(), nullptr);
	if (!real)
		return String();
	String s = _system_path(real);
	free(real);
	return s;
}

DirAccess *DirAccessUnix::create_fs() {
	return memnew(DirAccessUnix);
}

String DirAccessUnix::_get_real_root(const String &p_root) const {
	if (p_root == root_given && root_real != "")
		return root_real;

	String real = _resolve(p_root);
	if (real != "") {
		root_given = p_root;
		root_real = real;
		return real;
	}
	// A root that does not exist (yet) still bounds the handle, as given.
	real = p_root;
	while (real.length() > 1 && real[real.length() - 1] == '/')
		real = real.substr(0, real.length() - 1);
	return real;
}

bool DirAccessUnix::_within_root(const String &p_path, const String &p_root) const {
	String root = _get_real_root(p_root);
	if (p_path == root)
		return true;
	// A sibling sharing the root's prefix ("/p" and "/p2") is outside.
	String prefix = root.length() && root[root.length() - 1] == '/' ? root : root + "/";
	return p_path.begins_with(prefix);
}

bool DirAccessUnix::list_dir_begin() {
	list_dir_end();

	dir_stream = opendir(current_dir.utf8().get_data());
	return dir_stream == nullptr;
}

String DirAccessUnix::get_next() {
	if (!dir_stream)
		return "";

	dirent *entry = readdir(dir_stream);
	if (entry == nullptr) {
		list_dir_end();
		return "";
	}

	String fname = fix_unicode_name(entry->d_name);

	// The entry's own type answers for plain entries; a link is judged by what it points at.
	switch (entry->d_type) {
		case DT_DIR:
			_cisdir = true;
			_cislink = false;
			break;
		case DT_REG:
		case DT_FIFO:
		case DT_SOCK:
		case DT_CHR:
		case DT_BLK:
			_cisdir = false;
			_cislink = false;
			break;
		default: {
			CharString f = current_dir.plus_file(fname).utf8();
			struct stat st;
			_cisdir = stat(f.get_data(), &st) == 0 && S_ISDIR(st.st_mode);
			_cislink = lstat(f.get_data(), &st) == 0 && S_ISLNK(st.st_mode);
		} break;
	}

	_cishidden = (fname != "." && fname != ".." && fname.begins_with("."));
	return fname;
}

bool DirAccessUnix::current_is_dir() const {
	return _cisdir;
}

bool DirAccessUnix::current_is_hidden() const {
	return _cishidden;
}

bool DirAccessUnix::current_is_link() const {
	return _cislink;
}

void DirAccessUnix::list_dir_end() {
	if (dir_stream)
		closedir(dir_stream);
	dir_stream = nullptr;
	_cisdir = false;
	_cislink = false;
}

int DirAccessUnix::get_drive_count() {
	return 0;
}

String DirAccessUnix::get_drive(int) {
	return "";
}

Error DirAccessUnix::change_dir(String p_dir) {
	p_dir = fix_path(p_dir);
	if (p_dir == "")
		return ERR_INVALID_PARAMETER;

	String target = p_dir.is_rel_path() ? current_dir.plus_file(p_dir) : p_dir;
	String new_dir = _resolve(target);
	if (new_dir == "")
		return ERR_INVALID_PARAMETER;

	// Entering needs a directory the process may search.
	CharString nd = new_dir.utf8();
	struct stat st;
	if (stat(nd.get_data(), &st) != 0 || !S_ISDIR(st.st_mode) || access(nd.get_data(), X_OK) != 0)
		return ERR_INVALID_PARAMETER;

	String root = _get_root_path();
	if (root != "" && !_within_root(new_dir, root))
		return ERR_INVALID_PARAMETER;

	current_dir = new_dir;
	return OK;
}

String DirAccessUnix::get_current_dir() {
	String root = _get_root_path();
	if (root == "")
		return current_dir;

	String rest;
	if (_within_root(current_dir, root))
		rest = current_dir.substr(_get_real_root(root).length(), current_dir.length());
	else
		rest = current_dir.replace_first(root, "");
	if (rest.begins_with("/"))
		rest = rest.substr(1, rest.length());
	return _get_root_string() + rest;
}

Error DirAccessUnix::make_dir(String p_dir) {
	if (p_dir.is_rel_path())
		p_dir = get_current_dir().plus_file(p_dir);
	p_dir = fix_path(p_dir);

	if (mkdir(p_dir.utf8().get_data(), S_IRWXU | S_IRWXG | S_IROTH | S_IXOTH) == 0)
		return OK;
	if (errno == EEXIST)
		return ERR_ALREADY_EXISTS;
	return ERR_CANT_CREATE;
}

bool DirAccessUnix::file_exists(String p_file) {
	if (p_file.is_rel_path())
		p_file = current_dir.plus_file(p_file);
	p_file = fix_path(p_file);

	struct stat st;
	if (stat(p_file.utf8().get_data(), &st) != 0)
		return false;
	return !S_ISDIR(st.st_mode);
}

bool DirAccessUnix::dir_exists(String p_dir) {
	if (p_dir.is_rel_path())
		p_dir = get_current_dir().plus_file(p_dir);
	p_dir = fix_path(p_dir);

	struct stat st;
	return stat(p_dir.utf8().get_data(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint64_t DirAccessUnix::get_modified_time(String p_file) {
	if (p_file.is_rel_path())
		p_file = current_dir.plus_file(p_file);
	p_file = fix_path(p_file);

	struct stat st;
	if (stat(p_file.utf8().get_data(), &st) == 0)
		return (uint64_t)st.st_mtime;
	ERR_FAIL_V(0);
}

Error DirAccessUnix::rename(String p_from, String p_to) {
	// Either path may be of another kind than this handle ("user://" from a system folder).
	if (p_from.is_rel_path())
		p_from = get_current_dir().plus_file(p_from);
	p_from = fix_path_of_its_kind(p_from);
	if (p_to.is_rel_path())
		p_to = get_current_dir().plus_file(p_to);
	p_to = fix_path_of_its_kind(p_to);

	return ::rename(p_from.utf8().get_data(), p_to.utf8().get_data()) == 0 ? OK : FAILED;
}

Error DirAccessUnix::remove(String p_name) {
	if (p_name.is_rel_path())
		p_name = get_current_dir().plus_file(p_name);
	p_name = fix_path(p_name);

	// A link goes as a link, whatever it points at.
	CharString name = p_name.utf8();
	struct stat st;
	if (lstat(name.get_data(), &st) != 0)
		return FAILED;
	if (S_ISDIR(st.st_mode))
		return ::rmdir(name.get_data()) == 0 ? OK : FAILED;
	return ::unlink(name.get_data()) == 0 ? OK : FAILED;
}

uint64_t DirAccessUnix::get_space_left() {
	struct statvfs vfs;
	if (statvfs(current_dir.utf8().get_data(), &vfs) != 0)
		return 0;
	return (uint64_t)vfs.f_bfree * (uint64_t)vfs.f_frsize;
}

DirAccessUnix::DirAccessUnix() {
	current_dir = ".";
	// Still a plain handle here: it starts in the process's working directory, whatever its type.
	change_dir(".");
}

DirAccessUnix::~DirAccessUnix() {
	list_dir_end();
}
