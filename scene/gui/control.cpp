/* The control's position and size, its registration with the viewport's GUI
 * as it enters and leaves the canvas, and the focus, modal and drag calls it
 * hands to its viewport. */
#include "scene/gui/control.h"

#include "core/object_type_db.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "scene/main/viewport.h"
#include "scene/resources/theme.h"

void Control::set_pos(const Point2 &p_pos) {
	pos = p_pos;
	_notify_transform();
}

void Control::set_global_pos(const Point2 &p_point) {
	Matrix32 pi;
	if (get_parent_item())
		pi = get_parent_item()->get_global_transform().affine_inverse();
	set_pos(pi.xform(p_point));
}

void Control::set_size(const Size2 &p_size) {
	if (size == p_size)
		return;
	size = p_size;
	emit_signal("resized");
}

void Control::set_anchor_and_margin(Margin p_margin, AnchorType p_anchor, float p_pos) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	anchor[p_margin] = p_anchor;
	margin[p_margin] = p_pos;
}

bool Control::has_point(const Point2 &p_point) const {
	return Rect2(Point2(), get_size()).has_point(p_point);
}

Variant Control::get_drag_data(const Point2 &p_point) {
	(void)p_point;
	return Variant();
}

bool Control::can_drop_data(const Point2 &p_point, const Variant &p_data) const {
	(void)p_point;
	(void)p_data;
	return false;
}

void Control::drop_data(const Point2 &p_point, const Variant &p_data) {
	(void)p_point;
	(void)p_data;
}

String Control::get_tooltip(const Point2 &p_pos) const {
	(void)p_pos;
	return String();
}

int Control::get_cursor_shape(const Point2 &p_pos) const {
	(void)p_pos;
	return OS::CURSOR_ARROW;
}

/* Focus. */

void Control::set_focus_mode(FocusMode p_focus_mode) {
	if (is_inside_tree() && p_focus_mode == FOCUS_NONE && data.focus_mode != FOCUS_NONE && has_focus())
		release_focus();
	data.focus_mode = p_focus_mode;
}

void Control::grab_focus() {
	ERR_FAIL_COND(!is_inside_tree());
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
	ERR_FAIL_INDEX((int)p_margin, 4);
	data.focus_neighbour[p_margin] = p_neighbour;
}

NodePath Control::get_focus_neighbour(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, NodePath());
	return data.focus_neighbour[p_margin];
}

void Control::_collect_focusable(Node *p_from, Vector<Control *> &r_list) const {
	Control *c = p_from->cast_to<Control>();
	if (c && c->data.focus_mode == FOCUS_ALL && c->is_visible())
		r_list.push_back(c);
	for (int i = 0; i < p_from->get_child_count(); i++)
		_collect_focusable(p_from->get_child(i), r_list);
}

/* Until the GUI controls bring keyboard navigation these walk the
 * viewport's controls in tree order, wrapping around. */
Control *Control::find_next_valid_focus() const {
	Vector<Control *> list;
	_collect_focusable(get_viewport(), list);
	int at = list.find(const_cast<Control *>(this));
	for (int i = 1; i <= list.size(); i++) {
		Control *c = list[(at + i) % list.size()];
		if (c != this)
			return c;
	}
	return nullptr;
}

Control *Control::find_prev_valid_focus() const {
	Vector<Control *> list;
	_collect_focusable(get_viewport(), list);
	int at = list.find(const_cast<Control *>(this));
	if (at < 0)
		at = 0;
	for (int i = 1; i <= list.size(); i++) {
		Control *c = list[(at - i + list.size() * 2) % list.size()];
		if (c != this)
			return c;
	}
	return nullptr;
}

Control *Control::_get_focus_neighbour(Margin p_margin, int p_count) {
	ERR_FAIL_INDEX_V((int)p_margin, 4, nullptr);
	if (p_count >= MAX_NESTING_DEPTH)
		return nullptr;
	if (data.focus_neighbour[p_margin].is_empty())
		return nullptr;
	Node *n = get_node(data.focus_neighbour[p_margin]);
	Control *c = n ? n->cast_to<Control>() : nullptr;
	if (!c)
		return nullptr;
	if (c->is_visible() && c->data.focus_mode != FOCUS_NONE)
		return c;
	// A neighbour that cannot take the focus passes the question on.
	return c->_get_focus_neighbour(p_margin, p_count + 1);
}

/* Input, modality and drags. */

void Control::accept_event() {
	if (is_inside_tree())
		get_viewport()->_gui_accept_event();
}

void Control::grab_click_focus() {
	ERR_FAIL_COND(!is_inside_tree());
	get_viewport()->_gui_grab_click_focus(this);
}

void Control::show_modal(bool p_exclusive) {
	ERR_FAIL_COND(!is_inside_tree());
	ERR_FAIL_COND(!data.SI);
	ERR_FAIL_COND_TEXT(data.MI != nullptr, "data.MI!=__null");
	show();
	raise();
	data.modal_exclusive = p_exclusive;
	data.MI = get_viewport()->_gui_show_modal(this);
	data.modal_frame = OS::get_singleton()->get_frames_drawn();
}

void Control::_modal_stack_remove() {
	ERR_FAIL_COND(!is_inside_tree());
	if (!data.MI)
		return;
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
	ERR_FAIL_COND(!is_inside_tree());
	get_viewport()->_gui_force_drag(this, p_data, p_control);
}

void Control::set_drag_preview(Control *p_control) {
	ERR_FAIL_COND(!is_inside_tree());
	get_viewport()->_gui_set_drag_preview(this, p_control);
}

void Control::warp_mouse(const Point2 &p_to_pos) {
	ERR_FAIL_COND(!is_inside_tree());
	get_viewport()->warp_mouse(get_global_transform_with_canvas().xform(p_to_pos));
}

Control *Control::get_root_parent_control() const {
	const Control *root = this;
	for (const CanvasItem *ci = this; ci; ci = ci->get_parent_item()) {
		const Control *c = ci->cast_to<Control>();
		if (!c)
			continue;
		root = c;
		if (c->data.RI || c->data.SI || c->is_set_as_toplevel())
			break;
	}
	return const_cast<Control *>(root);
}

Ref<StyleBox> Control::get_stylebox(const StringName &p_name, const StringName &p_type) const {
	StringName type = p_type == StringName() ? StringName(get_type_name()) : p_type;
	Ref<Theme> theme = Theme::get_default();
	Ref<StyleBox> style;
	if (theme.is_valid())
		style = theme->get_stylebox(p_name, type);
	if (style.is_null())
		style = Ref<StyleBox>(memnew(StyleBoxEmpty));
	return style;
}

/* The viewport's lists follow the control in and out of the canvas. */

void Control::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_CANVAS: {
			Viewport *vp = get_viewport();
			ERR_FAIL_COND(!vp);
			if (is_set_as_toplevel()) {
				data.SI = vp->_gui_add_subwindow_control(this);
			} else {
				CanvasItem *parent = get_parent_item();
				if (!parent || !parent->cast_to<Control>())
					data.RI = vp->_gui_add_root_control(this);
			}
		} break;
		case NOTIFICATION_EXIT_CANVAS: {
			Viewport *vp = get_viewport();
			ERR_FAIL_COND(!vp);
			if (data.MI) {
				vp->_gui_remove_modal_control(data.MI);
				data.MI = nullptr;
			}
			if (data.SI) {
				vp->_gui_remove_subwindow_control(data.SI);
				data.SI = nullptr;
			}
			if (data.RI) {
				vp->_gui_remove_root_control(data.RI);
				data.RI = nullptr;
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (get_viewport())
				get_viewport()->_gui_remove_control(this);
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			if (!is_visible()) {
				if (get_viewport())
					get_viewport()->_gui_hid_control(this);
				if (is_inside_tree())
					_modal_stack_remove();
			}
		} break;
		case MainLoop::NOTIFICATION_WM_UNFOCUS_REQUEST: {
			if (get_viewport())
				get_viewport()->_gui_unfocus_control(this);
		} break;
		case NOTIFICATION_MOVED_IN_PARENT: {
			if (!get_viewport())
				break;
			if (data.RI)
				get_viewport()->_gui_set_root_order_dirty();
			if (data.SI)
				get_viewport()->_gui_set_subwindow_order_dirty();
		} break;
	}
}

void Control::_bind_methods() {
	ObjectTypeDB::bind_method("set_pos", &Control::set_pos);
	ObjectTypeDB::bind_method("get_pos", &Control::get_pos);
	ObjectTypeDB::bind_method("set_size", &Control::set_size);
	ObjectTypeDB::bind_method("get_size", &Control::get_size);
	ObjectTypeDB::bind_method("set_ignore_mouse", &Control::set_ignore_mouse);
	ObjectTypeDB::bind_method("is_ignoring_mouse", &Control::is_ignoring_mouse);
	ObjectTypeDB::bind_method("set_stop_mouse", &Control::set_stop_mouse);
	ObjectTypeDB::bind_method("is_stopping_mouse", &Control::is_stopping_mouse);
	ObjectTypeDB::bind_method("grab_focus", &Control::grab_focus);
	ObjectTypeDB::bind_method("release_focus", &Control::release_focus);
	ObjectTypeDB::bind_method("has_focus", &Control::has_focus);
	ObjectTypeDB::bind_method("accept_event", &Control::accept_event);
	ObjectTypeDB::add_property("Control", PropertyInfo(Variant::BOOL, "focus/ignore_mouse"), "set_ignore_mouse", "is_ignoring_mouse");
	ObjectTypeDB::add_property("Control", PropertyInfo(Variant::BOOL, "focus/stop_mouse"), "set_stop_mouse", "is_stopping_mouse");
	ObjectTypeDB::add_signal("Control", MethodInfo("resized"));
	ObjectTypeDB::add_signal("Control", MethodInfo("input_event", PropertyInfo(Variant::INPUT_EVENT, "ev")));
}
