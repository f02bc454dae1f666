/* ColorPicker: a vertical box of children built once in the constructor
 * (swatch and screen pick, saturation/value square and hue strip painted by
 * theme shaders, four channel rows, the text field, the presets) that all
 * report back through bound methods; every user change ends in
 * "color_changed". The hue, saturation and value shown are cached apart from
 * the colour so that a grey keeps its hue. ColorPickerButton: a button with
 * a swatch that opens one picker in a popup panel above itself. */
#ifndef COLOR_PICKER_H
#define COLOR_PICKER_H

#include "core/image.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/check_button.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/texture_frame.h"
#include "scene/gui/tool_button.h"
#include "scene/resources/material.h"

class ColorPicker : public BoxContainer {
	OBJ_TYPE(ColorPicker, BoxContainer);

	Control *screen_overlay = nullptr;
	Image last_capture;
	TextureFrame *sv_square = nullptr;
	TextureFrame *hue_strip = nullptr;
	TextureFrame *sample_frame = nullptr;
	TextureFrame *preset_strip = nullptr;
	Button *add_preset_button = nullptr;
	List<Color> presets;
	ToolButton *pick_button = nullptr;
	CheckButton *raw_mode_button = nullptr;
	Ref<CanvasItemMaterial> square_material;
	Ref<CanvasItemMaterial> strip_material;
	HSlider *sliders[4] = {};
	SpinBox *spin_boxes[4] = {};
	Label *channel_labels[4] = {};
	Button *text_mode_button = nullptr;
	LineEdit *text_field = nullptr;
	Control *square_overlay = nullptr;
	Control *strip_overlay = nullptr;
	bool edit_alpha = true;
	bool constructor_text = false;
	Color color;
	bool raw_mode = false;
	bool updating_controls = true;
	bool dragging = false;
	float cached_h = 0;
	float cached_s = 0;
	float cached_v = 0;
	Color hsv_source;

	void _update_controls();
	void _update_text();
	void _update_presets();
	void _apply_alpha_visibility();
	/* The colour of the cached hue, saturation and value with the alpha of
	 * the colour, made the source of the cache so the three survive. */
	void _set_from_hsv();
	int _preset_count() const { return presets.size(); }
	bool _preset_at(int p_idx, Color &r_color) const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _value_changed(double p_value);
	void _html_entered(const String &p_text);
	void _text_type_toggled();
	void _add_preset_pressed();
	void _screen_pick_pressed();
	void _sample_draw();
	void _hsv_draw(int p_which, Object *p_overlay);
	void _uv_input(const InputEvent &p_event);
	void _w_input(const InputEvent &p_event);
	void _preset_input(const InputEvent &p_event);
	void _screen_input(const InputEvent &p_event);

	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_raw_mode(bool p_enabled);
	bool is_raw_mode() const { return raw_mode; }
	void set_edit_alpha(bool p_show);
	bool is_editing_alpha() const { return edit_alpha; }
	void add_preset(const Color &p_color);
	void set_focus_on_line_edit();

	// The children, for callers that inspect or drive them.
	HSlider *get_slider(int p_idx) const { return p_idx >= 0 && p_idx < 4 ? sliders[p_idx] : nullptr; }
	SpinBox *get_spin_box(int p_idx) const { return p_idx >= 0 && p_idx < 4 ? spin_boxes[p_idx] : nullptr; }
	Label *get_channel_label(int p_idx) const { return p_idx >= 0 && p_idx < 4 ? channel_labels[p_idx] : nullptr; }
	LineEdit *get_text_field() const { return text_field; }
	TextureFrame *get_sv_square() const { return sv_square; }
	TextureFrame *get_hue_strip() const { return hue_strip; }
	TextureFrame *get_sample_frame() const { return sample_frame; }
	TextureFrame *get_preset_strip() const { return preset_strip; }
	Button *get_add_preset_button() const { return add_preset_button; }
	Button *get_text_mode_button() const { return text_mode_button; }
	CheckButton *get_raw_mode_button() const { return raw_mode_button; }
	ToolButton *get_pick_button() const { return pick_button; }
	Control *get_screen_overlay() const { return screen_overlay; }
	Ref<CanvasItemMaterial> get_square_material() const { return square_material; }
	Ref<CanvasItemMaterial> get_strip_material() const { return strip_material; }
	Vector<Color> get_presets() const;
	float get_cached_h() const { return cached_h; }
	float get_cached_s() const { return cached_s; }
	float get_cached_v() const { return cached_v; }

	ColorPicker();
};

class ColorPickerButton : public Button {
	OBJ_TYPE(ColorPickerButton, Button);

	PopupPanel *popup = nullptr;
	ColorPicker *picker = nullptr;

protected:
	void _notification(int p_what);
	static void _bind_methods();
	void pressed() override;

public:
	void _color_changed(const Color &p_color);

	void set_color(const Color &p_color);
	Color get_color() const;
	void set_edit_alpha(bool p_show);
	bool is_editing_alpha() const;
	ColorPicker *get_picker() const { return picker; }
	PopupPanel *get_popup() const { return popup; }

	ColorPickerButton();
};

#endif // COLOR_PICKER_H
