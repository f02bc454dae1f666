/* The scene tree's root, start-up settings, group table and delete queue;
 * the frame passes come later. */
#include "scene/main/scene_main_loop.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/sort.h"
#include "scene/main/node.h"
#include "scene/main/viewport.h"

SceneTree *SceneTree::singleton = nullptr;

void SceneTree::input_event(const InputEvent &) {
}

void SceneTree::input_text(const String &) {
}

void SceneTree::init() {
	input_handled = false;
	paused = false;
	if (root)
		root->_set_tree(this);
	MainLoop::init();
}

bool SceneTree::iteration(float) {
	return false;
}

bool SceneTree::idle(float) {
	return false;
}

void SceneTree::finish() {
	_flush_delete_queue();
	_flush_ugc();
	MainLoop::finish();
	if (root) {
		root->_set_tree(nullptr);
		memdelete(root);
		root = nullptr;
	}
}

void SceneTree::drop_files(const Vector<String> &, int) {
}

void SceneTree::set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 p_minsize) {
	stretch_mode = p_mode;
	stretch_aspect = p_aspect;
	stretch_min = p_minsize;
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
}

/* Deletion at safe points. */

void SceneTree::queue_delete(Object *p_object) {
	_thread_safe.lock();
	if (!p_object) {
		_thread_safe.unlock();
		ERR_FAIL_NULL(p_object);
	}
	p_object->_set_queued_for_deletion(true);
	delete_queue.push_back(p_object->get_instance_ID());
	_thread_safe.unlock();
}

void SceneTree::_flush_delete_queue() {
	_thread_safe.lock();
	while (delete_queue.size()) {
		Object *obj = ObjectDB::get_instance(delete_queue.front()->get());
		delete_queue.erase(delete_queue.front());
		if (obj)
			memdelete(obj);
	}
	_thread_safe.unlock();
}

/* Groups. A walk marks the node it is calling, so that the node's deletion
 * meanwhile (by itself or by a nested walk) waits for the delete queue. */

SceneTree::Group *SceneTree::add_to_group(const StringName &p_group, Node *p_node) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E)
		E = group_map.insert(p_group, Group());
	if (E->get().nodes.find(p_node) != -1) {
		ERR_FAIL_V(&E->get());
	}
	E->get().nodes.push_back(p_node);
	E->get().changed = true;
	return &E->get();
}

void SceneTree::remove_from_group(const StringName &p_group, Node *p_node) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	ERR_FAIL_COND(!E);
	int idx = E->get().nodes.find(p_node);
	if (idx != -1)
		E->get().nodes.remove(idx);
	if (E->get().nodes.empty())
		group_map.erase(E);
}

bool SceneTree::has_group(const StringName &p_identifier) const {
	return group_map.has(p_identifier);
}

namespace {

struct GroupOrder {
	_FORCE_INLINE_ bool operator()(const Node *p_a, const Node *p_b) const { return p_b->is_greater_than(p_a); }
};

} // namespace

SceneTree::Group *SceneTree::_sorted_group(const StringName &p_group) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E)
		return nullptr;
	Group &g = E->get();
	if (g.nodes.empty())
		return nullptr;
	if (g.changed) {
		SortArray<Node *, GroupOrder> sorter;
		sorter.sort(g.nodes.ptr(), g.nodes.size());
		g.changed = false;
	}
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
 * members a walk in progress has taken out are skipped; a realtime walk calls
 * p_realtime on each (marked as being called, so it is not freed under the
 * call), any other queues the work with p_deferred. */
template <class Realtime, class Deferred>
void SceneTree::_walk_group(uint32_t p_call_flags, const Vector<Node *> &p_nodes, Realtime p_realtime, Deferred p_deferred) {
	call_lock++;
	int count = p_nodes.size();
	Node *const *nodes = p_nodes.ptr();
	for (int k = 0; k < count; k++) {
		Node *n = nodes[(p_call_flags & GROUP_CALL_REVERSE) ? count - 1 - k : k];
		if (call_lock > 0 && call_skip.has(n))
			continue;
		if (p_call_flags & GROUP_CALL_REALTIME) {
			n->data.calling++;
			p_realtime(n);
			n->data.calling--;
		} else
			p_deferred(n);
	}
	_end_walk();
}

void SceneTree::call_group(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E || E->get().nodes.empty())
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
	        [&](Node *n) { MessageQueue::get_singleton()->push_call(n->get_instance_ID(), p_function, args, argc); });
}

void SceneTree::notify_group(uint32_t p_call_flags, const StringName &p_group, int p_notification) {
	Group *g = _sorted_group(p_group);
	if (!g)
		return;
	const Vector<Node *> nodes_copy = g->nodes;
	_walk_group(
	        p_call_flags, nodes_copy, [&](Node *n) { n->notification(p_notification); }, [&](Node *n) { MessageQueue::get_singleton()->push_notification(n->get_instance_ID(), p_notification); });
}

void SceneTree::set_group(uint32_t p_call_flags, const StringName &p_group, const String &p_name, const Variant &p_value) {
	Group *g = _sorted_group(p_group);
	if (!g)
		return;
	const Vector<Node *> nodes_copy = g->nodes;
	_walk_group(
	        p_call_flags, nodes_copy, [&](Node *n) { n->set(p_name, p_value); }, [&](Node *n) { MessageQueue::get_singleton()->push_set(n->get_instance_ID(), p_name, p_value); });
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
		if (call_lock > 0 && call_skip.has(n))
			continue;
		if (!n->can_process())
			continue;
		n->data.calling++;
		n->notification(p_notification);
		n->data.calling--;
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
		if (call_lock > 0 && call_skip.has(n))
			continue;
		if (!n->can_process())
			continue;
		n->data.calling++;
		n->call_multilevel(p_method, v, 1);
		n->data.calling--;
	}
	_end_walk();
}

Variant SceneTree::_call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	// clang-format off
	ERR_FAIL_COND_V(p_argcount<3, Variant());
	ERR_FAIL_COND_V(!p_args[0]->is_num(), Variant());
	ERR_FAIL_COND_V(p_args[1]->get_type()!=Variant::STRING, Variant());
	ERR_FAIL_COND_V(p_args[2]->get_type()!=Variant::STRING, Variant());
	// clang-format on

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
	ObjectTypeDB::bind_method("has_group", &SceneTree::has_group);
	ObjectTypeDB::bind_method("get_nodes_in_group", &SceneTree::_get_nodes_in_group);
	ObjectTypeDB::bind_method("notify_group", &SceneTree::notify_group);
	ObjectTypeDB::bind_method("set_group", &SceneTree::set_group);
	ObjectTypeDB::bind_method("get_node_count", &SceneTree::get_node_count);
	ObjectTypeDB::bind_method("set_pause", &SceneTree::set_pause);
	ObjectTypeDB::bind_method("is_paused", &SceneTree::is_paused);
	ObjectTypeDB::bind_method("set_input_as_handled", &SceneTree::set_input_as_handled);
	ObjectTypeDB::bind_method("queue_delete", &SceneTree::queue_delete);

	MethodInfo mi;
	mi.name = "call_group";
	mi.arguments.push_back(PropertyInfo(Variant::INT, "flags"));
	mi.arguments.push_back(PropertyInfo(Variant::STRING, "group"));
	mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
	ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_group", &SceneTree::_call_group, mi);

	ObjectTypeDB::add_signal("SceneTree", MethodInfo("tree_changed"));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("node_removed", PropertyInfo(Variant::OBJECT, "node")));

	ObjectTypeDB::bind_integer_constant("SceneTree", "GROUP_CALL_DEFAULT", GROUP_CALL_DEFAULT);
	ObjectTypeDB::bind_integer_constant("SceneTree", "GROUP_CALL_REVERSE", GROUP_CALL_REVERSE);
	ObjectTypeDB::bind_integer_constant("SceneTree", "GROUP_CALL_REALTIME", GROUP_CALL_REALTIME);
	ObjectTypeDB::bind_integer_constant("SceneTree", "GROUP_CALL_UNIQUE", GROUP_CALL_UNIQUE);

	_bind_network_methods();
}

SceneTree::SceneTree() {
	singleton = this;
	root = memnew(Viewport);
	root->set_name("root");
}

SceneTree::~SceneTree() {
	if (root) {
		if (root->is_inside_tree())
			root->_set_tree(nullptr);
		memdelete(root);
	}
	if (singleton == this)
		singleton = nullptr;
}
