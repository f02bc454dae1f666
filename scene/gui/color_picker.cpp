/* ColorPicker and ColorPickerButton. The picker writes its own sliders with
 * updating_controls set, so their "value_changed" does not come back as a
 * user change; outside the scene tree it keeps the colour and the cached
 * hue, saturation and value but touches neither materials nor children. */
#include "scene/gui/color_picker.h"

#include "core/object_type_db.h"
#include "scene/gui/separator.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/style_box.h"

// Does nothing until the material has a shader, so a caller that changes the shader has to set it
// first and call this afterwards. Hue, saturation and value are passed in and not derived from
// p_color, because a grey or black colour no longer holds them.
static void update_material(Ref<CanvasItemMaterial> p_material, const Color &p_color, float p_h, float p_s, float p_v) {
	if (p_material.is_null() || p_material->get_shader().is_null())
		return;
	p_material->set_shader_param("R", p_color.r);
	p_material->set_shader_param("G", p_color.g);
	p_material->set_shader_param("B", p_color.b);
	p_material->set_shader_param("H", p_h);
	p_material->set_shader_param("S", p_s);
	p_material->set_shader_param("V", p_v);
	p_material->set_shader_param("A", p_color.a);
}

void ColorPicker::set_color(const Color &p_color) {
	color = p_color;
	// hsv_source is the colour the cached values belong to. When _set_from_hsv has just produced
	// this colour the cache is kept; recomputing would lose the hue once saturation or value
	// reaches 0, and the hue marker would jump while the user drags in the square.
	if (color != hsv_source) {
		cached_h = color.get_h();
		cached_s = color.get_s();
		cached_v = color.get_v();
		hsv_source = color;
	}
	if (!is_inside_tree())
		return;
	update_material(square_material, color, cached_h, cached_s, cached_v);
	update_material(strip_material, color, cached_h, cached_s, cached_v);
	square_overlay->update();
	strip_overlay->update();
	_update_controls();
}

// Copies the colour into the sliders, the text and the sample. The spin boxes follow because they
// share the sliders' ranges. Emits no "color_changed"; callers do that when the change came from
// the user.
void ColorPicker::_update_controls() {
	// Each set_val can fire _value_changed while the later sliders still hold the old colour.
	// Without this flag the handler would read that mixture back into color and the remaining
	// channels would be lost.
	updating_controls = true;
	for (int i = 0; i < 4; i++) {
		sliders[i]->set_max(255);
		sliders[i]->set_step(0.01);
		// A channel of 0.5 shows as 0.5 in raw mode and as 127.5 otherwise. Raw colour channels
		// keep the maximum of 255, so they can go above 1; raw alpha is limited to 1. The maximum
		// is set before the value because a range clamps its value to its limits.
		if (raw_mode) {
			if (i == 3)
				sliders[i]->set_max(1);
			sliders[i]->set_val(color[i]);
		} else {
			sliders[i]->set_val(color[i] * 255);
		}
	}
	_update_text();
	sample_frame->update();
	updating_controls = false;
}

void ColorPicker::_update_text() {
	// Alpha is written only when it can be edited and is below 1, so an opaque colour keeps the
	// short form in both notations.
	const bool with_alpha = edit_alpha && color.a < 1;
	if (constructor_text) {
		String t = "Color(" + String::num(color.r) + "," + String::num(color.g) + "," + String::num(color.b);
		t += with_alpha ? "," + String::num(color.a) + ")" : String(")");
		text_field->set_text(t);
	} else {
		text_field->set_text(color.to_html(with_alpha));
	}
}

// Hides or shows the whole alpha row, index 3 of the three control arrays. It needs no scene tree,
// but the rows must exist, so the constructor calls it after building them.
void ColorPicker::_apply_alpha_visibility() {
	Control *row[3] = { channel_labels[3], sliders[3], spin_boxes[3] };
	for (Control *c : row) {
		if (edit_alpha)
			c->show();
		else
			c->hide();
	}
}

// Rebuilds color from the cached values and keeps its alpha. Marking the result as hsv_source is
// what makes the set_color call that follows leave the cache alone.
void ColorPicker::_set_from_hsv() {
	color.set_hsv(cached_h, cached_s, cached_v, color.a);
	hsv_source = color;
}

// Handler of all four sliders. It does not need to know which one moved, as it reads them all
// again: a slider at 51 gives 0.2 in normal mode and 51 in raw mode.
void ColorPicker::_value_changed(double p_value) {
	(void)p_value;
	if (updating_controls)
		return;
	for (int i = 0; i < 4; i++)
		color[i] = float(sliders[i]->get_val() / (raw_mode ? 1.0 : 255.0));
	set_color(color);
	// set_color refreshes the text only inside the tree; this call covers a picker outside it.
	_update_text();
	emit_signal("color_changed", color);
}

void ColorPicker::_html_entered(const String &p_text) {
	if (updating_controls)
		return;
	// Deliberately not through set_color: the cached hue, saturation and
	// value, the shader parameters and the markers stay as they were.
	color = Color::html(p_text);
	if (!is_inside_tree())
		return;
	_update_controls();
	emit_signal("color_changed", color);
}

// Switches the text field between HTML notation and a "Color(...)" expression. This works only in
// the editor; in a running project the button has no effect.
void ColorPicker::_text_type_toggled() {
	SceneTree *tree = get_tree();
	ERR_FAIL_NULL(tree);
	if (!tree->is_editor_hint())
		return;
	constructor_text = !constructor_text;
	if (constructor_text) {
		text_mode_button->set_text("");
		text_mode_button->set_icon(get_icon("Script", "EditorIcons"));
	} else {
		text_mode_button->set_text("#");
		text_mode_button->set_icon(Ref<Texture>());
	}
	_update_controls();
}

void ColorPicker::_add_preset_pressed() {
	add_preset(color);
}

// Bounds-checked lookup that walks the list. On false r_color is untouched, so callers may pass an
// index computed straight from a mouse position, including -1 for no cell.
bool ColorPicker::_preset_at(int p_idx, Color &r_color) const {
	if (p_idx < 0 || p_idx >= presets.size())
		return false;
	int i = 0;
	for (const List<Color>::Element *E = presets.front(); E; E = E->next(), i++) {
		if (i == p_idx) {
			r_color = E->get();
			return true;
		}
	}
	return false;
}

Vector<Color> ColorPicker::get_presets() const {
	Vector<Color> out;
	for (const List<Color>::Element *E = presets.front(); E; E = E->next())
		out.push_back(E->get());
	return out;
}

/* The first entry equal to p_color in all four channels, or null. */
static List<Color>::Element *find_preset(List<Color> &p_presets, const Color &p_color) {
	for (List<Color>::Element *E = p_presets.front(); E; E = E->next())
		if (E->get() == p_color)
			return E;
	return nullptr;
}

// A colour already in the list moves to the end instead of appearing twice, which lets
// _preset_input remove an entry by its colour. Reaching ten entries only hides the button; the
// list itself sets no limit here.
void ColorPicker::add_preset(const Color &p_color) {
	List<Color>::Element *found = find_preset(presets, p_color);
	if (found)
		presets.move_to_back(found);
	else
		presets.push_back(p_color);
	_update_presets();
	if (presets.size() == 10)
		add_preset_button->hide();
}

// Repaints the strip as one texture with a cell per preset, each as large as the add button. Call
// it after each change to the list, since the strip does not read the list when it draws.
void ColorPicker::_update_presets() {
	const Size2 cell = add_preset_button->get_size();
	const int count = presets.size();
	preset_strip->set_custom_minimum_size(Size2(cell.width * count, cell.height));
	const int w = int(cell.width * count);
	const int h = int(cell.height);
	if (w <= 0 || h <= 0) {
		// No cells to paint (an empty list, or the add button not laid out yet).
		preset_strip->set_texture(Ref<Texture>());
		return;
	}
	const Vector<Color> colors = get_presets();
	// The image has no alpha channel, so a translucent preset shows as its opaque colour, while
	// the list keeps the alpha.
	Image img(w, h, false, Image::FORMAT_RGB);
	const float per_cell = 1.0f / cell.width;
	for (int x = 0; x < w; x++) {
		// With cells 20 wide and three presets, column 45 gives 2.25 and so preset 2. The MIN
		// keeps the last columns inside the list if float rounding brings the quotient up to
		// count.
		const int idx = MIN(int(x * per_cell), count - 1);
		for (int y = 0; y < h; y++)
			img.put_pixel(x, y, colors[idx]);
	}
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create_from_image(img);
	preset_strip->set_texture(t);
}

void ColorPicker::_sample_draw() {
	sample_frame->draw_rect(Rect2(Point2(), Size2(256, 20)), color);
}

// Draws the markers over a picker area. p_which, bound when the signal was connected, is 0 for the
// saturation and value square and 1 for the hue strip. The positions come from the cached values,
// so they stay put when the colour turns grey or black.
void ColorPicker::_hsv_draw(int p_which, Object *p_overlay) {
	Control *c = p_overlay ? p_overlay->cast_to<Control>() : nullptr;
	if (!c)
		return;
	const Size2 size = c->get_size();
	if (p_which == 0) {
		const int x = int(CLAMP(size.width * cached_s, 0.0f, size.width));
		// Value grows upwards while y grows downwards. On a 256x256 overlay saturation 0.25 and
		// value 0.75 put the cross at (64, 64). The lines use the inverted colour to stand out
		// from it.
		const int y = int(CLAMP(size.height - size.height * cached_v, 0.0f, size.height));
		const Color inv(1 - color.r, 1 - color.g, 1 - color.b, 1);
		c->draw_line(Point2(x, 0), Point2(x, size.height), inv);
		c->draw_line(Point2(0, y), Point2(size.width, y), inv);
		c->draw_line(Point2(x, y), Point2(x, y), Color(1, 1, 1, 1), 2);
	} else if (p_which == 1) {
		// Hue 0 is at the bottom: on a strip 256 high, hue 0.25 is drawn at y 192. The line is the
		// inverse of the pure hue, not of the current colour, since the strip is independent of
		// saturation and value.
		const int y = int(size.height - size.height * cached_h);
		Color hue;
		hue.set_hsv(cached_h, 1, 1, 1);
		c->draw_line(Point2(0, y), Point2(size.width, y), Color(1 - hue.r, 1 - hue.g, 1 - hue.b, 1));
	}
}

// The inverse of the square's mapping in _hsv_draw. Pressing starts a drag and picks at once,
// releasing ends it, and motion without a drag is ignored. The dragging flag is shared with
// _w_input.
void ColorPicker::_uv_input(const InputEvent &p_event) {
	float x, y;
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		if (!p_event.mouse_button.pressed) {
			dragging = false;
			return;
		}
		dragging = true;
		x = float(p_event.mouse_button.x);
		y = float(p_event.mouse_button.y);
	} else if (p_event.type == InputEvent::MOUSE_MOTION && dragging) {
		x = float(p_event.mouse_motion.x);
		y = float(p_event.mouse_motion.y);
	} else {
		return;
	}
	// 256 is the side given to make_area for the square. The clamp lets a drag run past the edge
	// and stay at the limit; x 64 and y 192 give saturation 0.25 and value 0.25.
	cached_s = CLAMP(x, 0.0f, 256.0f) / 256.0f;
	cached_v = 1.0f - CLAMP(y, 0.0f, 256.0f) / 256.0f;
	_set_from_hsv();
	set_color(color);
	_update_controls();
	emit_signal("color_changed", color);
}

// Changes only the hue, with 1 at the top and 0 at the bottom: dragging to y 64 gives 0.75.
// Saturation and value come from the cache, so on a grey colour the marker moves although the
// colour stays the same.
void ColorPicker::_w_input(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		if (p_event.mouse_button.pressed) {
			dragging = true;
			cached_h = 1.0f - float(p_event.mouse_button.y) / 256.0f;
		} else {
			dragging = false;
		}
	} else if (p_event.type == InputEvent::MOUSE_MOTION && dragging) {
		cached_h = 1.0f - CLAMP(float(p_event.mouse_motion.y), 0.0f, 256.0f) / 256.0f;
	} else {
		return;
	}
	_set_from_hsv();
	set_color(color);
	_update_controls();
	emit_signal("color_changed", color);
}

// Left click takes a preset, right click removes it, and hovering puts its colour into the
// tooltip. Cells are found by proportion: with three presets on a strip 60 wide, x 45 falls in
// cell 2.
void ColorPicker::_preset_input(const InputEvent &p_event) {
	const int count = presets.size();
	const float width = preset_strip->get_size().width;
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		const InputEventMouseButton &mb = p_event.mouse_button;
		// A strip of no width has no cells to hit.
		const int idx = width > 0 ? int(float(mb.x) / width * count) : -1;
		Color c;
		if (mb.pressed && mb.button_index == BUTTON_LEFT) {
			if (_preset_at(idx, c))
				set_color(c);
		} else if (mb.pressed && mb.button_index == BUTTON_RIGHT) {
			if (_preset_at(idx, c)) {
				// The lookup is by colour, not by index. It reaches the clicked entry because
				// add_preset moves a repeated colour instead of storing it again.
				presets.erase(find_preset(presets, c));
				_update_presets();
				// Undoes the hiding done by add_preset at ten entries.
				add_preset_button->show();
			}
		}
		_update_controls();
		emit_signal("color_changed", color);
	} else if (p_event.type == InputEvent::MOUSE_MOTION) {
		const float x = float(p_event.mouse_motion.x);
		const int idx = width == 0 ? int(x * count) : int(x * count / width);
		Color c;
		if (_preset_at(idx, c))
			preset_strip->set_tooltip("Color: #" + c.to_html(c.a < 1) + "\nLMB: Set color\nRMB: Remove preset");
	}
}

void ColorPicker::_screen_pick_pressed() {
	SceneTree *tree = get_tree();
	ERR_FAIL_NULL(tree);
	Viewport *root = tree->get_root();
	// The overlay is made on first use and kept for later picks; _screen_input only hides it. It
	// is a child of the root viewport, not of the picker, so that it covers the whole screen area
	// and receives the mouse everywhere.
	if (!screen_overlay) {
		screen_overlay = memnew(Control);
		root->add_child(screen_overlay);
		screen_overlay->set_as_toplevel(true);
		screen_overlay->set_area_as_parent_rect();
		screen_overlay->connect("input_event", this, "_screen_input");
	}
	screen_overlay->raise();
	screen_overlay->show_modal();
	// Asks for the first capture now, so that one can be ready when the mouse starts to move.
	root->queue_screen_capture();
}

// While the mouse moves, the picker previews the colour under it without a signal. Releasing the
// left button emits "color_changed" once with the last colour and ends the pick.
void ColorPicker::_screen_input(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		if (p_event.mouse_button.button_index == BUTTON_LEFT && !p_event.mouse_button.pressed) {
			emit_signal("color_changed", color);
			screen_overlay->hide();
		}
		return;
	}
	if (p_event.type != InputEvent::MOUSE_MOTION)
		return;
	SceneTree *tree = get_tree();
	ERR_FAIL_NULL(tree);
	Viewport *root = tree->get_root();
	const Point2 at(float(p_event.mouse_motion.global_x), float(p_event.mouse_motion.global_y));
	// Positions outside the visible area are dropped before they can be used as pixel coordinates.
	if (!root->get_visible_rect().has_point(at))
		return;
	const Image capture = root->get_screen_capture();
	// A queued capture arrives later and is empty until then. Each one that arrives replaces
	// last_capture and requests the next; in between, pixels are read from the previous one.
	if (!capture.empty()) {
		last_capture = capture;
		root->queue_screen_capture();
	}
	if (!last_capture.empty())
		set_color(last_capture.get_pixel(int(at.x), int(at.y)));
}

void ColorPicker::set_raw_mode(bool p_enabled) {
	// raw_mode_button's "toggled" signal is connected to this method. The early return, with
	// raw_mode assigned before set_pressed, ends the round trip when a script changes the mode and
	// the button reports the change back.
	if (raw_mode == p_enabled)
		return;
	raw_mode = p_enabled;
	if (raw_mode_button->is_pressed() != raw_mode)
		raw_mode_button->set_pressed(raw_mode);
	if (!is_inside_tree())
		return;
	_apply_alpha_visibility();
	_update_controls();
}

void ColorPicker::set_edit_alpha(bool p_show) {
	edit_alpha = p_show;
	// Done before the tree check, so the alpha row is already right when the picker enters the
	// tree. The colour's own alpha is not changed.
	_apply_alpha_visibility();
	if (!is_inside_tree())
		return;
	_update_controls();
	sample_frame->update();
}

void ColorPicker::set_focus_on_line_edit() {
	text_field->grab_focus();
	text_field->select();
}

void ColorPicker::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// Entering the tree delivers what set_color skipped outside it: shader parameters,
			// markers and controls all catch up with the stored colour.
			pick_button->set_icon(get_icon("screen_picker", "ColorPicker"));
			update_material(square_material, color, cached_h, cached_s, cached_v);
			update_material(strip_material, color, cached_h, cached_s, cached_v);
			square_overlay->update();
			strip_overlay->update();
			_update_controls();
			break;
		case NOTIFICATION_THEME_CHANGED:
			// The shaders come from the theme. They must be set before update_material, which
			// ignores a material without a shader.
			square_material->set_shader(get_shader("uv_editor"));
			strip_material->set_shader(get_shader("w_editor"));
			update_material(square_material, color, cached_h, cached_s, cached_v);
			update_material(strip_material, color, cached_h, cached_s, cached_v);
			_apply_alpha_visibility();
			break;
	}
}

// The underscored methods are bound because signals are connected to them by name, in the
// constructor and in _screen_pick_pressed. Renaming one means changing both strings.
void ColorPicker::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_color", &ColorPicker::set_color);
	DB::bind_method("get_color", &ColorPicker::get_color);
	DB::bind_method("set_raw_mode", &ColorPicker::set_raw_mode);
	DB::bind_method("is_raw_mode", &ColorPicker::is_raw_mode);
	DB::bind_method("set_edit_alpha", &ColorPicker::set_edit_alpha);
	DB::bind_method("is_editing_alpha", &ColorPicker::is_editing_alpha);
	DB::bind_method("add_preset", &ColorPicker::add_preset);
	DB::bind_method("_value_changed", &ColorPicker::_value_changed);
	DB::bind_method("_html_entered", &ColorPicker::_html_entered);
	DB::bind_method("_text_type_toggled", &ColorPicker::_text_type_toggled);
	DB::bind_method("_add_preset_pressed", &ColorPicker::_add_preset_pressed);
	DB::bind_method("_screen_pick_pressed", &ColorPicker::_screen_pick_pressed);
	DB::bind_method("_sample_draw", &ColorPicker::_sample_draw);
	DB::bind_method("_hsv_draw", &ColorPicker::_hsv_draw);
	DB::bind_method("_uv_input", &ColorPicker::_uv_input);
	DB::bind_method("_w_input", &ColorPicker::_w_input);
	DB::bind_method("_preset_input", &ColorPicker::_preset_input);
	DB::bind_method("_screen_input", &ColorPicker::_screen_input);

	DB::add_signal("ColorPicker", MethodInfo("color_changed", PropertyInfo(Variant::COLOR, "color")));
}

/* A picker area: a black texture of p_w x p_h that takes the mouse, with a
 * transparent overlay on top for the markers. */
static TextureFrame *make_area(int p_w, int p_h, Control *&r_overlay) {
	TextureFrame *area = memnew(TextureFrame);
	Image black(p_w, p_h, false, Image::FORMAT_RGB);
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create_from_image(black);
	area->set_texture(t);
	area->set_ignore_mouse(false);
	area->set_custom_minimum_size(Size2(p_w, p_h));
	r_overlay = memnew(Control);
	area->add_child(r_overlay);
	r_overlay->set_area_as_parent_rect();
	// Lets mouse events through to the area below, where "input_event" is connected.
	r_overlay->set_stop_mouse(false);
	r_overlay->set_material(memnew(CanvasItemMaterial));
	return area;
}

// Builds the whole control tree. Once added, the children belong to their parents, and the members
// are plain pointers into that tree.
ColorPicker::ColorPicker()
    : BoxContainer(true) {
	HBoxContainer *sample_row = memnew(HBoxContainer);
	add_child(sample_row);
	sample_frame = memnew(TextureFrame);
	sample_row->add_child(sample_frame);
	sample_frame->set_h_size_flags(SIZE_EXPAND_FILL);
	sample_frame->connect("draw", this, "_sample_draw");
	pick_button = memnew(ToolButton);
	sample_row->add_child(pick_button);
	pick_button->connect("pressed", this, "_screen_pick_pressed");

	HBoxContainer *edit_row = memnew(HBoxContainer);
	add_child(edit_row);
	sv_square = make_area(256, 256, square_overlay);
	edit_row->add_child(sv_square);
	sv_square->connect("input_event", this, "_uv_input");
	// The bound number tells _hsv_draw which area it draws, and the bound overlay is the control
	// it draws on.
	square_overlay->connect("draw", this, "_hsv_draw", varray(0, square_overlay));
	edit_row->add_child(memnew(VSeparator));
	hue_strip = make_area(15, 256, strip_overlay);
	edit_row->add_child(hue_strip);
	hue_strip->connect("input_event", this, "_w_input");
	strip_overlay->connect("draw", this, "_hsv_draw", varray(1, strip_overlay));

	add_child(memnew(VBoxContainer));
	add_child(memnew(HSeparator));

	VBoxContainer *channel_column = memnew(VBoxContainer);
	add_child(channel_column);
	channel_column->set_h_size_flags(SIZE_EXPAND_FILL);
	static const char *const names[4] = { "R", "G", "B", "A" };
	for (int i = 0; i < 4; i++) {
		HBoxContainer *row = memnew(HBoxContainer);
		channel_column->add_child(row);
		channel_labels[i] = memnew(Label(names[i]));
		row->add_child(channel_labels[i]);
		sliders[i] = memnew(HSlider);
		row->add_child(sliders[i]);
		sliders[i]->set_h_size_flags(SIZE_EXPAND_FILL);
		sliders[i]->set_min(0);
		sliders[i]->set_page(0);
		spin_boxes[i] = memnew(SpinBox);
		row->add_child(spin_boxes[i]);
		// Slider and spin box share one range, so an edit in either reaches the picker through the
		// slider's signal alone.
		spin_boxes[i]->share(sliders[i]);
		sliders[i]->connect("value_changed", this, "_value_changed");
	}
	HBoxContainer *text_row = memnew(HBoxContainer);
	channel_column->add_child(text_row);
	raw_mode_button = memnew(CheckButton);
	text_row->add_child(raw_mode_button);
	raw_mode_button->set_text("RAW Mode");
	raw_mode_button->connect("toggled", this, "set_raw_mode");
	text_mode_button = memnew(Button);
	text_row->add_child(text_mode_button);
	text_mode_button->set_flat(true);
	text_mode_button->set_text("#");
	text_mode_button->connect("pressed", this, "_text_type_toggled");
	text_field = memnew(LineEdit);
	text_row->add_child(text_field);
	text_field->set_h_size_flags(SIZE_EXPAND_FILL);
	text_field->connect("text_entered", this, "_html_entered");

	_apply_alpha_visibility();
	updating_controls = false;
	square_material = Ref<CanvasItemMaterial>(memnew(CanvasItemMaterial));
	square_material->set_shader(get_shader("uv_editor"));
	strip_material = Ref<CanvasItemMaterial>(memnew(CanvasItemMaterial));
	strip_material->set_shader(get_shader("w_editor"));
	sv_square->set_material(square_material);
	hue_strip->set_material(strip_material);
	// The picker is not in the tree yet, so this only stores white and its cached values; the
	// controls are filled on entering the tree.
	set_color(Color(1, 1, 1, 1));

	Image checker(256, 20, false, Image::FORMAT_RGB);
	for (int x = 0; x < 256; x++)
		for (int y = 0; y < 20; y++)
			checker.put_pixel(x, y, (x / 4 + y / 4) % 2 ? Color(1, 1, 1, 1) : Color(0.6f, 0.6f, 0.6f, 1));
	Ref<ImageTexture> checker_texture = memnew(ImageTexture);
	checker_texture->create_from_image(checker);
	sample_frame->set_texture(checker_texture);

	HBoxContainer *preset_row = memnew(HBoxContainer);
	add_child(preset_row);
	preset_strip = memnew(TextureFrame);
	preset_row->add_child(preset_strip);
	preset_strip->set_ignore_mouse(false);
	preset_strip->connect("input_event", this, "_preset_input");
	add_preset_button = memnew(Button);
	preset_row->add_child(add_preset_button);
	add_preset_button->set_icon(get_icon("add_preset"));
	add_preset_button->set_tooltip("Add current color as a preset");
	add_preset_button->connect("pressed", this, "_add_preset_pressed");
}

// Repaints the swatch and passes the picker's signal on, so users of the button need not connect
// to the picker.
void ColorPickerButton::_color_changed(const Color &p_color) {
	update();
	emit_signal("color_changed", p_color);
}

// Opens the popup above the button. With a picker minimum height of 400 and the button at y 500,
// the popup starts at 90, is 410 high and ends where the button begins.
void ColorPickerButton::pressed() {
	const Size2 ms = picker->get_combined_minimum_size();
	popup->set_global_pos(get_global_pos() - Size2(0, ms.height + 10));
	popup->set_size(Size2(300, ms.height + 10));
	popup->popup();
	picker->set_focus_on_line_edit();
}

void ColorPickerButton::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	const Ref<StyleBox> normal = get_stylebox("normal");
	// Fills the area inside the "normal" style's margins, which leaves the button's border visible
	// around the swatch.
	draw_rect(Rect2(normal->get_offset(), get_size() - normal->get_minimum_size()), picker->get_color());
}

// The button keeps no colour of its own; the picker holds it. ColorPicker::set_color emits no
// signal, so _color_changed does not run and the swatch has to be repainted here.
void ColorPickerButton::set_color(const Color &p_color) {
	picker->set_color(p_color);
	update();
}

Color ColorPickerButton::get_color() const {
	return picker->get_color();
}

void ColorPickerButton::set_edit_alpha(bool p_show) {
	picker->set_edit_alpha(p_show);
}

bool ColorPickerButton::is_editing_alpha() const {
	return picker->is_editing_alpha();
}

void ColorPickerButton::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_color", &ColorPickerButton::set_color);
	DB::bind_method("get_color", &ColorPickerButton::get_color);
	DB::bind_method("get_picker:ColorPicker", &ColorPickerButton::get_picker);
	DB::bind_method("set_edit_alpha", &ColorPickerButton::set_edit_alpha);
	DB::bind_method("is_editing_alpha", &ColorPickerButton::is_editing_alpha);
	DB::bind_method("_color_changed", &ColorPickerButton::_color_changed);

	DB::add_signal("ColorPickerButton", MethodInfo("color_changed", PropertyInfo(Variant::COLOR, "color")));
	DB::add_property("ColorPickerButton", PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
	DB::add_property("ColorPickerButton", PropertyInfo(Variant::BOOL, "edit_alpha"), "set_edit_alpha", "is_editing_alpha");
}

// The popup and picker exist from construction on, so the colour and alpha settings can be used
// before the popup is first opened.
ColorPickerButton::ColorPickerButton() {
	popup = memnew(PopupPanel);
	picker = memnew(ColorPicker);
	popup->add_child(picker);
	popup->set_child_rect(picker);
	picker->connect("color_changed", this, "_color_changed");
	add_child(popup);
}
