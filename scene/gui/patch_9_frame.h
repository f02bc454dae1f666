/* Patch9Frame: a control drawing a texture region as a nine-patch over its
 * rect, cut by four margins in source pixels; the visual server builds the
 * patches from one style-box command. It ignores the mouse. */
#ifndef PATCH_9_FRAME_H
#define PATCH_9_FRAME_H

#include "scene/gui/control.h"

class Patch9Frame : public Control {
	OBJ_TYPE(Patch9Frame, Control);

	bool draw_center = true;
	int margin[4] = { 0, 0, 0, 0 };
	Rect2 region_rect;
	Color modulate = Color(1, 1, 1, 1);
	Ref<Texture> texture;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	Size2 get_minimum_size() const override;

	void set_texture(const Ref<Texture> &p_tex);
	Ref<Texture> get_texture() const { return texture; }
	void set_modulate(const Color &p_tex);
	Color get_modulate() const { return modulate; }
	void set_patch_margin(Margin p_margin, int p_size);
	int get_patch_margin(Margin p_margin) const;
	void set_region_rect(const Rect2 &p_region_rect);
	Rect2 get_region_rect() const { return region_rect; }
	void set_draw_center(bool p_draw);
	bool get_draw_center() const { return draw_center; }

	Patch9Frame();
};

#endif // PATCH_9_FRAME_H
