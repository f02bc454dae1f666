/* Popup showing: every showing operation ends in the same tail (modal
 * show, clamp into the viewport, focus, the post-popup hook and its
 * notification), and `popped_up` marks a showing whose end is reported. */
#include "scene/gui/popup.h"

#include "core/object_type_db.h"
#include "scene/resources/style_box.h"

// Pulls the popup back inside the viewport. The far edge is corrected before the near one, so a
// popup larger than the viewport ends at 0 and shows its top left. In a viewport 800 wide, a popup
// 300 wide at x 700 moves to 500; one 1000 wide at x 0 goes to -200 and then back to 0.
void Popup::_fix_size() {
	Point2 p = get_global_pos();
	const Size2 s = get_size();
	const Size2 vp = get_viewport_rect().size;
	if (p.x + s.x > vp.x)
		p.x = vp.x - s.x;
	if (p.x < 0)
		p.x = 0;
	if (p.y + s.y > vp.y)
		p.y = vp.y - s.y;
	if (p.y < 0)
		p.y = 0;
	if (p != get_pos())
		set_global_pos(p);
}

void Popup::_popup_tail() {
	show_modal(exclusive);
	_fix_size();
	Control *focus = find_next_valid_focus();
	if (focus)
		focus->grab_focus();
	_post_popup();
	notification(NOTIFICATION_POST_POPUP);
	popped_up = true;
}

void Popup::popup() {
	emit_signal("about_to_show");
	_popup_tail();
}

// A zero p_size stands for the current size. The position is floored to whole pixels: size 301x200
// in a 1024x600 viewport gives (361.5, 200), placed at (361, 200).
void Popup::popup_centered(const Size2 &p_size) {
	const Size2 vp = get_viewport_rect().size;
	emit_signal("about_to_show");
	// The size is read after the signal: a handler may still change it.
	const Size2 s = p_size == Size2() ? get_size() : p_size;
	set_pos(((vp - s) / 2).floor());
	set_size(s);
	_popup_tail();
}

void Popup::popup_centered_ratio(float p_screen_ratio) {
	emit_signal("about_to_show");
	const Size2 vp = get_viewport_rect().size;
	const Size2 s = (vp * p_screen_ratio).floor();
	set_pos(((vp - s) / 2).floor());
	set_size(s);
	_popup_tail();
}

// Children are taken to overlap, so the result is the largest need on each axis and not a sum.
Size2 Popup::_children_minsize(const Size2 &p_start) const {
	Size2 total = p_start;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = get_child(i)->cast_to<Control>();
		if (!c || c->is_hidden())
			continue;
		Size2 cms = c->get_combined_minimum_size();
		for (int axis = 0; axis < 2; axis++) {
			const Margin begin = axis == 0 ? MARGIN_LEFT : MARGIN_TOP;
			const Margin end = axis == 0 ? MARGIN_RIGHT : MARGIN_BOTTOM;
			float extra = 0;
			// A margin adds to the need only when its side is anchored to the matching edge. A
			// child 100 wide with margins of 8 and 8, anchored to begin and end, needs 116.
			if (c->get_anchor(begin) == ANCHOR_BEGIN)
				extra += c->get_margin(begin);
			if (c->get_anchor(end) == ANCHOR_END)
				extra += c->get_margin(end);
			cms[axis] += extra;
		}
		total.x = MAX(total.x, cms.x);
		total.y = MAX(total.y, cms.y);
	}
	return total;
}

// The children are measured before popup_centered emits about_to_show, so what a handler changes
// in them does not reach this size. With nothing to measure and a zero minimum, popup_centered
// falls back to the current size.
void Popup::popup_centered_minsize(const Size2 &p_minsize) {
	popup_centered(_children_minsize(p_minsize));
	popped_up = true;
}

void Popup::set_as_minsize() {
	set_size(_children_minsize(Size2()));
}

void Popup::_notification(int p_what) {
	if (p_what != NOTIFICATION_VISIBILITY_CHANGED)
		return;
	if (popped_up && !is_visible()) {
		// Cleared before the reports, so a handler that shows the popup again sets the flag anew
		// and that later hiding is reported too.
		popped_up = false;
		notification(NOTIFICATION_POPUP_HIDE);
		emit_signal("popup_hide");
	}
	update_configuration_warning();
}

void Popup::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("popup_centered", &Popup::popup_centered, Size2());
	DB::bind_method("popup_centered_ratio", &Popup::popup_centered_ratio, 0.75);
	DB::bind_method("popup_centered_minsize", &Popup::popup_centered_minsize, Size2());
	DB::bind_method("popup", &Popup::popup);
	DB::bind_method("set_exclusive", &Popup::set_exclusive);
	DB::bind_method("is_exclusive", &Popup::is_exclusive);
	DB::add_signal("Popup", MethodInfo("about_to_show"));
	DB::add_signal("Popup", MethodInfo("popup_hide"));
	DB::add_property("Popup", PropertyInfo(Variant::BOOL, "popup/exclusive"), "set_exclusive", "is_exclusive");
	BIND_CONSTANT(NOTIFICATION_POST_POPUP);
	BIND_CONSTANT(NOTIFICATION_POPUP_HIDE);
}

Popup::Popup() {
	set_as_toplevel(true);
	hide();
}

// Anchors the child to all four edges first, then insets each side by the panel style's margin, or
// by 0 without a style.
void PopupPanel::set_child_rect(Control *p_child) {
	ERR_FAIL_NULL(p_child);
	Ref<StyleBox> p = get_stylebox("panel");
	p_child->set_area_as_parent_rect();
	for (int i = 0; i < 4; i++)
		p_child->set_margin(Margin(i), p.is_valid() ? p->get_margin(Margin(i)) : 0);
}

void PopupPanel::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	Ref<StyleBox> p = get_stylebox("panel");
	if (p.is_valid())
		p->draw(get_canvas_item(), Rect2(Point2(), get_size()));
}
