/* The viewport: its rectangle with the size override and stretch, its canvas
 * transforms and the 2D sound listener that follows them, its 2D and 3D
 * worlds (own, given or inherited from the viewport above) and their
 * propagation to 3D nodes, the current camera and listener node with the 3D
 * sound listener, and its attachment to the screen or to a parent control.
 * The notification pass, the render-target mode with its texture, the
 * debug drawing of physics contacts and the input routing live here too;
 * the GUI's dispatch, focus, modals, tooltips and drags are in
 * viewport_gui.cpp, physics picking in viewport_picking.cpp.
 * A viewport may have no 3D world at all: every 3D step is then skipped. */
#include "scene/main/viewport.h"

#include "core/globals.h"
#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/3d/camera.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/listener.h"
#include "scene/3d/spatial.h"
#include "scene/gui/control.h"
#include "scene/gui/label.h"
#include "scene/gui/panel.h"
#include "scene/main/node_walk.h"
#include "scene/main/scene_main_loop.h"
#include "scene/scene_string_names.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

/* Rectangle and size. */

Rect2 Viewport::get_visible_rect() const {
	Rect2 r;
	// A rect left at zero position and size stands for the whole window, so the size comes from
	// the video mode of screen 0. Both have to be zero: a rect at (10, 0) with no size is returned
	// as it is.
	if (rect.pos == Vector2() && rect.size == Size2()) {
		OS::VideoMode vm = OS::get_singleton()->get_video_mode(0);
		r = Rect2(Point2(), Size2(vm.width, vm.height));
	} else {
		r = rect;
	}
	// The override replaces the size alone, that of the window included; the position stays that
	// of the rect.
	if (size_override)
		r.size = size_override_size;
	return r;
}

void Viewport::_update_rect() {
	if (!is_inside_tree())
		return;
	Vector2 pos;
	// A render target and a viewport in a control are drawn from their own corner, so the server
	// gets position zero. With a parent control, unless the viewport is a render target, the
	// stored rect itself is overwritten by the control's size, so a rect given through set_rect
	// does not last there.
	if (render_target) {
		pos = Vector2();
	} else if (parent_control) {
		rect.pos = Point2();
		rect.size = parent_control->get_size();
		pos = Vector2();
	} else {
		pos = rect.pos;
	}

	VisualServer::ViewportRect vr;
	vr.x = real_to_int32_saturate(pos.x);
	vr.y = real_to_int32_saturate(pos.y);
	vr.width = real_to_int32_saturate(rect.size.x);
	vr.height = real_to_int32_saturate(rect.size.y);
	VisualServer::get_singleton()->viewport_set_rect(viewport_rid, vr);
	last_vp_rect = rect;

	if (control_item.is_valid())
		VisualServer::get_singleton()->canvas_item_set_custom_rect(control_item, true, rect);
	emit_signal("size_changed");
	render_target_texture->emit_changed(); // its size follows the rect
}

void Viewport::set_rect(const Rect2 &p_rect) {
	if (rect == p_rect)
		return;
	rect = p_rect;
	_update_rect();
	_update_stretch_transform();
}

void Viewport::set_size_override(bool p_enable, const Size2 &p_size, const Vector2 &p_margin) {
	if (size_override == p_enable && p_size == size_override_size)
		return;
	size_override = p_enable;
	// The default size of (-1, -1) keeps the stored override size, so the override can be switched
	// off and on again without naming it. One component of 0 or more is enough for the whole size
	// to be taken.
	if (p_size.x >= 0 || p_size.y >= 0)
		size_override_size = p_size;
	size_override_margin = p_margin;
	_update_rect();
	_update_stretch_transform();
}

void Viewport::set_size_override_stretch(bool p_enable) {
	if (p_enable == size_override_stretch)
		return;
	size_override_stretch = p_enable;
	if (size_override)
		_update_rect();
	_update_stretch_transform();
}

/* Transforms. */

void Viewport::_update_stretch_transform() {
	if (size_override_stretch && size_override) {
		// The override size with its margin on both sides is fitted into the rect. For a rect of
		// 800 by 600, an override of 400 by 300 and a margin of (50, 0), the scale is 800 / 500 =
		// 1.6 across and 2 down, and the offset is 80 across: the content covers 80 to 720.
		Size2 scale = rect.size / (size_override_size + size_override_margin * 2);
		stretch_transform = Matrix32();
		stretch_transform.scale(scale);
		stretch_transform.elements[2] = size_override_margin * scale;
	} else {
		stretch_transform = Matrix32();
	}
	_update_global_transform();
}

void Viewport::_update_listener_2d_from(const Matrix32 &p_inverse) {
	Size2 ss = get_visible_rect().size;
	// The listener stands where the middle of the visible area falls on the canvas, without
	// rotation. An 800 by 600 view at zoom 2 has the inverse scale 0.5, so the listener is at
	// (200, 150) when nothing is scrolled, and the pan range is the larger of 400 and 300.
	SpatialSound2DServer::get_singleton()->listener_set_transform(listener_2d_rid, Matrix32(0, p_inverse.xform(ss * 0.5)));
	Vector2 ss2 = ss * p_inverse.get_scale();
	float panrange = MAX(ss2.x, ss2.y);
	SpatialSound2DServer::get_singleton()->listener_set_param(listener_2d_rid, SpatialSound2DServer::LISTENER_PARAM_PAN_RANGE, panrange);
}

void Viewport::_update_global_transform() {
	Matrix32 sxf = get_final_transform();
	VisualServer::get_singleton()->viewport_set_global_canvas_transform(viewport_rid, sxf);
	_update_listener_2d_from((sxf * canvas_transform).affine_inverse());
}

void Viewport::set_canvas_transform(const Matrix32 &p_transform) {
	canvas_transform = p_transform;
	VisualServer::get_singleton()->viewport_set_canvas_transform(viewport_rid, find_world_2d()->get_canvas(), canvas_transform);
	_update_listener_2d_from((global_canvas_transform * canvas_transform).affine_inverse());
}

void Viewport::set_global_canvas_transform(const Matrix32 &p_transform) {
	global_canvas_transform = p_transform;
	_update_global_transform();
}

Vector2 Viewport::_get_window_offset() const {
	if (!parent_control)
		return Vector2();
	// The qualified name calls Node's get_viewport, whatever Control may declare under that name.
	// The outer viewport's final transform is put in front, so the origin is the control's corner
	// as the outer viewport shows it, not as its canvas has it.
	Viewport *outer = parent_control->Node::get_viewport();
	Matrix32 xf = parent_control->get_global_transform_with_canvas();
	if (outer)
		xf = outer->get_final_transform() * xf;
	return xf.get_origin();
}

/* Worlds. */

/* Up the chains of viewports in a loop: a chain of any depth in bounded stack. */
Ref<World2D> Viewport::find_world_2d() const {
	for (const Viewport *v = this; v; v = v->parent_viewport) {
		if (v->world_2d.is_valid())
			return v->world_2d;
	}
	return Ref<World2D>();
}

/* Moves whenever a viewport's world or own world changes: every kept
 * holder is then found again. */
static uint64_t world_epoch = 1;

/* The nearest viewport up the chain with a world of either kind, or the one
 * a viewport on the way already found; each viewport passed keeps it, so a
 * chain of any depth finds its worlds in time linear in its depth. */
const Viewport *Viewport::_find_world_holder() const {
	const Viewport *holder = nullptr;
	const Viewport *v = this;
	for (; v; v = v->parent_viewport) {
		// A holder kept under the current epoch is final, null included: null means that the
		// search has already found no world up the chain.
		if (v->world_holder_epoch == world_epoch) {
			holder = v->world_holder;
			break;
		}
		if (v->own_world.is_valid() || v->world.is_valid()) {
			holder = v;
			break;
		}
	}
	// Each viewport passed, and the one that answered, keeps the holder.
	for (const Viewport *w = this; w; w = w->parent_viewport) {
		// Take A with a world, B in A and C in B. A search from C passes C and B, stops at A and
		// marks all three, so a later search from a viewport in C ends at C. When the chain runs
		// out, v is null and the loop marks every viewport up to the top with a null holder.
		w->world_holder = holder;
		w->world_holder_epoch = world_epoch;
		if (w == v)
			break;
	}
	return holder;
}

Ref<World> Viewport::find_world() const {
	const Viewport *holder = _find_world_holder();
	if (!holder)
		return Ref<World>();
	// An own world hides the given one without dropping it, so switching the own world off brings
	// the given one back.
	return holder->own_world.is_valid() ? holder->own_world : holder->world;
}

void Viewport::set_world_2d(const Ref<World2D> &p_world_2d) {
	if (world_2d == p_world_2d)
		return;
	// Refused before anything is detached, so the viewport keeps the world and canvas it had.
	if (parent_viewport && parent_viewport->find_world_2d() == p_world_2d) {
		WARN_PRINT("Unable to use parent world as world_2d");
		return;
	}

	// Has to come before world_2d is replaced, as find_world_2d must still answer with the world
	// this viewport is registered in.
	if (is_inside_tree()) {
		find_world_2d()->_remove_viewport(this);
		VisualServer::get_singleton()->viewport_remove_canvas(viewport_rid, current_canvas);
	}

	if (p_world_2d.is_valid()) {
		world_2d = p_world_2d;
	} else {
		WARN_PRINT("Invalid world");
		// A null world is replaced by a fresh one, so world_2d stays valid; leaving the tree calls
		// it without a test.
		world_2d = Ref<World2D>(memnew(World2D));
	}

	_update_listener_2d();

	if (is_inside_tree()) {
		current_canvas = find_world_2d()->get_canvas();
		VisualServer::get_singleton()->viewport_attach_canvas(viewport_rid, current_canvas);
		// The rect starts empty; update_worlds supplies the visible area.
		find_world_2d()->_register_viewport(this, Rect2());
	}
}

// Both kinds of 3D world change here in one fixed order: nodes and camera leave while find_world
// still names the old world, the reference is swapped, then they enter the new one. p_world is
// read only when p_own is false, so set_use_own_world may pass null.
void Viewport::_change_world(const Ref<World> *p_world, bool p_own, bool p_enable) {
	if (is_inside_tree())
		_propagate_exit_world(this);
	if (find_world().is_valid() && camera)
		camera->notification(Camera::NOTIFICATION_LOST_CURRENT);

	if (p_own)
		own_world = p_enable ? Ref<World>(memnew(World)) : Ref<World>();
	else
		world = *p_world;
	// Must follow the swap and precede the next find_world. A viewport that inherited its world
	// has one above as its kept holder and would go on answering with that world after getting its
	// own.
	world_epoch++;

	if (is_inside_tree())
		_propagate_enter_world(this);
	if (find_world().is_valid() && camera)
		camera->notification(Camera::NOTIFICATION_BECAME_CURRENT);

	if (is_inside_tree()) {
		Ref<World> w = find_world();
		VisualServer::get_singleton()->viewport_set_scenario(viewport_rid, w.is_valid() ? w->get_scenario() : RID());
	}
	// The sound space comes from the 3D world, so the listener has to move along with it.
	_update_listener();
}

void Viewport::set_world(const Ref<World> &p_world) {
	if (world == p_world)
		return;
	_change_world(&p_world, false, false);
}

void Viewport::set_use_own_world(bool p_enable) {
	if (p_enable == own_world.is_valid())
		return;
	_change_world(nullptr, true, p_enable);
}

/* Parents first below this viewport, on a path of their own; a viewport
 * with a world of its own keeps its subtree, and a node outside the tree
 * is passed over with its own. The handlers (a script's _enter_world, say)
 * cannot add, remove or move the children the walk reads. */
template <class Notify>
static void _propagate_world(Node *p_top, Notify &&p_notify) {
	auto enter = [p_top, &p_notify](Node *p_node) {
		// The top viewport is neither notified nor tested: the change concerns what lies below it,
		// and its own world must not end the walk.
		if (p_node != p_top) {
			// Returning false leaves out the node with everything below it; returning true goes on
			// to the children, also below a Spatial that has just been notified.
			if (!p_node->is_inside_tree())
				return false;
			if (p_node->cast_to<Spatial>()) {
				p_notify(p_node);
			} else {
				Viewport *v = p_node->cast_to<Viewport>();
				if (v && v->get_world().is_valid())
					return false;
			}
		}
		return true;
	};
	p_top->_walk_holding<false>(enter, NodeWalkNoLeave());
}

void Viewport::_propagate_enter_world(Node *p_node) {
	_propagate_world(p_node, [](Node *p_node) { p_node->notification(Spatial::NOTIFICATION_ENTER_WORLD); });
}

void Viewport::_propagate_exit_world(Node *p_node) {
	_propagate_world(p_node, [](Node *p_node) { p_node->notification(Spatial::NOTIFICATION_EXIT_WORLD, true); });
}

void Viewport::update_worlds() {
	if (!is_inside_tree())
		return;

	Rect2 abstracted = get_visible_rect();
	// Takes the visible area from the window back to the canvas. The four corners are built from
	// one corner and the two transformed edges, so a rotated view is covered by an upright box
	// that may be larger than the area seen. At zoom 2, 800 by 600 becomes 400 by 300.
	Matrix32 xf = (global_canvas_transform * canvas_transform).affine_inverse();
	Vector2 origin = xf.xform(abstracted.pos);
	Vector2 xaxis = xf.elements[0] * abstracted.size.x;
	Vector2 yaxis = xf.elements[1] * abstracted.size.y;
	// Starts as a point at the first corner; a default Rect2 would pull the canvas origin into the
	// box.
	Rect2 xformed_rect(origin, Size2());
	xformed_rect.expand_to(origin + xaxis);
	xformed_rect.expand_to(origin + yaxis);
	xformed_rect.expand_to(origin + xaxis + yaxis);

	Ref<World2D> w2d = find_world_2d();
	w2d->_update_viewport(this, xformed_rect);
	w2d->_update();

	Ref<World> w = find_world();
	if (w.is_valid())
		w->_update(get_tree()->get_frame());
}

/* Sound listeners. */

bool Viewport::_parent_allows_sound() const {
	// A viewport without a parent may be heard. One with a parent is heard only when that parent
	// is a visible Control; under a plain node the answer is false.
	Node *parent = get_parent();
	if (!parent)
		return true;
	Control *c = parent->cast_to<Control>();
	return c && c->is_visible();
}

void Viewport::_update_listener() {
	// Starts empty and is sent in every case, so one call both attaches the listener and, when a
	// condition no longer holds, takes it out of its space. A change of world or of the parent's
	// visibility therefore needs just this call.
	RID space;
	if (is_inside_tree() && audio_listener && (camera || listener) && _parent_allows_sound()) {
		Ref<World> w = find_world();
		if (w.is_valid())
			space = w->get_sound_space();
	}
	SpatialSoundServer::get_singleton()->listener_set_space(listener_rid, space);
}

void Viewport::_update_listener_2d() {
	RID space;
	// No camera is asked for here, as the 2D listener's position follows the canvas transform.
	if (is_inside_tree() && audio_listener_2d && _parent_allows_sound())
		space = find_world_2d()->get_sound_space();
	SpatialSound2DServer::get_singleton()->listener_set_space(listener_2d_rid, space);
}

void Viewport::set_as_audio_listener(bool p_enable) {
	if (p_enable == audio_listener)
		return;
	audio_listener = p_enable;
	_update_listener();
}

void Viewport::set_as_audio_listener_2d(bool p_enable) {
	if (p_enable == audio_listener_2d)
		return;
	audio_listener_2d = p_enable;
	_update_listener_2d();
}

/* Cameras. */

bool Viewport::_camera_add(Camera *p_camera) {
	cameras.insert(p_camera);
	return cameras.size() == 1;
}

void Viewport::_camera_remove(Camera *p_camera) {
	cameras.erase(p_camera);
	// Clears the pointer so that it cannot dangle and so that _camera_make_next_current, which
	// stops while there is a current camera, can choose another.
	if (camera == p_camera)
		camera = nullptr;
}

void Viewport::_camera_set(Camera *p_camera) {
	if (camera == p_camera)
		return;
	// The old camera hears of its loss while it is still the current one; the new one hears of its
	// turn after the server has been given it.
	if (camera && find_world().is_valid())
		camera->notification(Camera::NOTIFICATION_LOST_CURRENT);
	camera = p_camera;
	VisualServer::get_singleton()->viewport_attach_camera(viewport_rid, camera ? camera->get_camera() : RID());
	if (camera && find_world().is_valid())
		camera->notification(Camera::NOTIFICATION_BECAME_CURRENT);
	// Having a camera can decide whether there is 3D sound at all, so the space is settled first
	// and the position sent after.
	_update_listener();
	_camera_transform_changed_notify();
}

void Viewport::_camera_make_next_current(Camera *p_exclude) {
	for (Set<Camera *>::Element *E = cameras.front(); E; E = E->next()) {
		if (E->get() == p_exclude || !E->get()->is_inside_tree())
			continue;
		if (camera)
			return;
		// Becoming current comes back through _camera_set and may change the
		// set, so the walk ends here: the next candidate would find it current.
		E->get()->make_current();
		return;
	}
}

void Viewport::_camera_transform_changed_notify() {
	// A current listener node takes precedence: while there is one, moving the camera does not
	// move the 3D sound listener.
	if (camera && !listener)
		SpatialSoundServer::get_singleton()->listener_set_transform(listener_rid, camera->get_camera_transform());
}

/* Listener nodes. */

bool Viewport::_listener_add(Listener *p_listener) {
	listeners.insert(p_listener);
	return listeners.size() == 1;
}

void Viewport::_listener_remove(Listener *p_listener) {
	listeners.erase(p_listener);
	if (listener == p_listener)
		listener = nullptr;
}

void Viewport::_listener_set(Listener *p_listener) {
	if (listener == p_listener)
		return;
	listener = p_listener;
	// After a change to null the space stays as long as a camera is current, but no transform is
	// sent from here, as _listener_transform_changed_notify needs a listener node;
	// _listener_make_next_current hands the position back to the camera.
	_update_listener();
	_listener_transform_changed_notify();
}

void Viewport::_listener_make_next_current(Listener *p_exclude) {
	if (listeners.size() > 0) {
		for (Set<Listener *>::Element *E = listeners.front(); E; E = E->next()) {
			if (E->get() == p_exclude || !E->get()->is_inside_tree())
				continue;
			if (listener)
				return;
			E->get()->make_current();
			return;
		}
	} else if (camera) {
		// With no listener node in the set the camera becomes the 3D listener again. Its moves
		// were not sent while a node was current, so space and transform are both sent now.
		_update_listener();
		_camera_transform_changed_notify();
	}
}

void Viewport::_listener_transform_changed_notify() {
	if (listener)
		SpatialSoundServer::get_singleton()->listener_set_transform(listener_rid, listener->get_listener_transform());
}

/* Screen capture and picking. */

void Viewport::queue_screen_capture() {
	// Capturing takes two calls: this one asks the server for it, and get_screen_capture fetches
	// what the server holds.
	VisualServer::get_singleton()->viewport_queue_screen_capture(viewport_rid);
}

Image Viewport::get_screen_capture() const {
	return VisualServer::get_singleton()->viewport_get_screen_capture(viewport_rid);
}

void Viewport::set_physics_object_picking(bool p_enable) {
	physics_object_picking = p_enable;
	// Picking is worked off in the fixed step. Turning it off drops the events still queued, so
	// they cannot reach objects when it is turned on later.
	set_fixed_process(physics_object_picking);
	if (!physics_object_picking)
		physics_picking_events.clear();
}

/* Attaching to the screen or to the parent control. */

void Viewport::_vp_enter_tree() {
	if (parent_control) {
		RID parent_ci = parent_control->get_canvas_item();
		// Fails before the item is created and the signals are connected; _vp_exit_tree therefore
		// tests for both instead of assuming them.
		ERR_FAIL_COND(!parent_ci.is_valid());
		control_item = VisualServer::get_singleton()->canvas_item_create();
		VisualServer::get_singleton()->canvas_item_set_parent(control_item, parent_ci);
		// Hidden at first; _parent_visibility_changed sets it to the control's state.
		VisualServer::get_singleton()->canvas_item_set_visible(control_item, false);
		VisualServer::get_singleton()->canvas_item_attach_viewport(control_item, viewport_rid);
		parent_control->connect("resized", this, "_parent_resized");
		parent_control->connect("visibility_changed", this, "_parent_visibility_changed");
	} else if (!parent_viewport) {
		VisualServer::get_singleton()->viewport_attach_to_screen(viewport_rid, 0);
	}
}

void Viewport::_vp_exit_tree() {
	// A control without a canvas item was never connected to.
	if (parent_control && parent_control->is_connected("resized", this, "_parent_resized")) {
		parent_control->disconnect("resized", this, "_parent_resized");
		if (parent_control)
			parent_control->disconnect("visibility_changed", this, "_parent_visibility_changed");
	}
	// The cleared handle keeps a later call from freeing the item twice. Calls come from leaving
	// the tree and from becoming a render target.
	if (control_item.is_valid()) {
		VisualServer::get_singleton()->free(control_item);
		control_item = RID();
	}
	if (!parent_viewport)
		VisualServer::get_singleton()->viewport_detach(viewport_rid);
}

void Viewport::_parent_resized() {
	_update_rect();
}

void Viewport::_parent_visibility_changed() {
	if (parent_control) {
		VisualServer::get_singleton()->canvas_item_set_visible(control_item, parent_control->is_visible());
		_update_listener();
		_update_listener_2d();
	}
}

/* Parents first, not into nested viewports; the lists the walk reads hold
 * still under the handlers. */
void Viewport::_propagate_viewport_notification(Node *p_node, int p_what) {
	auto enter = [p_node, p_what](Node *p_at) {
		// The start node is let through although it may be a viewport itself; a viewport met
		// further down is left out with its subtree.
		if (p_at != p_node && p_at->cast_to<Viewport>())
			return false;
		p_at->notification(p_what);
		return true;
	};
	p_node->_walk_holding<false>(enter, NodeWalkNoLeave());
}

/* Input routing. Each viewport takes the tree's events in window
 * coordinates, drops them while its input is off, and hands a copy in its
 * own coordinates to its nodes, its GUI and its picking queue. */

// While the mouse is captured picking is skipped and events wait; beyond
// this many the oldest give way.
static const int PICKING_EVENTS_MAX = 256;

bool Viewport::_input_filtered() const {
	if (disable_input)
		return true;
	if (parent_control && !parent_control->is_visible())
		return true;
	// A render target has a place on the screen only through its to-screen rect. While that is all
	// zero no window position can be mapped to it, so it takes no input.
	if (render_target && render_target_to_screen_rect.pos == Vector2() && render_target_to_screen_rect.size == Size2())
		return true;
	return false;
}

Matrix32 Viewport::_get_input_pre_xform() const {
	Matrix32 pre;
	if (!render_target) {
		// Leads from the window to the viewport's own corner: with a rect at (100, 50) the point
		// (150, 80) becomes (50, 30).
		pre.elements[2] = -rect.pos;
	} else if (render_target_to_screen_rect.pos != Vector2() || render_target_to_screen_rect.size != Size2()) {
		// A render target shown at another size is scaled as well: shown at the window's corner in
		// 400 by 300 with a rect of 800 by 600, the factor is 2 and the point (100, 50) becomes
		// (200, 100).
		pre.elements[2] = -render_target_to_screen_rect.pos;
		pre.scale(rect.size / render_target_to_screen_rect.size);
	}
	return pre;
}

Matrix32 Viewport::_get_input_xform() const {
	// Read from right to left: the point first loses the viewport's place on the screen, then the
	// final transform is undone.
	return get_final_transform().affine_inverse() * _get_input_pre_xform();
}

void Viewport::_make_input_local(InputEvent &r_event) {
	// Events without a position, keys for one, leave here unchanged and cost no transform.
	switch (r_event.type) {
		case InputEvent::MOUSE_BUTTON:
		case InputEvent::MOUSE_MOTION:
		case InputEvent::SCREEN_TOUCH:
		case InputEvent::SCREEN_DRAG:
			break;
		default:
			return;
	}
	Vector2 offset = _get_window_offset();
	Matrix32 ai = _get_input_xform();
	switch (r_event.type) {
		case InputEvent::MOUSE_BUTTON: {
			InputEventMouseButton &mb = r_event.mouse_button;
			// x and y lose the parent control's offset, global_x and global_y do not. With a final
			// transform of scale 2, no rect position and an offset of (10, 0), the window point
			// (110, 60) gives (50, 30) for the position and (55, 30) for the global one.
			_set_input_point(ai.xform(Vector2(mb.x, mb.y) - offset), mb.x, mb.y);
			_set_input_point(ai.xform(Vector2(mb.global_x, mb.global_y)), mb.global_x, mb.global_y);
		} break;
		case InputEvent::MOUSE_MOTION: {
			InputEventMouseMotion &mm = r_event.mouse_motion;
			_set_input_point(ai.xform(Vector2(mm.x, mm.y) - offset), mm.x, mm.y);
			_set_input_point(ai.xform(Vector2(mm.global_x, mm.global_y)), mm.global_x, mm.global_y);
			// A movement is a difference, so basis_xform applies scale and rotation without the
			// translation: (8, 4) becomes (4, 2) at scale 2, wherever the viewport stands.
			_set_input_point(ai.basis_xform(Vector2(mm.relative_x, mm.relative_y)), mm.relative_x, mm.relative_y);
			Vector2 speed = ai.basis_xform(Vector2(mm.speed_x, mm.speed_y));
			mm.speed_x = speed.x;
			mm.speed_y = speed.y;
		} break;
		case InputEvent::SCREEN_TOUCH: {
			InputEventScreenTouch &st = r_event.screen_touch;
			_set_input_point(ai.xform(Vector2(st.x, st.y) - offset), st.x, st.y);
		} break;
		case InputEvent::SCREEN_DRAG: {
			InputEventScreenDrag &sd = r_event.screen_drag;
			_set_input_point(ai.xform(Vector2(sd.x, sd.y) - offset), sd.x, sd.y);
			_set_input_point(ai.basis_xform(Vector2(sd.relative_x, sd.relative_y)), sd.relative_x, sd.relative_y);
			Vector2 speed = ai.basis_xform(Vector2(sd.speed_x, sd.speed_y));
			sd.speed_x = speed.x;
			sd.speed_y = speed.y;
		} break;
	}
}

void Viewport::_vp_input(const InputEvent &p_ev) {
	if (_input_filtered())
		return;
	InputEvent ev = p_ev;
	_make_input_local(ev);
	input(ev);
}

void Viewport::_vp_unhandled_input(const InputEvent &p_ev) {
	if (_input_filtered())
		return;
	InputEvent ev = p_ev;
	_make_input_local(ev);
	unhandled_input(ev);
}

void Viewport::_vp_input_text(const String &p_text) {
	// Text goes to the control that has the key focus and is dropped when there is none.
	if (gui.key_focus)
		gui.key_focus->call(names.set_text, p_text);
}

void Viewport::input(const InputEvent &p_event) {
	ERR_FAIL_COND(!is_inside_tree());
	// The nodes in this viewport's own input group are called before the GUI gets the event.
	get_tree()->_call_input_pause(input_group, names._input, p_event);
	_gui_input_event(p_event);
}

void Viewport::unhandled_input(const InputEvent &p_event) {
	ERR_FAIL_COND(!is_inside_tree());
	// Kept in a local because the handlers called next may take this viewport out of the tree,
	// while the checks below still need the tree.
	SceneTree *tree = get_tree();
	tree->_call_input_pause(unhandled_input_group, names._unhandled_input, p_event);
	// A key that no _unhandled_input handler took gets a second round in the key group.
	if (!tree->is_input_handled() && p_event.type == InputEvent::KEY)
		tree->_call_input_pause(unhandled_key_input_group, names._unhandled_key_input, p_event);

	if (!physics_object_picking || tree->is_input_handled())
		return;
	switch (p_event.type) {
		case InputEvent::MOUSE_MOTION:
		case InputEvent::MOUSE_BUTTON:
		case InputEvent::SCREEN_TOUCH:
		case InputEvent::SCREEN_DRAG:
			// Queued for the fixed step, where _process_picking runs. The 257th waiting event
			// pushes out the first.
			physics_picking_events.push_back(p_event);
			while (physics_picking_events.size() > PICKING_EVENTS_MAX)
				physics_picking_events.erase(physics_picking_events.front());
			break;
		default:
			break;
	}
}

Vector2 Viewport::get_mouse_pos() const {
	// Without an Input singleton the window's origin stands in for the mouse. The steps after that
	// are those _make_input_local takes for an event's x and y, so both give the same position.
	Point2 pos = Input::get_singleton() ? Input::get_singleton()->get_mouse_pos() : Point2();
	return _get_input_xform().xform(pos - _get_window_offset());
}

void Viewport::warp_mouse(const Vector2 &p_pos) {
	Vector2 pos = _get_input_xform().affine_inverse().xform(p_pos);
	if (Input::get_singleton())
		Input::get_singleton()->warp_mouse_pos(pos);
}

/* The render-target texture. */

RID RenderTargetTexture::get_rid() const {
	// vp is null once the viewport is destroyed; a texture still held by others then answers with
	// an empty value and an error.
	ERR_FAIL_COND_V(!vp, RID());
	return vp->render_target_texture_rid;
}

int RenderTargetTexture::get_width() const {
	ERR_FAIL_COND_V(!vp, 0);
	return real_to_int32_wrap(vp->rect.size.width);
}

int RenderTargetTexture::get_height() const {
	ERR_FAIL_COND_V(!vp, 0);
	return real_to_int32_wrap(vp->rect.size.height);
}

Size2 RenderTargetTexture::get_size() const {
	ERR_FAIL_COND_V(!vp, Size2());
	return vp->rect.size;
}

void RenderTargetTexture::set_flags(uint32_t p_flags) {
	ERR_FAIL_COND(!vp);
	// Of all flags just the filter is kept. It is stored even when there is no server texture yet,
	// and set_as_render_target applies it later.
	flags = p_flags & FLAG_FILTER;
	if (vp->render_target_texture_rid.is_valid())
		VisualServer::get_singleton()->texture_set_flags(vp->render_target_texture_rid, flags);
}

/* The render-target mode and the settings forwarded to the server, which is
 * called on every set, changed or not. */

void Viewport::set_as_render_target(bool p_enable) {
	if (render_target == p_enable)
		return;
	render_target = p_enable;
	VisualServer::get_singleton()->viewport_set_as_render_target(viewport_rid, p_enable);
	// A render target is attached neither to the screen nor to a control, so turning the mode on
	// undoes the attachment and turning it off makes it. Outside the tree there is nothing to
	// change, as NOTIFICATION_ENTER_TREE looks at render_target itself.
	if (is_inside_tree()) {
		if (p_enable)
			_vp_exit_tree();
		else
			_vp_enter_tree();
	}
	if (p_enable)
		render_target_texture_rid = VisualServer::get_singleton()->viewport_get_render_target_texture(viewport_rid);
	else
		render_target_texture_rid = RID();
	// Passes the remembered flags on to the texture just obtained; with an empty RID set_flags
	// only stores them again.
	render_target_texture->set_flags(render_target_texture->flags);
	// The resource object stays the same while the RID behind it changes, so its users have to be
	// told.
	render_target_texture->emit_changed();
	update_configuration_warning();
}

void Viewport::set_render_target_update_mode(RenderTargetUpdateMode p_mode) {
	render_target_update_mode = p_mode;
	// The cast needs RenderTargetUpdateMode to number its modes as the server's enum does.
	VisualServer::get_singleton()->viewport_set_render_target_update_mode(viewport_rid, VisualServer::RenderTargetUpdateMode(p_mode));
}

void Viewport::set_render_target_vflip(bool p_enable) {
	render_target_vflip = p_enable;
	VisualServer::get_singleton()->viewport_set_render_target_vflip(viewport_rid, p_enable);
}

void Viewport::set_render_target_clear_on_new_frame(bool p_enable) {
	render_target_clear_on_new_frame = p_enable;
	VisualServer::get_singleton()->viewport_set_render_target_clear_on_new_frame(viewport_rid, p_enable);
}

void Viewport::render_target_clear() {
	VisualServer::get_singleton()->viewport_render_target_clear(viewport_rid);
}

void Viewport::set_render_target_filter(bool p_enable) {
	// Does nothing until the viewport is a render target, so the mode has to be turned on first.
	if (!render_target)
		return;
	render_target_texture->set_flags(p_enable ? uint32_t(Texture::FLAG_FILTER) : 0);
}

bool Viewport::get_render_target_filter() const {
	return (render_target_texture->get_flags() & Texture::FLAG_FILTER) != 0;
}

void Viewport::set_render_target_to_screen_rect(const Rect2 &p_rect) {
	// Kept here as well, since the input path uses it: _input_filtered and _get_input_pre_xform
	// place the render target on the screen by it.
	render_target_to_screen_rect = p_rect;
	VisualServer::get_singleton()->viewport_set_render_target_to_screen_rect(viewport_rid, p_rect);
}

void Viewport::set_transparent_background(bool p_enable) {
	transparent_bg = p_enable;
	VisualServer::get_singleton()->viewport_set_transparent_background(viewport_rid, p_enable);
}

/* Collision debugging. The tree's contact limit, contact mesh and marker
 * colour come with the tree's debug settings; until then their defaults. */

static const int DEBUG_CONTACTS_MAX = 10000;
static const Color DEBUG_CONTACT_COLOR = Color(1.0, 0.2, 0.1, 0.8);

void Viewport::_draw_debug_contacts() {
	VisualServer *vs = VisualServer::get_singleton();
	if (contact_2d_debug.is_valid()) {
		// Each step draws the contacts afresh, so those of the step before have to go first.
		vs->canvas_item_clear(contact_2d_debug);
		vs->canvas_item_raise(contact_2d_debug);
		RID space = find_world_2d()->get_space();
		Vector<Vector2> points = Physics2DServer::get_singleton()->space_get_contacts(space);
		int count = Physics2DServer::get_singleton()->space_get_contact_count(space);
		// A server may report more contacts than it hands over.
		count = MIN(count, points.size());
		const Vector2 *r = points.ptr();
		// A 5 by 5 square moved back by 2 has the contact in its middle cell: a contact at (10,
		// 10) covers 8 to 13 on both axes.
		for (int i = 0; i < count; i++)
			vs->canvas_item_add_rect(contact_2d_debug, Rect2(r[i] - Vector2(2, 2), Size2(5, 5)), DEBUG_CONTACT_COLOR);
	}

	Ref<World> w = find_world();
	if (contact_3d_debug_multimesh.is_valid() && w.is_valid()) {
		RID space = w->get_space();
		Vector<Vector3> points = PhysicsServer::get_singleton()->space_get_contacts(space);
		int count = PhysicsServer::get_singleton()->space_get_contact_count(space);
		// Limited by the points handed over and kept from going below 0, so r[0] is read only when
		// there is one.
		count = MAX(0, MIN(count, points.size()));
		// Sent even when 0, before the return below: otherwise the markers of the step before
		// would stay visible.
		vs->multimesh_set_visible_instances(contact_3d_debug_multimesh, count);
		if (count == 0)
			return;
		const Vector3 *r = points.ptr();
		// The box starts as a point at the first contact, which is why the loop expands it only
		// from the second on; from a default box it would also take in the origin.
		AABB aabb(r[0], Vector3());
		for (int i = 0; i < count; i++) {
			Transform t;
			t.origin = r[i];
			vs->multimesh_instance_set_transform(contact_3d_debug_multimesh, i, t);
			if (i > 0)
				aabb.expand_to(r[i]);
		}
		aabb.grow_by(aabb.get_longest_axis_size() * 0.01);
		vs->multimesh_set_aabb(contact_3d_debug_multimesh, aabb);
	}
}

/* The notification pass. Entering: the parents, the screen or control, the
 * canvas and scenario, the listeners and rect, the 2D world's registration,
 * the group every frame's update_worlds reaches and the debug objects;
 * leaving undoes them. At readiness the first listener and camera in tree
 * order; in the fixed step the tooltip, the debug contacts and picking. */

void Viewport::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Only the direct parent can be the parent control, whereas the parent viewport is the
			// nearest one at any height.
			if (get_parent())
				parent_control = get_parent()->cast_to<Control>();
			parent_viewport = nullptr;
			for (Node *n = get_parent(); n; n = n->get_parent()) {
				if (n->cast_to<Viewport>()) {
					parent_viewport = n->cast_to<Viewport>();
					break;
				}
			}
			// world_epoch starts at 1 and only rises, so 0 never matches it: a holder found at an
			// earlier place in the tree is dropped before the call of find_world below.
			world_holder_epoch = 0;
			// Comes after parent_control and parent_viewport are known, since _vp_enter_tree
			// chooses by them.
			if (!render_target)
				_vp_enter_tree();

			VisualServer *vs = VisualServer::get_singleton();
			Ref<World2D> w2d = find_world_2d();
			Ref<World> w = find_world();
			// Remembered so that leaving the tree removes the same canvas that was attached.
			current_canvas = w2d->get_canvas();
			if (w.is_valid())
				vs->viewport_set_scenario(viewport_rid, w->get_scenario());
			vs->viewport_attach_canvas(viewport_rid, current_canvas);
			_update_listener();
			_update_listener_2d();
			// Follows the attachment, as this call also passes the rect on to the control_item
			// made there.
			_update_rect();
			w2d->_register_viewport(this, Rect2());
			add_to_group("_viewports");

			if (get_tree()->is_debugging_collisions_hint()) {
				Physics2DServer::get_singleton()->space_set_debug_contacts(w2d->get_space(), DEBUG_CONTACTS_MAX);
				contact_2d_debug = vs->canvas_item_create();
				vs->canvas_item_set_parent(contact_2d_debug, w2d->get_canvas());
				if (w.is_valid()) {
					PhysicsServer::get_singleton()->space_set_debug_contacts(w->get_space(), DEBUG_CONTACTS_MAX);
					contact_3d_debug_multimesh = vs->multimesh_create();
					// Room for the largest number of contacts is made once; _draw_debug_contacts
					// then only changes how many are visible.
					vs->multimesh_set_instance_count(contact_3d_debug_multimesh, DEBUG_CONTACTS_MAX);
					vs->multimesh_set_visible_instances(contact_3d_debug_multimesh, 0);
					vs->multimesh_set_mesh(contact_3d_debug_multimesh, RID());
					contact_3d_debug_instance = vs->instance_create();
					vs->instance_set_base(contact_3d_debug_instance, contact_3d_debug_multimesh);
					vs->instance_set_scenario(contact_3d_debug_instance, w->get_scenario());
					vs->instance_geometry_set_flag(contact_3d_debug_instance, VisualServer::INSTANCE_FLAG_VISIBLE_IN_ALL_ROOMS, true);
				}
			}
		} break;
		case NOTIFICATION_READY: {
			// Only when no listener is current yet. The set is ordered by pointer, not by tree
			// position, so the loop goes through all entries and keeps the one that comes before
			// the others in the tree.
			if (listeners.size() && !listener) {
				Listener *first = nullptr;
				for (Set<Listener *>::Element *E = listeners.front(); E; E = E->next()) {
					if (!first || first->is_greater_than(E->get()))
						first = E->get();
				}
				first->make_current();
			}
			if (cameras.size() && !camera) {
				Camera *first = nullptr;
				for (Set<Camera *>::Element *E = cameras.front(); E; E = E->next()) {
					if (!first || first->is_greater_than(E->get()))
						first = E->get();
				}
				first->make_current();
			}
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			// A negative timer is off. From 0.7 with steps of 0.25 it goes to 0.45, 0.2 and -0.05,
			// so the tooltip is asked for in the third step, and not again until the timer is set
			// anew.
			if (gui.tooltip_timer >= 0) {
				gui.tooltip_timer -= get_fixed_process_delta_time();
				if (gui.tooltip_timer < 0)
					_gui_show_tooltip();
			}
			if (get_tree()->is_debugging_collisions_hint())
				_draw_debug_contacts();
			// While the mouse is captured picking rests and the events wait in their capped queue.
			// A render target is exempt from this, and so is a run without an Input singleton.
			if (physics_object_picking && (render_target || !Input::get_singleton() || Input::get_singleton()->get_mouse_mode() != Input::MOUSE_MODE_CAPTURED))
				_process_picking();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The pointer and the pending timer are dropped together, so that no tooltip comes up
			// for something this viewport no longer shows.
			gui.tooltip = nullptr;
			gui.tooltip_timer = -1;
			if (gui.tooltip_popup) {
				gui.tooltip_popup->queue_delete();
				gui.tooltip_popup = nullptr;
			}
			world_2d->_remove_viewport(this);
			// Needs parent_control and parent_viewport as they were on entering; both are cleared
			// only further down.
			if (!render_target)
				_vp_exit_tree();
			VisualServer *vs = VisualServer::get_singleton();
			vs->viewport_set_scenario(viewport_rid, RID());
			SpatialSoundServer::get_singleton()->listener_set_space(listener_rid, RID());
			vs->viewport_remove_canvas(viewport_rid, current_canvas);
			if (contact_2d_debug.is_valid()) {
				vs->free(contact_2d_debug);
				contact_2d_debug = RID();
			}
			// One test does for both, since the instance and the multimesh are created together.
			if (contact_3d_debug_multimesh.is_valid()) {
				vs->free(contact_3d_debug_multimesh);
				vs->free(contact_3d_debug_instance);
				contact_3d_debug_multimesh = RID();
				contact_3d_debug_instance = RID();
			}
			remove_from_group("_viewports");
			parent_control = nullptr;
			// Out of the tree the viewport answers with its own worlds: the one
			// above may be freed before it.
			parent_viewport = nullptr;
			// The kept holder may be a viewport above; dropping it along with the parent pointer
			// leaves no way back to one that has been freed.
			world_holder_epoch = 0;
		} break;
	}
}

void Viewport::_bind_methods() {
	ObjectTypeDB::bind_method("set_rect", &Viewport::set_rect);
	ObjectTypeDB::bind_method("get_rect", &Viewport::get_rect);
	ObjectTypeDB::bind_method("set_world_2d", &Viewport::set_world_2d);
	ObjectTypeDB::bind_method("get_world_2d:World2D", &Viewport::get_world_2d);
	ObjectTypeDB::bind_method("find_world_2d:World2D", &Viewport::find_world_2d);
	ObjectTypeDB::bind_method("set_world", &Viewport::set_world);
	ObjectTypeDB::bind_method("get_world:World", &Viewport::get_world);
	ObjectTypeDB::bind_method("find_world:World", &Viewport::find_world);
	ObjectTypeDB::bind_method("set_canvas_transform", &Viewport::set_canvas_transform);
	ObjectTypeDB::bind_method("get_canvas_transform", &Viewport::get_canvas_transform);
	ObjectTypeDB::bind_method("set_global_canvas_transform", &Viewport::set_global_canvas_transform);
	ObjectTypeDB::bind_method("get_global_canvas_transform", &Viewport::get_global_canvas_transform);
	ObjectTypeDB::bind_method("get_final_transform", &Viewport::get_final_transform);
	ObjectTypeDB::bind_method("get_visible_rect", &Viewport::get_visible_rect);
	ObjectTypeDB::bind_method("set_transparent_background", &Viewport::set_transparent_background);
	ObjectTypeDB::bind_method("has_transparent_background", &Viewport::has_transparent_background);
	// connect in _vp_enter_tree names these handlers by string, so they must stay bound under
	// exactly these names.
	ObjectTypeDB::bind_method("_parent_visibility_changed", &Viewport::_parent_visibility_changed);
	ObjectTypeDB::bind_method("_parent_resized", &Viewport::_parent_resized);
	ObjectTypeDB::bind_method("_vp_input", &Viewport::_vp_input);
	ObjectTypeDB::bind_method("_vp_input_text", &Viewport::_vp_input_text);
	ObjectTypeDB::bind_method("_vp_unhandled_input", &Viewport::_vp_unhandled_input);
	// With these defaults a script that switches the override off keeps the stored size, while the
	// margin goes back to zero.
	ObjectTypeDB::bind_method("set_size_override", &Viewport::set_size_override, Size2(-1, -1), Vector2());
	ObjectTypeDB::bind_method("get_size_override", &Viewport::get_size_override);
	ObjectTypeDB::bind_method("is_size_override_enabled", &Viewport::is_size_override_enabled);
	ObjectTypeDB::bind_method("set_size_override_stretch", &Viewport::set_size_override_stretch);
	ObjectTypeDB::bind_method("is_size_override_stretch_enabled", &Viewport::is_size_override_stretch_enabled);
	ObjectTypeDB::bind_method("queue_screen_capture", &Viewport::queue_screen_capture);
	ObjectTypeDB::bind_method("get_screen_capture", &Viewport::get_screen_capture);
	ObjectTypeDB::bind_method("set_as_render_target", &Viewport::set_as_render_target);
	ObjectTypeDB::bind_method("is_set_as_render_target", &Viewport::is_set_as_render_target);
	ObjectTypeDB::bind_method("set_render_target_vflip", &Viewport::set_render_target_vflip);
	ObjectTypeDB::bind_method("get_render_target_vflip", &Viewport::get_render_target_vflip);
	ObjectTypeDB::bind_method("set_render_target_clear_on_new_frame", &Viewport::set_render_target_clear_on_new_frame);
	ObjectTypeDB::bind_method("get_render_target_clear_on_new_frame", &Viewport::get_render_target_clear_on_new_frame);
	ObjectTypeDB::bind_method("render_target_clear", &Viewport::render_target_clear);
	ObjectTypeDB::bind_method("set_render_target_filter", &Viewport::set_render_target_filter);
	ObjectTypeDB::bind_method("get_render_target_filter", &Viewport::get_render_target_filter);
	ObjectTypeDB::bind_method("set_render_target_gen_mipmaps", &Viewport::set_render_target_gen_mipmaps);
	ObjectTypeDB::bind_method("get_render_target_gen_mipmaps", &Viewport::get_render_target_gen_mipmaps);
	ObjectTypeDB::bind_method("set_render_target_update_mode", &Viewport::set_render_target_update_mode);
	ObjectTypeDB::bind_method("get_render_target_update_mode", &Viewport::get_render_target_update_mode);
	ObjectTypeDB::bind_method("get_render_target_texture:RenderTargetTexture", &Viewport::get_render_target_texture);
	ObjectTypeDB::bind_method("set_physics_object_picking", &Viewport::set_physics_object_picking);
	ObjectTypeDB::bind_method("get_physics_object_picking", &Viewport::get_physics_object_picking);
	ObjectTypeDB::bind_method("get_viewport", &Viewport::get_viewport);
	ObjectTypeDB::bind_method("input", &Viewport::input);
	ObjectTypeDB::bind_method("unhandled_input", &Viewport::unhandled_input);
	ObjectTypeDB::bind_method("update_worlds", &Viewport::update_worlds);
	ObjectTypeDB::bind_method("set_use_own_world", &Viewport::set_use_own_world);
	ObjectTypeDB::bind_method("is_using_own_world", &Viewport::is_using_own_world);
	ObjectTypeDB::bind_method("get_camera:Camera", &Viewport::get_camera);
	ObjectTypeDB::bind_method("set_as_audio_listener", &Viewport::set_as_audio_listener);
	ObjectTypeDB::bind_method("is_audio_listener", &Viewport::is_audio_listener);
	ObjectTypeDB::bind_method("set_as_audio_listener_2d", &Viewport::set_as_audio_listener_2d);
	ObjectTypeDB::bind_method("is_audio_listener_2d", &Viewport::is_audio_listener_2d);
	ObjectTypeDB::bind_method("set_render_target_to_screen_rect", &Viewport::set_render_target_to_screen_rect);
	ObjectTypeDB::bind_method("get_mouse_pos", &Viewport::get_mouse_pos);
	ObjectTypeDB::bind_method("warp_mouse", &Viewport::warp_mouse);
	ObjectTypeDB::bind_method("gui_has_modal_stack", &Viewport::gui_has_modal_stack);
	ObjectTypeDB::bind_method("gui_get_drag_data:Variant", &Viewport::gui_get_drag_data);
	ObjectTypeDB::bind_method("set_disable_input", &Viewport::set_disable_input);
	ObjectTypeDB::bind_method("is_input_disabled", &Viewport::is_input_disabled);
	ObjectTypeDB::bind_method("_gui_show_tooltip", &Viewport::_gui_show_tooltip);
	ObjectTypeDB::bind_method("_gui_remove_focus", &Viewport::_gui_remove_focus);

	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::RECT2, "rect"), "set_rect", "get_rect");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "own_world"), "set_use_own_world", "is_using_own_world");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::OBJECT, "world", PROPERTY_HINT_RESOURCE_TYPE, "World"), "set_world", "get_world");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "transparent_bg"), "set_transparent_background", "has_transparent_background");
	// Listed before the filter, which is ignored while the mode is off: properties applied in this
	// order both take effect.
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "render_target/enabled"), "set_as_render_target", "is_set_as_render_target");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "render_target/v_flip"), "set_render_target_vflip", "get_render_target_vflip");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "render_target/clear_on_new_frame"), "set_render_target_clear_on_new_frame", "get_render_target_clear_on_new_frame");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "render_target/filter"), "set_render_target_filter", "get_render_target_filter");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "render_target/gen_mipmaps"), "set_render_target_gen_mipmaps", "get_render_target_gen_mipmaps");
	// The labels count from 0 in the order written and must match the order of the update mode
	// constants.
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::INT, "render_target/update_mode", PROPERTY_HINT_ENUM, "Disabled,Once,When Visible,Always"), "set_render_target_update_mode", "get_render_target_update_mode");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "audio_listener/enable_2d"), "set_as_audio_listener_2d", "is_audio_listener_2d");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "audio_listener/enable_3d"), "set_as_audio_listener", "is_audio_listener");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "physics/object_picking"), "set_physics_object_picking", "get_physics_object_picking");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "gui/disable_input"), "set_disable_input", "is_input_disabled");

	ObjectTypeDB::add_signal("Viewport", MethodInfo("size_changed"));

	BIND_CONSTANT(RENDER_TARGET_UPDATE_DISABLED);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_ONCE);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_WHEN_VISIBLE);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_ALWAYS);
}

Viewport::Viewport() {
	// A 2D world exists from the start, so canvas lookups work before anyone assigns one.
	world_2d = Ref<World2D>(memnew(World2D));
	viewport_rid = VisualServer::get_singleton()->viewport_create();
	listener_rid = SpatialSoundServer::get_singleton()->listener_create();
	listener_2d_rid = SpatialSound2DServer::get_singleton()->listener_create();

	// The instance id makes the three group names unique, for example _vp_input42 for id 42, so
	// input sent to one viewport's group does not go to another's.
	String id = itos(get_instance_ID());
	input_group = "_vp_input" + id;
	unhandled_input_group = "_vp_unhandled_input" + id;
	unhandled_key_input_group = "_vp_unhandled_key_input" + id;

	// The texture holds a plain pointer back to this viewport, which the destructor has to clear.
	render_target_texture = Ref<RenderTargetTexture>(memnew(RenderTargetTexture(this)));
	gui.tooltip_delay = GLOBAL_DEF("display/tooltip_delay", 0.7);
}

Viewport::~Viewport() {
	VisualServer::get_singleton()->free(viewport_rid);
	SpatialSoundServer::get_singleton()->free(listener_rid);
	SpatialSound2DServer::get_singleton()->free(listener_2d_rid);
	// The texture outlives the viewport, empty from now on: its users hear it.
	render_target_texture->vp = nullptr;
	// Emitted after vp is cleared, so a handler that asks the texture for its size runs into the
	// null test and not into a viewport being destroyed.
	render_target_texture->emit_changed();
}
