/* What the file, directory and OS tests share: a temporary folder under /tmp
 * that removes itself (links are removed, never followed), project settings
 * with a chosen project folder, and a stand-in user-data folder. */
#ifndef FS_FIXTURE_H
#define FS_FIXTURE_H

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/globals.h"
#include "core/ustring.h"
#include "tests/support/test_os.h"

class TempFolder {
	static int _remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
		::remove(p_path);
		return 0;
	}

public:
	std::string path; // absolute, without links

	std::string at(const std::string &p_rel) const { return path + "/" + p_rel; }
	String str(const std::string &p_rel = "") const { return String::utf8((p_rel.empty() ? path : at(p_rel)).c_str()); }

	void write(const std::string &p_rel, const std::string &p_bytes) const {
		std::ofstream out(at(p_rel), std::ios::binary);
		out << p_bytes;
	}
	std::string read(const std::string &p_rel) const {
		std::ifstream in(at(p_rel), std::ios::binary);
		std::stringstream ss;
		ss << in.rdbuf();
		return ss.str();
	}
	bool exists(const std::string &p_rel) const {
		struct stat st;
		return lstat(at(p_rel).c_str(), &st) == 0;
	}
	void make_dir(const std::string &p_rel) const { ::mkdir(at(p_rel).c_str(), 0775); }
	void link(const std::string &p_target, const std::string &p_rel) const { ::symlink(p_target.c_str(), at(p_rel).c_str()); }

	TempFolder() {
		char tmpl[] = "/tmp/tarvo-test-XXXXXX";
		char *made = mkdtemp(tmpl);
		EXPECT_NE(made, nullptr);
		char real[PATH_MAX];
		path = made && realpath(made, real) ? real : (made ? made : "");
	}
	~TempFolder() {
		if (!path.empty())
			nftw(path.c_str(), _remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	}
};

/* Project settings whose project folder is p_resource_path. */
class TestGlobals : public Globals {
public:
	explicit TestGlobals(const String &p_resource_path) { resource_path = p_resource_path; }
};

/* The user-data folder reads p_dir while this lives. */
class DataDirOverride {
public:
	explicit DataDirOverride(const String &p_dir) { test_os()->set_data_dir(p_dir); }
	~DataDirOverride() { test_os()->reset_data_dir(); }
};

#endif // FS_FIXTURE_H
