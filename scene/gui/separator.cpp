/* Separator sizing and drawing. The "separation" constant lands on the
 * component indexed by the orientation, and the line is centred across the
 * other axis with integer halving toward zero. */
#include "scene/gui/separator.h"

#include "core/math/real_to_int.h"
#include "scene/resources/style_box.h"

Size2 Separator::get_minimum_size() const {
	Size2 ms(3, 3);
	ms[orientation] = get_constant("separation");
	return ms;
}

void Separator::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	const int w = real_to_int32_saturate(get_size().width);
	const int h = real_to_int32_saturate(get_size().height);
	Ref<StyleBox> style = get_stylebox("separator");
	if (style.is_null())
		return;
	const Size2 ss = style->get_minimum_size() + style->get_center_size();
	const int sw = real_to_int32_saturate(ss.width);
	const int sh = real_to_int32_saturate(ss.height);
	if (orientation == VERTICAL)
		style->draw(get_canvas_item(), Rect2((w - sw) / 2, 0, sw, h));
	else
		style->draw(get_canvas_item(), Rect2(0, (h - sh) / 2, w, sh));
}
