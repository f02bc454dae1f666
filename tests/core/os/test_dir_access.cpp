// DirAccess's own half and the path fixing of both layers: recursive creation
// and erasure, copies, handles by path, and the two forms of "res://" and
// "user://" translation.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Handles whose path fixing can be called from outside.
class FilePathProbe : public FileAccessUnix {
public:
	using FileAccess::fix_path;
};

class DirPathProbe : public DirAccessUnix {
public:
	using DirAccess::fix_path;
};

// Copies the bytes into a std::string, so the result outlives the temporary UTF-8 buffer. The copy
// ends at the first NUL.
std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

} // namespace

TEST(PathFixing, BothLayersTranslateTheirOwnPrefixes) {
	struct Row {
		const char *path;
		int type; // the same numbers for files and folders
		const char *data_dir;
		const char *resource_path; // null: no project settings at all
		const char *file_path; // FileAccess: backslashes turned, the leading root replaced
		const char *dir_path; // DirAccess: the leading root replaced
	};
	const Row rows[] = {
		{ "res://a/b", 0, "/d", "/p", "/p/a/b", "/p/a/b" },
		{ "res://a\\b", 0, "/d", "/p", "/p/a/b", "/p/a\\b" },
		{ "res://x/res://y", 0, "/d", "/p", "/p/x/res://y", "/p/x/res://y" },
		{ "res://", 0, "/d", "/p", "/p/", "/p/" },
		{ "res://a", 0, "/d", "", "a", "a" },
		{ "res://a", 0, "/d", nullptr, "res://a", "res://a" },
		{ "/abs/res://x", 0, "/d", "/p", "/abs/res://x", "/abs/res://x" },
		{ "user://saves/x", 1, "/d", "/p", "/d/saves/x", "/d/saves/x" },
		{ "user://saves/x", 1, "", "/p", "saves/x", "saves/x" },
		{ "user://a/user://b", 1, "/d", "/p", "/d/a/user://b", "/d/a/user://b" },
		{ "user://user:/x", 1, "/d", "/p", "/d/user:/x", "/d/user:/x" },
		{ "user://a", 1, "/d", nullptr, "/d/a", "/d/a" },
		{ "res://a", 1, "/d", "/p", "res://a", "res://a" },
		{ "user://a", 0, "/d", "/p", "user://a", "user://a" },
		{ "res://a", 2, "/d", "/p", "res://a", "res://a" },
		{ "C:\\a\\b", 2, "/d", "/p", "C:/a/b", "C:\\a\\b" },
	};

	// Registering the probes as the defaults makes create() hand them out, which is what makes the
	// static_casts below valid.
	for (int t = 0; t < 3; t++) {
		FileAccess::make_default<FilePathProbe>((FileAccess::AccessType)t);
		DirAccess::make_default<DirPathProbe>((DirAccess::AccessType)t);
	}
	for (const Row &r : rows) {
		DataDirOverride data(r.data_dir);
		// On the heap because a row with a null resource_path must run with no settings object at
		// all. It has to outlive both fix_path calls and be gone before the next row makes its
		// own.
		TestGlobals *globals = r.resource_path ? memnew(TestGlobals(r.resource_path)) : nullptr;

		FilePathProbe *f = static_cast<FilePathProbe *>(FileAccess::create((FileAccess::AccessType)r.type));
		DirPathProbe *d = static_cast<DirPathProbe *>(DirAccess::create((DirAccess::AccessType)r.type));
		ASSERT_NE(f, nullptr);
		ASSERT_NE(d, nullptr);
		EXPECT_EQ(utf8(f->fix_path(r.path)), r.file_path) << r.path << " type " << r.type;
		EXPECT_EQ(utf8(d->fix_path(r.path)), r.dir_path) << r.path << " type " << r.type;
		memdelete(f);
		memdelete(d);
		if (globals)
			memdelete(globals);
	}
	// The defaults are shared by the whole process, so the ordinary classes go back in for the
	// tests that follow.
	for (int t = 0; t < 3; t++) {
		FileAccess::make_default<FileAccessUnix>((FileAccess::AccessType)t);
		DirAccess::make_default<DirAccessUnix>((DirAccess::AccessType)t);
	}
}

TEST(DirAccess, CreateChecksTheTypeAndHandlesStartInTheWorkingDirectory) {
	ReportCapture capture;
	// One value past the last type and one below zero: both bounds are checked, and each refusal
	// gives a null handle and one report.
	EXPECT_EQ(DirAccess::create(DirAccess::ACCESS_MAX), nullptr);
	EXPECT_EQ(DirAccess::create((DirAccess::AccessType)-1), nullptr);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().error, "Index p_access out of size (ACCESS_MAX).");
	EXPECT_EQ(capture.last().file, "core/os/dir_access.cpp");

	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	ASSERT_NE(da, nullptr);
	// A new handle starts in the working directory of the process, and this platform has no drives
	// to count.
	EXPECT_EQ(utf8(da->get_current_dir()), cwd);
	EXPECT_EQ(da->get_drive_count(), 0);
	EXPECT_EQ(da->get_current_drive(), 0);
	memdelete(da);
}

TEST(DirAccess, OpenExistsAndFullPaths) {
	TempFolder tmp;
	tmp.make_dir("p");
	tmp.make_dir("p/a");
	TestGlobals globals(tmp.str("p"));

	Error err = OK;
	// The project folder is tmp's "p", so this looks for p/missing. A failed open gives null and
	// puts the reason in err.
	DirAccess *da = DirAccess::open("res://missing", &err);
	EXPECT_EQ(da, nullptr);
	EXPECT_EQ(err, ERR_INVALID_PARAMETER);
	EXPECT_FALSE(DirAccess::exists("res://missing"));
	EXPECT_TRUE(DirAccess::exists("res://a"));
	EXPECT_TRUE(DirAccess::exists(tmp.str("p/a")));

	da = DirAccess::open("res://a", &err);
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(err, OK);
	EXPECT_EQ(utf8(da->get_current_dir()), "res://a");
	memdelete(da);

	// The ".." steps are folded away in both forms: a/../a becomes a, and p/a/.. becomes p.
	EXPECT_EQ(utf8(DirAccess::get_full_path("res://a/../a", DirAccess::ACCESS_RESOURCES)), "res://a");
	EXPECT_EQ(utf8(DirAccess::get_full_path(tmp.str("p/a/.."), DirAccess::ACCESS_FILESYSTEM)), tmp.at("p"));
}

TEST(DirAccess, MakeDirRecursivePassesThroughWhatExists) {
	TempFolder tmp;
	DataDirOverride data(tmp.str());
	tmp.make_dir("a");
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_USERDATA);
	ASSERT_NE(da, nullptr);

	EXPECT_EQ(da->make_dir_recursive("user://a/b/c"), OK);
	EXPECT_TRUE(tmp.exists("a/b/c"));
	// Finding every level already there is success, not ERR_ALREADY_EXISTS.
	EXPECT_EQ(da->make_dir_recursive("user://a/b/c"), OK);
	// The path is simplified before anything is created: x/.. cancels out, so the call makes a/y
	// and leaves no a/x behind. The doubled slash, the "." and the trailing slash add no levels.
	EXPECT_EQ(da->make_dir_recursive("user://a//./x/../y/"), OK);
	EXPECT_TRUE(tmp.exists("a/y"));
	EXPECT_FALSE(tmp.exists("a/x"));
	// An empty path has no level to create and counts as done.
	EXPECT_EQ(da->make_dir_recursive(""), OK);

	ASSERT_EQ(da->change_dir("user://a"), OK);
	EXPECT_EQ(da->make_dir_recursive("rel/sub"), OK); // below the current directory
	EXPECT_TRUE(tmp.exists("a/rel/sub"));

	// A regular file sits where a folder is needed, so nothing can be made below it. Passing
	// through what exists must not hide this.
	tmp.write("a/file", "x");
	ReportCapture capture;
	EXPECT_EQ(da->make_dir_recursive("user://a/file/c"), ERR_CANT_CREATE);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Method/Function Failed, returning: err");
	EXPECT_EQ(capture.last().function, "make_dir_recursive");
	memdelete(da);
}

TEST(DirAccess, EraseContentsRemovesLinksWithoutFollowingThem) {
	TempFolder tmp;
	tmp.make_dir("root");
	tmp.make_dir("root/d1");
	tmp.make_dir("root/d1/d2");
	tmp.write("root/d1/d2/f", "x");
	tmp.write("root/d1/g", "y");
	tmp.write("root/.hidden", "z");
	tmp.make_dir("keep");
	tmp.write("keep/precious", "p");
	// If the erasure took this link for a folder and went in, keep/precious would be lost; the
	// read at the end would show it.
	tmp.link(tmp.at("keep"), "root/to_keep"); // a link to a folder outside
	tmp.link(tmp.at("keep/precious"), "root/d1/to_file");
	// The target does not exist, so a test for existence that follows links would miss this entry
	// and leave it behind.
	tmp.link(tmp.at("nowhere"), "root/dangling");

	DirAccess *da = DirAccess::open(tmp.str("root"));
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(da->erase_contents_recursive(), OK);
	// The walk goes down into subfolders, so the handle has to be brought back to where it
	// started.
	EXPECT_EQ(utf8(da->get_current_dir()), tmp.at("root"));

	EXPECT_TRUE(tmp.exists("root"));
	// list_dir_begin returns false on success; get_next then ends the listing with an empty name.
	ASSERT_FALSE(da->list_dir_begin());
	int entries = 0;
	for (String n = da->get_next(); n != String(); n = da->get_next())
		entries++;
	EXPECT_EQ(entries, 2); // "." and ".."
	EXPECT_EQ(tmp.read("keep/precious"), "p");
	memdelete(da);
}

TEST(DirAccess, CopyInBlocksOfAnySize) {
	TempFolder tmp;
	std::string big;
	// 13 is odd, so the bytes run through all 256 values, NUL included, before they repeat. 200000
	// is 64 * 3125, so it is no multiple of any power-of-two block of 128 bytes or more and the
	// last block is a partial one.
	for (int i = 0; i < 200000; i++)
		big += (char)(i * 13);
	tmp.write("big", big);
	tmp.write("empty", "");
	tmp.make_dir("folder");
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	ASSERT_NE(da, nullptr);

	EXPECT_EQ(da->copy(tmp.str("big"), tmp.str("big2")), OK);
	EXPECT_EQ(tmp.read("big2"), big);
	// There is no block to write here, yet the target must still be created.
	EXPECT_EQ(da->copy(tmp.str("empty"), tmp.str("empty2")), OK);
	EXPECT_TRUE(tmp.exists("empty2"));
	EXPECT_EQ(tmp.read("empty2"), "");

	ReportCapture capture;
	// The source is opened before the target, so a missing source leaves no empty file under the
	// new name.
	EXPECT_EQ(da->copy(tmp.str("missing"), tmp.str("never")), ERR_FILE_CANT_OPEN);
	EXPECT_FALSE(tmp.exists("never"));
	EXPECT_EQ(da->copy(tmp.str("big"), tmp.str("folder")), ERR_FILE_CANT_OPEN);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().error, "Condition ' err ' is true. returned: err");
	EXPECT_EQ(capture.last().function, "copy");
	memdelete(da);
}

// A target of another kind than the handle is served as a handle of its
// kind would serve it, as copies are.
TEST(DirAccess, RenameToAPathOfAnotherKind) {
	TempFolder tmp;
	ProjectFolders folders(tmp);
	tmp.write("a", "moving");
	// One file travels through all the rows: each starts where the one before it landed, so the
	// rows depend on their order.
	const struct {
		DirAccess::AccessType handle;
		std::string from, to, lands; // lands: where the file is then, in tmp
	} rows[] = {
		{ DirAccess::ACCESS_FILESYSTEM, tmp.at("a"), "user://b", "user/b" },
		{ DirAccess::ACCESS_FILESYSTEM, "user/b", "res://c", "project/c" }, // relative to tmp
		{ DirAccess::ACCESS_USERDATA, "res://c", "user://d", "user/d" },
		{ DirAccess::ACCESS_USERDATA, "user://d", "res://e", "project/e" },
		{ DirAccess::ACCESS_RESOURCES, "e", tmp.at("f"), "f" },
		{ DirAccess::ACCESS_RESOURCES, tmp.at("f"), "user://g", "user/g" },
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.from + " to " + r.to);
		DirAccess *da = DirAccess::create(r.handle);
		ASSERT_NE(da, nullptr);
		// Indexed by the access type. The null entry is the filesystem, whose handle starts in tmp
		// instead, which is what lets "user/b" above be relative.
		const char *roots[] = { "res://", "user://", nullptr };
		ASSERT_EQ(da->change_dir(roots[r.handle] ? String(roots[r.handle]) : tmp.str()), OK);
		EXPECT_EQ(da->rename(String::utf8(r.from.c_str()), String::utf8(r.to.c_str())), OK);
		EXPECT_EQ(tmp.read(r.lands), "moving");
		memdelete(da);
	}
}

namespace {

// Runs in a child process whose files may not grow past 4 KiB: each copy
// fails part way, in its first block or its last, or in the bytes its close
// flushes, and must say so. The child's exit code is 1 + the first size whose
// copy did not, 100 for a child that could not set itself up.
int copy_past_the_size_limit(const TempFolder &p_tmp) {
	// 4097 is one byte over the limit, so the failure falls on the very last byte; the larger
	// sizes fail earlier in the copy.
	const int sizes[] = { 4097, 10000, 65536, 70000, 200000 };
	const int count = (int)(sizeof(sizes) / sizeof(sizes[0]));
	// The sources are written before the limit is set, since it would stop these writes as well.
	for (int i = 0; i < count; i++)
		p_tmp.write("src" + std::to_string(i), std::string(sizes[i], 'x'));
	// Left at its default action, this signal would end the child before copy could return an
	// error.
	signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
	// Soft and hard limit are lowered together. An ordinary process cannot raise its hard limit
	// again, so this must not run in the test process itself.
	struct rlimit limit = { 4096, 4096 };
	if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
		return 100;
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (!da || da->change_dir(p_tmp.str()) != OK)
		return 100;
	ReportCapture capture;
	for (int i = 0; i < count; i++) {
		// Names are relative to tmp, and the same "dst" is overwritten each time. Any other
		// result, OK included, stops the child with the number of the size.
		if (da->copy(String::utf8(("src" + std::to_string(i)).c_str()), "dst") != ERR_FILE_CANT_WRITE)
			return i + 1;
	}
	memdelete(da);
	return 0;
}

} // namespace

TEST(DirAccess, CopyThatCannotBeWrittenWholeFails) {
	TempFolder tmp;
	// The copy runs in the child as the argument is evaluated, and its result becomes the exit
	// code. _exit leaves without running the exit handlers and static destructors inherited from
	// the parent.
	EXPECT_EXIT(_exit(copy_past_the_size_limit(tmp)), testing::ExitedWithCode(0), "");
}

TEST(DirAccess, CopyOntoTheFileItselfKeepsIt) {
	TempFolder tmp;
	tmp.write("saved", "precious");
	// A symbolic link and a hard link give the file two more names. Comparing path text would not
	// show that they lead to the same file.
	tmp.link("saved", "link");
	::link(tmp.at("saved").c_str(), tmp.at("hard").c_str());
	tmp.make_dir("sub");
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	ASSERT_NE(da, nullptr);
	ASSERT_EQ(da->change_dir(tmp.str()), OK);

	// Opening the target for writing would empty the source before its first byte was read, so
	// each of these pairs must be recognised as one file. The rows cover equal paths, a relative
	// and an absolute form, a ".." detour and both kinds of link.
	const struct {
		std::string from, to; // relative ones are the handle's
	} rows[] = {
		{ tmp.at("saved"), tmp.at("saved") },
		{ "saved", tmp.at("saved") },
		{ "saved", "sub/../saved" },
		{ "saved", "link" },
		{ "link", "saved" },
		{ "hard", "saved" },
	};
	for (const auto &r : rows) {
		EXPECT_EQ(da->copy(String::utf8(r.from.c_str()), String::utf8(r.to.c_str())), OK) << r.from << " onto " << r.to;
		EXPECT_EQ(tmp.read("saved"), "precious") << r.from << " onto " << r.to;
	}
	// Another file of the same bytes is still written.
	EXPECT_EQ(da->copy("saved", "other"), OK);
	// Guards against a check that goes by content: equal bytes do not make two files the same.
	EXPECT_EQ(tmp.read("other"), "precious");
	memdelete(da);
}
