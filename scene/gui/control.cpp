/* The control's rectangle arithmetic (integer edges, floored), its minimum
 * size and the deferred update that grows it, its roles in the viewport's GUI
 * as it enters and leaves the canvas, the hooks the GUI asks, and the focus,
 * modal and drag calls it hands to its viewport. Theme lookup lives in
 * control_theme.cpp. */
#include "scene/gui/control.h"

#include <algorithm>
#include <cmath>

#include "core/math/geometry.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/script_language.h"
#include "scene/main/node_walk.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

// Guards the setters of margins, rotation, scale and custom minimum size. A NaN or infinity stored
// there would pass through the floors and maximums of _size_changed into this control's rect, and
// from there into its children's.
static bool _finite(float p_value) {
	return std::isfinite(p_value);
}

static bool _finite(const Vector2 &p_value) {
	return std::isfinite(p_value.x) && std::isfinite(p_value.y);
}

/* Margins and anchors. */

float Control::_a2s(float p_val, AnchorType p_anchor, float p_range) const {
	// Turns a stored margin into an edge position inside the parent, floored. With a range of 200,
	// a margin of 10 gives 10 from BEGIN, 190 from END and 90 from CENTER, and a RATIO of 0.25
	// gives 50. A larger margin on END or CENTER therefore moves the edge towards the origin.
	switch (p_anchor) {
		case ANCHOR_BEGIN: return std::floor(p_val);
		case ANCHOR_END: return std::floor(p_range - p_val);
		case ANCHOR_RATIO: return std::floor(p_range * p_val);
		case ANCHOR_CENTER: return std::floor(p_range * 0.5f - p_val);
	}
	return 0;
}

/* p_current is the margin stored now: a ratio of a zero extent places the
 * edge at 0 whatever it is, so it stays for when the parent grows. */
float Control::_s2a(float p_pos, AnchorType p_anchor, float p_range, float p_current) const {
	// The inverse of _a2s, without the floor, so a fractional position survives in the margin.
	// With a range of 200, position 190 is stored as 190 for BEGIN, 10 for END, 0.95 for RATIO and
	// -90 for CENTER.
	switch (p_anchor) {
		case ANCHOR_BEGIN: return p_pos;
		case ANCHOR_END: return p_range - p_pos;
		case ANCHOR_RATIO: return p_range == 0 ? p_current : p_pos / p_range;
		case ANCHOR_CENTER: return p_range * 0.5f - p_pos;
	}
	return 0;
}

// The area that anchors refer to. parent_canvas_item is set only while in the canvas and never for
// a top-level control, so a top-level control is laid out against the viewport even when its
// parent node is a control.
Size2 Control::get_parent_area_size() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Size2());
	if (data.parent_canvas_item)
		return data.parent_canvas_item->get_item_rect().size;
	return get_viewport()->get_visible_rect().size;
}

float Control::_get_parent_range(int p_margin) const {
	// Outside the tree there is no parent area, and 1 stands in for it. set_pos and set_size
	// convert both ways with this same range, and BEGIN margins do not depend on it at all.
	if (!is_inside_tree())
		return 1.0;
	Size2 area = get_parent_area_size();
	// Margins are ordered left, top, right, bottom, so odd indices are vertical. The callers rely
	// on this, as they do on the opposite edge lying two places further on.
	return (p_margin & 1) ? area.y : area.x;
}

float Control::_get_range(int p_axis) const {
	float range = _get_parent_range(p_axis);
	// The extent the margins ask for along one axis: right minus left for 0, bottom minus top for
	// 1. The minimum size is not applied, so the result may be smaller than the size in use.
	return _a2s(data.margin[p_axis + 2], data.anchor[p_axis + 2], range) - _a2s(data.margin[p_axis], data.anchor[p_axis], range);
}

Control::AnchorType Control::get_anchor(Margin p_margin) const {
	ERR_FAIL_INDEX_V(p_margin, 4, ANCHOR_BEGIN);
	return data.anchor[p_margin];
}

float Control::get_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V(p_margin, 4, 0);
	return data.margin[p_margin];
}

void Control::set_anchor(Margin p_margin, AnchorType p_anchor, bool p_keep_margin) {
	ERR_FAIL_INDEX(p_margin, 4);
	ERR_FAIL_INDEX(p_anchor, 4);
	// Outside the tree only the anchor changes and the margin keeps its number, because there is
	// no parent extent to convert it with. The rect is worked out on entering the tree.
	if (!is_inside_tree()) {
		data.anchor[p_margin] = p_anchor;
		return;
	}
	// With the margin kept, the same number is read from another origin, so the edge moves and the
	// rect must be updated.
	if (p_keep_margin) {
		data.anchor[p_margin] = p_anchor;
		_size_changed();
		return;
	}
	float range = _get_parent_range(p_margin);
	// Otherwise the edge stays and the margin is rewritten: with a range of 200, a BEGIN margin of
	// 10 becomes an END margin of 190. The rect does not change, so no _size_changed follows.
	float pos = _a2s(data.margin[p_margin], data.anchor[p_margin], range);
	data.anchor[p_margin] = p_anchor;
	data.margin[p_margin] = _s2a(pos, p_anchor, range, data.margin[p_margin]);
}

void Control::set_anchor_and_margin(Margin p_margin, AnchorType p_anchor, float p_pos) {
	ERR_FAIL_INDEX(p_margin, 4);
	ERR_FAIL_INDEX(p_anchor, 4);
	ERR_FAIL_COND(!_finite(p_pos));
	// The margin that set_anchor may convert here is overwritten on the next line: p_pos is
	// already meant in terms of the new anchor. Passing false also keeps set_anchor from updating
	// the rect with the old number, so children see one resize.
	set_anchor(p_margin, p_anchor, false);
	data.margin[p_margin] = p_pos;
	_size_changed();
}

void Control::set_margin(Margin p_margin, float p_value) {
	ERR_FAIL_INDEX(p_margin, 4);
	ERR_FAIL_COND(!_finite(p_value));
	data.margin[p_margin] = p_value;
	_size_changed();
}

void Control::set_begin(const Point2 &p_point) {
	ERR_FAIL_COND(!_finite(p_point));
	// The point holds two margins, not a position: under ANCHOR_END an x of 10 lies 10 short of
	// the far side. Both are stored before the single update, so nobody sees a half-changed rect.
	data.margin[MARGIN_LEFT] = p_point.x;
	data.margin[MARGIN_TOP] = p_point.y;
	_size_changed();
}

void Control::set_end(const Point2 &p_point) {
	ERR_FAIL_COND(!_finite(p_point));
	data.margin[MARGIN_RIGHT] = p_point.x;
	data.margin[MARGIN_BOTTOM] = p_point.y;
	_size_changed();
}

void Control::set_area_as_parent_rect(int p_margin) {
	// Insets the control evenly in its parent. In a parent of 200 by 100, a margin of 10 puts the
	// edges at 10, 10, 190 and 90, a size of 180 by 80.
	data.anchor[MARGIN_LEFT] = ANCHOR_BEGIN;
	data.anchor[MARGIN_TOP] = ANCHOR_BEGIN;
	data.anchor[MARGIN_RIGHT] = ANCHOR_END;
	data.anchor[MARGIN_BOTTOM] = ANCHOR_END;
	for (float &m : data.margin)
		m = p_margin;
	_size_changed();
}

namespace {

/* The resizes running inside one another on this thread. A child's resize
 * that its parent item's reaches through "item_rect_changed" past
 * RESIZE_NESTING of them waits, by id, for the outermost to end, which then
 * runs those waiting, the last pushed first: each item's waiting children
 * are turned to connection order as its emission returns, so the cascade
 * keeps its depth-first order, in bounded stack, in a chain of any depth. */
const int RESIZE_NESTING = 64;

struct NestedResizes {
	int depth = 0;
	// Set while run_later_resizes empties the list. Each resize it runs starts again from depth 0
	// and would otherwise begin a second run of the same list when it ends.
	bool running_later = false;
	// The item whose "item_rect_changed" is being sent. A deep resize is put off only if this is
	// its own parent item.
	const CanvasItem *emitting = nullptr;
	Vector<uint32_t> later; // instance ids
};

thread_local NestedResizes nested_resizes;

void run_later_resizes(NestedResizes &r_resizes) {
	r_resizes.running_later = true;
	while (!r_resizes.later.empty()) {
		const int last = r_resizes.later.size() - 1;
		// The list holds ids because a control may be deleted while it waits; its id then finds
		// nothing and is dropped. The entry is removed before the call, since the resize may push
		// more ids, which must run before the older ones.
		Object *o = ObjectDB::get_instance(r_resizes.later[last]);
		r_resizes.later.remove(last);
		if (Control *c = o ? o->cast_to<Control>() : nullptr)
			c->_size_changed();
	}
	r_resizes.later.clear();
	r_resizes.running_later = false;
}

} // namespace

/* The rectangle update. Children connected their parent item's
 * "item_rect_changed" to this, so a resize cascades depth first within the
 * call (past RESIZE_NESTING, after it). */
void Control::_size_changed() {
	if (!is_inside_tree())
		return;
	NestedResizes &resizes = nested_resizes;
	if (unlikely(resizes.depth >= RESIZE_NESTING) && data.parent_canvas_item && data.parent_canvas_item == resizes.emitting) {
		resizes.later.push_back(get_instance_ID());
		return;
	}
	// From here to the decrement at the end there must be no early return: the depth would never
	// come back to 0, and the resizes waiting in the list would never run.
	resizes.depth++;
	Size2 area = get_parent_area_size();
	float edge[4];
	for (int i = 0; i < 4; i++) {
		float a = (i & 1) ? area.y : area.x;
		float m = data.margin[i];
		edge[i] = 0;
		switch (data.anchor[i]) {
			case ANCHOR_BEGIN: edge[i] = m; break;
			case ANCHOR_END: edge[i] = a - m; break;
			case ANCHOR_RATIO: edge[i] = a * m; break;
			case ANCHOR_CENTER: edge[i] = a * 0.5f - m; break;
		}
	}
	// Each edge is floored by itself and the size is their difference, so two controls that share
	// an edge also share the pixel. Edges at 10.6 and 50.4 become 10 and 50, a size of 40.
	Point2 new_pos(std::floor(edge[MARGIN_LEFT]), std::floor(edge[MARGIN_TOP]));
	Size2 new_size = Size2(std::floor(edge[MARGIN_RIGHT]), std::floor(edge[MARGIN_BOTTOM])) - new_pos;
	Size2 minimum = get_combined_minimum_size();
	// The minimum pushes out only the right and bottom edges and leaves the margins alone. With
	// edges at 10 and 50 and a minimum of 60 the width is 60; once the minimum falls, the next
	// update returns to 40.
	new_size.x = MAX(new_size.x, minimum.x);
	new_size.y = MAX(new_size.y, minimum.y);

	bool pos_changed = new_pos != data.pos;
	bool size_changed = new_size != data.size;
	// Stored before anything is notified, so handlers read the new rect. It also ends recursion: a
	// handler that comes back here without changing the margins or minimum finds the same values
	// and sends nothing.
	data.pos = new_pos;
	data.size = new_size;

	if (size_changed)
		notification(NOTIFICATION_RESIZED);
	if (pos_changed || size_changed) {
		// Emissions nest, so the outer emitter is remembered and put back. The count marks where
		// the ids pushed during this emission begin.
		const CanvasItem *outer = resizes.emitting;
		const int waiting = resizes.later.size();
		resizes.emitting = this;
		item_rect_changed(size_changed);
		resizes.emitting = outer;
		// The pointer is taken only now because pushes during the emission may have moved the
		// storage. Children pushed as A, B, C are turned to C, B, A, and run_later_resizes, taking
		// from the end, then runs A first.
		uint32_t *later = resizes.later.ptr();
		std::reverse(later + waiting, later + resizes.later.size());
		_notify_transform();
	}
	// A move without a resize sends the transform directly. NOTIFICATION_DRAW sends it as well, so
	// a redraw also brings it up to date.
	if (pos_changed && !size_changed)
		_update_canvas_item_transform();
	// Only the outermost resize starts the waiting ones, and not when it was itself started from
	// that list.
	if (--resizes.depth == 0 && !resizes.running_later && !resizes.later.empty())
		run_later_resizes(resizes);
}

/* Moving and resizing. */

void Control::set_pos(const Point2 &p_pos) {
	ERR_FAIL_COND(!_finite(p_pos));
	float rx = _get_parent_range(MARGIN_LEFT);
	float ry = _get_parent_range(MARGIN_TOP);
	// The size comes from the margins rather than data.size, which is not updated outside the
	// tree, so this also works before the control enters it.
	float w0 = _a2s(data.margin[MARGIN_RIGHT], data.anchor[MARGIN_RIGHT], rx) - _a2s(data.margin[MARGIN_LEFT], data.anchor[MARGIN_LEFT], rx);
	float h0 = _a2s(data.margin[MARGIN_BOTTOM], data.anchor[MARGIN_BOTTOM], ry) - _a2s(data.margin[MARGIN_TOP], data.anchor[MARGIN_TOP], ry);
	Size2 minimum = get_combined_minimum_size();
	// The size goes back into the margins after being raised to the minimum. Edges at 10 and 50
	// moved to 30 become 30 and 70; with a minimum of 60 they become 30 and 90, and that width
	// stays in the margins.
	float w = MAX(minimum.x, w0);
	float h = MAX(minimum.y, h0);
	data.margin[MARGIN_LEFT] = _s2a(p_pos.x, data.anchor[MARGIN_LEFT], rx, data.margin[MARGIN_LEFT]);
	data.margin[MARGIN_TOP] = _s2a(p_pos.y, data.anchor[MARGIN_TOP], ry, data.margin[MARGIN_TOP]);
	data.margin[MARGIN_RIGHT] = _s2a(p_pos.x + w, data.anchor[MARGIN_RIGHT], rx, data.margin[MARGIN_RIGHT]);
	data.margin[MARGIN_BOTTOM] = _s2a(p_pos.y + h, data.anchor[MARGIN_BOTTOM], ry, data.margin[MARGIN_BOTTOM]);
	_size_changed();
}

void Control::set_global_pos(const Point2 &p_point) {
	ERR_FAIL_COND(!_finite(p_point));
	Point2 local = p_point;
	// Margins are relative to the parent item, so the point is taken back through that item's
	// global transform. Without a parent item it is used as it is.
	if (data.parent_canvas_item)
		local = data.parent_canvas_item->get_global_transform().affine_inverse().xform(p_point);
	set_pos(local);
}

void Control::set_size(const Size2 &p_size) {
	ERR_FAIL_COND(!_finite(p_size));
	Size2 minimum = get_combined_minimum_size();
	Size2 s(MAX(p_size.x, minimum.x), MAX(p_size.y, minimum.y));
	float rx = _get_parent_range(MARGIN_LEFT);
	float ry = _get_parent_range(MARGIN_TOP);
	// The left and top margins are not rewritten. The far edges are counted from the floored near
	// ones, because _size_changed floors them too: a left edge at 10.6 and a width of 40 put the
	// right edge at 50, and the width comes out as 40.
	float x = _a2s(data.margin[MARGIN_LEFT], data.anchor[MARGIN_LEFT], rx);
	float y = _a2s(data.margin[MARGIN_TOP], data.anchor[MARGIN_TOP], ry);
	data.margin[MARGIN_RIGHT] = _s2a(x + s.x, data.anchor[MARGIN_RIGHT], rx, data.margin[MARGIN_RIGHT]);
	data.margin[MARGIN_BOTTOM] = _s2a(y + s.y, data.anchor[MARGIN_BOTTOM], ry, data.margin[MARGIN_BOTTOM]);
	_size_changed();
}

Rect2 Control::get_window_rect() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Rect2());
	Rect2 r = get_global_rect();
	r.pos += get_viewport()->get_visible_rect().pos;
	return r;
}

/* Rotation, scale and the local transform. */

Matrix32 Control::get_transform() const {
	Matrix32 m;
	if (data.rotation != 0)
		m = Matrix32(data.rotation, data.pos);
	else
		m.elements[2] = data.pos; // a translation alone: no sine to compute
	// Only the axes are scaled, not the origin, so the control's position stays put and it grows
	// or shrinks away from its own top left corner.
	if (data.scale != Vector2(1, 1))
		m.scale_basis(data.scale);
	return m;
}

void Control::_update_canvas_item_transform() {
	VisualServer::get_singleton()->canvas_item_set_transform(get_canvas_item(), get_transform());
}

void Control::_send_transform_changed() {
	// The redraw is what carries the new transform to the visual server, through
	// NOTIFICATION_DRAW; nothing here sends it directly.
	update();
	_notify_transform(); // the local-transform notification with it, unless blocked
}

void Control::set_rotation(float p_radians) {
	ERR_FAIL_COND(!_finite(p_radians));
	data.rotation = p_radians;
	_send_transform_changed();
}

void Control::set_rotation_deg(float p_degrees) {
	set_rotation(Math::deg2rad(p_degrees));
}

float Control::get_rotation_deg() const {
	return Math::rad2deg(data.rotation);
}

void Control::_set_rotation_deg(float p_degrees) {
	WARN_PRINT("Deprecated method Control._set_rotation_deg(): This method was renamed to set_rotation_deg. Please adapt your code accordingly, as the old method will be obsoleted.");
	set_rotation_deg(p_degrees);
}

float Control::_get_rotation_deg() const {
	WARN_PRINT("Deprecated method Control._get_rotation_deg(): This method was renamed to get_rotation_deg. Please adapt your code accordingly, as the old method will be obsoleted.");
	return get_rotation_deg();
}

void Control::set_scale(const Vector2 &p_scale) {
	ERR_FAIL_COND(!_finite(p_scale));
	data.scale = p_scale;
	_send_transform_changed();
}

/* Minimum size. */

Size2 Control::get_minimum_size() const {
	ScriptInstance *si = get_script_instance();
	if (!si)
		return Size2();
	Variant::CallError ce;
	Variant s = si->call(SceneStringNames::get_singleton()->get_minimum_size, nullptr, 0, ce);
	// A script that does not provide the method ends up here as well; the control then has no
	// minimum of its own and only the custom one counts.
	if (ce.error != Variant::CallError::CALL_OK)
		return Size2();
	// The layout floors these into ints: a script's NaN or infinity counts as 0.
	Size2 r = s;
	if (!std::isfinite(r.x))
		r.x = 0;
	if (!std::isfinite(r.y))
		r.y = 0;
	return r;
}

Size2 Control::_combined(const Size2 &p_minimum) const {
	// The larger value wins on each axis separately: a measured 40 by 10 with a custom 20 by 30
	// gives 40 by 30.
	return Size2(MAX(p_minimum.x, data.custom_minimum_size.x), MAX(p_minimum.y, data.custom_minimum_size.y));
}

Size2 Control::get_combined_minimum_size() const {
	// A control whose size does not depend on its children is measured at every call and keeps
	// nothing. The others answer from the kept value until _minimum_size_stale clears it, so any
	// change that affects their measure must reach that method.
	if (!data.minimum_size_from_children)
		return _combined(get_minimum_size());
	if (!data.minimum_size_kept)
		_measure_below();
	return data.minimum_size_kept_value;
}

namespace {

Control *_parent_control_of(const Node *p_node) {
	Node *parent = p_node->get_parent();
	return parent ? parent->cast_to<Control>() : nullptr;
}

Control *parent_counting(const Node *p_node) {
	Control *c = _parent_control_of(p_node);
	return c && c->get_minimum_size_from_children() ? c : nullptr;
}

} // namespace

/* This control and the controls below it whose sizes are made of their
 * children's and not kept, each measured after its children, so that each
 * measure finds its children's sizes kept: a walk that keeps no path, going
 * back up through the parents and on from the child it came from. A
 * script's minimum size, asked on the way, may change the tree: then the
 * sizes the walk did not reach are measured as they are asked. */
void Control::_measure_below() const {
	Control *top = const_cast<Control *>(this);
	Control *at = top;
	int from = 0;
	for (;;) {
		Control *below = nullptr;
		// stale_children spares the scan when no child needs measuring. For a box with two
		// unmeasured containers, the walk goes down to the first and measures it, resumes at index
		// 1 for the second, resumes at index 2, finds none and measures the box.
		for (int i = from; at->data.stale_children > 0 && i < at->get_child_count() && !below; i++) {
			Control *c = at->get_child(i)->cast_to<Control>();
			if (c && c->data.minimum_size_from_children && !c->data.minimum_size_kept)
				below = c;
		}
		if (below) {
			at = below;
			from = 0;
			continue;
		}
		at->data.minimum_size_kept_value = at->_combined(at->get_minimum_size());
		at->data.minimum_size_kept = true;
		at->_count_stale();
		// Asked after the measure, because a script called by it may have moved the control. The
		// walk then goes on from where the control is now, or stops.
		Control *parent = at == top ? nullptr : parent_counting(at);
		if (!parent)
			break;
		from = at->get_index() + 1;
		at = parent;
	}
	// The walk can stop before it returns to the starting control if the tree changed on the way.
	// Measuring it here means get_combined_minimum_size always has a kept value to return.
	if (!top->data.minimum_size_kept) {
		top->data.minimum_size_kept_value = top->_combined(top->get_minimum_size());
		top->data.minimum_size_kept = true;
		top->_count_stale();
	}
}

/* A size is kept only once the sizes it counts are, so the climb ends at
 * the first one not kept: none above it is. */
void Control::_minimum_size_stale() {
	// The start may be a control that keeps no size, such as one measured from its own content; it
	// is passed over and the climb goes on to the parent that counts it. After the first step each
	// control reached does keep a size.
	for (Control *c = this; c; c = parent_counting(c)) {
		if (c->data.minimum_size_from_children) {
			if (!c->data.minimum_size_kept)
				return;
			c->data.minimum_size_kept = false;
			c->_count_stale();
		}
	}
}

void Control::_count_stale() {
	// Keeps this control counted in at most one parent, and only while its size is one made from
	// children and not kept. stale_counted_in remembers which parent that is, so after a move the
	// old count drops and the new one rises. Call it after every change of the kept flag or the
	// parent; repeated calls change nothing.
	Control *in = data.minimum_size_from_children && !data.minimum_size_kept ? _parent_control_of(this) : nullptr;
	if (in == data.stale_counted_in)
		return;
	if (data.stale_counted_in)
		data.stale_counted_in->data.stale_children--;
	if (in)
		in->data.stale_children++;
	data.stale_counted_in = in;
}

Control::~Control() {
	// Children a handler linked after the deletion let go of the others.
	for (int i = 0; i < get_child_count(); i++) {
		// A child still counted here would later decrement a counter in freed memory, so its link
		// is cut. The control then takes itself out of its own parent's count.
		Control *c = get_child(i)->cast_to<Control>();
		if (c && c->data.stale_counted_in == this)
			c->data.stale_counted_in = nullptr;
	}
	if (data.stale_counted_in)
		data.stale_counted_in->data.stale_children--;
}

uint32_t Control::button_group_epoch_now = 1;

void Control::_own_flags_changed() {
	// toplevel_seen holds the flag as it was last time, so a change is noticed by comparison. The
	// counter skips 0 when it wraps, because entering the tree sets a control's own epoch to 0,
	// which must not match the current one.
	const bool toplevel_changed = data.toplevel_seen != is_set_as_toplevel();
	if (toplevel_changed) {
		data.toplevel_seen = is_set_as_toplevel();
		if (++button_group_epoch_now == 0)
			button_group_epoch_now = 1;
	}
	Control *parent = _parent_control_of(this);
	if (!parent)
		return;
	if (parent->get_minimum_size_from_children())
		parent->_minimum_size_stale();
	parent->_child_own_flags_changed(this, toplevel_changed);
}

void Control::set_custom_minimum_size(const Size2 &p_custom) {
	ERR_FAIL_COND(!_finite(p_custom));
	if (p_custom == data.custom_minimum_size)
		return;
	data.custom_minimum_size = p_custom;
	minimum_size_changed();
}

void Control::minimum_size_changed() {
	// Done before the early returns: the kept size is out of date even when no update is queued,
	// whether the control is outside the tree, blocked or already pending.
	_minimum_size_stale();
	if (!is_inside_tree() || data.minimum_size_adjust_blocked || data.minimum_size_update_pending)
		return;
	// Up through the parent controls, each asked as this one is: a climb,
	// not a call a level.
	for (Control *c = this;;) {
		// Each control gets one deferred _update_minimum_size, guarded by its own pending flag. A
		// parent already pending ends the climb, since the climb that marked it has gone on above
		// it; a top-level control ends it because its parent does not lay it out.
		MessageQueue::get_singleton()->push_update_call_once(c, SceneStringNames::get_singleton()->_update_minimum_size, c->data.minimum_size_update_pending);
		if (c->is_toplevel_control() || !c->data.parent_control)
			return;
		c = c->data.parent_control;
		if (!c->is_inside_tree() || c->data.minimum_size_adjust_blocked || c->data.minimum_size_update_pending)
			return;
	}
}

void Control::_update_minimum_size() {
	// Cleared first, even if the control has left the tree: a flag left set would keep
	// minimum_size_changed from ever queueing again. Changes made by the handlers below can also
	// queue a new update.
	data.minimum_size_update_pending = false;
	if (!is_inside_tree())
		return;
	Size2 m = get_combined_minimum_size();
	// The rect is only updated when it is too small. The signal goes out in either case, and a
	// parent Container answers it by queueing a sort, in which a smaller minimum can take effect.
	if (m.x > data.size.x || m.y > data.size.y)
		_size_changed();
	emit_signal(SceneStringNames::get_singleton()->minimum_size_changed);
}

void Control::set_h_size_flags(int p_flags) {
	// The signal makes a parent Container queue a sort, so setting the same flags again must stop
	// here. The vertical flags and the stretch ratio follow the same pattern.
	if (data.h_size_flags == p_flags)
		return;
	data.h_size_flags = p_flags;
	emit_signal(SceneStringNames::get_singleton()->size_flags_changed);
}

void Control::set_v_size_flags(int p_flags) {
	if (data.v_size_flags == p_flags)
		return;
	data.v_size_flags = p_flags;
	emit_signal(SceneStringNames::get_singleton()->size_flags_changed);
}

void Control::set_stretch_ratio(float p_ratio) {
	if (data.stretch_ratio == p_ratio)
		return;
	data.stretch_ratio = p_ratio;
	emit_signal(SceneStringNames::get_singleton()->size_flags_changed);
}

/* Editing hooks. */

Variant Control::edit_get_state() const {
	Dictionary s;
	s["rect"] = get_rect();
	s["rot"] = data.rotation;
	s["scale"] = data.scale;
	return s;
}

void Control::edit_set_state(const Variant &p_state) {
	Dictionary s = p_state;
	Rect2 r = s["rect"];
	set_pos(r.pos);
	set_size(r.size);
	set_rotation(s["rot"]);
	set_scale(s["scale"]);
}

void Control::edit_set_rect(const Rect2 &p_rect) {
	// The rect is in the control's own space, so its origin is scaled and rotated before being
	// added to the position. With a scale of 2 and no rotation, an origin of (5, 0) moves the
	// control by 10; with a quarter turn and a scale of 1, (10, 0) moves it by (0, -10). Position
	// and size are rounded to whole numbers.
	float c = std::cos(data.rotation), s = std::sin(data.rotation);
	Vector2 q(p_rect.pos.x * c * data.scale.x + p_rect.pos.y * s * data.scale.y,
	        -p_rect.pos.x * s * data.scale.x + p_rect.pos.y * c * data.scale.y);
	Point2 pos = data.pos + q;
	set_pos(Point2(std::floor(pos.x + 0.5f), std::floor(pos.y + 0.5f)));
	set_size(Size2(std::floor(p_rect.size.x + 0.5f), std::floor(p_rect.size.y + 0.5f)));
}

/* What the GUI asks of a control. */

bool Control::has_point(const Point2 &p_point) const {
	if (ScriptInstance *si = get_script_instance()) {
		Variant v = p_point;
		const Variant *args[1] = { &v };
		Variant::CallError ce;
		Variant r = si->call(SceneStringNames::get_singleton()->has_point, args, 1, ce);
		// An answer from the script replaces the rectangle test altogether. If the call fails, the
		// test below decides.
		if (ce.error == Variant::CallError::CALL_OK)
			return r;
	}
	// The far edges are excluded: with a width of 100, x may be 0 but not 100, so a point on the
	// border of two adjacent controls belongs to one of them.
	return p_point.x >= 0 && p_point.x < data.size.x && p_point.y >= 0 && p_point.y < data.size.y;
}

void Control::set_drag_forwarding(Control *p_target) {
	// Kept as an id, not a pointer: if the target is deleted, the lookup finds nothing and the
	// drag hooks fall back to this control's own script.
	data.drag_forwarding_target = p_target ? p_target->get_instance_ID() : 0;
}

/* Calls p_method with p_args on the script, answering whether it ran. */
static bool _call_script(Object *p_object, const StringName &p_method, const Variant **p_args, int p_argcount, Variant &r_ret) {
	ScriptInstance *si = p_object->get_script_instance();
	if (!si)
		return false;
	Variant::CallError ce;
	r_ret = si->call(p_method, p_args, p_argcount, ce);
	return ce.error == Variant::CallError::CALL_OK;
}

Variant Control::get_drag_data(const Point2 &p_point) {
	// The three drag hooks ask in the same order: the forwarding target, then the script, then a
	// default, which is an empty value here and a refusal in can_drop_data. The target also
	// receives this control, so it can serve several.
	if (Object *fw = ObjectDB::get_instance(data.drag_forwarding_target))
		return fw->call("get_drag_data_fw", p_point, this);
	Variant p = p_point, r;
	const Variant *args[1] = { &p };
	if (_call_script(this, SceneStringNames::get_singleton()->get_drag_data, args, 1, r))
		return r;
	return Variant();
}

bool Control::can_drop_data(const Point2 &p_point, const Variant &p_data) const {
	if (Object *fw = ObjectDB::get_instance(data.drag_forwarding_target))
		return fw->call("can_drop_data_fw", p_point, p_data, const_cast<Control *>(this));
	Variant p = p_point, r;
	const Variant *args[2] = { &p, &p_data };
	if (_call_script(const_cast<Control *>(this), SceneStringNames::get_singleton()->can_drop_data, args, 2, r))
		return r;
	return false;
}

void Control::drop_data(const Point2 &p_point, const Variant &p_data) {
	if (Object *fw = ObjectDB::get_instance(data.drag_forwarding_target)) {
		fw->call("drop_data_fw", p_point, p_data, this);
		return;
	}
	Variant p = p_point, r;
	const Variant *args[2] = { &p, &p_data };
	_call_script(this, SceneStringNames::get_singleton()->drop_data, args, 2, r);
}

String Control::get_tooltip(const Point2 &p_pos) const {
	(void)p_pos;
	return data.tooltip;
}

Control::CursorShape Control::get_cursor_shape(const Point2 &p_pos) const {
	(void)p_pos;
	return data.default_cursor_shape;
}

void Control::set_disable_visibility_clip(bool p_disable) {
	data.visibility_clip_disabled = p_disable;
	update();
}

/* Focus: the viewport's GUI keeps the owner; these hand over to it. */

void Control::set_focus_mode(FocusMode p_focus_mode) {
	// The focus is given up while the old mode is still in place, so a control in the tree does
	// not go on owning the focus with a mode of FOCUS_NONE.
	if (is_inside_tree() && p_focus_mode == FOCUS_NONE && data.focus_mode != FOCUS_NONE && has_focus())
		release_focus();
	data.focus_mode = p_focus_mode;
}

bool Control::_refused_by_viewport(const char *p_function) const {
	if (unlikely(!is_inside_tree())) {
		_err_print_error(p_function, __FILE__, __LINE__, "Condition ' !is_inside_tree() ' is true.");
		return true;
	}
	// exited is set by NOTIFICATION_EXIT_TREE and cleared on entering. It covers the time when the
	// node still counts as inside the tree but the viewport has already dropped it; accepting a
	// focus or modal request then would leave the viewport holding a control that is going away.
	if (unlikely(data.exited)) {
		_err_print_error(p_function, __FILE__, __LINE__, "Control '" + String(get_name()) + "' has left the tree: the viewport takes it no more.");
		return true;
	}
	return false;
}

void Control::grab_focus() {
	if (_refused_by_viewport("grab_focus"))
		return;
	if (data.focus_mode == FOCUS_NONE)
		return;
	get_viewport()->_gui_control_grab_focus(this);
}

void Control::release_focus() {
	ERR_FAIL_COND(!is_inside_tree());
	if (!has_focus())
		return;
	get_viewport()->_gui_remove_focus();
	update();
}

bool Control::has_focus() const {
	return is_inside_tree() && get_viewport()->_gui_control_has_focus(this);
}

Control *Control::get_focus_owner() const {
	ERR_FAIL_COND_V(!is_inside_tree(), nullptr);
	return get_viewport()->_gui_get_focus_owner();
}

void Control::set_focus_neighbour(Margin p_margin, const NodePath &p_neighbour) {
	ERR_FAIL_INDEX(p_margin, 4);
	data.focus_neighbour[p_margin] = p_neighbour;
}

NodePath Control::get_focus_neighbour(Margin p_margin) const {
	ERR_FAIL_INDEX_V(p_margin, 4, NodePath());
	return data.focus_neighbour[p_margin];
}

/* Focus by tree order. Candidates are the child controls that are visible
 * and not top-level; children of other nodes are never entered. */

static Control *_focus_candidate(Node *p_node) {
	Control *c = p_node->cast_to<Control>();
	return c && c->is_visible() && !c->is_set_as_toplevel() ? c : nullptr;
}

/* The last candidate under p_from, descending; p_from when it has none. */
static Control *_deepest_last_candidate(Control *p_from) {
	for (;;) {
		Control *last = nullptr;
		for (int i = p_from->get_child_count() - 1; i >= 0 && !last; i--)
			last = _focus_candidate(p_from->get_child(i));
		if (!last)
			return p_from;
		p_from = last;
	}
}

/* A walk visits each node of the tree at most once before it comes back to
 * where it started; a start that is no candidate (hidden, say) would never
 * come back, so the walk gives up after that many steps. */
int Control::_focus_walk_limit() const {
	return is_inside_tree() ? get_tree()->get_node_count() + 1 : 1;
}

Control *Control::find_next_valid_focus() const {
	Control *start = const_cast<Control *>(this);
	Control *from = start;
	for (int steps = _focus_walk_limit(); steps >= 0; steps--) {
		// Tree order: the first child, else the next sibling, else the next sibling of the nearest
		// ancestor that has one. In a window W holding A, with a child A1, and then B, the order
		// is W, A, A1, B and back to W.
		Control *next = nullptr;
		for (int i = 0; i < from->get_child_count() && !next; i++)
			next = _focus_candidate(from->get_child(i));

		for (Control *at = from; !next && !at->is_set_as_toplevel();) {
			Control *parent = _parent_control_of(at);
			if (!parent)
				break;
			int first = at->get_position_in_parent() + 1;
			ERR_BREAK(first > parent->get_child_count());
			for (int i = first; i < parent->get_child_count() && !next; i++)
				next = _focus_candidate(parent->get_child(i));
			at = parent;
		}

		// Nothing after: wrap around at the window's root.
		for (Control *c = start; !next && c; c = _parent_control_of(c)) {
			if (c->is_set_as_toplevel())
				next = c;
		}
		// If no top-level control lies above, the window is the control that holds a subwindow or
		// root entry, as set by _enter_canvas_roles. It is tested like any other stop and, if it
		// cannot take the focus, the walk goes on from it.
		for (Control *c = start; !next && c; c = c->data.parent_control) {
			if (c->data.SI || c->data.root_entry)
				next = c;
		}
		if (!next)
			return nullptr;

		// The circle is closed. The start is only an answer if it takes FOCUS_ALL; other modes are
		// walked through here, not stopped at.
		if (next == start)
			return start->data.focus_mode == FOCUS_ALL ? start : nullptr;
		if (next->data.focus_mode == FOCUS_ALL)
			return next;
		from = next;
	}
	return nullptr;
}

Control *Control::find_prev_valid_focus() const {
	Control *start = const_cast<Control *>(this);
	Control *from = start;
	for (int steps = _focus_walk_limit(); steps >= 0; steps--) {
		Control *prev = nullptr;
		Control *parent = _parent_control_of(from);
		// The reverse order: the last descendant of the previous sibling, else the parent. At a
		// top-level control, or one with no parent control, it wraps to the last descendant. In a
		// window W holding A, with a child A1, and then B, going back from B visits A1, A, W and
		// B.
		if (!from->is_set_as_toplevel() && parent) {
			for (int i = from->get_position_in_parent() - 1; i >= 0 && !prev; i--) {
				if (Control *c = _focus_candidate(parent->get_child(i)))
					prev = _deepest_last_candidate(c);
			}
			if (!prev)
				prev = parent;
		} else {
			prev = _deepest_last_candidate(from);
		}

		if (prev == start)
			return start->data.focus_mode == FOCUS_ALL ? start : nullptr;
		if (prev->data.focus_mode == FOCUS_ALL)
			return prev;
		from = prev;
	}
	return nullptr;
}

/* Focus by direction: an explicit neighbour path, followed past controls
 * that cannot take the focus, or else the nearest focusable control beyond
 * this one's edge in that direction within its window. */

static const int FOCUS_NEIGHBOUR_CHAIN_LIMIT = 512;
static const float FOCUS_SEARCH_FAR = 10000000.0f;

/* The corners of p_control's rect in the canvas, clockwise from its origin. */
static void _global_corners(const Control *p_control, Point2 r_corners[4]) {
	Matrix32 xform = p_control->get_global_transform();
	Rect2 r = p_control->get_item_rect();
	r_corners[0] = xform.xform(r.pos);
	r_corners[1] = xform.xform(r.pos + Vector2(r.size.x, 0));
	r_corners[2] = xform.xform(r.pos + r.size);
	r_corners[3] = xform.xform(r.pos + Vector2(0, r.size.y));
}

Control *Control::_get_focus_neighbour(Margin p_margin, int p_count) {
	ERR_FAIL_INDEX_V(p_margin, 4, nullptr);
	// Neighbour paths can form a ring of controls that cannot take the focus, such as two hidden
	// ones naming each other; the count ends the recursion.
	if (p_count >= FOCUS_NEIGHBOUR_CHAIN_LIMIT)
		return nullptr;
	if (!data.focus_neighbour[p_margin].is_empty()) {
		Node *n = get_node(data.focus_neighbour[p_margin]);
		// An explicit path settles the question: if it leads to no node the answer is none, and
		// the search by direction is not tried.
		if (!n)
			return nullptr;
		Control *c = n->cast_to<Control>();
		if (!c)
			ERR_FAIL_V(NULL);
		if (!c->is_hidden() && c->data.focus_mode != FOCUS_NONE)
			return c;
		// A neighbour that cannot take the focus passes the question on.
		return c->_get_focus_neighbour(p_margin, p_count + 1);
	}

	static const Vector2 directions[4] = { Vector2(-1, 0), Vector2(0, -1), Vector2(1, 0), Vector2(0, 1) };
	const Vector2 dir = directions[p_margin];
	Point2 corners[4];
	_global_corners(this, corners);
	// The farthest this control extends in the direction asked. For a control spanning x from 10
	// to 50, going right gives 50 and going left gives -10, which stands for its left edge.
	float reach = -FOCUS_SEARCH_FAR;
	for (const Point2 &p : corners)
		reach = MAX(reach, dir.dot(p));

	Node *window = nullptr;
	for (Node *n = this; n && !window; n = n->get_parent()) {
		Control *c = n->cast_to<Control>();
		if (c && (c->data.SI || c->data.root_entry))
			window = c;
	}
	if (!window)
		return nullptr;
	float closest = FOCUS_SEARCH_FAR;
	Control *result = nullptr;
	_window_find_focus_neighbour(dir, window, corners, reach, closest, &result);
	return result;
}

/* Parents first from p_at, on a path of its own; nested viewports are
 * other windows, and subwindows are searched from their own root. Nothing
 * the search reads calls out. */
void Control::_window_find_focus_neighbour(const Vector2 &p_dir, Node *p_at, const Point2 *p_points, float p_min, float &r_closest_dist, Control **r_closest) {
	auto enter = [&](Node *p_node) {
		if (p_node->cast_to<Viewport>())
			return false;
		Control *c = p_node->cast_to<Control>();
		// The starting window usually holds a subwindow entry itself, so it is exempt; any other
		// such control is left out together with what is below it.
		if (p_node != p_at && c && c->data.SI)
			return false;
		if (c && c != this && c->data.focus_mode == FOCUS_ALL && c->is_visible()) {
			Point2 points[4];
			_global_corners(c, points);
			float nearest = FOCUS_SEARCH_FAR;
			for (const Point2 &p : points)
				nearest = MIN(nearest, p_dir.dot(p));
			// Only controls lying wholly beyond the edge qualify. Going right from 50, one
			// spanning 50 to 90 passes and one spanning 40 to 90 does not. The tolerance is
			// applied in double because in float it would round away at coordinates such as 500.
			if (double(nearest) > double(p_min) - 0.00001) {
				// The distance is the smallest among the sixteen pairs of edges, which is why the
				// corners must be in order around the rect. The comparison is strict, so on a tie
				// the control visited first stays.
				for (int i = 0; i < 4; i++) {
					for (int j = 0; j < 4; j++) {
						Vector2 on_own, on_other;
						float d = Geometry::get_closest_points_between_segments_2d(p_points[i], p_points[(i + 1) % 4], points[j], points[(j + 1) % 4], on_own, on_other);
						if (d < r_closest_dist) {
							r_closest_dist = d;
							*r_closest = c;
						}
					}
				}
			}
		}
		return true;
	};
	p_at->_walk<false>(enter, NodeWalkNoLeave());
}

/* Input, modality and drags. */

void Control::accept_event() {
	if (is_inside_tree())
		get_viewport()->_gui_accept_event();
}

void Control::grab_click_focus() {
	if (_refused_by_viewport("grab_click_focus"))
		return;
	get_viewport()->_gui_grab_click_focus(this);
}

void Control::show_modal(bool p_exclusive) {
	if (_refused_by_viewport("show_modal"))
		return;
	// Only a control with a subwindow entry can become modal, so it must be in the canvas as a
	// top-level control or below a top-level item.
	ERR_FAIL_COND(!data.SI);
	if (is_visible())
		hide(); // takes a visible modal window off the stack
	ERR_FAIL_COND_TEXT(data.MI != nullptr, "data.MI!=__null");
	show();
	raise();
	// The visibility handlers may have taken it out of the tree.
	if (_refused_by_viewport("show_modal"))
		return;
	data.modal_exclusive = p_exclusive;
	data.MI = get_viewport()->_gui_show_modal(this);
	data.modal_frame = OS::get_singleton()->get_frames_drawn();
}

void Control::_modal_stack_remove() {
	ERR_FAIL_COND(!is_inside_tree());
	if (!data.MI)
		return;
	// Both fields are copied and cleared before the viewport is called. If that call leads back
	// here, for instance through a focus handler, MI is already null and the element is not
	// removed twice.
	List<Control *>::Element *element = data.MI;
	uint32_t prev = data.modal_prev_focus_owner;
	data.MI = nullptr;
	data.modal_prev_focus_owner = 0;
	get_viewport()->_gui_remove_from_modal_stack(element, prev);
}

bool Control::is_window_modal_on_top() const {
	if (!is_inside_tree())
		return false;
	return get_viewport()->_gui_is_modal_on_top(this);
}

void Control::force_drag(const Variant &p_data, Control *p_control) {
	if (_refused_by_viewport("force_drag"))
		return;
	ERR_FAIL_COND_SQUEEZED(p_data.get_type() == Variant::NIL);
	get_viewport()->_gui_force_drag(this, p_data, p_control);
}

void Control::set_drag_preview(Control *p_control) {
	if (_refused_by_viewport("set_drag_preview"))
		return;
	get_viewport()->_gui_set_drag_preview(this, p_control);
}

void Control::warp_mouse(const Point2 &p_to_pos) {
	ERR_FAIL_COND(!is_inside_tree());
	get_viewport()->warp_mouse(get_global_transform().xform(p_to_pos));
}

bool Control::is_toplevel_control() const {
	return is_inside_tree() && is_set_as_toplevel() && !data.parent_canvas_item && !data.root_entry;
}

Control *Control::get_root_parent_control() const {
	const Control *root = this;
	// Items that are not controls are passed over. The candidate is recorded before the stop is
	// tested, so the root, modal or top-level control that ends the climb is itself the answer.
	for (const CanvasItem *ci = this; ci; ci = ci->get_parent_item()) {
		const Control *c = ci->cast_to<Control>();
		if (!c)
			continue;
		root = c;
		if (c->data.root_entry || c->data.MI || c->is_toplevel_control())
			break;
	}
	return const_cast<Control *>(root);
}

/* The viewport's lists follow the control in and out of the canvas. */

void Control::_enter_canvas_roles() {
	Viewport *vp = get_viewport();
	ERR_FAIL_COND(!vp);
	// This is the direct parent only, while parent_canvas_item below may be an item that is not a
	// control. Minimum size updates climb through the former and resizes arrive from the latter.
	data.parent_control = get_parent() ? get_parent()->cast_to<Control>() : nullptr;
	// A top-level control connects to no resize signal and keeps no parent item.
	// _exit_canvas_roles relies on this when it decides whether there is anything to disconnect.
	if (is_set_as_toplevel()) {
		data.SI = vp->_gui_add_subwindow_control(this);
		return;
	}
	// The first ancestor that settles it: a node outside the canvas makes a
	// root control, a top-level item a subwindow, a control a child control.
	enum { ROOT,
		SUBWINDOW,
		CHILD } role = ROOT;
	for (Node *n = get_parent(); n; n = n->get_parent()) {
		CanvasItem *ci = n->cast_to<CanvasItem>();
		if (!ci)
			break;
		// Tested before the control check, so a direct child of a top-level control gets a
		// subwindow entry and not the plain child role. It still connects to its parent item below
		// and is resized with it.
		if (ci->is_set_as_toplevel()) {
			role = SUBWINDOW;
			break;
		}
		if (ci->cast_to<Control>()) {
			role = CHILD;
			break;
		}
	}
	if (role == SUBWINDOW)
		data.SI = vp->_gui_add_subwindow_control(this);
	else if (role == ROOT)
		data.root_entry = vp->_gui_add_root_control(this);
	data.parent_canvas_item = get_parent_item();
	const StringName &size_changed = SceneStringNames::get_singleton()->_size_changed;
	if (data.parent_canvas_item)
		data.parent_canvas_item->connect(SceneStringNames::get_singleton()->item_rect_changed, this, size_changed);
	else
		vp->connect(SceneStringNames::get_singleton()->size_changed, this, size_changed);
}

void Control::_exit_canvas_roles() {
	Viewport *vp = get_viewport();
	ERR_FAIL_COND(!vp);
	const StringName &size_changed = SceneStringNames::get_singleton()->_size_changed;
	// parent_canvas_item tells which of the two connections was made on entering, so it must still
	// be set at this point. Each list entry below is cleared once handed back, so it cannot be
	// used again after its element is gone.
	if (data.parent_canvas_item) {
		data.parent_canvas_item->disconnect(SceneStringNames::get_singleton()->item_rect_changed, this, size_changed);
		data.parent_canvas_item = nullptr;
	} else if (!is_set_as_toplevel()) {
		vp->disconnect(SceneStringNames::get_singleton()->size_changed, this, size_changed);
	}
	if (data.MI) {
		vp->_gui_remove_modal_control(data.MI);
		data.MI = nullptr;
	}
	if (data.SI) {
		vp->_gui_remove_subwindow_control(data.SI);
		data.SI = nullptr;
	}
	if (data.root_entry) {
		vp->_gui_remove_root_control(data.root_entry);
		data.root_entry = nullptr;
	}
	data.parent_control = nullptr;
	data.parent_canvas_item = nullptr;
}

void Control::add_child_notify(Node *p_child) {
	_minimum_size_stale();
	Control *child = p_child->cast_to<Control>();
	if (child)
		child->_count_stale();
	// A child with a theme of its own keeps it. Any other takes the theme owner found from here,
	// and remove_child_notify takes it away again on leaving.
	if (!child || child->data.theme.is_valid())
		return;
	if (Control *owner = _get_theme_owner())
		child->_propagate_theme_changed(child, owner, true);
}

void Control::remove_child_notify(Node *p_child) {
	_minimum_size_stale();
	Control *child = p_child->cast_to<Control>();
	if (!child || child->data.theme.is_valid() || !child->_get_theme_owner())
		return;
	child->_propagate_theme_changed(child, nullptr, true);
}

void Control::removed_child_notify(Node *p_child) {
	// _count_stale looks at the current parent, so it has to wait until the child has been
	// detached; in remove_child_notify it could still find this control and leave the count as it
	// was.
	if (Control *child = p_child->cast_to<Control>())
		child->_count_stale(); // no longer counted here
}

void Control::_notification(int p_what) {
	const SceneStringNames *ssn = SceneStringNames::get_singleton();
	switch (p_what) {
		case MainLoop::NOTIFICATION_WM_UNFOCUS_REQUEST: {
			if (get_viewport())
				get_viewport()->_gui_unfocus_control(this);
		} break;
		case NOTIFICATION_ENTER_TREE: {
			data.exited = false;
			data.button_group_epoch = 0;
			// Outside the tree _size_changed returns at once, so this is where margins and anchors
			// set beforehand first become a position and size.
			_size_changed();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			data.exited = true;
			if (get_viewport())
				get_viewport()->_gui_remove_control(this);
		} break;
		case NOTIFICATION_MOVED_IN_PARENT: {
			if (data.parent_control)
				data.parent_control->update();
			update();
			if (data.SI)
				get_viewport()->_gui_set_subwindow_order_dirty();
			if (data.root_entry)
				get_viewport()->_gui_set_root_order_dirty();
		} break;
		case NOTIFICATION_DRAW: {
			_update_canvas_item_transform();
			VisualServer::get_singleton()->canvas_item_set_custom_rect(get_canvas_item(), !data.visibility_clip_disabled, Rect2(Point2(), data.size));
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			// A parent may count only its children shown in the tree.
			_own_flags_changed();
			// Hiding lets go of the viewport's GUI state and the modal stack, then reports a
			// minimum size change so that the parents can measure again. Showing only recomputes
			// the rect.
			if (!is_visible()) {
				if (get_viewport())
					get_viewport()->_gui_hid_control(this);
				if (is_inside_tree()) {
					_modal_stack_remove();
					minimum_size_changed();
				}
			} else {
				_size_changed();
			}
		} break;
		case NOTIFICATION_ENTER_CANVAS: {
			_enter_canvas_roles();
		} break;
		case NOTIFICATION_EXIT_CANVAS: {
			_exit_canvas_roles();
		} break;
		case NOTIFICATION_RESIZED: {
			emit_signal(ssn->resized);
		} break;
		case NOTIFICATION_MOUSE_ENTER: {
			emit_signal(ssn->mouse_enter);
		} break;
		case NOTIFICATION_MOUSE_EXIT: {
			emit_signal(ssn->mouse_exit);
		} break;
		case NOTIFICATION_FOCUS_ENTER: {
			emit_signal(ssn->focus_enter);
			update();
		} break;
		case NOTIFICATION_FOCUS_EXIT: {
			emit_signal(ssn->focus_exit);
			update();
		} break;
		case NOTIFICATION_THEME_CHANGED: {
			_minimum_size_stale();
			update();
		} break;
		case NOTIFICATION_MODAL_CLOSE: {
			emit_signal(ssn->modal_close);
		} break;
	}
}
