/* The script-facing core classes: the singletons _OS (the OS layer: clocks,
 * dates, processes, settings, display stubs and diagnostics), _Geometry,
 * _Marshalls (Base64 forms of values, bytes and text), _ResourceLoader and
 * _ResourceSaver; and the classes scripts create: _File and _Directory (one
 * handle each), _Thread (one method run on a platform thread), _Mutex and
 * _Semaphore. Each keeps no state beyond the platform object it owns; every
 * check for a missing one reports and returns a default. */
#ifndef CORE_BIND_H
#define CORE_BIND_H

#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/math/geometry.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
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

/* The resource registries for scripts: plain forwarding, lists turned into
 * string arrays. */
class _ResourceLoader : public Object {
	OBJ_TYPE(_ResourceLoader, Object);

protected:
	static void _bind_methods();
	static _ResourceLoader *singleton;

public:
	static _ResourceLoader *get_singleton() { return singleton; }
	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "");
	RES load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false);
	Ref<ResourceImportMetadata> load_import_metadata(const String &p_path);
	DVector<String> get_recognized_extensions_for_type(const String &p_type);
	void set_abort_on_missing_resources(bool p_abort);
	StringArray get_dependencies(const String &p_path);
	/* Only a cached resource counts: the path is localized, then looked up. */
	bool has(const String &p_path);

	_ResourceLoader();
};

class _ResourceSaver : public Object {
	OBJ_TYPE(_ResourceSaver, Object);

protected:
	static void _bind_methods();
	static _ResourceSaver *singleton;

public:
	enum SaverFlags {
		FLAG_RELATIVE_PATHS = 1,
		FLAG_BUNDLE_RESOURCES = 2,
		FLAG_CHANGE_PATH = 4,
		FLAG_OMIT_EDITOR_PROPERTIES = 8,
		FLAG_SAVE_BIG_ENDIAN = 16,
		FLAG_COMPRESS = 32,
	};

	static _ResourceSaver *get_singleton() { return singleton; }

	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags);
	DVector<String> get_recognized_extensions(const RES &p_resource);

	_ResourceSaver();
};

/* The geometry routines with script values in and out: a miss is Nil, an
 * empty Vector3Array or -1, as each method's result type allows. */
class _Geometry : public Object {
	OBJ_TYPE(_Geometry, Object);

	static _Geometry *singleton;

protected:
	static void _bind_methods();

public:
	static _Geometry *get_singleton() { return singleton; }

	Array build_box_planes(const Vector3 &p_extents);
	Array build_cylinder_planes(float p_radius, float p_height, int p_sides, int p_axis = Vector3::AXIS_Z);
	Array build_capsule_planes(float p_radius, float p_height, int p_sides, int p_lats, int p_axis = Vector3::AXIS_Z);
	real_t segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos, real_t p_circle_radius);
	Variant segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b);
	DVector<Vector2> get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2);
	DVector<Vector3> get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2);
	Vector3 get_closest_point_to_segment(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b);
	int get_uv84_normal_bit(const Vector3 &p_vector);

	Variant ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2);
	Variant segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2);
	bool point_is_inside_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) const;

	DVector<Vector3> segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius);
	DVector<Vector3> segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, float p_height, float p_radius);
	DVector<Vector3> segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Vector<Plane> &p_planes);

	Vector<int> triangulate_polygon(const Vector<Vector2> &p_polygon);
	/* Sizes are truncated toward zero with every float defined (NaN gives 0). */
	Dictionary make_atlas(const Vector<Size2> &p_rects);

	_Geometry();
};

/* Base64 text of values (through the binary encoding), of bytes and of UTF-8
 * text. Text that does not decode is reported and gives an empty result. */
class _Marshalls : public Reference {
	OBJ_TYPE(_Marshalls, Reference);

	static _Marshalls *singleton;

protected:
	static void _bind_methods();

public:
	static _Marshalls *get_singleton() { return singleton; }

	String variant_to_base64(const Variant &p_var);
	Variant base64_to_variant(const String &p_str);

	String raw_to_base64(const DVector<uint8_t> &p_arr);
	DVector<uint8_t> base64_to_raw(const String &p_str);

	String utf8_to_base64(const String &p_str);
	String base64_to_utf8(const String &p_str);

	_Marshalls() { singleton = this; }
	~_Marshalls() { singleton = nullptr; }
};

/* A recursive lock for scripts. */
class _Mutex : public Reference {
	OBJ_TYPE(_Mutex, Reference);
	Mutex *mutex;

	static void _bind_methods();

public:
	void lock();
	Error try_lock();
	void unlock();

	_Mutex();
	~_Mutex();
};

/* A counting semaphore for scripts, starting at 0. */
class _Semaphore : public Reference {
	OBJ_TYPE(_Semaphore, Reference);
	Semaphore *semaphore;

	static void _bind_methods();

public:
	Error wait();
	Error post();

	_Semaphore();
	~_Semaphore();
};

/* Runs target.method(user_data) on a platform thread. The running body holds
 * a counted reference to this object; a Reference target is held counted too,
 * any other target by instance id and looked up on the thread just before the
 * call, so a target freed meanwhile is never touched. */
class _Thread : public Reference {
	OBJ_TYPE(_Thread, Reference);

protected:
	Variant result;
	Variant user_data;
	volatile bool active = false;
	Ref<Reference> target_ref;
	uint32_t target_id = 0;
	StringName method_name;
	Thread *thread = nullptr;

	static void _bind_methods();
	static void _start_func(void *ud);

	void _clear_target();

public:
	enum Priority {
		PRIORITY_LOW,
		PRIORITY_NORMAL,
		PRIORITY_HIGH
	};

	Error start(Object *p_instance, const StringName &p_method, const Variant &p_userdata = Variant(), int p_priority = PRIORITY_NORMAL);
	String get_id() const;
	bool is_active() const;
	Variant wait_to_finish();

	_Thread();
	~_Thread();
};

#endif // CORE_BIND_H
