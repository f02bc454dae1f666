/* The touch button's hit test, its finger tracking and the action it drives. */
#include "scene/2d/screen_button.h"

#include <cmath>

#include "core/input_map.h"
#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "scene/main/scene_main_loop.h"

// The editor hint overrides the mode, so that a button meant for touch screens can still be seen
// and edited on a desktop. Outside the tree the editor hint counts as not set.
bool TouchScreenButton::_hidden_by_mode() const {
	bool editor = is_inside_tree() && get_tree()->is_editor_hint();
	return !editor && visibility == VISIBILITY_TOUCHSCREEN_ONLY && !OS::get_singleton()->has_touchscreen_ui_hint();
}

// Turns the action's name into the id that events carry, with -1 for none. It runs when the action
// is set and on entering the tree, so an action added to the map later is not noticed until one of
// those happens again.
void TouchScreenButton::_lookup_action_id() {
	InputMap *map = InputMap::get_singleton();
	if (String(action) != "" && map && map->has_action(action))
		action_id = map->get_action_id(action);
	else
		action_id = -1;
}

void TouchScreenButton::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	update();
}

void TouchScreenButton::set_texture_pressed(const Ref<Texture> &p_texture) {
	texture_pressed = p_texture;
	update();
}

void TouchScreenButton::set_action(const String &p_action) {
	action = p_action;
	_lookup_action_id();
}

void TouchScreenButton::set_visibility_mode(int p_mode) {
	// Any value other than the touch-screen mode falls back to always visible, so the field holds
	// one of two known modes.
	visibility = p_mode == VISIBILITY_TOUCHSCREEN_ONLY ? VISIBILITY_TOUCHSCREEN_ONLY : VISIBILITY_ALWAYS;
	update();
}

Rect2 TouchScreenButton::get_item_rect() const {
	// Without a normal texture the rectangle is a single unit, not an empty one; the pressed
	// texture plays no part in the size.
	if (texture.is_null())
		return Rect2(0, 0, 1, 1);
	return Rect2(Point2(), texture->get_size());
}

void TouchScreenButton::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Leaving here also skips set_process_input, so a button hidden on entering the tree
			// does not start listening for fingers.
			if (_hidden_by_mode())
				return;
			update();
			if (!get_tree()->is_editor_hint())
				set_process_input(true);
			_lookup_action_id();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The finger's release would no longer reach a button outside the tree, and the action
			// would stay held down in Input.
			if (is_pressed() && Input::get_singleton())
				Input::get_singleton()->action_release(action);
		} break;
		case NOTIFICATION_DRAW: {
			if (!is_inside_tree() || _hidden_by_mode())
				return;
			// Without a pressed texture the normal one stays on screen while the button is held.
			if (finger_pressed != -1 && texture_pressed.is_valid())
				draw_texture(texture_pressed, Point2());
			else if (texture.is_valid())
				draw_texture(texture, Point2());
		} break;
	}
}

// Moves the point into the button's own space and tests it there, so position, rotation and scale
// are all accounted for. With a 64 by 32 texture at (100,50), the point (120,60) becomes (20,10)
// and is inside; (164,60) becomes (64,10) and is outside, as the right and bottom edges do not
// belong to the button.
bool TouchScreenButton::_is_point_inside(const Point2 &p_point) const {
	Matrix32 xform = get_global_transform_with_canvas();
	real_t det = xform.basis_determinant();
	// A collapsed (zero-scale) or broken transform has no inside.
	if (det == 0 || !std::isfinite(det))
		return false;
	Point2 local = xform.affine_inverse().xform(p_point);
	// A tiny determinant passes the test above and can still make the inverse overflow.
	if (!std::isfinite(local.x) || !std::isfinite(local.y))
		return false;

	// A bit map takes precedence over the texture: its size and its bits alone decide, whatever
	// the picture measures.
	if (bitmask.is_valid()) {
		Size2 size = bitmask->get_size();
		if (!(local.x >= 0 && local.y >= 0 && local.x < size.x && local.y < size.y))
			return false;
		// The bit map's own rounding, halves away from zero: a point in the
		// last half pixel lands past the edge, which holds no bit.
		Point2 pixel(Math::round(local.x), Math::round(local.y));
		// In a map 64 wide, x = 63.4 rounds to 63 and its bit is read, while 63.6 rounds to 64 and
		// must be turned away before get_bit sees it.
		if (pixel.x >= size.x || pixel.y >= size.y)
			return false;
		return bitmask->get_bit(pixel);
	}
	if (texture.is_valid()) {
		Size2 size = texture->get_size();
		return local.x >= 0 && local.y >= 0 && local.x < size.x && local.y < size.y;
	}
	// With neither a bit map nor a normal texture there is no area to hit, even if a pressed
	// texture is set.
	return false;
}

// Reports the action in two ways: as state in Input, for code that polls, and as an event sent
// through the tree, for code that handles input. The tree is used without a test, so callers must
// check that the button is still inside it.
void TouchScreenButton::_send_action(bool p_pressed) {
	if (action_id == -1)
		return;
	Input *input = Input::get_singleton();
	if (input) {
		if (p_pressed)
			input->action_press(action);
		else
			input->action_release(action);
	}
	InputEvent ie;
	ie.type = InputEvent::ACTION;
	ie.ID = 0;
	ie.device = 0;
	ie.action.action = action_id;
	ie.action.pressed = p_pressed;
	get_tree()->input_event(ie);
}

void TouchScreenButton::_press(int p_finger) {
	// Set before the signal, so a handler of "pressed" already finds the button held.
	finger_pressed = p_finger;
	emit_signal("pressed");
	// Tested after the signal, because a handler may have taken the button out of the tree.
	if (is_inside_tree())
		_send_action(true);
	update();
}

void TouchScreenButton::_release() {
	emit_signal("released");
	if (is_inside_tree())
		_send_action(false);
	// Cleared last: during the "released" signal and the action event the finger still counts as
	// down.
	finger_pressed = -1;
	update();
}

void TouchScreenButton::_input(const InputEvent &p_event) {
	ERR_FAIL_COND_TEXT(!is_inside_tree(), "!data.tree");
	if (p_event.device != 0)
		return;

	// In this mode a finger may slide onto the button and off again. Finger 1 touching beside it
	// does nothing, dragging it inside presses, dragging it out releases, and dragging it back in
	// presses once more. Lifting it releases only if it is the finger being tracked.
	if (passby_press) {
		if (p_event.type == InputEvent::SCREEN_TOUCH && !p_event.screen_touch.pressed) {
			if (finger_pressed == p_event.screen_touch.index)
				_release();
			return;
		}
		if (p_event.type == InputEvent::SCREEN_TOUCH || p_event.type == InputEvent::SCREEN_DRAG) {
			bool touch = p_event.type == InputEvent::SCREEN_TOUCH;
			int index = touch ? p_event.screen_touch.index : p_event.screen_drag.index;
			Point2 pos = touch ? Point2(p_event.screen_touch.x, p_event.screen_touch.y) : Point2(p_event.screen_drag.x, p_event.screen_drag.y);
			// While one finger holds the button, touches and drags of the others are ignored, so
			// they can neither press it again nor release it.
			if (finger_pressed != -1 && finger_pressed != index)
				return;
			bool inside = _is_point_inside(pos);
			// Acts on changes only: a finger that keeps moving inside sends no further presses.
			if (inside && finger_pressed == -1)
				_press(index);
			else if (!inside && finger_pressed != -1)
				_release();
		}
		return;
	}

	if (p_event.type != InputEvent::SCREEN_TOUCH)
		return;
	if (p_event.screen_touch.pressed) {
		// A second finger cannot take over a held button, and a hidden button accepts no new
		// press.
		if (!is_visible() || finger_pressed != -1)
			return;
		if (_is_point_inside(Point2(p_event.screen_touch.x, p_event.screen_touch.y)))
			_press(p_event.screen_touch.index);
	} else if (finger_pressed == p_event.screen_touch.index) {
		// Only the index counts here: the finger may be lifted anywhere, even off the button or
		// after the button was hidden, and a press is always matched by its release.
		_release();
	}
}

void TouchScreenButton::_bind_methods() {
	ObjectTypeDB::bind_method("set_texture", &TouchScreenButton::set_texture);
	ObjectTypeDB::bind_method("get_texture", &TouchScreenButton::get_texture);
	ObjectTypeDB::bind_method("set_texture_pressed", &TouchScreenButton::set_texture_pressed);
	ObjectTypeDB::bind_method("get_texture_pressed", &TouchScreenButton::get_texture_pressed);
	ObjectTypeDB::bind_method("set_bitmask", &TouchScreenButton::set_bitmask);
	ObjectTypeDB::bind_method("get_bitmask", &TouchScreenButton::get_bitmask);
	ObjectTypeDB::bind_method("set_action", &TouchScreenButton::set_action);
	ObjectTypeDB::bind_method("get_action", &TouchScreenButton::get_action);
	ObjectTypeDB::bind_method("set_visibility_mode", &TouchScreenButton::set_visibility_mode);
	ObjectTypeDB::bind_method("get_visibility_mode", &TouchScreenButton::get_visibility_mode);
	ObjectTypeDB::bind_method("set_passby_press", &TouchScreenButton::set_passby_press);
	ObjectTypeDB::bind_method("is_passby_press_enabled", &TouchScreenButton::is_passby_press_enabled);
	ObjectTypeDB::bind_method("is_pressed", &TouchScreenButton::is_pressed);
	// Input handlers are called by method name, so this one has to be bound although scripts have
	// no need to call it.
	ObjectTypeDB::bind_method("_input", &TouchScreenButton::_input);

	const char *type = "TouchScreenButton";
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "normal", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "pressed", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture_pressed", "get_texture_pressed");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "bitmask", PROPERTY_HINT_RESOURCE_TYPE, "BitMap"), "set_bitmask", "get_bitmask");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "passby_press"), "set_passby_press", "is_passby_press_enabled");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::STRING, "action"), "set_action", "get_action");
	// The hint numbers its names from 0, so their order must match the values of the two
	// visibility constants.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "visibility_mode", PROPERTY_HINT_ENUM, "Always,TouchScreen Only"), "set_visibility_mode", "get_visibility_mode");

	ObjectTypeDB::add_signal(type, MethodInfo("pressed"));
	ObjectTypeDB::add_signal(type, MethodInfo("released"));
}
