/* Dialogs: the window frame with its title bar and close button, the popup
 * dialog's panel, and the accept dialog's message, content and button row.
 * The title bar lies above the control's rectangle, from y = -titlebar_height
 * to 0; the accept dialog lays its label, content and buttons out inside the
 * rectangle from the "Dialogs" margin. */
#include "scene/gui/dialogs.h"

#include "core/object_type_db.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/label.h"
#include "scene/gui/texture_button.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

// One setting for every dialog. add_cancel reads it when the button is made, so changing it later
// doesn't move buttons that exist.
bool AcceptDialog::swap_ok_cancel = false;

/* ------------------------------------------------------------ WindowDialog */

void WindowDialog::_place_close_button() {
	// The left side is anchored to the dialog's right end, so close_h_ofs counts from there and
	// the button follows a resize by itself. The vertical offset is negated to lift the button
	// into the title bar: 18 puts its top at y = -18.
	Ref<Texture> close = get_icon("close", "WindowDialog");
	close_button->set_normal_texture(close);
	close_button->set_pressed_texture(close);
	close_button->set_hover_texture(get_icon("close_hilite", "WindowDialog"));
	close_button->set_anchor(MARGIN_LEFT, ANCHOR_END);
	close_button->set_begin(Point2(get_constant("close_h_ofs", "WindowDialog"), -get_constant("close_v_ofs", "WindowDialog")));
}

void WindowDialog::_notification(int p_what) {
	switch (p_what) {
		// The theme owners, and with them the icon and offsets, can differ after entering a tree
		// or changing themes, so the button is set up again both times.
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_THEME_CHANGED: _place_close_button(); break;
		case NOTIFICATION_DRAW: {
			const RID ci = get_canvas_item();
			const Size2 s = get_size();
			Ref<StyleBox> panel = get_stylebox("panel", "WindowDialog");
			if (panel.is_valid())
				panel->draw(ci, Rect2(Point2(), s));
			const int th = get_constant("title_height", "WindowDialog");
			const Color tc = get_color("title_color", "WindowDialog");
			Ref<Font> font = get_font("title_font", "WindowDialog");
			// Without a font only the panel is drawn.
			if (font.is_null())
				break;
			// Centres the title: with a width of 200 and a text of 80, x is 60. A title wider than
			// the dialog starts at a negative x.
			const int x = real_to_int32_saturate(0.5 * (s.width - font->get_string_size(title).width));
			// This is the baseline. An ascent of 12 and a title_height of 20 give y = -8, above
			// the control's rectangle.
			const int y = real_to_int32_saturate(font->get_ascent() - th);
			const float panel_w = panel.is_valid() ? panel->get_minimum_size().width : 0;
			draw_string(font, Point2(x, y), title, tc, real_to_int32_saturate(s.width - panel_w));
		} break;
		default: break;
	}
}

// A left press above the rectangle, where y is negative, starts a drag; a left release ends it
// wherever it happens. Presses inside the content never move the window.
void WindowDialog::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.button_index == BUTTON_LEFT) {
		if (!p_event.mouse_button.pressed)
			dragging = false;
		else if (p_event.mouse_button.y < 0)
			dragging = true;
	} else if (p_event.type == InputEvent::MOUSE_MOTION && dragging) {
		// Motion is added step by step to the current position, so no grab point has to be
		// remembered.
		Point2 pos = get_pos() + Point2(p_event.mouse_motion.relative_x, p_event.mouse_motion.relative_y);
		// Stops the rectangle's top at 0; sideways movement isn't limited.
		if (pos.y < 0)
			pos.y = 0;
		set_pos(pos);
	}
}

// The close hook runs first, while the window is still shown.
void WindowDialog::_closed() {
	_close_pressed();
	hide();
}

// A window can close in mid-drag without seeing the release. Without this reset it would follow
// the mouse as soon as it opened again, so an overriding class must call it.
void WindowDialog::_post_popup() {
	dragging = false;
}

void WindowDialog::set_title(const String &p_title) {
	title = XL_MESSAGE(p_title);
	// The title's width counts in the minimum size.
	_minimum_size_stale();
	update();
}

// Extends the hit area up over the title bar, without which presses there wouldn't count as on the
// dialog and couldn't start a drag. With a width of 200 and a bar of 20, x runs from 0 to below
// 200 and y starts at -20.
bool WindowDialog::has_point(const Point2 &p_point) const {
	const Size2 s = get_size();
	const int bar = get_constant("titlebar_height", "WindowDialog");
	return p_point.x >= 0 && p_point.x < s.width && p_point.y >= -bar && p_point.y < s.height;
}

Size2 WindowDialog::get_minimum_size() const {
	Ref<Font> font = get_font("title_font", "WindowDialog");
	// The title bar has to fit the button and the title side by side. It lies outside the
	// rectangle, so it adds no height and 1 is enough.
	int w = int(close_button->get_combined_minimum_size().width);
	if (font.is_valid())
		w = int(w + font->get_string_size(title).width);
	return Size2(w, 1);
}

void WindowDialog::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_input_event", &WindowDialog::_input_event);
	DB::bind_method("set_title", &WindowDialog::set_title);
	DB::bind_method("get_title", &WindowDialog::get_title);
	DB::bind_method("_closed", &WindowDialog::_closed);
	DB::bind_method("get_close_button:TextureButton", &WindowDialog::get_close_button);
	DB::add_property("WindowDialog", PropertyInfo(Variant::STRING, "window/title", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT_INTL), "set_title", "get_title");
}

// The button is only created and connected here; its textures and place come with the first
// notification handled above.
WindowDialog::WindowDialog() {
	close_button = memnew(TextureButton);
	add_child(close_button);
	close_button->connect("pressed", this, "_closed");
}

/* ------------------------------------------------------------- PopupDialog */

void PopupDialog::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	// Borrows the panel style of "PopupMenu", so a theme styles both together.
	Ref<StyleBox> panel = get_stylebox("panel", "PopupMenu");
	if (panel.is_valid())
		panel->draw(get_canvas_item(), Rect2(Point2(), get_size()));
}

/* ------------------------------------------------------------ AcceptDialog */

void AcceptDialog::_ok_pressed() {
	if (hide_on_ok)
		hide();
	ok_pressed();
	emit_signal("confirmed");
}

// Entering text in a registered field counts as pressing OK. The parameter is there because the
// signal carries the text.
void AcceptDialog::_builtin_text_entered(const String &p_text) {
	(void)p_text;
	_ok_pressed();
}

void AcceptDialog::_custom_action(const String &p_action) {
	emit_signal("custom_action", p_action);
	custom_action(p_action);
}

// Focus goes to the OK button on opening, so the keyboard can confirm at once.
void AcceptDialog::_post_popup() {
	WindowDialog::_post_popup();
	ok->grab_focus();
}

// Closing as a modal counts as cancelling, while a resize lays the contents out again.
void AcceptDialog::_notification(int p_what) {
	if (p_what == NOTIFICATION_MODAL_CLOSE)
		cancel_pressed();
	else if (p_what == NOTIFICATION_RESIZED)
		_update_child_rect();
}

// child is a bare pointer, so it must be dropped when that node leaves; layout and measuring would
// otherwise keep using it.
void AcceptDialog::remove_child_notify(Node *p_child) {
	WindowDialog::remove_child_notify(p_child);
	if (p_child == child)
		child = nullptr;
}

void AcceptDialog::set_text(const String &p_text) {
	label->set_text(p_text);
	minimum_size_changed();
	_update_child_rect();
}

String AcceptDialog::get_text() const {
	return label->get_text();
}

// Stacks label, content and buttons with a margin around and between. For 300 by 200 with margin
// 8, label height 14 and button height 24, the content is at (8, 22) with size 284 by 138. The
// buttons start at y = 168 and end at 192, leaving the bottom margin.
void AcceptDialog::_update_child_rect() {
	// An empty label takes no room, whatever minimum height it reports.
	const int lh = label->get_text().empty() ? 0 : int(label->get_minimum_size().height);
	const int m = get_constant("margin", "Dialogs");
	const Size2 s = get_size();
	const float hm = button_row->get_combined_minimum_size().height;
	const Point2 cpos(m, m + lh);
	const Size2 csize(s.width - m * 2, s.height - m * 3 - hm - lh);
	if (child) {
		child->set_pos(cpos);
		child->set_size(csize);
	}
	button_row->set_pos(Point2(m, cpos.y + csize.height + m));
	button_row->set_size(Size2(s.width - m * 2, hm));
}

Size2 AcceptDialog::get_minimum_size() const {
	const int m = get_constant("margin", "Dialogs");
	Size2 s = label->get_combined_minimum_size();
	if (child) {
		const Size2 cm = child->get_combined_minimum_size();
		s.x = MAX(s.x, cm.x);
		s.y = MAX(s.y, cm.y);
	}
	const Size2 b = button_row->get_combined_minimum_size();
	// Three margins count in height: above, between and below. Without a child, a 120 by 14 label
	// and 90 by 24 buttons with margin 8 need 136 by 62. The title bar can still widen that.
	Size2 r(MAX(b.x, s.x) + m * 2, s.y + b.y + m * 3);
	r.x = MAX(r.x, WindowDialog::get_minimum_size().x);
	return r;
}

// Each button brings a spacer, which keeps the row evenly spread. From spacer, OK, spacer, a right
// button gives spacer, OK, spacer, new, spacer; a left one is moved to the front and then gets its
// spacer before it.
Button *AcceptDialog::add_button(const String &p_text, bool p_right, const String &p_action) {
	Button *b = memnew(Button);
	b->set_text(p_text);
	button_row->add_child(b);
	if (p_right) {
		button_row->add_spacer();
	} else {
		button_row->move_child(b, 0);
		button_row->add_spacer(true);
	}
	if (p_action != "")
		b->connect("pressed", this, "_custom_action", varray(p_action));
	return b;
}

Button *AcceptDialog::add_cancel(const String &p_cancel) {
	const String text = p_cancel == "" ? RTR("Cancel") : p_cancel;
	// Cancel goes left of OK unless swap_ok_cancel is set. Pressing it takes the same path as the
	// close button.
	Button *b = add_button(text, swap_ok_cancel);
	b->connect("pressed", this, "_closed");
	return b;
}

void AcceptDialog::register_text_enter(Node *p_line_edit) {
	ERR_FAIL_NULL(p_line_edit);
	p_line_edit->connect("text_entered", this, "_builtin_text_entered");
}

// The control must already be a direct child of the dialog; this only records which one to lay
// out. Null is refused, so the record is cleared by removing the node.
void AcceptDialog::set_child_rect(Control *p_child) {
	ERR_FAIL_COND_TEXT(!p_child || p_child->get_parent() != this, "p_child->get_parent()!=this");
	child = p_child;
	minimum_size_changed();
	_update_child_rect();
}

void AcceptDialog::_bind_methods() {
	typedef ObjectTypeDB DB;
	// Bound under a shorter name than the method's, and the constructor connects the OK button to
	// that name.
	DB::bind_method("_ok", &AcceptDialog::_ok_pressed);
	DB::bind_method("get_ok:Button", &AcceptDialog::get_ok);
	DB::bind_method("get_label:Label", &AcceptDialog::get_label);
	DB::bind_method("set_hide_on_ok", &AcceptDialog::set_hide_on_ok);
	DB::bind_method("get_hide_on_ok", &AcceptDialog::get_hide_on_ok);
	DB::bind_method("add_button:Button", &AcceptDialog::add_button, false, "");
	DB::bind_method("add_cancel:Button", &AcceptDialog::add_cancel);
	DB::bind_method("_builtin_text_entered", &AcceptDialog::_builtin_text_entered);
	DB::bind_method("register_text_enter", &AcceptDialog::register_text_enter);
	DB::bind_method("_custom_action", &AcceptDialog::_custom_action);
	DB::bind_method("set_text", &AcceptDialog::set_text);
	DB::bind_method("get_text", &AcceptDialog::get_text);
	DB::bind_method("set_child_rect", &AcceptDialog::set_child_rect);
	DB::add_signal("AcceptDialog", MethodInfo("confirmed"));
	DB::add_signal("AcceptDialog", MethodInfo("custom_action", PropertyInfo(Variant::STRING, "action")));
	DB::add_property("AcceptDialog", PropertyInfo(Variant::STRING, "dialog/text", PROPERTY_HINT_MULTILINE_TEXT, "", PROPERTY_USAGE_DEFAULT_INTL | PROPERTY_USAGE_STORE_IF_NONZERO), "set_text", "get_text");
	DB::add_property("AcceptDialog", PropertyInfo(Variant::BOOL, "dialog/hide_on_ok"), "set_hide_on_ok", "get_hide_on_ok");
}

AcceptDialog::AcceptDialog() {
	const int m = get_constant("margin", "Dialogs");
	const int bm = get_constant("button_margin", "Dialogs");

	label = memnew(Label);
	// The right and bottom sides are anchored to the far edges, so the label follows a resize by
	// itself, while the button row is placed by _update_child_rect.
	label->set_anchor(MARGIN_RIGHT, ANCHOR_END);
	label->set_anchor(MARGIN_BOTTOM, ANCHOR_END);
	label->set_begin(Point2(m, m));
	label->set_end(Point2(m, bm + 10));
	add_child(label);

	button_row = memnew(HBoxContainer);
	add_child(button_row);
	// Spacers on both sides centre the OK button and form the pattern add_button relies on.
	button_row->add_spacer();

	ok = memnew(Button);
	ok->set_text(RTR("OK"));
	button_row->add_child(ok);
	button_row->add_spacer();
	ok->connect("pressed", this, "_ok");

	set_as_toplevel(true);
	hide_on_ok = true;
	set_title(RTR("Alert!"));
	child = nullptr;
	// Made of its label's, its child's and its buttons' sizes: kept between
	// their changes and measured after them, so that dialogs each the child
	// of the one above are measured without a call a level.
	_set_minimum_size_from_children();
}

/* ------------------------------------------------------ ConfirmationDialog */

void ConfirmationDialog::_bind_methods() {
	ObjectTypeDB::bind_method("get_cancel:Button", &ConfirmationDialog::get_cancel);
}

// The base constructor has already built the button row, which add_cancel needs, and set its own
// title, which is replaced here.
ConfirmationDialog::ConfirmationDialog() {
	set_title(RTR("Please Confirm..."));
	cancel = add_cancel("");
}
