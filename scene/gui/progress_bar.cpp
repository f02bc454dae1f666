/* ProgressBar minimum size and drawing. The fill starts only once its width
 * would pass the fill box's own minimum width; the percentage truncates. */
#include "scene/gui/progress_bar.h"

#include "core/object_type_db.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

ProgressBar::ProgressBar() {
	// Zero clears both the expand and the fill flags, so a container leaves the bar at its minimum
	// height.
	set_v_size_flags(0);
}

void ProgressBar::set_percent_visible(bool p_visible) {
	percent_visible = p_visible;
	update();
}

// The box's margins and centre set the floor. With the percentage on, the height must also hold
// one line of text between the margins, so the larger of the two heights wins.
Size2 ProgressBar::get_minimum_size() const {
	const Ref<StyleBox> bg = get_stylebox("bg");
	Size2 ms = bg->get_minimum_size() + bg->get_center_size();
	if (percent_visible)
		ms.height = MAX(ms.height, bg->get_minimum_size().height + get_font("font")->get_height());
	return ms;
}

void ProgressBar::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	const Ref<StyleBox> bg = get_stylebox("bg");
	const Ref<StyleBox> fg = get_stylebox("fg");
	const Ref<Font> font = get_font("font");
	const Color font_color = get_color("font_color");
	const Size2 size = get_size();

	draw_style_box(bg, Rect2(Point2(), size));
	const float r = float(get_unit_value());
	const int m = real_to_int32_saturate(fg->get_minimum_size().width);
	// With a fill box of minimum width 10 and a control 200 wide, a unit value of 0.5 gives 90 and
	// draws 100 pixels, while 0.04 gives -2 and draws nothing.
	const int p = real_to_int32_saturate(r * size.width - m);
	if (p > 0)
		draw_style_box(fg, Rect2(0, 0, p + fg->get_minimum_size().width, size.height));
	if (percent_visible) {
		const String text = itos(int(get_unit_value() * 100)) + "%";
		// The text is placed by its baseline: height 30, font height 20 and ascent 15 give 15 + 5
		// = 20.
		font->draw_halign(get_canvas_item(), Point2(0, font->get_ascent() + (size.height - font->get_height()) * 0.5f), HALIGN_CENTER, size.width, text, font_color);
	}
}

void ProgressBar::_bind_methods() {
	ObjectTypeDB::bind_method("set_percent_visible", &ProgressBar::set_percent_visible);
	ObjectTypeDB::bind_method("is_percent_visible", &ProgressBar::is_percent_visible);
	ObjectTypeDB::add_property("ProgressBar", PropertyInfo(Variant::BOOL, "percent/visible"), "set_percent_visible", "is_percent_visible");
}
