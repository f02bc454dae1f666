/* The tarvo executable run as a child: exact standard output, standard error
 * and exit code for the help text, the bad command lines, a folder without a
 * project, an unreachable remote file system, unknown drivers, an unknown or
 * unusable main-loop type and a missing script; and an idle run with "-v"
 * stopped by SIGTERM. */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

#include "tests/main/process_run.h"
#include "tests/support/temp_folder.h"

namespace {

std::string help_text(const std::string &p_exe) {
	return "Tarvo Engine v2.2.alpha.custom_build\n"
	       "Usage: " +
	        p_exe +
	        " [options] [scene]\n"
	        "Options:\n"
	        "\t-path [dir] : Path to a game, containing engine.cfg\n"
	        "\t-test [test] : Run a test.\n"
	        "\t\t()\n"
	        "\t-r WIDTHxHEIGHT\t : Request Window Resolution\n"
	        "\t-p XxY\t : Request Window Position\n"
	        "\t-f\t\t : Request Fullscreen\n"
	        "\t-mx\t\t Request Maximized\n"
	        "\t-w\t\t Request Windowed\n"
	        "\t-vd DRIVER\t : Video Driver (Dummy)\n"
	        "\t-ldpi\t : Force low-dpi mode (OSX Only)\n"
	        "\t-ad DRIVER\t : Audio Driver (dummy)\n"
	        "\t-rthread <mode>\t : Render Thread Mode ('unsafe', 'safe', 'separate').\n"
	        "\t-s,-script [script] : Run a script.\n"
	        "\t-d,-debug : Debug (local stdout debugger).\n"
	        "\t-rdebug ADDRESS : Remote debug (<ip>:<port> host address).\n"
	        "\t-fdelay [msec]: Simulate high CPU load (delay each frame by [msec]).\n"
	        "\t-bp : breakpoint list as source::line comma separated pairs, no spaces (%20,%2C,etc instead).\n"
	        "\t-v : Verbose stdout mode\n"
	        "\t-lang [locale]: Use a specific locale\n"
	        "\t-rfs <host/ip>[:<port>] : Remote FileSystem.\n"
	        "\t-rfs_pass <password> : Password for Remote FileSystem.\n";
}

std::string fixture(const std::string &p_name) {
	return tarvo_source_dir() + "/tests/main/fixtures/" + p_name;
}

/* A folder with no engine.cfg in it or above it. */
struct EmptyFolder : TempFolder {
	EmptyFolder()
	    : TempFolder("tarvo-startup") {}
};

/* A loopback port nothing listens on: bound, then closed. */
int unused_port() {
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(fd, (sockaddr *)&addr, sizeof(addr));
	socklen_t len = sizeof(addr);
	getsockname(fd, (sockaddr *)&addr, &len);
	close(fd);
	return ntohs(addr.sin_port);
}

struct BadOptionRow {
	std::vector<std::string> args;
	std::string before_help; // printed just before the help text
};

} // namespace

// Every row ends on the error path: the help text on the standard output,
// nothing on the standard error, exit code 255. An option without its value
// is named before the help.
TEST(StartupBinary, HelpAndBadOptionsPrintTheHelpAndExit255) {
	const BadOptionRow rows[] = {
		{ { "-h" }, "" },
		{ { "--help" }, "" },
		{ { "/?" }, "" },
		{ { "-noop", "-h" }, "" },
		{ { "-r" }, "Missing the value of option '-r'.\n" },
		{ { "-r", "640" }, "Invalid -r argument: 640\n" },
		{ { "-r", "0x600" }, "Invalid -r resolution, x and y must be >0\n" },
		{ { "-r", "-5x10" }, "Invalid -r resolution, x and y must be >0\n" },
		{ { "-p", "1020" }, "Invalid -p argument: 1020\n" },
		{ { "-p" }, "Missing the value of option '-p'.\n" },
		{ { "-lang" }, "Invalid -lang argument, needs language code\n" },
		{ { "-rdebug", "localhost" }, "Invalid debug host string\n" },
		{ { "-vd" }, "Missing the value of option '-vd'.\n" },
		{ { "-ad" }, "Missing the value of option '-ad'.\n" },
		{ { "-rfs" }, "Missing the value of option '-rfs'.\n" },
		{ { "-rfs_pass" }, "Missing the value of option '-rfs_pass'.\n" },
		{ { "-rthread" }, "Missing the value of option '-rthread'.\n" },
		{ { "-path" }, "Missing the value of option '-path'.\n" },
		{ { "-bp" }, "Missing the value of option '-bp'.\n" },
		{ { "-fdelay" }, "Missing the value of option '-fdelay'.\n" },
		{ { "-timescale" }, "Missing the value of option '-timescale'.\n" },
		{ { "-pack" }, "Missing the value of option '-pack'.\n" },
		{ { "-main_pack" }, "Missing the value of option '-main_pack'.\n" },
		{ { "-editor_scene" }, "Missing the value of option '-editor_scene'.\n" },
		{ { "-rdebug" }, "Missing the value of option '-rdebug'.\n" },
		{ { "-epid" }, "Missing the value of option '-epid'.\n" },
		// the first match wins and the rest is never read
		{ { "-h", "-r", "640" }, "" },
		// matching is exact and case-sensitive: "-H" is forwarded, "-h" ends
		{ { "-H", "-h" }, "" },
	};
	EmptyFolder folder;
	for (const BadOptionRow &row : rows) {
		std::string label;
		for (const std::string &a : row.args)
			label += a + " ";
		SCOPED_TRACE(label);
		ProcessResult r = run_tarvo(row.args, folder.path);
		EXPECT_EQ(r.out, row.before_help + help_text(tarvo_binary()));
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.exit_code, 255);
	}
}

static std::string no_project_line(const std::string &p_folder) {
	return "No engine.cfg (or engine.cfb) in '" + p_folder + "' or any folder above it: a project is a folder holding the file engine.cfg.\n";
}

// The folder searched and the file expected are named before the help.
TEST(StartupBinary, NoProjectFailsWithTheGamePath) {
	EmptyFolder folder;
	folder.make_dir("sub");
	const std::string sub = folder.at("sub"), gone = folder.at("gone");
	const struct {
		std::vector<std::string> args;
		std::string cwd;
		std::string said;
	} rows[] = {
		{ {}, folder.path, "error: Couldn't load game path '.'\n" + no_project_line(folder.path) },
		// -path makes the folder the working one, so the game path is "." again.
		{ { "-path", sub }, folder.path, "error: Couldn't load game path '.'\n" + no_project_line(sub) },
		// Not a folder: the search starts where the run does.
		{ { "-path", gone }, sub,
		        "error: Couldn't load game path '" + gone + "'\nThe folder '" + gone + "' cannot be opened; searched from the working folder instead.\n" +
		                no_project_line(sub) },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.said);
		ProcessResult r = run_tarvo(row.args, row.cwd, 0, 0, 30);
		EXPECT_EQ(r.out, row.said + help_text(tarvo_binary()));
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.exit_code, 255);
	}
}

// A game path that does not open leaves the search to the working folder:
// the project found there runs, and the run says why.
TEST(StartupBinary, AGamePathThatDoesNotOpenIsNamedWhenAProjectIsFoundAround) {
	EmptyFolder folder;
	folder.write("engine.cfg", "[application]\n\nname=\"around\"\n");
	folder.write("job.kx", "extends SceneTree\n\nfunc _initialize():\n\tprint(\"ran\")\n\tquit()\n");
	const std::string gone = folder.at("gone");
	ProcessResult r = run_tarvo({ "-path", gone, "-s", "job.kx" }, folder.path, 0, 0, 30);
	EXPECT_EQ(r.out, "The folder '" + gone + "' cannot be opened; searched from the working folder instead.\nran\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.exit_code, 0);
}

TEST(StartupBinary, UnreachableRemoteFileSystemFailsOnTheErrorStream) {
	EmptyFolder folder;
	int port = unused_port();
	ProcessResult r = run_tarvo({ "-rfs", "127.0.0.1:" + std::to_string(port), "-rfs_pass", "secret" }, folder.path);
	EXPECT_EQ(r.out, help_text(tarvo_binary()));
	EXPECT_EQ(r.err, "Could not connect to remotefs: 127.0.0.1:" + std::to_string(port) + "\n");
	EXPECT_EQ(r.exit_code, 255);
	EXPECT_EQ(r.out.find("secret"), std::string::npos);
	EXPECT_EQ(r.err.find("secret"), std::string::npos);
}

struct StartFailureRow {
	std::vector<std::string> args;
	std::string project;
	std::string err;
	std::string out_contains; // empty: the standard output stays empty
};

// Start-up succeeds but the game cannot start: exit code 1.
TEST(StartupBinary, GamesThatCannotStartExitWith1) {
	const StartFailureRow rows[] = {
		{ {}, "bad_loop", "ERROR: tarvo: error: MainLoop type doesn't exist: NoSuchLoop\n", "" },
		{ { "-vd", "GL", "-ad", "alsa" }, "bad_loop",
		        "ERROR: Invalid Video Driver: GL\n"
		        "ERROR: Invalid Audio Driver: alsa\n"
		        "ERROR: tarvo: error: MainLoop type doesn't exist: NoSuchLoop\n",
		        "" },
		{ {}, "not_a_loop", "", "Method/Function Failed, returning: false" },
		{ { "-s", "res://missing.kx" }, "empty_project", "", "Can't load the script 'res://missing.kx': the file does not exist." },
		{ { "missing.scn" }, "empty_project", "", "Condition ' !scene ' is true. returned: false" },
	};
	for (const StartFailureRow &row : rows) {
		std::string label = row.project;
		for (const std::string &a : row.args)
			label += " " + a;
		SCOPED_TRACE(label);
		ProcessResult r = run_tarvo(row.args, fixture(row.project), 0, 0, 30);
		EXPECT_EQ(r.err, row.err);
		if (row.out_contains.empty())
			EXPECT_EQ(r.out, "");
		else
			EXPECT_NE(r.out.find(row.out_contains), std::string::npos) << r.out;
		EXPECT_EQ(r.exit_code, 1);
	}
}

// An empty scene tree says so and runs until stopped, at about 60 frames a
// second; SIGTERM stops it cleanly.
TEST(StartupBinary, VerboseIdleRunShowsItsFrameRate) {
	ProcessResult r = run_tarvo({ "-v" }, fixture("empty_project"), 3.5, SIGTERM, 30);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_EQ(r.err, "");
	// The output is the audio mixer's parameters and the line on the empty
	// tree, then nothing but "FPS: N" lines.
	const std::string params = "AudioServerSW Params: \n -mix chans: 2\n -mix rate: 44100\n -latency: 10\n -fx: 1\n -interp: 1\n" NO_MAIN_SCENE_LINE;
	ASSERT_EQ(r.out.rfind(params, 0), 0u) << r.out;
	std::vector<int> rates;
	size_t pos = params.size();
	while (pos < r.out.size()) {
		size_t eol = r.out.find('\n', pos);
		ASSERT_NE(eol, std::string::npos) << r.out;
		std::string line = r.out.substr(pos, eol - pos);
		ASSERT_EQ(line.rfind("FPS: ", 0), 0u) << r.out;
		rates.push_back(atoi(line.c_str() + 5));
		pos = eol + 1;
	}
	ASSERT_GE(rates.size(), 2u) << r.out;
	ASSERT_LE(rates.size(), 4u) << r.out;
	// The first interval includes start-up; a full one is the 16.6 ms sleep
	// plus the frame's work, so never above 60. The floor is loose: a
	// sanitizer build on a machine running other builds oversleeps.
	EXPECT_GE(rates.back(), 20) << r.out;
	EXPECT_LE(rates.back(), 61) << r.out;
}
