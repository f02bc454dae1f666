/* Button: the standard push button, a style box chosen by the draw mode,
 * one line of text in a colour chosen the same way and an optional icon
 * left of the text. The text is stored already translated. */
#ifndef BUTTON_H
#define BUTTON_H

#include "scene/gui/base_button.h"

class Button : public BaseButton {
	OBJ_TYPE(Button, BaseButton);

public:
	enum TextAlign : int {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
	};

private:
	bool flat = false;
	String text;
	Ref<Texture> icon;
	bool clip_text = false;
	TextAlign align = ALIGN_CENTER;

	/* `icon`, else the theme's "icon" when it has one. */
	Ref<Texture> _shown_icon() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	Size2 get_minimum_size() const override;

	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_icon(const Ref<Texture> &p_icon);
	Ref<Texture> get_icon() const { return icon; }
	using Control::get_icon; // the theme's icons stay reachable by name
	void set_flat(bool p_flat);
	bool is_flat() const { return flat; }
	void set_clip_text(bool p_clip);
	bool get_clip_text() const { return clip_text; }
	void set_text_align(TextAlign p_align);
	TextAlign get_text_align() const { return align; }

	Button(const String &p_text = String());
};

#endif // BUTTON_H
