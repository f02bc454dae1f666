/* The input state: events in, state and actions updated, the event passed on
 * to the main loop; the mouse speed, the custom cursor, vibration requests and
 * the sensors; and the joystick half: devices, controller mappings and the
 * translation of raw input into standard events. */
#include "main/input_default.h"

#include "core/input_map.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

/* Holds the object's recursive lock for a scope. */
class InputLock {
	// A reference, so the lock must outlive the guard; here each guard is a local in a method of
	// the object that owns the lock.
	const ThreadSafe &thread_safe;

public:
	// Nesting is normal: joy_button holds the lock while parse_input_event and then set_joy_axis
	// take it again on the same thread. A lock that is not recursive would deadlock there.
	explicit InputLock(const ThreadSafe &p_thread_safe)
	    : thread_safe(p_thread_safe) { thread_safe.lock(); }
	~InputLock() { thread_safe.unlock(); }
};

// Position is the standard button index. get_joy_button_string reads the table forwards and
// get_joy_button_index_from_string searches it, so reordering the names changes both directions.
static const char *const _joy_button_names[JOY_BUTTON_MAX] = {
	"Face Button Bottom",
	"Face Button Right",
	"Face Button Left",
	"Face Button Top",
	"L",
	"R",
	"L2",
	"R2",
	"L3",
	"R3",
	"Select",
	"Start",
	"DPAD Up",
	"DPAD Down",
	"DPAD Left",
	"DPAD Right"
};

static const char *const _joy_axis_names[JOY_AXIS_MAX] = {
	"Left Stick X",
	"Left Stick Y",
	"Right Stick X",
	"Right Stick Y",
	"",
	"",
	"L2",
	"R2"
};

/* Mapping targets: the buttons by standard index ("guide" is 16, one past
 * the layout), then the axes. */
static const char *const _mapping_buttons[] = {
	"a", "b", "x", "y", "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "leftstick", "rightstick",
	"back", "start", "dpup", "dpdown", "dpleft", "dpright", "guide", nullptr
};

// The position is the axis index, so "rightx" gives 2. The closing nullptr ends the search in
// _find_to_event.
static const char *const _mapping_axes[] = { "leftx", "lefty", "rightx", "righty", nullptr };

/* Mouse buttons with a bit of their own in the stored mask. */
static _FORCE_INLINE_ bool _has_mask_bit(int p_button) {
	// Shifting a 32-bit value by a negative count or by 32 and more is undefined, so other indices
	// are kept out of the mask altogether.
	return p_button >= 0 && p_button < 32;
}

// Keys, mouse, sensors.

bool InputDefault::is_key_pressed(int p_scancode) const {
	InputLock lock(thread_safe);
	return pressed_keys.has(p_scancode);
}

bool InputDefault::is_mouse_button_pressed(int p_button) const {
	InputLock lock(thread_safe);
	if (!_has_mask_bit(p_button))
		return false;
	// Tested as unsigned because button 31 uses the sign bit of the stored int.
	return ((uint32_t)mouse_button_mask & (1u << p_button)) != 0;
}

bool InputDefault::is_joy_button_pressed(int p_device, int p_button) const {
	InputLock lock(thread_safe);
	return _is_joy_button_held(p_device, p_button);
}

// Takes no lock itself: is_joy_button_pressed, joy_axis and, through it, _dpad_axis already hold
// it. Negative devices are turned away before a key is built from them.
bool InputDefault::_is_joy_button_held(int p_device, int p_button) const {
	return p_device >= 0 && pressed_joy_buttons.has(_joy_key(p_device, p_button));
}

float InputDefault::get_joy_axis(int p_device, int p_axis) const {
	InputLock lock(thread_safe);
	if (p_device < 0)
		return 0;
	// Looks up without inserting, so an axis that has not reported reads as 0 and leaves no entry
	// behind.
	const Map<uint64_t, float>::Element *E = joy_axis_values.find(_joy_key(p_device, p_axis));
	return E ? E->get() : 0;
}

Point2 InputDefault::get_mouse_pos() const {
	return mouse_pos;
}

Point2 InputDefault::get_mouse_speed() const {
	return mouse_speed_tracker.speed;
}

// Asks the OS rather than the mask that parse_input_event keeps for is_mouse_button_pressed.
int InputDefault::get_mouse_button_mask() const {
	return OS::get_singleton()->get_mouse_button_state();
}

void InputDefault::warp_mouse_pos(const Vector2 &p_to) {
	OS::get_singleton()->warp_mouse_pos(p_to);
}

Vector3 InputDefault::get_accelerometer() {
	InputLock lock(thread_safe);
	return accelerometer;
}

Vector3 InputDefault::get_magnetometer() {
	InputLock lock(thread_safe);
	return magnetometer;
}

Vector3 InputDefault::get_gyroscope() {
	InputLock lock(thread_safe);
	return gyroscope;
}

void InputDefault::set_accelerometer(const Vector3 &p_accel) {
	InputLock lock(thread_safe);
	accelerometer = p_accel;
}

void InputDefault::set_magnetometer(const Vector3 &p_magnetometer) {
	InputLock lock(thread_safe);
	magnetometer = p_magnetometer;
}

void InputDefault::set_gyroscope(const Vector3 &p_gyroscope) {
	InputLock lock(thread_safe);
	gyroscope = p_gyroscope;
}

bool InputDefault::is_emulating_touchscreen() const {
	return emulate_touch;
}

void InputDefault::set_emulate_touch(bool p_emulate) {
	emulate_touch = p_emulate;
}

// Null is accepted: events then still update the state and the actions, but are not passed on and
// make no emulated touches.
void InputDefault::set_main_loop(MainLoop *p_main_loop) {
	main_loop = p_main_loop;
}

void InputDefault::iteration(float p_step) {
	(void)p_step;
}

// Actions.

bool InputDefault::is_action_pressed(const StringName &p_action) const {
	const Map<StringName, Action>::Element *E = action_states.find(p_action);
	return E && E->get().pressed;
}

/* Just pressed or released: the state changed while the counter of the
 * current pass (the fixed step's or the frame's) still has the value it had
 * then. */
static _FORCE_INLINE_ bool _changed_this_pass(const InputDefault::Action &p_action) {
	// Example: an action pressed at fixed step 300 and frame 120 counts as just pressed for code
	// in fixed step 300, and for idle code in frame 120. Each side compares only its own counter.
	const OS *os = OS::get_singleton();
	if (os->in_fixed)
		return p_action.fixed_frame == os->fixed_frames;
	return p_action.idle_frame == os->idle_frames;
}

bool InputDefault::is_action_just_pressed(const StringName &p_action) const {
	const Map<StringName, Action>::Element *E = action_states.find(p_action);
	return E && E->get().pressed && _changed_this_pass(E->get());
}

bool InputDefault::is_action_just_released(const StringName &p_action) const {
	const Map<StringName, Action>::Element *E = action_states.find(p_action);
	return E && !E->get().pressed && _changed_this_pass(E->get());
}

// Stamps both counters, since the change may be asked about from either the fixed step or the
// frame.
static _FORCE_INLINE_ InputDefault::Action _action_now(bool p_pressed) {
	const OS *os = OS::get_singleton();
	InputDefault::Action action;
	action.fixed_frame = os->fixed_frames;
	action.idle_frame = os->idle_frames;
	action.pressed = p_pressed;
	return action;
}

// Sets the state directly, with no event to the main loop. Unlike the event path, it stamps the
// frames anew even when the action is already pressed.
void InputDefault::action_press(const StringName &p_action) {
	action_states[p_action] = _action_now(true);
}

void InputDefault::action_release(const StringName &p_action) {
	action_states[p_action] = _action_now(false);
}

// Events.

void InputDefault::parse_input_event(const InputEvent &p_event) {
	InputLock lock(thread_safe);

	// Device state comes first, then actions, then the main loop, so that a handler querying this
	// object sees the state after the event. A break here only skips the state update; the event
	// still goes on to the later stages.
	switch (p_event.type) {
		case InputEvent::KEY: {
			const InputEventKey &k = p_event.key;
			// Key repeats say nothing new, and scancode 0 would make unrelated keys share one
			// entry.
			if (input_flag(k.echo) || k.scancode == 0)
				break;
			if (input_flag(k.pressed))
				pressed_keys.insert(k.scancode);
			else
				pressed_keys.erase(k.scancode);
		} break;
		case InputEvent::MOUSE_BUTTON: {
			const InputEventMouseButton &mb = p_event.mouse_button;
			if (input_flag(mb.doubleclick))
				break; // no state, no touch
			const bool pressed = input_flag(mb.pressed);
			if (_has_mask_bit(mb.button_index)) {
				// Works on an unsigned copy to keep bit 31 well defined. Button 3 pressed ORs in 1
				// << 3 = 8; its release clears only that bit.
				uint32_t mask = (uint32_t)mouse_button_mask;
				mask = pressed ? mask | (1u << mb.button_index) : mask & ~(1u << mb.button_index);
				mouse_button_mask = (int)mask;
			}
			// The left button doubles as finger 0. The touch is sent before the mouse event that
			// caused it, which follows at the end of the method.
			if (main_loop && emulate_touch && mb.button_index == BUTTON_LEFT) {
				InputEvent touch;
				touch.type = InputEvent::SCREEN_TOUCH;
				touch.screen_touch.index = 0;
				touch.screen_touch.x = mb.x;
				touch.screen_touch.y = mb.y;
				touch.screen_touch.pressed = pressed;
				main_loop->input_event(touch);
			}
		} break;
		case InputEvent::MOUSE_MOTION: {
			const InputEventMouseMotion &mm = p_event.mouse_motion;
			// A drag needs the left button down according to the event's own mask, not the stored
			// one.
			if (main_loop && emulate_touch && (mm.button_mask & BUTTON_MASK_LEFT)) {
				InputEvent drag;
				drag.type = InputEvent::SCREEN_DRAG;
				drag.screen_drag.index = 0;
				drag.screen_drag.x = mm.x;
				drag.screen_drag.y = mm.y;
				drag.screen_drag.relative_x = mm.relative_x;
				drag.screen_drag.relative_y = mm.relative_y;
				drag.screen_drag.speed_x = mm.speed_x;
				drag.screen_drag.speed_y = mm.speed_y;
				main_loop->input_event(drag);
			}
		} break;
		case InputEvent::JOYSTICK_MOTION:
			set_joy_axis(p_event.device, p_event.joy_motion.axis, p_event.joy_motion.axis_value);
			break;
		case InputEvent::JOYSTICK_BUTTON: {
			// Checked here because the key is built here; for motion events set_joy_axis makes the
			// same check.
			if (p_event.device < 0)
				break;
			uint64_t key = _joy_key(p_event.device, p_event.joy_button.button_index);
			if (input_flag(p_event.joy_button.pressed))
				pressed_joy_buttons.insert(key);
			else
				pressed_joy_buttons.erase(key);
		} break;
		default:
			break;
	}

	// The state of an action follows the last event that changed it.
	InputMap *input_map = InputMap::get_singleton();
	// Echoes are left out so that a held key does not touch its actions. Without an input map
	// there is nothing to match.
	if (input_map && !p_event.is_echo()) {
		const bool pressed = p_event.is_pressed();
		for (const Map<StringName, InputMap::Action>::Element *E = input_map->get_action_map().front(); E; E = E->next()) {
			if (!InputMap::event_matches_action(p_event, pressed, E->get()))
				continue;
			Map<StringName, Action>::Element *S = action_states.find(E->key());
			// With an entry, an equal state is skipped; without one, a release is skipped, as the
			// action already reads as not pressed. Otherwise a stick held over would stamp new
			// frames with each motion event, and is_action_just_pressed would keep firing.
			if (S ? S->get().pressed == pressed : !pressed)
				continue; // a repeat of the state leaves its frames alone
			if (S)
				S->get() = _action_now(pressed);
			else
				action_states.insert(E->key(), _action_now(pressed));
		}
	}

	// The lock is still held here, so a handler may call back into this object on this thread, but
	// other threads wait until it returns.
	if (main_loop)
		main_loop->input_event(p_event);
}

// Mouse speed, cursor, vibration.

InputDefault::SpeedTrack::SpeedTrack() {
	reset();
}

void InputDefault::SpeedTrack::reset() {
	last_tick = OS::get_singleton()->get_ticks_usec();
	speed = Vector2();
	accum_t = 0;
}

// Turns irregular movements into a smoothed speed. Distance and time pile up until at least one
// slice_time has passed; until then the speed stays as it was.
void InputDefault::SpeedTrack::update(const Vector2 &p_delta_p) {
	uint64_t tick = OS::get_singleton()->get_ticks_usec();
	uint32_t tdiff = (uint32_t)(tick - last_tick);
	float delta_t = tdiff * 0.000001;
	last_tick = tick;

	accum += p_delta_p;
	accum_t += delta_t;
	// Caps the backlog after a long pause, which bounds the number of rounds in the loop below.
	if (accum_t > smoothing_time * 10)
		accum_t = smoothing_time * 10;

	while (accum_t >= slice_time) {
		// Takes the share of the distance that belongs to one slice. With 10 pixels over two
		// slices, the first round takes 10 * 1/2 = 5 and the second takes the remaining 5 * 1/1.
		Vector2 slice = accum * (slice_time / accum_t);
		accum = accum - slice;
		accum_t -= slice_time;
		Vector2 v = slice / slice_time;
		// Blends the slice's speed with the previous one, which keeps a weight of slice_time /
		// smoothing_time.
		speed = v + (speed - v) * (slice_time / smoothing_time);
	}
}

void InputDefault::set_mouse_pos(const Point2 &p_posf) {
	// Must run before mouse_pos is overwritten, as the movement is the difference from the old
	// position.
	mouse_speed_tracker.update(p_posf - mouse_pos);
	mouse_pos = p_posf;
	VisualServer *vs = VisualServer::get_singleton();
	if (custom_cursor.is_valid() && vs)
		vs->cursor_set_pos(get_mouse_pos(), 0);
}

void InputDefault::set_custom_mouse_cursor(const RES &p_cursor, const Vector2 &p_hotspot) {
	if (custom_cursor == p_cursor)
		return;
	custom_cursor = p_cursor;

	// Without a visual server (before the OS makes one) only the mode changes.
	VisualServer *vs = VisualServer::get_singleton();
	// Dropping the cursor brings the system pointer back and hides the drawn one.
	if (p_cursor.is_null()) {
		set_mouse_mode(MOUSE_MODE_VISIBLE);
		if (vs)
			vs->cursor_set_visible(false, 0);
		return;
	}

	Rect2 region;
	// For an atlas texture only its region is to be drawn; for others the region stays a default
	// Rect2.
	const AtlasTexture *atlas = p_cursor->cast_to<AtlasTexture>();
	if (atlas)
		region = atlas->get_region();
	// The system pointer is hidden because the visual server draws the cursor from now on,
	// starting at the last known position.
	set_mouse_mode(MOUSE_MODE_HIDDEN);
	if (vs) {
		vs->cursor_set_visible(true, 0);
		vs->cursor_set_texture(p_cursor->get_rid(), p_hotspot, 0, region);
		vs->cursor_set_pos(get_mouse_pos(), 0);
	}
}

// Swaps the drawn cursor for the system pointer when the mouse leaves the window, and back when it
// returns. Without a custom cursor the mouse mode is left alone.
void InputDefault::set_mouse_in_window(bool p_in_window) {
	if (custom_cursor.is_null())
		return;
	set_mouse_mode(p_in_window ? MOUSE_MODE_HIDDEN : MOUSE_MODE_VISIBLE);
	VisualServer *vs = VisualServer::get_singleton();
	if (vs)
		vs->cursor_set_visible(p_in_window, 0);
}

void InputDefault::start_joy_vibration(int p_device, float p_weak_magnitude, float p_strong_magnitude, float p_duration) {
	InputLock lock(thread_safe);
	// Written as a negated range test so that NaN, which fails each comparison, is refused along
	// with values outside 0 to 1.
	if (!(p_weak_magnitude >= 0 && p_weak_magnitude <= 1) || !(p_strong_magnitude >= 0 && p_strong_magnitude <= 1))
		return;
	// Only records the request; the strength, duration and timestamp getters below hand it out.
	VibrationInfo &vibration = joy_vibration[p_device];
	vibration.weak_strength = p_weak_magnitude;
	vibration.strong_strength = p_strong_magnitude;
	vibration.duration = p_duration;
	vibration.timestamp = OS::get_singleton()->get_ticks_usec();
}

void InputDefault::stop_joy_vibration(int p_device) {
	InputLock lock(thread_safe);
	// Stores a zero request with a new timestamp instead of erasing the entry, so that a reader
	// comparing timestamps can notice the stop.
	VibrationInfo &vibration = joy_vibration[p_device];
	vibration.weak_strength = 0;
	vibration.strong_strength = 0;
	vibration.duration = 0;
	vibration.timestamp = OS::get_singleton()->get_ticks_usec();
}

Vector2 InputDefault::get_joy_vibration_strength(int p_device) {
	const Map<int, VibrationInfo>::Element *E = joy_vibration.find(p_device);
	return E ? Vector2(E->get().weak_strength, E->get().strong_strength) : Vector2();
}

float InputDefault::get_joy_vibration_duration(int p_device) {
	const Map<int, VibrationInfo>::Element *E = joy_vibration.find(p_device);
	return E ? E->get().duration : 0;
}

uint64_t InputDefault::get_joy_vibration_timestamp(int p_device) {
	const Map<int, VibrationInfo>::Element *E = joy_vibration.find(p_device);
	return E ? E->get().timestamp : 0;
}

// Joysticks.

bool InputDefault::is_joy_known(int p_device) {
	return OS::get_singleton()->is_joy_known(p_device);
}

String InputDefault::get_joy_guid(int p_device) const {
	return OS::get_singleton()->get_joy_guid(p_device);
}

// Sets what get_joy_axis returns, without making an event. The raw readings that joy_axis compares
// are kept apart, in the device's Joystick entry.
void InputDefault::set_joy_axis(int p_device, int p_axis, float p_value) {
	InputLock lock(thread_safe);
	if (p_device < 0)
		return;
	joy_axis_values[_joy_key(p_device, p_axis)] = p_value;
}

String InputDefault::get_joy_name(int p_idx) {
	InputLock lock(thread_safe);
	if (p_idx < 0)
		return String();
	return joy_names[p_idx].name;
}

Array InputDefault::get_connected_joysticks() {
	Array ret;
	for (const Map<int, Joystick>::Element *E = joy_names.front(); E; E = E->next()) {
		// Entries outlive a disconnection, so the flag decides, not the presence of an entry.
		if (E->get().connected)
			ret.push_back(E->key());
	}
	return ret;
}

String InputDefault::get_joy_guid_remapped(int p_device) const {
	ERR_FAIL_COND_V(!joy_names.has(p_device), "");
	return joy_names[p_device].guid;
}

// Null means that raw input passes on untranslated. The pointer leads into the mappings vector, so
// it must not be used after an event has been sent, as a handler may change that vector.
const InputDefault::JoyDeviceMapping *InputDefault::_get_mapping(const Joystick &p_joy) const {
	if (p_joy.mapping < 0 || p_joy.mapping >= mappings.size())
		return nullptr;
	return &mappings.ptr()[p_joy.mapping];
}

bool InputDefault::is_joy_mapped(int p_device) {
	if (p_device < 0)
		return false;
	const Joystick &joy = joy_names[p_device];
	// A device that merely uses the fallback does not count as mapped.
	return _get_mapping(joy) && joy.mapping != fallback_mapping;
}

// Copies the device numbers, so the callers can index joy_names while walking a fixed list.
Vector<int> InputDefault::_joy_devices() const {
	Vector<int> devices;
	for (const Map<int, Joystick>::Element *E = joy_names.front(); E; E = E->next())
		devices.push_back(E->key());
	return devices;
}

// Replaces the device's whole entry, so filtered readings, button states and the hat start afresh
// on either change. A disconnection also clears the standard buttons and axes, without sending
// release events.
void InputDefault::joy_connection_changed(int p_idx, bool p_connected, String p_name, String p_guid) {
	InputLock lock(thread_safe);
	if (p_idx < 0)
		return;

	Joystick js;
	if (!p_connected) {
		for (int i = 0; i < JOY_BUTTON_MAX; i++)
			pressed_joy_buttons.erase(_joy_key(p_idx, i));
		for (int i = 0; i < JOY_AXIS_MAX; i++)
			set_joy_axis(p_idx, i, 0);
	} else {
		String guid = p_guid;
		if (guid.empty()) {
			// Made from the name: two hexadecimal digits per character.
			static const char hex[] = "0123456789abcdef";
			int count = MIN(p_name.length(), 16);
			for (int i = 0; i < count; i++) {
				// Keeps the low byte of the character: "Pad" (0x50, 0x61, 0x64) gives "506164".
				// Sixteen characters at most make 32 digits.
				unsigned byte = p_name[i] & 0xff;
				CharType digits[3] = { (CharType)hex[byte >> 4], (CharType)hex[byte & 0xf], 0 };
				guid += digits;
			}
		}
		js.connected = true;
		js.name = p_name;
		js.guid = guid;
		// The fallback holds unless a mapping with this guid is found, which also replaces the
		// reported name.
		js.mapping = fallback_mapping;
		for (int i = 0; i < mappings.size(); i++) {
			const JoyDeviceMapping &m = mappings.ptr()[i];
			if (m.guid == guid) {
				js.mapping = i; // the last match wins
				js.name = m.name;
			}
		}
	}
	// Stored before the signal, so that its receivers already see the new entry.
	joy_names[p_idx] = js;

	emit_signal("joy_connection_changed", p_idx, p_connected);
}

// Event IDs are threaded through the calls: given 7, the event gets ID 8 and 8 is returned. A
// caller must carry the result into its next event, or two events would share an ID.
uint32_t InputDefault::_button_event(uint32_t p_last_id, int p_device, int p_index, bool p_pressed) {
	InputEvent ievent;
	ievent.type = InputEvent::JOYSTICK_BUTTON;
	ievent.device = p_device;
	ievent.ID = ++p_last_id;
	ievent.joy_button.button_index = p_index;
	ievent.joy_button.pressed = p_pressed;
	parse_input_event(ievent);
	return p_last_id;
}

// Sending through parse_input_event also stores the value for get_joy_axis and updates the
// actions.
uint32_t InputDefault::_axis_event(uint32_t p_last_id, int p_device, int p_axis, float p_value) {
	InputEvent ievent;
	ievent.type = InputEvent::JOYSTICK_MOTION;
	ievent.device = p_device;
	ievent.ID = ++p_last_id;
	ievent.joy_motion.axis = p_axis;
	ievent.joy_motion.axis_value = p_value;
	parse_input_event(ievent);
	return p_last_id;
}

/* Every mapping target is copied out before an event is made: the main loop,
 * handling it, may add or remove mappings. */
uint32_t InputDefault::joy_button(uint32_t p_last_id, int p_device, int p_button, bool p_pressed) {
	InputLock lock(thread_safe);
	if (p_device < 0 || p_button < 0 || p_button >= JOY_BUTTON_STATES)
		return p_last_id;

	Joystick &joy = joy_names[p_device];
	// Drivers may report the same state again; only a change goes further. The raw state is stored
	// before the mapping is consulted, so unmapped buttons are tracked too.
	if (joy.button_states[p_button] == p_pressed)
		return p_last_id;
	joy.button_states[p_button] = p_pressed;

	const JoyDeviceMapping *mapping = _get_mapping(joy);
	if (!mapping)
		return _button_event(p_last_id, p_device, p_button, p_pressed);

	const Map<int, JoyEvent>::Element *E = mapping->buttons.find(p_button);
	// A mapping is exclusive: a button it does not list makes no event.
	if (!E)
		return p_last_id;
	const JoyEvent target = E->get();

	if (target.type == TYPE_BUTTON) {
		// A digital trigger also moves its analog axis, and the axis event comes first: from last
		// ID 7, the axis event gets 8 and the button event 9.
		if (target.index == JOY_L2 || target.index == JOY_R2)
			p_last_id = _axis_event(p_last_id, p_device, target.index == JOY_L2 ? JOY_ANALOG_L2 : JOY_ANALOG_R2, p_pressed ? 1.0f : 0.0f);
		return _button_event(p_last_id, p_device, target.index, p_pressed);
	}
	if (target.type == TYPE_AXIS)
		return _axis_event(p_last_id, p_device, target.index, p_pressed ? 1.0f : 0.0f);
	return p_last_id;
}

// Turns one axis into two opposite buttons by sign: -1 presses p_negative, 1 presses p_positive,
// and 0 releases whichever is held. A direction already held makes no further event, so a moving
// stick does not repeat the press.
uint32_t InputDefault::_dpad_axis(uint32_t p_last_id, int p_device, float p_value, int p_negative, int p_positive) {
	if (p_value == 0) {
		if (_is_joy_button_held(p_device, p_negative))
			p_last_id = _button_event(p_last_id, p_device, p_negative, false);
		if (_is_joy_button_held(p_device, p_positive))
			p_last_id = _button_event(p_last_id, p_device, p_positive, false);
		return p_last_id;
	}
	int button = p_value < 0 ? p_negative : p_positive;
	if (!_is_joy_button_held(p_device, button))
		p_last_id = _button_event(p_last_id, p_device, button, true);
	return p_last_id;
}

// Takes a raw reading through the noise filter, stores it, and sends it as an axis event, a button
// event or both, as the mapping says. range_min tells the scale: 0 for readings from 0 to 1,
// otherwise -1 to 1.
uint32_t InputDefault::joy_axis(uint32_t p_last_id, int p_device, int p_axis, const JoyAxis &p_value) {
	InputLock lock(thread_safe);
	if (p_device < 0 || p_axis < 0 || p_axis >= JOY_AXIS_STATES)
		return p_last_id;

	Joystick &joy = joy_names[p_device];
	const float last = joy.axis_values[p_axis];
	const float raw = p_value.value;
	if (raw == last)
		return p_last_id;
	// Changes smaller than the filter are noise.
	if (raw > last && raw < last + joy.filter)
		return p_last_id;
	// A dropped reading does not replace the stored one, so slow drift adds up against the last
	// accepted value and gets through in the end.
	if (raw < last && raw > last - joy.filter)
		return p_last_id;

	if (Math::abs(last) > 0.5f && last * raw < 0) {
		// Crossing the centre from far out: first a small reading on the side
		// the axis comes from.
		JoyAxis centre;
		centre.range_min = p_value.range_min;
		// From 0.8 to -0.6 the extra reading is 0.1; from -0.8 to 0.6 it is -0.1. It has the sign
		// of the old value, so the nested call cannot cross the centre again and the recursion
		// stops at one level.
		centre.value = raw < 0 ? 0.1f : -0.1f;
		p_last_id = joy_axis(p_last_id, p_device, p_axis, centre);
	}
	// Stored after the nested call, which needs the old value to compare with and stores its own.
	joy.axis_values[p_axis] = raw;

	// Stretches a 0 to 1 reading over the full axis: 0.25 becomes -1 + 2 * 0.25 = -0.5.
	const float value = p_value.range_min == 0 ? -1.0f + 2.0f * raw : raw;
	const JoyDeviceMapping *mapping = _get_mapping(joy);
	if (!mapping)
		return _axis_event(p_last_id, p_device, p_axis, value);

	const Map<int, JoyEvent>::Element *E = mapping->axes.find(p_axis);
	if (!E)
		return p_last_id;
	const JoyEvent target = E->get();

	if (target.type == TYPE_AXIS)
		return _axis_event(p_last_id, p_device, target.index, value);
	if (target.type != TYPE_BUTTON)
		return p_last_id;

	const int button = target.index;
	if (button == JOY_L2 || button == JOY_R2) {
		// The analog trigger runs from 0 to 1, so a full-range reading is squeezed: -1 gives 0, 0
		// gives 0.5 and 1 gives 1.
		float trigger = p_value.range_min == 0 ? raw : (1.0f + raw) * 0.5f;
		p_last_id = _axis_event(p_last_id, p_device, button == JOY_L2 ? JOY_ANALOG_L2 : JOY_ANALOG_R2, trigger);
	}
	// Naming either direction as the target is enough: the sign of the reading picks the button of
	// the pair.
	if (button == JOY_DPAD_UP || button == JOY_DPAD_DOWN)
		return _dpad_axis(p_last_id, p_device, raw, JOY_DPAD_UP, JOY_DPAD_DOWN);
	if (button == JOY_DPAD_LEFT || button == JOY_DPAD_RIGHT)
		return _dpad_axis(p_last_id, p_device, raw, JOY_DPAD_LEFT, JOY_DPAD_RIGHT);

	// Both scales switch at half travel: above 0.5 on 0 to 1, above 0 on -1 to 1.
	const bool pressed = p_value.range_min == 0 ? raw > 0.5f : raw > 0;
	// Compared with the held state, so the many readings of one pull make a single press.
	if (pressed == _is_joy_button_held(p_device, button))
		return p_last_id;
	return _button_event(p_last_id, p_device, button, pressed);
}

// p_val is a mask of all directions held, so diagonals have two bits set. Going from up to up and
// right changes one bit and sends one press; going from up to right sends the release of up, then
// the press of right.
uint32_t InputDefault::joy_hat(uint32_t p_last_id, int p_device, int p_val) {
	InputLock lock(thread_safe);
	if (p_device < 0)
		return p_last_id;

	Joystick &joy = joy_names[p_device];
	JoyEvent map[HAT_MAX];
	const JoyDeviceMapping *mapping = _get_mapping(joy);
	// All targets are copied before the first event. A device without a mapping uses the D-pad
	// buttons set up in the constructor.
	for (int i = 0; i < HAT_MAX; i++)
		map[i] = mapping ? mapping->hat[i] : default_hat_map[i];

	const int changed = p_val ^ joy.hat_state;
	static const int bits[HAT_MAX] = { HAT_MASK_UP, HAT_MASK_RIGHT, HAT_MASK_DOWN, HAT_MASK_LEFT };
	for (int i = 0; i < HAT_MAX; i++) {
		// A direction the mapping does not name makes no event; for a named
		// one only the target's index counts.
		if ((changed & bits[i]) && map[i].type != TYPE_NONE)
			p_last_id = _button_event(p_last_id, p_device, map[i].index, (p_val & bits[i]) != 0);
	}
	joy.hat_state = p_val;
	return p_last_id;
}

// Mappings.

InputDefault::JoyEvent InputDefault::_find_to_event(const String &p_to) {
	// A name found in neither table leaves the type as it is by default, which _parse_mapping
	// takes as TYPE_NONE and skips.
	JoyEvent ret;
	for (int i = 0; _mapping_buttons[i]; i++) {
		if (p_to == _mapping_buttons[i]) {
			ret.type = TYPE_BUTTON;
			ret.index = i;
			return ret;
		}
	}
	for (int i = 0; _mapping_axes[i]; i++) {
		if (p_to == _mapping_axes[i]) {
			ret.type = TYPE_AXIS;
			ret.index = i;
			return ret;
		}
	}
	return ret;
}

// Reads one line of the form guid,name,target:source and so on, and appends it. For "leftx:a2" the
// target is axis 0 and the source is raw axis 2, so axes[2] leads to axis 0; "x:b3" makes
// buttons[3] lead to button 2.
bool InputDefault::_parse_mapping(const String &p_mapping) {
	InputLock lock(thread_safe);
	Vector<String> entry = p_mapping.split(",", true);
	ERR_FAIL_COND_V(entry.size() < 2, false);

	JoyDeviceMapping mapping;
	mapping.guid = entry[0];
	mapping.name = entry[1];

	for (int idx = 2; idx < entry.size(); idx++) {
		const String &field = entry[idx];
		if (field.empty())
			continue;

		String to = field;
		String from = field;
		int colon = field.find(":");
		if (colon >= 0) {
			to = field.substr(0, colon);
			from = field.substr(colon + 1, field.length());
			int next = from.find(":");
			// Only the part up to a second colon is the source.
			if (next >= 0)
				from = from.substr(0, next);
		}
		to = to.replace(" ", "");
		from = from.replace(" ", "");

		JoyEvent target = _find_to_event(to);
		// Unknown targets are passed over, so one odd field does not lose the rest of the line.
		// The empty check also protects from[0] below.
		if (target.type == TYPE_NONE || from.empty())
			continue;

		String number = from.substr(1, from.length());
		switch (from[0]) {
			case 'a':
				mapping.axes[number.to_int()] = target;
				break;
			case 'b':
				mapping.buttons[number.to_int()] = target;
				break;
			case 'h': {
				// Only the direction after the dot counts; the hat number before it is not read,
				// as a device keeps a single hat state.
				int dot = from.find(".");
				if (dot < 0)
					break;
				switch (from.substr(dot + 1, from.length()).to_int()) {
					case HAT_MASK_UP:
						mapping.hat[HAT_UP] = target;
						break;
					case HAT_MASK_RIGHT:
						mapping.hat[HAT_RIGHT] = target;
						break;
					case HAT_MASK_DOWN:
						mapping.hat[HAT_DOWN] = target;
						break;
					case HAT_MASK_LEFT:
						mapping.hat[HAT_LEFT] = target;
						break;
					default:
						break;
				}
			} break;
			default:
				break;
		}
	}
	// Appended even if the guid is already there; as joy_connection_changed takes the last match,
	// the newer mapping wins.
	mappings.push_back(mapping);
	return true;
}

void InputDefault::parse_mapping(String p_mapping) {
	_parse_mapping(p_mapping);
}

void InputDefault::add_joy_mapping(String p_mapping, bool p_update_existing) {
	// After a failed parse the last mapping is not the new one, so the devices must not be pointed
	// at it.
	if (!_parse_mapping(p_mapping) || !p_update_existing)
		return;
	// Only devices that have an entry are walked: a device number from a
	// driver is not a count of entries to make.
	String guid = p_mapping.get_slice(",", 0);
	Vector<int> devices = _joy_devices();
	for (int i = 0; i < devices.size(); i++) {
		Joystick &joy = joy_names[devices[i]];
		if (joy.guid == guid)
			joy.mapping = mappings.size() - 1;
	}
}

void InputDefault::remove_joy_mapping(String p_guid) {
	// Runs backwards because a removal moves the later mappings down by one; running forwards
	// would skip the one after it.
	for (int i = mappings.size() - 1; i >= 0; i--) {
		if (mappings[i].guid == p_guid)
			mappings.remove(i);
	}
	Vector<int> devices = _joy_devices();
	for (int i = 0; i < devices.size(); i++) {
		Joystick &joy = joy_names[devices[i]];
		if (joy.guid == p_guid)
			joy.mapping = -1;
	}
}

// Takes the first match and keeps the old fallback when there is none. It is applied when a device
// connects; devices already connected keep the mapping they have.
void InputDefault::set_fallback_mapping(String p_guid) {
	for (int i = 0; i < mappings.size(); i++) {
		if (mappings[i].guid == p_guid) {
			fallback_mapping = i;
			return;
		}
	}
}

// Standard names.

String InputDefault::get_joy_button_string(int p_button) {
	// An index outside the table reports an error and gives an empty string.
	ERR_FAIL_INDEX_V(p_button, JOY_BUTTON_MAX, "");
	return _joy_button_names[p_button];
}

String InputDefault::get_joy_axis_string(int p_axis) {
	ERR_FAIL_INDEX_V(p_axis, JOY_AXIS_MAX, "");
	return _joy_axis_names[p_axis];
}

int InputDefault::get_joy_button_index_from_string(String p_button) {
	for (int i = 0; i < JOY_BUTTON_MAX; i++) {
		if (p_button == _joy_button_names[i])
			return i;
	}
	// An unknown name reports an error and gives -1, which is no valid index.
	ERR_FAIL_V(-1);
}

int InputDefault::get_joy_axis_index_from_string(String p_axis) {
	for (int i = 0; i < JOY_AXIS_MAX; i++) {
		if (p_axis == _joy_axis_names[i])
			return i;
	}
	ERR_FAIL_V(-1);
}

InputDefault::InputDefault() {
	// Listed in the same order as the bits in joy_hat: up, right, down, left. This must stay ahead
	// of the environment check, whose early return would otherwise leave the default map unset.
	static const int hat_buttons[HAT_MAX] = { JOY_DPAD_UP, JOY_DPAD_RIGHT, JOY_DPAD_DOWN, JOY_DPAD_LEFT };
	for (int i = 0; i < HAT_MAX; i++) {
		default_hat_map[i].type = TYPE_BUTTON;
		default_hat_map[i].index = hat_buttons[i];
	}

	// The variable may hold several mappings, one per line. They are loaded before any device
	// connects to this object, so they are there to be matched by guid.
	String env_mapping = OS::get_singleton()->get_environment("SDL_GAMECONTROLLERCONFIG");
	if (env_mapping.empty())
		return;
	Vector<String> lines = env_mapping.split("\n");
	for (int i = 0; i < lines.size(); i++) {
		if (!lines[i].empty())
			parse_mapping(lines[i]);
	}
}
