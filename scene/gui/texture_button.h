/* TextureButton: a BaseButton whose look is one texture per draw mode, with
 * fixed fallbacks, a focused texture drawn over it, a minimum size from the
 * textures times the absolute scale, and an optional bit mask limiting
 * which points take the mouse. It reads no theme items. */
#ifndef TEXTURE_BUTTON_H
#define TEXTURE_BUTTON_H

#include "scene/gui/base_button.h"
#include "scene/resources/bit_mask.h"

class TextureButton : public BaseButton {
	OBJ_TYPE(TextureButton, BaseButton);

	Ref<Texture> normal;
	Ref<Texture> pressed;
	Ref<Texture> hover;
	Ref<Texture> disabled;
	Ref<Texture> focused;
	Ref<BitMap> click_mask;
	Vector2 scale = Vector2(1, 1);
	Color modulate = Color(1, 1, 1, 1);

	/* The texture the mode shows, after its fallbacks; null for none. */
	Ref<Texture> _mode_texture(DrawMode p_mode) const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	Size2 get_minimum_size() const override;
	bool has_point(const Point2 &p_point) const override;

	void set_normal_texture(const Ref<Texture> &p_normal);
	void set_pressed_texture(const Ref<Texture> &p_pressed);
	void set_hover_texture(const Ref<Texture> &p_hover);
	void set_disabled_texture(const Ref<Texture> &p_disabled);
	void set_focused_texture(const Ref<Texture> &p_focused);
	void set_click_mask(const Ref<BitMap> &p_click_mask);
	void set_texture_scale(const Vector2 &p_scale);
	void set_modulate(const Color &p_modulate);

	Ref<Texture> get_normal_texture() const { return normal; }
	Ref<Texture> get_pressed_texture() const { return pressed; }
	Ref<Texture> get_hover_texture() const { return hover; }
	Ref<Texture> get_disabled_texture() const { return disabled; }
	Ref<Texture> get_focused_texture() const { return focused; }
	Ref<BitMap> get_click_mask() const { return click_mask; }
	Vector2 get_texture_scale() const { return scale; }
	Color get_modulate() const { return modulate; }

	TextureButton() {}
};

#endif // TEXTURE_BUTTON_H
