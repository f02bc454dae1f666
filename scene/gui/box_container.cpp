/* The box layout pass and minimum size. A stretch ratio that is negative or
 * not finite counts as 0, and the sharing stops when no stretching child
 * has a positive ratio left: float residues of the running total would
 * otherwise make the unit share enormous. */
#include "scene/gui/box_container.h"

#include <cmath>
#include <cstdint>

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "scene/gui/label.h"
#include "scene/gui/margin_container.h"
#include "scene/scene_string_names.h"

static float _usable_ratio(float p_ratio) {
	return std::isfinite(p_ratio) && p_ratio > 0 ? p_ratio : 0;
}

void BoxContainer::_resort() {
	const int new_w = real_to_int32_saturate(get_size().x);
	const int new_h = real_to_int32_saturate(get_size().y);
	const int axis_size = vertical ? new_h : new_w;
	const int sep = get_constant("separation");

	// Children in order: the cache holds exactly the candidates of this pass.
	// Taken out while the pass runs: a script answering a child's resize may
	// start another pass of this box.
	std::vector<MinSizeCache> cache;
	cache.swap(min_size_cache);
	cache.clear();
	// Sums are wide: minima and separations from a scene may be near the
	// int range.
	int64_t stretch_min = 0;
	int64_t stretch_avail = 0;
	float stretch_ratio_total = 0;
	bool any_expanding = false;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = layout_child(get_child(i), true);
		if (!c)
			continue;
		Size2 ms = c->get_combined_minimum_size();
		int min = real_to_int32_saturate(vertical ? ms.y : ms.x);
		stretch_min += min;
		bool will_stretch = ((vertical ? c->get_v_size_flags() : c->get_h_size_flags()) & SIZE_EXPAND) != 0;
		const float ratio = _usable_ratio(c->get_stretch_ratio());
		if (will_stretch) {
			any_expanding = true;
			stretch_avail += min;
			stretch_ratio_total += ratio;
		}
		cache.push_back({ c, c->get_instance_ID(), ratio, min, min, will_stretch });
	}
	const int count = int(cache.size());
	if (count == 0) {
		min_size_cache.swap(cache);
		return;
	}

	int64_t stretch_max = axis_size - int64_t(count - 1) * sep;
	int64_t stretch_diff = MAX(stretch_max - stretch_min, int64_t(0));
	stretch_avail += stretch_diff;

	// The sharing, restarted each time a child is taken out. The total is
	// summed afresh over the children still stretching, so no residue of
	// subtracting ratios keeps a sharing alive that has no positive ratio.
	while (stretch_ratio_total > 0) {
		const float unit = float(stretch_avail) / stretch_ratio_total;
		bool refit = false;
		for (MinSizeCache &e : cache) {
			if (!e.will_stretch)
				continue;
			int final_pixel_size = real_to_int32_saturate(e.ratio * unit);
			if (final_pixel_size < e.min_size) {
				e.will_stretch = false;
				stretch_avail -= e.min_size;
				e.final_size = e.min_size;
				refit = true;
				break;
			}
			e.final_size = final_pixel_size;
		}
		if (!refit)
			break;
		stretch_ratio_total = 0;
		for (const MinSizeCache &e : cache) {
			if (e.will_stretch)
				stretch_ratio_total += e.ratio;
		}
	}

	// Expanding children with no positive ratio place the row as a sharing
	// does: from 0, the last of them taking the remainder.
	int64_t ofs = 0;
	if (!any_expanding) {
		switch (align) {
			case ALIGN_BEGIN: break;
			case ALIGN_CENTER: ofs = stretch_diff / 2; break;
			case ALIGN_END: ofs = stretch_diff; break;
		}
	}

	for (int idx = 0; idx < count; idx++) {
		const MinSizeCache &e = cache[idx];
		ERR_BREAK_TEXT(ObjectDB::get_instance(e.id) != e.child || e.child->get_parent() != this, "!min_size_cache.has(c)");
		if (idx > 0)
			ofs += sep;
		int64_t from = ofs;
		int64_t to = ofs + e.final_size;
		if (e.will_stretch && idx == count - 1)
			to = axis_size; // the remainder of the truncated shares
		Rect2 rect = vertical ? Rect2(0, float(from), new_w, float(to - from)) : Rect2(float(from), 0, float(to - from), new_h);
		fit_child_in_rect(e.child, rect);
		ofs = to;
	}
	min_size_cache.swap(cache);
}

Size2 BoxContainer::get_minimum_size() const {
	int64_t min_w = 0, min_h = 0;
	const int sep = get_constant("separation");
	bool first = true;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = layout_child(get_child(i), false);
		if (!c)
			continue;
		Size2 ms = c->get_combined_minimum_size();
		const int64_t w = real_to_int32_saturate(ms.x), h = real_to_int32_saturate(ms.y);
		if (vertical) {
			min_h += h + (first ? 0 : sep);
			min_w = MAX(min_w, w);
		} else {
			min_w += w + (first ? 0 : sep);
			min_h = MAX(min_h, h);
		}
		first = false;
	}
	return Size2(float(min_w), float(min_h));
}

void BoxContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_SORT_CHILDREN)
		_resort();
}

void BoxContainer::set_alignment(AlignMode p_align) {
	align = p_align;
	_resort();
}

void BoxContainer::add_spacer(bool p_begin) {
	Control *c = memnew(Control);
	c->set_stop_mouse(false);
	if (vertical)
		c->set_v_size_flags(SIZE_EXPAND_FILL);
	else
		c->set_h_size_flags(SIZE_EXPAND_FILL);
	add_child(c);
	if (p_begin)
		move_child(c, 0);
}

BoxContainer::BoxContainer(bool p_vertical)
    : vertical(p_vertical) {
	set_stop_mouse(false);
}

void BoxContainer::_bind_methods() {
	ObjectTypeDB::bind_method("add_spacer", &BoxContainer::add_spacer);
	ObjectTypeDB::bind_method("get_alignment", &BoxContainer::get_alignment);
	ObjectTypeDB::bind_method("set_alignment", &BoxContainer::set_alignment);
	ObjectTypeDB::add_property("BoxContainer", PropertyInfo(Variant::INT, "alignment", PROPERTY_HINT_ENUM, "Begin,Center,End"), "set_alignment", "get_alignment");
	BIND_CONSTANT(ALIGN_BEGIN);
	BIND_CONSTANT(ALIGN_CENTER);
	BIND_CONSTANT(ALIGN_END);
}

MarginContainer *VBoxContainer::add_margin_child(const String &p_label, Control *p_control, bool p_expand) {
	Label *l = memnew(Label);
	l->set_text(p_label);
	add_child(l);
	MarginContainer *mc = memnew(MarginContainer);
	mc->add_child(p_control);
	add_child(mc);
	if (p_expand)
		mc->set_v_size_flags(SIZE_EXPAND_FILL);
	return mc;
}
