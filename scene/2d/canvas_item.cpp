/* The canvas item's server object, visibility, canvas and transforms. */
#include "scene/2d/canvas_item.h"

#include "core/object_type_db.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"
#include "servers/visual_server.h"

bool CanvasItem::is_visible() const {
	if (!is_inside_tree())
		return false;
	for (const CanvasItem *item = this; item; item = item->get_parent_item()) {
		if (item->hidden)
			return false;
	}
	return true;
}

void CanvasItem::_propagate_visibility_changed() {
	notification(NOTIFICATION_VISIBILITY_CHANGED);
	emit_signal("visibility_changed");
	// Shown descendants change with it; hidden ones stay hidden either way.
	for (int i = 0; i < get_child_count(); i++) {
		CanvasItem *c = get_child(i)->cast_to<CanvasItem>();
		if (c && !c->hidden && !c->toplevel)
			c->_propagate_visibility_changed();
	}
}

void CanvasItem::_visibility_changed() {
	VisualServer::get_singleton()->canvas_item_set_visible(canvas_item, !hidden);
	if (!is_inside_tree())
		return;
	_propagate_visibility_changed();
}

void CanvasItem::show() {
	if (!hidden)
		return;
	hidden = false;
	_visibility_changed();
}

void CanvasItem::hide() {
	if (hidden)
		return;
	hidden = true;
	_visibility_changed();
}

void CanvasItem::set_as_toplevel(bool p_toplevel) {
	if (toplevel == p_toplevel)
		return;
	if (!is_inside_tree()) {
		toplevel = p_toplevel;
		return;
	}
	// The item's place on the canvas (root, subwindow) depends on the flag.
	notification(NOTIFICATION_EXIT_CANVAS);
	toplevel = p_toplevel;
	notification(NOTIFICATION_ENTER_CANVAS);
}

CanvasItem *CanvasItem::get_parent_item() const {
	if (toplevel)
		return nullptr;
	return get_parent() ? get_parent()->cast_to<CanvasItem>() : nullptr;
}

Matrix32 CanvasItem::get_global_transform() const {
	CanvasItem *parent = get_parent_item();
	return parent ? parent->get_global_transform() * get_transform() : get_transform();
}

Matrix32 CanvasItem::get_canvas_transform() const {
	if (canvas_layer)
		return canvas_layer->get_transform();
	if (get_viewport())
		return get_viewport()->get_canvas_transform();
	return Matrix32();
}

Matrix32 CanvasItem::get_global_transform_with_canvas() const {
	return get_canvas_transform() * get_global_transform();
}

Rect2 CanvasItem::get_viewport_rect() const {
	if (!is_inside_tree() || !get_viewport())
		return Rect2();
	return get_viewport()->get_visible_rect();
}

int CanvasItem::get_canvas_layer() const {
	return canvas_layer ? canvas_layer->get_layer() : 0;
}

Ref<World2D> CanvasItem::get_world_2d() const {
	if (!is_inside_tree() || !get_viewport())
		return Ref<World2D>();
	if (canvas_layer)
		return canvas_layer->get_world_2d();
	return get_viewport()->find_world_2d();
}

void CanvasItem::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The nearest canvas layer above, stopping at the viewport.
			canvas_layer = nullptr;
			for (Node *n = get_parent(); n && !n->cast_to<Viewport>(); n = n->get_parent()) {
				if (n->cast_to<CanvasLayer>()) {
					canvas_layer = n->cast_to<CanvasLayer>();
					break;
				}
			}
			notification(NOTIFICATION_ENTER_CANVAS);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			notification(NOTIFICATION_EXIT_CANVAS, true);
			canvas_layer = nullptr;
		} break;
	}
}

void CanvasItem::_bind_methods() {
	ObjectTypeDB::bind_method("show", &CanvasItem::show);
	ObjectTypeDB::bind_method("hide", &CanvasItem::hide);
	ObjectTypeDB::bind_method("is_visible", &CanvasItem::is_visible);
	ObjectTypeDB::bind_method("is_hidden", &CanvasItem::is_hidden);
	ObjectTypeDB::bind_method("get_canvas_item", &CanvasItem::get_canvas_item);
	ObjectTypeDB::add_signal("CanvasItem", MethodInfo("visibility_changed"));
}

CanvasItem::CanvasItem() {
	canvas_item = VisualServer::get_singleton()->canvas_item_create();
}

CanvasItem::~CanvasItem() {
	VisualServer::get_singleton()->free(canvas_item);
}
