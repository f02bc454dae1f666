/* Project settings and a user-data folder of a test's own: settings whose
 * project folder (res://) is a chosen folder, the user-data folder (user://)
 * read from another, and the pair of them made in a temporary folder. */
#ifndef TESTS_SUPPORT_PROJECT_FOLDERS_H
#define TESTS_SUPPORT_PROJECT_FOLDERS_H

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

/* The folders "project" and "user" made in p_tmp, and while this lives the
 * project folder and the user-data folder: res:// and user:// name them. */
class ProjectFolders {
	struct Made {
		explicit Made(const TempFolder &p_tmp) {
			p_tmp.make_dir("project");
			p_tmp.make_dir("user");
		}
	} made;

public:
	TestGlobals globals;
	DataDirOverride data_dir;

	explicit ProjectFolders(const TempFolder &p_tmp)
	    : made(p_tmp), globals(p_tmp.str("project")), data_dir(p_tmp.str("user")) {}
	ProjectFolders(const ProjectFolders &) = delete;
	ProjectFolders &operator=(const ProjectFolders &) = delete;
};

#endif // TESTS_SUPPORT_PROJECT_FOLDERS_H
