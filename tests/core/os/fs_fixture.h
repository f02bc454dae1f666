/* What the file, directory and OS tests share, from tests/support: the
 * temporary folder, project settings with a chosen project folder, and a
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
#include "tests/support/project_folders.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_os.h"

#endif // FS_FIXTURE_H
