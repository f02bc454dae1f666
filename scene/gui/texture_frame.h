/* TextureFrame: a control drawing one texture into its rect in one of
 * seven stretch modes; its minimum size is the texture's unless `expand`
 * is on. It ignores the mouse. */
#ifndef TEXTURE_FRAME_H
#define TEXTURE_FRAME_H

#include "scene/gui/control.h"

class TextureFrame : public Control {
	OBJ_TYPE(TextureFrame, Control);

public:
	enum StretchMode : int {
		STRETCH_SCALE_ON_EXPAND, // the size only with `expand` on
		STRETCH_SCALE,
		STRETCH_TILE,
		STRETCH_KEEP,
		STRETCH_KEEP_CENTERED,
		STRETCH_KEEP_ASPECT,
		STRETCH_KEEP_ASPECT_CENTERED,
	};

private:
	bool expand = false;
	Color modulate = Color(1, 1, 1, 1);
	Ref<Texture> texture;
	StretchMode stretch_mode = STRETCH_SCALE_ON_EXPAND;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	Size2 get_minimum_size() const override;

	void set_texture(const Ref<Texture> &p_tex);
	Ref<Texture> get_texture() const { return texture; }
	void set_modulate(const Color &p_tex);
	Color get_modulate() const { return modulate; }
	void set_expand(bool p_expand);
	bool has_expand() const { return expand; }
	void set_stretch_mode(StretchMode p_mode);
	StretchMode get_stretch_mode() const { return stretch_mode; }

	TextureFrame();
};

#endif // TEXTURE_FRAME_H
