/* The frame is an editing aid: a running game draws nothing for it. */
#include "scene/gui/reference_frame.h"

#include "scene/main/scene_main_loop.h"

void ReferenceFrame::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || !is_inside_tree() || !get_tree()->is_editor_hint())
		return;
	draw_style_box(get_stylebox("border"), Rect2(Point2(), get_size()));
}
