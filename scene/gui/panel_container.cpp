/* The style is chosen afresh at each use; without one the content rect is
 * the whole container. */
#include "scene/gui/panel_container.h"

#include "scene/resources/style_box.h"

Ref<StyleBox> PanelContainer::_get_panel_style() const {
	static const char *const panel = "panel";
	if (has_stylebox(panel))
		return get_stylebox(panel);
	return get_stylebox(panel, "PanelContainer");
}

// Takes the largest width and the largest height separately, since the children share one area:
// children of 80 by 20 and 50 by 40 need 80 by 40, and a style with 5 on each side makes that 90
// by 50.
Size2 PanelContainer::get_minimum_size() const {
	Size2 ms;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = layout_child(get_child(i), true);
		if (!c)
			continue;
		Size2 m = c->get_combined_minimum_size();
		ms.x = MAX(ms.x, m.x);
		ms.y = MAX(ms.y, m.y);
	}
	Ref<StyleBox> style = _get_panel_style();
	if (style.is_valid())
		ms += style->get_minimum_size();
	return ms;
}

void PanelContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		Ref<StyleBox> style = _get_panel_style();
		if (style.is_valid())
			style->draw(get_canvas_item(), Rect2(Point2(), get_size()));
		return;
	}
	if (p_what != NOTIFICATION_SORT_CHILDREN)
		return;
	// The reverse of get_minimum_size(): the same style and the same choice of children must be
	// used in both, or children would get less room than was requested for them.
	Ref<StyleBox> style = _get_panel_style();
	Size2 size = get_size();
	Point2 ofs;
	if (style.is_valid()) {
		size -= style->get_minimum_size();
		ofs += style->get_offset();
	}
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = layout_child(get_child(i), true);
		if (c)
			fit_child_in_rect(c, Rect2(ofs, size));
	}
}
