/* OS_Server: the OS of the headless server build. It has no window, no
 * picture, no mouse and no sound output, and it owns every server: the dummy
 * rasterizer under the visual server, the dummy audio driver with the audio
 * server and its sample manager, the two positional sound servers, the 3D
 * and 2D physics servers and the default input. initialize creates them,
 * finalize finishes and deletes them, run drives the main loop. From
 * install_stop_signals on (the executable's first step), SIGINT and SIGTERM
 * are a quit request (which ends every blocking wait, see QuitWakeup, and
 * start-up at its next step); a second one ends the process at once. */
#ifndef OS_SERVER_H
#define OS_SERVER_H

#include "drivers/unix/os_unix.h"
#include "servers/audio/audio_driver_dummy.h"

#include <signal.h>

class Rasterizer;
class VisualServer;
class PhysicsServer;
class Physics2DServer;
class AudioServerSW;
class SampleManagerMallocSW;
class SpatialSoundServerSW;
class SpatialSound2DServerSW;
class InputDefault;

class OS_Server : public OS_Unix {
	Rasterizer *rasterizer = nullptr;
	VisualServer *visual_server = nullptr;
	VideoMode current_videomode;
	List<String> args;
	MainLoop *main_loop = nullptr;

	AudioDriverDummy driver_dummy;
	bool grab = false;

	PhysicsServer *physics_server = nullptr;
	Physics2DServer *physics_2d_server = nullptr;
	AudioServerSW *audio_server = nullptr;
	SampleManagerMallocSW *sample_manager = nullptr;
	SpatialSoundServerSW *spatial_sound_server = nullptr;
	SpatialSound2DServerSW *spatial_sound_2d_server = nullptr;

	bool force_quit = false;
	bool stop_signals_installed = false;
	struct sigaction previous_sigint = {};
	struct sigaction previous_sigterm = {};

	InputDefault *input = nullptr;

public:
	int get_video_driver_count() const override;
	const char *get_video_driver_name(int p_driver) const override;
	VideoMode get_default_video_mode() const override;

	void initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) override;
	void set_main_loop(MainLoop *p_main_loop) override;
	void delete_main_loop() override;
	void finalize() override;

	Point2 get_mouse_pos() const override;
	int get_mouse_button_state() const override;
	void set_window_title(const String &p_title) override;

	void set_video_mode(const VideoMode &p_video_mode, int p_screen = 0) override;
	VideoMode get_video_mode(int p_screen = 0) const override;
	void get_fullscreen_mode_list(List<VideoMode> *p_list, int p_screen = 0) const override;

	Size2 get_window_size() const override;

	String get_name() override;
	MainLoop *get_main_loop() const override;
	bool can_draw() const override;

	void set_cursor_shape(CursorShape p_shape) override;
	void move_window_to_foreground() override;

	virtual void set_mouse_show(bool p_show);
	virtual void set_mouse_grab(bool p_grab);
	virtual bool is_mouse_grab_enabled() const;

	/* Calls the main loop's init (through Main, which ends a "-s" job
	 * whose start failed), Main::iteration until it answers true, then the
	 * loop's finish; without a main loop it returns at once. A
	 * stop signal received since the last frame reaches the loop as a quit
	 * request before the next frame. */
	void run();

	/* Installs the handlers of SIGINT and SIGTERM (once; they stay until
	 * the OS goes) and unblocks both on the calling thread. The first signal
	 * is the quit request, for start-up to heed and run to pass on; a second
	 * one ends the process as the signal would without a handler. */
	void install_stop_signals();

	OS_Server();
	~OS_Server();
};

#endif // OS_SERVER_H
