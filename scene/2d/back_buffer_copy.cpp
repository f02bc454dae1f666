/* BackBufferCopy's copy request: an empty rectangle asks for the whole
 * viewport. */
#include "scene/2d/back_buffer_copy.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

// The one place that writes to the server; the constructor and both setters end here, so the
// server holds what copy_mode and rect last said.
void BackBufferCopy::_update_copy_mode() {
	VisualServer *vs = VisualServer::get_singleton();
	switch (copy_mode) {
		case COPY_MODE_DISABLED:
			vs->canvas_item_set_copy_to_backbuffer(get_canvas_item(), false, Rect2());
			break;
		case COPY_MODE_RECT:
			// A rect set to Rect2() sends the same request as COPY_MODE_VIEWPORT.
			vs->canvas_item_set_copy_to_backbuffer(get_canvas_item(), true, rect);
			break;
		case COPY_MODE_VIEWPORT:
			vs->canvas_item_set_copy_to_backbuffer(get_canvas_item(), true, Rect2());
			break;
	}
}

void BackBufferCopy::set_rect(const Rect2 &p_rect) {
	// Kept in every mode, so a rectangle set while copying is disabled is used once the mode
	// becomes COPY_MODE_RECT.
	rect = p_rect;
	_update_copy_mode();
}

void BackBufferCopy::set_copy_mode(CopyMode p_mode) {
	copy_mode = p_mode;
	_update_copy_mode();
}

void BackBufferCopy::_bind_methods() {
	ObjectTypeDB::bind_method("set_rect", &BackBufferCopy::set_rect);
	ObjectTypeDB::bind_method("get_rect", &BackBufferCopy::get_rect);
	ObjectTypeDB::bind_method("set_copy_mode", &BackBufferCopy::set_copy_mode);
	ObjectTypeDB::bind_method("get_copy_mode", &BackBufferCopy::get_copy_mode);

	// The hint names follow the values of CopyMode: 0 Disabled, 1 Rect, 2 Viewport.
	ObjectTypeDB::add_property("BackBufferCopy", PropertyInfo(Variant::INT, "copy_mode", PROPERTY_HINT_ENUM, "Disabled,Rect,Viewport"), "set_copy_mode", "get_copy_mode");
	ObjectTypeDB::add_property("BackBufferCopy", PropertyInfo(Variant::RECT2, "rect"), "set_rect", "get_rect");

	BIND_CONSTANT(COPY_MODE_DISABLED);
	BIND_CONSTANT(COPY_MODE_RECT);
	BIND_CONSTANT(COPY_MODE_VIEWPORT);
}

BackBufferCopy::BackBufferCopy() {
	_update_copy_mode();
}
