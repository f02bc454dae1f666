/* What the tests of atomic saves share: the temporary files a folder holds
 * (every save's own name ends in ".tmp"), a file kind whose saves cannot
 * begin (as where no temporary file can be made), a save that dies between
 * its write and its rename, and a child process that saves side by side
 * with the test for a bounded time. */
#ifndef TESTS_SUPPORT_SAVE_FIXTURES_H
#define TESTS_SUPPORT_SAVE_FIXTURES_H

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "drivers/unix/file_access_unix.h"

/* The names in p_folder, sorted, without "." and "..". */
inline std::vector<std::string> folder_entries(const std::string &p_folder) {
	std::vector<std::string> names;
	DIR *dir = opendir(p_folder.c_str());
	if (!dir)
		return names;
	while (struct dirent *entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.push_back(entry->d_name);
	}
	closedir(dir);
	std::sort(names.begin(), names.end());
	return names;
}

/* The names in p_folder that end in ".tmp": what saves left there. */
inline std::vector<std::string> save_temporaries(const std::string &p_folder) {
	std::vector<std::string> found;
	for (const std::string &name : folder_entries(p_folder)) {
		if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
			found.push_back(name);
	}
	return found;
}

/* Those of the target p_name alone: p_name + ".tmp" and the save's own
 * ".NAME.PID.NONCE.tmp". */
inline std::vector<std::string> save_temporaries(const std::string &p_folder, const std::string &p_name) {
	std::vector<std::string> found;
	for (const std::string &name : save_temporaries(p_folder)) {
		if (name == p_name + ".tmp" || name.compare(0, p_name.size() + 2, "." + p_name + ".") == 0)
			found.push_back(name);
	}
	return found;
}

/* Files of the access type p_access cannot begin an atomic save while this
 * lives: open_for_save and save-and-swap fail as where the temporary file
 * cannot be made (ERR_FILE_CANT_OPEN); reads and plain writes work. */
class SavesCannotBegin {
	class Kind : public FileAccessUnix {
		virtual Error _save_begin(const String &, bool) override { return ERR_FILE_CANT_OPEN; }
	};
	FileAccess::AccessType access;

public:
	explicit SavesCannotBegin(FileAccess::AccessType p_access)
	    : access(p_access) { FileAccess::make_default<Kind>(p_access); }
	~SavesCannotBegin() { FileAccess::make_default<FileAccessUnix>(access); }
	SavesCannotBegin(const SavesCannotBegin &) = delete;
	SavesCannotBegin &operator=(const SavesCannotBegin &) = delete;
};

/* Runs p_write (which opens a save and writes, and never finishes it) in a
 * child that is then killed: a save that dies between its write and its
 * rename. True when the child got that far. */
inline bool save_killed_before_its_rename(const std::function<bool()> &p_write) {
	fflush(nullptr);
	pid_t pid = fork();
	if (pid < 0)
		return false;
	if (pid == 0) {
		if (!p_write())
			_exit(1);
		raise(SIGKILL);
		_exit(2);
	}
	int status = 0;
	return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct SideBySideRun {
	bool child_ok = false; // the child ran to its end
	int child_saves = 0; // the saves of the child that reported success
	int rounds = 0; // the calling process's rounds
};

/* For p_seconds, a forked child calls p_child_save in a loop (counting the
 * saves that report success) while this process calls p_round in a loop.
 * Reports of the child are not printed. */
inline SideBySideRun run_side_by_side(double p_seconds, const std::function<bool()> &p_child_save, const std::function<void()> &p_round) {
	auto now = []() {
		timespec ts;
		clock_gettime(CLOCK_MONOTONIC, &ts);
		return ts.tv_sec + ts.tv_nsec * 1e-9;
	};
	SideBySideRun run;
	int counts[2];
	if (pipe(counts) != 0)
		return run;
	fflush(nullptr);
	const double end = now() + p_seconds;
	pid_t pid = fork();
	if (pid < 0) {
		close(counts[0]);
		close(counts[1]);
		return run;
	}
	if (pid == 0) {
		close(counts[0]);
		_print_error_enabled = false;
		int saves = 0;
		while (now() < end)
			saves += p_child_save() ? 1 : 0;
		_exit(write(counts[1], &saves, sizeof(saves)) == (ssize_t)sizeof(saves) ? 0 : 1);
	}
	close(counts[1]);
	while (now() < end) {
		p_round();
		run.rounds++;
	}
	int status = 0;
	bool ended = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
	run.child_ok = ended && read(counts[0], &run.child_saves, sizeof(run.child_saves)) == (ssize_t)sizeof(run.child_saves);
	close(counts[0]);
	return run;
}

#endif // TESTS_SUPPORT_SAVE_FIXTURES_H
