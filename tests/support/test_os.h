/* The OS of the test executables: the Unix layer with the headless answers of a
 * platform without a display, brought up in main as the program's start-up does. */
#ifndef TEST_OS_H
#define TEST_OS_H

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/unix/os_unix.h"

class OS_Test : public OS_Unix {
	MainLoop *main_loop = nullptr;
	VideoMode current_videomode;
	String data_dir;
	bool data_dir_set = false;
	String name_override; // empty: "Test"
	String executable_path; // empty: the real one
	int latin_variant = LATIN_KEYBOARD_QWERTY;
	int mouse_button_state = 0;
	bool ticks_set = false;
	uint64_t ticks_usec = 0;
	bool records_delays = false;
	bool keeps_mouse_mode = false;
	MouseMode mouse_mode = MOUSE_MODE_VISIBLE;
	bool stdin_fed = false;
	List<String> stdin_lines;

public:
	/* What get_latin_keyboard_variant and get_mouse_button_state answer. */
	void set_latin_keyboard_variant(int p_variant) { latin_variant = p_variant; }
	void set_mouse_button_state(int p_state) { mouse_button_state = p_state; }
	/* A clock that stands still at p_usec until reset, for code that times itself. */
	void set_ticks_usec(uint64_t p_usec) {
		ticks_usec = p_usec;
		ticks_set = true;
	}
	void reset_ticks_usec() { ticks_set = false; }
	virtual uint64_t get_ticks_usec() const override { return ticks_set ? ticks_usec : OS_Unix::get_ticks_usec(); }
	/* While on, each delay asked for is recorded (in microseconds) instead of
	 * slept, so what a caller asked for is checked without waiting for it. */
	void record_delays(bool p_record) {
		records_delays = p_record;
		delays.clear();
	}
	mutable std::vector<uint32_t> delays;
	virtual void delay_usec(uint32_t p_usec) const override {
		if (records_delays)
			delays.push_back(p_usec);
		else
			OS_Unix::delay_usec(p_usec);
	}
	virtual bool delay_usec_until_quit(uint32_t p_usec) const override {
		if (!records_delays)
			return OS_Unix::delay_usec_until_quit(p_usec);
		delays.push_back(p_usec);
		return true;
	}
	virtual int get_latin_keyboard_variant() const override { return latin_variant; }
	/* While on, the mouse mode set is the one answered (from visible); off, the
	 * base's answers. */
	void keep_mouse_mode(bool p_keep) {
		keeps_mouse_mode = p_keep;
		mouse_mode = MOUSE_MODE_VISIBLE;
	}
	virtual void set_mouse_mode(MouseMode p_mode) override {
		if (keeps_mouse_mode)
			mouse_mode = p_mode;
		else
			OS_Unix::set_mouse_mode(p_mode);
	}
	virtual MouseMode get_mouse_mode() const override { return keeps_mouse_mode ? mouse_mode : OS_Unix::get_mouse_mode(); }

	/* Standard input reads these lines, each with its line end, until reset;
	 * after the last one the input has ended (an empty read). */
	void feed_stdin(const List<String> &p_lines) {
		stdin_lines = p_lines;
		stdin_fed = true;
	}
	void reset_stdin() {
		stdin_lines.clear();
		stdin_fed = false;
	}
	virtual String get_stdin_string(bool p_block = true) override {
		if (!stdin_fed)
			return OS_Unix::get_stdin_string(p_block);
		if (!p_block || stdin_lines.empty())
			return String();
		String line = stdin_lines.front()->get() + "\n";
		stdin_lines.erase(stdin_lines.front());
		return line;
	}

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
	/* The path get_executable_path answers until reset with an empty path. */
	void set_executable_path(const String &p_path) { executable_path = p_path; }
	virtual String get_executable_path() const override { return executable_path != "" ? executable_path : OS_Unix::get_executable_path(); }
	virtual String get_data_dir() const override { return data_dir_set ? data_dir : OS_Unix::get_data_dir(); }
	virtual void finalize_core() override {
		reset_data_dir(); // its text lives in the pools
		name_override = String();
		executable_path = String();
		reset_stdin();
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
	virtual int get_mouse_button_state() const override { return mouse_button_state; }
	virtual void set_window_title(const String &) override {}

	/* What the last set_video_mode asked for; the mode in use stays. */
	VideoMode requested_videomode;
	int requested_screen = -1;
	virtual void set_video_mode(const VideoMode &p_mode, int p_screen) override {
		requested_videomode = p_mode;
		requested_screen = p_screen;
	}
	virtual VideoMode get_video_mode(int) const override { return current_videomode; }
	/* The mode in use from now on, as a window resized by the user. */
	void set_current_video_mode(const VideoMode &p_mode) { current_videomode = p_mode; }
	virtual void get_fullscreen_mode_list(List<VideoMode> *, int) const override {}
	virtual Size2 get_window_size() const override { return Size2(current_videomode.width, current_videomode.height); }

	virtual String get_name() override { return name_override != "" ? name_override : String("Test"); }
	virtual MainLoop *get_main_loop() const override { return main_loop; }
	virtual bool can_draw() const override { return false; }
	/* The last cursor shape set; the frames-drawn count the GUI reads. */
	CursorShape cursor_shape = CURSOR_ARROW;
	virtual void set_cursor_shape(CursorShape p_shape) override { cursor_shape = p_shape; }
	void set_frames_drawn(uint64_t p_frames) { frames_drawn = p_frames; }
	/* While on, the OS has an on-screen keyboard, and each showing ("show:"
	 * and the text) and hiding ("hide") is recorded. */
	bool virtual_keyboard = false;
	std::vector<std::string> keyboard_calls;
	virtual bool has_virtual_keyboard() const override { return virtual_keyboard; }
	virtual void show_virtual_keyboard(const String &p_existing_text, const Rect2 &) override { keyboard_calls.push_back("show:" + std::string(p_existing_text.utf8().get_data())); }
	virtual void hide_virtual_keyboard() override { keyboard_calls.push_back("hide"); }
};

OS_Test *test_os();

#endif // TEST_OS_H
