/*
 * Tests packed resource files: which paths may be registered, which pack files are accepted, and
 * how reading, seeking and listing behave afterwards. Most packs are written by a separate peer
 * command, loaded with add_pack and then read through the ordinary FileAccess::open, so the choice
 * between pack and disk is tested too. The tests build a PackScope before using packs, and it
 * supplies both the folder on disk and the pack registry. A packed entry normally hides a disk
 * file of the same path for reading, while writes go to the disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/file_access_pack.h"
#include "tests/core/io/file_layers_helpers.h"
#include "tests/support/report_capture.h"

using namespace file_layers;

namespace {

/* An entry argument of the peer's "pck" command. */
std::string entry(const std::string &p_name, const std::string &p_data, const std::string &p_overrides = "") {
	// Name and data are passed as hex so that spaces, colons or odd bytes in them can't break the
	// command line. The optional overrides follow after another colon and put false values into
	// the entry.
	return hex(p_name) + ":" + hex(p_data) + (p_overrides.empty() ? "" : ":" + p_overrides);
}

/* What reading a path gives: its bytes, or "<none>". */
std::string read_path(const String &p_path) {
	// Goes through the general open, not a pack class, so the result shows which source won for
	// that path.
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return "<none>";
	std::string out = read_rest(f);
	memdelete(f);
	return out;
}

// Starts its own listing, so an earlier unfinished one doesn't matter. current_is_dir speaks of
// the name returned last and has to be asked before the next get_next. An empty name marks the
// end.
std::vector<std::string> listing(DirAccess *p_da) {
	std::vector<std::string> out;
	p_da->list_dir_begin();
	String name = p_da->get_next();
	while (name != "") {
		out.push_back(utf8(name) + (p_da->current_is_dir() ? "/" : ""));
		name = p_da->get_next();
	}
	p_da->list_dir_end();
	return out;
}

} // namespace

TEST(PackedData, OnlyCanonicalResourcePathsArePacked) {
	struct Case {
		const char *path;
		bool canonical;
	};
	const Case cases[] = {
		{ "res://a", true },
		{ "res://a/b.txt", true },
		{ "res://.hidden", true },
		{ "res://a/.../b", true },
		{ "res://", false },
		{ "res:///a", false },
		{ "res://a//b", false },
		{ "res://./a", false },
		{ "res://a/..", false },
		{ "res://a/../b", false },
		{ "res://a\\b", false },
		{ "res://a/", false },
		{ "user://x", false },
		{ "/etc/hostname", false },
		{ "a/b", false },
		{ "RES://a", false },
	};
	PackScope scope;
	for (const Case &c : cases) {
		String path = String::utf8(c.path);
		EXPECT_EQ(PackedData::is_canonical_path(path), c.canonical) << c.path;
		if (path.begins_with("res://") && path.length() > 6) {
			EXPECT_EQ(path == path.simplify_path(), c.canonical) << c.path;
		}
		ReportCapture capture;
		// No source is given because nothing is opened here; only the registration counts. A
		// refused path must leave no key and give exactly one report.
		scope.packs->add_path("p.pck", path, 1, 1, nullptr, nullptr);
		EXPECT_EQ(scope.packs->has_packed_file(path), c.canonical) << c.path;
		EXPECT_EQ(capture.count(), c.canonical ? 0u : 1u) << c.path;
	}
}

TEST(PackedData, PacksWrittenByPythonRegisterTheExpectedKeys) {
	const std::string v = "0123456789";
	struct Case {
		const char *what;
		std::string args; // of the peer's "pck" command, after the output path
		Error added;
		// Paths probed, and what reading each gives ("disk" where the file on disk answers).
		std::vector<std::pair<std::string, std::string>> reads;
		std::vector<std::string> packed; // paths has_packed_file knows
	};
	const std::string two = entry("res://a.txt", "alpha") + " " + entry("res://d/e/b.txt", "bravo!");
	// A bad entry anywhere makes the whole pack fail, even after good ones: two valid files
	// followed by an impossible path length register nothing. Entries with non-canonical paths are
	// different, as they are skipped and the others stay.
	const Case cases[] = {
		{ "standalone pack", two, OK, { { "res://a.txt", "alpha" }, { "res://d/e/b.txt", "bravo!" } }, { "res://a.txt", "res://d/e/b.txt" } },
		{ "appended with the trailer", "prefix=100 " + two, OK, { { "res://a.txt", "alpha" }, { "res://d/e/b.txt", "bravo!" } }, { "res://a.txt" } },
		{ "version 2.2 accepted", "major=2 minor=2 " + two, OK, { { "res://a.txt", "alpha" } }, { "res://a.txt" } },
		{ "version 2.3 refused", "major=2 minor=3 " + two, ERR_FILE_UNRECOGNIZED, { { "res://a.txt", "disk" } }, {} },
		{ "version 3.0 refused", "major=3 minor=0 " + two, ERR_FILE_UNRECOGNIZED, { { "res://a.txt", "disk" } }, {} },
		{ "format version 1 refused", "version=1 " + two, ERR_FILE_UNRECOGNIZED, { { "res://a.txt", "disk" } }, {} },
		{ "a count of 2^31 - 1 refused", "count=2147483647 " + two, ERR_FILE_UNRECOGNIZED, { { "res://a.txt", "disk" } }, {} },
		{ "a negative count registers nothing", "count=-5 " + two, OK, { { "res://a.txt", "disk" } }, {} },
		{ "a path length past the end refused", two + " " + entry("res://c", "x", "::99999"), ERR_FILE_UNRECOGNIZED, { { "res://a.txt", "disk" } }, {} },
		{ "offset + size past the end refused", entry("res://c", "x", ":18446744073709551615:2") + " " + two, ERR_FILE_UNRECOGNIZED, { { "res://a.txt", "disk" } }, {} },
		{ "size past the end refused", two + " " + entry("res://c", "x", ":200:100000"), ERR_FILE_UNRECOGNIZED, { { "res://a.txt", "disk" } }, {} },
		{ "a trailer whose S passes the start refused", "prefix=10 trailer=4000000000 " + two, ERR_FILE_UNRECOGNIZED, { { "res://a.txt", "disk" } }, {} },
		{ "offset 0: the disk answers, the key counts", entry("res://a.txt", "alpha", "0") + " " + entry("res://z", "zulu"), OK,
		        { { "res://a.txt", "disk" }, { "res://z", "zulu" } }, { "res://a.txt", "res://z" } },
		{ "hostile paths skipped, the rest kept",
		        entry("user://x", v) + " " + entry("/etc/hostname", v) + " " + entry("res://a/../b", v) + " " + entry("res://ok", "fine") + " " + entry("res:///b", v),
		        OK, { { "res://ok", "fine" }, { "res://b", "disk" }, { "user://x", "<none>" } }, { "res://ok" } },
		{ "an empty pack", "", OK, { { "res://a.txt", "disk" } }, {} },
	};
	// Every case gets a fresh scope, so no key from an earlier pack can answer. The two disk files
	// show when a read has fallen through to the disk.
	for (const Case &c : cases) {
		PackScope scope;
		scope.tmp.write("a.txt", "disk");
		scope.tmp.write("b", "disk");
		CommandResult r = peer("pck " + scope.tmp.at("p.pck") + " " + c.args);
		ASSERT_EQ(r.status, 0) << c.what << ": " << r.out;
		ReportCapture capture;
		EXPECT_EQ(scope.packs->add_pack(scope.tmp.str("p.pck")), c.added) << c.what;
		for (const auto &probe : c.reads)
			EXPECT_EQ(read_path(str(probe.first)), probe.second) << c.what << ": " << probe.first;
		for (const std::string &p : c.packed)
			EXPECT_TRUE(scope.packs->has_packed_file(str(p))) << c.what << ": " << p;
		// Checks the key itself, because a read that returns "disk" doesn't prove that nothing was
		// registered: an entry with offset 0 has a key and still lets the disk answer.
		if (c.packed.empty()) {
			EXPECT_FALSE(scope.packs->has_packed_file("res://a.txt")) << c.what;
		}
	}
}

TEST(PackedData, TheLaterPackWinsAndTheTreeListsAFileOnce) {
	PackScope scope;
	ASSERT_EQ(peer("pck " + scope.tmp.at("one.pck") + " " + entry("res://x/same", "first") + " " + entry("res://x/only1", "1")).status, 0);
	ASSERT_EQ(peer("pck " + scope.tmp.at("two.pck") + " " + entry("res://x/same", "second") + " " + entry("res://x/only2", "2")).status, 0);
	// The order of these two calls decides the result, as the pack added last replaces the entry
	// for a shared path.
	ASSERT_EQ(scope.packs->add_pack(scope.tmp.str("one.pck")), OK);
	ASSERT_EQ(scope.packs->add_pack(scope.tmp.str("two.pck")), OK);
	EXPECT_EQ(read_path("res://x/same"), "second");
	EXPECT_EQ(read_path("res://x/only1"), "1");

	// A packed file wins over the disk for reading; writing goes to the disk.
	scope.tmp.make_dir("x");
	FileAccess *w = FileAccess::open("res://x/same", FileAccess::WRITE);
	ASSERT_NE(w, nullptr);
	w->store_string("on disk");
	memdelete(w);
	EXPECT_EQ(scope.tmp.read("x/same"), "on disk");
	EXPECT_EQ(read_path("res://x/same"), "second");

	DirAccessPack da;
	ASSERT_EQ(da.change_dir("x"), OK);
	// "same" comes from both packs yet appears once, and files that only one pack holds are merged
	// into the same folder.
	EXPECT_EQ(listing(&da), (std::vector<std::string>{ "only1", "only2", "same" }));
}

TEST(PackedData, APackFileThatCannotBeReopenedLeavesTheDiskToAnswer) {
	PackScope scope;
	scope.tmp.write("a.txt", "disk");
	ASSERT_EQ(peer("pck " + scope.tmp.at("gone.pck") + " " + entry("res://a.txt", "packed")).status, 0);
	ASSERT_EQ(scope.packs->add_pack(scope.tmp.str("gone.pck")), OK);
	// Reading once before the pack is deleted proves that the entry works, so the later "disk" can
	// only come from the missing pack.
	EXPECT_EQ(read_path("res://a.txt"), "packed");
	::unlink(scope.tmp.at("gone.pck").c_str());
	ReportCapture capture;
	EXPECT_EQ(read_path("res://a.txt"), "disk");
	// The key is still registered, but the pack is opened anew for each read. That failure gives
	// one report, and the open then falls back to the disk.
	EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' !f ' is true." });
}

TEST(PackedData, APackThatHoldsItselfDoesNotLoopForever) {
	PackScope scope;
	// The entry "res://self.pck" lies inside the pack that res://self.pck is.
	ASSERT_EQ(peer("pck " + scope.tmp.at("self.pck") + " " + entry("res://self.pck", "", "1:50")).status, 0);
	ASSERT_EQ(scope.packs->add_pack("res://self.pck"), OK);
	FileAccess *f = FileAccess::open("res://self.pck", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	// 50 is the size written into the entry, so it is the packed entry that answers and not the
	// file around it.
	EXPECT_EQ(f->get_len(), 50u);
	memdelete(f);
}

TEST(FileAccessPack, ReadsSeeksAndTheEndFlag) {
	PackScope scope;
	ASSERT_EQ(peer("pck " + scope.tmp.at("p.pck") + " " + entry("res://f", "0123456789") + " " + entry("res://g", "ABCD")).status, 0);
	ASSERT_EQ(scope.packs->add_pack(scope.tmp.str("p.pck")), OK);
	FileAccess *f = FileAccess::open("res://f", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_len(), 10u);

	uint8_t buf[16] = {};
	EXPECT_EQ(f->get_buffer(buf, 6), 6);
	EXPECT_EQ(std::string((char *)buf, 6), "012345");
	EXPECT_EQ(f->get_pos(), 6u);
	// 10 asked with 4 left: 4 given, the end flag set, the position at the length.
	EXPECT_EQ(f->get_buffer(buf, 10), 4);
	EXPECT_EQ(std::string((char *)buf, 4), "6789");
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	EXPECT_EQ(f->get_pos(), 10u);
	EXPECT_EQ(f->get_buffer(buf, 1), 0);

	// A seek inside the entry clears the flag. Reading the last byte at 9 doesn't set it again;
	// the next read, which finds nothing, does.
	f->seek(9);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), '9');
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());

	// Reads stay inside the entry: the next entry's bytes follow it in the pack.
	f->seek(8);
	// Two bytes are left from position 8, and the count must stop there instead of running on into
	// the next entry.
	EXPECT_EQ(f->get_buffer(buf, 4), 2);
	f->seek_end(-3);
	EXPECT_EQ(f->get_pos(), 7u);
	// From position 7 the bytes are 37 38 39. In little-endian order they fill the three low
	// bytes, and the missing fourth counts as 0.
	EXPECT_EQ(f->get_32(), 0x00393837u); // three bytes, then the end
	f->seek(20);
	// Here the seek past the end sets the flag by itself, while the encrypted reader waits for a
	// read.
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_buffer(buf, 1), 0);

	f->seek(0);
	f->set_endian_swap(true);
	// The bytes 30 31 give 0x3031 with swapping on. The next two, 32 33, are read without it and
	// give 0x3332.
	EXPECT_EQ(f->get_16(), 0x3031);
	f->set_endian_swap(false);
	EXPECT_EQ(f->get_16(), 0x3332);
	// Mixed small and large reads agree with the bytes.
	f->seek(1);
	EXPECT_EQ(f->get_8(), '1');
	EXPECT_EQ(f->get_buffer(buf, 3), 3);
	EXPECT_EQ(std::string((char *)buf, 3), "234");
	EXPECT_EQ(f->get_8(), '5');

	ReportCapture capture;
	f->store_8('x');
	f->store_32(7);
	EXPECT_EQ(f->reopen("res://f", FileAccess::READ), ERR_UNAVAILABLE);
	// One report comes from store_8 and four from store_32, which stores its value byte by byte.
	std::vector<std::string> expected(5, "Method/Function Failed.");
	expected.push_back("Method/Function Failed, returning: ERR_UNAVAILABLE");
	EXPECT_EQ(capture.texts(), expected);
	EXPECT_FALSE(f->file_exists("res://f"));
	memdelete(f);
	EXPECT_EQ(scope.tmp.read("p.pck").find('x'), std::string::npos);
}

TEST(DirAccessPack, ListsFoldersThenFilesAndMovesAround) {
	PackScope scope;
	ASSERT_EQ(peer("pck " + scope.tmp.at("p.pck") + " " + entry("res://z.txt", "1") + " " + entry("res://a/b/c.txt", "2") +
	                  " " + entry("res://a/b/a.txt", "3") + " " + entry("res://a/x.txt", "4") + " " + entry("res://m/y", "5") +
	                  " " + entry("res://b.txt", "6"))
	                  .status,
	        0);
	ASSERT_EQ(scope.packs->add_pack(scope.tmp.str("p.pck")), OK);

	DirAccessPack da;
	EXPECT_EQ(da.get_current_dir(), "res://");
	EXPECT_TRUE(da.list_dir_begin());
	// Folders come first and then files, each group in alphabetical order, whatever the order in
	// the pack.
	EXPECT_EQ(listing(&da), (std::vector<std::string>{ "a/", "m/", "b.txt", "z.txt" }));
	EXPECT_EQ(da.get_next(), "");

	struct Step {
		const char *to;
		Error err;
		const char *dir;
	};
	// Each step starts from the folder the previous one left, so the order of the rows matters.
	// ".." at the root stays there, and backslashes count as slashes. "missing/../b" succeeds
	// because the path is simplified before any folder is looked up. A failed change leaves the
	// current folder as it was.
	const Step steps[] = {
		{ "..", OK, "res://" },
		{ "a/b", OK, "res://a/b" },
		{ "..", OK, "res://a" },
		{ "nope", ERR_INVALID_PARAMETER, "res://a" },
		{ "b\\..\\b", OK, "res://a/b" },
		{ "res://m", OK, "res://m" },
		{ "/a", OK, "res://a" },
		{ "./b/", OK, "res://a/b" },
		{ "res://", OK, "res://" },
		{ "../../a", OK, "res://a" },
		{ "missing/../b", OK, "res://a/b" },
		{ "res://a", OK, "res://a" },
		{ "", OK, "res://a" },
		{ "res://a/missing", ERR_INVALID_PARAMETER, "res://a" },
	};
	for (const Step &s : steps) {
		EXPECT_EQ(da.change_dir(s.to), s.err) << s.to;
		EXPECT_EQ(utf8(da.get_current_dir()), s.dir) << s.to;
	}
	// Existence looks at bare names in the current folder.
	EXPECT_TRUE(da.file_exists("x.txt"));
	EXPECT_TRUE(da.dir_exists("b"));
	// The file does exist in the pack, but a name with a slash is not followed into the subfolder.
	EXPECT_FALSE(da.file_exists("b/c.txt"));
	EXPECT_FALSE(da.file_exists("b"));
	EXPECT_FALSE(da.dir_exists("x.txt"));
	EXPECT_EQ(listing(&da), (std::vector<std::string>{ "b/", "x.txt" }));

	// Packed folders are read-only, so the changing calls are refused, and the file must still be
	// there afterwards.
	EXPECT_EQ(da.make_dir("new"), ERR_UNAVAILABLE);
	EXPECT_EQ(da.rename("x.txt", "y.txt"), ERR_UNAVAILABLE);
	EXPECT_EQ(da.remove("x.txt"), ERR_UNAVAILABLE);
	EXPECT_TRUE(da.file_exists("x.txt"));
	EXPECT_EQ(da.get_drive_count(), 0);
	EXPECT_EQ(da.get_space_left(), 0u);
	EXPECT_FALSE(da.current_is_hidden());
}
