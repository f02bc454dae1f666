/* The OS of the test executables: the Unix layer with the headless answers of a
 * platform without a display, brought up in main as the program's start-up does. */
#ifndef TEST_OS_H
#define TEST_OS_H

#include "drivers/unix/os_unix.h"

class OS_Test : public OS_Unix {
	MainLoop *main_loop = nullptr;
	VideoMode current_videomode;
	String data_dir;
	bool data_dir_set = false;
	String name_override; // empty: "Test"

public:
	void set_verbose(bool p_verbose) { verbose_stdout = p_verbose; }

	/* Stands in for the user-data folder until reset; reset before the core goes down. */
	void set_data_dir(const String &p_dir) {
		data_dir = p_dir;
		data_dir_set = true;
	}
	void reset_data_dir() {
		data_dir = String();
		data_dir_set = false;
	}
	/* The platform name get_name answers until reset with an empty name. */
	void set_name(const String &p_name) { name_override = p_name; }
	virtual String get_data_dir() const override { return data_dir_set ? data_dir : OS_Unix::get_data_dir(); }
	virtual void finalize_core() override {
		reset_data_dir(); // its text lives in the pools
		name_override = String();
		OS_Unix::finalize_core();
	}

	virtual int get_video_driver_count() const override { return 1; }
	virtual const char *get_video_driver_name(int) const override { return "Dummy"; }
	virtual VideoMode get_default_video_mode() const override { return VideoMode(800, 600, false); }

	virtual void initialize(const VideoMode &p_desired, int, int) override { current_videomode = p_desired; }
	virtual void set_main_loop(MainLoop *p_main_loop) override { main_loop = p_main_loop; }
	virtual void delete_main_loop() override { main_loop = nullptr; }
	virtual void finalize() override {}

	virtual Point2 get_mouse_pos() const override { return Point2(); }
	virtual int get_mouse_button_state() const override { return 0; }
	virtual void set_window_title(const String &) override {}

	virtual void set_video_mode(const VideoMode &, int) override {}
	virtual VideoMode get_video_mode(int) const override { return current_videomode; }
	virtual void get_fullscreen_mode_list(List<VideoMode> *, int) const override {}
	virtual Size2 get_window_size() const override { return Size2(current_videomode.width, current_videomode.height); }

	virtual String get_name() override { return name_override != "" ? name_override : String("Test"); }
	virtual MainLoop *get_main_loop() const override { return main_loop; }
	virtual bool can_draw() const override { return false; }
	virtual void set_cursor_shape(CursorShape) override {}
};

OS_Test *test_os();

#endif // TEST_OS_H
