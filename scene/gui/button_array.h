/* ButtonArray: a row (HButtonArray) or column (VButtonArray) of text and
 * icon buttons kept as records inside one control, at most one selected.
 * Each minimum-size computation rewrites the buttons' measured extents and
 * each draw their drawn positions and extents; hit tests read the last draw.
 * Scenes store the buttons as "button/count" and "button/N/..." properties. */
#ifndef BUTTON_ARRAY_H
#define BUTTON_ARRAY_H

#include "scene/gui/control.h"

class ButtonArray : public Control {
	OBJ_TYPE(ButtonArray, Control);

public:
	enum Align : int {
		ALIGN_BEGIN,
		ALIGN_CENTER,
		ALIGN_END,
		ALIGN_FILL,
		ALIGN_EXPAND_FILL
	};
	/* No real array comes near it; a larger stored count is refused instead
	 * of sizing the list. */
	static const int MAX_BUTTONS = 65536;

private:
	struct Button {
		String text;
		String tooltip;
		Ref<Texture> icon;
		mutable int ms_cache = 0; // measured extent along
		int pos_cache = 0; // drawn position along
		int size_cache = 0; // drawn extent along
	};

	Orientation orientation;
	Align align = ALIGN_CENTER;
	int selected = -1;
	int hover = -1;
	double min_button_size = -1;
	Vector<Button> buttons;

	/* The button whose drawn span holds p_along, or -1. */
	int _hit(int p_along) const;
	bool _set_button_property(int p_idx, const String &p_field, const Variant &p_value);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);

	void add_button(const String &p_text, const String &p_tooltip = "");
	void add_icon_button(const Ref<Texture> &p_icon, const String &p_text = "", const String &p_tooltip = "");
	void set_button_text(int p_button, const String &p_text);
	void set_button_tooltip(int p_button, const String &p_tooltip);
	void set_button_icon(int p_button, const Ref<Texture> &p_icon);
	String get_button_text(int p_button) const;
	String get_button_tooltip(int p_button) const;
	Ref<Texture> get_button_icon(int p_button) const;
	int get_button_count() const { return buttons.size(); }
	int get_selected() const { return selected; }
	int get_hovered() const { return hover; }
	void set_selected(int p_selected);
	void erase_button(int p_button);
	void clear();

	void set_align(Align p_align);
	Align get_align() const { return align; }
	Orientation get_orientation() const { return orientation; }

	void get_translatable_strings(List<String> *p_strings) const override;
	Size2 get_minimum_size() const override;
	String get_tooltip(const Point2 &p_pos) const override;

	explicit ButtonArray(Orientation p_orientation = HORIZONTAL);
};

class HButtonArray : public ButtonArray {
	OBJ_TYPE(HButtonArray, ButtonArray);

public:
	HButtonArray()
	    : ButtonArray(HORIZONTAL) {}
};

class VButtonArray : public ButtonArray {
	OBJ_TYPE(VButtonArray, ButtonArray);

public:
	VButtonArray()
	    : ButtonArray(VERTICAL) {}
};

#endif // BUTTON_ARRAY_H
