// Controller mappings and raw joystick input from outside: the input is
// mapping lines (up to the first 0 byte, one a line, as the environment and
// scripts give them), then a byte-driven sequence of connections,
// disconnections, raw buttons, axes and hats, mapping additions, removals and
// fallbacks, with device and raw numbers that may lie outside every range. A
// main loop that queries the state while it handles each event counts the
// events; every raw call must return the id it was given plus the events it
// made. Nothing may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/input_map.h"
#include "core/os/main_loop.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "main/input_default.h"

namespace {

class CountingLoop : public MainLoop {
public:
	InputDefault *input = nullptr;
	uint32_t events = 0;

	void input_event(const InputEvent &p_event) override {
		events++;
		// The handler asks the state again under the lock it runs in.
		input->is_joy_button_pressed(p_event.device, p_event.joy_button.button_index);
		input->get_joy_axis(p_event.device, p_event.joy_motion.axis);
	}
};

class Bytes {
	const uint8_t *data;
	const uint8_t *end;

public:
	Bytes(const uint8_t *p_data, const uint8_t *p_end)
	    : data(p_data), end(p_end) {}
	bool more() const { return data < end; }
	uint8_t next() { return data < end ? *data++ : 0; }
	/* Small device and raw numbers mostly, sometimes far out or negative. */
	int number() {
		uint8_t b = next();
		if (b == 0xff) {
			int32_t v;
			uint8_t raw[4] = { next(), next(), next(), next() };
			memcpy(&v, raw, 4);
			return v;
		}
		return (int8_t)b;
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false; // undecodable bytes are reported as they are read
	static InputMap *map = nullptr;
	if (!map) {
		map = new InputMap; // lives for the whole run
		map->load_default();
	}

	const uint8_t *zero = static_cast<const uint8_t *>(memchr(p_data, 0, p_size));
	const uint8_t *text_end = zero ? zero : p_data + p_size;
	String text = String::utf8(reinterpret_cast<const char *>(p_data), (int)(text_end - p_data));
	Vector<String> lines = text.split("\n");

	InputDefault *input = memnew(InputDefault);
	CountingLoop *loop = memnew(CountingLoop);
	loop->input = input;
	input->set_main_loop(loop);
	for (int i = 0; i < lines.size(); i++)
		input->parse_mapping(lines[i]);

	const auto line = [&](uint8_t p_pick) -> String {
		return lines.size() ? lines[p_pick % lines.size()] : String();
	};
	const auto guid = [&](uint8_t p_pick) -> String {
		return line(p_pick).get_slice(",", 0);
	};

	Bytes bytes(zero ? zero + 1 : text_end, p_data + p_size);
	uint32_t last_id = 0;
	int steps = 0;
	while (bytes.more() && steps++ < 4096) {
		uint8_t op = bytes.next();
		uint32_t before = loop->events;
		uint32_t given = last_id;
		bool counts = false;
		switch (op % 10) {
			case 0: {
				int device = bytes.number();
				uint8_t pick = bytes.next();
				input->joy_connection_changed(device, true, pick & 1 ? String("Pad") : String(), pick & 2 ? String() : guid(pick >> 2));
			} break;
			case 1:
				input->joy_connection_changed(bytes.number(), false, String(), String());
				break;
			case 2: {
				int device = bytes.number();
				int button = bytes.number();
				last_id = input->joy_button(last_id, device, button, op & 0x10);
				counts = true;
			} break;
			case 3: {
				int device = bytes.number();
				int axis = bytes.number();
				InputDefault::JoyAxis reading;
				reading.range_min = op & 0x10 ? 0 : -1;
				int16_t v = (int16_t)(bytes.next() | (bytes.next() << 8));
				reading.value = v / 20000.0f; // a little past -1 and 1 at the ends
				last_id = input->joy_axis(last_id, device, axis, reading);
				counts = true;
			} break;
			case 4: {
				int device = bytes.number();
				last_id = input->joy_hat(last_id, device, bytes.number());
				counts = true;
			} break;
			case 5:
				input->remove_joy_mapping(guid(bytes.next()));
				break;
			case 6:
				input->set_fallback_mapping(guid(bytes.next()));
				break;
			case 7:
				input->add_joy_mapping(line(bytes.next()), op & 0x10);
				break;
			case 8: {
				int device = bytes.number();
				input->is_joy_mapped(device);
				input->get_joy_name(device);
				input->get_connected_joysticks();
			} break;
			case 9: {
				// A standard event handed in by a driver or a script.
				InputEvent ev;
				ev.type = op & 0x10 ? InputEvent::JOYSTICK_BUTTON : InputEvent::JOYSTICK_MOTION;
				ev.device = bytes.number();
				ev.joy_button.button_index = bytes.number();
				ev.joy_button.pressed = bytes.next() & 1;
				input->parse_input_event(ev);
			} break;
		}
		if (counts && last_id - given != loop->events - before)
			abort();
	}

	input->set_main_loop(nullptr);
	memdelete(loop);
	memdelete(input);
	return 0;
}
