/* The node's tree: structure, the enter, ready and exit walks, unique child
 * names, paths, owners, groups, processing switches and pause. Walks over a
 * node's children raise its blocked count; while it is up that list does not
 * change. A node on a walk, entering or leaving, or running an operation
 * that calls out is busy (ObjectBusy): its deletion, and that of a child of a
 * walking parent or of a parent of a child on a walk, waits until the
 * thread's outermost busy frame ends, and is made whole then. A change of
 * the tree holds the nodes it changes in their place until it returns (see
 * TreeChange). Walks and deletions take bounded stack whatever the depth.
 * Checks whose text is the condition itself keep the condition written as
 * it is reported. */
#include "scene/main/node.h"

#include <atomic>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/stack_room.h"
#include "core/print_string.h"
#include "core/resource.h"
#include "core/script_language.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node_walk.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/scene_string_names.h"

bool Node::node_hrcr = false;

namespace {

/* The fast form's serial number: 64 bits, so that no server runs long
 * enough to wrap it, and raised only while non-zero. */
std::atomic<uint64_t> node_hrcr_count(1);

uint64_t node_hrcr_next() {
	uint64_t v = node_hrcr_count.load();
	while (v != 0 && !node_hrcr_count.compare_exchange_weak(v, v + 1)) {
	}
	return v == 0 ? 0 : v + 1;
}

/* "@" + name + "@" + serial, made in one buffer. */
String fast_unique_name(const String &p_name, uint64_t p_serial) {
	char digits[24];
	int n = 0;
	do {
		digits[n++] = char('0' + p_serial % 10);
		p_serial /= 10;
	} while (p_serial);
	const int len = p_name.length();
	String s;
	s.resize(len + n + 3);
	CharType *w = s.ptr();
	int at = 0;
	w[at++] = '@';
	const CharType *src = p_name.c_str();
	for (int i = 0; i < len; i++)
		w[at++] = src[i];
	w[at++] = '@';
	for (int i = n - 1; i >= 0; i--)
		w[at++] = CharType(digits[i]);
	w[at] = 0;
	return s;
}

/* The scene's interned names; before scene registration (bare core use)
 * the same names are made on the spot. */
_FORCE_INLINE_ const StringName &scene_name(StringName SceneStringNames::*p_field, const char *p_text, StringName &&r_spare = StringName()) {
	// A reference to the singleton's name: a copy would cost an atomic
	// reference and release each time a walk passes a node.
	SceneStringNames *names = SceneStringNames::get_singleton();
	if (likely(names))
		return names->*p_field;
	r_spare = StringName(p_text);
	return r_spare;
}
#define SNAME(m_field, m_text) scene_name(&SceneStringNames::m_field, m_text)

/* The rule of the tree's own changes. While add_child, remove_child,
 * move_child, remove_and_skip or replace_by runs, it holds the nodes it
 * changes: the node it runs on and the node it adds, removes, moves or puts
 * in its place. Until it returns, a call from a callback it triggers that
 * would take a held node, or a node above one, out of its parent
 * (remove_child, remove_and_skip, replace_by), or give a held node a parent
 * (add_child), is refused with a report; the deletion of such a node waits
 * as a busy object's does. Adding children to a held node and moving nodes
 * among their siblings stay open: neither changes which nodes are in the
 * tree nor a list a walk is reading. A thread's running changes form a
 * stack of records in the changes' own frames. */
struct TreeChange {
	const char *name;
	const Node *held[2];
	const TreeChange *outer;
};

thread_local const TreeChange *running_changes = nullptr;

class TreeChangeHold {
	TreeChange change;

public:
	_FORCE_INLINE_ TreeChangeHold(const char *p_name, const Node *p_node, const Node *p_other)
	    : change{ p_name, { p_node, p_other }, running_changes } {
		running_changes = &change;
	}
	_FORCE_INLINE_ ~TreeChangeHold() { running_changes = change.outer; }
	TreeChangeHold(const TreeChangeHold &) = delete;
	void operator=(const TreeChangeHold &) = delete;
};

/* Deleting a node deletes its subtree, each child's deletion inside its
 * parent's. Past MAX_NESTING_DEPTH such deletions inside one another on a
 * thread (or sooner, where the thread's stack is nearly full: a node class's
 * deletion may take much of it), a deletion hands the children it takes out
 * to the one at that depth, which deletes them one after another: a chain of
 * nodes of any depth is deleted on bounded stack, and in the same order down
 * to that depth. */
thread_local int deletion_depth = 0;
thread_local Vector<uint32_t> *handed_on = nullptr; // the ids the deletion at the limit deletes, last first

} // namespace

/* Names. */

void Node::init_node_hrcr() {
	node_hrcr_count.store(1);
}

uint64_t Node::_get_node_hrcr_count() {
	return node_hrcr_count.load();
}

void Node::_set_node_hrcr_count(uint64_t p_count) {
	node_hrcr_count.store(p_count);
}

void Node::set_human_readable_collision_renaming(bool p_enabled) {
	node_hrcr = p_enabled;
}

String Node::_get_name_num_separator() {
	switch (int(GLOBAL_DEF("node/name_num_separator", 0))) {
		case 0:
			return "";
		case 2:
			return "_";
		case 3:
			return "-";
		default:
			return " ";
	}
}

void Node::set_name(const String &p_name) {
	String name = p_name.replace(":", "").replace("/", "").replace("@", "");
	ERR_FAIL_COND_TEXT(name == "", "name==\"\"");
	ObjectBusy busy(this); // read again after "renamed"
	const StringName old = data.name;
	data.name = name;
	if (data.parent) {
		data.parent->_validate_child_name(this);
		data.parent->data.children.renamed(this, old);
	}
	propagate_notification(NOTIFICATION_PATH_CHANGED);
	if (is_inside_tree()) {
		emit_signal("renamed");
		// A handler may have taken the node out of the tree.
		if (data.tree)
			data.tree->tree_changed();
	}
}

void Node::_set_name_nocheck(const StringName &p_name) {
	const StringName old = data.name;
	data.name = p_name;
	if (data.parent)
		data.parent->data.children.renamed(this, old);
}

/* p_child is one of the children, or about to be. */
void Node::_validate_child_name(Node *p_child, bool p_force_human_readable) {
	if (p_force_human_readable || node_hrcr) {
		p_child->data.name = _generate_serial_child_name(p_child);
		return;
	}
	const String text = p_child->data.name;
	const bool unique = p_child->data.name != StringName() && text[0] != '@' && !data.children.has_other(p_child->data.name, p_child);
	if (!unique)
		p_child->data.name = fast_unique_name(text, node_hrcr_next());
}

String Node::_generate_serial_child_name(Node *p_child) {
	String name = p_child->data.name;
	if (name.length() == 0)
		name = p_child->get_type();

	const String sep = _get_name_num_separator();
	String base = name;
	NodeChildren::Serial num;
	bool explicit_zero = NodeChildren::split_serial_name(name, sep, &base, &num) && num.is_zero();
	// Where a candidate is the base, the separator and the number as they
	// are (nothing stripped from its edges), the parent knows which numbers
	// are taken from 2 up; a child renamed may keep its own, which the parent
	// counts as taken.
	const bool hinted = p_child->data.parent != this && !base.empty() && base.strip_edges() == base;
	const NodeChildren::Serial two(2);
	const NodeChildren::Serial known_below = hinted ? data.children.serial_taken_below(base, sep) : two;
	NodeChildren::Serial taken_below = known_below;

	while (true) {
		if (!(num < two) && num < taken_below)
			num = taken_below;
		String candidate = base;
		if (!num.is_zero() || explicit_zero)
			candidate += sep + num.text();
		candidate = candidate.strip_edges();
		if (!data.children.has_other(candidate, p_child)) {
			if (hinted && known_below < taken_below)
				data.children.set_serial_taken_below(base, sep, taken_below);
			return candidate;
		}
		if (num == taken_below)
			taken_below = taken_below.next();
		if (explicit_zero) {
			num = NodeChildren::Serial(1);
			explicit_zero = false;
		} else if (num.is_zero()) {
			num = two;
		} else {
			num = num.next();
		}
	}
}

/* Structure. */

/* Whether p_top, which has no parent, is above p_node: only as the top of
 * p_node's branch. Inside a tree that is its root. Outside, the climb from
 * p_node and a walk down p_top's subtree go side by side and the first to
 * end answers, so that a chain built downwards adds each node, with its own
 * children, without a climb up the whole chain, and a chain added below a
 * small node does not walk the chain. */
static bool _parentless_is_above(const Node *p_top, const Node *p_node) {
	if (p_node->is_inside_tree())
		return p_top->is_inside_tree() && p_top->get_tree() == p_node->get_tree();
	const Node *up = p_node->get_parent();
	const Node *down = p_top;
	for (;;) {
		if (!up)
			return false;
		if (up == p_top)
			return true;
		up = up->get_parent();
		// The next node below p_top in depth-first order.
		if (down->get_child_count() > 0) {
			down = down->get_child(0);
		} else {
			while (down != p_top && down->get_index() + 1 >= down->get_parent()->get_child_count())
				down = down->get_parent();
			if (down == p_top)
				return false;
			down = down->get_parent()->get_child(down->get_index() + 1);
		}
		if (down == p_node)
			return true;
	}
}

void Node::add_child(Node *p_child, bool p_legible_unique_name) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_COND_SQUEEZED(p_child == this);
	ERR_FAIL_COND(p_child->data.parent);
	// A node without children is above none: the common add asks no more.
	ERR_FAIL_COND_TEXT(!p_child->data.children.empty() && _parentless_is_above(p_child, this), "p_child->is_a_parent_of(this)");
	ERR_FAIL_COND_SQUEEZED(data.blocked > 0);
	if (p_child->_refused_while_held("add_child") || _refused_as_freed("add_child", p_child))
		return;
	_validate_child_name(p_child, p_legible_unique_name);
	_add_child_nocheck(p_child, p_child->data.name);
}

void Node::add_child_below_node(Node *p_node, Node *p_child, bool p_legible_unique_name) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_NULL(p_child); // add_child refuses it too, and the checks below read it
	// The child's handlers, run by the add, may free either node.
	const uint32_t node_id = p_node->get_instance_ID(), child_id = p_child->get_instance_ID();
	add_child(p_child, p_legible_unique_name);
	if (ObjectDB::get_instance(child_id) != p_child || p_child->data.parent != this)
		return; // refused, or gone
	if (ObjectDB::get_instance(node_id) != p_node)
		return; // nothing to be below
	if (is_a_parent_of(p_node)) {
		move_child(p_child, p_node->get_position_in_parent() + 1);
	} else {
		WARN_PRINT(String("Cannot move under node " + String(p_node->get_name()) + " as " + String(p_child->get_name()) + " does not share a parent").utf8().get_data());
	}
}

void Node::_add_child_nocheck(Node *p_child, const StringName &p_name) {
	ObjectBusy busy(this); // the child's handlers run before the notify
	TreeChangeHold hold("add_child", this, p_child);
	p_child->data.name = p_name;
	p_child->data.pos = data.children.size() + data.children_base;
	if (data.children.push_back(p_child) != OK)
		return; // reported by the allocator
	p_child->data.parent = this;
	p_child->notification(NOTIFICATION_PARENTED);
	// A child added from this node's own exit handlers (its subtree has
	// left) stays out of the tree with it.
	if (data.tree && !data.leaving)
		p_child->_set_tree(data.tree);
	p_child->data.parent_owned = data.in_constructor;
	add_child_notify(p_child);
}

void Node::remove_child(Node *p_child) {
	ERR_FAIL_NULL(p_child);
	// A part leaves only as it is freed with its maker.
	if (unlikely(p_child->data.part) && p_child->data.parent == this && !p_child->_is_deletion_begun() && p_child->_refused_as_part("remove_child"))
		return;
	// A held child, or one entering or leaving with the subtree a change
	// walks, is refused by the change's rule, whatever marks the walk puts
	// on it or on this node (a node taking itself out in its own _enter_tree
	// is busy entering, or its parent walks its children).
	if (p_child->data.parent == this && p_child->_refused_while_held("remove_child"))
		return;
	if (unlikely(data.blocked > 0 || p_child->data.blocked > 0 || p_child->data.busy > 0)) {
		if (p_child->data.parent == this && running_changes && p_child->_refused_while_walked("remove_child"))
			return;
		ERR_FAIL_COND_SQUEEZED(data.blocked > 0);
		ERR_FAIL_COND_SQUEEZED(p_child->data.blocked > 0);
		ERR_FAIL_COND_SQUEEZED(p_child->data.busy > 0);
	}
	int idx = -1;
	if (p_child->data.parent == this) {
		const int at = p_child->get_index();
		if (at >= 0 && at < data.children.size() && data.children[at] == p_child)
			idx = at;
	}
	ERR_FAIL_COND_SQUEEZED(idx == -1);
	_remove_child_nocheck(p_child, true);
}

/* The removal itself, its checks made. p_check_owners false: no owner of a
 * node below the child is outside the child's subtree (a deletion that let
 * go of what it owned and left its parent first), so none is looked for. */
_FORCE_INLINE_ void Node::_remove_child_nocheck(Node *p_child, bool p_check_owners) {
	ObjectBusy busy(this);
	TreeChangeHold hold("remove_child", this, p_child);
	{
		ObjectBusy child_busy(p_child);
		p_child->data.busy++;
		p_child->_set_tree(nullptr);
		remove_child_notify(p_child);
		p_child->notification(NOTIFICATION_UNPARENTED);
		p_child->data.busy--;
	}

	const int idx = p_child->get_index(); // siblings may have moved meanwhile
	const bool earlier_moved = data.children.remove(idx);
	if (data.children.empty()) {
		data.children_base = 0;
	} else if (!earlier_moved) {
		_renumber_children(idx, data.children.size());
	} else if (data.children_base < CHILDREN_BASE_LIMIT) {
		// The later children keep their numbers under a base one higher.
		data.children_base++;
		_renumber_children(0, idx);
	} else {
		data.children_base = 0; // the base is at its limit: count afresh
		_renumber_children(0, data.children.size());
	}
	p_child->data.parent = nullptr;
	p_child->data.pos = -1;
	removed_child_notify(p_child);
	if (p_check_owners)
		p_child->_propagate_validate_owner();
}

void Node::_renumber_children(int p_from, int p_to) {
	Node *const *w = data.children.ptr();
	for (int i = p_from; i < p_to; i++)
		w[i]->data.pos = i + data.children_base;
}

void Node::move_child(Node *p_child, int p_pos) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_INDEX_SQUEEZED(p_pos, data.children.size() + 1);
	ERR_FAIL_COND_SQUEEZED(p_child->data.parent != this);
	ERR_FAIL_COND_SQUEEZED(data.blocked > 0);

	// A place at or past the last puts the child last. Before anything is
	// called: a handler's own move reads the places.
	const int from = p_child->get_index();
	const int to = MIN(p_pos, data.children.size() - 1);
	data.children.move(from, to);
	_renumber_children(MIN(from, to), MAX(from, to) + 1);

	ObjectBusy busy(this); // tree_changed's handlers run before the walk
	TreeChangeHold hold("move_child", this, p_child);
	if (data.tree)
		data.tree->tree_changed();

	_block();
	move_child_notify(p_child);
	for (int i = 0; i < data.children.size(); i++)
		data.children[i]->notification(NOTIFICATION_MOVED_IN_PARENT);
	// The whole branch moves: its nodes' groups are out of tree order too.
	p_child->_walk<false>(
	        [](Node *p_node) {
		        for (Map<StringName, GroupData>::Element *E = p_node->data.grouped.front(); E; E = E->next()) {
			        if (E->get().group)
				        E->get().group->changed = true;
		        }
		        return true;
	        },
	        NodeWalkNoLeave());
	_unblock();
}

void Node::raise() {
	if (!data.parent)
		return;
	data.parent->move_child(this, data.parent->data.children.size() - 1);
}

Node *Node::get_child(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, data.children.size(), nullptr);
	return data.children[p_index];
}

Array Node::_get_children() const {
	Array arr;
	for (int i = 0; i < data.children.size(); i++)
		arr.push_back(data.children[i]);
	return arr;
}

Node *Node::_get_child_by_name(const StringName &p_name) const {
	return data.children.find(p_name);
}

/* Entering and leaving the tree. */

void Node::_set_tree(SceneTree *p_tree) {
	ObjectBusy busy(this);
	data.busy++;
	if (data.tree)
		_propagate_exit_tree();
	data.tree = p_tree;
	if (data.tree) {
		_propagate_enter_tree();
		_propagate_ready();
		data.tree->tree_changed();
	}
	data.busy--;
}

/* Parents first. Each node is busy from its own handlers to the end of its
 * subtree's walk, and blocked while its children are walked; a child
 * inside the tree already (one that entered from a handler) is passed
 * over. */
void Node::_propagate_enter_tree() {
	auto enter = [](Node *p_node) {
		if (p_node->data.inside_tree)
			return false;
		ObjectBusy::begin(p_node); // its own handlers run between the steps
		Data &d = p_node->data;
		if (d.parent) {
			d.tree = d.parent->data.tree;
			d.depth = d.parent->data.depth + 1;
		} else {
			d.depth = 1;
		}
		d.viewport = p_node->cast_to<Viewport>();
		if (!d.viewport && d.parent)
			d.viewport = d.parent->data.viewport;
		d.inside_tree = true;
		p_node->_set_refuses_by_state(false);

		for (Map<StringName, GroupData>::Element *E = d.grouped.front(); E; E = E->next())
			E->get().group = d.tree->add_to_group(E->key(), p_node);

		p_node->notification(NOTIFICATION_ENTER_TREE);
		if (p_node->get_script_instance())
			p_node->get_script_instance()->call_multilevel_reversed(SNAME(_enter_tree, "_enter_tree"), nullptr, 0);
		p_node->emit_signal(SNAME(enter_tree, "enter_tree"));
		d.blocked++;
		return true;
	};
	auto leave = [](Node *p_node) {
		p_node->data.blocked--;
		ObjectBusy::end();
	};
	_walk<false>(enter, leave);
}

/* Children first: each node hears READY once its subtree has. */
void Node::_propagate_ready() {
	auto enter = [](Node *) { return true; };
	auto leave = [](Node *p_node) { p_node->notification(NOTIFICATION_READY); };
	_walk_holding<false>(enter, leave);
}

/* Last child first, each subtree before its top. */
void Node::_propagate_exit_tree() {
	auto enter = [](Node *p_node) {
		ObjectBusy::begin(p_node); // its own handlers run between the steps
		p_node->data.blocked++;
		return true;
	};
	auto leave = [](Node *p_node) {
		Data &d = p_node->data;
		d.blocked--;
		d.leaving = true;
		if (p_node->get_script_instance())
			p_node->get_script_instance()->call_multilevel(SNAME(_exit_tree, "_exit_tree"), nullptr, 0);
		p_node->emit_signal(SNAME(exit_tree, "exit_tree"));
		p_node->notification(NOTIFICATION_EXIT_TREE, true);
		if (d.tree)
			d.tree->node_removed(p_node);

		for (Map<StringName, GroupData>::Element *E = d.grouped.front(); E; E = E->next()) {
			if (d.tree)
				d.tree->remove_from_group(E->key(), p_node);
			E->get().group = nullptr;
		}

		d.viewport = nullptr;
		if (d.tree)
			d.tree->tree_changed();
		d.inside_tree = false;
		p_node->_set_refuses_by_state(true);
		d.leaving = false;
		d.tree = nullptr;
		d.depth = -1;
		ObjectBusy::end();
	};
	_walk<true>(enter, leave);
}

/* A script's notifications. The tree alone says when a node enters or
 * leaves it; outside it, what a class's handlers need the tree for waits
 * until the node is inside. */
String Node::_script_notification_refusal(int p_notification) const {
	const String refusal = Object::_script_notification_refusal(p_notification);
	if (!refusal.empty())
		return refusal;
	if (_sent_by_tree_alone(p_notification))
		return "Notification " + itos(p_notification) + " not sent: the tree alone sends it, as a node enters or leaves.";
	if (!data.inside_tree && _needs_tree_for(p_notification))
		return "Notification " + itos(p_notification) + " not sent: the " + get_type() + " is outside the tree, and its handlers of the notification need the tree.";
	return String();
}

bool Node::_sent_by_tree_alone(int p_notification) const {
	return p_notification == NOTIFICATION_ENTER_TREE || p_notification == NOTIFICATION_EXIT_TREE;
}

bool Node::_needs_tree_for(int p_notification) const {
	return p_notification == NOTIFICATION_READY || p_notification == NOTIFICATION_FIXED_PROCESS || p_notification == NOTIFICATION_PROCESS;
}

/* All or nothing: the subtree is asked first, no notification having been
 * made. */
void Node::_propagate_notification_bind(int p_notification) {
	String refusal;
	auto enter = [p_notification, &refusal](Node *p_node) {
		if (refusal.empty())
			refusal = p_node->_script_notification_refusal(p_notification);
		return refusal.empty();
	};
	_walk<false>(enter, NodeWalkNoLeave());
	if (!refusal.empty()) {
		_err_print_error("propagate_notification", __FILE__, __LINE__, refusal);
		return;
	}
	propagate_notification(p_notification);
}

SceneTree *Node::get_tree() const {
	ERR_FAIL_COND_V(!data.tree, NULL);
	return data.tree;
}

void Node::propagate_notification(int p_notification) {
	auto enter = [p_notification](Node *p_node) {
		p_node->_block();
		p_node->notification(p_notification);
		return true;
	};
	auto leave = [](Node *p_node) { p_node->_unblock(); };
	_walk<false>(enter, leave);
}

void Node::_propagate_reverse_notification(int p_notification) {
	auto enter = [](Node *p_node) {
		p_node->_block();
		return true;
	};
	auto leave = [p_notification](Node *p_node) {
		p_node->notification(p_notification, true);
		p_node->_unblock();
	};
	_walk<true>(enter, leave);
}

void Node::_propagate_deferred_notification(int p_notification, bool p_reverse) {
	ERR_FAIL_COND(!is_inside_tree());
	// Queues only: nothing is called, so the children need no walk's marks.
	MessageQueue *queue = MessageQueue::get_singleton();
	auto enter = [queue, p_notification, p_reverse](Node *p_node) {
		p_node->data.blocked++;
		if (!p_reverse)
			queue->push_notification(p_node, p_notification);
		return true;
	};
	auto leave = [queue, p_notification, p_reverse](Node *p_node) {
		if (p_reverse)
			queue->push_notification(p_node, p_notification);
		p_node->data.blocked--;
	};
	_walk<false>(enter, leave);
}

void Node::queue_delete() {
	ERR_FAIL_COND(!is_inside_tree());
	data.tree->queue_delete(this);
}

void Node::print_tree() {
	// Depth-first pre-order without recursion, children in order.
	Vector<Node *> pending;
	pending.push_back(this);
	while (pending.size()) {
		Node *n = pending[pending.size() - 1];
		pending.resize(pending.size() - 1);
		print_line(String(get_path_to(n)));
		for (int i = n->data.children.size() - 1; i >= 0; i--)
			pending.push_back(n->data.children[i]);
	}
}

/* The properties are read by name, which may reach a script: the count
 * keeps each list still. */
void Node::clear_internal_tree_resource_paths() {
	auto enter = [](Node *p_node) {
		p_node->data.blocked++;
		p_node->clear_internal_resource_paths();
		return true;
	};
	auto leave = [](Node *p_node) { p_node->data.blocked--; };
	_walk<false>(enter, leave);
}

/* The structure a deletion changes is in use: this node's parent walks its
 * children (a sibling's handler freed this one), or a child walks its own,
 * enters or leaves (its handler freed this parent), as for leaving the
 * parent; or a change of the tree running holds the node. The node itself
 * on a walk is busy already. */
bool Node::_deletion_must_wait() const {
	return !_can_leave_parent() || _held_by() != nullptr;
}

/* The parts go last: the script's PREDELETE handler, which may call this
 * node's methods, found them whole. */
void Node::_predelete_heard() {
	if (!data.children.empty())
		_delete_children(true);
}

/* Takes the children out and deletes them, first to last (see
 * deletion_depth). No handler adds one meanwhile (add_child refuses a node
 * being freed); the count bounds the loop all the same. */
void Node::_delete_children(bool p_parts) {
	deletion_depth++;
	Vector<uint32_t> handed;
	const bool hands_on = handed_on != nullptr; // a deletion above drains
	const bool drains = !hands_on && (deletion_depth == MAX_NESTING_DEPTH || (!data.children.empty() && StackRoom::is_low()));
	if (drains)
		handed_on = &handed;
	const int first_handed = hands_on ? handed_on->size() : 0;
	int at = 0; // the parts kept so far come first
	for (int left = data.children.size(); left > 0 && at < data.children.size(); left--) {
		Node *child = data.children[at];
		if (!p_parts && child->data.part) {
			at++;
			continue;
		}
		// What this node owned it let go of, and it left its parent first:
		// the child's owners are all inside its own subtree.
		_remove_child_nocheck(child, false);
		if (hands_on)
			handed_on->push_back(child->get_instance_ID());
		else
			memdelete(child);
	}
	if (hands_on) {
		// Taken from the end: the first child first.
		uint32_t *ids = handed_on->ptr();
		for (int a = first_handed, b = handed_on->size() - 1; a < b; a++, b--)
			SWAP(ids[a], ids[b]);
	}
	if (drains) {
		while (handed.size()) {
			const uint32_t id = handed[handed.size() - 1];
			handed.resize(handed.size() - 1);
			if (Object *node = ObjectDB::get_instance(id))
				memdelete(node);
		}
		handed_on = nullptr;
	}
	deletion_depth--;
}

const char *Node::_held_by() const {
	const bool may_be_above = !data.children.empty();
	for (const TreeChange *change = running_changes; change; change = change->outer) {
		for (const Node *held : change->held) {
			if (held == this)
				return change->name;
			if (!may_be_above || !held)
				continue;
			for (const Node *n = held->data.parent; n; n = n->data.parent) {
				if (n == this)
					return change->name;
			}
		}
	}
	return nullptr;
}

/* The top of a subtree that enters or leaves is busy until its walk ends:
 * add_child and remove_child hold it as the node they change. */
const char *Node::_walked_by() const {
	for (const TreeChange *change = running_changes; change; change = change->outer) {
		const Node *top = change->held[1];
		if (top && top->data.busy > 0 && (top == this || top->is_a_parent_of(this)))
			return change->name;
	}
	return nullptr;
}

bool Node::_refused_while_held(const char *p_function) const {
	if (likely(!running_changes))
		return false;
	const char *change = _held_by();
	if (!change)
		return false;
	_report_held(p_function, change);
	return true;
}

bool Node::_refused_while_walked(const char *p_function) const {
	const char *change = _walked_by();
	if (!change)
		return false;
	_report_held(p_function, change);
	return true;
}

void Node::_report_held(const char *p_function, const char *p_change) const {
	_err_print_error(p_function, __FILE__, __LINE__, "Node '" + String(data.name) + "' keeps its place in the tree while " + p_change + " runs on it or on a node below it: change it once " + p_change + " has returned (with call_deferred, say).");
}

/* A node being freed has left its parent and its children for good: one
 * its script's PREDELETE handler (or a handler it reaches) would add or take
 * as a child would keep a pointer to freed memory. */
bool Node::_refused_as_freed(const char *p_function, const Node *p_child) const {
	const Node *freed = _is_deletion_begun() ? this : p_child->_is_deletion_begun() ? p_child
	                                                                                : nullptr;
	if (likely(!freed))
		return false;
	_err_print_error(p_function, __FILE__, __LINE__, "Node '" + String(freed->data.name) + "' is being freed: it takes no parent and no new child.");
	return true;
}

bool Node::_refused_as_part(const char *p_function) const {
	if (likely(!data.part))
		return false;
	const Node *maker = data.parent;
	while (maker && maker->data.part)
		maker = maker->data.parent;
	_err_print_error(p_function, __FILE__, __LINE__, "Node '" + String(data.name) + "' is a part of '" + (maker ? String(maker->data.name) : String()) + "', made with it: it keeps its place under it and is freed with it.");
	return true;
}

/* Every node below this one was made by its constructor, which has just
 * returned: nothing else reaches a node before that. The parts refuse
 * free() and the delete queue from then on; the engine frees them with
 * their maker. */
void Node::_mark_parts() {
	auto enter = [this](Node *p_node) {
		if (p_node != this) {
			p_node->data.part = true;
			p_node->_set_engine_owned(true);
		}
		return true;
	};
	_walk<false>(enter, NodeWalkNoLeave());
}

/* What remove_child asks before it lets this node go, and that its children
 * may go too: asked before a change that takes the node out of its parent
 * and hands on its children, among other steps that call out. Walks and
 * removals in progress end before the change returns, so what holds now
 * holds at each step. */
bool Node::_can_leave_parent() const {
	if (data.blocked > 0 || data.busy > 0 || (data.parent && data.parent->data.blocked > 0))
		return false;
	Node *const *children = data.children.ptr();
	for (int i = 0; i < data.children.size(); i++) {
		if (children[i]->data.blocked > 0 || children[i]->data.busy > 0)
			return false;
	}
	return true;
}

String Node::_vp_group(const char *p_base) const {
	return String(p_base) + itos(data.viewport->get_instance_ID());
}

void Node::_input_groups(bool p_join) {
	if (!data.input && !data.unhandled_input && !data.unhandled_key_input)
		return;
	const char *bases[3] = { "_vp_input", "_vp_unhandled_input", "_vp_unhandled_key_input" };
	bool flags[3] = { data.input, data.unhandled_input, data.unhandled_key_input };
	for (int i = 0; i < 3; i++) {
		if (!flags[i])
			continue;
		if (p_join)
			add_to_group(_vp_group(bases[i]));
		else
			remove_from_group(_vp_group(bases[i]));
	}
}

void Node::_clear_path_cache() {
	if (data.path_cache) {
		memdelete(data.path_cache);
		data.path_cache = nullptr;
	}
}

void Node::_notification(int p_notification) {
	switch (p_notification) {
		case NOTIFICATION_POSTINITIALIZE: {
			data.in_constructor = false;
			if (!data.children.empty())
				_mark_parts();
		} break;
		case NOTIFICATION_PREDELETE: {
			// The first handler of the chain: no class below Node handles
			// the deletion, so nothing is undone when it waits.
			if (_deletion_must_wait()) {
				_put_off_deletion();
				return;
			}
			set_owner(nullptr);
			while (data.owned.size())
				data.owned.front()->get()->set_owner(nullptr);
			if (data.parent)
				data.parent->remove_child(this);
			_delete_children(false);
		} break;
		case NOTIFICATION_ENTER_TREE: {
			if (data.pause_mode != PAUSE_MODE_INHERIT)
				data.pause_owner = this;
			else
				data.pause_owner = data.parent ? data.parent->data.pause_owner : nullptr;
			if (data.network_mode != NETWORK_MODE_INHERIT)
				data.network_owner = this;
			else
				data.network_owner = data.parent ? data.parent->data.network_owner : nullptr;
			_input_groups(true);
			data.tree->node_count++;
		} break;
		case NOTIFICATION_EXIT_TREE: {
			data.tree->node_count--;
			_input_groups(false);
			data.pause_owner = nullptr;
			data.network_owner = nullptr;
			_clear_path_cache();
		} break;
		case NOTIFICATION_READY: {
			if (get_script_instance())
				get_script_instance()->call_multilevel_reversed(SNAME(_ready, "_ready"), nullptr, 0);
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (get_script_instance()) {
				Variant time = get_fixed_process_delta_time();
				const Variant *ptr[1] = { &time };
				get_script_instance()->call_multilevel(SNAME(_fixed_process, "_fixed_process"), ptr, 1);
			}
		} break;
		case NOTIFICATION_PROCESS: {
			if (get_script_instance()) {
				Variant time = get_process_delta_time();
				const Variant *ptr[1] = { &time };
				get_script_instance()->call_multilevel(SNAME(_process, "_process"), ptr, 1);
			}
		} break;
		case NOTIFICATION_PATH_CHANGED: {
			_clear_path_cache();
		} break;
	}
}

/* Processing and pause. */

void Node::set_fixed_process(bool p_process) {
	if (data.fixed_process == p_process)
		return;
	data.fixed_process = p_process;
	if (p_process)
		add_to_group("fixed_process", false);
	else
		remove_from_group("fixed_process");
}

void Node::set_process(bool p_process) {
	if (data.idle_process == p_process)
		return;
	data.idle_process = p_process;
	if (p_process)
		add_to_group("idle_process", false);
	else
		remove_from_group("idle_process");
}

/* One of the input switches: kept in p_flag, and inside a tree mirrored by
 * membership of the viewport's group for that kind of input. */
void Node::_set_input_flag(bool &p_flag, bool p_enable, const char *p_group_base) {
	if (p_enable == p_flag)
		return;
	p_flag = p_enable;
	if (!is_inside_tree())
		return;
	if (p_enable)
		add_to_group(_vp_group(p_group_base));
	else
		remove_from_group(_vp_group(p_group_base));
}

void Node::set_process_input(bool p_enable) {
	_set_input_flag(data.input, p_enable, "_vp_input");
}

void Node::set_process_unhandled_input(bool p_enable) {
	_set_input_flag(data.unhandled_input, p_enable, "_vp_unhandled_input");
}

void Node::set_process_unhandled_key_input(bool p_enable) {
	_set_input_flag(data.unhandled_key_input, p_enable, "_vp_unhandled_key_input");
}

float Node::get_fixed_process_delta_time() const {
	return data.tree ? data.tree->get_fixed_process_time() : 0;
}

float Node::get_process_delta_time() const {
	return data.tree ? data.tree->get_idle_process_time() : 0;
}

void Node::set_pause_mode(PauseMode p_mode) {
	if (data.pause_mode == p_mode)
		return;
	bool prev_inherits = data.pause_mode == PAUSE_MODE_INHERIT;
	data.pause_mode = p_mode;
	if (!is_inside_tree())
		return;
	if ((data.pause_mode == PAUSE_MODE_INHERIT) == prev_inherits)
		return;
	Node *owner = nullptr;
	if (data.pause_mode == PAUSE_MODE_INHERIT) {
		if (data.parent)
			owner = data.parent->data.pause_owner;
	} else {
		owner = this;
	}
	_propagate_pause_owner(owner);
}

void Node::_propagate_pause_owner(Node *p_owner) {
	auto enter = [p_owner](Node *p_node) {
		if (p_node != p_owner && p_node->data.pause_mode != PAUSE_MODE_INHERIT)
			return false;
		p_node->data.pause_owner = p_owner;
		return true;
	};
	_walk<false>(enter, NodeWalkNoLeave());
}

bool Node::can_process() const {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	if (!data.tree->is_paused())
		return true;
	if (data.pause_mode == PAUSE_MODE_STOP)
		return false;
	if (data.pause_mode == PAUSE_MODE_PROCESS)
		return true;
	if (!data.pause_owner)
		return false;
	return data.pause_owner->data.pause_mode != PAUSE_MODE_STOP;
}

/* Paths and lookup. */

Node *Node::_get_node(const NodePath &p_path) const {
	if (!data.inside_tree && p_path.is_absolute()) {
		ERR_FAIL_V(NULL);
	}
	const StringName dot = SNAME(dot, ".");
	const StringName dotdot = SNAME(doubledot, "..");

	const Node *current = nullptr;
	const Node *root = nullptr;
	if (!p_path.is_absolute()) {
		current = this;
	} else {
		root = this;
		while (root->data.parent)
			root = root->data.parent;
	}

	int count = p_path.get_name_count();
	for (int i = 0; i < count; i++) {
		StringName name = p_path.get_name(i);
		if (name == dot) {
			// stays
		} else if (name == dotdot) {
			if (!current || !current->data.parent)
				return nullptr;
			current = current->data.parent;
		} else if (!current) {
			if (name == root->get_name())
				current = root;
		} else {
			current = current->_get_child_by_name(name);
			if (!current)
				return nullptr;
		}
	}
	return const_cast<Node *>(current);
}

Node *Node::get_node(const NodePath &p_path) const {
	Node *node = _get_node(p_path);
	ERR_FAIL_COND_V(!node, NULL);
	return node;
}

bool Node::has_node(const NodePath &p_path) const {
	return _get_node(p_path) != nullptr;
}

NodePath Node::get_path() const {
	ERR_FAIL_COND_V(!is_inside_tree(), NodePath());
	if (data.path_cache)
		return *data.path_cache;
	Vector<StringName> path;
	for (const Node *n = this; n; n = n->data.parent)
		path.push_back(n->get_name());
	path.invert();
	data.path_cache = memnew(NodePath(path, true));
	return *data.path_cache;
}

NodePath Node::get_path_to(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, NodePath());
	if (this == p_node)
		return NodePath(".");

	Set<const Node *> visited;
	for (const Node *n = this; n; n = n->data.parent)
		visited.insert(n);
	const Node *common_parent = p_node;
	while (common_parent && !visited.has(common_parent))
		common_parent = common_parent->data.parent;
	ERR_FAIL_COND_V(!common_parent, NodePath());

	Vector<StringName> path;
	const StringName dotdot = SNAME(doubledot, "..");
	for (const Node *n = this; n != common_parent; n = n->data.parent)
		path.push_back(dotdot);
	Vector<StringName> down;
	for (const Node *n = p_node; n != common_parent; n = n->data.parent)
		down.push_back(n->data.name);
	for (int i = down.size() - 1; i >= 0; i--)
		path.push_back(down[i]);
	return NodePath(path, false);
}

Node *Node::find_common_parent_with(const Node *p_node) const {
	if (this == p_node)
		return const_cast<Node *>(p_node);
	Set<const Node *> visited;
	for (const Node *n = this; n; n = n->data.parent)
		visited.insert(n);
	const Node *common_parent = p_node;
	while (common_parent && !visited.has(common_parent))
		common_parent = common_parent->data.parent;
	return const_cast<Node *>(common_parent);
}

bool Node::is_a_parent_of(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, false);
	for (const Node *p = p_node->data.parent; p; p = p->data.parent) {
		if (p == this)
			return true;
	}
	return false;
}

bool Node::is_greater_than(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, false);
	ERR_FAIL_COND_V(!data.inside_tree, false);
	ERR_FAIL_COND_V(!p_node->data.inside_tree, false);
	ERR_FAIL_COND_SQUEEZED_V(data.depth < 0, false);
	ERR_FAIL_COND_SQUEEZED_V(p_node->data.depth < 0, false);

	// The deeper node climbs to the other's depth, then both climb until they
	// are siblings, whose places as stored decide (a common parent's base
	// drops out). Nothing is kept a level: a node of any depth compares on
	// the stack of one call. A node below the other comes after it.
	const Node *a = this;
	const Node *b = p_node;
	int depth_a = data.depth;
	int depth_b = p_node->data.depth;
	for (; depth_a > depth_b; depth_a--) {
		a = a->data.parent;
		ERR_FAIL_NULL_V(a, false);
	}
	for (; depth_b > depth_a; depth_b--) {
		b = b->data.parent;
		ERR_FAIL_NULL_V(b, false);
	}
	if (a == b)
		return data.depth > p_node->data.depth;
	while (a->data.parent != b->data.parent) {
		a = a->data.parent;
		b = b->data.parent;
		ERR_FAIL_COND_V(!a || !b, false);
	}
	return a->data.pos > b->data.pos;
}

Node *Node::find_node(const String &p_mask, bool p_recursive, bool p_owned) const {
	// Parents first; a node without an owner is passed over with its subtree
	// when owned ones are asked for. Once found, the walk only unwinds.
	const Node *top = this;
	Node *found = nullptr;
	auto enter = [&](Node *p_node) {
		if (p_node == top)
			return true;
		if (found || (p_owned && !p_node->data.owner))
			return false;
		if (String(p_node->data.name).match(p_mask)) {
			found = p_node;
			return false;
		}
		return p_recursive;
	};
	const_cast<Node *>(this)->_walk<false>(enter, NodeWalkNoLeave());
	return found;
}

Node *Node::get_node_and_resource(const NodePath &p_path, Ref<Resource> &r_res) const {
	r_res = Ref<Resource>();
	Node *node = get_node(p_path);
	if (!node)
		return nullptr;
	for (int i = 0; i < p_path.get_subname_count(); i++) {
		Variant value = i == 0 ? node->get(p_path.get_subname(i)) : r_res->get(p_path.get_subname(i));
		r_res = value;
		ERR_FAIL_COND_V(r_res.is_null(), node);
	}
	return node;
}

bool Node::has_node_and_resource(const NodePath &p_path) const {
	Node *node = _get_node(p_path);
	if (!node)
		return false;
	Ref<Resource> res;
	for (int i = 0; i < p_path.get_subname_count(); i++) {
		Variant value = i == 0 ? node->get(p_path.get_subname(i)) : res->get(p_path.get_subname(i));
		res = value;
		if (res.is_null())
			return false;
	}
	return true;
}

Array Node::_get_node_and_resource(const NodePath &p_path) {
	Ref<Resource> res;
	Node *node = get_node_and_resource(p_path, res);
	Array result;
	result.push_back(node ? Variant(node) : Variant());
	result.push_back(res.is_valid() ? Variant(res) : Variant());
	return result;
}

/* The paths of this node and of the owned nodes below it, parents first; a
 * node without an owner is passed over with its subtree. */
void Node::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	String pf = p_function;
	if ((pf == "has_node" || pf == "get_node") && p_idx == 0) {
		const Node *base = this;
		auto enter = [base, r_options](Node *p_node) {
			if (p_node != base && !p_node->get_owner())
				return false;
			String n = base->get_path_to(p_node);
			r_options->push_back("\"" + n + "\"");
			return true;
		};
		const_cast<Node *>(this)->_walk<false>(enter, NodeWalkNoLeave());
	}
	Object::get_argument_options(p_function, p_idx, r_options);
}

/* Owners. */

namespace {

/* A node's owner is always above it, so the climb ends at the first node
 * above p_node that is p_owner or is owned by it: the nodes of a scene given
 * their owner parents first each climb one step. */
bool owner_is_above(const Node *p_node, const Node *p_owner) {
	for (const Node *check = p_node->get_parent(); check; check = check->get_parent()) {
		if (check == p_owner || check->get_owner() == p_owner)
			return true;
	}
	return false;
}

} // namespace

void Node::set_owner(Node *p_owner) {
	if (data.owner) {
		data.owner->data.owned.erase(data.OW);
		data.OW = nullptr;
		data.owner = nullptr;
	}
	ERR_FAIL_COND_SQUEEZED(p_owner == this);
	if (!p_owner)
		return;
	bool owner_valid = owner_is_above(this, p_owner);
	ERR_FAIL_COND(!owner_valid);
	_set_owner_nocheck(p_owner);
}

void Node::_set_owner_nocheck(Node *p_owner) {
	ERR_FAIL_COND(data.owner);
	data.owner = p_owner;
	data.owner->data.owned.push_back(this);
	data.OW = data.owner->data.owned.back();
}

void Node::get_owned_by(Node *p_by, List<Node *> *p_owned) {
	auto enter = [p_by, p_owned](Node *p_node) {
		if (p_node->data.owner == p_by)
			p_owned->push_back(p_node);
		return true;
	};
	_walk<false>(enter, NodeWalkNoLeave());
}

/* Run on a subtree just taken out of its parent: an owner stays where it is
 * above its node, which is where the walk's path runs, so each node on the
 * path is marked while its subtree is walked and an owner is asked for its
 * mark instead of climbing to it (a chain of nodes owned by its top is
 * checked in time linear in its depth). No handler runs. */
void Node::_propagate_validate_owner() {
	auto enter = [](Node *p_node) {
		Data &d = p_node->data;
		if (d.owner && !d.owner->data.on_owner_check) {
			d.owner->data.owned.erase(d.OW);
			d.OW = nullptr;
			d.owner = nullptr;
		}
		d.on_owner_check = true;
		return true;
	};
	auto leave = [](Node *p_node) { p_node->data.on_owner_check = false; };
	_walk<false>(enter, leave);
}

void Node::_propagate_replace_owner(Node *p_owner, Node *p_by_owner) {
	// A new owner above this node is above every node below it: checked
	// once, not once a node (one that is not is refused node by node, as
	// set_owner refuses it). Calls nothing out: the count alone keeps each
	// list still.
	const bool above = p_by_owner && p_by_owner != this && owner_is_above(this, p_by_owner);
	auto enter = [p_owner, p_by_owner, above](Node *p_node) {
		if (p_node->data.owner == p_owner) {
			if (above) {
				p_node->set_owner(nullptr);
				p_node->_set_owner_nocheck(p_by_owner);
			} else {
				p_node->set_owner(p_by_owner);
			}
		}
		p_node->data.blocked++;
		return true;
	};
	auto leave = [](Node *p_node) { p_node->data.blocked--; };
	_walk<false>(enter, leave);
}

/* Groups. */

void Node::add_to_group(const StringName &p_identifier, bool p_persistent) {
	ERR_FAIL_COND(!p_identifier.operator String().length());
	if (data.grouped.has(p_identifier))
		return;
	GroupData gd;
	if (data.tree)
		gd.group = data.tree->add_to_group(p_identifier, this);
	gd.persistent = p_persistent;
	data.grouped[p_identifier] = gd;
}

void Node::remove_from_group(const StringName &p_identifier) {
	Map<StringName, GroupData>::Element *E = data.grouped.find(p_identifier);
	ERR_FAIL_COND(!data.grouped.has(p_identifier));
	if (data.tree)
		data.tree->remove_from_group(p_identifier, this);
	data.grouped.erase(E);
}

bool Node::is_in_group(const StringName &p_identifier) const {
	return data.grouped.has(p_identifier);
}

void Node::get_groups(List<GroupInfo> *p_groups) const {
	for (const Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
		GroupInfo gi;
		gi.name = E->key();
		gi.persistent = E->get().persistent;
		p_groups->push_back(gi);
	}
}

Array Node::_get_groups() const {
	Array groups;
	for (const Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next())
		groups.push_back(String(E->key()));
	return groups;
}

bool Node::has_persistent_groups() const {
	for (const Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
		if (E->get().persistent)
			return true;
	}
	return false;
}

/* Scene-instance state. */

void Node::set_editable_instance(Node *p_node, bool p_editable) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND(!is_a_parent_of(p_node));
	NodePath p = get_path_to(p_node);
	int found = data.editable_instances.find(p);
	if (p_editable && found < 0)
		data.editable_instances.push_back(p);
	else if (!p_editable && found >= 0)
		data.editable_instances.remove(found);
}

bool Node::is_editable_instance(Node *p_node) const {
	if (!p_node)
		return false;
	ERR_FAIL_COND_V(!is_a_parent_of(p_node), false);
	return data.editable_instances.find(get_path_to(p_node)) >= 0;
}

void Node::set_scene_instance_state(const Ref<SceneState> &p_state) {
	data.instance_state = p_state;
}

Ref<SceneState> Node::get_scene_instance_state() const {
	return data.instance_state;
}

void Node::set_scene_inherited_state(const Ref<SceneState> &p_state) {
	data.inherited_state = p_state;
}

Ref<SceneState> Node::get_scene_inherited_state() const {
	return data.inherited_state;
}

/* The signals this file emits; the rest of the script interface is bound
 * with it elsewhere as it grows. */
/* Copies, replacement and removal. A copy is made through the class
 * database, so that it is exactly the class the original is; what a saved
 * scene would hold (stored properties, groups, persistent connections and
 * the children it owns) is carried across. */

void Node::_copy_stored_properties(Node *p_to) const {
	List<PropertyInfo> plist;
	get_property_list(&plist);
	for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
			continue;
		p_to->set(E->get().name, get(E->get().name));
	}
}

/* The copy of this node alone: a placeholder's, a fresh instance of its
 * scene (r_instanced: which made the scene's own nodes already), or a new
 * node of its class; with its scene file, stored properties, name and
 * groups. */
Node *Node::_duplicate_node(bool p_use_instancing, bool &r_instanced) const {
	Node *node = nullptr;
	r_instanced = false;

	if (const InstancePlaceholder *placeholder = cast_to<InstancePlaceholder>()) {
		InstancePlaceholder *copy = memnew(InstancePlaceholder);
		copy->set_instance_path(placeholder->get_instance_path());
		node = copy;
	} else {
		node = p_use_instancing ? _instance_or_new() : _new_of_own_class();
		if (!node)
			return nullptr; // said by the maker
		r_instanced = p_use_instancing && get_filename() != String();
	}

	if (get_filename() != "")
		node->set_filename(get_filename());

	_copy_stored_properties(node);
	node->set_name(get_name());

	List<GroupInfo> gi;
	get_groups(&gi);
	for (const List<GroupInfo>::Element *E = gi.front(); E; E = E->next())
		node->add_to_group(E->get().name, E->get().persistent);
	return node;
}

namespace {

/* A node of the source on the walk's path, with its copy: whether the copy
 * was instanced from the node's scene. */
struct CopyStep {
	Node *copy;
	bool instanced;
};

/* Whether duplicate copies p_node itself under its parent's copy: a child
 * its parent made for itself is made again by the parent's class, and an
 * instanced parent's scene made the nodes it owns. */
bool duplicate_copies(const Node *p_node, bool p_parent_instanced) {
	return !p_node->is_owned_by_parent() && !(p_parent_instanced && p_node->get_owner() == p_node->get_parent());
}

} // namespace

/* Parents first, each copy added under its parent's copy once its own
 * subtree is copied, children in their order. The source's lists hold still
 * while the copies' setters run (they may reach a script). Should one node
 * not be copied, the copies made go and the copy fails. */
Node *Node::_duplicate(bool p_use_instancing) const {
	const Node *top = this;
	WalkStack<CopyStep> copies;
	Node *top_copy = nullptr;
	bool failed = false;
	auto enter = [&](Node *p_node) {
		if (failed)
			return false;
		if (p_node != top && !duplicate_copies(p_node, copies.top()->instanced))
			return false;
		bool instanced = false;
		Node *copy = p_node->_duplicate_node(p_use_instancing, instanced);
		if (copy && !copies.push({ copy, instanced })) {
			memdelete(copy);
			copy = nullptr;
		}
		if (!copy) {
			failed = true;
			return false;
		}
		return true;
	};
	auto leave = [&](Node *) {
		Node *copy = copies.top()->copy;
		const CopyStep *parent = copies.pop();
		if (failed)
			memdelete(copy);
		else if (parent)
			parent->copy->add_child(copy);
		else
			top_copy = copy;
	};
	const_cast<Node *>(this)->_walk_holding<false>(enter, leave);
	return top_copy;
}

Node *Node::duplicate(bool p_use_instancing) const {
	Node *dupe = _duplicate(p_use_instancing);
	if (dupe)
		_duplicate_signals(dupe, p_use_instancing ? DUPLICATE_SOURCES_INSTANCING : DUPLICATE_SOURCES_EACH);
	return dupe;
}

/* Parents first; a node of another scene than its parent's is not copied,
 * nor its subtree, and one that cannot be copied is passed over with its
 * own. Each copy's owner is the copy of the node's owner (mapped by
 * p_reown_map), found at the same place from the copy: an owner above the
 * node on the walk's path is taken from the path. */
void Node::_duplicate_and_reown(Node *p_top_copy, const Map<Node *, Node *> &p_reown_map) const {
	const Node *top = this;
	WalkStack<Node *> copies;
	HashMap<uint32_t, Node *> path_copies; // by the source's instance id, for the nodes on the path
	auto enter = [&](Node *p_node) {
		Node *node = nullptr;
		if (p_node == top) {
			node = p_top_copy;
		} else {
			if (p_node->get_owner() != p_node->get_parent()->get_owner())
				return false; // another scene's node: its subtree is not copied
			node = p_node->_instance_or_new();
			if (!node)
				return false;
			p_node->_copy_stored_properties(node);
			node->set_name(p_node->get_name());
			(*copies.top())->add_child(node);

			Node *owner = p_node->get_owner();
			if (const Map<Node *, Node *>::Element *E = p_reown_map.find(owner))
				owner = E->get();
			if (owner && owner != p_node) {
				Node *const *on_path = path_copies.getptr(owner->get_instance_ID());
				Node *new_owner = on_path ? *on_path : node->get_node(p_node->get_path_to(owner));
				if (new_owner)
					node->set_owner(new_owner);
			}
		}
		if (!copies.push(node))
			return false;
		path_copies.set(p_node->get_instance_ID(), node);
		return true;
	};
	auto leave = [&](Node *p_node) {
		path_copies.erase(p_node->get_instance_ID());
		copies.pop();
	};
	const_cast<Node *>(this)->_walk_holding<false>(enter, leave);
}

/* A fresh instance of the node's scene, or a new node of its class. */
Node *Node::_instance_or_new() const {
	if (get_filename() != "") {
		Ref<PackedScene> res = ResourceLoader::load(get_filename());
		ERR_FAIL_COND_V(res.is_null(), NULL);
		Node *node = res->instance();
		ERR_FAIL_COND_V(!node, NULL);
		return node;
	}
	return _new_of_own_class();
}

/* A new node of this node's class; null, and said, when the class makes
 * none. */
Node *Node::_new_of_own_class() const {
	Object *obj = ObjectTypeDB::instance(get_type_name());
	if (!obj)
		print_line("could not duplicate: " + String(get_type_name()));
	ERR_FAIL_COND_V(!obj, NULL);
	Node *node = obj->cast_to<Node>();
	if (!node)
		memdelete(obj);
	ERR_FAIL_COND_V(!node, NULL);
	return node;
}

Node *Node::duplicate_and_reown(const Map<Node *, Node *> &p_reown_map) const {
	ERR_FAIL_COND_TEXT_V(get_filename() != "", "get_filename()!=\"\"", NULL);

	Node *node = _new_of_own_class();
	if (!node)
		return nullptr; // said by _new_of_own_class

	node->set_name(get_name());
	_copy_stored_properties(node);
	_duplicate_and_reown(node, p_reown_map);
	_duplicate_signals(node, DUPLICATE_SOURCES_TOP);
	return node;
}

namespace {

/* The depth of p_node below p_top, or -1 when it is not in p_top's subtree. */
int depth_below(const Node *p_top, const Node *p_node) {
	int depth = 0;
	for (const Node *n = p_node; n; n = n->get_parent(), depth++) {
		if (n == p_top)
			return depth;
	}
	return -1;
}

/* The node of p_copy at the place p_node has below p_top. */
Node *copy_at(const Node *p_top, Node *p_copy, const Node *p_node) {
	Vector<StringName> names;
	for (const Node *n = p_node; n != p_top; n = n->get_parent())
		names.push_back(n->get_name());
	Node *at = p_copy;
	for (int i = names.size() - 1; at && i >= 0; i--)
		at = at->_get_child_by_name(names[i]);
	return at;
}

} // namespace

/* Whether a copy of p_from's connection to p_to is made. A source is a
 * node whose copy is made with its subtree (duplicate makes each copied
 * node so, duplicate_and_reown the top alone); a source copies the
 * connections between two nodes of its subtree, where each node from below
 * the source down to the connection's own node has the source, or the
 * source's owner, for its owner (a node that has neither leaves its subtree
 * to its own scene). */
bool Node::_duplicate_connects(const Node *p_from, const Node *p_to, DuplicateSources p_sources) const {
	const int depth_from = depth_below(this, p_from);
	const int depth_to = depth_below(this, p_to);
	if (depth_to < 0)
		return false;
	// The deepest node above both: a source must be there or above it.
	const Node *a = p_from;
	const Node *b = p_to;
	for (int d = depth_from; d > depth_to; d--)
		a = a->get_parent();
	for (int d = depth_to; d > depth_from; d--)
		b = b->get_parent();
	while (a != b) {
		a = a->get_parent();
		b = b->get_parent();
	}
	const Node *common = a;

	// Whether each node from the top down to a candidate is copied with it.
	Vector<const Node *> path; // p_from up to the top
	for (const Node *n = p_from; n != this; n = n->get_parent())
		path.push_back(n);
	path.push_back(this);
	Vector<bool> copied;
	copied.resize(path.size());
	copied.set(path.size() - 1, true);
	for (int i = path.size() - 2; i >= 0; i--) {
		const Node *parent = path[i + 1];
		bool parent_instanced = p_sources == DUPLICATE_SOURCES_INSTANCING && parent->get_filename() != String() && !parent->cast_to<InstancePlaceholder>();
		copied.set(i, copied[i + 1] && duplicate_copies(path[i], parent_instanced));
	}

	// The owners of the nodes below the candidate: at most two can pass.
	const Node *owners[2] = { nullptr, nullptr };
	int owner_count = 0;
	bool reached_common = false;
	for (int i = 0; i < path.size(); i++) {
		const Node *candidate = path[i];
		reached_common = reached_common || candidate == common;
		const bool source = candidate == this || (p_sources != DUPLICATE_SOURCES_TOP && copied[i]);
		if (reached_common && source) {
			bool passes = true;
			for (int j = 0; j < owner_count; j++)
				passes = passes && (owners[j] == candidate || owners[j] == candidate->get_owner());
			if (passes)
				return true;
		}
		const Node *owner = candidate->get_owner();
		if (owner_count > 0 && owners[0] == owner)
			continue;
		if (owner_count > 1 && owners[1] == owner)
			continue;
		if (owner_count == 2)
			return false; // no candidate above can pass three owners
		owners[owner_count++] = owner;
	}
	return false;
}

/* Makes on the copy each persistent connection of the copied subtree that
 * a source copies (see _duplicate_connects) and whose two ends have
 * counterparts there, once: a connection the copy has already (an
 * instanced scene made it) is left alone rather than handed to the signal
 * system to refuse, which would report it. */
void Node::_duplicate_signals(Node *p_copy, DuplicateSources p_sources) const {
	const Node *top = this;
	auto enter = [&](Node *p_node) {
		List<Connection> conns;
		p_node->get_all_signal_connections(&conns);
		for (const List<Connection>::Element *E = conns.front(); E; E = E->next()) {
			const Connection &c = E->get();
			if (!(c.flags & CONNECT_PERSIST))
				continue;
			Node *target = c.target ? c.target->cast_to<Node>() : nullptr;
			if (!target || !top->_duplicate_connects(p_node, target, p_sources))
				continue;
			Node *copy = copy_at(top, p_copy, p_node);
			Node *copy_target = copy_at(top, p_copy, target);
			if (copy && copy_target && !copy->is_connected(c.signal, copy_target, c.method))
				copy->connect(c.signal, copy_target, c.method, c.binds, CONNECT_PERSIST);
		}
		return true;
	};
	const_cast<Node *>(this)->_walk<false>(enter, NodeWalkNoLeave());
}

void Node::_replace_connections_target(Node *p_new_target) {
	List<Connection> cl;
	get_signals_connected_to_this(&cl);
	for (const List<Connection>::Element *E = cl.front(); E; E = E->next()) {
		const Connection &c = E->get();
		// A part's connections to its maker stay with them (see replace_by).
		const Node *source = c.source->cast_to<Node>();
		if (source && source->data.part && is_a_parent_of(source))
			continue;
		c.source->disconnect(c.signal, this, c.method);
		if (!c.source->is_connected(c.signal, p_new_target, c.method))
			c.source->connect(c.signal, p_new_target, c.method, c.binds, c.flags);
	}
}

namespace {

struct _NodeReplaceByPair {
	String name;
	Variant value;
};

} // namespace

namespace {

/* The nodes of a list by instance id: a handler that runs between the steps
 * of a change may free any of them. */
Vector<uint32_t> node_ids(const List<Node *> &p_nodes) {
	Vector<uint32_t> ids;
	for (const List<Node *>::Element *E = p_nodes.front(); E; E = E->next())
		ids.push_back(E->get()->get_instance_ID());
	return ids;
}

Node *node_by_id(uint32_t p_id) {
	Object *object = ObjectDB::get_instance(p_id);
	return object ? object->cast_to<Node>() : nullptr;
}

/* Takes each node of p_ids still a child of p_parent out of it (a handler
 * may have freed or moved one meanwhile), and hands each that then has no
 * parent to p_then. */
template <class Then>
void take_children(Node *p_parent, const Vector<uint32_t> &p_ids, Then &&p_then) {
	for (int i = 0; i < p_ids.size(); i++) {
		Node *child = node_by_id(p_ids[i]);
		if (!child || child->get_parent() != p_parent)
			continue;
		p_parent->remove_child(child);
		if (!child->get_parent())
			p_then(child);
	}
}

} // namespace

/* The steps call out (the nodes leave and enter the tree), so what they work
 * on is taken first: the children as they are now, the owned nodes by id.
 * This node and the new one are held throughout (see TreeChange). */
void Node::replace_by(Node *p_node, bool p_keep_data) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND(p_node->data.parent);
	// Replacing a node by itself or by its own ancestor would move its
	// children into the same subtree for ever.
	ERR_FAIL_COND_SQUEEZED(p_node == this);
	ERR_FAIL_COND_TEXT(_parentless_is_above(p_node, this), "p_node->is_a_parent_of(this)");
	if (_refused_while_held("replace_by") || p_node->_refused_while_held("replace_by"))
		return;
	if (data.parent && (_refused_as_part("replace_by") || data.parent->_refused_as_freed("replace_by", p_node)))
		return;
	ERR_FAIL_COND(!_can_leave_parent());
	ERR_FAIL_COND_SQUEEZED(p_node->data.blocked > 0);

	ObjectBusy busy(this);
	ObjectBusy node_busy(p_node);
	TreeChangeHold hold("replace_by", this, p_node);

	List<Node *> owned_by_owner;
	Node *owner = data.owner; // above this node, so held in place: it stays

	List<_NodeReplaceByPair> replace_data;
	if (p_keep_data) {
		List<PropertyInfo> plist;
		get_property_list(&plist);
		for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
			if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
				continue;
			_NodeReplaceByPair rd;
			rd.name = E->get().name;
			rd.value = get(rd.name);
			replace_data.push_back(rd);
		}

		List<GroupInfo> groups;
		get_groups(&groups);
		for (const List<GroupInfo>::Element *E = groups.front(); E; E = E->next())
			p_node->add_to_group(E->get().name, E->get().persistent);
	}

	// Parents first, so that each node given its owner again finds the
	// owner a step above it (set_owner).
	List<Node *> owned_by_this;
	if (owner || !data.owned.empty()) {
		auto enter = [this, owner, &owned_by_this, &owned_by_owner](Node *p_node) {
			if (p_node->data.part)
				return false; // stays with this node, with its subtree
			if (p_node->data.owner == this)
				owned_by_this.push_back(p_node);
			else if (owner && p_node->data.owner == owner)
				owned_by_owner.push_back(p_node);
			return true;
		};
		for (int i = 0; i < data.children.size(); i++)
			data.children[i]->_walk<false>(enter, NodeWalkNoLeave());
	}
	const Vector<uint32_t> owned = node_ids(owned_by_this);
	const Vector<uint32_t> owned_by_owner_ids = node_ids(owned_by_owner);
	// This node's own parts stay with it; the new node has its own.
	List<Node *> children_now;
	for (int i = 0; i < data.children.size(); i++) {
		if (!data.children[i]->data.part)
			children_now.push_back(data.children[i]);
	}
	const Vector<uint32_t> children = node_ids(children_now);

	Node *parent = data.parent;
	if (parent) {
		const int pos_in_parent = get_index();
		parent->_remove_child_nocheck(this, true);
		parent->_validate_child_name(p_node);
		parent->_add_child_nocheck(p_node, p_node->data.name);
		// Its siblings may have gone meanwhile.
		parent->move_child(p_node, MIN(pos_in_parent, parent->get_child_count() - 1));
	}

	take_children(this, children, [p_node](Node *p_child) { p_node->add_child(p_child); });

	// Once the moves are made: the engine's own connections to this node
	// (its parent's and its children's, made as they meet) are gone with
	// them, and the new node has its own.
	_replace_connections_target(p_node);

	p_node->set_owner(owner);
	for (int i = 0; i < owned.size(); i++) {
		if (Node *node = node_by_id(owned[i]))
			node->set_owner(p_node);
	}
	for (int i = 0; i < owned_by_owner_ids.size(); i++) {
		if (Node *node = node_by_id(owned_by_owner_ids[i]))
			node->set_owner(owner);
	}

	p_node->set_filename(get_filename());

	for (const List<_NodeReplaceByPair>::Element *E = replace_data.front(); E; E = E->next())
		p_node->set(E->get().name, E->get().value);
}

/* The children with an owner move up to the parent, in their order, then
 * this node leaves it with the rest. As replace_by, the children are taken
 * first and this node and its parent are held throughout. */
void Node::remove_and_skip() {
	ERR_FAIL_COND(!data.parent);
	if (_refused_while_held("remove_and_skip") || _refused_as_part("remove_and_skip"))
		return;
	ERR_FAIL_COND(!_can_leave_parent());

	Node *parent = data.parent;
	ObjectBusy busy(this);
	ObjectBusy parent_busy(parent);
	TreeChangeHold hold("remove_and_skip", this, parent);

	Node *new_owner = get_owner(); // above this node: it stays
	List<Node *> owned_children;
	for (int i = 0; i < data.children.size(); i++) {
		if (data.children[i]->get_owner() && !data.children[i]->data.part)
			owned_children.push_back(data.children[i]);
	}
	const Vector<uint32_t> children = node_ids(owned_children);

	take_children(this, children, [this](Node *p_child) { p_child->_propagate_replace_owner(this, nullptr); });

	for (int i = 0; i < children.size(); i++) {
		Node *child = node_by_id(children[i]);
		if (!child || child->data.parent)
			continue;
		parent->add_child(child);
		child->_propagate_replace_owner(nullptr, new_owner);
	}

	parent->_remove_child_nocheck(this, true);
}

Vector<Variant> Node::make_binds(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	Vector<Variant> ret;
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	for (int i = 0; i < 5; i++) {
		if (args[i]->get_type() == Variant::NIL)
			break;
		ret.push_back(*args[i]);
	}
	return ret;
}

void Node::_define_settings() {
	GLOBAL_DEF("node/name_num_separator", 0);
	if (Globals::get_singleton())
		Globals::get_singleton()->set_custom_property_info("node/name_num_separator", PropertyInfo(Variant::INT, "node/name_num_separator", PROPERTY_HINT_ENUM, "None,Space,Underscore,Dash"));
}

void Node::_bind_methods() {
	_define_settings();

	ObjectTypeDB::bind_method("_add_child_below_node", &Node::add_child_below_node, false);
	ObjectTypeDB::bind_method("set_name", &Node::set_name);
	ObjectTypeDB::bind_method("get_name", &Node::get_name);
	ObjectTypeDB::bind_method("add_child", &Node::add_child, false);
	ObjectTypeDB::bind_method("remove_child", &Node::remove_child);
	ObjectTypeDB::bind_method("get_child_count", &Node::get_child_count);
	ObjectTypeDB::bind_method("get_children", &Node::_get_children);
	ObjectTypeDB::bind_method("get_child:Node", &Node::get_child);
	ObjectTypeDB::bind_method("has_node", &Node::has_node);
	ObjectTypeDB::bind_method("get_node:Node", &Node::get_node);
	ObjectTypeDB::bind_method("get_parent:Node", &Node::get_parent);
	ObjectTypeDB::bind_method("find_node:Node", &Node::find_node, true, true);
	ObjectTypeDB::bind_method("has_node_and_resource", &Node::has_node_and_resource);
	ObjectTypeDB::bind_method("get_node_and_resource", &Node::_get_node_and_resource);
	ObjectTypeDB::bind_method("is_inside_tree", &Node::is_inside_tree);
	ObjectTypeDB::bind_method("is_a_parent_of", &Node::is_a_parent_of);
	ObjectTypeDB::bind_method("is_greater_than", &Node::is_greater_than);
	ObjectTypeDB::bind_method("get_path", &Node::get_path);
	ObjectTypeDB::bind_method("get_path_to", &Node::get_path_to);
	ObjectTypeDB::bind_method("add_to_group", &Node::add_to_group, false);
	ObjectTypeDB::bind_method("remove_from_group", &Node::remove_from_group);
	ObjectTypeDB::bind_method("is_in_group", &Node::is_in_group);
	ObjectTypeDB::bind_method("move_child", &Node::move_child);
	ObjectTypeDB::bind_method("get_groups", &Node::_get_groups);
	ObjectTypeDB::bind_method("raise", &Node::raise);
	ObjectTypeDB::bind_method("set_owner", &Node::set_owner);
	ObjectTypeDB::bind_method("get_owner:Node", &Node::get_owner);
	ObjectTypeDB::bind_method("remove_and_skip", &Node::remove_and_skip);
	ObjectTypeDB::bind_method("get_index", &Node::get_index);
	ObjectTypeDB::bind_method("print_tree", &Node::print_tree);
	ObjectTypeDB::bind_method("set_filename", &Node::set_filename);
	ObjectTypeDB::bind_method("get_filename", &Node::get_filename);
	ObjectTypeDB::bind_method("propagate_notification", &Node::_propagate_notification_bind);
	ObjectTypeDB::bind_method("set_fixed_process", &Node::set_fixed_process);
	ObjectTypeDB::bind_method("get_fixed_process_delta_time", &Node::get_fixed_process_delta_time);
	ObjectTypeDB::bind_method("is_fixed_processing", &Node::is_fixed_processing);
	ObjectTypeDB::bind_method("set_process", &Node::set_process);
	ObjectTypeDB::bind_method("get_process_delta_time", &Node::get_process_delta_time);
	ObjectTypeDB::bind_method("is_processing", &Node::is_processing);
	ObjectTypeDB::bind_method("set_process_input", &Node::set_process_input);
	ObjectTypeDB::bind_method("is_processing_input", &Node::is_processing_input);
	ObjectTypeDB::bind_method("set_process_unhandled_input", &Node::set_process_unhandled_input);
	ObjectTypeDB::bind_method("is_processing_unhandled_input", &Node::is_processing_unhandled_input);
	ObjectTypeDB::bind_method("set_process_unhandled_key_input", &Node::set_process_unhandled_key_input);
	ObjectTypeDB::bind_method("is_processing_unhandled_key_input", &Node::is_processing_unhandled_key_input);
	ObjectTypeDB::bind_method("set_pause_mode", &Node::set_pause_mode);
	ObjectTypeDB::bind_method("get_pause_mode", &Node::get_pause_mode);
	ObjectTypeDB::bind_method("can_process", &Node::can_process);
	ObjectTypeDB::bind_method("print_stray_nodes", &Node::print_stray_nodes);
	ObjectTypeDB::bind_method("get_position_in_parent", &Node::get_position_in_parent);
	ObjectTypeDB::bind_method("set_display_folded", &Node::set_display_folded);
	ObjectTypeDB::bind_method("is_displayed_folded", &Node::is_displayed_folded);
	ObjectTypeDB::bind_method("get_tree:SceneTree", &Node::get_tree);
	ObjectTypeDB::bind_method("duplicate:Node", &Node::duplicate, false);
	ObjectTypeDB::bind_method("replace_by", &Node::replace_by, false);
	ObjectTypeDB::bind_method("set_scene_instance_load_placeholder", &Node::set_scene_instance_load_placeholder);
	ObjectTypeDB::bind_method("get_scene_instance_load_placeholder", &Node::get_scene_instance_load_placeholder);
	ObjectTypeDB::bind_method("get_viewport", &Node::get_viewport);
	ObjectTypeDB::bind_method("queue_free", &Node::queue_delete);
	ObjectTypeDB::bind_method("set_network_mode", &Node::set_network_mode);
	ObjectTypeDB::bind_method("get_network_mode", &Node::get_network_mode);
	ObjectTypeDB::bind_method("is_network_master", &Node::is_network_master);
	ObjectTypeDB::bind_method("rpc_config", &Node::rpc_config);
	ObjectTypeDB::bind_method("rset_config", &Node::rset_config);
	{
		MethodInfo mi;
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
		mi.name = "rpc";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "rpc", &Node::_rpc_bind, mi);
		mi.name = "rpc_unreliable";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "rpc_unreliable", &Node::_rpc_unreliable_bind, mi);

		mi.arguments.push_front(PropertyInfo(Variant::INT, "peer_id"));
		mi.name = "rpc_id";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "rpc_id", &Node::_rpc_id_bind, mi);
		mi.name = "rpc_unreliable_id";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "rpc_unreliable_id", &Node::_rpc_unreliable_id_bind, mi);
	}
	ObjectTypeDB::bind_method("rset", &Node::rset);
	ObjectTypeDB::bind_method("rset_id", &Node::rset_id);
	ObjectTypeDB::bind_method("rset_unreliable", &Node::rset_unreliable);
	ObjectTypeDB::bind_method("rset_unreliable_id", &Node::rset_unreliable_id);

	// Both are stored with every node, defaults included.
	ObjectTypeDB::add_property("Node", PropertyInfo(Variant::INT, "process/pause_mode", PROPERTY_HINT_ENUM, "Inherit,Stop,Process", PROPERTY_USAGE_DEFAULT), "set_pause_mode", "get_pause_mode");
	ObjectTypeDB::add_property("Node", PropertyInfo(Variant::BOOL, "editor/display_folded", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "set_display_folded", "is_displayed_folded");

	ObjectTypeDB::add_signal("Node", MethodInfo("renamed"));
	ObjectTypeDB::add_signal("Node", MethodInfo("enter_tree"));
	ObjectTypeDB::add_signal("Node", MethodInfo("exit_tree"));

	BIND_CONSTANT(NOTIFICATION_ENTER_TREE);
	BIND_CONSTANT(NOTIFICATION_EXIT_TREE);
	BIND_CONSTANT(NOTIFICATION_MOVED_IN_PARENT);
	BIND_CONSTANT(NOTIFICATION_READY);
	BIND_CONSTANT(NOTIFICATION_FIXED_PROCESS);
	BIND_CONSTANT(NOTIFICATION_PROCESS);
	BIND_CONSTANT(NOTIFICATION_PARENTED);
	BIND_CONSTANT(NOTIFICATION_UNPARENTED);
	BIND_CONSTANT(NOTIFICATION_PAUSED);
	BIND_CONSTANT(NOTIFICATION_UNPAUSED);
	BIND_CONSTANT(NOTIFICATION_INSTANCED);
	BIND_CONSTANT(NOTIFICATION_DRAG_BEGIN);
	BIND_CONSTANT(NOTIFICATION_DRAG_END);
	BIND_CONSTANT(NOTIFICATION_PATH_CHANGED);

	BIND_CONSTANT(NETWORK_MODE_INHERIT);
	BIND_CONSTANT(NETWORK_MODE_MASTER);
	BIND_CONSTANT(NETWORK_MODE_SLAVE);

	BIND_CONSTANT(RPC_MODE_DISABLED);
	BIND_CONSTANT(RPC_MODE_REMOTE);
	BIND_CONSTANT(RPC_MODE_SYNC);
	BIND_CONSTANT(RPC_MODE_MASTER);
	BIND_CONSTANT(RPC_MODE_SLAVE);

	BIND_CONSTANT(PAUSE_MODE_INHERIT);
	BIND_CONSTANT(PAUSE_MODE_STOP);
	BIND_CONSTANT(PAUSE_MODE_PROCESS);
}

/* Outside the tree it refuses what its handlers need the tree for. */
Node::Node() {
	_set_refuses_by_state(true);
}

/* A deletion lets go of its owner, what it owns and its children before
 * the destructor runs; what a handler linked meanwhile is let go of here, so
 * that no node keeps a link to this one. */
Node::~Node() {
	data.grouped.clear();
	if (data.owner)
		set_owner(nullptr);
	while (data.owned.size())
		data.owned.front()->get()->set_owner(nullptr);
	for (int i = 0; i < data.children.size(); i++) {
		data.children[i]->data.parent = nullptr;
		data.children[i]->data.pos = -1;
	}
	data.children.clear();
	ERR_FAIL_COND(data.parent);
	_clear_path_cache();
}
