/* The canvas item's server object, visibility and transforms. */
#include "scene/2d/canvas_item.h"

#include "core/object_type_db.h"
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

void CanvasItem::_visibility_changed() {
	VisualServer::get_singleton()->canvas_item_set_visible(canvas_item, !hidden);
	if (!is_inside_tree())
		return;
	notification(NOTIFICATION_VISIBILITY_CHANGED);
	emit_signal("visibility_changed");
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

CanvasItem *CanvasItem::get_parent_item() const {
	return get_parent() ? get_parent()->cast_to<CanvasItem>() : nullptr;
}

Matrix32 CanvasItem::get_global_transform() const {
	CanvasItem *parent = get_parent_item();
	return parent ? parent->get_global_transform() * get_transform() : get_transform();
}

Matrix32 CanvasItem::get_global_transform_with_canvas() const {
	if (!get_viewport())
		return get_global_transform();
	return get_viewport()->get_canvas_transform() * get_global_transform();
}

Ref<World2D> CanvasItem::get_world_2d() const {
	if (!is_inside_tree() || !get_viewport())
		return Ref<World2D>();
	return get_viewport()->find_world_2d();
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
