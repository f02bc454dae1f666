// FileAccessUnix: the end of a file, 64-bit lengths, closed handles, and the
// save through a ".tmp" file that replaces the target on close.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/os/file_access.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"

namespace {
// Turns save-and-swap on for one test.
struct BackupSave {
	BackupSave() { FileAccess::set_backup_save(true); }
	~BackupSave() { FileAccess::set_backup_save(false); }
};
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
