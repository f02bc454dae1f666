/* InputDefault: the input singleton's state. Platform code hands it every
 * event through parse_input_event, which updates the keys, mouse buttons,
 * joysticks and actions held, emulates touch when asked and then forwards the
 * event to the main loop. Its joystick half keeps per-device state and turns
 * raw buttons, axes and hats into the standard layout through controller
 * mappings (lines of a GUID, a name and target:source pairs).
 * One recursive lock guards the state: parse_input_event holds it while the
 * main loop handles the event, and the joystick operations hold it while they
 * parse the events they make, so a handler may query the state again. The
 * action queries, the mouse position and the cursor run on the main thread
 * unlocked. Joystick state is keyed by (device, number); negative devices and
 * raw numbers past the device arrays change nothing. */
#ifndef INPUT_DEFAULT_H
#define INPUT_DEFAULT_H

#include "core/map.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "core/os/thread_safe.h"
#include "core/set.h"

class InputDefault : public Input {
	OBJ_TYPE(InputDefault, Input);

public:
	enum {
		JOY_BUTTON_STATES = 35, // raw buttons 0 to 34
		JOY_AXIS_STATES = 8, // raw axes 0 to 7
	};

	enum HatMask {
		HAT_MASK_UP = 1,
		HAT_MASK_RIGHT = 2,
		HAT_MASK_DOWN = 4,
		HAT_MASK_LEFT = 8,
	};

	enum HatDir {
		HAT_UP,
		HAT_RIGHT,
		HAT_DOWN,
		HAT_LEFT,
		HAT_MAX,
	};

	enum JoyEventType {
		TYPE_NONE = -1,
		TYPE_BUTTON = 0,
		TYPE_AXIS = 1,
	};

	/* One raw axis reading: range_min 0 for readings from 0 to 1, -1 for
	 * readings from -1 to 1. */
	struct JoyAxis {
		int range_min = -1;
		float value = 0;
	};

	/* The standard target of one mapping entry. */
	struct JoyEvent {
		int type = TYPE_NONE;
		int index = -1;
	};

	struct JoyDeviceMapping {
		String guid;
		String name;
		Map<int, JoyEvent> buttons; // by raw button
		Map<int, JoyEvent> axes; // by raw axis
		JoyEvent hat[HAT_MAX]; // up, right, down, left; TYPE_NONE makes no event
	};

	struct Action {
		uint64_t fixed_frame = 0;
		uint64_t idle_frame = 0;
		bool pressed = false;
	};

	struct VibrationInfo {
		float weak_strength = 0;
		float strong_strength = 0;
		float duration = 0;
		uint64_t timestamp = 0;
	};

	/* The mouse speed: movement is turned into speed in slices of slice_time
	 * seconds, each slice keeping a third of the speed before it. */
	struct SpeedTrack {
		uint64_t last_tick = 0;
		Vector2 speed;
		Vector2 accum;
		float accum_t = 0;
		float slice_time = 0.1f;
		float smoothing_time = 0.3f;

		void update(const Vector2 &p_delta_p);
		void reset();
		SpeedTrack();
	};

private:
	struct Joystick {
		StringName name;
		StringName guid;
		bool connected = false;
		bool button_states[JOY_BUTTON_STATES] = {};
		float axis_values[JOY_AXIS_STATES] = {};
		float filter = 0.01f;
		int mapping = -1;
		int hat_state = 0;
	};

	/* Held scancodes: the character codes and the SPKEY codes below 0x100
	 * (every named key but Unknown) as bits, any other code in a set, so that
	 * the usual press allocates nothing. */
	class HeldKeys {
		uint64_t bits[8] = {}; // 0 to 0xff, then SPKEY to SPKEY + 0xff
		Set<int> others;

		static int _bit(int p_scancode) {
			uint32_t code = (uint32_t)p_scancode;
			if (code < 0x100)
				return (int)code;
			if (code - SPKEY < 0x100)
				return 0x100 + (int)(code - SPKEY);
			return -1;
		}

	public:
		bool has(int p_scancode) const {
			int bit = _bit(p_scancode);
			return bit >= 0 ? (bits[bit >> 6] >> (bit & 63)) & 1 : others.has(p_scancode);
		}
		void insert(int p_scancode) {
			int bit = _bit(p_scancode);
			if (bit >= 0)
				bits[bit >> 6] |= (uint64_t)1 << (bit & 63);
			else
				others.insert(p_scancode);
		}
		void erase(int p_scancode) {
			int bit = _bit(p_scancode);
			if (bit >= 0)
				bits[bit >> 6] &= ~((uint64_t)1 << (bit & 63));
			else
				others.erase(p_scancode);
		}
	};

	ThreadSafe thread_safe;

	int mouse_button_mask = 0;
	HeldKeys pressed_keys;
	Set<uint64_t> pressed_joy_buttons;
	Map<uint64_t, float> joy_axis_values;
	Vector3 accelerometer;
	Vector3 magnetometer;
	Vector3 gyroscope;
	Vector2 mouse_pos;
	MainLoop *main_loop = nullptr;
	Map<StringName, Action> action_states;
	bool emulate_touch = false;
	Map<int, VibrationInfo> joy_vibration;
	SpeedTrack mouse_speed_tracker;
	RES custom_cursor;

	Map<int, Joystick> joy_names;
	Vector<JoyDeviceMapping> mappings;
	int fallback_mapping = -1;
	JoyEvent default_hat_map[HAT_MAX];

	/* The state key of joystick number p_n (button or axis) of a device. */
	static _FORCE_INLINE_ uint64_t _joy_key(int p_device, int p_n) {
		return ((uint64_t)(uint32_t)p_device << 32) | (uint32_t)p_n;
	}
	bool _is_joy_button_held(int p_device, int p_button) const;
	/* The device's mapping, null when it has none or its index lies past the
	 * end of the mappings (a removal can leave one there). */
	const JoyDeviceMapping *_get_mapping(const Joystick &p_joy) const;
	/* Every device number that has an entry, in increasing order. */
	Vector<int> _joy_devices() const;
	/* Appends the mapping; false, and nothing appended, for a text without
	 * a name field. */
	bool _parse_mapping(const String &p_mapping);

	uint32_t _button_event(uint32_t p_last_id, int p_device, int p_index, bool p_pressed);
	uint32_t _axis_event(uint32_t p_last_id, int p_device, int p_axis, float p_value);
	/* A d-pad pair reached through an axis: a reading of exactly 0 releases
	 * both, any other presses the direction's button when it is not held. */
	uint32_t _dpad_axis(uint32_t p_last_id, int p_device, float p_value, int p_negative, int p_positive);
	static JoyEvent _find_to_event(const String &p_to);

public:
	bool is_key_pressed(int p_scancode) const override;
	bool is_mouse_button_pressed(int p_button) const override;
	bool is_joy_button_pressed(int p_device, int p_button) const override;
	bool is_action_pressed(const StringName &p_action) const override;
	bool is_action_just_pressed(const StringName &p_action) const override;
	bool is_action_just_released(const StringName &p_action) const override;

	float get_joy_axis(int p_device, int p_axis) const override;
	String get_joy_name(int p_idx) override;
	Array get_connected_joysticks() override;
	void joy_connection_changed(int p_idx, bool p_connected, String p_name, String p_guid) override;
	void add_joy_mapping(String p_mapping, bool p_update_existing = false) override;
	void remove_joy_mapping(String p_guid) override;
	bool is_joy_known(int p_device) override;
	String get_joy_guid(int p_device) const override;
	Vector2 get_joy_vibration_strength(int p_device) override;
	float get_joy_vibration_duration(int p_device) override;
	uint64_t get_joy_vibration_timestamp(int p_device) override;
	/* Strengths outside 0 to 1 leave the last request as it was. */
	void start_joy_vibration(int p_device, float p_weak_magnitude, float p_strong_magnitude, float p_duration = 0) override;
	void stop_joy_vibration(int p_device) override;

	Point2 get_mouse_pos() const override;
	Point2 get_mouse_speed() const override;
	/* What the OS reports, not the state kept here. */
	int get_mouse_button_mask() const override;
	void warp_mouse_pos(const Vector2 &p_to) override;

	Vector3 get_accelerometer() override;
	Vector3 get_magnetometer() override;
	Vector3 get_gyroscope() override;

	/* Set the action's state whatever it was, even for names the input map
	 * does not define. */
	void action_press(const StringName &p_action) override;
	void action_release(const StringName &p_action) override;

	bool is_emulating_touchscreen() const override;

	void set_custom_mouse_cursor(const RES &p_cursor, const Vector2 &p_hotspot = Vector2()) override;
	void set_mouse_in_window(bool p_in_window) override;

	String get_joy_button_string(int p_button) override;
	String get_joy_axis_string(int p_axis) override;
	int get_joy_button_index_from_string(String p_button) override;
	int get_joy_axis_index_from_string(String p_axis) override;

	/* The platform's side. */
	void parse_input_event(const InputEvent &p_event);
	void set_main_loop(MainLoop *p_main_loop);
	void set_mouse_pos(const Point2 &p_posf);
	void set_accelerometer(const Vector3 &p_accel);
	void set_magnetometer(const Vector3 &p_magnetometer);
	void set_gyroscope(const Vector3 &p_gyroscope);
	void set_emulate_touch(bool p_emulate);
	void iteration(float p_step);

	/* The joystick driver's side: each call takes the last event id used and
	 * returns the new one, one more for every event made. */
	uint32_t joy_button(uint32_t p_last_id, int p_device, int p_button, bool p_pressed);
	uint32_t joy_axis(uint32_t p_last_id, int p_device, int p_axis, const JoyAxis &p_value);
	uint32_t joy_hat(uint32_t p_last_id, int p_device, int p_val);
	void set_joy_axis(int p_device, int p_axis, float p_value);

	void parse_mapping(String p_mapping);
	/* The first mapping with that GUID becomes the fallback of unmapped devices. */
	void set_fallback_mapping(String p_guid);
	String get_joy_guid_remapped(int p_device) const;
	/* Whether the device uses a mapping other than the fallback. */
	bool is_joy_mapped(int p_device);

	/* Reads the mappings of "SDL_GAMECONTROLLERCONFIG", one a line. */
	InputDefault();
};

#endif // INPUT_DEFAULT_H
