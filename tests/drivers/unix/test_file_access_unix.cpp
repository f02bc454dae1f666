// FileAccessUnix: the end of a file, 64-bit lengths, closed handles, the
// save through a ".tmp" file that replaces the target on close, and the
// temporary files of atomic saves: each save's own, made beside the target
// without touching what is there, kept while their writer lives and removed
// by the first save of a later process in that folder once it is surely
// dead; and saves through symbolic links.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/os/file_access.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/save_fixtures.h"

namespace {
// Turns save-and-swap on for one test.
struct BackupSave {
	BackupSave() { FileAccess::set_backup_save(true); }
	~BackupSave() { FileAccess::set_backup_save(false); }
};

enum SaveForm {
	ATOMIC_SAVE, // FileAccess::open_for_save, as every saver writes
	SWAP_SAVE, // a plain WRITE under save-and-swap
};

const char *form_name(SaveForm p_form) {
	return p_form == ATOMIC_SAVE ? "open_for_save" : "save-and-swap";
}

/* A save of p_form begun on p_path, or null with the open's error. */
FileAccess *begin_save(SaveForm p_form, const String &p_path, Error *r_error = nullptr) {
	if (p_form == ATOMIC_SAVE)
		return FileAccess::open_for_save(p_path, r_error);
	BackupSave backup;
	return FileAccess::open(p_path, FileAccess::WRITE, r_error);
}

/* A whole save of p_bytes to p_path: OK, or the open's error. */
Error save_bytes(SaveForm p_form, const String &p_path, const std::string &p_bytes) {
	Error err;
	FileAccess *f = begin_save(p_form, p_path, &err);
	if (!f)
		return err;
	f->store_buffer((const uint8_t *)p_bytes.data(), (int)p_bytes.size());
	if (p_form == ATOMIC_SAVE)
		return FileAccess::finish_save(f);
	memdelete(f); // closing puts it in place
	return OK;
}

/* What stands at a path, not followed: "file BYTES", "link TARGET", "folder" or "none". */
std::string what_is_at(const std::string &p_path) {
	struct stat st;
	if (lstat(p_path.c_str(), &st) != 0)
		return "none";
	if (S_ISDIR(st.st_mode))
		return "folder";
	if (S_ISLNK(st.st_mode)) {
		char target[4096];
		ssize_t n = readlink(p_path.c_str(), target, sizeof(target));
		return "link " + std::string(target, n > 0 ? n : 0);
	}
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream bytes;
	bytes << in.rdbuf();
	return "file " + bytes.str();
}

std::string in_the_way(const TempFolder &p_tmp, const std::string &p_name) {
	return "\"" + p_tmp.at(p_name) + ".tmp\" is in the way of the save of \"" + p_tmp.at(p_name) + "\": it is not this save's own file; both are left as they are.";
}
} // namespace

TEST(FileAccessUnix, EndOfFileIsSeenAfterTheReadThatHitsItAndSeekClearsIt) {
	TempFolder tmp;
	tmp.write("e", "ab");
	FileAccess *f = FileAccess::open(tmp.str("e"), FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_len(), 2u);
	EXPECT_EQ(f->get_8(), 'a');
	EXPECT_EQ(f->get_8(), 'b');
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_error(), OK);
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);

	f->seek(1);
	EXPECT_FALSE(f->eof_reached());
	uint8_t buf[8] = {};
	EXPECT_EQ(f->get_buffer(buf, 8), 1); // short read at the end
	EXPECT_EQ(buf[0], 'b');
	EXPECT_TRUE(f->eof_reached());

	f->seek(0);
	EXPECT_EQ(f->get_buffer(buf, 2), 2); // exactly to the end: not past it
	EXPECT_FALSE(f->eof_reached());

	f->seek_end(-1);
	EXPECT_EQ(f->get_pos(), 1u);
	memdelete(f);
}

TEST(FileAccessUnix, LengthsAndPositionsBeyondFourGigabytes) {
	TempFolder tmp;
	const uint64_t big = 5ull * 1024 * 1024 * 1024 + 3;
	int fd = ::open(tmp.at("sparse").c_str(), O_CREAT | O_WRONLY, 0644);
	ASSERT_GE(fd, 0);
	bool sized = ftruncate(fd, (off_t)big) == 0;
	::close(fd);
	if (!sized)
		GTEST_SKIP() << "no sparse files here";

	FileAccess *f = FileAccess::open(tmp.str("sparse"), FileAccess::READ_WRITE);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_len(), big);
	f->seek(big - 1);
	EXPECT_EQ(f->get_pos(), big - 1);
	f->store_8(7);
	f->seek_end(0);
	EXPECT_EQ(f->get_pos(), big);
	f->seek(big - 1);
	EXPECT_EQ(f->get_8(), 7);
	memdelete(f);
}

TEST(FileAccessUnix, LengthCountsBytesStillBuffered) {
	TempFolder tmp;
	FileAccess *f = FileAccess::open(tmp.str("w"), FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	f->store_string("12345");
	EXPECT_EQ(f->get_len(), 5u);
	EXPECT_EQ(f->get_pos(), 5u);
	memdelete(f);
}

TEST(FileAccessUnix, ClosedHandleReports) {
	FileAccess *f = FileAccess::create(FileAccess::ACCESS_FILESYSTEM);
	ASSERT_NE(f, nullptr);
	ReportCapture capture;
	EXPECT_FALSE(f->is_open());
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_EQ(f->get_len(), 0u);
	EXPECT_EQ(f->get_pos(), 0u);
	uint8_t b;
	EXPECT_EQ(f->get_buffer(&b, 1), -1);
	f->seek(0);
	f->store_8(1);
	f->close(); // nothing to close: silent
	std::vector<std::string> expected = {
		"Condition ' !f ' is true. returned: 0",
		"Condition ' !f ' is true. returned: 0",
		"Condition ' !f ' is true. returned: 0",
		"Condition ' !f ' is true. returned: -1",
		"Condition ' !f ' is true.",
		"Condition ' !f ' is true.",
	};
	EXPECT_EQ(capture.texts(), expected);
	ASSERT_EQ(capture.count(), 6u);
	EXPECT_EQ(capture.last().file, "drivers/unix/file_access_unix.cpp");
	memdelete(f);
}

TEST(FileAccessUnix, ModifiedTimeOfMissingFile) {
	FileAccess *f = FileAccess::create(FileAccess::ACCESS_FILESYSTEM);
	ASSERT_NE(f, nullptr);
	EXPECT_FALSE(f->file_exists("/nonexistent/file"));
	EXPECT_TRUE(f->file_exists("/bin/sh"));
	memdelete(f);

	ReportCapture capture;
	testing::internal::CaptureStdout();
	EXPECT_EQ(FileAccess::get_modified_time("/nonexistent/file"), 0u);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "ERROR IN: /nonexistent/file\n");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Method/Function Failed, returning: 0");
}

TEST(FileAccessUnix, SaveAndSwapWritesBesideTheTargetAndReplacesItOnClose) {
	TempFolder tmp;
	DataDirOverride data(tmp.str());
	BackupSave backup;
	tmp.write("save", "old");

	FileAccess *f = FileAccess::open("user://save", FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	f->store_string("new");
	f->close(); // flushes
	EXPECT_EQ(tmp.read("save"), "new");
	EXPECT_FALSE(tmp.exists("save.tmp"));

	ASSERT_EQ(f->reopen("user://save", FileAccess::WRITE), OK);
	f->store_string("during");
	EXPECT_TRUE(tmp.exists("save.tmp"));
	EXPECT_EQ(tmp.read("save"), "new"); // the target is untouched until the close
	memdelete(f);
	EXPECT_EQ(tmp.read("save"), "during");
	EXPECT_FALSE(tmp.exists("save.tmp"));

	// Reading and writing in place: no ".tmp".
	f = FileAccess::open("user://save", FileAccess::READ_WRITE);
	ASSERT_NE(f, nullptr);
	f->store_8('D');
	EXPECT_FALSE(tmp.exists("save.tmp"));
	memdelete(f);
	EXPECT_EQ(tmp.read("save"), "During");
}

TEST(FileAccessUnix, ReopeningASwapFileCompletesItsSaveFirst) {
	TempFolder tmp;
	BackupSave backup;
	tmp.write("other", "o");
	FileAccess *f = FileAccess::open(tmp.str("a"), FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	f->store_string("saved");
	ASSERT_EQ(f->reopen(tmp.str("other"), FileAccess::READ), OK);
	EXPECT_EQ(tmp.read("a"), "saved");
	EXPECT_FALSE(tmp.exists("a.tmp"));
	memdelete(f);
	EXPECT_EQ(tmp.read("other"), "o");
}

TEST(FileAccessUnix, AFailedSwapOpenLeavesNoSaveBehind) {
	TempFolder tmp;
	BackupSave backup;
	// The target itself may be named, but not with ".tmp" after it.
	std::string name(252, 'n');
	tmp.write(name, "target");
	tmp.write("other", "o");

	FileAccess *f = FileAccess::create(FileAccess::ACCESS_FILESYSTEM);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->reopen(tmp.str(name), FileAccess::WRITE), ERR_FILE_CANT_OPEN);
	ASSERT_EQ(f->reopen(tmp.str("other"), FileAccess::READ), OK);
	ReportCapture capture;
	f->close(); // must not try to move "<name>.tmp" over the target
	EXPECT_TRUE(capture.empty());
	memdelete(f);
	EXPECT_EQ(tmp.read(name), "target");
}

TEST(FileAccessUnix, AFailedRenameRemovesTheTmpFileAndIsReported) {
	TempFolder tmp;
	BackupSave backup;
	FileAccess *f = FileAccess::open(tmp.str("t"), FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	f->store_string("data");
	tmp.make_dir("t"); // a folder now stands where the file is to go
	tmp.write("t/inside", "x");
	ReportCapture capture;
	f->close();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "The save could not replace \"" + tmp.at("t") + "\"; the file was left as it was.");
	EXPECT_FALSE(tmp.exists("t.tmp"));
	EXPECT_EQ(tmp.read("t/inside"), "x");
	memdelete(f);
}

/* Files and links at names beside the target, ".tmp" among them: a save
 * neither follows nor touches them. Save-and-swap, whose file is the target
 * + ".tmp", refuses to open where anything stands at that name. */
TEST(FileAccessUnixSaves, NamesBesideTheTargetAreLeftAlone) {
	struct Row {
		const char *name;
		const char *what; // "file", "link" (to "precious"), "dangling" (link) or "folder"
	};
	const Row rows[] = {
		{ "t.tmp", "file" },
		{ "t.tmp", "link" },
		{ "t.tmp", "dangling" },
		{ "t.tmp", "folder" },
		{ ".t.tmp", "file" },
		{ "t.depren", "link" },
		{ "t.tmp.tmp", "file" },
		{ ".t.1.0123456789abcdef.tmp", "link" }, // a save's own name, with a live process's id
	};
	for (const Row &row : rows) {
		for (SaveForm form : { ATOMIC_SAVE, SWAP_SAVE }) {
			SCOPED_TRACE(std::string(row.name) + " " + row.what + ", " + form_name(form));
			TempFolder tmp;
			tmp.write("t", "old");
			tmp.write("precious", "my own notes");
			const std::string what = row.what;
			if (what == "file")
				tmp.write(row.name, "my own notes");
			else if (what == "link")
				tmp.link(tmp.at("precious"), row.name);
			else if (what == "dangling")
				tmp.link(tmp.at("missing"), row.name);
			else
				tmp.make_dir(row.name);
			const std::string before = what_is_at(tmp.at(row.name));

			const bool refused = form == SWAP_SAVE && std::string(row.name) == "t.tmp";
			ReportCapture capture;
			EXPECT_EQ(save_bytes(form, tmp.str("t"), "new"), refused ? ERR_FILE_CANT_OPEN : OK);
			EXPECT_EQ(what_is_at(tmp.at("t")), refused ? "file old" : "file new");
			EXPECT_EQ(what_is_at(tmp.at(row.name)), before);
			EXPECT_EQ(what_is_at(tmp.at("precious")), "file my own notes");
			EXPECT_EQ(capture.texts(), refused ? std::vector<std::string>{ in_the_way(tmp, "t") } : std::vector<std::string>());
			std::vector<std::string> names = { row.name, "precious", "t" };
			std::sort(names.begin(), names.end());
			EXPECT_EQ(folder_entries(tmp.path), names); // the save's own temporary is gone
		}
	}
}

/* A save killed between its write and its rename leaves the old file and
 * its temporaries; the next save of that path, in either form, removes
 * them. A name so long that the temporary's is cut to fit works alike. */
TEST(FileAccessUnixSaves, AKilledSaveLeavesTheOldFileAndTheNextSaveRemovesItsTemporaries) {
	std::string long_name;
	while (long_name.size() < 250)
		long_name += "\xc3\xa9";
	const std::string bytes(64 * 1024, 'k'); // past the stream's buffer: on the disk when killed
	struct Row {
		SaveForm killed;
		SaveForm next;
		std::string name;
		size_t left; // the temporaries the killed save leaves
	};
	const Row rows[] = {
		{ ATOMIC_SAVE, ATOMIC_SAVE, "t", 1 },
		{ ATOMIC_SAVE, SWAP_SAVE, "t", 1 },
		{ SWAP_SAVE, ATOMIC_SAVE, "t", 2 }, // "t.tmp" and its own file, one file under two names
		{ SWAP_SAVE, SWAP_SAVE, "t", 2 },
		{ ATOMIC_SAVE, ATOMIC_SAVE, long_name, 1 },
		{ SWAP_SAVE, SWAP_SAVE, long_name, 2 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(form_name(row.killed)) + " killed, then " + form_name(row.next) + ", " + std::to_string(row.name.size()) + " bytes");
		TempFolder tmp;
		tmp.write(row.name, "old");
		ASSERT_TRUE(save_killed_before_its_rename([&]() {
			FileAccess *f = begin_save(row.killed, tmp.str(row.name));
			if (f)
				f->store_buffer((const uint8_t *)bytes.data(), (int)bytes.size());
			return f != nullptr;
		}));
		EXPECT_EQ(tmp.read(row.name), "old");
		EXPECT_EQ(save_temporaries(tmp.path).size(), row.left);

		ReportCapture capture;
		EXPECT_EQ(save_bytes(row.next, tmp.str(row.name), "new"), OK);
		EXPECT_TRUE(capture.empty());
		EXPECT_EQ(tmp.read(row.name), "new");
		EXPECT_EQ(folder_entries(tmp.path), std::vector<std::string>{ row.name });
	}
}

/* Which temporaries the first save in a folder removes: those named as a
 * save names them, of its own target or another's, regular files whose
 * writer is surely dead (no process of the id in the name on this machine,
 * and nobody holding the lock). */
TEST(FileAccessUnixSaves, OnlyTemporariesWhoseWriterIsSurelyDeadAreRemoved) {
	TempFolder tmp;
	tmp.write("t", "old");
	tmp.write("precious", "mine");
	ASSERT_TRUE(save_killed_before_its_rename([&]() {
		FileAccess *f = FileAccess::open_for_save(tmp.str("t"));
		return f != nullptr;
	}));
	std::vector<std::string> left = save_temporaries(tmp.path);
	ASSERT_EQ(left.size(), 1u);
	const std::string dead = left[0]; // ".t.PID.NONCE.tmp"
	const std::string pid = dead.substr(3, dead.find('.', 3) - 3);
	auto named = [](const std::string &p_pid, const std::string &p_nonce) { return ".t." + p_pid + "." + p_nonce + ".tmp"; };

	struct Row {
		std::string name;
		const char *what; // "file", "locked" (a file whose lock this test holds), "link" or "folder"
		bool removed;
	};
	const Row rows[] = {
		{ dead, "file", true },
		{ named(pid, "00000000000000a0"), "file", true },
		{ named(pid, "00000000000000a1"), "locked", false },
		{ named(std::to_string(getpid()), "00000000000000a2"), "file", false }, // this process's
		{ named(std::to_string(getppid()), "00000000000000a3"), "file", false }, // a live one's
		{ named(pid, "00000000000000a4"), "link", false },
		{ named(pid, "00000000000000a5"), "folder", false },
		{ named(pid, "00000000000000A6"), "file", false },
		{ named(pid, "00000000000000a"), "file", false },
		{ named(pid, "00000000000000a70"), "file", false },
		{ named("0" + pid, "00000000000000a8"), "file", false },
		{ named(pid, "00000000000000a9") + ".bak", "file", false },
		{ named(pid, "00000000000000aa").substr(1), "file", false },
		{ ".u." + pid + ".00000000000000ab.tmp", "file", true }, // another target's
		{ ".t.t." + pid + ".00000000000000ac.tmp", "file", true }, // the target "t.t"'s
		{ ".t.5." + pid + ".00000000000000ad.tmp", "file", true }, // the target "t.5"'s
		{ "." + pid + ".00000000000000ae.tmp", "file", false }, // no target's
		{ ".." + pid + ".00000000000000af.tmp", "file", false },
	};
	std::vector<int> locks;
	for (const Row &row : rows) {
		const std::string what = row.what;
		if (what == "link")
			tmp.link(tmp.at("precious"), row.name);
		else if (what == "folder")
			tmp.make_dir(row.name);
		else if (row.name != dead)
			tmp.write(row.name, "x");
		if (what == "locked") {
			int fd = ::open(tmp.at(row.name).c_str(), O_RDONLY | O_CLOEXEC);
			ASSERT_GE(fd, 0);
			ASSERT_EQ(flock(fd, LOCK_EX), 0);
			locks.push_back(fd);
		}
	}
	std::vector<std::string> before;
	for (const Row &row : rows)
		before.push_back(what_is_at(tmp.at(row.name)));

	EXPECT_EQ(save_bytes(ATOMIC_SAVE, tmp.str("t"), "new"), OK);
	for (int fd : locks)
		::close(fd);
	EXPECT_EQ(tmp.read("t"), "new");
	EXPECT_EQ(tmp.read("precious"), "mine");
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++)
		EXPECT_EQ(what_is_at(tmp.at(rows[i].name)), rows[i].removed ? "none" : before[i]) << rows[i].name;
}

namespace {

/* A save of p_form begun in a child process, waiting to be finished. */
class SaveElsewhere {
	pid_t pid = -1;
	int ready[2] = { -1, -1 };
	int go[2] = { -1, -1 };

public:
	SaveElsewhere(SaveForm p_form, const String &p_path, const std::string &p_bytes) {
		if (pipe(ready) != 0 || pipe(go) != 0)
			return;
		fflush(nullptr);
		pid = fork();
		if (pid == 0) {
			close(ready[0]);
			close(go[1]);
			_print_error_enabled = false;
			FileAccess *f = begin_save(p_form, p_path);
			if (!f)
				_exit(1);
			f->store_buffer((const uint8_t *)p_bytes.data(), (int)p_bytes.size());
			char c = 1;
			if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) < 0)
				_exit(2);
			if (p_form == ATOMIC_SAVE)
				_exit(FileAccess::finish_save(f) == OK ? 0 : 3);
			memdelete(f);
			_exit(0);
		}
		close(ready[1]);
		close(go[0]);
	}
	/* True once the child has written its bytes. */
	bool wait_ready() {
		char c;
		return pid > 0 && read(ready[0], &c, 1) == 1;
	}
	/* The child's exit code once it finished its save. */
	int finish() {
		if (pid <= 0)
			return -1;
		close(go[1]); // the read ends
		go[1] = -1;
		int status = 0;
		waitpid(pid, &status, 0);
		pid = -1;
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
	~SaveElsewhere() {
		finish();
		close(ready[0]);
	}
};

} // namespace

/* A save under way in another process keeps its temporary through a save
 * of the same path here, and then puts its own bytes in place whole;
 * save-and-swap here is refused while the other writes "t.tmp". */
TEST(FileAccessUnixSaves, ASaveUnderWayElsewhereKeepsItsTemporary) {
	for (SaveForm theirs : { ATOMIC_SAVE, SWAP_SAVE }) {
		for (SaveForm ours : { ATOMIC_SAVE, SWAP_SAVE }) {
			SCOPED_TRACE(std::string(form_name(theirs)) + " elsewhere, " + form_name(ours) + " here");
			TempFolder tmp;
			tmp.write("t", "old");
			SaveElsewhere other(theirs, tmp.str("t"), "theirs");
			ASSERT_TRUE(other.wait_ready());
			const std::vector<std::string> theirs_left = save_temporaries(tmp.path);
			ASSERT_EQ(theirs_left.size(), theirs == SWAP_SAVE ? 2u : 1u);

			const bool refused = theirs == SWAP_SAVE && ours == SWAP_SAVE;
			ReportCapture capture;
			EXPECT_EQ(save_bytes(ours, tmp.str("t"), "ours"), refused ? ERR_FILE_CANT_OPEN : OK);
			EXPECT_EQ(capture.texts(), refused ? std::vector<std::string>{ in_the_way(tmp, "t") } : std::vector<std::string>());
			EXPECT_EQ(tmp.read("t"), refused ? "old" : "ours");
			EXPECT_EQ(save_temporaries(tmp.path), theirs_left);

			EXPECT_EQ(other.finish(), 0);
			EXPECT_EQ(tmp.read("t"), "theirs");
			EXPECT_EQ(folder_entries(tmp.path), std::vector<std::string>{ "t" });
		}
	}
}

/* A folder is read for dead writers' leftovers at its first save of a run,
 * not at every save, whose cost would grow with the folder: in a folder of
 * many files, saves after the first touch nothing but their own temporary
 * and their target, and what saves killed since then left stays until a
 * later run (a process of its own) saves there. */
TEST(FileAccessUnixSaves, AFolderIsSweptAtItsFirstSaveOfARunOnly) {
	TempFolder tmp;
	std::vector<std::string> players;
	for (int i = 0; i < 1000; i++) {
		players.push_back("player_" + std::to_string(i));
		tmp.write(players.back(), "x");
	}
	EXPECT_EQ(save_bytes(ATOMIC_SAVE, tmp.str("t"), "first"), OK);
	// One process of its own, killed: the first save of each process sweeps.
	ASSERT_TRUE(save_killed_before_its_rename([&]() { return begin_save(ATOMIC_SAVE, tmp.str("t")) && begin_save(SWAP_SAVE, tmp.str("u")); }));
	const std::vector<std::string> left = save_temporaries(tmp.path);
	ASSERT_EQ(left.size(), 3u); // t's own, u's own and "u.tmp"
	const std::vector<std::string> listed = folder_entries(tmp.path);

	for (SaveForm form : { ATOMIC_SAVE, SWAP_SAVE }) {
		SCOPED_TRACE(form_name(form));
		ReportCapture capture;
		EXPECT_EQ(save_bytes(form, tmp.str("t"), form_name(form)), OK);
		EXPECT_TRUE(capture.empty());
		EXPECT_EQ(tmp.read("t"), form_name(form));
		EXPECT_EQ(folder_entries(tmp.path), listed);
	}

	SaveElsewhere next_run(ATOMIC_SAVE, tmp.str("t"), "next run");
	ASSERT_TRUE(next_run.wait_ready());
	EXPECT_EQ(next_run.finish(), 0);
	EXPECT_EQ(tmp.read("t"), "next run");
	std::vector<std::string> swept = players;
	swept.push_back("t");
	std::sort(swept.begin(), swept.end());
	EXPECT_EQ(folder_entries(tmp.path), swept);
}

/* A process remembers the folders it swept last, as many as
 * SWEPT_FOLDERS_MAX, each under its spellings with "./", "//" and relative
 * to the working folder: a folder saved into again stays swept, while one
 * that more new folders have pushed out is swept again at its next save,
 * which removes what a writer that died there since left. */
TEST(FileAccessUnixSaves, TheFoldersLastSweptAreRememberedAndOneThatFellOutIsSweptAgain) {
	TempFolder tmp;
	tmp.make_dir("first");
	tmp.make_dir("kept");
	for (const char *folder : { "first", "kept" }) {
		ASSERT_EQ(save_bytes(ATOMIC_SAVE, tmp.str(std::string(folder) + "/t"), "swept"), OK);
		ASSERT_TRUE(save_killed_before_its_rename([&]() { return begin_save(ATOMIC_SAVE, tmp.str(std::string(folder) + "/t")) != nullptr; }));
		ASSERT_EQ(save_temporaries(tmp.at(folder)).size(), 1u);
	}
	const std::string dead_first = tmp.at("first/" + save_temporaries(tmp.at("first"))[0]);
	const std::string dead_kept = tmp.at("kept/" + save_temporaries(tmp.at("kept"))[0]);

	// Other spellings of a folder swept are that folder: nothing is swept.
	for (const std::string &spelling : { tmp.path + "/./first/t", tmp.path + "//first//t" }) {
		SCOPED_TRACE(spelling);
		EXPECT_EQ(save_bytes(ATOMIC_SAVE, String::utf8(spelling.c_str()), spelling), OK);
		EXPECT_EQ(tmp.read("first/t"), spelling);
		EXPECT_EQ(access(dead_first.c_str(), F_OK), 0);
	}
	{
		char *cwd = getcwd(nullptr, 0);
		ASSERT_NE(cwd, nullptr);
		const std::string was(cwd);
		free(cwd);
		ASSERT_EQ(chdir(tmp.path.c_str()), 0);
		EXPECT_EQ(save_bytes(ATOMIC_SAVE, "./first/t", "relative"), OK);
		EXPECT_EQ(chdir(was.c_str()), 0);
		EXPECT_EQ(tmp.read("first/t"), "relative");
		EXPECT_EQ(access(dead_first.c_str(), F_OK), 0);
	}

	// As many new folders as are remembered, half before and half after a
	// save into "kept"; saved from several threads, so that their syncs to
	// the disk overlap.
	tmp.make_dir("many");
	auto save_into_new_folders = [&](int p_from, int p_to) {
		const int THREADS = 8;
		std::atomic<int> failed(0);
		std::vector<std::thread> threads;
		for (int t = 0; t < THREADS; t++) {
			threads.emplace_back([&, t]() {
				for (int i = p_from + t; i < p_to; i += THREADS) {
					const std::string folder = "many/" + std::to_string(i);
					tmp.make_dir(folder);
					failed += save_bytes(ATOMIC_SAVE, tmp.str(folder + "/t"), "x") == OK ? 0 : 1;
				}
			});
		}
		for (std::thread &thread : threads)
			thread.join();
		return failed.load();
	};
	const int HALF = FileAccessUnix::SWEPT_FOLDERS_MAX / 2;
	ASSERT_EQ(save_into_new_folders(0, HALF), 0);
	ASSERT_EQ(save_bytes(ATOMIC_SAVE, tmp.str("kept/t"), "kept"), OK);
	ASSERT_EQ(save_into_new_folders(HALF, 2 * HALF), 0);
	EXPECT_EQ(access(dead_kept.c_str(), F_OK), 0);
	EXPECT_EQ(access(dead_first.c_str(), F_OK), 0);

	ReportCapture capture;
	EXPECT_EQ(save_bytes(ATOMIC_SAVE, tmp.str("first/t"), "swept again"), OK);
	EXPECT_EQ(save_bytes(ATOMIC_SAVE, tmp.str("kept/t"), "still kept"), OK);
	EXPECT_TRUE(capture.empty());
	EXPECT_EQ(folder_entries(tmp.at("first")), std::vector<std::string>{ "t" });
	EXPECT_EQ(tmp.read("first/t"), "swept again");
	EXPECT_EQ(save_temporaries(tmp.at("kept")).size(), 1u);
	EXPECT_EQ(tmp.read("kept/t"), "still kept");
}

/* A save through a symbolic link writes the file the link names, as a plain
 * write does, with its temporary beside that file, and leaves the link as it
 * is: a link beside, into another folder, by an absolute path, from a
 * subfolder, a chain of links, a link to a file still to be made. Where the
 * chain or the named file's folder refuses (a loop, a path through a plain
 * file, a file of /proc, which refuses new files to root too), the save is
 * refused with a report and the link and every file stay; a link to a
 * folder is written, and the rename over the folder fails with a report. */
TEST(FileAccessUnixSaves, ASaveThroughALinkWritesTheFileItNames) {
	struct Row {
		const char *link; // the link saved through
		std::vector<std::pair<std::string, std::string>> links; // (name, link text), "OTHER/" the second folder
		const char *named; // the file the save writes, "" where refused
		Error result; // of the save in either form
		const char *report; // the report's start: "" none
	};
	const Row rows[] = {
		{ "l", { { "l", "real" } }, "real", OK, "" },
		{ "l", { { "l", "data/far" } }, "data/far", OK, "" },
		{ "l", { { "l", "OTHER/real" } }, "OTHER/real", OK, "" },
		{ "data/l", { { "data/l", "../real" } }, "real", OK, "" },
		{ "l", { { "l", "l2" }, { "l2", "data/l3" }, { "data/l3", "far" } }, "data/far", OK, "" },
		{ "l", { { "l", "data/missing" } }, "data/missing", OK, "" },
		{ "l", { { "l", "l2" }, { "l2", "l" } }, "", ERR_FILE_CANT_OPEN, "its chain of links does not end within 40 links" },
		{ "l", { { "l", "plain/x" } }, "", ERR_FILE_CANT_OPEN, "no file can be made in" },
		{ "l", { { "l", "/proc/version" } }, "", ERR_FILE_CANT_OPEN, "no file can be made in \"/proc/\"" },
		{ "l", { { "l", "data" } }, "", ERR_FILE_CANT_WRITE, "The save could not replace" },
	};
	for (const Row &row : rows) {
		for (SaveForm form : { ATOMIC_SAVE, SWAP_SAVE }) {
			SCOPED_TRACE(std::string(row.links[0].second) + ", " + form_name(form));
			TempFolder tmp, other;
			tmp.make_dir("data");
			tmp.write("real", "old");
			tmp.write("data/far", "old");
			tmp.write("plain", "a plain file");
			other.write("real", "old");
			auto place = [&](const std::string &p_name) { return p_name.rfind("OTHER/", 0) == 0 ? other.at(p_name.substr(6)) : tmp.at(p_name); };
			std::vector<std::string> links_before;
			for (const auto &link : row.links) {
				tmp.link(link.second.rfind("OTHER/", 0) == 0 ? place(link.second) : link.second, link.first);
				links_before.push_back(what_is_at(tmp.at(link.first)));
			}
			const std::string named = row.named;
			const std::vector<std::string> folders_before[3] = { folder_entries(tmp.path), folder_entries(tmp.at("data")), folder_entries(other.path) };

			ReportCapture capture;
			Error err;
			if (form == ATOMIC_SAVE) {
				err = save_bytes(form, tmp.str(row.link), "new");
			} else {
				FileAccess *f = begin_save(form, tmp.str(row.link), &err);
				if (f) {
					f->store_string("new");
					f->close();
					err = f->get_error() == OK ? OK : ERR_FILE_CANT_WRITE;
					memdelete(f);
				}
			}
			const bool refused_by_rename = row.result == ERR_FILE_CANT_WRITE;
			// A plain WRITE under save-and-swap learns of a failed rename from its report.
			EXPECT_EQ(err, form == SWAP_SAVE && refused_by_rename ? OK : row.result);
			if (std::string(row.report).empty()) {
				EXPECT_TRUE(capture.empty());
			} else {
				ASSERT_EQ(capture.count(), 1u);
				EXPECT_EQ(capture.last().error.find(std::string(refused_by_rename ? "" : "Saving \"" + tmp.at(row.link) + "\" failed: ") + row.report), 0u) << capture.last().error;
			}
			for (size_t i = 0; i < row.links.size(); i++)
				EXPECT_EQ(what_is_at(tmp.at(row.links[i].first)), links_before[i]);
			if (!named.empty()) {
				EXPECT_EQ(what_is_at(place(named)), "file new");
			}
			for (const char *file : { "real", "data/far", "OTHER/real" }) {
				if (file != named) {
					EXPECT_EQ(what_is_at(place(file)), "file old") << file;
				}
			}
			EXPECT_EQ(what_is_at(tmp.at("plain")), "file a plain file");
			// No temporary stays anywhere; only the named file may be new.
			std::vector<std::string> folders_after[3] = { folder_entries(tmp.path), folder_entries(tmp.at("data")), folder_entries(other.path) };
			if (named == "data/missing") {
				auto made = std::find(folders_after[1].begin(), folders_after[1].end(), "missing");
				ASSERT_NE(made, folders_after[1].end());
				folders_after[1].erase(made);
			}
			for (int i = 0; i < 3; i++)
				EXPECT_EQ(folders_after[i], folders_before[i]) << i;
		}
	}
}

/* Threads whose saves come first to folders at the same time: every save
 * returns with the dead leftovers of its folder gone, whichever thread's
 * save swept it. */
TEST(FileAccessUnixSaves, SavesOnSeveralThreadsFindTheirFolderSwept) {
	const int FOLDERS = 4;
	std::vector<std::unique_ptr<TempFolder>> folders;
	std::vector<std::string> dead;
	for (int i = 0; i < FOLDERS; i++) {
		folders.emplace_back(new TempFolder);
		const TempFolder &tmp = *folders.back();
		ASSERT_TRUE(save_killed_before_its_rename([&]() { return begin_save(ATOMIC_SAVE, tmp.str("t")) != nullptr; }));
		ASSERT_EQ(save_temporaries(tmp.path).size(), 1u);
		dead.push_back(tmp.at(save_temporaries(tmp.path)[0]));
	}
	std::atomic<int> failed(0), left(0);
	std::vector<std::thread> threads;
	for (int t = 0; t < FOLDERS; t++) {
		threads.emplace_back([&, t]() {
			for (int k = 0; k < FOLDERS; k++) {
				const int i = (t + k) % FOLDERS;
				failed += save_bytes(ATOMIC_SAVE, folders[i]->str("t" + std::to_string(t)), "saved") == OK ? 0 : 1;
				left += access(dead[i].c_str(), F_OK) == 0 ? 1 : 0;
			}
		});
	}
	for (std::thread &thread : threads)
		thread.join();
	EXPECT_EQ(failed, 0);
	EXPECT_EQ(left, 0);
	for (int i = 0; i < FOLDERS; i++)
		EXPECT_EQ(folder_entries(folders[i]->path), (std::vector<std::string>{ "t0", "t1", "t2", "t3" }));
}
