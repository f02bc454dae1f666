/* LinkButton: a BaseButton drawn as a hyperlink, one line of untranslated
 * text with no background, in a colour chosen by the draw mode, underlined
 * by its underline mode. It takes no focus by default. */
#ifndef LINK_BUTTON_H
#define LINK_BUTTON_H

#include "scene/gui/base_button.h"

class LinkButton : public BaseButton {
	OBJ_TYPE(LinkButton, BaseButton);

public:
	enum UnderlineMode : int {
		UNDERLINE_MODE_ALWAYS,
		UNDERLINE_MODE_ON_HOVER,
		UNDERLINE_MODE_NEVER,
	};

private:
	String text;
	UnderlineMode underline_mode = UNDERLINE_MODE_ALWAYS;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	Size2 get_minimum_size() const override;

	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_underline_mode(UnderlineMode p_mode);
	UnderlineMode get_underline_mode() const { return underline_mode; }

	LinkButton();
};

#endif // LINK_BUTTON_H
