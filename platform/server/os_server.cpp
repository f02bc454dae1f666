/* The server OS: the servers' creation and teardown order, the headless
 * answers of a platform without a display, and the run loop. */
#include "platform/server/os_server.h"

#include "core/os/main_loop.h"
#include "drivers/unix/quit_wakeup.h"
#include "main/input_default.h"
#include "main/main.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

#include <pthread.h>

#include <atomic>

namespace {

/* Counted by the signal handler, for the second signal: a lock-free atomic
 * is all a handler may touch. */
std::atomic<int> stop_signals{ 0 };
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the stop flag must be lock-free to be set from a signal handler");

/* Only async-signal-safe calls: the first signal is the quit request, which
 * also wakes every blocking stream wait on any thread; a second one puts the
 * default action back and raises the signal again, so that the process ends
 * at once, as it would have without the handler. */
void _on_stop_signal(int p_signal) {
	if (stop_signals.fetch_add(1) > 0) {
		signal(p_signal, SIG_DFL);
		raise(p_signal);
		return;
	}
	QuitWakeup::request();
}

} // namespace

int OS_Server::get_video_driver_count() const {
	return 1;
}

const char *OS_Server::get_video_driver_name(int) const {
	return "Dummy";
}

OS::VideoMode OS_Server::get_default_video_mode() const {
	return VideoMode(800, 600, false);
}

void OS_Server::initialize(const VideoMode &p_desired, int, int p_audio_driver) {
	args = OS::get_cmdline_args();
	current_videomode = p_desired;
	main_loop = nullptr;

	rasterizer = memnew(RasterizerDummy);
	visual_server = memnew(VisualServerRaster(rasterizer));

	AudioDriverSW *driver = AudioDriverManagerSW::get_driver(p_audio_driver);
	if (driver) {
		driver->set_singleton();
		if (driver->init() != OK) {
			ERR_PRINT("Initializing audio failed.");
		}
	}

	sample_manager = memnew(SampleManagerMallocSW);
	audio_server = memnew(AudioServerSW(sample_manager));
	audio_server->init();
	spatial_sound_server = memnew(SpatialSoundServerSW);
	spatial_sound_server->init();
	spatial_sound_2d_server = memnew(SpatialSound2DServerSW);
	spatial_sound_2d_server->init();

	ERR_FAIL_COND(!visual_server);
	visual_server->init();

	physics_server = memnew(PhysicsServerSW);
	physics_server->init();
	physics_2d_server = memnew(Physics2DServerSW);
	physics_2d_server->init();

	input = memnew(InputDefault);

	_ensure_data_dir();
}

void OS_Server::set_main_loop(MainLoop *p_main_loop) {
	main_loop = p_main_loop;
	input->set_main_loop(p_main_loop);
}

void OS_Server::delete_main_loop() {
	if (main_loop)
		memdelete(main_loop);
	main_loop = nullptr;
}

/* The audio server goes before its sample manager: it reads the manager
 * until finish returns. */
void OS_Server::finalize() {
	if (main_loop)
		memdelete(main_loop);
	main_loop = nullptr;

	spatial_sound_server->finish();
	memdelete(spatial_sound_server);
	spatial_sound_2d_server->finish();
	memdelete(spatial_sound_2d_server);

	audio_server->finish();
	memdelete(audio_server);
	memdelete(sample_manager);

	visual_server->finish();
	memdelete(visual_server);
	memdelete(rasterizer);

	physics_server->finish();
	memdelete(physics_server);
	physics_2d_server->finish();
	memdelete(physics_2d_server);

	memdelete(input);

	args.clear();
}

Point2 OS_Server::get_mouse_pos() const {
	return Point2();
}

int OS_Server::get_mouse_button_state() const {
	return 0;
}

void OS_Server::set_window_title(const String &) {
}

void OS_Server::set_video_mode(const VideoMode &, int) {
}

OS::VideoMode OS_Server::get_video_mode(int) const {
	return current_videomode;
}

void OS_Server::get_fullscreen_mode_list(List<VideoMode> *, int) const {
}

Size2 OS_Server::get_window_size() const {
	return Size2(current_videomode.width, current_videomode.height);
}

String OS_Server::get_name() {
	return "Server";
}

MainLoop *OS_Server::get_main_loop() const {
	return main_loop;
}

bool OS_Server::can_draw() const {
	return false;
}

void OS_Server::set_cursor_shape(CursorShape) {
}

void OS_Server::move_window_to_foreground() {
}

void OS_Server::set_mouse_show(bool) {
}

void OS_Server::set_mouse_grab(bool p_grab) {
	grab = p_grab;
}

bool OS_Server::is_mouse_grab_enabled() const {
	return grab;
}

void OS_Server::install_stop_signals() {
	if (stop_signals_installed)
		return;
	stop_signals = 0;
	QuitWakeup::prepare(); // the handler writes into it
	struct sigaction action = {};
	action.sa_handler = _on_stop_signal;
	sigemptyset(&action.sa_mask);
	sigaction(SIGINT, &action, &previous_sigint);
	sigaction(SIGTERM, &action, &previous_sigterm);
	// A process started with them blocked (the mask of a thread that waits
	// for signals is passed on through exec) still hears them; one sent
	// meanwhile is the request it was meant to be.
	sigset_t stops;
	sigemptyset(&stops);
	sigaddset(&stops, SIGINT);
	sigaddset(&stops, SIGTERM);
	pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
	stop_signals_installed = true;
}

void OS_Server::run() {
	force_quit = false;
	if (!main_loop)
		return;

	install_stop_signals();
	bool stop_passed_on = false;
	if (!Main::init_main_loop(main_loop))
		force_quit = true;
	while (!force_quit) {
		// A second signal never gets here: it ends the process.
		if (!stop_passed_on && QuitWakeup::is_requested()) {
			stop_passed_on = true;
			main_loop->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
		}
		if (Main::iteration())
			break;
	}
	main_loop->finish();
}

OS_Server::OS_Server() {
	AudioDriverManagerSW::add_driver(&driver_dummy);
}

/* The driver leaves the registry with the OS, so that no later look-up
 * reaches it. */
OS_Server::~OS_Server() {
	AudioDriverManagerSW::remove_driver(&driver_dummy);
	if (stop_signals_installed) {
		sigaction(SIGINT, &previous_sigint, nullptr);
		sigaction(SIGTERM, &previous_sigterm, nullptr);
	}
}
