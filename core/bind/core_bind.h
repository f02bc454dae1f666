/* The script-facing core classes: _OS, the one object through which scripts
 * reach the OS layer (clocks, dates, processes, settings, display stubs and
 * diagnostics), and _File and _Directory, which scripts create to work on one
 * file or directory handle each. They keep no state of their own beyond the
 * handle they own and the file's byte-order flag; every check for a missing
 * handle reports and returns a default. */
#ifndef CORE_BIND_H
#define CORE_BIND_H

#include "core/image.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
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
	void delay_usec(uint32_t p_usec) const;
	void delay_msec(uint32_t p_msec) const;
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

class FileAccessEncrypted;

class _File : public Reference {
	OBJ_TYPE(_File, Reference);

	FileAccess *f = nullptr;
	bool endian_swap = false;

	Error _take_wrapper(FileAccessEncrypted *p_wrapper, Error p_err);

protected:
	static void _bind_methods();

public:
	enum ModeFlags {
		READ = FileAccess::READ,
		WRITE = FileAccess::WRITE,
		READ_WRITE = FileAccess::READ_WRITE,
		WRITE_READ = FileAccess::WRITE_READ,
	};

	/* A key that is not 32 bytes is refused before the file is touched. */
	Error open_encrypted(const String &p_path, int p_mode_flags, const Vector<uint8_t> &p_key);
	Error open_encrypted_with_pass(const String &p_path, int p_mode_flags, const String &p_pass);

	/* Closes the open file first, so a failed open leaves the object closed. */
	Error open(const String &p_path, int p_mode_flags);
	void close();
	bool is_open() const;

	void seek(int64_t p_position);
	void seek_end(int64_t p_position = 0);
	uint64_t get_pos() const;
	uint64_t get_len() const;
	bool eof_reached() const;

	uint8_t get_8() const;
	uint16_t get_16() const;
	uint32_t get_32() const;
	uint64_t get_64() const;
	float get_float() const;
	double get_double() const;
	real_t get_real() const;

	/* At most the bytes the file still holds, plus one to meet its end. */
	ByteArray get_buffer(int p_length) const;
	String get_line() const;
	/* The whole file from its first byte; the position is kept. */
	String get_as_text() const;

	String get_md5(const String &p_path) const;
	String get_sha256(const String &p_path) const;

	/* Kept across opens: every handle an open obtains gets it. */
	void set_endian_swap(bool p_swap);
	bool get_endian_swap();

	Error get_error() const;

	/* A 32-bit length in the file's byte order, then the value's encoding. */
	Variant get_var() const;
	Vector<String> get_csv_line(String p_delim = ",") const;

	void store_8(uint8_t p_dest);
	void store_16(uint16_t p_dest);
	void store_32(uint32_t p_dest);
	void store_64(uint64_t p_dest);
	void store_float(float p_dest);
	void store_double(double p_dest);
	void store_real(real_t p_real);

	void store_string(const String &p_string);
	void store_line(const String &p_string);

	virtual void store_pascal_string(const String &p_string);
	virtual String get_pascal_string();

	void store_buffer(const ByteArray &p_buffer);
	void store_var(const Variant &p_var);

	bool file_exists(const String &p_name) const;

	_File();
	virtual ~_File();
};

class _Directory : public Reference {
	OBJ_TYPE(_Directory, Reference);

protected:
	DirAccess *d = nullptr; // null only where the platform has no directory factory

	static void _bind_methods();

public:
	/* Keeps the current handle when the path cannot be opened. */
	Error open(const String &p_path);

	bool list_dir_begin();
	String get_next();
	bool current_is_dir() const;
	void list_dir_end();

	int get_drive_count();
	String get_drive(int p_drive);

	Error change_dir(String p_dir);
	String get_current_dir();

	/* An absolute path is served by a handle of its own kind, made for the
	 * call; a relative one by this object's handle. */
	Error make_dir(String p_dir);
	Error make_dir_recursive(String p_dir);

	bool file_exists(String p_file);
	bool dir_exists(String p_dir);

	/* Rounded down to whole KiB, cut to 32 bits. */
	int get_space_left();

	Error copy(String p_from, String p_to);
	Error rename(String p_from, String p_to);
	Error remove(String p_name);

	_Directory();
	virtual ~_Directory();
};

#endif // CORE_BIND_H
