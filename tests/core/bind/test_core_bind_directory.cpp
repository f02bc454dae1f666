// The script-facing directory: which handle serves each call (its own for a
// relative path, one of the path's kind for an absolute one), listing,
// opening that keeps the old handle on failure, packed files, free space in
// whole KiB, and the reports of an object without a handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/io/file_access_pack.h"
#include "drivers/unix/dir_access_unix.h"
#include "tests/core/bind/bind_helpers.h"
#include "tests/support/project_folders.h"
#include "tests/support/report_capture.h"

namespace {

/* A project folder and a user-data folder, both under one temporary folder. */
struct Project {
	// Must be declared before folders, which is built from it. Members are destroyed in reverse
	// order, so the temporary folder also outlives the object that refers to it.
	TempFolder tmp;
	ProjectFolders folders{ tmp };

	// The listing test expects exactly these two entries, so anything added here must be added
	// there too.
	Project() {
		tmp.make_dir("project/sub");
		tmp.write("project/a.txt", "a");
	}
};

// The Ref owns the new object, which goes away with the last reference. A failed open is recorded
// but does not stop the test, which would go on with the object in its starting folder.
Ref<_Directory> opened_on(const char *p_path) {
	Ref<_Directory> d(memnew(_Directory));
	EXPECT_EQ(int(call_bound(d.ptr(), "open", { p_path })), (int)OK) << p_path;
	return d;
}

// Reads the whole folder through the bound methods and marks directories with a trailing slash. An
// empty name ends the listing, so it needs no list_dir_end.
std::vector<std::string> listing(_Directory *p_dir) {
	std::vector<std::string> names;
	EXPECT_FALSE(bool(call_bound(p_dir, "list_dir_begin"))); // false: it started
	// The limit keeps a get_next that never returns an empty name from hanging the test.
	for (int i = 0; i < 100; i++) {
		std::string name = utf8(call_bound(p_dir, "get_next"));
		if (name.empty())
			break;
		// current_is_dir speaks of the entry that get_next returned last, so it has to be asked
		// before the next step.
		names.push_back(name + (bool(call_bound(p_dir, "current_is_dir")) ? "/" : ""));
	}
	// A file system lists its entries in no fixed order.
	std::sort(names.begin(), names.end());
	return names;
}

/* A handle whose file system reports a chosen free space. */
class SpaceDir : public DirAccessUnix {
public:
	// Static, because the handle is created inside _Directory and the test has no pointer to it.
	// Setting the value changes what an existing handle reports.
	static inline uint64_t free_bytes = 0;
	virtual uint64_t get_space_left() override { return free_bytes; }
};

/* An object whose platform made no handle. */
class HandlelessDirectory : public _Directory {
public:
	// The base constructor has already made a handle, so it is freed first. The null pointer is
	// the state that the `!d` checks report on.
	HandlelessDirectory() {
		memdelete(d);
		d = nullptr;
	}
	bool has_handle() const { return d != nullptr; }
};

} // namespace

TEST(ScriptDirectory, AbsolutePathsUseAHandleOfTheirOwnKind) {
	Project p;
	Ref<_Directory> d = opened_on("res://sub");
	EXPECT_EQ(utf8(call_bound(d.ptr(), "get_current_dir")), "res://sub");

	EXPECT_EQ(int(call_bound(d.ptr(), "make_dir", { "user://saves" })), (int)OK);
	EXPECT_TRUE(p.tmp.exists("user/saves"));
	EXPECT_FALSE(p.tmp.exists("project/sub/saves"));
	// Serving an absolute path must leave the object's own folder where it was; the last line of
	// the test asks again after all the other calls.
	EXPECT_EQ(utf8(call_bound(d.ptr(), "get_current_dir")), "res://sub");

	EXPECT_EQ(int(call_bound(d.ptr(), "make_dir_recursive", { "user://deep/er/still" })), (int)OK);
	EXPECT_TRUE(p.tmp.exists("user/deep/er/still"));
	EXPECT_TRUE(bool(call_bound(d.ptr(), "dir_exists", { "user://deep/er" })));
	EXPECT_FALSE(bool(call_bound(d.ptr(), "dir_exists", { "deep" }))); // relative: under res://sub
	EXPECT_TRUE(bool(call_bound(d.ptr(), "dir_exists", { p.tmp.str("user/deep") })));

	p.tmp.write("user/old.txt", "x");
	EXPECT_EQ(int(call_bound(d.ptr(), "rename", { "user://old.txt", "user://new.txt" })), (int)OK);
	EXPECT_TRUE(p.tmp.exists("user/new.txt"));
	EXPECT_EQ(int(call_bound(d.ptr(), "remove", { "user://new.txt" })), (int)OK);
	EXPECT_FALSE(p.tmp.exists("user/new.txt"));
	EXPECT_EQ(int(call_bound(d.ptr(), "remove", { "user://deep" })), (int)FAILED); // not empty
	EXPECT_EQ(int(call_bound(d.ptr(), "remove", { "user://saves" })), (int)OK);
	EXPECT_FALSE(p.tmp.exists("user/saves"));
	// The refused removal above left the folder in place, so making it again must fail.
	EXPECT_EQ(int(call_bound(d.ptr(), "make_dir", { "user://deep" })), (int)ERR_ALREADY_EXISTS);
	EXPECT_EQ(utf8(call_bound(d.ptr(), "get_current_dir")), "res://sub");
}

TEST(ScriptDirectory, RelativePathsUseTheObjectsOwnHandle) {
	Project p;
	Ref<_Directory> d = opened_on("res://");
	// Moves the object's own handle, and the relative paths below are resolved from project/sub.
	EXPECT_EQ(int(call_bound(d.ptr(), "change_dir", { "sub" })), (int)OK);
	EXPECT_EQ(int(call_bound(d.ptr(), "make_dir", { "rel" })), (int)OK);
	EXPECT_TRUE(p.tmp.exists("project/sub/rel"));
	EXPECT_TRUE(bool(call_bound(d.ptr(), "dir_exists", { "rel" })));
	EXPECT_EQ(int(call_bound(d.ptr(), "make_dir_recursive", { "r1/r2" })), (int)OK);
	EXPECT_TRUE(p.tmp.exists("project/sub/r1/r2"));

	p.tmp.write("project/sub/f.txt", "data");
	EXPECT_TRUE(bool(call_bound(d.ptr(), "file_exists", { "f.txt" })));
	// a.txt lies one level up, in the project folder, so it must not be found from here.
	EXPECT_FALSE(bool(call_bound(d.ptr(), "file_exists", { "a.txt" })));
	EXPECT_EQ(int(call_bound(d.ptr(), "copy", { "f.txt", "g.txt" })), (int)OK);
	EXPECT_EQ(p.tmp.read("project/sub/g.txt"), "data");
	EXPECT_EQ(int(call_bound(d.ptr(), "rename", { "g.txt", "h.txt" })), (int)OK);
	EXPECT_TRUE(p.tmp.exists("project/sub/h.txt"));
	EXPECT_EQ(int(call_bound(d.ptr(), "rename", { "missing", "other" })), (int)FAILED);
	EXPECT_EQ(int(call_bound(d.ptr(), "remove", { "h.txt" })), (int)OK);
	EXPECT_EQ(int(call_bound(d.ptr(), "remove", { "missing" })), (int)FAILED);
	EXPECT_EQ(int(call_bound(d.ptr(), "change_dir", { ".." })), (int)OK);
	EXPECT_EQ(utf8(call_bound(d.ptr(), "get_current_dir")), "res://");
	EXPECT_EQ(int(call_bound(d.ptr(), "get_drive_count")), 0);
	EXPECT_EQ(utf8(call_bound(d.ptr(), "get_drive", { 0 })), "");
}

TEST(ScriptDirectory, ListingAndAFailedOpenThatKeepsTheOldHandle) {
	Project p;
	Ref<_Directory> d = opened_on("res://");
	// In sorted order "../" precedes "./", because the second characters are compared and '.'
	// comes before '/'.
	std::vector<std::string> expected = { "../", "./", "a.txt", "sub/" };
	EXPECT_EQ(listing(d.ptr()), expected);
	// After the last entry: nothing more, and nothing that is a directory.
	EXPECT_EQ(utf8(call_bound(d.ptr(), "get_next")), "");
	EXPECT_FALSE(bool(call_bound(d.ptr(), "current_is_dir")));

	// The exact error is left open; what matters is that the open fails and that the handle, its
	// folder and its listing remain usable.
	EXPECT_NE(int(call_bound(d.ptr(), "open", { "res://missing" })), (int)OK);
	EXPECT_EQ(utf8(call_bound(d.ptr(), "get_current_dir")), "res://");
	EXPECT_EQ(listing(d.ptr()), expected);

	// Ending a listing early, then starting it again.
	EXPECT_FALSE(bool(call_bound(d.ptr(), "list_dir_begin")));
	EXPECT_NE(utf8(call_bound(d.ptr(), "get_next")), "");
	// Gives up the entries not yet read. The full listing on the next line shows that a new one
	// starts from the beginning.
	call_bound(d.ptr(), "list_dir_end");
	EXPECT_EQ(listing(d.ptr()), expected);

	// A new object works on a resources handle in its starting folder.
	Ref<_Directory> fresh(memnew(_Directory));
	// rfind with position 0 can match only at the start, which makes this a test for the prefix.
	// The folder after it is left open.
	EXPECT_TRUE(utf8(call_bound(fresh.ptr(), "get_current_dir")).rfind("res://", 0) == 0);
}

TEST(ScriptDirectory, AbsoluteFilesAreFoundInPacksToo) {
	Project p;
	// Nothing passes this object to the directory, so file_exists has to find the registered path
	// by itself.
	PackedData packs;
	// Only the entry is registered and no pack.pck is written, so the test covers the lookup and
	// not the reading of packed data.
	packs.add_path("pack.pck", "res://only/packed.txt", 100, 4, nullptr, nullptr);
	Ref<_Directory> d = opened_on("res://");
	EXPECT_TRUE(bool(call_bound(d.ptr(), "file_exists", { "res://only/packed.txt" })));
	EXPECT_TRUE(bool(call_bound(d.ptr(), "file_exists", { "res://a.txt" })));
	EXPECT_FALSE(bool(call_bound(d.ptr(), "file_exists", { "res://only/other.txt" })));
	EXPECT_FALSE(bool(call_bound(d.ptr(), "file_exists", { "only/packed.txt" }))); // relative: the disk alone
}

TEST(ScriptDirectory, FreeSpaceIsRoundedToWholeKilobytesAndCut) {
	// Bytes free and the number a script reads. 5000 / 1024 is 4 whole KiB, or 4096 bytes. In the
	// last row 2^32 + 5000 is rounded to 2^32 + 4096, and the low 32 bits leave 4096. 2^31 has
	// only the sign bit set and reads as the lowest integer.
	const std::pair<uint64_t, int> rows[] = {
		{ 0, 0 },
		{ 1023, 0 },
		{ 5000, 4096 },
		{ 1ull << 31, INT32_MIN },
		{ (1ull << 32) + 5000, 4096 },
	};
	// Has to come before the object is created, since its constructor makes the handle from the
	// default class.
	DirAccess::make_default<SpaceDir>(DirAccess::ACCESS_RESOURCES);
	Ref<_Directory> d(memnew(_Directory));
	for (const auto &r : rows) {
		SpaceDir::free_bytes = r.first;
		EXPECT_EQ(int(call_bound(d.ptr(), "get_space_left")), r.second) << r.first;
	}
	// The default outlives the test, so it is put back for the tests that follow. The checks in
	// the loop are EXPECT, which do not leave the test before this line.
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
}

TEST(ScriptDirectory, WithoutAHandleEveryCallReports) {
	struct Row {
		const char *method;
		std::vector<Variant> args;
		const char *report;
		Variant expected;
	};
	// A report ends with the value returned, so each kind of return value has its own text.
	// list_dir_end returns nothing and its report stops after the condition.
	const char *error = "Condition ' !d ' is true. returned: ERR_UNCONFIGURED";
	const char *no = "Condition ' !d ' is true. returned: false";
	const char *empty = "Condition ' !d ' is true. returned: \"\"";
	const char *zero = "Condition ' !d ' is true. returned: 0";
	const Row rows[] = {
		{ "change_dir", { "." }, error, (int)ERR_UNCONFIGURED },
		{ "make_dir", { "x" }, error, (int)ERR_UNCONFIGURED },
		{ "make_dir_recursive", { "x" }, error, (int)ERR_UNCONFIGURED },
		{ "copy", { "a", "b" }, error, (int)ERR_UNCONFIGURED },
		{ "rename", { "a", "b" }, error, (int)ERR_UNCONFIGURED },
		{ "remove", { "a" }, error, (int)ERR_UNCONFIGURED },
		{ "list_dir_begin", {}, no, false },
		{ "current_is_dir", {}, no, false },
		{ "file_exists", { "/" }, no, false },
		{ "dir_exists", { "/" }, no, false },
		{ "get_next", {}, empty, "" },
		{ "get_drive", { 0 }, empty, "" },
		{ "get_current_dir", {}, empty, "" },
		{ "get_drive_count", {}, zero, 0 },
		{ "get_space_left", {}, zero, 0 },
		{ "list_dir_end", {}, "Condition ' !d ' is true.", Variant() },
	};
	// One object serves all rows, as none of these calls gives it a handle.
	Ref<HandlelessDirectory> d(memnew(HandlelessDirectory));
	for (const Row &r : rows) {
		SCOPED_TRACE(r.method);
		ReportCapture capture;
		Variant got = call_bound(d.ptr(), r.method, r.args);
		// Compared apart from the value, so that a 0 cannot stand in for false whatever == makes
		// of two different types.
		EXPECT_EQ(got.get_type(), r.expected.get_type());
		EXPECT_TRUE(got == r.expected);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ r.report }));
		EXPECT_EQ(capture.last().file, "core/bind/core_bind_file.cpp");
		// The bound name and the name of the C++ function are the same for each row, so one string
		// serves for both.
		EXPECT_EQ(capture.last().function, r.method);
	}

	// Opening needs no handle of its own.
	TempFolder tmp;
	// Opening gives the object the handle it lacked, and get_current_dir, which reported an error
	// in the rows above, now returns the folder.
	EXPECT_EQ(int(call_bound(d.ptr(), "open", { tmp.str() })), (int)OK);
	EXPECT_TRUE(d->has_handle());
	EXPECT_EQ(utf8(call_bound(d.ptr(), "get_current_dir")), tmp.path);
}
