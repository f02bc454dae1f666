#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/io/pck_packer.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "tests/core/io/file_layers_helpers.h"
#include "tests/support/report_capture.h"
#include "tests/support/save_fixtures.h"

using namespace file_layers;

namespace {

struct ParsedEntry {
	// The fields stand in the order parse() extracts them from a line of the listing.
	std::string path;
	uint64_t offset = 0;
	uint64_t size = 0;
	// The checksum text held in the index, expected to be 32 zeros; data_md5 is the one compared
	// with a hash of the source bytes.
	std::string md5_field;
	std::string data_md5;
};

struct ParsedPack {
	std::string header; // length, version, major, minor, revision, zero reserved bytes, count
	std::vector<ParsedEntry> entries;
	// Without alignment the first file's data begins right here; otherwise at the next multiple of
	// the alignment.
	uint64_t index_end = 0;
};

/* The pack as Python's struct reads it. */
ParsedPack parse(const std::string &p_file) {
	ParsedPack pack;
	CommandResult r = peer("pck-parse " + p_file);
	// EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
	// returning a pack cannot do. After a failure the listing is still parsed as far as it goes.
	EXPECT_EQ(r.status, 0) << r.out;
	std::istringstream in(r.out);
	std::string line;
	std::getline(in, line);
	pack.header = line;
	while (std::getline(in, line)) {
		std::istringstream l(line);
		ParsedEntry e;
		// Fields are split at white space, so a path in a tested pack must hold no spaces, or the
		// numbers after it shift.
		l >> e.path;
		if (e.path == "index_end") {
			l >> pack.index_end;
			break;
		}
		l >> e.offset >> e.size >> e.md5_field >> e.data_md5;
		pack.entries.push_back(e);
	}
	return pack;
}

} // namespace

TEST(PCKPacker, EmptyPacksAre88Or96Bytes) {
	PackScope scope;
	for (int alignment : { 0, 16 }) {
		Ref<PCKPacker> packer = memnew(PCKPacker);
		std::string name = "empty" + std::to_string(alignment) + ".pck";
		ASSERT_EQ(packer->pck_start(scope.tmp.str(name), alignment), OK);
		ASSERT_EQ(packer->flush(false), OK);
		std::string bytes = scope.tmp.read(name);
		// 88 is no multiple of 16, so the end is padded to the next one, 6 * 16 = 96.
		EXPECT_EQ(bytes.size(), alignment ? 96u : 88u);
		ParsedPack p = parse(scope.tmp.at(name));
		EXPECT_EQ(p.header, "ok " + std::to_string(bytes.size()) + " 0 0 0 0 64 0");
		EXPECT_EQ(scope.packs->add_pack(scope.tmp.str(name)), OK);
	}
	// Both empty packs have been added by now, and neither may have put a name into the root
	// folder.
	DirAccessPack da;
	da.list_dir_begin();
	EXPECT_EQ(da.get_next(), "");
}

TEST(PCKPacker, WritesAlignedDataThatPythonAndThePackReaderAgreeOn) {
	const struct {
		const char *path;
		std::string data;
	} sources[] = {
		{ "res://a.txt", sample_bytes(1000, 1, 0) },
		{ "res://empty", "" },
		{ "res://dir/b.bin", sample_bytes(70001, 2, 3) },
		{ "res://dir/c", "c" },
	};
	// 0 and 1 both mean no padding; 16 and 4096 round each offset up.
	for (int alignment : { 0, 1, 16, 4096 }) {
		SCOPED_TRACE(alignment);
		PackScope scope;
		Ref<PCKPacker> packer = memnew(PCKPacker);
		ASSERT_EQ(packer->pck_start(scope.tmp.str("out.pck"), alignment), OK);
		for (size_t i = 0; i < sizeof(sources) / sizeof(sources[0]); i++) {
			std::string src = "src" + std::to_string(i);
			scope.tmp.write(src, sources[i].data);
			ASSERT_EQ(packer->add_file(sources[i].path, scope.tmp.str(src)), OK);
		}
		ASSERT_EQ(packer->flush(false), OK);

		ParsedPack p = parse(scope.tmp.at("out.pck"));
		std::string bytes = scope.tmp.read("out.pck");
		EXPECT_EQ(p.header, "ok " + std::to_string(bytes.size()) + " 0 0 0 0 64 4");
		ASSERT_EQ(p.entries.size(), 4u);
		uint64_t expected_ofs = p.index_end;
		// Rounds up to the next multiple: an index end of 300 with 4096 gets 4096 - 300 = 3796
		// more. The test for > 1 also keeps the remainder from dividing by 0.
		if (alignment > 1 && expected_ofs % alignment)
			expected_ofs += alignment - expected_ofs % alignment;
		for (size_t i = 0; i < p.entries.size(); i++) {
			const ParsedEntry &e = p.entries[i];
			EXPECT_EQ(e.path, sources[i].path);
			EXPECT_EQ(e.offset, expected_ofs) << e.path;
			EXPECT_EQ(e.size, sources[i].data.size());
			EXPECT_EQ(e.md5_field, std::string(32, '0'));
			EXPECT_EQ(e.data_md5, md5_hex(sources[i].data)) << e.path;
			// The empty file adds nothing, so it and the file after it share one offset.
			expected_ofs += e.size;
			if (alignment > 1 && expected_ofs % alignment)
				expected_ofs += alignment - expected_ofs % alignment;
		}
		// The file ends at the last file's aligned end; padding is zeros.
		EXPECT_EQ(bytes.size(), expected_ofs);
		// entries[3] is the one-byte file, so the - 1 leaves the length of the padding alone: 15
		// bytes with 16, and none with 0 or 1, where both sides are empty strings.
		EXPECT_EQ(bytes.substr(bytes.size() - (expected_ofs - p.entries[3].offset - 1)), std::string(expected_ofs - p.entries[3].offset - 1, '\0'));

		ASSERT_EQ(scope.packs->add_pack(scope.tmp.str("out.pck")), OK);
		for (const auto &s : sources) {
			FileAccess *f = FileAccess::open(s.path, FileAccess::READ);
			ASSERT_NE(f, nullptr) << s.path;
			EXPECT_EQ(read_rest(f, 65536), s.data) << s.path;
			memdelete(f);
		}
	}
}

TEST(PCKPacker, RefusalsAndFailuresLeaveNoPack) {
	PackScope scope;
	scope.tmp.write("src", "bytes");
	Ref<PCKPacker> packer = memnew(PCKPacker);
	{
		ReportCapture capture;
		EXPECT_EQ(packer->flush(false), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' !file ' is true. returned: ERR_INVALID_PARAMETER" });
	}
	EXPECT_EQ(packer->pck_start(scope.tmp.str("no/such/folder/x.pck"), 0), ERR_CANT_CREATE);

	scope.tmp.write("p.pck", "an older pack");
	// The same packer goes on after a flush without a pack and a failed start, so neither may
	// leave it unusable.
	ASSERT_EQ(packer->pck_start(scope.tmp.str("p.pck"), 0), OK);
	for (const char *path : { "user://x", "/etc/hostname", "res://a/../b", "res://a//b", "res://" })
		EXPECT_EQ(packer->add_file(path, scope.tmp.str("src")), ERR_INVALID_PARAMETER) << path;
	EXPECT_EQ(packer->add_file("res://missing", scope.tmp.str("missing")), ERR_FILE_CANT_OPEN);
	// The refused calls above must not spoil the started pack: good files are still accepted after
	// them.
	ASSERT_EQ(packer->add_file("res://src", scope.tmp.str("src")), OK);
	ASSERT_EQ(packer->add_file("res://src2", scope.tmp.str("src")), OK);

	// A source that shrank between add_file and flush: no pack, the older file as it was.
	scope.tmp.write("src", "by");
	EXPECT_EQ(packer->flush(false), ERR_FILE_CANT_READ);
	EXPECT_EQ(scope.tmp.read("p.pck"), "an older pack");
	EXPECT_EQ(save_temporaries(scope.tmp.path, "p.pck"), std::vector<std::string>());

	// A pack started again before its flush is dropped: nothing is written.
	ASSERT_EQ(packer->pck_start(scope.tmp.str("p.pck"), 0), OK);
	ASSERT_EQ(packer->pck_start(scope.tmp.str("other.pck"), 0), OK);
	EXPECT_EQ(scope.tmp.read("p.pck"), "an older pack");
	EXPECT_EQ(save_temporaries(scope.tmp.path, "p.pck"), std::vector<std::string>());

	// A source gone at flush: no pack either.
	scope.tmp.write("src", "bytes");
	ASSERT_EQ(packer->pck_start(scope.tmp.str("q.pck"), 0), OK);
	ASSERT_EQ(packer->add_file("res://src", scope.tmp.str("src")), OK);
	::unlink(scope.tmp.at("src").c_str());
	EXPECT_EQ(packer->flush(false), ERR_FILE_CANT_READ);
	EXPECT_FALSE(scope.tmp.exists("q.pck"));

	// The same path twice is written twice; the reader keeps the later one.
	scope.tmp.write("one", "1");
	scope.tmp.write("two", "22");
	ASSERT_EQ(packer->pck_start(scope.tmp.str("r.pck"), 0), OK);
	ASSERT_EQ(packer->add_file("res://same", scope.tmp.str("one")), OK);
	ASSERT_EQ(packer->add_file("res://same", scope.tmp.str("two")), OK);
	ASSERT_EQ(packer->flush(false), OK);
	EXPECT_EQ(parse(scope.tmp.at("r.pck")).entries.size(), 2u);
	ASSERT_EQ(scope.packs->add_pack(scope.tmp.str("r.pck")), OK);
	FileAccess *f = FileAccess::open("res://same", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(read_rest(f), "22");
	memdelete(f);
}

TEST(PCKPacker, VerboseFlushPrintsProgressEveryHundredFiles) {
	PackScope scope;
	scope.tmp.write("src", "x");
	for (bool verbose : { true, false }) {
		Ref<PCKPacker> packer = memnew(PCKPacker);
		ASSERT_EQ(packer->pck_start(scope.tmp.str("many.pck"), 0), OK);
		for (int i = 0; i < 250; i++)
			ASSERT_EQ(packer->add_file("res://f" + itos(i), scope.tmp.str("src")), OK);

		// Text already waiting in the C buffer goes to the real output first, or it would end up
		// in the captured file.
		fflush(stdout);
		int saved = dup(1);
		int out = open(scope.tmp.at("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		ASSERT_GE(out, 0);
		dup2(out, 1);
		Error err = packer->flush(verbose);
		// The progress text has to leave the buffer while descriptor 1 is still the file; after
		// the next dup2 it would go to the real output.
		fflush(stdout);
		dup2(saved, 1);
		close(saved);
		close(out);
		// Checked only once the output is restored, so that a failure message can be seen.
		EXPECT_EQ(err, OK);
		// 100 / 250 is 40.00 and 200 / 250 is 80.00. The last 50 files reach no further hundred,
		// so only the line end follows.
		EXPECT_EQ(scope.tmp.read("stdout"), verbose ? "100/250 (40.00)\r200/250 (80.00)\r\n" : "");
	}
}

TEST(PCKPacker, ScriptsReachItsThreeMethods) {
	EXPECT_TRUE(ObjectTypeDB::can_instance("PCKPacker"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("PCKPacker"), StringName("Reference"));
	for (const char *m : { "pck_start", "add_file", "flush" }) {
		MethodBind *mb = ObjectTypeDB::get_method("PCKPacker", m);
		ASSERT_NE(mb, nullptr) << m;
		// No defaults: a script has to give the alignment and the verbose flag itself.
		EXPECT_EQ(mb->get_default_argument_count(), 0) << m;
	}
	EXPECT_EQ(ObjectTypeDB::get_method("PCKPacker", "flush")->get_argument_count(), 1);
	EXPECT_EQ(ObjectTypeDB::get_method("PCKPacker", "pck_start")->get_argument_count(), 2);
}
