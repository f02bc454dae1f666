/* Centring: the minimum size is the largest child minimum; hidden children
 * are placed but not measured. */
#include "scene/gui/center_container.h"

#include <cmath>

#include "core/object_type_db.h"

Size2 CenterContainer::get_minimum_size() const {
	if (use_top_left)
		return Size2();
	Size2 ms;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = layout_child(get_child(i), false);
		if (!c)
			continue;
		// The maximum is taken per axis, so children of 40x10 and 20x30 give 40x30, a size neither
		// of them has.
		Size2 m = c->get_combined_minimum_size();
		ms.x = MAX(ms.x, m.x);
		ms.y = MAX(ms.y, m.y);
	}
	return ms;
}

void CenterContainer::set_use_top_left(bool p_enable) {
	use_top_left = p_enable;
	queue_sort();
}

void CenterContainer::_notification(int p_what) {
	if (p_what != NOTIFICATION_SORT_CHILDREN)
		return;
	Size2 size = get_size();
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = get_child(i)->cast_to<Control>();
		if (!c || c->is_set_as_toplevel())
			continue;
		Size2 m = c->get_combined_minimum_size();
		// Floor keeps children on whole pixels and rounds negative offsets down too. In a 100x50
		// container a 31x20 child gets (34.5, 15) and lands on (34, 15); in top-left mode it gets
		// (-15.5, -10) and lands on (-16, -10). A child larger than the container gets a negative
		// offset and overhangs both sides.
		Point2 ofs = use_top_left ? -m * 0.5f : (size - m) / 2.0f;
		fit_child_in_rect(c, Rect2(Point2(std::floor(ofs.x), std::floor(ofs.y)), m));
	}
}

void CenterContainer::_bind_methods() {
	ObjectTypeDB::bind_method("set_use_top_left", &CenterContainer::set_use_top_left);
	ObjectTypeDB::bind_method("is_using_top_left", &CenterContainer::is_using_top_left);
	ObjectTypeDB::add_property("CenterContainer", PropertyInfo(Variant::BOOL, "use_top_left"), "set_use_top_left", "is_using_top_left");
}
