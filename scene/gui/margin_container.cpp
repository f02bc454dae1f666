/* The margins come from the theme at each use, so a constant override
 * takes effect at the next pass. */
#include "scene/gui/margin_container.h"

#include <cstdint>

#include "core/math/real_to_int.h"

Size2 MarginContainer::get_minimum_size() const {
	const int left = get_constant("margin_left");
	const int top = get_constant("margin_top");
	const int right = get_constant("margin_right");
	const int bottom = get_constant("margin_bottom");
	Size2 max;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = layout_child(get_child(i), false);
		if (!c)
			continue;
		Size2 m = c->get_combined_minimum_size();
		max.x = MAX(max.x, m.x);
		max.y = MAX(max.y, m.y);
	}
	// Wide: constants from a scene may be near the int range.
	return Size2(max.x + float(int64_t(left) + right), max.y + float(int64_t(top) + bottom));
}

void MarginContainer::_notification(int p_what) {
	if (p_what != NOTIFICATION_SORT_CHILDREN)
		return;
	const int left = get_constant("margin_left");
	const int top = get_constant("margin_top");
	const int right = get_constant("margin_right");
	const int bottom = get_constant("margin_bottom");
	Size2 s = get_size();
	const int w = real_to_int32_saturate(double(s.x) - left - right);
	const int h = real_to_int32_saturate(double(s.y) - top - bottom);
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = get_child(i)->cast_to<Control>();
		if (!c || c->is_set_as_toplevel())
			continue;
		fit_child_in_rect(c, Rect2(left, top, w, h));
	}
}
