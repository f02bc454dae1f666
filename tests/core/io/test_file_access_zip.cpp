#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/file_access_zip.h"
#include "tests/core/io/file_layers_helpers.h"
#include "tests/support/report_capture.h"

using namespace file_layers;

namespace {

/* Every folder (with a trailing "/") and file below the listed folder. */
void walk(DirAccessPack &p_da, const std::string &p_prefix, std::vector<std::string> &r_out) {
	// The listing is drained into names before going down, because the recursion uses the same
	// p_da and would start a new listing in the middle of this one.
	std::vector<std::pair<std::string, bool>> names;
	p_da.list_dir_begin();
	// An empty name ends the listing. current_is_dir speaks of the name just returned, so it is
	// asked before the next get_next.
	for (String n = p_da.get_next(); n != ""; n = p_da.get_next())
		names.push_back({ utf8(n), p_da.current_is_dir() });
	p_da.list_dir_end();
	for (const auto &n : names) {
		if (n.second) {
			r_out.push_back(p_prefix + n.first + "/");
			// ASSERT_EQ needs a void function and leaves this call alone, so the result goes out
			// through r_out and an outer walk carries on after an inner one gave up.
			ASSERT_EQ(p_da.change_dir(str(n.first)), OK);
			walk(p_da, p_prefix + n.first + "/", r_out);
			ASSERT_EQ(p_da.change_dir(".."), OK);
		} else {
			r_out.push_back(p_prefix + n.first);
		}
	}
}

// A newline at the end adds no empty last line: "a\nb\n" gives "a" and "b", and empty text gives
// no lines.
std::vector<std::string> lines(const std::string &p_text) {
	std::vector<std::string> out;
	std::istringstream in(p_text);
	std::string line;
	while (std::getline(in, line))
		out.push_back(line);
	return out;
}

/* What the engine reads for a path: the bytes, or "<none>". */
std::string read_path(const std::string &p_path) {
	FileAccess *f = FileAccess::open(str(p_path), FileAccess::READ);
	if (!f)
		return "<none>";
	std::string out = read_rest(f, 5000);
	memdelete(f);
	return out;
}

} // namespace

TEST(ZipArchive, ArchivesOfTheZipToolReadAsUnzipReadsThem) {
	TempFolder tmp;
	tmp.make_dir("src");
	tmp.make_dir("src/dir");
	tmp.make_dir("src/dir/sub");
	tmp.make_dir("src/dir/empty");
	tmp.make_dir("src/\xC3\xBCn\xC3\xAF");
	// The contents cover plain data, a long run that deflates to very little, data of several
	// blocks, an empty file, an empty folder and names outside ASCII.
	tmp.write("src/a.txt", sample_bytes(3000, 1, 0));
	tmp.write("src/zeros", std::string(100000, '\0'));
	tmp.write("src/dir/noise.bin", sample_bytes(150000, 2, 3));
	tmp.write("src/dir/sub/res.dat", sample_bytes(40000, 3, 1));
	tmp.write("src/dir/nothing", "");
	tmp.write("src/\xC3\xBCn\xC3\xAF/c\xC3\xB6"
	          "d\xC3\xA9.txt",
	        "utf-8 name");

	struct Variant {
		const char *name;
		const char *flags;
		bool readable;
	};
	const Variant variants[] = {
		{ "default.zip", "", true },
		{ "stored.ZIP", "-0", true },
		{ "best.pcz", "-9", true },
		{ "bzip2.zip", "-Z bzip2", false },
		{ "crypt.zip", "-P secret", false },
	};
	// A fixed seed makes the seek offsets the same in every run, so a failure can be repeated.
	std::mt19937 rng(99);
	for (const Variant &v : variants) {
		SCOPED_TRACE(v.name);
		std::vector<std::string> zip = { "zip", "-q", "-r" };
		for (const std::string &flag : peer_words(v.flags))
			zip.push_back(flag);
		// The archive is written beside src, so it does not pack itself; zipping "." keeps the
		// names relative to src, as in "dir/sub/res.dat".
		zip.push_back("../" + std::string(v.name));
		zip.push_back(".");
		CommandResult z = run(zip, tmp.at("src"));
		ASSERT_EQ(z.status, 0) << z.out;
		PackScope inner; // a registry and an empty project folder of its own per archive
		std::string archive = tmp.at(v.name);
		ASSERT_EQ(inner.packs->add_pack(str(archive)), OK);

		std::vector<std::string> listed = lines(run({ "zipinfo", "-1", archive }).out);
		std::vector<std::string> ours;
		DirAccessPack da;
		walk(da, "", ours);
		// Only a copy is sorted: listed must keep the archive's order, since methods is matched to
		// it by index.
		std::vector<std::string> sorted_listing = listed;
		std::sort(sorted_listing.begin(), sorted_listing.end());
		std::sort(ours.begin(), ours.end());
		EXPECT_EQ(ours, sorted_listing);

		// zipinfo's short lines: the fifth field is "tx" or "bx", upper case when
		// encrypted; the sixth the method ("stor", "defN", "bzp2").
		std::vector<std::string> methods;
		for (const std::string &l : lines(run({ "zipinfo", "-s", archive }).out)) {
			std::istringstream in(l);
			std::string f[6];
			for (std::string &field : f)
				in >> field;
			// zipinfo also prints lines about the archive as a whole; the two-character fifth
			// field ending in x picks out the entries. The size check below guards the pairing by
			// index.
			if (f[4].size() == 2 && (f[4][1] == 'x' || f[4][1] == 'X'))
				methods.push_back(f[4] + " " + f[5]);
		}
		ASSERT_EQ(methods.size(), listed.size());
		const std::vector<std::string> &in_order = listed;

		for (size_t i = 0; i < in_order.size(); i++) {
			const std::string &name = in_order[i];
			if (name.back() == '/')
				continue;
			// "tx defN" is readable: lower case, and "def" from position 3. "Bx defN" fails on its
			// capital, "bx bzp2" on its method.
			bool readable = islower(methods[i][0]) && (methods[i].substr(3) == "stor" || methods[i].substr(3, 3) == "def");
			// The zip tool stores what it cannot shrink, such as the empty file, whatever method
			// was asked for. Those entries stay readable even in the bzip2 archive.
			EXPECT_EQ(readable, v.readable || methods[i] == "bx stor" || methods[i] == "tx stor") << name << " " << methods[i];
			std::string expected = run({ "unzip", "-p", archive, name }).out;
			std::string path = "res://" + name;
			// Entries that cannot be read are registered too; they are refused at the open that
			// follows, not when mounting.
			EXPECT_TRUE(inner.packs->has_packed_file(str(path))) << name;
			ReportCapture capture;
			FileAccess *f = FileAccess::open(str(path), FileAccess::READ);
			if (!readable) {
				// Refused when opened: the disk answers, and has no such file.
				EXPECT_EQ(f, nullptr) << name;
				EXPECT_FALSE(capture.empty());
				if (f)
					memdelete(f);
				continue;
			}
			ASSERT_NE(f, nullptr) << name;
			EXPECT_EQ(f->get_len(), expected.size()) << name;
			EXPECT_EQ(read_rest(f, 7000), expected) << name;
			// Deflated data can only be decoded forwards, so going back means starting over. The
			// second full read shows nothing is left from the first.
			f->seek(0);
			EXPECT_EQ(f->get_pos(), 0u);
			EXPECT_EQ(read_rest(f, 65536), expected) << name << " after seek(0)";
			// Empty files are kept out, as rng() % 0 would divide by zero.
			for (int i = 0; i < 12 && !expected.empty(); i++) {
				size_t at = rng() % expected.size();
				f->seek(at);
				EXPECT_EQ(f->get_pos(), at);
				std::string piece(300, '\0');
				int got = f->get_buffer((uint8_t *)&piece[0], 300);
				ASSERT_GE(got, 0);
				// Both sides shorten at the end of the file: at offset 2900 of 3000 bytes, got
				// must be 100 and substr gives 100 as well.
				EXPECT_EQ(piece.substr(0, got), expected.substr(at, 300)) << name << " at " << at;
			}
			// Past the end: the next read gives nothing and sets the end flag.
			f->seek(expected.size() + 10);
			// The position stops at the length: seeking to 3010 in a file of 3000 bytes reports
			// 3000.
			EXPECT_EQ(f->get_pos(), expected.size());
			uint8_t b;
			EXPECT_EQ(f->get_buffer(&b, 1), 0);
			EXPECT_TRUE(f->eof_reached());
			EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
			f->seek_end(-1);
			if (!expected.empty()) {
				EXPECT_EQ(f->get_8(), (uint8_t)expected.back());
				// Taking the last byte leaves the end flag down; it goes up with the read after
				// it, which gives 0.
				EXPECT_FALSE(f->eof_reached());
				EXPECT_EQ(f->get_8(), 0);
				EXPECT_TRUE(f->eof_reached());
			}
			memdelete(f);
		}
	}
}

TEST(ZipArchive, HostileAndOddArchivesFromPythonZipfile) {
	const std::string data = "payload";
	// Writes one entry as name:data:method, with name and data in hex so that spaces, colons and
	// zero bytes get through the command line.
	auto e = [&](const std::string &p_name, const std::string &p_method = "deflated", const std::string &p_data = "payload") {
		return hex(p_name) + ":" + hex(p_data) + ":" + p_method;
	};
	struct Case {
		const char *what;
		std::string args;
		std::vector<std::pair<std::string, std::string>> reads; // engine path, what reading gives
	};
	// A lone 0xC3 is not valid UTF-8, so it is taken as the character U+00C3, which the probe path
	// spells C3 83. In the declare=3 row the entry claims 3 bytes while "payload" stores 7, and
	// that mismatch drops it.
	const Case cases[] = {
		{ "names that are no canonical path are left out",
		        e("../evil") + " " + e("/abs") + " " + e("a\\b") + " " + e("a//b") + " " + e("./c") + " " + e("ok", "stored"),
		        { { "res://ok", data }, { "res://evil", "<none>" }, { "res://abs", "<none>" }, { "res://c", "<none>" } } },
		{ "a lone 0xC3 is a character of its own", e("\xC3", "stored") + " " + e("x\xC3"
		                                                                         "y"),
		        { { "res://\xC3\x83", data }, { "res://x\xC3\x83y", data } } },
		{ "UTF-8 names with the flag", "utf8=1 " + e("\xC3\xA9t\xC3\xA9"), { { "res://\xC3\xA9t\xC3\xA9", data } } },
		{ "UTF-8 names without the flag", e("\xE2\x82\xAC"), { { "res://\xE2\x82\xAC", data } } },
		{ "a zero byte in a name", e(std::string("a\0b", 3)) + " " + e("fine"), { { "res://a", "<none>" }, { "res://fine", data } } },
		{ "the later of two entries wins", e("dup", "stored", "first") + " " + e("dup", "deflated", "second"), { { "res://dup", "second" } } },
		{ "zip64 records", "zip64=1 " + e("big64") + " " + e("s64", "stored"), { { "res://big64", data }, { "res://s64", data } } },
		{ "a junk prefix", "prefix=777 " + e("after/junk") + " " + e("after/s", "stored"), { { "res://after/junk", data }, { "res://after/s", data } } },
		{ "a deflated entry claiming 1 GiB is left out", "declare=1073741824 " + e("liar") + " " + e("honest"),
		        { { "res://liar", "<none>" }, { "res://honest", data } } },
		{ "a stored entry whose sizes differ is left out", "declare=3 " + e("short", "stored") + " " + e("honest", "stored"),
		        { { "res://short", "<none>" }, { "res://honest", data } } },
		{ "folder entries make folders only", e("d/", "stored", "") + " " + e("d/f"), { { "res://d/f", data }, { "res://d/", "<none>" } } },
	};
	for (const Case &c : cases) {
		PackScope scope;
		CommandResult r = peer("zip " + scope.tmp.at("t.zip") + " " + c.args);
		ASSERT_EQ(r.status, 0) << c.what << ": " << r.out;
		ReportCapture capture;
		// Mounting succeeds in every case: a bad entry is left out by itself and its neighbours
		// stay readable.
		ASSERT_EQ(scope.packs->add_pack(scope.tmp.str("t.zip")), OK) << c.what;
		for (const auto &probe : c.reads)
			EXPECT_EQ(read_path(probe.first), probe.second) << c.what << ": " << probe.first;
	}

	// A folder entry ends no listing early: the folder holds its file and no "" name.
	PackScope scope;
	ASSERT_EQ(peer("zip " + scope.tmp.at("d.zip") + " " + e("d/", "stored", "") + " " + e("d/f") + " " + e("d/g")).status, 0);
	ASSERT_EQ(scope.packs->add_pack(scope.tmp.str("d.zip")), OK);
	DirAccessPack da;
	std::vector<std::string> all;
	walk(da, "", all);
	// Compared unsorted, so the order of the listing counts here too.
	EXPECT_EQ(all, (std::vector<std::string>{ "d/", "d/f", "d/g" }));
}

TEST(ZipArchive, ExtensionsOrderAndRefusedWrites) {
	PackScope scope;
	const TempFolder &tmp = scope.tmp;
	tmp.write("x", "from the first");
	CommandResult z = run({ "zip", "-q", "one.Zip", "x" }, tmp.path);
	ASSERT_EQ(z.status, 0) << z.out;
	// The copy has the same bytes, so its refusal below can only come from the extension;
	// "one.Zip" and "two.pCz" show that case does not matter.
	z = run({ "cp", "one.Zip", "one.jar" }, tmp.path);
	ASSERT_EQ(z.status, 0) << z.out;
	tmp.write("x", "from the second");
	z = run({ "zip", "-q", "two.pCz", "x" }, tmp.path);
	ASSERT_EQ(z.status, 0) << z.out;
	z = run({ "rm", "x" }, tmp.path);
	ASSERT_EQ(z.status, 0) << z.out;

	EXPECT_EQ(scope.packs->add_pack(tmp.str("one.jar")), ERR_FILE_UNRECOGNIZED);
	{
		ReportCapture capture;
		tmp.write("fake.zip", "not an archive at all");
		// Here the extension fits and the contents do not. The error code is the same as for the
		// jar.
		EXPECT_EQ(scope.packs->add_pack(tmp.str("fake.zip")), ERR_FILE_UNRECOGNIZED);
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' !zfile ' is true. returned: false" });
	}
	ASSERT_EQ(scope.packs->add_pack(tmp.str("one.Zip")), OK);
	EXPECT_EQ(read_path("res://x"), "from the first");
	ASSERT_EQ(scope.packs->add_pack(tmp.str("two.pCz")), OK);
	// The pack added last answers for a path that both hold.
	EXPECT_EQ(read_path("res://x"), "from the second");

	// Writing goes to the disk; the archive keeps answering reads.
	FileAccess *w = FileAccess::open("res://x", FileAccess::WRITE);
	ASSERT_NE(w, nullptr);
	w->store_string("disk");
	memdelete(w);
	EXPECT_EQ(read_path("res://x"), "from the second");

	FileAccess *f = FileAccess::open("res://x", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	ReportCapture capture;
	f->store_8(1);
	f->store_16(1);
	EXPECT_EQ(f->reopen("res://x", FileAccess::WRITE), FAILED);
	// store_8 reports once and store_16 twice, once per byte, which makes three reports before the
	// one from reopen.
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Method/Function Failed.", "Method/Function Failed.", "Method/Function Failed.", "Condition ' p_mode_flags & FileAccess::WRITE ' is true. returned: FAILED" }));
	// The refused reopen has already closed the archive file, so the calls below run on a closed
	// handle and give their fallback values.
	EXPECT_FALSE(f->is_open());
	EXPECT_EQ(f->get_error(), ERR_UNCONFIGURED);
	capture.clear();
	uint8_t b;
	EXPECT_EQ(f->get_buffer(&b, 1), -1);
	EXPECT_EQ(f->get_len(), 0u);
	EXPECT_TRUE(f->eof_reached());
	f->seek(0);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !zfile ' is true. returned: -1", "Condition ' !zfile ' is true. returned: 0", "Condition ' !zfile ' is true. returned: true", "Condition ' !zfile ' is true." }));
	memdelete(f);
	EXPECT_FALSE(ZipArchive::get_singleton()->file_exists("res://y"));
	EXPECT_TRUE(ZipArchive::get_singleton()->file_exists("res://x"));
}
