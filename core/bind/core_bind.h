/* The script-facing core classes. Here the singleton _OS (the OS layer:
 * clocks, dates, processes, settings, display stubs and diagnostics); beside
 * it, each in its own file pair and included here for the registration:
 * _File and _Directory, _ResourceLoader and _ResourceSaver, _Geometry,
 * _Marshalls, and _Thread, _Mutex and _Semaphore. Each keeps no state beyond
 * the platform object it owns; every check for a missing one reports and
 * returns a default. */
#ifndef CORE_BIND_H
#define CORE_BIND_H

#include "core/bind/core_bind_file.h"
#include "core/bind/core_bind_geometry.h"
#include "core/bind/core_bind_marshalls.h"
#include "core/bind/core_bind_resources.h"
#include "core/bind/core_bind_threads.h"
#include "core/image.h"
#include "core/os/os.h"
#include "core/reference.h"

class _OS : public Object {
	OBJ_TYPE(_OS, Object);

protected:
	static _OS *singleton;
	static void _bind_methods();

public:
	enum ScreenOrientation : int {
		SCREEN_ORIENTATION_LANDSCAPE = OS::SCREEN_ORIENTATION_LANDSCAPE,
		SCREEN_ORIENTATION_PORTRAIT = OS::SCREEN_ORIENTATION_PORTRAIT,
		SCREEN_ORIENTATION_REVERSE_LANDSCAPE = OS::SCREEN_ORIENTATION_REVERSE_LANDSCAPE,
		SCREEN_ORIENTATION_REVERSE_PORTRAIT = OS::SCREEN_ORIENTATION_REVERSE_PORTRAIT,
		SCREEN_ORIENTATION_SENSOR_LANDSCAPE = OS::SCREEN_ORIENTATION_SENSOR_LANDSCAPE,
		SCREEN_ORIENTATION_SENSOR_PORTRAIT = OS::SCREEN_ORIENTATION_SENSOR_PORTRAIT,
		SCREEN_ORIENTATION_SENSOR = OS::SCREEN_ORIENTATION_SENSOR,
	};

	enum SystemDir : int {
		SYSTEM_DIR_DESKTOP = OS::SYSTEM_DIR_DESKTOP,
		SYSTEM_DIR_DCIM = OS::SYSTEM_DIR_DCIM,
		SYSTEM_DIR_DOCUMENTS = OS::SYSTEM_DIR_DOCUMENTS,
		SYSTEM_DIR_DOWNLOADS = OS::SYSTEM_DIR_DOWNLOADS,
		SYSTEM_DIR_MOVIES = OS::SYSTEM_DIR_MOVIES,
		SYSTEM_DIR_MUSIC = OS::SYSTEM_DIR_MUSIC,
		SYSTEM_DIR_PICTURES = OS::SYSTEM_DIR_PICTURES,
		SYSTEM_DIR_RINGTONES = OS::SYSTEM_DIR_RINGTONES,
	};

	enum Weekday {
		DAY_SUNDAY,
		DAY_MONDAY,
		DAY_TUESDAY,
		DAY_WEDNESDAY,
		DAY_THURSDAY,
		DAY_FRIDAY,
		DAY_SATURDAY
	};

	enum Month {
		MONTH_JANUARY = 1,
		MONTH_FEBRUARY,
		MONTH_MARCH,
		MONTH_APRIL,
		MONTH_MAY,
		MONTH_JUNE,
		MONTH_JULY,
		MONTH_AUGUST,
		MONTH_SEPTEMBER,
		MONTH_OCTOBER,
		MONTH_NOVEMBER,
		MONTH_DECEMBER
	};

	static _OS *get_singleton() { return singleton; }

	void set_clipboard(const String &p_text);
	String get_clipboard() const;

	void set_video_mode(const Size2 &p_size, bool p_fullscreen, bool p_resizeable, int p_screen = 0);
	Size2 get_video_mode(int p_screen = 0) const;
	bool is_video_mode_fullscreen(int p_screen = 0) const;
	bool is_video_mode_resizable(int p_screen = 0) const;
	Array get_fullscreen_mode_list(int p_screen = 0) const;

	virtual int get_screen_count() const;
	virtual int get_current_screen() const;
	virtual void set_current_screen(int p_screen);
	virtual Point2 get_screen_position(int p_screen = 0) const;
	virtual Size2 get_screen_size(int p_screen = 0) const;
	virtual int get_screen_dpi(int p_screen = 0) const;
	virtual Point2 get_window_position() const;
	virtual void set_window_position(const Point2 &p_position);
	virtual Size2 get_window_size() const;
	virtual void set_window_size(const Size2 &p_size);
	virtual void set_window_fullscreen(bool p_enabled);
	virtual bool is_window_fullscreen() const;
	virtual void set_window_resizable(bool p_enabled);
	virtual bool is_window_resizable() const;
	virtual void set_window_minimized(bool p_enabled);
	virtual bool is_window_minimized() const;
	virtual void set_window_maximized(bool p_enabled);
	virtual bool is_window_maximized() const;
	virtual void request_attention();
	virtual void set_borderless_window(bool p_borderless);
	virtual bool get_borderless_window() const;

	void set_screen_orientation(ScreenOrientation p_orientation);
	ScreenOrientation get_screen_orientation() const;
	void set_keep_screen_on(bool p_enabled);
	bool is_keep_screen_on() const;

	void set_iterations_per_second(int p_ips);
	int get_iterations_per_second() const;
	void set_target_fps(int p_fps);
	float get_target_fps() const;
	void set_time_scale(float p_scale);
	float get_time_scale();

	bool has_touchscreen_ui_hint() const;
	void set_window_title(const String &p_title);
	void set_low_processor_usage_mode(bool p_enabled);
	bool is_in_low_processor_usage_mode() const;

	int get_processor_count() const;
	String get_executable_path() const;
	/* -1 when the OS layer fails; the output array then holds one empty text. */
	int execute(const String &p_path, const StringArray &p_arguments, bool p_blocking, Array p_output = Array());
	Error kill(int p_pid);
	Error shell_open(String p_uri);
	int get_process_ID() const;

	String get_environment(const String &p_var) const;
	bool has_environment(const String &p_var) const;
	String get_name() const;
	StringArray get_cmdline_args();
	Object *get_main_loop() const;

	Dictionary get_datetime(bool p_utc = false) const;
	Dictionary get_date(bool p_utc = false) const;
	Dictionary get_time(bool p_utc = false) const;
	Dictionary get_time_zone_info() const;
	uint64_t get_unix_time() const;
	/* Both conversions read and give UTC, in closed form over any argument. */
	Dictionary get_datetime_from_unix_time(uint64_t unix_time_val) const;
	uint64_t get_unix_time_from_datetime(Dictionary p_datetime) const;
	uint64_t get_system_time_secs() const;

	void set_icon(const Image &p_icon);
	void delay_usec(int p_usec) const;
	void delay_msec(int p_msec) const;
	uint32_t get_ticks_msec() const;
	uint32_t get_splash_tick_msec() const;
	String get_locale() const;
	String get_latin_keyboard_variant() const;
	String get_model_name() const;
	String get_custom_level() const;

	bool can_draw() const;
	int get_frames_drawn();
	bool is_stdout_verbose() const;
	bool can_use_threads() const;
	bool is_debug_build() const;

	/* The code the process ends with, for a script that ends it on a fault. */
	void set_exit_code(int p_code);
	int get_exit_code() const;

	void dump_memory_to_file(const String &p_file);
	void dump_resources_to_file(const String &p_file);
	bool has_virtual_keyboard() const;
	void show_virtual_keyboard(const String &p_existing_text = "");
	void hide_virtual_keyboard();
	void print_resources_in_use(bool p_short = false);
	void print_all_resources(const String &p_to_file = "");

	int get_static_memory_usage() const;
	int get_static_memory_peak_usage() const;
	int get_dynamic_memory_usage() const;

	String get_data_dir() const;
	String get_system_dir(SystemDir p_dir) const;
	String get_unique_ID() const;
	bool is_ok_left_and_cancel_right() const;
	float get_frames_per_second() const;

	/* One line per texture, largest first, and one per class tally. */
	void print_all_textures_by_size();
	void print_resources_by_type(const StringArray &p_types);

	Error native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track);
	bool native_video_is_playing();
	void native_video_pause();
	void native_video_unpause();
	void native_video_stop();

	String get_scancode_string(uint32_t p_code) const;
	bool is_scancode_unicode(uint32_t p_unicode) const;
	int find_scancode_from_string(const String &p_code) const;

	void set_use_file_access_save_and_swap(bool p_enable);
	void alert(const String &p_alert, const String &p_title = "Alert!");
	Error set_thread_name(const String &p_name);
	void set_use_vsync(bool p_enable);
	bool is_vsync_enabled() const;
	Dictionary get_engine_version() const;

	// Not bound: scripts read the mouse through the input layer.
	Point2 get_mouse_pos() const;
	int get_mouse_button_state() const;

	_OS();
};

#endif // CORE_BIND_H
