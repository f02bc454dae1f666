/* The canvas item: joining and leaving its canvas, draw order, visibility,
 * appearance, the cached global transform and its propagation, the redraw
 * and the drawing methods; and CanvasItemMaterial. Deferred work (redraw,
 * child sort, raising root items) is merged: one pending flag or one unique
 * group call per item, however many requests come before the flush. */
#include "scene/2d/canvas_item.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/input_event.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/node_walk.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

/* Joining and leaving the canvas. */

void CanvasItem::_enter_canvas() {
	// An item goes under its parent item on the server, or, when it is top-level or has no canvas
	// item as parent, directly under a canvas. The second kind is a root item: it has a non-empty
	// root_canvas_group, which other methods test to tell the two apart.
	in_canvas = true;
	CanvasItem *parent = get_parent() ? get_parent()->cast_to<CanvasItem>() : nullptr;
	VisualServer *vs = VisualServer::get_singleton();
	if (parent && !toplevel) {
		canvas_layer = parent->canvas_layer;
		vs->canvas_item_set_parent(canvas_item, parent->canvas_item);
		// On the server the item was attached without regard to its place among its siblings, so
		// the parent sets the order of all its children again.
		parent->_queue_sort_children();
	} else {
		// An item's layer is the nearest above it, so a parent item, which
		// entered first, already knows it: a chain of top-level items does
		// not climb the chain at each one.
		canvas_layer = parent ? parent->canvas_layer : nullptr;
		for (Node *n = parent ? nullptr : get_parent(); n; n = n->get_parent()) {
			if (n->cast_to<CanvasLayer>()) {
				canvas_layer = n->cast_to<CanvasLayer>();
				break;
			}
		}
		Ref<World2D> world;
		if (canvas_layer)
			world = canvas_layer->get_world_2d();
		else if (get_viewport())
			world = get_viewport()->find_world_2d();
		RID canvas = world.is_valid() ? world->get_canvas() : RID();
		vs->canvas_item_set_parent(canvas_item, canvas);
		// Root items of one canvas share a group named after the canvas id. They have no common
		// parent item to sort them, so each raises itself when the group is called.
		root_canvas_group = "root_canvas" + itos(canvas.get_id());
		add_to_group(root_canvas_group, false);
		get_tree()->call_group(SceneTree::GROUP_CALL_UNIQUE, root_canvas_group, SceneStringNames::get_singleton()->_raise_self);
	}
	// Cleared first, so that update() queues a redraw even if an earlier request is still marked
	// as pending.
	redraw_pending = false;
	update();
	notification(NOTIFICATION_ENTER_CANVAS);
}

void CanvasItem::_exit_canvas() {
	// Cleared before the notification, so that a handler calling set_as_toplevel() just changes
	// the flag instead of leaving the canvas a second time.
	in_canvas = false;
	// Sent while the item still has its server parent and its canvas layer, so handlers can still
	// ask for them.
	notification(NOTIFICATION_EXIT_CANVAS, true);
	VisualServer::get_singleton()->canvas_item_set_parent(canvas_item, RID());
	canvas_layer = nullptr;
	// An empty name means that the item is no root item; _enter_canvas() fills it in again if the
	// item becomes one.
	root_canvas_group = String();
}

/* Draw order among siblings. */

void CanvasItem::_raise_self() {
	// The group call is deferred, and the item may have left the tree by the time it arrives.
	if (is_inside_tree())
		VisualServer::get_singleton()->canvas_item_raise(canvas_item);
}

void CanvasItem::_queue_sort_children() {
	MessageQueue::get_singleton()->push_update_call_once(this, SceneStringNames::get_singleton()->_sort_children, child_sort_pending);
}

void CanvasItem::_sort_children() {
	// Cleared before the tree test, so that a call arriving after the item has left the tree does
	// not block later sort requests.
	child_sort_pending = false;
	if (!is_inside_tree())
		return;
	VisualServer *vs = VisualServer::get_singleton();
	// Raising puts an item above its siblings, so raising them in child order leaves the last
	// child on top. Top-level children and root items are passed over, as their order belongs to
	// the canvas.
	for (int i = 0; i < get_child_count(); i++) {
		CanvasItem *c = get_child(i)->cast_to<CanvasItem>();
		if (c && !c->toplevel && c->root_canvas_group.empty())
			vs->canvas_item_raise(c->canvas_item);
	}
}

/* Visibility. */

bool CanvasItem::is_visible() const {
	// The mark already takes in the hidden flags of the items above, so no climb is needed.
	return is_inside_tree() && shown_in_tree;
}

/* From the item above, whose mark is made (parents first). */
void CanvasItem::_update_shown_in_tree() {
	// A top-level item has no parent item here, so a hidden parent does not hide it.
	const CanvasItem *parent = get_parent_item();
	shown_in_tree = !hidden && (!parent || parent->shown_in_tree);
}

/* Parents first, over the shown canvas items below; the walks do not pass
 * other nodes. The marks of all of them are made first, so that a handler
 * asking whether an item further down is shown reads its mark. Each item's
 * handlers run before its children are read, and those further down cannot
 * add, remove or move its children under the walk. */
void CanvasItem::_propagate_visibility_changed(bool p_visible) {
	ObjectBusy busy(this);
	const CanvasItem *top = this;
	auto mark = [top](Node *p_node) {
		CanvasItem *item = p_node->cast_to<CanvasItem>();
		// The starting item is let through even if hidden, because hide() has set its flag by now.
		// Further down, a hidden item ends the descent: it and the items below it were not shown
		// before and are not shown after.
		if (p_node != top && (!item || item->hidden))
			return false;
		item->_update_shown_in_tree();
		return true;
	};
	_walk<false>(mark, NodeWalkNoLeave());
	auto enter = [top, p_visible](Node *p_node) {
		CanvasItem *item = p_node->cast_to<CanvasItem>();
		if (p_node != top && (!item || item->hidden))
			return false;
		item->notification(NOTIFICATION_VISIBILITY_CHANGED);
		// A redraw is needed on showing, since _update_callback() leaves an item that is not
		// visible with an empty command list.
		if (p_visible)
			item->update();
		else
			item->emit_signal("hide");
		return true;
	};
	_walk_holding<false>(enter, NodeWalkNoLeave());
}

/* The marks of this item and the canvas items below it, made again without
 * a notification (its top-level mode changed). */
void CanvasItem::_update_shown_in_subtree() {
	auto enter = [](Node *p_node) {
		CanvasItem *item = p_node->cast_to<CanvasItem>();
		// Hidden items do not stop this walk, unlike the one for visibility changes; a node that
		// is not a canvas item does.
		if (!item)
			return false;
		item->_update_shown_in_tree();
		return true;
	};
	_walk<false>(enter, NodeWalkNoLeave());
}

void CanvasItem::show() {
	if (!hidden)
		return;
	hidden = false;
	_own_flags_changed();
	// The server is told outside the tree too, so that its flag is right when the item enters.
	VisualServer::get_singleton()->canvas_item_set_visible(canvas_item, true);
	if (!is_inside_tree())
		return;
	_update_shown_in_tree();
	// With a hidden item above, nothing becomes visible yet and nobody is notified; the walk
	// started by that item's show() will reach this one later.
	if (is_visible())
		_propagate_visibility_changed(true);
}

void CanvasItem::hide() {
	if (hidden)
		return;
	// Read before the flags change. An item that was not visible, because of an ancestor or
	// because it is outside the tree, hides without a notification.
	bool was_visible = is_visible();
	hidden = true;
	_own_flags_changed();
	shown_in_tree = false;
	VisualServer::get_singleton()->canvas_item_set_visible(canvas_item, false);
	if (was_visible)
		_propagate_visibility_changed(false);
}

void CanvasItem::_set_visible_(bool p_visible) {
	if (p_visible)
		show();
	else
		hide();
}

void CanvasItem::set_hidden(bool p_hidden) {
	if (p_hidden != hidden)
		_set_visible_(!p_hidden);
}

void CanvasItem::set_as_toplevel(bool p_toplevel) {
	if (toplevel == p_toplevel)
		return;
	// Without a canvas to move between, setting the flag is enough: _enter_canvas() reads it when
	// the item next joins one.
	if (!is_inside_tree() || !in_canvas) {
		toplevel = p_toplevel;
		_own_flags_changed();
		return;
	}
	// The flag changes between leaving and entering: leaving undoes the attachment made under the
	// old mode, entering chooses the new server parent by the new one. The marks are made again
	// before entering, so handlers of the enter notification read right ones.
	_exit_canvas();
	toplevel = p_toplevel;
	_own_flags_changed();
	_update_shown_in_subtree();
	_enter_canvas();
}

CanvasItem *CanvasItem::get_parent_item() const {
	// The walks that go upwards through this method end at a top-level item, which is what cuts it
	// off from its parent's transform and visibility.
	if (toplevel)
		return nullptr;
	return get_parent() ? get_parent()->cast_to<CanvasItem>() : nullptr;
}

CanvasItem *CanvasItem::get_toplevel() const {
	// Climbs until an item is top-level or its parent is no canvas item; an item that is already
	// top-level returns itself.
	const CanvasItem *ci = this;
	while (!ci->toplevel && ci->get_parent() && ci->get_parent()->cast_to<CanvasItem>())
		ci = ci->get_parent()->cast_to<CanvasItem>();
	return const_cast<CanvasItem *>(ci);
}

/* Appearance. */

void CanvasItem::set_blend_mode(BlendMode p_blend_mode) {
	ERR_FAIL_INDEX_TEXT((int)p_blend_mode, 5, "p_blend_mode", "5");
	blend_mode = p_blend_mode;
	// The value is cast unchanged to the server's enumeration, so the two must keep the same
	// order.
	VisualServer::get_singleton()->canvas_item_set_blend_mode(canvas_item, VisualServer::MaterialBlendMode(p_blend_mode));
}

void CanvasItem::set_light_mask(int p_light_mask) {
	light_mask = p_light_mask;
	VisualServer::get_singleton()->canvas_item_set_light_mask(canvas_item, p_light_mask);
}

void CanvasItem::set_opacity(float p_opacity) {
	opacity = p_opacity;
	VisualServer::get_singleton()->canvas_item_set_opacity(canvas_item, p_opacity);
}

void CanvasItem::set_self_opacity(float p_self_opacity) {
	self_opacity = p_self_opacity;
	VisualServer::get_singleton()->canvas_item_set_self_opacity(canvas_item, p_self_opacity);
}

void CanvasItem::set_draw_behind_parent(bool p_enable) {
	if (behind_parent == p_enable)
		return;
	behind_parent = p_enable;
	// The server keeps the opposite sense, on top of the parent, hence the negation.
	VisualServer::get_singleton()->canvas_item_set_on_top(canvas_item, !behind_parent);
}

void CanvasItem::_set_on_top(bool p_on_top) {
	set_draw_behind_parent(!p_on_top);
}

void CanvasItem::set_material(const Ref<CanvasItemMaterial> &p_material) {
	if (material != p_material)
		material = p_material;
	// Sent even when the material is the same one. A null material sends an empty RID, which takes
	// the item's material away.
	VisualServer::get_singleton()->canvas_item_set_material(canvas_item, material.is_valid() ? material->get_rid() : RID());
}

void CanvasItem::set_use_parent_material(bool p_use_parent_material) {
	use_parent_material = p_use_parent_material;
	VisualServer::get_singleton()->canvas_item_set_use_parent_material(canvas_item, p_use_parent_material);
}

/* Transforms. */

/* Only items inside the tree hear of their ancestors' changes, so only they
 * keep the cache; outside it the product is computed on every call. */
Matrix32 CanvasItem::get_global_transform() const {
	if (!global_transform_stale && is_inside_tree())
		return global_transform_cache;
	const CanvasItem *parent = get_parent_item();
	// The common case: there is no item above, or its product is known, so one multiplication is
	// enough. A parent at (100, 0) and a local position of (10, 5), without rotation or scale,
	// give (110, 5).
	if (!parent || (!parent->global_transform_stale && parent->is_inside_tree())) {
		Matrix32 global = parent ? parent->global_transform_cache * get_transform() : get_transform();
		if (!is_inside_tree())
			return global;
		global_transform_cache = global;
		global_transform_stale = false;
		return global_transform_cache;
	}
	// The items above whose products are not known either: each made from
	// its parent's, from the top down; the highest from its parent's cache.
	Matrix32 global;
	bool first = true;
	// An item outside the tree counts as unknown whatever its flag says, because it does not keep
	// the cache.
	auto unknown = [](const CanvasItem *p_item) { return p_item->global_transform_stale || !p_item->is_inside_tree(); };
	auto parent_item = [](const CanvasItem *p_item) { return p_item->get_parent_item(); };
	// For a known item A with stale items B and C below it, the first call makes A's cache times
	// B's transform, the second multiplies that by C's. Each result is stored on its way if the
	// item is in the tree, so the next question about B or C is answered at once.
	auto update = [&global, &first](const CanvasItem *p_item) {
		if (first) {
			// The item above the highest unknown one is either absent or has a valid cache, since
			// the chain ends at the first known item.
			const CanvasItem *above = p_item->get_parent_item();
			global = above ? above->global_transform_cache * p_item->get_transform() : p_item->get_transform();
			first = false;
		} else {
			global = global * p_item->get_transform();
		}
		if (p_item->is_inside_tree()) {
			p_item->global_transform_cache = global;
			p_item->global_transform_stale = false;
		}
	};
	update_stale_chain(this, unknown, parent_item, update);
	return global;
}

/* Parents first, over the items below that are not top-level; a subtree
 * marked since the last flush is passed over. */
void CanvasItem::_notify_transform(CanvasItem *p_item) {
	SelfList<Node>::List &changed = get_tree()->xform_change_list;
	auto enter = [p_item, &changed](CanvasItem *p_at) -> List<CanvasItem *> * {
		// The global transform of a top-level item does not contain its parent's, so a move above
		// it changes nothing for it or for the items below it.
		if (p_at != p_item && p_at->toplevel)
			return nullptr;
		// A stale item has no fresh ones depending on it, because get_global_transform() makes the
		// products of the stale items above before that of an item below. So a queued and stale
		// item needs no second visit, and moving one item many times between flushes walks its
		// subtree once.
		if (p_at->transform_notify_link.in_list() && p_at->global_transform_stale)
			return nullptr;
		p_at->global_transform_stale = true;
		// An item can be queued yet fresh, if its transform was read since the last move. It is
		// marked stale again but not added to the list twice.
		if (!p_at->transform_notify_link.in_list() && !p_at->block_transform_notify && p_at->is_inside_tree())
			changed.add(&p_at->transform_notify_link);
		// The children to visit next; a null list ends this branch.
		return p_at->canvas_children;
	};
	walk_child_lists(p_item, enter);
}

void CanvasItem::_notify_transform() {
	if (!is_inside_tree())
		return;
	_notify_transform(this);
	// The local notification goes out at once and to this item alone, as its children's own
	// transforms have not changed. The change of the global transform is queued by the walk above.
	if (!block_transform_notify && notify_local_transform)
		notification(NOTIFICATION_LOCAL_TRANSFORM_CHANGED);
}

Matrix32 CanvasItem::get_global_transform_with_canvas() const {
	const CanvasItem *ci = this;
	Matrix32 xform;
	const CanvasItem *last = this;
	// Multiplies the local transforms from this item up to its top item, each new one on the left,
	// so that the innermost is applied first. The canvas layer's transform, or else the viewport's
	// canvas transform, comes on as the last factor.
	while (ci) {
		last = ci;
		xform = ci->get_transform() * xform;
		ci = ci->get_parent_item();
	}
	if (last->canvas_layer)
		return last->canvas_layer->get_transform() * xform;
	if (is_inside_tree())
		return get_viewport()->get_canvas_transform() * xform;
	return xform;
}

Matrix32 CanvasItem::get_canvas_transform() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Matrix32());
	const CanvasItem *item = this;
	// Climbs past items without a layer of their own record, through top-level ones too, since the
	// layer found on any of them applies to this item as well.
	while (!item->canvas_layer && item->get_parent()->cast_to<CanvasItem>())
		item = item->get_parent()->cast_to<CanvasItem>();
	if (item->canvas_layer)
		return item->canvas_layer->get_transform();
	return item->get_viewport()->get_canvas_transform();
}

// From canvas space to the viewport's final output: the transform of the layer or canvas is
// applied first, then the viewport's final transform.
Matrix32 CanvasItem::get_viewport_transform() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Matrix32());
	if (canvas_layer) {
		if (get_viewport())
			return get_viewport()->get_final_transform() * canvas_layer->get_transform();
		return canvas_layer->get_transform();
	}
	return get_viewport()->get_final_transform() * get_viewport()->get_canvas_transform();
}

Rect2 CanvasItem::get_viewport_rect() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Rect2());
	return get_viewport()->get_visible_rect();
}

RID CanvasItem::get_viewport_rid() const {
	ERR_FAIL_COND_V(!is_inside_tree(), RID());
	return get_viewport()->get_viewport();
}

RID CanvasItem::get_canvas() const {
	ERR_FAIL_COND_V(!is_inside_tree(), RID());
	if (canvas_layer)
		return canvas_layer->get_world_2d()->get_canvas();
	Ref<World2D> world = get_viewport()->find_world_2d();
	return world.is_valid() ? world->get_canvas() : RID();
}

/* An item in the tree has its top-level item's layer (_enter_canvas), and
 * no viewport comes between them: no climb to the top. */
Ref<World2D> CanvasItem::get_world_2d() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Ref<World2D>());
	if (canvas_layer)
		return canvas_layer->get_world_2d();
	if (get_viewport())
		return get_viewport()->find_world_2d();
	return Ref<World2D>();
}

int CanvasItem::get_canvas_layer() const {
	// Items outside a CanvasLayer count as being on layer 0.
	return canvas_layer ? canvas_layer->get_layer() : 0;
}

Vector2 CanvasItem::get_global_mouse_pos() const {
	ERR_FAIL_COND_V(!get_viewport(), Vector2());
	// The mouse position is in viewport space, so the canvas scroll has to be undone. With a
	// canvas transform that moves everything by (-100, 0), a mouse at (50, 20) is at (150, 20) on
	// the canvas.
	return get_canvas_transform().affine_inverse().xform(get_viewport()->get_mouse_pos());
}

Vector2 CanvasItem::get_local_mouse_pos() const {
	ERR_FAIL_COND_V(!get_viewport(), Vector2());
	return get_global_transform().affine_inverse().xform(get_global_mouse_pos());
}

Vector2 CanvasItem::make_canvas_pos_local(const Vector2 &screen_point) const {
	ERR_FAIL_COND_V(!is_inside_tree(), screen_point);
	// The product takes a local point to the viewport, so its inverse takes a viewport point to
	// this item. Outside the tree the point comes back unchanged.
	Matrix32 local = get_canvas_transform() * get_global_transform();
	return local.affine_inverse().xform(screen_point);
}

InputEvent CanvasItem::make_input_local(const InputEvent &p_event) const {
	ERR_FAIL_COND_V(!is_inside_tree(), p_event);
	return p_event.xform_by((get_canvas_transform() * get_global_transform()).affine_inverse());
}

/* Each item's rect merged with its canvas item children's, each in its
 * parent's space: children first, on a path of their own. */
Rect2 CanvasItem::get_item_and_children_rect() const {
	WalkStack<Rect2> rects; // the rect so far of each item on the path
	Rect2 result;
	auto enter = [&rects](Node *p_node) {
		const CanvasItem *item = p_node->cast_to<CanvasItem>();
		return item && rects.push(item->get_item_rect());
	};
	auto leave = [&rects, &result](Node *p_node) {
		// Copied first, because pop() removes it. What pop() returns is the parent's rect, or null
		// when the item just left was the starting one. That item's own transform is not applied,
		// so the result is in its local space: a rect of (0, 0, 10, 10) with an equal one in a
		// child at (20, 0) gives (0, 0, 30, 10).
		const Rect2 rect = *rects.top();
		Rect2 *parent = rects.pop();
		if (parent)
			*parent = parent->merge(p_node->cast_to<CanvasItem>()->get_transform().xform(rect));
		else
			result = rect;
	};
	const_cast<CanvasItem *>(this)->_walk<false>(enter, leave);
	return result;
}

void CanvasItem::item_rect_changed(bool p_size_changed) {
	// A change of position alone needs no new drawing commands, but the signal is emitted for both
	// kinds.
	if (p_size_changed)
		update();
	emit_signal("item_rect_changed");
}

/* The redraw. */

void CanvasItem::update() {
	// Outside the tree a request is dropped without loss, since _enter_canvas() asks for a redraw
	// itself.
	if (is_inside_tree())
		MessageQueue::get_singleton()->push_update_call_once(this, SceneStringNames::get_singleton()->_update_callback, redraw_pending);
}

void CanvasItem::_update_callback() {
	if (!is_inside_tree()) {
		redraw_pending = false;
		return;
	}
	// The old commands go first, visible or not, so an item hidden by now keeps none of them.
	VisualServer::get_singleton()->canvas_item_clear(canvas_item);
	if (is_visible()) {
		// Kept in a local variable so that ObjectDB can be asked about this item after a handler
		// has run, without reading the item.
		const uint32_t id = get_instance_ID();
		// The first drawing after entering the tree also announces the visibility, as entering
		// sends no such notification itself.
		if (first_draw_pending) {
			first_draw_pending = false;
			notification(NOTIFICATION_VISIBILITY_CHANGED);
			// Its handlers may free this item or take it out of the tree,
			// where nothing is drawn.
			if (!ObjectDB::get_instance(id))
				return;
			if (!is_inside_tree()) {
				redraw_pending = false;
				return;
			}
		}
		// The draw methods accept calls while this is set and refuse them otherwise: commands
		// added at another time would be lost at the next clear.
		in_draw = true;
		/* A draw handler may free this item (a script callback during the
		 * drawing of a control): nothing of it is touched after that. The
		 * two steps of notification() are taken apart for the check. */
		_notificationv(NOTIFICATION_DRAW, false);
		if (!ObjectDB::get_instance(id))
			return;
		if (get_script_instance())
			get_script_instance()->notification(NOTIFICATION_DRAW);
		if (!ObjectDB::get_instance(id))
			return;
		// The commands come in a fixed order: the class's own handler, the script's notification,
		// the listeners of the signal, and the script's _draw methods. What is added later lies
		// over what came before.
		emit_signal(SceneStringNames::get_singleton()->draw);
		if (!ObjectDB::get_instance(id))
			return;
		if (get_script_instance())
			get_script_instance()->call_multilevel_reversed(SceneStringNames::get_singleton()->_draw, nullptr, 0);
		if (!ObjectDB::get_instance(id))
			return;
		in_draw = false;
	}
	// Cleared at the end, so an update() called from a draw handler merges into the redraw now
	// running. Clearing it earlier would let a handler that calls update() ask for another redraw
	// each time.
	redraw_pending = false;
}

/* Drawing. Each method adds its commands to the item's list as they come,
 * with no copy of the geometry on this side. */

void CanvasItem::draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) {
	if (!in_draw)
		ERR_FAIL();
	VisualServer::get_singleton()->canvas_item_add_line(canvas_item, p_from, p_to, p_color, p_width, p_antialiased);
}

void CanvasItem::draw_rect(const Rect2 &p_rect, const Color &p_color) {
	if (!in_draw)
		ERR_FAIL();
	VisualServer::get_singleton()->canvas_item_add_rect(canvas_item, p_rect, p_color);
}

void CanvasItem::draw_circle(const Point2 &p_pos, float p_radius, const Color &p_color) {
	if (!in_draw)
		ERR_FAIL();
	VisualServer::get_singleton()->canvas_item_add_circle(canvas_item, p_pos, p_radius, p_color);
}

void CanvasItem::draw_texture(const Ref<Texture> &p_texture, const Point2 &p_pos, const Color &p_modulate) {
	if (!in_draw)
		ERR_FAIL();
	// The texture, style box and font methods call the object passed in to add its commands, so a
	// null reference is refused. The primitive and polygon methods accept a null texture and send
	// an empty RID.
	ERR_FAIL_COND(p_texture.is_null());
	p_texture->draw(canvas_item, p_pos, p_modulate, false);
}

void CanvasItem::draw_texture_rect(const Ref<Texture> &p_texture, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose) {
	if (!in_draw)
		ERR_FAIL();
	ERR_FAIL_COND(p_texture.is_null());
	p_texture->draw_rect(canvas_item, p_rect, p_tile, p_modulate, p_transpose);
}

void CanvasItem::draw_texture_rect_region(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) {
	if (!in_draw)
		ERR_FAIL();
	ERR_FAIL_COND(p_texture.is_null());
	p_texture->draw_rect_region(canvas_item, p_rect, p_src_rect, p_modulate, p_transpose);
}

void CanvasItem::draw_style_box(const Ref<StyleBox> &p_style_box, const Rect2 &p_rect) {
	if (!in_draw)
		ERR_FAIL();
	ERR_FAIL_COND(p_style_box.is_null());
	p_style_box->draw(canvas_item, p_rect);
}

void CanvasItem::draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, const Ref<Texture> &p_texture, float p_width) {
	if (!in_draw)
		ERR_FAIL();
	RID texture = p_texture.is_valid() ? p_texture->get_rid() : RID();
	VisualServer::get_singleton()->canvas_item_add_primitive(canvas_item, p_points, p_colors, p_uvs, texture, p_width);
}

void CanvasItem::draw_polygon(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, const Ref<Texture> &p_texture) {
	if (!in_draw)
		ERR_FAIL();
	RID texture = p_texture.is_valid() ? p_texture->get_rid() : RID();
	VisualServer::get_singleton()->canvas_item_add_polygon(canvas_item, p_points, p_colors, p_uvs, texture);
}

void CanvasItem::draw_colored_polygon(const Vector<Point2> &p_points, const Color &p_color, const Vector<Point2> &p_uvs, const Ref<Texture> &p_texture) {
	if (!in_draw)
		ERR_FAIL();
	Vector<Color> colors;
	// A single colour in the list stands for the whole polygon, where draw_polygon() takes a list
	// from the caller.
	colors.push_back(p_color);
	RID texture = p_texture.is_valid() ? p_texture->get_rid() : RID();
	VisualServer::get_singleton()->canvas_item_add_polygon(canvas_item, p_points, colors, p_uvs, texture);
}

void CanvasItem::draw_string(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_text, const Color &p_modulate, int p_clip_w) {
	if (!in_draw)
		ERR_FAIL();
	ERR_FAIL_COND(p_font.is_null());
	p_font->draw(canvas_item, p_pos, p_text, p_modulate, p_clip_w);
}

float CanvasItem::draw_char(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_char, const String &p_next, const Color &p_modulate) {
	if (!in_draw)
		ERR_FAIL_V(0);
	// p_char must hold exactly one character. Of p_next just the first is used, and an empty
	// string is passed on as 0. The result is the font's, or 0 if the call is refused.
	ERR_FAIL_COND_SQUEEZED_V(p_char.length() != 1, 0);
	ERR_FAIL_COND_V(p_font.is_null(), 0);
	return p_font->draw_char(canvas_item, p_pos, p_char[0], p_next.empty() ? 0 : p_next[0], p_modulate);
}

void CanvasItem::draw_set_transform(const Point2 &p_offset, float p_rot, const Size2 &p_scale) {
	if (!in_draw)
		ERR_FAIL();
	// The scale changes the basis and leaves p_offset as given. The transform takes its place in
	// the command list, so it applies to the commands added after it.
	Matrix32 xform(p_rot, p_offset);
	xform.scale_basis(p_scale);
	VisualServer::get_singleton()->canvas_item_add_set_transform(canvas_item, xform);
}

void CanvasItem::draw_set_transform_matrix(const Matrix32 &p_matrix) {
	if (!in_draw)
		ERR_FAIL();
	VisualServer::get_singleton()->canvas_item_add_set_transform(canvas_item, p_matrix);
}

/* The tree. */

/* The canvas notifications are the tree's, sent as an item enters or leaves
 * it or as the tree draws it. */
bool CanvasItem::_sent_by_tree_alone(int p_notification) const {
	return p_notification == NOTIFICATION_ENTER_CANVAS || p_notification == NOTIFICATION_EXIT_CANVAS || Node::_sent_by_tree_alone(p_notification);
}

bool CanvasItem::_needs_tree_for(int p_notification) const {
	return p_notification == NOTIFICATION_DRAW || Node::_needs_tree_for(p_notification);
}

void CanvasItem::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// A parent enters the tree before its children, so the mark read from the item above
			// is already made.
			_update_shown_in_tree();
			first_draw_pending = true;
			// Cleared so that children entering after this item can queue a sort through
			// _enter_canvas().
			child_sort_pending = false;
			CanvasItem *parent = get_parent() ? get_parent()->cast_to<CanvasItem>() : nullptr;
			if (parent) {
				// The list exists just while there are canvas item children in the tree, so an
				// item without any carries a null pointer. Top-level children are in it too, and
				// the transform walk sorts them out.
				if (!parent->canvas_children)
					parent->canvas_children = memnew(List<CanvasItem *>);
				// The list entry is kept so that leaving the tree can erase it directly, without a
				// search.
				parent_list_entry = parent->canvas_children->push_back(this);
			}
			_enter_canvas();
			// The item counts as changed on entering, since its global transform now depends on
			// new ancestors.
			if (!block_transform_notify && !transform_notify_link.in_list())
				get_tree()->xform_change_list.add(&transform_notify_link);
		} break;
		case NOTIFICATION_MOVED_IN_PARENT: {
			// A root item is ordered through its canvas group, any other through its parent's
			// child sort. An item that has neither a group nor a parent item is an error.
			if (!root_canvas_group.empty()) {
				get_tree()->call_group(SceneTree::GROUP_CALL_UNIQUE, root_canvas_group, SceneStringNames::get_singleton()->_raise_self);
			} else {
				CanvasItem *p = get_parent_item();
				ERR_FAIL_COND(!p);
				p->_queue_sort_children();
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Taken off first, while get_tree() still gives the tree that owns the list; the entry
			// would otherwise stay in it after the item has left.
			if (transform_notify_link.in_list())
				get_tree()->xform_change_list.remove(&transform_notify_link);
			_exit_canvas();
			if (parent_list_entry) {
				CanvasItem *parent = get_parent()->cast_to<CanvasItem>();
				parent->canvas_children->erase(parent_list_entry);
				// An empty list is deleted and the pointer set to null, which is the state in
				// which ENTER_TREE makes a new one.
				if (parent->canvas_children->empty()) {
					memdelete(parent->canvas_children);
					parent->canvas_children = nullptr;
				}
				parent_list_entry = nullptr;
			}
			// From here on the item does not hear of changes above it, so the cached product must
			// not be used when it enters again.
			global_transform_stale = true;
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			emit_signal(SceneStringNames::get_singleton()->visibility_changed);
		} break;
	}
}

void CanvasItem::_bind_methods() {
	// These three are called by name, through the message queue or a group, and have to be bound
	// for that to work.
	ObjectTypeDB::bind_method("_sort_children", &CanvasItem::_sort_children);
	ObjectTypeDB::bind_method("_raise_self", &CanvasItem::_raise_self);
	ObjectTypeDB::bind_method("_update_callback", &CanvasItem::_update_callback);
	ObjectTypeDB::bind_method("_set_visible_", &CanvasItem::_set_visible_);
	ObjectTypeDB::bind_method("_is_visible_", &CanvasItem::_is_visible_);
	ObjectTypeDB::bind_method("edit_set_state", &CanvasItem::edit_set_state);
	ObjectTypeDB::bind_method("edit_get_state:Variant", &CanvasItem::edit_get_state);
	ObjectTypeDB::bind_method("edit_set_rect", &CanvasItem::edit_set_rect);
	ObjectTypeDB::bind_method("edit_rotate", &CanvasItem::edit_rotate);
	ObjectTypeDB::bind_method("get_item_rect", &CanvasItem::get_item_rect);
	ObjectTypeDB::bind_method("get_item_and_children_rect", &CanvasItem::get_item_and_children_rect);
	ObjectTypeDB::bind_method("get_canvas_item", &CanvasItem::get_canvas_item);
	ObjectTypeDB::bind_method("is_visible", &CanvasItem::is_visible);
	ObjectTypeDB::bind_method("is_hidden", &CanvasItem::is_hidden);
	ObjectTypeDB::bind_method("show", &CanvasItem::show);
	ObjectTypeDB::bind_method("hide", &CanvasItem::hide);
	ObjectTypeDB::bind_method("set_hidden", &CanvasItem::set_hidden);
	ObjectTypeDB::bind_method("update", &CanvasItem::update);
	ObjectTypeDB::bind_method("set_as_toplevel", &CanvasItem::set_as_toplevel);
	ObjectTypeDB::bind_method("is_set_as_toplevel", &CanvasItem::is_set_as_toplevel);
	ObjectTypeDB::bind_method("set_blend_mode", &CanvasItem::set_blend_mode);
	ObjectTypeDB::bind_method("get_blend_mode", &CanvasItem::get_blend_mode);
	ObjectTypeDB::bind_method("set_light_mask", &CanvasItem::set_light_mask);
	ObjectTypeDB::bind_method("get_light_mask", &CanvasItem::get_light_mask);
	ObjectTypeDB::bind_method("set_opacity", &CanvasItem::set_opacity);
	ObjectTypeDB::bind_method("get_opacity", &CanvasItem::get_opacity);
	ObjectTypeDB::bind_method("set_self_opacity", &CanvasItem::set_self_opacity);
	ObjectTypeDB::bind_method("get_self_opacity", &CanvasItem::get_self_opacity);
	ObjectTypeDB::bind_method("set_draw_behind_parent", &CanvasItem::set_draw_behind_parent);
	ObjectTypeDB::bind_method("is_draw_behind_parent_enabled", &CanvasItem::is_draw_behind_parent_enabled);
	ObjectTypeDB::bind_method("_set_on_top", &CanvasItem::_set_on_top);
	ObjectTypeDB::bind_method("_is_on_top", &CanvasItem::_is_on_top);

	// The values after a method pointer are defaults for its last parameters: for draw_line, 1.0
	// is the width and false the antialiasing. An empty Variant() stands for no texture.
	const Color white(1, 1, 1, 1);
	ObjectTypeDB::bind_method("draw_line", &CanvasItem::draw_line, 1.0, false);
	ObjectTypeDB::bind_method("draw_rect", &CanvasItem::draw_rect);
	ObjectTypeDB::bind_method("draw_circle", &CanvasItem::draw_circle);
	ObjectTypeDB::bind_method("draw_texture", &CanvasItem::draw_texture, white);
	ObjectTypeDB::bind_method("draw_texture_rect", &CanvasItem::draw_texture_rect, white, false);
	ObjectTypeDB::bind_method("draw_texture_rect_region", &CanvasItem::draw_texture_rect_region, white, false);
	ObjectTypeDB::bind_method("draw_style_box", &CanvasItem::draw_style_box);
	ObjectTypeDB::bind_method("draw_primitive", &CanvasItem::draw_primitive, Variant(), 1.0);
	ObjectTypeDB::bind_method("draw_polygon", &CanvasItem::draw_polygon, Vector2Array(), Variant());
	ObjectTypeDB::bind_method("draw_colored_polygon", &CanvasItem::draw_colored_polygon, Vector2Array(), Variant());
	ObjectTypeDB::bind_method("draw_string", &CanvasItem::draw_string, white, -1);
	ObjectTypeDB::bind_method("draw_char", &CanvasItem::draw_char, white);
	ObjectTypeDB::bind_method("draw_set_transform", &CanvasItem::draw_set_transform);
	ObjectTypeDB::bind_method("draw_set_transform_matrix", &CanvasItem::draw_set_transform_matrix);

	ObjectTypeDB::bind_method("get_transform", &CanvasItem::get_transform);
	ObjectTypeDB::bind_method("get_global_transform", &CanvasItem::get_global_transform);
	ObjectTypeDB::bind_method("get_global_transform_with_canvas", &CanvasItem::get_global_transform_with_canvas);
	ObjectTypeDB::bind_method("get_viewport_transform", &CanvasItem::get_viewport_transform);
	ObjectTypeDB::bind_method("get_viewport_rect", &CanvasItem::get_viewport_rect);
	ObjectTypeDB::bind_method("get_canvas_transform", &CanvasItem::get_canvas_transform);
	ObjectTypeDB::bind_method("get_local_mouse_pos", &CanvasItem::get_local_mouse_pos);
	ObjectTypeDB::bind_method("get_global_mouse_pos", &CanvasItem::get_global_mouse_pos);
	ObjectTypeDB::bind_method("get_canvas", &CanvasItem::get_canvas);
	ObjectTypeDB::bind_method("get_world_2d", &CanvasItem::get_world_2d);
	ObjectTypeDB::bind_method("set_material", &CanvasItem::set_material);
	ObjectTypeDB::bind_method("get_material:CanvasItemMaterial", &CanvasItem::get_material);
	ObjectTypeDB::bind_method("set_use_parent_material", &CanvasItem::set_use_parent_material);
	ObjectTypeDB::bind_method("get_use_parent_material", &CanvasItem::get_use_parent_material);
	ObjectTypeDB::bind_method("make_canvas_pos_local", &CanvasItem::make_canvas_pos_local);
	ObjectTypeDB::bind_method("make_input_local", &CanvasItem::make_input_local);

	ObjectTypeDB::add_property("CanvasItem", PropertyInfo(Variant::BOOL, "visibility/visible", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE), "_set_visible_", "_is_visible_");
	ObjectTypeDB::add_property("CanvasItem", PropertyInfo(Variant::REAL, "visibility/opacity", PROPERTY_HINT_RANGE, "0,1,0.01", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE), "set_opacity", "get_opacity");
	ObjectTypeDB::add_property("CanvasItem", PropertyInfo(Variant::REAL, "visibility/self_opacity", PROPERTY_HINT_RANGE, "0,1,0.01", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE), "set_self_opacity", "get_self_opacity");
	ObjectTypeDB::add_property("CanvasItem", PropertyInfo(Variant::BOOL, "visibility/behind_parent", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_draw_behind_parent", "is_draw_behind_parent_enabled");
	// The opposite of behind_parent under another name; both properties read and write the same
	// flag. Its usage is 0, while the other one carries the storing flags.
	ObjectTypeDB::add_property("CanvasItem", PropertyInfo(Variant::BOOL, "visibility/on_top", PROPERTY_HINT_NONE, "", 0), "_set_on_top", "_is_on_top");
	// The five names follow the BlendMode values from 0 to 4, the range that set_blend_mode()
	// accepts.
	ObjectTypeDB::add_property("CanvasItem", PropertyInfo(Variant::INT, "visibility/blend_mode", PROPERTY_HINT_ENUM, "Mix,Add,Sub,Mul,PMAlpha", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_blend_mode", "get_blend_mode");
	ObjectTypeDB::add_property("CanvasItem", PropertyInfo(Variant::INT, "visibility/light_mask", PROPERTY_HINT_ALL_FLAGS, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE), "set_light_mask", "get_light_mask");
	ObjectTypeDB::add_property("CanvasItem", PropertyInfo(Variant::OBJECT, "material/material", PROPERTY_HINT_RESOURCE_TYPE, "CanvasItemMaterial", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_material", "get_material");
	ObjectTypeDB::add_property("CanvasItem", PropertyInfo(Variant::BOOL, "material/use_parent", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_use_parent_material", "get_use_parent_material");

	ObjectTypeDB::add_signal("CanvasItem", MethodInfo("draw"));
	ObjectTypeDB::add_signal("CanvasItem", MethodInfo("visibility_changed"));
	ObjectTypeDB::add_signal("CanvasItem", MethodInfo("hide"));
	ObjectTypeDB::add_signal("CanvasItem", MethodInfo("item_rect_changed"));

	BIND_CONSTANT(BLEND_MODE_MIX);
	BIND_CONSTANT(BLEND_MODE_ADD);
	BIND_CONSTANT(BLEND_MODE_SUB);
	BIND_CONSTANT(BLEND_MODE_MUL);
	BIND_CONSTANT(BLEND_MODE_PREMULT_ALPHA);
	BIND_CONSTANT(NOTIFICATION_DRAW);
	BIND_CONSTANT(NOTIFICATION_VISIBILITY_CHANGED);
	BIND_CONSTANT(NOTIFICATION_ENTER_CANVAS);
	BIND_CONSTANT(NOTIFICATION_EXIT_CANVAS);
	BIND_CONSTANT(NOTIFICATION_TRANSFORM_CHANGED);
}

CanvasItem::CanvasItem()
    : transform_notify_link(this) {
	// Made once and kept until the destructor. Moving between canvases changes its parent on the
	// server, not the RID, so appearance set outside the tree is kept.
	canvas_item = VisualServer::get_singleton()->canvas_item_create();
}

CanvasItem::~CanvasItem() {
	VisualServer::get_singleton()->free(canvas_item);
	// Deletes the list itself and not the children in it, which it merely points to.
	if (canvas_children)
		memdelete(canvas_children);
}

/* CanvasItemMaterial. */

void CanvasItemMaterial::set_shader(const Ref<Shader> &p_shader) {
	// A shader written for another mode is refused and the present one stays. A null shader is
	// accepted and takes the shader away.
	ERR_FAIL_COND_TEXT(p_shader.is_valid() && p_shader->get_mode() != Shader::MODE_CANVAS_ITEM, "p_shader.is_valid() && p_shader->get_mode()!=Shader::MODE_CANVAS_ITEM");
	shader = p_shader;
	VisualServer::get_singleton()->canvas_item_material_set_shader(material, shader.is_valid() ? shader->get_rid() : RID());
	emit_changed();
}

void CanvasItemMaterial::set_shader_param(const StringName &p_param, const Variant &p_value) {
	// The value is held by the server alone; get_shader_param() reads it back from there.
	VisualServer::get_singleton()->canvas_item_material_set_shader_param(material, p_param, p_value);
}

Variant CanvasItemMaterial::get_shader_param(const StringName &p_param) const {
	return VisualServer::get_singleton()->canvas_item_material_get_shader_param(material, p_param);
}

void CanvasItemMaterial::set_shading_mode(ShadingMode p_mode) {
	shading_mode = p_mode;
	VisualServer::get_singleton()->canvas_item_material_set_shading_mode(material, VisualServer::CanvasItemShadingMode(p_mode));
}

// Handles the two fixed names first and takes any other name for a shader parameter. Such a name
// is resolved through the shader, so without one it is refused: the shader has to be set before
// the parameter values.
bool CanvasItemMaterial::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "shader/shader") {
		Object *object = p_value;
		set_shader(Ref<Shader>(object ? object->cast_to<Shader>() : nullptr));
		return true;
	}
	if (p_name == "shader/shading_mode") {
		set_shading_mode(ShadingMode(int(p_value)));
		return true;
	}
	if (shader.is_null())
		return false;
	StringName uniform = shader->get_param_uniform(p_name);
	if (uniform == StringName()) {
		// The older stored form of a uniform.
		String name = p_name;
		// The prefix has six characters, so "param/speed" gives the uniform "speed". _get() does
		// not know this form, so it can be read in but is not given out.
		if (name.begins_with("param/"))
			uniform = name.substr(6, name.length());
	}
	if (uniform == StringName())
		return false;
	VisualServer::get_singleton()->canvas_item_material_set_shader_param(material, uniform, p_value);
	return true;
}

bool CanvasItemMaterial::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name == "shader/shader") {
		r_ret = shader;
		return true;
	}
	if (p_name == "shader/shading_mode") {
		r_ret = int(shading_mode);
		return true;
	}
	if (shader.is_null())
		return false;
	StringName uniform = shader->get_param_uniform(p_name);
	if (uniform == StringName())
		return false;
	r_ret = VisualServer::get_singleton()->canvas_item_material_get_shader_param(material, uniform);
	return true;
}

void CanvasItemMaterial::_get_property_list(List<PropertyInfo> *p_list) const {
	// The shader comes first and its parameters last, matching the order in which _set() needs
	// them.
	p_list->push_back(PropertyInfo(Variant::OBJECT, "shader/shader", PROPERTY_HINT_RESOURCE_TYPE, "CanvasItemShader,CanvasItemShaderGraph"));
	p_list->push_back(PropertyInfo(Variant::INT, "shader/shading_mode", PROPERTY_HINT_ENUM, "Normal,Unshaded,Light Only"));
	if (shader.is_valid())
		shader->get_param_list(p_list);
}

void CanvasItemMaterial::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	String function = p_function;
	if ((function == "get_shader_param" || function == "set_shader_param") && p_idx == 0 && shader.is_valid()) {
		List<PropertyInfo> params;
		shader->get_param_list(&params);
		// Offers the parameter names as quoted strings for the first argument:
		// "shader_param/speed" becomes "speed" with its quotation marks. The base class then adds
		// its own options.
		for (const List<PropertyInfo>::Element *E = params.front(); E; E = E->next())
			r_options->push_back("\"" + E->get().name.replace_first("shader_param/", "") + "\"");
	}
	Resource::get_argument_options(p_function, p_idx, r_options);
}

void CanvasItemMaterial::_bind_methods() {
	ObjectTypeDB::bind_method("set_shader", &CanvasItemMaterial::set_shader);
	ObjectTypeDB::bind_method("get_shader:Shader", &CanvasItemMaterial::get_shader);
	ObjectTypeDB::bind_method("set_shader_param", &CanvasItemMaterial::set_shader_param);
	ObjectTypeDB::bind_method("get_shader_param", &CanvasItemMaterial::get_shader_param);
	ObjectTypeDB::bind_method("set_shading_mode", &CanvasItemMaterial::set_shading_mode);
	ObjectTypeDB::bind_method("get_shading_mode", &CanvasItemMaterial::get_shading_mode);
	BIND_CONSTANT(SHADING_NORMAL);
	BIND_CONSTANT(SHADING_UNSHADED);
	BIND_CONSTANT(SHADING_ONLY_LIGHT);
}

CanvasItemMaterial::CanvasItemMaterial() {
	material = VisualServer::get_singleton()->canvas_item_material_create();
}

CanvasItemMaterial::~CanvasItemMaterial() {
	// The server's material belongs to this object alone and goes with it, while the shader is
	// released through its reference.
	VisualServer::get_singleton()->free(material);
}
