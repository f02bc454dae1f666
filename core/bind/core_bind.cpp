/* The script-facing OS: _OS forwards to the OS singleton and turns its
 * records into values; the date conversions are its own arithmetic, in
 * closed form so that any argument ends at once. The other script-facing
 * core objects live beside it, one file pair per class or family. */
#include "core/bind/core_bind.h"

#include <cinttypes>
#include <cstdio>

#include "core/globals.h"
#include "core/io/base64.h"
#include "core/map.h"
#include "core/math/real_to_int.h"
#include "core/method_bind.h"
#include "core/os/keyboard.h"
#include "core/os/main_loop.h"
#include "core/os/thread.h"
#include "core/print_string.h"
#include "core/resource.h"

/* ------------------------------------------------------------------- _OS */

_OS *_OS::singleton = nullptr;

// This and the other plain forwarders keep nothing in _OS: each call asks the OS singleton afresh,
// so the singleton must exist before a script can reach them.
void _OS::set_clipboard(const String &p_text) {
	OS::get_singleton()->set_clipboard(p_text);
}

String _OS::get_clipboard() const {
	return OS::get_singleton()->get_clipboard();
}

// Builds a whole mode record from the script's four arguments. The size arrives as reals and the
// casts drop the fraction, so 1280.9 by 720 asks for 1280 by 720. The record has a borderless flag
// that scripts cannot pass here, so it is set to false explicitly; set_borderless_window is the
// separate way to it.
void _OS::set_video_mode(const Size2 &p_size, bool p_fullscreen, bool p_resizeable, int p_screen) {
	OS::VideoMode vm;
	vm.width = (int)p_size.width;
	vm.height = (int)p_size.height;
	vm.fullscreen = p_fullscreen;
	vm.resizable = p_resizeable;
	vm.borderless_window = false;
	OS::get_singleton()->set_video_mode(vm, p_screen);
}

// Hands back the size part of the mode alone, and is bound to scripts as get_video_mode_size. The
// fullscreen and resizable parts have their own methods below, each fetching the record again.
Size2 _OS::get_video_mode(int p_screen) const {
	OS::VideoMode vm = OS::get_singleton()->get_video_mode(p_screen);
	return Size2(vm.width, vm.height);
}

bool _OS::is_video_mode_fullscreen(int p_screen) const {
	return OS::get_singleton()->get_video_mode(p_screen).fullscreen;
}

bool _OS::is_video_mode_resizable(int p_screen) const {
	return OS::get_singleton()->get_video_mode(p_screen).resizable;
}

// Each mode is reduced to its width and height, in the order the OS listed them. Modes that differ
// in some other field therefore show up as equal entries, and none are merged. An empty list gives
// an empty array.
Array _OS::get_fullscreen_mode_list(int p_screen) const {
	List<OS::VideoMode> vmlist;
	OS::get_singleton()->get_fullscreen_mode_list(&vmlist, p_screen);
	Array vmarr;
	for (const List<OS::VideoMode>::Element *E = vmlist.front(); E; E = E->next())
		vmarr.push_back(Size2(E->get().width, E->get().height));
	return vmarr;
}

int _OS::get_screen_count() const {
	return OS::get_singleton()->get_screen_count();
}

int _OS::get_current_screen() const {
	return OS::get_singleton()->get_current_screen();
}

void _OS::set_current_screen(int p_screen) {
	OS::get_singleton()->set_current_screen(p_screen);
}

Point2 _OS::get_screen_position(int p_screen) const {
	return OS::get_singleton()->get_screen_position(p_screen);
}

Size2 _OS::get_screen_size(int p_screen) const {
	return OS::get_singleton()->get_screen_size(p_screen);
}

int _OS::get_screen_dpi(int p_screen) const {
	return OS::get_singleton()->get_screen_dpi(p_screen);
}

Point2 _OS::get_window_position() const {
	return OS::get_singleton()->get_window_position();
}

void _OS::set_window_position(const Point2 &p_position) {
	OS::get_singleton()->set_window_position(p_position);
}

Size2 _OS::get_window_size() const {
	return OS::get_singleton()->get_window_size();
}

void _OS::set_window_size(const Size2 &p_size) {
	OS::get_singleton()->set_window_size(p_size);
}

void _OS::set_window_fullscreen(bool p_enabled) {
	OS::get_singleton()->set_window_fullscreen(p_enabled);
}

bool _OS::is_window_fullscreen() const {
	return OS::get_singleton()->is_window_fullscreen();
}

void _OS::set_window_resizable(bool p_enabled) {
	OS::get_singleton()->set_window_resizable(p_enabled);
}

bool _OS::is_window_resizable() const {
	return OS::get_singleton()->is_window_resizable();
}

void _OS::set_window_minimized(bool p_enabled) {
	OS::get_singleton()->set_window_minimized(p_enabled);
}

bool _OS::is_window_minimized() const {
	return OS::get_singleton()->is_window_minimized();
}

void _OS::set_window_maximized(bool p_enabled) {
	OS::get_singleton()->set_window_maximized(p_enabled);
}

bool _OS::is_window_maximized() const {
	return OS::get_singleton()->is_window_maximized();
}

void _OS::request_attention() {
	OS::get_singleton()->request_attention();
}

void _OS::set_borderless_window(bool p_borderless) {
	OS::get_singleton()->set_borderless_window(p_borderless);
}

bool _OS::get_borderless_window() const {
	return OS::get_singleton()->get_borderless_window();
}

// The script-side enumeration is cast straight to the OS one, and cast back in the getter, so the
// two must give the same number to each orientation. Adding or moving a value in one means doing
// so in the other.
void _OS::set_screen_orientation(ScreenOrientation p_orientation) {
	OS::get_singleton()->set_screen_orientation((OS::ScreenOrientation)p_orientation);
}

_OS::ScreenOrientation _OS::get_screen_orientation() const {
	return (ScreenOrientation)OS::get_singleton()->get_screen_orientation();
}

void _OS::set_keep_screen_on(bool p_enabled) {
	OS::get_singleton()->set_keep_screen_on(p_enabled);
}

bool _OS::is_keep_screen_on() const {
	return OS::get_singleton()->is_keep_screen_on();
}

void _OS::set_iterations_per_second(int p_ips) {
	OS::get_singleton()->set_iterations_per_second(p_ips);
}

int _OS::get_iterations_per_second() const {
	return OS::get_singleton()->get_iterations_per_second();
}

void _OS::set_target_fps(int p_fps) {
	OS::get_singleton()->set_target_fps(p_fps);
}

float _OS::get_target_fps() const {
	return OS::get_singleton()->get_target_fps();
}

void _OS::set_time_scale(float p_scale) {
	OS::get_singleton()->set_time_scale(p_scale);
}

float _OS::get_time_scale() {
	return OS::get_singleton()->get_time_scale();
}

bool _OS::has_touchscreen_ui_hint() const {
	return OS::get_singleton()->has_touchscreen_ui_hint();
}

void _OS::set_window_title(const String &p_title) {
	OS::get_singleton()->set_window_title(p_title);
}

void _OS::set_low_processor_usage_mode(bool p_enabled) {
	OS::get_singleton()->set_low_processor_usage_mode(p_enabled);
}

bool _OS::is_in_low_processor_usage_mode() const {
	return OS::get_singleton()->is_in_low_processor_usage_mode();
}

int _OS::get_processor_count() const {
	return OS::get_singleton()->get_processor_count();
}

String _OS::get_executable_path() const {
	return OS::get_singleton()->get_executable_path();
}

// Runs a program and returns -1 on failure, otherwise the process id the OS filled in. p_output is
// a handle taken by value: the changes made to it reach the caller when its array is shared, as
// copies then point at one record. With a non-shared array they stay in this copy.
int _OS::execute(const String &p_path, const StringArray &p_arguments, bool p_blocking, Array p_output) {
	List<String> args;
	StringArray::Read r = p_arguments.read();
	// The arguments are copied into a list of their own, which is what the OS call takes and what
	// lets the read access end before the program runs.
	for (int i = 0; i < p_arguments.size(); i++)
		args.push_back(r[i]);
	// Assigning an empty Read gives up the access to p_arguments now instead of at the end of the
	// method. Without it the access would last as long as a blocking run does.
	r = StringArray::Read();

	// A blocking run reports no child: 0 then stands for success.
	ProcessID pid = 0;
	String pipe;
	Error err = OS::get_singleton()->execute(p_path, args, p_blocking, &pid, &pipe);
	// The output is replaced before err is looked at, so after any call the array holds exactly
	// one string, whatever it held before. That string is empty if the OS wrote nothing to pipe.
	p_output.clear();
	p_output.push_back(pipe);
	if (err != OK)
		return -1;
	return (int)pid;
}

// p_pid is a process id as execute returns it for a run that does not block; the cast turns the
// script's int back into the OS type.
Error _OS::kill(int p_pid) {
	return OS::get_singleton()->kill((ProcessID)p_pid);
}

Error _OS::shell_open(String p_uri) {
	return OS::get_singleton()->shell_open(p_uri);
}

int _OS::get_process_ID() const {
	return OS::get_singleton()->get_process_ID();
}

String _OS::get_environment(const String &p_var) const {
	return OS::get_singleton()->get_environment(p_var);
}

bool _OS::has_environment(const String &p_var) const {
	return OS::get_singleton()->has_environment(p_var);
}

String _OS::get_name() const {
	return OS::get_singleton()->get_name();
}

// Scripts have no type for a List, so the arguments are copied one by one into a StringArray, in
// the same order. Changing the result does not touch the OS's own list.
StringArray _OS::get_cmdline_args() {
	List<String> cmdline = OS::get_singleton()->get_cmdline_args();
	StringArray cmdlinev;
	for (const List<String>::Element *E = cmdline.front(); E; E = E->next())
		cmdlinev.push_back(E->get());
	return cmdlinev;
}

Object *_OS::get_main_loop() const {
	return OS::get_singleton()->get_main_loop();
}

/* ------------------------------------------------------ dates and times */

#define SECONDS_PER_DAY (24 * 60 * 60)
// 365 times 86400 is 31536000 seconds. Leap days are left out on purpose of this figure:
// get_unix_time_from_datetime counts them apart and adds them as days.
#define SECONDS_PER_COMMON_YEAR (365 * SECONDS_PER_DAY)
#define EPOCH_YR 1970
#define EPOCH_WEEKDAY 4 // 1970-01-01 was a Thursday

// Spelled out where it is used, so the day check reports the test itself.
#define LEAPYEAR(year) (!((year) % 4) && (((year) % 100) || !((year) % 400)))

// Days in each month, the row chosen by LEAPYEAR (0 or 1) and the column by the month counted from
// 0. The rows differ in February alone, 28 against 29.
static const unsigned int MONTH_DAYS_TABLE[2][12] = {
	{ 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 },
	{ 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 }
};

// Days of the year that lie before each month, with the same row and column as the table above.
// March is column 2: 59 days in a common year, 60 in a leap one. The thirteenth entry is the
// length of the year. Each entry is the sum of the month lengths before it, so the two tables must
// agree.
static const uint16_t DAYS_PAST_THIS_YEAR_TABLE[2][13] = {
	{ 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 },
	{ 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366 }
};

/* The leap years from year 1 up to p_year, p_year included. */
static uint64_t _leap_years_through(uint64_t p_year) {
	// Every fourth year, less the centuries, plus every fourth century. For 1969 that is 492 - 19
	// + 4 = 477 and for 2023 it is 505 - 20 + 5 = 490. The difference, 13, is the number of leap
	// years from 1970 to 2023.
	return p_year / 4 - p_year / 100 + p_year / 400;
}

// Copies the OS record into a dictionary whose keys are the script interface. The keys year, month
// and day are the ones get_unix_time_from_datetime reads back; it ignores weekday and dst.
Dictionary _OS::get_date(bool p_utc) const {
	OS::Date date = OS::get_singleton()->get_date(p_utc);
	Dictionary dated;
	dated["year"] = date.year;
	dated["month"] = date.month;
	dated["day"] = date.day;
	dated["weekday"] = date.weekday;
	dated["dst"] = date.dst;
	return dated;
}

Dictionary _OS::get_time(bool p_utc) const {
	OS::Time time = OS::get_singleton()->get_time(p_utc);
	Dictionary timed;
	timed["hour"] = time.hour;
	timed["minute"] = time.minute;
	timed["second"] = time.second;
	return timed;
}

// Merges the time's three keys into the date's dictionary. The two sets of keys have no name in
// common, so nothing is overwritten and the result has all eight.
Dictionary _OS::get_datetime(bool p_utc) const {
	Dictionary dated = get_date(p_utc);
	Dictionary timed = get_time(p_utc);
	Array keys = timed.keys();
	for (int i = 0; i < keys.size(); i++)
		dated[keys[i]] = timed[keys[i]];
	return dated;
}

Dictionary _OS::get_time_zone_info() const {
	OS::TimeZoneInfo info = OS::get_singleton()->get_time_zone_info();
	Dictionary infod;
	infod["bias"] = info.bias;
	infod["name"] = info.name;
	return infod;
}

uint64_t _OS::get_unix_time() const {
	return OS::get_singleton()->get_unix_time();
}

// Splits a count of seconds since 1970 into date and time fields without looping over years. A
// traced example runs through the steps below: 951782400 is day 11016 at midnight, which comes out
// as 29 February 2000. The result has no dst key, unlike that of get_datetime.
Dictionary _OS::get_datetime_from_unix_time(uint64_t unix_time_val) const {
	// A negative number from a script shows up here as a huge unsigned one, so the sign is tested
	// after casting back. The caller then gets an empty dictionary.
	ERR_FAIL_COND_V((int64_t)unix_time_val < 0, Dictionary());

	// The remainder is the second within the day and the quotient the whole days passed. 100000
	// gives second 13600 of day 1, which is 03:46:40 on 2 January 1970.
	uint64_t dayclock = unix_time_val % SECONDS_PER_DAY;
	uint64_t dayno = unix_time_val / SECONDS_PER_DAY;

	// The civil date of a day count, from eras of 400 years (146097 days)
	// that start on 1 March, so that the leap day ends each year.
	uint64_t z = dayno + 719468; // days from 0000-03-01 to 1970-01-01
	// Each era has the same pattern of leap years, so the rest of the work needs just the day
	// within it. In the example z is 730484, era is 4 and doe is 146096, the very last day of an
	// era.
	uint64_t era = z / 146097;
	uint64_t doe = z - era * 146097;
	// Dividing by 365 alone would run ahead because of the leap days, so they are taken out first:
	// one for each 1460 days, given back for each century of 36524, and one more on the era's last
	// day. The example gives (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be
	// 400, outside the range 0 to 399.
	uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	// The day within a year that starts on 1 March, from 0 to 365. The value 365 occurs just on a
	// leap day: 146096 - (145635 + 99 - 3) = 365.
	uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	// From March on, month lengths repeat as 31, 30, 31, 30, 31, which is 153 days for five
	// months, so a division finds the month: 0 is March and 11 is February. The example gives 1827
	// / 153 = 11.
	uint64_t mp = (5 * doy + 2) / 153;
	// (153 * mp + 2) / 5 is the number of days before month mp, again counted from March. For mp
	// 11 it is 337, so the day is 365 - 337 + 1 = 29.
	uint64_t day = doy - (153 * mp + 2) / 5 + 1;
	// Back to calendar numbers: 0 to 9 become March to December, 10 and 11 become January and
	// February.
	uint64_t month = mp < 10 ? mp + 3 : mp - 9;
	// January and February close a year that began the March before, so they belong to the next
	// calendar year. The example gives 399 + 1600 + 1 = 2000.
	uint64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

	Dictionary timed;
	timed["hour"] = dayclock / 3600;
	timed["minute"] = (dayclock % 3600) / 60;
	timed["second"] = dayclock % 60;
	timed["year"] = year;
	timed["month"] = month;
	timed["day"] = day;
	// Weekdays count from 0 for Sunday, which is why the Thursday of day 0 is 4. Day 11016 gives
	// 11020 % 7 = 2, a Tuesday.
	timed["weekday"] = (dayno + EPOCH_WEEKDAY) % 7;
	return timed;
}

// The reverse of get_datetime_from_unix_time. Absent time fields count as 0 and an absent month as
// January, but an absent day becomes 0 and is rejected below. A rejected field makes the method
// report an error and return 0, which is also the answer for the first second of 1970.
uint64_t _OS::get_unix_time_from_datetime(Dictionary p_datetime) const {
	const Dictionary &dt = p_datetime; // read only: the caller's dictionary is shared

	unsigned int second = dt.has("second") ? (unsigned int)dt["second"] : 0;
	unsigned int minute = dt.has("minute") ? (unsigned int)dt["minute"] : 0;
	unsigned int hour = dt.has("hour") ? (unsigned int)dt["hour"] : 0;
	unsigned int day = dt.has("day") ? (unsigned int)dt["day"] : 0;
	// The index wraps in 32 bits and is compared in 64, so a month of 0 fails too.
	uint64_t month = dt.has("month") ? (uint64_t)((unsigned int)dt["month"] - 1) : 0;
	unsigned int year = dt.has("year") ? (unsigned int)dt["year"] : 0;

	ERR_FAIL_COND_V(second > 59, 0);
	ERR_FAIL_COND_V(minute > 59, 0);
	ERR_FAIL_COND_V(hour > 23, 0);
	// This must come before the day check, which uses month as a column of the table: past this
	// line it is known to be 0 to 11.
	ERR_FAIL_COND_V(month+1 > 12, 0);
	// The limit depends on the year as well as the month: 29 February passes for 2024 and fails
	// for 2023. LEAPYEAR yields 0 or 1 and so picks the row directly.
	ERR_FAIL_COND_V(day > MONTH_DAYS_TABLE[LEAPYEAR(year)][month], 0);
	ERR_FAIL_COND_V(day < 1, 0);

	uint64_t secs = 0;
	// The years are unsigned, so the subtraction of EPOCH_YR below is done just when it cannot
	// wrap. The year 1970 itself needs no offset.
	if (year > EPOCH_YR) {
		// Counts the leap days of the finished years, from 1970 up to the year before this one.
		// For 2024 it is 490 - 477 = 13, and the next line makes 54 * 31536000 + 13 * 86400 =
		// 1704067200, the start of 2024.
		uint64_t leap_days = _leap_years_through(year - 1) - _leap_years_through(EPOCH_YR - 1);
		secs = (uint64_t)(year - EPOCH_YR) * SECONDS_PER_COMMON_YEAR + leap_days * SECONDS_PER_DAY;
	}
	// The current year's own leap day comes in here, through the row of the table, and would be
	// counted twice if the sum above included the year itself. 1 March 2024 adds 60 days and gives
	// 1709251200.
	secs += (uint64_t)DAYS_PAST_THIS_YEAR_TABLE[LEAPYEAR(year)][month] * SECONDS_PER_DAY;
	// Day 1 has no finished day before it in its month, hence the subtraction. The check for a day
	// below 1 keeps it from wrapping.
	secs += (uint64_t)(day - 1) * SECONDS_PER_DAY;
	secs += (uint64_t)hour * 3600 + (uint64_t)minute * 60 + second;
	return secs;
}

uint64_t _OS::get_system_time_secs() const {
	return OS::get_singleton()->get_system_time_secs();
}

/* --------------------------------------------------------- the rest of _OS */

void _OS::set_icon(const Image &p_icon) {
	OS::get_singleton()->set_icon(p_icon);
}

/* A script's delay must not hold a quitting process: a quit request ends it.
 * A negative count waits no time, where read unsigned it waited some 71
 * minutes. */
void _OS::delay_usec(int p_usec) const {
	if (p_usec >= 0)
		OS::get_singleton()->delay_usec_until_quit((uint32_t)p_usec);
}

// Takes the same route as delay_usec with the count turned into microseconds, so 250 asks for
// 250000. A quit request ends this wait too, and a negative count returns at once.
void _OS::delay_msec(int p_msec) const {
	if (p_msec >= 0)
		OS::get_singleton()->delay_usec_until_quit((uint32_t)p_msec * 1000u);
}

// Narrowed to 32 bits for scripts, which hold about 49.7 days of milliseconds.
uint32_t _OS::get_ticks_msec() const {
	return (uint32_t)OS::get_singleton()->get_ticks_msec();
}

uint32_t _OS::get_splash_tick_msec() const {
	return (uint32_t)OS::get_singleton()->get_splash_tick_msec();
}

String _OS::get_locale() const {
	return OS::get_singleton()->get_locale();
}

// Turns the OS's number for the keyboard layout into a name for scripts. The cases must follow the
// OS's numbering, and a new layout there reads as ERROR until it gets a case here.
String _OS::get_latin_keyboard_variant() const {
	switch (OS::get_singleton()->get_latin_keyboard_variant()) {
		case 0: return "QWERTY";
		case 1: return "QWERTZ";
		case 2: return "AZERTY";
		case 3: return "QZERTY";
		case 4: return "DVORAK";
		case 5: return "NEO";
		default: return "ERROR";
	}
}

String _OS::get_model_name() const {
	return OS::get_singleton()->get_model_name();
}

String _OS::get_custom_level() const {
	return OS::get_singleton()->custom_level;
}

bool _OS::can_draw() const {
	return OS::get_singleton()->can_draw();
}

int _OS::get_frames_drawn() {
	return (int)OS::get_singleton()->get_frames_drawn();
}

bool _OS::is_stdout_verbose() const {
	return OS::get_singleton()->is_stdout_verbose();
}

bool _OS::can_use_threads() const {
	return OS::get_singleton()->can_use_threads();
}

void _OS::set_exit_code(int p_code) {
	OS::get_singleton()->set_exit_code(p_code);
}

int _OS::get_exit_code() const {
	return OS::get_singleton()->get_exit_code();
}

bool _OS::is_debug_build() const {
	return false;
}

void _OS::dump_memory_to_file(const String &p_file) {
	// The UTF-8 copy is a temporary that lives until the end of this statement, so the pointer is
	// good during the call and must not be kept after it.
	OS::get_singleton()->dump_memory_to_file(p_file.utf8().get_data());
}

void _OS::dump_resources_to_file(const String &p_file) {
	OS::get_singleton()->dump_resources_to_file(p_file.utf8().get_data());
}

bool _OS::has_virtual_keyboard() const {
	return OS::get_singleton()->has_virtual_keyboard();
}

void _OS::show_virtual_keyboard(const String &p_existing_text) {
	// Scripts pass just the text; the empty rectangle fills the place of the on-screen area that
	// the OS call also takes.
	OS::get_singleton()->show_virtual_keyboard(p_existing_text, Rect2());
}

void _OS::hide_virtual_keyboard() {
	OS::get_singleton()->hide_virtual_keyboard();
}

void _OS::print_resources_in_use(bool p_short) {
	OS::get_singleton()->print_resources_in_use(p_short);
}

void _OS::print_all_resources(const String &p_to_file) {
	OS::get_singleton()->print_all_resources(p_to_file);
}

int _OS::get_static_memory_usage() const {
	return (int)OS::get_singleton()->get_static_memory_usage();
}

int _OS::get_static_memory_peak_usage() const {
	return (int)OS::get_singleton()->get_static_memory_peak_usage();
}

int _OS::get_dynamic_memory_usage() const {
	return (int)OS::get_singleton()->get_dynamic_memory_usage();
}

String _OS::get_data_dir() const {
	return OS::get_singleton()->get_data_dir();
}

// As with the screen orientations, the cast relies on both SystemDir enumerations using the same
// numbers.
String _OS::get_system_dir(SystemDir p_dir) const {
	return OS::get_singleton()->get_system_dir((OS::SystemDir)p_dir);
}

String _OS::get_unique_ID() const {
	return OS::get_singleton()->get_unique_ID();
}

// The answer is the OS's swap setting for the two buttons, passed on as it is.
bool _OS::is_ok_left_and_cancel_right() const {
	return OS::get_singleton()->get_swap_ok_cancel();
}

float _OS::get_frames_per_second() const {
	return OS::get_singleton()->get_frames_per_second();
}

/* One cached texture as print_all_textures_by_size lists it: the largest
 * first, and of equal size the older (smaller id) first. */
struct _OSCoreBindImg {
	String path;
	Size2 size;
	int fmt = 0;
	int id = 0;
	// Bytes worked out from the size and format; this is the main sort key.
	int vram = 0;

	// Here less means listed earlier, so the comparison on vram is turned round. Two textures of
	// 4096 bytes with ids 7 and 9 print in that order.
	bool operator<(const _OSCoreBindImg &p_img) const { return vram == p_img.vram ? id < p_img.id : vram > p_img.vram; }
};

// Works in two steps: first the facts of each cached ImageTexture are copied into plain records,
// then the records are sorted and printed.
void _OS::print_all_textures_by_size() {
	List<_OSCoreBindImg> imgs;
	{
		// The references keep each resource alive while it is being read. The inner block ends
		// them before the sorting and printing, which need just the copied records.
		List<Ref<Resource>> rsrc;
		ResourceCache::get_cached_resources(&rsrc);
		for (List<Ref<Resource>>::Element *E = rsrc.front(); E; E = E->next()) {
			Ref<Resource> res = E->get();
			// The type is tested by name and the size and format are fetched by calling methods by
			// name, so this core code needs no header of the texture class. Renaming either method
			// there would break the calls below without a compile error.
			if (!res->is_type("ImageTexture"))
				continue;

			_OSCoreBindImg img;
			img.size = res->call("get_size");
			img.fmt = res->call("get_format");
			img.path = res->get_path();
			img.id = res->get_instance_ID();
			// An amount computed from the dimensions and format, not one measured on the graphics
			// card. The format was carried as an int and is cast back to the enumeration for this.
			img.vram = Image::get_image_data_size((int)img.size.width, (int)img.size.height, Image::Format(img.fmt));
			imgs.push_back(img);
		}
	}
	imgs.sort();

	for (const List<_OSCoreBindImg>::Element *E = imgs.front(); E; E = E->next()) {
		const _OSCoreBindImg &img = E->get();
		print_line(img.path + " - " + itos((int)img.size.width) + "x" + itos((int)img.size.height) + ", format " + itos(img.fmt) + ", id " + itos(img.id) + ", " + itos(img.vram) + " bytes");
	}
}

// Counts the cached resources that match one of the given type names and prints one line per type
// found. An empty p_types matches nothing, so nothing is printed.
void _OS::print_resources_by_type(const StringArray &p_types) {
	Map<String, int> type_count;

	List<Ref<Resource>> resources;
	ResourceCache::get_cached_resources(&resources);
	StringArray::Read types = p_types.read();
	for (List<Ref<Resource>>::Element *E = resources.front(); E; E = E->next()) {
		Ref<Resource> r = E->get();
		bool found = false;
		// Stopping at the first match makes a resource count once even if several of the names fit
		// it.
		for (int i = 0; i < p_types.size(); i++) {
			if (r->is_type(types[i])) {
				found = true;
				break;
			}
		}
		if (!found)
			continue;

		// The tally goes under the resource's own type, not under the name that matched, so the
		// printed names can differ from those in p_types.
		String type = r->get_type();
		// Sets the starting 0 explicitly, so the increment does not depend on what the map puts
		// into a new int entry.
		if (!type_count.has(type))
			type_count[type] = 0;
		type_count[type]++;
	}

	for (const Map<String, int>::Element *E = type_count.front(); E; E = E->next())
		print_line(E->key() + ": " + itos(E->get()));
}

Error _OS::native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track) {
	return OS::get_singleton()->native_video_play(p_path, p_volume, p_audio_track, p_subtitle_track);
}

bool _OS::native_video_is_playing() {
	return OS::get_singleton()->native_video_is_playing();
}

void _OS::native_video_pause() {
	OS::get_singleton()->native_video_pause();
}

void _OS::native_video_unpause() {
	OS::get_singleton()->native_video_unpause();
}

void _OS::native_video_stop() {
	OS::get_singleton()->native_video_stop();
}

// This and the next two methods go to the key code functions of the core instead of the OS
// singleton.
String _OS::get_scancode_string(uint32_t p_code) const {
	return keycode_get_string(p_code);
}

bool _OS::is_scancode_unicode(uint32_t p_unicode) const {
	return keycode_has_unicode(p_unicode);
}

int _OS::find_scancode_from_string(const String &p_code) const {
	return find_keycode(p_code);
}

void _OS::set_use_file_access_save_and_swap(bool p_enable) {
	// A static switch of FileAccess, so it is not tied to one open file or to this object.
	FileAccess::set_backup_save(p_enable);
}

void _OS::alert(const String &p_alert, const String &p_title) {
	OS::get_singleton()->alert(p_alert, p_title);
}

Error _OS::set_thread_name(const String &p_name) {
	return Thread::set_name(p_name);
}

void _OS::set_use_vsync(bool p_enable) {
	OS::get_singleton()->set_use_vsync(p_enable);
}

bool _OS::is_vsync_enabled() const {
	return OS::get_singleton()->is_vsync_enabled();
}

Dictionary _OS::get_engine_version() const {
	return OS::get_singleton()->get_engine_version();
}

Point2 _OS::get_mouse_pos() const {
	return OS::get_singleton()->get_mouse_pos();
}

int _OS::get_mouse_button_state() const {
	return OS::get_singleton()->get_mouse_button_state();
}

// Publishes the methods under the names scripts call; changing a string here breaks scripts even
// if the C++ name stays. Values after the method pointer are defaults for its last parameters.
void _OS::_bind_methods() {
	ObjectTypeDB::bind_method("set_clipboard", &_OS::set_clipboard);
	ObjectTypeDB::bind_method("get_clipboard", &_OS::get_clipboard);

	// The 0 is the default for p_screen, the last parameter; the size and the two flags must still
	// be given.
	ObjectTypeDB::bind_method("set_video_mode", &_OS::set_video_mode, 0);
	ObjectTypeDB::bind_method("get_video_mode_size", &_OS::get_video_mode, 0);
	ObjectTypeDB::bind_method("is_video_mode_fullscreen", &_OS::is_video_mode_fullscreen, 0);
	ObjectTypeDB::bind_method("is_video_mode_resizable", &_OS::is_video_mode_resizable, 0);
	ObjectTypeDB::bind_method("get_fullscreen_mode_list", &_OS::get_fullscreen_mode_list, 0);

	ObjectTypeDB::bind_method("get_screen_count", &_OS::get_screen_count);
	ObjectTypeDB::bind_method("get_current_screen", &_OS::get_current_screen);
	ObjectTypeDB::bind_method("set_current_screen", &_OS::set_current_screen);
	ObjectTypeDB::bind_method("get_screen_position", &_OS::get_screen_position, 0);
	ObjectTypeDB::bind_method("get_screen_size", &_OS::get_screen_size, 0);
	ObjectTypeDB::bind_method("get_screen_dpi", &_OS::get_screen_dpi, 0);
	ObjectTypeDB::bind_method("get_window_position", &_OS::get_window_position);
	ObjectTypeDB::bind_method("set_window_position", &_OS::set_window_position);
	ObjectTypeDB::bind_method("get_window_size", &_OS::get_window_size);
	ObjectTypeDB::bind_method("set_window_size", &_OS::set_window_size);
	ObjectTypeDB::bind_method("set_window_fullscreen", &_OS::set_window_fullscreen);
	ObjectTypeDB::bind_method("is_window_fullscreen", &_OS::is_window_fullscreen);
	ObjectTypeDB::bind_method("set_window_resizable", &_OS::set_window_resizable);
	ObjectTypeDB::bind_method("is_window_resizable", &_OS::is_window_resizable);
	ObjectTypeDB::bind_method("set_window_minimized", &_OS::set_window_minimized);
	ObjectTypeDB::bind_method("is_window_minimized", &_OS::is_window_minimized);
	ObjectTypeDB::bind_method("set_window_maximized", &_OS::set_window_maximized);
	ObjectTypeDB::bind_method("is_window_maximized", &_OS::is_window_maximized);
	ObjectTypeDB::bind_method("request_attention", &_OS::request_attention);
	ObjectTypeDB::bind_method("set_borderless_window", &_OS::set_borderless_window);
	ObjectTypeDB::bind_method("get_borderless_window", &_OS::get_borderless_window);

	ObjectTypeDB::bind_method("set_screen_orientation", &_OS::set_screen_orientation);
	ObjectTypeDB::bind_method("get_screen_orientation", &_OS::get_screen_orientation);
	ObjectTypeDB::bind_method("set_keep_screen_on", &_OS::set_keep_screen_on);
	ObjectTypeDB::bind_method("is_keep_screen_on", &_OS::is_keep_screen_on);

	ObjectTypeDB::bind_method("set_iterations_per_second", &_OS::set_iterations_per_second);
	ObjectTypeDB::bind_method("get_iterations_per_second", &_OS::get_iterations_per_second);
	ObjectTypeDB::bind_method("set_target_fps", &_OS::set_target_fps);
	ObjectTypeDB::bind_method("get_target_fps", &_OS::get_target_fps);
	ObjectTypeDB::bind_method("set_time_scale", &_OS::set_time_scale);
	ObjectTypeDB::bind_method("get_time_scale", &_OS::get_time_scale);

	ObjectTypeDB::bind_method("has_touchscreen_ui_hint", &_OS::has_touchscreen_ui_hint);
	ObjectTypeDB::bind_method("set_window_title", &_OS::set_window_title);
	ObjectTypeDB::bind_method("set_low_processor_usage_mode", &_OS::set_low_processor_usage_mode);
	ObjectTypeDB::bind_method("is_in_low_processor_usage_mode", &_OS::is_in_low_processor_usage_mode);

	ObjectTypeDB::bind_method("get_processor_count", &_OS::get_processor_count);
	ObjectTypeDB::bind_method("get_executable_path", &_OS::get_executable_path);
	// The default is a fresh non-shared array, so a script that leaves the argument out simply
	// does not get the program's output.
	ObjectTypeDB::bind_method("execute", &_OS::execute, Array());
	ObjectTypeDB::bind_method("kill", &_OS::kill);
	ObjectTypeDB::bind_method("shell_open", &_OS::shell_open);
	ObjectTypeDB::bind_method("get_process_ID", &_OS::get_process_ID);

	ObjectTypeDB::bind_method("get_environment", &_OS::get_environment);
	ObjectTypeDB::bind_method("has_environment", &_OS::has_environment);
	ObjectTypeDB::bind_method("get_name", &_OS::get_name);
	ObjectTypeDB::bind_method("get_cmdline_args", &_OS::get_cmdline_args);
	ObjectTypeDB::bind_method("get_main_loop", &_OS::get_main_loop);

	// With no argument p_utc is false, in this and the two lines below.
	ObjectTypeDB::bind_method("get_datetime", &_OS::get_datetime, false);
	ObjectTypeDB::bind_method("get_date", &_OS::get_date, false);
	ObjectTypeDB::bind_method("get_time", &_OS::get_time, false);
	ObjectTypeDB::bind_method("get_time_zone_info", &_OS::get_time_zone_info);
	ObjectTypeDB::bind_method("get_unix_time", &_OS::get_unix_time);
	ObjectTypeDB::bind_method("get_datetime_from_unix_time", &_OS::get_datetime_from_unix_time);
	ObjectTypeDB::bind_method("get_unix_time_from_datetime", &_OS::get_unix_time_from_datetime);
	ObjectTypeDB::bind_method("get_system_time_secs", &_OS::get_system_time_secs);

	ObjectTypeDB::bind_method("set_icon", &_OS::set_icon);

	ObjectTypeDB::bind_method("delay_usec", &_OS::delay_usec);
	ObjectTypeDB::bind_method("delay_msec", &_OS::delay_msec);
	ObjectTypeDB::bind_method("get_ticks_msec", &_OS::get_ticks_msec);
	ObjectTypeDB::bind_method("get_splash_tick_msec", &_OS::get_splash_tick_msec);
	ObjectTypeDB::bind_method("get_locale", &_OS::get_locale);
	ObjectTypeDB::bind_method("get_latin_keyboard_variant", &_OS::get_latin_keyboard_variant);
	ObjectTypeDB::bind_method("get_model_name", &_OS::get_model_name);
	ObjectTypeDB::bind_method("get_custom_level", &_OS::get_custom_level);

	ObjectTypeDB::bind_method("can_draw", &_OS::can_draw);
	ObjectTypeDB::bind_method("get_frames_drawn", &_OS::get_frames_drawn);
	ObjectTypeDB::bind_method("is_stdout_verbose", &_OS::is_stdout_verbose);
	ObjectTypeDB::bind_method("can_use_threads", &_OS::can_use_threads);
	ObjectTypeDB::bind_method("is_debug_build", &_OS::is_debug_build);

	ObjectTypeDB::bind_method("dump_memory_to_file", &_OS::dump_memory_to_file);
	ObjectTypeDB::bind_method("dump_resources_to_file", &_OS::dump_resources_to_file);
	ObjectTypeDB::bind_method("has_virtual_keyboard", &_OS::has_virtual_keyboard);
	ObjectTypeDB::bind_method("show_virtual_keyboard", &_OS::show_virtual_keyboard, "");
	ObjectTypeDB::bind_method("hide_virtual_keyboard", &_OS::hide_virtual_keyboard);
	ObjectTypeDB::bind_method("print_resources_in_use", &_OS::print_resources_in_use, false);
	ObjectTypeDB::bind_method("print_all_resources", &_OS::print_all_resources, "");

	ObjectTypeDB::bind_method("get_static_memory_usage", &_OS::get_static_memory_usage);
	ObjectTypeDB::bind_method("get_static_memory_peak_usage", &_OS::get_static_memory_peak_usage);
	ObjectTypeDB::bind_method("get_dynamic_memory_usage", &_OS::get_dynamic_memory_usage);

	ObjectTypeDB::bind_method("get_data_dir", &_OS::get_data_dir);
	ObjectTypeDB::bind_method("get_system_dir", &_OS::get_system_dir);
	ObjectTypeDB::bind_method("get_unique_ID", &_OS::get_unique_ID);
	ObjectTypeDB::bind_method("is_ok_left_and_cancel_right", &_OS::is_ok_left_and_cancel_right);
	ObjectTypeDB::bind_method("get_frames_per_second", &_OS::get_frames_per_second);

	ObjectTypeDB::bind_method("print_all_textures_by_size", &_OS::print_all_textures_by_size);
	ObjectTypeDB::bind_method("print_resources_by_type", &_OS::print_resources_by_type);

	ObjectTypeDB::bind_method("native_video_play", &_OS::native_video_play);
	ObjectTypeDB::bind_method("native_video_is_playing", &_OS::native_video_is_playing);
	ObjectTypeDB::bind_method("native_video_stop", &_OS::native_video_stop);
	ObjectTypeDB::bind_method("native_video_pause", &_OS::native_video_pause);
	ObjectTypeDB::bind_method("native_video_unpause", &_OS::native_video_unpause);

	ObjectTypeDB::bind_method("get_scancode_string", &_OS::get_scancode_string);
	ObjectTypeDB::bind_method("is_scancode_unicode", &_OS::is_scancode_unicode);
	ObjectTypeDB::bind_method("find_scancode_from_string", &_OS::find_scancode_from_string);

	ObjectTypeDB::bind_method("set_use_file_access_save_and_swap", &_OS::set_use_file_access_save_and_swap);
	// The default fills p_title, so a script can give the message alone.
	ObjectTypeDB::bind_method("alert", &_OS::alert, "Alert!");
	ObjectTypeDB::bind_method("set_thread_name", &_OS::set_thread_name);
	ObjectTypeDB::bind_method("set_use_vsync", &_OS::set_use_vsync);
	ObjectTypeDB::bind_method("is_vsync_enabled", &_OS::is_vsync_enabled);
	ObjectTypeDB::bind_method("get_engine_version", &_OS::get_engine_version);
	ObjectTypeDB::bind_method("set_exit_code", &_OS::set_exit_code);
	ObjectTypeDB::bind_method("get_exit_code", &_OS::get_exit_code);

	// Scripts compare the weekday key with these, so they must count from Sunday as 0, as the date
	// arithmetic above does.
	BIND_CONSTANT(DAY_SUNDAY);
	BIND_CONSTANT(DAY_MONDAY);
	BIND_CONSTANT(DAY_TUESDAY);
	BIND_CONSTANT(DAY_WEDNESDAY);
	BIND_CONSTANT(DAY_THURSDAY);
	BIND_CONSTANT(DAY_FRIDAY);
	BIND_CONSTANT(DAY_SATURDAY);

	// The date methods use months 1 to 12, and these constants have to match that numbering.
	BIND_CONSTANT(MONTH_JANUARY);
	BIND_CONSTANT(MONTH_FEBRUARY);
	BIND_CONSTANT(MONTH_MARCH);
	BIND_CONSTANT(MONTH_APRIL);
	BIND_CONSTANT(MONTH_MAY);
	BIND_CONSTANT(MONTH_JUNE);
	BIND_CONSTANT(MONTH_JULY);
	BIND_CONSTANT(MONTH_AUGUST);
	BIND_CONSTANT(MONTH_SEPTEMBER);
	BIND_CONSTANT(MONTH_OCTOBER);
	BIND_CONSTANT(MONTH_NOVEMBER);
	BIND_CONSTANT(MONTH_DECEMBER);

	// These reach set_screen_orientation as plain numbers and are cast there to the OS
	// enumeration.
	BIND_CONSTANT(SCREEN_ORIENTATION_LANDSCAPE);
	BIND_CONSTANT(SCREEN_ORIENTATION_PORTRAIT);
	BIND_CONSTANT(SCREEN_ORIENTATION_REVERSE_LANDSCAPE);
	BIND_CONSTANT(SCREEN_ORIENTATION_REVERSE_PORTRAIT);
	BIND_CONSTANT(SCREEN_ORIENTATION_SENSOR_LANDSCAPE);
	BIND_CONSTANT(SCREEN_ORIENTATION_SENSOR_PORTRAIT);
	BIND_CONSTANT(SCREEN_ORIENTATION_SENSOR);

	// The values a script hands to get_system_dir.
	BIND_CONSTANT(SYSTEM_DIR_DESKTOP);
	BIND_CONSTANT(SYSTEM_DIR_DCIM);
	BIND_CONSTANT(SYSTEM_DIR_DOCUMENTS);
	BIND_CONSTANT(SYSTEM_DIR_DOWNLOADS);
	BIND_CONSTANT(SYSTEM_DIR_MOVIES);
	BIND_CONSTANT(SYSTEM_DIR_MUSIC);
	BIND_CONSTANT(SYSTEM_DIR_PICTURES);
	BIND_CONSTANT(SYSTEM_DIR_RINGTONES);
}

_OS::_OS() {
	// The static pointer starts out null and is set by constructing the object, so code that uses
	// it has to run after that. A second _OS would take the first one's place.
	singleton = this;
}
