/* CheckBox drawing: the mark goes on top of Button's drawing, at the left
 * edge, centred by the height of the "on" icon for both states. */
#include "scene/gui/check_box.h"

#include "scene/gui/button_group.h"

void CheckBox::_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_TREE) {
		// A check box above entered first and knows whether a group is
		// above it, so a chain of check boxes does not climb it at each one
		// (nor each draw climb it again).
		radio_in_tree = false;
		for (Node *parent = get_parent(); parent; parent = parent->get_parent()) {
			if (parent->cast_to<ButtonGroup>()) {
				radio_in_tree = true;
				break;
			}
			if (CheckBox *above = parent->cast_to<CheckBox>()) {
				radio_in_tree = above->radio_in_tree;
				break;
			}
		}
		return;
	}
	if (p_what != NOTIFICATION_DRAW)
		return;
	const bool radio = is_radio();
	const Ref<Texture> on = Control::get_icon(radio ? "radio_checked" : "checked");
	const Ref<Texture> off = Control::get_icon(radio ? "radio_unchecked" : "unchecked");
	if (on.is_null() || off.is_null())
		return;
	const Point2 at(0, real_to_int32_saturate((get_size().y - on->get_height()) * 0.5));
	draw_texture(is_pressed() ? on : off, at, Color(1, 1, 1, 1));
}

bool CheckBox::is_radio() const {
	if (is_inside_tree())
		return radio_in_tree;
	for (Node *parent = get_parent(); parent; parent = parent->get_parent())
		if (parent->cast_to<ButtonGroup>())
			return true;
	return false;
}

CheckBox::CheckBox(const String &p_text)
    : Button(p_text) {
	set_toggle_mode(true);
	set_text_align(ALIGN_LEFT);
}
