/* The input singleton's script interface and the mouse mode, which it passes
 * to the OS. */
#include "core/os/input.h"

#include "core/object_type_db.h"

// Gives scripts their access to the input devices through one object, whose constructor publishes
// it here and whose destructor withdraws it. Device queries are bound as pointers to pure virtual
// methods, so a script call lands in the platform's subclass, while the mouse mode is handed to
// the OS and not stored here.
Input *Input::singleton = nullptr;

// Null until an Input has been constructed and again once the current one is destroyed.
Input *Input::get_singleton() {
	return singleton;
}

// Scripts can pass a plain integer, so the range is checked first: 2 (captured) goes through, 3 or
// -1 reports an error and leaves the mode as it was. The cast keeps the number, so both MouseMode
// enums must number their modes alike.
void Input::set_mouse_mode(MouseMode p_mode) {
	ERR_FAIL_INDEX(p_mode, 3);
	OS::get_singleton()->set_mouse_mode((OS::MouseMode)p_mode);
}

Input::MouseMode Input::get_mouse_mode() const {
	return (MouseMode)OS::get_singleton()->get_mouse_mode();
}

// Leaves r_options untouched, so no completions are offered for any argument.
void Input::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	(void)p_function;
	(void)p_idx;
	(void)r_options;
}

// A method pointer carries no default arguments, so those given here, which fill the last
// parameters, must repeat the ones in the header.
void Input::_bind_methods() {
	ObjectTypeDB::bind_method("is_key_pressed", &Input::is_key_pressed);
	ObjectTypeDB::bind_method("is_mouse_button_pressed", &Input::is_mouse_button_pressed);
	ObjectTypeDB::bind_method("is_joy_button_pressed", &Input::is_joy_button_pressed);
	ObjectTypeDB::bind_method("is_action_pressed", &Input::is_action_pressed);
	ObjectTypeDB::bind_method("is_action_just_pressed", &Input::is_action_just_pressed);
	ObjectTypeDB::bind_method("is_action_just_released", &Input::is_action_just_released);
	ObjectTypeDB::bind_method("add_joy_mapping", &Input::add_joy_mapping, false);
	ObjectTypeDB::bind_method("remove_joy_mapping", &Input::remove_joy_mapping);
	ObjectTypeDB::bind_method("is_joy_known", &Input::is_joy_known);
	ObjectTypeDB::bind_method("get_joy_axis", &Input::get_joy_axis);
	ObjectTypeDB::bind_method("get_joy_name", &Input::get_joy_name);
	ObjectTypeDB::bind_method("get_joy_guid", &Input::get_joy_guid);
	ObjectTypeDB::bind_method("get_connected_joysticks", &Input::get_connected_joysticks);
	ObjectTypeDB::bind_method("get_joy_vibration_strength", &Input::get_joy_vibration_strength);
	ObjectTypeDB::bind_method("get_joy_vibration_duration", &Input::get_joy_vibration_duration);
	ObjectTypeDB::bind_method("get_joy_button_string", &Input::get_joy_button_string);
	ObjectTypeDB::bind_method("get_joy_button_index_from_string", &Input::get_joy_button_index_from_string);
	ObjectTypeDB::bind_method("get_joy_axis_string", &Input::get_joy_axis_string);
	ObjectTypeDB::bind_method("get_joy_axis_index_from_string", &Input::get_joy_axis_index_from_string);
	// The 0 stands for p_duration; both magnitudes must still be passed.
	ObjectTypeDB::bind_method("start_joy_vibration", &Input::start_joy_vibration, 0);
	ObjectTypeDB::bind_method("stop_joy_vibration", &Input::stop_joy_vibration);
	ObjectTypeDB::bind_method("get_accelerometer", &Input::get_accelerometer);
	ObjectTypeDB::bind_method("get_magnetometer", &Input::get_magnetometer);
	ObjectTypeDB::bind_method("get_gyroscope", &Input::get_gyroscope);
	ObjectTypeDB::bind_method("get_mouse_speed", &Input::get_mouse_speed);
	ObjectTypeDB::bind_method("get_mouse_button_mask", &Input::get_mouse_button_mask);
	ObjectTypeDB::bind_method("set_mouse_mode", &Input::set_mouse_mode);
	ObjectTypeDB::bind_method("get_mouse_mode", &Input::get_mouse_mode);
	ObjectTypeDB::bind_method("warp_mouse_pos", &Input::warp_mouse_pos);
	ObjectTypeDB::bind_method("action_press", &Input::action_press);
	ObjectTypeDB::bind_method("action_release", &Input::action_release);
	ObjectTypeDB::bind_method("set_custom_mouse_cursor", &Input::set_custom_mouse_cursor, Vector2());

	BIND_CONSTANT(MOUSE_MODE_VISIBLE);
	BIND_CONSTANT(MOUSE_MODE_HIDDEN);
	BIND_CONSTANT(MOUSE_MODE_CAPTURED);

	// Listeners get the index and state only, not the name and GUID that the virtual method of the
	// same name takes.
	ObjectTypeDB::add_signal("Input", MethodInfo("joy_connection_changed", PropertyInfo(Variant::INT, "index"), PropertyInfo(Variant::BOOL, "connected")));
}

// The latest instance built replaces any earlier one.
Input::Input() {
	singleton = this;
}

// With A built and then B, deleting A leaves B published, while deleting B leaves null, not A.
Input::~Input() {
	// Nothing may reach a deleted singleton (the OS's touch-screen hint asks it).
	if (singleton == this)
		singleton = nullptr;
}
