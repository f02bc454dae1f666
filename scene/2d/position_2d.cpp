/* Position2D's cross, drawn for editing only: a running game leaves the item
 * empty. */
#include "scene/2d/position_2d.h"

#include "scene/main/scene_main_loop.h"

void Position2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			update();
		} break;
		case NOTIFICATION_DRAW: {
			if (!is_inside_tree() || !get_tree()->is_editor_hint())
				break;
			draw_line(Point2(-10, 0), Point2(10, 0), Color(1, 0.5, 0.5, 1), 1.0);
			draw_line(Point2(0, -10), Point2(0, 10), Color(0.5, 1, 0.5, 1), 1.0);
		} break;
	}
}
