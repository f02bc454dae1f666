/* What the file, directory and OS tests share: the temporary folder of
 * tests/support, project settings with a chosen project folder, and a
 * stand-in user-data folder. */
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
#include "tests/support/temp_folder.h"
#include "tests/support/test_os.h"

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
