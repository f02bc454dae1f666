/* The style box's content margins. */
#include "scene/resources/style_box.h"

#include "core/object_type_db.h"

void StyleBox::set_default_margin(Margin p_margin, float p_value) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	margin[p_margin] = p_value;
	emit_changed();
}

float StyleBox::get_default_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	return margin[p_margin];
}

float StyleBox::get_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	if (margin[p_margin] < 0)
		return get_style_margin(p_margin);
	return margin[p_margin];
}

Vector2 StyleBox::get_minimum_size() const {
	return Vector2(get_margin(MARGIN_LEFT) + get_margin(MARGIN_RIGHT), get_margin(MARGIN_TOP) + get_margin(MARGIN_BOTTOM));
}

void StyleBox::_bind_methods() {
	ObjectTypeDB::bind_method("set_default_margin", &StyleBox::set_default_margin);
	ObjectTypeDB::bind_method("get_default_margin", &StyleBox::get_default_margin);
	ObjectTypeDB::bind_method("get_margin", &StyleBox::get_margin);
	ObjectTypeDB::bind_method("get_minimum_size", &StyleBox::get_minimum_size);
}
