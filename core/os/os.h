/* The operating-system layer: the one process-wide object through which the
 * engine reaches the platform. Exactly one instance exists, of the platform's
 * concrete class; its constructor registers it as the singleton. The base gives
 * a headless default to everything a platform may leave alone and keeps the
 * settings that start-up and the main loop share; only the last-error text is
 * shared between threads (under the global lock). */
#ifndef OS_H
#define OS_H

#include <cstdarg>

#include "core/list.h"
#include "core/math/math_2d.h"
#include "core/math/math_defs.h"
#include "core/typedefs.h"
#include "core/ustring.h"
#include "core/vector.h"

class MainLoop;
class Object;
class Image;
class Dictionary;

class OS {
	static OS *singleton;

	String exec_path;
	List<String> cmdline;
	char *last_error = nullptr;

	Error _dialog_read_answer(String *r_answer);

protected:
	/* Frees what this object holds in the engine's memory, for finalize_core:
	 * the object itself outlives the pools. */
	void _release_core_data();

public:
	enum ErrorType : int {
		ERROR_TYPE_ERROR = 0,
		ERROR_TYPE_WARNING = 1,
		ERROR_TYPE_SCRIPT = 2,
	};

	enum MouseMode {
		MOUSE_MODE_VISIBLE = 0,
		MOUSE_MODE_HIDDEN = 1,
		MOUSE_MODE_CAPTURED = 2,
	};

	enum ScreenOrientation {
		SCREEN_ORIENTATION_LANDSCAPE = 0,
		SCREEN_ORIENTATION_PORTRAIT = 1,
		SCREEN_ORIENTATION_REVERSE_LANDSCAPE = 2,
		SCREEN_ORIENTATION_REVERSE_PORTRAIT = 3,
		SCREEN_ORIENTATION_SENSOR_LANDSCAPE = 4,
		SCREEN_ORIENTATION_SENSOR_PORTRAIT = 5,
		SCREEN_ORIENTATION_SENSOR = 6,
	};

	enum SystemDir {
		SYSTEM_DIR_DESKTOP = 0,
		SYSTEM_DIR_DCIM = 1,
		SYSTEM_DIR_DOCUMENTS = 2,
		SYSTEM_DIR_DOWNLOADS = 3,
		SYSTEM_DIR_MOVIES = 4,
		SYSTEM_DIR_MUSIC = 5,
		SYSTEM_DIR_PICTURES = 6,
		SYSTEM_DIR_RINGTONES = 7,
	};

	enum CursorShape {
		CURSOR_ARROW = 0,
		CURSOR_IBEAM,
		CURSOR_POINTING_HAND,
		CURSOR_CROSS,
		CURSOR_WAIT,
		CURSOR_BUSY,
		CURSOR_DRAG,
		CURSOR_CAN_DROP,
		CURSOR_FORBIDDEN,
		CURSOR_VSIZE,
		CURSOR_HSIZE,
		CURSOR_BDIAGSIZE,
		CURSOR_FDIAGSIZE,
		CURSOR_MOVE,
		CURSOR_VSPLIT,
		CURSOR_HSPLIT,
		CURSOR_HELP,
		CURSOR_MAX
	};

	/* The Latin keyboard layouts get_latin_keyboard_variant answers. */
	enum LatinKeyboardVariant {
		LATIN_KEYBOARD_QWERTY = 0,
		LATIN_KEYBOARD_QWERTZ = 1,
		LATIN_KEYBOARD_AZERTY = 2,
		LATIN_KEYBOARD_QZERTY = 3,
		LATIN_KEYBOARD_DVORAK = 4,
		LATIN_KEYBOARD_NEO = 5,
	};

	struct VideoMode {
		int width;
		int height;
		bool fullscreen;
		bool resizable;
		bool borderless_window;

		VideoMode(int p_width = 1024, int p_height = 600, bool p_fullscreen = false, bool p_resizable = true,
		        bool p_borderless_window = false)
		    : width(p_width), height(p_height), fullscreen(p_fullscreen), resizable(p_resizable),
		      borderless_window(p_borderless_window) {}
	};

	struct Date {
		int year = 0; // the full year
		int month = 0; // 1 to 12
		int day = 0; // of the month
		int weekday = 0; // 0 is Sunday
		bool dst = false;
	};

	struct Time {
		int hour = 0;
		int minute = 0;
		int second = 0;
	};

	struct TimeZoneInfo {
		int bias = 0; // minutes east of UTC
		String name;
	};

	/* Fields that start-up and the main loop read and write directly. */
	String custom_level;
	int iterations_per_second = 60;
	bool keep_screen_on = true;
	bool low_processor_usage_mode = false;
	bool verbose_stdout = false;
	String local_clipboard;
	uint64_t frames_drawn = 0;
	uint32_t frame_delay_msec = 0;
	uint64_t splash_tick_msec = 0;
	bool no_window = false;
	int exit_code = 0;
	int orientation = SCREEN_ORIENTATION_LANDSCAPE;
	float fps = 1.0f;
	int target_fps = 0;
	float time_scale = 1.0f;
	bool pixel_snap = false;
	bool allow_hidpi = true;
	uint64_t fixed_frames = 0;
	uint64_t idle_frames = 0;
	bool in_fixed = false;
	int render_thread_mode = 1;

	static OS *get_singleton() { return singleton; }

	virtual int get_video_driver_count() const = 0;
	virtual const char *get_video_driver_name(int p_driver) const = 0;
	virtual VideoMode get_default_video_mode() const = 0;
	virtual int get_audio_driver_count() const = 0;
	virtual const char *get_audio_driver_name(int p_driver) const = 0;

	/* initialize_core installs the platform's factories and pools before anything
	 * else runs; finalize_core takes the pools down after everything is gone. */
	virtual void initialize_core() = 0;
	virtual void initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) = 0;
	virtual void set_main_loop(MainLoop *p_main_loop) = 0;
	virtual void delete_main_loop() = 0;
	virtual void finalize() = 0;
	virtual void finalize_core() = 0;

	virtual void set_cmdline(const char *p_execpath, const List<String> &p_args);

	/* The format is always a literal of the engine: outside text travels as an argument. */
	virtual void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
	        const char *p_rationale, ErrorType p_type = ERROR_TYPE_ERROR);
	virtual void print(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	virtual void printerr(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	virtual void vprint(const char *p_format, va_list p_list, bool p_stderr = false) __attribute__((format(printf, 2, 0))) = 0;
	virtual void alert(const String &p_alert, const String &p_title = "ALERT!") = 0;
	/* Blocking: the next line with its line end (the last line may lack one);
	 * empty only once the input has ended, so an empty line reads as "\n". */
	virtual String get_stdin_string(bool p_block = true) = 0;

	/* The text stays valid until the next set or clear. */
	virtual void set_last_error(const char *p_error);
	virtual const char *get_last_error() const;
	virtual void clear_last_error();

	virtual void set_mouse_mode(MouseMode p_mode);
	virtual MouseMode get_mouse_mode() const;
	virtual void warp_mouse_pos(const Point2 &p_to) { (void)p_to; }
	virtual Point2 get_mouse_pos() const = 0;
	virtual int get_mouse_button_state() const = 0;
	virtual void set_window_title(const String &p_title) = 0;

	virtual void set_clipboard(const String &p_text);
	virtual String get_clipboard() const;

	virtual void set_video_mode(const VideoMode &p_video_mode, int p_screen = 0) = 0;
	virtual VideoMode get_video_mode(int p_screen = 0) const = 0;
	virtual void get_fullscreen_mode_list(List<VideoMode> *p_list, int p_screen = 0) const = 0;

	virtual int get_screen_count() const { return 1; }
	virtual int get_current_screen() const { return 0; }
	virtual void set_current_screen(int p_screen) { (void)p_screen; }
	virtual Point2 get_screen_position(int p_screen = 0) const;
	virtual Size2 get_screen_size(int p_screen = 0) const;
	virtual int get_screen_dpi(int p_screen = 0) const;
	virtual Point2 get_window_position() const { return Vector2(); }
	virtual void set_window_position(const Point2 &p_position) { (void)p_position; }
	virtual Size2 get_window_size() const = 0;
	virtual void set_window_size(const Size2 p_size) { (void)p_size; }
	virtual void set_window_fullscreen(bool p_enabled) { (void)p_enabled; }
	virtual bool is_window_fullscreen() const { return true; }
	virtual void set_window_resizable(bool p_enabled) { (void)p_enabled; }
	virtual bool is_window_resizable() const { return false; }
	virtual void set_window_minimized(bool p_enabled) { (void)p_enabled; }
	virtual bool is_window_minimized() const { return false; }
	virtual void set_window_maximized(bool p_enabled) { (void)p_enabled; }
	virtual bool is_window_maximized() const { return true; }
	virtual void request_attention() {}
	virtual void set_borderless_window(int p_borderless) { (void)p_borderless; }
	virtual bool get_borderless_window() { return false; }

	virtual void set_iterations_per_second(int p_fps);
	virtual int get_iterations_per_second() const;
	/* A negative cap is no cap. */
	virtual void set_target_fps(int p_fps);
	virtual float get_target_fps() const;
	virtual float get_frames_per_second() const { return fps; }

	virtual void set_keep_screen_on(bool p_enabled);
	virtual bool is_keep_screen_on() const;
	virtual void set_low_processor_usage_mode(bool p_enabled);
	virtual bool is_in_low_processor_usage_mode() const;

	virtual String get_installed_templates_path() const { return ""; }
	virtual String get_executable_path() const;

	/* Runs a program with its arguments, each passed as it is. */
	virtual Error execute(const String &p_path, const List<String> &p_arguments, bool p_blocking,
	        ProcessID *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr) = 0;
	virtual Error kill(const ProcessID &p_pid) = 0;
	virtual int get_process_ID() const;

	virtual Error shell_open(String p_uri);
	virtual Error set_cwd(const String &p_cwd);

	virtual bool has_environment(const String &p_var) const = 0;
	virtual String get_environment(const String &p_var) const = 0;

	virtual String get_name() = 0;
	virtual List<String> get_cmdline_args() const { return cmdline; }
	virtual String get_model_name() const;

	virtual MainLoop *get_main_loop() const = 0;

	virtual void yield();

	virtual Date get_date(bool p_utc = false) const = 0;
	virtual Time get_time(bool p_utc = false) const = 0;
	virtual TimeZoneInfo get_time_zone_info() const = 0;
	virtual uint64_t get_unix_time() const;
	virtual uint64_t get_system_time_secs() const;

	/* The engine's own pauses (frame pacing, a worker's steps): the whole
	 * time, through a quit request, which they must outlast to shut down. */
	virtual void delay_usec(uint32_t p_usec) const = 0;
	/* A script's delay: as delay_usec, but a quit request ends it at once,
	 * on any thread, and one asked for after the request does not sleep.
	 * False when the request ended it. */
	virtual bool delay_usec_until_quit(uint32_t p_usec) const;
	virtual uint64_t get_ticks_usec() const = 0;
	/* Whether the engine has been asked to quit (on the server, by SIGINT or
	 * SIGTERM): from then on no wait a script can start blocks (blocking
	 * stream calls, delays, script semaphores, a blocking execute, name
	 * look-ups). Any thread may ask; the platform sets it. */
	virtual bool is_quit_requested() const { return false; }
	uint64_t get_ticks_msec() const { return get_ticks_usec() / 1000; }
	uint64_t get_splash_tick_msec() const { return splash_tick_msec; }

	virtual bool can_draw() const = 0;

	virtual bool has_virtual_keyboard() const { return false; }
	/* True only while an input singleton exists and emulates a touch screen. */
	virtual bool has_touchscreen_ui_hint() const;
	virtual void show_virtual_keyboard(const String &p_existing_text, const Rect2 &p_screen_rect = Rect2()) {
		(void)p_existing_text;
		(void)p_screen_rect;
	}
	virtual void hide_virtual_keyboard() {}

	virtual void set_cursor_shape(CursorShape p_shape) = 0;

	virtual bool get_swap_ok_cancel() { return false; }
	virtual void dump_memory_to_file(const char *p_file);
	virtual void dump_resources_to_file(const char *p_file);
	virtual void print_resources_in_use(bool p_short = false);
	/* One line per live resource: its id and class, ":", its name, " - " and
	 * its path; to the file named, else to the standard output. */
	virtual void print_all_resources(String p_to_file = "");

	virtual uint64_t get_static_memory_usage() const;
	virtual uint64_t get_static_memory_peak_usage() const;
	virtual uint64_t get_dynamic_memory_usage() const;
	virtual uint64_t get_free_static_memory() const;

	virtual String get_locale() const;
	/* The folder that "user://" stands for. */
	virtual String get_data_dir() const;
	/* The folder that "res://" stands for. */
	virtual String get_resource_dir() const;
	/* Whether p_path names a file another user owns in a folder every user may
	 * write (such as the temporary folder): anyone could have put it there. */
	virtual bool is_foreign_file_in_shared_dir(const String &p_path) const;
	virtual String get_system_dir(SystemDir p_dir) const;

	virtual void set_no_window_mode(bool p_enable);
	virtual bool is_no_window_mode_enabled() const;

	virtual void set_screen_orientation(ScreenOrientation p_orientation);
	ScreenOrientation get_screen_orientation() const { return (ScreenOrientation)orientation; }

	virtual void enable_for_stealing_focus(ProcessID p_pid) { (void)p_pid; }
	virtual void move_window_to_foreground() {}
	virtual void debug_break();

	virtual void make_rendering_thread() {}
	virtual void release_rendering_thread() {}
	virtual void swap_buffers() {}

	virtual void set_icon(const Image &p_icon) { (void)p_icon; }

	virtual int get_exit_code() const;
	virtual void set_exit_code(int p_code);

	virtual int get_processor_count() const;
	virtual String get_unique_ID() const;

	virtual Error native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track);
	virtual bool native_video_is_playing() const { return false; }
	virtual void native_video_pause() {}
	virtual void native_video_unpause() {}
	virtual void native_video_stop() {}

	virtual bool can_use_threads() const { return true; }

	/* Console dialogs on the standard streams. Both give FAILED when standard
	 * input ends before an answer. */
	virtual Error dialog_show(String p_title, String p_description, Vector<String> p_buttons, Object *p_obj, String p_callback);
	virtual Error dialog_input_text(String p_title, String p_description, String p_partial, Object *p_obj, String p_callback);

	virtual int get_latin_keyboard_variant() const { return 0; }
	virtual bool is_joy_known(int p_device) {
		(void)p_device;
		return true;
	}
	virtual String get_joy_guid(int p_device) const;
	virtual void set_context(int p_context) { (void)p_context; }
	virtual void set_use_vsync(bool p_enable) { (void)p_enable; }
	virtual bool is_vsync_enabled() const { return true; }
	/* Where get_data_dir's answer comes from (the settings and environment
	 * variables it is made of), for the report of a folder that cannot be
	 * made; empty when there is nothing to name. */
	virtual String get_data_dir_origin() const;

	bool is_stdout_verbose() const { return verbose_stdout; }
	uint32_t get_frame_delay() const { return frame_delay_msec; }
	void set_frame_delay(uint32_t p_msec) { frame_delay_msec = p_msec; }
	uint64_t get_frames_drawn() const { return frames_drawn; }
	float get_time_scale() const { return time_scale; }
	void set_time_scale(float p_scale) { time_scale = p_scale; }

	/* "major", "minor", "patch", "status", "revision" and "string", all text. */
	Dictionary get_engine_version() const;

	/* "application/name" with the characters no file name may hold turned into dashes. */
	String get_safe_application_name() const;
	/* Creates the user-data folder when it does not exist. */
	void _ensure_data_dir();

	OS();
	virtual ~OS();
};

#endif // OS_H
