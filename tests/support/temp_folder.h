/* A temporary folder of a test's own: made by mkdtemp under $TMPDIR (or /tmp)
 * with a unique name, so builds that run side by side never share a file, and
 * removed with everything in it when the object goes (links are removed, never
 * followed). Tests, benchmarks and fuzz targets that write files use it, so it
 * needs nothing of the test framework: a folder that cannot be made ends the
 * process, since every name under it would land in a shared place. */
#ifndef TESTS_SUPPORT_TEMP_FOLDER_H
#define TESTS_SUPPORT_TEMP_FOLDER_H

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ustring.h"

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

	// p_stem names the folder in listings ("<stem>-XXXXXX"); it never makes it shared.
	explicit TempFolder(const char *p_stem = "tarvo-test") {
		const char *base = getenv("TMPDIR");
		std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + p_stem + "-XXXXXX";
		char *made = mkdtemp(&tmpl[0]);
		if (!made) {
			fprintf(stderr, "TempFolder: cannot make a folder from %s\n", tmpl.c_str());
			abort();
		}
		char real[PATH_MAX];
		path = realpath(made, real) ? real : made;
	}
	~TempFolder() { nftw(path.c_str(), _remove_entry, 16, FTW_DEPTH | FTW_PHYS); }
	TempFolder(const TempFolder &) = delete;
	TempFolder &operator=(const TempFolder &) = delete;
};

#endif // TESTS_SUPPORT_TEMP_FOLDER_H
