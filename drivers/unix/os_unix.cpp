/* The POSIX half of the OS: factories and pools, standard streams, clocks,
 * environment, child processes and the user-data folder. Child processes are
 * started with fork and exec, never through a shell; everything the child needs
 * is made before the fork, since the child of a threaded process must not
 * allocate: it only rewires its descriptors, execs, or reports and _exits.
 * A blocking run waits beside the quit request (QuitWakeup), which ends its
 * program; a script's delay does too, the engine's own never. */
#include "drivers/unix/os_unix.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "core/os/memory_pool_dynamic_static.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "drivers/unix/ip_unix.h"
#include "drivers/unix/memory_pool_static_malloc.h"
#include "drivers/unix/mutex_posix.h"
#include "drivers/unix/packet_peer_udp_posix.h"
#include "drivers/unix/quit_wakeup.h"
#include "drivers/unix/semaphore_posix.h"
#include "drivers/unix/stream_peer_tcp_posix.h"
#include "drivers/unix/tcp_server_posix.h"
#include "drivers/unix/thread_posix.h"

int OS_Unix::get_audio_driver_count() const {
	return 1;
}

const char *OS_Unix::get_audio_driver_name(int) const {
	return "dummy";
}

void OS_Unix::initialize_core() {
	ThreadPosix::make_default();
	SemaphorePosix::make_default();
	MutexPosix::make_default();

	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_USERDATA);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_USERDATA);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);

	TCPServerPosix::make_default();
	StreamPeerTCPPosix::make_default();
	PacketPeerUDPPosix::make_default();
	IP_Unix::make_default();
	QuitWakeup::prepare();

	// The static pool cannot come from itself: it is made with the system allocator.
	mempool_static = new MemoryPoolStaticMalloc;
	mempool_dynamic = memnew(MemoryPoolDynamicStatic);

	ticks_start = 0;
	ticks_start = get_ticks_usec();
}

void OS_Unix::finalize_core() {
	_release_core_data();

	if (mempool_dynamic)
		memdelete(mempool_dynamic);
	mempool_dynamic = nullptr;

	if (mempool_static)
		delete mempool_static;
	mempool_static = nullptr;
}

void OS_Unix::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
        const char *p_rationale, ErrorType p_type) {
	if (!_print_error_enabled)
		return;

	const char *err_details = (p_rationale && *p_rationale) ? p_rationale : p_code;
	// Reports go where print writes; colours only reach a terminal, so a log
	// file or a pipe gets the plain text.
	const bool colour = isatty(fileno(stdout));

	const char *label;
	const char *tint; // the terminal colour of the kind
	switch (p_type) {
		case ERROR_TYPE_ERROR:
			label = "ERROR";
			tint = "31";
			break;
		case ERROR_TYPE_WARNING:
			label = "WARNING";
			tint = "33";
			break;
		case ERROR_TYPE_SCRIPT:
			label = "SCRIPT ERROR";
			tint = "35";
			break;
		default: return;
	}
	// Both lines in one call, so that another thread's output never comes
	// between them.
	if (colour)
		print("\33[1;%sm%s: %s: \33[0m\33[1m%s\n\33[0;%sm   At: %s:%i.\33[0m\n", tint, label, p_function, err_details, tint, p_file, p_line);
	else
		print("%s: %s: %s\n   At: %s:%i.\n", label, p_function, err_details, p_file, p_line);
}

void OS_Unix::print(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vfprintf(stdout, p_format, argp); // not flushed, unlike vprint
	va_end(argp);
}

void OS_Unix::vprint(const char *p_format, va_list p_list, bool p_stderr) {
	FILE *stream = p_stderr ? stderr : stdout;
	vfprintf(stream, p_format, p_list);
	fflush(stream);
}

void OS_Unix::alert(const String &p_alert, const String &) {
	fprintf(stderr, "ERROR: %s\n", p_alert.utf8().get_data());
}

String OS_Unix::get_stdin_string(bool p_block) {
	if (!p_block)
		return String();

	char buff[1024];
	if (!fgets(buff, sizeof(buff), stdin))
		return String();
	return String(buff);
}

String OS_Unix::get_installed_templates_path() const {
	String p = get_global_settings_path();
	if (p != "")
		return p + "/templates/";
	return "";
}

bool OS_Unix::is_foreign_file_in_shared_dir(const String &p_path) const {
	CharString path = p_path.utf8();
	struct stat file_st;
	if (stat(path.get_data(), &file_st) != 0 || file_st.st_uid == geteuid())
		return false;
	String dir = p_path.get_base_dir();
	CharString dir_path = (dir == "" ? String(".") : dir).utf8();
	struct stat dir_st;
	if (stat(dir_path.get_data(), &dir_st) != 0)
		return false;
	return (dir_st.st_mode & S_IWOTH) != 0;
}

String OS_Unix::get_executable_path() const {
	// Any length of path: the buffer grows until the whole link fits.
	Vector<char> buf;
	for (int size = 256; size <= (1 << 20); size *= 2) {
		if (buf.resize(size) != OK)
			break;
		ssize_t len = readlink("/proc/self/exe", buf.ptr(), size);
		if (len < 0)
			break;
		if (len < size) {
			String path = String::utf8(buf.ptr(), (int)len);
			if (path != "")
				return path;
			break;
		}
	}
	WARN_PRINT("Couldn't get executable path from /proc/self/exe, using argv[0]");
	return OS::get_executable_path();
}

/* Async-signal-safe: the child's only report. */
static void _child_exec_failed(const char *p_path) {
	static const char msg[] = "**ERROR** OS_Unix::execute - Could not create child process while executing: ";
	ssize_t ignored = write(STDERR_FILENO, msg, sizeof(msg) - 1);
	ignored = write(STDERR_FILENO, p_path, strlen(p_path));
	ignored = write(STDERR_FILENO, "\n", 1);
	(void)ignored;
	_exit(127);
}

/* In the child of a blocking run, before exec (async-signal-safe): the
 * program dies with the engine, so that an engine ended at once (a second
 * signal, SIGKILL) leaves behind no program it was waiting for. */
static void _die_with_parent(pid_t p_parent) {
#ifdef __linux__
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (getppid() != p_parent)
		_exit(127); // the engine ended before the call
#else
	(void)p_parent;
#endif
}

static int _wait_child(pid_t p_pid) {
	int status = 0;
	while (waitpid(p_pid, &status, 0) < 0) {
		if (errno != EINTR)
			return 0;
	}
	return status;
}

/* Collects the child when it has ended; a child that is not there (another
 * wait took it) counts as ended, with status 0. */
static bool _reap_child(pid_t p_pid, int &r_status) {
	while (true) {
		pid_t ret = waitpid(p_pid, &r_status, WNOHANG);
		if (ret == p_pid)
			return true;
		if (ret == 0)
			return false;
		if (errno != EINTR) {
			r_status = 0;
			return true;
		}
	}
}

/* A descriptor that polls readable once the child has ended; -1 on a system
 * without one, where the waits below look at the child every few ms. */
static int _open_child_fd(pid_t p_pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
	return (int)syscall(SYS_pidfd_open, p_pid, 0);
#else
	(void)p_pid;
	return -1;
#endif
}

const int64_t CHILD_LOOK_USEC = 5000; // without a child descriptor

/* Ends a child that a quit request left running: SIGTERM, then SIGKILL when
 * it has not ended within EXECUTE_QUIT_GRACE_USEC. The wait status. */
static int _end_child(pid_t p_pid, int p_child_fd) {
	::kill(p_pid, SIGTERM);
	struct timespec start, now;
	clock_gettime(CLOCK_MONOTONIC, &start);
	int status = 0;
	while (!_reap_child(p_pid, status)) {
		clock_gettime(CLOCK_MONOTONIC, &now);
		int64_t left = OS_Unix::EXECUTE_QUIT_GRACE_USEC - ((int64_t)(now.tv_sec - start.tv_sec) * 1000000 + (now.tv_nsec - start.tv_nsec) / 1000);
		if (left <= 0) {
			::kill(p_pid, SIGKILL);
			return _wait_child(p_pid);
		}
		if (p_child_fd != -1) {
			struct pollfd pfd = { p_child_fd, POLLIN, 0 };
			poll(&pfd, 1, (int)((left + 999) / 1000));
		} else {
			usleep((useconds_t)(left < CHILD_LOOK_USEC ? left : CHILD_LOOK_USEC));
		}
	}
	return status;
}

/* Waits for the child's end and gives its wait status. A quit request, made
 * before or during the wait, ends the child instead (_end_child); r_quit then
 * says so. */
static int _wait_child_unless_quit(pid_t p_pid, bool &r_quit) {
	const int child_fd = _open_child_fd(p_pid);
	int status = 0;
	r_quit = false;
	while (!_reap_child(p_pid, status)) {
		if (QuitWakeup::wait(child_fd, POLLIN, child_fd == -1 ? CHILD_LOOK_USEC : -1) == QuitWakeup::QUIT) {
			r_quit = true;
			status = _end_child(p_pid, child_fd);
			break;
		}
	}
	if (child_fd != -1)
		close(child_fd);
	return status;
}

/* Starts the program with its standard output on a pipe and its standard error
 * discarded; the program is looked up in PATH. The pipe's read end, which does
 * not block, or -1 when that cannot be done. */
static int _spawn_capture(char *const *p_argv, pid_t *r_pid) {
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return -1;
	int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);

	// What this process has buffered is written now, so that no copy of it
	// can reach the child's output.
	fflush(nullptr);
	const pid_t parent = getpid();
	pid_t pid = fork();
	if (pid == 0) {
		_die_with_parent(parent);
		dup2(fds[1], STDOUT_FILENO);
		if (devnull >= 0)
			dup2(devnull, STDERR_FILENO);
		execvp(p_argv[0], p_argv);
		_child_exec_failed(p_argv[0]);
	}

	close(fds[1]);
	if (devnull >= 0)
		close(devnull);
	if (pid < 0) {
		close(fds[0]);
		return -1;
	}
	// Only this end: the child's stays blocking.
	fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
	*r_pid = pid;
	return fds[0];
}

/* Reads the child's output into r_pipe until it ends (true) or a quit request
 * comes (false), piece by piece as fgets into a 65535-byte buffer would give
 * it, each piece (a line, or 65534 bytes of one) up to its first NUL. */
static bool _read_output_unless_quit(int p_fd, String &r_pipe) {
	Vector<char> piece;
	if (piece.resize(65535) != OK)
		return true;
	char *line = piece.ptr();
	int length = 0;
	char buf[4096];
	bool ended = true;
	while (true) {
		ssize_t got = read(p_fd, buf, sizeof(buf));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0 && errno == EAGAIN) {
			if (QuitWakeup::wait(p_fd, POLLIN, -1) == QuitWakeup::QUIT) {
				ended = false;
				break;
			}
			continue;
		}
		if (got <= 0)
			break;
		for (ssize_t i = 0; i < got; i++) {
			line[length++] = buf[i];
			if (buf[i] == '\n' || length == 65534) {
				line[length] = 0;
				r_pipe += line;
				length = 0;
			}
		}
	}
	line[length] = 0;
	r_pipe += line;
	return ended;
}

Error OS_Unix::execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, ProcessID *r_child_id,
        String *r_pipe, int *r_exitcode) {
	// After a quit request no run waits: a program to wait for is not started.
	if (p_blocking && QuitWakeup::is_requested())
		return ERR_UNAVAILABLE;

	Vector<CharString> args;
	args.push_back(p_path.utf8());
	for (const List<String>::Element *E = p_arguments.front(); E; E = E->next())
		args.push_back(E->get().utf8());

	Vector<char *> argv;
	ERR_FAIL_COND_V(argv.resize(args.size() + 1) != OK, ERR_OUT_OF_MEMORY);
	for (int i = 0; i < args.size(); i++)
		argv.ptr()[i] = const_cast<char *>(args[i].get_data());
	argv.ptr()[args.size()] = nullptr;

	if (p_blocking && r_pipe) {
		pid_t pid = -1;
		int out = _spawn_capture(argv.ptr(), &pid);
		ERR_FAIL_COND_V(out == -1, ERR_CANT_OPEN);

		_read_output_unless_quit(out, *r_pipe);
		// A quit request that ended the reading ends the program here.
		bool quit = false;
		int status = _wait_child_unless_quit(pid, quit);
		close(out);
		if (r_exitcode)
			*r_exitcode = status;
		return quit ? ERR_UNAVAILABLE : OK;
	}

	fflush(nullptr); // nothing buffered here is written twice
	const pid_t parent = getpid();
	pid_t pid = fork();
	ERR_FAIL_COND_V(pid<0, ERR_CANT_FORK);

	if (pid == 0) {
		if (p_blocking)
			_die_with_parent(parent);
		execv(argv[0], argv.ptr());
		_child_exec_failed(argv[0]);
	}

	if (p_blocking) {
		bool quit = false;
		int status = _wait_child_unless_quit(pid, quit);
		if (r_exitcode) {
			if (WIFEXITED(status))
				*r_exitcode = WEXITSTATUS(status);
			else if (WIFSIGNALED(status))
				*r_exitcode = 128 + WTERMSIG(status);
			else
				*r_exitcode = status;
		}
		if (quit)
			return ERR_UNAVAILABLE;
	} else if (r_child_id) {
		*r_child_id = pid;
	}
	return OK;
}

Error OS_Unix::kill(const ProcessID &p_pid) {
	// 0 and negative ids name process groups, -1 every process there is.
	if (p_pid <= 0 || p_pid > INT_MAX)
		return ERR_INVALID_PARAMETER;

	if (::kill((pid_t)p_pid, SIGKILL) != 0)
		return ERR_INVALID_PARAMETER;
	_wait_child((pid_t)p_pid);
	return OK;
}

int OS_Unix::get_process_ID() const {
	return getpid();
}

Error OS_Unix::set_cwd(const String &p_cwd) {
	if (chdir(p_cwd.utf8().get_data()) != 0)
		return ERR_CANT_OPEN;
	return OK;
}

bool OS_Unix::has_environment(const String &p_var) const {
	return getenv(p_var.utf8().get_data()) != nullptr;
}

String OS_Unix::get_environment(const String &p_var) const {
	const char *val = getenv(p_var.utf8().get_data());
	return val ? String::utf8(val) : String(); // environment values are UTF-8 text
}

String OS_Unix::get_name() {
	return "Unix";
}

static struct tm _split_now(bool p_utc) {
	time_t t = time(nullptr);
	struct tm lt;
	if (p_utc)
		gmtime_r(&t, &lt);
	else
		localtime_r(&t, &lt);
	return lt;
}

OS::Date OS_Unix::get_date(bool p_utc) const {
	struct tm lt = _split_now(p_utc);
	Date ret;
	ret.year = 1900 + lt.tm_year;
	ret.month = lt.tm_mon + 1;
	ret.day = lt.tm_mday;
	ret.weekday = lt.tm_wday;
	ret.dst = lt.tm_isdst != 0;
	return ret;
}

OS::Time OS_Unix::get_time(bool p_utc) const {
	struct tm lt = _split_now(p_utc);
	Time ret;
	ret.hour = lt.tm_hour;
	ret.minute = lt.tm_min;
	ret.second = lt.tm_sec;
	return ret;
}

OS::TimeZoneInfo OS_Unix::get_time_zone_info() const {
	tzset();
	struct tm lt = _split_now(false);

	char name[16];
	if (strftime(name, sizeof(name), "%Z", &lt) == 0)
		name[0] = 0;
	char offset[16];
	if (strftime(offset, sizeof(offset), "%z", &lt) == 0)
		offset[0] = 0;

	// "%z" is a sign, two digits of hours and two of minutes: -0330 reads as -330.
	int hhmm = 0;
	sscanf(offset, "%d", &hhmm);
	int magnitude = hhmm < 0 ? -hhmm : hhmm;
	int minutes = (magnitude / 100) * 60 + magnitude % 100;

	TimeZoneInfo ret;
	ret.name = name;
	ret.bias = hhmm < 0 ? -minutes : minutes;
	return ret;
}

uint64_t OS_Unix::get_unix_time() const {
	return (uint64_t)time(nullptr);
}

uint64_t OS_Unix::get_system_time_secs() const {
	struct timeval tv;
	gettimeofday(&tv, nullptr);
	return (uint64_t)tv.tv_sec;
}

/* The kernel's default timer slack stretches every sleep by up to 50 us; a
 * caller asking for a microsecond (a worker pausing between steps) would
 * wait fifty times that. Each thread that delays asks for none. */
static void _ask_for_precise_timers() {
#ifdef __linux__
	static thread_local bool precise = false;
	if (!precise) {
		prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
		precise = true;
	}
#endif
}

void OS_Unix::delay_usec(uint32_t p_usec) const {
	_ask_for_precise_timers();
	// To a deadline, so that a signal handled on this thread does not cut the
	// pause short.
	struct timespec until;
	clock_gettime(CLOCK_MONOTONIC, &until);
	until.tv_sec += p_usec / 1000000;
	until.tv_nsec += (long)(p_usec % 1000000) * 1000;
	if (until.tv_nsec >= 1000000000) {
		until.tv_sec++;
		until.tv_nsec -= 1000000000;
	}
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
	}
}

bool OS_Unix::delay_usec_until_quit(uint32_t p_usec) const {
	_ask_for_precise_timers();
	return QuitWakeup::wait(-1, 0, p_usec) != QuitWakeup::QUIT;
}

uint64_t OS_Unix::get_ticks_usec() const {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	uint64_t longtime = (uint64_t)ts.tv_sec * 1000000 + (uint64_t)ts.tv_nsec / 1000;
	return longtime - ticks_start;
}

bool OS_Unix::is_quit_requested() const {
	return QuitWakeup::is_requested();
}

String OS_Unix::get_locale() const {
	if (!has_environment("LANG"))
		return "en";

	String locale = get_environment("LANG");
	int tp = locale.find(".");
	if (tp != -1)
		locale = locale.substr(0, tp);
	return locale;
}

static bool _setting_flag(const String &p_name) {
	return Globals::get_singleton() && bool(Globals::get_singleton()->get(p_name));
}

String OS_Unix::get_data_dir() const {
	String an = get_safe_application_name();
	if (an != "" && has_environment("HOME")) {
		if (_setting_flag("application/use_shared_user_dir"))
			return get_environment("HOME") + "/.tarvo/app_userdata/" + an;
		return get_environment("HOME") + "/." + an;
	}
	return Globals::get_singleton() ? Globals::get_singleton()->get_resource_path() : String();
}

String OS_Unix::get_data_dir_origin() const {
	if (get_safe_application_name() != "" && has_environment("HOME")) {
		if (_setting_flag("application/use_shared_user_dir"))
			return "made from the variable HOME and the settings \"application/name\" and \"application/use_shared_user_dir\"";
		return "made from the variable HOME and the setting \"application/name\"";
	}
	return "the project folder, since the setting \"application/name\" is empty or the variable HOME is not set";
}

void OS_Unix::debug_break() {
}

int OS_Unix::get_processor_count() const {
	return (int)sysconf(_SC_NPROCESSORS_CONF);
}

Error OS_Unix::unix_initialize_audio(int) {
	return OK;
}
