// Atomic saves: the target changes only once every byte has reached the disk,
// as one rename of a temporary file of the save's own. A write that fails
// (the file size limit in a child process, or a file kind whose n-th write
// fails) leaves the old file byte for byte and no temporary behind; so does a
// save that is given up. Saves of one path from several threads at once each
// write their own file, so the path always holds one of them whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/os/file_access.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/save_fixtures.h"

namespace {

/* A plain file kind that knows nothing of saves and fails its n-th write
 * (counting calls of store_8 and store_buffer from 1; 0: never). */
class FlakyFile : public FileAccess {
	FILE *f = nullptr;
	int writes = 0;
	bool failed = false;

	virtual Error _open(const String &p_path, int p_mode_flags) override {
		if (f)
			close();
		writes = 0;
		failed = false;
		f = fopen(fix_path(p_path).utf8().get_data(), p_mode_flags == READ ? "rb" : "wb");
		return f ? OK : ERR_FILE_CANT_OPEN;
	}
	virtual uint64_t _get_modified_time(const String &) override { return 0; }

	bool _write_fails() { return ++writes == fail_at; }

public:
	static int fail_at;

	virtual void close() override {
		if (f)
			fclose(f);
		f = nullptr;
	}
	virtual bool is_open() const override { return f != nullptr; }
	virtual void seek(uint64_t p_position) override { fseeko(f, (off_t)p_position, SEEK_SET); }
	virtual void seek_end(int64_t p_position) override { fseeko(f, (off_t)p_position, SEEK_END); }
	virtual uint64_t get_pos() const override { return (uint64_t)ftello(f); }
	virtual uint64_t get_len() const override { return 0; }
	virtual bool eof_reached() const override { return f && feof(f); }
	virtual uint8_t get_8() const override { return (uint8_t)fgetc(f); }
	virtual Error get_error() const override { return failed ? ERR_FILE_CANT_WRITE : OK; }
	virtual void store_8(uint8_t p_byte) override {
		if (_write_fails())
			failed = true;
		else
			fputc(p_byte, f);
	}
	virtual void store_buffer(const uint8_t *p_src, int p_length) override {
		if (_write_fails())
			failed = true;
		else
			fwrite(p_src, 1, p_length, f);
	}
	virtual bool file_exists(const String &p_name) override { return ::access(fix_path(p_name).utf8().get_data(), F_OK) == 0; }
	~FlakyFile() { close(); }
};

int FlakyFile::fail_at = 0;

/* Plain paths are opened as FlakyFile while this lives. */
struct FlakyFiles {
	explicit FlakyFiles(int p_fail_at) {
		FlakyFile::fail_at = p_fail_at;
		FileAccess::make_default<FlakyFile>(FileAccess::ACCESS_FILESYSTEM);
	}
	~FlakyFiles() { FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM); }
};

Error save_text(const String &p_path, const std::string &p_text) {
	Error err;
	FileAccess *f = FileAccess::open_for_save(p_path, &err);
	if (!f)
		return err;
	f->store_buffer((const uint8_t *)p_text.data(), (int)p_text.size());
	return FileAccess::finish_save(f);
}

} // namespace

TEST(AtomicSave, ReplacesTheTargetOnlyWhenFinished) {
	TempFolder tmp;
	tmp.write("t", "old");
	chmod(tmp.at("t").c_str(), 0640);

	Error err;
	FileAccess *f = FileAccess::open_for_save(tmp.str("t"), &err);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(err, OK);
	f->store_string("new");
	// The bytes go to a hidden file of the save's own beside the target.
	std::vector<std::string> during = save_temporaries(tmp.path);
	ASSERT_EQ(during.size(), 1u);
	EXPECT_EQ(during[0].substr(0, 3), ".t.");
	EXPECT_EQ(tmp.read("t"), "old");
	EXPECT_EQ(FileAccess::finish_save(f), OK);
	EXPECT_EQ(tmp.read("t"), "new");
	EXPECT_EQ(folder_entries(tmp.path), std::vector<std::string>{ "t" });
	struct stat st;
	ASSERT_EQ(stat(tmp.at("t").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0640u); // the target's permissions stay

	EXPECT_EQ(save_text(tmp.str("fresh"), "made"), OK);
	EXPECT_EQ(tmp.read("fresh"), "made");

	// Given up: the temporary goes, the target stays, nothing is reported.
	f = FileAccess::open_for_save(tmp.str("t"));
	ASSERT_NE(f, nullptr);
	f->store_string("discarded");
	ReportCapture capture;
	FileAccess::abandon_save(f);
	EXPECT_TRUE(capture.empty());
	EXPECT_EQ(tmp.read("t"), "new");
	EXPECT_EQ(folder_entries(tmp.path), (std::vector<std::string>{ "fresh", "t" }));

	// A folder at the old fixed name is someone else's: the save goes on.
	tmp.make_dir("blocked.tmp");
	tmp.write("blocked", "old");
	EXPECT_EQ(save_text(tmp.str("blocked"), "saved"), OK);
	EXPECT_EQ(tmp.read("blocked"), "saved");
	EXPECT_EQ(save_temporaries(tmp.path), std::vector<std::string>{ "blocked.tmp" });

	// A temporary that cannot be made: no handle, the target as it was.
	EXPECT_EQ(FileAccess::open_for_save(tmp.str("no/such/folder/x"), &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	{
		SavesCannotBegin cannot(FileAccess::ACCESS_FILESYSTEM);
		EXPECT_EQ(FileAccess::open_for_save(tmp.str("t"), &err), nullptr);
		EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	}
	EXPECT_EQ(tmp.read("t"), "new");
}

/* Threads saving one path in a loop, each its own version (of its own
 * length), while another reads it: every read finds one version whole. */
TEST(AtomicSave, SavesOfOnePathFromSeveralThreadsEachEndWhole) {
	TempFolder tmp;
	const int WRITERS = 3;
	std::vector<std::string> versions;
	for (int i = 0; i < WRITERS; i++)
		versions.push_back(std::string(48 * 1024 + 1000 * i, (char)('a' + i)));
	ASSERT_EQ(save_text(tmp.str("shared"), versions[0]), OK);

	std::atomic<bool> stop(false);
	std::atomic<int> failed_saves(0), saves(0);
	std::vector<std::thread> writers;
	for (int i = 0; i < WRITERS; i++) {
		writers.emplace_back([&, i]() {
			while (!stop) {
				if (save_text(tmp.str("shared"), versions[i]) == OK)
					saves++;
				else
					failed_saves++;
			}
		});
	}
	int reads = 0, torn = 0;
	for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400); std::chrono::steady_clock::now() < end; reads++) {
		std::string seen = tmp.read("shared");
		bool whole = false;
		for (const std::string &v : versions)
			whole = whole || seen == v;
		torn += whole ? 0 : 1;
	}
	stop = true;
	for (std::thread &t : writers)
		t.join();
	EXPECT_EQ(torn, 0) << "of " << reads << " reads";
	EXPECT_EQ(failed_saves, 0);
	EXPECT_GT(saves, WRITERS);
	EXPECT_EQ(folder_entries(tmp.path), std::vector<std::string>{ "shared" });
}

TEST(FileAccessRef, ClosesItsFileWhenItGoes) {
	TempFolder tmp;
	{
		FileAccessRef f(FileAccess::open(tmp.str("held"), FileAccess::WRITE));
		ASSERT_TRUE(f);
		f->store_string("held bytes");
	}
	EXPECT_EQ(tmp.read("held"), "held bytes");
	FileAccessRef none(FileAccess::open(tmp.str("no/such/file"), FileAccess::READ));
	EXPECT_FALSE(none);
	EXPECT_EQ(none.get(), nullptr);
}

TEST(AtomicSave, AFileKindWhoseNthWriteFailsLeavesTheOldFile) {
	TempFolder tmp;
	const std::string old = "[old]\n\nkept=1\n";
	const struct {
		int fail_at;
		Error result;
	} rows[] = { { 1, ERR_CANT_CREATE }, { 2, ERR_CANT_CREATE }, { 5, ERR_CANT_CREATE }, { 0, OK } }; // as every saver answers
	for (const auto &r : rows) {
		SCOPED_TRACE(r.fail_at);
		tmp.write("engine.cfg", old);
		Globals *globals = memnew(Globals);
		for (int i = 0; i < 6; i++) {
			globals->set("s/key_" + itos(i), i);
			globals->set_persisting("s/key_" + itos(i), true);
		}
		Error err;
		{
			FlakyFiles flaky(r.fail_at);
			ReportCapture capture;
			err = globals->save_custom(tmp.str("engine.cfg"));
			EXPECT_EQ(capture.empty(), r.result == OK);
		}
		memdelete(globals);
		EXPECT_EQ(err, r.result);
		EXPECT_EQ(folder_entries(tmp.path), std::vector<std::string>{ "engine.cfg" });
		if (r.result == OK)
			EXPECT_EQ(tmp.read("engine.cfg").substr(0, 4), "[s]\n");
		else
			EXPECT_EQ(tmp.read("engine.cfg"), old);
	}
}

namespace {

// Runs in a child process whose files may not grow past 4 KiB: both the
// plain helper and a settings save hit the limit part way.
int save_past_the_size_limit(const std::string &p_folder) {
	signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
	struct rlimit limit = { 4096, 4096 };
	if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
		return 10;
	ReportCapture capture;
	String folder = String::utf8(p_folder.c_str());
	if (save_text(folder + "/plain", std::string(64 * 1024, 'x')) != ERR_FILE_CANT_WRITE)
		return 1;
	if (capture.empty())
		return 2;

	Globals *globals = memnew(Globals);
	String big;
	for (int i = 0; i < 8192; i++)
		big += "y";
	globals->set("big/value", big);
	globals->set_persisting("big/value", true);
	Error err = globals->save_custom(folder + "/engine.cfg");
	memdelete(globals);
	if (err != ERR_CANT_CREATE)
		return 3;
	return 0;
}

} // namespace

TEST(AtomicSaveDeathTest, WritesPastTheFileSizeLimitLeaveTheOldFiles) {
	TempFolder tmp;
	tmp.write("plain", "old plain");
	tmp.write("engine.cfg", "old=1\n");
	EXPECT_EXIT(_exit(save_past_the_size_limit(tmp.path)), testing::ExitedWithCode(0), "");
	EXPECT_EQ(tmp.read("plain"), "old plain");
	EXPECT_EQ(tmp.read("engine.cfg"), "old=1\n");
	EXPECT_EQ(folder_entries(tmp.path), (std::vector<std::string>{ "engine.cfg", "plain" }));
}
