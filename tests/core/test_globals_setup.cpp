// Project set-up: Globals::setup over a table of temporary project layouts
// (settings files, packs named after the executable, "data.pck", ZIP packs,
// a climb from a sub-folder), the main pack and the pack inside the
// executable, and the folders every user may write, where a settings file or
// pack another user owns is skipped. Packs are written by the Python peer of
// the file-layer tests; the executable path is injected through the test OS.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/file_access_network.h"
#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "drivers/unix/dir_access_unix.h"
#include "tests/core/io/file_layers_helpers.h"
#include "tests/support/report_capture.h"

namespace {

using file_layers::hex;
using file_layers::peer;

std::string settings(const std::string &p_name) {
	return "[application]\nname=\"" + p_name + "\"\n";
}

std::string pack_entry(const std::string &p_name, const std::string &p_data) {
	return hex(p_name) + ":" + hex(p_data);
}

/* What one set-up leaves: its result, the project folder and the name setting. */
struct Outcome {
	Error err = OK;
	std::string resource_path;
	std::string name;
	bool datapack = false;
};

/* A pack registry, the executable's path and the "res://" folder listing for
 * one set-up, all restored afterwards. */
class SetupScope {
public:
	PackedData *packs = memnew(PackedData);
	SetupScope(const std::string &p_exec_path) {
		packs->add_pack_source(memnew(ZipArchive));
		test_os()->set_executable_path(String::utf8(p_exec_path.c_str()));
	}
	~SetupScope() {
		test_os()->set_executable_path(String());
		DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
		memdelete(packs);
	}
};

Outcome run_setup(const std::string &p_exec, const std::string &p_path, const std::string &p_main_pack) {
	SetupScope scope(p_exec);
	Globals globals;
	Outcome o;
	o.err = globals.setup(String::utf8(p_path.c_str()), String::utf8(p_main_pack.c_str()));
	o.resource_path = globals.get_resource_path().utf8().get_data();
	o.name = String(globals.get("application/name")).utf8().get_data();
	o.datapack = globals.is_using_datapack();
	return o;
}

void write_cfb(const std::string &p_path, const std::string &p_name) {
	Globals writer;
	Globals::CustomMap custom;
	custom["application/name"] = String::utf8(p_name.c_str());
	ASSERT_EQ(writer.save_custom(String::utf8(p_path.c_str()), custom), OK);
}

} // namespace

TEST(GlobalsSetup, FindsTheProjectInTheFolders) {
	struct Case {
		const char *name;
		std::vector<std::pair<std::string, std::string>> files; // relative path, settings name ("" for a folder)
		std::vector<std::string> packs; // "kind:relative path:name" packs with an engine.cfg of that name ("-" for none)
		std::string start; // relative folder given as the path
		Error err;
		std::string project; // the expected folder, relative
		std::string app_name;
		bool datapack;
	};
	const Case cases[] = {
		{ "the folder itself", { { "p/engine.cfg", "A" } }, {}, "p", OK, "p", "A", false },
		{ "the folder, given with a trailing slash", { { "p/engine.cfg", "A" } }, {}, "p/", OK, "p", "A", false },
		{ "a climb from a sub-folder", { { "p/engine.cfg", "A" }, { "p/a/b", "" } }, {}, "p/a/b", OK, "p", "A", false },
		{ "engine.cfb alone", { { "p/engine.cfb", "B" } }, {}, "p", OK, "p", "B", false },
		{ "engine.cfg over engine.cfb", { { "p/engine.cfg", "A" }, { "p/engine.cfb", "B" } }, {}, "p", OK, "p", "A", false },
		{ "override.cfg alone is no project", { { "p/engine.cfg", "A" }, { "p/s/override.cfg", "O" } }, {}, "p/s", OK, "p", "A", false },
		{ "override.cfg beside engine.cfg wins", { { "p/engine.cfg", "A" }, { "p/override.cfg", "O" } }, {}, "p", OK, "p", "O", false },
		{ "data.pck over the folder's engine.cfg", { { "p/engine.cfg", "A" } }, { "pck:p/data.pck:P" }, "p", OK, "p", "P", true },
		{ "data.zip when there is no data.pck", { { "p/engine.cfg", "A" } }, { "zip:p/data.zip:Z" }, "p", OK, "p", "Z", true },
		{ "a pack named after the executable over data.pck", {}, { "pck:p/data.pck:P", "pck:p/game.pck:G" }, "p", OK, "p", "G", true },
		{ "a zip named after the executable", {}, { "pck:p/data.pck:P", "zip:p/game.zip:GZ" }, "p", OK, "p", "GZ", true },
		{ "a pack without settings", { { "p/engine.cfg", "A" } }, { "pck:p/data.pck:-" }, "p", ERR_FILE_NOT_FOUND, "p", "", true },
		{ "packs are looked for in the start folder only", { { "p/engine.cfg", "A" } }, { "pck:p/data.pck:P" }, "p/s", OK, "p", "A", false },
		{ "nothing up to the root", { { "p/s", "" } }, {}, "p/s", ERR_FILE_NOT_FOUND, "p/s", "", false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TempFolder tmp;
		tmp.make_dir("p");
		tmp.make_dir("p/s");
		tmp.make_dir("p/a");
		for (const auto &f : c.files) {
			if (f.second.empty()) {
				tmp.make_dir(f.first);
			} else if (f.first.size() > 4 && f.first.compare(f.first.size() - 4, 4, ".cfb") == 0) {
				write_cfb(tmp.at(f.first), f.second);
			} else {
				tmp.write(f.first, settings(f.second));
			}
		}
		for (const std::string &p : c.packs) {
			size_t a = p.find(':'), b = p.rfind(':');
			std::string kind = p.substr(0, a), rel = p.substr(a + 1, b - a - 1), name = p.substr(b + 1);
			std::string entry = name == "-" ? pack_entry(kind == "pck" ? "res://other.txt" : "other.txt", "x")
			                                : pack_entry(kind == "pck" ? "res://engine.cfg" : "engine.cfg", settings(name));
			ASSERT_EQ(peer(kind + " " + tmp.at(rel) + " " + entry).status, 0);
		}
		ReportCapture capture;
		Outcome o = run_setup(tmp.at("bin/game.x86_64"), tmp.at(c.start), "");
		EXPECT_EQ(o.err, c.err);
		EXPECT_EQ(o.resource_path, tmp.at(c.project));
		EXPECT_EQ(o.name, c.app_name);
		EXPECT_EQ(o.datapack, c.datapack);
	}
}

TEST(GlobalsSetup, MainPackAndThePackInTheExecutable) {
	TempFolder tmp;
	ASSERT_EQ(peer("pck " + tmp.at("main.pck") + " " + pack_entry("res://engine.cfg", settings("M"))).status, 0);
	ASSERT_EQ(peer("pck " + tmp.at("bare.pck") + " " + pack_entry("res://a.txt", "a")).status, 0);
	tmp.write("engine.cfg", settings("disk"));
	{
		ReportCapture capture;
		Outcome o = run_setup(tmp.at("game"), tmp.path, tmp.at("missing.pck"));
		EXPECT_EQ(o.err, ERR_CANT_OPEN);
		ASSERT_FALSE(capture.empty());
		EXPECT_EQ(capture.texts().back(), "Condition ' !ok ' is true. returned: ERR_CANT_OPEN");
		EXPECT_EQ(o.name, "");
	}
	{
		Outcome o = run_setup(tmp.at("game"), tmp.path, tmp.at("main.pck"));
		EXPECT_EQ(o.err, OK);
		EXPECT_EQ(o.name, "M");
		EXPECT_EQ(o.resource_path, ""); // not set for a main pack
		EXPECT_TRUE(o.datapack);
	}
	{
		Outcome o = run_setup(tmp.at("game"), tmp.path, tmp.at("bare.pck"));
		EXPECT_EQ(o.err, OK); // defaults only
		EXPECT_EQ(o.name, "");
	}
	{
		// The executable itself carries the pack: the folder is the path given.
		Outcome o = run_setup(tmp.at("main.pck"), tmp.at("elsewhere"), "");
		EXPECT_EQ(o.err, OK);
		EXPECT_EQ(o.name, "M");
		EXPECT_EQ(o.resource_path, tmp.at("elsewhere"));
	}
	{
		// Given no path, it is the process's current folder.
		char cwd[4096];
		ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
		Outcome o = run_setup(tmp.at("main.pck"), "", "");
		EXPECT_EQ(o.resource_path, cwd);
	}
	{
		// A remote file system serves "res://": nothing is searched for.
		FileAccessNetworkClient *client = memnew(FileAccessNetworkClient);
		Outcome o = run_setup(tmp.at("game"), tmp.path, "");
		EXPECT_EQ(o.err, OK);
		EXPECT_EQ(o.resource_path, "");
		EXPECT_FALSE(o.datapack);
		memdelete(client);
	}
}

TEST(GlobalsSetup, FilesOthersPlantedInSharedFoldersAreSkipped) {
	if (geteuid() != 0)
		GTEST_FAIL() << "needs root to give files to another user";
	TempFolder tmp;
	tmp.make_dir("p");
	tmp.make_dir("p/shared");
	tmp.make_dir("p/own");
	ASSERT_EQ(chmod(tmp.at("p/shared").c_str(), 01777), 0); // like /tmp
	tmp.write("p/engine.cfg", settings("ours"));
	tmp.write("p/shared/engine.cfg", settings("planted"));
	ASSERT_EQ(peer("pck " + tmp.at("p/shared/data.pck") + " " + pack_entry("res://engine.cfg", settings("planted pack"))).status, 0);
	tmp.write("p/own/engine.cfg", settings("theirs, kept"));
	for (const char *f : { "p/shared/engine.cfg", "p/shared/data.pck", "p/own/engine.cfg" })
		ASSERT_EQ(chown(tmp.at(f).c_str(), 65534, 65534), 0);

	{
		ReportCapture capture;
		Outcome o = run_setup(tmp.at("game"), tmp.at("p/shared"), "");
		EXPECT_EQ(o.err, OK);
		EXPECT_EQ(o.name, "ours");
		EXPECT_EQ(o.resource_path, tmp.at("p"));
		EXPECT_FALSE(o.datapack);
		std::vector<std::string> skipped;
		for (const Report &r : capture.reports) {
			if (r.error.find("another user") != std::string::npos)
				skipped.push_back(r.error);
		}
		ASSERT_EQ(skipped.size(), 2u); // the pack, then the settings file
		EXPECT_NE(skipped[0].find("data.pck"), std::string::npos);
		EXPECT_NE(skipped[1].find("engine.cfg"), std::string::npos);
	}
	{
		// A folder only its owner can write: the file is taken, whoever owns it.
		Outcome o = run_setup(tmp.at("game"), tmp.at("p/own"), "");
		EXPECT_EQ(o.name, "theirs, kept");
		EXPECT_EQ(o.resource_path, tmp.at("p/own"));
	}
	{
		// Our own file in a shared folder is taken too.
		ASSERT_EQ(chown(tmp.at("p/shared/engine.cfg").c_str(), geteuid(), getegid()), 0);
		ASSERT_EQ(::remove(tmp.at("p/shared/data.pck").c_str()), 0);
		Outcome o = run_setup(tmp.at("game"), tmp.at("p/shared"), "");
		EXPECT_EQ(o.name, "planted");
	}
}
