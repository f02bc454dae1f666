/* CanvasModulate's canvas tint, applied on entering and leaving the canvas and
 * on each change of visibility. */
#include "scene/2d/canvas_modulate.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

// The group is named after the canvas the node is on at that moment.
static StringName modulate_group(const RID &p_canvas) {
	return "_canvas_modulate_" + itos(p_canvas.get_id());
}

void CanvasModulate::_apply(bool p_tint) {
	RID canvas = get_canvas();
	VisualServer::get_singleton()->canvas_set_modulate(canvas, p_tint ? color : Color(1, 1, 1, 1));
	if (p_tint)
		add_to_group(modulate_group(canvas));
	else
		remove_from_group(modulate_group(canvas));
}

void CanvasModulate::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_CANVAS: {
			if (is_visible())
				_apply(true);
		} break;
		case NOTIFICATION_EXIT_CANVAS: {
			if (is_visible())
				_apply(false);
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_apply(is_visible());
			update_configuration_warning();
		} break;
	}
}

void CanvasModulate::set_color(const Color &p_color) {
	color = p_color;
	if (is_visible())
		VisualServer::get_singleton()->canvas_set_modulate(get_canvas(), color);
}

void CanvasModulate::_bind_methods() {
	ObjectTypeDB::bind_method("set_color", &CanvasModulate::set_color);
	ObjectTypeDB::bind_method("get_color", &CanvasModulate::get_color);
	ObjectTypeDB::add_property("CanvasModulate", PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
}
