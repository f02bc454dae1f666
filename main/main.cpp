/* Start-up, the main loop and shutdown. The file-level variables below are
 * the state the operations of Main share: setup writes them, setup2, start,
 * iteration and cleanup read them. Every failure of setup goes through
 * _setup_fail, which undoes what setup did. */
#include "main/main.h"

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

static Globals *globals = nullptr;
static InputMap *input_map = nullptr;
static PathRemap *path_remap = nullptr;
static TranslationServer *translation_server = nullptr;
static Performance *performance = nullptr;
static PackedData *packed_data = nullptr;
static ZipArchive *zip_packed_data = nullptr;
static FileAccessNetworkClient *file_access_network_client = nullptr;
static ScriptDebugger *script_debugger = nullptr;
static MessageQueue *message_queue = nullptr;

static OS::VideoMode video_mode;
static Vector2 init_custom_pos;
static bool init_use_custom_pos = false;
static bool init_fullscreen = false;
static bool init_windowed = false;
static bool init_maximized = false;
static bool editor = false;
static bool force_lowdpi = false;
static bool use_debug_profiler = false;
static bool debug_collisions = false;
static bool debug_navigation = false;
static String locale;
static int frame_delay = 0;
static bool use_vsync = true;
static int video_driver_idx = -1;
static int audio_driver_idx = -1;
static Color boot_splash_bg_color(224.0 / 255.0, 224.0 / 255.0, 224.0 / 255.0, 1.0);
static bool _start_success = false;

static uint64_t fixed_process_max = 0;
static uint64_t idle_process_max = 0;

/* The keys the once-a-second report reads, made by setup2 and emptied by
 * cleanup, so that no frame allocates. */
static String print_fps_key;
static String print_metrics_key;

uint64_t Main::last_ticks = 0;
uint64_t Main::target_ticks = 0;
float Main::time_accum = 0;
uint32_t Main::frames = 0;
uint32_t Main::frame = 0;
bool Main::force_redraw_requested = false;

/* ---------------------------------------------------------------- help */

void Main::print_help(const char *p_binary) {
	OS *os = OS::get_singleton();
	os->print("Tarvo Engine v2.2.alpha.custom_build\n");
	os->print("Usage: %s [options] [scene]\n", p_binary);
	os->print("Options:\n");
	os->print("\t-path [dir] : Path to a game, containing engine.cfg\n");
	os->print("\t-test [test] : Run a test.\n");
	os->print("\t\t(");
	const char **test_names = tests_get_names();
	const char *comma = "";
	while (*test_names) {
		os->print("%s%s", comma, *test_names);
		test_names++;
		comma = ", ";
	}
	os->print(")\n");

	os->print("\t-r WIDTHxHEIGHT\t : Request Window Resolution\n");
	os->print("\t-p XxY\t : Request Window Position\n");
	os->print("\t-f\t\t : Request Fullscreen\n");
	os->print("\t-mx\t\t Request Maximized\n");
	os->print("\t-w\t\t Request Windowed\n");
	os->print("\t-vd DRIVER\t : Video Driver (");
	for (int i = 0; i < os->get_video_driver_count(); i++) {
		if (i != 0)
			os->print(", ");
		os->print("%s", os->get_video_driver_name(i));
	}
	os->print(")\n");
	os->print("\t-ldpi\t : Force low-dpi mode (OSX Only)\n");

	os->print("\t-ad DRIVER\t : Audio Driver (");
	for (int i = 0; i < os->get_audio_driver_count(); i++) {
		if (i != 0)
			os->print(", ");
		os->print("%s", os->get_audio_driver_name(i));
	}
	os->print(")\n");
	os->print("\t-rthread <mode>\t : Render Thread Mode ('unsafe', 'safe', 'separate').\n");
	os->print("\t-s,-script [script] : Run a script.\n");
	os->print("\t-d,-debug : Debug (local stdout debugger).\n");
	os->print("\t-rdebug ADDRESS : Remote debug (<ip>:<port> host address).\n");
	os->print("\t-fdelay [msec]: Simulate high CPU load (delay each frame by [msec]).\n");
	os->print("\t-bp : breakpoint list as source::line comma separated pairs, no spaces (%%20,%%2C,etc instead).\n");
	os->print("\t-v : Verbose stdout mode\n");
	os->print("\t-lang [locale]: Use a specific locale\n");
	os->print("\t-rfs <host/ip>[:<port>] : Remote FileSystem.\n");
	os->print("\t-rfs_pass <password> : Password for Remote FileSystem.\n");
}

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
	if (!file_access_network_client)
		return;
	memdelete(file_access_network_client);
	file_access_network_client = nullptr;
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
}

template <class T>
void _delete_singleton(T *&r_object) {
	if (r_object)
		memdelete(r_object);
	r_object = nullptr;
}

Error _setup_fail(const char *p_execpath, SetupState &r_state) {
	r_state.clear();

	Main::print_help(p_execpath);

	_delete_singleton(performance);
	_delete_singleton(input_map);
	_delete_singleton(translation_server);
	_delete_singleton(globals);
	_delete_singleton(script_debugger);
	_delete_singleton(packed_data);
	zip_packed_data = nullptr; // a source of the pack index, deleted with it
	_delete_network_client();
	_delete_singleton(path_remap);

	unregister_core_driver_types();
	unregister_core_types();

	OS::get_singleton()->set_cmdline("", List<String>());

	_delete_singleton(message_queue);

	locale = String();
	OS::get_singleton()->finalize_core();

	return ERR_INVALID_PARAMETER;
}

/* True when the option at r_index has its argument after it; the argument
 * is then consumed. */
bool _take_argument(const SetupState &p_state, int &r_index, String *r_arg) {
	if (r_index + 1 >= p_state.args.size())
		return false;
	r_index++;
	*r_arg = p_state.args[r_index];
	return true;
}

/* The options of the table, first to last; false takes the error path. */
bool _parse_options(SetupState &r_state) {
	OS *os = OS::get_singleton();
	for (int i = 0; i < r_state.args.size(); i++) {
		const String arg = r_state.args[i];
		String value;

		if (arg == "-noop") {
			// ignored
		} else if (arg == "-h" || arg == "--help" || arg == "/?") {
			return false;
		} else if (arg == "-r") {
			if (!_take_argument(r_state, i, &value))
				return false;
			if (value.find("x") == -1) {
				os->print("Invalid -r argument: %s\n", value.utf8().get_data());
				return false;
			}
			int w = value.get_slice("x", 0).to_int();
			int h = value.get_slice("x", 1).to_int();
			if (w <= 0 || h <= 0) {
				os->print("Invalid -r resolution, x and y must be >0\n");
				return false;
			}
			video_mode.width = w;
			video_mode.height = h;
			r_state.force_res = true;
		} else if (arg == "-p") {
			if (!_take_argument(r_state, i, &value))
				return false;
			if (value.find("x") == -1) {
				os->print("Invalid -p argument: %s\n", value.utf8().get_data());
				return false;
			}
			int x = value.get_slice("x", 0).to_int();
			int y = value.get_slice("x", 1).to_int();
			init_custom_pos = Point2(x, y);
			init_use_custom_pos = true;
		} else if (arg == "-mx") {
			init_maximized = true;
		} else if (arg == "-w") {
			init_windowed = true;
		} else if (arg == "-profile") {
			use_debug_profiler = true;
		} else if (arg == "-vd") {
			if (!_take_argument(r_state, i, &r_state.video_driver))
				return false;
		} else if (arg == "-lang") {
			if (!_take_argument(r_state, i, &locale)) {
				os->print("Invalid -lang argument, needs language code\n");
				return false;
			}
		} else if (arg == "-ldpi") {
			force_lowdpi = true;
		} else if (arg == "-rfs") {
			if (!_take_argument(r_state, i, &r_state.remotefs))
				return false;
		} else if (arg == "-rfs_pass") {
			if (!_take_argument(r_state, i, &r_state.remotefs_pass))
				return false;
		} else if (arg == "-rthread") {
			if (!_take_argument(r_state, i, &value))
				return false;
			if (value == "safe")
				r_state.rtm = 1;
			else if (value == "unsafe")
				r_state.rtm = 0;
			else if (value == "separate")
				r_state.rtm = 2;
		} else if (arg == "-ad") {
			if (!_take_argument(r_state, i, &r_state.audio_driver))
				return false;
		} else if (arg == "-f") {
			init_fullscreen = true;
		} else if (arg == "-e" || arg == "-editor") {
			editor = true;
		} else if (arg == "-nowindow") {
			os->set_no_window_mode(true);
		} else if (arg == "-quiet") {
			r_state.quiet_stdout = true;
		} else if (arg == "-v") {
			os->verbose_stdout = true;
		} else if (arg == "-path") {
			if (!_take_argument(r_state, i, &value))
				return false;
			if (os->set_cwd(value) != OK)
				r_state.game_path = value;
		} else if (arg == "-bp") {
			if (!_take_argument(r_state, i, &value))
				return false;
			r_state.breakpoints = value.split(",");
		} else if (arg == "-fdelay") {
			if (!_take_argument(r_state, i, &value))
				return false;
			frame_delay = value.to_int();
		} else if (arg == "-timescale") {
			if (!_take_argument(r_state, i, &value))
				return false;
			os->set_time_scale(value.to_double());
		} else if (arg == "-pack") {
			if (!_take_argument(r_state, i, &value))
				return false;
			r_state.pack_list.push_back(value);
		} else if (arg == "-main_pack") {
			if (!_take_argument(r_state, i, &r_state.main_pack))
				return false;
		} else if (arg == "-debug" || arg == "-d") {
			r_state.debug_mode = "local";
		} else if (arg == "-debugcol" || arg == "-dc") {
			debug_collisions = true;
		} else if (arg == "-debugnav" || arg == "-dn") {
			debug_navigation = true;
		} else if (arg == "-editor_scene") {
			if (!_take_argument(r_state, i, &value))
				return false;
			r_state.game_path = value;
			globals->set("editor_scene", value);
		} else if (arg == "-rdebug") {
			if (!_take_argument(r_state, i, &value))
				return false;
			if (value.find(":") == -1) {
				os->print("Invalid debug host string\n");
				return false;
			}
			r_state.debug_mode = "remote";
			r_state.debug_host = value;
		} else if (arg == "-epid") {
			if (!_take_argument(r_state, i, &value))
				return false;
			globals->set("editor_pid", value.to_int());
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
	ObjectTypeDB::init();
	register_core_types();
	register_core_driver_types();
	Thread::_main_thread_id = Thread::get_caller_ID();

	globals = memnew(Globals);
	input_map = memnew(InputMap);
	path_remap = memnew(PathRemap);
	translation_server = memnew(TranslationServer);
	performance = memnew(Performance);
	globals->add_singleton(Globals::Singleton("Performance", performance));

	SetupState state;
	for (int i = 0; i < p_argc; i++)
		state.args.push_back(String::utf8(p_argv[i]).replace("%20", " ").strip_escapes());
	// The remote file-system password is kept only in the setup state and
	// wiped from the process's own argument list.
	for (int i = 0; i + 1 < p_argc; i++) {
		if (strcmp(p_argv[i], "-rfs_pass") == 0)
			memset(p_argv[i + 1], 0, strlen(p_argv[i + 1]));
	}

	video_mode = os->get_default_video_mode();

	packed_data = PackedData::get_singleton();
	if (!packed_data)
		packed_data = memnew(PackedData);
	zip_packed_data = ZipArchive::get_singleton();
	if (!zip_packed_data)
		zip_packed_data = memnew(ZipArchive);
	packed_data->add_pack_source(zip_packed_data);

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
			script_debugger = sdr;
		}
	} else if (state.debug_mode == "local") {
		script_debugger = memnew(ScriptDebuggerLocal);
	}

	if (state.remotefs != "") {
		file_access_network_client = memnew(FileAccessNetworkClient);
		int port = 6010;
		String host;
		_split_host(state.remotefs, &host, &port);
		Error err = file_access_network_client->connect(host, port, state.remotefs_pass);
		SetupState::_wipe(state.remotefs_pass);
		if (err) {
			os->printerr("Could not connect to remotefs: %s:%i\n", host.utf8().get_data(), port);
			host = String();
			return _setup_fail(p_execpath, state);
		}
		FileAccess::make_default<FileAccessNetwork>(FileAccess::ACCESS_RESOURCES);
	}
	SetupState::_wipe(state.remotefs_pass);

	if (script_debugger) {
		for (int i = 0; i < state.breakpoints.size(); i++) {
			String bp = state.breakpoints[i];
			int sp = bp.find_last(":");
			ERR_CONTINUE_TEXT(sp == -1, "sp==-1");
			script_debugger->insert_breakpoint(bp.substr(sp + 1, bp.length()).to_int(), bp.substr(0, sp));
		}
	}

	if (globals->setup(state.game_path, state.main_pack) != OK) {
		os->print("error: Couldn't load game path '%s'\n", state.game_path.ascii().get_data());
		return _setup_fail(p_execpath, state);
	}

	bool use_custom_res = true;
	if (editor) {
		state.main_args.push_back("-editor");
		init_maximized = true;
		use_custom_res = false;
	}

	if (bool(globals->get("application/disable_stdout")))
		state.quiet_stdout = true;
	if (bool(globals->get("application/disable_stderr")))
		_print_error_enabled = false;
	if (state.quiet_stdout)
		_print_line_enabled = false;

	os->set_cmdline(p_execpath, state.main_args);

	if (editor)
		input_map->load_default();
	else
		input_map->load_from_globals();

	if (state.video_driver == "")
		state.video_driver = GLOBAL_DEF("display/driver", Variant((const char *)os->get_video_driver_name(0)));

	if (use_custom_res && !state.force_res) {
		if (globals->has("display/width"))
			video_mode.width = globals->get("display/width");
		if (globals->has("display/height"))
			video_mode.height = globals->get("display/height");
	}
	if (!editor) {
		bool allow_hidpi = globals->has("display/allow_hidpi") && bool(globals->get("display/allow_hidpi"));
		if (!allow_hidpi || force_lowdpi)
			os->allow_hidpi = false;
	}
	if (use_custom_res) {
		if (globals->has("display/fullscreen"))
			video_mode.fullscreen = globals->get("display/fullscreen");
		if (globals->has("display/resizable"))
			video_mode.resizable = globals->get("display/resizable");
		if (globals->has("display/borderless_window"))
			video_mode.borderless_window = globals->get("display/borderless_window");
		if (!state.force_res && globals->has("display/test_width") && globals->has("display/test_height")) {
			int tw = globals->get("display/test_width");
			int th = globals->get("display/test_height");
			if (tw > 0 && th > 0) {
				video_mode.width = tw;
				video_mode.height = th;
			}
		}
	}

	GLOBAL_DEF("display/width", video_mode.width);
	GLOBAL_DEF("display/height", video_mode.height);
	GLOBAL_DEF("display/allow_hidpi", false);
	GLOBAL_DEF("display/fullscreen", video_mode.fullscreen);
	GLOBAL_DEF("display/resizable", video_mode.resizable);
	GLOBAL_DEF("display/borderless_window", video_mode.borderless_window);
	use_vsync = GLOBAL_DEF("display/use_vsync", use_vsync);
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
		os->render_thread_mode = editor ? 1 : state.rtm;

	if (state.audio_driver == "")
		state.audio_driver = GLOBAL_DEF("audio/driver", Variant((const char *)os->get_audio_driver_name(0)));

	for (int i = 0; i < os->get_video_driver_count(); i++) {
		if (state.video_driver == os->get_video_driver_name(i)) {
			video_driver_idx = i;
			break;
		}
	}
	if (video_driver_idx < 0) {
		os->alert("Invalid Video Driver: " + state.video_driver);
		video_driver_idx = 0;
	}
	for (int i = 0; i < os->get_audio_driver_count(); i++) {
		if (state.audio_driver == os->get_audio_driver_name(i)) {
			audio_driver_idx = i;
			break;
		}
	}
	if (audio_driver_idx < 0) {
		os->alert("Invalid Audio Driver: " + state.audio_driver);
		audio_driver_idx = 0;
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

	if (frame_delay == 0)
		frame_delay = GLOBAL_DEF("application/frame_delay_msec", 0);
	os->set_frame_delay(frame_delay);

	message_queue = memnew(MessageQueue);
	globals->register_global_defaults();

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

	os->initialize(video_mode, video_driver_idx, audio_driver_idx);
	if (init_use_custom_pos)
		os->set_window_position(init_custom_pos);
	os->set_use_vsync(use_vsync);

	register_core_singletons();

	if (!init_windowed) {
		if (init_maximized)
			os->set_window_maximized(true);
		else if (init_fullscreen)
			os->set_window_fullscreen(true);
	}

	path_remap->load_remaps();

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
			VisualServer::get_singleton()->set_default_clear_color(boot_splash_bg_color);
			VisualServer::get_singleton()->set_boot_image(splash, boot_splash_bg_color, false);
		}
		Image icon(app_icon_png, sizeof(app_icon_png));
		os->set_icon(icon);
	}

	VisualServer::get_singleton()->set_default_clear_color(GLOBAL_DEF("render/default_clear_color", Color(0.3, 0.3, 0.3)));
	GLOBAL_DEF("application/icon", String());
	_set_file_property_info("application/icon", "*.png,*.webp");

	if (bool(GLOBAL_DEF("display/emulate_touchscreen", false))) {
		if (!os->has_touchscreen_ui_hint() && Input::get_singleton() && !editor) {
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

	translation_server->setup();
	if (locale != "")
		translation_server->set_locale(locale);
	translation_server->load_translations();

	if (use_debug_profiler && script_debugger)
		script_debugger->profiling_start();

	print_fps_key = "debug/print_fps";
	print_metrics_key = "debug/print_metrics";

	_start_success = true;
	locale = String();

	ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);

	return OK;
}

/* --------------------------------------------------------------- start */

/* The autoloads: first every singleton's name made known to the script
 * languages, then each node made, named and published; the nodes join the
 * root in the order made. */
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

/* The main loop made before start failed goes with its nodes. */
static bool _start_failed(MainLoop *p_main_loop) {
	if (p_main_loop)
		memdelete(p_main_loop);
	return false;
}

bool Main::start() {
	ERR_FAIL_COND_V(!_start_success, false);

	OS *os = OS::get_singleton();

	bool editor_flag = false;
	bool export_debug = false;
	bool project_manager_request = false;
	String game_path;
	String script;
	String test;
	String doc_tool;
	String optimize;
	String optimize_preset;
	String export_platform;
	String import;
	String import_script;
	String dumpstrings;

	List<String> args = os->get_cmdline_args();
	for (List<String>::Element *E = args.front(); E; E = E->next()) {
		const String arg = E->get();
		if (arg == "-nodocbase" || arg == "-noquit") {
			// accepted, no effect
		} else if (arg == "-editor" || arg == "-e") {
			editor_flag = true;
		} else if (arg == "-pm" || arg == "-project_manager") {
			project_manager_request = true;
		} else if (arg.length() && arg[0] != '-') {
			if (game_path == "")
				game_path = arg;
		} else if (E->next()) {
			bool parsed_pair = true;
			const String next = E->next()->get();
			if (arg == "-doctool") {
				doc_tool = next;
			} else if (arg == "-script" || arg == "-s") {
				script = next;
			} else if (arg == "-level" || arg == "-l") {
				os->custom_level = next;
			} else if (arg == "-test") {
				test = next;
			} else if (arg == "-optimize") {
				optimize = next;
			} else if (arg == "-optimize_preset") {
				optimize_preset = next;
			} else if (arg == "-export") {
				editor_flag = true;
				export_platform = next;
			} else if (arg == "-export_debug") {
				editor_flag = true;
				export_debug = true;
				export_platform = next;
			} else if (arg == "-import") {
				editor_flag = true;
				import = next;
			} else if (arg == "-import_script") {
				editor_flag = true;
				import_script = next;
			} else if (arg == "-dumpstrings") {
				editor_flag = true;
				dumpstrings = next;
			} else {
				parsed_pair = false;
			}
			if (parsed_pair)
				E = E->next();
		}
	}

	if (editor_flag)
		Globals::get_singleton()->set("editor_active", true);

	if (export_platform != "" && game_path == "") {
		String err = "Command line param ";
		err += export_debug ? "-export_debug" : "-export";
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
			ERR_PRINT("Condition ' !script_loop ' is true. returned: false");
			return _start_failed(main_loop);
		}
		script_loop->set_init_script(script_res);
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

		if (debug_collisions)
			sml->set_debug_collisions_hint(true);
		if (debug_navigation)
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

		String local_game_path;
		if (game_path != "" && !project_manager_request) {
			local_game_path = game_path.replace("\\", "/");

			if (!local_game_path.begins_with("res://")) {
				bool absolute = local_game_path.length() >= 2 && (local_game_path[0] == '/' || local_game_path[1] == ':');

				if (!absolute) {
					if (Globals::get_singleton()->is_using_datapack()) {
						local_game_path = "res://" + local_game_path;
					} else {
						int sep = local_game_path.find_last("/");
						if (sep == -1) {
							DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
							local_game_path = da->get_current_dir() + "/" + local_game_path;
							memdelete(da);
						} else {
							DirAccess *da = DirAccess::open(local_game_path.substr(0, sep));
							if (da) {
								local_game_path = da->get_current_dir() + "/" + local_game_path.substr(sep + 1, local_game_path.length());
								memdelete(da);
							}
						}
					}
				}
			}

			local_game_path = Globals::get_singleton()->localize_path(local_game_path);
		}

		if (!editor_flag && !project_manager_request) {
			if (game_path != "" || script != "")
				_create_autoloads(sml);

			if (game_path != "") {
				Node *scene = nullptr;
				Ref<PackedScene> scenedata = trusted_game_path ? ResourceLoader::load_unrestricted(local_game_path) : ResourceLoader::load(local_game_path);
				if (scenedata.is_valid())
					scene = scenedata->instance();

				ERR_FAIL_COND_TEXT_RETURNED_V(!scene, "!scene", "false", _start_failed(main_loop));
				sml->add_current_scene(scene);

				String iconpath = Globals::get_singleton()->get("application/icon");
				if (iconpath != "") {
					Image icon;
					if (icon.load(iconpath) == OK)
						os->set_icon(icon);
				}
			}
		}
	}

	os->set_main_loop(main_loop);

	return true;
}

/* ----------------------------------------------------------- iteration */

bool Main::iteration() {
	OS *os = OS::get_singleton();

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

		message_queue->flush();

		PhysicsServer::get_singleton()->step(scaled_slice);
		Physics2DServer::get_singleton()->end_sync();
		Physics2DServer::get_singleton()->step(scaled_slice);

		time_accum -= frame_slice;
		message_queue->flush();

		mark = os->get_ticks_usec();
		uint64_t duration = mark - fixed_begin;
		fixed_process_ticks = MAX(fixed_process_ticks, duration);
		fixed_process_max = MAX(fixed_process_max, duration);
		os->fixed_frames++;
	}

	os->in_fixed = false;

	uint64_t idle_begin = mark;

	float idle_step = time_scale * step;
	os->get_main_loop()->idle(idle_step);
	message_queue->flush();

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
	idle_process_max = MAX(idle_process_max, idle_process_ticks);

	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		ScriptServer::get_language(i)->frame();

	if (script_debugger) {
		if (script_debugger->is_profiling())
			script_debugger->profiling_set_frame_times((frame_end - ticks) * 0.000001, idle_process_ticks * 0.000001, fixed_process_ticks * 0.000001, frame_slice);
		script_debugger->idle_poll();
	}

	frames++;
	os->idle_frames++;

	if (frame > 1000000) {
		if (bool(GLOBAL_DEF(print_fps_key, os->is_stdout_verbose())))
			print_line("FPS: " + itos(frames));

		os->fps = frames;
		performance->set_process_time(idle_process_max * 0.000001);
		performance->set_fixed_process_time(fixed_process_max * 0.000001);
		idle_process_max = 0;
		fixed_process_max = 0;

		GLOBAL_DEF(print_metrics_key, false);

		frames = 0;
		frame %= 1000000;
	}

	if (os->is_in_low_processor_usage_mode() || !can_draw) {
		uint64_t now = os->get_ticks_usec();
		uint64_t pause = frame_pause_usec(now > ticks ? now - ticks : 0);
		if (pause)
			os->delay_usec((uint32_t)pause);
	} else if (os->get_frame_delay())
		os->delay_usec(os->get_frame_delay() * 1000);

	int target_fps = os->get_target_fps();
	if (target_fps > 0) {
		uint64_t time_step = 1000000L / target_fps;
		target_ticks += time_step;
		uint64_t current_ticks = os->get_ticks_usec();
		if (current_ticks < target_ticks)
			os->delay_usec(target_ticks - current_ticks);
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
	ERR_FAIL_COND(!_start_success);

	OS *os = OS::get_singleton();

	if (script_debugger) {
		if (use_debug_profiler)
			script_debugger->profiling_end();
		memdelete(script_debugger);
		script_debugger = nullptr;
	}

	os->delete_main_loop();

	os->set_cmdline("", List<String>());
	os->local_clipboard = String();
	print_fps_key = String();
	print_metrics_key = String();

	unregister_driver_types();
	unregister_module_types();
	unregister_scene_types();
	unregister_server_types();
	ScriptEncryptionKey::reset();

	os->finalize();

	_delete_singleton(packed_data);
	zip_packed_data = nullptr; // a source of the pack index, deleted with it
	_delete_network_client();
	_delete_singleton(performance);
	_delete_singleton(input_map);
	_delete_singleton(translation_server);
	_delete_singleton(path_remap);
	_delete_singleton(globals);

	_delete_singleton(message_queue);

	unregister_core_driver_types();
	unregister_core_types();

	os->clear_last_error();
	os->finalize_core();
}
