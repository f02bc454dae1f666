/* FileAccess on stdio streams with 64-bit positions. Only regular files are
 * opened. A short write, a stream error, a failed flush, sync or close all
 * count as a failed write; an atomic save keeps the target's permission bits.
 * A save's temporary file stays locked (flock, which holds per open file, so
 * also between threads of one process) until it is renamed or removed. */
#include "drivers/unix/file_access_unix.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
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
#include <iterator>
#include <list>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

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
		if (!write_failed && stat(save_file.c_str(), &st) == 0)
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

// The links a save follows from its target, as many as the system follows
// for an open before it gives up with ELOOP.
const int LINKS_FOLLOWED_MAX = 40;

/* Whether p_path, not followed, names the file open as p_fd. */
bool same_file(int p_fd, const char *p_path) {
	struct stat open_file, named;
	return fstat(p_fd, &open_file) == 0 && lstat(p_path, &named) == 0 && open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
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

String system_words(int p_errno) {
	return String::utf8(strerror(p_errno));
}

/* The folder part of p_path, up to and with its last "/"; empty for a bare name. */
std::string folder_of(const std::string &p_path) {
	size_t slash = p_path.rfind('/');
	return slash == std::string::npos ? std::string() : p_path.substr(0, slash + 1);
}

/* The file that writing p_path writes, in r_file: p_path itself, or the end
 * of its chain of symbolic links, a relative one read from its own link's
 * folder. Only the last name of each step is followed here; the folders on
 * the way are the system's to follow. False, with the reason in r_why, when
 * the chain cannot be followed to its end. */
bool follow_links(const std::string &p_path, std::string &r_file, String &r_why) {
	r_file = p_path;
	for (int links = 0;; links++) {
		struct stat st;
		if (lstat(r_file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
			return true; // a file, or a name still to be made (its folder may refuse it)
		if (links == LINKS_FOLLOWED_MAX) {
			r_why = "its chain of links does not end within " + itos(LINKS_FOLLOWED_MAX) + " links (" + system_words(ELOOP) + ")";
			return false;
		}
		char text[PATH_MAX];
		ssize_t len = readlink(r_file.c_str(), text, sizeof(text));
		if (len <= 0 || len == (ssize_t)sizeof(text)) {
			r_why = "the link \"" + String::utf8(r_file.c_str()) + "\" cannot be read (" + system_words(len < 0 ? errno : ENAMETOOLONG) + ")";
			return false;
		}
		r_file = text[0] == '/' ? std::string(text, len) : folder_of(r_file) + std::string(text, len);
	}
}

/* Locks a temporary file just made. False when it can no longer be this
 * save's: a sweep of another machine, where this process's id means
 * nothing, took it for dead in the moment before the lock (and removes it).
 * A file system without locks leaves it unlocked; sweeps there cannot lock
 * it either, and so never take it for dead. */
bool lock_new_file(int p_fd, const char *p_path) {
	if (flock(p_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
		if (same_file(p_fd, p_path))
			unlink(p_path);
		return false;
	}
	return same_file(p_fd, p_path);
}

/* A name of the folder being swept that ends in ".tmp", with its inode as
 * the folder lists it: a save-and-swap name is a second name of its save's
 * own temporary file. */
struct TmpName {
	ino_t inode;
	std::string path;
};

/* Removes the temporary file p_path of a process that is gone, with the
 * names among p_tmp_names that are the same file (its save-and-swap name),
 * once it is surely dead: a regular file of this user's whose lock nobody
 * holds, still under that name. The lock is held while the names go, so
 * that a second sweep cannot take a newer save's swap name for it. */
void remove_if_dead(const std::string &p_path, const std::vector<TmpName> &p_tmp_names) {
	// Opened for writing, as where flock is a record lock (NFS) an exclusive
	// lock needs; nothing is written.
	int fd = open(p_path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return;
	struct stat st;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, p_path.c_str())) {
		for (size_t i = 0; st.st_nlink > 1 && i < p_tmp_names.size(); i++) {
			if (p_tmp_names[i].inode == st.st_ino && p_tmp_names[i].path != p_path && same_file(fd, p_tmp_names[i].path.c_str()))
				unlink(p_tmp_names[i].path.c_str());
		}
		unlink(p_path.c_str());
	}
	close(fd);
}

/* The folder p_folder (as folder_of gives it) in one spelling of its
 * several: absolute, without "." steps or doubled slashes, with a "/" at its
 * end. ".." steps stay, since through a link they lead elsewhere than the
 * text says: such a spelling is at worst one more folder to sweep. */
std::string folder_key(const std::string &p_folder) {
	std::string key = "/";
	if (p_folder.empty() || p_folder[0] != '/') {
		char cwd[PATH_MAX];
		// Without the working folder the relative spelling stands, never equal to an absolute one.
		key = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
		if (key.back() != '/')
			key += '/';
	}
	for (size_t at = 0; at < p_folder.length();) {
		size_t end = p_folder.find('/', at);
		if (end == std::string::npos)
			end = p_folder.length();
		if (end - at > 1 || (end - at == 1 && p_folder[at] != '.')) {
			key.append(p_folder, at, end - at);
			key += '/';
		}
		at = end + 1;
	}
	return key;
}

/* The folders this process swept last, the last saved in first, at most
 * FileAccessUnix::SWEPT_FOLDERS_MAX of them by folder_key: a process that
 * saves into ever new folders remembers no more, and a folder that fell out
 * is swept again at its next save, which also removes what writers that
 * died since left there. Once full, the oldest entry's room is taken for the
 * new folder. A forked child is a run of its own and sweeps again; the lock
 * is held across a fork, so that no child starts with it taken by a thread
 * it does not have. Never freed: another thread may save while the process
 * exits. */
struct SweptFolders {
	std::mutex mutex;
	pid_t owner = 0;
	std::list<std::string> order;
	std::unordered_map<std::string_view, std::list<std::string>::iterator> where; // views of order's texts

	/* Whether p_key is among them; it becomes the last saved in. */
	bool take(const std::string &p_key) {
		auto found = where.find(p_key);
		if (found == where.end())
			return false;
		order.splice(order.begin(), order, found->second);
		return true;
	}
	void add(const std::string &p_key) {
		if ((int)order.size() < FileAccessUnix::SWEPT_FOLDERS_MAX) {
			order.push_front(p_key);
		} else {
			where.erase(order.back());
			order.back() = p_key;
			order.splice(order.begin(), order, std::prev(order.end()));
		}
		where[order.front()] = order.begin();
	}
};

SweptFolders &swept_folders() {
	static SweptFolders *swept = []() {
		SweptFolders *made = new SweptFolders;
		made->where.reserve(FileAccessUnix::SWEPT_FOLDERS_MAX);
		pthread_atfork([]() { swept_folders().mutex.lock(); }, []() { swept_folders().mutex.unlock(); }, []() { swept_folders().mutex.unlock(); });
		return made;
	}();
	return *swept;
}

} // namespace

bool FileAccessUnix::_sweep_dead_saves(const std::string &p_folder) {
	DIR *dir = opendir(p_folder.length() ? p_folder.c_str() : ".");
	if (!dir)
		return false;
	const pid_t self = getpid();
	std::vector<std::string> dead;
	std::vector<TmpName> tmp_names;
	while (struct dirent *entry = readdir(dir)) {
		size_t len = strlen(entry->d_name);
		if (len < 4 || memcmp(entry->d_name + len - 4, ".tmp", 4) != 0)
			continue;
		tmp_names.push_back({ entry->d_ino, p_folder + entry->d_name });
		int64_t pid = _save_temp_pid(entry->d_name);
		// A process of that id lives here (this one among them): its save may be under way.
		if (pid <= 0 || pid > INT_MAX || pid == self || kill((pid_t)pid, 0) == 0 || errno != ESRCH)
			continue;
		dead.push_back(tmp_names.back().path);
	}
	closedir(dir);
	for (const std::string &path : dead)
		remove_if_dead(path, tmp_names);
	return true;
}

void FileAccessUnix::_sweep_dead_saves_once(const std::string &p_folder) {
	SweptFolders &swept = swept_folders();
	// Held through the sweep: a save that comes meanwhile to the same folder
	// finds the dead leftovers gone when it goes on.
	std::lock_guard<std::mutex> guard(swept.mutex);
	if (swept.owner != getpid()) {
		swept.order.clear();
		swept.where.clear();
		swept.owner = getpid();
	}
	const std::string key = folder_key(p_folder);
	if (!swept.take(key) && _sweep_dead_saves(p_folder))
		swept.add(key);
}

Error FileAccessUnix::_save_begin(const String &p_target, bool p_swap) {
	if (f)
		close(); // a pending save is ended first
	write_failed = false;
	last_error = ERR_FILE_CANT_OPEN;

	String report;
	Error err = _begin_temporary(p_target, p_swap, report);
	if (err != OK) {
		ERR_PRINT(report);
		return err;
	}
	path = String::utf8((p_swap ? save_swap_path : save_temp).c_str());
	flags = WRITE;
	last_error = OK;
	return OK;
}

Error FileAccessUnix::_begin_temporary(const String &p_target, bool p_swap, String &r_report) {
	String why;
	const std::string target = fix_path(p_target).utf8().get_data();
	std::string file;
	if (!follow_links(target, file, why)) {
		r_report = _save_refused(p_target, why);
		return ERR_FILE_CANT_OPEN;
	}
	const std::string folder = folder_of(file);
	const std::string name = file.substr(folder.length());
	if (name.empty()) {
		r_report = _save_refused(p_target, "its path ends in no file name");
		return ERR_FILE_CANT_OPEN;
	}
	const String folder_shown = "\"" + String::utf8(folder.length() ? folder.c_str() : ".") + "\"";
	const String prefix = _save_temp_prefix(String::utf8(name.c_str()));
	const std::string swap_path = file + ".tmp";
	// Through a link the swap name is beside the file written, not the target.
	const String swap_shown = file == target ? p_target + ".tmp" : String::utf8(swap_path.c_str());
	_sweep_dead_saves_once(folder);

	int fd = -1;
	std::string temp;
	for (int attempt = 0; fd < 0 && attempt < 8; attempt++) {
		temp = folder + _save_temp_name(prefix, getpid(), fresh_nonce()).utf8().get_data();
		fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
		if (fd < 0 && errno != EEXIST) {
			const int open_error = errno;
			r_report = _save_refused(p_target, "no file can be made in " + folder_shown + " (" + system_words(open_error) + ")");
			return ERR_FILE_CANT_OPEN;
		}
		if (fd >= 0 && !lock_new_file(fd, temp.c_str())) {
			::close(fd);
			fd = -1;
		}
	}
	if (fd < 0) {
		r_report = _save_refused(p_target, "no file of its own could be made in " + folder_shown);
		return ERR_FILE_CANT_OPEN;
	}

	// Save-and-swap writes the same file under its second name target + ".tmp",
	// which link() makes only where nothing (no file, no link) has it.
	if (p_swap && link(temp.c_str(), swap_path.c_str()) != 0) {
		int link_error = errno;
		unlink(temp.c_str());
		::close(fd);
		if (link_error == EEXIST)
			r_report = _save_in_the_way(p_target, swap_shown);
		else
			r_report = _save_refused(p_target, "\"" + String::utf8(swap_path.c_str()) + "\" cannot be made (" + system_words(link_error) + ")");
		return ERR_FILE_CANT_OPEN;
	}

	int stream_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
	f = stream_fd >= 0 ? fdopen(stream_fd, "wb") : nullptr;
	if (!f) {
		const int open_error = errno;
		r_report = _save_refused(p_target, "its file cannot be opened (" + system_words(open_error) + ")");
		if (stream_fd >= 0)
			::close(stream_fd);
		if (p_swap)
			unlink(swap_path.c_str());
		unlink(temp.c_str());
		::close(fd);
		return ERR_FILE_CANT_OPEN;
	}
	save_lock = fd;
	save_file = file;
	save_temp = temp;
	save_swap_path = p_swap ? swap_path : std::string();
	return OK;
}

Error FileAccessUnix::_save_end(bool p_commit) {
	bool swapped = !save_swap_path.empty();
	const char *temp = save_temp.c_str();
	const char *swap_path = save_swap_path.c_str();
	bool done = p_commit && rename(swapped ? swap_path : temp, save_file.c_str()) == 0;
	if (swapped && !done && same_file(save_lock, swap_path))
		unlink(swap_path);
	// After a swap the own name is a second name of the target's file.
	if ((swapped || !done) && same_file(save_lock, temp))
		unlink(temp);
	_release_save();
	return done ? OK : ERR_FILE_CANT_WRITE;
}

void FileAccessUnix::_release_save() {
	if (save_lock >= 0)
		::close(save_lock);
	save_lock = -1;
	save_file.clear();
	save_temp.clear();
	save_swap_path.clear();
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

bool FileAccessUnix::get_file_identity(uint64_t &r_device, uint64_t &r_file) const {
	struct stat st;
	if (!f || fstat(fileno(f), &st) != 0)
		return false;
	r_device = (uint64_t)st.st_dev;
	r_file = (uint64_t)st.st_ino;
	return true;
}

bool FileAccessUnix::get_file_version(Version &r_version) const {
	struct stat st;
	struct timespec now;
	if (!f || fstat(fileno(f), &st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0)
		return false;
	auto nanoseconds = [](const struct timespec &p_time) { return (uint64_t)p_time.tv_sec * 1000000000u + (uint64_t)p_time.tv_nsec; };
	r_version.device = (uint64_t)st.st_dev;
	r_version.file = (uint64_t)st.st_ino;
	r_version.size = (uint64_t)st.st_size;
	r_version.modified = nanoseconds(st.st_mtim);
	r_version.changed = nanoseconds(st.st_ctim);
	// The system stamps a change with a clock that moves in ticks of a few
	// milliseconds, and a file system without fractions of a second in whole
	// seconds (two on some): a change made within the tick of the last one
	// would leave the stamps as they are.
	const bool whole_seconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
	const uint64_t settled = nanoseconds(now) - (whole_seconds ? 3000000000u : 50000000u);
	return r_version.modified < settled && r_version.changed < settled;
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
