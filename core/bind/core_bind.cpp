/* The script-facing core objects. _OS forwards to the OS singleton and turns
 * its records into values; the date conversions are its own arithmetic, in
 * closed form so that any argument ends at once. _File and _Directory forward
 * to the handle they own once they know it is there. The resource, geometry
 * and Base64 singletons convert values around the routines they forward to;
 * _Thread, _Mutex and _Semaphore wrap one platform object each. */
#include "core/bind/core_bind.h"

#include <cinttypes>
#include <cstdio>

#include "core/globals.h"
#include "core/io/base64.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/marshalls.h"
#include "core/map.h"
#include "core/math/real_to_int.h"
#include "core/math/triangulate.h"
#include "core/method_bind.h"
#include "core/os/keyboard.h"
#include "core/os/main_loop.h"
#include "core/os/thread.h"
#include "core/print_string.h"
#include "core/resource.h"

/* ------------------------------------------------------------------- _OS */

_OS *_OS::singleton = nullptr;

void _OS::set_clipboard(const String &p_text) {
	OS::get_singleton()->set_clipboard(p_text);
}

String _OS::get_clipboard() const {
	return OS::get_singleton()->get_clipboard();
}

void _OS::set_video_mode(const Size2 &p_size, bool p_fullscreen, bool p_resizeable, int p_screen) {
	OS::VideoMode vm;
	vm.width = (int)p_size.width;
	vm.height = (int)p_size.height;
	vm.fullscreen = p_fullscreen;
	vm.resizable = p_resizeable;
	vm.borderless_window = false;
	OS::get_singleton()->set_video_mode(vm, p_screen);
}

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

int _OS::execute(const String &p_path, const StringArray &p_arguments, bool p_blocking, Array p_output) {
	List<String> args;
	StringArray::Read r = p_arguments.read();
	for (int i = 0; i < p_arguments.size(); i++)
		args.push_back(r[i]);
	r = StringArray::Read();

	// A blocking run reports no child: 0 then stands for success.
	ProcessID pid = 0;
	String pipe;
	Error err = OS::get_singleton()->execute(p_path, args, p_blocking, &pid, &pipe);
	p_output.clear();
	p_output.push_back(pipe);
	if (err != OK)
		return -1;
	return (int)pid;
}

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
#define SECONDS_PER_COMMON_YEAR (365 * SECONDS_PER_DAY)
#define EPOCH_YR 1970
#define EPOCH_WEEKDAY 4 // 1970-01-01 was a Thursday

// Spelled out where it is used, so the day check reports the test itself.
#define LEAPYEAR(year) (!((year) % 4) && (((year) % 100) || !((year) % 400)))

static const unsigned int MONTH_DAYS_TABLE[2][12] = {
	{ 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 },
	{ 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 }
};

static const uint16_t DAYS_PAST_THIS_YEAR_TABLE[2][13] = {
	{ 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 },
	{ 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366 }
};

/* The leap years from year 1 up to p_year, p_year included. */
static uint64_t _leap_years_through(uint64_t p_year) {
	return p_year / 4 - p_year / 100 + p_year / 400;
}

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

Dictionary _OS::get_datetime_from_unix_time(uint64_t unix_time_val) const {
	ERR_FAIL_COND_V((int64_t)unix_time_val < 0, Dictionary());

	uint64_t dayclock = unix_time_val % SECONDS_PER_DAY;
	uint64_t dayno = unix_time_val / SECONDS_PER_DAY;

	// The civil date of a day count, from eras of 400 years (146097 days)
	// that start on 1 March, so that the leap day ends each year.
	uint64_t z = dayno + 719468; // days from 0000-03-01 to 1970-01-01
	uint64_t era = z / 146097;
	uint64_t doe = z - era * 146097;
	uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	uint64_t mp = (5 * doy + 2) / 153;
	uint64_t day = doy - (153 * mp + 2) / 5 + 1;
	uint64_t month = mp < 10 ? mp + 3 : mp - 9;
	uint64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

	Dictionary timed;
	timed["hour"] = dayclock / 3600;
	timed["minute"] = (dayclock % 3600) / 60;
	timed["second"] = dayclock % 60;
	timed["year"] = year;
	timed["month"] = month;
	timed["day"] = day;
	timed["weekday"] = (dayno + EPOCH_WEEKDAY) % 7;
	return timed;
}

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
	ERR_FAIL_COND_V(month+1 > 12, 0);
	ERR_FAIL_COND_V(day > MONTH_DAYS_TABLE[LEAPYEAR(year)][month], 0);
	ERR_FAIL_COND_V(day < 1, 0);

	uint64_t secs = 0;
	if (year > EPOCH_YR) {
		uint64_t leap_days = _leap_years_through(year - 1) - _leap_years_through(EPOCH_YR - 1);
		secs = (uint64_t)(year - EPOCH_YR) * SECONDS_PER_COMMON_YEAR + leap_days * SECONDS_PER_DAY;
	}
	secs += (uint64_t)DAYS_PAST_THIS_YEAR_TABLE[LEAPYEAR(year)][month] * SECONDS_PER_DAY;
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

void _OS::delay_usec(uint32_t p_usec) const {
	OS::get_singleton()->delay_usec(p_usec);
}

void _OS::delay_msec(uint32_t p_msec) const {
	OS::get_singleton()->delay_usec(p_msec * 1000);
}

uint32_t _OS::get_ticks_msec() const {
	return (uint32_t)OS::get_singleton()->get_ticks_msec();
}

uint32_t _OS::get_splash_tick_msec() const {
	return (uint32_t)OS::get_singleton()->get_splash_tick_msec();
}

String _OS::get_locale() const {
	return OS::get_singleton()->get_locale();
}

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
	OS::get_singleton()->dump_memory_to_file(p_file.utf8().get_data());
}

void _OS::dump_resources_to_file(const String &p_file) {
	OS::get_singleton()->dump_resources_to_file(p_file.utf8().get_data());
}

bool _OS::has_virtual_keyboard() const {
	return OS::get_singleton()->has_virtual_keyboard();
}

void _OS::show_virtual_keyboard(const String &p_existing_text) {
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

String _OS::get_system_dir(SystemDir p_dir) const {
	return OS::get_singleton()->get_system_dir((OS::SystemDir)p_dir);
}

String _OS::get_unique_ID() const {
	return OS::get_singleton()->get_unique_ID();
}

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
	int vram = 0;

	bool operator<(const _OSCoreBindImg &p_img) const { return vram == p_img.vram ? id < p_img.id : vram > p_img.vram; }
};

void _OS::print_all_textures_by_size() {
	List<_OSCoreBindImg> imgs;
	{
		List<Ref<Resource>> rsrc;
		ResourceCache::get_cached_resources(&rsrc);
		for (List<Ref<Resource>>::Element *E = rsrc.front(); E; E = E->next()) {
			Ref<Resource> res = E->get();
			if (!res->is_type("ImageTexture"))
				continue;

			_OSCoreBindImg img;
			img.size = res->call("get_size");
			img.fmt = res->call("get_format");
			img.path = res->get_path();
			img.id = res->get_instance_ID();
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

void _OS::print_resources_by_type(const StringArray &p_types) {
	Map<String, int> type_count;

	List<Ref<Resource>> resources;
	ResourceCache::get_cached_resources(&resources);
	StringArray::Read types = p_types.read();
	for (List<Ref<Resource>>::Element *E = resources.front(); E; E = E->next()) {
		Ref<Resource> r = E->get();
		bool found = false;
		for (int i = 0; i < p_types.size(); i++) {
			if (r->is_type(types[i])) {
				found = true;
				break;
			}
		}
		if (!found)
			continue;

		String type = r->get_type();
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

void _OS::_bind_methods() {
	ObjectTypeDB::bind_method("set_clipboard", &_OS::set_clipboard);
	ObjectTypeDB::bind_method("get_clipboard", &_OS::get_clipboard);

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
	ObjectTypeDB::bind_method("execute", &_OS::execute, Array());
	ObjectTypeDB::bind_method("kill", &_OS::kill);
	ObjectTypeDB::bind_method("shell_open", &_OS::shell_open);
	ObjectTypeDB::bind_method("get_process_ID", &_OS::get_process_ID);

	ObjectTypeDB::bind_method("get_environment", &_OS::get_environment);
	ObjectTypeDB::bind_method("has_environment", &_OS::has_environment);
	ObjectTypeDB::bind_method("get_name", &_OS::get_name);
	ObjectTypeDB::bind_method("get_cmdline_args", &_OS::get_cmdline_args);
	ObjectTypeDB::bind_method("get_main_loop", &_OS::get_main_loop);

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
	ObjectTypeDB::bind_method("alert", &_OS::alert, "Alert!");
	ObjectTypeDB::bind_method("set_thread_name", &_OS::set_thread_name);
	ObjectTypeDB::bind_method("set_use_vsync", &_OS::set_use_vsync);
	ObjectTypeDB::bind_method("is_vsync_enabled", &_OS::is_vsync_enabled);
	ObjectTypeDB::bind_method("get_engine_version", &_OS::get_engine_version);
	ObjectTypeDB::bind_method("set_exit_code", &_OS::set_exit_code);
	ObjectTypeDB::bind_method("get_exit_code", &_OS::get_exit_code);

	BIND_CONSTANT(DAY_SUNDAY);
	BIND_CONSTANT(DAY_MONDAY);
	BIND_CONSTANT(DAY_TUESDAY);
	BIND_CONSTANT(DAY_WEDNESDAY);
	BIND_CONSTANT(DAY_THURSDAY);
	BIND_CONSTANT(DAY_FRIDAY);
	BIND_CONSTANT(DAY_SATURDAY);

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

	BIND_CONSTANT(SCREEN_ORIENTATION_LANDSCAPE);
	BIND_CONSTANT(SCREEN_ORIENTATION_PORTRAIT);
	BIND_CONSTANT(SCREEN_ORIENTATION_REVERSE_LANDSCAPE);
	BIND_CONSTANT(SCREEN_ORIENTATION_REVERSE_PORTRAIT);
	BIND_CONSTANT(SCREEN_ORIENTATION_SENSOR_LANDSCAPE);
	BIND_CONSTANT(SCREEN_ORIENTATION_SENSOR_PORTRAIT);
	BIND_CONSTANT(SCREEN_ORIENTATION_SENSOR);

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
	singleton = this;
}

/* ----------------------------------------------------------------- _File */

Error _File::open_encrypted(const String &p_path, int p_mode_flags, const Vector<uint8_t> &p_key) {
	close();
	ERR_FAIL_COND_V(p_key.size() != 32, ERR_INVALID_PARAMETER);
	Error err = open(p_path, p_mode_flags);
	if (err != OK)
		return err;
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	err = fae->open_and_parse(f, p_key, p_mode_flags == WRITE ? FileAccessEncrypted::MODE_WRITE : FileAccessEncrypted::MODE_READ);
	return _take_wrapper(fae, err);
}

Error _File::open_encrypted_with_pass(const String &p_path, int p_mode_flags, const String &p_pass) {
	// The password's key is the 32 hexadecimal digits of its MD5, never refused.
	close();
	Error err = open(p_path, p_mode_flags);
	if (err != OK)
		return err;
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	err = fae->open_and_parse_password(f, p_pass, p_mode_flags == WRITE ? FileAccessEncrypted::MODE_WRITE : FileAccessEncrypted::MODE_READ);
	return _take_wrapper(fae, err);
}

/* On a failure the wrapper goes and the object ends closed (which deletes the
 * plain handle); else the wrapper becomes the handle and owns the plain one. */
Error _File::_take_wrapper(FileAccessEncrypted *p_wrapper, Error p_err) {
	if (p_err != OK) {
		memdelete(p_wrapper);
		close();
		return p_err;
	}
	f = p_wrapper;
	return OK;
}

Error _File::open(const String &p_path, int p_mode_flags) {
	close();
	Error err = OK;
	f = FileAccess::open(p_path, p_mode_flags, &err);
	if (f)
		f->set_endian_swap(endian_swap);
	return err;
}

void _File::close() {
	if (f)
		memdelete(f);
	f = nullptr;
}

bool _File::is_open() const {
	return f != nullptr;
}

void _File::seek(int64_t p_position) {
	ERR_FAIL_COND(!f);
	f->seek(p_position);
}

void _File::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);
	f->seek_end(p_position);
}

uint64_t _File::get_pos() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_pos();
}

uint64_t _File::get_len() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_len();
}

bool _File::eof_reached() const {
	ERR_FAIL_COND_V(!f, false);
	return f->eof_reached();
}

uint8_t _File::get_8() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_8();
}

uint16_t _File::get_16() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_16();
}

uint32_t _File::get_32() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_32();
}

uint64_t _File::get_64() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_64();
}

float _File::get_float() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_float();
}

double _File::get_double() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_double();
}

real_t _File::get_real() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_real();
}

ByteArray _File::get_buffer(int p_length) const {
	ByteArray data;
	ERR_FAIL_COND_V(!f, data);
	ERR_FAIL_COND_V(p_length<0, data);
	if (p_length == 0)
		return data;

	// A length from the file itself must not size the array beyond what the
	// file holds; one byte more still meets the end, as the full read would.
	int capacity = p_length;
	uint64_t file_len = f->get_len();
	if (file_len > 0) {
		uint64_t pos = f->get_pos();
		uint64_t left = pos < file_len ? file_len - pos : 0;
		if (left < (uint64_t)p_length)
			capacity = (int)left + 1;
	}

	Error err = data.resize(capacity);
	ERR_FAIL_COND_V(err!=OK, data);

	ByteArray::Write w = data.write();
	int len = f->get_buffer(w.ptr(), capacity);
	ERR_FAIL_COND_V(len < 0, DVector<uint8_t>());
	w = ByteArray::Write();

	if (len < capacity)
		data.resize(len);
	return data;
}

String _File::get_line() const {
	ERR_FAIL_COND_V(!f, String());
	return f->get_line();
}

String _File::get_as_text() const {
	ERR_FAIL_COND_V(!f, String());

	String text;
	uint64_t original_pos = f->get_pos();
	f->seek(0);

	String l = get_line();
	while (!eof_reached()) {
		text += l + "\n";
		l = get_line();
	}
	text += l;

	f->seek(original_pos);
	return text;
}

String _File::get_md5(const String &p_path) const {
	return FileAccess::get_md5(p_path);
}

String _File::get_sha256(const String &p_path) const {
	return FileAccess::get_sha256(p_path);
}

void _File::set_endian_swap(bool p_swap) {
	endian_swap = p_swap;
	if (f)
		f->set_endian_swap(p_swap);
}

bool _File::get_endian_swap() {
	return endian_swap;
}

Error _File::get_error() const {
	if (!f)
		return ERR_UNCONFIGURED;
	return f->get_error();
}

Variant _File::get_var() const {
	ERR_FAIL_COND_V(!f, Variant());

	int len = (int)get_32();
	ByteArray buff = get_buffer(len);
	ERR_FAIL_COND_V(buff.size() != len, Variant());

	ByteArray::Read r = buff.read();
	Variant v;
	Error err = decode_variant(v, r.ptr(), len);
	ERR_FAIL_COND_V(err!=OK, Variant());
	return v;
}

Vector<String> _File::get_csv_line(String p_delim) const {
	ERR_FAIL_COND_V(!f, Vector<String>());
	return f->get_csv_line(p_delim);
}

void _File::store_8(uint8_t p_dest) {
	ERR_FAIL_COND(!f);
	f->store_8(p_dest);
}

void _File::store_16(uint16_t p_dest) {
	ERR_FAIL_COND(!f);
	f->store_16(p_dest);
}

void _File::store_32(uint32_t p_dest) {
	ERR_FAIL_COND(!f);
	f->store_32(p_dest);
}

void _File::store_64(uint64_t p_dest) {
	ERR_FAIL_COND(!f);
	f->store_64(p_dest);
}

void _File::store_float(float p_dest) {
	ERR_FAIL_COND(!f);
	f->store_float(p_dest);
}

void _File::store_double(double p_dest) {
	ERR_FAIL_COND(!f);
	f->store_double(p_dest);
}

void _File::store_real(real_t p_real) {
	ERR_FAIL_COND(!f);
	f->store_real(p_real);
}

void _File::store_string(const String &p_string) {
	ERR_FAIL_COND(!f);
	f->store_string(p_string);
}

void _File::store_line(const String &p_string) {
	ERR_FAIL_COND(!f);
	f->store_line(p_string);
}

void _File::store_pascal_string(const String &p_string) {
	ERR_FAIL_COND(!f);
	f->store_pascal_string(p_string);
}

String _File::get_pascal_string() {
	ERR_FAIL_COND_V(!f, "");
	return f->get_pascal_string();
}

void _File::store_buffer(const ByteArray &p_buffer) {
	ERR_FAIL_COND(!f);
	int len = p_buffer.size();
	if (len == 0)
		return;
	ByteArray::Read r = p_buffer.read();
	f->store_buffer(r.ptr(), len);
}

void _File::store_var(const Variant &p_var) {
	ERR_FAIL_COND(!f);

	int len;
	Error err = encode_variant(p_var, nullptr, len);
	ERR_FAIL_COND(err != OK);

	ByteArray buff;
	ERR_FAIL_COND(buff.resize(len) != OK);
	ByteArray::Write w = buff.write();
	err = encode_variant(p_var, w.ptr(), len);
	ERR_FAIL_COND(err != OK);
	w = ByteArray::Write();

	store_32(len);
	store_buffer(buff);
}

bool _File::file_exists(const String &p_name) const {
	return FileAccess::exists(p_name);
}

void _File::_bind_methods() {
	ObjectTypeDB::bind_method("open_encrypted", &_File::open_encrypted);
	ObjectTypeDB::bind_method("open_encrypted_with_pass", &_File::open_encrypted_with_pass);
	ObjectTypeDB::bind_method("open", &_File::open);
	ObjectTypeDB::bind_method("close", &_File::close);
	ObjectTypeDB::bind_method("is_open", &_File::is_open);
	ObjectTypeDB::bind_method("seek", &_File::seek);
	ObjectTypeDB::bind_method("seek_end", &_File::seek_end, 0);
	ObjectTypeDB::bind_method("get_pos", &_File::get_pos);
	ObjectTypeDB::bind_method("get_len", &_File::get_len);
	ObjectTypeDB::bind_method("eof_reached", &_File::eof_reached);
	ObjectTypeDB::bind_method("get_8", &_File::get_8);
	ObjectTypeDB::bind_method("get_16", &_File::get_16);
	ObjectTypeDB::bind_method("get_32", &_File::get_32);
	ObjectTypeDB::bind_method("get_64", &_File::get_64);
	ObjectTypeDB::bind_method("get_float", &_File::get_float);
	ObjectTypeDB::bind_method("get_double", &_File::get_double);
	ObjectTypeDB::bind_method("get_real", &_File::get_real);
	ObjectTypeDB::bind_method("get_buffer", &_File::get_buffer);
	ObjectTypeDB::bind_method("get_line", &_File::get_line);
	ObjectTypeDB::bind_method("get_as_text", &_File::get_as_text);
	ObjectTypeDB::bind_method("get_md5", &_File::get_md5);
	ObjectTypeDB::bind_method("get_sha256", &_File::get_sha256);
	ObjectTypeDB::bind_method("get_endian_swap", &_File::get_endian_swap);
	ObjectTypeDB::bind_method("set_endian_swap", &_File::set_endian_swap);
	ObjectTypeDB::bind_method("get_error", &_File::get_error);
	ObjectTypeDB::bind_method("get_var", &_File::get_var);
	ObjectTypeDB::bind_method("get_csv_line", &_File::get_csv_line, ",");

	ObjectTypeDB::bind_method("store_8", &_File::store_8);
	ObjectTypeDB::bind_method("store_16", &_File::store_16);
	ObjectTypeDB::bind_method("store_32", &_File::store_32);
	ObjectTypeDB::bind_method("store_64", &_File::store_64);
	ObjectTypeDB::bind_method("store_float", &_File::store_float);
	ObjectTypeDB::bind_method("store_double", &_File::store_double);
	ObjectTypeDB::bind_method("store_real", &_File::store_real);
	ObjectTypeDB::bind_method("store_buffer", &_File::store_buffer);
	ObjectTypeDB::bind_method("store_line", &_File::store_line);
	ObjectTypeDB::bind_method("store_string", &_File::store_string);
	ObjectTypeDB::bind_method("store_var", &_File::store_var);

	ObjectTypeDB::bind_method("store_pascal_string", &_File::store_pascal_string);
	ObjectTypeDB::bind_method("get_pascal_string", &_File::get_pascal_string);

	ObjectTypeDB::bind_method("file_exists", &_File::file_exists);

	BIND_CONSTANT(READ);
	BIND_CONSTANT(WRITE);
	BIND_CONSTANT(READ_WRITE);
	BIND_CONSTANT(WRITE_READ);
}

_File::_File() {
}

_File::~_File() {
	close();
}

/* ------------------------------------------------------------ _Directory */

Error _Directory::open(const String &p_path) {
	Error err = ERR_UNAVAILABLE; // left so when no handle can be made for the path's kind
	DirAccess *alt = DirAccess::open(p_path, &err);
	if (!alt)
		return err;
	if (d)
		memdelete(d);
	d = alt;
	return OK;
}

bool _Directory::list_dir_begin() {
	ERR_FAIL_COND_V(!d, false);
	return d->list_dir_begin();
}

String _Directory::get_next() {
	ERR_FAIL_COND_V(!d, "");
	return d->get_next();
}

bool _Directory::current_is_dir() const {
	ERR_FAIL_COND_V(!d, false);
	return d->current_is_dir();
}

void _Directory::list_dir_end() {
	ERR_FAIL_COND(!d);
	d->list_dir_end();
}

int _Directory::get_drive_count() {
	ERR_FAIL_COND_V(!d, 0);
	return d->get_drive_count();
}

String _Directory::get_drive(int p_drive) {
	ERR_FAIL_COND_V(!d, "");
	return d->get_drive(p_drive);
}

Error _Directory::change_dir(String p_dir) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return d->change_dir(p_dir);
}

String _Directory::get_current_dir() {
	ERR_FAIL_COND_V(!d, "");
	return d->get_current_dir();
}

/* Runs one operation on the handle that serves p_path: the object's own for a
 * relative path, else a handle of the path's kind made for the call alone. */
template <class R, class F>
static R _with_dir_for(DirAccess *p_own, const String &p_path, R p_unavailable, F p_op) {
	if (p_path.is_rel_path())
		return p_op(p_own);
	DirAccess *da = DirAccess::create_for_path(p_path);
	ERR_FAIL_COND_V(!da, p_unavailable);
	R ret = p_op(da);
	memdelete(da);
	return ret;
}

Error _Directory::make_dir(String p_dir) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return _with_dir_for(d, p_dir, ERR_UNAVAILABLE, [&](DirAccess *p_da) { return p_da->make_dir(p_dir); });
}

Error _Directory::make_dir_recursive(String p_dir) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return _with_dir_for(d, p_dir, ERR_UNAVAILABLE, [&](DirAccess *p_da) { return p_da->make_dir_recursive(p_dir); });
}

bool _Directory::file_exists(String p_file) {
	ERR_FAIL_COND_V(!d, false);
	// Absolute paths go through the file layer, which also finds packed files.
	if (!p_file.is_rel_path())
		return FileAccess::exists(p_file);
	return d->file_exists(p_file);
}

bool _Directory::dir_exists(String p_dir) {
	ERR_FAIL_COND_V(!d, false);
	return _with_dir_for(d, p_dir, false, [&](DirAccess *p_da) { return p_da->dir_exists(p_dir); });
}

int _Directory::get_space_left() {
	ERR_FAIL_COND_V(!d, 0);
	return (int)(d->get_space_left() / 1024 * 1024);
}

Error _Directory::copy(String p_from, String p_to) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return d->copy(p_from, p_to);
}

Error _Directory::rename(String p_from, String p_to) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return _with_dir_for(d, p_from, ERR_UNAVAILABLE, [&](DirAccess *p_da) { return p_da->rename(p_from, p_to); });
}

Error _Directory::remove(String p_name) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return _with_dir_for(d, p_name, ERR_UNAVAILABLE, [&](DirAccess *p_da) { return p_da->remove(p_name); });
}

void _Directory::_bind_methods() {
	ObjectTypeDB::bind_method("open", &_Directory::open);
	ObjectTypeDB::bind_method("list_dir_begin", &_Directory::list_dir_begin);
	ObjectTypeDB::bind_method("get_next", &_Directory::get_next);
	ObjectTypeDB::bind_method("current_is_dir", &_Directory::current_is_dir);
	ObjectTypeDB::bind_method("list_dir_end", &_Directory::list_dir_end);
	ObjectTypeDB::bind_method("get_drive_count", &_Directory::get_drive_count);
	ObjectTypeDB::bind_method("get_drive", &_Directory::get_drive);
	ObjectTypeDB::bind_method("change_dir", &_Directory::change_dir);
	ObjectTypeDB::bind_method("get_current_dir", &_Directory::get_current_dir);
	ObjectTypeDB::bind_method("make_dir", &_Directory::make_dir);
	ObjectTypeDB::bind_method("make_dir_recursive", &_Directory::make_dir_recursive);
	ObjectTypeDB::bind_method("file_exists", &_Directory::file_exists);
	ObjectTypeDB::bind_method("dir_exists", &_Directory::dir_exists);
	ObjectTypeDB::bind_method("get_space_left", &_Directory::get_space_left);
	ObjectTypeDB::bind_method("copy", &_Directory::copy);
	ObjectTypeDB::bind_method("rename", &_Directory::rename);
	ObjectTypeDB::bind_method("remove", &_Directory::remove);
}

_Directory::_Directory() {
	d = DirAccess::create(DirAccess::ACCESS_RESOURCES);
}

_Directory::~_Directory() {
	if (d)
		memdelete(d);
}

/* -------------------------------------------------------- _ResourceLoader */

_ResourceLoader *_ResourceLoader::singleton = nullptr;

Ref<ResourceInteractiveLoader> _ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint) {
	return ResourceLoader::load_interactive(p_path, p_type_hint);
}

RES _ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache) {
	return ResourceLoader::load(p_path, p_type_hint, p_no_cache);
}

Ref<ResourceImportMetadata> _ResourceLoader::load_import_metadata(const String &p_path) {
	return ResourceLoader::load_import_metadata(p_path);
}

static DVector<String> _string_list_to_array(const List<String> &p_list) {
	DVector<String> ret;
	for (const List<String>::Element *E = p_list.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

DVector<String> _ResourceLoader::get_recognized_extensions_for_type(const String &p_type) {
	List<String> exts;
	ResourceLoader::get_recognized_extensions_for_type(p_type, &exts);
	return _string_list_to_array(exts);
}

void _ResourceLoader::set_abort_on_missing_resources(bool p_abort) {
	ResourceLoader::set_abort_on_missing_resources(p_abort);
}

StringArray _ResourceLoader::get_dependencies(const String &p_path) {
	List<String> deps;
	ResourceLoader::get_dependencies(p_path, &deps);
	return _string_list_to_array(deps);
}

bool _ResourceLoader::has(const String &p_path) {
	String local = Globals::get_singleton() ? Globals::get_singleton()->localize_path(p_path) : p_path;
	return ResourceCache::has(local);
}

void _ResourceLoader::_bind_methods() {
	ObjectTypeDB::bind_method("load_interactive:ResourceInteractiveLoader", &_ResourceLoader::load_interactive, "");
	ObjectTypeDB::bind_method("load:Resource", &_ResourceLoader::load, "", false);
	ObjectTypeDB::bind_method("load_import_metadata:ResourceImportMetadata", &_ResourceLoader::load_import_metadata);
	ObjectTypeDB::bind_method("get_recognized_extensions_for_type", &_ResourceLoader::get_recognized_extensions_for_type);
	ObjectTypeDB::bind_method("set_abort_on_missing_resources", &_ResourceLoader::set_abort_on_missing_resources);
	ObjectTypeDB::bind_method("get_dependencies", &_ResourceLoader::get_dependencies);
	ObjectTypeDB::bind_method("has", &_ResourceLoader::has);
}

_ResourceLoader::_ResourceLoader() {
	singleton = this;
}

/* --------------------------------------------------------- _ResourceSaver */

_ResourceSaver *_ResourceSaver::singleton = nullptr;

Error _ResourceSaver::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);
	return ResourceSaver::save(p_path, p_resource, p_flags);
}

DVector<String> _ResourceSaver::get_recognized_extensions(const RES &p_resource) {
	ERR_FAIL_COND_V(p_resource.is_null(), DVector<String>());
	List<String> exts;
	ResourceSaver::get_recognized_extensions(p_resource, &exts);
	return _string_list_to_array(exts);
}

void _ResourceSaver::_bind_methods() {
	ObjectTypeDB::bind_method("save", &_ResourceSaver::save, 0);
	ObjectTypeDB::bind_method("get_recognized_extensions", &_ResourceSaver::get_recognized_extensions);

	BIND_CONSTANT(FLAG_RELATIVE_PATHS);
	BIND_CONSTANT(FLAG_BUNDLE_RESOURCES);
	BIND_CONSTANT(FLAG_CHANGE_PATH);
	BIND_CONSTANT(FLAG_OMIT_EDITOR_PROPERTIES);
	BIND_CONSTANT(FLAG_SAVE_BIG_ENDIAN);
	BIND_CONSTANT(FLAG_COMPRESS);
}

_ResourceSaver::_ResourceSaver() {
	singleton = this;
}

/* -------------------------------------------------------------- _Geometry */

_Geometry *_Geometry::singleton = nullptr;

static Array _planes_to_array(const DVector<Plane> &p_planes) {
	Array ret;
	ret.resize(p_planes.size());
	DVector<Plane>::Read r = p_planes.read();
	for (int i = 0; i < p_planes.size(); i++)
		ret[i] = r[i];
	return ret;
}

static DVector<Vector3> _hit_and_normal(bool p_hit, const Vector3 &p_res, const Vector3 &p_norm) {
	DVector<Vector3> r;
	if (!p_hit)
		return r;
	r.resize(2);
	r.set(0, p_res);
	r.set(1, p_norm);
	return r;
}

Array _Geometry::build_box_planes(const Vector3 &p_extents) {
	return _planes_to_array(Geometry::build_box_planes(p_extents));
}

Array _Geometry::build_cylinder_planes(float p_radius, float p_height, int p_sides, int p_axis) {
	return _planes_to_array(Geometry::build_cylinder_planes(p_radius, p_height, p_sides, Vector3::Axis(p_axis)));
}

Array _Geometry::build_capsule_planes(float p_radius, float p_height, int p_sides, int p_lats, int p_axis) {
	return _planes_to_array(Geometry::build_capsule_planes(p_radius, p_height, p_sides, p_lats, Vector3::Axis(p_axis)));
}

real_t _Geometry::segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos, real_t p_circle_radius) {
	return Geometry::segment_intersects_circle(p_from, p_to, p_circle_pos, p_circle_radius);
}

Variant _Geometry::segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b) {
	Vector2 result;
	if (Geometry::segment_intersects_segment_2d(p_from_a, p_to_a, p_from_b, p_to_b, &result))
		return result;
	return Variant();
}

DVector<Vector2> _Geometry::get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2) {
	Vector2 r1, r2;
	Geometry::get_closest_points_between_segments_2d(p1, q1, p2, q2, r1, r2);
	DVector<Vector2> r;
	r.resize(2);
	r.set(0, r1);
	r.set(1, r2);
	return r;
}

DVector<Vector3> _Geometry::get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2) {
	Vector3 r1, r2;
	Geometry::get_closest_points_between_segments(p1, p2, q1, q2, r1, r2);
	DVector<Vector3> r;
	r.resize(2);
	r.set(0, r1);
	r.set(1, r2);
	return r;
}

Vector3 _Geometry::get_closest_point_to_segment(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b) {
	Vector3 s[2] = { p_a, p_b };
	return Geometry::get_closest_point_to_segment(p_point, s);
}

int _Geometry::get_uv84_normal_bit(const Vector3 &p_vector) {
	return Geometry::get_uv84_normal_bit(p_vector);
}

Variant _Geometry::ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2) {
	Vector3 res;
	if (Geometry::ray_intersects_triangle(p_from, p_dir, p_v0, p_v1, p_v2, &res))
		return res;
	return Variant();
}

Variant _Geometry::segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2) {
	Vector3 res;
	if (Geometry::segment_intersects_triangle(p_from, p_to, p_v0, p_v1, p_v2, &res))
		return res;
	return Variant();
}

bool _Geometry::point_is_inside_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) const {
	return Geometry::is_point_in_triangle(s, a, b, c);
}

DVector<Vector3> _Geometry::segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius) {
	Vector3 res, norm;
	bool hit = Geometry::segment_intersects_sphere(p_from, p_to, p_sphere_pos, p_sphere_radius, &res, &norm);
	return _hit_and_normal(hit, res, norm);
}

DVector<Vector3> _Geometry::segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, float p_height, float p_radius) {
	Vector3 res, norm;
	bool hit = Geometry::segment_intersects_cylinder(p_from, p_to, p_height, p_radius, &res, &norm);
	return _hit_and_normal(hit, res, norm);
}

DVector<Vector3> _Geometry::segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Vector<Plane> &p_planes) {
	Vector3 res, norm;
	bool hit = Geometry::segment_intersects_convex(p_from, p_to, p_planes.ptr(), p_planes.size(), &res, &norm);
	return _hit_and_normal(hit, res, norm);
}

Vector<int> _Geometry::triangulate_polygon(const Vector<Vector2> &p_polygon) {
	Vector<int> triangles;
	if (!Triangulate::triangulate(p_polygon, triangles))
		return Vector<int>();
	return triangles;
}

Dictionary _Geometry::make_atlas(const Vector<Size2> &p_rects) {
	Vector<Point2i> rects;
	rects.resize(p_rects.size());
	for (int i = 0; i < p_rects.size(); i++)
		rects[i] = Point2i(real_to_int32_wrap(p_rects[i].x), real_to_int32_wrap(p_rects[i].y));

	Vector<Point2i> result;
	Point2i size;
	Geometry::make_atlas(rects, result, size);

	Vector<Vector2> points;
	points.resize(result.size());
	for (int i = 0; i < result.size(); i++)
		points[i] = Vector2(result[i].x, result[i].y);

	Dictionary ret;
	ret["points"] = points;
	ret["size"] = Size2(size.x, size.y);
	return ret;
}

void _Geometry::_bind_methods() {
	ObjectTypeDB::bind_method("build_box_planes", &_Geometry::build_box_planes);
	ObjectTypeDB::bind_method("build_cylinder_planes", &_Geometry::build_cylinder_planes, Vector3::AXIS_Z);
	ObjectTypeDB::bind_method("build_capsule_planes", &_Geometry::build_capsule_planes, Vector3::AXIS_Z);
	ObjectTypeDB::bind_method("segment_intersects_circle", &_Geometry::segment_intersects_circle);
	ObjectTypeDB::bind_method("segment_intersects_segment_2d", &_Geometry::segment_intersects_segment_2d);
	ObjectTypeDB::bind_method("get_closest_points_between_segments_2d", &_Geometry::get_closest_points_between_segments_2d);
	ObjectTypeDB::bind_method("get_closest_points_between_segments", &_Geometry::get_closest_points_between_segments);
	ObjectTypeDB::bind_method("get_closest_point_to_segment", &_Geometry::get_closest_point_to_segment);
	ObjectTypeDB::bind_method("get_uv84_normal_bit", &_Geometry::get_uv84_normal_bit);
	ObjectTypeDB::bind_method("ray_intersects_triangle", &_Geometry::ray_intersects_triangle);
	ObjectTypeDB::bind_method("segment_intersects_triangle", &_Geometry::segment_intersects_triangle);
	ObjectTypeDB::bind_method("segment_intersects_sphere", &_Geometry::segment_intersects_sphere);
	ObjectTypeDB::bind_method("segment_intersects_cylinder", &_Geometry::segment_intersects_cylinder);
	ObjectTypeDB::bind_method("segment_intersects_convex", &_Geometry::segment_intersects_convex);
	ObjectTypeDB::bind_method("point_is_inside_triangle", &_Geometry::point_is_inside_triangle);
	ObjectTypeDB::bind_method("triangulate_polygon", &_Geometry::triangulate_polygon);
	ObjectTypeDB::bind_method("make_atlas", &_Geometry::make_atlas);
}

_Geometry::_Geometry() {
	singleton = this;
}

/* ------------------------------------------------------------- _Marshalls */

_Marshalls *_Marshalls::singleton = nullptr;

// The text's characters, one byte each (their low 8 bits), for the decoder.
static Vector<uint8_t> _low_bytes(const String &p_str) {
	Vector<uint8_t> bytes;
	int n = p_str.length();
	bytes.resize(n);
	const CharType *c = p_str.c_str();
	uint8_t *w = bytes.ptr();
	for (int i = 0; i < n; i++)
		w[i] = (uint8_t)c[i];
	return bytes;
}

static String _encode_base64(const uint8_t *p_src, int64_t p_len) {
	Vector<char> text;
	text.resize((int)(p_len / 3 * 4 + 5));
	int64_t n = base64_encode(text.ptr(), p_src, p_len);
	return String(text.ptr()).substr(0, (int)n);
}

String _Marshalls::variant_to_base64(const Variant &p_var) {
	int len;
	Error err = encode_variant(p_var, nullptr, len);
	ERR_FAIL_COND_V(err != OK, "");

	Vector<uint8_t> buff;
	buff.resize(len);
	err = encode_variant(p_var, buff.ptr(), len);
	ERR_FAIL_COND_V(err != OK, "");

	return _encode_base64(buff.ptr(), len);
}

Variant _Marshalls::base64_to_variant(const String &p_str) {
	Vector<uint8_t> src = _low_bytes(p_str);
	int64_t n = src.size();
	Vector<uint8_t> buf;
	buf.resize((int)(n / 4 * 3 + 1));
	int64_t len = base64_decode(buf.ptr(), src.ptr(), n);

	// A text that does not decode comes out negative, which decode_variant refuses.
	Variant v;
	Error err = decode_variant(v, buf.ptr(), (int)len);
	ERR_FAIL_COND_V(err!=OK, Variant());
	return v;
}

String _Marshalls::raw_to_base64(const DVector<uint8_t> &p_arr) {
	DVector<uint8_t>::Read r = p_arr.read();
	return _encode_base64(r.ptr(), p_arr.size());
}

DVector<uint8_t> _Marshalls::base64_to_raw(const String &p_str) {
	Vector<uint8_t> src = _low_bytes(p_str);
	int64_t n = src.size();
	DVector<uint8_t> buf;
	buf.resize((int)(n / 4 * 3 + 1));
	int64_t len;
	{
		DVector<uint8_t>::Write w = buf.write();
		len = base64_decode(w.ptr(), src.ptr(), n);
	}
	if (len < 0) {
		ERR_PRINT("Condition ' len < 0 ' is true.");
		return DVector<uint8_t>();
	}
	buf.resize((int)len);
	return buf;
}

String _Marshalls::utf8_to_base64(const String &p_str) {
	CharString cstr = p_str.utf8();
	return _encode_base64((const uint8_t *)cstr.get_data(), cstr.length());
}

String _Marshalls::base64_to_utf8(const String &p_str) {
	Vector<uint8_t> src = _low_bytes(p_str);
	int64_t n = src.size();
	Vector<uint8_t> buf;
	buf.resize((int)(n / 4 * 3 + 2));
	int64_t len = base64_decode(buf.ptr(), src.ptr(), n);
	if (len < 0) {
		ERR_PRINT("Condition ' len < 0 ' is true.");
		return String();
	}
	buf[(int)len] = 0;
	return String::utf8((const char *)buf.ptr());
}

void _Marshalls::_bind_methods() {
	ObjectTypeDB::bind_method("variant_to_base64:String", &_Marshalls::variant_to_base64);
	ObjectTypeDB::bind_method("base64_to_variant:Variant", &_Marshalls::base64_to_variant);
	ObjectTypeDB::bind_method("raw_to_base64:String", &_Marshalls::raw_to_base64);
	ObjectTypeDB::bind_method("base64_to_raw:RawArray", &_Marshalls::base64_to_raw);
	ObjectTypeDB::bind_method("utf8_to_base64:String", &_Marshalls::utf8_to_base64);
	ObjectTypeDB::bind_method("base64_to_utf8:String", &_Marshalls::base64_to_utf8);
}

/* ---------------------------------------------------------------- _Mutex */

void _Mutex::lock() {
	ERR_FAIL_COND(!mutex);
	mutex->lock();
}

Error _Mutex::try_lock() {
	ERR_FAIL_COND_V(!mutex, ERR_UNAVAILABLE);
	return mutex->try_lock();
}

void _Mutex::unlock() {
	ERR_FAIL_COND(!mutex);
	mutex->unlock();
}

void _Mutex::_bind_methods() {
	ObjectTypeDB::bind_method("lock", &_Mutex::lock);
	ObjectTypeDB::bind_method("try_lock", &_Mutex::try_lock);
	ObjectTypeDB::bind_method("unlock", &_Mutex::unlock);
}

_Mutex::_Mutex() {
	mutex = Mutex::create(true);
}

_Mutex::~_Mutex() {
	if (mutex)
		memdelete(mutex);
}

/* ------------------------------------------------------------- _Semaphore */

Error _Semaphore::wait() {
	ERR_FAIL_COND_V(!semaphore, ERR_UNAVAILABLE);
	return semaphore->wait();
}

Error _Semaphore::post() {
	ERR_FAIL_COND_V(!semaphore, ERR_UNAVAILABLE);
	return semaphore->post();
}

void _Semaphore::_bind_methods() {
	ObjectTypeDB::bind_method("wait", &_Semaphore::wait);
	ObjectTypeDB::bind_method("post", &_Semaphore::post);
}

_Semaphore::_Semaphore() {
	semaphore = Semaphore::create();
}

_Semaphore::~_Semaphore() {
	if (semaphore)
		memdelete(semaphore);
}

/* ---------------------------------------------------------------- _Thread */

void _Thread::_clear_target() {
	target_ref = Ref<Reference>();
	target_id = 0;
	method_name = StringName();
	user_data = Variant();
}

void _Thread::_start_func(void *ud) {
	Ref<_Thread> *tud = (Ref<_Thread> *)ud;
	Ref<_Thread> t = *tud;
	memdelete(tud);

	Thread::set_name(t->method_name);

	// A plain object may have been freed since start: it is looked up here,
	// just before the call, and never touched when gone.
	Object *target = t->target_ref.is_valid() ? (Object *)t->target_ref.ptr() : ObjectDB::get_instance(t->target_id);
	if (!target) {
		t->result = Variant();
		ERR_PRINT("Method/Function Failed.");
		return;
	}
	Variant::CallError ce;
	const Variant *arg[1] = { &t->user_data };
	t->result = target->call(t->method_name, arg, 1, ce);
	if (ce.error != Variant::CallError::CALL_OK) {
		ERR_PRINT("Method/Function Failed.");
	}
}

Error _Thread::start(Object *p_instance, const StringName &p_method, const Variant &p_userdata, int p_priority) {
	ERR_FAIL_COND_V(active, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(!p_instance, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_method==StringName(), ERR_INVALID_PARAMETER);
	ERR_FAIL_INDEX_V(p_priority, 3, ERR_INVALID_PARAMETER);

	result = Variant();
	method_name = p_method;
	Reference *ref = p_instance->cast_to<Reference>();
	if (ref)
		target_ref = Ref<Reference>(ref);
	target_id = p_instance->get_instance_ID();
	user_data = p_userdata;
	active = true;

	Ref<_Thread> *ud = memnew(Ref<_Thread>(this));

	Thread::Settings s;
	s.priority = (Thread::Priority)p_priority;
	thread = Thread::create(_start_func, ud, s);
	if (!thread) {
		active = false;
		_clear_target();
		memdelete(ud);
		return ERR_CANT_CREATE;
	}
	return OK;
}

String _Thread::get_id() const {
	if (!thread)
		return String();
	char buf[24];
	snprintf(buf, sizeof(buf), "%" PRIu64, (uint64_t)thread->get_ID());
	return String(buf);
}

bool _Thread::is_active() const {
	return active;
}

Variant _Thread::wait_to_finish() {
	ERR_FAIL_COND_V(!thread, Variant());
	ERR_FAIL_COND_V(!active, Variant());
	Thread::wait_to_finish(thread);
	Variant r = result;
	active = false;
	_clear_target();
	memdelete(thread);
	thread = nullptr;
	return r;
}

void _Thread::_bind_methods() {
	ObjectTypeDB::bind_method("start", &_Thread::start, Variant(), PRIORITY_NORMAL);
	ObjectTypeDB::bind_method("get_id", &_Thread::get_id);
	ObjectTypeDB::bind_method("is_active", &_Thread::is_active);
	ObjectTypeDB::bind_method("wait_to_finish", &_Thread::wait_to_finish);

	BIND_CONSTANT(PRIORITY_LOW);
	BIND_CONSTANT(PRIORITY_NORMAL);
	BIND_CONSTANT(PRIORITY_HIGH);
}

_Thread::_Thread() {
}

_Thread::~_Thread() {
	if (!thread)
		return;
	// Started and never waited for. The body holds a reference while it runs,
	// so it has returned by now: join and free the platform thread, unless
	// this runs on that thread itself (the body let the last reference go),
	// which cannot join itself and lets the system reclaim it instead.
	if (Thread::get_caller_ID() == thread->get_ID())
		Thread::detach(thread);
	else
		Thread::wait_to_finish(thread);
	memdelete(thread);
	thread = nullptr;
}
