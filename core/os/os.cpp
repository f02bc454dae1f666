/* Platform-independent services of the OS layer: the plain error report, the
 * last-error text, the headless defaults, the safe application name, the
 * user-data folder's creation and the console dialogs. */
#include "core/os/os.h"

#include <cstdio>
#include <cstring>

#include "core/dictionary.h"
#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "core/object.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/input.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/print_string.h"
#include "core/resource.h"
#include "core/variant.h"

// Supplies the base behaviour that a platform class inherits or overrides. Console output from
// print, printerr, print_error and the dialogs ends in vprint, which the platform implements, and
// dialog answers come back through get_stdin_string. Settings are plain fields used without a
// lock; the last-error text is a heap copy guarded by the global lock. _release_core_data has to
// run while the static allocator still works, because it gives that copy back.
OS *OS::singleton = nullptr;

void OS::set_cmdline(const char *p_execpath, const List<String> &p_args) {
	exec_path = p_execpath;
	cmdline.clear();
	for (const List<String>::Element *E = p_args.front(); E; E = E->next())
		cmdline.push_back(E->get());
}

void OS::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
        const char *p_rationale, ErrorType p_type) {
	const char *label;
	switch (p_type) {
		case ERROR_TYPE_ERROR: label = "**ERROR**"; break;
		case ERROR_TYPE_SCRIPT: label = "**SCRIPT ERROR**"; break;
		default: label = "**WARNING**"; break;
	}
	// With a rationale the report takes two lines, and the space after the line break indents the
	// second. A null or empty rationale leaves just the "At:" line.
	if (p_rationale && *p_rationale)
		print("%s: %s\n ", label, p_rationale);
	print("%s: At: %s:%i:%s() - %s\n", label, p_file, p_line, p_function, p_code);
}

void OS::print(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vprint(p_format, argp, false);
	va_end(argp);
}

void OS::printerr(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vprint(p_format, argp, true);
	va_end(argp);
}

void OS::set_last_error(const char *p_error) {
	// Freeing the old text and storing the new one must look like one step to other threads. The
	// global lock is recursive, so a thread that already holds it can enter.
	MutexLock<Mutex> guard(_global_mutex);
	if (!p_error)
		p_error = "Unknown Error";
	if (last_error)
		Memory::free_static(last_error);
	size_t len = strlen(p_error);
	last_error = (char *)Memory::alloc_static(len + 1);
	// len + 1 includes the terminator: "abc" takes 4 bytes. If the allocation failed, last_error
	// is null and get_last_error reads as empty text.
	if (last_error)
		memcpy(last_error, p_error, len + 1);
}

const char *OS::get_last_error() const {
	// The lock covers the read of the pointer, not the caller's later use of the text. The result
	// is never null.
	MutexLock<Mutex> guard(_global_mutex);
	return last_error ? last_error : "";
}

void OS::clear_last_error() {
	MutexLock<Mutex> guard(_global_mutex);
	if (last_error)
		Memory::free_static(last_error);
	// Resetting the pointer keeps a later set or clear from freeing the same block twice.
	last_error = nullptr;
}

void OS::set_mouse_mode(MouseMode) {
}

OS::MouseMode OS::get_mouse_mode() const {
	return MOUSE_MODE_VISIBLE;
}

// The default clipboard lives in this object, so its text does not reach other programs.
void OS::set_clipboard(const String &p_text) {
	local_clipboard = p_text;
}

String OS::get_clipboard() const {
	return local_clipboard;
}

Point2 OS::get_screen_position(int) const {
	return Point2();
}

Size2 OS::get_screen_size(int) const {
	return get_window_size();
}

int OS::get_screen_dpi(int) const {
	return 72;
}

void OS::set_iterations_per_second(int p_fps) {
	iterations_per_second = p_fps;
}

int OS::get_iterations_per_second() const {
	return iterations_per_second;
}

void OS::set_target_fps(int p_fps) {
	// Zero is the stored form of "no cap", so negative requests fold into it: -5 is kept as 0, 60
	// as 60.
	target_fps = p_fps > 0 ? p_fps : 0;
}

float OS::get_target_fps() const {
	return (float)target_fps;
}

void OS::set_keep_screen_on(bool p_enabled) {
	keep_screen_on = p_enabled;
}

bool OS::is_keep_screen_on() const {
	return keep_screen_on;
}

void OS::set_low_processor_usage_mode(bool p_enabled) {
	low_processor_usage_mode = p_enabled;
}

bool OS::is_in_low_processor_usage_mode() const {
	return low_processor_usage_mode;
}

String OS::get_executable_path() const {
	return exec_path;
}

int OS::get_process_ID() const {
	return -1;
}

Error OS::shell_open(String) {
	return ERR_UNAVAILABLE;
}

Error OS::set_cwd(const String &) {
	return ERR_CANT_OPEN;
}

String OS::get_model_name() const {
	return "GenericDevice";
}

void OS::yield() {
}

uint64_t OS::get_unix_time() const {
	return 0;
}

uint64_t OS::get_system_time_secs() const {
	return 0;
}

// A platform without a wake-up only sees a request made before the delay.
bool OS::delay_usec_until_quit(uint32_t p_usec) const {
	if (is_quit_requested())
		return false;
	delay_usec(p_usec);
	return true;
}

void OS::dump_memory_to_file(const char *p_file) {
	Memory::dump_static_mem_to_file(p_file);
}

void OS::dump_resources_to_file(const char *p_file) {
	ResourceCache::dump(p_file);
}

void OS::print_resources_in_use(bool p_short) {
	ResourceCache::dump(nullptr, p_short);
}

/* The listing file of print_all_resources while it writes to one. */
static FileAccess *_OSPRF = nullptr;

static void _OS_printres(Object *p_obj) {
	Resource *res = p_obj->cast_to<Resource>();
	if (!res)
		return;
	String str = itos(res->get_instance_ID()) + res->get_type() + ":" + res->get_name() + " - " + res->get_path();
	if (_OSPRF)
		_OSPRF->store_line(str);
	else
		print_line(str);
}

void OS::print_all_resources(String p_to_file) {
	// One file listing at a time: a second one would replace the _OSPRF that the first still
	// writes to.
	ERR_FAIL_COND(p_to_file!="" && _OSPRF);
	if (p_to_file != "") {
		Error err;
		_OSPRF = FileAccess::open(p_to_file, FileAccess::WRITE, &err);
		if (err != OK) {
			// Must be null again before the return, or the check at the top would refuse each
			// later listing to a file.
			_OSPRF = nullptr;
			ERR_FAIL_COND(err!=OK);
		}
	}

	ObjectDB::debug_objects(_OS_printres);

	if (p_to_file != "") {
		memdelete(_OSPRF);
		_OSPRF = nullptr;
	}
}

uint64_t OS::get_static_memory_usage() const {
	return Memory::get_static_mem_usage();
}

uint64_t OS::get_static_memory_peak_usage() const {
	return Memory::get_static_mem_max_usage();
}

uint64_t OS::get_dynamic_memory_usage() const {
	return Memory::get_dynamic_mem_usage();
}

uint64_t OS::get_free_static_memory() const {
	return Memory::get_static_mem_available();
}

String OS::get_locale() const {
	return "en";
}

String OS::get_data_dir() const {
	return ".";
}

String OS::get_data_dir_origin() const {
	return String();
}

String OS::get_resource_dir() const {
	return Globals::get_singleton() ? Globals::get_singleton()->get_resource_path() : String();
}

bool OS::is_foreign_file_in_shared_dir(const String &p_path) const {
	(void)p_path;
	return false;
}

String OS::get_system_dir(SystemDir) const {
	return ".";
}

void OS::set_no_window_mode(bool p_enable) {
	no_window = p_enable;
}

bool OS::is_no_window_mode_enabled() const {
	return no_window;
}

void OS::set_screen_orientation(ScreenOrientation p_orientation) {
	orientation = p_orientation;
}

void OS::debug_break() {
}

int OS::get_exit_code() const {
	return exit_code;
}

void OS::set_exit_code(int p_code) {
	exit_code = p_code;
}

int OS::get_processor_count() const {
	return 1;
}

String OS::get_unique_ID() const {
	// The base has no identifier to give: asking for one reports an error and returns empty text.
	ERR_FAIL_V("");
}

Error OS::native_video_play(String, float, String, String) {
	return FAILED;
}

bool OS::has_touchscreen_ui_hint() const {
	Input *input = Input::get_singleton();
	return input && input->is_emulating_touchscreen();
}

String OS::get_joy_guid(int) const {
	return "Default Joystick";
}

Dictionary OS::get_engine_version() const {
	Dictionary dict;
	String major = "2";
	String minor = "2";
	String patch = "";
	String status = "alpha";
	String revision = "custom_build";
	dict["major"] = major;
	dict["minor"] = minor;
	dict["patch"] = patch;
	dict["status"] = status;
	dict["revision"] = revision;

	String stringver = major + "." + minor;
	// An empty patch is left out together with its dot, so the values above give "2.2-alpha
	// (custom_build)"; a patch of "1" would give "2.2.1-alpha (custom_build)".
	if (patch != "")
		stringver += "." + patch;
	stringver += "-" + status + " (" + revision + ")";
	dict["string"] = stringver;
	return dict;
}

String OS::get_safe_application_name() const {
	String an = Globals::get_singleton() ? String(Globals::get_singleton()->get("application/name")) : String();

	static const char invalid_chars[] = "\\/:*?\"<>|";
	// Starts false for an empty name, which is returned empty.
	bool only_dots = an.length() > 0;
	for (int i = 0; i < an.length(); i++) {
		CharType c = an[i];
		// strchr also matches the terminating zero, hence c > 0. The upper bound stops the cast to
		// char from folding a wide character onto a forbidden one: 314 would become 58, the colon.
		// "a/b:c" turns into "a-b-c".
		if (c > 0 && c < 128 && strchr(invalid_chars, (char)c))
			an[i] = '-';
		only_dots = only_dots && c == '.';
	}
	// "." and ".." would name the folder holding the user-data folders, or its parent.
	if (only_dots) {
		for (int i = 0; i < an.length(); i++)
			an[i] = '-';
	}
	return an;
}

void OS::_ensure_data_dir() {
	String dd = get_data_dir();
	// Opening the folder serves as the existence test; the object it returns is owned here and
	// must be deleted.
	DirAccess *da = DirAccess::open(dd);
	if (da) {
		memdelete(da);
		return;
	}

	da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	ERR_FAIL_COND(!da);
	Error err = da->make_dir_recursive(dd);
	// Deleted before err is examined, so the failure path does not leak it.
	memdelete(da);
	if (err != OK) {
		// Said once, here: later saves to user:// fail with their own reports.
		const String origin = get_data_dir_origin();
		ERR_PRINTS("Can't create the user data folder '" + dd + "' that \"user://\" names" + (origin != "" ? " (" + origin + ")" : String()) + ": files saved to user:// will fail.");
	}
	ERR_FAIL_COND(err!=OK);
}

/* Blanks and control characters at both ends are not part of an answer. */
static String _strip_answer(const String &p_text) {
	// For " 2 \n" begin stops at 1 and end at 2, leaving "2". In an all-blank text begin reaches
	// len, the second loop does not run and the result is empty.
	int len = p_text.length();
	int begin = 0;
	while (begin < len && p_text[begin] <= 32)
		begin++;
	int end = len;
	while (end > begin && p_text[end - 1] <= 32)
		end--;
	return p_text.substr(begin, end - begin);
}

// r_answer is written only on OK. A bare "\n" has length 1, so it passes the end-of-input test and
// becomes an empty answer.
Error OS::_dialog_read_answer(String *r_answer) {
	String line = get_stdin_string(true);
	// An empty read is an empty line, unless the input has ended: then no answer will ever come.
	if (line.length() == 0 && (feof(stdin) || ferror(stdin)))
		return ERR_FILE_EOF;
	*r_answer = _strip_answer(line);
	return OK;
}

Error OS::dialog_show(String p_title, String p_description, Vector<String> p_buttons, Object *p_obj, String p_callback) {
	int button = -1;
	// Title and buttons are printed again after each unusable answer; the end of input leaves with
	// FAILED and no callback.
	while (button < 0) {
		print("%s\n--------\n%s\n", p_title.utf8().get_data(), p_description.utf8().get_data());
		for (int i = 0; i < p_buttons.size(); i++) {
			if (i > 0)
				print(", ");
			print("%i=%s", i + 1, p_buttons[i].utf8().get_data());
		}
		print("\n");

		String res;
		if (_dialog_read_answer(&res) != OK)
			return FAILED;
		if (!res.is_numeric())
			continue;
		// Buttons are numbered from 1 on screen and from 0 in the callback. With two buttons "2"
		// yields 1, while "0" and "3" leave button at -1 and ask again.
		int n = res.to_int();
		if (n > 0 && n <= p_buttons.size())
			button = n - 1;
	}

	// The choice reaches p_obj's p_callback as a deferred call, on the next flush.
	if (p_obj && p_callback != "")
		p_obj->call_deferred(p_callback, button);
	return OK;
}

Error OS::dialog_input_text(String p_title, String p_description, String p_partial, Object *p_obj, String p_callback) {
	// The answer travels only through the callback, so a receiver and a method name are required
	// here, while dialog_show accepts their absence.
	ERR_FAIL_COND_V(!p_obj, FAILED);
	ERR_FAIL_COND_V(p_callback == "", FAILED);

	print("%s\n---------\n%s\n[%s]:\n", p_title.utf8().get_data(), p_description.utf8().get_data(), p_partial.utf8().get_data());

	String answer;
	if (_dialog_read_answer(&answer) != OK)
		return FAILED;
	// An empty line accepts the suggestion shown in brackets.
	if (answer == "")
		answer = p_partial;

	p_obj->call_deferred(p_callback, true, answer);
	return OK;
}

void OS::_release_core_data() {
	clear_last_error();
	// Assigning an empty String drops the held text now; left to the member destructors, that
	// would happen after the pools are gone.
	exec_path = String();
	cmdline.clear();
	custom_level = String();
	local_clipboard = String();
}

OS::OS() {
	// Registered while the base is being built, so the singleton is visible before the platform
	// class's own constructor body has run.
	singleton = this;
	// A constant seed gives each run the same starting random state until something seeds it
	// again.
	Math::seed(1234567);
}

OS::~OS() {
	singleton = nullptr;
}
