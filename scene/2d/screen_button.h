/* TouchScreenButton: an on-screen button for touch input. It follows the one
 * finger that pressed it, hit-tested against a bit mask or its texture's
 * rectangle, emits "pressed" and "released", and can drive an input action
 * in Input and through the scene tree's input dispatch. */
#ifndef SCREEN_BUTTON_H
#define SCREEN_BUTTON_H

#include "core/os/input_event.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/bit_mask.h"
#include "scene/resources/texture.h"

class TouchScreenButton : public Node2D {
	OBJ_TYPE(TouchScreenButton, Node2D);

public:
	enum VisibilityMode {
		VISIBILITY_ALWAYS,
		VISIBILITY_TOUCHSCREEN_ONLY
	};

private:
	Ref<Texture> texture;
	Ref<Texture> texture_pressed;
	Ref<BitMap> bitmask;
	StringName action;
	bool passby_press = false;
	int finger_pressed = -1;
	int action_id = -1;
	VisibilityMode visibility = VISIBILITY_ALWAYS;

	bool _hidden_by_mode() const;
	void _lookup_action_id();
	bool _is_point_inside(const Point2 &p_point) const;
	void _press(int p_finger);
	void _release();
	void _send_action(bool p_pressed);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_texture_pressed(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture_pressed() const { return texture_pressed; }
	void set_bitmask(const Ref<BitMap> &p_bitmask) { bitmask = p_bitmask; }
	Ref<BitMap> get_bitmask() const { return bitmask; }
	void set_action(const String &p_action);
	String get_action() const { return action; }
	void set_visibility_mode(int p_mode);
	int get_visibility_mode() const { return visibility; }
	void set_passby_press(bool p_enable) { passby_press = p_enable; }
	bool is_passby_press_enabled() const { return passby_press; }
	bool is_pressed() const { return finger_pressed != -1; }

	void _input(const InputEvent &p_event);

	Rect2 get_item_rect() const override;
};

#endif // SCREEN_BUTTON_H
