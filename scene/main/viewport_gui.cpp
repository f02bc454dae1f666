/* The viewport's GUI: the control lists, the hit test, the dispatch of
 * input to controls with hover and drags, focus, the modal stack and the
 * tooltip. Controls are held by instance id wherever a handler may free
 * them, and looked up again after each call. */
#include "scene/main/viewport.h"

#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "scene/gui/control.h"
#include "scene/gui/label.h"
#include "scene/gui/panel.h"
#include "scene/main/node_walk.h"
#include "scene/main/scene_main_loop.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

/* The GUI's tooltip panel and label: their own types and nothing else, so
 * a theme can style them apart from other panels and labels. */
class TooltipPanel : public Panel {
	OBJ_TYPE(TooltipPanel, Panel);

public:
	TooltipPanel() {}
};

class TooltipLabel : public Label {
	OBJ_TYPE(TooltipLabel, Label);

public:
	TooltipLabel() {}
};

/* The GUI's control lists. Controls hold the elements handed back and give
 * them back on removal; the lists own nothing. */

List<Control *>::Element *Viewport::_gui_add_root_control(Control *p_control) {
	gui.roots_order_dirty = true;
	return gui.roots.push_back(p_control);
}

List<Control *>::Element *Viewport::_gui_add_subwindow_control(Control *p_control) {
	gui.subwindow_order_dirty = true;
	return gui.subwindows.push_back(p_control);
}

void Viewport::_gui_remove_root_control(List<Control *>::Element *p_root_entry) {
	gui.roots.erase(p_root_entry);
}

void Viewport::_gui_remove_subwindow_control(List<Control *>::Element *SI) {
	gui.subwindows.erase(SI);
}

/* A list in order already, as one whose controls entered the tree in its
 * order is, is only checked, neighbour by neighbour: a sort compares controls
 * far apart in the list, and in a deep chain each such comparison climbs the
 * levels between them. */
static void _sort_in_tree_order(List<Control *> &p_list) {
	const Control::CComparator less;
	for (List<Control *>::Element *E = p_list.front(); E && E->next(); E = E->next()) {
		if (less(E->next()->get(), E->get())) {
			p_list.sort_custom<Control::CComparator>();
			return;
		}
	}
}

void Viewport::_gui_sort_roots() {
	if (!gui.roots_order_dirty)
		return;
	_sort_in_tree_order(gui.roots);
	gui.roots_order_dirty = false;
}

void Viewport::_gui_sort_subwindows() {
	if (!gui.subwindow_order_dirty)
		return;
	_sort_in_tree_order(gui.modal_stack);
	_sort_in_tree_order(gui.subwindows);
	gui.subwindow_order_dirty = false;
}

void Viewport::_gui_sort_modal_stack() {
	_sort_in_tree_order(gui.modal_stack);
}

/* The hit test: subwindows from the top, then roots from the top, each
 * searched from its last child down. */

Control *Viewport::_gui_find_control(const Point2 &p_global) {
	find_preview = _gui_get_drag_preview();
	_gui_sort_subwindows();
	for (List<Control *>::Element *E = gui.subwindows.back(); E; E = E->prev()) {
		Control *ret = _gui_find_control_below(E->get(), p_global);
		if (ret)
			return ret;
	}
	_gui_sort_roots();
	for (List<Control *>::Element *E = gui.roots.back(); E; E = E->prev()) {
		Control *ret = _gui_find_control_below(E->get(), p_global);
		if (ret)
			return ret;
	}
	return nullptr;
}

Control *Viewport::_gui_find_control_below(Control *p_top, const Point2 &p_global) {
	// Visible: not hidden itself, and its parent item (if any) visible.
	if (p_top->is_hidden())
		return nullptr;
	CanvasItem *pci = p_top->get_parent_item();
	if (pci ? !pci->is_visible() : !p_top->is_inside_tree())
		return nullptr;
	Matrix32 xform = pci ? pci->get_global_transform_with_canvas() : p_top->get_canvas_transform();
	return _gui_find_control_at_pos(p_top, p_global, xform, gui.focus_inv_xform);
}

/* The point in the space of p_xform (whose basis determinant is p_det, not
 * zero): the affine inverse applied without building it, as the hit test
 * needs the inverse itself only for the control it returns. */
static _FORCE_INLINE_ Vector2 _local_point(const Matrix32 &p_xform, real_t p_det, const Vector2 &p_point) {
	Vector2 d = p_point - p_xform.elements[2];
	const Vector2 &x = p_xform.elements[0];
	const Vector2 &y = p_xform.elements[1];
	real_t idet = 1.0f / p_det;
	return Vector2((d.x * y.y - d.y * y.x) * idet, (x.x * d.y - x.y * d.x) * idet);
}

namespace {

/* An item on the hit test's path: its transform in the canvas and the next
 * of its children to test, last to first. */
struct HitStep {
	CanvasItem *item;
	Control *control;
	Matrix32 xform;
	real_t det;
	int next;
};

} // namespace

/* The topmost control under the point, children before their parent, the
 * last child first, on a path of its own instead of a call a level; an item
 * without children to test takes no step of it. */
Control *Viewport::_gui_find_control_at_pos(CanvasItem *p_node, const Point2 &p_global, const Matrix32 &p_xform, Matrix32 &r_inv_xform) {
	// A canvas item is never a viewport (a viewport is a plain node), so the
	// only items to pass over are hidden ones.
	auto enter = [&](CanvasItem *p_item, const Matrix32 &p_parent_xform, HitStep &r_step) {
		if (p_item->is_hidden())
			return false;
		r_step.xform = p_parent_xform * p_item->get_transform();
		r_step.det = r_step.xform.basis_determinant();
		if (r_step.det == 0)
			return false; // a zero scale: nothing of it can be hit
		Control *c = p_item->cast_to<Control>();
		if (c && c->clips_input() && !c->has_point(_local_point(r_step.xform, r_step.det, p_global)))
			return false;
		r_step.item = p_item;
		r_step.control = c;
		r_step.next = p_item != gui.tooltip_popup ? p_item->get_child_count() - 1 : -1;
		return true;
	};
	// An item is tested once its children are.
	auto hit = [&](const HitStep &p_step) {
		Control *c = p_step.control;
		if (!c || c->is_ignoring_mouse())
			return false;
		if (!c->has_point(_local_point(p_step.xform, p_step.det, p_global)))
			return false;
		if (find_preview && (c == find_preview || find_preview->is_a_parent_of(c)))
			return false;
		r_inv_xform = p_step.xform.affine_inverse();
		return true;
	};
	HitStep top;
	if (!enter(p_node, p_xform, top))
		return nullptr;
	if (top.next < 0)
		return hit(top) ? top.control : nullptr;
	WalkStack<HitStep> path;
	HitStep *step = path.push(top);
	while (step) {
		if (step->next < 0) {
			if (hit(*step))
				return step->control;
			step = path.pop();
			continue;
		}
		// A script's has_point may have changed the children meanwhile.
		const int i = step->next--;
		Node *child = i < step->item->get_child_count() ? step->item->get_child(i) : nullptr;
		CanvasItem *ci = child ? child->cast_to<CanvasItem>() : nullptr;
		HitStep below;
		if (!ci || ci->is_set_as_toplevel() || !enter(ci, step->xform, below))
			continue;
		// Should the path not grow (the allocator reports it), the item's
		// children are passed over.
		HitStep *pushed = below.next >= 0 ? path.push(below) : nullptr;
		if (pushed)
			step = pushed;
		else if (hit(below))
			return below.control;
	}
	return nullptr;
}

/* Delivery to a control and up through its parent items. The visited
 * control is held by instance id: a handler may free it (at once, or, while
 * the control is busy, once the delivery is over: either ends the walk). */

void Viewport::_gui_call_input(Control *p_control, const InputEvent &p_input) {
	InputEvent ev = p_input;
	bool is_wheel = ev.type == InputEvent::MOUSE_BUTTON && ev.mouse_button.button_index >= BUTTON_WHEEL_UP && ev.mouse_button.button_index <= BUTTON_WHEEL_RIGHT;
	const SceneStringNames *ssn = SceneStringNames::get_singleton();

	CanvasItem *ci = p_control;
	while (ci) {
		Control *control = ci->cast_to<Control>();
		if (control) {
			uint32_t id = control->get_instance_ID();
			control->call_multilevel(ssn->_input_event, ev);
			Object *obj = ObjectDB::get_instance(id);
			control = obj && !obj->_is_deletion_put_off() ? obj->cast_to<Control>() : nullptr;
			if (!control || gui.key_event_accepted || !control->is_inside_tree())
				break;
			control->emit_signal(ssn->input_event, ev);
			obj = ObjectDB::get_instance(id);
			control = obj && !obj->_is_deletion_put_off() ? obj->cast_to<Control>() : nullptr;
			if (!control || !control->is_inside_tree() || control->is_set_as_toplevel() || gui.key_event_accepted)
				break;
			if (!is_wheel && control->is_stopping_mouse() && (ev.type == InputEvent::MOUSE_BUTTON || ev.type == InputEvent::MOUSE_MOTION))
				break;
			ci = control;
		}
		if (ci->is_set_as_toplevel())
			break;
		ev = ev.xform_by(ci->get_transform());
		ci = ci->get_parent_item();
	}
}

/* Modals and input. */

void Viewport::_gui_close_modal(Control *p_top) {
	p_top->notification(Control::NOTIFICATION_MODAL_CLOSE);
	p_top->_modal_stack_remove();
	p_top->hide();
}

bool Viewport::_gui_modal_press(const Point2 &p_mpos) {
	_gui_sort_modal_stack();
	while (!gui.modal_stack.empty()) {
		Control *top = gui.modal_stack.back()->get();
		Vector2 pos = top->get_global_transform_with_canvas().affine_inverse().xform(p_mpos);
		if (top->has_point(pos))
			break;
		if (top->data.modal_exclusive || top->data.modal_frame == OS::get_singleton()->get_frames_drawn())
			return false; // the press is swallowed
		_gui_close_modal(top);
		if (!gui.modal_stack.empty() && gui.modal_stack.back()->get() == top)
			break; // it did not leave: the walk would never end
	}
	return true;
}

bool Viewport::_gui_modal_excludes(Control *p_over) const {
	if (gui.modal_stack.empty())
		return false;
	Control *top = gui.modal_stack.back()->get();
	return top != p_over && !top->is_a_parent_of(p_over);
}

Control *Viewport::_gui_get_drag_preview() const {
	if (!gui.drag_preview)
		return nullptr;
	Object *obj = ObjectDB::get_instance(gui.drag_preview);
	return obj ? obj->cast_to<Control>() : nullptr;
}

void Viewport::_gui_delete_drag_preview() {
	Control *preview = _gui_get_drag_preview();
	gui.drag_preview = 0;
	if (preview)
		memdelete(preview);
}

void Viewport::_gui_drop(Control *p_target, const Point2 &p_local) {
	if (p_target && p_target->can_drop_data(p_local, gui.drag_data))
		p_target->drop_data(p_local, gui.drag_data);
	gui.drag_data = Variant();
	_gui_delete_drag_preview();
	_propagate_viewport_notification(this, NOTIFICATION_DRAG_END);
}

static Control *_control_by_id(uint32_t p_id) {
	Object *obj = p_id ? ObjectDB::get_instance(p_id) : nullptr;
	return obj ? obj->cast_to<Control>() : nullptr;
}

void Viewport::_gui_input_event(InputEvent p_event) {
	if (p_event.ID == gui.cancelled_input_ID)
		return;
	SceneTree *tree = get_tree();
	const SceneStringNames *ssn = SceneStringNames::get_singleton();

	switch (p_event.type) {
		case InputEvent::MOUSE_BUTTON: {
			gui.key_event_accepted = false;
			InputEventMouseButton &mb = p_event.mouse_button;
			Point2 mpos(mb.x, mb.y);

			if (input_flag(mb.pressed)) {
				if (!gui.mouse_focus || mb.button_index == gui.mouse_focus_button) {
					if (!_gui_modal_press(mpos)) {
						tree->set_input_as_handled();
						return;
					}
					gui.mouse_focus = _gui_find_control(mpos);
					gui.mouse_focus_button = mb.button_index;
					if (!gui.mouse_focus)
						return;
					if (mb.button_index == BUTTON_LEFT) {
						gui.drag_accum = Vector2();
						gui.drag_attempted = false;
					}
				}

				Point2 pos = gui.focus_inv_xform.xform(mpos);
				_set_input_point(mpos, mb.global_x, mb.global_y);
				_set_input_point(pos, mb.x, mb.y);

				if (gui.mouse_focus->get_focus_mode() != Control::FOCUS_NONE && gui.mouse_focus != gui.key_focus && mb.button_index == BUTTON_LEFT)
					gui.mouse_focus->grab_focus();
				if (gui.mouse_focus && gui.mouse_focus->can_process())
					_gui_call_input(gui.mouse_focus, p_event);

				tree->call_group(SceneTree::GROUP_CALL_REALTIME, names.windows, names._cancel_input_ID, p_event.ID);
				tree->set_input_as_handled();

				if (gui.drag_data.get_type() != Variant::NIL && mb.button_index == BUTTON_LEFT)
					_gui_drop(gui.mouse_focus, pos); // a click ends a drag begun without the button
				_gui_cancel_tooltip();
			} else {
				if (gui.drag_data.get_type() != Variant::NIL && mb.button_index == BUTTON_LEFT)
					_gui_drop(gui.mouse_over, gui.focus_inv_xform.xform(mpos));
				if (!gui.mouse_focus)
					return;

				_set_input_point(mpos, mb.global_x, mb.global_y);
				_set_input_point(gui.focus_inv_xform.xform(mpos), mb.x, mb.y);
				if (gui.mouse_focus->can_process())
					_gui_call_input(gui.mouse_focus, p_event);
				if (mb.button_index == gui.mouse_focus_button) {
					gui.mouse_focus = nullptr;
					gui.mouse_focus_button = -1;
				}
				tree->call_group(SceneTree::GROUP_CALL_REALTIME, names.windows, names._cancel_input_ID, p_event.ID);
				tree->set_input_as_handled();
			}
		} break;

		case InputEvent::MOUSE_MOTION: {
			gui.key_event_accepted = false;
			InputEventMouseMotion &mm = p_event.mouse_motion;
			Point2 mpos(mm.x, mm.y);
			gui.last_mouse_pos = mpos;

			if (!gui.drag_attempted && gui.mouse_focus && (mm.button_mask & BUTTON_MASK_LEFT)) {
				gui.drag_accum += Point2(mm.relative_x, mm.relative_y);
				if (gui.drag_accum.length() > 10) {
					gui.drag_data = gui.mouse_focus->get_drag_data(gui.focus_inv_xform.xform(mpos) - gui.drag_accum);
					gui.drag_attempted = true;
					if (gui.drag_data.get_type() != Variant::NIL) {
						gui.mouse_focus = nullptr;
						_propagate_viewport_notification(this, NOTIFICATION_DRAG_BEGIN);
					}
				}
			}

			Control *over = gui.mouse_focus ? gui.mouse_focus : _gui_find_control(mpos);
			if (gui.drag_data.get_type() == Variant::NIL && over && _gui_modal_excludes(over))
				return;

			uint32_t over_id = over ? over->get_instance_ID() : 0;
			if (over != gui.mouse_over) {
				if (gui.mouse_over)
					gui.mouse_over->notification(Control::NOTIFICATION_MOUSE_EXIT);
				_gui_cancel_tooltip();
				over = _control_by_id(over_id); // the exit handler may have freed it
				if (over)
					over->notification(Control::NOTIFICATION_MOUSE_ENTER);
				over = _control_by_id(over_id);
				gui.mouse_over = over && over->is_inside_tree() ? over : nullptr;
				over = gui.mouse_over;
			}
			Control *preview = _gui_get_drag_preview();
			if (preview)
				preview->set_pos(mpos);
			if (!over) {
				OS::get_singleton()->set_cursor_shape(OS::CURSOR_ARROW);
				return;
			}

			Matrix32 localizer = over->get_global_transform_with_canvas().affine_inverse();
			Point2 pos = localizer.xform(mpos);
			Vector2 speed = localizer.basis_xform(Vector2(mm.speed_x, mm.speed_y));
			Vector2 rel = localizer.basis_xform(Vector2(mm.relative_x, mm.relative_y));
			_set_input_point(mpos, mm.global_x, mm.global_y);
			mm.speed_x = speed.x;
			mm.speed_y = speed.y;
			_set_input_point(rel, mm.relative_x, mm.relative_y);

			if (mm.button_mask == 0) {
				bool can_tooltip = !_gui_modal_excludes(over);
				bool is_tooltip_shown = false;
				if (gui.tooltip_popup) {
					if (can_tooltip) {
						// After the source was hidden the text is the one under the mouse.
						Control *source = gui.tooltip ? gui.tooltip : over;
						String text = over->get_tooltip(source->get_global_transform().xform_inv(mpos));
						if (text.length() == 0)
							_gui_cancel_tooltip();
						else if (gui.tooltip_label && text == gui.tooltip_label->get_text())
							is_tooltip_shown = true;
					} else {
						_gui_cancel_tooltip();
					}
				}
				if (can_tooltip && !is_tooltip_shown) {
					gui.tooltip = over;
					gui.tooltip_pos = mpos;
					gui.tooltip_timer = gui.tooltip_delay;
				}
			}

			_set_input_point(pos, mm.x, mm.y);
			int shape = over->get_cursor_shape(pos);
			OS::get_singleton()->set_cursor_shape(shape >= 0 && shape < OS::CURSOR_MAX ? (OS::CursorShape)shape : OS::CURSOR_ARROW);

			if (over->can_process())
				_gui_call_input(over, p_event);
			tree->set_input_as_handled();

			over = _control_by_id(over_id);
			if (over && gui.drag_data.get_type() != Variant::NIL && (mm.button_mask & BUTTON_MASK_LEFT)) {
				bool can_drop = over->can_drop_data(pos, gui.drag_data);
				OS::get_singleton()->set_cursor_shape(can_drop ? OS::CURSOR_CAN_DROP : OS::CURSOR_FORBIDDEN);
			}
		} break;

		case InputEvent::ACTION:
		case InputEvent::JOYSTICK_BUTTON:
		case InputEvent::JOYSTICK_MOTION:
		case InputEvent::KEY: {
			if (gui.key_focus && !gui.key_focus->is_visible())
				gui.key_focus->release_focus();

			if (gui.key_focus) {
				gui.key_event_accepted = false;
				if (gui.key_focus->can_process()) {
					gui.key_focus->call_multilevel(ssn->_input_event, p_event);
					if (gui.key_focus)
						gui.key_focus->emit_signal(ssn->input_event, p_event);
				}
				if (gui.key_event_accepted) {
					tree->set_input_as_handled();
					return;
				}
			}

			if (p_event.is_pressed() && p_event.is_action("ui_cancel") && !gui.modal_stack.empty()) {
				_gui_sort_modal_stack();
				Control *top = gui.modal_stack.back()->get();
				if (!top->data.modal_exclusive)
					_gui_close_modal(top);
			}

			if (gui.key_focus && p_event.is_pressed()) {
				Control *next = nullptr;
				if (p_event.is_action("ui_focus_next"))
					next = gui.key_focus->find_next_valid_focus();
				if (p_event.is_action("ui_focus_prev"))
					next = gui.key_focus->find_prev_valid_focus();
				if (p_event.is_action("ui_up"))
					next = gui.key_focus->_get_focus_neighbour(MARGIN_TOP);
				if (p_event.is_action("ui_left"))
					next = gui.key_focus->_get_focus_neighbour(MARGIN_LEFT);
				if (p_event.is_action("ui_right"))
					next = gui.key_focus->_get_focus_neighbour(MARGIN_RIGHT);
				if (p_event.is_action("ui_down"))
					next = gui.key_focus->_get_focus_neighbour(MARGIN_BOTTOM);
				if (next) {
					next->grab_focus();
					tree->set_input_as_handled();
				}
			}
		} break;

		default:
			break; // touch and drag events reach nodes and picking, never a control
	}
}

/* Keyboard focus: one owner in the whole tree. */

void Viewport::_gui_control_grab_focus(Control *p_control) {
	if (gui.key_focus == p_control)
		return;
	const uint32_t id = p_control->get_instance_ID();
	get_tree()->call_group(SceneTree::GROUP_CALL_REALTIME, names._viewports, names._gui_remove_focus);
	// The old owner's FOCUS_EXIT handlers may have freed this control or
	// taken it out of the tree.
	if (ObjectDB::get_instance(id) != p_control || !p_control->is_inside_tree() || p_control->get_viewport() != this)
		return;
	gui.key_focus = p_control;
	p_control->notification(Control::NOTIFICATION_FOCUS_ENTER);
	p_control->update();
}

void Viewport::_gui_remove_focus() {
	if (!gui.key_focus)
		return;
	Control *f = gui.key_focus;
	gui.key_focus = nullptr;
	f->notification(Control::NOTIFICATION_FOCUS_EXIT, true);
}

void Viewport::_gui_unfocus_control(Control *p_control) {
	if (gui.key_focus == p_control)
		gui.key_focus->release_focus();
}

void Viewport::_gui_accept_event() {
	gui.key_event_accepted = true;
	if (is_inside_tree())
		get_tree()->set_input_as_handled();
}

void Viewport::_gui_grab_click_focus(Control *p_control) {
	if (!gui.mouse_focus || gui.mouse_focus == p_control)
		return;
	const StringName &input_event = SceneStringNames::get_singleton()->_input_event;

	InputEvent ie;
	ie.type = InputEvent::MOUSE_BUTTON;
	InputEventMouseButton &mb = ie.mouse_button;
	mb.button_index = gui.mouse_focus_button;
	mb.pressed = false;
	Point2 click = gui.mouse_focus->get_global_transform_with_canvas().affine_inverse().xform(gui.last_mouse_pos);
	_set_input_point(click, mb.x, mb.y);
	gui.mouse_focus->call_deferred(input_event, ie);

	gui.mouse_focus = p_control;
	gui.focus_inv_xform = gui.mouse_focus->get_global_transform_with_canvas().affine_inverse();
	click = gui.focus_inv_xform.xform(gui.last_mouse_pos);
	_set_input_point(click, mb.x, mb.y);
	mb.pressed = true;
	gui.mouse_focus->call_deferred(input_event, ie);
}

/* The modal stack: the top is the last element. */

List<Control *>::Element *Viewport::_gui_show_modal(Control *p_control) {
	gui.modal_stack.push_back(p_control);
	p_control->_modal_set_prev_focus_owner(gui.key_focus ? gui.key_focus->get_instance_ID() : 0);
	return gui.modal_stack.back();
}

void Viewport::_gui_remove_from_modal_stack(List<Control *>::Element *MI, uint32_t p_prev_focus_owner) {
	List<Control *>::Element *next = MI->next();
	gui.modal_stack.erase(MI);
	if (!p_prev_focus_owner)
		return;
	if (next) {
		// The modal above now returns the focus where this one would have.
		next->get()->_modal_set_prev_focus_owner(p_prev_focus_owner);
		return;
	}
	Control *pfo = _control_by_id(p_prev_focus_owner);
	if (pfo && pfo->is_inside_tree() && pfo->is_visible())
		pfo->grab_focus();
}

void Viewport::_gui_remove_modal_control(List<Control *>::Element *MI) {
	gui.modal_stack.erase(MI);
}

bool Viewport::_gui_is_modal_on_top(const Control *p_control) const {
	return !gui.modal_stack.empty() && gui.modal_stack.back()->get() == p_control;
}

Control *Viewport::get_modal_stack_top() const {
	return gui.modal_stack.empty() ? nullptr : gui.modal_stack.back()->get();
}

/* Hidden and removed controls leave no GUI field behind. */

void Viewport::_gui_hid_control(Control *p_control) {
	if (gui.mouse_focus == p_control)
		gui.mouse_focus = nullptr;
	if (gui.key_focus == p_control)
		gui.key_focus = nullptr;
	if (gui.mouse_over == p_control)
		gui.mouse_over = nullptr;
	if (gui.tooltip == p_control)
		gui.tooltip = nullptr;
}

void Viewport::_gui_remove_control(Control *p_control) {
	_gui_hid_control(p_control);
	if (gui.tooltip_label == p_control)
		gui.tooltip_label = nullptr;
	if (gui.tooltip_popup == p_control) {
		gui.tooltip = nullptr;
		gui.tooltip_timer = -1;
		gui.tooltip_popup = nullptr;
		gui.tooltip_label = nullptr;
		get_tree()->queue_delete(p_control);
	}
}

/* Tooltips. */

void Viewport::_gui_show_tooltip() {
	if (!gui.tooltip)
		return;
	String tooltip = gui.tooltip->get_tooltip(gui.tooltip->get_global_transform().xform_inv(gui.tooltip_pos));
	if (tooltip.length() == 0)
		return;

	if (gui.tooltip_popup) {
		// Cleared first: its removal must not cancel the tooltip being shown.
		Control *old = gui.tooltip_popup;
		gui.tooltip_popup = nullptr;
		gui.tooltip_label = nullptr;
		memdelete(old);
		if (!gui.tooltip)
			return;
	}

	Control *rp = gui.tooltip->get_root_parent_control();
	if (!rp)
		return;

	TooltipPanel *panel = memnew(TooltipPanel);
	TooltipLabel *label = memnew(TooltipLabel);
	gui.tooltip_popup = panel;
	rp->add_child(panel);
	panel->_set_owned_by_parent(true);
	gui.tooltip_label = label;
	panel->add_child(label);
	panel->set_as_toplevel(true);
	panel->hide();

	Ref<StyleBox> ttp = label->get_stylebox(names.panel, names.TooltipPanel);
	if (ttp.is_null())
		ttp = Ref<StyleBox>(memnew(StyleBoxEmpty)); // no default theme was made
	label->set_anchor_and_margin(MARGIN_LEFT, Control::ANCHOR_BEGIN, ttp->get_margin(MARGIN_LEFT));
	label->set_anchor_and_margin(MARGIN_TOP, Control::ANCHOR_BEGIN, ttp->get_margin(MARGIN_TOP));
	label->set_anchor_and_margin(MARGIN_RIGHT, Control::ANCHOR_END, ttp->get_margin(MARGIN_RIGHT));
	label->set_anchor_and_margin(MARGIN_BOTTOM, Control::ANCHOR_END, ttp->get_margin(MARGIN_BOTTOM));
	label->set_text(tooltip);

	Rect2 r(gui.tooltip_pos + Point2(10, 10), label->get_combined_minimum_size() + ttp->get_minimum_size());
	Size2 vr = label->get_viewport_rect().size;
	if (r.size.x + r.pos.x > vr.x)
		r.pos.x = vr.x - r.size.x;
	else if (r.pos.x < 0)
		r.pos.x = 0;
	if (r.size.y + r.pos.y > vr.y)
		r.pos.y = vr.y - r.size.y;
	else if (r.pos.y < 0)
		r.pos.y = 0;

	panel->set_global_pos(r.pos);
	panel->set_size(r.size);
	panel->raise();
	panel->show();
}

void Viewport::_gui_cancel_tooltip() {
	gui.tooltip = nullptr;
	gui.tooltip_timer = -1;
	if (gui.tooltip_popup) {
		Control *popup = gui.tooltip_popup;
		gui.tooltip_popup = nullptr;
		gui.tooltip_label = nullptr;
		popup->queue_delete();
	}
}

/* Drag-and-drop. */

void Viewport::_gui_force_drag(Control *p_base, const Variant &p_data, Control *p_control) {
	ERR_FAIL_COND_SQUEEZED(p_data.get_type() == Variant::NIL);
	gui.drag_data = p_data;
	gui.mouse_focus = nullptr;
	if (p_control)
		_gui_set_drag_preview(p_base, p_control);
}

void Viewport::_gui_set_drag_preview(Control *p_base, Control *p_control) {
	ERR_FAIL_NULL(p_control);
	ERR_FAIL_COND_SQUEEZED(!((Object *)p_control)->cast_to<Control>());
	ERR_FAIL_COND(p_control->is_inside_tree());
	ERR_FAIL_COND_TEXT(p_control->get_parent() != nullptr, "p_control->get_parent()!=__null");
	// The old preview's deletion and the new one's handlers call out: the
	// old one may be the new one (a script took it out of the tree) or hold
	// the base, and a handler may free either.
	const uint32_t control_id = p_control->get_instance_ID();
	_gui_delete_drag_preview();
	ERR_FAIL_COND(ObjectDB::get_instance(control_id) != p_control);
	p_control->set_as_toplevel(true);
	p_control->set_pos(gui.last_mouse_pos);
	ERR_FAIL_COND(ObjectDB::get_instance(control_id) != p_control);
	ERR_FAIL_COND(!p_base->is_inside_tree());
	p_base->get_root_parent_control()->add_child(p_control);
	p_control->raise();
	gui.drag_preview = p_control->get_instance_ID();
}
