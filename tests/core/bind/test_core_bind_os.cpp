// The script-facing OS: its method table and constants, what each call hands
// the OS layer and brings back (over the test OS), programs run through it
// without a shell, and the kill refusals.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/method_bind.h"
#include "core/os/keyboard.h"
#include "core/os/main_loop.h"
#include "core/os/thread.h"
#include "core/print_string.h"
#include "core/resource.h"
#include "tests/core/bind/bind_helpers.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

// Looks the singleton up afresh on each call rather than keeping the pointer, because
// DisplaySlotsAreVirtual has another object take its place for a while.
_OS *os() {
	return _OS::get_singleton();
}

/* Every bound method in the order the class binds it. */
const char *const bound_in_order[] = {
	"set_clipboard", "get_clipboard", "set_video_mode", "get_video_mode_size", "is_video_mode_fullscreen",
	"is_video_mode_resizable", "get_fullscreen_mode_list", "get_screen_count", "get_current_screen",
	"set_current_screen", "get_screen_position", "get_screen_size", "get_screen_dpi", "get_window_position",
	"set_window_position", "get_window_size", "set_window_size", "set_window_fullscreen", "is_window_fullscreen",
	"set_window_resizable", "is_window_resizable", "set_window_minimized", "is_window_minimized",
	"set_window_maximized", "is_window_maximized", "request_attention", "set_borderless_window",
	"get_borderless_window", "set_screen_orientation", "get_screen_orientation", "set_keep_screen_on",
	"is_keep_screen_on", "set_iterations_per_second", "get_iterations_per_second", "set_target_fps",
	"get_target_fps", "set_time_scale", "get_time_scale", "has_touchscreen_ui_hint", "set_window_title",
	"set_low_processor_usage_mode", "is_in_low_processor_usage_mode", "get_processor_count",
	"get_executable_path", "execute", "kill", "shell_open", "get_process_ID", "get_environment",
	"has_environment", "get_name", "get_cmdline_args", "get_main_loop", "get_datetime", "get_date", "get_time",
	"get_time_zone_info", "get_unix_time", "get_datetime_from_unix_time", "get_unix_time_from_datetime",
	"get_system_time_secs", "set_icon", "delay_usec", "delay_msec", "get_ticks_msec", "get_splash_tick_msec",
	"get_locale", "get_latin_keyboard_variant", "get_model_name", "get_custom_level", "can_draw",
	"get_frames_drawn", "is_stdout_verbose", "can_use_threads", "is_debug_build", "dump_memory_to_file",
	"dump_resources_to_file", "has_virtual_keyboard", "show_virtual_keyboard", "hide_virtual_keyboard",
	"print_resources_in_use", "print_all_resources", "get_static_memory_usage", "get_static_memory_peak_usage",
	"get_dynamic_memory_usage", "get_data_dir", "get_system_dir", "get_unique_ID", "is_ok_left_and_cancel_right",
	"get_frames_per_second", "print_all_textures_by_size", "print_resources_by_type", "native_video_play",
	"native_video_is_playing", "native_video_stop", "native_video_pause", "native_video_unpause",
	"get_scancode_string", "is_scancode_unicode", "find_scancode_from_string",
	"set_use_file_access_save_and_swap", "alert", "set_thread_name", "set_use_vsync", "is_vsync_enabled",
	"get_engine_version", "set_exit_code", "get_exit_code"
};

/* A script-facing OS whose screen count a subclass answers. */
class ScreenCountOS : public _OS {
public:
	_OS *published = nullptr; // what the singleton was before this took it over

	virtual int get_screen_count() const override { return 7; }
	virtual bool is_window_maximized() const override { return false; }

	// Puts the earlier singleton back, so that os() does not hand out a destroyed object after the
	// scope ends. It relies on the test having filled in published; left null, it would leave os()
	// returning null for the tests that follow.
	~ScreenCountOS() { singleton = published; }
};

/* A resource kind of the tests' own, to tally beside the base class. */
class TalliedResource : public Resource {
	// The type name registered here is the label the tally prints, so it has to match the
	// "TalliedResource: 1" lines in the test below.
	OBJ_TYPE(TalliedResource, Resource);
};

/* Stands in for the scene's texture class: what the texture listing asks of one. */
class ImageTexture : public Resource {
	OBJ_TYPE(ImageTexture, Resource);

protected:
	// Both getters are bound by name so that the listing can call them without knowing this C++
	// type. Without the bindings, the fields below could not be reached through the object system.
	static void _bind_methods() {
		ObjectTypeDB::bind_method("get_size", &ImageTexture::get_size);
		ObjectTypeDB::bind_method("get_format", &ImageTexture::get_format);
	}

public:
	Size2 size;
	int format = Image::FORMAT_RGBA;

	Size2 get_size() const { return size; }
	int get_format() const { return format; }
};

/* The lines print_line shows while this lives. */
struct PrintedLines {
	// The node that add_print_handler is given by address. It has to stay registered no longer
	// than this object lives, and the object must not be copied or moved meanwhile, since userdata
	// points back at it.
	PrintHandlerList entry;
	std::vector<std::string> lines;

	// A static function, since the handler takes a plain function pointer; p_self is the userdata
	// set in the constructor and leads back to the instance that collects the lines.
	static void _print(void *p_self, const String &p_string) {
		static_cast<PrintedLines *>(p_self)->lines.push_back(utf8(p_string));
	}
	PrintedLines() {
		entry.printfunc = _print;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~PrintedLines() { remove_print_handler(&entry); }
};

// The starting values double as the failure answer: exited stays false and code stays -1 when the
// wait fails or a signal ended the child.
struct ChildResult {
	bool exited = false;
	int code = -1;
};

// Blocks until the child ends and reaps it, so it works once per process id: a second wait on the
// same id finds no child and gives the default result. WEXITSTATUS means something only after
// WIFEXITED, hence the order of the condition.
ChildResult wait_for(int p_pid) {
	ChildResult r;
	int status = 0;
	if (waitpid(p_pid, &status, 0) == p_pid && WIFEXITED(status)) {
		r.exited = true;
		r.code = WEXITSTATUS(status);
	}
	return r;
}

} // namespace

TEST(ScriptOS, MethodsAreBoundInTableOrderAndTheMouseIsNot) {
	std::vector<std::string> by_id;
	std::vector<std::pair<int, std::string>> ids;
	for (const char *name : bound_in_order) {
		MethodBind *mb = ObjectTypeDB::get_method("_OS", name);
		ASSERT_NE(mb, nullptr) << name;
		ids.push_back({ mb->get_method_id(), name });
	}
	// Pairs sort by method id first, so a sorted copy equal to the original shows that the ids
	// rise in the order of the table. A method moved in the binding code without moving its name
	// in the table fails here.
	std::vector<std::pair<int, std::string>> sorted = ids;
	std::sort(sorted.begin(), sorted.end());
	EXPECT_EQ(sorted, ids);

	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list("_OS", &methods, true);
	// The last argument above leaves inherited methods out. Each name in the table was already
	// found, so an equal count means that nothing is bound beyond the table; a newly bound method
	// needs a row there.
	EXPECT_EQ(methods.size(), (int)(sizeof(bound_in_order) / sizeof(bound_in_order[0])));
	for (const char *hidden : { "get_video_mode", "get_mouse_pos", "get_mouse_button_state" })
		EXPECT_FALSE(ObjectTypeDB::has_method("_OS", hidden, true)) << hidden;
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("_OS"), "Object");
}

TEST(ScriptOS, DefaultsOfTheBoundMethods) {
	struct Row {
		const char *method;
		int arguments;
		std::vector<Variant> defaults; // of the trailing arguments, in argument order
	};
	const Row rows[] = {
		{ "set_video_mode", 4, { 0 } },
		{ "get_video_mode_size", 1, { 0 } },
		{ "is_video_mode_fullscreen", 1, { 0 } },
		{ "is_video_mode_resizable", 1, { 0 } },
		{ "get_fullscreen_mode_list", 1, { 0 } },
		{ "get_screen_position", 1, { 0 } },
		{ "get_screen_size", 1, { 0 } },
		{ "get_screen_dpi", 1, { 0 } },
		{ "execute", 4, { Array() } },
		{ "get_datetime", 1, { false } },
		{ "get_date", 1, { false } },
		{ "get_time", 1, { false } },
		{ "show_virtual_keyboard", 1, { "" } },
		{ "print_resources_in_use", 1, { false } },
		{ "print_all_resources", 1, { "" } },
		{ "alert", 2, { "Alert!" } },
		{ "native_video_play", 4, {} },
		{ "get_datetime_from_unix_time", 1, {} },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.method);
		MethodBind *mb = ObjectTypeDB::get_method("_OS", r.method);
		ASSERT_NE(mb, nullptr);
		EXPECT_EQ(mb->get_argument_count(), r.arguments);
		ASSERT_EQ(mb->get_default_argument_count(), (int)r.defaults.size());
		for (size_t i = 0; i < r.defaults.size(); i++) {
			// Default arguments are asked for by their position among all arguments, while the row
			// lists only the trailing ones. For execute, with 4 arguments and 1 default, the first
			// default is at 4 - 1 + 0 = 3.
			Variant def = mb->get_default_argument(r.arguments - (int)r.defaults.size() + (int)i);
			EXPECT_EQ(def.get_type(), r.defaults[i].get_type());
			// An array default is compared by type alone here; that the one of execute is empty is
			// checked in ExecuteWithoutAnOutputArrayLeavesNothingBehind.
			if (def.get_type() != Variant::ARRAY) {
				EXPECT_TRUE(def == r.defaults[i]);
			}
		}
	}
}

TEST(ScriptOS, ConstantsCarryTheirValues) {
	const std::pair<const char *, int> rows[] = {
		{ "DAY_SUNDAY", 0 }, { "DAY_MONDAY", 1 }, { "DAY_TUESDAY", 2 }, { "DAY_WEDNESDAY", 3 }, { "DAY_THURSDAY", 4 },
		{ "DAY_FRIDAY", 5 }, { "DAY_SATURDAY", 6 }, { "MONTH_JANUARY", 1 }, { "MONTH_FEBRUARY", 2 },
		{ "MONTH_MARCH", 3 }, { "MONTH_APRIL", 4 }, { "MONTH_MAY", 5 }, { "MONTH_JUNE", 6 }, { "MONTH_JULY", 7 },
		{ "MONTH_AUGUST", 8 }, { "MONTH_SEPTEMBER", 9 }, { "MONTH_OCTOBER", 10 }, { "MONTH_NOVEMBER", 11 },
		{ "MONTH_DECEMBER", 12 }, { "SCREEN_ORIENTATION_LANDSCAPE", 0 }, { "SCREEN_ORIENTATION_PORTRAIT", 1 },
		{ "SCREEN_ORIENTATION_REVERSE_LANDSCAPE", 2 }, { "SCREEN_ORIENTATION_REVERSE_PORTRAIT", 3 },
		{ "SCREEN_ORIENTATION_SENSOR_LANDSCAPE", 4 }, { "SCREEN_ORIENTATION_SENSOR_PORTRAIT", 5 },
		{ "SCREEN_ORIENTATION_SENSOR", 6 }, { "SYSTEM_DIR_DESKTOP", 0 }, { "SYSTEM_DIR_DCIM", 1 },
		{ "SYSTEM_DIR_DOCUMENTS", 2 }, { "SYSTEM_DIR_DOWNLOADS", 3 }, { "SYSTEM_DIR_MOVIES", 4 },
		{ "SYSTEM_DIR_MUSIC", 5 }, { "SYSTEM_DIR_PICTURES", 6 }, { "SYSTEM_DIR_RINGTONES", 7 }
	};
	for (const auto &r : rows) {
		// Some constants are really 0, such as DAY_SUNDAY, so the value alone could not tell a
		// bound constant from an absent one. The flag settles it.
		bool found = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("_OS", r.first, &found), r.second) << r.first;
		EXPECT_TRUE(found) << r.first;
	}
	List<String> names;
	ObjectTypeDB::get_integer_constant_list("_OS", &names, true);
	// 7 days, 12 months, 7 orientations and 8 directories make 34. The count catches a constant
	// that was bound without a row above.
	EXPECT_EQ(names.size(), 34);
}

TEST(ScriptOS, QueriesForwardToTheOsLayer) {
	struct Row {
		const char *method;
		std::vector<Variant> args;
		Variant expected;
	};
	// Values that depend on the machine or the run are read from the layer itself, so those rows
	// check the forwarding and not a fixed number. They are read while the table is built, before
	// the first call, and so must hold still until their row is reached.
	OS *layer = OS::get_singleton();
	const Row rows[] = {
		{ "get_screen_count", {}, 1 },
		{ "get_current_screen", {}, 0 },
		{ "get_screen_position", {}, Vector2() },
		{ "get_screen_size", {}, layer->get_window_size() },
		{ "get_screen_dpi", {}, 72 },
		{ "get_window_position", {}, Vector2() },
		{ "get_window_size", {}, layer->get_window_size() },
		{ "is_window_fullscreen", {}, true },
		{ "is_window_resizable", {}, false },
		{ "is_window_minimized", {}, false },
		{ "is_window_maximized", {}, true },
		{ "get_borderless_window", {}, false },
		{ "get_video_mode_size", {}, Vector2(layer->get_video_mode().width, layer->get_video_mode().height) },
		{ "is_video_mode_fullscreen", {}, layer->get_video_mode().fullscreen },
		{ "is_video_mode_resizable", {}, layer->get_video_mode().resizable },
		{ "has_touchscreen_ui_hint", {}, false },
		{ "has_virtual_keyboard", {}, false },
		{ "can_use_threads", {}, true },
		{ "can_draw", {}, false },
		{ "is_vsync_enabled", {}, true },
		{ "is_debug_build", {}, false },
		{ "is_ok_left_and_cancel_right", {}, false },
		{ "get_latin_keyboard_variant", {}, "QWERTY" },
		{ "get_model_name", {}, "GenericDevice" },
		{ "get_name", {}, "Test" },
		{ "get_custom_level", {}, "" },
		{ "get_processor_count", {}, layer->get_processor_count() },
		{ "get_process_ID", {}, (int)getpid() },
		{ "get_executable_path", {}, layer->get_executable_path() },
		{ "get_data_dir", {}, layer->get_data_dir() },
		{ "get_system_dir", { (int)_OS::SYSTEM_DIR_PICTURES }, "." },
		{ "get_locale", {}, layer->get_locale() },
		{ "shell_open", { "http://localhost/" }, (int)ERR_UNAVAILABLE },
		{ "native_video_play", { "res://v.ogv", 1.0, "", "" }, (int)FAILED },
		{ "native_video_is_playing", {}, false },
		{ "get_frames_per_second", {}, layer->get_frames_per_second() },
		{ "get_frames_drawn", {}, (int)layer->get_frames_drawn() },
		{ "get_splash_tick_msec", {}, (int)layer->get_splash_tick_msec() },
		{ "is_stdout_verbose", {}, false },
		{ "get_static_memory_usage", {}, (int)layer->get_static_memory_usage() },
		{ "get_static_memory_peak_usage", {}, (int)layer->get_static_memory_peak_usage() },
		{ "get_dynamic_memory_usage", {}, (int)layer->get_dynamic_memory_usage() },
		{ "get_scancode_string", { (int)(KEY_MASK_SHIFT | KEY_MASK_CTRL | KEY_ESCAPE) }, "Shift+Ctrl+Escape" },
		{ "get_scancode_string", { -1 }, keycode_get_string(0xFFFFFFFFu) }, // taken as unsigned
		{ "is_scancode_unicode", { (int)KEY_ESCAPE }, false },
		{ "is_scancode_unicode", { 'a' }, true },
		{ "find_scancode_from_string", { "eScApE" }, (int)KEY_ESCAPE },
		{ "find_scancode_from_string", { "no such key" }, 0 },
	};
	for (const Row &r : rows) {
		Variant got = call_bound(os(), r.method, r.args);
		// The type is checked apart from the value, since a script sees the difference between,
		// say, an integer and a real. The casts to int in the table spell out which type the bound
		// method has to return.
		EXPECT_EQ(got.get_type(), r.expected.get_type()) << r.method;
		EXPECT_TRUE(got == r.expected) << r.method << ": " << utf8(got) << " against " << utf8(r.expected);
	}

	// Asked for outside the table because this layer has no unique id: the call reports a failure
	// and gives empty text. The capture starts only here, so it holds that single report.
	ReportCapture capture;
	EXPECT_EQ(utf8(call_bound(os(), "get_unique_ID")), "");
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed, returning: \"\"" }));
}

TEST(ScriptOS, SettingsRoundTripThroughTheOsLayer) {
	struct Row {
		const char *setter;
		const char *getter;
		Variant value;
		Variant expected;
	};
	const Row rows[] = {
		{ "set_clipboard", "get_clipboard", "copied text", "copied text" },
		{ "set_iterations_per_second", "get_iterations_per_second", 30, 30 },
		{ "set_target_fps", "get_target_fps", 45, 45.0 },
		{ "set_target_fps", "get_target_fps", -5, 0.0 },
		{ "set_time_scale", "get_time_scale", 0.5, 0.5 },
		{ "set_low_processor_usage_mode", "is_in_low_processor_usage_mode", true, true },
		{ "set_keep_screen_on", "is_keep_screen_on", false, false },
		{ "set_screen_orientation", "get_screen_orientation", (int)_OS::SCREEN_ORIENTATION_SENSOR, (int)_OS::SCREEN_ORIENTATION_SENSOR },
		{ "set_exit_code", "get_exit_code", 3, 3 },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.setter);
		// The old value is read first and written back through the same setter, so each row starts
		// from the settings the test found. The checks in between are EXPECT and do not leave the
		// loop, so a failed row still restores its setting.
		Variant before = call_bound(os(), r.getter);
		call_bound(os(), r.setter, { r.value });
		Variant got = call_bound(os(), r.getter);
		EXPECT_EQ(got.get_type(), r.expected.get_type());
		EXPECT_TRUE(got == r.expected) << utf8(got);
		call_bound(os(), r.setter, { before });
	}

	call_bound(os(), "set_exit_code", { 4 });
	EXPECT_EQ(OS::get_singleton()->get_exit_code(), 4); // what main returns
	// The exit code lives in the shared OS layer and would outlast this test, so it goes back to
	// 0.
	OS::get_singleton()->set_exit_code(0);

	// The switch is global to FileAccess. The test needs it off at the start and leaves it off, as
	// later file writes in the same process would otherwise go through the backup path.
	EXPECT_FALSE(FileAccess::is_backup_save_enabled());
	call_bound(os(), "set_use_file_access_save_and_swap", { true });
	EXPECT_TRUE(FileAccess::is_backup_save_enabled());
	call_bound(os(), "set_use_file_access_save_and_swap", { false });
	EXPECT_FALSE(FileAccess::is_backup_save_enabled());
}

TEST(ScriptOS, VideoModesAreTruncatedAndListedAsSizes) {
	// A value the call cannot leave by accident: the 0 expected below then proves that the omitted
	// fourth argument arrived as its default.
	test_os()->requested_screen = -1;
	// Sizes arrive as a Vector2 of reals and are cut, not rounded: 800.9 becomes 800 and 600.2
	// becomes 600. The two flags are fullscreen, then resizable.
	call_bound(os(), "set_video_mode", { Vector2(800.9, 600.2), true, false });
	EXPECT_EQ(test_os()->requested_videomode.width, 800);
	EXPECT_EQ(test_os()->requested_videomode.height, 600);
	EXPECT_TRUE(test_os()->requested_videomode.fullscreen);
	EXPECT_FALSE(test_os()->requested_videomode.resizable);
	EXPECT_FALSE(test_os()->requested_videomode.borderless_window);
	EXPECT_EQ(test_os()->requested_screen, 0);

	Variant modes = call_bound(os(), "get_fullscreen_mode_list");
	ASSERT_EQ(modes.get_type(), Variant::ARRAY);
	EXPECT_EQ(Array(modes).size(), 0);
}

TEST(ScriptOS, DisplaySlotsAreVirtual) {
	// Has to be taken before the subclass object exists, since constructing that one replaces the
	// singleton.
	_OS *published = os();
	{
		ScreenCountOS sub;
		sub.published = published;
		EXPECT_EQ(int(call_bound(&sub, "get_screen_count")), 7);
		EXPECT_FALSE(bool(call_bound(&sub, "is_window_maximized")));
	}
	// The closing brace above ran the destructor, which restored the pointer. This is an ASSERT
	// because the next call goes through os().
	ASSERT_EQ(os(), published);
	EXPECT_EQ(int(call_bound(os(), "get_screen_count")), 1);
}

TEST(ScriptOS, EnvironmentAndCommandLine) {
	const char *name = "TARVO_SCRIPT_OS_VARIABLE";
	// Cleared first, so a variable inherited from the surrounding environment cannot upset the two
	// checks for an absent one. An absent variable reads as empty text, which is why
	// has_environment is needed to tell it from an empty one.
	unsetenv(name);
	EXPECT_FALSE(bool(call_bound(os(), "has_environment", { name })));
	EXPECT_EQ(utf8(call_bound(os(), "get_environment", { name })), "");
	setenv(name, "välue", 1);
	EXPECT_TRUE(bool(call_bound(os(), "has_environment", { name })));
	EXPECT_EQ(utf8(call_bound(os(), "get_environment", { name })), "välue");
	unsetenv(name);

	// The command line belongs to the shared OS, so it is kept here and put back after the checks.
	List<String> saved = OS::get_singleton()->get_cmdline_args();
	List<String> args;
	args.push_back("-s");
	args.push_back("main.kx");
	args.push_back("--flag");
	test_os()->set_cmdline("tarvo", args);
	Variant got = call_bound(os(), "get_cmdline_args");
	ASSERT_EQ(got.get_type(), Variant::STRING_ARRAY);
	StringArray list = got;
	// Three entries for three arguments: the program name handed to set_cmdline is not part of the
	// list.
	ASSERT_EQ(list.size(), 3);
	EXPECT_EQ(utf8(list[0]), "-s");
	EXPECT_EQ(utf8(list[2]), "--flag");
	test_os()->set_cmdline("", saved);

	EXPECT_EQ(call_bound(os(), "get_main_loop").operator Object *(), nullptr);
	MainLoop *loop = memnew(MainLoop);
	test_os()->set_main_loop(loop);
	EXPECT_EQ(call_bound(os(), "get_main_loop").operator Object *(), loop);
	// The loop is detached before it is deleted; the other way round, the OS would hold a dangling
	// pointer in between.
	test_os()->set_main_loop(nullptr);
	memdelete(loop);
}

TEST(ScriptOS, ThreadNamesGoThroughTheThreadLayer) {
	// On a thread of its own, so that no test thread keeps the name.
	Variant got;
	Error direct = OK;
	std::thread named([&]() {
		got = call_bound(os(), "set_thread_name", { "script thread" });
		direct = Thread::set_name("script thread");
	});
	// The join has to come before the checks: it ends the thread that writes both variables
	// through references, so reading them afterwards is not a race. The result is compared with a
	// direct call on the same thread, which spares the test from assuming what the platform
	// answers.
	named.join();
	EXPECT_EQ(got.get_type(), Variant::INT);
	EXPECT_EQ(int(got), (int)direct);
}

TEST(ScriptOS, EngineVersionIsTextThroughout) {
	Dictionary v = call_bound(os(), "get_engine_version");
	const std::pair<const char *, const char *> rows[] = {
		{ "major", "2" }, { "minor", "2" }, { "patch", "" }, { "status", "alpha" }, { "revision", "custom_build" }, { "string", "2.2-alpha (custom_build)" }
	};
	// Together with the rows this rules out extra keys. The patch entry is present but empty, and
	// even the numbers are text, so a script comparing major with the integer 2 would be comparing
	// different types.
	EXPECT_EQ(v.size(), 6);
	for (const auto &r : rows) {
		ASSERT_TRUE(v.has(r.first)) << r.first;
		EXPECT_EQ(v[r.first].get_type(), Variant::STRING);
		EXPECT_EQ(utf8(v[r.first]), r.second);
	}
}

TEST(ScriptOS, DelaysWrapInThirtyTwoBits) {
	// 4294968 ms is 4294968000 us, 704 past 2^32: without the wrap this would
	// sleep for more than an hour.
	test_os()->record_delays(true);
	call_bound(os(), "delay_msec", { 4294968 });
	call_bound(os(), "delay_usec", { 1000 });
	const std::vector<uint32_t> asked = test_os()->delays;
	test_os()->record_delays(false);
	EXPECT_EQ(asked, std::vector<uint32_t>({ 704, 1000 }));

	// The script's reading is taken first and the layer's second, so on a clock that does not run
	// backwards it can be at most equal.
	int64_t ticks = int(call_bound(os(), "get_ticks_msec"));
	EXPECT_LE(ticks, (int64_t)OS::get_singleton()->get_ticks_msec());
}

TEST(ScriptOS, NegativeDelaysReturnAtOnce) {
	// Read unsigned, -1 ms was a delay of 4294966296 us (71 minutes) and -1 us
	// one of 4294967295.
	test_os()->record_delays(true);
	// INT32_MIN is the telling case for milliseconds: times 1000 it is a multiple of 2^32 and
	// wraps to exactly 0, so a sign check made after the multiplication would miss it and a delay
	// of 0 would be recorded.
	for (int count : { -1, -1000, INT32_MIN }) {
		call_bound(os(), "delay_msec", { count });
		call_bound(os(), "delay_usec", { count });
	}
	call_bound(os(), "delay_msec", { 0 });
	call_bound(os(), "delay_usec", { 2 });
	const std::vector<uint32_t> asked = test_os()->delays;
	test_os()->record_delays(false);
	// None of the six negative calls left an entry. A delay of 0 ms is still passed on, so the
	// early return covers negative counts and not zero.
	EXPECT_EQ(asked, std::vector<uint32_t>({ 0, 2 }));
}

TEST(ScriptOS, ExecuteRunsProgramsWithoutAShell) {
#ifdef TARVO_THREAD_SANITIZER
	// Forking while other tests' threads are still winding down is outside
	// what ThreadSanitizer supports; the other builds run this test.
	GTEST_SKIP() << "fork from a multi-threaded process under ThreadSanitizer";
#endif
	TempFolder tmp;
	Array out(true); // a script's array: the call's changes reach it

	// Blocking: the standard output, one text, and 0 for success.
	StringArray args;
	args.push_back("hello");
	args.push_back("two words");
	EXPECT_EQ(int(call_bound(os(), "execute", { "/bin/echo", args, true, out })), 0);
	ASSERT_EQ(out.size(), 1);
	EXPECT_EQ(utf8(out[0]), "hello two words\n");

	// An argument a shell would expand stays literal.
	std::string marker = tmp.at("touched");
	StringArray literal;
	literal.push_back(String::utf8(("$(touch " + marker + ")").c_str()));
	EXPECT_EQ(int(call_bound(os(), "execute", { "/bin/echo", literal, true, out })), 0);
	// Still one entry after a second call with the same array: the output replaces the earlier
	// contents and is not appended.
	ASSERT_EQ(out.size(), 1);
	EXPECT_EQ(utf8(out[0]), "$(touch " + marker + ")\n");
	// Had a shell seen the argument, it would have run touch and created the marker, whatever the
	// printed text looked like.
	EXPECT_FALSE(tmp.exists("touched"));

	// The exit status of a blocking run is not reported.
	StringArray exit3;
	exit3.push_back("-c");
	exit3.push_back("exit 3");
	EXPECT_EQ(int(call_bound(os(), "execute", { "/bin/sh", exit3, true, out })), 0);
	ASSERT_EQ(out.size(), 1);
	EXPECT_EQ(utf8(out[0]), "");

	// A missing program: the child reports and ends with 127; nothing reaches the output.
	EXPECT_EQ(int(call_bound(os(), "execute", { tmp.str("missing"), StringArray(), true, out })), 0);
	ASSERT_EQ(out.size(), 1);
	EXPECT_EQ(utf8(out[0]), "");

	// Not blocking: the child's id, and one empty text.
	int pid = call_bound(os(), "execute", { tmp.str("missing"), StringArray(), false, out });
	ASSERT_GT(pid, 0);
	ASSERT_EQ(out.size(), 1);
	EXPECT_EQ(utf8(out[0]), "");
	// The caller owns a child started without blocking. Waiting for it here yields its exit code
	// and keeps it from staying behind as a zombie.
	ChildResult child = wait_for(pid);
	EXPECT_TRUE(child.exited);
	EXPECT_EQ(child.code, 127);

	pid = call_bound(os(), "execute", { "/bin/sh", exit3, false, out });
	ASSERT_GT(pid, 0);
	// The same script that gave 0 when blocking shows its real code 3 through the process id, so
	// this is the way to learn how a program ended.
	EXPECT_EQ(wait_for(pid).code, 3);
}

TEST(ScriptOS, AFailedExecuteGivesMinusOneAndOneEmptyText) {
	// No descriptor can be made: the pipe for the output cannot be opened.
	// The same calls run once before, so the sanitizers' type checks need no
	// descriptor of their own then.
	Array warm(true);
	ASSERT_EQ(os()->execute("/bin/true", StringArray(), true, warm), 0);
	struct rlimit saved;
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
	struct rlimit none = saved;
	// Only the soft limit drops; the hard limit in the copy is unchanged, which is what allows
	// raising it again without privileges. Descriptors already open go on working, but no new one
	// can be made.
	none.rlim_cur = 0;
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
	Array out(true);
	// Two stale entries, one of them not text, show that a failed run also clears the array before
	// leaving its single empty string.
	out.push_back("left over");
	out.push_back(5);
	int ret;
	{
		ReportCapture capture;
		ret = os()->execute("/bin/echo", StringArray(), true, out);
	}
	// Restored before any check, because the rest of the process needs descriptors again and an
	// ASSERT that returned early would otherwise leave the limit at 0.
	setrlimit(RLIMIT_NOFILE, &saved);
	EXPECT_EQ(ret, -1);
	ASSERT_EQ(out.size(), 1);
	EXPECT_EQ(out[0].get_type(), Variant::STRING);
	EXPECT_EQ(utf8(out[0]), "");
}

TEST(ScriptOS, ExecuteWithoutAnOutputArrayLeavesNothingBehind) {
	MethodBind *mb = ObjectTypeDB::get_method("_OS", "execute");
	ASSERT_NE(mb, nullptr);
	StringArray args;
	args.push_back("nobody reads this");
	EXPECT_EQ(int(call_bound(os(), "execute", { "/bin/echo", args, true })), 0);
	// The call wrote into its own copy of the default: the next call starts empty again.
	Array kept = mb->get_default_argument(3);
	// Had the call written into the bound default itself, the echoed line would still be here and
	// the size would be 1.
	EXPECT_EQ(kept.size(), 0);
}

TEST(ScriptOS, KillRefusesProcessGroupsAndEndsAChild) {
	// To the system's kill, 0 means the caller's own process group, -1 all processes it may signal
	// and -12345 the group 12345. Passed on, the first would hit the test program itself, so the
	// refusal has to come before the system call.
	for (int pid : { 0, -1, -12345 })
		EXPECT_EQ(int(call_bound(os(), "kill", { pid })), (int)ERR_INVALID_PARAMETER) << pid;

	StringArray args;
	args.push_back("30");
	Array out(true);
	int pid = call_bound(os(), "execute", { "/bin/sleep", args, false, out });
	ASSERT_GT(pid, 0);
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(int(call_bound(os(), "kill", { pid })), (int)OK);
	// The child would sleep for 30 seconds, so returning within 10 shows that the signal ended it
	// and the call did not sit out the sleep.
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
	// Signal 0 delivers nothing and only asks whether the process exists. A zombie still counts as
	// existing, so a failure here shows the child was reaped and not merely ended.
	EXPECT_NE(::kill(pid, 0), 0); // waited for: no such process any more
}

TEST(ScriptOS, ResourceTalliesCountSubclassesUnderTheirOwnNames) {
	// Holds the references for the whole test; without them each resource would be freed at the
	// end of its loop turn and there would be nothing to tally.
	std::vector<Ref<Resource>> held;
	const std::pair<const char *, bool> made[] = { { "res://a.res", false }, { "res://b.res", false }, { "res://c.res", true }, { "", true } };
	for (const auto &m : made) {
		Ref<Resource> r(m.second ? memnew(TalliedResource) : memnew(Resource));
		if (*m.first)
			r->set_path(m.first); // only these are in the cache
		held.push_back(r);
	}
	struct Row {
		std::vector<const char *> types;
		std::vector<std::string> lines;
	};
	// Three resources have a path: two plain ones and one TalliedResource. Asking for the base
	// class also finds the subclass but counts it under its own name, giving 2 and 1. The lines
	// come in the same order whichever way the types are asked for.
	const Row rows[] = {
		{ { "Resource" }, { "Resource: 2", "TalliedResource: 1" } },
		{ { "TalliedResource" }, { "TalliedResource: 1" } },
		{ { "TalliedResource", "Resource" }, { "Resource: 2", "TalliedResource: 1" } }, // each resource once
		{ { "Node" }, {} },
		{ {}, {} },
	};
	for (const Row &r : rows) {
		StringArray types;
		for (const char *t : r.types)
			types.push_back(t);
		// Created inside the loop, so each row collects its own lines and the handler is gone
		// before the next row.
		PrintedLines printed;
		call_bound(os(), "print_resources_by_type", { types });
		EXPECT_EQ(printed.lines, r.lines);
	}
}

TEST(ScriptOS, TexturesAreListedLargestFirst) {
	struct Made {
		const char *path;
		Size2 size;
		int format;
	};
	const Made made[] = {
		{ "res://small.png", Size2(4, 4), Image::FORMAT_RGBA },
		{ "res://big.png", Size2(64.7, 32), Image::FORMAT_RGB },
		{ "res://same_a.png", Size2(8, 8), Image::FORMAT_RGBA },
		{ "res://same_b.png", Size2(16, 8), Image::FORMAT_GRAYSCALE_ALPHA },
	};
	std::vector<Ref<ImageTexture>> held;
	for (const Made &m : made) {
		Ref<ImageTexture> t(memnew(ImageTexture));
		t->size = m.size;
		t->format = m.format;
		t->set_path(m.path);
		held.push_back(t);
	}
	// A cached resource that is not a texture; the four expected lines show that the listing
	// passes over it.
	Ref<Resource> other(memnew(Resource));
	other->set_path("res://not_a_texture.res");

	// Rebuilds the expected line from the table, cutting the size to whole pixels first: 64.7 by
	// 32 becomes 64x32, which at 3 bytes per RGB pixel is 6144 bytes. The two in the middle tie at
	// 256, as 8x8x4 and 16x8x2.
	auto line = [&](int p_index) {
		const Made &m = made[p_index];
		int w = (int)m.size.width, h = (int)m.size.height;
		return std::string(m.path) + " - " + std::to_string(w) + "x" + std::to_string(h) + ", format " + std::to_string(m.format) + ", id " + std::to_string(held[p_index]->get_instance_ID()) + ", " + std::to_string(Image::get_image_data_size(w, h, Image::Format(m.format))) + " bytes";
	};
	PrintedLines printed;
	call_bound(os(), "print_all_textures_by_size");
	// 64x32 RGB, then the two of 256 bytes by age, then 4x4 RGBA.
	EXPECT_EQ(printed.lines, std::vector<std::string>({ line(1), line(2), line(3), line(0) }));
}

TEST(ScriptOS, ResourceListingsForwardToTheOsLayer) {
	Ref<Resource> r(memnew(TalliedResource));
	r->set_name("listed");
	r->set_path("res://listed.res");
	// The instance id and the type name stand together with no separator, then come the name and
	// the path.
	std::string expected = std::to_string(r->get_instance_ID()) + "TalliedResource:listed - res://listed.res";

	TempFolder tmp;
	call_bound(os(), "print_all_resources", { tmp.str("listing.txt") });
	std::string listing = tmp.read("listing.txt");
	// Searched for rather than compared whole, since other resources alive in the process may be
	// listed too.
	EXPECT_NE(listing.find(expected + "\n"), std::string::npos) << listing;

	PrintedLines printed;
	// With the file name left at its empty default, the listing goes to the print handlers instead
	// of a file, which is why the capture above has to exist first.
	call_bound(os(), "print_all_resources");
	EXPECT_NE(std::find(printed.lines.begin(), printed.lines.end(), expected), printed.lines.end());

	// Neither of these has anything to show on this platform.
	call_bound(os(), "dump_resources_to_file", { tmp.str("dump.txt") });
	EXPECT_FALSE(tmp.exists("dump.txt"));
	// The same capture still holds the listing printed above; without clearing it, the check for
	// silence would fail.
	printed.lines.clear();
	call_bound(os(), "print_resources_in_use", { true });
	EXPECT_TRUE(printed.lines.empty());
}
