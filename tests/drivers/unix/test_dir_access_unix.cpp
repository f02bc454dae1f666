// DirAccessUnix: listings, moving between folders within a root (a sibling that
// shares the root's prefix and links that lead out stay outside), and the
// primitive operations. The fixture's project folder "p" has a sibling "p2".
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>

#include "core/os/dir_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Turns a String into a std::string, which the test framework can compare and print. The copy is
// made before the temporary UTF-8 buffer is destroyed.
std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

class DirAccessUnixTest : public testing::Test {
protected:
	TempFolder tmp;
	TestGlobals *globals = nullptr;

	void SetUp() override {
		tmp.make_dir("p");
		tmp.make_dir("p/a");
		tmp.make_dir("p/a/b");
		// The path of "p2" starts with the characters of the path of "p", so a root check by plain
		// text prefix would take it for a folder inside.
		tmp.make_dir("p2");
		tmp.write("p2/secret", "s");
		tmp.link(tmp.at("p2"), "p/out"); // leads out of the root
		tmp.link(tmp.at("p/a/b"), "p/in"); // stays inside
		globals = memnew(TestGlobals(tmp.str("p")));
	}
	// Runs before the members are destroyed, so the globals go while the folder they name still
	// exists.
	void TearDown() override { memdelete(globals); }
};

} // namespace

TEST_F(DirAccessUnixTest, ResourceHandlesStayWithinTheirRoot) {
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_RESOURCES);
	ASSERT_NE(da, nullptr);
	ASSERT_EQ(da->change_dir("res://"), OK);
	EXPECT_EQ(utf8(da->get_current_dir()), "res://");

	struct Row {
		std::string target;
		Error expected;
		const char *after; // the current folder afterwards
	};
	const Row rows[] = {
		{ "res://a", OK, "res://a" },
		{ "b", OK, "res://a/b" },
		{ "..", OK, "res://a" },
		{ "res://..", ERR_INVALID_PARAMETER, "res://a" },
		{ "../../p2", ERR_INVALID_PARAMETER, "res://a" }, // the sibling sharing the root's prefix
		{ tmp.at("p2"), ERR_INVALID_PARAMETER, "res://a" },
		{ "res://out", ERR_INVALID_PARAMETER, "res://a" },
		{ "res://missing", ERR_INVALID_PARAMETER, "res://a" },
		{ "", ERR_INVALID_PARAMETER, "res://a" },
		{ "res://in", OK, "res://a/b" }, // a link resolves to where it leads
		{ tmp.at("p/a"), OK, "res://a" },
		{ "res://a/../..", ERR_INVALID_PARAMETER, "res://a" },
		{ "res://./a/b/../..", OK, "res://" },
	};
	for (const Row &r : rows) {
		EXPECT_EQ(da->change_dir(String::utf8(r.target.c_str())), r.expected) << r.target;
		EXPECT_EQ(utf8(da->get_current_dir()), r.after) << r.target;
	}
	memdelete(da);
	EXPECT_EQ(tmp.read("p2/secret"), "s");
}

TEST_F(DirAccessUnixTest, UserDataHandlesStayWithinTheirRoot) {
	DataDirOverride data(tmp.str("p/a"));
	DirAccess *da = DirAccess::open("user://b");
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(utf8(da->get_current_dir()), "user://b");
	EXPECT_EQ(da->change_dir(".."), OK);
	EXPECT_EQ(utf8(da->get_current_dir()), "user://");
	EXPECT_EQ(da->change_dir(".."), ERR_INVALID_PARAMETER);
	memdelete(da);
}

TEST_F(DirAccessUnixTest, ARootGivenWithATrailingSlashOrThroughALink) {
	tmp.link(tmp.at("p"), "plink");
	for (std::string root : { tmp.at("p") + "/", tmp.at("plink") }) {
		TestGlobals g(String::utf8(root.c_str()));
		DirAccess *da = DirAccess::open("res://a");
		ASSERT_NE(da, nullptr) << root;
		EXPECT_EQ(utf8(da->get_current_dir()), "res://a") << root;
		EXPECT_EQ(da->change_dir("res://.."), ERR_INVALID_PARAMETER) << root;
		memdelete(da);
	}
}

// The working directory belongs to the whole process: a handle that changed it would shift
// relative paths everywhere, other threads included. The handle must keep its folder to itself.
TEST_F(DirAccessUnixTest, ChangingFolderLeavesTheWorkingDirectoryAlone) {
	char before[4096];
	ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	ASSERT_NE(da, nullptr);
	ASSERT_EQ(da->change_dir(tmp.str("p/a")), OK);
	EXPECT_EQ(da->change_dir("b/../b"), OK);
	EXPECT_EQ(utf8(da->get_current_dir()), tmp.at("p/a/b"));
	char after[4096];
	ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
	EXPECT_STREQ(before, after);
	memdelete(da);
}

TEST_F(DirAccessUnixTest, ListingKindsOfEntries) {
	tmp.write("p/a/.config", "c");
	tmp.write("p/a/file", "f");
	tmp.link(tmp.at("nowhere"), "p/a/dangling");
	tmp.link(tmp.at("p/a/b"), "p/a/dirlink");
	DirAccess *da = DirAccess::open(tmp.str("p/a"));
	ASSERT_NE(da, nullptr);

	// Initialized in the order dir, hidden, link. "." and ".." are not hidden despite their dot, a
	// dangling link is no folder, and a link to a folder is both link and folder.
	struct Kind {
		bool dir, hidden, link;
		bool operator==(const Kind &p_o) const { return dir == p_o.dir && hidden == p_o.hidden && link == p_o.link; }
	};
	std::map<std::string, Kind> seen;
	// list_dir_begin answers false when the listing has started and true when it could not, as the
	// removed folder in the next test shows.
	ASSERT_FALSE(da->list_dir_begin());
	bool is_dir = false;
	for (String n = da->get_next(&is_dir); n != String(); n = da->get_next(&is_dir)) {
		EXPECT_EQ(is_dir, da->current_is_dir());
		// The current_ calls describe the entry get_next returned last, so they are read before
		// the loop moves on. The map makes the comparison independent of the order in which the
		// system lists entries.
		seen[utf8(n)] = { da->current_is_dir(), da->current_is_hidden(), da->current_is_link() };
	}
	std::map<std::string, Kind> expected = {
		{ ".", { true, false, false } },
		{ "..", { true, false, false } },
		{ ".config", { false, true, false } },
		{ "file", { false, false, false } },
		{ "b", { true, false, false } },
		{ "dangling", { false, false, true } },
		{ "dirlink", { true, false, true } },
	};
	EXPECT_TRUE(seen == expected);

	// The end closes the listing: every later call answers "" until a new start.
	EXPECT_EQ(da->get_next(), String());
	EXPECT_EQ(da->get_next(), String());
	// After a finished listing the same handle can start again. This time it is ended early, with
	// entries unread, and get_next must answer "" just the same.
	ASSERT_FALSE(da->list_dir_begin());
	EXPECT_NE(da->get_next(), String());
	da->list_dir_end();
	EXPECT_EQ(da->get_next(), String());
	memdelete(da);
}

TEST_F(DirAccessUnixTest, ListingAFolderRemovedMeanwhile) {
	tmp.make_dir("gone");
	DirAccess *da = DirAccess::open(tmp.str("gone"));
	ASSERT_NE(da, nullptr);
	::rmdir(tmp.at("gone").c_str());
	// The folder went after the handle was opened, so the failure shows only when the listing
	// starts. get_next must still be callable then and end a caller's loop at once.
	EXPECT_TRUE(da->list_dir_begin());
	EXPECT_EQ(da->get_next(), String());
	memdelete(da);
}

TEST_F(DirAccessUnixTest, PrimitiveOperations) {
	DirAccess *da = DirAccess::open("res://a");
	ASSERT_NE(da, nullptr);
	tmp.write("p/a/f", "x");

	EXPECT_EQ(da->make_dir("new"), OK);
	EXPECT_TRUE(tmp.exists("p/a/new"));
	EXPECT_EQ(da->make_dir("new"), ERR_ALREADY_EXISTS);
	EXPECT_EQ(da->make_dir("res://no/such"), ERR_CANT_CREATE);

	EXPECT_TRUE(da->file_exists("f"));
	EXPECT_TRUE(da->file_exists("res://a/f"));
	EXPECT_FALSE(da->file_exists("b"));
	EXPECT_TRUE(da->dir_exists("b"));
	EXPECT_FALSE(da->dir_exists("f"));
	EXPECT_TRUE(da->dir_exists("res://in")); // links are followed
	EXPECT_FALSE(da->dir_exists("missing"));

	EXPECT_EQ(da->rename("f", "g"), OK);
	EXPECT_EQ(tmp.read("p/a/g"), "x");
	// "f" became "g" just above, so there is nothing left to rename.
	EXPECT_EQ(da->rename("f", "h"), FAILED);

	tmp.write("p/a/b/inner", "i");
	// The steps on "b" build on each other: it is refused while "inner" is in it, emptied next,
	// and removed only after the link "in" that leads to it has been tested.
	EXPECT_EQ(da->remove("b"), FAILED); // not empty
	EXPECT_EQ(da->remove("b/inner"), OK);
	EXPECT_EQ(da->remove("missing"), FAILED);
	EXPECT_EQ(da->remove("res://in"), OK); // the link, not the folder it leads to
	EXPECT_TRUE(tmp.exists("p/a/b"));
	EXPECT_FALSE(tmp.exists("p/in"));
	EXPECT_EQ(da->remove("b"), OK);
	EXPECT_EQ(da->remove("g"), OK);

	EXPECT_GT(da->get_space_left(), 0u);
	memdelete(da);
}

TEST_F(DirAccessUnixTest, ModifiedTimes) {
	// get_modified_time is called on the Unix class here. The cast is unchecked and relies on
	// open() having made a DirAccessUnix.
	DirAccessUnix *da = static_cast<DirAccessUnix *>(DirAccess::open(tmp.str("p2")));
	ASSERT_NE(da, nullptr);
	struct stat st;
	ASSERT_EQ(stat(tmp.at("p2/secret").c_str(), &st), 0);
	EXPECT_EQ(da->get_modified_time("secret"), (uint64_t)st.st_mtime);

	// Begun after the successful call, so the single report counted below belongs to the missing
	// file. A time of 0 is the failure answer.
	ReportCapture capture;
	EXPECT_EQ(da->get_modified_time("missing"), 0u);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Method/Function Failed, returning: 0");
	EXPECT_EQ(capture.last().file, "drivers/unix/dir_access_unix.cpp");
	memdelete(da);
}
