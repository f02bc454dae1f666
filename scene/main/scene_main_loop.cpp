/* The scene tree: its construction, the fixed and idle passes with their
 * steps in order, input numbering and offering, the MainLoop notifications,
 * pause, the transform flush, the one-shot timers, the delete queue and the
 * group table. */
#include "scene/main/scene_main_loop.h"

#include <cstring>
#include <vector>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/math/math_funcs.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/script_debugger.h"
#include "core/sort.h"
#include "scene/main/node.h"
#include "scene/main/viewport.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

SceneTree *SceneTree::singleton = nullptr;

void SceneTreeTimer::set_time_left(float p_time) {
	ERR_FAIL_COND(Math::is_nan(p_time));
	time_left = p_time;
}

void SceneTreeTimer::_bind_methods() {
	ObjectTypeDB::bind_method("set_time_left", &SceneTreeTimer::set_time_left);
	ObjectTypeDB::bind_method("get_time_left", &SceneTreeTimer::get_time_left);
	ObjectTypeDB::add_signal("SceneTreeTimer", MethodInfo("timeout"));
}

/* The MainLoop calls, in the order the OS layer makes them. */

void SceneTree::init() {
	// Before the root's handlers run, which may free the tree.
	_own_when_running();
	input_handled = false;
	paused = false;
	if (root)
		root->_set_tree(this);
	MainLoop::init();
	// The unique group calls held while the tree started (a node's _ready,
	// _initialize) run as it ends, as a pass's run at its end, not in
	// whichever pass comes first.
	_flush_ugc();
}

bool SceneTree::iteration(float p_time) {
	current_frame++;
	_flush_transform_notifications();
	MainLoop::iteration(p_time);
	fixed_process_time = p_time;
	emit_signal(names.fixed_frame);
	_notify_group_pause(names.fixed_process, Node::NOTIFICATION_FIXED_PROCESS);
	_flush_ugc();
	_flush_transform_notifications();
	call_group(GROUP_CALL_REALTIME, names.viewports, names.update_worlds);
	_flush_delete_queue();
	return quit_requested;
}

bool SceneTree::idle(float p_time) {
	MainLoop::idle(p_time);
	idle_process_time = p_time;
	_network_poll();
	emit_signal(names.idle_frame);
	_flush_transform_notifications();
	_notify_group_pause(names.idle_process, Node::NOTIFICATION_PROCESS);

	OS::VideoMode vm = OS::get_singleton()->get_video_mode();
	Size2 win_size(vm.width, vm.height);
	if (win_size != last_screen_size) {
		last_screen_size = win_size;
		_update_root_rect();
		emit_signal(names.screen_resized);
	}

	_flush_ugc();
	_flush_transform_notifications();
	call_group(GROUP_CALL_REALTIME, names.viewports, names.update_worlds);
	_flush_delete_queue();
	_timers_pass(p_time);
	return quit_requested;
}

void SceneTree::finish() {
	_flush_delete_queue();
	_flush_ugc();
	_finalize_script();
	if (root)
		root->_set_tree(nullptr);
	// Script threads may still use the nodes and the tree's own script: those
	// go once the threads have ended, as "_finalize" or the nodes' exit may
	// have told them to, or never.
	_await_script_threads();
	_remove_script();
	if (root) {
		memdelete(root);
		root = nullptr;
	}
	// What the exit walk queued (nodes that left with the root, or objects
	// their exit queued) goes now instead of outliving the tree.
	_flush_delete_queue();
}

void SceneTree::input_event(const InputEvent &p_event) {
	if (editor_hint && (p_event.type == InputEvent::JOYSTICK_MOTION || p_event.type == InputEvent::JOYSTICK_BUTTON))
		return; // the editor's own joystick events are not the game's

	input_handled = false;
	InputEvent ev = p_event;
	ev.ID = ++last_event_id;

	MainLoop::input_event(ev);

	call_group(GROUP_CALL_REALTIME, names.viewports, names.vp_input, ev);

	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (debugger && debugger->is_remote() && ev.type == InputEvent::KEY && ev.key.pressed && !ev.key.echo && ev.key.scancode == KEY_F8)
		debugger->request_quit();

	_flush_ugc();
	MessageQueue::get_singleton()->flush();
	if (input_handled)
		return;

	call_group(GROUP_CALL_REALTIME, names.viewports, names.vp_unhandled_input, ev);
	input_handled = true;
	_flush_ugc();
	MessageQueue::get_singleton()->flush();
}

void SceneTree::input_text(const String &p_text) {
	call_group(GROUP_CALL_REALTIME, names.viewports, names.vp_input_text, p_text);
}

void SceneTree::drop_files(const Vector<String> &p_files, int p_from_screen) {
	emit_signal(names.files_dropped, p_files, p_from_screen);
	MainLoop::drop_files(p_files, p_from_screen);
}

void SceneTree::_notification(int p_notification) {
	switch (p_notification) {
		case NOTIFICATION_WM_FOCUS_IN:
		case NOTIFICATION_WM_FOCUS_OUT:
		case NOTIFICATION_OS_MEMORY_WARNING: {
			if (root)
				root->propagate_notification(p_notification);
		} break;
		case NOTIFICATION_WM_QUIT_REQUEST: {
			if (root)
				root->propagate_notification(p_notification);
			if (accept_quit)
				quit_requested = true;
		} break;
		case NOTIFICATION_WM_UNFOCUS_REQUEST: {
			// Bit 8 rides along in the flags; notify_group reads only its own.
			notify_group(GROUP_CALL_REALTIME | 8, names.input, NOTIFICATION_WM_UNFOCUS_REQUEST);
		} break;
		default:
			break;
	}
}

/* What later work fills: the root's rectangle under the stretch settings. */

namespace {

/* Real to int without undefined behaviour: NaN gives 0, values out of range
 * the nearest end of it. */
int saturating_int(double p_value) {
	if (!(p_value == p_value))
		return 0;
	if (p_value >= 2147483647.0)
		return 2147483647;
	if (p_value <= -2147483648.0)
		return -2147483647 - 1;
	return (int)p_value;
}

} // namespace

void SceneTree::_update_root_rect() {
	if (!root)
		return;
	if (stretch_mode == STRETCH_MODE_DISABLED) {
		root->set_rect(Rect2(Point2(), last_screen_size));
		return;
	}

	OS::VideoMode vm = OS::get_singleton()->get_video_mode();
	Size2 desired_res = stretch_min;
	Size2 video_mode = Size2(vm.width, vm.height);
	Size2 viewport_size = desired_res;
	Size2 screen_size = video_mode;

	// A zero design or window size has no aspect to keep.
	bool sizes_known = desired_res.width > 0 && desired_res.height > 0 && video_mode.width > 0 && video_mode.height > 0;
	if (stretch_aspect != STRETCH_ASPECT_IGNORE && sizes_known) {
		float viewport_aspect = desired_res.width / desired_res.height;
		float video_mode_aspect = video_mode.width / video_mode.height;
		if (Math::abs((double)viewport_aspect - (double)video_mode_aspect) >= 0.00001) {
			if (video_mode_aspect > viewport_aspect) {
				if (stretch_aspect == STRETCH_ASPECT_KEEP_HEIGHT)
					viewport_size = Size2(video_mode_aspect * desired_res.height, desired_res.height);
				else
					screen_size = Size2(viewport_aspect * video_mode.height, video_mode.height);
			} else {
				if (stretch_aspect == STRETCH_ASPECT_KEEP_WIDTH)
					viewport_size = Size2(desired_res.width, desired_res.width / video_mode_aspect);
				else
					screen_size = Size2(video_mode.width, video_mode.width / viewport_aspect);
			}
		}
	}
	viewport_size = viewport_size.floor();
	screen_size = screen_size.floor();

	Size2 margin;
	VisualServer *vs = VisualServer::get_singleton();
	if (screen_size.width < video_mode.width) {
		int m = saturating_int(Math::round((video_mode.width - screen_size.width) * 0.5));
		margin.x = m;
		if (vs)
			vs->black_bars_set_margins(m, 0, m, 0);
	} else if (screen_size.height < video_mode.height) {
		int m = saturating_int(Math::round((video_mode.height - screen_size.height) * 0.5));
		margin.y = m;
		if (vs)
			vs->black_bars_set_margins(0, m, 0, m);
	} else if (vs) {
		vs->black_bars_set_margins(0, 0, 0, 0);
	}

	if (stretch_mode == STRETCH_MODE_2D) {
		root->set_as_render_target(false);
		root->set_rect(Rect2(margin, screen_size));
		root->set_size_override_stretch(true);
		root->set_size_override(true, viewport_size, Vector2());
	} else if (stretch_mode == STRETCH_MODE_VIEWPORT) {
		root->set_rect(Rect2(Point2(), viewport_size));
		root->set_size_override_stretch(false);
		root->set_size_override(false, Size2(), Vector2());
		root->set_as_render_target(true);
		root->set_render_target_update_mode(Viewport::RENDER_TARGET_UPDATE_ALWAYS);
		root->set_render_target_to_screen_rect(Rect2(margin, screen_size));
	}
}

void SceneTree::set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 p_minsize) {
	stretch_mode = p_mode;
	stretch_aspect = p_aspect;
	stretch_min = Size2(saturating_int(p_minsize.width), saturating_int(p_minsize.height));
	_update_root_rect();
}

void SceneTree::set_current_scene(Node *p_scene) {
	ERR_FAIL_COND_TEXT(p_scene && p_scene->get_parent() != root, "p_scene && p_scene->get_parent()!=root");
	current_scene = p_scene;
}

void SceneTree::_change_scene(Node *p_to) {
	ERR_FAIL_NULL(root); // a tree a script made and never started has no root
	if (current_scene) {
		memdelete(current_scene);
		current_scene = nullptr;
	}
	if (p_to) {
		current_scene = p_to;
		root->add_child(p_to);
	}
}

Error SceneTree::change_scene(const String &p_path) {
	Ref<PackedScene> new_scene = ResourceLoader::load(p_path);
	if (new_scene.is_null())
		return ERR_CANT_OPEN;
	return change_scene_to(new_scene);
}

Error SceneTree::change_scene_to(const Ref<PackedScene> &p_scene) {
	Node *new_scene = nullptr;
	if (p_scene.is_valid()) {
		new_scene = p_scene->instance();
		ERR_FAIL_COND_V(!new_scene, ERR_CANT_CREATE);
	}
	call_deferred("_change_scene", static_cast<const Object *>(new_scene));
	return OK;
}

Error SceneTree::reload_current_scene() {
	ERR_FAIL_COND_V(!current_scene, ERR_UNCONFIGURED);
	String fname = current_scene->get_filename();
	return change_scene(fname);
}

static Ref<Material> make_debug_material(const Color &p_color) {
	Ref<FixedMaterial> material = memnew(FixedMaterial);
	material->set_flag(Material::FLAG_UNSHADED, true);
	material->set_line_width(3.0);
	material->set_fixed_flag(FixedMaterial::FLAG_USE_ALPHA, true);
	material->set_fixed_flag(FixedMaterial::FLAG_USE_COLOR_ARRAY, true);
	material->set_parameter(FixedMaterial::PARAM_DIFFUSE, p_color);
	return material;
}

Ref<Material> SceneTree::get_debug_navigation_material() {
	if (navigation_material.is_null())
		navigation_material = make_debug_material(debug_navigation_color);
	return navigation_material;
}

Ref<Material> SceneTree::get_debug_navigation_disabled_material() {
	if (navigation_disabled_material.is_null())
		navigation_disabled_material = make_debug_material(debug_navigation_disabled_color);
	return navigation_disabled_material;
}

Ref<Material> SceneTree::get_debug_collision_material() {
	if (collision_material.is_null())
		collision_material = make_debug_material(debug_collisions_color);
	return collision_material;
}

Ref<Mesh> SceneTree::get_debug_contact_mesh() {
	if (debug_contact_mesh.is_valid())
		return debug_contact_mesh;

	debug_contact_mesh = Ref<Mesh>(memnew(Mesh));

	Ref<FixedMaterial> mat = memnew(FixedMaterial);
	mat->set_flag(Material::FLAG_UNSHADED, true);
	mat->set_flag(Material::FLAG_DOUBLE_SIDED, true);
	mat->set_fixed_flag(FixedMaterial::FLAG_USE_ALPHA, true);
	mat->set_parameter(FixedMaterial::PARAM_DIFFUSE, debug_collision_contact_color);

	// An octahedron of radius 0.1: one vertex on each side of each axis.
	const Vector3 diamond[6] = {
		Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(0, 0, 1)
	};
	const int diamond_faces[8 * 3] = {
		0, 2, 4, 0, 3, 4, 1, 2, 4, 1, 3, 4, 0, 2, 5, 0, 3, 5, 1, 2, 5, 1, 3, 5
	};

	DVector<int> indices;
	for (int i = 0; i < 8 * 3; i++)
		indices.push_back(diamond_faces[i]);
	DVector<Vector3> vertices;
	for (int i = 0; i < 6; i++)
		vertices.push_back(diamond[i] * 0.1);

	Array arr;
	arr.resize(Mesh::ARRAY_MAX);
	arr[Mesh::ARRAY_VERTEX] = vertices;
	arr[Mesh::ARRAY_INDEX] = indices;

	debug_contact_mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arr);
	debug_contact_mesh->surface_set_material(0, mat);
	return debug_contact_mesh;
}

void SceneTree::_debugger_request_tree(void *p_userdata) {
	SceneTree *tree = static_cast<SceneTree *>(p_userdata);
	Array arr;
	// Depth-first, pre-order, without recursion: (node, depth) pairs.
	Vector<Node *> stack;
	Vector<int> depths;
	stack.push_back(tree->root);
	depths.push_back(0);
	while (stack.size()) {
		Node *n = stack[stack.size() - 1];
		int depth = depths[depths.size() - 1];
		stack.resize(stack.size() - 1);
		depths.resize(depths.size() - 1);
		arr.push_back(depth);
		arr.push_back(n->get_name());
		arr.push_back(n->get_type());
		arr.push_back(n->get_instance_ID());
		for (int i = n->get_child_count() - 1; i >= 0; i--) {
			stack.push_back(n->get_child(i));
			depths.push_back(depth + 1);
		}
	}
	if (ScriptDebugger::get_singleton())
		ScriptDebugger::get_singleton()->send_message("scene_tree", arr);
}

void SceneTree::add_current_scene(Node *p_current) {
	ERR_FAIL_NULL(p_current);
	current_scene = p_current;
	root->add_child(p_current);
}

void SceneTree::set_pause(bool p_enabled) {
	if (p_enabled == paused)
		return;
	paused = p_enabled;
	if (PhysicsServer::get_singleton())
		PhysicsServer::get_singleton()->set_active(!p_enabled);
	if (Physics2DServer::get_singleton())
		Physics2DServer::get_singleton()->set_active(!p_enabled);
	if (root)
		root->propagate_notification(p_enabled ? Node::NOTIFICATION_PAUSED : Node::NOTIFICATION_UNPAUSED);
}

void SceneTree::tree_changed() {
	emit_signal(tree_changed_name);
}

void SceneTree::node_removed(Node *p_node) {
	if (current_scene == p_node)
		current_scene = nullptr;
	// The one argument alone: the five-argument form builds five Variants
	// for every node that leaves.
	const Variant node = p_node;
	const Variant *args[1] = { &node };
	emit_signal(node_removed_name, args, 1);
	if (call_lock > 0)
		call_skip.insert(p_node);
	// Last, so that a call the node's handlers sent on its way out is
	// forgotten with it; a tree that never sent pays one test.
	if (!sent_paths.empty())
		_network_node_removed(p_node);
}

/* Transform notifications. Each entry is unlinked before its node hears of
 * it, and the walk goes on from the entry that followed it when it was taken:
 * a link of the walk's own holds that place, so an entry that leaves the list
 * meanwhile (its node freed or leaving the tree), the following one included,
 * is never reached, and one linked in behind the place is reached in this
 * flush. When the entry taken was the last, the flush ends with it. */

void SceneTree::_flush_transform_notifications() {
	SelfList<Node> *n = xform_change_list.first();
	if (!n)
		return;
	SelfList<Node> place(nullptr);
	while (n) {
		SelfList<Node> *next = n->next();
		Node *node = n->owner();
		if (!node) {
			n = next; // the place of a walk further up the stack: it stays
			continue;
		}
		if (next)
			xform_change_list.add_after(n, &place);
		xform_change_list.remove(n);
		node->notification(NOTIFICATION_TRANSFORM_CHANGED);
		if (!next)
			break;
		n = place.next();
		xform_change_list.remove(&place);
	}
}

/* Timers. Each timer's successor is taken before the timer is handled, so a
 * timer made in a "timeout" handler is counted in this pass only when the
 * one that fired was not the last. A timer of infinite time never fires: the
 * tree keeps it only while something else holds it or waits on its
 * "timeout", so that one nobody can reach any more goes in the next pass. */

namespace {

bool unreachable_forever(const SceneTreeTimer *p_timer, const StringName &p_timeout) {
	const float time_left = p_timer->get_time_left();
	if (!(time_left > 0 && Math::is_inf(time_left)) || p_timer->reference_get_count() > 1)
		return false;
	List<Object::Connection> waiting;
	p_timer->get_signal_connection_list(p_timeout, &waiting);
	return waiting.empty();
}

} // namespace

Ref<SceneTreeTimer> SceneTree::create_timer(float p_delay_sec) {
	Ref<SceneTreeTimer> stt;
	stt.instance();
	stt->set_time_left(p_delay_sec);
	timers.push_back(stt);
	return stt;
}

void SceneTree::_timers_pass(float p_time) {
	// A "timeout" handler may run a pass of its own (calling idle): a timer
	// fires once, and fired timers leave the list in the outermost pass
	// only, so that no pass keeps an element another one erased.
	timers_passes++;
	List<Ref<SceneTreeTimer>>::Element *E = timers.front();
	while (E) {
		List<Ref<SceneTreeTimer>>::Element *N = E->next();
		SceneTreeTimer *timer = E->get().ptr();
		if (!timer->fired) {
			float time_left = timer->get_time_left() - p_time;
			timer->set_time_left(time_left);
			if (time_left < 0) {
				timer->fired = true;
				timer->emit_signal(names.timeout);
			}
		}
		if (timers_passes == 1 && (timer->fired || unreachable_forever(timer, names.timeout)))
			timers.erase(E);
		E = N;
	}
	timers_passes--;
}

/* Deletion at safe points. */

void SceneTree::queue_delete(Object *p_object) {
	_thread_safe.lock();
	if (!p_object) {
		_thread_safe.unlock();
		ERR_FAIL_NULL(p_object);
	}
	// Handles still hold a counted object: deleting it here would leave them
	// pointing at freed memory.
	if (p_object->_free_refused()) {
		_thread_safe.unlock();
		return;
	}
	p_object->_set_queued_for_deletion(true);
	delete_queue.push_back(p_object->get_instance_ID());
	_thread_safe.unlock();
}

/* The ids sit in one growing array rather than a linked list: a flush of many
 * deletions then costs no allocation per entry. Ids appended by a deletion
 * (the lock is recursive) are reached by the same walk. */
void SceneTree::_flush_delete_queue() {
	_thread_safe.lock();
	if (delete_queue.size()) {
		for (int i = 0; i < delete_queue.size(); i++) {
			Object *obj = ObjectDB::get_instance(delete_queue[i]);
			if (obj)
				memdelete(obj);
		}
		delete_queue.clear();
	}
	_thread_safe.unlock();
}

/* Groups. A walk calls each node through its call, notification or set,
 * which mark the node busy: its deletion meanwhile waits for the call. */

bool SceneTreeGroup::add(Node *p_node) {
	if (places.has(p_node))
		return false;
	places.set(p_node, nodes.size());
	nodes.push_back(p_node);
	changed = true;
	return true;
}

bool SceneTreeGroup::remove(Node *p_node) {
	int *place = places.getptr(p_node);
	if (!place)
		return false;
	nodes.ptr()[*place] = nullptr;
	places.erase(p_node);
	holes++;
	// Too many holes make a long walk for a few members: close them now
	// (the sort, if one is due, waits for the next read).
	if (holes > 16 && holes * 2 > nodes.size())
		_close_holes();
	return true;
}

void SceneTreeGroup::_close_holes() {
	Node **w = nodes.ptr();
	const int count = nodes.size();
	// The members before the first hole keep their places.
	int kept = 0;
	while (kept < count && w[kept])
		kept++;
	for (int i = kept + 1; i < count; i++) {
		if (w[i]) {
			*places.getptr(w[i]) = kept;
			w[kept++] = w[i];
		}
	}
	nodes.resize(kept);
	holes = 0;
}

namespace {

struct GroupOrder {
	_FORCE_INLINE_ bool operator()(const Node *p_a, const Node *p_b) const { return p_b->is_greater_than(p_a); }
};

} // namespace

int SceneTreeGroup::_merge_into_ordered(int p_ordered) {
	Node **w = nodes.ptr();
	const int count = nodes.size();
	const GroupOrder before;
	SortArray<Node *, GroupOrder> sorter;
	sorter.sort(w + p_ordered, count - p_ordered);
	const std::vector<Node *> rest(w + p_ordered, w + count);
	// From the last of the rest down, each goes in before the first member
	// of the run that comes after it, and the run's members after that
	// place move up once, to their final places.
	int end = p_ordered;
	int first = count;
	for (int i = int(rest.size()) - 1; i >= 0; i--) {
		int lo = 0, hi = end;
		while (lo < hi) {
			const int mid = lo + (hi - lo) / 2;
			if (before(rest[i], w[mid]))
				hi = mid;
			else
				lo = mid + 1;
		}
		memmove(w + lo + i + 1, w + lo, (end - lo) * sizeof(Node *));
		w[lo + i] = rest[i];
		end = lo;
		first = lo + i;
	}
	return first;
}

void SceneTreeGroup::settle() {
	if (holes)
		_close_holes();
	if (!changed)
		return;
	changed = false;
	Node **w = nodes.ptr();
	const int count = nodes.size();
	// Nodes that joined in the tree's order, as a subtree entering joins
	// them, are only checked neighbour by neighbour, and keep the places
	// they joined at: a sort compares nodes far apart, and in a deep chain
	// each comparison climbs between them.
	const GroupOrder before;
	int ordered = 1;
	while (ordered < count && !before(w[ordered], w[ordered - 1]))
		ordered++;
	if (ordered >= count)
		return;
	// A few out of order (a member that left and joined again, one that
	// moved among its siblings) are sorted alone and merged in, each found
	// its place by halving the run in order.
	int first = 0;
	if ((count - ordered) * 4 <= count) {
		first = _merge_into_ordered(ordered);
	} else {
		SortArray<Node *, GroupOrder> sorter;
		sorter.sort(w, count);
	}
	for (int i = first; i < count; i++)
		*places.getptr(w[i]) = i;
}

SceneTree::Group *SceneTree::add_to_group(const StringName &p_group, Node *p_node) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E)
		E = group_map.insert(p_group, Group());
	if (!E->get().add(p_node)) {
		ERR_FAIL_V(&E->get());
	}
	return &E->get();
}

void SceneTree::remove_from_group(const StringName &p_group, Node *p_node) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	ERR_FAIL_COND(!E);
	E->get().remove(p_node);
	if (E->get().empty())
		group_map.erase(E);
}

bool SceneTree::has_group(const StringName &p_identifier) const {
	return group_map.has(p_identifier);
}

SceneTree::Group *SceneTree::_sorted_group(const StringName &p_group) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E)
		return nullptr;
	Group &g = E->get();
	if (g.empty())
		return nullptr;
	g.settle();
	return &g;
}

void SceneTree::_end_walk() {
	call_lock--;
	if (call_lock == 0)
		call_skip.clear();
}

void SceneTree::get_nodes_in_group(const StringName &p_group, List<Node *> *p_list) {
	Group *g = _sorted_group(p_group);
	if (!g)
		return;
	const Node *const *nodes = static_cast<const Vector<Node *> &>(g->nodes).ptr();
	for (int i = 0; i < g->nodes.size(); i++)
		p_list->push_back(const_cast<Node *>(nodes[i]));
}

Array SceneTree::_get_nodes_in_group(const StringName &p_group) {
	Array ret;
	Group *g = _sorted_group(p_group);
	if (!g)
		return ret;
	ret.resize(g->nodes.size());
	for (int i = 0; i < g->nodes.size(); i++)
		ret[i] = g->nodes[i];
	return ret;
}

/* One walk over a snapshot of a group's members, in tree order or reversed:
 * members a walk in progress has taken out, and members freed while busy
 * (their deletion put off), are skipped; a realtime walk calls p_realtime on
 * each, any other gives p_deferred the ids of all of them, in walk order,
 * to queue the work once for them together. */
template <class Realtime, class Deferred>
void SceneTree::_walk_group(uint32_t p_call_flags, const Vector<Node *> &p_nodes, Realtime p_realtime, Deferred p_deferred) {
	call_lock++;
	const bool realtime = p_call_flags & GROUP_CALL_REALTIME;
	std::vector<uint32_t> deferred;
	int count = p_nodes.size();
	Node *const *nodes = p_nodes.ptr();
	for (int k = 0; k < count; k++) {
		Node *n = nodes[(p_call_flags & GROUP_CALL_REVERSE) ? count - 1 - k : k];
		if ((call_lock > 0 && call_skip.has(n)) || n->_is_deletion_put_off())
			continue;
		if (realtime)
			p_realtime(n);
		else
			deferred.push_back(n->get_instance_ID());
	}
	_end_walk();
	if (!deferred.empty())
		p_deferred(deferred.data(), int(deferred.size()));
}

void SceneTree::call_group(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E || E->get().empty())
		return;

	if ((p_call_flags & GROUP_CALL_UNIQUE) && !(p_call_flags & GROUP_CALL_REALTIME)) {
		ERR_FAIL_COND(ugc_locked);
		UGCall ug;
		ug.call = p_function;
		ug.group = p_group;
		if (unique_group_calls.has(ug))
			return;
		Vector<Variant> args;
		const Variant *given[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
		for (int i = 0; i < 5 && given[i]->get_type() != Variant::NIL; i++)
			args.push_back(*given[i]);
		unique_group_calls[ug] = args;
		return;
	}

	Group *g = _sorted_group(p_group);
	const Vector<Node *> nodes_copy = g->nodes;
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	int argc = 0;
	while (argc < 5 && args[argc]->get_type() != Variant::NIL)
		argc++;

	_walk_group(
	        p_call_flags, nodes_copy,
	        [&](Node *n) {
		        if (p_call_flags & GROUP_CALL_MULTILEVEL) {
			        n->call_multilevel(p_function, args, argc);
		        } else {
			        Variant::CallError ce;
			        n->call(p_function, args, argc, ce);
		        }
	        },
	        [&](const uint32_t *p_ids, int p_count) { MessageQueue::get_singleton()->push_calls(p_ids, p_count, p_function, args, argc); });
}

void SceneTree::notify_group(uint32_t p_call_flags, const StringName &p_group, int p_notification) {
	Group *g = _sorted_group(p_group);
	if (!g)
		return;
	const Vector<Node *> nodes_copy = g->nodes;
	// Deferred, a member is asked again as it is delivered: one that left the
	// tree meanwhile refuses what needs the tree, as its notification() would.
	_walk_group(
	        p_call_flags, nodes_copy, [&](Node *n) { n->notification(p_notification); }, [&](const uint32_t *p_ids, int p_count) { MessageQueue::get_singleton()->push_notifications(p_ids, p_count, p_notification, names.notify_group); });
}

void SceneTree::_notify_group_bind(uint32_t p_call_flags, const StringName &p_group, int p_notification) {
	Group *g = _sorted_group(p_group);
	if (!g)
		return;
	const Vector<Node *> &nodes = g->nodes;
	for (int i = 0; i < nodes.size(); i++) {
		const String refusal = nodes[i]->_script_notification_refusal(p_notification);
		if (!refusal.empty()) {
			_err_print_error("notify_group", __FILE__, __LINE__, refusal);
			return;
		}
	}
	notify_group(p_call_flags, p_group, p_notification);
}

void SceneTree::set_group(uint32_t p_call_flags, const StringName &p_group, const String &p_name, const Variant &p_value) {
	Group *g = _sorted_group(p_group);
	if (!g)
		return;
	const Vector<Node *> nodes_copy = g->nodes;
	_walk_group(
	        p_call_flags, nodes_copy, [&](Node *n) { n->set(p_name, p_value); }, [&](const uint32_t *p_ids, int p_count) { MessageQueue::get_singleton()->push_sets(p_ids, p_count, p_name, p_value); });
}

void SceneTree::_flush_ugc() {
	ugc_locked = true;
	while (unique_group_calls.size()) {
		Map<UGCall, Vector<Variant>>::Element *E = unique_group_calls.front();
		Variant v[5];
		for (int i = 0; i < E->get().size(); i++)
			v[i] = E->get()[i];
		call_group(GROUP_CALL_REALTIME, E->key().group, E->key().call, v[0], v[1], v[2], v[3], v[4]);
		unique_group_calls.erase(E);
	}
	ugc_locked = false;
}

namespace {
// How many places ahead a walk asks for a node's memory, and how much of it.
constexpr int NOTIFY_AHEAD = 4;
constexpr int NOTIFY_PREFETCH_BYTES = 512;

_FORCE_INLINE_ void _prefetch_node(const Node *p_node) {
	const char *p = reinterpret_cast<const char *>(p_node);
	for (int b = 0; b < NOTIFY_PREFETCH_BYTES; b += 64)
		__builtin_prefetch(p + b);
}
} // namespace

void SceneTree::_notify_group_pause(const StringName &p_group, int p_notification) {
	Group *g = _sorted_group(p_group);
	if (!g)
		return;
	const Vector<Node *> nodes_copy = g->nodes;
	call_lock++;
	int count = nodes_copy.size();
	Node *const *nodes = nodes_copy.ptr();
	for (int i = 0; i < count; i++) {
		Node *n = nodes[i];
		// A node's notification touches most of the node, which lies apart
		// from the others: the memory of a node a few places on is asked for
		// ahead (a hint only, never a read: that node may be freed by then).
		if (i + NOTIFY_AHEAD < count)
			_prefetch_node(nodes[i + NOTIFY_AHEAD]);
		if ((call_lock > 0 && call_skip.has(n)) || n->_is_deletion_put_off())
			continue;
		// Unpaused, every node inside the tree can process (one that left
		// meanwhile, or was freed while busy, is skipped above); the pause
		// is read afresh each time.
		if (paused && !n->can_process())
			continue;
		n->notification(p_notification);
	}
	_end_walk();
}

void SceneTree::_call_input_pause(const StringName &p_group, const StringName &p_method, const InputEvent &p_input) {
	Group *g = _sorted_group(p_group);
	if (!g)
		return;
	const Vector<Node *> nodes_copy = g->nodes;
	Variant ev = p_input;
	const Variant *v[1] = { &ev };
	call_lock++;
	Node *const *nodes = nodes_copy.ptr();
	for (int i = nodes_copy.size() - 1; i >= 0; i--) {
		if (input_handled)
			break;
		Node *n = nodes[i];
		if ((call_lock > 0 && call_skip.has(n)) || n->_is_deletion_put_off())
			continue;
		if (!n->can_process())
			continue;
		n->call_multilevel(p_method, v, 1);
	}
	_end_walk();
}

Variant SceneTree::_call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	ERR_FAIL_COND_SQUEEZED_V(p_argcount < 3, Variant());
	ERR_FAIL_COND_V(!p_args[0]->is_num(), Variant());
	ERR_FAIL_COND_SQUEEZED_V(p_args[1]->get_type() != Variant::STRING, Variant());
	ERR_FAIL_COND_SQUEEZED_V(p_args[2]->get_type() != Variant::STRING, Variant());

	int flags = *p_args[0];
	StringName group = *p_args[1];
	StringName method = *p_args[2];
	Variant v[5];
	for (int i = 0; i < MIN(p_argcount - 3, 5); i++)
		v[i] = *p_args[i + 3];
	call_group(flags, group, method, v[0], v[1], v[2], v[3], v[4]);
	return Variant();
}

void SceneTree::_bind_methods() {
	ObjectTypeDB::bind_method("notify_group", &SceneTree::_notify_group_bind);
	ObjectTypeDB::bind_method("set_group", &SceneTree::set_group);
	ObjectTypeDB::bind_method("get_nodes_in_group", &SceneTree::_get_nodes_in_group);
	ObjectTypeDB::bind_method("get_root:Viewport", &SceneTree::get_root);
	ObjectTypeDB::bind_method("has_group", &SceneTree::has_group);
	ObjectTypeDB::bind_method("set_auto_accept_quit", &SceneTree::set_auto_accept_quit);
	ObjectTypeDB::bind_method("set_editor_hint", &SceneTree::set_editor_hint);
	ObjectTypeDB::bind_method("is_editor_hint", &SceneTree::is_editor_hint);
	ObjectTypeDB::bind_method("set_debug_collisions_hint", &SceneTree::set_debug_collisions_hint);
	ObjectTypeDB::bind_method("is_debugging_collisions_hint", &SceneTree::is_debugging_collisions_hint);
	ObjectTypeDB::bind_method("set_debug_navigation_hint", &SceneTree::set_debug_navigation_hint);
	ObjectTypeDB::bind_method("is_debugging_navigation_hint", &SceneTree::is_debugging_navigation_hint);
	ObjectTypeDB::bind_method("set_pause", &SceneTree::set_pause);
	ObjectTypeDB::bind_method("is_paused", &SceneTree::is_paused);
	ObjectTypeDB::bind_method("set_input_as_handled", &SceneTree::set_input_as_handled);
	ObjectTypeDB::bind_method("create_timer:SceneTreeTimer", &SceneTree::create_timer);
	ObjectTypeDB::bind_method("get_node_count", &SceneTree::get_node_count);
	ObjectTypeDB::bind_method("get_frame", &SceneTree::get_frame);
	ObjectTypeDB::bind_method("quit", &SceneTree::quit);
	ObjectTypeDB::bind_method("set_screen_stretch", &SceneTree::set_screen_stretch);
	ObjectTypeDB::bind_method("queue_delete", &SceneTree::queue_delete);

	MethodInfo mi;
	mi.name = "call_group";
	mi.arguments.push_back(PropertyInfo(Variant::INT, "flags"));
	mi.arguments.push_back(PropertyInfo(Variant::STRING, "group"));
	mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
	ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_group", &SceneTree::_call_group, mi);

	ObjectTypeDB::bind_method("set_current_scene", &SceneTree::set_current_scene);
	ObjectTypeDB::bind_method("get_current_scene:Node", &SceneTree::get_current_scene);
	ObjectTypeDB::bind_method("change_scene", &SceneTree::change_scene);
	ObjectTypeDB::bind_method("change_scene_to", &SceneTree::change_scene_to);
	ObjectTypeDB::bind_method("reload_current_scene", &SceneTree::reload_current_scene);
	ObjectTypeDB::bind_method("_change_scene", &SceneTree::_change_scene);

	ObjectTypeDB::bind_method("set_network_peer", &SceneTree::set_network_peer);
	ObjectTypeDB::bind_method("is_network_server", &SceneTree::is_network_server);
	ObjectTypeDB::bind_method("get_network_unique_id", &SceneTree::get_network_unique_id);
	ObjectTypeDB::bind_method("get_rpc_sender_id", &SceneTree::get_rpc_sender_id);
	ObjectTypeDB::bind_method("set_refuse_new_network_connections", &SceneTree::set_refuse_new_network_connections);
	ObjectTypeDB::bind_method("is_refusing_new_network_connections", &SceneTree::is_refusing_new_network_connections);

	ObjectTypeDB::add_signal("SceneTree", MethodInfo("tree_changed"));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("node_removed", PropertyInfo(Variant::OBJECT, "node")));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("screen_resized"));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("node_configuration_warning_changed", PropertyInfo(Variant::OBJECT, "node")));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("idle_frame"));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("fixed_frame"));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("files_dropped", PropertyInfo(Variant::STRING_ARRAY, "files"), PropertyInfo(Variant::INT, "screen")));

	ObjectTypeDB::bind_integer_constant("SceneTree", "GROUP_CALL_DEFAULT", GROUP_CALL_DEFAULT);
	ObjectTypeDB::bind_integer_constant("SceneTree", "GROUP_CALL_REVERSE", GROUP_CALL_REVERSE);
	ObjectTypeDB::bind_integer_constant("SceneTree", "GROUP_CALL_REALTIME", GROUP_CALL_REALTIME);
	ObjectTypeDB::bind_integer_constant("SceneTree", "GROUP_CALL_UNIQUE", GROUP_CALL_UNIQUE);
	BIND_CONSTANT(STRETCH_MODE_DISABLED);
	BIND_CONSTANT(STRETCH_MODE_2D);
	BIND_CONSTANT(STRETCH_MODE_VIEWPORT);
	BIND_CONSTANT(STRETCH_ASPECT_IGNORE);
	BIND_CONSTANT(STRETCH_ASPECT_KEEP);
	BIND_CONSTANT(STRETCH_ASPECT_KEEP_WIDTH);
	BIND_CONSTANT(STRETCH_ASPECT_KEEP_HEIGHT);

	// The peer handlers and the network signals, which come last.
	_bind_network_methods();
}

SceneTree::SceneTree() {
	singleton = this;

	// The debug settings are read once: later changes reach the tree only
	// through the colour setters.
	debug_collisions_color = GLOBAL_DEF("debug/collision_shape_color", Color(0.0, 0.6, 0.7, 0.5));
	debug_collision_contact_color = GLOBAL_DEF("debug/collision_contact_color", Color(1.0, 0.2, 0.1, 0.8));
	debug_navigation_color = GLOBAL_DEF("debug/navigation_geometry_color", Color(0.1, 1.0, 0.7, 0.4));
	debug_navigation_disabled_color = GLOBAL_DEF("debug/navigation_disabled_geometry_color", Color(1.0, 0.7, 0.1, 0.4));
	collision_debug_contacts = GLOBAL_DEF("debug/collision_max_contacts_displayed", 10000);

	root = memnew(Viewport);
	root->_set_engine_owned(true); // the tree runs on it; its own deletion below frees it
	root->set_name("root");
	root->set_world(Ref<World>(memnew(World)));
	root->set_as_audio_listener(true);
	root->set_as_audio_listener_2d(true);

	OS::VideoMode vm = OS::get_singleton()->get_video_mode();
	last_screen_size = Size2(vm.width, vm.height);
	root->set_rect(Rect2(Point2(), last_screen_size));

	if (ScriptDebugger::get_singleton())
		ScriptDebugger::get_singleton()->set_request_scene_tree_message_func(_debugger_request_tree, this);

	root->set_physics_object_picking(GLOBAL_DEF("physics/enable_object_picking", true));
}

/* A root that finish never took down (a run whose start failed) goes here,
 * so that nothing under it is reported as leaked. */
SceneTree::~SceneTree() {
	if (network_peer.is_valid())
		network_peer->release_relay_check(this); // the peer may outlive the tree
	if (root) {
		if (root->is_inside_tree())
			root->_set_tree(nullptr);
		memdelete(root);
		root = nullptr;
	}
	_flush_delete_queue();
	if (singleton == this)
		singleton = nullptr;
}
