/* Start-up, the main loop and shutdown. MainState is what the operations of
 * Main share: setup makes and writes it, setup2, start, iteration and cleanup
 * read it, cleanup ends it. The command-line options are one table that
 * drives setup's reading, start's and the help text. Every failure of setup
 * goes through _setup_fail, which undoes what setup did. A quit request
 * (SIGINT, SIGTERM) is one from the process's start: start-up looks for it
 * between its steps, lets the step under way finish and begins no other. */
#include "main/main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/globals.h"
#include "core/image.h"
#include "core/input_map.h"
#include "core/io/file_access_network.h"
#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/io/resource_loader.h"
#include "core/io/script_encryption_key.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "core/path_remap.h"
#include "core/print_string.h"
#include "core/register_core_types.h"
#include "core/rid.h"
#include "core/script_debugger_local.h"
#include "core/script_debugger_remote.h"
#include "core/script_language.h"
#include "core/translation.h"
#include "drivers/register_driver_types.h"
#include "drivers/unix/file_access_unix.h"
#include "main/app_icon.h"
#include "main/input_default.h"
#include "main/performance.h"
#include "main/register_module_types.h"
#include "main/splash.h"
#include "main/tests/test_main.h"
#include "scene/main/node.h"
#include "scene/main/node_walk.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/texture.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/register_server_types.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

#include <cstring>

/* What the operations of Main share: made by setup, read by setup2, start,
 * iteration and cleanup, and gone with cleanup (or with a failed setup),
 * before the core's memory is. */
struct MainState {
	Globals *globals = nullptr;
	InputMap *input_map = nullptr;
	PathRemap *path_remap = nullptr;
	TranslationServer *translation_server = nullptr;
	Performance *performance = nullptr;
	PackedData *packed_data = nullptr;
	ZipArchive *zip_packed_data = nullptr;
	FileAccessNetworkClient *file_access_network_client = nullptr;
	ScriptDebugger *script_debugger = nullptr;
	MessageQueue *message_queue = nullptr;

	OS::VideoMode video_mode;
	Vector2 init_custom_pos;
	bool init_use_custom_pos = false;
	bool init_fullscreen = false;
	bool init_windowed = false;
	bool init_maximized = false;
	bool editor = false;
	bool force_lowdpi = false;
	bool use_debug_profiler = false;
	bool debug_collisions = false;
	bool debug_navigation = false;
	String locale;
	int frame_delay = 0;
	bool use_vsync = true;
	int video_driver_idx = -1;
	int audio_driver_idx = -1;
	Color boot_splash_bg_color = Color(224.0 / 255.0, 224.0 / 255.0, 224.0 / 255.0, 1.0);
	bool start_success = false;
	bool started = false; // start said the main loop is to run
	String script_run; // the script "-s" runs as the main loop, empty for a game

	uint64_t fixed_process_max = 0;
	uint64_t idle_process_max = 0;

	/* The keys the once-a-second report reads, made by setup2, so that no
	 * frame allocates. */
	String print_fps_key;
	String print_metrics_key;
};

static MainState *main_state = nullptr;

uint64_t Main::last_ticks = 0;
uint64_t Main::target_ticks = 0;
float Main::time_accum = 0;
uint32_t Main::frames = 0;
uint32_t Main::frame = 0;
bool Main::force_redraw_requested = false;

/* --------------------------------------------------------------- setup */

namespace {

/* The working state of one setup call. */
struct SetupState {
	Vector<String> args;
	List<String> main_args;
	String video_driver;
	String audio_driver;
	String game_path = ".";
	String debug_mode;
	String debug_host;
	String main_pack;
	String remotefs;
	String remotefs_pass;
	Vector<String> breakpoints;
	List<String> pack_list;
	int rtm = -1; // render-thread mode, -1: not given
	bool quiet_stdout = false;
	bool force_res = false;

	/* Empties every text and list, so that nothing of the state is left in
	 * the engine's memory when the core goes down. */
	void clear() {
		args.clear();
		main_args.clear();
		video_driver = String();
		audio_driver = String();
		game_path = String();
		debug_mode = String();
		debug_host = String();
		main_pack = String();
		_wipe(remotefs_pass);
		remotefs = String();
		breakpoints.clear();
		pack_list.clear();
	}

	/* Overwrites the characters before letting the text go. */
	static void _wipe(String &r_text) {
		for (int i = 0; i < r_text.length(); i++)
			r_text[i] = ' ';
		r_text = String();
	}
};

/* Puts the platform's own file access back for "res://" once the remote
 * file-system client is gone, so that no open reaches the freed client. */
void _delete_network_client() {
	if (!main_state->file_access_network_client)
		return;
	memdelete(main_state->file_access_network_client);
	main_state->file_access_network_client = nullptr;
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
}

template <class T>
void _delete_singleton(T *&r_object) {
	if (r_object)
		memdelete(r_object);
	r_object = nullptr;
}

/* Whether the game path opens as a folder: the folder search of
 * Globals::setup starts from the working folder when it does not. */
bool _game_path_opens(const String &p_game_path, String *r_working = nullptr, String *r_folder = nullptr) {
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (!da)
		return true;
	if (r_working)
		*r_working = da->get_current_dir();
	const bool opened = p_game_path == "" || da->change_dir(p_game_path) == OK;
	if (r_folder)
		*r_folder = da->get_current_dir();
	memdelete(da);
	return opened;
}

/* What is at a path on disk that keeps it from being read as a file: empty
 * for a regular file that can be read. */
String _disk_file_problem(const String &p_os_path) {
	struct stat st;
	if (p_os_path == "" || stat(p_os_path.utf8().get_data(), &st) != 0)
		return "the file does not exist.";
	if (S_ISDIR(st.st_mode))
		return "it is a folder, not a file.";
	if (!S_ISREG(st.st_mode))
		return "it is not a regular file.";
	if (access(p_os_path.utf8().get_data(), R_OK) != 0) {
		const int why = errno;
		return "the file cannot be read (" + String::utf8(strerror(why)) + ").";
	}
	return String();
}

/* With a main pack the folders are never searched: the pack is what failed. */
void _print_main_pack_not_opened(const String &p_main_pack) {
	String why = _disk_file_problem(p_main_pack);
	if (why == "")
		why = "it is neither a pack (.pck) nor a ZIP archive.";
	OS::get_singleton()->print("The main pack '%s' cannot be opened: %s\n", p_main_pack.utf8().get_data(), why.utf8().get_data());
}

void _print_game_path_not_opened(const String &p_game_path) {
	OS::get_singleton()->print("The folder '%s' cannot be opened; searched from the working folder instead.\n", p_game_path.utf8().get_data());
}

/* Where the settings were looked for, as the folder search of Globals::setup
 * does it: from the game path (the working folder when none is given, or
 * when the game path cannot be opened) up to the root. */
void _print_project_not_found(const String &p_game_path) {
	String working, folder;
	const bool opened = _game_path_opens(p_game_path, &working, &folder);
	if (!opened)
		_print_game_path_not_opened(p_game_path);
	OS::get_singleton()->print("No engine.cfg (or engine.cfb) in '%s' or any folder above it: a project is a folder holding the file engine.cfg.\n", (opened ? folder : working).utf8().get_data());
}

/* Whether a quit request came: start-up then begins no further step. */
bool _stop_requested() {
	return OS::get_singleton()->is_quit_requested();
}

/* Undoes what setup did, answering p_error. */
Error _setup_undo(SetupState &r_state, Error p_error) {
	r_state.clear();

	_delete_singleton(main_state->performance);
	_delete_singleton(main_state->input_map);
	_delete_singleton(main_state->translation_server);
	_delete_singleton(main_state->globals);
	_delete_singleton(main_state->script_debugger);
	_delete_singleton(main_state->packed_data);
	main_state->zip_packed_data = nullptr; // a source of the pack index, deleted with it
	_delete_network_client();
	_delete_singleton(main_state->path_remap);

	unregister_core_driver_types();
	unregister_core_types();

	OS::get_singleton()->set_cmdline("", List<String>());

	_delete_singleton(main_state->message_queue);

	memdelete(main_state);
	main_state = nullptr;
	_err_finish_repeated_script_errors();
	OS::get_singleton()->finalize_core();

	return p_error;
}

Error _setup_fail(const char *p_execpath, SetupState &r_state) {
	Main::print_help(p_execpath);
	return _setup_undo(r_state, ERR_INVALID_PARAMETER);
}

/* A quit request came before the engine started: nothing is reported, the
 * request is the reason. */
Error _setup_stopped(SetupState &r_state) {
	return _setup_undo(r_state, ERR_UNAVAILABLE);
}

/* ------------------------------------------------------------- options */

/* What start reads of the arguments setup passed on. */
struct StartArgs {
	bool editor = false;
	bool export_debug = false;
	bool project_manager = false;
	String game_path;
	String script;
	String test;
	String export_platform;
};

/* The list the help prints in parentheses after an option's line. */
enum HelpList {
	HELP_LIST_NONE,
	HELP_LIST_TESTS,
	HELP_LIST_VIDEO_DRIVERS,
	HELP_LIST_AUDIO_DRIVERS,
};

/* One command-line option. setup reads the options with a setup handler
 * and passes every other argument on; start reads the options with a start
 * handler from what was passed on (an option with both is read by setup,
 * which passes it on itself where start needs it). */
struct CommandOption {
	const char *names[3]; // the accepted spellings, matched exactly
	bool takes_value; // the next argument is its value
	const char *help; // its help text, nullptr when the help leaves it out
	HelpList help_list; // printed after the help text, then ")\n"
	const char *missing_value; // printed by setup when the value is missing
	bool (*setup)(SetupState &r_state, const String &p_value); // false: the error path
	void (*start)(StartArgs &r_args, const String &p_value);
};

bool _set(bool &r_flag) {
	r_flag = true;
	return true;
}

bool _take(String &r_to, const String &p_value) {
	r_to = p_value;
	return true;
}

/* "AxB" into its two numbers; false (after the report) without the "x". */
bool _parse_pair(const char *p_option, const String &p_value, int *r_a, int *r_b) {
	if (p_value.find("x") == -1) {
		OS::get_singleton()->print("Invalid %s argument: %s\n", p_option, p_value.utf8().get_data());
		return false;
	}
	*r_a = p_value.get_slice("x", 0).to_int();
	*r_b = p_value.get_slice("x", 1).to_int();
	return true;
}

// In the order the help lists them; those it leaves out follow.
const CommandOption COMMAND_OPTIONS[] = {
	{ { "-path" }, true, "\t-path [dir] : Path to a game, containing engine.cfg\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &r_state, const String &p_value) {
	            if (OS::get_singleton()->set_cwd(p_value) != OK)
		            r_state.game_path = p_value;
	            return true;
	        },
	        nullptr },
	{ { "-test" }, true, "\t-test [test] : Run a test.\n\t\t(", HELP_LIST_TESTS, nullptr, nullptr,
	        [](StartArgs &r_args, const String &p_value) { r_args.test = p_value; } },
	{ { "-r" }, true, "\t-r WIDTHxHEIGHT\t : Request Window Resolution\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &r_state, const String &p_value) {
	            int w, h;
	            if (!_parse_pair("-r", p_value, &w, &h))
		            return false;
	            if (w <= 0 || h <= 0) {
		            OS::get_singleton()->print("Invalid -r resolution, x and y must be >0\n");
		            return false;
	            }
	            main_state->video_mode.width = w;
	            main_state->video_mode.height = h;
	            r_state.force_res = true;
	            return true;
	        },
	        nullptr },
	{ { "-p" }, true, "\t-p XxY\t : Request Window Position\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &p_value) {
	            int x, y;
	            if (!_parse_pair("-p", p_value, &x, &y))
		            return false;
	            main_state->init_custom_pos = Point2(x, y);
	            main_state->init_use_custom_pos = true;
	            return true;
	        },
	        nullptr },
	{ { "-f" }, false, "\t-f\t\t : Request Fullscreen\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &) { return _set(main_state->init_fullscreen); }, nullptr },
	{ { "-mx" }, false, "\t-mx\t\t Request Maximized\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &) { return _set(main_state->init_maximized); }, nullptr },
	{ { "-w" }, false, "\t-w\t\t Request Windowed\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &) { return _set(main_state->init_windowed); }, nullptr },
	{ { "-vd" }, true, "\t-vd DRIVER\t : Video Driver (", HELP_LIST_VIDEO_DRIVERS, nullptr,
	        [](SetupState &r_state, const String &p_value) { return _take(r_state.video_driver, p_value); }, nullptr },
	{ { "-ldpi" }, false, "\t-ldpi\t : Force low-dpi mode (OSX Only)\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &) { return _set(main_state->force_lowdpi); }, nullptr },
	{ { "-ad" }, true, "\t-ad DRIVER\t : Audio Driver (", HELP_LIST_AUDIO_DRIVERS, nullptr,
	        [](SetupState &r_state, const String &p_value) { return _take(r_state.audio_driver, p_value); }, nullptr },
	{ { "-rthread" }, true, "\t-rthread <mode>\t : Render Thread Mode ('unsafe', 'safe', 'separate').\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &r_state, const String &p_value) {
	            if (p_value == "safe")
		            r_state.rtm = 1;
	            else if (p_value == "unsafe")
		            r_state.rtm = 0;
	            else if (p_value == "separate")
		            r_state.rtm = 2;
	            return true;
	        },
	        nullptr },
	{ { "-s", "-script" }, true, "\t-s,-script [script] : Run a script.\n", HELP_LIST_NONE, nullptr, nullptr,
	        [](StartArgs &r_args, const String &p_value) { r_args.script = p_value; } },
	{ { "-d", "-debug" }, false, "\t-d,-debug : Debug (local stdout debugger).\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &r_state, const String &) {
	            r_state.debug_mode = "local";
	            return true;
	        },
	        nullptr },
	{ { "-rdebug" }, true, "\t-rdebug ADDRESS : Remote debug (<ip>:<port> host address).\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &r_state, const String &p_value) {
	            if (p_value.find(":") == -1) {
		            OS::get_singleton()->print("Invalid debug host string\n");
		            return false;
	            }
	            r_state.debug_mode = "remote";
	            r_state.debug_host = p_value;
	            return true;
	        },
	        nullptr },
	{ { "-fdelay" }, true, "\t-fdelay [msec]: Simulate high CPU load (delay each frame by [msec]).\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &p_value) {
	            main_state->frame_delay = p_value.to_int();
	            return true;
	        },
	        nullptr },
	{ { "-bp" }, true, "\t-bp : breakpoint list as source::line comma separated pairs, no spaces (%20,%2C,etc instead).\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &r_state, const String &p_value) {
	            r_state.breakpoints = p_value.split(",");
	            return true;
	        },
	        nullptr },
	{ { "-v" }, false, "\t-v : Verbose stdout mode\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &) { return _set(OS::get_singleton()->verbose_stdout); }, nullptr },
	{ { "-lang" }, true, "\t-lang [locale]: Use a specific locale\n", HELP_LIST_NONE, "Invalid -lang argument, needs language code\n",
	        [](SetupState &, const String &p_value) { return _take(main_state->locale, p_value); }, nullptr },
	{ { "-rfs" }, true, "\t-rfs <host/ip>[:<port>] : Remote FileSystem.\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &r_state, const String &p_value) { return _take(r_state.remotefs, p_value); }, nullptr },
	{ { "-rfs_pass" }, true, "\t-rfs_pass <password> : Password for Remote FileSystem.\n", HELP_LIST_NONE, nullptr,
	        [](SetupState &r_state, const String &p_value) { return _take(r_state.remotefs_pass, p_value); }, nullptr },

	{ { "-noop" }, false, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &) { return true; }, nullptr },
	{ { "-h", "--help", "/?" }, false, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &) { return false; }, nullptr },
	{ { "-profile" }, false, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &) { return _set(main_state->use_debug_profiler); }, nullptr },
	// setup passes "-editor" on itself, once the project is read
	{ { "-e", "-editor" }, false, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &) { return _set(main_state->editor); },
	        [](StartArgs &r_args, const String &) { r_args.editor = true; } },
	{ { "-nowindow" }, false, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &) {
	            OS::get_singleton()->set_no_window_mode(true);
	            return true;
	        },
	        nullptr },
	{ { "-quiet" }, false, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &r_state, const String &) { return _set(r_state.quiet_stdout); }, nullptr },
	{ { "-timescale" }, true, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &p_value) {
	            OS::get_singleton()->set_time_scale(p_value.to_double());
	            return true;
	        },
	        nullptr },
	{ { "-pack" }, true, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &r_state, const String &p_value) {
	            r_state.pack_list.push_back(p_value);
	            return true;
	        },
	        nullptr },
	{ { "-main_pack" }, true, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &r_state, const String &p_value) { return _take(r_state.main_pack, p_value); }, nullptr },
	{ { "-debugcol", "-dc" }, false, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &) { return _set(main_state->debug_collisions); }, nullptr },
	{ { "-debugnav", "-dn" }, false, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &) { return _set(main_state->debug_navigation); }, nullptr },
	{ { "-editor_scene" }, true, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &r_state, const String &p_value) {
	            r_state.game_path = p_value;
	            main_state->globals->set("editor_scene", p_value);
	            return true;
	        },
	        nullptr },
	{ { "-epid" }, true, nullptr, HELP_LIST_NONE, nullptr,
	        [](SetupState &, const String &p_value) {
	            main_state->globals->set("editor_pid", p_value.to_int());
	            return true;
	        },
	        nullptr },

	// Read by start; those without an effect here are still accepted with
	// their values.
	{ { "-nodocbase" }, false, nullptr, HELP_LIST_NONE, nullptr, nullptr, [](StartArgs &, const String &) {} },
	{ { "-noquit" }, false, nullptr, HELP_LIST_NONE, nullptr, nullptr, [](StartArgs &, const String &) {} },
	{ { "-pm", "-project_manager" }, false, nullptr, HELP_LIST_NONE, nullptr, nullptr,
	        [](StartArgs &r_args, const String &) { r_args.project_manager = true; } },
	{ { "-doctool" }, true, nullptr, HELP_LIST_NONE, nullptr, nullptr, [](StartArgs &, const String &) {} },
	{ { "-level", "-l" }, true, nullptr, HELP_LIST_NONE, nullptr, nullptr,
	        [](StartArgs &, const String &p_value) { OS::get_singleton()->custom_level = p_value; } },
	{ { "-optimize" }, true, nullptr, HELP_LIST_NONE, nullptr, nullptr, [](StartArgs &, const String &) {} },
	{ { "-optimize_preset" }, true, nullptr, HELP_LIST_NONE, nullptr, nullptr, [](StartArgs &, const String &) {} },
	{ { "-export" }, true, nullptr, HELP_LIST_NONE, nullptr, nullptr,
	        [](StartArgs &r_args, const String &p_value) {
	            r_args.editor = true;
	            r_args.export_platform = p_value;
	        } },
	{ { "-export_debug" }, true, nullptr, HELP_LIST_NONE, nullptr, nullptr,
	        [](StartArgs &r_args, const String &p_value) {
	            r_args.editor = true;
	            r_args.export_debug = true;
	            r_args.export_platform = p_value;
	        } },
	{ { "-import" }, true, nullptr, HELP_LIST_NONE, nullptr, nullptr, [](StartArgs &r_args, const String &) { r_args.editor = true; } },
	{ { "-import_script" }, true, nullptr, HELP_LIST_NONE, nullptr, nullptr, [](StartArgs &r_args, const String &) { r_args.editor = true; } },
	{ { "-dumpstrings" }, true, nullptr, HELP_LIST_NONE, nullptr, nullptr, [](StartArgs &r_args, const String &) { r_args.editor = true; } },
};

const CommandOption *_find_option(const String &p_arg) {
	for (const CommandOption &o : COMMAND_OPTIONS) {
		for (const char *name : o.names) {
			if (name && p_arg == name)
				return &o;
		}
	}
	return nullptr;
}

/* The options setup reads, first to last; false takes the error path. */
bool _parse_options(SetupState &r_state) {
	for (int i = 0; i < r_state.args.size(); i++) {
		const String arg = r_state.args[i];
		const CommandOption *option = _find_option(arg);
		if (option && option->setup) {
			String value;
			if (option->takes_value) {
				if (i + 1 >= r_state.args.size()) {
					// The help that follows does not say which option it was.
					if (option->missing_value)
						OS::get_singleton()->print("%s", option->missing_value);
					else
						OS::get_singleton()->print("Missing the value of option '%s'.\n", arg.utf8().get_data());
					return false;
				}
				value = r_state.args[++i];
			}
			if (!option->setup(r_state, value))
				return false;
		} else if (arg.begins_with("-")) {
			r_state.main_args.push_back(arg);
		} else {
			DirAccess *da = r_state.game_path == "" ? DirAccess::open(arg) : nullptr;
			if (da) {
				memdelete(da);
				r_state.game_path = arg;
			} else {
				r_state.main_args.push_back(arg);
			}
		}
	}
	return true;
}

/* The options start reads from what setup passed on. An option whose value
 * is missing is passed over; the first argument that is no option names the
 * scene. */
StartArgs _parse_start_options(const List<String> &p_args) {
	StartArgs result;
	for (const List<String>::Element *E = p_args.front(); E; E = E->next()) {
		const String arg = E->get();
		const CommandOption *option = _find_option(arg);
		if (option && !option->start)
			option = nullptr;
		if (option && !option->takes_value) {
			option->start(result, String());
		} else if (arg.length() && arg[0] != '-') {
			if (result.game_path == "")
				result.game_path = arg;
		} else if (option && E->next()) {
			E = E->next();
			option->start(result, E->get());
		} else if (option) {
			OS::get_singleton()->print("Missing the value of option '%s': the option is passed over.\n", arg.utf8().get_data());
		}
	}
	return result;
}

} // namespace

void Main::print_help(const char *p_binary) {
	OS *os = OS::get_singleton();
	os->print("Tarvo Engine v2.2.alpha.custom_build\n");
	os->print("Usage: %s [options] [scene]\n", p_binary);
	os->print("Options:\n");
	for (const CommandOption &o : COMMAND_OPTIONS) {
		if (!o.help)
			continue;
		os->print("%s", o.help);
		if (o.help_list == HELP_LIST_NONE)
			continue;
		const char *comma = "";
		if (o.help_list == HELP_LIST_TESTS) {
			for (const char **name = tests_get_names(); *name; name++, comma = ", ")
				os->print("%s%s", comma, *name);
		} else {
			bool video = o.help_list == HELP_LIST_VIDEO_DRIVERS;
			int count = video ? os->get_video_driver_count() : os->get_audio_driver_count();
			for (int i = 0; i < count; i++, comma = ", ")
				os->print("%s%s", comma, video ? os->get_video_driver_name(i) : os->get_audio_driver_name(i));
		}
		os->print(")\n");
	}
}

namespace {

/* host[:port] into its two pieces; the port stays as given without one. */
void _split_host(const String &p_address, String *r_host, int *r_port) {
	*r_host = p_address;
	if (p_address.find(":") != -1) {
		*r_port = p_address.get_slice(":", 1).to_int();
		*r_host = p_address.get_slice(":", 0);
	}
}

} // namespace

Error Main::setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase) {
	OS *os = OS::get_singleton();

	RID_OwnerBase::init_rid();
	os->initialize_core();
	_err_start_repeated_script_errors();
	main_state = memnew(MainState);
	ObjectTypeDB::init();
	register_core_types();
	register_core_driver_types();
	Thread::_main_thread_id = Thread::get_caller_ID();

	main_state->globals = memnew(Globals);
	main_state->input_map = memnew(InputMap);
	main_state->path_remap = memnew(PathRemap);
	main_state->translation_server = memnew(TranslationServer);
	main_state->performance = memnew(Performance);
	main_state->globals->add_singleton(Globals::Singleton("Performance", main_state->performance));

	SetupState state;
	for (int i = 0; i < p_argc; i++)
		state.args.push_back(String::utf8(p_argv[i]).replace("%20", " ").strip_escapes());
	// The remote file-system password is kept only in the setup state and
	// wiped from the process's own argument list.
	for (int i = 0; i + 1 < p_argc; i++) {
		if (strcmp(p_argv[i], "-rfs_pass") == 0)
			memset(p_argv[i + 1], 0, strlen(p_argv[i + 1]));
	}

	main_state->video_mode = os->get_default_video_mode();

	main_state->packed_data = PackedData::get_singleton();
	if (!main_state->packed_data)
		main_state->packed_data = memnew(PackedData);
	main_state->zip_packed_data = ZipArchive::get_singleton();
	if (!main_state->zip_packed_data)
		main_state->zip_packed_data = memnew(ZipArchive);
	main_state->packed_data->add_pack_source(main_state->zip_packed_data);

	if (!_parse_options(state))
		return _setup_fail(p_execpath, state);

	// The operator's script key, read once; its text never reaches a report.
	if (ScriptEncryptionKey::setup_from_environment() != OK) {
		os->printerr("Error: TARVO_SCRIPT_ENCRYPTION_KEY must be 64 hexadecimal digits.\n");
		return _setup_fail(p_execpath, state);
	}

	GLOBAL_DEF("debug/max_remote_stdout_chars_per_second", 2048);

	if (state.debug_mode == "remote") {
		ScriptDebuggerRemote *sdr = memnew(ScriptDebuggerRemote);
		uint16_t debug_port = (int)GLOBAL_DEF("debug/remote_port", 6007);
		if (state.debug_host.find(":") != -1) {
			debug_port = state.debug_host.get_slice(":", 1).to_int();
			state.debug_host = state.debug_host.get_slice(":", 0);
		}
		if (sdr->connect_to_host(state.debug_host, debug_port) != OK) {
			memdelete(sdr);
		} else {
			main_state->script_debugger = sdr;
		}
	} else if (state.debug_mode == "local") {
		main_state->script_debugger = memnew(ScriptDebuggerLocal);
	}

	if (state.remotefs != "") {
		main_state->file_access_network_client = memnew(FileAccessNetworkClient);
		int port = 6010;
		String host;
		_split_host(state.remotefs, &host, &port);
		Error err = main_state->file_access_network_client->connect(host, port, state.remotefs_pass);
		SetupState::_wipe(state.remotefs_pass);
		if (err && _stop_requested()) {
			host = String(); // before the core's memory goes
			return _setup_stopped(state); // the request ended the connection's wait
		}
		if (err) {
			os->printerr("Could not connect to remotefs: %s:%i\n", host.utf8().get_data(), port);
			host = String();
			return _setup_fail(p_execpath, state);
		}
		FileAccess::make_default<FileAccessNetwork>(FileAccess::ACCESS_RESOURCES);
	}
	SetupState::_wipe(state.remotefs_pass);

	if (main_state->script_debugger) {
		for (int i = 0; i < state.breakpoints.size(); i++) {
			String bp = state.breakpoints[i];
			int sp = bp.find_last(":");
			ERR_CONTINUE_SQUEEZED(sp == -1);
			main_state->script_debugger->insert_breakpoint(bp.substr(sp + 1, bp.length()).to_int(), bp.substr(0, sp));
		}
	}

	if (main_state->globals->setup(state.game_path, state.main_pack) != OK) {
		if (_stop_requested())
			return _setup_stopped(state); // a read from the file server cut short
		os->print("error: Couldn't load game path '%s'\n", state.game_path.ascii().get_data());
		if (state.main_pack != "")
			_print_main_pack_not_opened(state.main_pack);
		else
			_print_project_not_found(state.game_path);
		return _setup_fail(p_execpath, state);
	}
	// A game path that does not open is no error for the folder search, which
	// then finds the project around the working folder: say so.
	if (state.main_pack == "" && state.remotefs == "" && !_game_path_opens(state.game_path))
		_print_game_path_not_opened(state.game_path);

	bool use_custom_res = true;
	if (main_state->editor) {
		state.main_args.push_back("-editor");
		main_state->init_maximized = true;
		use_custom_res = false;
	}

	if (bool(main_state->globals->get("application/disable_stdout")))
		state.quiet_stdout = true;
	if (bool(main_state->globals->get("application/disable_stderr")))
		_print_error_enabled = false;
	if (state.quiet_stdout)
		_print_line_enabled = false;

	os->set_cmdline(p_execpath, state.main_args);

	if (main_state->editor)
		main_state->input_map->load_default();
	else
		main_state->input_map->load_from_globals();

	if (state.video_driver == "")
		state.video_driver = GLOBAL_DEF("display/driver", Variant((const char *)os->get_video_driver_name(0)));

	if (use_custom_res && !state.force_res) {
		if (main_state->globals->has("display/width"))
			main_state->video_mode.width = main_state->globals->get("display/width");
		if (main_state->globals->has("display/height"))
			main_state->video_mode.height = main_state->globals->get("display/height");
	}
	if (!main_state->editor) {
		bool allow_hidpi = main_state->globals->has("display/allow_hidpi") && bool(main_state->globals->get("display/allow_hidpi"));
		if (!allow_hidpi || main_state->force_lowdpi)
			os->allow_hidpi = false;
	}
	if (use_custom_res) {
		if (main_state->globals->has("display/fullscreen"))
			main_state->video_mode.fullscreen = main_state->globals->get("display/fullscreen");
		if (main_state->globals->has("display/resizable"))
			main_state->video_mode.resizable = main_state->globals->get("display/resizable");
		if (main_state->globals->has("display/borderless_window"))
			main_state->video_mode.borderless_window = main_state->globals->get("display/borderless_window");
		if (!state.force_res && main_state->globals->has("display/test_width") && main_state->globals->has("display/test_height")) {
			int tw = main_state->globals->get("display/test_width");
			int th = main_state->globals->get("display/test_height");
			if (tw > 0 && th > 0) {
				main_state->video_mode.width = tw;
				main_state->video_mode.height = th;
			}
		}
	}

	GLOBAL_DEF("display/width", main_state->video_mode.width);
	GLOBAL_DEF("display/height", main_state->video_mode.height);
	GLOBAL_DEF("display/allow_hidpi", false);
	GLOBAL_DEF("display/fullscreen", main_state->video_mode.fullscreen);
	GLOBAL_DEF("display/resizable", main_state->video_mode.resizable);
	GLOBAL_DEF("display/borderless_window", main_state->video_mode.borderless_window);
	main_state->use_vsync = GLOBAL_DEF("display/use_vsync", main_state->use_vsync);
	GLOBAL_DEF("display/test_width", 0);
	GLOBAL_DEF("display/test_height", 0);
	os->pixel_snap = GLOBAL_DEF("display/use_2d_pixel_snap", false);
	os->keep_screen_on = GLOBAL_DEF("display/keep_screen_on", true);

	if (state.rtm == -1) {
		state.rtm = GLOBAL_DEF("render/thread_model", 1);
		if (state.rtm > 1)
			state.rtm = 1; // the project cannot ask for a separate thread
	}
	if (state.rtm >= 0 && state.rtm < 3)
		os->render_thread_mode = main_state->editor ? 1 : state.rtm;

	if (state.audio_driver == "")
		state.audio_driver = GLOBAL_DEF("audio/driver", Variant((const char *)os->get_audio_driver_name(0)));

	for (int i = 0; i < os->get_video_driver_count(); i++) {
		if (state.video_driver == os->get_video_driver_name(i)) {
			main_state->video_driver_idx = i;
			break;
		}
	}
	if (main_state->video_driver_idx < 0) {
		os->alert("Invalid Video Driver: " + state.video_driver);
		main_state->video_driver_idx = 0;
	}
	for (int i = 0; i < os->get_audio_driver_count(); i++) {
		if (state.audio_driver == os->get_audio_driver_name(i)) {
			main_state->audio_driver_idx = i;
			break;
		}
	}
	if (main_state->audio_driver_idx < 0) {
		os->alert("Invalid Audio Driver: " + state.audio_driver);
		main_state->audio_driver_idx = 0;
	}

	{
		String orientation = GLOBAL_DEF("display/orientation", "landscape");
		if (orientation == "portrait")
			os->set_screen_orientation(OS::SCREEN_ORIENTATION_PORTRAIT);
		else if (orientation == "reverse_landscape")
			os->set_screen_orientation(OS::SCREEN_ORIENTATION_REVERSE_LANDSCAPE);
		else if (orientation == "reverse_portrait")
			os->set_screen_orientation(OS::SCREEN_ORIENTATION_REVERSE_PORTRAIT);
		else if (orientation == "sensor_landscape")
			os->set_screen_orientation(OS::SCREEN_ORIENTATION_SENSOR_LANDSCAPE);
		else if (orientation == "sensor_portrait")
			os->set_screen_orientation(OS::SCREEN_ORIENTATION_SENSOR_PORTRAIT);
		else if (orientation == "sensor")
			os->set_screen_orientation(OS::SCREEN_ORIENTATION_SENSOR);
		else
			os->set_screen_orientation(OS::SCREEN_ORIENTATION_LANDSCAPE);
	}

	os->set_iterations_per_second(GLOBAL_DEF("physics/fixed_fps", 60));
	os->set_target_fps(GLOBAL_DEF("debug/force_fps", 0));

	if (!os->is_stdout_verbose())
		os->verbose_stdout = GLOBAL_DEF("debug/verbose_stdout", false);

	if (main_state->frame_delay == 0)
		main_state->frame_delay = GLOBAL_DEF("application/frame_delay_msec", 0);
	os->set_frame_delay(main_state->frame_delay);

	main_state->message_queue = memnew(MessageQueue);
	main_state->globals->register_global_defaults();

	if (_stop_requested())
		return _setup_stopped(state);
	state.clear();

	if (p_second_phase)
		return setup2();

	return OK;
}

/* -------------------------------------------------------------- setup2 */

static void _set_file_property_info(const String &p_name, const String &p_filter) {
	Globals::get_singleton()->set_custom_property_info(p_name, PropertyInfo(Variant::STRING, p_name, PROPERTY_HINT_FILE, p_filter));
}

Error Main::setup2() {
	OS *os = OS::get_singleton();

	os->initialize(main_state->video_mode, main_state->video_driver_idx, main_state->audio_driver_idx);
	if (main_state->init_use_custom_pos)
		os->set_window_position(main_state->init_custom_pos);
	os->set_use_vsync(main_state->use_vsync);

	register_core_singletons();

	if (!main_state->init_windowed) {
		if (main_state->init_maximized)
			os->set_window_maximized(true);
		else if (main_state->init_fullscreen)
			os->set_window_fullscreen(true);
	}

	main_state->path_remap->load_remaps();

	{
		String boot_logo_path = GLOBAL_DEF("application/boot_splash", String());
		bool boot_logo_scale = GLOBAL_DEF("application/boot_splash_fullsize", true);
		_set_file_property_info("application/boot_splash", "*.png");

		Image boot_logo;
		boot_logo_path = boot_logo_path.strip_edges();
		if (boot_logo_path != String()) {
			print_line("Boot splash path: " + boot_logo_path);
			Error err = boot_logo.load(boot_logo_path);
			if (err)
				ERR_PRINTS("Non-existing or invalid boot splash at: " + boot_logo_path + ". Loading default splash.");
		}

		if (!boot_logo.empty()) {
			os->splash_tick_msec = os->get_ticks_msec();
			Color clear = GLOBAL_DEF("render/default_clear_color", Color(0.3, 0.3, 0.3));
			VisualServer::get_singleton()->set_default_clear_color(clear);
			Color boot_bg = GLOBAL_DEF("application/boot_bg_color", clear);
			VisualServer::get_singleton()->set_boot_image(boot_logo, boot_bg, boot_logo_scale);
		} else {
			Image splash(boot_splash_png, sizeof(boot_splash_png));
			VisualServer::get_singleton()->set_default_clear_color(main_state->boot_splash_bg_color);
			VisualServer::get_singleton()->set_boot_image(splash, main_state->boot_splash_bg_color, false);
		}
		Image icon(app_icon_png, sizeof(app_icon_png));
		os->set_icon(icon);
	}

	VisualServer::get_singleton()->set_default_clear_color(GLOBAL_DEF("render/default_clear_color", Color(0.3, 0.3, 0.3)));
	GLOBAL_DEF("application/icon", String());
	_set_file_property_info("application/icon", "*.png,*.webp");

	if (bool(GLOBAL_DEF("display/emulate_touchscreen", false))) {
		if (!os->has_touchscreen_ui_hint() && Input::get_singleton() && !main_state->editor) {
			InputDefault *id = Input::get_singleton()->cast_to<InputDefault>();
			if (id)
				id->set_emulate_touch(true);
		}
	}

	register_scene_types();
	register_server_types();

	GLOBAL_DEF("display/custom_mouse_cursor", String());
	GLOBAL_DEF("display/custom_mouse_cursor_hotspot", Vector2());
	_set_file_property_info("display/custom_mouse_cursor", "*.png,*.webp");
	{
		String cursor_path = Globals::get_singleton()->get("display/custom_mouse_cursor");
		if (cursor_path != String()) {
			Ref<Texture> cursor = ResourceLoader::load(cursor_path);
			if (cursor.is_valid() && Input::get_singleton()) {
				Vector2 hotspot = Globals::get_singleton()->get("display/custom_mouse_cursor_hotspot");
				Input::get_singleton()->set_custom_mouse_cursor(cursor, hotspot);
			}
		}
	}

	register_module_types();
	register_driver_types();

	ScriptServer::init_languages();

	main_state->translation_server->setup();
	if (main_state->locale != "")
		main_state->translation_server->set_locale(main_state->locale);
	main_state->translation_server->load_translations();

	if (main_state->use_debug_profiler && main_state->script_debugger)
		main_state->script_debugger->profiling_start();

	main_state->print_fps_key = "debug/print_fps";
	main_state->print_metrics_key = "debug/print_metrics";

	main_state->start_success = true;
	main_state->locale = String();

	ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);

	return OK;
}

/* --------------------------------------------------------------- start */

/* The autoloads: first every singleton's name made known to the script
 * languages, then each node made, named and published; the nodes join the
 * root in the order made. A quit request ends the loads: the nodes made
 * until then join the root all the same. */
static void _create_autoloads(SceneTree *p_tree) {
	List<PropertyInfo> props;
	Globals::get_singleton()->get_property_list(&props);

	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		String s = E->get().name;
		if (!s.begins_with("autoload/"))
			continue;
		String name = s.get_slicec('/', 1);
		String path = Globals::get_singleton()->get(s);
		if (path.begins_with("*")) {
			for (int i = 0; i < ScriptServer::get_language_count(); i++)
				ScriptServer::get_language(i)->add_global_constant(name, Variant());
		}
	}

	List<Node *> to_add;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		String s = E->get().name;
		if (!s.begins_with("autoload/"))
			continue;
		if (_stop_requested())
			break;
		String name = s.get_slicec('/', 1);
		String path = Globals::get_singleton()->get(s);
		bool global_var = false;
		if (path.begins_with("*")) {
			global_var = true;
			path = path.substr(1, path.length() - 1);
		}

		RES res = ResourceLoader::load(path);
		ERR_CONTINUE(res.is_null());

		Node *n = nullptr;
		if (res->is_type("PackedScene")) {
			Ref<PackedScene> ps = res;
			n = ps->instance();
		} else if (res->is_type("Script")) {
			Ref<Script> s = res;
			StringName ibt = s->get_instance_base_type();
			bool valid_type = ObjectTypeDB::is_type(ibt, "Node");
			ERR_CONTINUE(!valid_type);

			Object *obj = ObjectTypeDB::instance(ibt);
			ERR_CONTINUE_TEXT(!obj, "obj==__null");

			n = obj->cast_to<Node>();
			n->set_script(s.get_ref_ptr());
		}

		ERR_CONTINUE(!n);
		n->set_name(name);
		to_add.push_back(n);

		if (global_var) {
			for (int i = 0; i < ScriptServer::get_language_count(); i++)
				ScriptServer::get_language(i)->add_global_constant(name, n);
		}
	}

	for (List<Node *>::Element *E = to_add.front(); E; E = E->next())
		p_tree->get_root()->add_child(E->get());
}

/* The path the main scene loads by, named relative to the working folder or
 * absolute: a file inside the project by its res:// path, so that the tree
 * reloads it and changes to it as to any project file (a file outside keeps
 * its absolute path, and only its first load, the operator's, is trusted).
 * The folder is read back as the system reports it, as the project's own
 * was, so that "." and ".." or a link in the name compare alike. */
static String _main_scene_path(const String &p_path) {
	String path = p_path.replace("\\", "/");
	if (path.begins_with("res://"))
		return Globals::get_singleton()->localize_path(path);
	if (path.is_rel_path() && Globals::get_singleton()->is_using_datapack())
		return Globals::get_singleton()->localize_path("res://" + path);

	const int sep = path.find_last("/");
	DirAccess *da = sep == -1 ? DirAccess::create(DirAccess::ACCESS_FILESYSTEM) : DirAccess::open(sep == 0 ? "/" : path.substr(0, sep));
	if (da) {
		const String folder = da->get_current_dir().replace("\\", "/");
		path = (folder.ends_with("/") ? folder : folder + "/") + path.substr(sep + 1, path.length());
		memdelete(da);
	}
	const String project = Globals::get_singleton()->get_resource_path();
	if (project != "" && path.begins_with(project + "/"))
		return "res://" + path.substr(project.length() + 1, path.length());
	return Globals::get_singleton()->localize_path(path);
}

/* Why the main scene's file cannot be read, empty when it can be opened. */
static String _scene_file_problem(const String &p_path) {
	const String load_path = ResourceLoader::get_load_path(p_path);
	if (load_path != "") {
		FileAccess *f = FileAccess::open(load_path, FileAccess::READ);
		if (f) {
			memdelete(f);
			return String();
		}
	}
	const String why = _disk_file_problem(Globals::get_singleton()->globalize_path(load_path != "" ? load_path : p_path));
	// Readable on disk and still not opened: the read itself failed.
	return why != "" ? why : "the file cannot be read (" + String::utf8(strerror(EIO)) + ").";
}

/* The first node of an instanced scene that holds a script which did not
 * compile: the node keeps the script and runs without it. Null when none. */
static Node *_node_with_failed_script(Node *p_node) {
	// Parents first, on the walk's own path: a scene of any depth.
	Node *found = nullptr;
	auto enter = [&found](Node *p_at) {
		if (found)
			return false;
		Ref<Script> node_script = p_at->get_script();
		if (node_script.is_valid() && !node_script->can_instance())
			found = p_at;
		return !found;
	};
	p_node->_walk<false>(enter, NodeWalkNoLeave());
	return found;
}

/* The main loop made before start ended goes with its nodes; p_exit_code
 * is the one the process ends with. */
static void _delete_start(MainLoop *p_main_loop, int p_exit_code) {
	// An autoload's script may have started a thread on what goes here.
	Thread::await_at_exit(p_exit_code);
	if (p_main_loop)
		memdelete(p_main_loop);
}

static bool _start_failed(MainLoop *p_main_loop) {
	_delete_start(p_main_loop, 1);
	return false;
}

/* A quit request ended start-up: what was made goes, and the run ends at
 * once, no main loop handed on, with the exit code set so far. */
static bool _start_stopped(MainLoop *p_main_loop) {
	_delete_start(p_main_loop, OS::get_singleton()->get_exit_code());
	main_state->started = true;
	return true;
}

bool Main::start() {
	ERR_FAIL_COND_TEXT_V(!main_state || !main_state->start_success, "!_start_success", false);

	OS *os = OS::get_singleton();
	if (_stop_requested())
		return _start_stopped(nullptr);

	const StartArgs args = _parse_start_options(os->get_cmdline_args());
	const bool editor_flag = args.editor;
	const bool project_manager_request = args.project_manager;
	String game_path = args.game_path;
	const String &script = args.script;
	const String &test = args.test;
	const String &export_platform = args.export_platform;

	if (editor_flag)
		Globals::get_singleton()->set("editor_active", true);

	if (export_platform != "" && game_path == "") {
		String err = "Command line param ";
		err += args.export_debug ? "-export_debug" : "-export";
		err += " passed but no destination path given.\n";
		err += "Please specify the binary's file path to export to. Aborting export.";
		ERR_PRINTS(err);
		return false;
	}

	// A scene or script named on the command line is the operator's and loads
	// as a project file wherever it is; the project's main scene does not.
	bool trusted_game_path = game_path != "";
	if (script == "" && game_path == "" && String(GLOBAL_DEF("application/main_scene", "")) != "")
		game_path = GLOBAL_DEF("application/main_scene", "");

	MainLoop *main_loop = nullptr;
	if (editor_flag)
		main_loop = memnew(SceneTree);

	String main_loop_type;
	if (test != "") {
		// a test runs the scene tree
	} else if (script != "") {
		// A missing file gets one report naming it, not the loaders' own.
		const String load_path = ResourceLoader::get_load_path(script);
		if (load_path == "" || !FileAccess::exists(load_path)) {
			String named = load_path == "" || load_path == script ? "'" + script + "'" : "'" + script + "' (" + load_path + ")";
			ERR_PRINTS("Can't load the script " + named + ": the file does not exist.");
			return _start_failed(main_loop);
		}
		// The operator named the script: it loads as a project file wherever it is.
		Ref<Script> script_res = ResourceLoader::load_unrestricted(script);
		ERR_FAIL_COND_TEXT_RETURNED_V(script_res.is_null(), "script_res.is_null()", "false", _start_failed(main_loop));
		if (!script_res->can_instance())
			return _start_failed(main_loop);

		StringName instance_type = script_res->get_instance_base_type();
		Object *obj = ObjectTypeDB::instance(instance_type);
		MainLoop *script_loop = obj ? obj->cast_to<MainLoop>() : nullptr;
		if (!script_loop) {
			if (obj)
				memdelete(obj);
			const String extends = instance_type == StringName() ? String("nothing") : String(instance_type);
			ERR_PRINTS("The script '" + script + "' extends " + extends + ": a script run with -s must extend MainLoop or SceneTree (a Node script belongs in a scene).");
			ERR_PRINT_COND_TEXT("!script_loop", ERR_TAIL_RETURNED("false"));
			return _start_failed(main_loop);
		}
		script_loop->set_init_script(script_res);
		main_state->script_run = script;
		if (main_loop)
			memdelete(main_loop);
		main_loop = script_loop;
	} else {
		main_loop_type = GLOBAL_DEF("application/main_loop_type", "");
	}

	if (!main_loop && main_loop_type == "")
		main_loop_type = "SceneTree";

	if (!main_loop) {
		if (!ObjectTypeDB::type_exists(main_loop_type)) {
			os->alert("tarvo: error: MainLoop type doesn't exist: " + main_loop_type);
			return false;
		}
		Object *ml = ObjectTypeDB::instance(main_loop_type);
		if (!ml) {
			ERR_PRINT("Method/Function Failed, returning: false");
			return false;
		}
		main_loop = ml->cast_to<MainLoop>();
		if (!main_loop) {
			memdelete(ml);
			ERR_PRINT("Method/Function Failed, returning: false");
			return false;
		}
	}

	if (main_loop->is_type("SceneTree")) {
		SceneTree *sml = static_cast<SceneTree *>(main_loop);

		if (main_state->debug_collisions)
			sml->set_debug_collisions_hint(true);
		if (main_state->debug_navigation)
			sml->set_debug_navigation_hint(true);

		if (!editor_flag) {
			String stretch_mode = GLOBAL_DEF("display/stretch_mode", "disabled");
			String stretch_aspect = GLOBAL_DEF("display/stretch_aspect", "ignore");
			int stretch_height = GLOBAL_DEF("display/height", 0);
			int stretch_width = GLOBAL_DEF("display/width", 0);
			Size2 stretch_size = Size2(stretch_width, stretch_height);

			SceneTree::StretchMode sml_sm = SceneTree::STRETCH_MODE_DISABLED;
			if (stretch_mode == "2d")
				sml_sm = SceneTree::STRETCH_MODE_2D;
			else if (stretch_mode == "viewport")
				sml_sm = SceneTree::STRETCH_MODE_VIEWPORT;

			SceneTree::StretchAspect sml_aspect = SceneTree::STRETCH_ASPECT_IGNORE;
			if (stretch_aspect == "keep")
				sml_aspect = SceneTree::STRETCH_ASPECT_KEEP;
			else if (stretch_aspect == "keep_width")
				sml_aspect = SceneTree::STRETCH_ASPECT_KEEP_WIDTH;
			else if (stretch_aspect == "keep_height")
				sml_aspect = SceneTree::STRETCH_ASPECT_KEEP_HEIGHT;

			sml->set_screen_stretch(sml_sm, sml_aspect, stretch_size);
			sml->set_auto_accept_quit(GLOBAL_DEF("application/auto_accept_quit", true));

			String appname = Globals::get_singleton()->get("application/name");
			appname = TranslationServer::get_singleton()->translate(appname);
			os->set_window_title(appname);
		} else {
			GLOBAL_DEF("display/stretch_mode", "disabled");
			Globals::get_singleton()->set_custom_property_info("display/stretch_mode", PropertyInfo(Variant::STRING, "display/stretch_mode", PROPERTY_HINT_ENUM, "disabled,2d,viewport"));
			GLOBAL_DEF("display/stretch_aspect", "ignore");
			Globals::get_singleton()->set_custom_property_info("display/stretch_aspect", PropertyInfo(Variant::STRING, "display/stretch_aspect", PROPERTY_HINT_ENUM, "ignore,keep,keep_width,keep_height"));
			sml->set_auto_accept_quit(GLOBAL_DEF("application/auto_accept_quit", true));
		}

		const String local_game_path = game_path != "" && !project_manager_request ? _main_scene_path(game_path) : String();

		if (!editor_flag && !project_manager_request) {
			if (game_path != "" || script != "")
				_create_autoloads(sml);
			if (_stop_requested())
				return _start_stopped(main_loop);

			if (game_path != "") {
				Node *scene = nullptr;
				// A missing file gets one report naming it, not the loaders' own.
				const String why = _scene_file_problem(local_game_path);
				Ref<PackedScene> scenedata;
				RES loaded;
				if (why == "") {
					loaded = trusted_game_path ? ResourceLoader::load_unrestricted(local_game_path) : ResourceLoader::load(local_game_path);
					scenedata = loaded;
				}
				if (_stop_requested())
					return _start_stopped(main_loop); // loaded or not, it is not instanced
				if (scenedata.is_valid())
					scene = scenedata->instance();
				// A main scene whose script did not compile would run without
				// it, doing nothing: start fails instead. Scenes loaded while
				// the game runs keep their nodes without the script.
				String failed_script;
				if (Node *failed = scene ? _node_with_failed_script(scene) : nullptr) {
					const String node_path = failed == scene ? String(scene->get_name()) : String(scene->get_name()) + "/" + String(scene->get_path_to(failed));
					failed_script = "the script '" + Ref<Script>(failed->get_script())->get_path() + "' of its node '" + node_path + "' does not compile (see the reports above).";
					memdelete(scene);
					scene = nullptr;
				}

				if (!scene) {
					// Where on disk it was looked for, unless it was named so.
					const bool on_disk = local_game_path.begins_with("res://") && !Globals::get_singleton()->is_using_datapack();
					const String looked_for = on_disk ? Globals::get_singleton()->globalize_path(local_game_path) : local_game_path;
					String named = local_game_path == game_path ? "'" + game_path + "'" : "'" + game_path + "' (" + looked_for + ")";
					String reason = why != "" ? why : failed_script;
					if (reason == "" && loaded.is_valid() && scenedata.is_null())
						reason = "it is a " + loaded->get_type() + ", not a scene.";
					else if (reason == "" && scenedata.is_valid())
						reason = "the scene cannot be instanced (see the reports above).";
					else if (reason == "")
						reason = "it is not a scene or is damaged (see the reports above).";
					const String source = trusted_game_path ? String() : String(" (the setting \"application/main_scene\")");
					ERR_PRINTS("Can't load the main scene " + named + source + ": " + reason);
				}
				ERR_FAIL_COND_TEXT_RETURNED_V(!scene, "!scene", "false", _start_failed(main_loop));
				sml->add_current_scene(scene);

				String iconpath = Globals::get_singleton()->get("application/icon");
				if (iconpath != "") {
					Image icon;
					if (icon.load(iconpath) == OK)
						os->set_icon(icon);
				}
			} else if (script == "" && test == "") {
				print_line("No main scene: running an empty scene tree (set \"application/main_scene\" in engine.cfg or name a scene on the command line).");
			}
		}
	}

	os->set_main_loop(main_loop);

	main_state->started = true;
	return true;
}

/* ---------------------------------------------------------------- init */

namespace {

/* Counts the script errors of "_initialize" reported while it is registered. */
struct ScriptErrorCount {
	ErrorHandlerList handler;
	int count = 0;

	/* Only an error in "_initialize" itself ends it early: one in a function
	 * it calls ends that function, and "_initialize" goes on. */
	static void _on_error(void *p_self, const char *p_function, const char *, int, const char *, const char *, ErrorHandlerType p_type) {
		if (p_type == ERR_HANDLER_SCRIPT && p_function && strcmp(p_function, "_initialize") == 0)
			static_cast<ScriptErrorCount *>(p_self)->count++;
	}
	ScriptErrorCount() {
		handler.errfunc = _on_error;
		handler.userdata = this;
		add_error_handler(&handler);
	}
	~ScriptErrorCount() { remove_error_handler(&handler); }
};

} // namespace

bool Main::init_main_loop(MainLoop *p_main_loop) {
	// A quit request that came during start-up: the loop is not started.
	if (_stop_requested())
		return false;
	// A job run with "-s" does its work in "_initialize" and usually quits
	// there: cut short by an error, it would wait for a quit that never
	// comes.
	ScriptErrorCount errors;
	p_main_loop->init();
	if (main_state && main_state->script_run != "" && errors.count > 0) {
		ERR_PRINTS("Script error while '" + main_state->script_run + "' started: the run ends with exit code 1.");
		OS::get_singleton()->set_exit_code(1);
		return false;
	}
	// What start-up queued (in an autoload's or the main scene's _ready, in
	// "_initialize") runs here, once, and not in whichever pass of the first
	// frame the clock happens to give it: the first frame then begins alike
	// in every run.
	if (MessageQueue::get_singleton())
		MessageQueue::get_singleton()->flush();
	return true;
}

/* ----------------------------------------------------------- iteration */

bool Main::iteration() {
	OS *os = OS::get_singleton();
	_err_flush_repeated_script_errors(); // the counts of repeated script errors

	uint64_t ticks = os->get_ticks_usec();
	uint64_t ticks_elapsed = ticks - last_ticks;

	double step = (double)ticks_elapsed / 1000000.0;
	frame += ticks_elapsed;
	last_ticks = ticks;

	float frame_slice = 1.0 / os->get_iterations_per_second();
	if (step > frame_slice * 8)
		step = frame_slice * 8;

	time_accum = time_accum + step;

	float time_scale = os->get_time_scale();
	float scaled_slice = frame_slice * time_scale;

	os->in_fixed = true;

	bool exit = false;
	uint64_t fixed_process_ticks = 0;

	// Each fixed step begins where the one before ended, and the idle pass
	// where the last one ended (the frame's start without a step): one clock
	// reading a step.
	uint64_t mark = ticks;
	while (frame_slice < time_accum) {
		uint64_t fixed_begin = mark;

		PhysicsServer::get_singleton()->sync();
		PhysicsServer::get_singleton()->flush_queries();
		Physics2DServer::get_singleton()->sync();
		Physics2DServer::get_singleton()->flush_queries();

		if (os->get_main_loop()->iteration(scaled_slice)) {
			exit = true;
			break;
		}

		main_state->message_queue->flush();

		PhysicsServer::get_singleton()->step(scaled_slice);
		Physics2DServer::get_singleton()->end_sync();
		Physics2DServer::get_singleton()->step(scaled_slice);

		time_accum -= frame_slice;
		main_state->message_queue->flush();

		mark = os->get_ticks_usec();
		uint64_t duration = mark - fixed_begin;
		fixed_process_ticks = MAX(fixed_process_ticks, duration);
		main_state->fixed_process_max = MAX(main_state->fixed_process_max, duration);
		os->fixed_frames++;
	}

	os->in_fixed = false;

	uint64_t idle_begin = mark;

	float idle_step = time_scale * step;
	os->get_main_loop()->idle(idle_step);
	main_state->message_queue->flush();

	if (SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->update(idle_step);
	if (SpatialSound2DServer::get_singleton())
		SpatialSound2DServer::get_singleton()->update(idle_step);

	VisualServer::get_singleton()->sync();
	const bool can_draw = os->can_draw();
	if (can_draw) {
		if (force_redraw_requested || !os->is_in_low_processor_usage_mode() || VisualServer::get_singleton()->has_changed()) {
			force_redraw_requested = false;
			VisualServer::get_singleton()->draw();
			os->frames_drawn++;
		}
	}

	if (AudioServer::get_singleton())
		AudioServer::get_singleton()->update();

	// One clock reading ends both the idle pass and the frame's work.
	uint64_t frame_end = os->get_ticks_usec();
	uint64_t idle_process_ticks = frame_end - idle_begin;
	main_state->idle_process_max = MAX(main_state->idle_process_max, idle_process_ticks);

	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		ScriptServer::get_language(i)->frame();

	if (main_state->script_debugger) {
		if (main_state->script_debugger->is_profiling())
			main_state->script_debugger->profiling_set_frame_times((frame_end - ticks) * 0.000001, idle_process_ticks * 0.000001, fixed_process_ticks * 0.000001, frame_slice);
		main_state->script_debugger->idle_poll();
	}

	frames++;
	os->idle_frames++;

	if (frame > 1000000) {
		if (bool(GLOBAL_DEF(main_state->print_fps_key, os->is_stdout_verbose())))
			print_line("FPS: " + itos(frames));

		os->fps = frames;
		main_state->performance->set_process_time(main_state->idle_process_max * 0.000001);
		main_state->performance->set_fixed_process_time(main_state->fixed_process_max * 0.000001);
		main_state->idle_process_max = 0;
		main_state->fixed_process_max = 0;

		GLOBAL_DEF(main_state->print_metrics_key, false);

		frames = 0;
		frame %= 1000000;
	}

	// The pauses go through the main loop, which may keep work moving in
	// them (the scene tree's network traffic).
	MainLoop *loop = os->get_main_loop();
	if (os->is_in_low_processor_usage_mode() || !can_draw) {
		uint64_t now = os->get_ticks_usec();
		uint64_t pause = frame_pause_usec(now > ticks ? now - ticks : 0);
		if (pause)
			loop->delay_usec((uint32_t)pause);
	} else if (os->get_frame_delay())
		loop->delay_usec(os->get_frame_delay() * 1000);

	int target_fps = os->get_target_fps();
	if (target_fps > 0) {
		uint64_t time_step = 1000000L / target_fps;
		target_ticks += time_step;
		uint64_t current_ticks = os->get_ticks_usec();
		if (current_ticks < target_ticks)
			loop->delay_usec(target_ticks - current_ticks);
		current_ticks = os->get_ticks_usec();
		target_ticks = MIN(MAX(target_ticks, current_ticks - time_step), current_ticks + time_step);
	}

	return exit;
}

uint64_t Main::frame_pause_usec(uint64_t p_work_usec) {
	// The work counts towards the frame: a loaded server keeps its rate
	// while the work fits, and sleeps not at all once it does not.
	const uint64_t frame_usec = 16600;
	return p_work_usec < frame_usec ? frame_usec - p_work_usec : 0;
}

void Main::force_redraw() {
	force_redraw_requested = true;
}

/* ------------------------------------------------------------- cleanup */

void Main::cleanup() {
	ERR_FAIL_COND_TEXT(!main_state || !main_state->start_success, "!_start_success");

	OS *os = OS::get_singleton();

	// Nothing a script thread may reach goes while one runs (the main loop's
	// finish waited already when it ran); the exit code is what main gives.
	Thread::await_at_exit(main_state->started ? os->get_exit_code() : 1);

	if (main_state->script_debugger) {
		if (main_state->use_debug_profiler)
			main_state->script_debugger->profiling_end();
		memdelete(main_state->script_debugger);
		main_state->script_debugger = nullptr;
	}

	os->delete_main_loop();

	os->set_cmdline("", List<String>());
	os->local_clipboard = String();
	main_state->print_fps_key = String();
	main_state->print_metrics_key = String();

	unregister_driver_types();
	unregister_module_types();
	unregister_scene_types();
	unregister_server_types();
	ScriptEncryptionKey::reset();

	os->finalize();

	_delete_singleton(main_state->packed_data);
	main_state->zip_packed_data = nullptr; // a source of the pack index, deleted with it
	_delete_network_client();
	_delete_singleton(main_state->performance);
	_delete_singleton(main_state->input_map);
	_delete_singleton(main_state->translation_server);
	_delete_singleton(main_state->path_remap);
	_delete_singleton(main_state->globals);

	_delete_singleton(main_state->message_queue);

	unregister_core_driver_types();
	unregister_core_types();

	_err_finish_repeated_script_errors();
	os->clear_last_error();
	memdelete(main_state);
	main_state = nullptr;
	os->finalize_core();
}
