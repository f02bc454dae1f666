/* What the input singleton's tests share: a fresh InputDefault with the
 * default actions, a main loop that records every event it is handed, and
 * the test OS's frame counters, clock and mouse mode put back afterwards. */
#ifndef INPUT_FIXTURE_H
#define INPUT_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/input_map.h"
#include "core/os/main_loop.h"
#include "main/input_default.h"
#include "tests/support/test_os.h"

OS_Test *test_os();

/* Records each event as it arrives; `on_event` runs inside the handler. */
class RecordingMainLoop : public MainLoop {
public:
	std::vector<InputEvent> events;
	std::function<void(const InputEvent &)> on_event;

	void input_event(const InputEvent &p_event) override {
		events.push_back(p_event);
		if (on_event)
			on_event(p_event);
	}
};

class InputFixture : public testing::Test {
protected:
	InputMap *map = nullptr;
	InputDefault *input = nullptr;
	RecordingMainLoop *loop = nullptr;

	void SetUp() override {
		map = memnew(InputMap);
		map->load_default();
		input = memnew(InputDefault);
		loop = memnew(RecordingMainLoop);
		input->set_main_loop(loop);
	}

	void TearDown() override {
		memdelete(input);
		memdelete(loop);
		memdelete(map);
		OS_Test *os = test_os();
		os->fixed_frames = 0;
		os->idle_frames = 0;
		os->in_fixed = false;
		os->reset_ticks_usec();
		os->keep_mouse_mode(false);
		os->set_mouse_button_state(0);
	}

	static InputEvent key(uint32_t p_scancode, bool p_pressed, bool p_echo = false) {
		InputEvent ev;
		ev.type = InputEvent::KEY;
		ev.key.scancode = p_scancode;
		ev.key.pressed = p_pressed;
		ev.key.echo = p_echo;
		return ev;
	}

	static InputEvent mouse_button(int p_index, bool p_pressed, bool p_doubleclick = false) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_BUTTON;
		ev.device = 3;
		ev.ID = 44;
		ev.mouse_button.button_index = p_index;
		ev.mouse_button.pressed = p_pressed;
		ev.mouse_button.doubleclick = p_doubleclick;
		ev.mouse_button.x = 12;
		ev.mouse_button.y = -7;
		return ev;
	}

	std::vector<int> event_types() const {
		std::vector<int> out;
		for (const InputEvent &ev : loop->events)
			out.push_back(ev.type);
		return out;
	}
};

#endif // INPUT_FIXTURE_H
