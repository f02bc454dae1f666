// The POSIX half of the OS: child processes (never through a shell), kills,
// environment, locale, time zones, clocks, the user-data folder, standard input
// and the coloured error report.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/os/os.h"
#include "core/print_string.h"
#include "drivers/unix/os_unix.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Returns a string of its own, so the result does not depend on how long the object from utf8()
// lives. The copy ends at the first zero byte.
std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

// Keeps the order and the empty items: an empty string becomes an empty argument and is not
// skipped.
List<String> list_of(std::initializer_list<const char *> p_items) {
	List<String> l;
	for (const char *s : p_items)
		l.push_back(String::utf8(s));
	return l;
}

// Sets or unsets an environment variable for one scope.
class EnvGuard {
	std::string name;
	// Tells a variable that was unset from one that was set to nothing; old holds a value only
	// when this is true.
	bool had;
	std::string old;

public:
	// The old value is copied before the change, because setenv may invalidate the pointer getenv
	// gave. A null p_value unsets the variable, while "" sets it to an empty value; the LANG rows
	// below depend on that difference.
	EnvGuard(const char *p_name, const char *p_value)
	    : name(p_name) {
		const char *o = getenv(p_name);
		had = o != nullptr;
		if (had)
			old = o;
		if (p_value)
			setenv(p_name, p_value, 1);
		else
			unsetenv(p_name);
	}
	~EnvGuard() {
		if (had)
			setenv(name.c_str(), old.c_str(), 1);
		else
			unsetenv(name.c_str());
		// The C library keeps the zone it last read, so without this call a scope that changed TZ
		// would leave its zone behind. The constructor makes no such call: tests that set TZ call
		// tzset themselves.
		tzset();
	}
};

// Prints its arguments between bars to standard output and a line to standard error.
const char *const PRINTER = "printf '%s|' \"$@\"; echo to-stderr >&2";

} // namespace

TEST(OS_Unix, CaptureHandsEveryArgumentOverUnchanged) {
	TempFolder tmp;
	// This file would come into being only if some shell expanded the $(touch ...) argument below,
	// so its absence shows that the arguments were passed as plain data.
	std::string marker = tmp.at("injected");
	std::string sub = "$(touch " + marker + ")";
	// After "-c" and the script, "sh" becomes $0 and the rest become "$@". The empty last argument
	// must still arrive: it adds a bar with nothing before it, which is why the expected text ends
	// in "||".
	List<String> args = list_of({ "-c", PRINTER, "sh", "a b", sub.c_str(), "it's", "\"q\"", "`id`;|&", "" });

	String out;
	int status = -1;
	ProcessID child = 12345;
	EXPECT_EQ(OS::get_singleton()->execute("/bin/sh", args, true, &child, &out, &status), OK);
	// PRINTER also writes to standard error; that line must be missing here, since only standard
	// output is captured.
	EXPECT_EQ(utf8(out), "a b|" + sub + "|it's|\"q\"|`id`;|&||");
	EXPECT_EQ(status, 0);
	EXPECT_EQ(child, 12345); // capture leaves the id alone
	EXPECT_FALSE(tmp.exists("injected"));
}

TEST(OS_Unix, CaptureFindsProgramsInPathAndKeepsTheRawStatus) {
	String out;
	int status = -1;
	EXPECT_EQ(OS::get_singleton()->execute("sh", list_of({ "-c", "echo one; echo two; exit 3" }), true, nullptr, &out, &status), OK);
	EXPECT_EQ(utf8(out), "one\ntwo\n");
	// With capture the status is the raw wait status, which holds the exit code in its second
	// byte: 3 << 8 = 768.
	EXPECT_EQ(status, 768);

	out = String();
	// A program that cannot be started still gives OK with capture; only the status tells, with
	// exit code 127 in its raw form.
	EXPECT_EQ(OS::get_singleton()->execute("/nonexistent/program", List<String>(), true, nullptr, &out, &status), OK);
	EXPECT_EQ(utf8(out), "");
	EXPECT_EQ(status, 127 << 8);
}

TEST(OS_Unix, CaptureOfLongLines) {
	String out;
	// Makes one line of 200000 letters by turning zero bytes into 'a', then a newline and "end": a
	// line far longer than a usual read buffer.
	List<String> args = list_of({ "-c", "head -c 200000 /dev/zero | tr '\\0' a; echo; echo end" });
	EXPECT_EQ(OS::get_singleton()->execute("/bin/sh", args, true, nullptr, &out, nullptr), OK);
	EXPECT_EQ(out.length(), 200000 + 1 + 4);
	// Starts two letters before the end of the long line, so a byte lost or added where the pieces
	// were joined would show here.
	EXPECT_EQ(utf8(out).substr(199998), "aa\nend\n");
}

TEST(OS_Unix, BlockingRunStoresTheExitStatus) {
	struct Row {
		const char *path;
		const char *script; // null: no arguments
		// The decoded exit code, unlike the raw status of a run with capture: exit 3 gives 3 here
		// and 768 there.
		int status;
	};
	// A child ended by a signal counts as 128 plus the signal number, so SIGKILL (9) gives 137. A
	// program that could not be started gives 127.
	const Row rows[] = {
		{ "/bin/sh", "exit 3", 3 },
		{ "/bin/sh", "exit 0", 0 },
		{ "/bin/sh", "kill -9 $$", 128 + SIGKILL },
		{ "/nonexistent/program", nullptr, 127 },
		{ "sh", "exit 4", 127 }, // the path is used as it is, without a PATH search
	};
	for (const Row &r : rows) {
		List<String> args;
		if (r.script) {
			args.push_back("-c");
			args.push_back(r.script);
		}
		int status = -1;
		testing::internal::CaptureStderr();
		Error err = OS::get_singleton()->execute(r.path, args, true, nullptr, nullptr, &status);
		std::string err_text = testing::internal::GetCapturedStderr();
		EXPECT_EQ(err, OK) << r.path;
		EXPECT_EQ(status, r.status) << r.path << " " << (r.script ? r.script : "");
		// The result is OK even for a program that did not start, so the message on standard error
		// and the 127 are the only signs of it.
		if (r.status == 127) {
			EXPECT_EQ(err_text, std::string("**ERROR** OS_Unix::execute - Could not create child process while executing: ") + r.path + "\n");
		}
	}
}

TEST(OS_Unix, BothStreamsOfAChildWithoutCapture) {
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	// Leaves nothing in this process's own buffer that could mix with what the child writes
	// straight to the shared descriptor.
	fflush(stdout);
	Error err = OS::get_singleton()->execute("/bin/sh", list_of({ "-c", PRINTER, "sh", "x y", "$HOME" }), true, nullptr, nullptr, nullptr);
	std::string err_text = testing::internal::GetCapturedStderr();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(err, OK);
	// "$HOME" arrives as typed: PRINTER prints its arguments and does not expand them again.
	EXPECT_EQ(out, "x y|$HOME|");
	EXPECT_EQ(err_text, "to-stderr\n");
}

TEST(OS_Unix, ChildrenStartedWithoutBlockingStayUntilKilled) {
	OS *os = OS::get_singleton();
	ProcessID pid = 0;
	// A value no step here would produce, so that an untouched status can be recognised.
	int status = 99;
	ASSERT_EQ(os->execute("/bin/sleep", list_of({ "30" }), false, &pid, nullptr, &status), OK);
	EXPECT_GT(pid, 0);
	EXPECT_EQ(status, 99); // nothing to report yet
	// Signal 0 delivers nothing and only checks that the process exists.
	EXPECT_EQ(::kill((pid_t)pid, 0), 0); // alive

	EXPECT_EQ(os->kill(pid), OK);
	// A child that has ended but was not waited for still answers signal 0, so this failure shows
	// that kill also collected it. The id then names no child, and the second kill is refused.
	EXPECT_NE(::kill((pid_t)pid, 0), 0); // gone and collected
	EXPECT_EQ(os->kill(pid), ERR_INVALID_PARAMETER);
}

TEST(OS_Unix, KillRefusesIdsThatNameGroupsOrNoProcess) {
	// To the system call, 0 means the caller's own group, -1 every process it may signal, and -2
	// the group 2. The wide values do not fit a 32-bit pid_t: cut down to it, 1 << 40 would become
	// 0 and INT_MAX + 1 a negative number.
	const ProcessID refused[] = { 0, -1, -2, (ProcessID)INT_MAX + 1, (ProcessID)1 << 40, -((ProcessID)1 << 40) };
	for (ProcessID pid : refused)
		EXPECT_EQ(OS::get_singleton()->kill(pid), ERR_INVALID_PARAMETER) << pid;
	EXPECT_EQ(::kill(getpid(), 0), 0); // this process is still here
}

TEST(OS_Unix, EnvironmentAndLocale) {
	OS *os = OS::get_singleton();
	{
		// The bytes c3 a9 are the UTF-8 form of the single character U+00E9; read byte by byte
		// they would give a length of 2.
		EnvGuard e("TARVO_TEST_VAR", "\xc3\xa9");
		EXPECT_TRUE(os->has_environment("TARVO_TEST_VAR"));
		String v = os->get_environment("TARVO_TEST_VAR");
		ASSERT_EQ(v.length(), 1); // read as UTF-8
		EXPECT_EQ(v[0], 0xe9);
	}
	// The guard's scope has ended and the variable is unset again; a missing variable reads as an
	// empty string.
	EXPECT_FALSE(os->has_environment("TARVO_TEST_VAR"));
	EXPECT_EQ(os->get_environment("TARVO_TEST_VAR"), String());

	struct Row {
		const char *lang;
		const char *locale;
	};
	// The locale is the text before the first dot, so "de_DE.ISO-8859-1.extra" gives "de_DE". An
	// empty LANG stays empty; only an unset one falls back to "en".
	const Row rows[] = {
		{ "en_US.UTF-8", "en_US" },
		{ "POSIX", "POSIX" },
		{ "de_DE.ISO-8859-1.extra", "de_DE" },
		{ "", "" },
		{ nullptr, "en" },
	};
	for (const Row &r : rows) {
		EnvGuard e("LANG", r.lang);
		EXPECT_EQ(utf8(os->get_locale()), r.locale) << (r.lang ? r.lang : "(unset)");
	}
}

TEST(OS_Unix, TimeZones) {
	struct Row {
		const char *tz;
		int bias;
		const char *name;
	};
	// A POSIX TZ string counts hours west of Greenwich, while bias counts minutes east, so the
	// sign turns round: "IST-5:30" gives 5 * 60 + 30 = 330, and "NST+3:30" gives -210.
	const Row rows[] = {
		{ "IST-5:30", 330, "IST" },
		{ "NST+3:30", -210, "NST" },
		{ "EST+5", -300, "EST" },
		{ "UTC0", 0, "UTC" },
	};
	for (const Row &r : rows) {
		EnvGuard e("TZ", r.tz);
		// The guard only changes the variable; the C library takes up the new zone here.
		tzset();
		OS::TimeZoneInfo info = OS::get_singleton()->get_time_zone_info();
		EXPECT_EQ(info.bias, r.bias) << r.tz;
		EXPECT_EQ(utf8(info.name), r.name) << r.tz;
	}
}

TEST(OS_Unix, DatesAndTimesFollowTheWallClock) {
	OS *os = OS::get_singleton();
	// With UTC as the local zone, the fields can be compared with those of gmtime_r.
	EnvGuard e("TZ", "UTC0");
	tzset();
	time_t before = time(nullptr);
	OS::Date d = os->get_date(true);
	OS::Time t = os->get_time(true);
	uint64_t unix_time = os->get_unix_time();
	time_t after = time(nullptr);
	struct tm lt;
	gmtime_r(&before, &lt);
	// The fields are compared only when all the readings fell within one second. If the second
	// turned between them, the date or time may belong to the later one, while the bounds on
	// unix_time below hold in either case.
	if (before == after) {
		// struct tm counts years from 1900 and months from 0.
		EXPECT_EQ(d.year, lt.tm_year + 1900);
		EXPECT_EQ(d.month, lt.tm_mon + 1);
		EXPECT_EQ(d.day, lt.tm_mday);
		EXPECT_EQ(d.weekday, lt.tm_wday);
		EXPECT_FALSE(d.dst);
		EXPECT_EQ(t.hour, lt.tm_hour);
		EXPECT_EQ(t.minute, lt.tm_min);
		EXPECT_EQ(t.second, lt.tm_sec);
	}
	EXPECT_GE(unix_time, (uint64_t)before);
	EXPECT_LE(unix_time, (uint64_t)after);
	EXPECT_GE(os->get_system_time_secs(), (uint64_t)before);
}

/* How long this process has run, from the system's record of its start
 * (in clock ticks since boot) and the time since boot. */
double seconds_since_process_start() {
	FILE *f = fopen("/proc/self/stat", "r");
	if (!f)
		return -1;
	char line[1024];
	// Leaves one byte free for the terminator, since fread adds none.
	size_t got = fread(line, 1, sizeof(line) - 1, f);
	fclose(f);
	line[got] = 0;
	// The start time is the 22nd field; the name (2nd) may hold spaces and
	// ends at the last ')'.
	char *at = strrchr(line, ')');
	if (!at)
		return -1;
	unsigned long long start_ticks = 0;
	// at + 2 steps over ") " to the 3rd field. That field and the 18 after it are read without
	// being stored, which makes the next one the 22nd. Skipped fields do not count in the result,
	// so success is 1.
	if (sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &start_ticks) != 1)
		return -1;
	double uptime = 0;
	FILE *u = fopen("/proc/uptime", "r");
	if (!u)
		return -1;
	int read = fscanf(u, "%lf", &uptime);
	fclose(u);
	if (read != 1)
		return -1;
	// Ticks divided by ticks per second give the start in seconds since boot: at 100 a second,
	// 12345 ticks are 123.45 s, and an uptime of 125.00 s makes the process 1.55 s old.
	return uptime - (double)start_ticks / (double)sysconf(_SC_CLK_TCK);
}

TEST(OS_Unix, TicksCountFromTheCoreAndNeverGoBack) {
	OS *os = OS::get_singleton();
	// Read before the process's age is taken, so that the age can only be the later of the two.
	uint64_t first = os->get_ticks_usec();
	// The core came up when this process started: its ticks are no more
	// than the process's age (both read to the system clock's tick).
	double age = seconds_since_process_start();
	// The helper gives -1 when either file cannot be read or parsed, which must not pass for an
	// age.
	ASSERT_GE(age, 0);
	EXPECT_LE((double)first / 1e6, age + 0.05);
	uint64_t last = first;
	for (int i = 0; i < 1000; i++) {
		uint64_t now = os->get_ticks_usec();
		// Equal readings are allowed: two calls may fall within the same microsecond.
		EXPECT_GE(now, last);
		last = now;
	}
	os->delay_usec(20000);
	EXPECT_GE(os->get_ticks_usec() - first, 20000u);
	EXPECT_LE(os->get_ticks_msec(), os->get_ticks_usec() / 1000);
}

TEST(OS_Unix, DataFolder) {
	struct Row {
		const char *name;
		const char *home; // null: unset
		const char *shared; // "": the default, which is shared
		const char *expected; // "@" stands for the project folder
	};
	// In a shared folder "a/b" becomes "a-b" and ".." becomes "--", so neither name can lead to
	// another folder. Without a name or without HOME, the project folder is used instead.
	const Row rows[] = {
		{ "My Game", "/home/u", "", "/home/u/.tarvo/app_userdata/My Game" },
		{ "My Game", "/home/u", "false", "/home/u/.My Game" },
		{ "My Game", "/home/u", "true", "/home/u/.tarvo/app_userdata/My Game" },
		{ "a/b", "/home/u", "true", "/home/u/.tarvo/app_userdata/a-b" },
		{ "..", "/home/u", "true", "/home/u/.tarvo/app_userdata/--" },
		{ "", "/home/u", "true", "@" },
		{ "My Game", nullptr, "true", "@" },
	};
	for (const Row &r : rows) {
		EnvGuard e("HOME", r.home);
		TestGlobals globals("/project");
		globals.set("application/name", r.name);
		// For "" the setting is left out altogether, which tests its default rather than a stored
		// value.
		if (*r.shared)
			globals.set("application/use_shared_user_dir", std::string(r.shared) == "true");
		std::string expected = std::string(r.expected) == "@" ? "/project" : r.expected;
		EXPECT_EQ(utf8(OS::get_singleton()->get_data_dir()), expected) << r.name;
	}
	EXPECT_EQ(OS::get_singleton()->get_data_dir(), String()); // no settings: no project folder either
}

TEST(OS_Unix, StandardInput) {
	TempFolder tmp;
	// The second line has no newline, so the last read has to end at the end of the file.
	tmp.write("in", "first line\nsecond");
	ASSERT_NE(freopen(tmp.at("in").c_str(), "r", stdin), nullptr);
	OS *os = OS::get_singleton();
	EXPECT_EQ(os->get_stdin_string(false), String()); // reads nothing
	// The newline is part of the string, which tells an empty line from the end of input, where
	// the string is empty.
	EXPECT_EQ(utf8(os->get_stdin_string(true)), "first line\n");
	EXPECT_EQ(utf8(os->get_stdin_string(true)), "second");
	EXPECT_EQ(os->get_stdin_string(true), String());
}

TEST(OS_Unix, ProcessFacts) {
	OS *os = OS::get_singleton();
	char self[4096];
	ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
	ASSERT_GT(len, 0);
	// readlink does not terminate what it writes; the size passed above left room for this byte.
	self[len] = 0;
	EXPECT_EQ(utf8(os->get_executable_path()), self);
	EXPECT_EQ(os->get_process_ID(), getpid());
	EXPECT_EQ(os->get_processor_count(), (int)sysconf(_SC_NPROCESSORS_CONF));
	// The qualified name calls OS_Unix's own version, even if the running OS object overrides it.
	EXPECT_EQ(utf8(static_cast<OS_Unix *>(os)->OS_Unix::get_name()), "Unix");
	EXPECT_EQ(os->get_audio_driver_count(), 1);
	EXPECT_STREQ(os->get_audio_driver_name(5), "dummy");
	EXPECT_EQ(utf8(os->get_installed_templates_path()), "");
	EXPECT_EQ(static_cast<OS_Unix *>(os)->unix_initialize_audio(0), OK);

	// The working folder belongs to the whole process, so it is noted here and put back at the end
	// for the tests that follow.
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	EXPECT_EQ(os->set_cwd("/"), OK);
	char now[4096];
	EXPECT_STREQ(getcwd(now, sizeof(now)), "/");
	EXPECT_EQ(os->set_cwd("/nonexistent/folder"), ERR_CANT_OPEN);
	EXPECT_EQ(os->set_cwd(cwd), OK);
}

// A report is two lines on standard output: plain when that is a file or a
// pipe (here the capture's file), coloured only on a terminal.
TEST(OS_Unix, ErrorReportOnStandardOutput) {
	OS *os = OS::get_singleton();
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	// An empty explanation and a null one both fall back to the code text; a given one ("why")
	// takes its place.
	os->print_error("fn", "core/a.cpp", 7, "code", "", OS::ERROR_TYPE_ERROR);
	os->print_error("fn", "core/a.cpp", 8, "code", "why", OS::ERROR_TYPE_WARNING);
	os->print_error("fn", "core/a.cpp", 9, "code", nullptr, OS::ERROR_TYPE_SCRIPT);
	os->print_error("fn", "core/a.cpp", 10, "code", nullptr, (OS::ErrorType)7);
	// This switch is global: left off, it would silence the reports of every later test in the
	// process.
	_print_error_enabled = false;
	os->print_error("fn", "core/a.cpp", 11, "code", nullptr, OS::ERROR_TYPE_ERROR);
	_print_error_enabled = true;
	os->printerr("to %s\n", "stderr");
	// The alert goes to standard error as "ERROR: " and its text; the title does not appear.
	os->alert(String::utf8("\xc3\xa9"), "title");
	std::string err = testing::internal::GetCapturedStderr();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "ERROR: fn: code\n   At: core/a.cpp:7.\n"
	               "WARNING: fn: why\n   At: core/a.cpp:8.\n"
	               "SCRIPT ERROR: fn: code\n   At: core/a.cpp:9.\n");
	EXPECT_EQ(err, "to stderr\nERROR: \xc3\xa9\n");
}

// Reports made on several threads while another prints: each report's two
// lines stay together.
TEST(OS_Unix, AReportsTwoLinesStayTogetherBesideOtherThreads) {
	OS *os = OS::get_singleton();
	const int threads = 4, reports = 500, lines = 2000;
	testing::internal::CaptureStdout();
	std::vector<std::thread> reporters;
	for (int t = 0; t < threads; t++) {
		// The lambda takes t by value because the loop changes it while the threads run. It serves
		// as the line number, so reports of different threads can be told apart.
		reporters.emplace_back([os, t]() {
			for (int i = 0; i < reports; i++)
				os->print_error("fn", "core/a.cpp", t, "code", "", OS::ERROR_TYPE_ERROR);
		});
	}
	for (int i = 0; i < lines; i++)
		os->print("line %d\n", i);
	for (std::thread &t : reporters)
		t.join();
	std::istringstream out(testing::internal::GetCapturedStdout());
	int seen_reports = 0, seen_lines = 0;
	// True between a report's first line and its second. Any other text in that gap fails the
	// test, whichever thread wrote it.
	bool in_report = false;
	std::string line;
	while (std::getline(out, line)) {
		if (in_report) {
			// rfind from position 0 can match only at the start, so this tests for a prefix.
			ASSERT_EQ(line.rfind("   At: core/a.cpp:", 0), 0u) << line;
			in_report = false;
			seen_reports++;
		} else if (line == "ERROR: fn: code") {
			in_report = true;
		} else {
			// The plain lines all come from one thread, so they must be whole and in order,
			// whatever reports lie between them.
			ASSERT_EQ(line, "line " + std::to_string(seen_lines));
			seen_lines++;
		}
	}
	EXPECT_EQ(seen_reports, threads * reports);
	EXPECT_EQ(seen_lines, lines);
}

TEST(OS_Unix, ErrorReportOnATerminalIsColoured) {
	int master = -1, slave = -1;
	// The slave end acts as the terminal behind standard output; the master end reads what was
	// written to it.
	ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
	struct termios raw;
	ASSERT_EQ(tcgetattr(slave, &raw), 0);
	cfmakeraw(&raw); // no newline translation: the bytes as written
	ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
	// Text still buffered belongs to the old standard output and must leave before descriptor 1 is
	// switched. The flush further down does the same for the reports before descriptor 1 is put
	// back.
	fflush(stdout);
	const int saved = dup(1);
	ASSERT_GE(saved, 0);
	dup2(slave, 1);
	OS *os = OS::get_singleton();
	os->print_error("fn", "core/a.cpp", 7, "code", "", OS::ERROR_TYPE_ERROR);
	os->print_error("fn", "core/a.cpp", 8, "code", "why", OS::ERROR_TYPE_WARNING);
	os->print_error("fn", "core/a.cpp", 9, "code", nullptr, OS::ERROR_TYPE_SCRIPT);
	fflush(stdout);
	dup2(saved, 1);
	close(saved);
	close(slave);
	std::string out;
	char buf[512];
	// Ends when nothing comes for 200 ms or when the read fails, as it does on Linux once the
	// slave is closed and its bytes are used up.
	for (;;) {
		pollfd pfd = { master, POLLIN, 0 };
		if (poll(&pfd, 1, 200) <= 0)
			break;
		const ssize_t n = read(master, buf, sizeof(buf));
		if (n <= 0)
			break;
		out.append(buf, n);
	}
	close(master);
	// The type sets the colour: 31 is red, 33 yellow and 35 magenta. The message itself is bold
	// without a colour, and the reset at the end keeps later output plain.
	EXPECT_EQ(out, "\33[1;31mERROR: fn: \33[0m\33[1mcode\n\33[0;31m   At: core/a.cpp:7.\33[0m\n"
	               "\33[1;33mWARNING: fn: \33[0m\33[1mwhy\n\33[0;33m   At: core/a.cpp:8.\33[0m\n"
	               "\33[1;35mSCRIPT ERROR: fn: \33[0m\33[1mcode\n\33[0;35m   At: core/a.cpp:9.\33[0m\n");
}

TEST(OS_Unix, OutsideTextIsNeverAFormat) {
	testing::internal::CaptureStdout();
	// Used as a format, this text would read arguments that do not exist, and %n would even write
	// through one.
	print_line("%s%n%x %d");
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "%s%n%x %d\n");
}
