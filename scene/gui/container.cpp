/* The sort protocol and child fitting shared by every layout control. */
#include "scene/gui/container.h"

#include <cmath>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/scene_string_names.h"

Control *Container::layout_child(Node *p_child, bool p_need_visible) {
	Control *c = p_child->cast_to<Control>();
	if (!c || c->is_set_as_toplevel())
		return nullptr;
	if (p_need_visible ? !c->is_visible() : c->is_hidden())
		return nullptr;
	return c;
}

void Container::add_child_notify(Node *p_child) {
	Control::add_child_notify(p_child);
	Control *child = p_child->cast_to<Control>();
	if (!child)
		return;
	const SceneStringNames *ssn = SceneStringNames::get_singleton();
	child->connect(ssn->size_flags_changed, this, ssn->queue_sort);
	child->connect(ssn->minimum_size_changed, this, ssn->_child_minsize_changed);
	child->connect(ssn->visibility_changed, this, ssn->_child_minsize_changed);
	queue_sort();
}

void Container::move_child_notify(Node *p_child) {
	if (p_child->cast_to<Control>())
		queue_sort();
}

void Container::remove_child_notify(Node *p_child) {
	Control::remove_child_notify(p_child);
	Control *child = p_child->cast_to<Control>();
	if (!child)
		return;
	const SceneStringNames *ssn = SceneStringNames::get_singleton();
	child->disconnect(ssn->size_flags_changed, this, ssn->queue_sort);
	child->disconnect(ssn->minimum_size_changed, this, ssn->_child_minsize_changed);
	child->disconnect(ssn->visibility_changed, this, ssn->_child_minsize_changed);
	queue_sort();
}

void Container::queue_sort() {
	// Whatever moves the children may change what the minimum size counts.
	_minimum_size_stale();
	_queue_sort_keeping_size();
}

void Container::_queue_sort_keeping_size() {
	if (is_inside_tree())
		MessageQueue::get_singleton()->push_update_call_once(this, SceneStringNames::get_singleton()->_sort_children, pending_sort);
}

void Container::_sort_children() {
	if (!is_inside_tree())
		return;
	// The canvas item's draw-order request comes under this method's name:
	// it sorts the draw order, and never lays out a second time.
	if (is_child_sort_pending() && !pending_sort) {
		CanvasItem::_sort_children();
		return;
	}
	notification(NOTIFICATION_SORT_CHILDREN);
	emit_signal(SceneStringNames::get_singleton()->sort_children);
	pending_sort = false;
}

void Container::_child_minsize_changed() {
	// A child's own change made the size stale as it came; a signal emitted
	// by hand did not, so the first one since the last sort measures afresh.
	if (!pending_sort)
		_minimum_size_stale();
	Size2 ms = get_combined_minimum_size();
	if (ms.x > get_size().x || ms.y > get_size().y)
		minimum_size_changed();
	// Kept, the measure above serves the signals of the children to come
	// before the sort.
	_queue_sort_keeping_size();
}

void Container::fit_child_in_rect(Control *p_child, const Rect2 &p_rect) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_COND_SQUEEZED(p_child->get_parent() != this);
	Size2 minsize = p_child->get_combined_minimum_size();
	Rect2 r = p_rect;
	if (!(p_child->get_h_size_flags() & SIZE_FILL)) {
		r.size.x = minsize.x;
		r.pos.x = p_rect.pos.x + std::floor((p_rect.size.x - minsize.x) * 0.5f);
	}
	if (!(p_child->get_v_size_flags() & SIZE_FILL)) {
		r.size.y = minsize.y;
		r.pos.y = p_rect.pos.y + std::floor((p_rect.size.y - minsize.y) * 0.5f);
	}
	for (int i = 0; i < 4; i++)
		p_child->set_anchor(Margin(i), ANCHOR_BEGIN);
	p_child->set_pos(r.pos);
	p_child->set_size(r.size);
	p_child->set_rotation(0);
	p_child->set_scale(Vector2(1, 1));
}

void Container::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			pending_sort = false;
			queue_sort();
		} break;
		case NOTIFICATION_RESIZED:
		case NOTIFICATION_THEME_CHANGED: {
			queue_sort();
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			if (is_visible())
				queue_sort();
		} break;
	}
}

void Container::_bind_methods() {
	ObjectTypeDB::bind_method("_sort_children", &Container::_sort_children);
	ObjectTypeDB::bind_method("_child_minsize_changed", &Container::_child_minsize_changed);
	ObjectTypeDB::bind_method("queue_sort", &Container::queue_sort);
	ObjectTypeDB::bind_method("fit_child_in_rect", &Container::fit_child_in_rect);
	ObjectTypeDB::add_signal("Container", MethodInfo("sort_children"));
	BIND_CONSTANT(NOTIFICATION_SORT_CHILDREN);
}
