/* FileAccess on stdio streams with 64-bit positions. Only regular files are
 * opened. A short write, a stream error, a failed flush, sync or close all
 * count as a failed write; an atomic save keeps the target's permission bits.
 * A save's temporary file stays locked (flock, which holds per open file, so
 * also between threads of one process) until it is renamed or removed. */
#include "drivers/unix/file_access_unix.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/print_string.h"

void FileAccessUnix::check_errors() const {
	if (feof(f))
		last_error = ERR_FILE_EOF;
}

Error FileAccessUnix::_open(const String &p_path, int p_mode_flags) {
	if (f)
		close(); // a pending save is ended first
	write_failed = false;

	path = fix_path(p_path);

	const char *mode_string;
	if (p_mode_flags == READ)
		mode_string = "rb";
	else if (p_mode_flags == WRITE)
		mode_string = "wb";
	else if (p_mode_flags == READ_WRITE)
		mode_string = "rb+";
	else if (p_mode_flags == WRITE_READ)
		mode_string = "wb+";
	else
		return ERR_INVALID_PARAMETER;

	CharString path_utf8 = path.utf8();

	// Folders, devices and pipes are not files to read or write.
	struct stat st;
	if (stat(path_utf8.get_data(), &st) == 0 && !S_ISREG(st.st_mode))
		return ERR_FILE_CANT_OPEN;

	f = fopen(path_utf8.get_data(), mode_string);
	if (!f) {
		last_error = ERR_FILE_CANT_OPEN;
		return ERR_FILE_CANT_OPEN;
	}
	last_error = OK;
	flags = p_mode_flags;
	return OK;
}

void FileAccessUnix::close() {
	if (!f)
		return;

	bool saving = save_target != "";
	if (saving) {
		if (ferror(f) || fflush(f) != 0)
			write_failed = true;
		struct stat st;
		if (!write_failed && stat(fix_path(save_target).utf8().get_data(), &st) == 0)
			fchmod(fileno(f), st.st_mode & 07777);
		if (!write_failed && fsync(fileno(f)) != 0)
			write_failed = true;
	} else if ((flags & WRITE) && ferror(f)) {
		write_failed = true;
	}
	if (fclose(f) != 0 && (flags & WRITE))
		write_failed = true;
	f = nullptr;

	if (saving)
		_end_save(!write_failed); // the lock still held: the rename comes first
}

/* ----------------------------------------------------------- atomic saves */

namespace {

/* Whether p_path, not followed, names the file open as p_fd. */
bool same_file(int p_fd, const CharString &p_path) {
	struct stat open_file, named;
	return fstat(p_fd, &open_file) == 0 && lstat(p_path.get_data(), &named) == 0 && open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

uint64_t fresh_nonce() {
	uint64_t nonce = 0;
	if (getrandom(&nonce, sizeof(nonce), GRND_NONBLOCK) == (ssize_t)sizeof(nonce))
		return nonce;
	// Without the system's generator, a count and the clock still differ per save.
	static std::atomic<uint64_t> count(0);
	timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	return (count.fetch_add(1) << 48) ^ ((uint64_t)ts.tv_sec << 20) ^ (uint64_t)ts.tv_nsec;
}

/* Locks a temporary file just made. False when it can no longer be this
 * save's: a sweep of another machine, where this process's id means
 * nothing, took it for dead in the moment before the lock (and removes it).
 * A file system without locks leaves it unlocked; sweeps there cannot lock
 * it either, and so never take it for dead. */
bool lock_new_file(int p_fd, const CharString &p_path) {
	if (flock(p_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
		if (same_file(p_fd, p_path))
			unlink(p_path.get_data());
		return false;
	}
	return same_file(p_fd, p_path);
}

/* Removes the temporary file p_path of a process that is gone, with its
 * save-and-swap name p_swap_path where that is the same file, once it is
 * surely dead: a regular file of this user's whose lock nobody holds, still
 * under that name. The lock is held while both names go, so that a second
 * sweep cannot take a newer save's p_swap_path for it. */
void remove_if_dead(const CharString &p_path, const CharString &p_swap_path) {
	// Opened for writing, as where flock is a record lock (NFS) an exclusive
	// lock needs; nothing is written.
	int fd = open(p_path.get_data(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return;
	struct stat st;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, p_path)) {
		if (same_file(fd, p_swap_path))
			unlink(p_swap_path.get_data());
		unlink(p_path.get_data());
	}
	close(fd);
}

} // namespace

void FileAccessUnix::_sweep_dead_saves(const String &p_folder, const String &p_prefix, const CharString &p_swap_path) {
	CharString folder = p_folder.utf8();
	CharString prefix = p_prefix.utf8();
	DIR *dir = opendir(folder.length() ? folder.get_data() : ".");
	if (!dir)
		return;
	const pid_t self = getpid();
	Vector<CharString> dead;
	while (struct dirent *entry = readdir(dir)) {
		if (strncmp(entry->d_name, prefix.get_data(), prefix.length()) != 0)
			continue;
		int64_t pid = _save_temp_pid(entry->d_name + prefix.length());
		// A process of that id lives here (this one among them): its save may be under way.
		if (pid <= 0 || pid > INT_MAX || pid == self || kill((pid_t)pid, 0) == 0 || errno != ESRCH)
			continue;
		dead.push_back((p_folder + String::utf8(entry->d_name)).utf8());
	}
	closedir(dir);
	for (int i = 0; i < dead.size(); i++)
		remove_if_dead(dead[i], p_swap_path);
}

Error FileAccessUnix::_save_begin(const String &p_target, bool p_swap) {
	if (f)
		close(); // a pending save is ended first
	write_failed = false;
	last_error = ERR_FILE_CANT_OPEN;

	String target = fix_path(p_target);
	int slash = target.find_last("/");
	String folder = target.substr(0, slash + 1);
	String name = target.substr(slash + 1, target.length());
	if (name == "")
		return ERR_FILE_CANT_OPEN;
	String prefix = _save_temp_prefix(name);
	CharString swap_path = (target + ".tmp").utf8();
	_sweep_dead_saves(folder, prefix, swap_path);

	int fd = -1;
	CharString temp;
	for (int attempt = 0; fd < 0 && attempt < 8; attempt++) {
		temp = (folder + _save_temp_name(prefix, getpid(), fresh_nonce())).utf8();
		fd = ::open(temp.get_data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
		if (fd < 0 && errno != EEXIST)
			return ERR_FILE_CANT_OPEN;
		if (fd >= 0 && !lock_new_file(fd, temp)) {
			::close(fd);
			fd = -1;
		}
	}
	if (fd < 0)
		return ERR_FILE_CANT_OPEN;

	// Save-and-swap writes the same file under its second name target + ".tmp",
	// which link() makes only where nothing (no file, no link) has it.
	if (p_swap && link(temp.get_data(), swap_path.get_data()) != 0) {
		int link_error = errno;
		unlink(temp.get_data());
		::close(fd);
		if (link_error == EEXIST)
			ERR_PRINT("\"" + p_target + ".tmp\" is in the way of the save of \"" + p_target + "\": it is not this save's own file; both are left as they are.");
		return ERR_FILE_CANT_OPEN;
	}

	int stream_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
	f = stream_fd >= 0 ? fdopen(stream_fd, "wb") : nullptr;
	if (!f) {
		if (stream_fd >= 0)
			::close(stream_fd);
		if (p_swap)
			unlink(swap_path.get_data());
		unlink(temp.get_data());
		::close(fd);
		return ERR_FILE_CANT_OPEN;
	}
	save_lock = fd;
	save_temp = String::utf8(temp.get_data());
	save_swap_path = p_swap ? String::utf8(swap_path.get_data()) : String();
	path = p_swap ? save_swap_path : save_temp;
	flags = WRITE;
	last_error = OK;
	return OK;
}

Error FileAccessUnix::_save_end(bool p_commit) {
	CharString temp = save_temp.utf8();
	CharString swap_path = save_swap_path.utf8();
	bool swapped = save_swap_path != "";
	bool done = p_commit && rename(swapped ? swap_path.get_data() : temp.get_data(), fix_path(save_target).utf8().get_data()) == 0;
	if (swapped && !done && same_file(save_lock, swap_path))
		unlink(swap_path.get_data());
	// After a swap the own name is a second name of the target's file.
	if ((swapped || !done) && same_file(save_lock, temp))
		unlink(temp.get_data());
	_release_save();
	return done ? OK : ERR_FILE_CANT_WRITE;
}

void FileAccessUnix::_release_save() {
	if (save_lock >= 0)
		::close(save_lock);
	save_lock = -1;
	save_temp = String();
	save_swap_path = String();
}

bool FileAccessUnix::is_open() const {
	return f != nullptr;
}

void FileAccessUnix::seek(uint64_t p_position) {
	ERR_FAIL_COND(!f);

	last_error = OK;
	if (fseeko(f, (off_t)p_position, SEEK_SET))
		check_errors();
}

void FileAccessUnix::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);

	if (fseeko(f, (off_t)p_position, SEEK_END))
		check_errors();
}

uint64_t FileAccessUnix::get_pos() const {
	ERR_FAIL_COND_V(!f, 0);

	off_t pos = ftello(f);
	return pos < 0 ? 0 : (uint64_t)pos;
}

uint64_t FileAccessUnix::get_len() const {
	ERR_FAIL_COND_V(!f, 0);

	// Written bytes still in the stream's buffer count; read buffers stay untouched.
	if (flags & WRITE)
		fflush(f);
	struct stat st;
	if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode))
		return (uint64_t)st.st_size;

	off_t pos = ftello(f);
	fseeko(f, 0, SEEK_END);
	off_t size = ftello(f);
	fseeko(f, pos, SEEK_SET);
	return size < 0 ? 0 : (uint64_t)size;
}

bool FileAccessUnix::eof_reached() const {
	return last_error == ERR_FILE_EOF;
}

uint8_t FileAccessUnix::get_8() const {
	ERR_FAIL_COND_V(!f, 0);

	int b = getc_unlocked(f);
	if (b == EOF) {
		check_errors();
		return 0;
	}
	return (uint8_t)b;
}

int FileAccessUnix::get_buffer(uint8_t *p_dst, int p_length) const {
	ERR_FAIL_COND_V(!f, -1);
	ERR_FAIL_COND_V(p_length<0, -1);

	int read = (int)fread_unlocked(p_dst, 1, p_length, f);
	check_errors();
	return read;
}

String FileAccessUnix::get_line() const {
	ERR_FAIL_COND_V(!f, String());

	// The base's rules at the stream's own speed: the line is taken whole, then
	// cut at a NUL (the bytes after it are given back) and rid of carriage returns.
	ssize_t len = getdelim(&line_buf, &line_cap, '\n', f);
	if (len <= 0) {
		check_errors();
		return String();
	}
	size_t n = (size_t)len;
	const char *nul = (const char *)memchr(line_buf, 0, n);
	if (nul) {
		size_t keep = (size_t)(nul - line_buf);
		fseeko(f, -(off_t)(n - keep - 1), SEEK_CUR);
		n = keep;
	} else if (line_buf[n - 1] == '\n') {
		n--;
	} else {
		check_errors(); // the last line, without a line feed
	}
	return _line_text(line_buf, (int)n);
}

Error FileAccessUnix::get_error() const {
	return write_failed ? ERR_FILE_CANT_WRITE : last_error;
}

void FileAccessUnix::store_8(uint8_t p_dest) {
	ERR_FAIL_COND(!f);
	if (putc_unlocked(p_dest, f) == EOF)
		write_failed = true;
}

void FileAccessUnix::store_buffer(const uint8_t *p_src, int p_length) {
	ERR_FAIL_COND(!f);
	ERR_FAIL_COND(p_length<0);
	if (fwrite_unlocked(p_src, 1, p_length, f) != (size_t)p_length)
		write_failed = true;
}

bool FileAccessUnix::file_exists(const String &p_path) {
	String filename = fix_path(p_path);
	FILE *g = fopen(filename.utf8().get_data(), "rb");
	if (!g)
		return false;
	fclose(g);
	return true;
}

uint64_t FileAccessUnix::_get_modified_time(const String &p_file) {
	String file = fix_path(p_file);
	struct stat st;
	if (stat(file.utf8().get_data(), &st) == 0)
		return (uint64_t)st.st_mtime;

	print_line("ERROR IN: " + p_file);
	ERR_FAIL_V(0);
}

FileAccessUnix::~FileAccessUnix() {
	close();
	_release_save();
	free(line_buf);
}
