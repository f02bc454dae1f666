/* Start-up over the remote file system: the project read from a loopback
 * server (the Python peer of the remote file-system tests), a refused
 * password, and the platform's file access for "res://" put back when the
 * client goes in clean-up. */
#include <gtest/gtest.h>

#include "core/os/file_access.h"
#include "tests/core/io/remote_fs_server.h"
#include "tests/main/process_run.h"
#include "tests/main/startup_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

std::string fixture_dir(const std::string &p_name) {
	return tarvo_source_dir() + "/tests/main/fixtures/" + p_name;
}

} // namespace

// The project's settings come over the connection: its unknown main-loop
// type ends the run with exit code 1; the password appears nowhere.
TEST(StartupRemoteFS, ProjectIsReadFromTheServer) {
	remote_fs::ServerProcess server(fixture_dir("bad_loop"), "pw123", "none");
	ASSERT_GT(server.port, 0);
	TempFolder cwd("tarvo-rfs");
	ProcessResult r = run_tarvo({ "-rfs", "127.0.0.1:" + std::to_string(server.port), "-rfs_pass", "pw123" }, cwd.path, 0, 0, 30);
	EXPECT_EQ(r.err, "ERROR: tarvo: error: MainLoop type doesn't exist: NoSuchLoop\n");
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.exit_code, 1);
}

TEST(StartupRemoteFS, WrongPasswordFailsStartup) {
	remote_fs::ServerProcess server(fixture_dir("bad_loop"), "pw123", "none");
	ASSERT_GT(server.port, 0);
	TempFolder cwd("tarvo-rfs");
	ProcessResult r = run_tarvo({ "-rfs", "127.0.0.1:" + std::to_string(server.port), "-rfs_pass", "guess" }, cwd.path, 0, 0, 30);
	EXPECT_EQ(r.err, "Could not connect to remotefs: 127.0.0.1:" + std::to_string(server.port) + "\n");
	EXPECT_EQ(r.out.rfind("Tarvo Engine v2.2.alpha.custom_build\n", 0), 0u) << r.out;
	EXPECT_EQ(r.out.find("guess"), std::string::npos);
	EXPECT_EQ(r.exit_code, 255);
}

// While connected "res://" files are the client's; once clean-up deleted the
// client, "res://" opens through the platform's file access again.
TEST(StartupRemoteFS, CleanupPutsThePlatformFileAccessBack) {
	EXPECT_IN_BARE_PROCESS({
		remote_fs::ServerProcess server(fixture_dir("recording_loop"), "pw123", "none");
		ASSERT_GT(server.port, 0);
		OS_ServerTest os;
		std::string out;
		bool remote_while_up = false;
		{
			StdoutCapture capture;
			ASSERT_EQ(startup_setup({ "-rfs", "127.0.0.1:" + std::to_string(server.port), "-rfs_pass", "pw123" }), OK);
			remote_while_up = FileAccess::get_create_func(FileAccess::ACCESS_RESOURCES) != FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
			Main::cleanup();
			out = capture.text();
		}
		EXPECT_TRUE(remote_while_up);
		EXPECT_EQ(FileAccess::get_create_func(FileAccess::ACCESS_RESOURCES), FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM));
		EXPECT_EQ(out, "");
	});
}
